// Touch records and the gesture recognizer: raw samples of up to ten pointers
// become taps, long presses, drags, swipes and multi-finger taps. A plain
// state machine with no lock, clock or I/O; the touch hub feeds it events and
// times on the touch clock. Thresholds are judged in drawable pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick {

// The numbers are written out because TouchEvent and Gesture keep these values as plain uint8_t
// bytes.
enum TouchPhase : uint8_t { kTouchDown = 0, kTouchMove = 1, kTouchUp = 2, kTouchCancel = 3 };
enum TouchSource : uint8_t { kTouchFinger = 0, kTouchMouse = 1, kTouchTcp = 2 };
enum GestureKind : uint8_t {
    kGestureTap = 0,
    kGestureLongPress = 1,
    kGestureDragBegin = 2,
    kGestureDragMove = 3,
    kGestureDragEnd = 4,
    kGestureSwipe = 5,
    kGestureTwoFingerTap = 6,
    kGestureThreeFingerTap = 7,
    kGestureBack = 8,
    kGestureCancel = 9,
};
enum SwipeDirection : uint8_t {
    kSwipeNone = 0,
    kSwipeLeft = 1,
    kSwipeRight = 2,
    kSwipeUp = 3,
    kSwipeDown = 4
};

// The name functions take the raw byte, so a value outside the enumerators can reach them.
const char* touch_phase_name(uint8_t phase);
const char* touch_source_name(uint8_t source);
const char* gesture_kind_name(uint8_t kind);
const char* swipe_direction_name(uint8_t swipe);

struct TouchEvent {
    uint64_t seq = 0;
    uint32_t t_ms = 0;
    uint64_t frame = 0;
    int32_t pointer = 0;
    uint8_t phase = kTouchDown;
    uint8_t source = kTouchFinger;
    // A position, not a movement since the last sample.
    float dx = 0, dy = 0;  // drawable pixels
    float vx = 0, vy = 0;  // view coordinates
    bool in_view = false;
};

struct Gesture {
    uint64_t seq = 0;
    uint8_t kind = kGestureTap;
    int32_t pointer = 0;
    uint32_t t_ms = 0;
    uint64_t frame = 0;
    float x = 0, y = 0;
    float start_x = 0, start_y = 0;
    float dx = 0, dy = 0;
    float start_dx = 0, start_dy = 0;
    float velocity_x = 0, velocity_y = 0;
    uint32_t duration_ms = 0;
    uint8_t swipe = kSwipeNone;
    uint8_t fingers = 1;
    bool start_in_view = false;
    uint8_t source = kTouchFinger;
};

struct TouchPointSnapshot {
    int32_t pointer = 0;
    float x = 0, y = 0;
    float dx = 0, dy = 0;
    float start_x = 0, start_y = 0;
    uint32_t down_ms = 0;
    bool moved = false;
    bool long_pressed = false;
};

struct GestureConfig {
    // At the defaults, 2.5 mm of slop is 2.5 * 6 = 15 drawable pixels, the 8 mm swipe distance is
    // 48 pixels and 120 mm/s is 720 pixels a second. Keeping the limits in millimetres makes them
    // the same finger travel on screens of different density.
    float px_per_mm = 6.0f;
    // At 0.25, four drawable pixels make one view unit, so 60 pixels are 15 units.
    float view_per_px = 0.25f;
    float slop_mm = 2.5f;
    uint32_t tap_ms = 350;  // reported only; a tap has no time limit of its own
    uint32_t long_press_ms = 450;
    float swipe_min_mm = 8.0f;
    float swipe_min_speed_mm_s = 120.0f;
    uint32_t multi_window_ms = 200;
    uint32_t multi_max_ms = 450;
};

class GestureRecognizer {
public:
    static constexpr int kMaxPointers = 10;
    static constexpr int kHistory = 6;

    // A slot's index is not its pointer id. Id 0 is also the value of an untouched slot, so active
    // has to be checked before the id means anything.
    struct Pointer {
        bool active = false;
        int32_t id = 0;
        uint8_t source = 0;
        float start_dx = 0, start_dy = 0;
        float start_x = 0, start_y = 0;
        float dx = 0, dy = 0;
        float x = 0, y = 0;
        bool start_in_view = false;
        uint32_t down_ms = 0;
        uint32_t last_ms = 0;
        bool moved = false;
        bool dragging = false;
        bool long_pressed = false;
        // The three arrays are parallel: one index gives the position and the time of the same
        // sample.
        float hist_dx[kHistory] = {};
        float hist_dy[kHistory] = {};
        uint32_t hist_t[kHistory] = {};
        int32_t hist_count = 0;
        int32_t hist_head = 0;
    };

    GestureConfig config;
    Pointer pointers[kMaxPointers];
    // These fields describe the touches taken together, so they stand beside the slots and not
    // inside one of them.
    bool group_active = false;
    uint32_t group_start_ms = 0;
    int32_t max_fingers = 0;
    bool disqualified = false;
    bool multi = false;

    void on_event(const TouchEvent& e, std::vector<Gesture>& out);
    // With no clock in the class, a finger that rests without sending samples can be seen to pass
    // the 450 ms of long_press_ms through the time given here.
    void advance(uint32_t now_ms, std::vector<Gesture>& out);
    void cancel_all(uint32_t now_ms, std::vector<Gesture>& out);
    void snapshot(std::vector<TouchPointSnapshot>& out) const;
    Pointer* find(int id);
    Pointer* allocate(int id);
    size_t active_count() const;
    Gesture make(const Pointer& p, GestureKind kind, uint32_t t_ms) const;

private:
    void on_down(const TouchEvent& e, std::vector<Gesture>& out);
    void on_move_or_up(const TouchEvent& e, std::vector<Gesture>& out);
    void on_cancel(const TouchEvent& e, std::vector<Gesture>& out);
    void release(Pointer& p);
    void end_group();
};

}  // namespace tarnwick
