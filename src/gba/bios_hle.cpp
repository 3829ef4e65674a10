// High-level BIOS services. Every access goes through the runtime's bus entry
// points, so I/O catch-up, write observers and disturbance marks behave as
// they do for the recompiled BIOS; each service charges its modelled cost with
// one runtime_tick call. Nothing here indexes guest memory directly, so the
// bus alone decides what an unusual address reaches.
#include "gba/bios_hle.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "runtime/runtime.h"

namespace gba {

namespace {

// bios_hle_set_mode changes this together with the runtime hook. dispatch does not consult it; the
// hook decides whether services run here.
BiosHleMode g_mode = BiosHleMode::Lle;

// A reference to the live guest register, so a service must read its inputs before it stores a
// result over them.
uint32_t& reg(int n) { return g_cpu.R[n]; }

uint32_t rd8(uint32_t a) { return bus_read_u8(a); }
uint32_t rd16(uint32_t a) { return bus_read_u16(a); }
uint32_t rd32(uint32_t a) { return bus_read_u32(a); }
void wr8(uint32_t a, uint32_t v) { bus_write_u8(a, v); }
void wr16(uint32_t a, uint32_t v) { bus_write_u16(a, v); }
void wr32(uint32_t a, uint32_t v) { bus_write_u32(a, v); }

// __builtin_clz is undefined for 0, and do_div passes 0 for a zero dividend or divisor.
int clz32(uint32_t x) { return x == 0 ? 32 : __builtin_clz(x); }

// ARM7TDMI multiplier early termination: cycles for a multiplier operand.
uint32_t mul_wait(uint32_t x) {
    // s is the sign spread over 32 bits, so each test asks whether the bits above a byte boundary
    // are only sign extension. 0x1234 fails the first test and passes the second, giving 2; -1
    // gives 1.
    const uint32_t s = static_cast<uint32_t>(static_cast<int32_t>(x) >> 31) ;
    if ((x >> 8) == (s >> 8)) return 1;
    if ((x >> 16) == (s >> 16)) return 2;
    if ((x >> 24) == (s >> 24)) return 3;
    return 4;
}

// Float to integer conversions of the affine and pitch services. The guest
// can pass values whose results lie outside the integer range (huge scales,
// keys far below the table); those saturate instead of being undefined.
int32_t saturate_i32(float v) {
    if (std::isnan(v)) return 0;
    // 2^31 is exact as a float but the largest int32_t is not, hence >= here. -2^31 is both exact
    // and valid, hence the strict < below.
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v < -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

uint32_t saturate_u32(float v) {
    if (std::isnan(v) || v <= 0.0f) return 0;
    if (v >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

// Signed division truncating toward zero, wrapping like the hardware for the
// one quotient that does not fit.
int32_t div_trunc(int32_t num, int32_t den) {
    // Negating as unsigned turns 0x80000000 / -1 into 0x80000000 without signed overflow. den must
    // not be 0; do_arctan2 answers both axes before it divides.
    if (den == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(num));
    return num / den;
}

// Leaves the quotient in r0, the remainder in r1 and the quotient's magnitude in r3. The operands
// come by value, so these writes don't disturb the cost worked out at the end.
uint32_t do_div(int32_t num, int32_t den) {
    if (den == 0) {
        reg(1) = static_cast<uint32_t>(num);
        reg(3) = 1;
        if (num < 0) {
            reg(0) = 0xFFFFFFFFu;
            // The same as the formula at the end for 32 steps: 13 * 32 + 11. A dividend that is
            // not negative falls through to that formula.
            return 427;
        }
        reg(0) = 1;
    } else if (den == -1 && num == std::numeric_limits<int32_t>::min()) {
        // This quotient overflows int32_t, so the C++ division must not be reached. The magnitude
        // is the same bit pattern, and 24 is the one-step cost.
        reg(0) = 0x80000000u;
        reg(1) = 0;
        reg(3) = 0x80000000u;
        return 24;
    } else {
        const int32_t q = num / den;
        reg(0) = static_cast<uint32_t>(q);
        reg(1) = static_cast<uint32_t>(num % den);
        reg(3) = q < 0 ? 0u - static_cast<uint32_t>(q) : static_cast<uint32_t>(q);
    }
    // Steps are the difference in bit length, at least one. For 100 / 7 the leading zeros are 25
    // and 29, so k = 4 and the cost is 63. Negative operands are counted by their raw bits and so
    // have no leading zeros.
    int k = clz32(static_cast<uint32_t>(den)) - clz32(static_cast<uint32_t>(num));
    if (k < 1) k = 1;
    return 13u * static_cast<uint32_t>(k) + 11u;
}

// Integer square root, rounded down, by Newton steps from an estimate that is not below the
// result. Zero needs its own exit: f would fall to 0, and the loop that doubles the divisor would
// never end.
uint32_t do_sqrt() {
    const uint32_t x = reg(0);
    if (x == 0) {
        reg(0) = 0;
        return 53;
    }
    uint32_t cycles = 15;
    uint32_t f = 1;
    if (x != 1) {
        uint32_t t = x;
        // Finds a power of two to start from. For x = 100, t runs 50, 25, 12, 6 while f runs 2, 4,
        // 8, 16, and the loop stops at f = 16.
        do {
            t >>= 1;
            f <<= 1;
            cycles += 6;
        } while (f < t);
    }
    for (;;) {
        cycles += 6;
        uint32_t e = f;
        // Doubles the divisor while twice its value still fits in x. Comparing with x >> 1 before
        // the shift keeps e from overflowing. For x = 100 and f = 16, e stops at 64.
        for (;;) {
            cycles += 5;
            if (e > (x >> 1)) break;
            e <<= 1;
        }
        // Binary long division of x by f with the divisors e, e/2, ..., f.
        uint32_t q = 0;
        uint32_t rem = x;
        for (uint32_t d = e;; d >>= 1) {
            q <<= 1;
            if (rem >= d) {
                rem -= d;
                q |= 1;
            }
            cycles += 8;
            if (d == f) break;
        }
        const uint32_t next = static_cast<uint32_t>((uint64_t{f} + q) >> 1);
        // The estimates fall until they reach the root. For x = 100 they run 16, 11, 10, and the
        // next one is 10 again, so 10 is the result.
        if (next >= f) break;
        f = next;
    }
    reg(0) = f;
    return cycles;
}

// do_arctan hands all three results to the guest, while do_arctan2 uses value to build its angle
// and keeps its own r3.
struct ArcTanResult {
    int32_t value;  // (a * s) >> 16
    uint32_t r1;
    uint32_t r3;
    uint32_t cycles;
};

// Evaluates a polynomial in -(a * a), highest term first, with 14 fraction bits. A full turn is
// 0x10000: for a = 0x4000 (1.0), r1 is -0x4000, s ends at 0x8000 and value is 0x2000, or 45
// degrees.
ArcTanResult arc_tan(int32_t a) {
    static constexpr int32_t kCoefficients[7] = {0x390, 0x91C, 0xFB6, 0x16AA, 0x2081, 0x3651, 0xA2F9};
    const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(a));
    // The square is kept modulo 2^32 and may come out negative for a large a. Such a square counts
    // as 0 here, and in the multiplier cost on the next line.
    const int32_t r1 = p < 256 ? 0 : -(p >> 14);
    uint32_t cycles = 37 + mul_wait(p < 256 ? 0u : static_cast<uint32_t>(p));
    int32_t s = 0xA9;
    for (int32_t c : kCoefficients) {
        // Multiplying as unsigned gives the low 32 bits without signed overflow. The signed type
        // is restored before the shift, which must keep the sign.
        const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(r1) * static_cast<uint32_t>(s));
        cycles += mul_wait(static_cast<uint32_t>(product));
        s = (product >> 14) + c;
    }
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(s)) >> 16;
    return {value, static_cast<uint32_t>(r1), static_cast<uint32_t>(s), cycles};
}

uint32_t do_arctan() {
    const ArcTanResult r = arc_tan(static_cast<int32_t>(reg(0)));
    // The result is cut to 16 bits and sign-extended, so a negative angle fills the whole
    // register.
    reg(0) = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r.value)));
    reg(1) = r.r1;
    reg(3) = r.r3;
    return r.cycles;
}

// Angle of the point (x, y) as 0 to 0xFFFF for a full turn. Points on an axis are answered
// directly, which leaves r1 alone and keeps zero out of both divisions; (0, 0) gives 0.
uint32_t do_arctan2() {
    const int32_t x = static_cast<int32_t>(reg(0));
    const int32_t y = static_cast<int32_t>(reg(1));
    reg(3) = 0x170;
    if (y == 0) {
        reg(0) = x < 0 ? 0x8000u : 0u;
        return 11;
    }
    if (x == 0) {
        reg(0) = y < 0 ? 0xC000u : 0x4000u;
        return 11;
    }
    // Gives the quotient its 14 fraction bits. Values outside -0x20000 to 0x1FFFF lose high bits
    // in the shift.
    const auto shifted = [](int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 14); };
    // Either atan(y / x) or the complement with x / y, whichever keeps the
    // quotient within one octant.
    const auto y_over_x = [&] { return arc_tan(div_trunc(shifted(y), x)); };
    const auto x_over_y = [&] { return arc_tan(div_trunc(shifted(x), y)); };
    ArcTanResult r;
    int32_t angle;
    // The octant picks the quotient and the axis its angle is measured from. For x = -1, y = 1 the
    // quotient is -0x4000, its arctangent -0x2000, and the angle 0x8000 - 0x2000 = 0x6000, or 135
    // degrees. The comparisons negate in 64 bits because -2^31 has no positive int32_t.
    if (y > 0) {
        if (x > 0) {
            if (x >= y) {
                r = y_over_x();
                angle = r.value;
            } else {
                r = x_over_y();
                angle = 0x4000 - r.value;
            }
        } else if (-static_cast<int64_t>(x) < y) {
            r = x_over_y();
            angle = 0x4000 - r.value;
        } else {
            r = y_over_x();
            angle = 0x8000 + r.value;
        }
    } else if (x < 0) {
        if (x < y) {
            r = y_over_x();
            angle = 0x8000 + r.value;
        } else {
            r = x_over_y();
            angle = -0x4000 - r.value;
        }
    } else if (-static_cast<int64_t>(y) <= x) {
        r = y_over_x();
        angle = r.value;
    } else {
        r = x_over_y();
        angle = -0x4000 - r.value;
    }
    // Brings negative angles into the full turn: -0x2000 becomes 0xE000, or 315 degrees.
    reg(0) = static_cast<uint32_t>(angle) & 0xFFFFu;
    reg(1) = r.r1;
    return r.cycles;
}

// CpuSet and CpuFastSet: units one at a time in ascending order, through
// the bus. The console's BIOS aligns both addresses to the unit first (AND
// ~3 for words, ~1 for halfwords); the bus takes a wide access at any
// address as given, so without that a copy to an odd address would store
// past the end of its destination.
uint32_t do_cpu_set(bool always_words) {
    const uint32_t control = reg(2);
    const uint32_t count = control & 0x1FFFFF;
    const bool word = always_words || (control & (1u << 26)) != 0;
    const bool fill = (control & (1u << 24)) != 0;
    const uint32_t unit = word ? 4 : 2;
    const uint32_t src = reg(0) & ~(unit - 1);
    const uint32_t dst = reg(1) & ~(unit - 1);
    for (uint32_t i = 0; i < count; ++i) {
        // A fill reads the same source unit again for each store, so the value is not latched.
        // Ascending order also matters for overlaps: a copy to just above its source repeats the
        // first units.
        const uint32_t from = fill ? src : src + i * unit;
        const uint32_t to = dst + i * unit;
        if (word) {
            wr32(to, rd32(from));
        } else {
            wr16(to, rd16(from));
        }
    }
    return 2 * count + 10;
}

struct AffineMatrix {
    float pa, pb, pc, pd;
};

// Only the high byte of angle counts, giving 256 steps a turn: 0x4000 becomes 64 steps, or 90
// degrees. Scales are 8.8 fixed point, so 0x0100 is 1.0.
AffineMatrix affine_matrix(int16_t scale_x, int16_t scale_y, uint16_t angle) {
    const float theta = static_cast<float>(angle >> 8) * 3.14159265358979f / 128.0f;
    const float sx = static_cast<float>(scale_x) / 256.0f;
    const float sy = static_cast<float>(scale_y) / 256.0f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    return {sx * c, -sx * s, sy * s, sy * c};
}

// Truncates toward zero and keeps the low 16 bits: 1.0 gives 0x0100 and -1.5 gives 0xFE80.
// Saturation is to 32 bits, so a value too big for 8.8 wraps.
uint32_t fixed_8_8(float v) { return static_cast<uint32_t>(saturate_i32(v * 256.0f)) & 0xFFFFu; }

uint32_t do_bg_affine_set() {
    // The count is signed: zero or a negative count touches no memory and costs only the base 10
    // cycles.
    const int32_t n = static_cast<int32_t>(reg(2));
    if (n <= 0) return 10;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t s = reg(0) + 20u * static_cast<uint32_t>(i);
        const uint32_t d = reg(1) + 16u * static_cast<uint32_t>(i);
        const float origin_x = static_cast<float>(static_cast<int32_t>(rd32(s)));
        const float origin_y = static_cast<float>(static_cast<int32_t>(rd32(s + 4)));
        const float screen_x = static_cast<float>(static_cast<int16_t>(rd16(s + 8)));
        const float screen_y = static_cast<float>(static_cast<int16_t>(rd16(s + 10)));
        const int16_t scale_x = static_cast<int16_t>(rd16(s + 12));
        const int16_t scale_y = static_cast<int16_t>(rd16(s + 14));
        const uint16_t angle = static_cast<uint16_t>(rd16(s + 16));
        const AffineMatrix m = affine_matrix(scale_x, scale_y, angle);
        wr16(d, fixed_8_8(m.pa));
        wr16(d + 2, fixed_8_8(m.pb));
        wr16(d + 4, fixed_8_8(m.pc));
        wr16(d + 6, fixed_8_8(m.pd));
        // Picks the start point that makes the screen centre show the origin, using the matrix
        // before it is rounded to 8.8. With no rotation, scale 1.0, origin_x 0x1000 (16.0) and
        // screen_x 8, the result is 0x800 (8.0).
        const float x = (origin_x / 256.0f - (screen_x * m.pa + screen_y * m.pb)) * 256.0f;
        const float y = (origin_y / 256.0f - (screen_x * m.pc + screen_y * m.pd)) * 256.0f;
        wr32(d + 8, static_cast<uint32_t>(saturate_i32(x)));
        wr32(d + 12, static_cast<uint32_t>(saturate_i32(y)));
    }
    return 60u * static_cast<uint32_t>(n) + 10u;
}

uint32_t do_obj_affine_set() {
    const int32_t n = static_cast<int32_t>(reg(2));
    if (n <= 0) return 10;
    // Byte distance between the four parameters. 2 packs them into 8 bytes; 8 places them in the
    // gaps of OAM's 8-byte entries, with matrices 32 bytes apart.
    const uint32_t stride = reg(3);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t s = reg(0) + 8u * static_cast<uint32_t>(i);
        const uint32_t d = reg(1) + 4u * stride * static_cast<uint32_t>(i);
        const AffineMatrix m = affine_matrix(static_cast<int16_t>(rd16(s)), static_cast<int16_t>(rd16(s + 2)),
                                             static_cast<uint16_t>(rd16(s + 4)));
        wr16(d, fixed_8_8(m.pa));
        wr16(d + stride, fixed_8_8(m.pb));
        wr16(d + 2 * stride, fixed_8_8(m.pc));
        wr16(d + 3 * stride, fixed_8_8(m.pd));
    }
    return 40u * static_cast<uint32_t>(n) + 10u;
}

uint32_t do_bit_unpack() {
    const uint32_t info = reg(2);
    const uint32_t length = rd16(info);
    const uint32_t src_width = rd8(info + 2);
    const uint32_t dst_width = rd8(info + 3);
    const uint32_t offset = rd32(info + 4);
    const bool src_ok = src_width == 1 || src_width == 2 || src_width == 4 || src_width == 8;
    const bool dst_ok = dst_width == 1 || dst_width == 2 || dst_width == 4 || dst_width == 8 || dst_width == 16 ||
                        dst_width == 32;
    // Refused widths leave r0 and r1 as they were. The accepted destination widths all divide 32,
    // so pos reaches 32 exactly and no unit straddles two words.
    if (!src_ok || !dst_ok) return 45;
    const uint32_t mask = (1u << src_width) - 1;
    const bool offset_zero_units = (offset & 0x80000000u) != 0;
    const uint32_t add = offset & 0x7FFFFFFFu;
    uint32_t src = reg(0);
    uint32_t dst = reg(1);
    uint32_t word = 0;
    uint32_t pos = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t byte = rd8(src++);
        for (uint32_t bit = 0; bit < 8; bit += src_width) {
            // Units leave the byte from its low end, and zero units skip the offset unless bit 31
            // of it is set. Going from 1 to 4 bits with offset 1, byte 0x05 becomes the word
            // 0x00000202.
            uint32_t unit = (byte >> bit) & mask;
            if (unit != 0 || offset_zero_units) unit += add;
            // The sum is not cut to the destination width.
            word |= unit << pos;
            pos += dst_width;
            // Only full words are stored, so bits left over when the input ends do not reach
            // memory.
            if (pos >= 32) {
                wr32(dst, word);
                dst += 4;
                word = 0;
                pos = 0;
            }
        }
    }
    reg(0) = src;
    reg(1) = dst;
    return 45;
}

// Output of the decompressors. The WRAM forms store bytes; the VRAM forms can
// only store halfwords, so a byte for an even address waits for its odd
// partner and both go out as one halfword.
class ByteSink {
public:
    ByteSink(uint32_t dest, bool vram) : dest_(dest), vram_(vram) {}

    void put(uint8_t b) {
        if (!vram_) {
            wr8(dest_++, b);
            return;
        }
        if ((dest_ & 1) == 0) {
            // The held byte goes out only when its odd partner arrives; nothing flushes it when
            // the sink is destroyed. do_un_rl supplies a zero partner for that reason.
            held_ = b;
            held_addr_ = dest_;
            holding_ = true;
            ++dest_;
            return;
        }
        // If the output began at an odd address there is no held partner, so the low byte is read
        // back from memory and written unchanged.
        const uint32_t low = holding_ && held_addr_ == dest_ - 1 ? held_ : rd8(dest_ - 1);
        wr16(dest_ - 1, low | (uint32_t{b} << 8));
        holding_ = false;
        ++dest_;
    }

    // A byte already produced, for back-references: the held byte has not
    // reached memory yet.
    uint8_t produced(uint32_t addr) const {
        if (holding_ && addr == held_addr_) return held_;
        return static_cast<uint8_t>(rd8(addr));
    }

    // The logical output position. It counts a held byte that has not been written yet.
    uint32_t dest() const { return dest_; }
    bool vram() const { return vram_; }

private:
    uint32_t dest_;
    bool vram_;
    bool holding_ = false;
    uint8_t held_ = 0;
    uint32_t held_addr_ = 0;
};

uint32_t do_un_lz77(bool vram) {
    uint32_t src = reg(0);
    // The output size is the upper 24 bits of the header; the low byte is not checked.
    const uint32_t size = rd32(src) >> 8;
    src += 4;
    uint32_t cycles = 20;
    if (size == 0) {
        reg(0) = src;
        reg(3) = 0;
        return cycles;
    }
    ByteSink out(reg(1), vram);
    uint32_t written = 0;
    while (written < size) {
        // One flag byte covers up to eight items, highest bit first: a set bit is a
        // back-reference, a clear bit a literal.
        const uint32_t flags = rd8(src++);
        cycles += 14;
        for (int bit = 7; bit >= 0 && written < size; --bit) {
            if (flags & (1u << bit)) {
                const uint32_t b1 = rd8(src++);
                const uint32_t b2 = rd8(src++);
                // Length is 3 to 18 and distance 1 to 4096. Bytes 0x31, 0x04 give length 6 and
                // distance 0x105. The copy goes byte by byte, so a distance shorter than the
                // length repeats fresh output; distance 1 repeats the last byte.
                const uint32_t length = (b1 >> 4) + 3;
                const uint32_t distance = (((b1 & 0xF) << 8) | b2) + 1;
                // A back-reference is copied whole even past the output size.
                for (uint32_t k = 0; k < length; ++k) out.put(out.produced(out.dest() - distance));
                // This can pass size, which is why both loops test for less than and not for
                // equality.
                written += length;
                cycles += vram ? 74 + 14 * (length - 3) : 62 + 10 * (length - 3);
            } else {
                out.put(static_cast<uint8_t>(rd8(src++)));
                ++written;
                cycles += 32;
            }
        }
    }
    reg(0) = src;
    reg(1) = out.dest();
    reg(3) = 0;
    return cycles;
}

uint32_t do_un_rl(bool vram) {
    const uint32_t size = rd32(reg(0) & ~3u) >> 8;
    uint32_t src = reg(0) + 4;
    const uint32_t start = reg(1);
    ByteSink out(start, vram);
    uint32_t written = 0;
    while (written < size) {
        const uint32_t flag = rd8(src++);
        if (flag & 0x80) {
            // 0x82 is a run of 5 copies of the next byte, while 0x04 announces 5 literal bytes.
            // Both forms are cut off at size, unlike the back-references of do_un_lz77.
            const uint32_t n = (flag & 0x7F) + 3;
            const uint8_t b = static_cast<uint8_t>(rd8(src++));
            for (uint32_t k = 0; k < n && written < size; ++k, ++written) out.put(b);
        } else {
            const uint32_t n = flag + 1;
            for (uint32_t k = 0; k < n && written < size; ++k, ++written) out.put(static_cast<uint8_t>(rd8(src++)));
        }
    }
    // The output is padded with zeros to a multiple of 4 bytes.
    const uint32_t padded = (size + 3) & ~3u;
    uint32_t dest = out.dest();
    if (!vram) {
        for (uint32_t k = size; k < padded; ++k) out.put(0);
        dest = out.dest();
    } else {
        // The zero releases a byte still held in the sink and makes dest even for the halfword
        // stores. With size 5 at an even start, it moves dest to start + 6 and one more halfword
        // reaches start + 8.
        if (dest & 1) out.put(0);
        dest = out.dest();
        while (dest - start < padded) {
            wr16(dest, 0);
            dest += 2;
        }
    }
    reg(0) = src;
    reg(1) = dest;
    return 45;
}

uint32_t do_un_filter(bool vram) {
    const uint32_t src = reg(0) & ~3u;
    const uint32_t size = rd32(src) >> 8;
    const uint32_t in = src + 4;
    const uint32_t dst = reg(1);
    uint32_t sum = 0;
    uint32_t even_sum = 0;
    for (uint32_t i = 0; i < size; ++i) {
        // Each input byte is a difference from the previous output, modulo 256: 0x10, 0x05, 0xFE
        // decode to 0x10, 0x15, 0x13.
        sum = (sum + rd8(in + i)) & 0xFF;
        if (!vram) {
            wr8(dst + i, sum);
        } else if (i & 1) {
            wr16(dst + i - 1, even_sum | (sum << 8));
        } else {
            even_sum = sum;
        }
    }
    reg(0) = in + size;
    // In the VRAM form an even byte is stored only with its odd partner, so r1 counts whole pairs:
    // size 5 advances it by 4.
    reg(1) = dst + (vram ? size & ~1u : size);
    return 45;
}

uint32_t do_un_filter16() {
    const uint32_t src = reg(0) & ~3u;
    const uint32_t size = rd32(src) >> 8;
    const uint32_t in = src + 4;
    if (size == 0) {
        reg(0) = in;
        return 45;
    }
    // Rounds the size up to whole halfwords: 5 becomes 6 and 4 stays 4.
    const uint32_t bytes = ((size - 1) & ~1u) + 2;
    const uint32_t dst = reg(1);
    uint32_t total = 0;
    for (uint32_t i = 0; i < bytes; i += 2) {
        total = (total + rd16(in + i)) & 0xFFFF;
        wr16(dst + i, total);
    }
    reg(0) = in + bytes;
    reg(1) = dst + bytes;
    return 45;
}

uint32_t do_huff_un_comp() {
    const uint32_t src = reg(0) & ~3u;
    const uint32_t header = rd32(src);
    uint32_t width = header & 0xF;
    if (width == 0) width = 8;
    // Leaves only widths 2, 4 and 8, so out_bits lands exactly on 32. A refused header changes no
    // registers.
    if (width == 1 || 32 % width != 0) return 45;
    const uint32_t mask = (1u << width) - 1;
    const uint32_t tree_size = rd8(src + 4);
    const uint32_t root = src + 5;
    // The size byte at src + 4 gives the table 2 * (tree_size + 1) bytes, itself included. For 3
    // that is 8 bytes, and the stream starts at src + 12.
    uint32_t stream = src + 6 + 2 * tree_size;
    // Signed, because output goes out in whole words and the count can pass zero: 6 runs 6, 2, -2,
    // and 8 bytes are written.
    int64_t remaining = header >> 8;
    uint32_t dst = reg(1);
    uint32_t out_word = 0;
    uint32_t out_bits = 0;
    uint32_t node_addr = root;
    uint32_t node = rd8(root);
    while (remaining > 0) {
        const uint32_t bits = rd32(stream);
        stream += 4;
        for (int bit = 31; bit >= 0 && remaining > 0; --bit) {
            const uint32_t b = (bits >> bit) & 1;
            // The two children sit side by side at an even address, and the stream bit picks one.
            // The node's low six bits give the distance in pairs; bit 7 marks child 0 as data, bit
            // 6 child 1.
            const uint32_t child = (node_addr & ~1u) + 2 * (node & 0x3F) + 2 + b;
            const bool is_data = b ? (node & 0x40) != 0 : (node & 0x80) != 0;
            if (!is_data) {
                node_addr = child;
                node = rd8(child);
                continue;
            }
            // Symbols fill the word from its low end, and each one sends the walk back to the
            // root.
            out_word |= (rd8(child) & mask) << out_bits;
            out_bits += width;
            node_addr = root;
            node = rd8(root);
            if (out_bits == 32) {
                wr32(dst, out_word);
                dst += 4;
                remaining -= 4;
                out_word = 0;
                out_bits = 0;
            }
        }
    }
    reg(0) = stream;
    reg(1) = dst;
    return 45;
}

uint32_t do_midi_key_to_freq() {
    const float freq = static_cast<float>(rd32(reg(0) + 4));
    // Distance below key 180 in semitones, with r2 adding 1/256 steps. Key 180 returns the word at
    // r0 + 4 unchanged as far as float precision allows, and key 168 halves it.
    const float key = 180.0f - static_cast<float>(reg(1)) - static_cast<float>(reg(2)) / 256.0f;
    const float divisor = std::pow(2.0f, key / 12.0f);
    reg(0) = saturate_u32(freq / divisor);
    return 45;
}

}  // namespace

void bios_hle_set_mode(BiosHleMode mode) {
    // Mode and hook must change together, or bios_hle_mode would report a mode that is not in
    // force.
    g_mode = mode;
    g_bios_hle_hook = mode == BiosHleMode::Hle ? &bios_hle::dispatch : nullptr;
}

BiosHleMode bios_hle_mode() { return g_mode; }

const char* bios_hle_mode_name(BiosHleMode mode) {
    switch (mode) {
        case BiosHleMode::Lle:
            return "LLE (recompiled BIOS)";
        case BiosHleMode::Hle:
            return "HLE (with LLE fallback)";
    }
    return "unknown";
}

void bios_hle_boot_skip(uint32_t entry) {
    for (int i = 0; i <= 12; ++i) g_cpu.R[i] = 0;
    g_cpu.R[13] = 0x03007F00u;
    g_cpu.R[14] = 0;
    g_cpu.R[15] = entry;
    g_cpu.cpsr = ARM_MODE_SYS;
    // The stacks grow down from fixed tops: bank 3 has 64 bytes before it meets bank 2's top, and
    // bank 2 has 160 before 0x03007F00. R13 and bank 0 hold the same value.
    g_cpu.r13_bank[0] = 0x03007F00u;
    g_cpu.r13_bank[2] = 0x03007FA0u;
    g_cpu.r13_bank[3] = 0x03007FE0u;
    g_cpu.r14_bank[2] = 0;
    g_cpu.r14_bank[3] = 0;
    // The user interrupt-handler pointer starts cleared.
    bus_write_u32(0x03007FFCu, 0);
    // The affine backgrounds start unscaled (PA = PD = 1.0 in 8.8 fixed
    // point); the bitmap modes draw through BG2's matrix.
    for (uint32_t reg : {0x04000020u, 0x04000026u, 0x04000030u, 0x04000036u}) bus_write_u16(reg, 0x0100);
}

namespace bios_hle {

// Runs the service, then charges its cost. Declining happens before any register, memory or cycle
// count changes, so the caller can still run the SWI from its original state.
int dispatch(uint32_t swi_number, uint32_t /*comment_low_byte*/) {
    uint32_t cycles;
    switch (swi_number) {
        case 0x06:
            cycles = do_div(static_cast<int32_t>(reg(0)), static_cast<int32_t>(reg(1)));
            break;
        case 0x07:
            // The same division with its operands swapped: the numerator is in r1 and the divisor
            // in r0.
            cycles = do_div(static_cast<int32_t>(reg(1)), static_cast<int32_t>(reg(0)));
            break;
        case 0x08:
            cycles = do_sqrt();
            break;
        case 0x09:
            cycles = do_arctan();
            break;
        case 0x0A:
            cycles = do_arctan2();
            break;
        case 0x0B:
            cycles = do_cpu_set(false);
            break;
        case 0x0C:
            cycles = do_cpu_set(true);
            break;
        case 0x0D:
            reg(0) = kGenuineBiosChecksum;
            reg(1) = 1;
            reg(3) = 0x4000;
            cycles = 45;
            break;
        case 0x0E:
            cycles = do_bg_affine_set();
            break;
        case 0x0F:
            cycles = do_obj_affine_set();
            break;
        case 0x10:
            cycles = do_bit_unpack();
            break;
        case 0x11:
            cycles = do_un_lz77(false);
            break;
        case 0x12:
            cycles = do_un_lz77(true);
            break;
        case 0x13:
            cycles = do_huff_un_comp();
            break;
        case 0x14:
            cycles = do_un_rl(false);
            break;
        case 0x15:
            cycles = do_un_rl(true);
            break;
        case 0x16:
            cycles = do_un_filter(false);
            break;
        case 0x17:
            cycles = do_un_filter(true);
            break;
        case 0x18:
            cycles = do_un_filter16();
            break;
        case 0x19:
            // No gradual ramp: the bias level is set at once.
            bus_write_u16(0x04000088u, reg(0) ? 0x200u : 0u);
            cycles = 45;
            break;
        case 0x1F:
            cycles = do_midi_key_to_freq();
            break;
        default:
            return 0;
    }
    // Time advances once, after all results are in place. A service that refuses its input, such
    // as do_bit_unpack with a bad width, still counts as performed.
    runtime_tick(cycles);
    return 1;
}

}  // namespace bios_hle

}  // namespace gba
