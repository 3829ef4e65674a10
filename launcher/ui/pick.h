// Requests for a file or folder from the user: the desktop's dialog first,
// the launcher's own browser when the desktop has none. The answer always
// comes through the request's callback, a null path meaning cancelled.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_records.h"
#include "launcher/ui/theme.h"

struct PickRequest {
    int kind = 0;  // 0 open a file, 1 save a file, 2 choose a folder
    std::string title;
    std::vector<std::string> patterns;
    std::string description;
    std::string start_path;
    bool in_wizard = false;
    std::function<void(const char*)> on_pick;
};

// Set once a desktop dialog reported that it cannot run.
extern bool g_native_picker_failed;

void ui_pick(LauncherModel* model, PickRequest request);
void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                  const char* description, std::function<void(const char*)> on_pick);
void ui_pick_folder(LauncherModel* model, const char* title, std::function<void(const char*)> on_pick);

// The built-in browser: one request at a time.
void open_builtin_picker(LauncherModel* model, PickRequest request);
bool builtin_picker_open();
bool builtin_picker_in_wizard();
void draw_builtin_rom_picker_contents(LauncherModel* model, const LauncherTheme& theme, bool in_popup);
bool builtin_picker_matches(const char* path);
void builtin_picker_finish(const char* path);
// The folder shown, the file-name field and the problem line (for tests).
const char* builtin_picker_dir();
const char* builtin_picker_name();
const char* builtin_picker_message();
// Closes the browser without answering (a new window starts with none open).
void builtin_picker_reset();
