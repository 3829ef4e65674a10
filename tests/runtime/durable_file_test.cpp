// The shared whole-file replacement: each option's effect on the temporary's
// name, the new file's mode and what is left behind when a step fails; what
// stands at a temporary's name; the sweep of killed writers' temporaries;
// many writers of one file at once.
#include "runtime/durable_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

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
    struct Case {
        const char* name;
        std::function<void(DurableWriteOptions&)> set;
        std::function<void(const std::string& target)> prepare;
        DurableWriteStage stage;
        int error;
        std::string temp_suffix;  // what follows the target's name in the temporary's, before ".<pid>.<n>"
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
        {"own suffix", [](DurableWriteOptions& o) { o.temp_suffix = ".part"; }, [](const std::string&) {},
         DurableWriteStage::done, 0, ".part", false, "new", 0},
        {"missing folder", [](DurableWriteOptions&) {}, [](const std::string&) {}, DurableWriteStage::open,
         ENOENT, ".tmp", false, "", 0},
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
    const std::string pid = std::to_string(static_cast<long>(::getpid()));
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
        // This writer's own name: the process and a count of its writes.
        const std::string own = target + c.temp_suffix + "." + pid + ".";
        ASSERT_EQ(r.temp.compare(0, own.size(), own), 0) << r.temp;
        EXPECT_EQ(r.temp.find_first_not_of("0123456789", own.size()), std::string::npos) << r.temp;
        std::error_code ec;
        EXPECT_EQ(fs::exists(fs::symlink_status(r.temp, ec)), c.temp_left);
        if (!c.contents.empty()) {
            EXPECT_EQ(get(target), c.contents);
        }
        if (c.mode) {
            EXPECT_EQ(mode_of(target), c.mode);
        }
        if (c.error) {
            EXPECT_EQ(r.reason(), std::strerror(c.error));
        }
    }
}

// Whatever stands at a temporary's name (a link, a pipe, a folder, another
// writer's file) is never opened, written through or waited on: the writer
// takes a name of its own and leaves the thing where it is.
TEST_F(DurableFile, SomethingAtATemporarysNameIsLeftAlone) {
    const std::string pid = std::to_string(static_cast<long>(::getpid()));
    // The count this process's next write takes.
    auto next_count = [&](const std::string& target) {
        const std::string name = tarnwick::writer_temp_name(target);
        return std::stoul(name.substr(name.rfind('.') + 1)) + 1;
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& at)> plant;
    };
    const std::string outside = at("outside");
    const Case cases[] = {
        {"a link to nothing", [](const std::string& t) { ::symlink((t + ".elsewhere").c_str(), t.c_str()); }},
        {"a link to a file outside", [&](const std::string& t) { ::symlink(outside.c_str(), t.c_str()); }},
        {"a pipe", [](const std::string& t) { ::mkfifo(t.c_str(), 0600); }},
        {"a folder", [](const std::string& t) { fs::create_directories(t); }},
        {"a regular file", [](const std::string& t) { put(t, "someone's"); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(outside, "outside");
        const std::string folder = at("planted" + std::to_string(index++));
        fs::create_directories(folder);
        const std::string target = folder + "/file.bin";
        put(target, "old");
        // Both the fixed name older writers used and this writer's next own.
        const std::string fixed = target + ".tmp";
        const std::string next = target + ".tmp." + pid + "." + std::to_string(next_count(target));
        for (const std::string& name : {fixed, next}) c.plant(name);
        const DurableWriteResult r = write_file_durably(target, std::string("new"));
        ASSERT_TRUE(r.ok()) << r.reason();
        EXPECT_EQ(get(target), "new");
        EXPECT_NE(r.temp, next);
        const bool regular = std::string(c.name) == "a regular file";
        // A regular file at the fixed name is what a killed older writer
        // left: swept. The one at this process's own next name may be
        // another writer's of a process that had this id: kept.
        EXPECT_EQ(fs::exists(fs::symlink_status(fixed)), !regular);
        EXPECT_TRUE(fs::exists(fs::symlink_status(next)));
        EXPECT_EQ(get(outside), "outside");
    }
}

// What killed writers left beside a file goes with the next write of that
// file; what a running writer holds, and what is no temporary of the file,
// stays.
TEST_F(DurableFile, NextWriteSweepsWhatKilledWritersLeft) {
    auto ended_process = [] {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        return std::to_string(child);
    };
    const std::string dead = ended_process();
    const std::string me = std::to_string(static_cast<long>(::getpid()));
    const std::string target = at("file.bin");
    put(target, "old");
    const std::vector<std::string> swept = {"file.bin.tmp", "file.bin.tmp." + dead, "file.bin.tmp." + dead + ".3",
                                            "file.bin.tmp." + me + ".999999"};
    for (const std::string& name : swept) put(at(name), "half");
    // The last one is this process's, and so is young; it is abandoned only
    // by its age (the id may belong to a new process now).
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::minutes(11);
    fs::last_write_time(at(swept.back()), long_ago);

    const std::vector<std::string> kept_files = {
        "file.bin.tmp." + me + ".999998",  // a running writer's, young
        "file.bin.tmp.old", "file.bin.tmp." + dead + ".x", "file.bin.tmp.0" + dead, "file.bin.tmpx",
        "other.bin.tmp." + dead};
    for (const std::string& name : kept_files) put(at(name), "kept");
    // A writer that still runs holds its lock, whatever its name says and
    // however old the file is.
    const std::string held = at("file.bin.tmp." + dead + ".5");
    put(held, "being written");
    fs::last_write_time(held, long_ago);
    const int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // Not a regular file: never removed.
    fs::create_directories(at("file.bin.tmp." + dead + ".6"));
    ASSERT_EQ(::symlink(target.c_str(), at("file.bin.tmp." + dead + ".7").c_str()), 0);

    ASSERT_TRUE(write_file_durably(target, std::string("new")).ok());
    EXPECT_EQ(get(target), "new");
    for (const std::string& name : swept) EXPECT_FALSE(fs::exists(at(name))) << name;
    for (const std::string& name : kept_files) EXPECT_EQ(get(at(name)), "kept") << name;
    EXPECT_EQ(get(held), "being written");
    EXPECT_TRUE(fs::is_directory(at("file.bin.tmp." + dead + ".6")));
    EXPECT_TRUE(fs::is_symlink(at("file.bin.tmp." + dead + ".7")));

    // Once its writer is gone, the next write takes it.
    ::close(holder);
    ASSERT_TRUE(write_file_durably(target, std::string("newer")).ok());
    EXPECT_FALSE(fs::exists(held));
}

// Processes replacing one file at once, some of them killed at any moment:
// a reader finds the old bytes or one writer's complete new ones at every
// look, and once they are done the next write leaves no temporary behind.
TEST_F(DurableFile, WritersAtOnceLeaveOneCompleteFile) {
    const std::string target = at("shared.bin");
    const size_t size = 64 * 1024;
    put(target, std::string(size, 'o'));
    constexpr int kWriters = 4;
    constexpr int kRounds = 6;
    int torn = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<pid_t> writers;
        for (int w = 0; w < kWriters; ++w) {
            const pid_t child = fork();
            if (child == 0) {
                const std::string mine(size, static_cast<char>('a' + w));
                for (int i = 0; i < 60; ++i)
                    if (!write_file_durably(target, mine).ok()) _exit(1);
                _exit(0);
            }
            writers.push_back(child);
        }
        // Every other round one writer is killed part way.
        const bool kill_one = round % 2 == 1;
        for (int look = 0; look < 400; ++look) {
            const std::string seen = get(target);
            const bool whole = seen.size() == size && seen.find_first_not_of(seen[0]) == std::string::npos;
            if (!whole) ++torn;
            if (kill_one && look == 20) ::kill(writers.front(), SIGKILL);
        }
        for (size_t w = 0; w < writers.size(); ++w) {
            int status = 0;
            waitpid(writers[w], &status, 0);
            if (!(kill_one && w == 0)) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ", writer " << w;
            }
        }
    }
    EXPECT_EQ(torn, 0) << "looks that found the file empty, partial or mixed";
    ASSERT_TRUE(write_file_durably(target, std::string("last")).ok());
    EXPECT_EQ(get(target), "last");
    for (const auto& e : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(e.path().filename().string().find("shared.bin."), std::string::npos) << e.path();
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
    EXPECT_FALSE(fs::exists(r.temp));
}

// The first half on its own: a new temporary of the writer's own, locked
// while the object lives, renamed only by publish and removed when never
// published.
TEST_F(DurableFile, StagedFileIsPublishedOrRemoved) {
    const std::string target = at("slot.bin");
    put(target, "old");
    {
        tarnwick::StagedFile staged(target, "abc", 3, 0600);
        ASSERT_TRUE(staged.ok());
        const std::string temp = staged.result().temp;
        EXPECT_EQ(get(temp), "abc");
        EXPECT_EQ(mode_of(temp), 0600u);
        // Held: the lock a sweep asks for is refused.
        const int other = ::open(temp.c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
        EXPECT_EQ(get(target), "old");
        ASSERT_TRUE(staged.publish());
        EXPECT_EQ(get(target), "abc");
        EXPECT_FALSE(fs::exists(temp));
    }
    std::string unpublished;
    {
        tarnwick::StagedFile staged(target, "def", 3);
        ASSERT_TRUE(staged.ok());
        unpublished = staged.result().temp;
        EXPECT_TRUE(fs::exists(unpublished));
    }
    EXPECT_FALSE(fs::exists(unpublished));
    EXPECT_EQ(get(target), "abc");

    // A write cut short (a file size limit, as a full disk would) leaves no
    // partial file behind.
    const std::string big(4096, 'x');
    std::string cut;
    ASSERT_TRUE(qmtest::with_file_size_limit(16, [&] {
        tarnwick::StagedFile staged(target, big.data(), big.size());
        EXPECT_EQ(staged.result().stage, DurableWriteStage::write);
        EXPECT_EQ(staged.result().error, EFBIG);
        EXPECT_FALSE(staged.publish());
        cut = staged.result().temp;
    }));
    EXPECT_FALSE(fs::exists(fs::symlink_status(cut)));
    EXPECT_EQ(get(target), "abc");
}

// The exclusive create a signal handler uses: what an ended writer left at
// the name is replaced; a file a writer holds locked, a pipe or a link is
// never opened and is in the way.
TEST_F(DurableFile, ExclusiveCreateReplacesOnlyWhatNoWriterHolds) {
    const std::string left = at("left.tmp");
    put(left, "left by a killed writer");
    int fd = tarnwick::create_new_file(left.c_str(), 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    const int lock = tarnwick::hold_writer_lock(fd);
    ASSERT_GE(lock, 0);
    ::close(fd);
    EXPECT_EQ(get(left), "new");
    // Held by the lock taken above: refused, and left as it is.
    errno = 0;
    EXPECT_EQ(tarnwick::create_new_file(left.c_str(), 0644), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(get(left), "new");
    ::close(lock);

    const std::string pipe = at("pipe.tmp");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string link = at("link.tmp");
    put(at("outside"), "outside");
    ASSERT_EQ(::symlink(at("outside").c_str(), link.c_str()), 0);
    for (const std::string& path : {pipe, link}) {
        errno = 0;
        EXPECT_EQ(tarnwick::create_new_file(path.c_str(), 0644), -1) << path;
        EXPECT_EQ(errno, EEXIST) << path;
    }
    EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
    EXPECT_EQ(get(at("outside")), "outside");
}

// A file written from a source a piece at a time: the same file as from one
// buffer; a source that runs dry early fails the write and leaves the old
// file, never a short one.
TEST_F(DurableFile, WrittenFromASourceInPieces) {
    const std::string target = at("ring.bin");
    put(target, "old");
    std::string want(3 * (1 << 20) + 123, '\0');
    for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<char>(i * 7 + i / 4096);
    auto from = [&](uint64_t limit) {
        return [&want, limit](uint64_t offset, unsigned char* buf, size_t cap) -> size_t {
            if (offset >= limit) return 0;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(cap, limit - offset));
            std::memcpy(buf, want.data() + offset, n);
            return n;
        };
    };
    DurableWriteResult r = write_file_durably(target, want.size(), from(want.size()));
    ASSERT_TRUE(r.ok()) << r.reason();
    EXPECT_EQ(get(target), want);

    put(target, "old");
    r = write_file_durably(target, want.size(), from(want.size() - 10));
    EXPECT_EQ(r.stage, DurableWriteStage::write);
    EXPECT_EQ(r.error, EIO);
    EXPECT_EQ(get(target), "old");
    EXPECT_FALSE(fs::exists(r.temp));
}

}  // namespace
