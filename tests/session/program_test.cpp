// Start-up through the real programs: every fatal failure prints its one
// line and ends with status 1; --help answers; an interactive start without
// a screen goes on from the launcher to the input validation.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gba/sha1.h"
#include "program_runner.h"

namespace {

using qmtest::guest_file;
using qmtest::run_program;

// Hashes the demo ROM as it lies on disk, so the digest in the "ROM identity" message follows the
// file when the demo is rebuilt. The test compares two hashes made by the same function, the one
// of the altered copy and this one.
std::string demo_sha1() {
    std::string rom = qmtest::TempDir::read(guest_file("demo.gba"));
    return gba::sha1(rom.data(), rom.size()).hex();
}

// One start that must be refused. The messages are built inside the test, since most of them quote
// scratch paths or sizes that are known only at run time.
struct FailureCase {
    const char* name;
    const char* program;  // in the session folder, or a test edition
    // Chooses the folder the program name is looked up in: true goes through test_program, false
    // through session_program.
    bool test_edition;
    std::vector<std::string> args;
    std::string message;  // the whole first line of stderr that matters
    // True means the message must open stderr at offset 0 and may go on after it, as with "BIOS
    // SHA-1 mismatch: got ", where the digest follows. False means the message may stand after
    // other output but must run up to a line end, so extra text behind it fails the case.
    bool prefix_only;
};

// The input files are made once in dir and shared by the whole table, so dir has to outlive the
// loop. The programs run in folders of their own, which keeps what one start leaves behind away
// from the next.
TEST(StartupFailures, EachPrintsItsLineAndExits1) {
    qmtest::TempDir dir;
    const std::string bios = guest_file("bios.bin"), rom = guest_file("demo.gba");
    const std::string demo_size = std::to_string(qmtest::TempDir::read(rom).size());
    // One byte short of the 16384 that the BIOS check expects, so the size check is what refuses
    // it. other_bios below has the right size and the wrong content, so it gets past that check
    // and reaches the SHA-1 comparison.
    const std::string short_bios = dir.write("short.bin", std::string(16383, 'x'));
    const std::string other_bios = dir.write("other.bin", std::string(16384, 'x'));
    std::string rom_bytes = qmtest::TempDir::read(rom);
    // Must be written before the bit flip below: this copy is the true ROM plus one byte, so only
    // its size is wrong.
    const std::string long_rom = dir.write("long.gba", rom_bytes + "x");
    // Flips the lowest bit of one byte and leaves the length alone, so the size check passes and
    // only the hash differs. Byte 200 lies behind the 192-byte cartridge header. The changed copy
    // and changed_sha1 are both made after this step and so agree with each other.
    rom_bytes[200] ^= 1;
    const std::string changed_rom = dir.write("changed.gba", rom_bytes);
    const std::string changed_sha1 = gba::sha1(rom_bytes.data(), rom_bytes.size()).hex();
    // Head and tail shared by the ROM refusals; a case puts only its own finding between them, for
    // example the path and " is empty". The identity mismatch has a wording of its own and uses
    // neither.
    const std::string expected_rom = "[qm1] Expected the " + demo_size + "-byte demo ROM (demo.gba), but ";
    const std::string pass_rom = "; select it in the launcher or pass --rom.";
    const std::string empty_rom = dir.write("empty.gba", "");
    const std::string fifo = dir.str("pipe.gba");
    // Nothing ever writes to this pipe, so a program that opened it for reading in the ordinary
    // way would block. run_typed waits without a time limit, so the test would then hang instead
    // of failing; the program has to look at the file type first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifo_toml = dir.str("pipe.toml");
    ASSERT_EQ(::mkfifo(fifo_toml.c_str(), 0600), 0);
    // The length is given because the text holds a NUL, and a string built from the bare literal
    // would stop at it. The count is 7 for the section line, 8 for "path = a", 1 for the NUL, 5
    // for "b.sav" and 1 for the last line end, 22 in all.
    const std::string nul_toml = dir.write("nul.toml", std::string("[save]\npath = a\0b.sav\n", 22));
    // 4 GiB in one line: sparse, so nothing is stored; read whole, it took
    // minutes and gigabytes before the start was refused or went on.
    const std::string huge_toml = dir.write("huge.toml", "[game]\nshort_name = ");
    // 4ull << 30 is 4294967296, the figure the expected message quotes. The suffix is needed
    // because the shift does not fit an int. The value is also 0 when cut to 32 bits, so a size
    // kept in a narrow type would look like an empty file.
    std::filesystem::resize_file(huge_toml, 4ull << 30);
    const std::string files = QM_SESSION_TEST_FILES;
    const std::string bad_type = dir.write("badtype.toml", "[save]\ntype = flash\n");
    // Fixes the save type to SRAM, which gives the battery-save cases a known capacity of 32768
    // bytes to be measured against.
    const std::string sram_toml = dir.write("sram.toml", "[save]\ntype = sram\n");
    // One byte more than SRAM holds, the smallest file that is too large.
    const std::string big_save = dir.write("big.sav", std::string(32769, '\0'));
    const std::string huge_save = dir.write("huge.sav", "");
    std::filesystem::resize_file(huge_save, 8ull << 30);  // sparse: nothing is stored
    // The save cases pass one path both as ROM or BIOS and as battery save. They use copies, so a
    // program that did write to its save would spoil a scratch file and not the guest files the
    // other tests read.
    const std::string rom_copy = dir.write("rom_copy.gba", qmtest::TempDir::read(rom));
    const std::string bios_copy = dir.write("bios_copy.bin", qmtest::TempDir::read(bios));
    // Keeps a start that is wrongly accepted short and without a window, so it shows up as a wrong
    // exit status.
    const std::vector<std::string> run = {"--no-window", "--frames", "1"};
    // Appends the run switches behind a case's own arguments. Cases whose point is the last
    // argument, such as "--save-path" without a value, must not use it, because "--no-window"
    // would then follow the flag; they spell out their whole list.
    auto with = [&](std::vector<std::string> a) {
        a.insert(a.end(), run.begin(), run.end());
        return a;
    };

    // A row carries one fault and is otherwise a valid start, so the message shows which check
    // spoke. Relative names such as nope.toml and s.state are looked up in the fresh run folder,
    // where nothing creates them. A new row that needs an existing file must name it by its full
    // path in dir.
    const std::vector<FailureCase> cases = {
        {"BIOS missing", "quillmoor-demo", false, with({"--rom", rom}),
         "[qm1] Project BIOS required: select it in the launcher or pass --bios.", false},
        {"BIOS size", "quillmoor-demo", false, with({"--rom", rom, "--bios", short_bios}),
         "[qm1] BIOS identity rejected: BIOS size mismatch: expected 16384 bytes, got 16383", true},
        {"BIOS identity", "quillmoor-demo", false, with({"--rom", rom, "--bios", other_bios}),
         "[qm1] BIOS identity rejected: BIOS SHA-1 mismatch: got ", true},
        // Each rejected ROM says what was expected and what was found.
        {"ROM missing", "quillmoor-demo", false, with({"--bios", bios}),
         expected_rom + "no ROM was given or remembered" + pass_rom, false},
        {"ROM not found", "quillmoor-demo", false, with({"--bios", bios, "--rom", dir.str("nope.gba")}),
         expected_rom + dir.str("nope.gba") + " does not exist" + pass_rom, false},
        {"ROM is a folder", "quillmoor-demo", false, with({"--bios", bios, "--rom", dir.str()}),
         expected_rom + dir.str() + " is a directory, not a file" + pass_rom, false},
        {"ROM is a pipe", "quillmoor-demo", false, with({"--bios", bios, "--rom", fifo}),
         expected_rom + fifo + " is not a regular file (a pipe, device or socket)" + pass_rom, false},
        {"ROM empty", "quillmoor-demo", false, with({"--bios", bios, "--rom", empty_rom}),
         expected_rom + empty_rom + " is empty" + pass_rom, false},
        {"ROM size", "quillmoor-demo", false, with({"--rom", long_rom, "--bios", bios}),
         expected_rom + long_rom + " has " + std::to_string(std::stoul(demo_size) + 1) + " bytes, not " +
             demo_size + pass_rom,
         false},
        {"ROM identity", "quillmoor-demo", false, with({"--rom", changed_rom, "--bios", bios}),
         "[qm1] ROM SHA-1 mismatch: got " + changed_sha1 + ", expected " + demo_sha1() + ".", false},
        // A folder or a pipe given as the BIOS has no size worth showing.
        {"BIOS is a folder", "quillmoor-demo", false, with({"--rom", rom, "--bios", dir.str()}),
         "[qm1] BIOS identity rejected: " + dir.str() + " is a directory, not a file", false},
        {"BIOS is a pipe", "quillmoor-demo", false, with({"--rom", rom, "--bios", fifo}),
         "[qm1] BIOS identity rejected: " + fifo + " is not a regular file (a pipe, device or socket)",
         false},
        // The command line is judged as typed: the arguments the input
        // validation appends are not taken as the missing value.
        {"value flag last",
         "quillmoor-demo",
         false,
         {"--rom", rom, "--bios", bios, "--save-path"},
         "[tarnwick:runtime] missing value for --save-path",
         false},
        {"screen last",
         "quillmoor-demo",
         false,
         {"--rom", rom, "--bios", bios, "--screen"},
         "[tarnwick:runtime] missing value for --screen",
         false},
        {"negative frame count",
         "quillmoor-demo",
         false,
         {"--rom", rom, "--bios", bios, "--frames", "-5"},
         "[tarnwick:runtime] invalid --frames value (expected a count of 0 to 2147483647)",
         false},
        {"configuration missing", "quillmoor-demo", false,
         with({"--rom", rom, "--bios", bios, "--config", "nope.toml"}),
         "[tarnwick:runtime] config file does not exist: nope.toml", false},
        {"configuration is a pipe", "quillmoor-demo", false, with({fifo_toml, "--rom", rom, "--bios", bios}),
         "[tarnwick:runtime] could not open config " + fifo_toml + ": " + fifo_toml +
             " is not a regular file (a pipe, device or socket)",
         false},
        {"configuration of 4 GiB", "quillmoor-demo", false, with({huge_toml, "--rom", rom, "--bios", bios}),
         "[tarnwick:runtime] could not open config " + huge_toml + ": " + huge_toml +
             " is too large (4294967296 bytes; a configuration file holds at most 4194304)",
         false},
        {"NUL in a path", "quillmoor-demo", false, with({nul_toml, "--rom", rom, "--bios", bios}),
         "[tarnwick:runtime] invalid [save].path value \"a\\x00b.sav\" in " + nul_toml +
             " (a NUL byte in a path)",
         false},
        {"ROM below 192 bytes", "qm_edition_tiny", true, with({"--rom", files + "/tiny.gba", "--bios", bios}),
         "[tarnwick:runtime] invalid ROM size: 191 bytes", false},
        {"bad header", "qm_edition_badheader", true,
         with({"--rom", files + "/badheader.gba", "--bios", bios}),
         "[tarnwick:runtime] invalid ROM header: entry word is not an ARM B/BL", false},
        {"command line",
         "quillmoor-demo",
         false,
         {"--rom", rom, "--bios", bios, "--frames", "x"},
         "[tarnwick:runtime] invalid --frames value (expected a count of 0 to 2147483647)",
         false},
        {"frame count beyond the range",
         "quillmoor-demo",
         false,
         {"--rom", rom, "--bios", bios, "--frames", "99999999999999999999"},
         "[tarnwick:runtime] invalid --frames value (expected a count of 0 to 2147483647)",
         false},
        // Values out of range say the range instead of opening a window of
        // no size, many times the screen, or the raw picture for a typo.
        {"scale 0", "quillmoor-demo", false, with({"--rom", rom, "--bios", bios, "--scale", "0"}),
         "[tarnwick:runtime] invalid --scale value (expected 1..9)", false},
        {"scale -3", "quillmoor-demo", false, with({"--rom", rom, "--bios", bios, "--scale", "-3"}),
         "[tarnwick:runtime] invalid --scale value (expected 1..9)", false},
        {"scale 12", "quillmoor-demo", false, with({"--rom", rom, "--bios", bios, "--scale", "12"}),
         "[tarnwick:runtime] invalid --scale value (expected 1..9)", false},
        {"unknown screen model", "quillmoor-demo", false,
         with({"--rom", rom, "--bios", bios, "--screen", "bogus"}),
         "[tarnwick:runtime] invalid --screen value bogus (expected raw, unlit, frontlit, backlit or "
         "classic)",
         false},
        {"dropped ROM", "quillmoor-demo", false, with({"--rom", rom, "--bios", bios, "game.gba"}),
         "[tarnwick:runtime] unexpected argument game.gba (a configuration file must end in .toml; give a "
         "ROM with "
         "--rom)",
         false},
        {"configuration", "quillmoor-demo", false, with({bad_type, "--rom", rom, "--bios", bios}),
         "[tarnwick:runtime] invalid [save].type value \"flash\" in " + bad_type +
             " (expected sram|eeprom|flash512|flash1m)",
         false},
        {"battery file too large", "quillmoor-demo", false,
         with({sram_toml, "--rom", rom, "--bios", bios, "--save", big_save}),
         "[tarnwick:runtime] save file too large: " + big_save + " (32769 bytes, SRAM is 32768 bytes)",
         false},
        // The battery save: checked before anything is read or written.
        {"save is the ROM", "quillmoor-demo", false,
         with({sram_toml, "--rom", rom_copy, "--bios", bios, "--save", rom_copy}),
         "[tarnwick:runtime] the battery save " + rom_copy + " is the ROM file; give another --save path",
         false},
        {"save is the BIOS", "quillmoor-demo", false,
         with({sram_toml, "--rom", rom, "--bios", bios_copy, "--save", bios_copy}),
         "[tarnwick:runtime] the battery save " + bios_copy + " is the BIOS file; give another --save path",
         false},
        {"save is a pipe", "quillmoor-demo", false,
         with({sram_toml, "--rom", rom, "--bios", bios, "--save", fifo}),
         "[tarnwick:runtime] cannot use the battery save: " + fifo + " is not a regular file", false},
        {"save of 8 GiB", "quillmoor-demo", false,
         with({sram_toml, "--rom", rom, "--bios", bios, "--save", huge_save}),
         "[tarnwick:runtime] save file too large: " + huge_save + " (8589934592 bytes, SRAM is 32768 bytes)",
         false},
        {"missing state file", "quillmoor-demo", false,
         with({"--rom", rom, "--bios", bios, "--load-state", "s.state"}),
         "[tarnwick:runtime] --load-state \"s.state\" failed: snapshot: cannot open for read: s.state",
         false},
    };
    for (const FailureCase& c : cases) {
        // A new folder for each case: a bios.cfg or rom.cfg left by an earlier start would supply
        // the very file that "BIOS missing" or "ROM missing" leaves out.
        qmtest::TempDir run_dir;
        const std::string program =
            c.test_edition ? qmtest::test_program(c.program) : qmtest::session_program(c.program);
        qmtest::ProgramResult r = run_program(program, c.args, run_dir);
        // The exact value matters. run_typed reports 125 to 127 when the program could not be set
        // up or started, and 128 plus the signal number when it was killed, so a crash by signal
        // 11 gives 139 and is not taken for a refusal.
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        if (c.prefix_only) {
            EXPECT_EQ(r.err.find(c.message), 0u) << c.name << "\n" << r.err;
        } else {
            EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << c.name << "\n" << r.err;
        }
        // A ROM or BIOS that start-up refused is not remembered for the next start.
        // (A battery save refused for being the ROM or BIOS refuses the save, not them.)
        if ((c.message.find("ROM") != std::string::npos || c.message.find("BIOS") != std::string::npos) &&
            c.message.find("the battery save") == std::string::npos) {
            // The cases are picked by the words in their expected message, so rewording a message
            // can change whether this check runs. BIOS refusals count as well: there the ROM may
            // be good, yet it must not be remembered from a start that failed. The text "give a
            // ROM with --rom" brings the dropped-ROM case in too.
            EXPECT_FALSE(std::filesystem::exists(run_dir.path() / "rom.cfg")) << c.name;
        }
    }
}

// The starts share one folder on purpose: none of them is given a ROM or BIOS, so none can be
// remembered, and the check for the saves folder at the end looks at what they left together.
TEST(StartupFailures, HelpAndInteractiveStart) {
    qmtest::TempDir dir;
    qmtest::ProgramResult r = run_program(qmtest::session_program("quillmoor-demo"), {"--help"}, dir);
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test: nothing
    // may be printed before the usage text.
    EXPECT_EQ(r.out.rfind("usage: quillmoor", 0), 0u);
    // What nothing else names: the launcher switches, the screen models and
    // the game window's keys.
    for (const char* text :
         {"  --no-launcher ", "TARNWICK_NO_LAUNCHER", "raw, unlit, frontlit, backlit, classic",
          "--scale 1..9", "  F1..F9                  load quick-save slot 1..9\n",
          "  Shift+F1..F9            save quick-save", "  Tab or 2 (held)         fast-forward\n",
          "  Shift+P                 pause\n",
          "  F                       frames-per-second readout in the title bar\n",
          "  Alt+Return              fullscreen\n", "  Keypad +, Keypad -      volume up, down\n",
          "  Escape                  quit"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    // Help is also answered when it comes after another switch and in its short form, and the run
    // that "--frames 1" asks for does not turn the answer into a missing-BIOS failure.
    r = run_program(qmtest::session_program("quillmoor-demo"), {"--frames", "1", "-h"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: quillmoor", 0), 0u);

    // The launcher is reached both by giving no arguments and by asking for it, and both ways must
    // end the same.
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, std::vector<std::string>{"--launcher"}}) {
        // Without a screen the launcher cannot open and the start goes on to
        // the input validation.
        r = run_program(qmtest::session_program("quillmoor-demo"), args, dir,
                        {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=dummy"});
        // The missing BIOS is the first thing the validation complains about, so this line proves
        // that the start got past the launcher and neither hung in it nor stopped with a display
        // error.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("[qm1] Project BIOS required"), std::string::npos) << r.err;
    }
    // Every start has a default battery-save folder beside the program.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "saves"));
}

TEST(StartupFailures, AcceptedFilesAreRemembered) {
    qmtest::TempDir dir;
    const std::string bios = guest_file("bios.bin"), rom = guest_file("demo.gba");
    // Neither --frames nor --steps is given here, because the default run length is checked below
    // as well.
    qmtest::ProgramResult r = run_program(qmtest::session_program("quillmoor-demo"),
                                          {"--rom", rom, "--bios", bios, "--no-window"}, dir);
    // The checks that follow depend on the files this run leaves in dir, so the test stops here
    // when the run fails.
    ASSERT_EQ(r.status, 0) << r.err;
    // The remembered file holds the path and one line end, nothing else.
    EXPECT_EQ(qmtest::TempDir::read(dir.str("bios.cfg")), bios + "\n");
    EXPECT_EQ(qmtest::TempDir::read(dir.str("rom.cfg")), rom + "\n");
    // A one-frame headless run is the default without --frames or --steps.
    EXPECT_NE(r.out.find("ppu_frames=1 "), std::string::npos) << r.out;
    // The next start finds both files through the remembered paths.
    r = run_program(qmtest::session_program("quillmoor-demo"), {"--no-window", "--steps", "0"}, dir);
    // No file is named on this command line, so status 0 is possible only through bios.cfg and
    // rom.cfg. With zero steps the guest does not run, and the summary is still printed.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" steps=0 "), std::string::npos) << r.out;
}

// The paths game.toml names are used by the input validation as well (a
// byte-order mark before its first section changes nothing), and a relative
// path is remembered as an absolute one, so a start from another folder
// still finds the files.
TEST(StartupFailures, ConfiguredAndRelativePaths) {
    // Three starts build on each other: paths from game.toml, then relative paths on the command
    // line, then only what the second start remembered. The order matters, since each one uses or
    // clears what the one before it left in dir.
    qmtest::TempDir dir;
    const std::string bios = guest_file("bios.bin"), rom = guest_file("demo.gba");
    dir.write("files/demo.gba", qmtest::TempDir::read(rom));
    dir.write("files/bios.bin", qmtest::TempDir::read(bios));
    // The first three bytes are the UTF-8 byte-order mark. The paths are relative to dir, which is
    // both the working folder and the program's folder in this run, so it does not tell which of
    // the two they are resolved against.
    dir.write("game.toml",
              "\xEF\xBB\xBF[rom]\npath = \"files/demo.gba\"\n[bios]\npath = \"files/bios.bin\"\n");
    qmtest::ProgramResult r =
        run_program(qmtest::session_program("quillmoor-demo"), {"--no-window", "--frames", "1"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // Removes the configuration and both remembered paths, so the next start can get its files
    // only from the command line and what it writes is its own work.
    std::filesystem::remove(dir.path() / "game.toml");
    std::filesystem::remove(dir.path() / "rom.cfg");
    std::filesystem::remove(dir.path() / "bios.cfg");

    r = run_program(qmtest::session_program("quillmoor-demo"),
                    {"--rom", "files/demo.gba", "--bios", "files/bios.bin", "--no-window", "--frames", "1"},
                    dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // Given as files/demo.gba, remembered as the full path below dir. The third start depends on
    // this, because the relative form would lead nowhere from its folder.
    EXPECT_EQ(qmtest::TempDir::read(dir.str("rom.cfg")), dir.str("files/demo.gba") + "\n");
    EXPECT_EQ(qmtest::TempDir::read(dir.str("bios.cfg")), dir.str("files/bios.bin") + "\n");
    // From another folder, through the program's own link in the first one.
    qmtest::TempDir other;
    // The program that run_program placed in dir. Starting this one, and not a fresh copy
    // elsewhere, is what makes the remembered files beside it count.
    const std::string link = dir.str("quillmoor-demo");
    // Started by hand because run_program places the program in the folder it also runs in, and
    // here the two must differ. The child leaves through _exit on failure, so it never returns
    // into the test framework it was forked from.
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(other.str().c_str()) != 0) _exit(126);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        // The full path is both the file to run and argument 0. The list is variadic, so its end
        // has to be a real null pointer of pointer type, hence the cast.
        execl(link.c_str(), link.c_str(), "--no-window", "--frames", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first. The
    // printed number is the raw wait status: an exit with 127 shows as 127 * 256 = 32512.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace

namespace {

// One start and what its output must and must not hold. Unlike FailureCase, most of these starts
// succeed, so the expected status is part of the row.
struct LinesCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    // A piece that ends in a line end pins the end of its line, and one that begins with a line
    // end, such as "\nfinal_pc=", pins the start. The others may match anywhere.
    std::vector<std::string> present;  // substrings of stdout + stderr
    std::vector<std::string> absent;
};

// Shows how switches, environment variables and the configuration decide the start-up lines,
// including cases where two of them disagree, such as --bios-hle against TARNWICK_BIOS_HLE=0.
TEST(StartupLines, SwitchesAndViewRules) {
    const std::string bios = guest_file("bios.bin"), rom = guest_file("demo.gba");
    const std::vector<std::string> base = {"--rom", rom, "--bios", bios, "--no-window", "--frames", "2"};
    // The extra arguments come after the base ones, so a row's own "--frames 5" stands behind the
    // base's "--frames 2".
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = base;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    // Worked example for "free margins": 301 - 240 leaves 61 extra columns, an odd number, split
    // into 30 and 31. The width 239 in another row is the largest one below the 240 minimum.
    // Relative names such as x.png, irq.csv and sram.toml belong to the case's own folder.
    const std::vector<LinesCase> cases = {
        {"defaults",
         base,
         {},
         0,
         {"bios_backend=LLE (recompiled BIOS)\n", "force_interp=DISABLED\n",
          "cpu_backend=static-recompiled\n", "bios_boot=LLE (real intro)\n",
          "[tarnwick:runtime] headless present-in-place ON"},
         {"save_config"}},
        {"high-level BIOS",
         with({"--bios-hle"}),
         {},
         0,
         {"bios_backend=HLE (with LLE fallback)\n", "bios_boot=HLE (intro skipped)\n"},
         {}},
        {"environment turns HLE off",
         with({"--bios-hle"}),
         {"TARNWICK_BIOS_HLE=0"},
         0,
         {"bios_backend=LLE (recompiled BIOS)\n"},
         {}},
        {"quiet keeps the summary",
         with({"--quiet"}),
         {},
         0,
         {"\nfinal_pc=0x", "pal_nonzero="},
         {"rom_loaded"}},
        {"configured save type",
         with({"--quiet", "sram.toml"}),
         {},
         0,
         {"save_config source=game-config type=SRAM size=32768 (detected=unknown signature=\"\" @ "
          "0x000000)\n"},
         {}},
        {"save type from the environment",
         with({}),
         {"TARNWICK_SAVE_TYPE=flash1m"},
         0,
         {"save_config source=environment type=Flash 128KB (1 Mbit)"},
         {}},
        {"interpreter switch",
         with({}),
         {"TARNWICK_FORCE_INTERP=1"},
         0,
         {"cpu_backend=interpreter (TARNWICK_FORCE_INTERP)\n", "force_interp=ENABLED\n"},
         {}},
        {"strict static refuses it",
         with({}),
         {"TARNWICK_FORCE_INTERP=1", "TARNWICK_STRICT_STATIC=1"},
         1,
         {"force_interp=REJECTED strict static mode requires the generated native backend\n"},
         {"final_pc"}},
        {"view not opted in",
         with({"--view-width", "300"}),
         {},
         0,
         {"[tarnwick:runtime] extended view requested at 300x160, but this game has not opted in; rendering "
          "faithful 240x160\n"},
         {}},
        {"resize-driven view of a game that has not opted in",
         with({}),
         {"TARNWICK_RESIZE_VIEW=1"},
         0,
         {"[tarnwick:runtime] resize-driven request: capability=no window=no max=240 enabled=no\n",
          "[tarnwick:runtime] resize-driven view requested, but this game has not opted in; rendering "
          "faithful/fixed view\n"},
         {"extended view ON"}},
        {"resize-driven view switched off",
         with({}),
         {"TARNWICK_RESIZE_VIEW=0"},
         0,
         {"\nfinal_pc="},
         {"resize-driven"}},
        {"invalid view width variable",
         with({}),
         {"TARNWICK_VIEW_WIDTH=239"},
         0,
         {"[tarnwick:runtime] ignoring invalid TARNWICK_VIEW_WIDTH='239' (expected >= 240)\n"},
         {}},
        {"free margins",
         with({"--view-width", "301"}),
         {"TARNWICK_WS_WIP=1"},
         0,
         {"[tarnwick:runtime] extended view ON: requested=301x160 effective=301x160 margins=30/31; set "
          "--view-width 240 for the faithful view\n"},
         {}},
        {"no present-in-place",
         with({}),
         {"TARNWICK_PRESENT_IN_PLACE=00"},
         0,
         {" ppu_frames=2 "},
         {"present-in-place ON"}},
        {"step limit", with({"--steps", "3"}), {}, 0, {" steps=3 "}, {}},
        // A final-frame dump that was asked for and not written fails the run.
        {"dumps that fail",
         with({"--dump-png", "/nonexistent-dir/x.png", "--dump-bmp", "/nonexistent-dir/x.bmp"}),
         {},
         1,
         {"[tarnwick:runtime] failed to write /nonexistent-dir/x.png (No such file or directory)\n",
          "[tarnwick:runtime] failed to write /nonexistent-dir/x.bmp (No such file or directory)\n",
          "\nfinal_pc="},
         {}},
        {"dumps written",
         with({"--dump-png", "x.png", "--dump-bmp", "x.bmp"}),
         {},
         0,
         {"\nfinal_pc="},
         {"failed to write"}},
        // A log that could not be written is reported, never claimed saved.
        {"logs on a full disk",
         with({"--frames", "5"}),
         {"TARNWICK_IRQ_LOG=/dev/full", "TARNWICK_SWI_LOG=/dev/full", "TARNWICK_FP_SAVE=/dev/full",
          "TARNWICK_INSN_TRACE=1"},
         0,
         {"[tarnwick:runtime] could not write /dev/full (disk full or not writable)\n"},
         {"irq_log_saved", "swi_log_saved", "fp_ring_saved"}},
        {"logs written",
         with({"--frames", "5"}),
         {"TARNWICK_IRQ_LOG=irq.csv", "TARNWICK_SWI_LOG=swi.csv"},
         0,
         {"irq_log_saved path=\"irq.csv\" records=", "swi_log_saved path=\"swi.csv\" records="},
         {"could not write"}},
    };
    for (const LinesCase& c : cases) {
        qmtest::TempDir dir;
        // Written for every case, though only "configured save type" names it. The file alone must
        // have no effect: the defaults row demands that no save_config line appears.
        dir.write("sram.toml", "[save]\ntype = sram\n");
        qmtest::ProgramResult r = run_program(qmtest::session_program("quillmoor-demo"), c.args, dir, c.env);
        // The streams are joined, so a row does not say which of the two a line belongs to. For
        // the absent pieces this is the stricter form, as neither stream may hold them.
        const std::string all = r.out + r.err;
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << all;
        for (const std::string& s : c.present)
            EXPECT_NE(all.find(s), std::string::npos) << c.name << ": " << s << "\n" << all;
        for (const std::string& s : c.absent)
            EXPECT_EQ(all.find(s), std::string::npos) << c.name << ": " << s;
    }
}

// Runs two frames with register capture on and checks the dump by its shape and one known write,
// not by its full content, which would change with the timing of the guest.
TEST(StartupLines, MmioCaptureDump) {
    qmtest::TempDir dir;
    const std::string csv = dir.str("mmio.csv");
    qmtest::ProgramResult r = run_program(
        qmtest::session_program("quillmoor-demo"),
        {"--rom", guest_file("demo.gba"), "--bios", guest_file("bios.bin"), "--no-window", "--frames", "2"},
        dir, {"TARNWICK_MMIO_CAP=1", "TARNWICK_MMIO_DUMP=" + csv});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = qmtest::TempDir::read(csv);
    // The column line must be the very first thing in the file, and the records must start
    // directly after it at index 0.
    EXPECT_EQ(text.rfind("idx,cycle,pc,addr,value,size\n0,", 0), 0u) << text.substr(0, 200);
    // Address, value and size of one record: a two-byte write of 0x80, which is bit 7, to the
    // display control register. Cycle and pc stand before the leading comma and are left open.
    EXPECT_NE(text.find(",0x04000000,0x80,2\n"), std::string::npos);  // the demo's forced blank
    EXPECT_NE(r.err.find("[mmio-dump] wrote 0.."), std::string::npos) << r.err;
}

// Checks that a dump takes the size of the extended view. TARNWICK_WS_WIP=1 is needed because the
// demo has not opted in; without it the view falls back to 240x160.
TEST(StartupLines, WideViewDumpHasTheViewSize) {
    qmtest::TempDir dir;
    const std::string bmp = dir.str("wide.bmp");
    qmtest::ProgramResult r =
        run_program(qmtest::session_program("quillmoor-demo"),
                    {"--rom", guest_file("demo.gba"), "--bios", guest_file("bios.bin"), "--no-window",
                     "--frames", "3", "--widescreen", "8", "--dump-bmp", bmp},
                    dir, {"TARNWICK_WS_WIP=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string file = qmtest::TempDir::read(bmp);
    // 54 bytes are the 14-byte file header and the 40-byte info header of a BMP. The check must
    // stop the test, because the reads below index into those headers.
    ASSERT_GE(file.size(), 54u);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(file.data());
    // Width and height are little-endian at offsets 18 and 22, and their low two bytes are enough
    // here. Eight columns on each side give 240 + 2 * 8 = 256, stored as 0 and 1. A height stored
    // as -160, for a top-down picture, would read as 65376 and fail.
    EXPECT_EQ(b[18] | (b[19] << 8), 256);
    EXPECT_EQ(b[22] | (b[23] << 8), 160);
}

}  // namespace

namespace {

// A value the command line brings into range is said once, and the run goes
// on with it.
TEST(StartupNotices, FullscreenOutOfRangeIsSaidOnce) {
    qmtest::TempDir dir;
    const qmtest::ProgramResult r =
        run_program(qmtest::session_program("quillmoor-demo"),
                    {"--rom", guest_file("demo.gba"), "--bios", guest_file("bios.bin"), "--no-window",
                     "--frames", "1", "--fullscreen=7"},
                    dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string notice =
        "[tarnwick:runtime] --fullscreen=7 is out of range 0..2; 2 (exclusive) is used\n";
    // The second search starts one character behind the first match, so it finds only a repeat. If
    // there was no match at all, npos + 1 wraps to 0 and the second check passes; the first one
    // then reports the failure.
    const size_t at = r.err.find(notice);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(notice, at + 1), std::string::npos) << r.err;
}

// A debug port another program holds: the run fails with the system's
// reason, not only the port.
TEST(StartupFailures, ATakenDebugPortSaysWhy) {
    // The test holds the port itself and keeps the socket open until the program has ended, so the
    // clash does not depend on what else runs on the machine.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zeroed, so the port is 0 and the system picks a free one at bind. A fixed number could
    // already be taken and would fail the test's own bind.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    // getsockname has put the chosen port into the address, in network byte order; the command
    // line and the message need it in host order.
    const int port = ntohs(a.sin_port);
    qmtest::TempDir dir;
    const qmtest::ProgramResult r = run_program(
        qmtest::session_program("quillmoor-demo"),
        {"--rom", guest_file("demo.gba"), "--bios", guest_file("bios.bin"), "--tcp", std::to_string(port)},
        dir);
    ::close(listener);
    EXPECT_EQ(r.status, 1) << r.err;
    // The middle of the line is the system's text for EADDRINUSE, so the check covers the reason
    // as well as the address and the port.
    EXPECT_NE(
        r.err.find("tcp_debug_server: bind 127.0.0.1:" + std::to_string(port) +
                   " failed: Address already in use (another program holds the port; choose another one)\n"),
        std::string::npos)
        << r.err;
}

}  // namespace
