// NES family ("nes" profile): the runner's keyboard file with four players'
// keys, the Zapper light-gun switches and twelve 3D-camera keys. Single
// changes go through launcher_ini_kv_write, so the rest of the file is kept.
#pragma once

#include <cstdint>

constexpr int kNesPlayers = 4;
constexpr int kNesRows = 8;
constexpr int kNesCameraKeys = 12;

extern const char* const kNesKbKeyName[kNesRows];
extern const char* const kNesCameraKeyName[kNesCameraKeys];

// Every call takes the file path first (null or empty = "keybinds.ini") and,
// except vel_nes_zapper_set, opens the store when it is not open yet.
void vel_nes_binds_init(const char* path);
int32_t vel_nes_binds_get(const char* path, int player, int row);
void vel_nes_binds_set(const char* path, int player, int row, int32_t code);
void vel_nes_binds_reset(const char* path, int player);
void vel_nes_zapper_get(const char* path, int* mouse, int* crosshair);
void vel_nes_zapper_set(const char* path, int mouse, int crosshair);
int32_t vel_nes_camera_bind_get(const char* path, int index);
void vel_nes_camera_bind_set(const char* path, int index, int32_t code);
void vel_nes_camera_bind_reset(const char* path);
void vel_nes_binds_forget_for_testing();
