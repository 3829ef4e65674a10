/*
 * Keeps a table of up to 512 players, each with a level, and mirrors it in moderation.ini. A load
 * empties the table and fills it from the file, lookups scan it by id, and a change made through
 * recomp_moderation_set writes the whole file anew. Load has to come first: without it there is no
 * path, and saving is refused. The functions share plain file-wide state, so they must not run at
 * the same time on several threads.
 */
#include "launcher/moderation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/file_replace.h"

namespace {

constexpr int kMaxEntries = 512;

RecompLauncherCModerationEntry g_entries[kMaxEntries];
// Entries 0 to g_count - 1 are in use. Their order is not kept, as a removal moves the last entry
// into the gap.
int g_count = 0;
// Says that a load was tried, not that it succeeded; refusing to replace an unreadable file is
// left to g_file.
bool g_loaded = false;
char g_path[1024] = "";
// moderation.ini as the load found it: one that could not be read is never
// replaced, or its entries would be lost.
launcher::SettingsFile g_file;

constexpr char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";
static_assert(sizeof kHeader - 1 == 561, "the moderation.ini header is 561 bytes");

void copy_text(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return;
    std::snprintf(dst, size, "%s", src ? src : "");
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r' || s[e - 1] == ' ')) --e;
    return s.substr(b, e - b);
}

// The file is read through a 512-byte line buffer: a line of more than 511
// characters (its line feed counted) comes in pieces of 511, and each piece
// is taken as a line of its own.
std::vector<std::string> pieces_of(const std::string& bytes) {
    constexpr size_t kPiece = 511;
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t nl = bytes.find('\n', pos);
        const size_t line_end = nl == std::string::npos ? bytes.size() : nl + 1;
        // A line of 600 bytes, line feed included, gives pieces of 511 and 89 bytes.
        const size_t length = std::min(line_end - pos, kPiece);
        out.push_back(bytes.substr(pos, length));
        pos += length;
    }
    return out;
}

int find(const char* id) {
    if (!id || !*id) return -1;
    for (int i = 0; i < g_count; ++i)
        if (std::strcmp(g_entries[i].id, id) == 0) return i;
    return -1;
}

}  // namespace

int recomp_moderation_load(const char* dir) {
    g_count = 0;
    g_loaded = true;
    std::snprintf(g_path, sizeof g_path, "%s/moderation.ini", (dir && *dir) ? dir : ".");
    std::string bytes;
    // When the load gives nothing to read, the table stays empty and the result is still 0.
    if (!g_file.load(g_path, &bytes, "[launcher]", "no player is ignored or blocked until it is put right"))
        return 0;
    int level = 0;
    for (const std::string& raw : pieces_of(bytes)) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // The match is exact, so [Blocked] counts as an unknown section, and lines under one
            // are skipped until the next known header.
            level = line == "[ignored]" ? 1 : line == "[blocked]" ? 2 : 0;
            continue;
        }
        if (level == 0) continue;
        if (g_count >= kMaxEntries) break;
        // The first equals sign splits the line: "abc = x=y" gives the key abc and the label x=y.
        // Without one, eq is npos, so substr takes the whole line as the key and the label stays
        // empty.
        const size_t eq = line.find('=');
        const std::string key = trim(line.substr(0, eq));
        const std::string label = eq == std::string::npos ? std::string() : trim(line.substr(eq + 1));
        // 39 characters and the terminating zero fill id exactly. A longer key is dropped, since a
        // shortened one would no longer be the same account id.
        if (key.empty() || key.size() > 39) continue;
        RecompLauncherCModerationEntry& e = g_entries[g_count++];
        e = RecompLauncherCModerationEntry{};
        copy_text(e.id, sizeof e.id, key.c_str());
        copy_text(e.label, sizeof e.label, label.c_str());
        e.level = level;
    }
    return 0;
}

int recomp_moderation_save() {
    if (!g_loaded) return -1;
    std::string out = kHeader;
    // One pass for each level groups the entries, and a section without entries gets no header.
    // The text is built from the table alone, so comments added to the file by hand are not in it.
    for (int level : {1, 2}) {
        bool any = false;
        for (int i = 0; i < g_count; ++i) {
            if (g_entries[i].level != level) continue;
            if (!any) out += level == 1 ? "\n[ignored]\n" : "\n[blocked]\n";
            any = true;
            out += std::string(g_entries[i].id) + " = " + g_entries[i].label + "\n";
        }
    }
    std::string why;
    // On failure the table keeps its changes, so they hold until the launcher ends or loads the
    // list again.
    if (g_file.rewrite(g_path, out, &why) == launcher::Rewrite::written) return 0;
    std::fprintf(stderr, "[launcher] moderation list not saved: %s\n", why.c_str());
    return -1;
}

int recomp_moderation_level(const char* id) {
    const int i = find(id);
    return i < 0 ? 0 : g_entries[i].level;
}

// A blocked player counts as ignored too, so a caller hiding chat needs only this test.
int recomp_moderation_is_ignored(const char* id) {
    const int level = recomp_moderation_level(id);
    return (level == 1 || level == 2) ? 1 : 0;
}

int recomp_moderation_is_blocked(const char* id) {
    return recomp_moderation_level(id) == 2 ? 1 : 0;
}

void recomp_moderation_set(const char* id, const char* label, int level) {
    if (!id || !*id) return;
    const int i = find(id);
    if (i >= 0) {
        if (level == 0) {
            // The last entry fills the gap. A caller who walks by index and removes entry i must
            // look at i again, because another player may now be there.
            g_entries[i] = g_entries[g_count - 1];
            --g_count;
        } else {
            g_entries[i].level = level;
            // A null or empty label keeps the name already stored.
            if (label && *label) copy_text(g_entries[i].label, sizeof g_entries[i].label, label);
        }
    } else {
        // Level 0 for an unknown player has nothing to remove, and a full table takes nobody new;
        // both return without writing the file.
        if (level == 0 || g_count >= kMaxEntries) return;
        RecompLauncherCModerationEntry& e = g_entries[g_count++];
        e = RecompLauncherCModerationEntry{};
        copy_text(e.id, sizeof e.id, id);
        if (label && *label) copy_text(e.label, sizeof e.label, label);
        e.level = level;
    }
    recomp_moderation_save();
}

int recomp_moderation_count() {
    return g_count;
}

// Any of the outputs may be null. Returns 0 and leaves them untouched when the index is out of
// range.
int recomp_moderation_get(int index, char* id_out, size_t id_size, char* label_out, size_t label_size,
                          int* level_out) {
    if (index < 0 || index >= g_count) return 0;
    const RecompLauncherCModerationEntry& e = g_entries[index];
    copy_text(id_out, id_size, e.id);
    copy_text(label_out, label_size, e.label);
    if (level_out) *level_out = e.level;
    return 1;
}

// Returns the length of the full list, ids joined by semicolons, without the terminating zero and
// whatever the buffer holds. A null out therefore measures the list, and a result of size or more
// means that it was cut.
size_t recomp_moderation_blocked_list(char* out, size_t size) {
    if (out && size > 0) out[0] = '\0';
    size_t total = 0, written = 0;
    bool first_total = true, first_written = true, stopped = false;
    for (int i = 0; i < g_count; ++i) {
        if (g_entries[i].level != 2) continue;
        const size_t len = std::strlen(g_entries[i].id);
        total += (first_total ? 0 : 1) + len;
        first_total = false;
        if (!out || stopped) continue;
        // The need includes the separator and the terminating zero. With size 6 and the ids abc
        // and de, the first needs 4 and fits; the second needs 3 + 2 + 2 = 7, so out stays "abc"
        // while the result is 6.
        const size_t need = first_written ? len + 1 : written + len + 2;
        if (need > size) {
            // Later ids are not tried even if they are shorter, so out holds the beginning of the
            // full list with no id left out in between.
            stopped = true;
            continue;
        }
        if (!first_written) out[written++] = ';';
        std::memcpy(out + written, g_entries[i].id, len);
        written += len;
        out[written] = '\0';
        first_written = false;
    }
    return total;
}

void recomp_moderation_forget_for_testing() {
    g_count = 0;
    g_loaded = false;
    g_path[0] = '\0';
    g_file.forget();
}
