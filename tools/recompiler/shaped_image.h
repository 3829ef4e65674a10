// Images in the manifest's shape, for building and timing the generator
// without the user's ROM (the tests and the benchmark): everyday code at the
// entries, the thunk tables, the header, and a plausible word wherever the
// manifest takes a value from a word of the ROM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inputs.h"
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

// The header: the entry branch (to `entry`, by default just past the
// header), a title, the game code, the fixed byte and the header checksum;
// the logo stays empty.
void put_header(std::vector<uint8_t>& image, uint32_t entry = kRomBase + 0xC0);

// Gives each code copy whose source is a ROM word a source in the stretch
// from `area`: IWRAM copies at their offset in IWRAM, EWRAM copies 32 KiB on
// at theirs.
void place_copy_sources(Manifest* m, uint32_t area);

// Writes the ROM words the manifest names: each placed copy's source; for
// each jump table given as a ROM word a table of its own at `table_area`
// (4 KiB apart, in the order of the words) holding the cases its facts
// name; for a callee given as a ROM word the call's own return point (an
// entry of its instruction set, which is all the generator asks of it).
void put_rom_words(const Manifest& m, std::vector<uint8_t>& image, uint32_t table_area);

// Where a whole shaped image keeps what the manifest asks of the ROM: the
// sources of code copied into RAM, the jump tables given as ROM words
// (0x1000 bytes each, room for 112 of them), and further sample tables.
constexpr uint32_t kShapedCopySource = 0x08700000;
constexpr uint32_t kShapedRomWordTables = 0x08780000;
constexpr uint32_t kShapedCaseTables = 0x087F0000;

// How many jump tables the manifest gives as ROM words.
size_t rom_word_tables(const Manifest& m);

// A whole 8 MiB image in the manifest's shape: everyday instructions at
// every entry, each run ending with bx lr before the next entry (or after
// 48 instructions, leaving the rest of a long gap to stand for a literal
// pool); code copied into RAM written at its ROM source (copies whose
// source is a ROM word must have been placed with place_copy_sources);
// every fact's site in its shape, every ROM word the manifest names a
// plausible value, every thunk table, and the header.
std::vector<uint8_t> manifest_shaped_image(const Manifest& m);

// Fills a stand-in BIOS image for the manifest: every idle back-edge the
// BIOS facts name whose site the image leaves empty (zero) becomes a branch
// to itself, the least code the fact fits. The rest of the image stays.
// Returns how many sites it filled.
size_t fill_bios_fact_sites(const Manifest& m, std::vector<uint8_t>& bios);

// Writes an image to a file; false with a message when it cannot.
bool write_image(const std::string& path, const std::vector<uint8_t>& image, std::string* error);

}  // namespace tarnwick::recomp
