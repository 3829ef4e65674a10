#include "png_reader.h"

#include <cstdlib>

#include "headless_machine.h"

#ifdef QM_HAVE_ZLIB
#include <zlib.h>
#endif

namespace qmtest {

namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint8_t paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

}  // namespace

bool read_png_rgb24(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb) {
#ifndef QM_HAVE_ZLIB
    return false;
#else
    std::vector<uint8_t> file;
    if (!read_file_bytes(path, &file) || file.size() < 33) return false;
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (int k = 0; k < 8; ++k) {
        if (file[k] != kSig[k]) return false;
    }
    uint32_t w = 0, h = 0, channels = 0;
    std::vector<uint8_t> idat;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        uint32_t len = be32(&file[at]);
        std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        if (at + 12 + len > file.size()) return false;
        const uint8_t* data = &file[at + 8];
        if (type == "IHDR") {
            w = be32(data);
            h = be32(data + 4);
            if (data[8] != 8 || data[12] != 0) return false;  // 8-bit, non-interlaced
            if (data[9] == 2) {
                channels = 3;
            } else if (data[9] == 6) {
                channels = 4;
            } else {
                return false;
            }
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data, data + len);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + len;
    }
    if (w == 0 || h == 0 || channels == 0) return false;
    const size_t stride = size_t(w) * channels;
    std::vector<uint8_t> raw((stride + 1) * h);
    uLongf raw_len = raw.size();
    if (uncompress(raw.data(), &raw_len, idat.data(), idat.size()) != Z_OK || raw_len != raw.size())
        return false;
    std::vector<uint8_t> img(stride * h);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* src = &raw[y * (stride + 1) + 1];
        uint8_t* dst = &img[y * stride];
        const uint8_t* up = y > 0 ? &img[(y - 1) * stride] : nullptr;
        for (size_t x = 0; x < stride; ++x) {
            int a = x >= channels ? dst[x - channels] : 0;
            int b = up ? up[x] : 0;
            int c = (up && x >= channels) ? up[x - channels] : 0;
            int v = src[x];
            switch (filter) {
                case 0:
                    break;
                case 1:
                    v += a;
                    break;
                case 2:
                    v += b;
                    break;
                case 3:
                    v += (a + b) / 2;
                    break;
                case 4:
                    v += paeth(a, b, c);
                    break;
                default:
                    return false;
            }
            dst[x] = static_cast<uint8_t>(v);
        }
    }
    rgb->resize(size_t(w) * h * 3);
    for (size_t p = 0; p < size_t(w) * h; ++p) {
        for (int k = 0; k < 3; ++k) (*rgb)[p * 3 + k] = img[p * channels + k];
    }
    *width = w;
    *height = h;
    return true;
#endif
}

}  // namespace qmtest
