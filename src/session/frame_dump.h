// Frame dumps: an RGB24 picture written as PNG (stored deflate blocks, with
// its own CRC-32 and Adler-32, no image library) or as a 24-bit BMP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

bool write_png(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height);
bool write_bmp(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height);

// The whole PNG file in memory, as write_png writes it.
std::vector<uint8_t> encode_png(const uint8_t* rgb, uint32_t width, uint32_t height);

}  // namespace tarnwick
