// The cutscene_vm code whose steps are given instruction by instruction, end
// to end: the project's own assembly of each stands at its address in the
// synthetic image of module_cutscene_vm_image.s, the build recompiles it with
// the rows and facts of module_cutscene_vm_manifest/ and compiles the
// fragments into this test. Each case enters a routine or stretch the way
// its caller does and runs it against the reference interpreter instruction
// by instruction.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "routine_run.h"
#include "runtime/runtime.h"
#include "step_compare.h"

namespace {

using namespace qmtest;

constexpr uint32_t kDotProduct = 0x080F0008;
constexpr uint32_t kDecoder = 0x080F0024, kDispatch = 0x080F00F8;
constexpr uint32_t kRowWrap = 0x080F2096;
constexpr uint32_t kFilterTest = 0x080F3124;
constexpr uint32_t kBlueProduct = 0x080F3680;
constexpr uint32_t kProductStandIn = 0x08000A00;
constexpr uint32_t kClamp31 = 0x080F3898, kClamp7C00 = 0x080F38AC;
constexpr uint32_t kProduct88 = 0x080F40B4, kQuotient88 = 0x080F40D0, kReciprocal88 = 0x080F40E8;
constexpr uint32_t kColourScaler = 0x080F4100, kColourScalerCopy = 0x080F6038;  // units 3 and 4

constexpr uint32_t kStream = 0x02000100;  // a few halfwords of a bit stream
constexpr uint32_t kColours = 0x02000200, kScaled = 0x02000400;
constexpr uint32_t kMinusOne = 0xFFFFFFFF;

using Case = RoutineCase;

// The decoder's handler dispatch, entered by the main body's BL with the
// predictor v in r5 bits 25-31, the mask 7 in r11, the stream at kStream.
Case dispatch(const char* name, uint32_t bits, uint32_t valid, uint32_t v, uint32_t want_r0,
              int64_t want_r3) {
    Case c{name, kDispatch, false, kStream, 0x11110000, want_r0, {{kStream, 0xABCD, 2}}, {}};
    c.arm_return = true;
    c.r2 = valid;
    c.r3 = bits;
    c.want_r3 = want_r3;
    c.regs = {{5, v << 25}, {11, 7}};
    return c;
}

// The first object's row wrap after its division: q in r0, B in r10, the
// table byte in r7; the stand-in behind it hands y back.
Case row_wrap(const char* name, uint32_t q, uint32_t base, uint32_t want_y) {
    Case c{name, kRowWrap, true, q, 0, want_y};
    c.regs = {{10, base}, {7, 104}};
    return c;
}

// The sum-ratio tint's blue channel: v_green in r0, v_red >> 16 in r4, k in
// r7, B_t in r11 and B_t << 16 at sp+8; the stand-in after the red clamp
// returns to the word it finds on the stack.
uint32_t prod16(uint32_t a, uint32_t b) {
    return uint32_t(uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b))) >> 16);
}
Case blue(const char* name, uint32_t red, uint32_t k, uint32_t target, uint32_t want_red) {
    const uint32_t a = ((target * k) >> 4) << 16;
    const uint32_t b = uint32_t(int32_t(target << 16) >> 4);
    Case c{name,
           kBlueProduct,
           true,
           0x12345678,
           0,
           want_red,
           {{kStack, kReturnPoint | 1u, 4}, {kStack + 8, target << 16, 4}}};
    c.r4 = red;
    c.regs = {{7, k}, {11, target}};
    c.want_r3 = prod16(a, b);
    return c;
}

Case dot(const char* name, uint32_t a0, uint32_t b0, uint32_t a1, uint32_t b1, uint32_t a2, uint32_t b2,
         uint32_t want, bool arm_return = false) {
    Case c{name, kDotProduct, false, a0, b0, want, {{kStack, a2, 4}, {kStack + 4, b2, 4}}};
    c.r2 = a1;
    c.r3 = b1;
    c.want_r3 = b2;
    c.arm_return = arm_return;
    return c;
}

// The colour scaler (unit 3's, or unit 4's copy): `count` colours from
// kColours to `to`, times `factor`.
Case scaler(const char* name, uint32_t count, uint32_t factor, std::vector<Poke> before,
            std::vector<Poke> after, uint32_t to = kScaled, uint32_t entry = kColourScaler) {
    Case c{name, entry, true, kColours, to, 0, std::move(before), std::move(after)};
    c.r2 = factor;
    c.r3 = count;
    return c;
}

Case clamp7c00(const char* name, uint32_t v, uint32_t want) {
    Case c{name, kClamp7C00, true, v, 0, want};
    c.want_r3 = 0x7C00;
    return c;
}

// clang-format off
const std::vector<Case>& cases() {
    static const std::vector<Case> k = [] {
        std::vector<Case> v = {
            // Dot product: bits 16-47 of the 64-bit sum.
            dot("dot product, three times 1.0", 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x30000),
            dot("dot product, -1.0", 0xFFFF0000, 0x10000, 0, 0, 0, 0, 0xFFFF0000),
            dot("dot product, -1 in the last place", kMinusOne, 1, 0, 0, 0, 0, kMinusOne),
            dot("dot product, high bits lost", 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0, 0, 0xFFFF0000),
            dot("dot product, third pair only, ARM caller", 0, 5, 0, 7, 0x00020000, 0x00030000, 0x00060000, true),
            // Handler dispatch: selector in bits 0-2, the rest of the code
            // above it; a refill when fewer than 16 bits remain.
            dispatch("zero-delta code", 0xF8, 5, 9, kStream, 0x3E),
            dispatch("selector 4 is the zero-delta code too", 0x0C, 5, 9, kStream, 3),
            dispatch("zero-delta code with refill", 0x0C, 1, 9, kStream + 2, 3u | (0xABCDu << 15)),
            dispatch("plus one", 0x01, 4, 5, kStream, 0),
            dispatch("plus two", 0x09, 4, 5, kStream, 0),
            dispatch("plus one at 127", 0x01, 4, 127, kStream, 0),
            dispatch("minus one at 0", 0x02, 4, 0, kStream, 0),
            dispatch("minus two with refill", 0x0A, 3, 60, kStream + 2, 0xABCDu << 15),
            dispatch("plus three and the field", 0x3B, 6, 100, kStream, 0),
            dispatch("minus three", 0x05, 6, 1, kStream, 0),
            dispatch("wide plus", 0xF6, 8, 0, kStream, 0),
            dispatch("wide minus", 0xFE, 8, 0, kStream, 0),
            dispatch("literal 127", 0x3FF, 10, 3, kStream, 0),
            dispatch("literal with refill", 0x1F, 9, 100, kStream + 2, 0xABCDu << 15),
            // Row wrap: y = B + q - 16 into 0..255 (the adjustment word is
            // -224 in this image).
            row_wrap("row wrap, y in range", 50, 20, 54),
            row_wrap("row wrap, 255 stays", 0, 271, 255),
            row_wrap("row wrap, 256 once round", 0, 272, 32),
            row_wrap("row wrap, 700 in two passes", 200, 516, 252),
            row_wrap("row wrap, -1 ends at 255", 0, 15, 255),
            row_wrap("row wrap, -256 ends at 0", 0, 0xFFFFFF10, 0),
            row_wrap("row wrap, -257 in two passes", 0, 0xFFFFFF0F, 255),
            row_wrap("row wrap, negative quotient", 0xFFFFFFD8, 20, 220),
            // Filter switch: code + bias 0xFFFF8000 picks a table word; this
            // image's table sends the indices to cases 6, 1, 7, 2, 5, 3, 4.
            {"filter code 0x8000", kFilterTest, true, 0x8000, 0, 6},
            {"filter code 0x8001", kFilterTest, true, 0x8001, 0, 1},
            {"filter code 0x8002", kFilterTest, true, 0x8002, 0, 7},
            {"filter code 0x8003", kFilterTest, true, 0x8003, 0, 2},
            {"filter code 0x8004", kFilterTest, true, 0x8004, 0, 5},
            {"filter code 0x8005", kFilterTest, true, 0x8005, 0, 3},
            {"filter code 0x8006", kFilterTest, true, 0x8006, 0, 4},
            {"filter code 0x8007 takes the default", kFilterTest, true, 0x8007, 0, 99},
            {"negative index takes the default", kFilterTest, true, 0x7FFF, 0, 99},
            {"filter code 0xFFFFF takes the default", kFilterTest, true, 0xFFFFF, 0, 99},
            // Blue product through mov r12, pc, then the red clamp.
            blue("blue product, white target", 10, 16, 0x7C00, 10),
            blue("blue product, black target", 0xFFFF, 0x1234, 0, 31),
            blue("blue product, red at 31", 31, 3, 0x2000, 31),
            blue("blue product, red at 32", 32, 100, 0x0400, 31),
            // 8.8 product: low halfwords only, negative products toward zero.
            {"8.8 product, 1.0 x 1.0", kProduct88, true, 0x0100, 0x0100, 0x0100},
            {"8.8 product, -0.5 x 0.5", kProduct88, true, 0xFF80, 0x0080, 0xFFFFFFC0},
            {"8.8 product, -1 x 1 truncates to 0", kProduct88, true, 0xFFFF, 0x0001, 0},
            {"8.8 product, upper halfwords ignored", kProduct88, true, 0xABCD0100, 0x12340100, 0x0100},
            {"8.8 product, overflow", kProduct88, true, 0x7FFF, 0x7FFF, 0xFFFFFF00},
            // 8.8 quotient and reciprocal through boot's veneer: the image's
            // division stand-in hands back r0 + r1, so the result shows both
            // arguments and the cut to the low halfword, sign-extended.
            {"8.8 quotient, 1.0 and 2.0", kQuotient88, true, 0x0100, 0x0200, 0x0200},
            {"8.8 quotient, -0.5 and a sign-extended result", kQuotient88, true, 0xFF80, 0x1234, 0xFFFF9234},
            {"8.8 quotient, upper halfwords ignored", kQuotient88, true, 0xABCD0001, 0x12340002, 0x0102},
            {"8.8 reciprocal, 1.0", kReciprocal88, true, 0x0100, 0, 0x0100},
            {"8.8 reciprocal, -128.0", kReciprocal88, true, 0x8000, 0, 0xFFFF8000},
            {"8.8 reciprocal, upper halfword ignored", kReciprocal88, true, 0x55550002, 0, 0x0002},
            // Colour scaler: each component times the factor, fraction
            // dropped, nothing clamped; bit 15 always cleared.
            scaler("colour scaler, count 0", 0, 0x8000, {{kColours, 0x7FFF, 2}, {kScaled, 0xAAAA, 2}},
                   {{kScaled, 0xAAAA, 2}}),
            scaler("colour scaler, negative count", kMinusOne, 0x8000, {{kColours, 0x7FFF, 2}, {kScaled, 0xAAAA, 2}},
                   {{kScaled, 0xAAAA, 2}}),
            scaler("colour scaler, factor 0", 3, 0,
                   {{kColours, 0x7FFF, 2}, {kColours + 2, 0x1234, 2}, {kColours + 4, 0x0421, 2}, {kScaled, 0xAAAA, 2},
                    {kScaled + 4, 0xAAAA, 2}, {kScaled + 6, 0xAAAA, 2}},
                   {{kScaled, 0, 2}, {kScaled + 2, 0, 2}, {kScaled + 4, 0, 2}, {kScaled + 6, 0xAAAA, 2}}),
            scaler("colour scaler, factor 1.0", 2, 0x10000, {{kColours, 0xFFFF, 2}, {kColours + 2, 0x1234, 2}},
                   {{kScaled, 0x7FFF, 2}, {kScaled + 2, 0x1234, 2}}),
            scaler("colour scaler, factor 0.5", 3, 0x8000,
                   {{kColours, 0x7FFF, 2}, {kColours + 2, 0x0421, 2}, {kColours + 4, 0x2108, 2}},
                   {{kScaled, 0x3DEF, 2}, {kScaled + 2, 0x0000, 2}, {kScaled + 4, 0x1084, 2}}),
            scaler("colour scaler, factor 1.5 wraps", 1, 0x18000, {{kColours, 0x7FFF, 2}}, {{kScaled, 0x39CE, 2}}),
            scaler("colour scaler, in place", 2, 0x8000, {{kColours, 0x7FFF, 2}, {kColours + 2, 0x7C00, 2}},
                   {{kColours, 0x3DEF, 2}, {kColours + 2, 0x3C00, 2}}, kColours),
            // Unit 4's copy of the colour scaler.
            scaler("unit 4 colour scaler, factor 0.5", 3, 0x8000,
                   {{kColours, 0x7FFF, 2}, {kColours + 2, 0x0421, 2}, {kColours + 4, 0x2108, 2}},
                   {{kScaled, 0x3DEF, 2}, {kScaled + 2, 0x0000, 2}, {kScaled + 4, 0x1084, 2}}, kScaled,
                   kColourScalerCopy),
            scaler("unit 4 colour scaler, negative count", kMinusOne, 0,
                   {{kColours, 0x7FFF, 2}, {kScaled, 0xAAAA, 2}}, {{kScaled, 0xAAAA, 2}}, kScaled,
                   kColourScalerCopy),
            // Channel clamps.
            {"clamp31, 31", kClamp31, true, 31, 0, 31},
            {"clamp31, 0", kClamp31, true, 0, 0, 0},
            {"clamp31, 32", kClamp31, true, 32, 0, 31},
            {"clamp31, -1", kClamp31, true, kMinusOne, 0, 0},
            {"clamp31, 0x80000000", kClamp31, true, 0x80000000, 0, 0},
            {"clamp31, 0x7FFFFFFF", kClamp31, true, 0x7FFFFFFF, 0, 31},
            {"clamp31, ARM caller", kClamp31, true, 40, 0, 31, {}, {}, 0x55550000, true},
            clamp7c00("clamp7c00, 0x7C00", 0x7C00, 0x7C00),
            clamp7c00("clamp7c00, 0x7C01", 0x7C01, 0x7C00),
            clamp7c00("clamp7c00, 0x10000", 0x10000, 0x7C00),
            clamp7c00("clamp7c00, -5", uint32_t(-5), uint32_t(-5)),
        };
        return v;
    }();
    return k;
}
// clang-format on

class CutsceneVmRoutines : public ModuleRoutines<CutsceneVmRoutines> {
protected:
    // The whole decoder runs far beyond the step-by-step cases: the
    // interpreter's end state for it.
    struct Whole {
        armv4t::CPUState end{};
        uint64_t cycles = 0;
        std::unique_ptr<gba::GbaBus> bus;
    };
    Whole interpret_whole(const Case& c, const std::function<void(gba::GbaBus&)>& fill) const {
        Whole w;
        w.bus = std::make_unique<gba::GbaBus>();
        attach_rom(*w.bus, rom_);
        prepare(*w.bus, c);
        fill(*w.bus);
        caller_state(c);
        w.end = state_from_cpu(c.entry, c.thumb);
        for (int n = 0; n < 2000000 && w.end.r[15] != return_point(c); ++n)
            w.cycles += interpret_one(w.end, *w.bus);
        return w;
    }
};

const std::vector<RoutineYield> kYields = {
    {"dot product, three times 1.0", 0x080F0014},
    {"zero-delta code with refill", 0x080F0154},
    {"wide minus", 0x080F020C},
    {"row wrap, 700 in two passes", 0x080F20A6},
    {"row wrap, -257 in two passes", 0x080F20B4},
    {"filter code 0x8002", 0x080F3132},
    {"blue product, white target", 0x080F368A},
    {"blue product, white target", 0x08000A04},
    {"clamp31, 32", 0x080F389E},
    {"8.8 product, -0.5 x 0.5", 0x080F40C6},
    {"colour scaler, factor 0.5", 0x080F413A},
    {"unit 4 colour scaler, factor 0.5", 0x080F6072},
    {"8.8 quotient, 1.0 and 2.0", 0x080F40D8},
    {"8.8 reciprocal, -128.0", 0x080022EE},
    {"8.8 reciprocal, -128.0", 0x080F40FA},
    {"clamp7c00, 0x7C01", 0x080F38B6},
};

QM_MODULE_ROUTINE_TESTS(CutsceneVmRoutines, cases(), kYields)

// Each handler leaves the predictor its documented step gives, modulo 128.
TEST_F(CutsceneVmRoutines, HandlersStepThePredictor) {
    const struct {
        const char* name;
        uint32_t want_v;
    } kWant[] = {{"zero-delta code", 9},
                 {"plus one", 6},
                 {"plus two", 7},
                 {"plus one at 127", 0},
                 {"minus one at 0", 127},
                 {"minus two with refill", 58},
                 {"plus three and the field", 110},
                 {"minus three", 126},
                 {"wide plus", 26},
                 {"wide minus", 102},
                 {"literal 127", 127},
                 {"literal with refill", 3}};
    for (const auto& w : kWant) {
        SCOPED_TRACE(w.name);
        run_native(case_named(cases(), w.name));
        EXPECT_EQ(g_cpu.R[15], kReturnPointArm);
        EXPECT_EQ(g_cpu.R[5], w.want_v << 25);
    }
}

// The computed jumps reach their cases' own fragments: the decoder's table
// jump in ARM, the filter switch through the table its ROM word names.
TEST_F(CutsceneVmRoutines, ComputedJumpsEnterTheirCases) {
    const struct {
        const char* name;
        std::vector<uint32_t> entries;
    } kRuns[] = {
        {"wide plus", {kDispatch, 0x080F0200}},
        {"minus two with refill", {kDispatch, 0x080F0188, 0x080F01A0}},
        {"filter code 0x8002", {kFilterTest, 0x080F312E, 0x080F346C}},
        {"filter code 0x8000", {kFilterTest, 0x080F312E, 0x080F33D8}},
        {"negative index takes the default", {kFilterTest, 0x080F34F8}},
    };
    for (const auto& r : kRuns) {
        SCOPED_TRACE(r.name);
        run_recording_entries(case_named(cases(), r.name));
        EXPECT_EQ(entries_, r.entries);
    }
}

// The product is called with mov r12, pc and comes back through r12 + 1
// into the next fragment, the division through boot's veneer and back to
// the BL's return fragment, all natively; the row wrap's loops tell the
// runtime at their heads.
TEST_F(CutsceneVmRoutines, CallsOutRunNatively) {
    run_recording_entries(case_named(cases(), "blue product, white target"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kBlueProduct, kProductStandIn, 0x080F3694, kClamp31,
                                               0x080F38A2, 0x080F38A8, 0x080F369C}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    run_recording_entries(case_named(cases(), "8.8 quotient, 1.0 and 2.0"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kQuotient88, 0x080022EC, 0x08000A20, 0x080F40DE}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    for (const char* head : {"runtime_idle_backedge(0x080F20A4u);", "runtime_idle_backedge(0x080F20B2u);"})
        EXPECT_NE(module_.find(head), std::string::npos) << head;
}

// The colour scaler's loop stays inside its fragment: three colours enter
// the loop's fragment once.
TEST_F(CutsceneVmRoutines, ColourScalerLoopStaysInsideItsFragment) {
    run_recording_entries(case_named(cases(), "colour scaler, factor 0.5"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kColourScaler, 0x080F4122, 0x080F415C}));
    const size_t at = module_.find("void gf_cutscene_vm_indirect_bx_branch_tick_exit(void) {");
    ASSERT_NE(at, std::string::npos);
    const std::string f = module_.substr(at, module_.find("\n}\n", at) - at);
    EXPECT_NE(f.find("goto L_080F4122;"), std::string::npos) << f;
    EXPECT_EQ(f.find("runtime_idle_backedge"), std::string::npos) << f;
}

// A whole picture through the decoder at its own address: 30,720 values from
// a stream that uses every code, against a model of the codes and the tile
// layout and against the interpreter's end state.
namespace picture {
constexpr uint32_t kOut = 0x02008000, kOutBytes = 0x7800;
constexpr uint32_t kIn = 0x02010000;
constexpr uint32_t kBias = 0xF0804001;

struct Stream {
    std::vector<uint16_t> units;
    std::vector<uint8_t> values;  // raster order
};

Stream make() {
    Stream s;
    std::mt19937 rng(48);
    std::vector<bool> bits;
    auto put = [&bits](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bits.push_back((v >> i) & 1u);
    };
    int v = 0;
    for (uint32_t i = 0; i < 256u * 120u; ++i) {
        const uint32_t pick = rng() % 9;
        int d = 0;
        if (pick == 1) d = 1 + int(rng() % 2);
        if (pick == 2) d = -1 - int(rng() % 2);
        if (pick == 3) d = 3 + int(rng() % 8);
        if (pick == 4) d = -3 - int(rng() % 8);
        if (pick == 5) d = 11 + int(rng() % 16);
        if (pick == 6) d = -11 - int(rng() % 16);
        if (pick == 7) d = 30 + int(rng() % 20);  // only as a literal
        if (pick == 8) d = int(rng() % 128) - v;
        const int nv = (v + d + 256) % 128;
        if (d == 0) {
            put(0, 2);
        } else if (d >= 1 && d <= 2) {
            put(1 | (uint32_t(d - 1) << 3), 4);
        } else if (d <= -1 && d >= -2) {
            put(2 | (uint32_t(-d - 1) << 3), 4);
        } else if (d >= 3 && d <= 10) {
            put(3 | (uint32_t(d - 3) << 3), 6);
        } else if (d <= -3 && d >= -10) {
            put(5 | (uint32_t(-d - 3) << 3), 6);
        } else if (d >= 11 && d <= 26) {
            put(6 | (uint32_t(d - 11) << 4), 8);
        } else if (d <= -11 && d >= -26) {
            put(6 | 8u | (uint32_t(-d - 11) << 4), 8);
        } else {
            put(7 | (uint32_t(nv) << 3), 10);
        }
        v = nv;
        s.values.push_back(uint8_t(v));
    }
    for (int i = 0; i < 32; ++i) bits.push_back(false);
    for (size_t i = 0; i < bits.size(); i += 16) {
        uint16_t u = 0;
        for (size_t b = 0; b < 16 && i + b < bits.size(); ++b) u |= uint16_t(bits[i + b] ? 1u << b : 0u);
        s.units.push_back(u);
    }
    return s;
}

// The tiles the values make: every four pixels of a tile row one word plus
// the bias.
std::vector<uint8_t> model(const Stream& s) {
    std::vector<uint8_t> out(kOutBytes);
    for (uint32_t y = 0; y < 120; ++y) {
        for (uint32_t x = 0; x < 256; x += 4) {
            uint32_t word = 0;
            for (uint32_t k = 0; k < 4; ++k) word |= uint32_t(s.values[y * 256 + x + k]) << (8 * k);
            word += kBias;
            const uint32_t at = (y / 8) * 2048 + (x / 8) * 64 + (y % 8) * 8 + x % 8;
            for (uint32_t k = 0; k < 4; ++k) out[at + k] = uint8_t(word >> (8 * k));
        }
    }
    return out;
}
}  // namespace picture

TEST_F(CutsceneVmRoutines, DecoderDrawsAWholePictureLikeTheModelAndTheInterpreter) {
    const picture::Stream s = picture::make();
    auto fill = [&s](gba::GbaBus& bus) {
        for (size_t i = 0; i < s.units.size(); ++i) bus.write16(picture::kIn + 2 * uint32_t(i), s.units[i]);
    };
    Case c{"whole picture", kDecoder, false, picture::kIn, picture::kOut, 0};
    c.r2 = picture::kBias;
    c.arm_return = true;
    const Whole ref = interpret_whole(c, fill);
    ASSERT_EQ(ref.end.r[15], kReturnPointArm);

    prepare(*bus_, c);
    fill(*bus_);
    caller_state(c);
    runtime_call_stack_restore(nullptr, 0);
    runtime_call_push_return(kReturnPointArm);
    const uint64_t start = g_runtime_cycles;
    g_cpu.R[15] = c.entry;
    // The picture takes a few frames' worth of cycles: they are presented in
    // place and the run goes on.
    runtime_set_frame_present_hook([] { return false; });
    entries_.clear();
    g_runtime_fn_entry_hook = entry_probe;
    runtime_dispatch(c.entry);
    g_runtime_fn_entry_hook = nullptr;
    runtime_set_frame_present_hook({});
    EXPECT_EQ(g_cpu.R[15], kReturnPointArm);
    for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
    EXPECT_EQ(g_cpu.cpsr, armv4t::cpsr_pack(ref.end.cpsr));
    EXPECT_EQ(g_runtime_cycles - start, ref.cycles);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(entries_.front(), kDecoder);
    EXPECT_GT(entries_.size(), 30720u) << "every value through the dispatch's fragment";
    // r1 past the output, r4 at the end of the run-time table, r5-r11 the
    // caller's.
    EXPECT_EQ(g_cpu.R[1], picture::kOut + picture::kOutBytes);
    EXPECT_EQ(g_cpu.R[4], 0x080F0124u);
    for (int r = 5; r < 12; ++r) EXPECT_EQ(g_cpu.R[r], 0x11110000u * (r + 1)) << "r" << r;

    const std::vector<uint8_t> want = picture::model(s);
    size_t native_diff = 0, interp_diff = 0;
    for (uint32_t i = 0; i < picture::kOutBytes; ++i) {
        native_diff += bus_->read8(picture::kOut + i) != want[i];
        interp_diff += ref.bus->read8(picture::kOut + i) != want[i];
    }
    EXPECT_EQ(native_diff, 0u);
    EXPECT_EQ(interp_diff, 0u);
    EXPECT_EQ(bus_->read8(picture::kOut + picture::kOutBytes), 0u) << "nothing past the picture";
}

}  // namespace
