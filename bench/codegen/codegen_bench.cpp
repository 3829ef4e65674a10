// Speed of generated code against the reference interpreter on one CPU-bound
// guest program: the same frames run once on the interpreter bridge and once
// as native fragments, and the guest instructions per second of both and
// their ratio are printed. Built twice:
//  - codegen_bench: native fragments compiled at run time with libtcc, in
//    the overlay form, as the run-time recompiler produces them;
//  - codegen_bench_static: native fragments translated at build time in the
//    compiled-in form and compiled with the translated-code flags, as the
//    native game is built.
// Each side is timed three times from a fresh machine and the fastest run
// counts, which keeps the figures steady on a busy machine. The interpreter
// runs with the game's forced-interpretation hook installed, as in the
// program; the native side is timed both without it and with it (the yield
// test of every instruction meets it).
// Usage: codegen_bench [frames [rom.bin]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "headless_machine.h"
#include "runtime/runtime.h"
#include "selfheal/self_heal.h"
#include "session/session.h"
#ifndef QM_BENCH_STATIC
#include "native_runner.h"
#endif

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// CPU time of this thread: on a loaded machine it leaves out the time the
// thread waited for a core.
double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void boot(qmtest::HeadlessMachine& m, const std::vector<uint8_t>& rom) {
    m.set_rom(rom);
    std::string error;
    m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error);
    m.boot(true);
}

// Runs frames on the interpreter bridge alone, even where translated
// fragments exist: the bridge returns at every fragment entry and is entered
// again at once.
bool interpret_frames(qmtest::HeadlessMachine& m, uint32_t frames) {
#ifdef QM_BENCH_STATIC
    const uint64_t target = g_runtime_vblank_starts + frames;
    uint64_t budget = 1000000ull * frames;
    while (g_runtime_vblank_starts < target) {
        if (budget-- == 0) return false;
        if (m.bus().io.halted) {
            runtime_tick(1000);
            continue;
        }
        runtime_bridge_interpret(g_cpu.R[15] & ~1u, (g_cpu.cpsr & CPSR_T_BIT) ? 1u : 0u, 0, 0);
    }
    return true;
#else
    return m.run_frames(frames);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t frames = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 0)) : 300;
    const std::string rom_path = argc > 2 ? argv[2] : QM_BENCH_ROM;
    std::vector<uint8_t> rom;
    if (!qmtest::read_file_bytes(rom_path, &rom) || rom.empty()) {
        std::fprintf(stderr, "codegen_bench: cannot read %s\n", rom_path.c_str());
        return 1;
    }
#ifdef QM_BENCH_STATIC
    const char* native_kind = "native, compiled-in fragments built with the translated-code flags";
#else
    const char* native_kind = "native, overlay fragments compiled at run time with libtcc";
#endif
    std::printf("codegen_bench: %s, %u frames (one more untimed first)\n", rom_path.c_str(), frames);

    uint64_t insns = 0;
    double t_interp = 1e300, t_native = 1e300, cpu_interp = 1e300, cpu_native = 1e300, t_hooked = 1e300;
    uint32_t rounds_interp = 0, rounds_native = 0;
    constexpr int kRuns = 3;
    for (int run = 0; run < kRuns; ++run) {
        qmtest::HeadlessMachine m;
        boot(m, rom);
        if (!interpret_frames(m, 1)) return 1;
        const uint64_t before = tarnwick::self_heal_interpreted_insns();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_cpu_seconds();
        // The interpreter runs as in the program, with the game's hook.
        g_runtime_force_interp_hook = qm1_force_interp_hook;
        const bool interpreted = interpret_frames(m, frames);
        g_runtime_force_interp_hook = nullptr;
        if (!interpreted) return 1;
        t_interp = std::min(t_interp, seconds_since(t0));
        cpu_interp = std::min(cpu_interp, thread_cpu_seconds() - c0);
        insns = tarnwick::self_heal_interpreted_insns() - before;
        rounds_interp = m.ewram32(0x02000000);
    }
    // Native runs alternate between no hook and the game's hook. The
    // fragments compiled in one run serve the next ones, as the program's
    // overlay cache serves its next start: every frame here leaves to the
    // host at its end, and the runner compiles from each pc it is left at,
    // so that the first run's timed frames also compile.
#ifndef QM_BENCH_STATIC
    NativeRunner runner(rom.data(), rom.size());
    runner.install();
#endif
    double t_first = 0;
    for (int run = 0; run < 2 * kRuns; ++run) {
        const bool hooked = (run & 1) != 0;
        qmtest::HeadlessMachine m;
        boot(m, rom);
        const auto tc = std::chrono::steady_clock::now();
        if (!m.run_frames(1)) return 1;  // compiles what the program reaches
        if (run == 0) t_first = seconds_since(tc);
        const uint64_t bridged = tarnwick::self_heal_interpreted_insns();
        if (hooked) g_runtime_force_interp_hook = qm1_force_interp_hook;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_cpu_seconds();
        const bool ran = m.run_frames(frames);
        const double t = seconds_since(t0), cpu = thread_cpu_seconds() - c0;
        g_runtime_force_interp_hook = nullptr;
        if (!ran) return 1;
        if (hooked) {
            t_hooked = std::min(t_hooked, t);
            if (m.ewram32(0x02000000) != rounds_interp)
                std::printf("  WARNING: the run with the hook did different work\n");
            continue;
        }
        t_native = std::min(t_native, t);
        cpu_native = std::min(cpu_native, cpu);
        rounds_native = m.ewram32(0x02000000);
        if (run + 2 < 2 * kRuns) continue;
#ifndef QM_BENCH_STATIC
        std::printf("  first frame with compilation: %.3f s; %llu fragments compiled in all runs\n", t_first,
                    (unsigned long long)runner.fragments_compiled());
#else
        std::printf("  first frame: %.3f s\n", t_first);
#endif
        std::printf("  instructions still bridged in the timed frames: %llu\n",
                    (unsigned long long)(tarnwick::self_heal_interpreted_insns() - bridged));
    }
#ifndef QM_BENCH_STATIC
    {
        // The same frames once more, counting what the fragments execute.
        qmtest::HeadlessMachine m;
        boot(m, rom);
        NativeRunner counter(rom.data(), rom.size());
        counter.install();
        m.run_frames(1);
        counter.set_counting(true);
        const uint64_t bridged = tarnwick::self_heal_interpreted_insns();
        m.run_frames(frames);
        std::printf("  instructions counted natively: %llu (interpreter: %llu)\n",
                    (unsigned long long)(counter.native_instructions() +
                                         tarnwick::self_heal_interpreted_insns() - bridged),
                    (unsigned long long)insns);
    }
#endif
    if (rounds_interp != rounds_native)
        std::printf("  WARNING: the runs did different work (%u and %u rounds)\n", rounds_interp,
                    rounds_native);
    const double r_interp = insns / t_interp, r_native = insns / t_native;
    std::printf("interpreter: %llu guest instructions in %.3f s (fastest of 3) = %.2f M instructions/s\n",
                (unsigned long long)insns, t_interp, r_interp / 1e6);
    std::printf("%s: %.3f s = %.2f M instructions/s\n", native_kind, t_native, r_native / 1e6);
    std::printf("ratio native / interpreter: %.2f\n", r_native / r_interp);
    std::printf("%s, with the game's forced-interpretation hook installed: %.3f s = %.2f M instructions/s\n",
                native_kind, t_hooked, insns / t_hooked / 1e6);
    std::printf("by thread CPU time: interpreter %.2f M/s, native %.2f M/s, ratio %.2f\n", insns / cpu_interp / 1e6,
                insns / cpu_native / 1e6, cpu_interp / cpu_native);
    return 0;
}
