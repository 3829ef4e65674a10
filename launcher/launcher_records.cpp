#include "launcher/launcher_records.h"

#include <cstring>

namespace {

const LauncherPadButton kButtons12[] = {{"Up", 0},    {"Down", 1}, {"Left", 2}, {"Right", 3},
                                        {"A", 4},     {"B", 5},    {"X", 6},    {"Y", 7},
                                        {"L", 8},     {"R", 9},    {"Start", 10}, {"Select", 11}};
const LauncherPadButton kButtons8[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3},
                                       {"A", 4},  {"B", 5},    {"Start", 6}, {"Select", 7}};
const LauncherPadButton kButtonsGenesis[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},   {"Right", 3},
                                             {"A", 4},  {"B", 5},    {"C", 6},      {"Start", 7},
                                             {"X", 8},  {"Y", 9},    {"Z", 10},     {"Mode", 11}};
const LauncherPadButton kButtonsN64[] = {
    {"A", 0},           {"B", 1},          {"Z", 2},           {"Start", 3},         {"D-Pad Up", 4},
    {"D-Pad Down", 5},  {"D-Pad Left", 6}, {"D-Pad Right", 7}, {"L", 8},             {"R", 9},
    {"C-Up", 10},       {"C-Down", 11},    {"C-Left", 12},     {"C-Right", 13},      {"Stick Up", 14},
    {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17}};
const LauncherPadButton kButtonsGba[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
                                         {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9}};
const LauncherPadButton kButtonsPsx[] = {
    {"Up", 0},           {"Down", 1},           {"Left", 2},           {"Right", 3},
    {"Triangle", 4},     {"Circle", 5},         {"Cross", 6},          {"Square", 7},
    {"L1", 8},           {"L2", 9},             {"R1", 10},            {"R2", 11},
    {"L3", 12},          {"R3", 13},            {"Start", 14},         {"Select", 15},
    {"L-Stick Up", 16},  {"L-Stick Down", 17},  {"L-Stick Left", 18},  {"L-Stick Right", 19},
    {"R-Stick Up", 20},  {"R-Stick Down", 21},  {"R-Stick Left", 22},  {"R-Stick Right", 23}};

const LauncherPadMode kGenesisPadModes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

const int32_t kN64GamepadBindOrder[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};
const int32_t kSnesGamepadBindOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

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

const char* const kScreenKindsGb[] = {"DMG",           "Game Boy Pocket",  "Game Boy Light",
                                      "Black & White", "Amber (Phosphor)", "Super Game Boy",
                                      "Super Game Boy (No Border)"};
const char* const kScreenKindsGba[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};

const char* const kPatternsNds[] = {"*.nds", "*.srl"};
const char* const kPatternsGb[] = {"*.gb", "*.gbc", "*.sgb"};
const char* const kPatternsGenesis[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char* const kPatternsNes[] = {"*.nes"};
const char* const kPatternsN64[] = {"*.z64", "*.n64", "*.v64"};
const char* const kPatternsGba[] = {"*.gba", "*.agb", "*.bin"};
const char* const kPatternsPsx[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char* const kPatternsSnes[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};

const char* const kRendererLabelsNes[] = {"Accelerated", "Software"};

}  // namespace

#define QM_COUNT(a) static_cast<int32_t>(sizeof(a) / sizeof((a)[0]))

// Field order: id, name, buttons, count, pad images (3), max players, key
// slots, pad modes, mode count, pad binds shown, cell order, columns, rows,
// has paks, save kind, memory-card slots, card preview, widescreen cells,
// media kind, identify, panel mask, dashboard/settings/controller panels,
// screen kinds, count, patterns, count, filter text, renderer labels, audio
// flag, brand, word mark.
const LauncherSystemProfile kSystemProfile_vb = {
    "vb", "VIRTUAL BOY", kButtons12, 12, "pad.tga", nullptr, nullptr, 2, 0, nullptr, 0, 0, nullptr, 0, 0,
    0, 0, 0, nullptr, 0, 0, nullptr, 0x7ff, kPanelsGameController, kPanelsVideoAudioHotkeys, kPanelsController,
    nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr};
const LauncherSystemProfile kSystemProfile_smsgg = {
    "smsgg", "MASTER SYSTEM", kButtons12, 12, "pad.tga", nullptr, nullptr, 2, 0, nullptr, 0, 0, nullptr, 0, 0,
    0, 0, 0, nullptr, 0, 0, nullptr, 0x7ff, kPanelsGameController, kPanelsVideoAudioHotkeys, kPanelsController,
    nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr};
const LauncherSystemProfile kSystemProfileNds = {
    "nds", "NINTENDO DS", kButtons12, 12, "pad_nds.tga", nullptr, nullptr, 1, 0, nullptr, 0, 0, nullptr, 0, 0,
    0, 0, 0, nullptr, 0, 0, nullptr, 0, kPanelsNdsDashboard, kPanelsVideoAudioInput, kPanelsController,
    nullptr, 0, kPatternsNds, QM_COUNT(kPatternsNds), "Nintendo DS ROM (.nds .srl)", nullptr, 1,
    "brand_nds.tga", nullptr};
const LauncherSystemProfile kSystemProfileGbc = {
    "gbc", "GAME BOY COLOR", kButtons8, 8, "pad_gbc.tga", nullptr, nullptr, 1, 2, nullptr, 0, 0, nullptr, 0, 0,
    0, 1, 1, nullptr, 0, 0, nullptr, 0, kPanelsGameController, kPanelsVideoAudio, kPanelsController,
    kScreenKindsGb, QM_COUNT(kScreenKindsGb), kPatternsGb, QM_COUNT(kPatternsGb), "Game Boy Color ROM (.gbc/.gb)",
    nullptr, 0, "brand_gbc.tga", nullptr};
const LauncherSystemProfile kSystemProfileGb = {
    "gb", "GAME BOY", kButtons8, 8, "pad_gb.tga", nullptr, nullptr, 1, 2, nullptr, 0, 0, nullptr, 0, 0,
    0, 1, 1, nullptr, 0, 0, nullptr, 0, kPanelsGameController, kPanelsVideoAudio, kPanelsController,
    kScreenKindsGb, QM_COUNT(kScreenKindsGb), kPatternsGb, QM_COUNT(kPatternsGb), "Game Boy ROM (.gb/.gbc)",
    nullptr, 0, "brand_gb.tga", nullptr};
const LauncherSystemProfile kSystemProfileGenesis = {
    "genesis", "SEGA GENESIS", kButtonsGenesis, 12, "pad_genesis.tga", nullptr, nullptr, 4, 1,
    kGenesisPadModes, QM_COUNT(kGenesisPadModes), 1, nullptr, 0, 0,
    0, 1, 1, nullptr, 1, 0, nullptr, 0, kPanelsGameController, kPanelsVideoAudio, kPanelsController,
    nullptr, 0, kPatternsGenesis, QM_COUNT(kPatternsGenesis), "Sega Genesis ROM (.bin/.md/.gen/.smd)",
    nullptr, 0, "brand_genesis.tga", nullptr};
const LauncherSystemProfile kSystemProfileNes = {
    "nes", "NINTENDO ENTERTAINMENT SYSTEM", kButtons8, 8, "pad_nes.tga", nullptr, nullptr, 4, 0, nullptr, 0, 0,
    nullptr, 0, 0,
    0, 1, 1, nullptr, 0, 0, nullptr, 0, kPanelsGameController, kPanelsVideoAudio, kPanelsController,
    nullptr, 0, kPatternsNes, QM_COUNT(kPatternsNes), "NES ROM (.nes)", kRendererLabelsNes, 1,
    "brand_nes.tga", nullptr};
const LauncherSystemProfile kSystemProfileN64 = {
    "n64", "NINTENDO 64", kButtonsN64, 18, "pad_n64.tga", nullptr, nullptr, 4, 1, nullptr, 0, 1,
    kN64GamepadBindOrder, 3, 6,
    1, 1, 1, nullptr, 0, 0, nullptr, 0, kPanelsN64Dashboard, kPanelsVideoAudio, kPanelsController,
    nullptr, 0, kPatternsN64, QM_COUNT(kPatternsN64), "N64 ROM (.z64 .n64 .v64)", nullptr, 0, nullptr,
    "wordmark_n64.tga"};
const LauncherSystemProfile kSystemProfileGba = {
    "gba", "GAME BOY ADVANCE", kButtonsGba, 10, "pad_gba.tga", nullptr, nullptr, 1, 0, nullptr, 0, 0,
    nullptr, 0, 0,
    0, 1, 1, nullptr, 0, 0, nullptr, 0x3f5, kPanelsGameController, kPanelsGbaSettings, kPanelsController,
    kScreenKindsGba, QM_COUNT(kScreenKindsGba), kPatternsGba, QM_COUNT(kPatternsGba),
    "Game Boy Advance ROM (.gba)", nullptr, 0, nullptr, nullptr};
const LauncherSystemProfile kSystemProfilePsx = {
    "psx", "PLAYSTATION", kButtonsPsx, 24, "pad.tga", "pad_analog.tga", "pad_digital.tga", 8, 2, nullptr, 0, 0,
    nullptr, 0, 0,
    0, 2, 2, nullptr, 0, 1, nullptr, 0x2c391, kPanelsPsxDashboard, kPanelsPsxSettings, kPanelsController,
    nullptr, 0, kPatternsPsx, QM_COUNT(kPatternsPsx), "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)",
    nullptr, 0, "brand_psx.tga", nullptr};
const LauncherSystemProfile kSystemProfileSnes = {
    "snes", "SUPER NINTENDO", kButtons12, 12, "pad.tga", nullptr, nullptr, 2, 1, nullptr, 0, 1,
    kSnesGamepadBindOrder, 3, 4,
    0, 1, 1, nullptr, 0, 0, nullptr, 0xc7ff, kPanelsGameController, kPanelsVideoAudioHotkeys, kPanelsController,
    nullptr, 0, kPatternsSnes, QM_COUNT(kPatternsSnes), "SNES ROM (.sfc .smc .fig .swc)", nullptr, 0, nullptr,
    nullptr};

const char* const kButtonNames[12] = {"Up", "Down", "Left", "Right", "A",     "B",
                                      "X",  "Y",    "L",    "R",     "Start", "Select"};
const char* const kHotkeyNames[18] = {"Fullscreen",      "Reset",           "Pause",
                                      "Pause (dimmed)",  "Fast-forward",    "Window bigger",
                                      "Window smaller",  "Volume up",       "Volume down",
                                      "FPS readout",     "Toggle renderer", "Solar level up",
                                      "Solar level down", "Resume live solar", "Rewind",
                                      "Save states menu", "Open launcher",  "Fast-forward toggle"};
const char* const kViewNames[8] = {"Dashboard", "Settings",     "Controller", "Netplay",
                                   "Mods",      "Assist Tools", "Credits",    "Lobby"};
const char* const kScreenKindNames[4] = {"Raw", "CRT", "Composite", "Trinitron"};
const char* const kP1Defaults[12] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                     "S",  "A",    "D",    "C",     "Enter", "RShift"};

void launcher_profile_apply(RecompLauncherCHostConfig* host) {
    if (!host) return;
    host->system_name = kSystemProfileGba.name;
    host->system_id = kSystemProfileGba.id;
    host->media_label = "ROM";
    host->max_players = 1;
    host->offer_screen_kind = 1;
    host->uses_bios = 1;
}

const char* launcher_button_name(int index) {
    return index >= 0 && index < 12 ? kButtonNames[index] : "?";
}

const char* launcher_hotkey_name(int index) {
    return index >= 0 && index < 18 ? kHotkeyNames[index] : "?";
}

const char* launcher_view_name(int index) {
    return index >= 0 && index < 8 ? kViewNames[index] : "?";
}

void lm_copy_text(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return;
    if (!src) src = "";
    size_t n = std::strlen(src);
    if (n > size - 1) n = size - 1;
    std::memmove(dst, src, n);
    dst[n] = '\0';
}
