// The battle_cam routines whose steps are given instruction by instruction,
// end to end: the project's own assembly of each stands at its address in the
// synthetic image of module_battle_cam_image.s, the build recompiles it with
// the rows and facts of module_battle_cam_manifest/ and compiles the
// fragments into this test. Each case enters a routine the way a caller's BL
// does and runs it against the reference interpreter instruction by
// instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "routine_run.h"

namespace {

using namespace qmtest;

// The decoder's state in registers: r0 the halfword stream, r2 the valid
// bits of the buffer r3 minus 16, r5 the pixel value in bits 25-31, r11 the
// field mask 7. One code is decoded by a BL to the dispatch subroutine.
constexpr uint32_t kDispatch = 0x080B520C;
constexpr uint32_t kStream = 0x02000100;
constexpr uint32_t kRefill = 0xBEEF;  // the next halfword of the stream

constexpr uint32_t v(uint32_t value) {
    return value << 25;
}

struct Code {
    const char* name;
    uint32_t buffer, valid;  // r3, r2
    uint32_t before, after;  // the pixel value
    uint32_t want_buffer;
    bool refills;
};
const Code kCodes[] = {
    {"code, repeat at index 0", 0xABCD0000, 10, 77, 77, 0xABCD0000 >> 2, false},
    {"code, repeat at index 4", 0xABCD0004, 10, 77, 77, 0xABCD0004 >> 2, false},
    {"code, step of 1 wraps 127 to 0", 0x00000001, 4, 127, 0, 0, false},
    {"code, step of -1 wraps 0 to 127", 0x00000005, 4, 0, 127, 0, false},
    {"code, step of -2 with a refill", 0x0000000D, 2, 5, 3, kRefill << 14, true},
    {"code, 8 bits, s = 1 and m = 15 subtract 26", 0x000000FB, 8, 30, 4, 0, false},
    {"code, 8 bits, s = 0 and m = 0 add 11", 0x00000003, 8, 120, 3, 0, false},
    {"code, 6 bits up by 3 + 7 wraps", 0x0000003A, 6, 120, 2, 0, false},
    {"code, 6 bits down by 3 wraps", 0x00000006, 6, 1, 126, 0, false},
    {"code, literal 42 with a refill", 0x00000157, 3, 99, 42, kRefill << 9, true},
    {"code, literal 127", 0x000003FF, 10, 0, 127, 0, false},
};

using Case = RoutineCase;

// The signed byte pair leaf and the two output words its cases use.
constexpr uint32_t kPairLeaf = 0x080B7410;
constexpr uint32_t kFirstOut = 0x02000200;
constexpr uint32_t kSecondOut = 0x02000208;

// The entity projection, the guest memory of its cases, and the two words
// its stand-ins write: the camera set-up's call count and the product.
constexpr uint32_t kProjection = 0x080B7F20;
constexpr uint32_t kProductReturn = 0x080B7F5C;
constexpr uint32_t kEntity = 0x02000500;
constexpr uint32_t kObject = 0x02000600;
constexpr uint32_t kPoint = 0x02000700;
constexpr uint32_t kCameraCalls = 0x02000400;
constexpr uint32_t kProduct = 0x02000404;

// clang-format off
const std::vector<Case>& cases() {
    static const std::vector<Case> k = [] {
        std::vector<Case> k;
        for (const Code& c : kCodes) {
            // The caller is the decoder's ARM tile loop.
            k.push_back({c.name, kDispatch, false, kStream, 0x02000F00, c.refills ? kStream + 2 : kStream,
                         {{kStream, kRefill, 2}}, {}, 0x55550000, true, c.buffer, int64_t(c.want_buffer),
                         c.valid, 0xAAAA0000, 20000, {{5, v(c.before)}, {11, 7}}});
        }
        // The fixed call: the routine of the ROM word gets the other ROM
        // word (0x1230) and 16 (the stand-in adds them) and returns through
        // the veneer straight to the BL site.
        k.push_back({"fixed call through the r3 veneer", 0x080B63B0, true, 7, 9, 0x1240});
        // The empty routine: every register as it came.
        k.push_back({"empty routine", 0x080B5E10, true, 0x1234, 0x5678, 0x1234});
        k.push_back({"empty routine to ARM", 0x080B5E10, true, 0x4321, 0, 0x4321, {}, {}, 0x55550000, true});
        // The signed byte pair leaf: r1 and r2 name two output words that
        // hold a marker before the call; each takes a whole sign-extended
        // word. On return r0 = 2 * index + 1 and r3 = the second byte.
        const auto pair = [](const char* name, uint32_t index, uint32_t first, uint32_t second,
                             bool arm_return = false) {
            return Case{name, kPairLeaf, true, index, kFirstOut, 2 * index + 1,
                        {{kFirstOut, 0x5A5A5A5A, 4}, {kSecondOut, 0xA5A5A5A5, 4}},
                        {{kFirstOut, first, 4}, {kSecondOut, second, 4}}, 0x55550000, arm_return, 0x44440000,
                        int64_t(second), kSecondOut};
        };
        k.push_back(pair("byte pair 0: 5 and -5", 0, 5, 0xFFFFFFFB));
        k.push_back(pair("byte pair 1: -128 and 127", 1, 0xFFFFFF80, 127));
        k.push_back(pair("byte pair 2: -1 and 0, to ARM", 2, 0xFFFFFFFF, 0, true));
        // Both outputs at one word: the second byte is the one left there.
        k.push_back({"byte pair 1 into one word", kPairLeaf, true, 1, kFirstOut, 3, {{kFirstOut, 0x5A5A5A5A, 4}},
                     {{kFirstOut, 127, 4}}, 0x55550000, false, 0x44440000, 127, kFirstOut});
        // The entity projection of combatant 3: its record (the lookup's
        // stand-in puts it at 0x02000300 + 16 * id) names the entity E,
        // whose word +0x40 names its first display object T for the
        // accessor's stand-in. The projection's stand-in copies the point
        // into O and answers its third word as the scale; the product of
        // the scale and T's scale word +0x18 is dropped (its stand-in keeps
        // it at 0x02000404) and the routine answers 0.
        const auto projection = [](const char* name, uint32_t x, uint32_t y, uint32_t z, uint32_t scale,
                                   uint32_t product, bool arm_return = false) {
            return Case{name, kProjection, true, 3, kPoint, 0,
                        {{0x02000330, kEntity, 4}, {kEntity + 8, x, 4}, {kEntity + 12, y, 4},
                         {kEntity + 16, z, 4}, {kEntity + 0x40, kObject, 4}, {kObject + 0x18, scale, 4},
                         {kPoint, 0x5A5A5A5A, 4}, {kProduct, 0x77777777, 4}},
                        {{kPoint, x, 4}, {kPoint + 4, y, 4}, {kPoint + 8, z, 4}, {kCameraCalls, 1, 4},
                         {kProduct, product, 4}},
                        0x55550000, arm_return};
        };
        k.push_back(projection("projection, point and half scale", 0x00030000, 0xFFFE8000, 0x00040000,
                               0x00008000, 0x00020000));
        k.push_back(projection("projection, depth outside the limits", 0x00010000, 0x00020000, 0, 0x00008000, 0));
        k.push_back(projection("projection, scale -1.0, to ARM", 0xFFFF0000, 0, 0x00020000, 0xFFFF0000,
                               0xFFFE0000, true));
        return k;
    }();
    return k;
}
// clang-format on

class BattleCamRoutines : public ModuleRoutines<BattleCamRoutines> {};

const std::vector<RoutineYield> kYields = {
    {"code, step of 1 wraps 127 to 0", 0x080B5210},  // the load into pc
    {"code, literal 42 with a refill", 0x080B535C},  // inside the refill
    {"fixed call through the r3 veneer", 0x080B63B4},
    {"byte pair 1: -128 and 127", 0x080B7416},  // between the two loads
    {"projection, point and half scale", 0x080B7F40},  // inside the copy of the position
    {"projection, scale -1.0, to ARM", 0x080B7F56},    // just before the call through r12
};

QM_MODULE_ROUTINE_TESTS(BattleCamRoutines, cases(), kYields)

// Each code reaches its handler's fragment through the working table, leaves
// the pixel value the code states, and the refill fragment runs only when the
// buffer falls below 16 bits.
TEST_F(BattleCamRoutines, CodesEnterTheirHandlersThroughTheTable) {
    for (size_t i = 0; i < std::size(kCodes); ++i) {
        const Code& code = kCodes[i];
        SCOPED_TRACE(code.name);
        entries_.clear();
        g_runtime_fn_entry_hook = entry_probe;
        run_native(cases()[i]);
        g_runtime_fn_entry_hook = nullptr;
        ASSERT_GE(entries_.size(), 2u);
        EXPECT_EQ(entries_[0], kDispatch);
        const uint32_t handler = entries_[1];
        EXPECT_EQ(bus_->read32(0x080B5218 + 4 * (code.buffer & 7)), handler);
        EXPECT_EQ(entries_.size(), code.refills ? 3u : 2u);
        EXPECT_EQ(g_cpu.R[5], v(code.after));
    }
}

// The product routine comes back through r12 into the fragment of its own
// return point, after the fragment that makes the call.
TEST_F(BattleCamRoutines, ProductReturnsThroughR12IntoItsFragment) {
    const Case& c = case_named(cases(), "projection, point and half scale");
    const std::vector<uint32_t>& entries = run_recording_entries(c);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), kProjection);
    const auto call = std::find(entries.begin(), entries.end(), 0x080B7F52u);
    ASSERT_NE(call, entries.end());
    EXPECT_NE(std::find(call, entries.end(), kProductReturn), entries.end());
    EXPECT_EQ(g_cpu.R[0], 0u);
}

}  // namespace
