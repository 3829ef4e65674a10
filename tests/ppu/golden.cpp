/*
 * Compares a rendered RGB frame with a stored PNG, or rewrites the PNG when QM_UPDATE_GOLDEN asks
 * for it. An empty string means success; other results are messages for the failing test to print.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scene.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace ppu_test {

std::string check_golden(const std::string& name, const std::vector<uint8_t>& frame, int width, int height) {
    const std::string path = std::string(QM_SOURCE_DIR) + "/tests/ppu/golden/" + name + ".png";
    const char* update = std::getenv("QM_UPDATE_GOLDEN");
    // Unset, empty or starting with '0' means compare.
    if (update && update[0] && update[0] != '0') {
        if (!stbi_write_png(path.c_str(), width, height, 3, frame.data(), width * 3)) return "cannot write " + path;
        std::printf("golden image rewritten: %s\n", path.c_str());
        return {};
    }
    int w = 0, h = 0, comp = 0;
    // Forces three channels, so the data lines up with the frame whatever the PNG holds.
    unsigned char* img = stbi_load(path.c_str(), &w, &h, &comp, 3);
    if (!img) return "missing golden image " + path + " (run with QM_UPDATE_GOLDEN=1 to create it)";
    std::string result;
    // Sizes must match first, since the loop indexes both buffers by width and height.
    if (w != width || h != height) {
        result = "size " + std::to_string(w) + "x" + std::to_string(h) + " != " + std::to_string(width) + "x" +
                 std::to_string(height);
    } else {
        int diffs = 0;
        for (int i = 0; i < width * height * 3; ++i) {
            if (img[i] != frame[static_cast<size_t>(i)]) {
                if (!diffs) {
                    // Three bytes per pixel: at width 240, byte 723 is pixel 241, so x=1 y=1.
                    const int p = i / 3;
                    result = "first difference at x=" + std::to_string(p % width) + " y=" + std::to_string(p / width);
                }
                ++diffs;
            }
        }
        if (diffs) result += ", " + std::to_string(diffs) + " differing bytes";
    }
    stbi_image_free(img);
    return result;
}

}  // namespace ppu_test
