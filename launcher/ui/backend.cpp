#include "launcher/ui/backend.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/bind_dispatch.h"
#include "launcher/boot_timing.h"
#include "launcher/emoji.h"
#include "launcher/family_binds.h"
#include "launcher/host_files.h"
#include "launcher/hotkeys.h"
#include "launcher/input_actions.h"
#include "launcher/media_extras.h"
#include "launcher/mod_records.h"
#include "launcher/moderation.h"
#include "launcher/periphery/flags_widget.h"
#include "launcher/platform/launcher_debug.h"
#include "launcher/platform/launcher_gamepad.h"
#include "launcher/platform/launcher_images.h"
#include "launcher/ui/panels.h"
#include "launcher/ui/pick.h"
#include "launcher/ui/views.h"
#include "runtime/regular_file.h"

// The connected pads of this frame, read by the player cards.
LauncherPadInfo g_pads[8];
int g_pad_count = 0;

namespace {

bool s_pad_nav_armed = false;
// The colour-emoji line is written once per process, at the first font build.
bool s_emoji_line_written = false;

const char* const kCartFiles[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                   "cart_green.tga"};
const char* const kWhitelist[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};

// The base font: the launcher's own when it ships one, else Debian's Lato.
const char* const kSystemLato = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf";

// Glyph ranges of the base, symbol and monochrome emoji fonts.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
// The emoji lie above U+FFFF: only a GUI library built with 32-bit
// characters can hold them. Debian's (1.86) is built with 16-bit ones, so
// there the table stays empty and the emoji font is not merged.
#ifdef IMGUI_USE_WCHAR32
const ImWchar kEmojiRanges[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};
#else
const ImWchar kEmojiRanges[] = {0};
#endif

struct Fonts {
    std::string base, japanese, symbols, emoji;
};

// Mouse position last reported by an event of this window, in UI units.
// This GUI library's SDL back end (1.86) reads the pointer only for a window
// that has the keyboard focus or the mouse; without a window manager (or on a
// hidden test window) neither holds, and a click would land nowhere.
ImVec2 s_mouse_pos(-FLT_MAX, -FLT_MAX);
bool s_mouse_known = false;

// This back end keeps keys as held/not-held flags: a press and its release
// arriving in the same frame would cancel out, so the release waits a frame.
std::vector<SDL_Event> s_deferred;

// A font file through the launcher's reader: a regular file of an asset's
// size, never waited on. Null when it cannot be taken; the atlas owns the
// bytes of a font it takes.
ImFont* add_font(const std::string& path, float px, const ImFontConfig* config, const ImWchar* ranges) {
    std::string bytes;
    if (path.empty() || !tarnwick::read_regular_file(path, kLmMaxAssetBytes, &bytes).ok() || bytes.empty())
        return nullptr;
    void* owned = IM_ALLOC(bytes.size());
    std::memcpy(owned, bytes.data(), bytes.size());
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(owned, static_cast<int>(bytes.size()), px, config,
                                                      ranges);
}

void load_pad_picture(const std::string& path) {
    unsigned char header[18];
    bool plain = false;
    tarnwick::FileReadResult opened;
    const int fd = tarnwick::open_regular_file(path, &opened);
    if (fd >= 0) {
        plain = ::read(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header) && header[16] == 32;
        ::close(fd);
    }
    if (plain)
        launcher_texture_load(&g_pad, path.c_str());
    else
        launcher_texture_load_colorkey(&g_pad, path.c_str(), 24);
}

std::string img(const char* name) {
    return asset((std::string("assets/img/") + name).c_str());
}

void load_textures(LauncherModel* m) {
    const LauncherSystemProfile* p = m->profile;
    const std::string boxart = m->boxart_path && *m->boxart_path ? m->boxart_path : "assets/img/boxart.tga";
    launcher_texture_load(&g_boxart, asset(boxart.c_str()).c_str());
    load_pad_picture(img(p && p->pad_image && *p->pad_image ? p->pad_image : "pad.tga"));
    if (p && p->pad_image_analog && *p->pad_image_analog)
        launcher_texture_load(&g_pad_analog, img(p->pad_image_analog).c_str());
    if (p && p->pad_image_digital && *p->pad_image_digital)
        launcher_texture_load(&g_pad_digital, img(p->pad_image_digital).c_str());
    const char* brand = p && p->brand_image ? p->brand_image : "brand_mark.tga";
    if (*brand) launcher_texture_load(&g_brand, img(brand).c_str());
    if (p && p->wordmark_image && *p->wordmark_image)
        launcher_texture_load(&g_wordmark, img(p->wordmark_image).c_str());
    if (launcher_model_pak_ports(m) > 0) {
        for (int i = 0; i < 5; ++i) launcher_texture_load(&g_cart[i], img(kCartFiles[i]).c_str());
        launcher_texture_load(&g_tpak, img("tpak_empty.tga").c_str());
    }
    launcher_texture_load(&g_verdict_ok, img("verdict_ok.tga").c_str());
    launcher_texture_load(&g_verdict_warn, img("verdict_warn.tga").c_str());
    launcher_texture_load(&g_verdict_bad, img("verdict_bad.tga").c_str());
    launcher_texture_load(&g_verdict_none, img("verdict_none.tga").c_str());
    launcher_texture_load(&g_memcard, img("memcard.tga").c_str());
}

void free_textures() {
    for (LauncherTexture* t : {&g_boxart, &g_pad, &g_pad_analog, &g_pad_digital, &g_brand, &g_verdict_ok,
                               &g_verdict_warn, &g_verdict_bad, &g_verdict_none, &g_memcard, &g_wordmark,
                               &g_cart[0], &g_cart[1], &g_cart[2], &g_cart[3], &g_cart[4], &g_tpak})
        launcher_texture_free(t);
}

// Rebuilds the font atlas for a UI scale. This GUI library has no rasterizer
// density, so the glyphs are rasterized at the scaled size and drawn at the
// global scale 1/scale: the same crispness on a high-DPI screen.
void rebuild_fonts(const Fonts& fonts, const LauncherTheme& t, float scale, bool first_frame_pending) {
    if (scale <= 0.0f) scale = 1.0f;
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    const float px = t.font_px * scale;
    ImFontConfig base;
    base.OversampleH = base.OversampleV = 2;
    base.SizePixels = px;
    ImFont* font = add_font(fonts.base, px, &base, kRanges);
    if (!font) font = add_font(kSystemLato, px, &base, kRanges);
    if (!font) {
        ImFontConfig builtin;
        builtin.SizePixels = px;
        font = io.Fonts->AddFontDefault(&builtin);
    }
    auto merge = [&](const std::string& path, const ImWchar* ranges, bool snap) {
        ImFontConfig c;
        c.MergeMode = true;
        c.OversampleH = c.OversampleV = 2;
        c.PixelSnapH = snap;
        add_font(path, px, &c, ranges);
    };
    merge(fonts.japanese, io.Fonts->GetGlyphRangesJapanese(), false);
    merge(fonts.symbols, kSymbolRanges, true);
    if (kEmojiRanges[0] != 0) merge(fonts.emoji, kEmojiRanges, true);
    // Colour-emoji sprites are glyphs of the base font at its rasterized
    // size, so that drawn at 1/scale they stand as high as its letters.
    emoji_sprites_set_size(static_cast<int32_t>(px + 0.5f));
    emoji_register_glyphs(io.Fonts, font, px);
    io.Fonts->Build();
    emoji_copy_glyph_pixels(io.Fonts);
    g_emoji_atlas_dirty = false;
    if (!s_emoji_line_written) {
        s_emoji_line_written = true;
        std::fprintf(stderr, "[vel] color emoji backend: %s; flags: %s\n", recomp_emoji_backend_name(),
                     recomp_emoji_flags_available() ? "bundled sheet" : "provider");
    }
    io.FontGlobalScale = 1.0f / scale;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    launcher_theme_apply_style(t);
    if (first_frame_pending) launcher_boot_timing_mark("vel:fonts_built");
}

bool any_capture(const LauncherModel* m) {
    return m->capture.active || m->capture.hotkey || m->capture.camera;
}

void capture_epilogue(LauncherModel* m) {
    if (m->capture.map_all)
        launcher_model_map_all_advance(m);
    else
        launcher_model_cancel_capture(m);
}

bool profile_is(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// The pad whose events a player's pad capture takes: the player's stored
// instance, else the connected pad with the player's GUID; 0 when unknown.
int capture_pad_instance(const LauncherModel* m, int player) {
    if (m->pad_instance[player] != 0) return m->pad_instance[player];
    if (m->settings.input_source[player] != 2 || !m->settings.pad_guid[player][0]) return 0;
    for (int i = 0; i < g_pad_count && i < 8; ++i)
        if (std::strcmp(g_pads[i].guid, m->settings.pad_guid[player]) == 0) return g_pads[i].instance_id;
    return 0;
}

// A key or pad event while the user binds a control.
void route_capture(LauncherModel* m, const SDL_Event& e) {
    LauncherCapture& c = m->capture;
    const int player = m->selected_player;
    const bool slots = m->profile && m->profile->key_slots > 1;
    if (e.type == SDL_KEYDOWN) {
        const SDL_Keycode sym = e.key.keysym.sym;
        const int sc = static_cast<int>(e.key.keysym.scancode);
        if (sym == SDLK_ESCAPE) {
            launcher_model_cancel_capture(m);
            launcher_model_cancel_hk_capture(m);
            launcher_model_cancel_camera_capture(m);
            return;
        }
        if (sym == SDLK_BACKSPACE && !e.key.repeat) {
            if (c.camera) {
                launcher_binds_set_camera(m, c.camera_action, 0);
                launcher_model_cancel_camera_capture(m);
            } else if (c.hotkey) {
                launcher_binds_set_hotkey(m, static_cast<unsigned>(c.hotkey_index), 0, 0);
                launcher_model_cancel_hk_capture(m);
            } else if (c.active) {
                if (c.pad) {
                    if (c.assist)
                        launcher_model_set_captured_pad(m, 0);
                    else
                        launcher_binds_set_pad_button(m, player + 1, c.button, 0, 0, 0);
                } else if (c.assist) {
                    launcher_model_set_captured_key(m, 0);
                } else if (slots && profile_is(m, "psx")) {
                    launcher_binds_set_button_slot(m, player + 1, c.button, c.slot, 0);
                } else if (slots) {
                    launcher_binds_set_field(m, player + 1, c.button, c.slot, 0, -1);
                } else {
                    launcher_binds_set_button(m, player + 1, c.button, 0);
                }
                capture_epilogue(m);
            }
            return;
        }
        if (c.camera) {
            launcher_binds_set_camera(m, c.camera_action, sc);
            launcher_model_cancel_camera_capture(m);
            return;
        }
        if (c.hotkey && !c.active) {
            if (sc >= 224 && sc <= 231) return;  // a modifier alone: wait for the chord's key
            launcher_binds_set_hotkey(m, static_cast<unsigned>(c.hotkey_index), sym,
                                      static_cast<uint16_t>(e.key.keysym.mod));
            launcher_model_cancel_hk_capture(m);
            return;
        }
    }
    if (!c.active) return;
    if (!c.pad) {
        if (slots && e.type == SDL_MOUSEBUTTONDOWN && c.mouse && e.button.button >= 1 &&
            e.button.button <= 5) {
            launcher_binds_set_button_slot(m, player + 1, c.button, c.slot, 512 + e.button.button);
            capture_epilogue(m);
            return;
        }
        if (e.type != SDL_KEYDOWN || (e.key.repeat && c.map_all)) return;
        const int sc = static_cast<int>(e.key.keysym.scancode);
        if (c.assist) {
            launcher_model_set_captured_key(m, sc);
            return;
        }
        if (slots && profile_is(m, "n64"))
            launcher_binds_set_field(m, player + 1, c.button, c.slot, 1, sc);
        else if (slots)
            launcher_binds_set_button_slot(m, player + 1, c.button, c.slot, sc);
        else
            launcher_binds_set_button(m, player + 1, c.button, sc);
        capture_epilogue(m);
        return;
    }
    if (c.assist) {
        if (e.type == SDL_CONTROLLERBUTTONDOWN) {
            uint32_t mask = launcher_input_gamepad_button_mask(e.cbutton.which);
            if (e.cbutton.button < 32) mask |= 1u << e.cbutton.button;
            int bits = 0;
            for (uint32_t v = mask; v; v &= v - 1) ++bits;
            if (bits >= 2)
                launcher_model_set_captured_pad(m, 1000 + static_cast<int>(mask));
            else if (e.cbutton.button != SDL_CONTROLLER_BUTTON_BACK)
                launcher_model_set_captured_pad(m, e.cbutton.button + 1);
            else
                return;
            launcher_model_cancel_capture(m);
        } else if (e.type == SDL_CONTROLLERAXISMOTION && (e.caxis.value > 19999 || e.caxis.value < -19999)) {
            launcher_model_set_captured_pad(m, 100 + 2 * e.caxis.axis + (e.caxis.value > 0 ? 1 : 0));
            launcher_model_cancel_capture(m);
        }
        return;
    }
    // A player's row: only the player's own pad counts; the disc family and
    // the Nintendo 64 ignore pads altogether while the player's is unknown.
    const bool psx = profile_is(m, "psx");
    const bool strict = psx || profile_is(m, "n64");
    const int instance = capture_pad_instance(m, player);
    int from = -1;
    if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP)
        from = e.cbutton.which;
    else if (e.type == SDL_CONTROLLERAXISMOTION)
        from = e.caxis.which;
    else
        return;
    if (instance != 0 ? from != instance : strict) return;
    if (c.wait_release) {
        if (launcher_input_gamepad_at_rest(from)) c.wait_release = false;
        return;
    }
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = e.cbutton.button;
        // The disc family's d-pad rows take only their own d-pad button, and
        // its other rows no d-pad button.
        if (psx && (c.button <= 3 ? button != c.button + 11 : (button >= 11 && button <= 14))) return;
        launcher_binds_set_pad_button(m, player + 1, c.button, 1, button, 0);
        capture_epilogue(m);
    } else if (e.type == SDL_CONTROLLERAXISMOTION && (e.caxis.value > 19999 || e.caxis.value < -19999)) {
        if (psx && !(c.button >= 16 && c.button <= 23) && e.caxis.axis <= 3) return;
        launcher_binds_set_pad_button(m, player + 1, c.button, 2, e.caxis.axis, e.caxis.value < 0 ? -1 : 1);
        capture_epilogue(m);
    }
}

// The disc family's d-pad rows bind by polling the pad: its d-pad may not
// send button events of its own.
void poll_psx_dpad_capture(LauncherModel* m) {
    LauncherCapture& c = m->capture;
    if (!c.active || !c.pad || c.assist) return;
    const int player = m->selected_player;
    const int instance = capture_pad_instance(m, player);
    if (c.wait_release && instance != 0 && launcher_input_gamepad_at_rest(instance)) c.wait_release = false;
    if (c.wait_release || c.button < 0 || c.button > 3 || !profile_is(m, "psx") || instance == 0) return;
    static const int kExpect[4] = {11, 12, 13, 14};
    const int button = kExpect[c.button];
    if (!(launcher_input_gamepad_button_mask(instance) & (1u << button))) return;
    launcher_binds_set_pad_button(m, player + 1, c.button, 1, button, 0);
    capture_epilogue(m);
}

void route_event(LauncherPlatform* p, LauncherModel* m, SDL_Event e, std::vector<int>* pressed_now) {
    const float ratio = p->window_ratio;
    if (ratio != 1.0f && ratio > 0.0f) {
        if (e.type == SDL_MOUSEMOTION) {
            e.motion.x = static_cast<Sint32>(static_cast<float>(e.motion.x) / ratio);
            e.motion.y = static_cast<Sint32>(static_cast<float>(e.motion.y) / ratio);
            e.motion.xrel = static_cast<Sint32>(static_cast<float>(e.motion.xrel) / ratio);
            e.motion.yrel = static_cast<Sint32>(static_cast<float>(e.motion.yrel) / ratio);
        } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
            e.button.x = static_cast<Sint32>(static_cast<float>(e.button.x) / ratio);
            e.button.y = static_cast<Sint32>(static_cast<float>(e.button.y) / ratio);
        }
    }
    if (e.type == SDL_MOUSEMOTION) {
        s_mouse_pos = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        s_mouse_known = true;
    } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        s_mouse_pos = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        s_mouse_known = true;
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE) {
        s_mouse_known = false;
    }
    if (e.type == SDL_QUIT || e.type == 0x7FFFFFF0u) p->quit_requested = 1;
    if (!any_capture(m)) {
        if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN) s_pad_nav_armed = true;
        if (e.type == SDL_KEYDOWN) pressed_now->push_back(e.key.keysym.scancode);
        if (e.type == SDL_KEYUP) {
            for (int sc : *pressed_now) {
                if (sc == e.key.keysym.scancode) {
                    s_deferred.push_back(e);
                    return;
                }
            }
        }
        ImGui_ImplSDL2_ProcessEvent(&e);
        return;
    }
    route_capture(m, e);
}

void route_events(LauncherPlatform* p, LauncherModel* m, bool have_first, const SDL_Event& first) {
    std::vector<int> pressed_now;
    std::vector<SDL_Event> held = std::move(s_deferred);
    s_deferred.clear();
    for (const SDL_Event& e : held) route_event(p, m, e, &pressed_now);
    if (!have_first) return;
    route_event(p, m, first, &pressed_now);
    SDL_Event e;
    while (SDL_PollEvent(&e)) route_event(p, m, e, &pressed_now);
}

bool video_driver_listed() {
    const char* d = SDL_GetCurrentVideoDriver();
    if (!d) return false;
    for (const char* w : kWhitelist)
        if (std::strncmp(d, w, std::strlen(w)) == 0) return true;
    return false;
}

}  // namespace

const char* launcher_backend_name() {
    return "Dear ImGui";
}

int launcher_backend_run(LauncherPlatform* p, LauncherModel* m, const LauncherTheme* theme) {
    launcher_boot_timing_mark("vel:backend_run:begin");
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    s_pad_nav_armed = false;
    s_mouse_known = false;
    s_deferred.clear();
    builtin_picker_reset();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;
    // ZUD_NAV_ALWAYS: this GUI library has no setting for an always-visible
    // navigation cursor; its hide flag is cleared before every frame instead.
    const char* nav_env = std::getenv("ZUD_NAV_ALWAYS");
    const bool nav_always = nav_env && nav_env[0] == '1';
    g_th = theme;
    ImGui_ImplSDL2_InitForOpenGL(p->window, p->gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    launcher_boot_timing_mark("vel:imgui_gl_ready");
    load_textures(m);
    // Country flags and the moderation list serve the netplay pages alone.
    if (m->netplay_enabled && !recomp_emoji_flags_load(asset("assets/img/flags.png").c_str()))
        std::fprintf(stderr,
                     "[vel] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
    launcher_boot_timing_mark("vel:textures_loaded");
    Fonts fonts{asset("assets/fonts/LatoLatin-Regular.ttf"), asset("assets/fonts/NotoSansJP-Subset.ttf"),
                asset("assets/fonts/NotoSansSymbols2-Regular.ttf"),
                asset("assets/fonts/OpenMoji-black-glyf.ttf")};
    launcher_debug_init();
    if (m->netplay_enabled) recomp_moderation_load(asset("").c_str());
    const char* smoke_env = std::getenv("ZUD_SMOKE_FRAMES");
    const int smoke = smoke_env ? std::atoi(smoke_env) : 0;
    int smoke_count = 0;
    float font_scale = -1.0f;
    bool first_swap = false;

    while (m->result_action == 0) {
        if (p->quit_requested) break;
        if (smoke > 0 && ++smoke_count > smoke) {
            p->quit_requested = 1;
            break;
        }
        SDL_Event first;
        const bool have = SDL_WaitEventTimeout(&first, 16) != 0;
        route_events(p, m, have, first);
        launcher_platform_refresh_metrics(p);
        if (p->ui_scale != font_scale || g_emoji_atlas_dirty) {
            font_scale = p->ui_scale;
            rebuild_fonts(fonts, *theme, font_scale, !first_swap);
        }
        g_pad_count = launcher_input_poll(g_pads, 8, m->offer_gyro ? 1 : 0);
        launcher_binds_sync_psx_pad_sources(m, g_pads, g_pad_count);
        launcher_binds_hydrate_snes_pad_names(m, g_pads, g_pad_count);
        poll_psx_dpad_capture(m);

        ImGui_ImplOpenGL3_NewFrame();
        // No pad navigation while a control is being bound or the controller
        // view's auto map waits for its next press.
        const bool nav_pad = !any_capture(m) && controller_automap_step() < 0 && s_pad_nav_armed;
        if (nav_pad)
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else
            io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        ImGui_ImplSDL2_NewFrame();
        const float ratio = p->window_ratio;
        if (p->window && ratio != 1.0f && p->logical_width > 0 && p->logical_height > 0) {
            if (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MINIMIZED) {
                io.DisplaySize = ImVec2(0, 0);
            } else {
                io.DisplaySize =
                    ImVec2(static_cast<float>(p->logical_width), static_cast<float>(p->logical_height));
                io.DisplayFramebufferScale = ImVec2(p->ui_scale, p->ui_scale);
                if (video_driver_listed() && SDL_GetKeyboardFocus() == p->window) {
                    int gx = 0, gy = 0, wx = 0, wy = 0;
                    SDL_GetGlobalMouseState(&gx, &gy);
                    SDL_GetWindowPosition(p->window, &wx, &wy);
                    io.MousePos =
                        ImVec2(static_cast<float>(gx - wx) / ratio, static_cast<float>(gy - wy) / ratio);
                }
            }
        }
        // The back end left the pointer unknown (no focus, not hovered): take
        // the position from this window's own mouse events.
        if (io.MousePos.x <= -FLT_MAX / 2 && s_mouse_known) io.MousePos = s_mouse_pos;

        ImGui::NewFrame();
        if (nav_always) GImGui->NavDisableHighlight = false;
        draw_ui(m, *theme, static_cast<float>(p->logical_width));
        ImGui::Render();
        glViewport(0, 0, p->drawable_width, p->drawable_height);
        glClearColor(theme->bg.r, theme->bg.g, theme->bg.b, theme->bg.a);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        launcher_debug_step(p, m);
        launcher_platform_present(p);
        if (!first_swap) {
            first_swap = true;
            launcher_boot_timing_mark("vel:first_swap");
        }
    }

    launcher_boot_timing_mark("vel:action_requested");
    launcher_input_shutdown();
    launcher_boot_timing_mark("vel:input_closed");
    free_textures();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    g_th = nullptr;
    launcher_boot_timing_mark("vel:backend_closed");
    if (m->result_action == 0 && p->quit_requested) {
        if (m->resume) {
            // Closing the window of a running game resumes it, with the mods
            // applied first.
            RecompLauncherCModCallbacks* mods = m->mod_interface;
            if (mods && mods->prepare_launch) {
                const char* rom = launcher_model_effective_rom_path(m);
                if (!mods->prepare_launch(mods->user, rom ? rom : "")) {
                    const char* why = mods->last_error ? mods->last_error(mods->user) : nullptr;
                    lm_copy_text(m->status_text, why && *why ? why : "The mod operation failed.");
                }
            }
            m->result_action = 1;
        } else {
            m->result_action = 2;
        }
    }
    if (m->result_action == 1 || m->result_action == 3)
        launcher_binds_prepare_psx_launch(m, g_pads, g_pad_count);
    return m->result_action;
}
