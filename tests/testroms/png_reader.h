// Minimal reader for the reference screenshots: 8-bit RGB or RGBA,
// non-interlaced PNG, returned as RGB24.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qmtest {

// False when the file is missing, in another format, or zlib is not
// available to this build.
bool read_png_rgb24(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb);

}  // namespace qmtest
