/*
 * Turns SDL finger events into pad keys, toggle actions or touches for the hub, and draws the pad
 * and its toggle. compute_pad_layout derives the positions in drawable pixels from the last
 * presentation, the safe insets and the display density; drawing, hit testing and logging each
 * call it afresh, so they share one geometry. On finger down, route_finger_event picks an owner in
 * the order toggle, pad, hub, and the finger's slot keeps it until the finger lifts.
 * touch_pad_pressed merges the keys of the pad fingers. Pad visibility and toggle position live in
 * the window backend and are stored in config.ini.
 */
#include "host/touch_pad.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/input_config.h"
#include "host/touch_hub.h"
#include "runtime/durable_file.h"

namespace tarnwick {

namespace {

constexpr OverlayColor kRestColour = overlay_rgba(12, 16, 28, 150);
constexpr OverlayColor kPressedColour = overlay_rgba(255, 214, 74, 230);
constexpr OverlayColor kOutlineColour = overlay_rgba(240, 244, 252, 210);
constexpr OverlayColor kLabelColour = overlay_rgba(255, 255, 255, 235);
constexpr OverlayColor kAColour = overlay_rgba(196, 52, 64, 190);
constexpr OverlayColor kBColour = overlay_rgba(40, 120, 200, 190);
constexpr OverlayColor kToggleHeldColour = overlay_rgba(80, 210, 255, 170);
constexpr OverlayColor kToggleShownColour = overlay_rgba(255, 214, 74, 120);
constexpr OverlayColor kToggleHiddenColour = overlay_rgba(20, 26, 38, 110);
constexpr OverlayColor kToggleOutlineColour = overlay_rgba(230, 238, 248, 150);
constexpr OverlayColor kToggleGlyphColour = overlay_rgba(230, 238, 248, 190);

// The bits follow the order of the Game Boy Advance KEYINPUT register, but here a set bit means
// pressed, while the register is active low.
constexpr uint16_t kKeyA = 0x01, kKeyB = 0x02, kKeySelect = 0x04, kKeyStart = 0x08;
constexpr uint16_t kKeyRight = 0x10, kKeyLeft = 0x20, kKeyUp = 0x40, kKeyDown = 0x80;
constexpr uint16_t kKeyR = 0x100, kKeyL = 0x200;

// The toggle needs a game with a touch policy as well as some source of touches, real or emulated
// by the mouse.
bool toggle_exists(const HostWindow::Backend& b) {
    return b.touch_policy_game && (b.touch_controls || b.mouse_touch_emulation);
}

// The edges count as inside, and grow widens the target on all four sides so that a finger may
// land slightly off the drawing.
bool in_rect_grown(const PadRect& r, float x, float y, float grow) {
    return x >= r.x - grow && x <= r.x + r.w + grow && y >= r.y - grow && y <= r.y + r.h + grow;
}

std::string config_path(const std::string& dir) {
    return dir + "/config.ini";
}

// The [Touch] section goes to the end of config.ini. The file is rebuilt in
// a temporary beside it and moved over it, so a crash mid-write cannot lose
// the launcher's sections; every other line keeps its exact bytes.
void save_touch_config(const HostWindow::Backend* b) {
    // An empty directory means that no place to store settings was given, so changes last only for
    // this run.
    if (b->touch_config_dir.empty()) return;
    const std::string path = config_path(b->touch_config_dir);
    std::string data;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) data.append(buf, n);
        std::fclose(in);
    }
    // Lines without their endings (carriage returns included): the file is
    // written back with plain line feeds.
    std::vector<std::string> kept;
    bool in_touch = false;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        // A last line without a line feed ends at the end of the data; pos then moves past it and
        // the loop stops.
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        // Any section header switches the state, so sections after [Touch] are kept. Blanks before
        // the bracket are allowed, and the name must match in exact case.
        if (first != std::string::npos && line[first] == '[')
            in_touch = line.compare(first, 7, "[Touch]") == 0;
        if (!in_touch) kept.push_back(line);
    }
    while (!kept.empty() && kept.back().empty()) kept.pop_back();

    std::string text;
    for (const std::string& line : kept) text += line + '\n';
    if (!kept.empty()) text += '\n';
    text += "[Touch]\n";
    char value[64];
    // The visibility is written only once it is a real choice. Moving the toggle alone must not
    // freeze the default, because a stored value overrides pad_default on later runs.
    if (b->pad_visible_saved) text += b->pad_visible ? "pad_visible = 1\n" : "pad_visible = 0\n";
    if (b->toggle_placed) {
        // The position is a fraction of the safe area, not pixels, so it survives a change of
        // window size or rotation.
        std::snprintf(value, sizeof value, "toggle_x = %g\n", static_cast<double>(b->toggle_x));
        text += value;
        std::snprintf(value, sizeof value, "toggle_y = %g\n", static_cast<double>(b->toggle_y));
        text += value;
    }
    DurableWriteOptions options;
    options.mode = 0666;  // what a plain fopen would create
    write_file_durably(path, text, options);
}

void set_pad_visible(HostWindow::Backend& b, bool visible) {
    // Without touch controls a request to show the pad becomes a request to hide it.
    visible = visible && b.touch_controls;
    // A repeated request writes nothing. The first request is stored even if it matches the
    // current state, since it turns a default into a choice that configure_touch leaves alone.
    if (visible == b.pad_visible && b.pad_visible_saved) return;
    b.pad_visible = visible;
    b.pad_visible_saved = true;
    for (FingerSlot& f : b.fingers)
        if (f.active && f.on_pad) f.pad_buttons = 0;
    save_touch_config(&b);
    std::fprintf(stderr, "host_window: touch pad %s\n", visible ? "shown" : "hidden");
    std::fflush(stderr);
}

// Drawable position to view coordinates as the pump forwards it.
void map_to_view(const HostWindow::Backend& b, float x, float y, float* vx, float* vy, bool* in_view) {
    // The mapping uses the layout of the last presented frame, so a touch is placed on the picture
    // the user actually saw. Before there is a usable layout or surface, the result is 0, 0 and
    // outside the view.
    const PresentLayout& l = b.last_presentation.layout;
    *vx = *vy = 0;
    *in_view = false;
    if (l.w <= 0 || l.h <= 0 || b.surface_w <= 0 || b.surface_h <= 0) return;
    *vx = (x - static_cast<float>(l.x)) * static_cast<float>(b.surface_w) / static_cast<float>(l.w);
    *vy = (y - static_cast<float>(l.y)) * static_cast<float>(b.surface_h) / static_cast<float>(l.h);
    *in_view = *vx >= 0 && *vy >= 0 && *vx < static_cast<float>(b.surface_w) &&
               *vy < static_cast<float>(b.surface_h);
}

void forward_to_hub(const HostWindow::Backend& b, const SDL_TouchFingerEvent& e, uint8_t phase, float x,
                    float y) {
    TouchEvent t;
    t.t_ms = touch_clock_ms();
    // The 64-bit SDL finger id is cut to its low 31 bits, which keeps the pointer number from
    // being negative.
    t.pointer = static_cast<int32_t>(static_cast<uint64_t>(e.fingerId) & 0x7FFFFFFFu);
    t.phase = phase;
    // SDL marks fingers it makes out of mouse input with a touch device id of its own, which tells
    // the two sources apart.
    t.source = e.touchId == SDL_MOUSE_TOUCHID ? kTouchMouse : kTouchFinger;
    t.dx = x;
    t.dy = y;
    map_to_view(b, x, y, &t.vx, &t.vy, &t.in_view);
    TouchHub::instance().submit(t);
}

void labelled_button(HostOverlay& o, const PadRect& r, bool pressed, float corner, float t, const char* label,
                     float px_per_mm) {
    o.fill_rect(r.x, r.y, r.w, r.h, corner, pressed ? kPressedColour : kRestColour, OverlaySpace::Drawable);
    o.stroke_rect(r.x, r.y, r.w, r.h, corner, t, kOutlineColour, OverlaySpace::Drawable);
    if (o.text_supported()) {
        // The label is 3.4 mm high unless the button is too low for that. At 6 px per mm, a
        // shoulder 45 px high gets 20.4 px text, while a small button 27 px high limits it to
        // 16.74 px.
        const float size = std::min(3.4f * px_per_mm, 0.62f * r.h);
        o.text(r.x + r.w / 2, r.y + (r.h - size) / 2, size, kLabelColour, label, OverlayAlign::Center,
               OverlaySpace::Drawable);
    }
}

}  // namespace

bool touch_mode_active(const HostWindow::Backend& b) {
    return b.touch_controls || b.touch_policy_game || b.mouse_touch_emulation;
}

// Sizes are millimetres times r, the pixels per millimetre, and mostly times s, which shrinks the
// pad on narrow or crowded portrait screens and stays 1 in landscape. left, top, right and bottom
// bound the safe area, so controls keep clear of the insets.
PadLayout compute_pad_layout(const HostWindow::Backend* b) {
    PadLayout out;
    // The floor of 1 px per mm keeps the divisions below valid and the controls from shrinking to
    // nothing when the density is zero or tiny.
    const float r = std::max(b->px_per_mm, 1.0f);
    const LastPresentation& lp = b->last_presentation;
    const float W = static_cast<float>(lp.drawable_w), H = static_cast<float>(lp.drawable_h);
    const float left = static_cast<float>(b->safe_insets[0]);
    const float top = static_cast<float>(b->safe_insets[1]);
    const float right = W - static_cast<float>(b->safe_insets[2]);
    const float bottom = H - static_cast<float>(b->safe_insets[3]);
    const float lx = static_cast<float>(lp.layout.x), ly = static_cast<float>(lp.layout.y);
    const float lw = static_cast<float>(lp.layout.w), lh = static_cast<float>(lp.layout.h);
    // Bottom edge of the picture; in portrait the pad hangs below it.
    float g = ly + lh;

    const bool portrait = H > W;
    float s = 1.0f;
    if (portrait) {
        // At full scale the margins, cross and A/B cluster take 4 + 23 + 27.95 + 4 = 58.95 mm, so
        // 63.95 mm leaves 5 mm between cross and cluster. A safe area 50 mm wide gives s = 50 /
        // 63.95, about 0.78.
        s = std::clamp((right - left) / r / 63.95f, 0.65f, 1.0f);
        const float free_mm = (bottom - g) / r;
        // The pad needs 50 mm of height at full scale, so 40 free millimetres allow at most 0.8.
        // The limit of 32.5 is 50 * 0.65, which keeps this step from going under the 0.65 floor;
        // with less room the width alone sets the scale.
        if (free_mm >= 32.5f) s = std::min(s, free_mm / 50.0f);
    }
    const float m = 4 * s * r;
    const float d = 6.5f * s * r;
    out.dpad_radius = 11.5f * s * r;
    out.dpad_arm = 9 * s * r;
    const float shoulder_w = 18 * s * r, shoulder_h = 7.5f * s * r;
    const float small_w = 11 * s * r, small_h = 4.5f * s * r;
    out.a_radius = out.b_radius = d;

    float small_top;
    if (portrait) {
        // With too little room under the picture, the pad moves up over it instead of leaving the
        // safe area. With r = 6, s = 1 and bottom = 1000 it needs 300 px, so a picture ending at
        // 800 is overlapped by 100 px.
        if (bottom - g < 50 * s * r) g = bottom - 50 * s * r;
        out.l_rect = {left + m, g, shoulder_w, shoulder_h};
        out.r_rect = {right - m - shoulder_w, g, shoulder_w, shoulder_h};
        small_top = bottom - 0.75f * m - small_h;
        // Cross and A/B cluster are centred between the shoulder buttons above and SELECT and
        // START below.
        const float row = (g + shoulder_h + small_top) / 2;
        out.dpad_center[0] = left + m + out.dpad_radius;
        out.dpad_center[1] = row;
        // A touches the right margin with its edge; B sits 2.3 radii to its left and 1.8 radii
        // lower.
        const float h = right - m - d;
        out.a_center[0] = h;
        out.a_center[1] = row - 0.9f * d;
        out.b_center[0] = h - 2.3f * d;
        out.b_center[1] = row + 0.9f * d;
    } else {
        // Widths of the free strips beside the picture, taken as 0 where the picture reaches into
        // the inset.
        const float fl = std::max(lx - left, 0.0f);
        const float fr = std::max(right - (lx + lw), 0.0f);
        // The cross is centred in its strip if it fits with a margin on both sides, which takes 2
        // * 15.5 = 31 mm. Otherwise it stays at the screen edge and may cover part of the picture.
        const float cross_x = fl >= 2 * (m + out.dpad_radius) ? left + fl / 2 : left + m + out.dpad_radius;
        // The 13.975 is half the cluster's width in millimetres: 1.15 radii to a button's centre
        // plus one radius, 2.15 * 6.5. Centring therefore needs a strip of 35.95 mm.
        const float cluster_x = fr >= 2 * (13.975f * r + m) ? right - fr / 2 : right - m - 13.975f * r;
        // The extra 6 mm lift B clear of the toggle's default place: B's lower edge ends 9.15 mm
        // above the safe bottom, and the toggle's top is at 3 + 5.76 = 8.76 mm.
        const float row = bottom - m - out.dpad_radius - 6 * r;
        out.dpad_center[0] = cross_x;
        out.dpad_center[1] = row;
        out.a_center[0] = cluster_x + 1.15f * d;
        out.a_center[1] = row - 0.9f * d;
        out.b_center[0] = cluster_x - 1.15f * d;
        out.b_center[1] = row + 0.9f * d;
        out.l_rect = {left + m, top + m, shoulder_w, shoulder_h};
        out.r_rect = {right - m - shoulder_w, top + m, shoulder_w, shoulder_h};
        small_top = bottom - m - small_h;
    }
    const float mid = (left + right) / 2;
    // SELECT and START keep a gap of 6 mm between them at any scale, more than the 2 mm by which
    // hit testing grows each of them.
    out.start_rect = {mid + 3 * r, small_top, small_w, small_h};
    out.select_rect = {mid - small_w - 3 * r, small_top, small_w, small_h};

    // The toggle keeps its physical size whatever the pad's scale.
    const float tw = 8 * r, th = 0.72f * 8 * r;
    float cx, cy;
    // A stored place is a fraction of the safe area and gives the toggle's centre; otherwise it
    // sits 3 mm from the bottom right corner.
    if (b->toggle_placed) {
        cx = left + (right - left) * b->toggle_x;
        cy = top + (bottom - top) * b->toggle_y;
    } else {
        cx = right - 3 * r - tw / 2;
        cy = bottom - 3 * r - th / 2;
    }
    // Keeps the whole toggle inside the safe area, even for a stored fraction of 0 or 1. The inner
    // max matters when the area is smaller than the toggle, since std::clamp requires an upper
    // bound not below the lower one.
    cx = std::clamp(cx, left + tw / 2, std::max(right - tw / 2, left + tw / 2));
    cy = std::clamp(cy, top + th / 2, std::max(bottom - th / 2, top + th / 2));
    out.toggle_rect = {cx - tw / 2, cy - th / 2, tw, th};
    return out;
}

// Returns the keys under one point, or 0 for none, which the caller takes to mean that the pad was
// missed. Targets are larger than the drawn shapes.
uint16_t pad_buttons_at(const PadLayout& l, float x, float y, float px_per_mm) {
    uint16_t keys = 0;
    const float dx = x - l.dpad_center[0], dy = y - l.dpad_center[1];
    const float R = l.dpad_radius;
    // The cross reacts in a square reaching 1.35 radii from its centre. With R = 69 px that is
    // about 93 px each way, less a dead zone of about 12 px in the middle.
    if (std::fabs(dx) <= 1.35f * R && std::fabs(dy) <= 1.35f * R) {
        const float dead = 0.18f * R;
        // The longer axis wins, so one finger gives at most one direction, and an exact tie counts
        // as vertical. Drawable y grows downwards, hence negative dy is up.
        if (std::fabs(dx) > std::fabs(dy)) {
            if (dx > dead)
                keys |= kKeyRight;
            else if (dx < -dead)
                keys |= kKeyLeft;
        } else {
            if (dy < -dead)
                keys |= kKeyUp;
            else if (dy > dead)
                keys |= kKeyDown;
        }
    }
    // Compares squared distances, which needs no square root. The reach of 1.3 radii cannot make A
    // and B overlap: their centres are about 2.92 radii apart and the two reaches add up to 2.6.
    auto within = [&](const float* c, float radius) {
        const float ex = x - c[0], ey = y - c[1];
        const float reach = 1.3f * radius;
        return ex * ex + ey * ey <= reach * reach;
    };
    if (within(l.a_center, l.a_radius)) keys |= kKeyA;
    if (within(l.b_center, l.b_radius)) keys |= kKeyB;
    const float grow = 2 * px_per_mm;
    if (in_rect_grown(l.select_rect, x, y, grow)) keys |= kKeySelect;
    if (in_rect_grown(l.start_rect, x, y, grow)) keys |= kKeyStart;
    if (in_rect_grown(l.r_rect, x, y, grow)) keys |= kKeyR;
    if (in_rect_grown(l.l_rect, x, y, grow)) keys |= kKeyL;
    return keys;
}

// Several fingers add up, so one can hold a direction while another presses A. Fingers owned by
// the toggle or the hub add nothing.
uint16_t touch_pad_pressed(const HostWindow::Backend& b) {
    uint16_t mask = 0;
    for (const FingerSlot& f : b.fingers)
        if (f.active && f.on_pad) mask |= f.pad_buttons;
    return mask;
}

// The pad and the toggle appear independently, because the toggle has to stay reachable while the
// pad is hidden. It is drawn last and so lies on top, matching finger down, which tests it first.
void draw_touch_pad(HostWindow::Backend* b, HostOverlay& o) {
    const bool pad = b->touch_controls && b->pad_visible;
    const bool toggle = toggle_exists(*b);
    if (!pad && !toggle) return;
    const PadLayout l = compute_pad_layout(b);
    const float ppm = b->px_per_mm;
    // Outlines scale with the density but never get thinner than 2 px.
    const float t = std::max(0.45f * ppm, 2.0f);
    const auto D = OverlaySpace::Drawable;
    if (pad) {
        const uint16_t pressed = touch_pad_pressed(*b);
        const float x = l.dpad_center[0], y = l.dpad_center[1];
        const float R = l.dpad_radius, arm = l.dpad_arm;
        // The cross is two crossing bars. A pressed direction repaints only its outer piece, which
        // runs from the tip to the edge of the centre square.
        o.fill_rect(x - arm / 2, y - R, arm, 2 * R, 0, kRestColour, D);
        o.fill_rect(x - R, y - arm / 2, 2 * R, arm, 0, kRestColour, D);
        const float piece = R - arm / 2;
        if (pressed & kKeyUp) o.fill_rect(x - arm / 2, y - R, arm, piece, 0, kPressedColour, D);
        if (pressed & kKeyDown) o.fill_rect(x - arm / 2, y + arm / 2, arm, piece, 0, kPressedColour, D);
        if (pressed & kKeyLeft) o.fill_rect(x - R, y - arm / 2, piece, arm, 0, kPressedColour, D);
        if (pressed & kKeyRight) o.fill_rect(x + arm / 2, y - arm / 2, piece, arm, 0, kPressedColour, D);
        o.stroke_rect(x - arm / 2, y - R, arm, 2 * R, 0, t, kOutlineColour, D);
        o.stroke_rect(x - R, y - arm / 2, 2 * R, arm, 0, t, kOutlineColour, D);

        o.fill_circle(l.a_center[0], l.a_center[1], l.a_radius, (pressed & kKeyA) ? kPressedColour : kAColour,
                      D);
        o.stroke_circle(l.a_center[0], l.a_center[1], l.a_radius, t, kOutlineColour, D);
        o.fill_circle(l.b_center[0], l.b_center[1], l.b_radius, (pressed & kKeyB) ? kPressedColour : kBColour,
                      D);
        o.stroke_circle(l.b_center[0], l.b_center[1], l.b_radius, t, kOutlineColour, D);

        labelled_button(o, l.l_rect, pressed & kKeyL, 2 * ppm, t, "L", ppm);
        labelled_button(o, l.r_rect, pressed & kKeyR, 2 * ppm, t, "R", ppm);
        // A corner radius of half the height rounds the ends fully.
        labelled_button(o, l.select_rect, pressed & kKeySelect, l.select_rect.h / 2, t, "SELECT", ppm);
        labelled_button(o, l.start_rect, pressed & kKeyStart, l.start_rect.h / 2, t, "START", ppm);
    }
    if (toggle) {
        const PadRect& r = l.toggle_rect;
        bool held = false;
        for (const FingerSlot& f : b->fingers) held = held || (f.active && f.on_toggle);
        const OverlayColor fill = held             ? kToggleHeldColour
                                  : b->pad_visible ? kToggleShownColour
                                                   : kToggleHiddenColour;
        o.fill_rect(r.x, r.y, r.w, r.h, 0, fill, D);
        o.stroke_rect(r.x, r.y, r.w, r.h, 0, 1.5f, kToggleOutlineColour, D);
        // A small pad glyph: a cross on the left, two buttons on the right.
        const float u = 0.18f * r.h, cy = r.y + r.h / 2, lx = r.x + 0.32f * r.w;
        o.fill_rect(lx - 0.4f * u, cy - 1.2f * u, 0.8f * u, 2.4f * u, 0, kToggleGlyphColour, D);
        o.fill_rect(lx - 1.2f * u, cy - 0.4f * u, 2.4f * u, 0.8f * u, 0, kToggleGlyphColour, D);
        o.fill_circle(r.x + 0.68f * r.w, cy - 0.5f * u, 0.55f * u, kToggleGlyphColour, D);
        o.fill_circle(r.x + 0.8f * r.w, cy + 0.5f * u, 0.55f * u, kToggleGlyphColour, D);
    }
}

void route_finger_event(HostWindow::Backend& b, const SDL_TouchFingerEvent& e, uint32_t type) {
    const float W = static_cast<float>(b.last_presentation.drawable_w);
    const float H = static_cast<float>(b.last_presentation.drawable_h);
    // SDL gives finger positions as fractions of the window, so they are scaled to drawable
    // pixels, the unit of the layout.
    const float px = e.x * W, py = e.y * H;
    const int64_t id = static_cast<int64_t>(e.fingerId);
    const PadLayout layout = compute_pad_layout(&b);
    const float ppm = b.px_per_mm;

    // Looks up the slot of a finger that is already down; it stays null for a new or unknown one.
    FingerSlot* slot = nullptr;
    for (FingerSlot& f : b.fingers)
        if (f.active && f.id == id) slot = &f;

    if (type == SDL_FINGERDOWN) {
        if (!slot) {
            for (FingerSlot& f : b.fingers) {
                if (!f.active) {
                    // Resetting the slot first clears the owner flags and the drag state left by
                    // an earlier finger.
                    f = FingerSlot{};
                    f.active = true;
                    f.id = id;
                    slot = &f;
                    break;
                }
            }
        }
        if (!slot) return;  // ten fingers already down
        slot->start_x = slot->x = px;
        slot->start_y = slot->y = py;
        if (toggle_exists(b) && in_rect_grown(layout.toggle_rect, px, py, 2 * ppm)) {
            slot->on_toggle = true;
            // Offset from the finger to the toggle's centre. Adding it back while dragging keeps
            // the toggle from jumping under the finger: a centre at 900 grabbed at 890 gives 10,
            // so a finger at 500 puts the centre at 510.
            slot->grab_dx = layout.toggle_rect.x + layout.toggle_rect.w / 2 - px;
            slot->grab_dy = layout.toggle_rect.y + layout.toggle_rect.h / 2 - py;
            return;
        }
        if (b.pad_visible && b.touch_controls) {
            const uint16_t keys = pad_buttons_at(layout, px, py, ppm);
            // A point that hits no key, such as the cross's dead zone, is not taken by the pad and
            // goes on to the hub.
            if (keys != 0) {
                slot->on_pad = true;
                slot->pad_buttons = keys;
                return;
            }
        }
        slot->to_hub = true;
        forward_to_hub(b, e, kTouchDown, px, py);
        return;
    }

    // Moves and lifts of a finger without a slot are dropped, for instance one that found all
    // slots taken or was forgotten by clear_finger_slots.
    if (!slot) return;
    const bool up = type == SDL_FINGERUP;
    slot->x = px;
    slot->y = py;
    // A pad finger is tested again at each move, so it can slide from one key to another without
    // lifting. A finger owned by the hub presses no keys when it crosses the pad.
    if (slot->on_pad) slot->pad_buttons = pad_buttons_at(layout, px, py, ppm);
    if (slot->to_hub) forward_to_hub(b, e, up ? kTouchUp : kTouchMove, px, py);
    if (slot->on_toggle) {
        const float mx = px - slot->start_x, my = py - slot->start_y;
        const float threshold = 2.5f * ppm;
        // Up to 2.5 mm of travel still counts as a tap; at 6 px per mm that is 15 px, compared as
        // 225. Once passed, the drag stays on even if the finger returns to its start.
        if (!slot->toggle_dragging && mx * mx + my * my > threshold * threshold) slot->toggle_dragging = true;
        if (slot->toggle_dragging) {
            const float l = static_cast<float>(b.safe_insets[0]), t = static_cast<float>(b.safe_insets[1]);
            // The span is at least 1 px, so insets that use up the whole width cannot cause a
            // division by zero.
            const float span_x = std::max(W - l - static_cast<float>(b.safe_insets[2]), 1.0f);
            const float span_y = std::max(H - t - static_cast<float>(b.safe_insets[3]), 1.0f);
            b.toggle_x = std::clamp((slot->grab_dx + px - l) / span_x, 0.0f, 1.0f);
            b.toggle_y = std::clamp((slot->grab_dy + py - t) / span_y, 0.0f, 1.0f);
            b.toggle_placed = true;
            // The position follows every move in memory, but the file is written only when the
            // finger lifts.
            if (up) save_touch_config(&b);
        } else if (up && in_rect_grown(layout.toggle_rect, px, py, 2 * ppm)) {
            set_pad_visible(b, !b.pad_visible);
        }
    }
    // The slot is freed last, after the lift has been forwarded and the toggle has used the slot's
    // start and drag state.
    if (up) *slot = FingerSlot{};
}

void submit_mouse_click_gesture(HostWindow::Backend& b, const SDL_MouseButtonEvent& e) {
    Gesture g{};
    // The right button stands in for a two-finger tap and any other button for a three-finger tap.
    // The gesture goes to the hub ready-made, without passing through the recognizer.
    g.kind = e.button == SDL_BUTTON_RIGHT ? kGestureTwoFingerTap : kGestureThreeFingerTap;
    g.fingers = e.button == SDL_BUTTON_RIGHT ? 2 : 3;
    g.t_ms = touch_clock_ms();
    g.source = kTouchMouse;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(b.window, &ww, &wh);
    // Mouse positions are in window units, which can be coarser than drawable pixels on
    // high-density displays: x = 400 in a window 800 wide with a drawable of 1600 becomes 800. A
    // window size of 0 gives 0.
    const float x = ww > 0 ? static_cast<float>(e.x) * static_cast<float>(b.last_presentation.drawable_w) /
                                 static_cast<float>(ww)
                           : 0.0f;
    const float y = wh > 0 ? static_cast<float>(e.y) * static_cast<float>(b.last_presentation.drawable_h) /
                                 static_cast<float>(wh)
                           : 0.0f;
    g.dx = g.start_dx = x;
    g.dy = g.start_dy = y;
    map_to_view(b, x, y, &g.x, &g.y, &g.start_in_view);
    g.start_x = g.x;
    g.start_y = g.y;
    TouchHub::instance().submit_gesture(g);
}

// A back request has no position, so the coordinates stay zero. The hub passes it to the host as
// well unless the game claims kClaimBack.
void submit_back_gesture() {
    Gesture g{};
    g.kind = kGestureBack;
    g.fingers = 1;
    g.t_ms = touch_clock_ms();
    TouchHub::instance().submit_gesture(g);
}

void clear_finger_slots(HostWindow::Backend& b) {
    // Drops held pad keys and any toggle drag at once. No lift is sent to the hub from here, and
    // later moves of these fingers are ignored until they go down again.
    for (FingerSlot& f : b.fingers) f = FingerSlot{};
}

void log_pad_layout(const HostWindow::Backend& b) {
    const PadLayout l = compute_pad_layout(&b);
    std::fprintf(stderr,
                 "host_window: touch pad layout dpad=%.1f,%.1f r=%.1f a=%.1f,%.1f b=%.1f,%.1f r=%.1f "
                 "l=%.1f,%.1f r=%.1f,%.1f select=%.1f,%.1f start=%.1f,%.1f toggle=%.1f,%.1f %.1fx%.1f\n",
                 l.dpad_center[0], l.dpad_center[1], l.dpad_radius, l.a_center[0], l.a_center[1],
                 l.b_center[0], l.b_center[1], l.a_radius, l.l_rect.x, l.l_rect.y, l.r_rect.x, l.r_rect.y,
                 l.select_rect.x, l.select_rect.y, l.start_rect.x, l.start_rect.y, l.toggle_rect.x,
                 l.toggle_rect.y, l.toggle_rect.w, l.toggle_rect.h);
    std::fflush(stderr);
}

void publish_touch_presentation(const HostWindow::Backend& b) {
    const LastPresentation& lp = b.last_presentation;
    TouchPresentation p;
    p.drawable_w = lp.drawable_w;
    p.drawable_h = lp.drawable_h;
    p.layout_x = lp.layout.x;
    p.layout_y = lp.layout.y;
    p.layout_w = lp.layout.w;
    p.layout_h = lp.layout.h;
    p.layout_scale = lp.layout.scale;
    p.view_w = b.surface_w;
    p.view_h = b.surface_h;
    // The two arrays are ordered differently: view_margins is left, right, top, bottom, while
    // safe_insets is left, top, right, bottom.
    p.margin_left = b.view_margins[0];
    p.margin_right = b.view_margins[1];
    p.margin_top = b.view_margins[2];
    p.margin_bottom = b.view_margins[3];
    p.px_per_mm = b.px_per_mm;
    p.inset_left = b.safe_insets[0];
    p.inset_top = b.safe_insets[1];
    p.inset_right = b.safe_insets[2];
    p.inset_bottom = b.safe_insets[3];
    TouchHub::instance().set_presentation(p);
}

// With mouse emulation this has to run before set_touch_config_dir: it turns touch_controls on,
// and a stored pad_visible = 1 read without them counts as hidden.
void HostWindow::configure_touch(bool game_policy, uint32_t claims, int pad_default, bool mouse_emulation) {
    if (!is_open_ || !backend_) return;
    Backend& b = *backend_;
    b.touch_policy_game = game_policy;
    b.touch_claims = claims;
    b.mouse_touch_emulation = mouse_emulation;
    if (mouse_emulation) {
        // SDL then reports the mouse as a finger of touch device SDL_MOUSE_TOUCHID.
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
        b.touch_controls = true;
    }
    // A stored choice wins over the default passed in.
    if (!b.pad_visible_saved) b.pad_visible = pad_default > 0 && b.touch_controls;
    TouchHub& hub = TouchHub::instance();
    // Without a game policy the claims are dropped, so long press and back go to the host.
    hub.set_claims(game_policy ? claims : 0);
    const bool game_long_press = game_policy && (claims & kClaimLongPress);
    // A long press takes 450 ms when the game claims it and 650 ms when it is left to the host.
    hub.set_timing(350, game_long_press ? 450 : 650);
    std::fprintf(stderr,
                 "host_window: touch policy=%s claims=0x%x pad=%s(%s) emulation=%s px_per_mm=%.2f "
                 "insets=%d,%d,%d,%d\n",
                 game_policy ? "game" : "none", claims, b.pad_visible ? "visible" : "hidden",
                 b.pad_visible_saved ? "saved" : "default", mouse_emulation ? "on" : "off",
                 static_cast<double>(b.px_per_mm), b.safe_insets[0], b.safe_insets[1], b.safe_insets[2],
                 b.safe_insets[3]);
    std::fflush(stderr);
}

// Remembers where later changes are saved and loads the stored values, without writing the file
// itself. Keys match in any letter case.
void HostWindow::set_touch_config_dir(const char* dir) {
    if (!is_open_ || !backend_ || !dir) return;
    Backend& b = *backend_;
    b.touch_config_dir = dir;
    read_ini_section(
        config_path(b.touch_config_dir), "Touch", [&b](const std::string& key, const std::string& value) {
            if (strcasecmp(key.c_str(), "pad_visible") == 0) {
                // Text that is not a number parses as 0 and therefore hides the pad.
                b.pad_visible = b.touch_controls && std::strtol(value.c_str(), nullptr, 10) != 0;
                b.pad_visible_saved = true;
            } else if (strcasecmp(key.c_str(), "toggle_x") == 0 || strcasecmp(key.c_str(), "toggle_y") == 0) {
                float v = std::strtof(value.c_str(), nullptr);
                v = v >= 0.0f ? std::min(v, 1.0f) : 0.0f;  // NaN reads as 0 too
                (std::tolower(key.back()) == 'x' ? b.toggle_x : b.toggle_y) = v;
                // One coordinate is enough to mark the toggle as placed; the other then keeps the
                // value it already had.
                b.toggle_placed = true;
            }
        });
}

void HostWindow::set_touch_pad_visible(bool visible) {
    if (!is_open_ || !backend_) return;
    set_pad_visible(*backend_, visible);
}

}  // namespace tarnwick
