// Reader for the reference screenshots, returned as RGB24.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qmtest {

// False when the file is missing or not a PNG.
bool read_png_rgb24(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb);

}  // namespace qmtest
