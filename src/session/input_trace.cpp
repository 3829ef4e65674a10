/*
 * Keeps one recording or one replay of the keys in a single state, g_trace, which the functions
 * here share. set_up_input_trace() opens the output file or parses the whole trace into memory;
 * after that one step per frame either appends a line when the merged keys changed or puts the
 * event due at that frame on the bus. close_input_trace() comes last: it reports whether the
 * recording was written whole and resets the state.
 */
#include "session/input_trace.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "gba/bus.h"
#include "runtime/regular_file.h"

namespace tarnwick {

namespace {

// The recorder's first line and the parser's sign that the recorder wrote the file. If it changes,
// older recordings lose the cut-short check.
constexpr const char* kHeader = "# tarnwick-keyinput-v1";

// A longer trace is not one this program wrote (a line per key change).
constexpr uint64_t kMaxInputTraceBytes = 64u << 20;

// record is set only while recording works. replay is true only with at least one event, and
// position then indexes the event in force. written tells whether a key line exists yet, since
// last alone cannot.
struct InputTraceState {
    std::FILE* record = nullptr;
    std::string record_path;
    bool record_failed = false;
    bool written = false;
    uint16_t last = 0x03FF;
    bool replay = false;
    std::vector<InputTraceEvent> events;
    size_t position = 0;
};

InputTraceState g_trace;

// A variable set to the empty string counts as unset.
const char* env_text(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] != '\0' ? v : nullptr;
}

// "<frame>,0x<hex>" filling the whole line (a carriage return may end it):
// the frame in decimal digits only, so "-1" or "+5" is refused rather than
// read as 2^64 - 1 or 5, and it must fit 64 bits. Empty when the line is a
// record, else why not.
std::string parse_record(std::string line, InputTraceEvent& out) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t at = 0;
    uint64_t frame = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        const uint64_t digit = static_cast<uint64_t>(line[at] - '0');
        // Tested before multiplying, so nothing wraps. With 1844674407370955161 read so far, a 5
        // gives exactly 2^64 - 1 and passes; for a 6 the limit drops to 1844674407370955160 and
        // the line is refused.
        if (frame > (UINT64_MAX - digit) / 10) return "the frame number is out of range (at most 2^64 - 1)";
        frame = frame * 10 + digit;
        ++at;
    }
    if (at == 0) {
        if (!line.empty() && line[0] == '-') return "the frame number is negative";
        return "the line does not start with a frame number in decimal digits";
    }
    if (at == line.size() || line[at] != ',') return "no comma after the frame number";
    ++at;
    // The line may end at the comma; at then equals the size, which compare() allows, and the
    // empty rest does not match.
    if (line.compare(at, 2, "0x") != 0) return "the key value does not start with 0x";
    at += 2;
    const size_t digits = at;
    uint32_t keys = 0;
    for (; at < line.size() && std::isxdigit(static_cast<unsigned char>(line[at])); ++at) {
        const char c = line[at];
        const uint32_t digit = c <= '9' ? static_cast<uint32_t>(c - '0')
                                        : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
        // Stops growing once out of range, so a long value cannot wrap into a valid one:
        // 0x100000001 stays at 0x1000 and is refused below instead of becoming 1. Leading zeros do
        // no harm.
        keys = keys >= 0x400 ? keys : keys * 16 + digit;
    }
    if (at == digits) return "no hexadecimal digits after 0x";
    if (at != line.size()) return "text after the key value";
    if (keys >= 0x400) return "the key value is out of range (below 0x400)";
    out.frame = frame;
    out.keyinput = static_cast<uint16_t>(keys);
    return "";
}

// Pushes what was written to the file. A failure (a full disk) is said
// once; recording stops there and the run ends with a failure status.
bool record_flushed() {
    // ferror also catches a write that failed before this flush.
    if (std::fflush(g_trace.record) == 0 && std::ferror(g_trace.record) == 0) return true;
    if (!g_trace.record_failed) {
        std::fprintf(stderr, "[tarnwick:runtime] could not write input trace %s (%s); recording stopped\n",
                     g_trace.record_path.c_str(), std::strerror(errno));
    }
    // The null record makes later steps do nothing; this flag is what still tells
    // close_input_trace() that the recording failed.
    g_trace.record_failed = true;
    std::fclose(g_trace.record);
    g_trace.record = nullptr;
    return false;
}

}  // namespace

bool parse_input_trace(std::istream& in, std::vector<InputTraceEvent>& events, InputTraceError& error) {
    events.clear();
    std::string line;
    bool written_by_recorder = false;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline sets eof when the last line had no line end.
        const bool unterminated = in.eof();
        // Checked before comment lines are skipped, as the header is itself one.
        if (number == 1) written_by_recorder = line == kHeader || line == std::string(kHeader) + "\r";
        if (line.empty() || line[0] == '#') continue;
        InputTraceEvent e;
        std::string why = parse_record(line, e);
        // Equal frames are accepted; replay then uses the last of them.
        if (why.empty() && !events.empty() && e.frame < events.back().frame)
            why = "frame " + std::to_string(e.frame) + " comes before frame " + std::to_string(events.back().frame);
        // A cut line can still parse: "120,0x03FE" cut to "120,0x03" would read as key value 3.
        // Traces without the header may lack the last line end.
        if (why.empty() && written_by_recorder && unterminated) why = "the recording was cut short here";
        if (!why.empty()) {
            error.line = line;
            error.line_number = number;
            error.reason = why;
            return false;
        }
        events.push_back(e);
    }
    return true;
}

bool set_up_input_trace(bool quiet) {
    const char* record_path = env_text("TARNWICK_INPUT_RECORD");
    const char* replay_path = env_text("TARNWICK_INPUT_REPLAY");
    if (record_path && replay_path) {
        std::fprintf(stderr, "[tarnwick:runtime] TARNWICK_INPUT_RECORD and TARNWICK_INPUT_REPLAY are mutually exclusive\n");
        return false;
    }
    if (record_path) {
        // Opened without waiting: a pipe nobody reads fails here at once.
        const int fd = open_output_file(record_path);
        // On success the stream owns fd and fclose closes it; on failure fd is still ours to
        // close.
        g_trace.record = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
        if (!g_trace.record) {
            std::fprintf(stderr, "[tarnwick:runtime] could not create input trace %s (%s)\n", record_path,
                         std::strerror(errno));
            if (fd >= 0) ::close(fd);
            return false;
        }
        g_trace.record_path = record_path;
        g_trace.record_failed = false;
        // Flushed at once, so a file that cannot be written stops the start, not the first key
        // change.
        std::fprintf(g_trace.record, "%s\n# frame,keyinput_active_low\n", kHeader);
        if (!record_flushed()) {
            close_input_trace();
            return false;
        }
        g_trace.written = false;
        g_trace.last = 0x03FF;
        if (!quiet) {
            std::printf("input_record=ENABLED path=\"%s\"\n", record_path);
            std::fflush(stdout);
        }
    }
    if (replay_path) {
        // Regular files only: a pipe would block the start, a device never end.
        std::string bytes;
        const FileReadResult read = read_regular_file(replay_path, kMaxInputTraceBytes, &bytes);
        if (!read.ok()) {
            std::fprintf(stderr, "[tarnwick:runtime] could not open input trace %s (%s)\n", replay_path,
                         read.reason().c_str());
            return false;
        }
        std::istringstream in(bytes);
        InputTraceError bad;
        if (!parse_input_trace(in, g_trace.events, bad)) {
            std::fprintf(stderr, "[tarnwick:runtime] invalid input trace line: %s\n", bad.line.c_str());
            std::fprintf(stderr, "[tarnwick:runtime] input trace %s line %zu: %s\n", replay_path, bad.line_number,
                         bad.reason.c_str());
            return false;
        }
        // replay_input_step() reads an event without checking for an empty list.
        if (g_trace.events.empty()) {
            std::fprintf(stderr, "[tarnwick:runtime] input trace has no events: %s\n", replay_path);
            return false;
        }
        g_trace.replay = true;
        g_trace.position = 0;
        if (!quiet) std::printf("input_replay=ENABLED path=\"%s\" events=%zu\n", replay_path, g_trace.events.size());
    } else if (!quiet) {
        std::printf("input_replay=DISABLED\n");
    }
    std::fflush(stdout);
    return true;
}

bool input_replay_active() {
    return g_trace.replay;
}

bool input_record_active() {
    return g_trace.record != nullptr;
}

void replay_input_step(gba::GbaBus& bus, uint64_t frame) {
    if (!g_trace.replay) return;
    // The position only moves forward, past every event already due, so skipped frames are caught
    // up. With events at frames 10 and 20, frame 15 uses the first and frame 20 the second.
    const std::vector<InputTraceEvent>& ev = g_trace.events;
    size_t& pos = g_trace.position;
    while (pos + 1 < ev.size() && ev[pos + 1].frame <= frame) ++pos;
    // Before the first event's frame the bus is left alone; after the last event its keys are set
    // again at each step.
    if (ev[pos].frame <= frame) bus.io.set_keyinput(ev[pos].keyinput);
}

void record_input_step(const gba::GbaBus& bus, uint64_t frame) {
    if (!g_trace.record) return;
    const auto value = static_cast<uint16_t>(bus.io.host_keys & bus.io.synth_keys & 0x03FF);
    // The first step writes a line even for 0x3FF, so the trace states its starting keys.
    if (g_trace.written && value == g_trace.last) return;
    std::fprintf(g_trace.record, "%llu,0x%04X\n", static_cast<unsigned long long>(frame), unsigned{value});
    if (!record_flushed()) return;
    g_trace.written = true;
    g_trace.last = value;
}

bool close_input_trace() {
    bool ok = !g_trace.record_failed;
    // fclose may still have data to write, so its failure counts too. After an earlier failure
    // record is null and no second message appears.
    if (g_trace.record && std::fclose(g_trace.record) != 0 && ok) {
        ok = false;
        std::fprintf(stderr, "[tarnwick:runtime] could not write input trace %s (%s)\n",
                     g_trace.record_path.c_str(), std::strerror(errno));
    }
    g_trace = InputTraceState{};
    return ok;
}

}  // namespace tarnwick
