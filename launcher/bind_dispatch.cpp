/*
 * Routes each binding change to the store behind the active profile, then brings the label texts
 * in the model up to date. Profiles on the keyboard file go through a table that turns a profile
 * button into a file row; the rest are handed whole to the launcher_family functions.
 * launcher_binds_load comes first, because it records the two paths and opens the keyboard store
 * that the later calls read and write. Players count from 1 in this interface and from 0 in the
 * label arrays.
 */
#include "launcher/bind_dispatch.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "launcher/family_binds.h"
#include "launcher/hotkeys.h"
#include "launcher/keybinds_store.h"

const char* g_launcher_config_path = nullptr;
const char* g_launcher_keybinds_path = nullptr;

// Indexed by profile button. Rows 2 and 3 are left out here, so button 6 is row 4 for "gba" but
// row 2 in the table below.
const unsigned kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
const unsigned kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
const char* const kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

namespace {

// How the dispatch treats a profile. Families with stores of their own (slot
// stores, runner files) go to family_binds; their bindings never reach
// keybinds.ini.
enum class Family { Gba, Snes, Keyboard, Foreign };

// A missing model, profile or id counts as Keyboard, so callers may pass null. The match is exact:
// an id in another case also ends up as Keyboard.
Family family_of(const LauncherModel* model) {
    const char* id = (model && model->profile) ? model->profile->id : nullptr;
    if (!id) return Family::Keyboard;
    if (std::strcmp(id, "gba") == 0) return Family::Gba;
    if (std::strcmp(id, "snes") == 0) return Family::Snes;
    for (const char* other : {"psx", "n64", "nes", "genesis", "gb", "gbc"})
        if (std::strcmp(id, other) == 0) return Family::Foreign;
    return Family::Keyboard;
}

// Profile buttons on keybinds.ini rows for the keyboard-file families.
const unsigned* row_table(Family f, int* count) {
    // Keyboard shares the twelve SNES rows. Foreign must not get this far, so callers return for
    // it first.
    if (f == Family::Gba) {
        *count = 10;
        return kGbaKbIndex;
    }
    *count = 12;
    return kKbIndexSnes;
}

// Labels hold at most 31 characters; longer texts are cut.
void copy_label(char (&dst)[32], const char* src) {
    const size_t n = std::min(std::strlen(src), sizeof dst - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// A rebind keybinds.ini could not keep is said where the launcher shows its
// messages (the store has said it on the error stream); the next save that
// works takes the message away again, and no one else's.
void show_keybinds_saved(LauncherModel* model, bool saved) {
    // One text for the whole process: the last failure put on the status line, or empty once it
    // has been taken away.
    static char shown[sizeof model->status_text] = "";
    if (!saved) {
        lm_copy_text(model->status_text, velui_keybinds_save_error());
        // Copied from the model, not from the store, so the later comparison is against the text
        // exactly as the status line holds it.
        lm_copy_text(shown, model->status_text);
    } else if (shown[0] != '\0' && std::strcmp(model->status_text, shown) == 0) {
        model->status_text[0] = '\0';
        shown[0] = '\0';
    }
}

}  // namespace

const char* launcher_bind_key_label(int32_t code) {
    if (code == 0) return "(unbound)";
    if (code >= 513 && code <= 517) return kMouseNames[code - 513];
    // The mouse codes have to be tested before this: SDL2's scancodes stop at 512, so 513 to 517
    // would be turned away here as unbound.
    if (code < 0 || code >= SDL_NUM_SCANCODES) return "(unbound)";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    return (name && *name) ? name : "(unbound)";
}

void reload_player_display(LauncherModel* model, int player) {
    if (!model || player < 1 || player > 8) return;
    const Family f = family_of(model);
    if (f == Family::Foreign) {
        launcher_family_reload_player_display(model, player);
        return;
    }
    // The keyboard file is used for two players only; players 3 to 8 matter just to the foreign
    // families.
    if (player > 2) return;
    int count = 0;
    const unsigned* rows = row_table(f, &count);
    for (int b = 0; b < count; ++b)
        copy_label(model->bind_label[player - 1][b],
                   launcher_bind_key_label(velui_keybinds_get_button(player, rows[b])));
    if (f == Family::Snes) snes_gamepad_fill_labels(model, player);
}

void launcher_binds_refresh(LauncherModel* model) {
    for (int p = 1; p <= 8; ++p) reload_player_display(model, p);
}

void launcher_binds_load(LauncherModel* model, const char* config_path, const char* keybinds_path) {
    g_launcher_config_path = config_path;
    g_launcher_keybinds_path = keybinds_path;
    // Runs for a null model too, since that counts as Keyboard; the store is then open although
    // there are no labels to fill.
    if (family_of(model) != Family::Foreign) velui_keybinds_init(keybinds_path);
    if (!model) return;
    if (family_of(model) == Family::Foreign)
        launcher_family_binds_load(model);
    else
        launcher_binds_refresh(model);
    launcher_hotkeys_load_labels(model, config_path);
}

void launcher_binds_set_button(LauncherModel* model, int player, int button, int32_t code) {
    if (!model) return;
    const Family f = family_of(model);
    if (f == Family::Foreign) {
        launcher_family_set_button(model, player, button, code);
        return;
    }
    if (player < 1 || player > 2) return;
    int count = 0;
    const unsigned* rows = row_table(f, &count);
    // The limit depends on the family: buttons 10 and 11 pass for "snes" and are dropped for
    // "gba", whose table ends at 9.
    if (button < 0 || button >= count) return;
    velui_keybinds_set_button(player, rows[button], code);
    show_keybinds_saved(model, velui_keybinds_save());
    // Rewritten even when the save failed, so the label shows the key just chosen and only the
    // status line tells of the failure.
    copy_label(model->bind_label[player - 1][button], launcher_bind_key_label(code));
}

void launcher_binds_set_button_slot(LauncherModel* model, int player, int button, int slot, int32_t code) {
    // Only the slot families ("psx", "gb", "gbc") have a second key per button.
    if (family_of(model) == Family::Foreign)
        launcher_family_set_button_slot(model, player, button, slot, code);
}

void launcher_binds_set_pad_button(LauncherModel* model, int player, int button, int kind, int code,
                                   int direction) {
    if (!model || player < 1 || player > 8) return;
    const Family f = family_of(model);
    if (f == Family::Foreign)
        launcher_family_set_pad_button(model, player, button, kind, code, direction);
    else if (f == Family::Snes && player <= 2)
        snes_gamepad_set_button(model, player - 1, button, kind, code, direction);
    // "gba" and the other keyboard-file families keep no gamepad binds.
}

void launcher_binds_reset_player(LauncherModel* model, int player) {
    if (!model) return;
    const Family f = family_of(model);
    if (f == Family::Foreign) {
        launcher_family_reset_player(model, player);
        return;
    }
    if (player < 1 || player > 2) return;
    velui_keybinds_reset_player(player);
    show_keybinds_saved(model, velui_keybinds_save());
    // The SNES gamepad store takes players from 0 here, while snes_gamepad_fill_labels takes them
    // from 1.
    if (f == Family::Snes) snes_gamepad_reset_player(player - 1);
    // Comes last, as it rereads the labels from the stores that were just reset.
    reload_player_display(model, player);
}
