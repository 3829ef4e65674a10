// The windowed session on a virtual X server: keys typed with xdotool and a
// virtual game controller reach KEYINPUT of the running check program;
// Shift+P, Tab, F, Shift+F1 and F1 do what they are bound to; a background
// episode writes the suspend files; Escape ends the session with status 0.
// Skips when Xvfb or xdotool is not installed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "headless_machine.h"
#include "host/host_window_backend.h"
#include "runtime/runtime_host.h"
#include "session/battery_save.h"
#include "session/save_files.h"
#include "session/session_host.h"
#include "support/virtual_display.h"

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {

using qmtest::on_path;

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

const char kTitle[] = "qm-keys-check";

// What the script thread reads of a running session. The session's thread
// writes the host and the guest's memory without locks, so the script never
// reads them itself: at the start of every guest frame the session's thread
// copies what the script looks at into these atomics. While the session is
// paused no frame starts and the copy stands still, as the guest does.
struct SessionWatch {
    std::atomic<bool> window_open{false};
    std::atomic<int> frames_presented{0};
    std::atomic<uint32_t> guest_word{0};  // the word at EWRAM+4
    std::atomic<bool> fast_forward{false};
    std::atomic<bool> fps_readout{false};
    std::atomic<SDL_JoystickID> controller_id{-1};

    SessionWatch(SessionHost& host, const gba::GbaBus& bus) {
        runtime_set_frame_start_hook([this, &host, &bus] {
            window_open = host.window.is_open();
            frames_presented = host.frames_presented;
            uint32_t word = 0;
            std::memcpy(&word, &bus.ewram[4], sizeof word);
            guest_word = word;
            fast_forward = host.fast_forward;
            fps_readout = host.window.is_open() && host.window.fps_readout();
            const auto* backend = host.window.backend();
            controller_id = backend ? backend->controller_id : -1;
        });
    }
    ~SessionWatch() { runtime_set_frame_start_hook({}); }
    SessionWatch(const SessionWatch&) = delete;
    SessionWatch& operator=(const SessionWatch&) = delete;
};

class WindowedSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no virtual display for the window";
        if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed: no way to type into the window";
        const std::string rom = std::string(QM_GUEST_DIR) + "/keys_check.bin";
        const std::string bios = std::string(QM_GUEST_DIR) + "/bios.bin";
        if (!std::filesystem::exists(rom) || !std::filesystem::exists(bios))
            GTEST_SKIP() << "guest programs not built";
        const std::string display = xvfb_.start("1024x768x24", {"-nolisten", "tcp"});
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("TARNWICK_PRESENT_IN_PLACE");
        unsetenv("TARNWICK_FRAME_PHASE");

        std::string error;
        ASSERT_TRUE(m_.load_rom_file(rom, &error)) << error;
        ASSERT_TRUE(m_.load_bios_file(bios, &error)) << error;
        m_.boot(false);
        m_.bus().save.configure_sram(gba::kSramSize);
        dir_ = std::filesystem::temp_directory_path() / ("qm_windowed_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        host_ = std::make_unique<SessionHost>(m_.bus(), m_.ppu());
        SessionHostSettings& cfg = host_->settings;
        cfg.windowed = true;
        cfg.quiet = false;
        cfg.scale = 1;
        cfg.title = kTitle;
        cfg.rom_path = (dir_ / "keys.gba").string();
        cfg.save_path = (dir_ / "keys.sav").string();
        cfg.rom_sha1 = "5555555555555555555555555555555555555555";
        cfg.input_config_dir = dir_.string();
        // A is moved to J: the file's binding replaces X.
        std::ofstream(dir_ / "keybinds.ini") << "[player1]\na = J\n";
    }

    void TearDown() override {
        host_.reset();
        SDL_Quit();
        xvfb_.stop();
        std::filesystem::remove_all(dir_);
    }

    static void xdo(const std::string& args) {
        const std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
        (void)std::system(cmd.c_str());
    }
    static bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds limit = 3000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (cond()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return cond();
    }

    qmtest::HeadlessMachine m_;
    std::unique_ptr<SessionHost> host_;
    std::filesystem::path dir_;
    qmtest::VirtualDisplay xvfb_;
};

}  // namespace

TEST_F(WindowedSession, KeysControllerHotkeysSlotsSuspendAndEscape) {
    struct Seen {
        bool window = false;
        uint32_t paused_a = 0, paused_b = 0;
        uint32_t normal = 0, turbo = 0;
        bool turbo_on = false, turbo_off = false;
        bool fps_on = false;
        bool state1 = false;
        bool suspend_files = false;
        bool marker_cleared = false;
    } seen;
    const std::string state1 = quick_save_path(host_->settings.rom_path, 1);
    const std::string suspend = suspend_state_path(host_->settings.rom_path);
    const std::string marker = suspend_pending_path(host_->settings.rom_path);

    // The check program counts its frames at EWRAM+4.
    SessionWatch watch(*host_, m_.bus());
    auto frames_counted = [&] { return watch.guest_word.load(); };
    std::thread script([&] {
        auto measure = [&](std::chrono::milliseconds span) {
            const uint32_t a = frames_counted();
            std::this_thread::sleep_for(span);
            return frames_counted() - a;
        };
        auto quit = [&] { xdo("search --name " + std::string(kTitle) + " key Escape"); };
        seen.window = wait_for([&] { return watch.window_open && frames_counted() > 5; }, 10000ms);
        if (!seen.window) return;
        xdo("search --sync --name " + std::string(kTitle) + " windowfocus --sync");
        std::this_thread::sleep_for(100ms);
        // Keys through the keyboard: J is A (keybinds.ini), Up is Up.
        xdo("keydown j");
        std::this_thread::sleep_for(150ms);
        xdo("keyup j keydown Up");
        std::this_thread::sleep_for(150ms);
        xdo("keyup Up");
        // B through a virtual game controller.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        std::this_thread::sleep_for(200ms);
        if (index >= 0) {
            SDL_Joystick* joy = nullptr;
            for (int tries = 0; tries < 50 && !joy; ++tries) {
                joy = SDL_JoystickFromInstanceID(watch.controller_id);
                if (!joy) std::this_thread::sleep_for(20ms);
            }
            if (joy) {
                SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_B, 1);
                std::this_thread::sleep_for(150ms);
                SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_B, 0);
                std::this_thread::sleep_for(50ms);
            }
        }
        // Shift+P pauses: the frame count stands still; again resumes.
        xdo("key shift+p");
        std::this_thread::sleep_for(150ms);
        seen.paused_a = measure(300ms);
        xdo("key shift+p");
        std::this_thread::sleep_for(100ms);
        seen.normal = measure(400ms);
        // Tab held: fast-forward, and frames go on meanwhile; released: off.
        // (How much faster depends on how busy the machine is, so the test
        // reads the state, not a frame rate.)
        xdo("keydown Tab");
        seen.turbo_on = wait_for([&] { return watch.fast_forward.load(); }, 1000ms);
        seen.turbo = measure(400ms);
        xdo("keyup Tab");
        seen.turbo_off = wait_for([&] { return !watch.fast_forward; }, 1000ms);
        // F toggles the frames-per-second readout.
        xdo("key f");
        seen.fps_on = wait_for([&] { return watch.fps_readout.load(); }, 1000ms);
        // Shift+F1 saves slot 1, F1 loads it.
        xdo("key shift+F1");
        seen.state1 = wait_for([&] { return std::filesystem::exists(state1); });
        xdo("key F1");
        std::this_thread::sleep_for(200ms);
        // A background episode: the suspend files appear, and the marker goes
        // once the window is in the foreground again.
        SDL_Event e{};
        e.type = SDL_APP_DIDENTERBACKGROUND;
        SDL_PushEvent(&e);
        seen.suspend_files =
            wait_for([&] { return std::filesystem::exists(suspend) && std::filesystem::exists(marker); });
        e.type = SDL_APP_DIDENTERFOREGROUND;
        SDL_PushEvent(&e);
        seen.marker_cleared = wait_for([&] { return !std::filesystem::exists(marker); });
        std::this_thread::sleep_for(100ms);
        quit();
        (void)seen.paused_b;
    });

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = run_windowed_session(*host_);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    script.join();

    ASSERT_TRUE(seen.window) << err;
    EXPECT_EQ(status, 0) << err;
    const uint32_t keys_seen = m_.ewram32(0x02000000);
    EXPECT_TRUE(keys_seen & 0x001) << "A (J via keybinds.ini) did not reach KEYINPUT: " << keys_seen;
    EXPECT_TRUE(keys_seen & 0x040) << "Up did not reach KEYINPUT: " << keys_seen;
    EXPECT_TRUE(keys_seen & 0x002) << "B from the controller did not reach KEYINPUT: " << keys_seen;
    EXPECT_FALSE(keys_seen & 0x008) << "Start pressed without a key for it";
    EXPECT_LE(seen.paused_a, 1u) << "frames ran while paused";
    EXPECT_GT(seen.normal, 10u);
    EXPECT_TRUE(seen.turbo_on) << "Tab did not turn fast-forward on";
    EXPECT_GT(seen.turbo, 0u) << "frames stood still while fast-forwarding";
    EXPECT_TRUE(seen.turbo_off) << "fast-forward stayed on after Tab was released";
    EXPECT_TRUE(seen.fps_on);
    EXPECT_TRUE(seen.state1);
    EXPECT_NE(out.find("savestate_saved slot=1"), std::string::npos) << out;
    EXPECT_NE(out.find("savestate_loaded slot=1"), std::string::npos) << out << err;
    EXPECT_TRUE(seen.suspend_files);
    EXPECT_TRUE(seen.marker_cleared);
    EXPECT_NE(err.find("[tarnwick:runtime] entering background: save=flushed suspend_state=" +
                       suspend_state_path(host_->settings.rom_path)),
              std::string::npos)
        << err;

    // The battery save: written through .tmp, at most once per 60 frames
    // while the program keeps writing it, plus the suspend and the exit.
    const uint32_t frames = m_.ewram32(0x02000004);
    const int flushes = count_of(out, "save_flushed path=\"" + host_->settings.save_path + "\"");
    EXPECT_GE(flushes, 2);
    EXPECT_LE(flushes, static_cast<int>(frames / 60) + 3) << frames << " frames";
    EXPECT_TRUE(std::filesystem::exists(host_->settings.save_path));
    EXPECT_FALSE(std::filesystem::exists(host_->settings.save_path + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a normal exit leaves no suspend marker";
}

// A terminate request writes the suspend state, keeps the marker and ends the
// session; the next start with suspend resume on loads it and drops the
// marker; a start with a state file that cannot be loaded fails at once.
TEST_F(WindowedSession, TerminateSuspendsAndTheNextStartResumes) {
    const std::string suspend = suspend_state_path(host_->settings.rom_path);
    const std::string marker = suspend_pending_path(host_->settings.rom_path);
    auto run_with = [&](SessionHost& host, uint32_t event_type, std::string* out, std::string* err) {
        bool opened = false;
        SessionWatch watch(host, m_.bus());
        std::thread script([&] {
            opened = wait_for([&] { return watch.window_open && watch.frames_presented > 3; }, 10000ms);
            SDL_Event e{};
            e.type = event_type;
            SDL_PushEvent(&e);
        });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = run_windowed_session(host);
        *out = testing::internal::GetCapturedStdout();
        *err = testing::internal::GetCapturedStderr();
        script.join();
        EXPECT_TRUE(opened) << *err;
        return status;
    };

    std::string out, err;
    EXPECT_EQ(run_with(*host_, SDL_APP_TERMINATING, &out, &err), 0) << err;
    EXPECT_NE(err.find("[tarnwick:runtime] terminating: save=flushed suspend_state=" + suspend),
              std::string::npos)
        << err;
    EXPECT_TRUE(host_->exited_with_suspend);
    EXPECT_TRUE(std::filesystem::exists(suspend));
    EXPECT_TRUE(std::filesystem::exists(marker)) << "a terminate with a suspend keeps the marker";
    const uint64_t suspended_frame = std::stoull([&] {
        std::ifstream in(marker);
        std::string line;
        std::getline(in, line);
        return line;
    }());

    auto next = std::make_unique<SessionHost>(m_.bus(), m_.ppu());
    next->settings = host_->settings;
    next->settings.resume_suspend = true;
    m_.ppu().frame_count += 1000;  // the "next start" is somewhere else
    EXPECT_EQ(run_with(*next, SDL_QUIT, &out, &err), 0) << err;
    EXPECT_NE(out.find("suspend_resumed path=\"" + suspend + "\" frame=" + std::to_string(suspended_frame)),
              std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists(marker));

    auto failing = std::make_unique<SessionHost>(m_.bus(), m_.ppu());
    failing->settings = host_->settings;
    failing->settings.load_state_path = (dir_ / "missing.state").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_windowed_session(*failing), 1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[tarnwick:runtime] --load-state \"" + failing->settings.load_state_path +
                       "\" failed: snapshot: cannot open for read: "),
              std::string::npos)
        << err;
}

// The project's demo ROM in the window: Right typed with xdotool moves the
// player sprite, and Escape ends the session with status 0.
TEST_F(WindowedSession, DemoPlayerMovesWithTheRightKey) {
    const std::string demo = std::string(QM_GUEST_DIR) + "/demo.bin";
    if (!std::filesystem::exists(demo)) GTEST_SKIP() << "demo ROM not built: " << demo;
    qmtest::HeadlessMachine machine;
    std::string error;
    ASSERT_TRUE(machine.load_rom_file(demo, &error)) << error;
    ASSERT_TRUE(machine.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error)) << error;
    machine.boot(false);
    auto host = std::make_unique<SessionHost>(machine.bus(), machine.ppu());
    host->settings = host_->settings;
    host->settings.title = "qm-windowed-demo";
    host->settings.save_path.clear();
    host_.reset();

    int32_t x_before = 0, x_after = 0;
    bool opened = false;
    // The demo keeps the player's x at EWRAM+4.
    SessionWatch watch(*host, machine.bus());
    std::thread script([&] {
        opened = wait_for([&] { return watch.window_open && watch.frames_presented > 10; }, 10000ms);
        if (!opened) return;
        xdo("search --sync --name qm-windowed-demo windowfocus --sync");
        std::this_thread::sleep_for(100ms);
        x_before = static_cast<int32_t>(watch.guest_word.load());
        xdo("keydown Right");
        std::this_thread::sleep_for(300ms);
        xdo("keyup Right");
        std::this_thread::sleep_for(100ms);
        x_after = static_cast<int32_t>(watch.guest_word.load());
        xdo("search --name qm-windowed-demo key Escape");
    });
    testing::internal::CaptureStderr();
    const int status = run_windowed_session(*host);
    const std::string err = testing::internal::GetCapturedStderr();
    script.join();
    ASSERT_TRUE(opened) << err;
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(x_before, 112);
    EXPECT_GT(x_after, x_before + 6) << "the player did not move right";
}

// With present-in-place off the loop presents every frame itself and writes
// the numbered frame dumps; the session ends once the last one is written.
TEST_F(WindowedSession, LoopPresentsAndDumpsFramesWithoutPresentInPlace) {
    const std::string dumps = (dir_ / "frames").string();
    std::filesystem::create_directories(dumps);
    setenv("TARNWICK_PRESENT_IN_PLACE", "00", 1);
    setenv("TARNWICK_FRAMEDUMP_DIR", dumps.c_str(), 1);
    setenv("TARNWICK_FRAMEDUMP_START", "0x14", 1);
    setenv("TARNWICK_FRAMEDUMP_COUNT", "3", 1);
    testing::internal::CaptureStderr();
    const int status = run_windowed_session(*host_);
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* v : {"TARNWICK_PRESENT_IN_PLACE", "TARNWICK_FRAMEDUMP_DIR", "TARNWICK_FRAMEDUMP_START",
                          "TARNWICK_FRAMEDUMP_COUNT"})
        unsetenv(v);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err.find("present-in-place ON"), std::string::npos) << err;
    for (const char* name : {"f_000020.png", "f_000021.png", "f_000022.png"}) {
        EXPECT_TRUE(std::filesystem::exists(dumps + "/" + name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dumps + "/f_000023.png"));
    EXPECT_GE(host_->frames_presented, 3);

    // A step limit of 0 runs no iteration at all.
    auto none = std::make_unique<SessionHost>(m_.bus(), m_.ppu());
    none->settings = host_->settings;
    none->settings.step_limit = 0;
    const uint64_t frame = m_.ppu().frame_count;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_windowed_session(*none), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_.ppu().frame_count, frame);
}
