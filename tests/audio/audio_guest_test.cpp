// The sound unit and the hang watchdog under a guest program of our own,
// run headless on the interpreter: the program plays one repeated sample
// through a timer and a sound DMA channel, then spins forever.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "headless_machine.h"
#include "runtime/internal.h"

namespace {

namespace fs = std::filesystem;

// Boots a prebuilt guest image on a headless machine and checks what comes out. The sound test
// patches five parameter words into a fresh copy of the ROM before each boot, then compares the
// drained samples and the DMA run count. The watchdog test boots the image unpatched and waits for
// dump files in the working directory and a report on stderr. Both skip when the image cannot be
// read.
const std::string kImage = std::string(QM_GUEST_DIR) + "/sound_check.bin";

// Stores v in little-endian order, so 0x0304 becomes 04 03 00 00. The ROM must already hold off +
// 4 bytes, because nothing here grows it.
void put32(std::vector<uint8_t>& rom, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) rom[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(SoundCheckProgram, TimerAndSoundDmaPlayTheFifoSample) {
    struct Case {
        const char* name;
        uint32_t word, soundcnt_h, dma, fifo, timer;
        // Full volume on both sides scales a sample by 192, so 127 gives 24384. Half volume and a
        // single side each halve that, so -128 times 48 gives -6144.
        int16_t expected;
        // Must name the same channel as dma: the register blocks start at 0x040000B0 and are 12
        // bytes apart, which puts channel 1 at 0x040000BC.
        uint32_t dma_channel;
    };
    const Case cases[] = {
        {"timer 0, DMA 1, FIFO A 127 full volume both sides", 0x7F7F7F7F, 0x0304, 0x040000BC, 0x040000A0,
         0x04000100, 24384, 1},
        {"timer 1, DMA 2, FIFO B -128 half volume one side", 0x80808080, 0x5000, 0x040000C8, 0x040000A4,
         0x04000104, -6144, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rom;
        if (!qmtest::read_file_bytes(kImage, &rom)) {
            GTEST_SKIP() << "guest image not built (arm-none-eabi tools missing?): " << kImage;
        }
        put32(rom, 0xC0, c.word);
        put32(rom, 0xC4, c.soundcnt_h);
        put32(rom, 0xC8, c.dma);
        put32(rom, 0xCC, c.fifo);
        put32(rom, 0xD0, c.timer);
        qmtest::HeadlessMachine m;
        m.set_rom(std::move(rom));
        m.boot(true);
        ASSERT_TRUE(m.run_frames(3));

        std::vector<int16_t> out(8192);
        out.resize(m.bus().audio.drain_samples(out.data(), out.size()));
        ASSERT_GT(out.size(), 1400u);  // three frames at 32,768 Hz
        size_t first = 0;
        while (first < out.size() && out[first] == 0) ++first;
        // Also fails when nothing played, because first then equals out.size().
        EXPECT_LT(first, 64u) << "sound started late";
        // Once sound starts, a single zero from a late refill fails here too.
        for (size_t i = first; i < out.size(); ++i) ASSERT_EQ(out[i], c.expected) << i;
        // Four words per refill: one refill per sixteen samples.
        EXPECT_GE(m.bus().io.runs[c.dma_channel], out.size() / 16 - 2);
    }
}

// Runs the test body in a fresh temporary working directory.
class ScratchDir {
public:
    ScratchDir() : old_(fs::current_path()) {
        dir_ = fs::temp_directory_path() / ("qm_sound_guest_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    // Leaves the directory before deleting it, so the process is not left in a removed working
    // directory.
    ~ScratchDir() {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }

private:
    fs::path old_;
    fs::path dir_;
};

TEST(SoundCheckProgram, HangWatchdogDumpsTheSpinningGuest) {
    std::vector<uint8_t> rom;
    if (!qmtest::read_file_bytes(kImage, &rom)) {
        GTEST_SKIP() << "guest image not built (arm-none-eabi tools missing?): " << kImage;
    }
    // Comes after the image is read, so a relative image path still resolves, and before the
    // machine runs, so the dumps land here.
    ScratchDir scratch;
    setenv("TARNWICK_HANG_WATCHDOG", "1", 1);
    setenv("TARNWICK_HANG_SECONDS", "1", 1);
    tarnwick::runtime_internal::yield_state_reset_for_tests();
    qmtest::HeadlessMachine m;
    m.set_rom(std::move(rom));
    m.boot(true);
    testing::internal::CaptureStderr();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!fs::exists("hang_dump.log") && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(m.run_frames(10));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Cleared before the assertions below, since a failed ASSERT returns at once and would leave
    // the variables set for later tests.
    unsetenv("TARNWICK_HANG_WATCHDOG");
    unsetenv("TARNWICK_HANG_SECONDS");
    tarnwick::runtime_internal::yield_state_reset_for_tests();

    ASSERT_TRUE(fs::exists("hang_dump.log")) << err;
    EXPECT_TRUE(fs::exists("hang_fp_tail.csv"));
    EXPECT_TRUE(fs::exists("hang_trace.csv"));
    EXPECT_NE(err.find("[hang-watchdog] guest has not HALTed for several seconds"), std::string::npos) << err;
    // The spin loop is the last instruction of the program, in ROM.
    const size_t pc = err.find("  pc=0x080");
    EXPECT_NE(pc, std::string::npos) << err;
    EXPECT_NE(err.find("m4a={\"ok\":true"), std::string::npos) << err;
}

}  // namespace
