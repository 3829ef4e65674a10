// The pages, footers and dialogs the router keeps for hosts that offer
// netplay and mods, on a host record that offers them (a test netplay client
// and mod table, no network): the header's Mods button, the NETPLAY button,
// the move into and out of a lobby, the netplay footer, the join dialogs and
// the PLAY hook of the mod interface. Screenshots are kept in the build
// folder for looking at; the program's own host shows none of this (its
// reference screenshots).
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame_texts.h"
#include "launcher/bios_gates.h"
#include "launcher/emoji.h"
#include "launcher/mod_records.h"
#include "launcher/netplay_actions.h"
#include "launcher/netplay_records.h"
#include "launcher/periphery/flags_widget.h"
#include "launcher/periphery/link_open.h"
#include "launcher/platform/launcher_debug.h"
#include "launcher/ui/entry.h"
#include "launcher/ui/panels.h"
#include "ui_fixture.h"

void write_flag_sheet(const char* path, int width, int height);

namespace {

namespace fs = std::filesystem;
using uitest::ScratchFolder;

struct Client {
    int in_lobby = 0;
    int joins = 0;
    int join_result = -2;
    std::string password;
    std::string url = "lobby.example:7000";
    std::string new_url;
    std::string lobby_name = "Ash's Lobby";
    std::string lobby_country;
    int listed_lobbies = 0;  // what the lobby list shows
    std::string error;       // the client's last error code
    int error_clears = 0;
    std::vector<std::pair<int, int>> card_offers;  // (has card, offer) per call
    int has_card = 0;                              // the local member's slot-1 card
    std::vector<std::string> urls_given;
};

Client* cl(void* u) {
    return static_cast<Client*>(u);
}

// What the pages drew: the client's poll, called by the pages inside the
// frame, starts the GUI's text log, which each window hands over as its
// "clipboard" text when it ends (the page, a dialog, a tooltip).
std::string g_drawn;
void collect_drawn(void*, const char* text) {
    g_drawn += text;
    g_drawn += '\n';
}
void log_drawn_texts(void*) {
    ImGui::GetIO().SetClipboardTextFn = collect_drawn;
    if (!GImGui->LogEnabled) ImGui::LogToClipboard();
}

RecompLauncherCNetplayCallbacks client_table(Client* c) {
    RecompLauncherCNetplayCallbacks np{};
    np.user_data = c;
    np.default_player_name = [](void*) -> const char* { return "Robin"; };
    np.in_lobby = [](void* u) { return cl(u)->in_lobby; };
    np.lobby_url = [](void* u) -> const char* { return cl(u)->url.c_str(); };
    // The player sits in the second seat: the player card reads "PLAYER 2 / NETPLAY".
    np.member_count = [](void*) { return 1; };
    np.get_member = [](void* u, int index, RecompLauncherCNetplayMember* out) {
        if (index != 0) return 0;
        out->slot = 1;
        out->is_local = 1;
        out->can_bring_card = cl(u)->has_card;
        out->has_slot1_card = cl(u)->has_card;
        std::snprintf(out->name, sizeof out->name, "%s", "Robin");
        return 1;
    };
    np.set_lobby_url = [](void* u, const char* url) {
        cl(u)->new_url = url;
        cl(u)->urls_given.push_back(url);
    };
    np.last_error = [](void* u) { return cl(u)->error.c_str(); };
    np.clear_error = [](void* u) {
        ++cl(u)->error_clears;
        cl(u)->error.clear();
    };
    np.set_card_offer = [](void* u, uint8_t has_card, int offer) {
        cl(u)->card_offers.push_back({has_card, offer});
    };
    np.lobby_count = [](void* u) { return cl(u)->listed_lobbies; };
    np.get_lobby = [](void* u, int index, RecompLauncherCNetplayLobby* out) {
        if (index != 0) return 0;
        std::snprintf(out->key, sizeof out->key, "%s", "lan:10.0.0.9:7777");
        std::snprintf(out->name, sizeof out->name, "%s", cl(u)->lobby_name.c_str());
        std::snprintf(out->country, sizeof out->country, "%s", cl(u)->lobby_country.c_str());
        out->locked = 1;
        out->max_players = 1;
        return 1;
    };
    np.join_lobby = [](void* u, const RecompLauncherCNetplayLobby*, const char* password, const char*) {
        ++cl(u)->joins;
        cl(u)->password = password ? password : "";
        return cl(u)->join_result;
    };
    return np;
}

struct Mods {
    int prepared = 0;
    int result = 0;
};

class PeripheryViews : public LauncherWindowTest {
protected:
    void TearDown() override {
        unsetenv("ZUD_SCRIPT");
        unsetenv("ZUD_TEST_HIDDEN");
        LauncherWindowTest::TearDown();
    }
    // Runs the frame loop on a Game Boy Advance host that also offers the
    // test netplay client and mod table; `prepare` edits the model first.
    int run(const char* script, const std::function<void(LauncherModel*)>& prepare = {},
            const std::function<void(LauncherModel*)>& check = {},
            const std::function<void(RecompLauncherCHostConfig&)>& host_edit = {}) {
        setenv("ZUD_SCRIPT", script, 1);
        setenv("ZUD_TEST_HIDDEN", "1", 1);
        LauncherPlatform p{};
        if (!launcher_platform_open(&p, "Periphery test", 1100, 880)) return -1;
        RecompLauncherCHostConfig host{};
        launcher_profile_apply(&host);
        host.title = "Quillmoor demo";
        host.offer_netplay = 1;
        host.netplay = &np_;
        host.verify_bios = uitest::verify_bios;
        if (host_edit) host_edit(host);
        RecompLauncherCSettings settings{};
        LauncherModel* m = new LauncherModel{};
        launcher_model_init(m, &settings, &host, uitest::guest("demo.gba").c_str());
        // No host record field carries a mod interface: a host sets it on the model.
        m->mod_interface = &mods_table_;
        if (prepare) prepare(m);
        const LauncherTheme theme = launcher_theme_for_system("gba");
        const int action = launcher_backend_run(&p, m, &theme);
        launcher_platform_close(&p);
        if (check) check(m);
        delete m;
        return action;
    }
    void keep(const ScratchFolder& dir, const char* name) {
        fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
        fs::copy_file(dir.path() / "screenshots" / name,
                      std::string(QM_LAUNCHER_TEST_SHOTS) + "/periphery_" + name,
                      fs::copy_options::overwrite_existing);
    }

    Client client_;
    RecompLauncherCNetplayCallbacks np_ = client_table(&client_);
    Mods mods_;
    RecompLauncherCModCallbacks mods_table_ = [this] {
        RecompLauncherCModCallbacks t{};
        t.user = &mods_;
        t.prepare_launch = [](void* u, const char*) {
            ++static_cast<Mods*>(u)->prepared;
            return static_cast<Mods*>(u)->result;
        };
        t.last_error = [](void*) -> const char* { return "Mod pack A needs a newer game."; };
        return t;
    }();
};

TEST_F(PeripheryViews, HeaderAndFooterOfferModsAndNetplay) {
    ScratchFolder dir;
    // Settings and Mods in the header; Mods opens the mods page.
    unsigned view = 0;
    run("wait:3;shot:dash.png;click:1021,47;wait:3;shot:mods.png;quit", {},
        [&](LauncherModel* m) { view = m->view; });
    EXPECT_EQ(view, 4u);
    keep(dir, "dash.png");
    keep(dir, "mods.png");
    // NETPLAY beside PLAY opens the netplay mode page.
    run("wait:3;click:769,818;wait:3;shot:mode.png;quit", {}, [&](LauncherModel* m) { view = m->view; });
    EXPECT_EQ(view, 8u);
    keep(dir, "mode.png");
}

TEST_F(PeripheryViews, PlayRunsTheModHookFirst) {
    ScratchFolder dir;
    const std::string bios = uitest::guest("bios.bin");
    auto with_bios = [&](LauncherModel* m) {
        std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s", bios.c_str());
        launcher_model_refresh_bios_status(m);
    };
    std::string status;
    EXPECT_EQ(run("wait:3;click:971,818;wait:3;shot:hook.png;quit", with_bios,
                  [&](LauncherModel* m) { status = m->status_text; }),
              2);
    EXPECT_EQ(mods_.prepared, 1);
    EXPECT_EQ(status, "Mod pack A needs a newer game.");
    keep(dir, "hook.png");
    mods_.result = 1;
    EXPECT_EQ(run("wait:3;click:971,818;wait:3;quit", with_bios), 1);
    EXPECT_EQ(mods_.prepared, 2);
}

// In a lobby the Lobby view shows by itself; out of it, the lobby list.
TEST_F(PeripheryViews, TheLobbyViewFollowsTheClient) {
    ScratchFolder dir;
    client_.in_lobby = 1;
    unsigned view = 0;
    run("wait:3;shot:lobby.png;quit", {}, [&](LauncherModel* m) { view = m->view; });
    EXPECT_EQ(view, 7u);
    keep(dir, "lobby.png");
    client_.in_lobby = 0;
    run(
        "wait:3;shot:list.png;quit", [](LauncherModel* m) { m->view = 7; },
        [&](LauncherModel* m) { view = m->view; });
    EXPECT_EQ(view, 3u);
    keep(dir, "list.png");
}

// A package table for the mods page: one installed package whose author
// line and source link name web pages (and one "link" that is a file), and
// an install that records the path it is given.
// The stand-in desktop picker of a test: PATH and QM_PICKS for the test's
// length, and no link opened for real.
class PickerStandIn {
public:
    explicit PickerStandIn(const ScratchFolder& dir) : old_path_(getenv("PATH") ? getenv("PATH") : "") {
        setenv("QM_PICKS", dir.str("picks").c_str(), 1);
        setenv("PATH", (dir.str("bin") + ":/usr/bin:/bin").c_str(), 1);
    }
    ~PickerStandIn() {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("QM_PICKS");
        g_launcher_url_opener = nullptr;
    }

private:
    std::string old_path_;
};

struct Packages {
    std::vector<std::string> installed;
    int install_result = 1;
    const char* source_url = "https://mods.example/skywell";
};

Packages* pk(void* u) {
    return static_cast<Packages*>(u);
}

RecompLauncherCModCallbacks package_table(Packages* host) {
    RecompLauncherCModCallbacks t{};
    t.user = host;
    t.package_count = [](void* u) {
        log_drawn_texts(u);  // called first thing by the packages page
        return 1;
    };
    t.get_package = [](void* u, int, RecompLauncherCModPackage* out) {
        std::snprintf(out->id, sizeof out->id, "%s", "skywell");
        std::snprintf(out->name, sizeof out->name, "%s", "Skywell Revisited");
        std::snprintf(out->version, sizeof out->version, "%s", "1.2.0");
        std::snprintf(out->author, sizeof out->author, "%s", "Wren and Local Files");
        std::snprintf(out->links[0].name, sizeof out->links[0].name, "%s", "Wren");
        std::snprintf(out->links[0].url, sizeof out->links[0].url, "%s", "https://wren.example/");
        std::snprintf(out->links[1].name, sizeof out->links[1].name, "%s", "Local Files");
        std::snprintf(out->links[1].url, sizeof out->links[1].url, "%s", "file:///etc/passwd");
        out->link_count = 2;
        std::snprintf(out->source_url, sizeof out->source_url, "%s", pk(u)->source_url);
        std::snprintf(out->license, sizeof out->license, "%s", "CC-BY-4.0");
        out->enabled = 1;
        return 1;
    };
    t.install_package = [](void* u, const char* path) {
        pk(u)->installed.push_back(path);
        return pk(u)->install_result;
    };
    t.last_error = [](void*) -> const char* { return "The package is damaged."; };
    t.package_extension = ".skypack";
    t.package_file_description = "Skywell package (.skypack)";
    return t;
}

std::vector<std::string> g_opened;
bool record_opened(const char* url) {
    g_opened.push_back(url);
    return true;
}

// The mods page of a host with a package table: "Install .skypack" opens
// the desktop's file pick (a stand-in here) for that extension and installs
// the picked file; a cancelled pick installs nothing. The author's web link
// and "Source:" link open their pages; the author's file link is drawn but
// never opened.
TEST_F(PeripheryViews, ModPackageInstallAndLinks) {
    ScratchFolder dir;
    dir.write("bin/zenity",
              "#!/bin/sh\n"
              "echo \"$*\" >> \"$QM_PICKS.log\"\n"
              "[ -s \"$QM_PICKS\" ] || exit 1\n"
              "cat \"$QM_PICKS\"\n");
    fs::permissions(dir.path() / "bin/zenity", fs::perms::owner_all);
    const std::string pack = dir.write("new.skypack", "pack");
    dir.write("picks", pack + "\n");
    const PickerStandIn picker(dir);
    Packages packages;
    mods_table_ = package_table(&packages);
    g_launcher_url_opener = record_opened;
    g_opened.clear();
    auto to_mods = [](LauncherModel* m) { m->view = 4; };
    std::string status;
    g_drawn.clear();
    run("wait:3;shot:mods_page.png;click:89,148;wait:3;shot:installed.png;quit", to_mods,
        [&](LauncherModel* m) { status = m->mod_status; });
    for (const char* text : {"Skywell Revisited\n1.2.0  [enabled]", "by: ", "Wren", " and ", "Local Files",
                             "Source: ", "Project page", "License: CC-BY-4.0", "Enabled"})
        EXPECT_NE(g_drawn.find(text), std::string::npos) << text << " in\n" << g_drawn;
    keep(dir, "mods_page.png");
    keep(dir, "installed.png");
    ASSERT_EQ(packages.installed.size(), 1u);
    EXPECT_EQ(packages.installed[0], pack);
    EXPECT_EQ(status, "Package installed. Changes apply when you press PLAY.");
    const std::string log = qmtest::TempDir::read(dir.str("picks.log"));
    EXPECT_NE(log.find("--title=Install Mod Package"), std::string::npos) << log;
    EXPECT_NE(log.find("Skywell package (.skypack) | *.skypack"), std::string::npos) << log;

    // A refused install says why; a cancelled pick does nothing.
    packages.install_result = 0;
    run("wait:3;click:89,148;wait:3;quit", to_mods, [&](LauncherModel* m) { status = m->mod_status; });
    EXPECT_EQ(packages.installed.size(), 2u);
    EXPECT_EQ(status, "The package is damaged.");
    dir.write("picks", "");
    run("wait:3;click:89,148;wait:3;quit", to_mods, [&](LauncherModel* m) { status = m->mod_status; });
    EXPECT_EQ(packages.installed.size(), 2u);
    EXPECT_EQ(status, "");

    // The links: the author's web page, the file "link" (nothing), the source.
    run("wait:3;click:406,240;wait:3;click:480,240;wait:3;click:459,266;wait:3;shot:links.png;quit", to_mods);
    keep(dir, "links.png");
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://wren.example/", "https://mods.example/skywell"}));
    // A source address that is no web address is not opened either.
    packages.source_url = "javascript:alert(1)";
    g_opened.clear();
    run("wait:3;click:459,266;wait:3;quit", to_mods);
    EXPECT_TRUE(g_opened.empty());
}

// The lobby and the lobby list take in the client's last error once (it is
// cleared at once, so the line is not renewed every frame), and the lobby
// list reads the network settings file on its first frame. A host of the
// disc family shows P2's memory-card toggle; the local P2 turns the offer
// on by clicking it, and the lobby tells the client every frame whether the
// slot-1 card could come along.
TEST_F(PeripheryViews, LobbyErrorsSettingsFileAndTheMemoryCardToggle) {
    ScratchFolder dir;
    np_.poll = log_drawn_texts;
    g_drawn.clear();
    client_.in_lobby = 1;
    client_.error = "need_players";
    std::string status;
    run("wait:3;shot:lobby_error.png;quit", {}, [&](LauncherModel* m) { status = m->np_status; });
    keep(dir, "lobby_error.png");
    EXPECT_EQ(status, "Need two players before starting.");
    EXPECT_EQ(client_.error_clears, 1);
    for (const char* text :
         {"PLAYERS", "  1 / 2 seated", "Need two players before starting.", "P1", "Open slot", "Waiting",
          "P2", "Robin", "Connected", "CHAT", "This build does not have lobby chat."})
        EXPECT_NE(g_drawn.find(text), std::string::npos) << text << " in\n" << g_drawn;
    EXPECT_EQ(g_drawn.find("memory card"), std::string::npos) << "no card toggle for this family";

    client_.in_lobby = 0;
    client_.error = "lobby_is_gone";
    dir.write("saves/netplay/network settings",
              "lobby_url=wss://lobby.saved:7001\npreferred_ip=\npreferred_port=7790\n");
    std::string port;
    g_drawn.clear();
    run(
        "wait:3;shot:list_error.png;quit", [](LauncherModel* m) { m->view = 3; },
        [&](LauncherModel* m) {
            status = m->np_status;
            port = m->np_port;
        });
    keep(dir, "list_error.png");
    EXPECT_EQ(status, "Lobby error: lobby_is_gone");
    for (const char* text : {"LOBBIES", "Lobby error: lobby_is_gone", "Lobby", "Players", "Spectators",
                             "Latency", "Join", "No lobbies yet - host one."})
        EXPECT_NE(g_drawn.find(text), std::string::npos) << text << " in\n" << g_drawn;
    EXPECT_EQ(client_.error_clears, 2);
    EXPECT_EQ(port, "7790");
    ASSERT_FALSE(client_.urls_given.empty());
    EXPECT_EQ(client_.urls_given.back(), "wss://lobby.saved:7001");

    // The disc family's lobby: Robin, the local player, sits in P2 with a
    // slot-1 card not yet offered; memory card 1 is on.
    client_.in_lobby = 1;
    client_.has_card = 1;
    auto psx = [](RecompLauncherCHostConfig& h) {
        h.system_name = "PLAYSTATION";
        h.max_players = 2;
    };
    auto card_on = [](LauncherModel* m) { m->settings.memcard_enabled[0] = 1; };
    g_drawn.clear();
    run("wait:3;shot:lobby_card.png;click:172,232;wait:2;shot:lobby_card_tip.png;quit", card_on, {}, psx);
    keep(dir, "lobby_card.png");
    keep(dir, "lobby_card_tip.png");
    ASSERT_FALSE(client_.card_offers.empty());
    EXPECT_EQ(client_.card_offers.front(), (std::pair<int, int>{1, -1}))
        << "every frame, the offer unchanged";
    int offers = 0;
    for (const auto& c : client_.card_offers) offers += c.second == 1;
    EXPECT_EQ(offers, 1) << "the click offers the card once";
    EXPECT_NE(g_drawn.find("Bring your memory card: your slot-1 card becomes slot 2 for"), std::string::npos)
        << g_drawn;
    EXPECT_NE(g_drawn.find("Click to turn it on."), std::string::npos) << g_drawn;

    // The room information of a LAN lobby: the address split at its last
    // colon, the public address asked once ("Unavailable" without the slot),
    // and the port-forwarding help on the "?" beside it.
    std::string public_ip;
    g_drawn.clear();
    run(
        "wait:3;click:722,404;wait:2;shot:room.png;quit",
        [](LauncherModel* m) {
            m->np_room_dialog = true;
            m->np_in_lan_lobby = true;
            std::snprintf(m->np_lan_address, sizeof m->np_lan_address, "%s", "192.168.1.20:7781");
        },
        [&](LauncherModel* m) { public_ip = m->np_public_ip; });
    keep(dir, "room.png");
    EXPECT_EQ(public_ip, "Unavailable");
    for (const char* text : {"ROOM", "LAN IP Address", "Port", "192.168.1.20", "7781", "Public IP Address",
                             "MATCH SETTINGS", " (set by the host)", "Manual Input Delay",
                             "Direct IP over the internet needs UDP port forwarding on your router."})
        EXPECT_NE(g_drawn.find(text), std::string::npos) << text << " in\n" << g_drawn;
    np_.poll = nullptr;
}

// A feature's file slot on the features page: "Select file" opens the
// desktop's file pick with the slot's patterns, and the picked path goes to
// the host's set_file.
TEST_F(PeripheryViews, FeatureFileSlotsPickThroughTheDesktopPicker) {
    ScratchFolder dir;
    dir.write("bin/zenity",
              "#!/bin/sh\n"
              "echo \"$*\" >> \"$QM_PICKS.log\"\n"
              "cat \"$QM_PICKS\"\n");
    fs::permissions(dir.path() / "bin/zenity", fs::perms::owner_all);
    const std::string voices = dir.write("voices.pak", "v");
    dir.write("picks", voices + "\n");
    const PickerStandIn picker(dir);
    static std::string stored;
    stored.clear();
    RecompLauncherCModCallbacks t{};
    t.feature_count = [](void* u) {
        log_drawn_texts(u);
        return 1;
    };
    t.get_feature = [](void*, int, RecompLauncherCModFeature* f) {
        std::snprintf(f->id, sizeof f->id, "%s", "voices");
        std::snprintf(f->package_id, sizeof f->package_id, "%s", "skywell");
        std::snprintf(f->name, sizeof f->name, "%s", "Voiced scenes");
        f->enabled = 1;
        return 1;
    };
    t.get_feature_option = [](void*, const char*, const RecompLauncherCModFeature*, int,
                              RecompLauncherCModOption*) { return 0; };
    t.set_feature_enabled = [](void*, const char*, const char*, int) { return 1; };
    t.set_feature_option = [](void*, const char*, const RecompLauncherCModFeature*,
                              const RecompLauncherCModOption*, const char*) { return 1; };
    t.file_count = [](void*, const char*, const RecompLauncherCModFeature*) { return 1; };
    t.get_file = [](void*, const char*, const RecompLauncherCModFeature*, int, RecompLauncherCModFile* out) {
        std::snprintf(out->id, sizeof out->id, "%s", "pack");
        std::snprintf(out->label, sizeof out->label, "%s", "Voice pack");
        std::snprintf(out->patterns, sizeof out->patterns, "%s", "*.pak,*.zip");
        out->required = 1;
        return 1;
    };
    t.set_file = [](void*, const char* package, const char* feature, const char* file, const char* path) {
        stored = std::string(package) + "/" + feature + "/" + file + "=" + path;
        return 1;
    };
    mods_table_ = t;
    std::string status;
    g_drawn.clear();
    run(
        "wait:3;shot:features.png;click:442,426;wait:3;quit", [](LauncherModel* m) { m->view = 4; },
        [&](LauncherModel* m) { status = m->mod_status; });
    for (const char* text :
         {"General", "Voiced scenes", "From skywell", "Files", "Voice pack", "Not selected", "Select file"})
        EXPECT_NE(g_drawn.find(text), std::string::npos) << text << " in\n" << g_drawn;
    keep(dir, "features.png");
    EXPECT_EQ(stored, "skywell/voices/pack=" + voices);
    EXPECT_EQ(status, "Voice pack verified. Changes apply on PLAY.");
    const std::string log = qmtest::TempDir::read(dir.str("picks.log"));
    EXPECT_NE(log.find("--title=Voice pack"), std::string::npos) << log;
    EXPECT_NE(log.find("*.pak *.zip"), std::string::npos) << log;
}

// "Player Name" after a failed sign-in says why, under the Discord button;
// the text log starts when the dialog asks the client for the sign-in state.
TEST_F(PeripheryViews, PlayerNameShowsWhyASignInFailed) {
    ScratchFolder dir;
    np_.signin_offered = [](void*) { return 1; };
    np_.begin_signin = [](void*) { return 0; };
    np_.signin_state = [](void* u) {
        log_drawn_texts(u);
        return 3;
    };
    np_.signin_error = [](void*) -> const char* { return "The sign-in page was closed."; };
    g_drawn.clear();
    run("wait:3;shot:name_failed.png;quit", [](LauncherModel* m) {
        m->view = 3;
        m->np_name_dialog = true;
    });
    keep(dir, "name_failed.png");
    for (const char* text :
         {"Sign in with Discord", "The sign-in page was closed.", "Player name", "Cancel", "Save"})
        EXPECT_NE(g_drawn.find(text), std::string::npos) << text << " in\n" << g_drawn;
}

// The players-online column of the lobby list: a right click on another
// player's name opens the player menu, whose "Moderation list..." opens the
// "Ignored & Blocked" dialog; the local player has no menu.
TEST_F(PeripheryViews, PlayersOnlineOfferThePlayerMenu) {
    ScratchFolder dir;
    static int frames = 0;
    frames = 0;
    np_.is_connected = [](void*) { return 1; };
    np_.online_count = [](void*) { return 2; };
    np_.online_player = [](void*, int index, RecompLauncherCNetplayOnlinePlayer* out) {
        std::snprintf(out->name, sizeof out->name, "%s", index == 0 ? "Robin" : "Corvin");
        std::snprintf(out->account_id, sizeof out->account_id, "%s", index == 0 ? "acct-r" : "acct-c");
        out->is_local = index == 0;
        return 1;
    };
    np_.poll = [](void*) {
        ++frames;
        if (frames == 6) launcher_debug_push_click(SDL_GL_GetCurrentWindow(), 797, 178, SDL_BUTTON_RIGHT);
        if (frames == 14) launcher_debug_push_click(SDL_GL_GetCurrentWindow(), 877, 305, SDL_BUTTON_LEFT);
    };
    bool moderation = false;
    run(
        "wait:10;shot:online_menu.png;wait:10;shot:online_moderation.png;quit",
        [](LauncherModel* m) {
            m->view = 3;
            m->np_mode = 2;
        },
        [&](LauncherModel* m) { moderation = m->np_moderation_dialog; });
    keep(dir, "online_menu.png");
    keep(dir, "online_moderation.png");
    EXPECT_TRUE(moderation);
    np_.poll = nullptr;
}

// "Host Lobby" on a client with two local addresses: the address combo
// previews the advertised entry with its label, and the port field takes
// digits only.
TEST_F(PeripheryViews, HostLobbyAddressAndPortFields) {
    ScratchFolder dir;
    np_.local_address = [](void*, int index, RecompLauncherCNetplayAddress* out) {
        if (index > 1) return 0;
        std::snprintf(out->address, sizeof out->address, "%s", index == 0 ? "192.168.1.4" : "10.0.0.2");
        std::snprintf(out->label, sizeof out->label, "%s", index == 0 ? "Wired" : "");
        return 1;
    };
    std::string port;
    run(
        "wait:3;shot:host.png;click:730,481;wait:2;text:-1.5;wait:2;shot:host_port.png;quit",
        [](LauncherModel* m) {
            m->view = 3;
            m->np_mode = 1;
            np_refresh_host_ip(m);
            m->np_host_dialog = true;
        },
        [&](LauncherModel* m) { port = m->np_port; });
    keep(dir, "host.png");
    keep(dir, "host_port.png");
    EXPECT_EQ(port, "777715");
}

// Pure red pixels of a screenshot: the left half of each flag of the test
// sheet (its right half is transparent), and nothing else of the pages.
int flag_red_pixels(const std::string& file) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 3);
    if (!px) return -1;
    int red = 0;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        red += px[i * 3] > 200 && px[i * 3 + 1] < 60 && px[i * 3 + 2] < 60;
    stbi_image_free(px);
    return red;
}

// The lobby list shows the lobby's country and a flag in its name. With a
// flag sheet loaded, the page's first frames put both flags in the sprite
// list; the loop then rebuilds the font atlas with them as colour glyphs of
// the base font and says once which emoji source it uses. A second window
// at twice the scale renders them again at the larger size. (The loop looks
// for the sheet beside the program, here the build's test folder, which
// stays untouched: the sheet is loaded from the scratch folder beforehand,
// and a failed look-up keeps a loaded sheet.)
TEST_F(PeripheryViews, FlagsOfTheLobbyListBecomeColourGlyphsOfTheFont) {
    ScratchFolder dir;
    write_flag_sheet(dir.str("flags.png").c_str(), 520, 260);
    ASSERT_EQ(recomp_emoji_flags_load(dir.str("flags.png").c_str()), 1);
    client_.listed_lobbies = 1;
    client_.lobby_country = "US";
    client_.lobby_name = "Ash's Lobby \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // and the French flag
    auto list = [](LauncherModel* m) { m->view = 3; };
    testing::internal::CaptureStderr();
    run("wait:4;shot:flags.png;quit", list);
    std::string err = testing::internal::GetCapturedStderr();
    keep(dir, "flags.png");
    const std::string line = "[vel] color emoji backend: none; flags: bundled sheet\n";
    ASSERT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << "written once";
    EXPECT_EQ(g_emoji_px, 18);
    // The flags, and the footer's Automatch symbol, which no renderer here draws.
    auto sprite = [](const char* text) -> const EmojiSprite* {
        for (const EmojiSprite& s : g_emoji_sprites)
            if (s.text == text) return &s;
        return nullptr;
    };
    const char* const flags[2] = {"\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"};
    for (const char* flag : flags) {
        const EmojiSprite* s = sprite(flag);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->ready);
        EXPECT_EQ(s->height, 18);
        EXPECT_GE(s->atlas_rect, 0) << "registered in the atlas";
    }
    ASSERT_NE(sprite("\xE2\x9A\xA1"), nullptr);
    EXPECT_EQ(sprite("\xE2\x9A\xA1")->atlas_rect, -1) << "not rendered, no glyph";
    // Each flag's red half, 18 x 18 pixels.
    EXPECT_GT(flag_red_pixels(dir.str("screenshots/flags.png")), 2 * 250);

    setenv("ZUD_FORCE_SCALE", "2", 1);
    testing::internal::CaptureStderr();
    run("wait:4;shot:flags2.png;quit", list);
    err = testing::internal::GetCapturedStderr();
    unsetenv("ZUD_FORCE_SCALE");
    keep(dir, "flags2.png");
    EXPECT_EQ(err.find("[vel] color emoji backend"), std::string::npos) << "once per process";
    EXPECT_EQ(g_emoji_px, 36);
    for (const char* flag : flags) {
        const EmojiSprite* s = sprite(flag);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->ready);
        EXPECT_EQ(s->height, 36);
    }
    EXPECT_GT(flag_red_pixels(dir.str("screenshots/flags2.png")), 2 * 1000);
}

// "Join Lobby" with a wrong password says so and stays; the right one joins
// the LAN lobby with the host's player count at least 2. "Network Settings"
// hands a new server address to the client.
TEST_F(PeripheryViews, JoinAndNetworkDialogs) {
    ScratchFolder dir;
    std::string status;
    auto join = [](LauncherModel* m) {
        m->np_selected_lobby = 0;
        m->np_join_dialog = true;
    };
    run("wait:3;text:guess;wait:2;click:609,466;wait:3;shot:join.png;quit", join,
        [&](LauncherModel* m) { status = m->np_status; });
    keep(dir, "join.png");
    EXPECT_EQ(client_.joins, 1);
    EXPECT_EQ(client_.password, "guess");
    EXPECT_EQ(status, "Incorrect password.");
    client_.join_result = 0;
    bool open = true, lan = false;
    int seats = 0;
    std::string address;
    run("wait:3;text:right;wait:2;click:609,466;wait:3;quit", join, [&](LauncherModel* m) {
        open = m->np_join_dialog;
        lan = m->np_in_lan_lobby;
        address = m->np_lan_address;
        seats = m->np_lobby_seats;
    });
    EXPECT_EQ(client_.password, "right");
    EXPECT_FALSE(open);
    EXPECT_TRUE(lan);
    EXPECT_EQ(address, "10.0.0.9:7777");
    EXPECT_EQ(seats, 2);

    run("wait:3;shot:network.png;quit", [](LauncherModel* m) {
        std::snprintf(m->np_lobby_url, sizeof m->np_lobby_url, "%s", "lobby.other:7001");
        m->np_settings_dialog = true;
    });
    keep(dir, "network.png");
    run("wait:3;shot:direct.png;quit", [](LauncherModel* m) { m->np_direct_dialog = true; });
    keep(dir, "direct.png");
    run("wait:3;shot:moderation.png;quit", [](LauncherModel* m) { m->np_moderation_dialog = true; });
    keep(dir, "moderation.png");
    run("wait:3;shot:fmv.png;quit", [](LauncherModel* m) { m->pgo_confirm = true; });
    keep(dir, "fmv.png");
    // Its Cancel ends it.
    bool asking = true;
    run(
        "wait:3;click:548,567;wait:3;quit", [](LauncherModel* m) { m->pgo_confirm = true; },
        [&](LauncherModel* m) { asking = m->pgo_confirm; });
    EXPECT_FALSE(asking);
}

}  // namespace

namespace {

// A disc host's two memory-card slots and a Nintendo 64 host's transfer
// paks, from their host records; the Game Boy Advance host has the battery
// save row only (the program's reference screenshots).
class SaveCards : public LauncherWindowTest {
protected:
    void TearDown() override {
        unsetenv("ZUD_SCRIPT");
        unsetenv("ZUD_TEST_HIDDEN");
        LauncherWindowTest::TearDown();
    }
    void run(const char* system_name, int players, const char* script, RecompLauncherCSettings* settings) {
        setenv("ZUD_SCRIPT", script, 1);
        setenv("ZUD_TEST_HIDDEN", "1", 1);
        LauncherPlatform p{};
        ASSERT_TRUE(launcher_platform_open(&p, "Save cards", 1100, 880));
        RecompLauncherCHostConfig host{};
        host.title = "Save cards";
        host.system_name = system_name;
        host.max_players = players;
        host.pak_port_count = players;
        LauncherModel* m = new LauncherModel{};
        launcher_model_init(m, settings, &host, nullptr);
        const LauncherTheme theme = launcher_theme_for_system(nullptr);
        launcher_backend_run(&p, m, &theme);
        launcher_platform_close(&p);
        launcher_model_commit(m, settings);
        delete m;
    }
    void keep(const ScratchFolder& dir, const char* name) {
        fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
        fs::copy_file(dir.path() / "screenshots" / name,
                      std::string(QM_LAUNCHER_TEST_SHOTS) + "/cards_" + name,
                      fs::copy_options::overwrite_existing);
    }
};

TEST_F(SaveCards, MemoryCardSlotsAndTransferPaks) {
    ScratchFolder dir;
    RecompLauncherCSettings s{};
    s.memcard_enabled[0] = 1;
    std::snprintf(s.memcard_path[0], sizeof s.memcard_path[0], "%s",
                  dir.write("cards/slot1.mcd", "").c_str());
    run("PLAYSTATION", 1, "wait:3;shot:memcards.png;quit", &s);
    keep(dir, "memcards.png");
    EXPECT_EQ(s.memcard_enabled[0], 1);
    // The second slot's "Enabled" box switches that slot.
    const int before = s.memcard_enabled[1];
    run("PLAYSTATION", 1, "wait:3;click:899,428;wait:3;quit", &s);
    EXPECT_NE(s.memcard_enabled[1], before);

    RecompLauncherCSettings n{};
    n.tpak_state[0] = 1;
    n.tpak_state[1] = 1;
    std::snprintf(n.tpak_rom_path[1], sizeof n.tpak_rom_path[1], "%s", dir.write("carts/red.gb", "").c_str());
    run("NINTENDO 64", 2, "wait:3;shot:tpak.png;quit", &n);
    keep(dir, "tpak.png");
    // Remove takes the cartridge out and leaves the pak on, now empty.
    run("NINTENDO 64", 2, "wait:3;click:971,534;wait:3;quit", &n);
    EXPECT_STREQ(n.tpak_rom_path[1], "");
    EXPECT_GT(n.tpak_state[1], 0);
}

}  // namespace

namespace {

// The frame loop's parts for other hosts: a NES host's camera keys are
// captured like any key (Backspace unbinds), and closing the window of a
// resumed game runs the mod interface's hook before resuming.
class FrameLoopHooks : public LauncherWindowTest {
protected:
    // Keeps a screenshot of the scratch folder in the build folder for looking at.
    static void keep_shot(const ScratchFolder& dir, const char* shot, const char* as) {
        fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
        fs::copy_file(dir.path() / "screenshots" / shot, std::string(QM_LAUNCHER_TEST_SHOTS) + "/" + as,
                      fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        unsetenv("ZUD_SCRIPT");
        unsetenv("ZUD_TEST_HIDDEN");
        unsetenv("ZUD_SMOKE_FRAMES");
        LauncherWindowTest::TearDown();
    }
    int run(RecompLauncherCHostConfig& host, const char* script,
            const std::function<void(LauncherModel*)>& prepare,
            const std::function<void(LauncherModel*)>& check) {
        if (script) setenv("ZUD_SCRIPT", script, 1);
        setenv("ZUD_TEST_HIDDEN", "1", 1);
        LauncherPlatform p{};
        if (!launcher_platform_open(&p, "Hooks", 1100, 880)) return -1;
        RecompLauncherCSettings settings{};
        LauncherModel* m = new LauncherModel{};
        launcher_model_init(m, &settings, &host, nullptr);
        if (prepare) prepare(m);
        const LauncherTheme theme = launcher_theme_for_system(nullptr);
        const int action = launcher_backend_run(&p, m, &theme);
        launcher_platform_close(&p);
        if (check) check(m);
        delete m;
        return action;
    }
};

TEST_F(FrameLoopHooks, CameraKeysAreCapturedAndBackspaceUnbinds) {
    ScratchFolder dir;
    RecompLauncherCHostConfig host{};
    host.system_name = "NINTENDO ENTERTAINMENT SYSTEM";
    host.keybinds_path = "keybinds.ini";
    auto capture = [](LauncherModel* m) {
        m->capture.camera = true;
        m->capture.camera_action = 0;
    };
    std::string label;
    bool capturing = true;
    run(host, "wait:2;key:q;wait:2;quit", capture, [&](LauncherModel* m) {
        label = m->camera_label[0];
        capturing = m->capture.camera;
    });
    EXPECT_EQ(label, "Q");
    EXPECT_FALSE(capturing);
    run(host, "wait:2;key:backspace;wait:2;quit", capture,
        [&](LauncherModel* m) { label = m->camera_label[0]; });
    EXPECT_NE(label, "Q");
}

TEST_F(FrameLoopHooks, ClosingAResumedGameRunsTheModHookThenResumes) {
    ScratchFolder dir;
    RecompLauncherCHostConfig host{};
    launcher_profile_apply(&host);
    host.resume = 1;
    Mods mods;
    RecompLauncherCModCallbacks table{};
    table.user = &mods;
    table.prepare_launch = [](void* u, const char*) {
        ++static_cast<Mods*>(u)->prepared;
        return 0;
    };
    setenv("ZUD_SMOKE_FRAMES", "2", 1);
    std::string status;
    const int action = run(
        host, nullptr, [&](LauncherModel* m) { m->mod_interface = &table; },
        [&](LauncherModel* m) { status = m->status_text; });
    EXPECT_EQ(action, 1);
    EXPECT_EQ(mods.prepared, 1);
    EXPECT_EQ(status, "The mod operation failed.");
}

}  // namespace

namespace {

// The controller view's sections for hosts that offer them: a Super
// Nintendo pad's profile buttons, the mouse section of a keyboard player,
// and the motion and 3D camera sections of a host with a gyro whose enabled
// mod asks for camera controls. Each is checked by what the frame drew,
// and against the same host without the offer.
TEST_F(FrameLoopHooks, ControllerViewSectionsOfOtherHosts) {
    ScratchFolder dir;
    uitest::FrameTexts texts;
    fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
    auto keep = [&](const char* shot, const char* as) {
        fs::copy_file(dir.path() / "screenshots" / shot, std::string(QM_LAUNCHER_TEST_SHOTS) + "/" + as,
                      fs::copy_options::overwrite_existing);
    };

    RecompLauncherCHostConfig snes{};
    snes.system_name = "SUPER NINTENDO";
    snes.config_path = "config.ini";
    snes.keybinds_path = "keybinds.ini";
    auto on_pad = [](LauncherModel* m) {
        m->settings.input_source[0] = 2;
        std::snprintf(m->settings.pad_guid[0], sizeof m->settings.pad_guid[0], "%s", "03000000aabbccdd");
        std::snprintf(m->pad_name[0], sizeof m->pad_name[0], "%s", "Test Pad");
        m->view = 2;
    };
    run(snes, "wait:3;shot:snes.png;quit", on_pad, {});
    keep("snes.png", "cfg_snes.png");
    const std::string pad_profile = texts.last();
    for (const char* label : {"Save Profile", "Rename", "Delete Profile", "Test Pad"})
        EXPECT_NE(pad_profile.find(label), std::string::npos) << label << " in\n" << pad_profile;
    // The same pad on a host whose family keeps no pad profiles.
    RecompLauncherCHostConfig gba{};
    launcher_profile_apply(&gba);
    gba.offer_deadzone = 1;
    texts.clear();
    run(gba, "wait:3;quit", on_pad, {});
    EXPECT_FALSE(texts.last().empty());
    EXPECT_FALSE(texts.shows("Delete Profile")) << texts.last();

    RecompLauncherCHostConfig gyro{};
    gyro.system_name = "NINTENDO 64";
    gyro.offer_mouse = 1;
    gyro.offer_gyro = 1;
    RecompLauncherCModCallbacks mods{};
    mods.feature_count = [](void*) { return 1; };
    mods.get_feature = [](void*, int, RecompLauncherCModFeature* f) {
        std::snprintf(f->id, sizeof f->id, "%s", "voxel");
        f->enabled = 1;
        f->camera_controls = 1;
        return 1;
    };
    auto keyboard_with_mod = [&](LauncherModel* m) {
        m->settings.input_source[0] = 1;
        m->mod_interface = &mods;
        m->view = 2;
    };
    // A window tall enough for all three sections.
    setenv("ZUD_FORCE_USABLE_BOUNDS", "1280x2000", 1);
    texts.clear();
    run(gyro, "size:1100x1500;wait:3;shot:gyro.png;quit", keyboard_with_mod, {});
    keep("gyro.png", "cfg_gyro.png");
    const std::string sections = texts.last();
    // Mouse, motion and camera sections, each by texts of its own.
    for (const char* text :
         {"Sensitivity", "Invert X", "Left click", "Gyro sensitivity", "No gyro controller detected",
          "Active while the enabled Voxel mod is running.", "Look up", "Sprites larger"})
        EXPECT_NE(sections.find(text), std::string::npos) << text << " in\n" << sections;

    // Without the offers (and with the mod's camera controls off) none of them is drawn.
    RecompLauncherCHostConfig plain{};
    plain.system_name = "NINTENDO 64";
    mods.get_feature = [](void*, int, RecompLauncherCModFeature* f) {
        std::snprintf(f->id, sizeof f->id, "%s", "voxel");
        f->enabled = 1;
        return 1;
    };
    texts.clear();
    run(plain, "size:1100x1500;wait:3;quit", keyboard_with_mod, {});
    unsetenv("ZUD_FORCE_USABLE_BOUNDS");
    const std::string bare = texts.last();
    EXPECT_FALSE(bare.empty());
    for (const char* text : {"Invert X", "Gyro sensitivity", "Look up"})
        EXPECT_EQ(bare.find(text), std::string::npos) << text << " in\n" << bare;
}

}  // namespace

namespace {

// The disc family's two binding forms: two keyboard slots per button, and
// the pad's 24 controls when the player is on a pad with a GUID.
TEST_F(FrameLoopHooks, DiscFamilyBindingForms) {
    ScratchFolder dir;
    RecompLauncherCHostConfig psx{};
    psx.system_name = "PLAYSTATION";
    psx.keybinds_path = "keybinds.ini";
    fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
    run(psx, "wait:3;shot:keys.png;quit",
        [](LauncherModel* m) {
            m->settings.input_source[0] = 1;
            m->view = 2;
        },
        {});
    fs::copy_file(dir.path() / "screenshots/keys.png",
                  std::string(QM_LAUNCHER_TEST_SHOTS) + "/cfg_psx_keys.png",
                  fs::copy_options::overwrite_existing);
    // Cross's primary slot takes the next key.
    std::string cross;
    run(
        psx, "wait:3;click:579,342;wait:2;key:c;wait:3;quit",
        [](LauncherModel* m) {
            m->settings.input_source[0] = 1;
            m->view = 2;
        },
        [&](LauncherModel* m) { cross = m->bind_label[0][6]; });
    EXPECT_EQ(cross, "C");
    run(psx, "wait:3;shot:pad.png;quit",
        [](LauncherModel* m) {
            m->settings.input_source[0] = 2;
            std::snprintf(m->settings.pad_guid[0], sizeof m->settings.pad_guid[0], "%s", "03000000aabbccdd");
            m->view = 2;
        },
        {});
    fs::copy_file(dir.path() / "screenshots/pad.png",
                  std::string(QM_LAUNCHER_TEST_SHOTS) + "/cfg_psx_pad.png",
                  fs::copy_options::overwrite_existing);
}

}  // namespace

namespace {

// The host's PLAY in the lobby: with rollback, the slowest other player at
// 130 ms gives an input delay of 7 and a prediction window of 11; without
// rollback, (130 + 32) / 33 + 3 = 7 and no prediction is set.
TEST_F(PeripheryViews, LobbyPlayDerivesTheDelayFromTheSlowestPlayer) {
    ScratchFolder dir;
    static int delay = 0, prediction = 0, starts = 0;
    client_.in_lobby = 1;
    np_.is_host = [](void*) { return 1; };
    np_.seat_count = [](void*) { return 3; };
    np_.member_count = [](void*) { return 3; };
    np_.get_member = [](void*, int index, RecompLauncherCNetplayMember* out) {
        if (index < 0 || index > 2) return 0;
        const int latency[3] = {0, 40, 130};
        out->slot = static_cast<uint32_t>(index);
        out->is_local = index == 0;
        out->is_host = index == 0;
        out->has_mods = 1;
        out->latency_ms = latency[index];
        std::snprintf(out->name, sizeof out->name, "P%d", index + 1);
        return 1;
    };
    np_.set_input_delay = [](void*, int frames) { delay = frames; };
    np_.set_input_prediction = [](void*, int frames) { prediction = frames; };
    np_.start_match = [](void*, const RecompLauncherCSettings*) { return ++starts; };
    std::string status;
    for (bool rollback : {true, false}) {
        delay = prediction = 0;
        run(
            "wait:3;shot:lobby_host.png;click:971,818;wait:3;quit",
            [&](LauncherModel* m) { m->np_rollback = rollback; },
            [&](LauncherModel* m) { status = m->np_status; });
        EXPECT_EQ(delay, 7) << rollback;
        EXPECT_EQ(prediction, rollback ? 11 : 0) << rollback;
        EXPECT_EQ(status, "Starting match\xE2\x80\xA6");
    }
    EXPECT_EQ(starts, 2);
    keep(dir, "lobby_host.png");
}

}  // namespace

namespace {

// The disc family's game card: the verdict block's headline for each verdict
// the host's disc check gives, its checklist, the "Tracks" row of a netplay
// host, and for a set of two discs the selection combo and the numbered
// browse button with the SBI suffix.
struct DiscCheck {
    static inline RecompLauncherCDiscIdentity answer{};
    static int identify(const char*, RecompLauncherCDiscIdentity* out) {
        *out = answer;
        return 1;
    }
};

RecompLauncherCHostConfig disc_host() {
    RecompLauncherCHostConfig h{};
    h.system_name = "PLAYSTATION";
    h.media_label = "Disc";
    h.identify_disc = DiscCheck::identify;
    return h;
}

TEST_F(FrameLoopHooks, GamePanelVerdictBlockOfTheDiscFamily) {
    ScratchFolder dir;
    uitest::FrameTexts texts;
    const std::string disc = dir.write("game.cue", "FILE \"game.bin\" BINARY\n");
    RecompLauncherCHostConfig host = disc_host();

    // Nothing chosen: every value a dash, no marks, no "Tracks" row.
    run(host, "wait:3;shot:verdict_none.png;quit", {}, {});
    const std::string none = texts.last();
    for (const char* text :
         {"No disc selected", "Serial", "Region", "ISO header", "SBI File", "Browse For Disc"})
        EXPECT_NE(none.find(text), std::string::npos) << text << " in\n" << none;
    EXPECT_EQ(none.find("Tracks"), std::string::npos);
    EXPECT_EQ(none.find("Disc Selection"), std::string::npos);
    EXPECT_NE(none.find("Serial\n\xE2\x80\x94\n"), std::string::npos) << none;

    struct Row {
        int verdict;
        const char* headline;
    };
    const Row rows[] = {{1, "Disc verified"},
                        {2, "Disc verified (warnings)"},
                        {3, "Disc verification failed"},
                        {0, "Disc not recognized"},
                        {7, "Disc not recognized"}};
    for (const Row& row : rows) {
        DiscCheck::answer = {};
        std::snprintf(DiscCheck::answer.serial, sizeof DiscCheck::answer.serial, "%s", "SLUS-01234");
        std::snprintf(DiscCheck::answer.region, sizeof DiscCheck::answer.region, "%s", "NTSC-U");
        DiscCheck::answer.iso_header_ok = row.verdict == 1;
        DiscCheck::answer.sbi_status = row.verdict == 1 ? 2 : 1;
        DiscCheck::answer.verdict = row.verdict;
        texts.clear();
        run(host, "wait:3;shot:verdict.png;quit",
            [&](LauncherModel* m) { launcher_model_set_rom(m, disc.c_str()); }, {});
        const std::string shown = texts.last();
        EXPECT_NE(shown.find(std::string("\n") + row.headline + "\n"), std::string::npos)
            << row.verdict << "\n"
            << shown;
        EXPECT_NE(shown.find("SLUS-01234"), std::string::npos) << shown;
        EXPECT_NE(shown.find("NTSC-U"), std::string::npos) << shown;
        EXPECT_NE(shown.find(row.verdict == 1 ? "ISO header\nOK\n" : "ISO header\nMismatch\n"),
                  std::string::npos)
            << shown;
        EXPECT_NE(shown.find(row.verdict == 1 ? "SBI File\nOK\n" : "SBI File\nMissing\n"), std::string::npos)
            << shown;
        EXPECT_EQ(shown.find("Tracks"), std::string::npos) << "no netplay, no track row";
        if (row.verdict == 1) keep_shot(dir, "verdict.png", "game_verdict_ok.png");
        if (row.verdict == 3) keep_shot(dir, "verdict.png", "game_verdict_bad.png");
    }

    // A netplay host also lists the tracks, and says why a layout is refused.
    Client client;
    RecompLauncherCNetplayCallbacks np = client_table(&client);
    host.offer_netplay = 1;
    host.netplay = &np;
    DiscCheck::answer = {};
    DiscCheck::answer.verdict = 2;
    DiscCheck::answer.track_count = 3;
    DiscCheck::answer.sbi_status = 0;
    std::snprintf(DiscCheck::answer.problem, sizeof DiscCheck::answer.problem, "%s",
                  "Track 2 is a data track; peers mount audio there.");
    texts.clear();
    run(host, "wait:3;shot:verdict_tracks.png;quit",
        [&](LauncherModel* m) { launcher_model_set_rom(m, disc.c_str()); }, {});
    keep_shot(dir, "verdict_tracks.png", "game_verdict_tracks.png");
    const std::string tracks = texts.last();
    EXPECT_NE(tracks.find("Tracks\n3\n"), std::string::npos) << tracks;
    EXPECT_NE(tracks.find("SBI File\nN/A\n"), std::string::npos) << tracks;
    EXPECT_NE(tracks.find("Track 2 is a data track"), std::string::npos) << tracks;
}

TEST_F(FrameLoopHooks, GamePanelDiscSelectionAndSbiBrowseButton) {
    ScratchFolder dir;
    uitest::FrameTexts texts;
    const std::string one = dir.write("one.cue", "x"), two = dir.write("two.cue", "x");
    static const RecompLauncherCDiscEntry kDiscs[2] = {{1, "Disc 1 (Vessel)", "one.cue"},
                                                       {2, "Disc 2 (Harbour)", "two.cue"}};
    RecompLauncherCHostConfig host = disc_host();
    host.disc_list = kDiscs;
    host.disc_count = 2;
    host.attach_sbi = [](const char*, const char*, char*, size_t, char*, size_t) { return 0; };
    DiscCheck::answer = {};
    DiscCheck::answer.verdict = 1;
    int selected = -1;
    auto second = [&](LauncherModel* m) {
        launcher_model_set_disc_path(m, 0, one.c_str());
        launcher_model_set_disc_path(m, 1, two.c_str());
        launcher_model_select_disc(m, 1);
    };
    run(host, "wait:3;shot:discs.png;quit", second, [&](LauncherModel* m) { selected = m->disc_selected; });
    keep_shot(dir, "discs.png", "game_disc_set.png");
    const std::string shown = texts.last();
    EXPECT_EQ(selected, 1);
    EXPECT_NE(shown.find("Disc Selection\nDisc 2 (Harbour)\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Browse For Disc 2 / SBI"), std::string::npos) << shown;
}

}  // namespace

namespace {

// Where the offer's two buttons stand on the 1100 x 880 window.
#define QM_MSU1_PATCH "222,636"
#define QM_MSU1_SKIP "222,688"

// A Super Nintendo host's MSU-1 offer under the game card: its texts, then
// "Patch ROM" writing the patched copy beside the game and choosing it, and
// "Skip (Play Unpatched)" putting the offer away.
TEST_F(FrameLoopHooks, GamePanelMsu1Offer) {
    ScratchFolder dir;
    uitest::FrameTexts texts;
    const std::string rom = dir.write("game.sfc", std::string(512, '\x11'));
    // IPS: three bytes at offset 16 become "MSU".
    const std::string ips = dir.write("msu1.ips", std::string("PATCH\x00\x00\x10\x00\x03MSUEOF", 16));
    RecompLauncherCHostConfig host{};
    host.system_name = "SUPER NINTENDO";
    host.offer_msu1 = 1;
    host.msu1_patch_path = ips.c_str();
    auto offered = [&](LauncherModel* m) {
        launcher_model_set_rom(m, rom.c_str());
        m->msu1_offered = true;  // the host's digest list is not this test's ROM
    };
    struct Case {
        const char* script;
        bool patched;
    };
    const Case cases[] = {{"wait:3;shot:msu1.png;quit", false},
                          {"wait:3;click:" QM_MSU1_PATCH ";wait:3;quit", true},
                          {"wait:3;click:" QM_MSU1_SKIP ";wait:3;quit", false}};
    for (const Case& c : cases) {
        bool offer_left = true, dismissed = false;
        std::string chosen;
        texts.clear();
        run(host, c.script, offered, [&](LauncherModel* m) {
            offer_left = m->msu1_offered;
            dismissed = m->msu1_dismissed;
            chosen = m->rom_path;
        });
        // The third frame: the card has taken the offer's height by then.
        ASSERT_GE(texts.frames().size(), 3u);
        const std::string first = texts.frames()[2];
        for (const char* text :
             {"MSU-1 patch available",
              "An MSU-1 patch exists for this game. Patch a copy beside your ROM (the original is",
              "Patch ROM", "Skip (Play Unpatched)"})
            EXPECT_NE(first.find(text), std::string::npos) << text << " in\n" << first;
        if (std::string(c.script).find("click") == std::string::npos) {
            keep_shot(dir, "msu1.png", "game_msu1_offer.png");
            continue;
        }
        EXPECT_FALSE(offer_left) << c.script;
        EXPECT_TRUE(dismissed) << c.script;
        EXPECT_FALSE(texts.shows("MSU-1 patch available")) << c.script;
        if (c.patched) {
            EXPECT_EQ(chosen, dir.str("game.msu1.sfc"));
            std::ifstream in(dir.str("game.msu1.sfc"), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_EQ(bytes.size(), 512u);
            EXPECT_EQ(bytes.substr(16, 3), "MSU");
            fs::remove(dir.str("game.msu1.sfc"));
        } else {
            EXPECT_EQ(chosen, rom);
            EXPECT_FALSE(fs::exists(dir.str("game.msu1.sfc")));
        }
    }
}

}  // namespace

namespace {

// The game card's browse label and dialog title for each media label, disc
// number and SBI offer.
TEST(GameBrowseTexts, MediaDiscNumberAndSbiSuffix) {
    static const RecompLauncherCDiscEntry kDiscs[2] = {{1, "", "a.cue"}, {2, "", "b.cue"}};
    struct Case {
        const char* media;
        int discs;     // entries of the host's disc list
        int selected;  // disc chosen, -1 none
        bool sbi;
        const char* label;
        const char* title;
    };
    const Case cases[] = {
        {nullptr, 0, -1, false, "Browse For ROM", "Select ROM"},
        {"", 0, -1, false, "Browse For ROM", "Select ROM"},
        {"Disc", 2, 1, false, "Browse For Disc 2", "Select Disc 2"},
        {"Disc", 2, 1, true, "Browse For Disc 2 / SBI", "Select Disc 2"},
        {"Disc", 0, -1, true, "Browse For Disc / SBI", "Select Disc / SBI"},
        {"Disc", 1, 0, false, "Browse For Disc", "Select Disc"},
    };
    for (const Case& c : cases) {
        RecompLauncherCHostConfig host{};
        host.system_name = "PLAYSTATION";
        host.media_label = c.media;
        host.disc_list = c.discs ? kDiscs : nullptr;
        host.disc_count = c.discs;
        if (c.sbi) host.attach_sbi = [](const char*, const char*, char*, size_t, char*, size_t) { return 0; };
        RecompLauncherCSettings settings{};
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), &settings, &host, nullptr);
        if (c.selected >= 0) launcher_model_select_disc(m.get(), c.selected);
        char label[48], title[64];
        game_browse_texts(m.get(), label, sizeof label, title, sizeof title);
        EXPECT_STREQ(label, c.label) << c.label;
        EXPECT_STREQ(title, c.title) << c.title;
    }
}

}  // namespace

namespace {

// The setup wizard of a disc host that offers netplay, through the frame
// loop: the disc note with its redumper link (opened through xdg-open with
// the address as its one argument), the game card's verdict block under the
// media step, the warning for a picked track image, and the finish button's
// hover text while the disc's track layout is not accepted.
TEST_F(FrameLoopHooks, SetupWizardOfADiscHost) {
    ScratchFolder dir;
    uitest::FrameTexts texts;
    // A stand-in for the desktop's opener that writes down its arguments.
    const std::string opener =
        dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.args\"\n");
    fs::permissions(opener, fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.str("bin") + ":" + old_path).c_str(), 1);
    const std::string track = dir.write("game (Track 1).BIN", std::string(2352, '\0'));

    Client client;
    RecompLauncherCNetplayCallbacks np = client_table(&client);
    RecompLauncherCHostConfig host = disc_host();
    host.setup_required = 1;
    host.offer_netplay = 1;
    host.netplay = &np;
    DiscCheck::answer = {};
    DiscCheck::answer.verdict = 1;
    DiscCheck::answer.track_count = 0;
    auto picked = [&](LauncherModel* m) {
        launcher_model_set_rom(m, track.c_str());
        m->setup_open = true;
    };
    run(host, "wait:3;shot:wizard.png;quit", picked, {});
    keep_shot(dir, "wizard.png", "wizard_disc_host.png");
    const std::string page = texts.last();
    for (const char* text :
         {"First-run setup", "Setup required", "1. Disc image", "redumper. A single-track", "Open redumper",
          "Disc verified", "Serial", "You picked a track image (.BIN).", "Continue to launcher"})
        EXPECT_NE(page.find(text), std::string::npos) << text << " in\n" << page;

    // The disabled finish button says why; the link starts the opener.
    texts.clear();
    run(host, "wait:3;click:363,702;wait:3;click:305,398;wait:3;quit", picked, {});
    bool hinted = false;
    for (const std::string& frame : texts.frames())
        hinted = hinted || frame.find("Disc mount / track layout not accepted") != std::string::npos;
    EXPECT_TRUE(hinted);
    const std::string args = dir.str("bin/xdg-open.args");
    auto written = [&] {
        std::ifstream f(args);
        const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return std::count(all.begin(), all.end(), '\n') >= 2;
    };
    for (int i = 0; i < 1000 && !written(); ++i) SDL_Delay(10);
    std::ifstream in(args);
    std::string count, url;
    std::getline(in, count);
    std::getline(in, url);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(url, "https://github.com/superg/redumper");
    setenv("PATH", old_path.c_str(), 1);
}

}  // namespace

namespace {

// The launcher entry marks a Super Nintendo host by its system name in any
// case (and no longer name): its skip notice then names that host's own
// SkipLauncher key, every other host's the [Launcher] section's key.
TEST_F(FrameLoopHooks, EntryMarksSuperNintendoHostsInAnyCase) {
    struct Case {
        const char* name;
        bool snes;
    };
    const Case cases[] = {{"SUPER NINTENDO", true},
                          {"Super Nintendo", true},
                          {"super nintendo", true},
                          {"SUPER NINTENDO 2", false},
                          {"GAME BOY ADVANCE", false}};
    for (const Case& c : cases) {
        ScratchFolder dir;
        uitest::FrameTexts texts;
        setenv("ZUD_SCRIPT", "wait:3;click:40,818;wait:3;quit", 1);
        setenv("ZUD_TEST_HIDDEN", "1", 1);
        RecompLauncherCHostConfig host{};
        host.system_name = c.name;
        host.config_path = "config.ini";
        RecompLauncherCSettings settings{};
        char effective[64] = "";
        recomp_launcher_run_window("Entry", &settings, &host, ".", nullptr, effective, sizeof effective);
        const std::string shown = texts.last();
        EXPECT_NE(shown.find("The launcher will no longer appear"), std::string::npos) << c.name << "\n"
                                                                                       << shown;
        EXPECT_EQ(shown.find("\"SkipLauncher = 0\" in config.ini") != std::string::npos, c.snes) << c.name;
        EXPECT_EQ(shown.find("\"skip_launcher = 0\" under [Launcher]") != std::string::npos, !c.snes)
            << c.name;
    }
}

}  // namespace

namespace {

// A disc host with eight players and memory cards: the player cards keep to
// their own scrolling part of the right column, so the memory cards below
// them stay on screen.
TEST_F(FrameLoopHooks, DashboardOfEightPlayersKeepsTheSavePanelInView) {
    ScratchFolder dir;
    uitest::FrameTexts texts;
    RecompLauncherCHostConfig host = disc_host();
    host.max_players = 8;
    run(host, "wait:3;shot:eight.png;quit", [](LauncherModel* m) { m->settings.multitap = 1; }, {});
    keep_shot(dir, "eight.png", "dashboard_eight_players.png");
    const std::string shown = texts.last();
    for (const char* text : {"Configure", "Memory Card 1", "Memory Card 2"})
        EXPECT_NE(shown.find(text), std::string::npos) << text << " in\n" << shown;
}

}  // namespace

namespace {

// Where "Optimize FMV Playback" stands on the 1100 x 880 settings page.
#define QM_PGO_BUTTON "668,622"

// A disc host that can rebuild with profile-guided optimisation: the system
// panel explains it and offers "Optimize FMV Playback", disabled with its
// reason until a disc is chosen; pressed, it asks for confirmation.
TEST_F(FrameLoopHooks, SystemPanelOffersFmvOptimisationOfADiscHost) {
    ScratchFolder dir;
    uitest::FrameTexts texts;
    const std::string disc = dir.write("game.cue", "FILE \"game.bin\" BINARY\n");
    RecompLauncherCHostConfig host = disc_host();
    host.uses_bios = 1;
    host.optimize_fmv = [](const char*, char*, size_t, char*, size_t, void (*)(void*, float, const char*),
                           void*) { return 1; };
    auto settings_page = [](LauncherModel* m) { m->view = 1; };
    run(host, "wait:3;shot:pgo.png;click:" QM_PGO_BUTTON ";wait:60;quit", settings_page, {});
    keep_shot(dir, "pgo.png", "system_pgo.png");
    bool hinted = false, train = false;
    for (const std::string& f : texts.frames()) {
        hinted = hinted || f.find("Select a disc image first.") != std::string::npos;
        train = train || f.find("Train this PC on the intro FMV") != std::string::npos;
    }
    EXPECT_TRUE(train);
    EXPECT_TRUE(hinted);
    bool asked = false;
    texts.clear();
    run(
        host, "wait:3;click:" QM_PGO_BUTTON ";wait:3;quit",
        [&](LauncherModel* m) {
            m->view = 1;
            launcher_model_set_rom(m, disc.c_str());
        },
        [&](LauncherModel* m) { asked = m->pgo_confirm; });
    EXPECT_TRUE(asked);
}

}  // namespace
