// The battery save through a fatal stop: a stop of the runtime writes it the
// usual way first, and a crash writes it from the signal handler; a clean
// chip is left alone. Each stop runs in a child process, as it ends it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "gba/save.h"
#include "runtime/runtime.h"
#include "session/fatal_save.h"
#include "support/scratch_dir.h"

namespace {

struct Stop {
    const char* name;
    void (*stop)();
    int signal;
};

void runtime_stop() { runtime_fatal_stop(); }
void crash() { std::raise(SIGSEGV); }
void bus_error() { std::raise(SIGBUS); }

class FatalSave : public ::testing::TestWithParam<Stop> {};

TEST_P(FatalSave, ChangedBatterySaveIsWrittenBeforeTheProgramEnds) {
    const Stop& s = GetParam();
    qmtest::TempDir dir;
    const std::string path = dir.str("game.sav");
    EXPECT_EXIT(
        {
            gba::GbaSave save;
            save.configure_sram(gba::kSramSize);
            save.sram_write(7, 0x5A);
            std::string p = path;
            const uint64_t frame = 12;
            tarnwick::FatalStopGuard guard(tarnwick::BatterySave{&save, &p, true}, nullptr, &frame);
            s.stop();
        },
        ::testing::KilledBySignal(s.signal), "battery save");
    const std::string file = qmtest::TempDir::read(path);
    ASSERT_EQ(file.size(), gba::kSramSize);
    EXPECT_EQ(file[7], 0x5A);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(Stops, FatalSave,
                         ::testing::Values(Stop{"runtime_stop", runtime_stop, SIGABRT},
                                           Stop{"segmentation_fault", crash, SIGSEGV},
                                           Stop{"bus_error", bus_error, SIGBUS}),
                         [](const ::testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

TEST(FatalSave, CleanChipAndGuardGoneLeaveNoFile) {
    qmtest::TempDir dir;
    const std::string path = dir.str("game.sav");
    EXPECT_EXIT(
        {
            gba::GbaSave save;
            save.configure_sram(gba::kSramSize);
            std::string p = path;
            tarnwick::FatalStopGuard guard(tarnwick::BatterySave{&save, &p, true}, nullptr, nullptr);
            runtime_fatal_stop();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EXIT(
        {
            gba::GbaSave save;
            save.configure_sram(gba::kSramSize);
            save.sram_write(7, 0x5A);
            std::string p = path;
            { tarnwick::FatalStopGuard guard(tarnwick::BatterySave{&save, &p, true}, nullptr, nullptr); }
            runtime_fatal_stop();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_FALSE(std::filesystem::exists(path)) << "a guard that is gone writes nothing";
}

// A crash on another thread than the one stepping the guest (the debug
// server's, beside its core): the handler lets the step under way end and
// starts no other before it copies the chip, so the save holds what that
// step wrote whole and nothing of a later one.
TEST(FatalSave, ACrashBesideTheGuestsThreadWaitsForItsStepToEnd) {
    qmtest::TempDir dir;
    const std::string path = dir.str("game.sav");
    constexpr uint32_t kBytes = 64;
    EXPECT_EXIT(
        {
            gba::GbaSave save;
            save.configure_sram(gba::kSramSize);
            save.sram_write(kBytes, 0x01);
            std::string p = path;
            tarnwick::FatalStopGuard guard(tarnwick::BatterySave{&save, &p, true}, nullptr, nullptr);
            std::atomic<bool> stepping{false};
            std::thread guest([&] {
                {
                    const tarnwick::GuestStepHold hold;
                    stepping = true;
                    for (uint32_t i = 0; i < kBytes; ++i) {
                        save.sram_write(i, 0xA5);
                        std::this_thread::sleep_for(std::chrono::milliseconds(4));
                    }
                }
                const tarnwick::GuestStepHold next;
                for (uint32_t i = 0; i < kBytes; ++i) save.sram_write(i, 0x11);
            });
            while (!stepping) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "battery save written");
    const std::string file = qmtest::TempDir::read(path);
    ASSERT_EQ(file.size(), gba::kSramSize);
    EXPECT_EQ(file.substr(0, kBytes), std::string(kBytes, '\xA5'));
    EXPECT_EQ(file[kBytes], 0x01);
}

}  // namespace
