// Holds a windowed session to the GBA's frame rate: after each presented frame
// wait_for_next_frame sleeps on a high-resolution timer, then spins to an
// absolute deadline that advances one frame period at a time. A frame more
// than a whole period late drops the backlog instead of catching it up.
#pragma once

#include <cstdint>
#include <memory>

namespace tarnwick {

// The pacer's view of time and sleeping. The default is the monotonic clock
// with a kernel timer; tests substitute a clock of their own.
class PacerClock {
public:
    virtual ~PacerClock() = default;
    virtual int64_t now_ns() = 0;
    // Creates the waitable timer; false when the system offers none.
    virtual bool create_timer() = 0;
    virtual void close_timer() = 0;
    // Arms the timer with a relative due time in 100 ns units (negative, as the
    // relative form is written) and waits for it. False when arming failed.
    virtual bool arm_and_wait(int64_t due_100ns) = 0;
    virtual void sleep_ns(int64_t ns) = 0;
    virtual void yield() = 0;
    // Asks for a 1 ms timer resolution; true when granted and to be released.
    virtual bool raise_timer_resolution() = 0;
    virtual void release_timer_resolution() = 0;

    // The monotonic clock with a timer of its own.
    static std::unique_ptr<PacerClock> make_system();
};

class FramePacer {
public:
    static constexpr int64_t kDefaultPeriodNs = 16742706;

    // A null clock means the system clock; an injected clock must outlive the pacer.
    explicit FramePacer(double rate_hz, PacerClock* clock = nullptr);
    ~FramePacer();
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    void reset();
    void wait_for_next_frame();

    int64_t period_ns() const { return period_ns_; }
    int64_t deadline_ns() const { return deadline_ns_; }
    bool timer_resolution_raised() const { return timer_resolution_raised_; }
    bool has_timer() const { return timer_; }

private:
    int64_t period_ns_;
    int64_t deadline_ns_;
    bool timer_resolution_raised_ = false;
    bool timer_ = false;
    std::unique_ptr<PacerClock> own_clock_;
    PacerClock* clock_;
};

}  // namespace tarnwick
