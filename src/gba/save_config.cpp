/*
 * Settles one save type, its size and the source that named it, or gives an error text. The type
 * is picked first, then a size of 0 is replaced by that type's default, and the pair is checked
 * last. The helpers hold the names, defaults and accepted sizes, and have to agree with one
 * another when a type is added. Nothing is kept between calls.
 */
#include "gba/save_config.h"

namespace tarnwick {

namespace {

// Size texts as they appear in the mismatch message.
const char* expected_size_text(gba::SaveType type) {
    // These texts repeat the sizes valid_save_size accepts; change both together, or the message
    // will ask for a size that is then refused.
    switch (type) {
        case gba::SaveType::Sram:
            return "32768";
        case gba::SaveType::Flash512:
            return "65536";
        case gba::SaveType::Flash1M:
            return "131072";
        case gba::SaveType::Eeprom:
            return "512 or 8192";
        default:
            return "0";
    }
}

}  // namespace

// Matches the whole text, ignoring ASCII case, so "Flash1M" is accepted but "flash1m " with a
// trailing space is not. On failure *out keeps its former value.
bool parse_save_type(std::string_view text, gba::SaveType* out) {
    if (!out || text.empty()) return false;
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "sram") {
        *out = gba::SaveType::Sram;
    } else if (lower == "eeprom") {
        *out = gba::SaveType::Eeprom;
    } else if (lower == "flash512") {
        *out = gba::SaveType::Flash512;
    } else if (lower == "flash1m") {
        *out = gba::SaveType::Flash1M;
    } else {
        return false;
    }
    return true;
}

uint64_t default_save_size(gba::SaveType type) {
    switch (type) {
        case gba::SaveType::Sram:
            return 32768;
        case gba::SaveType::Flash512:
            return 65536;
        case gba::SaveType::Flash1M:
            return 131072;
        case gba::SaveType::Eeprom:
            // Two EEPROM sizes are valid, and the larger is taken when none is given; a 512-byte
            // part has to be configured explicitly.
            return 8192;
        default:
            return 0;
    }
}

bool valid_save_size(gba::SaveType type, uint64_t size) {
    switch (type) {
        case gba::SaveType::Unknown:
            return size == 0;
        case gba::SaveType::Sram:
            return size == 32768;
        case gba::SaveType::Flash512:
            return size == 65536;
        case gba::SaveType::Flash1M:
            return size == 131072;
        case gba::SaveType::Eeprom:
            return size == 512 || size == 8192;
        default:
            return false;
    }
}

const char* save_type_source_name(SaveTypeSource source) {
    switch (source) {
        case SaveTypeSource::RomSignature:
            return "rom-signature";
        case SaveTypeSource::GameConfig:
            return "game-config";
        case SaveTypeSource::Environment:
            return "environment";
    }
    // Reached only by a value outside the enumerators, such as one cast from a bad integer.
    return "unknown";
}

// Writes *out only on success; on failure it returns false and fills *error if that is not null.
bool resolve_save_configuration(gba::SaveType detected, std::optional<gba::SaveType> configured,
                                uint64_t configured_size, const char* environment_text,
                                SaveConfiguration* out, std::string* error) {
    auto fail = [error](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (!out) return fail("save configuration output is null");

    gba::SaveType type = detected;
    SaveTypeSource source = SaveTypeSource::RomSignature;
    // A non-null text is binding: an empty or misspelt one fails here and does not fall back to
    // the configured or detected type.
    if (environment_text) {
        if (!parse_save_type(environment_text, &type)) {
            return fail(std::string("unknown TARNWICK_SAVE_TYPE=\"") + environment_text +
                        "\" (expected sram|eeprom|flash512|flash1m)");
        }
        source = SaveTypeSource::Environment;
    } else if (configured) {
        type = *configured;
        source = SaveTypeSource::GameConfig;
    }

    // The configured size applies whichever source gave the type. With "sram" from the environment
    // and a configured 131072, the check below fails, since SRAM accepts only 32768.
    uint64_t size = configured_size;
    if (size == 0) {
        // No known type and no size is a valid result, not an error. Unknown with a nonzero size
        // goes on to the check and is refused.
        if (type == gba::SaveType::Unknown) {
            *out = {type, 0, source};
            return true;
        }
        size = default_save_size(type);
    }
    if (!valid_save_size(type, size)) {
        return fail("save size " + std::to_string(size) + " is incompatible with " +
                    gba::save_type_name(type) + " (expected " + expected_size_text(type) + ")");
    }
    *out = {type, size, source};
    return true;
}

}  // namespace tarnwick
