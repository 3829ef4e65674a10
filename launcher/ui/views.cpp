/*
 * Draws the whole launcher window for one frame and turns clicks into requests on the shared
 * LauncherModel. draw_ui fixes the order: background, header, the body page chosen by m->view,
 * footer, then the setup wizard and the dialogs, so a view change made in the header already
 * decides the body of the same frame. Pages made of panels get them from a static registry,
 * filtered by the id list in the game's profile and by each panel's availability test. File-level
 * flags tell panels which layout surrounds them and must be set before the panel is drawn. The
 * footer decides whether PLAY may start, and reports a launch or quit through m->result_action.
 */
#include "launcher/ui/views.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/bios_gates.h"
#include "launcher/boot_timing.h"
#include "launcher/input_actions.h"
#include "launcher/jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/media_extras.h"
#include "launcher/mod_records.h"
#include "launcher/option_cyclers.h"
#include "launcher/periphery/link_open.h"
#include "launcher/periphery/lobby_room.h"
#include "launcher/periphery/netplay_dialogs.h"
#include "launcher/periphery/netplay_pages.h"
#include "launcher/periphery/setup_wizard.h"
#include "launcher/platform/launcher_pickers.h"
#include "launcher/sidecars.h"
#include "launcher/ui/panel_util.h"
#include "launcher/ui/panels.h"
#include "launcher/ui/periphery_views.h"
#include "launcher/ui/pick.h"
#include "launcher/ui/video_panel.h"

using lui::begin_dialog;
using lui::wrapped_at;

// Layout hints passed to the panels through globals, because a panel's draw function receives just
// the model and the theme. draw_settings sets the first before it draws a panel; draw_dashboard
// sets the other two around the game and save panels.
bool g_settings_two_col = false;
bool g_game_fill_h = false;
bool g_save_fill_h = false;

// Shared images. The header treats id 0 as "no image" for the brand and the wordmark, and falls
// back to plain text or to nothing.
LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_cart[5], g_tpak,
    g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none, g_memcard;

namespace {

// alpha_scale multiplies the colour's own alpha instead of replacing it: a theme colour with alpha
// 0.5 drawn at 0.1 ends at 0.05.
ImVec4 v4(const LauncherColor& c, float alpha_scale = 1.0f) {
    return {c.r, c.g, c.b, c.a * alpha_scale};
}
// Packed form for draw lists. GetColorU32 also multiplies in ImGui's current style alpha, so these
// shapes fade together with the widgets.
ImU32 u32(const LauncherColor& c, float alpha_scale = 1.0f) {
    return ImGui::GetColorU32(v4(c, alpha_scale));
}
const char* tr(const char* text) {
    return launcher_i18n_text(text);
}

// Both a null and an empty label give "ROM", so messages built from it have a noun to show.
const char* media_label(const LauncherModel* m) {
    return m->media_label && *m->media_label ? m->media_label : "ROM";
}

// Every panel a profile can name. A null availability function means the panel is available for
// every model. The last entry, with its null id, ends the table: launcher_panel_find walks until
// it meets that id, so new rows go above it. The search returns the first match, so a second row
// with the same id could not be reached by name.
const LauncherPanelDef kPanelRegistry[] = {
    {"game", 0, 0, nullptr, panel_game_draw},
    {"controller", 0, 1, nullptr, panel_controller_draw},
    {"identity", 0, 1, avail_identity, panel_identity_draw},
    {"save", 0, 2, avail_save, panel_save_draw},
    {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
    {"video", 1, 0, nullptr, panel_video_draw},
    {"audio", 1, 1, nullptr, panel_audio_draw},
    {"input", 1, 1, avail_input, panel_input_draw},
    {"system", 1, 1, avail_system, panel_system_draw},
    {"solar", 1, 1, avail_solar, panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

// Accepts a null panel and draws nothing, so callers can pass the result of find_composed straight
// in.
void draw_panel(const LauncherPanelDef* p, LauncherModel* m, const LauncherTheme& t) {
    if (p && p->draw) p->draw(m, &t);
}

// Paints on the viewport's background list, behind all windows. This shows through because draw_ui
// opens its window without a background and gives its body child a transparent one.
void draw_background(const LauncherTheme& t) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const ImVec2 a = vp->Pos;
    const float w = vp->Size.x, h = vp->Size.y;
    // Two gradients meet 42% of the way down, both at bg_mid, so no seam shows there.
    // AddRectFilledMultiColor takes its corners clockwise from the upper left, which is why each
    // pair of equal colours makes a vertical fade.
    const float mid = a.y + h * 0.42f;
    dl->AddRectFilledMultiColor(a, ImVec2(a.x + w, mid), u32(t.bg), u32(t.bg), u32(t.bg_mid), u32(t.bg_mid));
    dl->AddRectFilledMultiColor(ImVec2(a.x, mid), ImVec2(a.x + w, a.y + h), u32(t.bg_mid), u32(t.bg_mid),
                                u32(t.bg), u32(t.bg));
    dl->AddRectFilledMultiColor(a, ImVec2(a.x + w, a.y + 90.0f), u32(t.accent, 0.1f), u32(t.accent, 0.1f),
                                u32(t.accent, 0.0f), u32(t.accent, 0.0f));
    if (t.scanlines) {
        // The lines go on the foreground list so that they cover widgets and dialogs too: one
        // pixel drawn, two left free, across the whole height.
        ImDrawList* fg = ImGui::GetForegroundDrawList();
        for (float y = a.y; y < a.y + h; y += 3.0f)
            fg->AddRectFilled(ImVec2(a.x, y), ImVec2(a.x + w, y + 1.0f), u32(t.scanline));
    }
}

// Lays out brand image, title block and the view's buttons by absolute screen position, then puts
// the cursor below whichever is taller. The body's height is computed from the space left after
// this, so the cursor must end under the divider.
void draw_header(LauncherModel* m, const LauncherTheme& t) {
    const float line = ImGui::GetTextLineHeight();
    // Estimated height of the title at 1.55 times the font size plus one normal line below it. It
    // is needed before the text is drawn, to centre the brand image against it.
    const float block = line * 1.55f + ImGui::GetStyle().ItemSpacing.y + line;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float content_right = start.x + ImGui::GetContentRegionAvail().x;
    if (g_brand.id != 0 && g_brand.width > 0) {
        float bw = 44.0f, bh = 33.0f;
        if (m->profile && m->profile->brand_image && g_brand.height > 0) {
            // A profile's own brand image is scaled to 32 pixels high and at most 130 wide. A
            // 200x100 image gets a 64-pixel box; an 800x100 one would need 256 and is held to 130.
            // Testing the height first avoids a division by zero.
            bw = std::min(130.0f,
                          static_cast<float>(g_brand.width) * 32.0f / static_cast<float>(g_brand.height));
            bh = 32.0f;
        }
        ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (block - bh) * 0.5f));
        image_fit(g_brand, bw, bh);
        ImGui::SameLine(0, 12.0f);
        // Centring the image moved the cursor vertically, so the title goes back to the starting
        // height while keeping the x that SameLine gave it.
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, start.y));
    }
    ImGui::BeginGroup();
    // The font scale belongs to the window and lasts until it is changed, so it has to return to
    // 1.0 before the next line is drawn.
    ImGui::SetWindowFontScale(1.55f);
    ImGui::TextUnformatted(m->title ? m->title : "(null)");
    ImGui::SetWindowFontScale(1.0f);
    if (g_wordmark.id != 0) {
        ImGui::Dummy(ImVec2(0, 2));
        image_fit(g_wordmark, 240, 20);
    } else if (m->system_name && *m->system_name) {
        ImGui::TextColored(v4(t.text_dim), "%s", m->system_name);
    }
    ImGui::EndGroup();
    const float after_y = ImGui::GetCursorScreenPos().y;

    const float y = start.y + 6.0f;
    if (m->view == 0) {
        struct Item {
            const char* label;
            unsigned view;
        } items[4];
        // Settings is present for every game; the other entries depend on what the model offers.
        // The array holds four, so a further entry needs a larger array.
        int n = 0;
        items[n++] = {"Settings", 1};
        if (m->mod_interface) items[n++] = {"Mods", 4};
        if (m->offer_assist) items[n++] = {"Assist Tools", 5};
        if (m->credits_text && *m->credits_text) items[n++] = {"Credits", 6};
        // Right-aligns n buttons of 110 pixels with 6 between them. Three take 3 * 110 + 2 * 6 =
        // 342 pixels, and the loop's step of 116 is one button plus one gap.
        float x = content_right - static_cast<float>(n) * 110.0f - static_cast<float>(n - 1) * 6.0f;
        for (int i = 0; i < n; ++i, x += 116.0f) {
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            if (ImGui::Button(tr(items[i].label), ImVec2(110, 34))) launcher_model_set_view(m, items[i].view);
        }
    } else if (m->view == 7) {
        // View 7 has no Back button here, just this word, centred on the 34-pixel height that the
        // buttons have in other views.
        const char* word = "LOBBY";
        const ImVec2 ts = ImGui::CalcTextSize(word);
        ImGui::SetCursorScreenPos(ImVec2(content_right - ts.x, y + (34.0f - ts.y) * 0.5f));
        ImGui::TextColored(v4(t.highlight), "%s", word);
    } else {
        // Placed to the left of Back: its right edge argument is the window's content edge less
        // the 110-pixel button and a 6-pixel gap. Back itself leads from views 3 and 9 to view 8,
        // and from the rest to the dashboard.
        draw_netplay_name_button(m, t, content_right - 110.0f - 6.0f, y);
        ImGui::SetCursorScreenPos(ImVec2(content_right - 110.0f, y));
        if (ImGui::Button(tr("< Back"), ImVec2(110, 34)))
            launcher_model_set_view(m, (m->view == 3 || m->view == 9) ? 8u : 0u);
    }
    // The buttons were placed absolutely and may reach lower than the title block, so the larger
    // of the two bottoms counts, plus 8 pixels.
    ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(after_y, y + 34.0f) + 8.0f));

    // Divider with a soft glow over its left half.
    const ImVec2 d = ImGui::GetCursorScreenPos();
    const float w = content_right - d.x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Three stacked rectangles, the widest and faintest first: 6 pixels of spread at about 0.017
    // alpha, then 4 at 0.033, then 2 at 0.05. Where they overlap the alphas add up, so the glow
    // grows stronger towards the line.
    for (int i = 3; i >= 1; --i) {
        const float g = 2.0f * static_cast<float>(i);
        dl->AddRectFilled(ImVec2(d.x - g, d.y - g), ImVec2(d.x + w * 0.5f + g, d.y + 2.0f + g),
                          u32(t.highlight, static_cast<float>(4 - i) * 0.05f / 3.0f), g);
    }
    dl->AddRectFilledMultiColor(d, ImVec2(d.x + w, d.y + 2.0f), u32(t.highlight, 0.9f),
                                u32(t.highlight, 0.15f), u32(t.highlight, 0.15f), u32(t.highlight, 0.9f));
    ImGui::Dummy(ImVec2(w, 2.0f));
    // ImGui has already added its item spacing after the line, so the spacer is shortened by that
    // amount to end 12 pixels below it.
    ImGui::Dummy(ImVec2(0, 12.0f - ImGui::GetStyle().ItemSpacing.y));
}

// Sizes the bordered box to its text before opening it, since the child window needs its height up
// front. A null or empty text is replaced by a fixed sentence.
void draw_credits(LauncherModel* m, const LauncherTheme& t) {
    const float pad = ImGui::GetStyle().WindowPadding.y;
    const char* text = m->credits_text && *m->credits_text ? m->credits_text
                                                           : "Credits have not been supplied for this title.";
    const float width = ImGui::GetContentRegionAvail().x;
    // The wrap width used for measuring must equal the width inside the child, that is, the full
    // width less the padding on both sides. Otherwise the text could break into more lines than
    // the box has room for.
    const float wrap = width - 2.0f * ImGui::GetStyle().WindowPadding.x;
    const float h = ImGui::GetTextLineHeightWithSpacing() +
                    ImGui::CalcTextSize(text, nullptr, false, wrap).y + 2.0f * pad +
                    ImGui::GetStyle().ItemSpacing.y;
    ImGui::BeginChild("credits_page", ImVec2(width, h), true);
    eyebrow_tracked("CREDITS");
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
    ImGui::EndChild();
}

// Shows the built-in file browser as a centred modal, unless the setup wizard asked for it. In
// that case the wizard draws the same contents itself through the browser_contents hook that
// install_wizard_pieces sets.
void draw_builtin_picker_host(LauncherModel* m, const LauncherTheme& t) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The built-in browser's own modal.
    if (builtin_picker_open() && !builtin_picker_in_wizard()) {
        // The browser's state lives outside ImGui, so the popup is opened when that state says so
        // and it is not up yet; calling OpenPopup once is enough to keep it open over later
        // frames.
        if (!ImGui::IsPopupOpen("##builtin_picker_modal")) ImGui::OpenPopup("##builtin_picker_modal");
        ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                                ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        // The width is fixed and height 0 lets the window fit its contents.
        ImGui::SetNextWindowSize(ImVec2(720, 0));
        if (ImGui::BeginPopupModal(
                "##builtin_picker_modal", nullptr,
                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
            draw_builtin_rom_picker_contents(m, t, true);
            ImGui::EndPopup();
        }
    }
}

// Opens a flag-driven dialog, centred on the main viewport each time it opens;
// true while it is shown this frame (EndPopup follows).
// The three buttons shared by both BIOS dialogs.
void bios_buttons(LauncherModel* m, void (*generate)(LauncherModel*), void (*openbios)(LauncherModel*),
                  void (*cancel)(LauncherModel*)) {
    const bool host_can = m->prepare_disc_progress || m->prepare_disc;
    const bool enabled = host_can && m->rom_loaded && m->rom_path[0];
    ImGui::BeginDisabled(!enabled);
    if (ImGui::Button(tr("Generate & rebuild\xE2\x80\xA6"), ImVec2(200, 32))) generate(m);
    ImGui::EndDisabled();
    // ImGui reports no hover on a disabled item unless asked to, and the tooltip matters just
    // then. It tells apart a missing disc, which the user can fix here, from a host that cannot
    // generate at all.
    if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", host_can
                                    ? tr("Select a disc image first")
                                    : tr("Generate is unavailable (project/SDK not found).\nLaunch from "
                                         "Fennick Hub, or run the game from its source tree (src/current)."));
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Use OpenBIOS"), ImVec2(130, 32))) openbios(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Cancel"), ImVec2(100, 32))) cancel(m);
}

// OpenBIOS action for the switch dialog. The pending confirmation is withdrawn first and the new
// choice requested after it, so that the cancel cannot act on the new request.
void confirm_openbios(LauncherModel* m) {
    launcher_model_bios_confirm_cancel(m);
    launcher_model_request_bios_path(m, "");
}

// Draws the modal dialogs, after the page and footer so that a flag raised by a click there is
// seen in the same frame. Most of them are driven by a flag in the model, and every begin_dialog
// that returns true has to be matched by EndPopup.
void draw_dialogs(LauncherModel* m, const LauncherTheme& t) {
    if (begin_dialog("Switch BIOS?", m->bios_confirm)) {
        wrapped_at(
            420,
            "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit "
            "its BIOS C and rebuild the game binary with your current disc and toolchain. OpenBIOS "
            "switches never need this \xE2\x80\x94 use Use OpenBIOS instead.");
        ImGui::Dummy(ImVec2(0, 8));
        // An empty pending path is shown as OpenBIOS; anything else is printed as the path,
        // wrapped at the dialog's width.
        if (m->bios_pending_path[0]) {
            ImGui::TextColored(v4(t.text_dim), "%s", "Selected:");
            ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text_dim));
            wrapped_at(420, m->bios_pending_path);
            ImGui::PopStyleColor();
        } else {
            ImGui::TextColored(v4(t.text_dim), "%s", "Selected: OpenBIOS");
        }
        if (m->bios_status[0]) {
            ImGui::Dummy(ImVec2(0, 6));
            ImGui::PushStyleColor(ImGuiCol_Text, v4(t.warn));
            wrapped_at(420, m->bios_status);
            ImGui::PopStyleColor();
        }
        ImGui::Dummy(ImVec2(0, 12));
        bios_buttons(m, launcher_model_bios_confirm_accept, confirm_openbios,
                     launcher_model_bios_confirm_cancel);
        // Closes the popup in the frame in which a button callback has cleared the flag. If the
        // callback leaves the flag set, the dialog stays up and can show bios_status.
        if (!m->bios_confirm) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (begin_dialog("BIOS not ready to Play", m->bios_play_prompt)) {
        wrapped_at(
            440,
            "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same "
            "disc and toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the "
            "current selection.");
        ImGui::Dummy(ImVec2(0, 8));
        if (m->settings.bios_path[0]) {
            ImGui::TextColored(v4(t.text_dim), "%s", "Current selection:");
            ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text_dim));
            wrapped_at(440, m->settings.bios_path);
            ImGui::PopStyleColor();
        } else {
            ImGui::TextColored(v4(t.text_dim), "%s", "Current selection: OpenBIOS");
        }
        if (m->bios_status[0]) {
            ImGui::Dummy(ImVec2(0, 6));
            ImGui::PushStyleColor(ImGuiCol_Text, v4(t.warn));
            wrapped_at(440, m->bios_status);
            ImGui::PopStyleColor();
        }
        ImGui::Dummy(ImVec2(0, 12));
        bios_buttons(m, launcher_model_bios_play_generate, launcher_model_bios_play_use_openbios,
                     launcher_model_bios_play_cancel);
        if (!m->bios_play_prompt) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    draw_fmv_optimize_dialog(m, t);
    draw_fmv_timing_dialog(m, t);
    draw_builtin_picker_host(m, t);
    // The footer's checkbox leads here through the model. Each button informs the model and closes
    // the popup itself, with no second look at the flag as the BIOS dialogs do.
    if (begin_dialog("Skip the launcher on boot?", m->skip_confirm)) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
        // A Super Nintendo host keeps the choice as SkipLauncher in its own
        // settings; every other host as skip_launcher under [Launcher].
        ImGui::TextUnformatted(
            m->snes_host ? "The launcher will no longer appear - the game boots straight in. Run with "
                           "\"--launcher\" or set \"SkipLauncher = 0\" in config.ini to bring it back."
                         : "The launcher will no longer appear - the game boots straight in. Run with "
                           "\"--launcher\" or set \"skip_launcher = 0\" under [Launcher] in config.ini to "
                           "bring it back.");
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        if (ImGui::Button(tr("Cancel"), ImVec2(120, 0))) {
            launcher_model_skip_cancel(m);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button(tr("Skip on Boot"), ImVec2(140, 0))) {
            launcher_model_skip_confirm(m);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    if (m->netplay_enabled) {
        // The netplay pieces come in two kinds: those that take the launcher's theme and those
        // that take a PeripheryTheme, which is derived once here for all of the latter.
        const PeripheryTheme pt = periphery_theme_of(t);
        draw_netplay_player_modal(m, pt);
        draw_network_settings_dialog(m, t);
        draw_netplay_host_modal(m, pt);
        draw_join_lobby_dialog(m, t);
        draw_join_direct_dialog(m, t);
        draw_netplay_automatch_modal(m, pt);
        draw_moderation_dialog(m, t);
        draw_netplay_report_modal(m, pt);
    }
    if (begin_dialog("Restore default settings?", m->restore_defaults_confirm)) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
        ImGui::TextUnformatted(
            "This resets display, audio, controller, and launcher choices. Your selected ROM, "
            "SRAM, and save states are not changed.");
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        if (ImGui::Button(tr("Cancel"), ImVec2(120, 0))) {
            launcher_model_cancel_restore_defaults(m);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button(tr("Restore Defaults"), ImVec2(150, 0))) {
            launcher_model_restore_defaults(m);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

}  // namespace

// Returns the table itself, not a count: callers stop at the entry whose id is null.
const LauncherPanelDef* launcher_panels_all() {
    return kPanelRegistry;
}

// Exact, case-sensitive lookup by id. A null or unknown id gives null.
const LauncherPanelDef* launcher_panel_find(const char* id) {
    if (!id) return nullptr;
    for (const LauncherPanelDef* p = kPanelRegistry; p->id; ++p)
        if (std::strcmp(p->id, id) == 0) return p;
    return nullptr;
}

// Reduces a panel's own answer to 0 or 1. A null panel counts as unavailable, a null test as
// available.
int launcher_panel_available(const LauncherPanelDef* panel, const LauncherModel* model) {
    if (!panel) return 0;
    if (!panel->available) return 1;
    return panel->available(model) != 0 ? 1 : 0;
}

// Finds a panel that passes three conditions: the profile's list names it, the registry knows it
// and it is available for this model. The list must end with a null pointer. The first entry equal
// to id settles the result, so repeating an id changes nothing. Null from here means "leave it
// out", whichever condition failed.
const LauncherPanelDef* find_composed(const char* const* list, const char* id, const LauncherModel* model) {
    if (!list || !id) return nullptr;
    for (const char* const* e = list; *e; ++e) {
        if (std::strcmp(*e, id) != 0) continue;
        const LauncherPanelDef* p = launcher_panel_find(id);
        return p && launcher_panel_available(p, model) ? p : nullptr;
    }
    return nullptr;
}

// The profile's list decides which panels appear, but their places are fixed here and do not
// follow the list's order. There are three layouts: one column below a logical width of 820, two
// columns with a save panel at the lower right, and two columns without one, where the game panel
// is told to fill the height.
void draw_dashboard(LauncherModel* m, const LauncherTheme& t, float logical_width) {
    const char* const* list = m->profile ? m->profile->dashboard_panels : nullptr;
    if (!list) return;
    const LauncherPanelDef* game = find_composed(list, "game", m);
    const LauncherPanelDef* controller = find_composed(list, "controller", m);
    const LauncherPanelDef* save = find_composed(list, "save", m);
    const LauncherPanelDef* tpak = find_composed(list, "tpak", m);
    const LauncherPanelDef* identity = find_composed(list, "identity", m);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (logical_width < 820.0f) {
        bool first = true;
        g_game_fill_h = false;
        for (const LauncherPanelDef* p : {game, controller, tpak, identity, save}) {
            if (!p) continue;
            // Spacing goes before each panel except the first one present, so an absent panel
            // leaves no double gap.
            if (!first) ImGui::Spacing();
            first = false;
            draw_panel(p, m, t);
        }
    } else if (save) {
        ImGui::BeginChild("dash_l", ImVec2(400, 0), false);
        g_game_fill_h = false;
        draw_panel(game, m, t);
        ImGui::EndChild();
        ImGui::SameLine(0, t.gap);
        // From three players on, the player cards scroll in a part of their
        // own that leaves the save panel 300 pixels below them.
        const bool many = launcher_model_visible_player_count(m) >= 3;
        ImGui::BeginChild("dash_r", ImVec2(0, many ? std::max(80.0f, ImGui::GetContentRegionAvail().y) : 0), false,
                          ImGuiWindowFlags_NoScrollbar);
        if (many) {
            // Height left for the cards: with 700 pixels available and a gap of 16, 700 - 300 - 16
            // = 384. In a low window the 100-pixel floor wins, and the parent then has more
            // content than height.
            ImGui::BeginChild("dash_ctrl",
                              ImVec2(0, std::max(100.0f, ImGui::GetContentRegionAvail().y - 300.0f - t.gap)), false);
            if (controller) draw_panel(controller, m, t);
            ImGui::EndChild();
        }
        // With many players the controller panel has already been drawn in its scrolling part, so
        // its slot is null here and gets skipped.
        for (const LauncherPanelDef* p : {many ? nullptr : controller, tpak, identity}) {
            if (!p) continue;
            draw_panel(p, m, t);
            ImGui::Dummy(ImVec2(0, t.gap));
        }
        // The loop above leaves a gap after each panel it draws. When it has drawn none, the
        // scrolling part still needs one before the save panel.
        if (many && !tpak && !identity) ImGui::Dummy(ImVec2(0, t.gap));
        // Set just for this call and cleared again after it, so that the save panel keeps its
        // natural height in the other layouts.
        g_save_fill_h = many;
        draw_panel(save, m, t);
        g_save_fill_h = false;
        ImGui::EndChild();
    } else {
        ImGui::BeginChild("dash_l", ImVec2(400, 0), false);
        g_game_fill_h = true;
        draw_panel(game, m, t);
        g_game_fill_h = false;
        ImGui::EndChild();
        ImGui::SameLine(0, t.gap);
        ImGui::BeginChild("dash_r", ImVec2(0, 0), false);
        bool first = true;
        for (const LauncherPanelDef* p : {controller, tpak, identity}) {
            if (!p) continue;
            if (!first) ImGui::Dummy(ImVec2(0, t.gap));
            first = false;
            draw_panel(p, m, t);
        }
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
}

// Places video on the left and audio on the right, stacks the remaining panels under audio and
// runs hotkeys below them. On a narrow page the same pieces form one column. The bottoms of both
// columns are tracked by hand because the panels are placed by absolute position.
void draw_settings(LauncherModel* m, const LauncherTheme& t) {
    const char* const* list = m->profile ? m->profile->settings_panels : nullptr;
    const float gap = t.gap;
    const float half = (ImGui::GetContentRegionAvail().x - gap) / 2.0f;
    // Two columns are used if half the page holds the longest label, a 150-pixel control and three
    // gaps. With 1000 pixels and a gap of 16, half is 492; a label measuring 190 needs 190 + 150 +
    // 48 = 388, so two columns fit. Measuring the label lets the limit follow the font size.
    g_settings_two_col = half >= ImGui::CalcTextSize("Affine background smoothing").x + 150.0f + 3.0f * gap;
    const float col = g_settings_two_col ? half : ImGui::GetContentRegionAvail().x;
    const LauncherPanelDef* video = find_composed(list, "video", m);
    const LauncherPanelDef* audio = find_composed(list, "audio", m);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const ImVec2 top = ImGui::GetCursorScreenPos();
    float left_bottom = top.y, right_bottom = top.y;
    // Columns whose panel has optional rows (or the one-column page) take
    // the height of their content; the others share a 240-pixel row.
    const bool video_fit = !g_settings_two_col || video_panel_has_optional_rows(m);
    const bool audio_fit = !g_settings_two_col || m->offer_spu_hq ||
                           (m->language_names && m->language_count > 0) ||
                           (m->audio_device_names && m->audio_device_count > 0);
    if (video) {
        if (video_fit)
            lui::begin_fit_child("set_l", col, false);
        else
            ImGui::BeginChild("set_l", ImVec2(col, 240.0f), false);
        draw_panel(video, m, t);
        if (video_fit)
            lui::end_fit_child();
        else
            ImGui::EndChild();
        // After the child has ended it counts as the last item, so its rectangle gives the true
        // bottom, also when the height came from the content.
        left_bottom = ImGui::GetItemRectMax().y;
    }
    bool right_placed = false;
    if (audio) {
        if (g_settings_two_col && video) {
            ImGui::SameLine(0, gap);
        } else if (video) {
            ImGui::Dummy(ImVec2(0, gap));
        }
        // Remembers the left edge of this column; the panels stacked below return to it, since
        // ImGui starts a new line at the window's left edge.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (audio_fit)
            lui::begin_fit_child("set_r", col, false);
        else
            ImGui::BeginChild("set_r", ImVec2(col, 240.0f), false);
        draw_panel(audio, m, t);
        if (audio_fit)
            lui::end_fit_child();
        else
            ImGui::EndChild();
        right_bottom = ImGui::GetItemRectMax().y;
        right_placed = true;
        // These follow the order of the profile's list, unlike video, audio and hotkeys, which
        // have fixed places and are skipped. The loop also accepts a null list.
        for (const char* const* e = list; e && *e; ++e) {
            if (!**e || !std::strcmp(*e, "video") || !std::strcmp(*e, "audio") || !std::strcmp(*e, "hotkeys"))
                continue;
            const LauncherPanelDef* p = find_composed(list, *e, m);
            if (!p || p->column != 1) continue;
            ImGui::SetCursorScreenPos(ImVec2(at.x, right_bottom + gap));
            // Each child window needs an id of its own, hence the panel id in the name. snprintf
            // cuts it at 63 characters, so long ids must differ before that point.
            char name[64];
            std::snprintf(name, sizeof name, "set_r_%s", *e);
            lui::begin_fit_child(name, col, false);
            draw_panel(p, m, t);
            lui::end_fit_child();
            right_bottom = ImGui::GetItemRectMax().y;
        }
    }
    // Side by side, the columns can end at different heights, so hotkeys starts under the lower
    // one. In one column the cursor is already below the last panel.
    if (right_placed && g_settings_two_col)
        ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(left_bottom, right_bottom) + gap));
    if (const LauncherPanelDef* hk = find_composed(list, "hotkeys", m)) draw_panel(hk, m, t);
    ImGui::PopStyleColor();
}

namespace {

// The front end's pieces that the setup wizard draws and asks for.
const LauncherTheme* s_wizard_theme = nullptr;

// Fills the table of functions through which the wizard reaches the file pickers, the verdict
// block and the browser. It has to run before draw_setup_wizard_modal.
void install_wizard_pieces(const LauncherTheme& t) {
    s_wizard_theme = &t;
    WizardPickers& w = g_wizard_pickers;
    w.bios = request_bios_picker;
    w.rom = request_rom_picker;
    w.toolchain_zip = [](LauncherModel* m) {
        PickRequest r;
        r.kind = 0;
        r.title = "Select cmake-clang-v1 toolchain zip";
        r.patterns = {"*.zip"};
        r.description = "Toolchain zip archives";
        if (m->toolchain_zip_path[0]) r.start_path = m->toolchain_zip_path;
        r.in_wizard = true;
        // The callback holds a plain pointer to the model, so the model must live until the pick
        // is finished. A null path means that nothing was chosen and leaves the stored path and
        // the status text as they were.
        r.on_pick = [m](const char* path) {
            if (!path) return;
            lm_copy_text(m->toolchain_zip_path, path);
            m->status_text[0] = '\0';
        };
        ui_pick(m, std::move(r));
    };
    w.disc = [](LauncherModel* m, const char* title, const char* const* patterns, int count,
                const char* desc) {
        PickRequest r;
        r.title = title;
        for (int i = 0; i < count; ++i) r.patterns.push_back(patterns[i]);
        r.description = desc ? desc : "";
        r.in_wizard = true;
        // Choosing a file starts the preparation of the disc at once; a null path starts nothing.
        r.on_pick = [m](const char* path) {
            if (path) launcher_model_start_prepare_disc(m, path);
        };
        ui_pick(m, std::move(r));
    };
    w.disc_slot = [](LauncherModel* m, int disc, const char* title, const char* const* patterns, int count,
                     const char* desc) {
        // Begins with the common ROM request and then swaps its callback for one that stores the
        // path under the given disc number.
        PickRequest r = rom_pick_request(m, title, patterns, count, desc, true);
        r.on_pick = [m, disc](const char* path) {
            if (path) launcher_model_set_disc_path(m, disc, path);
        };
        ui_pick(m, std::move(r));
    };
    w.verdict_block = [](LauncherModel* m, float width) { draw_verdict_block(m, *s_wizard_theme, width); };
    // Counterpart of the test in draw_builtin_picker_host: the two conditions exclude each other,
    // so the browser is drawn in one place at a time.
    w.browser_open = [] { return builtin_picker_open() && builtin_picker_in_wizard(); };
    w.browser_contents = [](LauncherModel* m) { draw_builtin_rom_picker_contents(m, *s_wizard_theme, true); };
    w.elide = elide_left;
    w.open_link = [](const char* url) { launcher_open_url(url); };
}

}  // namespace

// Builds one full frame; ImGui's own frame must already have begun. The window covers the main
// viewport, cannot be moved or resized and does not come to the front on focus, so it stays behind
// popups.
void draw_ui(LauncherModel* m, const LauncherTheme& t, float logical_width) {
    draw_background(t);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::SetNextWindowBgAlpha(0.0f);
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoBackground);
    // Runs before the header and the body read m->view, so any view change it makes shows in this
    // frame.
    follow_netplay_lobby(m);
    draw_header(m, t);

    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // Keeps 92 pixels for the footer, whose rule, gap and 46-pixel buttons take 1.5 + 22.25 + 46 =
    // 69.75. The body does not shrink below 80 pixels, even in a very low window.
    const float body_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - 92.0f);
    ImGui::BeginChild("body", ImVec2(0, body_h), false);
    // The numbers are the ones that launcher_model_set_view receives elsewhere. The pages for 3, 7
    // and 8 draw nothing while netplay is off.
    switch (m->view) {
        case 0:
            draw_dashboard(m, t, logical_width);
            break;
        case 1:
            draw_settings(m, t);
            break;
        case 2:
            draw_panel(
                find_composed(m->profile ? m->profile->controller_panels : nullptr, "controller_config", m),
                m, t);
            break;
        case 5:
            draw_assist_tools(m, t);
            break;
        case 3:
            if (m->netplay_enabled) draw_netplay(m, periphery_theme_of(t));
            break;
        case 4:
            draw_mods_page(m, t);
            break;
        case 7:
            if (m->netplay_enabled) draw_lobby(m, periphery_theme_of(t));
            break;
        case 8:
            if (m->netplay_enabled) draw_netplay_mode_page(m, periphery_theme_of(t));
            break;
        case 9:
            draw_signin_page(m, t);
            break;
        default:
            // Of the values 0 to 9 just 6, the Credits button's view, has no case of its own and
            // arrives here. Larger values leave the body empty.
            if (m->view <= 9) draw_credits(m, t);
            break;
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    draw_footer(m, t);

    install_wizard_pieces(t);
    draw_setup_wizard_modal(m, periphery_theme_of(t));
    draw_dialogs(m, t);
    ImGui::End();
}

namespace {

// Why PLAY cannot start yet, in words a new user can act on.
void play_blocked_reason(const LauncherModel* m, char* out, size_t size) {
    const char* media = tr(media_label(m));
    const bool bios_missing = m->uses_bios && !m->bios_usable;
    // The size label reads "--" as long as no size is known, so a loaded game counts as read once
    // a real size stands there.
    const bool game_read = m->rom_loaded && std::strcmp(m->size_label, "--") != 0;
    // The bundled free BIOS belongs to the disc family alone.
    const bool open_bios = m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
    if (m->job_running && game_read) {
        std::snprintf(out, size, "%s", tr("Wait for the current setup job to finish"));
    } else if (m->profile && m->profile->media_kind == 1 && game_read &&
               (m->disc_identity.verdict == 0 || m->disc_identity.verdict == 3) && !bios_missing) {
        std::snprintf(out, size, tr("Select a verified %s first"), media);
    } else if (bios_missing && !launcher_model_rom_verified(m)) {
        // Names both missing things at once, so that the user does not fix the game and then meet
        // a second message about the BIOS. Where the translated text is the format string, a
        // translation must keep its one %s.
        std::snprintf(out, size, tr("Select a valid %s and a BIOS (Settings > SYSTEM) first"), media);
    } else if (bios_missing) {
        std::snprintf(out, size, "%s",
                      tr(open_bios ? "Select a valid BIOS first (or Use OpenBIOS in Settings > SYSTEM)"
                                   : "Select a valid BIOS first (Settings > SYSTEM)"));
    } else {
        std::snprintf(out, size, tr("Select a valid %s first"), media);
    }
}

}  // namespace

// Draws the rule under the body, a control at the left that depends on the view, and the launch
// buttons at the right. Views 7 and 3 hand over to their own footers and return early; view 8
// returns before PLAY.
void draw_footer(LauncherModel* m, const LauncherTheme& t) {
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float W = ImGui::GetContentRegionAvail().x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilledMultiColor(p0, ImVec2(p0.x + W, p0.y + 1.5f), u32(t.border, 0.2f),
                                u32(t.highlight, 0.7f), u32(t.highlight, 0.7f), u32(t.border, 0.2f));
    const float y = p0.y + 1.5f + 22.25f;
    const float x0 = p0.x;
    if (m->view == 0) {
        ImGui::SetCursorScreenPos(ImVec2(x0, y + (46.0f - ImGui::GetFrameHeight()) / 2.0f));
        // The checkbox works on a copy and the model just receives a request. While the request is
        // unconfirmed the setting is unchanged, so the box shows its old state again on the next
        // frame.
        bool skip = m->settings.skip_launcher != 0;
        if (ImGui::Checkbox(tr("Skip launcher on boot"), &skip)) launcher_model_request_skip_toggle(m);
    } else if (m->view == 1 && launcher_model_can_restore_defaults(m)) {
        ImGui::SetCursorScreenPos(ImVec2(x0, y + 6.0f));
        if (ImGui::Button(tr("Restore Defaults"), ImVec2(150, 34)))
            launcher_model_request_restore_defaults(m);
    }
    if (m->view == 7) {
        draw_lobby_footer(m, t, x0, y, W);
        return;
    }
    if (m->view == 3) {
        draw_netplay_footer(m, t, x0, y, W);
        return;
    }

    // Left edge of the 210-pixel PLAY button. The second button is 170 wide and ends 12 pixels
    // before it: with x0 = 0 and W = 1000, PLAY starts at 790 and the other spans 608 to 778. With
    // a gap of 16 the reason text must then end at 592 instead of 774.
    const float P = x0 + W - 210.0f;
    // Where the line that says why PLAY is disabled must end.
    float reason_right = P - t.gap;
    // A resumed session offers QUIT GAME in the place of NETPLAY, so the two share one position
    // and cannot both appear.
    if (m->resume) {
        ImGui::SetCursorScreenPos(ImVec2(P - 170.0f - 12.0f, y));
        if (ImGui::Button(tr("QUIT GAME"), ImVec2(170, 46))) m->result_action = 2;
        reason_right = P - 170.0f - 12.0f - t.gap;
    } else if (m->netplay_enabled && m->view <= 2) {
        ImGui::SetCursorScreenPos(ImVec2(P - 170.0f - 12.0f, y));
        if (ImGui::Button(tr("NETPLAY"), ImVec2(170, 46))) launcher_model_set_view(m, 8);
        reason_right = P - 170.0f - 12.0f - t.gap;
    }
    if (m->view == 8) return;
    const bool can = launcher_model_can_launch(m);
    const bool blocked = launcher_model_bios_blocks_play(m);
    ImGui::SetCursorScreenPos(ImVec2(P, y));
    // A BIOS that blocks play still leaves the button clickable, because the click opens the
    // dialog that offers the ways out.
    const bool enabled = can || blocked;
    // Focuses the next widget, the PLAY button, in the window's first frame alone. Doing so in
    // each frame would pull the focus back from every other control.
    if (enabled && ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    const bool clicked = neon_cta("##play", tr(m->resume ? "RESUME" : "PLAY"), 210, 46, enabled, true);
    if (clicked) {
        // The BIOS block is tested before anything is prepared. After it come the ROM patch and
        // then the mod hook; result_action becomes 1 once each step that applies has succeeded.
        if (blocked) {
            launcher_model_bios_play_prompt(m);
        } else if (launcher_model_prepare_rom_patch(m)) {
            // A mod interface with an apply hook prepares the game first.
            RecompLauncherCModCallbacks* mods = m->mod_interface;
            if (mods && mods->prepare_launch) {
                const char* rom = launcher_model_effective_rom_path(m);
                // A nonzero return lets the launch go on. On zero the launcher stays open and
                // shows the hook's own error text, or a general sentence if it gives none.
                if (mods->prepare_launch(mods->user, rom ? rom : "")) {
                    m->result_action = 1;
                } else {
                    const char* why = mods->last_error ? mods->last_error(mods->user) : nullptr;
                    lm_copy_text(m->status_text, why && *why ? why : "The mod operation failed.");
                }
            } else {
                m->result_action = 1;
            }
        } else if (m->offer_rom_patch && m->settings.patch_enabled) {
            // Preparing the patch did not succeed while patching is switched on, so the user is
            // taken to view 4, the Mods page, instead of starting the game.
            launcher_model_set_view(m, 4);
        }
    }
    if (!enabled) {
        char why[160];
        play_blocked_reason(m, why, sizeof why);
        // Said beside the button, not only in a tooltip: a new user sees at
        // once what is missing.
        const float width = ImGui::CalcTextSize(why).x;
        // On the dashboard the first 240 pixels belong to the skip checkbox.
        const float left_edge = x0 + (m->view == 0 ? 240.0f : 0.0f);
        // Right-aligned if it fits. With reason_right at 592, a 300-pixel text starts at 292; a
        // 500-pixel one would start at 92, so on the dashboard it starts at 240 and wraps.
        const float x = std::max(left_edge, reason_right - width);
        ImGui::SetCursorScreenPos(ImVec2(x, y + (46.0f - ImGui::GetTextLineHeight()) / 2.0f));
        // The wrap position is measured from the window's left edge, while reason_right is a
        // screen coordinate, hence the subtraction.
        ImGui::PushTextWrapPos(reason_right - ImGui::GetWindowPos().x);
        ImGui::TextColored(v4(t.warn), "%s", why);
        ImGui::PopTextWrapPos();
        ImGui::SetCursorScreenPos(ImVec2(P, y));
        // An empty item over the disabled button gives IsItemHovered something to test. It shows
        // the reason as a tooltip as well, and a click there opens the setup wizard if setup is
        // still required.
        ImGui::Dummy(ImVec2(210, 46));
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("%s", why);
            if (ImGui::IsMouseClicked(0) && m->setup_required) m->setup_open = true;
        }
    }
}
