// The battery-save flush: nothing written for a clean or absent chip, the
// image goes through a temporary flushed to disk and a rename, links are
// written through, other kinds of file refused, and a failed write removes
// its partial file and never the old save.
#include "session/battery_save.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gba/save.h"
#include "support/scratch_dir.h"

namespace {

// The names in folder that are a temporary of a file there.
std::vector<std::string> temporaries_in(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find(".tmp") != std::string::npos) found.push_back(name);
    }
    return found;
}

TEST(BatterySave, FlushWritesThroughTmpAndOnlyWhenDirty) {
    qmtest::TempDir dir;
    gba::GbaSave save;
    std::string path = dir.str("sub/game.sav");
    tarnwick::BatterySave b{&save, &path, true};
    EXPECT_TRUE(tarnwick::flush_battery_save(b));  // no chip: nothing to do
    EXPECT_FALSE(std::filesystem::exists(path));

    save.configure_sram(gba::kSramSize);
    save.sram_write(5, 0x42);
    ASSERT_TRUE(save.dirty);
    EXPECT_TRUE(tarnwick::flush_battery_save(b));
    EXPECT_FALSE(save.dirty);
    std::string file = qmtest::TempDir::read(path);
    ASSERT_EQ(file.size(), gba::kSramSize);
    EXPECT_EQ(file[5], 0x42);
    EXPECT_EQ(temporaries_in(dir.str("sub")), std::vector<std::string>{});

    // Clean chip: the file is left alone.
    std::filesystem::remove(path);
    EXPECT_TRUE(tarnwick::flush_battery_save(b));
    EXPECT_FALSE(std::filesystem::exists(path));

    std::string empty;
    tarnwick::BatterySave none{&save, &empty, true};
    save.sram_write(6, 1);
    EXPECT_TRUE(tarnwick::flush_battery_save(none));
}

// What stands at the save path decides where the image goes: a link is
// written through to its target, anything that is not a regular file is
// refused and left as it is.
TEST(BatterySave, OnlyRegularFilesOrLinksToThemAreWritten) {
    qmtest::TempDir dir;
    gba::GbaSave save;
    save.configure_sram(gba::kSramSize);
    const std::string real = dir.write("real.sav", "old");
    std::filesystem::create_symlink(real, dir.str("link.sav"));
    std::filesystem::create_symlink(dir.str("nothing.sav"), dir.str("dangling.sav"));
    dir.write("folder.sav/keep.txt", "old");
    ASSERT_EQ(::mkfifo(dir.str("pipe.sav").c_str(), 0600), 0);
    const struct {
        const char* name;
        bool ok;
        std::string message;
    } cases[] = {
        {"link.sav", true, ""},
        {"dangling.sav", false, dir.str("dangling.sav") + " is a link to nothing"},
        {"folder.sav", false, dir.str("folder.sav") + " is not a regular file"},
        {"pipe.sav", false, dir.str("pipe.sav") + " is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.str(c.name);
        save.dirty = true;
        tarnwick::BatterySave b{&save, &path, true};
        testing::internal::CaptureStderr();
        EXPECT_EQ(tarnwick::flush_battery_save(b), c.ok);
        const std::string err = testing::internal::GetCapturedStderr();
        if (!c.ok) {
            EXPECT_EQ(err, "[tarnwick:runtime] battery save not written: " + c.message + "\n");
            EXPECT_TRUE(save.dirty);  // the next flush tries again
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.str("link.sav")));
    EXPECT_EQ(std::filesystem::file_size(real), gba::kSramSize);
    EXPECT_EQ(qmtest::TempDir::read(dir.str("folder.sav/keep.txt")), "old");
    EXPECT_FALSE(std::filesystem::exists(dir.str("nothing.sav")));
    EXPECT_EQ(temporaries_in(dir.str()), std::vector<std::string>{});
}

// A write that fails part way (here the file-size limit stands for a full
// disk) removes its partial temporary and keeps the old save.
TEST(BatterySave, FailedWriteRemovesThePartialFileAndKeepsTheOldSave) {
    qmtest::TempDir dir;
    const std::string path = dir.write("game.sav", "old");
    const pid_t pid = fork();
    if (pid == 0) {
        struct rlimit limit {
            1000, 1000
        };
        std::signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        if (!freopen(dir.str("err.txt").c_str(), "w", stderr)) _exit(3);
        gba::GbaSave save;
        save.configure_sram(gba::kSramSize);
        save.sram_write(0, 7);
        std::string p = path;
        tarnwick::BatterySave b{&save, &p, true};
        const bool flushed = tarnwick::flush_battery_save(b);
        std::fflush(stderr);
        _exit(flushed ? 1 : (save.dirty ? 0 : 2));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(temporaries_in(dir.str()), std::vector<std::string>{});
    EXPECT_EQ(qmtest::TempDir::read(path), "old");
    // The reason is named, as the system gives it, with the flush's own
    // temporary, "<save>.tmp.<pid>.<n>".
    const std::string err = qmtest::TempDir::read(dir.str("err.txt"));
    const std::string says = "[tarnwick:runtime] could not write save file " + path + ".tmp." + std::to_string(pid) + ".";
    EXPECT_EQ(err.compare(0, says.size(), says), 0) << err;
    EXPECT_NE(err.find(": File too large\n"), std::string::npos) << err;
}

// The periodic flush retries at every cadence but prints a failure once:
// again when its reason changes (with how often the one before repeated),
// after a success (saying after how many failed attempts), and at the end
// of the run the repeats not yet told.
TEST(BatterySave, PeriodicFailuresArePrintedOnceEachWithACount) {
    qmtest::TempDir dir;
    gba::GbaSave save;
    save.configure_sram(gba::kSramSize);
    std::string path = dir.str("saves/game.sav");
    dir.write("saves", "a file where the folder should be");
    tarnwick::BatterySave b{&save, &path, true};
    uint64_t frame = 0;
    tarnwick::BatteryWriter writer(b, frame);
    auto attempts = [&](int n) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; ++i) {
            save.sram_write(0, static_cast<uint8_t>(frame));
            frame += tarnwick::kBatteryFlushFrames;
            writer.at_frame(frame);
            writer.wait();
            // Between the cadence's frames nothing is tried.
            writer.at_frame(frame + 1);
            writer.wait();
        }
        return testing::internal::GetCapturedStderr();
    };
    std::string err = attempts(5);
    EXPECT_EQ(err, "[tarnwick:runtime] battery save not written: cannot access " + path + " (Not a directory)\n")
        << "one line for five attempts";
    EXPECT_TRUE(save.dirty) << "a failed write leaves the chip to be written again";

    std::filesystem::remove(dir.str("saves"));
    // A folder at the save's name.
    std::filesystem::create_directories(path);
    err = attempts(3);
    EXPECT_EQ(err,
              "[tarnwick:runtime] battery save: the failure above repeated 4 more times\n"
              "[tarnwick:runtime] battery save not written: " +
                  path + " is not a regular file\n");

    std::filesystem::remove(path);
    err = attempts(2);
    EXPECT_EQ(err, "[tarnwick:runtime] battery save written after 8 failed attempts\n");
    EXPECT_EQ(qmtest::TempDir::read(path).size(), gba::kSramSize);
    EXPECT_FALSE(save.dirty);

    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    err = attempts(3);
    EXPECT_EQ(err, "[tarnwick:runtime] battery save not written: " + path + " is not a regular file\n");
    testing::internal::CaptureStderr();
    writer.finish();
    writer.finish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[tarnwick:runtime] battery save: the failure above repeated 2 more times\n");
}

TEST(BatterySave, SuspendNames) {
    EXPECT_EQ(tarnwick::suspend_state_path("/r/game.gba"), "/r/game.suspend.state");
    EXPECT_EQ(tarnwick::suspend_pending_path("/r/game"), "/r/game.suspend.pending");
}

}  // namespace
