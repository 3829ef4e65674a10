/*
 * Builds a synthetic ROM image in which the manifest's entries, thunk tables, per-site facts and
 * ROM words have matching bytes, and writes images to disk. manifest_shaped_image lays down plain
 * instruction runs first, then overwrites them with thunks, fact shapes, ROM words and lastly the
 * header, so the order of these passes decides which bytes survive. Addresses stay guest addresses
 * throughout: image_address maps copied RAM code to its ROM source, and put_le16 turns a ROM
 * address into an index. place_copy_sources must already have given a source to copies that take
 * theirs from a ROM word. fill_bios_fact_sites works on a separate BIOS buffer.
 */
#include "shaped_image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "inputs.h"

namespace tarnwick::recomp {

namespace {

// First half of the Thumb BL pair: bits 12 to 22 of the offset from pc + 4. For pc 0x08001000 and
// target 0x08003004 the offset is 0x2000, giving 0xF002.
uint32_t thumb_bl_hi(uint32_t pc, uint32_t target) {
    const int32_t off = int32_t(target - (pc + 4));
    return 0xF000u | ((uint32_t(off) >> 12) & 0x7FFu);
}
// Second half, offset bits 1 to 11. The offset must be the one the first half used, so put_branch
// passes pc + 2 together with target + 2 and the two additions cancel.
uint32_t thumb_bl_lo(uint32_t pc, uint32_t target) {
    const int32_t off = int32_t(target - (pc + 4));
    return 0xF800u | ((uint32_t(off) >> 1) & 0x7FFu);
}
// ARM counts branch offsets in words from pc + 8, so a branch to itself encodes -2, or 0xFFFFFE.
uint32_t arm_branch(uint32_t pc, uint32_t target, bool link) {
    return (link ? 0xEB000000u : 0xEA000000u) | ((uint32_t(int32_t(target - (pc + 8)) >> 2)) & 0xFFFFFFu);
}

// Where the image holds the bytes of a guest address: code copied into RAM
// lies at its ROM source.
uint32_t image_address(const Manifest& m, uint32_t pc) {
    // A RAM address outside the code copies comes back unchanged, below kRomBase, so callers must
    // test for that before writing.
    const CodeCopy* c = code_copy_of(m, pc, 2);
    return c != nullptr ? c->source + (pc - c->base) : pc;
}

// The bytes go to the image address but the offset is computed from the guest pc, because copied
// code executes at its RAM address. A Thumb branch without link holds 11 bits, so its target must
// lie within -2048 to +2046 bytes of pc + 4.
void put_branch(std::vector<uint8_t>& b, const Manifest& m, uint32_t pc, bool thumb, uint32_t target,
                bool link) {
    const uint32_t at = image_address(m, pc);
    if (thumb && link) {
        put_le16(b, at, uint16_t(thumb_bl_hi(pc, target)));
        put_le16(b, at + 2, uint16_t(thumb_bl_lo(pc + 2, target + 2)));
    } else if (thumb) {
        put_le16(b, at, uint16_t(0xE000u | ((uint32_t(int32_t(target - (pc + 4)) >> 1)) & 0x7FFu)));
    } else {
        put_le32(b, at, arm_branch(pc, target, link));
    }
}

// Writes the instruction shape each fact stands for at its site.
void put_fact_sites(std::vector<uint8_t>& b, const Manifest& m) {
    std::map<uint32_t, uint32_t> table_fill;  // jump table -> cases written
    for (const auto& [module, facts] : m.facts) {
        if (module == "bios") continue;
        for (const SiteFact& f : facts) {
            uint32_t v = 0;
            // Values in the rom_word form do not parse here, so jump cases that use them are left
            // to put_rom_words.
            const bool has_value = parse_hex_word(f.value, &v);
            const uint32_t at = image_address(m, f.pc);
            // The 8 bytes kept free at the end leave room for the longest shape, two ARM
            // instructions.
            if (at < kRomBase || at >= kRomBase + kRomSize - 8) continue;
            if (f.fact == "far_branch" && has_value) {
                put_branch(b, m, f.pc, f.thumb, v & ~1u, true);
            } else if (f.fact == "mov_r12_pc_call") {
                // Reading pc yields the address two instructions on, so r12 receives the address
                // just after the bx, which is where the callee returns.
                if (f.thumb) {
                    put_le16(b, at, 0x46FC);      // mov r12, pc
                    put_le16(b, at + 2, 0x4718);  // bx r3
                } else {
                    put_le32(b, at, 0xE1A0C00F);
                    put_le32(b, at + 4, 0xE12FFF13);
                }
            } else if (f.fact == "local_loop" && has_value) {
                put_branch(b, m, f.pc, f.thumb, v, false);
            } else if (f.fact == "idle_backedge") {
                // Rows are sorted by pc, so the last match is the module's nearest entry at or
                // below the site.
                const ManifestRow* owner = nullptr;
                for (const auto& r : m.game) {
                    if (r.pc <= f.pc && r.module == module) owner = &r;
                }
                if (owner != nullptr && owner->pc < f.pc) {
                    put_branch(b, m, f.pc, f.thumb, owner->pc, false);
                } else {
                    // The fact names the loop's head: close the loop with a
                    // backward B two instructions on, before the next entry.
                    const uint32_t w = f.thumb ? 2 : 4;
                    // For a Thumb head at 0x08001000 with no entry close by, next is 0x08001006
                    // and the branch lands at 0x08001004. An entry at 0x08001004 pulls it back to
                    // 0x08001002; one at 0x08001002 leaves no room, and nothing is written, since
                    // the branch would replace the head itself.
                    uint32_t next = f.pc + 3 * w;
                    for (const auto& r : m.game) {
                        if (r.pc > f.pc) next = std::min(next, r.pc);
                    }
                    if (next >= f.pc + 2 * w) put_branch(b, m, next - w, f.thumb, f.pc, false);
                }
            } else if (f.fact == "bx_jump" || f.fact == "bx_return") {
                if (f.thumb) {
                    put_le16(b, at, f.fact == "bx_jump" ? 0x4708 : 0x4770);  // bx r1 / bx lr
                } else {
                    put_le32(b, at, f.fact == "bx_jump" ? 0xE12FFF11 : 0xE12FFF1E);
                }
            } else if (f.fact == "jump_case" && has_value) {
                // Cases take consecutive words in fact order: the first goes to v, the second to v
                // + 4. Bit 0 of the stored address marks a Thumb target.
                const uint32_t k = table_fill[v]++;
                if (image_address(m, v + 4 * k) >= kRomBase)
                    put_le32(b, image_address(m, v + 4 * k), f.pc | (f.thumb ? 1u : 0u));
            } else if (f.fact == "data_as_code") {
                if (f.thumb) put_le16(b, at, 0xE801);  // undefined as Thumb code
            } else if (f.fact == "direct_call") {
                for (const auto& r : m.game) {
                    if (r.symbol == f.value) put_branch(b, m, f.pc, r.thumb, r.pc, true);
                }
            }
        }
    }
}

}  // namespace


// Precondition: addr is a ROM address and both bytes fit in the image, as the index is simply addr
// - kRomBase.
void put_le16(std::vector<uint8_t>& image, uint32_t addr, uint16_t v) {
    image[addr - kRomBase] = uint8_t(v);
    image[addr - kRomBase + 1] = uint8_t(v >> 8);
}

void put_le32(std::vector<uint8_t>& image, uint32_t addr, uint32_t v) {
    put_le16(image, addr, uint16_t(v));
    put_le16(image, addr + 2, uint16_t(v >> 16));
}

// Both tables have six entries, which the k % 6 in put_everyday_run relies on.
const uint16_t kEverydayThumb[6] = {0x1840, 0x00CA, 0x684B, 0x6093, 0x2805, 0x1C52};
const uint32_t kEverydayArm[6] = {0xE0800001, 0xE1A02181, 0xE5913004, 0xE5823008, 0xE3500005, 0xE2822001};

// n counts the closing return as well: n = 8 writes entries 0 to 5, entry 0 again, then bx lr.
void put_everyday_run(std::vector<uint8_t>& image, uint32_t at, bool thumb, uint32_t n) {
    // Without this exit the unsigned n - 1 below would wrap for an empty run.
    if (n == 0) return;
    for (uint32_t k = 0; k + 1 < n; ++k) {
        if (thumb) {
            put_le16(image, at + 2 * k, kEverydayThumb[k % 6]);
        } else {
            put_le32(image, at + 4 * k, kEverydayArm[k % 6]);
        }
    }
    if (thumb) {
        put_le16(image, at + 2 * (n - 1), 0x4770);
    } else {
        put_le32(image, at + 4 * (n - 1), 0xE12FFF1E);
    }
}

void put_thunk_tables(const Manifest& m, std::vector<uint8_t>& image, uint32_t target) {
    for (const auto& t : m.thunk_tables) {
        for (uint32_t k = 0; k < t.count; ++k) {
            // The load sees pc as its own address plus 4, which is exactly where the target word
            // sits.
            put_le16(image, t.base + 8 * k, kThunkLoad);
            put_le16(image, t.base + 8 * k + 2, kThunkBranch);
            put_le32(image, t.base + 8 * k + 4, target);
        }
    }
}

void put_header(std::vector<uint8_t>& image, uint32_t entry) {
    // With entry 0x080000C0 the offset is 0xB8 bytes, or 0x2E words, giving 0xEA00002E.
    put_le32(image, kRomBase, 0xEA000000u | (((entry - (kRomBase + 8)) >> 2) & 0xFFFFFFu));
    // Clears 0x04 to 0xBF, including anything earlier passes put there, so the header has to be
    // written last.
    std::memset(&image[4], 0, 0xBC);
    // A header the cartridge checks accept: a title of its own, the game
    // code, the fixed byte and the complement of the bytes 0xA0-0xBC.
    std::memcpy(&image[0xA0], "SHAPED IMAGE", 12);
    std::memcpy(&image[0xAC], kGameCode, 4);
    image[0xB2] = 0x96;
    unsigned sum = 0;
    for (size_t i = 0xA0; i <= 0xBC; ++i) sum += image[i];
    // Must follow the other header fields: the summed bytes, this byte and 0x19 add up to 0 modulo
    // 256.
    image[0xBD] = uint8_t(0u - sum - 0x19u);
}

// Has to run before the image is built, since image_address and put_rom_words both use the source
// set here. IWRAM is 0x8000 bytes long, so EWRAM copies start beyond it: base 0x03001000 maps to
// area + 0x1000, base 0x02000400 to area + 0x8400.
void place_copy_sources(Manifest* m, uint32_t area) {
    for (CodeCopy& c : m->code_copies) {
        if (c.source_word == 0) continue;
        c.source =
            c.base >= 0x03000000u ? area + (c.base - 0x03000000u) : area + 0x8000u + (c.base - 0x02000000u);
    }
}

void put_rom_words(const Manifest& m, std::vector<uint8_t>& image, uint32_t table_area) {
    for (const CodeCopy& c : m.code_copies) {
        if (c.source_word != 0) put_le32(image, c.source_word, c.source);
    }
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> tables;  // word -> (table, cases written)
    for (const auto& [module, facts] : m.facts) {
        for (const SiteFact& f : facts) {
            uint32_t word = 0;
            if (!parse_rom_word(f.value, &word)) continue;
            if (f.fact == "mov_r12_pc_call") {
                // Any entry will do as the callee: the call's own return
                // point, which the fact makes an entry, in its set.
                const uint32_t w = f.thumb ? 2 : 4;
                // A Thumb site at 0x08001000 stores 0x08001005: the return point 0x08001004 with
                // the Thumb bit set.
                put_le32(image, word, (f.pc + 2 * w) | (f.thumb ? 1u : 0u));
                continue;
            }
            if (f.fact != "jump_case") continue;
            auto it = tables.find(word);
            if (it == tables.end()) {
                // Each distinct word gets its own 0x1000-byte block, room for 1024 cases, in order
                // of first appearance. The size is read before the insertion, so the first block
                // starts at table_area itself.
                it = tables.emplace(word, std::make_pair(table_area + 0x1000u * uint32_t(tables.size()), 0u))
                         .first;
                put_le32(image, word, it->second.first);
            }
            put_le32(image, it->second.first + 4 * it->second.second++, f.pc | (f.thumb ? 1u : 0u));
        }
    }
}

// Counts distinct words, not cases, which equals the number of 0x1000-byte blocks put_rom_words
// occupies.
size_t rom_word_tables(const Manifest& m) {
    std::set<uint32_t> words;
    for (const auto& [module, facts] : m.facts) {
        for (const SiteFact& f : facts) {
            uint32_t word = 0;
            if (f.fact == "jump_case" && parse_rom_word(f.value, &word)) words.insert(word);
        }
    }
    return words.size();
}

std::vector<uint8_t> manifest_shaped_image(const Manifest& m) {
    std::vector<uint8_t> b(kRomSize, 0);
    for (size_t i = 0; i < m.game.size(); ++i) {
        const ManifestRow& r = m.game[i];
        const CodeCopy* copy = code_copy_of(m, r.pc, r.thumb ? 2 : 4);
        if (r.pc < kRomBase && copy == nullptr) continue;
        uint32_t next = copy != nullptr ? copy->base + copy->size : kRomBase + uint32_t(kRomSize);
        // Rows sharing this pc in the other instruction set are passed over, as they would give a
        // run of length zero.
        for (size_t j = i + 1; j < m.game.size(); ++j) {
            if (m.game[j].pc > r.pc) {
                next = std::min(next, m.game[j].pc);
                break;
            }
        }
        const uint32_t w = r.thumb ? 2 : 4;
        // A Thumb entry with the next one 16 bytes later gets 8 instructions, return included; 48
        // is the ceiling for wide gaps.
        put_everyday_run(b, image_address(m, r.pc), r.thumb, std::min<uint32_t>((next - r.pc) / w, 48));
    }
    put_thunk_tables(m, b, 0x08000001);
    put_fact_sites(b, m);
    put_rom_words(m, b, kShapedRomWordTables);
    // The cartridge starts at the first ARM entry after the header, so a
    // run of the image enters translated code from its first instruction.
    uint32_t entry = 0;
    for (const ManifestRow& r : m.game) {
        if (!r.thumb && r.pc >= kRomBase + 0xC0 && r.pc < kRomBase + kRomSize && (entry == 0 || r.pc < entry))
            entry = r.pc;
    }
    put_header(b, entry != 0 ? entry : kRomBase + 0xC0);
    return b;
}


size_t fill_bios_fact_sites(const Manifest& m, std::vector<uint8_t>& bios) {
    auto it = m.facts.find("bios");
    if (it == m.facts.end()) return 0;
    size_t filled = 0;
    for (const SiteFact& f : it->second) {
        const uint32_t w = f.thumb ? 2 : 4;
        // The BIOS starts at guest address 0, so pc indexes the buffer directly. The 64-bit sum
        // keeps a pc near the top of the range from wrapping past the size test.
        if (f.fact != "idle_backedge" || uint64_t(f.pc) + w > bios.size()) continue;
        bool empty = true;
        for (uint32_t k = 0; k < w; ++k) empty = empty && bios[f.pc + k] == 0;
        // Sites that already hold a nonzero byte keep their contents and are not counted, so a
        // second call fills nothing.
        if (!empty) continue;
        const uint32_t self = f.thumb ? 0xE7FEu : 0xEAFFFFFEu;  // b .
        for (uint32_t k = 0; k < w; ++k) bios[f.pc + k] = uint8_t(self >> (8 * k));
        ++filled;
    }
    return filled;
}

bool write_image(const std::string& path, const std::vector<uint8_t>& image, std::string* error) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    // Closing before the test flushes buffered data, so a late write failure shows in the stream
    // state just as a failed open does.
    f.close();
    if (!f) {
        *error = path + ": cannot write the image";
        return false;
    }
    return true;
}

}  // namespace tarnwick::recomp
