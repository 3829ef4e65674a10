// UDP probes (loopback only), the moderation list, the mod list filters and
// the netplay actions against a test callback table: no network, no downloads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_records.h"
#include "launcher/mod_records.h"
#include "launcher/moderation.h"
#include "launcher/netplay_actions.h"
#include "launcher/netplay_records.h"
#include "launcher/udp_probe.h"
#include "support/held_port.h"
#include "support/temp_dir.h"

namespace {

using qmtest::HeldPort;

// Probes go to a stored address, which is set to loopback here so that ports are tested on this
// machine only. If the address is refused, the assert stops the test before it opens a socket
// elsewhere.
class UdpProbe : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(launcher_udp_set_probe_address("127.0.0.1"), 0); }
};

TEST_F(UdpProbe, ProbesBindTheAddressTheyReport) {
    // A text that is not an address is refused and the earlier one stays in force, so a bad
    // setting cannot move the probes.
    EXPECT_EQ(launcher_udp_set_probe_address("not an address"), -1);
    EXPECT_STREQ(launcher_udp_probe_address(), "127.0.0.1");
    // Both ends lie outside the usable range 1 to 65535. Port 0 must not be probed, since binding
    // it asks the system to pick some port and would succeed.
    EXPECT_EQ(launcher_udp_port_available(0), 0);
    EXPECT_EQ(launcher_udp_port_available(65536), 0);

    // The arguments are the first port and how many to try, here 40000 to 40199. The wide range
    // leaves room for ports that other programs hold.
    const int free_port = launcher_udp_find_free_port(40000, 200);
    ASSERT_GT(free_port, 0);
    EXPECT_EQ(launcher_udp_port_available(free_port), 1);
    {
        // The port is held only until the end of this block; the check after it needs the socket
        // closed again.
        HeldPort held(free_port);
        ASSERT_GE(held.fd, 0);
        EXPECT_EQ(launcher_udp_port_available(free_port), 0);
        // The search starts on the held port itself and has to step past it. If 40000 is held, the
        // answer is one of 40001 to 40007.
        const int next = launcher_udp_find_free_port(free_port, 8);
        EXPECT_GT(next, free_port);
    }
    EXPECT_EQ(launcher_udp_port_available(free_port), 1) << "a probe leaves no socket open";

    // Near the top of the range only the ports up to 65535 are tried.
    std::vector<std::unique_ptr<HeldPort>> top;
    // Six ports are held and stay held as long as the vector lives. Whether a bind here succeeded
    // is not checked: a port that another program already has is just as unavailable to the
    // search. The 32 tries asked for would run to 65561 without the limit.
    for (int p = 65530; p <= 65535; ++p) top.push_back(std::make_unique<HeldPort>(p));
    EXPECT_EQ(launcher_udp_find_free_port(65530, 32), -1);
}

// The guest's bind text is the probe address, a colon and a free port from 7778 to 7809. The test
// reads the port back out of the text, then takes the whole range to see the failure.
TEST_F(UdpProbe, GuestBindText) {
    char out[64];
    char small[15];
    std::vector<std::unique_ptr<HeldPort>> held;
    // Other programs may hold the whole range on the test machine. In that case the checks on the
    // text are skipped, and the failure check at the end still runs.
    if (launcher_udp_prepare_guest_bind(out, sizeof out) == 0) {
        EXPECT_EQ(std::string(out).rfind("127.0.0.1:", 0), 0u) << out;
        const int port = launcher_endpoint_port(out);
        EXPECT_GE(port, 7778);
        EXPECT_LE(port, 7809);
        EXPECT_EQ(launcher_udp_prepare_guest_bind(small, sizeof small), -1);
        EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);
    }
    // Takes all 32 ports of the guest range. With none left the call returns -1 instead of going
    // on to a port outside the range.
    for (int p = 7778; p <= 7809; ++p) held.push_back(std::make_unique<HeldPort>(p));
    EXPECT_EQ(launcher_udp_prepare_guest_bind(out, sizeof out), -1);
}

TEST(Endpoint, PortTextTable) {
    struct Case {
        const char* text;
        int port;
    };
    // The port is read after the last colon, so a:b:1234 gives 1234. Digits count up to the first
    // other character, so h:99x gives 99. A missing, zero or too large port gives 7777, and so
    // does a text without a colon.
    const Case reads[] = {{"10.0.0.2:7780", 7780}, {"host:", 7777}, {"host:70000", 7777}, {"a:b:1234", 1234},
                          {"nocolon", 7777},       {"", 7777},      {"h:99x", 99},        {"h:0", 7777}};
    for (const Case& c : reads) EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << c.text;
    EXPECT_EQ(launcher_endpoint_port(nullptr), 7777);

    struct SetCase {
        const char* before;
        size_t room;
        int port;
        int result;
        const char* after;
    };
    const SetCase sets[] = {
        {"10.0.0.2:7777", 96, 7780, 0, "10.0.0.2:7780"},  {":7777", 96, 7780, 0, "0.0.0.0:7780"},
        {"10.0.0.2", 96, 7780, 0, "10.0.0.2:7780"},       {"10.0.0.2:7777", 96, 0, -1, "10.0.0.2:7777"},
        {"10.0.0.2:7777", 10, 7780, -1, "10.0.0.2:7777"}, {"h", 3, 7780, -1, "h"}};
    for (const SetCase& c : sets) {
        // The array is always 96 bytes; only the room passed to the call is smaller. A write past
        // that room would therefore change the text that is compared, not other memory.
        char text[96];
        std::snprintf(text, sizeof text, "%s", c.before);
        EXPECT_EQ(launcher_endpoint_set_port(text, c.room, c.port), c.result) << c.before;
        EXPECT_STREQ(text, c.after) << c.before;
    }
}

// The moderation list is process-wide like the binding stores, so it is forgotten before each
// test; entries from an earlier test would otherwise change the counts.
class Moderation : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        recomp_moderation_forget_for_testing();
    }
};

TEST_F(Moderation, FileRoundTripAndLookups) {
    // An entry can be set before a load, but the list has no folder yet, so saving fails. The load
    // then replaces the list: early is not among the four entries counted below.
    recomp_moderation_set("early", "x", 1);
    EXPECT_EQ(recomp_moderation_save(), -1) << "no save before a load";
    write("moderation.ini",
          "# c\n[Ignored]\nskipped = A\n[ignored]\n  id1 = Alice  \r\nid2 =\n= nokey\n"
          "[blocked]\nid3\n" +
              std::string(39, 'k') + " = ok\n" + std::string(40, 'l') + " = dropped\n");
    ASSERT_EQ(recomp_moderation_load(dir_.c_str()), 0);
    // The four are id1, id2, id3 and the id of 39 characters. Left out are the entry under
    // [Ignored], since section names match exactly, the line with no id, and the id of 40
    // characters, which is one too long. A missing label or equals sign does not drop an entry.
    EXPECT_EQ(recomp_moderation_count(), 4);
    EXPECT_EQ(recomp_moderation_level("skipped"), 0);
    EXPECT_EQ(recomp_moderation_level("id1"), 1);
    // Level 2 includes level 1: a blocked player also counts as ignored, while id1, which is only
    // ignored, does not count as blocked.
    EXPECT_EQ(recomp_moderation_is_ignored("id3"), 1);
    EXPECT_EQ(recomp_moderation_is_blocked("id3"), 1);
    EXPECT_EQ(recomp_moderation_is_blocked("id1"), 0);
    EXPECT_EQ(recomp_moderation_level("ID1"), 0);
    char id[40], label[64];
    int level = 0;
    // Entries keep the order of the file, so index 0 is id1. Its label comes back without the
    // spaces and the carriage return around it.
    ASSERT_EQ(recomp_moderation_get(0, id, sizeof id, label, sizeof label, &level), 1);
    EXPECT_STREQ(label, "Alice");
    // With four entries the last index is 3, so 4 returns 0. A null label with size 0 is allowed
    // when only the id is wanted.
    EXPECT_EQ(recomp_moderation_get(4, id, sizeof id, nullptr, 0, &level), 0);

    // Setting a level saves the file at once, which is why it can be read below without a call to
    // save. Level 0 removes the entry.
    recomp_moderation_set("id2", "", 2);  // ignored -> blocked
    recomp_moderation_set("id1", nullptr, 0);
    const std::string saved = read("moderation.ini");
    // The fixed header alone is 561 bytes, as the next test shows, so a larger file means that
    // entries were written after it.
    EXPECT_EQ(saved.size() > 561 && saved.compare(0, 11, "# Players y") == 0, true);
    EXPECT_NE(saved.find("\n[blocked]\n"), std::string::npos);
    // With id2 moved and id1 removed, nobody is ignored any more, and a section without entries is
    // not written.
    EXPECT_EQ(saved.find("\n[ignored]\n"), std::string::npos);
    recomp_moderation_forget_for_testing();
    recomp_moderation_load(dir_.c_str());
    EXPECT_EQ(recomp_moderation_count(), 3);
    EXPECT_EQ(recomp_moderation_level("id2"), 2);
}

TEST_F(Moderation, RemovalOrderAndBlockedList) {
    // The folder holds no file yet, but the load is still needed: it tells the list where its
    // later changes are to be saved.
    recomp_moderation_load(dir_.c_str());
    EXPECT_EQ(recomp_moderation_blocked_list(nullptr, 0), 0u);
    recomp_moderation_set("aaaa", "A", 2);
    recomp_moderation_set("bbbb", "B", 2);
    recomp_moderation_set("cccc", "C", 1);
    char out[16];
    // The return value is the full length, aaaa;bbbb or 9 characters, whatever the room. A room of
    // 8 would hold 7 characters, but an id is never cut, so only aaaa is written. A caller can ask
    // with a null buffer first and then pass the length plus one.
    EXPECT_EQ(recomp_moderation_blocked_list(out, 8), 9u);
    EXPECT_STREQ(out, "aaaa");
    EXPECT_EQ(recomp_moderation_blocked_list(out, 10), 9u);
    EXPECT_STREQ(out, "aaaa;bbbb");
    // Not even the first id fits with its terminator, so the result is an empty string, not part
    // of an id.
    EXPECT_EQ(recomp_moderation_blocked_list(out, 4), 9u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(recomp_moderation_blocked_list(nullptr, 0), 9u);
    // The order before is aaaa, bbbb, cccc. Removing index 0 moves cccc there and leaves bbbb at
    // index 1, so an index kept from before a removal may name another player.
    recomp_moderation_set("aaaa", nullptr, 0);
    char id[40];
    recomp_moderation_get(0, id, sizeof id, nullptr, 0, nullptr);
    EXPECT_STREQ(id, "cccc") << "the last entry moves into the removed one's place";
    recomp_moderation_get(1, id, sizeof id, nullptr, 0, nullptr);
    EXPECT_STREQ(id, "bbbb");
    recomp_moderation_set("bbbb", nullptr, 0);
    recomp_moderation_set("cccc", nullptr, 0);
    EXPECT_EQ(read("moderation.ini").size(), 561u) << "no entries: only the header";
}

// A host mod manager held in memory.
struct FakeMods {
    std::vector<RecompLauncherCModFeature> features;
    std::vector<std::string> installed;
    // Null means that the host has no text of its own, and the launcher then shows its general
    // failure message.
    const char* error = nullptr;
    // Makes both install_package and prepare_launch return 0.
    bool refuse = false;
};

// Starts from a zeroed record, so fields not set here are empty, and snprintf keeps the package id
// terminated even if it has to be cut.
RecompLauncherCModFeature feature(const char* package, bool concealed, bool enabled) {
    RecompLauncherCModFeature f{};
    std::snprintf(f.package_id, sizeof f.package_id, "%s", package);
    f.concealed = concealed;
    f.enabled = enabled;
    return f;
}

// The lambdas capture nothing, as they must to become plain function pointers; the host reaches
// them through the user field. The table only borrows the host, which must outlive it. Slots not
// filled here stay null and stand for features the host does not offer.
RecompLauncherCModCallbacks mod_table(FakeMods* host) {
    RecompLauncherCModCallbacks t{};
    t.user = host;
    t.feature_count = [](void* u) { return static_cast<int>(static_cast<FakeMods*>(u)->features.size()); };
    // The index is used as it comes, so a caller has to stay below feature_count.
    t.get_feature = [](void* u, int i, RecompLauncherCModFeature* out) {
        *out = static_cast<FakeMods*>(u)->features[static_cast<size_t>(i)];
        return 1;
    };
    t.install_package = [](void* u, const char* path) {
        auto* h = static_cast<FakeMods*>(u);
        if (h->refuse) return 0;
        h->installed.push_back(path);
        return 1;
    };
    t.last_error = [](void* u) { return static_cast<FakeMods*>(u)->error; };
    t.prepare_launch = [](void* u, const char*) { return static_cast<FakeMods*>(u)->refuse ? 0 : 1; };
    return t;
}

TEST(ModFilters, ConcealedFeaturesAndPackages) {
    FakeMods host;
    host.features = {feature("pkg", true, false)};
    RecompLauncherCModCallbacks mods = mod_table(&host);
    EXPECT_EQ(launcher_mod_feature_listed(&mods, &host.features[0]), 0);
    // By default a package is listed even when its only feature is concealed, switched off and so
    // not listed itself.
    EXPECT_EQ(launcher_mod_package_listed(&mods, "pkg"), 1);
    // A concealed feature that is switched on shows up as long as hide_concealed is off, so the
    // player can see what is active.
    host.features[0].enabled = 1;
    EXPECT_EQ(launcher_mod_feature_listed(&mods, &host.features[0]), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&mods), 1);

    // With this switch on, being enabled no longer helps: the feature disappears, and its package
    // goes too because it has no listed feature left.
    mods.hide_concealed = 1;
    EXPECT_EQ(launcher_mod_feature_concealed(&mods, &host.features[0]), 1);
    EXPECT_EQ(launcher_mod_feature_listed(&mods, &host.features[0]), 0);
    EXPECT_EQ(launcher_mod_package_listed(&mods, "pkg"), 0);
    EXPECT_EQ(launcher_mod_package_listed(&mods, "other"), 1) << "a package without features is listed";
    // One visible feature brings the whole package back, but the count stays at 1 because the
    // concealed feature is still left out. The push may move the vector's storage, so a pointer to
    // an element must be taken again afterwards.
    host.features.push_back(feature("pkg", false, false));
    EXPECT_EQ(launcher_mod_package_listed(&mods, "pkg"), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&mods), 1);

    // Without a table there is no hide_concealed switch, so the usual rule applies and an enabled
    // concealed feature is listed. The count is 0, since there is no host to ask.
    const RecompLauncherCModFeature hidden_on = feature("p", true, true);
    EXPECT_EQ(launcher_mod_feature_listed(nullptr, &hidden_on), 1);
    EXPECT_EQ(launcher_mod_feature_concealed(nullptr, &hidden_on), 0);
    EXPECT_EQ(launcher_mod_package_listed(nullptr, "p"), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
    EXPECT_EQ(launcher_mod_feature_listed(&mods, nullptr), 0);
}

TEST(ModActions, InstallAndLaunchGoThroughTheHost) {
    FakeMods host;
    RecompLauncherCModCallbacks mods = mod_table(&host);
    auto model = std::make_unique<LauncherModel>();
    EXPECT_TRUE(launcher_mod_prepare_launch(model.get(), "rom.gba", false)) << "no interface: Play goes on";
    model->mod_interface = &mods;
    // An empty extension from the host is treated like none, and the built-in one is used.
    mods.package_extension = "";
    EXPECT_STREQ(launcher_mod_package_extension(&mods), ".brindlepack");
    // A null path is ignored before the host is asked, so nothing is added to its installed list.
    launcher_mod_install(model.get(), nullptr);
    EXPECT_TRUE(host.installed.empty());
    launcher_mod_install(model.get(), "/tmp/x.brindlepack");
    EXPECT_STREQ(model->mod_status, "Package installed. Changes apply when you press PLAY.");
    // The host now refuses but gives no reason, so the general text appears. Once host.error is
    // set, that text is shown instead, also for a refused launch.
    host.refuse = true;
    launcher_mod_install(model.get(), "/tmp/y.brindlepack");
    EXPECT_STREQ(model->mod_status, "The mod operation failed.");
    host.error = "Package is damaged.";
    EXPECT_FALSE(launcher_mod_prepare_launch(model.get(), "rom.gba", false));
    EXPECT_STREQ(model->mod_status, "Package is damaged.");
    // The last argument selects the netplay launch. The host still refuses ordinary launches here,
    // so the true result shows that prepare_launch is not asked; the separate netplay slot is
    // empty, and an empty slot does not hold up the launch.
    EXPECT_TRUE(launcher_mod_prepare_launch(model.get(), "rom.gba", true))
        << "no netplay preparation offered";
}

// A host netplay client held in memory.
struct FakeNetplay {
    std::vector<RecompLauncherCNetplayLobby> lobbies;
    std::vector<RecompLauncherCNetplayMember> members;
    // What join_lobby returns; a test sets it to a negative code to play a refusal.
    int join_result = 0;
    int joins = 0;
    // A copy of the lobby from the last join, so a test can check the key and name as the client
    // received them.
    RecompLauncherCNetplayLobby joined{};
    std::string joined_bind;
    std::string joined_password;
    bool connected = true;
    // One entry per call, in order. An empty string is kept as well, which is how a push of an
    // empty list can be told from no push.
    std::vector<std::string> pushed;
    int seats = 0;
    std::string error;  // the client's last error code
    int clears = 0;
    std::string url_given;
};

// The table's user_data must be the FakeNetplay given to netplay_table; the cast relies on it.
FakeNetplay* fake(void* u) {
    return static_cast<FakeNetplay*>(u);
}

// The table borrows the host through user_data. The matchmaking_message and local_address slots
// stay null, so the launcher has to work without them until a test fills them in.
RecompLauncherCNetplayCallbacks netplay_table(FakeNetplay* host) {
    RecompLauncherCNetplayCallbacks t{};
    t.user_data = host;
    t.lobby_count = [](void* u) { return static_cast<int>(fake(u)->lobbies.size()); };
    t.get_lobby = [](void* u, int i, RecompLauncherCNetplayLobby* out) {
        // An index past the end returns 0, which is how the launcher learns that a selected lobby
        // has gone.
        if (i < 0 || static_cast<size_t>(i) >= fake(u)->lobbies.size()) return 0;
        *out = fake(u)->lobbies[static_cast<size_t>(i)];
        return 1;
    };
    t.join_lobby = [](void* u, const RecompLauncherCNetplayLobby* lobby, const char* password,
                      const char* bind) {
        ++fake(u)->joins;
        fake(u)->joined = *lobby;
        fake(u)->joined_password = password;
        fake(u)->joined_bind = bind;
        return fake(u)->join_result;
    };
    t.is_connected = [](void* u) { return fake(u)->connected ? 1 : 0; };
    t.set_blocked_ids = [](void* u, const char* ids) { fake(u)->pushed.push_back(ids); };
    t.member_count = [](void* u) { return static_cast<int>(fake(u)->members.size()); };
    t.get_member = [](void* u, int i, RecompLauncherCNetplayMember* out) {
        *out = fake(u)->members[static_cast<size_t>(i)];
        return 1;
    };
    t.seat_count = [](void* u) { return fake(u)->seats; };
    // The pointer leads into the error string itself, and clear_error empties that string. The
    // launcher must therefore be done with the code, or have copied it, before it clears it.
    t.last_error = [](void* u) { return fake(u)->error.c_str(); };
    // Counts the call and also empties the code. If the code stayed, the next frame would take it
    // in again.
    t.clear_error = [](void* u) {
        ++fake(u)->clears;
        fake(u)->error.clear();
    };
    t.set_lobby_url = [](void* u, const char* url) { fake(u)->url_given = url; };
    return t;
}

// Builds a model wired to the fake client, with all process-wide state (probe address, netplay,
// moderation) set or forgotten first. Members are destroyed in reverse order, so the model goes
// before the table and the host it points to.
class NetplayActions : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(launcher_udp_set_probe_address("127.0.0.1"), 0);
        np_forget_for_testing();
        recomp_moderation_forget_for_testing();
        table_ = netplay_table(&host_);
        model_ = std::make_unique<LauncherModel>();
        model_->netplay_enabled = true;
        model_->netplay = &table_;
        model_->max_players = 4;
        // -1 means that no lobby is selected; 0 would already be the first one in the list.
        model_->np_selected_lobby = -1;
        lm_copy_text(model_->np_direct_ip, "127.0.0.1");
        lm_copy_text(model_->np_direct_port, "7777");
    }
    FakeNetplay host_;
    RecompLauncherCNetplayCallbacks table_{};
    std::unique_ptr<LauncherModel> model_;
};

TEST_F(NetplayActions, DirectJoinKeepsTheKeyInsideItsField) {
    // The key is lan: followed by the address, a colon and the port. No lobby record exists for a
    // typed address, so the number of seats comes from the model's max_players, 4.
    np_direct_join(model_.get());
    ASSERT_EQ(host_.joins, 1);
    EXPECT_STREQ(host_.joined.key, "lan:127.0.0.1:7777");
    EXPECT_EQ(host_.joined_bind.rfind("127.0.0.1:", 0), 0u);
    EXPECT_TRUE(model_->np_in_lan_lobby);
    EXPECT_STREQ(model_->np_lan_address, "127.0.0.1:7777");
    EXPECT_EQ(model_->np_lobby_seats, 4);

    // 63 characters of address and a 5-digit port: 73 characters of key, which
    // would have run on into the lobby name. Refused, nothing sent.
    lm_copy_text(model_->np_direct_ip, std::string(63, 'h').c_str());
    lm_copy_text(model_->np_direct_port, "65535");
    np_direct_join(model_.get());
    // Still one join: the length is checked before the client is called.
    EXPECT_EQ(host_.joins, 1);
    EXPECT_NE(std::string(model_->np_status).find("too long"), std::string::npos) << model_->np_status;
    // The longest key that fits: 39 characters.
    lm_copy_text(model_->np_direct_ip, std::string(29, 'h').c_str());
    // The port is still 65535, so the key is 4 + 29 + 1 + 5 = 39 characters. The empty name
    // checked below shows that the key ended inside its own field.
    np_direct_join(model_.get());
    EXPECT_EQ(host_.joins, 2);
    EXPECT_EQ(std::strlen(host_.joined.key), 39u);
    EXPECT_EQ(host_.joined.name[0], '\0');

    // -2 from the client means a wrong password and gets its own message.
    host_.join_result = -2;
    np_direct_join(model_.get());
    EXPECT_STREQ(model_->np_status, "Incorrect password.");

    struct Port {
        const char* text;
        bool ok;
    };
    // The typed port must be digits only and lie from 1 to 65535. This is stricter than
    // launcher_endpoint_port, which reads 99 from h:99x: here 77a is refused, not read as 77.
    for (const Port& p : {Port{"7777", true}, Port{"0", false}, Port{"65536", false}, Port{"77a", false},
                          Port{"", false}, Port{"1", true}}) {
        lm_copy_text(model_->np_direct_port, p.text);
        EXPECT_EQ(np_direct_join_allowed(model_.get()), p.ok) << p.text;
    }
}

TEST_F(NetplayActions, JoinSelectedAndLockedLobbies) {
    np_join_selected(model_.get());
    EXPECT_STREQ(model_->np_status, "Select a lobby from the server list.");
    RecompLauncherCNetplayLobby locked{};
    lm_copy_text(locked.key, "srv:1");
    locked.locked = 1;
    RecompLauncherCNetplayLobby lan{};
    lm_copy_text(lan.key, "lan:10.0.0.5:7777");
    // A lobby of one seat makes no sense for netplay, so the seat count shown after the join is
    // raised to 2.
    lan.max_players = 1;
    host_.lobbies = {locked, lan};
    model_->np_selected_lobby = 0;
    np_join_selected(model_.get());
    // The locked lobby only opens the password dialog; the join has to wait until the player has
    // typed something.
    EXPECT_TRUE(model_->np_join_dialog);
    EXPECT_EQ(host_.joins, 0) << "a locked lobby is never joined with an empty password";
    model_->np_selected_lobby = 1;
    np_join_selected(model_.get());
    EXPECT_EQ(host_.joins, 1);
    // The address to show is the lobby's key without its lan: prefix.
    EXPECT_STREQ(model_->np_lan_address, "10.0.0.5:7777");
    EXPECT_EQ(model_->np_lobby_seats, 2);
    // Only indexes 0 and 1 exist. The selection can outlive the list it was made from, so a failed
    // lookup gives a message and no join.
    model_->np_selected_lobby = 5;
    np_join_selected(model_.get());
    EXPECT_STREQ(model_->np_status, "Selected lobby is no longer available.");
}

TEST_F(NetplayActions, BlockedIdsArePushedOncePerConnectionAndOnChange) {
    // The load comes first because setting a level saves the list, and that needs a folder.
    recomp_moderation_load(dir_.c_str());
    recomp_moderation_set("acct1", "A", 2);
    np_push_blocks(model_.get());
    // The same list on the same connection is not sent twice, so the push can be repeated without
    // flooding the client.
    np_push_blocks(model_.get());
    ASSERT_EQ(host_.pushed.size(), 1u);
    EXPECT_EQ(host_.pushed[0], "acct1");
    host_.connected = false;
    // This call sends nothing but notices the lost connection. It is needed: the list counts as
    // unsent again only once a call has seen the client offline.
    np_push_blocks(model_.get());
    host_.connected = true;
    np_push_blocks(model_.get());
    EXPECT_EQ(host_.pushed.size(), 2u) << "a reconnection sends the same list again";
    // Unblocking the last player changes the list to an empty one, which must still be sent, or
    // the client would go on blocking acct1.
    recomp_moderation_set("acct1", nullptr, 0);
    np_push_blocks(model_.get());
    ASSERT_EQ(host_.pushed.size(), 3u);
    EXPECT_EQ(host_.pushed[2], "");
}

TEST_F(NetplayActions, LobbySnapshot) {
    auto member = [](uint32_t slot, const char* name, bool host, bool mods, bool spectator = false) {
        RecompLauncherCNetplayMember m{};
        m.slot = slot;
        lm_copy_text(m.name, name);
        m.is_host = host;
        m.has_mods = mods;
        m.is_spectator = spectator;
        return m;
    };
    // The client reports 5 seats while the model's max_players is 4; the client's number wins and
    // is copied into the model.
    host_.seats = 5;
    // Three members count as seated: Host, Ann and Bo. Nine has slot 9, outside the five seats,
    // and Spec is a spectator. Of the seated ones only Ann is reported without mods, since the
    // host is left out of that check.
    host_.members = {member(0, "Host", true, false), member(1, "Ann", false, false),
                     member(4, "Bo", false, true), member(9, "Nine", false, false),
                     member(0, "Spec", false, false, true)};
    LobbySnapshot snap;
    np_lobby_snapshot(model_.get(), &table_, &snap);
    EXPECT_EQ(snap.seat_count, 5);
    EXPECT_EQ(model_->np_lobby_seats, 5);
    EXPECT_EQ(snap.seated, 3);
    EXPECT_EQ(snap.missing_mods, 1);
    EXPECT_STREQ(snap.missing_mods_names, "Ann");
    // The spectator carries slot 0 like the host, but that number does not mark spectator place 0
    // as taken.
    EXPECT_FALSE(snap.spectator_present[0]);
}

TEST_F(NetplayActions, NetworkSettingsFile) {
    // The fields and the file use different names: np_host_ip is saved as preferred_ip and np_port
    // as preferred_port. The file is compared whole, so the order of the lines counts too.
    lm_copy_text(model_->np_lobby_url, "wss://lobby.example");
    lm_copy_text(model_->np_host_ip, "192.168.1.4");
    lm_copy_text(model_->np_port, "7777");
    ASSERT_TRUE(np_save_network_settings(model_.get()));
    EXPECT_EQ(read(kNpNetworkSettingsPath),
              "lobby_url=wss://lobby.example\npreferred_ip=192.168.1.4\npreferred_port=7777\n");
}

// Every error code of the client's table and what the player reads, each
// shown once: the code is cleared after it was taken in.
TEST_F(NetplayActions, ErrorCodesBecomeMessagesOnce) {
    struct Case {
        const char* code;
        const char* status;
    };
    const Case cases[] = {
        {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
        {"need_players", "Need two players before starting."},
        {"missing_endpoints",
         "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
        {"relay_unavailable",
         "Lobby UDP SFU is unavailable. Fix INPUT_RELAY_* on the lobby server (online matches require it)."},
        {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
        {"not_host", "Only the host can start the match."},
        {"not_all_ready",
         "Lobby server is outdated (ready gate). Retry Play, or redeploy harrowgate-server main."},
        {"connect_timeout_ice",
         "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
        {"connect_timeout_lan",
         "LAN connection timed out. Check the address, firewall, and that both players are still in the "
         "lobby."},
        {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
        {"transport_unavailable",
         "Online transport could not start. This build must include ICE/NAT traversal."},
        {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
        {"disc_mismatch",
         "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
        {"version_mismatch", "Game version does not match the lobby."},
        {"game_mismatch", "This lobby is for a different game."},
        {"peer_needs_mods",
         "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod "
         "off."},
        {"need_mods",
         "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
        {"mod_offer_too_large",
         "Too many mods installed to announce to the lobby. Remove some and try again."},
        // No matchmaking_message slot in this table: the fixed detail.
        {"cooldown", "Matchmaking: Cooldown For Declining"},
        {"server_on_fire", "Lobby error: server_on_fire"},
        {"Need_Players", "Lobby error: Need_Players"},  // codes match exactly
    };
    // Both the status and the clear count are checked per code. The old line must be replaced, and
    // exactly one clear must follow, for unknown codes as well: an uncleared one would come back
    // every frame.
    for (const Case& c : cases) {
        lm_copy_text(model_->np_status, "old line");
        host_.error = c.code;
        const int clears = host_.clears;
        np_ingest_last_error(model_.get(), &table_);
        EXPECT_STREQ(model_->np_status, c.status) << c.code;
        EXPECT_EQ(host_.clears, clears + 1) << c.code;
        // Taken in once: the next frame leaves the line alone.
        lm_copy_text(model_->np_status, "next frame");
        np_ingest_last_error(model_.get(), &table_);
        EXPECT_STREQ(model_->np_status, "next frame") << c.code;
    }
    // The table above has 18 codes with fixed texts, then cooldown and two unknown ones. A text
    // added to the launcher fails here until it gets a row.
    EXPECT_EQ(kNpErrorTextCount, 18);

    // The cooldown's detail from the client, when it has one.
    table_.matchmaking_message = [](void*) { return "declined twice, wait 60 s"; };
    host_.error = "cooldown";
    np_ingest_last_error(model_.get(), &table_);
    EXPECT_STREQ(model_->np_status, "Matchmaking: declined twice, wait 60 s");
    // An empty detail counts as none, so the fixed text is used and the line never ends after the
    // colon.
    table_.matchmaking_message = [](void*) { return ""; };
    host_.error = "cooldown";
    np_ingest_last_error(model_.get(), &table_);
    EXPECT_STREQ(model_->np_status, "Matchmaking: Cooldown For Declining");

    // A long unknown code is cut to the status line.
    host_.error = std::string(300, 'x');
    np_ingest_last_error(model_.get(), &table_);
    EXPECT_EQ(std::strlen(model_->np_status), sizeof model_->np_status - 1);

    // The refused names open their dialogs; the player's name is emptied.
    lm_copy_text(model_->settings.player_name, "Rude Name");
    // Emptied first, to show that a refused name is reported in its dialog and not on the status
    // line.
    lm_copy_text(model_->np_status, "");
    host_.error = "name_rejected";
    np_ingest_last_error(model_.get(), &table_);
    EXPECT_STREQ(model_->np_name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(model_->settings.player_name, "");
    EXPECT_TRUE(model_->np_name_dialog);
    EXPECT_TRUE(model_->np_name_asked);
    EXPECT_STREQ(model_->np_status, "");
    host_.error = "lobby_name_rejected";
    np_ingest_last_error(model_.get(), &table_);
    EXPECT_STREQ(model_->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_TRUE(model_->np_host_dialog);

    // Without the slot, or with nothing to report, nothing happens.
    host_.error = "";
    const int clears = host_.clears;
    np_ingest_last_error(model_.get(), &table_);
    EXPECT_EQ(host_.clears, clears);
    // The slot is optional, so a null pointer must be skipped and not called.
    table_.last_error = nullptr;
    np_ingest_last_error(model_.get(), &table_);
    EXPECT_EQ(host_.clears, clears);
}

// The settings file read back on the lobby list's first frame: empty values
// and other keys ignored, carriage returns cut, the server address handed on.
TEST_F(NetplayActions, NetworkSettingsFileIsReadBack) {
    // Offers two addresses, at index 0 and 1, and returns 0 above that, which ends the list.
    table_.local_address = [](void*, int index, RecompLauncherCNetplayAddress* out) {
        if (index > 1) return 0;
        lm_copy_text(out->address, index == 0 ? "192.168.1.4" : "10.0.0.2");
        return 1;
    };
    lm_copy_text(model_->np_lobby_url, "wss://kept.example");
    lm_copy_text(model_->np_port, "7777");
    // No file: only the addresses are refreshed.
    np_load_network_settings(model_.get());
    // With no preferred address known, the first one offered is taken. The server address is not
    // handed to the client, since no file was read.
    EXPECT_STREQ(model_->np_host_ip, "192.168.1.4");
    EXPECT_STREQ(model_->np_lobby_url, "wss://kept.example");
    EXPECT_EQ(host_.url_given, "");
    std::filesystem::create_directories("saves/netplay");
    write("saves/netplay/network settings",
          "lobby_url=\n"
          "preferred_ip=10.0.0.2\r\n"
          "colour=blue\n"
          "no equals sign\n"
          "preferred_port=7790\n");
    np_load_network_settings(model_.get());
    EXPECT_STREQ(model_->np_lobby_url, "wss://kept.example") << "an empty value leaves it";
    EXPECT_STREQ(model_->np_preferred_ip, "10.0.0.2");
    // The preferred address is among those offered, so it is chosen over the first one,
    // 192.168.1.4. Its carriage return must be gone by then or the two texts would not match.
    EXPECT_STREQ(model_->np_host_ip, "10.0.0.2");
    EXPECT_STREQ(model_->np_port, "7790");
    // The file gives no usable server address, so the one already in the model is handed to the
    // client.
    EXPECT_EQ(host_.url_given, "wss://kept.example");
    // What is saved reads back the same.
    lm_copy_text(model_->np_lobby_url, "wss://lobby.example");
    ASSERT_TRUE(np_save_network_settings(model_.get()));
    // Emptied so that the values checked below can only come from the file. The preferred address
    // is saved from np_host_ip, which still holds 10.0.0.2.
    model_->np_lobby_url[0] = model_->np_preferred_ip[0] = model_->np_port[0] = '\0';
    np_load_network_settings(model_.get());
    EXPECT_STREQ(model_->np_lobby_url, "wss://lobby.example");
    EXPECT_STREQ(model_->np_preferred_ip, "10.0.0.2");
    EXPECT_STREQ(model_->np_port, "7790");
}

}  // namespace
