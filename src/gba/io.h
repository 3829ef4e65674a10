// gba::GbaIo: the I/O register block at 0x04000000-0x040003FF: interrupts,
// timers, keypad, a partnerless serial port, the halt flag and the four DMA
// channels. Most registers are plain storage in `regs`; the few that act on
// something are handled in io.cpp, timers.cpp and dma.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "armv4t/bus.h"
#include "debug/snapshot.h"

namespace gba {

class GbaPpu;
class GbaAudio;

// Register offsets from 0x04000000.
constexpr uint32_t kIoDispstat = 0x004;
constexpr uint32_t kIoVcount = 0x006;
constexpr uint32_t kIoSoundcntH = 0x082;
constexpr uint32_t kIoSoundbias = 0x088;
constexpr uint32_t kIoDmaBase = 0x0B0;
constexpr uint32_t kIoDmaStride = 12;
constexpr uint32_t kIoTimerBase = 0x100;
constexpr uint32_t kIoSiodata32 = 0x120;
constexpr uint32_t kIoSiocnt = 0x128;
constexpr uint32_t kIoKeyinput = 0x130;
constexpr uint32_t kIoIe = 0x200;
constexpr uint32_t kIoIf = 0x202;
constexpr uint32_t kIoWaitcnt = 0x204;
constexpr uint32_t kIoIme = 0x208;
constexpr uint32_t kIoPostflg = 0x300;
constexpr uint32_t kIoHaltcnt = 0x301;
constexpr uint32_t kIoSize = 0x400;

// Size of the IO_0 save-state payload.
constexpr size_t kIo0PayloadBytes = 1169;

// Interrupt request bits in IE/IF.
constexpr uint16_t kIrqVblank = 0x0001;
constexpr uint16_t kIrqHblank = 0x0002;
constexpr uint16_t kIrqVcount = 0x0004;
constexpr uint16_t kIrqTimer0 = 0x0008;
constexpr uint16_t kIrqSerial = 0x0080;
constexpr uint16_t kIrqDma0 = 0x0100;

// DMA start timings (CNT_H bits 12-13).
constexpr int kDmaTimingImmediate = 0;
constexpr int kDmaTimingVblank = 1;
constexpr int kDmaTimingHblank = 2;
constexpr int kDmaTimingSoundFifo = 3;

// Timer control (TMxCNT_H): cycles per count, indexed by bits 0-1, and the
// same as shifts (device stepping divides by them at every step); the flags.
constexpr uint32_t kTimerPrescaler[4] = {1, 64, 256, 1024};
constexpr uint32_t kTimerPrescalerShift[4] = {0, 6, 8, 10};
static_assert(kTimerPrescaler[1] == 1u << kTimerPrescalerShift[1] &&
              kTimerPrescaler[2] == 1u << kTimerPrescalerShift[2] &&
              kTimerPrescaler[3] == 1u << kTimerPrescalerShift[3]);
constexpr uint16_t kTimerEnable = 0x80;
constexpr uint16_t kTimerCountUp = 0x04;
constexpr uint16_t kTimerIrq = 0x40;

// Whether any of the four timers counts (device stepping asks at every step,
// and often none does).
inline bool any_timer_enabled(const uint16_t (&control)[4]) {
    return ((control[0] | control[1] | control[2] | control[3]) & kTimerEnable) != 0;
}

class GbaIo {
public:
    GbaIo();
    ~GbaIo() = default;

    uint8_t read8(uint32_t offset);
    uint16_t read16(uint32_t offset);
    uint32_t read32(uint32_t offset);
    void write8(uint32_t offset, uint8_t value);
    void write16(uint32_t offset, uint16_t value);
    void write32(uint32_t offset, uint32_t value);

    void request_irq(uint16_t bits);
    bool irq_pending() const;
    uint16_t ie() const { return reg16(kIoIe); }
    uint16_t if_reg() const { return reg16(kIoIf); }
    uint16_t ime() const { return reg16(kIoIme) & 1u; }
    uint16_t dispstat() const { return reg16(kIoDispstat); }

    void tick_timers(uint32_t cycles);
    // Cycles until the next enabled timer that counts on its own overflows
    // (0xFFFFFFFF for none). Inline: the host loop and the scheduler ask for
    // it at every event.
    uint32_t cycles_until_next_timer_event() const {
        if (!any_timer_enabled(timer_control)) return 0xFFFFFFFFu;
        uint64_t best = 0xFFFFFFFFu;
        for (int t = 0; t < 4; ++t) {
            const uint16_t ctl = timer_control[t];
            if (!(ctl & kTimerEnable)) continue;
            if (t > 0 && (ctl & kTimerCountUp)) continue;  // cascaded timers follow their neighbour
            const uint64_t steps = 0x10000u - uint64_t{timer_counter[t]};
            const uint64_t cycles = steps * kTimerPrescaler[ctl & 3];
            uint64_t distance = cycles > timer_prescale[t] ? cycles - timer_prescale[t] : 1;
            if (distance < 1) distance = 1;
            if (distance < best) best = distance;
        }
        return best > 0xFFFFFFFEu ? 0xFFFFFFFFu : static_cast<uint32_t>(best);
    }
    void tick_sio(uint32_t cycles);
    // Cycles until the transfer under way completes (0xFFFFFFFF for none).
    uint32_t cycles_until_next_sio_event() const {
        if (!sio_active) return 0xFFFFFFFFu;
        return sio_countdown ? sio_countdown : 1;
    }

    void set_keyinput(uint16_t keys);
    void set_synthesized_keyinput(uint16_t keys);

    void warn_unhandled(uint32_t offset, uint32_t value, bool is_write, uint8_t width);

    void run_immediate_dma(int channel);
    void run_timed_dma(int timing);
    // Device time passes for the timed transfers still under way (device
    // stepping calls this at every step, and mostly none is).
    void tick_dma(uint32_t cycles) {
        if ((dma_busy[0] | dma_busy[1] | dma_busy[2] | dma_busy[3]) != 0) pass_dma_busy(cycles);
    }
    void run_sound_fifo_dma(int channel);
    uint32_t dma_transfer_cost(uint32_t source, uint32_t dest, bool word, uint32_t count) const;

    uint64_t cosim_hash() const;
    int cosim_dump(char* buffer, int size) const;

    void serialize(tarnwick::debug::SnapshotWriter& w) const;
    void deserialize(tarnwick::debug::SnapshotReader& r);

    GbaPpu* ppu = nullptr;
    armv4t::Bus* bus = nullptr;
    GbaAudio* audio = nullptr;
    uint8_t regs[kIoSize] = {};
    bool halted = false;
    uint16_t host_keys = 0x3FF;
    uint16_t synth_keys = 0x3FF;
    uint64_t io_unhandled = 0;
    uint64_t runs[4] = {};
    uint64_t words[4] = {};
    uint16_t timer_reload[4] = {};
    uint16_t timer_counter[4] = {};
    uint16_t timer_control[4] = {};
    uint32_t timer_prescale[4] = {};
    uint32_t next_source[4] = {};
    uint32_t next_dest[4] = {};
    bool sio_active = false;
    uint32_t sio_countdown = 0;
    uint32_t dma_steal = 0;
    // Device cycles that each channel's timed transfer still takes. A start
    // that comes while its channel is busy is lost, as on the console: a
    // transfer longer than its line (or frame) runs again at the first
    // HBlank (VBlank) after it ends, not once for every one it spanned.
    // Not part of the state: the stall it charges has passed by the time
    // the guest runs again.
    uint32_t dma_busy[4] = {};

private:
    uint16_t reg16(uint32_t offset) const {
        return static_cast<uint16_t>(regs[offset] | (regs[offset + 1] << 8));
    }
    void set_reg16(uint32_t offset, uint16_t v) {
        regs[offset] = static_cast<uint8_t>(v);
        regs[offset + 1] = static_cast<uint8_t>(v >> 8);
    }
    uint32_t reg32(uint32_t offset) const {
        return reg16(offset) | (static_cast<uint32_t>(reg16(offset + 2)) << 16);
    }
    void set_reg32(uint32_t offset, uint32_t v) {
        set_reg16(offset, static_cast<uint16_t>(v));
        set_reg16(offset + 2, static_cast<uint16_t>(v >> 16));
    }
    uint16_t live_dispstat() const;
    void announce_affine_write(uint32_t offset);
    void write_timer_control(int timer, uint16_t value);
    void write_siocnt(uint16_t value);
    void write_dma_control(int channel, uint16_t value);
    void pass_dma_busy(uint32_t cycles);
    void update_keyinput();
};

// The first timer whose prescaler accumulator holds a prescaler step or
// more (what no timer holds where states are saved; see timers.cpp), with
// that step in *step; -1 when there is none. A save state with one is
// refused.
int timer_past_its_step(const uint16_t (&control)[4], const uint32_t (&accumulated)[4], uint32_t* step);

}  // namespace gba
