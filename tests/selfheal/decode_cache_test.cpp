// The bridge's decoded-instruction cache and its in-place instruction fetch:
// code that changes under the bridge (the guest's own stores, DMA, the
// host, a state load, another cartridge image) runs as it now reads, and the
// fetch returns what the machine bus would in every state of the cartridge.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// The work RAM stores of compiled-in fragments are one of the writers.
#define QM_CONTRACT_FAST_PATHS 1

#include "debug/snapshot.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/overlay_runtime_arm.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "selfheal/decode_cache.h"
#include "selfheal/self_heal.h"

namespace {

constexpr uint32_t kCode = 0x03000100;
constexpr uint32_t kReturn = 0x03000800;

class BridgeCode : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = std::make_unique<gba::GbaBus>();
        tarnwick::set_active_bus(bus_.get());
        runtime_init(bus_.get());
        tarnwick::self_heal_reset();
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[13] = 0x03007F00;
        g_cpu.R[14] = kReturn;
    }
    void TearDown() override {
        runtime_shutdown();
        tarnwick::set_active_bus(nullptr);
    }
    void arm(uint32_t addr, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            bus_->write32(addr, w);
            addr += 4;
        }
    }
    // A fresh machine with the picture unit in place: the bridge's tick and
    // yield test then have nothing to look at between the instructions, and
    // it hands them to its quiet steps.
    void start_with_devices(gba::GbaPpu& ppu) {
        TearDown();
        SetUp();
        bus_->io.ppu = &ppu;
        bus_->io.bus = bus_.get();
        tarnwick::set_active_ppu(&ppu);
        runtime_init(bus_.get());
    }
    // Runs the code at kCode up to kReturn on the bridge, or one reference
    // step at a time for at most max_steps, with no frame waiting to be
    // answered; the guest cycles it took.
    uint64_t run_to_return(bool bridge, int max_steps) {
        g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
        const uint64_t start = g_runtime_cycles;
        if (bridge) {
            EXPECT_EQ(runtime_bridge_interpret(kCode, 0, kReturn, 0), 1);
        } else {
            g_cpu.R[15] = kCode;
            for (int i = 0; i < max_steps && g_cpu.R[15] != kReturn; ++i) runtime_force_interp_step();
        }
        return g_runtime_cycles - start;
    }
    std::unique_ptr<gba::GbaBus> bus_;
};

// First pass: r0 = 1 is added to r1, then the loop stores "mov r0, #5" over
// its own first instruction and goes round again; the second pass must add 5.
TEST_F(BridgeCode, GuestStoreOverItsOwnCodeRunsTheNewInstruction) {
    arm(kCode, {
                   0xE3A00001,  // mov r0, #1        <- rewritten
                   0xE0811000,  // add r1, r1, r0
                   0xE3520000,  // cmp r2, #0
                   0x112FFF1E,  // bxne lr
                   0xE5843000,  // str r3, [r4]
                   0xE3A02001,  // mov r2, #1
                   0xEAFFFFF8,  // b kCode
               });
    g_cpu.R[3] = 0xE3A00005;  // mov r0, #5
    g_cpu.R[4] = kCode;
    EXPECT_EQ(runtime_bridge_interpret(kCode, 0, kReturn, 0), 1);
    EXPECT_EQ(g_cpu.R[0], 5u);
    EXPECT_EQ(g_cpu.R[1], 6u);
    EXPECT_EQ(g_cpu.R[15], kReturn);
}

// The same in Thumb with a halfword store, and then a host write between two
// runs at the same pc.
TEST_F(BridgeCode, ThumbCodeRewrittenByTheGuestAndByTheHost) {
    const uint16_t code[] = {
        0x2001,  // movs r0, #1       <- rewritten
        0x1809,  // adds r1, r1, r0
        0x2A00,  // cmp r2, #0
        0xD102,  // bne done
        0x8023,  // strh r3, [r4]
        0x2201,  // movs r2, #1
        0xE7F8,  // b kCode
        0x4770,  // done: bx lr
    };
    for (uint32_t k = 0; k < 8; ++k) bus_->write16(kCode + 2 * k, code[k]);
    g_cpu.cpsr |= CPSR_T_BIT;
    g_cpu.R[3] = 0x2007;  // movs r0, #7
    g_cpu.R[4] = kCode;
    g_cpu.R[14] = kReturn | 1;
    EXPECT_EQ(runtime_bridge_interpret(kCode | 1, 1, kReturn, 0), 1);
    EXPECT_EQ(g_cpu.R[1], 8u);

    bus_->write16(kCode, 0x2009);  // movs r0, #9
    g_cpu.R[1] = 0;
    g_cpu.R[2] = 1;
    g_cpu.cpsr |= CPSR_T_BIT;
    EXPECT_EQ(runtime_bridge_interpret(kCode | 1, 1, kReturn, 0), 1);
    EXPECT_EQ(g_cpu.R[1], 9u);
}

// The ways memory under decoded code is written, each replacing the ARM
// word at addr.
void store_through_the_entry_point(gba::GbaBus&, uint32_t addr, uint32_t word) {
    (bus_write_u32)(addr, word);
}

void store_of_a_compiled_in_fragment(gba::GbaBus&, uint32_t addr, uint32_t word) {
    bus_write_u32_inline(addr, word);
}

void dma_transfer(gba::GbaBus& bus, uint32_t addr, uint32_t word) {
    constexpr uint32_t kSource = 0x02010000;
    bus.io.bus = &bus;
    bus.write32(kSource, word);
    (bus_write_u32)(0x040000D4, kSource);     // DMA3 source
    (bus_write_u32)(0x040000D8, addr);        // destination
    (bus_write_u32)(0x040000DC, 0x84000001);  // one word, started at once
}

void state_load(gba::GbaBus& bus, uint32_t addr, uint32_t word) {
    tarnwick::debug::SnapshotWriter w;
    bus.serialize(w);
    std::vector<uint8_t> image = w.take();
    // The image holds EWRAM and then IWRAM first.
    const size_t at = (addr >> 24) == 0x02 ? (addr & 0x3FFFFu) : gba::kEwramSize + (addr & 0x7FFFu);
    std::memcpy(image.data() + at, &word, 4);
    tarnwick::debug::SnapshotReader r(image.data(), image.size());
    bus.deserialize(r);
}

void host_write_reported(gba::GbaBus& bus, uint32_t addr, uint32_t word) {
    const uint32_t at = (addr >> 24) == 0x02 ? (addr & 0x3FFFFu) : gba::kEwramSize + (addr & 0x7FFFu);
    std::memcpy((addr >> 24) == 0x02 ? bus.ewram + at : bus.iwram + (at - gba::kEwramSize), &word, 4);
    bus.ram_written(at, 4);
}

// Code already decoded, in IWRAM and in EWRAM (through a mirror), rewritten
// by each writer between two runs: the second run executes the new word.
TEST_F(BridgeCode, EveryWriterOverDecodedCodeIsSeen) {
    struct Writer {
        const char* name;
        void (*rewrite)(gba::GbaBus&, uint32_t, uint32_t);
    };
    const Writer writers[] = {
        {"entry point", store_through_the_entry_point},
        {"compiled-in fragment", store_of_a_compiled_in_fragment},
        {"DMA", dma_transfer},
        {"state load", state_load},
        {"host write", host_write_reported},
    };
    for (const Writer& writer : writers) {
        for (const uint32_t code : {kCode, 0x02040200u}) {
            SCOPED_TRACE(writer.name);
            SCOPED_TRACE(code);
            arm(code, {0xE3A00001, 0xE12FFF1E});  // mov r0, #1; bx lr
            for (const uint32_t want : {1u, 2u}) {
                g_cpu.R[0] = 0;
                g_cpu.R[14] = kReturn;
                g_cpu.cpsr = ARM_MODE_SYS;
                EXPECT_EQ(runtime_bridge_interpret(code, 0, kReturn, 0), 1);
                EXPECT_EQ(g_cpu.R[0], want);
                if (want == 1) writer.rewrite(*bus_, code, 0xE3A00002);  // mov r0, #2
            }
        }
    }
}

// Code in the cartridge is kept as decoded until another image is attached.
TEST_F(BridgeCode, CartridgeCodeFollowsTheAttachedImage) {
    std::vector<uint8_t> first(0x1000), second(0x1000);
    const uint32_t one[] = {0xE3A00001, 0xE12FFF1E}, two[] = {0xE3A00002, 0xE12FFF1E};
    std::memcpy(first.data(), one, sizeof one);
    std::memcpy(second.data(), two, sizeof two);
    for (const std::vector<uint8_t>* rom : {&first, &second}) {
        bus_->rom = rom->data();
        bus_->rom_size = rom->size();
        bus_->matrix.configure(rom->data(), rom->size());
        g_cpu.R[0] = 0;
        g_cpu.R[14] = kReturn;
        EXPECT_EQ(runtime_bridge_interpret(0x08000000, 0, kReturn, 0), 1);
        EXPECT_EQ(g_cpu.R[0], rom == &first ? 1u : 2u);
    }
    bus_->rom = nullptr;
    bus_->rom_size = 0;
}

TEST(DecodeCache, AnswersOnlyForTheWordPcAndInstructionSetItDecoded) {
    auto cache_owner = std::make_unique<tarnwick::DecodeCache>();  // a table of some 400 KiB
    tarnwick::DecodeCache& cache = *cache_owner;
    struct Case {
        uint32_t word;
        uint32_t pc;
        bool thumb;
    };
    // Same slot (ARM pcs 16 KiB apart), same pc in both sets, same pc new word.
    const Case cases[] = {
        {0xE3A00001, 0x08000000, false}, {0xE3A00001, 0x08004000, false}, {0x00002001, 0x08000000, true},
        {0xE3A00002, 0x08000000, false}, {0xE0811000, 0x08000002, false}, {0x0000D102, 0x08000000, true},
        {0xE3A00001, 0x08000000, false},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            const armv4t::Instr want = c.thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(c.word), c.pc)
                                               : armv4t::ArmDecoder::decode(c.word, c.pc);
            const armv4t::Instr& got = cache.get(c.word, c.pc, c.thumb);
            EXPECT_EQ(got.raw, want.raw);
            EXPECT_EQ(got.addr, want.addr);
            EXPECT_EQ(got.thumb, want.thumb);
            EXPECT_EQ(got.op, want.op);
            EXPECT_EQ(got.target, want.target);
            EXPECT_EQ(got.op2.imm, want.op2.imm);
        }
    }
}

// How the bridge's run of quiet steps takes each instruction, decided once
// at decode: the plain data-processing forms, B and BL to another even pc
// outside the BIOS, the single transfers that leave the next pc alone, and
// nothing else.
TEST(DecodeCache, SaysHowARunOfQuietStepsTakesEachInstruction) {
    auto cache_owner = std::make_unique<tarnwick::DecodeCache>();
    tarnwick::DecodeCache& cache = *cache_owner;
    struct Case {
        uint32_t word;
        uint32_t pc;
        bool thumb;
        uint8_t kind;
    };
    const Case cases[] = {
        {0xE2811001, 0x03000000, false, tarnwick::kQuietDp},        // add r1, r1, #1
        {0x10522003, 0x03000000, false, tarnwick::kQuietDp},        // subnes r2, r2, r3
        {0xE08F1000, 0x03000000, false, tarnwick::kQuietNone},      // add r1, pc, r0
        {0xE0811312, 0x03000000, false, tarnwick::kQuietNone},      // add r1, r1, r2, lsl r3
        {0xEA000004, 0x03000000, false, tarnwick::kQuietBranch},    // b +0x18
        {0x1AFFFFFC, 0x03000010, false, tarnwick::kQuietBranch},    // bne back
        {0xEAFFFFFE, 0x03000000, false, tarnwick::kQuietNone},      // b . (spins)
        {0xEB000004, 0x03000000, false, tarnwick::kQuietLink},      // bl +0x18
        {0xEAFFFFFE, 0x00000008, false, tarnwick::kQuietNone},      // b . in the BIOS
        {0xEA000002, 0x00000000, false, tarnwick::kQuietNone},      // b into the BIOS
        {0xEB80003E, 0x02000000, false, tarnwick::kQuietNone},      // bl into the BIOS
        {0xE5910000, 0x03000000, false, tarnwick::kQuietTransfer},  // ldr r0, [r1]
        {0xE591F000, 0x03000000, false, tarnwick::kQuietNone},      // ldr pc, [r1]
        {0xE8BD0003, 0x03000000, false, tarnwick::kQuietNone},      // ldmia sp!, {r0, r1}
        {0xE12FFF1E, 0x03000000, false, tarnwick::kQuietNone},      // bx lr
        {0xE0010293, 0x03000000, false, tarnwick::kQuietNone},      // mul r1, r3, r2
        {0x00003101, 0x03000000, true, tarnwick::kQuietDp},         // adds r1, #1
        {0x0000E002, 0x03000000, true, tarnwick::kQuietBranch},     // b +8
        {0x0000D1FD, 0x03000004, true, tarnwick::kQuietBranch},     // bne back
        {0x0000E7FE, 0x03000004, true, tarnwick::kQuietNone},       // b . (spins)
        {0x00006808, 0x03000000, true, tarnwick::kQuietTransfer},   // ldr r0, [r1]
        {0x0000F000, 0x03000000, true, tarnwick::kQuietNone},       // bl, first half
    };
    for (const Case& c : cases) {
        const tarnwick::DecodeCache::Slot& slot = cache.lookup(c.word, c.pc, c.thumb);
        EXPECT_EQ(slot.quiet_kind, c.kind) << std::hex << c.word << " at " << c.pc;
    }
}

class AlwaysOnGpio final : public gba::GpioDevice {
public:
    bool gpio_active() const override { return true; }
    void gpio_write(uint8_t) override {}
    int gpio_drive(uint8_t pin) const override { return pin & 1; }
};

int g_override_calls = 0;
int add_one_32(uint32_t, uint32_t value, uint32_t* out) {
    ++g_override_calls;
    *out = value + 1;
    return 1;
}
int add_one_16(uint32_t, uint16_t value, uint16_t* out) {
    ++g_override_calls;
    *out = static_cast<uint16_t>(value + 1);
    return 1;
}

// Every instruction-fetch address class, in every cartridge state that the
// in-place read must leave to the bus.
TEST(FetchCodeWord, ReadsWhatTheBusReads) {
    auto bus = std::make_unique<gba::GbaBus>();
    std::vector<uint8_t> rom(0x10000);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    for (uint32_t i = 0; i < 0x100; ++i) {
        bus->ewram[0x3FF00 + i] = static_cast<uint8_t>(i + 1);
        bus->iwram[0x7F00 + i] = static_cast<uint8_t>(i + 3);
    }
    bus->rom = rom.data();
    bus->rom_size = rom.size();
    bus->matrix.configure(rom.data(), rom.size());
    AlwaysOnGpio gpio;

    const uint32_t addrs[] = {0x08000000, 0x080000BC, 0x080000C0, 0x080000C4, 0x080000C6, 0x080000C8,
                              0x080000CC, 0x080000D0, 0x0800FFFC, 0x0800FFFE, 0x08010000, 0x09FFFFFC,
                              0x0A000100, 0x0C0000C4, 0x0D000100, 0x0D00FFFC, 0x0203FF00, 0x0207FFFC,
                              0x03007F00, 0x0300FFFC, 0x00000100, 0x04000004, 0x0E000000, 0x06000000};
    for (int state = 0; state < 5; ++state) {
        SCOPED_TRACE(state);
        bus->gpio = gba::GpioPort{};
        bus->save.eeprom_enabled = false;
        g_rom_read16_override = nullptr;
        g_rom_read32_override = nullptr;
        if (state == 1) {
            bus->gpio.attach(&gpio);
            bus->gpio.readable = true;
        }
        if (state == 2) bus->save.eeprom_enabled = true;
        if (state == 3) {
            g_rom_read16_override = add_one_16;
            g_rom_read32_override = add_one_32;
        }
        if (state == 4) bus->rom_size = 0x8000;  // attached image shorter than the mapper thinks
        for (uint32_t a : addrs) {
            SCOPED_TRACE(a);
            const uint32_t b32 = bus->read32(a & ~3u);
            EXPECT_EQ(tarnwick::fetch_code_word<4>(bus.get(), a & ~3u), b32);
            const uint32_t b16 = bus->read16(a & ~1u);
            EXPECT_EQ(tarnwick::fetch_code_word<2>(bus.get(), a & ~1u), b16);
            const uint32_t b16hi = bus->read16((a & ~1u) + 2);
            EXPECT_EQ(tarnwick::fetch_code_word<2>(bus.get(), (a & ~1u) + 2), b16hi);
        }
        bus->rom_size = rom.size();
    }
    g_rom_read16_override = nullptr;
    g_rom_read32_override = nullptr;
    EXPECT_GT(g_override_calls, 0);
}

// Loads and stores that the bridge's run of quiet steps tries on its own bus
// and gives back (I/O), with the base written back before and after the
// access, next to ones it keeps (work RAM, a load whose base is its
// destination, VRAM both ways): the bridge ends where the reference
// interpreter's steps one by one end, registers, memory and clock alike.
TEST_F(BridgeCode, TransfersRunAsTheReferenceStepsRunThem) {
    struct End {
        uint32_t regs[16];
        uint32_t vram[2];
        uint32_t iwram;
        uint64_t cycles;
    };
    gba::GbaPpu ppu;
    auto run = [&](bool bridge) {
        start_with_devices(ppu);
        arm(kCode, {
                       0xE4910004,  // ldr r0, [r1], #4     I/O, base after
                       0xE5A32004,  // str r2, [r3, #4]!    I/O, base before
                       0xE5944000,  // ldr r4, [r4]         base is the destination
                       0xE4965004,  // ldr r5, [r6], #4     VRAM
                       0xE0C870B2,  // strh r7, [r8], #2    VRAM
                       0xE5FA9001,  // ldrb r9, [r10, #1]!  work RAM
                       0xE5AB9004,  // str r9, [r11, #4]!   work RAM
                       0xE12FFF1E,  // bx lr
                   });
        bus_->write32(0x06000000, 0x600DCAFE);
        bus_->write32(0x03000404, 0xA5A5A5A5);
        bus_->write32(0x03000600, 0x03000404);
        g_cpu.R[1] = 0x04000004;  // DISPSTAT
        g_cpu.R[2] = 0x1F0F;
        g_cpu.R[3] = 0x04000008;  // BG0CNT, then BG1CNT
        g_cpu.R[4] = 0x03000600;
        g_cpu.R[6] = 0x06000000;
        g_cpu.R[7] = 0xBEEF;
        g_cpu.R[8] = 0x06000010;
        g_cpu.R[10] = 0x03000404;
        g_cpu.R[11] = 0x03000700;
        End end{};
        end.cycles = run_to_return(bridge, 8);
        std::memcpy(end.regs, g_cpu.R, sizeof end.regs);
        end.vram[0] = bus_->read32(0x06000000);
        end.vram[1] = bus_->read32(0x06000010);
        end.iwram = bus_->read32(0x03000704);
        return end;
    };
    const End stepped = run(false);
    const End bridged = run(true);
    tarnwick::set_active_ppu(nullptr);
    EXPECT_EQ(stepped.regs[15], kReturn);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(bridged.regs[r], stepped.regs[r]) << "r" << r;
    EXPECT_EQ(bridged.regs[1], 0x04000008u);
    EXPECT_EQ(bridged.regs[3], 0x0400000Cu);
    EXPECT_EQ(bridged.regs[4], 0x03000404u);
    EXPECT_EQ(bridged.regs[6], 0x06000004u);
    EXPECT_EQ(bridged.regs[8], 0x06000012u);
    EXPECT_EQ(bridged.regs[5], 0x600DCAFEu);
    EXPECT_EQ(bridged.vram[1] & 0xFFFFu, 0xBEEFu);
    EXPECT_EQ(bridged.iwram, 0xA5u);
    EXPECT_EQ(bridged.cycles, stepped.cycles);
    EXPECT_EQ(bridged.vram[0], stepped.vram[0]);
    EXPECT_EQ(bridged.vram[1], stepped.vram[1]);
}

// Failed conditions, a counted loop closed by a conditional branch, a call
// with link and the return from it: the bridge, whose quiet steps take all
// but the two moves of the pc, ends where the reference
// interpreter's steps one by one end, registers, flags and clock alike.
TEST_F(BridgeCode, BranchesAndFailedConditionsRunAsTheReferenceStepsRunThem) {
    struct End {
        uint32_t regs[16];
        uint32_t flags;
        uint64_t cycles;
        uint64_t insns;
    };
    gba::GbaPpu ppu;
    auto run = [&](bool bridge) {
        start_with_devices(ppu);
        arm(kCode, {
                       0xE1A0800E,  // mov r8, lr
                       0xE3A00003,  // mov r0, #3
                       0xE2811001,  // loop: add r1, r1, #1
                       0x03A02007,  // moveq r2, #7          fails on every pass
                       0xE2500001,  // subs r0, r0, #1
                       0x1AFFFFFB,  // bne loop              taken twice, then fails
                       0xEB000003,  // bl sub
                       0x13A03009,  // movne r3, #9          fails: Z is set
                       0x03A02007,  // moveq r2, #7          passes
                       0xE2844005,  // add r4, r4, #5
                       0xEA000002,  // b done
                       0xE1A0500E,  // sub: mov r5, lr
                       0xE1A0F00E,  //      mov pc, lr
                       0xE3A06001,  // (skipped)
                       0xE12FFF18,  // done: bx r8
                   });
        const uint64_t insns_before = tarnwick::self_heal_interpreted_insns();
        End end{};
        end.cycles = run_to_return(bridge, 40);
        std::memcpy(end.regs, g_cpu.R, sizeof end.regs);
        end.flags = g_cpu.cpsr >> 28;
        end.insns = tarnwick::self_heal_interpreted_insns() - insns_before;
        return end;
    };
    const End stepped = run(false);
    const End bridged = run(true);
    tarnwick::set_active_ppu(nullptr);
    EXPECT_EQ(stepped.regs[15], kReturn);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(bridged.regs[r], stepped.regs[r]) << "r" << r;
    EXPECT_EQ(bridged.regs[1], 3u);
    EXPECT_EQ(bridged.regs[2], 7u);
    EXPECT_EQ(bridged.regs[3], 0u);
    EXPECT_EQ(bridged.regs[4], 5u);
    EXPECT_EQ(bridged.regs[5], kCode + 0x1Cu);
    EXPECT_EQ(bridged.regs[6], 0u);
    EXPECT_EQ(bridged.flags, stepped.flags);
    EXPECT_EQ(bridged.flags, 0x6u);  // Z and C from the last subs
    EXPECT_EQ(bridged.cycles, stepped.cycles);
    // Every instruction is counted: 2 + 4 * 3 + 1 (bl) + 2 (sub) + 4 + 1 (bx).
    EXPECT_EQ(bridged.insns, 22u);
}

// The end of the stretch a forced-interpretation hook claims, for the test
// below.
uint32_t g_claim_end = 0;
int claim_to_end(uint32_t pc, uint32_t) {
    return pc >= kCode && pc < g_claim_end ? 1 : 0;
}

// Code the hook claims runs on in one call for as long as the pc reached is
// claimed, in the bridge's loop and in its quiet steps alike, and stops at
// the first pc it does not claim without running it: where the claim ends
// after a branch leaving the loop, and where it ends inside the loop, at the
// instruction after a step. Registers and clock are those of reference
// steps taken one by one up to that pc.
TEST_F(BridgeCode, ClaimedCodeRunsOnToThePcTheHookDoesNotClaim) {
    struct End {
        uint32_t regs[16];
        uint64_t cycles;
        uint64_t insns;
    };
    const struct {
        uint32_t claim_end;
        uint32_t r0, r1;
    } cases[] = {
        {kCode + 0x40, 0, 3},  // the loop runs out, b leaves the claim
        {kCode + 0x0C, 2, 1},  // the claim ends at bne, in the first pass
    };
    gba::GbaPpu ppu;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claim_end - kCode);
        auto run = [&](bool in_one_call) {
            start_with_devices(ppu);
            arm(kCode, {
                           0xE3A00003,  // mov r0, #3
                           0xE2811001,  // loop: add r1, r1, #1
                           0xE2500001,  // subs r0, r0, #1
                           0x1AFFFFFC,  // bne loop
                           0xEA00000A,  // b out (kCode + 0x40)
                       });
            arm(kCode + 0x40, {0xE3A07001, 0xE12FFF1E});  // out: mov r7, #1; bx lr
            g_claim_end = c.claim_end;
            g_runtime_force_interp_hook = claim_to_end;
            g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
            g_cpu.R[15] = kCode;
            const uint64_t start = g_runtime_cycles;
            const uint64_t insns_before = tarnwick::self_heal_interpreted_insns();
            if (in_one_call) {
                runtime_force_interp_run();
            } else {
                for (int i = 0; i < 40 && claim_to_end(g_cpu.R[15], 0) != 0; ++i) runtime_force_interp_step();
            }
            g_runtime_force_interp_hook = nullptr;
            End end{};
            std::memcpy(end.regs, g_cpu.R, sizeof end.regs);
            end.cycles = g_runtime_cycles - start;
            end.insns = tarnwick::self_heal_interpreted_insns() - insns_before;
            return end;
        };
        const End stepped = run(false);
        const End ran = run(true);
        tarnwick::set_active_ppu(nullptr);
        EXPECT_EQ(stepped.regs[15], c.claim_end);
        for (int r = 0; r < 16; ++r) EXPECT_EQ(ran.regs[r], stepped.regs[r]) << "r" << r;
        EXPECT_EQ(ran.regs[0], c.r0);
        EXPECT_EQ(ran.regs[1], c.r1);
        EXPECT_EQ(ran.regs[7], 0u);
        EXPECT_EQ(ran.cycles, stepped.cycles);
        // All of it in the one call: 1 + 3 per pass, and the b.
        EXPECT_EQ(ran.insns, c.claim_end == kCode + 0x40 ? 11u : 3u);
    }
}

// A forced-interpretation hook installed for the whole run that leaves the
// bridged code alone: the bridge asks it about each address the code
// reaches once (for both instruction sets) and runs on in quiet steps
// (fetch, step and clock alone), and stops at the first pc it claims, reached by a
// step or by a branch, without running it; registers and clock are those of
// reference steps taken one by one up to that pc.
uint32_t g_claim_begin = 0;
int s_claim_asked = 0;
int claim_from_begin(uint32_t pc, uint32_t) {
    ++s_claim_asked;
    return pc >= g_claim_begin && pc < g_claim_begin + 4u ? 1 : 0;
}

TEST_F(BridgeCode, CodeTheHookLeavesAloneRunsOnUpToThePcItClaims) {
    struct End {
        uint32_t regs[16];
        uint64_t cycles;
        uint64_t insns;
        uint64_t quiet;
    };
    const struct {
        uint32_t claim_begin;  // kReturn: nothing on the way is claimed
        uint32_t stops_at;
        uint32_t r2, r7;
        uint64_t insns;  // 1 + 3 per pass, then 2 more at each end
    } cases[] = {
        {kCode + 0x10, kCode + 0x10, 0, 0, 151},  // after the loop, reached by a step
        {kCode + 0x40, kCode + 0x40, 1, 0, 153},  // reached by the b
        {kReturn, kReturn, 1, 1, 155},
    };
    gba::GbaPpu ppu;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claim_begin - kCode);
        auto run = [&](bool bridge) {
            start_with_devices(ppu);
            arm(kCode, {
                           0xE3A00032,  // mov r0, #50
                           0xE2811001,  // loop: add r1, r1, #1
                           0xE2500001,  // subs r0, r0, #1
                           0x1AFFFFFC,  // bne loop
                           0xE2822001,  // add r2, r2, #1
                           0xEA000009,  // b out (kCode + 0x40)
                       });
            arm(kCode + 0x40, {0xE3A07001, 0xE12FFF1E});  // out: mov r7, #1; bx lr
            g_claim_begin = c.claim_begin;
            g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
            const uint64_t start = g_runtime_cycles;
            const uint64_t insns_before = tarnwick::self_heal_interpreted_insns();
            const uint64_t quiet_before = tarnwick::self_heal_quiet_insns();
            s_claim_asked = 0;
            if (bridge) {
                g_runtime_force_interp_hook = claim_from_begin;
                EXPECT_EQ(runtime_bridge_interpret(kCode, 0, kReturn, 0), 1);
                g_runtime_force_interp_hook = nullptr;
            } else {
                g_cpu.R[15] = kCode;
                for (int i = 0; i < 400 && g_cpu.R[15] != c.stops_at; ++i) runtime_force_interp_step();
            }
            End end{};
            std::memcpy(end.regs, g_cpu.R, sizeof end.regs);
            end.cycles = g_runtime_cycles - start;
            end.insns = tarnwick::self_heal_interpreted_insns() - insns_before;
            end.quiet = tarnwick::self_heal_quiet_insns() - quiet_before;
            return end;
        };
        const End stepped = run(false);
        const End bridged = run(true);
        tarnwick::set_active_ppu(nullptr);
        EXPECT_EQ(bridged.regs[15], c.stops_at);
        for (int r = 0; r < 16; ++r) EXPECT_EQ(bridged.regs[r], stepped.regs[r]) << "r" << r;
        EXPECT_EQ(bridged.regs[1], 50u);
        EXPECT_EQ(bridged.regs[2], c.r2);
        EXPECT_EQ(bridged.regs[7], c.r7);
        EXPECT_EQ(bridged.cycles, stepped.cycles);
        EXPECT_EQ(bridged.insns, c.insns);
        // At most eight addresses, each asked about in both instruction sets.
        EXPECT_LE(s_claim_asked, 16) << "the hook was asked at every instruction";
        // The loop's passes after the first, in the main, as quiet steps.
        EXPECT_GE(bridged.quiet, 100u) << "the hook kept the bridge out of its quiet steps";
    }
}

// Code fetched where no memory answers: the empty save window reads
// 0xFFFFFFFF (an ARM instruction that never executes) and open bus, with the
// last access made from RAM, reads 0 (ANDEQ r0, r0, r0, or Thumb's
// MOVS r0, r0). Every word fetched there is one unmapped access, however
// the code is run: on the bridge with no forced-interpretation hook or with
// one that leaves it alone (as the program's does), in one run of claimed
// code, or one forced step at a time. How it runs leaves the guest's time
// as it was too.
uint32_t g_claimed_from = 0;
uint32_t g_claimed_to = 0;
int claim_span(uint32_t pc, uint32_t) {
    return pc >= g_claimed_from && pc < g_claimed_to ? 1 : 0;
}
int claim_nothing(uint32_t, uint32_t) {
    return 0;
}

TEST_F(BridgeCode, CodeWhereNothingAnswersIsOneUnmappedAccessPerInstruction) {
    enum class Driving { Bridge, BridgeBesideAHook, ClaimedRun, ForcedSteps };
    const struct {
        const char* where;
        uint32_t start;
        bool thumb;
    } spans[] = {
        {"save window, ARM", 0x0E000000, false},
        {"open bus, ARM", 0x10000000, false},
        {"open bus, Thumb", 0x10000000, true},
    };
    constexpr uint32_t kBytes = 0x4000;
    gba::GbaPpu ppu;
    for (const auto& span : spans) {
        SCOPED_TRACE(span.where);
        const uint32_t end = span.start + kBytes;
        const uint32_t words = kBytes / (span.thumb ? 2 : 4);
        uint64_t stepped_cycles = 0;
        // Forced steps first: each of the others takes the time they took.
        const std::pair<Driving, const char*> drivings[] = {
            {Driving::ForcedSteps, "forced steps"},
            {Driving::Bridge, "bridge"},
            {Driving::BridgeBesideAHook, "bridge beside a hook that leaves the code alone"},
            {Driving::ClaimedRun, "one run of claimed code"},
        };
        for (const auto& [driving, name] : drivings) {
            SCOPED_TRACE(name);
            start_with_devices(ppu);
            g_cpu.cpsr = ARM_MODE_SYS | (span.thumb ? CPSR_T_BIT : 0u);
            g_cpu.R[15] = span.start;
            // The last access through the bus was made from RAM.
            bus_->fetch_pc = kCode;
            bus_->fetch_thumb = span.thumb;
            g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
            const uint64_t cycles_before = g_runtime_cycles;
            const uint64_t unmapped_before = bus_->unmapped_count;
            switch (driving) {
                case Driving::ForcedSteps:
                    for (uint32_t i = 0; i < words && g_cpu.R[15] != end; ++i) runtime_force_interp_step();
                    break;
                case Driving::Bridge:
                    EXPECT_EQ(runtime_bridge_interpret(span.start, span.thumb ? 1 : 0, end, 0), 1);
                    break;
                case Driving::BridgeBesideAHook:
                    g_runtime_force_interp_hook = claim_nothing;
                    EXPECT_EQ(runtime_bridge_interpret(span.start, span.thumb ? 1 : 0, end, 0), 1);
                    break;
                case Driving::ClaimedRun:
                    g_claimed_from = span.start;
                    g_claimed_to = end;
                    g_runtime_force_interp_hook = claim_span;
                    runtime_force_interp_run();
                    break;
            }
            g_runtime_force_interp_hook = nullptr;
            const uint64_t cycles = g_runtime_cycles - cycles_before;
            tarnwick::set_active_ppu(nullptr);
            ASSERT_EQ(g_cpu.R[15], end);
            EXPECT_EQ(bus_->unmapped_count - unmapped_before, words);
            if (driving == Driving::ForcedSteps) {
                stepped_cycles = cycles;
            } else {
                EXPECT_EQ(cycles, stepped_cycles);
            }
        }
    }
}

}  // namespace
