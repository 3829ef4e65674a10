// What the tests that run one module's routines, each entered the way a
// caller's BL does, against the reference interpreter share: the case, the
// caller's state, the native and the reference run, and the two checks every
// such module makes (step-by-step agreement, a yield that resumes).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "inputs.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "step_compare.h"

namespace qmtest {

inline constexpr uint32_t kReturnPoint = 0x08000800;     // Thumb
inline constexpr uint32_t kReturnPointArm = 0x08000810;  // ARM
inline constexpr uint32_t kModeSys = 0x1F;
inline constexpr uint32_t kThumbBit = 0x20;
inline constexpr uint32_t kStack = 0x03007E00;
inline constexpr uint32_t kScratch = 0x02000000;  // the EWRAM the cases use, cleared for each
inline constexpr uint32_t kScratchSize = 0x1000;

// One call of a routine. The registers it does not name hold
// 0x11110000 * (n + 1), which the defaults of r2-r4 are too.
struct RoutineCase {
    const char* name;
    uint32_t entry;
    bool thumb;
    uint32_t r0, r1;
    uint32_t want_r0;
    std::vector<Poke> before = {};  // guest memory set before the call
    std::vector<Poke> after = {};   // guest memory expected after it
    uint32_t r4 = 0x55550000;       // the register a bx r4 veneer uses
    bool arm_return = false;        // lr points at ARM code
    uint32_t r3 = 0x44440000;
    int64_t want_r3 = -1;  // r3 on return, when the case states it
    uint32_t r2 = 0x33330000;
    uint32_t r9 = 0xAAAA0000;  // a caller's frame base for routines nested in its frame
    int max_steps = 20000;     // the reference run's bound (a runaway guard)
    // Further registers (r5-r12) a stretch entered in the middle of its
    // routine takes from the code before it.
    std::vector<std::pair<unsigned, uint32_t>> regs = {};
};

// The records of an image's stand-ins: stand-in n counts its calls in the
// word calls + 4n, keeps r0-r3 of its last call at args + 16n and answers
// with word k - 1 of its list at results + 16n on its k-th call.
struct StandIns {
    uint32_t calls_base, args_base, results_base;
    Poke calls(uint32_t n, uint32_t count) const { return {calls_base + 4 * n, count, 4}; }
    Poke arg(uint32_t n, uint32_t reg, uint32_t v) const { return {args_base + 16 * n + 4 * reg, v, 4}; }
    Poke answer(uint32_t n, uint32_t call, uint32_t v) const {
        return {results_base + 16 * n + 4 * call, v, 4};
    }
};

// The case called `name` among `cases`. A name no case has fails the test,
// and the first case stands in so that the test runs on to its end.
inline const RoutineCase& case_named(const std::vector<RoutineCase>& cases, const std::string& name) {
    for (const RoutineCase& c : cases) {
        if (name == c.name) return c;
    }
    ADD_FAILURE() << "no case " << name;
    return cases.front();
}

// A pc without a row inside the run of the case named `name`.
struct RoutineYield {
    const char* name;
    uint32_t yield_at;
};

// The fixture of one module. `Module` derives from it (through
// ModuleRoutines below, or naming its image kImage, a file of QM_GUEST_DIR,
// its generated text fragments() and the tag of its instruction ring file
// kTag); it may add what the start-up does before any routine runs
// (start_up).
template <class Module>
class RoutineRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        if (!tarnwick::recomp::read_file(std::string(QM_GUEST_DIR) + "/" + Module::kImage, &rom_, &error))
            rom_.clear();
        module_ = read_text(Module::fragments());
    }

    void SetUp() override {
        ASSERT_EQ(rom_.size(), tarnwick::recomp::kRomSize) << "the synthetic image was not built";
        start_native_machine(bus_, ppu_, rom_);
    }

    void TearDown() override { stop_native_machine(); }

    static void start_up(gba::GbaBus&) {}

    static void entry_probe(uint32_t pc) { entries_.push_back(pc); }

    // The module's start-up, then the case's own memory on a cleared
    // scratch stretch of EWRAM.
    static void prepare(gba::GbaBus& bus, const RoutineCase& c) {
        Module::start_up(bus);
        for (uint32_t a = kScratch; a < kScratch + kScratchSize; a += 4) bus.write32(a, 0);
        for (const Poke& p : c.before) poke(bus, p);
    }

    static uint32_t return_point(const RoutineCase& c) {
        return c.arm_return ? kReturnPointArm : kReturnPoint;
    }

    static void caller_state(const RoutineCase& c) {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        for (uint32_t i = 0; i < 13; ++i) g_cpu.R[i] = 0x11110000u * (i + 1);
        g_cpu.R[0] = c.r0;
        g_cpu.R[1] = c.r1;
        g_cpu.R[2] = c.r2;
        g_cpu.R[3] = c.r3;
        g_cpu.R[4] = c.r4;
        g_cpu.R[9] = c.r9;
        for (const auto& [r, v] : c.regs) g_cpu.R[r] = v;
        g_cpu.R[13] = kStack;
        g_cpu.R[14] = c.arm_return ? kReturnPointArm : (kReturnPoint | 1u);
        g_cpu.cpsr = kModeSys | (c.thumb ? kThumbBit : 0);
    }

    void run_native(const RoutineCase& c) {
        prepare(*bus_, c);
        caller_state(c);
        runtime_call_stack_restore(nullptr, 0);
        runtime_call_push_return(return_point(c));
        start_cycles_ = g_runtime_cycles;
        g_cpu.R[15] = c.entry;
        runtime_dispatch(c.entry);
    }

    // A native run of a routine that takes longer than a frame: each time
    // it stops before returning (at a frame's end, or where the host loop
    // takes over after a miss) it is dispatched again at the pc where it
    // stopped, until it returns or has stopped `max_stops` times. Each
    // resume puts the return point back alone on the call-return stack, as
    // run_native does: its entry does not survive every stop, and the
    // harness's return point is no row (reached through dispatch, its loop
    // would run once more). The number of resumes.
    int run_native_across_frames(const RoutineCase& c, int max_stops) {
        run_native(c);
        int resumes = 0;
        while (g_cpu.R[15] != return_point(c) && resumes < max_stops) {
            ++resumes;
            runtime_call_stack_restore(nullptr, 0);
            runtime_call_push_return(return_point(c));
            runtime_dispatch(g_cpu.R[15]);
        }
        return resumes;
    }

    // A native run of the case that records the fragments it enters, in
    // their order, in entries_.
    const std::vector<uint32_t>& run_recording_entries(const RoutineCase& c) {
        entries_.clear();
        g_runtime_fn_entry_hook = entry_probe;
        run_native(c);
        g_runtime_fn_entry_hook = nullptr;
        return entries_;
    }

    struct Reference {
        std::vector<RuntimeInsnFingerprint> steps;
        armv4t::CPUState end{};
        uint64_t cycles = 0;
        std::vector<uint32_t> memory;  // the case's `after` words
    };
    Reference reference(const RoutineCase& c) const {
        Reference ref;
        gba::GbaBus bus;
        attach_rom(bus, rom_);
        prepare(bus, c);
        caller_state(c);
        armv4t::CPUState& st = ref.end;
        st = state_from_cpu(c.entry, c.thumb);
        for (int n = 0; n < c.max_steps && st.r[15] != return_point(c); ++n) {
            ref.steps.push_back(fingerprint_of(st, ref.cycles));
            const uint32_t cyc = interpret_one(st, bus);
            ref.cycles += cyc;
        }
        for (const Poke& p : c.after) ref.memory.push_back(peek(bus, p));
        return ref;
    }

    // Each routine gives the described result, and every instruction's pc,
    // registers, status and cycles agree with the interpreter from the entry
    // to the return.
    void expect_agree_step_by_step(const std::vector<RoutineCase>& cases) {
        for (const RoutineCase& c : cases) {
            SCOPED_TRACE(c.name);
            const Reference ref = reference(c);
            ASSERT_EQ(ref.end.r[15], return_point(c));
            EXPECT_EQ(ref.end.r[0], c.want_r0);
            for (size_t i = 0; i < c.after.size(); ++i)
                EXPECT_EQ(ref.memory[i], c.after[i].value) << "reference";
            ASSERT_EQ(runtime_has_static_entry(c.entry, c.thumb ? 1 : 0), 1);

            runtime_fp_reset();
            entries_.clear();
            g_runtime_fn_entry_hook = entry_probe;
            g_runtime_insn_trace = 1;
            run_native(c);
            g_runtime_insn_trace = 0;
            g_runtime_fn_entry_hook = nullptr;
            ASSERT_FALSE(entries_.empty());
            EXPECT_EQ(entries_.front(), c.entry) << "the routine's own fragment runs, not the interpreter";
            const std::vector<RuntimeInsnFingerprint> got = recorded_fingerprints(Module::kTag);
            ASSERT_EQ(got.size(), ref.steps.size());
            ASSERT_NO_FATAL_FAILURE(expect_steps_match(got, ref.steps, start_cycles_));
            EXPECT_EQ(g_cpu.R[15], return_point(c));
            EXPECT_EQ((g_cpu.cpsr & kThumbBit) != 0, !c.arm_return);
            EXPECT_EQ(g_cpu.R[0], c.want_r0);
            if (c.want_r3 >= 0) {
                EXPECT_EQ(g_cpu.R[3], uint32_t(c.want_r3));
            }
            for (int r = 1; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
            EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.cycles);
            EXPECT_EQ(runtime_call_stack_depth(), 0u);
            for (const Poke& p : c.after) EXPECT_EQ(peek(*bus_, p), p.value) << std::hex << p.addr;
        }
    }

    // A yield at a pc without a row leaves the registers where the
    // interpreter has them there; resuming goes through the miss path and
    // ends as the uninterrupted run does.
    void expect_yields_resume(const std::vector<RoutineCase>& cases,
                              const std::vector<RoutineYield>& yields) {
        for (const RoutineYield& y : yields) {
            const RoutineCase* found = nullptr;
            for (const RoutineCase& k : cases) {
                if (std::strcmp(k.name, y.name) == 0) found = &k;
            }
            ASSERT_NE(found, nullptr) << y.name;
            const RoutineCase& c = *found;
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

    static std::vector<uint8_t> rom_;
    static std::string module_;             // the module's generated text
    static std::vector<uint32_t> entries_;  // fragment entry hook calls
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    uint64_t start_cycles_ = 0;
};

template <class Module>
std::vector<uint8_t> RoutineRun<Module>::rom_;
template <class Module>
std::string RoutineRun<Module>::module_;
template <class Module>
std::vector<uint32_t> RoutineRun<Module>::entries_;

#ifdef QM_MODULE_FRAGMENTS
// The fixture of a module registered by qm_add_module_tests: its image, its
// generated file and its ring tag follow from the module's name.
template <class Module>
class ModuleRoutines : public RoutineRun<Module> {
public:
    static constexpr const char* kImage = QM_MODULE_IMAGE;
    static constexpr const char* kTag = "module_" QM_MODULE;
    static std::string fragments() { return std::string(QM_MODULE_FRAGMENTS) + "/" + QM_MODULE + ".c"; }
};
#endif

}  // namespace qmtest

// The two checks every module's routines get: each case step by step against
// the interpreter, and each yield resumed through the miss path.
#define QM_MODULE_ROUTINE_TESTS(Fixture, cases, yields)          \
    TEST_F(Fixture, AgreeWithTheInterpreterStepByStep) {         \
        expect_agree_step_by_step(cases);                        \
    }                                                            \
    TEST_F(Fixture, YieldInTheMiddleResumesThroughTheMissPath) { \
        expect_yields_resume(cases, yields);                     \
    }
