/*
 * Draws the first-run setup as ImGui popups, built afresh each frame from the LauncherModel. The
 * modal entry point polls the preparation job, then shows the progress popup while a job runs, or
 * else the file browser, the toolchain page or the media page. The pages keep their choices, step
 * and messages in the model; launcher_model_* calls start the work and decide when setup may
 * finish. File picking, path shortening and link opening go through the g_wizard_pickers hooks,
 * each tested before its call, so a control without its hook is still drawn but does nothing.
 * Everything here must run inside an ImGui frame.
 */
#include "launcher/periphery/setup_wizard.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bios_gates.h"
#include "launcher/jobs.h"
#include "launcher/launcher_model.h"

// One table shared by both pages and the modal. Every use tests the hook first, so it may be
// filled partly; new uses need the same test.
WizardPickers g_wizard_pickers{};
// Display text only: it is spliced into the GBA BIOS help, while the badge beside it follows the
// model's bios_usable flag.
const char* g_wizard_bios_sha1_prefix = "300c20df";
// The visible name for the two addresses below. Change all three together, or the link text and
// the releases hint will name a different place than the links open.
const char* g_wizard_toolchain_repo = "brindlecast/cmake-clang-portable";
const char* g_wizard_toolchain_page = "https://github.com/brindlecast/cmake-clang-portable";
const char* g_wizard_toolchain_releases = "https://github.com/brindlecast/cmake-clang-portable/releases";
const char* g_wizard_redumper_page = "https://github.com/superg/redumper";

namespace {

// What the disc family's games accept, for the media step and the disc set.
const char* const kDiscDumpNote =
    "These games require a .cue + .bin dump, a .chd compressed dump or an official re-release image (.car). "
    "Multitrack discs are often Redump-formatted dumps, which you can make from the physical disc with "
    "redumper. A single-track .bin or .iso cannot be converted to multitrack.";

// Tries the needle at every position of hay, ignoring case. A null hay matches nothing, but needle
// must not be null. Near the end of hay the comparison stops at its terminator, so a needle longer
// than the rest reads no further.
bool contains_ci(const char* hay, const char* needle) {
    if (!hay) return false;
    const size_t n = std::strlen(needle);
    for (const char* p = hay; *p; ++p)
        if (strncasecmp(p, needle, n) == 0) return true;
    return false;
}

// Treats null and empty alike. The result is one of the two arguments and not a copy, so it lives
// only as long as that argument.
const char* or_default(const char* text, const char* fallback) {
    return (text && *text) ? text : fallback;
}

// The text goes through "%s", so a percent sign in a status message or a title is printed and not
// read as a format.
void wrapped(const ImVec4& colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// Shows the state in both word and colour. It judges nothing itself; each caller passes its own
// test.
void badge(bool ok, const PeripheryTheme& theme) {
    ImGui::TextColored(ok ? theme.ok : theme.warn, "%s", ok ? "OK" : "Needed");
}

// A button that can explain itself: disabled_hint is the tooltip while it is disabled, hint while
// it is enabled, and null means no tooltip. It returns true only for a press while enabled.
bool button(const char* label, ImVec2 size, bool enabled, const char* disabled_hint = nullptr,
            const char* hint = nullptr) {
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::Button(label, size);
    if (!enabled) ImGui::EndDisabled();
    const char* tip = enabled ? hint : disabled_hint;
    // Must directly follow the button, because the hover test refers to the last item drawn. ImGui
    // reports disabled items as not hovered unless AllowWhenDisabled is given, and without it the
    // reason for a disabled button would never show.
    if (tip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tip);
    return pressed && enabled;
}

// A web address as a link: accent text, the address on hover, opened on click.
void link(const char* label, const char* url, const PeripheryTheme& theme) {
    ImGui::TextColored(theme.accent, "%s", label);
    // The hover and click tests both refer to the text just drawn, so no other item may come
    // between them and it.
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", url);
    }
    if (ImGui::IsItemClicked() && g_wizard_pickers.open_link) g_wizard_pickers.open_link(url);
}

// A path shortened from the left to the width (whole when no elision is set).
void path_text(const char* path, float width, const ImVec4& colour) {
    // The shown copy holds at most 511 bytes. Only the display is cut; the path in the model is
    // untouched.
    char shown[512];
    if (g_wizard_pickers.elide)
        g_wizard_pickers.elide(path, width, shown, sizeof shown);
    else
        std::snprintf(shown, sizeof shown, "%s", path);
    ImGui::TextColored(colour, "%s", shown);
}

// The length test comes first so that text + n - k cannot point before the start. For "a.BIN" and
// ".bin", n is 5 and k is 4, so the comparison starts at the dot and matches.
bool ends_with_ci(const char* text, const char* tail) {
    const size_t n = std::strlen(text), k = std::strlen(tail);
    return n >= k && strcasecmp(text + n - k, tail) == 0;
}

// Only records the choice in result_action; the popup is not closed here and the rest of the frame
// still draws.
void quit_button(LauncherModel* model) {
    if (ImGui::Button("Quit", ImVec2(100, 34))) model->result_action = 2;
}

// Step 0 of the wizard. The same page serves a first install and an update: the update flag
// switches the wording, the colour of the version line and the Skip button. The toolchain comes
// from the automatic download or from a zip the user picks.
void toolchain_page(LauncherModel* model, const PeripheryTheme& theme) {
    // All three must hold: a usable toolchain, a newer one on offer, and no skip yet. Without a
    // ready toolchain the page reads as a first install even when a newer version is known.
    const bool update =
        model->toolchain_ready && model->toolchain_update_available && !model->toolchain_update_skipped;
    const char* title = or_default(model->title, "this game");
    ImGui::TextColored(theme.accent, "%s", update ? "Toolchain update" : "Build tools");
    char body[512];
    // Both formats take exactly one string, the title. Keep that so when editing either text,
    // since they share the argument list.
    std::snprintf(
        body, sizeof body,
        update ? "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                 "install for this session, or install from an offline zip."
               : "%s builds game sources on your machine. Install the portable cmake/clang pack "
                 "(cmake-clang-v1), or provide a matching zip for offline setup.",
        title);
    wrapped(theme.text_dim, body);
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::TextUnformatted("1. Portable toolchain");
    wrapped(theme.text_dim,
            "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across "
            "titles (no "
            "per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a "
            "release asset "
            "from the repo below).");
    // Drawn as soon as either version is known; the unknown one shows as a dash.
    if (update || model->toolchain_installed_version[0] || model->toolchain_available_version[0])
        ImGui::TextColored(update ? theme.warn : theme.ok, "Installed: %s   Latest: %s",
                           or_default(model->toolchain_installed_version, "\xE2\x80\x94"),
                           or_default(model->toolchain_available_version, "\xE2\x80\x94"));
    ImGui::TextColored(theme.text_dim, "Source / manual download:");
    ImGui::SameLine();
    link(g_wizard_toolchain_repo, g_wizard_toolchain_page, theme);
    // Checkbox returns true only on the frame it is toggled, so the old status message is cleared
    // once, when the download is switched on, and stays when it is switched off. The part after ##
    // is hidden but counts towards the ImGui ID.
    if (ImGui::Checkbox(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc",
                        &model->toolchain_auto_download) &&
        model->toolchain_auto_download)
        model->status_text[0] = '\0';
    if (!model->toolchain_auto_download) {
        ImGui::TextUnformatted("Toolchain zip");
        char hint[256];
        std::snprintf(hint, sizeof hint, "Select a \"cmake-clang-v1-*.zip\" from the releases of %s.",
                      g_wizard_toolchain_repo);
        wrapped(theme.text_dim, hint);
        char releases[160];
        std::snprintf(releases, sizeof releases, "Open %s releases", g_wizard_toolchain_repo);
        link(releases, g_wizard_toolchain_releases, theme);
        // Only says that a path was chosen; the zip itself is not opened here.
        badge(model->toolchain_zip_path[0] != '\0', theme);
        ImGui::SameLine();
        if (model->toolchain_zip_path[0])
            path_text(model->toolchain_zip_path, 320.0f, theme.text);
        else
            ImGui::TextColored(theme.text_dim, "(none selected)");
        // The wider padding is meant for this one button. The press is kept in a variable so that
        // the style is popped before the hook runs and cannot leak into whatever the hook draws.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
        const bool browse = ImGui::Button("Browse zip\xE2\x80\xA6##tc", ImVec2(128, 32));
        ImGui::PopStyleVar();
        if (browse && g_wizard_pickers.toolchain_zip) g_wizard_pickers.toolchain_zip(model);
    }
    if (model->job_text[0]) ImGui::TextColored(theme.ok, "%s", model->job_text);
    if (model->status_text[0]) wrapped(theme.warn, model->status_text);
    if (button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140, 34),
               launcher_model_can_advance_toolchain(model),
               "Enable automatic download or select a toolchain zip")) {
        // This may or may not start a job. If one is running afterwards, this popup closes and the
        // next frame shows the progress popup; otherwise the page stays up with any message in
        // status_text.
        launcher_model_start_ensure_toolchain(model);
        if (model->job_running) ImGui::CloseCurrentPopup();
    }
    if (update) {
        ImGui::SameLine();
        if (button("Skip for now##tc_skip", ImVec2(140, 34), true, nullptr,
                   "Keep the installed toolchain for this session."))
            launcher_model_skip_toolchain_update(model);
    }
    ImGui::SameLine();
    quit_button(model);
}

// Draws, from top to bottom, the heading, the BIOS step, the media step, the optional conversion
// and the closing row of buttons. The flags taken at the top hold for the whole frame, so a click
// that changes the model alters the layout only on the next one.
void media_page(LauncherModel* model, const PeripheryTheme& theme) {
    const WizardSystemKind kind = wizard_system_kind(model->system_name);
    const bool confirm_only = launcher_model_setup_media_confirm_only(model);
    const bool needs_rebuild = launcher_model_setup_needs_bios_regen(model);
    // Either preparation hook is enough to offer the conversion step, but a setup that only needs
    // confirming hides it.
    const bool convert = !confirm_only && (model->prepare_disc || model->prepare_disc_progress);
    const char* media = or_default(model->media_label, "ROM");
    const char* title = or_default(model->title, "this game");
    const bool psx = kind == WizardSystemKind::PlayStation;

    char head[160], body[640];
    // The order sets the priority: a BIOS that needs a rebuild is announced before a plain
    // confirmation, and both come before the first-time text. snprintf cuts an overlong title to
    // the buffers, so it cannot overrun them.
    if (needs_rebuild) {
        std::snprintf(head, sizeof head, "Rebuild required for this BIOS");
        std::snprintf(
            body, sizeof body,
            "%s was built against a different BIOS. Keep your selection below and choose Generate & rebuild "
            "to compile this one in (you need a disc image for that), or switch back to OpenBIOS to play "
            "now.",
            title);
    } else if (confirm_only && model->uses_bios) {
        std::snprintf(head, sizeof head, "Confirm BIOS and %s", media);
        if (psx)
            std::snprintf(
                body, sizeof body,
                "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks "
                "were cleared from settings.",
                title);
        else
            std::snprintf(
                body, sizeof body,
                "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 "
                "previous picks were cleared from settings.",
                media);
    } else if (confirm_only) {
        std::snprintf(head, sizeof head, "Confirm %s", media);
        std::snprintf(
            body, sizeof body,
            "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick was "
            "cleared from settings.",
            media);
    } else {
        std::snprintf(head, sizeof head, "Setup required");
        // Tested before uses_bios, so a Super Nintendo game gets this text whatever that flag
        // says.
        if (kind == WizardSystemKind::SuperNintendo)
            std::snprintf(
                body, sizeof body,
                "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you "
                "must legally own this dump).",
                title, media);
        else if (!model->uses_bios)
            std::snprintf(
                body, sizeof body,
                "%s needs a playable %s before you can launch. Pick your file below (you must legally own "
                "this dump).",
                title, media);
        else if (psx)
            std::snprintf(body, sizeof body, "%s needs a %s to launch. You must legally own the dumps.",
                          title, media);
        else if (kind == WizardSystemKind::GameBoyAdvance)
            std::snprintf(
                body, sizeof body,
                "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both "
                "below (you must legally own these dumps).",
                title, media);
        else
            std::snprintf(
                body, sizeof body,
                "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must "
                "legally own these dumps).",
                title, media);
    }
    ImGui::TextColored(theme.accent, "%s", head);
    wrapped(theme.text_dim, body);
    ImGui::Dummy(ImVec2(0, 10));

    // Number of the media step. It becomes "2" once the BIOS step has been drawn above it.
    const char* step = "1";
    if (model->uses_bios) {
        const char* step_title = "1. BIOS";
        std::string help = "Browse for a BIOS image required by this console.";
        const char* empty = "(none selected)";
        const char* picker = "Select BIOS file";
        if (kind == WizardSystemKind::GameBoyAdvance) {
            step_title = "1. GBA BIOS (required)";
            help = std::string("Browse for your gba_bios.bin dump (16 KB, SHA-1 ") +
                   g_wizard_bios_sha1_prefix +
                   "\xE2\x80\xA6 \xE2\x80\x94 dumped from a Game Boy Advance). Setup packages do not ship a "
                   "redistributable GBA BIOS.";
            picker = "Select GBA BIOS (gba_bios.bin)";
        } else if (psx) {
            step_title = "1. PlayStation BIOS (optional)";
            help =
                "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 "
                "KB).";
            // Shown in place of a path when none is set: on PlayStation an unset path is presented
            // as a working choice, not as something still to be picked.
            empty = "OpenBIOS";
            picker = "Select PlayStation BIOS (SCPH1001.BIN)";
        }
        ImGui::TextUnformatted(step_title);
        wrapped(theme.text_dim, help.c_str());
        // Follows the model's verdict and not the path, so it can read OK with no file chosen.
        badge(model->bios_usable, theme);
        ImGui::SameLine();
        if (model->settings.bios_path[0])
            path_text(model->settings.bios_path, 300.0f, theme.text);
        else
            ImGui::TextColored(theme.text_dim, "%s", empty);
        // The button stands first in the condition so that it is drawn even when no hook is set;
        // with the two swapped it would vanish.
        if (ImGui::Button("Browse BIOS##setup", ImVec2(120, 32)) && g_wizard_pickers.bios)
            g_wizard_pickers.bios(model, picker, true);
        if (psx) {
            ImGui::SameLine();
            // Enabled only while a BIOS file is selected. With none selected, the tooltip says
            // that OpenBIOS is already in use.
            if (button("Use OpenBIOS##setup", ImVec2(128, 32), model->settings.bios_path[0] != '\0',
                       "OpenBIOS is already selected.", "Switch to bundled OpenBIOS (no rebuild)."))
                launcher_model_request_bios_path(model, "");
        }
        if (model->bios_status[0])
            wrapped(model->bios_warning || model->bios_needs_rebuild ? theme.warn : theme.text_dim,
                    model->bios_status);
        ImGui::Dummy(ImVec2(0, 12));
        step = "2";
    }

    // Loading alone is not enough: a size label of "--" still counts as no usable media. This
    // drives both the badge and the convert button below.
    const bool media_ok = model->rom_loaded && std::strcmp(model->size_label, "--") != 0;
    const int discs = launcher_model_disc_count(model);
    // Games with two or more discs get one row per disc, and a single image gets the simpler
    // picker in the other branch.
    if (discs >= 2) {
        const int ready = launcher_model_discs_ready_count(model);
        ImGui::Text("%s. Disc images (%d)", step, discs);
        ImGui::TextColored(ready == discs ? theme.ok : theme.warn, "%d of %d located", ready, discs);
        ImGui::SameLine();
        ImGui::TextUnformatted("- all discs are required.");
        ImGui::SameLine();
        ImGui::TextColored(theme.text_dim, "(?)");
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32);
            ImGui::TextUnformatted(kDiscDumpNote);
            ImGui::TextUnformatted("Point Generate at the .cue when one exists.");
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
        const ImGuiStyle& style = ImGui::GetStyle();
        // One framed row per disc plus the padding above and below, so the list needs no
        // scrolling. With rows of 23 pixels and a padding of 8, three discs give 3 * 23 + 2 * 8 =
        // 85.
        const float height = discs * ImGui::GetFrameHeightWithSpacing() + 2 * style.WindowPadding.y;
        ImGui::BeginChild("##setup_discs", ImVec2(0, height), true);
        for (int d = 0; d < discs; ++d) {
            // Every row has a button labelled "Browse"; the disc index keeps their ImGui IDs
            // apart.
            ImGui::PushID(d);
            const char* label = launcher_model_disc_label(model, d);
            ImGui::TextUnformatted(label ? label : "");
            ImGui::SameLine();
            if (launcher_model_disc_ready(model, d)) {
                const char* path = launcher_model_disc_path(model, d);
                // Shortened from the left so the file name stays visible.
                const float room = ImGui::GetContentRegionMax().x - 88 - ImGui::GetStyle().ItemSpacing.x -
                                   ImGui::GetCursorPosX();
                std::string shown = path ? path : "";
                // Drops bytes from the front until an ellipsis plus the rest fits. A path that
                // fits whole leaves cut at 0 and gets no ellipsis. The second loop moves forward
                // past UTF-8 continuation bytes: for the pair C3 A9, a cut that lands on A9 moves
                // one further, so no half character is drawn.
                size_t cut = 0;
                while (ImGui::CalcTextSize(shown.c_str()).x > room && cut < shown.size() &&
                       ImGui::CalcTextSize(("\xE2\x80\xA6" + shown.substr(cut)).c_str()).x > room)
                    ++cut;
                while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) ++cut;
                if (cut > 0) shown = "\xE2\x80\xA6" + shown.substr(cut);
                ImGui::TextColored(theme.text, "%s", shown.c_str());
                if (ImGui::IsItemHovered() && path) ImGui::SetTooltip("%s", path);
            } else if (const char* want = launcher_model_disc_suggested_name(model, d); want && *want) {
                // The disc is not ready, so the file name the game would expect is shown dimmed as
                // a hint and not as a choice.
                ImGui::TextColored(theme.text_dim, "%s", want);
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("Look for a file named:\n%s", want);
            } else {
                ImGui::TextColored(theme.text_dim, "(not selected)");
            }
            // Puts the button against the right edge: in a region ending at 500 it starts at 412.
            // The 88 is its width and is also taken off the room for the path above, so change all
            // of them together.
            ImGui::SameLine(ImGui::GetContentRegionMax().x - 88);
            if (ImGui::Button("Browse", ImVec2(88, 0)) && g_wizard_pickers.disc_slot) {
                // Static, so the table outlives the call. The title in picker is a local buffer,
                // so a hook that keeps it beyond this block must copy it. The count of 6 passed
                // below must match this table.
                static const char* const kDiscPatterns[] = {"*.cue", "*.bin", "*.img",
                                                            "*.iso", "*.car", "*.chd"};
                char picker[96];
                std::snprintf(picker, sizeof picker, "Select %s (.cue/.bin/.car/.chd)", label ? label : "");
                g_wizard_pickers.disc_slot(model, d, picker, kDiscPatterns, 6,
                                           "Disc image (.cue .bin .img .iso .car .chd)");
            }
            ImGui::PopID();
        }
        ImGui::EndChild();
        // With three discs, none ready disables the button with a reason, one or two enable it,
        // and three disable it without a tooltip.
        const bool some = ready >= 1, all = ready == discs;
        if (button("Find other discs", ImVec2(150, 28), some && !all,
                   !some ? "Pick one disc first, then this looks for the rest." : nullptr)) {
            const int found = launcher_model_autofill_sibling_discs(model);
            char text[128];
            if (found > 0)
                std::snprintf(text, sizeof text, "Located %d more disc image(s).", found);
            else
                std::snprintf(text, sizeof text,
                              "No sibling disc images found next to the one you picked -- browse for them.");
            // The result goes to job_text, which is drawn further down this page, so it appears in
            // the same frame. The message for finding nothing takes this way too.
            lm_copy_text(model->job_text, text);
        }
    } else {
        ImGui::Text("%s. %s image", step, media);
        if (psx) {
            wrapped(theme.text_dim, kDiscDumpNote);
            link("Open redumper", g_wizard_redumper_page, theme);
        } else {
            wrapped(theme.text_dim, kind == WizardSystemKind::GameBoyAdvance
                                        ? "Select your verified Game Boy Advance ROM (.gba)."
                                    : kind == WizardSystemKind::SuperNintendo
                                        ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                        : "Select your game ROM file.");
        }
        const bool disc_media = model->profile && model->profile->media_kind == 1;
        const int verdict = model->disc_identity.verdict;
        // For disc media (media_kind 1) a loaded image is not enough: verdict 0 or 3 keeps the
        // badge at "Needed", while verdict 1 lets it show OK. Other media ignore the verdict.
        badge(media_ok && !(disc_media && (verdict == 0 || verdict == 3)), theme);
        ImGui::SameLine();
        if (model->rom_path[0])
            path_text(model->rom_path, 360.0f, theme.text);
        else
            ImGui::TextColored(theme.text_dim, "(none selected)");
        char browse[96];
        std::snprintf(browse, sizeof browse, "Browse %s##setup", media);
        if (ImGui::Button(browse, ImVec2(128, 32)) && g_wizard_pickers.rom) {
            char picker[96];
            // Both formats take the media name once, so the argument fits whichever is chosen.
            std::snprintf(picker, sizeof picker, psx ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s",
                          media);
            const LauncherSystemProfile* prof = model->profile;
            // Patterns, count and description are passed together or not at all, so the hook never
            // gets a count without a table.
            const bool any = prof && prof->patterns && prof->pattern_count > 0;
            g_wizard_pickers.rom(model, picker, any ? prof->patterns : nullptr, any ? prof->pattern_count : 0,
                                 any ? prof->filter_description : nullptr, true);
        }
        if (disc_media && g_wizard_pickers.verdict_block)
            g_wizard_pickers.verdict_block(model, ImGui::GetContentRegionAvail().x);
        if (psx && model->rom_path[0]) {
            const char* ext = std::strrchr(model->rom_path, '.');
            const char* slash = std::strrchr(model->rom_path, '/');
            // The dot must come after the last slash to count as an extension: in
            // "/dumps.bin/disc" it belongs to the folder, so no warning is given. A bare file name
            // without a slash passes. The warning is advice only and disables nothing.
            if (ext && (!slash || ext > slash) && (ends_with_ci(ext, ".bin") || ends_with_ci(ext, ".img"))) {
                char warn[200];
                std::snprintf(warn, sizeof warn,
                              "You picked a track image (%s). Prefer the matching .cue in the same folder so "
                              "multitrack discs are handled correctly.",
                              ext);
                wrapped(theme.warn, warn);
            }
        }
    }
    if (convert) {
        ImGui::Dummy(ImVec2(0, 12));
        const bool after_bios = model->uses_bios;
        char ctitle[160];
        // A title from the model wins over the built-in ones. The step number is 3 when a BIOS
        // step was drawn and 2 otherwise.
        if (model->convert_title && *model->convert_title)
            std::snprintf(ctitle, sizeof ctitle, "%s. %s", after_bios ? "3" : "2", model->convert_title);
        else if (psx)
            std::snprintf(ctitle, sizeof ctitle, "%s",
                          after_bios ? "3. Generate from disc" : "2. Generate from disc");
        else
            std::snprintf(ctitle, sizeof ctitle, "%s",
                          after_bios ? "3. Convert raw dump (optional)" : "2. Convert raw dump (optional)");
        ImGui::TextUnformatted(ctitle);
        wrapped(
            theme.text_dim,
            or_default(
                model->convert_description,
                psx ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) "
                      "with the local SDK, then verifies digests against the game identity. Always point "
                      "Generate at the .cue when one exists."
                    : "If your disc image is a raw dump that this game cannot boot directly, convert it "
                      "here. Output is written next to the game."));
        // The model's own label wins. Next comes the rebuild wording, which needs both the flag
        // and a rebuild hook, and then the wording for the console.
        const char* label =
            or_default(model->convert_button_label, (model->convert_is_rebuild && model->rebuild)
                                                        ? "Generate & rebuild\xE2\x80\xA6"
                                                    : psx ? "Prepare disc\xE2\x80\xA6"
                                                          : "Convert raw dump\xE2\x80\xA6");
        // Two ways to start: convert the image already selected above, which must be loaded and
        // have a path, or ask for a separate dump through the disc hook.
        if (model->convert_uses_game) {
            char hint[96];
            std::snprintf(hint, sizeof hint, "Select a verified %s first", media);
            if (button(label, ImVec2(240, 32), media_ok && model->rom_path[0], hint))
                launcher_model_start_prepare_disc(model, model->rom_path);
        } else if (ImGui::Button(label, ImVec2(240, 32)) && g_wizard_pickers.disc) {
            // The counts 3 and 7 passed below must match these tables.
            static const char* const kPsx[] = {"*.cue", "*.bin", "*.car"};
            static const char* const kDump[] = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
            if (psx)
                g_wizard_pickers.disc(model, "Select disc (.cue/.bin/.car)", kPsx, 3,
                                      "PlayStation disc (.cue/.bin/.car)");
            else
                g_wizard_pickers.disc(model, "Select raw disc dump to convert", kDump, 7, "Disc dump");
        }
        // The modal shows the progress popup instead of this page while a job runs, so a job
        // running here was started during this frame. Closing now makes way for that popup.
        if (model->job_running) ImGui::CloseCurrentPopup();
    }

    if (model->job_text[0]) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::TextColored(theme.ok, "%s", model->job_text);
    }
    if (model->status_text[0]) {
        ImGui::Dummy(ImVec2(0, 6));
        wrapped(theme.warn, model->status_text);
    }
    ImGui::Dummy(ImVec2(0, 14));

    // Back exists only when there is a toolchain page to return to. It also clears the skip, so a
    // pending update is offered again, and both messages, which belong to this page.
    if (model->offer_toolchain) {
        if (ImGui::Button("Back", ImVec2(100, 34))) {
            model->setup_step = 0;
            model->toolchain_update_skipped = false;
            model->status_text[0] = '\0';
            model->job_text[0] = '\0';
        }
        ImGui::SameLine();
    }
    // The closing row has three forms: rebuild or go back to OpenBIOS, no button while a
    // conversion is still needed, or a finish button. Quit follows in each of them.
    if (needs_rebuild && !convert) {
        // A null or empty blocker means the rebuild can start; any other text disables the button
        // and becomes its tooltip.
        const char* blocker = launcher_model_setup_bios_regen_blocker(model);
        if (button("Generate & rebuild", ImVec2(220, 34), !blocker || !*blocker, blocker))
            launcher_model_setup_start_bios_regen(model);
        ImGui::SameLine();
        if (button("Use OpenBIOS", ImVec2(130, 34), true, nullptr,
                   "Play now with the bundled OpenBIOS (no rebuild)."))
            launcher_model_request_bios_path(model, "");
        ImGui::SameLine();
    } else if (model->setup_needs_conversion) {
        // There is no button to press here: the check runs on each frame this page is drawn, and
        // setup finishes as soon as the model allows it, unless result_action is 3.
        if (launcher_model_can_finish_setup(model) && model->result_action != 3) {
            launcher_model_finish_setup(model);
            ImGui::CloseCurrentPopup();
        }
    } else {
        char finish[128];
        if (confirm_only && model->uses_bios)
            std::snprintf(finish, sizeof finish, "Confirm BIOS and %s", media);
        else if (confirm_only)
            std::snprintf(finish, sizeof finish, "Confirm %s", media);
        else
            std::snprintf(finish, sizeof finish, "Continue to launcher");
        // Only explains a disabled button; launcher_model_can_finish_setup alone decides whether
        // it is enabled. The first matching reason wins, so with no ROM and an unusable BIOS the
        // user is asked for the ROM first. If none matches, the button is disabled without a
        // tooltip.
        char why[128] = "";
        if (!model->rom_loaded || !model->rom_path[0])
            std::snprintf(why, sizeof why, "Select a %s first", media);
        else if (model->job_running)
            std::snprintf(why, sizeof why, "Wait for the current job to finish");
        else if (model->uses_bios && model->bios_needs_rebuild)
            std::snprintf(why, sizeof why, "Generate & rebuild with this BIOS first, or switch to OpenBIOS");
        else if (model->uses_bios && !model->bios_usable)
            std::snprintf(why, sizeof why, "BIOS check required");
        else if (model->netplay_enabled && model->profile && model->profile->media_kind == 1 &&
                 model->disc_identity.track_count == 0)
            std::snprintf(why, sizeof why, "Disc mount / track layout not accepted");
        if (button(finish, ImVec2(220, 34), launcher_model_can_finish_setup(model), why[0] ? why : nullptr)) {
            launcher_model_finish_setup(model);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
    }
    quit_button(model);
}

}  // namespace

// Looks for known words anywhere in the name, ignoring case, and the first match wins. "SNES"
// gives SuperNintendo, while a plain "Game Boy" or a null name gives Generic.
WizardSystemKind wizard_system_kind(const char* name) {
    if (contains_ci(name, "PLAYSTATION") || contains_ci(name, "psx") || contains_ci(name, "ps1"))
        return WizardSystemKind::PlayStation;
    if (contains_ci(name, "GAME BOY ADVANCE") || contains_ci(name, "gba"))
        return WizardSystemKind::GameBoyAdvance;
    if (contains_ci(name, "SUPER NINTENDO") || contains_ci(name, "snes"))
        return WizardSystemKind::SuperNintendo;
    return WizardSystemKind::Generic;
}

void draw_setup_wizard_modal(LauncherModel* model, const PeripheryTheme& theme) {
    // A running job keeps the wizard on screen even when setup_open is off, so its progress stays
    // visible.
    if (!model || !model->setup_required || !(model->setup_open || model->job_running)) return;
    // Polled before job_running is read, so a change the poll makes to the job state takes effect
    // in this frame.
    launcher_model_poll_prepare_disc(model);
    if (model->job_running) {
        draw_setup_progress_modal(model, theme);
        return;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Centred by its middle on every frame, because the automatic height changes with the page. A
    // work area of 1280 by 720 at the origin puts the centre at 640, 360.
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
        ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Asked once, so the width and the contents chosen below agree for the whole frame.
    const bool browsing = g_wizard_pickers.browser_open && g_wizard_pickers.browser_open();
    ImGui::SetNextWindowSize(ImVec2(browsing ? 720.0f : 640.0f, 0));
    // A height of 0 above means fit to the contents; this caps it at 92% of the work area, about
    // 662 pixels out of 720.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(10000, vp->WorkSize.y * 0.92f));
    // OpenPopup is called only while the popup is closed. As long as setup_open stays set, this
    // also brings the wizard back after a page has closed it for a job.
    if (model->setup_open && !ImGui::IsPopupOpen("First-run setup")) ImGui::OpenPopup("First-run setup");
    if (ImGui::BeginPopupModal("First-run setup", nullptr,
                               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
        // The file browser takes the place of the pages inside the same popup. The toolchain page
        // comes next, only at step 0 and only when it is offered; anything else shows the media
        // page.
        if (browsing && g_wizard_pickers.browser_contents)
            g_wizard_pickers.browser_contents(model);
        else if (model->offer_toolchain && model->setup_step == 0)
            toolchain_page(model, theme);
        else
            media_page(model, theme);
        ImGui::EndPopup();
    }
}

// Fits a message into two wrapped lines by searching for the longest prefix that still fits with
// an ellipsis added. Null text becomes an empty message, and a null or zero-sized output is left
// alone. Only the first 259 bytes of the text are considered.
void wizard_fit_status(const char* text, float wrap_width, char* out, size_t size) {
    if (!out || size == 0) return;
    char copy[260];
    std::snprintf(copy, sizeof copy, "%s", text ? text : "");
    // Two lines plus a pixel of slack: with 16-pixel lines the limit is 33, so two lines at 32
    // pass and three at 48 do not.
    const float limit = ImGui::GetTextLineHeight() * 2 + 1;
    auto height = [&](size_t n) { return ImGui::CalcTextSize(copy, copy + n, false, wrap_width).y; };
    const size_t len = std::strlen(copy);
    if (height(len) <= limit) {
        std::snprintf(out, size, "%s", copy);
        return;
    }
    // The longest fitting length stays between lo and hi. The midpoint rounds up so that lo = mid
    // always makes progress: with lo 4 and hi 5 it tests 5, where rounding down would test 4 for
    // ever.
    size_t lo = 0, hi = len;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        std::string probe(copy, mid);
        probe += "\xE2\x80\xA6";
        if (ImGui::CalcTextSize(probe.c_str(), nullptr, false, wrap_width).y <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    while (lo > 0 && (static_cast<unsigned char>(copy[lo]) & 0xC0) == 0x80) --lo;
    // The precision counts bytes. The loop above has moved lo back to the start of a character, so
    // the ellipsis never follows half of one.
    std::snprintf(out, size, "%.*s\xE2\x80\xA6", static_cast<int>(lo), copy);
}

// A popup with no buttons, so the user cannot dismiss it from here. It starts and ends no job; it
// only shows the job's title, message and progress from the model.
void draw_setup_progress_modal(LauncherModel* model, const PeripheryTheme& theme) {
    if (!model) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
        ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480, 0));
    if (!ImGui::IsPopupOpen("Setup progress")) ImGui::OpenPopup("Setup progress");
    // When this returns false nothing was begun, so the early return must skip EndPopup.
    if (!ImGui::BeginPopupModal("Setup progress", nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize))
        return;
    ImGui::TextColored(
        theme.accent, "%s",
        model->job_title[0] ? model->job_title : or_default(model->convert_button_label, "Setup"));
    char body[256];
    std::snprintf(body, sizeof body, "Please wait \xE2\x80\x94 %s is working. Do not close this window.",
                  or_default(model->title, "this game"));
    wrapped(theme.text_dim, body);
    ImGui::Dummy(ImVec2(0, 14));
    const char* status = model->job_text[0] ? model->job_text : "Working\xE2\x80\xA6";
    // Affects the colour only. The match is case-sensitive, and "WARNING" counts only at the very
    // start, while the other two phrases may stand anywhere.
    const bool alarming = std::strncmp(status, "WARNING", 7) == 0 || std::strstr(status, "Do not close") ||
                          std::strstr(status, "DO NOT");
    const float width = ImGui::GetContentRegionAvail().x;
    // Large enough for the longest result: 259 bytes of text, 3 for the ellipsis and the
    // terminator.
    char fitted[300];
    wizard_fit_status(status, width, fitted, sizeof fitted);
    const ImVec2 at = ImGui::GetCursorPos();
    ImGui::PushStyleColor(ImGuiCol_Text, alarming ? theme.warn : theme.accent);
    // The wrap position is measured from the window's left edge, hence at.x plus the width. It
    // must give the same width the text was fitted to, or the lines would break differently.
    ImGui::PushTextWrapPos(at.x + width);
    ImGui::TextUnformatted(fitted);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    // Reserves two lines whatever the message needs, so the bar does not jump as the text changes.
    // Starting at 100 with 16-pixel lines, the next item begins from 133 for a short message and a
    // long one alike.
    ImGui::SetCursorPos(ImVec2(at.x, at.y + ImGui::GetTextLineHeight() * 2 + 1));
    ImGui::Dummy(ImVec2(0, 8));
    // A negative progress means there is no fraction to show, so the bar follows job_spinner
    // instead.
    ImGui::ProgressBar(model->job_progress < 0 ? model->job_spinner : model->job_progress, ImVec2(-1, 14),
                       "");
    if (model->status_text[0]) {
        ImGui::Dummy(ImVec2(0, 8));
        wrapped(theme.warn, model->status_text);
    }
    ImGui::EndPopup();
}
