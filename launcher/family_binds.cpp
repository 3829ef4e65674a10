/*
 * Connects the launcher's controls pages to the bind stores of each system. The model's profile id
 * picks a family; launcher_family_binds_load must come first because it initialises that family's
 * stores, and later edits write to a store and then refresh the model's labels, which hold display
 * text only. PSX, N64 and SNES pad profiles are keyed by controller GUID rather than by player.
 * SNES stands apart: its functions edit the config file directly, with one live map per player and
 * one profile section per GUID. Many functions take players counted from 1, while the model's
 * arrays count from 0.
 */
#include "launcher/family_binds.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/gb_binds.h"
#include "launcher/genesis_binds.h"
#include "launcher/ini_kv_write.h"
#include "launcher/input_actions.h"
#include "launcher/launcher_records.h"
#include "launcher/media_extras.h"
#include "launcher/n64_binds.h"
#include "launcher/nes_binds.h"
#include "launcher/platform/launcher_gamepad.h"
#include "launcher/psx_binds.h"
#include "launcher/store_text.h"

// Held by the dispatch from launcher_binds_load until the launcher closes.
extern const char* g_launcher_config_path;
extern const char* g_launcher_keybinds_path;

namespace {

namespace st = launcher::store_text;

// Other covers every profile that the launcher_family functions do not handle, SNES included; for
// it they return false.
enum class Fam { Other, Psx, N64, Nes, Genesis, Gb };

// Tolerates a null model, profile or id. Both "gb" and "gbc" lead to the same store.
Fam fam_of(const LauncherModel* model) {
    const char* id = (model && model->profile) ? model->profile->id : nullptr;
    if (!id) return Fam::Other;
    if (!std::strcmp(id, "psx")) return Fam::Psx;
    if (!std::strcmp(id, "n64")) return Fam::N64;
    if (!std::strcmp(id, "nes")) return Fam::Nes;
    if (!std::strcmp(id, "genesis")) return Fam::Genesis;
    if (!std::strcmp(id, "gb") || !std::strcmp(id, "gbc")) return Fam::Gb;
    return Fam::Other;
}

bool is_snes(const LauncherModel* model) {
    return model && model->profile && model->profile->id && !std::strcmp(model->profile->id, "snes");
}

// The fallback name depends on the family, so each family has to pass the same one everywhere; a
// different name would read and write another file when no path is set.
const char* bind_path(const char* fallback) {
    return (g_launcher_keybinds_path && *g_launcher_keybinds_path) ? g_launcher_keybinds_path : fallback;
}
const char* config_path() {
    return (g_launcher_config_path && *g_launcher_config_path) ? g_launcher_config_path : "config.ini";
}

// Worked out from the keyboard file's path on each call, so it follows a change of
// g_launcher_keybinds_path.
std::string psx_pad_path() {
    char buf[1024];
    vel_pad_binds_sibling_path(bind_path("keybinds.ini"), "input.ini", buf, sizeof buf);
    return buf;
}
std::string n64_pad_path() {
    char buf[1024];
    vel_n64_pad_binds_path(bind_path("input.cfg"), buf, sizeof buf);
    return buf;
}

void label(char (&dst)[32], const char* text) {
    lm_copy_text(dst, sizeof dst, text ? text : "");
}

// The key label rule: "(unbound)", "Mouse1".."Mouse5" or SDL's name.
const char* key_label(int32_t code) {
    static const char* const kMouse[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
    if (code == 0) return "(unbound)";
    // The mouse codes lie just past SDL's 512 scancodes, so this test has to come before the range
    // test, which would call them unbound. Code 515 gives "Mouse3".
    if (code >= 513 && code <= 517) return kMouse[code - 513];
    if (code < 0 || code >= SDL_NUM_SCANCODES) return "(unbound)";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    return (name && *name) ? name : "(unbound)";
}

// Kind 1 is a button and kind 2 an axis with its direction as a sign; any other kind is unbound.
// Axis 0 with direction -1 gives "leftx-".
std::string genesis_pad_text(int kind, int code, int direction) {
    if (kind == 1) {
        const char* n = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code));
        return (n && *n) ? n : "(unbound)";
    }
    if (kind == 2) {
        const char* n = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code));
        return std::string((n && *n) ? n : "axis") + (direction < 0 ? "-" : "+");
    }
    return "(unbound)";
}

// "Gamepad" and empty names count as no name.
bool no_name(const char* name) {
    return !name || !*name || !std::strcmp(name, "Gamepad");
}

// Input source 2 is a gamepad. The index p counts from 0, as in all the small helpers here.
bool on_pad(const LauncherModel* m, int p) {
    return m->settings.input_source[p] == 2;
}
bool has_guid(const LauncherModel* m, int p) {
    return m->settings.pad_guid[p][0] != '\0';
}
// Another player (not `self`) holds the GUID.
bool held_by_other(const LauncherModel* m, const char* guid, int self, int players = 8) {
    // An empty GUID identifies no pad, so it never counts as held.
    if (!guid || !*guid) return false;
    for (int p = 0; p < players; ++p)
        if (p != self && on_pad(m, p) && !std::strcmp(m->settings.pad_guid[p], guid)) return true;
    return false;
}

int clamp_dz(int v) {
    return std::clamp(v, 0, 100);
}

void set_pad_name(LauncherModel* m, int p, const char* name) {
    lm_copy_text(m->pad_name[p], name);
}

}  // namespace

// Builds a readable name from the GUID: "Controller" without one, the whole GUID when it is
// shorter than 8 characters, otherwise an ellipsis and its last 8 characters.
void launcher_default_pad_name(const char* guid, char* out, int size) {
    if (!out || size <= 0) return;
    const size_t n = guid ? std::strlen(guid) : 0;
    if (n == 0)
        std::snprintf(out, static_cast<size_t>(size), "Controller");
    else if (n < 8)
        std::snprintf(out, static_cast<size_t>(size), "Controller %s", guid);
    else
        std::snprintf(out, static_cast<size_t>(size), "Controller \xE2\x80\xA6%s", guid + n - 8);
}

// Opens the stores of the model's family and fills the labels of all eight players. False means
// the family is not handled here and nothing was loaded.
bool launcher_family_binds_load(LauncherModel* model) {
    switch (fam_of(model)) {
        case Fam::Psx:
            vel_psx_binds_init(bind_path("keybinds.ini"));
            vel_psx_pad_binds_init(psx_pad_path().c_str());
            // Has to follow the pad store's initialisation, because missing names are looked up
            // there.
            launcher_binds_hydrate_psx_pad_names(model);
            break;
        case Fam::N64:
            vel_n64_binds_init(bind_path("input.cfg"));
            vel_n64_pad_binds_init(n64_pad_path().c_str());
            break;
        case Fam::Nes: {
            vel_nes_binds_init(bind_path("keybinds.ini"));
            int mouse = 1, crosshair = 1;
            vel_nes_zapper_get(bind_path("keybinds.ini"), &mouse, &crosshair);
            model->zapper_mouse = mouse != 0;
            model->zapper_crosshair = crosshair != 0;
            break;
        }
        case Fam::Genesis:
            vel_genesis_binds_init(bind_path("settings.ini"));
            break;
        case Fam::Gb:
            vel_gb_binds_init(bind_path("runtime_prefs.ini"));
            break;
        case Fam::Other:
            return false;
    }
    for (int p = 1; p <= 8; ++p) launcher_family_reload_player_display(model, p);
    // The camera keys are not part of a player's rows, so the reload above does not cover them.
    if (fam_of(model) == Fam::Nes) launcher_binds_refresh_camera(model);
    return true;
}

// Rereads one player's labels from the stores; player counts from 1. The result says whether the
// family is handled here, so a player out of range changes nothing and still gives true.
bool launcher_family_reload_player_display(LauncherModel* model, int player) {
    const Fam f = fam_of(model);
    if (f == Fam::Other) return false;
    if (player < 1 || player > 8) return true;
    const int p = player - 1;
    switch (f) {
        case Fam::Psx: {
            const char* path = bind_path("keybinds.ini");
            const std::string pad = psx_pad_path();
            // Slot 0 fills the main key column and slot 1 the alternate one. Keys are looked up by
            // player, pad buttons by the GUID the player holds, so two players with the same GUID
            // show the same pad labels.
            for (int b = 0; b < kPsxRows; ++b) {
                label(model->bind_label[p][b], key_label(vel_psx_binds_get_slot(path, p, b, 0)));
                label(model->bind_alt_label[p][b], key_label(vel_psx_binds_get_slot(path, p, b, 1)));
                char text[32] = "";
                vel_psx_pad_binds_label(pad.c_str(), model->settings.pad_guid[p], b, text, sizeof text);
                label(model->pad_label[p][b], text);
            }
            break;
        }
        case Fam::Nes:
            for (int b = 0; b < kNesRows; ++b)
                label(model->bind_label[p][b], key_label(vel_nes_binds_get(bind_path("keybinds.ini"), p, b)));
            break;
        case Fam::Genesis:
            for (int b = 0; b < kGenButtons; ++b) {
                label(model->bind_label[p][b],
                      key_label(vel_genesis_binds_get_key(bind_path("settings.ini"), p, b)));
                int kind = 0, code = 0, dir = 0;
                vel_genesis_binds_get_pad(bind_path("settings.ini"), p, b, &kind, &code, &dir);
                label(model->pad_label[p][b], genesis_pad_text(kind, code, dir).c_str());
            }
            break;
        case Fam::Gb:
            // Game Boy binds exist for the first player only; the others keep their labels
            // untouched.
            if (p != 0) break;
            for (unsigned b = 0; b < kGbButtons; ++b) {
                label(model->bind_label[0][b],
                      key_label(vel_gb_binds_get_slot(bind_path("runtime_prefs.ini"), b, 0)));
                label(model->bind_alt_label[0][b],
                      key_label(vel_gb_binds_get_slot(bind_path("runtime_prefs.ini"), b, 1)));
            }
            break;
        case Fam::N64: {
            const std::string pad = n64_pad_path();
            for (int a = 0; a < kN64Inputs; ++a) {
                int kind = 0, code = -1;
                // The keyboard map is device 0 and is read without a player number, so all players
                // show the same key labels. The pad column below differs by GUID.
                vel_n64_binds_get(bind_path("input.cfg"), 0, a, 0, &kind, &code);
                char text[32];
                vel_n64_binds_label(kind, code, text, sizeof text);
                label(model->bind_label[p][a], text);
                // The buffer still holds the key label; emptying it keeps that text out of the pad
                // column if the lookup writes nothing.
                text[0] = '\0';
                vel_n64_pad_binds_source(pad.c_str(), model->settings.pad_guid[p], a, text, sizeof text);
                label(model->pad_label[p][a], text);
            }
            break;
        }
        case Fam::Other:
            break;
    }
    return true;
}

// Binds a key to a button in the main slot. As in the reload, true means that the family is
// handled here, not that the key was stored: a player or button out of range is dropped and still
// gives true.
bool launcher_family_set_button(LauncherModel* model, int player, int button, int32_t code) {
    const Fam f = fam_of(model);
    switch (f) {
        case Fam::Other:
            return false;
        case Fam::N64:
            if (player < 1 || player > 8 || button < 0 || button >= kN64Inputs) return true;
            vel_n64_binds_set(bind_path("input.cfg"), 0, button, 0, 1, code);
            // The key map just changed is shared, so all eight displays are reloaded, not just the
            // one that was edited.
            for (int p = 1; p <= 8; ++p) launcher_family_reload_player_display(model, p);
            return true;
        case Fam::Psx:
        case Fam::Gb:
            return launcher_family_set_button_slot(model, player, button, 0, code);
        case Fam::Nes:
            if (player < 1 || player > 8 || button < 0 || button >= kNesRows) return true;
            vel_nes_binds_set(bind_path("keybinds.ini"), player - 1, button, code);
            // One key changed, so its label is set from the code directly instead of rereading the
            // player's rows.
            label(model->bind_label[player - 1][button], key_label(code));
            return true;
        case Fam::Genesis:
            // Genesis binds exist for two players.
            if (player < 1 || player > 2 || button < 0 || button >= kGenButtons) return true;
            vel_genesis_binds_set_key(bind_path("settings.ini"), player - 1, button, code);
            label(model->bind_label[player - 1][button], key_label(code));
            return true;
    }
    return true;
}

// Binds a key to a given slot of a button, for the two families that show an alternate key. For
// N64, NES and Genesis nothing is written and the result is true.
bool launcher_family_set_button_slot(LauncherModel* model, int player, int button, int slot, int32_t code) {
    const Fam f = fam_of(model);
    if (f == Fam::Psx) {
        if (player < 1 || player > 8 || button < 0 || button >= kPsxRows) return true;
        vel_psx_binds_set_slot(bind_path("keybinds.ini"), player - 1, button, slot, code);
        launcher_family_reload_player_display(model, player);
        return true;
    }
    if (f == Fam::Gb) {
        if (player != 1 || button < 0 || button >= kGbButtons || slot < 0) return true;
        vel_gb_binds_set_slot(bind_path("runtime_prefs.ini"), static_cast<unsigned>(button),
                              static_cast<unsigned>(slot), code);
        launcher_family_reload_player_display(model, 1);
        return true;
    }
    return f != Fam::Other;
}

// Stores a pad button or axis for one row. PSX and N64 keep it under the player's GUID, so without
// a GUID nothing is written; Genesis keeps it by player number and needs none.
bool launcher_family_set_pad_button(LauncherModel* model, int player, int button, int kind, int code,
                                    int direction) {
    const Fam f = fam_of(model);
    if (f == Fam::Other) return false;
    if (player < 1 || player > 8) return true;
    const int p = player - 1;
    const char* guid = model->settings.pad_guid[p];
    if (f == Fam::Psx && button >= 0 && button < kPsxRows && *guid) {
        const std::string pad = psx_pad_path();
        vel_psx_pad_binds_set(pad.c_str(), guid, button, kind, code, direction);
        vel_psx_pad_binds_remember(pad.c_str(), guid, model->pad_name[p], -1);
        char text[32] = "";
        vel_psx_pad_binds_label(pad.c_str(), guid, button, text, sizeof text);
        label(model->pad_label[p][button], text);
    } else if (f == Fam::N64 && button >= 0 && button < kN64Inputs && *guid) {
        const std::string pad = n64_pad_path();
        vel_n64_pad_binds_set(pad.c_str(), guid, button, kind, code, direction);
        vel_n64_pad_binds_remember(pad.c_str(), guid, model->pad_name[p], -1);
        // input.cfg numbers its sources differently: a button (kind 1) becomes 2, an axis (kind 2)
        // becomes 3 in the positive and 4 in the negative direction. Axis 1 with direction -1 is
        // written as 4 and 1; any other kind writes 0 and -1. This copy goes to device 1, which is
        // not tied to a GUID.
        int mk = 0, mc = -1;
        if (kind == 1) mk = 2, mc = code;
        if (kind == 2) mk = direction >= 0 ? 3 : 4, mc = code;
        vel_n64_binds_set(bind_path("input.cfg"), 1, button, 0, mk, mc);
        char text[32] = "";
        vel_n64_pad_binds_source(pad.c_str(), guid, button, text, sizeof text);
        label(model->pad_label[p][button], text);
    } else if (f == Fam::Genesis && player <= 2 && button >= 0 && button < kGenButtons) {
        vel_genesis_binds_set_pad(bind_path("settings.ini"), p, button, kind, code, direction);
        int k = 0, c = 0, d = 0;
        // Reads the bind back from the store, so the label shows what was actually kept.
        vel_genesis_binds_get_pad(bind_path("settings.ini"), p, button, &k, &c, &d);
        label(model->pad_label[p][button], genesis_pad_text(k, c, d).c_str());
    }
    return true;
}

// Puts one player's binds back to the store's defaults and reloads the labels. What is reset
// depends on the family and, for PSX and N64, on whether the player holds a pad.
bool launcher_family_reset_player(LauncherModel* model, int player) {
    const Fam f = fam_of(model);
    if (f == Fam::Other) return false;
    if (player < 1 || player > 8) return true;
    const int p = player - 1;
    switch (f) {
        case Fam::N64:
            // A pad player resets both the profile of the GUID and the shared device 1; anyone
            // else resets the shared key map, device 0. Either can alter what other players see,
            // so all eight reload.
            if (on_pad(model, p) && has_guid(model, p)) {
                vel_n64_pad_binds_reset(n64_pad_path().c_str(), model->settings.pad_guid[p]);
                vel_n64_binds_reset_device(bind_path("input.cfg"), 1);
            } else {
                vel_n64_binds_reset_device(bind_path("input.cfg"), 0);
            }
            for (int q = 1; q <= 8; ++q) launcher_family_reload_player_display(model, q);
            return true;
        case Fam::Psx:
            if (has_guid(model, p))
                vel_psx_pad_binds_reset(psx_pad_path().c_str(), model->settings.pad_guid[p]);
            else
                vel_psx_binds_reset(bind_path("keybinds.ini"), p);
            break;
        case Fam::Nes:
            vel_nes_binds_reset(bind_path("keybinds.ini"), p);
            break;
        case Fam::Genesis:
            if (player > 2) return true;
            vel_genesis_binds_reset(bind_path("settings.ini"), p);
            break;
        case Fam::Gb:
            if (player != 1) return true;
            vel_gb_binds_reset(bind_path("runtime_prefs.ini"));
            break;
        case Fam::Other:
            break;
    }
    launcher_family_reload_player_display(model, player);
    return true;
}

// ---- PSX pad profiles -------------------------------------------------------

void launcher_binds_hydrate_psx_pad_names(LauncherModel* model) {
    if (fam_of(model) != Fam::Psx) return;
    const std::string pad = psx_pad_path();
    for (int p = 0; p < 8; ++p) {
        // Only pad players that have a GUID but no usable name are touched, so a name already in
        // the model survives. The store's name comes first and the one built from the GUID last.
        if (!on_pad(model, p) || !has_guid(model, p) || !no_name(model->pad_name[p])) continue;
        char name[64] = "";
        vel_psx_pad_binds_name(pad.c_str(), model->settings.pad_guid[p], name, sizeof name);
        if (no_name(name)) launcher_default_pad_name(model->settings.pad_guid[p], name, sizeof name);
        set_pad_name(model, p, name);
    }
}

// Brings the PSX pad players in line with the pads now connected. A visible pad player without a
// GUID is given a pad first; then the name and instance are refreshed for those that have one. A
// null list counts as empty.
void launcher_binds_sync_psx_pad_sources(LauncherModel* model, const LauncherPadInfo* pads, int count) {
    if (fam_of(model) != Fam::Psx) return;
    if (!pads) count = 0;
    const std::string pad = psx_pad_path();
    const int visible = launcher_model_visible_player_count(model);
    for (int p = 0; p < visible && p < 8; ++p) {
        if (!on_pad(model, p)) continue;
        if (!has_guid(model, p)) {
            if (count > 0) {
                // Takes the first pad with a GUID that no other player holds. If none qualifies,
                // pick stays 0 and the first connected pad is used.
                int pick = 0;
                for (int i = 0; i < count; ++i)
                    if (pads[i].guid[0] && !held_by_other(model, pads[i].guid, p)) {
                        pick = i;
                        break;
                    }
                launcher_model_set_source(model, p, 2, pads[pick].instance_id, pads[pick].name,
                                          pads[pick].guid);
            } else {
                // With nothing connected, the first stored profile that nobody else holds is
                // assigned. Its instance is 0 because there is no live device behind it.
                const int known = vel_psx_pad_binds_known_count(pad.c_str());
                for (int k = 0; k < known; ++k) {
                    char guid[40] = "", name[64] = "";
                    if (!vel_psx_pad_binds_known_at(pad.c_str(), k, guid, sizeof guid, name, sizeof name))
                        continue;
                    if (guid[0] && held_by_other(model, guid, p)) continue;
                    if (no_name(name)) launcher_default_pad_name(guid, name, sizeof name);
                    launcher_model_set_source(model, p, 2, 0, name, guid);
                    break;
                }
            }
        }
        // Asked again because the step above may have found no pad, or one with an empty GUID.
        if (!has_guid(model, p)) continue;
        const char* guid = model->settings.pad_guid[p];
        const LauncherPadInfo* connected = nullptr;
        for (int i = 0; i < count; ++i)
            if (!std::strcmp(pads[i].guid, guid)) {
                connected = &pads[i];
                break;
            }
        char stored[64] = "";
        vel_psx_pad_binds_name(pad.c_str(), guid, stored, sizeof stored);
        if (connected) {
            model->pad_instance[p] = connected->instance_id;
            // A name the user chose wins over the one the device reports. Without such a name, a
            // changed device name is taken over and written back to the store, so it is still
            // known after the pad is unplugged.
            if (vel_psx_pad_binds_name_is_custom(pad.c_str(), guid)) {
                if (stored[0]) set_pad_name(model, p, stored);
            } else if (!no_name(connected->name) && std::strcmp(model->pad_name[p], connected->name) != 0) {
                set_pad_name(model, p, connected->name);
                vel_psx_pad_binds_remember(pad.c_str(), guid, model->pad_name[p], -1);
            }
        } else {
            // For an absent pad the stored name comes first, then the name already in the model,
            // and last the one built from the GUID.
            if (!no_name(stored)) {
                set_pad_name(model, p, stored);
            } else if (no_name(model->pad_name[p])) {
                char name[64];
                launcher_default_pad_name(guid, name, sizeof name);
                set_pad_name(model, p, name);
            }
            // Drops the instance of a pad that is no longer there.
            model->pad_instance[p] = 0;
        }
    }
}

// Copies the stored name and deadzone of the player's pad into the model. The index counts from 0
// and is clamped to 0 to 7, so the reload at the end needs p + 1.
void launcher_binds_apply_psx_pad_profile(LauncherModel* model, int player_index) {
    if (fam_of(model) != Fam::Psx) return;
    const int p = std::clamp(player_index, 0, 7);
    if (!on_pad(model, p) || !has_guid(model, p)) return;
    const std::string pad = psx_pad_path();
    char name[64] = "";
    vel_psx_pad_binds_name(pad.c_str(), model->settings.pad_guid[p], name, sizeof name);
    if (!no_name(name)) set_pad_name(model, p, name);
    model->settings.deadzone_pct[p] = vel_psx_pad_binds_deadzone(pad.c_str(), model->settings.pad_guid[p]);
    launcher_family_reload_player_display(model, p + 1);
}

namespace {

// The save shared by "psx" and "n64": the pad's name (or the default name),
// the store's custom flag and the player's deadzone.
template <typename NameFn, typename CustomFn, typename SaveFn>
bool save_gamepad(LauncherModel* model, int player, NameFn, CustomFn custom, SaveFn save) {
    // False means that nothing was saved: the player is out of range, not on a pad, or has no
    // GUID. The callers reload labels only on true.
    if (player < 1 || player > 8) return false;
    const int p = player - 1;
    if (!on_pad(model, p) || !has_guid(model, p)) return false;
    char name[64];
    // The name is built in a local buffer so that a default goes to the store and, through
    // set_pad_name below, to the model as well.
    if (no_name(model->pad_name[p]))
        launcher_default_pad_name(model->settings.pad_guid[p], name, sizeof name);
    else
        lm_copy_text(name, model->pad_name[p]);
    // The custom flag is read from the store and passed straight back, so saving a profile does
    // not change whether its name counts as chosen by the user.
    save(model->settings.pad_guid[p], name, custom(model->settings.pad_guid[p]),
         clamp_dz(model->settings.deadzone_pct[p]));
    set_pad_name(model, p, name);
    return true;
}

void delete_gamepad(LauncherModel* model, int player, void (*del)(const char*, const char*),
                    const std::string& path) {
    if (player < 1 || player > 8) return;
    // A copy is needed: the loop below calls launcher_model_set_source with an empty GUID, and a
    // pointer into the model could change in the middle of the comparisons.
    const std::string guid = model->settings.pad_guid[player - 1];
    if (guid.empty()) return;
    del(path.c_str(), guid.c_str());
    // Other players may hold the same GUID, so each pad player with it is moved to source 1
    // without instance, name or GUID.
    for (int p = 0; p < 8; ++p)
        if (on_pad(model, p) && guid == model->settings.pad_guid[p])
            launcher_model_set_source(model, p, 1, 0, "", "");
    for (int p = 1; p <= 8; ++p) launcher_family_reload_player_display(model, p);
}

// Renames the profile behind the player's GUID, in the store and then in the model. An empty name
// or a player without a GUID is ignored.
void rename_gamepad(LauncherModel* model, int player, const char* name,
                    void (*ren)(const char*, const char*, const char*), const std::string& path) {
    if (player < 1 || player > 8 || !name || !*name) return;
    const int p = player - 1;
    if (!has_guid(model, p)) return;
    ren(path.c_str(), model->settings.pad_guid[p], name);
    set_pad_name(model, p, name);
}

}  // namespace

void launcher_binds_save_psx_gamepad(LauncherModel* model, int player) {
    if (fam_of(model) != Fam::Psx) return;
    const std::string pad = psx_pad_path();
    const bool saved = save_gamepad(
        model, player, 0, [&](const char* g) { return vel_psx_pad_binds_name_is_custom(pad.c_str(), g); },
        [&](const char* g, const char* n, int c, int dz) {
            vel_psx_pad_binds_save_profile(pad.c_str(), g, n, c, dz);
        });
    if (saved) launcher_family_reload_player_display(model, player);
}

void launcher_binds_rename_psx_gamepad(LauncherModel* model, int player, const char* name) {
    if (fam_of(model) == Fam::Psx)
        rename_gamepad(model, player, name, vel_psx_pad_binds_rename, psx_pad_path());
}

void launcher_binds_delete_psx_gamepad(LauncherModel* model, int player) {
    if (fam_of(model) == Fam::Psx) delete_gamepad(model, player, vel_psx_pad_binds_delete, psx_pad_path());
}

void launcher_binds_save_psx_keyboard(LauncherModel* model, int player) {
    if (fam_of(model) != Fam::Psx || player < 1 || player > 8) return;
    // The store is saved without a player number; player only selects which labels are reloaded.
    vel_psx_binds_save(bind_path("keybinds.ini"));
    launcher_family_reload_player_display(model, player);
}

// Last step before a PSX launch, in two passes over all eight players, visible or not. The first
// gives a pad to pad players without a GUID, the second writes a profile for each pad player that
// has one. The order matters, because the second pass has to see the GUIDs assigned by the first.
void launcher_binds_prepare_psx_launch(LauncherModel* model, const LauncherPadInfo* pads, int count) {
    if (fam_of(model) != Fam::Psx) return;
    if (!pads) count = 0;
    const std::string pad = psx_pad_path();
    for (int p = 0; p < 8 && count > 0; ++p) {
        if (!on_pad(model, p) || has_guid(model, p)) continue;
        int pick = 0;
        // The first player takes the first pad; a later one takes the first pad that no lower
        // player holds. With pads A and B and two players without a GUID, player 1 gets A; for
        // player 2, A is held, so pick becomes 1 and B is assigned.
        if (p > 0)
            for (int i = 0; i < count; ++i) {
                bool held = false;
                for (int q = 0; q < p; ++q)
                    held |= on_pad(model, q) && pads[i].guid[0] &&
                            !std::strcmp(model->settings.pad_guid[q], pads[i].guid);
                if (!held) {
                    pick = i;
                    break;
                }
            }
        launcher_model_set_source(model, p, 2, pads[pick].instance_id, pads[pick].name, pads[pick].guid);
    }
    for (int p = 0; p < 8; ++p) {
        if (!on_pad(model, p) || !has_guid(model, p)) continue;
        const char* guid = model->settings.pad_guid[p];
        char name[64] = "";
        const int custom = vel_psx_pad_binds_name_is_custom(pad.c_str(), guid);
        if (custom) {
            vel_psx_pad_binds_name(pad.c_str(), guid, name, sizeof name);
            if (!name[0]) launcher_default_pad_name(guid, name, sizeof name);
        } else {
            if (no_name(model->pad_name[p]))
                launcher_default_pad_name(guid, name, sizeof name);
            else
                lm_copy_text(name, model->pad_name[p]);
            // The name of a connected pad replaces the one from the model. If the pad is absent,
            // the loop finds nothing and the name prepared above is saved.
            for (int i = 0; i < count; ++i)
                if (!std::strcmp(pads[i].guid, guid) && pads[i].name[0]) {
                    lm_copy_text(name, pads[i].name);
                    set_pad_name(model, p, pads[i].name);
                    model->pad_instance[p] = pads[i].instance_id;
                    break;
                }
        }
        vel_psx_pad_binds_save_profile(pad.c_str(), guid, name, custom,
                                       clamp_dz(model->settings.deadzone_pct[p]));
    }
}

int launcher_binds_psx_known_count() {
    return vel_psx_pad_binds_known_count(psx_pad_path().c_str());
}

int launcher_binds_psx_known_at(int index, char* guid, int guid_size, char* name, int name_size) {
    return vel_psx_pad_binds_known_at(psx_pad_path().c_str(), index, guid, guid_size, name, name_size);
}

int launcher_binds_psx_name_is_custom(const char* guid) {
    // Without a GUID there is no profile to ask about, so the store is not consulted.
    if (!guid || !*guid) return 0;
    return vel_psx_pad_binds_name_is_custom(psx_pad_path().c_str(), guid);
}

// ---- N64 ---------------------------------------------------------------------

void launcher_binds_save_n64_gamepad(LauncherModel* model, int player) {
    if (fam_of(model) != Fam::N64) return;
    const std::string pad = n64_pad_path();
    const bool saved = save_gamepad(
        model, player, 0, [&](const char* g) { return vel_n64_pad_binds_name_is_custom(pad.c_str(), g); },
        [&](const char* g, const char* n, int c, int dz) {
            vel_n64_pad_binds_save_profile(pad.c_str(), g, n, c, dz);
        });
    if (saved)
        for (int p = 1; p <= 8; ++p) launcher_family_reload_player_display(model, p);
}

void launcher_binds_rename_n64_gamepad(LauncherModel* model, int player, const char* name) {
    if (fam_of(model) == Fam::N64)
        rename_gamepad(model, player, name, vel_n64_pad_binds_rename, n64_pad_path());
}

void launcher_binds_delete_n64_gamepad(LauncherModel* model, int player) {
    if (fam_of(model) == Fam::N64) delete_gamepad(model, player, vel_n64_pad_binds_delete, n64_pad_path());
}

// Writes one N64 bind into a chosen slot of input.cfg. The player only helps to pick the device
// map; the bind itself is not stored per player.
void launcher_binds_set_field(LauncherModel* model, int player, int input, int slot, int kind, int code) {
    if (fam_of(model) != Fam::N64 || player < 1 || player > 8) return;
    // Keys (kind 1) go to the keyboard map, device 0, even for a player on a pad. Any other kind
    // goes to device 1 if the player is on a pad, otherwise to device 0.
    const int device = kind == 1 ? 0 : (on_pad(model, player - 1) ? 1 : 0);
    vel_n64_binds_set(bind_path("input.cfg"), device, input, slot, kind, code);
    for (int p = 1; p <= 8; ++p) launcher_family_reload_player_display(model, p);
}

// ---- NES -----------------------------------------------------------------------

void launcher_binds_refresh_camera(LauncherModel* model) {
    if (fam_of(model) != Fam::Nes) return;
    for (int i = 0; i < kNesCameraKeys; ++i)
        label(model->camera_label[i], key_label(vel_nes_camera_bind_get(bind_path("keybinds.ini"), i)));
}

// Stores one NES camera key and updates its label from the code given, without rereading the file.
void launcher_binds_set_camera(LauncherModel* model, int action, int32_t code) {
    if (fam_of(model) != Fam::Nes || action < 0 || action >= kNesCameraKeys) return;
    vel_nes_camera_bind_set(bind_path("keybinds.ini"), action, code);
    label(model->camera_label[action], key_label(code));
}

void launcher_binds_reset_camera(LauncherModel* model) {
    if (fam_of(model) != Fam::Nes) return;
    vel_nes_camera_bind_reset(bind_path("keybinds.ini"));
    // Rereads the labels, since the defaults are known to the store and not here.
    launcher_binds_refresh_camera(model);
}

// Takes no model, so there is no family test: the caller must use it for NES only. It writes the
// store alone and leaves the model's zapper fields as they are.
void launcher_binds_set_zapper(int mouse_is_zapper, int show_crosshair) {
    vel_nes_zapper_set(bind_path("keybinds.ini"), mouse_is_zapper, show_crosshair);
}

// ---- SNES gamepad mapping ----------------------------------------------------------

const char* const kSnesGamepadDefaultControls[12] = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb"};
// Maps a row of the page to its place in the config list. Row 4 reads entry 6, "B" by default, and
// row 10 reads entry 5, "Start". Each place occurs once, so editing one row cannot overwrite
// another.
const int kSnesUiToGamepadConfig[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

namespace {

// Indexed by SDL_GameControllerButton, 0 to 14; the order must follow that enum.
const char* const kControllerNames[15] = {"A",     "B",      "X",        "Y",        "Back",
                                          "Guide", "Start",  "L3",       "R3",       "Lb",
                                          "Rb",    "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

// Also drops a trailing carriage return, so files with CRLF line ends parse the same.
std::string trim_line(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == ' ')) --e;
    return s.substr(b, e - b);
}

bool ieq(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

std::string join(const char names[12][48]) {
    std::string out;
    for (int i = 0; i < 12; ++i) {
        if (i) out += ", ";
        out += names[i];
    }
    // Fits the 768-byte buffer that reads the list back. Twelve names of 47 characters and eleven
    // separators make 586, so a full list is not cut.
    return out.substr(0, 767);
}

std::string profile_section(const char* guid) {
    char section[96];
    std::snprintf(section, sizeof section, "Controller.%s", guid);
    return section;
}

}  // namespace

// Reads a player's live button list from the [GamepadMap] section. The names start as the
// defaults, so a missing file, section or key leaves a complete list.
void snes_gamepad_read_config_order(int player_index, char names[12][48]) {
    for (int i = 0; i < 12; ++i) lm_copy_text(names[i], 48, kSnesGamepadDefaultControls[i]);
    std::string bytes;
    if (!st::read_all(config_path(), &bytes)) return;
    bool in_map = false;
    const char* wanted = player_index == 0 ? "Controls" : "ControlsP2";
    size_t pos = 0;
    while (pos <= bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        // A last line without a newline ends at the end of the text; pos then becomes size + 1 and
        // the loop stops.
        if (nl == std::string::npos) nl = bytes.size();
        const std::string line = trim_line(bytes.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Without a closing bracket the rest of the line is taken as the section name. In
            // "[GamepadMap]" the bracket is at 11, which leaves 10 characters.
            const size_t close = line.find(']');
            const std::string name =
                line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            in_map = name.size() == 10 && ieq(name, "GamepadMap");
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_map || eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        if (key.empty() || !ieq(key, wanted)) continue;
        std::string value = line.substr(eq + 1);
        // Cuts a trailing comment; when there is no #, find gives npos and the value stays whole.
        value = value.substr(0, value.find('#'));
        int item = 0;
        size_t at = 0;
        // Reads up to 12 entries and ignores the rest. An empty entry clears its button, while
        // entries missing at the end keep their defaults: "A,,B" sets A, nothing and B and leaves
        // the other nine.
        while (item < 12) {
            const size_t comma = value.find(',', at);
            const std::string piece =
                trim_line(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            lm_copy_text(names[item++], 48, piece.substr(0, 47).c_str());
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        // The first matching key decides; later duplicates are not read.
        return;
    }
}

void snes_gamepad_write_config_order(int player_index, const char names[12][48]) {
    launcher_ini_kv_write(config_path(), "GamepadMap", player_index == 0 ? "Controls" : "ControlsP2",
                          join(names).c_str());
}

// Writes the default list out in full rather than removing the key.
void snes_gamepad_reset_player(int player_index) {
    char names[12][48];
    for (int i = 0; i < 12; ++i) lm_copy_text(names[i], 48, kSnesGamepadDefaultControls[i]);
    snes_gamepad_write_config_order(player_index, names);
}

void snes_gamepad_label(const char* name, char out[32]) {
    static const struct {
        const char* name;
        const char* text;
    } kTexts[] = {{"DpadUp", "D-Pad Up"},
                  {"DpadDown", "D-Pad Down"},
                  {"DpadLeft", "D-Pad Left"},
                  {"DpadRight", "D-Pad Right"},
                  {"Back", "Back"},
                  {"Guide", "Guide"},
                  {"Start", "Start"},
                  {"L1", "L1"},
                  {"Lb", "L1"},
                  {"R1", "R1"},
                  {"Rb", "R1"},
                  {"L2", "L2"},
                  {"R2", "R2"},
                  {"L3", "L3"},
                  {"R3", "R3"}};
    if (!name || !*name) {
        lm_copy_text(out, 32, "(unbound)");
        return;
    }
    // Matches without regard to case, so "lb" gives "L1". Names that are not in the table, such as
    // "A", are shown as they are.
    for (const auto& t : kTexts)
        if (!strcasecmp(name, t.name)) {
            lm_copy_text(out, 32, t.text);
            return;
        }
    lm_copy_text(out, 32, name);
}

void snes_gamepad_fill_labels(LauncherModel* model, int player) {
    if (!model || player < 1 || player > 2) return;
    char names[12][48];
    snes_gamepad_read_config_order(player - 1, names);
    for (int b = 0; b < 12; ++b) {
        char text[32];
        // Rows and config entries are in different orders, so the name is fetched through the
        // mapping table and the label stored under the row.
        snes_gamepad_label(names[kSnesUiToGamepadConfig[b]], text);
        label(model->pad_label[player - 1][b], text);
    }
}

// Changes one entry of a player's live map by reading the whole list, replacing the entry and
// writing the list back. Here player_index counts from 0, unlike in snes_gamepad_fill_labels.
void snes_gamepad_set_button(LauncherModel* model, int player_index, int button, int kind, int code,
                             int direction) {
    if (!model || button < 0 || button > 11 || player_index < 0 || player_index > 1) return;
    const char* name = nullptr;
    if (kind == 0)
        name = "";
    else if (kind == 1 && code >= 0 && code <= 14)
        name = kControllerNames[code];
    else if (kind == 2 && direction >= 0 && (code == 4 || code == 5))
        name = code == 4 ? "L2" : "R2";
    // Null means an input the config cannot express, and the map stays as it was; an empty name is
    // a deliberate unbinding and is written.
    if (!name) return;
    char names[12][48];
    snes_gamepad_read_config_order(player_index, names);
    lm_copy_text(names[kSnesUiToGamepadConfig[button]], 48, name);
    snes_gamepad_write_config_order(player_index, names);
    char text[32];
    snes_gamepad_label(name, text);
    label(model->pad_label[player_index][button], text);
}

// Looks up one key in the GUID's profile section. It returns false for a missing file, section or
// key and also for an empty value. The output is emptied first, so a valid buffer holds a
// terminated string even on failure.
bool snes_profile_get(const char* guid, const char* key, char* out, int size) {
    if (out && size > 0) out[0] = '\0';
    if (!guid || !*guid || !out || size <= 0) return false;
    std::string bytes;
    if (!st::read_all(config_path(), &bytes)) return false;
    const std::string section = profile_section(guid);
    bool in_section = false;
    size_t pos = 0;
    while (pos <= bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        if (nl == std::string::npos) nl = bytes.size();
        const std::string line = trim_line(bytes.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            in_section = ieq(line.substr(1, close == std::string::npos ? std::string::npos : close - 1),
                             section.c_str());
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_section || eq == std::string::npos) continue;
        if (!ieq(trim_line(line.substr(0, eq)), key)) continue;
        // The value is not cut at a #, unlike in the live map, so a controller name may contain
        // one.
        lm_copy_text(out, static_cast<size_t>(size), trim_line(line.substr(eq + 1)).c_str());
        return out[0] != '\0';
    }
    return false;
}

bool launcher_binds_snes_profile_exists(LauncherModel* model, int player) {
    if (!is_snes(model) || player < 1 || player > 2) return false;
    const char* guid = model->settings.pad_guid[player - 1];
    if (!*guid) return false;
    // Only whether a value exists matters here, so a long button list need not fit the buffer.
    char value[64];
    return snes_profile_get(guid, "Controls", value, sizeof value) ||
           snes_profile_get(guid, "Name", value, sizeof value);
}

// Copies the player's live map, deadzone and name into the profile section of the pad's GUID;
// launcher_binds_apply_snes_pad_profile is the way back.
void launcher_binds_save_snes_gamepad(LauncherModel* model, int player) {
    if (!is_snes(model) || player < 1 || player > 2) return;
    const int p = player - 1;
    if (!has_guid(model, p)) return;
    const std::string section = profile_section(model->settings.pad_guid[p]);
    char names[12][48];
    snes_gamepad_read_config_order(p, names);
    launcher_ini_kv_write(config_path(), section.c_str(), "Controls", join(names).c_str());
    char dz[16];
    std::snprintf(dz, sizeof dz, "%d", clamp_dz(model->settings.deadzone_pct[p]));
    launcher_ini_kv_write(config_path(), section.c_str(), "Deadzone", dz);
    // Without a name in the model, the one stored in the profile is left alone.
    if (model->pad_name[p][0])
        launcher_ini_kv_write(config_path(), section.c_str(), "Name", model->pad_name[p]);
}

void launcher_binds_rename_snes_gamepad(LauncherModel* model, int player, const char* name) {
    if (!is_snes(model) || player < 1 || player > 2 || !name || !*name) return;
    const int p = player - 1;
    if (!has_guid(model, p)) return;
    const std::string section = profile_section(model->settings.pad_guid[p]);
    launcher_ini_kv_write(config_path(), section.c_str(), "Name", name);
    launcher_ini_kv_write(config_path(), section.c_str(), "NameCustom", "1");
    set_pad_name(model, p, name);
}

void launcher_binds_delete_snes_gamepad(LauncherModel* model, int player) {
    if (!is_snes(model) || player < 1 || player > 2) return;
    const int p = player - 1;
    if (!has_guid(model, p)) return;
    const std::string section = profile_section(model->settings.pad_guid[p]);
    // The keys are given empty values, which snes_profile_get reports as absent, so the profile no
    // longer counts as existing. The live map and the player's pad stay as they are.
    for (const char* key : {"Controls", "Name", "Deadzone"})
        launcher_ini_kv_write(config_path(), section.c_str(), key, "");
    launcher_ini_kv_write(config_path(), section.c_str(), "NameCustom", "0");
}

// Makes the profile of the player's pad the live one. Without a stored button list the live map
// stays; without a stored deadzone the value becomes 10, and a stored one is clamped to 0 to 100.
void launcher_binds_apply_snes_pad_profile(LauncherModel* model, int player) {
    if (!is_snes(model) || player < 1 || player > 2) return;
    const int p = player - 1;
    const char* guid = model->settings.pad_guid[p];
    if (!*guid) return;
    char controls[768];
    if (snes_profile_get(guid, "Controls", controls, sizeof controls))
        launcher_ini_kv_write(config_path(), "GamepadMap", p == 0 ? "Controls" : "ControlsP2", controls);
    char dz[32];
    model->settings.deadzone_pct[p] =
        snes_profile_get(guid, "Deadzone", dz, sizeof dz) ? clamp_dz(std::atoi(dz)) : 10;
    char name[64];
    if (snes_profile_get(guid, "Name", name, sizeof name)) set_pad_name(model, p, name);
    // Comes last because the labels are read from the live map written above.
    snes_gamepad_fill_labels(model, player);
}

// Assigns connected pads to the two SNES players and then settles their names. The second pass
// also runs without any connected pads, since names can come from the stored profiles.
void launcher_binds_hydrate_snes_pad_names(LauncherModel* model, const LauncherPadInfo* pads, int count) {
    if (!is_snes(model)) return;
    if (pads && count > 0) {
        for (int p = 0; p < 2; ++p) {
            if (!on_pad(model, p) || has_guid(model, p)) continue;
            const int other = 1 - p;
            for (int i = 0; i < count; ++i) {
                if (!pads[i].guid[0]) continue;
                // Keeps both players from being given the same pad: one held by the other pad
                // player is passed over, and if no other is left, the player stays without a GUID.
                if (on_pad(model, other) && !std::strcmp(model->settings.pad_guid[other], pads[i].guid))
                    continue;
                launcher_model_set_source(model, p, 2, pads[i].instance_id, pads[i].name, pads[i].guid);
                // Applied at once, so the newly assigned pad brings its own button map, deadzone
                // and name. The function counts players from 1.
                launcher_binds_apply_snes_pad_profile(model, p + 1);
                break;
            }
        }
    }
    for (int p = 0; p < 2; ++p) {
        if (!on_pad(model, p) || !has_guid(model, p)) continue;
        char name[64];
        // The profile's name takes precedence; the device's own name is used only when the profile
        // has none.
        if (snes_profile_get(model->settings.pad_guid[p], "Name", name, sizeof name)) {
            set_pad_name(model, p, name);
            continue;
        }
        for (int i = 0; pads && i < count; ++i)
            if (!std::strcmp(pads[i].guid, model->settings.pad_guid[p])) {
                set_pad_name(model, p, pads[i].name);
                model->pad_instance[p] = pads[i].instance_id;
                break;
            }
    }
}
