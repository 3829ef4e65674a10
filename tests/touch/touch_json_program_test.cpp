// The touch commands through the demo program's debug server, with
// coordinates at and beyond the edge of a 32-bit float. A coordinate that no
// finite float holds is refused with an error reply naming the field, and
// nothing of that request reaches the touch hub; a finite one that a float
// holds is taken, and whatever the hub's arithmetic makes of it (an infinity
// when it is scaled to the drawable) the replies stay valid JSON. Every reply
// here is checked against JSON's grammar.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "debug_session/debug_client.h"
#include "debug_session/demo_session_test.h"

using qmtest::member;

namespace {

// JSON's grammar (RFC 8259), nothing more lenient: no inf, nan, leading
// plus signs or bare control bytes in strings.
class StrictJson {
public:
    static bool valid(const std::string& text) {
        StrictJson p(text);
        p.blanks();
        if (!p.value(0)) return false;
        p.blanks();
        return p.pos_ == text.size();
    }

private:
    explicit StrictJson(const std::string& text) : s_(text) {}

    bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
    bool digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
    void blanks() {
        while (at(' ') || at('\t') || at('\n') || at('\r')) ++pos_;
    }
    bool word(const char* w) {
        const std::string t(w);
        if (s_.compare(pos_, t.size(), t) != 0) return false;
        pos_ += t.size();
        return true;
    }
    bool digits() {
        if (!digit()) return false;
        while (digit()) ++pos_;
        return true;
    }
    bool number() {
        if (at('-')) ++pos_;
        if (at('0'))
            ++pos_;
        else if (!digits())
            return false;
        if (at('.')) {
            ++pos_;
            if (!digits()) return false;
        }
        if (at('e') || at('E')) {
            ++pos_;
            if (at('+') || at('-')) ++pos_;
            if (!digits()) return false;
        }
        return true;
    }
    bool string() {
        if (!at('"')) return false;
        ++pos_;
        while (pos_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (pos_ >= s_.size()) return false;
            const char e = s_[pos_++];
            if (e == 'u') {
                for (int i = 0; i < 4; ++i, ++pos_)
                    if (pos_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[pos_])))
                        return false;
            } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                return false;
            }
        }
        return false;
    }
    bool value(int depth) {
        if (depth > 64) return false;
        if (at('{')) {
            ++pos_;
            blanks();
            if (at('}')) return ++pos_, true;
            for (;;) {
                blanks();
                if (!string()) return false;
                blanks();
                if (!at(':')) return false;
                ++pos_;
                blanks();
                if (!value(depth + 1)) return false;
                blanks();
                if (at('}')) return ++pos_, true;
                if (!at(',')) return false;
                ++pos_;
            }
        }
        if (at('[')) {
            ++pos_;
            blanks();
            if (at(']')) return ++pos_, true;
            for (;;) {
                blanks();
                if (!value(depth + 1)) return false;
                blanks();
                if (at(']')) return ++pos_, true;
                if (!at(',')) return false;
                ++pos_;
            }
        }
        if (at('"')) return string();
        if (at('t')) return word("true");
        if (at('f')) return word("false");
        if (at('n')) return word("null");
        return number();
    }

    const std::string& s_;
    size_t pos_ = 0;
};

TEST(StrictJsonCheck, KnowsJsonFromWhatIsNot) {
    for (const char* ok : {R"({"a":[1,-0.5,2e10,true,false,null,"x\n\u00e9"],"b":{}})", "[]", "0"})
        EXPECT_TRUE(StrictJson::valid(ok)) << ok;
    for (const char* bad : {R"({"dx":inf})", R"({"dx":-inf})", R"({"dx":nan})", R"({"a":1,})", R"({"a":01})",
                            R"({"a":+1})", R"({"a":1.})", "{", R"({"a":1}x)"})
        EXPECT_FALSE(StrictJson::valid(bad)) << bad;
}

class TouchJson : public qmtest::DemoSessionTest {
protected:
    // Every reply is valid JSON.
    std::string ask(const std::string& line) override {
        const std::string reply = client_->ask(line);
        EXPECT_FALSE(reply.empty()) << "no reply to " << line;
        EXPECT_TRUE(StrictJson::valid(reply)) << line << "\n -> " << reply;
        return reply;
    }
    // The hub holds nothing: no event, no gesture, no script step, no finger.
    void expect_hub_empty() {
        const std::string status = ask(R"({"cmd":"touch_status"})");
        EXPECT_EQ(member(status, "events"), "0") << status;
        EXPECT_EQ(member(status, "gestures"), "0") << status;
        EXPECT_EQ(member(status, "script_pending"), "0") << status;
        EXPECT_EQ(member(status, "active_pointers"), "0") << status;
        EXPECT_EQ(ask(R"({"cmd":"touch_events"})"),
                  R"({"ok":true,"total":0,"oldest":0,"newest":0,"events":[]})");
    }
};

std::string refusal(const std::string& field, const std::string& got) {
    return R"({"ok":false,"error":")" + field + " must be a finite number that fits a 32-bit float, got " +
           got + "\"}";
}

}  // namespace

// Beyond a float's range, in every place a request gives a coordinate: an
// error naming the field, and the hub stays empty, through frames too.
TEST_F(TouchJson, ACoordinateNoFloatHoldsIsRefusedByName) {
    const struct {
        const char* text;
        const char* shown;
    } values[] = {{"1e308", "1e+308"},   {"-1e308", "-1e+308"},
                  {"3.5e38", "3.5e+38"}, {"-3.5e38", "-3.5e+38"},
                  {"1e39", "1e+39"},     {"1e400", "a number beyond a double's range"}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.text);
        const std::string n = v.text;
        const struct {
            std::string line;
            std::string field;
        } cases[] = {
            {R"({"cmd":"touch_down","x":)" + n + R"(,"y":5,"pointer":1})", "touch_down: x"},
            {R"({"cmd":"touch_down","x":5,"y":)" + n + R"(,"pointer":1})", "touch_down: y"},
            {R"({"cmd":"touch_move","x":)" + n + R"(,"y":5,"pointer":1})", "touch_move: x"},
            {R"({"cmd":"touch_up","x":5,"y":)" + n + R"(,"pointer":1})", "touch_up: y"},
            {R"({"cmd":"touch_cancel","x":)" + n + R"(,"y":5})", "touch_cancel: x"},
            {R"({"cmd":"touch_down","space":"drawable","x":)" + n + R"(,"y":5})", "touch_down: x"},
            {R"({"cmd":"touch_tap","x":)" + n + R"(,"y":5})", "touch_tap: x"},
            {R"({"cmd":"touch_tap","x":5,"y":)" + n + "}", "touch_tap: y"},
            {R"({"cmd":"touch_long_press","x":)" + n + R"(,"y":5})", "touch_long_press: x"},
            {R"({"cmd":"touch_two_finger_tap","x":5,"y":)" + n + "}", "touch_two_finger_tap: y"},
            {R"({"cmd":"touch_three_finger_tap","x":)" + n + R"(,"y":5})", "touch_three_finger_tap: x"},
            {R"({"cmd":"touch_drag","points":[[)" + n + R"(,5],[10,5]]})", "touch_drag: points[0][0]"},
            {R"({"cmd":"touch_drag","points":[[1,5],[10,5],[20,)" + n + "]]}", "touch_drag: points[2][1]"},
            {R"({"cmd":"touch_script","steps":[{"f":0,"phase":"down","x":)" + n + R"(,"y":5}]})",
             "touch_script: steps[0].x"},
            {R"({"cmd":"touch_script","steps":[{"f":0,"phase":"down","x":1,"y":1},)"
             R"({"f":1,"phase":"move","x":2,"y":)" +
                 n + R"(},{"f":2,"phase":"up","x":3,"y":1}]})",
             "touch_script: steps[1].y"},
        };
        for (const auto& c : cases) EXPECT_EQ(ask(c.line), refusal(c.field, v.shown)) << c.line;
        expect_hub_empty();
    }
    // Frames pass: no refused script or sample plays in them.
    EXPECT_EQ(member(ask(R"({"cmd":"run_frames","n":10})"), "ok"), "true");
    expect_hub_empty();
    ask(R"({"cmd":"touch_gestures"})");
    ask(R"({"cmd":"key_synth"})");
}

// Finite coordinates a float holds, to its edge, are taken; the view space's
// scale to the drawable overflows them into infinities, and a stroke from one
// edge to the other has an infinite speed, yet every reply stays JSON (an
// infinity is shown as null).
TEST_F(TouchJson, ACoordinateAtAFloatsEdgeIsTakenAndRepliesStayJson) {
    EXPECT_EQ(ask(R"({"cmd":"touch_down","x":3e38,"y":5,"pointer":1})"), R"({"ok":true})");
    EXPECT_EQ(ask(R"({"cmd":"touch_move","x":-3.4e38,"y":5,"pointer":1})"), R"({"ok":true})");
    EXPECT_EQ(ask(R"({"cmd":"touch_up","x":3.4e38,"y":-3.4e38,"pointer":1})"), R"({"ok":true})");
    // A queued script replaces one still pending: each plays out first.
    EXPECT_EQ(ask(R"({"cmd":"touch_tap","x":3.4e38,"y":3e38})"), R"({"ok":true,"queued_steps":2})");
    ask(R"({"cmd":"run_frames","n":8})");
    EXPECT_EQ(ask(R"({"cmd":"touch_drag","points":[[-3.4e38,5],[3.4e38,5],[-3.4e38,5]]})"),
              R"({"ok":true,"queued_steps":4})");
    ask(R"({"cmd":"run_frames","n":8})");
    EXPECT_EQ(
        ask(R"({"cmd":"touch_script","space":"drawable","steps":[{"f":0,"phase":"down","x":3.4e38,"y":5},)"
            R"({"f":1,"phase":"move","x":-3.4e38,"y":-3.4e38},{"f":2,"phase":"up","x":1,"y":1}]})"),
        R"({"ok":true,"queued_steps":3})");
    ask(R"({"cmd":"run_frames","n":8})");
    EXPECT_EQ(ask(R"({"cmd":"touch_three_finger_tap","x":3.4e38,"y":5})"), R"({"ok":true,"queued_steps":6})");
    ask(R"({"cmd":"run_frames","n":8})");

    const std::string status = ask(R"({"cmd":"touch_status"})");
    EXPECT_EQ(member(status, "script_pending"), "0") << status;
    EXPECT_EQ(member(status, "events"), "18") << status;
    const std::string events = ask(R"({"cmd":"touch_events"})");
    // The view point scaled to the drawable overflowed, and the drawable
    // point scaled to the view: shown as null.
    EXPECT_NE(events.find(R"("phase":"down","source":"tcp","dx":null,"dy":20.0,"vx":300000000)"),
              std::string::npos)
        << events;
    EXPECT_NE(events.find(R"("phase":"down","source":"tcp","dx":339999995)"), std::string::npos) << events;
    EXPECT_NE(events.find(R"(,"vx":null,"vy":1.25,"in_view":false})"), std::string::npos) << events;
    const std::string gestures = ask(R"({"cmd":"touch_gestures"})");
    EXPECT_NE(gestures.find(R"("kind":)"), std::string::npos) << gestures;
    ask(R"({"cmd":"touch_events","since":5,"limit":3})");
    ask(R"({"cmd":"touch_gestures","since":1,"limit":2})");
    ask(R"({"cmd":"key_synth"})");
    // The server goes on answering as before.
    EXPECT_EQ(ask(R"({"cmd":"ping"})"), R"({"ok":true,"who":"tarnwick_native"})");
}
