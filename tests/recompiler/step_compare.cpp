/*
 * Supplies both sides of a lockstep comparison between native fragments and the reference
 * interpreter. The native side runs on the globally active bus and PPU, and its steps come back
 * from the instruction ring through a temporary file. The reference side starts from a copy of
 * g_cpu and advances one instruction at a time on a bus the caller passes in. Both end up as
 * RuntimeInsnFingerprint lists, which expect_steps_match compares index by index.
 */
#include "step_compare.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "armv4t/instr.h"
#include "runtime/runtime_host.h"

namespace qmtest {

// The bus keeps a raw pointer into the vector, so the vector must outlive the bus and must not be
// resized meanwhile.
void attach_rom(gba::GbaBus& bus, std::vector<uint8_t>& rom) {
    bus.rom = rom.data();
    bus.rom_size = rom.size();
    bus.matrix.configure(rom.data(), rom.size());
}

void start_native_machine(std::unique_ptr<gba::GbaBus>& bus, std::unique_ptr<gba::GbaPpu>& ppu,
                          std::vector<uint8_t>& rom) {
    bus = std::make_unique<gba::GbaBus>();
    ppu = std::make_unique<gba::GbaPpu>();
    bus->io.ppu = ppu.get();
    bus->io.bus = bus.get();
    attach_rom(*bus, rom);
    tarnwick::set_active_bus(bus.get());
    tarnwick::set_active_ppu(ppu.get());
    runtime_init(bus.get());
    runtime_trace_reset();
    runtime_set_pending_cycles(0);
    runtime_set_event_budget(0);
    g_runtime_break_pc = 0;
    // These counters are globals that outlive one test's machine, so they are levelled here rather
    // than assumed to be zero.
    g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
    runtime_set_frame_present_hook({});
}

void stop_native_machine() {
    g_runtime_fn_entry_hook = nullptr;
    g_runtime_force_interp_hook = nullptr;
    g_runtime_insn_trace = 0;
    g_runtime_break_pc = 0;
    runtime_shutdown();
    tarnwick::set_active_bus(nullptr);
    tarnwick::set_active_ppu(nullptr);
}

armv4t::CPUState state_from_cpu(uint32_t entry, bool thumb) {
    armv4t::CPUState st{};
    for (int i = 0; i < 16; ++i) st.r[i] = g_cpu.R[i];
    // The copied r15 is only what g_cpu last held; the call starts at `entry`.
    st.r[15] = entry;
    armv4t::cpsr_unpack(st.cpsr, g_cpu.cpsr);
    st.thumb = thumb ? 1 : 0;
    return st;
}

RuntimeInsnFingerprint fingerprint_of(const armv4t::CPUState& st, uint64_t cycles) {
    RuntimeInsnFingerprint f{};
    f.cycles = cycles;
    f.pc = st.r[15];
    f.cpsr = armv4t::cpsr_pack(st.cpsr);
    std::memcpy(f.r, st.r, sizeof f.r);
    return f;
}

uint32_t interpret_one(armv4t::CPUState& st, gba::GbaBus& bus) {
    const uint32_t pc = st.r[15];
    // The fetch width follows st.thumb at each step, so a switch of instruction set takes effect
    // from the next instruction.
    const armv4t::Instr in = st.thumb ? armv4t::ThumbDecoder::decode(bus.read16(pc), pc)
                                      : armv4t::ArmDecoder::decode(bus.read32(pc), pc);
    uint32_t cyc = 1;
    armv4t::Interpreter::step(st, bus, in, &cyc);
    return cyc;
}

std::vector<RuntimeInsnFingerprint> recorded_fingerprints(const std::string& tag) {
    const uint32_t n = runtime_fp_count();
    const std::string path = ::testing::TempDir() + "/" + tag + "_fp_" + std::to_string(::getpid()) + ".bin";
    std::vector<RuntimeInsnFingerprint> got(n);
    // Failure gives an empty list, which callers notice by comparing its size with the
    // reference's.
    if (runtime_fp_save_file(path.c_str()) != n) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    const size_t rec = 8 + 4 + 4 + 64;
    if (file.size() < n * rec) return {};
    // Records are taken from the file's end, skipping whatever precedes them: two 80-byte records
    // in a 176-byte file start at byte 16.
    const char* p = file.data() + file.size() - n * rec;
    for (size_t i = 0; i < n; ++i, p += rec) {
        std::memcpy(&got[i].cycles, p, 8);
        std::memcpy(&got[i].pc, p + 8, 4);
        std::memcpy(&got[i].cpsr, p + 12, 4);
        std::memcpy(got[i].r, p + 16, 64);
    }
    return got;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void poke(gba::GbaBus& bus, const Poke& p) {
    if (p.width == 1) bus.write8(p.addr, uint8_t(p.value));
    if (p.width == 2) bus.write16(p.addr, uint16_t(p.value));
    if (p.width == 4) bus.write32(p.addr, p.value);
}

uint32_t peek(gba::GbaBus& bus, const Poke& p) {
    if (p.width == 1) return bus.read8(p.addr);
    if (p.width == 2) return bus.read16(p.addr);
    return bus.read32(p.addr);
}

// Indexes `want` by the size of `got`, so callers check first that the sizes are equal. Native
// cycles are absolute: with `start` 1000, a recorded 1003 matches a reference 3. The fatal pc
// check leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop too.
void expect_steps_match(const std::vector<RuntimeInsnFingerprint>& got,
                        const std::vector<RuntimeInsnFingerprint>& want, uint64_t start) {
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("instruction " + std::to_string(i) + " at " + std::to_string(want[i].pc));
        ASSERT_EQ(got[i].pc, want[i].pc);
        EXPECT_EQ(got[i].cpsr, want[i].cpsr);
        EXPECT_EQ(got[i].cycles - start, want[i].cycles);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(got[i].r[r], want[i].r[r]) << "r" << r;
    }
}

}  // namespace qmtest
