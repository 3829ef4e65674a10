/*
 * Turns touch events into taps, long presses, drags, swipes and multi-finger taps, appended to the
 * caller's vector. Each finger has its own record in a fixed table, while shared group state,
 * running from the first finger down to the last one gone, decides between one-finger and
 * multi-finger handling. on_event drives everything that follows from a touch. A long press comes
 * from time alone, so advance has to be called regularly with the same clock as the events.
 */
#include "host/gesture_recognizer.h"

#include <cmath>
#include <cstdlib>

namespace tarnwick {

const char* touch_phase_name(uint8_t phase) {
    switch (phase) {
        case kTouchDown:
            return "down";
        case kTouchMove:
            return "move";
        case kTouchUp:
            return "up";
        case kTouchCancel:
            return "cancel";
        default:
            return "unknown";
    }
}

const char* touch_source_name(uint8_t source) {
    switch (source) {
        case kTouchFinger:
            return "finger";
        case kTouchMouse:
            return "mouse";
        case kTouchTcp:
            return "tcp";
        default:
            return "unknown";
    }
}

// The table is indexed by the numeric kind, so its order and the bound of 10 must follow the enum.
const char* gesture_kind_name(uint8_t kind) {
    static const char* const kNames[] = {"tap",      "long_press", "drag_begin",     "drag_move",
                                         "drag_end", "swipe",      "two_finger_tap", "three_finger_tap",
                                         "back",     "cancel"};
    return kind < 10 ? kNames[kind] : "unknown";
}

const char* swipe_direction_name(uint8_t swipe) {
    static const char* const kNames[] = {"none", "left", "right", "up", "down"};
    return swipe < 5 ? kNames[swipe] : "unknown";
}

GestureRecognizer::Pointer* GestureRecognizer::find(int id) {
    for (Pointer& p : pointers)
        if (p.active && p.id == id) return &p;
    return nullptr;
}

// An id that is already active gets its record back as it stands; otherwise the first free slot is
// reset and claimed. With every slot taken the result is null and on_down ignores the finger.
GestureRecognizer::Pointer* GestureRecognizer::allocate(int id) {
    if (Pointer* p = find(id)) return p;
    for (Pointer& p : pointers) {
        if (!p.active) {
            p = Pointer{};
            p.active = true;
            p.id = id;
            return &p;
        }
    }
    return nullptr;
}

size_t GestureRecognizer::active_count() const {
    size_t n = 0;
    for (const Pointer& p : pointers) n += p.active ? 1 : 0;
    return n;
}

// Describes one finger at time t_ms. Multi-finger taps overwrite the finger count and the duration
// afterwards, since those belong to the group.
Gesture GestureRecognizer::make(const Pointer& p, GestureKind kind, uint32_t t_ms) const {
    Gesture g;
    g.kind = kind;
    g.pointer = p.id;
    g.t_ms = t_ms;
    g.x = p.x;
    g.y = p.y;
    g.start_x = p.start_x;
    g.start_y = p.start_y;
    g.dx = p.dx;
    g.dy = p.dy;
    g.start_dx = p.start_dx;
    g.start_dy = p.start_dy;
    g.duration_ms = t_ms - p.down_ms;
    g.fingers = 1;
    g.start_in_view = p.start_in_view;
    g.source = p.source;
    return g;
}

// disqualified and max_fingers may stay stale here, because on_down sets both when the next group
// starts.
void GestureRecognizer::end_group() {
    group_active = false;
    multi = false;
}

void GestureRecognizer::release(Pointer& p) {
    p.active = false;
    if (active_count() == 0) end_group();
}

void GestureRecognizer::on_event(const TouchEvent& e, std::vector<Gesture>& out) {
    switch (e.phase) {
        case kTouchDown:
            on_down(e, out);
            break;
        case kTouchMove:
        case kTouchUp:
            on_move_or_up(e, out);
            break;
        case kTouchCancel:
            on_cancel(e, out);
            break;
        default:
            break;
    }
}

void GestureRecognizer::on_down(const TouchEvent& e, std::vector<Gesture>& out) {
    Pointer* p = allocate(e.pointer);
    if (!p) return;
    const uint32_t now = e.t_ms;
    p->source = e.source;
    p->start_dx = p->dx = e.dx;
    p->start_dy = p->dy = e.dy;
    p->start_x = p->x = e.vx;
    p->start_y = p->y = e.vy;
    p->start_in_view = e.in_view;
    p->down_ms = p->last_ms = now;
    p->hist_dx[0] = e.dx;
    p->hist_dy[0] = e.dy;
    p->hist_t[0] = now;
    p->hist_count = 1;
    p->hist_head = 0;

    const int32_t n = static_cast<int32_t>(active_count());
    // The first finger fixes the start time against which both the window for further fingers and
    // the length of a multi-finger tap are measured.
    if (!group_active) {
        group_active = true;
        group_start_ms = now;
        disqualified = false;
        multi = false;
        max_fingers = n > 1 ? n : 1;
        return;
    }
    // Reached when the only active finger reports another down; the running group keeps its start
    // time.
    if (n <= 1) {
        if (n > max_fingers) max_fingers = n;
        return;
    }
    if (!multi) {
        // A second finger turns the group into a multi-finger touch: what the
        // first finger was doing on its own is withdrawn.
        for (Pointer& other : pointers) {
            if (!other.active || other.id == e.pointer) continue;
            // Only a finger that has already announced a drag or a long press needs a cancel; one
            // that is merely down has reported nothing to withdraw.
            if (other.dragging || other.long_pressed) out.push_back(make(other, kGestureCancel, now));
            other.dragging = false;
        }
    }
    multi = true;
    // A finger that joins too late rules out the multi-finger tap, yet the group stays multi, so
    // no one-finger gesture resumes.
    if (now - group_start_ms > config.multi_window_ms) disqualified = true;
    if (n > max_fingers) max_fingers = n;
}

void GestureRecognizer::on_move_or_up(const TouchEvent& e, std::vector<Gesture>& out) {
    Pointer* p = find(e.pointer);
    if (!p) return;
    const uint32_t now = e.t_ms;
    p->dx = e.dx;
    p->dy = e.dy;
    p->x = e.vx;
    p->y = e.vy;
    p->last_ms = now;
    // The history is a ring with hist_head at the newest sample; once it is full, the oldest
    // sample is overwritten.
    p->hist_head = (p->hist_head + 1) % kHistory;
    p->hist_dx[p->hist_head] = e.dx;
    p->hist_dy[p->hist_head] = e.dy;
    p->hist_t[p->hist_head] = now;
    if (p->hist_count < kHistory) ++p->hist_count;

    if (!p->moved) {
        const float ddx = p->dx - p->start_dx, ddy = p->dy - p->start_dy;
        // The limit is converted from millimetres to pixels and compared squared. With 2 mm at 10
        // px per mm, an offset of (12, 16) is exactly 20 px and does not yet count. Once set,
        // moved stays set even if the finger returns.
        const float slop = config.slop_mm * config.px_per_mm;
        if (ddx * ddx + ddy * ddy > slop * slop) {
            p->moved = true;
            disqualified = true;
        }
    }

    // In a multi-finger group, moves and early lifts emit nothing; the decision falls when the
    // last finger goes up. The tap then carries that finger's position and the highest finger
    // count reached, with three or more sharing one kind.
    if (multi) {
        if (e.phase != kTouchUp) return;
        p->active = false;
        if (active_count() != 0) return;
        if (!disqualified && now - group_start_ms <= config.multi_max_ms) {
            Gesture g = make(*p, max_fingers <= 2 ? kGestureTwoFingerTap : kGestureThreeFingerTap, now);
            g.fingers = static_cast<uint8_t>(max_fingers);
            g.duration_ms = now - group_start_ms;
            out.push_back(g);
        }
        end_group();
        return;
    }

    if (e.phase == kTouchMove) {
        // A finger that has become a long press no longer starts a drag, however far it moves.
        if (p->moved && !p->long_pressed) {
            if (!p->dragging) {
                p->dragging = true;
                out.push_back(make(*p, kGestureDragBegin, now));
            } else {
                out.push_back(make(*p, kGestureDragMove, now));
            }
        }
        return;
    }

    // The up event itself can be the first to pass the slop limit. The begin is sent here so that
    // the drag end below has one before it.
    if (p->moved && !p->long_pressed && !p->dragging) {
        p->dragging = true;
        out.push_back(make(*p, kGestureDragBegin, now));
    }
    if (p->dragging) {
        // Release velocity over the newest stretch of at most 100 ms.
        int ref = p->hist_head;
        if (p->hist_count > 1) {
            // Walks back from the newest sample and stops at the first one over 100 ms old. With
            // samples at 1000, 960, 910 and 880 ms, the reference is 910; 45 px over those 90 ms
            // make 500 px/s.
            for (int k = 1; k < p->hist_count; ++k) {
                const int idx = (p->hist_head - k + kHistory) % kHistory;
                if (now - p->hist_t[idx] > 100) break;
                ref = idx;
            }
        }
        float vx = 0, vy = 0;
        const uint32_t dt = now - p->hist_t[ref];
        // Samples that share one timestamp leave the velocity at zero instead of dividing by zero.
        if (dt != 0) {
            vx = (p->dx - p->hist_dx[ref]) * 1000.0f / static_cast<float>(dt);
            vy = (p->dy - p->hist_dy[ref]) * 1000.0f / static_cast<float>(dt);
        }
        Gesture end = make(*p, kGestureDragEnd, now);
        // The reported velocity is in view units, while the swipe test below uses pixels per
        // second.
        end.velocity_x = vx * config.view_per_px;
        end.velocity_y = vy * config.view_per_px;
        out.push_back(end);

        const float ddx = p->dx - p->start_dx, ddy = p->dy - p->start_dy;
        const float dist = std::sqrt(ddx * ddx + ddy * ddy);
        const float speed = std::sqrt(vx * vx + vy * vy);
        if (dist >= config.swipe_min_mm * config.px_per_mm &&
            speed >= config.px_per_mm * config.swipe_min_speed_mm_s) {
            uint8_t dir = kSwipeNone;
            // One axis must be at least twice the other, with y growing downwards: (60, -25) is a
            // swipe right, (60, 40) has no direction and remains a plain drag end. A swipe is sent
            // in addition to the drag end, after it.
            if (std::fabs(ddx) >= 2 * std::fabs(ddy))
                dir = ddx >= 0 ? kSwipeRight : kSwipeLeft;
            else if (std::fabs(ddy) >= 2 * std::fabs(ddx))
                dir = ddy >= 0 ? kSwipeDown : kSwipeUp;
            if (dir != kSwipeNone) {
                Gesture swipe = end;
                swipe.kind = kGestureSwipe;
                swipe.swipe = dir;
                out.push_back(swipe);
            }
        }
    } else if (!p->moved && !p->long_pressed) {
        // Lifting a finger after a long press sends no tap.
        out.push_back(make(*p, kGestureTap, now));
    }
    release(*p);
}

// Within a multi-finger group nothing is emitted, since on_down withdrew the one-finger gestures
// when the group became multi.
void GestureRecognizer::on_cancel(const TouchEvent& e, std::vector<Gesture>& out) {
    Pointer* p = find(e.pointer);
    if (!p) return;
    if (!multi && (p->dragging || p->long_pressed)) out.push_back(make(*p, kGestureCancel, e.t_ms));
    release(*p);
}

void GestureRecognizer::advance(uint32_t now_ms, std::vector<Gesture>& out) {
    if (multi) return;
    for (Pointer& p : pointers) {
        if (!p.active || p.moved || p.long_pressed) continue;
        // Unsigned subtraction survives a counter wrap: down at 0xFFFFFFF0 and now at 0x10 give 32
        // ms. Down at 10 and now at 5 give a huge value that is negative when read as signed,
        // which the test below rejects.
        const uint32_t held = now_ms - p.down_ms;
        // A time before the down (a clock that went back) is not a hold.
        if (held >= config.long_press_ms && static_cast<int32_t>(held) >= 0) {
            p.long_pressed = true;
            Gesture g = make(p, kGestureLongPress, now_ms);
            g.duration_ms = held;
            out.push_back(g);
        }
    }
}

// Drops every finger and ends the group even if none was active, so the next down starts afresh.
void GestureRecognizer::cancel_all(uint32_t now_ms, std::vector<Gesture>& out) {
    for (Pointer& p : pointers) {
        if (!p.active) continue;
        if (!multi && (p.dragging || p.long_pressed)) out.push_back(make(p, kGestureCancel, now_ms));
        p.active = false;
    }
    end_group();
}

// Replaces the contents of out, unlike the gesture methods, which append. Points come in slot
// order, not in the order the fingers landed.
void GestureRecognizer::snapshot(std::vector<TouchPointSnapshot>& out) const {
    out.clear();
    for (const Pointer& p : pointers) {
        if (!p.active) continue;
        TouchPointSnapshot s;
        s.pointer = p.id;
        s.x = p.x;
        s.y = p.y;
        s.dx = p.dx;
        s.dy = p.dy;
        s.start_x = p.start_x;
        s.start_y = p.start_y;
        s.down_ms = p.down_ms;
        s.moved = p.moved;
        s.long_pressed = p.long_pressed;
        out.push_back(s);
    }
}

}  // namespace tarnwick
