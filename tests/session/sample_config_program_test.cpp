// The sample game.toml of docs/ as a user meets it: copied as game.toml into
// the folder the demo program is started from (where a start reads it), or
// named with --config where it lies in the source tree. The program takes it
// without a word: a headless frame ends with status 0 and prints exactly what
// the same start prints without the file, since every key the sample sets
// holds its default. The same start with one wrong line added to the copy is
// refused naming the file, so the copy is the file the program read. Beside
// that, in process, the sample leaves every setting at its start value; and
// every command the debug server's table and the touch layer answer, and
// every section and key the game.toml reader knows, is named in the
// documents (read from the source files, whose tables have a fixed shape).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "session/args.h"
#include "session/game_config.h"
#include "session/run_options.h"

namespace {

namespace fs = std::filesystem;
using qmtest::guest_file;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::vector<std::string> kNoScreen = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
                                            "SDL_AUDIODRIVER=dummy", "TARNWICK_NO_LAUNCHER="};

// The demo program placed in a folder of its own, started from that folder
// for one headless frame of the demo ROM, after `prepare` has put its files
// there.
qmtest::ProgramResult run_demo(const std::vector<std::string>& extra,
                               const std::function<void(const fs::path&)>& prepare = {}) {
    qmtest::TempDir dir;
    if (prepare) prepare(dir.path());
    std::vector<std::string> args = {"--rom",      guest_file("demo.gba"), "--bios", guest_file("bios.bin"),
                                     "--no-window", "--frames",             "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return qmtest::run_program(qmtest::session_program("quillmoor-demo"), args, dir, kNoScreen);
}

TEST(SampleConfig, TheDemoTakesTheSampleAsItsGameToml) {
    ASSERT_TRUE(fs::is_regular_file(QM_SAMPLE_GAME_TOML)) << QM_SAMPLE_GAME_TOML;
    if (!fs::exists(qmtest::session_program("quillmoor-demo")))
        GTEST_SKIP() << "quillmoor-demo is not built (no arm-none-eabi tools for the demo ROM)";
    const qmtest::ProgramResult without = run_demo({});
    ASSERT_EQ(without.status, 0) << without.out << without.err;

    // Placed where a start from the folder reads it.
    const qmtest::ProgramResult placed = run_demo({}, [](const fs::path& dir) {
        fs::copy_file(QM_SAMPLE_GAME_TOML, dir / "game.toml");
    });
    EXPECT_EQ(placed.status, 0) << placed.out << placed.err;
    EXPECT_EQ(placed.err, without.err) << "the sample made the program say something more";
    EXPECT_EQ(placed.out, without.out);

    // Named where it lies.
    const qmtest::ProgramResult named = run_demo({"--config", QM_SAMPLE_GAME_TOML});
    EXPECT_EQ(named.status, 0) << named.out << named.err;
    EXPECT_EQ(named.err, without.err);
    EXPECT_EQ(named.out, without.out);

    // The copy is the file the start reads: one wrong value in it is refused
    // with the file's name.
    const qmtest::ProgramResult spoilt = run_demo({}, [](const fs::path& dir) {
        fs::copy_file(QM_SAMPLE_GAME_TOML, dir / "game.toml");
        std::ofstream(dir / "game.toml", std::ios::app) << "\n[save]\ntype = \"bogus\"\n";
    });
    EXPECT_EQ(spoilt.status, 1) << spoilt.out << spoilt.err;
    EXPECT_NE(spoilt.err.find("invalid [save].type value \"bogus\" in "), std::string::npos) << spoilt.err;
    EXPECT_NE(spoilt.err.find("game.toml"), std::string::npos) << spoilt.err;
}

// The sample says that every key it sets holds its default: read in process
// over the start values, it changes none of them and names no region.
TEST(SampleConfig, TheSampleSetsEveryKeyToItsDefault) {
    const tarnwick::RunOptions options = tarnwick::game_run_options("");
    tarnwick::Args start;
    tarnwick::init_args(&start, options);
    tarnwick::Args read = start;
    std::string region = "unchanged", error;
    ASSERT_TRUE(tarnwick::apply_toml_file(QM_SAMPLE_GAME_TOML, &read, &region, &error)) << error;
    EXPECT_EQ(region, "");
    EXPECT_EQ(read.short_name, start.short_name);
    EXPECT_EQ(read.rom_path, start.rom_path);
    EXPECT_EQ(read.rom_sha1, start.rom_sha1);
    EXPECT_EQ(read.rom_crc32, start.rom_crc32);
    EXPECT_EQ(read.bios_path, start.bios_path);
    EXPECT_EQ(read.bios_sha1, start.bios_sha1);
    EXPECT_EQ(read.bios_crc32, start.bios_crc32);
    EXPECT_EQ(read.bios_hle, start.bios_hle);
    EXPECT_EQ(read.bios_hle_keep_intro, start.bios_hle_keep_intro);
    EXPECT_EQ(read.bios_skip_intro, start.bios_skip_intro);
    EXPECT_EQ(read.save_path, start.save_path);
    EXPECT_EQ(read.save_type.has_value(), start.save_type.has_value());
    EXPECT_EQ(read.save_size, start.save_size);
    EXPECT_EQ(read.screen, start.screen);
    EXPECT_EQ(read.view_width, start.view_width);
    EXPECT_EQ(read.resize_view, start.resize_view);
    EXPECT_EQ(read.sharp_filter, start.sharp_filter);
    EXPECT_EQ(read.affine_filter, start.affine_filter);
    EXPECT_EQ(read.audio_shadow, start.audio_shadow);
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.insert((*it)[1].str());
    return found;
}

// Each command of the table in src/debug/debug_commands.cpp ({"\"name\"",
// Needs::...}) and each touch command of src/host/touch_diag.cpp (cmd ==
// "name") has its entry, `name` in backquotes, in docs/debug-server.md.
TEST(SampleConfig, TheDebugServerDocumentNamesEveryCommand) {
    const std::string doc = read_text(QM_DEBUG_SERVER_DOC);
    ASSERT_FALSE(doc.empty()) << QM_DEBUG_SERVER_DOC;
    const std::set<std::string> table = matches(read_text(fs::path(QM_SOURCE_DIR) / "src/debug/debug_commands.cpp"),
                                                std::regex(R"re(\{"\\"([a-z0-9_]+)\\"",\s*Needs::)re"));
    const std::set<std::string> touch = matches(read_text(fs::path(QM_SOURCE_DIR) / "src/host/touch_diag.cpp"),
                                                std::regex(R"re(cmd == "([a-z0-9_]+)")re"));
    // Fewer than these means the tables changed shape and this reading no
    // longer finds them.
    ASSERT_GE(table.size(), 40u);
    ASSERT_GE(touch.size(), 15u);
    for (const std::set<std::string>* names : {&table, &touch}) {
        for (const std::string& name : *names)
            EXPECT_NE(doc.find("`" + name + "`"), std::string::npos) << name << " is not in debug-server.md";
    }
}

// Each section and key that src/session/game_config.cpp reads (name ==
// "section", and key == "name" under case Section::...) has its row in that
// section of docs/game-toml.md and its line, set or as a comment, in that
// section of the sample.
TEST(SampleConfig, TheGameTomlDocumentAndTheSampleNameEveryKey) {
    const std::string reader = read_text(fs::path(QM_SOURCE_DIR) / "src/session/game_config.cpp");
    std::map<std::string, std::set<std::string>> keys;  // section -> keys
    const std::regex case_line(R"re(case Section::([A-Za-z]+):)re"), key_test(R"re(key == "([a-z0-9_]+)")re");
    std::string section;
    std::istringstream lines(reader);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, case_line)) {
            section = m[1].str();
            for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (section == "none") section.clear();
        }
        for (std::sregex_iterator it(line.begin(), line.end(), key_test), end; it != end; ++it)
            if (!section.empty()) keys[section].insert((*it)[1].str());
    }
    ASSERT_EQ(keys.size(), 6u) << "the reader's sections were not found";
    size_t count = 0;
    for (const auto& [s, names] : keys) count += names.size();
    ASSERT_GE(count, 20u);

    // The document's part for a section runs from its "## [section]" heading
    // to the next heading of that level.
    const std::string doc = read_text(QM_GAME_TOML_DOC);
    auto doc_part = [&doc](const std::string& s) {
        const size_t at = doc.find("\n## [" + s + "]\n");
        if (at == std::string::npos) return std::string();
        const size_t next = doc.find("\n## ", at + 1);
        return doc.substr(at, next == std::string::npos ? std::string::npos : next - at);
    };
    // The sample's lines by section: "key = value" or "# key = value".
    std::map<std::string, std::set<std::string>> sample;
    {
        std::istringstream in(read_text(QM_SAMPLE_GAME_TOML));
        const std::regex header(R"re(^\[([a-z]+)\]\s*$)re"), entry(R"re(^#?\s*([a-z0-9_]+)\s*=)re");
        std::string current;
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, header))
                current = m[1].str();
            else if (!current.empty() && std::regex_search(line, m, entry))
                sample[current].insert(m[1].str());
        }
    }
    // And nothing else: the reader passes an unknown key over without a
    // word, so a misspelt one in the sample would never be noticed.
    for (const auto& [s, names] : sample) {
        const auto known = keys.find(s);
        for (const std::string& key : names)
            EXPECT_TRUE(known != keys.end() && known->second.count(key) == 1)
                << "the sample's [" << s << "] " << key << " is no key the reader knows";
    }
    for (const auto& [s, names] : keys) {
        const std::string part = doc_part(s);
        EXPECT_FALSE(part.empty()) << "no \"## [" << s << "]\" in game-toml.md";
        for (const std::string& key : names) {
            EXPECT_NE(part.find("| `" + key + "` |"), std::string::npos)
                << "[" << s << "] " << key << " has no row in game-toml.md";
            EXPECT_EQ(sample[s].count(key), 1u) << "[" << s << "] " << key << " is not in the sample";
        }
    }
}

}  // namespace
