// Genesis family ("genesis" profile): the [input.p1]..[input.p4] sections of
// the runner's settings file, one key and one pad source per button of a
// six-button pad. Every other line of the file is the runner's and is kept.
#pragma once

#include <cstdint>

constexpr int kGenPlayers = 4;
constexpr int kGenButtons = 12;

extern const char* const kGenKeyName[kGenButtons];

// Every call takes the file path first (null or empty = "settings.ini") and
// loads the store (without writing) when it is not loaded yet. Pad kinds:
// 0 unbound, 1 controller button, 2 controller axis (direction -1 or +1).
void vel_genesis_binds_init(const char* path);
int32_t vel_genesis_binds_get_key(const char* path, int player, int button);
void vel_genesis_binds_get_pad(const char* path, int player, int button, int* kind, int* code,
                               int* direction);
void vel_genesis_binds_set_key(const char* path, int player, int button, int32_t code);
void vel_genesis_binds_set_pad(const char* path, int player, int button, int kind, int code, int direction);
void vel_genesis_binds_reset(const char* path, int player);
void vel_genesis_binds_forget_for_testing();
