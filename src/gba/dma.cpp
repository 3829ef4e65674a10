// The DMA engine of gba::GbaIo. A transfer is performed all at once inside
// the event that starts it (the enabling register write, an HBlank or VBlank
// step, a timer overflow); the cycles it would have taken are added to
// `dma_steal`, which the runtime charges to guest time before the guest
// continues, and a timed channel counts as busy for as many device cycles.
// Every unit goes through the bus's own access operations.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gba/io.h"

namespace gba {

namespace {

constexpr uint16_t kDmaEnable = 0x8000;
constexpr uint16_t kDmaRepeat = 0x0200;
constexpr uint16_t kDmaWord = 0x0400;
constexpr uint16_t kDmaIrq = 0x4000;
// Enable, sound-FIFO timing and 32-bit units: the only form a FIFO refill takes.
constexpr uint16_t kDmaSoundFifoBits = 0xB400;
constexpr uint32_t kDmaAddressMask = 0x0FFFFFFF;

struct DmaWatch {
    bool on = false;
    uint32_t addr = 0;
};

DmaWatch read_dma_watch() {
    DmaWatch w;
    const char* v = std::getenv("TARNWICK_DMA_WATCH_ADDR");
    if (!v) return w;
    w.on = true;
    w.addr = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
    return w;
}

uint32_t saturating_add(uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }

uint32_t channel_base(int ch) { return kIoDmaBase + kIoDmaStride * static_cast<uint32_t>(ch); }

int start_timing(uint16_t cnt_h) { return (cnt_h >> 12) & 3; }

// Channel 3 has a 16-bit count, the others 14 bits; a count of 0 means the
// largest. Larger values written to channels 0-2 are used as they are.
uint32_t unit_count(int ch, uint16_t cnt_l) {
    if (cnt_l != 0) return cnt_l;
    return ch == 3 ? 0x10000u : 0x4000u;
}

// Next address after one unit for a control value (destination control, or
// source control with `timed_source` telling the two meanings of value 3
// apart: increment for immediate transfers, fixed for timed ones).
uint32_t step_address(uint32_t addr, uint32_t control, uint32_t unit, bool timed_source) {
    switch (control) {
        case 0:
            return addr + unit;
        case 1:
            return addr - unit;
        case 2:
            return addr;
        default:
            return timed_source ? addr : addr + unit;
    }
}

// Moves count units from source to dest, one bus read and one write each,
// stepping both addresses by their controls; both are left past the last
// unit. report(i, back) runs after unit i lands on the watched address, with
// the value read back from there.
template <class Report>
void copy_units(armv4t::Bus* bus, uint32_t& source, uint32_t& dest, uint32_t count, bool word,
                uint32_t source_control, uint32_t dest_control, bool timed, const DmaWatch& watch,
                Report&& report) {
    const uint32_t unit = word ? 4 : 2;
    for (uint32_t i = 0; i < count; ++i) {
        if (word) {
            bus->write32(dest, bus->read32(source));
        } else {
            bus->write16(dest, bus->read16(source));
        }
        if (watch.on && dest == watch.addr) report(i, word ? bus->read32(dest) : bus->read16(dest));
        source = step_address(source, source_control, unit, timed);
        dest = step_address(dest, dest_control, unit, false);
    }
}

}  // namespace

void GbaIo::write_dma_control(int ch, uint16_t v) {
    const uint32_t base = channel_base(ch);
    const bool was_enabled = (reg16(base + 10) & kDmaEnable) != 0;
    set_reg16(base + 10, v);
    if (was_enabled || !(v & kDmaEnable)) return;
    dma_busy[ch] = 0;
    next_source[ch] = reg32(base) & kDmaAddressMask;
    next_dest[ch] = reg32(base + 4) & kDmaAddressMask;
    if (start_timing(v) == kDmaTimingImmediate) run_immediate_dma(ch);
}

uint32_t GbaIo::dma_transfer_cost(uint32_t source, uint32_t dest, bool word, uint32_t count) const {
    if (!bus || count == 0) return 0;
    const uint32_t w = word ? 4 : 2;
    // The wait states of the first addresses stand for the whole transfer.
    const uint32_t n_src = bus->access_cycles(source, w, false);
    const uint32_t n_dst = bus->access_cycles(dest, w, false);
    const uint32_t s_src = bus->access_cycles(source, w, true);
    const uint32_t s_dst = bus->access_cycles(dest, w, true);
    return n_src + n_dst + 2 + (count - 1) * (s_src + s_dst);
}

void GbaIo::run_immediate_dma(int ch) {
    static const DmaWatch s_watch = read_dma_watch();
    if (!bus) return;
    const uint32_t base = channel_base(ch);
    const uint16_t cnt_h = reg16(base + 10);
    const uint32_t count = unit_count(ch, reg16(base + 8));
    const bool word = (cnt_h & kDmaWord) != 0;
    const uint32_t unit = word ? 4 : 2;
    const uint32_t first_source = (reg32(base) & kDmaAddressMask) & ~(unit - 1);
    const uint32_t first_dest = (reg32(base + 4) & kDmaAddressMask) & ~(unit - 1);
    const uint32_t dest_control = (cnt_h >> 5) & 3;
    const uint32_t source_control = (cnt_h >> 7) & 3;

    runs[ch] += 1;
    words[ch] += count;
    uint32_t source = first_source;
    uint32_t dest = first_dest;
    copy_units(bus, source, dest, count, word, source_control, dest_control, false, s_watch,
               [&](uint32_t i, uint32_t back) {
                   std::fprintf(stderr,
                                "[dma-watch] ch=%d dad=0x%08X (hit 0x%08X) src=0x%08X val=0x%08X size=%u word=%u/%u "
                                "cnt_h=0x%04X\n",
                                ch, first_dest, dest, source, back, unit, i, count, unsigned{cnt_h});
               });
    dma_steal += dma_transfer_cost(first_source, first_dest, word, count);
    // Repeat only means something for timed starts: the console clears the
    // enable bit after every immediate transfer, so the next write of the
    // enable bit starts the channel again.
    set_reg16(base + 10, reg16(base + 10) & static_cast<uint16_t>(~kDmaEnable));
    if (cnt_h & kDmaIrq) request_irq(static_cast<uint16_t>(kIrqDma0 << ch));
}

void GbaIo::pass_dma_busy(uint32_t cycles) {
    for (uint32_t& busy : dma_busy) busy = busy > cycles ? busy - cycles : 0;
}

void GbaIo::run_timed_dma(int timing) {
    static const DmaWatch s_watch = read_dma_watch();
    if (!bus) return;
    for (int ch = 0; ch < 4; ++ch) {
        const uint32_t base = channel_base(ch);
        const uint16_t cnt_h = reg16(base + 10);
        if (!(cnt_h & kDmaEnable) || start_timing(cnt_h) != timing) continue;
        // Still moving the units of its last start: this one is lost.
        if (dma_busy[ch] != 0) continue;
        // There is no internal count: CNT_L is read again at every run.
        const uint32_t count = unit_count(ch, reg16(base + 8));
        const bool word = (cnt_h & kDmaWord) != 0;
        const uint32_t unit = word ? 4 : 2;
        const uint32_t dest_control = (cnt_h >> 5) & 3;
        const uint32_t source_control = (cnt_h >> 7) & 3;
        uint32_t source = next_source[ch] & ~(unit - 1);
        uint32_t dest = next_dest[ch] & ~(unit - 1);

        const uint32_t cost = dma_transfer_cost(source, dest, word, count);
        dma_steal += cost;
        // The transfers under way move their units one after another by
        // priority: this one's come after those of the busy channels before
        // it and hold up those of the busy channels after it, which stay
        // busy for as much longer. Counted from the start alone, a channel
        // would be free again while its units still wait, and starts that
        // together take longer than the time between them would pile up
        // without end.
        uint32_t ahead = 0;
        for (int before = 0; before < ch; ++before) ahead = std::max(ahead, dma_busy[before]);
        for (int after = ch + 1; after < 4; ++after) {
            if (dma_busy[after] != 0) dma_busy[after] = saturating_add(dma_busy[after], cost);
        }
        dma_busy[ch] = saturating_add(ahead, cost);
        copy_units(bus, source, dest, count, word, source_control, dest_control, true, s_watch,
                   [&](uint32_t i, uint32_t back) {
                       std::fprintf(stderr,
                                    "[dma-watch:timed] mode=%d ch=%d dad=0x%08X src=0x%08X val=0x%08X size=%u "
                                    "word=%u/%u cnt_h=0x%04X\n",
                                    timing, ch, dest, source, back, unit, i, count, unsigned{cnt_h});
                   });
        runs[ch] += 1;
        words[ch] += count;
        next_source[ch] = source;
        if (cnt_h & kDmaRepeat) {
            // Destination control 3 restarts every repeat at DAD (the usual
            // form of per-line scroll tables).
            next_dest[ch] = dest_control == 3 ? (reg32(base + 4) & kDmaAddressMask) : dest;
        } else {
            next_dest[ch] = dest;
            set_reg16(base + 10, reg16(base + 10) & static_cast<uint16_t>(~kDmaEnable));
        }
        if (cnt_h & kDmaIrq) request_irq(static_cast<uint16_t>(kIrqDma0 << ch));
    }
}

void GbaIo::run_sound_fifo_dma(int ch) {
    if (ch != 1 && ch != 2) return;
    if (!bus) return;
    const uint32_t base = channel_base(ch);
    const uint16_t cnt_h = reg16(base + 10);
    if ((cnt_h & kDmaSoundFifoBits) != kDmaSoundFifoBits) return;
    uint32_t source = next_source[ch] ? next_source[ch] : (reg32(base) & kDmaAddressMask);
    uint32_t dest = next_dest[ch] ? next_dest[ch] : (reg32(base + 4) & kDmaAddressMask);
    source &= ~3u;
    dest &= ~3u;
    runs[ch] += 1;
    words[ch] += 4;
    dma_steal += dma_transfer_cost(source, dest, true, 4);
    const uint32_t source_control = (cnt_h >> 7) & 3;
    // A refill is always four words into the same FIFO register.
    for (int i = 0; i < 4; ++i) {
        bus->write32(dest, bus->read32(source));
        if (source_control == 1) {
            source -= 4;
        } else if (source_control != 2) {
            source += 4;
        }
    }
    next_source[ch] = source;
    next_dest[ch] = dest;
    if (cnt_h & kDmaIrq) request_irq(static_cast<uint16_t>(kIrqDma0 << ch));
}

}  // namespace gba
