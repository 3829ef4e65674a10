/*
 * Moves settings between an ini file and the settings block through one table, kSettings, that
 * both directions walk. Loading finds the row for each section and key and stores the value only
 * if it parses, so a missing or refused key leaves the field as the caller set it. Saving compares
 * the block with an earlier snapshot and hands each changed value to the ini writer as a single
 * key. Rows whose host option is off are skipped both ways, and both calls do nothing for another
 * system.
 */
#include "launcher/snes_settings.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/file_replace.h"
#include "launcher/ini_kv_write.h"

namespace {

enum class Kind { Integer, Boolean, Text, Output, VSync, Aspect };

// One ini key and the field it fills. The byte offset lets numbers, char arrays and elements of
// per-player arrays share one table.
struct Row {
    const char* section;
    const char* key;
    size_t offset;  // into RecompLauncherCSettings
    // Checked for Text rows only, where it counts the terminator; it must not exceed the real
    // array, since load copies up to this many bytes.
    size_t capacity;
    int32_t RecompLauncherCHostConfig::*condition;  // null: always
    Kind kind;
    // Both ends are included. Save tests them for every kind but Text; load reads them for Integer
    // only.
    int min, max;
};

#define FIELD(f) offsetof(RecompLauncherCSettings, f)
#define PLAYER(f, p) (offsetof(RecompLauncherCSettings, f) + sizeof(RecompLauncherCSettings::f[0]) * (p))
using H = RecompLauncherCHostConfig;

// The bound must equal the number of rows: a larger one would leave zeroed rows at the end, and
// load would pass their null section to strcasecmp.
const Row kSettings[26] = {
    {"Graphics", "WindowScale", FIELD(window_scale), 4, nullptr, Kind::Integer, 1, 8},
    {"Graphics", "Fullscreen", FIELD(fullscreen), 4, nullptr, Kind::Integer, 0, 2},
    {"Graphics", "IgnoreAspectRatio", FIELD(ignore_aspect_ratio), 4, nullptr, Kind::Boolean, 0, 1},
    {"Graphics", "LinearFiltering", FIELD(linear_filter), 4, nullptr, Kind::Boolean, 0, 1},
    {"Graphics", "OutputMethod", FIELD(output_method), 4, nullptr, Kind::Output, 0, 2},
    {"Graphics", "Shader", FIELD(shader_path), 512, &H::offer_shader, Kind::Text, 0, 0},
    {"Graphics", "DisplayAspect", FIELD(aspect_index), 4, &H::offer_display_aspect, Kind::Aspect, 0, 2},
    {"Graphics", "FrameBlend", FIELD(frame_blend), 4, &H::offer_frame_blend, Kind::Boolean, 0, 1},
    {"Graphics", "VSync", FIELD(vsync_mode), 4, &H::offer_vsync, Kind::VSync, 1, 3},
    {"Graphics", "Renderer", FIELD(renderer_id), 64, &H::offer_renderer, Kind::Text, 0, 0},
    {"Sound", "EnableAudio", FIELD(audio_enabled), 4, nullptr, Kind::Boolean, 0, 1},
    {"Sound", "AudioFreq", FIELD(audio_rate), 4, nullptr, Kind::Integer, 8000, 96000},
    {"Sound", "Volume", FIELD(volume_pct), 4, nullptr, Kind::Integer, 0, 100},
    {"Sound", "Msu1Enabled", FIELD(msu1_enabled), 4, &H::offer_msu1, Kind::Boolean, 0, 1},
    {"Sound", "Msu1Dir", FIELD(msu1_dir), 512, &H::offer_msu1, Kind::Text, 0, 0},
    {"General", "SkipLauncher", FIELD(skip_launcher), 4, nullptr, Kind::Boolean, 0, 1},
    {"General", "RunAhead", FIELD(run_ahead), 4, &H::offer_run_ahead, Kind::Integer, 0, 4},
    {"Rewind", "Enabled", FIELD(rewind_enabled), 4, &H::offer_rewind, Kind::Boolean, 0, 1},
    {"Rewind", "Depth", FIELD(rewind_depth), 4, &H::offer_rewind, Kind::Integer, 1, 600},
    {"Rewind", "Interval", FIELD(rewind_interval), 4, &H::offer_rewind, Kind::Integer, 1, 60},
    {"Controller", "SourceP1", PLAYER(input_source, 0), 4, nullptr, Kind::Integer, 0, 2},
    {"Controller", "SourceP2", PLAYER(input_source, 1), 4, nullptr, Kind::Integer, 0, 2},
    {"GamepadMap", "Deadzone", PLAYER(deadzone_pct, 0), 4, nullptr, Kind::Integer, 0, 100},
    {"GamepadMap", "DeadzoneP2", PLAYER(deadzone_pct, 1), 4, nullptr, Kind::Integer, 0, 100},
    {"Controller", "GuidP1", PLAYER(pad_guid, 0), 40, nullptr, Kind::Text, 0, 0},
    {"Controller", "GuidP2", PLAYER(pad_guid, 1), 40, nullptr, Kind::Text, 0, 0},
};

#undef FIELD
#undef PLAYER

// The index is the number held in the field, so the order of both lists must stay in step with
// parse().
constexpr const char* kOutputNames[3] = {"SDL", "SDL-Software", "OpenGL"};
constexpr const char* kAspectNames[3] = {"4:3", "8:7", "1:1"};

bool equal(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

std::string trim(const std::string& s) {
    const char* ws = " \t\n\r\v\f";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Reads the host flag through the row's member pointer; host must not be null, which both callers
// have checked by then.
bool applies(const Row& row, const RecompLauncherCHostConfig* host) {
    return !row.condition || host->*row.condition != 0;
}

// Only for rows that are not Text: the offset must lead to an int32_t.
int32_t* number_field(RecompLauncherCSettings* s, const Row& row) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + row.offset);
}
const int32_t* number_field(const RecompLauncherCSettings* s, const Row& row) {
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(s) + row.offset);
}
char* text_field(RecompLauncherCSettings* s, const Row& row) {
    return reinterpret_cast<char*>(s) + row.offset;
}
const char* text_field(const RecompLauncherCSettings* s, const Row& row) {
    return reinterpret_cast<const char*>(s) + row.offset;
}

bool parse_integer(const std::string& v, int min, int max, int32_t* out) {
    if (v.empty()) return false;
    // strtoll reports overflow through errno but never clears it, so an old error would refuse a
    // good number.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    // The whole text must be a number: "60" passes, "60x" and "1.5" do not, and out keeps its
    // value.
    if (*end != '\0' || errno != 0 || n < min || n > max) return false;
    *out = static_cast<int32_t>(n);
    return true;
}

bool parse(const Row& row, const std::string& v, int32_t* out) {
    switch (row.kind) {
        case Kind::Integer:
            return parse_integer(v, row.min, row.max, out);
        case Kind::Boolean:
            if (equal(v.c_str(), "true")) return *out = 1, true;
            if (equal(v.c_str(), "false")) return *out = 0, true;
            return parse_integer(v, 0, 1, out);
        case Kind::Output:
            for (int i = 0; i < 3; ++i)
                if (equal(v.c_str(), kOutputNames[i])) return *out = i, true;
            return false;
        // File and field number this differently: 0 in the file is 2 in the field, 1 is 1 and
        // "adaptive" is 3. Save turns them back the same way.
        case Kind::VSync:
            if (equal(v.c_str(), "adaptive")) return *out = 3, true;
            if (v == "0" || equal(v.c_str(), "false")) return *out = 2, true;
            if (v == "1" || equal(v.c_str(), "true")) return *out = 1, true;
            return false;
        // Each choice has three spellings, but save writes the ratio: "SquarePixels" loads as 1
        // and, once changed back to 1 from another choice, is written as "8:7".
        case Kind::Aspect:
            if (v == "4:3" || equal(v.c_str(), "CRT") || v == "0") return *out = 0, true;
            if (v == "8:7" || equal(v.c_str(), "SquarePixels") || v == "1") return *out = 1, true;
            if (v == "1:1" || equal(v.c_str(), "SquareFrame") || v == "2") return *out = 2, true;
            return false;
        case Kind::Text:
            return false;
    }
    return false;
}

const char* path_of(const RecompLauncherCHostConfig* host) {
    return (host->config_path && *host->config_path) ? host->config_path : "config.ini";
}

}  // namespace

bool launcher_settings_supported(const RecompLauncherCHostConfig* host) {
    return host && host->system_name && *host->system_name && equal(host->system_name, "SUPER NINTENDO");
}

void launcher_settings_load(RecompLauncherCSettings* settings, const RecompLauncherCHostConfig* host) {
    if (!settings || !launcher_settings_supported(host)) return;
    std::string bytes;
    if (!launcher::read_settings_file(path_of(host), &bytes, "[launcher]", "the default settings are shown"))
        return;
    std::string section;
    // False before the first header and after one without a closing bracket, so the keys there are
    // ignored rather than credited to the previous section.
    bool has_section = false;
    for (const std::string& raw : launcher::lines_of(bytes)) {
        // A line too long for the reader's 2048-byte buffer is skipped whole.
        if (raw.size() > 2046) continue;
        // Going through c_str() also ends the line at an embedded zero byte, so the value holds
        // none when it is copied below.
        const std::string line = trim(raw.c_str());
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            has_section = close != std::string::npos;
            // Text after the bracket is dropped: "[ Sound ] x" gives "Sound".
            section = has_section ? trim(line.substr(1, close - 1)).substr(0, 63) : "";
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !has_section) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        for (const Row& row : kSettings) {
            if (!equal(row.section, section.c_str()) || !equal(row.key, key.c_str()) || !applies(row, host))
                continue;
            // Text is taken whole, with any # or ;, since a path may contain them. A value that is
            // too long is ignored, not cut: 511 characters fit a capacity of 512. An empty value
            // clears the field.
            if (row.kind == Kind::Text) {
                if (value.size() < row.capacity)
                    std::memcpy(text_field(settings, row), value.c_str(), value.size() + 1);
            } else {
                int32_t parsed = 0;
                // Numbers and words may carry a trailing comment: "3 ; note" becomes "3". If
                // nothing is left, parse() fails and the field stays.
                const std::string cut = trim(value.substr(0, value.find_first_of("#;")));
                if (parse(row, cut, &parsed)) *number_field(settings, row) = parsed;
            }
            // A section and key pair occurs once in the table. If the file repeats a key, its last
            // valid value wins.
            break;
        }
    }
}

void launcher_settings_save(const RecompLauncherCSettings* current, const RecompLauncherCSettings* snapshot,
                            const RecompLauncherCHostConfig* host) {
    if (!current || !snapshot || !launcher_settings_supported(host)) return;
    const char* path = path_of(host);
    for (const Row& row : kSettings) {
        if (!applies(row, host)) continue;
        if (row.kind == Kind::Text) {
            const char* now = text_field(current, row);
            const char* before = text_field(snapshot, row);
            // Both texts must end inside their field, or strcmp would read on into the next one.
            if (!memchr(now, 0, row.capacity) || !memchr(before, 0, row.capacity)) continue;
            // A line break inside the value would start a new line in the ini file, so such a text
            // is not written.
            if (!std::strcmp(now, before) || std::strpbrk(now, "\r\n")) continue;
            launcher_ini_kv_write(path, row.section, row.key, now);
            continue;
        }
        const int32_t now = *number_field(current, row);
        // The range test also guards the name tables below, which are indexed with this number. A
        // value out of range leaves the file's old entry alone.
        if (now == *number_field(snapshot, row) || now < row.min || now > row.max) continue;
        char value[16];
        switch (row.kind) {
            case Kind::Output:
                std::snprintf(value, sizeof value, "%s", kOutputNames[now]);
                break;
            case Kind::Aspect:
                std::snprintf(value, sizeof value, "%s", kAspectNames[now]);
                break;
            case Kind::VSync:
                std::snprintf(value, sizeof value, "%s", now == 1 ? "1" : now == 2 ? "0" : "adaptive");
                break;
            default:
                std::snprintf(value, sizeof value, "%d", now);
                break;
        }
        launcher_ini_kv_write(path, row.section, row.key, value);
    }
    // The input source is also written as an on/off key per player, which load does not read. Only
    // source 2 counts as a gamepad: going from 1 to 2 for the first player writes SourceP1 = 2 and
    // EnableGamepad1 = true, while going from 0 to 1 writes false.
    for (int p = 0; p < 2; ++p)
        if (current->input_source[p] != snapshot->input_source[p])
            launcher_ini_kv_write(path, "GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2",
                                  current->input_source[p] == 2 ? "true" : "false");
}
