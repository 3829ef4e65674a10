// The shared whole-file replacement: each option's effect on the temporary's
// name, the new file's mode and what is left behind when a step fails.
#include "runtime/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::DurableWriteOptions;
using tarnwick::DurableWriteResult;
using tarnwick::DurableWriteStage;
using tarnwick::write_file_durably;

class DurableFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.made());
        old_umask_ = ::umask(022);
    }
    void TearDown() override { ::umask(old_umask_); }
    std::string at(const std::string& name) const { return dir_.str(name); }
    static void put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static unsigned mode_of(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    qmtest::TempDir dir_{"qm_durable"};
    mode_t old_umask_ = 0;
};

TEST_F(DurableFile, OptionsTable) {
    const std::string pid = std::to_string(static_cast<long>(::getpid()));
    struct Case {
        const char* name;
        std::function<void(DurableWriteOptions&)> set;
        std::function<void(const std::string& target)> prepare;
        DurableWriteStage stage;
        int error;
        std::string temp_suffix;  // the temporary's name after the target's
        bool temp_left;           // the temporary exists afterwards
        std::string contents;     // the target's contents afterwards ("" = not checked)
        unsigned mode;            // the target's mode afterwards (0 = not checked)
    };
    const Case cases[] = {
        {"new file", [](DurableWriteOptions&) {}, [](const std::string&) {}, DurableWriteStage::done, 0,
         ".tmp", false, "new", 0644},
        {"replaces old", [](DurableWriteOptions&) {}, [](const std::string& t) { put(t, "old old old"); },
         DurableWriteStage::done, 0, ".tmp", false, "new", 0},
        {"mode for a new file", [](DurableWriteOptions& o) { o.mode = 0600; }, [](const std::string&) {},
         DurableWriteStage::done, 0, ".tmp", false, "new", 0600},
        {"umask applies", [](DurableWriteOptions& o) { o.mode = 0666; }, [](const std::string&) {},
         DurableWriteStage::done, 0, ".tmp", false, "new", 0644},
        {"without keep_mode the old mode is lost", [](DurableWriteOptions&) {},
         [](const std::string& t) {
             put(t, "old");
             ::chmod(t.c_str(), 0600);
         },
         DurableWriteStage::done, 0, ".tmp", false, "new", 0644},
        {"keep_mode", [](DurableWriteOptions& o) { o.keep_mode = true; },
         [](const std::string& t) {
             put(t, "old");
             ::chmod(t.c_str(), 0600);
         },
         DurableWriteStage::done, 0, ".tmp", false, "new", 0600},
        {"temporary with the process id", [](DurableWriteOptions& o) { o.temp_with_pid = true; },
         [](const std::string&) {}, DurableWriteStage::done, 0, ".tmp." + pid, false, "new", 0},
        {"own suffix", [](DurableWriteOptions& o) { o.temp_suffix = ".part"; }, [](const std::string&) {},
         DurableWriteStage::done, 0, ".part", false, "new", 0},
        {"missing folder", [](DurableWriteOptions&) {}, [](const std::string&) {}, DurableWriteStage::open,
         ENOENT, ".tmp", false, "", 0},
        // Whatever is planted at the temporary's name is never opened: not
        // written through, not waited on, and left where it is.
        {"link planted at the temporary", [](DurableWriteOptions&) {},
         [](const std::string& t) {
             put(t, "old");
             ::symlink((t + ".elsewhere").c_str(), (t + ".tmp").c_str());
         },
         DurableWriteStage::open, EEXIST, ".tmp", true, "old", 0},
        {"link to an existing file at the temporary", [](DurableWriteOptions&) {},
         [](const std::string& t) {
             put(t, "old");
             put(t + ".outside", "outside");
             ::symlink((t + ".outside").c_str(), (t + ".tmp").c_str());
         },
         DurableWriteStage::open, EEXIST, ".tmp", true, "old", 0},
        {"pipe at the temporary", [](DurableWriteOptions&) {},
         [](const std::string& t) {
             put(t, "old");
             ::mkfifo((t + ".tmp").c_str(), 0600);
         },
         DurableWriteStage::open, EEXIST, ".tmp", true, "old", 0},
        {"stale temporary of a cut-short write is replaced", [](DurableWriteOptions&) {},
         [](const std::string& t) {
             put(t, "old");
             put(t + ".tmp", "partial");
         },
         DurableWriteStage::done, 0, ".tmp", false, "new", 0},
        {"rename over a folder removes the temporary", [](DurableWriteOptions&) {},
         [](const std::string& t) {
             fs::create_directories(t);
             put(t + "/inside", "x");
         },
         DurableWriteStage::rename, EISDIR, ".tmp", false, "", 0},
        {"rename failure can keep the temporary",
         [](DurableWriteOptions& o) { o.keep_temp_on_rename_failure = true; },
         [](const std::string& t) {
             fs::create_directories(t);
             put(t + "/inside", "x");
         },
         DurableWriteStage::rename, EISDIR, ".tmp", true, "", 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = at("case" + std::to_string(index++));
        if (c.stage != DurableWriteStage::open || c.error != ENOENT) fs::create_directories(folder);
        const std::string target = folder + "/file.bin";
        c.prepare(target);
        DurableWriteOptions options;
        c.set(options);
        const DurableWriteResult r = write_file_durably(target, std::string("new"), options);
        EXPECT_EQ(r.stage, c.stage);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.ok(), c.stage == DurableWriteStage::done);
        EXPECT_EQ(r.target, target);
        EXPECT_EQ(r.temp, target + c.temp_suffix);
        std::error_code ec;
        EXPECT_EQ(fs::exists(fs::symlink_status(r.temp, ec)), c.temp_left);
        if (!c.contents.empty()) {
            EXPECT_EQ(get(target), c.contents);
        }
        if (c.mode) {
            EXPECT_EQ(mode_of(target), c.mode);
        }
        if (c.error == EEXIST) {
            EXPECT_EQ(r.reason(), r.temp + " is in the way and is not a regular file");
        } else if (c.error) {
            EXPECT_EQ(r.reason(), std::strerror(c.error));
        }
    }
}

TEST_F(DurableFile, SymlinkedTargetReplacedWhereItLivesOnlyWhenAsked) {
    const std::string real = at("real.ini");
    const std::string link = at("link.ini");
    put(real, "old");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

    DurableWriteOptions through;
    through.through_symlink = true;
    const DurableWriteResult r = write_file_durably(link, std::string("through"), through);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.target, fs::canonical(real).string());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(get(real), "through");

    // Without the option the link itself is replaced and the file it pointed
    // at keeps its old contents.
    ASSERT_TRUE(write_file_durably(link, std::string("over")).ok());
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(get(link), "over");
    EXPECT_EQ(get(real), "through");
}

TEST_F(DurableFile, FailedWriteKeepsOldFileAndRemovesTemporary) {
    const std::string target = at("save.sav");
    put(target, "old");
    // A file size limit makes the write fail part way, as a full disk would.
    DurableWriteResult r;
    ASSERT_TRUE(
        qmtest::with_file_size_limit(16, [&] { r = write_file_durably(target, std::string(4096, 'x')); }));

    EXPECT_EQ(r.stage, DurableWriteStage::write);
    EXPECT_EQ(r.error, EFBIG);
    EXPECT_EQ(get(target), "old");
    EXPECT_FALSE(fs::exists(target + ".tmp"));
}

TEST_F(DurableFile, FlushedFileAloneIsCreatedNewAndRemovedWhenItFails) {
    const std::string path = at("slot.tmp");
    const DurableWriteResult r = tarnwick::write_flushed_file(path, "abc", 3, 0600);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(get(path), "abc");
    EXPECT_EQ(mode_of(path), 0600u);

    // /dev/full behind a link is never opened; the link stays.
    if (fs::exists("/dev/full")) {
        const std::string full = at("full.tmp");
        ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
        const DurableWriteResult refused = tarnwick::write_flushed_file(full, "abc", 3);
        EXPECT_EQ(refused.stage, DurableWriteStage::open);
        EXPECT_EQ(refused.error, EEXIST);
        EXPECT_TRUE(fs::is_symlink(full));
    }

    // A write cut short (a file size limit, as a full disk would) leaves no
    // partial file behind.
    const std::string cut = at("cut.tmp");
    const std::string big(4096, 'x');
    DurableWriteResult failed;
    ASSERT_TRUE(qmtest::with_file_size_limit(
        16, [&] { failed = tarnwick::write_flushed_file(cut, big.data(), big.size()); }));
    EXPECT_EQ(failed.stage, DurableWriteStage::write);
    EXPECT_EQ(failed.error, EFBIG);
    EXPECT_FALSE(fs::exists(fs::symlink_status(cut)));
}

}  // namespace
