// --help of the game program as a user types it: the usage line names the
// program by its file's name, and every option the command line takes stands
// on its own line with what it does, and for a value the values it takes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "session/args.h"

namespace {

namespace fs = std::filesystem;

// The program started with argv[0] as given (possibly empty) and --help;
// its standard output.
std::string help_with_argv0(const std::string& program, const std::string& argv0,
                            const qmtest::TempDir& dir) {
    const std::string out = dir.str("argv0.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout)) _exit(126);
        std::string zero = argv0, help = "--help";
        char* argv[] = {zero.data(), help.data(), nullptr};
        execv(program.c_str(), argv);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? qmtest::TempDir::read(out) : "";
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(ProgramHelp, NamesTheProgramByItsFile) {
    qmtest::TempDir dir;
    const std::string placed = qmtest::place_program(qmtest::session_program("quillmoor-demo"), dir.path());
    ASSERT_FALSE(placed.empty());
    const std::string usage = " [options] [game.toml]";

    // By its path, and by the name of a copy found through PATH.
    qmtest::ProgramResult r = qmtest::run_program(placed, {"--help"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(first_line(r.out), "usage: quillmoor-demo" + usage);
    fs::create_directories(dir.path() / "bin");
    fs::copy_file(placed, dir.path() / "bin/my-game");
    r = qmtest::run_typed("my-game", {"-h"}, dir.str(), dir, {"PATH=" + dir.str("bin")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(first_line(r.out), "usage: my-game" + usage);
    // Started without a name, or under another one than its file's, it
    // gives its file's name.
    EXPECT_EQ(first_line(help_with_argv0(placed, "", dir)), "usage: quillmoor-demo" + usage);
    EXPECT_EQ(first_line(help_with_argv0(placed, "/some/where/qm", dir)), "usage: quillmoor-demo" + usage);
}

// The options part of the help: each entry is a line "  OPTION  what it
// does", what it does starting in column 27, with continuation lines
// indented to that column.
struct Entry {
    std::string option;
    std::string text;  // what the option does, continuation lines joined by spaces
};

std::vector<Entry> option_entries(const std::string& help, std::vector<std::string>* faults) {
    std::vector<Entry> entries;
    std::istringstream in(help);
    std::string line;
    bool options = false;
    const std::string indent(26, ' ');
    while (std::getline(in, line)) {
        if (line == "Files") options = true;
        if (line.rfind("Keys in the game window", 0) == 0) break;
        if (!options) continue;
        if (line.rfind(indent, 0) == 0 && line.size() > indent.size() && line[indent.size()] != ' ') {
            if (entries.empty())
                faults->push_back("a continuation without an option: " + line);
            else
                entries.back().text += " " + line.substr(indent.size());
        } else if (line.rfind("  -", 0) == 0) {
            const std::string option = line.substr(2, std::min<size_t>(line.size(), 24) - 2);
            const size_t end = option.find_last_not_of(' ');
            Entry e{option.substr(0, end + 1), line.size() > 26 ? line.substr(26) : ""};
            if (line.size() <= 26 || line.substr(24, 2) != "  " || line[26] == ' ')
                faults->push_back("nothing said of the option from column 27: " + line);
            if (e.option.find("  ") != std::string::npos)
                faults->push_back("more than one option on a line: " + line);
            entries.push_back(e);
        }
    }
    return entries;
}

// Whether the option column names flag as one of its options ("--x N",
// "--x, --y", "--x[=..]").
bool names_flag(const std::string& option, const std::string& flag) {
    for (size_t at = option.find(flag); at != std::string::npos; at = option.find(flag, at + 1)) {
        const bool starts = at == 0 || option[at - 1] == ' ';
        const size_t after = at + flag.size();
        const bool ends =
            after == option.size() || option[after] == ' ' || option[after] == ',' || option[after] == '[';
        if (starts && ends) return true;
    }
    return false;
}

TEST(ProgramHelp, EveryOptionSaysWhatItDoesAndWhatItTakes) {
    qmtest::TempDir dir;
    const qmtest::ProgramResult r =
        qmtest::run_program(qmtest::session_program("quillmoor-demo"), {"--help"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> faults;
    const std::vector<Entry> entries = option_entries(r.out, &faults);
    for (const std::string& f : faults) ADD_FAILURE() << f;
    ASSERT_GT(entries.size(), 30u) << r.out;

    // Every flag the command line takes, the value flags from the parser's
    // own table.
    std::vector<std::string> flags(tarnwick::kCliValueFlags.begin(), tarnwick::kCliValueFlags.end());
    for (const char* f :
         {"--quiet", "--window", "--no-window", "--bios-hle", "--no-bios-hle", "--bios-hle-keep-intro",
          "--bios-skip-intro", "--no-bios-skip-intro", "--fullscreen", "--resize-view", "--touch-emulation",
          "--view-density", "--launcher", "--no-launcher", "--help", "-h"})
        flags.push_back(f);
    for (const std::string& flag : flags) {
        bool found = false;
        for (const Entry& e : entries)
            found = found || names_flag(e.option, flag) ||
                    e.text.find("(also " + flag + ")") != std::string::npos;
        EXPECT_TRUE(found) << flag << " is not in the help";
    }

    // The values each option with a value takes, in its entry.
    const std::map<std::string, std::string> ranges = {
        {"--rom-sha1 HEX", "(40 hexadecimal digits)"},
        {"--rom-crc32 HEX", "(up to 8 hexadecimal digits)"},
        {"--bios-sha1 HEX", "(40 hexadecimal digits)"},
        {"--frames N", "(0 or more)"},
        {"--steps N", "(0 or more)"},
        {"--tcp PORT", "(1..65535)"},
        {"--tcp-observe PORT", "(1..65535)"},
        {"--scale 1..9", "window scale"},
        {"--fullscreen[=0..2]", "0 windowed, 1 borderless, 2 exclusive"},
        {"--screen NAME", "raw, unlit, frontlit, backlit, classic"},
        {"--volume 0..100", "in percent"},
        {"--linear-filter N", "0 off, any other whole number on"},
        {"--sharp-filter 0|1", "sharp scaling"},
        {"--affine-filter 0|1", "rotated and scaled backgrounds"},
        {"--view-width N", "(240 or more)"},
        {"--widescreen N", "(0 to 1073741703; the width is 240 + 2 x N)"},
        {"--gyro-sensitivity X", "(0.25..4)"},
    };
    for (const auto& [option, words] : ranges) {
        const Entry* entry = nullptr;
        for (const Entry& e : entries)
            if (e.option == option) entry = &e;
        ASSERT_NE(entry, nullptr) << option << "\n" << r.out;
        EXPECT_NE(entry->text.find(words), std::string::npos) << option << ": " << entry->text;
    }
}

}  // namespace
