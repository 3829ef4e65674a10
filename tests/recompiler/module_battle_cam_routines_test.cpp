// The battle_cam routines whose steps are given instruction by instruction,
// end to end: the project's own assembly of each stands at its address in the
// synthetic image of module_battle_cam_image.s, the build recompiles it with
// the rows and facts of module_battle_cam_manifest/ and compiles the
// fragments into this test. Each case enters a routine the way a caller's BL
// does and runs it against the reference interpreter instruction by
// instruction.
#include <gtest/gtest.h>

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

}  // namespace
