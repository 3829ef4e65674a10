// Runs a public test ROM headless for a fixed number of frames and prints
// the wall time with the guest cycles and frames reached, so two builds can
// be compared on equal guest work (the cycles must match).
//
//   testrom_bench mode [rom] [frames]
//     mode    bridge | overlay | compiled-in
//     rom     default: FuzzARM.gba from the shared public test ROMs; a
//             relative path is taken under the shared test ROM folder
//     frames  default: 3000; "until-loop" runs frame by frame until the
//             first frame that ends on a branch to itself (the loop a test
//             ROM ends in), at most 100,000 frames
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "headless_machine.h"
#include "native_runner.h"
#include "runtime/runtime.h"
#include "selfheal/self_heal.h"

namespace {

// Whether the instruction at the guest's pc, in ROM or work RAM, is a
// branch to itself. The bytes are read in place: a bus read could move
// state the guest sees (the BIOS latch).
bool ends_on_branch_to_itself(const std::vector<uint8_t>& rom, gba::GbaBus& bus) {
    const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
    const uint32_t pc = g_cpu.R[15] & (thumb ? ~1u : ~3u);
    const uint32_t top = pc >> 24;
    const uint8_t* p = nullptr;
    if (top >= 0x08 && top <= 0x0D && (pc & 0x1FFFFFFu) + 4 <= rom.size()) p = rom.data() + (pc & 0x1FFFFFFu);
    if (top == 0x02) p = bus.ewram + (pc & 0x3FFFFu);
    if (top == 0x03) p = bus.iwram + (pc & 0x7FFFu);
    if (p == nullptr) return false;
    if (thumb) return p[0] == 0xFE && p[1] == 0xE7;
    return p[0] == 0xFE && p[1] == 0xFF && p[2] == 0xFF && (p[3] & 0x0F) == 0x0A;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "bridge" && mode != "overlay" && mode != "compiled-in") {
        std::fprintf(stderr, "usage: testrom_bench bridge|overlay|compiled-in [rom] [frames]\n");
        return 2;
    }
    std::string rom_path = argc > 2 ? argv[2] : "fuzzarm/FuzzARM.gba";
    if (!rom_path.empty() && rom_path[0] != '/') rom_path = std::string(QM_SHARED_DIR) + "/testroms/" + rom_path;
    const bool until_loop = argc > 3 && std::strcmp(argv[3], "until-loop") == 0;
    const long frames = until_loop ? 100000 : argc > 3 ? std::strtol(argv[3], nullptr, 0) : 3000;
    if (frames <= 0) {
        std::fprintf(stderr, "testrom_bench: frame count must be positive\n");
        return 2;
    }
    std::vector<uint8_t> rom;
    if (!qmtest::read_file_bytes(rom_path, &rom) || rom.empty()) {
        std::fprintf(stderr, "testrom_bench: cannot read %s\n", rom_path.c_str());
        return 1;
    }
    qmtest::HeadlessMachine m;
    m.set_rom(rom);
    std::string error;
    m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error);
    m.boot(true);

    std::unique_ptr<NativeRunner> runner;
    if (mode != "bridge") {
        runner = std::make_unique<NativeRunner>(
            rom.data(), rom.size(),
            mode == "overlay" ? armv4t::FragmentForm::Overlay : armv4t::FragmentForm::CompiledIn);
        runner->install();
    }
    const uint64_t cycles_before = g_runtime_cycles;
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    if (until_loop) {
        while (ok && !ends_on_branch_to_itself(rom, m.bus()) &&
               m.frames_run() < static_cast<uint64_t>(frames)) {
            ok = m.run_frames(1);
        }
    } else {
        ok = m.run_frames(static_cast<uint32_t>(frames));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (runner) runner->uninstall();

    std::printf("rom=%s mode=%s\n", rom_path.c_str(), mode.c_str());
    std::printf("frames=%llu seconds=%.3f%s\n", static_cast<unsigned long long>(m.frames_run()), seconds,
                ok ? "" : " (guest stopped reaching VBlank)");
    uint32_t regs = 2166136261u;  // FNV-1a over r0-r15 and the status word
    for (int i = 0; i <= 16; ++i) regs = (regs ^ (i < 16 ? g_cpu.R[i] : g_cpu.cpsr)) * 16777619u;
    std::printf("guest_cycles=%llu r15=0x%08X regs=%08X bridged_insns=%llu\n",
                static_cast<unsigned long long>(g_runtime_cycles - cycles_before), g_cpu.R[15], regs,
                static_cast<unsigned long long>(tarnwick::self_heal_interpreted_insns()));
    if (runner)
        std::printf("fragments=%llu native_entries=%llu\n",
                    static_cast<unsigned long long>(runner->fragments_compiled()),
                    static_cast<unsigned long long>(runner->native_entries()));
    std::printf("frames_per_second=%.1f\n", static_cast<double>(m.frames_run()) / seconds);
    return ok ? 0 : 1;
}
