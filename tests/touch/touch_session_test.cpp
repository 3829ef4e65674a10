// The session's touch start-up: a game with a touch handler gives its claims
// to the touch hub and reports its policy; --touch-emulation reaches the
// window's touch configuration.
#include "session/touch_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gba/sha1.h"
#include "host/touch_hub.h"
#include "session/args.h"
#include "session/run_options.h"
#include "session/session.h"

namespace {

uint16_t touch_handler(const tarnwick::GameTouchFrame&) { return 0x3FF; }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TouchSession, GameWithATouchHandlerGivesItsClaimsToTheHub) {
    const std::string rom = std::string(QM_GUEST_DIR) + "/demo.gba";
    const std::string bios = std::string(QM_GUEST_DIR) + "/bios.bin";
    if (!std::filesystem::exists(rom) || !std::filesystem::exists(bios)) GTEST_SKIP() << "demo ROM not built";
    const std::string rom_bytes = slurp(rom);
    const std::string digest = gba::sha1(rom_bytes.data(), rom_bytes.size()).hex();

    const auto dir =
        std::filesystem::temp_directory_path() / ("qm_touch_session_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    tarnwick::RunOptions o = tarnwick::game_run_options("x.sav");
    o.expected_rom_sha1 = digest.c_str();
    o.touch_handler = touch_handler;
    o.touch_claims = 0x22;
    tarnwick::TouchHub::instance().reset_for_tests();
    std::vector<std::string> args = {"quillmoor", "--rom",       rom,        "--bios",
                                     bios,        "--no-window", "--frames", "1"};
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = tarnwick::run_game(static_cast<int>(argv.size()), argv.data(), o);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(out.find("touch_policy=ENABLED claims=0x22\n"), std::string::npos) << out;
    EXPECT_EQ(tarnwick::TouchHub::instance().claims(), 0x22u);
    tarnwick::TouchHub::instance().reset_for_tests();
}

TEST(TouchSession, SettingsComeFromTheCommandLineAndTheRunOptions) {
    tarnwick::Args a;
    tarnwick::RunOptions o;
    o.touch_pad_default = 1;
    o.touch_claims = 0x2;
    tarnwick::TouchSessionSettings t = tarnwick::touch_session_settings(a, o);
    EXPECT_FALSE(t.game_policy);
    EXPECT_FALSE(t.emulation);
    EXPECT_EQ(t.pad_default, 1);
    const char* argv[] = {"quillmoor", "--touch-emulation"};
    std::string error;
    ASSERT_TRUE(tarnwick::parse_cli(2, argv, &a, &error)) << error;
    o.touch_handler = touch_handler;
    t = tarnwick::touch_session_settings(a, o);
    EXPECT_TRUE(t.emulation);
    EXPECT_TRUE(t.game_policy);
    EXPECT_EQ(t.claims, 0x2u);
}

}  // namespace

// The edition these in-process runs link with; the ROM's digest is given in
// the run options, so the identity's own values are not used.
namespace tarnwick {
const EditionIdentity& edition_identity() {
    static const EditionIdentity kEdition = {
        "touch-test",
        "Touch Test",
        "1111111111111111111111111111111111111111",
        0,
        "Test BIOS",
        "2222222222222222222222222222222222222222",
        0,
        4096,
        "4096-byte test ROM",
    };
    return kEdition;
}
}  // namespace tarnwick
