// The four timers of gba::GbaIo: prescalers, cascade (count-up), overflow
// interrupts and the link to the sound FIFOs. Timers advance in whole
// prescaler steps and whole overflows, never cycle by cycle.
#include "gba/audio.h"
#include "gba/io.h"

namespace gba {

void GbaIo::write_timer_control(int t, uint16_t v) {
    const uint16_t old = timer_control[t];
    timer_control[t] = v;
    set_reg16(kIoTimerBase + 4u * static_cast<uint32_t>(t) + 2, v);
    // Only a rising enable reloads the counter; changing the prescaler or
    // cascade of a running timer takes effect without a restart.
    if (!(old & kTimerEnable) && (v & kTimerEnable)) {
        timer_counter[t] = timer_reload[t];
        timer_prescale[t] = 0;
        set_reg16(kIoTimerBase + 4u * static_cast<uint32_t>(t), timer_reload[t]);
    }
}

void GbaIo::tick_timers(uint32_t cycles) {
    if (!any_timer_enabled(timer_control)) return;
    uint64_t previous_overflows = 0;
    for (int t = 0; t < 4; ++t) {
        const uint16_t ctl = timer_control[t];
        if (!(ctl & kTimerEnable)) {
            previous_overflows = 0;
            continue;
        }
        uint64_t ticks;
        if (t > 0 && (ctl & kTimerCountUp)) {
            ticks = previous_overflows;
        } else {
            const uint32_t shift = kTimerPrescalerShift[ctl & 3];
            const uint64_t acc = uint64_t{timer_prescale[t]} + cycles;
            timer_prescale[t] = static_cast<uint32_t>(acc & ((uint64_t{1} << shift) - 1));
            ticks = acc >> shift;
        }
        // The whole overflows are worked out at once: the first takes the
        // counter to 0x10000, each further one a period from the reload.
        uint64_t overflows = 0;
        uint32_t counter = timer_counter[t];
        const uint64_t to_first = 0x10000u - counter;
        if (ticks >= to_first) {
            const uint32_t reload = timer_reload[t];
            const uint64_t period = 0x10000u - reload;
            const uint64_t beyond = ticks - to_first;
            overflows = 1 + beyond / period;
            counter = reload + static_cast<uint32_t>(beyond % period);
            if (ctl & kTimerIrq) request_irq(static_cast<uint16_t>(kIrqTimer0 << t));
            // Every overflow of a timer that paces a sound FIFO moves a
            // sample, one at a time. FIFO A follows the timer named by
            // SOUNDCNT_H bit 10, FIFO B the one named by bit 14; the refill
            // need is taken before the overflow consumes a sample.
            const uint16_t soundcnt_h = reg16(kIoSoundcntH);
            const bool paces_a = ((soundcnt_h >> 10) & 1) == static_cast<uint16_t>(t);
            const bool paces_b = ((soundcnt_h >> 14) & 1) == static_cast<uint16_t>(t);
            if (t < 2 && audio &&
                (paces_a || paces_b || static_cast<int>(audio->a_timer) == t ||
                 static_cast<int>(audio->b_timer) == t)) {
                for (uint64_t n = 0; n < overflows; ++n) {
                    const bool need_a = paces_a && audio->fifo_needs_dma(0);
                    const bool need_b = paces_b && audio->fifo_needs_dma(1);
                    audio->timer_overflow(t);
                    if (need_a) run_sound_fifo_dma(1);
                    if (need_b) run_sound_fifo_dma(2);
                }
            }
        } else {
            counter += static_cast<uint32_t>(ticks);
        }
        timer_counter[t] = static_cast<uint16_t>(counter);
        set_reg16(kIoTimerBase + 4u * static_cast<uint32_t>(t), static_cast<uint16_t>(counter));
        previous_overflows = overflows;
    }
}

int timer_past_its_step(const uint16_t (&control)[4], const uint32_t (&accumulated)[4], uint32_t* step) {
    for (int t = 0; t < 4; ++t) {
        // A timer that counts cycles has its accumulator brought below its
        // step at every device step, and the points where states are saved
        // (VBlank, halt) follow one; any other timer keeps what it had when
        // it last counted, below the largest step.
        const bool counts_cycles =
            (control[t] & kTimerEnable) != 0 && (t == 0 || !(control[t] & kTimerCountUp));
        const uint32_t limit = counts_cycles ? kTimerPrescaler[control[t] & 3] : kTimerPrescaler[3];
        if (accumulated[t] >= limit) {
            if (step != nullptr) *step = limit;
            return t;
        }
    }
    return -1;
}

}  // namespace gba
