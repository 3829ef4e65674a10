// Runs a guest ROM headless with no recompiled code, so every instruction
// goes through the interpreter bridge, and prints interpreted guest
// instructions per second and frames per second.
//
//   interp_bench [rom] [frames] [hook]
//     rom     default: FuzzARM.gba from the shared public test ROMs
//     frames  default: 300 (FuzzARM finishes its 10,000 tests before that)
//     hook    the forced-interpretation hook installed for the run:
//             game (default) the one the program installs for every edition,
//             none, or claimed (one that claims every pc outside the BIOS,
//             as the game's claims the code it keeps in RAM)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "headless_machine.h"
#include "runtime/runtime.h"
#include "selfheal/self_heal.h"
#include "session/session.h"

namespace {

int claim_outside_bios(uint32_t pc, uint32_t) {
    return pc > 0x3FFFu ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string rom = argc > 1 ? argv[1] : std::string(QM_SHARED_DIR) + "/testroms/fuzzarm/FuzzARM.gba";
    const long frames = argc > 2 ? std::strtol(argv[2], nullptr, 0) : 300;
    if (frames <= 0) {
        std::fprintf(stderr, "interp_bench: frame count must be positive, got %s\n", argv[2]);
        return 2;
    }
    qmtest::HeadlessMachine m;
    std::string error;
    if (!m.load_rom_file(rom, &error)) {
        std::fprintf(stderr, "interp_bench: %s\n", error.c_str());
        return 1;
    }
    m.boot(true);
    const std::string hook = argc > 3 ? argv[3] : "game";
    if (hook == "game") {
        g_runtime_force_interp_hook = qm1_force_interp_hook;
    } else if (hook == "claimed") {
        g_runtime_force_interp_hook = claim_outside_bios;
    } else if (hook != "none") {
        std::fprintf(stderr, "interp_bench: hook must be game, none or claimed, got %s\n", hook.c_str());
        return 2;
    }

    const uint64_t cycles_before = g_runtime_cycles;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = m.run_frames(static_cast<uint32_t>(frames));
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    const uint64_t insns = tarnwick::self_heal_interpreted_insns();
    const uint64_t cycles = g_runtime_cycles - cycles_before;
    g_runtime_force_interp_hook = nullptr;

    const char* hook_text = hook == "game"      ? " (the program's forced-interpretation hook installed)"
                            : hook == "claimed" ? " (claimed by the forced-interpretation hook)"
                                                : " (no forced-interpretation hook)";
    std::printf("rom=%s%s\n", rom.c_str(), hook_text);
    std::printf("frames=%ld seconds=%.3f%s\n", frames, seconds, ok ? "" : " (guest stopped reaching VBlank)");
    std::printf("interpreted_insns=%llu guest_cycles=%llu\n", static_cast<unsigned long long>(insns),
                static_cast<unsigned long long>(cycles));
    std::printf("insns_per_second=%.0f\n", insns / seconds);
    std::printf("frames_per_second=%.1f (real time is 59.7)\n", frames / seconds);
    std::printf("guest_cycles_per_second=%.0f (real time is 16777216)\n", cycles / seconds);
    return ok ? 0 : 1;
}
