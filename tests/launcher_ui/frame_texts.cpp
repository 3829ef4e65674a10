/*
 * Records drawn text as it passes through link-time wrappers, which then hand each call on to the
 * real function unchanged. Text gathers in one buffer while a frame is drawn; the per-frame step
 * moves that buffer to the list of finished frames. The state is file-wide rather than held per
 * object, so a second live FrameTexts would clear the first one's texts and, when destroyed, stop
 * its collecting.
 */
#include "frame_texts.h"

#include <imgui.h>

struct LauncherPlatform;
struct LauncherModel;

namespace {

bool s_collecting = false;
std::string s_frame;
std::vector<std::string> s_frames;

void note(const char* text, const char* end) {
    if (!s_collecting || !text) return;
    // A null end means the text runs to its terminator; otherwise it stops at end, so "Save##x"
    // with end four characters in is noted as "Save" plus a newline.
    s_frame.append(text, end ? end : text + std::char_traits<char>::length(text));
    s_frame.push_back('\n');
}

}  // namespace

// The two ways text reaches a draw list: the GUI library's own widgets use
// the first (from its own object files, so the wrapper sees them), the
// launcher's hand-drawn texts either.
extern "C" {
// The symbol is the mangled member function, so the object comes first as a plain parameter; the
// parameter types must keep matching the mangled name.
void __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList*, const ImFont*, float,
                                                                         const ImVec2&, ImU32, const char*,
                                                                         const char*, float, const ImVec4*);
void __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList*, const ImVec2&, ImU32, const char*,
                                                     const char*);
void __real_launcher_debug_step(LauncherPlatform* platform, LauncherModel* model);

void __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList* list, const ImFont* font,
                                                                         float size, const ImVec2& pos,
                                                                         ImU32 col, const char* text,
                                                                         const char* end, float wrap,
                                                                         const ImVec4* clip) {
    note(text, end);
    __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(list, font, size, pos, col, text, end,
                                                                        wrap, clip);
}

void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* list, const ImVec2& pos, ImU32 col,
                                                     const char* text, const char* end) {
    note(text, end);
    __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(list, pos, col, text, end);
}

// Called once per frame after the frame is drawn: the frame's texts are done.
void __wrap_launcher_debug_step(LauncherPlatform* platform, LauncherModel* model) {
    // Filed before the real step runs, so a script step that ends the loop still leaves its own
    // frame in the list. A frame without text is kept as an empty string.
    if (s_collecting) {
        s_frames.push_back(s_frame);
        s_frame.clear();
    }
    __real_launcher_debug_step(platform, model);
}
}

namespace uitest {

FrameTexts::FrameTexts() {
    clear();
    s_collecting = true;
}

FrameTexts::~FrameTexts() {
    s_collecting = false;
    clear();
}

// Refers to the live list, which later frames extend and clear() empties.
const std::vector<std::string>& FrameTexts::frames() const {
    return s_frames;
}

std::string FrameTexts::last() const {
    return s_frames.empty() ? std::string() : s_frames.back();
}

void FrameTexts::clear() {
    s_frames.clear();
    s_frame.clear();
}

}  // namespace uitest
