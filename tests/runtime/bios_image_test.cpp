// The project's own BIOS image: size and the vectors the runtime enters.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

TEST(BiosImage, FullSizeWithBranchesAtTheVectors) {
    const std::string path = std::string(QM_GUEST_DIR) + "/bios.bin";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) GTEST_SKIP() << "no guest toolchain, " << path << " was not built";
    std::vector<unsigned char> image(20000);
    const size_t n = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    ASSERT_EQ(n, 16384u);
    auto word = [&](size_t at) {
        return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
               uint32_t(image[at + 3]) << 24;
    };
    // Reset, SWI and IRQ vectors are unconditional ARM branches forward.
    for (size_t vector : {0x00u, 0x08u, 0x18u}) {
        const uint32_t insn = word(vector);
        EXPECT_EQ(insn & 0xFF000000u, 0xEA000000u) << "vector " << vector;
        EXPECT_LT(insn & 0x00FFFFFFu, 0x00800000u) << "vector " << vector;
    }
}

}  // namespace
