/*
 * Steps launcher options through their cyclers, toggles and setters, and checks the value each
 * call leaves in the settings and the text the label functions give for it. Each test fills a host
 * config, hands it to model_for, and then works on the resulting model. Offers, lists and names
 * have to be on the host before the model is built. Start values are mostly written straight into
 * m->settings after that, so values which no cycler would produce can be tried as well.
 */
#include "launcher/option_cyclers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"

namespace {

// With settings left null, launcher_model_init starts without saved options, and the last null
// means no game path is given. The host goes in by address, so callers declare it before the model
// and it outlives the model.
std::unique_ptr<LauncherModel> model_for(const RecompLauncherCHostConfig& host,
                                         const RecompLauncherCSettings* settings = nullptr) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), settings, &host, nullptr);
    return m;
}

// Steps a cycler from a start value and records the values it walks through.
struct CycleCase {
    const char* name;
    // Returns a reference, so the same function serves to write the start value and to read back
    // each result.
    std::function<int32_t&(RecompLauncherCSettings&)> field;
    std::function<void(LauncherModel*)> step;
    int start;
    // The value after each step, without the start itself: scale from 5 expects 6, then the wrap
    // to 1, then 2.
    std::vector<int> walk;
};

TEST(OptionCyclers, Walks) {
    RecompLauncherCHostConfig host{};
    host.offer_rewind = 1;
    host.offer_vsync = 1;
    host.offer_fmv_filter = 1;
    // A start outside the option's list does not simply move to the next larger value.
    // Interpolation 100 goes to 90, and rewind interval 2 goes to 30, as if it stood at 15, while
    // deadzone 47 goes to 50 and then wraps to 0. Several walks run one step past the wrap to show
    // that the order repeats.
    const std::vector<CycleCase> cases = {
        {"scale",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.window_scale; },
         [](LauncherModel* m) { launcher_model_cycle_scale(m); },
         5,
         {6, 1, 2}},
        {"fullscreen",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.fullscreen; },
         [](LauncherModel* m) { launcher_model_cycle_fullscreen(m); },
         -4,
         {1, 2, 0}},
        {"fullscreen from 3",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.fullscreen; },
         [](LauncherModel* m) { launcher_model_cycle_fullscreen(m); },
         3,
         {0}},
        {"audio rate",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.audio_rate; },
         [](LauncherModel* m) { launcher_model_cycle_freq(m); },
         22050,
         {32000, 44100, 48000, 32040, 32000}},
        {"window width",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.window_width; },
         [](LauncherModel* m) { launcher_model_cycle_window_size(m); },
         800,
         {1280, 1600, 1920, 960}},
        {"supersampling",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.supersampling; },
         [](LauncherModel* m) { launcher_model_cycle_supersampling(m); },
         0,
         {2, 3, 4, 1}},
        {"supersampling from 7",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.supersampling; },
         [](LauncherModel* m) { launcher_model_cycle_supersampling(m); },
         7,
         {1}},
        {"antialiasing",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.antialiasing; },
         [](LauncherModel* m) { launcher_model_cycle_aa(m); },
         3,
         {0, 2, 4, 8, 0}},
        {"fmv filter",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.fmv_filter; },
         [](LauncherModel* m) { launcher_model_cycle_fmv_filter(m); },
         9,
         {1, 2, 3, 4, 1}},
        {"interpolation",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.interp_fps; },
         [](LauncherModel* m) { launcher_model_cycle_interp_fps(m); },
         100,
         {90, 120, 144, 165, 240, 0}},
        {"rewind depth",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.rewind_depth; },
         [](LauncherModel* m) { launcher_model_cycle_rewind_depth(m); },
         75,
         {100, 150, 200, 50}},
        {"rewind interval",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.rewind_interval; },
         [](LauncherModel* m) { launcher_model_cycle_rewind_interval(m); },
         2,
         {30, 1, 4, 8, 12, 15, 30}},
        {"vsync",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.vsync_mode; },
         [](LauncherModel* m) { launcher_model_cycle_vsync(m); },
         0,
         {2, 3, 1, 2}},
        {"deadzone",
         [](RecompLauncherCSettings& s) -> int32_t& { return s.deadzone_pct[0]; },
         [](LauncherModel* m) { launcher_model_cycle_deadzone_pct(m); },
         47,
         {50, 0, 5}},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case keeps one option's walk from affecting the next.
        auto m = model_for(host);
        // Written after init, so the stepping function sees exactly this start value.
        c.field(m->settings) = c.start;
        // The model is not reset between steps: each result is the start of the next step, so one
        // wrong value usually makes the later ones fail too.
        for (int want : c.walk) {
            c.step(m.get());
            EXPECT_EQ(c.field(m->settings), want);
        }
    }
}

TEST(OptionCyclers, GatedByTheHostOffer) {
    // A zeroed host offers none of these options, and the calls below must then leave the settings
    // as they were.
    RecompLauncherCHostConfig host{};
    auto m = model_for(host);
    // 50 is on the rewind depth list and would step to 100 if rewind were offered, so an unchanged
    // 50 shows the refusal.
    m->settings.rewind_depth = 50;
    launcher_model_cycle_rewind_depth(m.get());
    EXPECT_EQ(m->settings.rewind_depth, 50);
    launcher_model_toggle_widescreen(m.get());
    EXPECT_EQ(m->settings.widescreen, 0);
    // 3 is a mode the vsync cycler reaches, so it is the lacking offer that blocks it and not the
    // value.
    launcher_model_set_vsync(m.get(), 3);
    EXPECT_EQ(m->settings.vsync_mode, 0);
    launcher_model_set_shader_path(m.get(), "x.glslp");
    EXPECT_STREQ(m->settings.shader_path, "");
}

// Labels need a text for stored values that no cycler gives. Some clamp (scale 0 reads 1x,
// supersampling 9 reads 4x), some print the number as it is (32768 Hz), and others fall back to a
// fixed text.
TEST(OptionCyclers, Labels) {
    RecompLauncherCHostConfig host{};
    launcher_profile_apply(&host);
    auto m = model_for(host);
    RecompLauncherCSettings& s = m->settings;
    s.window_scale = 0;
    EXPECT_STREQ(launcher_model_scale_label(m.get()), "1x");
    s.fullscreen = 7;
    EXPECT_STREQ(launcher_model_fullscreen_label(m.get()), "Exclusive");
    s.audio_rate = 32768;
    EXPECT_STREQ(launcher_model_freq_label(m.get()), "32768 Hz");
    s.window_width = 1280;
    // The height follows from width and aspect: 1280 * 9 / 16 = 720 here, and for 21:9 below 1280
    // * 9 / 21 = 548.57, cut to 548.
    s.aspect_index = 1;
    EXPECT_STREQ(launcher_model_window_size_label(m.get()), "1280 × 720");
    s.aspect_index = 2;
    EXPECT_STREQ(launcher_model_window_size_label(m.get()), "1280 × 548");
    s.supersampling = 9;
    EXPECT_STREQ(launcher_model_supersampling_label(m.get()), "4x");
    s.antialiasing = 3;
    EXPECT_STREQ(launcher_model_aa_label(m.get()), "On");
    s.rewind_interval = 30;
    EXPECT_STREQ(launcher_model_rewind_interval_label(m.get()), "30");
    // 7 is not on the interval list and reads as 15, which matches the cycler, where an unlisted 2
    // steps on to 30.
    s.rewind_interval = 7;
    EXPECT_STREQ(launcher_model_rewind_interval_label(m.get()), "15");
    s.ws_cells = 0;
    EXPECT_STREQ(launcher_model_ws_cells_label(m.get()), "8 cells");
    s.deadzone_pct[0] = 70;
    EXPECT_STREQ(launcher_model_deadzone_pct_label(m.get()), "50%");
    s.interp_fps = 0;
    EXPECT_STREQ(launcher_model_interp_fps_label(m.get()), "Display refresh");
    EXPECT_STREQ(launcher_model_audio_device_label(m.get()), "(system default)");
    // These label functions accept a null model and then return their default text.
    EXPECT_STREQ(launcher_model_vsync_label(nullptr), "On");
    EXPECT_STREQ(launcher_model_fmv_filter_label(nullptr), "Bicubic");
    EXPECT_STREQ(launcher_model_scaling_filter_label(nullptr), "Nearest");
    EXPECT_STREQ(launcher_model_display_layout_label(m.get()), "Default");
    EXPECT_STREQ(launcher_model_renderer_label_at(m.get(), 0), "Software");
    EXPECT_STREQ(launcher_model_renderer_label_at(m.get(), 3), "OpenGL");
}

TEST(OptionCyclers, ScreenKindWrapsOncePerRound) {
    RecompLauncherCHostConfig host{};
    launcher_profile_apply(&host);
    auto m = model_for(host);
    m->settings.screen_kind = 3;
    EXPECT_EQ(launcher_model_cycle_screen_kind(m.get()), 0);
    EXPECT_STREQ(launcher_model_screen_kind_label(m.get()), "Classic");
    EXPECT_EQ(launcher_model_cycle_screen_kind(m.get()), 1);
    EXPECT_STREQ(launcher_model_screen_kind_label(m.get()), "Raw");
    // Changing the host matters only for the model built next; m is not used again after this.
    host.system_name = "SUPER NINTENDO";
    auto snes = model_for(host);
    snes->settings.screen_kind = 3;
    EXPECT_STREQ(launcher_model_screen_kind_label(snes.get()), "Trinitron");
    // The stored 3 steps to 1 here, while it went to 0 on the first host, so the round depends on
    // the system.
    EXPECT_EQ(launcher_model_cycle_screen_kind(snes.get()), 1);
}

TEST(OptionCyclers, AspectAndViewMode) {
    RecompLauncherCHostConfig host{};
    // Bit n - 1 of the mask stands for aspect index n: the value 2 sets bit 1 and so offers index
    // 2. Index 0 needs no bit, and the cycler skips index 1.
    host.aspect_mask = 2;  // only 21:9
    auto m = model_for(host);
    EXPECT_TRUE(launcher_model_aspect_offered(m.get(), 0));
    EXPECT_FALSE(launcher_model_aspect_offered(m.get(), 1));
    launcher_model_cycle_aspect(m.get());
    EXPECT_EQ(m->settings.aspect_index, 2);
    launcher_model_cycle_aspect(m.get());
    EXPECT_EQ(m->settings.aspect_index, 0);

    // This edition's host with an aspect list and adaptive view: list entries,
    // then Adaptive, then back to the first.
    const char* names[] = {"Native", "Wide 16:9", "Wide 3:2"};
    RecompLauncherCHostConfig gba{};
    // Applied first, so that the list and offers set below have the last word.
    launcher_profile_apply(&gba);
    gba.aspect_names = names;
    gba.aspect_count = 3;
    gba.offer_adaptive_view = 1;
    auto v = model_for(gba);
    std::vector<std::string> seen;
    // Five reads for four entries make the wrap visible. The label is read before the step, so the
    // first text belongs to the untouched model.
    for (int i = 0; i < 5; ++i) {
        seen.push_back(launcher_model_view_mode_label(v.get()));
        launcher_model_cycle_view_mode(v.get());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Native", "Wide 16:9", "Wide 3:2", "Adaptive", "Native"}));

    // Without list and mask: Native, 16:9 fixed, Adaptive.
    RecompLauncherCHostConfig plain{};
    plain.offer_widescreen = 1;
    plain.offer_adaptive_view = 1;
    auto p = model_for(plain);
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        seen.push_back(launcher_model_view_mode_label(p.get()));
        launcher_model_cycle_view_mode(p.get());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Native", "16:9 fixed", "Adaptive", "Native"}));
}

TEST(OptionCyclers, FiltersAndRenderers) {
    RecompLauncherCHostConfig host{};
    host.offer_sharp_fractional = 1;
    auto m = model_for(host);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        seen.push_back(launcher_model_scaling_filter_label(m.get()));
        launcher_model_cycle_scaling_filter(m.get());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Nearest", "Linear", "Sharp fractional", "Nearest"}));
    // The filter is held in two flags, and this pair means Sharp fractional. Toggling from there
    // has to end at Linear, not at a mix of both.
    m->settings.linear_filter = 0;
    m->settings.sharp_fractional = 1;
    launcher_model_toggle_filter(m.get());
    EXPECT_STREQ(launcher_model_scaling_filter_label(m.get()), "Linear");

    const char* ids[] = {"gl", "vk", "sw"};
    // A null label makes the renderer show its id, as the check on entry 2 expects with "sw".
    const char* labels[] = {"OpenGL", "", nullptr};
    RecompLauncherCHostConfig r{};
    r.offer_renderer = 1;
    r.offer_shader = 1;
    r.renderer_ids = ids;
    r.renderer_labels = labels;
    r.renderer_count = 3;
    RecompLauncherCSettings s{};
    // Only the id is saved here. Init has to look it up in renderer_ids and set renderer_index to
    // 2.
    std::strcpy(s.renderer_id, "sw");
    auto rm = model_for(r, &s);
    EXPECT_EQ(rm->settings.renderer_index, 2);
    EXPECT_STREQ(launcher_model_renderer_label(rm.get()), "sw");
    // From the last entry the toggle wraps to 0, and index and id have to move together.
    launcher_model_toggle_renderer(rm.get());
    EXPECT_EQ(rm->settings.renderer_index, 0);
    EXPECT_STREQ(rm->settings.renderer_id, "gl");
    // 9 is past the three entries and is clamped to the last, index 2. The unknown id below leaves
    // that choice alone.
    launcher_model_set_renderer(rm.get(), 9);
    EXPECT_STREQ(rm->settings.renderer_id, "sw");
    launcher_model_set_renderer_id(rm.get(), "nope");
    EXPECT_EQ(rm->settings.renderer_index, 2);
    // Choosing a shader also changes the output method and moves the renderer from "sw" at 2 to
    // "vk" at 1. Without offer_shader the path would not be stored at all.
    launcher_model_set_shader_path(rm.get(), "crt.glslp");
    EXPECT_EQ(rm->settings.output_method, 2);
    EXPECT_EQ(rm->settings.renderer_index, 1);
    EXPECT_STREQ(rm->settings.renderer_id, "vk");
}

TEST(OptionCyclers, RestoreDefaults) {
    RecompLauncherCSettings defaults{};
    // Restoring does not copy every default as it stands: interval 30 comes back as 15 and
    // run_ahead 9 as 4, while depth 100 and scale 3 pass unchanged.
    defaults.rewind_interval = 30;
    defaults.rewind_depth = 100;
    defaults.run_ahead = 9;
    defaults.window_scale = 3;
    RecompLauncherCHostConfig host{};
    host.defaults = &defaults;
    auto m = model_for(host);
    m->settings.window_scale = 6;
    EXPECT_TRUE(launcher_model_can_restore_defaults(m.get()));
    // The request only raises the confirm flag. The restore itself is a second call, which also
    // lowers the flag again.
    launcher_model_request_restore_defaults(m.get());
    EXPECT_TRUE(m->restore_defaults_confirm);
    launcher_model_restore_defaults(m.get());
    EXPECT_FALSE(m->restore_defaults_confirm);
    EXPECT_EQ(m->settings.window_scale, 3);
    EXPECT_EQ(m->settings.rewind_interval, 15);
    EXPECT_EQ(m->settings.rewind_depth, 100);
    EXPECT_EQ(m->settings.run_ahead, 4);
}

}  // namespace
