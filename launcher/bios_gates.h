// The BIOS verdict through the host's verifier, the "Switch BIOS?" and "not
// ready to Play" prompts, and the gates the front end asks before enabling
// Play, setup's finish and the BIOS regeneration.
#pragma once

#include "launcher/launcher_records.h"

void launcher_model_refresh_bios_status(LauncherModel* model);
void launcher_model_set_bios_path(LauncherModel* model, const char* path);
void launcher_model_request_bios_path(LauncherModel* model, const char* path);
void launcher_model_bios_confirm_accept(LauncherModel* model);
void launcher_model_bios_confirm_cancel(LauncherModel* model);

bool launcher_model_bios_blocks_play(const LauncherModel* model);
void launcher_model_bios_play_prompt(LauncherModel* model);
void launcher_model_bios_play_use_openbios(LauncherModel* model);
void launcher_model_bios_play_cancel(LauncherModel* model);
void launcher_model_bios_play_generate(LauncherModel* model);

bool launcher_model_can_launch(const LauncherModel* model);

bool launcher_model_setup_media_confirm_only(const LauncherModel* model);
bool launcher_model_setup_needs_bios_regen(const LauncherModel* model);
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* model);
bool launcher_model_can_start_bios_regen(const LauncherModel* model);
void launcher_model_setup_start_bios_regen(LauncherModel* model);
bool launcher_model_can_finish_setup(const LauncherModel* model);
void launcher_model_finish_setup(LauncherModel* model);
bool launcher_model_netplay_disc_ok(const LauncherModel* model);
