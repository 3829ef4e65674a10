// The process-wide meeting point of all touch input. The window submits
// finger and mouse samples and publishes its presentation geometry, the debug
// protocol injects samples, gestures and timed scripts, and the session drains
// everything once per emulated frame. One mutex serialises every operation;
// histories are fixed-size rings so recording never allocates.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/gesture_recognizer.h"

namespace tarnwick {

// Milliseconds of a steady clock since its own first call in the process.
uint32_t touch_clock_ms();

struct TouchPresentation {
    int32_t drawable_w = 960, drawable_h = 640;
    int32_t layout_x = 0, layout_y = 0, layout_w = 960, layout_h = 640;
    int32_t layout_scale = 4;
    int32_t view_w = 240, view_h = 160;
    uint32_t margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
    float px_per_mm = 6.0f;
    int32_t inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;
};

// Claims mask: gestures the game consumes itself instead of the host.
inline constexpr uint32_t kClaimLongPress = 0x2;
inline constexpr uint32_t kClaimBack = 0x20;

// One emulated frame's keys, 10-bit KEYINPUT values, active low.
struct KeySynthSample {
    uint64_t frame = 0;
    uint16_t host = 0x3FF;
    uint16_t synth = 0x3FF;
    uint16_t composed = 0x3FF;
};

struct TouchScriptStep {
    uint32_t f = 0;  // frame offset from the start of the script
    uint8_t phase = kTouchDown;
    int32_t pointer = 0;
    float x = 0, y = 0;
    bool drawable_space = false;
};

struct TouchFrameBatch {
    std::vector<TouchEvent> events;
    std::vector<Gesture> gestures;
    std::vector<TouchPointSnapshot> points;
    uint32_t clock_ms = 0;
};

class TouchHub {
public:
    static constexpr size_t kEventRing = 8192;
    static constexpr size_t kGestureRing = 4096;
    static constexpr size_t kSynthRing = 16384;
    static constexpr size_t kMaxHostActions = 64;
    // Milliseconds per emulated frame of the script clock (59.7275 Hz).
    static constexpr double kScriptFrameMs = 16.7427;

    TouchHub();
    static TouchHub& instance();

    void set_presentation(const TouchPresentation& p);
    TouchPresentation presentation() const;
    void set_claims(uint32_t claims);
    uint32_t claims() const;
    void set_timing(uint32_t tap_ms, uint32_t long_press_ms);
    GestureConfig gesture_config() const;

    bool drawable_to_view(float x, float y, float* vx, float* vy) const;
    void view_to_drawable(float x, float y, float* dx, float* dy) const;

    void submit(TouchEvent e);
    void submit_gesture(Gesture g);
    void advance(uint32_t now_ms);
    void cancel_all(uint32_t now_ms);
    std::vector<Gesture> take_host_actions();
    TouchFrameBatch drain(uint64_t frame, uint32_t now_ms);
    void queue_script(std::vector<TouchScriptStep> steps);
    bool script_active() const;
    std::vector<TouchPointSnapshot> points() const;
    void record_key_synth(const KeySynthSample& s);
    void reset_for_tests();

    // JSON views for diagnostics and the debug protocol.
    std::string status_json() const;
    std::string events_json(uint64_t since, uint64_t limit) const;
    std::string gestures_json(uint64_t since, uint64_t limit) const;
    std::string key_synth_json(uint64_t since_frame, uint64_t limit) const;
    std::string diagnostics_json() const;

private:
    void update_config_locked();
    void submit_locked(TouchEvent e);
    void push_gestures_locked(std::vector<Gesture>& gestures);
    bool presentation_valid_locked() const;
    bool drawable_to_view_locked(float x, float y, float* vx, float* vy) const;
    void view_to_drawable_locked(float x, float y, float* dx, float* dy) const;

    mutable std::mutex mutex;
    GestureRecognizer recognizer;
    TouchPresentation presentation_;
    uint32_t claims_ = 0;
    uint64_t next_event_seq = 1, next_gesture_seq = 1;
    uint64_t event_total = 0, gesture_total = 0, synth_total = 0;
    std::vector<TouchEvent> event_ring;
    std::vector<Gesture> gesture_ring;
    std::vector<KeySynthSample> synth_ring;
    std::vector<TouchEvent> pending_events;
    std::vector<Gesture> pending_gestures;
    std::vector<Gesture> host_actions;
    std::deque<TouchScriptStep> script;
    bool script_started = false;
    uint64_t script_base_frame = 0;
    uint32_t script_base_ms = 0;
    bool script_clock = false;
    uint32_t script_ms = 0;
    // Frames the current script had already played when the frame count was
    // last set back (a state load), and the frame of its latest drain.
    uint64_t script_elapsed_base = 0;
    uint64_t script_last_frame = 0;
};

// The debug protocol's touch command set: true when the line was a touch
// command and reply holds the answer (a JSON object, no line ending).
bool touch_tcp_command(const std::string& line, std::string& reply);

}  // namespace tarnwick
