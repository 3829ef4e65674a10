/*
 * Holds the constant tables that describe each console family to the launcher, with a few small
 * helpers beside them. The button, panel, pattern and screen lists come first, and the family
 * profiles then point into them, so a profile is a row of pointers and counts that owns nothing
 * and needs no setup call. Other code reaches the lists through the profiles, because the lists
 * are private to this file while the profiles are not. The lookup helpers turn an index into a
 * name without reading outside their table, and the text helper fills fixed-size record fields.
 */
#include "launcher/launcher_records.h"

#include <cstring>

namespace {

// Shared by the Virtual Boy, Master System, Nintendo DS and Super Nintendo profiles, so a change
// here reaches all four. The order matches kButtonNames entry by entry, which is why
// launcher_button_name gives the right name for this layout: index 8 is L in both.
const LauncherPadButton kButtons12[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},   {"Right", 3},
                                        {"A", 4},  {"B", 5},    {"X", 6},      {"Y", 7},
                                        {"L", 8},  {"R", 9},    {"Start", 10}, {"Select", 11}};
// Not a prefix of kButtons12: the first six entries agree, but index 6 is Start here and X there.
// A number kept for one layout therefore names another button when it is read with the other.
const LauncherPadButton kButtons8[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3},
                                       {"A", 4},  {"B", 5},    {"Start", 6}, {"Select", 7}};
// The order puts the three-button pad first: entries 0 to 7 run from Up to Start, and X, Y, Z and
// Mode follow at 8 to 11. The counts in kGenesisPadModes rely on that split, so new buttons belong
// at the end.
const LauncherPadButton kButtonsGenesis[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},
                                             {"A", 4},  {"B", 5},    {"C", 6},    {"Start", 7},
                                             {"X", 8},  {"Y", 9},    {"Z", 10},   {"Mode", 11}};
// The stick directions are listed as four separate buttons, 14 to 17, so each can have a binding
// of its own. kN64GamepadBindOrder refers to these numbers and must change together with them.
const LauncherPadButton kButtonsN64[] = {
    {"A", 0},           {"B", 1},           {"Z", 2},           {"Start", 3},    {"D-Pad Up", 4},
    {"D-Pad Down", 5},  {"D-Pad Left", 6},  {"D-Pad Right", 7}, {"L", 8},        {"R", 9},
    {"C-Up", 10},       {"C-Down", 11},     {"C-Left", 12},     {"C-Right", 13}, {"Stick Up", 14},
    {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17}};
// There is no X or Y, so L moves up to 6, R to 7, Start to 8 and Select to 9. With kButtons12 the
// same four sit at 8 to 11.
const LauncherPadButton kButtonsGba[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
                                         {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9}};
// The longest button table. Its indices 0 to 23 exactly fill the 24 columns of the bind arrays in
// the settings and of the label arrays in the model, so a twenty-fifth entry would need all of
// those widened first.
const LauncherPadButton kButtonsPsx[] = {{"Up", 0},
                                         {"Down", 1},
                                         {"Left", 2},
                                         {"Right", 3},
                                         {"Triangle", 4},
                                         {"Circle", 5},
                                         {"Cross", 6},
                                         {"Square", 7},
                                         {"L1", 8},
                                         {"L2", 9},
                                         {"R1", 10},
                                         {"R2", 11},
                                         {"L3", 12},
                                         {"R3", 13},
                                         {"Start", 14},
                                         {"Select", 15},
                                         {"L-Stick Up", 16},
                                         {"L-Stick Down", 17},
                                         {"L-Stick Left", 18},
                                         {"L-Stick Right", 19},
                                         {"R-Stick Up", 20},
                                         {"R-Stick Down", 21},
                                         {"R-Stick Left", 22},
                                         {"R-Stick Right", 23}};

// Each row gives an id, a name and a button count. The counts fit the order of kButtonsGenesis: 8
// covers Up to Start, and 12 adds X, Y, Z and Mode. A count above the table's length would lead a
// reader past its end.
const LauncherPadMode kGenesisPadModes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

// Holds button indices, not positions: the first four, 4 to 7, are the D-Pad directions, then come
// A, B, Z and Start, the stick, the C buttons, and last L and R. Each index from 0 to 17 must
// appear once, since a repeated one would push another button out of the grid of 3 columns by 6
// rows.
const int32_t kN64GamepadBindOrder[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};
// The plain order 0 to 11, written out so that the profile can give a cell order together with its
// grid of 3 columns by 4 rows.
const int32_t kSnesGamepadBindOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The profile has no count field for panel lists, so the closing null is the only mark of their
// end. A list without it would send a reader into whatever memory follows. The texts are keys, so
// a new one needs matching code wherever panels are looked up by name.
const char* const kPanelsGameController[] = {"game", "controller", nullptr};
const char* const kPanelsNdsDashboard[] = {"game", "controller", "identity", nullptr};
const char* const kPanelsN64Dashboard[] = {"game", "controller", "tpak", nullptr};
const char* const kPanelsPsxDashboard[] = {"game", "controller", "save", nullptr};
const char* const kPanelsVideoAudioHotkeys[] = {"video", "audio", "hotkeys", nullptr};
const char* const kPanelsVideoAudioInput[] = {"video", "audio", "input", nullptr};
const char* const kPanelsVideoAudio[] = {"video", "audio", nullptr};
const char* const kPanelsGbaSettings[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
const char* const kPanelsPsxSettings[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char* const kPanelsController[] = {"controller_config", nullptr};

// Shared by the Game Boy and Game Boy Color profiles. A stored position picks the entry, so
// inserting a name in the middle would shift the meaning of the positions after it; adding at the
// end leaves them alone.
const char* const kScreenKindsGb[] = {"DMG",
                                      "Game Boy Pocket",
                                      "Game Boy Light",
                                      "Black & White",
                                      "Amber (Phosphor)",
                                      "Super Game Boy",
                                      "Super Game Boy (No Border)"};
const char* const kScreenKindsGba[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};

// Pattern lists have no closing null and go with a count taken by QM_COUNT. An extension does not
// settle the family: "*.bin" stands in the Genesis, Game Boy Advance and PlayStation lists alike.
// The patterns are lower case, so whether "GAME.NDS" matches depends on the code that applies
// them.
const char* const kPatternsNds[] = {"*.nds", "*.srl"};
const char* const kPatternsGb[] = {"*.gb", "*.gbc", "*.sgb"};
const char* const kPatternsGenesis[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char* const kPatternsNes[] = {"*.nes"};
const char* const kPatternsN64[] = {"*.z64", "*.n64", "*.v64"};
const char* const kPatternsGba[] = {"*.gba", "*.agb", "*.bin"};
const char* const kPatternsPsx[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char* const kPatternsSnes[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};

// Two entries with no closing null, and the profile has no count field for them. A reader has to
// bring the count along and must not search for an end mark.
const char* const kRendererLabelsNes[] = {"Accelerated", "Software"};

}  // namespace

// Works only on a true array. Given a pointer it still compiles but divides the pointer's size by
// the element's size, so on a 64-bit build a list of texts would count as 8 / 8 = 1. For
// kPatternsPsx, five pointers, it gives 40 / 8 = 5. The cast matches the int32_t count fields.
#define QM_COUNT(a) static_cast<int32_t>(sizeof(a) / sizeof((a)[0]))

// Fields not named are zero or null.
const LauncherSystemProfile kSystemProfile_vb = {.id = "vb",
                                                 .name = "VIRTUAL BOY",
                                                 .buttons = kButtons12,
                                                 .button_count = 12,
                                                 .pad_image = "pad.tga",
                                                 .max_players = 2,
                                                 .panel_mask = 0x7ff,
                                                 .dashboard_panels = kPanelsGameController,
                                                 .settings_panels = kPanelsVideoAudioHotkeys,
                                                 .controller_panels = kPanelsController};
// Like the Virtual Boy row, this one gives no file patterns, so patterns is null with a count of 0
// and filter_description is null too. Code that builds a file filter from a profile has to allow
// for that.
const LauncherSystemProfile kSystemProfile_smsgg = {.id = "smsgg",
                                                    .name = "MASTER SYSTEM",
                                                    .buttons = kButtons12,
                                                    .button_count = 12,
                                                    .pad_image = "pad.tga",
                                                    .max_players = 2,
                                                    .panel_mask = 0x7ff,
                                                    .dashboard_panels = kPanelsGameController,
                                                    .settings_panels = kPanelsVideoAudioHotkeys,
                                                    .controller_panels = kPanelsController};
// Borrows the twelve-button table but leaves key_slots, save_kind and memcard_slots at zero,
// unlike the Super Nintendo row that uses the same buttons.
const LauncherSystemProfile kSystemProfileNds = {.id = "nds",
                                                 .name = "NINTENDO DS",
                                                 .buttons = kButtons12,
                                                 .button_count = 12,
                                                 .pad_image = "pad_nds.tga",
                                                 .max_players = 1,
                                                 .dashboard_panels = kPanelsNdsDashboard,
                                                 .settings_panels = kPanelsVideoAudioInput,
                                                 .controller_panels = kPanelsController,
                                                 .patterns = kPatternsNds,
                                                 .pattern_count = QM_COUNT(kPatternsNds),
                                                 .filter_description = "Nintendo DS ROM (.nds .srl)",
                                                 .audio_flag = 1,
                                                 .brand_image = "brand_nds.tga"};
// Apart from the id, the name, the two pictures and the filter text, this row equals
// kSystemProfileGb, and both point to the same button, screen and pattern lists. A change meant
// for one of them has to be made in its row and not in the shared lists.
const LauncherSystemProfile kSystemProfileGbc = {.id = "gbc",
                                                 .name = "GAME BOY COLOR",
                                                 .buttons = kButtons8,
                                                 .button_count = 8,
                                                 .pad_image = "pad_gbc.tga",
                                                 .max_players = 1,
                                                 .key_slots = 2,
                                                 .save_kind = 1,
                                                 .memcard_slots = 1,
                                                 .dashboard_panels = kPanelsGameController,
                                                 .settings_panels = kPanelsVideoAudio,
                                                 .controller_panels = kPanelsController,
                                                 .screen_kinds = kScreenKindsGb,
                                                 .screen_kind_count = QM_COUNT(kScreenKindsGb),
                                                 .patterns = kPatternsGb,
                                                 .pattern_count = QM_COUNT(kPatternsGb),
                                                 .filter_description = "Game Boy Color ROM (.gbc/.gb)",
                                                 .brand_image = "brand_gbc.tga"};
const LauncherSystemProfile kSystemProfileGb = {.id = "gb",
                                                .name = "GAME BOY",
                                                .buttons = kButtons8,
                                                .button_count = 8,
                                                .pad_image = "pad_gb.tga",
                                                .max_players = 1,
                                                .key_slots = 2,
                                                .save_kind = 1,
                                                .memcard_slots = 1,
                                                .dashboard_panels = kPanelsGameController,
                                                .settings_panels = kPanelsVideoAudio,
                                                .controller_panels = kPanelsController,
                                                .screen_kinds = kScreenKindsGb,
                                                .screen_kind_count = QM_COUNT(kScreenKindsGb),
                                                .patterns = kPatternsGb,
                                                .pattern_count = QM_COUNT(kPatternsGb),
                                                .filter_description = "Game Boy ROM (.gb/.gbc)",
                                                .brand_image = "brand_gb.tga"};
// The only family with pad modes and with ws_cells set. button_count is that of the larger mode,
// 12, so the three-button mode has to narrow it through its own count of 8.
const LauncherSystemProfile kSystemProfileGenesis = {
    .id = "genesis",
    .name = "SEGA GENESIS",
    .buttons = kButtonsGenesis,
    .button_count = 12,
    .pad_image = "pad_genesis.tga",
    .max_players = 4,
    .key_slots = 1,
    .pad_modes = kGenesisPadModes,
    .pad_mode_count = QM_COUNT(kGenesisPadModes),
    .binds_show_pad = 1,
    .save_kind = 1,
    .memcard_slots = 1,
    .ws_cells = 1,
    .dashboard_panels = kPanelsGameController,
    .settings_panels = kPanelsVideoAudio,
    .controller_panels = kPanelsController,
    .patterns = kPatternsGenesis,
    .pattern_count = QM_COUNT(kPatternsGenesis),
    .filter_description = "Sega Genesis ROM (.bin/.md/.gen/.smd)",
    .brand_image = "brand_genesis.tga"};
// The only row with renderer_labels; in the others the pointer is null and has to be tested before
// use.
const LauncherSystemProfile kSystemProfileNes = {.id = "nes",
                                                 .name = "NINTENDO ENTERTAINMENT SYSTEM",
                                                 .buttons = kButtons8,
                                                 .button_count = 8,
                                                 .pad_image = "pad_nes.tga",
                                                 .max_players = 4,
                                                 .save_kind = 1,
                                                 .memcard_slots = 1,
                                                 .dashboard_panels = kPanelsGameController,
                                                 .settings_panels = kPanelsVideoAudio,
                                                 .controller_panels = kPanelsController,
                                                 .patterns = kPatternsNes,
                                                 .pattern_count = QM_COUNT(kPatternsNes),
                                                 .filter_description = "NES ROM (.nes)",
                                                 .renderer_labels = kRendererLabelsNes,
                                                 .audio_flag = 1,
                                                 .brand_image = "brand_nes.tga"};
// The grid must have room for each button: 3 columns by 6 rows make 18 cells, equal to
// button_count and to the length of kN64GamepadBindOrder. Changing one of the three means changing
// all of them.
const LauncherSystemProfile kSystemProfileN64 = {.id = "n64",
                                                 .name = "NINTENDO 64",
                                                 .buttons = kButtonsN64,
                                                 .button_count = 18,
                                                 .pad_image = "pad_n64.tga",
                                                 .max_players = 4,
                                                 .key_slots = 1,
                                                 .binds_show_pad = 1,
                                                 .cell_order = kN64GamepadBindOrder,
                                                 .cell_columns = 3,
                                                 .cell_rows = 6,
                                                 .has_paks = 1,
                                                 .save_kind = 1,
                                                 .memcard_slots = 1,
                                                 .dashboard_panels = kPanelsN64Dashboard,
                                                 .settings_panels = kPanelsVideoAudio,
                                                 .controller_panels = kPanelsController,
                                                 .patterns = kPatternsN64,
                                                 .pattern_count = QM_COUNT(kPatternsN64),
                                                 .filter_description = "N64 ROM (.z64 .n64 .v64)",
                                                 .wordmark_image = "wordmark_n64.tga"};
// launcher_profile_apply takes the family name and id for the host record from this row, so
// editing either text here also changes what the host reports.
const LauncherSystemProfile kSystemProfileGba = {.id = "gba",
                                                 .name = "GAME BOY ADVANCE",
                                                 .buttons = kButtonsGba,
                                                 .button_count = 10,
                                                 .pad_image = "pad_gba.tga",
                                                 .max_players = 1,
                                                 .save_kind = 1,
                                                 .memcard_slots = 1,
                                                 .panel_mask = 0x3f5,
                                                 .dashboard_panels = kPanelsGameController,
                                                 .settings_panels = kPanelsGbaSettings,
                                                 .controller_panels = kPanelsController,
                                                 .screen_kinds = kScreenKindsGba,
                                                 .screen_kind_count = QM_COUNT(kScreenKindsGba),
                                                 .patterns = kPatternsGba,
                                                 .pattern_count = QM_COUNT(kPatternsGba),
                                                 .filter_description = "Game Boy Advance ROM (.gba)"};
// Its limits meet the sizes of the records: 8 players match the per-player arrays of the settings,
// and 2 card slots match memcard_path and memcard_enabled. Raising either number needs larger
// arrays first.
const LauncherSystemProfile kSystemProfilePsx = {
    .id = "psx",
    .name = "PLAYSTATION",
    .buttons = kButtonsPsx,
    .button_count = 24,
    .pad_image = "pad.tga",
    .pad_image_analog = "pad_analog.tga",
    .pad_image_digital = "pad_digital.tga",
    .max_players = 8,
    .key_slots = 2,
    .save_kind = 2,
    .memcard_slots = 2,
    .media_kind = 1,
    .panel_mask = 0x2c391,
    .dashboard_panels = kPanelsPsxDashboard,
    .settings_panels = kPanelsPsxSettings,
    .controller_panels = kPanelsController,
    .patterns = kPatternsPsx,
    .pattern_count = QM_COUNT(kPatternsPsx),
    .filter_description = "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)",
    .brand_image = "brand_psx.tga"};
// The 3 by 4 grid gives 12 cells for 12 buttons, filled in index order by kSnesGamepadBindOrder.
const LauncherSystemProfile kSystemProfileSnes = {.id = "snes",
                                                  .name = "SUPER NINTENDO",
                                                  .buttons = kButtons12,
                                                  .button_count = 12,
                                                  .pad_image = "pad.tga",
                                                  .max_players = 2,
                                                  .key_slots = 1,
                                                  .binds_show_pad = 1,
                                                  .cell_order = kSnesGamepadBindOrder,
                                                  .cell_columns = 3,
                                                  .cell_rows = 4,
                                                  .save_kind = 1,
                                                  .memcard_slots = 1,
                                                  .panel_mask = 0xc7ff,
                                                  .dashboard_panels = kPanelsGameController,
                                                  .settings_panels = kPanelsVideoAudioHotkeys,
                                                  .controller_panels = kPanelsController,
                                                  .patterns = kPatternsSnes,
                                                  .pattern_count = QM_COUNT(kPatternsSnes),
                                                  .filter_description = "SNES ROM (.sfc .smc .fig .swc)"};

// The stated size makes too many names a compile error but not too few: a missing one would leave
// a null at the end, and launcher_button_name would return that null instead of "?".
const char* const kButtonNames[12] = {"Up", "Down", "Left", "Right", "A",     "B",
                                      "X",  "Y",    "L",    "R",     "Start", "Select"};
// The position is the hotkey's number, and hotkey_label in the model has the same 18 rows. A new
// hotkey goes at the end and needs the size here and in the header, the bound in
// launcher_hotkey_name and the label array raised together.
const char* const kHotkeyNames[18] = {"Fullscreen",
                                      "Reset",
                                      "Pause",
                                      "Pause (dimmed)",
                                      "Fast-forward",
                                      "Window bigger",
                                      "Window smaller",
                                      "Volume up",
                                      "Volume down",
                                      "FPS readout",
                                      "Toggle renderer",
                                      "Solar level up",
                                      "Solar level down",
                                      "Resume live solar",
                                      "Rewind",
                                      "Save states menu",
                                      "Open launcher",
                                      "Fast-forward toggle"};
// The position is the view number, so reordering the names would title the wrong view.
const char* const kViewNames[8] = {"Dashboard", "Settings",     "Controller", "Netplay",
                                   "Mods",      "Assist Tools", "Credits",    "Lobby"};
// No profile points here, and the profiles' own screen lists number differently: position 1 is CRT
// here, Unlit for the Game Boy Advance and Game Boy Pocket for the Game Boy. A position is only
// good with the list it was chosen from.
const char* const kScreenKindNames[4] = {"Raw", "CRT", "Composite", "Trinitron"};
// Keyboard key names in the order of kButtonNames: position 4 puts key X beside button A, and
// position 7 puts key A beside button Y. The letters look like button names but are keys, so the
// two tables must not be mixed up.
const char* const kP1Defaults[12] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                     "S",  "A",    "D",    "C",     "Enter", "RShift"};

// Overwrites six fields of a record the host has already zero-filled and leaves the rest alone. A
// host that wants another value in one of the six has to set it after this call.
void launcher_profile_apply(RecompLauncherCHostConfig* host) {
    if (!host) return;
    // Only the pointers are stored. They lead to constants that last as long as the program, so
    // they meet the rule that host texts stay valid while the window lives.
    host->system_name = kSystemProfileGba.name;
    host->system_id = kSystemProfileGba.id;
    host->media_label = "ROM";
    // A literal and not the profile's max_players, which is also 1. A change to the profile's
    // number would not reach the host record by itself.
    host->max_players = 1;
    host->offer_screen_kind = 1;
    host->uses_bios = 1;
}

// Knows only the twelve-button order, whatever the family: index 6 gives "X", although kButtons8
// has Start there. For another layout the name has to come from the profile's own button table.
const char* launcher_button_name(int index) {
    return index >= 0 && index < 12 ? kButtonNames[index] : "?";
}

// The bound 18 repeats the table's size by hand. If it were larger than the table the read would
// run past the end; if smaller, the last names would show as "?".
const char* launcher_hotkey_name(int index) {
    return index >= 0 && index < 18 ? kHotkeyNames[index] : "?";
}

// The model keeps its view as an unsigned number. One too large for int arrives here as a negative
// value, and the lower bound catches it.
const char* launcher_view_name(int index) {
    return index >= 0 && index < 8 ? kViewNames[index] : "?";
}

void lm_copy_text(char* dst, size_t size, const char* src) {
    // A size of 0 has to stop here, because size - 1 below would wrap to the largest size_t and
    // the copy would no longer be limited. There is also no room even for the terminator.
    if (!dst || size == 0) return;
    // A null source counts as empty text, so the field is cleared and does not keep its old
    // content.
    if (!src) src = "";
    size_t n = std::strlen(src);
    // Leaves one byte for the terminator. With size 8 and "PLAYSTATION", n falls from 11 to 7 and
    // the field holds "PLAYSTA". The cut counts bytes, so it can split a multi-byte UTF-8
    // character, and the caller is not told.
    if (n > size - 1) n = size - 1;
    // memmove and not memcpy, because src may lie inside dst, as when a field is shortened from
    // its own tail.
    std::memmove(dst, src, n);
    // Bytes after the terminator keep their old values, so two fields with equal text can still
    // differ when compared as raw memory.
    dst[n] = '\0';
}
