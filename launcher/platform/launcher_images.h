// The launcher's pictures: image files (TGA and PNG among others) decoded to
// RGBA and uploaded as OpenGL textures, optionally with a colour key that
// makes the background colour transparent.
#pragma once

#include <cstdint>

struct LauncherTexture {
    uint32_t id;  // GL texture name; 0 = none
    int width, height;
};

// Width x height x 4 bytes, rows top to bottom, RGBA; null on any failure
// (the outputs are written only on success). Release with launcher_image_free.
unsigned char* launcher_image_load_rgba(const char* path, int* width, int* height);
void launcher_image_free(unsigned char* pixels);

// Texture operations need the launcher's GL context to be current. On failure
// the record is all zero.
LauncherTexture* launcher_texture_load(LauncherTexture* texture, const char* path);
// Pixels whose largest RGB channel distance from the top-left pixel is at most
// tolerance (negative counts as 0) become transparent.
LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* texture, const char* path, int tolerance);
void launcher_texture_free(LauncherTexture* texture);
