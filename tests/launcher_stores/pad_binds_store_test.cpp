/*
 * Exercises the pad binding store through its C-style calls on a real ini file in a temporary
 * folder. A test describes its layout with a PadBindSpec, calls init to load or create the file,
 * changes bindings through set, rename, remember or delete, then checks both what the getters
 * answer and the exact text on disk. The spec's address and the path go into each store call, so
 * the tests share state through the specs below and must call init before relying on a file they
 * have just written.
 */
#include "launcher/pad_binds_store.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

// The position in this table is the field number the tests pass: 3 is right, 4 is cross, 7 is l2.
// kDefaults runs parallel to it, so both must keep the same order and length.
const char* const kFields[] = {"up", "down", "left", "right", "cross", "circle", "start", "l2"};
// A null default means the field starts unbound: l2 is written as "none" and its label reads
// "(unbound)".
const char* const kDefaults[] = {"dpup", "dpdown", "dpleft", "dpright", "a", "b", "start", nullptr};
// The trailing space is part of the marker, and the null ends the list.
const char* const kMarkers[] = {"cross ", nullptr};

PadBindSpec make_spec(const char* const* markers = nullptr) {
    // The 8 is the length of both tables and must change with them. The 25 is the deadzone
    // reported when none has been stored.
    return PadBindSpec{kFields, kDefaults, 8, 4, 25, 0, "# Runner pad file\n\n", markers, 0};
}

// The stores are process-wide and keep a loaded file while the path text
// stays the same, so every test starts with an init in its own folder.
PadBindSpec s_plain = make_spec();
PadBindSpec s_marked = make_spec(kMarkers);

constexpr const char* kGuid = "030000005e0400008e02000010010000";

class PadBindsStore : public TempDirTest {};

TEST_F(PadBindsStore, FirstUseWritesHeaderAndSharedDefaults) {
    PadBindSpec& spec = s_plain;
    vel_pad_binds_init(&spec, "input.ini");
    // Compared as a whole, so spacing counts: keys are padded to 11 characters, the length of
    // "name_custom", before " = ".
    EXPECT_EQ(read("input.ini"),
              "# Runner pad file\n\n"
              "[mapping]\n"
              "up          = dpup\n"
              "down        = dpdown\n"
              "left        = dpleft\n"
              "right       = dpright\n"
              "cross       = a\n"
              "circle      = b\n"
              "start       = start\n"
              "l2          = none\n"
              "\n");
    // The shared [mapping] section does not count as a known pad.
    EXPECT_EQ(vel_pad_binds_known_count(&spec, "input.ini"), 0);
    EXPECT_EQ(stray_files({"input.ini"}), "");

    // Pads, renames, sources and deletion, each written straight away.
    vel_pad_binds_set(&spec, "input.ini", kGuid, 3, 2, SDL_CONTROLLER_AXIS_LEFTX, -1);
    vel_pad_binds_set(&spec, "input.ini", kGuid, 4, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    vel_pad_binds_set(&spec, "input.ini", kGuid, 5, 0, 0, 0);
    vel_pad_binds_rename(&spec, "input.ini", kGuid, "Arcade Stick");
    char label[32];
    vel_pad_binds_label(&spec, "input.ini", kGuid, 3, label, sizeof label);
    EXPECT_STREQ(label, "leftx-");
    vel_pad_binds_label(&spec, "input.ini", kGuid, 7, label, sizeof label);
    EXPECT_STREQ(label, "(unbound)");
    // A pad without bindings of its own is answered from the shared mapping, here field 1, down.
    vel_pad_binds_label(&spec, "input.ini", "unknown", 1, label, sizeof label);
    EXPECT_STREQ(label, "dpdown");
    // A size of 4 leaves room for three characters and the terminator, so "dpdown" is cut to
    // "dpd".
    vel_pad_binds_label(&spec, "input.ini", kGuid, 1, label, 4);
    EXPECT_STREQ(label, "dpd");
    const std::string text = read("input.ini");
    EXPECT_NE(text.find("[gamepads]\n030000005e0400008e02000010010000 = Arcade Stick\n\n[mapping]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[mapping.030000005e0400008e02000010010000]\n"
                        "deadzone    = 25\n"
                        "name_custom = 1\n"
                        "up          = dpup\n"
                        "down        = dpdown\n"
                        "left        = dpleft\n"
                        "right       = leftx-\n"
                        "cross       = y\n"
                        "circle      = none\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(vel_pad_binds_name_is_custom(&spec, "input.ini", kGuid), 1);
    vel_pad_binds_delete(&spec, "input.ini", kGuid);
    EXPECT_EQ(vel_pad_binds_known_count(&spec, "input.ini"), 0);
    // The dot matters: "[mapping]" stays in the file, and only a pad's own section would match.
    EXPECT_EQ(read("input.ini").find("mapping."), std::string::npos);
}

TEST_F(PadBindsStore, ForeignSectionsSurviveByteForByteAndOwnSectionsAreRead) {
    PadBindSpec& spec = s_plain;
    const std::string runner = "; runner settings\r\n[runner]\r\n  speed = 2\r\n\r\n";
    // Section names, keys and values come in mixed case, a value has trailing text, the deadzone
    // exceeds 100, and the last line has no line break. The second pad appears only under
    // [gamepads], yet it counts as known.
    write("input.ini",
          runner +
              "[Mapping]\ncross = X, extra\n"
              "[MAPPING.ABCDEF0123456789]\nDeadzone = 140\nname_custom = 7\nname = Pad One\nstart = BACK\n"
              "[gamepads]\nFEDCBA9876543210 = Gamepad\n"
              "[tail]\nkeep = me");
    vel_pad_binds_init(&spec, "input.ini");
    EXPECT_EQ(vel_pad_binds_known_count(&spec, "input.ini"), 2);
    EXPECT_EQ(vel_pad_binds_deadzone(&spec, "input.ini", "abcdef0123456789"), 100);
    EXPECT_EQ(vel_pad_binds_deadzone(&spec, "input.ini", ""), 25);
    char name[64], guid[40];
    vel_pad_binds_name(&spec, "input.ini", "abcdef0123456789", name, sizeof name);
    EXPECT_STREQ(name, "Pad One");
    ASSERT_EQ(vel_pad_binds_known_at(&spec, "input.ini", 1, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(guid, "fedcba9876543210");
    // "Gamepad" is not shown as the name; an ellipsis and the last eight digits of the GUID stand
    // in for it, while the file keeps "Gamepad". The literal is split because a hex escape would
    // otherwise swallow the digits that follow.
    EXPECT_STREQ(name,
                 "Controller \xE2\x80\xA6"
                 "76543210");
    EXPECT_EQ(vel_pad_binds_known_at(&spec, "input.ini", 2, guid, sizeof guid, name, sizeof name), 0);
    char label[32];
    vel_pad_binds_label(&spec, "input.ini", "fedcba9876543210", 4, label, sizeof label);
    EXPECT_STREQ(label, "x");  // the shared mapping laid over the defaults

    vel_pad_binds_remember(&spec, "input.ini", "abcdef0123456789", "Renamed", 30);  // custom name kept
    const std::string text = read("input.ini");
    // rfind from position 0 tests for a prefix: foreign sections move together to the front in
    // their old order, and the unfinished last line gains its line break.
    EXPECT_EQ(text.rfind(runner + "[tail]\nkeep = me\n\n[gamepads]\n", 0), 0u) << text;
    // The new deadzone is taken although the name is not, and the 7 read for name_custom is
    // written back as 1.
    EXPECT_NE(text.find("[mapping.abcdef0123456789]\ndeadzone    = 30\nname_custom = 1\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("abcdef0123456789 = Pad One\n"), std::string::npos) << text;
    EXPECT_NE(text.find("fedcba9876543210 = Gamepad\n"), std::string::npos) << text;

    // A second rewrite changes nothing: foreign lines are not duplicated or
    // moved. It goes to a new file renamed over the old one: a second name for
    // the old file keeps the old bytes.
    ASSERT_EQ(link("input.ini", "old.ini"), 0);
    vel_pad_binds_remember(&spec, "input.ini", "abcdef0123456789", "Renamed", 30);
    EXPECT_EQ(read("input.ini"), text);
    EXPECT_EQ(read("old.ini"), text);
    // Unlike remember, rename replaces a custom name. The content now really differs, so writing
    // into the old file in place would show up in old.ini.
    vel_pad_binds_rename(&spec, "input.ini", "abcdef0123456789", "Renamed");
    EXPECT_EQ(read("old.ini"), text);
    EXPECT_NE(read("input.ini"), text);
    EXPECT_EQ(stray_files({"input.ini", "old.ini"}), "");
}

TEST_F(PadBindsStore, DirectionsMovedOntoAnotherDirectionsDefaultAreHealed) {
    PadBindSpec& spec = s_plain;
    // Both up and down hold dpdown, which is down's default, so up returns to its own default,
    // dpup.
    write("input.ini", "[mapping]\nup = dpdown\ndown = dpdown\ncross = a\n");
    vel_pad_binds_init(&spec, "input.ini");
    EXPECT_NE(read("input.ini").find("up          = dpup\n"), std::string::npos);
    // Not healed when the other direction no longer holds its default.
    write("input.ini", "[mapping]\nup = dpdown\ndown = dpleft\nleft = leftx-\n");
    vel_pad_binds_init(&spec, "input.ini");
    char label[32];
    vel_pad_binds_label(&spec, "input.ini", "", 0, label, sizeof label);
    EXPECT_STREQ(label, "dpdown");
}

TEST_F(PadBindsStore, MarkersDecideWhetherAnOldLayoutIsRewritten) {
    PadBindSpec& spec = s_marked;
    const std::string old_layout = "[mapping]\nup=dpup\n";
    write("input.ini", old_layout);
    vel_pad_binds_init(&spec, "input.ini");
    EXPECT_NE(read("input.ini"), old_layout);
    // The marker is found despite the indentation, so the file stays untouched even though most
    // fields are missing from it.
    const std::string current = "[mapping]\n   cross = a\n";
    write("input.ini", current);
    vel_pad_binds_init(&spec, "input.ini");
    EXPECT_EQ(read("input.ini"), current);
}

TEST_F(PadBindsStore, SiblingPath) {
    char out[64];
    struct Case {
        const char* path;
        const char* file;
        const char* result;
    } cases[] = {{"a/b\\keybinds.ini", "input.ini", "a/b\\input.ini"},
                 {"a\\b/keybinds.ini", "input.ini", "a\\b/input.ini"},
                 {"keybinds.ini", "input.ini", "input.ini"},
                 {nullptr, "input.ini", "input.ini"},
                 {"a/b", "", ""},
                 {"a/b", nullptr, ""}};
    for (const Case& c : cases) {
        vel_pad_binds_sibling_path(c.path, c.file, out, sizeof out);
        EXPECT_STREQ(out, c.result);
    }
    vel_pad_binds_sibling_path("folder/x", "input.ini", out, 6);
    EXPECT_STREQ(out, "folde");
}

TEST_F(PadBindsStore, SlotsAndStoresAreLimited) {
    PadBindSpec& spec = s_plain;
    vel_pad_binds_init(&spec, "input.ini");
    // Seventeen different ids are offered, and the count stops at 16.
    for (int i = 0; i < 17; ++i)
        vel_pad_binds_remember(&spec, "input.ini", std::to_string(1000 + i).c_str(), "", -1);
    EXPECT_EQ(vel_pad_binds_known_count(&spec, "input.ini"), 16);
    // Four specs fill the registry; a fifth is refused and touches no file.
    static PadBindSpec second = make_spec(), third = make_spec(), extra = make_spec();
    // Together with s_plain these make four, whichever tests ran earlier in the process.
    vel_pad_binds_init(&s_marked, "input.ini");
    vel_pad_binds_init(&second, "input.ini");
    vel_pad_binds_init(&third, "input.ini");
    testing::internal::CaptureStderr();
    vel_pad_binds_init(&extra, "other.ini");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[pad_binds] no free store for spec"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("other.ini"));
    EXPECT_EQ(vel_pad_binds_known_count(&extra, "other.ini"), 0);
}

}  // namespace
