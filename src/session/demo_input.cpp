/*
 * Produces scripted key presses from the frame number, so the same pattern, strategy and frame
 * give the same keys. make_demo_input picks the pattern by name, demo_pressed_keys turns a frame
 * into a mask with a set bit for each pressed key, and demo_input_step writes that mask to the bus
 * once per new frame. The campaign patterns begin with menu presses until kCampaignStart, and
 * campaign-clear goes over to a boss strategy at kBossStart.
 */
#include "session/demo_input.h"

#include <cstdlib>

#include "gba/bus.h"

namespace tarnwick {

namespace {

constexpr uint16_t kA = 0x001, kB = 0x002, kStart = 0x008, kRight = 0x010, kLeft = 0x020, kUp = 0x040,
                   kDown = 0x080, kR = 0x100, kL = 0x200;
constexpr uint16_t kDirs[4] = {kRight, kDown, kLeft, kUp};
constexpr uint16_t kButtons[12] = {kStart, kA, kA, kDown, kA, kRight, kB, kA, kLeft, kA, kUp, kB};
constexpr uint64_t kCampaignStart = 9000;
constexpr uint64_t kBossStart = 14500;

// Each entry is held for six frames and released for six, so repeated entries arrive as separate
// presses. Frame 40 falls in an even group (40 / 6 = 6) and picks entry 3, kDown.
uint16_t menu(uint64_t f) {
    if ((f / 6) % 2 == 1) return 0;
    return kButtons[(f / 12) % 12];
}

uint16_t walk(uint64_t t) {
    return static_cast<uint16_t>(kDirs[(t / 180) % 4] | (t % 60 < 2 ? kA : 0));
}

uint16_t safe(uint64_t t) {
    uint16_t p = kRight;
    if (t % 10 < 3) p |= kB;
    if (t % 120 >= 18 && t % 120 < 50) p |= kA;
    return p;
}

uint16_t saber_jump(uint64_t r) {
    if (r < 18 || r >= 50) return 0;
    return static_cast<uint16_t>(kA | (r >= 30 && r < 38 ? kR : 0));
}

// Takes the absolute frame, and its thresholds are absolute too, so moving kBossStart does not
// shift them. A frame below kBossStart would wrap the unsigned subtraction; demo_pressed_keys does
// not pass one.
uint16_t golem_attempt(uint64_t f) {
    if (f < 20000) return saber_jump((f - kBossStart) % 120);
    if (f < 20054) return kRight;
    if (f < 20700) return (f - 20054) % 12 < 4 ? kA : 0;
    if (f < 24200) return saber_jump((f - 20700) % 120);
    if (f < 24320) return (f - 24200) % 12 < 4 ? kA : 0;
    const uint64_t u = f - 24320;
    uint16_t p = 0;
    if (u < 70) p |= kRight;
    if (u >= 50 && u % 12 < 4) p |= kB;
    if (u % 120 >= 18 && u % 120 < 50) p |= kA;
    return p;
}

uint16_t boss(const std::string& strategy, uint64_t f) {
    const uint64_t t = f - kBossStart;
    const uint64_t r = t % 120;
    const bool fire = t % 10 < 3;
    const bool jump = r >= 18 && r < 50;
    if (strategy == "stand_fire") return fire ? kB : 0;
    if (strategy == "jump_fire") return static_cast<uint16_t>((fire ? kB : 0) | (jump ? kA : 0));
    if (strategy == "retreat_jump_fire")
        return static_cast<uint16_t>((t < 180 ? kLeft : 0) | (fire ? kB : 0) | (jump ? kA : 0));
    if (strategy == "jump_slash") {
        if (!jump) return 0;
        return static_cast<uint16_t>(kA | (r >= 30 && r < 36 ? kB : 0));
    }
    if (strategy == "charge_jump") {
        if (r >= 72) return 0;
        return static_cast<uint16_t>(kB | (r >= 30 && r < 66 ? kA : 0));
    }
    if (strategy == "saber_jump") return saber_jump(r);
    if (strategy == "saber_charge_jump") {
        if (r >= 72) return 0;
        return static_cast<uint16_t>(kR | (r >= 30 && r < 66 ? kA : 0));
    }
    if (strategy == "golem_attempt") return golem_attempt(f);
    // An unrecognised strategy plays safe with the count restarted: frame 14500 gives t = 0 here,
    // where campaign-safe has 5500.
    return safe(t);
}

}  // namespace

DemoInput make_demo_input(const std::string& pattern, const char* strategy) {
    using Pattern = DemoInput::Pattern;
    static constexpr struct {
        const char* name;
        Pattern pattern;
    } kPatterns[] = {
        {"walk", Pattern::walk},
        {"campaign", Pattern::campaign},
        {"campaign-combat", Pattern::campaign_combat},
        {"campaign-traverse", Pattern::campaign_traverse},
        {"campaign-safe", Pattern::campaign_safe},
        {"campaign-clear", Pattern::campaign_clear},
    };
    DemoInput d;
    d.active = !pattern.empty();
    for (const auto& p : kPatterns) {
        // A name not in the table leaves the default pattern, yet the input is active all the
        // same.
        if (pattern == p.name) d.pattern = p.pattern;
    }
    if (strategy) d.boss_strategy = strategy;
    return d;
}

DemoInput demo_input_from_environment() {
    const char* pattern = std::getenv("TARNWICK_DEMO_INPUT");
    return make_demo_input(pattern ? pattern : "", std::getenv("TARNWICK_BOSS_STRATEGY"));
}

uint16_t demo_pressed_keys(const DemoInput& d, uint64_t f) {
    using Pattern = DemoInput::Pattern;
    if (d.pattern == Pattern::walk) return walk(f);
    // This test has to come before the subtraction: past it f is at least kCampaignStart, so t
    // cannot wrap.
    if (d.pattern == Pattern::menu || f < kCampaignStart) return menu(f);
    const uint64_t t = f - kCampaignStart;
    if (d.pattern == Pattern::campaign) return walk(t);
    if (d.pattern == Pattern::campaign_combat) {
        uint16_t p = kRight;
        if (t % 12 < 3) p |= kB;
        const uint64_t r = t % 180;
        if (r < 50) p |= kL;
        if (r >= 30 && r < 40) p |= kA;
        return p;
    }
    if (d.pattern == Pattern::campaign_traverse) {
        uint16_t p = kRight;
        if (t % 10 < 3) p |= kB;
        const uint64_t r = t % 120;
        if (r < 75) p |= kL;
        if (r >= 18 && r < 50) p |= kA;
        return p;
    }
    if (d.pattern == Pattern::campaign_safe || f < kBossStart) return safe(t);
    return boss(d.boss_strategy, f);
}

void demo_input_step(DemoInput& d, gba::GbaBus& bus, uint64_t f) {
    if (!d.active || f == d.last_frame) return;
    // KEYINPUT reads 0 for a pressed key, so the ten key bits are flipped: kA alone, 0x001,
    // becomes 0x3FE, and no keys give 0x3FF.
    bus.io.set_keyinput(static_cast<uint16_t>(demo_pressed_keys(d, f) ^ 0x3FF));
    d.last_frame = f;
}

}  // namespace tarnwick
