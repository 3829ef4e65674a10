/*
 * Fills one game's options from the linked edition's identity and fixed values; callbacks and
 * other fields not set here keep their defaults from the header. Text is held by pointer, so
 * battery_save_path must outlive the options.
 */
#include "session/run_options.h"

namespace tarnwick {

RunOptions game_run_options(const char* battery_save_path) {
    const EditionIdentity& ed = edition_identity();
    RunOptions o;
    o.game_title = ed.title;
    o.expected_rom_sha1 = ed.rom_sha1;
    o.expected_rom_crc32 = ed.rom_crc32;
    o.max_view_width = 240;
    o.resize_max_width = 240;
    o.resize_max_height = 160;
    o.resize_view_capable = false;
    o.view_density_mode = 0;
    o.density_scale = 0.3f;
    o.resume_suspend = false;
    o.window_resizable = true;
    o.show_fps = false;
    o.assist_tools_gated = false;
    o.assist_tools_default = true;
    o.fast_forward_default = 4;
    // RewindHistory::depth_for turns 0 seconds into no history, whatever the interval.
    o.rewind_seconds = 0;
    o.rewind_interval = 15;
    o.touch_claims = 0;
    o.touch_pad_default = -1;
    o.solar_sensor = false;
    o.gyro_calibration = 1.0f;
    o.region = "USA/Europe";
    o.config_file = "game.toml";
    o.battery_save_path = battery_save_path;
    o.gyro_game = false;
    return o;
}

}  // namespace tarnwick
