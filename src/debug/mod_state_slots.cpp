#include "debug/mod_state_slots.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "gba/rom_header.h"
#include "runtime/durable_file.h"
#include "runtime/regular_file.h"

namespace tarnwick::debug {

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'G', 'B', 'A', 'M', 'O', 'D', 'S', '1'};
constexpr uint32_t kSlotVersion = 1;
constexpr uint64_t kMaxSlotFileBytes =
    uint64_t{kModSlotHeaderBytes} + kMaxModSlotIdentityBytes + kMaxModSlotPayloadBytes;

enum class SidecarReadResult { loaded = 0, missing = 1, invalid = 2, identity_mismatch = 3 };

bool fail(std::string* error, const char* message) {
    if (error) *error = message;
    return false;
}

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// "D:" or "D:mods" name a directory relative to the current directory of a
// drive, which changes behind the caller's back; refused on every platform
// so a slot path means the same thing everywhere.
bool is_drive_relative_path(const fs::path& path) {
    const std::string& s = path.native();
    if (s.size() < 2) return false;
    const char c = s[0];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter || s[1] != ':') return false;
    return s.size() == 2 || (s[2] != '/' && s[2] != '\\');
}

SidecarReadResult read_sidecar_file(const fs::path& path, const std::string& expected_identity,
                                    std::vector<uint8_t>* out) {
    // A pipe or a device planted at the slot's name is never waited on or
    // read without end: regular files of a slot's size only.
    std::string bytes;
    const FileReadResult read = read_regular_file(path.string(), kMaxSlotFileBytes, &bytes);
    if (read.status == FileReadStatus::missing) return SidecarReadResult::missing;
    if (!read.ok() || bytes.size() < kModSlotHeaderBytes) return SidecarReadResult::invalid;
    const std::vector<uint8_t> file(bytes.begin(), bytes.end());

    const uint32_t version = get_u32(&file[8]);
    const uint32_t identity_length = get_u32(&file[12]);
    const uint32_t payload_length = get_u32(&file[16]);
    const uint32_t stored_crc = get_u32(&file[20]);
    if (std::memcmp(file.data(), kMagic, sizeof kMagic) != 0 || version != kSlotVersion ||
        identity_length > kMaxModSlotIdentityBytes || payload_length > kMaxModSlotPayloadBytes ||
        file.size() != uint64_t{kModSlotHeaderBytes} + identity_length + payload_length) {
        return SidecarReadResult::invalid;
    }
    std::vector<uint8_t> zeroed = file;
    put_u32(&zeroed[20], 0);
    if (gba::crc32(zeroed.data(), zeroed.size()) != stored_crc) return SidecarReadResult::invalid;

    const uint8_t* identity = file.data() + kModSlotHeaderBytes;
    if (identity_length != expected_identity.size() ||
        std::memcmp(identity, expected_identity.data(), identity_length) != 0) {
        return SidecarReadResult::identity_mismatch;
    }
    const uint8_t* payload = identity + identity_length;
    out->assign(payload, payload + payload_length);
    return SidecarReadResult::loaded;
}

// Makes what stands at main_file the backup as well, under bak_file: a
// second link to it, put in place by a rename (a copy of its bytes where the
// file system has no links). Nothing there is nothing to keep.
bool back_up_slot(const fs::path& main_file, const fs::path& bak_file) {
    remove_abandoned_temporaries(bak_file.string());
    const std::string linked = writer_temp_name(bak_file.string());
    if (::link(main_file.c_str(), linked.c_str()) == 0) {
        if (std::rename(linked.c_str(), bak_file.c_str()) == 0) return true;
        ::unlink(linked.c_str());
        return false;
    }
    if (errno == ENOENT) return true;
    std::string old;
    const FileReadResult read = read_regular_file(main_file.string(), kMaxSlotFileBytes, &old);
    if (read.status == FileReadStatus::missing) return true;
    return read.ok() && write_file_durably(bak_file.string(), old).ok();
}

}  // namespace

bool canonical_mod_slot_key(const std::string& key, std::string* out, std::string* error) {
    if (!out || key.empty() || key.size() > kMaxModSlotKeyLength)
        return fail(error, "mod state: invalid slot key");
    std::string canonical;
    canonical.reserve(key.size());
    for (const char c : key) {
        if (c >= 'A' && c <= 'Z') {
            canonical.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            canonical.push_back(c);
        } else {
            return fail(error, "mod state: slot key contains unsafe characters");
        }
    }
    const char first = canonical[0];
    if (!((first >= 'a' && first <= 'z') || (first >= '0' && first <= '9'))) {
        return fail(error, "mod state: slot key must start alphanumeric");
    }
    *out = std::move(canonical);
    return true;
}

bool write_mod_state_slot(const fs::path& dir, const std::string& key, const std::string& identity,
                          const std::vector<uint8_t>& payload, std::string* error) {
    std::string canonical;
    if (!canonical_mod_slot_key(key, &canonical, error)) return false;
    if (is_drive_relative_path(dir))
        return fail(error, "mod state: drive-relative sidecar directory rejected");
    if (identity.size() > kMaxModSlotIdentityBytes || payload.size() > kMaxModSlotPayloadBytes) {
        return fail(error, "mod state: sidecar identity or payload too large");
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(error, "mod state: cannot create sidecar directory");

    std::vector<uint8_t> image(kModSlotHeaderBytes);
    std::memcpy(image.data(), kMagic, sizeof kMagic);
    put_u32(&image[8], kSlotVersion);
    put_u32(&image[12], static_cast<uint32_t>(identity.size()));
    put_u32(&image[16], static_cast<uint32_t>(payload.size()));
    image.insert(image.end(), identity.begin(), identity.end());
    image.insert(image.end(), payload.begin(), payload.end());
    put_u32(&image[20], gba::crc32(image.data(), image.size()));

    const fs::path main_file = dir / (canonical + ".mods");
    const fs::path bak_file = dir / (canonical + ".bak");

    // Written and flushed to a temporary of this writer's own
    // ("<key>.tmp.<pid>.<n>") before the old slot becomes the backup; only
    // then is the temporary renamed into place. A temporary that failed is
    // removed by the writer; a link or a pipe at its name is never opened.
    StagedFile staged((dir / canonical).string(), image.data(), image.size());
    if (!staged.ok()) {
        const DurableWriteResult& written = staged.result();
        // Opening and writing the temporary are one step to the caller ("write
        // failed"), forcing it to the device another ("flush failed"); the
        // path and the reason follow.
        const char* step = written.stage == DurableWriteStage::flush ? "flush" : "write";
        const std::string why = std::string("mod state: temporary sidecar ") + step +
                                " failed: " + written.temp + " (" + written.reason() + ")";
        return fail(error, why.c_str());
    }
    // The old slot becomes the backup by a second name, so the slot's name
    // never stands empty: a reader, or another writer of the same slot, finds
    // the old slot or a new one there at every moment.
    if (!back_up_slot(main_file, bak_file)) return fail(error, "mod state: cannot make sidecar backup");
    if (!staged.publish(main_file.string()))
        return fail(error, "mod state: atomic sidecar replacement failed (backup retained)");
    // The renames reach the disk with the folder.
    sync_folder_of(main_file.c_str());
    return true;
}

bool read_mod_state_slot(const fs::path& dir, const std::string& key, const std::string& expected_identity,
                         std::vector<uint8_t>* out, std::string* error) {
    if (!out) return fail(error, "mod state: null payload output");
    std::string canonical;
    if (!canonical_mod_slot_key(key, &canonical, error)) return false;
    if (is_drive_relative_path(dir))
        return fail(error, "mod state: drive-relative sidecar directory rejected");

    switch (read_sidecar_file(dir / (canonical + ".mods"), expected_identity, out)) {
        case SidecarReadResult::loaded:
            return true;
        case SidecarReadResult::identity_mismatch:
            return fail(error, "mod state: sidecar identity mismatch");
        default:
            break;
    }
    switch (read_sidecar_file(dir / (canonical + ".bak"), expected_identity, out)) {
        case SidecarReadResult::loaded:
            return true;
        case SidecarReadResult::identity_mismatch:
            return fail(error, "mod state: backup identity mismatch");
        default:
            return fail(error, "mod state: no valid sidecar slot");
    }
}

}  // namespace tarnwick::debug
