// The program against the interpreter bench on equal guest work: a test
// edition of the program is started headless on a ROM for a number of
// frames (no translated code in it, so the guest runs on the interpreter
// bridge, as the user starts it), and the same frames run in this process
// through the test-ROM driver with the forced-interpretation hook the
// program installs. Runs alternate between the two; the CPU time of each
// (the child's, this thread's) is given as the fastest run and the spread,
// with the guest instructions both interpreted and their ratio.
// The program can also be run with run-time overlays compiled synchronously
// with libtcc, once into an empty cache (cold) and once more from the cache
// that run left (warm).
//
//   program_bench [runs] [program rom bios frames [overlays]]
//     runs      default: 5
//     program   default: the two built-in cases below (FuzzARM 300 frames,
//               when the shared test ROMs are present, and the codegen
//               benchmark ROM 889 frames, also with overlays)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headless_machine.h"
#include "runtime/runtime.h"
#include "selfheal/self_heal.h"
#include "session/session.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Case {
    std::string program;
    std::string rom;
    std::string bios;
    uint32_t frames = 0;
    bool overlays = false;
};

struct Sample {
    double seconds = -1;  // CPU time; negative when the run failed
    uint64_t insns = 0;   // interpreted guest instructions
};

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

uint64_t member(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + "=");
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + key.size() + 1, nullptr, 10);
}

// One headless run of the program in its own folder; env adds switches.
Sample run_program(const Case& c, const fs::path& dir, const std::vector<std::string>& env) {
    const fs::path out = dir / "out.txt";
    std::vector<std::string> arg_text = {c.program,
                                         "--rom",
                                         c.rom,
                                         "--bios",
                                         c.bios,
                                         "--save",
                                         (dir / "battery.sav").string(),
                                         "--no-window",
                                         "--frames",
                                         std::to_string(c.frames)};
    std::vector<char*> argv;
    for (std::string& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Sample s;
    if (rc != 0) return s;
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return s;
    s.seconds = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    s.insns = member(text.str(), "interpreted_insns");
    return s;
}

// The same frames through the test-ROM driver, from building the machine
// on, with the hook the program installs.
Sample run_driver(const Case& c) {
    Sample s;
    const double c0 = thread_cpu_seconds();
    {
        qmtest::HeadlessMachine m;
        std::string error;
        if (!m.load_rom_file(c.rom, &error) || !m.load_bios_file(c.bios, &error)) {
            std::fprintf(stderr, "program_bench: %s\n", error.c_str());
            return s;
        }
        m.boot(true);
        const uint64_t before = tarnwick::self_heal_interpreted_insns();
        g_runtime_force_interp_hook = qm1_force_interp_hook;
        const bool ok = m.run_frames(c.frames);
        g_runtime_force_interp_hook = nullptr;
        if (!ok) return s;
        s.insns = tarnwick::self_heal_interpreted_insns() - before;
    }
    s.seconds = thread_cpu_seconds() - c0;
    return s;
}

struct Figures {
    std::vector<double> seconds;
    uint64_t insns = 0;
    bool failed = false;
    void add(const Sample& s) {
        if (s.seconds < 0) {
            failed = true;
            return;
        }
        seconds.push_back(s.seconds);
        insns = s.insns;
    }
    double min() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
    double max() const { return seconds.empty() ? 0 : *std::max_element(seconds.begin(), seconds.end()); }
};

void print(const char* what, const Figures& f) {
    if (f.failed || f.seconds.empty()) {
        std::printf("  %-34s FAILED\n", what);
        return;
    }
    std::printf("  %-34s %.3f s (fastest of %zu, spread %.3f s), %llu interpreted instructions\n", what,
                f.min(), f.seconds.size(), f.max() - f.min(), static_cast<unsigned long long>(f.insns));
}

bool run_case(const Case& c, int runs, const fs::path& dir) {
    std::printf("%s, %s, %u frames\n", fs::path(c.program).filename().c_str(), c.rom.c_str(), c.frames);
    Figures program, driver, cold, warm;
    for (int i = 0; i < runs; ++i) {
        program.add(run_program(c, dir, {}));
        driver.add(run_driver(c));
        if (!c.overlays) continue;
        const fs::path cache = dir / "cache";
        fs::remove_all(cache);
        const std::vector<std::string> env = {"TARNWICK_SELFHEAL_RECOMPILE=1", "TARNWICK_SYNC_OVERLAY_HEAL=1",
                                              "TARNWICK_HEAL_BACKEND=tcc",
                                              "TARNWICK_HEAL_CACHE=" + cache.string()};
        cold.add(run_program(c, dir, env));
        warm.add(run_program(c, dir, env));
    }
    print("program on the bridge", program);
    print("test-ROM driver, the program's hook", driver);
    if (!program.failed && !driver.failed && driver.min() > 0)
        std::printf("  program / driver: %.2f\n", program.min() / driver.min());
    if (c.overlays) {
        print("program, overlays, cold cache", cold);
        print("program, overlays, warm cache", warm);
        if (!cold.failed && !warm.failed && cold.min() > 0 && program.min() > 0) {
            std::printf("  bridge / overlays (cold): %.2f, warm / cold: %.2f\n", program.min() / cold.min(),
                        warm.min() / cold.min());
        }
    }
    return !(program.failed || driver.failed || cold.failed || warm.failed);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<Case> cases;
    if (argc > 5) {
        cases.push_back({argv[2], argv[3], argv[4], uint32_t(std::strtoul(argv[5], nullptr, 0)),
                         argc > 6 && std::string(argv[6]) == "overlays"});
    } else {
#ifdef QM_FUZZARM_PROGRAM
        if (fs::exists(QM_FUZZARM_ROM))
            cases.push_back({QM_FUZZARM_PROGRAM, QM_FUZZARM_ROM, QM_BENCH_BIOS, 300, false});
        else
            std::printf("FuzzARM left out: %s is absent\n", QM_FUZZARM_ROM);
#endif
        cases.push_back({QM_CODEGEN_PROGRAM, QM_CODEGEN_ROM, QM_BENCH_BIOS, 889, true});
    }
    char pattern[] = "/tmp/qm_program_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::perror("program_bench: mkdtemp");
        return 1;
    }
    const fs::path dir = made;
    bool ok = true;
    for (const Case& c : cases) ok = run_case(c, runs, dir) && ok;
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
