/*
 * Builds a table that turns each of the 32768 possible 15-bit colours into three output bytes,
 * imitating a chosen screen. The constructor does the costly floating-point work once; map_rgb888
 * then needs only a lookup per pixel. Raw builds no table and copies pixels through. Classic uses
 * a fixed channel mix, while the other kinds go through linear light and a matrix between two sets
 * of primaries.
 */
#include "host/color_lut.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick::runtime {

// Each set holds x, y pairs for red, green, blue and then white. All four share one white point,
// so the conversion between them keeps neutral greys neutral.
const Primaries kSrgb = {{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290}};
const Primaries kDisplayP3 = {{0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.3290}};
const Primaries kScreenA = {{0.4925, 0.31, 0.315, 0.4825, 0.1625, 0.1925, 0.3127, 0.3290}};
const Primaries kScreenB = {{0.6191, 0.3454, 0.3269, 0.6003, 0.1436, 0.0893, 0.3127, 0.3290}};

bool screen_kind_from_name(std::string_view name, ScreenKind& out) {
    static constexpr std::string_view kNames[] = {"raw", "unlit", "frontlit", "backlit", "classic"};
    // The position in kNames is cast straight to ScreenKind, so the names must stay in the
    // enumerators' order.
    for (int i = 0; i < 5; ++i) {
        if (name == kNames[i]) {
            out = static_cast<ScreenKind>(i);
            return true;
        }
    }
    return false;
}

// Cofactors divided by the determinant. The matrix must not be singular, as a zero determinant is
// not checked for.
Mat3 mat_inverse(const Mat3& a) {
    const auto& m = a.m;
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    const double inv = 1.0 / det;
    Mat3 r;
    r.m[0][0] = c00 * inv;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    r.m[1][0] = c01 * inv;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    r.m[2][0] = c02 * inv;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    return r;
}

static Mat3 mat_mul(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Builds a column per primary with Y set to 1, then scales the columns so that equal full red,
// green and blue add up to the white point. Every y coordinate must be nonzero.
Mat3 rgb_to_xyz(const Primaries& p) {
    Mat3 m;
    for (int j = 0; j < 3; ++j) {
        const double x = p.v[2 * j], y = p.v[2 * j + 1];
        m.m[0][j] = x / y;
        m.m[1][j] = 1.0;
        m.m[2][j] = (1.0 - x - y) / y;
    }
    const double wx = p.v[6], wy = p.v[7];
    const double white[3] = {wx / wy, 1.0, (1.0 - wx - wy) / wy};
    const Mat3 inv = mat_inverse(m);
    double s[3];
    for (int i = 0; i < 3; ++i)
        s[i] = inv.m[i][0] * white[0] + inv.m[i][1] * white[1] + inv.m[i][2] * white[2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] *= s[j];
    return m;
}

static uint8_t store_component(double v) {
    if (v < 0) return 0;
    // Adding 0.5 before the cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<uint8_t>(std::min(1.0, v) * 255.0 + 0.5);
}

static double srgb_encode(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

ColorLut::ColorLut(const ColorSettings& s) {
    if (s.kind == ScreenKind::Raw) return;
    identity_ = false;
    table_ = std::make_unique<uint8_t[]>(32768 * 3);
    uint8_t* out = table_.get();

    if (s.kind == ScreenKind::Classic) {
        // The mix weights sum to more than 255 (305 for red, 270 for green, 280 for blue), so
        // white would exceed 1 without this factor. With it, white comes out as 252, 238, 242.
        const double dim = 255.0 / 280.0;
        for (int i = 0; i < 32768; ++i) {
            const double r = std::pow((i & 31) / 31.0, 4.0);
            const double g = std::pow(((i >> 5) & 31) / 31.0, 4.0);
            const double b = std::pow(((i >> 10) & 31) / 31.0, 4.0);
            out[i * 3 + 0] = store_component(std::pow((255 * r + 50 * g) / 255.0, 1 / 2.2) * dim);
            out[i * 3 + 1] = store_component(std::pow((10 * r + 230 * g + 30 * b) / 255.0, 1 / 2.2) * dim);
            out[i * 3 + 2] = store_component(std::pow((50 * r + 10 * g + 220 * b) / 255.0, 1 / 2.2) * dim);
        }
        return;
    }

    const Primaries* source = &kScreenA;
    double white_scale = 0.91, gamma = 2.2, lift = 0.0;
    if (s.kind == ScreenKind::Unlit || s.kind == ScreenKind::Frontlit) {
        const bool unlit = s.kind == ScreenKind::Unlit;
        // A negative darkness asks for the kind's default. Unlit then gets gamma 2.2 + 1.6 * 0.7 =
        // 3.32 and Frontlit 2.44; values above 1 are capped.
        double darkness = s.darkness < 0 ? (unlit ? 0.7 : 0.15) : std::min(1.0, s.darkness);
        gamma = 2.2 + 1.6 * darkness;
        lift = unlit ? 0.055 : 0.03;
    } else {
        source = &kScreenB;
        white_scale = 0.935;
        lift = 0.002;
    }
    const Primaries& target = s.target == 1 ? kDisplayP3 : kSrgb;
    // The right-hand matrix acts first: source RGB to XYZ, then XYZ to target RGB.
    const Mat3 t = mat_mul(mat_inverse(rgb_to_xyz(target)), rgb_to_xyz(*source));

    for (int i = 0; i < 32768; ++i) {
        const double c[3] = {(i & 31) / 31.0, ((i >> 5) & 31) / 31.0, ((i >> 10) & 31) / 31.0};
        double l[3];
        for (int k = 0; k < 3; ++k) l[k] = std::min(1.0, std::pow(c[k], gamma) * white_scale);
        for (int k = 0; k < 3; ++k) {
            double v = t.m[k][0] * l[0] + t.m[k][1] * l[1] + t.m[k][2] * l[2];
            // Colours outside the target's range can leave the matrix below 0 or above 1; they are
            // clamped before the lift so that black lands exactly on it.
            v = std::clamp(v, 0.0, 1.0);
            // Raises black to lift while 1 stays 1. Unlit black becomes 0.055 in linear light,
            // stored as 66 after encoding.
            v = v * (1.0 - lift) + lift;
            out[i * 3 + k] = store_component(srgb_encode(v));
        }
    }
}

void ColorLut::map_rgb888(const uint8_t* src, uint8_t* dst, int w, int h) const {
    if (w <= 0 || h <= 0) return;
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (!table_) {
        // memmove allows the two buffers to overlap.
        if (src != dst) std::memmove(dst, src, pixels * 3);
        return;
    }
    const uint8_t* t = table_.get();
    for (size_t p = 0; p < pixels; ++p) {
        // All three source bytes are read before any is written, so src and dst may be the same
        // buffer.
        const uint8_t* e = t + index_of(src[p * 3], src[p * 3 + 1], src[p * 3 + 2]) * 3;
        dst[p * 3] = e[0];
        dst[p * 3 + 1] = e[1];
        dst[p * 3 + 2] = e[2];
    }
}

}  // namespace tarnwick::runtime
