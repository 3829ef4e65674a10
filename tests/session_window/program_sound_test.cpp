// The demo program in its window where the sound library finds no device to
// open: the game runs silent, and standard error holds the program's one
// line that sound is off, never the sound library's own messages.
// Skips when Xvfb or the program is missing, or SDL has no ALSA driver.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_copy.h"
#include "support/scratch_dir.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

struct WindowRun {
    int status = -1;
    std::string err;
};

WindowRun run_in_window(const std::string& program, const qmtest::TempDir& dir,
                        const std::vector<std::string>& env) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.str().c_str()) != 0) _exit(126);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        execl(program.c_str(), program.c_str(), "--window", "--rom", "demo.gba", "--bios", "bios.bin",
              "--frames", "20", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            qmtest::TempDir::read(dir.str("err.txt"))};
}

TEST(DemoProgramSound, WithoutASoundDeviceOnlyTheProgramSaysSoundIsOff) {
    if (!qmtest::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const std::string rom = std::string(QM_GUEST_DIR) + "/demo.gba";
    const std::string bios = std::string(QM_GUEST_DIR) + "/bios.bin";
    if (!fs::exists(QM_DEMO_PROGRAM) || !fs::exists(rom) || !fs::exists(bios))
        GTEST_SKIP() << "demo program or its files not built";
    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("1024x768x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    qmtest::TempDir dir;
    fs::copy_file(rom, dir.path() / "demo.gba");
    fs::copy_file(bios, dir.path() / "bios.bin");
    const std::string program = qmtest::place_program(QM_DEMO_PROGRAM, dir.path());
    // A sound library configuration without any device: the machine's own
    // sound card, if it has one, stays out of it.
    const std::string no_device = dir.write("no_device.conf", "\n");
    const std::vector<std::string> base = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                                           "SDL_AUDIODRIVER=alsa"};
    struct Case {
        const char* name;
        std::vector<std::string> env;
        bool must_fail;
    };
    const Case cases[] = {
        {"no device in the sound library's configuration", {"ALSA_CONFIG_PATH=" + no_device}, true},
        {"this machine's own configuration", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = base;
        env.insert(env.end(), c.env.begin(), c.env.end());
        const WindowRun r = run_in_window(program, dir, env);
        if (r.err.find("SDL_InitSubSystem(AUDIO) failed") != std::string::npos)
            GTEST_SKIP() << "SDL has no ALSA driver here: " << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        const bool off =
            r.err.find("host_window: sound is off: cannot open audio device (default): ALSA: ") !=
            std::string::npos;
        if (c.must_fail) {
            EXPECT_TRUE(off) << r.err;
        }
        EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("host_window: touch policy="), std::string::npos) << "the window did not open\n"
                                                                               << r.err;
    }
}

}  // namespace
