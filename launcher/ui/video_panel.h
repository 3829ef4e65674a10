// The display panel's rows and the shader preset list (shared with other
// layouts and the tests).
#pragma once

#include <string>
#include <vector>

#include "launcher/launcher_records.h"
#include "launcher/ui/theme.h"

struct ShaderPresetEntry {
    std::string name;
    std::string path;  // generic form, forward slashes
};
extern std::vector<ShaderPresetEntry> g_shader_presets;

void row_window_scale(LauncherModel* model, const LauncherTheme& theme);
void row_fullscreen(LauncherModel* model, const LauncherTheme& theme);
void row_run_ahead(LauncherModel* model, const LauncherTheme& theme);
void draw_aspect_row(LauncherModel* model, const LauncherTheme& theme);
void draw_shader_row(LauncherModel* model, const LauncherTheme& theme);
void refresh_shader_presets();
bool shader_path_matches(const char* preset, const char* stored);
