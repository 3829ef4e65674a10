// The reader of files from outside: what it refuses, and that it never
// waits on a pipe nor reads a device or a file past its limit.
#include "runtime/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::FileReadStatus;

// Each row builds one kind of path, reads it with a limit of 16 bytes and compares status, reason
// text and output. The row's name is traced so a failure tells which kind broke.
TEST(RegularFile, ReadsOnlyRegularFilesWithinTheLimit) {
    qmtest::TempDir dir{"qm_regular"};
    ASSERT_TRUE(dir.made());
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        FileReadStatus status;
        std::string reason;
        std::string contents;
    };
    // The limit is inclusive: 16 bytes are read whole, while 17 are refused with the size in the
    // reason and no partial contents.
    const Case cases[] = {
        {"a file", [](const std::string& p) { std::ofstream(p) << "0123456789"; }, FileReadStatus::ok, "",
         "0123456789"},
        {"an empty file", [](const std::string& p) { std::ofstream{p}; }, FileReadStatus::ok, "", ""},
        {"a file at the limit", [](const std::string& p) { std::ofstream(p) << std::string(16, 'x'); },
         FileReadStatus::ok, "", std::string(16, 'x')},
        {"a file past the limit", [](const std::string& p) { std::ofstream(p) << std::string(17, 'x'); },
         FileReadStatus::too_large, "too large (17 bytes)", ""},
        {"missing", [](const std::string&) {}, FileReadStatus::missing, std::strerror(ENOENT), ""},
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         FileReadStatus::not_regular, "not a regular file", ""},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         FileReadStatus::not_regular, "not a regular file", ""},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, FileReadStatus::not_regular,
         "not a regular file", ""},
        {"a link to a file",
         [&](const std::string& p) {
             // The target's name cannot clash with the numbered paths of the loop. This row
             // succeeds while the link to /dev/zero is refused, so what counts is the file a link
             // leads to, not the link itself.
             std::ofstream(dir.str("target")) << "behind";
             fs::create_symlink(dir.str("target"), p);
         },
         FileReadStatus::ok, "", "behind"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.str("f" + std::to_string(index++));
        c.make(path);
        // Starting from non-empty text proves that every outcome replaces the output: a refused,
        // missing or empty file must leave it empty, not holding the old contents.
        std::string out = "stale";
        const tarnwick::FileReadResult r = tarnwick::read_regular_file(path, 16, &out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.reason(), c.reason);
        EXPECT_EQ(out, c.contents);
    }
}

// A blocking open for writing would wait here until a reader came, hanging the test; ENXIO is what
// a non-blocking open of a pipe without a reader gives.
TEST(RegularFile, OutputToAPipeNobodyReadsFailsAtOnce) {
    qmtest::TempDir dir{"qm_regular_out"};
    ASSERT_TRUE(dir.made());
    const std::string pipe = dir.str("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(tarnwick::open_output_file(pipe), -1);
    EXPECT_EQ(errno, ENXIO);
    // No such file exists yet, so the open has to create it. The caller owns the descriptor and
    // closes it.
    const int fd = tarnwick::open_output_file(dir.str("plain"));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
}

}  // namespace
