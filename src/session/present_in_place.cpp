/*
 * Takes one finished guest frame through the host: picture, sound, host actions and pacing, in
 * that order, with a time mark after each stage when timing is on. The marks go to FramePhaseRing,
 * which works out durations and keeps the newest ones until dump_csv writes them. The ring stays
 * off until configure gets a path. The result of present_in_place is true when the quit or the
 * unwind-after-load flag is set.
 */
#include "session/present_in_place.h"

#include <chrono>
#include <cstdio>

#include "gba/audio.h"
#include "gba/bus.h"
#include "gba/mod_audio.h"
#include "gba/ppu.h"
#include "session/session_host.h"

namespace tarnwick {

void FramePhaseRing::configure(std::string path) {
    path_ = std::move(path);
    // An empty path leaves no slots at all; record and dump_csv test enabled() before they index,
    // so the empty vector is not touched.
    entries_.assign(path_.empty() ? 0 : kCapacity, FramePhaseEntry{});
    count_ = 0;
    last_end_ = 0;
    last_compile_ = 0;
}

uint64_t FramePhaseRing::now_ns() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void FramePhaseRing::record(uint64_t frame, uint64_t t_start, uint64_t t_render, uint64_t t_present,
                            uint64_t t_audio, uint64_t t_pump, uint64_t t_end) {
    if (!enabled()) return;
    auto us = [](uint64_t from, uint64_t to) -> uint32_t {
        // A mark that is not later than the one before gives 0 instead of a wrapped unsigned
        // difference. Whole microseconds only: 1,999 ns counts as 1.
        return to > from ? static_cast<uint32_t>((to - from) / 1000) : 0;
    };
    FramePhaseEntry e;
    e.frame = frame;
    // The guest's share is the gap between the previous record's end and this start, so the first
    // record after configure gets 0.
    e.guest_us =
        (last_end_ != 0 && last_end_ < t_start) ? static_cast<uint32_t>((t_start - last_end_) / 1000) : 0;
    e.render_us = us(t_start, t_render);
    e.present_us = us(t_render, t_present);
    e.audio_us = us(t_present, t_audio);
    e.pump_us = us(t_audio, t_pump);
    e.pacer_us = us(t_pump, t_end);
    e.compile_us = 0;  // this build compiles no guest code on the game thread
    last_end_ = t_end;
    // The mask works as a modulo because kCapacity is a power of two: with count_ at 16,384 the
    // entry goes to slot 0, over the oldest one. count_ itself keeps growing.
    entries_[count_ & (kCapacity - 1)] = e;
    ++count_;
}

uint64_t FramePhaseRing::dump_csv() const {
    if (!enabled() || count_ == 0) return 0;
    std::FILE* f = std::fopen(path_.c_str(), "w");
    if (!f) return 0;
    std::fprintf(f, "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us\n");
    const uint64_t n = count_ < kCapacity ? count_ : kCapacity;
    for (uint64_t i = 0; i < n; ++i) {
        // Rows go out oldest first. With count_ at 16,390, n is 16,384 and the first index is 6,
        // the oldest entry left; before the ring is full, count_ - n is 0.
        const FramePhaseEntry& e = entries_[(i + count_ - n) & (kCapacity - 1)];
        std::fprintf(f, "%llu,%u,%u,%u,%u,%u,%u,%u\n", static_cast<unsigned long long>(e.frame), e.guest_us,
                     e.render_us, e.present_us, e.audio_us, e.pump_us, e.pacer_us, e.compile_us);
    }
    std::fclose(f);
    std::fprintf(stderr, "[frame-phase] dumped %llu frames -> %s\n", static_cast<unsigned long long>(n),
                 path_.c_str());
    return n;
}

void refresh_frame_buffer(SessionHost& s, bool view_changed) {
    const gba::GbaBus& bus = s.bus;
    // A frame latched before the view changed has the old size.
    s.ppu.current_frame(s.frame_buffer, bus.io.regs, bus.vram, bus.oam, bus.palette, !view_changed);
}

bool present_in_place(SessionHost& s) {
    const uint64_t frame = s.ppu.frame_count;
    if (frame == s.last_presented_frame) return s.quit;
    const bool timing = s.phase_ring.enabled();
    uint64_t t_start = 0, t_render = 0, t_present = 0, t_audio = 0, t_pump = 0;
    if (timing) t_start = FramePhaseRing::now_ns();

    // With a multiplier of 4, frames 4, 8 and 12 are drawn and the three between each pair are
    // not. Skipped frames still drain sound and run the host actions.
    const bool skipped = s.fast_forward && (frame % static_cast<uint64_t>(s.fast_forward_multiplier)) != 0;
    if (skipped) {
        if (timing) t_render = t_present = FramePhaseRing::now_ns();
    } else {
        // Must come before the drawing: a resize changes the margins and the buffer the frame is
        // drawn with.
        const bool view_changed = s.window.is_open() && update_resize_view(s);
        refresh_frame_buffer(s, view_changed);
        if (timing) t_render = FramePhaseRing::now_ns();
        s.window.present(s.frame_buffer.data());
        if (timing) t_present = FramePhaseRing::now_ns();
    }

    int16_t samples[2048];
    // Drained during fast-forward too, where the samples are then dropped instead of being queued
    // for the window.
    const size_t n = s.bus.audio.drain_samples(samples, 2048);
    if (n > 0 && !s.fast_forward) {
        gba_mod_audio_mix(samples, n);
        s.window.push_audio_samples(samples, n);
    }
    if (timing) t_audio = FramePhaseRing::now_ns();

    run_host_actions(s);

    if (timing) t_pump = FramePhaseRing::now_ns();
    // A load inside the host actions set the last presented frame back by
    // one so that the next VBlank is shown; keep that.
    if (!s.unwind_after_load) s.last_presented_frame = frame;

    // Skipped frames neither count towards the frame limit nor wait for the pacer, so fast-forward
    // can run ahead. A negative limit means none; a limit of 1 sets quit on the first frame shown.
    if (!skipped) {
        ++s.frames_presented;
        if (s.settings.frames >= 0 && s.frames_presented >= s.settings.frames) s.quit = true;
        if (s.pacer) s.pacer->wait_for_next_frame();
    }
    if (timing)
        s.phase_ring.record(frame, t_start, t_render, t_present, t_audio, t_pump, FramePhaseRing::now_ns());
    return s.quit || s.unwind_after_load;
}

}  // namespace tarnwick
