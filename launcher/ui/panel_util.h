// Small helpers shared by the launcher's panels: theme colours as GUI
// colours, the label-then-right-aligned-control row, and bordered cards that
// take the height of what they hold.
#pragma once

#include <imgui.h>

#include <algorithm>

#include "launcher/boot_timing.h"
#include "launcher/ui/theme.h"

namespace lui {

inline ImVec4 v4(const LauncherColor& c, float alpha_scale = 1.0f) {
    return {c.r, c.g, c.b, c.a * alpha_scale};
}
inline ImU32 u32(const LauncherColor& c, float alpha_scale = 1.0f) {
    return ImGui::GetColorU32(v4(c, alpha_scale));
}
inline const char* tr(const char* text) {
    return launcher_i18n_text(text);
}

// A row's label in the dimmed text colour, aligned with the framed controls.
inline void row_label(const LauncherTheme& t, const char* label) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(t.text_dim), "%s", tr(label));
}

// Places the next control of width w on the label's line so that it ends at
// the right edge when there is room, at least `gap` after the label.
inline void row_control(const LauncherTheme& t, float w) {
    ImGui::SameLine(0, 0);
    const float rest = ImGui::GetContentRegionAvail().x;
    ImGui::SameLine(0, std::max(t.gap, rest - w));
}

// Continues the line at dx pixels from x0 (a screen position taken at the
// start of the cell): table cells offset SameLine positions differently.
inline void same_line_at(float x0, float dx) {
    ImGui::SameLine(0, 0);
    ImGui::SetCursorScreenPos(ImVec2(x0 + dx, ImGui::GetCursorScreenPos().y));
}

// A child window as high as its content was on the last frame (this GUI
// library has no auto-resizing child): the first frame uses a guess, later
// frames the measured height. Scrolling is off, so nothing is clipped for
// more than one frame.
void begin_fit_child(const char* id, float width, bool border, ImGuiWindowFlags flags = 0);
void end_fit_child();
// A modal dialog, opened while `wanted` holds and centred on the window each
// time it opens, sized to its content (`width` > 0 fixes the width).
bool begin_dialog(const char* title, bool wanted, float width = 0.0f);
// Text wrapped `width` pixels from the cursor.
void wrapped_at(float width, const char* text);

}  // namespace lui
