// The present-in-place frame on a session without a window (every window
// call is a no-op), and the frame-phase ring with its CSV.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "session/present_in_place.h"
#include "session/session_host.h"

using namespace tarnwick;

namespace {

// A machine with no game loaded and a host on top of it. The ppu is wired into the bus and reset
// before the host is built on both. The host works on this same ppu, so a test moves time on by
// writing frame_count and then calls present_in_place itself.
struct Rig {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    std::unique_ptr<SessionHost> host;
    Rig() {
        bus->io.ppu = ppu.get();
        ppu->reset();
        host = std::make_unique<SessionHost>(*bus, *ppu);
        host->settings.windowed = false;  // no pump: the host actions do nothing
    }
};

}  // namespace

TEST(PresentInPlace, OncePerFrameAndFrameLimit) {
    Rig r;
    r.ppu->frame_count = 5;
    // Any value other than the current frame number lets the first call present.
    r.host->last_presented_frame = 4;
    r.host->settings.frames = 2;
    EXPECT_FALSE(present_in_place(*r.host));
    EXPECT_EQ(r.host->frames_presented, 1);
    EXPECT_EQ(r.host->last_presented_frame, 5u);
    EXPECT_FALSE(present_in_place(*r.host));  // same frame: nothing
    EXPECT_EQ(r.host->frames_presented, 1);
    r.ppu->frame_count = 6;
    EXPECT_TRUE(present_in_place(*r.host));  // the second presented frame reaches the limit
    EXPECT_TRUE(r.host->quit);

    // A limit of 0 does not mean unlimited: the first presented frame already reaches it.
    Rig zero;
    zero.host->settings.frames = 0;
    zero.ppu->frame_count = 1;
    EXPECT_TRUE(present_in_place(*zero.host));
}

TEST(PresentInPlace, FastForwardShowsEveryMultiplierthFrame) {
    Rig r;
    r.host->fast_forward = true;
    r.host->fast_forward_multiplier = 4;
    for (uint64_t f = 1; f <= 16; ++f) {
        r.ppu->frame_count = f;
        present_in_place(*r.host);
    }
    // Sixteen frames at multiplier 4 give four pictures, the last of them at frame 16.
    EXPECT_EQ(r.host->frames_presented, 4);
    EXPECT_EQ(r.host->last_presented_frame, 16u);
}

TEST(PresentInPlace, LatchedFrameIsCopiedElseRendered) {
    Rig r;
    r.ppu->frame_count = 1;
    r.ppu->frame_latched = true;
    // 0x5A differs from the 0xFF of a blanked picture, so the first byte tells which path filled
    // the buffer.
    std::fill(r.ppu->latched_frame.begin(), r.ppu->latched_frame.end(), 0x5A);
    present_in_place(*r.host);
    // Three bytes per pixel. This is an ASSERT because the next line indexes the buffer.
    ASSERT_EQ(r.host->frame_buffer.size(), 240u * 160 * 3);
    EXPECT_EQ(r.host->frame_buffer[0], 0x5A);
    // Without a latched frame the picture is rendered: DISPCNT forced blank
    // gives white.
    r.ppu->frame_latched = false;
    r.bus->io.regs[0] = 0x80;
    // The frame number has to move on, since a second call for frame 1 would do nothing and leave
    // 0x5A in place.
    r.ppu->frame_count = 2;
    present_in_place(*r.host);
    EXPECT_EQ(r.host->frame_buffer[0], 0xFF);
}

TEST(FramePhaseRing, KeepsTheNewestRecordsInFrameOrder) {
    // The process id keeps test processes running side by side off each other's file.
    const auto path =
        std::filesystem::temp_directory_path() / ("qm_phase_" + std::to_string(::getpid()) + ".csv");
    FramePhaseRing ring;
    // An empty path turns the ring off, and record then stores nothing.
    ring.configure("");
    EXPECT_FALSE(ring.enabled());
    ring.record(1, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(ring.count(), 0u);

    ring.configure(path.string());
    // With 100 records more than fit, frames 0 to 99 are overwritten and the dump starts at frame
    // 100.
    const uint64_t total = FramePhaseRing::kCapacity + 100;
    for (uint64_t i = 0; i < total; ++i) {
        const uint64_t t = 1000000 + i * 10000;
        // The times are in nanoseconds and the CSV is in microseconds. Each column is the gap
        // between neighbouring stamps: 1000, 2000, 3000, 1000 and 2000 give 1,2,3,1,2. Guest time
        // runs from the previous record's last stamp to this one's first, 10000 - 9000 = 1000,
        // hence the leading 1.
        ring.record(i, t, t + 1000, t + 3000, t + 6000, t + 7000, t + 9000);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(ring.dump_csv(), FramePhaseRing::kCapacity);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[frame-phase] dumped 16384 frames -> " + path.string()), std::string::npos) << err;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us");
    std::getline(in, line);
    EXPECT_EQ(line, "100,1,1,2,3,1,2,0");
    size_t rows = 1;
    std::string last;
    while (std::getline(in, line)) {
        ++rows;
        last = line;
    }
    EXPECT_EQ(rows, FramePhaseRing::kCapacity);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(last.rfind(std::to_string(total - 1) + ",", 0), 0u);
    std::filesystem::remove(path);

    // The very first record has no guest time.
    FramePhaseRing fresh;
    fresh.configure(path.string());
    fresh.record(7, 5000000, 5000000, 5000000, 5000000, 5000000, 5000000);
    testing::internal::CaptureStderr();
    fresh.dump_csv();
    testing::internal::GetCapturedStderr();
    std::ifstream again(path);
    std::getline(again, line);
    std::getline(again, line);
    // Guest time needs an earlier record to count from, so it is 0 here although the stamps
    // themselves are large.
    EXPECT_EQ(line, "7,0,0,0,0,0,0,0");
    std::filesystem::remove(path);
}
