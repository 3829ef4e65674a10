// The observe server of the demo program's window on a virtual X server:
// reads and status on the server thread, save and load handed to the main
// thread. Skips when Xvfb or the program is missing.
#include <gtest/gtest.h>

#include <string>

#include "debug_client.h"
#include "support/virtual_display.h"

using qmtest::DebugClient;
using qmtest::DemoProgram;
using qmtest::member;

TEST(ObserveProgram, StatusReadsAndQueuedStates) {
    if (!qmtest::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("640x480x24", {"-nolisten", "tcp"});
    // A missing tool skips the test, but an installed Xvfb that does not start fails it.
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    DemoProgram p;
    const int port = qmtest::free_port();
    const std::string display_env = "DISPLAY=" + display;
    p.start({"--window", "--tcp-observe", std::to_string(port)},
            {display_env, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    // Both lines are awaited before the client connects, so the connection is not tried before the
    // server reports that it listens.
    ASSERT_TRUE(p.wait_for_output("windowed observe TCP on 127.0.0.1:" + std::to_string(port))) << p.err();
    ASSERT_TRUE(p.wait_for_output("native: tcp_debug_server listening on")) << p.err();
    {
        DebugClient c(port);
        ASSERT_TRUE(c.connected());
        const std::string status = c.ask(R"({"cmd":"run_status"})");
        EXPECT_EQ(member(status, "run"), "windowed") << status;
        EXPECT_EQ(member(status, "parked"), "false") << status;
        // A match at position 0 makes this a prefix test. Pause is answered with ok, yet the run
        // mode stays "windowed".
        EXPECT_EQ(c.ask(R"({"cmd":"pause"})").rfind(R"({"ok":true,"run":"windowed")", 0), 0u);
        EXPECT_EQ(c.ask(R"({"cmd":"step"})"), R"({"ok":false,"error":"step callback not wired"})");
        EXPECT_EQ(c.ask(R"({"cmd":"step_inst"})"), R"({"ok":false,"error":"step_inst callback not wired"})");
        EXPECT_EQ(c.ask(R"({"cmd":"continue"})"), R"({"ok":true,"run":"running"})");
        EXPECT_EQ(member(c.ask(R"({"cmd":"read_iwram","addr":0,"len":16})"), "len"), "16");

        EXPECT_EQ(c.ask(R"({"cmd":"savestate_save","path":"obs.state"})"),
                  R"({"ok":true,"saved":"obs.state"})");
        // The relative path of the request ends up under the program's states folder.
        EXPECT_TRUE(std::filesystem::exists(p.dir() / "states" / "obs.state"));
        const std::string load = c.ask(R"({"cmd":"savestate_load","path":"obs.state"})");
        EXPECT_EQ(member(load, "ok"), "true") << load;
        // Position 1 is just after the opening brace, so the reply must begin with ok false. A
        // path that climbs out with ".." is refused.
        EXPECT_EQ(c.ask(R"({"cmd":"savestate_save","path":"../obs.state"})").find(R"("ok":false)"), 1u);
        // "quit" ends the server thread only; the window keeps running.
        EXPECT_EQ(c.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
    }
    // Here -1 means that the program had not exited within the wait, which is the wanted result
    // after "quit".
    EXPECT_EQ(p.wait_exit(300), -1) << "the window ended with the observe server";
    p.terminate();
    EXPECT_EQ(p.wait_exit(), 0) << p.err();
    // The log is searched after the exit, when the program can add nothing more to it.
    EXPECT_NE(p.out().find("observer_savestate_saved path=\"states/obs.state\" ok=1"), std::string::npos)
        << p.out();
    EXPECT_NE(p.out().find("observer_savestate_loaded path=\"states/obs.state\" ok=1"), std::string::npos)
        << p.out();
}
