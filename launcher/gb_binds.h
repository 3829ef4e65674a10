// Game Boy and Game Boy Color families ("gb", "gbc"): the keyboard lines of
// the runner's preferences file, two keys per button for one player. A key
// drives at most one button slot at a time.
#pragma once

#include <cstdint>

constexpr int kGbButtons = 8;

extern const char* const kGbActionName[kGbButtons];

// Every call takes the file path first; a null path works in memory only.
void vel_gb_binds_init(const char* path);
int32_t vel_gb_binds_get_slot(const char* path, unsigned button, unsigned slot);
int32_t vel_gb_binds_get(const char* path, unsigned button);
void vel_gb_binds_set_slot(const char* path, unsigned button, unsigned slot, int32_t code);
void vel_gb_binds_set(const char* path, unsigned button, int32_t code);
void vel_gb_binds_reset(const char* path);
void vel_gb_binds_forget_for_testing();
