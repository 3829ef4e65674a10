// Input trace replay through the demo program: a replayed trace drives the
// demo's player the same way every time; traces that are cut short, foreign
// or malformed stop the start with a message. The windowed case records on a
// virtual X server and replays the recording both windowed and headless.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "debug_session/debug_client.h"
#include "support/virtual_display.h"

using qmtest::DemoProgram;

namespace {

void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

const char kRightThenStop[] =
    "# tarnwick-keyinput-v1\n# frame,keyinput_active_low\n0,0x03FF\n5,0x03EF\n30,0x03FF\n";

// Runs the demo headless for 40 frames and returns the final frame as PNG.
std::string headless_dump(const std::string& trace_text) {
    DemoProgram p;
    std::vector<std::string> env;
    if (!trace_text.empty()) {
        write_file(p.dir() / "keys.trc", trace_text);
        env.push_back("TARNWICK_INPUT_REPLAY=keys.trc");
    }
    p.start({"--no-window", "--frames", "40", "--dump-png", "final.png"}, env);
    EXPECT_EQ(p.wait_exit(), 0) << p.err();
    if (!trace_text.empty()) {
        EXPECT_NE(p.out().find("input_replay=ENABLED path=\"keys.trc\" events="), std::string::npos);
    }
    return qmtest::slurp(p.dir() / "final.png");
}

}  // namespace

TEST(InputTraceProgram, HeadlessReplayIsRepeatableAndMovesThePlayer) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    const std::string plain = headless_dump("");
    const std::string first = headless_dump(kRightThenStop);
    const std::string second = headless_dump(kRightThenStop);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "the same trace gives the same final frame";
    EXPECT_FALSE(first == plain) << "holding Right for 25 frames moves the player";
    // A trace that presses nothing leaves the run as it was.
    EXPECT_TRUE(headless_dump("0,0x03FF\n") == plain);
}

TEST(InputTraceProgram, BadTracesStopTheStart) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"cut short", "# tarnwick-keyinput-v1\n# frame,keyinput_active_low\n0,0x03FF\n5,0x03E",
         "invalid input trace line: 5,0x03E\n"},
        {"foreign", "\x89PNG\r\n\x1a\n", "invalid input trace line: \x89PNG"},
        {"no 0x", "5,3FF\n", "invalid input trace line: 5,3FF\n"},
        {"key out of range", "5,0x400\n", "invalid input trace line: 5,0x400\n"},
        {"frames backwards", "9,0x03FF\n5,0x03FF\n",
         "invalid input trace line: 5,0x03FF\n[tarnwick:runtime] input trace keys.trc line 2: frame 5 comes before "
         "frame 9\n"},
        {"trailing text", "5,0x03FFjunk\n", "invalid input trace line: 5,0x03FFjunk\n"},
        // A frame number is decimal digits that fit 64 bits: -1 was taken as
        // frame 2^64 - 1, and the next line says which line and why.
        {"negative frame", "# keys\n0,0x03FF\n-1,0x03FF\n",
         "invalid input trace line: -1,0x03FF\n[tarnwick:runtime] input trace keys.trc line 3: the frame number "
         "is negative\n"},
        {"frame beyond 64 bits", "18446744073709551616,0x03FF\n",
         "invalid input trace line: 18446744073709551616,0x03FF\n[tarnwick:runtime] input trace keys.trc line 1: "
         "the frame number is out of range (at most 2^64 - 1)\n"},
        {"signed frame", "+5,0x03FF\n",
         "invalid input trace line: +5,0x03FF\n[tarnwick:runtime] input trace keys.trc line 1: the line does not "
         "start with a frame number in decimal digits\n"},
        {"frame after a blank", " 5,0x03FF\n", "invalid input trace line:  5,0x03FF\n"},
        {"signed key", "5,0x-1\n",
         "invalid input trace line: 5,0x-1\n[tarnwick:runtime] input trace keys.trc line 1: no hexadecimal "
         "digits after 0x\n"},
        {"header only", "# tarnwick-keyinput-v1\n# frame,keyinput_active_low\n",
         "input trace has no events: keys.trc\n"},
    };
    for (const Case& c : cases) {
        DemoProgram p;
        write_file(p.dir() / "keys.trc", c.text);
        p.start({"--no-window", "--frames", "5"}, {"TARNWICK_INPUT_REPLAY=keys.trc"});
        EXPECT_EQ(p.wait_exit(), 1) << c.name;
        EXPECT_NE(p.err().find("[tarnwick:runtime] " + c.message), std::string::npos) << c.name << ": " << p.err();
    }
    {
        DemoProgram p;
        p.start({"--no-window", "--frames", "5"}, {"TARNWICK_INPUT_REPLAY=absent.trc"});
        EXPECT_EQ(p.wait_exit(), 1);
        EXPECT_NE(p.err().find("[tarnwick:runtime] could not open input trace absent.trc (No such file or "
                               "directory)\n"),
                  std::string::npos);
    }
    {
        DemoProgram p;
        write_file(p.dir() / "keys.trc", kRightThenStop);
        p.start({"--no-window", "--frames", "5"}, {"TARNWICK_INPUT_REPLAY=keys.trc", "TARNWICK_INPUT_RECORD=out.trc"});
        EXPECT_EQ(p.wait_exit(), 1);
        EXPECT_NE(p.err().find("TARNWICK_INPUT_RECORD and TARNWICK_INPUT_REPLAY are mutually exclusive\n"),
                  std::string::npos);
    }
    {
        // Equal frames are allowed; without replay the start says so.
        DemoProgram p;
        p.start({"--no-window", "--frames", "2"});
        EXPECT_EQ(p.wait_exit(), 0);
        EXPECT_NE(p.out().find("input_replay=DISABLED\n"), std::string::npos);
        DemoProgram q;
        write_file(q.dir() / "keys.trc", "0,0x03FF\n0,0x03EF\n");
        q.start({"--no-window", "--frames", "2"}, {"TARNWICK_INPUT_REPLAY=keys.trc"});
        EXPECT_EQ(q.wait_exit(), 0) << q.err();
    }
}

// Trace files that are not what they should be: a pipe or a device to
// replay is refused without waiting (a pipe would block the start, /dev/zero
// never end), a huge file is refused unread, and a recording that cannot be
// written fails the run with the reason instead of exiting 0 in silence.
TEST(InputTraceProgram, HostileTraceFilesNeitherHangNorPassSilently) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& dir)> prepare;
        std::string env;
        std::string message;
    };
    const Case cases[] = {
        {"replay from a pipe",
         [](const std::filesystem::path& d) { ASSERT_EQ(::mkfifo((d / "pipe.trc").c_str(), 0600), 0); },
         "TARNWICK_INPUT_REPLAY=pipe.trc", "could not open input trace pipe.trc (not a regular file)\n"},
        {"replay from /dev/zero", [](const std::filesystem::path&) {}, "TARNWICK_INPUT_REPLAY=/dev/zero",
         "could not open input trace /dev/zero (not a regular file)\n"},
        {"replay of a huge file",
         [](const std::filesystem::path& d) {
             write_file(d / "huge.trc", "0,0x03FF\n");
             std::filesystem::resize_file(d / "huge.trc", (64u << 20) + 1);
         },
         "TARNWICK_INPUT_REPLAY=huge.trc",
         "could not open input trace huge.trc (too large (67108865 bytes))\n"},
        {"record to the full device", [](const std::filesystem::path&) {}, "TARNWICK_INPUT_RECORD=/dev/full",
         "could not write input trace /dev/full (No space left on device); recording stopped\n"},
        {"record to a pipe nobody reads",
         [](const std::filesystem::path& d) { ASSERT_EQ(::mkfifo((d / "rec.trc").c_str(), 0600), 0); },
         "TARNWICK_INPUT_RECORD=rec.trc",
         "could not create input trace rec.trc (No such device or address)\n"},
        {"record into a missing folder", [](const std::filesystem::path&) {},
         "TARNWICK_INPUT_RECORD=none/rec.trc",
         "could not create input trace none/rec.trc (No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemoProgram p;
        c.prepare(p.dir());
        p.start({"--no-window", "--frames", "5"}, {c.env});
        EXPECT_EQ(p.wait_exit(), 1);
        EXPECT_NE(p.err().find("[tarnwick:runtime] " + c.message), std::string::npos) << p.err();
    }
}

TEST(InputTraceProgram, WindowedRecordReplaysWindowedAndHeadless) {
    if (!qmtest::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    qmtest::VirtualDisplay xvfb;
    const std::string display = "DISPLAY=" + xvfb.start("640x480x24", {"-nolisten", "tcp"});
    const std::vector<std::string> window = {"--window", "--frames", "30", "--dump-png", "final.png"};

    DemoProgram rec;
    rec.start(window, {display, "TARNWICK_INPUT_RECORD=keys.trc", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(rec.wait_exit(20000), 0) << rec.err();
    const std::string trace = qmtest::slurp(rec.dir() / "keys.trc");
    // Nobody presses a key on the virtual display: the header and one record.
    EXPECT_EQ(trace.rfind("# tarnwick-keyinput-v1\n# frame,keyinput_active_low\n", 0), 0u) << trace;
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 3) << trace;
    EXPECT_NE(trace.find(",0x03FF\n"), std::string::npos) << trace;
    const std::string recorded = qmtest::slurp(rec.dir() / "final.png");
    ASSERT_FALSE(recorded.empty());

    DemoProgram win;
    write_file(win.dir() / "keys.trc", trace);
    win.start(window, {display, "TARNWICK_INPUT_REPLAY=keys.trc", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(win.wait_exit(20000), 0) << win.err();
    EXPECT_TRUE(qmtest::slurp(win.dir() / "final.png") == recorded) << "windowed replay differs from the recording";

    // Headless, the recording replays to the same final frame as a headless
    // run of the same length without it (a windowed frame limit counts
    // presented frames, so the two modes are compared within themselves).
    DemoProgram head;
    write_file(head.dir() / "keys.trc", trace);
    head.start({"--no-window", "--frames", "30", "--dump-png", "final.png"}, {"TARNWICK_INPUT_REPLAY=keys.trc"});
    ASSERT_EQ(head.wait_exit(), 0) << head.err();
    DemoProgram plain;
    plain.start({"--no-window", "--frames", "30", "--dump-png", "final.png"});
    ASSERT_EQ(plain.wait_exit(), 0) << plain.err();
    EXPECT_TRUE(qmtest::slurp(head.dir() / "final.png") == qmtest::slurp(plain.dir() / "final.png"));
}

// "walk" holds Right for 180 frames, tapping A every 60, then walks Down: the
// same final frame as a replay of exactly those keys, and not the frame of a
// run without keys.
TEST(DemoInputProgram, WalkMovesThePlayerAsScheduled) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    auto run = [](const std::vector<std::string>& env, const std::string& trace = "") {
        DemoProgram p;
        if (!trace.empty()) write_file(p.dir() / "keys.trc", trace);
        p.start({"--no-window", "--frames", "200", "--dump-png", "final.png"}, env);
        EXPECT_EQ(p.wait_exit(), 0) << p.err();
        return qmtest::slurp(p.dir() / "final.png");
    };
    const std::string walked = run({"TARNWICK_DEMO_INPUT=walk"});
    ASSERT_FALSE(walked.empty());
    EXPECT_FALSE(walked == run({}));
    const std::string schedule =
        "0,0x03EE\n2,0x03EF\n60,0x03EE\n62,0x03EF\n120,0x03EE\n122,0x03EF\n180,0x037E\n182,0x037F\n";
    EXPECT_TRUE(walked == run({"TARNWICK_INPUT_REPLAY=keys.trc"}, schedule));
    // Replay takes precedence over the demo pattern.
    EXPECT_TRUE(run({"TARNWICK_INPUT_REPLAY=keys.trc", "TARNWICK_DEMO_INPUT=walk"}, "0,0x03FF\n") == run({}));
}
