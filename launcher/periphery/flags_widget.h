// Emoji and country flags in the netplay pages' texts. Each emoji cluster is
// replaced by a private code point (U+F0000 + sprite index) whose glyph is the
// cluster rendered to an image and placed in the font atlas by the frame loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/periphery/periphery_theme.h"

struct EmojiSprite {
    std::string text;
    int32_t codepoint;
    int32_t width, height;
    std::vector<uint8_t> pixels;  // RGBA
    bool ready;
    int32_t atlas_rect;  // -1 none
};

extern std::vector<EmojiSprite> g_emoji_sprites;
extern int32_t g_emoji_px;  // 0 until the first font build
extern int64_t g_emoji_sprite_bytes;
extern bool g_emoji_atlas_dirty;

// Display form of text (sprite code points for renderable clusters), cut to
// size - 1 bytes; returns the terminator.
char* emoji_display(const char* text, char* out, size_t size);
// Plain form (sprite code points back to their clusters) into 1,024 bytes.
void emoji_restore(const char* text, char* out);
// Text-edit callback that keeps an editor's buffer in display form.
int emoji_input_callback(ImGuiInputTextCallbackData* data);
// A two-letter country code as a flag (sheet or emoji), else "[CC]" in
// text_dim; a 6-pixel gap follows on the same line.
void np_draw_country_flag(const char* code, const PeripheryTheme& theme);

// Frame loop, at each font build: the sprites are rendered again at a new
// pixel size (within the 8 MiB budget); before building the atlas a glyph is
// registered in font for every ready sprite, centred on a line of size
// pixels; after building it the sprites' pixels are copied in.
void emoji_sprites_set_size(int32_t px);
void emoji_register_glyphs(ImFontAtlas* atlas, ImFont* font, float size);
void emoji_copy_glyph_pixels(ImFontAtlas* atlas);
// Forgets every sprite (tests).
void emoji_sprites_reset();
