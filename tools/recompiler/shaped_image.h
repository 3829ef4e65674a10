// Images in the manifest's shape, for building and timing the generator
// without the user's ROM (the tests and the benchmark): everyday code at the
// entries, the thunk tables, the header, and a plausible word wherever the
// manifest takes a value from a word of the ROM.
#pragma once

#include <cstdint>
#include <vector>

#include "manifest.h"

namespace tarnwick::recomp {

// Little-endian stores at a ROM address of an image that starts at the ROM
// base.
void put_le16(std::vector<uint8_t>& image, uint32_t addr, uint16_t v);
void put_le32(std::vector<uint8_t>& image, uint32_t addr, uint32_t v);

// Everyday instructions: ALU, a shift, a load, a store, a compare.
extern const uint16_t kEverydayThumb[6];
extern const uint32_t kEverydayArm[6];

// n everyday instructions at `at`, the last of them bx lr.
void put_everyday_run(std::vector<uint8_t>& image, uint32_t at, bool thumb, uint32_t n);

// Every thunk table of the manifest, each thunk's target word `target`.
void put_thunk_tables(const Manifest& m, std::vector<uint8_t>& image, uint32_t target);

// The header: the entry branch, then data up to the game code.
void put_header(std::vector<uint8_t>& image);

// Gives each code copy whose source is a ROM word a source in the stretch
// from `area`: IWRAM copies at their offset in IWRAM, EWRAM copies 32 KiB on
// at theirs.
void place_copy_sources(Manifest* m, uint32_t area);

// Writes the ROM words the manifest names: each placed copy's source, and
// for each jump table given as a ROM word a table of its own at
// `table_area` (4 KiB apart, in the order of the words) holding the cases
// its facts name. Callees given as ROM words are the caller's to write.
void put_rom_words(const Manifest& m, std::vector<uint8_t>& image, uint32_t table_area);

}  // namespace tarnwick::recomp
