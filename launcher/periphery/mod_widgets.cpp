/*
 * Splits an author text into plain and linked byte ranges and draws them as one line, and draws
 * each option as a row with an editor chosen by its kind. The row puts the current value in the
 * caller's buffer, the editor replaces it when an edit is committed, and the caller has to store
 * that text, since the option is const here. Unfinished edits live between frames in file-level
 * state: one shared text buffer with an owning ImGui id, and a map of integers by ImGui id.
 */
#include "launcher/periphery/mod_widgets.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "launcher/launcher_records.h"
#include "launcher/periphery/link_open.h"

namespace {

// Shared by the text options. s_owner is the id of the field being edited, or 0, and only that
// field skips the reload from its option.
char s_edit[128];
ImGuiID s_owner = 0;

struct IntegerEdit {
    int64_t value;
    // The option text that value was last read from or written as; a difference from option.value
    // means the stored value changed elsewhere.
    std::string synced;
};
std::map<ImGuiID, IntegerEdit> s_edits;

// Takes the whole text or nothing: "12x" stops at the x and fails, a number beyond 64 bits fails
// through errno, and *out is written only on success.
bool parse_whole(const char* text, int64_t* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (*end != '\0' || errno != 0) return false;
    *out = v;
    return true;
}

void editor_at_column(const RecompLauncherCModOption& option) {
    const float row = ImGui::GetCursorPosX();
    ImGui::TextUnformatted(option.label);
    ImGui::SameLine(row + 260);
    ImGui::SetNextItemWidth(230);
}

}  // namespace

// Repeatedly takes the link name found nearest after pos. With "Ann & Bob" and links {Bob, Ann},
// Ann at 0 gives {0,3,1}; then Bob at 6 gives the plain piece {3,6,-1} and the link {6,9,0}.
std::vector<ModAuthorPiece> mod_author_pieces(const char* author, const RecompLauncherCModAuthorLink* links,
                                              int link_count) {
    std::vector<ModAuthorPiece> pieces;
    if (!author || !*author) return pieces;
    const std::string text = author;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t best = std::string::npos;
        int best_link = -1;
        for (int i = 0; links && i < link_count; ++i) {
            // An empty name would match at pos with length 0, and the loop would never advance.
            if (!links[i].name[0] || !links[i].url[0]) continue;
            const size_t at = text.find(links[i].name, pos);
            // On a tie the earlier link in the list wins, even if a later name is longer.
            if (at != std::string::npos && at < best) best = at, best_link = i;
        }
        if (best_link < 0) {
            pieces.push_back({static_cast<int>(pos), static_cast<int>(text.size()), -1});
            break;
        }
        if (best > pos) pieces.push_back({static_cast<int>(pos), static_cast<int>(best), -1});
        const size_t end = best + std::strlen(links[best_link].name);
        pieces.push_back({static_cast<int>(best), static_cast<int>(end), best_link});
        pos = end;
    }
    return pieces;
}

bool draw_mod_link(const char* label, const char* url, const PeripheryTheme& theme, LauncherModel* model) {
    if (!launcher_url_openable(url)) {
        ImGui::TextColored(theme.text_dim, "%s", label);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s\n(not a web address; not opened)", url ? url : "");
        return false;
    }
    ImGui::TextColored(theme.accent, "%s", label);
    if (!ImGui::IsItemHovered()) return false;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), b, ImGui::GetColorU32(theme.accent));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", url);
    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return false;
    std::string why;
    if (launcher_open_url(url, &why)) return true;
    if (model) {
        const std::string text = "Could not open " + std::string(url) + ": " + why + ".";
        lm_copy_text(model->mod_status, text.c_str());
    }
    return false;
}

void draw_linkified_mod_author(const char* author, const RecompLauncherCModAuthorLink* links, int link_count,
                               const PeripheryTheme& theme, LauncherModel* model) {
    if (!author || !*author) return;
    ImGui::TextColored(theme.text_dim, "by: ");
    const std::vector<ModAuthorPiece> pieces = mod_author_pieces(author, links, link_count);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const ModAuthorPiece& p = pieces[i];
        // Zero spacing, because the pieces carry the author text's own blanks.
        ImGui::SameLine(0, 0);
        const std::string piece(author + p.begin, author + p.end);
        if (p.link < 0) {
            ImGui::TextColored(theme.text_dim, "%s", piece.c_str());
        } else {
            ImGui::PushID(static_cast<int>(i));
            draw_mod_link(piece.c_str(), links[p.link].url, theme, model);
            ImGui::PopID();
        }
    }
}

// With min 0, max 10 and step 4, an entry of 11 clamps to 10 and snaps to 8, so a max off the grid
// is not reachable. A max below min pins the value to min.
int64_t mod_integer_commit(const RecompLauncherCModOption& option, int64_t value) {
    const int64_t step = option.step < 1 ? 1 : option.step;
    value = std::clamp(value, option.min, std::max(option.min, option.max));
    return value - ((value - option.min) % step);
}

bool draw_mod_text_option(const RecompLauncherCModOption& option, char value[128]) {
    editor_at_column(option);
    const ImGuiID id = ImGui::GetID("##text");
    // A field that does not own the buffer reloads it just before drawing, so it shows its own
    // value and not the text of the field drawn before it.
    if (s_owner != id) lm_copy_text(s_edit, sizeof s_edit, option.value);
    ImGui::InputText("##text", s_edit, sizeof s_edit);
    if (ImGui::IsItemActivated()) s_owner = id;
    const bool changed = ImGui::IsItemDeactivatedAfterEdit();
    if (changed) lm_copy_text(value, 128, s_edit);
    // Another field drawn earlier in this frame may already have taken ownership, so only this
    // field's own claim is released.
    if (ImGui::IsItemDeactivated() && s_owner == id) s_owner = 0;
    return changed;
}

bool draw_mod_integer_option(const RecompLauncherCModOption& option, char value[128]) {
    editor_at_column(option);
    const ImGuiID id = ImGui::GetID("##integer");
    IntegerEdit& edit = s_edits[id];
    if (edit.synced != option.value) {
        int64_t stored = option.min;
        if (!parse_whole(option.value, &stored)) stored = option.min;
        edit.value = std::clamp(stored, option.min, std::max(option.min, option.max));
        edit.synced = option.value;
    }
    const int64_t step = option.step < 1 ? 1 : option.step;
    const bool moved = ImGui::InputScalar("##integer", ImGuiDataType_S64, &edit.value, &step, &step);
    const bool typing = ImGui::IsItemActive() && ImGui::GetIO().WantTextInput;
    // The step buttons commit at once; typed digits wait until the field is left, so a half-typed
    // number is not clamped or snapped.
    if (!(ImGui::IsItemDeactivatedAfterEdit() || (moved && !typing))) return false;
    edit.value = mod_integer_commit(option, edit.value);
    std::snprintf(value, 128, "%" PRId64, edit.value);
    // If the caller stores the new text, the next frame finds it in sync. If it does not,
    // option.value still differs and the editor falls back to the stored value.
    edit.synced = value;
    return true;
}

bool draw_mod_option_row(const RecompLauncherCModOption& option, bool read_only,
                         const std::function<bool(int, RecompLauncherCModChoice*)>& choice, char value[128]) {
    ImGui::PushID(option.id);
    if (read_only) ImGui::BeginDisabled();
    bool changed = false;
    lm_copy_text(value, 128, option.value);
    switch (option.kind) {
        case 0: {
            bool on = std::strcmp(option.value, "true") == 0;
            if (ImGui::Checkbox(option.label, &on)) {
                lm_copy_text(value, 128, on ? "true" : "false");
                changed = true;
            }
            break;
        }
        case 1: {
            editor_at_column(option);
            // Stays the raw value when no choice matches it, so an unknown setting is still
            // visible.
            std::string preview = option.value;
            for (int i = 0; i < option.choice_count; ++i) {
                RecompLauncherCModChoice c{};
                if (!choice(i, &c)) continue;
                c.value[127] = c.label[127] = '\0';
                if (!std::strcmp(c.value, option.value)) {
                    preview = c.label[0] ? c.label : c.value;
                    break;
                }
            }
            if (ImGui::BeginCombo("##choice", preview.c_str())) {
                for (int i = 0; i < option.choice_count; ++i) {
                    RecompLauncherCModChoice c{};
                    if (!choice(i, &c)) continue;
                    c.value[127] = c.label[127] = '\0';
                    const bool current = !std::strcmp(c.value, option.value);
                    ImGui::PushID(i);
                    if (ImGui::Selectable(c.label[0] ? c.label : c.value, current)) {
                        lm_copy_text(value, 128, c.value);
                        changed = true;
                    }
                    if (current) ImGui::SetItemDefaultFocus();
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            break;
        }
        case 3:
            changed = draw_mod_text_option(option, value);
            break;
        default:
            changed = draw_mod_integer_option(option, value);
            break;
    }
    if (read_only) {
        ImGui::EndDisabled();
        changed = false;
    }
    // Tests the last item the editor drew. Without the flag a disabled, read-only row would show
    // no description.
    if (option.description[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(420);
        ImGui::TextUnformatted(option.description);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    ImGui::PopID();
    return changed;
}

// Null and empty count as the same group, so leading options without a group get no heading. Only
// neighbours are compared: a group that comes back later is headed again.
void draw_mod_group_heading(const char* previous_group, const char* group, const char* empty_name,
                            const PeripheryTheme& theme) {
    if (!std::strcmp(previous_group ? previous_group : "", group ? group : "")) return;
    ImGui::Spacing();
    ImGui::TextColored(theme.accent, "%s", (group && *group) ? group : empty_name);
    ImGui::Separator();
}
