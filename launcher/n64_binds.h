// N64 family ("n64" profile): the runner's input.cfg (two sources per input
// for the keyboard and for the one controller mapping shared by all pads) and
// the pad spec with which the shared pad binds store keeps per-pad profiles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/pad_binds_store.h"

constexpr int kN64Inputs = 18;

extern const char* const kN64InputKey[kN64Inputs];
extern const PadBindSpec kN64PadSpec;

// input.cfg store: device 0 keyboard, 1 controller; slots 0-1. The path names
// input.cfg (null or empty = "input.cfg"). Kinds: 0 none, 1 key, 2 button,
// 3 axis+, 4 axis-, 5 joybtn, 6 joyaxis+, 7 joyaxis-.
void vel_n64_binds_init(const char* path);
void vel_n64_binds_get(const char* path, int device, int input, int slot, int* kind, int* code);
void vel_n64_binds_set(const char* path, int device, int input, int slot, int kind, int code);
void vel_n64_binds_reset_device(const char* path, int device);
void vel_n64_binds_label(int kind, int code, char* out, size_t size);
void vel_n64_pad_binds_path(const char* cfg_path, char* out, int size);
void vel_n64_binds_forget_for_testing();

void vel_n64_pad_binds_init(const char* path);
void vel_n64_pad_binds_source(const char* path, const char* guid, int input, char* out, int size);
void vel_n64_pad_binds_set(const char* path, const char* guid, int input, int kind, int code, int direction);
void vel_n64_pad_binds_reset(const char* path, const char* guid);
void vel_n64_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
void vel_n64_pad_binds_save_profile(const char* path, const char* guid, const char* name, int name_custom,
                                    int deadzone);
void vel_n64_pad_binds_rename(const char* path, const char* guid, const char* name);
void vel_n64_pad_binds_delete(const char* path, const char* guid);
int vel_n64_pad_binds_known_count(const char* path);
int vel_n64_pad_binds_known_at(const char* path, int position, char* guid_out, int guid_size, char* name_out,
                               int name_size);
void vel_n64_pad_binds_name(const char* path, const char* guid, char* out, int size);
int vel_n64_pad_binds_name_is_custom(const char* path, const char* guid);
int vel_n64_pad_binds_deadzone(const char* path, const char* guid);
