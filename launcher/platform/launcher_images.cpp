/*
 * Turns image files into RGBA pixels or OpenGL textures. Both routes go through one decoder, which
 * reads the whole file into memory and has stb_image expand it to four channels. The texture
 * loaders share one upload routine, in which a negative tolerance means no colour key. Pixels
 * returned to a caller belong to that caller, while those of a texture are freed right after the
 * upload.
 */
#include "launcher/platform/launcher_images.h"

#include <SDL_opengl.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/host_files.h"
#include "runtime/regular_file.h"

namespace {

unsigned char* decode(const char* path, int* width, int* height) {
    if (!path || !*path) return nullptr;
    // Through the launcher's reader: a regular file of an asset's size,
    // never waited on.
    std::string bytes;
    if (!tarnwick::read_regular_file(path, kLmMaxAssetBytes, &bytes).ok() || bytes.empty()) return nullptr;
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds; channels receives the file's own count
    // and is not used further.
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (pixels && (w <= 0 || h <= 0)) {
        stbi_image_free(pixels);
        pixels = nullptr;
    }
    if (pixels) {
        *width = w;
        *height = h;
    }
    return pixels;
}

// The key is copied from the top-left pixel, so the image must have at least one pixel; decode
// ensures that by rejecting empty sizes.
void apply_colour_key(unsigned char* pixels, int width, int height, int tolerance) {
    const int kr = pixels[0], kg = pixels[1], kb = pixels[2];
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        unsigned char* px = pixels + i * 4;
        // The distance is the largest single channel difference. With a key of 255, 0, 255, a
        // pixel of 250, 4, 255 is 5 away: transparent at tolerance 5, kept at 4.
        const int distance = std::max({std::abs(px[0] - kr), std::abs(px[1] - kg), std::abs(px[2] - kb)});
        if (distance <= tolerance) px[3] = 0;
    }
}

LauncherTexture* load_impl(LauncherTexture* texture, const char* path, int tolerance) {
    if (!texture) return texture;
    *texture = LauncherTexture{};
    int w = 0, h = 0;
    unsigned char* pixels = decode(path, &w, &h);
    if (!pixels) return texture;
    if (tolerance >= 0) apply_colour_key(pixels, w, h, tolerance);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The decoded rows follow each other without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL's default minifying filter expects mipmaps. Only level 0 is uploaded, so without this
    // setting the texture would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // glTexImage2D has copied the pixels by the time it returns, so the buffer can go.
    stbi_image_free(pixels);
    *texture = LauncherTexture{id, w, h};
    return texture;
}

}  // namespace

unsigned char* launcher_image_load_rgba(const char* path, int* width, int* height) {
    int w = 0, h = 0;
    unsigned char* pixels = decode(path, &w, &h);
    if (pixels) {
        if (width) *width = w;
        if (height) *height = h;
    }
    return pixels;
}

void launcher_image_free(unsigned char* pixels) {
    if (pixels) stbi_image_free(pixels);
}

LauncherTexture* launcher_texture_load(LauncherTexture* texture, const char* path) {
    return load_impl(texture, path, -1);
}

LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* texture, const char* path, int tolerance) {
    // Raising negative values to 0 matters here, because load_impl would take them as a request
    // for no key at all.
    return load_impl(texture, path, std::max(tolerance, 0));
}

void launcher_texture_free(LauncherTexture* texture) {
    if (!texture || texture->id == 0) return;
    const GLuint id = texture->id;
    glDeleteTextures(1, &id);
    // Clearing the id makes a second call on the same record do nothing.
    texture->id = 0;
}
