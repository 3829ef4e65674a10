// The widescreen diagnostics in the demo program: armed only from their
// environment variables, with their reports at exit.
#include <gtest/gtest.h>

#include <string>

#include "debug_session/debug_client.h"

using qmtest::DemoProgram;

namespace {

// Runs the demo program for five frames without a window, hands it diagnostic settings through
// environment variables, and judges the run from outside by exit status, stderr and the files in
// its directory. Each test is skipped when the program or its guest images were not built. A
// refused run must leave neither a log line nor a report file, while an armed run has its log and
// report text compared literally, so a reworded message has to be changed here as well.
TEST(WidescreenProgram, ProbeStaysOffWithoutItsVariables) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or guest images not built";
    DemoProgram p;
    // A dump path alone must not arm the probe; the draw address is what is left out here.
    p.start({"--no-window", "--frames", "5"}, {"TARNWICK_WS_PROBE_DUMP=probe.txt"});
    ASSERT_EQ(p.wait_exit(), 0) << p.err();
    EXPECT_EQ(p.err().find("[ws-probe]"), std::string::npos) << p.err();
    EXPECT_FALSE(std::filesystem::exists(p.dir() / "probe.txt"));
}

TEST(WidescreenProgram, ProbeArmsAndReportsAtExit) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or guest images not built";
    DemoProgram p;
    p.start({"--no-window", "--frames", "5"},
            {"TARNWICK_WS_PROBE_DRAWVORNEL=0x08000101", "TARNWICK_WS_PROBE_DUMP=probe.txt"});
    ASSERT_EQ(p.wait_exit(), 0) << p.err();
    // The address goes in as 0x08000101 and is reported as 0x08000100: bit 0, the Thumb marker of
    // a code address, is dropped. The three addresses not supplied print as zero and do not
    // prevent arming.
    EXPECT_NE(p.err().find("[ws-probe] armed: DrawVornelAt=0x08000100 drelmcamera=0x00000000 gnolk=0x00000000 "
                           "kest_overworld=0x00000000\n"),
              std::string::npos)
        << p.err();
    EXPECT_NE(p.err().find("[ws-probe] wrote probe.txt (draws=0 alias=0)\n"), std::string::npos) << p.err();
    const std::string report = qmtest::slurp(p.dir() / "probe.txt");
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means the report opens with this text.
    EXPECT_EQ(report.rfind("# widescreen tilemap-provenance report\n"
                           "DrawVornelAt=0x08000100  draws_recorded=0  extra_px=0\n",
                           0),
              0u)
        << report;
    // With extra_px=0 the span is the normal screen width: 240 pixels / 8 per tile = 30 tiles.
    EXPECT_NE(report.find("SUMMARY: span=30 tiles"), std::string::npos);
}

// The sidecar needs the work-in-progress switch besides its own variables,
// and then writes its report for the demo ROM (which draws no field blocks).
TEST(WidescreenProgram, SidecarArmsOnlyWithTheWorkInProgressSwitch) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or guest images not built";
    // Both runs use this list, so the switch added to the copy below is the only difference in
    // their settings.
    const std::vector<std::string> env{"TARNWICK_WS_SIDECAR=1", "TARNWICK_WS_SC_DRAWVORNEL=0x08000101",
                                       "TARNWICK_WS_SC_TILEMAP_PTRS=0x03000100", "TARNWICK_WS_SC_DUMP=sc.txt"};
    {
        DemoProgram p;
        p.start({"--no-window", "--frames", "5"}, env);
        ASSERT_EQ(p.wait_exit(), 0) << p.err();
        EXPECT_EQ(p.err().find("[ws-sidecar]"), std::string::npos) << p.err();
        EXPECT_FALSE(std::filesystem::exists(p.dir() / "sc.txt"));
    }
    std::vector<std::string> wip = env;
    wip.push_back("TARNWICK_WS_WIP=1");
    DemoProgram p;
    p.start({"--no-window", "--frames", "5"}, wip);
    ASSERT_EQ(p.wait_exit(), 0) << p.err();
    EXPECT_NE(p.err().find("[ws-sidecar] armed: DrawVornelAt=0x08000100 tilemap_ptrs=0x03000100 cache=64x32\n"),
              std::string::npos)
        << p.err();
    // The loop must see every frame: no unwinding at the final frame only.
    EXPECT_EQ(p.err().find("headless present-in-place ON"), std::string::npos) << p.err();
    const std::string report = qmtest::slurp(p.dir() / "sc.txt");
    // The total of 2048 is the 64x32 cache named in the arming line.
    EXPECT_EQ(report.rfind("# widescreen sidecar verify report\n"
                           "draws=0 syncs=0 active_calls=0 cache_filled=0/2048 extra_px=0\n",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find("central slot not owned yet (no field draw seen)\n"), std::string::npos) << report;
}

}  // namespace
