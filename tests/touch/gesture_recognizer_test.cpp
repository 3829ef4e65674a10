/*
 * Plays scripted touch sequences into a GestureRecognizer and checks which gestures come out and
 * with what fields. In the table-driven test, run turns samples into touch events or clock
 * advances, and kinds_of reduces the gestures to names that can be compared in order. The later
 * tests look at single records, at the pointer table and at the name lookups. Times are unsigned
 * 32-bit milliseconds that may wrap, so a case rests on differences between times and not on which
 * number is larger. A recognizer keeps its state between calls to run, which is why each table row
 * gets a fresh one.
 */
#include "host/gesture_recognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

// One sample of a scripted touch sequence; 'a' advances time without a sample.
struct Sample {
    char op;  // 'd' down, 'm' move, 'u' up, 'c' cancel, 'a' advance
    // Milliseconds after the case's base. For an 'a' sample this is the one field that counts;
    // pointer and position are ignored.
    uint32_t t;
    int pointer;
    float x, y;  // drawable pixels
};

struct Case {
    const char* name;
    uint32_t base;  // added to every time (wrap tests start just below 2^32)
    std::vector<Sample> samples;
    // Expected gesture names in order. An empty list means that no gesture at all may come out.
    std::vector<std::string> kinds;
};

// Events and advances append to the same list, so the result keeps the order in which gestures
// were raised. The recognizer is not reset here: a second call goes on from whatever state the
// first one left.
std::vector<Gesture> run(GestureRecognizer& r, uint32_t base, const std::vector<Sample>& samples) {
    std::vector<Gesture> out;
    for (const Sample& s : samples) {
        // The unsigned sum is meant to wrap: base 0xFFFFFF00 plus 300 gives 44, and 44 minus that
        // base is 300 again.
        const uint32_t t = base + s.t;
        if (s.op == 'a') {
            r.advance(t, out);
            continue;
        }
        TouchEvent e;
        e.t_ms = t;
        e.pointer = s.pointer;
        // Any op not matched before the last branch is sent as a cancel, so a mistyped letter in a
        // table would not be reported.
        e.phase = s.op == 'd' ? kTouchDown : s.op == 'm' ? kTouchMove : s.op == 'u' ? kTouchUp : kTouchCancel;
        e.dx = s.x;
        e.dy = s.y;
        // The view position is set by hand to a quarter of the drawable one, as no hub does the
        // mapping here. The slop is judged in drawable pixels, while the positions and velocities
        // checked below are in view pixels.
        e.vx = s.x / 4;
        e.vy = s.y / 4;
        e.in_view = true;
        r.on_event(e, out);
    }
    return out;
}

std::vector<std::string> kinds_of(const std::vector<Gesture>& g) {
    std::vector<std::string> k;
    for (const Gesture& x : g) k.push_back(gesture_kind_name(x.kind));
    return k;
}

TEST(GestureRecognizer, TimingTable) {
    // Default configuration: 6 px/mm, slop 15 px, long press 450 ms,
    // multi-finger window 200 ms and limit 450 ms.
    const uint32_t kNearWrap = 0xFFFFFF00u;  // the clock wraps mid-gesture
    // Rows sit on both sides of the limits: advances at 449 and 450 ms, moves of 12 and 18 px
    // around the 15 px slop, second fingers at 100 and 250 ms around the 200 ms window, last lifts
    // at 400 and 460 ms around the 450 ms limit. A hold becomes a long press through advance, so
    // the first row lifts after 2000 ms without one and is still a tap. With base 1000,
    // uint32_t(-10) gives time 990; taken as a plain unsigned difference from the down, that would
    // be a hold of nearly 50 days.
    const Case cases[] = {
        {"still lift after 2 s is a tap", 0, {{'d', 0, 1, 100, 100}, {'u', 2000, 1, 100, 100}}, {"tap"}},
        {"advance at 450 ms long-presses; no tap",
         0,
         {{'d', 0, 1, 100, 100}, {'a', 449, 0, 0, 0}, {'a', 450, 0, 0, 0}, {'u', 600, 1, 100, 100}},
         {"long_press"}},
        {"long press across the 32-bit wrap",
         kNearWrap,
         {{'d', 0, 1, 100, 100}, {'a', 300, 0, 0, 0}, {'a', 500, 0, 0, 0}},
         {"long_press"}},
        {"a clock before the down is no hold", 1000, {{'d', 0, 1, 0, 0}, {'a', uint32_t(-10), 0, 0, 0}}, {}},
        {"2 mm move is still a tap",
         0,
         {{'d', 0, 1, 100, 100}, {'m', 10, 1, 112, 100}, {'u', 20, 1, 112, 100}},
         {"tap"}},
        {"3 mm moves drag",
         0,
         {{'d', 0, 1, 100, 100}, {'m', 10, 1, 118, 100}, {'m', 20, 1, 120, 100}, {'u', 400, 1, 120, 100}},
         {"drag_begin", "drag_move", "drag_end"}},
        {"an up beyond the slop drags at once",
         0,
         {{'d', 0, 1, 100, 100}, {'u', 50, 1, 120, 100}},
         {"drag_begin", "drag_end"}},
        {"fast left swipe",
         0,
         {{'d', 0, 1, 100, 0},
          {'m', 16, 1, 80, 0},
          {'m', 32, 1, 60, 0},
          {'m', 48, 1, 40, 0},
          {'u', 64, 1, 40, 0}},
         {"drag_begin", "drag_move", "drag_move", "drag_end", "swipe"}},
        {"fast swipe across the wrap",
         kNearWrap + 200,
         {{'d', 0, 1, 0, 100},
          {'m', 16, 1, 0, 120},
          {'m', 32, 1, 0, 140},
          {'m', 48, 1, 0, 160},
          {'u', 64, 1, 0, 160}},
         {"drag_begin", "drag_move", "drag_move", "drag_end", "swipe"}},
        {"a rest before lifting is no swipe",
         0,
         {{'d', 0, 1, 100, 0}, {'m', 16, 1, 40, 0}, {'u', 200, 1, 40, 0}},
         {"drag_begin", "drag_end"}},
        {"a diagonal drag is no swipe",
         0,
         {{'d', 0, 1, 0, 0}, {'m', 16, 1, 30, 30}, {'u', 32, 1, 60, 60}},
         {"drag_begin", "drag_end"}},
        {"two fingers tap",
         0,
         {{'d', 0, 1, 100, 100}, {'d', 100, 2, 200, 100}, {'u', 300, 1, 100, 100}, {'u', 400, 2, 200, 100}},
         {"two_finger_tap"}},
        {"two finger tap across the wrap",
         kNearWrap + 150,
         {{'d', 0, 1, 100, 100}, {'d', 100, 2, 200, 100}, {'u', 300, 1, 100, 100}, {'u', 400, 2, 200, 100}},
         {"two_finger_tap"}},
        {"second finger too late",
         0,
         {{'d', 0, 1, 100, 100}, {'d', 250, 2, 200, 100}, {'u', 300, 1, 100, 100}, {'u', 400, 2, 200, 100}},
         {}},
        {"last lift too late",
         0,
         {{'d', 0, 1, 0, 0}, {'d', 50, 2, 50, 0}, {'u', 300, 1, 0, 0}, {'u', 460, 2, 50, 0}},
         {}},
        {"three fingers",
         0,
         {{'d', 0, 1, 0, 0},
          {'d', 20, 2, 50, 0},
          {'d', 40, 3, 100, 0},
          {'u', 100, 1, 0, 0},
          {'u', 110, 2, 50, 0},
          {'u', 120, 3, 100, 0}},
         {"three_finger_tap"}},
        {"sequential fingers tap twice",
         0,
         {{'d', 0, 1, 0, 0}, {'u', 50, 1, 0, 0}, {'d', 100, 2, 50, 0}, {'u', 150, 2, 50, 0}},
         {"tap", "tap"}},
        {"dragging finger is cancelled by a second",
         0,
         {{'d', 0, 1, 0, 0},
          {'m', 10, 1, 30, 0},
          {'d', 20, 2, 100, 0},
          {'m', 30, 1, 60, 0},
          {'u', 40, 1, 60, 0},
          {'u', 50, 2, 100, 0}},
         {"drag_begin", "cancel"}},
        {"cancel of a pressed pointer is silent", 0, {{'d', 0, 1, 0, 0}, {'c', 10, 1, 0, 0}}, {}},
        {"cancel of a dragging pointer",
         0,
         {{'d', 0, 1, 0, 0}, {'m', 10, 1, 30, 0}, {'c', 20, 1, 0, 0}},
         {"drag_begin", "cancel"}},
        {"no long press in a multi-finger group",
         0,
         {{'d', 0, 1, 0, 0}, {'d', 10, 2, 50, 0}, {'a', 1000, 0, 0, 0}},
         {}},
    };
    for (const Case& c : cases) {
        // Some rows end with fingers still down, so sharing one recognizer would leak them into
        // the next row.
        GestureRecognizer r;
        EXPECT_EQ(kinds_of(run(r, c.base, c.samples)), c.kinds) << c.name;
    }
}

TEST(GestureRecognizer, SwipeCarriesVelocityAndDirection) {
    GestureRecognizer r;
    auto g = run(r, 0,
                 {{'d', 0, 1, 100, 0},
                  {'m', 16, 1, 80, 0},
                  {'m', 32, 1, 60, 0},
                  {'m', 48, 1, 40, 0},
                  {'u', 64, 1, 40, 0}});
    // Stops the test here if the count is wrong, because the indexing below would run past the
    // end.
    ASSERT_EQ(g.size(), 5u);
    // From down to lift the finger goes from view x 25 to 10, and -15 px in 0.064 s is -234.375
    // px/s. The drag end carries the same velocity as the swipe that follows it.
    EXPECT_FLOAT_EQ(g[3].velocity_x, -234.375f);
    EXPECT_FLOAT_EQ(g[3].velocity_y, 0.0f);
    EXPECT_EQ(g[4].kind, kGestureSwipe);
    EXPECT_EQ(g[4].swipe, kSwipeLeft);
    EXPECT_FLOAT_EQ(g[4].velocity_x, -234.375f);
    EXPECT_EQ(g[4].duration_ms, 64u);
    EXPECT_FLOAT_EQ(g[4].start_dx, 100.f);
    EXPECT_FLOAT_EQ(g[4].dx, 40.f);
}

TEST(GestureRecognizer, TapAndMultiTapRecordsCarryTheirFields) {
    GestureRecognizer r;
    auto taps = run(r, 0, {{'d', 0, 7, 100, 60}, {'u', 2000, 7, 100, 60}});
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].duration_ms, 2000u);
    EXPECT_EQ(taps[0].pointer, 7);
    EXPECT_EQ(taps[0].fingers, 1);
    EXPECT_FLOAT_EQ(taps[0].x, 25.f);

    // Reuses the recognizer with times that start again at 0, after a lift at 2000. The finished
    // tap must leave nothing behind that changes the new group.
    auto four = run(r, 0,
                    {{'d', 0, 1, 0, 0},
                     {'d', 10, 2, 40, 0},
                     {'d', 20, 3, 80, 0},
                     {'d', 30, 4, 120, 0},
                     {'u', 100, 4, 120, 0},
                     {'u', 110, 3, 80, 0},
                     {'u', 120, 1, 0, 0},
                     {'u', 130, 2, 40, 0}});
    ASSERT_EQ(four.size(), 1u);
    // Four fingers still give the three-finger kind, and the fingers field holds the real count.
    // The pointer is the last one to lift (2), not the last to land (4), and the duration runs
    // from the first down at 0 to the last lift at 130.
    EXPECT_EQ(four[0].kind, kGestureThreeFingerTap);
    EXPECT_EQ(four[0].fingers, 4);
    EXPECT_EQ(four[0].pointer, 2);
    EXPECT_EQ(four[0].duration_ms, 130u);
}

TEST(GestureRecognizer, EleventhPointerIsIgnoredUntilASlotFrees) {
    GestureRecognizer r;
    std::vector<Gesture> out;
    // Pointers 0 to 9 fill the ten slots. The down of pointer 10 must not push one of them out,
    // and its later up must neither free a slot nor produce a tap.
    for (int i = 0; i < 11; ++i) {
        TouchEvent e;
        e.pointer = i;
        e.phase = kTouchDown;
        r.on_event(e, out);
    }
    EXPECT_EQ(r.active_count(), 10u);
    EXPECT_EQ(r.find(10), nullptr);
    TouchEvent up;
    up.pointer = 10;
    up.phase = kTouchUp;
    r.on_event(up, out);
    EXPECT_EQ(r.active_count(), 10u);
    EXPECT_TRUE(out.empty());
}

TEST(GestureRecognizer, RepeatedDownKeepsFlagsAndRestartsHistory) {
    GestureRecognizer r;
    // The 30 px move passes the slop and starts a drag; then pointer 1 goes down again with no up
    // between. That raises no gesture and clears neither moved nor dragging, but the start point
    // becomes 200 and the history is cut back to one sample.
    auto g = run(r, 0, {{'d', 0, 1, 0, 0}, {'m', 10, 1, 30, 0}, {'d', 20, 1, 200, 0}});
    EXPECT_EQ(kinds_of(g), std::vector<std::string>{"drag_begin"});
    const auto* p = r.find(1);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->moved);
    EXPECT_TRUE(p->dragging);
    EXPECT_FLOAT_EQ(p->start_dx, 200.f);
    EXPECT_EQ(p->hist_count, 1);
    std::vector<TouchPointSnapshot> snap;
    r.snapshot(snap);
    ASSERT_EQ(snap.size(), 1u);
    EXPECT_TRUE(snap[0].moved);
}

TEST(GestureRecognizer, NamesCoverTheTablesAndUnknowns) {
    EXPECT_STREQ(gesture_kind_name(kGestureThreeFingerTap), "three_finger_tap");
    // The values 10, 4 and 9 have no name in their tables, and the lookups must answer them with a
    // fixed string instead of a null pointer.
    EXPECT_STREQ(gesture_kind_name(10), "unknown");
    EXPECT_STREQ(touch_phase_name(kTouchCancel), "cancel");
    EXPECT_STREQ(touch_phase_name(4), "unknown");
    EXPECT_STREQ(touch_source_name(kTouchTcp), "tcp");
    EXPECT_STREQ(touch_source_name(9), "unknown");
    EXPECT_STREQ(swipe_direction_name(kSwipeDown), "down");
}

}  // namespace
}  // namespace tarnwick
