// Register behaviours of the I/O block: interrupts, status, keypad, serial
// port, the unhandled area, co-simulation aids and the IO_0 payload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug/snapshot.h"
#include "gba/io.h"
#include "gba/mmio_capture.h"
#include "gba/ppu.h"

namespace {

// This binary runs with the write capture and the verbose warnings off.
const bool s_env_ready = [] {
    // The lambda runs while the program's statics are initialized, before main and so before the
    // first test body. The last argument, 1, makes setenv replace a value inherited from the
    // shell, which would otherwise decide how these tests run.
    setenv("TARNWICK_MMIO_CAP", "0", 1);
    unsetenv("TARNWICK_MMIO_DUMP");
    unsetenv("TARNWICK_VERBOSE_IO_WARNINGS");
    return true;
}();

using gba::GbaIo;

// The access width of a table row. It lets one case table mix byte, halfword and word writes and
// send them all through write() below.
enum class Op { W8, W16, W32 };

// Table values are 32 bits wide and are cut to the access width here, low bits kept: 0x01234567 is
// written as 0x67 by W8 and as 0x4567 by W16.
void write(GbaIo& io, Op op, uint32_t offset, uint32_t value) {
    switch (op) {
        case Op::W8:
            io.write8(offset, static_cast<uint8_t>(value));
            break;
        case Op::W16:
            io.write16(offset, static_cast<uint16_t>(value));
            break;
        case Op::W32:
            io.write32(offset, value);
            break;
    }
}

// A one written to IF clears that bit, and only in the bytes the access covers. With 0x0108
// pending, 0xFF written to 0x203 covers bits 8-15, so 0x0100 goes and 0x0008 stays. A word at
// 0x200 carries IF in its upper half, so 0x00010000 clears bit 0.
TEST(IoInterrupts, IfIsClearedByWritingOnes) {
    struct Case {
        const char* name;
        uint16_t initial_if;
        Op op;
        uint32_t offset;
        uint32_t value;
        uint16_t want_if;
    };
    const Case cases[] = {
        {"w16 clears bit 0", 0x0009, Op::W16, 0x202, 0x0001, 0x0008},
        {"w16 of zero keeps all", 0x0009, Op::W16, 0x202, 0x0000, 0x0009},
        {"w8 high byte clears high bits only", 0x0108, Op::W8, 0x203, 0xFF, 0x0008},
        {"w8 low byte", 0x00FF, Op::W8, 0x202, 0x0F, 0x00F0},
        {"w32 at IE clears through the high half", 0x3FFF, Op::W32, 0x200, 0x00010000, 0x3FFE},
    };
    for (const Case& c : cases) {
        GbaIo io;
        // The starting bits have to come from request_irq, because a register write to IF can only
        // take bits away.
        io.request_irq(c.initial_if);
        write(io, c.op, c.offset, c.value);
        EXPECT_EQ(io.if_reg(), c.want_if) << c.name;
    }
}

// An interrupt is pending when IE and IF share at least one bit and bit 0 of IME is set. The rows
// break one of these conditions at a time, and set IE and IF to bits that do not meet.
TEST(IoInterrupts, PendingNeedsEnableFlagAndMaster) {
    struct Case {
        uint16_t ie, if_bits, ime;
        bool pending;
    };
    const Case cases[] = {
        {0x0001, 0x0001, 1, true},
        {0x0001, 0x0001, 0, false},
        {0x0001, 0x0001, 2, false},  // only IME bit 0 counts
        {0x0001, 0x0002, 1, false},
        {0x2000, 0x2000, 0xFFFF, true},
        {0x0000, 0xFFFF, 1, false},
    };
    for (const Case& c : cases) {
        GbaIo io;
        io.write16(0x200, c.ie);
        io.write16(0x208, c.ime);
        io.request_irq(c.if_bits);
        EXPECT_EQ(io.irq_pending(), c.pending) << std::hex << c.ie << " " << c.if_bits << " " << c.ime;
        // The accessor gives bit 0 alone, so a stored 0xFFFF comes back as 1 and a stored 2 as 0.
        EXPECT_EQ(io.ime(), c.ime & 1);
    }
}

// KEYINPUT bits are low while a key is held, so 0x03FF means that all ten keys are up. Both key
// sources start that way, which keeps a new block from reporting a press before either one has
// been set.
TEST(IoRegisters, ConstructionState) {
    GbaIo io;
    EXPECT_EQ(io.read16(0x130), 0x03FF);
    EXPECT_EQ(io.read16(0x088), 0x0200);
    EXPECT_EQ(io.host_keys, 0x3FF);
    EXPECT_EQ(io.synth_keys, 0x3FF);
    EXPECT_FALSE(io.halted);
    EXPECT_EQ(io.read16(0x000), 0);
}

// Writes followed by what reads (and the halt flag) see afterwards.
TEST(IoRegisters, StoredValuesAndSpecialRegisters) {
    // The read has its own offset and width, so a row can look at a different part of what it
    // wrote: the word 0x12345678 written at 0x008 is checked through its upper half at 0x00A.
    struct Case {
        const char* name;
        Op op;
        uint32_t offset;
        uint32_t value;
        uint32_t read_offset;
        int read_width;
        uint32_t want;
        bool want_halted;
    };
    // SOUNDCNT_H as a halfword loses bits 11 and 15, so 0xFFFF becomes 0x77FF, while a byte write
    // skips that mask. Halting likewise depends on the width: only the byte write to 0x301 does
    // it. The odd halfword puts 0xCD at 0x00D and 0xAB at 0x00E, which the word at 0x00C shows as
    // 0x00ABCD00.
    const Case cases[] = {
        {"SOUNDCNT_H w16 masks reset strobes", Op::W16, 0x082, 0xFFFF, 0x082, 2, 0x77FF, false},
        {"SOUNDCNT_H w8 stored as written", Op::W8, 0x083, 0xFF, 0x083, 1, 0xFF, false},
        {"SOUNDCNT w32 masks the high half", Op::W32, 0x080, 0xFFFFFFFF, 0x080, 4, 0x77FFFFFF, false},
        {"POSTFLG w8 keeps bit 0", Op::W8, 0x300, 0xFF, 0x300, 1, 0x01, false},
        {"POSTFLG w16 stores both bytes, no halt", Op::W16, 0x300, 0x8000, 0x300, 2, 0x8000, false},
        {"HALTCNT w8 of zero halts", Op::W8, 0x301, 0x00, 0x301, 1, 0x00, true},
        {"HALTCNT w8 of 0x80 halts too", Op::W8, 0x301, 0x80, 0x301, 1, 0x80, true},
        {"HALTCNT inside w32 does not halt", Op::W32, 0x300, 0x0000FF01, 0x300, 4, 0x0000FF01, false},
        {"KEYINPUT w16 ignored", Op::W16, 0x130, 0x0000, 0x130, 2, 0x03FF, false},
        {"KEYINPUT w8 ignored", Op::W8, 0x131, 0x00, 0x130, 2, 0x03FF, false},
        {"KEYCNT is plain storage", Op::W16, 0x132, 0xC3FF, 0x132, 2, 0xC3FF, false},
        {"VCOUNT w16 ignored", Op::W16, 0x006, 0x1234, 0x006, 1, 0x00, false},
        {"WAITCNT plain", Op::W16, 0x204, 0x4317, 0x204, 2, 0x4317, false},
        {"IE plain", Op::W16, 0x200, 0x3FFF, 0x200, 2, 0x3FFF, false},
        {"BG0CNT plain", Op::W16, 0x008, 0x1F83, 0x008, 2, 0x1F83, false},
        {"w32 splits into halves", Op::W32, 0x008, 0x12345678, 0x00A, 2, 0x1234, false},
        {"odd w16 stored", Op::W16, 0x00D, 0xABCD, 0x00C, 4, 0x00ABCD00, false},
        {"last byte readable by w8", Op::W8, 0x3FF, 0x5A, 0x3FF, 1, 0x5A, false},
    };
    for (const Case& c : cases) {
        GbaIo io;
        write(io, c.op, c.offset, c.value);
        uint32_t got = 0;
        if (c.read_width == 1) got = io.read8(c.read_offset);
        if (c.read_width == 2) got = io.read16(c.read_offset);
        if (c.read_width == 4) got = io.read32(c.read_offset);
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(io.halted, c.want_halted) << c.name;
        // Every row stays inside the 0x400-byte area, the one at its last byte included, so none
        // may be counted as unhandled.
        EXPECT_EQ(io.io_unhandled, 0u) << c.name;
    }
}

// An access is outside as soon as one of its bytes is, that is when offset plus width exceeds
// 0x400: a word at 0x3FC ends exactly at 0x400 and is fine, one at 0x3FD is counted. The byte
// write to 0x410 is the exception that goes uncounted; a halfword read there is counted.
TEST(IoRegisters, OutsideTheAreaIsCountedAndReadsZero) {
    struct Case {
        const char* name;
        int width;
        bool is_write;
        uint32_t offset;
        uint64_t counted;
    };
    const Case cases[] = {
        {"r8 0x400", 1, false, 0x400, 1},   {"r8 0x3FF in range", 1, false, 0x3FF, 0},
        {"r16 0x3FF", 2, false, 0x3FF, 1},  {"r16 0x3FE in range", 2, false, 0x3FE, 0},
        {"r32 0x3FD", 4, false, 0x3FD, 1},  {"r32 0x3FC in range", 4, false, 0x3FC, 0},
        {"w8 0x410 silent", 1, true, 0x410, 0}, {"w8 0x411", 1, true, 0x411, 1},
        {"w16 0x3FF", 2, true, 0x3FF, 1},   {"w32 0x3FE", 4, true, 0x3FE, 1},
        {"r16 0x410", 2, false, 0x410, 1},
    };
    for (const Case& c : cases) {
        GbaIo io;
        // With no zero byte in the image, a zero result from a counted read must come from the
        // range check and not from stored data, even when the access begins inside the area.
        std::memset(io.regs, 0xA5, sizeof io.regs);
        uint32_t got = 0;
        if (!c.is_write) {
            if (c.width == 1) got = io.read8(c.offset);
            if (c.width == 2) got = io.read16(c.offset);
            if (c.width == 4) got = io.read32(c.offset);
            if (c.counted) {
                EXPECT_EQ(got, 0u) << c.name;
            }
        } else {
            write(io, c.width == 1 ? Op::W8 : c.width == 2 ? Op::W16 : Op::W32, c.offset, 0);
            // The writes all carry zero, so the last byte would lose its 0xA5 if a straddling
            // access, such as a word at 0x3FE, stored the part that fits.
            EXPECT_EQ(io.regs[0x3FF], 0xA5) << c.name;
        }
        EXPECT_EQ(io.io_unhandled, c.counted) << c.name;
    }
}

TEST(IoRegisters, DisplayStatusBitsAreLive) {
    struct Case {
        uint32_t line, dot;
        uint16_t vcount;
        uint16_t stored;
        uint16_t want;
    };
    const Case cases[] = {
        {0, 0, 0, 0x0100, 0x0100},      // compare 1, line 0: nothing
        {1, 0, 1, 0x0100, 0x0104},      // VCOUNT match
        {160, 0, 160, 0x0000, 0x0001},  // VBlank
        {227, 300, 227, 0x0000, 0x0003},
        {100, 251, 100, 0x0000, 0x0000},
        {100, 252, 100, 0x6438, 0x643E},  // HBlank, match at 100, enables kept
    };
    for (const Case& c : cases) {
        GbaIo io;
        gba::GbaPpu ppu;
        io.ppu = &ppu;
        ppu.line = c.line;
        ppu.dot = c.dot;
        ppu.vcount = c.vcount;
        // The image is filled directly because a halfword write to DISPSTAT would not store its
        // bits 0-2.
        io.regs[4] = static_cast<uint8_t>(c.stored);
        io.regs[5] = static_cast<uint8_t>(c.stored >> 8);
        EXPECT_EQ(io.read16(0x004), c.want) << c.line << ":" << c.dot;
        EXPECT_EQ(io.read8(0x004), c.want & 0xFF);
        EXPECT_EQ(io.read16(0x006), c.vcount);
        EXPECT_EQ(io.read8(0x006), c.vcount & 0xFF);
        EXPECT_EQ(io.read32(0x004), c.want | (uint32_t{c.vcount} << 16));
        // The dispstat accessor returns the stored halfword without the live bits, so reading the
        // register must not have written them back.
        EXPECT_EQ(io.dispstat(), c.stored);
    }
}

TEST(IoRegisters, DispstatWriteKeepsStoredStatusBits) {
    GbaIo io;
    gba::GbaPpu ppu;
    io.ppu = &ppu;
    ppu.line = 170;
    ppu.vcount = 170;
    io.regs[4] = 0x05;
    io.write16(0x004, 0xFFFF);
    EXPECT_EQ(io.dispstat(), 0xFFFD);       // bits 0-2 as they were
    EXPECT_EQ(io.read16(0x004), 0xFFF9);    // live: VBlank, no HBlank, no match (0xFF != 170)
    io.write8(0x004, 0x00);                 // a byte write is only stored
    EXPECT_EQ(io.dispstat(), 0xFF00);
}

// Writes that reach the BG2/BG3 reference points tell the picture processor
// which coordinate to reload at its next line: X for the low four bytes of a
// pair, Y for the high four, whatever the access width.
TEST(IoRegisters, AffineReferenceWritesAreAnnouncedToThePictureProcessor) {
    struct Case {
        const char* name;
        Op op;
        uint32_t offset;
        bool bg2x, bg2y, bg3x, bg3y;
    };
    // The rows touch first and last bytes of the reference points, and registers next to them on
    // either side (0x026, 0x030, 0x040), so a range that is too wide or too narrow shows up.
    const Case cases[] = {
        {"BG2X byte 0", Op::W8, 0x028, true, false, false, false},
        {"BG2X byte 3", Op::W8, 0x02B, true, false, false, false},
        {"BG2Y byte 0", Op::W8, 0x02C, false, true, false, false},
        {"BG2Y byte 3", Op::W8, 0x02F, false, true, false, false},
        {"BG2X high half", Op::W16, 0x02A, true, false, false, false},
        {"BG2Y low half", Op::W16, 0x02C, false, true, false, false},
        {"BG2X word", Op::W32, 0x028, true, false, false, false},
        {"BG2Y word", Op::W32, 0x02C, false, true, false, false},
        {"BG3X low half", Op::W16, 0x038, false, false, true, false},
        {"BG3X byte 3", Op::W8, 0x03B, false, false, true, false},
        {"BG3Y byte 0", Op::W8, 0x03C, false, false, false, true},
        {"BG3Y word", Op::W32, 0x03C, false, false, false, true},
        {"BG2PD is not a reference point", Op::W16, 0x026, false, false, false, false},
        {"BG3PA is not a reference point", Op::W16, 0x030, false, false, false, false},
        {"WIN0H is not a reference point", Op::W8, 0x040, false, false, false, false},
    };
    for (const Case& c : cases) {
        GbaIo io;
        // Each row needs a new picture processor: a reload flag left set by an earlier row would
        // be taken for this one's.
        gba::GbaPpu ppu;
        io.ppu = &ppu;
        write(io, c.op, c.offset, 0x01234567);
        EXPECT_EQ(ppu.affine_ref[0].x_reload, c.bg2x) << c.name;
        EXPECT_EQ(ppu.affine_ref[0].y_reload, c.bg2y) << c.name;
        EXPECT_EQ(ppu.affine_ref[1].x_reload, c.bg3x) << c.name;
        EXPECT_EQ(ppu.affine_ref[1].y_reload, c.bg3y) << c.name;
    }
}

// A byte written to a register that acts on a halfword write (timer
// control, DMA control, SIOCNT) is only stored: no timer starts, no transfer
// runs, no serial transfer begins.
TEST(IoRegisters, ByteWritesToActingRegistersAreOnlyStored) {
    GbaIo io;
    io.write16(0x100, 0xFFF0);  // timer 0 reload
    io.write8(0x102, 0xC0);     // enable and IRQ, as a byte
    EXPECT_EQ(io.timer_control[0], 0u);
    EXPECT_EQ(io.regs[0x102], 0xC0);
    // Had the byte write started the timer, it would overflow after 16 cycles, counting up from
    // 0xFFF0 at one cycle per step, and raise its interrupt. 1,000 cycles leave ample room for
    // that to be seen.
    io.tick_timers(1000);
    EXPECT_EQ(io.timer_counter[0], 0u);
    EXPECT_EQ(io.if_reg(), 0u);
    // 0xFFFFFFFF is the answer when no timer event is due, so whoever takes the smallest of
    // several waits can use it without a special case.
    EXPECT_EQ(io.cycles_until_next_timer_event(), 0xFFFFFFFFu);

    io.write8(0x0BB, 0x80);  // DMA0 enable, as a byte
    EXPECT_EQ(io.regs[0x0BB], 0x80);
    EXPECT_EQ(io.runs[0], 0u);
    EXPECT_EQ(io.dma_steal, 0u);

    // As a halfword the same start and clock bits do begin a transfer, as
    // SecondStartWhileBusyIsIgnored shows; here the width alone prevents it.
    io.write8(0x128, 0x81);  // SIOCNT start with the internal clock, as a byte
    EXPECT_EQ(io.regs[0x128], 0x81);
    EXPECT_FALSE(io.sio_active);
    EXPECT_EQ(io.cycles_until_next_sio_event(), 0xFFFFFFFFu);
}

// With no picture processor attached the two widths differ for VCOUNT: the halfword read gives 0,
// the byte read gives what is stored. DISPSTAT falls back to its stored bits, 0-2 included.
TEST(IoRegisters, WithoutPictureProcessor) {
    GbaIo io;
    io.regs[6] = 0x42;
    io.regs[4] = 0x07;
    EXPECT_EQ(io.read16(0x006), 0);
    EXPECT_EQ(io.read8(0x006), 0x42);
    EXPECT_EQ(io.read16(0x004), 0x0007);
}

// A key counts as held if either source holds it. As held keys are zeros, the two masks are
// combined with AND: 0x3FE & 0x3FD = 0x3FC.
TEST(IoKeypad, HostAndSynthesizedKeysCombine) {
    struct Case {
        uint16_t host, synth, want;
    };
    const Case cases[] = {
        {0x3FE, 0x3FD, 0x3FC},
        {0x3FF, 0x3FF, 0x3FF},
        {0xFFFF, 0x3FF, 0x3FF},  // bits above the ten keys are dropped
        {0x000, 0x3FF, 0x000},
        {0x3FF, 0x1F7, 0x1F7},
    };
    for (const Case& c : cases) {
        GbaIo io;
        io.set_synthesized_keyinput(c.synth);
        io.set_keyinput(c.host);
        EXPECT_EQ(io.read16(0x130), c.want);
        // The host mask is kept apart from the combined register, so that a later change of the
        // other source can be combined again without losing or inventing a press.
        EXPECT_EQ(io.host_keys, c.host & 0x3FF);
        GbaIo other;  // the other order gives the same register
        other.set_keyinput(c.host);
        other.set_synthesized_keyinput(c.synth);
        EXPECT_EQ(other.read16(0x130), c.want);
    }
}

TEST(IoSerial, TransfersCompleteWithoutPartner) {
    struct Case {
        uint16_t siocnt;
        uint32_t cycles;  // 0: never starts
        uint16_t siocnt_after;
        bool irq;
    };
    // The duration is the number of bits times the cycles per bit: 64 at 256 kHz and 8 at 2 MHz.
    // So 8 bits take 512 or 64 cycles, and 32 bits take 2,048 or 256. Completion clears bit 7, the
    // start bit, and leaves the others: 0x4081 becomes 0x4001.
    const Case cases[] = {
        {0x4081, 512, 0x4001, true},    // 8 bits at 256 kHz
        {0x4083, 64, 0x4003, true},     // 8 bits at 2 MHz
        {0x1081, 2048, 0x1001, false},  // 32 bits at 256 kHz, no IRQ
        {0x1083, 256, 0x1003, false},   // 32 bits at 2 MHz
        {0x4080, 0, 0x4080, false},     // external clock: waits forever
    };
    for (const Case& c : cases) {
        GbaIo io;
        io.write16(0x128, c.siocnt);
        if (c.cycles == 0) {
            EXPECT_FALSE(io.sio_active);
            EXPECT_EQ(io.cycles_until_next_sio_event(), 0xFFFFFFFFu);
            continue;
        }
        EXPECT_EQ(io.cycles_until_next_sio_event(), c.cycles) << std::hex << c.siocnt;
        // Stopping one cycle short shows that the transfer ends on its exact cycle and not at some
        // earlier tick.
        io.tick_sio(c.cycles - 1);
        EXPECT_TRUE(io.sio_active);
        EXPECT_EQ(io.cycles_until_next_sio_event(), 1u);
        io.tick_sio(1);
        EXPECT_FALSE(io.sio_active);
        EXPECT_EQ(io.read16(0x128), c.siocnt_after);
        // With nobody at the other end the received data is all ones.
        EXPECT_EQ(io.read32(0x120), 0xFFFFFFFFu);
        EXPECT_EQ((io.if_reg() & 0x80) != 0, c.irq);
    }
}

TEST(IoSerial, SecondStartWhileBusyIsIgnored) {
    GbaIo io;
    io.write16(0x128, 0x0081);
    io.tick_sio(100);
    io.write16(0x128, 0x0001);  // bit 7 dropped while busy: stored only
    io.write16(0x128, 0x0083);  // rising again, but a transfer is running
    // 512 - 100 = 412: the running countdown was neither restarted nor switched to the faster
    // clock that 0x0083 selects, which would have given 64.
    EXPECT_EQ(io.cycles_until_next_sio_event(), 412u);
    io.tick_sio(412);
    EXPECT_FALSE(io.sio_active);
    io.write16(0x128, 0x0081);  // bit 7 was cleared by the completion: starts
    EXPECT_TRUE(io.sio_active);
    io.write8(0x128, 0x81);  // byte writes never start anything
    // The byte write came while a transfer was running, and the full 512 cycles remain, so it did
    // not disturb the countdown either.
    EXPECT_EQ(io.cycles_until_next_sio_event(), 512u);
}

// Each change is undone before the next one is made, so every inequality tests a single field.
// Without that, the first difference would make the later checks pass by itself.
TEST(IoCosim, HashFollowsStateAndDumpFitsBuffer) {
    GbaIo a, b;
    EXPECT_EQ(a.cosim_hash(), b.cosim_hash());
    b.timer_prescale[3] = 1;
    EXPECT_NE(a.cosim_hash(), b.cosim_hash());
    b.timer_prescale[3] = 0;
    b.halted = true;
    EXPECT_NE(a.cosim_hash(), b.cosim_hash());
    b.halted = false;
    b.regs[0x3FF] = 1;
    EXPECT_NE(a.cosim_hash(), b.cosim_hash());

    GbaIo io;
    io.write16(0x200, 0x0001);
    io.request_irq(0x0009);
    io.write16(0x208, 1);
    io.timer_counter[0] = 0xBEEF;
    io.next_dest[3] = 0x06000000;
    char buf[1024];
    const int n = io.cosim_dump(buf, sizeof buf);
    const std::string text(buf, static_cast<size_t>(n));
    // rfind with position 0 finds the text only at the very start, so this compares a prefix. The
    // later timers and channels can follow it without being spelled out here.
    EXPECT_EQ(text.rfind("ie 0001 if 0009 ime 1 dispstat 0000 waitcnt 0000 halted 0 t0_cnt beef t0_rld 0000", 0), 0u)
        << text;
    EXPECT_NE(text.find(" d3_src 00000000 d3_dst 06000000\n"), std::string::npos) << text;
    EXPECT_EQ(std::strlen(buf), static_cast<size_t>(n));

    // A short buffer keeps whole pieces only and never overruns.
    char small[80];
    std::memset(small, 'x', sizeof small);
    // The header is 57 characters and takes 59 bytes with its newline and terminator. The first
    // timer text would not fit in what is left of the 70, so it is dropped whole and the line is
    // still closed. The array is longer than the size passed, which leaves small[70] as a guard
    // byte.
    const int m = io.cosim_dump(small, 70);
    EXPECT_EQ(std::string(small, static_cast<size_t>(m)),
              "ie 0001 if 0009 ime 1 dispstat 0000 waitcnt 0000 halted 0\n");
    EXPECT_EQ(small[m], '\0');
    EXPECT_EQ(small[70], 'x');
    EXPECT_EQ(io.cosim_dump(small, 0), 0);
}

TEST(IoSnapshot, Io0RoundTripsThroughTheStream) {
    GbaIo io;
    // Neighbouring bytes differ in this pattern, so a byte that is skipped or shifted in the
    // stream shows up in the comparison.
    for (size_t i = 0; i < sizeof io.regs; ++i) io.regs[i] = static_cast<uint8_t>(i * 7 + 3);
    io.halted = true;
    io.io_unhandled = 0x1122334455667788ull;
    for (int i = 0; i < 4; ++i) {
        // Values above 32 bits would expose a counter that is saved or loaded at half its width.
        io.runs[i] = 0x100000000ull + i;
        io.words[i] = 0x200000000ull + i;
        io.timer_reload[i] = static_cast<uint16_t>(0xF000 + i);
        io.timer_counter[i] = static_cast<uint16_t>(0xE000 + i);
        // Bit 7 marks the timer as running and the low two bits pick prescaler i, so the
        // accumulator set next has to respect that step or the load would be refused. Its shifts
        // of 0, 6, 8 and 10 give 0, 63, 255 and 1,023, the largest value each timer may hold.
        io.timer_control[i] = static_cast<uint16_t>(0x00C0 + i);
        // Below each timer's prescaler step (1, 64, 256 and 1,024 cycles).
        io.timer_prescale[i] = (1u << (i == 0 ? 0 : 4 + 2 * i)) - 1u;
        io.next_source[i] = 0x08000000u + static_cast<uint32_t>(i);
        io.next_dest[i] = 0x06000000u + static_cast<uint32_t>(i);
    }
    tarnwick::debug::SnapshotWriter w;
    io.serialize(w);
    ASSERT_EQ(w.size(), gba::kIo0PayloadBytes);
    // Field order: the image first, then halted, then io_unhandled.
    EXPECT_EQ(w.data()[1024], 1);
    // Integers go out low byte first, so the byte after the halted flag is the 0x88 of
    // 0x1122334455667788.
    EXPECT_EQ(w.data()[1025], 0x88);

    GbaIo back;
    // The fields set here and below lie outside the payload. They get values a new block does not
    // have, so that a load which resets them can be told from one which leaves them alone.
    back.set_keyinput(0x3F0);
    back.sio_active = true;
    back.sio_countdown = 77;
    back.dma_steal = 5;
    tarnwick::debug::SnapshotReader r(w.data().data(), w.size());
    back.deserialize(r);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.at_end());
    // The serial and key fields of the two blocks differ at this point, so equal hashes also mean
    // that the hash leaves those fields out.
    EXPECT_EQ(back.cosim_hash(), io.cosim_hash());
    EXPECT_EQ(std::memcmp(back.regs, io.regs, sizeof io.regs), 0);
    EXPECT_EQ(back.io_unhandled, io.io_unhandled);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.runs[i], io.runs[i]);
        EXPECT_EQ(back.words[i], io.words[i]);
    }
    // Not part of the payload: they keep their values.
    EXPECT_EQ(back.host_keys, 0x3F0);
    EXPECT_TRUE(back.sio_active);
    EXPECT_EQ(back.sio_countdown, 77u);
    // Neither is a DMA stall, but no transfer is under way in a state: a
    // stall the machine still owed from before is gone.
    EXPECT_EQ(back.dma_steal, 0u);

    tarnwick::debug::SnapshotWriter again;
    back.serialize(again);
    EXPECT_EQ(again.data(), w.data());
}

// A running timer's accumulator holds less than one prescaler step (any
// other timer's less than the largest): a payload with a step or more is
// refused whole, and the block keeps what it had.
TEST(IoSnapshot, AccumulatorOfAPrescalerStepOrMoreIsRefused) {
    // The accumulated value is tried just below and at its limit. For a running timer the limit
    // comes from the control's low two bits: 0x0081 selects 64 cycles, so 63 loads and 64 does
    // not. A stopped or cascaded timer is held to 1,024 whatever those bits say, so 0x0084 passes
    // with 1,000.
    struct Case {
        const char* name;
        int timer;
        uint16_t control;
        uint32_t accumulated;
        bool refused;
    };
    const Case cases[] = {
        {"running at 1 cycle, all ones", 0, 0x0080, 0xFFFFFFFFu, true},
        {"running at 1 cycle, one", 0, 0x0080, 1, true},
        {"running at 64 cycles, 63", 1, 0x0081, 63, false},
        {"running at 64 cycles, 64", 1, 0x0081, 64, true},
        {"running at 1,024 cycles, 1,023", 3, 0x0083, 1023, false},
        {"cascaded, what it had at 1,024", 2, 0x0084, 1000, false},
        {"cascaded, 1,024", 2, 0x0084, 1024, true},
        {"stopped, 1,023", 1, 0x0000, 1023, false},
        {"stopped, all ones", 1, 0x0000, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        GbaIo io;
        // The fields are set directly and serialize writes them as they are, which is how a
        // payload with an impossible accumulator can be made.
        io.timer_control[c.timer] = c.control;
        io.timer_prescale[c.timer] = c.accumulated;
        tarnwick::debug::SnapshotWriter w;
        io.serialize(w);
        GbaIo back;
        // A marker in a field that the payload would overwrite with zero. If it survives, the
        // refusal came before anything was copied into the block.
        back.timer_counter[0] = 0x1234;
        tarnwick::debug::SnapshotReader r(w.data().data(), w.size());
        // GoogleTest allows one stderr capture at a time, so each pass has to end its own with
        // GetCapturedStderr, in the rows that load without a message as well.
        testing::internal::CaptureStderr();
        back.deserialize(r);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.ok, !c.refused) << c.name;
        if (c.refused) {
            EXPECT_NE(err.find("[gba:io] IO_0 refused: timer " + std::to_string(c.timer)), std::string::npos)
                << c.name << ": " << err;
            EXPECT_EQ(back.timer_counter[0], 0x1234u) << c.name << ": the block was changed";
            EXPECT_EQ(back.timer_control[c.timer], 0u) << c.name;
        } else {
            EXPECT_EQ(back.timer_prescale[c.timer], c.accumulated) << c.name;
        }
    }
}

// A short payload is handled differently from a refused one: the reader's ok flag is cleared, but
// the block still takes the bytes that are there, with zeros for the rest.
TEST(IoSnapshot, ShortPayloadReadsZerosAndClearsOk) {
    GbaIo io;
    io.next_dest[3] = 0x06001234;
    io.next_source[3] = 0xAABBCCDD;
    tarnwick::debug::SnapshotWriter w;
    io.serialize(w);
    std::vector<uint8_t> bytes = w.data();

    // Cut inside the last next_dest: the bytes present are kept.
    {
        GbaIo back;
        // Old bits that survived the load would show as ones. The payload ends with 0x06001234
        // stored low byte first, so cutting two bytes leaves 34 12 and the result is 0x00001234.
        back.next_dest[3] = 0xFFFFFFFF;
        tarnwick::debug::SnapshotReader r(bytes.data(), bytes.size() - 2);
        back.deserialize(r);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(back.next_source[3], 0xAABBCCDDu);
        EXPECT_EQ(back.next_dest[3], 0x1234u);
    }
    // Shorter than the image: the image is zero-filled.
    {
        GbaIo back;
        // 100 bytes end well before 0x130, whose low byte is 0xFF in a new block, so reading zero
        // there shows that the tail of the image was cleared and did not keep its construction
        // value.
        tarnwick::debug::SnapshotReader r(bytes.data(), 100);
        back.deserialize(r);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(back.regs[0x130], 0);
        EXPECT_EQ(back.regs[0x088], 0);
    }
}

TEST(IoCapture, OffMeansNothingIsRecorded) {
    ASSERT_TRUE(s_env_ready);
    GbaIo io;
    io.write16(0x000, 0x0403);
    io.write32(0x008, 1);
    io.write8(0x410, 0xFF);
    EXPECT_FALSE(gba::gba_mmio_cap_enabled());
    EXPECT_EQ(gba::gba_mmio_cap_total(), 0u);
    EXPECT_EQ(gba::gba_mmio_cap_oldest(), 0u);
    gba::MmioCapEntry out[4];
    // A marker value: the query has to set first even when it returns no entries, or the caller
    // would go on with 99.
    uint64_t first = 99;
    EXPECT_EQ(gba::gba_mmio_cap_query(0, 4, out, first), 0u);
    EXPECT_EQ(first, 0u);
}

}  // namespace
