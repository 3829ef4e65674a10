// Start-up through the real programs: every fatal failure prints its one
// line and ends with status 1; --help answers; an interactive start says the
// launcher is not in this build.
#include <gtest/gtest.h>

#include "gba/sha1.h"
#include "program_runner.h"

namespace {

using qmtest::guest_file;
using qmtest::run_program;

std::string demo_sha1() {
    std::string rom = qmtest::TempDir::read(guest_file("demo.gba"));
    return gba::sha1(rom.data(), rom.size()).hex();
}

struct FailureCase {
    const char* name;
    const char* program;  // in the session folder, or a test edition
    bool test_edition;
    std::vector<std::string> args;
    std::string message;  // the whole first line of stderr that matters
    bool prefix_only;
};

TEST(StartupFailures, EachPrintsItsLineAndExits1) {
    qmtest::TempDir dir;
    const std::string bios = guest_file("bios.bin"), rom = guest_file("demo.gba");
    const std::string demo_size = std::to_string(qmtest::TempDir::read(rom).size());
    const std::string short_bios = dir.write("short.bin", std::string(16383, 'x'));
    const std::string other_bios = dir.write("other.bin", std::string(16384, 'x'));
    std::string rom_bytes = qmtest::TempDir::read(rom);
    const std::string long_rom = dir.write("long.gba", rom_bytes + "x");
    rom_bytes[200] ^= 1;
    const std::string changed_rom = dir.write("changed.gba", rom_bytes);
    const std::string files = QM_SESSION_TEST_FILES;
    const std::string bad_type = dir.write("badtype.toml", "[save]\ntype = flash\n");
    const std::string sram_toml = dir.write("sram.toml", "[save]\ntype = sram\n");
    const std::string big_save = dir.write("big.sav", std::string(32769, '\0'));
    const std::vector<std::string> run = {"--no-window", "--frames", "1"};
    auto with = [&](std::vector<std::string> a) {
        a.insert(a.end(), run.begin(), run.end());
        return a;
    };

    const std::vector<FailureCase> cases = {
        {"BIOS missing", "quillmoor-demo", false, with({"--rom", rom}),
         "[qm1] Project BIOS required: select it in the launcher or pass --bios.", false},
        {"BIOS size", "quillmoor-demo", false, with({"--rom", rom, "--bios", short_bios}),
         "[qm1] BIOS identity rejected: BIOS size mismatch: expected 16384 bytes, got 16383", true},
        {"BIOS identity", "quillmoor-demo", false, with({"--rom", rom, "--bios", other_bios}),
         "[qm1] BIOS identity rejected: BIOS SHA-1 mismatch: got ", true},
        {"ROM missing", "quillmoor-demo", false, with({"--bios", bios}),
         "[qm1] Expected the " + demo_size +
             "-byte demo ROM (demo.gba); select it in the launcher or pass --rom.",
         false},
        {"ROM size", "quillmoor-demo", false, with({"--rom", long_rom, "--bios", bios}),
         "[qm1] Expected the " + demo_size +
             "-byte demo ROM (demo.gba); select it in the launcher or pass --rom.",
         false},
        {"ROM identity", "quillmoor-demo", false, with({"--rom", changed_rom, "--bios", bios}),
         "[qm1] ROM SHA-1 mismatch; expected " + demo_sha1() + ".", false},
        {"ROM below 192 bytes", "qm_edition_tiny", true, with({"--rom", files + "/tiny.gba", "--bios", bios}),
         "[tarnwick:runtime] invalid ROM size: 191 bytes", false},
        {"bad header", "qm_edition_badheader", true,
         with({"--rom", files + "/badheader.gba", "--bios", bios}),
         "[tarnwick:runtime] invalid ROM header: entry word is not an ARM B/BL", false},
        {"command line",
         "quillmoor-demo",
         false,
         {"--rom", rom, "--bios", bios, "--frames", "x"},
         "[tarnwick:runtime] invalid --frames value",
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
        {"no window backend",
         "quillmoor-demo",
         false,
         {"--rom", rom, "--bios", bios, "--window"},
         "[tarnwick:runtime] --window requested but SDL2 is not available in this build",
         false},
    };
    for (const FailureCase& c : cases) {
        qmtest::TempDir run_dir;
        const std::string program =
            c.test_edition ? qmtest::test_program(c.program) : qmtest::session_program(c.program);
        qmtest::ProgramResult r = run_program(program, c.args, run_dir);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        if (c.prefix_only) {
            EXPECT_EQ(r.err.find(c.message), 0u) << c.name << "\n" << r.err;
        } else {
            EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << c.name << "\n" << r.err;
        }
        // A ROM or BIOS that start-up refused is not remembered for the next start.
        if (c.message.find("ROM") != std::string::npos || c.message.find("BIOS") != std::string::npos) {
            EXPECT_FALSE(std::filesystem::exists(run_dir.path() / "rom.cfg")) << c.name;
        }
    }
}

TEST(StartupFailures, HelpAndInteractiveStart) {
    qmtest::TempDir dir;
    qmtest::ProgramResult r = run_program(qmtest::session_program("quillmoor-demo"), {"--help"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: quillmoor", 0), 0u);
    r = run_program(qmtest::session_program("quillmoor-demo"), {"--frames", "1", "-h"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: quillmoor", 0), 0u);

    for (std::vector<std::string> args :
         {std::vector<std::string>{}, std::vector<std::string>{"--launcher"}}) {
        r = run_program(qmtest::session_program("quillmoor-demo"), args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("the launcher is not in this build"), std::string::npos) << r.err;
    }
    // Every start has a default battery-save folder beside the program.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "saves"));
}

TEST(StartupFailures, AcceptedFilesAreRemembered) {
    qmtest::TempDir dir;
    const std::string bios = guest_file("bios.bin"), rom = guest_file("demo.gba");
    qmtest::ProgramResult r = run_program(qmtest::session_program("quillmoor-demo"),
                                          {"--rom", rom, "--bios", bios, "--no-window"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qmtest::TempDir::read(dir.str("bios.cfg")), bios + "\n");
    EXPECT_EQ(qmtest::TempDir::read(dir.str("rom.cfg")), rom + "\n");
    // A one-frame headless run is the default without --frames or --steps.
    EXPECT_NE(r.out.find("ppu_frames=1 "), std::string::npos) << r.out;
    // The next start finds both files through the remembered paths.
    r = run_program(qmtest::session_program("quillmoor-demo"), {"--no-window", "--steps", "0"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" steps=0 "), std::string::npos) << r.out;
}

}  // namespace
