// The PNG and BMP writers: block layout of the stored deflate stream, the
// checksums, a decode with stb, BMP row padding and unwritable paths.
#include "session/frame_dump.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <sys/stat.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/scratch_dir.h"

namespace {

// PNG stores its numbers with the high byte first. The top byte is widened to unsigned before the
// shift, since a byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
// The same for BMP, which stores the low byte first.
uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// The fixed seed gives the same pixels on every run, and noise makes swapped channels or rows
// visible where a flat colour would hide them.
std::vector<uint8_t> noise(uint32_t w, uint32_t h) {
    std::mt19937 rng(7);
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (uint8_t& b : px) b = static_cast<uint8_t>(rng());
    return px;
}

// The sizes of the stored blocks inside IDAT.
std::vector<uint32_t> stored_blocks(const std::vector<uint8_t>& png) {
    // The 25 bytes of IHDR are 4 of length, 4 of type, 13 of data and 4 of checksum.
    const uint8_t* idat = png.data() + 8 + 25;  // after the signature and IHDR
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(idat + 4), 4), "IDAT");
    const uint8_t* z = idat + 8;
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x01);
    std::vector<uint32_t> blocks;
    size_t at = 2;
    for (;;) {
        // Each stored block has a five-byte header: a flag byte, the length and its complement,
        // both low byte first. The data follows uncompressed, so adding 5 + len lands on the next
        // header.
        uint8_t final = z[at];
        uint32_t len = z[at + 1] | (z[at + 2] << 8);
        uint32_t nlen = z[at + 3] | (z[at + 4] << 8);
        EXPECT_EQ(len ^ 0xFFFF, nlen);
        blocks.push_back(len);
        at += 5 + len;
        // The lowest flag bit marks the last block and is what ends the walk.
        if (final & 1) break;
    }
    return blocks;
}

TEST(FrameDump, GuestFrameIsTwoStoredBlocks) {
    std::vector<uint8_t> px = noise(240, 160);
    std::vector<uint8_t> png = tarnwick::encode_png(px.data(), 240, 160);
    // The 160 rows of 1 + 720 bytes make 115,360, which is also the sum of the two blocks below.
    // Two block headers, the two leading bytes and a four-byte checksum bring IDAT's data to
    // 115,376; with 12 bytes of IDAT framing, 33 before it and 12 for IEND, that is 115,433.
    EXPECT_EQ(png.size(), 115433u);
    EXPECT_EQ(stored_blocks(png), (std::vector<uint32_t>{65535, 49825}));

    int w = 0, h = 0, n = 0;
    uint8_t* back = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 3);
    ASSERT_NE(back, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 160);
    EXPECT_EQ(std::vector<uint8_t>(back, back + px.size()), px);
    stbi_image_free(back);
}

TEST(FrameDump, ExactlyOneFullBlock) {
    // 65,535 filtered bytes: 15 rows of 1 + 3 x 1,456 bytes.
    std::vector<uint8_t> px = noise(1456, 15);
    std::vector<uint8_t> png = tarnwick::encode_png(px.data(), 1456, 15);
    // The full block has to be the final one itself, with no empty block after it.
    EXPECT_EQ(stored_blocks(png), (std::vector<uint32_t>{65535}));
}

TEST(FrameDump, OneBlackPixel) {
    const uint8_t px[3] = {0, 0, 0};
    std::vector<uint8_t> png = tarnwick::encode_png(px, 1, 1);
    const uint8_t* idat = png.data() + 8 + 25;
    // Two leading bytes, the block header, four data bytes (the filter byte and one pixel) and the
    // checksum.
    EXPECT_EQ(be32(idat), 2u + 5 + 4 + 4);
    // The length 4 is followed by its complement 0xFFFB. Adler-32 starts its sums at 1 and 0; four
    // zero bytes leave the first at 1 and raise the second to 4, hence 00 04 00 01.
    const uint8_t want[] = {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0, 0, 0, 0, 0x00, 0x04, 0x00, 0x01};
    EXPECT_EQ(std::vector<uint8_t>(idat + 8, idat + 8 + sizeof want),
              std::vector<uint8_t>(want, want + sizeof want));
    int w, h, n;
    uint8_t* back = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 3);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[0] | back[1] | back[2], 0);
    stbi_image_free(back);
}

TEST(FrameDump, BmpRowsArePaddedAndBottomUp) {
    qmtest::TempDir dir;
    for (uint32_t width : {240u, 241u}) {
        std::vector<uint8_t> px = noise(width, 3);
        const std::string path = dir.str("f" + std::to_string(width) + ".bmp");
        ASSERT_TRUE(tarnwick::write_bmp(path, px.data(), width, 3));
        std::string file = qmtest::TempDir::read(path);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(file.data());
        // Rounds up to a multiple of four: 241 pixels take 723 bytes and are padded to 724, while
        // 720 stays as it is.
        const uint32_t row = (width * 3 + 3) & ~3u;
        EXPECT_EQ(row - width * 3, width == 241 ? 1u : 0u);
        EXPECT_EQ(file.size(), 54u + row * 3);
        EXPECT_EQ(le32(b + 2), file.size());
        EXPECT_EQ(le32(b + 18), width);
        EXPECT_EQ(le32(b + 38), 2835u);
        // Bottom row first, blue-green-red, zero padding.
        EXPECT_EQ(b[54], px[2 * width * 3 + 2]);
        // The first pixel's red byte comes third in the file.
        EXPECT_EQ(b[56], px[2 * width * 3 + 0]);
        if (width == 241) {
            EXPECT_EQ(b[54 + row - 1], 0);
        }
        int w, h, n;
        uint8_t* back = stbi_load(path.c_str(), &w, &h, &n, 3);
        ASSERT_NE(back, nullptr);
        // The decoder undoes row order, channel order and padding, so the result must equal the
        // input.
        EXPECT_EQ(std::vector<uint8_t>(back, back + px.size()), px);
        stbi_image_free(back);
    }
}

TEST(FrameDump, UnwritablePathWritesNothing) {
    qmtest::TempDir dir;
    const uint8_t px[3] = {};
    const std::string png = dir.str("missing/x.png"), bmp = dir.str("missing/x.bmp");
    std::string why;
    EXPECT_FALSE(tarnwick::write_png(png, px, 1, 1, &why));
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(tarnwick::write_bmp(bmp, px, 1, 1));
    // The writers do not create a missing parent folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

// A file is replaced through a temporary and a rename; a pipe named as the
// dump (a reader waiting on it, as with /dev/stdout in a shell pipeline)
// gets the picture written into it and stays a pipe: a rename would have
// put a file in its place. With no reader it fails at once.
TEST(FrameDump, APipeIsWrittenIntoNotReplaced) {
    qmtest::TempDir dir;
    const std::vector<uint8_t> px = noise(16, 8);
    const std::string pipe = dir.str("dump.png");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string why;
    // Nobody has the pipe open for reading yet, so a write open that does not wait fails with
    // ENXIO, whose text is expected below.
    EXPECT_FALSE(tarnwick::write_png(pipe, px.data(), 16, 8, &why));
    EXPECT_EQ(why, "No such device or address");
    std::string got;
    // Opening the pipe for reading blocks until a writer arrives, so this needs its own thread.
    std::thread reader([&] { got = qmtest::TempDir::read(pipe); });
    bool ok = false;
    // The reader may not have reached its open yet, so the write is retried every 10 ms, for about
    // two seconds at most.
    for (int i = 0; i < 200 && !ok; ++i) {
        ok = tarnwick::write_png(pipe, px.data(), 16, 8, &why);
        if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The reader returns once the writer has closed the pipe; only after the join may this thread
    // look at what it got.
    reader.join();
    EXPECT_TRUE(ok) << why;
    const std::vector<uint8_t> png = tarnwick::encode_png(px.data(), 16, 8);
    EXPECT_EQ(got, std::string(png.begin(), png.end()));
    EXPECT_EQ(std::filesystem::symlink_status(pipe).type(), std::filesystem::file_type::fifo);
    EXPECT_FALSE(std::filesystem::exists(pipe + ".tmp"));
}

}  // namespace
