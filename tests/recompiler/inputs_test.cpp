// Input checks of the offline recompiler: each fault is reported with what
// was expected and what was found, and a sound image passes.
#include "inputs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "manifest.h"
#include "project_inputs.h"

namespace {

using namespace tarnwick::recomp;
using qmtest::project_manifest;
using qmtest::put16;
using qmtest::put32;

// A zero image with the game code and every thunk table in place: zeros
// decode as instructions in both sets, so it passes.
std::vector<uint8_t> sound_rom() {
    std::vector<uint8_t> b(kRomSize, 0);
    std::memcpy(&b[0xAC], "AQME", 4);
    // Each thunk takes 8 bytes: the load, the bx, then a literal word. The Thumb pc reads 4 bytes
    // ahead, so with a word-aligned base the load picks up the word at offset 4. Thunk 190 of a
    // table at 0x0808A000 starts at 0x0808A000 + 8 * 190 = 0x0808A5F0.
    for (const auto& t : project_manifest().thunk_tables) {
        for (uint32_t k = 0; k < t.count; ++k) {
            put16(b, t.base + 8 * k, kThunkLoad);
            put16(b, t.base + 8 * k + 2, kThunkBranch);
            // Bit 0 keeps bx r4 in Thumb state; the address it jumps to is 0x08000000.
            put32(b, t.base + 8 * k + 4, 0x08000001);
        }
    }
    return b;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\n";
    return s;
}

TEST(RecompilerInputs, SoundRomPasses) {
    std::vector<std::string> errors;
    EXPECT_TRUE(check_rom(project_manifest(), sound_rom(), &errors)) << joined(errors);
    EXPECT_TRUE(errors.empty());
}

TEST(RecompilerInputs, RomFaultsNameExpectedAndFound) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each changes
        // only the image it is handed.
        void (*spoil)(std::vector<uint8_t>&);
        const char* expect;
    };
    const Case cases[] = {
        {"short image", [](std::vector<uint8_t>& b) { b.resize(kRomSize - 1); },
         "ROM: expected 8388608 bytes (8 MiB), found 8388607"},
        {"long image", [](std::vector<uint8_t>& b) { b.resize(2 * kRomSize); },
         "ROM: expected 8388608 bytes (8 MiB), found 16777216"},
        {"game code", [](std::vector<uint8_t>& b) { std::memcpy(&b[0xAC], "AQMP", 4); },
         "ROM: expected the game code \"AQME\" at header offset 0xAC, found \"AQMP\""},
        {"thunk load", [](std::vector<uint8_t>& b) { put16(b, 0x0808A5F0, 0x4B00); },
         "ROM: thunk 190 of overworld_actor at 0x0808A5F0: expected ldr r4, [pc, #0]; bx r4 (0x4C00 0x4720), "
         "found 0x4B00 0x4720"},
        {"thunk branch", [](std::vector<uint8_t>& b) { put16(b, 0x08185002, 0x4718); },
         "ROM: thunk 0 of audio_save at 0x08185000: expected ldr r4, [pc, #0]; bx r4 (0x4C00 0x4720), "
         "found 0x4C00 0x4718"},
        {"undefined ARM entry", [](std::vector<uint8_t>& b) { put32(b, 0x080003C0, 0xE7F000F0); },
         "ROM: gf_boot_cart_reset_entry at 0x080003C0: expected a ARM instruction, found the undefined "
         "encoding "
         "0xE7F000F0"},
    };
    for (const auto& c : cases) {
        // Every case starts from its own sound image, so one case's damage cannot produce or hide
        // the message of the next.
        std::vector<uint8_t> rom = sound_rom();
        c.spoil(rom);
        std::vector<std::string> errors;
        EXPECT_FALSE(check_rom(project_manifest(), rom, &errors)) << c.what;
        // The search is for a substring of the joined list, so a case still passes if its damage
        // causes further faults besides the expected one.
        EXPECT_NE(joined(errors).find(c.expect), std::string::npos) << c.what << ":\n" << joined(errors);
    }
}

// Code copied into IWRAM is checked at the ROM bytes it is copied from, and
// a stretch of data the guest runs as code may hold undefined encodings.
TEST(RecompilerInputs, CopiedCodeAndDataRunAsCode) {
    // A copy of the project manifest, so the copies and facts set below do not reach the other
    // tests.
    Manifest m = project_manifest();
    std::vector<uint8_t> rom = sound_rom();
    std::vector<std::string> errors;
    // The source stretch is still all zeros, which decode as ARM, so the copied entries pass until
    // the next step spoils their first word.
    m.code_copies = {{"boot", 0x03000000, 0x658, 0x08100000}};
    EXPECT_TRUE(check_rom(m, rom, &errors)) << joined(errors);
    put32(rom, 0x08100000, 0xE7F000F0);
    EXPECT_FALSE(check_rom(m, rom, &errors));
    EXPECT_NE(joined(errors).find("ROM: gf_iwram_irq_master_dispatch at 0x03000000 (copied from 0x08100000): "
                                  "expected a ARM instruction, found the undefined encoding 0xE7F000F0"),
              std::string::npos)
        << joined(errors);

    errors.clear();
    // Only 0x400 bytes remain between 0x087FFC00 and the image end at 0x08800000, fewer than the
    // 0x658 (1624) the copy needs.
    m.code_copies = {{"boot", 0x03000000, 0x658, 0x087FFC00}};
    EXPECT_FALSE(check_rom(m, sound_rom(), &errors));
    EXPECT_NE(joined(errors).find("ROM: the code copy of boot to 0x03000000: expected its 1624 bytes from "
                                  "0x087FFC00 inside the 8 MiB image"),
              std::string::npos)
        << joined(errors);

    errors.clear();
    // The copy that runs past the image has to go, or it alone would fail the check below.
    m.code_copies.clear();
    rom = sound_rom();
    // The same word makes the "undefined ARM entry" case above fail; here the data_as_code fact,
    // which ends at 0x080003C4, covers it and the check passes.
    put32(rom, 0x080003C0, 0xE7F000F0);
    m.facts["boot"] = {{0x080003C0, false, "data_as_code", "0x080003C4", "a word run as code"}};
    EXPECT_TRUE(check_rom(m, rom, &errors)) << joined(errors);
}

TEST(RecompilerInputs, ManyFaultsAreCountedNotAllListed) {
    std::vector<uint8_t> rom = sound_rom();
    for (const auto& t : project_manifest().thunk_tables) {
        // Zeroing the load halfword breaks each thunk once. The zero still decodes as an
        // instruction, so no second fault is added and the total equals the number of thunks, 705.
        for (uint32_t k = 0; k < t.count; ++k) put16(rom, t.base + 8 * k, 0);
    }
    std::vector<std::string> errors;
    EXPECT_FALSE(check_rom(project_manifest(), rom, &errors, 20));
    // The limit of 20 bounds the detailed lines; one closing line counts the rest: 705 - 20 = 685,
    // and 20 + 1 = 21 entries.
    ASSERT_EQ(errors.size(), 21u);
    EXPECT_EQ(errors.back(), "... and 685 more faults");
}

TEST(RecompilerInputs, BiosMustBeTheRetailDump) {
    std::vector<std::string> errors;
    // A wrong size is reported alone, with no hash line after it.
    EXPECT_FALSE(check_bios(std::vector<uint8_t>(1000, 0), &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "BIOS: expected 16384 bytes, found 1000");

    errors.clear();
    // The right size with the wrong content gets past the size check and reaches the hash
    // comparison.
    std::vector<uint8_t> other(kBiosSize, 0);
    EXPECT_FALSE(check_bios(other, &errors));
    ASSERT_EQ(errors.size(), 1u);
    const ImageIdentity id = identify(other);
    char crc[16];
    // Eight upper-case digits with leading zeros, the form the message prints, so a CRC with a
    // small value still matches.
    std::snprintf(crc, sizeof crc, "%08X", id.crc32);
    EXPECT_EQ(errors[0],
              "BIOS: expected the retail GBA BIOS (SHA-1 300c20df6731a33952ded8c436f7f186d25d3492, "
              "CRC-32 81977335), found SHA-1 " +
                  id.sha1 + ", CRC-32 " + crc);
}

}  // namespace
