// The session's touch start-up: a game with a touch handler gives its claims
// to the touch hub and reports its policy; --touch-emulation reaches the
// window's touch configuration. Through run_game with the demo ROM: the
// handler turns a scripted touch into keys the guest reads, the frame-start
// callback sees each frame, and an input replay suspends the handler.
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

uint16_t touch_handler(const tarnwick::GameTouchFrame&) {
    return 0x3FF;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr uint16_t kNoKey = 0x3FF;
constexpr uint16_t kRight = 0x010;

// What the game callbacks of one run saw.
struct Seen {
    std::vector<tarnwick::GameTouchFrame> touch;
    size_t events = 0, gestures = 0;
    std::vector<tarnwick::GameFrameInfo> frames;
    std::vector<uint16_t> keyinput_at_frame_start;
};
Seen g_seen;

// Holds Right while any finger is down.
uint16_t right_while_touched(const tarnwick::GameTouchFrame& t) {
    g_seen.touch.push_back(t);
    g_seen.events += t.event_count;
    g_seen.gestures += t.gesture_count;
    return t.point_count > 0 ? static_cast<uint16_t>(kNoKey & ~kRight) : kNoKey;
}

void frame_started(const tarnwick::GameFrameInfo& info) {
    g_seen.frames.push_back(info);
    g_seen.keyinput_at_frame_start.push_back(
        static_cast<uint16_t>(info.io_regs[0x130] | info.io_regs[0x131] << 8));
}

// The demo ROM run headless in a scratch folder with the game callbacks above.
class TouchGameRun : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string rom = std::string(QM_GUEST_DIR) + "/demo.gba";
        bios_ = std::string(QM_GUEST_DIR) + "/bios.bin";
        if (!std::filesystem::exists(rom) || !std::filesystem::exists(bios_))
            GTEST_SKIP() << "demo ROM not built";
        rom_ = rom;
        const std::string bytes = slurp(rom);
        digest_ = gba::sha1(bytes.data(), bytes.size()).hex();
        dir_ = std::filesystem::temp_directory_path() / ("qm_touch_game_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        g_seen = Seen{};
        tarnwick::TouchHub::instance().reset_for_tests();
    }
    void TearDown() override {
        if (dir_.empty()) return;
        std::filesystem::current_path(cwd_);
        std::filesystem::remove_all(dir_);
        tarnwick::TouchHub::instance().reset_for_tests();
        unsetenv("TARNWICK_INPUT_REPLAY");
    }
    int run(int frames, std::string* out) {
        tarnwick::RunOptions o = tarnwick::game_run_options("x.sav");
        o.expected_rom_sha1 = digest_.c_str();
        o.touch_handler = right_while_touched;
        o.on_frame_start = frame_started;
        const std::vector<std::string> args = {
            "quillmoor", "--rom", rom_, "--bios", bios_, "--no-window", "--frames", std::to_string(frames)};
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = tarnwick::run_game(static_cast<int>(argv.size()), argv.data(), o);
        *out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return status;
    }

    std::string rom_, bios_, digest_;
    std::filesystem::path dir_, cwd_;
};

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

// A finger down from the first frame to the tenth: the handler holds Right,
// the guest's KEYINPUT shows it at the next frame starts, and each frame
// records host, synthesised and composed keys.
TEST_F(TouchGameRun, HandlerKeysReachTheGuest) {
    tarnwick::TouchScriptStep down, up;
    down.f = 0;
    down.phase = tarnwick::kTouchDown;
    down.x = 120;
    down.y = 80;
    up = down;
    up.f = 10;
    up.phase = tarnwick::kTouchUp;
    tarnwick::TouchHub::instance().queue_script({down, up});
    std::string out;
    ASSERT_EQ(run(20, &out), 0) << out;

    // One touch frame per VBlank, in order; the view the session published
    // for the hub (no window): the game view in a drawable four times its size.
    ASSERT_EQ(g_seen.touch.size(), 21u);
    for (size_t i = 0; i < g_seen.touch.size(); ++i) EXPECT_EQ(g_seen.touch[i].frame, i);
    const tarnwick::GameTouchFrame& t = g_seen.touch[0];
    EXPECT_EQ(t.host_keys, kNoKey);
    EXPECT_EQ(t.view_w, 240);
    EXPECT_EQ(t.view_h, 160);
    EXPECT_EQ(t.drawable_w, 960);
    EXPECT_EQ(t.layout_h, 640);
    EXPECT_EQ(t.layout_scale, 4);
    EXPECT_FLOAT_EQ(t.px_per_mm, 16.0f);
    EXPECT_FLOAT_EQ(t.view_px_per_mm, 4.0f);
    EXPECT_FALSE(t.touch_pad_visible);
    EXPECT_EQ(g_seen.touch[10].clock_ms - g_seen.touch[0].clock_ms, 167u);  // round(10 x 16.7427)
    EXPECT_EQ(g_seen.events, 2u);
    EXPECT_EQ(g_seen.gestures, 1u);

    // The frame-start callback: once at start-up, then at every new frame.
    ASSERT_EQ(g_seen.frames.size(), 21u);
    EXPECT_EQ(g_seen.frames[0].frame, 0u);
    EXPECT_EQ(g_seen.frames[20].frame, 20u);
    EXPECT_EQ(g_seen.frames[5].view_width, 240u);
    EXPECT_EQ(g_seen.frames[5].view_height, 160u);
    EXPECT_EQ(g_seen.frames[5].io_bytes, 1024u);
    // Right from the first VBlank to the one of frame 9; the frame starts
    // after those VBlanks show it in KEYINPUT.
    for (size_t f = 1; f <= 20; ++f) {
        EXPECT_EQ(g_seen.keyinput_at_frame_start[f], f <= 10 ? (kNoKey & ~kRight) : kNoKey) << "frame " << f;
    }
    const std::string keys = tarnwick::TouchHub::instance().key_synth_json(9, 2);
    EXPECT_EQ(keys,
              R"({"ok":true,"total":21,"samples":[{"frame":9,"host":1023,"synth":1007,"composed":1007},)"
              R"({"frame":10,"host":1023,"synth":1023,"composed":1023}]})");
}

// While an input trace replays, touch presses no keys: the handler is not
// asked, the hub is still drained and every frame still records its keys.
TEST_F(TouchGameRun, InputReplaySuspendsTheHandler) {
    std::ofstream("keys.trace") << "# tarnwick-keyinput-v1\n# frame,keyinput_active_low\n3,0x03FE\n";
    setenv("TARNWICK_INPUT_REPLAY", "keys.trace", 1);
    tarnwick::TouchScriptStep down;
    down.phase = tarnwick::kTouchDown;
    tarnwick::TouchHub::instance().queue_script({down});
    std::string out;
    ASSERT_EQ(run(6, &out), 0) << out;
    EXPECT_NE(out.find("touch_policy=ENABLED claims=0x0 (suspended: input replay)\n"), std::string::npos)
        << out;
    EXPECT_TRUE(g_seen.touch.empty());
    const std::string status = tarnwick::TouchHub::instance().status_json();
    EXPECT_NE(status.find(R"("events":1,)"), std::string::npos) << status;
    EXPECT_NE(status.find(R"("synth_frames":7,)"), std::string::npos) << status;
    EXPECT_EQ(g_seen.keyinput_at_frame_start[4], 0x3FE);
    const std::string keys = tarnwick::TouchHub::instance().key_synth_json(3, 1);
    EXPECT_EQ(keys,
              R"({"ok":true,"total":7,"samples":[{"frame":3,"host":1022,"synth":1023,"composed":1022}]})");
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
