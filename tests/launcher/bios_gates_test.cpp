/*
 * Start-up models are built over temporary ROM and BIOS files and checked for three things:
 * whether Play is allowed, what status text is shown and which BIOS path survives a request. A
 * test first fills a host configuration, then initialises a model from it, and only then reads its
 * fields or sends path requests. The first two tests use the fixture's GBA host with its verifier.
 * The last two use a bare host, one without a verifier and one with a stub that judges the path
 * alone.
 */
#include "launcher/bios_gates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher_fixture.h"

namespace {

using lmtest::LauncherTest;
using lmtest::read_file;

// The Play gate of this edition's host with the session's BIOS verifier.
TEST_F(LauncherTest, PlayGateWithTheRealVerifier) {
    const std::string rom = write_bytes("game.gba", lmtest::rom_image());
    const std::string bios = write_bytes("bios.bin", lmtest::bios_image());
    std::vector<uint8_t> wrong_image = lmtest::bios_image();
    // One flipped bit leaves the length unchanged, so only a check of the contents can reject this
    // image. The 100-byte file below has the wrong length as well.
    wrong_image[5] ^= 0x40;
    const std::string wrong = write_bytes("wrong.bin", wrong_image);
    const std::string short_bios = write("short.bin", std::string(100, 'b'));
    const std::string bad_rom = write("bad.gba", std::string(4096, 'r'));

    struct Case {
        const char* name;
        std::string rom, bios;
        bool can_launch, bios_usable;
        // Null means the exact text is left open and the row only demands that some status is
        // shown.
        const char* status;
    };
    // The BIOS is judged independently of the ROM: the rows without a ROM or with a bad one still
    // report a usable BIOS. Only the last row, where both pass, may launch.
    const Case kCases[] = {
        {"no ROM", "", bios, false, true, "Test BIOS verified (16 KB)."},
        {"no BIOS", rom, "", false, false, "Test BIOS required (16 KB)."},
        {"wrong BIOS", rom, wrong, false, false, nullptr},
        {"short BIOS", rom, short_bios, false, false, nullptr},
        {"wrong ROM", bad_rom, bios, false, true, "Test BIOS verified (16 KB)."},
        {"verified", rom, bios, true, true, "Test BIOS verified (16 KB)."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lmtest::GbaHost gba;
        lmtest::fill_gba_host(&gba, root_.string());
        RecompLauncherCSettings s{};
        std::snprintf(s.bios_path, sizeof s.bios_path, "%s", c.bios.c_str());
        auto m = std::make_unique<LauncherModel>();
        // Both copies of rom.cfg are removed before the model starts, so a row does not inherit a
        // ROM record from the row before it. Removing a file that does not exist is not an error
        // here.
        std::filesystem::remove(path("rom.cfg"));
        std::filesystem::remove(exe("rom.cfg"));
        launcher_model_init(m.get(), &s, &gba.host, c.rom.c_str());
        EXPECT_EQ(launcher_model_can_launch(m.get()), c.can_launch);
        EXPECT_EQ(m->bios_usable, c.bios_usable);
        if (c.status) {
            EXPECT_STREQ(m->bios_status, c.status);
        } else {
            EXPECT_NE(m->bios_status[0], '\0');
        }
        // A readable image with a BIOS path that is not usable asks the prompt.
        EXPECT_EQ(launcher_model_bios_blocks_play(m.get()),
                  !c.rom.empty() && !c.bios.empty() && !c.bios_usable);
    }
}

// The steps build on each other: the path accepted by the first request is the one that the later
// requests must leave in place.
TEST_F(LauncherTest, BiosChoicesThroughTheVerifier) {
    const std::string rom = write_bytes("game.gba", lmtest::rom_image());
    const std::string bios = write_bytes("bios.bin", lmtest::bios_image());
    // At 16384 bytes this file has the expected 16 KB size, so the refusal below has to come from
    // the digest, which is why its status must mention SHA-1.
    const std::string wrong = write("wrong.bin", std::string(16384, 'w'));
    lmtest::GbaHost gba;
    lmtest::fill_gba_host(&gba, root_.string());
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &gba.host, rom.c_str());
    EXPECT_FALSE(launcher_model_can_launch(m.get()));

    // A relative pick is stored absolute, and bios.cfg is written.
    launcher_model_request_bios_path(m.get(), "bios.bin");
    EXPECT_STREQ(m->settings.bios_path, bios.c_str());
    EXPECT_TRUE(launcher_model_can_launch(m.get()));
    // Both copies must hold the absolute path followed by a newline, not the relative text that
    // was requested.
    EXPECT_EQ(read_file(path("bios.cfg")), bios + "\n");
    EXPECT_EQ(read_file(exe("bios.cfg")), bios + "\n");

    // A wrong BIOS never replaces a good one; the gate keeps its answer.
    launcher_model_request_bios_path(m.get(), wrong.c_str());
    EXPECT_STREQ(m->settings.bios_path, bios.c_str());
    EXPECT_NE(std::string(m->bios_status).find("SHA-1"), std::string::npos) << m->bios_status;
    EXPECT_TRUE(launcher_model_can_launch(m.get()));

    // Clearing: the verifier says running without a BIOS is not usable.
    launcher_model_request_bios_path(m.get(), "");
    EXPECT_STREQ(m->settings.bios_path, bios.c_str());
    EXPECT_STREQ(m->bios_status, "Test BIOS required (16 KB).");

    // The same path in another letter case does nothing.
    std::strcpy(m->bios_status, "unchanged");
    // The marker text just placed in bios_status would be replaced if this request were verified
    // like the ones above, so finding it intact shows that the request was dropped early.
    std::string upper = bios;
    // toupper is only defined for unsigned char values and EOF, hence the cast before the call.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    launcher_model_request_bios_path(m.get(), upper.c_str());
    EXPECT_STREQ(m->bios_status, "unchanged");
}

// With no verify_bios callback, an empty path counts as usable and stands for OpenBIOS, while a
// path that is set only has to lead to a readable file.
TEST_F(LauncherTest, HostWithoutVerifier) {
    RecompLauncherCHostConfig host{};
    host.uses_bios = 1;
    const std::string game = write("g.bin", "game");
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &host, game.c_str());
    EXPECT_TRUE(m->bios_usable);
    EXPECT_STREQ(m->bios_status, "Using OpenBIOS.");
    EXPECT_TRUE(launcher_model_can_launch(m.get()));  // no digest check: any readable file
    // Setting a path directly takes effect even though the file is missing, and this closes the
    // gate. A request for an unusable file in the test above left the earlier choice standing.
    launcher_model_set_bios_path(m.get(), path("missing.bin").c_str());
    EXPECT_FALSE(m->bios_usable);
    EXPECT_STREQ(m->bios_status, "BIOS file not found.");
    EXPECT_FALSE(launcher_model_can_launch(m.get()));
    launcher_model_request_bios_path(m.get(), write("any.bin", "x").c_str());
    EXPECT_TRUE(m->bios_usable);
    EXPECT_TRUE(launcher_model_can_launch(m.get()));
    // The flag is set by hand and no job is started. It closes the gate on its own, although ROM
    // and BIOS still pass.
    m->job_running = true;
    EXPECT_FALSE(launcher_model_can_launch(m.get()));
}

// Reports every non-empty path as usable but in need of a rebuild. It never opens the file, so the
// paths in the next test need not exist.
int needs_rebuild_verifier(const char* path, RecompLauncherCBiosVerify* out) {
    out->usable = path[0] != 0;
    out->needs_rebuild = path[0] != 0;
    return 1;
}

// A BIOS that needs a rebuild is parked in bios_pending_path behind a confirmation instead of
// being stored at once. Since this host has no setup or rebuild step, accepting closes the prompt
// but leaves the old path in the settings and in bios.cfg, with no regeneration pending.
TEST_F(LauncherTest, SwitchBiosOnAHostWithoutSetupKeepsTheOldPath) {
    RecompLauncherCHostConfig host{};
    host.uses_bios = 1;
    host.verify_bios = needs_rebuild_verifier;
    RecompLauncherCSettings s{};
    std::strcpy(s.bios_path, "/old/bios.bin");
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &s, &host, nullptr);
    launcher_model_request_bios_path(m.get(), "/new/bios.bin");
    EXPECT_TRUE(m->bios_confirm);
    EXPECT_STREQ(m->bios_pending_path, "/new/bios.bin");
    EXPECT_STREQ(
        m->bios_status,
        "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
        "OpenBIOS).");
    launcher_model_bios_confirm_accept(m.get());
    EXPECT_FALSE(m->bios_confirm);
    EXPECT_STREQ(m->settings.bios_path, "/old/bios.bin");
    EXPECT_FALSE(m->bios_prev_saved);
    EXPECT_EQ(read_file(path("bios.cfg")), "/old/bios.bin\n");
    EXPECT_FALSE(launcher_model_setup_needs_bios_regen(m.get()));
}

}  // namespace
