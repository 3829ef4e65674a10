// Save states given to the real program with --load-state: the counters a
// state carries continue in the summary, and a state that does not fit the
// session or is damaged is refused before anything changes, with the user's
// battery save left as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "debug/save_state.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "gba/sha1.h"
#include "keys_program.h"
#include "program_runner.h"
#include "runtime/runtime.h"
#include "support/state_image.h"
#include "support/virtual_display.h"

namespace {

using qmtest::guest_file;
using qmtest::KeysRun;
using qmtest::run_keys_program;
using qmtest::run_program;
using qmtest::wait_end;
using qmtest::wait_for;

std::string demo_sha1() {
    const std::string rom = qmtest::TempDir::read(guest_file("demo.gba"));
    return gba::sha1(rom.data(), rom.size()).hex();
}

// A state of the demo at the processor's reset, with counters of an earlier
// run, for a session whose save chip the callback configures.
std::vector<uint8_t> reset_state(uint64_t steps, uint64_t cycles,
                                 const std::function<void(gba::GbaSave&)>& chip = {}) {
    auto bus = std::make_unique<gba::GbaBus>();
    auto ppu = std::make_unique<gba::GbaPpu>();
    bus->io.ppu = ppu.get();
    if (chip) chip(bus->save);
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.cpsr = 0xD3;
    g_cpu.R[13] = 0x03007FE0;
    const std::string sha1 = demo_sha1();
    uint64_t frame = 0;
    tarnwick::debug::SnapshotContext c;
    c.bus = bus.get();
    c.ppu = ppu.get();
    c.rom_sha1 = sha1.c_str();
    c.steps = &steps;
    c.cycles = &cycles;
    c.frame = &frame;
    std::vector<uint8_t> image;
    EXPECT_TRUE(tarnwick::debug::save_state_bytes(&image, c, nullptr));
    return image;
}

std::string as_text(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

TEST(LoadStateProgram, HeadlessRunContinuesTheStateCounters) {
    qmtest::TempDir dir;
    dir.write("s.state", as_text(reset_state(1000, 5000)));
    qmtest::ProgramResult r = run_program(qmtest::session_program("quillmoor-demo"),
                                          {"--rom", guest_file("demo.gba"), "--bios", guest_file("bios.bin"),
                                           "--no-window", "--steps", "3", "--load-state", "s.state"},
                                          dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("savestate_loaded path=\"s.state\" pc=0x00000000 frame=0\n"), std::string::npos)
        << r.out;
    // The steps go on from the state's count; the halted-time cycles too.
    const size_t at = r.out.find(" steps=1003 cycles=");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_GE(std::stoull(r.out.substr(at + 19)), 5000u) << r.out;
}

// A state given with --load-state sets the processor itself: a skipped
// intro makes no boot-skip call and says nothing about the boot, while the
// same start without a state reports it.
TEST(LoadStateProgram, SkippedIntroIsNotReportedWhenAStateIsLoaded) {
    qmtest::TempDir dir;
    dir.write("s.state", as_text(reset_state(0, 0)));
    const std::vector<std::string> args = {
        "--rom", guest_file("demo.gba"), "--bios", guest_file("bios.bin"), "--no-window", "--steps",
        "1",     "--bios-skip-intro"};
    qmtest::ProgramResult r = run_program(qmtest::session_program("quillmoor-demo"), args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bios_boot=LLE (intro skipped)\n"), std::string::npos) << r.out;
    std::vector<std::string> with_state = args;
    with_state.insert(with_state.end(), {"--load-state", "s.state"});
    r = run_program(qmtest::session_program("quillmoor-demo"), with_state, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("savestate_loaded path=\"s.state\" pc=0x00000000 frame=0\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("bios_boot="), std::string::npos) << r.out;
}

// A state of another EEPROM size is refused before it could replace the
// chip: the user's 8 KiB save keeps every byte, and the next start loads it.
TEST(LoadStateProgram, StateOfAnotherEepromSizeIsRefused) {
    qmtest::TempDir dir;
    dir.write("eeprom.toml", "[save]\ntype = eeprom\nsize = 8192\n");
    std::string battery(8192, '\0');
    for (size_t i = 0; i < battery.size(); ++i) battery[i] = static_cast<char>(i * 7);
    dir.write("user.sav", battery);
    dir.write("small.state",
              as_text(reset_state(0, 0, [](gba::GbaSave& s) { s.configure_eeprom(gba::kEepromSmallSize); })));
    const std::vector<std::string> args = {
        "eeprom.toml", "--rom",    guest_file("demo.gba"), "--bios",   guest_file("bios.bin"),
        "--save",      "user.sav", "--no-window",          "--frames", "2"};
    std::vector<std::string> with_state = args;
    with_state.insert(with_state.end(), {"--load-state", "small.state"});
    qmtest::ProgramResult r = run_program(qmtest::session_program("quillmoor-demo"), with_state, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(
        r.err.find("[tarnwick:runtime] --load-state \"small.state\" failed: snapshot: save chip mismatch "
                   "(the state holds EEPROM of 512 bytes, this session has EEPROM of 8192 bytes)\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(qmtest::TempDir::read(dir.str("user.sav")), battery);
    r = run_program(qmtest::session_program("quillmoor-demo"), args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qmtest::TempDir::read(dir.str("user.sav")), battery);
}

TEST(LoadStateProgram, StatesThatDoNotFitAreRefusedAndTheBatterySaveStays) {
    qmtest::TempDir dir;
    dir.write("sram.toml", "[save]\ntype = sram\n");
    const std::string battery(32768, '\x5A');
    dir.write("user.sav", battery);
    auto sram = [](gba::GbaSave& s) { s.configure_sram(gba::kSramSize); };
    auto flash = [](gba::GbaSave& s) { s.configure_flash(gba::kFlash128Size); };
    const std::vector<uint8_t> good = reset_state(0, 0, sram);
    auto patched = [&](const char* tag, size_t offset, uint32_t value) {
        std::vector<uint8_t> v = good;
        qmtest::wr32(v, qmtest::find_section(v, tag) + 8 + offset, value);
        return as_text(v);
    };
    ASSERT_EQ(::mkfifo(dir.str("pipe.state").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string file;  // written to the state file unless empty
        const char* state;
        std::string reason;
    } cases[] = {
        {"another save chip", as_text(reset_state(0, 0, flash)), "s.state",
         "snapshot: save chip mismatch (the state holds Flash of 131072 bytes, this session has SRAM of "
         "32768 "
         "bytes)"},
        {"beam below the frame", patched("PPU0", 0, 228), "s.state",
         "snapshot: damaged PPU0 section (line outside the frame)"},
        {"no processor mode", patched("CPU0", 64, 0x0000000Au), "s.state",
         "snapshot: damaged CPU0 section (no valid processor mode: cpsr 0x0000000A has mode bits 0x0A; the "
         "processor's modes are 0x10-0x13, 0x17, 0x1B and 0x1F)"},
        {"cut to a few bytes", as_text(good).substr(0, 12), "s.state",
         "snapshot: truncated file (12 bytes; the header alone is 52)"},
        {"a pipe", "", "pipe.state", "snapshot: not a regular file: pipe.state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.file.empty()) dir.write(c.state, c.file);
        qmtest::ProgramResult r =
            run_program(qmtest::session_program("quillmoor-demo"),
                        {"sram.toml", "--rom", guest_file("demo.gba"), "--bios", guest_file("bios.bin"),
                         "--save", "user.sav", "--no-window", "--frames", "2", "--load-state", c.state},
                        dir);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(std::string("[tarnwick:runtime] --load-state \"") + c.state +
                             "\" failed: " + c.reason + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(qmtest::TempDir::read(dir.str("user.sav")), battery);
    }
    // The same session takes a state of its own chip, and a temporary left
    // by an earlier flush that did not finish is cleared at start.
    dir.write("s.state", as_text(good));
    dir.write("user.sav.tmp", "partial");
    qmtest::ProgramResult r =
        run_program(qmtest::session_program("quillmoor-demo"),
                    {"sram.toml", "--rom", guest_file("demo.gba"), "--bios", guest_file("bios.bin"), "--save",
                     "user.sav", "--no-window", "--frames", "2", "--load-state", "s.state"},
                    dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "user.sav.tmp"));
}

const char* signal_name(int sig) {
    return sig == SIGINT ? "SIGINT" : (sig == SIGHUP ? "SIGHUP" : "SIGTERM");
}

// A run ended by SIGINT, SIGTERM or SIGHUP (the terminal it was started from
// closed) still shuts down in order: the battery save is written and the
// status is the signal's. That holds for the plain headless run and for the
// debug session (--tcp), where the guest runs on its own thread; both also
// flush the save while they run, so a save that changes every frame is on
// the disk before any signal comes.
TEST(SignalProgram, SigintSigtermAndSighupWriteTheBatterySave) {
    if (!std::filesystem::exists(qmtest::test_program("qm_edition_keys")))
        GTEST_SKIP() << "no key check edition built (no guest toolchain)";
    for (const bool tcp : {false, true}) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(tcp ? "--tcp " : "headless ") + signal_name(sig));
            qmtest::TempDir dir;
            const KeysRun run = run_keys_program(dir, tcp);
            const pid_t pid = run.pid;
            // The periodic flush puts the save on the disk while the run goes on.
            EXPECT_TRUE(wait_for([&] {
                std::error_code ec;
                return std::filesystem::file_size(dir.path() / "keys.sav", ec) == 32768u;
            })) << qmtest::TempDir::read(dir.str("err.txt"));
            kill(pid, sig);
            const int status = wait_end(pid);
            const std::string out = qmtest::TempDir::read(dir.str("out.txt"));
            const std::string err = qmtest::TempDir::read(dir.str("err.txt"));
            EXPECT_EQ(status, 128 + sig) << err;
            EXPECT_NE(err.find(std::string("[tarnwick:runtime] stopped by ") + signal_name(sig) +
                               "; writing the battery save before exit\n"),
                      std::string::npos)
                << err;
            if (!tcp) {
                EXPECT_NE(out.find("save_flushed path=\"keys.sav\" size=32768\n"), std::string::npos) << out;
                EXPECT_NE(out.find("\nfinal_pc=0x"), std::string::npos) << out;
            }
            EXPECT_EQ(std::filesystem::file_size(dir.path() / "keys.sav"), 32768u);
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "keys.sav.tmp"));
        }
    }
}

// In the game window SIGTERM ends the run through the window's quit, with
// the normal shutdown and status 0; a hang-up does the same instead of
// killing the run.
TEST(SignalProgram, SighupEndsAWindowedRunAsSigtermDoes) {
    if (!std::filesystem::exists(qmtest::test_program("qm_edition_keys")))
        GTEST_SKIP() << "no key check edition built (no guest toolchain)";
    if (!qmtest::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("1024x768x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_name(sig));
        qmtest::TempDir dir;
        const pid_t pid = qmtest::start_keys_program(
            dir, {"--window"}, {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
        EXPECT_TRUE(wait_for([&] {
            std::error_code ec;
            return std::filesystem::file_size(dir.path() / "keys.sav", ec) == 32768u;
        })) << qmtest::TempDir::read(dir.str("err.txt"));
        kill(pid, sig);
        EXPECT_EQ(wait_end(pid), 0) << qmtest::TempDir::read(dir.str("err.txt"));
        EXPECT_NE(qmtest::TempDir::read(dir.str("out.txt")).find("\nfinal_pc=0x"), std::string::npos);
        EXPECT_EQ(std::filesystem::file_size(dir.path() / "keys.sav"), 32768u);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "keys.sav.tmp"));
    }
}

// Something planted where older writers put the save's temporary never
// hangs a flush (a pipe nobody reads) nor is written through (a link): each
// flush writes a temporary of its own, the save is written, the run ends on
// the signal as usual, and what was planted stays as it is.
TEST(SignalProgram, PlantedTemporaryNeitherHangsNorLosesTheSave) {
    if (!std::filesystem::exists(qmtest::test_program("qm_edition_keys")))
        GTEST_SKIP() << "no key check edition built (no guest toolchain)";
    struct Case {
        const char* name;
        std::function<void(const qmtest::TempDir&)> plant;
    };
    const Case cases[] = {
        {"a pipe",
         [](const qmtest::TempDir& d) { ASSERT_EQ(::mkfifo(d.str("keys.sav.tmp").c_str(), 0600), 0); }},
        {"a link to a file outside",
         [](const qmtest::TempDir& d) {
             d.write("outside.bin", "outside");
             std::filesystem::create_symlink(d.str("outside.bin"), d.str("keys.sav.tmp"));
         }},
        {"a link to the full device",
         [](const qmtest::TempDir& d) {
             std::filesystem::create_symlink("/dev/full", d.str("keys.sav.tmp"));
         }},
    };
    const std::string old_save(32768, '\x5A');
    for (const bool tcp : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tcp ? "--tcp, " : "headless, ") + c.name);
            qmtest::TempDir dir;
            dir.write("keys.sav", old_save);
            c.plant(dir);
            const KeysRun run = run_keys_program(dir, tcp);
            const pid_t pid = run.pid;
            // A periodic flush has replaced the save.
            EXPECT_TRUE(wait_for([&] { return qmtest::TempDir::read(dir.str("keys.sav")) != old_save; }))
                << qmtest::TempDir::read(dir.str("err.txt"));
            kill(pid, SIGTERM);
            const std::string err = qmtest::TempDir::read(dir.str("err.txt"));
            EXPECT_EQ(wait_end(pid), 128 + SIGTERM) << err;
            EXPECT_EQ(err.find("could not"), std::string::npos) << err;
            EXPECT_EQ(std::filesystem::file_size(dir.path() / "keys.sav"), old_save.size());
            EXPECT_TRUE(
                std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "keys.sav.tmp")));
            if (std::filesystem::exists(dir.path() / "outside.bin")) {
                EXPECT_EQ(qmtest::TempDir::read(dir.str("outside.bin")), "outside");
            }
        }
    }
}

}  // namespace
