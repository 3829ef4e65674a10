// The launcher's plain-function entry: a host hands over a title, its
// settings block and its host record and gets back what the user decided.
#pragma once

#include <cstddef>

#include "launcher/launcher_records.h"

// 0 Play, 1 Quit, 2 failure (no window, or the picker self-test ran), 3 relaunch.
int recomp_launcher_run_window(const char* title, RecompLauncherCSettings* settings,
                               const RecompLauncherCHostConfig* host, const char* base_dir,
                               const char* initial_rom, char* effective_rom, size_t effective_rom_size);
void recomp_launcher_set_preserve_sdl(int preserve);
int recomp_launcher_relaunch_exe(char* out, size_t out_size);
