/*
 * Keeps gamepad button and axis bindings in memory, one store per binding spec, and mirrors each
 * store to an ini-style text file. Nearly all public calls begin in get_store, which finds the
 * store by spec address and loads the file on first use or when the path changes. Changing calls
 * edit one pad's record and then rewrite the file through write_store, which carries over sections
 * belonging to others; queries answer from memory. Loading may itself write, to create, repair or
 * upgrade the file. The stores are plain static data without a lock, so callers must not overlap
 * calls from several threads.
 */
#include "launcher/pad_binds_store.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/file_replace.h"
#include "launcher/store_text.h"

namespace st = launcher::store_text;

namespace {

// These limits size fixed arrays. Fields past the 24th are ignored through field_count, and a 17th
// pad gets no slot, so calls that would add it change nothing.
constexpr int kMaxFields = 24;
constexpr int kMaxPads = 16;
constexpr int kMaxStores = 4;

// A zeroed record is a free slot, which is how deletion and reset work. The text sizes match the
// cuts made while parsing: 39 characters of GUID, 63 of name and 47 of source, each plus a
// terminator.
struct PadMap {
    char guid[40];
    char name[64];
    // Non-zero keeps vel_pad_binds_remember from replacing a name that is already filled in.
    int name_custom;
    int deadzone;
    // An empty string means no source; the file spells that as "none".
    char sources[kMaxFields][48];
    int in_use;
};

// The spec pointer is borrowed and its address is the lookup key, so a spec must stay alive and in
// place for as long as its store is used.
struct PadBindStore {
    const PadBindSpec* spec;
    // Bindings from the plain [mapping] section. They seed the record of a newly seen pad and
    // stand in when a label finds no source on the pad itself.
    char shared[kMaxFields][48];
    PadMap pads[kMaxPads];
    // Set after every load attempt, including one that could not read the file, so a bad file is
    // not retried on each call with the same path.
    bool loaded;
    char path[1024];
    // The file as the last load found it: one that could not be read is
    // never replaced by a change.
    launcher::SettingsFile file;
};

PadBindStore s_stores[kMaxStores];

// The array size is deduced, so text that is too long is cut and still terminated. A null source
// becomes an empty string.
template <size_t N>
void copy_text(char (&dst)[N], const char* src) {
    std::snprintf(dst, N, "%s", src ? src : "");
}

// A null buffer or a size of zero or less is skipped, which lets callers leave out results they do
// not want.
void copy_out(char* out, int size, const char* src) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size), "%s", src ? src : "");
}

int field_count(const PadBindSpec* spec) {
    return std::clamp(spec->field_count, 0, kMaxFields);
}

// Never returns null, so results can go straight into strcmp. A missing table or entry reads as no
// default.
const char* default_of(const PadBindSpec* spec, int i) {
    const char* d = spec->defaults ? spec->defaults[i] : nullptr;
    return d ? d : "";
}

// The cast matters: isspace is undefined for negative values, which bytes above 127 become where
// char is signed.
std::string trim_front(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

std::string trim_back(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// Clears all 24 slots before filling, so slots beyond the spec's own fields hold empty strings and
// not leftovers.
void set_defaults(const PadBindSpec* spec, char (*sources)[48]) {
    for (int i = 0; i < kMaxFields; ++i) sources[i][0] = '\0';
    for (int i = 0; i < field_count(spec); ++i) copy_text(sources[i], default_of(spec, i));
}

// The match is case-sensitive and loading lowercases GUIDs, so callers need to pass them in lower
// case to find pads read from the file. A null or empty GUID matches nothing.
PadMap* find_pad(PadBindStore* s, const char* guid) {
    if (!guid || !*guid) return nullptr;
    for (PadMap& p : s->pads)
        if (p.in_use && std::strcmp(p.guid, guid) == 0) return &p;
    return nullptr;
}

// A new pad starts from the spec defaults, overlaid with the shared bindings as they stand at that
// moment. An empty shared entry leaves the default in place. Returns null once all slots are
// taken, so callers have to check.
PadMap* find_or_create_pad(PadBindStore* s, const char* guid) {
    if (PadMap* p = find_pad(s, guid)) return p;
    for (PadMap& p : s->pads) {
        if (p.in_use) continue;
        p = PadMap{};
        p.in_use = 1;
        p.deadzone = s->spec->default_deadzone;
        copy_text(p.guid, guid);
        set_defaults(s->spec, p.sources);
        for (int i = 0; i < field_count(s->spec); ++i)
            if (s->shared[i][0]) copy_text(p.sources[i], s->shared[i]);
        return &p;
    }
    return nullptr;
}

// A direction moved onto another direction's default while that direction
// still holds it would leave two directions on one source; the moved one
// goes back to its own default.
bool heal_cardinals(const PadBindSpec* spec, char (*sources)[48]) {
    // With defaults dpup for up and dpdown for down, up set to dpdown while down still holds
    // dpdown is put back to dpup. A full swap survives, because then neither direction holds its
    // own default.
    const int first = std::max(spec->first_cardinal, 0);
    // Clamped to the spec's fields and the array, so an oversized cardinal range cannot index past
    // either.
    const int end = std::min({first + spec->cardinal_count, field_count(spec), kMaxFields});
    bool changed = false;
    for (int i = first; i < end; ++i) {
        // Unbound directions and those already on their default are never the ones moved.
        if (!sources[i][0] || std::strcmp(sources[i], default_of(spec, i)) == 0) continue;
        for (int j = first; j < end; ++j) {
            if (j == i) continue;
            if (std::strcmp(default_of(spec, j), sources[i]) == 0 &&
                std::strcmp(sources[j], default_of(spec, j)) == 0) {
                copy_text(sources[i], default_of(spec, i));
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// Only the key is lowercased, so the spec must list its names in lower case. Keys are cut to 31
// characters, which means a longer field name can never match. Returns -1 for unknown keys.
int field_index(const PadBindSpec* spec, const std::string& key) {
    const std::string k = st::lower(key.substr(0, 31));
    for (int i = 0; i < field_count(spec); ++i)
        if (spec->field_names[i] && k == spec->field_names[i]) return i;
    return -1;
}

// Only the first entry of a comma list is kept: " A , B" is cut at the comma, stripped and
// lowercased to "a". The words none and disabled become the empty, unbound form.
void set_source_from_text(char (&dst)[48], const std::string& value) {
    std::string v = value.substr(0, 47);
    const size_t comma = v.find(',');
    if (comma != std::string::npos) v.erase(comma);
    v = st::lower(st::strip(v));
    if (v == "none" || v == "disabled") v.clear();
    copy_text(dst, v.c_str());
}

// Expects a lowercased name. Sections that match are thrown away and rebuilt from memory on each
// write; others are carried over.
bool is_own_section(const std::string& name) {
    return name == "mapping" || name.rfind("mapping.", 0) == 0 || name == "gamepads";
}

int key_width(const PadBindSpec* spec) {
    if (spec->key_width > 0) return spec->key_width;
    // The floor keeps the equals signs aligned even when all field names are short; "deadzone", at
    // 8 characters, is padded to the same column.
    int width = 11;  // "name_custom"
    for (int i = 0; i < field_count(spec); ++i)
        if (spec->field_names[i])
            width = std::max(width, static_cast<int>(std::strlen(spec->field_names[i])));
    return width;
}

// The attribute lets the compiler check arguments against the format string, which is parameter 2,
// with the values starting at 3.
void append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_format(std::string& out, const char* format, ...) {
    // A formatted line longer than 1023 bytes is cut, and its newline goes with it.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// The file with this store's sections written after the runner's own lines
// and sections of the old one, which stay as they were, byte for byte.
std::string store_text_over(const PadBindStore* s, const std::string& old) {
    const PadBindSpec* spec = s->spec;
    std::string out;
    bool kept_any = false;
    // Starts true so that no separator line is asked for before anything has been kept.
    bool last_blank = true;
    if (!old.empty()) {
        // Stays in force from one section header to the next, so comments and unknown keys inside
        // this store's sections are dropped as well. Lines before the first header are kept.
        bool dropping = false;
        size_t start = 0;
        while (start < old.size()) {
            size_t nl = old.find('\n', start);
            if (nl == std::string::npos) nl = old.size();
            const std::string line = old.substr(start, nl - start);
            start = nl + 1;
            // Leading spaces and tabs are skipped and the name is lowercased, so an indented
            // "[Mapping.ABC]" still counts as this store's section and is not duplicated.
            const size_t at = line.find_first_not_of(" \t");
            if (at != std::string::npos && line[at] == '[') {
                std::string name = line.substr(at + 1);
                const size_t close = name.find(']');
                if (close != std::string::npos) name.erase(close);
                dropping = is_own_section(st::lower(name));
            }
            if (dropping) continue;
            out += line + "\n";
            kept_any = true;
            // The carriage return is included so that an empty line in a CRLF file counts as
            // blank.
            last_blank = line.find_first_not_of(" \t\r") == std::string::npos;
        }
    }
    // The header goes in only when nothing was kept. On later writes it is already among the kept
    // lines ahead of the first section, so it is not repeated.
    if (!kept_any) {
        if (spec->header) out += spec->header;
    } else if (!last_blank) {
        out += "\n";
    }

    const int width = key_width(spec);
    const int fields = field_count(spec);
    bool any_named = false;
    // Checked first so that a file without named pads does not get an empty [gamepads] section.
    for (const PadMap& p : s->pads) any_named |= p.in_use && p.name[0];
    if (any_named) {
        out += "[gamepads]\n";
        for (const PadMap& p : s->pads)
            if (p.in_use && p.name[0]) append_format(out, "%s = %s\n", p.guid, p.name);
        out += "\n";
    }
    out += "[mapping]\n";
    for (int i = 0; i < fields; ++i)
        append_format(out, "%-*s = %s\n", width, spec->field_names[i],
                      s->shared[i][0] ? s->shared[i] : "none");
    out += "\n";
    for (const PadMap& p : s->pads) {
        if (!p.in_use) continue;
        // With a width of 11, a deadzone of 15 is written as "deadzone" plus three spaces, then "=
        // 15" after one more. Names are not written here; they live in [gamepads].
        append_format(out, "[mapping.%s]\n", p.guid);
        append_format(out, "%-*s = %d\n", width, "deadzone", std::clamp(p.deadzone, 0, 100));
        append_format(out, "%-*s = %d\n", width, "name_custom", p.name_custom ? 1 : 0);
        for (int i = 0; i < fields; ++i)
            append_format(out, "%-*s = %s\n", width, spec->field_names[i],
                          p.sources[i][0] ? p.sources[i] : "none");
        out += "\n";
    }
    return out;
}

void write_store(PadBindStore* s) {
    // A file that is there but unreadable (now, or when it was loaded) would
    // lose the runner's sections and the pads it knows; the change stays in
    // memory instead.
    std::string why;
    // The new text is built from the old text handed to this callback, so sections are merged with
    // what the rewrite supplies and not with a copy kept here.
    const auto make = [s](const std::string& old) { return store_text_over(s, old); };
    if (s->file.rewrite(s->path, make, &why) != launcher::Rewrite::written)
        std::fprintf(stderr, "[pad_binds] pad bindings not saved: %s\n", why.c_str());
}

// The marker list must end with a null pointer, and the caller checks that the list itself exists.
// A marker counts only at the start of a line, after any leading whitespace.
bool has_marker(const PadBindSpec* spec, const std::string& bytes) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t nl = bytes.find('\n', start);
        if (nl == std::string::npos) nl = bytes.size();
        const std::string line = trim_front(bytes.substr(start, nl - start));
        start = nl + 1;
        for (const char* const* m = spec->markers; *m; ++m)
            if (line.rfind(*m, 0) == 0) return true;
    }
    return false;
}

void load_store(PadBindStore* s) {
    const PadBindSpec* spec = s->spec;
    // Defaults go in before the file is touched, so a failed read leaves a usable store, and pads
    // from a previously loaded path do not leak into this one.
    set_defaults(spec, s->shared);
    for (PadMap& p : s->pads) p = PadMap{};

    std::string bytes;
    const bool read = s->file.load(s->path, &bytes, "[pad_binds]", "default pad bindings in use");
    const bool missing = s->file.missing();
    if (read) {
        enum { kNone, kMapping, kPad, kGamepads } section = kNone;
        std::string pad_guid;
        for (const std::string& raw : st::lines_of(bytes)) {
            const std::string line = st::strip(raw);
            if (line.empty() || line[0] == '#' || line[0] == ';') continue;
            if (line[0] == '[') {
                std::string name = line.substr(1);
                const size_t close = name.find(']');
                if (close != std::string::npos) name.erase(close);
                name = st::lower(name.substr(0, 95));
                // Cleared for every header, so keys under an unrecognised section are skipped and
                // not applied to the section before it.
                section = kNone;
                if (name == "mapping") {
                    section = kMapping;
                } else if (name == "gamepads") {
                    // The length test rejects "[mapping.]", which has no GUID after its
                    // 8-character prefix.
                    section = kGamepads;
                } else if (name.rfind("mapping.", 0) == 0 && name.size() > 8) {
                    section = kPad;
                    // Cut to the 39 characters a record can hold, so that find_pad later compares
                    // equal with the stored copy.
                    pad_guid = name.substr(8, 39);
                    find_or_create_pad(s, pad_guid.c_str());
                }
                continue;
            }
            const size_t eq = line.find('=');
            if (eq == std::string::npos || section == kNone) continue;
            const std::string key = trim_back(line.substr(0, eq));
            const std::string value = trim_front(line.substr(eq + 1));
            if (section == kMapping) {
                const int i = field_index(spec, key);
                if (i >= 0) set_source_from_text(s->shared[i], value);
            } else if (section == kPad) {
                PadMap* p = find_pad(s, pad_guid.c_str());
                // Reached when the table was full at the section header; that pad's lines are then
                // skipped.
                if (!p) continue;
                const std::string k = st::lower(key.substr(0, 31));
                if (k == "deadzone") {
                    // Text without a leading number reads as 0, and 250 becomes 100.
                    p->deadzone = std::clamp(std::atoi(value.c_str()), 0, 100);
                } else if (k == "name_custom") {
                    p->name_custom = std::atoi(value.c_str()) != 0;
                } else if (k == "name") {
                    // Fills an empty name only, whereas a [gamepads] entry overwrites, so the
                    // [gamepads] name wins whichever section comes first.
                    if (!p->name[0]) copy_text(p->name, value.substr(0, 63).c_str());
                } else {
                    const int i = field_index(spec, key);
                    if (i >= 0) set_source_from_text(p->sources[i], value);
                }
            } else if (section == kGamepads) {
                const std::string guid = st::lower(key.substr(0, 39));
                if (PadMap* p = find_or_create_pad(s, guid.c_str()))
                    copy_text(p->name, value.substr(0, 63).c_str());
            }
        }
    }

    // Runs after the whole file is parsed, because a conflict can only be judged once all
    // directions have their final value.
    bool healed = heal_cardinals(spec, s->shared);
    // The compound assignment evaluates its right side each time, so every pad is healed even
    // after an earlier one reported a change.
    for (PadMap& p : s->pads)
        if (p.in_use) healed |= heal_cardinals(spec, p.sources);

    // A missing file is created and a healed one is saved. A file that exists but could not be
    // read meets neither condition and is not written.
    if (missing || (read && healed)) {
        write_store(s);
    } else if (read && spec->markers && !has_marker(spec, bytes)) {
        // An older layout (no marker line) is brought up to date; a file that
        // cannot be read is left alone rather than replaced by defaults.
        write_store(s);
    }
    s->loaded = true;
}

// Returns null for a null spec or when all four stores are taken. A store holds one file at a
// time, so giving the same spec another path replaces its pads in memory with those of the new
// file.
PadBindStore* get_store(const PadBindSpec* spec, const char* path, bool force_reload = false) {
    if (!spec) return nullptr;
    PadBindStore* store = nullptr;
    for (PadBindStore& s : s_stores)
        if (s.spec == spec) store = &s;
    if (!store) {
        for (PadBindStore& s : s_stores) {
            if (s.spec) continue;
            s = PadBindStore{};
            s.spec = spec;
            store = &s;
            break;
        }
    }
    if (!store) {
        std::fprintf(stderr, "[pad_binds] no free store for spec %p \xE2\x80\x94 raise VEL_PAD_MAX_STORES\n",
                     static_cast<const void*>(spec));
        return nullptr;
    }
    if (force_reload) store->loaded = false;
    // Paths are compared as text. A null path never passes this test, so it loads input.ini afresh
    // on each call.
    if (store->loaded && path && std::strcmp(path, store->path) == 0) return store;
    copy_text(store->path, path ? path : "input.ini");
    load_store(store);
    return store;
}

}  // namespace

void vel_pad_binds_init(const PadBindSpec* spec, const char* path) {
    // Forces a reload even for an unchanged path, which picks up edits made to the file since the
    // last load.
    get_store(spec, path, true);
}

void vel_pad_binds_remember(const PadBindSpec* spec, const char* path, const char* guid, const char* name,
                            int deadzone) {
    PadBindStore* s = get_store(spec, path);
    if (!s || !guid || !*guid) return;
    PadMap* p = find_or_create_pad(s, guid);
    if (!p) return;
    // The generic name "Gamepad" never replaces a stored name, and a custom name is replaced only
    // if it is empty.
    if ((!p->name_custom || !p->name[0]) && name && *name && std::strcmp(name, "Gamepad") != 0)
        copy_text(p->name, name);
    // A negative value means not given and leaves the stored deadzone alone; 150 becomes 100.
    if (deadzone >= 0) p->deadzone = std::min(deadzone, 100);
    write_store(s);
}

void vel_pad_binds_save_profile(const PadBindSpec* spec, const char* path, const char* guid, const char* name,
                                int name_custom, int deadzone) {
    PadBindStore* s = get_store(spec, path);
    if (!s || !guid || !*guid) return;
    PadMap* p = find_or_create_pad(s, guid);
    if (!p) return;
    if (name && *name) copy_text(p->name, name);
    p->name_custom = name_custom != 0;
    // Here a negative value selects the spec's default, unlike in vel_pad_binds_remember, where it
    // keeps the stored one.
    p->deadzone = std::clamp(deadzone < 0 ? spec->default_deadzone : deadzone, 0, 100);
    write_store(s);
}

void vel_pad_binds_rename(const PadBindSpec* spec, const char* path, const char* guid, const char* name) {
    PadBindStore* s = get_store(spec, path);
    if (!s || !guid || !*guid || !name || !*name) return;
    PadMap* p = find_or_create_pad(s, guid);
    if (!p) return;
    copy_text(p->name, name);
    // Marks the name as the player's choice, so a later vel_pad_binds_remember does not put the
    // device's name back.
    p->name_custom = 1;
    write_store(s);
}

void vel_pad_binds_delete(const PadBindSpec* spec, const char* path, const char* guid) {
    PadBindStore* s = get_store(spec, path);
    if (!s) return;
    PadMap* p = find_pad(s, guid);
    if (!p) return;
    *p = PadMap{};
    // The freed record is no longer written, and the old file's section for it is dropped as one
    // of this store's own, so the pad disappears from disk too.
    write_store(s);
}

void vel_pad_binds_set(const PadBindSpec* spec, const char* path, const char* guid, int input, int kind,
                       int code, int direction) {
    PadBindStore* s = get_store(spec, path);
    if (!s || !guid || !*guid || input < 0 || input >= field_count(spec)) return;
    PadMap* p = find_or_create_pad(s, guid);
    if (!p) return;
    // Cleared first, so a kind other than 1 or 2, or a button SDL has no name for, leaves the
    // input unbound.
    p->sources[input][0] = '\0';
    if (kind == 1) {
        const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code));
        if (name) copy_text(p->sources[input], name);
    } else if (kind == 2) {
        const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code));
        // The sign picks the half of the axis: the left stick's horizontal axis with direction -1
        // gives "leftx-", while 0 or a positive direction gives "leftx+".
        std::snprintf(p->sources[input], sizeof p->sources[input], "%s%s", name ? name : "axis",
                      direction < 0 ? "-" : "+");
    }
    write_store(s);
}

void vel_pad_binds_reset(const PadBindSpec* spec, const char* path, const char* guid) {
    PadBindStore* s = get_store(spec, path);
    if (!s || !guid || !*guid) return;
    PadMap* p = find_or_create_pad(s, guid);
    if (!p) return;
    // Restores the spec defaults, not the shared bindings. The pad's name and deadzone are kept.
    set_defaults(spec, p->sources);
    write_store(s);
}

void vel_pad_binds_label(const PadBindSpec* spec, const char* path, const char* guid, int input, char* out,
                         int size) {
    PadBindStore* s = get_store(spec, path);
    if (!out || size <= 0) return;
    out[0] = '\0';
    const char* text = "";
    if (s && input >= 0 && input < field_count(spec)) {
        // The pad's own source comes first, then the shared one, then the spec default. An unknown
        // or null GUID simply starts at the shared step.
        const PadMap* p = find_pad(s, guid);
        if (p && p->sources[input][0])
            text = p->sources[input];
        else if (s->shared[input][0])
            text = s->shared[input];
        else
            text = default_of(spec, input);
    }
    copy_out(out, size, *text ? text : "(unbound)");
}

int vel_pad_binds_known_count(const PadBindSpec* spec, const char* path) {
    PadBindStore* s = get_store(spec, path);
    if (!s) return 0;
    int n = 0;
    for (const PadMap& p : s->pads) n += p.in_use ? 1 : 0;
    return n;
}

int vel_pad_binds_known_at(const PadBindSpec* spec, const char* path, int position, char* guid_out,
                           int guid_size, char* name_out, int name_size) {
    PadBindStore* s = get_store(spec, path);
    if (!s || position < 0) return 0;
    for (const PadMap& p : s->pads) {
        // Only used slots count down. For position 1 the first used slot is passed, as 1 > 0, and
        // the second is taken, as 0 > 0 is false. Positions therefore shift when a pad is deleted.
        if (!p.in_use || position-- > 0) continue;
        copy_out(guid_out, guid_size, p.guid);
        // Pads without a distinctive name are told apart by the last 8 characters of their GUID; a
        // shorter GUID gets the plain word alone.
        if (p.name[0] && std::strcmp(p.name, "Gamepad") != 0) {
            copy_out(name_out, name_size, p.name);
        } else {
            const size_t len = std::strlen(p.guid);
            char fallback[64];
            if (len >= 8)
                std::snprintf(fallback, sizeof fallback, "Controller \xE2\x80\xA6%s", p.guid + len - 8);
            else
                std::snprintf(fallback, sizeof fallback, "Controller");
            copy_out(name_out, name_size, fallback);
        }
        return 1;
    }
    return 0;
}

void vel_pad_binds_name(const PadBindSpec* spec, const char* path, const char* guid, char* out, int size) {
    PadBindStore* s = get_store(spec, path);
    const PadMap* p = s ? find_pad(s, guid) : nullptr;
    copy_out(out, size, p ? p->name : "");
}

int vel_pad_binds_name_is_custom(const PadBindSpec* spec, const char* path, const char* guid) {
    PadBindStore* s = get_store(spec, path);
    const PadMap* p = s ? find_pad(s, guid) : nullptr;
    return p && p->name_custom ? 1 : 0;
}

int vel_pad_binds_deadzone(const PadBindSpec* spec, const char* path, const char* guid) {
    PadBindStore* s = get_store(spec, path);
    const PadMap* p = s ? find_pad(s, guid) : nullptr;
    // An unknown pad, or a spec that got no store, reports the spec's default; without a spec the
    // answer is 0.
    if (!p) return spec ? spec->default_deadzone : 0;
    return std::clamp(p->deadzone, 0, 100);
}

void vel_pad_binds_sibling_path(const char* path, const char* file_name, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = '\0';
    if (!file_name || !*file_name) return;
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    const char* backslash = path ? std::strrchr(path, '\\') : nullptr;
    // Takes whichever separator comes last, so mixed paths work. "cfg/input.ini" with "pads.ini"
    // gives "cfg/pads.ini"; a path without a separator, or a null one, gives the file name alone.
    const char* sep = (backslash && (!slash || backslash > slash)) ? backslash : slash;
    std::string result = sep ? std::string(path, static_cast<size_t>(sep - path) + 1) : std::string();
    result += file_name;
    copy_out(out, size, result.c_str());
}

void vel_pad_binds_forget_for_testing() {
    // Drops memory without writing, so the next call with a spec takes a fresh slot and loads from
    // disk again.
    for (PadBindStore& s : s_stores) s = PadBindStore{};
}
