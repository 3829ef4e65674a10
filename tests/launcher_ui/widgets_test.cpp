// The front end's tables and small widgets, without a window: palettes by
// system id, asset paths, left elision and fitted pictures, the browser's
// filter and start folder, the panel registry, the relaunch record.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/ui/entry.h"
#include "launcher/ui/pick.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/views.h"
#include "ui_fixture.h"

namespace {

// The tolerance of 1e-4 absorbs float rounding yet is far below one colour step, 1/255 or about
// 0.0039, so neighbouring byte values still differ. Alpha has to be exactly 1.
bool same(const LauncherColor& c, float r, float g, float b) {
    return std::abs(c.r - r / 255.0f) < 1e-4f && std::abs(c.g - g / 255.0f) < 1e-4f &&
           std::abs(c.b - b / 255.0f) < 1e-4f && c.a == 1.0f;
}

// The pairs fix the matching rules: letter case is ignored ("gbA" is "gba"), "gba" and "gbc" have
// accents of their own while "gb" and "gbx" share one, and an empty or null id gets the same
// accent as "snes".
TEST(LauncherTheme, PaletteByTheSystemIdsFirstLetters) {
    struct Case {
        const char* id;
        uint32_t accent;
        bool scanlines;
    } cases[] = {{"gba", 0x766DF1, false}, {"gbA", 0x766DF1, false}, {"gbc", 0xDB3D9D, false},
                 {"gb", 0x8BAC0F, false},  {"gbx", 0x8BAC0F, false}, {"genesis", 0x17A2E6, true},
                 {"nds", 0x14C9E2, false}, {"n64", 0xE03A2F, false}, {"N64", 0xE03A2F, false},
                 {"nes", 0xE53227, true},  {"psx", 0x2E7DFF, false}, {"PS2", 0x2E7DFF, false},
                 {"snes", 0x9A5CFF, true}, {"", 0x9A5CFF, true},     {nullptr, 0x9A5CFF, true}};
    for (const Case& c : cases) {
        const LauncherTheme t = launcher_theme_for_system(c.id);
        // The accent is packed as 0xRRGGBB: 0x766DF1 is taken apart into 0x76, 0x6D and 0xF1.
        EXPECT_TRUE(same(t.accent, (c.accent >> 16) & 0xFF, (c.accent >> 8) & 0xFF, c.accent & 0xFF))
            << (c.id ? c.id : "null");
        EXPECT_EQ(t.scanlines, c.scanlines) << (c.id ? c.id : "null");
    }
    const LauncherTheme gba = launcher_theme_for_system("gba");
    EXPECT_TRUE(same(gba.bg, 0x0C, 0x0B, 0x17));
    EXPECT_TRUE(same(gba.ok, 0x46, 0xE3, 0x9B));
    EXPECT_TRUE(same(gba.warn, 0xF5, 0xB2, 0x3C));
    EXPECT_FLOAT_EQ(gba.scanline.a, 0.18f);
    EXPECT_FLOAT_EQ(gba.font_px, 18.0f);
    EXPECT_FLOAT_EQ(gba.radius_large, 14.0f);
}

TEST(LauncherAssets, AbsoluteNamesStayOthersGoBesideTheProgram) {
    // SDL allocates this string, so it is copied into dir and then released with SDL_free. It ends
    // in a separator, which is why the expected paths below add none.
    char* base = SDL_GetBasePath();
    ASSERT_NE(base, nullptr);
    const std::string dir = base;
    SDL_free(base);
    // A drive letter counts as absolute on this platform too, and backslashes come out as forward
    // slashes in both absolute and relative names.
    EXPECT_EQ(asset("D:\\games\\x.tga"), "D:/games/x.tga");
    EXPECT_EQ(asset("/usr/share/x.ttf"), "/usr/share/x.ttf");
    EXPECT_EQ(asset("assets\\img\\pad.tga"), dir + "assets/img/pad.tga");
    EXPECT_EQ(asset(""), dir);
}

// A GUI frame without a renderer, with the built-in font at 13 pixels.
class GuiFrame : public ::testing::Test {
protected:
    // The order matters: NewFrame needs a current context, a display size and a built font atlas,
    // and GetTexDataAsRGBA32 is called for its side effect of building that atlas. The null
    // IniFilename keeps the GUI from reading or writing a settings file in the working folder.
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        theme_ = launcher_theme_for_system("gba");
        g_th = &theme_;
        ImGui::NewFrame();
        ImGui::Begin("test");
    }
    // End and EndFrame close what SetUp opened, and the context goes last. g_th is cleared because
    // it points at theme_, which dies with the fixture.
    void TearDown() override {
        ImGui::End();
        ImGui::EndFrame();
        ImGui::DestroyContext();
        g_th = nullptr;
    }
    LauncherTheme theme_;
};

TEST_F(GuiFrame, ElideLeftKeepsTheLongestTailThatFits) {
    char out[64];
    const char* path = "/home/user/games/quillmoor.gba";
    elide_left(path, 1000.0f, out, sizeof out);
    EXPECT_STREQ(out, path);
    // One pixel less than the full width is the tightest case in which the whole path no longer
    // fits.
    const float full = ImGui::CalcTextSize(path).x;
    elide_left(path, full - 1.0f, out, sizeof out);
    ASSERT_EQ(std::strncmp(out, "\xE2\x80\xA6", 3), 0) << out;
    EXPECT_LE(ImGui::CalcTextSize(out).x, full - 1.0f);
    // One byte more would not fit.
    const std::string tail(out + 3);
    // Rebuilds the result with one more byte of the path. The path has 30 bytes, so a tail of 20
    // would start at 30 - 20 - 1 = 9 and become 21 bytes long.
    const std::string longer = "\xE2\x80\xA6" + std::string(path).substr(std::strlen(path) - tail.size() - 1);
    EXPECT_GT(ImGui::CalcTextSize(longer.c_str()).x, full - 1.0f);
    // Even when no tail fits, the ellipsis is written by itself rather than an empty string.
    elide_left(path, 1.0f, out, sizeof out);
    EXPECT_STREQ(out, "\xE2\x80\xA6");
    // Six bytes hold "/home" and the terminator. The width is ample here, so the text is cut at
    // its end and gets no ellipsis.
    elide_left(path, 1000.0f, out, 6);  // cut to the buffer
    EXPECT_STREQ(out, "/home");
}

TEST_F(GuiFrame, ImageFitScalesIntoTheBoxOrReservesIt) {
    // The smaller ratio wins: 240/64 is 3.75 and 20/32 is 0.625, so the picture becomes 40 by 20
    // and keeps its shape.
    LauncherTexture tex{7, 64, 32};
    image_fit(tex, 240, 20);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 40.0f);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 20.0f);
    // With a zero in the first field the full 50 by 30 box is taken up, so the layout around a
    // picture that is not there does not shift.
    image_fit(LauncherTexture{0, 64, 32}, 50, 30);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 50.0f);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 30.0f);
}

TEST_F(GuiFrame, ADisabledCallToActionNeverFires) {
    // Pressed and released over it: a disabled button stays silent.
    EXPECT_FALSE(neon_cta("##play", "PLAY", 210, 46, false, true));
}

// Only a leading star works as a wildcard: "r?m.bin" and "a*.gba" match nothing here. "*", "*.*",
// an empty pattern and an empty list accept every name tried, case is ignored, and one match among
// several patterns is enough.
TEST(BuiltinPicker, FilterPatterns) {
    uitest::ScratchFolder dir;
    struct Case {
        std::vector<std::string> patterns;
        const char* file;
        bool match;
    } cases[] = {
        {{"*.gba"}, "x.GBA", true},     {{"*.gba"}, "x.gbc", false},     {{"*"}, "anything", true},
        {{"*.*"}, "noext", true},       {{""}, "noext", true},           {{}, "whatever.bin", true},
        {{"rom.bin"}, "ROM.BIN", true}, {{"r?m.bin"}, "rom.bin", false}, {{"*.gba", "*.bin"}, "a.bin", true},
        {{"a*.gba"}, "ab.gba", false}};
    for (const Case& c : cases) {
        PickRequest r;
        r.patterns = c.patterns;
        // The matcher takes its patterns from the request opened last, so each case opens a new
        // one, which replaces the one before.
        open_builtin_picker(nullptr, std::move(r));
        EXPECT_EQ(builtin_picker_matches((std::string("/some/dir/") + c.file).c_str()), c.match) << c.file;
    }
    // The picker's state outlives a test, so the last request is dropped here.
    builtin_picker_reset();
}

TEST(BuiltinPicker, StartFolderAndFinish) {
    uitest::ScratchFolder dir;
    const std::string file = dir.write("roms/a.gba", "x");
    PickRequest r;
    // A start path that names a file opens the file's folder and puts the full path in the name
    // field.
    r.start_path = file;
    open_builtin_picker(nullptr, std::move(r));
    EXPECT_EQ(std::string(builtin_picker_dir()), dir.str("roms"));
    EXPECT_EQ(std::string(builtin_picker_name()), file);

    PickRequest folder;
    // With kind 2 the same path still leads to the file's folder, but the name stays empty.
    folder.kind = 2;
    folder.start_path = file;
    open_builtin_picker(nullptr, std::move(folder));
    EXPECT_EQ(std::string(builtin_picker_dir()), dir.str("roms"));
    EXPECT_STREQ(builtin_picker_name(), "");

    // A missing start path falls to HOME.
    const char* old_home = getenv("HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string keep = old_home ? old_home : "";
    setenv("HOME", dir.str().c_str(), 1);
    PickRequest missing;
    missing.start_path = dir.str("nowhere");
    open_builtin_picker(nullptr, std::move(missing));
    EXPECT_EQ(std::string(builtin_picker_dir()), dir.str());
    setenv("HOME", keep.c_str(), 1);

    // Finishing closes first, then answers once; the answer may open a new request.
    int calls = 0;
    std::string got = "unset";
    PickRequest cb;
    // The callback holds references to calls and got, so it has to be answered before this test
    // returns.
    cb.on_pick = [&](const char* p) {
        ++calls;
        got = p ? p : "null";
        EXPECT_FALSE(builtin_picker_open());
    };
    open_builtin_picker(nullptr, std::move(cb));
    builtin_picker_finish(nullptr);
    // The second finish finds no request waiting, so calls stays at 1.
    builtin_picker_finish(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, "null");
}

TEST(PanelRegistry, LookupAvailabilityAndComposition) {
    EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
    EXPECT_EQ(launcher_panel_find("nowhere"), nullptr);
    int rows = 0;
    // The table has no stored length; a row with a null id ends it.
    for (const LauncherPanelDef* p = launcher_panels_all(); p->id; ++p) ++rows;
    EXPECT_EQ(rows, 12);
    LauncherModel* m = new LauncherModel{};
    RecompLauncherCHostConfig host{};
    launcher_profile_apply(&host);
    RecompLauncherCSettings settings{};
    launcher_model_init(m, &settings, &host, nullptr);
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("game"), m), 1);
    EXPECT_EQ(launcher_panel_available(nullptr, m), 0);
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("solar"), m), 0);
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("system"), m), 1);
    const char* const* settings_list = m->profile->settings_panels;
    // A panel is found only if its name is in the list and the panel is available for this model;
    // the lines below break one condition at a time.
    EXPECT_NE(find_composed(settings_list, "video", m), nullptr);
    EXPECT_EQ(find_composed(settings_list, "solar", m), nullptr);  // listed, not available
    EXPECT_EQ(find_composed(settings_list, "game", m), nullptr);   // not listed
    // Being listed does not help a name that the registry does not know.
    const char* const bogus[] = {"missing", nullptr};
    EXPECT_EQ(find_composed(bogus, "missing", m), nullptr);
    EXPECT_EQ(find_composed(nullptr, "video", m), nullptr);
    delete m;
}

TEST(LauncherEntry, RelaunchRecordNeedsABufferAndAPath) {
    // The first call passes a usable buffer, so its 0 comes from there being no recorded path.
    // None of the three calls may touch the text.
    char buf[8] = "keep";
    EXPECT_EQ(recomp_launcher_relaunch_exe(buf, sizeof buf), 0);
    EXPECT_EQ(recomp_launcher_relaunch_exe(nullptr, 8), 0);
    EXPECT_EQ(recomp_launcher_relaunch_exe(buf, 0), 0);
    EXPECT_STREQ(buf, "keep");
}

}  // namespace
