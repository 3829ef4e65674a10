// The overworld_map routines whose steps are given closely enough to write
// them, end to end: the project's own assembly of each stands at its address
// in the synthetic image of module_overworld_map_image.s, the build
// recompiles it with the rows and facts of module_overworld_map_manifest/
// and compiles the fragments into this test. Each case enters a routine the
// way a caller's BL does and runs it against the reference interpreter
// instruction by instruction.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "routine_run.h"

namespace {

using namespace qmtest;

constexpr uint32_t kBack = kReturnPoint | 1u;  // what a pop into r0 leaves there

// The image's RAM (see its header).
constexpr uint32_t kObjectA = 0x02000100, kSwayObject = 0x02000200, kStepObject = 0x02000300;
constexpr uint32_t kFixedBlock = 0x02000800, kActingSlot = kFixedBlock + 500;
constexpr uint32_t kEngine19Calls = 0x02000F00, kEngine19R0 = 0x02000F04, kEngine19R1 = 0x02000F08;
constexpr uint32_t kEngine43Calls = 0x02000F10, kEngine43R0 = 0x02000F14;

constexpr uint32_t kWave = 0x02000000, kWavePtr = 0x02000F80, kDma = 0x02000FC0, kDmaDest = 0x02000FD0;
constexpr uint32_t kControl = 0x84400003;  // the control word of the image

// Entry points.
constexpr uint32_t kLineRearm = 0x080944EC;
constexpr uint32_t kBehaviourSwitch = 0x08093A6C, kFactorStep = 0x08098184, kSway = 0x080992F0;

constexpr uint32_t kLimit = 0x00010000;  // the factor step's L in the image
constexpr uint32_t kCentre = 0x00500000;

constexpr uint32_t behaviour_word(uint32_t code) {
    return 0x0B000000 | code;
}

std::vector<Poke> operator+(std::vector<Poke> a, const std::vector<Poke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The switch hands A and the word to engine thunk #19 once.
std::vector<Poke> engine_19_saw(uint32_t word) {
    return {{kEngine19Calls, 1, 4}, {kEngine19R0, kObjectA, 4}, {kEngine19R1, word, 4}};
}

// Word +24 and +28 of the stepped object, and one engine call with it.
std::vector<Poke> stepped(uint32_t v) {
    return {{kStepObject + 24, v, 4},
            {kStepObject + 28, v, 4},
            {kEngine43Calls, 1, 4},
            {kEngine43R0, kStepObject, 4}};
}

// The sway object at phase p; after the call x and the new phase.
std::vector<Poke> sway_at(uint32_t p) {
    return {{kSwayObject + 56, kCentre, 4}, {kSwayObject + 100, p, 2}, {kSwayObject + 8, 0x7777, 4}};
}
std::vector<Poke> swayed(uint32_t x, uint32_t phase) {
    return {{kSwayObject + 8, x, 4}, {kSwayObject + 100, phase, 2}, {kSwayObject + 56, kCentre, 4}};
}

// The wave block with front index k and three words at the head of each
// table; the channel's control halfword all ones.
std::vector<Poke> wave(uint32_t k) {
    return {{kWavePtr, kWave, 4},      {kWave + 3840, k, 1},      {kWave, 0x1111, 4},
            {kWave + 4, 0x2222, 4},    {kWave + 8, 0x3333, 4},    {kWave + 1920, 0xAAAA, 4},
            {kWave + 1924, 0xBBBB, 4}, {kWave + 1928, 0xCCCC, 4}, {kDma + 8, 0xFFFF0000, 4}};
}

// clang-format off
std::vector<RoutineCase> rearm_cases() {
    return {
        // The destination gets the front table's words 0-2 in turn (the last
        // stays); the channel gets the table's second record on.
        {.name = "re-arm, table 0 in front", .entry = kLineRearm, .thumb = true, .r0 = 0, .r1 = 0,
         .want_r0 = kWave + 12, .before = wave(0),
         .after = {{kDmaDest, 0x3333, 4}, {kDma, kWave + 12, 4}, {kDma + 4, kDmaDest, 4}, {kDma + 8, kControl, 4}},
         .want_r3 = 0x44440000},
        {.name = "re-arm, table 1 in front", .entry = kLineRearm, .thumb = true, .r0 = 0, .r1 = 0,
         .want_r0 = kWave + 1932, .before = wave(1),
         .after = {{kDmaDest, 0xCCCC, 4}, {kDma, kWave + 1932, 4}, {kDma + 4, kDmaDest, 4}, {kDma + 8, kControl, 4}}},
        // Back to an ARM caller through bx lr.
        {.name = "re-arm to ARM", .entry = kLineRearm, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = kWave + 12,
         .before = wave(0), .after = {{kDma, kWave + 12, 4}}, .arm_return = true},
    };
}

std::vector<RoutineCase> switch_cases() {
    std::vector<RoutineCase> k;
    // Codes 1-5 and 7 replace the word by their case's ROM word.
    for (uint32_t code : {1u, 2u, 3u, 4u, 5u, 7u}) {
        static const char* const names[] = {"", "code 1", "code 2", "code 3", "code 4", "code 5", "", "code 7"};
        k.push_back({.name = names[code], .entry = kBehaviourSwitch, .thumb = true, .r0 = kObjectA, .r1 = code,
                     .want_r0 = kBack, .after = engine_19_saw(behaviour_word(code))});
    }
    // Code 6 links A to the acting slot's object first, 0 for an empty slot.
    k.push_back({.name = "code 6", .entry = kBehaviourSwitch, .thumb = true, .r0 = kObjectA, .r1 = 6,
                 .want_r0 = kBack, .before = {{kActingSlot, 3, 4}},
                 .after = engine_19_saw(behaviour_word(6)) + std::vector<Poke>{{kObjectA + 104, 0x300, 4}}});
    k.push_back({.name = "code 6, acting slot empty", .entry = kBehaviourSwitch, .thumb = true, .r0 = kObjectA,
                 .r1 = 6, .want_r0 = kBack, .before = {{kObjectA + 104, 0xDEAD, 4}},
                 .after = engine_19_saw(behaviour_word(6)) + std::vector<Poke>{{kObjectA + 104, 0, 4}}});
    // Any other value goes to the engine unchanged (the range test is
    // unsigned).
    for (uint32_t word : {0u, 8u, 0xFFFFFFFFu, 0x12345678u}) {
        k.push_back({.name = word == 0 ? "code 0" : word == 8 ? "code 8" : word == 0xFFFFFFFF ? "code -1" : "a behaviour word",
                     .entry = kBehaviourSwitch, .thumb = true, .r0 = kObjectA, .r1 = word, .want_r0 = kBack,
                     .before = {{kObjectA + 104, 0xBEEF, 4}},
                     .after = engine_19_saw(word) + std::vector<Poke>{{kObjectA + 104, 0xBEEF, 4}}});
    }
    return k;
}

std::vector<RoutineCase> factor_cases() {
    return {
        // No object: back at once, no engine call.
        {.name = "no object", .entry = kFactorStep, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = kBack,
         .after = {{kEngine43Calls, 0, 4}}},
        // The first of v + 0x1000, v + 0x2000, ... above L; at least one step.
        {.name = "from 0", .entry = kFactorStep, .thumb = true, .r0 = kStepObject, .r1 = 0, .want_r0 = kBack,
         .after = stepped(kLimit + 0x1000)},
        {.name = "from L", .entry = kFactorStep, .thumb = true, .r0 = kStepObject, .r1 = 0, .want_r0 = kBack,
         .before = {{kStepObject + 24, kLimit, 4}}, .after = stepped(kLimit + 0x1000)},
        {.name = "from 0xFFF", .entry = kFactorStep, .thumb = true, .r0 = kStepObject, .r1 = 0, .want_r0 = kBack,
         .before = {{kStepObject + 24, 0xFFF, 4}}, .after = stepped(0x10FFF)},
        {.name = "from -2.0", .entry = kFactorStep, .thumb = true, .r0 = kStepObject, .r1 = 0, .want_r0 = kBack,
         .before = {{kStepObject + 24, 0xFFFE0000, 4}}, .after = stepped(kLimit + 0x1000)},
        // Past L already: the words stay, the engine is still called.
        {.name = "past L", .entry = kFactorStep, .thumb = true, .r0 = kStepObject, .r1 = 0, .want_r0 = kBack,
         .before = {{kStepObject + 24, kLimit + 1, 4}, {kStepObject + 28, 0x7777, 4}},
         .after = {{kStepObject + 24, kLimit + 1, 4}, {kStepObject + 28, 0x7777, 4}, {kEngine43Calls, 1, 4},
                   {kEngine43R0, kStepObject, 4}}},
    };
}

// The sine stand-in gives back p << 9 and the product is bits 16-47, so x =
// centre + 4 x (p << 9) = centre + (p << 11).
std::vector<RoutineCase> sway_cases() {
    return {
        {.name = "phase 0", .entry = kSway, .thumb = true, .r0 = kSwayObject, .r1 = 0, .want_r0 = kBack,
         .before = sway_at(0), .after = swayed(kCentre, 1)},
        {.name = "phase 5", .entry = kSway, .thumb = true, .r0 = kSwayObject, .r1 = 0, .want_r0 = kBack,
         .before = sway_at(5), .after = swayed(kCentre + (5u << 11), 6)},
        {.name = "phase 127 wraps to 0", .entry = kSway, .thumb = true, .r0 = kSwayObject, .r1 = 0, .want_r0 = kBack,
         .before = sway_at(127), .after = swayed(kCentre + (127u << 11), 0)},
        {.name = "phase -1", .entry = kSway, .thumb = true, .r0 = kSwayObject, .r1 = 0, .want_r0 = kBack,
         .before = sway_at(0xFFFF), .after = swayed(kCentre - 0x800, 0)},
        {.name = "phase -129", .entry = kSway, .thumb = true, .r0 = kSwayObject, .r1 = 0, .want_r0 = kBack,
         .before = sway_at(0xFF7F), .after = swayed(kCentre - (129u << 11), 0)},
        // Below the stated range the remainder keeps the sign of p + 129.
        {.name = "phase -130", .entry = kSway, .thumb = true, .r0 = kSwayObject, .r1 = 0, .want_r0 = kBack,
         .before = sway_at(0xFF7E), .after = swayed(kCentre - (130u << 11), 0xFFFF)},
        {.name = "phase 32767", .entry = kSway, .thumb = true, .r0 = kSwayObject, .r1 = 0, .want_r0 = kBack,
         .before = sway_at(0x7FFF), .after = swayed(kCentre + (32767u << 11), 0)},
    };
}
// clang-format on

const std::vector<RoutineCase>& cases() {
    static const std::vector<RoutineCase> k = [] {
        std::vector<RoutineCase> all = rearm_cases();
        for (const auto& group : {switch_cases(), factor_cases(), sway_cases()})
            all.insert(all.end(), group.begin(), group.end());
        return all;
    }();
    return k;
}

class OverworldMapRoutines : public ModuleRoutines<OverworldMapRoutines> {};

// Pcs without rows: in the re-arm's copy, before the switch's jump, inside case 6's lookup, in the
// stepping loop, between the sway's product and its store, and inside the
// ARM product routine.
const std::vector<RoutineYield> kYields = {
    {"re-arm, table 1 in front", 0x08094518},
    {"code 2", 0x08093A78},
    {"code 6", 0x08093AB4},
    {"from -2.0", 0x0809819C},
    {"phase 5", 0x08099308},
    {"phase 5", 0x08300008},
    {"phase -130", 0x08099322},
};

QM_MODULE_ROUTINE_TESTS(OverworldMapRoutines, cases(), kYields)

// The stepping loop runs inside its head's fragment and reports every pass
// as idle, entering no fragment but the four of the routine.
TEST_F(OverworldMapRoutines, SteppingLoopReportsEveryBackEdgeAsIdle) {
    const size_t at = module_.find("void gf_overworld_map_indirect_bx_branch_layer_accum(void) {");
    ASSERT_NE(at, std::string::npos);
    const std::string f = module_.substr(at, module_.find("\n}\n", at) - at);
    EXPECT_NE(f.find("runtime_idle_backedge(0x08098198u);"), std::string::npos) << f;
    run_recording_entries(factor_cases()[4]);  // from -2.0
    EXPECT_EQ(entries_, (std::vector<uint32_t>{0x08098184, 0x08098198, 0x080981A4, 0x080981A8}));
}

}  // namespace
