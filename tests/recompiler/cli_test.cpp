// The qm_recompiler program itself: exit status and the lines it prints for
// bad arguments and bad inputs, and its progress on a good one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "inputs.h"
#include "manifest.h"

namespace {

using namespace tarnwick::recomp;
namespace fs = std::filesystem;

// Starts the recompiler as a child process and judges it by its exit status, its printed text and
// the files it leaves behind. run() passes an argument string through the shell and returns a
// ProgramRun, while the fixture supplies a scratch directory in which write() places input images.
// Refused arguments are expected to end with status 2 and refused inputs with status 1. The
// refusal tests also require that the output directory does not exist afterwards, so a test must
// name that path without creating it.
struct ProgramRun {
    int status;
    std::string output;  // stdout and stderr
};

// The string is pasted into a shell command line, so spaces separate arguments and a caller may
// add redirections.
ProgramRun run(const std::string& args) {
    const std::string cmd = std::string(QM_RECOMPILER) + " " + args + " 2>&1";
    // Status -1 stands for "no exit code"; it matches none of the expected values 0, 1 and 2, so a
    // failed popen fails the test.
    ProgramRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    // Reads until end of file before pclose, so a long output cannot fill the pipe and block the
    // program. The buffer has no terminator, hence the append with an explicit length.
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int st = pclose(p);
    // pclose returns a wait status, not the exit code itself; an end by signal has no exit code
    // and becomes -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class RecompilerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory. Tests within one process reuse the name, which works because TearDown removes
        // the whole tree.
        dir_ = fs::temp_directory_path() / ("qm_recompiler_cli_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        manifest_ = QM_THUNK_MANIFEST;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir_ / name).string();
        // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before the caller gets the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    fs::path dir_;
    std::string manifest_;
};

TEST_F(RecompilerProgram, RefusesBadArgumentsAndInputs) {
    const std::string out = (dir_ / "out").string();
    struct Case {
        std::string args;
        int status;
        std::string expect;
    };
    // The write() calls run while this table is built, so both images exist before the first case
    // starts. They are zero-filled: the ROM fails on its size, whereas the BIOS has the right size
    // and so gets as far as the identity check.
    const std::vector<Case> cases = {
        {"--manifest " + manifest_, 2,
         "[recompiler] give one of --rom FILE and --bios FILE\nusage: qm_recompiler"},
        {"--manifest " + manifest_ + " --rom a --bios b --out " + out, 2,
         "[recompiler] give one of --rom FILE and --bios FILE\nusage: qm_recompiler"},
        {"--manifest " + manifest_ + " --rom a", 2, "[recompiler] give one of --out DIR and --check\n"},
        {"--rom a --check", 2, "[recompiler] --manifest DIR is required\n"},
        {"--manifest " + manifest_ + " --rom", 2, "[recompiler] --rom needs a value\nusage: qm_recompiler"},
        {"--bogus", 2, "unknown argument \"--bogus\""},
        {"--manifest " + (dir_ / "nowhere").string() + " --rom x --out " + out, 1,
         "[recompiler] manifest: " + (dir_ / "nowhere").string() + "/bios.csv: cannot open the file"},
        {"--manifest " + manifest_ + " --rom " + (dir_ / "missing.gba").string() + " --out " + out, 1,
         (dir_ / "missing.gba").string() + ": cannot open the file"},
        {"--manifest " + manifest_ + " --rom " + write("small.gba", std::vector<uint8_t>(4096)) + " --out " +
             out,
         1, "[recompiler]   ROM: expected 8388608 bytes (8 MiB), found 4096"},
        {"--manifest " + manifest_ + " --bios " + write("bios.bin", std::vector<uint8_t>(kBiosSize)) +
             " --out " + out,
         1,
         "BIOS: expected the retail GBA BIOS (SHA-1 300c20df6731a33952ded8c436f7f186d25d3492, CRC-32 "
         "81977335)"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.expect), std::string::npos) << c.args << "\n" << r.output;
    }
    // All cases share this path, so one check after the loop covers them all.
    EXPECT_FALSE(fs::exists(out)) << "nothing is written for a refused input";
}

// --help and -h print the usage with every option on standard output and
// end with status 0, wherever they stand.
TEST_F(RecompilerProgram, HelpListsTheOptions) {
    for (const std::string& args :
         std::vector<std::string>{"--help", "-h", "--manifest " + manifest_ + " --help"}) {
        const ProgramRun r = run(args + " 2>/dev/null");
        EXPECT_EQ(r.status, 0) << args << "\n" << r.output;
        // rfind with position 0 can match only at the very start, so nothing may be printed before
        // the usage.
        EXPECT_EQ(r.output.rfind("usage: qm_recompiler --manifest DIR (--rom FILE | --bios FILE)", 0), 0u)
            << args << "\n"
            << r.output;
        // The two leading spaces tie each match to the option list: in the usage line, "--manifest
        // DIR" follows a single space.
        for (const char* option :
             {"  --manifest DIR ", "  --rom FILE ", "  --bios FILE ", "  --out DIR ", "  --check ",
              "  --stamp FILE ", "  --all-rows ", "  --bios-identity ", "  --help, -h "})
            EXPECT_NE(r.output.find(option), std::string::npos) << args << ": " << option;
    }
}

TEST_F(RecompilerProgram, GeneratesWithProgressAndIdentity) {
    const std::string rom = std::string(QM_GUEST_DIR) + "/recompiler_thunks.bin";
    if (!fs::exists(rom)) GTEST_SKIP() << "the synthetic image was not built (no arm-none-eabi tools)";
    const std::string out = (dir_ / "out").string();
    const std::string stamp = (dir_ / "stamp").string();
    const ProgramRun r =
        run("--manifest " + manifest_ + " --rom " + rom + " --out " + out + " --stamp " + stamp);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[recompiler] [1/18] boot: 96 fragments"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[recompiler] [18/18] audio_save: 17 fragments"), std::string::npos);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(read_file(rom, &bytes, &error));
    // The identity is computed from the image itself, so the expected hashes follow the file when
    // it is rebuilt.
    const ImageIdentity id = identify(bytes);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", id.crc32);
    EXPECT_NE(r.output.find("expected ROM identity: SHA-1 " + id.sha1 + ", CRC-32 " + crc),
              std::string::npos);
    // The counts must agree with each other: 705 fragments + 31418 interpreter entries = 32123
    // symbols. A change to the thunk manifest can move them, as well as the progress lines above.
    EXPECT_NE(
        r.output.find("705 fragments, 32123 symbols, 31418 entries left to the interpreter; 20 of 20 files"),
        std::string::npos);
    for (const char* f : {"boot.c", "audio_save.c", "dispatch_table.c", "symbol_map.c"}) {
        EXPECT_TRUE(fs::exists(fs::path(out) / f)) << f;
    }
    // A second run changes nothing on disk.
    const ProgramRun again = run("--manifest " + manifest_ + " --rom " + rom + " --out " + out);
    // The first run reported 20 of 20 files; with the same inputs and output directory, the second
    // must find each one already up to date.
    EXPECT_NE(again.output.find("0 of 20 files changed"), std::string::npos) << again.output;
}

// A fact that does not fit its site: the program stops with the module, the
// fact and the pc, and writes nothing.
TEST_F(RecompilerProgram, StopsAtAFactItCannotApply) {
    const std::string rom = std::string(QM_GUEST_DIR) + "/recompiler_facts.bin";
    if (!fs::exists(rom)) GTEST_SKIP() << "the synthetic image was not built (no arm-none-eabi tools)";
    // The fact is altered in a copy, so the manifest in the source tree stays as it is for other
    // tests.
    const fs::path manifest = dir_ / "manifest";
    fs::copy(std::string(QM_SOURCE_DIR) + "/tests/recompiler/facts_manifest", manifest,
             fs::copy_options::recursive);
    const fs::path facts = manifest / "facts" / "game" / "alpha.csv";
    std::ifstream in(facts);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string good = "0x0800100A,1,far_branch,0x08001004,";
    // Stops here if the row has been reworded; otherwise replace() would be given npos and throw.
    ASSERT_NE(text.find(good), std::string::npos);
    // Only the stated target moves, from 0x08001004 to 0x08001006. The BL in the ROM still goes to
    // 0x08001004, which is the mismatch the message must report.
    text.replace(text.find(good), good.size(), "0x0800100A,1,far_branch,0x08001006,");
    std::ofstream(facts, std::ios::trunc) << text;

    const std::string out = (dir_ / "out").string();
    const ProgramRun r = run("--manifest " + manifest.string() + " --rom " + rom + " --out " + out);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("[recompiler] facts of alpha: far_branch at 0x0800100A (Thumb): expected a BL to "
                            "0x08001006, found one to 0x08001004"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(out)) << "nothing is written when a fact does not fit";
}

// A ROM word that does not fit (a code copy's source running past the end
// of the image, a jump table without the case its fact names): the program
// stops with the one line naming module, fact, pc, the word and its value,
// and writes nothing.
TEST_F(RecompilerProgram, StopsAtARomWordThatDoesNotFit) {
    const std::string good = std::string(QM_GUEST_DIR) + "/recompiler_facts.bin";
    if (!fs::exists(good)) GTEST_SKIP() << "the synthetic image was not built (no arm-none-eabi tools)";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(read_file(good, &bytes, &error)) << error;
    const std::string manifest = std::string(QM_SOURCE_DIR) + "/tests/recompiler/facts_manifest";
    // Each case overwrites one ROM word. In the first, a 32-byte copy from 0x087FFFF0 would end at
    // 0x08800010, 16 bytes past the image end. In the second, the word that locates the jump table
    // points to 0x08001418, where the search does not find the case.
    const struct {
        uint32_t word_at, value;
        const char* line;
    } kCases[] = {
        {0x08003400, 0x087FFFF0,
         "[recompiler] facts of alpha: code copy to 0x03000100 (32 bytes): expected the ROM word at "
         "0x08003400 "
         "to hold a source whose 32 bytes lie inside the image, found 0x087FFFF0 (the image ends at "
         "0x08800000)\n"},
        {0x08001B08, 0x08001418,
         "[recompiler] facts of alpha: jump_case at 0x08001B10 (Thumb): expected the table at 0x08001418 to "
         "hold "
         "the case in its first 1024 words, found it nowhere (the ROM word at 0x08001B08 holds "
         "0x08001418)\n"},
    };
    for (const auto& c : kCases) {
        // A fresh copy for each case, so the first patch cannot cause the second failure.
        std::vector<uint8_t> rom = bytes;
        // Stores the word little-endian at its offset from the ROM base: 0x087FFFF0 becomes the
        // bytes F0 FF 7F 08.
        for (int i = 0; i < 4; ++i) rom[c.word_at - kRomBase + i] = uint8_t(c.value >> (8 * i));
        const std::string out = (dir_ / "out").string();
        const ProgramRun r =
            run("--manifest " + manifest + " --rom " + write("misfit.gba", rom) + " --out " + out);
        EXPECT_EQ(r.status, 1) << r.output;
        // The expected text ends in a newline, so extra words after the message would fail the
        // test too.
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(out)) << "nothing is written when a ROM word does not fit";
    }
}

}  // namespace
