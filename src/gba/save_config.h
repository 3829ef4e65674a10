// Save configuration: which save chip the cartridge has and how large it is,
// chosen once per run from TARNWICK_SAVE_TYPE, the game configuration's
// [save] section and the ROM's save-library signature, in that precedence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gba/rom_header.h"

namespace tarnwick {

enum class SaveTypeSource : uint32_t {
    RomSignature = 0,
    GameConfig = 1,
    Environment = 2,
};

struct SaveConfiguration {
    gba::SaveType type;
    uint64_t size;
    SaveTypeSource source;
};

bool parse_save_type(std::string_view text, gba::SaveType* out);
uint64_t default_save_size(gba::SaveType type);
bool valid_save_size(gba::SaveType type, uint64_t size);
const char* save_type_source_name(SaveTypeSource source);
bool resolve_save_configuration(gba::SaveType detected, std::optional<gba::SaveType> configured,
                                uint64_t configured_size, const char* environment_text,
                                SaveConfiguration* out, std::string* error);

}  // namespace tarnwick
