// Start-up checks of the session that the input validation of the real
// programs always passes first (so no program run reaches them): the missing
// expected ROM digest and a digest mismatch, exercised on run_game directly.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gba/sha1.h"
#include "program_runner.h"
#include "session/run_options.h"
#include "session/session.h"

namespace {

int run(std::vector<std::string> args, const tarnwick::RunOptions& o, std::string* err) {
    args.insert(args.begin(), "quillmoor");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int status = tarnwick::run_game(static_cast<int>(argv.size()), argv.data(), o);
    testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return status;
}

TEST(RunGame, RefusesWithoutOrWithAnotherRomDigest) {
    qmtest::TempDir dir;
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string rom = qmtest::guest_file("demo.gba"), bios = qmtest::guest_file("bios.bin");
    tarnwick::RunOptions o = tarnwick::game_run_options("x.sav");
    o.expected_rom_sha1 = nullptr;
    std::string err;
    const std::string prog = dir.str("quillmoor");
    EXPECT_EQ(run({"--rom", rom, "--bios", bios, "--no-window", "--frames", "1"}, o, &err), 1);
    EXPECT_NE(
        err.find("[tarnwick:runtime] missing expected ROM SHA-1; refusing to launch (per-game TOML must set "
                 "[rom].sha1)\n"),
        std::string::npos)
        << err;
    // [rom] sha1 = "TBD" clears a digest that came from the run options.
    o.expected_rom_sha1 = "0123456789012345678901234567890123456789";
    dir.write("game.toml", "[rom]\nsha1 = \"TBD\"\n");
    EXPECT_EQ(run({"--rom", rom, "--bios", bios, "--no-window", "--frames", "1"}, o, &err), 1);
    EXPECT_NE(err.find("missing expected ROM SHA-1"), std::string::npos) << err;
    std::filesystem::remove(dir.path() / "game.toml");

    EXPECT_EQ(run({"--rom", rom, "--bios", bios, "--no-window", "--frames", "1"}, o, &err), 1);
    EXPECT_NE(err.find("[tarnwick:runtime] ROM SHA-1 mismatch: got "), std::string::npos) << err;
    EXPECT_NE(err.find(" expected 0123456789012345678901234567890123456789\n"), std::string::npos) << err;
    // A refused ROM is not remembered.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "rom.cfg"));
    std::filesystem::current_path(cwd);
}

// The exit reports are named after the game code with only its ASCII letters
// and digits; a code with nothing of these left is "unknown".
TEST(RunGame, ReportGameCodeKeepsLettersAndDigits) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AQME", "AQME"},
        {"aq9e", "aq9e"},
        {"A Q.", "AQ"},
        {"-_/\\", "unknown"},
        {std::string("\0\0\0\0", 4), "unknown"},
        {std::string("AQ\0E", 4), "AQE"},
        {"\xC3\xA9Z1", "Z1"},
        {"", "unknown"},
        {"    ", "unknown"},
    };
    for (const auto& [raw, want] : cases) EXPECT_EQ(tarnwick::report_game_code(raw), want) << raw;
}

// The same through a run: with the report variables unset, the miss report
// and the coverage file carry the cleaned code of the ROM's header in their
// names, never its raw bytes.
TEST(RunGame, ExitReportNamesCarryTheCleanedGameCode) {
    const std::string bios = qmtest::guest_file("bios.bin");
    const std::string demo = qmtest::TempDir::read(qmtest::guest_file("demo.gba"));
    ASSERT_GT(demo.size(), 0xBDu);
    const char* saved_miss = std::getenv("TARNWICK_MISS_FRAG");
    const char* saved_coverage = std::getenv("TARNWICK_COVERAGE_JSON");
    const std::string keep_miss = saved_miss ? saved_miss : "",
                      keep_coverage = saved_coverage ? saved_coverage : "";
    unsetenv("TARNWICK_MISS_FRAG");
    unsetenv("TARNWICK_COVERAGE_JSON");
    const std::vector<std::pair<std::string, std::string>> cases = {{"Q M.", "QM"},
                                                                    {std::string("\0\0\0\0", 4), "unknown"}};
    auto cwd = std::filesystem::current_path();
    for (const auto& [raw, want] : cases) {
        qmtest::TempDir dir;
        std::filesystem::current_path(dir.path());
        std::string rom = demo;
        rom.replace(0xAC, 4, raw);
        uint8_t sum = 0;
        for (size_t i = 0xA0; i < 0xBD; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(rom[i]));
        rom[0xBD] = static_cast<char>(static_cast<uint8_t>(0u - sum - 0x19u));
        const std::string rom_path = dir.write("coded.gba", rom);
        tarnwick::RunOptions o = tarnwick::game_run_options("x.sav");
        const std::string sha1 = gba::sha1(rom.data(), rom.size()).hex();
        o.expected_rom_sha1 = sha1.c_str();
        o.expected_rom_crc32 = 0;
        std::string err;
        EXPECT_EQ(run({"--rom", rom_path, "--bios", bios, "--no-window", "--frames", "1"}, o, &err), 0)
            << err;
        EXPECT_TRUE(std::filesystem::exists(dir.path() / ("recomp_coverage_" + want + ".json"))) << want;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("recomp_", 0) == 0)
                EXPECT_TRUE(name == "recomp_coverage_" + want + ".json" ||
                            name == "recomp_master_misses_" + want + ".toml.frag")
                    << name;
        }
        std::filesystem::current_path(cwd);
    }
    if (saved_miss) setenv("TARNWICK_MISS_FRAG", keep_miss.c_str(), 1);
    if (saved_coverage) setenv("TARNWICK_COVERAGE_JSON", keep_coverage.c_str(), 1);
}

TEST(RunGame, ForceInterpretationRanges) {
    const std::vector<std::pair<uint32_t, int>> cases = {
        {0x03000658, 1}, {0x03001387, 1}, {0x03001388, 0}, {0x03000656, 0}, {0x03001400, 1},
        {0x03007FFF, 1}, {0x0203FFFF, 1}, {0x02040000, 0}, {0x02000000, 1}, {0x08000000, 0},
    };
    for (const auto& [pc, want] : cases) EXPECT_EQ(qm1_force_interp_hook(pc, 0), want) << std::hex << pc;
}

}  // namespace
