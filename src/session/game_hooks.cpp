/*
 * Once a frame, at VBlank start, this passes the host or replayed keys to the bus, drains the
 * touch hub so the game's handler can press more keys, and then records the merged result when
 * asked to. install() hands the runtime closures over the object, which must stay alive while they
 * are set. Key masks are active low: 0x3FF means nothing pressed, a cleared bit a held key.
 */
#include "session/game_hooks.h"

#include "gba/bus.h"
#include "gba/ppu.h"
#include "host/host_window.h"
#include "host/touch_hub.h"
#include "runtime/runtime_host.h"
#include "session/input_trace.h"

namespace tarnwick {

GameFrameInfo game_frame_info(const gba::GbaBus& bus, const gba::GbaPpu& ppu) {
    GameFrameInfo info;
    info.frame = ppu.frame_count;
    info.margin_left = ppu.margin_left;
    info.margin_right = ppu.margin_right;
    info.margin_top = ppu.margin_top;
    info.margin_bottom = ppu.margin_bottom;
    info.view_width = 240 + ppu.margin_left + ppu.margin_right;
    info.view_height = 160 + ppu.margin_top + ppu.margin_bottom;
    info.io_regs = bus.io.regs;
    info.io_bytes = sizeof bus.io.regs;
    return info;
}

void publish_view_presentation(const gba::GbaPpu& ppu) {
    const int32_t w = static_cast<int32_t>(240 + ppu.margin_left + ppu.margin_right);
    const int32_t h = static_cast<int32_t>(160 + ppu.margin_top + ppu.margin_bottom);
    TouchPresentation p;
    // Layout equals drawable, so the view has no border: without margins both are 960 by 640.
    p.drawable_w = p.layout_w = 4 * w;
    p.drawable_h = p.layout_h = 4 * h;
    p.layout_x = p.layout_y = 0;
    p.layout_scale = 4;
    p.view_w = w;
    p.view_h = h;
    p.margin_left = ppu.margin_left;
    p.margin_right = ppu.margin_right;
    p.margin_top = ppu.margin_top;
    p.margin_bottom = ppu.margin_bottom;
    p.px_per_mm = 16.0f;
    TouchHub::instance().set_presentation(p);
}

GameFrameHooks::GameFrameHooks(gba::GbaBus& bus, gba::GbaPpu& ppu, const RunOptions& options)
    : bus_(bus), ppu_(ppu), on_frame_start_(options.on_frame_start), touch_handler_(options.touch_handler) {}

GameFrameHooks::~GameFrameHooks() {
    // The hooks hold this object's address and must not outlive it. If install() never ran, the
    // runtime's hooks are not touched.
    if (!installed_) return;
    runtime_set_frame_start_hook({});
    runtime_set_vblank_input_hook({});
}

void GameFrameHooks::install() {
    installed_ = true;
    if (on_frame_start_) {
        runtime_set_frame_start_hook([this] { notify_frame_start(); });
        notify_frame_start();
    }
    if (touch_handler_) publish_view_presentation(ppu_);
    runtime_set_vblank_input_hook([this] {
        latch_keys();
        if (each_frame_) each_frame_();
    });
}

void GameFrameHooks::serve_each_frame(std::function<void()> work) {
    each_frame_ = std::move(work);
}

void GameFrameHooks::attach_window(const HostWindow* window) {
    window_ = window;
    // Keys still held for a closed window are dropped, or the next latch would press them.
    if (!window_) held_keys_.reset();
}

bool GameFrameHooks::window_registered() const {
    // A window with a game touch policy is in touch mode and publishes its
    // presentation with every present.
    return window_ && window_->is_open();
}

void GameFrameHooks::hold_host_keys(uint16_t keys) {
    // The optional keeps 0 (all ten keys down) apart from no new keys. Of several calls between
    // two latches, the last one counts.
    held_keys_ = static_cast<uint16_t>(keys & 0x3FF);
}

void GameFrameHooks::notify_frame_start() const {
    if (on_frame_start_) on_frame_start_(game_frame_info(bus_, ppu_));
}

void GameFrameHooks::view_changed() const {
    if (touch_handler_ && !window_registered()) publish_view_presentation(ppu_);
}

void GameFrameHooks::latch_keys() {
    const uint64_t frame = ppu_.frame_count;
    // Replay wins over held host keys. With neither, no host keys are written and the bus keeps
    // what it had.
    if (input_replay_active()) {
        replay_input_step(bus_, frame);
    } else if (held_keys_) {
        bus_.io.set_keyinput(*held_keys_);
        held_keys_.reset();
    }
    // Runs after the host keys, which the handler is shown, and before the record, which reads
    // both key sets from the bus.
    synthesize_touch_keys();
    // Only a windowed session records: its keys come from the host.
    if (window_ && input_record_active()) record_input_step(bus_, frame);
}

uint16_t GameFrameHooks::synthesize_touch_keys() {
    TouchHub& hub = TouchHub::instance();
    const uint64_t frame = ppu_.frame_count;
    // The hub is drained every frame, also for a game without a touch
    // policy: scripted and injected touches then still play, get their
    // frame numbers and show in the histories.
    const TouchFrameBatch batch = hub.drain(frame, touch_clock_ms());
    const uint16_t host = bus_.io.host_keys & 0x3FF;
    uint16_t synth = 0x3FF;
    // No handler during replay: the trace already holds host and touch keys merged, so live
    // touches would add presses the recording lacks.
    if (touch_handler_ && !input_replay_active()) {
        const TouchPresentation p = hub.presentation();
        GameTouchFrame t;
        t.frame = frame;
        t.clock_ms = batch.clock_ms;
        t.host_keys = host;
        t.view_w = p.view_w;
        t.view_h = p.view_h;
        t.margin_left = ppu_.margin_left;
        t.margin_right = ppu_.margin_right;
        t.margin_top = ppu_.margin_top;
        t.margin_bottom = ppu_.margin_bottom;
        t.drawable_w = p.drawable_w;
        t.drawable_h = p.drawable_h;
        t.layout_x = p.layout_x;
        t.layout_y = p.layout_y;
        t.layout_w = p.layout_w;
        t.layout_h = p.layout_h;
        t.layout_scale = p.layout_scale;
        t.px_per_mm = p.px_per_mm;
        // Converts drawable to view pixels per mm: view 240, layout 960 and 16 per mm give 240 *
        // 16 / 960 = 4. Without a layout width, which would divide by zero, a fourfold layout is
        // assumed.
        t.view_px_per_mm = p.layout_w >= 1
                               ? static_cast<float>(p.view_w) * p.px_per_mm / static_cast<float>(p.layout_w)
                               : p.px_per_mm * 0.25f;
        t.inset_left = p.inset_left;
        t.inset_top = p.inset_top;
        t.inset_right = p.inset_right;
        t.inset_bottom = p.inset_bottom;
        t.touch_pad_visible = window_ && window_->touch_pad_visible();
        // These pointers lead into batch, so they are valid only until this function returns.
        t.events = batch.events.data();
        t.event_count = batch.events.size();
        t.gestures = batch.gestures.data();
        t.gesture_count = batch.gestures.size();
        t.points = batch.points.data();
        t.point_count = batch.points.size();
        synth = touch_handler_(t) & 0x3FF;
    }
    // Written every frame, even as 0x3FF, so that keys touch pressed in an earlier frame are let
    // go.
    bus_.io.set_synthesized_keyinput(synth);
    KeySynthSample sample;
    sample.frame = frame;
    sample.host = host;
    sample.synth = synth;
    // Either side can press a key by clearing its bit: 0x3FE & 0x3F7 = 0x3F6.
    sample.composed = static_cast<uint16_t>(host & synth);
    hub.record_key_synth(sample);
    return synth;
}

}  // namespace tarnwick
