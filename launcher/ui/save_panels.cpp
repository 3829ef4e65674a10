// The battery-save row (import a save, clear it, the game's password), the
// "save" card and the transfer-pak card.
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/host_files.h"
#include "launcher/media_extras.h"
#include "launcher/memcard_format.h"
#include "launcher/ui/panel_util.h"
#include "launcher/ui/panels.h"
#include "launcher/ui/pick.h"
#include "launcher/ui/views.h"
#include "runtime/regular_file.h"

using namespace lui;

namespace {

// Whether the password field is open. Like the two below, it must outlive the frame because the
// row is redrawn from scratch each time; all three are shared by every place that draws the row.
bool s_pw_editing = false;
// The text being typed. Edit fills it from the model and Save hands it back, so the model's
// password stays unchanged until then.
char s_pw_buf[128];
// Raised by the Clear button and lowered by either answer. While it is up, draw_clear_confirmation
// keeps the dialog open.
bool s_confirm_clear = false;
// The status line a refused Import or Clear left; a later Import or Clear
// takes it off the card (and leaves any other message standing).
char s_save_refusal[sizeof(LauncherModel::status_text)] = "";

// Runs one Import or Clear: forgets the previous refusal first, keeps the
// new one when the action is refused with a message of its own.
template <typename Action>
void battery_save_action(LauncherModel* m, Action action) {
    // The old refusal is wiped only if it is still the text on display; a message that something
    // else put there since is left alone.
    if (s_save_refusal[0] && !std::strcmp(m->status_text, s_save_refusal)) m->status_text[0] = '\0';
    s_save_refusal[0] = '\0';
    // Taken after the wipe above, so that being refused twice for the same reason still counts as
    // a new message: the status went from empty to that text.
    char before[sizeof m->status_text];
    std::memcpy(before, m->status_text, sizeof before);
    // The action reports success as true. A refusal that left the status unchanged is not
    // remembered, because the text standing there belongs to something else and must not be
    // removed later.
    if (!action() && std::strcmp(m->status_text, before) != 0) lm_copy_text(s_save_refusal, m->status_text);
}

// Clear asks first; the cleared save is kept as the latest backup.
void draw_clear_confirmation(LauncherModel* m, const LauncherTheme& t) {
    if (!s_confirm_clear) return;
    // Called on every frame while the flag is up. ImGui keeps a popup that is reopened in
    // consecutive frames open, so this does not restart the dialog.
    ImGui::OpenPopup("Clear battery save?");
    // The pivot of one half puts the dialog's middle, not its corner, at the centre of the window.
    // The height of 0 in the next call lets it grow with the text.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480, 0));
    // EndPopup may be called only after this returned true, which is why the early return skips
    // it.
    if (!ImGui::BeginPopupModal("Clear battery save?", nullptr, ImGuiWindowFlags_NoResize)) return;
    char text[256];
    std::snprintf(
        text, sizeof text,
        "The game's progress in %s will be removed. It is kept as %s.bak (the last %d replaced saves "
        "are kept).",
        lm_base_name(m->battery_save_path), lm_base_name(m->battery_save_path), kSaveBackupsKept);
    ImGui::TextWrapped("%s", tr(text));
    ImGui::Dummy(ImVec2(0, t.gap_small));
    if (ImGui::Button(tr("Clear Save"), ImVec2(120, 32))) {
        // Goes through battery_save_action so that a refusal can be taken off the card later. The
        // dialog closes either way, and the status line carries any message.
        battery_save_action(m, [m] { return launcher_model_clear_sram(m); });
        s_confirm_clear = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine(0, t.gap_small);
    // Escape has to lower the flag as well, or the next frame would open the dialog again.
    if (ImGui::Button(tr("Cancel"), ImVec2(120, 32)) || ImGui::IsKeyPressed(ImGuiKey_Escape)) {
        s_confirm_clear = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

// Returns 1 when there is something to show on the save card. Kind 2, the memory cards, always
// qualifies; kind 1 needs a battery-save path; other kinds do not qualify.
int avail_save(const LauncherModel* m) {
    if (!m->profile) return 0;
    return m->profile->save_kind == 2 || (m->profile->save_kind == 1 && m->battery_save_path) ? 1 : 0;
}

// Returns 1 as soon as one port has its Transfer Pak on, the same test by which panel_tpak_draw
// picks its cards.
int avail_tpak(const LauncherModel* m) {
    for (int p = 0; p < launcher_model_pak_ports(m); ++p)
        if (launcher_model_tpak_enabled(m, p)) return 1;
    return 0;
}

// Returns the save's size in bytes, or -1 if there is none to measure. why separates the two cases
// behind -1: it stays empty for a missing file and says what is wrong when something there cannot
// be opened. Callers may pass null for it.
long battery_save_size(const char* path, std::string* why) {
    if (why) why->clear();
    if (!path || !*path) return -1;
    // Measured every frame the row shows: opened without waiting (a pipe at
    // the save's name would stop the window), and only as a regular file.
    tarnwick::FileReadResult opened;
    const int fd = tarnwick::open_regular_file(path, &opened);
    if (fd < 0) {
        // A missing file is the normal state before the first save, so it gives no explanation.
        if (why && opened.status != tarnwick::FileReadStatus::missing)
            *why = opened.said_of(lm_base_name(path));
        return -1;
    }
    struct stat st {};
    // The size is asked of the opened descriptor, not of the path, so it belongs to the very file
    // that was checked on opening. It is read before the descriptor is closed.
    const long size = ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
    ::close(fd);
    return size;
}

// Shortens a name from its end and adds an ellipsis, so the beginning stays readable. A limit of
// zero or less means no shortening, though the buffer size still applies.
void fit_name_right(const char* name, float max_width, char* out, int out_size) {
    if (!out || out_size <= 0) return;
    std::snprintf(out, static_cast<size_t>(out_size), "%s", name ? name : "");
    // A null name also leaves here: it was written as an empty text, whose width is 0, so strlen
    // below never receives null.
    if (max_width <= 0.0f || ImGui::CalcTextSize(out).x <= max_width) return;
    const int len = static_cast<int>(std::strlen(name));
    // Tries one byte less each time and measures the result with its ellipsis: "save.srm" is tried
    // as "save.srm…", then "save.sr…", and so on until one fits.
    for (int n = len; n >= 1; --n) {
        std::snprintf(out, static_cast<size_t>(out_size), "%.*s\xE2\x80\xA6", n, name);
        if (ImGui::CalcTextSize(out).x <= max_width) return;
    }
    // Not even one byte fits beside the ellipsis, so it stands alone, whatever its width.
    std::snprintf(out, static_cast<size_t>(out_size), "\xE2\x80\xA6");
}

// Draws up to two lines, the password and the battery save. Each appears only if the model has a
// path for it, and a game may have both.
void draw_save_row(LauncherModel* m, const LauncherTheme& t) {
    ImGui::PushID("save_row");
    if (m->password_text_path || m->password_save_path) {
        // The label of the password save comes first, then that of the password text, then the
        // plain word. Empty labels are passed over like missing ones.
        const char* label = m->password_save_label && *m->password_save_label ? m->password_save_label
                            : m->password_text_label && *m->password_text_label ? m->password_text_label
                                                                                : "Password";
        row_label(t, label);
        ImGui::SameLine(0, t.pad);
        if (s_pw_editing) {
            // 168 is the width of the Save and Cancel buttons, 84 each, and two gaps separate them
            // from the field. The field never gets narrower than 80.
            ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168.0f - 2 * t.gap_small));
            ImGui::InputText("##pwedit", s_pw_buf, sizeof s_pw_buf);
            ImGui::SameLine(0, t.gap_small);
            if (ImGui::Button(tr("Save"), ImVec2(84, 30))) {
                // The field closes whatever becomes of the commit; the text shown afterwards is
                // read from the model again.
                launcher_model_password_commit(m, s_pw_buf);
                s_pw_editing = false;
            }
            ImGui::SameLine(0, t.gap_small);
            if (ImGui::Button(tr("Cancel"), ImVec2(84, 30))) s_pw_editing = false;
        } else {
            if (m->password_text[0])
                ImGui::TextUnformatted(m->password_text);
            else
                ImGui::TextColored(v4(t.text_dim), "%s", "(Not set)");
            ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 84.0f);
            if (ImGui::Button(tr("Edit"), ImVec2(84, 30))) {
                // At most 127 bytes are copied, which with the terminator fills the 128-byte
                // buffer. Starting from the current password lets the user correct it rather than
                // retype it.
                std::snprintf(s_pw_buf, sizeof s_pw_buf, "%.127s", m->password_text);
                s_pw_editing = true;
            }
        }
        if (m->battery_save_path) ImGui::Dummy(ImVec2(0, 4));
    }
    if (m->battery_save_path) {
        std::string why;
        // The two results give three displays: an explanation puts the name in the warning colour,
        // a negative size without one reads "no save yet", and otherwise the name is shown
        // normally.
        const long size = battery_save_size(m->battery_save_path, &why);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(v4(t.text_dim), "%s", tr("Save"));
        ImGui::SameLine(76.0f);
        if (!why.empty()) {
            // Something other than a save file is there: its name in the
            // warning colour, and below the row what it is.
            char shown[256];
            // The room for the name is what remains after the two 84-wide buttons, the gap between
            // them and one more gap in front, so a long name cannot run under Import.
            fit_name_right(lm_base_name(m->battery_save_path),
                           ImGui::GetContentRegionAvail().x - (168.0f + t.gap_small) - t.gap, shown,
                           sizeof shown);
            ImGui::TextColored(v4(t.warn), "%s", shown);
        } else if (size < 0) {
            ImGui::TextColored(v4(t.text_dim), "%s", "no save yet");
        } else {
            char shown[256];
            fit_name_right(lm_base_name(m->battery_save_path),
                           ImGui::GetContentRegionAvail().x - (168.0f + t.gap_small) - t.gap, shown,
                           sizeof shown);
            ImGui::TextUnformatted(shown);
        }
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 168.0f - t.gap_small);
        if (ImGui::Button("Import", ImVec2(84, 30))) {
            // The answer arrives through the callback, possibly long after this frame. It captures
            // the model pointer, not anything local to the row, so the model must still exist when
            // the user answers.
            ui_pick_file(
                m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)", [m](const char* path) {
                    if (path)
                        battery_save_action(m, [m, path] { return launcher_model_import_sram(m, path); });
                });
        }
        ImGui::SameLine(0, t.gap_small);
        // Without a measured size there is nothing to clear, be it a missing save or something
        // that is not one. Import stays available in both cases.
        ImGui::BeginDisabled(size < 0);
        if (ImGui::Button(tr("Clear"), ImVec2(84, 30))) s_confirm_clear = true;
        ImGui::EndDisabled();
        if (!why.empty()) {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextColored(v4(t.warn), "%s", why.c_str());
            ImGui::PopTextWrapPos();
        }
        // Comes after the button so that a click on Clear opens the dialog in the same frame.
        draw_clear_confirmation(m, t);
    }
    ImGui::PopID();
}

// Draws one memory card: picture at the left, switch, name and count beside it, then the block
// strip and the buttons. The upper part is placed by screen position, so a change to one offset
// does not move the others along.
void draw_memcard_slot(LauncherModel* m, const LauncherTheme& t, int slot) {
    ImGui::PushID(slot);
    const float W = ImGui::GetContentRegionAvail().x;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Bit b stands for block b of the card's 15. A mask of 0x0007 therefore counts as 3 used and
    // colours the first three squares of the strip.
    const uint16_t used_mask = launcher_model_memcard_blocks_used(m, static_cast<unsigned>(slot));
    int used = 0;
    for (int b = 0; b < 15; ++b) used += (used_mask >> b) & 1;
    // The picture: tall cards grow it with the room they have.
    float h, w;
    if (g_save_fill_h) {
        // The picture may take half the width, at a shape of 37 to 41, and must leave 110 below it
        // for the strip and the buttons. With W 300 and 300 of height, min(166, 190) gives a
        // height of about 166 and a width of 150.
        h = std::min(W * 0.5f * 41.0f / 37.0f, ImGui::GetContentRegionAvail().y - 110.0f);
        // Held between 92 and 200, so a low card may run past its height rather than shrink the
        // picture further.
        if (h < 92.0f) {
            h = 92.0f;
        } else {
            h = std::min(h, 200.0f);
        }
        w = h * 37.0f / 41.0f;
    } else {
        h = 108.0f;
        w = h * 37.0f / 41.0f;
    }
    if (g_memcard.id != 0 && g_memcard.height > 0) {
        // A loaded picture brings its own proportions, which replace the assumed width. The text
        // to the right is placed from w, so w must be final before that.
        w = h * static_cast<float>(g_memcard.width) / static_cast<float>(g_memcard.height);
        image_fit(g_memcard, w, h);
    } else {
        ImGui::Dummy(ImVec2(w, h));
    }
    const bool enabled = m->settings.memcard_enabled[slot] != 0;
    ImGui::SetCursorScreenPos(ImVec2(start.x + w + 14.0f, start.y));
    // The checkbox works on a copy, because the model does the switching. enabled keeps the old
    // value, so the rest of this frame is drawn in one consistent state.
    bool on = enabled;
    if (ImGui::Checkbox(tr("Enabled"), &on)) launcher_model_toggle_memcard(m, static_cast<unsigned>(slot));
    char name[40];
    const char* base = lm_base_name(m->settings.memcard_path[slot]);
    if (base && *base)
        std::snprintf(name, sizeof name, "%s", base);
    else
        std::snprintf(name, sizeof name, "%s %d", tr("Memory Card"), slot + 1);
    const float ny = start.y + ImGui::GetFrameHeight() + 10.0f;
    ImGui::SetCursorScreenPos(ImVec2(start.x + w + 14.0f, ny));
    ImGui::TextColored(v4(enabled ? t.accent : t.text_dim), "%s", name);
    ImGui::SetCursorScreenPos(ImVec2(start.x + w + 14.0f, ny + ImGui::GetTextLineHeight() + 6.0f));
    ImGui::TextColored(v4(t.text_dim), "%d / 15", used);
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + h + 14.0f));
    // A card that is off is drawn faded; its buttons still work.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
    // Fifteen squares with 14 gaps of 4 between them, 56 in all. At W 300 a square is about 16.3
    // wide; from W 326 on it stays at 18.
    const float B = std::min(18.0f, (W - 56.0f) / 15.0f);
    const ImVec2 strip = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int b = 0; b < 15; ++b) {
        const ImVec2 a(strip.x + static_cast<float>(b) * (B + 4.0f), strip.y);
        const ImVec2 z(a.x + B, a.y + B);
        // GetColorU32 applies the style's alpha, so the strip fades together with the buttons. A
        // colour packed without it would stay at full strength.
        dl->AddRectFilled(a, z, ImGui::GetColorU32(v4((used_mask >> b) & 1 ? t.accent : t.control)), 3.0f);
        dl->AddRect(a, z, ImGui::GetColorU32(v4(t.border)), 3.0f, 0, 1.0f);
    }
    ImGui::Dummy(ImVec2(15.0f * B + 56.0f, B));
    // In a tall card this takes up the spare height and keeps 32 for the buttons, which pushes
    // them to the bottom edge.
    ImGui::Dummy(ImVec2(0, g_save_fill_h ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32.0f) : 16.0f));
    const float bw = (ImGui::GetContentRegionAvail().x - t.gap_small) * 0.5f;
    const unsigned u = static_cast<unsigned>(slot);
    if (ImGui::Button(tr("Browse"), ImVec2(bw, 32))) {
        ui_pick_file(m, "Select memory card image", {"*.mcd", "*.mcr", "*.mc"}, "PS1 memory card (.mcd .mcr .mc)",
                     [m, u](const char* path) {
                         if (path) launcher_model_set_memcard_path(m, u, path);
                     });
    }
    ImGui::SameLine(0, t.gap_small);
    if (ImGui::Button(tr("New"), ImVec2(bw, 32))) {
        // Built by hand because ui_pick_file has no parameter for the kind, and a new card needs
        // the save dialog.
        PickRequest r;
        r.kind = 1;
        r.title = "Create new memory card";
        r.patterns = {"*.mcd", "*.mcr", "*.mc"};
        r.description = "PS1 memory card (.mcd)";
        r.on_pick = [m, u](const char* path) {
            if (path) launcher_model_new_memcard(m, u, path);
        };
        ui_pick(m, r);
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

// Draws the inside of one Transfer Pak card. The pak's picture takes the left 100, and everything
// about the cartridge starts at x1. At a width of 300 the buttons are 200 wide and the texts
// beside the cartridge picture 168.
void pak_body_transfer(LauncherModel* m, const LauncherTheme& t, int port) {
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const float W = std::min(ImGui::GetContentRegionAvail().x, 420.0f);
    const float A = std::max(80.0f, W - 100.0f);
    const float T = A - 32.0f;
    const float x1 = o.x + 100.0f;
    if (g_tpak.id != 0)
        image_fit(g_tpak, 88, 112);
    else
        ImGui::Dummy(ImVec2(88, 112));
    const char* rom = m->settings.tpak_rom_path[port];
    const bool cart = rom[0] != '\0';
    // The details in info are used only for a cartridge that has been inspected; until then the
    // file name stands in for them.
    const bool inspected = cart && m->tpak_inspected[port];
    const RecompLauncherCPakInfo& info = m->tpak_info[port];
    // Kinds outside 1 to 4 fall back to 0, which keeps the index into g_cart within the five
    // pictures used here.
    const int kind = inspected && info.cart_kind >= 1 && info.cart_kind <= 4 ? info.cart_kind : 0;
    ImGui::SetCursorScreenPos(ImVec2(x1, o.y));
    if (g_cart[kind].id != 0)
        image_fit(g_cart[kind], 28, 28);
    else
        ImGui::Dummy(ImVec2(28, 28));
    char shown[256];
    ImGui::SetCursorScreenPos(ImVec2(x1 + 32.0f, o.y + 2.0f));
    if (cart) {
        elide_left(inspected && info.display_name[0] ? info.display_name : lm_base_name(rom), T, shown,
                   sizeof shown);
        ImGui::TextColored(v4(t.text), "%s", shown);
    } else {
        elide_left(tr("Empty"), T, shown, sizeof shown);
        ImGui::TextColored(v4(t.text_dim), "%s", shown);
    }
    ImGui::SetCursorScreenPos(ImVec2(x1 + 32.0f, o.y + 2.0f + ImGui::GetTextLineHeight() + 4.0f));
    char detail[128];
    // From the most to the least that is known: no cartridge, title with ID, title alone, and one
    // last text for everything else.
    if (!cart)
        std::snprintf(detail, sizeof detail, "%s", tr("No cartridge"));
    else if (inspected && info.title[0] && info.game_id[0])
        std::snprintf(detail, sizeof detail, "%s  \xC2\xB7  ID %s", info.title, info.game_id);
    else if (inspected && info.title[0])
        std::snprintf(detail, sizeof detail, "%s", info.title);
    else
        std::snprintf(detail, sizeof detail, "%s", tr("No save data"));
    elide_left(detail, T, shown, sizeof shown);
    ImGui::TextColored(v4(t.text_dim), "%s", shown);
    ImGui::SetCursorScreenPos(ImVec2(x1, o.y + 48.0f));
    if (ImGui::Button(tr(cart ? "Change cartridge..." : "Insert cartridge..."), ImVec2(A, 28))) {
        ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                     [m, port](const char* path) {
                         if (path) launcher_model_set_tpak_rom(m, port, path);
                     });
    }
    if (!cart) {
        // The cursor must end below the picture, which is 112 high, because the items beside it
        // were placed by position. The filled card carries on from the same height.
        ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 122.0f));
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(x1, o.y + 80.0f));
    if (ImGui::Button(tr("Remove"), ImVec2(A, 26))) {
        // The pak's state is read again after this call, since toggling is right only if clearing
        // the cartridge also switched the pak off.
        launcher_model_clear_tpak(m, port);
        // The pak stays on, now with an empty slot.
        if (!launcher_model_tpak_enabled(m, port)) launcher_model_toggle_tpak(m, port);
    }
    ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 122.0f));
    ImGui::TextColored(v4(t.text_dim), "%s", tr("Battery save"));
    const char* save = m->settings.tpak_save_path[port];
    // An empty stored path means that no save was chosen, and the text says so instead of showing
    // an empty name.
    elide_left(save[0] ? lm_base_name(save) : tr("Default (runtime chooses)"), W, shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    const float bw = (W - t.gap_small) * 0.5f;
    if (ImGui::Button(tr("Browse save..."), ImVec2(bw, 26))) {
        ui_pick_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)",
                     [m, port](const char* path) {
                         if (path) launcher_model_set_tpak_save(m, port, path);
                     });
    }
    ImGui::SameLine(0, t.gap_small);
    if (ImGui::Button(tr("Use default"), ImVec2(bw, 26))) launcher_model_set_tpak_save(m, port, "");
}

// Draws the save area in one of two forms: memory cards for kind 2, otherwise a single card with
// the save row. g_save_fill_h is used up by one draw, as both ways out reset it, so it has to be
// set again before each draw that should fill the height.
void panel_save_draw(LauncherModel* m, const LauncherTheme* t) {
    if (!m->profile || m->profile->save_kind != 2) {
        begin_fit_child("save", 0, true);
        eyebrow_tracked(tr("SAVES"));
        draw_save_row(m, *t);
        end_fit_child();
        g_save_fill_h = false;
        return;
    }
    // Memory cards: one or two slot cards, side by side when both fit.
    const int n = m->profile->memcard_slots == 1 || m->profile->memcard_slots == 2 ? m->profile->memcard_slots : 2;
    const float g = t->gap_small;
    const float W = ImGui::GetContentRegionAvail().x;
    // As many 300-wide cards as fit, up to n. With a gap of 12, a width of 620 gives 632 / 312 and
    // so 2 columns, while 600 gives 1.96 and so 1.
    const int columns = std::clamp(static_cast<int>((W + g) / (300.0f + g)), 1, n);
    const float card_w = columns == 1 ? std::min(W, 300.0f) : 300.0f;
    // Filling is given up when 180 or less of height is left, and the cards then take the height
    // of their content. Settled before the loop, so every card takes the same branch.
    g_save_fill_h = g_save_fill_h && ImGui::GetContentRegionAvail().y > 180.0f;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    for (int slot = 0; slot < n; ++slot) {
        if (slot > 0) {
            if (columns > 1) {
                ImGui::SameLine(0, g);
            } else {
                ImGui::Dummy(ImVec2(0, g));
            }
        }
        char outer[16], inner[16];
        std::snprintf(outer, sizeof outer, "mcc%d", slot);
        std::snprintf(inner, sizeof inner, "mcp%d", slot);
        if (g_save_fill_h) {
            // Filling cards use plain children that take the whole remaining height, and the inner
            // one does not scroll. The other branch sizes itself by content, so each kind needs
            // its own closing calls below.
            ImGui::BeginChild(outer, ImVec2(card_w, ImGui::GetContentRegionAvail().y), false);
            ImGui::BeginChild(inner, ImVec2(0, 0), true,
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        } else {
            begin_fit_child(outer, card_w, false);
            begin_fit_child(inner, 0, true);
        }
        draw_memcard_slot(m, *t, slot);
        if (g_save_fill_h) {
            ImGui::EndChild();
            ImGui::EndChild();
        } else {
            end_fit_child();
            end_fit_child();
        }
    }
    ImGui::PopStyleColor();
    g_save_fill_h = false;
}

// Draws a card for each port whose Transfer Pak is on, and nothing at all when there is none. The
// ports are collected first, so a pak switched while the cards are drawn changes the layout only
// on the next draw.
void panel_tpak_draw(LauncherModel* m, const LauncherTheme* t) {
    int ports[4];
    int count = 0;
    // The real port numbers are kept, since they need not be consecutive: with ports 0 and 2 on,
    // the cards read PLAYER 1 and PLAYER 3.
    for (int p = 0; p < launcher_model_pak_ports(m) && count < 4; ++p)
        if (launcher_model_tpak_enabled(m, p)) ports[count++] = p;
    if (count == 0) return;
    const float g = t->gap;
    const float W = ImGui::GetContentRegionAvail().x;
    const int columns = std::clamp(static_cast<int>((W + g) / (300.0f + g)), 1, count);
    // Unlike the memory cards, these stretch to share the full width.
    float card_w = (W - static_cast<float>(columns - 1) * g) / static_cast<float>(columns);
    if (card_w < 1.0f) card_w = W;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    for (int k = 0; k < count; ++k) {
        const int port = ports[k];
        if (k > 0) {
            if (k % columns != 0)
                ImGui::SameLine(0, g);
            else
                ImGui::Dummy(ImVec2(0, g));
        }
        char outer[16], inner[16];
        // Named after the port, not the position, so a card keeps its ImGui state when a pak
        // before it is switched off.
        std::snprintf(outer, sizeof outer, "pk%d", port);
        std::snprintf(inner, sizeof inner, "pak%d", port);
        begin_fit_child(outer, card_w, false);
        begin_fit_child(inner, 0, true);
        ImGui::PushID(port);
        char heading[96];
        std::snprintf(heading, sizeof heading, "%s %d - %s", tr("PLAYER"), port + 1, tr("Transfer Pak"));
        // Runs on the translated text and raises only ASCII letters; the bytes of other characters
        // in UTF-8 lie outside that range and pass unchanged.
        for (char* c = heading; *c; ++c)
            if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
        eyebrow_tracked(heading);
        pak_body_transfer(m, *t, port);
        ImGui::PopID();
        end_fit_child();
        end_fit_child();
    }
    ImGui::PopStyleColor();
}
