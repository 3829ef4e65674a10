// Gamepad bindings kept in an INI file (normally input.ini) shared with a
// console family's runner: a shared mapping for every pad and one mapping per
// known pad, keyed by its SDL joystick GUID. Everything family-specific comes
// from a PadBindSpec. The store rewrites only its own sections ([gamepads],
// [mapping], [mapping.<guid>]) and keeps every other line of the file.
#pragma once

struct PadBindSpec {
    const char* const* field_names;  // bindable inputs, in file order
    const char* const* defaults;     // default source per input (null = unbound)
    int field_count;                 // at most 24 are used
    int cardinal_count;              // inputs in the group of the four directions
    int default_deadzone;            // 0-100
    int key_width;                   // key column width; 0 or less = computed
    const char* header;              // top of a file without foreign lines
    const char* const* markers;      // null-terminated; prefixes of the current layout
    int first_cardinal;
};

// Every operation takes the store's PadBindSpec and the file path (null = "input.ini") first
// and loads the store when needed, so any of them may create or rewrite the file.
void vel_pad_binds_init(const PadBindSpec* spec, const char* path);
void vel_pad_binds_remember(const PadBindSpec* spec, const char* path, const char* guid, const char* name,
                            int deadzone);
void vel_pad_binds_save_profile(const PadBindSpec* spec, const char* path, const char* guid, const char* name,
                                int name_custom, int deadzone);
void vel_pad_binds_rename(const PadBindSpec* spec, const char* path, const char* guid, const char* name);
void vel_pad_binds_delete(const PadBindSpec* spec, const char* path, const char* guid);
// kind 1: SDL controller button code; kind 2: SDL controller axis code with a
// direction (negative "-", else "+"); any other kind unbinds.
void vel_pad_binds_set(const PadBindSpec* spec, const char* path, const char* guid, int input, int kind,
                       int code, int direction);
void vel_pad_binds_reset(const PadBindSpec* spec, const char* path, const char* guid);
void vel_pad_binds_label(const PadBindSpec* spec, const char* path, const char* guid, int input, char* out,
                         int size);
int vel_pad_binds_known_count(const PadBindSpec* spec, const char* path);
int vel_pad_binds_known_at(const PadBindSpec* spec, const char* path, int position, char* guid_out,
                           int guid_size, char* name_out, int name_size);
void vel_pad_binds_name(const PadBindSpec* spec, const char* path, const char* guid, char* out, int size);
int vel_pad_binds_name_is_custom(const PadBindSpec* spec, const char* path, const char* guid);
int vel_pad_binds_deadzone(const PadBindSpec* spec, const char* path, const char* guid);
// The folder part of path (through its last separator) followed by file_name.
void vel_pad_binds_sibling_path(const char* path, const char* file_name, char* out, int size);
// Back to the state before any store was opened (tests).
void vel_pad_binds_forget_for_testing();
