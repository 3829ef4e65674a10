// Code and data symbol lookups.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/runtime.h"

namespace {

// Rows ascend by address. A lookup takes the last row at or below the address, so 0x080000FE, two
// bytes short of gf_main, gives gf_start with offset 0xFE.
const GbaSymbol kCode[] = {
    {0x03000000, "gf_iwram_div"},
    {0x08000000, "gf_start"},
    {0x08000100, "gf_main"},
};

const GbaDataSymbol kData[] = {
    {0x02000000, 0, "g_work"},
    {0x03001000, 8, "g_state"},
};

TEST(Symbols, CodeLookup) {
    gba_symbol_register_cart(kCode, 3);
    int32_t off = -1;
    EXPECT_STREQ(gba_symbol_lookup(0x08000100, &off), "gf_main");
    EXPECT_EQ(off, 0);
    EXPECT_STREQ(gba_symbol_lookup(0x08000102, &off), "gf_main");
    EXPECT_EQ(off, 2);
    EXPECT_STREQ(gba_symbol_lookup(0x080000FE, &off), "gf_start");
    EXPECT_EQ(off, 0xFE);
    // No upper bound.
    EXPECT_STREQ(gba_symbol_lookup(0x09000000, &off), "gf_main");
    // Below the first row, and a BIOS pc without a BIOS table.
    off = 7;
    // A miss also resets the offset, from 7 to 0 here; the next lookup shows that a null offset
    // pointer is accepted.
    EXPECT_EQ(gba_symbol_lookup(0x02000000, &off), nullptr);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(gba_symbol_lookup(0x00000100, nullptr), nullptr);

    const GbaSymbol bios[] = {{0x0000, "bios_reset"}, {0x0100, "bios_swi"}};
    gba_symbol_register_bios(bios, 2);
    EXPECT_STREQ(gba_symbol_lookup(0x0104, &off), "bios_swi");
    EXPECT_EQ(off, 4);
    // Clears the table before the local array goes out of scope, and restores the state the null
    // BIOS lookup above relies on.
    gba_symbol_register_bios(nullptr, 0);
}

TEST(Symbols, DataLookup) {
    uint32_t off = 99;
    // Needs no data table registered yet, which is why the test ends by registering null.
    EXPECT_EQ(gba_data_symbol_lookup(0x02000000, &off), nullptr);
    gba_data_symbol_register_cart(kData, 2);
    EXPECT_STREQ(gba_data_symbol_lookup(0x0200001F, &off), "g_work");  // size 0 covers 32 bytes
    EXPECT_EQ(off, 31u);
    EXPECT_EQ(gba_data_symbol_lookup(0x02000020, &off), nullptr);
    // Last byte of the 8-byte row: 0x03001000 + 8 is already outside.
    EXPECT_STREQ(gba_data_symbol_lookup(0x03001007, &off), "g_state");
    EXPECT_EQ(gba_data_symbol_lookup(0x03001008, &off), nullptr);
    EXPECT_EQ(gba_data_symbol_lookup(0x01FFFFFF, &off), nullptr);
    gba_data_symbol_register_cart(nullptr, 0);
}

}  // namespace
