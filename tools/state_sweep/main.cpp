// state_sweep: a seeded sweep of compound-damaged save states through the
// program. It has the program save states of its own run (over the debug
// port), mutates several fields of each copy at once in any section, runs
// the program on every mutant with a frame limit and a time limit, and
// counts how the runs ended: refused, ran exactly, overran, hung, crashed.
// The last three are faults: the exit status is 1 when any was found, and
// each such state is kept in --keep (when given) with what was done to it.
//
//   state_sweep --program build/src/session/quillmoor-demo
//       --rom build/guest/demo.gba --bios build/guest/bios.bin
//       --states 5000 --seed 1 --jobs 6   (one command line)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session/display_env.h"
#include "state_sweep.h"

namespace {

struct Options {
    qmsweep::Program program;
    uint64_t seed = 1;
    int states = 1000;
    int frames = 60;
    int mutations = 6;
    int jobs = 4;
    double timeout = 20;
    double term_limit = 1;
    int sigterm_every = 0;  // 0: no SIGTERM probes
    std::vector<int> base_frames = {1, 10, 60, 120};
    std::string keep;
};

const char kUsage[] =
    "usage: state_sweep --program PATH --rom FILE --bios FILE [options]\n"
    "  --states N         mutants to run, 1 to 10000000 (1000)\n"
    "  --seed N           seed of the mutations (1); the same seed makes the same states\n"
    "  --frames N         --frames given to every run, 1 to 100000 (60)\n"
    "  --mutations N      at most N mutations per state, 2 to 64 (6)\n"
    "  --base-frames L    frames the program saves its own states at: ascending counts\n"
    "                     from 0 to 100000 separated by commas (1,10,60,120)\n"
    "  --jobs N           runs at once, 1 to 64 (4)\n"
    "  --timeout S        seconds a run may take before it counts as hung, 0.1 to 3600 (20)\n"
    "  --term-limit S     seconds a run has to end after SIGTERM, 0.1 to 60 (1)\n"
    "  --sigterm-every N  also stop every Nth state that runs by SIGTERM, expecting its end\n"
    "                     in the limit, 0 to 10000000 (0: none)\n"
    "  --env NAME=VALUE   environment entry for the program (repeatable), e.g. TARNWICK_FORCE_INTERP=1\n"
    "  --keep DIR         write every faulty state and what was done to it into DIR\n"
    "  --window           run the program with its window (on the display DISPLAY or\n"
    "                     WAYLAND_DISPLAY names, in the sweep's environment or an --env entry)\n"
    "  --help, -h         this text\n";

// A whole decimal number from lo to hi, all of text; false otherwise.
bool whole_number(const std::string& text, long long lo, long long hi, long long* out) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long long n = std::stoll(text);
    if (n < lo || n > hi) return false;
    *out = n;
    return true;
}

// The highest frame the program is asked to save a state at; as --frames.
constexpr long long kMaxFrames = 100000;

bool parse(int argc, char** argv, Options* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (a == "--window") {
            o->program.windowed = true;
            continue;
        }
        if (i + 1 >= argc) {
            *error = a + " needs a value";
            return false;
        }
        const std::string v = argv[++i];
        // Counts are whole numbers; times are seconds and may have a fraction.
        auto count = [&](long long lo, long long hi) {
            long long n = 0;
            if (!whole_number(v, lo, hi, &n)) {
                *error = a + " expects a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", got \"" + v + "\"";
                return -1LL;
            }
            return n;
        };
        auto seconds = [&](double lo, double hi) {
            char* end = nullptr;
            const double n = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end != '\0' || !(n >= lo && n <= hi)) {
                char range[64];
                std::snprintf(range, sizeof range, "%g to %g", lo, hi);
                *error = a + " expects a number of seconds from " + range + ", got \"" + v + "\"";
                return -1.0;
            }
            return n;
        };
        long long n = 0;
        double t = 0;
        if (a == "--program") {
            o->program.path = v;
        } else if (a == "--rom") {
            o->program.rom = std::filesystem::absolute(v).string();
        } else if (a == "--bios") {
            o->program.bios = std::filesystem::absolute(v).string();
        } else if (a == "--env") {
            o->program.env.push_back(v);
        } else if (a == "--keep") {
            o->keep = v;
        } else if (a == "--base-frames") {
            // A list of frame counts only: an item that is no number is not
            // frame 0.
            const std::string expected = "--base-frames expects ascending frame counts from 0 to " +
                                         std::to_string(kMaxFrames) +
                                         " separated by commas, e.g. 1,10,60,120, got \"" + v + "\"";
            o->base_frames.clear();
            std::stringstream list(v);
            std::string item;
            while (std::getline(list, item, ',')) {
                long long f = 0;
                if (!whole_number(item, 0, kMaxFrames, &f) ||
                    (!o->base_frames.empty() && f < o->base_frames.back())) {
                    *error = expected;
                    return false;
                }
                o->base_frames.push_back(static_cast<int>(f));
            }
            if (o->base_frames.empty() || v.back() == ',') {
                *error = expected;
                return false;
            }
        } else if (a == "--seed") {
            char* end = nullptr;
            o->seed = std::strtoull(v.c_str(), &end, 0);
            if (end == v.c_str() || *end != '\0') {
                *error = "--seed expects a whole number, got \"" + v + "\"";
                return false;
            }
        } else if (a == "--states" && (n = count(1, 10000000)) >= 0) {
            o->states = static_cast<int>(n);
        } else if (a == "--frames" && (n = count(1, kMaxFrames)) >= 0) {
            o->frames = static_cast<int>(n);
        } else if (a == "--mutations" && (n = count(2, 64)) >= 0) {
            o->mutations = static_cast<int>(n);
        } else if (a == "--jobs" && (n = count(1, 64)) >= 0) {
            o->jobs = static_cast<int>(n);
        } else if (a == "--timeout" && (t = seconds(0.1, 3600)) >= 0) {
            o->timeout = t;
        } else if (a == "--term-limit" && (t = seconds(0.1, 60)) >= 0) {
            o->term_limit = t;
        } else if (a == "--sigterm-every" && (n = count(0, 10000000)) >= 0) {
            o->sigterm_every = static_cast<int>(n);
        } else {
            if (error->empty()) *error = "unknown option " + a;
            return false;
        }
    }
    if (o->program.path.empty() || o->program.rom.empty() || o->program.bios.empty()) {
        *error = "--program, --rom and --bios are required";
        return false;
    }
    o->program.path = std::filesystem::absolute(o->program.path).string();
    return true;
}

// The environment entry name=... the program is started with: the last
// --env entry for it, else the sweep's own; empty when unset.
std::string program_env(const qmsweep::Program& program, const std::string& name) {
    std::string value;
    if (const char* own = std::getenv(name.c_str())) value = own;
    for (const std::string& e : program.env)
        if (e.compare(0, name.size() + 1, name + "=") == 0) value = e.substr(name.size() + 1);
    return value;
}

// Whether a windowed run has a screen to appear on, decided as the program
// decides (see kDisplayVariables). The program refuses --window without one,
// and every run would end that way.
bool program_has_display(const qmsweep::Program& program) {
    for (const char* name : tarnwick::kDisplayVariables)
        if (!program_env(program, name).empty()) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parse(argc, argv, &o, &error)) {
        std::fprintf(stderr, "state_sweep: %s\n(state_sweep --help lists the options)\n", error.c_str());
        return 2;
    }
    if (o.program.windowed && !program_has_display(o.program)) {
        std::fprintf(stderr,
                     "state_sweep: --window needs a display for the game window, and neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set; name one (e.g. --env DISPLAY=:1) or sweep without --window\n");
        return 2;
    }
    const std::vector<std::vector<uint8_t>> bases = qmsweep::program_states(o.program, o.base_frames, &error);
    if (bases.empty()) {
        std::fprintf(stderr, "state_sweep: the program saved no states: %s\n", error.c_str());
        return 2;
    }
    if (!o.keep.empty()) std::filesystem::create_directories(o.keep);

    // Every mutant comes from its own generator, seeded by the sweep's seed
    // and its number: the same states whatever the number of jobs.
    std::atomic<int> next{0};
    std::atomic<int> taken{0};  // states that ran: every sigterm_every-th is also stopped by SIGTERM
    std::mutex lock;
    int counts[5] = {};
    int term_probes = 0, term_failures = 0;
    double slowest_term = 0;
    auto worker = [&] {
        for (int i = next++; i < o.states; i = next++) {
            std::mt19937_64 rng(o.seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(i));
            const size_t base = static_cast<size_t>(rng() % bases.size());
            std::string what;
            const std::vector<uint8_t> state = qmsweep::compound_mutant(bases[base], o.mutations, rng, &what);
            const qmsweep::RunResult r =
                qmsweep::run_state(o.program, state, o.frames, o.timeout, o.term_limit);
            bool term_ok = true;
            double term_seconds = 0;
            std::string term_why;
            const bool probe =
                o.sigterm_every > 0 && r.outcome == qmsweep::Outcome::ran_exactly && taken++ % o.sigterm_every == 0;
            if (probe)
                term_ok = qmsweep::sigterm_ends_run(o.program, state, o.term_limit, &term_seconds, &term_why);
            const bool fault = r.outcome == qmsweep::Outcome::overran ||
                               r.outcome == qmsweep::Outcome::hung ||
                               r.outcome == qmsweep::Outcome::crashed || !term_ok;
            std::lock_guard<std::mutex> hold(lock);
            ++counts[static_cast<int>(r.outcome)];
            if (probe) {
                ++term_probes;
                term_failures += term_ok ? 0 : 1;
                if (term_seconds > slowest_term) slowest_term = term_seconds;
            }
            if (!fault) continue;
            const std::string why = !term_ok ? "SIGTERM: " + term_why : r.message;
            std::printf("state %d (base %zu): %s: %s\n  mutations: %s\n", i, base,
                        !term_ok ? "SIGTERM not honoured" : qmsweep::outcome_name(r.outcome), why.c_str(),
                        what.c_str());
            std::fflush(stdout);
            if (!o.keep.empty()) {
                const std::string name = o.keep + "/state" + std::to_string(i);
                std::ofstream(name + ".state", std::ios::binary)
                    .write(reinterpret_cast<const char*>(state.data()),
                           static_cast<std::streamsize>(state.size()));
                std::ofstream(name + ".txt") << qmsweep::outcome_name(r.outcome) << ": " << why << "\n"
                                             << what << "\n";
            }
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < o.jobs; ++j) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();

    std::printf(
        "state sweep: %d states from %zu saved by the program (seed %llu, up to %d mutations each, --frames "
        "%d): "
        "refused %d, ran exactly %d, overran %d, hung %d, crashed %d\n",
        o.states, bases.size(), static_cast<unsigned long long>(o.seed), o.mutations, o.frames, counts[0],
        counts[1], counts[2], counts[3], counts[4]);
    if (o.sigterm_every > 0) {
        std::printf("sigterm: %d runs stopped, %d not within %.1f s (slowest %.3f s)\n", term_probes,
                    term_failures, o.term_limit, slowest_term);
    }
    const bool faults = counts[2] + counts[3] + counts[4] + term_failures != 0;
    std::printf("%s\n", faults ? "faults found" : "no faults found");
    return faults ? 1 : 0;
}
