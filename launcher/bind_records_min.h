// The few launcher records the bind layer and the scripted driver read (the
// system profile's id and buttons, the model's window state and label tables)
// and the model services they call. The full records live with the launcher
// model; these declarations carry the same names and types for what is used here.
#pragma once

#include <cstdint>

struct LauncherPadButton {
    const char* name;
    int32_t index;
};

struct LauncherSystemProfile {
    const char* id;
    const char* name;
    const LauncherPadButton* buttons;
    int32_t button_count;
};

struct LauncherModel {
    const LauncherSystemProfile* profile;
    int32_t result_action;  // 0 none, 1 Play, 2 Quit, 3 relaunch
    uint32_t view;
    int32_t selected_player;  // 0..7
    char bind_label[8][24][32];
    char bind_alt_label[8][24][32];
    char pad_label[8][24][32];
    char camera_label[12][32];
    char hotkey_label[18][32];
};

// Start-up timing mark (one line on standard error when switched on).
void launcher_boot_timing_mark(const char* label);

// Model operations the scripted driver calls.
void launcher_model_set_view(LauncherModel* model, unsigned view);
int launcher_model_begin_capture(LauncherModel* model, int button);
void launcher_model_begin_hk_capture(LauncherModel* model, unsigned index);
