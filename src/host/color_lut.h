// Colour correction for the game picture: a 32,768-entry table that maps each
// 15-bit GBA colour to the RGB24 colour imitating a chosen handheld screen on a
// modern display. Built once when the window opens; applied per presented frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace tarnwick::runtime {

enum class ScreenKind : int { Raw = 0, Unlit = 1, Frontlit = 2, Backlit = 3, Classic = 4 };

struct ColorSettings {
    ScreenKind kind = ScreenKind::Raw;
    double darkness = -1.0;  // negative: the model's own default
    int target = 0;          // 1 = Display P3 primaries, anything else sRGB
};

// CIE xy chromaticities of red, green, blue and white, x before y.
struct Primaries {
    double v[8];
};

struct Mat3 {
    double m[3][3];
};

extern const Primaries kSrgb;
extern const Primaries kDisplayP3;
extern const Primaries kScreenA;  // unlit and front-lit screens
extern const Primaries kScreenB;  // back-lit screen

// Exact, case-sensitive: "raw", "unlit", "frontlit", "backlit", "classic".
// Any other text returns false and leaves `out` unchanged.
bool screen_kind_from_name(std::string_view name, ScreenKind& out);

Mat3 rgb_to_xyz(const Primaries& p);
Mat3 mat_inverse(const Mat3& a);

class ColorLut {
public:
    explicit ColorLut(const ColorSettings& settings);

    bool identity() const { return identity_; }
    // 32,768 x 3 bytes (red, green, blue), null for the raw screen.
    const uint8_t* table() const { return table_.get(); }

    // Converts w x h RGB24 pixels. Without a table the bytes are copied
    // (overlap allowed) unless src and dst are the same buffer.
    void map_rgb888(const uint8_t* src, uint8_t* dst, int w, int h) const;

    static int index_of(uint8_t r, uint8_t g, uint8_t b) { return (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10; }

private:
    std::unique_ptr<uint8_t[]> table_;
    bool identity_ = true;
};

}  // namespace tarnwick::runtime
