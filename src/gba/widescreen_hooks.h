// Widened-view hooks: process-wide switches and callbacks through which a host
// extension steers what the widened renderer shows outside the guest's
// 240 x 160 view. A null callback or a zero flag means "absent"; the renderer
// only reads them, and they may change only between rendered lines.
#pragma once

#include <cstdint>

// One extra sprite pixel for a margin column. colour bit 15 set, or a
// priority above 3, means "no pixel here".
struct MarginObjPixel {
    uint16_t colour;
    uint8_t priority;
    uint8_t order;  // bits 0-6 stand in for the OAM index in the depth key
};

using WsBgXyProvider = int (*)(uint32_t bg, int x, int y, int* out_x, int* out_y);
using WsBgXProvider = int (*)(uint32_t bg, uint32_t column, int line, int* out_x);
using WsTilemapProvider = int (*)(uint32_t bg, int x, int y, uint16_t* entry);
using WsObjAttrXProvider = int (*)(uint32_t oam_index, uint16_t attr0, uint16_t attr1, uint16_t attr2, int* x);
using WsObjXProvider = int (*)(uint32_t raw_x, int* x);
using WsObjMarginProvider = const MarginObjPixel* (*)(int line, int* start_x, int* count);
using WsAffineFilterProvider = int (*)(uint32_t bg, uint32_t line, uint8_t bgcnt_high, int32_t ref_x);

extern WsBgXyProvider g_ws_bg_xy_provider;
extern uint32_t g_ws_bg_xy_provider_layers;
extern WsBgXProvider g_ws_bg_x_provider;
extern uint32_t g_ws_bg_x_provider_layers;
extern WsTilemapProvider g_ws_tilemap_provider;
extern WsObjAttrXProvider g_ws_obj_attr_x_provider;
extern WsObjXProvider g_ws_obj_x_provider;
extern uint32_t g_ws_obj_native_clip;
extern WsObjMarginProvider g_ws_obj_margin_provider;
extern uint32_t g_ws_authored_margin_layers;
extern uint32_t g_ws_pillarbox;
extern uint32_t g_ws_pillarbox_left;
extern uint32_t g_ws_pillarbox_right;
extern uint32_t g_ws_affine_filter_enabled;
extern WsAffineFilterProvider g_ws_affine_filter_provider;

// The current view's side margins, the larger of the two, its width, and 1
// while any margin is open; the session writes them whenever the view changes.
extern uint32_t g_ws_extra_left;
extern uint32_t g_ws_extra_right;
extern uint32_t g_ws_extra;
extern uint32_t g_ws_view_width;
extern uint32_t g_ws_active;
