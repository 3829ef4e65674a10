/*
 * Carries out launcher actions on a LauncherModel: importing and clearing battery saves, storing
 * game passwords, and changing settings for memory cards, multitap, paks and other extras. Setters
 * check the model and any slot, port or offer flag they depend on, then write the new value into
 * the model. Where a value describes a file, the file is read again afterwards, so a password
 * commit ends in a reload, and new card or pak paths are inspected at once. Replacing or removing
 * a battery save comes only after a backup of it has succeeded. The query functions derive what is
 * available or enabled from the same fields, and the toggles build on them.
 */
#include "launcher/media_extras.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/clamp.h"
#include "launcher/family_binds.h"
#include "launcher/host_files.h"
#include "runtime/durable_file.h"
#include "runtime/regular_file.h"

namespace {

using launcher::clamp;

bool nonempty(const char* s) {
    return s && *s;
}

// A regular file opened for reading without waiting, as a stream; null for
// anything else (a pipe, a device) or nothing.
FILE* open_regular(const char* path, const char* mode) {
    // Opening and wrapping are separate steps, so the kind of file is settled on the descriptor
    // before stdio touches it.
    tarnwick::FileReadResult opened;
    const int fd = tarnwick::open_regular_file(path, &opened);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, mode);
    // fdopen takes over the descriptor only when it succeeds; on failure it still belongs to this
    // function and would leak.
    if (!f) ::close(fd);
    return f;
}

// The same for writing in place (lm_open_regular_for_update).
FILE* open_for_update(const char* path, bool truncate, const char* mode) {
    const int fd = lm_open_regular_for_update(path, truncate);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

// Whether anything is at path; looked at, never opened (a pipe would wait).
bool file_exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as something being
    // there.
    return ::lstat(path.c_str(), &st) == 0;
}

// Why the battery save at save cannot be backed up or replaced, when
// something other than a regular file is there (through a link or not):
// "qm1.sav is not a regular file (a pipe)". Empty for a file or nothing.
std::string save_kind_problem(const std::string& save) {
    const std::string kind = tarnwick::file_kind_text(save);
    if (kind.empty()) return "";
    return std::string(lm_base_name(save.c_str())) + " is not a regular file (" + kind + ")";
}

bool is_psx(const LauncherModel* m) {
    // A model without a profile counts as not psx, so callers need no null check of their own for
    // the profile.
    return m->profile && std::strcmp(m->profile->id, "psx") == 0;
}

// The game password record: magic, version, twelve digits 1..8, check byte.
const uint8_t kLmQxvPassMagic[8] = {'Q', 'X', 'V', 'P', 'A', 'S', 'S', 0};
// 8 magic bytes, 1 version byte, 12 digits and 1 check byte make 22: the version is at index 8,
// the digits at 9 to 20, the check at 21. The reload and the commit both use these positions and
// must change together.
constexpr int kPasswordRecordSize = 22;
constexpr uint8_t kPasswordSeed = 0xA7;
constexpr uint8_t kPasswordMultiplier = 31;

// Folds the digits into one byte, modulo 256, so their order matters as well as their values.
// Starting with digits 1, 1: 0xA7 ^ 1 is 166; 166 * 31 is 5146, which keeps 26 as a byte; 26 ^ 1
// gives 27, and so on through the twelfth digit. Changing the seed or the multiplier makes records
// already written fail the check on reload.
uint8_t password_check(const uint8_t digits[12]) {
    uint8_t v = static_cast<uint8_t>(kPasswordSeed ^ digits[0]);
    for (int i = 1; i < 12; ++i)
        v = static_cast<uint8_t>(static_cast<uint8_t>(v * kPasswordMultiplier) ^ digits[i]);
    return v;
}

// Keeps the save as the latest backup: its copy is written and flushed to a
// temporary of this writer's own ("<save>.bak.tmp.<pid>.<n>") first, then the
// kept backups move one place older (the oldest is dropped) and the copy
// becomes "<save>.bak". A copy that cannot be made, or a backup that cannot
// be moved, stops it before anything is lost.
bool back_up_save(const std::string& save) {
    std::vector<uint8_t> data;
    if (lm_read_whole_file(save.c_str(), &data) != LmReadResult::Ok) return false;
    const std::string latest = launcher_save_backup_name(save, 1);
    tarnwick::StagedFile staged(latest, data.data(), data.size());
    if (!staged.ok()) return false;
    // The result is ignored because there may be no oldest backup yet.
    std::remove(launcher_save_backup_name(save, kSaveBackupsKept).c_str());
    // Runs from the older backups to the newer, so each name is free before the next file moves
    // into it. If three were kept, .bak.2 would become .bak.3 first and then .bak would become
    // .bak.2; the other direction would overwrite .bak.2 before it had moved.
    for (int n = kSaveBackupsKept - 1; n >= 1; --n) {
        const std::string from = launcher_save_backup_name(save, n);
        // A gap in the numbering is normal while fewer backups exist than may be kept.
        if (!file_exists(from)) continue;
        if (std::rename(from.c_str(), launcher_save_backup_name(save, n + 1).c_str()) != 0) return false;
    }
    if (!staged.publish()) return false;
    // The backups are on the disk before the save is replaced or removed.
    tarnwick::sync_folder_of(latest.c_str());
    return true;
}

// "512 bytes, 8 KiB or 32 KiB" for the sizes a battery save may have.
std::string save_sizes_text(const int32_t* sizes, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // The separator goes before an entry, and the last one gets "or": three sizes read "a, b
        // or c", two read "a or b", and one has no separator.
        if (i > 0) text += i + 1 == count ? " or " : ", ";
        const int32_t n = sizes[i];
        // Only whole multiples of 1024 are shown in KiB: 8192 becomes "8 KiB", while 1536 stays
        // "1536 bytes".
        text += n >= 1024 && n % 1024 == 0 ? std::to_string(n / 1024) + " KiB" : std::to_string(n) + " bytes";
    }
    return text;
}

}  // namespace

// The latest backup has no number: 1 gives ".bak" and 3 gives ".bak.3". Values below 1 also give
// ".bak".
std::string launcher_save_backup_name(const std::string& save, int n) {
    return n <= 1 ? save + ".bak" : save + ".bak." + std::to_string(n);
}

// Replaces the battery save with the chosen file. The file is read and checked in full before the
// save is looked at, and each later step runs only if the one before it succeeded. A model without
// a size list accepts a file of any size. Missing paths and an overlong save path return false
// without a status text; the other failures leave one in status_text.
bool launcher_model_import_sram(LauncherModel* model, const char* path) {
    if (!model || !nonempty(model->battery_save_path) || !nonempty(path)) return false;
    const std::string save = model->battery_save_path;
    // Leaves room for the four characters of ".bak": a save path of 595 characters passes, one of
    // 596 is refused.
    if (save.size() + 4 > 599) return false;
    std::vector<uint8_t> data;
    std::string why;
    // The contents are held in memory from here on, so choosing one of the save's own backups
    // works even though back_up_save later renames or drops that file.
    if (lm_read_whole_file(path, &data, &why) != LmReadResult::Ok) {
        const std::string text = std::string("Could not read the chosen save file ") + lm_base_name(path) +
                                 ": " + why + ". The battery save is unchanged.";
        lm_copy_text(model->status_text, text.c_str());
        return false;
    }
    // A file of a size no save chip of the game has is no save of it (a
    // mistaken pick); the game would read it as a blank or damaged save.
    if (model->battery_save_sizes) {
        bool fits = false;
        for (int i = 0; i < model->battery_save_size_count; ++i)
            fits = fits || static_cast<size_t>(model->battery_save_sizes[i]) == data.size();
        if (!fits) {
            const std::string why =
                "The chosen file has " + std::to_string(data.size()) + " bytes; a battery save of this game has " +
                save_sizes_text(model->battery_save_sizes, model->battery_save_size_count) +
                ". The battery save is unchanged.";
            lm_copy_text(model->status_text, why.c_str());
            return false;
        }
    }
    // Something other than a save file there is neither read nor replaced.
    const std::string problem = save_kind_problem(save);
    if (!problem.empty()) {
        lm_copy_text(model->status_text, ("The battery save " + problem + "; it was not replaced.").c_str());
        return false;
    }
    // With no save in place yet there is nothing to keep, and the import goes straight to the
    // write.
    if (file_exists(save) && !back_up_save(save)) {
        lm_copy_text(model->status_text, "Could not back up the battery save; it was not replaced.");
        return false;
    }
    if (!lm_write_file_atomic(save, data.data(), data.size())) {
        lm_copy_text(model->status_text, "Could not write the battery save; it is unchanged.");
        return false;
    }
    return true;
}

// Removes the battery save after backing it up, so the cleared save remains as the latest backup.
// When there is no save it returns false and leaves status_text as it was.
bool launcher_model_clear_sram(LauncherModel* model) {
    if (!model || !nonempty(model->battery_save_path)) return false;
    const std::string save = model->battery_save_path;
    if (save.size() + 4 > 599 || !file_exists(save)) return false;
    const std::string problem = save_kind_problem(save);
    if (!problem.empty()) {
        lm_copy_text(model->status_text, ("The battery save " + problem + "; it was not cleared.").c_str());
        return false;
    }
    if (!back_up_save(save)) {
        lm_copy_text(model->status_text, "Could not back up the battery save; it was not cleared.");
        return false;
    }
    if (std::remove(save.c_str()) != 0) {
        lm_copy_text(model->status_text, "Could not remove the battery save.");
        return false;
    }
    return true;
}

// Refills password_text from the file. A save path takes precedence over a text path, and a record
// that fails a check does not fall back to the text file.
void launcher_model_password_reload(LauncherModel* model) {
    if (!model) return;
    // Cleared first, so each early return below leaves an empty password instead of the previous
    // one.
    model->password_text[0] = '\0';
    if (nonempty(model->password_save_path)) {
        FILE* f = open_regular(model->password_save_path, "rb");
        if (!f) return;
        uint8_t rec[kPasswordRecordSize];
        // An offset of zero or less reads from the start of the file; the commit treats negative
        // offsets the same way.
        bool ok = model->password_offset <= 0 || std::fseek(f, model->password_offset, SEEK_SET) == 0;
        ok = ok && std::fread(rec, 1, sizeof rec, f) == sizeof rec;
        std::fclose(f);
        // Nothing in rec may be used before ok is known, since a short read leaves part of it
        // unset.
        if (!ok || std::memcmp(rec, kLmQxvPassMagic, 8) != 0 || rec[8] != 1) return;
        const uint8_t* d = rec + 9;
        for (int i = 0; i < 12; ++i) {
            // The range is tested apart from the check byte, because a matching check byte does
            // not prove that the digits are ones the commit could have written.
            if (d[i] < 1 || d[i] > 8) return;
        }
        if (password_check(d) != rec[21]) return;
        std::snprintf(model->password_text, sizeof model->password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0],
                      d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
        return;
    }
    if (nonempty(model->password_text_path)) {
        FILE* f = open_regular(model->password_text_path, "r");
        if (!f) return;
        char line[128] = {};
        // Only the first line counts, up to 127 characters; its line ending, whether LF or CR LF,
        // is stripped before it is stored.
        if (std::fgets(line, sizeof line, f)) {
            size_t n = std::strlen(line);
            while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
            lm_copy_text(model->password_text, line);
        }
        std::fclose(f);
    }
}

// Stores a password in the save record or, without a save path, as a line in the text file. For
// the record the whole text is parsed before the file is opened, so a rejected password leaves the
// file untouched.
void launcher_model_password_commit(LauncherModel* model, const char* text) {
    if (!model) return;
    if (nonempty(model->password_save_path)) {
        uint8_t digits[12];
        int count = 0;
        for (const char* p = text ? text : ""; *p; ++p) {
            const char c = *p;
            // Separators may stand anywhere, so "1234-5678-1234", the grouping that the reload
            // prints, is accepted back as twelve digits.
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '-') continue;
            // A thirteenth digit rejects the whole text; it is not cut down to twelve.
            if (c < '1' || c > '8' || count == 12) return;
            digits[count++] = static_cast<uint8_t>(c - '0');
        }
        if (count != 12) return;
        // Updated in place, or created; only a regular file.
        FILE* f = open_for_update(model->password_save_path, false, "r+b");
        if (!f) return;
        const long offset = model->password_offset < 0 ? 0 : model->password_offset;
        const long size_floor = model->password_save_size <= 0 ? 2048 : model->password_save_size;
        // The file must be at least the configured size and also long enough for the record. With
        // no configured size and an offset of 2040, the record ends at 2062, so 2062 is used and
        // not 2048.
        const long want =
            size_floor > offset + kPasswordRecordSize ? size_floor : offset + kPasswordRecordSize;
        std::fseek(f, 0, SEEK_END);
        long have = std::ftell(f);
        static const uint8_t kZeros[256] = {};
        // Pads only what is missing at the end, so existing contents stay and a longer file is not
        // cut. Growing from 100 to 2048 bytes takes seven writes of 256 and one of 156. A failed
        // ftell gives -1 and skips the padding.
        while (have >= 0 && have < want) {
            const long n = want - have < 256 ? want - have : 256;
            if (std::fwrite(kZeros, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) break;
            have += n;
        }
        uint8_t rec[kPasswordRecordSize];
        std::memcpy(rec, kLmQxvPassMagic, 8);
        rec[8] = 1;
        std::memcpy(rec + 9, digits, 12);
        rec[21] = password_check(digits);
        // The padding leaves the position at the end of the file, so the record needs its own
        // seek.
        if (std::fseek(f, offset, SEEK_SET) == 0) std::fwrite(rec, 1, sizeof rec, f);
        std::fclose(f);
        // Must follow fclose, which flushes the stream; the reload opens the file anew and shows
        // what it really holds.
        launcher_model_password_reload(model);
        return;
    }
    if (nonempty(model->password_text_path)) {
        // fdopen does not truncate, even with "w", so the old line is removed by the truncate
        // argument.
        FILE* f = open_for_update(model->password_text_path, true, "w");
        if (!f) return;
        std::fprintf(f, "%s\n", text ? text : "");
        std::fclose(f);
        launcher_model_password_reload(model);
    }
}

// Points a slot at a card file and inspects it at once. All three flags are dropped first, so
// nothing known about the previous card carries over if the path is empty or the inspection fails.
// memcard_blocks may then still hold the old mask, so read it only while memcard_inspected is set.
void launcher_model_set_memcard_path(LauncherModel* model, unsigned slot, const char* path) {
    if (!model || slot > 1) return;
    lm_copy_text(model->settings.memcard_path[slot], path);
    model->memcard_created[slot] = model->memcard_formatted[slot] = model->memcard_inspected[slot] = false;
    if (model->inspect_memcard && model->settings.memcard_path[slot][0]) {
        RecompLauncherCCardInfo info{};
        if (model->inspect_memcard(model->settings.memcard_path[slot], &info)) {
            uint16_t mask = 0;
            for (int i = 0; i < 15; ++i) {
                // Bit i stands for block i: with blocks 0 and 2 in use the mask is 1 + 4 = 5.
                if (info.block_used[i]) mask = static_cast<uint16_t>(mask | (1u << i));
            }
            model->memcard_blocks[slot] = mask;
            model->memcard_inspected[slot] = true;
            model->memcard_formatted[slot] = info.formatted != 0;
        }
    }
}

void launcher_model_toggle_memcard(LauncherModel* model, unsigned slot) {
    if (!model || slot > 1) return;
    model->settings.memcard_enabled[slot] = model->settings.memcard_enabled[slot] ? 0 : 1;
}

// Returns the used blocks as a bit mask, from the best source there is. An inspected card gives
// its real mask. A created card, or one the inspector could not read, counts as empty. Only a
// model without an inspector reaches the preview and the fixed masks.
uint16_t launcher_model_memcard_blocks_used(const LauncherModel* model, unsigned slot) {
    if (!model || slot > 1) return 0;
    if (model->memcard_inspected[slot]) return model->memcard_blocks[slot];
    if (model->memcard_created[slot] || model->inspect_memcard) return 0;
    if (model->profile && model->profile->card_preview) {
        const uint16_t mask = model->profile->card_preview(const_cast<LauncherModel*>(model), slot);
        // A preview mask of 0 counts as no answer and falls through to the fixed mask of the slot.
        if (mask) return mask;
    }
    return slot == 0 ? 37 : 9;
}

bool launcher_model_multitap_available(const LauncherModel* model) {
    return model && model->max_players > 2 && is_psx(model);
}

bool launcher_model_multitap_enabled(const LauncherModel* model) {
    return launcher_model_multitap_available(model) && model->settings.multitap;
}

// Limits the player count to 1 to 8, then to 2 on psx while multitap is off. A psx game for 5
// players shows 2 without multitap and 5 with it; other profiles are not limited by the multitap
// setting.
int launcher_model_visible_player_count(const LauncherModel* model) {
    if (!model) return 1;
    int n = model->max_players <= 0 ? 1 : (model->max_players > 8 ? 8 : model->max_players);
    if (n > 2 && is_psx(model) && !model->settings.multitap) n = 2;
    return n;
}

void launcher_model_toggle_multitap(LauncherModel* model) {
    if (!model || model->max_players < 3 || !is_psx(model)) return;
    model->settings.multitap = model->settings.multitap ? 0 : 1;
    const int visible = launcher_model_visible_player_count(model);
    // Switching multitap off can hide the selected player. With index 4 selected and 2 players
    // visible, the selection moves to index 1, the last one shown.
    if (model->selected_player >= visible) model->selected_player = visible - 1;
}

// Ruled out when the pad mode cannot be chosen and is fixed at 2. This does not look at whether
// multitap itself is switched on.
bool launcher_model_multitap_analog_available(const LauncherModel* model) {
    return model && model->max_players > 2 && !(!model->offer_analog && model->fixed_pad_mode == 2) &&
           is_psx(model);
}

bool launcher_model_multitap_analog_enabled(const LauncherModel* model) {
    return launcher_model_multitap_analog_available(model) && model->settings.multitap_analog;
}

void launcher_model_toggle_multitap_analog(LauncherModel* model) {
    if (!launcher_model_multitap_analog_available(model)) return;
    model->settings.multitap_analog = model->settings.multitap_analog ? 0 : 1;
}

// The number of ports with pak settings, at most 4, and the upper bound for the port checks below.
// A profile with paks gives one per visible player, so 8 players still give 4; otherwise
// pak_port_count limits it too, and a negative count gives 0.
int launcher_model_pak_ports(const LauncherModel* model) {
    if (!model) return 0;
    const int n = launcher_model_visible_player_count(model);
    if (model->profile && model->profile->has_paks) return clamp(n, 0, 4);
    return clamp(n < model->pak_port_count ? n : model->pak_port_count, 0, 4);
}

// Refreshes what is known about the ROM and save of one port. The old result is wiped before
// anything can return, so a cleared path or a failed inspection leaves the port marked as not
// inspected. The port is checked against the fixed range 0 to 3, not against the ports currently
// visible.
void lm_inspect_tpak(LauncherModel* model, int port) {
    if (!model || port < 0 || port > 3) return;
    std::memset(&model->tpak_info[port], 0, sizeof model->tpak_info[port]);
    model->tpak_inspected[port] = false;
    const char* rom = model->settings.tpak_rom_path[port];
    if (!model->inspect_tpak || !rom[0]) return;
    const char* save = model->settings.tpak_save_path[port];
    RecompLauncherCPakInfo info{};
    // An empty save path is passed as null, so the inspector can tell "no save" from a path.
    if (model->inspect_tpak(rom, save[0] ? save : nullptr, &info)) {
        model->tpak_info[port] = info;
        model->tpak_inspected[port] = true;
    }
}

void launcher_model_set_tpak_rom(LauncherModel* model, int port, const char* path) {
    if (!model || port < 0 || port >= launcher_model_pak_ports(model)) return;
    lm_copy_text(model->settings.tpak_rom_path[port], path);
    // Choosing a ROM also switches the port on, even if it had been switched off by hand. An empty
    // path leaves the state alone.
    if (model->settings.tpak_rom_path[port][0]) model->settings.tpak_state[port] = 1;
    lm_inspect_tpak(model, port);
}

void launcher_model_set_tpak_save(LauncherModel* model, int port, const char* path) {
    if (!model || port < 0 || port >= launcher_model_pak_ports(model)) return;
    lm_copy_text(model->settings.tpak_save_path[port], path);
    lm_inspect_tpak(model, port);
}

void launcher_model_clear_tpak(LauncherModel* model, int port) {
    if (!model || port < 0 || port >= launcher_model_pak_ports(model)) return;
    model->settings.tpak_rom_path[port][0] = '\0';
    model->settings.tpak_save_path[port][0] = '\0';
    // Back to 0, where the ROM path decides; as that path is now empty, the port reads as off
    // until a ROM is set.
    model->settings.tpak_state[port] = 0;
    lm_inspect_tpak(model, port);
}

// The state has three values: above 0 is on, below 0 is off, and 0 means no explicit choice, so
// the port is on exactly when it has a ROM path.
bool launcher_model_tpak_enabled(const LauncherModel* model, int port) {
    if (!model || port < 0 || port >= launcher_model_pak_ports(model)) return false;
    const int state = model->settings.tpak_state[port];
    if (state > 0) return true;
    if (state < 0) return false;
    return model->settings.tpak_rom_path[port][0] != '\0';
}

void launcher_model_toggle_tpak(LauncherModel* model, int port) {
    if (!model || port < 0 || port >= launcher_model_pak_ports(model)) return;
    // Writes an explicit 1 or -1 based on the effective state. A port at 0 with a ROM counts as
    // on, so its first toggle gives -1 and it stays off although the ROM path remains.
    model->settings.tpak_state[port] = launcher_model_tpak_enabled(model, port) ? -1 : 1;
}

void launcher_model_toggle_msu1(LauncherModel* model) {
    if (model && model->offer_msu1) model->settings.msu1_enabled = model->settings.msu1_enabled ? 0 : 1;
}

void launcher_model_set_msu1_dir(LauncherModel* model, const char* dir) {
    if (model) lm_copy_text(model->settings.msu1_dir, dir);
}

namespace {

// Strips spaces and tabs at both ends and keeps those inside: "  a b " is stored as "a b". A null
// source is stored as empty text.
void store_trimmed(char* dst, size_t size, const char* src) {
    if (!src) src = "";
    while (*src == ' ' || *src == '\t') ++src;
    size_t n = std::strlen(src);
    while (n > 0 && (src[n - 1] == ' ' || src[n - 1] == '\t')) --n;
    // The end is trimmed by length only, as src is const; the copy supplies the terminator that
    // c_str() needs at the new end.
    const std::string trimmed(src, n);
    lm_copy_text(dst, size, trimmed.c_str());
}

}  // namespace

void launcher_model_set_solar_zip(LauncherModel* model, const char* zip) {
    if (model && model->offer_solar)
        store_trimmed(model->settings.solar_zip, sizeof model->settings.solar_zip, zip);
}

void launcher_model_set_solar_country(LauncherModel* model, const char* country) {
    if (model && model->offer_solar) {
        store_trimmed(model->settings.solar_country, sizeof model->settings.solar_country, country);
    }
}

void launcher_model_set_solar_source(LauncherModel* model, int source) {
    if (model && model->offer_solar) model->settings.solar_source = source ? 1 : 0;
}

void launcher_model_set_solar_manual_step(LauncherModel* model, int step) {
    // Out-of-range steps are pulled to the nearest limit, not refused: 11 is stored as 8 and -2 as
    // 0.
    if (model && model->offer_solar) model->settings.solar_manual_step = clamp(step, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel* model, int watts) {
    // Clamped the same way, so 100 is stored as 300 and 5000 as 1200.
    if (model && model->offer_solar) model->settings.solar_full_sun = clamp(watts, 300, 1200);
}

void launcher_model_toggle_integer_scale(LauncherModel* model) {
    if (model && model->offer_integer_scale)
        model->settings.integer_scale = model->settings.integer_scale ? 0 : 1;
}

void launcher_model_toggle_hdpack(LauncherModel* model) {
    if (model && model->offer_hdpack) model->settings.hdpack_enabled = model->settings.hdpack_enabled ? 0 : 1;
}

void launcher_model_set_hdpack_dir(LauncherModel* model, const char* dir) {
    if (model) lm_copy_text(model->settings.hdpack_dir, dir);
}

// The light-gun switches live in the NES bind store, which the bind layer
// keeps; handing them over belongs to that layer's Zapper call.
void launcher_model_toggle_zapper_mouse(LauncherModel* model) {
    if (!model || !model->zapper_offered) return;
    model->zapper_mouse = !model->zapper_mouse;
    // The call takes both switches, so the unchanged one is passed along with its current value.
    launcher_binds_set_zapper(model->zapper_mouse, model->zapper_crosshair);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel* model) {
    if (!model || !model->zapper_offered) return;
    model->zapper_crosshair = !model->zapper_crosshair;
    launcher_binds_set_zapper(model->zapper_mouse, model->zapper_crosshair);
}

bool launcher_model_virtual_stylus_available(const LauncherModel* model) {
    return model && model->offer_stylus;
}

// Only a negative setting means off. Zero counts as on, so an offered stylus is enabled until it
// is switched off.
bool launcher_model_virtual_stylus_enabled(const LauncherModel* model) {
    return launcher_model_virtual_stylus_available(model) && model->settings.virtual_stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel* model) {
    if (!launcher_model_virtual_stylus_available(model)) return;
    // Uses -1 for off because 0 would read as on; a first toggle from 0 therefore switches the
    // stylus off.
    model->settings.virtual_stylus = model->settings.virtual_stylus < 0 ? 1 : -1;
}
