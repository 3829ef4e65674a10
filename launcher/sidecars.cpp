/*
 * Remembers the chosen game, discs and BIOS in small text files, finds a remembered game again,
 * and builds patched copies of a ROM. The remembering half writes the same values to the working
 * folder, the folder from lm_module_dir and the relaunch program's folder, while lookup tries the
 * first two in that order. The patching half reads ROM and patch whole, applies the patch in
 * memory and writes the result to a new file, leaving the source as it was. Both halves work on
 * the LauncherModel and rely on its load and checksum flags, so the ROM must have been loaded and
 * checked before they run.
 */
#include "launcher/sidecars.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/file_replace.h"
#include "launcher/hashes.h"
#include "launcher/host_files.h"
#include "launcher/launcher_model.h"
#include "launcher/patching.h"
#include "runtime/durable_file.h"
#include "runtime/regular_file.h"

namespace {

bool nonempty(const char* s) {
    return s && *s;
}

// An empty folder leaves the name relative, which means the working folder. Both "/a" and "/a/"
// with "rom.cfg" give "/a/rom.cfg".
std::string join_dir(const std::string& dir, const char* name) {
    if (dir.empty()) return name;
    const char last = dir.back();
    return dir + (last == '/' || last == '\\' ? "" : "/") + name;
}

// Candidate for one sidecar folder; empty when the name is already a path.
// The sidecar names a file on its first line; only a regular file is read.
bool read_sidecar_line(const std::string& path, char* out) {
    // The out buffer must hold 1024 bytes and is written only on success.
    std::string bytes;
    if (!launcher::read_settings_file(path, &bytes, "[launcher]", "no game is remembered from it"))
        return false;
    // Only the first line is used; in a disc.cfg that lists several discs, that is the first disc.
    const std::vector<std::string> lines = launcher::lines_of(bytes);
    if (lines.empty()) return false;
    const std::string& line = lines.front();
    // A name that does not fit the model's path field would be cut to
    // another file's name.
    if (line.empty() || line.size() >= 1024 || line.find('\0') != std::string::npos) return false;
    // A remembered file that has since been moved or deleted counts as not remembered, so the
    // caller can try the next folder.
    if (!lm_file_readable(line.c_str())) return false;
    lm_copy_text(out, 1024, line.c_str());
    return true;
}

// A null value keeps what that sidecar remembers.
void write_three(const std::string& dir, const char* rom, const char* disc, const char* bios) {
    // Null and empty values differ here: null skips the file, while an empty string makes
    // lm_write_sidecar_in_dir delete it, so a cleared choice is forgotten.
    const char* d = dir.empty() ? nullptr : dir.c_str();
    if (rom) lm_write_sidecar_in_dir(d, "rom.cfg", rom);
    if (disc) lm_write_sidecar_in_dir(d, "disc.cfg", disc);
    if (bios) lm_write_sidecar_in_dir(d, "bios.cfg", bios);
}

// The part before the last separator: "/opt/x/game" gives "/opt/x". A bare name, or a program
// directly under the root such as "/game", gives an empty string, which the caller must skip
// because write_three would take it for the working folder.
std::string relaunch_dir(const LauncherModel* m) {
    const char* p = m->relaunch_path;
    const char* cut = nullptr;
    for (const char* c = p; *c; ++c) {
        if (*c == '/' || *c == '\\') cut = c;
    }
    if (!cut) return "";
    const size_t n = static_cast<size_t>(cut - p);
    if (n < 1 || n > 1023) return "";
    return std::string(p, n);
}

// Each configured checksum has to match. With none configured the answer is false, since nothing
// vouches for the file; callers that accept unchecked ROMs must test for that case themselves.
bool source_verifies(const LauncherModel* m) {
    if (!m->rom_loaded) return false;
    const bool any = m->check_crc32 || m->sha256_count > 0 || m->sha1_count > 0;
    if (!any) return false;
    if (m->check_crc32 && !m->crc32_ok) return false;
    if (m->sha256_count > 0 && !m->sha256_ok) return false;
    if (m->sha1_count > 0 && !m->sha1_ok) return false;
    return true;
}

}  // namespace

bool lm_cache_candidate_path(const char* dir, const char* name, char* out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = '\0';
    if (!nonempty(name)) return false;
    // A name with a separator or a drive prefix such as "C:" is already a path, so the folder is
    // ignored.
    const bool is_path = std::strchr(name, '/') || std::strchr(name, '\\') ||
                         (std::strlen(name) >= 2 && name[1] == ':' &&
                          ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')));
    const std::string path = is_path || !nonempty(dir) ? std::string(name) : join_dir(dir, name);
    // A path that does not fit with its terminator is refused, not cut, because a cut path would
    // name another file. The caller then finds an empty string in out.
    if (path.empty() || path.size() >= size) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// The working folder wins over the module folder. The out buffer must hold 1024 bytes, as
// read_sidecar_line requires.
bool lm_try_cached_rom_name(const char* name, char* out) {
    if (!out) return false;
    char candidate[1100];
    if (lm_cache_candidate_path(nullptr, name, candidate, sizeof candidate) &&
        read_sidecar_line(candidate, out)) {
        return true;
    }
    const std::string dir = lm_module_dir();
    if (!dir.empty() && lm_cache_candidate_path(dir.c_str(), name, candidate, sizeof candidate) &&
        read_sidecar_line(candidate, out)) {
        return true;
    }
    return false;
}

void lm_write_sidecar_in_dir(const char* dir, const char* name, const char* value) {
    if (!nonempty(name)) return;
    const std::string path = nonempty(dir) ? join_dir(dir, name) : std::string(name);
    // The same limit as the lookup's candidate buffer, so no sidecar is written under a path too
    // long to be looked up again.
    if (path.size() >= 1100) return;
    if (nonempty(value)) {
        // A pipe or a device there (behind a link or not) is left as it is
        // and said; other failures (a missing folder) are quiet, as the next
        // location is still tried.
        const std::string line = std::string(value) + "\n";
        std::string why;
        if (!lm_write_file_atomic(path, line.data(), line.size(), &why) &&
            !tarnwick::file_kind_text(path).empty())
            std::fprintf(stderr, "[launcher] %s not saved: %s\n", name, why.c_str());
    } else {
        // An empty value means nothing is remembered. A file that was not there to begin with is
        // no error.
        std::remove(path.c_str());
    }
}

void lm_persist_setup_sidecars(LauncherModel* model) {
    if (!model) return;
    // A file the launcher turned down never replaces a remembered one: the
    // next start, with or without the launcher, would fail on it. An empty
    // choice (cleared) is remembered as none.
    const bool cart = !(model->profile && model->profile->media_kind == 1);
    // The checksum test is repeated because source_verifies is also false when no checksum is
    // configured, and such a ROM must still be remembered. Disc images are not turned down here.
    const bool rom_rejected = model->rom_path[0] && cart && !source_verifies(model) &&
                              (model->check_crc32 || model->sha256_count > 0 || model->sha1_count > 0);
    const char* rom = rom_rejected ? nullptr : model->rom_path;
    const bool bios_rejected = model->uses_bios && model->settings.bios_path[0] && !model->bios_usable;
    // Three outcomes: null keeps the old bios.cfg when the chosen BIOS is unusable, a path
    // replaces it, and an empty string removes it when none is chosen or the host uses none.
    const char* bios = bios_rejected ? nullptr : model->uses_bios ? model->settings.bios_path : "";
    std::string disc = model->rom_path;
    // A set of discs is stored one path per line in disc order, as soon as one of them is ready.
    // If the joined text is longer than 4159 bytes, the single rom_path is written instead of a
    // shortened list.
    if (model->disc_count >= 2 && launcher_model_discs_ready_count(model) > 0) {
        std::string joined;
        for (int i = 0; i < model->disc_count; ++i) {
            if (i) joined += "\n";
            joined += launcher_model_disc_path(model, i);
        }
        if (joined.size() <= 4159) disc = joined;
    }
    // Cartridge hosts have no disc list: disc.cfg, the disc families' file,
    // is left as it is. A copy of rom.cfg there would be one more place the
    // next start reads a game from, a turned-down one included.
    const char* discs = cart ? nullptr : disc.c_str();
    write_three("", rom, discs, bios);
    const std::string module = lm_module_dir();
    if (!module.empty()) write_three(module, rom, discs, bios);
    const std::string relaunch = relaunch_dir(model);
    if (!relaunch.empty()) write_three(relaunch, rom, discs, bios);

    // The callback gets at most eight paths, in an array that lives only for this block, so it
    // must copy the array to keep it. The BIOS argument may be null here when it was turned down,
    // whereas the single-path callback below is skipped if either value is null.
    if (model->disc_count >= 2 && model->persist_disc_paths) {
        const char* paths[8];
        const int count = model->disc_count < 8 ? model->disc_count : 8;
        for (int i = 0; i < count; ++i) paths[i] = launcher_model_disc_path(model, i);
        model->persist_disc_paths(model->user_data, paths, count, bios);
    } else if (model->persist_paths && rom && bios) {
        model->persist_paths(model->user_data, rom, bios);
    }
}

// Covers cartridge games that needed no setup. Unlike source_verifies, it accepts a ROM with no
// checksum configured; a configured one must match.
void lm_persist_cart_rom(LauncherModel* model) {
    if (!model) return;
    if (model->setup_required || model->disc_count >= 2) return;
    if (model->profile && model->profile->media_kind == 1) return;
    if (!model->rom_loaded || !lm_file_readable(model->rom_path)) return;
    if (model->check_crc32 && !model->crc32_ok) return;
    if (model->sha256_count > 0 && !model->sha256_ok) return;
    if (model->sha1_count > 0 && !model->sha1_ok) return;
    // Made absolute so that the entry still finds the game when the next start has another working
    // folder. The length test keeps it within what read_sidecar_line accepts.
    const std::string absolute = lm_full_path(model->rom_path);
    if (absolute.empty() || absolute.size() >= 1023) return;
    const char* name = nonempty(model->rom_sidecar_name) ? model->rom_sidecar_name : "rom.cfg";
    lm_write_sidecar_in_dir(nullptr, name, absolute.c_str());
    const std::string module = lm_module_dir();
    if (!module.empty()) {
        char path[1100];
        // The sidecar name may itself be a path, which this call leaves alone where join_dir would
        // put the folder in front. In that case the same file is simply written twice.
        if (lm_cache_candidate_path(module.c_str(), name, path, sizeof path)) {
            lm_write_sidecar_in_dir(nullptr, path, absolute.c_str());
        }
    }
}

// Both digests go into the name, so another source or another patch gets its own cache entry. For
// folder "/c", digests S and P and source "/g/Game.sfc" the result is "/c/S-P.sfc".
bool lm_patch_cache_name(const char* dir, const char* source_sha1, const char* patch_sha1,
                         const char* source_path, char* out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = '\0';
    const char* d = dir ? dir : "";
    const size_t dlen = std::strlen(d);
    const char* slash = dlen && (d[dlen - 1] == '/' || d[dlen - 1] == '\\') ? "" : "/";
    const char* name = source_path ? source_path : "";
    // Stepping past the folders first keeps a dot in a folder name from being taken for the
    // extension: "/games.v2/rom" gets ".rom".
    for (const char* p = name; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    const char* dot = std::strrchr(name, '.');
    // An extension longer than 12 characters, dot included, is replaced by ".rom".
    const char* ext = dot && std::strlen(dot) < 13 ? dot : ".rom";
    char buf[1024];
    const int n = std::snprintf(buf, sizeof buf, "%s%s%s-%s%s", d, slash, source_sha1 ? source_sha1 : "",
                                patch_sha1 ? patch_sha1 : "", ext);
    if (n < 0 || n > 511 || static_cast<size_t>(n) >= size) return false;
    std::memcpy(out, buf, static_cast<size_t>(n) + 1);
    return true;
}

// Results of an earlier patch are dropped, so launcher_model_prepare_rom_patch has to run again
// before there is a patched image. An empty path switches patching off.
void launcher_model_set_rom_patch(LauncherModel* model, const char* path) {
    if (!model || !model->offer_rom_patch) return;
    lm_copy_text(model->settings.patch_path, path);
    model->settings.patch_enabled = model->settings.patch_path[0] ? 1 : 0;
    model->patched_path[0] = '\0';
    model->patched_sha1_hex[0] = '\0';
    model->patch_status[0] = '\0';
}

// Works even when patching is not offered, so settings left from an earlier choice can still be
// erased.
void launcher_model_clear_rom_patch(LauncherModel* model) {
    if (!model) return;
    RecompLauncherCSettings& s = model->settings;
    s.patch_enabled = 0;
    s.patch_path[0] = s.patch_source_path[0] = s.patched_image_sha1[0] = s.patched_image_crc32[0] = '\0';
    model->patched_path[0] = model->patched_sha1_hex[0] = model->patch_status[0] = '\0';
}

void launcher_model_toggle_rom_patch(LauncherModel* model) {
    if (!model || !model->offer_rom_patch) return;
    if (model->settings.patch_path[0]) {
        model->settings.patch_enabled = model->settings.patch_enabled ? 0 : 1;
        // Switching either way discards the prepared image path, so an image made before the
        // switch is not taken for the current choice.
        model->patched_path[0] = model->patched_sha1_hex[0] = '\0';
    } else {
        model->settings.patch_enabled = 0;
        lm_copy_text(model->patch_status, "Select a patch file first.");
    }
}

// Answers 1 when there is nothing to patch or the patched image is ready, and 0 with the reason in
// patch_status. With patching off, patched_path is empty and patch_source_path names the plain
// ROM.
int launcher_model_prepare_rom_patch(LauncherModel* model) {
    if (!model) return 0;
    RecompLauncherCSettings& s = model->settings;
    if (!model->offer_rom_patch || !s.patch_enabled) {
        model->patched_path[0] = model->patched_sha1_hex[0] = '\0';
        lm_copy_text(s.patch_source_path, model->rom_path);
        s.patched_image_sha1[0] = s.patched_image_crc32[0] = '\0';
        return 1;
    }
    auto stop = [&](const char* text) {
        lm_copy_text(model->patch_status, text);
        return 0;
    };
    // The source's SHA-1 is needed as well as a passed check, because it becomes part of the cache
    // file's name.
    if (!source_verifies(model) || !model->rom_sha1_hex[0]) {
        return stop("The source ROM must verify before applying a patch.");
    }
    if (!s.patch_path[0] || !nonempty(model->patch_cache_dir)) {
        return stop("Patch file or cache directory is unavailable.");
    }
    std::vector<uint8_t> source, patch;
    std::string source_why, patch_why;
    const LmReadResult rs = lm_read_whole_file(model->rom_path, &source, &source_why);
    const LmReadResult rp = lm_read_whole_file(s.patch_path, &patch, &patch_why);
    if (rs == LmReadResult::TooLarge || rp == LmReadResult::TooLarge) {
        return stop("The source ROM or patch file is larger than 2 GiB.");
    }
    // Which of the two, and what was found there.
    if (rs != LmReadResult::Ok)
        return stop(
            ("Could not read the source ROM " + std::string(model->rom_path) + ": " + source_why + ".")
                .c_str());
    if (rp != LmReadResult::Ok)
        return stop(
            ("Could not read the patch file " + std::string(s.patch_path) + ": " + patch_why + ".").c_str());

    // Once rom_patch_apply succeeds, image is heap memory owned by this function, and each way out
    // from there has to free it.
    uint8_t* image = nullptr;
    uint64_t image_length = 0;
    RomPatchFailure why = RomPatchFailure::None;
    if (!rom_patch_apply(source.data(), source.size(), patch.data(), patch.size(), &image, &image_length,
                         &why)) {
        if (why == RomPatchFailure::TooLarge) {
            return stop("Patch rejected: the patched image would be larger than 64 MiB.");
        }
        return stop("Patch rejected: wrong source, invalid data, or checksum failure.");
    }
    uint8_t digest[20];
    // Forty hex digits and a terminator each. The patch digest is turned into text before the same
    // 20 bytes are reused for the image.
    char patch_hex[41], image_hex[41];
    velui_sha1_compute(patch.data(), patch.size(), digest);
    velui_sha1_hex(digest, patch_hex);
    velui_sha1_compute(image, image_length, digest);
    velui_sha1_hex(digest, image_hex);
    const uint32_t crc = velui_crc32_compute(image, image_length);
    // The comparison is case-sensitive, so the expected digest must use the same letter case as
    // velui_sha1_hex. An empty expectation accepts whatever image the patch produced.
    if (nonempty(model->patched_sha1) && std::strcmp(model->patched_sha1, image_hex) != 0) {
        std::free(image);
        return stop("This executable was built for a different patch release.");
    }
    // Padded to eight digits so that leading zeros survive: 0x1a2b becomes "00001a2b".
    std::snprintf(s.patched_image_crc32, sizeof s.patched_image_crc32, "%08x", crc);
    char cache[512];
    if (!lm_patch_cache_name(model->patch_cache_dir, model->rom_sha1_hex, patch_hex, model->rom_path, cache,
                             sizeof cache)) {
        std::free(image);
        return stop("The patched-ROM cache path is too long.");
    }
    // Written to a temporary of its own, flushed, then renamed over the old
    // entry in one step (no removal first), so a reader sees either the old
    // complete image or a new one. Either failure removes the temporary.
    const tarnwick::DurableWriteResult written =
        tarnwick::write_file_durably(cache, image, static_cast<size_t>(image_length));
    // The write has finished and its outcome is held in written, so freeing here serves both
    // failure returns and the success path.
    std::free(image);
    if (written.stage == tarnwick::DurableWriteStage::rename)
        return stop("Could not publish the patched-ROM cache.");
    if (!written.ok()) return stop("Could not write the patched-ROM cache.");
    // Set only once the cache file is in place, so a path stored here names a completely written
    // image.
    lm_copy_text(model->patched_path, cache);
    lm_copy_text(model->patched_sha1_hex, image_hex);
    lm_copy_text(s.patched_image_sha1, image_hex);
    lm_copy_text(s.patch_source_path, model->rom_path);
    lm_copy_text(model->patch_status, "Patch prepared and checksum-verified.");
    return 1;
}

// Unlike launcher_model_prepare_rom_patch, this writes the result beside the ROM and makes it the
// model's current ROM. An unreadable file ends it quietly, leaving the model unchanged.
void launcher_model_apply_msu1_patch(LauncherModel* model) {
    if (!model || !model->msu1_offered || !model->rom_loaded || !nonempty(model->msu1_patch_path)) return;
    std::vector<uint8_t> source, patch;
    const LmReadResult rs = lm_read_whole_file(model->rom_path, &source);
    const LmReadResult rp = lm_read_whole_file(model->msu1_patch_path, &patch);
    if (rs == LmReadResult::TooLarge || rp == LmReadResult::TooLarge) {
        std::fprintf(stderr, "launcher: %s is larger than 2 GiB\n",
                     rs == LmReadResult::TooLarge ? model->rom_path : model->msu1_patch_path);
        return;
    }
    if (rs != LmReadResult::Ok || rp != LmReadResult::Ok) return;
    uint8_t* image = nullptr;
    uint64_t image_length = 0;
    if (!ips_apply(source.data(), source.size(), patch.data(), patch.size(), &image, &image_length)) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", model->msu1_patch_path);
        return;
    }
    const char* path = model->rom_path;
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    const char* dot = std::strrchr(name, '.');
    // For "/g/Game.sfc" the folder part is 3 characters and the stem 4, giving "/g/Game.msu1.sfc".
    // A name without an extension just gains ".msu1".
    const int folder = static_cast<int>(name - path);
    const int stem = static_cast<int>(dot ? dot - name : static_cast<long>(std::strlen(name)));
    char out[600];
    const int n = std::snprintf(out, sizeof out, "%.*s%.*s.msu1%s", folder, path, stem, name, dot ? dot : "");
    // A cut name could land on another file, so an overlong one ends the attempt.
    if (n < 0 || n >= static_cast<int>(sizeof out)) {
        std::free(image);
        return;
    }
    // Written in place; a pipe or a device at the name (behind a link or
    // not) is neither waited on nor written into.
    std::string why;
    const int fd = lm_open_regular_for_update(out, true, &why);
    FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        // A successful fdopen takes over the descriptor and fclose closes it; only when fdopen
        // fails must it be closed by hand.
        if (fd >= 0) ::close(fd);
        std::free(image);
        std::fprintf(stderr, "launcher: cannot write %s (%s)\n", out, why.c_str());
        return;
    }
    const size_t put = std::fwrite(image, 1, image_length, f);
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here after a
    // complete fwrite. Both results must be good before the model is switched to the new file.
    const bool closed = std::fclose(f) == 0;
    std::free(image);
    if (put != image_length || !closed) {
        std::fprintf(stderr, "launcher: short write to %s\n", out);
        return;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", out);
    model->msu1_dismissed = true;
    // The path is passed from a local buffer, so replacing the model's rom_path cannot alter the
    // argument midway.
    launcher_model_set_rom(model, out);
}

// Withdrawing the offer also makes a later launcher_model_apply_msu1_patch return at its first
// test.
void launcher_model_skip_msu1_patch(LauncherModel* model) {
    if (!model || !model->msu1_offered) return;
    model->msu1_offered = false;
    model->msu1_dismissed = true;
}
