// High-level BIOS services against the real bus and the runtime's cycle
// accounting: results, modelled cycles, declined SWIs, the boot-skip CPU
// state, and out-of-range inputs that must stay well defined.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gba/bios_hle.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"

namespace {

// Source, destination and info records lie 64 KiB apart in EWRAM, so the short buffers of one case
// cannot run into each other.
constexpr uint32_t kSrc = 0x02000000;
constexpr uint32_t kDst = 0x02010000;
constexpr uint32_t kInfo = 0x02020000;

// Stores go through the runtime's active bus, so set_active_bus must have run first. The address
// steps by one per byte: multi-byte values in the tables are therefore listed lowest byte first.
void put8(uint32_t a, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) bus_write_u8(a++, b);
}

// Gives a test a fresh bus and PPU wired to the runtime's globals. Services take their arguments
// from g_cpu and memory and answer there too, so a test sets registers, calls swi() and then reads
// both back.
class BiosHle : public ::testing::Test {
protected:
    // Also called by hand between table rows. Assigning the unique_ptrs frees the previous bus and
    // PPU, so the set_active calls have to follow to replace the runtime's pointers to them.
    // g_runtime_cycles is not reset here; swi() measures a difference instead.
    void SetUp() override {
        bus_ = std::make_unique<gba::GbaBus>();
        ppu_ = std::make_unique<gba::GbaPpu>();
        bus_->io.ppu = ppu_.get();
        bus_->io.bus = bus_.get();
        tarnwick::set_active_bus(bus_.get());
        tarnwick::set_active_ppu(ppu_.get());
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[15] = 0x08000100;
    }
    // The hook and the active pointers are globals that outlive the fixture. They are cleared
    // here, before the members are destroyed, so that a later test finds neither a dangling bus
    // nor HLE still switched on.
    void TearDown() override {
        gba::bios_hle_set_mode(gba::BiosHleMode::Lle);
        tarnwick::set_active_bus(nullptr);
        tarnwick::set_active_ppu(nullptr);
    }

    // Runs one service; returns the cycles it charged, or -1 when declined.
    int64_t swi(uint32_t number) {
        const uint64_t before = g_runtime_cycles;
        // Calls the dispatcher directly, so the test needs no HLE mode and no hook. A return of 0
        // means declined; -1 cannot be mistaken for a cost, because a service that charges nothing
        // would give 0.
        if (!gba::bios_hle::dispatch(number, 0)) return -1;
        return static_cast<int64_t>(g_runtime_cycles - before);
    }

    std::vector<uint8_t> get(uint32_t a, size_t n) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(bus_read_u8(a + static_cast<uint32_t>(i)));
        return v;
    }

    // The fixture owns both objects; io.ppu, io.bus and the runtime's active pointers only borrow
    // them.
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
};

TEST_F(BiosHle, ArithmeticServices) {
    // One call with its inputs and the registers it must leave. r2 has no column because it must
    // survive in every row.
    struct Case {
        const char* name;
        uint32_t swi;
        uint32_t r0, r1;
        uint32_t want_r0, want_r1, want_r3;
        int64_t cycles;
    };
    // A recognisable value, so a service that writes r1 or r3 when it should not is caught.
    const uint32_t keep = 0xC0FFEE;  // r3 on entry; also the r1 expected when untouched
    // Division cost is 13 * steps + 11, where steps is clz(divisor) - clz(dividend) on the raw
    // bits, at least 1. For 1000 / 3 that is 30 - 22 = 8, giving 115; -1000 has no leading zeros,
    // so 30 steps give 401. Quotients round toward zero and r3 holds the magnitude. Dividing by
    // zero gives 1 or -1 by the dividend's sign, with the dividend as remainder.
    const Case cases[] = {
        {"Div 7 / -2", 0x06, 7, uint32_t(-2), uint32_t(-3), 1, 3, 24},
        {"Div -5 / 0", 0x06, uint32_t(-5), 0, uint32_t(-1), uint32_t(-5), 1, 427},
        {"Div 5 / 0", 0x06, 5, 0, 1, 5, 1, 50},
        {"Div 0 / 0", 0x06, 0, 0, 1, 0, 1, 24},
        {"Div min / -1", 0x06, 0x80000000, uint32_t(-1), 0x80000000, 0, 0x80000000, 24},
        {"Div 0 / 7", 0x06, 0, 7, 0, 0, 0, 24},
        {"Div 1000 / 3", 0x06, 1000, 3, 333, 1, 333, 115},
        {"Div -1000 / 3", 0x06, uint32_t(-1000), 3, uint32_t(-333), uint32_t(-1), 333, 401},
        {"DivArm 1000 / 3", 0x07, 3, 1000, 333, 1, 333, 115},
        {"Sqrt 16", 0x08, 16, keep, 4, keep, keep, 72},
        {"Sqrt 15", 0x08, 15, keep, 3, keep, keep, 104},
        {"Sqrt 1", 0x08, 1, keep, 1, keep, keep, 34},
        {"Sqrt 0", 0x08, 0, keep, 0, keep, keep, 53},
        {"Sqrt max", 0x08, 0xFFFFFFFF, keep, 0xFFFF, keep, keep, 552},
        {"Sqrt 1000000", 0x08, 1000000, keep, 1000, keep, keep, 347},
        {"ArcTan 0", 0x09, 0, keep, 0, 0, 0xA2F9, 45},
        {"ArcTan 0x1000", 0x09, 0x1000, keep, 0x9FB, 0xFFFFFC00, 0x9FB3, 62},
        {"ArcTan2 (0, 5)", 0x0A, 0, 5, 0x4000, 5, 0x170, 11},
        {"ArcTan2 (0, -5)", 0x0A, 0, uint32_t(-5), 0xC000, uint32_t(-5), 0x170, 11},
        {"ArcTan2 (-3, 0)", 0x0A, uint32_t(-3), 0, 0x8000, 0, 0x170, 11},
        {"ArcTan2 (3, 0)", 0x0A, 3, 0, 0, 0, 0x170, 11},
        {"ArcTan2 (4, 4) is 45 degrees", 0x0A, 4, 4, 0x2000, 0xFFFFC000, 0x170, 67},
        {"ArcTan2 (-4, 4) is 135 degrees", 0x0A, uint32_t(-4), 4, 0x6000, 0xFFFFC000, 0x170, 67},
        {"ArcTan2 (-4, -4) is 225 degrees", 0x0A, uint32_t(-4), uint32_t(-4), 0xA000, 0xFFFFC000, 0x170, 67},
        {"ArcTan2 (4, -4) is 315 degrees", 0x0A, 4, uint32_t(-4), 0xE000, 0xFFFFC000, 0x170, 67},
        {"GetBiosChecksum", 0x0D, 0, keep, gba::kGenuineBiosChecksum, 1, 0x4000, 45},
    };
    // In the arctangent rows a full turn is 0x10000, so 45 degrees is 0x2000. r1 ends as the
    // negated square of the tangent in 1.14 fixed point: 0x1000 squared and shifted right by 14 is
    // 0x400, hence 0xFFFFFC00. ArcTan2 on an axis skips that step and leaves r1 as given.
    for (const Case& c : cases) {
        g_cpu.R[0] = c.r0;
        g_cpu.R[1] = c.r1;
        g_cpu.R[2] = 0x1234;
        g_cpu.R[3] = keep;
        EXPECT_EQ(swi(c.swi), c.cycles) << c.name;
        EXPECT_EQ(g_cpu.R[0], c.want_r0) << c.name;
        EXPECT_EQ(g_cpu.R[1], c.want_r1) << c.name;
        EXPECT_EQ(g_cpu.R[2], 0x1234u) << c.name;
        EXPECT_EQ(g_cpu.R[3], c.want_r3) << c.name;
        // The service must not leave the CPU in another mode or with changed flags.
        EXPECT_EQ(g_cpu.cpsr, uint32_t{ARM_MODE_SYS}) << c.name;
    }
}

// Memory services: set-up, registers, expected output and cycles.
struct MemCase {
    const char* name;
    uint32_t swi;
    // Runs after the row's SetUp(), because its stores must land on the new bus.
    std::function<void()> setup;
    // r0 need not be aligned: the first Diff16 row passes kSrc + 2, yet its header is taken from
    // kSrc and r0 ends at kSrc + 8.
    uint32_t r0, r1, r2, r3;
    // Kept apart from r1 so that a row can look at part of the output, as the five-word CpuFastSet
    // row does at kDst + 16.
    uint32_t out_addr;
    // Many rows list a byte or more beyond the output, which catches a service that writes too
    // far.
    std::vector<uint8_t> want_out;
    // The LZ77 rows spell out their sums: 20 for the header, 14 for a flag byte, 32 per literal,
    // and 62 for a three-byte back-reference plus 10 for each further byte. To VRAM the last two
    // are 74 and 14, so a six-byte reference costs 74 + 42.
    int64_t cycles;
    uint32_t want_r0, want_r1;  // checked unless 0xFFFFFFFF
};

// LZ77 flag bits are taken from the top. Flag byte 0x10 means three literals, one back-reference,
// then literals; the pair 0x30 0x02 copies 3 + 3 = 6 bytes from 2 + 1 = 3 back. So A, B, C is
// followed by ABCABC and X, ten bytes in all.
TEST_F(BiosHle, MemoryServices) {
    constexpr uint32_t kAny = 0xFFFFFFFF;
    // r2 of CpuSet and CpuFastSet holds the unit count in its low 21 bits, with bit 24 for fill.
    // Bit 26 selects words for CpuSet. 0x05000004 is thus a word fill of four units, costing 2 * 4
    // + 10 = 18 cycles.
    const MemCase cases[] = {
        {"CpuSet word fill of four",
         0x0B,
         [] { put8(kSrc, {0x11, 0x22, 0x33, 0x44, 0x99}); },
         kSrc, kDst, 0x05000004, 0, kDst,
         {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0},
         18, kSrc, kDst},
        {"CpuSet count zero", 0x0B, [] { put8(kSrc, {1, 2}); }, kSrc, kDst, 0, 0, kDst, {0, 0}, 10,
         kSrc, kDst},
        {"CpuSet three halfwords",
         0x0B,
         [] { put8(kSrc, {1, 2, 3, 4, 5, 6, 7, 8}); },
         kSrc, kDst, 3, 0, kDst, {1, 2, 3, 4, 5, 6, 0, 0}, 16, kSrc, kDst},
        {"CpuSet halfword fill",
         0x0B,
         [] { put8(kSrc, {0xAB, 0xCD, 0xEF}); },
         kSrc, kDst, 0x01000003, 0, kDst, {0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD, 0}, 16, kAny, kAny},
        {"CpuFastSet copies exactly five words",
         0x0C,
         [] {
             // Eight words of source for a count of five: if the count were rounded up to a block
             // of eight, bytes 21 to 24 would appear after the fifth word instead of zeros.
             for (uint8_t i = 0; i < 32; ++i) put8(kSrc + i, {static_cast<uint8_t>(i + 1)});
         },
         kSrc, kDst, 5, 0, kDst + 16, {17, 18, 19, 20, 0, 0, 0, 0}, 20, kAny, kAny},
        {"CpuFastSet fill",
         0x0C,
         [] { put8(kSrc, {9, 8, 7, 6}); },
         kSrc, kDst, 0x01000002, 0, kDst, {9, 8, 7, 6, 9, 8, 7, 6, 0}, 14, kAny, kAny},
        {"BitUnPack 1bpp to 4bpp with offset",
         0x10,
         [] {
             put8(kSrc, {0xA5});
             // The info record is a halfword source length, the source width, the target width,
             // and an offset word. Here one byte of 1-bit units becomes 4-bit units with 2 added.
             // The offset's top bit is clear, so zero units stay zero.
             put8(kInfo, {1, 0, 1, 4, 2, 0, 0, 0});
         },
         kSrc, kDst, kInfo, 0, kDst,
         // bits of 0xA5 from bit 0: 1,0,1,0,0,1,0,1 -> 3,0,3,0,0,3,0,3
         {0x03, 0x03, 0x30, 0x30, 0, 0, 0, 0}, 45, kSrc + 1, kDst + 4},
        {"BitUnPack offset for zero units too",
         0x10,
         [] {
             put8(kSrc, {0x0F});
             // The 0x80 sets the top bit of the offset word, which extends the offset to zero
             // units. The nibbles 15 and 0 therefore become 0x10 and 0x01.
             put8(kInfo, {1, 0, 4, 8, 1, 0, 0, 0x80});
         },
         // 0x10 and 0x01 fill only half a word, which is never written
         kSrc, kDst, kInfo, 0, kDst, {0, 0, 0, 0}, 45, kSrc + 1, kDst},
        {"BitUnPack 2bpp to 32bpp",
         0x10,
         [] {
             // 0x1B holds the 2-bit units 3, 2, 1, 0 counted from the low end. Each fills a whole
             // word, so the destination moves on by 16.
             put8(kSrc, {0x1B});
             put8(kInfo, {1, 0, 2, 32, 0, 0, 0, 0});
         },
         kSrc, kDst, kInfo, 0, kDst, {3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 45, kSrc + 1, kDst + 16},
        {"BitUnPack source width 3 does nothing",
         0x10,
         [] {
             put8(kSrc, {0xFF});
             // An unsupported width must leave both addresses where they were, although the cycles
             // are still charged.
             put8(kInfo, {1, 0, 3, 8, 0, 0, 0, 0});
         },
         kSrc, kDst, kInfo, 0, kDst, {0, 0, 0, 0}, 45, kSrc, kDst},
        {"LZ77 WRAM literal and back-reference",
         0x11,
         [] { put8(kSrc, {0x10, 10, 0, 0, 0x10, 'A', 'B', 'C', 0x30, 0x02, 'X'}); },
         kSrc, kDst, 0, 0, kDst, {'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'X', 0}, 20 + 14 + 4 * 32 + 62 + 30,
         kSrc + 11, kDst + 10},
        {"LZ77 VRAM literal and back-reference",
         0x12,
         [] { put8(kSrc, {0x10, 10, 0, 0, 0x10, 'A', 'B', 'C', 0x30, 0x02, 'X'}); },
         kSrc, 0x06000000, 0, 0, 0x06000000, {'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'X', 0},
         20 + 14 + 4 * 32 + 74 + 42, kSrc + 11, 0x06000000 + 10},
        {"LZ77 VRAM distance 1 reads the held byte",
         0x12,
         [] { put8(kSrc, {0x10, 6, 0, 0, 0x40, 'Q', 0x20, 0x00}); },
         kSrc, 0x06000000, 0, 0, 0x06000000, {'Q', 'Q', 'Q', 'Q', 'Q', 'Q', 0}, 20 + 14 + 32 + 74 + 28, kSrc + 8,
         0x06000006},
        {"LZ77 back-reference is copied whole past the size",
         0x11,
         [] { put8(kSrc, {0x10, 2, 0, 0, 0x40, 'Z', 0x00, 0x00}); },
         kSrc, kDst, 0, 0, kDst, {'Z', 'Z', 'Z', 'Z', 0}, 20 + 14 + 32 + 62, kSrc + 8, kDst + 4},
        {"LZ77 size zero", 0x11, [] { put8(kSrc, {0x10, 0, 0, 0, 0xFF}); }, kSrc, kDst, 0, 0, kDst,
         {0}, 20, kSrc + 4, kDst},
        {"RL WRAM run and literals, padded",
         0x14,
         [] {
             // The nonzero background makes the padding visible: byte 7 must turn to zero while
             // byte 8 keeps 0xEE.
             put8(kDst, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
             // 0x81 is a run of 1 + 3 = 4 copies of Z, and 0x02 announces 2 + 1 = 3 literals. That
             // makes the 7 bytes of the header, padded to 8, so r1 ends at kDst + 8.
             put8(kSrc, {0x30, 7, 0, 0, 0x81, 'Z', 0x02, 'a', 'b', 'c'});
         },
         kSrc, kDst, 0, 0, kDst, {'Z', 'Z', 'Z', 'Z', 'a', 'b', 'c', 0, 0xEE}, 45, kSrc + 10, kDst + 8},
        {"RL VRAM run and literals, padded",
         0x15,
         [] {
             // A byte store to VRAM sets both bytes of its halfword on the console, so the
             // background uses one value throughout.
             put8(0x06000000, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
             put8(kSrc, {0x30, 7, 0, 0, 0x81, 'Z', 0x02, 'a', 'b', 'c'});
         },
         kSrc, 0x06000000, 0, 0, 0x06000000, {'Z', 'Z', 'Z', 'Z', 'a', 'b', 'c', 0, 0xEE}, 45, kSrc + 10,
         0x06000008},
        {"Diff8 WRAM running sums",
         0x16,
         [] { put8(kSrc, {0x80, 5, 0, 0, 1, 1, 1, 0xFF, 0x10}); },
         kSrc, kDst, 0, 0, kDst, {1, 2, 3, 2, 0x12, 0}, 45, kSrc + 9, kDst + 5},
        {"Diff8 VRAM writes whole halfwords only",
         0x17,
         [] {
             put8(0x06000000, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
             // The sums are 1, 2, 3, 2 (3 + 0xFF wraps) and 0x12. The fifth byte has no partner to
             // complete a halfword, so it is not stored and r1 stops at 4, while r0 still passes
             // all nine source bytes.
             put8(kSrc, {0x80, 5, 0, 0, 1, 1, 1, 0xFF, 0x10});
         },
         kSrc, 0x06000000, 0, 0, 0x06000000, {1, 2, 3, 2, 0xEE, 0xEE}, 45, kSrc + 9, 0x06000004},
        {"Diff16 running sums",
         0x18,
         [] { put8(kSrc, {0x81, 3, 0, 0, 1, 0, 0xFF, 0xFF, 9, 9}); },
         kSrc + 2, kDst, 0, 0, kDst, {1, 0, 0, 0, 0}, 45, kSrc + 8, kDst + 4},
        {"Diff16 size zero", 0x18, [] { put8(kSrc, {0x81, 0, 0, 0, 5, 0}); }, kSrc, kDst, 0, 0, kDst,
         {0, 0}, 45, kSrc + 4, kDst},
        {"Huffman 8-bit symbols",
         0x13,
         [] {
             // Root with two data children 'a' (bit 0) and 'b' (bit 1); bits 0110.
             put8(kSrc, {0x28, 4, 0, 0, 1, 0xC0, 'a', 'b', 0, 0, 0, 0x60});
         },
         kSrc, kDst, 0, 0, kDst, {'a', 'b', 'b', 'a', 0}, 45, kSrc + 12, kDst + 4},
        {"Huffman 4-bit symbols",
         0x13,
         [] {
             // Eight 4-bit symbols fill one word: 1,2,1,2,... from the low nibble.
             put8(kSrc, {0x24, 4, 0, 0, 1, 0xC0, 0x01, 0x02, 0x00, 0x00, 0x00, 0x55});
         },
         kSrc, kDst, 0, 0, kDst, {0x21, 0x21, 0x21, 0x21, 0}, 45, kSrc + 12, kDst + 4},
        {"Huffman width 1 is refused",
         0x13,
         [] { put8(kSrc, {0x21, 4, 0, 0, 1, 0xC0, 'a', 'b', 0, 0, 0, 0x60}); },
         kSrc, kDst, 0, 0, kDst, {0, 0, 0, 0}, 45, kSrc, kDst},
        {"ObjAffineSet with stride 8",
         0x0F,
         [] { put8(kSrc, {0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0xAA, 0xAA}); },
         kSrc, kDst, 1, 8, kDst,
         {0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0},
         50, kSrc, kDst},
        {"ObjAffineSet quarter turn",
         0x0F,
         [] { put8(kSrc, {0x00, 0x01, 0x00, 0x01, 0x00, 0x40, 0, 0}); },
         kSrc, kDst, 1, 2, kDst, {0x00, 0x00, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x00}, 50, kSrc, kDst},
        {"ObjAffineSet count zero", 0x0F, [] { put8(kSrc, {0, 1, 0, 1, 0, 0, 0, 0}); }, kSrc, kDst, 0,
         2, kDst, {0, 0}, 10, kSrc, kDst},
        {"BgAffineSet identity",
         0x0E,
         [] {
             // The origin words have 8 fraction bits, so 0x1000 is 16 and 0x2000 is 32. The screen
             // centre (10, 20) is in whole pixels, and both scales are 1.0.
             put8(kSrc, {0x00, 0x10, 0, 0, 0x00, 0x20, 0, 0, 10, 0, 20, 0, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0});
         },
         kSrc, kDst, 1, 0, kDst,
         // pa 256, pb 0, pc 0, pd 256, x = (16 - 10) * 256, y = (32 - 20) * 256
         {0x00, 0x01, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x06, 0, 0, 0x00, 0x0C, 0, 0}, 70, kSrc, kDst},
        {"BgAffineSet negative count", 0x0E, [] {}, kSrc, kDst, 0xFFFFFFFF, 0, kDst, {0, 0, 0, 0}, 10,
         kSrc, kDst},
    };
    for (const MemCase& c : cases) {
        // Each row starts from new memory and registers. The zeros expected after an output rely
        // on this, since rows share the same addresses.
        SetUp();
        c.setup();
        g_cpu.R[0] = c.r0;
        g_cpu.R[1] = c.r1;
        g_cpu.R[2] = c.r2;
        g_cpu.R[3] = c.r3;
        EXPECT_EQ(swi(c.swi), c.cycles) << c.name;
        EXPECT_EQ(get(c.out_addr, c.want_out.size()), c.want_out) << c.name;
        // The final r0 shows how much input was consumed. The 8-bit Huffman row reads 4 header
        // bytes, 4 tree bytes and one 4-byte word of bits, hence kSrc + 12.
        if (c.want_r0 != kAny) {
            EXPECT_EQ(g_cpu.R[0], c.want_r0) << c.name;
        }
        if (c.want_r1 != kAny) {
            EXPECT_EQ(g_cpu.R[1], c.want_r1) << c.name;
        }
    }
}

// Any level left by the first call must be undone by the second, so the bias is raised to 0x200
// before it is lowered to 0.
TEST_F(BiosHle, SoundBiasAndPitch) {
    g_cpu.R[0] = 1;
    EXPECT_EQ(swi(0x19), 45);
    EXPECT_EQ(bus_read_u16(0x04000088), 0x200u);
    g_cpu.R[0] = 0;
    EXPECT_EQ(swi(0x19), 45);
    EXPECT_EQ(bus_read_u16(0x04000088), 0u);

    struct Case {
        uint32_t freq, key, fraction, want;
    };
    // The result is freq * 2^((key - 180 + fraction / 256) / 12). Key 168 is 12 semitones below
    // 180 and halves the frequency; a fraction of 12 * 256 doubles it.
    const Case cases[] = {
        {0x80000000u, 180, 0, 0x80000000u},  // 2^0
        {0x80000000u, 168, 0, 0x40000000u},  // one octave down
        {0x01000000u, 192, 0, 0x02000000u},  // one octave up
        {0x00100000u, 180, 12 * 256, 0x00200000u},  // a fraction worth 12 semitones
    };
    for (const Case& c : cases) {
        // The service takes the base frequency from the second word of the record that r0 points
        // to.
        bus_write_u32(kSrc + 4, c.freq);
        g_cpu.R[0] = kSrc;
        g_cpu.R[1] = c.key;
        g_cpu.R[2] = c.fraction;
        EXPECT_EQ(swi(0x1F), 45);
        EXPECT_EQ(g_cpu.R[0], c.want) << c.key;
    }
}

// Inputs whose floating-point results fall outside the integer range saturate.
TEST_F(BiosHle, OutOfRangeFloatResultsSaturate) {
    struct Case {
        const char* name;
        uint32_t freq, key, fraction, want;
    };
    // Key 180 + 480 asks for 2^28 * 2^40, far beyond 32 bits. The huge key makes the divisor
    // underflow to zero, so a nonzero frequency saturates, while zero over zero must give 0. Key 0
    // is 180 / 12 = 15 octaves down, a shift by 15.
    const Case cases[] = {
        {"40 octaves up overflows", 0x10000000u, 180 + 12 * 40, 0, 0xFFFFFFFFu},
        {"huge key divides by zero", 0x10000000u, 0xFFFFFFFFu, 0, 0xFFFFFFFFu},
        {"zero over zero", 0, 0xFFFFFFFFu, 0, 0},
        {"far below the table", 0x10000000u, 0, 0, 0x10000000u >> 15},
    };
    for (const Case& c : cases) {
        bus_write_u32(kSrc + 4, c.freq);
        g_cpu.R[0] = kSrc;
        g_cpu.R[1] = c.key;
        g_cpu.R[2] = c.fraction;
        EXPECT_EQ(swi(0x1F), 45) << c.name;
        EXPECT_EQ(g_cpu.R[0], c.want) << c.name;
    }

    // Background origin far outside the 32-bit range of the result.
    const uint8_t record[20] = {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80,
                                0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00, 0, 0};
    // The origin is (0x7FFFFFFF, 0x80000000), the centre (-32768, 32767) and both scales just
    // under 128. Subtracting scale * centre pushes x further up and y further down, to about 3.2e9
    // and -3.2e9, so both results must clamp.
    for (uint32_t i = 0; i < 20; ++i) bus_write_u8(kSrc + i, record[i]);
    g_cpu.R[0] = kSrc;
    g_cpu.R[1] = kDst;
    g_cpu.R[2] = 1;
    EXPECT_EQ(swi(0x0E), 70);
    EXPECT_EQ(bus_read_u16(kDst), 0x7FFFu);      // pa = 32767 / 256 * 256
    EXPECT_EQ(bus_read_u32(kDst + 8), 0x7FFFFFFFu);
    EXPECT_EQ(bus_read_u32(kDst + 12), 0x80000000u);
}

// CpuSet and CpuFastSet align both addresses to the unit, as the console's
// BIOS does: a unit is never stored across the end of its destination, nor a
// word across the end of a memory.
TEST_F(BiosHle, UnalignedAddressesAreTakenAtTheUnitsAlignment) {
    struct Case {
        const char* name;
        uint32_t swi;
        uint32_t src, dst, control;
        uint32_t at;                // where the result is read
        std::vector<uint8_t> want;  // from `at`
    };
    // In the first row 0x0203FFFE is taken as 0x0203FFFC, so the word read is 0, 0, 0xE1, 0xE2,
    // and kDst + 2 is taken as kDst. In the last row kSrc + 3 becomes kSrc + 2, so the halfword
    // 0x53, 0x54 fills from kDst + 2.
    const Case cases[] = {
        {"CpuSet word copy from the last halfword of EWRAM", 0x0B, 0x0203FFFE, kDst + 2, 0x04000001, kDst,
         {0x00, 0x00, 0xE1, 0xE2, 0xEE, 0xEE}},
        {"CpuFastSet word copy from the last byte of EWRAM", 0x0C, 0x0203FFFF, kDst + 1, 1, kDst,
         {0x00, 0x00, 0xE1, 0xE2, 0xEE, 0xEE}},
        {"CpuSet word fill to an odd destination", 0x0B, kSrc + 1, kDst + 3, 0x05000002, kDst,
         {0x51, 0x52, 0x53, 0x54, 0x51, 0x52, 0x53, 0x54, 0xEE, 0xEE}},
        {"CpuSet halfword copy at odd addresses", 0x0B, kSrc + 1, kDst + 1, 2, kDst,
         {0x51, 0x52, 0x53, 0x54, 0xEE, 0xEE}},
        {"CpuSet halfword fill at odd addresses", 0x0B, kSrc + 3, kDst + 3, 0x01000002, kDst,
         {0xEE, 0xEE, 0x53, 0x54, 0x53, 0x54, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SetUp();
        // These are the last two bytes of the 256 KiB EWRAM.
        bus_->ewram[0x3FFFE] = 0xE1;
        bus_->ewram[0x3FFFF] = 0xE2;
        // This pattern sits at the start of EWRAM, which is also kSrc. It serves as source data,
        // and it would show up in the output if a read at the end of EWRAM wrapped round.
        for (uint32_t i = 0; i < 4; ++i) bus_->ewram[i] = static_cast<uint8_t>(0x51 + i);
        // A nonzero fence around the destination shows both where a store begins and where it
        // ends.
        for (uint32_t i = 0; i < 16; ++i) bus_->ewram[(kDst & 0x3FFFF) + i] = 0xEE;
        g_cpu.R[0] = c.src;
        g_cpu.R[1] = c.dst;
        g_cpu.R[2] = c.control;
        // The mask keeps the count and drops the fill and word bits: 0x05000002 is two units, so
        // 14 cycles.
        EXPECT_EQ(swi(c.swi), 2 * static_cast<int64_t>(c.control & 0x1FFFFF) + 10) << c.name;
        EXPECT_EQ(get(c.at, c.want.size()), c.want) << c.name;
        EXPECT_EQ(g_cpu.R[0], c.src) << c.name << ": r0 is kept as given";
        EXPECT_EQ(g_cpu.R[1], c.dst) << c.name << ": r1 is kept as given";
    }
    // A word for the last halfword of IWRAM lands on its last word, and
    // nothing wraps to its start.
    SetUp();
    bus_write_u32(kSrc, 0xA4A3A2A1);
    g_cpu.R[0] = kSrc;
    // Rounded down to 0x03007FFC, the word ends exactly at the top of the 32 KiB IWRAM. Stored at
    // the address as given, its third byte, 0xA3, could wrap to offset 0.
    g_cpu.R[1] = 0x03007FFE;
    g_cpu.R[2] = 1;
    EXPECT_EQ(swi(0x0C), 12);
    EXPECT_EQ(bus_->iwram[0x7FFC], 0xA1);
    EXPECT_EQ(bus_->iwram[0x7FFF], 0xA4);
    EXPECT_EQ(bus_->iwram[0], 0x00);
}

// A declined call must have no side effects, because in HLE mode the recompiled BIOS then has to
// run it with the original registers and cycle count.
TEST_F(BiosHle, OtherServicesAreDeclined) {
    for (uint32_t n : {0x00u, 0x01u, 0x02u, 0x03u, 0x04u, 0x05u, 0x1Au, 0x1Bu, 0x1Cu, 0x1Du, 0x1Eu, 0x20u, 0x25u,
                       0x2Au, 0xFFu}) {
        g_cpu.R[0] = 0x11;
        g_cpu.R[1] = 0x22;
        const uint64_t before = g_runtime_cycles;
        EXPECT_EQ(gba::bios_hle::dispatch(n, 0), 0) << n;
        EXPECT_EQ(g_runtime_cycles, before) << n;
        EXPECT_EQ(g_cpu.R[0], 0x11u);
        EXPECT_EQ(g_cpu.R[1], 0x22u);
    }
}

TEST_F(BiosHle, ModeSwitchesTheHook) {
    EXPECT_STREQ(gba::bios_hle_mode_name(gba::BiosHleMode::Lle), "LLE (recompiled BIOS)");
    EXPECT_STREQ(gba::bios_hle_mode_name(gba::BiosHleMode::Hle), "HLE (with LLE fallback)");
    EXPECT_STREQ(gba::bios_hle_mode_name(static_cast<gba::BiosHleMode>(2)), "unknown");
    gba::bios_hle_set_mode(gba::BiosHleMode::Hle);
    EXPECT_EQ(gba::bios_hle_mode(), gba::BiosHleMode::Hle);
    EXPECT_EQ(g_bios_hle_hook, &gba::bios_hle::dispatch);
    // Sent while the hook is installed, so the null pointer proves that an unknown mode removes it
    // and does not merely leave it alone.
    gba::bios_hle_set_mode(static_cast<gba::BiosHleMode>(7));
    EXPECT_EQ(g_bios_hle_hook, nullptr);
    gba::bios_hle_set_mode(gba::BiosHleMode::Lle);
    EXPECT_EQ(gba::bios_hle_mode(), gba::BiosHleMode::Lle);
    EXPECT_EQ(g_bios_hle_hook, nullptr);
}

// A guest SWI reaches the service through the runtime's SWI entry with no
// mode change, from Thumb (number in the low byte) and ARM (bits 16-23).
TEST_F(BiosHle, SwiEntryUsesTheServices) {
    gba::bios_hle_set_mode(gba::BiosHleMode::Hle);
    struct Case {
        // The SWI's comment field as the instruction encodes it; the same service 6 is 0x06 in
        // Thumb and 0x060000 in ARM.
        uint32_t cpsr, comment;
    };
    for (const Case c : {Case{ARM_MODE_SYS | CPSR_T_BIT, 0x06}, Case{ARM_MODE_USR, 0x060000}}) {
        g_cpu.cpsr = c.cpsr;
        g_cpu.R[15] = 0x08000200;
        g_cpu.R[0] = 100;
        g_cpu.R[1] = 7;
        const uint64_t before = g_runtime_cycles;
        runtime_swi(c.comment);
        EXPECT_EQ(g_cpu.R[0], 14u);
        EXPECT_EQ(g_cpu.R[1], 2u);
        // The program counter and cpsr stay as they were: no exception is entered, so there is
        // nothing to return from.
        EXPECT_EQ(g_cpu.R[15], 0x08000200u);
        EXPECT_EQ(g_cpu.cpsr, c.cpsr);
        EXPECT_EQ(g_runtime_cycles - before, 13u * 4 + 11);  // clz(7) 29 - clz(100) 25
    }
}

TEST_F(BiosHle, BootSkipLeavesThePostBootState) {
    // Filling the registers with a pattern proves that every zero expected below was written by
    // the boot skip.
    for (uint32_t& r : g_cpu.R) r = 0xDDDDDDDD;
    // Each bank gets its own marker, so the checks can tell which banks were set and which were
    // left alone.
    for (int b = 0; b < 6; ++b) {
        g_cpu.r13_bank[b] = 0xB0 + static_cast<uint32_t>(b);
        g_cpu.r14_bank[b] = 0xC0 + static_cast<uint32_t>(b);
    }
    bus_write_u32(0x03007FFC, 0xDEADBEEF);
    for (uint32_t reg : {0x20u, 0x26u, 0x30u, 0x36u}) bus_write_u16(0x04000000u + reg, 0x1234);
    bus_write_u16(0x04000022, 0x5678);  // BG2PB: not part of the boot state
    gba::bios_hle_boot_skip(0x08000000);
    for (int i = 0; i <= 12; ++i) EXPECT_EQ(g_cpu.R[i], 0u) << i;
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.R[14], 0u);
    EXPECT_EQ(g_cpu.R[15], 0x08000000u);
    EXPECT_EQ(g_cpu.cpsr, 0x1Fu);
    // Bank 0 must agree with the live r13, since the CPU is left in system mode.
    EXPECT_EQ(g_cpu.r13_bank[0], 0x03007F00u);
    EXPECT_EQ(g_cpu.r13_bank[1], 0xB1u);  // untouched
    EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
    EXPECT_EQ(g_cpu.r13_bank[3], 0x03007FE0u);
    // Only the live r14 is cleared; the bank 0 copy keeps its marker, unlike banks 2 and 3.
    EXPECT_EQ(g_cpu.r14_bank[0], 0xC0u);
    EXPECT_EQ(g_cpu.r14_bank[2], 0u);
    EXPECT_EQ(g_cpu.r14_bank[3], 0u);
    EXPECT_EQ(bus_read_u32(0x03007FFC), 0u);
    // BG2PA, BG2PD, BG3PA, BG3PD: unscaled affine backgrounds (1.0 in 8.8).
    // The registers are write-only to the guest, so look at the storage.
    auto io16 = [&](uint32_t off) {
        // Joins two stored bytes, low byte first, without going through a bus read.
        return uint32_t(bus_->io.regs[off]) | uint32_t(bus_->io.regs[off + 1]) << 8;
    };
    for (uint32_t reg : {0x20u, 0x26u, 0x30u, 0x36u}) EXPECT_EQ(io16(reg), 0x0100u) << std::hex << reg;
    // The neighbouring register keeps its earlier value, so the boot skip may not fill the whole
    // affine block.
    EXPECT_EQ(io16(0x22), 0x5678u);
}

}  // namespace
