// The sidecar files rom.cfg, disc.cfg and bios.cfg (one path per line, beside
// the program and in the working folder) that carry the user's choices between
// starts, the patched-ROM cache, and the MSU-1 patch offer.
#pragma once

#include <cstddef>

#include "launcher/launcher_records.h"

// Looks for a sidecar of that name (working folder, then the program's
// folder); true with the existing file it names in out (1,024 bytes).
bool lm_try_cached_rom_name(const char* name, char* out);
void lm_persist_setup_sidecars(LauncherModel* model);
void lm_persist_cart_rom(LauncherModel* model);
void lm_write_sidecar_in_dir(const char* dir, const char* name, const char* value);
bool lm_cache_candidate_path(const char* dir, const char* name, char* out, size_t size);

// Name of the patched-ROM cache entry for a source image and a patch digest:
// folder, source SHA-1, "-", patch SHA-1, the source's extension (or ".rom").
// False when it does not fit in 511 characters.
bool lm_patch_cache_name(const char* dir, const char* source_sha1, const char* patch_sha1,
                         const char* source_path, char* out, size_t size);

void launcher_model_set_rom_patch(LauncherModel* model, const char* path);
void launcher_model_clear_rom_patch(LauncherModel* model);
void launcher_model_toggle_rom_patch(LauncherModel* model);
// 1 go on (patched image ready or no patch), 0 stop with patch_status set.
int launcher_model_prepare_rom_patch(LauncherModel* model);

void launcher_model_apply_msu1_patch(LauncherModel* model);
void launcher_model_skip_msu1_patch(LauncherModel* model);
