// Input checks of the offline recompiler.
#include "inputs.h"

#include <cctype>
#include <cstdio>
#include <fstream>

#include "armv4t/instr.h"
#include "gba/rom_header.h"
#include "gba/sha1.h"

namespace tarnwick::recomp {

namespace {

// Vets a BIOS or ROM image against the manifest before C is generated from it, and loads such
// images from disk. A digest check settles which BIOS it is, while the decode checks walk the
// manifest rows and hand each row's bytes to the ARM or Thumb decoder. A wrong size ends a check
// at once, because the later reads index the buffer without bounds checks; other faults go to a
// shared collector and the walk carries on. Code copies are resolved before the ROM rows are
// walked, so that a row running in RAM can be checked at the ROM bytes it is copied from.
std::string hex32(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

std::string hex16(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

// Little-endian, as the guest reads memory: bytes 00 4C give 0x4C00. Neither this nor rd32 checks
// the offset, so the caller must have shown that the full width lies inside the buffer.
uint16_t rd16(const std::vector<uint8_t>& b, uint64_t off) {
    return uint16_t(b[off] | (b[off + 1] << 8));
}

uint32_t rd32(const std::vector<uint8_t>& b, uint64_t off) {
    return uint32_t(b[off]) | (uint32_t(b[off + 1]) << 8) | (uint32_t(b[off + 2]) << 16) |
           (uint32_t(b[off + 3]) << 24);
}

// Collects fault lines up to a limit and counts the rest.
struct Faults {
    std::vector<std::string>* out;
    size_t max;
    size_t total = 0;
    void add(const std::string& line) {
        // The count goes up even when the line is dropped, so with a limit of 20 the 21st fault is
        // counted but not stored.
        if (total++ < max) out->push_back(line);
    }
    bool finish() {
        // With a limit of 20 and 23 faults this appends "... and 3 more faults". It must run once,
        // after the last add.
        if (total > max) out->push_back("... and " + std::to_string(total - max) + " more faults");
        // The verdict comes from the count and not from *out, which may already hold lines of an
        // earlier check.
        return total == 0;
    }
};

std::string printable(const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        const char c = char(p[i]);
        // Bytes from 0x80 up are escaped whether char is signed or not: as negative values they
        // fail the first test, as positive ones the second.
        if (c >= 0x20 && c < 0x7F) {
            s.push_back(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", p[i]);
            s += buf;
        }
    }
    return s;
}

// True when the row lies in a stretch of data that the guest also runs as
// code: such bytes may decode to anything, the undefined encodings included.
bool in_data_as_code(const Manifest& m, const ManifestRow& r) {
    auto it = m.facts.find(r.module);
    if (it == m.facts.end()) return false;
    for (const SiteFact& s : it->second) {
        uint32_t end = 0;
        // The end is exclusive: a fact at 0x100 with value 0x108 covers a row at 0x106 but not one
        // at 0x108. The fact's thumb flag plays no part, so rows of both instruction sets are
        // covered.
        if (s.fact == "data_as_code" && parse_hex_word(s.value, &end) && r.pc >= s.pc && r.pc < end)
            return true;
    }
    return false;
}

bool bios_size_fits(const std::vector<uint8_t>& bytes, std::vector<std::string>* errors) {
    if (bytes.size() == kBiosSize) return true;
    errors->push_back("BIOS: expected " + std::to_string(kBiosSize) + " bytes, found " +
                      std::to_string(bytes.size()));
    return false;
}

}  // namespace

ImageIdentity identify(const std::vector<uint8_t>& bytes) {
    ImageIdentity id;
    id.sha1 = gba::sha1(bytes.data(), bytes.size()).hex();
    id.crc32 = gba::crc32(bytes.data(), bytes.size());
    return id;
}

bool check_bios(const std::vector<uint8_t>& bytes, std::vector<std::string>* errors) {
    return check_bios(bytes, errors, ImageIdentity{kRetailBiosSha1, kRetailBiosCrc32});
}

bool check_bios(const std::vector<uint8_t>& bytes, std::vector<std::string>* errors, const ImageIdentity& expected) {
    if (!bios_size_fits(bytes, errors)) return false;
    const ImageIdentity id = identify(bytes);
    // Both digests must match. The strings are compared as they are, so the expected SHA-1 has to
    // be in lower case like the one identify returns.
    if (id.sha1 != expected.sha1 || id.crc32 != expected.crc32) {
        const bool retail = expected.sha1 == kRetailBiosSha1;
        char buf[320];
        std::snprintf(buf, sizeof buf, "BIOS: expected the %s (SHA-1 %s, CRC-32 %08X), found SHA-1 %s, CRC-32 %08X",
                      retail ? "retail GBA BIOS" : "stand-in BIOS given by --bios-identity", expected.sha1.c_str(),
                      expected.crc32, id.sha1.c_str(), id.crc32);
        errors->push_back(buf);
        return false;
    }
    return true;
}

bool parse_bios_identity(const std::string& text, ImageIdentity* out) {
    // sha1:<40 hex digits>:crc32:<hex>
    if (text.size() < 5 + 40 + 7 + 1 || text.compare(0, 5, "sha1:") != 0 || text.compare(45, 7, ":crc32:") != 0)
        return false;
    // Filled apart from *out, so a text that fails halfway leaves the caller's identity as it was;
    // main relies on this to keep its default.
    ImageIdentity id;
    for (size_t i = 5; i < 45; ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        // Upper-case digits are accepted but stored in lower case, since check_bios compares the
        // SHA-1 as text.
        id.sha1 += char(std::tolower(static_cast<unsigned char>(c)));
    }
    uint32_t crc = 0;
    // The CRC starts at 5 + 40 + 7 = 52. Adding "0x" lets the manifest's hex parser do the work,
    // which takes one to eight digits and refuses anything after them.
    if (!parse_hex_word("0x" + text.substr(52), &crc)) return false;
    id.crc32 = crc;
    *out = id;
    return true;
}

bool check_bios_code(const Manifest& m, const std::vector<uint8_t>& bytes, std::vector<std::string>* errors,
                     size_t max_errors) {
    // Tested here again because this check can be called without check_bios, and the reads below
    // need the full image.
    if (!bios_size_fits(bytes, errors)) return false;
    Faults f{errors, max_errors};
    for (const ManifestRow& r : m.bios) {
        // Rows that are not ready are passed over, unlike in check_rom, which also decodes the
        // rows outside the ready ranges.
        if (!row_is_ready(m, r)) continue;
        const uint64_t width = r.thumb ? 2 : 4;
        // The sum is 64-bit and cannot wrap. The manifest admits a pc up to 0x3FFF, where a Thumb
        // row would end at 0x4001, past the 0x4000 bytes of the image.
        if (r.pc + width > bytes.size()) {
            f.add("BIOS: " + r.symbol + " at " + hex32(r.pc) +
                  ": expected an instruction inside the 16 KiB image");
            continue;
        }
        // The BIOS is mapped at address 0, so the pc doubles as the offset into the image.
        const armv4t::Instr in = r.thumb ? armv4t::ThumbDecoder::decode(rd16(bytes, r.pc), r.pc)
                                         : armv4t::ArmDecoder::decode(rd32(bytes, r.pc), r.pc);
        if (in.undefined_insn && !in_data_as_code(m, r)) {
            f.add("BIOS: " + r.symbol + " at " + hex32(r.pc) + ": expected " +
                  (r.thumb ? "a Thumb" : "an ARM") + " instruction, found the undefined encoding " +
                  (r.thumb ? hex16(rd16(bytes, r.pc)) : hex32(rd32(bytes, r.pc))));
        }
    }
    return f.finish();
}

bool check_rom(const Manifest& m, const std::vector<uint8_t>& bytes, std::vector<std::string>* errors,
               size_t max_errors) {
    // The exact size is what allows the header read at 0xAC below without a test of its own.
    if (bytes.size() != kRomSize) {
        errors->push_back("ROM: expected " + std::to_string(kRomSize) + " bytes (8 MiB), found " +
                          std::to_string(bytes.size()));
        return false;
    }
    Faults f{errors, max_errors};
    if (std::string(reinterpret_cast<const char*>(&bytes[0xAC]), 4) != kGameCode) {
        f.add(std::string("ROM: expected the game code \"") + kGameCode +
              "\" at header offset 0xAC, found \"" + printable(&bytes[0xAC], 4) + "\"");
    }
    for (const ThunkTable& t : m.thunk_tables) {
        for (uint32_t k = 0; k < t.count; ++k) {
            // A thunk takes 8 bytes: two Thumb instructions, then the word that the load fetches,
            // as pc reads 4 ahead. Thunk 3 of a table at 0x08000100 is at 0x08000118 and its word
            // at 0x0800011C. The two instructions are compared, the word is not.
            const uint32_t pc = t.base + 8 * k;
            const uint64_t off = pc - kRomBase;
            const uint16_t a = rd16(bytes, off);
            const uint16_t b = rd16(bytes, off + 2);
            if (a != kThunkLoad || b != kThunkBranch) {
                f.add("ROM: thunk " + std::to_string(k) + " of " + t.module + " at " + hex32(pc) +
                      ": expected ldr r4, [pc, #0]; bx r4 (" + hex16(kThunkLoad) + " " + hex16(kThunkBranch) +
                      "), found " + hex16(a) + " " + hex16(b));
            }
        }
    }
    // Copies whose source is a ROM word that does not fit are left to the
    // generator, which names them; their rows are not checked here.
    std::vector<std::string> unresolved;
    const std::vector<CodeCopy> copies = resolve_code_copies(m, bytes, &unresolved);
    auto copy_of = [&](uint32_t pc, uint32_t width) -> const CodeCopy* {
        for (const CodeCopy& c : copies) {
            if (c.covers(pc, width)) return &c;
        }
        return nullptr;
    };
    for (const CodeCopy& c : copies) {
        // The manifest loader accepts a literal source anywhere in the 32 MiB cartridge window;
        // this holds it to the bytes of the actual image.
        if (uint64_t(c.source - kRomBase) + c.size > bytes.size()) {
            f.add("ROM: the code copy of " + c.module + " to " + hex32(c.base) + ": expected its " +
                  std::to_string(c.size) + " bytes from " + hex32(c.source) + " inside the 8 MiB image");
        }
    }
    for (const ManifestRow& r : m.game) {
        const uint64_t width = r.thumb ? 2 : 4;
        // Entries in RAM run code the game copies there: where a code copy
        // names the ROM bytes it comes from they are checked there, else
        // they are not in the ROM at all.
        uint32_t at = r.pc;
        if (r.pc < kRomBase) {
            const CodeCopy* c = copy_of(r.pc, uint32_t(width));
            if (c == nullptr) continue;
            // For a copy from 0x08001000 to 0x03000100, the row at 0x03000104 is checked at
            // 0x08001004.
            at = c->source + (r.pc - c->base);
        }
        const uint64_t off = uint64_t(at) - kRomBase;
        // Still needed for copied rows, because a copy reported above as running past the image
        // stays in the list.
        if (off + width > bytes.size()) {
            f.add("ROM: " + r.symbol + " at " + hex32(r.pc) +
                  ": expected an instruction inside the 8 MiB image");
            continue;
        }
        // The bytes come from the ROM offset but the decoder is given r.pc, the address the code
        // runs at, which is what pc-relative operands refer to.
        const armv4t::Instr in = r.thumb ? armv4t::ThumbDecoder::decode(rd16(bytes, off), r.pc)
                                         : armv4t::ArmDecoder::decode(rd32(bytes, off), r.pc);
        if (in.undefined_insn && !in_data_as_code(m, r)) {
            f.add("ROM: " + r.symbol + " at " + hex32(r.pc) +
                  (at != r.pc ? " (copied from " + hex32(at) + ")" : "") + ": expected a " +
                  (r.thumb ? "Thumb" : "ARM") + " instruction, found the undefined encoding " +
                  (r.thumb ? hex16(rd16(bytes, off)) : hex32(rd32(bytes, off))));
        }
    }
    return f.finish();
}

bool rom_word_at(const std::vector<uint8_t>& rom, uint32_t address, uint32_t* value) {
    // The lower bound is tested before the subtraction, which would wrap for an address below the
    // ROM. In an 8 MiB image the last word accepted is at 0x087FFFFC.
    if ((address & 3u) != 0 || address < kRomBase || uint64_t(address - kRomBase) + 4 > rom.size())
        return false;
    *value = rd32(rom, address - kRomBase);
    return true;
}

std::vector<CodeCopy> resolve_code_copies(const Manifest& m, const std::vector<uint8_t>& rom,
                                          std::vector<std::string>* errors) {
    std::vector<CodeCopy> out;
    // Taken by value, so that the source can be filled in while the manifest stays as loaded.
    for (CodeCopy c : m.code_copies) {
        // A source_word of 0 marks a literal source, which passes through unchanged; load_facts
        // has already checked its range and alignment.
        if (c.source_word != 0) {
            const std::string head = "facts of " + c.module + ": code copy to " + hex32(c.base) + " (" +
                                     std::to_string(c.size) + " bytes): ";
            uint32_t v = 0;
            if (!rom_word_at(rom, c.source_word, &v)) {
                errors->push_back(head + "expected rom_word: to name a word-aligned address inside the " +
                                  std::to_string(rom.size() >> 20) + " MiB ROM, found " +
                                  hex32(c.source_word));
                continue;
            }
            const std::string word = "expected the ROM word at " + hex32(c.source_word) + " to hold ";
            // Equal low bits keep words aligned on both sides of the copy: a base of 0x03000002
            // needs a source such as 0x08001002, and 0x08001000 is refused.
            if (v < kRomBase || (v & 3u) != (c.base & 3u)) {
                errors->push_back(head + word +
                                  "a source inside the ROM with the base's word alignment, found " +
                                  hex32(v));
                continue;
            }
            if (uint64_t(v - kRomBase) + c.size > rom.size()) {
                errors->push_back(head + word + "a source whose " + std::to_string(c.size) +
                                  " bytes lie inside the image, found " + hex32(v) + " (the image ends at " +
                                  hex32(uint32_t(kRomBase + rom.size())) + ")");
                continue;
            }
            c.source = v;
        }
        out.push_back(std::move(c));
    }
    return out;
}

bool read_file(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open the file";
        return false;
    }
    // Replaces what *out held. The stream is opened in binary mode because text mode may translate
    // line-end bytes on some platforms. An empty file reads as an empty vector and is left to the
    // size checks.
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = path + ": read error";
        return false;
    }
    return true;
}

}  // namespace tarnwick::recomp
