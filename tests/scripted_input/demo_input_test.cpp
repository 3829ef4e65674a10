// The demo input schedules at the frames where they change.
#include "session/demo_input.h"

#include <gtest/gtest.h>

using tarnwick::demo_pressed_keys;
using tarnwick::make_demo_input;

// Builds a demo input from a pattern and an optional strategy, asks it for the keys pressed at one
// frame, and compares them with the expected key register. Each case builds its own input and
// queries a single frame, so the expected value cannot depend on earlier frames having been asked
// for.
TEST(DemoInput, SchedulesAtTheirEdges) {
    struct Case {
        const char* pattern;
        const char* strategy;
        uint64_t frame;
        uint16_t keyinput;  // active low, as the machine sees it
    };
    // A cleared bit is a held key. The walk cases at 0 and 2 differ only in bit 0, so A is
    // released while Right stays down.
    const Case cases[] = {
        {"walk", nullptr, 0, 0x3EE},           {"walk", nullptr, 2, 0x3EF},
        {"walk", nullptr, 180, 0x37E},         {"walk", nullptr, 182, 0x37F},
        {"walk", nullptr, 9000, 0x3DE},        // (9000 / 180) mod 4 = 2: Left, and A
        {"campaign", nullptr, 8999, 0x3FF},    // menu: 8999 / 6 is odd
        {"campaign", nullptr, 8988, 0x3EF},    // menu: kButtons[(8988 / 12) mod 12], Right
        {"campaign", nullptr, 9000, 0x3EE},    {"nonsense", nullptr, 6, 0x3FF},
        {"nonsense", nullptr, 12, 0x3FE},      {"nonsense", nullptr, 0, 0x3F7},
        {"nonsense", nullptr, 30000, 0x3FE},   {"campaign-clear", nullptr, 14518, 0x3FE},
        {"campaign-clear", nullptr, 20000, 0x3EF},
        {"campaign-clear", nullptr, 20054, 0x3FE},
        {"campaign-clear", nullptr, 24320, 0x3EF},
        {"campaign-clear", nullptr, 9000, 0x3ED},  // as campaign-safe: Right, B
        {"campaign-clear", "stand_fire", 14500, 0x3FD},
        {"campaign-clear", "retreat_jump_fire", 14518, 0x3DE},
        {"campaign-clear", "charge_jump", 14530, 0x3FC},
        {"campaign-clear", "saber_charge_jump", 14572, 0x3FF},
        {"campaign-clear", "something else", 14518, 0x3EE},
        {"campaign-combat", nullptr, 9030, 0x1EE},
        {"campaign-traverse", nullptr, 9074, 0x1EF},
        {"campaign-safe", nullptr, 9018, 0x3EE},
    };
    for (const Case& c : cases) {
        const auto demo = make_demo_input(c.pattern, c.strategy);
        // The XOR flips the ten key bits from pressed-high to active low: A and Right, 0x011,
        // become 0x3EE.
        EXPECT_EQ(demo_pressed_keys(demo, c.frame) ^ 0x3FF, c.keyinput)
            << c.pattern << " " << (c.strategy ? c.strategy : "") << " frame " << c.frame;
    }
}
