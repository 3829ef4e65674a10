// The colours the periphery pages draw with. The front end's theme carries
// the same names; until the router hands its theme over, the pages use this
// default (the launcher's dark palette).
#pragma once

#include <imgui.h>

struct PeripheryTheme {
    ImVec4 highlight{0.96f, 0.80f, 0.36f, 1.0f};
    ImVec4 text{0.92f, 0.93f, 0.96f, 1.0f};
    ImVec4 text_dim{0.58f, 0.62f, 0.70f, 1.0f};
    ImVec4 ok{0.40f, 0.85f, 0.55f, 1.0f};
    ImVec4 warn{0.98f, 0.55f, 0.35f, 1.0f};
    ImVec4 accent{0.36f, 0.62f, 0.98f, 1.0f};
    ImVec4 border{0.28f, 0.31f, 0.38f, 1.0f};
    ImVec4 focus{0.70f, 0.80f, 1.00f, 1.0f};
    ImVec4 surface{0.12f, 0.13f, 0.17f, 1.0f};
    ImVec4 surface_raised{0.17f, 0.19f, 0.24f, 1.0f};
};

const PeripheryTheme& periphery_default_theme();
