/*
 * Works between program start and the game session: it settles from the command line, the
 * environment and config.ini whether the launcher opens, and checks the BIOS and ROM. The pre-boot
 * strips its own two flags, loads the settings and then ends in one of three ways: it goes on as
 * typed, appends the saved settings as run arguments, or hands over to g_launcher_session, which
 * must be set by then. The validation then runs check_inputs and appends the accepted paths.
 * check_inputs may already have run in the pre-boot, so files it accepted are kept and found again
 * by their digest. The section reader and rewriter are shared by the launcher and solar settings,
 * which live in the same config.ini.
 */
#include "session/preboot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gba/bios.h"
#include "gba/sha1.h"
#include "runtime/durable_file.h"
#include "runtime/env_flag.h"
#include "runtime/regular_file.h"
#include "session/args.h"
#include "session/checked_files.h"
#include "session/game_config.h"

namespace tarnwick_seam {

namespace fs = std::filesystem;

namespace {

// Line ends are cut at the end but not at the front, which suits lines from getline that may still
// carry a carriage return: "\tscale = 3\r" becomes "scale = 3". A line of nothing but blanks and
// tabs gives an empty string.
std::string strip_blanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The largest config.ini the pre-boot reads or rewrites; a bigger file is not
// a settings file and is left alone.
constexpr uint64_t kMaxConfigBytes = 4u << 20;

// Reads a file the pre-boot takes settings or a path from whole into *bytes:
// never waited on (a pipe), nor read past a settings file's size. One that
// is there and cannot be read is said once, with what was found and what
// happens instead.
bool read_settings_text(const std::string& path, const char* instead, std::string* bytes) {
    const tarnwick::FileReadResult read = tarnwick::read_regular_file(path, kMaxConfigBytes, bytes);
    tarnwick::note_passed_over("[tarnwick:launcher]", path, read, instead);
    return read.ok();
}

// Reads the key/value lines of one section. fn(key, value) per line.
// A header opens the section when it begins with the section's name: text
// after "[Launcher]" on the same line, or "[LauncherX]", opens it as well.
// Returns whether the section was seen.
template <typename Fn>
bool read_section(const std::string& path, const char* header, Fn fn) {
    std::string bytes;
    if (!read_settings_text(path, "the default settings are used", &bytes)) return false;
    std::istringstream in(bytes);
    // The closing bracket is dropped, so "[Launcher]" is compared as "[Launcher". rewrite_section
    // cuts its header the same way; the two must agree, or a save would leave behind a section
    // that the next load still reads.
    const std::string prefix(header, std::strlen(header) - 1);
    std::string raw;
    bool inside = false, seen = false;
    while (std::getline(in, raw)) {
        std::string line = strip_blanks(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // Judged anew at each header, so another section closes this one and a second matching
            // section opens it again. With the callers here, a key found twice ends with its later
            // value.
            inside = line.rfind(prefix, 0) == 0;
            seen = seen || inside;
            continue;
        }
        if (!inside) continue;
        // The first equals sign splits the line, so a value may hold more of them: "rom_patch_path
        // = a=b.ips" gives the value "a=b.ips". A line without one is passed over.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        fn(strip_blanks(line.substr(0, eq)), strip_blanks(line.substr(eq + 1)));
    }
    return seen;
}

// Returns the index into kScreenTokens. The loop starts at 1 because "raw", index 0, is also the
// answer for an unknown word; the comparison is exact, so "Backlit" gives 0 while "backlit" gives
// 3.
int screen_token(const std::string& v) {
    for (int i = 1; i < 5; ++i) {
        if (v == kScreenTokens[i]) return i;
    }
    return 0;
}

// Uses the stream's default form of up to six significant digits without trailing zeros, so 1.0 is
// saved as "1" and 0.25 as "0.25".
std::string format_float(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Rewrites the file without the old section, then appends the new lines. The
// file is replaced whole through a flushed temporary, so a crash or a full
// disk leaves the old file. Anything at the path that is not a regular
// settings file (a pipe, a device, a huge file) is left as it is. Returns
// whether the file now holds the section.
bool rewrite_section(const std::string& path, const char* header, const std::vector<std::string>& body,
                     const std::vector<std::string>& keep_keys_of_old) {
    std::string bytes;
    const tarnwick::FileReadResult read = tarnwick::read_regular_file(path, kMaxConfigBytes, &bytes);
    // A missing file counts as an empty one, so the first save creates it. Any other failed read
    // stops here, because going on with no old lines would replace the user's other sections with
    // this one alone.
    if (!read.ok() && read.status != tarnwick::FileReadStatus::missing) {
        std::fprintf(stderr, "[tarnwick:launcher] %s not saved: %s\n", path.c_str(),
                     read.reason_found().c_str());
        return false;
    }
    std::vector<std::string> lines;
    {
        std::istringstream in(bytes);
        std::string l;
        // Carriage returns are taken off the line ends and the file is later joined with plain
        // newlines, so a file with CRLF line ends comes out with LF.
        while (std::getline(in, l)) {
            while (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
    }
    std::vector<std::string> kept, carried;
    const size_t prefix = std::strlen(header) - 1;  // as the reader: "[LauncherX]" counts
    bool in_old = false;
    for (const std::string& l : lines) {
        size_t nb = l.find_first_not_of(" \t");
        bool is_header = nb != std::string::npos && l[nb] == '[';
        if (is_header) {
            // The test runs on each header line, so the old section ends at the next header that
            // does not match. That header is kept, while the matching one is dropped here and
            // written again further down.
            in_old = l.compare(nb, prefix, header, prefix) == 0;
            if (in_old) continue;
        }
        if (in_old) {
            // With an empty list the whole old section goes, unknown keys included. Otherwise the
            // list names the keys that body writes anew: their old lines are dropped, and other
            // lines with an equals sign are carried over. A line "# zip = 1" has the key "# zip",
            // which is not listed, so it survives, while a note without an equals sign does not.
            if (!keep_keys_of_old.empty()) {
                size_t eq = l.find('=');
                if (eq != std::string::npos) {
                    std::string key =
                        l.substr(nb == std::string::npos ? 0 : nb, eq - (nb == std::string::npos ? 0 : nb));
                    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
                    bool known = false;
                    for (const std::string& k : keep_keys_of_old) known = known || k == key;
                    if (!known) carried.push_back(l);
                }
            }
            continue;
        }
        kept.push_back(l);
    }
    while (!kept.empty() && kept.back().empty()) kept.pop_back();
    // The section moves to the end of the file, behind one blank line. Trailing empty lines were
    // removed first, so repeated saves do not pile them up. With [Launcher] before [Solar], saving
    // the launcher settings puts [Launcher] last.
    std::string out;
    for (const std::string& l : kept) out += l + "\n";
    if (!kept.empty()) out += "\n";
    out += std::string(header) + "\n";
    for (const std::string& l : body) out += l + "\n";
    for (const std::string& l : carried) out += l + "\n";
    tarnwick::DurableWriteOptions options;
    options.keep_mode = true;
    options.through_symlink = true;
    const tarnwick::DurableWriteResult written = tarnwick::write_file_durably(path, out, options);
    if (!written.ok()) {
        std::fprintf(stderr, "[tarnwick:launcher] %s not saved: %s\n", path.c_str(), written.reason().c_str());
        return false;
    }
    return true;
}

}  // namespace

// Blanks at the front of the line stay part of the path. An empty file gives the same empty result
// as an unreadable one, which check_inputs takes as nothing remembered.
std::string read_remembered_path(const std::string& path) {
    std::string bytes;
    if (!read_settings_text(path, "nothing is remembered from it", &bytes)) return "";
    std::istringstream in(bytes);
    std::string line;
    if (!std::getline(in, line)) return "";
    while (!line.empty() &&
           (line.back() == '\t' || line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

namespace {

// The directory of the program as it was started, from args[0]: "bin/game" gives "bin", and a bare
// "game" gives the current directory.
std::string parent_or_dot(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return ".";
    fs::path p(args[0]);
    return p.has_parent_path() ? p.parent_path().string() : ".";
}

}  // namespace

// Keys absent from the section leave their fields as the caller set them, so the -1 defaults of
// the filters and assist_tools survive as "no choice saved" for the pre-boot to fill in. Unknown
// keys are ignored.
void seam_config_load(const std::string& path, SeamConfig* c) {
    bool opened = read_section(path, "[Launcher]", [&](const std::string& k, const std::string& v) {
        // Converted before the key is known, also for text values. Text that does not begin with a
        // number gives 0, which does no harm for the keys that use v instead.
        int i = std::atoi(v.c_str());
        if (k == "scale")
            c->scale = i;
        else if (k == "fullscreen")
            c->fullscreen = i;
        else if (k == "linear_filter")
            c->linear_filter = i;
        else if (k == "sharp_filter")
            c->sharp_filter = i;
        else if (k == "affine_filter")
            c->affine_filter = i;
        else if (k == "screen")
            c->screen = screen_token(v);
        else if (k == "volume")
            c->volume = i;
        else if (k == "skip_launcher")
            c->skip_launcher = i;
        else if (k == "widescreen")
            c->widescreen = i;
        else if (k == "aspect_index")
            c->aspect_index = i;
        else if (k == "adaptive_view")
            c->adaptive_view = i;
        else if (k == "gyro_sensitivity")
            c->gyro_sensitivity = std::strtof(v.c_str(), nullptr);
        else if (k == "assist_tools")
            c->assist_tools = i;
        else if (k == "assist_fast_forward_multiplier")
            c->assist_fast_forward_multiplier = i;
        else if (k == "assist_rewind_key")
            c->assist_rewind_key = i;
        else if (k == "assist_fast_key")
            c->assist_fast_key = i;
        else if (k == "assist_rewind_pad")
            c->assist_rewind_pad = i;
        else if (k == "assist_fast_pad")
            c->assist_fast_pad = i;
        else if (k == "rom_patch_enabled")
            c->rom_patch_enabled = i;
        else if (k == "rom_patch_path")
            c->rom_patch_path = v;
    });
    // Without the section nothing was assigned, so the caller's values are returned without the
    // range checks below.
    if (!opened) return;
    // Scale and volume move to the nearest bound, so a scale of 12 becomes 9 and a volume of -5
    // becomes 0. Screen and fullscreen are choices rather than amounts, so a value out of range
    // falls back to 0.
    c->scale = c->scale < 1 ? 1 : (c->scale > 9 ? 9 : c->scale);
    c->volume = c->volume < 0 ? 0 : (c->volume > 100 ? 100 : c->volume);
    if (c->screen < 0 || c->screen > 4) c->screen = 0;
    if (c->fullscreen < 0 || c->fullscreen > 2) c->fullscreen = 0;
    // Written as a negated comparison so that NaN, which strtof accepts as text, also ends at
    // 0.25; a plain "less than" test would let it through.
    if (!(c->gyro_sensitivity >= 0.25f)) c->gyro_sensitivity = 0.25f;
    if (c->gyro_sensitivity > 4.0f) c->gyro_sensitivity = 4.0f;
    // Kept within -1 to 1, because -1 still has to reach the pre-boot, which replaces it with the
    // edition's default.
    if (c->assist_tools > 1) c->assist_tools = 1;
    if (c->assist_tools < -1) c->assist_tools = -1;
    // A patch without a path cannot be on. Making it 0 here matters to the pre-boot, where an
    // enabled patch keeps the launcher from being skipped.
    c->rom_patch_enabled = (c->rom_patch_enabled != 0 && !c->rom_patch_path.empty()) ? 1 : 0;
}

// The key names must match those in seam_config_load, which ignores a key it does not know. The
// values are written as they stand, apart from the screen index, which is checked before it is
// used in the token table.
bool seam_config_save(const std::string& path, const SeamConfig& c) {
    auto kv = [](const char* k, const std::string& v) { return std::string(k) + " = " + v; };
    auto n = [](int v) { return std::to_string(v); };
    std::vector<std::string> body = {
        kv("scale", n(c.scale)),
        kv("fullscreen", n(c.fullscreen)),
        kv("linear_filter", n(c.linear_filter)),
        kv("sharp_filter", n(c.sharp_filter)),
        kv("affine_filter", n(c.affine_filter)),
        kv("screen", kScreenTokens[c.screen >= 0 && c.screen <= 4 ? c.screen : 0]),
        kv("volume", n(c.volume)),
        kv("skip_launcher", n(c.skip_launcher)),
        kv("widescreen", n(c.widescreen)),
        kv("aspect_index", n(c.aspect_index)),
        kv("adaptive_view", n(c.adaptive_view)),
        kv("gyro_sensitivity", format_float(c.gyro_sensitivity)),
        kv("assist_tools", n(c.assist_tools)),
        kv("assist_fast_forward_multiplier", n(c.assist_fast_forward_multiplier)),
        kv("assist_rewind_key", n(c.assist_rewind_key)),
        kv("assist_fast_key", n(c.assist_fast_key)),
        kv("assist_rewind_pad", n(c.assist_rewind_pad)),
        kv("assist_fast_pad", n(c.assist_fast_pad)),
        kv("rom_patch_enabled", n(c.rom_patch_enabled)),
        kv("rom_patch_path", c.rom_patch_path),
    };
    // The empty list means that no line of the old section is carried over: a key not in body is
    // gone after a save.
    return rewrite_section(path, "[Launcher]", body, {});
}

// When the file or section is missing, the defaults of the caller's struct stay. Any source other
// than "manual" reads as 0, and the numbers are taken without a range check.
void seam_solar_load(const std::string& path, SeamSolar* s) {
    read_section(path, "[Solar]", [&](const std::string& k, const std::string& v) {
        if (k == "zip")
            s->zip = v;
        else if (k == "country")
            s->country = v;
        else if (k == "source")
            s->source = v == "manual" ? 1 : 0;
        else if (k == "manual_step")
            s->manual_step = std::atoi(v.c_str());
        else if (k == "full_sun")
            s->full_sun = std::atoi(v.c_str());
    });
}

bool seam_solar_save(const std::string& path, const SeamSolar& s) {
    std::vector<std::string> body = {
        "zip = " + s.zip,
        "country = " + s.country,
        std::string("source = ") + (s.source ? "manual" : "live"),
        "manual_step = " + std::to_string(s.manual_step),
        "full_sun = " + std::to_string(s.full_sun),
    };
    // These are the keys of body. A key added to body must be added here too, or its old line
    // would be carried over behind the new one and win at the next load.
    return rewrite_section(path, "[Solar]", body, {"zip", "country", "source", "manual_step", "full_sun"});
}

// Returns the first quoted value of the key in the section, or an empty string. The text between
// the quotes is taken literally, with no escape sequences, so a Windows path keeps its single
// backslashes.
std::string toml_path_value(const std::string& path, const std::string& section, const std::string& key) {
    std::string bytes;
    if (!read_settings_text(path, "no ROM or BIOS path is taken from it", &bytes)) return "";
    std::istringstream in(bytes);
    std::string current, raw;
    while (std::getline(in, raw)) {
        size_t nb = raw.find_first_not_of(" \t");
        if (nb == std::string::npos) continue;
        std::string line = raw.substr(nb);
        if (line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // The name must match in full here, unlike in read_section: "[rom2]" is not "[rom]". A
            // header without a closing bracket leaves the current section as it was.
            size_t close = line.find(']', 1);
            if (close != std::string::npos) current = line.substr(1, close - 1);
            continue;
        }
        if (current != section) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq);
        while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
        if (k != key) continue;
        std::string v = line.substr(eq + 1);
        // The outermost quotes bound the value. With a single quote mark both searches find the
        // same position, and with none the value is unquoted; in both cases the search goes on to
        // later lines.
        size_t q1 = v.find('"'), q2 = v.rfind('"');
        if (q1 != std::string::npos && q2 != q1) return v.substr(q1 + 1, q2 - q1 - 1);
    }
    return "";
}

// Appends to what the user typed and leaves those arguments in place. Options that depend on the
// edition are added just when RunOptions offers them. The last part picks the view arguments and
// returns as soon as the choice is settled, so new settings belong before it.
void seam_append_setting_args(std::vector<std::string>& a, const SeamConfig& c,
                              const tarnwick::RunOptions& o) {
    a.push_back("--scale");
    a.push_back(std::to_string(c.scale));
    a.push_back("--volume");
    a.push_back(std::to_string(c.volume));
    a.push_back("--linear-filter");
    a.push_back(c.linear_filter ? "1" : "0");
    if (o.sharp_filter_offered) {
        a.push_back("--sharp-filter");
        // Tested against above zero, so a filter still at -1 is passed as off. The pre-boot puts
        // the edition's default in place of -1 before it calls this.
        a.push_back(c.sharp_filter > 0 ? "1" : "0");
    }
    if (o.affine_filter_offered) {
        a.push_back("--affine-filter");
        a.push_back(c.affine_filter > 0 ? "1" : "0");
    }
    a.push_back("--screen");
    a.push_back(kScreenTokens[c.screen >= 0 && c.screen <= 4 ? c.screen : 0]);
    if (c.fullscreen != 0) a.push_back("--fullscreen=" + std::to_string(c.fullscreen));
    if (o.gyro_offered) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%f", static_cast<double>(c.gyro_sensitivity));
        a.push_back("--gyro-sensitivity");
        a.push_back(buf);
    }
    const bool resize_capable = o.resize_view_capable && o.resize_max_width > 240;
    const bool aspects = o.aspect_count > 0 && o.aspect_widths != nullptr;
    // May be called only when aspects holds, since it reads the table without checking it. An
    // index outside the table, perhaps saved with a longer one, falls back to the first entry.
    auto aspect_width = [&]() -> int {
        int i = c.aspect_index >= 0 && c.aspect_index < o.aspect_count ? c.aspect_index : 0;
        return o.aspect_widths[i];
    };
    // A width of 240 or less adds no argument, so choosing such a width leaves the view width
    // unset.
    auto push_width = [&](int w) {
        if (w > 240) {
            a.push_back("--view-width");
            a.push_back(std::to_string(w));
        }
    };
    // The adaptive view can give two arguments: with a resizable view, no full screen and an
    // aspect width of 284, the result is "--resize-view --view-width 284". In full screen the
    // width is left out. Without an aspect table, the wide width is added only when widescreen is
    // on.
    if (c.adaptive_view != 0 && o.adaptive_view_offered) {
        if (resize_capable) {
            a.push_back("--resize-view");
            if (c.fullscreen != 0) return;
        }
        if (aspects) {
            push_width(aspect_width());
            return;
        }
        if (c.widescreen == 0) return;
        push_width(o.wide_view_width);
        return;
    }
    // An aspect table takes the place of the widescreen switch, which is not looked at on this
    // path. Without a table, widescreen asks for the resizable view where there is one, else for
    // the fixed wide width.
    if (aspects) {
        push_width(aspect_width());
        return;
    }
    if (c.widescreen == 0) return;
    if (resize_capable) {
        a.push_back("--resize-view");
        return;
    }
    push_width(o.wide_view_width);
}

// An override that is null or empty means the default name. A relative name is placed under
// base_dir, so "." and "config.ini" give "./config.ini" on Linux.
std::string resolve_config_file(const std::string& base_dir, const char* override_name,
                                const char* default_name) {
    std::string name = (override_name && *override_name) ? override_name : default_name;
    fs::path p(name);
    // This catches full Windows paths such as "C:\x.ini". A POSIX path like "/etc/x.ini" has no
    // root name and reaches the join below, where an absolute right-hand side replaces base_dir,
    // so it comes out unchanged as well.
    if (p.has_root_name() && p.has_root_directory()) return name;
    return (fs::path(base_dir) / p).string();
}

// The return value says whether a verdict was written, not whether the BIOS is good: it is 0 for a
// null out and 1 otherwise. The caller must read usable for the verdict.
int verify_retail_gba_bios(const char* path, RecompLauncherCBiosVerify* out) {
    if (!out) return 0;
    // Clearing the record first makes "not usable" the starting verdict and leaves warning and
    // needs_rebuild at 0, as nothing below sets them.
    std::memset(out, 0, sizeof *out);
    auto set_message = [&](const std::string& m) {
        // A message longer than the field is cut to 159 characters and still terminated; a long
        // load error may therefore lose its end.
        std::snprintf(out->message, sizeof out->message, "%s", m.c_str());
    };
    // The edition names the BIOS it accepts: the retail one, or for an
    // edition built on another BIOS that BIOS's own name ("Project BIOS").
    const tarnwick::EditionIdentity& ed = tarnwick::edition_identity();
    const bool retail = std::strcmp(ed.bios_sha1, tarnwick::kRetailBiosSha1) == 0;
    const std::string name = retail ? "Retail Game Boy Advance BIOS" : ed.bios_label;
    if (!path || !*path) {
        set_message(name + " required (16 KB).");
        return 1;
    }
    gba::GbaBios bios;
    std::string error;
    if (bios.load_from_file(path, ed.bios_sha1, &error)) {
        out->usable = 1;
        set_message(name + " verified (16 KB).");
    } else {
        // What this edition takes first, then why this file is not it.
        set_message(error.empty() ? "Invalid Game Boy Advance BIOS."
                                  : "Not the " + name + " (16 KB): " + error + ".");
    }
    return 1;
}

// The order matters: flags first, then settings, then defaults for what was not chosen, then the
// decision. args is changed even when the launcher stays closed, because the two launcher flags
// are taken out.
int tarnwick_launcher_preboot(std::vector<std::string>& args, const tarnwick::RunOptions& options) {
    bool forced = false, refused = false, direct = false;
    std::vector<std::string> filtered;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The program name is kept untested, as the base directory for the settings files is
        // worked out from it below.
        if (i == 0) {
            filtered.push_back(a);
            continue;
        }
        if (a == "--launcher") {
            forced = true;
            continue;
        }
        if (a == "--no-launcher") {
            refused = true;
            continue;
        }
        // Any of these asks for a direct start. They stay in the list, since they are meant for
        // the session and not for the pre-boot.
        if (a == "--tcp" || a == "--steps" || a == "--frames" || a == "--dump-bmp" || a == "--dump-png" ||
            a == "--no-window" || a == "--load-state" || a == "--rom" || a == "--help" || a == "-h") {
            direct = true;
        }
        filtered.push_back(a);
    }
    args.swap(filtered);

    if (tarnwick::env_switch_on("TARNWICK_NO_LAUNCHER")) refused = true;
    // A direct start wins over --launcher, and --launcher wins over both --no-launcher and the
    // environment switch. This returns before config.ini is read, so the saved settings do not
    // touch such a start.
    if (direct || (refused && !forced)) return 0;

    const std::string base = parent_or_dot(args);
    const std::string config_ini = resolve_config_file(base, options.config_ini_name, "config.ini");
    SeamConfig config;
    seam_config_load(config_ini, &config);
    // The edition's defaults replace the "no choice" markers here, before the settings are turned
    // into arguments or given to the launcher.
    if (config.sharp_filter < 0) config.sharp_filter = options.sharp_filter_default;
    if (config.affine_filter < 0) config.affine_filter = options.affine_filter_default;
    if (config.assist_tools < 0) config.assist_tools = options.assist_tools_default ? 1 : 0;
    // A multiplier outside 2 to 10, including the 0 of a fresh SeamConfig, is replaced by the
    // edition's default and not by the nearest bound: a saved 20 with a default of 4 gives 4. The
    // default itself is then held to the same range.
    if (config.assist_fast_forward_multiplier < 2 || config.assist_fast_forward_multiplier > 10) {
        int m = options.fast_forward_default;
        config.assist_fast_forward_multiplier = m < 2 ? 2 : (m > 10 ? 10 : m);
    }
    SeamSolar solar;
    if (options.solar_sensor) seam_solar_load(config_ini, &solar);

    std::string notice;
    // An enabled ROM patch opens the launcher even when skipping is set, provided the edition
    // offers patches. So does --launcher.
    if (config.skip_launcher != 0 && !forced &&
        !(options.rom_patch_offered && config.rom_patch_enabled != 0)) {
        // A remembered file that has gone (or changed) would end the start
        // at the input validation with one line and no window; the launcher
        // opens instead and says why, where the files can be picked again.
        const InputCheck check = g_launcher_session ? check_inputs(args, options) : InputCheck{};
        if (check.ok()) {
            seam_append_setting_args(args, config, options);
            return 0;
        }
        notice = "\"Skip launcher on boot\" could not start the game: " + check.problem;
        std::fprintf(stderr, "[tarnwick:launcher] %s The launcher opens instead.\n", notice.c_str());
    }
    if (g_launcher_session) {
        // The session gets config and solar by reference and its result becomes the result of the
        // pre-boot, so a quit in the launcher reaches the caller as it is.
        const std::string keybinds_ini = resolve_config_file(base, options.keybinds_ini_name, "keybinds.ini");
        return g_launcher_session(args, options, base, config_ini, keybinds_ini, config, solar, notice);
    }
    // This program was built without the launcher window.
    std::fprintf(stderr,
                 "[tarnwick:launcher] the launcher is not in this build; start the game directly with "
                 "--rom PATH --bios PATH (see --help)\n");
    return kLauncherUnavailable;
}

}  // namespace tarnwick_seam

int game_launcher_preboot(std::vector<std::string>& args, const tarnwick::RunOptions& options) {
    return tarnwick_seam::tarnwick_launcher_preboot(args, options);
}

namespace {

// Why the file at path cannot be the ROM or BIOS the edition needs, or empty
// when it is a readable regular file of the expected size (0: any size).
std::string input_file_problem(const std::string& path, uint64_t expected_size) {
    // Tested before the file is opened, because opening a pipe could wait for a writer that never
    // comes.
    std::string problem = tarnwick::file_kind_problem(path);
    if (!problem.empty()) return problem;
    // Opened at its end, so the position read below is the size in bytes and no content has to be
    // read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return path + " cannot be read (" + std::strerror(errno) + ")";
    const auto size = static_cast<uint64_t>(in.tellg());
    if (size == 0) return path + " is empty";
    if (expected_size != 0 && size != expected_size) {
        return path + " has " + std::to_string(size) + " bytes, not " + std::to_string(expected_size);
    }
    return "";
}

}  // namespace

namespace tarnwick_seam {

namespace {

// The settings the session would start from: the start values, game.toml
// and then the command line, without the pre-boot's own two flags. False
// with the session's message when a file or an option is refused.
bool read_command_line(const std::vector<std::string>& args, const tarnwick::RunOptions& options,
                       tarnwick::Args* typed, std::string* error) {
    // The pointers borrow from the strings in args, so args must not change while argv is in use.
    std::vector<const char*> argv;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0 && (args[i] == "--launcher" || args[i] == "--no-launcher")) continue;
        argv.push_back(args[i].c_str());
    }
    // Each step builds on the one before: start values, then the choice of configuration file,
    // then its contents, then the command line, which comes last so that it can override the file.
    // A failed load stops before the options are parsed, so its message is the one returned.
    tarnwick::init_args(typed, options);
    tarnwick::choose_config_path(static_cast<int>(argv.size()), argv.data(), typed);
    return tarnwick::load_config(typed, error) &&
           tarnwick::parse_cli(static_cast<int>(argv.size()), argv.data(), typed, error);
}

}  // namespace

std::string command_line_problem(const std::vector<std::string>& args, const tarnwick::RunOptions& options) {
    // --help answers before anything is checked, as the validation does.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") return "";
    }
    // The parsed values are thrown away; just the message is wanted.
    tarnwick::Args typed;
    std::string error;
    return read_command_line(args, options, &typed, &error) ? "" : error;
}

// Checks in a fixed order, command line, BIOS, then ROM, and stops at the first problem. With both
// files wrong, the BIOS is the one reported.
InputCheck check_inputs(const std::vector<std::string>& args, const tarnwick::RunOptions& options) {
    namespace fs = std::filesystem;
    const tarnwick::EditionIdentity& ed = tarnwick::edition_identity();
    InputCheck check;
    // Returns a copy of check with the tag and problem set. The paths are filled in at the very
    // end, so a failed check carries none.
    auto fail = [&check](const char* tag, const std::string& problem) {
        check.tag = tag;
        check.problem = problem;
        return check;
    };
    // The command line is judged as the user typed it, before anything is
    // appended: a value flag given last must not take the appended "--rom"
    // as its value. game.toml is read under it, as the session does, so its
    // [rom] and [bios] paths count as given.
    tarnwick::Args typed;
    std::string error;
    if (!read_command_line(args, options, &typed, &error)) return fail("[tarnwick:runtime]", error);
    std::string bios_path = typed.bios_path, rom_path = typed.rom_path;
    std::string sidecar = ".";
    if (!args.empty() && !args[0].empty() && fs::path(args[0]).has_parent_path()) {
        sidecar = fs::path(args[0]).parent_path().string();
    }
    // A path from the command line or game.toml comes first; the remembered file is read only when
    // neither gave one.
    if (bios_path.empty()) {
        bios_path = tarnwick_seam::resolve_config_file(sidecar, options.bios_cfg_name, "bios.cfg");
        bios_path = tarnwick_seam::read_remembered_path(bios_path);
    }
    if (bios_path.empty()) {
        return fail("[qm1]", std::string(ed.bios_label) + " required: select it in the launcher or pass --bios.");
    }
    {
        // The kind of file first: a folder or a pipe given as the BIOS has
        // no size to compare, and a pipe would wait forever.
        std::string problem = tarnwick::file_kind_problem(bios_path);
        // An earlier check of this start may have read and accepted it.
        std::string kept;
        // A kept digest counts only when it equals the one this edition wants, compared in lower
        // case. Otherwise the file is loaded and checked afresh.
        const bool accepted = problem.empty() && tarnwick::checked_file_digest(bios_path, &kept) &&
                              kept == tarnwick::lower_ascii(ed.bios_sha1);
        if (!accepted) {
            // Taken before the file is read, so a change made during the read cannot be recorded
            // as the state of the bytes that were checked. The ROM below follows the same order.
            const tarnwick::FileStamp stamp = tarnwick::file_stamp(bios_path);
            gba::GbaBios bios;
            // The load is tried only when the kind of file was acceptable, and it writes its
            // reason into problem. The fallback word matters because an empty problem is read as
            // success just below.
            if (problem.empty() && !bios.load_from_file(bios_path, ed.bios_sha1, &problem)) {
                if (problem.empty()) problem = "unreadable";
            }
            if (!problem.empty()) return fail("[qm1]", "BIOS identity rejected: " + problem);
            tarnwick::keep_checked_file(
                {bios_path, stamp, std::vector<uint8_t>(bios.data, bios.data + gba::kBiosSize), bios.sha1_hex});
        }
    }
    if (rom_path.empty()) {
        rom_path = tarnwick_seam::read_remembered_path(
            tarnwick_seam::resolve_config_file(sidecar, options.rom_cfg_name, "rom.cfg"));
    }
    const std::string expected = options.expected_rom_sha1 ? options.expected_rom_sha1 : "";
    const std::string problem =
        rom_path.empty() ? "no ROM was given or remembered" : input_file_problem(rom_path, ed.rom_size);
    if (!problem.empty()) {
        return fail("[qm1]", std::string("Expected the ") + ed.rom_label + ", but " + problem +
                                 "; select it in the launcher or pass --rom.");
    }
    std::string got;
    // A ROM digested earlier in this start is not read again, but its digest is still compared
    // with the expected one below.
    if (!tarnwick::checked_file_digest(rom_path, &got)) {
        const tarnwick::FileStamp stamp = tarnwick::file_stamp(rom_path);
        // The buffer has the edition's size, which input_file_problem has already compared with
        // the file when that size is not 0. A file that shrank since then makes the read fail and
        // is reported.
        std::vector<uint8_t> image(static_cast<size_t>(ed.rom_size));
        std::ifstream rom(rom_path, std::ios::binary);
        if (!rom.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()))) {
            return fail("[qm1]", std::string("Expected the ") + ed.rom_label + ", but " + rom_path +
                                     " cannot be read; select it in the launcher or pass --rom.");
        }
        got = gba::sha1(image.data(), image.size()).hex();
        // Just a matching image is kept, so a wrong ROM is read again at the next check. The image
        // is moved, not copied, and must not be used after this line.
        if (got == expected) tarnwick::keep_checked_file({rom_path, stamp, std::move(image), got});
    }
    if (got != expected) return fail("[qm1]", "ROM SHA-1 mismatch: got " + got + ", expected " + expected + ".");
    check.rom_path = rom_path;
    check.bios_path = bios_path;
    return check;
}

}  // namespace tarnwick_seam

// Returns 0 to go on and 1 to stop after printing one message. On success args grows, even when
// the user typed the same paths, so a second call would append them again.
int game_validate_inputs(std::vector<std::string>& args, const tarnwick::RunOptions& options) {
    // --help or -h anywhere, even where it would be a value, checks nothing.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") return 0;
    }
    const tarnwick_seam::InputCheck check = tarnwick_seam::check_inputs(args, options);
    if (!check.ok()) {
        std::fprintf(stderr, "%s %s\n", check.tag.c_str(), check.problem.c_str());
        return 1;
    }
    args.push_back("--rom");
    args.push_back(check.rom_path);
    args.push_back("--bios");
    args.push_back(check.bios_path);
    args.push_back("--rom-sha1");
    args.push_back(options.expected_rom_sha1 ? options.expected_rom_sha1 : "");
    return 0;
}
