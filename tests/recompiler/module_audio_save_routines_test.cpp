// The audio_save routines whose steps are given instruction by instruction,
// end to end: the project's own assembly of each stands at its address in the
// synthetic image of module_audio_save_image.s, the build recompiles it with
// the rows and facts of module_audio_save_manifest/ and compiles the
// fragments into this test. Each case enters a routine the way a caller's BL
// does and runs it against the reference interpreter instruction by
// instruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "armv4t/instr.h"
#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "generated_tables.h"
#include "inputs.h"
#include "runtime/ram_code.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "step_compare.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

constexpr uint32_t kReturnPoint = 0x08000800;     // Thumb
constexpr uint32_t kReturnPointArm = 0x08000810;  // ARM
constexpr uint32_t kModeSys = 0x1F;
constexpr uint32_t kThumbBit = 0x20;
constexpr uint32_t kStack = 0x03007E00;
constexpr uint32_t kScratch = 0x02000000;  // the EWRAM the cases use, cleared for each
constexpr uint32_t kScratchSize = 0x1000;

constexpr uint32_t kRecord = 0x02000100;  // the record clear's block
constexpr uint32_t kEmpty = 0x080FA260;
// The track commands' records: a music player, a track, its stream, an
// instrument table, the command table's RAM copy and the memory-write base
// (the image's literal).
constexpr uint32_t kPlayer = 0x02000200, kTrack = 0x02000280, kStream = 0x02000300;
constexpr uint32_t kVoices = 0x02000600, kTableCopy = 0x02000800, kByteArea = 0x02000400;
constexpr uint32_t kRomTable = 0x08100000;
constexpr uint32_t kRefused = 0x00000100;  // below EWRAM and below the table: refused

// A track whose stream pointer names `at`, with the flag byte `flags`.
std::vector<Poke> track(uint32_t at, uint32_t flags = 0x80) {
    return {{kTrack + 64, at, 4}, {kTrack, flags, 1}};
}
std::vector<Poke> operator+(std::vector<Poke> a, const std::vector<Poke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    uint32_t entry;
    bool thumb;
    uint32_t r0, r1;
    uint32_t want_r0;
    std::vector<Poke> before = {};  // guest memory set before the call
    std::vector<Poke> after = {};   // guest memory expected after it
    uint32_t r4 = 0x55550000;
    bool arm_return = false;        // lr points at ARM code
    uint32_t r3 = 0x44440000;
    int64_t want_r3 = -1;  // r3 on return, when the case states it
    uint32_t r2 = 0x33330000;
};

std::vector<Poke> filled_record() {
    std::vector<Poke> p;
    for (uint32_t k = 0; k <= 64; k += 4) p.push_back({kRecord + k, 0xA5A5A5A5u, 4});
    p.push_back({kRecord - 4, 0x5A5A5A5Au, 4});
    return p;
}

std::vector<Poke> cleared_record() {
    std::vector<Poke> p;
    for (uint32_t k = 0; k < 64; k += 4) p.push_back({kRecord + k, 0, 4});
    p.push_back({kRecord + 64, 0xA5A5A5A5u, 4});  // the word after the record stays
    p.push_back({kRecord - 4, 0x5A5A5A5Au, 4});
    return p;
}

// clang-format off
const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        // High product: the upper word of the 64-bit unsigned product.
        {"high product, largest operands", 0x080F95E0, true, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE},
        {"high product, 2^16 squared", 0x080F95E0, true, 0x10000, 0x10000, 1},
        {"high product, small operands", 0x080F95E0, true, 5, 7, 0},
        {"high product, sign bit not signed", 0x080F95E0, true, 0x80000000, 2, 1},
        {"high product, zero", 0x080F95E0, true, 0, 0xFFFFFFFF, 0},
        {"high product to an ARM caller", 0x080F95E0, true, 0x12345678, 0x9ABCDEF0, 0x0B00EA4E,
         {}, {}, 0x55550000, true},
        // Record clear: 64 bytes, no more; r0 past them; r4 kept.
        {"record clear", 0x080F9A18, true, kRecord, 0, kRecord + 64, filled_record(), cleared_record()},
        {"record clear, r4 zero", 0x080F9A18, true, kRecord, 0, kRecord + 64, filled_record(), cleared_record(), 0},
        // The veneer: a routine's address is not a pending return, so the
        // routine runs and returns to the BL's return point; the return
        // address itself returns at once.
        {"veneer into the empty routine", 0x080F9EE8, true, 9, 0, 9, {}, {}, 0x55550000, false, kEmpty | 1u},
        {"veneer as the routine's return", 0x080F9EE8, true, 10, 0, 10, {}, {}, 0x55550000, false,
         kReturnPoint | 1u},
        {"veneer into an ARM return", 0x080F9EE8, true, 11, 0, 11, {}, {}, 0x55550000, true, kReturnPointArm},
        // Command-table copy: 36 words, none past them; r0 advanced by 144.
        {"command-table copy", 0x080F9A80, true, kTableCopy, 0, kTableCopy + 144,
         {{kTableCopy + 144, 0x5A5A5A5A, 4}},
         {{kTableCopy, 0x08F00001, 4}, {kTableCopy + 4, 0x08F00005, 4}, {kTableCopy + 140, 0x08F0008D, 4},
          {kTableCopy + 144, 0x5A5A5A5A, 4}}, 0x55550000, false, 0x44440000, 0x08F0008D},
        // Address guard: EWRAM and above keep the value, below EWRAM and
        // below the table's address it becomes 0; r0 survives either way.
        {"guard keeps an EWRAM value", 0x080F9A9A, true, 0x1234, 0, 0x1234, {}, {}, 0x55550000, false, 0x77, 0x77,
         0x02000000},
        {"guard keeps a ROM value", 0x080F9A9A, true, 0x1234, 0, 0x1234, {}, {}, 0x55550000, false, 0x77, 0x77,
         kRomTable},
        {"guard refuses below EWRAM", 0x080F9A9A, true, 0x1234, 0, 0x1234, {}, {}, 0x55550000, false, 0x77, 0,
         0x01FFFFFF},
        {"guard refuses the BIOS area", 0x080F9A9A, true, 0x1234, 0, 0x1234, {}, {}, 0x55550000, false, 0x77, 0,
         0x00000000},
        // Stream byte reader: the pointer moves on whether or not the byte
        // is refused.
        {"stream byte", 0x080F9AB4, true, 0x1234, kTrack, 0x1234,
         track(kStream) + std::vector<Poke>{{kStream, 0xC5, 1}}, {{kTrack + 64, kStream + 1, 4}},
         0x55550000, false, 0x44440000, 0xC5},
        {"stream byte refused", 0x080F9AB4, true, 0x1234, kTrack, 0x1234,
         track(kRefused), {{kTrack + 64, kRefused + 1, 4}}, 0x55550000, false, 0x44440000, 0},
        // Flow commands: the jump builds its target high byte first (only
        // the lowest byte through the guard); the call keeps the address past
        // the target in the slot of its depth; the return takes it back.
        {"jump", 0x080F9AC0, true, kPlayer, kTrack, kReturnPoint | 1u,
         track(kStream) + std::vector<Poke>{{kStream, 0x03020110, 4}},
         {{kTrack + 64, 0x03020110, 4}, {kTrack + 2, 0, 1}}, 0x55550000, false, 0x44440000, 0x10},
        {"call at depth 0", 0x080F9AE0, true, kPlayer, kTrack, kReturnPoint | 1u,
         track(kStream) + std::vector<Poke>{{kStream, 0x02000640, 4}},
         {{kTrack + 64, 0x02000640, 4}, {kTrack + 68, kStream + 4, 4}, {kTrack + 2, 1, 1}}},
        {"call at depth 2", 0x080F9AE0, true, kPlayer, kTrack, kReturnPoint | 1u,
         track(kStream) + std::vector<Poke>{{kStream, 0x02000640, 4}, {kTrack + 2, 2, 1}, {kTrack + 68, 0x11, 4},
                                            {kTrack + 72, 0x22, 4}},
         {{kTrack + 64, 0x02000640, 4}, {kTrack + 68, 0x11, 4}, {kTrack + 72, 0x22, 4},
          {kTrack + 76, kStream + 4, 4}, {kTrack + 2, 3, 1}}},
        {"return from depth 2", 0x080F9AFC, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kTrack + 2, 2, 1}, {kTrack + 68, 0x11, 4}, {kTrack + 72, 0x22, 4}},
         {{kTrack + 64, 0x22, 4}, {kTrack + 2, 1, 1}, {kTrack + 72, 0x22, 4}}},
        {"return at depth 0 changes nothing", 0x080F9AFC, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kTrack + 68, 0x11, 4}}, {{kTrack + 64, kStream, 4}, {kTrack + 2, 0, 1}}},
        // The parameter commands: plain, biased and flag-setting members.
        {"command +29", 0x080F9B40, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 0x7F, 1}},
         {{kTrack + 29, 0x7F, 1}, {kTrack, 0x80, 1}, {kTrack + 64, kStream + 1, 4}}},
        {"tempo at scale 1.0", 0x080F9B4C, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 75, 1}, {kPlayer + 30, 256, 2}},
         {{kPlayer + 28, 150, 2}, {kPlayer + 32, 150, 2}}},
        {"tempo at scale 1.5", 0x080F9B4C, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 255, 1}, {kPlayer + 30, 384, 2}},
         {{kPlayer + 28, 510, 2}, {kPlayer + 32, 765, 2}}},
        {"tempo refused stops the player", 0x080F9B4C, true, kPlayer, kTrack, kPlayer,
         track(kRefused) + std::vector<Poke>{{kPlayer + 28, 99, 2}, {kPlayer + 30, 256, 2}, {kPlayer + 32, 99, 2}},
         {{kPlayer + 28, 0, 2}, {kPlayer + 32, 0, 2}}},
        {"key shift", 0x080F9B60, true, kPlayer, kTrack, kPlayer,
         track(kStream, 0x81) + std::vector<Poke>{{kStream, 12, 1}},
         {{kTrack + 10, 12, 1}, {kTrack, 0x8D, 1}}},
        {"instrument change", 0x080F9B74, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 2, 1}, {kPlayer + 48, kVoices, 4},
                                            {kVoices + 24, 0x11223344, 4}, {kVoices + 28, 0x08123456, 4},
                                            {kVoices + 32, 0x55667788, 4}, {kVoices + 36, 0xDEAD, 4}},
         {{kTrack + 36, 0x11223344, 4}, {kTrack + 40, 0x08123456, 4}, {kTrack + 44, 0x55667788, 4},
          {kTrack + 48, 0, 4}, {kTrack + 64, kStream + 1, 4}, {kTrack, 0x80, 1}}},
        {"instrument from a refused table", 0x080F9B74, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 0, 1}, {kPlayer + 48, kRefused, 4},
                                            {kTrack + 36, 0xFFFF, 4}},
         {{kTrack + 36, 0, 4}, {kTrack + 40, 0, 4}, {kTrack + 44, 0, 4}}},
        {"volume", 0x080F9BA4, true, kPlayer, kTrack, kPlayer,
         track(kStream, 0x84) + std::vector<Poke>{{kStream, 100, 1}},
         {{kTrack + 18, 100, 1}, {kTrack, 0x87, 1}}},
        {"pan right", 0x080F9BB8, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 127, 1}}, {{kTrack + 20, 63, 1}, {kTrack, 0x83, 1}}},
        {"pan centre", 0x080F9BB8, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 64, 1}}, {{kTrack + 20, 0, 1}, {kTrack, 0x83, 1}}},
        {"pan left", 0x080F9BB8, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 0, 1}}, {{kTrack + 20, 0xC0, 1}, {kTrack, 0x83, 1}}},
        {"pan refused", 0x080F9BB8, true, kPlayer, kTrack, kPlayer,
         track(kRefused), {{kTrack + 20, 0xC0, 1}, {kTrack, 0x83, 1}, {kTrack + 64, kRefused + 1, 4}}},
        {"pitch bend", 0x080F9BCC, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 96, 1}}, {{kTrack + 14, 32, 1}, {kTrack, 0x8C, 1}}},
        {"bend range", 0x080F9BE0, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 12, 1}}, {{kTrack + 15, 12, 1}, {kTrack, 0x8C, 1}}},
        {"LFO delay", 0x080F9BF4, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 9, 1}}, {{kTrack + 27, 9, 1}, {kTrack, 0x80, 1}}},
        {"LFO target changed", 0x080F9C00, true, kPlayer, kTrack, 0,
         track(kStream) + std::vector<Poke>{{kStream, 2, 1}}, {{kTrack + 24, 2, 1}, {kTrack, 0x8F, 1}}},
        {"LFO target unchanged", 0x080F9C00, true, kPlayer, kTrack, 1,
         track(kStream) + std::vector<Poke>{{kStream, 1, 1}, {kTrack + 24, 1, 1}},
         {{kTrack + 24, 1, 1}, {kTrack, 0x80, 1}, {kTrack + 64, kStream + 1, 4}}},
        {"tuning", 0x080F9C18, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 60, 1}}, {{kTrack + 12, 0xFC, 1}, {kTrack, 0x8C, 1}}},
        {"memory write", 0x080F9C2C, true, kPlayer, kTrack, kByteArea + 5,
         track(kStream) + std::vector<Poke>{{kStream, 5, 1}, {kStream + 1, 0x99, 1}},
         {{kByteArea + 5, 0x99, 1}, {kByteArea + 4, 0, 1}, {kTrack + 64, kStream + 2, 4}}},
        {"memory write, largest offset", 0x080F9C2C, true, kPlayer, kTrack, kByteArea + 255,
         track(kStream) + std::vector<Poke>{{kStream, 255, 1}, {kStream + 1, 0x42, 1}},
         {{kByteArea + 255, 0x42, 1}, {kTrack + 64, kStream + 2, 4}}},
        {"command to an ARM caller", 0x080F9BB8, true, kPlayer, kTrack, kPlayer,
         track(kStream) + std::vector<Poke>{{kStream, 65, 1}}, {{kTrack + 20, 1, 1}}, 0x55550000, true},
        // Record lookup: B + 20 * (index AND M), with M = 0x1FF and
        // B = 0x08200000 in the image; also through the segment's thunk.
        {"record lookup, index 0", 0x08185008, true, 0, 0, 0x08200000, {}, {}, 0x55550000, false, 0x44440000,
         0x08200000},
        {"record lookup, index 5", 0x08185008, true, 5, 0, 0x08200000 + 100},
        {"record lookup, index -1", 0x08185008, true, 0xFFFFFFFF, 0, 0x08200000 + 20 * 0x1FF},
        {"record lookup, bits outside the mask", 0x08185008, true, 0x12340203, 0, 0x08200000 + 20 * 3},
        {"record lookup through the thunk", 0x08185000, true, 7, 0x99, 0x08200000 + 140, {}, {}, 0x55550000, false,
         0x44440000, 0x08200000},
        // Jump-list call stubs: the routine in the list's word runs with the
        // caller's r0 (and lr = the stub's return point); the caller gets r0 =
        // its own return address, never the routine's result.
        {"first call stub into the record lookup", 0x080FA678, true, 5, 0, kReturnPoint | 1u,
         {{0x02000900, 0x08185009, 4}}, {}, 0x55550000, false, 0x44440000, 0x08200000},
        {"second call stub into the empty routine", 0x080FA68C, true, 5, 0, kReturnPoint | 1u,
         {{0x02000904, kEmpty | 1u, 4}}, {}, 0x55550000, false, 0x44440000, 0x44440000},
        {"call stub into an ARM routine", 0x080FA678, true, 0x10000, 0, kReturnPoint | 1u,
         {{0x02000900, 0x080F95E4, 4}}},
        {"call stub to an ARM caller", 0x080FA68C, true, 5, 0, kReturnPointArm,
         {{0x02000904, kEmpty | 1u, 4}}, {}, 0x55550000, true},
        // The empty routine, lr in either state.
        {"empty routine", kEmpty, true, 77, 0, 77},
        {"empty routine to ARM", kEmpty, true, 78, 0, 78, {}, {}, 0x55550000, true},
    };
    return k;
}
// clang-format on

std::vector<uint32_t> s_entries;  // fragment entry hook calls

void entry_probe(uint32_t pc) {
    s_entries.push_back(pc);
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class AudioSaveRoutines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        if (!read_file(std::string(QM_GUEST_DIR) + "/recompiler_module_audio_save.bin", &rom_, &error))
            rom_.clear();
        module_ = read_text(std::string(QM_AUDIO_SAVE_FRAGMENTS) + "/audio_save.c");
    }

    void SetUp() override {
        ASSERT_EQ(rom_.size(), kRomSize) << "the synthetic image was not built";
        start_native_machine(bus_, ppu_, rom_);
    }

    void TearDown() override {
        stop_native_machine();
    }

    // The case's own memory, on a cleared scratch stretch of EWRAM.
    static void prepare(gba::GbaBus& bus, const Case& c) {
        for (uint32_t a = kScratch; a < kScratch + kScratchSize; a += 4) bus.write32(a, 0);
        for (const Poke& p : c.before) poke(bus, p);
    }

    static uint32_t return_point(const Case& c) { return c.arm_return ? kReturnPointArm : kReturnPoint; }

    static void caller_state(const Case& c) {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        for (uint32_t i = 0; i < 13; ++i) g_cpu.R[i] = 0x11110000u * (i + 1);
        g_cpu.R[0] = c.r0;
        g_cpu.R[1] = c.r1;
        g_cpu.R[2] = c.r2;
        g_cpu.R[3] = c.r3;
        g_cpu.R[4] = c.r4;
        g_cpu.R[13] = kStack;
        g_cpu.R[14] = c.arm_return ? kReturnPointArm : (kReturnPoint | 1u);
        g_cpu.cpsr = kModeSys | (c.thumb ? kThumbBit : 0);
    }

    void run_native(const Case& c) {
        prepare(*bus_, c);
        caller_state(c);
        runtime_call_stack_restore(nullptr, 0);
        runtime_call_push_return(return_point(c));
        start_cycles_ = g_runtime_cycles;
        g_cpu.R[15] = c.entry;
        runtime_dispatch(c.entry);
    }

    struct Reference {
        std::vector<RuntimeInsnFingerprint> steps;
        armv4t::CPUState end{};
        uint64_t cycles = 0;
        std::vector<uint32_t> memory;  // the case's `after` words
    };
    Reference reference(const Case& c) const {
        Reference ref;
        gba::GbaBus bus;
        attach_rom(bus, rom_);
        prepare(bus, c);
        caller_state(c);
        armv4t::CPUState& st = ref.end;
        st = state_from_cpu(c.entry, c.thumb);
        for (int n = 0; n < 20000 && st.r[15] != return_point(c); ++n) {
            ref.steps.push_back(fingerprint_of(st, ref.cycles));
            const uint32_t cyc = interpret_one(st, bus);
            ref.cycles += cyc;
        }
        for (const Poke& p : c.after) ref.memory.push_back(peek(bus, p));
        return ref;
    }

    static std::vector<RuntimeInsnFingerprint> recorded() {
        return recorded_fingerprints("module_audio_save");
    }

    static std::vector<uint8_t> rom_;
    static std::string module_;
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    uint64_t start_cycles_ = 0;
};

std::vector<uint8_t> AudioSaveRoutines::rom_;
std::string AudioSaveRoutines::module_;

// Each routine gives the described result, and every instruction's pc,
// registers, status and cycles agree with the interpreter from the entry to
// the return.
TEST_F(AudioSaveRoutines, AgreeWithTheInterpreterStepByStep) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Reference ref = reference(c);
        ASSERT_EQ(ref.end.r[15], return_point(c));
        EXPECT_EQ(ref.end.r[0], c.want_r0);
        for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(ref.memory[i], c.after[i].value) << "reference";
        ASSERT_EQ(runtime_has_static_entry(c.entry, c.thumb ? 1 : 0), 1);

        runtime_fp_reset();
        s_entries.clear();
        g_runtime_fn_entry_hook = entry_probe;
        g_runtime_insn_trace = 1;
        run_native(c);
        g_runtime_insn_trace = 0;
        g_runtime_fn_entry_hook = nullptr;
        ASSERT_FALSE(s_entries.empty());
        EXPECT_EQ(s_entries.front(), c.entry) << "the routine's own fragment runs, not the interpreter";
        const std::vector<RuntimeInsnFingerprint> got = recorded();
        ASSERT_EQ(got.size(), ref.steps.size());
        ASSERT_NO_FATAL_FAILURE(expect_steps_match(got, ref.steps, start_cycles_));
        EXPECT_EQ(g_cpu.R[15], return_point(c));
        EXPECT_EQ((g_cpu.cpsr & kThumbBit) != 0, !c.arm_return);
        EXPECT_EQ(g_cpu.R[0], c.want_r0);
        if (c.want_r3 >= 0) EXPECT_EQ(g_cpu.R[3], uint32_t(c.want_r3));
        for (int r = 1; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
        EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.cycles);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
        for (const Poke& p : c.after) EXPECT_EQ(peek(*bus_, p), p.value) << std::hex << p.addr;
    }
}

// A yield at a pc without a row leaves the registers where the interpreter
// has them there; resuming goes through the miss path and ends as the
// uninterrupted run does.
TEST_F(AudioSaveRoutines, YieldInTheMiddleResumesThroughTheMissPath) {
    const struct {
        const char* name;
        uint32_t yield_at;
    } kYields[] = {{"high product, largest operands", 0x080F95E8},
                   {"high product to an ARM caller", 0x080F95EC},
                   {"record clear", 0x080F9A24},
                   {"record clear, r4 zero", 0x080F9A2A},
                   {"command-table copy", 0x080F9A90},
                   {"instrument change", 0x080F9B92},
                   {"pan refused", 0x080F9BC4},
                   {"memory write", 0x080F9C36},
                   {"first call stub into the record lookup", 0x080FA680},
                   {"call at depth 2", 0x080F9AC8}};
    for (const auto& y : kYields) {
        const Case* found = nullptr;
        for (const Case& k : cases()) {
            if (std::strcmp(k.name, y.name) == 0) found = &k;
        }
        ASSERT_NE(found, nullptr) << y.name;
        const Case& c = *found;
        SCOPED_TRACE(c.name);
        const Reference ref = reference(c);
        size_t at = 0;
        while (at < ref.steps.size() && ref.steps[at].pc != y.yield_at) ++at;
        ASSERT_LT(at, ref.steps.size()) << "the reference never reaches the yield pc";
        ASSERT_EQ(runtime_has_static_entry(y.yield_at, 0) + runtime_has_static_entry(y.yield_at, 1), 0);

        g_runtime_break_pc = y.yield_at;
        run_native(c);
        EXPECT_EQ(g_cpu.R[15], y.yield_at);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.steps[at].r[r]) << "r" << r;
        EXPECT_EQ(g_cpu.cpsr, ref.steps[at].cpsr);
        EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.steps[at].cycles);

        g_runtime_break_pc = 0;
        runtime_dispatch(y.yield_at);
        EXPECT_EQ(g_cpu.R[15], return_point(c));
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
        EXPECT_EQ(g_cpu.cpsr, armv4t::cpsr_pack(ref.end.cpsr));
        EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.cycles);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
    }
}

}  // namespace
