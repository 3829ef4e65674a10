// Start-up checks of the session that the input validation of the real
// programs always passes first (so no program run reaches them): the missing
// expected ROM digest and a digest mismatch, exercised on run_game directly.
#include <gtest/gtest.h>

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

TEST(RunGame, ForceInterpretationRanges) {
    const std::vector<std::pair<uint32_t, int>> cases = {
        {0x03000658, 1}, {0x03001387, 1}, {0x03001388, 0}, {0x03000656, 0}, {0x03001400, 1},
        {0x03007FFF, 1}, {0x0203FFFF, 1}, {0x02040000, 0}, {0x02000000, 1}, {0x08000000, 0},
    };
    for (const auto& [pc, want] : cases) EXPECT_EQ(qm1_force_interp_hook(pc, 0), want) << std::hex << pc;
}

}  // namespace
