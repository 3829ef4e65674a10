// Guests that never yield at a VBlank, given to the real program: one whose
// undefined instruction leaves the CPU spinning in Undefined mode at the
// BIOS vector, one that an exception return leaves in "mode 0". --frames N
// still ends the run at frame N on the interpreter bridge, under forced
// interpretation and with the code compiled at run time, and SIGTERM ends a
// run whose limit is far away at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "keys_program.h"

namespace {

long long number_after(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + "=");
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size() + 1);
}

struct Guest {
    const char* edition;
    const char* image;
};

const Guest kGuests[] = {{"qm_edition_undefined_arm", "undefined_arm.bin"},
                         {"qm_edition_mode_zero", "mode_zero.bin"}};

TEST(StuckGuestProgram, FrameLimitEndsTheRunAtItsFrameInEveryMode) {
    for (const Guest& g : kGuests) {
        SCOPED_TRACE(g.edition);
        const std::string program = qmtest::test_program(g.edition);
        if (!std::filesystem::exists(program))
            GTEST_SKIP() << "no " << g.edition << " built (no guest toolchain)";
        qmtest::TempDir dir;
        const std::vector<qmtest::RunMode> modes = qmtest::run_modes(dir);
        for (const auto& m : modes) {
            SCOPED_TRACE(m.mode);
            const qmtest::ProgramResult r =
                qmtest::run_program(program,
                                    {"--rom", qmtest::guest_file(g.image), "--bios",
                                     qmtest::guest_file("bios.bin"), "--no-window", "--frames", "120"},
                                    dir, m.env);
            ASSERT_EQ(r.status, 0) << r.err.substr(0, 3000);
            EXPECT_EQ(number_after(r.out, "ppu_frames"), 120) << r.out.substr(0, 2000);
            EXPECT_EQ(r.err.find("exceeded"), std::string::npos) << r.err.substr(0, 3000);
        }
    }
}

TEST(StuckGuestProgram, SigtermEndsARunThatNeverYields) {
    const std::string program = qmtest::test_program("qm_edition_mode_zero");
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "no qm_edition_mode_zero built (no guest toolchain)";
    qmtest::TempDir dir;
    const pid_t pid = qmtest::start_program_in(dir, program,
                                               {"--rom", qmtest::guest_file("mode_zero.bin"), "--bios",
                                                qmtest::guest_file("bios.bin"), "--no-window", "--frames",
                                                "100000000"});
    // Well into mode 0 (30 frames go by first), then the signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(pid, SIGTERM);
    const auto sent = std::chrono::steady_clock::now();
    const int status = qmtest::wait_end(pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    const std::string out = qmtest::TempDir::read(dir.str("out.txt"));
    const std::string err = qmtest::TempDir::read(dir.str("err.txt"));
    ASSERT_NE(status, -1) << "still running 10 s after SIGTERM\n" << err.substr(0, 2000);
    EXPECT_EQ(status, 128 + SIGTERM) << err.substr(0, 2000);
    EXPECT_LT(seconds, 2.0);
    EXPECT_NE(err.find("[tarnwick:runtime] stopped by SIGTERM"), std::string::npos) << err.substr(0, 2000);
    EXPECT_GT(number_after(out, "ppu_frames"), 30) << out.substr(0, 2000);
}

}  // namespace
