// Emoji clusters in UTF-8 text (player names, lobby names, chat) and their
// rasterisation into small RGBA images for the netplay pages, with country
// flags taken from a sprite sheet of 26 x 26 cells when one is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

struct RecompLauncherCEmojiImage {
    int32_t width;
    int32_t height;
    uint8_t* pixels;  // width * height * 4, RGBA, straight alpha, top row first
};

int recomp_emoji_scan(const uint8_t* text, size_t length, size_t from, size_t* start, size_t* cluster_length);
int recomp_emoji_render(const char* cluster, size_t length, int pixel_size, RecompLauncherCEmojiImage* out);
void recomp_emoji_free(RecompLauncherCEmojiImage* image);
const char* recomp_emoji_backend_name();
int recomp_emoji_backend_available();
// The colour-emoji rasteriser of this platform. This build has no colour
// emoji text renderer, so it renders nothing and the backend reports "none".
int recomp_emoji_render_freetype(const char* cluster, size_t length, int pixel_size,
                                 RecompLauncherCEmojiImage* out);
const char* recomp_emoji_freetype_name();

// Flag sheet.
int recomp_emoji_flags_load(const char* path);
int recomp_emoji_flags_available();
int recomp_emoji_flags_has(int first, int second);
int recomp_emoji_flags_code(const char* text, size_t length, char* first, char* second);
int recomp_emoji_flags_render(int first, int second, int pixel_height, RecompLauncherCEmojiImage* out);
