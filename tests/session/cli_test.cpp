// The command line: every flag's accepted and rejected values, the value
// taker, positional arguments, and the text conversions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "session/args.h"
#include "session/run_options.h"

namespace {

using tarnwick::Args;

// One parse_cli run with its outcome. The accepted rows look at args once ok is true, and the
// rejected rows compare error with the full expected text.
struct Parsed {
    bool ok;
    // Starts from the defaults of Args itself, since parse() does not call init_args. The "no
    // arguments" row therefore sees frames at -1 and scale at 3 without any RunOptions involved.
    Args args;
    std::string error;
};

// Runs parse_cli on the words as a shell would pass them, with a program name put in front as
// argv[0]. The vector is taken by value so that the insert does not touch the caller's table row.
// Each call has a new Args, so no flag carries over from one row to the next.
Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "quillmoor");
    std::vector<const char*> argv;
    // The loop variable has to be a reference: c_str() of a per-iteration copy would dangle as
    // soon as the iteration ends. The pointers lead into words, so words must not change after
    // this loop, and nothing in the returned Args may keep a pointer into argv.
    for (const std::string& w : words) argv.push_back(w.c_str());
    Parsed p;
    // No null pointer is added after the last word, so parse_cli has to stop by the count and must
    // not look for an argv[argc] terminator.
    p.ok = tarnwick::parse_cli(static_cast<int>(argv.size()), argv.data(), &p.args, &p.error);
    return p;
}

// A command line that must parse, with a test of the resulting Args. The check gets the whole
// struct, so one row can cover side effects as well, such as --tcp turning quiet on.
struct GoodCase {
    const char* name;
    std::vector<std::string> words;
    std::function<bool(const Args&)> check;
};

// Each row is parsed on its own, and order matters within a row, where the later of two flags
// wins. --widescreen N and --view-width W both end up in view_width: N adds columns on both sides
// of the 240 wide screen, so 16 gives 240 + 2 * 16 = 272.
TEST(Cli, AcceptedValues) {
    const std::vector<GoodCase> cases = {
        {"no arguments", {}, [](const Args& a) { return a.frames == -1 && a.scale == 3 && !a.quiet; }},
        {"fullscreen alone", {"--fullscreen"}, [](const Args& a) { return a.fullscreen == 1; }},
        // Brought into range with a notice the session prints once.
        {"fullscreen=7 clamps",
         {"--fullscreen=7"},
         [](const Args& a) {
             // Comparing the whole vector also proves that there is exactly one notice, so a clamp
             // reported twice would fail here.
             return a.fullscreen == 2 &&
                    a.notices == std::vector<std::string>{"--fullscreen=7 is out of range 0..2; 2 (exclusive) is used"};
         }},
        {"fullscreen=-3 clamps",
         {"--fullscreen=-3"},
         [](const Args& a) {
             // The lower end clamps the same way, -3 to 0, and the notice names the mode that
             // value stands for.
             return a.fullscreen == 0 &&
                    a.notices == std::vector<std::string>{"--fullscreen=-3 is out of range 0..2; 0 (windowed) is used"};
         }},
        {"fullscreen beyond the 32-bit range clamps and is named as typed",
         {"--fullscreen=99999999999"},
         [](const Args& a) {
             // The notice must be built from the typed text. The converted number cannot supply
             // it, because parse_int brings 99999999999 down to 2147483647 and the message would
             // then show a number the user never entered.
             return a.fullscreen == 2 &&
                    a.notices == std::vector<std::string>{
                                     "--fullscreen=99999999999 is out of range 0..2; 2 (exclusive) is used"};
         }},
        {"fullscreen=1 says nothing", {"--fullscreen=1"}, [](const Args& a) { return a.notices.empty(); }},
        {"scale 1", {"--scale", "1"}, [](const Args& a) { return a.scale == 1; }},
        {"scale 9", {"--scale", "9"}, [](const Args& a) { return a.scale == 9; }},
        {"widescreen 16", {"--widescreen", "16"}, [](const Args& a) { return a.view_width == 272; }},
        {"later view-width wins",
         {"--widescreen", "16", "--view-width", "300"},
         [](const Args& a) { return a.view_width == 300; }},
        {"later widescreen wins",
         {"--view-width", "300", "--widescreen", "16"},
         [](const Args& a) { return a.view_width == 272; }},
        {"view-width hex", {"--view-width", "0x100"}, [](const Args& a) { return a.view_width == 256; }},
        {"steps octal", {"--steps", "010"}, [](const Args& a) { return a.steps == 8 && a.steps_set; }},
        {"frames at the 32-bit limit",
         {"--frames", "2147483647"},
         [](const Args& a) { return a.frames == 2147483647 && a.frames_set; }},
        {"volume 100", {"--volume", "100"}, [](const Args& a) { return a.volume == 100; }},
        {"linear filter 5", {"--linear-filter", "5"}, [](const Args& a) { return a.linear_filter; }},
        {"linear filter 0 after 1",
         {"--linear-filter", "1", "--linear-filter", "0"},
         [](const Args& a) { return !a.linear_filter; }},
        // Any whole number but 0 is on, as --help says, beyond 32 bits too.
        {"linear filter beyond the 32-bit range",
         {"--linear-filter", "0x100000000"},
         [](const Args& a) { return a.linear_filter; }},
        {"observe 65535",
         {"--tcp-observe", "65535"},
         [](const Args& a) { return a.tcp_observe_port == 65535; }},
        {"gyro 4", {"--gyro-sensitivity", "4"}, [](const Args& a) { return a.gyro_sensitivity == 4.0f; }},
        {"crc32 0X prefix",
         {"--rom-crc32", "0XdeadBEEF"},
         [](const Args& a) { return a.rom_crc32 == 0xDEADBEEF; }},
        {"crc32 empty turns the check off",
         {"--rom-crc32", ""},
         [](const Args& a) { return a.rom_crc32 == 0; }},
        {"rom-sha1 lower-cased",
         {"--rom-sha1", "ABCDEF"},
         [](const Args& a) { return a.rom_sha1 == "abcdef"; }},
        {"bios-sha1 lower-cased", {"--bios-sha1", "ABC"}, [](const Args& a) { return a.bios_sha1 == "abc"; }},
        {"screen model by name",
         {"--screen", "frontlit"},
         [](const Args& a) { return a.screen == "frontlit"; }},
        {"empty screen is the default", {"--screen", ""}, [](const Args& a) { return a.screen.empty(); }},
        {"tcp sets quiet", {"--tcp", "9000"}, [](const Args& a) { return a.tcp_port == 9000 && a.quiet; }},
        // A port is decimal even with a leading zero (base 0 made it octal 8).
        {"tcp 010 is port 10", {"--tcp", "010"}, [](const Args& a) { return a.tcp_port == 10; }},
        {"window sets quiet",
         {"--window"},
         [](const Args& a) { return a.windowed && a.window_explicit && a.quiet; }},
        {"no-window keeps quiet",
         {"--no-window"},
         [](const Args& a) { return !a.windowed && a.window_explicit && !a.quiet; }},
        {"last occurrence wins",
         {"--frames", "3", "--frames", "9"},
         [](const Args& a) { return a.frames == 9; }},
        {"save-path synonym", {"--save-path", "x.sav"}, [](const Args& a) { return a.save_path == "x.sav"; }},
        {"toml positional skipped",
         {"game.toml"},
         [](const Args& a) { return a.config_path == "game.toml"; }},
        {"config value consumed", {"--config", "other.toml"}, [](const Args& a) { return true; }},
        {"help asks for usage", {"--help"}, [](const Args& a) { return a.help; }},
        {"-h asks for usage", {"-h"}, [](const Args& a) { return a.help; }},
        {"intro switches",
         {"--bios-skip-intro", "--no-bios-skip-intro"},
         [](const Args& a) { return a.bios_skip_intro == 0; }},
        {"hle on then off", {"--bios-hle", "--no-bios-hle"}, [](const Args& a) { return !a.bios_hle; }},
    };
    for (const GoodCase& c : cases) {
        Parsed p = parse(c.words);
        // An EXPECT and not an ASSERT, so one refused row does not hide the results of the rows
        // after it. The parser's own message is printed with the row name.
        EXPECT_TRUE(p.ok) << c.name << ": " << p.error;
        // After a refusal args may be filled only up to the bad word, so checking it would add a
        // misleading second failure.
        if (p.ok) {
            EXPECT_TRUE(c.check(p.args)) << c.name;
        }
    }
}

// Messages are compared in full, so a changed wording or range has to be changed here too. The
// --widescreen limit follows from the width fitting an int: 240 + 2 * 1073741703 = 2147483646
// fits, while 1073741704 gives 2147483648, one past the maximum. --fullscreen clamps numbers that
// are out of range, yet an empty value is still refused.
TEST(Cli, RejectedValues) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--fullscreen="}, "invalid --fullscreen value (expected 0..2)"},
        {{"--widescreen", "-1"}, "invalid --widescreen value (expected 0 to 1073741703)"},
        {{"--widescreen", "1073741704"}, "invalid --widescreen value (expected 0 to 1073741703)"},
        {{"--view-width", "239"}, "invalid --view-width value (expected a width of 240 to 2147483647)"},
        {{"--volume", "101"}, "invalid --volume value (expected 0..100)"},
        {{"--volume", "-1"}, "invalid --volume value (expected 0..100)"},
        {{"--sharp-filter", "2"}, "invalid --sharp-filter value (expected 0 or 1)"},
        {{"--affine-filter", "x"}, "invalid --affine-filter value (expected 0 or 1)"},
        {{"--tcp-observe", "0"}, "invalid --tcp-observe value (expected a port of 1 to 65535)"},
        {{"--tcp-observe", "65536"}, "invalid --tcp-observe value (expected a port of 1 to 65535)"},
        {{"--gyro-sensitivity", "4.01"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
        {{"--gyro-sensitivity", "nan"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
        {{"--gyro-sensitivity", "inf"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
        {{"--gyro-sensitivity", "1x"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
        {{"--steps", "12a"}, "invalid --steps value (expected a count of 0 to 2147483647)"},
        // Taken as 0 steps, against --help's "0 or more".
        {{"--steps", "-1"}, "invalid --steps value (expected a count of 0 to 2147483647)"},
        {{"--frames", ""}, "invalid --frames value (expected a count of 0 to 2147483647)"},
        // A negative frame count would run without any limit.
        {{"--frames", "-5"}, "invalid --frames value (expected a count of 0 to 2147483647)"},
        // Beyond the 32-bit range a number was taken as the limit itself:
        // this count ran until stopped, the others as if they were in range.
        {{"--frames", "99999999999999999999"},
         "invalid --frames value (expected a count of 0 to 2147483647)"},
        {{"--frames", "2147483648"}, "invalid --frames value (expected a count of 0 to 2147483647)"},
        {{"--steps", "-99999999999"}, "invalid --steps value (expected a count of 0 to 2147483647)"},
        {{"--view-width", "99999999999"},
         "invalid --view-width value (expected a width of 240 to 2147483647)"},
        {{"--linear-filter", "abc"},
         "invalid --linear-filter value (expected a whole number: 0 off, any other on)"},
        {{"--scale", "big"}, "invalid --scale value (expected 1..9)"},
        // A window of no size, or many times the screen.
        {{"--scale", "0"}, "invalid --scale value (expected 1..9)"},
        {{"--scale", "-3"}, "invalid --scale value (expected 1..9)"},
        {{"--scale", "12"}, "invalid --scale value (expected 1..9)"},
        // An unknown screen model showed the raw picture without a word; the
        // value taker still takes a dashed word as the value.
        {{"--screen", "bogus"},
         "invalid --screen value bogus (expected raw, unlit, frontlit, backlit or classic)"},
        {{"--screen", "--quiet"},
         "invalid --screen value --quiet (expected raw, unlit, frontlit, backlit or classic)"},
        {{"--screen", "Frontlit"},
         "invalid --screen value Frontlit (expected raw, unlit, frontlit, backlit or classic)"},
        {{"--tcp", "0x"}, "invalid --tcp value (expected a port of 1 to 65535)"},
        // Out of range the port wrapped to another or ran with no server.
        {{"--tcp", "65536"}, "invalid --tcp value (expected a port of 1 to 65535)"},
        {{"--tcp", "-1"}, "invalid --tcp value (expected a port of 1 to 65535)"},
        {{"--tcp", "0"}, "invalid --tcp value (expected a port of 1 to 65535)"},
        // Ports in decimal digits only: these all were taken as port 80.
        {{"--tcp", "0x50"}, "invalid --tcp value (expected a port of 1 to 65535)"},
        {{"--tcp", "+80"}, "invalid --tcp value (expected a port of 1 to 65535)"},
        {{"--tcp", " 80"}, "invalid --tcp value (expected a port of 1 to 65535)"},
        {{"--tcp", "99999999999"}, "invalid --tcp value (expected a port of 1 to 65535)"},
        {{"--tcp-observe", "0x50"}, "invalid --tcp-observe value (expected a port of 1 to 65535)"},
        {{"--tcp-observe", "+80"}, "invalid --tcp-observe value (expected a port of 1 to 65535)"},
        {{"--save-path"}, "missing value for --save-path"},
        {{"--config"}, "missing value for --config"},
        {{"-x"}, "unknown argument -x"},
        {{""}, "unknown argument "},
        // Text that is not hexadecimal no longer turns the CRC check off.
        {{"--rom-crc32", "zz"}, "invalid --rom-crc32 value (expected up to 8 hexadecimal digits)"},
        {{"--rom-crc32", "123456789"}, "invalid --rom-crc32 value (expected up to 8 hexadecimal digits)"},
        {{"--rom-crc32", "-1"}, "invalid --rom-crc32 value (expected up to 8 hexadecimal digits)"},
        // A dropped ROM is a usage error, not a configuration file.
        {{"game.gba"},
         "unexpected argument game.gba (a configuration file must end in .toml; give a ROM with --rom)"},
    };
    for (const auto& [words, message] : cases) {
        Parsed p = parse(words);
        // The first word labels a failure. The empty() test keeps words[0] from being read on a
        // row without words.
        EXPECT_FALSE(p.ok) << (words.empty() ? "" : words[0]);
        EXPECT_EQ(p.error, message) << (words.empty() ? "" : words[0]);
    }
}

// The help's entry of an option: its lines from "  OPTION" to the next
// option or the end of its group, the continuation lines joined by spaces.
std::string help_entry(const std::string& help, const std::string& option) {
    // The newline and two spaces in front tie the match to the start of an option line, so a
    // mention of the option inside another entry is not found. The space behind it keeps an option
    // from matching a longer one that begins with the same text.
    const size_t at = help.find("\n  " + option + " ");
    // An empty entry makes the caller's search for its words fail, so an option that is absent
    // from the help shows up as a test failure.
    if (at == std::string::npos) return "";
    // at is the newline before the entry, so the text starts 3 characters on, and the search for
    // the line's end starts at at + 1 to avoid finding that same newline. With the newline at 1
    // and the next at 14, the entry is the 14 - 1 - 3 = 10 characters from 4. If no newline
    // follows, the length becomes huge and substr stops at the end of the text.
    std::string entry = help.substr(at + 3, help.find('\n', at + 1) - at - 3);
    // A continuation line is one indented by at least 26 spaces, the help's description column.
    // The next option has only two, which ends the loop, as does an empty line. When the newline
    // is the last character, line + 1 equals the size, which compare accepts as an empty range
    // that does not match. The text is taken from line + 27, past the newline and the indent, so a
    // phrase wrapped over two lines can still be found as one.
    for (size_t line = help.find('\n', at + 1);
         line != std::string::npos && help.compare(line + 1, 26, std::string(26, ' ')) == 0;
         line = help.find('\n', line + 1))
        entry += " " + help.substr(line + 27, help.find('\n', line + 1) - line - 27);
    return entry;
}

// Where an option refuses a value, the refusal names the values as --help
// does, and the values --help gives are taken: "--linear-filter abc" was
// refused as "expected 0 or 1" while --help said any whole number and 7 was
// taken.
TEST(Cli, RefusalsSayWhatTheHelpSays) {
    const std::string help = tarnwick::cli_usage_text("quillmoor");
    // One row ties three things together for an option: the words in --help, the values around its
    // limits, and the refusal text. A change to a range has to be made in all of them.
    const struct {
        std::string option;      // as the help's option column gives it
        std::string help_words;  // what the help's entry says of its values
        std::vector<std::string> taken;
        std::vector<std::string> refused;
        std::string refusal;
    } cases[] = {
        {"--linear-filter N",
         "0 off, any other whole number on",
         {"0", "1", "7", "-1", "0x10", "99999999999"},
         {"abc", "", "1.5", "on", "7 "},
         "invalid --linear-filter value (expected a whole number: 0 off, any other on)"},
        {"--widescreen N",
         "(0 to 1073741703;",
         {"0", "1073741703"},
         {"-1", "1073741704", "x"},
         "invalid --widescreen value (expected 0 to 1073741703)"},
        {"--view-width N",
         "(240 or more)",
         {"240", "2147483647"},
         {"239", "-240", "wide"},
         "invalid --view-width value (expected a width of 240 to 2147483647)"},
        {"--steps N",
         "(0 or more)",
         {"0", "2147483647"},
         {"-1", "x"},
         "invalid --steps value (expected a count of 0 to 2147483647)"},
        {"--frames N",
         "(0 or more)",
         {"0", "2147483647"},
         {"-1", "x"},
         "invalid --frames value (expected a count of 0 to 2147483647)"},
        {"--tcp-observe PORT",
         "(1..65535)",
         {"1", "65535"},
         {"0", "65536", "port"},
         "invalid --tcp-observe value (expected a port of 1 to 65535)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // The search is limited to the option's own entry because "(0 or more)" stands in both the
        // --steps and the --frames rows. Searching the whole help would let one option's text
        // satisfy the check for the other.
        EXPECT_NE(help_entry(help, c.option).find(c.help_words), std::string::npos)
            << help_entry(help, c.option) << "\n"
            << help;
        // Cuts the placeholder off, so "--linear-filter N" gives "--linear-filter", the word the
        // parser knows.
        const std::string flag = c.option.substr(0, c.option.find(' '));
        for (const std::string& v : c.taken)
            EXPECT_TRUE(parse({flag, v}).ok) << v << ": " << parse({flag, v}).error;
        // Every refused value of a row must give the same message, whether it is out of range or
        // not a number at all.
        for (const std::string& v : c.refused) {
            const Parsed p = parse({flag, v});
            EXPECT_FALSE(p.ok) << v;
            EXPECT_EQ(p.error, c.refusal) << v;
        }
    }
}

// Each listed flag is given as the last word, with nothing behind it. The walk must recognise it
// and ask for its value; an entry unknown to the walk would come back as "unknown argument", as -x
// does above.
TEST(Cli, EveryValueFlagIsListed) {
    // A value flag that the walk handles must be in the table the pre-scan
    // uses, or a value could be taken for a configuration file.
    for (std::string_view f : tarnwick::kCliValueFlags) {
        // The table holds string_views, which do not convert to std::string implicitly, hence the
        // explicit conversion here and in the message below.
        Parsed p = parse({std::string(f)});
        EXPECT_EQ(p.error, "missing value for " + std::string(f));
    }
}

// cli_wants_help looks at the words without regard to which flag takes which value. That differs
// from parse_cli, where a dashed word after --screen is consumed as its value. The counts passed
// below include the program name and must match the array lengths.
TEST(Cli, HelpIsFoundAnywhere) {
    // Also as a value: the input validation already let such a start through
    // without checking the files, so it must not start.
    const char* help[] = {"q", "--frames", "3", "-h"};
    const char* value[] = {"q", "--screen", "-h"};
    // The same shape as the case before with a plain word as the value, to show that the flag
    // alone does not count as a request for help.
    const char* none[] = {"q", "--screen", "x"};
    EXPECT_TRUE(tarnwick::cli_wants_help(4, help));
    EXPECT_TRUE(tarnwick::cli_wants_help(3, value));
    EXPECT_FALSE(tarnwick::cli_wants_help(3, none));
}

// The base follows the prefix: 0x1F is 31, and 010 is octal 8. Leading blanks are accepted,
// trailing ones are not. A number too large for an int still succeeds and comes back as the
// nearest limit, so true does not mean the number was in range; an option such as --frames, which
// refuses 99999999999, needs more than this result. The lowest int is written as -2147483647 - 1
// because 2147483648 does not fit an int literal.
TEST(TextConversions, ParseInt) {
    const std::vector<std::tuple<const char*, bool, int>> cases = {
        {"42", true, 42},
        {"-7", true, -7},
        {"0x1F", true, 31},
        {"010", true, 8},
        {" 5", true, 5},
        {"", false, 0},
        {"5 ", false, 0},
        {"1e3", false, 0},
        {"99999999999", true, 2147483647},
        {"-99999999999", true, -2147483647 - 1},
    };
    for (const auto& [text, ok, want] : cases) {
        // A marker that none of the rows expects as a result. On a refusal the output must still
        // hold it, so a caller's default survives bad text.
        int v = 1234;
        EXPECT_EQ(tarnwick::parse_int(text, &v), ok) << text;
        EXPECT_EQ(v, ok ? want : 1234) << text;
    }
}

// Failure is reported as 0, the same result as for a real zero. Since a rom_crc32 of 0 means the
// check is off, --rom-crc32 cannot rely on this value alone and must refuse text such as "zz"
// itself.
TEST(TextConversions, ParseHex) {
    EXPECT_EQ(tarnwick::parse_hex_u32("ff"), 0xFFu);
    EXPECT_EQ(tarnwick::parse_hex_u32("0XFFFFFFFF"), 0xFFFFFFFFu);
    // Nine digits, the first value past 32 bits: it yields 0 and is not held at 0xFFFFFFFF, unlike
    // parse_int, which stops at the limit.
    EXPECT_EQ(tarnwick::parse_hex_u32("100000000"), 0u);
    EXPECT_EQ(tarnwick::parse_hex_u32("-1"), 0u);
    // One bad character spoils the whole text; the valid digits "12" before it are not used.
    EXPECT_EQ(tarnwick::parse_hex_u32("12g"), 0u);
    // Blanks, tabs and newlines go from both ends, while the space between the letters stays.
    EXPECT_EQ(tarnwick::trim("  a b \t\n"), "a b");
    EXPECT_EQ(tarnwick::lower_ascii("AbC"), "abc");
}

// Covers the values Args has before any flag is read. Only the title and the ROM's two checksums
// are set, so the remaining expectations show what init_args fills in for options left at their
// defaults.
TEST(Cli, StartValuesComeFromTheRunOptions) {
    tarnwick::RunOptions o;
    o.game_title = "Title";
    o.expected_rom_sha1 = "ABCDEF";
    o.expected_rom_crc32 = 0x1234;
    Args a;
    tarnwick::init_args(&a, o);
    EXPECT_EQ(a.short_name, "Title");
    // Lower-cased here just as --rom-sha1 does it, so the hash has one form whichever way it was
    // supplied.
    EXPECT_EQ(a.rom_sha1, "abcdef");
    EXPECT_EQ(a.rom_crc32, 0x1234u);
    // Taken from the edition's own table and not written out, so the test holds whichever hash the
    // edition carries, provided it is stored in the form init_args produces.
    EXPECT_EQ(a.bios_sha1, tarnwick::edition_identity().bios_sha1);
    EXPECT_EQ(a.config_path, "game.toml");
}

}  // namespace
