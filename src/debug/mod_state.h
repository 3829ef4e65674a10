// Mod-state registry: code attached beside the machine registers providers
// whose state travels in a "MODS" section of every save state. Loading checks
// the whole catalog (preflight) before the machine is touched and hands each
// payload back to its provider (restore) after the device sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debug/snapshot.h"

namespace tarnwick::debug {

struct ModStateProvider {
    const char* id = nullptr;  // 1..64 of [a-z0-9._-], first [a-z0-9]
    uint32_t schema = 0;
    void* user = nullptr;
    bool (*save)(void* user, std::vector<uint8_t>* out, std::string* error) = nullptr;
    bool (*check)(void* user, SnapshotReader& r, std::string* error) = nullptr;
    void (*load)(void* user, SnapshotReader& r) = nullptr;
};

inline constexpr size_t kMaxModStateProviders = 32;
inline constexpr size_t kMaxModStateIdLength = 64;
inline constexpr uint32_t kMaxModStatePayloadBytes = 0x400000;
inline constexpr uint32_t kModCatalogVersion = 1;

class ModStateRegistry {
public:
    struct Entry {
        ModStateProvider provider;  // id pointer cleared; the text lives in `id`
        std::string id;
    };

    bool register_provider(const ModStateProvider& provider, std::string* error);
    // Both close registration, whatever their outcome.
    bool serialize(SnapshotWriter& w, std::string* error) const;
    bool preflight(SnapshotReader& r, std::string* error) const;
    // Only for bytes preflight accepted; a provider that then fails to take
    // its payload aborts the process.
    bool restore(SnapshotReader& r, std::string* error) const;

    bool empty() const { return entries.empty(); }
    size_t size() const { return entries.size(); }

    std::vector<Entry> entries;
    mutable bool closed = false;
};

ModStateRegistry& global_mod_state_registry();
bool register_mod_state_provider(const ModStateProvider& provider, std::string* error);

}  // namespace tarnwick::debug
