// The summon_vfx stretches whose steps are given instruction by instruction,
// end to end: the project's own assembly of each stands at its address in the
// synthetic image of module_summon_vfx_image.s, the build recompiles it with
// the rows and facts of module_summon_vfx_manifest/ and compiles the
// fragments into this test. Each case enters a stretch the way its caller
// does and runs it against the reference interpreter instruction by
// instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "routine_run.h"
#include "runtime/runtime.h"
#include "step_compare.h"

namespace {

using namespace qmtest;

// The image's caller that hands r0 and r1 to r7 and r5 and jumps to r4.
constexpr uint32_t kCaller = 0x08000900;
constexpr uint32_t kScaling = 0x08001100;  // the scaling routine's stand-in (ARM)
constexpr uint32_t kHalvingCopy = 0x080DF9D0, kQuarterTurn = 0x080DFDDC;
constexpr uint32_t kMotionThree = 0x080E38B8, kMotionTwo = 0x080E3908;
constexpr uint32_t kProjectionWrapper = 0x080E3944;
constexpr uint32_t kPlacementWrappers[3] = {0x080E3958, 0x080E396C, 0x080E3980};
constexpr uint32_t kLineStep = 0x080E19E6, kLineStepReturn = 0x080E19FC;
constexpr uint32_t kFadeStep = 0x080E46F0;
constexpr uint32_t kFadeSwitch = 0x080E53EA, kFadeJoin = 0x080E551A;
constexpr uint32_t kWrap = 0x080E5930, kWrapLoop = 0x080E5934;
constexpr uint32_t kRiser = 0x080E7FF6, kRiserStep = 0x080E800A;

constexpr uint32_t kPalette = 0x05000000;
constexpr uint32_t kTarget = 0x02000400;      // the palette the lookup answers with
constexpr uint32_t kLookupNote = 0x02000800;  // the index the lookup was asked for
constexpr uint32_t kRecord = 0x02000100;      // a riser's particle record
constexpr uint32_t kEffectNote = 0x02000810;  // r1 and r0 as the effect routine's stand-in saw them
constexpr uint32_t kBack = kReturnPoint | 1u;

using Case = RoutineCase;

std::vector<Poke> operator+(std::vector<Poke> a, const std::vector<Poke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// All 64 colours of the palette the fade step works on, 0 but where given.
std::vector<Poke> palette(const std::vector<std::pair<uint32_t, uint32_t>>& colours) {
    std::vector<Poke> p;
    for (uint32_t k = 0; k < 64; ++k) {
        uint32_t v = 0;
        for (const auto& [i, c] : colours) {
            if (i == k) v = c;
        }
        p.push_back({kPalette + 2 * k, v, 2});
    }
    return p;
}

std::vector<Poke> target(const std::vector<std::pair<uint32_t, uint32_t>>& colours) {
    std::vector<Poke> p;
    for (const auto& [i, c] : colours) p.push_back({kTarget + 2 * i, c, 2});
    return p;
}

// The switch's frame: the variant at frame +96, and at its foot the return
// address the join stand-in returns through.
std::vector<Poke> switch_frame(uint32_t variant) {
    return {{kStack, kBack, 4}, {kStack + 96, variant, 4}};
}

Case fade_switch(const char* name, uint32_t variant, uint32_t index) {
    const bool fades = index != 0;
    return {name,
            kFadeSwitch,
            true,
            0,
            0,
            kBack,
            switch_frame(variant) + palette({{0, 0x7FFF}}) + target({{0, 0x7FFF}}),
            {{kPalette, fades ? 0x7BDEu : 0x7FFFu, 2}, {kLookupNote, index, 4}}};
}

Case wrap(const char* name, uint32_t p, uint32_t want) {
    return {name, kCaller, true, p, 0, want, {}, {}, kWrap | 1u};
}

Case riser(const char* name, int32_t y, uint32_t low_bits, int32_t want_y) {
    return {name,
            kCaller,
            true,
            kRecord,
            low_bits,
            uint32_t(want_y),
            {{kRecord + 4, uint32_t(y), 4}},
            {{kRecord + 4, uint32_t(want_y), 4}},
            kRiser | 1u};
}

// A motion record at kRecord: x, y, z and their velocities, then a word the
// steps leave alone.
std::vector<Poke> motion(const std::vector<uint32_t>& words) {
    std::vector<Poke> p;
    for (size_t k = 0; k < words.size(); ++k) p.push_back({kRecord + 4 * uint32_t(k), words[k], 4});
    return p;
}

Case motion_step(const char* name, uint32_t entry, uint32_t k, uint32_t a,
                 const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, uint32_t want_r3) {
    Case c{name, entry, true, kRecord, k, kBack, motion(before), motion(after)};
    c.r2 = a;
    c.want_r3 = want_r3;
    return c;
}

// The quarter-turn copy of a w x h picture of the bytes 1, 2, 3, ... from
// kScratch to kScratch + 0x800; `after` names destination bytes by offset.
Case quarter_turn(const char* name, uint32_t w, uint32_t h,
                  const std::vector<std::pair<uint32_t, uint32_t>>& after) {
    std::vector<Poke> before;
    for (uint32_t n = 0; n < w * h; ++n) before.push_back({kScratch + n, (n + 1) & 0xFFu, 1});
    before.push_back({kScratch + 0x800 + w * h, 0xEE, 1});  // just past the picture
    std::vector<Poke> want;
    for (const auto& [at, v] : after) want.push_back({kScratch + 0x800 + at, v, 1});
    Case c{name, kQuarterTurn, true, kScratch, kScratch + 0x800, kBack, before, want};
    c.r2 = w;
    c.r3 = h;
    c.want_r3 = 0x99990000;  // the caller's r8
    return c;
}

// A wrapper called with r0 and the position record P at kRecord + 0x40;
// `before` and `after` are P's words x, y, z.
Case wrapper(const char* name, uint32_t entry, uint32_t r0, uint32_t want_r0, const std::vector<Poke>& point,
             const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
    std::vector<Poke> b = point, a;
    for (uint32_t k = 0; k < 3; ++k) {
        b.push_back({kRecord + 0x40 + 4 * k, before[k], 4});
        a.push_back({kRecord + 0x40 + 4 * k, after[k], 4});
    }
    return {name, entry, true, r0, kRecord + 0x40, want_r0, b, a};
}

Case effect_entry(const char* name, uint32_t entry, uint32_t selector) {
    return {name, entry, true, 0x02000040,
            0,    kBack, {},   {{kEffectNote, selector, 4}, {kEffectNote + 4, 0x02000040, 4}}};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        // k = 60: -100 becomes -93, 100 becomes 93; y moves by the old vy and
        // vy takes the increment before the damping.
        motion_step("three-axis step: damping 60", kMotionThree, 60, 64,
                    {1000, 2000, 3000, uint32_t(-100), 0, 100, 0x12345678},
                    {900, 2000, 3100, uint32_t(-93), 60, 93, 0x12345678}, 93),
        // k = 64 keeps velocities, but the product wraps: 64 x 0x02000000 is
        // negative.
        motion_step("three-axis step: the product wraps", kMotionThree, 64, 0,
                    {0, 0, 0, 0x02000000, 1, uint32_t(-1)},
                    {0x02000000, 1, uint32_t(-1), 0xFE000000, 1, uint32_t(-1)}, uint32_t(-1)),
        // Velocities of 1 and -1 go to 0 with k = 60; z and its velocity stay.
        motion_step("two-axis step: small velocities and z untouched", kMotionTwo, 60, 0,
                    {10, 20, 0x77777777, 1, uint32_t(-1), 0x66666666}, {11, 19, 0x77777777, 0, 0, 0x66666666},
                    0),
        motion_step("two-axis step: increment before damping", kMotionTwo, 62, uint32_t(-200),
                    {0, 0, 0, uint32_t(-64), 100, 0},
                    {uint32_t(-64), 100, 0, uint32_t(-62), uint32_t(-96), 0}, uint32_t(-96)),
        // 1 2 / 3 4 / 5 6 becomes 5 3 1 / 6 4 2.
        quarter_turn("quarter turn: three rows of two", 2, 3,
                     {{0, 5}, {1, 3}, {2, 1}, {3, 6}, {4, 4}, {5, 2}, {6, 0xEE}}),
        // The first call's shape: source byte 17i + j lands at 104j + 103 - i.
        quarter_turn("quarter turn: 17 by 104", 17, 104,
                     {{103, 1},
                      {0, (103 * 17 + 1) & 0xFF},
                      {104 + 103, 2},
                      {16 * 104, (103 * 17 + 17) & 0xFF},
                      {16 * 104 + 103, 17},
                      {5 * 104 + 50, (53 * 17 + 5 + 1) & 0xFF},
                      {17 * 104, 0xEE}}),
        quarter_turn("quarter turn: no rows", 4, 0, {{0, 0xEE}}),
        quarter_turn("quarter turn: rows of no bytes", 0, 3, {{0, 0xEE}}),
        // The projection's y lowered by 16, wrapping; the scale comes back.
        wrapper("projection wrapper: y wraps", kProjectionWrapper, kRecord, 0x40,
                {{kRecord, 7, 4}, {kRecord + 4, 0x8000000F, 4}, {kRecord + 8, 3, 4}}, {0, 0, 0},
                {14, 0x7FFFFFFF, 3}),
        // Outside the depth limits: 0 comes back and y is lowered all the same.
        wrapper("projection wrapper: outside the limits", kProjectionWrapper, kRecord, 0,
                {{kRecord, 7, 4}, {kRecord + 4, 9, 4}}, {1, 100, 2}, {14, 84, 2}),
        // The placement wrappers return no value: r0 is the return address.
        wrapper("placement wrapper: object placement", kPlacementWrappers[0], 4, kBack, {}, {1, 50, 2},
                {1, 29, 2}),
        wrapper("placement wrapper: battle_cam thunk #22", kPlacementWrappers[1], 3, kBack, {}, {1, 2, 3},
                {30, 44, 3}),
        wrapper("placement wrapper: battle_cam thunk #21", kPlacementWrappers[2], 5, kBack, {}, {1, 2, 3},
                {5, uint32_t(-21), 3}),
        effect_entry("effect entry with selector 0", 0x080DFA18, 0),
        effect_entry("effect entry with selector 1", 0x080DFA24, 1),
        effect_entry("effect entry with selector 2", 0x080DFA30, 2),
        effect_entry("effect entry with selector 3", 0x080DFA3C, 3),
        // Colour 0 goes toward black whatever its target; colour 1 has red 3
        // below, green equal and blue 5 above its target; colour 2 is at its
        // target; colour 63 rises in every channel; colour 64 is not touched.
        {"fade step: one step toward the target",
         kFadeStep,
         true,
         5,
         0,
         kBack,
         palette({{0, 0x7FFF}, {1, 0x5145}, {2, 0x1234}}) + std::vector<Poke>{{kPalette + 0x80, 0x5555, 2}} +
             target({{0, 0x7FFF}, {1, 0x3D48}, {2, 0x1234}, {63, 0x7FFF}}),
         {{kPalette, 0x7BDE, 2},
          {kPalette + 2, 0x4D46, 2},
          {kPalette + 4, 0x1234, 2},
          {kPalette + 0x7E, 0x0421, 2},
          {kPalette + 0x80, 0x5555, 2},
          {kLookupNote, 5, 4}}},
        fade_switch("fade switch: a variant whose word is the join", 0, 0),
        fade_switch("fade switch: case 1", 1, 21),
        fade_switch("fade switch: case 10", 10, 30),
        fade_switch("fade switch: case 11", 11, 180),
        fade_switch("fade switch: case 13 returns into the join", 13, 125),
        fade_switch("fade switch: variant 33", 33, 0),
        wrap("wrap: at most 104 skips the loop", 104, 104),
        wrap("wrap: one subtraction, no back edge", 0x69, 1),
        wrap("wrap: one back edge", 0xD1, 1),
        wrap("wrap: two back edges", 320, 8),
        riser("riser: size 3 rises by 8", 50, 0, 42),
        riser("riser: size 10 rises by 15", 20, 7, 5),
        riser("riser: reaches -10 and stays", -2, 0, -10),
        riser("riser: wraps below -10", -3, 0, 128),
        {"line step: call through r12", kLineStep, true, 7, 0, 21},
    };
    return k;
}

class SummonVfxRoutines : public ModuleRoutines<SummonVfxRoutines> {
protected:
    std::vector<uint32_t> entries_of(const char* name) {
        return run_recording_entries(case_named(cases(), name));
    }
};

const std::vector<RoutineYield> kYields = {{"fade step: one step toward the target", 0x080E4732},
                                           {"fade step: one step toward the target", 0x080E478E},
                                           {"fade switch: case 11", 0x080E53EE},
                                           {"fade switch: case 11", 0x080E5506},
                                           {"wrap: two back edges", 0x080E5936},
                                           {"riser: wraps below -10", 0x080E8008},
                                           {"riser: size 3 rises by 8", 0x080E7FFA},
                                           {"line step: call through r12", 0x080E19FA},
                                           {"effect entry with selector 2", 0x080DFA32},
                                           {"three-axis step: damping 60", 0x080E38EA},
                                           {"placement wrapper: object placement", 0x080E3962},
                                           {"quarter turn: three rows of two", 0x080DFE0C},
                                           {"two-axis step: increment before damping", 0x080E3918}};

QM_MODULE_ROUTINE_TESTS(SummonVfxRoutines, cases(), kYields)

// The switch reaches its cases through the table only, each case calls the
// fade step and goes on to the join; a word that names the join goes there
// at once.
TEST_F(SummonVfxRoutines, SwitchCasesAreReachedThroughTheTable) {
    const std::vector<uint32_t> want11 = {kFadeSwitch, 0x080E5504, kFadeStep, 0x080E550A, kFadeJoin};
    std::vector<uint32_t> got = entries_of("fade switch: case 11");
    got.erase(
        std::remove_if(got.begin(), got.end(), [](uint32_t pc) { return pc > kFadeStep && pc < 0x080E47B8; }),
        got.end());
    EXPECT_EQ(got, want11);
    const std::vector<uint32_t> want13 = {kFadeSwitch, 0x080E5514, kFadeStep, kFadeJoin};
    got = entries_of("fade switch: case 13 returns into the join");
    got.erase(
        std::remove_if(got.begin(), got.end(), [](uint32_t pc) { return pc > kFadeStep && pc < 0x080E47B8; }),
        got.end());
    EXPECT_EQ(got, want13);
    EXPECT_EQ(entries_of("fade switch: a variant whose word is the join"),
              (std::vector<uint32_t>{kFadeSwitch, kFadeJoin}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The wrap loop repeats inside its fragment with the idle marker; every pass
// changes r7, so no pass is skipped.
TEST_F(SummonVfxRoutines, WrapLoopStaysInItsFragment) {
    EXPECT_NE(module_.find("runtime_idle_backedge(0x080E5934u);"), std::string::npos);
    const std::vector<uint32_t> got = entries_of("wrap: two back edges");
    EXPECT_EQ(std::count(got.begin(), got.end(), kWrapLoop), 1);
    EXPECT_EQ(g_cpu.R[7], 8u);
}

// The riser's move goes on into spell_script's fragment natively, by name
// when the branch is taken and by dispatch after the wrap store.
TEST_F(SummonVfxRoutines, RiserHandsOverToSpellScript) {
    EXPECT_NE(module_.find("TARNWICK_TAIL_CALL(gf_spell_script_indirect_bx_branch_entry_init);"),
              std::string::npos);
    for (const char* name : {"riser: size 3 rises by 8", "riser: wraps below -10"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(entries_of(name), (std::vector<uint32_t>{kCaller, kRiser, kRiserStep}));
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
    }
}

// The call through r12 pushes nothing: the scaling routine returns by a
// branch to r12 and the return point is entered by dispatch.
TEST_F(SummonVfxRoutines, CallThroughR12ReturnsByDispatch) {
    EXPECT_EQ(entries_of("line step: call through r12"),
              (std::vector<uint32_t>{kLineStep, kScaling, kLineStepReturn}));
    EXPECT_EQ(g_cpu.R[12], kLineStepReturn | 1u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The byte-halving copy runs its 288 rows natively (too many steps for the
// step-by-step cases) and ends as the interpreter does: registers, status,
// cycles, and every destination byte the second of its source pair, also for
// odd strides of either sign.
TEST_F(SummonVfxRoutines, ByteHalvingCopyKeepsTheSecondOfEachPair) {
    EXPECT_NE(module_.find("goto L_080DF9F2;"), std::string::npos);
    for (int32_t stride : {40, -41, 41}) {
        SCOPED_TRACE(stride);
        const uint32_t rows = 288, span = 288 * 41;
        const uint32_t source = stride > 0 ? 0x02010000u : 0x02010000u + span;
        const uint32_t destination = stride > 0 ? 0x02020000u : 0x02020000u + span;
        std::vector<Poke> before;
        for (uint32_t a = 0x02010000; a < 0x02010000 + 2 * span; a += 4) {
            const uint32_t n = a - 0x02010000;
            before.push_back({a, (n * 7 + 3) * 0x01010101u ^ 0x00FF00FFu * (n / 4 % 3), 4});
        }
        const Case c{
            "byte-halving copy", kHalvingCopy, true,       source, destination,     kBack, before, {},
            0x55550000,          false,        0x44440000, -1,     uint32_t(stride)};

        gba::GbaBus bus;
        attach_rom(bus, rom_);
        prepare(bus, c);
        caller_state(c);
        armv4t::CPUState st = state_from_cpu(c.entry, c.thumb);
        uint64_t cycles = 0;
        for (int n = 0; n < 400000 && st.r[15] != kReturnPoint; ++n) cycles += interpret_one(st, bus);
        ASSERT_EQ(st.r[15], kReturnPoint);

        entries_.clear();
        g_runtime_fn_entry_hook = entry_probe;
        run_native(c);
        // The run is longer than a frame: at each start of a vertical blank
        // the fragments yield, and the run goes on from where it stopped.
        int yields = 0;
        for (; yields < 8 && g_cpu.R[15] != kReturnPoint; ++yields) runtime_dispatch(g_cpu.R[15]);
        g_runtime_fn_entry_hook = nullptr;
        ASSERT_EQ(g_cpu.R[15], kReturnPoint);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], st.r[r]) << "r" << r;
        EXPECT_EQ(g_cpu.cpsr, armv4t::cpsr_pack(st.cpsr));
        EXPECT_EQ(g_runtime_cycles - start_cycles_, cycles);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
        // The first row starts natively at the entry and runs its column
        // loop inside the loop head's fragment.
        ASSERT_GE(entries_.size(), 3u);
        EXPECT_EQ(std::vector<uint32_t>(entries_.begin(), entries_.begin() + 3),
                  (std::vector<uint32_t>{kHalvingCopy, 0x080DF9E6, 0x080DF9F2}));
        EXPECT_EQ(g_cpu.R[1], 40u);
        for (uint32_t i = 0; i < rows; ++i) {
            const int32_t offset = int32_t(i) * stride;
            for (uint32_t k = 0; k < 20; ++k) {
                const uint32_t want = bus.read8(source + uint32_t(offset) + 2 * k + 1);
                const uint32_t at = destination + uint32_t(offset / 2) + k;
                ASSERT_EQ(bus_->read8(at), want) << "row " << i << " byte " << k;
                ASSERT_EQ(bus.read8(at), want) << "row " << i << " byte " << k << " (reference)";
            }
        }
    }
}

}  // namespace
