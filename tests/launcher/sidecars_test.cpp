/*
 * Exercises how the launcher keeps things on disk, with real files below the fixture's root_: the
 * sidecar files that remember game, BIOS and disc paths, the cache of patched ROMs, and the
 * helpers for paths and atomic writes. Init reads the sidecars to pick a game, while commit and
 * lm_persist_setup_sidecars write them back. Preparing a patch goes from a verified ROM and a
 * patch file to a cache entry, whose path the model then uses for launching. The model has to be
 * initialised before these steps.
 */
#include "launcher/sidecars.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/bios_gates.h"
#include "launcher/hashes.h"
#include "launcher/launcher_model.h"
#include "launcher_fixture.h"
#include "support/file_size_limit.h"

namespace {

using lmtest::LauncherTest;
using lmtest::read_file;

TEST_F(LauncherTest, SidecarWriterAndReader) {
    // A null folder means the working folder, which is root_ in this fixture.
    lm_write_sidecar_in_dir(nullptr, "rom.cfg", "/games/x.gba");
    EXPECT_EQ(read_file(path("rom.cfg")), "/games/x.gba\n");
    lm_write_sidecar_in_dir(root_.c_str(), "bios.cfg", "b.bin");
    EXPECT_EQ(read_file(path("bios.cfg")), "b.bin\n");
    EXPECT_FALSE(exists(path("bios.cfg.tmp")));
    // An empty value deletes the sidecar instead of writing an empty line. The folder is given
    // with a trailing slash here and must still lead to the same file.
    lm_write_sidecar_in_dir((root_.string() + "/").c_str(), "bios.cfg", "");
    EXPECT_FALSE(exists(path("bios.cfg")));
    // An empty file name is ignored.
    lm_write_sidecar_in_dir(nullptr, "", "ignored");
    // A folder that does not exist: silently nothing, no stray temporary file.
    lm_write_sidecar_in_dir(path("nowhere").c_str(), "rom.cfg", "v");
    EXPECT_FALSE(exists(path("nowhere")));

    char out[1024];
    // A CRLF line naming an existing file is read; a line naming a missing file
    // falls through to the program's folder.
    const std::string game = write("game.gba", "x");
    write("rom.cfg", game + "\r\n");
    ASSERT_TRUE(lm_try_cached_rom_name("rom.cfg", out));
    EXPECT_EQ(std::string(out), game);
    // The program's folder has no rom.cfg yet, so falling through finds nothing. The same call
    // succeeds once exe/rom.cfg exists.
    write("rom.cfg", path("gone.gba") + "\n");
    EXPECT_FALSE(lm_try_cached_rom_name("rom.cfg", out));
    write("exe/rom.cfg", game + "\n");
    ASSERT_TRUE(lm_try_cached_rom_name("rom.cfg", out));
    EXPECT_EQ(std::string(out), game);

    char cand[64];
    EXPECT_TRUE(lm_cache_candidate_path("dir", "name.cfg", cand, sizeof cand));
    EXPECT_STREQ(cand, "dir/name.cfg");
    // A name that has a slash or a drive prefix is used as it is, without the folder in front.
    EXPECT_TRUE(lm_cache_candidate_path("dir", "sub/name.cfg", cand, sizeof cand));
    EXPECT_STREQ(cand, "sub/name.cfg");
    EXPECT_TRUE(lm_cache_candidate_path("dir", "C:name.cfg", cand, sizeof cand));
    EXPECT_STREQ(cand, "C:name.cfg");
    EXPECT_FALSE(lm_cache_candidate_path("dir", "", cand, sizeof cand));
    // "dir/name.cfg" needs 13 bytes with its closing zero, so 5 are refused.
    EXPECT_FALSE(lm_cache_candidate_path("dir", "name.cfg", cand, 5));
}

TEST_F(LauncherTest, InitPicksTheGameFromTheSidecars) {
    const std::string game = write("g/one.gba", "1");
    const std::string other = write("g/two.gba", "2");
    // The third name in order, found only because the two before it do not exist.
    write("disc.cfg", other + "\n");
    RecompLauncherCHostConfig host{};
    host.rom_sidecar_name = "my.cfg";
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    EXPECT_STREQ(m->rom_path, other.c_str());  // my.cfg and rom.cfg missing: disc.cfg
    // This file lies only in the program's folder and still beats disc.cfg in the working folder:
    // a name is looked for in both folders before the next name is tried.
    write("exe/my.cfg", game + "\n");
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    EXPECT_STREQ(m->rom_path, game.c_str());
    // An existing argument wins over every sidecar.
    launcher_model_init(m.get(), nullptr, &host, other.c_str());
    EXPECT_STREQ(m->rom_path, other.c_str());
}

TEST_F(LauncherTest, SetupSidecarsAndHostInformed) {
    struct Seen {
        std::string rom, bios;
        int calls = 0;
    } seen;
    RecompLauncherCHostConfig host{};
    host.uses_bios = 1;
    host.user_data = &seen;
    // The lambda captures nothing, so that it can serve as a C callback, and it reaches Seen
    // through user_data. Both paths are copied into strings, so the checks do not depend on the
    // model's buffers.
    host.persist_paths = [](void* user, const char* rom, const char* bios) {
        Seen* s = static_cast<Seen*>(user);
        s->rom = rom;
        s->bios = bios;
        ++s->calls;
    };
    auto m = std::make_unique<LauncherModel>();
    const std::string game = write("game.gba", "g");
    launcher_model_init(m.get(), nullptr, &host, game.c_str());
    std::strcpy(m->settings.bios_path, "/b/bios.bin");
    // Only the folder part counts: the sidecars go beside the program to be relaunched, and no
    // file of this name is created.
    std::strcpy(m->relaunch_path, (root_ / "built" / "game").c_str());
    // The sidecar writer does not create folders, so this one has to exist beforehand.
    std::filesystem::create_directories(root_ / "built");
    lm_persist_setup_sidecars(m.get());
    // The working folder, the program's folder and the relaunch folder each get the full set.
    for (const std::string& dir : {root_.string(), exe(""), path("built")}) {
        EXPECT_EQ(read_file(dir + "/rom.cfg"), game + "\n") << dir;
        EXPECT_EQ(read_file(dir + "/disc.cfg"), game + "\n") << dir;
        EXPECT_EQ(read_file(dir + "/bios.cfg"), "/b/bios.bin\n") << dir;
    }
    // The host is told once per save, not once per folder.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.rom, game);
    EXPECT_EQ(seen.bios, "/b/bios.bin");

    // Clearing the BIOS removes bios.cfg everywhere.
    m->settings.bios_path[0] = '\0';
    lm_persist_setup_sidecars(m.get());
    EXPECT_FALSE(exists(path("bios.cfg")));
    EXPECT_FALSE(exists(exe("bios.cfg")));
    // The host is informed of the cleared BIOS as well, with an empty string and not a null
    // pointer.
    EXPECT_EQ(seen.bios, "");
}

TEST_F(LauncherTest, TwoDiscSetWritesBothLines) {
    const std::string d1 = write("Game (Disc 1).cue", "1");
    // Only disc 1 exists on disk. One disc present is enough to write both lines, with the absent
    // one listed by its given path.
    const RecompLauncherCDiscEntry discs[2] = {{1, nullptr, d1.c_str()},
                                               {2, nullptr, "/nope/Game (Disc 2).cue"}};
    RecompLauncherCHostConfig host{};
    host.system_name = "PLAYSTATION";
    host.disc_list = discs;
    host.disc_count = 2;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &host, d1.c_str());
    lm_persist_setup_sidecars(m.get());
    EXPECT_EQ(read_file(path("disc.cfg")), d1 + "\n/nope/Game (Disc 2).cue\n");
    std::filesystem::remove(d1);
    lm_persist_setup_sidecars(m.get());
    EXPECT_EQ(read_file(path("disc.cfg")), d1 + "\n");  // neither disc present: the game path
}

TEST_F(LauncherTest, CommitWritesRomCfgOnlyForAVerifiedImage) {
    lmtest::GbaHost gba;
    lmtest::fill_gba_host(&gba, root_.string());
    auto m = std::make_unique<LauncherModel>();
    const std::string wrong = write("wrong.gba", "not the game");
    launcher_model_init(m.get(), nullptr, &gba.host, wrong.c_str());
    RecompLauncherCSettings out{};
    // Must be overwritten with the model's 4, which shows that the settings are handed over even
    // when the image does not verify.
    out.window_scale = 99;
    m->settings.window_scale = 4;
    launcher_model_commit(m.get(), &out);
    EXPECT_EQ(out.window_scale, 4);
    EXPECT_FALSE(exists(path("rom.cfg")));

    const std::string good = write_bytes("good.gba", lmtest::rom_image());
    launcher_model_set_rom(m.get(), "good.gba");  // relative: written absolute
    // Commit accepts a null output and still writes the sidecars.
    launcher_model_commit(m.get(), nullptr);
    EXPECT_EQ(read_file(path("rom.cfg")), good + "\n");
    EXPECT_EQ(read_file(exe("rom.cfg")), good + "\n");

    // A host with no check at all still gets rom.cfg.
    std::filesystem::remove(path("rom.cfg"));
    RecompLauncherCHostConfig none{};
    // The same image that was held back above is written now, because this host asks for no
    // checksum.
    launcher_model_init(m.get(), nullptr, &none, wrong.c_str());
    launcher_model_commit(m.get(), nullptr);
    EXPECT_EQ(read_file(path("rom.cfg")), wrong + "\n");
}

TEST(PatchCache, Names) {
    // Forty characters, the length of a SHA-1 in hex.
    const std::string a(40, 'a'), b(40, 'b');
    char out[512];
    // The name is made of both digests and the extension of the source. An extension of up to 12
    // characters with its dot is kept, letter case included. A longer one, or none, becomes .rom,
    // and a dot in a folder name does not count. A separator is added only if the folder does not
    // end in one.
    const struct {
        const char* dir;
        const char* source;
        std::string want;
    } kCases[] = {
        {"/cache", "/x/game.gba", "/cache/" + a + "-" + b + ".gba"},
        {"/cache/", "game.GBA", "/cache/" + a + "-" + b + ".GBA"},
        {"c:\\cache\\", "game", "c:\\cache\\" + a + "-" + b + ".rom"},
        {"/cache", "/x.y/game", "/cache/" + a + "-" + b + ".rom"},
        {"/cache", "game.123456789012", "/cache/" + a + "-" + b + ".rom"},  // 13 characters with the dot
        {"/cache", "game.12345678901", "/cache/" + a + "-" + b + ".12345678901"},
    };
    for (const auto& c : kCases) {
        ASSERT_TRUE(lm_patch_cache_name(c.dir, a.c_str(), b.c_str(), c.source, out, sizeof out)) << c.source;
        EXPECT_EQ(std::string(out), c.want);
    }
    const std::string long_dir(430, 'd');
    // 430 + 1 + 40 + 1 + 40 + 4 makes 516 characters, too many for the 512-byte buffer.
    EXPECT_FALSE(lm_patch_cache_name(long_dir.c_str(), a.c_str(), b.c_str(), "g.gba", out, sizeof out));
}

// Starts each test with a verified game, patching offered and an existing, empty cache folder. The
// tests change the model from there.
class PatchTest : public LauncherTest {
protected:
    void SetUp() override {
        // Runs first, because everything below needs root_.
        LauncherTest::SetUp();
        lmtest::fill_gba_host(&gba_, root_.string());
        std::filesystem::create_directories(root_ / "mods" / "rom-patches");
        cache_ = path("mods/rom-patches");
        gba_.host.offer_rom_patch = 1;
        // The host keeps a pointer into cache_, so cache_ must not be changed after this.
        gba_.host.patch_cache_dir = cache_.c_str();
        rom_ = write_bytes("game.gba", lmtest::rom_image());
        model_ = std::make_unique<LauncherModel>();
        launcher_model_init(model_.get(), nullptr, &gba_.host, rom_.c_str());
        // A patch is applied only to a verified source. If this fails, the test body is not run.
        ASSERT_TRUE(model_->sha1_ok);
    }
    // Builds a patch that sets a single byte: a three-byte offset, the size 1, the value and the
    // end marker.
    std::string ips(uint32_t offset, uint8_t value) {
        std::string p = "PATCH";
        p += static_cast<char>(offset >> 16);
        p += static_cast<char>(offset >> 8);
        p += static_cast<char>(offset);
        // The length is given because the text begins with a zero byte and would otherwise count
        // as empty.
        p += std::string("\0\1", 2);
        p += static_cast<char>(value);
        return p + "EOF";
    }
    // The cache entry of the test ROM patched with the patch file at path.
    std::string cache_entry(const std::string& patch) const {
        const std::string bytes = read_file(patch);
        uint8_t d[20];
        char hex[41];
        velui_sha1_compute(bytes.data(), bytes.size(), d);
        velui_sha1_hex(d, hex);
        // Named after the source ROM and the patch file, so the name is known without applying the
        // patch. The digest of the resulting image is not part of it.
        return cache_ + "/" + lmtest::rom_sha1() + "-" + hex + ".gba";
    }
    lmtest::GbaHost gba_;
    std::string cache_, rom_;
    std::unique_ptr<LauncherModel> model_;
};

TEST_F(PatchTest, PreparedImageIsCachedUnderBothDigests) {
    LauncherModel* m = model_.get();
    EXPECT_EQ(launcher_model_prepare_rom_patch(m), 1);  // patching off: go on unpatched
    EXPECT_STREQ(m->settings.patch_source_path, rom_.c_str());

    launcher_model_toggle_rom_patch(m);
    EXPECT_STREQ(m->patch_status, "Select a patch file first.");
    const std::string patch = write("fix.ips", ips(0x10, 0xEE));
    // Setting a path also turns patching on, so no further toggle is needed.
    launcher_model_set_rom_patch(m, patch.c_str());
    EXPECT_EQ(m->settings.patch_enabled, 1);
    ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1) << m->patch_status;
    EXPECT_STREQ(m->patch_status, "Patch prepared and checksum-verified.");

    // The expected image is made by hand, apart from the patch code, so its digests are an
    // independent check.
    std::vector<uint8_t> patched = lmtest::rom_image();
    patched[0x10] = 0xEE;
    uint8_t d[20];
    char image_hex[41], patch_hex[41];
    velui_sha1_compute(patched.data(), patched.size(), d);
    velui_sha1_hex(d, image_hex);
    const std::string patch_bytes = read_file(patch);
    velui_sha1_compute(patch_bytes.data(), patch_bytes.size(), d);
    velui_sha1_hex(d, patch_hex);
    const std::string expected = cache_ + "/" + lmtest::rom_sha1() + "-" + patch_hex + ".gba";
    EXPECT_STREQ(m->patched_path, expected.c_str());
    EXPECT_STREQ(launcher_model_effective_rom_path(m), expected.c_str());
    // This is the digest of the finished image, while the file name carries that of the patch
    // file.
    EXPECT_STREQ(m->settings.patched_image_sha1, image_hex);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", velui_crc32_compute(patched.data(), patched.size()));
    EXPECT_STREQ(m->settings.patched_image_crc32, crc);
    // The source path still names the untouched ROM; only the effective path moves to the cache
    // entry.
    EXPECT_STREQ(m->settings.patch_source_path, rom_.c_str());
    const std::string cached = read_file(expected);
    EXPECT_EQ(cached, std::string(patched.begin(), patched.end()));
    EXPECT_FALSE(exists(expected + ".tmp"));

    // Preparing again replaces the entry in one rename: same content, and a
    // hard link to the old file keeps the old inode (it was never rewritten).
    std::filesystem::create_hard_link(expected, path("old_link"));
    ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1);
    struct stat a {
    }, b{};
    stat(expected.c_str(), &a);
    stat(path("old_link").c_str(), &b);
    EXPECT_NE(a.st_ino, b.st_ino);
    EXPECT_EQ(read_file(path("old_link")), cached);
}

TEST_F(PatchTest, FailuresStopWithTheirTexts) {
    LauncherModel* m = model_.get();
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* status;
    };
    // The record announces one data byte and the file ends before it. The length 10 is needed
    // because of the zero byte inside.
    const std::string bad_patch = write("bad.ips", std::string("PATCH\x7f\xff\xff\0\x01", 10));
    std::string huge = "IPS32";
    // The offset 0x04000000 is 67108864, exactly 64 MiB, so this one byte would make the image one
    // byte too large.
    huge += std::string("\x04\0\0\0\0\x01\x01", 7);  // one byte at 64 MiB
    huge += "EEOF";
    const std::string huge_patch = write("huge.ips", huge);
    const std::string good_patch = write("good.ips", ips(1, 2));
    const std::string missing_dir = path("no/such/dir");
    // Which of the two files could not be read, and why.
    const std::string missing_patch =
        "Could not read the patch file " + path("none.ips") + ": No such file or directory.";
    // The cases run in this order on one model and build on each other: a patch, digest or cache
    // folder set by one stays until a later one replaces it. Moving a case can therefore change
    // which failure is met first.
    const Case kCases[] = {
        {"rejected", [&] { launcher_model_set_rom_patch(m, bad_patch.c_str()); },
         "Patch rejected: wrong source, invalid data, or checksum failure."},
        {"too large", [&] { launcher_model_set_rom_patch(m, huge_patch.c_str()); },
         "Patch rejected: the patched image would be larger than 64 MiB."},
        {"unreadable", [&] { launcher_model_set_rom_patch(m, path("none.ips").c_str()); },
         missing_patch.c_str()},
        {"other release",
         [&] {
             launcher_model_set_rom_patch(m, good_patch.c_str());
             // A digest the patched image does not have, so the patch applies and the release
             // check then stops it.
             m->patched_sha1 = "0000000000000000000000000000000000000000";
         },
         "This executable was built for a different patch release."},
        {"no cache folder",
         [&] {
             // Null switches off the release check from the case before, so that the cache write
             // is reached.
             m->patched_sha1 = nullptr;
             m->patch_cache_dir = missing_dir.c_str();
         },
         "Could not write the patched-ROM cache."},
        {"entry cannot be replaced",
         [&] {
             m->patch_cache_dir = cache_.c_str();
             // A folder holding a file has taken the entry's name: the
             // image is written in full, the rename over it fails.
             std::filesystem::create_directories(cache_entry(good_patch) + "/kept");
         },
         "Could not publish the patched-ROM cache."},
        {"source does not verify", [&] { launcher_model_set_rom(m, write("other.gba", "other").c_str()); },
         "The source ROM must verify before applying a patch."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        c.setup();
        EXPECT_EQ(launcher_model_prepare_rom_patch(m), 0);
        EXPECT_STREQ(m->patch_status, c.status);
        // No path may be left after a failure, or a launch could pick up an image that was not
        // prepared.
        EXPECT_STREQ(m->patched_path, "");
    }
    // The cache folder is not created on demand.
    EXPECT_FALSE(exists(missing_dir));
    EXPECT_FALSE(exists(cache_entry(good_patch) + ".tmp"));
    // With patching on and no patch path, the Play gate is closed.
    launcher_model_set_rom(m, rom_.c_str());
    m->settings.patch_enabled = 1;
    m->settings.patch_path[0] = '\0';
    EXPECT_FALSE(launcher_model_can_launch(m));
}

TEST_F(LauncherTest, AtomicWriteLeavesTheOldFileOnFailure) {
    const std::string target = write("keep.bin", "old");
    // Past a file size limit (as on a full disk) the write fails part way.
    const std::string big(4096, 'n');
    // Starts as true, so the false below proves that the write ran and reported its failure.
    bool wrote = true;
    // The limit of 16 bytes lets the 4096-byte write begin but not finish.
    ASSERT_TRUE(qmtest::with_file_size_limit(16, [&] { wrote = lm_write_file_atomic(target, big.data(), big.size()); }));
    EXPECT_FALSE(wrote);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_TRUE(lm_write_file_atomic(target, "new", 3));
    EXPECT_EQ(read_file(target), "new");
    // Neither write left a temporary.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(target).parent_path()))
        EXPECT_EQ(e.path().filename().string().find("keep.bin."), std::string::npos) << e.path();
}

}  // namespace

namespace {

TEST_F(LauncherTest, Msu1PatchOffer) {
    const std::string image(64, 'r');
    const std::string game = write("snes/Game.sfc", image);
    std::string ips = "PATCH";
    // Offset 2 and size 1, so the "M" added next replaces the third byte of the image.
    ips += std::string("\0\0\x02\0\x01", 5);
    ips += "M";
    ips += "EOF";
    const std::string patch = write("msu1.ips", ips);
    RecompLauncherCHostConfig host{};
    host.system_name = "SUPER NINTENDO";
    host.check_crc32 = 1;
    // The checksum of the unpatched image: the game has to verify for the offer to appear.
    host.expected_crc32 = velui_crc32_compute(image.data(), image.size());
    host.offer_msu1 = 1;
    host.msu1_patch_path = patch.c_str();
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &host, game.c_str());
    ASSERT_TRUE(m->msu1_offered);
    testing::internal::CaptureStderr();
    launcher_model_apply_msu1_patch(m.get());
    const std::string log = testing::internal::GetCapturedStderr();
    // The result goes beside the game, with .msu1 put before the extension, and the original keeps
    // its name.
    const std::string out = path("snes/Game.msu1.sfc");
    EXPECT_EQ(log, "launcher: wrote MSU-1 patched ROM: " + out + "\n");
    EXPECT_EQ(read_file(out), "rrM" + image.substr(3));
    // The model switches to the new file at once, and the offer closes with it.
    EXPECT_STREQ(m->rom_path, out.c_str());
    EXPECT_FALSE(m->msu1_offered);
    EXPECT_TRUE(m->msu1_dismissed);

    // Skipping: the game stays unpatched and the offer does not come back.
    launcher_model_init(m.get(), nullptr, &host, game.c_str());
    ASSERT_TRUE(m->msu1_offered);
    launcher_model_skip_msu1_patch(m.get());
    // Init opened the offer for this same path; after skipping, choosing it again returns false.
    EXPECT_FALSE(launcher_model_set_rom(m.get(), game.c_str()));
}

TEST_F(LauncherTest, LinuxPathForms) {
    // Null drops the folder set for tests, so the real location of the running program is
    // returned. The call below sets the test folder again.
    lm_set_module_dir_for_testing(nullptr);
    EXPECT_EQ(lm_module_dir(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
    lm_set_module_dir_for_testing(exe("").c_str());
    const std::string file = write("dir/file.bin", "x");
    EXPECT_EQ(lm_full_path("dir/../dir/file.bin"), std::filesystem::canonical(file).string());
    // A path that does not exist is still made absolute, from the working folder.
    EXPECT_EQ(lm_full_path("not/here.bin"), (std::filesystem::canonical(root_) / "not/here.bin").string());
    // Empty stays empty and does not turn into the working folder.
    EXPECT_EQ(lm_full_path(""), "");
    EXPECT_FALSE(lm_file_readable(path("dir").c_str()));  // a folder is no file
    EXPECT_TRUE(lm_file_readable(file.c_str()));
}

}  // namespace
