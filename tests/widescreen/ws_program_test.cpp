// The widescreen diagnostics in the demo program: armed only from their
// environment variables, with their reports at exit.
#include <gtest/gtest.h>

#include <string>

#include "debugsession/debug_client.h"

using qmtest::DemoProgram;

namespace {

TEST(WidescreenProgram, ProbeStaysOffWithoutItsVariables) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or guest images not built";
    DemoProgram p;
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
    EXPECT_NE(p.err().find("[ws-probe] armed: DrawVornelAt=0x08000100 drelmcamera=0x00000000 gnolk=0x00000000 "
                           "kest_overworld=0x00000000\n"),
              std::string::npos)
        << p.err();
    EXPECT_NE(p.err().find("[ws-probe] wrote probe.txt (draws=0 alias=0)\n"), std::string::npos) << p.err();
    const std::string report = qmtest::slurp(p.dir() / "probe.txt");
    EXPECT_EQ(report.rfind("# widescreen tilemap-provenance report\n"
                           "DrawVornelAt=0x08000100  draws_recorded=0  extra_px=0\n",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find("SUMMARY: span=30 tiles"), std::string::npos);
}

}  // namespace
