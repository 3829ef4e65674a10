// The assist script's text: valid lists and the entries that stop the start.
#include "session/assist_script.h"

#include <gtest/gtest.h>

using tarnwick::AssistScriptEvent;
using tarnwick::parse_assist_script;

// Parses semicolon-separated lists of pump:action entries and checks the resulting events, then
// checks that each malformed list fails and hands back the offending entry through the same
// string.
TEST(AssistScript, ValidAndInvalidEntries) {
    std::vector<AssistScriptEvent> events;
    std::string bad;
    ASSERT_TRUE(parse_assist_script("10:fast_on;40:fast_off;", events, bad));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].pump, 40u);
    EXPECT_EQ(events[1].kind, AssistScriptEvent::fast_off);
    // Two entries may share a pump, here 3, but a later one may not go lower.
    ASSERT_TRUE(parse_assist_script("3:save10;3:load1;9:rewind", events, bad));
    EXPECT_EQ(events[0].slot, 10);
    EXPECT_EQ(events[1].kind, AssistScriptEvent::load);
    EXPECT_EQ(events[2].action, "rewind");

    // "20:rewind;10:rewind" blames "10:rewind", since 10 falls below 20; an empty entry between
    // semicolons reports "".
    const struct {
        const char* text;
        const char* entry;
    } invalid[] = {
        {"10:save0", "10:save0"}, {"10:save3x", "10:save3x"}, {"0:rewind", "0:rewind"},
        {"abc:rewind", "abc:rewind"}, {"20:rewind;10:rewind", "10:rewind"}, {"10:save11", "10:save11"},
        {"10;fast_on", "10"}, {"5:rewind;;6:rewind", ""}, {"5:jump", "5:jump"}, {"+5:rewind", "+5:rewind"},
    };
    for (const auto& c : invalid) {
        EXPECT_FALSE(parse_assist_script(c.text, events, bad)) << c.text;
        EXPECT_EQ(bad, c.entry) << c.text;
    }
}
