// The touch hub described as JSON (status and history pages, embedded in the
// session diagnostics) and the debug protocol's touch commands, which inject
// samples, gestures and timed touch scripts.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/json_reader.h"
#include "host/touch_hub.h"

namespace tarnwick {

namespace {

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments (from the third on) against the format string.
void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void appendf(std::string& out, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the full length without the terminator, so 511 characters still fit the
    // buffer, while 512 would have been cut and take the second pass below.
    if (static_cast<size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again before the text
    // is formatted a second time.
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    // Drops the extra byte that was there only for vsnprintf's terminator; otherwise a NUL would
    // end up inside the JSON.
    big.resize(static_cast<size_t>(n));
    out += big;
}

const char* tf(bool b) {
    return b ? "true" : "false";
}

// A number with the given decimals, or null where JSON has no number: an
// infinity reached in the hub's own arithmetic (a coordinate near a float's
// limit scaled to the drawable, a velocity over a huge stroke) has no JSON
// spelling, and printf's "inf" would break the whole reply.
std::string fixed(double v, int decimals) {
    if (!std::isfinite(v)) return "null";
    // Room for the widest double in fixed notation (309 digits before the
    // point), so the number is never cut short.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Oldest sequence number still held by a ring of `size` entries.
uint64_t oldest_seq(uint64_t newest, uint64_t size) {
    // Sequence numbers count from 1, so 0 stands for a ring that has received nothing.
    if (newest == 0) return 0;
    // Taking the maximum first keeps the unsigned subtraction from wrapping while the ring is
    // still filling. With size 8, newest 5 gives 8 - 7 = 1, and newest 20 gives 13.
    return std::max(newest, size) - (size - 1);
}

}  // namespace

std::string TouchHub::status_json() const {
    // Held until the text is built, so the counters and the presentation in one reply belong to
    // the same moment.
    std::lock_guard<std::mutex> lock(mutex);
    const TouchPresentation& p = presentation_;
    std::string out;
    appendf(out,
            "{\"ok\":true,\"claims\":%u,\"active_pointers\":%zu,\"script_pending\":%zu,\"script_clock\":%s,"
            "\"events\":%llu,\"gestures\":%llu,\"synth_frames\":%llu,\"drawable\":[%d,%d],\"layout\":[%d,%d,%"
            "d,%d],"
            "\"view\":[%d,%d],\"margins\":[%u,%u,%u,%u],\"px_per_mm\":%s,\"insets\":[%d,%d,%d,%d]}",
            claims_, recognizer.active_count(), script.size(), tf(script_clock),
            static_cast<unsigned long long>(event_total), static_cast<unsigned long long>(gesture_total),
            static_cast<unsigned long long>(synth_total), p.drawable_w, p.drawable_h, p.layout_x, p.layout_y,
            p.layout_w, p.layout_h, p.view_w, p.view_h, p.margin_left, p.margin_right, p.margin_top,
            p.margin_bottom, fixed(p.px_per_mm, 3).c_str(), p.inset_left, p.inset_top, p.inset_right,
            p.inset_bottom);
    return out;
}

// Pages through the ring in ascending order: a client passes the last seq it saw as since and gets
// the later ones. The reply also carries oldest, so a client that fell behind can tell that
// entries were overwritten.
std::string TouchHub::events_json(uint64_t since, uint64_t limit) const {
    std::lock_guard<std::mutex> lock(mutex);
    const uint64_t newest = next_event_seq - 1;
    const uint64_t oldest = oldest_seq(newest, kEventRing);
    std::string out;
    appendf(out, "{\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"newest\":%llu,\"events\":[",
            static_cast<unsigned long long>(event_total), static_cast<unsigned long long>(oldest),
            static_cast<unsigned long long>(newest));
    if (limit == 0) limit = 512;
    uint64_t written = 0;
    // Starts after the last entry seen, or at the oldest one still held if that is later: since 3
    // with oldest 13 starts at 13. The floor of 1 keeps seq - 1 below from wrapping when the ring
    // is empty.
    uint64_t first = std::max<uint64_t>(std::max(since + 1, oldest), 1);
    // Here since + 1 has wrapped to 0, which would replay the whole ring. Starting past the newest
    // entry gives an empty list instead.
    if (since == UINT64_MAX) first = newest + 1;
    for (uint64_t seq = first; seq <= newest && written < limit; ++seq, ++written) {
        // Entry seq lives in slot (seq - 1) % kEventRing, so the code that fills the ring must use
        // the same mapping.
        const TouchEvent& e = event_ring[(seq - 1) % kEventRing];
        appendf(
            out,
            "%s{\"seq\":%llu,\"t_ms\":%u,\"frame\":%llu,\"pointer\":%d,\"phase\":\"%s\",\"source\":\"%s\","
            "\"dx\":%s,\"dy\":%s,\"vx\":%s,\"vy\":%s,\"in_view\":%s}",
            written ? "," : "", static_cast<unsigned long long>(e.seq), e.t_ms,
            static_cast<unsigned long long>(e.frame), e.pointer, touch_phase_name(e.phase),
            touch_source_name(e.source), fixed(e.dx, 1).c_str(), fixed(e.dy, 1).c_str(),
            fixed(e.vx, 2).c_str(), fixed(e.vy, 2).c_str(), tf(e.in_view));
    }
    out += "]}";
    return out;
}

// Pages in the same way as events_json, but over the gestures' own ring and numbering, so a since
// value from one reply means nothing to the other.
std::string TouchHub::gestures_json(uint64_t since, uint64_t limit) const {
    std::lock_guard<std::mutex> lock(mutex);
    const uint64_t newest = next_gesture_seq - 1;
    const uint64_t oldest = oldest_seq(newest, kGestureRing);
    std::string out;
    appendf(out, "{\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"newest\":%llu,\"gestures\":[",
            static_cast<unsigned long long>(gesture_total), static_cast<unsigned long long>(oldest),
            static_cast<unsigned long long>(newest));
    if (limit == 0) limit = 512;
    uint64_t written = 0;
    uint64_t first = std::max<uint64_t>(std::max(since + 1, oldest), 1);
    if (since == UINT64_MAX) first = newest + 1;
    for (uint64_t seq = first; seq <= newest && written < limit; ++seq, ++written) {
        const Gesture& g = gesture_ring[(seq - 1) % kGestureRing];
        appendf(out,
                "%s{\"seq\":%llu,\"kind\":\"%s\",\"t_ms\":%u,\"frame\":%llu,\"pointer\":%d,\"x\":%s,\"y\":%s,"
                "\"start_x\":%s,\"start_y\":%s,\"velocity_x\":%s,\"velocity_y\":%s,\"duration_ms\":%u,"
                "\"swipe\":\"%s\",\"fingers\":%u,\"start_in_view\":%s,\"source\":\"%s\"}",
                written ? "," : "", static_cast<unsigned long long>(g.seq), gesture_kind_name(g.kind), g.t_ms,
                static_cast<unsigned long long>(g.frame), g.pointer, fixed(g.x, 2).c_str(),
                fixed(g.y, 2).c_str(), fixed(g.start_x, 2).c_str(), fixed(g.start_y, 2).c_str(),
                fixed(g.velocity_x, 1).c_str(), fixed(g.velocity_y, 1).c_str(), g.duration_ms,
                swipe_direction_name(g.swipe), static_cast<unsigned>(g.fingers), tf(g.start_in_view),
                touch_source_name(g.source));
    }
    out += "]}";
    return out;
}

// Samples carry no sequence number, so this list is filtered by frame, and since_frame itself is
// included, unlike since in the event and gesture lists.
std::string TouchHub::key_synth_json(uint64_t since_frame, uint64_t limit) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::string out;
    appendf(out, "{\"ok\":true,\"total\":%llu,\"samples\":[", static_cast<unsigned long long>(synth_total));
    if (limit == 0) limit = 1024;
    uint64_t written = 0;
    // n counts samples from the very first one, and the loop begins at the oldest still held: with
    // a total of 10 and a ring of 4 it would run from 6 to 9.
    for (uint64_t n = synth_total - std::min<uint64_t>(synth_total, kSynthRing);
         n < synth_total && written < limit; ++n) {
        const KeySynthSample& s = synth_ring[n % kSynthRing];
        // Samples skipped here do not count towards the limit, which is why written is raised at
        // the end of the body and not in the loop header.
        if (s.frame < since_frame) continue;
        appendf(out, "%s{\"frame\":%llu,\"host\":%u,\"synth\":%u,\"composed\":%u}", written ? "," : "",
                static_cast<unsigned long long>(s.frame), static_cast<unsigned>(s.host),
                static_cast<unsigned>(s.synth), static_cast<unsigned>(s.composed));
        ++written;
    }
    out += "]}";
    return out;
}

// Must not hold the mutex itself: each part locks it, and a std::mutex cannot be locked twice by
// one thread. The parts may therefore differ slightly in time if the hub changes between them.
std::string TouchHub::diagnostics_json() const {
    std::string out = "{\"status\":";
    out += status_json();
    out += ",\"events\":";
    // Passing the ring size as the limit asks for everything held; 0 would mean the default of
    // 512.
    out += events_json(0, kEventRing);
    out += ",\"gestures\":";
    out += gestures_json(0, kGestureRing);
    out += ",\"key_synth\":";
    out += key_synth_json(0, kSynthRing);
    out += "}";
    return out;
}

namespace {

// A cheap text search that spares other protocol lines a JSON parse. It may let through a line
// that merely mentions such a string, so the caller still checks the parsed cmd. The shortest
// match, a quote followed by touch_, has 7 characters.
bool passes_filter(const std::string& line) {
    if (line.size() < 7) return false;
    return line.find("\"touch_") != std::string::npos || line.find("\"key_synth\"") != std::string::npos;
}

// A direct event now, in the request's space.
void submit_direct(TouchHub& hub, uint8_t phase, int32_t pointer, float x, float y, bool drawable) {
    TouchEvent e;
    e.t_ms = touch_clock_ms();
    e.source = kTouchTcp;
    e.pointer = pointer;
    e.phase = phase;
    // An event carries both positions, so the one the request did not give is derived from the
    // other through the hub.
    if (drawable) {
        e.dx = x;
        e.dy = y;
        e.in_view = hub.drawable_to_view(x, y, &e.vx, &e.vy);
    } else {
        e.vx = x;
        e.vy = y;
        hub.view_to_drawable(x, y, &e.dx, &e.dy);
        const TouchPresentation p = hub.presentation();
        // The far edges are outside: in a view 320 wide, x 319.5 is in view and 320 is not.
        e.in_view = x >= 0 && y >= 0 && x < static_cast<float>(p.view_w) && y < static_cast<float>(p.view_h);
    }
    hub.submit(e);
}

std::string queued_reply(size_t n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{\"ok\":true,\"queued_steps\":%zu}", n);
    return buf;
}

uint32_t u32_arg(const json::Value& req, const char* key, long long fallback) {
    return static_cast<uint32_t>(req.integer(key, fallback));
}

// A coordinate as the hub holds it. The request's numbers are doubles, and
// one beyond a float's range has no float value (the conversion is
// undefined there), so it is refused with the field's name rather than let
// in as an infinity. False with the error reply set.
bool to_coordinate(double v, const std::string& field, float* out, std::string& reply) {
    // The range is checked before the cast, and isfinite also rejects a NaN.
    if (std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max())) {
        *out = static_cast<float>(v);
        return true;
    }
    char got[48];
    if (std::isfinite(v))
        std::snprintf(got, sizeof got, "%g", v);
    else
        std::snprintf(got, sizeof got, "a number beyond a double's range");
    reply = json::error_reply(field + " must be a finite number that fits a 32-bit float, got " + got);
    return false;
}

// The member at key (0 when it is missing or not a number) as a coordinate.
bool coordinate_arg(const json::Value& obj, const char* key, const std::string& field, float* out,
                    std::string& reply) {
    return to_coordinate(obj.num(key, 0), field, out, reply);
}

}  // namespace

// Returns false, with the reply untouched, when the line is not a touch command or not a JSON
// object. Once the name matches it returns true and the reply is set, to an error if the arguments
// are bad.
bool touch_tcp_command(const std::string& line, std::string& reply) {
    if (!passes_filter(line)) return false;
    json::Value req;
    std::string error;
    if (!json::parse(line, req, error) || req.kind != json::Value::kObject) return false;
    const std::string cmd = req.str("cmd", "");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (cmd.rfind("touch_", 0) != 0 && cmd != "key_synth") return false;

    TouchHub& hub = TouchHub::instance();
    // Applies to every coordinate in the request, including all points of a drag and all steps of
    // a script. Anything but "drawable" means view space.
    const bool drawable = req.str("space", "view") == "drawable";
    const int32_t pointer = static_cast<int32_t>(req.integer("pointer", 0));
    // The request's own point, for the commands that take one.
    float x = 0;
    float y = 0;
    // The && stops at the first bad coordinate, so the reply names that one.
    auto read_point = [&] {
        return coordinate_arg(req, "x", cmd + ": x", &x, reply) &&
               coordinate_arg(req, "y", cmd + ": y", &y, reply);
    };

    auto tap_steps = [&](uint32_t hold) {
        // The reply already holds the error here; returning it lets the caller assign the result
        // in either case.
        if (!read_point()) return reply;
        // A hold of 0 would put the release on the same frame as the press, so it is raised to one
        // frame.
        if (hold == 0) hold = 1;
        std::vector<TouchScriptStep> steps(2);
        steps[0] = {0, kTouchDown, pointer, x, y, drawable};
        steps[1] = {hold, kTouchUp, pointer, x, y, drawable};
        hub.queue_script(steps);
        return queued_reply(steps.size());
    };
    // Fingers get their own pointer ids from 100 up and ignore the request's pointer. They sit 12
    // units apart in the request's space: three fingers at x 50 land at 50, 62 and 74. All go down
    // at frame 0 and lift at frame 4.
    auto multi_steps = [&](int fingers) {
        if (!read_point()) return reply;
        std::vector<TouchScriptStep> steps;
        for (int i = 0; i < fingers; ++i)
            steps.push_back({0, kTouchDown, 100 + i, x + 12.0f * static_cast<float>(i), y, drawable});
        for (int i = 0; i < fingers; ++i)
            steps.push_back({4, kTouchUp, 100 + i, x + 12.0f * static_cast<float>(i), y, drawable});
        // Read before the move, because a moved-from vector no longer has a dependable size.
        const size_t n = steps.size();
        hub.queue_script(std::move(steps));
        return queued_reply(n);
    };

    if (cmd == "touch_status") {
        reply = hub.status_json();
    } else if (cmd == "touch_events") {
        reply = hub.events_json(static_cast<uint64_t>(req.integer("since", 0)),
                                static_cast<uint64_t>(req.integer("limit", 512)));
    } else if (cmd == "touch_gestures") {
        reply = hub.gestures_json(static_cast<uint64_t>(req.integer("since", 0)),
                                  static_cast<uint64_t>(req.integer("limit", 512)));
    } else if (cmd == "key_synth") {
        reply = hub.key_synth_json(static_cast<uint64_t>(req.integer("since_frame", 0)),
                                   static_cast<uint64_t>(req.integer("limit", 1024)));
    } else if (cmd == "touch_back") {
        // Hands the hub a finished gesture, with no touch samples behind it.
        Gesture g;
        g.kind = kGestureBack;
        g.t_ms = touch_clock_ms();
        g.fingers = 1;
        g.source = kTouchTcp;
        hub.submit_gesture(g);
        reply = "{\"ok\":true}";
    } else if (cmd == "touch_down" || cmd == "touch_move" || cmd == "touch_up" || cmd == "touch_cancel") {
        const uint8_t phase = cmd == "touch_down"   ? kTouchDown
                              : cmd == "touch_move" ? kTouchMove
                              : cmd == "touch_up"   ? kTouchUp
                                                    : kTouchCancel;
        // Still true on a bad point: the command was recognised and the reply carries the error.
        if (!read_point()) return true;
        submit_direct(hub, phase, pointer, x, y, drawable);
        reply = "{\"ok\":true}";
    } else if (cmd == "touch_tap") {
        reply = tap_steps(u32_arg(req, "hold_frames", 4));
    } else if (cmd == "touch_long_press") {
        // The same two steps as touch_tap; only the default hold differs, 40 frames against 4.
        reply = tap_steps(u32_arg(req, "hold_frames", 40));
    } else if (cmd == "touch_two_finger_tap") {
        reply = multi_steps(2);
    } else if (cmd == "touch_three_finger_tap") {
        reply = multi_steps(3);
    } else if (cmd == "touch_drag") {
        const json::Value* points = req.get("points");
        if (!points || points->kind != json::Value::kArray || points->items.size() < 2) {
            reply = json::error_reply("touch_drag needs points:[[x,y],...] (>=2)");
            return true;
        }
        uint32_t fpp = u32_arg(req, "frames_per_point", 2);
        uint32_t hold = u32_arg(req, "hold_end_frames", 1);
        // With 0 frames per point all points would share frame 0, and with a hold of 0 the release
        // would share the last move's frame.
        if (fpp == 0) fpp = 1;
        if (hold == 0) hold = 1;
        std::vector<TouchScriptStep> steps;
        const size_t count = points->items.size();
        // Steps are collected first and queued only after the whole list has passed, so a bad
        // point leaves no half-finished drag in the hub.
        for (size_t i = 0; i < count; ++i) {
            const json::Value& pt = points->items[i];
            if (pt.kind != json::Value::kArray || pt.items.size() < 2 ||
                pt.items[0].kind != json::Value::kNumber || pt.items[1].kind != json::Value::kNumber) {
                reply = json::error_reply("touch_drag point must be [x,y]");
                return true;
            }
            const std::string at = "touch_drag: points[" + std::to_string(i) + "]";
            float px = 0;
            float py = 0;
            if (!to_coordinate(pt.items[0].number, at + "[0]", &px, reply) ||
                !to_coordinate(pt.items[1].number, at + "[1]", &py, reply))
                return true;
            // Frames count from the start of the script. Three points at 2 frames per point fall
            // on 0, 2 and 4, the first as a press and the others as moves; with a hold of 1 the
            // release comes at 5.
            steps.push_back({static_cast<uint32_t>(i) * fpp, i == 0 ? kTouchDown : kTouchMove, pointer, px,
                             py, drawable});
        }
        const TouchScriptStep& last = steps.back();
        // The new step is built from last before push_back can reallocate, so the reference is
        // still valid when it is read. The release lands exactly where the drag ended.
        steps.push_back(
            {static_cast<uint32_t>(count - 1) * fpp + hold, kTouchUp, pointer, last.x, last.y, drawable});
        const size_t n = steps.size();
        hub.queue_script(std::move(steps));
        reply = queued_reply(n);
    } else if (cmd == "touch_script") {
        const json::Value* list = req.get("steps");
        if (!list || list->kind != json::Value::kArray) {
            reply = json::error_reply("touch_script needs steps:[{f,phase,pointer,x,y}]");
            return true;
        }
        std::vector<TouchScriptStep> steps;
        for (size_t i = 0; i < list->items.size(); ++i) {
            const json::Value& item = list->items[i];
            const std::string phase = item.str("phase", "");
            uint8_t ph = 0;
            // The object check is repeated in each branch so that an item of another kind falls
            // through to the error below, as an unknown phase does.
            if (item.kind == json::Value::kObject && phase == "down")
                ph = kTouchDown;
            else if (item.kind == json::Value::kObject && phase == "move")
                ph = kTouchMove;
            else if (item.kind == json::Value::kObject && phase == "up")
                ph = kTouchUp;
            else if (item.kind == json::Value::kObject && phase == "cancel")
                ph = kTouchCancel;
            else {
                reply = json::error_reply("touch_script step needs phase down|move|up|cancel");
                return true;
            }
            const std::string at = "touch_script: steps[" + std::to_string(i) + "]";
            float sx = 0;
            float sy = 0;
            if (!coordinate_arg(item, "x", at + ".x", &sx, reply) ||
                !coordinate_arg(item, "y", at + ".y", &sy, reply))
                return true;
            // Each step names its own pointer, 0 by default, and the request's pointer is not
            // used. Steps are queued in the order given, with no sorting by frame here.
            steps.push_back({u32_arg(item, "f", 0), ph, static_cast<int32_t>(item.integer("pointer", 0)), sx,
                             sy, drawable});
        }
        const size_t n = steps.size();
        hub.queue_script(std::move(steps));
        reply = queued_reply(n);
    } else {
        // Reached only by names that start with touch_ but match no command above, as others were
        // turned away before the hub was fetched.
        reply = json::error_reply("unknown touch command");
    }
    return true;
}

}  // namespace tarnwick
