/*
 * Checks how a gba::GbaBios accepts or refuses a 16384-byte image and what its reads return
 * afterwards. The file-loading tests share a fixture that builds a patterned image and its digest,
 * write variants to a scratch directory, and compare the result, error text, digest and readable
 * bytes. The remaining tests need no file: one passes an image from memory with a ready digest,
 * the other fills the data array directly to test read widths and bounds. Reads depend on the
 * loaded flag, so bytes may be present in the object and still read as zero.
 */
#include "gba/bios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gba/sha1.h"

namespace {

namespace fs = std::filesystem;

class BiosLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory carries the running test's name, so tests of this fixture don't overwrite
        // or delete each other's files when run at the same time.
        dir_ = fs::path(::testing::TempDir()) /
               ("bios_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        image_.resize(gba::kBiosSize);
        // The i >> 8 term shifts each 256-byte block by one: i * 7 alone would repeat every 256
        // bytes, but here byte 0 is 0 and byte 256 is 1.
        for (size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        digest_ = gba::sha1(image_.data(), image_.size()).hex();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir_ / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // An empty vector skips the write, yet opening with "wb" has already created or truncated
        // the file, which gives the zero-length case its input.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    fs::path dir_;
    std::vector<uint8_t> image_;
    std::string digest_;
};

TEST_F(BiosLoad, WrongSizesAreRefusedWithTheirSize) {
    // One byte over, one byte under and an empty file pin the check to exact equality.
    const std::pair<size_t, const char*> cases[] = {
        {16385, "BIOS size mismatch: expected 16384 bytes, got 16385"},
        {16383, "BIOS size mismatch: expected 16384 bytes, got 16383"},
        {0, "BIOS size mismatch: expected 16384 bytes, got 0"},
    };
    for (const auto& [size, text] : cases) {
        std::vector<uint8_t> bytes(size, 0x5A);
        const std::string path = write_file("sized.bin", bytes);
        gba::GbaBios bios;
        std::string error;
        EXPECT_FALSE(bios.load_from_file(path, "", &error));
        EXPECT_EQ(error, text);
        EXPECT_FALSE(bios.loaded);
        EXPECT_TRUE(bios.sha1_hex.empty()) << "no digest unless an image of the right size was read";
    }
}

TEST_F(BiosLoad, MissingFileNamesThePath) {
    const std::string path = (dir_ / "absent.bin").string();
    gba::GbaBios bios;
    std::string error;
    EXPECT_FALSE(bios.load_from_file(path, "", &error));
    EXPECT_EQ(error, "open failed: " + path);
}

TEST_F(BiosLoad, EmptyOrMatchingDigestLoads) {
    const std::string path = write_file("bios.bin", image_);
    std::string upper = digest_;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // A digest made of decimal digits alone would have no upper-case form, and the third pass
    // below would then test nothing new.
    ASSERT_NE(upper, digest_);
    // Upper-case configuration names the same image as lower case.
    for (const std::string& expected : {std::string(), digest_, upper}) {
        // A new object per pass keeps an earlier success from standing in for this one.
        gba::GbaBios bios;
        std::string error;
        EXPECT_TRUE(bios.load_from_file(path, expected, &error))
            << "expected '" << expected << "': " << error;
        EXPECT_TRUE(bios.loaded);
        EXPECT_EQ(bios.sha1_hex, digest_);
        // Each byte is widened before shifting so the shifts happen in unsigned 32-bit arithmetic.
        // Bytes 00, 07, 0E, 15 give 0x150E0700.
        const uint32_t first_word = uint32_t{image_[0]} | (uint32_t{image_[1]} << 8) |
                                    (uint32_t{image_[2]} << 16) | (uint32_t{image_[3]} << 24);
        EXPECT_EQ(bios.read32(0), first_word);
    }
}

TEST_F(BiosLoad, MismatchKeepsImageButReadsZero) {
    const std::string path = write_file("bios.bin", image_);
    // Forty characters is the full length of a SHA-1 in hex, so this mismatch comes from content
    // and not from length.
    const std::string wrong(40, '0');
    gba::GbaBios bios;
    std::string error;
    EXPECT_FALSE(bios.load_from_file(path, wrong, &error));
    EXPECT_EQ(error, "BIOS SHA-1 mismatch: got " + digest_ + " expected " + wrong);
    EXPECT_FALSE(bios.loaded);
    EXPECT_EQ(bios.sha1_hex, digest_);
    EXPECT_EQ(bios.data[1], image_[1]) << "the image stays in data";
    // image_[1] is 7, so a zero here shows the read being withheld, not the stored byte.
    EXPECT_EQ(bios.read8(1), 0u);
    EXPECT_EQ(bios.read32(0), 0u);

    // A digest that only differs in length is no match either.
    EXPECT_FALSE(bios.load_from_file(path, digest_ + "0", nullptr));
    EXPECT_FALSE(bios.load_from_file(path, digest_.substr(0, 39), nullptr));
}

TEST_F(BiosLoad, NullErrorPointerGivesTheSameResult) {
    const std::string good = write_file("bios.bin", image_);
    const std::string bad = write_file("short.bin", std::vector<uint8_t>(100));
    gba::GbaBios bios;
    // The same object goes through two failures before the good load, so a refusal must not block
    // a later success.
    EXPECT_FALSE(bios.load_from_file(bad, "", nullptr));
    EXPECT_FALSE(bios.load_from_file((dir_ / "absent.bin").string(), "", nullptr));
    EXPECT_TRUE(bios.load_from_file(good, digest_, nullptr));
}

TEST_F(BiosLoad, FailedReloadUnloadsThePreviousImage) {
    const std::string good = write_file("bios.bin", image_);
    gba::GbaBios bios;
    // Stops the test if the first load fails, since the checks below only mean something once an
    // image was in place.
    ASSERT_TRUE(bios.load_from_file(good, "", nullptr));
    EXPECT_FALSE(bios.load_from_file((dir_ / "absent.bin").string(), "", nullptr));
    EXPECT_FALSE(bios.loaded);
    EXPECT_TRUE(bios.sha1_hex.empty());
    EXPECT_EQ(bios.read8(0), 0u);
}

// An image read and digested already is taken with its digest as given;
// only the size is checked.
TEST(BiosCheckedImage, IsTakenWithItsDigestAndASizeCheck) {
    gba::GbaBios bios;
    std::string error;
    const std::vector<uint8_t> image(gba::kBiosSize, 0x5A);
    // The digest text is not even hex, which shows that it is stored without being computed or
    // compared.
    ASSERT_TRUE(bios.load_from_checked_image(image.data(), image.size(), "kept digest", &error));
    EXPECT_TRUE(bios.loaded);
    EXPECT_EQ(bios.sha1_hex, "kept digest");
    // 0x3FFC is the last address where a whole word fits, covering bytes 0x3FFC to 0x3FFF.
    EXPECT_EQ(bios.read32(0x3FFC), 0x5A5A5A5Au);
    EXPECT_FALSE(bios.load_from_checked_image(image.data(), image.size() - 1, "kept digest", &error));
    EXPECT_EQ(error, "BIOS size mismatch: expected 16384 bytes, got 16383");
    EXPECT_FALSE(bios.loaded);
    EXPECT_EQ(bios.read8(0), 0u);
}

TEST(BiosRead, LittleEndianWithoutAlignmentInsideTheImageOnly) {
    gba::GbaBios bios;
    // Each byte holds the low eight bits of its own address, so expected values can be worked out
    // by hand: a word at 0x13 takes 13, 14, 15, 16 and reads 0x16151413.
    for (uint32_t i = 0; i < gba::kBiosSize; ++i) bios.data[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(bios.read32(0x10), 0u) << "nothing loaded";
    bios.loaded = true;

    struct Case {
        int width;
        uint32_t addr;
        uint32_t want;
    };
    // A read that crosses the end gives zero as a whole, not the bytes that still fit: four bytes
    // at 0x3FFD would reach 0x4000. The addresses near 0xFFFFFFFF guard against wraparound, as
    // 0xFFFFFFFE + 4 is 2 in 32 bits and would pass a plain end-address comparison.
    const Case cases[] = {
        {1, 0x0000, 0x00},   {1, 0x3FFF, 0xFF},       {1, 0x4000, 0},          {1, 0xFFFFFFFF, 0},
        {2, 0x0010, 0x1110}, {2, 0x0011, 0x1211},     {2, 0x3FFE, 0xFFFE},     {2, 0x3FFF, 0},
        {2, 0xFFFFFFFF, 0},  {4, 0x0010, 0x13121110}, {4, 0x0013, 0x16151413}, {4, 0x3FFC, 0xFFFEFDFC},
        {4, 0x3FFD, 0},      {4, 0x3FFF, 0},          {4, 0xFFFFFFFE, 0},
    };
    for (const Case& c : cases) {
        const uint32_t got = c.width == 1   ? bios.read8(c.addr)
                             : c.width == 2 ? bios.read16(c.addr)
                                            : bios.read32(c.addr);
        EXPECT_EQ(got, c.want) << "width " << c.width << " at 0x" << std::hex << c.addr;
    }
}

}  // namespace
