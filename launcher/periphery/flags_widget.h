// Country flags and emoji in the netplay pages' texts.
#pragma once

#include <cstddef>

#include "launcher/periphery/periphery_theme.h"

// Copies text for display: emoji clusters the renderer cannot draw are kept
// as they are; the result is cut to size - 1 bytes on a character boundary.
void emoji_display(const char* text, char* out, size_t size);
// A two-letter country code as a flag from the sheet (height of a text line),
// else the code in brackets in text_dim; nothing for an empty code. Leaves the
// cursor on the same line.
void np_draw_country_flag(const char* code, const PeripheryTheme& theme);
