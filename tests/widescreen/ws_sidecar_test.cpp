// The world-tile sidecar. It stays armed for the life of the process and
// ctest runs each test in its own process, so every test arms it afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "debug/ws_probe.h"
#include "debug/ws_sidecar.h"
#include "gba/bus.h"
#include "gba/widescreen_hooks.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "support/scratch_dir.h"

namespace {

// Drives the sidecar in-process against a bus whose memory the tests fill by hand, and checks its
// stderr lines, global hooks, tile lookups and written report. The usual path is to arm from
// environment variables, imitate guest draw calls through the function-entry hook, make the bus
// active, then run a sync or active fill and inspect the result. Arming comes first because it
// installs the hook that the imitated draws call. The hook, the provider, the pillarbox flag and
// the CPU registers are process-wide globals, so the fixture resets the first three before each
// test.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Serves as a recognisable address: a test installs it beforehand and checks that a refused arming
// left it in place.
int dummy_provider(uint32_t, int, int, uint16_t*) { return 0; }

class WsSidecar : public testing::Test {
protected:
    // Supplies the minimum settings for arming; tests then change or remove single variables
    // before calling arm(). The new bus is not made active here, so each test chooses when that
    // happens.
    void SetUp() override {
        g_runtime_fn_entry_hook = nullptr;
        g_ws_tilemap_provider = nullptr;
        g_ws_pillarbox = 0;
        setenv("TARNWICK_WS_SIDECAR", "1", 1);
        setenv("TARNWICK_WS_SC_DRAWVORNEL", "0x08002001", 1);
        setenv("TARNWICK_WS_SC_TILEMAP_PTRS", "0x03000100", 1);
        bus_ = std::make_unique<gba::GbaBus>();
    }
    // Runs before the fixture's members are destroyed, so the active-bus pointer is cleared while
    // bus_ still exists.
    void TearDown() override {
        tarnwick::set_active_bus(nullptr);
    }
    // Returns what arming printed, which lets tests tell silence (switched off) from a refusal
    // message or success.
    std::string arm() {
        testing::internal::CaptureStderr();
        tarnwick::ws_sidecar_init_from_env();
        return testing::internal::GetCapturedStderr();
    }
    // Stores the value low byte first, as the guest's little-endian memory expects. The address
    // must lie in IWRAM with three bytes to follow, since the index is not checked.
    void put32(uint32_t addr, uint32_t v) {
        for (int i = 0; i < 4; ++i) bus_->iwram[addr - 0x03000000u + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void put16_ewram(uint32_t addr, uint16_t v) {
        bus_->ewram[addr - 0x02000000u] = static_cast<uint8_t>(v);
        bus_->ewram[addr - 0x02000000u + 1] = static_cast<uint8_t>(v >> 8);
    }
    // Imitates the guest entering the draw function: slot, x and y go into R1 to R3, then the hook
    // gets the entry pc. That pc is 0x08002000, the configured 0x08002001 without its Thumb bit.
    // The hook is null until arm() has succeeded.
    static void draw(uint32_t slot, uint32_t x, uint32_t y) {
        g_cpu.R[1] = slot;
        g_cpu.R[2] = x;
        g_cpu.R[3] = y;
        g_runtime_fn_entry_hook(0x08002000u);
    }
    qmtest::TempDir dir_{"ws_sidecar"};
    std::unique_ptr<gba::GbaBus> bus_;
};

TEST_F(WsSidecar, StaysOffWithoutItsSwitchOrAddresses) {
    setenv("TARNWICK_WS_SIDECAR", "0", 1);
    EXPECT_EQ(arm(), "");
    EXPECT_FALSE(tarnwick::ws_sidecar_enabled());
    setenv("TARNWICK_WS_SIDECAR", "1", 1);
    unsetenv("TARNWICK_WS_SC_TILEMAP_PTRS");
    g_ws_tilemap_provider = dummy_provider;
    EXPECT_EQ(arm(), "[ws-sidecar] NOT armed: need TARNWICK_WS_SC_DRAWVORNEL and _TILEMAP_PTRS\n");
    EXPECT_FALSE(tarnwick::ws_sidecar_enabled());
    EXPECT_EQ(g_ws_tilemap_provider, &dummy_provider);
    EXPECT_EQ(g_runtime_fn_entry_hook, nullptr);
    tarnwick::set_active_bus(bus_.get());
    // A bus is active at this point, so the missing bus cannot be the reason for the false result.
    EXPECT_FALSE(tarnwick::ws_sidecar_dump((dir_.path() / "sc.txt").c_str(), 0));
}

TEST_F(WsSidecar, TakesTheHookOverFromTheProbeWithAWarning) {
    setenv("TARNWICK_WS_PROBE_DRAWVORNEL", "0x08002001", 1);
    // This capture only swallows the probe's own output, keeping it out of the text compared for
    // arm().
    testing::internal::CaptureStderr();
    tarnwick::ws_provenance_init_from_env();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(arm(),
              "[ws-sidecar] WARNING: fn-entry hook already installed by another probe; sidecar overriding\n"
              "[ws-sidecar] armed: DrawVornelAt=0x08002000 tilemap_ptrs=0x03000100 cache=64x32\n");
    EXPECT_EQ(g_runtime_fn_entry_hook, &ws_sidecar_fn_entry_hook);
    EXPECT_EQ(g_ws_tilemap_provider, &ws_sidecar_provider_adapter);
    EXPECT_TRUE(tarnwick::ws_sidecar_enabled());
    EXPECT_FALSE(tarnwick::ws_sidecar_active_mode());
}

// Cells the passive fill copied count as filled and resolve in the report,
// but carry no world tag, so the provider never serves them.
TEST_F(WsSidecar, PassiveFillFeedsTheReportNotTheProvider) {
    ASSERT_NE(arm(), "");
    // BG1, BG2, BG3 buffers in EWRAM.
    put32(0x03000100, 0x02000000);
    // The buffers lie 0x800 bytes apart: 32x32 entries of two bytes each.
    put32(0x03000104, 0x02000800);
    put32(0x03000108, 0x02001000);
    // Fifteen blocks along ring row 0: world blocks 3 .. 17 at row 4.
    for (uint32_t k = 0; k < 16; ++k) draw(2 * k, 3 + k, 4);
    // Filled after the draws, so the entries can only be picked up by the later sync. Each slot
    // gets a different nonzero value.
    for (uint32_t s = 0; s < 1024; ++s) put16_ewram(0x02000000 + 2 * s, static_cast<uint16_t>(0x100 + s));
    tarnwick::set_active_bus(bus_.get());
    tarnwick::ws_sidecar_sync_frame();

    uint16_t entry = 0;
    EXPECT_EQ(tarnwick::ws_sidecar_tilemap_entry(1, 0, 0, &entry), 0);
    EXPECT_EQ(tarnwick::ws_sidecar_tilemap_entry(0, -8, 0, &entry), 0);

    const auto path = dir_.path() / "sc.txt";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(tarnwick::ws_sidecar_dump(path.c_str(), 8));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string text = read_file(path);
    // Each draw covers a block of 2x2 tiles, so 16 draws fill 64 cells. The two lookups above
    // account for provider_calls=2, and neither was a hit.
    EXPECT_EQ(text.rfind("# widescreen sidecar verify report\n"
                         "draws=16 syncs=1 active_calls=0 cache_filled=64/2048 extra_px=8\n"
                         "provider_calls=2 provider_hits=0 pillarbox=0\n",
                         0),
              0u)
        << text;
    // Ring row 0 holds world tile row 8; the visible origin is the slot
    // under the scroll (column 0, row 0): world (6, 8).
    EXPECT_NE(text.find("BG1 hofs=0 vofs=0  world_origin(scan)=(6,8)\n"), std::string::npos) << text;
    // The centre slot is half the 30x20 tile screen, column 15 and row 10. The draws own only ring
    // rows 0 and 1, so the origin has to come from the fallback.
    EXPECT_NE(text.find("owner_slots=64/1024  center_slot(rc=15,rr=10) owned=NO ref_world=(0,0)\n"
                        "world_origin(center-sample)=FALLBACK-TO-ANCHOR\n"),
              std::string::npos)
        << text;
    // Offset -1 at screen row 10 from origin (6,8) gives world tile (6-1, 8+10) = (5,18). Only
    // world rows 8 and 9 were filled, hence "no".
    EXPECT_NE(text.find("# o  world_tile(x,y)  cached  entry\n  -1  (5,18)  no  0x0000  <margin>\n"),
              std::string::npos)
        << text;
    // The 8 extra pixels add one tile on each side: 30 + 2 = 32.
    EXPECT_NE(text.find("SUMMARY: span=32  resolved_from_cache=0  world_tiles_consecutive(no-alias)=YES\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(err, "[ws-sidecar] wrote " + path.string() + " (cache_filled=64 resolved=0/32)\n");
}

TEST_F(WsSidecar, ReportWithoutAnyDrawEndsEarly) {
    ASSERT_NE(arm(), "");
    tarnwick::set_active_bus(bus_.get());
    const auto path = dir_.path() / "sc.txt";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(tarnwick::ws_sidecar_dump(path.c_str(), 0));
    // The dump still succeeds and writes its file, but prints no "wrote" line when it ends early.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string text = read_file(path);
    EXPECT_NE(text.find("BG3CNT=0x0000 prio=0 charBase=0(0x00000) scrBase=0(0x00000) size=0(256x256)\n"
                        "central slot not owned yet (no field draw seen)\n"),
              std::string::npos)
        << text;
}

TEST_F(WsSidecar, OutsideTheOverworldTheMarginsArePillarboxed) {
    setenv("TARNWICK_WS_SC_MAPHEADER", "0x03000200", 1);
    setenv("TARNWICK_WS_SC_GNOLK", "0x03000300", 1);
    setenv("TARNWICK_WS_SC_KEST_OVERWORLD", "0x08004001", 1);
    setenv("TARNWICK_WS_SC_ACTIVE", "1", 1);
    ASSERT_NE(arm(), "");
    EXPECT_TRUE(tarnwick::ws_sidecar_active_mode());
    // This word lies 4 bytes past the configured GNOLK address. It differs from the configured
    // KEST_OVERWORLD value 0x08004001, which is what makes the fill turn the pillarbox on.
    put32(0x03000304, 0x08005001);  // another main callback
    tarnwick::set_active_bus(bus_.get());
    tarnwick::ws_sidecar_active_fill();
    EXPECT_EQ(g_ws_pillarbox, 1u);
    // Back in the overworld without a map position: no pillarbox, and the
    // camera stays unknown, so the provider answers nothing.
    put32(0x03000304, 0x08004001);
    put32(0x03000200, 0x08100000);
    tarnwick::ws_sidecar_active_fill();
    // The flag was 1 after the previous fill, so this also shows that the fill clears it again.
    EXPECT_EQ(g_ws_pillarbox, 0u);
    uint16_t entry = 0;
    EXPECT_EQ(ws_sidecar_provider_adapter(1, -8, 0, &entry), 0);
}

}  // namespace
