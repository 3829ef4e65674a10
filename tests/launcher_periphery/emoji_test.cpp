// The emoji cluster scanner and the country-flag sheet.
#include "launcher/emoji.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// UTF-8 of one code point.
std::string u8(uint32_t c) {
    // Picks the byte count by range, then stores six bits per continuation byte. U+20E3 takes the
    // three-byte branch and becomes E2 83 A3; U+1F600 takes the four-byte one and becomes F0 9F 98
    // 80. The argument has to be a real code point, since surrogates and values above 0x10FFFF are
    // not rejected.
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// Plain characters such as '#' can be mixed with code points, since both convert to uint32_t.
std::string seq(std::initializer_list<uint32_t> cps) {
    std::string s;
    for (uint32_t c : cps) s += u8(c);
    return s;
}

// Every cluster of the text as (start, length) pairs.
std::vector<std::pair<size_t, size_t>> clusters(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> out;
    size_t from = 0, start = 0, len = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    // The scanner reports start as an offset from the beginning of the text, not from the resume
    // point, so the next search begins at start + len. The loop ends only because each reported
    // cluster has a nonzero length; a zero length at the resume point would repeat forever.
    while (recomp_emoji_scan(p, text.size(), from, &start, &len)) {
        out.emplace_back(start, len);
        from = start + len;
    }
    return out;
}

using Clusters = std::vector<std::pair<size_t, size_t>>;

TEST(EmojiScan, ClusterTable) {
    // Regional indicators run from U+1F1E6 for A, so U, twenty letters on, is 0x1F1FA.
    const uint32_t RI_U = 0x1F1FA, RI_S = 0x1F1F8, RI_A = 0x1F1E6;
    struct Case {
        const char* name;
        std::string text;
        Clusters expected;
    };
    // Offsets and lengths are in UTF-8 bytes, not code points. Thumbs up, VS16 and a skin tone
    // give 4 + 3 + 4 = 11, and the tag sequence is seven four-byte code points, 28. When a
    // sequence is incomplete the cluster shrinks to its valid head: a tag run with no cancel tag
    // keeps only the 4-byte flag, and the tags after it start no cluster.
    const Case cases[] = {
        {"keycap", seq({'#', 0x20E3}), {{0, 4}}},
        {"keycap with VS16", seq({'#', 0xFE0F, 0x20E3}), {{0, 7}}},
        {"hash alone", "#", {}},
        {"hash with VS16 only", seq({'#', 0xFE0F}), {}},
        {"digit keycap after text", seq({'a', '7', 0x20E3}), {{1, 4}}},
        {"flag pair", seq({RI_U, RI_S}), {{0, 8}}},
        {"single indicator", seq({RI_U}), {{0, 4}}},
        {"three indicators", seq({RI_U, RI_S, RI_A}), {{0, 8}, {8, 4}}},
        {"thumbs up with skin tone", seq({0x1F44D, 0x1F3FD}), {{0, 8}}},
        {"thumbs up, VS16, skin tone", seq({0x1F44D, 0xFE0F, 0x1F3FD}), {{0, 11}}},
        {"two skin tones", seq({0x1F3FD, 0x1F3FD}), {{0, 4}, {4, 4}}},
        {"tag sequence", seq({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F}), {{0, 28}}},
        {"tag run without cancel", seq({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067}), {{0, 4}}},
        {"heart without VS16", seq({0x2764}), {}},
        {"heart with VS16", seq({0x2764, 0xFE0F}), {{0, 6}}},
        {"heart, VS16, skin tone", seq({0x2764, 0xFE0F, 0x1F3FB}), {{0, 10}}},
        {"ZWJ sequence", seq({0x1F600, 0x200D, 0x1F600}), {{0, 11}}},
        {"trailing ZWJ", seq({0x1F600, 0x200D, 'a'}), {{0, 4}}},
        {"invalid byte before emoji", std::string("\xFF\x80", 2) + seq({0x1F600}), {{2, 4}}},
        {"truncated sequence before emoji", std::string("\xF0\x9F", 2) + seq({0x1F600}), {{2, 4}}},
        {"library's own set: U+26C9 needs VS16", seq({0x26C9}), {}},
        {"library's own set: U+26EB with VS16", seq({0x26EB, 0xFE0F}), {{0, 6}}},
        {"presentation set: U+231A", seq({'x', 0x231A, 'y'}), {{1, 3}}},
        {"plain text", "hello", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(clusters(c.text), c.expected) << c.name;

    // A null text, a null output pointer and a start offset equal to the size must each report no
    // cluster.
    size_t s = 0, l = 0;
    EXPECT_EQ(recomp_emoji_scan(nullptr, 4, 0, &s, &l), 0);
    const std::string smile = seq({0x1F600});
    EXPECT_EQ(recomp_emoji_scan(reinterpret_cast<const uint8_t*>(smile.data()), 4, 0, nullptr, &l), 0);
    EXPECT_EQ(recomp_emoji_scan(reinterpret_cast<const uint8_t*>(smile.data()), 4, 4, &s, &l), 0);
}

TEST(EmojiRender, NoColourRendererHereAndBadArgumentsRenderNothing) {
    EXPECT_STREQ(recomp_emoji_freetype_name(), "none");
    EXPECT_STREQ(recomp_emoji_backend_name(), "none");
    EXPECT_EQ(recomp_emoji_backend_available(), 0);
    // Starts with a nonzero size so that the zero width below proves the failed render reset the
    // image.
    RecompLauncherCEmojiImage img{7, 7, nullptr};
    const std::string smile = seq({0x1F600});
    EXPECT_EQ(recomp_emoji_render(smile.data(), smile.size(), 0, &img), 0);
    EXPECT_EQ(recomp_emoji_render(smile.data(), smile.size(), 16, &img), 0);
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.pixels, nullptr);
    recomp_emoji_free(nullptr);
}

class FlagSheet : public TempDirTest {};

// A sheet of 26 x 26 cells where only (U, S) and (F, R) are painted.
}  // namespace
// Declared at global scope, between two stretches of the unnamed namespace, to get external
// linkage. Inside that namespace the name would be local to this file and a definition elsewhere
// would not match it.
void write_flag_sheet(const char* path, int width, int height);
namespace {

TEST_F(FlagSheet, LoadsLooksUpAndScales) {
    EXPECT_EQ(recomp_emoji_flags_load(""), 0);
    EXPECT_EQ(recomp_emoji_flags_load("missing.png"), 0);
    // 26 cells each way make every cell 100 x 50 pixels, which is why the renders below are twice
    // as wide as high.
    write_flag_sheet("flags.png", 2600, 1300);
    ASSERT_EQ(recomp_emoji_flags_load("flags.png"), 1);
    EXPECT_EQ(recomp_emoji_flags_available(), 1);
    // Lookup ignores letter case, and a character that is not a letter is answered with 0.
    EXPECT_EQ(recomp_emoji_flags_has('u', 's'), 1);
    EXPECT_EQ(recomp_emoji_flags_has('U', 'S'), 1);
    EXPECT_EQ(recomp_emoji_flags_has('1', 'S'), 0);
    EXPECT_EQ(recomp_emoji_flags_has('D', 'E'), 0) << "a fully transparent cell with colour bytes is absent";

    char a = 0, b = 0;
    const std::string us = seq({0x1F1FA, 0x1F1F8});
    EXPECT_EQ(recomp_emoji_flags_code(us.data(), us.size(), &a, &b), 1);
    EXPECT_EQ(a, 'U');
    EXPECT_EQ(b, 'S');
    // U+1F1E5 is one below the indicator for A, so this checks the lower edge of the accepted
    // range.
    const std::string below = seq({0x1F1FA, 0x1F1E5});
    EXPECT_EQ(recomp_emoji_flags_code(below.data(), below.size(), &a, &b), 0);

    RecompLauncherCEmojiImage img{};
    // Height 25 halves the 100 x 50 cell, so each output column covers two source columns. The red
    // and green halves meet at source column 50, exactly between output columns 24 and 25.
    ASSERT_EQ(recomp_emoji_flags_render('U', 'S', 25, &img), 1);
    EXPECT_EQ(img.width, 50);
    EXPECT_EQ(img.height, 25);
    // Left half of the cell is opaque red, right half transparent green:
    // no green bleeds into the edge column.
    EXPECT_EQ(img.pixels[0], 255);
    EXPECT_EQ(img.pixels[3], 255);
    // Pixels are four bytes, red, green, blue, alpha, so this is column 49 of the first row. Its
    // green must be 0 as well as its alpha: the colour stored under transparent source pixels may
    // not reach the output.
    const uint8_t* right = img.pixels + (49) * 4;
    EXPECT_EQ(right[3], 0);
    EXPECT_EQ(right[1], 0);
    const uint8_t* last_red = img.pixels + 24 * 4;  // source columns 48-49
    EXPECT_EQ(last_red[0], 255);
    EXPECT_EQ(last_red[1], 0);
    const uint8_t* first_clear = img.pixels + 25 * 4;  // source columns 50-51
    EXPECT_EQ(first_clear[3], 0);
    EXPECT_EQ(first_clear[1], 0);
    recomp_emoji_free(&img);
    EXPECT_EQ(img.pixels, nullptr);

    // The renderer takes a flag from the sheet even without a colour renderer.
    ASSERT_EQ(recomp_emoji_render(us.data(), us.size(), 13, &img), 1);
    // The width follows from the requested height, 13 x 2 = 26.
    EXPECT_EQ(img.height, 13);
    EXPECT_EQ(img.width, 26);
    recomp_emoji_free(&img);
    EXPECT_EQ(recomp_emoji_flags_render('D', 'E', 25, &img), 0);
    EXPECT_EQ(recomp_emoji_flags_render('U', 'S', 0, &img), 0);

    // 2601 does not divide into 26 whole columns, so the load is refused.
    write_flag_sheet("odd.png", 2601, 1300);
    EXPECT_EQ(recomp_emoji_flags_load("odd.png"), 0);
    EXPECT_EQ(recomp_emoji_flags_has('U', 'S'), 1) << "the earlier sheet stays loaded";
}

}  // namespace
