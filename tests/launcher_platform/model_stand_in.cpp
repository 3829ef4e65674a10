// Stand-ins for the launcher model services the platform calls, recording
// what they were asked so the driver's tests can check it.
#include "model_stand_in.h"

StandInCalls g_stand_in;

void launcher_boot_timing_mark(const char* label) {
    g_stand_in.marks += std::string(label ? label : "?") + ";";
}

void launcher_model_set_view(LauncherModel* model, unsigned view) {
    if (model && view <= 9) model->view = view;
}

int launcher_model_begin_capture(LauncherModel*, int button) {
    g_stand_in.capture_button = button;
    return 1;
}

void launcher_model_begin_hk_capture(LauncherModel*, unsigned index) {
    g_stand_in.hotkey_index = static_cast<int>(index);
}
