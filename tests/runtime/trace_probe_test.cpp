// The trace's abort probes. Their switches are read from the environment
// once per process, so every case runs in a fresh process (the "threadsafe"
// death-test style re-executes the test binary) that sets its variables,
// arms the ring and then feeds it events.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fragments.h"

namespace {

class TraceProbeDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Sets the variables, re-runs the arming test and starts from frame 0.
    static void arm(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) setenv(name, value, 1);
        frag::reset();
        runtime_trace_reset();
        g_runtime_vblank_starts = 0;
    }
    static void branch(uint32_t pc) { runtime_trace_event(RUNTIME_TRACE_BRANCH, pc, pc - 8, 0, 0); }
    static void write(uint32_t addr, uint32_t value, uint32_t width) {
        runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100, addr, value, width);
    }
};

TEST_F(TraceProbeDeathTest, BranchCountAbortsAtTheNPlusFirstBranch) {
    EXPECT_DEATH(
        {
            arm({{"TARNWICK_ABORT_AFTER_BRANCHES", "2"}});
            if (!runtime_trace_enabled()) std::exit(3);
            branch(0x08000010);
            branch(0x08000020);
            std::fputs("two branches passed\n", stderr);
            branch(0x08000030);
            std::exit(0);
        },
        "two branches passed\nruntime_trace: branch abort at pc=0x08000030 target=0x08000028\n"
        "runtime_trace: last 3 event\\(s\\)\n");
}

TEST_F(TraceProbeDeathTest, BranchPcAborts) {
    EXPECT_DEATH(
        {
            arm({{"TARNWICK_ABORT_ON_BRANCH_PC", "0x08000020"}});
            branch(0x08000010);
            branch(0x08000020);
            std::exit(0);
        },
        "runtime_trace: branch-pc abort at pc=0x08000020 target=0x08000018\n");
}

TEST_F(TraceProbeDeathTest, WatchedWriteFromItsFrameAtAnyWidth) {
    EXPECT_DEATH(
        {
            arm({{"TARNWICK_ABORT_ON_MEM_WRITE_ADDR", "0x03001230"},
                 {"TARNWICK_ABORT_ON_MEM_WRITE_MIN_FRAME", "0x10"},
                 {"TARNWICK_TRACE_DUMP_DEPTH", "2"}});
            write(0x03001230, 7, 4);  // before frame 16: ignored
            g_runtime_vblank_starts = 16;
            write(0x03001234, 7, 4);  // another address
            write(0x03001230, 9, 1);  // a byte store to the watched address
            std::exit(0);
        },
        "runtime_trace: mem-write-addr abort pc=0x08000100 addr=0x03001230 value=0x00000009 width=1 "
        "\\(vblanks=16\\)\nruntime_trace: last 2 event\\(s\\)\n");
}

TEST_F(TraceProbeDeathTest, WatchedWriteWithAValue) {
    EXPECT_DEATH(
        {
            arm({{"TARNWICK_ABORT_ON_MEM_WRITE_ADDR", "0x03001230"},
                 {"TARNWICK_ABORT_ON_MEM_WRITE_VALUE", "0xBEEF"}});
            write(0x03001230, 0xBEEE, 2);
            write(0x03001230, 0xBEEF, 2);
            std::exit(0);
        },
        "mem-write-addr abort pc=0x08000100 addr=0x03001230 value=0x0000BEEF width=2");
}

TEST_F(TraceProbeDeathTest, BiosWriteAndHighRead) {
    EXPECT_DEATH(
        {
            arm({{"TARNWICK_ABORT_ON_BIOS_WRITE", ""}});
            write(0x02000000, 1, 4);
            write(0x00003FFC, 2, 4);
            std::exit(0);
        },
        "runtime_trace: generated BIOS-region write pc=0x08000100 addr=0x00003FFC value=0x00000002 width=4\n"
        "runtime_trace: last 2 event\\(s\\)\n");
    EXPECT_DEATH(
        {
            arm({{"TARNWICK_ABORT_ON_MEM_READ_HIGH", "1"}});
            g_cpu.R[15] = 0x08000200;
            // Reads below 0x0E000000 are not traced; this one is.
            runtime_trace_event(RUNTIME_TRACE_MEM_READ, 0x08000200, 0x0E000010, 0xFF, 1);
            std::exit(0);
        },
        "runtime_trace: high mem-read abort pc=0x08000200 addr=0x0E000010 value=0x000000FF width=1\n");
}

}  // namespace
