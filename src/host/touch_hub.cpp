/*
 * Numbers touch samples, feeds them to the gesture recognizer and hands the results over once per
 * frame. Samples arrive through submit or from a queued script and go into a ring and a pending
 * list; the gestures they produce are kept the same way, and some are also copied to a list for
 * the host. drain plays the script steps that are due, stamps the frame number on whatever is
 * pending and empties the pending lists into one batch. Methods ending in _locked expect the
 * caller to hold the mutex, which one thread must not lock twice.
 */
#include "host/touch_hub.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarnwick {

uint32_t touch_clock_ms() {
    using clock = std::chrono::steady_clock;
    static const clock::time_point origin = clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - origin).count();
    // The cast keeps the low 32 bits, so the value wraps to 0 after 2^32 ms, about 49.7 days. An
    // unsigned difference of two readings stays right across one wrap.
    return static_cast<uint32_t>(ms);
}

namespace {

KeySynthSample cleared_sample() {
    return KeySynthSample{};
}

template <typename T>
void keep_newest(std::vector<T>& v, size_t n) {
    // Callers append at the back, so the oldest entries sit in front: 8193 entries with n = 8192
    // lose exactly the first one.
    if (v.size() > n) v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() - n));
}

}  // namespace

// The rings get their full size here, so a sequence number modulo that size is a valid index from
// the first record on.
TouchHub::TouchHub()
    : event_ring(kEventRing), gesture_ring(kGestureRing), synth_ring(kSynthRing, cleared_sample()) {}

TouchHub& TouchHub::instance() {
    static TouchHub hub;
    return hub;
}

void TouchHub::set_presentation(const TouchPresentation& p) {
    std::lock_guard<std::mutex> lock(mutex);
    presentation_ = p;
    // The recognizer works from scales derived from the presentation, so they are refreshed under
    // the same lock.
    update_config_locked();
}

TouchPresentation TouchHub::presentation() const {
    std::lock_guard<std::mutex> lock(mutex);
    return presentation_;
}

void TouchHub::update_config_locked() {
    const float ppm = presentation_.px_per_mm;
    // Also catches NaN: a density the display did not report sensibly.
    recognizer.config.px_per_mm = ppm >= 0.5f ? ppm : 0.5f;
    // With the default geometry this is 240 / 960 = 0.25, the same value used as the fallback when
    // the width is not positive.
    recognizer.config.view_per_px =
        presentation_.layout_w >= 1
            ? static_cast<float>(presentation_.view_w) / static_cast<float>(presentation_.layout_w)
            : 0.25f;
}

void TouchHub::set_claims(uint32_t claims) {
    std::lock_guard<std::mutex> lock(mutex);
    claims_ = claims;
}

uint32_t TouchHub::claims() const {
    std::lock_guard<std::mutex> lock(mutex);
    return claims_;
}

void TouchHub::set_timing(uint32_t tap_ms, uint32_t long_press_ms) {
    std::lock_guard<std::mutex> lock(mutex);
    recognizer.config.tap_ms = tap_ms;
    recognizer.config.long_press_ms = long_press_ms;
    update_config_locked();
}

GestureConfig TouchHub::gesture_config() const {
    std::lock_guard<std::mutex> lock(mutex);
    return recognizer.config;
}

bool TouchHub::presentation_valid_locked() const {
    const TouchPresentation& p = presentation_;
    return p.layout_w >= 1 && p.layout_h >= 1 && p.view_w >= 1 && p.view_h >= 1;
}

// Removes the layout offset, then scales: with layout_x 100, layout_w 960 and view_w 240, x = 340
// gives 240 * 240 / 960 = 60. Positions outside the view are still written, and only the result
// tells them apart. Either output pointer may be null.
bool TouchHub::drawable_to_view_locked(float x, float y, float* vx, float* vy) const {
    if (!presentation_valid_locked()) {
        if (vx) *vx = 0;
        if (vy) *vy = 0;
        return false;
    }
    const TouchPresentation& p = presentation_;
    const float mx =
        (x - static_cast<float>(p.layout_x)) * static_cast<float>(p.view_w) / static_cast<float>(p.layout_w);
    const float my =
        (y - static_cast<float>(p.layout_y)) * static_cast<float>(p.view_h) / static_cast<float>(p.layout_h);
    if (vx) *vx = mx;
    if (vy) *vy = my;
    // The upper bounds are exclusive: a view 240 wide has its last column below 240.0.
    return mx >= 0 && my >= 0 && mx < static_cast<float>(p.view_w) && my < static_cast<float>(p.view_h);
}

// Inverse of drawable_to_view_locked: it scales first and adds the offset last, so 60 in the view
// goes back to 60 * 960 / 240 + 100 = 340.
void TouchHub::view_to_drawable_locked(float x, float y, float* dx, float* dy) const {
    if (!presentation_valid_locked()) {
        if (dx) *dx = 0;
        if (dy) *dy = 0;
        return;
    }
    const TouchPresentation& p = presentation_;
    if (dx)
        *dx = static_cast<float>(p.layout_w) * x / static_cast<float>(p.view_w) +
              static_cast<float>(p.layout_x);
    if (dy)
        *dy = static_cast<float>(p.layout_h) * y / static_cast<float>(p.view_h) +
              static_cast<float>(p.layout_y);
}

bool TouchHub::drawable_to_view(float x, float y, float* vx, float* vy) const {
    std::lock_guard<std::mutex> lock(mutex);
    return drawable_to_view_locked(x, y, vx, vy);
}

void TouchHub::view_to_drawable(float x, float y, float* dx, float* dy) const {
    std::lock_guard<std::mutex> lock(mutex);
    view_to_drawable_locked(x, y, dx, dy);
}

void TouchHub::submit(TouchEvent e) {
    std::lock_guard<std::mutex> lock(mutex);
    submit_locked(e);
}

void TouchHub::submit_locked(TouchEvent e) {
    e.seq = next_event_seq++;
    // Sequence numbers start at 1, so event 1 uses slot 0 and event 8193 overwrites it.
    event_ring[(e.seq - 1) % kEventRing] = e;
    ++event_total;
    pending_events.push_back(e);
    keep_newest(pending_events, kEventRing);
    // The event is recorded before the recognizer sees it. One sample may yield several gestures
    // or none.
    std::vector<Gesture> produced;
    recognizer.on_event(e, produced);
    push_gestures_locked(produced);
}

void TouchHub::submit_gesture(Gesture g) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Gesture> one{g};
    push_gestures_locked(one);
}

void TouchHub::push_gestures_locked(std::vector<Gesture>& gestures) {
    if (gestures.empty()) return;
    for (Gesture& g : gestures) {
        g.seq = next_gesture_seq++;
        gesture_ring[(g.seq - 1) % kGestureRing] = g;
        ++gesture_total;
        pending_gestures.push_back(g);
        // A three-finger tap goes to the host whatever the claims are; long press and back go
        // there only while unclaimed. The claims in force at this moment decide, and the gesture
        // stays in the pending list either way.
        const bool host = g.kind == kGestureThreeFingerTap ||
                          (g.kind == kGestureLongPress && !(claims_ & kClaimLongPress)) ||
                          (g.kind == kGestureBack && !(claims_ & kClaimBack));
        if (host) host_actions.push_back(g);
    }
    keep_newest(pending_gestures, kGestureRing);
    keep_newest(host_actions, kMaxHostActions);
}

void TouchHub::advance(uint32_t now_ms) {
    std::lock_guard<std::mutex> lock(mutex);
    // While a script sets the time, wall-clock readings must not reach the recognizer, or the two
    // clocks would mix.
    if (script_clock) return;
    std::vector<Gesture> produced;
    recognizer.advance(now_ms, produced);
    push_gestures_locked(produced);
}

void TouchHub::cancel_all(uint32_t now_ms) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Gesture> produced;
    recognizer.cancel_all(now_ms, produced);
    push_gestures_locked(produced);
}

std::vector<Gesture> TouchHub::take_host_actions() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Gesture> out;
    // The swap leaves the list empty, so an action is handed out once.
    out.swap(host_actions);
    return out;
}

TouchFrameBatch TouchHub::drain(uint64_t frame, uint32_t now_ms) {
    std::lock_guard<std::mutex> lock(mutex);
    uint32_t t = now_ms;
    if (!script.empty()) {
        uint64_t elapsed = 0;
        if (!script_started) {
            script_started = true;
            script_base_frame = frame;
            // A script queued while the script clock still runs continues from its last time, so
            // timestamps do not jump back.
            script_base_ms = script_clock ? script_ms : now_ms;
            script_clock = true;
            script_elapsed_base = 0;
        } else if (frame < script_last_frame) {
            // The frame count went back (a state was loaded): carry on from
            // the frames already played instead of reading the difference as
            // an enormous unsigned span that would fire every step at once.
            script_elapsed_base += script_last_frame - script_base_frame;
            // Example: started at frame 100 and last drained at 130, a drop to frame 50 banks 30
            // frames and counts on from 50, so frame 51 is elapsed 31.
            script_base_frame = frame;
        }
        elapsed = script_elapsed_base + (frame - script_base_frame);
        script_last_frame = frame;
        // Rounding the whole span instead of adding rounded frames avoids drift: 60 frames give
        // 1004.562, so 1005 ms.
        script_ms = script_base_ms +
                    static_cast<uint32_t>(std::llround(static_cast<double>(elapsed) * kScriptFrameMs));
        t = script_ms;
        // When frames were skipped, every overdue step plays now, in order and with the same
        // timestamp.
        while (!script.empty() && script.front().f <= elapsed) {
            const TouchScriptStep step = script.front();
            script.pop_front();
            TouchEvent e;
            e.t_ms = t;
            e.pointer = step.pointer;
            e.phase = step.phase;
            e.source = kTouchTcp;
            if (step.drawable_space) {
                e.dx = step.x;
                e.dy = step.y;
                e.in_view = drawable_to_view_locked(step.x, step.y, &e.vx, &e.vy);
            } else {
                e.vx = step.x;
                e.vy = step.y;
                view_to_drawable_locked(step.x, step.y, &e.dx, &e.dy);
                e.in_view = step.x >= 0 && step.y >= 0 && step.x < static_cast<float>(presentation_.view_w) &&
                            step.y < static_cast<float>(presentation_.view_h);
            }
            submit_locked(e);
        }
    } else if (script_clock) {
        // The steps are used up but touches may still be active, so script time runs on in 17 ms
        // steps until the recognizer counts none. Later drains then use the caller's clock again.
        script_ms += 17;
        t = script_ms;
        if (recognizer.active_count() == 0) script_clock = false;
    }
    if (!recognizer.multi) {
        std::vector<Gesture> produced;
        recognizer.advance(t, produced);
        push_gestures_locked(produced);
    }
    for (TouchEvent& e : pending_events) {
        e.frame = frame;
        TouchEvent& ring = event_ring[(e.seq - 1) % kEventRing];
        // The slot is stamped only if it still holds this very event.
        if (ring.seq == e.seq) ring.frame = frame;
    }
    for (Gesture& g : pending_gestures) {
        g.frame = frame;
        Gesture& ring = gesture_ring[(g.seq - 1) % kGestureRing];
        if (ring.seq == g.seq) ring.frame = frame;
    }
    TouchFrameBatch batch;
    batch.events.swap(pending_events);
    batch.gestures.swap(pending_gestures);
    recognizer.snapshot(batch.points);
    batch.clock_ms = t;
    return batch;
}

void TouchHub::queue_script(std::vector<TouchScriptStep> steps) {
    // The stable sort keeps steps of one frame in the order given, such as a down before its up,
    // and lets drain stop at the first step not yet due.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const TouchScriptStep& a, const TouchScriptStep& b) { return a.f < b.f; });
    std::lock_guard<std::mutex> lock(mutex);
    script.assign(steps.begin(), steps.end());
    // Makes the next drain's frame the new zero for step offsets. Unplayed steps of an earlier
    // script are already replaced.
    script_started = false;
}

bool TouchHub::script_active() const {
    std::lock_guard<std::mutex> lock(mutex);
    return !script.empty() || script_clock;
}

std::vector<TouchPointSnapshot> TouchHub::points() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<TouchPointSnapshot> out;
    recognizer.snapshot(out);
    return out;
}

void TouchHub::record_key_synth(const KeySynthSample& s) {
    std::lock_guard<std::mutex> lock(mutex);
    synth_ring[synth_total % kSynthRing] = s;
    ++synth_total;
}

void TouchHub::reset_for_tests() {
    std::lock_guard<std::mutex> lock(mutex);
    // Gestures from the cancellation land in a local vector, so they never reach the histories
    // being cleared.
    std::vector<Gesture> discarded;
    recognizer.cancel_all(0, discarded);
    next_event_seq = next_gesture_seq = 1;
    event_total = gesture_total = synth_total = 0;
    std::fill(event_ring.begin(), event_ring.end(), TouchEvent{});
    std::fill(gesture_ring.begin(), gesture_ring.end(), Gesture{});
    std::fill(synth_ring.begin(), synth_ring.end(), cleared_sample());
    pending_events.clear();
    pending_gestures.clear();
    host_actions.clear();
    script.clear();
    script_started = false;
    script_clock = false;
    script_elapsed_base = 0;
    script_last_frame = 0;
    claims_ = 0;
}

}  // namespace tarnwick
