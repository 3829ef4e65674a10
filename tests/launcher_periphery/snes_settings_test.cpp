// The Super Nintendo host's settings file: read into the settings block, and
// only changed keys written back.
#include "launcher/snes_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace {

// Runs the launcher's settings load and save against a config.ini that the test itself writes.
// Each test begins with freshly built host and settings blocks, and the host's offer flags decide
// which keys count. A load fills the settings block from the file. A save compares that block with
// a second one, the snapshot, and writes the keys that differ, so a test makes a change by
// altering either side after the copy.
class SnesSettings : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        host_ = std::make_unique<RecompLauncherCHostConfig>();
        host_->system_name = "Super Nintendo";
        host_->config_path = "config.ini";
        settings_ = std::make_unique<RecompLauncherCSettings>();
    }
    std::unique_ptr<RecompLauncherCHostConfig> host_;
    std::unique_ptr<RecompLauncherCSettings> settings_;
};

TEST_F(SnesSettings, SystemNameTest) {
    EXPECT_TRUE(launcher_settings_supported(host_.get()));
    host_->system_name = "SUPER NINTENDO ENTERTAINMENT SYSTEM";
    EXPECT_FALSE(launcher_settings_supported(host_.get()));
    host_->system_name = "GAME BOY ADVANCE";
    EXPECT_FALSE(launcher_settings_supported(host_.get()));
    // host_ still names the Game Boy Advance here. The 3 in the file differs from the block's
    // starting 0, so a load that went past the system check would show in window_scale.
    write("config.ini", "[Graphics]\nWindowScale = 3\n");
    launcher_settings_load(settings_.get(), host_.get());
    EXPECT_EQ(settings_->window_scale, 0) << "another system never reads the file";
    EXPECT_FALSE(launcher_settings_supported(nullptr));
}

TEST_F(SnesSettings, ReadingRules) {
    host_->offer_vsync = 1;
    host_->offer_display_aspect = 1;
    host_->offer_shader = 1;
    // Both values are set before the load so that a refused line can be seen to leave them alone:
    // 44100x keeps 32000, and 9 keeps 2.
    settings_->audio_rate = 32000;
    settings_->window_scale = 2;
    write("config.ini",
          "; comment\n"
          "[graphics]\n"
          "windowscale = 9\n"               // out of range: unchanged
          "VSync = false\n"                 // 2
          "DisplayAspect = crt\n"           // 0
          "OutputMethod = 2\n"              // numbers are ignored
          "OutputMethod = opengl\n"         // 2
          "Shader = shaders/crt;v2.glsl\n"  // text kept whole
          "[Sound\n"                        // no closing bracket: keys unmatched
          "Volume = 10\n"
          "[Sound]\n"
          "Volume = 50 ; half\n"
          "AudioFreq = 44100x\n"        // letter after the digits: unchanged
          "[Rewind]\nEnabled = true\n"  // host offers no rewind
          "[Controller]\nGuidP1 = 030000005e040000\nSourceP2 = 2\n");
    launcher_settings_load(settings_.get(), host_.get());
    EXPECT_EQ(settings_->window_scale, 2);
    EXPECT_EQ(settings_->vsync_mode, 2);
    EXPECT_EQ(settings_->aspect_index, 0);
    EXPECT_EQ(settings_->output_method, 2);
    EXPECT_STREQ(settings_->shader_path, "shaders/crt;v2.glsl");
    EXPECT_EQ(settings_->volume_pct, 50);
    EXPECT_EQ(settings_->audio_rate, 32000);
    EXPECT_EQ(settings_->rewind_enabled, 0);
    // Player numbers in the keys start at 1 and the arrays at 0: GuidP1 fills pad_guid[0] and
    // SourceP2 fills input_source[1].
    EXPECT_STREQ(settings_->pad_guid[0], "030000005e040000");
    EXPECT_EQ(settings_->input_source[1], 2);
}

TEST_F(SnesSettings, OnlyChangedKeysAreWritten) {
    host_->offer_vsync = 1;
    host_->offer_display_aspect = 1;
    const std::string original = "# mine\n[Graphics]\nWindowScale = 2\n";
    write("config.ini", original);
    launcher_settings_load(settings_.get(), host_.get());
    auto snapshot = std::make_unique<RecompLauncherCSettings>(*settings_);
    launcher_settings_save(settings_.get(), snapshot.get(), host_.get());
    EXPECT_EQ(read("config.ini"), original) << "unchanged settings write nothing";

    settings_->vsync_mode = 2;
    settings_->aspect_index = 0;
    // An index of 0 may be what the load left, so the snapshot is moved to 1 to make a difference.
    // The text written comes from the settings side: 0 becomes 4:3.
    snapshot->aspect_index = 1;
    settings_->input_source[0] = 2;
    settings_->rewind_enabled = 1;  // host offers no rewind: never written
    settings_->volume_pct = 101;    // out of range: not written
    lm_copy_text(settings_->pad_guid[1], "bad\nguid");
    launcher_settings_save(settings_.get(), snapshot.get(), host_.get());
    const std::string text = read("config.ini");
    EXPECT_NE(text.find("VSync = 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DisplayAspect = 4:3\n"), std::string::npos) << text;
    // The original file has no Controller section, so the save has to add the header along with
    // its first key.
    EXPECT_NE(text.find("[Controller]\nSourceP1 = 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("EnableGamepad1 = true"), std::string::npos) << text;
    EXPECT_EQ(text.find("Rewind"), std::string::npos);
    EXPECT_EQ(text.find("Volume"), std::string::npos);
    EXPECT_EQ(text.find("GuidP2"), std::string::npos) << "a text with a line break is not written";
    // Searching backwards from position 0 can match only at the start, so this checks that the old
    // lines, comment included, still open the file unchanged.
    EXPECT_EQ(text.rfind("# mine\n[Graphics]\nWindowScale = 2\n", 0), 0u);
}

}  // namespace
