// Every public test ROM, and the project's own programs that time what the
// paths could order differently, through the real program on every execution
// path: the interpreter bridge, forced interpretation, run-time overlays
// compiled synchronously and compiled-in fragments, each with the high-level
// and with the recompiled BIOS. Each run is its ROM's own test edition, run
// for a fixed number of frames under its debug port and headless with
// --frames; the final registers, guest cycles, memory digests and picture of
// every path must equal the bridge's, except where the table of known
// differences below says why they do not. The test-ROM driver, started as the
// program starts, must end where the program ends too, so that its verdicts
// stand for the program's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "debug_session/debug_client.h"
#include "headless_machine.h"
#include "runtime/runtime.h"
#include "support/program_copy.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kSuites = std::string(QM_SHARED_DIR) + "/testroms";

struct TestRom {
    const char* id;     // the test editions are qm_paths_<id> and qm_paths_<id>_compiled
    const char* image;  // the ROM file
    const char* shown;  // under the public suites' folder, or own/<name>
};

// What a parameter shows in the test's name and messages.
void PrintTo(const TestRom& rom, std::ostream* os) {
    *os << rom.shown;
}

const TestRom kRomTable[] = {
#include "test_roms.inc"
    {nullptr, nullptr, nullptr},
};

std::vector<TestRom> test_roms() {
    std::vector<TestRom> roms;
    for (const TestRom& r : kRomTable) {
        if (r.id != nullptr) roms.push_back(r);
    }
    return roms;
}

bool is_public(const TestRom& rom) {
    return std::strncmp(rom.shown, "own/", 4) != 0;
}

// Frames per run. Most ROMs have shown their verdict well before the default;
// the random-instruction suites run on for much longer, so a share of their
// tests is enough to tell the paths apart.
constexpr int kDefaultFrames = 30;
struct FrameCount {
    const char* prefix;  // of the path under the suites' folder
    int frames;
};
const FrameCount kFrameCounts[] = {
    {"fuzzarm/", 40},
};

int frames_for(const TestRom& rom) {
    for (const FrameCount& f : kFrameCounts) {
        if (std::strncmp(rom.shown, f.prefix, std::strlen(f.prefix)) == 0) return f.frames;
    }
    return kDefaultFrames;
}

// Overlays compiled in the background are installed at no fixed point of the
// guest's time: they are no path of the comparisons (kPaths).
enum class Path { Bridge, Forced, Overlays, CompiledIn, AsyncOverlays };
constexpr Path kPaths[] = {Path::Bridge, Path::Forced, Path::Overlays, Path::CompiledIn};

const char* path_name(Path p) {
    switch (p) {
        case Path::Bridge:
            return "the interpreter bridge";
        case Path::Forced:
            return "forced interpretation";
        case Path::Overlays:
            return "synchronous run-time overlays";
        case Path::AsyncOverlays:
            return "run-time overlays compiled in the background";
        case Path::CompiledIn:
            break;
    }
    return "compiled-in fragments";
}

enum class Bios { HighLevel, Recompiled };
constexpr Bios kBiosModes[] = {Bios::HighLevel, Bios::Recompiled};

const char* bios_name(Bios b) {
    return b == Bios::HighLevel ? "high-level BIOS" : "recompiled BIOS";
}

// Paths that part on a ROM for a reason outside the paths themselves (none
// today). The test checks that each still parts, so a mend shows up as a
// failure that asks for its entry to go.
struct KnownDifference {
    const char* id;
    Bios bios;
    Path path;
    const char* why;
};
const KnownDifference kKnownDifferences[] = {
    {nullptr, Bios::HighLevel, Path::Bridge, nullptr},
};

const KnownDifference* known_difference(const TestRom& rom, Bios bios, Path path) {
    for (const KnownDifference& k : kKnownDifferences) {
        if (k.id != nullptr && std::strcmp(k.id, rom.id) == 0 && k.bios == bios && k.path == path) return &k;
    }
    return nullptr;
}

// Where a run ended: what the debug server's "frame", "registers",
// "state_hash" and "screenshot" report, or the same read from the driver.
struct RunEnd {
    std::string error;  // empty when every answer came
    uint64_t frame = 0;
    uint32_t r[16] = {};
    uint32_t cpsr = 0;
    uint64_t cycles = 0;
    uint64_t memory[5] = {};  // IWRAM, EWRAM, VRAM, palette, OAM
    uint64_t picture = 0;
    // The first words of EWRAM, where the project's own programs leave their
    // results (read from the program only).
    uint32_t results[8] = {};
};

const char* const kBlocks[5] = {"iwram", "ewram", "vram", "pal", "oam"};

// The debug server's digest.
uint64_t fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 0x14650FB0739D0383ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

uint64_t number(const std::string& text, int base = 10) {
    return text.empty() ? 0 : std::strtoull(text.c_str(), nullptr, base);
}

// What differs between two runs, in words; empty when nothing does.
std::string differences(const RunEnd& a, const RunEnd& b) {
    std::string d;
    auto check = [&d](const std::string& what, uint64_t x, uint64_t y, bool hex) {
        if (x == y) return;
        char line[128];
        std::snprintf(line, sizeof line, hex ? "\n  %s: 0x%llx against 0x%llx" : "\n  %s: %llu against %llu",
                      what.c_str(), static_cast<unsigned long long>(x), static_cast<unsigned long long>(y));
        d += line;
    };
    check("frame", a.frame, b.frame, false);
    for (int i = 0; i < 16; ++i) check("r" + std::to_string(i), a.r[i], b.r[i], true);
    check("cpsr", a.cpsr, b.cpsr, true);
    check("cycles", a.cycles, b.cycles, false);
    for (int i = 0; i < 5; ++i) check(std::string(kBlocks[i]) + " digest", a.memory[i], b.memory[i], true);
    check("picture digest", a.picture, b.picture, true);
    return d;
}

// A test edition run in a scratch folder of its own, with the environment
// of the path on top of one cleared of the runtime's switches.
class Program {
public:
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts it and waits until it listens; false with the reason otherwise.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, int port, std::string* error) {
        launch(program, args, env);
        const std::string ready = "listening on 127.0.0.1:" + std::to_string(port);
        for (int i = 0; i < 400; ++i) {
            if (out_text().find(ready) != std::string::npos) return true;
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = 0;
                *error = "the program ended before it listened: " + err_text();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        *error = "the program did not listen within 10 s";
        return false;
    }

    // Runs it to its end; its exit status, or -1 when it had to be stopped
    // after the time given.
    int run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, int seconds) {
        launch(program, args, env);
        const int status = wait_exit(seconds * 100);
        if (status < 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        return status;
    }

    // Waits for the end of the program; its exit status, or -1 when it has
    // not ended within the time.
    int wait_exit(int polls = 1000) {
        for (int i = 0; i < polls && pid_ > 0; ++i) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    const qmtest::TempDir& dir() const { return dir_; }
    std::string out_text() const { return qmtest::TempDir::read(dir_.str("out.txt")); }
    std::string err_text() const { return qmtest::TempDir::read(dir_.str("err.txt")).substr(0, 2000); }

private:
    void launch(const std::string& build_program, const std::vector<std::string>& args,
                const std::vector<std::string>& env) {
        const std::string out = dir_.str("out.txt"), err = dir_.str("err.txt");
        // Its own file here: the files it keeps beside itself stay here.
        const std::string program = qmtest::place_program(build_program, dir_.path());
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.str().c_str()) != 0) _exit(126);
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
            std::vector<std::string> names;
            for (char** e = environ; *e != nullptr; ++e) {
                if (std::strncmp(*e, "TARNWICK_", 9) == 0) names.emplace_back(*e, std::strchr(*e, '=') - *e);
            }
            for (const std::string& n : names) unsetenv(n.c_str());
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<const char*> argv{program.c_str()};
            for (const std::string& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execv(program.c_str(), const_cast<char* const*>(argv.data()));
            _exit(127);
        }
    }

    qmtest::TempDir dir_{"qm_paths"};
    pid_t pid_ = 0;
};

// The bytes of a "screenshot" or memory reply: its hex data.
std::vector<uint8_t> reply_bytes(const std::string& reply) {
    std::vector<uint8_t> bytes;
    const size_t at = reply.find("\"data\":\"");
    if (at == std::string::npos) return bytes;
    for (size_t i = at + 8; i + 1 < reply.size() && reply[i] != '"'; i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(reply.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string program_of(const TestRom& rom, Path path) {
    return std::string(QM_PATHS_PROGRAMS) + "/qm_paths_" + rom.id +
           (path == Path::CompiledIn ? "_compiled" : "");
}

// The switches that choose the path; run-time overlays are compiled into a
// cache folder of the run's own.
std::vector<std::string> environment_of(Path path, const Program& p) {
    if (path == Path::Forced) return {"TARNWICK_FORCE_INTERP=1"};
    if (path == Path::Overlays) {
        return {"TARNWICK_SELFHEAL_RECOMPILE=1", "TARNWICK_SYNC_OVERLAY_HEAL=1", "TARNWICK_HEAL_BACKEND=tcc",
                "TARNWICK_HEAL_CACHE=" + p.dir().str("cache")};
    }
    if (path == Path::AsyncOverlays) {
        return {"TARNWICK_SELFHEAL_RECOMPILE=1", "TARNWICK_HEAL_BACKEND=tcc",
                "TARNWICK_HEAL_CACHE=" + p.dir().str("cache")};
    }
    return {};
}

std::vector<std::string> common_arguments(const TestRom& rom, Bios bios, const Program& p) {
    return {"--rom",
            rom.image,
            "--bios",
            std::string(QM_GUEST_DIR) + "/bios.bin",
            "--save",
            p.dir().str("battery.sav"),
            bios == Bios::HighLevel ? "--bios-hle" : "--no-bios-hle"};
}

// One run of the program: the test edition of the path, started with its
// environment, run for the frames through the debug port, then asked where
// it stands and told to quit.
RunEnd run_program(const TestRom& rom, Path path, Bios bios, int frames) {
    RunEnd end;
    // A port free a moment ago can be taken by a neighbouring test: another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        end = RunEnd{};
        Program p;
        const int port = qmtest::free_port();
        std::vector<std::string> args = common_arguments(rom, bios, p);
        args.insert(args.end(), {"--tcp", std::to_string(port)});
        std::string error;
        if (!p.start(program_of(rom, path), args, environment_of(path, p), port, &error)) {
            end.error = error;
            if (error.find("bind 127.0.0.1") != std::string::npos) continue;
            return end;
        }
        qmtest::DebugClient client(port);
        if (!client.connected()) {
            end.error = "cannot connect to port " + std::to_string(port);
            continue;
        }
        const std::string ran = client.ask(R"({"cmd":"run_frames","n":)" + std::to_string(frames) + "}");
        if (qmtest::member(ran, "frames") != std::to_string(frames)) {
            end.error = "run_frames answered \"" + ran.substr(0, 200) + "\"; " + p.err_text();
            return end;
        }
        end.frame = number(qmtest::member(ran, "frame"));
        const std::string regs = client.ask(R"({"cmd":"registers"})");
        for (int i = 0; i < 16; ++i)
            end.r[i] = static_cast<uint32_t>(number(qmtest::member(regs, "r" + std::to_string(i))));
        end.cpsr = static_cast<uint32_t>(number(qmtest::member(regs, "cpsr")));
        const std::string state = client.ask(R"({"cmd":"state_hash"})");
        end.cycles = number(qmtest::member(state, "cycles"));
        for (int i = 0; i < 5; ++i) end.memory[i] = number(qmtest::member(state, kBlocks[i]), 16);
        const std::vector<uint8_t> picture = reply_bytes(client.ask(R"({"cmd":"screenshot"})"));
        end.picture = fnv1a(picture.data(), picture.size());
        const std::vector<uint8_t> results =
            reply_bytes(client.ask(R"({"cmd":"read_ewram","addr":33554432,"len":32})"));
        if (results.size() == sizeof end.results)
            std::memcpy(end.results, results.data(), sizeof end.results);
        client.ask(R"({"cmd":"quit"})");
        const int status = p.wait_exit();
        if (regs.find("\"cpsr\"") == std::string::npos || state.find("\"hash\"") == std::string::npos ||
            picture.size() != 240 * 160 * 3 || results.size() != sizeof end.results || status != 0) {
            end.error = "incomplete answers or exit status " + std::to_string(status) + "; " + p.err_text();
        }
        return end;
    }
    return end;
}

// How the test-ROM driver runs the guest: its host loop's dispatch, steps of
// forced interpretation, or every pc claimed by a forced-interpretation hook
// (as the game claims the code it keeps in RAM).
enum class Driving { Dispatch, ForcedSteps, Claimed };

const char* driving_name(Driving d) {
    switch (d) {
        case Driving::Dispatch:
            return "";
        case Driving::ForcedSteps:
            return " under forced interpretation";
        case Driving::Claimed:
            break;
    }
    return " with every pc claimed by the forced-interpretation hook";
}

int claim_every_pc(uint32_t, uint32_t) {
    return 1;
}

// The same ROM on the test-ROM driver, started as the program starts.
RunEnd run_driver(const TestRom& rom, Bios bios, Driving driving, int frames) {
    RunEnd end;
    qmtest::HeadlessMachine m;
    std::string error;
    if (!m.load_rom_file(rom.image, &error) ||
        !m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error)) {
        end.error = error;
        return end;
    }
    m.boot_as_program(bios == Bios::HighLevel);
    m.set_forced_steps(driving == Driving::ForcedSteps);
    struct HookOff {
        ~HookOff() { g_runtime_force_interp_hook = nullptr; }
    } hook_off;
    if (driving == Driving::Claimed) g_runtime_force_interp_hook = claim_every_pc;
    // A frame at a time, as the debug port's run_frames steps the program.
    for (int i = 0; i < frames; ++i) {
        if (!m.run_frames(1)) {
            end.error = "the guest stopped reaching VBlank on the driver";
            return end;
        }
    }
    end.frame = m.ppu().frame_count;
    std::memcpy(end.r, g_cpu.R, sizeof end.r);
    end.cpsr = g_cpu.cpsr;
    end.cycles = g_runtime_cycles;
    const gba::GbaBus& bus = m.bus();
    const std::pair<const uint8_t*, size_t> blocks[5] = {{bus.iwram, gba::kIwramSize},
                                                         {bus.ewram, gba::kEwramSize},
                                                         {bus.vram, gba::kVramSize},
                                                         {bus.palette, gba::kPaletteSize},
                                                         {bus.oam, gba::kOamSize}};
    for (int i = 0; i < 5; ++i) end.memory[i] = fnv1a(blocks[i].first, blocks[i].second);
    std::vector<uint8_t> picture;
    m.ppu().current_frame(picture, bus.io.regs, bus.vram, bus.oam, bus.palette);
    end.picture = fnv1a(picture.data(), picture.size());
    return end;
}

class EveryPath : public ::testing::TestWithParam<TestRom> {
protected:
    void SetUp() override {
        const TestRom& rom = GetParam();
        if (fs::exists(rom.image)) return;
        if (is_public(rom)) GTEST_SKIP() << "public test ROMs not present at " << kSuites;
        FAIL() << "the build made no image " << rom.image;
    }
};

TEST_P(EveryPath, EndsWhereTheBridgeEnds) {
    const TestRom& rom = GetParam();
    const int frames = frames_for(rom);
    for (Bios bios : kBiosModes) {
        SCOPED_TRACE(bios_name(bios));
        const RunEnd bridge = run_program(rom, Path::Bridge, bios, frames);
        ASSERT_EQ(bridge.error, "") << "on " << path_name(Path::Bridge);
        for (Path path : kPaths) {
            if (path == Path::Bridge) continue;
            const RunEnd other = run_program(rom, path, bios, frames);
            ASSERT_EQ(other.error, "") << "on " << path_name(path);
            const std::string d = differences(other, bridge);
            const KnownDifference* known = known_difference(rom, bios, path);
            if (known == nullptr && !d.empty()) {
                ADD_FAILURE() << path_name(path) << " after " << frames
                              << " frames, against the bridge:" << d;
            } else if (known != nullptr && d.empty()) {
                ADD_FAILURE() << path_name(path) << " now ends where the bridge does; the known difference ("
                              << known->why << ") is gone: take it out of the table";
            }
        }
        // The driver's verdict stands for the program's only where it ends
        // in the very same state.
        for (Driving driving : {Driving::Dispatch, Driving::ForcedSteps, Driving::Claimed}) {
            const RunEnd driver = run_driver(rom, bios, driving, frames);
            ASSERT_EQ(driver.error, "");
            const std::string d = differences(driver, bridge);
            if (!d.empty()) {
                ADD_FAILURE() << "the test-ROM driver" << driving_name(driving) << " after " << frames
                              << " frames, against the program on the bridge:" << d;
            }
        }
    }
}

// Where a headless run with a frame limit ended: its summary line and its
// final picture as the PNG dump wrote it.
struct HeadlessEnd {
    std::string error;
    std::string summary;  // "final_pc=... ppu_frames=..." without the step count, and the memory counts
    uint64_t frames = 0;
    uint64_t unmapped = 0;
    std::string png;
};

// The summary member "key=value" of the program's standard output.
std::string summary_member(const std::string& out, const std::string& key) {
    const size_t at = out.find(key + "=");
    if (at == std::string::npos) return "";
    const size_t begin = at + key.size() + 1;
    return out.substr(begin, out.find_first_of(" \n", begin) - begin);
}

HeadlessEnd run_headless(const TestRom& rom, Path path, Bios bios, int frames) {
    HeadlessEnd end;
    Program p;
    std::vector<std::string> args = common_arguments(rom, bios, p);
    const std::string png = p.dir().str("final.png");
    args.insert(args.end(), {"--no-window", "--frames", std::to_string(frames), "--dump-png", png});
    const int status = p.run(program_of(rom, path), args, environment_of(path, p), 120);
    const std::string out = p.out_text();
    if (status != 0) {
        end.error = "exit status " + std::to_string(status) + "; " + p.err_text();
        return end;
    }
    for (const char* key :
         {"final_pc", "unmapped", "ppu_vcount", "pal_nonzero", "vram_nonzero", "oam_nonzero"})
        end.summary += std::string(key) + "=" + summary_member(out, key) + " ";
    end.frames = number(summary_member(out, "ppu_frames"));
    end.unmapped = number(summary_member(out, "unmapped"));
    end.png = qmtest::TempDir::read(png);
    if (end.png.empty()) end.error = "no final picture; " + p.err_text();
    return end;
}

// The user's way: the program headless with --frames. Every path ends at the
// frame count, at the same place and with the same picture.
TEST_P(EveryPath, HeadlessRunsEndAtTheFrameCountAlike) {
    const TestRom& rom = GetParam();
    const int frames = frames_for(rom);
    for (Bios bios : kBiosModes) {
        SCOPED_TRACE(bios_name(bios));
        std::optional<HeadlessEnd> bridge;
        for (Path path : kPaths) {
            const HeadlessEnd end = run_headless(rom, path, bios, frames);
            ASSERT_EQ(end.error, "") << "on " << path_name(path);
            EXPECT_EQ(end.frames, static_cast<uint64_t>(frames)) << "frames run on " << path_name(path);
            if (!bridge) {
                bridge = end;
                continue;
            }
            if (known_difference(rom, bios, path) != nullptr) continue;
            EXPECT_EQ(end.summary, bridge->summary) << path_name(path) << " against the bridge";
            EXPECT_TRUE(end.png == bridge->png)
                << "the final picture of " << path_name(path) << " is not the bridge's";
        }
    }
}

// The project's program that reads, writes and runs code where no memory
// answers (own/unmapped_run): the summary counts each of those accesses
// once, as many as the program itself worked out it made, on every path.
TEST(UnmappedRun, SummaryCountsEachAccessOnceOnEveryPath) {
    const std::vector<TestRom> roms = test_roms();
    const auto rom = std::find_if(roms.begin(), roms.end(), [](const TestRom& r) {
        return std::strcmp(r.id, "own_unmapped_run") == 0;
    });
    ASSERT_NE(rom, roms.end()) << "the build made no test edition of own/unmapped_run";
    ASSERT_TRUE(fs::exists(rom->image)) << "the build made no image " << rom->image;
    const int frames = frames_for(*rom);
    for (Bios bios : kBiosModes) {
        SCOPED_TRACE(bios_name(bios));
        for (Path path :
             {Path::Bridge, Path::Forced, Path::Overlays, Path::AsyncOverlays, Path::CompiledIn}) {
            // The program's own account: 0x600D once done, the words both
            // runs fetched and the accesses in all.
            const RunEnd guest = run_program(*rom, path, bios, frames);
            ASSERT_EQ(guest.error, "") << "on " << path_name(path);
            ASSERT_EQ(guest.results[5], 0x600Du) << "the program did not finish on " << path_name(path);
            ASSERT_GT(guest.results[2], 1000u) << "the save-window run on " << path_name(path);
            ASSERT_GT(guest.results[3], 1000u) << "the open-bus run on " << path_name(path);
            const HeadlessEnd end = run_headless(*rom, path, bios, frames);
            ASSERT_EQ(end.error, "") << "on " << path_name(path);
            EXPECT_EQ(end.unmapped, guest.results[4])
                << "unmapped accesses in the summary on " << path_name(path)
                << ", against the program's 16 data accesses and " << guest.results[2] << " and "
                << guest.results[3] << " words fetched";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TestRoms, EveryPath, ::testing::ValuesIn(test_roms()),
                         [](const ::testing::TestParamInfo<TestRom>& info) {
                             return std::string(info.param.id);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryPath);

TEST(PublicRoms, FoundByTheBuild) {
    if (!fs::exists(kSuites)) GTEST_SKIP() << "public test ROMs not present at " << kSuites;
    const std::vector<TestRom> roms = test_roms();
    EXPECT_TRUE(std::any_of(roms.begin(), roms.end(), is_public))
        << "the build found no ROMs under " << kSuites << "; configure it again to build their test editions";
}

}  // namespace
