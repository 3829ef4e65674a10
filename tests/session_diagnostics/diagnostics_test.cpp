// Session diagnostics files: when they are written, their content, and the
// eight newest kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "debug_session/debug_client.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "session/run_options.h"
#include "session/session_diagnostics.h"
#include "session/session_host.h"

namespace fs = std::filesystem;

namespace {

// Runs each test in its own scratch working directory.
class Diagnostics : public ::testing::Test {
protected:
    // The tests hand the writer no folder, yet look for "diagnostics" inside the scratch folder,
    // so that folder has to be the working directory. The switch starts out on.
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        setenv("TARNWICK_SESSION_DIAGNOSTICS", "1", 1);
    }
    void TearDown() override {
        unsetenv("TARNWICK_SESSION_DIAGNOSTICS");
        // WrittenOnSuspend registers the address of a RunOptions on its own stack. That object is
        // gone when the test body returns, so the pointer is cleared before another test can reach
        // it.
        tarnwick::set_session_diagnostics_options(nullptr);
        // Leave the scratch folder here: dir_ deletes it in its destructor, which runs after
        // TearDown.
        fs::current_path(old_);
    }
    // Lists the names in the diagnostics folder. With the error_code a folder that was never
    // created gives an empty list instead of an exception, which is how the tests see that nothing
    // was written. Directory order is unspecified, hence the sort.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_.path() / "diagnostics", ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    qmtest::TempDir dir_{"qm_diag"};
    fs::path old_;
};

// Hands over its JSON in two pieces, so the expected {"scene":3} comes out only if the pieces are
// joined in order.
void game_value(void (*sink)(void*, const char*), void* user) {
    sink(user, R"({"scene":)");
    sink(user, "3}");
}
// A hook that is set but never calls the sink; the game value is then written as null.
void nothing(void (*)(void*, const char*), void*) {}
// Stands in for a game's touch handler. 0x3FF has all ten key bits set, which on the GBA means no
// key is pressed.
uint16_t touch_policy(const tarnwick::GameTouchFrame&) { return 0x3FF; }

}  // namespace

// The first call has the switch on from SetUp but no hook or handler. After that the hook stays
// and only the switch varies: "0", "0x1" and the empty string count as off, "yes" as on.
TEST_F(Diagnostics, WrittenOnlyWithAHookAndTheSwitchOn) {
    tarnwick::RunOptions none;
    tarnwick::write_session_diagnostics(none, "exit", 5);
    EXPECT_TRUE(files().empty()) << "this game supplies neither a touch handler nor a hook";

    tarnwick::RunOptions with_hook;
    with_hook.diagnostics_hook = game_value;
    for (const char* off : {"0", "0x1", ""}) {
        setenv("TARNWICK_SESSION_DIAGNOSTICS", off, 1);
        tarnwick::write_session_diagnostics(with_hook, "exit", 5);
        EXPECT_TRUE(files().empty()) << off;
    }
    setenv("TARNWICK_SESSION_DIAGNOSTICS", "yes", 1);
    tarnwick::write_session_diagnostics(with_hook, "exit", 42);
    const auto names = files();
    ASSERT_EQ(names.size(), 1u);
    // The frame number and the reason passed in, 42 and "exit", are part of the name; only the
    // first number is left open.
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(session-\d+-42-exit\.json)"))) << names[0];
    const std::string text = qmtest::slurp(dir_.path() / "diagnostics" / names[0]);
    // regex_match has to cover the whole text, so the file is exactly one object and a newline.
    // Touch is null because with_hook has no touch handler.
    EXPECT_TRUE(std::regex_match(
        text,
        std::regex(
            R"re(\{"reason":"exit","unix_time":\d+,"frame":42,"touch":null,"game":\{"scene":3\}\}\n)re")))
        << text;
}

TEST_F(Diagnostics, EmptyGameValueIsNullAndTouchSourceIsUsed) {
    tarnwick::RunOptions o;
    o.touch_handler = touch_policy;
    o.diagnostics_hook = nothing;
    tarnwick::set_touch_diagnostics_source([] { return std::string(R"({"status":"idle"})"); });
    tarnwick::write_session_diagnostics(o, "background", 7);
    // The source is set for the whole process, not for this RunOptions, so it is removed before
    // the next test.
    tarnwick::set_touch_diagnostics_source(nullptr);
    const auto names = files();
    ASSERT_EQ(names.size(), 1u);
    const std::string text = qmtest::slurp(dir_.path() / "diagnostics" / names[0]);
    EXPECT_NE(text.find(R"("touch":{"status":"idle"},"game":null})"), std::string::npos) << text;
}

TEST_F(Diagnostics, KeepsTheEightNewest) {
    fs::create_directories(dir_.path() / "diagnostics");
    // Ten files, numbered 1000000000 to 1000000009. The write below adds an eleventh, so keeping
    // eight drops the three lowest, ending in 0, 1 and 2, and the one ending in 3 is the oldest
    // left.
    for (int i = 0; i < 10; ++i) {
        std::ofstream(dir_.path() / "diagnostics" /
                      ("session-100000000" + std::to_string(i) + "-1-exit.json"))
            << "{}\n";
    }
    // Each of these matches only half of the session file pattern: one has the prefix but not the
    // ending, the other the ending but not the prefix. Neither may be deleted or counted among the
    // eight.
    std::ofstream(dir_.path() / "diagnostics" / "session-1-1-exit.txt") << "keep";
    std::ofstream(dir_.path() / "diagnostics" / "notes.json") << "keep";
    tarnwick::RunOptions o;
    o.diagnostics_hook = game_value;
    tarnwick::write_session_diagnostics(o, "exit", 1);
    const auto names = files();
    ASSERT_EQ(names.size(), 10u);  // eight session files and the two others
    EXPECT_EQ(std::count(names.begin(), names.end(), "session-1-1-exit.txt"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "notes.json"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "session-1000000000-1-exit.json"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "session-1000000002-1-exit.json"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "session-1000000003-1-exit.json"), 1);
}

// The suspend sequence writes a file with its reason.
TEST_F(Diagnostics, WrittenOnSuspend) {
    tarnwick::RunOptions o;
    o.diagnostics_hook = game_value;
    // run_suspend_sequence takes no RunOptions, so the hook reaches it through this registered
    // pointer; o has to outlive the call.
    tarnwick::set_session_diagnostics_options(&o);
    auto bus = std::make_unique<gba::GbaBus>();
    auto ppu = std::make_unique<gba::GbaPpu>();
    bus->io.ppu = ppu.get();
    bus->io.bus = bus.get();
    tarnwick::SessionHost host(*bus, *ppu);
    host.settings.rom_path = (dir_.path() / "game.gba").string();
    host.settings.save_path = (dir_.path() / "game.sav").string();
    host.settings.quiet = true;
    tarnwick::run_suspend_sequence(host, "terminating");
    const auto names = files();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("-terminating.json"), std::string::npos) << names[0];
}
