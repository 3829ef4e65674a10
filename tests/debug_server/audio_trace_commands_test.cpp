// The audio inspection and capture/trace commands against a machine built in
// the test. The I/O write capture, the FIFO trace and the runtime trace stay
// off in this process (their on-side is in rings_on_test.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "debug/debug_commands.h"
#include "gba/bus.h"
#include "json_check.h"
#include "runtime/runtime.h"

using qm_test::JsonCheck;
using tarnwick::debug::dispatch;
using tarnwick::debug::extract_string;
using tarnwick::debug::extract_uint;
using tarnwick::debug::TcpDebugServer;

namespace {

// Runs one line through dispatch and checks that the reply is valid JSON before returning it, so
// the tests below can search the text without checking its form again. A failed check prints the
// command line but does not stop the test.
std::string run(const TcpDebugServer::Context& ctx, std::string_view line) {
    std::string reply;
    bool quit = false;
    dispatch(ctx, line, reply, quit);
    EXPECT_TRUE(JsonCheck::valid(reply)) << line;
    return reply;
}

// Wraps the bare key in quotes before the search, so "count" cannot match part of a longer name. A
// missing key records a failure and returns 0, which is why a test expecting 0 still notices an
// absent member.
uint64_t field(const std::string& reply, const char* key) {
    uint64_t v = 0;
    EXPECT_TRUE(extract_uint(reply, std::string("\"") + key + "\"", v)) << key << " in " << reply.substr(0, 300);
    return v;
}

// A missing key also returns an empty string, but the expectation here fails first, so "absent"
// and "present but empty" stay distinguishable.
std::string text(const std::string& reply, const char* key) {
    std::string v;
    EXPECT_TRUE(extract_string(reply, std::string("\"") + key + "\"", v)) << key;
    return v;
}

// Owns the bus on the heap; the contexts it hands out hold only a raw pointer to it, so the
// Machine must outlive them.
struct Machine {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    TcpDebugServer::Context ctx() {
        TcpDebugServer::Context c;
        c.bus = bus.get();
        return c;
    }
    // SOUNDBIAS bits 14-15 pick the sample period: 3 gives 64 cycles, 16
    // samples per event, so many samples cost few events.
    void fast_rate() { bus->io.write16(0x088, 0xC200); }
    // Runs whole sample events until the counter reaches the target, so it can overshoot. At 16
    // samples per event, asking a fresh machine for 100 takes 7 events and yields 112. Callers
    // therefore read samples_generated afterwards instead of assuming n.
    void make_samples(uint64_t n) {
        const uint64_t target = bus->audio.samples_generated + n;
        while (bus->audio.samples_generated < target) bus->audio.tick(gba::kSampleEventCycles);
    }
};

// The order matters: the byte-order test pairs these names by index with its expected values and
// with the values it pushes.
const char* const kColumns[] = {"mixed", "ch1", "ch2", "ch3", "ch4", "direct_a", "direct_b"};

}  // namespace

TEST(AudioCommands, StateOfAFreshMachineAndAFasterRate) {
    Machine m;
    std::string r = run(m.ctx(), R"({"cmd":"audio_state"})");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The numbers agree with the 16,777,216 Hz clock: 512 cycles per sample give 32,768
    // samples a second.
    EXPECT_EQ(r.rfind(R"({"ok":true,"rate":32768,"samples_generated":0,"soundbias":512,"cycles_per_sample":512,)"
                      R"("samples_per_event":2,)",
                      0),
              0u)
        << r;
    // Both FIFO objects must list 16 entries, counted as 15 commas so that the values themselves
    // do not matter. The search for the list starts at the FIFO's own name, otherwise fifo_b would
    // find the list of fifo_a.
    for (const char* fifo : {"\"fifo_a\":{", "\"fifo_b\":{"}) {
        const size_t at = r.find(fifo);
        ASSERT_NE(at, std::string::npos) << fifo;
        const size_t list = r.find("\"samples\":[", at);
        const size_t end = r.find(']', list);
        const std::string numbers = r.substr(list + 11, end - list - 11);
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), ','), 15) << numbers;
    }
    EXPECT_NE(r.find(R"(,"dma1":{"next_source":0,"next_dest":0,"runs":0,"words":0})"), std::string::npos);
    EXPECT_NE(r.find(R"(,"dma2":{"next_source":0,"next_dest":0,"runs":0,"words":0}})"), std::string::npos);

    // The faster rate must appear in the next reply without any sample being made: 16,777,216 / 64
    // = 262,144. An event still spans 1,024 cycles, as 16 * 64 equals 2 * 512.
    m.fast_rate();
    r = run(m.ctx(), R"({"cmd":"audio_state"})");
    EXPECT_EQ(field(r, "rate"), 262144u);
    EXPECT_EQ(field(r, "cycles_per_sample"), 64u);
    EXPECT_EQ(field(r, "samples_per_event"), 16u);
    EXPECT_EQ(field(r, "soundbias"), 0xC200u);
}

TEST(AudioCommands, SamplesAreConsumedOnce) {
    Machine m;
    m.fast_rate();
    m.make_samples(100);
    const uint64_t queued = m.bus->audio.samples_generated;

    // count 0 moves nothing and leaves the ring as it was.
    std::string r = run(m.ctx(), R"({"cmd":"audio_samples","count":0})");
    EXPECT_EQ(field(r, "count"), 0u);
    EXPECT_EQ(text(r, "data"), "");

    r = run(m.ctx(), R"({"cmd":"audio_samples","max":16384})");
    EXPECT_EQ(field(r, "count"), queued);
    EXPECT_EQ(field(r, "samples_generated"), queued);
    EXPECT_EQ(field(r, "rate"), 262144u);
    const std::string data = text(r, "data");
    // A sample is 16 bits wide, hence four hex digits.
    EXPECT_EQ(data.size(), queued * 4);

    r = run(m.ctx(), R"({"cmd":"audio_samples","max":16384})");
    EXPECT_EQ(field(r, "count"), 0u);
    EXPECT_EQ(text(r, "data"), "");

    // The capture keeps what the ring gave out: its "mixed" column is the
    // same bytes.
    r = run(m.ctx(), R"({"cmd":"audio_cap","start":0,"count":16384})");
    EXPECT_EQ(text(r, "mixed"), data);

    // A full ring gives at most its size, whatever was asked.
    m.make_samples(40000);
    // The ring size of 16,384 limits the reply even though both the samples made and the number
    // asked for are larger.
    r = run(m.ctx(), R"({"cmd":"audio_samples","max":100000})");
    EXPECT_GT(field(r, "count"), 16000u);
    EXPECT_LE(field(r, "count"), 16384u);
    EXPECT_LE(text(r, "data").size(), 16384u * 4);
}

TEST(AudioCommands, CaptureWindowing) {
    Machine m;
    m.fast_rate();
    m.make_samples(5000);
    uint64_t head = m.bus->audio.samples_generated;

    // Before 8,192 records the default window is everything from 0.
    std::string r = run(m.ctx(), R"({"cmd":"audio_cap"})");
    EXPECT_EQ(field(r, "first"), 0u);
    EXPECT_EQ(field(r, "count"), head);
    EXPECT_EQ(field(r, "head"), head);
    EXPECT_EQ(field(r, "oldest"), 0u);
    for (const char* c : kColumns) EXPECT_EQ(text(r, c).size(), head * 4) << c;

    // The head moves from 5,008 to 15,008, past the default window of 8,192, so the window now
    // starts at 15,008 - 8,192 = 6,816.
    m.make_samples(10000);
    head = m.bus->audio.samples_generated;
    r = run(m.ctx(), R"({"cmd":"audio_cap"})");
    EXPECT_EQ(field(r, "first"), head - 8192);
    EXPECT_EQ(field(r, "count"), 8192u);

    // count 0: no records, the start unchanged (head by default).
    r = run(m.ctx(), R"({"cmd":"audio_cap","count":0})");
    EXPECT_EQ(field(r, "count"), 0u);
    EXPECT_EQ(field(r, "first"), head);
    for (const char* c : kColumns) EXPECT_EQ(text(r, c), "") << c;

    // Past the ring's size the oldest index moves and older starts are
    // raised to it; a start at head gives nothing.
    m.make_samples(gba::kAudioCaptureSamples);
    head = m.bus->audio.samples_generated;
    const uint64_t oldest = head - gba::kAudioCaptureSamples;
    r = run(m.ctx(), R"({"cmd":"audio_cap","start":3,"count":10})");
    EXPECT_EQ(field(r, "oldest"), oldest);
    EXPECT_EQ(field(r, "first"), oldest);
    EXPECT_EQ(field(r, "count"), 10u);
    r = run(m.ctx(), R"({"cmd":"audio_cap","start":)" + std::to_string(head) + "}");
    EXPECT_EQ(field(r, "count"), 0u);
    EXPECT_EQ(field(r, "first"), head);
    for (const char* c : kColumns) EXPECT_EQ(text(r, c), "") << c;
    r = run(m.ctx(), R"({"cmd":"audio_cap","count":999999})");
    EXPECT_EQ(field(r, "count"), gba::kAudioCaptureSamples);
}

TEST(AudioCommands, ColumnsAreLittleEndianSigned) {
    Machine m;
    // Pushes one record straight into the capture, so the bytes do not depend on the mixer. As
    // 16-bit values, -2 is 0xFFFE and prints low byte first as feff; -128 is 0xFF80 and prints as
    // 80ff.
    m.bus->audio.cap_push({-2, 1, 2, 3, 4, -128, 127});
    // The capture command takes its head from this counter, so it is advanced by hand to make the
    // pushed record visible.
    ++m.bus->audio.samples_generated;
    const std::string r = run(m.ctx(), R"({"cmd":"audio_cap"})");
    const char* const expected[] = {"feff", "0100", "0200", "0300", "0400", "80ff", "7f00"};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(text(r, kColumns[i]), expected[i]) << kColumns[i];
}

TEST(TraceCommands, RingsThatAreOffAnswerEmpty) {
    Machine m;
    const TcpDebugServer::Context ctx = m.ctx();
    EXPECT_EQ(run(ctx, R"({"cmd":"audio_trace","max":50})"), R"({"ok":true,"enabled":false,"entries":[]})");
    EXPECT_EQ(run(ctx, R"({"cmd":"mmio_cap","start":7})"),
              R"({"ok":true,"enabled":false,"total":0,"oldest":0,"first":7,"count":0,"entries":[]})");
    // Writes to the I/O block leave the switched-off capture empty.
    m.bus->io.write16(0x050, 0x1234);
    EXPECT_EQ(run(ctx, R"({"cmd":"mmio_cap"})"),
              R"({"ok":true,"enabled":false,"total":0,"oldest":0,"first":0,"count":0,"entries":[]})");
    // The pc is 2^33 + 1. Getting it back whole shows that it is not cut to 32 bits, which would
    // leave 1.
    EXPECT_EQ(run(ctx, R"({"cmd":"cyc_anchor","pc":8589934593})"),
              R"({"ok":true,"pc":8589934593,"armed":0,"fp_count":0,"count":0,"cyc":[]})");
    EXPECT_EQ(run(ctx, R"({"cmd":"cyc_anchor","hits":3})"), R"({"ok":false,"error":"missing pc"})");
    EXPECT_EQ(run(ctx, R"({"cmd":"irq_cap","count":0})"), R"({"ok":true,"total":0,"count":0,"entries":[]})");

    // A runtime trace that is not armed answers with no entries, not an error.
    TcpDebugServer::Context traced = ctx;
    traced.runtime_trace_query = [](RuntimeTraceEntry* out, uint32_t n) { return runtime_trace_copy_recent(out, n); };
    EXPECT_EQ(run(traced, R"({"cmd":"runtime_trace","max":10000})"),
              R"({"ok":true,"enabled":false,"count":0,"entries":[]})");
}

TEST(TraceCommands, RuntimeTraceAsksForMaxFirstAndCapsIt) {
    TcpDebugServer::Context ctx;
    uint32_t asked = 0;
    // Stands in for the trace: it notes the number requested and fills that many entries, so the
    // request and the reply's count can be compared.
    ctx.runtime_trace_query = [&](RuntimeTraceEntry* out, uint32_t n) {
        asked = n;
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = RuntimeTraceEntry{};
            out[i].seq = i;
            out[i].sp = 0x03007F00;
            out[i].lr = 0x08000001;
        }
        return n;
    };
    std::string r = run(ctx, R"({"cmd":"runtime_trace","count":5,"max":9})");
    EXPECT_EQ(asked, 9u);
    EXPECT_EQ(field(r, "count"), 9u);
    // The ninth entry has seq 8. sp and lr are printed as r13 and r14: 0x03007F00 is 50364160 and
    // 0x08000001 is 134217729.
    EXPECT_NE(r.find(R"("seq":8,"cycles":0,"kind":0,"pc":0,"cpsr":0,"addr":0,"value":0,"aux":0,"r0":0,"r1":0,)"
                     R"("r2":0,"r3":0,"r4":0,"r5":0,"r12":0,"r13":50364160,"r14":134217729})"),
              std::string::npos)
        << r;
    r = run(ctx, R"({"cmd":"runtime_trace","max":10000})");
    EXPECT_EQ(asked, 4096u);
    r = run(ctx, R"({"cmd":"runtime_trace"})");
    EXPECT_EQ(asked, 128u);
}
