// Save states with one flipped bit in a stack pointer, a link register or the
// pc, of the current mode or of a banked one, and states with hostile values
// the machine can hold or cannot, given to the real program: each is refused
// with a message naming what is wrong, or runs exactly its frames, and never
// ends by a crash or a stop; a run writes the battery save either way. The
// program (the session tests' key check program) stores into its battery
// save every frame, so the save has changed whenever the run ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "keys_program.h"
#include "runtime/runtime.h"
#include "program_runner.h"
#include "state_sweep/state_sweep.h"
#include "support/state_image.h"
#include "support/virtual_display.h"

namespace {

using qmtest::guest_file;

struct Field {
    const char* name;
    size_t offset;  // in the CPU0 payload
};

long long number_after(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + "=");
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size() + 1);
}

// Runs the key check program on the state for 60 frames; the outcome is
// "refused", "ran" (exactly its frames, the save written) or a failure.
struct StateRun {
    bool refused = false;
    bool ran = false;
    std::string err;
};

StateRun run_state(const std::string& program, const std::vector<uint8_t>& state,
                   const std::vector<std::string>& env = {}) {
    StateRun out;
    qmtest::TempDir dir;
    dir.write("sram.toml", "[save]\ntype = sram\n");
    dir.write("s.state", std::string(state.begin(), state.end()));
    const qmtest::ProgramResult r = qmtest::run_program(
        program,
        {"sram.toml", "--rom", guest_file("keys_check.bin"), "--bios", guest_file("bios.bin"), "--save",
         "keys.sav", "--no-window", "--frames", "60", "--load-state", "s.state"},
        dir, env);
    out.err = r.err;
    if (r.status == 1 &&
        r.err.find("[tarnwick:runtime] --load-state \"s.state\" failed: snapshot: ") != std::string::npos) {
        // Refused before anything ran: nothing to write.
        out.refused = true;
        return out;
    }
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 1000) << r.err.substr(0, 2000);
    const size_t at = r.out.find("savestate_loaded ");
    const long long loaded = at == std::string::npos ? -1 : number_after(r.out.substr(at), "frame");
    EXPECT_GE(loaded, 0) << r.out.substr(0, 1000);
    EXPECT_EQ(number_after(r.out, "ppu_frames"), loaded + 60) << r.out.substr(0, 1000);
    const bool saved = std::filesystem::exists(dir.path() / "keys.sav") &&
                       std::filesystem::file_size(dir.path() / "keys.sav") == 32768u;
    EXPECT_TRUE(saved) << r.err.substr(0, 2000);
    out.ran = r.status == 0 && number_after(r.out, "ppu_frames") == loaded + 60 && saved;
    return out;
}

TEST(DamagedStateProgram, FlippedStackLinkOrPcIsRefusedOrRunsItsFrames) {
    const std::string program = qmtest::test_program("qm_edition_keys");
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "no key check edition built (no guest toolchain)";
    const std::vector<uint8_t> good = qmtest::keys_running_state();
    ASSERT_FALSE(good.empty());
    const size_t cpu = qmtest::find_section(good, "CPU0") + 8;
    // r13, r14, r15, then the IRQ and Supervisor banks' r13 and r14.
    const Field fields[] = {{"r13", 13 * 4},        {"r14", 14 * 4},        {"r15", 15 * 4},
                            {"irq r13", 68 + 2 * 4}, {"irq r14", 92 + 2 * 4}, {"svc r13", 68 + 3 * 4},
                            {"svc r14", 92 + 3 * 4}};
    const int bits[] = {0, 1, 5, 13, 24, 27};
    int ran_on = 0, refused = 0, trapped = 0;
    for (const Field& f : fields) {
        for (int bit : bits) {
            SCOPED_TRACE(std::string(f.name) + " bit " + std::to_string(bit));
            std::vector<uint8_t> state = good;
            qmtest::wr32(state, cpu + f.offset, qmtest::rd32(state, cpu + f.offset) ^ (1u << bit));
            const StateRun r = run_state(program, state);
            if (r.refused) {
                ++refused;
                continue;
            }
            EXPECT_TRUE(r.ran);
            ran_on += r.ran ? 1 : 0;
            // An undefined instruction reached on the way is taken as the
            // console takes it, and the run goes on from the BIOS's vector.
            if (r.err.find("runtime_arm: undefined instruction at pc=") != std::string::npos) ++trapped;
        }
    }
    std::printf("damaged states: %d ran their frames (%d through an undefined instruction), %d refused\n",
                ran_on, trapped, refused);
    EXPECT_GT(ran_on, 0);
    EXPECT_GT(trapped, 0);
}

// The IO_0 payload's fields after the 1,024-byte register image.
constexpr size_t kIoTimerControl = 1024 + 1 + 8 + 32 + 32 + 8 + 8;
constexpr size_t kIoTimerAccumulator = kIoTimerControl + 8;
constexpr size_t kIoNextSource = kIoTimerAccumulator + 16;
constexpr size_t kIoNextDest = kIoNextSource + 16;

void wr16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}

// Values a guest or a damaged state can leave that once stopped a run, hung
// it or let it run far past its frame limit: a mode no exception return can
// come back from is refused, a timer accumulator no running timer holds is
// refused, and what the machine can hold runs its frames on the bridge,
// under forced interpretation and compiled at run time.
TEST(DamagedStateProgram, HostileStatesAreRefusedOrRunExactlyTheirFrames) {
    const std::string program = qmtest::test_program("qm_edition_keys");
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "no key check edition built (no guest toolchain)";
    const std::vector<uint8_t> good = qmtest::keys_running_state();
    ASSERT_FALSE(good.empty());
    const size_t cpu = qmtest::find_section(good, "CPU0") + 8;
    const size_t io = qmtest::find_section(good, "IO_0") + 8;
    ASSERT_EQ(qmtest::rd32(good, cpu + 64), 0x2000001Fu) << "the state's cpsr: System mode, C set";
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> patch;
        const char* refusal;  // null: runs its frames
    };
    const Case cases[] = {
        {"Supervisor mode, never entered (cpsr 0x2000001F to 0x20000093, SPSR_svc 0)",
         [&](std::vector<uint8_t>& s) {
             qmtest::wr32(s, cpu + 64, 0x20000093);
             qmtest::wr32(s, cpu + 116 + 3 * 4, 0);
         },
         "snapshot: damaged CPU0 section (the current mode's saved status register holds no valid processor "
         "mode: SPSR_svc 0x00000000 has mode bits 0x00; the processor's modes are 0x10-0x13, 0x17, 0x1B and "
         "0x1F)"},
        {"timer 0 at 1 cycle a count with 0xFFFFFFFF cycles accumulated",
         [&](std::vector<uint8_t>& s) {
             wr16(s, io + kIoTimerControl, 0x0080);
             qmtest::wr32(s, io + kIoTimerAccumulator, 0xFFFFFFFFu);
         },
         "snapshot: damaged IO_0 section (truncated or refused by the device)"},
        {"Supervisor mode with System as its saved status",
         [&](std::vector<uint8_t>& s) {
             qmtest::wr32(s, cpu + 64, 0x00000013);
             qmtest::wr32(s, cpu + 116 + 3 * 4, 0x0000001F);
         },
         nullptr},
        {"IRQ mode, interrupts masked, outside any handler",
         [&](std::vector<uint8_t>& s) {
             qmtest::wr32(s, cpu + 64, 0x00000092);
             qmtest::wr32(s, cpu + 116 + 2 * 4, 0x0000001F);
         },
         nullptr},
        {"DMA2 repeating at HBlank, 0x3186 halfwords from 0x02000000 down to the palette",
         [&](std::vector<uint8_t>& s) {
             qmtest::wr32(s, io + 0xC8, 0x02000000);
             qmtest::wr32(s, io + 0xCC, 0x05000000);
             wr16(s, io + 0xD0, 0x3186);
             wr16(s, io + 0xD2, 0xA280);
             qmtest::wr32(s, io + kIoNextSource + 2 * 4, 0x02000000);
             qmtest::wr32(s, io + kIoNextDest + 2 * 4, 0x05000000);
         },
         nullptr},
    };
    qmtest::TempDir cache;
    const std::vector<std::vector<std::string>> modes = {
        {},
        {"TARNWICK_FORCE_INTERP=1"},
        {"TARNWICK_SELFHEAL_RECOMPILE=1", "TARNWICK_HEAL_BACKEND=tcc", "TARNWICK_SYNC_OVERLAY_HEAL=1",
         "TARNWICK_HEAL_CACHE=" + cache.str("cache")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> state = good;
        c.patch(state);
        for (size_t m = 0; m < (c.refusal ? 1 : modes.size()); ++m) {
            SCOPED_TRACE(m == 0 ? "bridge" : m == 1 ? "forced interpretation" : "run-time overlays");
            const StateRun r = run_state(program, state, modes[m]);
            if (c.refusal) {
                EXPECT_TRUE(r.refused);
                EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err.substr(0, 2000);
            } else {
                EXPECT_FALSE(r.refused) << r.err.substr(0, 2000);
                EXPECT_TRUE(r.ran);
            }
        }
    }
}

}  // namespace

namespace {

// The shapes of damaged demo states that once hung the program past SIGTERM
// or ran it far past its frame limit, made from a state the program saved
// itself at frame 60 (System mode, in the BIOS's wait for VBlank, 2 cycles
// to the next device event): refused with a message naming the field and
// its range, or run exactly their 60 frames after the loaded frame on the
// bridge, under forced interpretation, compiled at run time and compiled
// in, headless and in the game window; a run that is taken also ends on
// SIGTERM within the limit.
TEST(DamagedStateProgram, CompoundDamageShapesAreRefusedOrRunExactlyTheirFrames) {
    const std::string program = qmtest::session_program("quillmoor-demo");
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "no demo program built (no guest toolchain)";
    qmsweep::Program demo{program, guest_file("demo.gba"), guest_file("bios.bin"), {}};
    std::string error;
    const std::vector<std::vector<uint8_t>> saved = qmsweep::program_states(demo, {60}, &error);
    ASSERT_EQ(saved.size(), 1u) << error;
    const std::vector<uint8_t>& good = saved[0];
    const size_t cpu = qmtest::find_section(good, "CPU0") + 8;
    const size_t run = qmtest::find_section(good, "RUN0") + 8;
    const size_t io = qmtest::find_section(good, "IO_0") + 8;
    const size_t bus = qmtest::find_section(good, "BUS0") + 8;
    ASSERT_EQ(qmtest::rd32(good, cpu + 64) & 0x1F, 0x1Fu) << "saved in System mode";
    auto budget = [run](std::vector<uint8_t>& s, int64_t v) {
        qmtest::wr32(s, run + 8, static_cast<uint32_t>(v));
        qmtest::wr32(s, run + 12, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
    };
    auto supervisor = [cpu](std::vector<uint8_t>& s) {
        qmtest::wr32(s, cpu + 64, (qmtest::rd32(s, cpu + 64) & ~0x1Fu) | 0x13);
    };
    auto thumb_in_ewram = [cpu, bus](std::vector<uint8_t>& s) {
        qmtest::wr32(s, cpu + 60, 0x02010000);
        qmtest::wr32(s, cpu + 64, qmtest::rd32(s, cpu + 64) | 0x20);
        for (size_t i = 0; i < 512; i += 2) wr16(s, bus + 0x10000 + i, 0xDE00);
    };
    auto dmas = [io](std::vector<uint8_t>& s) {
        // DMA0 0x3FFF units from 0x7FFFFFFF to OAM and DMA3 0xFFFF units
        // from the cartridge to the palette, both repeating at VBlank, with
        // the keypad interrupt enabled and flagged.
        const struct {
            size_t at;
            uint32_t value;
            int width;
        } regs[] = {{0xB0, 0x7FFFFFFF, 4}, {0xB4, 0x07000000, 4}, {0xB8, 0x3FFF, 2}, {0xBA, 0x9A64, 2},
                    {0xD4, 0x080000BC, 4}, {0xD8, 0x05000004, 4}, {0xDC, 0xFFFF, 2}, {0xDE, 0xD214, 2},
                    {0x200, 0x1000, 2},    {0x202, 0x5E6B, 2}};
        for (const auto& r : regs) {
            r.width == 4 ? qmtest::wr32(s, io + r.at, r.value)
                         : wr16(s, io + r.at, static_cast<uint16_t>(r.value));
        }
        qmtest::wr32(s, io + kIoNextSource, 0x0FFFFFFF);
        qmtest::wr32(s, io + kIoNextDest, 0x07000000);
        qmtest::wr32(s, io + kIoNextSource + 12, 0x080000BC);
        qmtest::wr32(s, io + kIoNextDest + 12, 0x05000004);
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> patch;
        const char* refusal;  // null: runs its frames
    };
    const char* const kBudgetRefusal = "snapshot: damaged RUN0 section (cycles to the next device event ";
    const Case cases[] = {
        {"Supervisor mode, 50 cycles overdue",
         [&](auto& s) {
             supervisor(s);
             budget(s, -50);
         },
         kBudgetRefusal},
        {"Supervisor mode, 1000 cycles overdue",
         [&](auto& s) {
             supervisor(s);
             budget(s, -1000);
         },
         kBudgetRefusal},
        {"r13_svc 0x0000000A, 127,848 cycles overdue",
         [&](auto& s) {
             qmtest::wr32(s, cpu + 68 + 3 * 4, 0x0000000A);
             budget(s, -127848);
         },
         kBudgetRefusal},
        {"Thumb pc in EWRAM of undefined words, 200 cycles overdue",
         [&](auto& s) {
             thumb_in_ewram(s);
             budget(s, -200);
         },
         kBudgetRefusal},
        {"Supervisor mode (an exception return to no mode follows)", supervisor, nullptr},
        {"Supervisor mode, the next event 1008 cycles away",
         [&](auto& s) {
             supervisor(s);
             budget(s, 1008);
         },
         nullptr},
        {"r13_svc 0x0000000A", [&](auto& s) { qmtest::wr32(s, cpu + 68 + 3 * 4, 0x0000000A); }, nullptr},
        {"Thumb pc in EWRAM of undefined words", thumb_in_ewram, nullptr},
        {"VBlank DMAs that outlast a frame", dmas, nullptr},
        {"an HBlank DMA of 0xFFFF words while the CPU waits halted for VBlank",
         [&](auto& s) {
             // DMA2 from OAM down to 0xFF, repeating at every HBlank with
             // its interrupt; the stalls leave the halted steps out of step
             // with the frames.
             qmtest::wr32(s, io + 0xC8, 0x07000000);
             qmtest::wr32(s, io + 0xCC, 0x000000FF);
             wr16(s, io + 0xD0, 0xFFFF);
             wr16(s, io + 0xD2, 0xE6E0);
             qmtest::wr32(s, io + kIoNextSource + 8, 0x07000000);
             qmtest::wr32(s, io + kIoNextDest + 8, 0x000000FF);
             wr16(s, io + 0x4, 0xE866);
         },
         nullptr},
    };
    // The paths: the demo program's three, its edition with the game code
    // compiled in, and both with the game window on a virtual display.
    struct Path {
        std::string name;
        qmsweep::Program program;
    };
    qmtest::TempDir cache;
    std::vector<Path> paths;
    for (const qmtest::RunMode& m : qmtest::run_modes(cache))
        paths.push_back({m.mode, {program, demo.rom, demo.bios, m.env}});
    const std::string compiled = qmtest::test_program("qm_edition_demo_compiled");
    if (std::filesystem::exists(compiled))
        paths.push_back({"compiled-in", {compiled, demo.rom, demo.bios, {}}});
    qmtest::VirtualDisplay xvfb;
    const std::string display = qmtest::on_path("Xvfb") ? xvfb.start("640x480x24", {"-nolisten", "tcp"}) : "";
    if (!display.empty()) {
        const std::vector<std::string> window = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                                                 "SDL_AUDIODRIVER=dummy"};
        paths.push_back({"windowed", {program, demo.rom, demo.bios, window, true}});
        if (std::filesystem::exists(compiled))
            paths.push_back({"windowed compiled-in", {compiled, demo.rom, demo.bios, window, true}});
    } else {
        std::printf("no virtual display (Xvfb): the windowed paths are left out\n");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> state = good;
        c.patch(state);
        for (const Path& path : paths) {
            SCOPED_TRACE(path.name);
            const qmsweep::RunResult r = qmsweep::run_state(path.program, state, 60, 60, 2);
            if (c.refusal) {
                EXPECT_EQ(r.outcome, qmsweep::Outcome::refused) << r.message;
                EXPECT_EQ(r.message.rfind(c.refusal, 0), 0u) << r.message;
                EXPECT_NE(r.message.find(", outside 0..1008)"), std::string::npos) << r.message;
                break;  // refused before any path runs
            }
            EXPECT_EQ(r.outcome, qmsweep::Outcome::ran_exactly)
                << qmsweep::outcome_name(r.outcome) << ": " << r.message;
            double seconds = 0;
            std::string why;
            EXPECT_TRUE(qmsweep::sigterm_ends_run(path.program, state, 2.0, &seconds, &why)) << why;
        }
    }
}

}  // namespace
