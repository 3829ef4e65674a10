// Input configuration files and the event pump on SDL's dummy video driver:
// bindings read from keybinds.ini and config.ini, and the pump's handling of
// key-down, background and controller events pushed into SDL's queue.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/host_window.h"
#include "host/host_window_backend.h"
#include "host/input_config.h"

using namespace tarnwick;

namespace {

// Drives a real HostWindow on SDL's dummy drivers and reads the outcome from its public calls and
// its backend's fields. The fixture gives a test freshly started SDL, an open window and an empty
// temporary directory. write() puts ini files there, load() has the window read them, and the
// resulting bindings show up in key_scancodes and hotkeys. Events go into SDL's process-wide
// queue, and pump() turns what is waiting into one HostInputFrame. Files therefore have to be
// written before load(), and events pushed before the pump() that should see them.
class InputTest : public ::testing::Test {
protected:
    // The driver variables are set before open() because SDL reads them when a subsystem starts;
    // SDL_Quit first makes sure none is still running. The process id in the directory name keeps
    // test processes running side by side out of each other's files.
    void SetUp() override {
        SDL_Quit();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir_ = std::filesystem::temp_directory_path() / ("qm_input_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(window_.open(1, 240, 160, "input", nullptr, false, false, false, false));
    }
    // The window closes while SDL is still up, since SDL_Quit would otherwise shut down the
    // library under it.
    void TearDown() override {
        window_.close();
        SDL_Quit();
        std::filesystem::remove_all(dir_);
    }
    // The temporary stream closes at the end of the statement, so the whole text is in the file
    // before a following load() reads it. An existing file is replaced.
    void write(const char* name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    // The two arguments are starting values only: assist_tools and assist_fast_forward_multiplier
    // in config.ini take precedence over them.
    void load(bool assist = true, int multiplier = 4) {
        window_.load_input_config(dir_.string().c_str(), assist, multiplier);
    }
    HostWindow::Backend& b() { return *window_.backend(); }

    // Queues a key-down that carries its own modifier state. SDL_PushEvent copies the event but
    // leaves SDL's keyboard state array alone, so this exercises hotkeys and not held keys.
    static void push_key(SDL_Keycode key, uint16_t mods, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mods;
        SDL_PushEvent(&e);
    }

    std::filesystem::path dir_;
    HostWindow window_;
};

}  // namespace

TEST_F(InputTest, DefaultsWithoutFiles) {
    load();
    // The index is the KEYINPUT bit. The override test below shows a at 0, b at 1, select at 2,
    // start at 3 and r at 8.
    const int want[10] = {27, 29, 229, 40, 79, 80, 82, 81, 25, 6};
    for (int bit = 0; bit < 10; ++bit) EXPECT_EQ(b().key_scancodes[bit], want[bit]) << bit;
    EXPECT_EQ(b().hotkeys[0].key, SDLK_RETURN);
    // A modifier group is stored with its left and right bits together: KMOD_LALT 0x0100 and
    // KMOD_RALT 0x0200 make 0x0300.
    EXPECT_EQ(b().hotkeys[0].mods, 0x0300);
    EXPECT_EQ(b().hotkeys[1].key, SDLK_p);
    EXPECT_EQ(b().hotkeys[1].mods, 0x0003);
    EXPECT_EQ(b().hotkeys[2].key, SDLK_TAB);
    EXPECT_EQ(b().hotkeys[7].key, SDLK_f);
    // The volume keys the launcher shows as their defaults.
    EXPECT_EQ(b().hotkeys[5].key, SDLK_KP_PLUS);
    EXPECT_EQ(b().hotkeys[6].key, SDLK_KP_MINUS);
    // Key 0 means unbound; these slots have no key until a file gives them one.
    for (int i : {3, 4, 8, 9, 10}) EXPECT_EQ(b().hotkeys[i].key, 0) << i;
    // The built-in values are what parse_hotkey makes of the default texts.
    for (int i = 0; i < kHotkeyCount; ++i) {
        const HotkeyBinding h = parse_hotkey(kHotkeyDefaults[i]);
        EXPECT_EQ(h.key, b().hotkeys[i].key) << kHotkeyNames[i];
        EXPECT_EQ(h.mods, b().hotkeys[i].mods) << kHotkeyNames[i];
    }
    EXPECT_TRUE(window_.assist_tools_enabled());
    EXPECT_EQ(window_.fast_forward_multiplier(), 4);
}

TEST_F(InputTest, FilesOverrideDefaultsAndBadLinesAreSkippedWithAMessage) {
    // Section and key names match in any letter case, and a header may be indented. The line
    // without an equals sign is the ninth of the file, which is the number the message below must
    // carry.
    write("keybinds.ini",
          "a = X\n"  // before any section: ignored
          "[player2]\nb = Q\n"
          "  [Player1]\n"
          "A = Keypad 0   # remark\n"
          "START = lshift\n"
          "select = NoSuchKey\n"
          "r =\n"
          "this line has no equals sign\n"
          "; a comment\n"
          "x = Y\n");
    write("config.ini",
          "[KeyMap]\n"
          "Fullscreen = Shift+Ctrl+F11\n"
          "Pause = ctrl+P\n"
          "Turbo = None\n"
          "DisplayPerf = F2\n"
          "VolumeUp = Ctrl+\n"
          "[Launcher]\n"
          "assist_tools = 0\n"
          "assist_fast_forward_multiplier = 50\n"
          "assist_rewind_key = abc\n"
          "assist_fast_key = 59\n");
    // The loader reports bad lines on stderr while it runs, so the capture has to enclose load().
    testing::internal::CaptureStderr();
    load(true, 1);
    const std::string messages = testing::internal::GetCapturedStderr();

    EXPECT_EQ(b().key_scancodes[0], SDL_SCANCODE_KP_0);
    EXPECT_EQ(b().key_scancodes[1], 29);  // [player2] changes nothing
    EXPECT_EQ(b().key_scancodes[3], SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(b().key_scancodes[2], 0);  // unknown name unbinds
    EXPECT_EQ(b().key_scancodes[8], 0);  // empty value unbinds
    EXPECT_EQ(b().hotkeys[0].key, SDLK_F11);
    // Ctrl 0x00C0 and Shift 0x0003 combine to 0x00C3.
    EXPECT_EQ(b().hotkeys[0].mods, 0x00C3);
    EXPECT_EQ(b().hotkeys[1].key, 0);
    EXPECT_EQ(b().hotkeys[2].key, 0);
    EXPECT_EQ(b().hotkeys[7].key, SDLK_F2);
    EXPECT_EQ(b().hotkeys[5].key, 0);
    EXPECT_FALSE(window_.assist_tools_enabled());
    // The file's 50 is cut to the upper limit of 10. The argument 1 plays no part, as it would
    // have given 2.
    EXPECT_EQ(window_.fast_forward_multiplier(), 10);
    EXPECT_EQ(b().assist_rewind_key, 0);
    EXPECT_EQ(b().assist_fast_key, 59);

    EXPECT_NE(messages.find("keybinds.ini:9: line without '=' in [player1] skipped"), std::string::npos)
        << messages;
    EXPECT_NE(messages.find("unknown key name \"NoSuchKey\" for select"), std::string::npos) << messages;
    EXPECT_NE(messages.find("unknown hotkey \"ctrl+P\" for Pause"), std::string::npos) << messages;
    EXPECT_NE(messages.find("assist_rewind_key=\"abc\" is not a number"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("None"), std::string::npos) << "None is a deliberate unbinding: " << messages;
}

// Whole lines of any length: the tail of a long comment is no setting. A
// pipe at the file's name is refused without waiting for a writer.
TEST_F(InputTest, LongLinesStayWholeAndPipesAreRefused) {
    // The prefix has 15 characters, so 496 x's bring the line to exactly 511. A reader taking 511
    // characters at a time would start its next piece at "B = Q" and wrongly bind B.
    std::string line = "A = Keypad 0 # ";
    line += std::string(511 - line.size(), 'x');
    write("keybinds.ini", "[player1]\n" + line + "B = Q\nSTART = lshift " + std::string(4000, ' ') + "\n");
    // Here the comment's tail spells assist_tools = 0, which must not take effect, while the real
    // setting on the next line must.
    write("config.ini", "[Launcher]\n" + line + "assist_tools = 0\nassist_fast_key = 59\n");
    load();
    EXPECT_EQ(b().key_scancodes[0], SDL_SCANCODE_KP_0);
    EXPECT_EQ(b().key_scancodes[1], 29);  // B keeps its default
    EXPECT_EQ(b().key_scancodes[3], SDL_SCANCODE_LSHIFT);
    EXPECT_TRUE(window_.assist_tools_enabled());
    EXPECT_EQ(b().assist_fast_key, 59);

    std::filesystem::remove(dir_ / "keybinds.ini");
    // mkfifo fails if the name exists, hence the removal above. A plain blocking open of a pipe
    // for reading waits for a writer, so a loader that tried it would hang this test.
    ASSERT_EQ(::mkfifo((dir_ / "keybinds.ini").c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    load();
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("keybinds.ini is not a regular file; ignored"), std::string::npos) << messages;
    // The default for this bit is 27, so the binding from the first load survives: a refused file
    // does not reset the keys.
    EXPECT_EQ(b().key_scancodes[0], SDL_SCANCODE_KP_0);  // nothing read from the pipe
}

TEST_F(InputTest, MultiplierArgumentIsClampedAndNullDirChangesNothing) {
    // With a null directory the other two arguments are ignored as well: assist stays on and the
    // multiplier stays 4.
    window_.load_input_config(nullptr, false, 7);
    EXPECT_TRUE(window_.assist_tools_enabled());
    EXPECT_EQ(window_.fast_forward_multiplier(), 4);
    load(true, 1);
    // 1 is raised to the lower limit of 2; with the 10 seen above, the range is 2 to 10.
    EXPECT_EQ(window_.fast_forward_multiplier(), 2);
    // A window that was never opened ignores the call and keeps its multiplier of 4.
    HostWindow closed;
    closed.load_input_config(dir_.string().c_str(), false, 9);
    EXPECT_EQ(closed.fast_forward_multiplier(), 4);
}

TEST_F(InputTest, PumpKeyRules) {
    load();
    // Nothing happened.
    HostInputFrame f = window_.pump();
    EXPECT_FALSE(f.quit);
    // KEYINPUT is active low: a set bit is a released button, so ten set bits mean nothing is
    // held.
    EXPECT_EQ(f.keyinput, 0x3FF);
    EXPECT_EQ(f.save_slot, 0);
    EXPECT_EQ(f.load_slot, 0);

    struct Case {
        const char* name;
        SDL_Keycode key;
        uint16_t mods;
        bool repeat;
        std::function<bool(const HostInputFrame&)> expect;
    };
    // The order matters in places: "plain Return does not" follows a successful toggle, and the
    // repeated Escape follows a quit, so both also show that a request is not carried into the
    // next pump.
    const Case cases[] = {
        {"Shift+F3 saves", SDLK_F3, KMOD_LSHIFT, false,
         [](const HostInputFrame& x) { return x.save_slot == 3 && x.load_slot == 0; }},
        {"Ctrl+F3 loads", SDLK_F3, KMOD_LCTRL, false,
         [](const HostInputFrame& x) { return x.load_slot == 3 && x.save_slot == 0; }},
        {"F1 loads", SDLK_F1, 0, false, [](const HostInputFrame& x) { return x.load_slot == 1; }},
        {"repeated F5 is no request", SDLK_F5, 0, true,
         [](const HostInputFrame& x) { return x.load_slot == 0; }},
        {"Escape quits", SDLK_ESCAPE, 0, false, [](const HostInputFrame& x) { return x.quit; }},
        {"repeated Escape does not", SDLK_ESCAPE, 0, true, [](const HostInputFrame& x) { return !x.quit; }},
        {"Alt+Return toggles fullscreen", SDLK_RETURN, KMOD_RALT, false,
         [](const HostInputFrame& x) { return x.toggle_fullscreen; }},
        {"plain Return does not", SDLK_RETURN, 0, false,
         [](const HostInputFrame& x) { return !x.toggle_fullscreen; }},
        {"Alt+Shift+Return does not", SDLK_RETURN, KMOD_LALT | KMOD_LSHIFT, false,
         [](const HostInputFrame& x) { return !x.toggle_fullscreen; }},
        {"Shift+P pauses", SDLK_p, KMOD_RSHIFT, false,
         [](const HostInputFrame& x) { return x.toggle_pause; }},
        {"P alone does not", SDLK_p, 0, false, [](const HostInputFrame& x) { return !x.toggle_pause; }},
        {"F toggles the readout", SDLK_f, KMOD_NUM, false,
         [](const HostInputFrame& x) { return x.toggle_fps_readout; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        push_key(c.key, c.mods, c.repeat);
        EXPECT_TRUE(c.expect(window_.pump()));
    }
    // A later F-key in the same pump wins.
    push_key(SDLK_F2, 0);
    push_key(SDLK_F7, 0);
    EXPECT_EQ(window_.pump().load_slot, 7);
}

TEST_F(InputTest, BackgroundIsReportedOncePerEpisodeAndTerminateQuits) {
    load();
    SDL_Event e{};
    e.type = SDL_APP_DIDENTERBACKGROUND;
    SDL_PushEvent(&e);
    e.type = SDL_APP_WILLENTERBACKGROUND;
    SDL_PushEvent(&e);
    HostInputFrame f = window_.pump();
    EXPECT_TRUE(f.entered_background);
    // The event still holds WILLENTERBACKGROUND. No return to the foreground came in between, so
    // it belongs to the same episode and is not reported again.
    SDL_PushEvent(&e);
    EXPECT_FALSE(window_.pump().entered_background);
    e.type = SDL_APP_TERMINATING;
    SDL_PushEvent(&e);
    f = window_.pump();
    EXPECT_TRUE(f.terminating);
    EXPECT_TRUE(f.quit);
    // Without an open window pump() asks to quit, with all buttons released, so a loop waiting for
    // quit ends.
    HostWindow never_opened;
    f = never_opened.pump();
    EXPECT_TRUE(f.quit);
    EXPECT_EQ(f.keyinput, 0x3FF);
}

// Uses plain TEST because these helpers need neither a window nor the fixture's files.
TEST(InputParsing, PadCodesAndModifierGroups) {
    EXPECT_FALSE(assist_pad_down(nullptr, 109));
    // Either side satisfies a group, and Caps Lock and GUI are ignored. An extra Shift or a
    // missing required group makes the match fail.
    EXPECT_TRUE(modifier_groups_match(KMOD_LCTRL, 0x00C0));
    EXPECT_TRUE(modifier_groups_match(KMOD_RCTRL | KMOD_CAPS | KMOD_GUI, 0x00C0));
    EXPECT_FALSE(modifier_groups_match(KMOD_LCTRL | KMOD_LSHIFT, 0x00C0));
    EXPECT_FALSE(modifier_groups_match(0, 0x0003));
    EXPECT_EQ(resolve_key_name("esc"), 41);
    EXPECT_EQ(resolve_key_name("RCTRL"), 228);
    EXPECT_EQ(resolve_key_name(""), 0);
    EXPECT_EQ(parse_hotkey("Ctrl+").key, 0);
    // Alt 0x0300, Ctrl 0x00C0 and Shift 0x0003 add up to 0x03C3.
    EXPECT_EQ(parse_hotkey("Alt+Ctrl+Shift+x").mods, 0x03C3);
}

// A virtual game controller drives KEYINPUT through the fixed button map,
// and the left trigger holds rewind (pad code 109). The dummy driver's window
// never has focus, and SDL drops controller input of an unfocused program
// unless told otherwise.
TEST_F(InputTest, VirtualControllerReachesKeyinput) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    load();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    HostInputFrame f = window_.pump();  // the added event opens it
    ASSERT_NE(b().controller, nullptr) << "no game controller opened for the virtual joystick";
    // Attaching returned a device index, which can shift as devices come and go; the joystick is
    // looked up by its stable instance id instead.
    SDL_Joystick* joy = SDL_JoystickFromInstanceID(b().controller_id);
    ASSERT_NE(joy, nullptr);
    // Virtual button and axis values only reach SDL's joystick state at its next update, so they
    // are visible from the following pump.
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    f = window_.pump();
    // A clears bit 0 and Up clears bit 6, leaving 0x3BE.
    EXPECT_EQ(f.keyinput, 0x3FF & ~0x001 & ~0x040);
    EXPECT_TRUE(f.rewind_step);
    EXPECT_FALSE(f.fast_forward_held);
    // The trigger is still down, but a held rewind gives one step at first and not one per pump.
    EXPECT_FALSE(window_.pump().rewind_step);  // repeats only after 500 ms
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    f = window_.pump();
    EXPECT_EQ(f.keyinput, 0x3FF & ~0x040);
    EXPECT_FALSE(f.rewind_step);
    SDL_JoystickDetachVirtual(index);
    window_.pump();
    EXPECT_EQ(b().controller, nullptr);
}

// Unplugging the open controller switches to another one within the same pump.
TEST_F(InputTest, UnpluggedControllerIsReplacedByTheNextOne) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    load();
    const int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(first, 0) << SDL_GetError();
    window_.pump();
    ASSERT_NE(b().controller, nullptr);
    // Instance ids are not reused while SDL runs, so comparing them tells the two otherwise
    // identical controllers apart.
    const SDL_JoystickID first_id = b().controller_id;
    const int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(second, 0) << SDL_GetError();
    window_.pump();
    EXPECT_EQ(b().controller_id, first_id) << "a second controller is ignored while one is open";
    SDL_JoystickDetachVirtual(first);
    window_.pump();
    ASSERT_NE(b().controller, nullptr);
    EXPECT_NE(b().controller_id, first_id);
    // With the first device gone, the remaining one has moved to device index 0.
    SDL_JoystickDetachVirtual(0);
    window_.pump();
    EXPECT_EQ(b().controller, nullptr);
}
