// ROM and BIOS resolution: the order of sources, the remembered-path files,
// the dialog loop with its messages, and the digest rules.
#include "session/assets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>

#include "gba/rom_header.h"
#include "gba/sha1.h"
#include "session/checked_files.h"
#include "support/scratch_dir.h"

namespace {

using tarnwick::AssetResult;
using tarnwick::AssetSpec;

// Dialogs answered from a script; every message is recorded.
struct ScriptedDialogs {
    std::deque<std::string> picks;  // empty string: cancel
    std::vector<std::string> messages;
    // Counts each request for a file, cancelled ones included.
    int opened = 0;
    // The callbacks capture this, so the object must stay where it is and outlive their use. Picks
    // may still be set after the call, as they are read only when a dialog opens.
    void install() {
        tarnwick::AssetDialogs d;
        d.pick_file = [this](const AssetSpec&, std::string* chosen) {
            ++opened;
            // A script that has run out also counts as a cancel. The test must come before
            // front(), which is undefined on an empty deque.
            if (picks.empty()) return false;
            *chosen = picks.front();
            picks.pop_front();
            return !chosen->empty();
        };
        // Joins caption, kind and text into one string, such as "GBA BIOS error: ...", so a test
        // can compare a whole message at once.
        d.message = [this](const char* caption, const std::string& text, bool is_error) {
            messages.push_back(std::string(caption) + (is_error ? " error: " : " warning: ") + text);
        };
        tarnwick::set_asset_dialogs(d);
    }
    // Replaces the callbacks that hold this object's address before the object goes away, also
    // when a failed ASSERT leaves the test early.
    ~ScriptedDialogs() { tarnwick::set_asset_dialogs({}); }
};

// The default length equals the expected_size in bios_spec, so only a test that passes another n
// gets a size mismatch.
std::string bios_bytes(char fill, size_t n = 16384) {
    return std::string(n, fill);
}

// The spec holds a bare char pointer into the static string, which keeps the digest alive after
// the argument is gone. The next call overwrites that string, so specs with different digests
// cannot be in use side by side.
AssetSpec bios_spec(const std::string& sha1) {
    static std::string keep;
    keep = sha1;
    AssetSpec s;
    s.display_name = "GBA BIOS";
    s.remember_file = "bios.cfg";
    s.expected_size = 16384;
    s.expected_sha1 = keep.c_str();
    s.remember = true;
    return s;
}

std::string sha1_of(const std::string& s) {
    return gba::sha1(s.data(), s.size()).hex();
}

// The anchor is only a path inside the scratch folder and no file is made there: its folder
// decides where bios.cfg is written.
TEST(Assets, GivenPathIsAcceptedAndRemembered) {
    qmtest::TempDir dir;
    ScriptedDialogs dialogs;
    dialogs.install();
    const std::string good = dir.write("good.bin", bios_bytes('a'));
    const std::string anchor = dir.str("quillmoor");
    AssetResult r = tarnwick::resolve_asset(good, bios_spec(sha1_of(bios_bytes('a'))), anchor);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, good);
    EXPECT_EQ(qmtest::TempDir::read(dir.str("bios.cfg")), good + "\n");
    EXPECT_EQ(dialogs.opened, 0);
}

TEST(Assets, UpperCaseDigestMatches) {
    qmtest::TempDir dir;
    std::string want = sha1_of(bios_bytes('a'));
    // Raises the hex letters a to f and leaves the decimal digits as they are, so the digest
    // matches only if the comparison ignores case.
    for (char& c : want) c = static_cast<char>(toupper(c));
    AssetResult r = tarnwick::validate_asset_path(dir.write("b.bin", bios_bytes('a')), bios_spec(want));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.warning.empty());
}

TEST(Assets, FailingGivenPathIsReportedNotReplaced) {
    // A given file that fails is reported, even when a usable file is
    // remembered, and the remembered path stays as it was.
    qmtest::TempDir dir;
    ScriptedDialogs dialogs;
    dialogs.install();
    const std::string good = dir.write("good.bin", bios_bytes('a'));
    dir.write("bios.cfg", good + "\n");
    // One byte short of the 16384 the spec asks for, the smallest difference the size check has to
    // notice.
    const std::string shorter = dir.write("short.bin", bios_bytes('a', 16383));
    const AssetSpec spec = bios_spec(sha1_of(bios_bytes('a')));
    AssetResult r = tarnwick::resolve_asset(shorter, spec, dir.str("quillmoor"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "GBA BIOS size mismatch: got 16383 bytes, expected 16384 bytes.");
    r = tarnwick::resolve_asset(dir.str("absent.bin"), spec, dir.str("quillmoor"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "GBA BIOS: file not found: " + dir.str("absent.bin"));
    // Checked after both failures, so neither the short file nor the absent one may have touched
    // the remembered path.
    EXPECT_EQ(qmtest::TempDir::read(dir.str("bios.cfg")), good + "\n");
    EXPECT_EQ(dialogs.opened, 0);
}

// The spec is not strict, so a wrong digest gives a warning and ok stays true. Remembering
// therefore has to depend on the match and not on ok alone.
TEST(Assets, MismatchedFileIsNotRemembered) {
    qmtest::TempDir dir;
    AssetSpec rom;
    rom.display_name = "game ROM";
    rom.remember_file = "rom.cfg";
    rom.expected_sha1 = "0000000000000000000000000000000000000000";
    rom.remember = true;
    const std::string other = dir.write("other.gba", "some rom");
    AssetResult r = tarnwick::resolve_asset(other, rom, dir.str("quillmoor"));
    EXPECT_TRUE(r.ok);  // accepted with a warning; start-up refuses it later
    EXPECT_FALSE(r.warning.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "rom.cfg"));
}

TEST(Assets, RememberedPathWithCrLf) {
    qmtest::TempDir dir;
    const std::string good = dir.write("good.bin", bios_bytes('a'));
    // Both line-end characters must be stripped: with the carriage return left on, the path would
    // name a file that does not exist.
    dir.write("bios.cfg", good + "\r\n");
    // The empty given path is what sends the resolution on to the remembered file.
    AssetResult r = tarnwick::resolve_asset("", bios_spec(sha1_of(bios_bytes('a'))), dir.str("quillmoor"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, good);
}

TEST(Assets, DialogLoopAsksAgainThenAccepts) {
    qmtest::TempDir dir;
    ScriptedDialogs dialogs;
    const std::string shorter = dir.write("short.bin", bios_bytes('a', 16383));
    const std::string other = dir.write("other.bin", bios_bytes('b'));
    // The first pick fails on size, which is an error, so the loop asks again. The second has the
    // right size and the wrong digest, which is only a warning, so it ends the loop.
    dialogs.picks = {shorter, other};
    dialogs.install();
    AssetResult r = tarnwick::resolve_asset("", bios_spec(sha1_of(bios_bytes('a'))), dir.str("quillmoor"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.path, other);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0],
              "GBA BIOS error: GBA BIOS size mismatch: got 16383 bytes, expected 16384 bytes.\n\n"
              "Please pick a different file.");
    const std::string want =
        "GBA BIOS warning: GBA BIOS hash mismatch:\n  SHA-1 got " + sha1_of(bios_bytes('b')) +
        "\n        expected " + sha1_of(bios_bytes('a')) + "\n  CRC32 got " +
        [&] {
            // Eight hex digits and the terminator take 9 of the 16 bytes.
            char b[16];
            std::snprintf(b, sizeof b, "%08X", gba::crc32(bios_bytes('b').data(), 16384));
            return std::string(b);
        }() +
        "\n\nThis is not the recompiled-against image. Behavior is undefined; proceeding anyway.";
    EXPECT_EQ(dialogs.messages[1], want);
    // A mismatching pick is used but not remembered.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "bios.cfg"));
}

TEST(Assets, CancelAndNoDisplay) {
    qmtest::TempDir dir;
    {
        // No picks are scripted, so the first dialog reports a cancel. The count of 1 below shows
        // that a cancel ends the loop, unlike a bad file, which makes it ask again.
        ScriptedDialogs dialogs;
        dialogs.install();
        AssetSpec rom;
        rom.display_name = "game ROM";
        rom.remember_file = "rom.cfg";
        rom.remember = true;
        AssetResult r = tarnwick::resolve_asset("", rom, dir.str("quillmoor"));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "game ROM: no file selected (dialog cancelled).");
        EXPECT_EQ(dialogs.opened, 1);
    }
    // The default dialogs never block without a display: they count as cancelled.
    std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string chosen;
    // Called directly on the default dialogs, so no scripted ones and no remembered file can
    // answer in their place.
    EXPECT_FALSE(tarnwick::default_asset_dialogs().pick_file(bios_spec(""), &chosen));
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

TEST(Assets, LoadRules) {
    qmtest::TempDir dir;
    AssetSpec any;
    any.display_name = "game ROM";
    // No expected size is set in this spec, so the empty file is turned down by the reading itself
    // and not by a size check.
    AssetResult r = tarnwick::validate_asset_path(dir.write("empty.gba", ""), any);
    EXPECT_EQ(r.error, "read failed: " + dir.str("empty.gba"));
    r = tarnwick::validate_asset_path("", any);
    EXPECT_EQ(r.error, "game ROM: no file selected.");
    r = tarnwick::validate_asset_path(dir.str(), any);
    EXPECT_EQ(r.error, "game ROM: file is missing or is not a regular file.");

    std::string err;
    tarnwick::read_file(dir.str(), &err);
    EXPECT_EQ(err, "open failed: " + dir.str() + " is a directory, not a file");

    // CRC-32: 0 is never compared; with a matching SHA-1 a wrong CRC still mismatches.
    const std::string text = "rom bytes";
    // Held in a named string because the spec keeps only its c_str() pointer. A temporary would be
    // gone before the first check.
    const std::string sha = sha1_of(text);
    AssetSpec strict;
    strict.display_name = "game ROM";
    strict.expected_sha1 = sha.c_str();
    // Turns a mismatch from a warning into a failure, which is why ok is false below where the
    // loose ROM spec above still gave true.
    strict.strict = true;
    EXPECT_TRUE(tarnwick::validate_asset_path(dir.write("r.gba", text), strict).ok);
    strict.expected_crc32 = 1;
    r = tarnwick::validate_asset_path(dir.str("r.gba"), strict);
    EXPECT_FALSE(r.ok);
    // The expected value 1 is printed with leading zeros to eight digits.
    EXPECT_NE(r.error.find("\n        expected 00000001"), std::string::npos);
}

TEST(Assets, AnchorWithoutFolderUsesWorkingDirectory) {
    qmtest::TempDir dir;
    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end for the tests that follow.
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string good = dir.write("good.bin", bios_bytes('a'));
    AssetResult r = tarnwick::resolve_asset(good, bios_spec(sha1_of(bios_bytes('a'))), "quillmoor");
    // This has to stay an EXPECT: a failing ASSERT would return at once and leave the process in
    // the scratch folder.
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "bios.cfg"));
    std::filesystem::current_path(cwd);
}

// The input check before the session hands its reading of a file on to the
// session's resolution: once, for that path, while the file is unchanged.
TEST(CheckedFiles, HandedOverOnceForTheSamePathWhileTheFileIsUnchanged) {
    qmtest::TempDir dir;
    const std::string path = dir.write("rom.gba", "rom image");
    // The digest is an arbitrary word, so getting it back below shows that the store passes it on
    // without checking it against the bytes.
    tarnwick::keep_checked_file({path, tarnwick::file_stamp(path), {'r', 'o', 'm', ' ', 'i', 'm', 'a', 'g', 'e'},
                                 "digest"});
    tarnwick::CheckedFile got;
    // Asking for another path is refused but must not drop the kept file, as the next call still
    // receives it.
    EXPECT_FALSE(tarnwick::take_checked_file(dir.str("other.gba"), &got));
    ASSERT_TRUE(tarnwick::take_checked_file(path, &got));
    EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), "rom image");
    EXPECT_EQ(got.sha1_hex, "digest");
    EXPECT_FALSE(tarnwick::take_checked_file(path, &got));
}

TEST(CheckedFiles, AChangedOrPartlyReadFileIsNotHandedOver) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything and get
        // the folder and path as arguments.
        void (*change)(const qmtest::TempDir& dir, const std::string& path);
        size_t bytes_read;
    };
    const Case cases[] = {
        {"unchanged", [](const qmtest::TempDir&, const std::string&) {}, 9},
        {"rewritten, same size, newer",
         [](const qmtest::TempDir& dir, const std::string& path) {
             // Read before the rewrite and then moved on by two seconds, so the time differs even
             // where the file system stores times coarsely. The size stays at 9 bytes.
             const auto t = fs::last_write_time(path);
             dir.write("rom.gba", "ROM IMAGE");
             fs::last_write_time(path, t + std::chrono::seconds(2));
         },
         9},
        {"grown, same time",
         [](const qmtest::TempDir& dir, const std::string& path) {
             // The old time is put back after the file grows from 9 to 10 bytes, which leaves the
             // size as the telling difference.
             const auto t = fs::last_write_time(path);
             dir.write("rom.gba", "rom image!");
             fs::last_write_time(path, t);
         },
         9},
        {"replaced by another file, same size and time",
         [](const qmtest::TempDir& dir, const std::string& path) {
             // The new file gets the same size and the same time before it is renamed over the
             // path, so comparing those two alone would not tell the files apart.
             const std::string other = dir.write("new.gba", "rom image");
             fs::last_write_time(other, fs::last_write_time(path));
             fs::rename(other, path);
         },
         9},
        {"read in part", [](const qmtest::TempDir&, const std::string&) {}, 4},
    };
    for (const Case& c : cases) {
        qmtest::TempDir dir;
        const std::string path = dir.write("rom.gba", "rom image");
        // Taken before the change is made, as the stamp stands for the file at the moment it was
        // read.
        const tarnwick::FileStamp stamp = tarnwick::file_stamp(path);
        // Without a known stamp the refusals below could come from the stamp and not from the
        // change under test.
        ASSERT_TRUE(stamp.known);
        // For the last case this keeps "rom ", 4 bytes, beside a stamp of the whole 9-byte file.
        const std::string text = std::string("rom image").substr(0, c.bytes_read);
        tarnwick::keep_checked_file({path, stamp, std::vector<uint8_t>(text.begin(), text.end()), "digest"});
        c.change(dir, path);
        tarnwick::CheckedFile got;
        // Only the row named "unchanged" is expected to be handed over, so that text must stay the
        // same in the table and here.
        EXPECT_EQ(tarnwick::take_checked_file(path, &got), std::string(c.what) == "unchanged") << c.what;
        EXPECT_FALSE(tarnwick::take_checked_file(path, &got)) << c.what;  // dropped either way
    }
    qmtest::TempDir dir;
    EXPECT_FALSE(tarnwick::file_stamp(dir.str("absent.gba")).known);
    EXPECT_FALSE(tarnwick::file_stamp(dir.str()).known);  // a folder is not an image
}

// The resolution takes the image and its digest from the input check rather
// than reading and hashing the file again; a file changed since is read anew.
TEST(Assets, ResolutionTakesTheCheckedImageInsteadOfHashingItAgain) {
    qmtest::TempDir dir;
    const std::string path = dir.write("good.bin", bios_bytes('a'));
    const std::string digest = sha1_of(bios_bytes('a'));
    const std::vector<uint8_t> bytes(16384, 'a');
    tarnwick::keep_checked_file({path, tarnwick::file_stamp(path), bytes, digest});
    AssetResult r = tarnwick::validate_asset_path(path, bios_spec(digest));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bytes, bytes);
    // The kept record is given no CRC, so the resolution has to supply this value itself even when
    // it takes the digest as kept.
    EXPECT_EQ(r.crc32_value, gba::crc32(bytes.data(), bytes.size()));

    // A kept digest is taken as it stands: here it names other bytes, so the
    // resolution, had it hashed the file, would have accepted it.
    tarnwick::keep_checked_file({path, tarnwick::file_stamp(path), bytes, sha1_of(bios_bytes('b'))});
    r = tarnwick::validate_asset_path(path, bios_spec(digest));
    EXPECT_EQ(r.sha1_hex, sha1_of(bios_bytes('b')));
    EXPECT_FALSE(r.warning.empty());

    // Kept once more because the resolution above has already used up the previous record.
    tarnwick::keep_checked_file({path, tarnwick::file_stamp(path), bytes, sha1_of(bios_bytes('b'))});
    // Only the time moves, not the content. The stamp no longer fits, so the record with the wrong
    // digest is passed over and the file's own digest comes out.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    r = tarnwick::validate_asset_path(path, bios_spec(digest));
    EXPECT_EQ(r.sha1_hex, digest);
    EXPECT_TRUE(r.warning.empty());
}

}  // namespace
