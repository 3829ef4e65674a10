// Per-game launch options that main fills once and hands, read only, to the
// pre-boot, the input validation and the session; and the identity of the
// edition this program was built for (which ROM and BIOS files it accepts).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

class HostOverlay;
struct TouchEvent;
struct Gesture;
struct TouchPointSnapshot;

// Which files an edition runs on. Each program is linked with exactly one
// edition, generated at build time (the demo and test editions compute the
// digests from their images; the game edition carries the retail BIOS digest
// and the ROM identity taken from the user's ROM when the game is generated).
struct EditionIdentity {
    const char* name;        // "game", "demo", or a test edition's name
    const char* title;       // the game title shown by the session and the window
    const char* bios_sha1;   // 40 lower-case hex digits
    uint32_t bios_crc32;     // 0: no CRC-32 requirement
    const char* bios_label;  // "Retail BIOS" for the game edition
    const char* rom_sha1;    // 40 lower-case hex digits
    uint32_t rom_crc32;      // 0: no CRC-32 requirement
    uint64_t rom_size;       // exact size the input validation requires
    const char* rom_label;   // "8 MiB USA/Europe AQME ROM" for the game edition
};

// Provided by the generated edition source linked into the program.
const EditionIdentity& edition_identity();

// The digest of the retail GBA BIOS, the BIOS identity of the game edition.
inline constexpr const char* kRetailBiosSha1 = "300c20df6731a33952ded8c436f7f186d25d3492";
inline constexpr uint32_t kRetailBiosCrc32 = 0x81977335u;

// What a game's frame-start callback sees of each new frame: the view's
// geometry and the I/O register image (1 KiB).
struct GameFrameInfo {
    uint64_t frame = 0;  // PPU frame number
    uint32_t view_width = 240;
    uint32_t margin_left = 0, margin_right = 0;
    uint32_t view_height = 160;
    uint32_t margin_top = 0, margin_bottom = 0;
    const uint8_t* io_regs = nullptr;
    uint64_t io_bytes = 0;
};

// One emulated frame of touch input for a game's touch handler: what the
// touch hub handed out this frame and the geometry it was measured in.
struct GameTouchFrame {
    uint64_t frame = 0;
    uint32_t clock_ms = 0;       // touch clock of the drain
    uint16_t host_keys = 0x3FF;  // KEYINPUT of the host, before synthesis
    uint16_t reserved = 0;
    int32_t view_w = 240, view_h = 160;
    uint32_t margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
    int32_t drawable_w = 0, drawable_h = 0;
    int32_t layout_x = 0, layout_y = 0, layout_w = 0, layout_h = 0;
    int32_t layout_scale = 0;
    float px_per_mm = 0.0f;
    float view_px_per_mm = 0.0f;
    int32_t inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;
    bool touch_pad_visible = false;
    const TouchEvent* events = nullptr;
    size_t event_count = 0;
    const Gesture* gestures = nullptr;
    size_t gesture_count = 0;
    const TouchPointSnapshot* points = nullptr;
    size_t point_count = 0;
};

struct RunOptions {
    const char* game_title = nullptr;
    const char* expected_rom_sha1 = nullptr;
    uint32_t expected_rom_crc32 = 0;
    uint16_t max_view_width = 0;
    uint16_t resize_max_width = 0;
    uint16_t resize_max_height = 0;
    bool resize_view_capable = false;
    uint8_t view_density_mode = 0;
    float density_scale = 0.0f;
    void (*view_policy)(int* lock_native, int* anchor_top) = nullptr;
    bool resume_suspend = false;
    bool window_resizable = false;
    bool show_fps = false;
    bool assist_tools_gated = false;
    bool assist_tools_default = false;
    uint8_t fast_forward_default = 0;
    uint8_t rewind_seconds = 0;
    uint8_t rewind_interval = 0;
    void (*on_widescreen_active)(uint32_t left, uint32_t right) = nullptr;
    void (*on_frame_start)(const GameFrameInfo& frame) = nullptr;
    // The keys the game presses from this frame's touch input (KEYINPUT
    // bits, active low; the low 10 bits are used).
    uint16_t (*touch_handler)(const GameTouchFrame& frame) = nullptr;
    uint32_t touch_claims = 0;
    int touch_pad_default = 0;
    void (*host_overlay)(HostOverlay* overlay) = nullptr;
    int (*tcp_command_hook)(const char* line, void (*sink)(void* user, const char* text),
                            void* user) = nullptr;
    void (*diagnostics_hook)(void (*sink)(void* user, const char* text), void* user) = nullptr;
    bool solar_sensor = false;
    uint8_t (*solar_provider)() = nullptr;
    float gyro_calibration = 0.0f;
    const char* region = nullptr;
    const char* config_file = nullptr;
    const char* config_ini_name = nullptr;
    const char* keybinds_ini_name = nullptr;
    const char* rom_cfg_name = nullptr;
    const char* bios_cfg_name = nullptr;
    const char* battery_save_path = nullptr;
    bool gyro_game = false;

    // Offers that only the launcher pre-boot reads; this edition offers none.
    const char* alt_rom_sha1 = nullptr;
    bool rom_patch_offered = false;
    bool assist_tools_offered = false;
    bool wide_view_offered = false;
    uint16_t wide_view_width = 0;
    bool adaptive_view_offered = false;
    bool gyro_offered = false;
    bool sharp_filter_offered = false;
    bool affine_filter_offered = false;
    uint8_t sharp_filter_default = 0;
    uint8_t affine_filter_default = 0;
    const char* const* aspect_labels = nullptr;
    const uint16_t* aspect_widths = nullptr;
    int aspect_count = 0;
};

// The options main sets for this game, with the identity of the edition.
RunOptions game_run_options(const char* battery_save_path);

}  // namespace tarnwick
