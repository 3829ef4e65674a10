// The bridge's decoded instructions, one direct-mapped slot per pc. A slot
// answers only for the exact instruction word it was decoded from: the
// caller still fetches the word every time (the fetch has effects of its
// own, such as the BIOS latch), and a word that differs from the slot's,
// because the guest, a DMA or the host rewrote the code, is decoded afresh
// and replaces it. Decoding is a pure function of the word, the pc and the
// instruction set, so a hit returns exactly what decoding would.
#pragma once

#include <cstdint>
#include <memory>

#include "armv4t/instr.h"
#include "gba/bus.h"

namespace tarnwick {

class DecodeCache {
public:
    static constexpr uint32_t kSlots = 4096;

    // A decoded instruction with what the bridge asks of it every time.
    struct Slot {
        uint32_t pc = 0;
        uint32_t word = 0;
        uint8_t set = 0;  // 0 empty, 1 ARM, 2 Thumb
        // Whether executing it may write the status word (flag setting, MSR,
        // BX); an exception return, which the step reports, writes it too.
        bool writes_status = false;
        armv4t::Instr in{};
    };

    DecodeCache() : slots_(std::make_unique<Slot[]>(kSlots)) {}

    // The decoded form of word at pc; a Thumb word is the halfword fetched.
    const armv4t::Instr& get(uint32_t word, uint32_t pc, bool thumb) { return lookup(word, pc, thumb).in; }

    const Slot& lookup(uint32_t word, uint32_t pc, bool thumb) {
        const uint8_t set = thumb ? 2 : 1;
        // ARM code fills every slot too: its pcs step by four.
        Slot& s = slots_[(thumb ? pc >> 1 : pc >> 2) & (kSlots - 1)];
        if (s.set == set && s.pc == pc && s.word == word) return s;
        s.in = thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(word), pc)
                     : armv4t::ArmDecoder::decode(word, pc);
        s.writes_status = s.in.set_flags || s.in.op == armv4t::IrOp::MSR || s.in.op == armv4t::IrOp::BX;
        s.pc = pc;
        s.word = word;
        s.set = set;
        return s;
    }

private:
    std::unique_ptr<Slot[]> slots_;
};

// The instruction word at addr (aligned to its width) as GbaBus::read32 or
// read16 returns it. Work RAM and cartridge ROM are read in place where the
// bus would do nothing but load the bytes: no mapper, no read hook, no GPIO
// register or EEPROM behind the address, and the whole word inside the image.
// Everything else goes through the bus.
template <int W>
inline uint32_t fetch_code_word(gba::GbaBus* bus, uint32_t addr) {
    static_assert(W == 2 || W == 4);
    const uint32_t top = addr >> 24;
    const uint8_t* p = nullptr;
    if (top >= 0x08 && top <= 0x0D) {
        const uint32_t offset = addr & 0x1FFFFFFu;
        const bool hooked = W == 4 ? g_rom_read32_override != nullptr : g_rom_read16_override != nullptr;
        if (bus->rom != nullptr && !bus->matrix.active && !hooked && offset - 0xC0u >= 0x10u &&
            !(top == 0x0D && bus->save.eeprom_enabled) && uint64_t{offset} + W <= bus->matrix.physical_size &&
            uint64_t{offset} + W <= bus->rom_size) {
            p = bus->rom + offset;
        }
    } else if (top == 0x02) {
        p = bus->ewram + (addr & 0x3FFFFu);
    } else if (top == 0x03) {
        p = bus->iwram + (addr & 0x7FFFu);
    }
    if (p == nullptr) return W == 4 ? bus->read32(addr) : bus->read16(addr);
    uint32_t v = uint32_t{p[0]} | (uint32_t{p[1]} << 8);
    if constexpr (W == 4) v |= (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    return v;
}

}  // namespace tarnwick
