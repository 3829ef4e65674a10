// Demo input: for unattended headless runs the session presses the game's
// keys itself on a fixed schedule over the PPU frame number
// (TARNWICK_DEMO_INPUT picks the pattern, TARNWICK_BOSS_STRATEGY the late
// phase of "campaign-clear"). Nothing is read back from the game.
#pragma once

#include <cstdint>
#include <string>

namespace gba {
class GbaBus;
}

namespace tarnwick {

struct DemoInput {
    // An active plan whose name is none of the patterns presses the menu keys.
    enum class Pattern {
        menu,
        walk,
        campaign,
        campaign_combat,
        campaign_traverse,
        campaign_safe,
        campaign_clear
    };
    bool active = false;
    Pattern pattern = Pattern::menu;
    std::string boss_strategy = "golem_attempt";
    uint64_t last_frame = UINT64_MAX;
};

// The plan for a pattern name and a strategy (null for the default).
DemoInput make_demo_input(const std::string& pattern, const char* strategy);
// From TARNWICK_DEMO_INPUT and TARNWICK_BOSS_STRATEGY; inactive when the
// pattern variable is unset or empty.
DemoInput demo_input_from_environment();
// The pressed keys (active high) at frame f.
uint16_t demo_pressed_keys(const DemoInput& demo, uint64_t f);
// Writes the keys when the frame changed since the last step.
void demo_input_step(DemoInput& demo, gba::GbaBus& bus, uint64_t f);

}  // namespace tarnwick
