// Foreign presentation: the three host-supplied pointers and the helpers both
// renderers use to honour them (sprite focus, screen overlay).
#include "gba/foreign_presentation.h"

#include "gba/render_internal.h"

namespace gba {

namespace {
// Holds the host's background, sprite focus and overlay pointers and applies the last two while a
// line is drawn. The setters keep the bare pointer, so what it points to must stay alive and
// readable until it is replaced or cleared. Both apply functions check their descriptor again on
// each call, and a null or rejected one leaves sprites and pixels as they were.
const uint16_t* s_background = nullptr;
const GbaForeignObjFocusTransform* s_obj_focus = nullptr;
const GbaForeignScreenOverlay* s_screen_overlay = nullptr;
}  // namespace

namespace foreign_presentation_internal {

void set_background(const uint16_t* pixels) { s_background = pixels; }
const uint16_t* background() { return s_background; }
void set_obj_focus(const GbaForeignObjFocusTransform* focus) { s_obj_focus = focus; }
const GbaForeignObjFocusTransform* obj_focus() { return s_obj_focus; }
void set_screen_overlay(const GbaForeignScreenOverlay* overlay) { s_screen_overlay = overlay; }
const GbaForeignScreenOverlay* screen_overlay() { return s_screen_overlay; }
void clear() {
    s_background = nullptr;
    s_obj_focus = nullptr;
    s_screen_overlay = nullptr;
}

}  // namespace foreign_presentation_internal

bool valid_foreign_obj_focus(const GbaForeignObjFocusTransform* t) {
    if (!t || t->version != 9) return false;
    if (t->half_width > 240 || t->half_height > 160) return false;
    // A scale is in 1/256 units, from half size (128) to full size (256), with 0 for none. It
    // needs the tile filter, flag 4.
    if (t->scale != 0 && (t->scale < 128 || t->scale > 256 || !(t->flags & 4))) return false;
    if (t->reserved != 0 || t->reserved2 != 0) return false;
    if (t->bg_layers > 15 || t->bg_enable > 1) return false;
    if (t->bg_enable == 1) {
        if (!t->bg_layers || !t->bg_tile_width || !t->bg_tile_height || !t->screen_width || !t->screen_height)
            return false;
        if (t->bg_tile_x >= 64 || t->bg_tile_y >= 64) return false;
        if (t->bg_tile_x + t->bg_tile_width > 64 || t->bg_tile_y + t->bg_tile_height > 64) return false;
        if (t->screen_x >= 240 || t->screen_y >= 160) return false;
        if (t->screen_x + t->screen_width > 240 || t->screen_y + t->screen_height > 160) return false;
    } else {
        // With the background part off its fields must all be zero, so stale values are rejected.
        if (t->bg_layers || t->bg_tile_x || t->bg_tile_y || t->bg_tile_width || t->bg_tile_height ||
            t->screen_x || t->screen_y || t->screen_width || t->screen_height)
            return false;
    }
    if (t->flags > 63) return false;
    // The keep mask only decides for sprites the tile filter did not select; without the filter
    // every sprite is selected.
    if ((t->flags & 0x20) && !(t->flags & 4)) return false;
    if (t->flags & 4) {
        // Range a must not be empty; range b is skipped when its count is 0.
        if (!t->tile_count_a || t->tile_start_a >= 1024 || t->tile_start_a + t->tile_count_a > 1024) return false;
        if (t->tile_count_b && (t->tile_start_b >= 1024 || t->tile_start_b + t->tile_count_b > 1024)) return false;
    }
    return true;
}

namespace {

// Rounds a value in 1/256 units to the nearest integer, halves away from zero.
inline int round_256(int v) { return v >= 0 ? (v + 128) >> 8 : -((128 - v) >> 8); }

}  // namespace

FocusResult apply_foreign_obj_focus(int* x, int* y, int w, int h, uint32_t tile, bool regular, uint32_t oam_index) {
    const GbaForeignObjFocusTransform* t = s_obj_focus;
    if (!valid_foreign_obj_focus(t)) return {FocusAction::keep, 256};
    const int left = t->focus_x - t->half_width, right = t->focus_x + t->half_width;
    const int top = t->focus_y - t->half_height, bottom = t->focus_y + t->half_height;
    // Both edges count: focus 100 with half width 8 covers 92 to 108.
    auto inside = [&](int px, int py) { return px >= left && px <= right && py >= top && py <= bottom; };
    const bool corner_in = inside(*x, *y);
    const bool centre_in = inside(*x + (w >> 1), *y + (h >> 1));
    const bool tile_filter = (t->flags & 4) != 0;
    bool selected = true;
    if (tile_filter) {
        selected = (tile >= t->tile_start_a && tile < static_cast<uint32_t>(t->tile_start_a + t->tile_count_a)) ||
                   (t->tile_count_b && tile >= t->tile_start_b &&
                    tile < static_cast<uint32_t>(t->tile_start_b + t->tile_count_b));
    }
    if (selected) {
        // Flag 2 demands the corner itself inside; otherwise the centre is enough.
        if (corner_in || (!(t->flags & 2) && centre_in)) {
            const uint32_t g = (tile_filter && regular && t->scale) ? t->scale : 256;
            *x = t->target_x + round_256((*x - t->focus_x) * static_cast<int>(g));
            *y = t->target_y + round_256((*y - t->focus_y) * static_cast<int>(g));
            return {FocusAction::moved, g};
        }
        // A selected sprite outside the box stays as it is and never reaches the hiding rules
        // below.
        return {FocusAction::keep, 256};
    }
    // Here position does not matter, only the OAM index: sprite 70 reads bit 6 of keep_mask_hi.
    if (t->flags & 0x20) {
        const bool keep = oam_index < 64 ? ((t->keep_mask_lo >> oam_index) & 1)
                                         : ((t->keep_mask_hi >> (oam_index - 64)) & 1);
        return {keep ? FocusAction::keep : FocusAction::hide, 256};
    }
    if (corner_in || centre_in) {
        // Flag 0x10 hides any unselected sprite in the box, flag 8 only those at least 32 pixels
        // wide or high.
        if ((t->flags & 0x10) || ((t->flags & 8) && (w >= 32 || h >= 32))) return {FocusAction::hide, 256};
    }
    return {FocusAction::keep, 256};
}

bool valid_screen_overlay(const GbaForeignScreenOverlay* o) {
    return o && o->version == 1 && o->colours && o->alpha && o->width >= 1 && o->width <= 64 && o->height >= 1 &&
           o->height <= 64 && o->stride >= o->width && o->stride <= 64 && o->reserved == 0 && o->reserved2 == 0;
}

void apply_screen_overlay(LayerPixel* top, LayerPixel* below, int count, int line, int left, const uint8_t* sets,
                          uint16_t bldcnt) {
    const GbaForeignScreenOverlay* o = s_screen_overlay;
    if (!valid_screen_overlay(o)) return;
    const int j = line - o->y;
    if (j < 0 || j >= o->height) return;
    // Bits 2 and 10 of BLDCNT are BG2's first and second target bits, and the window test below
    // uses bit 2 too, so the overlay follows BG2's settings.
    const bool first_bit = (bldcnt >> 2) & 1;
    const bool second_bit = (bldcnt >> 10) & 1;
    for (int m = 0; m < o->width; ++m) {
        const int c = o->x + m + left;
        if (c < 0 || c >= count) continue;
        if (sets && !(sets[c] & 4)) continue;
        const int a = o->alpha[j * o->stride + m];
        // Alpha counts sixteenths: 0 leaves the pixel alone, 16 replaces its colour, and larger
        // values are skipped.
        if (a < 1 || a > 16) continue;
        const uint16_t ov = o->colours[j * o->stride + m];
        const uint16_t tc = top[c].colour;
        auto mix = [&](int t, int v, int maxv) {
            // Adding 8 rounds to nearest: 10 under 31 at alpha 4 is (120 + 124 + 8) >> 4 = 15.
            const int r = (t * (16 - a) + v * a + 8) >> 4;
            return r < maxv ? r : maxv;
        };
        const int r = mix(tc & 31, ov & 31, 31);
        // Green is mixed with six bits, bit 15 being the lowest: green 20 with bit 15 set becomes
        // 41. Packing drops that lowest bit again.
        const int g6 = mix(((tc >> 5) & 31) * 2 + (tc >> 15), ((ov >> 5) & 31) * 2 + (ov >> 15), 63);
        const int b = mix((tc >> 10) & 31, (ov >> 10) & 31, 31);
        const uint16_t colour = static_cast<uint16_t>(r | ((g6 >> 1) << 5) | (b << 10));
        // The old top must move down before it is overwritten; the pixel that was below is lost.
        below[c] = top[c];
        top[c] = make_pixel(colour, kDepthForeign, 2, first_bit && (!sets || (sets[c] & kSetEffects)), second_bit);
    }
}

}  // namespace gba
