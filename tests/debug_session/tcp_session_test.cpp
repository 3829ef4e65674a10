// The headless debug session of the demo program: a client on 127.0.0.1
// steps, runs, pauses and inspects the guest, which runs on its own thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "crowded_lobby.h"
#include "debug_client.h"
#include "demo_session_test.h"

using qmtest::connect_raw;
using qmtest::DebugClient;
using qmtest::DemoProgram;
using qmtest::hung_up;
using qmtest::member;

namespace {

class TcpSession : public qmtest::DemoSessionTest {};

}  // namespace

TEST_F(TcpSession, RunControlMovesBetweenStates) {
    // The core starts paused and parked.
    std::string status = ask(R"({"cmd":"run_status"})");
    EXPECT_EQ(member(status, "run"), "paused") << status;
    EXPECT_EQ(member(status, "parked"), "true") << status;

    EXPECT_EQ(ask(R"({"cmd":"run_frames","n":10})"), R"({"ok":true,"frames":10,"frame":9})");
    const std::string step = ask(R"({"cmd":"step"})");
    EXPECT_EQ(step, R"({"ok":true,"frame":10})");

    // Paused: one instruction step answers the registers.
    const std::string inst = ask(R"({"cmd":"step_inst"})");
    EXPECT_EQ(member(inst, "ok"), "true") << inst;
    EXPECT_NE(inst.find("\"r14\":"), std::string::npos) << inst;
    EXPECT_NE(inst.find("\"cpsr\":"), std::string::npos) << inst;

    EXPECT_EQ(ask(R"({"cmd":"continue"})"), R"({"ok":true,"run":"running"})");
    // The core leaves its park within one wait slice.
    for (int i = 0; i < 100; ++i) {
        status = ask(R"({"cmd":"run_status"})");
        if (member(status, "parked") == "false") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(member(status, "run"), "running") << status;
    EXPECT_EQ(member(status, "parked"), "false") << status;
    // While the core thread runs the guest, a single step would run guest
    // code on two threads at once.
    EXPECT_EQ(ask(R"({"cmd":"step_inst"})"),
              R"j({"ok":false,"error":"step_inst needs a paused core (send pause first)"})j");

    const std::string paused = ask(R"({"cmd":"pause"})");
    EXPECT_EQ(member(paused, "run"), "paused") << paused;
    EXPECT_EQ(member(paused, "parked"), "true") << paused;
    // Pausing again returns at once with the same state.
    EXPECT_EQ(member(ask(R"({"cmd":"pause"})"), "parked"), "true");
    const std::string counters = ask(R"({"cmd":"counters"})");
    EXPECT_NE(member(counters, "steps"), "0") << counters;
    EXPECT_EQ(member(counters, "swi_entries"), "0") << counters;
}

// Save, run 10 frames, load, run 10 frames: the machine arrives at the same
// memory both times. The load sets the guest cycle counter to 0, so the
// combined hash (which covers that counter) matches from the first load on.
TEST_F(TcpSession, SaveLoadRoundTripReproducesTheMachine) {
    EXPECT_EQ(ask(R"({"cmd":"run_frames","n":5})"), R"({"ok":true,"frames":5,"frame":4})");
    EXPECT_EQ(ask(R"({"cmd":"savestate_save","path":"five.state"})"), R"({"ok":true,"saved":"five.state"})");
    EXPECT_TRUE(std::filesystem::exists(program_.dir() / "states" / "five.state"));
    ask(R"({"cmd":"run_frames","n":10})");
    const std::string first = ask(R"({"cmd":"state_hash"})");

    const std::string load = ask(R"({"cmd":"savestate_load","path":"five.state"})");
    EXPECT_EQ(member(load, "ok"), "true") << load;
    EXPECT_EQ(member(load, "frame"), "4") << load;
    ask(R"({"cmd":"run_frames","n":10})");
    const std::string second = ask(R"({"cmd":"state_hash"})");
    for (const char* block : {"iwram", "ewram", "vram", "pal", "oam"}) {
        EXPECT_EQ(member(first, block), member(second, block)) << block << "\n" << first << "\n" << second;
    }
    ask(R"({"cmd":"savestate_load","path":"five.state"})");
    ask(R"({"cmd":"run_frames","n":10})");
    EXPECT_EQ(ask(R"({"cmd":"state_hash"})"), second);
}

// Saved at several frames, 0 among them, and loaded again, in the same
// program and in a fresh one, the run goes on frame for frame with the same
// guest cycles, steps and memory as the run that saved it.
TEST_F(TcpSession, ReloadedStatesContinueCycleForCycle) {
    // Per frame: the frame reached, the step count and the guest cycles
    // since the state was saved.
    auto ten_frames = [this](uint64_t cycles_at_save) {
        std::vector<std::string> trace;
        for (int i = 0; i < 10; ++i) {
            const std::string frame = member(ask(R"({"cmd":"run_frames","n":1})"), "frame");
            const std::string counters = ask(R"({"cmd":"counters"})");
            trace.push_back(frame + " " + member(counters, "steps") + " " +
                            std::to_string(std::stoull(member(counters, "cycles_elapsed")) - cycles_at_save));
        }
        const std::string hash = ask(R"({"cmd":"state_hash"})");
        for (const char* block : {"iwram", "ewram", "vram", "pal", "oam"}) trace.push_back(member(hash, block));
        return trace;
    };
    DemoProgram fresh;
    const int fresh_port = qmtest::free_port();
    fresh.start({"--tcp", std::to_string(fresh_port)});
    ASSERT_TRUE(fresh.wait_for_output("listening on 127.0.0.1:" + std::to_string(fresh_port))) << fresh.err();
    DebugClient fresh_client(fresh_port);
    ASSERT_TRUE(fresh_client.connected());

    for (int frames_before : {0, 1, 4, 7}) {
        SCOPED_TRACE(frames_before);
        if (frames_before > 0) ask(R"({"cmd":"run_frames","n":)" + std::to_string(frames_before) + "}");
        const std::string name = "at" + std::to_string(frames_before) + ".state";
        ASSERT_EQ(member(ask(R"({"cmd":"savestate_save","path":")" + name + "\"}"), "ok"), "true");
        const std::vector<std::string> saving_run =
            ten_frames(std::stoull(member(ask(R"({"cmd":"counters"})"), "cycles_elapsed")));

        ASSERT_EQ(member(ask(R"({"cmd":"savestate_load","path":")" + name + "\"}"), "ok"), "true");
        EXPECT_EQ(ten_frames(0), saving_run);

        std::filesystem::create_directories(fresh.dir() / "states");
        std::filesystem::copy_file(program_.dir() / "states" / name, fresh.dir() / "states" / name,
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string load = fresh_client.ask(R"({"cmd":"savestate_load","path":")" + name + "\"}");
        ASSERT_EQ(member(load, "ok"), "true") << load;
        std::vector<std::string> fresh_run;
        for (int i = 0; i < 10; ++i) {
            const std::string frame = member(fresh_client.ask(R"({"cmd":"run_frames","n":1})"), "frame");
            const std::string counters = fresh_client.ask(R"({"cmd":"counters"})");
            fresh_run.push_back(frame + " " + member(counters, "steps") + " " + member(counters, "cycles_elapsed"));
        }
        const std::string hash = fresh_client.ask(R"({"cmd":"state_hash"})");
        for (const char* block : {"iwram", "ewram", "vram", "pal", "oam"}) fresh_run.push_back(member(hash, block));
        EXPECT_EQ(fresh_run, saving_run);
    }
    EXPECT_EQ(fresh_client.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
    EXPECT_EQ(fresh.wait_exit(), 0) << fresh.err();
}

// A save while the guest runs pauses the core first; the core stays paused.
TEST_F(TcpSession, SaveWhileRunningPausesFirst) {
    EXPECT_EQ(ask(R"({"cmd":"continue"})"), R"({"ok":true,"run":"running"})");
    EXPECT_EQ(ask(R"({"cmd":"savestate_save","path":"live.state"})"), R"({"ok":true,"saved":"live.state"})");
    const std::string status = ask(R"({"cmd":"run_status"})");
    EXPECT_EQ(member(status, "run"), "paused") << status;
    EXPECT_EQ(member(status, "parked"), "true") << status;
    const std::string load = ask(R"({"cmd":"savestate_load","path":"live.state"})");
    EXPECT_EQ(member(load, "ok"), "true") << load;
    EXPECT_EQ(member(ask(R"({"cmd":"step_inst"})"), "ok"), "true");
}

// The file commands write only inside the session's states folder.
TEST_F(TcpSession, FilePathsAreConfinedToTheStatesFolder) {
    const std::string refused =
        R"j({"ok":false,"error":"path must be a plain file name in the session's states folder (no folder separators or ..)"})j";
    for (const char* cmd : {"savestate_save", "savestate_load", "fp_save"}) {
        for (const char* path : {"../escape.state", "/tmp/escape.state", "sub/x.state", ".."}) {
            const std::string line = std::string(R"({"cmd":")") + cmd + R"(","path":")" + path + "\"}";
            EXPECT_EQ(ask(line), refused) << line;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(program_.dir() / "escape.state"));
    // Fingerprinting is off in this run: the file holds no records.
    EXPECT_EQ(ask(R"({"cmd":"fp_save","path":"ring.fp"})"), R"({"ok":true,"count":0})");
    EXPECT_EQ(qmtest::slurp(program_.dir() / "states" / "ring.fp"),
              std::string("GFP1\x50\0\0\0\0\0\0\0\0\0\0\0", 16));
    const std::string missing = ask(R"({"cmd":"savestate_load","path":"none.state"})");
    EXPECT_EQ(member(missing, "ok"), "false") << missing;
    EXPECT_NE(missing.find("snapshot: "), std::string::npos) << missing;
}

TEST_F(TcpSession, InspectionReadsTheMachine) {
    ask(R"({"cmd":"run_frames","n":3})");
    const std::string shot = ask(R"({"cmd":"screenshot"})");
    ASSERT_EQ(shot.rfind(R"({"ok":true,"w":240,"h":160,"data":")", 0), 0u) << shot.substr(0, 80);
    EXPECT_EQ(member(shot, "data").size(), 230400u);

    // set_keyinput reaches the machine's keypad register.
    EXPECT_EQ(ask(R"({"cmd":"set_keyinput","value":"0x3F6"})"), R"({"ok":true})");
    EXPECT_EQ(member(ask(R"({"cmd":"read_io","addr":"0x04000130","len":2})"), "data"), "f603");
    // The keys given with run_frames are the ones the guest then runs with.
    ask(R"({"cmd":"run_frames","n":1,"keyinput":1023})");
    EXPECT_EQ(member(ask(R"({"cmd":"read_io","addr":"0x04000130","len":2})"), "data"), "ff03");

    const std::string a = ask(R"({"cmd":"read_ewram","addr":0,"len":64})");
    EXPECT_EQ(a, ask(R"({"cmd":"read_ewram","addr":"0x02000000","len":64})"));
    EXPECT_EQ(ask(R"({"cmd":"read_vram","addr":"0x06018000","len":1})"),
              R"({"ok":false,"error":"out of range"})");
    const std::string ppu = ask(R"({"cmd":"ppu_state"})");
    EXPECT_EQ(member(ppu, "frame"), "3") << ppu;
    EXPECT_EQ(ask(R"({"cmd":"frame"})"), R"({"ok":true,"frame":3})");
    const std::string regs = ask(R"({"cmd":"registers"})");
    EXPECT_NE(regs.find("\"r15\":"), std::string::npos) << regs;
    EXPECT_EQ(ask("ping"), R"({"ok":true,"who":"tarnwick_native"})");
}

TEST_F(TcpSession, TouchCommandsAreAnsweredByTheTouchHub) {
    const std::string status = ask(R"({"cmd":"touch_status"})");
    EXPECT_EQ(member(status, "ok"), "true") << status;
    EXPECT_EQ(status.find("not available"), std::string::npos) << status;
}

// File names are JSON strings: their escapes are decoded, so a name sent as
// "\u00e9.state" is saved as "é.state".
TEST_F(TcpSession, EscapedFileNamesAreDecoded) {
    EXPECT_EQ(ask(R"({"cmd":"savestate_save","path":"\u00e9t\u00e9.state"})"),
              "{\"ok\":true,\"saved\":\"\xC3\xA9t\xC3\xA9.state\"}");
    EXPECT_TRUE(std::filesystem::exists(program_.dir() / "states" / "\xC3\xA9t\xC3\xA9.state"));
    EXPECT_FALSE(std::filesystem::exists(program_.dir() / "states" / "u00e9tu00e9.state"));
    EXPECT_EQ(member(ask(R"({"cmd":"savestate_load","path":"\u00e9t\u00e9.state"})"), "ok"), "true");
    // An escape that decodes to a folder separator is still refused.
    EXPECT_EQ(member(ask(R"({"cmd":"savestate_save","path":"..\u002fout.state"})"), "ok"), "false");
    EXPECT_FALSE(std::filesystem::exists(program_.dir() / "out.state"));
}

// A link or a pipe planted where older writers put a state's temporary is
// not written through or opened (the file the link names, outside the states
// folder, keeps its contents): the save takes a temporary of its own, and
// what was planted stays.
TEST_F(TcpSession, SaveNeverFollowsAPlantedTemporary) {
    namespace fs = std::filesystem;
    ASSERT_EQ(member(ask(R"({"cmd":"savestate_save","path":"a.state"})"), "ok"), "true");
    const fs::path outside = program_.dir() / "outside.txt";
    { std::ofstream(outside) << "mine"; }
    const fs::path states = program_.dir() / "states";
    fs::create_symlink(outside, states / "a.state.tmp");
    ASSERT_EQ(::mkfifo((states / "b.state.tmp").c_str(), 0600), 0);
    for (const char* name : {"a.state", "b.state"}) {
        EXPECT_EQ(member(ask(std::string(R"({"cmd":"savestate_save","path":")") + name + "\"}"), "ok"), "true")
            << name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(states / name))) << name;
    }
    EXPECT_TRUE(fs::is_symlink(states / "a.state.tmp"));
    EXPECT_EQ(fs::symlink_status(states / "b.state.tmp").type(), fs::file_type::fifo);
    EXPECT_EQ(qmtest::slurp(outside), "mine");
    EXPECT_EQ(member(ask(R"({"cmd":"savestate_load","path":"a.state"})"), "ok"), "true");
}

// A load takes only a regular file of the states folder: a link planted
// there (to a state inside or to a file outside), a folder or a pipe is
// refused with what it is, and nothing is read through it.
TEST_F(TcpSession, LoadRefusesWhatIsNotARegularFile) {
    namespace fs = std::filesystem;
    ask(R"({"cmd":"run_frames","n":3})");
    ASSERT_EQ(member(ask(R"({"cmd":"savestate_save","path":"a.state"})"), "ok"), "true");
    const fs::path states = program_.dir() / "states";
    fs::copy_file(states / "a.state", program_.dir() / "outside.state");
    fs::create_symlink("a.state", states / "inside.state");
    fs::create_symlink(program_.dir() / "outside.state", states / "outside.state");
    fs::create_directory(states / "folder.state");
    ASSERT_EQ(::mkfifo((states / "pipe.state").c_str(), 0600), 0);
    ask(R"({"cmd":"run_frames","n":2})");
    const std::string frame = ask(R"({"cmd":"frame"})");
    const struct {
        const char* name;
        const char* what;
    } cases[] = {{"inside.state", "a symbolic link"},
                 {"outside.state", "a symbolic link"},
                 {"folder.state", "a folder"},
                 {"pipe.state", "a pipe"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(std::string(R"({"cmd":"savestate_load","path":")") + c.name + "\"}"),
                  std::string(R"({"ok":false,"error":"snapshot: not a regular file: states/)") + c.name +
                      " (" + c.what + ")\"}");
        EXPECT_EQ(ask(R"({"cmd":"frame"})"), frame) << "nothing was loaded";
    }
    // The regular file itself still loads.
    EXPECT_EQ(member(ask(R"({"cmd":"savestate_load","path":"a.state"})"), "frame"), "2");
}

// The fingerprint file, with the ring empty and with it recording: a name
// the folder cannot hold is an error with the reason, never a count of 0.
TEST(TcpSessionFingerprints, AFileThatCannotBeWrittenIsAnError) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    const std::string too_long(300, 'f');
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        DemoProgram p;
        const int port = qmtest::free_port();
        p.start({"--tcp", std::to_string(port)},
                recording ? std::vector<std::string>{"TARNWICK_INSN_TRACE=1"} : std::vector<std::string>{});
        ASSERT_TRUE(p.wait_for_output("listening on 127.0.0.1:" + std::to_string(port))) << p.err();
        DebugClient c(port);
        ASSERT_TRUE(c.connected());
        ASSERT_EQ(member(c.ask(R"({"cmd":"run_frames","n":2})"), "ok"), "true");
        EXPECT_EQ(c.ask(R"({"cmd":"fp_save","path":")" + too_long + "\"}"),
                  R"({"ok":false,"error":"fp_save: could not write states/)" + too_long +
                      R"j( (File name too long)"})j");
        const std::string saved = c.ask(R"({"cmd":"fp_save","path":"ring.fp"})");
        EXPECT_EQ(member(saved, "ok"), "true") << saved;
        EXPECT_EQ(member(saved, "count") != "0", recording) << saved;
        EXPECT_EQ(qmtest::slurp(p.dir() / "states" / "ring.fp").substr(0, 4), "GFP1");
        EXPECT_EQ(c.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
        EXPECT_EQ(p.wait_exit(), 0) << p.err();
    }
}

// A states folder that cannot be made is reported as such, not as the
// missing file the write then meets: a file in its place, and (unless the
// tests run as root, whom a read-only folder does not stop) a read-only
// working folder.
TEST_F(TcpSession, StatesFolderThatCannotBeMadeIsTheReason) {
    namespace fs = std::filesystem;
    {
        std::ofstream(program_.dir() / "states") << "not a folder";
    }
    std::string reply = ask(R"({"cmd":"savestate_save","path":"x.state"})");
    EXPECT_EQ(member(reply, "ok"), "false") << reply;
    EXPECT_NE(reply.find(R"(cannot create the states folder \"states\": )"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("No such file"), std::string::npos) << reply;
    reply = ask(R"({"cmd":"fp_save","path":"ring.fp"})");
    EXPECT_NE(reply.find(R"({"ok":false,"error":"cannot create the states folder \"states\": )"),
              std::string::npos)
        << reply;
    fs::remove(program_.dir() / "states");
    if (::geteuid() == 0) {
        std::printf("read-only working folder not tried: root writes into it anyway\n");
        return;
    }
    fs::permissions(program_.dir(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    reply = ask(R"({"cmd":"savestate_save","path":"x.state"})");
    fs::permissions(program_.dir(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(reply,
              R"j({"ok":false,"error":"cannot create the states folder \"states\": Permission denied"})j");
}

// A client that has been answered and then says nothing does not keep the
// server: once another client waits with a request, the idle one gives way
// at once. A connection that has never sent anything holds nobody up either,
// and keeps its place until it asks.
TEST_F(TcpSession, IdleClientGivesWayToAWaitingOne) {
    DebugClient silent(port_);
    ASSERT_TRUE(silent.connected());
    EXPECT_EQ(ask("ping"), R"({"ok":true,"who":"tarnwick_native"})");
    DebugClient second(port_);
    ASSERT_TRUE(second.connected());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.ask("ping"), R"({"ok":true,"who":"tarnwick_native"})");
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("the waiting client was answered after %.2f s\n", waited);
    EXPECT_LT(waited, 3.0);
    EXPECT_NE(program_.err().find("tcp_debug_server: idle client dropped for a waiting one"),
              std::string::npos);
    // The first client's connection was closed; the silent one is answered
    // when it asks, and the second, idle now, gives way to it.
    EXPECT_EQ(ask("ping"), "");
    EXPECT_EQ(silent.ask("ping"), R"({"ok":true,"who":"tarnwick_native"})");
    EXPECT_EQ(silent.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
    EXPECT_EQ(program_.wait_exit(), 0) << program_.err();
    client_.reset();
}

// A client that sends a byte now and then never finishes a line: the idle
// time must not start again with each byte. Once another client waits, the
// trickling one gives way after a turn and the other is answered. A
// connection that only ever trickles is never served and holds nobody up.
TEST_F(TcpSession, TricklingClientGivesWayToAWaitingOne) {
    DebugClient only_trickles(port_);
    only_trickles.send_raw("{");
    EXPECT_EQ(ask("ping"), R"({"ok":true,"who":"tarnwick_native"})");
    client_->send_raw("{");
    DebugClient normal(port_);
    ASSERT_TRUE(normal.connected());
    const auto start = std::chrono::steady_clock::now();
    auto answer = std::async(std::launch::async, [&] { return normal.ask("ping"); });
    for (int i = 0; i < 40 && answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++i) {
        client_->send_raw("\"");
        only_trickles.send_raw("\"");
    }
    const std::string reply = answer.get();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("the waiting client was answered after %.2f s\n", waited);
    EXPECT_EQ(reply, R"({"ok":true,"who":"tarnwick_native"})");
    EXPECT_LT(waited, 3.0);
    EXPECT_TRUE(client_->closed_by_server(1000));
    EXPECT_NE(program_.err().find("tcp_debug_server: client slow to finish its line dropped for a waiting one"),
              std::string::npos)
        << program_.err();
    EXPECT_EQ(normal.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
    EXPECT_EQ(program_.wait_exit(), 0) << program_.err();
    client_.reset();
}

// A client that asks for thousands of pictures and reads none of them
// fills the connection and blocks the reply: once another client waits, it
// gives way within a few seconds.
TEST_F(TcpSession, ClientThatReadsNoRepliesGivesWayToAWaitingOne) {
    std::string requests;
    for (int i = 0; i < 3000; ++i) requests += "{\"cmd\":\"screenshot\"}\n";
    client_->send_raw(requests);
    // Long enough for the replies to fill the socket buffers.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    DebugClient normal(port_);
    ASSERT_TRUE(normal.connected());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(normal.ask("ping"), R"({"ok":true,"who":"tarnwick_native"})");
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("the waiting client was answered after %.2f s\n", waited);
    EXPECT_LT(waited, 3.0);
    EXPECT_NE(program_.err().find("tcp_debug_server: client not reading its replies dropped for a waiting one"),
              std::string::npos)
        << program_.err();
    EXPECT_EQ(normal.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
    EXPECT_EQ(program_.wait_exit(), 0) << program_.err();
    client_.reset();
}

namespace {

// Whether the condition comes true within 20 s.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A client that misbehaves one way until told to stop, connecting again
// whenever the server drops it (to the back of the queue).
class Pest {
public:
    enum Kind { trickles, reads_nothing, asks_without_pause };
    Pest(int port, Kind kind) : thread_([this, port, kind] { pester(port, kind); }) {}
    ~Pest() {
        stop_ = true;
        thread_.join();
    }
    int connections() const { return connections_.load(); }

private:
    void pester(int port, Kind kind) {
        std::string pictures;
        for (int i = 0; i < 3000; ++i) pictures += "{\"cmd\":\"screenshot\"}\n";
        std::string pings;
        for (int i = 0; i < 200; ++i) pings += "ping\n";
        while (!stop_) {
            const int fd = connect_raw(port);
            if (fd < 0) continue;
            ++connections_;
            if (kind == reads_nothing)
                ::send(fd, pictures.data(), pictures.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (kind == trickles) ::send(fd, "{", 1, MSG_NOSIGNAL);
            while (!stop_) {
                if (kind == trickles) ::send(fd, "\"", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (kind == asks_without_pause) {
                    ::send(fd, pings.data(), pings.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    pollfd p{fd, POLLIN, 0};
                    ::poll(&p, 1, 5);
                    char buf[65536];
                    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
                    continue;
                }
                if (hung_up(fd, 100)) break;
            }
            ::close(fd);
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace

// Whatever the others do, a client that asks waits about a turn at most:
// three hundred connections that asked and stay open without reading,
// and, each connecting again whenever it is dropped, a client trickling an
// unfinished line, one that reads none of the pictures it asks for and one
// that sends request after request.
TEST_F(TcpSession, AWaitingClientIsAnsweredWithinATurnWhateverTheOthersDo) {
    client_.reset();
    std::vector<int> crowd;
    for (int i = 0; i < 300; ++i) {
        const int fd = connect_raw(port_);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, "ping\n", 5, MSG_NOSIGNAL), 5);
        crowd.push_back(fd);
    }
    {
        Pest trickler(port_, Pest::trickles);
        Pest non_reader(port_, Pest::reads_nothing);
        Pest busy(port_, Pest::asks_without_pause);
        // Each has had the server to itself once (and been dropped).
        ASSERT_TRUE(eventually([&] {
            return non_reader.connections() > 1 && busy.connections() > 1 && trickler.connections() >= 1;
        })) << program_.err();
        for (int round = 0; round < 3; ++round) {
            DebugClient normal(port_);
            ASSERT_TRUE(normal.connected());
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(normal.ask("ping"), R"({"ok":true,"who":"tarnwick_native"})");
            const double waited =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("round %d: the waiting client was answered after %.2f s\n", round, waited);
            EXPECT_LT(waited, 3.0);
        }
    }
    for (const int fd : crowd) ::close(fd);
    // (The one asking without pause is dropped as busy or, when the server
    // has caught up with it, as idle.)
    for (const char* why : {"idle client dropped", "client not reading its replies dropped"}) {
        EXPECT_NE(program_.err().find(std::string("tcp_debug_server: ") + why + " for a waiting one"),
                  std::string::npos)
            << why;
    }
    DebugClient last(port_);
    ASSERT_TRUE(last.connected());
    EXPECT_EQ(last.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
    EXPECT_EQ(program_.wait_exit(), 0) << program_.err();
}

// Three hundred connections that never finish a line, holding part of one
// or trickling it, keep no newcomer out: the server closes those that have
// waited longest to make room.
TEST_F(TcpSession, ANewcomerGetsPastALobbyOfUnfinishedLines) {
    client_.reset();
    qmtest::CrowdedLobby crowd(port_);
    ASSERT_NO_FATAL_FAILURE(qmtest::newcomer_gets_in(crowd));
    EXPECT_EQ(crowd.newcomer_asks(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
    EXPECT_EQ(program_.wait_exit(), 0) << program_.err();
}

// Three hundred clients connecting at once each get their answer: the
// listening socket holds the burst while the server serves them one by one
// (with room for one, the rest of the connections waited on the kernel's
// retries, seconds apart).
TEST_F(TcpSession, ABurstOfConnectionsIsAllAnswered) {
    client_.reset();
    constexpr int kClients = 300;
    struct Conn {
        int fd = -1;
        bool sent = false;
        std::string got;
    };
    std::vector<Conn> conns(kClients);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (Conn& c : conns) {
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(c.fd, 0);
        const int r = ::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ASSERT_TRUE(r == 0 || errno == EINPROGRESS) << std::strerror(errno);
    }
    const auto start = std::chrono::steady_clock::now();
    int answered = 0;
    while (answered < kClients && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::vector<pollfd> polls;
        std::vector<Conn*> of;
        for (Conn& c : conns) {
            if (c.fd < 0) continue;
            polls.push_back({c.fd, static_cast<short>(c.sent ? POLLIN : POLLOUT), 0});
            of.push_back(&c);
        }
        if (::poll(polls.data(), polls.size(), 200) <= 0) continue;
        for (size_t i = 0; i < polls.size(); ++i) {
            Conn& c = *of[i];
            if (polls[i].revents == 0) continue;
            if (!c.sent) {
                c.sent = ::send(c.fd, "ping\n", 5, MSG_NOSIGNAL) == 5;
                continue;
            }
            char buf[256];
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) c.got.append(buf, static_cast<size_t>(n));
            if (n > 0 && c.got.find('\n') == std::string::npos) continue;
            if (c.got == "{\"ok\":true,\"who\":\"tarnwick_native\"}\n") ++answered;
            ::close(c.fd);
            c.fd = -1;
        }
    }
    for (Conn& c : conns)
        if (c.fd >= 0) ::close(c.fd);
    std::printf("%d of %d clients answered in %.2f s\n", answered, kClients,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_EQ(answered, kClients);
    DebugClient last(port_);
    ASSERT_TRUE(last.connected());
    EXPECT_EQ(last.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
    EXPECT_EQ(program_.wait_exit(), 0) << program_.err();
}

// Every command that reads or changes the machine is answered while the
// core thread runs the guest, without racing it: the core stands still
// while the command works. (A ThreadSanitizer build of this program reports
// any race on its standard error.)
TEST_F(TcpSession, MachineCommandsWhileTheCoreRuns) {
    EXPECT_EQ(ask(R"({"cmd":"continue"})"), R"({"ok":true,"run":"running"})");
    const char* const commands[] = {
        R"({"cmd":"registers"})",
        R"({"cmd":"counters"})",
        R"({"cmd":"frame"})",
        R"({"cmd":"read_iwram","addr":0,"len":256})",
        R"({"cmd":"read_ewram","addr":0,"len":256})",
        R"({"cmd":"read_vram","addr":0,"len":256})",
        R"({"cmd":"read_pal","addr":0,"len":64})",
        R"({"cmd":"read_oam","addr":0,"len":64})",
        R"({"cmd":"read_io","addr":"0x04000000","len":64})",
        R"({"cmd":"ppu_state"})",
        R"({"cmd":"screenshot"})",
        R"({"cmd":"state_hash"})",
        R"({"cmd":"audio_samples","max":512})",
        R"({"cmd":"audio_state"})",
        R"({"cmd":"audio_cap","count":64})",
        R"({"cmd":"misses"})",
        R"({"cmd":"runtime_trace"})",
        R"({"cmd":"set_keyinput","value":"0x3FF"})",
        R"({"cmd":"m4a_detect"})",
        R"({"cmd":"run_status"})",
    };
    uint64_t last_frame = 0;
    for (int round = 0; round < 5; ++round) {
        for (const char* line : commands) {
            const std::string reply = ask(line);
            EXPECT_EQ(reply.rfind("{\"ok\":", 0), 0u) << line << " -> " << reply.substr(0, 120);
            EXPECT_EQ(reply.find("pause first"), std::string::npos) << line;
        }
        const uint64_t frame = std::stoull(member(ask(R"({"cmd":"frame"})"), "frame"));
        EXPECT_GE(frame, last_frame);
        last_frame = frame;
    }
    // The guest went on running meanwhile (on a loaded machine the core may
    // not have finished a frame during the rounds: give it a few seconds).
    for (int tries = 0; last_frame == 0 && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        last_frame = std::stoull(member(ask(R"({"cmd":"frame"})"), "frame"));
    }
    EXPECT_GT(last_frame, 0u);
    EXPECT_EQ(member(ask(R"({"cmd":"run_status"})"), "run"), "running");
    EXPECT_EQ(member(ask(R"({"cmd":"pause"})"), "parked"), "true");
    EXPECT_EQ(program_.err().find("ThreadSanitizer"), std::string::npos) << program_.err();
}

// The port is checked as --tcp-observe's is: out of range it would wrap to
// another port, or run with no server at all; written in anything but
// decimal digits it would be taken as another port ("0x50", "+80": 80).
TEST(TcpSessionPort, OutOfRangeIsRefused) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    for (const char* port : {"65536", "-1", "0", "70000", "0x50", "+80", " 80"}) {
        SCOPED_TRACE(port);
        DemoProgram p;
        p.start({"--tcp", port});
        EXPECT_EQ(p.wait_exit(), 1) << p.out();
        EXPECT_NE(p.err().find("invalid --tcp value (expected a port of 1 to 65535)"), std::string::npos)
            << p.err();
        EXPECT_EQ(p.out().find("listening"), std::string::npos) << p.out();
    }
}

// Touch scripts play against the emulated frames: the hub is drained at
// every VBlank, so a tap, a drag and a swipe come out as gestures stamped
// with the frames they happened in, and every frame records the keys the
// guest read.
TEST_F(TcpSession, TouchScriptsPlayFrameByFrame) {
    EXPECT_EQ(ask(R"({"cmd":"touch_tap","x":120,"y":80})"), R"({"ok":true,"queued_steps":2})");
    ask(R"({"cmd":"run_frames","n":10})");
    std::string status = ask(R"({"cmd":"touch_status"})");
    EXPECT_EQ(member(status, "script_pending"), "0") << status;
    EXPECT_EQ(member(status, "events"), "2") << status;
    EXPECT_EQ(member(status, "gestures"), "1") << status;
    EXPECT_EQ(member(status, "synth_frames"), "10") << status;
    // The down in the first frame's drain, the up four frames and 67 ms of
    // script clock later.
    const std::string events = ask(R"({"cmd":"touch_events"})");
    EXPECT_NE(events.find(R"("frame":0,"pointer":0,"phase":"down","source":"tcp","dx":480.0,"dy":320.0)"),
              std::string::npos)
        << events;
    EXPECT_NE(events.find(R"("frame":4,"pointer":0,"phase":"up")"), std::string::npos) << events;
    const std::string tap = ask(R"({"cmd":"touch_gestures"})");
    EXPECT_NE(tap.find(R"("kind":"tap","t_ms":67,"frame":4,"pointer":0,"x":120.00,"y":80.00)"),
              std::string::npos)
        << tap;
    EXPECT_NE(tap.find(R"("duration_ms":67)"), std::string::npos) << tap;

    // A drag of four points, two frames apart, held one frame at its end.
    EXPECT_EQ(ask(R"({"cmd":"touch_drag","points":[[20,40],[40,40],[60,40],[80,40]]})"),
              R"({"ok":true,"queued_steps":5})");
    ask(R"({"cmd":"run_frames","n":10})");
    const std::string drag = ask(R"({"cmd":"touch_gestures","since":1})");
    EXPECT_NE(drag.find(R"("kind":"drag_begin","t_ms")"), std::string::npos) << drag;
    EXPECT_NE(drag.find(R"("frame":17,"pointer":0,"x":80.00,"y":40.00,"start_x":20.00)"), std::string::npos)
        << drag;
    EXPECT_NE(drag.find(R"("kind":"drag_end")"), std::string::npos) << drag;

    // A fast stroke to the right is a swipe.
    EXPECT_EQ(ask(R"({"cmd":"touch_script","steps":[{"f":0,"phase":"down","x":30,"y":100},)"
                  R"({"f":1,"phase":"move","x":110,"y":100},{"f":2,"phase":"up","x":200,"y":100}]})"),
              R"({"ok":true,"queued_steps":3})");
    ask(R"({"cmd":"run_frames","n":5})");
    const std::string swipe = ask(R"({"cmd":"touch_gestures","since":5})");
    EXPECT_NE(swipe.find(R"("kind":"swipe")"), std::string::npos) << swipe;
    EXPECT_NE(swipe.find(R"("swipe":"right")"), std::string::npos) << swipe;
    status = ask(R"({"cmd":"touch_status"})");
    EXPECT_EQ(member(status, "script_pending"), "0") << status;
    EXPECT_EQ(member(status, "active_pointers"), "0") << status;
    EXPECT_EQ(member(status, "synth_frames"), "25") << status;

    // The key record of each frame holds what the guest's KEYINPUT read:
    // this game presses no keys from touch, so the host's keys.
    ask(R"({"cmd":"run_frames","n":2,"keyinput":1014})");
    EXPECT_EQ(member(ask(R"({"cmd":"read_io","addr":"0x04000130","len":2})"), "data"), "f603");
    const std::string keys = ask(R"({"cmd":"key_synth","since_frame":26})");
    EXPECT_EQ(keys,
              R"({"ok":true,"total":27,"samples":[{"frame":26,"host":1014,"synth":1023,"composed":1014}]})");

    // A direct event waits in the hub for the next frame's drain, which
    // stamps it with that frame.
    EXPECT_EQ(ask(R"({"cmd":"touch_down","x":10,"y":10})"), R"({"ok":true})");
    ask(R"({"cmd":"run_frames","n":1})");
    const std::string direct = ask(R"({"cmd":"touch_events","since":10})");
    EXPECT_NE(direct.find(R"({"seq":11,"t_ms")"), std::string::npos) << direct;
    EXPECT_NE(direct.find(R"("frame":27,"pointer":0,"phase":"down")"), std::string::npos) << direct;
}
