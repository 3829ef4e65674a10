// Files from outside where the launcher's own files should be, as a new
// user's folder could hold them: another program's pipe, a link to a device
// or to a pipe elsewhere, a folder, a huge file. Reached the way a user
// reaches them: the program's launcher start, and the frame loop driven by
// its script on hosts that show the pages this program keeps out of sight.
// Whatever could wait forever on such a file runs with a deadline in a
// process of its own (the program, or a child of this test program), so a
// launcher that waits fails its test instead of holding the suite. Each file
// is neither waited on nor replaced, is said once as what was found, and a
// change that would replace a file that could not be read is refused with
// its reason.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "deadline_run.h"
#include "frame_texts.h"
#include "gba/sha1.h"
#include "launcher/bind_dispatch.h"
#include "launcher/bios_gates.h"
#include "launcher/moderation.h"
#include "launcher/netplay_actions.h"
#include "launcher/netplay_records.h"
#include "launcher/periphery/netplay_pages.h"
#include "launcher/platform/launcher_debug.h"
#include "launcher/sidecars.h"
#include "program_folder.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using uitest::demo;
using uitest::guest;
using uitest::kHaveDemo;
using uitest::ScratchFolder;

// Long enough for a slow start under a loaded machine; a launcher that waits
// on a pipe never ends by itself.
constexpr int kDeadlineSeconds = 60;

// What can stand where a file should be.
struct Plant {
    const char* name;
    std::function<void(const fs::path& at)> make;
    const char* found;  // how the launcher says it
};

void make_pipe(const fs::path& at) {
    fs::create_directories(at.parent_path());
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at;
}

// A link to a pipe in a folder of its own beside the file.
void make_link_to_pipe(const fs::path& at) {
    const fs::path pipe = at.parent_path() / "elsewhere" / (at.filename().string() + ".pipe");
    make_pipe(pipe);
    fs::create_symlink(pipe, at);
}

void make_link_to_zero(const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::create_symlink("/dev/zero", at);
}

void make_huge(const fs::path& at, const std::string& start, uintmax_t size) {
    fs::create_directories(at.parent_path());
    std::ofstream(at, std::ios::binary) << start;
    fs::resize_file(at, size);
}

const Plant kPipe{"a pipe", make_pipe, "not a regular file (a pipe)"};
const Plant kLinkToPipe{"a link to a pipe", make_link_to_pipe, "not a regular file (a link to a pipe)"};
const Plant kLinkToZero{"a link to /dev/zero", make_link_to_zero, "not a regular file (a link to a device)"};
const Plant kFolder{"a folder", [](const fs::path& at) { fs::create_directories(at); },
                    "not a regular file (a folder)"};
const Plant kHuge{"a huge file", [](const fs::path& at) { make_huge(at, "[Launcher]\n", (4u << 20) + 1); },
                  "too large (4194305 bytes)"};

// What stands at the path now: the entry, what a link leads to, and the size
// of a regular file, to tell that nothing there was replaced.
std::string what_is(const fs::path& at) {
    std::error_code ec;
    const auto entry = fs::symlink_status(at, ec).type();
    const auto behind = fs::status(at, ec).type();
    std::string text =
        std::to_string(static_cast<int>(entry)) + "/" + std::to_string(static_cast<int>(behind));
    if (behind == fs::file_type::regular) text += "/" + std::to_string(fs::file_size(at, ec));
    return text;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Pixels of the screenshot within the rectangle near the theme's warning
// colour (anti-aliased text included).
int warn_pixels(const std::string& file, int x0, int y0, int x1, int y1) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 3);
    if (!px) return -1;
    int found = 0;
    for (int y = y0; y < y1 && y < h; ++y)
        for (int x = x0; x < x1 && x < w; ++x) {
            const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 3;
            found +=
                std::abs(p[0] - 0xF5) <= 40 && std::abs(p[1] - 0xB2) <= 40 && std::abs(p[2] - 0x3C) <= 40;
        }
    stbi_image_free(px);
    return found;
}

void keep_shot(const fs::path& folder, const std::string& name, const std::string& as) {
    fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
    std::error_code ec;
    fs::copy_file(folder / "screenshots" / name, std::string(QM_LAUNCHER_TEST_SHOTS) + "/" + as,
                  fs::copy_options::overwrite_existing, ec);
}

// The program's launcher start on a small laptop screen, a stand-in for the
// desktop file picker answering the picks (as in the first-use tests).
class OutsideFilesProgram : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        if (!kHaveDemo) GTEST_SKIP() << "the demo program is not built (no guest toolchain)";
    }
    // A fresh folder with the program, the stand-in picker and, unless
    // asked otherwise, the demo's ROM and BIOS remembered.
    void fresh(bool remember = true) {
        dir_ = std::make_unique<qmtest::TempDir>("qm_outside");
        uitest::place_demo(*dir_);
        dir_->write("bin/zenity",
                    "#!/bin/sh\n"
                    "n=$(cat \"$QM_PICKS.n\" 2>/dev/null || echo 1)\n"
                    "echo $((n + 1)) > \"$QM_PICKS.n\"\n"
                    "line=$(sed -n \"${n}p\" \"$QM_PICKS\")\n"
                    "[ -n \"$line\" ] || exit 1\n"
                    "echo \"$line\"\n");
        fs::permissions(dir_->path() / "bin/zenity", fs::perms::owner_all);
        dir_->write("picks", "");
        if (remember) {
            dir_->write("rom.cfg", guest("demo.gba") + "\n");
            dir_->write("bios.cfg", guest("bios.bin") + "\n");
        }
    }
    uitest::ProgramRun run(const std::string& script, std::vector<std::string> args = {},
                           std::vector<std::string> more = {}) const {
        std::vector<std::string> env = {"ZUD_TEST_HIDDEN=1",
                                        "SDL_AUDIODRIVER=dummy",
                                        "TARNWICK_NO_LAUNCHER=",
                                        "ZUD_FORCE_USABLE_BOUNDS=1280x800",
                                        "QM_PICKS=" + dir_->str("picks"),
                                        "PATH=" + dir_->str("bin") + ":/usr/bin:/bin"};
        if (!script.empty()) env.push_back("ZUD_SCRIPT=" + script);
        env.insert(env.end(), more.begin(), more.end());
        return uitest::run_program_within(kDeadlineSeconds, demo(), args, *dir_, env);
    }
    fs::path at(const std::string& rel) const { return dir_->path() / rel; }

    std::unique_ptr<qmtest::TempDir> dir_;
};

// Places on the 1100 x 768 window of the dashboard with a ROM and a save.
constexpr const char* kImport = "click:265,609";

// A pipe at the battery save (or a link to one) with the ROM and BIOS
// remembered: the launcher draws its frames (it once waited in the save's
// measuring open before the first), the save row shows what stands there
// in the warning colour, and Import leaves it as it is (it once waited in
// the test for a save to back up) with the refusal on the card.
TEST_F(OutsideFilesProgram, APipeAtTheBatterySaveHoldsNeitherTheWindowNorImport) {
    for (const Plant* plant : {&kPipe, &kLinkToPipe}) {
        SCOPED_TRACE(plant->name);
        fresh();
        plant->make(at("saves/qm1.sav"));
        const std::string before = what_is(at("saves/qm1.sav"));
        dir_->write("picks", dir_->write("good.sav", "NEW" + std::string(8189, '\xff')) + "\n");
        const uitest::ProgramRun r = run(
            std::string("wait:3;shot:row.png;") + kImport + ";wait:3;shot:import.png;quit", {"--launcher"});
        ASSERT_TRUE(r.in_time) << "the launcher waited on the pipe\n" << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("[dbg] shot -> screenshots/row.png"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[dbg] shot -> screenshots/import.png"), std::string::npos) << r.err;
        EXPECT_EQ(what_is(at("saves/qm1.sav")), before);
        EXPECT_FALSE(fs::exists(at("saves/qm1.sav.bak")));
        const std::string shots = dir_->str("screenshots/");
        const std::string as = plant == &kPipe ? "outside_save_pipe" : "outside_save_link";
        keep_shot(dir_->path(), "row.png", as + "_row.png");
        keep_shot(dir_->path(), "import.png", as + "_import.png");
        // The row's value column: what stands there, in the warning colour.
        EXPECT_GT(warn_pixels(shots + "row.png", 110, 595, 250, 625), 30);
        // The refusal on the card above the row.
        EXPECT_GT(warn_pixels(shots + "import.png", 40, 440, 410, 600), 100);
    }
}

// Through a link the launcher replaces only a regular file, or makes one
// where the link points: bios.cfg kept as a link to a pipe elsewhere is left
// as it is when the BIOS changes (the change said as refused, with what is
// behind the link), and a bios.cfg linked to a file elsewhere is written
// there, the link kept.
TEST_F(OutsideFilesProgram, ABiosPickWritesThroughALinkOnlyToARegularFile) {
    for (const bool to_pipe : {true, false}) {
        SCOPED_TRACE(to_pipe ? "a link to a pipe" : "a link to a file");
        fresh();
        fs::remove(at("bios.cfg"));
        const fs::path kept = at("elsewhere/bios.cfg");
        if (to_pipe) {
            make_pipe(kept);
        } else {
            dir_->write("elsewhere/bios.cfg", guest("bios.bin") + "\n");
        }
        fs::create_symlink(kept, at("bios.cfg"));
        fs::copy_file(guest("bios.bin"), at("other_bios.bin"));
        dir_->write("picks", dir_->str("other_bios.bin") + "\n");
        // The settings page's BIOS "Browse" (the first-use tests' place).
        const uitest::ProgramRun r = run("wait:3;view:settings;wait:3;click:990,438;wait:5;quit");
        ASSERT_TRUE(r.in_time) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(at("bios.cfg")));
        if (to_pipe) {
            EXPECT_EQ(fs::status(kept).type(), fs::file_type::fifo);
            EXPECT_NE(r.err.find("[launcher] bios.cfg not saved: " + dir_->str("bios.cfg") +
                                 ": not a regular file (a link to a pipe)\n"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(count(r.err, "bios.cfg passed over: not a regular file (a link to a pipe); "), 1u)
                << r.err;
        } else {
            EXPECT_EQ(qmtest::TempDir::read(kept.string()), dir_->str("other_bios.bin") + "\n");
        }
    }
}

// Each file a launcher start reads that is something else is passed over
// and said once, with what was found there: config.ini (read by the pre-boot
// and again for the hotkeys), keybinds.ini, rom.cfg and bios.cfg (read by the
// pre-boot and again by the launcher's own lookup). The start is not held,
// ends its smoke frames with status 0 and leaves each as it was. game.toml is
// the session's own file, read with the command line before any window
// opens: one that cannot be read ends the start at once with its one line
// and status 1, as it ends a direct run (PLAY could only have failed on it).
TEST_F(OutsideFilesProgram, EachFilePassedOverAtTheStartIsNamedOnceWithWhatWasFound) {
    const char* const names[] = {"keybinds.ini", "config.ini", "rom.cfg", "bios.cfg"};
    for (const Plant* plant : {&kPipe, &kLinkToZero, &kLinkToPipe, &kFolder, &kHuge}) {
        SCOPED_TRACE(plant->name);
        fresh(false);
        std::map<std::string, std::string> before;
        for (const char* name : names) {
            plant->make(at(name));
            before[name] = what_is(at(name));
        }
        const uitest::ProgramRun r = run("", {}, {"ZUD_SMOKE_FRAMES=3"});
        ASSERT_TRUE(r.in_time) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* name : names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(count(r.err, std::string(name) + " passed over: " + plant->found + "; "), 1u) << r.err;
            EXPECT_EQ(what_is(at(name)), before[name]);
        }

        plant->make(at("game.toml"));
        const std::string toml_before = what_is(at("game.toml"));
        const uitest::ProgramRun refused = run("", {}, {"ZUD_SMOKE_FRAMES=3"});
        ASSERT_TRUE(refused.in_time) << refused.err;
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_EQ(count(refused.err, "[tarnwick:runtime] could not open config " + dir_->str("game.toml")), 1u)
            << refused.err;
        EXPECT_EQ(count(refused.err, "\n"), 1u) << refused.err;
        EXPECT_EQ(what_is(at("game.toml")), toml_before);
        for (const char* name : names) EXPECT_EQ(what_is(at(name)), before[name]) << name;
    }
}

// The frame loop of a launcher window in a child of this test program, with
// a deadline: the host record and the model as the test prepares them, the
// script, the texts of the last frame drawn and the error stream reported
// back with what the check adds.
struct LoopReport {
    bool in_time = false;
    std::map<std::string, std::string> parts;
    std::string operator[](const std::string& key) const {
        const auto it = parts.find(key);
        return it == parts.end() ? "" : it->second;
    }
};

std::string encode(const std::map<std::string, std::string>& parts) {
    std::string out;
    for (const auto& [key, value] : parts) out += key + '\n' + std::to_string(value.size()) + '\n' + value;
    return out;
}

std::map<std::string, std::string> decode(const std::string& text) {
    std::map<std::string, std::string> parts;
    size_t at = 0;
    while (at < text.size()) {
        const size_t key_end = text.find('\n', at);
        const size_t size_end = key_end == std::string::npos ? key_end : text.find('\n', key_end + 1);
        if (size_end == std::string::npos) break;
        const std::string key = text.substr(at, key_end - at);
        const size_t size = std::stoul(text.substr(key_end + 1, size_end - key_end - 1));
        parts[key] = text.substr(size_end + 1, size);
        at = size_end + 1 + size;
    }
    return parts;
}

using HostEdit = std::function<void(RecompLauncherCHostConfig&)>;
using ModelEdit = std::function<void(LauncherModel*)>;
using Check = std::function<void(LauncherModel*, std::map<std::string, std::string>&)>;

LoopReport loop_in_child(const ScratchFolder& dir, const std::string& script, const HostEdit& host_edit,
                         const ModelEdit& prepare = {}, const Check& check = {}, const char* rom = nullptr) {
    const uitest::ChildRun child = uitest::run_in_child_within(kDeadlineSeconds, [&] {
        const std::string err_file = dir.str("child_stderr.txt");
        if (!std::freopen(err_file.c_str(), "w", stderr)) return std::string();
        // The moderation list and the assets are looked for in the test's
        // folder, the program's folder of this run.
        uitest::set_program_folder((dir.str() + "/").c_str());
        netplay_pages_reset_for_testing();
        np_forget_for_testing();
        recomp_moderation_forget_for_testing();
        uitest::FrameTexts texts;
        setenv("ZUD_SCRIPT", script.c_str(), 1);
        setenv("ZUD_TEST_HIDDEN", "1", 1);
        std::map<std::string, std::string> parts;
        LauncherPlatform p{};
        if (launcher_platform_open(&p, "Outside files", 1100, 880)) {
            RecompLauncherCHostConfig host{};
            launcher_profile_apply(&host);
            host.title = "Quillmoor demo";
            host.verify_bios = uitest::verify_bios;
            if (host_edit) host_edit(host);
            RecompLauncherCSettings settings{};
            LauncherModel* m = new LauncherModel{};
            launcher_model_init(m, &settings, &host, rom);
            // The bind stores open as the launcher's entry opens them.
            launcher_binds_load(m, host.config_path, host.keybinds_path);
            if (prepare) prepare(m);
            const LauncherTheme theme = launcher_theme_for_system(host.system_id);
            parts["action"] = std::to_string(launcher_backend_run(&p, m, &theme));
            launcher_platform_close(&p);
            if (check) check(m, parts);
            delete m;
        }
        parts["texts"] = texts.last();
        std::fflush(stderr);
        parts["stderr"] = qmtest::TempDir::read(err_file);
        return encode(parts);
    });
    LoopReport r;
    r.in_time = child.in_time && child.status == 0;
    r.parts = decode(child.report);
    return r;
}

class OutsideFiles : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        if (!fs::exists(guest("demo.gba"))) GTEST_SKIP() << "the demo ROM is not built (no guest toolchain)";
    }
};

// The battery-save row draws what stands at the save's name when it is not
// a save file, instead of waiting on it (a pipe) or calling it "no save yet".
TEST_F(OutsideFiles, TheSaveRowDrawsWhatStandsAtTheSavesName) {
    for (const Plant* plant : {&kPipe, &kLinkToZero, &kLinkToPipe, &kFolder}) {
        SCOPED_TRACE(plant->name);
        ScratchFolder dir;
        const std::string save = dir.str("saves/qm1.sav");
        plant->make(save);
        const LoopReport r = loop_in_child(
            dir, "wait:3;quit", [&](RecompLauncherCHostConfig& h) { h.battery_save_path = save.c_str(); }, {},
            {}, guest("demo.gba").c_str());
        ASSERT_TRUE(r.in_time) << "the launcher waited on the save\n" << r["stderr"];
        EXPECT_NE(r["texts"].find(std::string("qm1.sav is ") + plant->found), std::string::npos)
            << r["texts"];
        EXPECT_EQ(r["texts"].find("no save yet"), std::string::npos) << r["texts"];
    }
}

// A remembered BIOS that is a pipe is said as what it is on the settings
// page; the session's verifier, whose read would wait on it, is never asked.
TEST_F(OutsideFiles, ABiosThatIsAPipeIsSaidAsWhatItIs) {
    ScratchFolder dir;
    make_pipe(dir.str("bios.bin"));
    std::string bios = dir.str("bios.bin");
    const LoopReport r = loop_in_child(
        dir, "view:settings;wait:3;quit", {},
        [&](LauncherModel* m) {
            launcher_model_set_bios_path(m, bios.c_str());
            m->view = 1;
        },
        [](LauncherModel* m, std::map<std::string, std::string>& parts) { parts["bios"] = m->bios_status; },
        guest("demo.gba").c_str());
    ASSERT_TRUE(r.in_time) << "the launcher waited on the BIOS\n" << r["stderr"];
    EXPECT_EQ(r["bios"], "bios.bin is not a regular file (a pipe).");
    EXPECT_NE(r["texts"].find("bios.bin is not a regular file (a pipe)."), std::string::npos) << r["texts"];
}

// A netplay client with no network: two players online, Robin (the local
// player) and Corvin, whose name a right click on the list's row opens the
// player menu on; a poll that clicks where a frame asks.
struct Client {
    std::string url = "lobby.example:7000";
};

int s_poll_frame = 0;
std::vector<std::pair<int, std::array<int, 3>>> s_poll_clicks;  // frame, x, y, button

RecompLauncherCNetplayCallbacks client_table(Client* c) {
    RecompLauncherCNetplayCallbacks np{};
    np.user_data = c;
    np.default_player_name = [](void*) -> const char* { return "Robin"; };
    np.lobby_url = [](void* u) -> const char* { return static_cast<Client*>(u)->url.c_str(); };
    np.set_lobby_url = [](void* u, const char* url) { static_cast<Client*>(u)->url = url; };
    np.is_connected = [](void*) { return 1; };
    np.online_count = [](void*) { return 2; };
    np.online_player = [](void*, int index, RecompLauncherCNetplayOnlinePlayer* out) {
        std::snprintf(out->name, sizeof out->name, "%s", index == 0 ? "Robin" : "Corvin");
        std::snprintf(out->account_id, sizeof out->account_id, "%s", index == 0 ? "acct-r" : "acct-c");
        out->is_local = index == 0;
        return 1;
    };
    np.poll = [](void*) {
        ++s_poll_frame;
        for (const auto& [frame, click] : s_poll_clicks)
            if (frame == s_poll_frame)
                launcher_debug_push_click(SDL_GL_GetCurrentWindow(), click[0], click[1], click[2]);
    };
    return np;
}

// The lobby list of a netplay host, in the signed-in mode whose player menu
// offers Ignore and Block.
HostEdit netplay_host(RecompLauncherCNetplayCallbacks* np) {
    return [np](RecompLauncherCHostConfig& h) {
        h.offer_netplay = 1;
        h.netplay = np;
    };
}

void on_lobby_list(LauncherModel* m) {
    m->view = 3;
    m->np_mode = 2;
}

// The network settings file, read on the lobby list's first frame, as a pipe
// (it once waited there), a link to /dev/zero (it once read it forever), a
// link to a pipe elsewhere or a huge file: the list is drawn, the file is
// said once as what was found, and Network Settings' Save leaves it as it is,
// saying why.
TEST_F(OutsideFiles, TheNetworkSettingsFileIsNeitherWaitedOnNorReplaced) {
    const std::string file = "saves/netplay/network settings";
    for (const Plant* plant : {&kPipe, &kLinkToZero, &kLinkToPipe, &kHuge}) {
        SCOPED_TRACE(plant->name);
        ScratchFolder dir;
        plant->make(dir.str(file));
        const std::string before = what_is(dir.str(file));
        Client client;
        RecompLauncherCNetplayCallbacks np = client_table(&client);
        s_poll_frame = 0;
        s_poll_clicks.clear();
        // The footer's Network Settings, then the dialog's Save.
        const LoopReport r = loop_in_child(dir, "wait:3;click:308,818;wait:3;click:525,495;wait:3;quit",
                                           netplay_host(&np), on_lobby_list);
        ASSERT_TRUE(r.in_time) << "the launcher waited on the file\n" << r["stderr"];
        EXPECT_NE(r["texts"].find("PLAYERS ONLINE"), std::string::npos) << r["texts"];
        EXPECT_EQ(count(r["stderr"], "[launcher] " + file + " passed over: " + plant->found +
                                         "; the lobby server and the address are the defaults\n"),
                  1u)
            << r["stderr"];
        EXPECT_NE(r["stderr"].find("[launcher] network settings not saved: " + file +
                                   " is not a readable settings file: " + plant->found + "\n"),
                  std::string::npos)
            << r["stderr"];
        EXPECT_EQ(what_is(dir.str(file)), before);
    }
}

// moderation.ini of 5 MiB that starts with two blocked players, too large
// to be taken in: the start says so, and blocking a third player from the
// player menu leaves the file as it is (it was once replaced by the one new
// entry, the two old ones lost), naming it and why. A link to a pipe
// elsewhere is left as it is the same way (it was once replaced by a file).
TEST_F(OutsideFiles, AModerationListThatCouldNotBeReadIsNeverReplaced) {
    const std::string listed = "[blocked]\nacct-a = Alice\nacct-b = Bob\n";
    const Plant kFiveMiB{"5 MiB", [&](const fs::path& at) { make_huge(at, listed, 5u << 20); },
                         "too large (5242880 bytes)"};
    for (const Plant* plant : {&kFiveMiB, &kLinkToPipe, &kPipe}) {
        SCOPED_TRACE(plant->name);
        ScratchFolder dir;
        plant->make(dir.str("moderation.ini"));
        const std::string before = what_is(dir.str("moderation.ini"));
        Client client;
        RecompLauncherCNetplayCallbacks np = client_table(&client);
        s_poll_frame = 0;
        // A right click on Corvin's row opens the player menu; its Block Player.
        s_poll_clicks = {{6, {797, 178, SDL_BUTTON_RIGHT}}, {14, {862, 271, SDL_BUTTON_LEFT}}};
        const LoopReport r =
            loop_in_child(dir, "wait:10;shot:menu.png;wait:10;quit", netplay_host(&np), on_lobby_list,
                          [](LauncherModel*, std::map<std::string, std::string>& parts) {
                              parts["blocked"] = std::to_string(recomp_moderation_is_blocked("acct-c"));
                          });
        keep_shot(dir.path(), "menu.png",
                  std::string("outside_moderation_") + (plant == &kPipe ? "pipe" : "menu") + ".png");
        ASSERT_TRUE(r.in_time) << r["stderr"];
        EXPECT_EQ(r["blocked"], "1") << "the menu's Block Player was not reached";
        EXPECT_EQ(count(r["stderr"], "moderation.ini passed over: " + std::string(plant->found) +
                                         "; no player is ignored or blocked until it is put right\n"),
                  1u)
            << r["stderr"];
        EXPECT_NE(r["stderr"].find(
                      "moderation.ini is not a readable settings file: " + std::string(plant->found) + "\n"),
                  std::string::npos)
            << r["stderr"];
        EXPECT_EQ(what_is(dir.str("moderation.ini")), before);
        if (plant == &kFiveMiB) {
            EXPECT_EQ(qmtest::TempDir::read(dir.str("moderation.ini")).substr(0, listed.size()), listed);
        }
    }
}

// The other families' binding files, too large to be taken in (5 MiB): each
// family's launcher start says so once, and a key bound in the controller
// view leaves the file as it is, naming it and why (each file was once
// replaced, by that one key or by the family's defaults).
TEST_F(OutsideFiles, TheOtherFamiliesBindingFilesThatCouldNotBeReadAreNeverReplaced) {
    const struct {
        const char* system;
        const char* file;
        const char* refused;  // how the refused write is said
    } kFamilies[] = {
        {"GAME BOY", "runtime_prefs.ini", "[launcher] Game Boy keys not saved: "},
        {"SEGA GENESIS", "settings.ini", "[launcher] Genesis bindings not saved: "},
        {"NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini", " not written: "},
        {"NINTENDO 64", "input.cfg", "[launcher] N64 bindings not saved: "},
        {"PLAYSTATION", "keybinds.ini", "[launcher] PlayStation key bindings not saved: "},
    };
    const std::string kept = "# the runner's own settings, kept\n[player1]\nup = W\n";
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.system);
        ScratchFolder dir;
        make_huge(dir.str(family.file), kept, 5u << 20);
        const std::string file = family.file;
        const LoopReport r = loop_in_child(
            dir, "wait:3;capbtn:0;wait:2;key:q;wait:3;quit",
            [&](RecompLauncherCHostConfig& h) {
                h = RecompLauncherCHostConfig{};
                h.system_name = family.system;
                h.keybinds_path = family.file;
            },
            [](LauncherModel* m) {
                m->settings.input_source[0] = 1;
                m->view = 2;
            });
        ASSERT_TRUE(r.in_time) << r["stderr"];
        const std::string why = file + " is not a readable settings file: too large (5242880 bytes)\n";
        EXPECT_EQ(count(r["stderr"], file + " passed over: too large (5242880 bytes); "), 1u) << r["stderr"];
        EXPECT_NE(r["stderr"].find(family.refused), std::string::npos) << r["stderr"];
        EXPECT_NE(r["stderr"].find(why), std::string::npos) << r["stderr"];
        EXPECT_EQ(fs::file_size(dir.str(family.file)), 5u << 20);
        EXPECT_EQ(qmtest::TempDir::read(dir.str(family.file)).substr(0, kept.size()), kept);
    }
}

// The disc family's pad file input.ini beside its keys, as something other
// than a settings file: its launcher start names it once with what was found
// and leaves it as it is.
TEST_F(OutsideFiles, APadFilePassedOverIsNamedOnce) {
    for (const Plant* plant : {&kPipe, &kLinkToZero, &kLinkToPipe, &kHuge}) {
        SCOPED_TRACE(plant->name);
        ScratchFolder dir;
        plant->make(dir.str("input.ini"));
        const std::string before = what_is(dir.str("input.ini"));
        const LoopReport r = loop_in_child(dir, "wait:3;quit", [](RecompLauncherCHostConfig& h) {
            h = RecompLauncherCHostConfig{};
            h.system_name = "PLAYSTATION";
            h.keybinds_path = "keybinds.ini";
        });
        ASSERT_TRUE(r.in_time) << r["stderr"];
        EXPECT_EQ(count(r["stderr"], "[pad_binds] input.ini passed over: " + std::string(plant->found) +
                                         "; default pad bindings in use\n"),
                  1u)
            << r["stderr"];
        EXPECT_EQ(what_is(dir.str("input.ini")), before);
    }
}

// A patch file that cannot be read stops PLAY with a line naming the file
// and what stands there (it once said "Could not read the source ROM or patch
// file." whichever it was, and why not).
TEST_F(OutsideFiles, APatchThatCannotBeReadIsNamedWithWhy) {
    ScratchFolder dir;
    fs::create_directories(dir.path() / "cache");
    const std::string cache = dir.str("cache");
    const std::string rom = qmtest::TempDir::read(guest("demo.gba"));
    static std::string sha1;
    sha1 = gba::sha1(reinterpret_cast<const uint8_t*>(rom.data()), rom.size()).hex();
    static const char* sha1_list[1];
    sha1_list[0] = sha1.c_str();
    for (const Plant* plant : {&kPipe, &kFolder}) {
        SCOPED_TRACE(plant->name);
        const std::string patch =
            dir.str(std::string("patch_") + (plant == &kPipe ? "pipe" : "folder") + ".ips");
        plant->make(patch);
        const LoopReport r = loop_in_child(
            dir, "wait:3;click:971,818;wait:3;shot:patch.png;quit",
            [&](RecompLauncherCHostConfig& h) {
                h.offer_rom_patch = 1;
                h.patch_cache_dir = cache.c_str();
                h.sha1_list = sha1_list;
                h.sha1_count = 1;
            },
            [&](LauncherModel* m) {
                launcher_model_set_bios_path(m, guest("bios.bin").c_str());
                launcher_model_set_rom_patch(m, patch.c_str());
            },
            [](LauncherModel* m, std::map<std::string, std::string>& parts) {
                parts["status"] = m->patch_status;
            },
            guest("demo.gba").c_str());
        keep_shot(dir.path(), "patch.png",
                  std::string("outside_patch_") + (plant == &kPipe ? "pipe" : "folder") + ".png");
        ASSERT_TRUE(r.in_time) << r["stderr"];
        const std::string said = "Could not read the patch file " + patch + ": " + plant->found + ".";
        EXPECT_EQ(r["status"], said);
        EXPECT_NE(r["action"], "1") << "PLAY went on";
    }
}

}  // namespace
