// The event ring and its dump, the fingerprint ring and its files, and the
// IRQ and SWI logs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fragments.h"
#include "support/scratch_dir.h"

namespace {

// The SWI log reads its switch once, on the first SWI of the process.
const int s_swi_log_env = (setenv("TARNWICK_SWI_LOG", "1", 1), 0);

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Trace : public ::testing::Test {
protected:
    void SetUp() override {
        frag::reset();
        runtime_trace_reset();
        g_runtime_trace_enabled = 1;
    }
    void TearDown() override { g_runtime_trace_enabled = 0; }

    // A fresh fingerprint ring of three instructions: pc 0x08000000 + 2i,
    // r0 = i, at cycle 100 + i.
    static void record_three_fingerprints() {
        g_runtime_insn_trace = 1;
        runtime_fp_reset();
        for (uint32_t i = 0; i < 3; ++i) {
            g_cpu.R[15] = 0x08000000u + 2 * i;
            g_cpu.R[0] = i;
            runtime_set_cycles(100 + i);
            runtime_insn_fp();
        }
        g_runtime_insn_trace = 0;
    }
};

TEST_F(Trace, RingKeepsTheNewest4096AndDumpsOldestFirst) {
    for (uint32_t i = 1; i <= 5000; ++i) runtime_trace_event(RUNTIME_TRACE_DISPATCH, 0x08000000u + i, i, 0, 0);
    static RuntimeTraceEntry out[5000];
    EXPECT_EQ(runtime_trace_copy_recent(out, 5000), 4096u);
    EXPECT_EQ(out[0].seq, 905u);
    EXPECT_EQ(out[4095].seq, 5000u);

    testing::internal::CaptureStderr();
    runtime_trace_dump_recent(10);
    const std::string err = testing::internal::GetCapturedStderr();
    std::istringstream lines(err);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "runtime_trace: last 10 event(s)");
    for (uint32_t seq = 4991; seq <= 5000; ++seq) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind("  #" + std::to_string(seq) + " dispatch pc=0x", 0), 0u) << line;
    }
    EXPECT_FALSE(std::getline(lines, line));

    // Disarmed, nothing is handed out even though events are held.
    g_runtime_trace_enabled = 0;
    EXPECT_EQ(runtime_trace_copy_recent(out, 10), 0u);
}

TEST_F(Trace, DumpLineFormat) {
    g_cpu.cpsr = 0x1F;
    g_cpu.R[0] = 1;
    g_cpu.R[13] = 0x03007F00;
    runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000010, 0x02000000, 0xAB, 2);
    runtime_trace_event(99, 0x08000014, 0, 0, 0);
    testing::internal::CaptureStderr();
    runtime_trace_dump_recent(100);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("runtime_trace: last 2 event(s)\n"), std::string::npos);
    EXPECT_NE(err.find("  #1 mem_w    pc=0x08000010"), std::string::npos) << err;
    EXPECT_NE(err.find(" cpsr=0x0000001F addr=0x02000000"), std::string::npos) << err;
    EXPECT_NE(err.find(" value=0x000000AB aux=0x2 r0=0x00000001 r1=0x00000000"), std::string::npos) << err;
    EXPECT_NE(err.find(" sp=0x03007F00 lr=0x00000000\n"), std::string::npos) << err;
    EXPECT_NE(err.find("  #2 unknown  pc=0x08000014"), std::string::npos) << err;
}

TEST_F(Trace, CallStackEventsCarryTheirCodes) {
    runtime_call_push_return(0x08000100);
    runtime_call_push_return(0x08000200);
    runtime_call_should_return(0x08000300);  // no match
    runtime_call_cancel_return(0x08000200);  // cancel
    runtime_call_push_return(0x08000200);
    runtime_call_should_return(0x08000100);  // deeper entry
    RuntimeTraceEntry out[8];
    ASSERT_EQ(runtime_trace_copy_recent(out, 8), 6u);
    const uint32_t aux[6] = {1, 1, 3, 4, 1, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i].kind, uint32_t(RUNTIME_TRACE_CALL));
        EXPECT_EQ(out[i].aux, aux[i]) << i;
    }
    EXPECT_EQ(out[2].addr, 0x08000200u);  // top entry on a miss
    EXPECT_EQ(out[5].value, 2u);          // depth before the pop
}

TEST_F(Trace, FingerprintFileAndCsv) {
    record_three_fingerprints();
    ASSERT_EQ(runtime_fp_count(), 3u);

    const qmtest::TempDir dir("qm_runtime");
    const auto gfp = dir.path() / "fp.bin";
    EXPECT_EQ(runtime_fp_save_file(gfp.c_str()), 3u);
    const std::string bin = read_file(gfp);
    ASSERT_EQ(bin.size(), 16u + 80u * 3u);
    EXPECT_EQ(bin.substr(0, 4), "GFP1");
    EXPECT_EQ(uint8_t(bin[4]), 80u);
    EXPECT_EQ(uint8_t(bin[8]), 3u);
    EXPECT_EQ(uint8_t(bin[16]), 100u);      // first record's cycles
    EXPECT_EQ(uint8_t(bin[16 + 80 + 8]), 2u);  // second record's pc low byte

    const auto csv = dir.path() / "fp.csv";
    EXPECT_EQ(runtime_fp_save_tail_csv(csv.c_str(), 10), 3u);
    const std::string text = read_file(csv);
    EXPECT_EQ(text.rfind("idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15\n", 0), 0u);
    EXPECT_NE(text.find("\n2,102,0x08000004,0x0000001F,0x00000002,"), std::string::npos) << text;
    EXPECT_EQ(runtime_fp_save_tail_csv(csv.c_str(), 2), 2u);
    EXPECT_EQ(runtime_fp_save_tail_csv(csv.c_str(), 0), 3u);

    uint64_t stamps[4];
    EXPECT_EQ(runtime_fp_query_pc(0x08000002, 4, stamps), 1u);
    EXPECT_EQ(stamps[0], 101u);
    EXPECT_EQ(runtime_fp_save_file(nullptr), 0u);
    EXPECT_EQ(runtime_fp_save_file((dir.path() / "missing/dir/f.bin").c_str()), 0u);
    runtime_fp_reset();
    EXPECT_EQ(runtime_fp_save_file(gfp.c_str()), 0u);
}

// The image a caller writes itself (fp_save) is byte for byte the file the
// ring's own saver writes; an empty ring is the header with a count of 0.
TEST_F(Trace, FingerprintImageIsTheFileBytes) {
    record_three_fingerprints();
    ASSERT_EQ(runtime_fp_count(), 3u);

    const qmtest::TempDir dir("qm_runtime");
    const auto gfp = dir.path() / "fp.bin";
    ASSERT_EQ(runtime_fp_save_file(gfp.c_str()), 3u);
    const std::string file = read_file(gfp);
    ASSERT_EQ(runtime_fp_image(nullptr, 0), file.size());
    std::string image(file.size(), '\0');
    EXPECT_EQ(runtime_fp_image(reinterpret_cast<unsigned char*>(image.data()), image.size()), file.size());
    EXPECT_EQ(image, file);
    // Too small a buffer is left as it is.
    std::string small(file.size() - 1, 'x');
    EXPECT_EQ(runtime_fp_image(reinterpret_cast<unsigned char*>(small.data()), small.size()), file.size());
    EXPECT_EQ(small, std::string(file.size() - 1, 'x'));
    // Taken in pieces of any size (across the header's end and the records'
    // edges), the same bytes; none past the end.
    for (const uint64_t piece : {1u, 7u, 16u, 79u, 80u, 4096u}) {
        SCOPED_TRACE(piece);
        std::string pieces;
        std::string buf(piece, '\0');
        for (uint64_t at = 0;;) {
            const uint64_t got = runtime_fp_image_part(at, reinterpret_cast<unsigned char*>(buf.data()), piece);
            if (got == 0) break;
            pieces.append(buf, 0, got);
            at += got;
        }
        EXPECT_EQ(pieces, file);
    }

    runtime_fp_reset();
    std::string empty(16, 'x');
    EXPECT_EQ(runtime_fp_image(reinterpret_cast<unsigned char*>(empty.data()), empty.size()), 16u);
    EXPECT_EQ(empty, std::string("GFP1\x50\0\0\0\0\0\0\0\0\0\0\0", 16));
}

TEST_F(Trace, IrqAndSwiLogsAsCsv) {
    const qmtest::TempDir dir("qm_runtime");
    const uint32_t before = runtime_irq_log_count();
    runtime_set_cycles(1234);
    runtime_irq_log_record(0x0001, 0x08000100, 0x1F);
    EXPECT_EQ(runtime_irq_log_count(), before + 1);
    const auto irq_csv = dir.path() / "irq.csv";
    EXPECT_EQ(runtime_irq_log_save_file(irq_csv.c_str()), before + 1);
    const std::string irq = read_file(irq_csv);
    EXPECT_EQ(irq.rfind("seq,cycles,src,ret,cpsr,from_halt\n", 0), 0u);
    EXPECT_NE(irq.find("," + std::to_string(1234) + ",0x0001,0x08000100,0x0000001f,0\n"), std::string::npos) << irq;
    RuntimeIrqLogEntry last;
    EXPECT_EQ(runtime_irq_log_copy_recent(&last, 1), 1u);
    EXPECT_EQ(last.source, 1u);

    // A SWI serviced at high level is still logged with its arguments.
    g_bios_hle_hook = [](uint32_t, uint32_t) { return 1; };
    g_cpu.cpsr = ARM_MODE_SYS | CPSR_T_BIT;
    g_cpu.R[15] = 0x08000202;
    g_cpu.R[0] = 10;
    g_cpu.R[1] = 11;
    g_cpu.R[2] = 12;
    g_cpu.R[14] = 0x08000301;
    runtime_set_cycles(77);
    runtime_swi(0x0B);
    const auto swi_csv = dir.path() / "swi.csv";
    ASSERT_GE(runtime_swi_log_save_file(swi_csv.c_str()), 1u);
    const std::string swi = read_file(swi_csv);
    EXPECT_EQ(swi.rfind("seq,cycles,imm,ret,r0,r1,r2,lr,iwflags\n", 0), 0u);
    EXPECT_NE(swi.find(",77,11,0x08000202,0x0000000a,0x0000000b,0x0000000c,0x08000301,0x00000000\n"), std::string::npos)
        << swi;
    EXPECT_EQ(runtime_swi_log_save_file(nullptr), 0u);
}

}  // namespace
