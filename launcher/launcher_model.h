// The launcher model's core: building the model from the host record and the
// settings block, handing the settings back, the current view, and the game
// selection (choosing a file, naming, measuring and identifying it, and the
// discs of a multi-disc set).
#pragma once

#include "launcher/launcher_records.h"

void launcher_model_init(LauncherModel* model, const RecompLauncherCSettings* settings,
                         const RecompLauncherCHostConfig* host, const char* rom_path);
void launcher_model_commit(LauncherModel* model, RecompLauncherCSettings* out);

void launcher_model_set_view(LauncherModel* model, unsigned view);
void launcher_model_open_config(LauncherModel* model, int player);

// Chooses the game file (null or "" clears it); returns the MSU-1 offer.
bool launcher_model_set_rom(LauncherModel* model, const char* path);
const char* launcher_model_rom_path(LauncherModel* model);
const char* launcher_model_effective_rom_path(LauncherModel* model);
bool launcher_model_rom_verified(const LauncherModel* model);

int launcher_model_disc_count(const LauncherModel* model);
int launcher_model_disc_selected(const LauncherModel* model);
int launcher_model_disc_number(const LauncherModel* model, int i);
const char* launcher_model_disc_label(LauncherModel* model, int i);
const char* launcher_model_disc_path(const LauncherModel* model, int i);
const char* launcher_model_disc_suggested_name(const LauncherModel* model, int i);
bool launcher_model_disc_ready(const LauncherModel* model, int i);
int launcher_model_discs_ready_count(const LauncherModel* model);
void launcher_model_select_disc(LauncherModel* model, int i);
void launcher_model_set_disc_path(LauncherModel* model, int i, const char* path);
int launcher_model_autofill_sibling_discs(LauncherModel* model);

// ASCII case-insensitive equality of two texts (null reads as empty).
bool lps_streq_ci(const char* a, const char* b);
