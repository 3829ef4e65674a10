/*
 * Turns save states made by the program itself into damaged copies and judges how a fresh process
 * copes with them. program_states drives one run over the debug port to collect undamaged states;
 * compound_mutant copies one, finds its sections with sections_of and damages fields in place
 * through the mutate functions. run_state and sigterm_ends_run then start the program on the
 * result in a directory of their own and judge it by its exit status and the text it printed. The
 * random choices come from the caller's generator in a fixed order, so one seed gives one state,
 * and an added or moved draw changes the states that seed makes.
 */
#include "state_sweep.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "debug_session/debug_client.h"
#include "support/program_copy.h"
#include "support/scratch_dir.h"
#include "support/state_image.h"

namespace qmsweep {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The program started in dir as its own file there, its streams in out.txt
// and err.txt.
pid_t start_in(const qmtest::TempDir& dir, const Program& program, const std::vector<std::string>& args) {
    // An empty path from place_program becomes -1, the same value a failed fork gives, so callers
    // need a single test, pid <= 0.
    const std::string self = qmtest::place_program(program.path, dir.path());
    if (self.empty()) return -1;
    const pid_t pid = fork();
    // The parent leaves here with the child's pid, or with -1 when fork failed; everything below
    // runs in the child.
    if (pid != 0) return pid;
    // The child leaves by _exit, so it runs none of the exit handlers it inherited from the sweep.
    // Status 126 means the set-up failed. The directory has to change before the streams are
    // opened, because out.txt, err.txt and the state names passed as arguments are relative to it.
    if (chdir(dir.str().c_str()) != 0) _exit(126);
    if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
    // putenv keeps the pointer instead of copying, which works because program.env lives until
    // execv replaces the process. When a name is given twice, the later entry wins.
    for (const std::string& e : program.env) putenv(const_cast<char*>(e.c_str()));
    ::signal(SIGTERM, SIG_DFL);
    // The strings must all be in place before their addresses are taken below: growing this vector
    // afterwards would leave argv pointing at moved text.
    std::vector<std::string> text = {self, "--rom", program.rom, "--bios", program.bios};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // execv returns only when it fails, so reaching the next line means the program could not be
    // started, reported as status 127.
    execv(self.c_str(), argv.data());
    _exit(127);
}

// Waits until the process ends or `seconds` have gone by: its status (exit
// status, or 128 + the signal), or -1 while it still runs.
int wait_up_to(pid_t pid, double seconds) {
    // The process is polled every 2 ms, and its end is checked before the deadline, so even a
    // limit of 0 gets one look. A result other than -1 means the process has been reaped and its
    // pid must not be waited for again. A death by SIGSEGV (11), for example, gives 139.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (Clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// SIGKILL cannot be caught or ignored, so the wait may block without a limit; skipping it would
// leave a zombie for every killed run.
void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The unsigned number after "key=" (frame counts use all 64 bits), or false.
bool number_after(const std::string& text, const std::string& key, uint64_t* value) {
    // Takes the first match in the text, so a caller that wants a later one has to cut the text
    // first, as run_state does for "frame".
    const size_t at = text.find(key + "=");
    if (at == std::string::npos) return false;
    *value = std::strtoull(text.c_str() + at + key.size() + 1, nullptr, 10);
    return true;
}

// Trailing line feeds go first, otherwise text ending in one would give an empty last line. Text
// with no line feed left is returned whole, and empty text stays empty.
std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const size_t lf = t.rfind('\n');
    return lf == std::string::npos ? t : t.substr(lf + 1);
}

// A number from 0 to n - 1; n == 0 gives 0 without drawing from the generator. The plain remainder
// gives the same choice with every standard library, which std::uniform_int_distribution does not
// promise.
uint32_t pick(std::mt19937_64& rng, uint32_t n) {
    return n == 0 ? 0 : static_cast<uint32_t>(rng() % n);
}

// Entries have equal chances, so a value listed twice in a table comes up twice as often.
template <typename T, size_t N>
T one_of(std::mt19937_64& rng, const T (&values)[N]) {
    return values[pick(rng, N)];
}

// Little-endian, with no check of the range: the caller must know that at + 1 lies inside the
// vector.
void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
// Low word first, so the eight bytes are little-endian as a whole.
void put64(std::vector<uint8_t>& v, size_t at, uint64_t x) {
    qmtest::wr32(v, at, static_cast<uint32_t>(x));
    qmtest::wr32(v, at + 4, static_cast<uint32_t>(x >> 32));
}

// The longest result, 0x and 16 digits with the terminating zero, takes 19 of the 24 characters.
std::string hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// Values a damaged word tends to hold.
uint32_t word_value(std::mt19937_64& rng) {
    static const uint32_t kWords[] = {0,          1,          2,          0xA,        0xFF,       0x7FFFFFFF,
                                      0x80000000, 0xFFFFFFFF, 0x02000000, 0x0203FFFE, 0x03007F00, 0x04000000,
                                      0x05000004, 0x07000000, 0x080000BC, 0x0E000000};
    // One draw in three is any 32-bit value; the others come from the table.
    return pick(rng, 3) == 0 ? static_cast<uint32_t>(rng()) : one_of(rng, kWords);
}

// A pc somewhere the guest could be sent: the BIOS, work RAM, I/O, the
// cartridge or nowhere, aligned or not.
uint32_t pc_value(std::mt19937_64& rng) {
    static const uint32_t kBases[] = {0x00000000, 0x02000000, 0x03000000, 0x04000000,
                                      0x06000000, 0x08000000, 0x0E000000, 0xF0000000};
    const uint32_t base = one_of(rng, kBases);
    const uint32_t offset = pick(rng, 0x4000);
    // The word mask stands twice, so half the addresses are word aligned, a quarter halfword
    // aligned and a quarter left as drawn. Base 0x08000000 with offset 0x1237 under ~3u gives
    // 0x08001234.
    static const uint32_t kAligns[] = {~3u, ~3u, ~1u, ~0u};
    const uint32_t align = one_of(rng, kAligns);
    return (base + offset) & align;
}

uint32_t mode_value(std::mt19937_64& rng) {
    // The first seven are the processor's real mode numbers, the last three name no mode. One draw
    // in four takes any 5-bit value instead, so the result always fits the mode field.
    static const uint32_t kModes[] = {0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F, 0x00, 0x0A, 0x15};
    return pick(rng, 4) == 0 ? pick(rng, 32) : one_of(rng, kModes);
}

// Byte-level damage somewhere in [begin, end) of the state.
std::string damage_bytes(std::vector<uint8_t>& s, const std::string& name, size_t begin, size_t end,
                         std::mt19937_64& rng) {
    // An empty range has no byte to damage, and the length passed to pick below would be 0 or wrap
    // round.
    if (end <= begin) return name + " untouched";
    const size_t at = begin + pick(rng, static_cast<uint32_t>(end - begin));
    switch (pick(rng, 3)) {
        case 0: {
            const int bit = static_cast<int>(pick(rng, 8));
            s[at] ^= static_cast<uint8_t>(1u << bit);
            return name + " +" + std::to_string(at - begin) + " bit " + std::to_string(bit) + " flipped";
        }
        case 1:
            s[at] = static_cast<uint8_t>(rng());
            return name + " +" + std::to_string(at - begin) + " = " + hex(s[at]);
        default: {
            // Words are aligned to the start of the range, not of the whole state, so they fall on
            // the section's own 4-byte fields.
            const size_t word = begin + ((at - begin) & ~size_t{3});
            // A word that would reach past the end is drawn again from the start. In the 23 bytes
            // of PPU0, offset 21 gives the word at 20, which would end at 24. A range shorter than
            // 4 bytes still finishes, through one of the two byte cases.
            if (word + 4 > end) return damage_bytes(s, name, begin, end, rng);
            const uint32_t v = word_value(rng);
            qmtest::wr32(s, word, v);
            return name + " word +" + std::to_string(word - begin) + " = " + hex(v);
        }
    }
}

// Needs 184 bytes from p: r0 to r15 from 0, cpsr at 64, six r13 from 68, six r14 from 92, six spsr
// from 116 and the call depth at 180. The caller checks that length; nothing here does.
std::string mutate_cpu(std::vector<uint8_t>& s, size_t p, std::mt19937_64& rng) {
    static const char* const kBanks[6] = {"usr", "fiq", "irq", "svc", "abt", "und"};
    switch (pick(rng, 7)) {
        case 0: {
            uint32_t cpsr = qmtest::rd32(s, p + 64);
            cpsr = (cpsr & ~0x1Fu) | mode_value(rng);
            if (pick(rng, 4) == 0) cpsr ^= 0x20;  // T
            if (pick(rng, 4) == 0) cpsr ^= 0x80;  // I
            qmtest::wr32(s, p + 64, cpsr);
            return "CPU0 cpsr = " + hex(cpsr);
        }
        case 1: {
            const uint32_t pc = pc_value(rng);
            qmtest::wr32(s, p + 60, pc);
            return "CPU0 pc = " + hex(pc);
        }
        case 2: {
            const uint32_t bank = pick(rng, 6);
            const uint32_t v = word_value(rng);
            qmtest::wr32(s, p + 68 + 4 * bank, v);
            return std::string("CPU0 r13_") + kBanks[bank] + " = " + hex(v);
        }
        case 3: {
            const uint32_t bank = pick(rng, 6);
            const uint32_t v = pick(rng, 2) ? pc_value(rng) : word_value(rng);
            qmtest::wr32(s, p + 92 + 4 * bank, v);
            return std::string("CPU0 r14_") + kBanks[bank] + " = " + hex(v);
        }
        case 4: {
            // Starts at bank 1 because user mode has no spsr.
            const uint32_t bank = 1 + pick(rng, 5);
            // Keeps random condition flags and the I, F and T bits beside the chosen mode. One
            // time in five a plain zero is stored instead, which is why the description reads the
            // word back.
            const uint32_t v = (static_cast<uint32_t>(rng()) & 0xF00000E0u) | mode_value(rng);
            qmtest::wr32(s, p + 116 + 4 * bank, pick(rng, 5) == 0 ? 0 : v);
            return std::string("CPU0 spsr_") + kBanks[bank] + " = " +
                   hex(qmtest::rd32(s, p + 116 + 4 * bank));
        }
        case 5: {
            // Covers r0 to r14; the pc has a case of its own with addresses suited to it.
            const uint32_t reg = pick(rng, 15);
            const uint32_t v = word_value(rng);
            qmtest::wr32(s, p + 4 * reg, v);
            return "CPU0 r" + std::to_string(reg) + " = " + hex(v);
        }
        default: {
            // The call-return depth: a few more or fewer entries than the
            // payload holds.
            const uint32_t depth = qmtest::rd32(s, p + 180);
            // One up or one down from the saved depth. A depth of 0 cannot go down without
            // wrapping to 0xFFFFFFFF, so it becomes 1024.
            const uint32_t v = pick(rng, 2) ? depth + 1 : (depth == 0 ? 1024 : depth - 1);
            qmtest::wr32(s, p + 180, v);
            return "CPU0 call depth = " + std::to_string(v);
        }
    }
}

// Needs 17 bytes from p: the 64-bit pending count at 0, the signed 64-bit budget at 8 and one byte
// at 16.
std::string mutate_run(std::vector<uint8_t>& s, size_t p, std::mt19937_64& rng) {
    switch (pick(rng, 3)) {
        case 0: {
            static const int64_t kBudgets[] = {-280895, -127848, -1000, -200, -50,  -1,    0,
                                               1,       2,       898,   1008, 1009, 280895};
            const int64_t v = pick(rng, 4) == 0 ? static_cast<int64_t>(rng()) : one_of(rng, kBudgets);
            // The cast keeps the two's complement bits, so a budget of -1 is stored as eight 0xFF
            // bytes.
            put64(s, p + 8, static_cast<uint64_t>(v));
            return "RUN0 budget = " + std::to_string(v);
        }
        case 1: {
            static const uint64_t kPending[] = {0, 1, 32, 1007, 1100, 280895, 280896};
            const uint64_t v = pick(rng, 4) == 0 ? rng() : one_of(rng, kPending);
            put64(s, p, v);
            return "RUN0 pending = " + std::to_string(v);
        }
        default:
            s[p + 16] = static_cast<uint8_t>(pick(rng, 3));
            return "RUN0 owed yield = " + std::to_string(s[p + 16]);
    }
}

// The I/O block: DMA channels, the interrupt registers, timers, the display
// status, the halt flag and the DMA engine's own addresses.
std::string mutate_io(std::vector<uint8_t>& s, size_t p, std::mt19937_64& rng) {
    // The payload begins with the registers at their hardware offsets (0xB0 for DMA0, 0x200 for
    // IE); these constants are fields behind them. The last, four 32-bit addresses from 1153, ends
    // at 1169, the length the caller asks for.
    constexpr size_t kHalted = 1024, kTimerControl = 1113, kNextSource = 1137, kNextDest = 1153;
    switch (pick(rng, 8)) {
        case 0:
        case 1: {
            const uint32_t ch = pick(rng, 4);
            const size_t base = 0xB0 + 12 * ch;
            static const uint16_t kCounts[] = {0, 1, 0x3FFF, 0x4000, 0xFFFF};
            const uint16_t count = pick(rng, 2) ? one_of(rng, kCounts) : static_cast<uint16_t>(rng());
            // Enabled, timed to VBlank or HBlank (or any), repeating or not.
            static const uint16_t kTimings[] = {0x1000, 0x2000, 0x3000};
            const uint16_t timing = one_of(rng, kTimings);
            // Bit 15 enables the channel, and the timing is never 0, so the transfer waits for an
            // event rather than being an immediate one. The mask lets the address control, repeat,
            // width and interrupt bits vary without touching the timing.
            const uint16_t control = static_cast<uint16_t>(0x8000 | timing | (rng() & 0x4FE0));
            const uint32_t source = word_value(rng), dest = word_value(rng);
            qmtest::wr32(s, p + base, source);
            qmtest::wr32(s, p + base + 4, dest);
            put16(s, p + base + 8, count);
            put16(s, p + base + 10, control);
            // The engine's own addresses get the same values as the registers, cut to 28 bits:
            // 0xFFFFFFFF becomes 0x0FFFFFFF. Writing just the registers would leave the two
            // disagreeing.
            qmtest::wr32(s, p + kNextSource + 4 * ch, source & 0x0FFFFFFF);
            qmtest::wr32(s, p + kNextDest + 4 * ch, dest & 0x0FFFFFFF);
            return "IO_0 DMA" + std::to_string(ch) + " " + hex(count) + " units " + hex(source) + " to " +
                   hex(dest) + " CNT_H " + hex(control);
        }
        case 2: {
            const uint16_t ie = static_cast<uint16_t>(rng()), iff = static_cast<uint16_t>(rng());
            put16(s, p + 0x200, ie);
            put16(s, p + 0x202, iff);
            s[p + 0x208] = static_cast<uint8_t>(pick(rng, 2));
            return "IO_0 IE " + hex(ie) + " IF " + hex(iff) + " IME " + std::to_string(s[p + 0x208]);
        }
        case 3: {
            const uint32_t t = pick(rng, 4);
            // Bit 7 keeps the timer running; the mask varies the prescaler, the cascade bit and
            // the interrupt bit.
            const uint16_t control = static_cast<uint16_t>(0x80 | (rng() & 0x47));
            put16(s, p + 0x100 + 4 * t, static_cast<uint16_t>(rng()));
            put16(s, p + 0x102 + 4 * t, control);
            // The control value is held in a second place as well, two bytes for each timer, and
            // both get the same value.
            put16(s, p + kTimerControl + 2 * t, control);
            return "IO_0 timer " + std::to_string(t) + " control " + hex(control);
        }
        case 4: {
            const uint16_t v = static_cast<uint16_t>(rng());
            put16(s, p + 0x4, v);
            return "IO_0 DISPSTAT " + hex(v);
        }
        case 5:
            s[p + kHalted] ^= 1;
            return std::string("IO_0 halted = ") + (s[p + kHalted] ? "1" : "0");
        default:
            return damage_bytes(s, "IO_0", p, p + 0x210, rng);
    }
}

std::string mutate_ppu(std::vector<uint8_t>& s, size_t p, std::mt19937_64& rng) {
    switch (pick(rng, 3)) {
        case 0: {
            const uint32_t line = pick(rng, 240);
            qmtest::wr32(s, p, line);
            return "PPU0 line = " + std::to_string(line);
        }
        case 1: {
            const uint32_t dot = pick(rng, 320);
            qmtest::wr32(s, p + 4, dot);
            return "PPU0 dot = " + std::to_string(dot);
        }
        default:
            return damage_bytes(s, "PPU0", p, p + 23, rng);
    }
}

}  // namespace

const char* outcome_name(Outcome o) {
    switch (o) {
        case Outcome::refused:
            return "refused";
        case Outcome::ran_exactly:
            return "ran exactly";
        case Outcome::overran:
            return "overran";
        case Outcome::hung:
            return "hung";
        case Outcome::crashed:
            return "crashed";
    }
    // Reached by a value outside the enumeration. The switch has no default, so a compiler can
    // warn when a new outcome lacks a name.
    return "?";
}

std::vector<std::vector<uint8_t>> program_states(const Program& program, const std::vector<int>& frames,
                                                 std::string* error) {
    qmtest::TempDir dir("qm_sweep_base");
    const int port = qmtest::free_port();
    const pid_t pid = start_in(dir, program, {"--tcp", std::to_string(port)});
    std::vector<std::vector<uint8_t>> states;
    // Reads the program's error text into the message, stops the program, and returns the empty
    // list that main takes as failure. States collected before the failure are dropped.
    auto fail = [&](const std::string& why) {
        if (error) *error = why + "\n" + qmtest::TempDir::read(dir.str("err.txt"));
        if (pid > 0) kill_and_reap(pid);
        return std::vector<std::vector<uint8_t>>{};
    };
    if (pid <= 0) return fail("could not start " + program.path);
    // The debug port listens once the program says so.
    for (int i = 0;
         i < 2000 && qmtest::TempDir::read(dir.str("out.txt")).find("listening") == std::string::npos; ++i) {
        // The wait doubles as the pause between looks at out.txt, so the 2000 rounds last at least
        // 10 seconds. If the word still has not appeared, the connection attempt below decides.
        if (wait_up_to(pid, 0.005) != -1) return fail("the program ended before listening");
    }
    qmtest::DebugClient client(port);
    if (!client.connected()) return fail("no debug port on " + std::to_string(port));
    int done = 0;
    for (const int frame : frames) {
        // One run serves all the frames, so it is asked just for the difference: 1, 10, 60, 120
        // become runs of 1, 9, 50 and 60 frames. This is why the list must ascend; a repeated
        // frame saves again without running.
        if (frame > done) {
            const std::string reply =
                client.ask(R"({"cmd":"run_frames","n":)" + std::to_string(frame - done) + "}");
            if (qmtest::member(reply, "ok") != "true") return fail("run_frames: " + reply);
            done = frame;
        }
        const std::string name = "base" + std::to_string(frame) + ".state";
        const std::string reply = client.ask(R"({"cmd":"savestate_save","path":")" + name + "\"}");
        if (qmtest::member(reply, "ok") != "true") return fail("savestate_save: " + reply);
        const std::string bytes = qmtest::TempDir::read(dir.str("states/" + name));
        if (bytes.empty()) return fail("no state file " + name);
        states.emplace_back(bytes.begin(), bytes.end());
    }
    client.ask(R"({"cmd":"quit"})");
    // The states are already in memory, so a program that does not quit within 20 seconds is
    // killed without failing the sweep.
    if (wait_up_to(pid, 20) == -1) kill_and_reap(pid);
    return states;
}

RunResult run_state(const Program& program, const std::vector<uint8_t>& state, int frames, double timeout_s,
                    double term_limit_s) {
    RunResult r;
    qmtest::TempDir dir("qm_sweep_run");
    dir.write_bytes("s.state", state);
    const pid_t pid = start_in(dir, program,
                               {program.windowed ? "--window" : "--no-window", "--frames",
                                std::to_string(frames), "--load-state", "s.state"});
    if (pid <= 0) {
        r.message = "could not start " + program.path;
        return r;
    }
    int status = wait_up_to(pid, timeout_s);
    // Passing the time limit counts as hung whether or not SIGTERM then works; term_honoured and
    // the message keep the two apart. The process is reaped on both paths before returning.
    if (status == -1) {
        ::kill(pid, SIGTERM);
        status = wait_up_to(pid, term_limit_s);
        r.term_honoured = status != -1;
        if (status == -1) kill_and_reap(pid);
        r.outcome = Outcome::hung;
        r.status = status;
        r.message = r.term_honoured ? "still running at the time limit (SIGTERM ended it)"
                                    : "still running at the time limit and after SIGTERM";
        return r;
    }
    r.status = status;
    const std::string out = qmtest::TempDir::read(dir.str("out.txt"));
    const std::string err = qmtest::TempDir::read(dir.str("err.txt"));
    const std::string refusal = "--load-state \"s.state\" failed: snapshot: ";
    // A refusal needs both exit status 1 and the loader's message. Status 1 for another reason
    // falls through and ends as a crash.
    if (status == 1 && err.find(refusal) != std::string::npos) {
        r.outcome = Outcome::refused;
        // Steps back over "snapshot: " so that the message keeps that word and runs to the end of
        // its line.
        const size_t at = err.find(refusal) + refusal.size() - std::strlen("snapshot: ");
        r.message = err.substr(at, err.find('\n', at) - at);
        return r;
    }
    const size_t loaded_at = out.find("savestate_loaded ");
    // The frame number is looked for after "savestate_loaded ", so an earlier "frame=" in the
    // output cannot be taken for it.
    const bool counted = loaded_at != std::string::npos &&
                         number_after(out.substr(loaded_at), "frame", &r.loaded) &&
                         number_after(out, "ppu_frames", &r.frames);
    if (status == 0 && counted) {
        // The saved frame number may itself be damaged, and unsigned subtraction stays right when
        // the counter wraps: loaded at 2^64 - 2 and ended at 58 gives 60.
        const uint64_t ran = r.frames - r.loaded;
        // Any other count lands in overran, so a run that stopped short, 59 frames for 60, is
        // reported there too, with the number in the message.
        r.outcome = ran == static_cast<uint64_t>(frames) ? Outcome::ran_exactly : Outcome::overran;
        if (r.outcome == Outcome::overran) {
            r.message = "ran " + std::to_string(ran) + " frames for --frames " + std::to_string(frames);
        }
        return r;
    }
    // What is left: a death by signal, a non-zero status that is no refusal, or status 0 without
    // both frame counts in the output.
    r.outcome = Outcome::crashed;
    r.message = "status " + std::to_string(status) + ": " + last_line(err);
    return r;
}

bool sigterm_ends_run(const Program& program, const std::vector<uint8_t>& state, double limit_s,
                      double* seconds, std::string* why) {
    qmtest::TempDir dir("qm_sweep_term");
    dir.write_bytes("s.state", state);
    const pid_t pid = start_in(
        dir, program,
        {program.windowed ? "--window" : "--no-window", "--frames", "100000000", "--load-state", "s.state"});
    if (pid <= 0) {
        if (why) *why = "could not start " + program.path;
        return false;
    }
    // The run has begun once the state is loaded (or has ended, refused);
    // a program that does neither in a minute has hung in its start-up.
    int status = -1;
    const auto given_up = Clock::now() + std::chrono::seconds(60);
    // Sending SIGTERM before this line appears would test the start-up instead of the running
    // guest. The short wait inside also notices a program that has ended.
    while (qmtest::TempDir::read(dir.str("out.txt")).find("savestate_loaded ") == std::string::npos) {
        status = wait_up_to(pid, 0.005);
        if (status != -1) break;
        if (Clock::now() >= given_up) {
            kill_and_reap(pid);
            if (why) *why = "neither loaded the state nor ended within a minute";
            return false;
        }
    }
    if (status != -1) {
        if (why) *why = "ended before the run began (status " + std::to_string(status) + ")";
        if (seconds) *seconds = 0;
        // Status 1 is taken as a refusal of the state, which leaves nothing to stop and is no
        // failure; any other early end is one.
        return status == 1;
    }
    ::kill(pid, SIGTERM);
    const auto sent = Clock::now();
    status = wait_up_to(pid, limit_s);
    if (seconds) *seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    if (status == -1) {
        kill_and_reap(pid);
        if (why) *why = "still running " + std::to_string(limit_s) + " s after SIGTERM";
        return false;
    }
    // The program is expected to die of the signal itself, 128 + 15 = 143, since start_in restored
    // the default action. With a window, an orderly exit with 0 is accepted as well; without one
    // it is a failure.
    if (status != 128 + SIGTERM && !(program.windowed && status == 0)) {
        if (why) *why = "ended with status " + std::to_string(status) + " instead of a stop by SIGTERM";
        return false;
    }
    return true;
}

std::vector<Section> sections_of(const std::vector<uint8_t>& state) {
    std::vector<Section> out;
    // The container starts with a 52-byte header whose last word, at 48, is the number of
    // sections. Each section has a 4-byte tag, a 4-byte length and its payload, so a first section
    // of 184 bytes has its payload at 60 and the next record at 244.
    if (state.size() < 52) return out;
    size_t at = 52;
    for (uint32_t i = 0; i < qmtest::rd32(state, 48) && at + 8 <= state.size(); ++i) {
        Section s;
        s.tag.assign(reinterpret_cast<const char*>(&state[at]), 4);
        s.payload = at + 8;
        s.length = qmtest::rd32(state, at + 4);
        // A section that claims more bytes than the state holds ends the walk; it and whatever
        // follows are left out, so payloads in the list lie inside the state.
        if (s.payload + s.length > state.size()) break;
        out.push_back(s);
        at = s.payload + s.length;
    }
    return out;
}

std::string mutate_section(std::vector<uint8_t>& state, const Section& section, std::mt19937_64& rng) {
    const size_t p = section.payload;
    // One time in eight, the section's own record in the container.
    if (pick(rng, 8) == 0) return damage_bytes(state, section.tag + " record", p - 8, p, rng);
    // Each length asked for here is the end of the last field that mutator writes. A shorter
    // section goes to the byte damage at the end instead, which stays within its length.
    if (section.tag == "CPU0" && section.length >= 184) return mutate_cpu(state, p, rng);
    if (section.tag == "RUN0" && section.length >= 17) return mutate_run(state, p, rng);
    if (section.tag == "IO_0" && section.length >= 1169) return mutate_io(state, p, rng);
    if (section.tag == "PPU0" && section.length >= 23) return mutate_ppu(state, p, rng);
    if (section.tag == "BUS0" && section.length > 0x60800) {
        // The machine fields after the memories (the memories are the
        // guest's data), or a run of undefined Thumb words in EWRAM.
        if (pick(rng, 3) == 0) {
            const size_t at = p + (pick(rng, 0x40000) & ~size_t{1});
            // Writes up to 32 halfwords and stops at the end of EWRAM, so a start at offset
            // 0x3FFFE writes just one.
            for (size_t i = at; i < at + 64 && i + 1 < p + 0x40000; i += 2) put16(state, i, 0xDE00);
            return "BUS0 EWRAM " + hex(0x02000000 + (at - p)) + " filled with undefined Thumb words";
        }
        return damage_bytes(state, "BUS0", p + 0x60800, p + section.length, rng);
    }
    // Other sections are damaged within their first 64 bytes; an empty one comes back as
    // untouched.
    return damage_bytes(state, section.tag, p, p + std::min<size_t>(section.length, 64), rng);
}

std::vector<uint8_t> compound_mutant(const std::vector<uint8_t>& base, int max_mutations,
                                     std::mt19937_64& rng, std::string* what) {
    std::vector<uint8_t> state = base;
    // Taken once from the undamaged base. The offsets stay valid because mutations overwrite bytes
    // and never resize the state, even when a section's length field is what gets damaged.
    const std::vector<Section> sections = sections_of(base);
    std::string text;
    // Without sections the copy goes back unchanged and *what is not written.
    if (sections.empty()) return state;
    // From 2 up to max_mutations: with 6 the draw adds 0 to 4, with 2 it adds nothing. The max
    // keeps a smaller limit from giving pick a wrapped count.
    const int count = 2 + static_cast<int>(pick(rng, static_cast<uint32_t>(std::max(1, max_mutations - 1))));
    // One mutant in ten holds the shape of a Thumb pc in EWRAM filled with
    // undefined words, beside its other damage.
    if (pick(rng, 10) == 0) {
        for (const Section& s : sections) {
            if (s.tag == "CPU0" && s.length >= 184) {
                const uint32_t pc = 0x02000000 + (pick(rng, 0x40000) & ~1u);
                qmtest::wr32(state, s.payload + 60, pc);
                // Sets the T bit, since the undefined words written below are Thumb encodings and
                // would be read as ARM code without it.
                qmtest::wr32(state, s.payload + 64, qmtest::rd32(state, s.payload + 64) | 0x20);
                for (const Section& b : sections) {
                    if (b.tag != "BUS0" || b.length < 0x40000) continue;
                    // Fills up to 256 bytes from the pc onwards, cut at the end of the 256 KiB of
                    // EWRAM.
                    for (uint32_t i = 0; i < 256 && (pc - 0x02000000) + i + 1 < 0x40000; i += 2)
                        put16(state, b.payload + (pc - 0x02000000) + i, 0xDE00);
                }
                text = "Thumb pc " + hex(pc) + " in EWRAM filled with undefined words";
            }
        }
    }
    // Mutations may hit the same field, or undo the pc shape above; the later write stands, and
    // the text lists them in the order they were made.
    for (int i = 0; i < count; ++i) {
        // The header of the container itself, now and then.
        std::string one =
            pick(rng, 20) == 0
                ? damage_bytes(state, "header", 0, 52, rng)
                : mutate_section(state, sections[pick(rng, static_cast<uint32_t>(sections.size()))], rng);
        text += (text.empty() ? "" : "; ") + one;
    }
    if (what) *what = text;
    return state;
}

}  // namespace qmsweep
