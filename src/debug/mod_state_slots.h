// Mod-state slot files: one opaque payload plus an identity text per slot key
// in a directory the caller names ("GBAMODS1" header, CRC-32 over the whole
// file). A write goes through a temporary file forced to disk and keeps the
// previous content as a backup; a read falls back to that backup when the
// main file is missing or damaged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::debug {

inline constexpr size_t kMaxModSlotKeyLength = 48;
inline constexpr uint32_t kMaxModSlotIdentityBytes = 256;
inline constexpr uint32_t kMaxModSlotPayloadBytes = 0x1000000;
inline constexpr uint32_t kModSlotHeaderBytes = 24;

// Validates a key and writes its lower-case form; *out is untouched on failure.
bool canonical_mod_slot_key(const std::string& key, std::string* out, std::string* error);

bool write_mod_state_slot(const std::filesystem::path& dir, const std::string& key,
                          const std::string& identity, const std::vector<uint8_t>& payload,
                          std::string* error);

// On success *out holds exactly the payload; otherwise it is untouched.
bool read_mod_state_slot(const std::filesystem::path& dir, const std::string& key,
                         const std::string& expected_identity, std::vector<uint8_t>* out, std::string* error);

}  // namespace tarnwick::debug
