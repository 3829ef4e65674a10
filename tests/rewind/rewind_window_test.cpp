// Rewind in a windowed session on a virtual X server: the assist script
// fires rewind steps (as the held rewind key does) and each one steps the
// machine back about a second through the captured history; without a
// history the step says the history is not ready. Also the schedule of the
// history itself. Skips when Xvfb is missing.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "headless_machine.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime.h"
#include "session/assist_script.h"
#include "session/rewind.h"
#include "session/session_host.h"
#include "support/scratch_dir.h"
#include "support/virtual_display.h"

using namespace tarnwick;

namespace {

std::vector<unsigned long long> rewound_frames(const std::string& out) {
    static const std::regex line(R"(rewind_loaded frame=(\d+)\n)");
    std::vector<unsigned long long> frames;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        frames.push_back(std::stoull((*it)[1]));
    return frames;
}

struct WindowRun {
    std::string out, err;
    int status = -1;
    std::vector<uint8_t> frame_buffer;
};

// The key program in a window for `frames` presented frames, the script set.
WindowRun run_window(uint64_t rewind_seconds, const char* script, int frames) {
    WindowRun r;
    qmtest::HeadlessMachine m;
    std::string error;
    EXPECT_TRUE(m.load_rom_file(std::string(QM_GUEST_DIR) + "/keys_check.bin", &error)) << error;
    EXPECT_TRUE(m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error)) << error;
    m.boot(false);
    const qmtest::TempDir scratch("qm_rewind");
    const std::filesystem::path& dir = scratch.path();
    auto host = std::make_unique<SessionHost>(m.bus(), m.ppu());
    SessionHostSettings& cfg = host->settings;
    cfg.windowed = true;
    cfg.scale = 1;
    cfg.frames = frames;
    cfg.title = "qm-rewind";
    cfg.rom_path = (dir / "keys.gba").string();
    cfg.save_path = (dir / "keys.sav").string();
    cfg.rom_sha1 = "5555555555555555555555555555555555555555";
    cfg.input_config_dir = dir.string();
    cfg.rewind_depth = RewindHistory::depth_for(rewind_seconds, 15);
    cfg.rewind_interval = 15;
    setenv("TARNWICK_ASSIST_SCRIPT", script, 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(set_up_assist_script(false));
    r.status = run_windowed_session(*host);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    r.frame_buffer = host->frame_buffer;
    host.reset();
    SDL_Quit();
    unsetenv("TARNWICK_ASSIST_SCRIPT");
    return r;
}

}  // namespace

TEST(RewindHistory, DepthAndWhichPointAStepLoads) {
    EXPECT_EQ(RewindHistory::depth_for(0, 15), 0u);
    EXPECT_EQ(RewindHistory::depth_for(1, 15), 5u);
    EXPECT_EQ(RewindHistory::depth_for(1, 0), 61u);
    EXPECT_EQ(RewindHistory::depth_for(2, 7), 19u);
}

// Captures at frames 0, 15, 30, 45 and 60 of a real machine, each with its
// frame number written into EWRAM; a step at frame 70 loads the point of
// frame 0 (target 10) and drops the newer ones.
TEST(RewindHistory, StepLoadsTheNewestPointSixtyFramesBack) {
    qmtest::HeadlessMachine m;
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.cpsr = 0xD3;  // the processor's reset mode, as a booted machine has
    RewindHistory history;
    history.configure(RewindHistory::depth_for(1, 15), 15);
    debug::SnapshotContext ctx;
    ctx.bus = &m.bus();
    ctx.ppu = &m.ppu();
    ctx.rom_sha1 = "5555555555555555555555555555555555555555";
    for (uint64_t f = 0; f <= 70; ++f) {
        m.ppu().frame_count = f;
        m.bus().ewram[100] = static_cast<uint8_t>(f);
        history.capture(ctx, f);
    }
    ASSERT_EQ(history.points().size(), 5u);
    EXPECT_EQ(history.points().front().frame, 0u);
    EXPECT_EQ(history.points().back().frame, 60u);
    EXPECT_EQ(history.next_capture_frame(), 75u);

    testing::internal::CaptureStderr();
    const bool stepped = history.step_back(ctx, 70);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(stepped) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(m.bus().ewram[100], 0u);
    EXPECT_EQ(m.ppu().frame_count, 0u);
    ASSERT_EQ(history.points().size(), 1u);
    EXPECT_EQ(history.points().back().frame, 0u);

    // With depth 5, a hundred captures leave the five newest.
    for (uint64_t f = 0; f < 1500; f += 15) history.capture(ctx, f + 75);
    ASSERT_EQ(history.points().size(), 5u);
    EXPECT_EQ(history.points().front().frame, 75u + 1500 - 75);

    // A capture that fails says why, keeps no point and still waits one
    // interval for the next try; depth 0 never captures.
    RewindHistory unwired;
    unwired.configure(5, 15);
    debug::SnapshotContext none;
    testing::internal::CaptureStderr();
    unwired.capture(none, 30);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[tarnwick:runtime] rewind capture failed: snapshot: bus/ppu not wired\n");
    EXPECT_TRUE(unwired.points().empty());
    EXPECT_EQ(unwired.next_capture_frame(), 45u);
    RewindHistory off;
    off.configure(0, 15);
    off.capture(ctx, 30);
    EXPECT_TRUE(off.points().empty());

    // Right after start-up nothing is 60 frames old: the not-ready line, no change.
    RewindHistory later;
    later.configure(5, 15);
    later.capture(ctx, 40);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(later.step_back(ctx, 50));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[tarnwick:runtime] rewind history is not ready yet\n");
    EXPECT_EQ(later.points().size(), 1u);
}

TEST(RewindWindow, StepsBackThroughTheHistory) {
    if (!qmtest::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const std::string rom = std::string(QM_GUEST_DIR) + "/keys_check.bin";
    if (!std::filesystem::exists(rom)) GTEST_SKIP() << "guest programs not built";
    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("640x480x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty());
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("TARNWICK_PRESENT_IN_PLACE");

    // Three seconds of history; three steps in a row, then the run goes on.
    const WindowRun r = run_window(3, "200:rewind;201:rewind;202:rewind", 240);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto frames = rewound_frames(r.out);
    ASSERT_EQ(frames.size(), 3u) << r.out << r.err;
    // The first step goes back to a captured frame; the next ones, a frame
    // later, find only older points (or the oldest again at frame 0).
    EXPECT_GE(frames[0], 15u);
    EXPECT_LT(frames[1], frames[0]);
    EXPECT_LE(frames[2], frames[1]);
    EXPECT_EQ(r.err.find("not ready"), std::string::npos) << r.err;

    // Without a history the step only says so.
    const WindowRun none = run_window(0, "50:rewind", 80);
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_TRUE(rewound_frames(none.out).empty());
    EXPECT_NE(none.err.find("[tarnwick:runtime] rewind history is not ready yet\n"), std::string::npos)
        << none.err;
    xvfb.stop();
}

// A rewind step through the session: the post-load resets, the state epoch
// advanced, the next capture one interval after the loaded frame.
TEST(RewindHistory, SessionStepResetsLikeEveryLoad) {
    qmtest::HeadlessMachine m;
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.cpsr = 0xD3;
    SessionHost host(m.bus(), m.ppu());
    host.settings.rom_sha1 = "5555555555555555555555555555555555555555";
    host.rewind.configure(5, 15);
    debug::SnapshotContext ctx = snapshot_context(host);
    m.ppu().frame_count = 30;
    host.rewind.capture(ctx, 30);
    m.ppu().frame_count = 95;
    runtime_set_cycles(12345);
    const uint64_t epoch = g_runtime_state_epoch;
    testing::internal::CaptureStdout();
    rewind_step(host);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "rewind_loaded frame=30\n");
    EXPECT_EQ(g_runtime_state_epoch, epoch + 1);
    EXPECT_EQ(g_runtime_cycles, 0u);
    EXPECT_EQ(host.frame_marker, 30u);
    EXPECT_EQ(host.last_presented_frame, 29u);
    EXPECT_EQ(host.rewind.next_capture_frame(), 45u);
}
