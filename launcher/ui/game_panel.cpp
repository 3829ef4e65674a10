// The dashboard's game card: picture or drawn cartridge, the verification
// line, region and file, the browse buttons and, below, the battery save.
#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/host_files.h"
#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_pickers.h"
#include "launcher/sidecars.h"
#include "launcher/ui/panel_util.h"
#include "launcher/ui/panels.h"
#include "launcher/ui/views.h"

using namespace lui;

namespace {

// The model's media label may be null or empty; both fall back to "ROM", so callers can format the
// result without a check.
const char* media_label(const LauncherModel* m) {
    return m->media_label && *m->media_label ? m->media_label : "ROM";
}

// Null and empty paths are rejected before stat sees them. A directory fails as well, because
// S_ISREG accepts nothing but a regular file, reached through a symlink or directly.
bool regular_file(const char* path) {
    struct stat st {};
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The picture: box art when the host gave one, else a cartridge drawn in the
// theme's colours.
void draw_picture(const LauncherTheme& t, float W, float H) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (g_boxart.id != 0 && g_boxart.width > 0 && g_boxart.height > 0) {
        // Fit the art to the full height first, then to the width if that overflows. A 400x300
        // picture in a 300x300 space first gets w = 400, which exceeds W, so w becomes 300 and H
        // shrinks to 225.
        float w = H * static_cast<float>(g_boxart.width) / static_cast<float>(g_boxart.height);
        if (w > W) {
            w = W;
            H = W * static_cast<float>(g_boxart.height) / static_cast<float>(g_boxart.width);
        }
        // Moving just the cursor's X centres the picture. The screen position must be read after
        // this move, since the draw list works in screen coordinates.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (W - w) * 0.5f);
        const ImVec2 a = ImGui::GetCursorScreenPos();
        const ImVec2 b(a.x + w, a.y + H);
        dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(g_boxart.id)), a, b,
                            ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
        dl->AddRect(a, b, u32(g_th->border), 4.0f);
        // Draw list calls do not advance the layout, so this item reserves the picture's area;
        // without it the next widget would be drawn over the art.
        ImGui::Dummy(ImVec2(w, H));
        return;
    }
    // The backing plate keeps a width of 0.72 of its height unless the card is narrower. At H =
    // 300 that is 216 pixels.
    const float w = std::min(W, 0.72f * H);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (W - w) * 0.5f);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b(a.x + w, a.y + H);
    dl->AddRectFilled(a, b, u32(g_th->surface_raised), 6.0f);
    dl->AddRect(a, b, u32(g_th->border), 6.0f);
    // F and G are the width and height of the cartridge body, centred on the plate; the details
    // below are fractions of them, so the drawing scales as a whole. A plate 200 wide gives F =
    // 104 and G = about 108.
    const float F = 0.52f * w, G = 1.04f * F;
    const float left = a.x + (w - F) * 0.5f, top = a.y + (H - G) * 0.5f;
    const float right = left + F, bottom = top + G;
    dl->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), u32(t.accent_deep), 0.1f * F);
    // Three bars start at 0.20, 0.44 and 0.68 of the body's width and are 0.12 wide. The last ends
    // at 0.80, which leaves equal margins on both sides. Each one straddles the body's top edge.
    for (int i = 0; i < 3; ++i) {
        const float x = left + (0.2f + 0.24f * static_cast<float>(i)) * F;
        dl->AddRectFilled(ImVec2(x, top - 0.05f * G), ImVec2(x + 0.12f * F, top + 0.1f * G), u32(t.accent),
                          0.03f * F);
    }
    dl->AddRectFilled(ImVec2(left + 0.16f * F, top + 0.3f * G), ImVec2(right - 0.16f * F, bottom - 0.16f * G),
                      u32(t.surface), 0.04f * F);
    ImGui::Dummy(ImVec2(w, H));
}

// The selected disc's number when the set has several discs, else 0.
int selected_disc_number(LauncherModel* m) {
    // Zero tells game_browse_texts to leave the number out, so a single disc and a set with no
    // selection read the same.
    if (launcher_model_disc_count(m) < 2) return 0;
    const int sel = launcher_model_disc_selected(m);
    return sel >= 0 ? launcher_model_disc_number(m, sel) : 0;
}

// The text is an untranslated key that the caller passes through tr. The icon points at one of the
// shared global textures and is not owned here.
struct VerdictHeadline {
    const char* text;
    const LauncherTexture* icon;
    ImVec4 colour;
};

// An unloaded game is tested first, so a verdict left in the identity cannot show through.
// Verdicts other than 1, 2 and 3 count as not recognized.
VerdictHeadline verdict_headline(const LauncherModel* m, const LauncherTheme& t) {
    if (!m->rom_loaded) return {"No disc selected", &g_verdict_none, v4(t.text_dim)};
    switch (m->disc_identity.verdict) {
        case 1:
            return {"Disc verified", &g_verdict_ok, v4(t.ok)};
        case 2:
            return {"Disc verified (warnings)", &g_verdict_warn, v4(t.warn)};
        case 3:
            return {"Disc verification failed", &g_verdict_bad, ImVec4(0.945f, 0.322f, 0.322f, 1.0f)};
        default:
            return {"Disc not recognized", &g_verdict_none, v4(t.warn)};
    }
}

// One row of the checklist: key, value and, for a loaded disc, its mark
// (mark < 0 leaves the mark cell empty).
void checklist_row(const LauncherTheme& t, const char* key, const char* value, bool loaded, int mark) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextColored(v4(t.text_dim), "%s", tr(key));
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(value);
    ImGui::TableNextColumn();
    // The mark cell was already entered above, so a skipped mark leaves it blank and the columns
    // stay aligned.
    if (loaded && mark >= 0) state_mark(mark != 0, t);
}

}  // namespace

// Draws the headline, the disc choice for sets and the checklist, in that order. The width is the
// caller's content width; the headline is centred in it and the combo box fills it.
void draw_verdict_block(LauncherModel* m, const LauncherTheme& t, float width) {
    const bool loaded = m->rom_loaded;
    const LauncherDiscIdentity& id = m->disc_identity;
    const VerdictHeadline head = verdict_headline(m, t);
    const char* text = tr(head.text);
    const LauncherTexture& icon = *head.icon;
    const float h = ImGui::GetTextLineHeight() * 1.35f;
    // The icon keeps its texture's proportions at 1.35 text lines high. With a 20 pixel line, h is
    // 27 and a 64x32 texture becomes 54 wide. Without a usable texture the slot is a square of
    // side h, which also avoids a division by zero.
    const float icon_w = icon.id != 0 && icon.height > 0
                             ? h * static_cast<float>(icon.width) / static_cast<float>(icon.height)
                             : h;
    // The 6 pixels counted here must match the SameLine gap below, or the headline drifts off
    // centre.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                         (width - (icon_w + 6.0f + ImGui::CalcTextSize(text).x)) * 0.5f);
    if (icon.id != 0) {
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(icon.id)), ImVec2(icon_w, h));
    } else if (loaded) {
        // Fallback when the icon texture is not there: verdict 1 alone gets the positive mark, so
        // a disc verified with warnings is told apart by its text and colour.
        state_mark(id.verdict == 1, t);
    } else {
        ImGui::Dummy(ImVec2(icon_w, h));
    }
    ImGui::SameLine(0, 6.0f);
    ImGui::TextColored(head.colour, "%s", text);
    ImGui::Dummy(ImVec2(0, 8));

    const int discs = launcher_model_disc_count(m);
    if (discs > 1) {
        ImGui::TextColored(v4(t.text_dim), "%s", tr("Disc Selection"));
        ImGui::Dummy(ImVec2(0, 4));
        const int sel = launcher_model_disc_selected(m);
        // A selection outside the list shows an empty preview instead of asking the model for a
        // label that does not exist.
        const char* shown = sel >= 0 && sel < discs ? launcher_model_disc_label(m, sel) : "";
        ImGui::SetNextItemWidth(width);
        if (ImGui::BeginCombo("##disc_selection", shown ? shown : "")) {
            for (int i = 0; i < discs; ++i) {
                // ImGui derives a widget's identity from its label, so the index is pushed to keep
                // discs with equal or empty labels apart.
                ImGui::PushID(i);
                const char* label = launcher_model_disc_label(m, i);
                const bool chosen = i == sel;
                // sel was read before the loop, so the highlight follows a new choice on the next
                // frame.
                if (ImGui::Selectable(label ? label : "", chosen)) launcher_model_select_disc(m, i);
                if (chosen) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::Dummy(ImVec2(0, 10));
    }

    const bool netplay = m->netplay_enabled;
    // The UTF-8 bytes of an em dash, shown in place of a value that is absent or not yet known.
    const char* dash = "\xE2\x80\x94";
    if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp)) {
        // The key column is at least 96 pixels and grows with the translated "ISO header": a text
        // 90 wide makes it 108.
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed,
                                std::max(96.0f, ImGui::CalcTextSize(tr("ISO header")).x + 18.0f));
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
        // A loaded disc without a serial shows the dash with a negative mark, while an unloaded
        // one shows the dash and no mark. The region row works the same way.
        checklist_row(t, "Serial", loaded && id.serial[0] ? id.serial : dash, loaded, id.serial[0] != 0);
        checklist_row(t, "Region", loaded && id.region[0] ? id.region : dash, loaded, id.region[0] != 0);
        checklist_row(t, "ISO header", loaded ? (id.iso_header_ok ? "OK" : "Mismatch") : dash, loaded,
                      id.iso_header_ok);
        // Status 2 is a file in order, 1 a missing one, and the rest read N/A. For status 0 the
        // mark below is -1, so a disc to which this does not apply is not shown as failing.
        const char* sbi = id.sbi_status == 2 ? "OK" : id.sbi_status == 1 ? "Missing" : "N/A";
        checklist_row(t, "SBI File", loaded ? sbi : dash, loaded,
                      id.sbi_status == 0 ? -1 : id.sbi_status == 2);
        // The track count matters to netplay alone: peers must mount the same layout.
        if (netplay && loaded) {
            // Sixteen bytes hold any 32-bit int with its sign and terminator. A count of zero
            // gives a dash row when a problem is recorded, and no row at all when none is.
            char tracks[16];
            std::snprintf(tracks, sizeof tracks, "%d", id.track_count);
            if (id.track_count > 0)
                checklist_row(t, "Tracks", tracks, loaded, id.tracks_ok);
            else if (id.problem[0])
                checklist_row(t, "Tracks", dash, loaded, id.tracks_ok);
        }
        ImGui::EndTable();
    }
    // The problem text explains a failed track check, so it appears under the same netplay
    // condition as the row above.
    if (netplay && loaded && id.problem[0] && !id.tracks_ok) {
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::PushStyleColor(ImGuiCol_Text, v4(t.warn));
        wrapped_at(width, id.problem);
        ImGui::PopStyleColor();
    }
}

// Adapter for callers that hold the theme by pointer, which must not be null. Whether the card
// fills its column comes from the shared g_game_fill_h.
void panel_game_draw(LauncherModel* m, const LauncherTheme* t) {
    draw_game_panel(m, *t, g_game_fill_h);
}

// Builds everything but the callback. The caller has to set on_pick before handing the request on,
// as request_rom_picker and the built-in button do.
PickRequest rom_pick_request(LauncherModel* m, const char* title, const char* const* patterns, int count,
                             const char* description, bool in_wizard) {
    PickRequest r;
    r.kind = 0;
    r.title = title && *title ? title : "Select game file";
    // A null pattern list adds no filter whatever the count says, and null entries within a list
    // are skipped.
    for (int i = 0; patterns && i < count; ++i)
        if (patterns[i]) r.patterns.push_back(patterns[i]);
    if (description) r.description = description;
    const char* current = launcher_model_rom_path(m);
    // getenv returns null when the variable is unset, which regular_file accepts. The current game
    // takes precedence over this hint, and if neither is an existing file start_path keeps its
    // default.
    const char* hint = std::getenv("RECOMP_DISC_HINT");
    if (regular_file(current))
        r.start_path = current;
    else if (regular_file(hint))
        r.start_path = hint;
    r.in_wizard = in_wizard;
    return r;
}

void request_rom_picker(LauncherModel* m, const char* title, const char* const* patterns, int count,
                        const char* description, bool in_wizard) {
    PickRequest r = rom_pick_request(m, title, patterns, count, description, in_wizard);
    // The callback holds the raw model pointer, so the model must outlive the pending pick. A null
    // path leaves the current game as it is.
    r.on_pick = [m](const char* path) {
        if (path) launcher_model_set_rom(m, path);
    };
    ui_pick(m, std::move(r));
}

// "Expected <what the host takes>, SHA-1 <hex>; found <n> bytes, SHA-1
// <hex>." for a file that does not match the host's identities, as the
// command line says it.
void unrecognized_rom_detail(const LauncherModel* m, char* out, size_t size) {
    // Of all the accepted hashes, the first is the one quoted, even when the list has several.
    const char* expected = m->sha1_count > 0 && m->sha1_list && m->sha1_list[0] ? m->sha1_list[0] : nullptr;
    const char* found = m->rom_sha1_hex[0] ? m->rom_sha1_hex : "unknown";
    // A negative size stands for a file that could not be measured; the message then uses the
    // model's size label instead of a byte count.
    const long long bytes = static_cast<long long>(lm_file_size(m->rom_path));
    if (expected && m->rom_expected && bytes >= 0)
        std::snprintf(out, size, "Expected %s, SHA-1 %s; found %lld bytes, SHA-1 %s.", m->rom_expected,
                      expected, bytes, found);
    else if (expected)
        std::snprintf(out, size, "Expected SHA-1 %s; found %s, SHA-1 %s.", expected, m->size_label, found);
    else if (m->check_crc32)
        std::snprintf(out, size, "Expected CRC-32 %08X; found %s, SHA-1 %s.", m->expected_crc32,
                      m->size_label, found);
    else
        std::snprintf(out, size, "Found %s, SHA-1 %s.", m->size_label, found);
}

// The button label goes through tr but the dialog title does not. For media "Disc", disc 2 and
// attach_sbi set, the untranslated label is "Browse For Disc 2 / SBI" and the title "Select Disc
// 2"; the title carries the SBI suffix only when there is no disc number.
void game_browse_texts(LauncherModel* m, char* label, size_t label_size, char* title, size_t title_size) {
    const char* media = media_label(m);
    const int n = selected_disc_number(m);
    const char* sbi = m->attach_sbi ? " / SBI" : "";
    char base[48];
    if (n > 0)
        std::snprintf(base, sizeof base, "%s %s %d", tr("Browse For"), tr(media), n);
    else
        std::snprintf(base, sizeof base, "%s %s", tr("Browse For"), tr(media));
    std::snprintf(label, label_size, "%s%s", base, sbi);
    if (n > 0)
        std::snprintf(title, title_size, "Select %s %d", media, n);
    else
        std::snprintf(title, title_size, "Select %s%s", media, sbi);
}

namespace {

// The offer of a Super Nintendo host to patch a copy of the game for MSU-1
// audio, until the user patches or skips it.
void draw_msu1_offer(LauncherModel* m, const LauncherTheme& t) {
    ImGui::Dummy(ImVec2(0, 10));
    // A child window takes its background and border colours when it begins, so they are pushed
    // before it and popped straight after, which keeps them off the widgets inside.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, v4(t.surface_raised));
    ImGui::PushStyleColor(ImGuiCol_Border, v4(t.warn));
    begin_fit_child("msu1_patch_block", 0, true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor(2);
    ImGui::TextColored(v4(t.warn), "%s", tr("MSU-1 patch available"));
    const char* prompt =
        m->msu1_prompt && *m->msu1_prompt
            ? m->msu1_prompt
            : "An MSU-1 patch exists for this game. Patch a copy beside your ROM (the original "
              "is never modified)?";
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text_dim));
    // The prompt can come from the host, so it is passed as an argument; used as the format
    // itself, a percent sign in it would be misread.
    ImGui::TextWrapped("%s", prompt);
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 8));
    if (ImGui::Button(tr("Patch ROM"), ImVec2(-1, 32))) launcher_model_apply_msu1_patch(m);
    ImGui::Dummy(ImVec2(0, t.radius_small));
    if (ImGui::Button(tr("Skip (Play Unpatched)"), ImVec2(-1, 32))) launcher_model_skip_msu1_patch(m);
    end_fit_child();
}

}  // namespace

// Reserves room for the rows that will follow, gives the picture what is left, then draws from top
// to bottom. A row added below needs a matching amount in R, or the card grows past its space.
void draw_game_panel(LauncherModel* m, const LauncherTheme& t, bool fill_height) {
    // The picture's height comes from the room the card has: the column's
    // height when it fills it, the parent's remaining height otherwise.
    const float outer_h = ImGui::GetContentRegionAvail().y;
    // fill_height picks the kind of child here and must pick the matching end call at the bottom.
    if (fill_height)
        ImGui::BeginChild("game", ImVec2(0, 0), true);
    else
        begin_fit_child("game", 0, true);
    eyebrow_tracked("GAME");
    const char* media = media_label(m);
    const LauncherSystemProfile* prof = m->profile;
    const bool has_saves = m->battery_save_path || m->password_text_path || m->password_save_path;

    // R sums the height of everything except the picture. A cartridge game with a battery save,
    // loaded but unverified, needs 198 + 60 + 120 = 378, so 700 available pixels leave 322 for the
    // picture.
    float R = prof && prof->media_kind == 1 ? 318.0f : 198.0f;
    if (launcher_model_disc_count(m) > 1) R += 62.0f;
    // The save row: a separator and one row of buttons.
    if (m->battery_save_path) R += 60.0f;
    if (m->password_text_path) R += 96.0f;
    if (m->msu1_offered) R += 198.0f;
    // The note and the built-in browser's button when no desktop picker runs.
    if (g_native_picker_failed || !launcher_native_file_picker_available()) R += 72.0f;
    // The wrapped lines of what was expected and found.
    if (m->rom_loaded && !launcher_model_rom_verified(m)) R += 120.0f;
    // A status line (why the game did not start, why an import was refused).
    if (m->status_text[0]) R += 80.0f;
    // The picture gives way first: on a short window (800 pixels high) the
    // save row stays in view without scrolling.
    float H = (fill_height ? ImGui::GetContentRegionAvail().y : outer_h) - R;
    // The picture stays between 120 and 368 pixels. A remainder of 22 is raised to 120, at which
    // point the contents may exceed the card, and one of 522 is cut to 368.
    H = H > 368.0f ? 368.0f : std::max(120.0f, H);
    // Measured inside the child, so the card's padding is already taken off.
    const float W = ImGui::GetContentRegionAvail().x;
    draw_picture(t, W, H);
    ImGui::Dummy(ImVec2(0, 10));

    // Media kind 1 gets the disc checklist; other kinds, and a host without a profile, get the
    // single verification line.
    const bool verdict_block = prof && prof->media_kind == 1;
    if (verdict_block) {
        draw_verdict_block(m, t, W);
        ImGui::Dummy(ImVec2(0, 10));
    } else {
        const bool verified = m->rom_loaded && launcher_model_rom_verified(m);
        char line[64];
        if (verified)
            std::snprintf(line, sizeof line, "%s verified", media);
        else if (m->rom_loaded)
            std::snprintf(line, sizeof line, "%s not recognized", media);
        else
            std::snprintf(line, sizeof line, "No %s loaded", media);
        // The mark is taken to be one text line wide, followed by the same 6 pixel gap that
        // SameLine uses.
        const float lw = ImGui::GetTextLineHeight() + 6.0f + ImGui::CalcTextSize(line).x;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (W - lw) * 0.5f);
        state_mark(verified, t);
        ImGui::SameLine(0, 6.0f);
        ImGui::TextColored(v4(verified ? t.ok : t.warn), "%s", line);
        if (m->rom_loaded && !verified) {
            // What was expected and what was found, as the command line says it.
            char detail[256];
            unrecognized_rom_detail(m, detail, sizeof detail);
            // Zero wraps at the right edge of the window's content, since TextColored does not
            // wrap by itself.
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextColored(v4(t.text_dim), "%s", detail);
            ImGui::PopTextWrapPos();
        }
        ImGui::Dummy(ImVec2(0, 10));
    }
    if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        // The disc block has its own Region row, so the subtitle is shown here just for the other
        // kinds.
        if (!verdict_block && m->subtitle && *m->subtitle) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextColored(v4(t.text_dim), "%s", tr("Region"));
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(m->subtitle);
        }
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextColored(v4(t.text_dim), "%s", tr("File"));
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(m->rom_name);
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 12));
    // Without a profile or patterns all three values are empty together, and the picker request
    // then carries no filter.
    const char* const* patterns = prof && prof->pattern_count > 0 ? prof->patterns : nullptr;
    const int count = patterns ? prof->pattern_count : 0;
    const char* desc = patterns ? prof->filter_description : nullptr;
    char label[48], title[64];
    game_browse_texts(m, label, sizeof label, title, sizeof title);
    if (ImGui::Button(label, ImVec2(-1, 34))) request_rom_picker(m, title, patterns, count, desc, false);
    const bool service = launcher_native_file_picker_available();
    // Two cases lead here: a desktop picker was tried and failed, or there is none to try. The
    // first takes precedence in the message.
    if (g_native_picker_failed || !service) {
        ImGui::TextColored(v4(t.text_dim), "%s",
                           g_native_picker_failed ? "The desktop file picker could not run."
                                                  : "No desktop file picker (zenity/kdialog) found.");
        char builtin[64];
        // The suffix also keeps this button's ImGui identity different from that of the main
        // browse button.
        std::snprintf(builtin, sizeof builtin, "%s %s (built-in)", tr("Browse For"), tr(media));
        if (ImGui::Button(builtin, ImVec2(-1, 28))) {
            char builtin_title[64];
            std::snprintf(builtin_title, sizeof builtin_title, "Select %s", media);
            // Same request as the main button, but handed directly to the built-in browser instead
            // of going through ui_pick.
            PickRequest r = rom_pick_request(m, builtin_title, patterns, count, desc, false);
            r.on_pick = [m](const char* path) {
                if (path) launcher_model_set_rom(m, path);
            };
            open_builtin_picker(m, std::move(r));
        }
    }
    if (m->status_text[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(t.warn));
        ImGui::TextWrapped("%s", m->status_text);
        ImGui::PopStyleColor();
    }
    if (m->msu1_offered) draw_msu1_offer(m, t);
    // Any one of the three save paths is enough for the separator and the row.
    if (has_saves) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::PushStyleColor(ImGuiCol_Separator, v4(t.border));
        ImGui::Separator();
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 6));
        draw_save_row(m, t);
    }
    if (fill_height)
        ImGui::EndChild();
    else
        end_fit_child();
}
