// The observe server of the demo program's window on a virtual X server:
// reads and status on the server thread, save and load handed to the main
// thread. Skips when Xvfb or the program is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "crowded_lobby.h"
#include "debug_client.h"
#include "support/virtual_display.h"

using qmtest::DebugClient;
using qmtest::DemoProgram;
using qmtest::member;

namespace {

// The demo program in its window on a virtual X server of its own, with the
// observe server on a free port, listening.
class ObserveProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qmtest::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
        display_ = xvfb_.start("640x480x24", {"-nolisten", "tcp"});
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        port_ = qmtest::free_port();
        program_.start({"--window", "--tcp-observe", std::to_string(port_)},
                       {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
        ASSERT_TRUE(program_.wait_for_output("native: tcp_debug_server listening on")) << program_.err();
    }

    qmtest::VirtualDisplay xvfb_;
    std::string display_;
    int port_ = 0;
    DemoProgram program_;
};

}  // namespace

TEST_F(ObserveProgram, StatusReadsAndQueuedStates) {
    DemoProgram& p = program_;
    const int port = port_;
    ASSERT_TRUE(p.wait_for_output("windowed observe TCP on 127.0.0.1:" + std::to_string(port))) << p.err();
    {
        DebugClient c(port);
        ASSERT_TRUE(c.connected());
        const std::string status = c.ask(R"({"cmd":"run_status"})");
        EXPECT_EQ(member(status, "run"), "windowed") << status;
        EXPECT_EQ(member(status, "parked"), "false") << status;
        EXPECT_EQ(c.ask(R"({"cmd":"pause"})").rfind(R"({"ok":true,"run":"windowed")", 0), 0u);
        EXPECT_EQ(c.ask(R"({"cmd":"step"})"), R"({"ok":false,"error":"step callback not wired"})");
        EXPECT_EQ(c.ask(R"({"cmd":"step_inst"})"), R"({"ok":false,"error":"step_inst callback not wired"})");
        EXPECT_EQ(c.ask(R"({"cmd":"continue"})"), R"({"ok":true,"run":"running"})");
        EXPECT_EQ(member(c.ask(R"({"cmd":"read_iwram","addr":0,"len":16})"), "len"), "16");

        EXPECT_EQ(c.ask(R"({"cmd":"savestate_save","path":"obs.state"})"),
                  R"({"ok":true,"saved":"obs.state"})");
        EXPECT_TRUE(std::filesystem::exists(p.dir() / "states" / "obs.state"));
        const std::string load = c.ask(R"({"cmd":"savestate_load","path":"obs.state"})");
        EXPECT_EQ(member(load, "ok"), "true") << load;
        EXPECT_EQ(c.ask(R"({"cmd":"savestate_save","path":"../obs.state"})").find(R"("ok":false)"), 1u);
        // "quit" ends the server thread only; the window keeps running.
        EXPECT_EQ(c.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
    }
    EXPECT_EQ(p.wait_exit(300), -1) << "the window ended with the observe server";
    p.terminate();
    EXPECT_EQ(p.wait_exit(), 0) << p.err();
    EXPECT_NE(p.out().find("observer_savestate_saved path=\"states/obs.state\" ok=1"), std::string::npos)
        << p.out();
    EXPECT_NE(p.out().find("observer_savestate_loaded path=\"states/obs.state\" ok=1"), std::string::npos)
        << p.out();
}

// The window's observe port drives touch too: a scripted tap plays against
// the frames the window runs, and the key record of each frame holds the
// keys the guest read, a key held on the virtual keyboard among them.
TEST_F(ObserveProgram, TouchScriptPlaysInTheWindow) {
    if (!qmtest::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    DemoProgram& p = program_;
    const int port = port_;
    const std::string& display = display_;
    auto xdo = [&](const std::string& args) {
        return std::system(("DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1").c_str());
    };
    {
        DebugClient c(port);
        ASSERT_TRUE(c.connected());
        EXPECT_EQ(c.ask(R"({"cmd":"touch_tap","x":120,"y":80})"), R"({"ok":true,"queued_steps":2})");
        std::string status;
        for (int i = 0; i < 200 && member(status, "gestures") != "1"; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            status = c.ask(R"({"cmd":"touch_status"})");
        }
        EXPECT_EQ(member(status, "script_pending"), "0") << status;
        EXPECT_EQ(member(status, "events"), "2") << status;
        EXPECT_EQ(member(status, "gestures"), "1") << status;
        const std::string events = c.ask(R"({"cmd":"touch_events"})");
        const size_t down = events.find(R"("phase":"down")");
        const size_t up = events.find(R"("phase":"up")");
        ASSERT_NE(up, std::string::npos) << events;
        // Both carry the frame whose drain handed them out, four apart.
        const uint64_t down_frame =
            std::stoull(member(events.substr(events.rfind("\"frame\"", down)), "frame"));
        const uint64_t up_frame = std::stoull(member(events.substr(events.rfind("\"frame\"", up)), "frame"));
        EXPECT_EQ(up_frame, down_frame + 4) << events;
        const std::string tap = c.ask(R"({"cmd":"touch_gestures"})");
        EXPECT_NE(tap.find(R"("kind":"tap","t_ms")"), std::string::npos) << tap;
        EXPECT_NE(tap.find(R"("duration_ms":67)"), std::string::npos) << tap;

        // Right held on the keyboard: the frames' key records show it.
        xdo("search --name Quillmoor windowfocus --sync");
        xdo("keydown Right");
        std::string keys;
        for (int i = 0; i < 200 && keys.find(R"("composed":1007)") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            keys = c.ask(R"({"cmd":"key_synth","since_frame":)" + std::to_string(up_frame) + "}");
        }
        xdo("keyup Right");
        EXPECT_NE(keys.find(R"("host":1007,"synth":1023,"composed":1007)"), std::string::npos)
            << keys.substr(0, 400);
    }
    p.terminate();
    EXPECT_EQ(p.wait_exit(), 0) << p.err();
}

// The observe server keeps its lobby as the headless one does: three hundred
// connections that never finish a line keep no newcomer out.
TEST_F(ObserveProgram, ANewcomerGetsPastALobbyOfUnfinishedLines) {
    DemoProgram& p = program_;
    const int port = port_;
    {
        qmtest::CrowdedLobby crowd(port);
        ASSERT_NO_FATAL_FAILURE(qmtest::newcomer_gets_in(crowd));
    }
    p.terminate();
    EXPECT_EQ(p.wait_exit(), 0) << p.err();
}
