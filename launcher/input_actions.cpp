/*
 * Changes the launcher model in place in answer to input choices; nothing here saves to disk.
 * Player indexes are clamped rather than refused. A binding takes several calls: a begin function
 * records in model->capture what is wanted, a set_captured function reads that record to decide
 * where the code goes, and the capture stays active until it is cancelled, replaced or moved on by
 * map-all. Input sources are 0 for none, 1 for keyboard and 2 for gamepad, and a change of source
 * may also force the pad mode.
 */
#include "launcher/input_actions.h"

#include <cstring>

#include "launcher/clamp.h"

namespace {

using launcher::clamp;

// Map-all order of the PlayStation pad: d-pad, left stick, face buttons,
// right stick, shoulders, Start, Select, stick clicks.
const int32_t kPsxGamepadBindOrder[24] = {0,  1,  2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                          20, 21, 22, 23, 8,  9,  10, 11, 14, 15, 12, 13};

// Ignores pad modes, unlike launcher_model_active_button_count, so a capture may begin on a button
// the current mode lacks; its code is then dropped when it arrives.
int profile_button_count(const LauncherModel* m) {
    return m->profile ? clamp(m->profile->button_count, 0, 24) : 12;
}

bool is_psx(const LauncherModel* m) {
    return m->profile && std::strcmp(m->profile->id, "psx") == 0;
}

// A profile with its own list of pad modes is exempt, since its ids need not be the 1 and 2 that
// the rule assigns.
bool pad_mode_rule_applies(const LauncherModel* m) {
    return m->offer_pad_modes && m->offer_analog &&
           !(m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0);
}

// Keyboard forces mode 2 and a gamepad starts in mode 1; with no source the mode stays as it was.
void apply_pad_mode_rule(LauncherModel* m, int player) {
    if (!pad_mode_rule_applies(m)) return;
    const int source = m->settings.input_source[player];
    if (source == 1) m->settings.pad_mode[player] = 2;
    if (source == 2) m->settings.pad_mode[player] = 1;
}

// The slot is stored one-based, so 0 here means no pad.
void clear_pad(LauncherModel* m, int player) {
    m->pad_instance[player] = 0;
    m->pad_name[player][0] = '\0';
    m->settings.pad_guid[player][0] = '\0';
    m->settings.pad_slot[player] = 0;
}

bool gamepad_player_with_guid(const LauncherModel* m) {
    const int p = clamp(m->selected_player, 0, 7);
    return m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0];
}

// Sets the flags of the other capture kinds as well, so that nothing remains of an assist, camera
// or hotkey capture. The map-all fields are left alone, because map-all itself starts its steps
// through here.
void start_button_capture(LauncherModel* m, int button, int slot, bool pad) {
    LauncherCapture& c = m->capture;
    c.active = true;
    c.button = button;
    c.slot = slot;
    c.pad = pad;
    c.mouse = true;
    c.camera = false;
    c.assist = false;
    c.hotkey = false;
}

}  // namespace

void launcher_model_set_source(LauncherModel* model, int player, int source, int pad_id, const char* name,
                               const char* guid) {
    if (!model) return;
    player = clamp(player, 0, 7);
    // A negative source means none, and a value above 2 counts as a gamepad.
    if (source < 0) {
        model->settings.input_source[player] = 0;
        clear_pad(model, player);
        return;
    }
    source = source > 2 ? 2 : source;
    model->settings.input_source[player] = source;
    if (source == 2) {
        model->pad_instance[player] = pad_id;
        // Pad id 0 becomes slot 1, which keeps 0 free for "no pad".
        model->settings.pad_slot[player] = pad_id + 1;
        lm_copy_text(model->pad_name[player], name ? name : "Gamepad");
        lm_copy_text(model->settings.pad_guid[player], guid ? guid : "");
    } else {
        clear_pad(model, player);
    }
    apply_pad_mode_rule(model, player);
}

// Steps 0, 1, 2 and back to 0; a negative value counts as 0 and so becomes 1. The pad's name, GUID
// and slot are not touched.
int launcher_model_cycle_player_src(LauncherModel* model, int player) {
    if (!model) return 0;
    player = clamp(player, 0, 7);
    int& source = model->settings.input_source[player];
    source = ((source < 0 ? 0 : source) + 1) % 3;
    apply_pad_mode_rule(model, player);
    return source;
}

void launcher_model_set_pad_mode(LauncherModel* model, int player, int mode) {
    if (!model || !model->offer_pad_modes || !model->offer_analog) return;
    player = clamp(player, 0, 1);
    const LauncherSystemProfile* p = model->profile;
    if (p && p->pad_modes && p->pad_mode_count > 0) {
        // Only an id from the profile's list is taken; any other leaves the mode unchanged.
        for (int i = 0; i < p->pad_mode_count; ++i) {
            if (p->pad_modes[i].id == mode) model->settings.pad_mode[player] = mode;
        }
        return;
    }
    // On the keyboard only mode 2 is accepted, in line with apply_pad_mode_rule.
    if (model->settings.input_source[player] == 1) {
        if (mode == 2) model->settings.pad_mode[player] = 2;
        return;
    }
    // Without a profile list the result is 1 or 2: -1 and 0 give 1, 5 gives 2.
    model->settings.pad_mode[player] = mode < 0 ? 1 : clamp(mode, 1, 2);
}

int launcher_model_active_button_count(const LauncherModel* model, int player) {
    if (!model) return 0;
    if (!model->profile) return 12;
    const LauncherSystemProfile* p = model->profile;
    int count = p->button_count;
    if (p->pad_modes && p->pad_mode_count > 0) {
        // Only two modes are consulted: player 0 has the first, and all later players use the
        // second.
        const int mode = model->settings.pad_mode[clamp(player, 0, 7) > 0 ? 1 : 0];
        for (int i = 0; i < p->pad_mode_count; ++i) {
            if (p->pad_modes[i].id == mode) count = p->pad_modes[i].button_count;
        }
    }
    // The clamp to 24 also bounds the button index that the set_captured functions use for the
    // binding rows.
    return clamp(count, 0, 24);
}

// Player 1 goes to the keyboard even when on is 0, because the mouse is an addition to the
// keyboard and not a source of its own.
void launcher_model_set_mouse_source(LauncherModel* model, int on) {
    if (!model || !model->offer_mouse) return;
    model->settings.input_source[0] = 1;
    clear_pad(model, 0);
    apply_pad_mode_rule(model, 0);
    model->settings.mouse_enabled = on ? 1 : 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel* model, float sensitivity) {
    if (model) model->settings.mouse_sensitivity = clamp(sensitivity, 0.01f, 0.5f);
}

void launcher_model_toggle_mouse_invert_x(LauncherModel* model) {
    if (model) model->settings.mouse_invert_x = model->settings.mouse_invert_x ? 0 : 1;
}

void launcher_model_toggle_mouse_invert_y(LauncherModel* model) {
    if (model) model->settings.mouse_invert_y = model->settings.mouse_invert_y ? 0 : 1;
}

void launcher_model_set_mouse_bind(LauncherModel* model, int button, int action) {
    if (!model || button < 0 || button > 2) return;
    // Any negative action is stored as -1.
    model->settings.mouse_bind[button] = action < 0 ? -1 : action;
}

void launcher_model_set_gyro_sensitivity(LauncherModel* model, float sensitivity) {
    if (model && model->offer_gyro) model->settings.gyro_sensitivity = clamp(sensitivity, 0.25f, 4.0f);
}

void launcher_model_set_deadzone(LauncherModel* model, int player, int pct) {
    if (model) model->settings.deadzone_pct[clamp(player, 0, 7)] = clamp(pct, 0, 100);
}

void launcher_model_deadzone_delta(LauncherModel* model, int player, int delta) {
    if (!model) return;
    player = clamp(player, 0, 7);
    // The sum is clamped, so 95 with a delta of 10 gives 100.
    model->settings.deadzone_pct[player] = clamp(model->settings.deadzone_pct[player] + delta, 0, 100);
}

int launcher_model_begin_capture(LauncherModel* model, int button) {
    return launcher_model_begin_capture_slot(model, button, 0);
}

int launcher_model_begin_capture_slot(LauncherModel* model, int button, int slot) {
    if (!model) return 0;
    const int count = profile_button_count(model);
    // An invalid button starts nothing and returns the button count instead of 1.
    if (button < 0 || button >= count) return count;
    start_button_capture(model, button, slot == 1 ? 1 : 0, false);
    return 1;
}

int launcher_model_begin_pad_capture(LauncherModel* model, int button) {
    if (!model) return 0;
    const int count = profile_button_count(model);
    if (button < 0 || button >= count) {
        // A capture already running keeps its button but now waits for a pad code.
        if (model->capture.active) model->capture.pad = true;
        return count;
    }
    start_button_capture(model, button, 0, true);
    return 1;
}

void launcher_model_begin_assist_capture(LauncherModel* model, int action, bool pad) {
    // The action must lie below assist_count, and the capture's button field then holds the
    // action's index.
    if (!model || !model->allow_bind_edit || action < 0 || action >= model->assist_count) return;
    LauncherCapture& c = model->capture;
    c.active = true;
    c.assist = true;
    c.hotkey = false;
    c.pad = pad;
    c.button = action;
    c.slot = 0;
}

// Stores the code but leaves the capture active; ending it is up to the caller. A pad capture
// ignores keys, just as launcher_model_set_captured_pad ignores codes while a key is wanted.
void launcher_model_set_captured_key(LauncherModel* model, int code) {
    if (!model || !model->capture.active || model->capture.pad) return;
    const LauncherCapture& c = model->capture;
    if (c.assist) {
        if (c.button >= 0 && c.button < model->assist_count) model->settings.assist_key[c.button] = code;
        return;
    }
    // The player is read when the code arrives, not when the capture began.
    const int player = clamp(model->selected_player, 0, 7);
    if (c.button >= 0 && c.button < launcher_model_active_button_count(model, player)) {
        model->settings.key_bind[player][c.button] = code;
    }
}

void launcher_model_set_captured_pad(LauncherModel* model, int code) {
    if (!model || !model->capture.active || !model->capture.pad) return;
    const LauncherCapture& c = model->capture;
    if (c.assist) {
        if (c.button >= 0 && c.button < model->assist_count) model->settings.assist_pad[c.button] = code;
        return;
    }
    const int player = clamp(model->selected_player, 0, 7);
    if (c.button >= 0 && c.button < launcher_model_active_button_count(model, player)) {
        model->settings.pad_bind[player][c.button] = code;
    }
}

void launcher_model_cancel_capture(LauncherModel* model) {
    if (!model) return;
    LauncherCapture& c = model->capture;
    // Hotkey and camera captures have cancel functions of their own and are not ended here.
    c.active = c.assist = c.pad = c.map_all = c.wait_release = false;
    c.map_all_step = 0;
}

void launcher_model_begin_map_all(LauncherModel* model) {
    if (!model || !is_psx(model)) return;
    LauncherCapture& c = model->capture;
    c.map_all_step = 0;
    c.map_all = true;
    c.wait_release = false;
    // A gamepad player without a stored GUID is mapped by keyboard.
    const bool pad = gamepad_player_with_guid(model);
    if (profile_button_count(model) > 0) {
        start_button_capture(model, 0, 0, pad);
    } else if (c.active && pad) {
        c.pad = true;
    }
}

void launcher_model_map_all_advance(LauncherModel* model) {
    if (!model) return;
    LauncherCapture& c = model->capture;
    c.map_all_step += 1;
    // The order has 24 steps, 0 to 23; moving past the last one ends both the sequence and the
    // capture.
    if (c.map_all_step > 23) {
        c.map_all = c.pad = c.wait_release = false;
        c.map_all_step = 0;
        c.active = false;
        return;
    }
    // The step is a position in the order and not a button: step 4 asks for button 16, step 8 for
    // button 6.
    const int button = kPsxGamepadBindOrder[c.map_all_step];
    const bool pad = gamepad_player_with_guid(model);
    if (button >= profile_button_count(model)) {
        if (c.active && pad) c.pad = true;
        return;
    }
    start_button_capture(model, button, 0, pad);
    // Comes after start_button_capture, which does not set this flag. Only pad steps after the
    // first one get it.
    c.wait_release = pad;
}

void launcher_model_begin_hk_capture(LauncherModel* model, unsigned index) {
    if (!model || index > 17) return;
    LauncherCapture& c = model->capture;
    // With active off, the set_captured functions ignore incoming codes while a hotkey is awaited.
    c.active = false;
    c.camera = false;
    c.hotkey = true;
    c.hotkey_index = static_cast<int32_t>(index);
}

void launcher_model_cancel_hk_capture(LauncherModel* model) {
    if (model) model->capture.hotkey = false;
}

void launcher_model_begin_camera_capture(LauncherModel* model, unsigned action) {
    if (!model || action > 11) return;
    LauncherCapture& c = model->capture;
    // Camera and hotkey captures exclude each other, and clearing active stops a button capture.
    c.active = false;
    c.pad = false;
    c.hotkey = false;
    c.camera = true;
    c.camera_action = static_cast<int32_t>(action);
}

void launcher_model_cancel_camera_capture(LauncherModel* model) {
    if (model) model->capture.camera = false;
}

void launcher_model_reset_player_bindings(LauncherModel* model, int player) {
    if (!model || !model->allow_bind_edit || !model->has_defaults) return;
    player = clamp(player, 0, 7);
    // Copies one player's whole row, so buttons outside the current pad mode are reset as well.
    std::memcpy(model->settings.key_bind[player], model->defaults.key_bind[player],
                sizeof model->settings.key_bind[0]);
    std::memcpy(model->settings.pad_bind[player], model->defaults.pad_bind[player],
                sizeof model->settings.pad_bind[0]);
}

void launcher_model_reset_assist_bindings(LauncherModel* model) {
    if (!model || !model->allow_bind_edit) return;
    // All eight entries are reset, not just the first assist_count.
    for (int i = 0; i < 8; ++i) {
        model->settings.assist_key[i] = model->assist_default_keys[i];
        model->settings.assist_pad[i] = model->assist_default_pads[i];
    }
}

// Turning the option off takes effect at once; turning it on only raises the question, which
// skip_confirm or skip_cancel then answers.
void launcher_model_request_skip_toggle(LauncherModel* model) {
    if (!model) return;
    if (model->settings.skip_launcher) {
        model->settings.skip_launcher = 0;
    } else {
        model->skip_confirm = true;
    }
}

void launcher_model_skip_confirm(LauncherModel* model) {
    if (!model) return;
    model->settings.skip_launcher = 1;
    model->skip_confirm = false;
}

void launcher_model_skip_cancel(LauncherModel* model) {
    if (model) model->skip_confirm = false;
}

const char* launcher_model_player_src_label(const LauncherModel* model, int player) {
    if (!model) return "None";
    player = clamp(player, 0, 7);
    const int source = model->settings.input_source[player];
    if (source <= 0) return "None";
    if (source == 1) {
        // Only the first player can have the mouse, so the longer label is limited to index 0.
        return player == 0 && model->offer_mouse && model->settings.mouse_enabled ? "Keyboard + Mouse"
                                                                                  : "Keyboard";
    }
    const char* name = model->pad_name[player];
    // "Gamepad" is the placeholder set_source stores for a missing name, so the GUID is preferred
    // to it.
    if (name[0] && std::strcmp(name, "Gamepad") != 0) return name;
    if (model->settings.pad_guid[player][0]) return model->settings.pad_guid[player];
    return "Gamepad";
}
