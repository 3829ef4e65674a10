/*
 * Drives the memory trace directly on small arrays that stand for guest memory. Opening sets the
 * file and the address window, regions tie an array to a guest address, and each pass compares the
 * arrays with the shadow of the pass before. The trace is closed before its file is compared.
 */
#include "session/memory_trace.h"

#include <gtest/gtest.h>

#include <string>

#include "debug_session/debug_client.h"
#include "support/scratch_dir.h"

TEST(MemoryTrace, RegionsFollowTheWindow) {
    const qmtest::TempDir dir("qm_trace_regions");
    const std::string path = dir.str("trace");
    uint8_t ewram[16] = {}, iwram[16] = {};
    tarnwick::MemoryTrace t;
    ASSERT_TRUE(t.open(path, 0x03000000, 0x03007FFF));
    t.add_trace_region(0x02000000, ewram, sizeof ewram);
    t.add_trace_region(0x03000000, iwram, sizeof iwram);
    // The region at 0x02000000 ends at 0x0200000F, wholly below the window, so only the second is
    // kept.
    EXPECT_EQ(t.region_count(), 1u);

    // Below LO: nothing reported, but a region spanning both bounds is kept.
    tarnwick::MemoryTrace inverted;
    // LO lies above HI, so no address is inside both bounds, not even the changed byte at
    // 0x03000005.
    ASSERT_TRUE(inverted.open(path + "b", 0x03000008, 0x03000004));
    inverted.add_trace_region(0x03000000, iwram, sizeof iwram);
    EXPECT_EQ(inverted.region_count(), 1u);
    inverted.trace_changes();
    iwram[5] = 9;
    inverted.trace_changes();
    inverted.close();
    EXPECT_EQ(qmtest::slurp(path + "b"), "");
    iwram[5] = 0;
}

TEST(MemoryTrace, LinesStartAtTheSecondPass) {
    const qmtest::TempDir dir("qm_trace_lines");
    const std::string path = dir.str("trace");
    uint8_t mem[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    tarnwick::MemoryTrace t;
    ASSERT_TRUE(t.open(path, 0x03000002, 0x03000006));
    t.add_trace_region(0x03000000, mem, sizeof mem);
    t.trace_changes();  // fills the shadow only
    mem[0] = 5;         // outside the window
    mem[3] = 0xAB;
    mem[4] = 7;
    mem[4] = 0;  // back to its old value: no change seen
    t.trace_changes();
    mem[3] = 0xAC;
    t.trace_changes();
    t.close();
    // Passes count from 0, so the first reported change has f 1. The second line's old value is
    // 0xab because the shadow moves on with each pass.
    EXPECT_EQ(qmtest::slurp(path),
              "{\"f\":1,\"adr\":\"0x03000003\",\"old\":\"0x00\",\"val\":\"0xab\"}\n"
              "{\"f\":2,\"adr\":\"0x03000003\",\"old\":\"0xab\",\"val\":\"0xac\"}\n");
}
