#include "session/input_trace.h"

#include <unistd.h>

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

constexpr const char* kHeader = "# tarnwick-keyinput-v1";

// A longer trace is not one this program wrote (a line per key change).
constexpr uint64_t kMaxInputTraceBytes = 64u << 20;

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

const char* env_text(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] != '\0' ? v : nullptr;
}

// "<frame>,0x<hex>" filling the whole line (a carriage return may end it).
bool parse_record(std::string line, InputTraceEvent& out) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    unsigned long long frame = 0;
    unsigned int keys = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%llu,0x%x%n", &frame, &keys, &used) != 2) return false;
    if (static_cast<size_t>(used) != line.size() || keys >= 0x400) return false;
    out.frame = frame;
    out.keyinput = static_cast<uint16_t>(keys);
    return true;
}

// Pushes what was written to the file. A failure (a full disk) is said
// once; recording stops there and the run ends with a failure status.
bool record_flushed() {
    if (std::fflush(g_trace.record) == 0 && std::ferror(g_trace.record) == 0) return true;
    if (!g_trace.record_failed) {
        std::fprintf(stderr, "[tarnwick:runtime] could not write input trace %s (%s); recording stopped\n",
                     g_trace.record_path.c_str(), std::strerror(errno));
    }
    g_trace.record_failed = true;
    std::fclose(g_trace.record);
    g_trace.record = nullptr;
    return false;
}

}  // namespace

bool parse_input_trace(std::istream& in, std::vector<InputTraceEvent>& events, std::string& bad_line) {
    events.clear();
    std::string line;
    bool written_by_recorder = false;
    bool first = true;
    while (std::getline(in, line)) {
        // getline sets eof when the last line had no line end.
        const bool unterminated = in.eof();
        if (first) written_by_recorder = line == kHeader || line == std::string(kHeader) + "\r";
        first = false;
        if (line.empty() || line[0] == '#') continue;
        InputTraceEvent e;
        if (!parse_record(line, e) || (!events.empty() && e.frame < events.back().frame) ||
            (written_by_recorder && unterminated)) {
            bad_line = line;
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
        g_trace.record = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
        if (!g_trace.record) {
            std::fprintf(stderr, "[tarnwick:runtime] could not create input trace %s (%s)\n", record_path,
                         std::strerror(errno));
            if (fd >= 0) ::close(fd);
            return false;
        }
        g_trace.record_path = record_path;
        g_trace.record_failed = false;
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
        std::string bad;
        if (!parse_input_trace(in, g_trace.events, bad)) {
            std::fprintf(stderr, "[tarnwick:runtime] invalid input trace line: %s\n", bad.c_str());
            return false;
        }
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
    const std::vector<InputTraceEvent>& ev = g_trace.events;
    size_t& pos = g_trace.position;
    while (pos + 1 < ev.size() && ev[pos + 1].frame <= frame) ++pos;
    if (ev[pos].frame <= frame) bus.io.set_keyinput(ev[pos].keyinput);
}

void record_input_step(const gba::GbaBus& bus, uint64_t frame) {
    if (!g_trace.record) return;
    const auto value = static_cast<uint16_t>(bus.io.host_keys & bus.io.synth_keys & 0x03FF);
    if (g_trace.written && value == g_trace.last) return;
    std::fprintf(g_trace.record, "%llu,0x%04X\n", static_cast<unsigned long long>(frame), unsigned{value});
    if (!record_flushed()) return;
    g_trace.written = true;
    g_trace.last = value;
}

bool close_input_trace() {
    bool ok = !g_trace.record_failed;
    if (g_trace.record && std::fclose(g_trace.record) != 0 && ok) {
        ok = false;
        std::fprintf(stderr, "[tarnwick:runtime] could not write input trace %s (%s)\n",
                     g_trace.record_path.c_str(), std::strerror(errno));
    }
    g_trace = InputTraceState{};
    return ok;
}

}  // namespace tarnwick
