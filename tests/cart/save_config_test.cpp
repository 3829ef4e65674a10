/*
 * Pins down how the save type and size of a cartridge are settled from the ROM's signature, the
 * game's configuration and an environment value. It first checks the helpers that parse names and
 * list sizes, then resolve_save_configuration, which builds on the same names and sizes. The
 * environment outranks the configuration, which outranks the detected type, and the requested size
 * is then checked against the winner. A failure returns false with a message and leaves the output
 * alone.
 */
#include "gba/save_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using gba::SaveType;
using tarnwick::SaveConfiguration;
using tarnwick::SaveTypeSource;

TEST(ParseSaveType, NamesAnyCaseWholeTextOnly) {
    struct Case {
        const char* text;
        bool ok;
        SaveType type;
    };
    // Letter case is ignored, but the whole text has to match, so a space on either side is enough
    // to fail. "flash" names no size and is refused, and "unknown" is not accepted as a choice
    // although the enum has that value.
    const Case cases[] = {
        {"sram", true, SaveType::Sram},         {"EEPROM", true, SaveType::Eeprom},
        {"Flash512", true, SaveType::Flash512}, {"fLaSh1M", true, SaveType::Flash1M},
        {"", false, SaveType::Unknown},         {" sram", false, SaveType::Unknown},
        {"sram ", false, SaveType::Unknown},    {"flash", false, SaveType::Unknown},
        {"unknown", false, SaveType::Unknown},
    };
    for (const Case& c : cases) {
        SaveType out = SaveType::Unknown;
        EXPECT_EQ(tarnwick::parse_save_type(c.text, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.type) << c.text;
    }
    // Even a good name fails when there is nowhere to store the result.
    EXPECT_FALSE(tarnwick::parse_save_type("sram", nullptr));
}

TEST(SaveSizes, DefaultsAndAcceptedSizes) {
    EXPECT_EQ(tarnwick::default_save_size(SaveType::Unknown), 0u);
    EXPECT_EQ(tarnwick::default_save_size(SaveType::Sram), 32768u);
    EXPECT_EQ(tarnwick::default_save_size(SaveType::Flash512), 65536u);
    EXPECT_EQ(tarnwick::default_save_size(SaveType::Flash1M), 131072u);
    // EEPROM is the one type with two accepted sizes, 512 and 8192. The larger is the default, and
    // a size between them such as 1024 is refused.
    EXPECT_EQ(tarnwick::default_save_size(SaveType::Eeprom), 8192u);
    EXPECT_EQ(tarnwick::default_save_size(static_cast<SaveType>(7)), 0u);
    EXPECT_TRUE(tarnwick::valid_save_size(SaveType::Eeprom, 512));
    EXPECT_TRUE(tarnwick::valid_save_size(SaveType::Eeprom, 8192));
    EXPECT_FALSE(tarnwick::valid_save_size(SaveType::Eeprom, 1024));
    EXPECT_FALSE(tarnwick::valid_save_size(SaveType::Sram, 65536));
    EXPECT_TRUE(tarnwick::valid_save_size(SaveType::Unknown, 0));
    // A value outside the enum has default size 0 but accepts no size, not even that one. The last
    // row of the resolve table depends on this difference.
    EXPECT_FALSE(tarnwick::valid_save_size(static_cast<SaveType>(7), 0));
    EXPECT_STREQ(tarnwick::save_type_source_name(SaveTypeSource::RomSignature), "rom-signature");
    EXPECT_STREQ(tarnwick::save_type_source_name(SaveTypeSource::GameConfig), "game-config");
    EXPECT_STREQ(tarnwick::save_type_source_name(SaveTypeSource::Environment), "environment");
    EXPECT_STREQ(tarnwick::save_type_source_name(static_cast<SaveTypeSource>(3)), "unknown");
}

TEST(ResolveSaveConfiguration, PrecedenceSizesAndMessages) {
    struct Case {
        SaveType detected;
        // nullopt means the game configuration names no type, so the detected one is used unless
        // the environment decides.
        std::optional<SaveType> configured;
        // 0 asks for the default size of the chosen type; any other value must be one that type
        // accepts.
        uint64_t size;
        // Null means no override. A text that is given but not recognised is an error and does not
        // fall back to the configured or detected type.
        const char* env;
        bool ok;
        // Compared only when ok is true, so the failing rows leave it empty.
        SaveConfiguration want;
        const char* error;
    };
    // Source and size follow the winning type: with SRAM detected, EEPROM configured and flash1m
    // in the environment, the result is 131072 bytes from Environment. A size of 8192 with "sram"
    // in the environment fails against SRAM's 32768, although EEPROM would accept it. With nothing
    // known, size 0 succeeds as Unknown, while 32768 is refused.
    const Case cases[] = {
        {SaveType::Sram,
         std::nullopt,
         0,
         "FlAsH1m",
         true,
         {SaveType::Flash1M, 131072, SaveTypeSource::Environment},
         ""},
        {SaveType::Sram,
         SaveType::Eeprom,
         0,
         "flash1m",
         true,
         {SaveType::Flash1M, 131072, SaveTypeSource::Environment},
         ""},
        {SaveType::Sram,
         std::nullopt,
         0,
         "",
         false,
         {},
         "unknown TARNWICK_SAVE_TYPE=\"\" (expected sram|eeprom|flash512|flash1m)"},
        {SaveType::Sram,
         std::nullopt,
         0,
         "sram2",
         false,
         {},
         "unknown TARNWICK_SAVE_TYPE=\"sram2\" (expected sram|eeprom|flash512|flash1m)"},
        {SaveType::Unknown,
         std::nullopt,
         8192,
         "sram",
         false,
         {},
         "save size 8192 is incompatible with SRAM (expected 32768)"},
        {SaveType::Unknown,
         SaveType::Eeprom,
         512,
         nullptr,
         true,
         {SaveType::Eeprom, 512, SaveTypeSource::GameConfig},
         ""},
        {SaveType::Sram,
         SaveType::Eeprom,
         0,
         nullptr,
         true,
         {SaveType::Eeprom, 8192, SaveTypeSource::GameConfig},
         ""},
        {SaveType::Unknown,
         SaveType::Eeprom,
         1024,
         nullptr,
         false,
         {},
         "save size 1024 is incompatible with EEPROM (expected 512 or 8192)"},
        {SaveType::Unknown,
         std::nullopt,
         0,
         nullptr,
         true,
         {SaveType::Unknown, 0, SaveTypeSource::RomSignature},
         ""},
        {SaveType::Unknown,
         std::nullopt,
         32768,
         nullptr,
         false,
         {},
         "save size 32768 is incompatible with unknown (expected 0)"},
        {SaveType::Flash512,
         std::nullopt,
         0,
         nullptr,
         true,
         {SaveType::Flash512, 65536, SaveTypeSource::RomSignature},
         ""},
        {SaveType::Flash1M,
         std::nullopt,
         65536,
         nullptr,
         false,
         {},
         "save size 65536 is incompatible with Flash 128KB (1 Mbit) (expected 131072)"},
        {SaveType::Unknown,
         SaveType::Sram,
         65536,
         nullptr,
         false,
         {},
         "save size 65536 is incompatible with SRAM (expected 32768)"},
        {SaveType::Unknown,
         SaveType::Flash512,
         131072,
         nullptr,
         false,
         {},
         "save size 131072 is incompatible with Flash 64KB (512 Kbit) (expected 65536)"},
        {SaveType::Unknown,
         static_cast<SaveType>(9),
         0,
         nullptr,
         false,
         {},
         "save size 0 is incompatible with ? (expected 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(no env)");
        // 77 is no type's size and "unchanged" is no real message, so any write shows: success
        // must leave the error text alone, and failure must leave the output size alone.
        SaveConfiguration out{SaveType::Unknown, 77, SaveTypeSource::RomSignature};
        std::string error = "unchanged";
        EXPECT_EQ(tarnwick::resolve_save_configuration(c.detected, c.configured, c.size, c.env, &out, &error),
                  c.ok);
        if (c.ok) {
            EXPECT_EQ(out.type, c.want.type);
            EXPECT_EQ(out.size, c.want.size);
            EXPECT_EQ(out.source, c.want.source);
            EXPECT_EQ(error, "unchanged");
        } else {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(out.size, 77u) << "output left untouched on failure";
        }
    }
}

TEST(ResolveSaveConfiguration, NullOutputAndNullError) {
    std::string error;
    // Type and size would resolve here, so the null output alone causes the failure, and it still
    // gets a message.
    EXPECT_FALSE(
        tarnwick::resolve_save_configuration(SaveType::Sram, std::nullopt, 0, nullptr, nullptr, &error));
    EXPECT_EQ(error, "save configuration output is null");
    SaveConfiguration out{};
    // Size 4 does not fit SRAM, which forces the path that would report an error; with a null
    // error pointer it must simply return false.
    EXPECT_FALSE(
        tarnwick::resolve_save_configuration(SaveType::Sram, std::nullopt, 4, nullptr, &out, nullptr));
}
