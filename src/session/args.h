// The session's run settings (Args) and the command line that fills them,
// with the small text conversions shared by the command line and the game
// configuration reader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gba/rom_header.h"

namespace tarnwick {

struct RunOptions;

struct Args {
    std::string config_path = "game.toml";
    std::string short_name;
    std::string bios_path;
    std::string bios_sha1;  // the edition's expected BIOS digest until overridden
    uint32_t bios_crc32 = 0;
    std::string rom_path;
    std::string rom_sha1;
    uint32_t rom_crc32 = 0;
    std::string save_path;
    std::optional<gba::SaveType> save_type;
    uint64_t save_size = 0;
    int32_t steps = 0;
    int32_t frames = -1;
    int32_t scale = 3;
    int32_t tcp_port = 0;
    bool steps_set = false;
    bool frames_set = false;
    bool window_explicit = false;
    bool quiet = false;
    bool windowed = false;
    std::string dump_bmp;
    std::string dump_png;
    std::string load_state_path;
    std::string screen;
    int32_t fullscreen = 0;
    int32_t volume = 100;
    bool linear_filter = false;
    bool sharp_filter = false;
    bool affine_filter = false;
    float gyro_sensitivity = 0.25f;
    bool audio_shadow = false;
    bool bios_hle = false;
    bool bios_hle_keep_intro = false;
    int32_t bios_skip_intro = -1;
    int32_t view_width = 240;
    bool resize_view = false;
    bool touch_emulation = false;
    bool view_density = false;
    float view_zoom = 1.0f;
    int32_t tcp_observe_port = 0;
    bool help = false;  // --help or -h: print the usage and end with status 0
    // What the command line changed on the way in (a value brought into its
    // range), said once by the session when it starts.
    std::vector<std::string> notices;
};

// The window scales the command line accepts (the launcher keeps the same).
inline constexpr int32_t kMinWindowScale = 1;
inline constexpr int32_t kMaxWindowScale = 9;

// Every flag that takes a value. The value taker and the configuration-file
// pre-scan both rely on it, so a value flag missing here is a parse error.
inline constexpr std::array<std::string_view, 24> kCliValueFlags = {
    "--config",
    "--bios",
    "--rom",
    "--bios-sha1",
    "--rom-sha1",
    "--rom-crc32",
    "--steps",
    "--frames",
    "--scale",
    "--tcp",
    "--tcp-observe",
    "--dump-bmp",
    "--dump-png",
    "--load-state",
    "--view-width",
    "--widescreen",
    "--save",
    "--save-path",
    "--gyro-sensitivity",
    "--sharp-filter",
    "--linear-filter",
    "--affine-filter",
    "--screen",
    "--volume",
};

bool is_cli_value_flag(std::string_view arg);

// Start values, then the three values copied from the run options.
void init_args(Args* args, const RunOptions& options);

// Walks argv[1..argc-1] once. On the first problem stores one message in
// error (when given) and returns false.
bool parse_cli(int argc, const char* const* argv, Args* args, std::string* error);

// Whole-text integer in base 0 (decimal, 0x hexadecimal, leading-0 octal),
// saturated at the 32-bit limits. Leaves out untouched on failure.
bool parse_int(std::string_view text, int* out);
// Hexadecimal with an optional 0x; 0 for anything it rejects.
uint32_t parse_hex_u32(const std::string& text);
// Strict form for the command line: false when the text is not a whole
// hexadecimal number that fits 32 bits.
bool parse_hex_u32_strict(const std::string& text, uint32_t* out);
std::string lower_ascii(std::string text);
std::string trim(std::string_view text);

// The name the usage text gives the program: the base name of argv[0] (the
// program's file), or the edition's program name when argv[0] is empty or
// missing.
std::string cli_program_name(const char* argv0);
// The usage text printed for --help, naming the program as given.
std::string cli_usage_text(std::string_view program);

// True when any argument is --help or -h.
bool cli_wants_help(int argc, const char* const* argv);

// A positional argument names the configuration file only when it ends in
// ".toml"; anything else (a dropped ROM, a typo) is a usage error.
bool looks_like_config_file(std::string_view arg);

}  // namespace tarnwick
