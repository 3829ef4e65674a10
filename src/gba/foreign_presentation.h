// Foreign presentation: host-owned data that a host presenter can hand to the
// renderers: a full-screen background image, a transform that moves, scales
// or hides sprites around a focus region, and a small alpha-blended overlay.
// Null pointers (the default) leave the guest picture untouched.
#pragma once

#include <cstdint>

namespace gba {

struct GbaForeignObjFocusTransform {
    uint32_t version;  // must be 9
    int16_t focus_x, focus_y;
    int16_t target_x, target_y;
    uint16_t half_width, half_height;
    // bit 1 corner test only, bit 2 tile filter, bit 3 hide large sprites,
    // bit 4 hide other sprites, bit 5 keep mask
    uint32_t flags;
    uint16_t tile_start_a, tile_count_a;
    uint16_t tile_start_b, tile_count_b;
    uint16_t scale;  // 0, or 128-256 in 1/256 units
    uint16_t reserved;
    uint64_t keep_mask_lo, keep_mask_hi;
    uint8_t bg_layers;
    uint8_t bg_enable;
    uint16_t reserved2;
    uint16_t bg_tile_x, bg_tile_y, bg_tile_width, bg_tile_height;
    uint16_t screen_x, screen_y, screen_width, screen_height;
};

struct GbaForeignScreenOverlay {
    uint32_t version;  // must be 1
    const uint16_t* colours;  // BGR555
    const uint8_t* alpha;     // weights 0-16
    int16_t x, y;
    uint16_t width, height, stride;
    uint16_t reserved;
    uint32_t reserved2;
};

namespace foreign_presentation_internal {

void set_background(const uint16_t* pixels);
const uint16_t* background();
void set_obj_focus(const GbaForeignObjFocusTransform* focus);
const GbaForeignObjFocusTransform* obj_focus();
void set_screen_overlay(const GbaForeignScreenOverlay* overlay);
const GbaForeignScreenOverlay* screen_overlay();
void clear();

}  // namespace foreign_presentation_internal

}  // namespace gba
