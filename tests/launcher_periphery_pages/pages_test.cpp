// The netplay, mods and moderation pages drawn with Dear ImGui against test
// callback tables (no network, no downloads), captured as PNG screenshots.
#include <SDL.h>
#include <SDL_opengl.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <netinet/in.h>
#include <stb/stb_image.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/emoji.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_records.h"
#include "launcher/mod_records.h"
#include "launcher/moderation.h"
#include "launcher/netplay_records.h"
#include "launcher/periphery/flags_widget.h"
#include "launcher/periphery/link_open.h"
#include "launcher/periphery/lobby_room.h"
#include "launcher/periphery/mod_pages.h"
#include "launcher/periphery/mod_widgets.h"
#include "launcher/periphery/netplay_dialogs.h"
#include "launcher/periphery/netplay_pages.h"
#include "launcher/periphery/setup_wizard.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/udp_probe.h"
#include "support/display_fixture.h"
#include "support/held_port.h"
#include "support/temp_dir.h"

// From the scripted driver; its header carries the window platform's own
// model records, which the full launcher records replace.
extern "C" bool launcher_capture_png(const char* path, int width, int height);
// A 26 x 26 flag sheet with the (U, S) and (F, R) cells painted.
void write_flag_sheet(const char* path, int width, int height);

namespace {

using qmtest::HeldPort;

// Draws launcher pages into a real window and checks the model, the calls that reach the host and
// the captured picture; the rules behind the pages are also tested without a window. Where a page
// talks to a host, the test builds a small struct and a callback table whose user pointer leads
// back to it. The lambdas capture nothing, so they convert to plain function pointers and find
// their state through that pointer or through statics. The model stores only the table's address,
// so table and struct must outlive each draw. Page tests pass a draw call to shoot and judge the
// returned PNG with colours.
struct Netplay {
    std::vector<RecompLauncherCNetplayLobby> lobbies;
    std::vector<RecompLauncherCNetplayOnlinePlayer> online;
    int signin = 0;
    int polls = 0;
    int scope = 0;
};

// The cast checks nothing, so this works only for tables whose user_data was set from a Netplay
// pointer, as netplay_table does.
Netplay* np(void* u) {
    return static_cast<Netplay*>(u);
}

// Empty braces zero the record first, so whatever is not passed in stays 0 or empty. The list test
// gives its lan: entry a latency of -1 and a kind of 1, while the srv: entries keep the default
// kind of 0.
RecompLauncherCNetplayLobby lobby(const char* key, const char* name, int players, int max, int locked,
                                  int latency, const char* country, int kind = 0) {
    RecompLauncherCNetplayLobby l{};
    lm_copy_text(l.key, key);
    lm_copy_text(l.name, name);
    l.players = players;
    l.max_players = max;
    l.locked = locked;
    l.latency_ms = latency;
    l.kind = kind;
    lm_copy_text(l.country, country);
    return l;
}

// Country is fixed to FR for everyone; the tests tell players apart by account id, which is also
// the key used for moderation entries.
RecompLauncherCNetplayOnlinePlayer player(const char* name, const char* id, int in_lobby, int hosting,
                                          int local) {
    RecompLauncherCNetplayOnlinePlayer p{};
    lm_copy_text(p.name, name);
    lm_copy_text(p.account_id, id);
    lm_copy_text(p.country, "FR");
    p.in_lobby = in_lobby;
    p.hosting = hosting;
    p.is_local = local;
    return p;
}

// Returns the table by value but keeps the raw host pointer in it, so the Netplay struct has to
// live as long as any copy. Callbacks not assigned here stay null because of the empty braces.
// Counts and states are read from the struct at call time, so a test can change the host after the
// table is built.
RecompLauncherCNetplayCallbacks netplay_table(Netplay* host) {
    RecompLauncherCNetplayCallbacks t{};
    t.user_data = host;
    t.poll = [](void* u) { ++np(u)->polls; };
    t.is_connected = [](void*) { return 1; };
    t.lobby_count = [](void* u) { return static_cast<int>(np(u)->lobbies.size()); };
    t.get_lobby = [](void* u, int i, RecompLauncherCNetplayLobby* out) {
        // lobby_count still reports this entry, and out is left untouched. With three lobbies the
        // page can therefore fill rows from entries 0 and 2, and has to carry on past the refusal
        // in the middle.
        if (i == 1) return 0;  // the host cannot fill this entry
        *out = np(u)->lobbies[static_cast<size_t>(i)];
        return 1;
    };
    t.online_count = [](void* u) { return static_cast<int>(np(u)->online.size()); };
    t.online_player = [](void* u, int i, RecompLauncherCNetplayOnlinePlayer* out) {
        *out = np(u)->online[static_cast<size_t>(i)];
        return 1;
    };
    // Keeps the last scope asked for, which the list test compares with the page mode: mode 2 asks
    // for scope 2, mode 1 for scope 1.
    t.set_lobby_scope = [](void* u, int scope) { np(u)->scope = scope; };
    t.server_chat_send = [](void*, const char*) { return 0; };
    t.server_chat_count = [](void*) { return 2; };
    // The second line comes from acct-q, the account that the list test gives moderation level 1,
    // so the chat holds one ordinary line and one from a moderated player. Stamps are i + 1, so
    // they rise with the index and begin at 1 rather than 0.
    t.server_chat_line = [](void*, int i, RecompLauncherCNetplayChatLine* out) {
        lm_copy_text(out->author, i == 0 ? "Corvin" : "Quiet Quill");
        lm_copy_text(out->author_id, i == 0 ? "acct-c" : "acct-q");
        lm_copy_text(out->text, i == 0 ? "Anyone up for a race?" : "this line is from an ignored player");
        out->stamp = static_cast<uint32_t>(i + 1);
        return 1;
    };
    t.signin_offered = [](void*) { return 1; };
    t.begin_signin = [](void*) { return 0; };
    t.signin_state = [](void* u) { return np(u)->signin; };
    // A string literal lives as long as the program, so the caller may keep the pointer and must
    // not free it.
    t.account_name = [](void*) { return "Tamsin"; };
    return t;
}

struct Mods {
    std::vector<RecompLauncherCModPackage> packages;
};

// Every package gets the same author text, which the search test uses for a match that neither the
// name nor the description could give.
RecompLauncherCModPackage package(const char* id, const char* name, const char* version, bool enabled,
                                  const char* description) {
    RecompLauncherCModPackage p{};
    lm_copy_text(p.id, id);
    lm_copy_text(p.name, name);
    lm_copy_text(p.version, version);
    lm_copy_text(p.author, "The Quillmoor modding circle");
    lm_copy_text(p.description, description);
    lm_copy_text(p.license, "CC-BY-4.0");
    p.enabled = enabled;
    p.removable = 1;
    return p;
}

// Only the package callbacks and the user pointer are set; the feature, option and file callbacks
// stay null. get_package does not check the index, so a caller must stay within 0 to package_count
// - 1, and the count follows the vector, dropping to 0 once a test clears it.
RecompLauncherCModCallbacks mod_table(Mods* host) {
    RecompLauncherCModCallbacks t{};
    t.user = host;
    t.package_count = [](void* u) { return static_cast<int>(static_cast<Mods*>(u)->packages.size()); };
    t.get_package = [](void* u, int i, RecompLauncherCModPackage* out) {
        *out = static_cast<Mods*>(u)->packages[static_cast<size_t>(i)];
        return 1;
    };
    return t;
}

// Owns the window, the GUI context and the model for one page test. SetUp builds them in that
// order and TearDown takes them down with the GUI before the window, because the renderer backend
// needs the window's OpenGL context to free its objects.
class PeripheryPages : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // window would be opened for a test that is not going to run.
        if (IsSkipped()) return;
        // Set before the window is opened, and removed in TearDown, so that the override does not
        // reach other tests in the same process.
        setenv("ZUD_FORCE_USABLE_BOUNDS", "1280x1000", 1);
        // A failed ASSERT returns from SetUp; GoogleTest then leaves out the test body but still
        // calls TearDown.
        ASSERT_EQ(launcher_platform_open(&platform_, "Quillmoor launcher periphery", 1100, 720), 1);
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        // Without a file name Dear ImGui neither loads nor saves its layout file, so one run
        // cannot shift the windows of the next.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();
        ASSERT_TRUE(ImGui_ImplSDL2_InitForOpenGL(platform_.window, platform_.gl_context));
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
        model_ = std::make_unique<LauncherModel>();
        model_->netplay_enabled = true;
        // Lobby indexes start at 0, so a zeroed field would point at the first row; -1 stands for
        // no selection.
        model_->np_selected_lobby = -1;
        lm_copy_text(model_->settings.player_name, "Tamsin");
        // The PNGs are written here, and so are the flag sheet and disc file of later tests.
        // Creating a folder that already exists is not an error.
        std::filesystem::create_directories(QM_PERIPHERY_SHOT_DIR);
    }
    // Called after a skipped SetUp as well, so the context and the window are each checked before
    // they are released. The two backends go before DestroyContext because they keep their data in
    // that context.
    void TearDown() override {
        if (ImGui::GetCurrentContext()) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext();
        }
        if (platform_.window) launcher_platform_close(&platform_);
        unsetenv("ZUD_FORCE_USABLE_BOUNDS");
        LauncherWindowTest::TearDown();
    }

    // Draws a few frames of one page filling the window and saves the last one.
    std::string shoot(const char* name, const std::function<void()>& page, int frames = 3) {
        // The page callback runs once per frame, so counters inside it count frames. Dear ImGui
        // needs a frame or two before popups and windows that size themselves to their content
        // settle, which is why three frames are drawn by default and only the last is captured.
        // With frames at 0 the loop is skipped and the result is an empty string.
        for (int f = 0; f < frames; ++f) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) ImGui_ImplSDL2_ProcessEvent(&e);
            // The order matters: the renderer and window backends prepare the font texture,
            // display size and input, and ImGui::NewFrame then reads them. DisplaySize, used just
            // below for the page window, is current only after that.
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            page();
            ImGui::End();
            ImGui::Render();
            glViewport(0, 0, platform_.drawable_width, platform_.drawable_height);
            glClearColor(0.06f, 0.07f, 0.10f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            // The picture is taken before the frame is presented, since the back buffer's content
            // is not defined after a swap. EXPECT does not leave the function, so the path is
            // returned even if the capture fails, and colours then gives 0 for a file it cannot
            // load.
            if (f == frames - 1) {
                const std::string path = std::string(QM_PERIPHERY_SHOT_DIR) + "/" + name;
                EXPECT_TRUE(
                    launcher_capture_png(path.c_str(), platform_.drawable_width, platform_.drawable_height));
                launcher_platform_present(&platform_);
                return path;
            }
            launcher_platform_present(&platform_);
        }
        return "";
    }

    // Number of distinct colours in a screenshot (a blank frame has one).
    static int colours(const std::string& path) {
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
        // A missing or unreadable picture counts as 0 colours, which fails the callers'
        // greater-than checks instead of crashing them.
        if (!px) return 0;
        std::vector<uint32_t> seen;
        // Looks at every 97th pixel and stops at 64 different colours, so the result is a lower
        // bound that never passes 64. The odd step moves the sampled columns from row to row: at a
        // width of 1100 the first row is sampled at 0, 97 and so on to 1067, and the next row
        // starts at column 64.
        for (int i = 0; i < w * h && seen.size() < 64; i += 97) {
            // Packs the three bytes into one number so that colours compare with a single test:
            // red 255, green 0, blue 128 becomes 0xFF0080.
            const uint32_t c = (uint32_t(px[i * 3]) << 16) | (uint32_t(px[i * 3 + 1]) << 8) | px[i * 3 + 2];
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        }
        stbi_image_free(px);
        return static_cast<int>(seen.size());
    }

    // Zeroed at construction so that TearDown finds a null window when SetUp never got as far as
    // opening one.
    LauncherPlatform platform_{};
    std::unique_ptr<LauncherModel> model_;
};

// Takes one host through the mode page, the online list, the LAN list and the moderation list,
// checking after the draws what the page asked of the host. The same model is used throughout, so
// each step starts from the state that the one before left behind.
TEST_F(PeripheryPages, NetplayModePageAndLobbyList) {
    Netplay host;
    host.lobbies = {lobby("srv:1", "Quillmoor evenings", 1, 4, 0, 42, "GB"),
                    lobby("srv:2", "never shown", 1, 2, 0, 10, "DE"),
                    lobby("lan:10.0.0.5:7777", "Tamsin's Lobby", 2, 2, 1, -1, "FR", 1)};
    host.online = {player("Tamsin", "acct-me", 0, 0, 1), player("Corvin", "acct-c", 1, 1, 0),
                   player("Blocked Bea", "acct-b", 0, 0, 0), player("Quiet Quill", "acct-q", 1, 0, 0)};
    // Moderation entries are held outside the model and the fixture, so they are cleared here and
    // again at the end; otherwise entries from one test would colour another.
    recomp_moderation_forget_for_testing();
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char dir[] = "/tmp/qm_periphery_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    recomp_moderation_load(dir);
    recomp_moderation_set("acct-b", "Blocked Bea", 2);
    recomp_moderation_set("acct-q", "Quiet Quill", 1);
    RecompLauncherCNetplayCallbacks table = netplay_table(&host);
    model_->netplay = &table;

    // The table already exists at this point; signin_state reads the struct when called, so the
    // new state is seen on the next draw.
    host.signin = 2;
    const std::string mode =
        shoot("netplay_mode.png", [&] { draw_netplay_mode_page(model_.get(), periphery_default_theme()); });
    EXPECT_GT(host.polls, 0);
    EXPECT_GT(colours(mode), 4);

    // The scope starts at 0 and the mode page leaves this check alone, so the value read after the
    // draw shows that draw_netplay told the host which lobbies to list.
    model_->np_mode = 2;
    const std::string list =
        shoot("netplay_lobbies.png", [&] { draw_netplay(model_.get(), periphery_default_theme()); });
    EXPECT_EQ(host.scope, 2);
    EXPECT_TRUE(model_->np_list_requested);
    EXPECT_GT(colours(list), 4);

    model_->np_mode = 1;
    shoot("netplay_lan.png", [&] { draw_netplay(model_.get(), periphery_default_theme()); });
    EXPECT_EQ(host.scope, 1);

    const std::string moderation =
        shoot("moderation.png", [&] { draw_moderation_list(model_.get(), periphery_default_theme()); });
    EXPECT_GT(colours(moderation), 3);
    std::filesystem::remove_all(dir);
    recomp_moderation_forget_for_testing();
}

// Covers a selection that is not in the list, a package with an error text, the search rule and a
// host with no packages.
TEST_F(PeripheryPages, ModPackagesPage) {
    Mods host;
    host.packages = {package("quill.widescreen", "Widescreen Quillmoor", "1.2.0", true,
                             "Draws the overworld at 16:9 without stretching the sprites."),
                     package("quill.hardmode", "Hard Mode", "0.9.1", false,
                             "Enemies hit harder and potions cost more. For a second run.")};
    host.packages[1].has_error = 1;
    lm_copy_text(host.packages[1].error, "Needs game version 1.1");
    RecompLauncherCModCallbacks mods = mod_table(&host);
    model_->mod_interface = &mods;
    model_->mod_selected_package = 7;  // not a listed one: the first listed is taken
    const std::string shot =
        shoot("mods_packages.png", [&] { draw_mod_packages(model_.get(), periphery_default_theme()); });
    EXPECT_EQ(model_->mod_selected_package, 0);
    EXPECT_GT(colours(shot), 4);

    // The phrase occurs in the author text alone, and the second package is fetched through the
    // table just as a page would do it. That package is called Hard Mode, so the word widescreen
    // has to miss.
    lm_copy_text(model_->mod_search, "modding circle");
    RecompLauncherCModPackage p{};
    mods.get_package(mods.user, 1, &p);
    EXPECT_TRUE(mod_text_matches(model_->mod_search, p)) << "an author-only match lists the package";
    EXPECT_FALSE(mod_text_matches("widescreen", p));
    // Clears the list while the selected index is still 0 and the search text is still set, so the
    // page has to cope with a selection that no longer points at anything.
    host.packages.clear();
    shoot("mods_empty.png", [&] { draw_mod_packages(model_.get(), periphery_default_theme()); });
}

// Walks the setup dialog through closed and open, then draws the progress dialog over a running
// job. drawn is shared by the first two shots and counts the frames in which the popup was open.
TEST_F(PeripheryPages, SetupWizardAndProgressModal) {
    // Nothing without setup_required, or without setup_open and a job.
    int drawn = 0;
    shoot("wizard_closed.png", [&] {
        draw_setup_wizard_modal(model_.get(), periphery_default_theme());
        // Popup names are hashed together with the current window's ID stack, so the question must
        // be asked inside the same page window that the dialog was drawn from.
        drawn += ImGui::IsPopupOpen("First-run setup") ? 1 : 0;
    });
    EXPECT_EQ(drawn, 0);

    model_->setup_required = true;
    model_->setup_open = true;
    model_->uses_bios = true;
    model_->system_name = "Game Boy Advance";
    model_->title = "Quillmoor";
    model_->media_label = "ROM";
    lm_copy_text(model_->size_label, "--");
    const std::string page = shoot("wizard_gba.png", [&] {
        draw_setup_wizard_modal(model_.get(), periphery_default_theme());
        drawn += ImGui::IsPopupOpen("First-run setup") ? 1 : 0;
    });
    // The closed shot left the counter at 0, so any count here comes from the frames of this
    // second shot.
    EXPECT_GT(drawn, 0);
    EXPECT_GT(colours(page), 4);

    model_->job_running = true;
    model_->job_progress = -1;
    model_->job_spinner = 0.4f;
    // The long status text holds a three-byte dash and two-byte accented letters, so wrapping or
    // shortening it has to respect whole characters. A hex escape in C++ takes in every hex digit
    // that follows; here the letters l and v end the escapes, so the literals need no split at
    // those points.
    lm_copy_text(model_->job_title, "Installing build tools");
    lm_copy_text(
        model_->job_text,
        "WARNING: unpacking the portable toolchain into the cache folder; this takes a while on slow disks "
        "and must not be interrupted \xE2\x80\x94 \xC3\xA9l\xC3\xA8ve patience, the pack is large and "
        "every file is checked.");
    const std::string progress = shoot(
        "wizard_progress.png", [&] { draw_setup_progress_modal(model_.get(), periphery_default_theme()); });
    EXPECT_GT(colours(progress), 4);
}

// Checks two text rules: how a system name is sorted into a kind, and how a long status is
// shortened to two lines.
TEST_F(PeripheryPages, WizardTextRules) {
    EXPECT_EQ(wizard_system_kind("Game Boy Advance"), WizardSystemKind::GameBoyAdvance);
    // A known word inside a longer name is enough, as with snes here and PS1 below. Empty and null
    // names both fall back to Generic.
    EXPECT_EQ(wizard_system_kind("my snes box"), WizardSystemKind::SuperNintendo);
    EXPECT_EQ(wizard_system_kind("Sony PS1"), WizardSystemKind::PlayStation);
    EXPECT_EQ(wizard_system_kind(""), WizardSystemKind::Generic);
    EXPECT_EQ(wizard_system_kind(nullptr), WizardSystemKind::Generic);

    // Text measures need a frame of the GUI library.
    shoot(
        "wizard_fit.png",
        [&] {
            char out[300];
            std::string many = "a";  // odd start: a cut by bytes alone would split an "\xC3\xA9"
            // Builds 1 + 150 * 2 = 301 bytes. That is more than the 300-byte buffer holds even
            // before the terminator, so the result is limited by the buffer as well as by the
            // width.
            for (int i = 0; i < 150; ++i) many += "\xC3\xA9";
            wizard_fit_status(many.c_str(), 200.0f, out, sizeof out);
            const std::string fitted = out;
            // Guards the subtraction below: with fewer than three bytes size() - 3 would wrap to a
            // huge number and substr would throw. An ASSERT inside this lambda leaves only the
            // lambda, so shoot still closes the frame.
            ASSERT_GE(fitted.size(), 3u);
            // These three bytes are the UTF-8 form of the single ellipsis character.
            EXPECT_EQ(fitted.substr(fitted.size() - 3), "\xE2\x80\xA6");
            // Measured with the same wrap width of 200, the text may take two lines; the extra 1
            // allows for rounding.
            EXPECT_LE(ImGui::CalcTextSize(out, nullptr, false, 200.0f).y, ImGui::GetTextLineHeight() * 2 + 1);
            // No broken UTF-8 sequence before the ellipsis.
            const std::string body = fitted.substr(0, fitted.size() - 3);
            for (size_t i = 0; i < body.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(body[i]);
                // 0xC3 is the only lead byte in the input, and a UTF-8 continuation byte has 10 as
                // its top bits. 0xA9 & 0xC0 gives 0x80 and passes; a lead byte left alone at the
                // cut would fail the length check or this mask.
                if (c == 0xC3) {
                    ASSERT_LT(i + 1, body.size());
                    EXPECT_EQ(static_cast<unsigned char>(body[i + 1]) & 0xC0, 0x80);
                }
            }
            wizard_fit_status("short", 200.0f, out, sizeof out);
            EXPECT_STREQ(out, "short");
        },
        1);
}

// A host with features inside packages.
struct Features {
    // Indexes into this vector are the ones that the callbacks and refuse_at use. The features can
    // be changed between calls, since the table reads them live.
    std::vector<RecompLauncherCModFeature> features;
    int refuse_at = -1;  // set_feature_enabled fails for this index
    std::vector<std::string> calls;
};

// The package text serves as both package id and package name, so sorting or searching by either
// gives the same result in these tests.
RecompLauncherCModFeature feat(const char* group, const char* name, const char* package, const char* id,
                               bool enabled, int stability = 0) {
    RecompLauncherCModFeature f{};
    lm_copy_text(f.group, group);
    lm_copy_text(f.name, name);
    lm_copy_text(f.package_id, package);
    lm_copy_text(f.package_name, package);
    lm_copy_text(f.package_version, "1.0");
    lm_copy_text(f.id, id);
    f.enabled = enabled;
    f.stability = stability;
    return f;
}

// Plays a host whose feature with the id look has four options and one file, while other features
// have neither. Switching features really changes the struct, whereas setting an option or a file
// just reports success.
RecompLauncherCModCallbacks feature_table(Features* host) {
    RecompLauncherCModCallbacks t{};
    t.user = host;
    t.feature_count = [](void* u) { return static_cast<int>(static_cast<Features*>(u)->features.size()); };
    t.get_feature = [](void* u, int i, RecompLauncherCModFeature* out) {
        *out = static_cast<Features*>(u)->features[static_cast<size_t>(i)];
        return 1;
    };
    t.get_feature_option = [](void*, const char*, const RecompLauncherCModFeature* f, int i,
                              RecompLauncherCModOption* out) {
        if (std::strcmp(f->id, "look") != 0) return 0;
        // A static table can be used inside a lambda that captures nothing, which the conversion
        // to a function pointer requires. Values are text whatever the kind: TRUE, 37 and smooth
        // all have to be read from strings. 37 also lies between two steps, since the range below
        // runs from 0 to 100 in tens.
        static const struct {
            const char* id;
            const char* label;
            int kind;
            const char* value;
            const char* group;
        } kOptions[] = {{"invert", "Invert vertical look", 0, "TRUE", ""},
                        {"speed", "Turn speed", 2, "37", "Feel"},
                        {"curve", "Response curve", 1, "smooth", "Feel"},
                        {"tag", "Profile name", 3, "default", "Feel"}};
        if (i < 0 || i >= 4) return 0;
        lm_copy_text(out->id, kOptions[i].id);
        lm_copy_text(out->label, kOptions[i].label);
        out->kind = kOptions[i].kind;
        lm_copy_text(out->value, kOptions[i].value);
        lm_copy_text(out->group, kOptions[i].group);
        // Filled in for every option regardless of its kind. The choice count of 2 matches the two
        // entries that get_feature_option_choice can give.
        out->min = 0;
        out->max = 100;
        out->step = 10;
        out->choice_count = 2;
        return 1;
    };
    t.get_feature_option_choice = [](void*, const char*, const RecompLauncherCModFeature*,
                                     const RecompLauncherCModOption*, int i, RecompLauncherCModChoice* out) {
        // The stored value smooth of the curve option equals the value of choice 1, so the page
        // can find the current choice by comparing values, not labels.
        lm_copy_text(out->value, i == 0 ? "linear" : "smooth");
        lm_copy_text(out->label, i == 0 ? "Linear" : "Smooth (recommended)");
        return 1;
    };
    t.set_feature_option = [](void*, const char*, const RecompLauncherCModFeature*,
                              const RecompLauncherCModOption*, const char*) { return 1; };
    // Finds the feature by id alone and ignores the package, so ids have to be unique within a
    // test. An id that is not found still returns 1.
    t.set_feature_enabled = [](void* u, const char*, const char* id, int on) {
        auto* h = static_cast<Features*>(u);
        for (size_t i = 0; i < h->features.size(); ++i)
            if (!std::strcmp(h->features[i].id, id)) {
                // Logged before the refusal is decided, so a refused call appears in the log too:
                // two- is recorded although the feature stays on.
                h->calls.push_back(std::string(id) + (on ? "+" : "-"));
                if (static_cast<int>(i) == h->refuse_at) return 0;
                h->features[i].enabled = on;
            }
        return 1;
    };
    // This fixed text is what ends up in the model's status line when a switch is refused.
    t.last_error = [](void*) { return "The host refused."; };
    t.file_count = [](void*, const char*, const RecompLauncherCModFeature* f) {
        return std::strcmp(f->id, "look") == 0 ? 1 : 0;
    };
    t.get_file = [](void*, const char*, const RecompLauncherCModFeature*, int, RecompLauncherCModFile* out) {
        lm_copy_text(out->id, "curve_table");
        lm_copy_text(out->label, "Camera curve table");
        lm_copy_text(out->path, "/home/tamsin/quillmoor/curves/soft.csv");
        lm_copy_text(out->status, "Checked: 64 points");
        out->verified = 1;
        return 1;
    };
    t.set_file = [](void*, const char*, const char*, const char*, const char*) { return 1; };
    return t;
}

// Covers the sort order, the search words and the switch for all features, including the undo
// after a refusal. No window is needed because these functions work on records and callbacks
// alone.
TEST(ModFeatures, OrderSearchAndBulkSwitchWithRollback) {
    ModFeatureListItem a{0, feat("b", "Zed", "p", "1", true)}, b{1, feat("a", "Zed", "p", "2", true)},
        c{2, feat("a", "Alpha", "q", "3", true)}, d{3, feat("a", "Alpha", "p", "4", true)};
    std::vector<ModFeatureListItem> items{a, b, c, d};
    // Sorts by group, then name, then package. Group b puts item 0 last; within group a, Alpha
    // comes before Zed, which puts item 1 third; the two Alphas are split by package, p before q,
    // which gives 3, 2, 1, 0.
    std::stable_sort(items.begin(), items.end(), mod_feature_less);
    EXPECT_EQ(items[0].index, 3);
    EXPECT_EQ(items[1].index, 2);
    EXPECT_EQ(items[2].index, 1);
    EXPECT_EQ(items[3].index, 0);
    // None of the texts holds the word, so the match comes from the stability value: 1 answers to
    // experimental and 2 does not.
    EXPECT_TRUE(mod_feature_text_matches("experimental", feat("", "Fog", "p", "f", false, 1)));
    EXPECT_FALSE(mod_feature_text_matches("experimental", feat("", "Fog", "p", "f", false, 2)));

    Features host;
    host.features = {feat("", "One", "p", "one", true), feat("", "Two", "p", "two", true),
                     feat("", "Three", "p", "three", true)};
    host.refuse_at = 1;
    RecompLauncherCModCallbacks mods = feature_table(&host);
    auto model = std::make_unique<LauncherModel>();
    model->mod_interface = &mods;
    // Feature one is switched off, two refuses, and one is switched on again, so the host ends as
    // it began and three is never called. The status line then shows the host's own error text.
    set_all_mod_features(model.get(), false);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"one-", "two-", "one+"}));
    EXPECT_TRUE(host.features[0].enabled);
    EXPECT_STREQ(model->mod_status, "The host refused.");

    // A concealed, hidden feature is not touched.
    host.calls.clear();
    host.refuse_at = -1;
    host.features[2].concealed = 1;
    // The model points at this local table, so a change to it takes effect at the next call
    // without assigning it again.
    mods.hide_concealed = 1;
    set_all_mod_features(model.get(), false);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"one-", "two-"}));
    EXPECT_STREQ(model->mod_status, "All mod features disabled. Changes apply on PLAY.");
}

// Selects the feature that has options, an author link, camera controls and a file, so one picture
// covers the richest form of the details.
TEST_F(PeripheryPages, ModFeaturesPage) {
    Features host;
    host.features = {feat("Camera", "Free look", "quill.camera", "look", true, 1),
                     feat("", "Faster text", "quill.qol", "text", true),
                     feat("Camera", "Cinematic bars", "quill.camera", "bars", false),
                     feat("Debug", "Collision view", "quill.dev", "coll", false, 2)};
    lm_copy_text(host.features[0].description, "Turn the overworld camera with the right stick.");
    // Has to match the four entries that feature_table can supply, since the option callback
    // refuses any higher index.
    host.features[0].option_count = 4;
    lm_copy_text(host.features[0].author, "Wren and Ash");
    lm_copy_text(host.features[0].links[0].name, "Ash");
    lm_copy_text(host.features[0].links[0].url, "https://example.org/ash");
    host.features[0].link_count = 1;
    host.features[0].camera_controls = 1;
    RecompLauncherCModCallbacks mods = feature_table(&host);
    model_->mod_interface = &mods;
    model_->mod_selected_feature = 0;
    const std::string shot =
        shoot("mods_features.png", [&] { draw_mod_features(model_.get(), periphery_default_theme()); });
    EXPECT_GT(colours(shot), 4);
    // The selection is an index into the host's list, not a row on the page, so it stays 0 even
    // though sorting puts the ungrouped feature ahead of this one.
    EXPECT_EQ(model_->mod_selected_feature, 0);
}

// Covers how an author text is cut into linked and plain pieces, and how a typed integer is
// brought onto an option's grid.
TEST(ModWidgets, AuthorLinksAndIntegerCommit) {
    RecompLauncherCModAuthorLink links[3]{};
    lm_copy_text(links[0].name, "Beta");
    lm_copy_text(links[0].url, "https://b");
    lm_copy_text(links[1].name, "Alpha");
    lm_copy_text(links[1].url, "https://a");
    const char* text = "Alpha and Beta and Alpha";
    // The pieces are Alpha, the joining text, Beta, the joining text and Alpha, covering bytes
    // 0-5, 5-10, 10-14, 14-19 and 19-24 with the end not included. They hold offsets into text and
    // no copies, so the text has to outlive them.
    const auto pieces = mod_author_pieces(text, links, 2);
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[0].link, 1);
    EXPECT_EQ(std::string(text + pieces[1].begin, text + pieces[1].end), " and ");
    EXPECT_EQ(pieces[2].link, 0);
    EXPECT_EQ(pieces[4].link, 1) << "a name that occurs twice is linked twice";
    // Overlapping names at one position: the earlier link in the array wins;
    // links without a url are never matched.
    lm_copy_text(links[2].name, "Alph");
    lm_copy_text(links[2].url, "https://x");
    // Alpha at index 1 and Alph at index 2 both match at position 0, and the lower index wins.
    // Once the url of link 1 is emptied below, link 2 takes over.
    EXPECT_EQ(mod_author_pieces("Alpha", links, 3)[0].link, 1);
    links[1].url[0] = '\0';
    EXPECT_EQ(mod_author_pieces("Alpha", links, 3)[0].link, 2);
    // With no links the whole text comes back as a single plain piece.
    EXPECT_EQ(mod_author_pieces("Alpha", links, 0).size(), 1u);

    RecompLauncherCModOption option{};
    option.min = 0;
    option.max = 100;
    option.step = 10;
    // Values are clamped to the range and rounded down to a step counted from min: 47 becomes 40,
    // 140 becomes 100 and -5 becomes 0.
    EXPECT_EQ(mod_integer_commit(option, 47), 40);
    EXPECT_EQ(mod_integer_commit(option, 140), 100);
    EXPECT_EQ(mod_integer_commit(option, -5), 0);
    option.min = 3;
    option.step = 0;
    // A step of 0 turns the grid off, so 47 passes through; dividing by it would not be possible.
    EXPECT_EQ(mod_integer_commit(option, 47), 47);
    option.step = 5;
    // Steps count from min and not from zero: 3 + 8 * 5 = 43, where counting from zero would give
    // 45.
    EXPECT_EQ(mod_integer_commit(option, 47), 43);
}

// A lobby held in memory: four seats, two spectator seats, a chat.
struct Room {
    // Members are kept in arrival order and carry their own slot number, so a position in this
    // vector says nothing about the seat.
    std::vector<RecompLauncherCNetplayMember> members;
    std::vector<RecompLauncherCNetplayChatLine> chat;
    std::vector<int> kicked;
    std::vector<std::string> sent;
};

Room* room(void* u) {
    return static_cast<Room*>(u);
}

// Country and has_mods are the same for everybody. Slot is the number within the whole room, where
// spectator seats follow the playing seats.
RecompLauncherCNetplayMember seat(uint32_t slot, const char* name, const char* id, bool host, bool local,
                                  bool spectator, int latency) {
    RecompLauncherCNetplayMember m{};
    m.slot = slot;
    lm_copy_text(m.name, name);
    lm_copy_text(m.account_id, id);
    m.is_host = host;
    m.is_local = local;
    m.is_spectator = spectator;
    m.latency_ms = latency;
    m.has_mods = 1;
    lm_copy_text(m.country, "NL");
    return m;
}

// Draws a room seen by its host, then the same room with the settings dialog open. The first part
// checks the seats and the chat position taken over into the model, the second what the dialog
// reads from the host.
TEST_F(PeripheryPages, LobbyRoom) {
    Room host;
    // Slot 1 is left empty, so the member index and the slot differ from the second entry on. Slot
    // 5 is the second spectator seat, because the spectators start at slot 4 and there are two of
    // them.
    host.members = {seat(0, "Tamsin", "acct-me", true, true, false, -1),
                    seat(2, "Corvin", "acct-c", false, false, false, 31),
                    seat(5, "Mira", "acct-m", false, false, true, 64)};
    RecompLauncherCNetplayChatLine hello{};
    lm_copy_text(hello.author, "Corvin");
    lm_copy_text(hello.author_id, "acct-c");
    lm_copy_text(hello.text, "Ready when you are.");
    hello.stamp = 7;
    RecompLauncherCNetplayChatLine system{};
    system.is_system = 1;
    lm_copy_text(system.text, "Mira joined as a spectator.");
    system.stamp = 8;
    host.chat = {hello, system};
    RecompLauncherCNetplayCallbacks t{};
    t.user_data = &host;
    t.in_lobby = [](void*) { return 1; };
    t.is_host = [](void*) { return 1; };
    t.seat_count = [](void*) { return 4; };
    t.member_count = [](void* u) { return static_cast<int>(room(u)->members.size()); };
    t.get_member = [](void* u, int i, RecompLauncherCNetplayMember* out) {
        *out = room(u)->members[static_cast<size_t>(i)];
        return 1;
    };
    t.spectators_enabled = [](void*) { return 1; };
    t.spectator_capacity = [](void*) { return 2; };
    t.spectator_base_slot = [](void*, int) { return 4; };
    t.kick_member = [](void* u, int slot) { room(u)->kicked.push_back(slot); };
    // Returns 0 for a line that was accepted; LobbyChat below shows that 1 leaves the line in the
    // input box.
    t.lobby_chat_send = [](void* u, const char* text) {
        room(u)->sent.push_back(text);
        return 0;
    };
    t.lobby_chat_count = [](void* u) { return static_cast<int>(room(u)->chat.size()); };
    t.lobby_chat_line = [](void* u, int i, RecompLauncherCNetplayChatLine* out) {
        *out = room(u)->chat[static_cast<size_t>(i)];
        return 1;
    };
    // The model keeps only a pointer to the profile, and a static outlives every use of it. Fields
    // that are not named in the initialiser take their defaults.
    static const LauncherSystemProfile kPsxProfile{.id = "psx", .name = "PLAYSTATION", .max_players = 4};
    model_->profile = &kPsxProfile;
    model_->netplay = &t;
    model_->np_mode = 2;
    const std::string shot =
        shoot("lobby_room.png", [&] { draw_lobby(model_.get(), periphery_default_theme()); });
    EXPECT_GT(colours(shot), 4);
    EXPECT_EQ(model_->np_lobby_seats, 4);
    EXPECT_EQ(model_->np_lobby_chat_stamp, 8u) << "the log scrolled to the newest line";

    // Lobby Settings of a LAN lobby: the address split at its last colon, the
    // public address asked once, the host's delay read once and clamped.
    t.input_delay = [](void*) { return 40; };
    model_->np_room_dialog = true;
    model_->np_in_lan_lobby = true;
    lm_copy_text(model_->np_lan_address, "192.168.1.20:7781");
    // The delay is taken from the host once and then remembered. Dropping that memory makes the
    // next draw ask again and find the callback set above.
    lobby_settings_forget_sync();
    shoot("lobby_settings.png", [&] { draw_lobby(model_.get(), periphery_default_theme()); });
    EXPECT_EQ(model_->np_input_delay, 20);
    EXPECT_STREQ(model_->np_public_ip, "Unavailable");
    EXPECT_TRUE(model_->np_public_ip_asked);
}

// P2's memory-card toggle in each state: whether a click acts, its colour
// and its tooltip.
TEST(LobbyCardToggle, StatesAndTexts) {
    // The callback cannot capture, so the setting lives in a static that the loop changes before
    // each call.
    static int allowed = 1;
    RecompLauncherCNetplayCallbacks t{};
    t.guest_cards_allowed = [](void*) { return allowed; };
    // Arguments follow the conditions for a card: whose row it is, whether the launcher can bring
    // one, whether there is one in slot 1, and whether it has been offered.
    auto member = [](bool local, bool capable, bool card, bool offered) {
        RecompLauncherCNetplayMember m{};
        lm_copy_text(m.name, "Ann");
        m.is_local = local;
        m.can_bring_card = capable;
        m.has_slot1_card = card;
        m.offers_card = offered;
        return m;
    };
    struct Case {
        // host tells whether the viewer hosts the room; the values after it are the expected
        // result.
        int allowed;
        RecompLauncherCNetplayMember m;
        bool host, in, clickable;
        NpCardToggle::Colour colour;
        const char* tooltip;
    };
    // A card is in only when guest cards are allowed and the member can bring one, has one and
    // offers it. A click acts for the local player with a card to offer or withdraw, and for the
    // host when guest cards are off. The first row meets every condition and may be switched off
    // by its owner; the second has the same card seen by another guest, so it is in but cannot be
    // clicked.
    const Case cases[] = {
        {1, member(true, true, true, true), false, true, true, NpCardToggle::Accent,
         "P2's memory card is in: Ann brings their slot-1 card and it becomes\nslot 2 for everyone this "
         "match. "
         "The host's slot-2 card is not used.\nClick to turn it off."},
        {1, member(false, true, true, true), false, true, false, NpCardToggle::Accent,
         "P2's memory card is in: Ann brings their slot-1 card and it becomes\nslot 2 for everyone this "
         "match. "
         "The host's slot-2 card is not used."},
        {1, member(false, false, false, false), true, false, false, NpCardToggle::Border,
         "Ann's launcher cannot bring a memory card (older build)."},
        {1, member(true, true, false, false), false, false, false, NpCardToggle::Border,
         "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match."},
        {1, member(false, true, false, false), true, false, false, NpCardToggle::Border,
         "Ann has no slot-1 memory card to bring."},
        {1, member(false, true, true, false), false, false, false, NpCardToggle::Text,
         "Ann has a memory card but has not offered it. Only Ann can turn\nthat on."},
        {0, member(false, true, true, true), true, false, true, NpCardToggle::Text,
         "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot choices "
         "only.\nClick to allow P2's card."},
        {0, member(true, true, false, false), false, false, false, NpCardToggle::Text,
         "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot choices "
         "only."},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        allowed = c.allowed;
        const NpCardToggle got = np_card_toggle(&t, c.m, c.host);
        EXPECT_EQ(got.in, c.in) << i;
        EXPECT_EQ(got.clickable, c.clickable) << i;
        EXPECT_EQ(got.colour, c.colour) << i;
        EXPECT_EQ(got.tooltip, c.tooltip) << i;
    }
    // The local player's own card not yet offered: the three-line hint.
    allowed = 1;
    const NpCardToggle mine = np_card_toggle(&t, member(true, true, true, false), false);
    EXPECT_TRUE(mine.clickable);
    EXPECT_EQ(mine.tooltip.rfind("Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this "
                                 "match (needed for games like",
                                 0),
              0u);
    EXPECT_EQ(std::count(mine.tooltip.begin(), mine.tooltip.end(), '\n'), 2);
    // The closing sentence is exactly 20 characters long, so this compares the end of the tooltip.
    EXPECT_EQ(mine.tooltip.substr(mine.tooltip.size() - 20), "Click to turn it on.");

    // The local card state offered to the host.
    LauncherModel model{};
    // A zeroed model has no card enabled, which gives 0. Enabling slot 1 alone is enough for 1,
    // even without a path or an inspection; the state falls back to 0 only when an inspection has
    // been made and did not find a formatted card.
    EXPECT_EQ(np_local_card_state(&model), 0);
    model.settings.memcard_enabled[0] = 1;
    EXPECT_EQ(np_local_card_state(&model), 1);
    lm_copy_text(model.settings.memcard_path[0], "/cards/one.mcd");
    model.memcard_inspected[0] = true;
    EXPECT_EQ(np_local_card_state(&model), 0) << "an inspected card that is not formatted";
    model.memcard_formatted[0] = true;
    EXPECT_EQ(np_local_card_state(&model), 1);
}

// A chat line sent: spaces trimmed, nothing sent for spaces only, the input
// kept with the failure text when the host refuses.
TEST(LobbyChat, SubmitTrimsAndKeepsARefusedLine) {
    static std::vector<std::string> sent;
    static int result = 0;
    // Statics keep their content when the tests are repeated in one process, so the list is
    // emptied at the start and result is set back at the end.
    sent.clear();
    ChatPanelIo io{};
    io.send = [](void*, const char* text) {
        sent.push_back(text);
        return result;
    };
    LauncherModel model{};
    char edit[256];
    lm_copy_text(edit, "   ");
    // A line of spaces only reports false without calling the host, but the input is cleared all
    // the same, unlike a refused line further down.
    EXPECT_FALSE(np_chat_submit(&model, io, "Chat is down.", edit));
    EXPECT_TRUE(sent.empty());
    EXPECT_STREQ(edit, "");
    lm_copy_text(edit, "  hello there  ");
    EXPECT_TRUE(np_chat_submit(&model, io, "Chat is down.", edit));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "hello there");
    EXPECT_STREQ(edit, "");
    // From here the host answers 1, which means refused. The text stays in the box so that it can
    // be sent again, and the caller's failure text goes to the status line.
    result = 1;
    lm_copy_text(edit, "again");
    EXPECT_FALSE(np_chat_submit(&model, io, "Chat is down.", edit));
    EXPECT_STREQ(edit, "again");
    EXPECT_STREQ(model.np_status, "Chat is down.");
    result = 0;
}

// Calls the drop rule directly with a snapshot of the room and reads the host calls from a log.
// The first half looks at the room as a guest in slot 1, the second as the host in slot 0.
TEST(LobbyDrops, WhatADropAsksOfTheHost) {
    struct Calls {
        std::vector<std::string> log;
        int result = 0;
    } calls;
    RecompLauncherCNetplayCallbacks t{};
    t.user_data = &calls;
    t.move_member = [](void* u, int from, int to) {
        static_cast<Calls*>(u)->log.push_back("move " + std::to_string(from) + "->" + std::to_string(to));
        return static_cast<Calls*>(u)->result;
    };
    t.request_seat = [](void* u, int slot) {
        static_cast<Calls*>(u)->log.push_back("seat " + std::to_string(slot));
        return static_cast<Calls*>(u)->result;
    };
    t.request_swap = [](void* u, int slot) {
        static_cast<Calls*>(u)->log.push_back("swap " + std::to_string(slot));
        return static_cast<Calls*>(u)->result;
    };
    // Slots 0 to 3 are playing seats and 4 to 5 spectator seats; the first two are taken. An
    // accepted drop does not change the snapshot here, so each call again starts from the same
    // seating.
    LobbySnapshot snap{};
    snap.seat_count = 4;
    snap.spectator_capacity = 2;
    snap.spectator_base = 4;
    snap.seats[0] = seat(0, "Host", "h", true, false, false, 0);
    snap.seats[1] = seat(1, "Me", "me", false, true, false, 0);
    snap.seat_present[0] = snap.seat_present[1] = true;
    auto model = std::make_unique<LauncherModel>();
    model->netplay_enabled = true;

    // Four drops give only two calls: a free seat is requested, an occupied one leads to a swap
    // request, and the other two end without asking the host.
    np_lobby_drop(model.get(), &t, snap, 1, 2);  // guest onto a free seat
    np_lobby_drop(model.get(), &t, snap, 1, 0);  // guest onto the host's seat
    np_lobby_drop(model.get(), &t, snap, 0, 3);  // a guest cannot move others
    np_lobby_drop(model.get(), &t, snap, 1, 1);  // onto itself
    EXPECT_EQ(calls.log, (std::vector<std::string>{"seat 2", "swap 0"}));

    calls.result = -1;
    // Slot 4 is the first spectator seat, shown as S1: 4 - 4 + 1. Playing seats are shown as P
    // with the slot plus one, so slot 3 further down reads P4.
    np_lobby_drop(model.get(), &t, snap, 1, 4);
    EXPECT_STREQ(model->np_status, "Could not move to S1 (seat refused by the host).");

    // The host moves others; without host_may_spectate it cannot sit among spectators.
    snap.is_host = true;
    // The local mark moves along with is_host, since the drop rules look at both who hosts and
    // whose seat is being dragged.
    snap.seats[0].is_local = 1;
    snap.seats[1].is_local = 0;
    calls.log.clear();
    calls.result = 0;
    np_lobby_drop(model.get(), &t, snap, 1, 5);
    // Refused before any call is made, so the log holds only the move of the other player and the
    // reason goes to the status line.
    np_lobby_drop(model.get(), &t, snap, 0, 4);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"move 1->5"}));
    EXPECT_STREQ(model->np_status, "This room cannot run the match with the host in the spectator table.");
    calls.result = -1;
    np_lobby_drop(model.get(), &t, snap, 1, 3);
    EXPECT_STREQ(model->np_status, "Could not move Me to P4.");
}

// A host that creates lobbies and remembers what it was given.
struct Creator {
    // create_lobby copies the texts it receives into these strings, so the checks do not depend on
    // the caller's buffers after the call. lan starts at -1, which differs from both 0 and 1 and
    // so shows that no call has come yet.
    std::string endpoint, name;
    int max = 0, lan = -1, result = 0, calls = 0;
};

// The result is read from the struct on each call, so a test can make creation fail later. The
// name check turns down exactly one word, rude, for lobby and player names alike.
RecompLauncherCNetplayCallbacks creator_table(Creator* host) {
    RecompLauncherCNetplayCallbacks t{};
    t.user_data = host;
    t.create_lobby = [](void* u, const char* name, char* endpoint, const char*,
                        const RecompLauncherCSettings*, uint8_t lan, int max) {
        auto* h = static_cast<Creator*>(u);
        ++h->calls;
        h->endpoint = endpoint;
        h->name = name;
        h->lan = lan;
        h->max = max;
        return h->result;
    };
    t.is_connected = [](void*) { return 1; };
    t.name_rejected = [](void*, const char* name) { return std::strcmp(name, "rude") == 0 ? 1 : 0; };
    return t;
}

// Prepares a model whose host dialog is ready to create a lobby. The table is a member rather than
// a local, so the model's pointer to it holds through the whole test, and it is declared before
// the model, so it is destroyed after it.
class HostLobby : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Port probes bind to loopback, the address that HeldPort's port is tested against, so a
        // taken port is recognised without any outside network.
        ASSERT_EQ(launcher_udp_set_probe_address("127.0.0.1"), 0);
        table_ = creator_table(&host_);
        model_ = std::make_unique<LauncherModel>();
        model_->netplay_enabled = true;
        model_->netplay = &table_;
        lm_copy_text(model_->np_host_ip, "127.0.0.1");
        model_->np_host_max_players = 2;
        model_->np_input_delay = 6;
        model_->np_input_prediction = 10;
        model_->np_host_dialog = true;
    }
    Creator host_;
    RecompLauncherCNetplayCallbacks table_{};
    std::unique_ptr<LauncherModel> model_;
};

// Follows the create button from its conditions through an online lobby and a LAN lobby to a
// refused name, on one model. The count of host calls stays at 1 after the first success, which
// shows that the later attempts stop before the host.
TEST_F(HostLobby, CreateButtonRulesAndPortsAreProbedOnTheBindAddress) {
    struct Case {
        const char* port;
        const char* ip;
        bool allowed;
    };
    // A leading zero is accepted, while 65536 is one past the highest port number. The last two
    // rows hold the texts shown in place of an address, with which no lobby can be created.
    for (const Case& c : {Case{"07777", "127.0.0.1", true}, Case{"65536", "127.0.0.1", false},
                          Case{"-1", "127.0.0.1", false}, Case{"", "127.0.0.1", false},
                          Case{"7777", "Detecting...", false}, Case{"7777", "Unavailable", false}}) {
        lm_copy_text(model_->np_port, c.port);
        lm_copy_text(model_->np_host_ip, c.ip);
        EXPECT_EQ(np_host_create_allowed(model_.get()), c.allowed) << c.port << " " << c.ip;
    }
    lm_copy_text(model_->np_host_ip, "127.0.0.1");

    // Online: a taken port moves to the next free one, which np_port then shows.
    const int port = launcher_udp_find_free_port(41000, 200);
    ASSERT_GT(port, 0);
    lm_copy_text(model_->np_port, std::to_string(port).c_str());
    {
        // The port is held only for this block and released at its end, so the same number can be
        // taken again for the LAN part.
        HeldPort held(port);
        np_host_create(model_.get());
    }
    ASSERT_EQ(host_.calls, 1);
    EXPECT_NE(host_.endpoint, "127.0.0.1:" + std::to_string(port));
    // The model's lobby name was never set, so the host is given the default one.
    EXPECT_EQ(host_.name, "Netplay Lobby");
    // An endpoint is address and port, so the part after the last colon must be the port now shown
    // in the dialog.
    EXPECT_EQ(std::string(model_->np_port), host_.endpoint.substr(host_.endpoint.rfind(':') + 1));
    EXPECT_FALSE(model_->np_host_dialog);
    EXPECT_NE(std::filesystem::exists(kNpNetworkSettingsPath), false);

    // LAN-only: a taken port is refused, no lobby.
    model_->np_lan_only = true;
    model_->np_host_dialog = true;
    lm_copy_text(model_->np_port, std::to_string(port).c_str());
    {
        HeldPort held(port);
        np_host_create(model_.get());
    }
    EXPECT_EQ(host_.calls, 1);
    EXPECT_EQ(
        std::string(np_host_create_status()),
        "Port " + std::to_string(port) + " is already in use. Choose a different port for this LAN lobby.");

    // The port is free again by now, so the name is what stops this attempt. Its message goes to
    // the name field's own error, not to the general status text.
    lm_copy_text(model_->np_lobby_name, "rude");
    np_host_create(model_.get());
    EXPECT_STREQ(model_->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
}

// The lobby name follows a new player name only while it still has the form built from the old
// one: Ann's Lobby becomes Bea's Lobby, but Friday games stays.
TEST_F(HostLobby, SavingANameFollowsTheLobbyName) {
    lm_copy_text(model_->settings.player_name, "Ann");
    lm_copy_text(model_->np_lobby_name, "Ann's Lobby");
    lm_copy_text(model_->np_name_edit, "Bea");
    model_->np_name_dialog = true;
    ASSERT_TRUE(np_save_player_name(model_.get()));
    EXPECT_STREQ(model_->settings.player_name, "Bea");
    EXPECT_STREQ(model_->np_lobby_name, "Bea's Lobby");
    EXPECT_FALSE(model_->np_name_dialog);
    lm_copy_text(model_->np_lobby_name, "Friday games");
    lm_copy_text(model_->np_name_edit, "Cy");
    np_save_player_name(model_.get());
    EXPECT_STREQ(model_->np_lobby_name, "Friday games");
    // A refused name leaves the saved player name as it was and reports false, so Cy remains.
    lm_copy_text(model_->np_name_edit, "rude");
    EXPECT_FALSE(np_save_player_name(model_.get()));
    EXPECT_STREQ(model_->np_name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(model_->settings.player_name, "Cy");
}

// Draws the host dialog and the name dialog one after the other. The first flag is cleared before
// the second is set, so that the two do not compete for the same frame.
TEST_F(PeripheryPages, HostLobbyDialog) {
    Creator host;
    RecompLauncherCNetplayCallbacks t = creator_table(&host);
    model_->netplay = &t;
    model_->np_host_dialog = true;
    lm_copy_text(model_->np_lobby_name, "Tamsin's Lobby");
    lm_copy_text(model_->np_host_ip, "192.168.1.20");
    lm_copy_text(model_->np_port, "7777");
    model_->np_host_max_players = 2;
    const std::string shot =
        shoot("netplay_host.png", [&] { draw_netplay_host_modal(model_.get(), periphery_default_theme()); });
    EXPECT_GT(colours(shot), 4);
    model_->np_host_dialog = false;
    model_->np_name_dialog = true;
    lm_copy_text(model_->np_name_edit, "Tamsin");
    shoot("netplay_name.png", [&] { draw_netplay_player_modal(model_.get(), periphery_default_theme()); });
}

// Shows the two questions another player can raise, a match offer and a seat swap, and checks that
// drawing them does not answer them.
TEST_F(PeripheryPages, MatchFoundAndSwapQuestion) {
    struct Host {
        // Both start at -1, which neither declining (0) nor accepting (1) would leave behind.
        int answers = -1;
        int swaps = -1;
    } host;
    RecompLauncherCNetplayCallbacks t{};
    t.user_data = &host;
    t.automatch_state = [](void*) { return 2; };
    t.get_match_offer = [](void*, RecompLauncherCNetplayMatch* out) {
        lm_copy_text(out->opponent, "Corvin");
        lm_copy_text(out->opponent_handle, "corvin");
        lm_copy_text(out->queue_label, "Ranked duels");
        lm_copy_text(out->country, "NL");
        out->latency_ms = 38;
        out->decline_seconds = 4;
        return 1;
    };
    t.answer_match_offer = [](void* u, int accept) { static_cast<Host*>(u)->answers = accept; };
    t.in_lobby = [](void*) { return 1; };
    t.incoming_swap = [](void*, char* name, int size, int* from) {
        // snprintf cuts the name to the buffer size it was given and always terminates it.
        std::snprintf(name, static_cast<size_t>(size), "Mira");
        *from = 1;
        return 1;
    };
    t.answer_swap = [](void* u, int accept) { static_cast<Host*>(u)->swaps = accept; };
    model_->netplay = &t;
    const std::string match = shoot("netplay_match_found.png", [&] {
        draw_netplay_automatch_modal(model_.get(), periphery_default_theme());
    });
    EXPECT_TRUE(model_->np_match_popup);
    EXPECT_GT(colours(match), 4);
    const std::string swap =
        shoot("lobby_swap.png", [&] { draw_lobby(model_.get(), periphery_default_theme()); });
    EXPECT_GT(colours(swap), 4);
    EXPECT_EQ(host.swaps, -1) << "the question waits for an answer";
}

// Which addresses a mod package may have opened: web pages only.
TEST(LinkOpen, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool ok;
    };
    for (const Case& c :
         {Case{"https://mods.example/page", true}, Case{"http://mods.example", true},
          Case{"HTTPS://Mods.Example/A?b=c#d", true}, Case{"https://", false},
          Case{"https:///etc/passwd", false}, Case{"file:///etc/passwd", false},
          Case{"javascript:alert(1)", false}, Case{"mods.example/page", false},
          Case{"-https://x.example", false}, Case{"https://x.example/a b", false},
          Case{"https://x.example/\n--help", false}, Case{"", false}, Case{"ftp://x.example", false}})
        EXPECT_EQ(launcher_url_openable(c.url), c.ok) << c.url;
    EXPECT_FALSE(launcher_url_openable(nullptr));
    std::string why;
    // Refused by its scheme, with the reason written to why.
    EXPECT_FALSE(launcher_open_url("file:///etc/passwd", &why));
    EXPECT_EQ(why, "only http and https links are opened");
}

// The desktop's opener gets the address as its one argument (a stand-in
// xdg-open on PATH writes what it was given); without one on PATH the
// reason says so.
class LinkOpenSpawn : public TempDirTest {};

// Puts a small script named xdg-open first on PATH and compares what it recorded with the address
// that was passed in.
TEST_F(LinkOpenSpawn, TheDesktopOpenerGetsTheAddressAsOneArgument) {
    const std::string bin = dir_ + "/bin";
    std::filesystem::create_directories(bin);
    // printf repeats its format for each argument, so the file holds the argument count and then
    // each argument, each followed by a bar. It is written under a temporary name and then
    // renamed, so the waiting loop cannot read a half-written file. $0 is the script's own path,
    // which puts the result beside it.
    write(bin + "/xdg-open",
          "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // Copied into a string because setenv may change or move the text that getenv points to.
    const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    // The system folders stay on PATH because the script itself needs mv.
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    // Holds a semicolon, an ampersand and a command substitution. A shell would act on them, so
    // their arrival unchanged shows that the address was passed on as plain text.
    const char* url = "https://mods.example/a;b&c=$(id)";
    std::string why;
    EXPECT_TRUE(launcher_open_url(url, &why)) << why;
    std::string args;
    // The opener runs on its own after launcher_open_url has returned, so the result is polled:
    // 2000 tries of 10 ms give it up to about 20 seconds.
    for (int i = 0; i < 2000 && args.empty(); ++i) {
        args = read(bin + "/xdg-open.args");
        if (args.empty()) usleep(10000);
    }
    EXPECT_EQ(args, std::string("1|") + url + "|");
    // This folder is never created, so the search of PATH finds nothing.
    setenv("PATH", (dir_ + "/empty").c_str(), 1);
    EXPECT_FALSE(launcher_open_url(url, &why));
    EXPECT_EQ(why, "no xdg-open on PATH to start the browser");
    // The environment belongs to the whole process, so the old value is put back for the tests
    // that follow.
    setenv("PATH", old_path.c_str(), 1);
}

// Covers how a file slot's record becomes a file or folder pick, and what the status line says
// after a path is stored, cleared or refused.
TEST(ModFiles, SlotPicksAndStores) {
    RecompLauncherCModFile slot{};
    lm_copy_text(slot.id, "music");
    lm_copy_text(slot.label, "Soundtrack folder");
    lm_copy_text(slot.kind, "Folder");  // capital F: a file pick
    lm_copy_text(slot.patterns, "*.ogg,,*.flac");
    ModFilePick pick = mod_file_slot_pick(slot);
    EXPECT_FALSE(pick.folder);
    // The empty entry between the two commas is dropped and the order is kept.
    EXPECT_EQ(pick.patterns, (std::vector<std::string>{"*.ogg", "*.flac"}));
    EXPECT_EQ(pick.description, nullptr);
    lm_copy_text(slot.kind, "directory");
    EXPECT_TRUE(mod_file_slot_pick(slot).folder);

    struct Host {
        std::string stored;
        int result = 1;
    } host;
    RecompLauncherCModCallbacks mods{};
    mods.user = &host;
    // Records id and path together, so one comparison shows that both reached the host:
    // music=/music.
    mods.set_file = [](void* u, const char*, const char*, const char* id, const char* path) {
        static_cast<Host*>(u)->stored = std::string(id) + "=" + path;
        return static_cast<Host*>(u)->result;
    };
    auto model = std::make_unique<LauncherModel>();
    model->mod_interface = &mods;
    RecompLauncherCModFeature feature{};
    mod_file_slot_set(model.get(), feature, slot, "/music");
    EXPECT_EQ(host.stored, "music=/music");
    EXPECT_STREQ(model->mod_status, "Soundtrack folder verified. Changes apply on PLAY.");
    // An empty path goes through the same function and counts as clearing the slot, with its own
    // message.
    mod_file_slot_set(model.get(), feature, slot, "");
    EXPECT_STREQ(model->mod_status, "Soundtrack folder selection cleared. Changes apply on PLAY.");
    host.result = 0;
    mod_file_slot_set(model.get(), feature, slot, "/x");
    // This table has no last_error callback, so the general message is used in place of a text
    // from the host.
    EXPECT_STREQ(model->mod_status, "The mod operation failed.");
}

// Takes a flag from the picture sheet through the text replacement, the font atlas and the screen,
// then looks for its red pixels in the capture. The sprite list is global, so it is reset at both
// ends.
TEST_F(PeripheryPages, FlagsBecomeGlyphsAndTextsRoundTrip) {
    emoji_sprites_reset();
    const std::string sheet = std::string(QM_PERIPHERY_SHOT_DIR) + "/test_flags.png";
    // 520 by 260 pixels over 26 by 26 cells makes each flag 20 wide and 10 high.
    write_flag_sheet(sheet.c_str(), 520, 260);
    ASSERT_EQ(recomp_emoji_flags_load(sheet.c_str()), 1);
    const char* text = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 Tamsin \xF0\x9F\x98\x80";  // US flag, smile
    char out[64];
    emoji_display(text, out, sizeof out);
    EXPECT_STREQ(out, text) << "no sprites before the first font build";

    // A size of 0 means that no font has been built yet, and texts pass through unchanged. Setting
    // it by hand does what the first font build would do.
    g_emoji_px = 18;
    emoji_display(text, out, sizeof out);
    // The two code points of the flag count as one sprite, and the smile is the other.
    ASSERT_EQ(g_emoji_sprites.size(), 2u);
    EXPECT_TRUE(g_emoji_sprites[0].ready) << "the flag comes from the sheet";
    EXPECT_FALSE(g_emoji_sprites[1].ready) << "no colour emoji renderer here";
    // The flag's eight bytes have become one three-byte character, while the smile, which has no
    // picture, keeps its own four bytes. emoji_restore below turns the replacement back, so a
    // displayed text can be stored in its original form.
    EXPECT_EQ(std::string(out).substr(3), " Tamsin \xF0\x9F\x98\x80");
    char plain[1024];
    emoji_restore(out, plain);
    EXPECT_STREQ(plain, text);
    // The replacement takes three bytes and the terminator a fourth, so nothing fits and the
    // result is empty instead of a cut character.
    char tiny[3];
    emoji_display(text, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "") << "a sprite that does not fit with the terminator ends the text";

    // The frame loop's part: glyphs registered, atlas rebuilt, pixels copied.
    ImGuiIO& io = ImGui::GetIO();
    if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();
    // Glyph space has to be registered before Build lays out the atlas, and the pixels can be
    // copied only after Build has created it. The texture on the graphics card still holds the old
    // atlas, so it is destroyed and made again before the next draw.
    emoji_register_glyphs(io.Fonts, io.Fonts->Fonts[0], 18.0f);
    io.Fonts->Build();
    emoji_copy_glyph_pixels(io.Fonts);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    // Draws a code in lower case that the sheet has, a valid one it lacks, and one that is not a
    // country code. The first is at the top left, where the pixel count below looks.
    const std::string shot = shoot("flags_glyphs.png", [&] {
        np_draw_country_flag("us", periphery_default_theme());
        ImGui::TextUnformatted("Tamsin");
        np_draw_country_flag("DE", periphery_default_theme());
        ImGui::TextUnformatted("no flag in the sheet");
        np_draw_country_flag("1x", periphery_default_theme());
        ImGui::TextUnformatted("not a code");
    });
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    int red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const unsigned char* p = px + (size_t(y) * size_t(w) + size_t(x)) * 3;
            // A comparison adds 0 or 1, so red counts the pixels with strong red and little green
            // or blue. The 60 by 40 corner keeps the rest of the page out of the count.
            red += p[0] > 200 && p[1] < 60 && p[2] < 60;
        }
    stbi_image_free(px);
    EXPECT_GT(red, 20) << "the flag's red half is drawn as a glyph";
    emoji_sprites_reset();
}

// This edition's host record gives no netplay client, no mod manager and no
// setup: with it, every periphery page and dialog draws nothing at all.
using PeripheryUnreachable = TempDirTest;

// Builds the model from a host record alone and calls each page in turn. Nothing is rendered, so
// the test needs a GUI context but no window.
TEST_F(PeripheryUnreachable, TheGbaHostRecordShowsNoneOfThePages) {
    auto host = std::make_unique<RecompLauncherCHostConfig>();
    host->title = "Quillmoor";
    host->system_name = "GAME BOY ADVANCE";
    host->system_id = "gba";
    host->uses_bios = 1;
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), nullptr, host.get(), nullptr);
    EXPECT_FALSE(model->netplay_enabled);
    EXPECT_EQ(model->mod_interface, nullptr);
    EXPECT_FALSE(model->setup_required);
    ASSERT_NE(model->profile, nullptr);
    EXPECT_STREQ(model->profile->id, "gba");

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // With no window backend, the display size and frame time have to be filled in by hand.
    io.DisplaySize = ImVec2(1100, 720);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // The pixels are not used; the call is made because it builds the font atlas, without which
    // NewFrame would stop with an assertion.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    for (uint32_t view : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        model->view = view;
        ImGui::NewFrame();
        ImGui::Begin("page");
        // Drawing a widget moves the layout cursor, so equal positions before and after mean that
        // nothing was laid out in this window. Popups have windows of their own and would not move
        // it, so they are checked separately.
        const ImVec2 before = ImGui::GetCursorPos();
        const PeripheryTheme& theme = periphery_default_theme();
        draw_netplay_mode_page(model.get(), theme);
        draw_netplay(model.get(), theme);
        draw_lobby(model.get(), theme);
        draw_mod_packages(model.get(), theme);
        draw_mod_features(model.get(), theme);
        draw_netplay_host_modal(model.get(), theme);
        draw_netplay_player_modal(model.get(), theme);
        draw_netplay_report_modal(model.get(), theme);
        draw_netplay_automatch_modal(model.get(), theme);
        draw_setup_wizard_modal(model.get(), theme);
        const ImVec2 after = ImGui::GetCursorPos();
        EXPECT_EQ(before.x, after.x) << "view " << view;
        EXPECT_EQ(before.y, after.y) << "view " << view;
        EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "view " << view;
        ImGui::End();
        // Ends the frame without producing draw data, since nothing would render it.
        ImGui::EndFrame();
    }
    ImGui::DestroyContext();
}

// Gives the wizard a set of two discs, one present and one known by name only, and checks that
// just the present one counts as ready.
TEST_F(PeripheryPages, WizardDiscSet) {
    // Disc 1 exists on disk, disc 2 only has a suggested file name.
    const std::string disc1 = std::string(QM_PERIPHERY_SHOT_DIR) + "/disc1.cue";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the wizard looks for it.
    std::ofstream(disc1) << "FILE";
    static RecompLauncherCDiscEntry entries[2];
    // The entry keeps a pointer into disc1, so that string must stay alive and unchanged while the
    // model uses the list.
    entries[0] = {1, "Disc 1 (Wyrdfall)", disc1.c_str()};
    entries[1] = {2, "", "/nowhere/Quillmoor (Disc 2).cue"};
    model_->disc_list = entries;
    model_->disc_count = 2;
    model_->setup_required = true;
    model_->setup_open = true;
    model_->system_name = "PlayStation";
    model_->title = "Quillmoor";
    model_->media_label = "disc image";
    const std::string shot =
        shoot("wizard_discs.png", [&] { draw_setup_wizard_modal(model_.get(), periphery_default_theme()); });
    EXPECT_GT(colours(shot), 4);
    EXPECT_EQ(launcher_model_discs_ready_count(model_.get()), 1);
}

}  // namespace
