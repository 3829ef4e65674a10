// Register reads and writes, interrupts, keypad, serial port, warnings,
// co-simulation aids and the IO_0 save-state payload of gba::GbaIo.
#include "gba/io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "gba/audio.h"
#include "gba/mmio_capture.h"
#include "gba/ppu.h"
#include "runtime/env_flag.h"
#include "runtime/runtime.h"

// The guest pc of the current instruction, from the runtime.
extern "C" uint32_t runtime_current_pc(void);

namespace gba {

namespace {

// Serial transfer times without a partner, indexed by (SIOCNT bit 1) +
// 2 * (SIOCNT bit 12): 8 bits at 256 kHz, 8 bits at 2 MHz, 32 bits at 256 kHz,
// 32 bits at 2 MHz.
constexpr uint32_t kSioCycles[4] = {512, 64, 2048, 256};

// Dots 252 and later of a line are the horizontal blank.
constexpr uint32_t kHblankStartDot = 252;
constexpr uint32_t kVblankStartLine = 160;

constexpr uint32_t kMaxPrintedWarnings = 64;

bool in_sound_range(uint32_t offset) { return offset >= 0x060 && offset <= 0x0AF; }

bool verbose_io_warnings() {
    static const bool on = tarnwick::env_switch_on("TARNWICK_VERBOSE_IO_WARNINGS");
    return on;
}

}  // namespace

GbaIo::GbaIo() {
    // Key bits are active low, so ten set bits mean that no key is held; host_keys and synth_keys
    // start from the same value.
    set_reg16(kIoKeyinput, 0x03FF);
    set_reg16(kIoSoundbias, 0x0200);
}

// ---- Reads ----

uint16_t GbaIo::live_dispstat() const {
    uint16_t v = reg16(kIoDispstat);
    if (!ppu) return v;
    // The stored register supplies the enable bits and the compare line in the high byte; its low
    // three status bits are dropped and rebuilt from the PPU's position at the moment of the read.
    v &= static_cast<uint16_t>(~7u);
    if (ppu->line >= kVblankStartLine) v |= 1;
    if (ppu->dot >= kHblankStartDot) v |= 2;
    if ((reg16(kIoDispstat) >> 8) == ppu->vcount) v |= 4;
    return v;
}

uint8_t GbaIo::read8(uint32_t offset) {
    if (offset > 0x3FF) {
        warn_unhandled(offset, 0, false, 1);
        return 0;
    }
    if (offset == kIoPostflg) return regs[kIoPostflg] & 1;
    if (offset == kIoVcount) return ppu ? static_cast<uint8_t>(ppu->vcount) : regs[kIoVcount];
    if (offset == kIoDispstat) return static_cast<uint8_t>(live_dispstat());
    return regs[offset];
}

uint16_t GbaIo::read16(uint32_t offset) {
    // A halfword takes two bytes, so 0x3FE is the last offset that stays inside regs; 0x3FF would
    // also touch regs[0x400].
    if (offset >= 0x3FF) {
        warn_unhandled(offset, 0, false, 2);
        return 0;
    }
    if (offset == kIoVcount) return ppu ? ppu->vcount : 0;
    if (offset == kIoDispstat) return live_dispstat();
    // The halfword at each timer's base reads the running counter, not the reload value a write
    // left there: 0x108 gives timer 2. The control halfwords, at +2, fail the (offset & 3) test
    // and come from regs.
    if (offset >= kIoTimerBase && offset <= kIoTimerBase + 0xC && (offset & 3) == 0)
        return timer_counter[(offset - kIoTimerBase) / 4];
    return reg16(offset);
}

uint32_t GbaIo::read32(uint32_t offset) {
    if (offset > 0x3FF - 3) {
        warn_unhandled(offset, 0, false, 4);
        return 0;
    }
    // Going through read16 twice keeps the live registers live: a word read at 0x004 joins the
    // current DISPSTAT with the current VCOUNT.
    return read16(offset) | (static_cast<uint32_t>(read16(offset + 2)) << 16);
}

// ---- Writes ----

void GbaIo::announce_affine_write(uint32_t offset) {
    if (!ppu) return;
    // Each background has two 32-bit reference values, X in the first four bytes and Y in the next
    // four, so the flag tells Y from X: offset 0x02E reports background 2 with true.
    if (offset >= 0x028 && offset <= 0x02F) ppu->note_affine_reference_write(2, offset > 0x02B);
    if (offset >= 0x038 && offset <= 0x03F) ppu->note_affine_reference_write(3, offset > 0x03B);
}

void GbaIo::write8(uint32_t offset, uint8_t v) {
    if (offset == 0x410) {
        // An undocumented byte past the register area that start-up code
        // writes; accepted silently, but still visible in the write capture.
        mmio_cap_record(offset, v, 1);
        return;
    }
    if (offset > 0x3FF) {
        warn_unhandled(offset, v, true, 1);
        return;
    }
    mmio_cap_record(offset, v, 1);
    if (in_sound_range(offset) && audio) {
        // Sound reads are served from regs, so a byte handed to the audio unit must be stored here
        // too.
        audio->write_io8(offset, v);
        regs[offset] = v;
        return;
    }
    switch (offset) {
        case kIoPostflg:
            regs[kIoPostflg] = v & 1;
            return;
        case kIoHaltcnt:
            // Any value written halts; the value itself is just stored.
            halted = true;
            regs[kIoHaltcnt] = v;
            return;
        case kIoKeyinput:
        case kIoKeyinput + 1:
            return;
        case kIoIf:
        case kIoIf + 1:
            // Writing 1 to a request bit acknowledges it and writing 0 keeps it: 0x09 with 0x01
            // written leaves 0x08.
            regs[offset] &= static_cast<uint8_t>(~v);
            return;
        default:
            break;
    }
    regs[offset] = v;
    announce_affine_write(offset);
}

void GbaIo::write16(uint32_t offset, uint16_t v) {
    if (offset >= 0x3FF) {
        warn_unhandled(offset, v, true, 2);
        return;
    }
    // Halves of a split word write are skipped, because write32 has already recorded the whole
    // word.
    if (!g_mmio_split) mmio_cap_record(offset, v, 2);
    if (in_sound_range(offset) && audio) {
        audio->write_io16(offset, v);
        if (offset == kIoSoundcntH) {
            set_reg16(offset, v & 0x77FF);
            return;
        }
    }
    switch (offset) {
        case kIoSiocnt:
            write_siocnt(v);
            return;
        case kIoKeyinput:
        case kIoVcount:
            return;
        case kIoIf:
            set_reg16(kIoIf, reg16(kIoIf) & static_cast<uint16_t>(~v));
            return;
        case kIoSoundcntH:
            // The DMA sound reset bits (11 and 15) are write-only strobes.
            set_reg16(offset, v & 0x77FF);
            return;
        case kIoDispstat:
            set_reg16(kIoDispstat, static_cast<uint16_t>((v & ~7u) | (reg16(kIoDispstat) & 7u)));
            return;
        default:
            break;
    }
    if (offset >= kIoTimerBase && offset <= kIoTimerBase + 0xE) {
        // Four bytes belong to each timer: offset 0x10A gives t = 2 and, with (offset & 3) == 2,
        // is its control register. A write to the first halfword changes the reload value and
        // leaves timer_counter alone.
        const int t = static_cast<int>((offset - kIoTimerBase) / 4);
        if ((offset & 3) == 0) {
            timer_reload[t] = v;
            set_reg16(offset, v);
        } else if ((offset & 3) == 2) {
            write_timer_control(t, v);
        } else {
            set_reg16(offset, v);
        }
        return;
    }
    for (int ch = 0; ch < 4; ++ch) {
        // The control halfword is the last of a channel's 12 bytes: 0x0BA, 0x0C6, 0x0D2 and 0x0DE
        // for channels 0 to 3.
        if (offset == kIoDmaBase + kIoDmaStride * static_cast<uint32_t>(ch) + 10) {
            write_dma_control(ch, v);
            return;
        }
    }
    set_reg16(offset, v);
    announce_affine_write(offset);
}

void GbaIo::write32(uint32_t offset, uint32_t v) {
    if (offset > 0x3FF - 3) {
        warn_unhandled(offset, v, true, 4);
        return;
    }
    mmio_cap_record(offset, v, 4);
    if (in_sound_range(offset) && audio) {
        audio->write_io32(offset, v);
        // The upper half of a word at 0x080 is SOUNDCNT_H, so its strobe bits 11 and 15 are bits
        // 27 and 31 here.
        if (offset == 0x080) v &= 0x77FFFFFFu;
        set_reg32(offset, v);
        return;
    }
    const bool outer_split = g_mmio_split;
    g_mmio_split = true;
    // The low half goes first, so a single word write sets a timer's reload value, or a DMA
    // channel's count, before the control half that may start it is handled.
    write16(offset, static_cast<uint16_t>(v));
    write16(offset + 2, static_cast<uint16_t>(v >> 16));
    // Restoring the earlier value, not false, keeps an enclosing split marked when word writes
    // nest.
    g_mmio_split = outer_split;
}

// ---- Interrupts ----

void GbaIo::request_irq(uint16_t bits) { set_reg16(kIoIf, reg16(kIoIf) | bits); }

bool GbaIo::irq_pending() const { return (reg16(kIoIe) & reg16(kIoIf)) != 0 && (reg16(kIoIme) & 1) != 0; }

// ---- Serial port ----

void GbaIo::write_siocnt(uint16_t v) {
    // A transfer starts when bit 7 goes from 0 to 1; writing the register again with the bit still
    // set does not restart the countdown. The old bit must be read before the store.
    const bool was_started = (reg16(kIoSiocnt) & 0x80) != 0;
    set_reg16(kIoSiocnt, v);
    if (was_started || !(v & 0x80) || !(v & 1) || sio_active) return;
    // Only transfers on the internal clock can complete: nothing is ever
    // connected, so an external-clock transfer would wait forever.
    const uint32_t index = ((v >> 1) & 1u) + 2u * ((v >> 12) & 1u);
    sio_active = true;
    // For example, 0x1083 has bits 1 and 12 set, which gives index 3 and 256 cycles.
    sio_countdown = kSioCycles[index];
}

void GbaIo::tick_sio(uint32_t cycles) {
    if (!sio_active) return;
    // Reaching the countdown exactly completes the transfer: with 64 cycles left, a step of 64
    // falls through.
    if (cycles < sio_countdown) {
        sio_countdown -= cycles;
        return;
    }
    sio_active = false;
    sio_countdown = 0;
    // No partner answers, so the line idles high.
    set_reg32(kIoSiodata32, 0xFFFFFFFFu);
    const uint16_t siocnt = reg16(kIoSiocnt) & static_cast<uint16_t>(~0x80u);
    set_reg16(kIoSiocnt, siocnt);
    if (siocnt & 0x4000) request_irq(kIrqSerial);
}

// ---- Keypad ----

void GbaIo::update_keyinput() { set_reg16(kIoKeyinput, host_keys & synth_keys); }

void GbaIo::set_keyinput(uint16_t keys) {
    // Both sources are active low, so ANDing them holds a key down when either does: 0x3FE and
    // 0x3F7 give 0x3F6.
    host_keys = keys & 0x3FF;
    update_keyinput();
}

void GbaIo::set_synthesized_keyinput(uint16_t keys) {
    synth_keys = keys & 0x3FF;
    update_keyinput();
}

// ---- Warnings ----

void GbaIo::warn_unhandled(uint32_t offset, uint32_t value, bool is_write, uint8_t width) {
    // The counter rises even when printing is off or the message is a repeat.
    ++io_unhandled;
    if (!verbose_io_warnings()) return;
    static std::unordered_set<uint64_t> s_seen;
    static bool s_suppressed = false;
    // The written value is left out of the key, so a register written with changing values is
    // printed once. Width takes eight bits and the direction bit 0, so the fields do not overlap.
    const uint64_t key = (uint64_t{offset} << 16) | (uint64_t{width} << 8) | (is_write ? 1u : 0u);
    if (s_seen.count(key)) return;
    if (s_seen.size() >= kMaxPrintedWarnings) {
        if (!s_suppressed) {
            s_suppressed = true;
            std::fprintf(stderr,
                         "[gba:io] further unhandled-I/O warnings suppressed; the aggregate io_unhandled "
                         "counter remains available\n");
        }
        return;
    }
    s_seen.insert(key);
    std::fprintf(stderr, "[gba:io] unhandled %s%u @ 0x%08x = 0x%x pc=0x%08x cycles=%llu\n", is_write ? "W" : "R",
                 static_cast<unsigned>(width), 0x04000000u + offset, is_write ? value : 0u, runtime_current_pc(),
                 static_cast<unsigned long long>(g_runtime_cycles));
}

// ---- Co-simulation aids ----

uint64_t GbaIo::cosim_hash() const {
    // An FNV-1a style hash: xor, then multiply, which makes the result depend on the order of the
    // fields. Wider values go in low byte first, so the host's byte order does not matter. The
    // serial countdown and the DMA stall are not mixed in.
    uint64_t h = 0x14650FB0739D0383ull;
    auto mix = [&h](uint8_t b) {
        h ^= b;
        h *= 0x100000001B3ull;
    };
    auto mix16 = [&mix](uint16_t v) {
        mix(static_cast<uint8_t>(v));
        mix(static_cast<uint8_t>(v >> 8));
    };
    auto mix32 = [&mix16](uint32_t v) {
        mix16(static_cast<uint16_t>(v));
        mix16(static_cast<uint16_t>(v >> 16));
    };
    for (uint8_t b : regs) mix(b);
    mix(halted ? 1 : 0);
    for (uint16_t v : timer_reload) mix16(v);
    for (uint16_t v : timer_counter) mix16(v);
    for (uint16_t v : timer_control) mix16(v);
    for (uint32_t v : timer_prescale) mix32(v);
    for (uint32_t v : next_source) mix32(v);
    for (uint32_t v : next_dest) mix32(v);
    return h;
}

int GbaIo::cosim_dump(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    int len = 0;
    // Appends one piece only when all of it fits (with its terminator).
    auto append = [&](auto... args) {
        const int room = size - len;
        const int n = std::snprintf(buffer + len, static_cast<size_t>(room), args...);
        // snprintf returns the length it wanted, so n >= room means the piece was cut; putting the
        // terminator back at len removes the partial text. len therefore stays below size, and
        // room is at least 1.
        if (n < 0 || n >= room) {
            buffer[len] = '\0';
            return false;
        }
        len += n;
        return true;
    };
    if (!append("ie %04x if %04x ime %d dispstat %04x waitcnt %04x halted %d", unsigned{ie()},
                unsigned{if_reg()}, int{ime()}, unsigned{dispstat()}, unsigned{reg16(kIoWaitcnt)},
                halted ? 1 : 0))
        return len;
    for (int i = 0; i < 4; ++i) {
        if (!append(" t%d_cnt %04x t%d_rld %04x t%d_ctl %04x t%d_acc %08x", i, unsigned{timer_counter[i]}, i,
                    unsigned{timer_reload[i]}, i, unsigned{timer_control[i]}, i, timer_prescale[i]))
            break;
    }
    for (int i = 0; i < 4; ++i) {
        if (!append(" d%d_src %08x d%d_dst %08x", i, next_source[i], i, next_dest[i])) break;
    }
    append("\n");
    return len;
}

// ---- IO_0 save-state payload ----

void GbaIo::serialize(tarnwick::debug::SnapshotWriter& w) const {
    // Field order and widths are the format and must match deserialize: 1024 bytes of regs, 1 for
    // halted, 8 + 32 + 32 for the counters, 24 for the timer halfwords and 48 for the three word
    // arrays make 1169, the value of kIo0PayloadBytes.
    w.bytes(regs, sizeof regs);
    w.boolean(halted);
    w.u64(io_unhandled);
    for (uint64_t v : runs) w.u64(v);
    for (uint64_t v : words) w.u64(v);
    for (uint16_t v : timer_reload) w.u16(v);
    for (uint16_t v : timer_counter) w.u16(v);
    for (uint16_t v : timer_control) w.u16(v);
    for (uint32_t v : timer_prescale) w.u32(v);
    for (uint32_t v : next_source) w.u32(v);
    for (uint32_t v : next_dest) w.u32(v);
}

void GbaIo::deserialize(tarnwick::debug::SnapshotReader& r) {
    // Read whole before anything is taken over, so that a refused payload
    // leaves the block as it was.
    struct Saved {
        uint8_t regs[kIoSize];
        bool halted;
        uint64_t io_unhandled, runs[4], words[4];
        uint16_t timer_reload[4], timer_counter[4], timer_control[4];
        uint32_t timer_prescale[4], next_source[4], next_dest[4];
    };
    auto in = std::make_unique<Saved>();
    r.bytes(in->regs, sizeof in->regs);
    in->halted = r.boolean();
    in->io_unhandled = r.u64();
    for (uint64_t& v : in->runs) v = r.u64();
    for (uint64_t& v : in->words) v = r.u64();
    for (uint16_t& v : in->timer_reload) v = r.u16();
    for (uint16_t& v : in->timer_counter) v = r.u16();
    for (uint16_t& v : in->timer_control) v = r.u16();
    for (uint32_t& v : in->timer_prescale) v = r.u32();
    for (uint32_t& v : in->next_source) v = r.u32();
    for (uint32_t& v : in->next_dest) v = r.u32();

    uint32_t step = 0;
    // A timer must hold less than one prescaler step: with a step of 64, 63 passes and 64 is
    // refused.
    const int timer = timer_past_its_step(in->timer_control, in->timer_prescale, &step);
    if (timer >= 0) {
        std::fprintf(
            stderr,
            "[gba:io] IO_0 refused: timer %d holds %u cycles toward its next count, a prescaler step "
            "(%u cycles) or more; I/O state left unchanged\n",
            timer, in->timer_prescale[timer], step);
        r.ok = false;
        return;
    }

    std::memcpy(regs, in->regs, sizeof regs);
    halted = in->halted;
    io_unhandled = in->io_unhandled;
    std::memcpy(runs, in->runs, sizeof runs);
    std::memcpy(words, in->words, sizeof words);
    std::memcpy(timer_reload, in->timer_reload, sizeof timer_reload);
    std::memcpy(timer_counter, in->timer_counter, sizeof timer_counter);
    std::memcpy(timer_control, in->timer_control, sizeof timer_control);
    std::memcpy(timer_prescale, in->timer_prescale, sizeof timer_prescale);
    std::memcpy(next_source, in->next_source, sizeof next_source);
    std::memcpy(next_dest, in->next_dest, sizeof next_dest);
    // No transfer is under way in a state: nor is a stall still owed from
    // the one the machine ran before.
    std::memset(dma_busy, 0, sizeof dma_busy);
    dma_steal = 0;
}

}  // namespace gba
