#include "shaped_image.h"

#include <cstring>
#include <map>

#include "inputs.h"

namespace tarnwick::recomp {

void put_le16(std::vector<uint8_t>& image, uint32_t addr, uint16_t v) {
    image[addr - kRomBase] = uint8_t(v);
    image[addr - kRomBase + 1] = uint8_t(v >> 8);
}

void put_le32(std::vector<uint8_t>& image, uint32_t addr, uint32_t v) {
    put_le16(image, addr, uint16_t(v));
    put_le16(image, addr + 2, uint16_t(v >> 16));
}

const uint16_t kEverydayThumb[6] = {0x1840, 0x00CA, 0x684B, 0x6093, 0x2805, 0x1C52};
const uint32_t kEverydayArm[6] = {0xE0800001, 0xE1A02181, 0xE5913004, 0xE5823008, 0xE3500005, 0xE2822001};

void put_everyday_run(std::vector<uint8_t>& image, uint32_t at, bool thumb, uint32_t n) {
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
            put_le16(image, t.base + 8 * k, kThunkLoad);
            put_le16(image, t.base + 8 * k + 2, kThunkBranch);
            put_le32(image, t.base + 8 * k + 4, target);
        }
    }
}

void put_header(std::vector<uint8_t>& image) {
    put_le32(image, kRomBase, 0xEA00002E);
    std::memset(&image[4], 0, 0xBC);
    std::memcpy(&image[0xAC], kGameCode, 4);
}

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
            if (f.fact != "jump_case" || !parse_rom_word(f.value, &word)) continue;
            auto it = tables.find(word);
            if (it == tables.end()) {
                it = tables.emplace(word, std::make_pair(table_area + 0x1000u * uint32_t(tables.size()), 0u))
                         .first;
                put_le32(image, word, it->second.first);
            }
            put_le32(image, it->second.first + 4 * it->second.second++, f.pc | (f.thumb ? 1u : 0u));
        }
    }
}

}  // namespace tarnwick::recomp
