// DMA stalls that run on past a frame's end, through the program as a user
// and a debugger reach it: --frames N after --load-state (headless and in
// the game window) and the debug port's run_frames N after savestate_load
// run exactly N frames on the interpreter bridge, under forced
// interpretation, as run-time overlays and with the game code compiled in;
// the headless paths all stop the guest at the same instruction, and a
// state loaded into a running session starts from what it holds alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "debug_session/debug_client.h"
#include "program_runner.h"
#include "state_sweep/state_sweep.h"
#include "support/state_image.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using qmtest::guest_file;

constexpr int kFrames = 60;

// The IO_0 payload: the 1,024-byte register image, the halt flag, then the
// DMA engine's internal addresses after the timers.
constexpr size_t kIoHalted = 1024;
constexpr size_t kIoNextSource = 1024 + 1 + 8 + 32 + 32 + 8 + 8 + 8 + 16;
constexpr size_t kIoNextDest = kIoNextSource + 16;

void wr16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}

size_t payload(const std::vector<uint8_t>& s, const char* tag) { return qmtest::find_section(s, tag) + 8; }

// DMA0 moves 0xFFFF words from unmapped memory at every VBlank, repeating,
// with its completion interrupt; its first transfer runs from 0x03007F4C on
// over the top of IWRAM, the stacks and the interrupt vector with them. Each
// stall lasts some 106 lines, well past the frame's end, and the interrupt
// handlers the guest then runs nest and come back to the frames' ends in
// ever new places.
std::vector<uint8_t> long_vblank_dma(std::vector<uint8_t> s) {
    const size_t io = payload(s, "IO_0");
    qmtest::wr32(s, io + 0xB0, 0xFFFFFFFF);
    qmtest::wr32(s, io + 0xB4, 0x07000000);
    wr16(s, io + 0xB8, 0xFFFF);
    wr16(s, io + 0xBA, 0xD660);
    qmtest::wr32(s, io + kIoNextSource, 0xFFFFFFFF);
    qmtest::wr32(s, io + kIoNextDest, 0x03007F4C);
    return s;
}

// DMA2 moves 0xFFFF halfwords from OAM down to 0xFF at every HBlank,
// repeating, with its interrupt, while the CPU waits halted for a VBlank
// interrupt it has not enabled: the stalls, which last longer than a line,
// come while nothing but device time runs.
std::vector<uint8_t> long_hblank_dma_while_halted(std::vector<uint8_t> s) {
    const size_t io = payload(s, "IO_0");
    qmtest::wr32(s, io + 0xC8, 0x07000000);
    qmtest::wr32(s, io + 0xCC, 0x000000FF);
    wr16(s, io + 0xD0, 0xFFFF);
    wr16(s, io + 0xD2, 0xE6E0);
    qmtest::wr32(s, io + kIoNextSource + 8, 0x07000000);
    qmtest::wr32(s, io + kIoNextDest + 8, 0x000000FF);
    wr16(s, io + 0x4, 0xE866);
    s[io + kIoHalted] = 1;
    return s;
}

// A CPU halted for good (no interrupt enabled) at line 100 of its frame.
std::vector<uint8_t> halted_for_good_mid_frame(std::vector<uint8_t> s) {
    const size_t io = payload(s, "IO_0");
    const size_t ppu = payload(s, "PPU0");
    wr16(s, io + 0x200, 0);
    s[io + kIoHalted] = 1;
    s[io + 0x4] &= static_cast<uint8_t>(~1u);  // DISPSTAT: not in VBlank
    wr16(s, io + 0x6, 100);
    qmtest::wr32(s, ppu, 100);      // line
    qmtest::wr32(s, ppu + 4, 0);    // dot
    qmtest::wr32(s, ppu + 8, 0);    // cycles into the dot
    wr16(s, ppu + 12, 100);         // VCOUNT
    return s;
}

uint64_t number_after(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + "=");
    return at == std::string::npos ? ~uint64_t{0} : std::strtoull(text.c_str() + at + key.size() + 1, nullptr, 0);
}

struct Path {
    std::string name;
    std::string program;
    std::vector<std::string> env;
    bool windowed = false;
};

// The demo program on the three paths it chooses itself, and its edition
// with the game code compiled in.
std::vector<Path> headless_paths(const qmtest::TempDir& cache) {
    std::vector<Path> paths;
    for (const qmtest::RunMode& m : qmtest::run_modes(cache))
        paths.push_back({m.mode, qmtest::session_program("quillmoor-demo"), m.env});
    const std::string compiled = qmtest::test_program("qm_edition_demo_compiled");
    if (fs::exists(compiled)) paths.push_back({"compiled-in", compiled, {}});
    return paths;
}

struct Ended {
    int status = -1;
    uint64_t loaded = 0;
    uint64_t frames = 0;
    uint64_t final_pc = 0;
    uint64_t vcount = 0;
    std::string text;  // the streams, for the failure message
};

Ended run_loaded(const Path& path, const std::vector<uint8_t>& state, int frames) {
    qmtest::TempDir dir("qm_dma_frame_end");
    dir.write_bytes("s.state", state);
    const qmtest::ProgramResult r = qmtest::run_program(
        path.program,
        {"--rom", guest_file("demo.gba"), "--bios", guest_file("bios.bin"),
         path.windowed ? "--window" : "--no-window", "--frames", std::to_string(frames), "--load-state", "s.state"},
        dir, path.env);
    Ended e;
    e.status = r.status;
    const size_t loaded = r.out.find("savestate_loaded ");
    e.loaded = loaded == std::string::npos ? ~uint64_t{0} : number_after(r.out.substr(loaded), "frame");
    e.frames = number_after(r.out, "ppu_frames");
    e.final_pc = number_after(r.out, "final_pc");
    e.vcount = number_after(r.out, "ppu_vcount");
    e.text = r.out.substr(0, 1500) + r.err.substr(0, 1500);
    return e;
}

// Every path runs each state for exactly kFrames frames after the loaded
// one; the headless paths end at the same instruction and line.
void expect_exact_runs(const std::vector<Path>& paths, const std::vector<uint8_t>& state) {
    bool first = true;
    Ended reference;
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        const Ended e = run_loaded(path, state, kFrames);
        ASSERT_EQ(e.status, 0) << e.text;
        EXPECT_EQ(e.frames, e.loaded + kFrames) << e.text;
        if (path.windowed) continue;
        if (first) {
            reference = e;
            first = false;
            continue;
        }
        EXPECT_EQ(e.final_pc, reference.final_pc) << e.text;
        EXPECT_EQ(e.vcount, reference.vcount) << e.text;
    }
}

std::vector<Path> with_windows(std::vector<Path> paths, qmtest::VirtualDisplay& xvfb) {
    const std::string display = qmtest::on_path("Xvfb") ? xvfb.start("640x480x24", {"-nolisten", "tcp"}) : "";
    if (display.empty()) {
        std::printf("no virtual display (Xvfb): the windowed paths are left out\n");
        return paths;
    }
    const std::vector<std::string> window = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
    std::vector<Path> windowed;
    for (const Path& p : paths) {
        std::vector<std::string> env = p.env;
        env.insert(env.end(), window.begin(), window.end());
        windowed.push_back({"windowed " + p.name, p.program, env, true});
    }
    paths.insert(paths.end(), windowed.begin(), windowed.end());
    return paths;
}

// States the demo program saved at the VBlanks of frames 1, 9 and 19, each
// with the long VBlank DMA.
std::vector<std::vector<uint8_t>> long_vblank_dma_states(std::string* error) {
    const qmsweep::Program demo{qmtest::session_program("quillmoor-demo"), guest_file("demo.gba"),
                                guest_file("bios.bin"), {}};
    std::vector<std::vector<uint8_t>> states = qmsweep::program_states(demo, {2, 10, 20}, error);
    for (std::vector<uint8_t>& s : states) s = long_vblank_dma(s);
    return states;
}

TEST(DmaPastFrameEnd, LoadedStatesRunExactlyTheirFramesOnEveryPath) {
    if (!fs::exists(qmtest::session_program("quillmoor-demo")))
        GTEST_SKIP() << "no demo program built (no guest toolchain)";
    std::string error;
    const std::vector<std::vector<uint8_t>> states = long_vblank_dma_states(&error);
    ASSERT_EQ(states.size(), 3u) << error;
    qmtest::TempDir cache;
    qmtest::VirtualDisplay xvfb;
    const std::vector<Path> paths = with_windows(headless_paths(cache), xvfb);
    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE("state " + std::to_string(i));
        expect_exact_runs(paths, states[i]);
    }
}

TEST(DmaPastFrameEnd, SharedStateOfALongDmaAcrossVblank) {
    const std::string fixture = std::string(QM_SHARED_DIR) + "/states/dma_across_vblank.state";
    if (!fs::exists(fixture)) GTEST_SKIP() << "no shared state " << fixture << " (../shared absent)";
    if (!fs::exists(qmtest::session_program("quillmoor-demo")))
        GTEST_SKIP() << "no demo program built (no guest toolchain)";
    const std::string bytes = qmtest::TempDir::read(fixture);
    const std::vector<uint8_t> state(bytes.begin(), bytes.end());
    qmtest::TempDir cache;
    qmtest::VirtualDisplay xvfb;
    expect_exact_runs(with_windows(headless_paths(cache), xvfb), state);
}

// The program with a debug port, started in a scratch folder of its own;
// its save states are files of that folder's states/ folder.
class DebugPortProgram {
public:
    DebugPortProgram(const Path& path, const qmtest::TempDir& dir) : dir_(dir) {
        port_ = qmtest::free_port();
        const std::string self = qmtest::place_program(path.program, dir.path());
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.str().c_str()) != 0) _exit(126);
            if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
            for (const std::string& e : path.env) putenv(const_cast<char*>(e.c_str()));
            const std::string rom = guest_file("demo.gba"), bios = guest_file("bios.bin"),
                              port = std::to_string(port_);
            execl(self.c_str(), self.c_str(), "--rom", rom.c_str(), "--bios", bios.c_str(), "--tcp", port.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 2000 && qmtest::TempDir::read(dir.str("out.txt")).find("listening") == std::string::npos;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        client_ = std::make_unique<qmtest::DebugClient>(port_);
    }
    ~DebugPortProgram() {
        if (client_ && client_->connected()) client_->ask(R"({"cmd":"quit"})");
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool connected() const { return client_ && client_->connected(); }
    std::string ask(const std::string& line) { return client_->ask(line); }
    std::string err() const { return qmtest::TempDir::read(dir_.str("err.txt")).substr(0, 2000); }

private:
    const qmtest::TempDir& dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::unique_ptr<qmtest::DebugClient> client_;
};

struct PortCase {
    const char* name;
    std::vector<uint8_t> state;
    // The frame the N-th VBlank after the load falls in, less N: 0 for a
    // state saved at a VBlank, -1 for one saved before its frame's VBlank.
    int offset;
};

TEST(DmaPastFrameEnd, DebugPortRunFramesAfterALoadRunsExactlyThem) {
    if (!fs::exists(qmtest::session_program("quillmoor-demo")))
        GTEST_SKIP() << "no demo program built (no guest toolchain)";
    std::string error;
    std::vector<std::vector<uint8_t>> vblank = long_vblank_dma_states(&error);
    ASSERT_EQ(vblank.size(), 3u) << error;
    const qmsweep::Program demo{qmtest::session_program("quillmoor-demo"), guest_file("demo.gba"),
                                guest_file("bios.bin"), {}};
    const std::vector<std::vector<uint8_t>> at61 = qmsweep::program_states(demo, {61}, &error);
    ASSERT_EQ(at61.size(), 1u) << error;
    const std::vector<PortCase> cases = {
        {"long VBlank DMA, frame 1", vblank[0], 0},
        {"long VBlank DMA, frame 9", vblank[1], 0},
        {"long VBlank DMA, frame 19", vblank[2], 0},
        {"long HBlank DMA while halted", long_hblank_dma_while_halted(at61[0]), 0},
        {"halted for good at line 100", halted_for_good_mid_frame(at61[0]), -1},
    };
    qmtest::TempDir cache;
    for (const Path& path : headless_paths(cache)) {
        SCOPED_TRACE(path.name);
        qmtest::TempDir dir("qm_dma_frame_end_port");
        for (size_t i = 0; i < cases.size(); ++i) dir.write_bytes("states/s" + std::to_string(i), cases[i].state);
        DebugPortProgram program(path, dir);
        ASSERT_TRUE(program.connected()) << program.err();
        const auto load = [&](size_t i) {
            const std::string loaded =
                program.ask(R"({"cmd":"savestate_load","path":"s)" + std::to_string(i) + "\"}");
            EXPECT_EQ(qmtest::member(loaded, "ok"), "true") << loaded << program.err();
            return std::atoll(qmtest::member(loaded, "frame").c_str());
        };
        // The first two steps after loading case i: where they leave the
        // guest and the guest cycles they took.
        const auto steps_after_load = [&](size_t i) {
            load(i);
            std::string steps;
            for (int k = 0; k < 2; ++k) {
                const std::string step = program.ask(R"({"cmd":"step_inst"})");
                steps += qmtest::member(step, "pc") + "/" + qmtest::member(step, "cycles_elapsed") + " ";
            }
            return steps;
        };
        // run_frames n after loading case i answers with the frame of the
        // n-th VBlank after the load.
        const auto loaded_run = [&](size_t i, int n) {
            const long long loaded = load(i);
            const std::string ran = program.ask(R"({"cmd":"run_frames","n":)" + std::to_string(n) + "}");
            EXPECT_EQ(qmtest::member(ran, "ok"), "true") << ran;
            EXPECT_EQ(std::atoll(qmtest::member(ran, "frame").c_str()), loaded + n + cases[i].offset)
                << "run_frames " << n << ": " << ran << " after the load at frame " << loaded;
        };
        std::vector<std::string> fresh;
        for (size_t i = 0; i < cases.size(); ++i) fresh.push_back(steps_after_load(i));
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            loaded_run(i, kFrames);
            // A run ends at the host's turn, where the rest of a stall may
            // be owed; the state loaded next holds no transfer under way and
            // goes on as it did in a session that had run nothing.
            EXPECT_EQ(steps_after_load(i), fresh[i]);
            loaded_run(i, 1);
        }
    }
}

}  // namespace
