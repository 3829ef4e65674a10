/*
 * Picks a configuration file from the command line and copies its settings into Args, one line at
 * a time. choose_config_path has to run before load_config, which reads the path it stored.
 * load_config applies the main file first and then the overlays for the region that file names, so
 * a later file overrides an earlier one key by key. An error stops the load, and settings applied
 * up to that point stay in Args. read_file stands apart: it loads a binary file whole and shares
 * only the file-kind check.
 */
#include "session/game_config.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "gba/save_config.h"
#include "runtime/regular_file.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

bool exists_quietly(const fs::path& p) {
    // The error_code form does not throw; a path that cannot be examined simply counts as absent.
    std::error_code ec;
    return fs::exists(p, ec);
}

bool flag_value(const std::string& v) {
    // The match is exact, so anything else, such as "True", "yes" or an empty value, turns the
    // flag off without an error.
    return v == "true" || v == "1";
}

// Cuts the line at the first '#' outside double quotes. Quotes toggle; there
// are no escapes.
std::string strip_comment(const std::string& line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // With path = "a#b" # note, the first '#' is inside quotes and stays, and the cut falls
        // before the second. A quote left open protects the rest of the line.
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == '#' && !quoted) return line.substr(0, i);
    }
    return line;
}

// The value as a message may show it: control bytes (a NUL would end the
// message there) as \xHH.
std::string printable(const std::string& value) {
    std::string out;
    // Unsigned, so that the bytes of UTF-8 letters, 0x80 and up, compare above 0x20 and pass
    // through unchanged.
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

void choose_config_path(int argc, const char* const* argv, Args* args) {
    // The last match wins, whether it came from --config or as a bare file name. A --config with
    // nothing after it is ignored.
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i] ? argv[i] : "";
        if (a == "--config" && i + 1 < argc) {
            args->config_path = argv[i + 1] ? argv[i + 1] : "";
            ++i;
        } else if (is_cli_value_flag(a) && i + 1 < argc) {
            // Steps over the flag's value, which might otherwise look like a configuration file
            // and be taken for one.
            ++i;
        } else if (!a.empty() && a[0] != '-' && looks_like_config_file(a)) {
            args->config_path = std::string(a);
        }
    }
}

std::string resolve_config_path(const fs::path& folder, const std::string& value) {
    fs::path v(value);
    // Relative values count from the configuration file's folder, not the working directory:
    // ../saves/a.sav in /cfg becomes /saves/a.sav. The normalising works on the text alone and
    // does not look at the disk.
    fs::path joined = v.is_absolute() ? v : folder / v;
    return joined.lexically_normal().string();
}

bool apply_toml_file(const fs::path& path, Args* args, std::string* default_region, std::string* error) {
    // A pipe would wait for a writer forever; a folder has no lines.
    const std::string problem = file_kind_problem(path.string());
    if (!problem.empty() && problem.find("does not exist") == std::string::npos) {
        if (error) *error = "could not open config " + path.string() + ": " + problem;
        return false;
    }
    // Read whole, up to a limit: a huge file (one long line) would otherwise
    // be read into memory before the first line is looked at.
    std::string bytes;
    const FileReadResult read = read_regular_file(path.string(), kMaxConfigFileBytes, &bytes);
    if (!read.ok()) {
        if (error) {
            *error = "could not open config " + path.string();
            if (read.status == FileReadStatus::too_large)
                *error += ": " + path.string() + " is too large (" + std::to_string(read.size) +
                          " bytes; a configuration file holds at most " + std::to_string(kMaxConfigFileBytes) +
                          ")";
            else if (read.status == FileReadStatus::not_regular)
                *error += ": " + path.string() + " is not a regular file (a pipe, device or socket)";
            else
                *error += " (" + read.reason() + ")";
        }
        return false;
    }
    std::istringstream in(bytes);
    const fs::path folder = path.parent_path();
    // Keys before the first header, or under an unknown one, fall into None and are skipped, so
    // they cannot land in the section above.
    enum class Section { None, Game, Bios, Rom, Save, Video, Audio } section = Section::None;

    std::string raw;
    bool first_line = true;
    while (std::getline(in, raw)) {
        // A byte-order mark some editors put first is not part of the text.
        if (first_line && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        first_line = false;
        std::string line = trim(strip_comment(raw));
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string name = trim(std::string_view(line).substr(1, line.size() - 2));
            if (name == "game")
                section = Section::Game;
            else if (name == "bios")
                section = Section::Bios;
            else if (name == "rom")
                section = Section::Rom;
            else if (name == "save")
                section = Section::Save;
            else if (name == "video")
                section = Section::Video;
            else if (name == "audio")
                section = Section::Audio;
            else
                section = Section::None;
            continue;
        }
        // Only the first '=' splits the line, so a value may contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(std::string_view(line).substr(0, eq));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        // The size check keeps a lone quote from counting as both ends. Trimming came earlier, so
        // blanks inside the quotes survive.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // From here TBD acts as an empty value, whose effect depends on the key: a path, save type
        // or save size keeps its earlier setting, a flag turns off, and a text setting is cleared.
        if (value == "TBD") value.clear();

        // A NUL inside a path would make the system open the file named by
        // the text before it: the file is refused instead.
        auto set_path = [&](std::string* field) {
            if (value.find('\0') != std::string::npos) return false;
            // An empty path is no error and leaves the field alone, so an overlay cannot clear a
            // path the main file set.
            if (!value.empty()) *field = resolve_config_path(folder, value);
            return true;
        };
        auto bad_path = [&](const char* section) {
            if (error) {
                *error = std::string("invalid [") + section + "].path value \"" + printable(value) +
                         "\" in " + path.string() + " (a NUL byte in a path)";
            }
            return false;
        };
        auto set_int = [&](int32_t lo, int32_t hi, auto apply) {
            int v = 0;
            // A number that does not parse or is out of range is dropped silently, and the field
            // keeps its value.
            if (parse_int(value, &v) && v >= lo && v <= hi) apply(v);
        };

        switch (section) {
            case Section::Game:
                if (key == "short_name")
                    args->short_name = value;
                else if (key == "default_region" && default_region)
                    *default_region = value;
                break;
            case Section::Bios:
                if (key == "path") {
                    if (!set_path(&args->bios_path)) return bad_path("bios");
                } else if (key == "sha1")
                    args->bios_sha1 = lower_ascii(value);
                else if (key == "crc32")
                    args->bios_crc32 = value.empty() ? 0 : parse_hex_u32(value);
                else if (key == "hle")
                    args->bios_hle = flag_value(value);
                else if (key == "hle_keep_intro")
                    args->bios_hle_keep_intro = flag_value(value);
                else if (key == "skip_intro")
                    args->bios_skip_intro = flag_value(value) ? 1 : 0;
                break;
            case Section::Rom:
                if (key == "path") {
                    if (!set_path(&args->rom_path)) return bad_path("rom");
                } else if (key == "sha1")
                    args->rom_sha1 = lower_ascii(value);
                else if (key == "crc32")
                    args->rom_crc32 = value.empty() ? 0 : parse_hex_u32(value);
                break;
            case Section::Save:
                if (key == "path") {
                    if (!set_path(&args->save_path)) return bad_path("save");
                } else if (key == "type") {
                    // This break leaves the switch, not just the if, and reading goes on with the
                    // next line.
                    if (value.empty()) break;
                    gba::SaveType t;
                    if (!parse_save_type(value, &t)) {
                        if (error) {
                            *error = "invalid [save].type value \"" + printable(value) + "\" in " +
                                     path.string() + " (expected sram|eeprom|flash512|flash1m)";
                        }
                        return false;
                    }
                    args->save_type = t;
                } else if (key == "size") {
                    if (value.empty()) break;
                    const char* b = value.c_str();
                    char* e = nullptr;
                    errno = 0;
                    // Base 0 accepts 32768, 0x8000 and octal 0100000 alike. errno is cleared first
                    // because strtoull sets it only on overflow; trailing text, as in 64K, is
                    // refused by the check on e.
                    unsigned long long v = std::strtoull(b, &e, 0);
                    if (e == b || *e != '\0' || errno == ERANGE) {
                        if (error) *error = "invalid [save].size value in " + path.string();
                        return false;
                    }
                    args->save_size = v;
                }
                break;
            // view_width and widescreen write the same field, so the later line wins. widescreen =
            // 24 gives 240 + 2 * 24 = 288; its upper limit gives 2147483646, which still fits an
            // int.
            case Section::Video:
                if (key == "screen")
                    args->screen = value;
                else if (key == "view_width")
                    set_int(240, INT32_MAX, [&](int v) { args->view_width = v; });
                else if (key == "resize_view")
                    args->resize_view = flag_value(value);
                else if (key == "sharp_filter")
                    args->sharp_filter = flag_value(value);
                else if (key == "affine_filter")
                    args->affine_filter = flag_value(value);
                else if (key == "widescreen")
                    set_int(0, 1073741703, [&](int v) { args->view_width = 240 + 2 * v; });
                break;
            case Section::Audio:
                if (key == "shadow") args->audio_shadow = flag_value(value);
                break;
            case Section::None:
                break;
        }
    }
    return true;
}

bool load_config(Args* args, std::string* error) {
    if (args->config_path.empty()) return true;
    const fs::path given(args->config_path);
    if (!exists_quietly(given)) {
        // Only the plain name game.toml may be missing, and the settings then stay as they are.
        // Any other name that is not there is an error.
        if (args->config_path == "game.toml") return true;
        if (error) *error = "config file does not exist: " + args->config_path;
        return false;
    }
    std::error_code ec;
    // An absolute path makes the paths resolved against its folder absolute too, so they hold even
    // if the working directory changes later.
    fs::path main = fs::absolute(given, ec);
    if (ec) main = given;
    main = main.lexically_normal();
    std::string region;
    if (!apply_toml_file(main, args, &region, error)) return false;
    if (region.empty()) return true;

    const fs::path overlays = main.parent_path() / "config";
    // The order runs from general to specific. Region eu with short name my_game tries eu.toml,
    // my_game_eu.toml and mygame_eu.toml. The short name may come from the main file, which has
    // been applied by now.
    std::vector<fs::path> list = {overlays / (region + ".toml")};
    if (!args->short_name.empty()) {
        list.push_back(overlays / (args->short_name + "_" + region + ".toml"));
        std::string stripped;
        for (char c : args->short_name) {
            if (c != '_') stripped += c;
        }
        // Without an underscore both names are equal, and the same file would be applied twice.
        if (stripped != args->short_name) list.push_back(overlays / (stripped + "_" + region + ".toml"));
    }
    for (const fs::path& p : list) {
        if (!exists_quietly(p)) continue;
        // The null region means an overlay's default_region is ignored, so overlays cannot pull in
        // further ones. An absent overlay is skipped, but one that exists and fails ends the load.
        if (!apply_toml_file(p, args, nullptr, error)) return false;
    }
    return true;
}

std::string file_kind_problem(const std::string& path) {
    // An empty result means a regular file. Nothing is opened here, so asking about a pipe cannot
    // block.
    if (path.empty()) return "no file name given";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return path + " does not exist";
        return "cannot access " + path + " (" + std::strerror(errno) + ")";
    }
    if (S_ISDIR(st.st_mode)) return path + " is a directory, not a file";
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file (a pipe, device or socket)";
    return "";
}

bool read_file(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
    const std::string problem = file_kind_problem(path);
    if (!problem.empty()) {
        if (error) *error = "could not open " + path + ": " + problem;
        return false;
    }
    // Opening at the end lets tellg give the size before the buffer is allocated.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) {
        if (error) *error = "could not open " + path + " (" + std::strerror(errno) + ")";
        return false;
    }
    std::streamoff size = f.tellg();
    if (size < 0) {
        if (error) *error = "could not stat " + path;
        return false;
    }
    out->assign(static_cast<size_t>(size), 0);
    f.seekg(0);
    // A read that comes up short of size fails here, after out has already been resized. An empty
    // file skips the read and succeeds with an empty vector.
    if (size > 0 && !f.read(reinterpret_cast<char*>(out->data()), size)) {
        if (error) *error = "could not read " + path;
        return false;
    }
    return true;
}

}  // namespace tarnwick
