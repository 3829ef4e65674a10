// game.toml: the line grammar, every key's conversion, region overlays, path
// resolution, the failing keys, and the configuration-file pre-scan.
#include "session/game_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "support/scratch_dir.h"

namespace {

using tarnwick::Args;
namespace fs = std::filesystem;

// One load's outcome together with the settings it produced. The settings are kept even when ok is
// false, so a test can see how far a failed load got.
struct Loaded {
    bool ok;
    Args args;
    std::string error;
};

// Writes text as game.toml in dir and loads it into fresh Args, so no setting carries over from an
// earlier call. Other files already in dir stay there, which is how the tests place overlays under
// config/ before calling this.
Loaded load(const qmtest::TempDir& dir, const std::string& text) {
    Loaded l;
    l.args.config_path = dir.write("game.toml", text);
    l.ok = tarnwick::load_config(&l.args, &l.error);
    return l;
}

TEST(GameConfig, Grammar) {
    qmtest::TempDir dir;
    // Paths are compared as whole strings, so the expected folder is made absolute and normalised
    // first. The checks below capture it by reference, so it has to outlive them.
    const std::string folder = fs::absolute(dir.path()).lexically_normal().string();
    struct Case {
        const char* name;
        std::string text;
        // A std::function because some checks capture folder, which a plain function pointer could
        // not hold.
        std::function<bool(const Args&)> check;
    };
    // Each text sets one thing, and its check looks at the field that key would change. Widths
    // start from 240: widescreen = 16 gives 240 + 2 x 16 = 272, while 200 and -1 leave 240. A bare
    // a#b.gba is cut to a before it is joined to the folder, and quotes protect the hash. Flags
    // are matched by exact spelling: 1 and true switch on, yes and TRUE do not.
    const std::vector<Case> cases = {
        {"quoted hash kept", "[rom]\npath = \"a#b.gba\"\n",
         [&](const Args& a) { return a.rom_path == folder + "/a#b.gba"; }},
        {"bare hash cuts", "[rom]\npath = a#b.gba\n",
         [&](const Args& a) { return a.rom_path == folder + "/a"; }},
        {"spaced header", "[ video ]\nscreen = x\n", [](const Args& a) { return a.screen == "x"; }},
        {"header case matters", "[Video]\nscreen = x\n", [](const Args& a) { return a.screen.empty(); }},
        {"view_width too small ignored", "[video]\nview_width = 200\n",
         [](const Args& a) { return a.view_width == 240; }},
        {"widescreen negative ignored", "[video]\nwidescreen = -1\n",
         [](const Args& a) { return a.view_width == 240; }},
        {"widescreen", "[video]\nwidescreen = 16\n", [](const Args& a) { return a.view_width == 272; }},
        {"flag yes false", "[bios]\nhle = yes\n", [](const Args& a) { return !a.bios_hle; }},
        {"flag TRUE false", "[bios]\nhle = TRUE\n", [](const Args& a) { return !a.bios_hle; }},
        {"flag 1 true", "[bios]\nhle = 1\n", [](const Args& a) { return a.bios_hle; }},
        {"skip_intro false is 0", "[bios]\nskip_intro = false\n",
         [](const Args& a) { return a.bios_skip_intro == 0; }},
        {"save type any case", "[save]\ntype = \"FLASH1M\"\n",
         [](const Args& a) { return a.save_type == gba::SaveType::Flash1M; }},
        {"save type TBD changes nothing", "[save]\ntype = TBD\n", [](const Args& a) { return !a.save_type; }},
        {"save size hex", "[save]\nsize = 0x8000\n", [](const Args& a) { return a.save_size == 32768; }},
        {"sha1 lower-cased", "[rom]\nsha1 = \"ABCD\"\n", [](const Args& a) { return a.rom_sha1 == "abcd"; }},
        {"TBD clears sha1", "[rom]\nsha1 = \"TBD\"\n", [](const Args& a) { return a.rom_sha1.empty(); }},
        {"empty bios sha1 clears", "[bios]\nsha1 = \"\"\n",
         [](const Args& a) { return a.bios_sha1.empty(); }},
        {"crc32 rejected gives 0", "[rom]\ncrc32 = \"xyz\"\n",
         [](const Args& a) { return a.rom_crc32 == 0; }},
        {"crc32", "[bios]\ncrc32 = 0x81977335\n", [](const Args& a) { return a.bios_crc32 == 0x81977335u; }},
        {"later key wins", "[game]\nshort_name = a\nshort_name = b\n",
         [](const Args& a) { return a.short_name == "b"; }},
        {"key outside section ignored", "short_name = a\n",
         [](const Args& a) { return a.short_name.empty(); }},
        {"key of another section ignored", "[rom]\nscreen = x\n",
         [](const Args& a) { return a.screen.empty(); }},
        {"crlf lines", "[game]\r\nshort_name = crlf\r\n",
         [](const Args& a) { return a.short_name == "crlf"; }},
        {"dotted header selects nothing", "[rom.extra]\npath = x\n",
         [](const Args& a) { return a.rom_path.empty(); }},
        {"empty path changes nothing", "[bios]\npath = \"\"\n",
         [](const Args& a) { return a.bios_path.empty(); }},
        {"absolute path kept", "[bios]\npath = /abs/b.bin\n",
         [](const Args& a) { return a.bios_path == "/abs/b.bin"; }},
        {"relative path joined", "[rom]\npath = roms/game.gba\n",
         [&](const Args& a) { return a.rom_path == folder + "/roms/game.gba"; }},
        {"audio shadow", "[audio]\nshadow = true\n", [](const Args& a) { return a.audio_shadow; }},
    };
    // Every case must load successfully, including those with an unknown section or an unusable
    // number: such input is passed over or gives a default, not an error. EXPECT lets the
    // remaining cases run after a failure, and the name tells which one failed.
    for (const Case& c : cases) {
        Loaded l = load(dir, c.text);
        EXPECT_TRUE(l.ok) << c.name << ": " << l.error;
        EXPECT_TRUE(c.check(l.args)) << c.name;
    }
}

// Unlike the tolerated values in the grammar cases, a bad save type or save size stops the load
// with a message.
TEST(GameConfig, FailingKeys) {
    qmtest::TempDir dir;
    // The messages name the file by its absolute, normalised path, so the expected text is built
    // from the same form.
    const std::string file = fs::absolute(dir.path() / "game.toml").lexically_normal().string();
    // The type must be one of the four names as a whole: flash alone is not enough, and spaces
    // inside quotes are kept, so " sram " does not match. In 32k the trailing letter spoils the
    // whole number; it is not read as 32.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[save]\ntype = flash\n",
         "invalid [save].type value \"flash\" in " + file + " (expected sram|eeprom|flash512|flash1m)"},
        {"[save]\ntype = \" sram \"\n",
         "invalid [save].type value \" sram \" in " + file + " (expected sram|eeprom|flash512|flash1m)"},
        {"[save]\nsize = 32k\n", "invalid [save].size value in " + file},
    };
    for (const auto& [text, message] : cases) {
        Loaded l = load(dir, text);
        EXPECT_FALSE(l.ok) << text;
        EXPECT_EQ(l.error, message);
    }
    // Lines after the failing one are not read.
    Loaded l = load(dir, "[save]\nsize = bad\n[game]\nshort_name = late\n");
    // short_name is a valid key, so it can only be empty because loading stopped at the size line
    // before it.
    EXPECT_TRUE(l.args.short_name.empty());
}

TEST(GameConfig, MissingAndUnreadableFiles) {
    qmtest::TempDir dir;
    Args a;
    std::string error;
    a.config_path = "game.toml";  // the default may be absent
    // The working directory belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that run after this one.
    fs::path cwd = fs::current_path();
    // From here relative names resolve in the scratch folder, which holds no game.toml yet.
    fs::current_path(dir.path());
    EXPECT_TRUE(tarnwick::load_config(&a, &error));
    // Only the default name may be missing. This message repeats the path as it was given, while
    // those for a folder or a pipe give the absolute path.
    a.config_path = "other.toml";
    EXPECT_FALSE(tarnwick::load_config(&a, &error));
    EXPECT_EQ(error, "config file does not exist: other.toml");
    fs::create_directories(dir.path() / "folder.toml");
    a.config_path = "folder.toml";
    EXPECT_FALSE(tarnwick::load_config(&a, &error));
    // Worked out while the scratch folder is still the working directory, since fs::absolute
    // resolves against it.
    const std::string folder = fs::absolute("folder.toml").lexically_normal().string();
    EXPECT_EQ(error, "could not open config " + folder + ": " + folder + " is a directory, not a file");
    // A pipe is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo("pipe.toml", 0600), 0);
    a.config_path = "pipe.toml";
    EXPECT_FALSE(tarnwick::load_config(&a, &error));
    const std::string pipe = fs::absolute("pipe.toml").lexically_normal().string();
    EXPECT_EQ(error, "could not open config " + pipe + ": " + pipe +
                         " is not a regular file (a pipe, device or socket)");
    // An empty path means there is no file to read, and that counts as success. The error string
    // still comes from the pipe case, so only the result is checked.
    a.config_path = "";
    EXPECT_TRUE(tarnwick::load_config(&a, &error));
    fs::current_path(cwd);
}

// A configuration file is read only up to the size of a settings file: one
// of exactly that size is read (the key on its last line counts), one byte
// more is refused unread, for game.toml and its overlays alike.
TEST(GameConfig, SizeLimit) {
    // The filler is the limit less the length of the last section, 4194304 - 21 = 4194283 bytes,
    // so the two together are exactly 4194304. It is one '#' comment line followed by empty lines,
    // which set nothing.
    qmtest::TempDir dir;
    const std::string last = "[video]\nscreen = far\n";
    std::string text(tarnwick::kMaxConfigFileBytes - last.size(), '\n');
    text[0] = '#';
    Loaded l = load(dir, text + last);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.args.screen, "far");
    // One more newline makes 4194305 bytes. It would change no setting, so the size alone causes
    // the refusal.
    l = load(dir, text + last + "\n");
    EXPECT_FALSE(l.ok);
    const std::string main = dir.str("game.toml");
    EXPECT_EQ(l.error, "could not open config " + main + ": " + main + " is too large (4194305 bytes; a "
                       "configuration file holds at most 4194304)");
    // Now the overlay is one byte over while game.toml is tiny: an overlay that is refused fails
    // the whole load.
    dir.write("config/eu.toml", text + last + "#");
    l = load(dir, "[game]\ndefault_region = eu\n");
    EXPECT_FALSE(l.ok);
    EXPECT_NE(l.error.find("config/eu.toml is too large (4194305 bytes;"), std::string::npos) << l.error;
}

// The region and short name in game.toml select the overlays: the region's own file, then those
// named after the game and region, with the short name's underscore kept or dropped.
// config/eu.toml sets screen to eu, then alpha_beta_eu.toml replaces it with alpha_beta. The eu
// overlay also asks for region us and a new short name, yet the files already selected are still
// the ones applied, and us.toml does not take over the screen.
TEST(GameConfig, RegionOverlays) {
    qmtest::TempDir dir;
    dir.write("config/eu.toml", "[video]\nscreen = eu\n[game]\ndefault_region = us\nshort_name = renamed\n");
    dir.write("config/alpha_beta_eu.toml", "[video]\nscreen = alpha_beta\n[rom]\npath = roms/game.gba\n");
    dir.write("config/alphabeta_eu.toml", "[audio]\nshadow = 1\n");
    dir.write("config/us.toml", "[video]\nscreen = us\n");
    Loaded l = load(dir, "[game]\nshort_name = alpha_beta\ndefault_region = eu\n");
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.args.screen, "alpha_beta");  // applied in order, later wins
    EXPECT_TRUE(l.args.audio_shadow);
    EXPECT_EQ(l.args.short_name, "renamed");  // an overlay may rename, not reselect
    // A relative path in an overlay is joined to the overlay's own folder, config/, and not to the
    // folder of game.toml.
    EXPECT_EQ(l.args.rom_path,
              (fs::absolute(dir.path()).lexically_normal() / "config/roms/game.gba").string());

    // A value that fails in game.toml fails in an overlay too, and the load as a whole reports it.
    dir.write("config/eu.toml", "[save]\ntype = bogus\n");
    l = load(dir, "[game]\ndefault_region = eu\n");
    EXPECT_FALSE(l.ok);
}

TEST(GameConfig, PreScanChoosesTheFile) {
    // The first entry stands for the program name. The last choice wins, whether it is a bare name
    // or the value of --config, so swapping the two swaps the result. A --config with nothing
    // after it leaves the default.
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"q"}, "game.toml"},
        {{"q", "my.toml"}, "my.toml"},
        {{"q", "--rom", "x.toml"}, "game.toml"},  // a flag's value is never the file
        {{"q", "--config", "a.toml", "b.toml"}, "b.toml"},
        {{"q", "b.toml", "--config", "a.toml"}, "a.toml"},
        {{"q", "game.gba"}, "game.toml"},  // not a configuration file
        {{"q", "--config"}, "game.toml"},
    };
    // These argument lists have no null pointer at the end, so the count passed is the only bound
    // on the scan.
    for (const auto& [argv, want] : cases) {
        Args a;
        tarnwick::choose_config_path(static_cast<int>(argv.size()), argv.data(), &a);
        EXPECT_EQ(a.config_path, want);
    }
}

TEST(GameConfig, SessionFileReader) {
    qmtest::TempDir dir;
    std::vector<uint8_t> bytes;
    std::string error;
    // The length is given because the data begins with a zero byte: built from the literal alone,
    // the string would be empty.
    std::string p = dir.write("f.bin", std::string("\0\1\2", 3));
    ASSERT_TRUE(tarnwick::read_file(p, &bytes, &error));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 2}));
    // The same buffer and error string serve every call here, so each message is compared right
    // after the call that set it.
    EXPECT_FALSE(tarnwick::read_file(dir.str("nope"), &bytes, &error));
    EXPECT_EQ(error, "could not open " + dir.str("nope") + ": " + dir.str("nope") + " does not exist");
    EXPECT_FALSE(tarnwick::read_file(dir.str(), &bytes, &error));
    EXPECT_EQ(error, "could not open " + dir.str() + ": " + dir.str() + " is a directory, not a file");
    // A pipe is refused without being opened: opening it would wait for a writer.
    const std::string fifo = dir.str("pipe");
    // ASSERT, because without the pipe the reader would report a missing file and the comparison
    // below would mislead.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(tarnwick::read_file(fifo, &bytes, &error));
    EXPECT_EQ(error,
              "could not open " + fifo + ": " + fifo + " is not a regular file (a pipe, device or socket)");
}

}  // namespace
