// Checks of the user's BIOS and ROM before anything is generated from them:
// sizes, the retail BIOS digests, the game code, the entry-thunk tables and
// that every manifest entry decodes in its instruction set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "manifest.h"

namespace tarnwick::recomp {

constexpr uint64_t kBiosSize = 16 * 1024;
constexpr uint64_t kRomSize = 8 * 1024 * 1024;
constexpr uint32_t kRomBase = 0x08000000;
constexpr const char* kRetailBiosSha1 = "300c20df6731a33952ded8c436f7f186d25d3492";
constexpr uint32_t kRetailBiosCrc32 = 0x81977335;
constexpr const char* kGameCode = "AQME";
constexpr uint16_t kThunkLoad = 0x4C00;    // ldr r4, [pc, #0]
constexpr uint16_t kThunkBranch = 0x4720;  // bx r4

struct ImageIdentity {
    std::string sha1;  // 40 lower-case hex digits
    uint32_t crc32 = 0;
};

ImageIdentity identify(const std::vector<uint8_t>& bytes);

// Each returns true when the image passes; otherwise it appends one line per
// fault to *errors (at most `max_errors` lines, then a count of the rest),
// each naming what was expected and what was found.
// check_bios is the identity check: the player's build accepts the retail
// BIOS only. check_bios_code checks that every BIOS row the generator
// translates decodes in its instruction set; tests that run their own
// synthetic BIOS image call it (and the generator) without the identity check.
bool check_bios(const std::vector<uint8_t>& bytes, std::vector<std::string>* errors);
// The same against another identity: tests build the game edition on a
// stand-in BIOS whose identity they give in place of the retail one.
bool check_bios(const std::vector<uint8_t>& bytes, std::vector<std::string>* errors, const ImageIdentity& expected);
// Reads "sha1:<40 hex digits>:crc32:<hex>"; false when the text is not one.
bool parse_bios_identity(const std::string& text, ImageIdentity* out);
bool check_bios_code(const Manifest& m, const std::vector<uint8_t>& bytes, std::vector<std::string>* errors,
                     size_t max_errors = 20);
bool check_rom(const Manifest& m, const std::vector<uint8_t>& bytes, std::vector<std::string>* errors,
               size_t max_errors = 20);

// The word the ROM holds at `address`: false unless the address is
// word-aligned and the word lies inside the image.
bool rom_word_at(const std::vector<uint8_t>& rom, uint32_t address, uint32_t* value);

// The manifest's code copies with every source that names a ROM word read
// from the ROM and checked: the word's address word-aligned inside the ROM,
// the source inside the ROM with the base's word alignment, all the copy's
// bytes inside the image. A copy that does not fit is left out and named
// with one line in *errors ("facts of <module>: code copy to <base> ...").
std::vector<CodeCopy> resolve_code_copies(const Manifest& m, const std::vector<uint8_t>& rom,
                                          std::vector<std::string>* errors);

// Reads a whole file; false with a message when it cannot.
bool read_file(const std::string& path, std::vector<uint8_t>* out, std::string* error);

}  // namespace tarnwick::recomp
