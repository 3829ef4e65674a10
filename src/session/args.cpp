#include "session/args.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "session/run_options.h"

namespace tarnwick {

namespace {

constexpr int32_t kMaxWidescreen = 1073741703;  // 240 + 2N still fits an int32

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

const char* cli_usage_text() {
    return "usage: quillmoor [options] [game.toml]\n"
           "\n"
           "Files\n"
           "  --rom PATH              the game ROM\n"
           "  --bios PATH             the GBA BIOS dump (16 KiB)\n"
           "  --config PATH           the game configuration file (default game.toml)\n"
           "  --rom-sha1 HEX          expected ROM SHA-1\n"
           "  --rom-crc32 HEX         expected ROM CRC-32\n"
           "  --bios-sha1 HEX         expected BIOS SHA-1\n"
           "  --save PATH             battery save file (also --save-path)\n"
           "  --load-state PATH       load a save state after start-up\n"
           "\n"
           "Run\n"
           "  --window, --no-window   run in a window or headless\n"
           "  --frames N              stop after N frames\n"
           "  --steps N               stop after N main-loop steps\n"
           "  --tcp PORT              headless debug server on 127.0.0.1:PORT\n"
           "  --tcp-observe PORT      observe server of a windowed session\n"
           "  --dump-png PATH         write the final frame as PNG\n"
           "  --dump-bmp PATH         write the final frame as BMP\n"
           "  --quiet                 no status lines\n"
           "  --bios-hle, --no-bios-hle, --bios-hle-keep-intro\n"
           "  --bios-skip-intro, --no-bios-skip-intro\n"
           "\n"
           "Picture and sound\n"
           "  --scale N  --fullscreen[=0..2]  --screen NAME  --volume 0..100\n"
           "  --linear-filter N  --sharp-filter 0|1  --affine-filter 0|1\n"
           "  --view-width N  --widescreen N  --resize-view  --view-density\n"
           "  --touch-emulation  --gyro-sensitivity 0.25..4\n"
           "\n"
           "  --launcher              open the launcher\n"
           "  --help, -h              this text\n";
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

bool parse_cli(int argc, const char* const* argv, Args* args, std::string* error) {
    auto fail = [&](const std::string& msg) {
        if (error) *error = msg;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        std::string value;
        auto take = [&](const char* lookup) -> bool {
            if (!is_cli_value_flag(lookup)) {
                return fail(std::string("internal: value flag ") + lookup +
                            " is missing from kCliValueFlags");
            }
            if (i + 1 >= argc) return fail("missing value for " + arg);
            ++i;
            value = argv[i] ? argv[i] : "";
            return true;
        };
        auto take_int = [&](const char* flag, int* out, const char* bad) -> bool {
            if (!take(flag)) return false;
            if (!parse_int(value, out)) return fail(bad);
            return true;
        };

        if (arg == "--config") {
            if (!take("--config")) return false;
        } else if (arg == "--bios") {
            if (!take("--bios")) return false;
            args->bios_path = value;
        } else if (arg == "--rom") {
            if (!take("--rom")) return false;
            args->rom_path = value;
        } else if (arg == "--bios-sha1") {
            if (!take("--bios-sha1")) return false;
            args->bios_sha1 = lower_ascii(value);
        } else if (arg == "--rom-sha1") {
            if (!take("--rom-sha1")) return false;
            args->rom_sha1 = lower_ascii(value);
        } else if (arg == "--rom-crc32") {
            if (!take("--rom-crc32")) return false;
            // Text that is not a hexadecimal number would turn the check
            // off silently; only an empty value means "no CRC-32".
            uint32_t v = 0;
            if (!value.empty() && !parse_hex_u32_strict(value, &v)) {
                return fail("invalid --rom-crc32 value (expected up to 8 hexadecimal digits)");
            }
            args->rom_crc32 = v;
        } else if (arg == "--steps") {
            int v = 0;
            if (!take_int("--steps", &v, "invalid --steps value")) return false;
            args->steps = v;
            args->steps_set = true;
        } else if (arg == "--frames") {
            int v = 0;
            if (!take_int("--frames", &v, "invalid --frames value")) return false;
            args->frames = v;
            args->frames_set = true;
        } else if (arg == "--scale") {
            int v = 0;
            if (!take_int("--scale", &v, "invalid --scale value")) return false;
            args->scale = v;
        } else if (arg == "--tcp") {
            int v = 0;
            if (!take_int("--tcp", &v, "invalid --tcp value")) return false;
            args->tcp_port = v;
            args->quiet = true;
        } else if (arg == "--dump-bmp") {
            if (!take("--dump-bmp")) return false;
            args->dump_bmp = value;
        } else if (arg == "--dump-png") {
            if (!take("--dump-png")) return false;
            args->dump_png = value;
        } else if (arg == "--load-state") {
            if (!take("--load-state")) return false;
            args->load_state_path = value;
        } else if (arg == "--view-width") {
            int v = 0;
            const char* bad = "invalid --view-width value (expected >= 240)";
            if (!take_int("--view-width", &v, bad)) return false;
            if (v < 240) return fail(bad);
            args->view_width = v;
        } else if (arg == "--resize-view") {
            args->resize_view = true;
        } else if (arg == "--touch-emulation") {
            args->touch_emulation = true;
        } else if (arg == "--view-density") {
            args->view_density = true;
        } else if (arg == "--tcp-observe") {
            int v = 0;
            const char* bad = "invalid --tcp-observe port";
            if (!take_int("--tcp-observe", &v, bad)) return false;
            if (v < 1 || v > 65535) return fail(bad);
            args->tcp_observe_port = v;
        } else if (arg == "--widescreen") {
            int v = 0;
            const char* bad = "invalid --widescreen value (expected >= 0)";
            if (!take_int("--widescreen", &v, bad)) return false;
            if (v < 0 || v > kMaxWidescreen) return fail(bad);
            args->view_width = 240 + 2 * v;
        } else if (arg == "--save" || arg == "--save-path") {
            if (!take(arg == "--save" ? "--save" : "--save-path")) return false;
            args->save_path = value;
        } else if (arg == "--screen") {
            if (!take("--screen")) return false;
            args->screen = value;
        } else if (arg == "--fullscreen") {
            args->fullscreen = 1;
        } else if (arg.rfind("--fullscreen=", 0) == 0) {
            int v = 0;
            if (!parse_int(std::string_view(arg).substr(13), &v)) {
                return fail("invalid --fullscreen value (expected 0..2)");
            }
            args->fullscreen = v < 0 ? 0 : (v > 2 ? 2 : v);
        } else if (arg == "--volume") {
            int v = 0;
            const char* bad = "invalid --volume value (expected 0..100)";
            if (!take_int("--volume", &v, bad)) return false;
            if (v < 0 || v > 100) return fail(bad);
            args->volume = v;
        } else if (arg == "--linear-filter") {
            int v = 0;
            if (!take_int("--linear-filter", &v, "invalid --linear-filter value (expected 0 or 1)"))
                return false;
            args->linear_filter = v != 0;
        } else if (arg == "--sharp-filter") {
            int v = 0;
            const char* bad = "invalid --sharp-filter value (expected 0 or 1)";
            if (!take_int("--sharp-filter", &v, bad)) return false;
            if (v != 0 && v != 1) return fail(bad);
            args->sharp_filter = v != 0;
        } else if (arg == "--affine-filter") {
            int v = 0;
            const char* bad = "invalid --affine-filter value (expected 0 or 1)";
            if (!take_int("--affine-filter", &v, bad)) return false;
            if (v != 0 && v != 1) return fail(bad);
            args->affine_filter = v != 0;
        } else if (arg == "--gyro-sensitivity") {
            const char* bad = "invalid --gyro-sensitivity value (expected 0.25..4.00)";
            if (!take("--gyro-sensitivity")) return false;
            const char* b = value.c_str();
            char* e = nullptr;
            float x = std::strtof(b, &e);
            if (e == b || *e != '\0' || !std::isfinite(x) || x < 0.25f || x > 4.0f) return fail(bad);
            args->gyro_sensitivity = x;
        } else if (arg == "--quiet") {
            args->quiet = true;
        } else if (arg == "--bios-hle") {
            args->bios_hle = true;
        } else if (arg == "--no-bios-hle") {
            args->bios_hle = false;
        } else if (arg == "--bios-hle-keep-intro") {
            args->bios_hle_keep_intro = true;
        } else if (arg == "--bios-skip-intro") {
            args->bios_skip_intro = 1;
        } else if (arg == "--no-bios-skip-intro") {
            args->bios_skip_intro = 0;
        } else if (arg == "--window") {
            args->windowed = true;
            args->window_explicit = true;
            args->quiet = true;
        } else if (arg == "--no-window") {
            args->windowed = false;
            args->window_explicit = true;
        } else if (arg == "--help" || arg == "-h") {
            args->help = true;
        } else if (!arg.empty() && arg[0] != '-') {
            // The configuration pre-scan has used a .toml name already; any
            // other bare argument is most likely a ROM given without --rom.
            if (!looks_like_config_file(arg)) {
                return fail("unexpected argument " + arg +
                            " (a configuration file must end in .toml; give a ROM with --rom)");
            }
        } else {
            return fail("unknown argument " + arg);
        }
    }
    return true;
}

}  // namespace tarnwick
