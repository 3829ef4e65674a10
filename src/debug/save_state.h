// The "GBAS" save-state container: a header naming the format, its version
// and the ROM the state belongs to, then one tagged section per part of the
// machine. Quick-save slots, the suspend file and the debug server's save and
// load commands all store and restore this one image. A state of the machine
// the runtime drives also carries the runtime's device clock (RUN0): the
// cycles its devices still have to run, so a loaded state goes on cycle for
// cycle as the run that saved it did.
//
// Loading is all-or-nothing: the header, the section table and every section
// payload (read into scratch devices) are checked before the first byte of
// machine state changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace tarnwick::debug {

class ModStateRegistry;

// What one save or load works on. All pointers are borrowed; bus and ppu are
// required, the rest may be null.
struct SnapshotContext {
    gba::GbaBus* bus = nullptr;
    gba::GbaPpu* ppu = nullptr;
    const char* rom_sha1 = nullptr;  // 40 lower-case hex characters, or null/empty
    uint64_t* steps = nullptr;
    uint64_t* cycles = nullptr;
    uint64_t* frame = nullptr;
    // Providers registered here put their state into a "MODS" section.
    ModStateRegistry* mods = nullptr;
};

inline constexpr uint32_t kSaveStateVersion = 2;
inline constexpr size_t kSaveStateHeaderBytes = 52;
// The largest file load_state reads whole. The machine's own sections are
// well under 1 MiB; mod providers may add up to 32 payloads of 4 MiB, and a
// state that could be saved must also load.
inline constexpr uint64_t kMaxSaveStateFileBytes = (64ull << 20) + 16 + 32 * ((4ull << 20) + 2 + 64 + 8);

// Builds the image; on success moves it into *out.
bool save_state_bytes(std::vector<uint8_t>* out, const SnapshotContext& ctx, std::string* error);
// Validates the image completely, then applies it. On failure the machine is
// untouched and *error (when given) holds a "snapshot: " message.
bool load_state_bytes(const uint8_t* data, size_t size, const SnapshotContext& ctx, std::string* error);

// The same image in a file. Saving writes a temporary of its own beside path,
// forces it to disk and renames it over path, so an existing state survives a
// failed save and two saves of one name at once leave one of them whole.
bool save_state(const char* path, const SnapshotContext& ctx, std::string* error);
bool load_state(const char* path, const SnapshotContext& ctx, std::string* error);

}  // namespace tarnwick::debug
