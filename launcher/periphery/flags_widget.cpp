#include "launcher/periphery/flags_widget.h"

#include <cstdio>
#include <cstring>

#include "launcher/emoji.h"

const PeripheryTheme& periphery_default_theme() {
    static const PeripheryTheme theme{};
    return theme;
}

void emoji_display(const char* text, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!text) return;
    size_t n = std::strlen(text);
    if (n >= size) {
        n = size - 1;
        // Never cut inside a UTF-8 sequence.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, text, n);
    out[n] = '\0';
}

void np_draw_country_flag(const char* code, const PeripheryTheme& theme) {
    if (!code || !code[0] || !code[1]) return;
    if (recomp_emoji_flags_has(code[0], code[1])) {
        // The sheet's picture is uploaded by the front end's glyph cache; here
        // the widget keeps the place of a flag one text line high.
        const float h = ImGui::GetTextLineHeight();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + h * 1.5f, at.y + h),
                                                  ImGui::GetColorU32(theme.accent), 2.0f);
        ImGui::Dummy(ImVec2(h * 1.5f, h));
    } else {
        char text[8];
        std::snprintf(text, sizeof text, "[%c%c]", code[0], code[1]);
        ImGui::TextColored(theme.text_dim, "%s", text);
    }
    ImGui::SameLine();
}
