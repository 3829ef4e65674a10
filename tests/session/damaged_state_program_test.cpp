// Save states with one flipped bit in a stack pointer, a link register or the
// pc, of the current mode or of a banked one, given to the real program: each
// is refused, or run on, or stopped with a message naming what went wrong,
// never ended by a crash, and a run writes the battery save either way. The program
// (the session tests' key check program) stores into its battery save every
// frame, so the save has changed whenever the run ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "keys_program.h"
#include "runtime/runtime.h"
#include "support/state_image.h"

namespace {

using qmtest::guest_file;

struct Field {
    const char* name;
    size_t offset;  // in the CPU0 payload
};

TEST(DamagedStateProgram, FlippedStackLinkOrPcRunsOnOrStopsWithAMessage) {
    const std::string program = qmtest::test_program("qm_edition_keys");
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "no key check edition built (no guest toolchain)";
    const std::vector<uint8_t> good = qmtest::keys_running_state();
    ASSERT_FALSE(good.empty());
    const size_t cpu = qmtest::find_section(good, "CPU0") + 8;
    // r13, r14, r15, then the IRQ and Supervisor banks' r13 and r14.
    const Field fields[] = {{"r13", 13 * 4},        {"r14", 14 * 4},        {"r15", 15 * 4},
                            {"irq r13", 68 + 2 * 4}, {"irq r14", 92 + 2 * 4}, {"svc r13", 68 + 3 * 4},
                            {"svc r14", 92 + 3 * 4}};
    const int bits[] = {0, 1, 5, 13, 24, 27};
    int ran_on = 0, stopped = 0, refused = 0;
    std::string stops;
    for (const Field& f : fields) {
        for (int bit : bits) {
            SCOPED_TRACE(std::string(f.name) + " bit " + std::to_string(bit));
            qmtest::TempDir dir;
            dir.write("sram.toml", "[save]\ntype = sram\n");
            std::vector<uint8_t> state = good;
            qmtest::wr32(state, cpu + f.offset, qmtest::rd32(state, cpu + f.offset) ^ (1u << bit));
            dir.write("s.state", std::string(state.begin(), state.end()));
            const qmtest::ProgramResult r = qmtest::run_program(
                program,
                {"sram.toml", "--rom", guest_file("session2_keys.bin"), "--bios", guest_file("bios.bin"), "--save",
                 "keys.sav", "--no-window", "--frames", "60", "--load-state", "s.state"},
                dir);
            const bool saved = std::filesystem::exists(dir.path() / "keys.sav") &&
                               std::filesystem::file_size(dir.path() / "keys.sav") == 32768u;
            if (r.status == 1 && r.err.find("[tarnwick:runtime] --load-state \"s.state\" failed: snapshot: ") !=
                                     std::string::npos) {
                // Refused before anything ran: nothing to write.
                ++refused;
                continue;
            }
            if (r.status == 0) {
                ++ran_on;
            } else {
                // A stop the runtime keeps (an instruction nothing can run):
                // named on the error stream, the battery save written first.
                ++stopped;
                stops += std::string(" ") + f.name + " bit " + std::to_string(bit) + ":";
                const size_t why = r.err.find("runtime_arm: ");
                if (why != std::string::npos) stops += " " + r.err.substr(why, r.err.find('\n', why) - why);
                EXPECT_EQ(r.status, 128 + SIGABRT) << r.err.substr(0, 2000);
                EXPECT_NE(r.err.find("runtime_arm: "), std::string::npos) << r.err.substr(0, 2000);
                EXPECT_NE(r.err.find("[tarnwick:runtime] fatal stop: writing the battery save first"),
                          std::string::npos)
                    << r.err.substr(0, 2000);
            }
            EXPECT_TRUE(saved) << "status " << r.status << "\n" << r.out.substr(0, 1000) << r.err.substr(0, 2000);
        }
    }
    std::printf("damaged states: %d ran on, %d stopped with a message, %d refused\n%s\n", ran_on, stopped, refused,
                stops.c_str());
    EXPECT_GT(ran_on, 0);
}

}  // namespace
