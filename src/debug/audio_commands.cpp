// Audio inspection commands: the mixer's timing, both DirectSound FIFOs and
// the sound DMA channels, the output ring (which "audio_samples" consumes),
// the FIFO step trace and the per-sample capture.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "debug/debug_command_handlers.h"
#include "debug/debug_commands.h"
#include "gba/bus.h"

namespace tarnwick::debug {

namespace {

// The cast to unsigned keeps the bit pattern and makes the shift well defined for negative
// samples: -2 is 0xFFFE and is stored as FE, FF.
void append_le16(std::vector<uint8_t>& bytes, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    bytes.push_back(static_cast<uint8_t>(u));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
}

}  // namespace

// The text starts with a comma, so it must follow another member of an object that is still open.
// name goes in unescaped and has to be plain text.
void append_fifo_state(std::string& reply, const char* name, const gba::FifoDebugState& s) {
    append_format(reply,
                  ",\"%s\":{\"write\":%u,\"read\":%u,\"count\":%u,\"shift_word\":%u,\"bytes_remaining\":%u,"
                  "\"samples\":[",
                  name, unsigned{s.write}, unsigned{s.read}, unsigned{s.count}, unsigned{s.shift_word},
                  unsigned{s.bytes_remaining});
    // All sixteen slots are listed in index order whatever count says; a client needs the read and
    // write positions to tell which ones matter.
    for (int i = 0; i < 16; ++i) append_format(reply, i ? ",%d" : "%d", int{s.samples[i]});
    reply += "]}";
}

// Works through const references and drains nothing, so polling it does not disturb the sample
// stream.
void cmd_audio_state(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    const gba::GbaBus& bus = *ctx.bus;
    const gba::GbaAudio& audio = bus.audio;
    const uint32_t rate = audio.sample_rate();
    reply.clear();
    // cycles_per_sample is an integer division: a remainder is dropped, and the rate must not be
    // zero.
    append_format(
        reply,
        "{\"ok\":true,\"rate\":%u,\"samples_generated\":%llu,\"soundbias\":%u,\"cycles_per_sample\":%u,"
        "\"samples_per_event\":%u,\"cycle_accumulator\":%u,\"cycles_until_event\":%u",
        rate, ull(audio.samples_generated), unsigned{audio.soundbias}, gba::kGuestClockHz / rate,
        audio.samples_per_event(), audio.cycle_accumulator, audio.cycles_until_next_sample_event());
    append_fifo_state(reply, "fifo_a", audio.debug_fifo_state(0));
    append_fifo_state(reply, "fifo_b", audio.debug_fifo_state(1));
    // Channels 1 and 2 are the two that can feed the sound FIFOs on this hardware.
    for (int ch = 1; ch <= 2; ++ch) {
        append_format(reply, ",\"dma%d\":{\"next_source\":%u,\"next_dest\":%u,\"runs\":%llu,\"words\":%llu}",
                      ch, bus.io.next_source[ch], bus.io.next_dest[ch], ull(bus.io.runs[ch]),
                      ull(bus.io.words[ch]));
    }
    reply += "}";
}

void cmd_audio_samples(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply) {
    gba::GbaAudio& audio = ctx.bus->audio;
    const uint64_t n = count_arg(line, {"\"max\"", "\"count\"", "\"samples\""}, 4096, gba::kAudioRingSamples);
    std::vector<int16_t> samples(n);
    // Drained samples leave the ring, so two clients polling at once would each get part of the
    // stream. moved can be less than n, and everything below uses moved. A request for 0 skips the
    // call.
    const size_t moved = n ? audio.drain_samples(samples.data(), n) : 0;
    std::vector<uint8_t> bytes;
    bytes.reserve(moved * 2);
    for (size_t i = 0; i < moved; ++i) append_le16(bytes, samples[i]);
    reply.clear();
    append_format(reply, "{\"ok\":true,\"rate\":%u,\"count\":%llu,\"samples_generated\":%llu,\"data\":",
                  audio.sample_rate(), ull(moved), ull(audio.samples_generated));
    // Each sample takes four hex digits, low byte first, so 3 samples make 12 digits.
    json_emit_hex(reply, bytes.data(), bytes.size());
    reply += "}";
}

void cmd_audio_trace(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply) {
    const gba::GbaAudio& audio = ctx.bus->audio;
    // No real limit is needed here, since k below is bounded by the entries held.
    const uint64_t n = count_arg(line, {"\"max\"", "\"count\""}, 128, UINT64_MAX);
    // trace_fill may exceed the size of the trace, so it is capped before it serves as an entry
    // count.
    const uint64_t held = std::min<uint64_t>(audio.trace_fill, gba::kFifoTraceEntries);
    reply.assign(gba::GbaAudio::debug_fifo_trace_enabled() ? "{\"ok\":true,\"enabled\":true,\"entries\":["
                                                           : "{\"ok\":true,\"enabled\":false,\"entries\":[");
    const uint64_t k = std::min(n, held);
    for (uint64_t i = 0; i < k; ++i) {
        // Selects the last k of the held indexes in rising order. With 200 held and 128 wanted,
        // these are 72 to 199.
        const gba::FifoTraceEntry e = audio.debug_trace_entry(static_cast<uint32_t>(held - k + i));
        if (i) reply += ',';
        append_format(
            reply,
            "{\"base\":%llu,\"fifo\":%u,\"until\":%u,\"start\":%u,\"slots\":%u,\"count\":%u,\"remaining\":%u,"
            "\"sample\":%d}",
            ull(e.base), unsigned{e.fifo}, e.until, e.start, e.slots, unsigned{e.count},
            unsigned{e.remaining}, int{e.sample});
    }
    reply += "]}";
}

void cmd_audio_cap(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply) {
    const gba::GbaAudio& audio = ctx.bus->audio;
    const uint64_t n = count_arg(line, {"\"count\"", "\"max\""}, 8192, gba::kAudioCaptureSamples);
    const uint64_t head = audio.samples_generated;
    uint64_t start = 0;
    // Without a start, the window is the last n samples: head 10000 and n 8192 start at 1808. When
    // fewer than n exist it starts at 0, which also keeps the unsigned subtraction from wrapping.
    if (!extract_uint(line, "\"start\"", start)) start = n < head ? head - n : 0;
    std::vector<gba::GbaAudio::CapSample> records(n);
    // Preset to the requested start; query_capture can replace it, and the reply reports the
    // result as "first".
    uint64_t first = start;
    const size_t copied = audio.query_capture(start, n, records.data(), first);
    // Lower end of a span of kAudioCaptureSamples samples ending at head, or 0 until that many
    // have been generated.
    const uint64_t oldest = head >= gba::kAudioCaptureSamples ? head - gba::kAudioCaptureSamples : 0;
    reply.clear();
    append_format(reply,
                  "{\"ok\":true,\"rate\":%u,\"count\":%llu,\"first\":%llu,\"head\":%llu,\"oldest\":%llu",
                  audio.sample_rate(), ull(copied), ull(first), ull(head), ull(oldest));
    using Field = int16_t gba::GbaAudio::CapSample::*;
    // Pairs each reply key with the record member it prints. A new channel needs only another row,
    // provided its member is an int16_t.
    static constexpr struct {
        const char* key;
        Field field;
    } kColumns[] = {
        {"mixed", &gba::GbaAudio::CapSample::mixed},     {"ch1", &gba::GbaAudio::CapSample::ch1},
        {"ch2", &gba::GbaAudio::CapSample::ch2},         {"ch3", &gba::GbaAudio::CapSample::ch3},
        {"ch4", &gba::GbaAudio::CapSample::ch4},         {"direct_a", &gba::GbaAudio::CapSample::fifo_a},
        {"direct_b", &gba::GbaAudio::CapSample::fifo_b},
    };
    std::vector<uint8_t> column;
    column.reserve(copied * 2);
    // Turns the records into one hex string per channel. All strings have the same length, so
    // sample i starts at digit 4 * i in each. Only the copied records are read, not all n.
    for (const auto& c : kColumns) {
        column.clear();
        for (size_t i = 0; i < copied; ++i) append_le16(column, records[i].*c.field);
        append_format(reply, ",\"%s\":", c.key);
        json_emit_hex(reply, column.data(), column.size());
    }
    reply += "}";
}

}  // namespace tarnwick::debug
