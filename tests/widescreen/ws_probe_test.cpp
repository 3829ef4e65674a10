// The tilemap-provenance probe. The probe stays armed for the life of the
// process, and ctest runs each test in its own process, so every test arms
// it afresh from its own environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "debug/ws_probe.h"
#include "gba/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "support/scratch_dir.h"

namespace {

// Arms the tilemap probe through environment variables, feeds it made-up draw calls through the
// function-entry hook, and compares its text report line by line. The order matters: set the
// variables, initialise, draw, make the bus active, then dump. The probe remembers which world
// block last wrote each slot of a 32 x 32 ring, and the report sets those owners against the
// blocks a widened view would need. Arming and dumping both print to stderr, so the tests capture
// it, either to check it or to keep it out of the output.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Blank lines are kept as empty entries, so the fixed indexes used by the tests count them too; a
// final newline adds no entry.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

// Plays one call of the watched function: r1 is the ring slot, r2 and r3 the world block. The
// address must equal the armed one with its Thumb bit cleared, or the probe ignores the call. One
// call claims a 2 x 2 group: slot s also covers s + 1, s + 32 and s + 33, modulo 1024.
void draw(uint32_t slot, uint32_t x, uint32_t y) {
    g_cpu.R[1] = slot;
    g_cpu.R[2] = x;
    g_cpu.R[3] = y;
    ASSERT_NE(g_runtime_fn_entry_hook, nullptr);
    g_runtime_fn_entry_hook(0x08001234u);
}

class WsProbe : public testing::Test {
protected:
    void SetUp() override {
        // Variables inherited from the caller's shell would arm the probe or add report lines, so
        // they are removed before each test.
        for (const char* n : {"TARNWICK_WS_PROBE_DRAWVORNEL", "TARNWICK_WS_PROBE_DRELMCAMERA",
                              "TARNWICK_WS_PROBE_GNOLK", "TARNWICK_WS_PROBE_KEST_OVERWORLD"})
            unsetenv(n);
        g_runtime_fn_entry_hook = nullptr;
        bus_ = std::make_unique<gba::GbaBus>();
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so the global bus pointer is cleared
        // while the bus still exists.
        tarnwick::set_active_bus(nullptr);
    }
    qmtest::TempDir dir_{"ws_probe"};
    std::unique_ptr<gba::GbaBus> bus_;
};

TEST_F(WsProbe, StaysOffWithoutAnAddress) {
    // Empty, zero and unparsable values all count as no address, and a refused attempt leaves the
    // probe free to try again.
    for (const char* v : {"", "0", "zz"}) {
        setenv("TARNWICK_WS_PROBE_DRAWVORNEL", v, 1);
        testing::internal::CaptureStderr();
        tarnwick::ws_provenance_init_from_env();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << v;
        EXPECT_FALSE(tarnwick::ws_provenance_armed()) << v;
        EXPECT_EQ(g_runtime_fn_entry_hook, nullptr) << v;
    }
    // With a bus active, the refusal below can only come from the probe being unarmed.
    tarnwick::set_active_bus(bus_.get());
    EXPECT_FALSE(tarnwick::ws_provenance_dump((dir_.path() / "r.txt").c_str(), 0));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "r.txt"));
}

TEST_F(WsProbe, ArmsWithTheThumbBitCleared) {
    // Bit 0 is dropped from the code addresses, so 0x08001235 is reported as 0x08001234. The
    // camera variable stays unset and shows as zero, which does not prevent arming.
    setenv("TARNWICK_WS_PROBE_DRAWVORNEL", "0x08001235", 1);
    setenv("TARNWICK_WS_PROBE_GNOLK", "0x03001000", 1);
    setenv("TARNWICK_WS_PROBE_KEST_OVERWORLD", "0x08004001", 1);
    testing::internal::CaptureStderr();
    tarnwick::ws_provenance_init_from_env();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ws-probe] armed: DrawVornelAt=0x08001234 drelmcamera=0x00000000 gnolk=0x03001000 "
              "kest_overworld=0x08004000\n");
    EXPECT_TRUE(tarnwick::ws_provenance_armed());
    EXPECT_EQ(g_runtime_fn_entry_hook, &ws_prov_fn_entry_hook);
    // Arming twice is a no-op.
    testing::internal::CaptureStderr();
    tarnwick::ws_provenance_init_from_env();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(WsProbe, NoReportWithoutABusOrPath) {
    setenv("TARNWICK_WS_PROBE_DRAWVORNEL", "0x08001234", 1);
    testing::internal::CaptureStderr();
    tarnwick::ws_provenance_init_from_env();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(tarnwick::ws_provenance_dump((dir_.path() / "r.txt").c_str(), 0));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "r.txt"));
    // From here the bus is present, so each further failure is down to the path: empty, null, or
    // in a folder that does not exist.
    tarnwick::set_active_bus(bus_.get());
    EXPECT_FALSE(tarnwick::ws_provenance_dump("", 0));
    EXPECT_FALSE(tarnwick::ws_provenance_dump(nullptr, 0));
    EXPECT_FALSE(tarnwick::ws_provenance_dump((dir_.path() / "missing" / "r.txt").c_str(), 0));
}

// A ring filled the way a game scrolled two screens right: every block
// column holds the world block that a 240-pixel view needs, and the columns
// beyond the ring's width alias.
TEST_F(WsProbe, ReportOfAFilledRing) {
    setenv("TARNWICK_WS_PROBE_DRAWVORNEL", "134222388", 1);  // 0x08001234 in decimal
    setenv("TARNWICK_WS_PROBE_DRELMCAMERA", "0x03000100", 1);
    setenv("TARNWICK_WS_PROBE_GNOLK", "0x03000200", 1);
    setenv("TARNWICK_WS_PROBE_KEST_OVERWORLD", "0x08004001", 1);
    testing::internal::CaptureStderr();
    tarnwick::ws_provenance_init_from_env();
    testing::internal::GetCapturedStderr();
    // Other functions are ignored.
    g_cpu.R[1] = 0;
    // Two bytes past the armed address. The report's draws_recorded=17 counts the 16 + 1 draws
    // below and not this call.
    g_runtime_fn_entry_hook(0x08001236u);

    // Blocks of the top row: ring columns 2k, 2k+1 hold world block 10 + k.
    for (uint32_t k = 0; k < 16; ++k) draw(2 * k, 10 + k, 5);
    // r1 past the ring wraps: 0x3FF marks 1023, 0, 31 and 32.
    draw(0x3FF, 99, 7);

    bus_->io.write16(0x00, 0x1140);
    // A scroll of 16 pixels is two 8-pixel tiles, so the span starts at ring column 2, whose owner
    // is world block 11.
    bus_->io.write16(0x14, 2 * 8);  // BG1HOFS: base column 2
    bus_->io.write16(0x16, 0);
    // Little-endian 0x08004001, placed 4 bytes past the gnolk address, where the report reads
    // callback2. It still matches the overworld address, although that was stored without its
    // Thumb bit.
    const uint8_t cb[4] = {0x01, 0x40, 0x00, 0x08};
    std::memcpy(bus_->iwram + 0x204, cb, 4);
    bus_->iwram[0x100] = 0x34;
    bus_->iwram[0x101] = 0x12;
    tarnwick::set_active_bus(bus_.get());

    const auto path = dir_.path() / "probe.txt";
    testing::internal::CaptureStderr();
    // Eight extra pixels add one tile to each side of the 30 that fill 240 pixels, giving a span
    // of 32.
    ASSERT_TRUE(tarnwick::ws_provenance_dump(path.c_str(), 8));
    const std::string err = testing::internal::GetCapturedStderr();
    const auto lines = lines_of(read_file(path));
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[0], "# widescreen tilemap-provenance report");
    EXPECT_EQ(lines[1], "DrawVornelAt=0x08001234  draws_recorded=17  extra_px=8");
    EXPECT_EQ(lines[2], "DISPCNT=0x1140  mode=0");
    EXPECT_EQ(lines[4], "BG1 HOFS=16 VOFS=0 (tilecol=2 tilerow=0)");
    EXPECT_EQ(lines[7], "gNolk.callback2=0x08004001  overworld=YES");
    EXPECT_EQ(lines[8], "gDrelmCamera @0x03000100: 1234 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000");
    EXPECT_EQ(lines[10], "# owner-grid coherence (valid slots only)");
    // 16 blocks of 4 entries; the wrapped block overwrote slots 0, 32 and 31
    // and added 1023: column 31 now mixes world x 99 and 25, rows 0 and 1
    // mix world y 7 and 5.
    EXPECT_EQ(lines[11], "valid_slots=65/1024  incoherent_cols=1  incoherent_rows=2");
    EXPECT_EQ(lines[13],
              "# expanded-span alias map: BG1, base_col=2 base_row=0 ref_world_x=11 extra_tiles=1");
    EXPECT_EQ(lines[14], "# o  tmap_col  owner(wx,wy)  expected_wx  status");
    // o = -1 .. 30: 32 rows.
    EXPECT_EQ(lines[15], "  -1        1   (10,5)  10  green(ok)  <margin>");
    EXPECT_EQ(lines[16], "   0        2   (11,5)  11  green(ok)");
    EXPECT_EQ(lines[45], "  29       31   (99,7)  25  RED(wrong-owner)");
    // Column 2 + 30 wraps to 0, which the last draw gave to block 99 while block 26 is expected.
    EXPECT_EQ(lines[46], "  30        0   (99,7)  26  RED(wrong-owner)  <margin>");
    // A span of 32 visits each ring column once, so there can be no alias; the two wrong tiles are
    // o = 29 and o = 30.
    EXPECT_EQ(lines[48], "SUMMARY: span=32 tiles  green=30  alias=0  wrong=2  untracked=0");
    EXPECT_EQ(lines[49], "  central(30 tiles): correct=29 incorrect=1   margins(2 tiles): seam(alias|wrong|untracked)=1");
    EXPECT_NE(read_file(path).find("every margin tile is alias/wrong/untracked \xE2\x80\x94 the 256px\n  ring cannot "
                                   "supply a 256-px span."),
              std::string::npos);
    EXPECT_EQ(err, "[ws-probe] wrote " + path.string() + " (draws=17 alias=0)\n");
}

TEST_F(WsProbe, WideSpansAliasAndUnownedAnchorGivesZero) {
    setenv("TARNWICK_WS_PROBE_DRAWVORNEL", "0x08001234", 1);
    testing::internal::CaptureStderr();
    tarnwick::ws_provenance_init_from_env();
    testing::internal::GetCapturedStderr();
    // Block 0 in columns 4 and 5 is also wrong, since the view expects block 2 there.
    draw(4, 0, 0);   // columns 4, 5
    draw(30, 7, 0);  // columns 30, 31; base column 0 stays unowned
    tarnwick::set_active_bus(bus_.get());
    const auto path = dir_.path() / "probe.txt";
    testing::internal::CaptureStderr();
    // Sixteen pixels add two tiles to each side: o runs from -2 to 31, 34 tiles over 32 columns,
    // so two columns are met twice.
    ASSERT_TRUE(tarnwick::ws_provenance_dump(path.c_str(), 16));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ws-probe] wrote " + path.string() + " (draws=2 alias=2)\n");
    const auto lines = lines_of(read_file(path));
    // No state or camera lines without their addresses.
    EXPECT_EQ(lines[8], "# owner-grid coherence (valid slots only)");
    EXPECT_EQ(lines[11], "# expanded-span alias map: BG1, base_col=0 base_row=0 ref_world_x=0 extra_tiles=2");
    // Expected world x left of the ring start floors towards minus infinity.
    EXPECT_EQ(lines[13], "  -2       30   (7,0)  -1  RED(wrong-owner)  <margin>");
    // Floor of -1 / 2 is -1; division that truncates would expect block 0 here.
    EXPECT_EQ(lines[14], "  -1       31   (7,0)  -1  RED(wrong-owner)  <margin>");
    EXPECT_EQ(lines[15], "   0        0   (0,0)  0  MAGENTA(untracked)");
    // o = 30, 31 come back to ring columns 30, 31: aliases, even though the
    // span walked past them only once before.
    EXPECT_EQ(lines[45], "  30       30   (7,0)  15  YELLOW(alias)  <margin>");
    EXPECT_EQ(lines[46], "  31       31   (7,0)  15  YELLOW(alias)  <margin>");
    // The four wrong tiles are o = -2, -1, 4 and 5; with two aliases that leaves 34 - 6 = 28
    // untracked.
    EXPECT_EQ(lines[48], "SUMMARY: span=34 tiles  green=0  alias=2  wrong=4  untracked=28");
    EXPECT_EQ(lines[49], "  central(30 tiles): correct=0 incorrect=30   margins(4 tiles): seam(alias|wrong|untracked)=4");
}

TEST_F(WsProbe, NoMarginRowsWithoutExtraPixels) {
    setenv("TARNWICK_WS_PROBE_DRAWVORNEL", "0x08001234", 1);
    testing::internal::CaptureStderr();
    tarnwick::ws_provenance_init_from_env();
    testing::internal::GetCapturedStderr();
    tarnwick::set_active_bus(bus_.get());
    const auto path = dir_.path() / "probe.txt";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(tarnwick::ws_provenance_dump(path.c_str(), 0));
    testing::internal::GetCapturedStderr();
    const std::string text = read_file(path);
    EXPECT_EQ(text.find("<margin>"), std::string::npos);
    // Nothing was drawn, so all 30 tiles are untracked, and untracked tiles count as incorrect in
    // the central part.
    EXPECT_NE(text.find("SUMMARY: span=30 tiles  green=0  alias=0  wrong=0  untracked=30\n"
                        "  central(30 tiles): correct=0 incorrect=30   margins(0 tiles): seam(alias|wrong|untracked)=0\n"),
              std::string::npos);
    EXPECT_NE(text.find("supply a 240-px span"), std::string::npos);
}

}  // namespace
