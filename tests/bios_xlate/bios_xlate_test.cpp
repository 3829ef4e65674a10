// The translated BIOS end to end. The build recompiles the synthetic BIOS
// image (synthetic_bios.s: the vectors, the SWI dispatcher and swi_complete,
// the IRQ entry and after_interrupt, the halt and wait services, division,
// square root, the Thumb veneers, the length guard, the hook stub and the
// interworking stubs, each at its BIOS address) with the committed manifest
// and BIOS facts, and compiles the fragments into this test. The test
// cartridge (test_rom.s) holds the SWI sites, an interrupt handler and a hook.
// Each round trip runs through the fragments and, on a bus of its own, through
// the reference interpreter; every BIOS instruction's pc, registers, status
// and cycles must agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/instr.h"
#include "armv4t/interpreter.h"
#include "gba/bios.h"
#include "gba/bios_hle.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "generator.h"
#include "inputs.h"
#include "manifest.h"
#include "recompiler/step_compare.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "session/bios_mode.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

constexpr uint32_t kModeSys = 0x1F;
constexpr uint32_t kModeIrq = 0x12;
constexpr uint32_t kModeSvc = 0x13;
constexpr uint32_t kThumbBit = 0x20;
constexpr uint32_t kIrqDisable = 0x80;
constexpr uint32_t kFlagsMask = 0xF0000000;
constexpr uint32_t kReturnPoint = 0x0800000E;  // a Thumb "b ." the runs never reach
constexpr uint32_t kIrqHandler = 0x08000100;
constexpr uint32_t kHook = 0x08000201;
constexpr uint32_t kSysStack = 0x03007F00;
constexpr uint32_t kIrqStack = 0x03007FA0;
constexpr uint32_t kSvcStack = 0x03007FE0;
constexpr uint32_t kBiosFlags = 0x03007FF8;

std::vector<uint32_t> s_entries;  // fragment entry hook calls

void entry_probe(uint32_t pc) {
    s_entries.push_back(pc);
}

std::string function_text(const std::string& text, const std::string& symbol) {
    const size_t at = text.find("void " + symbol + "(void) {");
    if (at == std::string::npos) return "<missing " + symbol + ">";
    return text.substr(at, text.find("\n}\n", at) + 3 - at);
}

// The caller's state: System mode, interrupts enabled, a few flags set, and
// registers that show which of them the BIOS gives back.
struct Caller {
    uint32_t r[15];
    uint32_t cpsr;
};

Caller caller(bool thumb, uint32_t r0, uint32_t r1, uint32_t r2 = 0x22222222) {
    Caller c{};
    for (uint32_t i = 0; i < 15; ++i) c.r[i] = 0x01010101u * (i + 1);
    c.r[0] = r0;
    c.r[1] = r1;
    c.r[2] = r2;
    c.r[13] = kSysStack;
    c.r[14] = 0x0800FFF1;
    c.cpsr = kModeSys | 0x60000000u | (thumb ? kThumbBit : 0);  // Z and C set
    return c;
}

class BiosXlate : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        if (!read_file(std::string(QM_GUEST_DIR) + "/bios_xlate_bios.bin", &bios_image_, &error))
            bios_image_.clear();
        if (!read_file(std::string(QM_GUEST_DIR) + "/bios_xlate_rom.bin", &rom_, &error)) rom_.clear();
        rom_.resize(64 * 1024, 0);
        bios_text_ = read_text(std::string(QM_BIOS_XLATE_FRAGMENTS) + "/bios.c");
    }

    void SetUp() override {
        ASSERT_EQ(bios_image_.size(), gba::kBiosSize) << "the synthetic BIOS was not built";
        bios_ = std::make_unique<gba::GbaBios>();
        std::memcpy(bios_->data, bios_image_.data(), gba::kBiosSize);
        bios_->loaded = true;
        bus_ = std::make_unique<gba::GbaBus>();
        ppu_ = std::make_unique<gba::GbaPpu>();
        setup_bus(*bus_, *bios_);
        bus_->io.ppu = ppu_.get();
        tarnwick::set_active_bus(bus_.get());
        tarnwick::set_active_ppu(ppu_.get());
        gba::bios_hle_set_mode(gba::BiosHleMode::Lle);
        runtime_init(bus_.get());
        setup_bus(*bus_, *bios_);
        runtime_trace_reset();
        runtime_set_pending_cycles(0);
        runtime_set_event_budget(0);
        g_runtime_break_pc = 0;
        g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
        runtime_set_frame_present_hook({});
    }

    void TearDown() override {
        stop_native_machine();
    }

    // Both buses: the synthetic BIOS, the test cartridge, the game's
    // interrupt handler installed, interrupts enabled for VBlank.
    static void setup_bus(gba::GbaBus& bus, gba::GbaBios& bios) {
        bus.bios = &bios;
        bus.rom = rom_.data();
        bus.rom_size = rom_.size();
        bus.matrix.configure(rom_.data(), rom_.size());
        bus.io.bus = &bus;
        bus.write32(0x03007FFC, kIrqHandler);
        bus.write16(0x04000200, 0x0001);  // IE: VBlank
        bus.write16(0x04000208, 0x0001);  // IME
    }

    static void load_cpu(const Caller& c) {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        for (int i = 0; i < 15; ++i) g_cpu.R[i] = c.r[i];
        g_cpu.cpsr = c.cpsr;
        g_cpu.r13_bank[2] = kIrqStack;
        g_cpu.r13_bank[3] = kSvcStack;
    }

    static armv4t::CPUState interp_state(const Caller& c, uint32_t pc) {
        armv4t::CPUState st{};
        for (int i = 0; i < 15; ++i) st.r[i] = c.r[i];
        st.r[15] = pc;
        armv4t::cpsr_unpack(st.cpsr, c.cpsr);
        st.thumb = (c.cpsr & kThumbBit) ? 1 : 0;
        st.r13_bank[2] = kIrqStack;
        st.r13_bank[3] = kSvcStack;
        return st;
    }

    // The reference run: the interpreter on a bus of its own from `st` until
    // `done`, taking SWIs through the BIOS vector. One fingerprint per BIOS
    // instruction (cycles counted from the first of them).
    struct Reference {
        std::vector<RuntimeInsnFingerprint> steps;
        armv4t::CPUState end{};
        uint64_t cycles = 0;  // from the first BIOS instruction to the end
    };
    Reference reference(armv4t::CPUState st, const std::function<bool(const armv4t::CPUState&)>& done,
                        const std::function<void(gba::GbaBus&)>& prepare = {},
                        const std::function<void(armv4t::CPUState&, gba::GbaBus&)>& after_step = {}) const {
        Reference ref;
        gba::GbaBios bios;
        std::memcpy(bios.data, bios_image_.data(), gba::kBiosSize);
        bios.loaded = true;
        auto bus = std::make_unique<gba::GbaBus>();
        setup_bus(*bus, bios);
        if (prepare) prepare(*bus);
        uint64_t cycles = 0;
        bool started = false;
        for (int n = 0; n < 20000 && !done(st); ++n) {
            const uint32_t pc = st.r[15];
            if (pc < 0x4000) {
                if (!started) cycles = 0;
                started = true;
                ref.steps.push_back(fingerprint_of(st, cycles));
            }
            bus->bios_readable = pc < 0x4000;
            const armv4t::Instr in = st.thumb ? armv4t::ThumbDecoder::decode(bus->read16(pc), pc)
                                              : armv4t::ArmDecoder::decode(bus->read32(pc), pc);
            uint32_t cyc = 1;
            const armv4t::StepResult res = armv4t::Interpreter::step(st, *bus, in, &cyc);
            if (res == armv4t::StepResult::Swi) armv4t::Interpreter::enter_swi(st, pc + (st.thumb ? 2 : 4));
            cycles += cyc;
            if (after_step) after_step(st, *bus);
        }
        ref.cycles = cycles;
        ref.end = st;
        return ref;
    }

    // The fingerprints the fragments recorded, BIOS instructions only.
    static std::vector<RuntimeInsnFingerprint> recorded() {
        std::vector<RuntimeInsnFingerprint> got;
        for (const RuntimeInsnFingerprint& f : recorded_fingerprints("bios_xlate")) {
            if (f.pc < 0x4000) got.push_back(f);
        }
        return got;
    }

    static void expect_same_steps(const std::vector<RuntimeInsnFingerprint>& got, const Reference& ref,
                                  bool cycles = true) {
        ASSERT_FALSE(ref.steps.empty());
        ASSERT_EQ(got.size(), ref.steps.size());
        const uint64_t base = got.empty() ? 0 : got[0].cycles;
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("BIOS instruction " + std::to_string(i) + " at " + std::to_string(ref.steps[i].pc));
            ASSERT_EQ(got[i].pc, ref.steps[i].pc);
            EXPECT_EQ(got[i].cpsr, ref.steps[i].cpsr);
            if (cycles) {
                EXPECT_EQ(got[i].cycles - base, ref.steps[i].cycles);
            }
            for (int r = 0; r < 15; ++r) EXPECT_EQ(got[i].r[r], ref.steps[i].r[r]) << "r" << r;
        }
    }

    static void expect_cpu(const armv4t::CPUState& want) {
        for (int r = 0; r < 16; ++r) EXPECT_EQ(g_cpu.R[r], want.r[r]) << "r" << r;
        EXPECT_EQ(g_cpu.cpsr, armv4t::cpsr_pack(want.cpsr));
    }

    // A game fragment's SWI: r15 past the instruction, then runtime_swi.
    static void native_swi(const Caller& c, uint32_t site) {
        load_cpu(c);
        g_cpu.R[15] = site + ((c.cpsr & kThumbBit) ? 2 : 4);
        const uint32_t comment =
            (c.cpsr & kThumbBit) ? (bus_read_u16(site) & 0xFFu) : (bus_read_u32(site) & 0xFFFFFFu);
        runtime_swi(comment);
    }

    void halt_through_stub(uint32_t stub);

    static std::vector<uint8_t> bios_image_;
    static std::vector<uint8_t> rom_;
    static std::string bios_text_;
    std::unique_ptr<gba::GbaBios> bios_;
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
};

std::vector<uint8_t> BiosXlate::bios_image_;
std::vector<uint8_t> BiosXlate::rom_;
std::string BiosXlate::bios_text_;

struct SwiCase {
    const char* name;
    uint32_t site;  // the SWI instruction in the test cartridge
    bool thumb;
    uint32_t r0, r1;
    uint32_t want_r0, want_r1, want_r3;
};

// SWI round trips that need no interrupt: the dispatcher, the service and
// swi_complete agree with the interpreter instruction by instruction, and
// the caller gets its r2, r11, r12, sp, lr and CPSR back.
TEST_F(BiosXlate, SwiRoundTripsAgreeWithTheInterpreter) {
    const SwiCase cases[] = {
        {"division, Thumb caller", 0x08000000, true, 100, 7, 14, 2, 14},
        {"division, ARM caller", 0x08000020, false, uint32_t(-100), 7, uint32_t(-14), uint32_t(-2), 14},
        {"division by a negative divisor", 0x08000000, true, 100, uint32_t(-7), uint32_t(-14), 2, 14},
        {"division of the most negative value", 0x08000000, true, 0x80000000u, uint32_t(-1), 0x80000000u, 0,
         0x80000000u},
        {"division with swapped operands", 0x08000002, true, 7, 100, 14, 2, 14},
        {"square root, Thumb caller", 0x08000004, true, 1000000, 0, 1000, 0, 1000},
        {"square root of 0xFFFFFFFF", 0x08000024, false, 0xFFFFFFFFu, 0, 0xFFFF, 0xFFFF, 0x10001},
        {"square root of 0", 0x08000004, true, 0, 0, 0, 0, 1},
    };
    for (const SwiCase& sc : cases) {
        SCOPED_TRACE(sc.name);
        const Caller c = caller(sc.thumb, sc.r0, sc.r1);
        const uint32_t back = sc.site + (sc.thumb ? 2 : 4);
        const Reference ref = reference(interp_state(c, sc.site), [&](const armv4t::CPUState& st) {
            return st.r[15] == back && st.cpsr.mode == kModeSys;
        });
        ASSERT_EQ(ref.end.r[15], back);
        EXPECT_EQ(ref.end.r[0], sc.want_r0);
        EXPECT_EQ(ref.end.r[3], sc.want_r3);
        if (sc.site != 0x08000004 && sc.site != 0x08000024) {
            EXPECT_EQ(ref.end.r[1], sc.want_r1);
        }

        runtime_fp_reset();
        g_runtime_insn_trace = 1;
        const uint64_t start = g_runtime_cycles;
        native_swi(c, sc.site);
        g_runtime_insn_trace = 0;
        expect_same_steps(recorded(), ref);
        expect_cpu(ref.end);
        EXPECT_GE(g_runtime_cycles - start, ref.cycles);
        // What the caller keeps.
        EXPECT_EQ(g_cpu.R[2], c.r[2]);
        EXPECT_EQ(g_cpu.R[11], c.r[11]);
        EXPECT_EQ(g_cpu.R[12], c.r[12]);
        EXPECT_EQ(g_cpu.R[13], kSysStack);
        EXPECT_EQ(g_cpu.R[14], c.r[14]);
        EXPECT_EQ(g_cpu.cpsr, c.cpsr);
        EXPECT_EQ(g_cpu.r13_bank[3], kSvcStack);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
    }
}

// SWI 0x04 with r0 = 0 and a requested bit already set returns at once
// (the first halt store goes to the BIOS region, where it does nothing) with
// the bit in r0 and cleared in the flags, and IME back at 1.
TEST_F(BiosXlate, InterruptWaitWithTheBitAlreadySet) {
    Caller c = caller(true, 0, 0x0005);
    auto prepare = [](gba::GbaBus& bus) {
        bus.write16(kBiosFlags, 0x0104);
        bus.write16(0x04000208, 0);
    };
    const Reference ref = reference(
        interp_state(c, 0x08000008),
        [](const armv4t::CPUState& st) { return st.r[15] == 0x0800000A && st.cpsr.mode == kModeSys; },
        prepare);
    ASSERT_EQ(ref.end.r[15], 0x0800000Au);
    EXPECT_EQ(ref.end.r[0], 4u);

    prepare(*bus_);
    runtime_fp_reset();
    g_runtime_insn_trace = 1;
    native_swi(c, 0x08000008);
    g_runtime_insn_trace = 0;
    expect_same_steps(recorded(), ref);
    expect_cpu(ref.end);
    EXPECT_EQ(bus_read_u16(kBiosFlags), 0x0100u);
    EXPECT_EQ(bus_read_u16(0x04000208), 1u);
    EXPECT_EQ(g_cpu.R[3], 0u);
    EXPECT_EQ(g_cpu.R[4], c.r[4]);
}

// An interrupt taken in System mode: the IRQ vector calls the game's handler
// (interpreted: it lives in the cartridge), after_interrupt returns with an
// exception return, and the interrupted code gets every register back.
TEST_F(BiosXlate, InterruptRoundTripAgreesWithTheInterpreter) {
    const uint32_t interrupted = 0x08000200;  // the hook's first instruction, Thumb
    Caller c = caller(true, 0x1234, 0x5678);
    auto prepare = [](gba::GbaBus& bus) { bus.io.request_irq(0x0001); };
    armv4t::CPUState st = interp_state(c, interrupted);
    armv4t::Interpreter::enter_irq(st, interrupted);
    const Reference ref = reference(
        st, [&](const armv4t::CPUState& s) { return s.r[15] == interrupted && s.cpsr.mode == kModeSys; },
        prepare);
    ASSERT_EQ(ref.end.r[15], interrupted);
    EXPECT_EQ(armv4t::cpsr_pack(ref.end.cpsr), c.cpsr);

    prepare(*bus_);
    load_cpu(c);
    g_cpu.R[15] = interrupted;
    runtime_fp_reset();
    g_runtime_insn_trace = 1;
    runtime_irq(interrupted);
    g_runtime_insn_trace = 0;
    expect_same_steps(recorded(), ref);
    for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], c.r[r]) << "r" << r;
    EXPECT_EQ(g_cpu.R[15], interrupted);
    EXPECT_EQ(g_cpu.cpsr, c.cpsr);
    EXPECT_EQ(g_cpu.r13_bank[2], kIrqStack);
    EXPECT_EQ(bus_read_u16(kBiosFlags), 0x0001u) << "the handler set the BIOS flag";
    EXPECT_EQ(bus_read_u16(0x04000202), 0u) << "the handler acknowledged the interrupt";
}

// A handler address with bit 0 set still runs as ARM code at the even
// address: the load into pc at 0x0134 does not change the state.
TEST_F(BiosXlate, OddHandlerAddressRunsAsArm) {
    bus_->write32(0x03007FFC, kIrqHandler | 1u);
    bus_->io.request_irq(0x0001);
    Caller c = caller(false, 1, 2);
    load_cpu(c);
    g_cpu.R[15] = 0x08000020;
    runtime_irq(0x08000020);
    EXPECT_EQ(g_cpu.R[15], 0x08000020u);
    EXPECT_EQ(g_cpu.cpsr, c.cpsr);
    EXPECT_EQ(bus_read_u16(kBiosFlags), 0x0001u);
}

// SWI 0x02 halts at 0x01B0; the yield leaves r15 at 0x01B4. The host loop's
// part: the interrupt wakes the CPU and runs the handler, and the dispatch of
// r15 resumes natively at afunc_000001B4, whose BX LR finds no call-return
// entry and reaches swi_complete through the dispatcher. SWI 0x03 and the
// custom halt of SWI 0x27 end the same way.
TEST_F(BiosXlate, HaltYieldsAtItsResumePointAndReturnsAfterTheInterrupt) {
    struct Halt {
        const char* name;
        uint32_t site;
        bool thumb;
    };
    for (const Halt& h : {Halt{"halt", 0x08000006, true}, Halt{"stop", 0x0800000C, true},
                          Halt{"custom halt", 0x08000028, false}}) {
        SCOPED_TRACE(h.name);
        bus_->write16(kBiosFlags, 0);
        const Caller c = caller(h.thumb, 11, 22, 0x80);
        s_entries.clear();
        g_runtime_fn_entry_hook = entry_probe;
        native_swi(c, h.site);
        EXPECT_EQ(g_cpu.R[15], 0x01B4u);
        EXPECT_TRUE(bus_->io.halted);
        EXPECT_EQ(g_cpu.cpsr & 0x1F, kModeSys);

        bus_->io.request_irq(0x0001);
        runtime_tick(1);  // wakes the CPU and takes the interrupt
        EXPECT_FALSE(bus_->io.halted);
        EXPECT_EQ(bus_read_u16(kBiosFlags), 0x0001u);
        EXPECT_EQ(g_cpu.R[15], 0x01B4u);
        runtime_dispatch(g_cpu.R[15]);
        g_runtime_fn_entry_hook = nullptr;
        EXPECT_EQ(g_cpu.R[15], h.site + (h.thumb ? 2 : 4));
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], c.r[r]) << "r" << r;
        EXPECT_EQ(g_cpu.cpsr, c.cpsr);
        EXPECT_NE(std::find(s_entries.begin(), s_entries.end(), 0x01B4u), s_entries.end());
        EXPECT_NE(std::find(s_entries.begin(), s_entries.end(), 0x0170u), s_entries.end());
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
    }
}

// The same halt and interrupt, instruction by instruction against the
// interpreter (which takes the interrupt where the halt stands). The host
// loop's wake-up charge is the machine's, so cycles are not compared here.
TEST_F(BiosXlate, HaltRoundTripAgreesWithTheInterpreter) {
    const Caller c = caller(true, 11, 22);
    auto wake = [](armv4t::CPUState& st, gba::GbaBus& bus) {
        if (!bus.io.halted) return;
        bus.io.halted = false;
        bus.io.request_irq(0x0001);
        armv4t::Interpreter::enter_irq(st, st.r[15]);
    };
    const Reference ref = reference(
        interp_state(c, 0x08000006),
        [](const armv4t::CPUState& st) { return st.r[15] == 0x08000008 && st.cpsr.mode == kModeSys; }, {},
        wake);
    ASSERT_EQ(ref.end.r[15], 0x08000008u);

    runtime_fp_reset();
    g_runtime_insn_trace = 1;
    native_swi(c, 0x08000006);
    ASSERT_EQ(g_cpu.R[15], 0x01B4u);
    bus_->io.request_irq(0x0001);
    runtime_tick(1);
    runtime_dispatch(g_cpu.R[15]);
    g_runtime_insn_trace = 0;
    expect_same_steps(recorded(), ref, false);
    expect_cpu(ref.end);
}

// A Thumb BL to the stub at 0x3710 reaches the halt service in ARM state;
// the halt yields at 0x01B4, the interrupt wakes the CPU, and the resumed
// service's BX LR returns to the Thumb caller. Instruction by instruction as
// the interpreter, which takes the interrupt where the halt stands (cycles
// aside: waking costs extra here).
TEST_F(BiosXlate, HaltThroughTheStubsReturnsToTheThumbCaller) {
    for (uint32_t stub : {0x3710u, 0x3718u}) {
        SCOPED_TRACE(stub);
        halt_through_stub(stub);
        if (stub == 0x3718) {
            EXPECT_EQ(bus_read_u16(0x04000000), 0x0408u) << "display control";
        }
    }
}

void BiosXlate::halt_through_stub(uint32_t stub) {
    bus_->write16(kBiosFlags, 0);
    Caller c = caller(true, 1, 2);
    c.r[14] = kReturnPoint | 1u;
    auto wake = [](armv4t::CPUState& st, gba::GbaBus& bus) {
        if (!bus.io.halted) return;
        bus.io.halted = false;
        bus.io.request_irq(0x0001);
        armv4t::Interpreter::enter_irq(st, st.r[15]);
    };
    const Reference ref = reference(
        interp_state(c, stub), [](const armv4t::CPUState& st) { return st.r[15] == kReturnPoint; }, {}, wake);
    ASSERT_EQ(ref.end.r[15], kReturnPoint);

    load_cpu(c);
    runtime_call_stack_restore(nullptr, 0);
    runtime_call_push_return(kReturnPoint);
    runtime_fp_reset();
    g_runtime_insn_trace = 1;
    g_cpu.R[15] = stub;
    runtime_dispatch(stub);
    ASSERT_EQ(g_cpu.R[15], 0x01B4u);
    ASSERT_TRUE(bus_->io.halted);
    bus_->io.request_irq(0x0001);
    runtime_tick(1);
    runtime_dispatch(g_cpu.R[15]);
    g_runtime_insn_trace = 0;
    expect_same_steps(recorded(), ref, false);
    expect_cpu(ref.end);
    EXPECT_EQ(bus_read_u16(kBiosFlags), 0x0001u) << "the handler ran";
    EXPECT_TRUE(g_cpu.cpsr & kThumbBit);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// SWI 0x05 halts at 0x0344 and resumes at 0x0348 (bios_halt_cont_0348); the
// wait ends once the handler has set the VBlank flag.
TEST_F(BiosXlate, VBlankWaitResumesAtItsHaltContinuation) {
    const Caller c = caller(true, 0, 0);
    native_swi(c, 0x0800000A);
    EXPECT_EQ(g_cpu.R[15], 0x0348u);
    EXPECT_TRUE(bus_->io.halted);
    bus_->io.request_irq(0x0001);
    runtime_tick(1);
    s_entries.clear();
    g_runtime_fn_entry_hook = entry_probe;
    runtime_dispatch(g_cpu.R[15]);
    g_runtime_fn_entry_hook = nullptr;
    ASSERT_FALSE(s_entries.empty());
    EXPECT_EQ(s_entries.front(), 0x0348u);
    EXPECT_EQ(g_cpu.R[15], 0x0800000Cu);
    EXPECT_EQ(g_cpu.R[0], 1u);
    EXPECT_EQ(g_cpu.R[1], 1u);
    EXPECT_EQ(g_cpu.R[3], 0u);
    EXPECT_EQ(g_cpu.cpsr, c.cpsr);
    EXPECT_EQ(bus_read_u16(kBiosFlags), 0u);
    EXPECT_EQ(bus_read_u16(0x04000208), 1u);
}

// A yield at a resume label of the dispatcher resumes inside swi_vector
// (not through its entry: the entry hook is not called) and the SWI ends as
// if it had not stopped; a yield where no row exists (0x0174) goes through
// the miss path.
TEST_F(BiosXlate, YieldsInsideTheDispatcherResume) {
    const Caller c = caller(true, 100, 7);
    for (uint32_t at : {0x0164u, 0x0168u, 0x016Cu, 0x0174u}) {
        SCOPED_TRACE(at);
        g_runtime_break_pc = at;
        native_swi(c, 0x08000000);
        ASSERT_EQ(g_cpu.R[15], at);
        g_runtime_break_pc = 0;
        // Without a row the interpreter bridge runs on past the exception
        // return into the cartridge; a caller's frame waiting for the
        // return point stops it there, as a game fragment's would.
        runtime_call_stack_restore(nullptr, 0);
        if (at == 0x0174) runtime_call_push_return(0x08000002);
        s_entries.clear();
        g_runtime_fn_entry_hook = entry_probe;
        runtime_dispatch(at);
        g_runtime_fn_entry_hook = nullptr;
        EXPECT_EQ(std::find(s_entries.begin(), s_entries.end(), 0x0140u), s_entries.end());
        EXPECT_EQ(g_cpu.R[15], 0x08000002u);
        EXPECT_EQ(g_cpu.R[0], 14u);
        EXPECT_EQ(g_cpu.R[1], 2u);
        EXPECT_EQ(g_cpu.R[2], c.r[2]);
        EXPECT_EQ(g_cpu.cpsr, c.cpsr);
        EXPECT_EQ(g_runtime_resume_pc, 0u);
    }
}

// The state run_game leaves for a start with the BIOS intro: Supervisor
// mode at pc 0, every register 0 but the stack pointers.
void power_on(armv4t::CPUState* st) {
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.cpsr = 0xD3;
    g_cpu.R[13] = kSvcStack;
    g_cpu.r13_bank[0] = kSysStack;
    g_cpu.r13_bank[2] = kIrqStack;
    g_cpu.r13_bank[3] = kSvcStack;
    *st = armv4t::CPUState{};
    armv4t::cpsr_unpack(st->cpsr, 0xD3);
    st->r[13] = kSvcStack;
    st->r13_bank[0] = kSysStack;
    st->r13_bank[2] = kIrqStack;
    st->r13_bank[3] = kSvcStack;
}

// Power-on: the reset vector runs the hard reset (stacks, RAM clear, the
// boot interrupt handler stored), the boot code (here the clear routine)
// returns to the soft reset, which starts the cartridge at 0x08000000 in
// System mode. The start is a call-return entry here so that the run ends
// there instead of running the cartridge.
TEST_F(BiosXlate, PowerOnResetStartsTheCartridge) {
    armv4t::CPUState st;
    power_on(&st);
    bus_->write32(0x03007E40, 0xDEADBEEF);  // inside the cleared area
    auto prepare = [](gba::GbaBus& bus) { bus.write32(0x03007E40, 0xDEADBEEF); };
    const Reference ref = reference(
        st, [](const armv4t::CPUState& s) { return s.r[15] == 0x08000000; }, prepare);
    ASSERT_EQ(ref.end.r[15], 0x08000000u);

    power_on(&st);
    runtime_call_stack_restore(nullptr, 0);
    runtime_call_push_return(0x08000000);
    runtime_fp_reset();
    g_runtime_insn_trace = 1;
    runtime_dispatch(0);
    g_runtime_insn_trace = 0;
    expect_same_steps(recorded(), ref);
    expect_cpu(ref.end);
    EXPECT_EQ(g_cpu.R[15], 0x08000000u);
    EXPECT_EQ(g_cpu.cpsr, kModeSys);
    EXPECT_EQ(g_cpu.R[0], 0u);
    EXPECT_EQ(g_cpu.R[14], 0x08000000u);
    EXPECT_EQ(g_cpu.R[13], kSysStack);
    EXPECT_EQ(g_cpu.r13_bank[2], kIrqStack);
    EXPECT_EQ(g_cpu.r13_bank[3], kSvcStack);
    EXPECT_EQ(bus_read_u32(0x03007E40), 0u) << "the top of IWRAM is cleared";
    EXPECT_EQ(bus_read_u8(0x04000208), 0u) << "IME off";
}

// SWI 0x00 with the flag byte at 0x03FFFFFA set starts at 0x02000000; the
// byte is read before the clear zeroes it.
TEST_F(BiosXlate, SoftResetReadsItsFlagBeforeTheClear) {
    for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(flag));
        const uint32_t start = flag ? 0x02000000u : 0x08000000u;
        Caller c = caller(false, 5, 6);
        auto prepare = [flag](gba::GbaBus& bus) { bus.write8(0x03007FFA, flag); };
        const Reference ref = reference(
            interp_state(c, 0x0800002C), [start](const armv4t::CPUState& s) { return s.r[15] == start; },
            prepare);
        ASSERT_EQ(ref.end.r[15], start);

        prepare(*bus_);
        runtime_call_stack_restore(nullptr, 0);
        runtime_call_push_return(start);
        runtime_fp_reset();
        g_runtime_insn_trace = 1;
        native_swi(c, 0x0800002C);
        g_runtime_insn_trace = 0;
        expect_same_steps(recorded(), ref);
        expect_cpu(ref.end);
        EXPECT_EQ(g_cpu.R[15], start);
        EXPECT_EQ(g_cpu.R[14], start);
        EXPECT_EQ(g_cpu.R[0], 0u);
        EXPECT_EQ(g_cpu.cpsr, kModeSys);
        EXPECT_EQ(bus_read_u8(0x03007FFA), 0u);
    }
}

// The boot interrupt handler: with VBlank pending it sets the BIOS flags to
// the pending set, acknowledges VBlank and hands over to the word at 0x0ABC
// (a hook in the cartridge), which returns through after_interrupt; with
// the serial interrupt pending as well only that one is acknowledged.
TEST_F(BiosXlate, BootInterruptHandler) {
    struct Case {
        uint16_t pending;
        uint16_t flags_after, if_after;
    };
    for (const Case& k : {Case{0x0001, 0x0001, 0x0000}, Case{0x0081, 0x0000, 0x0001}}) {
        SCOPED_TRACE(k.pending);
        const uint32_t interrupted = 0x08000200;
        const Caller c = caller(true, 3, 4);
        bus_->write16(kBiosFlags, 0);
        auto prepare = [&k](gba::GbaBus& bus) {
            bus.write32(0x03007FFC, 0x0300);
            bus.write16(0x04000200, 0x0081);
            // IME off: the request the handler leaves flagged is not taken
            // again at its exception return, so one run is compared.
            bus.write16(0x04000208, 0);
            bus.io.request_irq(k.pending);
        };
        armv4t::CPUState st = interp_state(c, interrupted);
        armv4t::Interpreter::enter_irq(st, interrupted);
        const Reference ref = reference(
            st, [&](const armv4t::CPUState& s) { return s.r[15] == interrupted && s.cpsr.mode == kModeSys; },
            prepare);
        ASSERT_EQ(ref.end.r[15], interrupted);

        prepare(*bus_);
        load_cpu(c);
        g_cpu.R[15] = interrupted;
        runtime_fp_reset();
        g_runtime_insn_trace = 1;
        runtime_irq(interrupted);
        g_runtime_insn_trace = 0;
        expect_same_steps(recorded(), ref);
        EXPECT_EQ(g_cpu.R[15], interrupted);
        EXPECT_EQ(g_cpu.cpsr, c.cpsr);
        EXPECT_EQ(bus_read_u16(kBiosFlags), k.flags_after);
        EXPECT_EQ(bus_read_u16(0x04000202), k.if_after);
    }
}

// Power-on with POSTFLG = 1 and no marker byte in the cartridge: the marker
// check masks interrupts, pushes and pops its frame and leaves with an
// exception return to r14 - 4, which is pc 0 again.
TEST_F(BiosXlate, MarkerCheckWithoutMarkerReturnsToTheResetVector) {
    armv4t::CPUState st;
    power_on(&st);
    auto prepare = [](gba::GbaBus& bus) { bus.write8(0x04000300, 1); };
    int steps = 0;
    const Reference ref = reference(
        st, [&steps](const armv4t::CPUState& s) { return steps++ > 0 && s.r[15] == 0; }, prepare);
    ASSERT_EQ(ref.end.r[15], 0u);

    prepare(*bus_);
    power_on(&st);
    runtime_fp_reset();
    g_runtime_insn_trace = 1;
    runtime_dispatch(0);
    g_runtime_insn_trace = 0;
    expect_same_steps(recorded(), ref);
    expect_cpu(ref.end);
    EXPECT_EQ(g_cpu.R[15], 0u);
    EXPECT_EQ(g_cpu.cpsr, 0u) << "CPSR from SPSR_svc, which is 0 at power-on";
    EXPECT_EQ(g_cpu.r13_bank[3], 0x03007FF0u) << "the frame is popped";
}

// A yield inside a service: at a block entry (0x03D4, the subtraction loop)
// or at swi_complete the resume is native; at a pc without a row (0x03DC)
// the miss path runs it until native code takes over. The SWI ends as if it
// had not stopped.
TEST_F(BiosXlate, YieldsInsideAServiceResume) {
    const Caller c = caller(true, 1000, 7);
    for (uint32_t at : {0x03D4u, 0x03DCu, 0x0170u}) {
        SCOPED_TRACE(at);
        g_runtime_break_pc = at;
        native_swi(c, 0x08000000);
        ASSERT_EQ(g_cpu.R[15], at);
        g_runtime_break_pc = 0;
        runtime_call_stack_restore(nullptr, 0);
        if (runtime_has_static_entry(at, 0) == 0) runtime_call_push_return(0x08000002);
        s_entries.clear();
        g_runtime_fn_entry_hook = entry_probe;
        runtime_dispatch(at);
        g_runtime_fn_entry_hook = nullptr;
        if (runtime_has_static_entry(at, 0) != 0) {
            ASSERT_FALSE(s_entries.empty());
            EXPECT_EQ(s_entries.front(), at) << "resumed natively";
        }
        EXPECT_EQ(g_cpu.R[15], 0x08000002u);
        EXPECT_EQ(g_cpu.R[0], 142u);
        EXPECT_EQ(g_cpu.R[1], 6u);
        EXPECT_EQ(g_cpu.R[2], c.r[2]);
        EXPECT_EQ(g_cpu.R[13], kSysStack);
        EXPECT_EQ(g_cpu.cpsr, c.cpsr);
        EXPECT_EQ(g_cpu.r13_bank[3], kSvcStack);
    }
}

struct CallCase {
    const char* name;
    uint32_t entry;
    bool thumb;
    uint32_t r0, r1, r3, r4, r12;
    uint32_t want_r0;
};

// The Thumb veneers, the interworking stub, the length guard, the multiply-
// high veneer and the hook stub, entered the way a BIOS caller's BL enters
// them: each returns straight to the caller and agrees with the interpreter.
TEST_F(BiosXlate, VeneersStubsGuardAndHook) {
    const CallCase cases[] = {
        {"division veneer 0x03A4", 0x03A4, true, 100, 7, 0, 0, 0, 14},
        {"absolute value of -5", 0x039C, true, uint32_t(-5), 0, 0, 0, 0, 5},
        {"absolute value of the most negative value", 0x039C, true, 0x80000000u, 0, 0, 0, 0, 0x80000000u},
        {"interworking stub 0x3720 (divisor, dividend)", 0x3720, true, 7, 100, 0, 0, 0, 14},
        {"multiply-high 0xFFFFFFFF squared", 0x1DB4, true, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0xFFFFFFFEu},
        {"multiply-high 0x80000000 x 2", 0x1DB4, true, 0x80000000u, 2, 0, 0, 0, 1},
        {"length guard, zero length (Thumb)", 0x0B9C, true, 9, 0, 0, 0, 55, 9},
        {"length guard, non-zero length (Thumb)", 0x0B9C, true, 9, 0, 0, 64, 0, 9},
        {"length guard, zero length (ARM)", 0x0BA4, false, 9, 0, 0, 0, 0, 9},
        {"length guard, non-zero length (ARM)", 0x0BA4, false, 9, 0, 0, 0, 64, 9},
        {"hook stub", 0x2102, true, 5, 0, kHook, 0, 0, 12},
    };
    for (const CallCase& cc : cases) {
        SCOPED_TRACE(cc.name);
        Caller c = caller(cc.thumb, cc.r0, cc.r1);
        c.r[3] = cc.r3;
        c.r[4] = cc.r4;
        c.r[12] = cc.r12;
        c.r[14] = kReturnPoint | 1u;
        const Reference ref = reference(interp_state(c, cc.entry),
                                        [](const armv4t::CPUState& st) { return st.r[15] == kReturnPoint; });
        ASSERT_EQ(ref.end.r[15], kReturnPoint);
        EXPECT_EQ(ref.end.r[0], cc.want_r0);

        load_cpu(c);
        runtime_call_stack_restore(nullptr, 0);
        runtime_call_push_return(kReturnPoint);
        runtime_fp_reset();
        g_runtime_insn_trace = 1;
        g_cpu.R[15] = cc.entry;
        runtime_dispatch(cc.entry);
        g_runtime_insn_trace = 0;
        expect_same_steps(recorded(), ref);
        expect_cpu(ref.end);
        EXPECT_TRUE(g_cpu.cpsr & kThumbBit) << "back in the Thumb caller";
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
        if (cc.entry == 0x0B9C || cc.entry == 0x0BA4) {
            const bool zero = (cc.entry == 0x0B9C ? cc.r4 : cc.r12) == 0;
            EXPECT_EQ((g_cpu.cpsr >> 30) & 1u, zero ? 1u : 0u) << "Z tells a zero length";
            if (zero) {
                EXPECT_EQ(g_cpu.R[12], 0u);
            }
            if (cc.entry == 0x0B9C) {
                EXPECT_EQ(g_cpu.R[3], 0x0BA4u);
            }
        }
        if (cc.entry == 0x1DB4) {
            const uint64_t p = uint64_t(cc.r0) * cc.r1;
            EXPECT_EQ(g_cpu.R[2], uint32_t(p));
            EXPECT_EQ(g_cpu.R[3], uint32_t(p >> 32));
            EXPECT_EQ(g_cpu.R[1], cc.r1);
        }
        if (cc.entry == 0x03A4) {
            EXPECT_EQ(g_cpu.R[1], 2u) << "the remainder";
        }
    }
}

// The header check's sum loop is an idle loop named by its head: the loop's
// back-edge asks for idle elision with the head. Each pass changes r6 and the
// sum, so nothing is skipped: a passing and a failing header agree with the
// interpreter instruction by instruction, cycles included. The multiboot
// colour-phase loop is named by its head the same way.
TEST_F(BiosXlate, HeaderCheckSumLoopIsAnIdleLoopNamedByItsHead) {
    const std::string sum = function_text(bios_text_, "tfunc_00000710");
    EXPECT_NE(sum.find("runtime_idle_backedge(0x00000710u);\n        goto L_00000710;"), std::string::npos)
        << sum;
    const std::string phase = function_text(bios_text_, "tfunc_00002AF0");
    EXPECT_NE(phase.find("runtime_idle_backedge(0x00002AF0u);\n        goto L_00002AF0;"), std::string::npos)
        << phase;

    constexpr uint32_t kHeader = 0x02000100;  // cartridge offset 0x04 of the image
    for (const bool passes : {true, false}) {
        SCOPED_TRACE(passes ? "a passing header" : "a failing header");
        // Bytes 0x9C-0xB9: 29 of 3, then the complement byte.
        uint32_t total = 0x19;
        auto fill = [&](gba::GbaBus& bus) {
            total = 0x19;
            for (uint32_t i = 0x9C; i < 0xB9; ++i) {
                bus.write8(kHeader + i, 3);
                total += 3;
            }
            const uint8_t complement = static_cast<uint8_t>(-total + (passes ? 0 : 1));
            bus.write8(kHeader + 0xB9, complement);
        };
        Caller c = caller(true, kHeader, 0);
        c.r[14] = kReturnPoint | 1u;
        const Reference ref = reference(
            interp_state(c, 0x06E8), [](const armv4t::CPUState& st) { return st.r[15] == kReturnPoint; },
            fill);
        ASSERT_EQ(ref.end.r[15], kReturnPoint);
        EXPECT_EQ(ref.end.r[0], passes ? 0u : 1u);

        fill(*bus_);
        load_cpu(c);
        runtime_call_stack_restore(nullptr, 0);
        runtime_call_push_return(kReturnPoint);
        runtime_fp_reset();
        g_runtime_insn_trace = 1;
        g_cpu.R[15] = 0x06E8;
        runtime_dispatch(0x06E8);
        g_runtime_insn_trace = 0;
        expect_same_steps(recorded(), ref);
        expect_cpu(ref.end);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
    }
}

// In the high-level mode the services it takes never reach the BIOS; the
// ones it declines (the halt here) run the recompiled BIOS.
TEST_F(BiosXlate, HighLevelModeFallsBackToTheRecompiledBios) {
    gba::bios_hle_set_mode(gba::BiosHleMode::Hle);
    const Caller c = caller(true, 100, 7);
    s_entries.clear();
    g_runtime_fn_entry_hook = entry_probe;
    native_swi(c, 0x08000000);
    EXPECT_TRUE(s_entries.empty()) << "division served at high level";
    EXPECT_EQ(g_cpu.R[0], 14u);
    EXPECT_EQ(g_cpu.R[15], 0x08000002u);

    native_swi(c, 0x08000006);
    g_runtime_fn_entry_hook = nullptr;
    gba::bios_hle_set_mode(gba::BiosHleMode::Lle);
    EXPECT_NE(std::find(s_entries.begin(), s_entries.end(), 0x0008u), s_entries.end());
    EXPECT_NE(std::find(s_entries.begin(), s_entries.end(), 0x01A0u), s_entries.end());
    EXPECT_EQ(g_cpu.R[15], 0x01B4u) << "halted in the recompiled halt service";
    bus_->io.halted = false;
}

// The ARM reading of the stub at 0x3710 (AND r4, r0, r8, ROR r7 on EQ)
// changes r4 only with Z set, then runs its branch into the halt service.
TEST_F(BiosXlate, StubReadAsArmRunsItsConditionalAnd) {
    for (bool z : {true, false}) {
        SCOPED_TRACE(z);
        Caller c = caller(false, 0xF0F0FFFF, 0);
        c.r[4] = 0x44444444;
        c.r[7] = 8;
        c.r[8] = 0x12345678;
        c.cpsr = kModeSys | (z ? 0x40000000u : 0u);
        load_cpu(c);
        g_cpu.R[15] = 0x3710;
        runtime_dispatch(0x3710);
        EXPECT_EQ(g_cpu.R[15], 0x01B4u) << "halted in the halt service";
        EXPECT_EQ(g_cpu.R[4], z ? (0xF0F0FFFFu & 0x78123456u) : 0x44444444u);
        EXPECT_EQ(g_cpu.R[2], 0u);
        EXPECT_EQ(g_cpu.R[12], 0x04000000u);
        bus_->io.halted = false;
    }
}

// Lookups: the two readings of a veneer pc, a resume label in the wrong
// instruction set, a row of its own, a pc inside a fragment, the tail row.
TEST_F(BiosXlate, DispatchRowsAndResumeLabels) {
    EXPECT_EQ(runtime_has_static_entry(0x03A4, 0), 1);
    EXPECT_EQ(runtime_has_static_entry(0x03A4, 1), 1);
    EXPECT_EQ(runtime_has_static_entry(0x01A4, 0), 1);
    EXPECT_EQ(runtime_has_static_entry(0x01A4, 1), 0);
    EXPECT_EQ(runtime_has_static_entry(0x0174, 0), 0);
    EXPECT_EQ(runtime_has_static_entry(0x3F26, 1), 1);
    EXPECT_EQ(runtime_has_static_entry(0x3F28, 1), 0);

    // 0x0348 is a fragment of its own: its entry calls the hook.
    EXPECT_NE(bios_text_.find("void bios_halt_cont_0348(void) {\n    if (g_runtime_fn_entry_hook) "
                              "g_runtime_fn_entry_hook(0x00000348u);"),
              std::string::npos);
    // The resume stubs only hand their pc to the owner.
    EXPECT_EQ(function_text(bios_text_, "swi_vector__alias_00000168"),
              "void swi_vector__alias_00000168(void) {\n    g_runtime_resume_pc = 0x00000168u;\n    "
              "swi_vector();\n}\n");
    const std::string swi = function_text(bios_text_, "swi_vector");
    for (const char* label : {"case 0x00000164u: goto L_00000164;", "case 0x00000168u: goto L_00000168;",
                              "case 0x0000016Cu: goto L_0000016C;"})
        EXPECT_NE(swi.find(label), std::string::npos) << label;
    // The dispatcher's BX r12 is a jump; the hook stub's BX r3 asks the
    // call-return stack; the two exception returns restore CPSR.
    EXPECT_EQ(swi.find("runtime_call_should_return"), std::string::npos);
    EXPECT_NE(function_text(bios_text_, "tfunc_00002102").find("runtime_call_should_return"),
              std::string::npos);
    EXPECT_NE(function_text(bios_text_, "after_interrupt").find("runtime_exception_return"),
              std::string::npos);
    EXPECT_NE(function_text(bios_text_, "swi_complete").find("runtime_exception_return"), std::string::npos);
    // The division's loops are idle back-edges; the stop service runs on to
    // its BX LR; the halt store ends its fragment at the resume point.
    const std::string div = function_text(bios_text_, "_000003C8");
    EXPECT_NE(div.find("runtime_idle_backedge(0x000003C8u);"), std::string::npos);
    EXPECT_NE(function_text(bios_text_, "swi_branch_table_03").find("/* 000001B4  "), std::string::npos);
    EXPECT_NE(function_text(bios_text_, "afunc_000001B0").find("runtime_dispatch(0x000001B4u);"),
              std::string::npos);

    // A resume label in ARM state starts swi_branch_table_02 at 0x01A4
    // without the entry hook; in Thumb state the pc has no row.
    const Caller c = caller(false, 0, 0);
    load_cpu(c);
    g_cpu.R[14] = kReturnPoint | 1u;
    runtime_call_stack_restore(nullptr, 0);
    runtime_call_push_return(kReturnPoint);
    s_entries.clear();
    g_runtime_fn_entry_hook = entry_probe;
    g_cpu.R[2] = 0;
    runtime_dispatch(0x01A4);
    g_runtime_fn_entry_hook = nullptr;
    EXPECT_EQ(std::find(s_entries.begin(), s_entries.end(), 0x01A0u), s_entries.end());
    EXPECT_NE(std::find(s_entries.begin(), s_entries.end(), 0x01ACu), s_entries.end());
    EXPECT_TRUE(bus_->io.halted);
}

// The tail row runs its zero halfwords (LSL r0, r0, #0) to the end of the
// BIOS and dispatches 0x4000: only r15 and N, Z change.
TEST_F(BiosXlate, TailRowRunsToTheEndOfTheBios) {
    const std::string tail = function_text(bios_text_, "tfunc_00003F26");
    EXPECT_NE(tail.find("/* 00003FFE  "), std::string::npos);
    EXPECT_NE(tail.find("runtime_dispatch(0x00004000u);"), std::string::npos);
    size_t count = 0;
    for (size_t at = tail.find("    /* "); at != std::string::npos; at = tail.find("    /* ", at + 1))
        ++count;
    EXPECT_EQ(count, 109u + 1u);  // the instructions and the fall-through comment
}

// With native BIOS code compiled in, the start-up line and the coverage
// report name the recompiled BIOS, also as the high-level mode's fallback.
TEST(BiosXlateMode, NativeBiosCodeIsTheLowLevelBios) {
    EXPECT_EQ(tarnwick::bios_native_rows(), kBiosDispatchTableLen);
    EXPECT_GT(kBiosDispatchTableLen, 0u);
    EXPECT_EQ(tarnwick::bios_code_text(),
              "recompiled (" + std::to_string(kBiosDispatchTableLen) + " native fragments)");
    EXPECT_EQ(tarnwick::bios_mode_tag(false), "recompiled");
    EXPECT_EQ(tarnwick::bios_mode_tag(true), "high-level+recompiled");
}

// The whole BIOS manifest with every fact generates over a 16 KiB image:
// one fragment per row, the 48 resume stubs, nothing left to the bridge.
TEST(BiosXlateGenerate, WholeManifestGenerates) {
    Manifest m;
    std::string error;
    ASSERT_TRUE(load_manifest(std::string(QM_SOURCE_DIR) + "/manifest", &m, &error)) << error;
    std::vector<uint8_t> image;
    ASSERT_TRUE(read_file(std::string(QM_GUEST_DIR) + "/bios_xlate_bios.bin", &image, &error)) << error;
    // The loops the image does not hold cannot carry their idle facts; the
    // division's, the square root's, the header check's and the multiboot
    // colour phase's can.
    auto& facts = m.facts["bios"];
    const size_t before = facts.size();
    facts.erase(std::remove_if(facts.begin(), facts.end(),
                               [](const SiteFact& f) {
                                   const bool held =
                                       (f.pc >= 0x039C && f.pc <= 0x046F) || f.pc == 0x0710 || f.pc == 0x2AF0;
                                   return f.fact == "idle_backedge" && !held;
                               }),
                facts.end());
    EXPECT_EQ(before - facts.size(), 6u);
    std::vector<std::string> faults;
    EXPECT_TRUE(check_bios_code(m, image, &faults)) << (faults.empty() ? "" : faults[0]);
    const GenResult res = generate_bios(m, image, GenOptions{});
    ASSERT_TRUE(res.errors.empty()) << res.errors[0];
    EXPECT_EQ(res.fragments, 818u);
    EXPECT_EQ(res.left_to_bridge, 0u);
    const std::string& text = res.files[0].text;
    size_t stubs = 0;
    for (size_t at = text.find("__alias_"); at != std::string::npos; at = text.find("__alias_", at + 1)) {
        if (text.compare(at + 16, 8, "(void) {") == 0) ++stubs;
    }
    EXPECT_EQ(stubs, 48u);
    // The player's build compiles these files: they must be valid C.
    const std::string dir = ::testing::TempDir() + "/bios_whole_" + std::to_string(getpid());
    size_t written = 0;
    ASSERT_TRUE(write_files(dir, res.files, &written, &error)) << error;
    for (const auto& f : res.files) {
        const std::string cmd = std::string(QM_C_COMPILER) +
                                " -fsyntax-only -Werror=implicit-function-declaration -I" + QM_SOURCE_DIR +
                                "/src -I" + QM_SOURCE_DIR + "/generated '" + dir + "/" + f.name + "' 2>&1";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[1024];
        size_t n;
        while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        EXPECT_TRUE(p != nullptr && pclose(p) == 0) << f.name << ": " << out.substr(0, 2000);
        std::remove((dir + "/" + f.name).c_str());
    }
    std::remove(dir.c_str());
    // The LZ77 tail family: each of its fragments holds every later
    // instruction up to the exit (the image holds zeros there).
    for (const char* name : {"afunc_000011F0", "afunc_00001228", "bios_resume_125C"}) {
        const std::string f = function_text(text, name);
        EXPECT_NE(f.find("/* 0000126C  "), std::string::npos) << name;
        EXPECT_EQ(f.find("/* 00001270  "), std::string::npos) << name;
    }
}

}  // namespace
