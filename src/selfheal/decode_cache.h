// The bridge's decoded instructions, one direct-mapped slot per pc.
//
// An instruction decoded from work RAM or from plain cartridge ROM is kept
// until the memory under it is written: the bus marks the work RAM blocks
// that hold decoded code and reports a write to one (CPU stores, DMA, host
// writes through the bus, a state load, a mapper bank switch), and forget()
// drops what came from there. Reading those words has no effect of its own,
// so a kept instruction is used without fetching its word again. Everything
// else (the BIOS, whose fetch moves its latch; ROM behind a mapper, a read
// hook, the GPIO window or EEPROM; other regions) is fetched every time and
// answers only for the exact word it was decoded from. Decoding is a pure
// function of the word, the pc and the instruction set, so a hit returns
// exactly what decoding would.
#pragma once

#include <cstdint>

#include "armv4t/instr.h"
#include "armv4t/interpreter_core.h"
#include "armv4t/op_groups.h"
#include "gba/bus.h"
#include "runtime/runtime.h"

namespace tarnwick {

// Whether the word of W bytes at addr is a plain cartridge ROM read: no
// mapper, no read hook, no GPIO register or EEPROM behind the address, and
// the whole word inside the image.
template <int W>
inline bool plain_rom_word(const gba::GbaBus* bus, uint32_t addr) {
    const uint32_t top = addr >> 24;
    if (top < 0x08 || top > 0x0D) return false;
    const uint32_t offset = addr & 0x1FFFFFFu;
    const bool hooked = W == 4 ? g_rom_read32_override != nullptr : g_rom_read16_override != nullptr;
    return bus->rom != nullptr && !bus->matrix.active && !hooked && offset - 0xC0u >= 0x10u &&
           !(top == 0x0D && bus->save.eeprom_enabled) && uint64_t{offset} + W <= bus->matrix.physical_size &&
           uint64_t{offset} + W <= bus->rom_size;
}

// The instruction word at addr (aligned to its width) as GbaBus::read32 or
// read16 returns it. Work RAM and plain cartridge ROM are read in place;
// everything else goes through the bus.
template <int W>
inline uint32_t fetch_code_word(gba::GbaBus* bus, uint32_t addr) {
    static_assert(W == 2 || W == 4);
    const uint32_t top = addr >> 24;
    const uint8_t* p = nullptr;
    if (top == 0x02) {
        p = bus->ewram + (addr & 0x3FFFFu);
    } else if (top == 0x03) {
        p = bus->iwram + (addr & 0x7FFFu);
    } else if (plain_rom_word<W>(bus, addr)) {
        p = bus->rom + (addr & 0x1FFFFFFu);
    }
    if (p == nullptr) return W == 4 ? bus->read32(addr) : bus->read16(addr);
    uint32_t v = uint32_t{p[0]} | (uint32_t{p[1]} << 8);
    if constexpr (W == 4) v |= (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    return v;
}

// How a run of quiet steps in the bridge takes an instruction whose
// condition passes: not at all, as a plain data-processing form, a taken B
// or BL to another even pc outside the BIOS, or a plain single transfer.
// The run takes an instruction whose condition fails as kQuietSkip, which
// no slot holds. The kinds that go on to the next pc in one cycle (a plain
// form and a skip) are adjacent, and so are the two branches, so one
// comparison finds either pair.
enum QuietKind : uint8_t {
    kQuietNone = 0,
    kQuietDp = 1,
    kQuietSkip = 2,
    kQuietBranch = 3,
    kQuietLink = 4,
    kQuietTransfer = 5,
};

class DecodeCache {
public:
    static constexpr uint32_t kSlots = 4096;

    // A decoded instruction with what the bridge asks of it every time,
    // padded to 128 bytes so that a slot's place is its index shifted.
    struct alignas(64) Slot {
        // pc | how << 32 (see How); 0 for an empty slot.
        uint64_t key = 0;
        uint32_t word = 0;
        // Whether executing it may write the status word (flag setting, MSR,
        // BX); an exception return, which the step reports, writes it too.
        bool writes_status = false;
        // Whether a translated fragment starts at the next pc in the same
        // instruction set (the dispatch tables never change).
        bool next_is_entry = false;
        // For B and BL, the same of the branch target.
        bool target_is_entry = false;
        // Which plain data-processing form it is (see
        // armv4t::core::plain_dp_form); 0 for any other instruction.
        uint8_t plain_form = 0;
        // The condition's armv4t::core::packed_cond_mask.
        uint16_t cond_mask = 0;
        // Its QuietKind.
        uint8_t quiet_kind = kQuietNone;
        armv4t::Instr in{};
    };

    // The decoded form of word at pc, answering only for that word; a Thumb
    // word is the halfword fetched.
    const armv4t::Instr& get(uint32_t word, uint32_t pc, bool thumb) { return lookup(word, pc, thumb).in; }

    Slot& lookup(uint32_t word, uint32_t pc, bool thumb) {
        Slot& s = slot_at(pc, thumb);
        const uint64_t key = key_of(pc, thumb ? kThumbFetched : kArmFetched);
        if (s.key == key && s.word == word) return s;
        return decode(s, word, key, pc, thumb);
    }

    // The instruction at pc on bus, fetched as the console fetches it: a
    // kept instruction straight away, anything else by its word.
    [[gnu::always_inline]] Slot& fetch(gba::GbaBus* bus, uint32_t pc, bool thumb) {
        Slot& s = slot_at(pc, thumb);
        if (s.key == key_of(pc, thumb ? kThumbKept : kArmKept)) return s;
        return thumb ? refill<2>(s, bus, pc) : refill<4>(s, bus, pc);
    }

    // The instruction the last fetch at pc returned, while nothing else has
    // been fetched or decoded since.
    Slot& last_fetched(uint32_t pc, bool thumb) { return slot_at(pc, thumb); }

    // Called before running code on bus: kept instructions come from the
    // bus and cartridge state they were decoded under, and everything is
    // dropped when another bus, image, mapper state or read hook is in place.
    void enter(const gba::GbaBus* bus) {
        const World now{bus->serial,           bus->rom,
                        bus->rom_size,         bus->matrix.physical_size,
                        g_rom_read16_override, g_rom_read32_override,
                        bus->matrix.active,    bus->save.eeprom_enabled};
        if (now == world_) return;
        world_ = now;
        clear();
    }

    // block of work RAM (see gba::kCodeBlocks) on bus was written;
    // kCodeBlocks for all memory. Only the bus entered last has code here.
    void forget(const gba::GbaBus& bus, uint32_t block) {
        if (bus.serial != world_.bus) return;
        if (block >= gba::kCodeBlocks) {
            clear();
            return;
        }
        const bool iwram = block >= (gba::kEwramSize >> gba::kCodeBlockShift);
        const uint32_t base = iwram ? 0x03000000u : 0x02000000u;
        const uint32_t offset_mask = iwram ? gba::kIwramSize - 1 : gba::kEwramSize - 1;
        const uint32_t first = iwram ? block - (gba::kEwramSize >> gba::kCodeBlockShift) : block;
        const uint32_t start = base + (first << gba::kCodeBlockShift);
        constexpr uint32_t kBytes = 1u << gba::kCodeBlockShift;
        // The slots of the block's pcs in either instruction set; mirrors of
        // the same bytes share them, as the mirror strides are multiples of
        // the table's span.
        auto drop = [&](uint32_t step, uint32_t shift) {
            for (uint32_t pc = start; pc < start + kBytes; pc += step) {
                Slot& s = slots_[(pc >> shift) & (kSlots - 1)];
                const uint32_t at = static_cast<uint32_t>(s.key);
                if (s.key != 0 && (at >> 24) == (base >> 24) &&
                    ((at & offset_mask) >> gba::kCodeBlockShift) == first) {
                    s.key = 0;
                }
            }
        };
        drop(4, 2);
        drop(2, 1);
    }

    void clear() {
        for (uint32_t k = 0; k < kSlots; ++k) slots_[k].key = 0;
    }

private:
    enum How : uint64_t { kArmKept = 1, kThumbKept = 2, kArmFetched = 3, kThumbFetched = 4 };

    struct World {
        uint64_t bus = 0;
        const uint8_t* rom = nullptr;
        uint64_t rom_size = 0;
        uint64_t physical_size = 0;
        int (*read16)(uint32_t, uint16_t, uint16_t*) = nullptr;
        int (*read32)(uint32_t, uint32_t, uint32_t*) = nullptr;
        bool mapper = false;
        bool eeprom = false;
        bool operator==(const World&) const = default;
    };

    static uint64_t key_of(uint32_t pc, How how) { return pc | (uint64_t{how} << 32); }

    // ARM code fills every slot too: its pcs step by four.
    Slot& slot_at(uint32_t pc, bool thumb) { return slots_[(pc >> (thumb ? 1 : 2)) & (kSlots - 1)]; }

    Slot& decode(Slot& s, uint32_t word, uint64_t key, uint32_t pc, bool thumb) {
        s.in = thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(word), pc)
                     : armv4t::ArmDecoder::decode(word, pc);
        s.writes_status = s.in.set_flags || s.in.op == armv4t::IrOp::MSR || s.in.op == armv4t::IrOp::BX;
        s.plain_form = static_cast<uint8_t>(armv4t::core::plain_dp_form(s.in));
        s.cond_mask = armv4t::core::packed_cond_mask(s.in.cond);
        s.next_is_entry = runtime_has_static_entry(pc + (thumb ? 2u : 4u), thumb ? 1u : 0u) != 0;
        const bool b_or_bl = s.in.op == armv4t::IrOp::B || s.in.op == armv4t::IrOp::BL;
        s.target_is_entry = b_or_bl && runtime_has_static_entry(s.in.target, thumb ? 1u : 0u) != 0;
        // A branch the quiet steps take lands on another even pc outside the
        // BIOS; a transfer they take writes neither r15 nor, through its
        // base, anything the next pc depends on.
        const bool quiet_branch = b_or_bl && s.in.target != pc && s.in.target > 0x3FFFu && (s.in.target & 1u) == 0;
        const bool quiet_transfer = armv4t::is_single_transfer(s.in.op) && !s.in.undefined_insn && s.in.rd != 15 &&
                                    !(s.in.mem_rn == 15 && s.in.mem_writeback) &&
                                    !(s.in.mem_reg_offset && s.in.mem_rm == 15);
        s.quiet_kind = s.plain_form != 0 ? kQuietDp
                       : quiet_branch    ? (s.in.op == armv4t::IrOp::BL ? kQuietLink : kQuietBranch)
                       : quiet_transfer  ? kQuietTransfer
                                         : kQuietNone;
        s.word = word;
        s.key = key;
        return s;
    }

    // The console's instruction fetch ignores the low address bits of the
    // pc: a word in ARM state, a halfword in Thumb state.
    template <int W>
    [[gnu::noinline]] Slot& refill(Slot& s, gba::GbaBus* bus, uint32_t pc) {
        constexpr bool kThumb = W == 2;
        const uint32_t addr = pc & ~uint32_t{W - 1};
        const uint32_t word = fetch_code_word<W>(bus, addr);
        const uint32_t top = addr >> 24;
        if (top == 0x02 || top == 0x03) {
            bus->mark_code(top == 0x02 ? (addr & 0x3FFFFu) : gba::kEwramSize + (addr & 0x7FFFu));
        } else if (top == 0x0D || !plain_rom_word<W>(bus, addr)) {
            return lookup(word, pc, kThumb);
        }
        return decode(s, word, key_of(pc, kThumb ? kThumbKept : kArmKept), pc, kThumb);
    }

    // In place, not behind a pointer: the bridge's loop finds a slot without
    // loading where the table is.
    Slot slots_[kSlots];
    World world_{};
};

}  // namespace tarnwick
