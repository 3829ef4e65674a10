// Every service of the high-level BIOS module, run once on the project's own
// BIOS image (on the interpreter bridge) and once natively, from the same
// inputs: the registers, the memory written and the I/O touched must agree,
// and the BIOS's cost must stay of the same order as the modelled one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gba/bios_hle.h"
#include "headless_machine.h"
#include "runtime/runtime.h"

namespace {

// One machine serves the whole table. For each case prepare() lays out the inputs and guard bytes,
// a two-instruction program in IWRAM raises the software interrupt on the BIOS image, and
// capture() copies the result away. prepare() then restores the same starting state and the native
// service is called directly, so a difference between the two Outcomes comes from the
// implementations. The guest CPU and the cycle counter are globals that persist between cases, so
// each run needs its own prepare() and costs are taken as differences. Both images must be in
// place before boot() wires them up.
constexpr uint32_t kSrc = 0x02000000;
constexpr uint32_t kWramDst = 0x02010000;
constexpr uint32_t kVramDst = 0x06000000;
constexpr uint32_t kCode = 0x03000000;
// The stretch of each destination that is compared. The largest BgAffineSet case writes four
// results of 16 bytes, 64 of these 128, and the rest keeps guard bytes that show an overrun.
constexpr uint32_t kOutBytes = 0x80;

// prepare() copies the input without checking its size and clears just 0x100 bytes at kSrc, so a
// longer input would leave its tail behind for the next case.
struct Case {
    const char* name;
    uint32_t swi;
    std::vector<uint8_t> input;  // placed at kSrc
    // Loaded as they stand, so the meaning depends on the service: CpuSet takes source,
    // destination and control word, while DivArm takes the divisor in r0 and the dividend in r1.
    uint32_t r0, r1, r2, r3;
    int tolerance = 0;  // allowed difference in r0 (single-precision results)
};

// Lays the values out least significant byte first, as the guest reads them, whatever the host's
// byte order: 0xCAFEF00D becomes 0D F0 FE CA.
std::vector<uint8_t> words(std::initializer_list<uint32_t> w) {
    std::vector<uint8_t> out;
    for (uint32_t v : w) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    return out;
}

std::vector<uint8_t> halves(std::initializer_list<uint16_t> h) {
    std::vector<uint8_t> out;
    for (uint16_t v : h) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A BgAffineSet record: origin x, y (8.8), screen x, y, scale x, y, angle.
std::vector<uint8_t> bg_record(int32_t ox, int32_t oy, int16_t sx, int16_t sy, int16_t cx, int16_t cy,
                               uint16_t angle) {
    // The closing zero halfword pads the record from 18 bytes to 20, so the origin words of the
    // next record stay word-aligned when records are joined.
    return cat(words({uint32_t(ox), uint32_t(oy)}),
               halves({uint16_t(sx), uint16_t(sy), uint16_t(cx), uint16_t(cy), angle, 0}));
}

// A row's memory output has to land within kOutBytes of w or v, because capture() looks at no
// other memory; a write elsewhere would go unnoticed.
std::vector<Case> cases() {
    const uint32_t w = kWramDst;
    const uint32_t v = kVramDst;
    // The packed inputs can be followed by hand. In "LZ77 WRAM" the header gives 15 bytes and flag
    // byte 0x08 marks the fifth block as a reference: ABCD is literal, 0x50 0x03 copies 5 + 3 = 8
    // bytes from 3 + 1 = 4 back, and EFG brings the total to 4 + 8 + 3 = 15. In "Diff8 WRAM" the
    // differences 1, 2, 3, 250, 10 add up modulo 256 to 1, 3, 6, 0, 10.
    std::vector<Case> c = {
        {"Div 7/-2", 0x06, {}, 7, uint32_t(-2), 0, 0},
        {"Div 1000/7", 0x06, {}, 1000, 7, 0, 0},
        {"Div -1000/7", 0x06, {}, uint32_t(-1000), 7, 0, 0},
        {"Div 0/5", 0x06, {}, 0, 5, 0, 0},
        {"Div -5/0", 0x06, {}, uint32_t(-5), 0, 0, 0},
        {"Div 5/0", 0x06, {}, 5, 0, 0, 0},
        {"Div min/-1", 0x06, {}, 0x80000000u, uint32_t(-1), 0, 0},
        {"DivArm 7/3", 0x07, {}, 3, 7, 0, 0},
        {"Sqrt 0", 0x08, {}, 0, 11, 22, 33},
        {"Sqrt 1", 0x08, {}, 1, 0, 0, 0},
        {"Sqrt 15", 0x08, {}, 15, 0, 0, 0},
        {"Sqrt 16", 0x08, {}, 16, 0, 0, 0},
        {"Sqrt 1000000", 0x08, {}, 1000000, 0, 0, 0},
        {"Sqrt max", 0x08, {}, 0xFFFFFFFFu, 0, 0, 0},
        {"ArcTan 0", 0x09, {}, 0, 0, 0, 0},
        {"ArcTan 0x1000", 0x09, {}, 0x1000, 0, 0, 0},
        {"ArcTan 0x4000", 0x09, {}, 0x4000, 0, 0, 0},
        {"ArcTan -0x2000", 0x09, {}, uint32_t(-0x2000), 0, 0, 0},
        {"ArcTan 0x100", 0x09, {}, 0x100, 0, 0, 0},
        {"ArcTan2 (0,5)", 0x0A, {}, 0, 5, 0, 0},
        {"ArcTan2 (-3,0)", 0x0A, {}, uint32_t(-3), 0, 0, 0},
        {"ArcTan2 (4,4)", 0x0A, {}, 4, 4, 0, 0},
        {"ArcTan2 (100,-37)", 0x0A, {}, 100, uint32_t(-37), 0, 0},
        {"ArcTan2 (-100,37)", 0x0A, {}, uint32_t(-100), 37, 0, 0},
        {"ArcTan2 (-100,-37)", 0x0A, {}, uint32_t(-100), uint32_t(-37), 0, 0},
        {"ArcTan2 (37,-100)", 0x0A, {}, 37, uint32_t(-100), 0, 0},
        {"ArcTan2 (-37,100)", 0x0A, {}, uint32_t(-37), 100, 0, 0},
        {"ArcTan2 (1,1000)", 0x0A, {}, 1, 1000, 0, 0},
        {"ArcTan2 (-37,-100)", 0x0A, {}, uint32_t(-37), uint32_t(-100), 0, 0},
        {"CpuSet copy halfwords", 0x0B, halves({1, 2, 3, 4, 5, 6}), kSrc, w, 5, 0x77},
        {"CpuSet fill words", 0x0B, words({0xCAFEF00D}), kSrc, w, 0x05000004, 0},
        {"CpuSet fill halfwords", 0x0B, halves({0xBEEF}), kSrc, w + 2, 0x01000003, 0},
        {"CpuSet copy words", 0x0B, words({1, 2, 3}), kSrc, w, 0x04000003, 0},
        {"CpuSet nothing", 0x0B, words({1}), kSrc, w, 0, 0},
        {"CpuFastSet copy", 0x0C, words({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}), kSrc, w, 10, 0},
        {"CpuFastSet fill", 0x0C, words({0x11223344}), kSrc, w, 0x01000003, 0},
        {"GetBiosChecksum", 0x0D, {}, 0, 0, 0, 0},
        {"BgAffineSet", 0x0E,
         cat(cat(bg_record(0x1000, 0x800, 120, 80, 0x100, 0x100, 0),
                 bg_record(-0x2345, 0x7000, -10, 33, 0x180, 0x80, 0x4000)),
             cat(bg_record(0x12345, -0x800, 17, -5, -0x100, 0x155, 0x2A00),
                 bg_record(0x4000, 0x4000, 120, 80, 0x200, 0x200, 0x8000))),
         kSrc, w, 4, 0},
        {"BgAffineSet none", 0x0E, bg_record(1, 2, 3, 4, 5, 6, 7), kSrc, w, 0, 0},
        {"ObjAffineSet packed", 0x0F,
         halves({0x100, 0x100, 0, 0, 0x80, 0x200, 0x2000, 0, 0xFF00, 0x123, 0xC000, 0}), kSrc, w, 3, 2},
        {"ObjAffineSet OAM stride", 0x0F, halves({0x100, 0x180, 0x6B00, 0, 0x333, 0x40, 0xE100, 0}), kSrc, w, 2,
         8},
        {"BitUnPack 2 to 8 bits", 0x10, cat(halves({0xE41B, 0}), cat(halves({2, 0x0802}), words({1}))), kSrc, w,
         kSrc + 4, 0},
        {"BitUnPack 1 to 4 bits, zero units offset", 0x10,
         cat(halves({0x5AA5, 0}), cat(halves({2, 0x0401}), words({0x80000003}))), kSrc, w, kSrc + 4, 0},
        {"BitUnPack bad width", 0x10, cat(halves({0x5AA5, 0}), cat(halves({2, 0x0403}), words({0}))), kSrc, w,
         kSrc + 4, 0},
        {"LZ77 WRAM", 0x11, {0x10, 0x0F, 0, 0, 0x08, 'A', 'B', 'C', 'D', 0x50, 0x03, 'E', 'F', 'G'}, kSrc, w, 0,
         0x33},
        {"LZ77 VRAM odd size", 0x12, {0x10, 0x0F, 0, 0, 0x08, 'A', 'B', 'C', 'D', 0x50, 0x03, 'E', 'F', 'G'}, kSrc,
         v, 0, 0x33},
        {"LZ77 VRAM run of one byte", 0x12, {0x10, 0x14, 0, 0, 0x40, 'Z', 0xF0, 0x00, 0x00, 'Q'}, kSrc, v, 0, 0},
        {"LZ77 WRAM run of one byte", 0x11, {0x10, 0x14, 0, 0, 0x40, 'Z', 0xF0, 0x00, 0x00, 'Q'}, kSrc, w, 0, 0},
        {"LZ77 empty", 0x11, {0x10, 0, 0, 0}, kSrc, w, 0, 0x44},
        {"HuffUnComp 4-bit", 0x13, {0x24, 0x04, 0, 0, 0x01, 0xC0, 0x03, 0x0A, 0, 0, 0, 0xB2}, kSrc, w, 0, 0},
        {"HuffUnComp 8-bit two words", 0x13,
         cat({0x28, 0x08, 0, 0, 0x01, 0xC0, 0x41, 0x7A}, words({0x5A0F0000, 0})), kSrc, w, 0, 0},
        {"HuffUnComp bad width", 0x13, {0x23, 0x04, 0, 0, 0x01, 0xC0, 0x03, 0x0A, 0, 0, 0, 0xB2}, kSrc, w, 0, 0},
        {"RL WRAM", 0x14, {0x30, 0x07, 0, 0, 0x82, 'R', 0x02, 'a', 'b', 'c'}, kSrc, w, 0, 0x99},
        {"RL VRAM", 0x15, {0x30, 0x07, 0, 0, 0x82, 'R', 0x02, 'a', 'b', 'c'}, kSrc, v, 0, 0},
        {"RL VRAM even", 0x15, {0x30, 0x0A, 0, 0, 0x01, 'x', 'y', 0x85, 'z'}, kSrc, v, 0, 0},
        {"Diff8 WRAM", 0x16, {0x81, 0x05, 0, 0, 1, 2, 3, 250, 10}, kSrc, w, 0, 0},
        {"Diff8 VRAM", 0x17, {0x81, 0x05, 0, 0, 1, 2, 3, 250, 10}, kSrc, v, 0, 0},
        {"Diff16", 0x18, cat({0x82, 0x08, 0, 0}, halves({1, 0xFFFF, 3, 100})), kSrc, w, 0, 0},
        {"Diff16 odd size", 0x18, cat({0x82, 0x07, 0, 0}, halves({1, 0xFFFF, 3, 100})), kSrc, w, 0, 0},
        {"Diff16 empty", 0x18, {0x82, 0, 0, 0}, kSrc, w, 0, 0},
        {"SoundBias on", 0x19, {}, 1, 0, 0, 0},
        {"SoundBias off", 0x19, {}, 0, 0, 0, 0},
        {"MidiKey2Freq middle C", 0x1F, words({0, 8363 * 1024}), kSrc, 60, 0, 0, 2},
        {"MidiKey2Freq with fraction", 0x1F, words({0, 8363 * 1024}), kSrc, 69, 128, 0, 2},
        {"MidiKey2Freq key 180", 0x1F, words({0, 0x1000000}), kSrc, 180, 0, 0, 2},
        {"MidiKey2Freq above the table", 0x1F, words({0, 12345}), kSrc, 190, 40, 0, 2},
    };
    return c;
}

// Holds copies, not pointers, because the second run overwrites the same CPU state and memory
// before the two results are compared.
struct Outcome {
    uint32_t r[16];
    uint32_t cpsr;
    uint8_t wram[kOutBytes];
    uint8_t vram[kOutBytes];
    uint16_t soundbias;
    uint64_t cycles;
};

// Both runs of a case start from here, and everything capture() reads is set to a known value
// first, so nothing left by an earlier run can pass for a result.
void prepare(qmtest::HeadlessMachine& m, const Case& c) {
    gba::GbaBus& bus = m.bus();
    // The zeros also cover reads past the input: the console's CpuFastSet works in blocks of eight
    // words, so a count of 10 reads 16 words where the row supplies 40 bytes.
    std::memset(bus.ewram, 0, 0x100);
    // The mask turns the bus address into an offset into the 256 KiB array: 0x02010000 becomes
    // 0x10000, well clear of the input at offset 0.
    std::memset(bus.ewram + (kWramDst & 0x3FFFF), 0xEE, kOutBytes);
    std::memset(bus.vram, 0xEE, kOutBytes);
    // A case without input has no buffer to copy from (data() may be null).
    if (!c.input.empty()) std::memcpy(bus.ewram, c.input.data(), c.input.size());
    // 0x088 is SOUNDBIAS. A fixed start value gives both SoundBias runs the same level to move
    // from.
    bus.io.write16(0x088, 0x1234);
    // A different value in each register makes a clobbered or swapped one visible; the lines below
    // replace those that need a real value.
    for (int i = 0; i < 16; ++i) g_cpu.R[i] = 0x1000 + i;
    g_cpu.R[0] = c.r0;
    g_cpu.R[1] = c.r1;
    g_cpu.R[2] = c.r2;
    g_cpu.R[3] = c.r3;
    g_cpu.R[13] = 0x03007F00;
    g_cpu.R[14] = kCode + 4;
    g_cpu.R[15] = kCode;
    // System mode with the flags and the Thumb bit clear, so the code at kCode is decoded as ARM.
    g_cpu.cpsr = ARM_MODE_SYS;
}

Outcome capture(qmtest::HeadlessMachine& m, uint64_t cycles) {
    Outcome o{};
    std::memcpy(o.r, g_cpu.R, sizeof o.r);
    o.cpsr = g_cpu.cpsr;
    std::memcpy(o.wram, m.bus().ewram + (kWramDst & 0x3FFFF), kOutBytes);
    std::memcpy(o.vram, m.bus().vram, kOutBytes);
    o.soundbias = static_cast<uint16_t>(m.bus().io.regs[0x88] | (m.bus().io.regs[0x89] << 8));
    o.cycles = cycles;
    return o;
}

TEST(BiosServices, OwnBiosMatchesTheHighLevelServices) {
    qmtest::HeadlessMachine m;
    std::string error;
    if (!m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error)) {
        GTEST_SKIP() << "the project's BIOS image was not built (arm-none-eabi tools missing?): " << error;
    }
    m.set_rom(std::vector<uint8_t>(0x200, 0));
    // The low-level mode sends the swi to the BIOS image. It stays selected throughout, as the
    // native service is reached by a direct call instead.
    m.boot(false);

    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // On the BIOS image: swi N; then the stop address.
        prepare(m, c);
        // In ARM state the service number sits in bits 16 to 23 of the instruction, so service
        // 0x0B is encoded as 0xEF0B0000.
        m.bus().write32(kCode, 0xEF000000u | (c.swi << 16));
        // A branch to itself, so the pc stays at the stop address even if this instruction is
        // executed.
        m.bus().write32(kCode + 4, 0xEAFFFFFEu);
        uint64_t start = g_runtime_cycles;
        // The limit turns a service that keeps dispatching without coming back into a failed
        // assertion instead of an endless loop.
        for (int n = 0; n < 1000 && g_cpu.R[15] != kCode + 4; ++n) runtime_dispatch(g_cpu.R[15]);
        ASSERT_EQ(g_cpu.R[15], kCode + 4) << "the BIOS did not return from the service";
        const Outcome own = capture(m, g_runtime_cycles - start);

        prepare(m, c);
        // The native call executes no swi, so the pc is placed by hand where the image's run
        // ended; otherwise r15 would differ in every case.
        g_cpu.R[15] = kCode + 4;
        start = g_runtime_cycles;
        ASSERT_EQ(gba::bios_hle::dispatch(c.swi, 0), 1);
        const Outcome hle = capture(m, g_runtime_cycles - start);

        for (int i = 0; i < 16; ++i) {
            if (i == 0 && c.tolerance != 0) {
                const uint32_t a = own.r[0], b = hle.r[0];
                // Subtracts the smaller from the larger, since an unsigned difference would wrap
                // when a is below b.
                const uint32_t diff = a > b ? a - b : b - a;
                // The allowance grows with the result, as single-precision error does: with a
                // tolerance of 2, a result of 0x10000000 may be off by 64.
                EXPECT_LE(diff, std::max<uint32_t>(c.tolerance, b >> 22)) << "r0 " << a << " vs " << b;
                continue;
            }
            EXPECT_EQ(own.r[i], hle.r[i]) << "r" << i;
        }
        EXPECT_EQ(own.cpsr, hle.cpsr);
        // Guard bytes are compared as well, so a write too many by one side shows up even when the
        // expected output agrees.
        for (uint32_t k = 0; k < kOutBytes; ++k) {
            EXPECT_EQ(own.wram[k], hle.wram[k]) << "EWRAM byte +" << k;
            EXPECT_EQ(own.vram[k], hle.vram[k]) << "VRAM byte +" << k;
        }
        EXPECT_EQ(own.soundbias, hle.soundbias);
        // Interpreted cost against the modelled one: same order of magnitude.
        EXPECT_LE(own.cycles, hle.cycles * 12 + 400) << "own " << own.cycles << " modelled " << hle.cycles;
        // With a modelled cost of 1000, the two bounds let the image take from 113 to 12400
        // cycles. The added constants keep very short services from failing on a few cycles.
        EXPECT_GE(own.cycles * 8 + 100, hle.cycles) << "own " << own.cycles << " modelled " << hle.cycles;
        std::printf("%-40s own %6llu  modelled %6llu\n", c.name, static_cast<unsigned long long>(own.cycles),
                    static_cast<unsigned long long>(hle.cycles));
    }
}

}  // namespace
