#include "session/args.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "host/color_lut.h"
#include "session/run_options.h"

namespace tarnwick {

namespace {

constexpr int32_t kMaxWidescreen = 1073741703;  // 240 + 2N still fits an int32

// The colour correction's screen models, as --screen and --help name them.
constexpr const char* kScreenNamesText = "raw, unlit, frontlit, backlit or classic";
constexpr const char* kFullscreenNames[3] = {"windowed", "borderless", "exclusive"};

bool ends_with_ci(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char a = static_cast<char>(
            std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])));
        if (a != suffix[i]) return false;
    }
    return true;
}

}  // namespace

bool is_cli_value_flag(std::string_view arg) {
    for (std::string_view f : kCliValueFlags) {
        if (f == arg) return true;
    }
    return false;
}

bool looks_like_config_file(std::string_view arg) {
    return ends_with_ci(arg, ".toml");
}

void init_args(Args* args, const RunOptions& options) {
    *args = Args{};
    args->bios_sha1 = lower_ascii(edition_identity().bios_sha1 ? edition_identity().bios_sha1 : "");
    if (options.game_title && *options.game_title) args->short_name = options.game_title;
    if (options.expected_rom_sha1 && *options.expected_rom_sha1) {
        args->rom_sha1 = lower_ascii(options.expected_rom_sha1);
    }
    if (options.expected_rom_crc32 != 0) args->rom_crc32 = options.expected_rom_crc32;
}

bool parse_int(std::string_view text, int* out) {
    std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(begin, &end, 0);
    if (end == begin || *end != '\0') return false;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *out = static_cast<int>(v);
    return true;
}

bool parse_hex_u32_strict(const std::string& text, uint32_t* out) {
    size_t start = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) start = 2;
    const char* begin = text.c_str() + start;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(begin, &end, 16);
    if (end == begin || *end != '\0' || errno == ERANGE || v > 0xFFFFFFFFull) return false;
    // strtoull accepts a sign and wraps a negative value; neither is a CRC.
    for (const char* p = begin; p < end; ++p) {
        if (*p == '-') return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

uint32_t parse_hex_u32(const std::string& text) {
    uint32_t v = 0;
    return parse_hex_u32_strict(text, &v) ? v : 0;
}

std::string lower_ascii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return std::string(text.substr(b, e - b));
}

std::string cli_program_name(const char* argv0) {
    // main makes argv[0] the program's own file, so this is the name the
    // user finds it by; the edition's name when there is none.
    std::string_view name = argv0 ? argv0 : "";
    const size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (name.empty()) name = edition_identity().name ? edition_identity().name : "quillmoor";
    return std::string(name);
}

std::string cli_usage_text(std::string_view program) {
    return "usage: " + std::string(program) + " [options] [game.toml]\n" +
           "\n"
           "With no options, or with only --launcher, the launcher opens first. Any of\n"
           "--rom, --tcp, --steps, --frames, --no-window, --dump-bmp, --dump-png,\n"
           "--load-state or --help starts the game directly.\n"
           "\n"
           "Files\n"
           "  --rom PATH              the game ROM\n"
           "  --bios PATH             the GBA BIOS dump (16 KiB)\n"
           "  --config PATH           the game configuration file (default game.toml)\n"
           "  --rom-sha1 HEX          expected ROM SHA-1 (40 hexadecimal digits)\n"
           "  --rom-crc32 HEX         expected ROM CRC-32 (up to 8 hexadecimal digits)\n"
           "  --bios-sha1 HEX         expected BIOS SHA-1 (40 hexadecimal digits)\n"
           "  --save PATH             battery save file (also --save-path)\n"
           "  --load-state PATH       load a save state after start-up\n"
           "\n"
           "Run\n"
           "  --window, --no-window   run in a window or headless\n"
           "  --frames N              stop after N frames (0 or more)\n"
           "  --steps N               stop after N main-loop steps (0 or more)\n"
           "  --tcp PORT              headless debug server on 127.0.0.1:PORT (1..65535)\n"
           "  --tcp-observe PORT      debug server of a windowed session on 127.0.0.1:PORT\n"
           "                          (1..65535)\n"
           "  --dump-png PATH         write the final frame as PNG\n"
           "  --dump-bmp PATH         write the final frame as BMP\n"
           "  --quiet                 no status lines\n"
           "\n"
           "BIOS\n"
           "  --bios-hle              answer the BIOS calls with the program's own code\n"
           "                          (high-level emulation); skips the BIOS intro\n"
           "  --no-bios-hle           run the BIOS dump's own code (the default)\n"
           "  --bios-hle-keep-intro   with --bios-hle, still show the BIOS intro\n"
           "  --bios-skip-intro       start the game without the BIOS intro\n"
           "  --no-bios-skip-intro    show the BIOS intro, with --bios-hle too\n"
           "\n"
           "Picture and sound\n"
           "  --scale 1..9            window scale (the window is fitted to the screen)\n"
           "  --fullscreen[=0..2]     0 windowed, 1 borderless, 2 exclusive\n"
           "  --screen NAME           screen model: raw, unlit, frontlit, backlit, classic\n"
           "  --volume 0..100         sound volume in percent (default 100)\n"
           "  --linear-filter N       smooth (linear) scaling of the picture: 0 off,\n"
           "                          any other whole number on\n"
           "  --sharp-filter 0|1      sharp scaling: enlarge by a whole factor, then scale\n"
           "                          smoothly to fit the window\n"
           "  --affine-filter 0|1     smooth the rotated and scaled backgrounds of a\n"
           "                          widened view\n"
           "  --view-width N          width of a widened view in pixels (240 or more)\n"
           "  --widescreen N          widen the view by N pixels on each side (0 to\n"
           "                          1073741703; the width is 240 + 2 x N)\n"
           "  --resize-view           let the view follow the window's shape\n"
           "  --view-density          size that view by the screen's pixel density\n"
           "                          (this game keeps its 240 x 160 picture whatever\n"
           "                          the four view options above ask)\n"
           "  --touch-emulation       the mouse acts as a finger on the touch controls\n"
           "  --gyro-sensitivity X    tilt sensitivity for cartridges with a gyro sensor\n"
           "                          (0.25..4)\n"
           "\n"
           "Launcher\n"
           "  --launcher              open the launcher (even with \"Skip launcher on boot\")\n"
           "  --no-launcher           start from the remembered ROM and BIOS without the\n"
           "                          launcher and without its saved settings; so does\n"
           "                          TARNWICK_NO_LAUNCHER set to anything not empty and\n"
           "                          not starting with 0\n"
           "  --help, -h              this text\n"
           "\n"
           "Keys in the game window (the buttons from keybinds.ini [player1], the\n"
           "hotkeys from config.ini [KeyMap]; these are the defaults)\n"
           "  Arrow keys              D-pad\n"
           "  X, Z                    A, B\n"
           "  Return, Right Shift     Start, Select\n"
           "  C, V                    L, R\n"
           "  F1..F9                  load quick-save slot 1..9\n"
           "  Shift+F1..F9            save quick-save slot 1..9\n"
           "  Tab or 2 (held)         fast-forward\n"
           "  Shift+P                 pause\n"
           "  F                       frames-per-second readout in the title bar\n"
           "  Alt+Return              fullscreen\n"
           "  Keypad +, Keypad -      volume up, down\n"
           "  Escape                  quit (the battery save is written)\n";
}

bool cli_wants_help(int argc, const char* const* argv) {
    // Anywhere, as the pre-boot and the input validation look for it: a run
    // that skipped the validation for --help must not go on to start.
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i] ? argv[i] : "";
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

namespace {

// One walk of the command line. Each step below answers for one group of
// flags, in the order of the flag table: Unmatched when the argument is none
// of its flags, Failed with the message stored, or Done.
enum class Match { Unmatched, Done, Failed };

// Whether text that parse_int takes lies within the 32-bit range it
// saturates at.
bool fits_int(const std::string& text) {
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 0);
    return errno != ERANGE && v >= INT_MIN && v <= INT_MAX;
}

struct CliWalk {
    int argc;
    const char* const* argv;
    Args* args;
    std::string* error;
    int i = 1;
    std::string arg;    // the argument as typed
    std::string value;  // the value taken by the last value flag

    Match fail(const std::string& msg) {
        if (error) *error = msg;
        return Match::Failed;
    }
    // The next argument, whatever it looks like, is the value of a value flag.
    bool take() {
        if (!is_cli_value_flag(arg)) {
            fail("internal: value flag " + arg + " is missing from kCliValueFlags");
            return false;
        }
        if (i + 1 >= argc) {
            fail("missing value for " + arg);
            return false;
        }
        ++i;
        value = argv[i] ? argv[i] : "";
        return true;
    }
    // On the command line a number beyond the 32-bit range is refused
    // rather than taken as the nearest limit: "--frames 99999999999999999999"
    // would otherwise run for ever.
    Match take_int(int* out, const char* bad) {
        if (!take()) return Match::Failed;
        int v = 0;
        if (!parse_int(value, &v) || !fits_int(value)) return fail(bad);
        *out = v;
        return Match::Done;
    }
    // A port in decimal digits only: "0x50", "+80" or " 80" name no port a
    // user means, and "010" would be port 8.
    Match take_port(int* out, const char* bad) {
        if (!take()) return Match::Failed;
        if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos)
            return fail(bad);
        int v = 0;
        for (const char c : value) v = v * 10 + (c - '0');
        if (v < 1 || v > 65535) return fail(bad);
        *out = v;
        return Match::Done;
    }
    Match take_text(std::string* field) {
        if (!take()) return Match::Failed;
        *field = value;
        return Match::Done;
    }
};

// The files and their identities.
Match parse_file_flag(CliWalk& w) {
    Args& a = *w.args;
    if (w.arg == "--config") return w.take() ? Match::Done : Match::Failed;
    if (w.arg == "--bios") return w.take_text(&a.bios_path);
    if (w.arg == "--rom") return w.take_text(&a.rom_path);
    if (w.arg == "--bios-sha1" || w.arg == "--rom-sha1") {
        if (!w.take()) return Match::Failed;
        (w.arg == "--bios-sha1" ? a.bios_sha1 : a.rom_sha1) = lower_ascii(w.value);
        return Match::Done;
    }
    if (w.arg == "--rom-crc32") {
        if (!w.take()) return Match::Failed;
        // Text that is not a hexadecimal number would turn the check off
        // silently; only an empty value means "no CRC-32".
        uint32_t v = 0;
        if (!w.value.empty() && !parse_hex_u32_strict(w.value, &v)) {
            return w.fail("invalid --rom-crc32 value (expected up to 8 hexadecimal digits)");
        }
        a.rom_crc32 = v;
        return Match::Done;
    }
    return Match::Unmatched;
}

// The run limits, the debug servers and the final-frame dumps.
Match parse_run_flag(CliWalk& w) {
    Args& a = *w.args;
    int v = 0;
    Match m = Match::Unmatched;
    if (w.arg == "--steps" || w.arg == "--frames") {
        const bool steps = w.arg == "--steps";
        // A negative frame count would mean "no limit" to the loop, the
        // opposite of what a count asks for; --help gives both as 0 or more.
        const std::string bad =
            "invalid " + w.arg + " value (expected a count of 0 to " + std::to_string(INT_MAX) + ")";
        if ((m = w.take_int(&v, bad.c_str())) != Match::Done) return m;
        if (v < 0) return w.fail(bad);
        (steps ? a.steps : a.frames) = v;
        (steps ? a.steps_set : a.frames_set) = true;
        return Match::Done;
    }
    if (w.arg == "--scale") {
        // Beyond the range the window would be a sliver or many times the
        // screen; the window is fitted to the screen besides.
        const std::string bad = "invalid --scale value (expected " + std::to_string(kMinWindowScale) + ".." +
                                std::to_string(kMaxWindowScale) + ")";
        if ((m = w.take_int(&v, bad.c_str())) != Match::Done) return m;
        if (v < kMinWindowScale || v > kMaxWindowScale) return w.fail(bad);
        a.scale = v;
        return Match::Done;
    }
    if (w.arg == "--tcp") {
        // Out of range, the port would wrap to another (or no) port.
        const char* bad = "invalid --tcp value (expected a port of 1 to 65535)";
        if ((m = w.take_port(&v, bad)) != Match::Done) return m;
        a.tcp_port = v;
        a.quiet = true;
        return Match::Done;
    }
    if (w.arg == "--dump-bmp") return w.take_text(&a.dump_bmp);
    if (w.arg == "--dump-png") return w.take_text(&a.dump_png);
    if (w.arg == "--load-state") return w.take_text(&a.load_state_path);
    if (w.arg == "--tcp-observe") {
        const char* bad = "invalid --tcp-observe value (expected a port of 1 to 65535)";
        if ((m = w.take_port(&v, bad)) != Match::Done) return m;
        a.tcp_observe_port = v;
        return Match::Done;
    }
    return Match::Unmatched;
}

// The view: its width and how it follows the window.
Match parse_view_flag(CliWalk& w) {
    Args& a = *w.args;
    int v = 0;
    Match m = Match::Unmatched;
    if (w.arg == "--view-width") {
        const std::string bad =
            "invalid --view-width value (expected a width of 240 to " + std::to_string(INT_MAX) + ")";
        if ((m = w.take_int(&v, bad.c_str())) != Match::Done) return m;
        if (v < 240) return w.fail(bad);
        a.view_width = v;
        return Match::Done;
    }
    if (w.arg == "--widescreen") {
        const std::string bad =
            "invalid --widescreen value (expected 0 to " + std::to_string(kMaxWidescreen) + ")";
        if ((m = w.take_int(&v, bad.c_str())) != Match::Done) return m;
        if (v < 0 || v > kMaxWidescreen) return w.fail(bad);
        a.view_width = 240 + 2 * v;
        return Match::Done;
    }
    if (w.arg == "--resize-view") {
        a.resize_view = true;
    } else if (w.arg == "--touch-emulation") {
        a.touch_emulation = true;
    } else if (w.arg == "--view-density") {
        a.view_density = true;
    } else {
        return Match::Unmatched;
    }
    return Match::Done;
}

// The battery save, the window, the filters and the sound.
Match parse_host_flag(CliWalk& w) {
    Args& a = *w.args;
    int v = 0;
    Match m = Match::Unmatched;
    if (w.arg == "--save" || w.arg == "--save-path") return w.take_text(&a.save_path);
    if (w.arg == "--screen") {
        if (!w.take()) return Match::Failed;
        // A name the colour correction does not know would show the raw
        // picture without a word; empty asks for the default.
        runtime::ScreenKind kind{};
        if (!w.value.empty() && !runtime::screen_kind_from_name(w.value, kind)) {
            return w.fail("invalid --screen value " + w.value + " (expected " + kScreenNamesText + ")");
        }
        a.screen = w.value;
        return Match::Done;
    }
    if (w.arg == "--fullscreen") {
        a.fullscreen = 1;
        return Match::Done;
    }
    if (w.arg.rfind("--fullscreen=", 0) == 0) {
        if (!parse_int(std::string_view(w.arg).substr(13), &v)) {
            return w.fail("invalid --fullscreen value (expected 0..2)");
        }
        a.fullscreen = v < 0 ? 0 : (v > 2 ? 2 : v);
        if (a.fullscreen != v) {
            // As typed: beyond the 32-bit range the number is not v.
            a.notices.push_back(w.arg + " is out of range 0..2; " + std::to_string(a.fullscreen) + " (" +
                                kFullscreenNames[a.fullscreen] + ") is used");
        }
        return Match::Done;
    }
    if (w.arg == "--volume") {
        const char* bad = "invalid --volume value (expected 0..100)";
        if ((m = w.take_int(&v, bad)) != Match::Done) return m;
        if (v < 0 || v > 100) return w.fail(bad);
        a.volume = v;
        return Match::Done;
    }
    if (w.arg == "--linear-filter") {
        // Any whole number, as --help says, beyond the 32-bit range too: one
        // taken as the nearest limit is still not 0.
        if (!w.take()) return Match::Failed;
        if (!parse_int(w.value, &v))
            return w.fail("invalid --linear-filter value (expected a whole number: 0 off, any other on)");
        a.linear_filter = v != 0;
        return Match::Done;
    }
    if (w.arg == "--sharp-filter" || w.arg == "--affine-filter") {
        const std::string bad = "invalid " + w.arg + " value (expected 0 or 1)";
        if ((m = w.take_int(&v, bad.c_str())) != Match::Done) return m;
        if (v != 0 && v != 1) return w.fail(bad);
        (w.arg == "--sharp-filter" ? a.sharp_filter : a.affine_filter) = v != 0;
        return Match::Done;
    }
    if (w.arg == "--gyro-sensitivity") {
        const char* bad = "invalid --gyro-sensitivity value (expected 0.25..4.00)";
        if (!w.take()) return Match::Failed;
        const char* b = w.value.c_str();
        char* e = nullptr;
        float x = std::strtof(b, &e);
        if (e == b || *e != '\0' || !std::isfinite(x) || x < 0.25f || x > 4.0f) return w.fail(bad);
        a.gyro_sensitivity = x;
        return Match::Done;
    }
    return Match::Unmatched;
}

// The switches without a value: quiet, the BIOS mode, window or headless.
Match parse_switch(CliWalk& w) {
    Args& a = *w.args;
    const std::string& s = w.arg;
    if (s == "--quiet") {
        a.quiet = true;
    } else if (s == "--bios-hle" || s == "--no-bios-hle") {
        a.bios_hle = s == "--bios-hle";
    } else if (s == "--bios-hle-keep-intro") {
        a.bios_hle_keep_intro = true;
    } else if (s == "--bios-skip-intro" || s == "--no-bios-skip-intro") {
        a.bios_skip_intro = s == "--bios-skip-intro" ? 1 : 0;
    } else if (s == "--window") {
        a.windowed = true;
        a.window_explicit = true;
        a.quiet = true;
    } else if (s == "--no-window") {
        a.windowed = false;
        a.window_explicit = true;
    } else if (s == "--help" || s == "-h") {
        a.help = true;
    } else {
        return Match::Unmatched;
    }
    return Match::Done;
}

// What no flag claimed: a configuration file name, or a usage error.
Match parse_positional(CliWalk& w) {
    if (w.arg.empty() || w.arg[0] == '-') return w.fail("unknown argument " + w.arg);
    // The configuration pre-scan has used a .toml name already; any other
    // bare argument is most likely a ROM given without --rom.
    if (!looks_like_config_file(w.arg)) {
        return w.fail("unexpected argument " + w.arg +
                      " (a configuration file must end in .toml; give a ROM with --rom)");
    }
    return Match::Done;
}

}  // namespace

bool parse_cli(int argc, const char* const* argv, Args* args, std::string* error) {
    CliWalk w{argc, argv, args, error, 1, {}, {}};
    for (; w.i < argc; ++w.i) {
        w.arg = argv[w.i] ? argv[w.i] : "";
        Match m = Match::Unmatched;
        for (Match (*step)(CliWalk&) : {parse_file_flag, parse_run_flag, parse_view_flag, parse_host_flag,
                                        parse_switch, parse_positional}) {
            m = step(w);
            if (m != Match::Unmatched) break;
        }
        if (m == Match::Failed) return false;
    }
    return true;
}

}  // namespace tarnwick
