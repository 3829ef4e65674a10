// The per-frame host actions on SDL's dummy video driver: pushed key events
// go through the pump and become effects on the session and the machine.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/runtime.h"
#include "session/game_hooks.h"
#include "session/save_files.h"
#include "session/session_host.h"

using namespace tarnwick;

namespace {

class HostActions : public ::testing::Test {
protected:
    void SetUp() override {
        // Shuts down whatever an earlier test left running in SDL, so that the next start reads
        // the driver names set below.
        SDL_Quit();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The process id keeps test programs running side by side apart; a folder left behind
        // under the same id is cleared first.
        dir_ = std::filesystem::temp_directory_path() / ("qm_actions_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Binds the solar actions to the keys the tests push. The unnamed stream closes at the
        // semicolon, so the file is complete when load_input_config reads it below.
        std::ofstream(dir_ / "config.ini") << "[KeyMap]\nSolarBrighter = Ctrl+B\nSolarDimmer = Ctrl+D\n"
                                              "SolarLive = Ctrl+L\n";
        bus_->io.ppu = ppu_.get();
        ppu_->reset();
        // The processor's reset state: a state saved from it can be loaded.
        std::memset(&g_cpu, 0, sizeof g_cpu);
        // Supervisor mode, 0x13, with the two interrupt mask bits 0x80 and 0x40 set.
        g_cpu.cpsr = 0xD3;
        host_ = std::make_unique<SessionHost>(*bus_, *ppu_);
        host_->settings.windowed = true;
        host_->settings.rom_path = (dir_ / "game.gba").string();
        ASSERT_TRUE(host_->window.open(1, 240, 160, "actions", nullptr, false, false, false, false));
        host_->window.load_input_config(dir_.string().c_str(), true, 4);
    }
    void TearDown() override {
        // The host owns the window, so it goes first, while SDL is still running.
        host_.reset();
        SDL_Quit();
        std::filesystem::remove_all(dir_);
    }
    // Queues a key press with no release. A pushed event does not change SDL's own keyboard state,
    // so the key does not count as held afterwards, and the modifiers have to travel in the event
    // itself.
    static void push_key(SDL_Keycode key, uint16_t mods) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mods;
        SDL_PushEvent(&e);
    }
    // Runs the host actions of one frame and returns what they printed to stdout. Keys pushed
    // since the last call are handled together, and an empty result means that no action reported
    // anything.
    std::string act() {
        testing::internal::CaptureStdout();
        run_host_actions(*host_);
        return testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<gba::GbaBus> bus_ = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu_ = std::make_unique<gba::GbaPpu>();
    std::unique_ptr<SessionHost> host_;
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(HostActions, HotkeysPauseReadoutQuitAndKeys) {
    // KEYINPUT bits are 0 while a key is pressed, so 0x000 is all ten keys down. Starting from
    // there, the 0x3FF read below can only come from the pump.
    bus_->io.set_keyinput(0x000);
    act();
    EXPECT_EQ(bus_->io.read16(0x130), 0x3FF);  // nothing held on the host
    EXPECT_EQ(host_->pump_count, 1u);

    push_key(SDLK_p, KMOD_LSHIFT);
    act();
    EXPECT_TRUE(host_->paused);
    // The same key again: pause is a toggle, with one change for each press.
    push_key(SDLK_p, KMOD_LSHIFT);
    act();
    EXPECT_FALSE(host_->paused);

    push_key(SDLK_f, 0);
    act();
    EXPECT_TRUE(host_->window.fps_readout());

    // Checked before Escape is pushed, so that the quit seen afterwards is the work of that key.
    EXPECT_EQ(host_->fast_forward_multiplier, 4);
    EXPECT_FALSE(host_->fast_forward);
    EXPECT_FALSE(host_->quit);
    push_key(SDLK_ESCAPE, 0);
    act();
    EXPECT_TRUE(host_->quit);
}

// With the session's frame hooks the pumped keys wait for the key latch at
// the next VBlank start, and are applied there once.
TEST_F(HostActions, KeysWaitForTheKeyLatch) {
    GameFrameHooks hooks(*bus_, *ppu_, RunOptions{});
    // Both links are needed: the host has to know the hooks to leave the keys to them, and the
    // hooks need the window the keys come from.
    host_->game_hooks = &hooks;
    hooks.attach_window(&host_->window);
    bus_->io.set_keyinput(0x000);
    act();
    EXPECT_EQ(bus_->io.read16(0x130), 0x000) << "not before the latch";
    act();
    hooks.latch_keys();
    EXPECT_EQ(bus_->io.read16(0x130), 0x3FF);
    // Nothing held since: a key set meanwhile stays.
    bus_->io.set_keyinput(0x1F0);
    // No host actions ran since the last latch, so there is nothing to apply and the register
    // keeps 0x1F0.
    hooks.latch_keys();
    EXPECT_EQ(bus_->io.read16(0x130), 0x1F0);
    // hooks is a local, while the host and its window live until TearDown; both pointers are
    // cleared before it goes.
    hooks.attach_window(nullptr);
    host_->game_hooks = nullptr;
}

TEST_F(HostActions, SolarOverrideSteps) {
    bus_->solar.enabled = true;
    // Live, with no provider, the sensor is dark.
    EXPECT_EQ(solar_host_brightness(), 0);
    push_key(SDLK_d, KMOD_LCTRL);  // dimmer from live lands on level 9
    EXPECT_NE(act().find("solar_level=9/9 brightness=159 (override; SolarLive releases)"), std::string::npos);
    EXPECT_EQ(solar_host_brightness(), 159);
    push_key(SDLK_b, KMOD_LCTRL);  // brighter at the top stays there
    EXPECT_NE(act().find("solar_level=9/9 brightness=159"), std::string::npos);
    push_key(SDLK_d, KMOD_LCTRL);
    push_key(SDLK_b, KMOD_LCTRL);  // both in one frame: nothing
    EXPECT_EQ(act(), "");
    push_key(SDLK_l, KMOD_LCTRL);
    EXPECT_NE(act().find("solar_override=off (no provider, sensor dark)"), std::string::npos);
    EXPECT_EQ(solar_host_brightness(), 0);
    push_key(SDLK_b, KMOD_LCTRL);  // brighter from live lands on level 1
    // Level 1 has brightness 0, the same as live without a provider, so only the printed line
    // shows that the override is on.
    EXPECT_NE(act().find("solar_level=1/9 brightness=0"), std::string::npos);
    // The override is not part of the fixture: solar_host_brightness takes no host. Releasing it
    // here lets the next test start from live.
    push_key(SDLK_l, KMOD_LCTRL);
    act();
}

// The gyro cartridge's offset: a held mouse drag replaces the host's rate,
// and the result is truncated and held to the sensor's range.
TEST(HostActionsGyro, OffsetFromTheRateSensitivityAndCalibration) {
    // Without a drag the result is gyro_z * -128 * sensitivity * calibration, held to -1536 and
    // 1536: 20 gives -2560 and so -1536, 0.01 gives -1.28 and so -1, and 1 * 0.5 * 2.5 gives -160.
    // With a drag it is dx * 25 * sensitivity with the sign kept: 3 gives 75, and -4 at 0.25 gives
    // -25.
    const struct {
        const char* name;
        float gyro_z;
        bool drag;
        int dx;
        float sensitivity, calibration;
        int32_t want;
    } cases[] = {
        {"20 rad/s is held to the range", 20.0f, false, 0, 1.0f, 1.0f, -1536},
        {"backwards the other end", -20.0f, false, 0, 1.0f, 1.0f, 1536},
        {"a slow turn", 1.0f, false, 0, 1.0f, 1.0f, -128},
        {"truncated toward zero", 0.01f, false, 0, 1.0f, 1.0f, -1},
        {"sensitivity and calibration multiply", 1.0f, false, 0, 0.5f, 2.5f, -160},
        {"a calibration of 0 counts as 1", 1.0f, false, 0, 1.0f, 0.0f, -128},
        {"a calibration that is no number counts as 1", 1.0f, false, 0, 1.0f, NAN, -128},
        {"a drag replaces the rate", 5.0f, true, 3, 1.0f, 1.0f, 75},
        {"a drag to the left", 0.0f, true, -4, 0.25f, 1.0f, -25},
    };
    for (const auto& c : cases) {
        HostInputFrame in{};
        in.gyro_z = c.gyro_z;
        in.mouse_drag = c.drag;
        in.mouse_dx = c.dx;
        EXPECT_EQ(gyro_sample_offset(in, c.sensitivity, c.calibration), c.want) << c.name;
    }
}

TEST_F(HostActions, SaveAndLoadInOneFrameSaveFirst) {
    bus_->ewram[0] = 0x11;
    // Shift with F4 saves slot 4 and F4 alone loads it; both are queued before the one frame that
    // handles them.
    push_key(SDLK_F4, KMOD_LSHIFT);
    push_key(SDLK_F4, 0);
    const std::string out = act();
    const std::string path = quick_save_path(host_->settings.rom_path, 4);
    const size_t saved = out.find("savestate_saved slot=4 path=\"" + path + "\"");
    const size_t loaded = out.find("savestate_loaded slot=4 path=\"" + path + "\"");
    ASSERT_NE(saved, std::string::npos) << out;
    ASSERT_NE(loaded, std::string::npos) << out;
    EXPECT_LT(saved, loaded);
    EXPECT_TRUE(host_->unwind_after_load);

    // The byte is changed after the save, so reading 0x11 again shows that the load restored the
    // machine and did not just report it.
    bus_->ewram[0] = 0x22;
    push_key(SDLK_F4, 0);
    act();
    EXPECT_EQ(bus_->ewram[0], 0x11);
    // A slot that does not exist changes nothing.
    bus_->ewram[0] = 0x33;
    // act captures stdout only, so stderr gets a capture of its own around it.
    testing::internal::CaptureStderr();
    push_key(SDLK_F8, 0);
    act();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[tarnwick:runtime] savestate load (slot 8) failed: snapshot: cannot open for read: "),
              std::string::npos)
        << err;
    EXPECT_EQ(bus_->ewram[0], 0x33);
}

// The gate needs both parts: the session setting and assist_tools = 0 in the config. Shift+F5
// would otherwise save slot 5; here it prints nothing and leaves no file.
TEST_F(HostActions, AssistGateHoldsSlotsWhenAssistToolsAreOff) {
    host_->settings.assist_tools_gated = true;
    // Appended, so the key map written in SetUp stays. SetUp has already read the file, hence the
    // second load below.
    std::ofstream(dir_ / "config.ini", std::ios::app) << "[Launcher]\nassist_tools = 0\n";
    host_->window.load_input_config(dir_.string().c_str(), true, 4);
    push_key(SDLK_F5, KMOD_LSHIFT);
    EXPECT_EQ(act(), "");
    EXPECT_FALSE(std::filesystem::exists(quick_save_path(host_->settings.rom_path, 5)));
}
