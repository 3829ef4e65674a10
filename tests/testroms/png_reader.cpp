/*
 * Decodes a PNG through stb_image, which converts the pixels to three channels whatever the file
 * holds, then copies them into the caller's vector; a failed load leaves the outputs untouched.
 */
#include "png_reader.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace qmtest {

bool read_png_rgb24(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (pixels == nullptr) return false;
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    rgb->assign(pixels, pixels + size_t(w) * size_t(h) * 3);
    stbi_image_free(pixels);
    return true;
}

}  // namespace qmtest
