// PlayStation family ("psx" profile): the runner's keyboard file (two key
// slots per DualShock input, five players) and the pad spec with which the
// shared pad binds store keeps input.ini for this family.
#pragma once

#include <cstdint>

#include "launcher/pad_binds_store.h"

constexpr int kPsxPlayers = 5;
constexpr int kPsxRows = 24;

extern const char* const kPsxKbKeyName[kPsxRows];
extern const int32_t kPsxDefaults[kPsxRows];
extern const PadBindSpec kPsxPadSpec;

// Keyboard store. Every call takes the keyboard file's path (null or empty =
// "keybinds.ini"); every call but init loads the store first when needed.
void vel_psx_binds_init(const char* path);
int32_t vel_psx_binds_get(const char* path, int player, int row);
void vel_psx_binds_set(const char* path, int player, int row, int32_t code);
int32_t vel_psx_binds_get_slot(const char* path, int player, int row, int slot);
void vel_psx_binds_set_slot(const char* path, int player, int row, int slot, int32_t code);
void vel_psx_binds_save(const char* path);
void vel_psx_binds_reset(const char* path, int player);
// Forgets the loaded state (tests start each case from a fresh store).
void vel_psx_binds_forget_for_testing();

// The pad binds store with kPsxPadSpec.
void vel_psx_pad_binds_init(const char* path);
void vel_psx_pad_binds_label(const char* path, const char* guid, int input, char* out, int size);
void vel_psx_pad_binds_set(const char* path, const char* guid, int input, int kind, int code, int direction);
void vel_psx_pad_binds_reset(const char* path, const char* guid);
void vel_psx_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
void vel_psx_pad_binds_save_profile(const char* path, const char* guid, const char* name, int name_custom,
                                    int deadzone);
void vel_psx_pad_binds_rename(const char* path, const char* guid, const char* name);
void vel_psx_pad_binds_delete(const char* path, const char* guid);
int vel_psx_pad_binds_known_count(const char* path);
int vel_psx_pad_binds_known_at(const char* path, int position, char* guid_out, int guid_size, char* name_out,
                               int name_size);
void vel_psx_pad_binds_name(const char* path, const char* guid, char* out, int size);
int vel_psx_pad_binds_name_is_custom(const char* path, const char* guid);
int vel_psx_pad_binds_deadzone(const char* path, const char* guid);
