// Damaged save states through the program: states the program saves itself
// (over its debug port), compound mutations of them, and one run of the
// program per state with a frame limit and a time limit, classified by how
// it ended. Shared by the state_sweep tool and the program tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qmsweep {

// The program to run and the player's files it is given.
struct Program {
    std::string path;
    std::string rom;
    std::string bios;
    std::vector<std::string> env;  // NAME=value entries added to its environment
    // Runs open the game window (env then names the display) instead of
    // --no-window; the window library turns SIGTERM into a quit, which ends
    // the run with status 0.
    bool windowed = false;
};

// States the program saves itself: started with a debug port in a scratch
// folder, run to each frame count (ascending) and saved there. Empty, with
// *error set, when any step fails.
std::vector<std::vector<uint8_t>> program_states(const Program& program, const std::vector<int>& frames,
                                                 std::string* error);

enum class Outcome { refused, ran_exactly, overran, hung, crashed };
const char* outcome_name(Outcome o);

struct RunResult {
    Outcome outcome = Outcome::crashed;
    int status = -1;            // exit status, 128 + signal, or -1 when it had to be killed
    uint64_t loaded = 0;        // the frame the state was loaded at
    uint64_t frames = 0;        // the frame count at the end
    bool term_honoured = true;  // a run past its time limit ended on SIGTERM within the limit
    std::string message;        // the refusal, or what went wrong
};

// One run of the program on the state: --no-window --frames `frames`
// --load-state, in a scratch folder of its own. Refused: exit status 1 with
// the loader's message. Ran exactly: exit status 0 at `frames` after the
// loaded frame. Overran: exit status 0 at any other frame. Hung: still
// running after timeout_s (then sent SIGTERM, and SIGKILL if that does not
// end it within term_limit_s). Crashed: anything else.
RunResult run_state(const Program& program, const std::vector<uint8_t>& state, int frames, double timeout_s,
                    double term_limit_s);

// Starts the program on the state with a frame limit it cannot reach, sends
// SIGTERM once the state is loaded, and reports whether the run then ended
// as a stop by SIGTERM (status 128 + 15) within limit_s; *seconds holds the
// time it took. A state the program refuses is reported as ended (true).
bool sigterm_ends_run(const Program& program, const std::vector<uint8_t>& state, double limit_s,
                      double* seconds, std::string* why);

// The sections of a state and where their payloads lie.
struct Section {
    std::string tag;
    size_t payload = 0;
    size_t length = 0;
};
std::vector<Section> sections_of(const std::vector<uint8_t>& state);

// Applies one mutation chosen by rng to a field of the section (by index in
// sections_of) and returns what it did, e.g. "RUN0 budget = -50".
std::string mutate_section(std::vector<uint8_t>& state, const Section& section, std::mt19937_64& rng);

// A compound mutant: between 2 and max_mutations mutations, each in a
// section chosen at random; *what lists them.
std::vector<uint8_t> compound_mutant(const std::vector<uint8_t>& base, int max_mutations,
                                     std::mt19937_64& rng, std::string* what);

}  // namespace qmsweep
