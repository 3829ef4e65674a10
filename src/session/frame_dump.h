// Frame dumps: an RGB24 picture written as PNG (stored deflate blocks, with
// its own CRC-32 and Adler-32, no image library) or as a 24-bit BMP. A file
// is replaced whole or not at all: a full disk leaves the old picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// False with the system's reason in *error when the picture was not written.
bool write_png(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
               std::string* error = nullptr);
bool write_bmp(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
               std::string* error = nullptr);

// The whole PNG file in memory, as write_png writes it.
std::vector<uint8_t> encode_png(const uint8_t* rgb, uint32_t width, uint32_t height);

}  // namespace tarnwick
