// Input trace record and replay: TARNWICK_INPUT_RECORD writes the effective
// KEYINPUT to a text file whenever it changes; TARNWICK_INPUT_REPLAY feeds
// such a file back into KEYINPUT frame by frame in place of the host keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace gba {
class GbaBus;
}

namespace tarnwick {

struct InputTraceEvent {
    uint64_t frame = 0;
    uint16_t keyinput = 0x03FF;
};

// The line a trace was refused at: its text, its number (from 1) and why.
struct InputTraceError {
    std::string line;
    size_t line_number = 0;
    std::string reason;
};

// Reads a trace: "#" lines and empty lines are skipped, every other line is
// "<frame>,0x<hex>" with the frame in decimal digits (at most 2^64 - 1), the
// key value below 0x400 and frames never going back. A file that starts with
// the writer's header and whose last line has no line end was cut short.
bool parse_input_trace(std::istream& in, std::vector<InputTraceEvent>& events, InputTraceError& error);

// Start-up from the environment; prints the message and returns false when
// the program must end with status 1.
bool set_up_input_trace(bool quiet);
bool input_replay_active();
bool input_record_active();
// One replay step at PPU frame `frame`.
void replay_input_step(gba::GbaBus& bus, uint64_t frame);
// One record step: writes the effective keys when they changed.
void record_input_step(const gba::GbaBus& bus, uint64_t frame);
// Closes the record file and forgets the replay; false (after the message)
// when the recording could not be written whole.
bool close_input_trace();

}  // namespace tarnwick
