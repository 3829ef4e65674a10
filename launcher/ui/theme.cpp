/*
 * Turns a system id into a set of colours and sizes, loads these into ImGui's style, and paints
 * the launcher's own widgets with them. An id selects a compact palette, the palette is expanded
 * into a LauncherTheme, and that theme is then applied to the global style. The main button and
 * the section headings read the theme through a shared pointer, which has to be set before they
 * are drawn; the other helpers are handed what they need. Custom shapes go straight to the
 * window's draw list, so each widget also submits an ImGui item to claim its space. The last
 * helper turns asset names into paths beside the program.
 */
#include "launcher/ui/theme.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

// The theme in use, borrowed and not owned. It is null at the start and is dereferenced without a
// check by neon_cta and eyebrow_tracked, so it must point to a living theme before either is
// called.
const LauncherTheme* g_th = nullptr;

namespace {

// Splits 0xRRGGBB into channels from 0 to 1: 0x766DF1 gives 118/255, 109/255 and 241/255, about
// 0.46, 0.43 and 0.95. Alpha is given separately.
constexpr LauncherColor hex(uint32_t rgb, float a = 1.0f) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f, a};
}

// The tables below fill this by position: thirteen colours, then the flag. As the colours share
// one type, moving a member would mix them up without a compile error.
struct Palette {
    uint32_t bg, bg_mid, surface, surface_raised, control, control_hover, border, accent, accent_deep,
        on_accent, highlight, text, text_dim;
    bool scanlines;
};

constexpr Palette kGba{0x0C0B17, 0x151325, 0x18162A, 0x25223F, 0x1E1C33, 0x292645, 0x343053,
                       0x766DF1, 0x534ABD, 0xFFFFFF, 0x766DF1, 0xEBEAF4, 0x8682A5, false};
constexpr Palette kGbc{0x0E0A10, 0x17101A, 0x1A121D, 0x281B2D, 0x211725, 0x2E2034, 0x3C2943,
                       0xDB3D9D, 0xA42873, 0xFFFFFF, 0x9A5CFF, 0xEFEAF1, 0x988A9E, false};
constexpr Palette kGb{0x0B0E08, 0x12170D, 0x151A0F, 0x1F2716, 0x192012, 0x242D19, 0x2E3820,
                      0x8BAC0F, 0x608219, 0x0B0E08, 0x9A5CFF, 0xE9EDE0, 0x8B9279, false};
constexpr Palette kGenesis{0x090C13, 0x0F1521, 0x111826, 0x1B273C, 0x151D2D, 0x1F2C43, 0x26344C,
                           0x17A2E6, 0x0E73B3, 0xFFFFFF, 0x17A2E6, 0xE9EDF5, 0x7F8BA4, true};
constexpr Palette kNds{0x090B0E, 0x0F1216, 0x13161A, 0x1D2228, 0x181C21, 0x222A31, 0x343C44,
                       0x14C9E2, 0x0C8DAA, 0x050B0E, 0x5492ED, 0xECF0F4, 0x8E98A3, false};
constexpr Palette kN64{0x131416, 0x1B1C1F, 0x191A1D, 0x25272B, 0x202125, 0x2D2F34, 0x34363C,
                       0xE03A2F, 0xAF251D, 0xFFFFFF, 0x3473E0, 0xEDEEF1, 0x8A8E98, false};
constexpr Palette kNes{0x0D0E10, 0x16181B, 0x191B1E, 0x26292E, 0x202327, 0x2C3036, 0x33373D,
                       0xE53227, 0xA81E17, 0xFFFFFF, 0xE53227, 0xECECEE, 0x8A8E96, true};
constexpr Palette kPsx{0x0A0C14, 0x10141F, 0x121826, 0x1C2740, 0x161D2E, 0x212D45, 0x283248,
                       0x2E7DFF, 0x1A5AD6, 0xFFFFFF, 0x2E7DFF, 0xE8ECF5, 0x7E8AA3, false};
constexpr Palette kDefault{0x0A0D16, 0x121725, 0x141A28, 0x202A3E, 0x1B2335, 0x253047, 0x2B3550,
                           0x9A5CFF, 0x6E3FCF, 0xFFFFFF, 0x9A5CFF, 0xECEEF6, 0x8790A8, true};

// Letters compare without case, digits exactly.
bool id_starts(const char* id, const char* prefix) {
    for (; *prefix; ++id, ++prefix) {
        // An id that ends before the prefix does is no match, so "gb" does not pass for "gba".
        if (!*id) return false;
        // Just the id is lowered, so prefixes must be written in lower case. The cast is needed
        // because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(*id)) != *prefix) return false;
    }
    return true;
}

// The order matters: "gba" and "gbc" also start with "gb" and must be tested before it. Since
// prefixes are compared, "psx" and "ps1" both reach the same palette. A null or unknown id gets
// the default one.
const Palette& palette_for(const char* id) {
    if (!id) return kDefault;
    if (id_starts(id, "ps")) return kPsx;
    if (id_starts(id, "gba")) return kGba;
    if (id_starts(id, "gbc")) return kGbc;
    if (id_starts(id, "gb")) return kGb;
    if (id_starts(id, "ge")) return kGenesis;
    if (id_starts(id, "nds")) return kNds;
    if (id_starts(id, "n64")) return kN64;
    if (id_starts(id, "nes")) return kNes;
    return kDefault;
}

ImVec4 v4(const LauncherColor& c) {
    return {c.r, c.g, c.b, c.a};
}
// Packs a colour for the draw list. GetColorU32 also applies the style's global alpha, so these
// shapes fade along with ordinary widgets.
ImU32 u32(const LauncherColor& c, float alpha_scale = 1.0f) {
    return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

}  // namespace

// Colours and the scanline flag come from the palette; the sizes and the status colours are the
// same for each system. The theme is returned by value, so the caller has to keep it alive for as
// long as g_th points to it.
LauncherTheme launcher_theme_for_system(const char* system_id) {
    const Palette& p = palette_for(system_id);
    LauncherTheme t{};
    t.bg = hex(p.bg);
    t.bg_mid = hex(p.bg_mid);
    t.surface = hex(p.surface);
    t.surface_raised = hex(p.surface_raised);
    t.control = hex(p.control);
    t.control_hover = hex(p.control_hover);
    t.border = hex(p.border);
    t.accent = hex(p.accent);
    t.accent_deep = hex(p.accent_deep);
    t.on_accent = hex(p.on_accent);
    t.highlight = hex(p.highlight);
    t.text = hex(p.text);
    t.text_dim = hex(p.text_dim);
    // Success, warning and focus do not follow the palette, so they mean the same thing on each
    // system.
    t.ok = hex(0x46E39B);
    t.warn = hex(0xF5B23C);
    t.focus = hex(0x38E1E6);
    t.scanline = {0.0f, 0.0f, 0.0f, 0.18f};
    t.radius_small = 4.0f;
    t.gap_small = 8.0f;
    t.gap = 16.0f;
    t.pad = 24.0f;
    t.radius = 6.0f;
    t.radius_large = 14.0f;
    t.row_tall = 44.0f;
    t.font_px = 18.0f;
    t.focus_width = 2.5f;
    t.scanlines = p.scanlines;
    return t;
}

// Needs a current ImGui context. The style is built from defaults and replaces the global one
// whole at the end, so changes made to the global style beforehand, such as scaling, are lost and
// have to come after this call.
void launcher_theme_apply_style(const LauncherTheme& t) {
    ImGuiStyle style;
    // Fills in the full colour table first, so entries not set below still hold a usable dark
    // value.
    ImGui::StyleColorsDark(&style);
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = v4(t.text);
    c[ImGuiCol_TextDisabled] = v4(t.text_dim);
    c[ImGuiCol_WindowBg] = v4(t.bg);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = v4(t.surface);
    c[ImGuiCol_Border] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Separator] = v4(t.border);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = v4(t.control);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ScrollbarGrabHovered] =
        c[ImGuiCol_ButtonHovered] = c[ImGuiCol_Header] = c[ImGuiCol_HeaderHovered] = v4(t.control_hover);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = v4(t.accent);
    // The dark defaults underneath are blue: sliders, modal title bars, the
    // resize grip and selected text take the palette instead.
    c[ImGuiCol_SliderGrab] = c[ImGuiCol_SliderGrabActive] = c[ImGuiCol_ScrollbarGrabActive] = v4(t.accent);
    c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgCollapsed] = v4(t.surface_raised);
    c[ImGuiCol_TitleBgActive] = v4(t.accent_deep);
    c[ImGuiCol_ResizeGrip] = c[ImGuiCol_SeparatorHovered] = v4(t.control_hover);
    c[ImGuiCol_ResizeGripHovered] = c[ImGuiCol_ResizeGripActive] = c[ImGuiCol_SeparatorActive] = v4(t.accent);
    c[ImGuiCol_Tab] = c[ImGuiCol_TabUnfocused] = v4(t.control);
    c[ImGuiCol_TabHovered] = v4(t.control_hover);
    c[ImGuiCol_TabActive] = c[ImGuiCol_TabUnfocusedActive] = v4(t.accent_deep);
    // Kept translucent, so that the field's background shows through the selection.
    c[ImGuiCol_TextSelectedBg] = ImVec4(t.accent.r, t.accent.g, t.accent.b, 0.35f);
    c[ImGuiCol_DragDropTarget] = v4(t.highlight);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(t.bg.r, t.bg.g, t.bg.b, 0.7f);
    // This GUI library has no link colour; its navigation highlight is the
    // navigation cursor.
    c[ImGuiCol_NavHighlight] = v4(t.focus);
    style.WindowPadding = ImVec2(t.pad, t.pad);
    style.FramePadding = ImVec2(t.gap, t.gap_small);
    style.ItemSpacing = ImVec2(t.gap, t.gap_small);
    style.WindowRounding = style.ChildRounding = t.radius_large;
    style.FrameRounding = style.GrabRounding = t.radius;
    style.ChildBorderSize = style.FrameBorderSize = 1.0f;
    ImGui::GetStyle() = style;
}

// The large main button. An invisible ImGui button supplies clicks, hover and keyboard focus, and
// the visible parts are painted over its area. The result is true in the frame of the click, and
// false whenever the button is disabled. The id is separate from the label, so the label can
// change without ImGui taking it for another button.
bool neon_cta(const char* id, const char* label, float width, float height, bool enabled, bool play_arrow) {
    const LauncherTheme& t = *g_th;
    // Read before the invisible button is submitted, because that moves the cursor on.
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b(a.x + width, a.y + height);
    bool clicked = false, hovered = false, focused = false;
    if (enabled) {
        clicked = ImGui::InvisibleButton(id, ImVec2(width, height));
        hovered = ImGui::IsItemHovered();
        focused = ImGui::IsItemFocused();
    } else {
        // The item is submitted even when disabled, so the layout keeps its size and the caller
        // can still ask about hovering.
        ImGui::BeginDisabled(true);
        ImGui::InvisibleButton(id, ImVec2(width, height));
        ImGui::EndDisabled();
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (!enabled) {
        // Disabled: a flat control without the glow, so it does not pass for
        // a button that only waits for a click.
        dl->AddRectFilled(a, b, ImGui::GetColorU32(v4(t.control)), t.radius);
        dl->AddRect(a, b, ImGui::GetColorU32(v4(t.border)), t.radius, 0, 1.0f);
        const ImVec2 ts = ImGui::CalcTextSize(label);
        // The 21 pixels are the 11-pixel arrow and a gap of 10. In a button 200 wide, a label of
        // 79 makes 100 of content, so the arrow starts at 50 and the text at 71.
        const float content = ts.x + (play_arrow ? 21.0f : 0.0f);
        const float left = a.x + (width - content) * 0.5f;
        const float cy = a.y + height * 0.5f;
        const ImU32 dim = ImGui::GetColorU32(v4(t.text_dim));
        if (play_arrow) {
            const float half = 11.0f * 0.55f;
            dl->AddTriangle(ImVec2(left, cy - half), ImVec2(left, cy + half), ImVec2(left + 11.0f, cy), dim);
        }
        dl->AddText(ImVec2(left + (play_arrow ? 21.0f : 0.0f), cy - ImGui::GetTextLineHeight() * 0.5f), dim,
                    label);
        return false;
    }
    const float fade = 1.0f;
    auto col = [fade](const LauncherColor& c, float alpha_scale = 1.0f) {
        return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale * fade));
    };
    const float f = hovered ? 0.16f : 0.1f;
    // The glow is six stacked rectangles, drawn from the widest inwards. They reach from 12 down
    // to 2 pixels beyond the edge, while the alpha factor rises from f/6 to f. The layers overlap,
    // so the light builds up towards the button. The corner radius grows with the spread to keep
    // the curves parallel.
    for (int n = 6; n >= 1; --n) {
        const float g = 2.0f * static_cast<float>(n);
        dl->AddRectFilled(ImVec2(a.x - g, a.y - g), ImVec2(b.x + g, b.y + g),
                          col(t.accent, static_cast<float>(7 - n) * f / 6.0f), t.radius + g);
    }
    dl->AddRectFilled(a, b, col(t.accent_deep), t.radius);
    dl->PushClipRect(a, b, true);
    // The corners are given clockwise from the top left, so the accent is at the top and shades
    // into the deep accent at the bottom.
    dl->AddRectFilledMultiColor(a, b, col(t.accent), col(t.accent), col(t.accent_deep), col(t.accent_deep));
    dl->PopClipRect();
    dl->AddRect(a, b, col(t.accent, hovered ? 0.9f : 0.5f), t.radius, 0, 1.0f);
    if (focused) {
        // The ring sits 2 pixels outside the button, with its radius widened to match, so it stays
        // visible beside the border.
        dl->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), col(t.focus), t.radius + 2.0f, 0,
                    t.focus_width);
    }
    const ImVec2 ts = ImGui::CalcTextSize(label);
    const float content = ts.x + (play_arrow ? 21.0f : 0.0f);
    const float left = a.x + (width - content) * 0.5f;
    const float line = ImGui::GetTextLineHeight();
    const float cy = a.y + height * 0.5f;
    if (play_arrow) {
        const float half = 11.0f * 0.55f;
        dl->AddTriangleFilled(ImVec2(left, cy - half), ImVec2(left, cy + half), ImVec2(left + 11.0f, cy),
                              col(t.on_accent));
    }
    dl->AddText(ImVec2(left + (play_arrow ? 21.0f : 0.0f), cy - line * 0.5f), col(t.on_accent), label);
    return enabled && clicked;
}

// Draws a short bar and then the text with 2.2 pixels of extra spacing after each character. It
// advances byte by byte, so the text must be plain ASCII; a multi-byte character would be split. A
// null text leaves just the bar.
void eyebrow_tracked(const char* text) {
    const LauncherTheme& t = *g_th;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight();
    dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * h), ImVec2(p.x + 3.0f, p.y + 0.9f * h), u32(t.highlight),
                      1.5f);
    float x = p.x + 10.0f;
    for (const char* c = text; c && *c; ++c) {
        dl->AddText(ImVec2(x, p.y), u32(t.highlight), c, c + 1);
        x += ImGui::CalcTextSize(c, c + 1).x + 2.2f;
    }
    // The draw list does not move the cursor, so the painted area is claimed here to keep the next
    // item from landing on top of it.
    ImGui::Dummy(ImVec2(x - p.x, h));
}

// Draws a tick or a cross from lines, so it does not depend on the font having such glyphs. The
// points scale with the line height: at 20 pixels the tick runs from (3.2, 0) to (8, 5.2) to
// (16.8, -5.2), measured from the left edge and the middle of the line, with y pointing down.
void state_mark(bool ok, const LauncherTheme& t) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight();
    const float c = p.y + h / 2.0f, x = p.x;
    if (ok) {
        const ImU32 col = u32(t.ok);
        dl->AddLine(ImVec2(x + 0.16f * h, c), ImVec2(x + 0.4f * h, c + 0.26f * h), col, 2.0f);
        dl->AddLine(ImVec2(x + 0.4f * h, c + 0.26f * h), ImVec2(x + 0.84f * h, c - 0.26f * h), col, 2.0f);
    } else {
        const ImU32 col = u32(t.warn);
        dl->AddLine(ImVec2(x + 0.22f * h, c - 0.24f * h), ImVec2(x + 0.78f * h, c + 0.24f * h), col, 2.0f);
        dl->AddLine(ImVec2(x + 0.78f * h, c - 0.24f * h), ImVec2(x + 0.22f * h, c + 0.24f * h), col, 2.0f);
    }
    ImGui::Dummy(ImVec2(h, h));
}

// Copies the text to out, dropping characters from the front until it fits. If there is room for
// an ellipsis and four more characters, "/music/a/b" becomes "…/a/b". A null text counts as empty;
// without an output buffer nothing is written.
void elide_left(const char* text, float width, char* out, int out_size) {
    if (!out || out_size <= 0) return;
    // SDL_strlcpy cuts to the buffer's size and still terminates the string.
    auto put = [&](const char* s) { SDL_strlcpy(out, s, static_cast<size_t>(out_size)); };
    if (!text) text = "";
    if (ImGui::CalcTextSize(text).x <= width) {
        put(text);
        return;
    }
    const size_t len = std::strlen(text);
    char candidate[320];
    // Tries the longest remainder first, so the first candidate that fits keeps as much of the end
    // as possible.
    for (size_t k = 1; k < len; ++k) {
        SDL_snprintf(candidate, sizeof candidate, "\xE2\x80\xA6%s", text + k);
        if (ImGui::CalcTextSize(candidate).x <= width) {
            put(candidate);
            return;
        }
    }
    // Not even the last character fits beside the ellipsis, so the ellipsis stands alone, whatever
    // the width.
    put("\xE2\x80\xA6");
}

// The smaller of the two ratios keeps the proportions and stays inside the box: 320 by 240 in a
// box of 160 by 160 gives min(0.5, 0.67), so 160 by 120. Small images are enlarged in the same
// way. Without a usable texture the full box is left blank, which also avoids a division by zero.
void image_fit(const LauncherTexture& tex, float max_w, float max_h) {
    if (tex.id != 0 && tex.width > 0 && tex.height > 0) {
        const float s =
            std::min(max_w / static_cast<float>(tex.width), max_h / static_cast<float>(tex.height));
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex.id)),
                     ImVec2(static_cast<float>(tex.width) * s, static_cast<float>(tex.height) * s),
                     ImVec2(0, 0), ImVec2(1, 1));
    } else {
        ImGui::Dummy(ImVec2(max_w, max_h));
    }
}

// Makes a path with forward slashes. Absolute names, such as "/x" or "C:\x", are returned as they
// are apart from the slashes; others are placed under the program's directory. A null or empty
// name gives that directory itself.
std::string asset(const char* name) {
    std::string n = name ? name : "";
    std::replace(n.begin(), n.end(), '\\', '/');
    // A drive letter needs the slash after the colon to count as absolute.
    const bool drive =
        n.size() >= 3 && std::isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':' && n[2] == '/';
    if ((!n.empty() && n[0] == '/') || drive) return n;
    char* base = SDL_GetBasePath();
    // When SDL cannot tell the program's directory, the name stays relative and is resolved
    // against the working directory.
    if (!base) return n;
    std::string dir = base;
    // SDL allocated this string for the caller, so it is released once the copy has been made.
    SDL_free(base);
    std::replace(dir.begin(), dir.end(), '\\', '/');
    if (!dir.empty() && !n.empty() && dir.back() != '/') dir += '/';
    return dir + n;
}
