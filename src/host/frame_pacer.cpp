/*
 * Paces frames against an absolute deadline, with a Linux clock built on the monotonic clock and a
 * timerfd. The constructor picks the clock, tries to create a timer and sets the first deadline
 * one period ahead. Each wait blocks on the timer, or in a plain sleep if there is no timer or
 * arming fails, then yields until the deadline and moves it on.
 */
#include "host/frame_pacer.h"

#include <sched.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace tarnwick {

namespace {

// Linux stand-in for the waitable timer: a timerfd on the monotonic clock,
// armed with a relative expiry and waited on by a blocking read. Linux has no
// process-wide timer-resolution setting, so none is raised.
class SystemClock final : public PacerClock {
public:
    ~SystemClock() override { close_timer(); }
    int64_t now_ns() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    }
    bool create_timer() override {
        if (fd_ >= 0) return true;
        fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        return fd_ >= 0;
    }
    void close_timer() override {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    bool arm_and_wait(int64_t due_100ns) override {
        if (fd_ < 0) return false;
        // The sign only marks the relative form and is dropped: -167427 becomes 16,742,700 ns.
        const int64_t ns = (due_100ns < 0 ? -due_100ns : due_100ns) * 100;
        itimerspec spec{};
        spec.it_value.tv_sec = ns / 1000000000LL;
        spec.it_value.tv_nsec = ns % 1000000000LL;
        // An all-zero expiry would disarm the timer and leave the read below blocked, so the
        // shortest wait is 1 ns.
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
        if (timerfd_settime(fd_, 0, &spec, nullptr) != 0) return false;
        uint64_t expirations = 0;
        while (read(fd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
        return true;
    }
    void sleep_ns(int64_t ns) override {
        if (ns <= 0) return;
        timespec ts{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
        // An interrupted nanosleep writes the time left back into ts, so the retry sleeps only the
        // remainder.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    void yield() override { sched_yield(); }
    bool raise_timer_resolution() override { return false; }
    void release_timer_resolution() override {}

private:
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<PacerClock> PacerClock::make_system() {
    return std::make_unique<SystemClock>();
}

// own_clock_ must stay declared before clock_, which reads it during initialization.
FramePacer::FramePacer(double rate_hz, PacerClock* clock)
    : own_clock_(clock ? nullptr : PacerClock::make_system()), clock_(clock ? clock : own_clock_.get()) {
    period_ns_ = rate_hz <= 0 ? kDefaultPeriodNs : static_cast<int64_t>(1e9 / rate_hz + 0.5);
    timer_resolution_raised_ = clock_->raise_timer_resolution();
    timer_ = clock_->create_timer();
    deadline_ns_ = clock_->now_ns() + period_ns_;
}

FramePacer::~FramePacer() {
    if (timer_) clock_->close_timer();
    if (timer_resolution_raised_) clock_->release_timer_resolution();
}

void FramePacer::reset() {
    deadline_ns_ = clock_->now_ns() + period_ns_;
}

void FramePacer::wait_for_next_frame() {
    int64_t now = clock_->now_ns();
    if (deadline_ns_ + period_ns_ < now) {
        deadline_ns_ = now + period_ns_;
        return;
    }
    if (now < deadline_ns_) {
        const int64_t remaining = deadline_ns_ - now;
        // Rounds down to whole 100 ns units, at least one; the yield loop covers the remainder.
        const int64_t due = remaining < 100 ? -1 : -(remaining / 100);
        if (!timer_ || !clock_->arm_and_wait(due)) {
            now = clock_->now_ns();
            if (now < deadline_ns_) clock_->sleep_ns(deadline_ns_ - now);
        }
    }
    while ((now = clock_->now_ns()) < deadline_ns_) clock_->yield();
    // Advancing from the old deadline keeps small overshoots from adding up: waking 0.4 ms late
    // shortens the next wait by as much. Beyond 1.5 ms the schedule restarts from now.
    deadline_ns_ = now > deadline_ns_ + 1500000 ? now + period_ns_ : deadline_ns_ + period_ns_;
}

}  // namespace tarnwick
