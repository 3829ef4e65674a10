// The other console families' binding stores: each file the store writes is
// compared with a golden file made from the format tables, then read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "family_stores_fixture.h"
#include "launcher/memcard_format.h"

namespace {

using FamilyStores = FamilyStoreFolder;

// Indexes count from zero: player 2 is the third player and slot 1 the alternate. The test goes
// from the default file through two edits to a second load, so it covers both the writer and the
// reader.
TEST_F(FamilyStores, PsxKeyboardFileIsWrittenWithDefaultsAndReadBack) {
    vel_psx_binds_init("keybinds.ini");
    EXPECT_EQ(read("keybinds.ini"), golden("psx_keybinds_default.ini"));
    vel_psx_binds_set_slot("keybinds.ini", 2, 5, 1, 514);  // circle alternate: Mouse2
    vel_psx_binds_set("keybinds.ini", 4, 20, 12);          // player 5 rs_up: I
    // Dropping the process-wide copy makes the next init read the file. Without it the checks
    // below could pass on values still held in memory.
    vel_psx_binds_forget_for_testing();
    vel_psx_binds_init("keybinds.ini");
    EXPECT_EQ(vel_psx_binds_get_slot("keybinds.ini", 2, 5, 1), 514);
    // Only the alternate was set, so the primary of row 5 keeps its default, code 22. The file
    // line shows both in slot order: 22 as S, then 514 as Mouse2.
    EXPECT_EQ(vel_psx_binds_get("keybinds.ini", 2, 5), 22);
    EXPECT_EQ(vel_psx_binds_get("keybinds.ini", 4, 20), 12);
    EXPECT_NE(read("keybinds.ini").find("circle    = S, Mouse2\n"), std::string::npos);
}

// Covers three outcomes of a load: a foreign layout is replaced by the defaults, a file in the
// store's own layout is left as it is, and a player with no key at all gets the defaults back in
// memory.
TEST_F(FamilyStores, PsxReadingRules) {
    // A file in the 16-row layout of the keyboard binds file is replaced.
    write("k.ini", "[player1]\na = X\nb = Z\nup = Up\n");
    vel_psx_binds_init("k.ini");
    EXPECT_EQ(read("k.ini"), golden("psx_keybinds_default.ini"));

    vel_psx_binds_forget_for_testing();
    write("k.ini",
          "[player1]\ncross = K, mouse2\n"
          "[player2]\nup = None\ndown = None\n"  // player 2: only rows it names are None...
          "[player3]\n"
          "up=None\ndown=None\nleft=None\nright=None\ntriangle=None\ncircle=None\ncross=None\nsquare=None\n"
          "l1=None\nl2=None\nr1=None\nr2=None\nl3=None\nr3=None\nstart=None\nselect=None\n"
          "ls_up=None\nls_down=None\nls_left=None\nls_right=None\n"
          "[player6]\ncross = J\n");
    // Kept from before the load, so that even a change of spacing or of the [player6] section
    // would show.
    const std::string before = read("k.ini");
    vel_psx_binds_init("k.ini");
    EXPECT_EQ(read("k.ini"), before) << "a file in this layout is not rewritten by a load";
    EXPECT_EQ(vel_psx_binds_get("k.ini", 0, 6), 14);           // K
    EXPECT_EQ(vel_psx_binds_get_slot("k.ini", 0, 6, 1), 514);  // mouse2 through the alias table
    // Player 2 names only up and down. Row 0 therefore reads 0 from its None, while row 4, which
    // the section leaves out, keeps its default 4. That one bound key is enough to stop the
    // defaults from replacing the Nones.
    EXPECT_EQ(vel_psx_binds_get("k.ini", 1, 0), 0);            // a player with a key keeps the file's Nones
    EXPECT_EQ(vel_psx_binds_get("k.ini", 1, 4), 4);
    // The [player3] section names rows 0 to 19 and leaves out the rs rows, yet the player still
    // counts as unbound. Rows 0 and 6 come back as 82 and 27 instead of 0.
    EXPECT_EQ(vel_psx_binds_get("k.ini", 2, 0), 82);  // all unbound: defaults come back
    EXPECT_EQ(vel_psx_binds_get("k.ini", 2, 6), 27);

    // Setting a primary to the key the alternate holds clears the alternate.
    vel_psx_binds_set_slot("k.ini", 0, 6, 1, 7);
    vel_psx_binds_set("k.ini", 0, 6, 7);
    EXPECT_EQ(vel_psx_binds_get_slot("k.ini", 0, 6, 1), 0);
    vel_psx_binds_reset("k.ini", 0);
    EXPECT_EQ(vel_psx_binds_get("k.ini", 0, 6), 27);
}

// The arguments after the path are the device (0 for kb lines, 1 for pad lines), the input, the
// slot, the kind and the code. A load leaves the disk alone; the first set writes the whole file.
TEST_F(FamilyStores, N64InputCfgWritesLinesPerSlotAndReadsBack) {
    vel_n64_binds_init("input.cfg");
    EXPECT_FALSE(std::filesystem::exists("input.cfg")) << "a load writes nothing";
    // 27 is already the default key of this input, so the set changes no value and the written
    // file equals the default golden file.
    vel_n64_binds_set("input.cfg", 0, 0, 0, 1, 27);
    EXPECT_EQ(read("input.cfg"), golden("n64_input_default.cfg"));

    write("input.cfg",
          "# c\npad.Z.0=axis+:4\npad.Z.1=axis+:5\n"
          "pad.START.1=button:7\npad.START.0=button:6\n"  // slot 0 after slot 1 empties it
          "kb.a.0=key:4\n"                                // input names are upper case
          "pad.C_UP.0=axis:3\n"                           // no sign: skipped
          "kb.B.0=none\nkb.L.1=joyaxis-:2\n");
    vel_n64_binds_forget_for_testing();
    // 9 is not an expected result of the reads below, so an output left unwritten by the first
    // call would fail.
    int kind = 9, code = 9;
    vel_n64_binds_get("input.cfg", 1, 2, 1, &kind, &code);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(code, 5);
    // For Z, slot 0 comes before slot 1 and both stay. For START the slot 1 line comes first, and
    // the later slot 0 line clears it, so the slot reads as kind 0 with code -1.
    vel_n64_binds_get("input.cfg", 1, 3, 1, &kind, &code);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(code, -1);
    vel_n64_binds_get("input.cfg", 0, 0, 0, &kind, &code);
    EXPECT_EQ(code, 27);
    vel_n64_binds_get("input.cfg", 1, 10, 0, &kind, &code);
    EXPECT_EQ(kind, 4);  // default axis- 3 kept
    vel_n64_binds_get("input.cfg", 0, 1, 0, &kind, &code);
    EXPECT_EQ(kind, 0);
    vel_n64_binds_get("input.cfg", 0, 8, 1, &kind, &code);
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(code, 2);
    // Slot 2 reads as unbound. The outputs still hold 7 and 2 from the call before, so this also
    // shows that both are overwritten.
    vel_n64_binds_get("input.cfg", 0, 0, 2, &kind, &code);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(code, -1);

    struct Case {
        int kind, code;
        const char* text;
    };
    // Kinds 2 to 4 have names for known codes and fall back to a general word for others: button 9
    // is LB, but button 15 is just Button. Kinds 5 to 7 show the bare number. Kind 0 shows a dash,
    // whatever the device.
    const Case labels[] = {
        {1, 27, "X"},         {2, 9, "LB"},      {2, 15, "Button"},      {3, 0, "L-Stick Right"},
        {4, 1, "L-Stick Up"}, {3, 5, "RT"},      {4, 7, "Axis-"},        {5, 3, "Btn 3"},
        {6, 2, "Axis 2+"},    {7, 2, "Axis 2-"}, {0, -1, "\xE2\x80\x94"}};
    for (const Case& c : labels) {
        char out[32];
        vel_n64_binds_label(c.kind, c.code, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.kind << ":" << c.code;
    }
    char path[64];
    // The pad file sits in the same folder under the same base name; only the extension changes,
    // from .cfg to .ini.
    vel_n64_pad_binds_path("cfg/input.cfg", path, sizeof path);
    EXPECT_STREQ(path, "cfg/input.ini");
}

// After the first init creates the whole file, the three setters change single keys in it. The
// reload then proves that player keys, camera keys and zapper switches all reach the disk.
TEST_F(FamilyStores, NesFileIsCreatedWholeThenEditedKeyByKey) {
    vel_nes_binds_init("keybinds.ini");
    EXPECT_EQ(read("keybinds.ini"), golden("nes_keybinds_default.ini"));
    vel_nes_binds_set("keybinds.ini", 2, 0, 82);
    vel_nes_camera_bind_set("keybinds.ini", 0, 12);
    vel_nes_zapper_set("keybinds.ini", 0, 1);
    vel_nes_binds_forget_for_testing();
    vel_nes_binds_init("keybinds.ini");
    EXPECT_EQ(vel_nes_binds_get("keybinds.ini", 2, 0), 82);
    EXPECT_EQ(vel_nes_camera_bind_get("keybinds.ini", 0), 12);
    int mouse = -1, crosshair = -1;
    vel_nes_zapper_get("keybinds.ini", &mouse, &crosshair);
    EXPECT_EQ(mouse, 0);
    EXPECT_EQ(crosshair, 1);
    EXPECT_NE(read("keybinds.ini").find("[gamepad2]\na = a,b\n"), std::string::npos)
        << "runner sections kept";

    // A file without [camera] gains one; YES counts as true, "on" does not.
    write("other.ini", "# mine\n[player1]\na = K\n[zapper]\nmouse = on\ncrosshair = YES\n");
    vel_nes_binds_forget_for_testing();
    vel_nes_binds_init("other.ini");
    vel_nes_zapper_get("other.ini", &mouse, &crosshair);
    EXPECT_EQ(mouse, 0);
    EXPECT_EQ(crosshair, 1);
    // A search with rfind from position 0 tests for a prefix: the user's comment and [player1]
    // section must still open the file, with the added section somewhere after them.
    const std::string other = read("other.ini");
    EXPECT_EQ(other.rfind("# mine\n[player1]\na = K\n", 0), 0u);
    EXPECT_NE(other.find("[camera]\nlook_up = Keypad 8\n"), std::string::npos);
    EXPECT_NE(other.find("toggle = Keypad 0"), std::string::npos);
    // Index 2 is the section [player3], whose default for up is None, so a reset writes an unbound
    // key there.
    vel_nes_binds_reset("other.ini", 2);
    EXPECT_NE(read("other.ini").find("[player3]\nup = None\n"), std::string::npos);
    EXPECT_EQ(vel_nes_camera_bind_get("other.ini", 12), 0);
}

TEST_F(FamilyStores, GenesisSectionsAreRewrittenInPlace) {
    vel_genesis_binds_set_key("settings.ini", 1, 0, 12);  // a new file, player 2
    EXPECT_EQ(read("settings.ini"), golden("genesis_settings_p2.ini"));

    write("s.ini",
          "[video]\nscale = 2\n\n[input.p1]\nkey.A = 4\nrunner.own = yes\n\n\n[audio]\nrate=48000\n");
    vel_genesis_binds_forget_for_testing();
    // Direction -5 is saved as a plain minus sign: only the sign of the number counts, so the line
    // reads axis:1:- for input 0.
    vel_genesis_binds_set_pad("s.ini", 0, 0, 2, 1, -5);
    const std::string s = read("s.ini");
    // Lines already in the section keep their place, the unknown runner.own among them. Missing
    // keys are added after its last line and before its trailing blank lines, so [audio] keeps the
    // same gap.
    EXPECT_EQ(s.rfind("[video]\nscale = 2\n\n[input.p1]\nkey.A = 4\nrunner.own = yes\nkey.Up = 82\n", 0), 0u)
        << s;
    EXPECT_NE(s.find("pad.Mode = button:4\n\n\n[audio]\nrate=48000\n"), std::string::npos) << s;
    EXPECT_NE(s.find("pad.Up = axis:1:-\n"), std::string::npos);

    write("s.ini", "[input.p1]\npad.Up = none\npad.Down = axis:1\npad.Left = axis:1:-\n");
    vel_genesis_binds_forget_for_testing();
    int kind, code, dir;
    vel_genesis_binds_get_pad("s.ini", 0, 0, &kind, &code, &dir);
    EXPECT_EQ(kind, 0);
    // An axis without a direction counts as positive: axis:1 gives 1, and axis:1:- gives -1.
    vel_genesis_binds_get_pad("s.ini", 0, 1, &kind, &code, &dir);
    EXPECT_EQ(dir, 1);
    vel_genesis_binds_get_pad("s.ini", 0, 2, &kind, &code, &dir);
    EXPECT_EQ(dir, -1);
    // Changing one key rewrites the section, and an input that was unbound on purpose must be
    // written as none. If its line were dropped, the next load would bring the default back.
    vel_genesis_binds_set_key("s.ini", 0, 4, 4);
    EXPECT_NE(read("s.ini").find("pad.Up = none\n"), std::string::npos);
}

TEST_F(FamilyStores, GameBoyKeysStayUniqueAndForeignLinesSurvive) {
    write("prefs.ini", "# runner prefs\nvolume=80\n  keyboard.up.0 =key:1\n[video]\nscale = 3\n");
    vel_gb_binds_reset("prefs.ini");
    EXPECT_EQ(read("prefs.ini"), golden("gb_prefs_reset.ini"));
    vel_gb_binds_forget_for_testing();
    vel_gb_binds_init("prefs.ini");
    // Button 7 is select, and 229 is the default of its second slot, read back from the file that
    // the reset wrote.
    EXPECT_EQ(vel_gb_binds_get_slot("prefs.ini", 7, 1), 229);

    struct Case {
        const char* name;
        const char* file;
        unsigned button, slot;
        int32_t code;
    };
    // A row with an empty name looks at the same file as the row above it, from the other button
    // or slot. With select on key 82, a key that up holds by default, the key from the file wins:
    // up reads 0 and select reads 82.
    const Case cases[] = {
        {"select takes Up from up", "keyboard.select.0=key:82\n", 0, 0, 0},
        {"", "keyboard.select.0=key:82\n", 7, 0, 82},
        {"two non-default primaries: the earlier wins", "keyboard.a.0=key:10\nkeyboard.b.0=key:10\n", 4, 0,
         10},
        {"", "keyboard.a.0=key:10\nkeyboard.b.0=key:10\n", 5, 0, 0},
        {"both slots, primary default: secondary keeps", "keyboard.a.1=key:29\n", 4, 1, 29},
        {"", "keyboard.a.1=key:29\n", 4, 0, 0},
    };
    for (const Case& c : cases) {
        // The same path is reused for each row, so the store must be forgotten after the write or
        // it would answer from the row before. No init is called: the read itself loads the file.
        write("p.ini", c.file);
        vel_gb_binds_forget_for_testing();
        EXPECT_EQ(vel_gb_binds_get_slot("p.ini", c.button, c.slot), c.code) << c.name << " " << c.file;
    }
    vel_gb_binds_forget_for_testing();
    vel_gb_binds_init(nullptr);
    // With a null path the store still works in memory. Key 42 was the primary of select, so
    // giving it to start leaves select at 0.
    vel_gb_binds_set_slot(nullptr, 6, 1, 42);  // start's secondary: Backspace
    EXPECT_EQ(vel_gb_binds_get(nullptr, 7), 0);
    // Neither 512 nor -1 may remain as the code for up: after both calls it reads 82, its default.
    vel_gb_binds_set_slot(nullptr, 0, 0, 512);
    vel_gb_binds_set_slot(nullptr, 0, 0, -1);
    EXPECT_EQ(vel_gb_binds_get(nullptr, 0), 82);
}

TEST_F(FamilyStores, MemoryCardMatchesTheGoldenImage) {
    ASSERT_EQ(velui_memcard_format_file("card.mcr"), 0u);
    const std::string card = read("card.mcr");
    ASSERT_EQ(card.size(), 131072u);
    EXPECT_EQ(card, golden("memcard_blank.mcr"));
    // The last byte of a 128-byte frame is the XOR of the 127 bytes before it. The first 36 frames
    // are checked one by one, so a failure names the frame.
    for (int f = 0; f < 36; ++f) {
        uint8_t x = 0;
        for (int i = 0; i < 127; ++i) x ^= static_cast<uint8_t>(card[f * 128 + i]);
        EXPECT_EQ(x, static_cast<uint8_t>(card[f * 128 + 127])) << "frame " << f;
    }
    // Frame 63 is a byte-for-byte copy of frame 0, its checksum included.
    EXPECT_EQ(card.substr(63 * 128, 128), card.substr(0, 128));
    EXPECT_EQ(static_cast<uint8_t>(card[5 * 128 + 127]), 0xA0);
    EXPECT_EQ(velui_memcard_format_file(""), 0xFFFFFFFFu);
    EXPECT_EQ(velui_memcard_format_file(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(velui_memcard_format_file("no/such/folder/card.mcr"), 0xFFFFFFFFu);
    // The three refused calls must leave nothing behind: card.mcr is the only file expected in the
    // folder.
    EXPECT_EQ(stray_files({"card.mcr"}), "");
}

}  // namespace
