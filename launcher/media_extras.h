// Media extras: the battery save (import and clear, keeping a backup), the
// game password, memory cards, multitap, transfer paks, MSU-1, the solar
// sensor, HD packs, integer scaling, the light gun and the virtual stylus.
#pragma once

#include <cstdint>

#include <string>

#include "launcher/launcher_records.h"

// The battery save replaced by Import or Clear is kept first: the latest as
// "<save>.bak", older ones as "<save>.bak.2" up to "<save>.bak.<N>", N being
// kSaveBackupsKept; the oldest beyond that is dropped.
inline constexpr int kSaveBackupsKept = 5;
// The name of the n-th most recent backup (1 = "<save>.bak").
std::string launcher_save_backup_name(const std::string& save, int n);

// Both return false (with status_text set) when the save was left as it was.
bool launcher_model_import_sram(LauncherModel* model, const char* path);
bool launcher_model_clear_sram(LauncherModel* model);

void launcher_model_password_reload(LauncherModel* model);
void launcher_model_password_commit(LauncherModel* model, const char* text);

void launcher_model_set_memcard_path(LauncherModel* model, unsigned slot, const char* path);
void launcher_model_toggle_memcard(LauncherModel* model, unsigned slot);
uint16_t launcher_model_memcard_blocks_used(const LauncherModel* model, unsigned slot);

bool launcher_model_multitap_available(const LauncherModel* model);
bool launcher_model_multitap_enabled(const LauncherModel* model);
void launcher_model_toggle_multitap(LauncherModel* model);
int launcher_model_visible_player_count(const LauncherModel* model);
bool launcher_model_multitap_analog_available(const LauncherModel* model);
bool launcher_model_multitap_analog_enabled(const LauncherModel* model);
void launcher_model_toggle_multitap_analog(LauncherModel* model);

int launcher_model_pak_ports(const LauncherModel* model);
void launcher_model_set_tpak_rom(LauncherModel* model, int port, const char* path);
void launcher_model_set_tpak_save(LauncherModel* model, int port, const char* path);
void launcher_model_clear_tpak(LauncherModel* model, int port);
bool launcher_model_tpak_enabled(const LauncherModel* model, int port);
void launcher_model_toggle_tpak(LauncherModel* model, int port);
void lm_inspect_tpak(LauncherModel* model, int port);

void launcher_model_toggle_msu1(LauncherModel* model);
void launcher_model_set_msu1_dir(LauncherModel* model, const char* dir);
void launcher_model_set_solar_zip(LauncherModel* model, const char* zip);
void launcher_model_set_solar_country(LauncherModel* model, const char* country);
void launcher_model_set_solar_source(LauncherModel* model, int source);
void launcher_model_set_solar_manual_step(LauncherModel* model, int step);
void launcher_model_set_solar_full_sun(LauncherModel* model, int watts);
void launcher_model_toggle_integer_scale(LauncherModel* model);
void launcher_model_toggle_hdpack(LauncherModel* model);
void launcher_model_set_hdpack_dir(LauncherModel* model, const char* dir);
void launcher_model_toggle_zapper_mouse(LauncherModel* model);
void launcher_model_toggle_zapper_crosshair(LauncherModel* model);
bool launcher_model_virtual_stylus_available(const LauncherModel* model);
bool launcher_model_virtual_stylus_enabled(const LauncherModel* model);
void launcher_model_toggle_virtual_stylus(LauncherModel* model);
