// The frame pacer under an injected clock, and the present-cadence recorder's
// summaries and CSV.
#include "host/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/present_cadence.h"

using namespace tarnwick;

namespace {

// Virtual time: waiting and sleeping move it forward; each spin costs 10 ns.
class FakeClock : public PacerClock {
public:
    int64_t now = 1000000000;
    // The two switches reach the sleeping fallback by different ways: without timer_available no
    // timer is created, while arming_fails leaves a timer whose every wait is refused.
    bool timer_available = true;
    bool arming_fails = false;
    int timer_waits = 0, sleeps = 0, spins = 0;
    int64_t last_due = 0;
    bool released = false, closed = false;

    int64_t now_ns() override { return now; }
    bool create_timer() override { return timer_available; }
    void close_timer() override { closed = true; }
    bool arm_and_wait(int64_t due_100ns) override {
        if (arming_fails) return false;
        ++timer_waits;
        last_due = due_100ns;
        // The due time is a negative count of 100 ns units, an interval from now: -7427 moves the
        // clock on by 742,700 ns.
        now += -due_100ns * 100;
        return true;
    }
    void sleep_ns(int64_t ns) override {
        ++sleeps;
        now += ns;
    }
    void yield() override {
        // Time has to pass here as well, or a pacer spinning towards its deadline would never get
        // there.
        ++spins;
        now += 10;
    }
    bool raise_timer_resolution() override { return true; }
    void release_timer_resolution() override { released = true; }
};

// 280896 / 16777216 s = 16,742,706.3 ns, kept as whole nanoseconds.
constexpr int64_t kPeriod = 16742706;

}  // namespace

TEST(FramePacer, PeriodFromRate) {
    FakeClock clock;
    // A rate of zero or below selects the default period instead of dividing by it.
    EXPECT_EQ(FramePacer(0, &clock).period_ns(), kPeriod);
    EXPECT_EQ(FramePacer(-5, &clock).period_ns(), kPeriod);
    EXPECT_EQ(FramePacer(59.72750056960583, &clock).period_ns(), kPeriod);
    EXPECT_EQ(FramePacer(16777216.0 / 280896.0, &clock).period_ns(), kPeriod);
    // 1e9 / 60 = 16,666,666.67, so the period is rounded to nearest, not cut off.
    EXPECT_EQ(FramePacer(60, &clock).period_ns(), 16666667);
}

TEST(FramePacer, HoldsThePeriodOver600FramesOfUnevenWork) {
    FakeClock clock;
    const int64_t anchor = clock.now;
    std::mt19937 rng(7);
    // The longest work, 16 ms, stays below the 16.74 ms period. No frame is late, which is why
    // exactly 600 timer waits are expected below.
    std::uniform_int_distribution<int64_t> work(100000, 16000000);  // 0.1..16 ms per frame
    {
        FramePacer pacer(59.72750056960583, &clock);
        EXPECT_EQ(pacer.deadline_ns(), anchor + kPeriod);
        for (int k = 1; k <= 600; ++k) {
            clock.now += work(rng);
            pacer.wait_for_next_frame();
            // Counted from the anchor, not from the previous frame, so small overshoots that added
            // up over the run would break the 200 ns bound.
            const int64_t due = anchor + k * kPeriod;
            ASSERT_GE(clock.now, due) << "frame " << k << " returned early";
            ASSERT_LT(clock.now, due + 200) << "frame " << k << " overslept";
            ASSERT_EQ(pacer.deadline_ns(), due + kPeriod) << "frame " << k;
        }
        // The timer takes the bulk of each wait; the spin only the last 100 ns.
        EXPECT_EQ(clock.timer_waits, 600);
        EXPECT_EQ(clock.sleeps, 0);
        // With at most 100 ns left after the timer, 10 ns a spin makes ten spins, and one more is
        // allowed.
        EXPECT_LE(clock.spins, 600 * 11);
        EXPECT_TRUE(pacer.timer_resolution_raised());
    }
    // Checked after the inner scope because it is the pacer's destructor that closes the timer and
    // releases the resolution.
    EXPECT_TRUE(clock.closed);
    EXPECT_TRUE(clock.released);
    // 600 frames took exactly 600 periods.
    EXPECT_LT(clock.now - anchor - 600 * kPeriod, 200);
}

TEST(FramePacer, LateFramesReanchorOrKeepTheCadence) {
    // Up to 1.5 ms late the old grid is kept, so a frame 1 ms late leaves the next one 15.74 ms
    // and the lost time is made up. At 2 ms and beyond the grid restarts from the call, so that a
    // long stall is not followed by a burst of short frames.
    struct Case {
        int64_t late_ns;
        bool reanchor;  // deadline = now + period instead of old + period
    } cases[] = {{40000000, true}, {1000000, false}, {1500000, false}, {2000000, true}, {0, false}};
    for (const auto& c : cases) {
        FakeClock clock;
        FramePacer pacer(0, &clock);
        const int64_t deadline = pacer.deadline_ns();
        clock.now = deadline + c.late_ns;
        const int64_t called_at = clock.now;
        pacer.wait_for_next_frame();
        EXPECT_EQ(clock.now, called_at) << "a late frame returns at once (late " << c.late_ns << ")";
        EXPECT_EQ(pacer.deadline_ns(), c.reanchor ? called_at + kPeriod : deadline + kPeriod)
            << "late " << c.late_ns;
        EXPECT_EQ(clock.timer_waits, 0);
    }
}

TEST(FramePacer, ResetAndTheFallbacksWithoutATimer) {
    FakeClock clock;
    clock.timer_available = false;
    FramePacer pacer(0, &clock);
    EXPECT_FALSE(pacer.has_timer());
    clock.now += 5000000;
    pacer.reset();
    EXPECT_EQ(pacer.deadline_ns(), clock.now + kPeriod);
    const int64_t due = pacer.deadline_ns();
    // Without a timer one sleep covers the whole remainder. The fake sleep is exact, so the clock
    // lands on the deadline itself.
    pacer.wait_for_next_frame();
    EXPECT_EQ(clock.sleeps, 1);
    EXPECT_EQ(clock.now, due);

    FakeClock failing;
    failing.arming_fails = true;
    FramePacer p2(0, &failing);
    p2.wait_for_next_frame();
    EXPECT_EQ(failing.sleeps, 1) << "a timer that cannot be armed falls back to sleeping";
    // The wait has already moved the deadline on by one period; taking it off again gives the
    // deadline that was waited for.
    EXPECT_GE(failing.now, p2.deadline_ns() - kPeriod);

    // Under 100 ns to go: the timer is armed for one unit.
    FakeClock close;
    FramePacer p3(0, &close);
    // 50 ns is half a timer unit and would round down to a due time of 0, hence the expected
    // minimum of -1.
    close.now = p3.deadline_ns() - 50;
    p3.wait_for_next_frame();
    EXPECT_EQ(close.last_due, -1);
}

TEST(FramePacer, SystemClockWaitsUntilTheDeadline) {
    // Not a timing measurement: only that the real clock path returns at or
    // after its deadline and keeps the cadence.
    FramePacer pacer(1000.0);  // 1 ms frames keep the test short
    for (int i = 0; i < 5; ++i) {
        // Read before the wait, which advances the deadline. The comparison below needs the
        // pacer's own clock to count from the same origin as CLOCK_MONOTONIC.
        const int64_t due = pacer.deadline_ns();
        pacer.wait_for_next_frame();
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        EXPECT_GE(static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec, due);
    }
}

namespace {

// A file that cannot be opened gives an empty list, which the callers' size assertions catch
// before any line is indexed.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

std::string temp_path(const char* name) {
    return ::testing::TempDir() + name;
}

// scripted_refresh takes its counts from these statics, one per call, wrapping after six. Set the
// index back to 0 before arming a recorder with it, or the script starts midway.
uint64_t s_refresh_script[6];
int s_refresh_index = 0;
bool scripted_refresh(CompositorTiming* t) {
    t->refresh_count = s_refresh_script[s_refresh_index++ % 6];
    t->rate_numerator = 60000;
    t->rate_denominator = 1001;
    return true;
}

}  // namespace

TEST(PresentCadence, SummaryEvery360PresentsAndCsvRows) {
    const std::string path = temp_path("cadence_400.csv");
    PresentCadence pc;
    pc.arm(1000000, path, nullptr);  // counter in microseconds
    char* buf = nullptr;
    size_t len = 0;
    FILE* log = open_memstream(&buf, &len);
    uint64_t t = 5000;
    for (int i = 0; i < 400; ++i) {
        // Block times cycle through 250 to 259 us, 36 of each in 360 presents. Sorted, the middle
        // falls between 254 and 255 and p50 reports the lower; p95 is already in the 259s. Even
        // presents are fullscreen, hence 180/360.
        pc.record(t, t + 250 + (i % 10), i % 2 == 0, log);
        t += 16742;
    }
    pc.dump(log);
    // The memory stream guarantees buf and len only after a flush or close, so close first, then
    // copy, then free.
    fclose(log);
    const std::string out(buf, len);
    free(buf);
    EXPECT_EQ(out.find("[present-cadence] n=360 fps=59.73 block_us p50=254 p95=259 max=259 gap_us p50=16742 "
                       "rdel{0:0 1:0 2:0 3:0 4:0 5+:0 na:360} dwm_hz=0.00 fs=180/360\n"),
              0u)
        << out;
    EXPECT_NE(out.find("[present-cadence] dumped 400 presents -> " + path), std::string::npos);
    const auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 401u);
    EXPECT_EQ(lines[0], "idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen");
    // The first present has no predecessor, so its gap is 0, and without a refresh query the delta
    // is -1 for unknown.
    EXPECT_EQ(lines[1], "0,0.000,0,250,0,-1,1");
    EXPECT_EQ(lines[2], "1,16.742,16742,251,0,-1,0");
    EXPECT_EQ(lines[400].substr(0, 4), "399,");
}

TEST(PresentCadence, RingKeepsTheNewest16384) {
    const std::string path = temp_path("cadence_20000.csv");
    PresentCadence pc;
    pc.arm(1000, path, nullptr);
    // 20,000 presents pass the 360-present mark 55 times, so the summaries are sent to the null
    // device.
    FILE* devnull = std::fopen("/dev/null", "w");
    for (uint64_t i = 0; i < 20000; ++i) pc.record(1 + i * 17, 2 + i * 17, false, devnull);
    pc.dump(devnull);
    std::fclose(devnull);
    const auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 16385u);
    // 20000 - 16384 = 3616 is the oldest present kept. The index counts from the start of
    // recording, but the time restarts near 0 at the oldest row; measured from the first present
    // it would read 61472 ms.
    EXPECT_EQ(lines[1].substr(0, 6), "3616,0");
    EXPECT_EQ(lines.back().substr(0, 6), "19999,");
}

TEST(PresentCadence, RefreshDeltasInDumpAndSummary) {
    const uint64_t script[6] = {0, 100, 101, 0, 103, 105};
    std::copy(script, script + 6, s_refresh_script);
    s_refresh_index = 0;
    const std::string path = temp_path("cadence_refresh.csv");
    PresentCadence pc;
    pc.arm(1000000, path, scripted_refresh);
    FILE* devnull = std::fopen("/dev/null", "w");
    for (int i = 0; i < 6; ++i) pc.record(1000 + i * 100, 1010 + i * 100, false, devnull);
    pc.dump(devnull);
    std::fclose(devnull);
    const auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 7u);
    // A count of 0 means unknown and gives -1, as does 100, which has no known count before it. In
    // the dump the delta reaches back over the gap: 103 is compared with 101 and gives 2.
    const char* want_rdelta[] = {"-1", "-1", "1", "-1", "2", "2"};
    for (int i = 0; i < 6; ++i) {
        std::stringstream ss(lines[i + 1]);
        std::string field;
        for (int f = 0; f < 6; ++f) std::getline(ss, field, ',');
        EXPECT_EQ(field, want_rdelta[i]) << lines[i + 1];
    }

    // The same six counts as the last six of a 360-present summary.
    s_refresh_index = 0;
    PresentCadence summary;
    summary.arm(1000000, temp_path("unused.csv"), [](CompositorTiming* t) {
        static const uint64_t counts[6] = {0, 100, 101, 0, 103, 105};
        static int n = 0;
        // Before the last six presents the counter reads 0 ("na").
        const int i = n++;
        t->refresh_count = i >= 354 && i < 360 ? counts[i - 354] : 0;
        t->rate_numerator = 60000;
        t->rate_denominator = 1001;
        return true;
    });
    char* buf = nullptr;
    size_t len = 0;
    FILE* log = open_memstream(&buf, &len);
    for (int i = 0; i < 360; ++i) summary.record(1000 + i * 100, 1010 + i * 100, false, log);
    fclose(log);
    const std::string out(buf, len);
    free(buf);
    // The summary compares neighbours only. 100 to 101 gives the 1 and 103 to 105 the 2; na counts
    // the 354 + 2 zero readings. 100 and 103 each follow a 0 and land in no bucket, so the buckets
    // add up to 358. 60000 / 1001 = 59.94 Hz.
    EXPECT_NE(out.find("rdel{0:0 1:1 2:1 3:0 4:0 5+:0 na:356} dwm_hz=59.94"), std::string::npos) << out;
}

TEST(PresentCadence, UnwritableDumpSaysSo) {
    PresentCadence pc;
    pc.arm(1000, "/nonexistent-dir/cadence.csv", nullptr);
    char* buf = nullptr;
    size_t len = 0;
    FILE* log = open_memstream(&buf, &len);
    pc.record(1, 2, false, log);
    pc.dump(log);
    fclose(log);
    // Comparing the whole log shows that a failed dump does not also report success and that a
    // single present prints no summary.
    EXPECT_EQ(std::string(buf, len), "[present-cadence] cannot write /nonexistent-dir/cadence.csv\n");
    free(buf);
    // Unarmed: nothing is recorded and nothing written.
    PresentCadence idle;
    idle.record(1, 2, false, stdout);
    EXPECT_EQ(idle.count(), 0u);
}
