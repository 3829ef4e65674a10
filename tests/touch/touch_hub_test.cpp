/*
 * Tests TouchHub, which sits between touch input and the emulated frames, and the JSON commands
 * that drive it. Events and gestures enter through submit, submit_gesture or a queued script;
 * drain hands over one batch per frame and stamps it, and take_host_actions returns the gestures
 * left to the host. While a script runs, time follows the frame numbers passed to drain and not
 * the caller's clock, so the tests must drain frame by frame and once more after the last lift.
 * The command tests share one process-wide hub, which their fixture resets before each test.
 */
#include "host/touch_hub.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/json_reader.h"

namespace tarnwick {
namespace {

// Sets drawable coordinates only; the view position and the in_view flag keep their defaults.
TouchEvent ev(uint8_t phase, int pointer, float dx, float dy, uint32_t t) {
    TouchEvent e;
    e.phase = phase;
    e.pointer = pointer;
    e.dx = dx;
    e.dy = dy;
    e.t_ms = t;
    return e;
}

Gesture gesture(uint8_t kind) {
    Gesture g;
    g.kind = kind;
    return g;
}

TEST(TouchHub, CoordinateMappingTable) {
    struct Row {
        const char* name;
        TouchPresentation p;
        float x, y;    // drawable point
        float vx, vy;  // expected view point
        bool inside;
    };
    TouchPresentation letterbox;  // 1280x720 drawable, 4x picture centred
    letterbox.drawable_w = 1280;
    letterbox.drawable_h = 720;
    letterbox.layout_x = 160;
    letterbox.layout_y = 40;
    letterbox.layout_w = 960;
    letterbox.layout_h = 640;
    TouchPresentation wide = letterbox;  // widened view with margins
    wide.view_w = 320;
    wide.layout_x = 0;
    wide.layout_w = 1280;
    TouchPresentation sharp;  // a non-integer (sharp-scaled) fit
    sharp.drawable_w = 1000;
    sharp.drawable_h = 700;
    sharp.layout_x = 0;
    sharp.layout_y = 16;
    sharp.layout_w = 1000;
    sharp.layout_h = 667;
    // The view position is (drawable - layout origin) * view size / layout size. For the left bar
    // that is (100 - 160) * 240 / 960 = -15. The far edge gives exactly 240, which is outside
    // because the range excludes its upper end. In the sharp fit, (349.5 - 16) * 160 / 667 = 80.
    const Row rows[] = {
        {"default geometry", TouchPresentation{}, 480, 320, 120, 80, true},
        {"letterbox inside", letterbox, 160, 40, 0, 0, true},
        {"letterbox left bar", letterbox, 100, 360, -15, 80, false},
        {"letterbox far edge is outside", letterbox, 1120, 680, 240, 160, false},
        {"widened view", wide, 640, 360, 160, 80, true},
        {"sharp fit", sharp, 500, 349.5f, 120, 80, true},
    };
    for (const Row& r : rows) {
        TouchHub hub;
        hub.set_presentation(r.p);
        float vx = -1, vy = -1;
        // A point outside the picture returns false but is still mapped, not clamped, so a finger
        // in the bars keeps a usable position. The reverse mapping must lead back to the same
        // drawable point.
        EXPECT_EQ(hub.drawable_to_view(r.x, r.y, &vx, &vy), r.inside) << r.name;
        EXPECT_NEAR(vx, r.vx, 0.01) << r.name;
        EXPECT_NEAR(vy, r.vy, 0.01) << r.name;
        float dx = -1, dy = -1;
        hub.view_to_drawable(r.vx, r.vy, &dx, &dy);
        EXPECT_NEAR(dx, r.x, 0.01) << r.name;
        EXPECT_NEAR(dy, r.y, 0.01) << r.name;
    }
    TouchHub hub;
    TouchPresentation broken;
    // A zero layout width would mean division by zero. The hub instead reports outside at 0,0,
    // keeps the scale at 0.25 and raises the tiny density to 0.5. Null output pointers are
    // accepted.
    broken.layout_w = 0;
    broken.px_per_mm = 0.1f;
    hub.set_presentation(broken);
    float vx = 5, vy = 5;
    EXPECT_FALSE(hub.drawable_to_view(10, 10, &vx, &vy));
    EXPECT_EQ(vx, 0);
    EXPECT_EQ(vy, 0);
    EXPECT_FALSE(hub.drawable_to_view(10, 10, nullptr, nullptr));
    EXPECT_FLOAT_EQ(hub.gesture_config().view_per_px, 0.25f);
    EXPECT_FLOAT_EQ(hub.gesture_config().px_per_mm, 0.5f);
}

TEST(TouchHub, HostActionRoutingFollowsClaims) {
    auto hub = std::make_unique<TouchHub>();
    hub->submit(ev(kTouchDown, 1, 100, 100, 0));
    hub->advance(500);
    auto batch = hub->drain(1, 500);
    ASSERT_EQ(batch.gestures.size(), 1u);
    EXPECT_EQ(batch.gestures[0].kind, kGestureLongPress);
    // With no claims set, the long press reaches both the batch and the host. Taking the actions
    // empties the list, so no gesture is acted on twice.
    EXPECT_EQ(hub->take_host_actions().size(), 1u);
    EXPECT_TRUE(hub->take_host_actions().empty());

    hub->reset_for_tests();
    // A claim only keeps a gesture from the host: drain still returns all three, and just the
    // unclaimed three-finger tap becomes a host action.
    hub->set_claims(kClaimLongPress | kClaimBack);
    hub->submit(ev(kTouchDown, 1, 100, 100, 0));
    hub->advance(500);
    hub->submit_gesture(gesture(kGestureBack));
    hub->submit_gesture(gesture(kGestureThreeFingerTap));
    EXPECT_EQ(hub->drain(2, 500).gestures.size(), 3u);
    auto actions = hub->take_host_actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, kGestureThreeFingerTap);

    hub->reset_for_tests();
    // The reset must have dropped the back claim and restarted the sequence numbers, or the
    // expected values would not hold. The list keeps 64 actions and drops the oldest, so 70
    // gestures leave 7 to 70.
    for (int i = 0; i < 70; ++i) hub->submit_gesture(gesture(kGestureBack));
    actions = hub->take_host_actions();
    ASSERT_EQ(actions.size(), 64u);
    EXPECT_EQ(actions.front().seq, 7u);
    EXPECT_EQ(actions.back().seq, 70u);
}

TEST(TouchHub, DrainStampsFramesAndBoundsPending) {
    auto hub = std::make_unique<TouchHub>();
    hub->submit(ev(kTouchDown, 1, 10, 10, 0));
    // An event is logged on submit, but its frame stays 0 until a drain delivers it; that drain
    // fills in the number in the log as well as in the batch.
    EXPECT_NE(hub->events_json(0, 0).find("\"frame\":0,"), std::string::npos);
    auto batch = hub->drain(42, 5);
    ASSERT_EQ(batch.events.size(), 1u);
    EXPECT_EQ(batch.events[0].frame, 42u);
    EXPECT_EQ(batch.points.size(), 1u);
    EXPECT_EQ(batch.clock_ms, 5u);
    EXPECT_NE(hub->events_json(0, 0).find("\"frame\":42,"), std::string::npos);

    hub->reset_for_tests();
    // Pointer 99 never went down, yet its moves are recorded all the same. Of 10000 events the
    // newest 8192 stay, so the oldest has sequence number 10000 - 8191 = 1809.
    for (uint32_t i = 0; i < 10000; ++i) hub->submit(ev(kTouchMove, 99, 0, 0, i));
    batch = hub->drain(1, 0);
    ASSERT_EQ(batch.events.size(), 8192u);
    EXPECT_EQ(batch.events.front().seq, 10000u - 8191u);
    EXPECT_NE(hub->events_json(0, 1).find("\"total\":10000,\"oldest\":1809,\"newest\":10000"),
              std::string::npos);
}

TEST(TouchHub, ScriptClockFollowsEmulatedFrames) {
    auto hub = std::make_unique<TouchHub>();
    // Step frames are relative: the first drain ties step 0 to frame 100 and the clock to 5000.
    // The flag false means view coordinates, so x 120 becomes 480 drawable pixels at the default
    // scale of 4.
    hub->queue_script({{0, kTouchDown, 3, 120, 80, false}, {4, kTouchUp, 3, 120, 80, false}});
    EXPECT_TRUE(hub->script_active());
    auto first = hub->drain(100, 5000);
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(first.events[0].t_ms, 5000u);
    EXPECT_EQ(first.events[0].source, kTouchTcp);
    EXPECT_FLOAT_EQ(first.events[0].dx, 480.f);
    EXPECT_TRUE(first.events[0].in_view);
    // The 0 passed as time has no effect now, because the script clock runs on frame numbers.
    for (uint64_t f = 101; f < 104; ++f) EXPECT_TRUE(hub->drain(f, 0).events.empty());
    auto last = hub->drain(104, 0);
    ASSERT_EQ(last.events.size(), 1u);
    // Four frames of about 16.7427 ms are 66.97 ms, rounded to 67.
    EXPECT_EQ(last.events[0].t_ms, 5067u);
    ASSERT_EQ(last.gestures.size(), 1u);
    EXPECT_EQ(last.gestures[0].kind, kGestureTap);
    EXPECT_EQ(last.gestures[0].duration_ms, 67u);
    // Tail: the pointer is up, so the next drain stops the script clock.
    hub->drain(105, 0);
    EXPECT_FALSE(hub->script_active());
}

TEST(TouchHub, HeldScriptPointerKeepsTheScriptClock) {
    auto hub = std::make_unique<TouchHub>();
    hub->queue_script({{0, kTouchDown, 1, 10, 10, false}});
    EXPECT_EQ(hub->drain(10, 1000).clock_ms, 1000u);
    // One frame adds 16.74 ms, rounded to 17. The script has no steps left, but its pointer is
    // still down, and that keeps the script clock going.
    EXPECT_EQ(hub->drain(11, 0).clock_ms, 1017u);
    hub->advance(999999);  // the pump's clock does not count meanwhile
    // Had advance(999999) counted, the held finger would raise a long press here. On the script
    // clock it has been down for only about 33 ms.
    EXPECT_TRUE(hub->drain(12, 0).gestures.empty());
    // A follow-on script continues the running clock.
    hub->queue_script({{2, kTouchUp, 1, 10, 10, false}});
    // The new steps count from frame 50, the first drain after queueing. The 38 frames skipped
    // since frame 12 do not add their 636 ms, so the held pointer does not age by the gap.
    EXPECT_EQ(hub->drain(50, 0).clock_ms, 1034u);
    auto up = hub->drain(52, 0);
    ASSERT_EQ(up.events.size(), 1u);
    EXPECT_EQ(up.events[0].t_ms, 1034u + 33u);
    hub->drain(53, 0);
    EXPECT_FALSE(hub->script_active());
}

TEST(TouchHub, FramesSetBackByAStateLoadDoNotFireTheWholeScript) {
    auto hub = std::make_unique<TouchHub>();
    hub->queue_script({{0, kTouchDown, 1, 10, 10, false},
                       {10, kTouchMove, 1, 20, 10, false},
                       {20, kTouchUp, 1, 20, 10, false}});
    // This ties step 0 to frame 500 and the clock to 0, so the move would be due at frame 510.
    // After the load, frame 100 stands for script frame 5, hence 104 for 9 and 105 for 10. An
    // unsigned 100 - 500 would wrap to a huge count and make every step due.
    hub->drain(500, 0);
    hub->drain(505, 0);
    // A state from frame 100 is loaded: five frames were played, so the move
    // comes five frames later, not at once together with the up.
    EXPECT_TRUE(hub->drain(100, 0).events.empty());
    EXPECT_TRUE(hub->drain(104, 0).events.empty());
    auto move = hub->drain(105, 0);
    ASSERT_EQ(move.events.size(), 1u);
    EXPECT_EQ(move.events[0].phase, kTouchMove);
    EXPECT_EQ(move.events[0].t_ms, 167u);  // round(10 x 16.7427)
    EXPECT_EQ(hub->drain(115, 0).events.size(), 1u);
}

TEST(TouchHub, KeySynthRingKeepsTheNewest) {
    auto hub = std::make_unique<TouchHub>();
    for (uint64_t f = 1; f <= 20000; ++f) hub->record_key_synth({f, 0x3FF, 0x3FE, 0x3FE});
    // The first argument is a frame number and is inclusive: 19998 itself is on the page.
    const std::string page = hub->key_synth_json(19998, 0);
    EXPECT_EQ(page,
              "{\"ok\":true,\"total\":20000,\"samples\":[{\"frame\":19998,\"host\":1023,\"synth\":1022,"
              "\"composed\":1022},"
              "{\"frame\":19999,\"host\":1023,\"synth\":1022,\"composed\":1022},"
              "{\"frame\":20000,\"host\":1023,\"synth\":1022,\"composed\":1022}]}");
    json::Value v;
    std::string error;
    ASSERT_TRUE(json::parse(hub->key_synth_json(0, 0), v, error));
    // With a limit of 0 the page holds 1024 samples, although the ring has more; the diagnostics
    // dump below returns the whole ring of 16384. After 20000 records its oldest frame is 3617.
    EXPECT_EQ(v.get("samples")->items.size(), 1024u);
    ASSERT_TRUE(json::parse(hub->diagnostics_json(), v, error)) << error;
    EXPECT_EQ(v.get("key_synth")->get("samples")->items.size(), 16384u);
    EXPECT_EQ(v.get("key_synth")->get("samples")->items[0].num("frame", 0), 20000 - 16384 + 1);
}

// Commands go to the process-wide hub, as the debug server's do.
class TouchCommands : public ::testing::Test {
protected:
    // The hub outlives each test, so claims, logs and scripts must be cleared first. Presentation
    // and timing are set explicitly, since one test raises the long-press delay to 650 ms and
    // would otherwise affect those after it.
    void SetUp() override {
        TouchHub::instance().reset_for_tests();
        TouchHub::instance().set_presentation(TouchPresentation{});
        TouchHub::instance().set_timing(350, 450);
    }
    // True means that the line was taken as a touch command, even when the reply is an error. The
    // preset text shows up in the comparison if no reply was written.
    std::string cmd(const std::string& line) {
        std::string reply = "untouched";
        EXPECT_TRUE(touch_tcp_command(line, reply)) << line;
        return reply;
    }
    TouchHub& hub = TouchHub::instance();
};

TEST_F(TouchCommands, LinesThatAreNotTouchCommandsAreLeftAlone) {
    // The text touch_ somewhere in a line is not enough: it must parse as a whole to an object
    // whose cmd is a string naming a touch command. Otherwise the result is false and the reply
    // stays as it was, so the caller can try another handler. An unknown name that starts with
    // touch_, such as touch_fly, is taken and answered with an error.
    const char* lines[] = {
        R"({"cmd":"read","note":"touch_me"})",
        R"({"cmd":"touch_status")",
        R"(["touch_status"])",
        R"({"cmd":"touch_status"} x)",
        R"(touch_)",
        R"({"cmd":"key_synths","x":"key_synth"})",
        R"({"cmd":5,"a":"touch_x"})",
    };
    for (const char* line : lines) {
        std::string reply = "untouched";
        EXPECT_FALSE(touch_tcp_command(line, reply)) << line;
        EXPECT_EQ(reply, "untouched");
    }
}

TEST_F(TouchCommands, StatusAfterStartUp) {
    // Blanks before the object and the line ending after it are accepted. The numbers are the
    // defaults that SetUp restores, a 960x640 drawable showing a 240x160 view.
    EXPECT_EQ(
        cmd(" {\"cmd\":\"touch_status\"}\r\n"),
        "{\"ok\":true,\"claims\":0,\"active_pointers\":0,\"script_pending\":0,\"script_clock\":false,"
        "\"events\":0,\"gestures\":0,\"synth_frames\":0,\"drawable\":[960,640],\"layout\":[0,0,960,640],"
        "\"view\":[240,160],\"margins\":[0,0,0,0],\"px_per_mm\":6.000,\"insets\":[0,0,0,0]}");
}

TEST_F(TouchCommands, ErrorsAndRejectedArguments) {
    const struct {
        const char* line;
        const char* reply;
    } rows[] = {
        {R"({"cmd":"touch_drag","points":[[1,2]]})", "touch_drag needs points:[[x,y],...] (>=2)"},
        {R"({"cmd":"touch_drag","points":[[1,2],[5]]})", "touch_drag point must be [x,y]"},
        {R"({"cmd":"touch_drag","points":"no"})", "touch_drag needs points:[[x,y],...] (>=2)"},
        {R"({"cmd":"touch_script","steps":{}})", "touch_script needs steps:[{f,phase,pointer,x,y}]"},
        {R"({"cmd":"touch_script","steps":[{"phase":"down"},{"phase":"press"}]})",
         "touch_script step needs phase down|move|up|cancel"},
        {R"({"cmd":"touch_script","steps":[5]})", "touch_script step needs phase down|move|up|cancel"},
        {R"({"cmd":"touch_fly"})", "unknown touch command"},
    };
    for (const auto& r : rows) EXPECT_EQ(cmd(r.line), json::error_reply(r.reply)) << r.line;
    // One script above has a valid first step before the bad one. Nothing may be queued from it:
    // steps are taken all together or not at all.
    EXPECT_FALSE(hub.script_active());
}

TEST_F(TouchCommands, TapLongPressAndMultiFingerScripts) {
    EXPECT_EQ(cmd(R"({"cmd":"touch_tap","x":120,"y":80})"), "{\"ok\":true,\"queued_steps\":2}");
    auto b = hub.drain(100, 1000);
    ASSERT_EQ(b.events.size(), 1u);
    // Each frame is drained in turn, as the emulator would. The extra drain at 105 ends the script
    // clock, so the next script starts from its own frame and time.
    for (uint64_t f = 101; f < 104; ++f) hub.drain(f, 0);
    b = hub.drain(104, 0);
    ASSERT_EQ(b.gestures.size(), 1u);
    EXPECT_EQ(b.gestures[0].kind, kGestureTap);
    EXPECT_EQ(b.gestures[0].source, kTouchTcp);
    EXPECT_EQ(b.gestures[0].duration_ms, 67u);
    hub.drain(105, 0);

    hub.set_timing(350, 650);
    EXPECT_EQ(cmd(R"({"cmd":"touch_long_press","x":10,"y":10})"), "{\"ok\":true,\"queued_steps\":2}");
    uint64_t long_press_frame = 0;
    bool tapped = false;
    // The press starts at frame 200. 38 frames are 636 ms, still under 650, and 39 are 653, so the
    // long press comes at frame 239. The lift that follows must not add a tap.
    for (uint64_t f = 200; f <= 245; ++f) {
        for (const Gesture& g : hub.drain(f, 0).gestures) {
            if (g.kind == kGestureLongPress) long_press_frame = f;
            if (g.kind == kGestureTap) tapped = true;
        }
    }
    EXPECT_EQ(long_press_frame, 239u);
    EXPECT_FALSE(tapped);

    EXPECT_EQ(cmd(R"({"cmd":"touch_two_finger_tap","x":50,"y":50})"), "{\"ok\":true,\"queued_steps\":4}");
    Gesture two{};
    // Keeps the last gesture seen. If none came, the kind check below is what fails.
    for (uint64_t f = 300; f < 306; ++f)
        for (const Gesture& g : hub.drain(f, 0).gestures) two = g;
    EXPECT_EQ(two.kind, kGestureTwoFingerTap);
    EXPECT_EQ(two.fingers, 2);
    EXPECT_EQ(two.pointer, 101);
    EXPECT_FLOAT_EQ(two.x, 62.f);
}

TEST_F(TouchCommands, DragDirectEventsAndPages) {
    // A frames_per_point of 0 acts as 1, so the three points fall on frames 10 to 12 and the added
    // up on 13. The third number in a point is ignored. With drawable space, x 300 gives view x
    // 75.
    EXPECT_EQ(cmd(R"({"cmd":"touch_drag","space":"drawable","pointer":5,"frames_per_point":0,)"
                  R"("points":[[100,100],[200,100,9],[300,100]]})"),
              "{\"ok\":true,\"queued_steps\":4}");
    std::vector<TouchEvent> events;
    for (uint64_t f = 10; f < 16; ++f)
        for (const TouchEvent& e : hub.drain(f, 0).events) events.push_back(e);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].frame, 11u);
    EXPECT_EQ(events[3].phase, kTouchUp);
    EXPECT_EQ(events[3].frame, 13u);
    EXPECT_FLOAT_EQ(events[3].vx, 75.f);
    EXPECT_EQ(events[3].pointer, 5);

    // Unlike the scripted commands, this takes effect at once and needs no drain. Coordinates are
    // in view pixels by default, and a point outside the view is kept: -4 becomes -16 drawable
    // with in_view false.
    EXPECT_EQ(cmd(R"({"cmd":"touch_down","x":-4,"y":8,"pointer":2})"), "{\"ok\":true}");
    EXPECT_EQ(cmd(R"({"cmd":"touch_back"})"), "{\"ok\":true}");
    // since is exclusive here: 4 returns event 5 onwards, and 5 returns an empty page that still
    // carries the totals.
    const std::string page = cmd(R"({"cmd":"touch_events","since":4,"limit":5})");
    EXPECT_NE(page.find("\"seq\":5,"), std::string::npos) << page;
    EXPECT_NE(page.find("\"pointer\":2,\"phase\":\"down\",\"source\":\"tcp\",\"dx\":-16.0,\"dy\":32.0,"
                        "\"vx\":-4.00,\"vy\":8.00,\"in_view\":false}"),
              std::string::npos)
        << page;
    EXPECT_EQ(cmd(R"({"cmd":"touch_events","since":5})"),
              "{\"ok\":true,\"total\":5,\"oldest\":1,\"newest\":5,\"events\":[]}");
    // The back command adds a gesture but no touch event, which is why the event total stays at 5.
    // No claim is set, so it also becomes a host action.
    const std::string gestures = cmd(R"({"cmd":"touch_gestures","since":0})");
    EXPECT_NE(gestures.find("\"kind\":\"back\""), std::string::npos) << gestures;
    EXPECT_EQ(hub.take_host_actions().size(), 1u);

    // An empty list of steps is valid and queues nothing, whereas steps that are not an array give
    // an error.
    EXPECT_EQ(cmd(R"({"cmd":"touch_script","steps":[]})"), "{\"ok\":true,\"queued_steps\":0}");
    EXPECT_EQ(cmd(R"({"cmd":"key_synth"})"), "{\"ok\":true,\"total\":0,\"samples\":[]}");
}

}  // namespace
}  // namespace tarnwick
