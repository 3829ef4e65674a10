// The runtime's per-frame hooks of a session: the game's frame-start
// callback, and the key latch at every VBlank start, where the host keys,
// the input trace (replay and record) and the keys synthesised from touch
// reach the guest's KEYINPUT. Keys change only there, so a replayed trace
// gives the guest the same keys at the same point of every frame as the
// recorded run did.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "session/run_options.h"

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace tarnwick {

class HostWindow;

// The current frame's geometry and I/O registers, as the game's frame-start
// callback sees them.
GameFrameInfo game_frame_info(const gba::GbaBus& bus, const gba::GbaPpu& ppu);

// Gives the touch hub the game view filling a drawable four times its size,
// for as long as no window publishes a presentation of its own.
void publish_view_presentation(const gba::GbaPpu& ppu);

class GameFrameHooks {
public:
    GameFrameHooks(gba::GbaBus& bus, gba::GbaPpu& ppu, const RunOptions& options);
    ~GameFrameHooks();
    GameFrameHooks(const GameFrameHooks&) = delete;
    GameFrameHooks& operator=(const GameFrameHooks&) = delete;

    // Installs the frame-start hook (when the game has a callback, which is
    // then called once at once) and the key latch as the VBlank-input hook;
    // with a touch handler, the hub gets the view's presentation first. The
    // hooks are removed again when this object goes.
    void install();

    // The open game window (null once it closes): its host keys reach the
    // guest through the latch, and its touch pad and presentation are used.
    void attach_window(const HostWindow* window);
    // True while an open window publishes the touch presentation itself.
    bool window_registered() const;

    // The host keys of the latest pump; the guest sees them from the next
    // key latch on.
    void hold_host_keys(uint16_t keys);

    // Calls the game's frame-start callback, when it has one.
    void notify_frame_start() const;
    // After the view changed size: the touch hub's presentation, when the
    // game takes touch and no window gives one, then the frame-start callback.
    void view_changed() const;

    // Work the session does once a frame on the guest's thread, right after
    // the key latch (the battery save's periodic flush).
    void serve_each_frame(std::function<void()> work);

    // The VBlank-input hook: host keys or the replayed keys, then the keys
    // synthesised from touch, then the input record.
    void latch_keys();
    // Drains the touch hub for this frame and lets the game's touch handler
    // press keys (none while input replay runs); returns the synthesised keys.
    uint16_t synthesize_touch_keys();

private:
    gba::GbaBus& bus_;
    gba::GbaPpu& ppu_;
    void (*on_frame_start_)(const GameFrameInfo&);
    uint16_t (*touch_handler_)(const GameTouchFrame&);
    const HostWindow* window_ = nullptr;
    std::optional<uint16_t> held_keys_;
    std::function<void()> each_frame_;
    bool installed_ = false;
};

}  // namespace tarnwick
