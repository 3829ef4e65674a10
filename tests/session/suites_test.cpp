// The public test suites through the real program: each ROM runs as its own
// test edition, headless, and its final frame (the PNG dump) is compared with
// the suite's reference picture, or, for the ROMs that stop at a known
// test here, the failure screen of that test.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gba/rom_header.h"
#include "gba/save_config.h"
#include "headless_machine.h"
#include "program_runner.h"
#include "runtime/runtime.h"

namespace {

const std::string kSuites = std::string(QM_SHARED_DIR) + "/testroms";

struct SuiteRun {
    const char* name;
    const char* rom;  // relative to the test-ROM folder
    int frames;
    const char* reference;  // relative to the test-ROM folder
    // 0 when the run ends on the reference picture; otherwise the number of
    // the first failing test (r12), and the final frame is the failure
    // screen the test-ROM driver shows for the same ROM.
    uint32_t first_failure = 0;
};

const SuiteRun kRuns[] = {
    {"jsmolka_arm", "jsmolka-gba-tests/arm/arm.gba", 60,
     "jsmolka-gba-tests/peer_mgba-0.10.1/all_tests_passed.png"},
    {"jsmolka_thumb", "jsmolka-gba-tests/thumb/thumb.gba", 60,
     "jsmolka-gba-tests/peer_mgba-0.10.1/all_tests_passed.png"},
    // This bus stores exactly one byte for a byte store in every memory and
    // keeps the upper 32 KiB of each VRAM window hidden; the ROM checks the
    // console's behaviour there in its test 5 and stops on it.
    {"jsmolka_memory", "jsmolka-gba-tests/memory/memory.gba", 60,
     "jsmolka-gba-tests/peer_mgba-0.10.1/all_tests_passed.png", 5},
    // Test 6 stores halfwords at odd save addresses, which the CPU paths
    // align before the chip sees them.
    {"jsmolka_sram", "jsmolka-gba-tests/save/sram.gba", 60,
     "jsmolka-gba-tests/peer_mgba-0.10.1/all_tests_passed.png", 6},
    {"jsmolka_flash64", "jsmolka-gba-tests/save/flash64.gba", 60,
     "jsmolka-gba-tests/peer_mgba-0.10.1/all_tests_passed.png", 6},
    {"jsmolka_flash128", "jsmolka-gba-tests/save/flash128.gba", 60,
     "jsmolka-gba-tests/peer_mgba-0.10.1/all_tests_passed.png", 6},
    {"jsmolka_none", "jsmolka-gba-tests/save/none.gba", 60,
     "jsmolka-gba-tests/peer_mgba-0.10.1/all_tests_passed.png"},
    {"jsmolka_hello", "jsmolka-gba-tests/ppu/hello.gba", 60,
     "jsmolka-gba-tests/peer_mgba-0.10.1/ppu_hello.png"},
    {"jsmolka_shades", "jsmolka-gba-tests/ppu/shades.gba", 60,
     "jsmolka-gba-tests/peer_mgba-0.10.1/ppu_shades.png"},
    {"jsmolka_stripes", "jsmolka-gba-tests/ppu/stripes.gba", 60,
     "jsmolka-gba-tests/peer_mgba-0.10.1/ppu_stripes.png"},
    {"fuzzarm_all", "fuzzarm/FuzzARM.gba", 1000, "fuzzarm/Screenshots/Passed.png"},
};

class Suite : public ::testing::TestWithParam<SuiteRun> {};

// The same ROM on the test-ROM driver: the first failing test number (r12)
// and the screen showing it.
void run_on_driver(const std::string& rom_path, int frames, uint32_t* r12, std::vector<uint8_t>* frame) {
    qmtest::HeadlessMachine m;
    std::string error;
    ASSERT_TRUE(m.load_rom_file(rom_path, &error)) << error;
    ASSERT_TRUE(m.load_bios_file(qmtest::guest_file("bios.bin"), &error)) << error;
    std::vector<uint8_t> rom;
    ASSERT_TRUE(qmtest::read_file_bytes(rom_path, &rom));
    const gba::RomHeader header = gba::parse_rom(rom.data(), rom.size());
    tarnwick::SaveConfiguration config{};
    if (tarnwick::resolve_save_configuration(header.save_type, std::nullopt, 0, nullptr, &config, &error)) {
        const uint64_t size = config.size ? config.size : tarnwick::default_save_size(config.type);
        if (config.type == gba::SaveType::Sram) m.bus().save.configure_sram(size);
        if (config.type == gba::SaveType::Flash512 || config.type == gba::SaveType::Flash1M)
            m.bus().save.configure_flash(size);
        if (config.type == gba::SaveType::Eeprom) m.bus().save.configure_eeprom(size);
    }
    m.boot(true);
    ASSERT_TRUE(m.run_frames(static_cast<uint32_t>(frames))) << "guest stopped reaching VBlank";
    *r12 = g_cpu.R[12];
    frame->assign(m.frame(), m.frame() + 240 * 160 * 3);
}

TEST_P(Suite, FinalFrameMatchesTheReference) {
    const SuiteRun& s = GetParam();
    const std::string rom = kSuites + "/" + s.rom;
    if (!std::filesystem::exists(rom)) GTEST_SKIP() << "public test ROMs not present at " << kSuites;
    const std::string program = qmtest::test_program((std::string("qm_edition_") + s.name).c_str());
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "no test edition built for " << s.name;

    qmtest::TempDir dir;
    const std::string png = dir.str("final.png");
    qmtest::ProgramResult r = qmtest::run_program(
        program,
        {"--rom", rom, "--bios", qmtest::guest_file("bios.bin"), "--no-window", "--frames",
         std::to_string(s.frames), "--save", dir.str("battery.sav"), "--dump-png", png},
        dir);
    ASSERT_EQ(r.status, 0) << r.err;

    int w, h, n, rw, rh;
    uint8_t* got = stbi_load(png.c_str(), &w, &h, &n, 3);
    uint8_t* want = stbi_load((kSuites + "/" + s.reference).c_str(), &rw, &rh, &n, 3);
    ASSERT_NE(got, nullptr);
    ASSERT_NE(want, nullptr);
    ASSERT_EQ(w, rw);
    ASSERT_EQ(h, rh);
    if (s.first_failure == 0) {
        EXPECT_EQ(qmtest::frame_mismatches(got, want, w * h), 0u)
            << "pixels differ from " << s.reference << "\n"
            << r.out;
    } else {
        // The verdict is pinned: the program stops at the same test as the
        // driver and shows the same failure screen, not the pass screen.
        uint32_t r12 = 0;
        std::vector<uint8_t> failure_screen;
        run_on_driver(rom, s.frames, &r12, &failure_screen);
        EXPECT_EQ(r12, s.first_failure) << "first failing test number in r12 on the driver";
        ASSERT_EQ(w * h * 3, static_cast<int>(failure_screen.size()));
        EXPECT_EQ(qmtest::frame_mismatches(got, failure_screen.data(), w * h), 0u)
            << "the final frame is not the driver's failure screen\n"
            << r.out;
        EXPECT_GT(qmtest::frame_mismatches(got, want, w * h), 0u) << "unexpected pass screen";
        // A screen of one colour would match the driver's just as well.
        bool drawn = false;
        for (size_t p = 3; p < failure_screen.size() && !drawn; p += 3)
            drawn =
                !std::equal(failure_screen.begin(), failure_screen.begin() + 3, failure_screen.begin() + p);
        EXPECT_TRUE(drawn) << "the failure screen shows one colour";
    }
    stbi_image_free(got);
    stbi_image_free(want);
}

// The battery save through the real program: the SRAM test ROM writes its
// chip, the session flushes it at exit through a .tmp file, and the next
// start loads it back.
TEST(SuiteSave, SramIsFlushedAndLoadedAgain) {
    const std::string rom = kSuites + "/jsmolka-gba-tests/save/sram.gba";
    if (!std::filesystem::exists(rom)) GTEST_SKIP() << "public test ROMs not present at " << kSuites;
    const std::string program = qmtest::test_program("qm_edition_jsmolka_sram");
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "no test edition built for the SRAM ROM";
    qmtest::TempDir dir;
    const std::string save = dir.str("saves/battery.sav");
    const std::vector<std::string> args = {
        "--rom", rom,      "--bios", qmtest::guest_file("bios.bin"), "--no-window", "--frames",
        "30",    "--save", save};
    qmtest::ProgramResult r = qmtest::run_program(program, args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("save_flushed path=\"" + save + "\" size=32768\n"), std::string::npos) << r.out;
    EXPECT_EQ(std::filesystem::file_size(save), 32768u);
    EXPECT_FALSE(std::filesystem::exists(save + ".tmp"));
    r = qmtest::run_program(program, args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("save_loaded path=\"" + save + "\" size=32768/32768\n"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Roms, Suite, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<SuiteRun>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
