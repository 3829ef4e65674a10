// Frame presentation: colour conversion, texture upload, the layout of the
// picture in the drawable area, the sharp scaler, the overlay stage and the
// present itself; also the surface resize and the drawable-size query.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/host_window.h"
#include "host/host_window_backend.h"
#include "host/sdl_overlay.h"
#include "host/touch_hub.h"
#include "host/touch_pad.h"
#include "host/window_title.h"

namespace tarnwick {

namespace {

// Filtering follows the scale mode of the frame texture itself. This is also the way out whenever
// the sharp path cannot get or use its target.
void copy_straight(HostWindow::Backend& b, const SDL_Rect& dst) {
    SDL_RenderCopy(b.renderer, b.frame_texture, nullptr, &dst);
}

// Prescale by a whole factor without filtering, then shrink linearly into the
// layout: crisp pixels without the uneven widths of a plain nearest scale.
void draw_sharp(HostWindow::Backend& b, const SDL_Rect& dst, int k) {
    // A 240x160 picture with k = 4 needs a 960x640 target. The target is kept between frames and
    // rebuilt when this size changes.
    const int tw = b.surface_w * k, th = b.surface_h * k;
    if (!b.sharp_target || b.sharp_target_w != tw || b.sharp_target_h != th) {
        SDL_RendererInfo info;
        const bool has_info = SDL_GetRendererInfo(b.renderer, &info) == 0;
        // A limit of 0, whether reported by the renderer or left by a failed query, is taken as no
        // limit.
        const int max_w = has_info ? info.max_texture_width : 0;
        const int max_h = has_info ? info.max_texture_height : 0;
        if ((max_w > 0 && tw > max_w) || (max_h > 0 && th > max_h)) {
            // A refused size is tried again each frame, so this flag keeps the message to one line
            // until a target has been created again.
            if (!b.sharp_fallback_warned)
                std::fprintf(
                    stderr,
                    "host_window: sharp scaler target %dx%d exceeds renderer limit %dx%d; using nearest "
                    "fallback\n",
                    tw, th, max_w, max_h);
            b.sharp_fallback_warned = true;
            if (b.sharp_target) SDL_DestroyTexture(b.sharp_target);
            b.sharp_target = nullptr;
            b.sharp_target_w = b.sharp_target_h = 0;
            copy_straight(b, dst);
            return;
        }
        // The pointer and sizes are cleared before the new texture is made, so a failed creation
        // leaves no handle to a destroyed texture and the next frame tries again.
        if (b.sharp_target) SDL_DestroyTexture(b.sharp_target);
        b.sharp_target = nullptr;
        b.sharp_target_w = b.sharp_target_h = 0;
        SDL_Texture* t =
            SDL_CreateTexture(b.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, tw, th);
        if (!t) {
            if (!b.sharp_fallback_warned)
                std::fprintf(stderr,
                             "host_window: sharp scaler target creation failed: %s; using nearest fallback\n",
                             SDL_GetError());
            b.sharp_fallback_warned = true;
            copy_straight(b, dst);
            return;
        }
        // No blending makes the copy replace whatever the target held from the last frame. Linear
        // scaling is set on the target alone, so the first copy into it still follows the frame
        // texture's mode.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        b.sharp_fallback_warned = false;
        b.sharp_target = t;
        b.sharp_target_w = tw;
        b.sharp_target_h = th;
    }
    // The order matters: bind the target, fill all of it, return to the window, then draw the
    // target into the layout. The first failure stops the chain.
    if (SDL_SetRenderTarget(b.renderer, b.sharp_target) != 0 ||
        SDL_RenderCopy(b.renderer, b.frame_texture, nullptr, nullptr) != 0 ||
        SDL_SetRenderTarget(b.renderer, nullptr) != 0 ||
        SDL_RenderCopy(b.renderer, b.sharp_target, nullptr, &dst) != 0) {
        // The chain may have stopped with the target still bound, and the plain copy has to land
        // in the window.
        SDL_SetRenderTarget(b.renderer, nullptr);
        copy_straight(b, dst);
    }
}

void update_fps_readout(HostWindow::Backend& b) {
    if (!b.fps_readout) return;
    b.fps_frames += 1;
    const uint32_t now = SDL_GetTicks();
    // Zero marks a readout that has just been switched on, so this frame only sets the start time.
    if (b.fps_last_ms == 0) {
        b.fps_last_ms = now;
        return;
    }
    // Unsigned subtraction keeps the interval right when the tick counter wraps. Later on, 30
    // frames in 500 ms read as 30 * 1000 / 500 = 60.0 fps.
    if (now - b.fps_last_ms < 500) return;
    char title[192];
    std::snprintf(title, sizeof title, "%s \xe2\x80\x94 %.1f fps", b.title.c_str(),
                  static_cast<double>(b.fps_frames) * 1000.0 / static_cast<double>(now - b.fps_last_ms));
    set_window_title(b.window, title);
    b.fps_last_ms = now;
    b.fps_frames = 0;
}

}  // namespace

// The caller's buffer must hold surface_h rows of surface_w * 3 bytes without padding, so a change
// of picture size goes through set_surface_size() first.
void HostWindow::present(const uint8_t* rgb24) {
    if (!is_open_ || !backend_ || !rgb24) return;
    Backend& b = *backend_;
    const int W = b.surface_w, H = b.surface_h;

    const uint8_t* pixels = rgb24;
    // The size check keeps the colour table from writing past its buffer: a 240x160 picture needs
    // 115200 bytes. On a mismatch the picture is shown unconverted.
    if (b.colour_lut && !b.colour_lut->identity() &&
        b.colour_buffer.size() == static_cast<size_t>(W) * static_cast<size_t>(H) * 3) {
        b.colour_lut->map_rgb888(rgb24, b.colour_buffer.data(), W, H);
        pixels = b.colour_buffer.data();
    }
    SDL_UpdateTexture(b.frame_texture, nullptr, pixels, W * 3);
    SDL_SetRenderDrawColor(b.renderer, 7, 11, 20, 255);
    SDL_RenderClear(b.renderer);

    int out_w = 0, out_h = 0, win_w = 0, win_h = 0;
    const bool have_output = SDL_GetRendererOutputSize(b.renderer, &out_w, &out_h) == 0;
    SDL_GetWindowSize(b.window, &win_w, &win_h);
    int dw, dh, rule;
    // Rule 1 is the fixed 240x160 picture, which SDL scales through the logical size set in
    // open(). Rule 2 fits a view that follows the window, and rule 3 fits other picture sizes to
    // the renderer's output.
    if (!b.wide_surface && !b.resize_driven_view) {
        rule = 1;
    } else if (b.resize_driven_view) {
        rule = 2;
    } else {
        rule = 3;
    }
    // Rule 2 measures in window units; the other rules use output pixels and fall back to the
    // window size when the output query fails.
    if (rule == 2 || !have_output) {
        dw = win_w;
        dh = win_h;
    } else {
        dw = out_w;
        dh = out_h;
    }
    PresentLayout layout = rule == 1   ? layout_renderer_fit(W, H, dw, dh)
                           : rule == 2 ? layout_rounded_fit(W, H, dw, dh)
                                       : layout_whole_steps(W, H, dw, dh);
    // Under rule 1 SDL places the picture itself, so moving the layout would make the recorded
    // position differ from the one on screen.
    if (rule != 1 && b.anchor_top) anchor_layout_top(layout, dw, dh, b.safe_insets[1]);

    LastPresentation& last = b.last_presentation;
    // Comparing with the last frame keeps the log to one line per change.
    const bool changed = last.drawable_w != dw || last.drawable_h != dh || last.layout.x != layout.x ||
                         last.layout.y != layout.y || last.layout.w != layout.w || last.layout.h != layout.h;
    if (changed) {
        SDL_Rect vp;
        SDL_RenderGetViewport(b.renderer, &vp);
        std::printf(
            "host_window: presentation drawable=%dx%d output=%dx%d window=%dx%d viewport=%d,%d %dx%d "
            "logical=%dx%d layout=%d,%d %dx%d\n",
            dw, dh, out_w, out_h, win_w, win_h, vp.x, vp.y, vp.w, vp.h, W, H, layout.x, layout.y, layout.w,
            layout.h);
        std::fflush(stdout);
    }
    // Stored before the calls below, which are handed just the backend and would otherwise find
    // the previous frame's layout in it.
    last.drawable_w = dw;
    last.drawable_h = dh;
    last.layout = layout;
    if (changed && b.touch_controls) log_pad_layout(b);
    if (touch_mode_active(b)) publish_touch_presentation(b);

    if (rule == 1) {
        // A null destination covers the whole logical area, and SDL adds the borders.
        SDL_RenderCopy(b.renderer, b.frame_texture, nullptr, nullptr);
    } else if (layout.w > 0 && layout.h > 0) {
        const SDL_Rect dst{layout.x, layout.y, layout.w, layout.h};
        int k = 0;
        // In a 1000x667 layout a 240x160 picture gives min(4, 4) = 4, and the 960x640 result is
        // then stretched slightly to fit. A factor of 0 or 1 gains nothing from the extra pass and
        // is copied straight.
        if (b.sharp_scaler && W > 0 && H > 0 && layout.scale == 0) k = std::min(layout.w / W, layout.h / H);
        if (k > 1)
            draw_sharp(b, dst, k);
        else
            copy_straight(b, dst);
    }

    // Overlay shapes are placed in drawable pixels, so the logical size and viewport are lifted
    // while they are drawn; otherwise SDL would scale and shift them with the picture.
    if (b.host_overlay || touch_mode_active(b)) {
        int lw = 0, lh = 0;
        SDL_RenderGetLogicalSize(b.renderer, &lw, &lh);
        SDL_Rect vp;
        SDL_RenderGetViewport(b.renderer, &vp);
        SDL_RenderSetLogicalSize(b.renderer, 0, 0);
        SDL_RenderSetViewport(b.renderer, nullptr);
        {
            SdlOverlay overlay(b.renderer, &b, touch_clock_ms());
            if (b.host_overlay) b.host_overlay(&overlay);
            draw_touch_pad(&b, overlay);
        }
        // The logical size goes back first because setting it makes SDL work out a viewport of its
        // own, which the saved one then replaces.
        if (lw > 0 && lh > 0) SDL_RenderSetLogicalSize(b.renderer, lw, lh);
        SDL_RenderSetViewport(b.renderer, &vp);
        SDL_SetRenderDrawBlendMode(b.renderer, SDL_BLENDMODE_NONE);
    }

    if (b.cadence.armed()) {
        // The two readings enclose the present call alone, so drawing time is not counted.
        const uint64_t start = SDL_GetPerformanceCounter();
        SDL_RenderPresent(b.renderer);
        const uint64_t end = SDL_GetPerformanceCounter();
        b.cadence.record(start, end, b.fullscreen_mode != 0);
    } else {
        SDL_RenderPresent(b.renderer);
    }
    update_fps_readout(b);
}

// The new texture is created before the old one is released, so on failure the window keeps its
// old size and can go on presenting.
bool HostWindow::set_surface_size(int w, int h) {
    if (!is_open_ || !backend_ || w <= 0 || h <= 0) return false;
    Backend& b = *backend_;
    if (w == b.surface_w && h == b.surface_h) return true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, b.linear_filter ? "linear" : "nearest");
    SDL_Texture* t = SDL_CreateTexture(b.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!t) {
        std::fprintf(stderr, "host_window: dynamic SDL_CreateTexture failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetTextureScaleMode(t, b.linear_filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (b.frame_texture) SDL_DestroyTexture(b.frame_texture);
    // The sharp target was sized from the old picture; draw_sharp() builds another when it next
    // needs one.
    if (b.sharp_target) SDL_DestroyTexture(b.sharp_target);
    b.sharp_target = nullptr;
    b.sharp_target_w = b.sharp_target_h = 0;
    b.frame_texture = t;
    b.surface_w = w;
    b.surface_h = h;
    // This also selects the layout rule in present().
    b.wide_surface = !(w == 240 && h == 160);
    // Keeps the buffer at the exact size present() checks for.
    if (b.colour_lut && !b.colour_lut->identity()) b.colour_buffer.resize(static_cast<size_t>(w) * h * 3, 0);
    return true;
}

// Gives the window's size, and asks the renderer for its output only when that is not positive.
bool HostWindow::drawable_size(int* w, int* h) {
    if (!is_open_ || !backend_ || !w || !h) return false;
    // Read once, on the first call that gets here. A value such as 1280x720 replaces the real size
    // in each later answer; one that does not parse or is not positive is ignored.
    static const auto forced = [] {
        std::pair<int, int> size{0, 0};
        if (const char* v = std::getenv("TARNWICK_FORCE_DRAWABLE")) {
            int fw = 0, fh = 0;
            if (std::sscanf(v, "%dx%d", &fw, &fh) == 2 && fw > 0 && fh > 0) size = {fw, fh};
        }
        return size;
    }();
    if (forced.first > 0) {
        *w = forced.first;
        *h = forced.second;
        return true;
    }
    Backend& b = *backend_;
    SDL_GetWindowSize(b.window, w, h);
    if (*w > 0 && *h > 0) return true;
    return SDL_GetRendererOutputSize(b.renderer, w, h) == 0 && *w > 0 && *h > 0;
}

}  // namespace tarnwick
