/*
 * Checks the store that keeps a mod's state in named slot files, by writing slots in a scratch
 * folder, damaging or replacing the files by hand and reading them back. A write puts the new
 * contents in slot.mods and turns the previous file into slot.bak. A read takes slot.mods if it is
 * whole and otherwise tries slot.bak, but a whole file with another identity ends the read with an
 * error. Error messages are compared word for word, so a change of wording in the store has to be
 * made here too.
 */
#include "debug/mod_state_slots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;
using tarnwick::debug::canonical_mod_slot_key;
using tarnwick::debug::read_mod_state_slot;
using tarnwick::debug::write_mod_state_slot;

namespace {

// Shared ground for the slot tests. The folder is two levels deep and is not created here, so the
// first write of a test also shows that the store makes missing parent folders.
class SlotFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.made());
        root = scratch.path();
        dir = root / "mods" / "nested";
    }

    // Returns the outcome besides recording it, because a fatal assertion cannot be used in a
    // function that returns a value. Callers wrap the call in ASSERT_TRUE to stop the test.
    bool write(const std::string& content, const std::string& identity = "game-1") {
        std::string error;
        const bool ok = write_mod_state_slot(dir, "slot", identity, bytes(content), &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // Failure comes back as the text "<fail>", so no test may store that text as a payload.
    std::string read(std::string* error, const std::string& identity = "game-1") {
        std::vector<uint8_t> out;
        if (!read_mod_state_slot(dir, "slot", identity, &out, error)) return "<fail>";
        return std::string(out.begin(), out.end());
    }
    static std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
    // Returns the raw bytes, header included. A file that cannot be opened reads as an empty
    // string.
    std::string file(const char* suffix) const {
        std::ifstream in(dir / (std::string("slot") + suffix), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Bypasses the store and overwrites the file in place, with no rotation. The folder must
    // already exist, so a write has to come first.
    void put(const char* suffix, const std::string& content) const {
        std::ofstream(dir / (std::string("slot") + suffix), std::ios::binary | std::ios::trunc) << content;
    }

    qmtest::TempDir scratch{"qm_slots"};
    fs::path root;
    fs::path dir;
};

}  // namespace

TEST(ModSlotKey, Validation) {
    struct Case {
        std::string key;
        const char* canonical;  // null: refused with `message`
        const char* message;
    };
    // A row with neither canonical nor message stands for the longest accepted key: 48 times 'K',
    // expected back as 48 times 'k'. One character more is refused.
    const Case cases[] = {
        {"Save_01", "save_01", nullptr},
        {"save_01", "save_01", nullptr},
        {"9-lives", "9-lives", nullptr},
        {std::string(48, 'K'), nullptr, nullptr},
        {"slot.1", nullptr, "mod state: slot key contains unsafe characters"},
        {"a/b", nullptr, "mod state: slot key contains unsafe characters"},
        {"a b", nullptr, "mod state: slot key contains unsafe characters"},
        {"caf\xc3\xa9", nullptr, "mod state: slot key contains unsafe characters"},
        {"-a", nullptr, "mod state: slot key must start alphanumeric"},
        {"_a", nullptr, "mod state: slot key must start alphanumeric"},
        {"", nullptr, "mod state: invalid slot key"},
        {std::string(49, 'k'), nullptr, "mod state: invalid slot key"},
    };
    for (const Case& c : cases) {
        // The preset text shows that a refused key leaves the output as it was.
        std::string out = "untouched", error;
        const bool ok = canonical_mod_slot_key(c.key, &out, &error);
        if (c.message) {
            EXPECT_FALSE(ok) << c.key;
            EXPECT_EQ(error, c.message) << c.key;
            EXPECT_EQ(out, "untouched") << c.key;
        } else {
            EXPECT_TRUE(ok) << c.key << ": " << error;
            EXPECT_EQ(out, c.canonical ? std::string(c.canonical) : std::string(48, 'k')) << c.key;
        }
    }
    std::string error;
    // The key itself is fine here; a null output is refused with the same message as an empty or
    // overlong key.
    EXPECT_FALSE(canonical_mod_slot_key("abc", nullptr, &error));
    EXPECT_EQ(error, "mod state: invalid slot key");
}

TEST_F(SlotFiles, WritesRotateMainAndBackup) {
    ASSERT_TRUE(write("A"));
    EXPECT_FALSE(fs::exists(dir / "slot.bak"));
    ASSERT_TRUE(write("B"));
    std::string error;
    EXPECT_EQ(read(&error), "B");
    // Keys differing in case name the same files.
    std::vector<uint8_t> out;
    ASSERT_TRUE(read_mod_state_slot(dir, "SLOT", "game-1", &out, &error));
    ASSERT_TRUE(write("E"));
    // The payload follows the 24-byte header and the 6 bytes of "game-1", so it starts at byte 30.
    // After A, B and E the main file holds E and the backup B; A is gone, as only one older state
    // is kept.
    EXPECT_EQ(file(".mods").substr(24 + 6), "E");
    EXPECT_EQ(file(".bak").substr(24 + 6), "B");
    EXPECT_FALSE(fs::exists(dir / "slot.tmp"));
}

TEST_F(SlotFiles, FileLayout) {
    // With no identity and no payload only the header is left, which makes its size visible. The
    // null last argument shows that a caller may do without the message.
    ASSERT_TRUE(write_mod_state_slot(dir, "slot", "", {}, nullptr));
    const std::string f = file(".mods");
    ASSERT_EQ(f.size(), 24u);
    EXPECT_EQ(f.substr(0, 8), "GBAMODS1");
    // The length is given because the literal contains zero bytes and would otherwise end after
    // the first one. The version 1 is stored with its low byte first at byte 8. The last four
    // header bytes are not compared.
    EXPECT_EQ(f.substr(8, 12), std::string("\x01\0\0\0\0\0\0\0\0\0\0\0", 12));
}

TEST_F(SlotFiles, DamagedMainFallsBackToBackup) {
    ASSERT_TRUE(write("first"));
    ASSERT_TRUE(write("second"));
    const std::string good = file(".mods");
    struct Case {
        const char* what;
        std::string content;
    };
    std::string flipped = good;
    // Turns the final 'd' of "second" into 'e'. All lengths still agree, so only a check of the
    // contents can notice it.
    flipped.back() ^= 1;
    std::string bad_version = good;
    bad_version[8] = 2;
    std::string long_identity = good;
    // The identity length starts at byte 12, low byte first: 1 + 1 * 256 = 257, one above the
    // limit of 256.
    long_identity[12] = 1;
    long_identity[13] = 1;  // 257
    const Case cases[] = {
        {"payload byte changed", flipped},
        {"extra byte", good + "x"},
        {"cut short", good.substr(0, good.size() - 1)},
        {"version 2", bad_version},
        {"identity length 257", long_identity},
        {"shorter than a header", good.substr(0, 23)},
    };
    for (const Case& c : cases) {
        // Only the main file is replaced and only reads follow, so slot.bak holds "first" for
        // every case.
        put(".mods", c.content);
        std::string error;
        EXPECT_EQ(read(&error), "first") << c.what << ": " << error;
    }
    fs::remove(dir / "slot.mods");
    std::string error;
    EXPECT_EQ(read(&error), "first");
    // With the main file gone and the backup damaged there is nothing left to fall back to.
    put(".bak", flipped);
    EXPECT_EQ(read(&error), "<fail>");
    EXPECT_EQ(error, "mod state: no valid sidecar slot");
}

TEST_F(SlotFiles, IdentityMismatches) {
    ASSERT_TRUE(write("y-content", "Y"));
    ASSERT_TRUE(write("x-content", "X"));  // main X, backup Y
    std::string error;
    // The backup does belong to Y, yet the read fails: a whole main file of another identity is an
    // answer, not damage, and the backup is not consulted.
    EXPECT_EQ(read(&error, "Y"), "<fail>");
    EXPECT_EQ(error, "mod state: sidecar identity mismatch");
    // Without a main file the backup's identity decides, and a mismatch there has a message of its
    // own.
    fs::remove(dir / "slot.mods");
    EXPECT_EQ(read(&error, "X"), "<fail>");
    EXPECT_EQ(error, "mod state: backup identity mismatch");
    EXPECT_EQ(read(&error, "Y"), "y-content");
}

TEST_F(SlotFiles, SizeLimits) {
    struct Case {
        size_t identity;
        size_t payload;
        bool accepted;
    };
    // Both limits are inclusive, so each is tried exactly at its value and one above it.
    const Case cases[] = {
        {256, 0, true},
        {257, 0, false},
        {0, tarnwick::debug::kMaxModSlotPayloadBytes, true},
        {0, tarnwick::debug::kMaxModSlotPayloadBytes + 1, false},
    };
    for (const Case& c : cases) {
        const std::string identity(c.identity, 'i');
        const std::vector<uint8_t> payload(c.payload, 0x33);
        std::string error;
        EXPECT_EQ(write_mod_state_slot(dir, "slot", identity, payload, &error), c.accepted)
            << c.identity << "/" << c.payload;
        if (!c.accepted) {
            EXPECT_EQ(error, "mod state: sidecar identity or payload too large");
            // The slot still holds what an earlier case wrote, so there is nothing of this case to
            // read back.
            continue;
        }
        std::vector<uint8_t> out;
        ASSERT_TRUE(read_mod_state_slot(dir, "slot", identity, &out, &error)) << error;
        EXPECT_EQ(out, payload);
    }
}

TEST_F(SlotFiles, ReadErrorsAndDirectories) {
    std::string error;
    // The key is invalid as well, but the message names the null output, so that is checked first.
    EXPECT_FALSE(read_mod_state_slot(dir, "not valid!", "id", nullptr, &error));
    EXPECT_EQ(error, "mod state: null payload output");
    // The 7 must survive, since a failed read may not alter the caller's buffer.
    std::vector<uint8_t> out = {7};
    EXPECT_FALSE(read_mod_state_slot(dir, "slot", "id", &out, &error));
    EXPECT_EQ(error, "mod state: no valid sidecar slot");
    EXPECT_EQ(out, std::vector<uint8_t>{7});

    // Drive-relative directories mean nothing stable; the others are
    // ordinary relative names here.
    const fs::path cwd = fs::current_path();
    // Names such as "D:/mods" are relative on this platform, so the working folder is moved into
    // the scratch folder to catch what they create. The checks up to the restoring call are
    // non-fatal, so a failed one cannot skip it.
    fs::create_directories(root / "cwd");
    fs::current_path(root / "cwd");
    for (const char* d : {"D:", "D:mods", "z:x"}) {
        EXPECT_FALSE(write_mod_state_slot(d, "slot", "", {}, &error)) << d;
        EXPECT_EQ(error, "mod state: drive-relative sidecar directory rejected") << d;
        EXPECT_FALSE(read_mod_state_slot(d, "slot", "", &out, &error)) << d;
        EXPECT_EQ(error, "mod state: drive-relative sidecar directory rejected") << d;
    }
    for (const char* d : {"D:\\mods", "D:/mods", "mods"}) {
        EXPECT_TRUE(write_mod_state_slot(d, "slot", "", {1}, &error)) << d << ": " << error;
    }
    fs::current_path(cwd);

    // A file where the directory should be.
    std::ofstream(root / "plain") << "x";
    EXPECT_FALSE(write_mod_state_slot(root / "plain" / "sub", "slot", "", {}, &error));
    EXPECT_EQ(error, "mod state: cannot create sidecar directory");
}

// Whatever squats where older writers put the temporary is never written
// through, waited on or removed: the write takes a temporary of its own and
// the slot gets the new contents. A write cut short leaves no partial
// temporary; the slot keeps its old contents and the message says what
// failed and why.
TEST_F(SlotFiles, FailedTemporaryWriteKeepsTheSlotAndSaysWhy) {
    // The fixed name without a process id, where the obstacles are planted.
    const std::string tmp = (dir / "slot.tmp").string();
    auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find(".tmp") != std::string::npos) found.push_back(e.path().string());
        return found;
    };
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    // Each obstacle would spoil a plain open of this name in its own way: a folder cannot be
    // opened for writing, the full device fails every write, a link would redirect the data to
    // another file, and a pipe without a reader blocks.
    const Case planted[] = {
        {"a folder", [&] { fs::create_directories(tmp); }},
        {"a link to the full device", [&] { fs::create_symlink("/dev/full", tmp); }},
        {"a link to a file outside", [&] { fs::create_symlink(root / "outside", tmp); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0); }},
    };
    for (const Case& c : planted) {
        SCOPED_TRACE(c.name);
        // Runs before the obstacle is planted, so the write under test has an existing slot to
        // replace.
        ASSERT_TRUE(write("kept"));
        std::ofstream(root / "outside") << "outside";
        c.plant();
        std::string error;
        EXPECT_TRUE(write_mod_state_slot(dir, "slot", "game-1", bytes("new"), &error)) << error;
        EXPECT_EQ(read(&error), "new");
        // Exactly the planted entry remains: it was not removed, and the write left no temporary
        // of its own behind.
        EXPECT_EQ(temporaries(), std::vector<std::string>{tmp});
        std::ifstream outside(root / "outside");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "outside");
        // Removes a link itself and not its target, and frees the name for the next obstacle.
        fs::remove_all(tmp);
    }

    // A full disk (a file size limit): the write fails part way.
    ASSERT_TRUE(write("kept"));
    std::string error;
    bool ok = true;
    // The limit of 16 bytes is below even the 24-byte header, so the write cannot complete. The
    // outcome travels through ok, since the helper's own result is what the assertion checks.
    ASSERT_TRUE(qmtest::with_file_size_limit(16, [&] {
        ok = write_mod_state_slot(dir, "slot", "game-1", bytes(std::string(4096, 'x')), &error);
    }));
    EXPECT_FALSE(ok);
    // The temporary's name is slot.tmp, the process id and a further part that is not predicted
    // here, so only the beginning of the message is compared.
    const std::string says = "mod state: temporary sidecar write failed: " + tmp + "." + std::to_string(::getpid()) + ".";
    EXPECT_EQ(error.compare(0, says.size(), says), 0) << error;
    EXPECT_NE(error.find(" (File too large)"), std::string::npos) << error;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(read(&error), "kept");
}

// Two writers of one slot at once: a reader finds the slot, whole, at every
// look (the old one becomes the backup by a second name, so the slot's name
// never stands empty), and neither writer fails because of the other.
TEST_F(SlotFiles, WritersAtOnceNeverLeaveTheSlotMissing) {
    ASSERT_TRUE(write("first"));
    // Counts the writers still at work; each lowers it as its last step, which ends the reader's
    // loop below. Both counters are atomic because several threads touch them.
    std::atomic<int> running{2};
    std::atomic<int> failures{0};
    auto writer = [&](const std::string& content) {
        for (int i = 0; i < 300; ++i) {
            std::string error;
            if (!write_mod_state_slot(dir, "slot", "game-1", bytes(content), &error)) ++failures;
        }
        --running;
    };
    std::thread a(writer, "from-a"), b(writer, "from-b");
    int missing = 0;
    while (running > 0) {
        std::error_code ec;
        // The error_code overload reports a missing file as false instead of throwing, so a gap is
        // counted and the threads are still joined.
        if (!fs::is_regular_file(dir / "slot.mods", ec)) ++missing;
    }
    a.join();
    b.join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(failures, 0);
    std::string error;
    // Either writer may finish last, so both contents are right, but "first" or a failed read is
    // not.
    const std::string now = read(&error);
    EXPECT_TRUE(now == "from-a" || now == "from-b") << now << " " << error;
}

// A pipe, a device or a huge file at the slot's name is refused without
// waiting on it or reading it: the read falls back to the backup, or says
// there is no valid slot. (Each read runs in a child with an alarm, so a
// read that waits fails the test instead of hanging it.)
TEST_F(SlotFiles, PipesAndDevicesAtTheSlotAreNeverWaitedOn) {
    const fs::path main = dir / "slot.mods";
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(main.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", main); }},
        {"a huge file",
         [&] {
             // The file starts with the right first eight bytes and is then stretched to 64 MiB,
             // so those bytes alone do not give it away.
             std::ofstream(main) << "GBAMODS1";
             fs::resize_file(main, 64u << 20);
         }},
    };
    for (const bool with_backup : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (with_backup ? ", with a backup" : ""));
            fs::remove_all(dir);
            ASSERT_TRUE(write("backup"));
            if (with_backup) {
                ASSERT_TRUE(write("newest"));  // "backup" moves to slot.bak
            } else {
                // A single write makes no backup, so this normally removes nothing; it makes sure
                // that the case starts without one.
                fs::remove(dir / "slot.bak");
            }
            // mkfifo and create_symlink fail on a name that exists, so the main file has to go
            // before the obstacle is planted.
            fs::remove(main);
            c.plant();
            // A read that blocks is ended by the alarm's signal after five seconds, which does not
            // count as exit code 0. _Exit runs no destructors, so the child cannot clean up the
            // fixture that the parent still uses.
            EXPECT_EXIT(
                {
                    ::alarm(5);
                    std::string error;
                    const std::string got = read(&error);
                    const bool right = with_backup
                                           ? got == "backup"
                                           : got == "<fail>" && error == "mod state: no valid sidecar slot";
                    std::_Exit(right ? 0 : 1);
                },
                ::testing::ExitedWithCode(0), "");
        }
    }
}
