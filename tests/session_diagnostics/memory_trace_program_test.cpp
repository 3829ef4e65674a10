// The memory change trace of a headless run of the demo program.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "debug_session/debug_client.h"

using qmtest::DemoProgram;

namespace {

// The parts of a trace line the tests compare: the pass number and the guest address. The old and
// new byte are checked for their form only.
struct TraceLine {
    unsigned long long f;
    unsigned long addr;
};

// Turns trace text into TraceLines. A line that does not match in full clears well_formed and is
// left out, while the rest is still read. Empty text counts as well formed, so callers also check
// that lines came back. For example {"f":3,"adr":"0x07000010","old":"0x00","val":"0x1f"} gives f 3
// and addr 0x07000010.
std::vector<TraceLine> parse(const std::string& text, bool* well_formed) {
    static const std::regex line(
        R"re(\{"f":(\d+),"adr":"0x([0-9a-f]{8})","old":"0x[0-9a-f]{2}","val":"0x[0-9a-f]{2}"\})re");
    std::vector<TraceLine> out;
    *well_formed = true;
    std::istringstream in(text);
    std::string l;
    std::smatch m;
    while (std::getline(in, l)) {
        if (!std::regex_match(l, m, line)) {
            *well_formed = false;
            continue;
        }
        // The pattern captures the address without its 0x, so base 16 has to be given.
        out.push_back({std::stoull(m[1]), std::stoul(m[2], nullptr, 16)});
    }
    return out;
}

}  // namespace

// The demo moves its objects every frame; its IWRAM and palette stay as the
// first frame left them.
TEST(MemoryTraceProgram, WindowedToOam) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    DemoProgram p;
    // Both bounds belong to the window: 0x07000000 to 0x070003FF is the 1 KB of OAM.
    p.start({"--no-window", "--frames", "8"},
            {"TARNWICK_WRAM_TRACE=trace.jsonl", "TARNWICK_WRAM_TRACE_LO=0x07000000",
             "TARNWICK_WRAM_TRACE_HI=0x070003FF", "TARNWICK_PRESENT_IN_PLACE=0"});
    ASSERT_EQ(p.wait_exit(), 0) << p.err();
    bool well_formed = false;
    const auto lines = parse(qmtest::slurp(p.dir() / "trace.jsonl"), &well_formed);
    EXPECT_TRUE(well_formed);
    ASSERT_FALSE(lines.empty());
    for (const TraceLine& t : lines) {
        EXPECT_GE(t.addr, 0x07000000ul);
        EXPECT_LE(t.addr, 0x070003FFul);
        EXPECT_GE(t.f, 1u) << "the first pass only fills the shadows";
    }
}

// Set but empty, the variable turns the trace on under a default file name; unset, it leaves it
// off. The second run is therefore checked against a list of permitted files, in which
// tarnwick_trace.jsonl does not appear.
TEST(MemoryTraceProgram, EmptyPathAndUnsetVariable) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    {
        DemoProgram p;
        p.start({"--no-window", "--frames", "3"}, {"TARNWICK_WRAM_TRACE=", "TARNWICK_PRESENT_IN_PLACE=0"});
        ASSERT_EQ(p.wait_exit(), 0) << p.err();
        EXPECT_TRUE(std::filesystem::exists(p.dir() / "tarnwick_trace.jsonl"));
    }
    {
        DemoProgram p;
        p.start({"--no-window", "--frames", "3"}, {"TARNWICK_PRESENT_IN_PLACE=0"});
        ASSERT_EQ(p.wait_exit(), 0) << p.err();
        for (const auto& e : std::filesystem::directory_iterator(p.dir())) {
            const std::string name = e.path().filename().string();
            // The program's own file and what it remembers beside itself.
            EXPECT_TRUE(name == "demo.gba" || name == "bios.bin" || name == "out.txt" || name == "err.txt" ||
                        name == "demo.sav" || name == "quillmoor-demo" || name == "overlay_toolchain" ||
                        name == "rom.cfg" || name == "bios.cfg" || name == "saves")
                << "unexpected file " << name;
        }
    }
}

// Under --tcp the core thread traces after each frame it completes.
TEST(MemoryTraceProgram, TcpSessionTracesEachFrame) {
    if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    DemoProgram p;
    const int port = qmtest::free_port();
    p.start({"--tcp", std::to_string(port)},
            {"TARNWICK_WRAM_TRACE=t.jsonl", "TARNWICK_WRAM_TRACE_LO=0x02000000",
             "TARNWICK_WRAM_TRACE_HI=0x0203FFFF"});
    // Connecting before the program listens would be refused, so its own message is awaited first.
    ASSERT_TRUE(p.wait_for_output("listening on 127.0.0.1:")) << p.err();
    qmtest::DebugClient c(port);
    ASSERT_TRUE(c.connected());
    // Frames are numbered from 0: after six of them the last is frame 5, which is also the highest
    // f the trace may hold below.
    EXPECT_EQ(c.ask(R"({"cmd":"run_frames","n":6})"), R"({"ok":true,"frames":6,"frame":5})");
    c.ask(R"({"cmd":"quit"})");
    // The trace is read only once the process has ended, so no line is still on its way to the
    // file.
    ASSERT_EQ(p.wait_exit(), 0) << p.err();
    bool well_formed = false;
    const auto lines = parse(qmtest::slurp(p.dir() / "t.jsonl"), &well_formed);
    EXPECT_TRUE(well_formed);
    ASSERT_FALSE(lines.empty());
    for (const TraceLine& t : lines) {
        EXPECT_GE(t.addr, 0x02000000ul);
        EXPECT_LE(t.addr, 0x0203FFFFul);
        EXPECT_LE(t.f, 5u);
    }
}
