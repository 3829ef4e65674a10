// The keyboard binds file keybinds.ini: which key drives each controller
// button for two players. The launcher edits it here; the game session reads
// the same file when it starts. One process-wide table behind plain functions.
#pragma once

#include <cstdint>

// Rows of the file, in file order; every row number below is one of these.
enum : unsigned {
    kKeybindRowA,
    kKeybindRowB,
    kKeybindRowX,
    kKeybindRowY,
    kKeybindRowL,
    kKeybindRowR,
    kKeybindRowStart,
    kKeybindRowSelect,
    kKeybindRowUp,
    kKeybindRowDown,
    kKeybindRowLeft,
    kKeybindRowRight,
    kKeybindRowL2,
    kKeybindRowR2,
    kKeybindRowL3,
    kKeybindRowR3,
    kKeybindRowCount
};

// Player arguments: 2 selects player 2, anything else player 1.
// Chooses the file (keybinds.ini in the folder of the hint, else in the working
// directory), then merges it into the table or writes the defaults when it is missing.
void velui_keybinds_init(const char* path_hint);
// Two players x 16 codes (SDL scancodes, 0 unbound), player 1 first.
int32_t* velui_keybinds_get();
unsigned velui_keybinds_button_count();
const char* velui_keybinds_button_name(unsigned row);
int32_t velui_keybinds_get_button(int player, unsigned row);
void velui_keybinds_set_button(int player, unsigned row, int32_t code);
void velui_keybinds_reset_player(int player);
// Writes the table to the file; false when the file was left as it was (a
// full disk, a read-only folder, something that is not a settings file in
// its place), with the message on the error stream and in
// velui_keybinds_save_error.
bool velui_keybinds_save();
// The last failed save's message for the user; empty after a save.
const char* velui_keybinds_save_error();
// 12-bit mask of the player's held keys: bit 0 r, 1 l, 2 x, 3 a, 4 right, 5 left,
// 6 down, 7 up, 8 start, 9 select, 10 y, 11 b.
uint32_t velui_keybinds_read_player(const uint8_t* keyboard_state, int player);
