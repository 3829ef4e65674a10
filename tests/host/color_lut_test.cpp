// Colour-correction tables: the reference colours of each screen model, the
// name lookup and the per-pixel conversion.
#include "host/color_lut.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace tarnwick::runtime;

namespace {

// Three bytes per colour, red first, so index 0x001F starts at byte 31 * 3 = 93. The raw model has
// a null table, so it must not be passed here.
std::array<int, 3> entry(const ColorLut& lut, int index) {
    const uint8_t* e = lut.table() + index * 3;
    return {e[0], e[1], e[2]};
}

// A negative darkness asks for the model's own default: the darkness test below gets the same
// unlit entry from it as from 0.7.
ColorLut make(ScreenKind kind, int target = 0, double darkness = -1) {
    ColorSettings s;
    s.kind = kind;
    s.target = target;
    s.darkness = darkness;
    return ColorLut(s);
}

}  // namespace

TEST(ColorLut, RawIsIdentityAndCopies) {
    const ColorLut lut = make(ScreenKind::Raw);
    EXPECT_TRUE(lut.identity());
    EXPECT_EQ(lut.table(), nullptr);
    const uint8_t src[6] = {1, 2, 3, 250, 128, 7};
    uint8_t dst[6] = {};
    lut.map_rgb888(src, dst, 2, 1);
    EXPECT_EQ(0, std::memcmp(src, dst, 6));
    // Overlapping copy moves the bytes as a whole.
    uint8_t buf[9] = {1, 2, 3, 4, 5, 6, 0, 0, 0};
    // Source and destination share bytes 3 to 5. A plain forward byte loop would read back what it
    // had just written and give 1 2 3 three times, so the copy has to cope with overlap as memmove
    // does.
    lut.map_rgb888(buf, buf + 3, 2, 1);
    const uint8_t want[9] = {1, 2, 3, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(buf, want, 9));
}

// One expected table entry. The index packs red in bits 0 to 4, green in 5 to 9 and blue in 10 to
// 14, so 0 is black, 0x7FFF is white and 0x001F is full red.
struct ReferenceColour {
    ScreenKind kind;
    int target;
    int index;
    std::array<int, 3> rgb;
};

TEST(ColorLut, ReferenceColoursOfEveryModel) {
    // Black and white pin both ends of each corrected model; only the classic white is tinted. The
    // two full-red rows differ in target alone and show that it changes the table.
    const ReferenceColour cases[] = {
        {ScreenKind::Unlit, 0, 0, {66, 66, 66}},
        {ScreenKind::Frontlit, 0, 0, {48, 48, 48}},
        {ScreenKind::Backlit, 0, 0, {7, 7, 7}},
        {ScreenKind::Classic, 0, 0, {0, 0, 0}},
        {ScreenKind::Unlit, 0, 0x7FFF, {245, 245, 245}},
        {ScreenKind::Frontlit, 0, 0x7FFF, {245, 245, 245}},
        {ScreenKind::Backlit, 0, 0x7FFF, {248, 248, 248}},
        {ScreenKind::Classic, 0, 0x7FFF, {252, 238, 242}},
        {ScreenKind::Backlit, 0, 0x001F, {243, 50, 10}},
        {ScreenKind::Backlit, 1, 0x001F, {224, 70, 39}},
    };
    for (const auto& c : cases) {
        const ColorLut lut = make(c.kind, c.target);
        ASSERT_FALSE(lut.identity());
        EXPECT_EQ(entry(lut, c.index), c.rgb)
            << "kind " << static_cast<int>(c.kind) << " target " << c.target << " index " << c.index;
    }
}

// Compares entry 0x2108, a dark grey with 8 of 31 in each channel: 8 + 8 * 32 + 8 * 1024.
TEST(ColorLut, DarknessChangesTheLitModelsOnly) {
    // Darkness 0.7 is the unlit default; darkness above 1 counts as 1.
    EXPECT_EQ(entry(make(ScreenKind::Unlit, 0, 0.7), 0x2108), entry(make(ScreenKind::Unlit), 0x2108));
    EXPECT_EQ(entry(make(ScreenKind::Unlit, 0, 5.0), 0x2108), entry(make(ScreenKind::Unlit, 0, 1.0), 0x2108));
    EXPECT_NE(entry(make(ScreenKind::Frontlit, 0, 0.0), 0x2108), entry(make(ScreenKind::Frontlit), 0x2108));
    EXPECT_EQ(entry(make(ScreenKind::Backlit, 0, 0.9), 0x2108), entry(make(ScreenKind::Backlit), 0x2108));
    // Target 1 is passed along with the darkness, so this also holds the classic model to ignoring
    // the target at this grey.
    EXPECT_EQ(entry(make(ScreenKind::Classic, 1, 0.9), 0x2108), entry(make(ScreenKind::Classic), 0x2108));
}

TEST(ColorLut, NamesAreExactAndCaseSensitive) {
    const std::pair<const char*, ScreenKind> good[] = {{"raw", ScreenKind::Raw},
                                                       {"unlit", ScreenKind::Unlit},
                                                       {"frontlit", ScreenKind::Frontlit},
                                                       {"backlit", ScreenKind::Backlit},
                                                       {"classic", ScreenKind::Classic}};
    for (const auto& [name, kind] : good) {
        ScreenKind k = ScreenKind::Classic;
        // Start from a value other than the expected one; otherwise a lookup that returned true
        // without writing k would pass.
        if (kind == ScreenKind::Classic) k = ScreenKind::Raw;
        EXPECT_TRUE(screen_kind_from_name(name, k)) << name;
        EXPECT_EQ(k, kind) << name;
    }
    for (const char* bad : {"Raw", "back lit", "", "unlit ", "CLASSIC"}) {
        // A failed lookup must leave k as it was, so a caller can preload a default.
        ScreenKind k = ScreenKind::Backlit;
        EXPECT_FALSE(screen_kind_from_name(bad, k)) << bad;
        EXPECT_EQ(k, ScreenKind::Backlit) << bad;
    }
}

TEST(ColorLut, PixelsAreLookedUpByTheirTopFiveBits) {
    // The low three bits drop out: 255 >> 3 = 31, 128 >> 3 = 16, 7 >> 3 = 0.
    EXPECT_EQ(ColorLut::index_of(255, 128, 7), 31 | 16 << 5 | 0 << 10);
    const ColorLut lut = make(ScreenKind::Backlit);
    const uint8_t src[6] = {255, 128, 7, 0, 0, 0};
    uint8_t dst[6];
    lut.map_rgb888(src, dst, 2, 1);
    // The outer parentheses keep the preprocessor from splitting the macro argument at the commas
    // in the array type and its braces.
    EXPECT_EQ((std::array<int, 3>{dst[0], dst[1], dst[2]}), entry(lut, 31 | 16 << 5));
    EXPECT_EQ((std::array<int, 3>{dst[3], dst[4], dst[5]}), (std::array<int, 3>{7, 7, 7}));
    // In place works too, and an empty picture writes nothing.
    std::vector<uint8_t> buf(src, src + 6);
    // With source and destination the same, all three bytes of a pixel must be read before the
    // first is written, since the index needs all of them.
    lut.map_rgb888(buf.data(), buf.data(), 2, 1);
    EXPECT_EQ(0, std::memcmp(buf.data(), dst, 6));
    uint8_t untouched[3] = {9, 9, 9};
    lut.map_rgb888(src, untouched, 0, 5);
    EXPECT_EQ(untouched[0], 9);
}

TEST(ColorLut, MatrixHelpers) {
    // sRGB primaries give the well-known RGB-to-XYZ matrix; its inverse undoes it.
    const Mat3 m = rgb_to_xyz(kSrgb);
    EXPECT_NEAR(m.m[0][0], 0.4124, 1e-3);
    EXPECT_NEAR(m.m[1][1], 0.7152, 1e-3);
    EXPECT_NEAR(m.m[2][2], 0.9505, 1e-3);
    EXPECT_NEAR(m.m[1][0] + m.m[1][1] + m.m[1][2], 1.0, 1e-9);  // white has luminance 1
    const Mat3 inv = mat_inverse(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            // Row i of the matrix times column j of its inverse.
            for (int k = 0; k < 3; ++k) v += m.m[i][k] * inv.m[k][j];
            EXPECT_NEAR(v, i == j ? 1.0 : 0.0, 1e-12);
        }
}
