// The I/O write capture and the FIFO trace decide once per process whether
// they are on; this binary switches both on before main runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "debug/debug_commands.h"
#include "gba/bus.h"
#include "gba/mmio_capture.h"
#include "runtime/runtime.h"

using tarnwick::debug::dispatch;
using tarnwick::debug::extract_uint;
using tarnwick::debug::TcpDebugServer;

namespace {

// Sends command lines straight to the dispatcher, with no socket, and checks how the write,
// interrupt and audio rings report once they have overflowed. Each test fills its ring with a
// known number of records, then compares totals, windows and the newest entry with values worked
// out by hand. The environment is set by a static initializer because a test body could come too
// late for a switch that is read once. The rings are not cleared here, so the exact totals hold
// only if nothing was recorded earlier in the process.
const bool kSwitchesOn = [] {
    setenv("TARNWICK_MMIO_CAP", "1", 1);
    setenv("TARNWICK_AUDIO_FIFO_TRACE", "1", 1);
    return true;
}();

// The quit flag is dropped, as no command here ends a session. The reply comes back without a line
// feed, so tests can compare it whole.
std::string run(const TcpDebugServer::Context& ctx, std::string_view line) {
    std::string reply;
    bool quit = false;
    dispatch(ctx, line, reply, quit);
    return reply;
}

// The quotes around the key keep it from matching inside a longer name. A missing key fails the
// test but does not stop it, and the value is then 0.
uint64_t field(const std::string& reply, const char* key) {
    uint64_t v = 0;
    EXPECT_TRUE(extract_uint(reply, std::string("\"") + key + "\"", v)) << key << " in " << reply.substr(0, 300);
    return v;
}

// Counts records by their opening text, so it checks the entries really written rather than the
// count the reply claims.
size_t entries(const std::string& reply) {
    size_t n = 0;
    for (size_t at = reply.find("{\"cycle\":"); at != std::string::npos; at = reply.find("{\"cycle\":", at + 1)) ++n;
    return n;
}

}  // namespace

TEST(RingsOn, MmioCaptureWindowsAfter300000Writes) {
    ASSERT_TRUE(kSwitchesOn);
    auto bus = std::make_unique<gba::GbaBus>();
    TcpDebugServer::Context ctx;
    for (uint32_t i = 0; i < 300000; ++i) bus->io.write16(0x050, static_cast<uint16_t>(i));

    std::string r = run(ctx, R"({"cmd":"mmio_cap"})");
    // 300000 writes less the oldest kept index 37856 leaves 262144 records in the ring. The
    // default window is the newest 4096, so it starts at 300000 - 4096 = 295904. rfind from
    // position 0 tests for a prefix.
    EXPECT_EQ(r.rfind(R"({"ok":true,"enabled":true,"total":300000,"oldest":37856,"first":295904,"count":4096,)", 0),
              0u)
        << r.substr(0, 200);
    EXPECT_EQ(entries(r), 4096u);
    // The newest write comes last: BLDCNT, a halfword, the last value.
    EXPECT_NE(r.find(R"("addr":67108944,"value":)" + std::to_string(299999 & 0xFFFF) + R"(,"size":2,"pc":)"),
              std::string::npos);
    EXPECT_EQ(r.substr(r.size() - 3), "}]}");

    // Record 10 has been overwritten, so the window moves up to the oldest one kept and still
    // holds three.
    r = run(ctx, R"({"cmd":"mmio_cap","start":10,"count":3})");
    EXPECT_EQ(field(r, "first"), 37856u);
    EXPECT_EQ(field(r, "count"), 3u);
    EXPECT_NE(r.find(R"("value":)" + std::to_string(37856 & 0xFFFF)), std::string::npos);
    // A start equal to the total lies just past the newest record: the reply is empty but not an
    // error.
    r = run(ctx, R"({"cmd":"mmio_cap","start":300000})");
    EXPECT_EQ(field(r, "first"), 300000u);
    EXPECT_EQ(field(r, "count"), 0u);
    // When both are given, count wins over max.
    EXPECT_EQ(entries(run(ctx, R"({"cmd":"mmio_cap","count":5,"max":9})")), 5u);
    EXPECT_EQ(field(run(ctx, R"({"cmd":"mmio_cap","count":9999999})"), "count"), 65536u);
    // Reading is passive.
    EXPECT_EQ(run(ctx, R"({"cmd":"mmio_cap","count":20})"), run(ctx, R"({"cmd":"mmio_cap","count":20})"));
}

TEST(RingsOn, IrqCaptureTakesTheNewestOldestFirst) {
    TcpDebugServer::Context ctx;
    // Must run before anything is recorded, since it expects a total of 0.
    EXPECT_EQ(run(ctx, R"({"cmd":"irq_cap"})"), R"({"ok":true,"total":0,"count":0,"entries":[]})");
    // The return address carries the record number: 0x08000000 is 134217728, so record 44 reads
    // 134217772 and the last, 299, reads 134218027.
    for (uint32_t i = 0; i < 300; ++i) runtime_irq_log_record(1, 0x08000000 + i, 0x1F);
    std::string r = run(ctx, R"({"cmd":"irq_cap"})");
    EXPECT_EQ(field(r, "total"), 300u);
    EXPECT_EQ(field(r, "count"), 256u);
    EXPECT_NE(r.find(R"("ret":134217772,)"), std::string::npos);  // record 44, the oldest of the newest 256
    EXPECT_EQ(r.find(R"("ret":134217771,)"), std::string::npos);
    r = run(ctx, R"({"cmd":"irq_cap","count":5,"max":9})");
    EXPECT_EQ(field(r, "count"), 5u);
    EXPECT_NE(r.find(R"("ret":134218027,"cpsr":31,"from_halt":0}]})"), std::string::npos) << r;
    // An explicit 0 means no entries, not the default number, and the total still tells how many
    // were recorded.
    r = run(ctx, R"({"cmd":"irq_cap","count":0})");
    EXPECT_EQ(r, R"({"ok":true,"total":300,"count":0,"entries":[]})");
}

TEST(RingsOn, AudioTraceKeepsTheNewest1024Steps) {
    auto bus = std::make_unique<gba::GbaBus>();
    TcpDebugServer::Context ctx;
    ctx.bus = bus.get();
    gba::GbaAudio& audio = bus->audio;
    // Each round makes one step and then one tick, so exactly one tick follows the newest step;
    // the base expected below depends on this order.
    for (int i = 0; i < 5000; ++i) {
        audio.fifo_push_word(audio.fifo_a, 0x01020304u);
        audio.fifo_timer_step(audio.fifo_a, 0);
        audio.tick(gba::kSampleEventCycles);
    }
    const std::string r = run(ctx, R"({"cmd":"audio_trace","max":5000})");
    EXPECT_EQ(r.rfind(R"({"ok":true,"enabled":true,"entries":[{"base":)", 0), 0u) << r.substr(0, 100);
    size_t n = 0;
    for (size_t at = r.find("{\"base\":"); at != std::string::npos; at = r.find("{\"base\":", at + 1)) ++n;
    EXPECT_EQ(n, 1024u);
    // The last record is the newest step, made before the last event.
    const std::string last_base = "{\"base\":" + std::to_string(audio.samples_generated - 2) + ",";
    // Equal positions mean that the last record is the one with the expected base. Both searches
    // failing would also be equal, which the next check rules out.
    EXPECT_EQ(r.rfind("{\"base\":"), r.rfind(last_base)) << r.substr(r.size() - 200);
    EXPECT_NE(r.rfind(last_base), std::string::npos);
    EXPECT_EQ(r.substr(r.size() - 3), "}]}");
    const std::string three = run(ctx, R"({"cmd":"audio_trace","count":3})");
    // A smaller count must drop records from the old end, so both replies end in the same newest
    // record.
    EXPECT_EQ(three.substr(three.rfind("{\"base\":")), r.substr(r.rfind("{\"base\":")));
}
