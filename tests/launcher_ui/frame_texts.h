// The texts that the launcher's frames drew: the test binary is linked with
// --wrap around the GUI library's two text-drawing calls of a draw list and
// around the frame loop's per-frame call of the scripted driver, so every
// text put on screen is noted and each frame's texts are kept apart. A test
// asks what the last frame before its "quit" showed, one text per line.
#pragma once

#include <string>
#include <vector>

namespace uitest {

class FrameTexts {
public:
    FrameTexts();   // starts collecting for the next frame loops
    ~FrameTexts();  // stops
    // Every frame's texts since the start or the last clear().
    const std::vector<std::string>& frames() const;
    // The last frame drawn.
    std::string last() const;
    // Whether the last frame drew the text (a label's "##" part is never drawn).
    bool shows(const std::string& text) const { return last().find(text) != std::string::npos; }
    void clear();
};

}  // namespace uitest
