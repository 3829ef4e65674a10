// Input traces through the demo program: a recording made in its window on a
// virtual X server, with keys pressed and released by xdotool at whatever
// moment of a frame they happen to come, replays in the window and headless
// with every frame equal to the recording's, with present-in-place on and off.
// Skips when Xvfb, xdotool or the program is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "debug_session/debug_client.h"
#include "support/scratch_dir.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qmtest::DemoProgram;
using qmtest::slurp;

// The number after "key=" in the program's summary lines.
uint64_t summary_value(const std::string& out, const std::string& key) {
    const size_t at = out.find(" " + key + "=");
    return at == std::string::npos ? ~uint64_t{0} : std::stoull(out.substr(at + key.size() + 2));
}

// The frame whose VBlank latched the picture a run's final dump holds: the
// current one from its VBlank (line 160) on, else the one before.
uint64_t latched_frame(const std::string& out) {
    const uint64_t frame = summary_value(out, "ppu_frames");
    return summary_value(out, "ppu_vcount") >= 160 ? frame : frame - 1;
}

// A numbered dump of the windowed loop. The loop shows a frame when the next
// one begins (the demo waits for VBlank halted), so the picture latched at
// VBlank N carries the number N + 1.
fs::path numbered_dump(const fs::path& dir, uint64_t latched) {
    char name[32];
    std::snprintf(name, sizeof name, "f_%06llu.png", static_cast<unsigned long long>(latched + 1));
    return dir / name;
}

// Whether two files hold the same bytes (both present).
bool same_file(const fs::path& a, const fs::path& b) {
    return fs::exists(a) && fs::exists(b) && slurp(a) == slurp(b);
}

// Lines of an input trace that are records, not comments.
std::vector<std::string> trace_records(const fs::path& path) {
    std::vector<std::string> records;
    const std::string text = slurp(path);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] != '#') records.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return records;
}

class InputReplayProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qmtest::on_path("Xvfb") || !qmtest::on_path("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
        display_ = xvfb_.start("640x480x24", {"-nolisten", "tcp"});
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    }

    std::vector<std::string> window_env(const std::string& present_in_place) const {
        return {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                "TARNWICK_PRESENT_IN_PLACE=" + present_in_place};
    }
    int xdo(const std::string& args) const {
        return std::system(("DISPLAY=" + display_ + " xdotool " + args + " >/dev/null 2>&1").c_str());
    }

    // Records a windowed run: the arrows and A held for odd lengths of time, one
    // right after the other, then Escape. Returns the program's output.
    std::string record(const std::string& present_in_place, const std::vector<std::string>& extra_env,
                       const fs::path& trace, const fs::path& final_png) {
        DemoProgram p;
        std::vector<std::string> env = window_env(present_in_place);
        env.push_back("TARNWICK_INPUT_RECORD=" + trace.string());
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        p.start({"--window", "--dump-png", final_png.string()}, env);
        // The window may take a while to come up on a busy machine.
        bool found = false;
        for (int i = 0; i < 400 && !found; ++i) {
            found = xdo("search --name Quillmoor") == 0;
            if (!found) std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(found) << p.err();
        xdo("search --name Quillmoor windowfocus --sync");
        std::this_thread::sleep_for(150ms);
        const struct {
            const char* key;
            int held_ms;
        } kPresses[] = {{"Right", 237}, {"Down", 113}, {"Left", 171}, {"Up", 59}, {"x", 83}};
        for (const auto& press : kPresses) {
            xdo(std::string("keydown ") + press.key);
            std::this_thread::sleep_for(std::chrono::milliseconds(press.held_ms));
            xdo(std::string("keyup ") + press.key);
            std::this_thread::sleep_for(29ms);
        }
        xdo("key Escape");
        EXPECT_EQ(p.wait_exit(), 0) << p.err();
        return p.out();
    }

    // Replays a trace; returns the program's output.
    std::string replay(const std::vector<std::string>& args, std::vector<std::string> env,
                       const fs::path& trace) {
        DemoProgram p;
        env.push_back("TARNWICK_INPUT_REPLAY=" + trace.string());
        p.start(args, env);
        EXPECT_EQ(p.wait_exit(), 0) << p.err();
        return p.out();
    }

    // The final picture of a headless replay that stops at VBlank n.
    fs::path headless_picture(const fs::path& trace, uint64_t n, const char* present_in_place) {
        const fs::path png =
            dir_.path() / ("headless_" + std::string(present_in_place) + "_" + std::to_string(n) + ".png");
        const std::string out =
            replay({"--no-window", "--frames", std::to_string(n), "--dump-png", png.string()},
                   {std::string("TARNWICK_PRESENT_IN_PLACE=") + present_in_place}, trace);
        EXPECT_NE(out.find("input_replay=ENABLED"), std::string::npos) << out;
        EXPECT_EQ(latched_frame(out), n) << out;
        return png;
    }

    qmtest::VirtualDisplay xvfb_;
    std::string display_;
    qmtest::TempDir dir_{"qm_input_replay"};
};

}  // namespace

// Recorded with present-in-place off, every frame numbered: the window's
// replays give the same numbered frames (in place or not), the headless ones
// the same pictures at their final frames.
TEST_F(InputReplayProgram, RecordingWithoutPresentInPlaceReplaysFrameForFrame) {
    const fs::path trace = dir_.path() / "keys.trace";
    const fs::path recorded = dir_.path() / "recorded";
    fs::create_directories(recorded);
    const std::string out =
        record("0", {"TARNWICK_FRAMEDUMP_DIR=" + recorded.string(), "TARNWICK_FRAMEDUMP_COUNT=100000"}, trace,
               dir_.path() / "recorded.png");
    const std::vector<std::string> records = trace_records(trace);
    ASSERT_GE(records.size(), 6u) << slurp(trace);
    const uint64_t presented = summary_value(out, "frames_presented");
    ASSERT_TRUE(fs::exists(numbered_dump(recorded, presented - 1))) << out;

    // The window without present-in-place: each numbered frame again.
    const fs::path replayed = dir_.path() / "replayed";
    fs::create_directories(replayed);
    std::vector<std::string> env = window_env("0");
    env.push_back("TARNWICK_FRAMEDUMP_DIR=" + replayed.string());
    env.push_back("TARNWICK_FRAMEDUMP_COUNT=" + std::to_string(presented));
    replay({"--window"}, env, trace);
    size_t differing = 0;
    for (const auto& entry : fs::directory_iterator(recorded)) {
        if (!same_file(entry.path(), replayed / entry.path().filename())) ++differing;
    }
    EXPECT_EQ(differing, 0u) << "of " << presented << " frames";

    // The window with present-in-place: the recorded frame where it ends.
    const fs::path in_place = dir_.path() / "in_place.png";
    const std::string in_place_out =
        replay({"--window", "--frames", std::to_string(presented - 1), "--dump-png", in_place.string()},
               window_env("1"), trace);
    EXPECT_TRUE(same_file(in_place, numbered_dump(recorded, latched_frame(in_place_out)))) << in_place_out;

    // Headless, stopped at VBlank n for every ninth frame.
    for (const char* pip : {"0", "1"}) {
        for (uint64_t n = 1; n < presented; n += 9) {
            EXPECT_TRUE(same_file(headless_picture(trace, n, pip), numbered_dump(recorded, n)))
                << "headless present-in-place=" << pip << " frame " << n;
        }
    }
}

// Recorded with present-in-place on and ended by Escape: its final picture
// comes back from headless replays stopped at the same VBlank and from the
// window's numbered frames; the window's replay in place ends on a picture
// that the headless replays show at its frame too.
TEST_F(InputReplayProgram, RecordingWithPresentInPlaceReplaysToTheSamePicture) {
    const fs::path trace = dir_.path() / "keys.trace";
    const fs::path recorded_png = dir_.path() / "recorded.png";
    const std::string out = record("1", {}, trace, recorded_png);
    ASSERT_GE(trace_records(trace).size(), 6u) << slurp(trace);
    const uint64_t latched = latched_frame(out);
    const uint64_t presented = summary_value(out, "frames_presented");

    for (const char* pip : {"0", "1"}) {
        EXPECT_TRUE(same_file(headless_picture(trace, latched, pip), recorded_png))
            << "headless present-in-place=" << pip;
    }
    // The window's replay ends where its frame count says, not where Escape
    // came: its final picture is the one a headless replay shows there.
    const fs::path in_place = dir_.path() / "in_place.png";
    const std::string in_place_out =
        replay({"--window", "--frames", std::to_string(presented), "--dump-png", in_place.string()},
               window_env("1"), trace);
    EXPECT_TRUE(same_file(in_place, headless_picture(trace, latched_frame(in_place_out), "1")))
        << in_place_out;

    const fs::path numbered = dir_.path() / "numbered";
    fs::create_directories(numbered);
    std::vector<std::string> env = window_env("0");
    env.push_back("TARNWICK_FRAMEDUMP_DIR=" + numbered.string());
    env.push_back("TARNWICK_FRAMEDUMP_COUNT=" + std::to_string(latched + 1));
    replay({"--window"}, env, trace);
    EXPECT_TRUE(same_file(numbered_dump(numbered, latched), recorded_png));
}
