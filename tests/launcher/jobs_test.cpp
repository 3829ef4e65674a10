/*
 * Runs the launcher's background jobs with fake host callbacks and checks what the model shows
 * while they run and after they end. The callback works on the job's thread, and its progress and
 * result reach the model only when the test polls. Atomic flags keep the two threads in step, so a
 * test can look at a job that is certain to be halfway. Every test must release the build before
 * waiting for it, because slow_build does not return until then.
 */
#include "launcher/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "launcher/bios_gates.h"
#include "launcher/launcher_model.h"
#include "launcher_fixture.h"

namespace {

using lmtest::LauncherTest;

// g_release and g_step are set by the test to let the build go on; g_reported and g_reported_again
// are set by the build once a progress call has returned. They are atomic because both threads use
// them.
std::atomic<bool> g_release{false};
std::atomic<int> g_calls{0};
std::atomic<bool> g_reported{false};
std::atomic<bool> g_step{false};
std::atomic<bool> g_reported_again{false};

// A host build: reports progress, waits until the test releases it, then
// names its output.
int slow_build(const char* in, char* out, size_t out_size, char* message, size_t message_size,
               RecompLauncherCProgressFn progress, void* ctx) {
    ++g_calls;
    progress(ctx, 0.5f, "Halfway");
    g_reported = true;
    while (!g_step && !g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    progress(ctx, -1.0f, "");  // unknown progress, no text: both stay as shown
    g_reported_again = true;
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::snprintf(out, out_size, "%s.built", in);
    std::snprintf(message, message_size, "done");
    return 1;
}

// Fails with an empty message, which makes the model fall back on its own failure text.
int failing_build(const char*, char*, size_t, char* message, size_t message_size, RecompLauncherCProgressFn,
                  void*) {
    ++g_calls;
    if (message_size) message[0] = '\0';
    return 0;
}

// Succeeds at once and names its input as its output, so a build chained after it works on the
// same path.
int quick_prepare(const char* in, char* out, size_t out_size, char*, size_t, RecompLauncherCProgressFn,
                  void*) {
    ++g_calls;
    std::snprintf(out, out_size, "%s", in);
    return 1;
}

// Polling is what applies a finished job, so sleeping alone would never clear job_running. After
// 5000 rounds the loop gives up and leaves the flag set, so a stuck job shows as a failed
// expectation instead of a hang.
void poll_until_idle(LauncherModel* m) {
    for (int i = 0; i < 5000 && m->job_running; ++i) {
        launcher_model_poll_prepare_disc(m);
        if (m->job_running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class JobTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        // The flags are globals and would otherwise carry over: a leftover g_release would let the
        // next build run straight through.
        g_release = false;
        g_calls = 0;
        g_reported = false;
        g_step = false;
        g_reported_again = false;
        game_ = write("game.bin", "game");
        host_.setup_required = 1;
        host_.rebuild = slow_build;
    }
    void TearDown() override {
        // Releasing comes before waiting, or a test that stopped early at a failed assertion would
        // block here forever. The thread has ended before the base fixture is torn down.
        g_release = true;
        launcher_jobs_wait();
        LauncherTest::TearDown();
    }
    std::unique_ptr<LauncherModel> start() {
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &host_, game_.c_str());
        return m;
    }
    RecompLauncherCHostConfig host_{};
    std::string game_;
};

TEST_F(JobTest, RebuildReportsProgressAndAppliesItsResult) {
    auto m = start();
    launcher_model_start_rebuild(m.get());
    ASSERT_TRUE(m->job_running);
    EXPECT_STREQ(m->job_text, "Building game…");
    EXPECT_FALSE(launcher_model_can_launch(m.get()));
    launcher_model_start_rebuild(m.get());  // refused while running
    while (!g_reported) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    launcher_model_poll_prepare_disc(m.get());
    EXPECT_TRUE(m->job_running);
    EXPECT_FLOAT_EQ(m->job_progress, 0.5f);
    EXPECT_STREQ(m->job_text, "Halfway");
    EXPECT_GT(m->job_spinner, 0.0f);
    // Lets the build make its second report while it still cannot finish, so the poll below sees a
    // running job.
    g_step = true;
    while (!g_reported_again) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    launcher_model_poll_prepare_disc(m.get());
    EXPECT_FLOAT_EQ(m->job_progress, 0.5f);
    EXPECT_STREQ(m->job_text, "Halfway");
    g_release = true;
    poll_until_idle(m.get());
    EXPECT_FALSE(m->job_running);
    // One call shows that the second start was refused and not queued.
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(std::string(m->relaunch_path), game_ + ".built");
    EXPECT_STREQ(m->job_text, "Build complete.");
    EXPECT_TRUE(m->converted);
    EXPECT_EQ(m->result_action, 0);
    EXPECT_EQ(m->job_progress, -1.0f);
}

TEST_F(JobTest, RestartAfterBuildEndsTheWindow) {
    host_.restart_after_build = 1;
    // Released up front, the build passes both of its waits and needs no handshake.
    g_release = true;
    auto m = start();
    launcher_model_start_rebuild(m.get());
    poll_until_idle(m.get());
    EXPECT_EQ(m->result_action, 3);
    EXPECT_STREQ(m->job_text, "Build complete — restarting…");
}

TEST_F(JobTest, FailureShowsTheDefaultText) {
    host_.rebuild = failing_build;
    auto m = start();
    launcher_model_start_rebuild(m.get());
    poll_until_idle(m.get());
    EXPECT_STREQ(m->status_text, "Rebuild failed.");
    EXPECT_STREQ(m->job_text, "");
}

TEST_F(JobTest, PrepareChainsIntoTheRebuild) {
    host_.prepare_disc_progress = quick_prepare;
    host_.convert_is_rebuild = 1;
    g_release = true;
    auto m = start();
    // Only the preparation is started here. job_running has to stay set across the change to the
    // build, since poll_until_idle stops at the first poll that clears it.
    launcher_model_start_prepare_disc(m.get(), game_.c_str());
    ASSERT_TRUE(m->job_running);
    EXPECT_STREQ(m->job_text, "Preparing disc image…");
    poll_until_idle(m.get());
    EXPECT_EQ(g_calls, 2);  // prepare, then the build it started by itself
    EXPECT_STREQ(m->job_text, "Build complete.");
    EXPECT_EQ(std::string(m->relaunch_path), game_ + ".built");
}

// A job that outlives its window: the next window cannot start one until the
// thread has finished, and waiting for it joins the thread.
TEST_F(JobTest, AJobOfAnEarlierWindowIsWaitedFor) {
    auto first = start();
    launcher_model_start_rebuild(first.get());
    // The build is still held by g_release at this point, so the model is destroyed while its job
    // is certainly running.
    ASSERT_TRUE(first->job_running);
    first.reset();  // the window closed over a running job

    auto second = start();
    launcher_model_start_rebuild(second.get());
    EXPECT_FALSE(second->job_running);
    EXPECT_STREQ(second->status_text, "A background job of an earlier launcher window is still running.");
    launcher_model_poll_prepare_disc(second.get());  // the other model's job is not taken

    g_release = true;
    launcher_jobs_wait();
    // g_release is still set, so this build runs through. With the first window's build that makes
    // two calls, and the refused start adds none.
    launcher_model_start_rebuild(second.get());
    EXPECT_TRUE(second->job_running);
    poll_until_idle(second.get());
    EXPECT_EQ(g_calls, 2);
}

// A host that offers no toolchain counts as ready, so the step advances to 1 without a job.
TEST_F(JobTest, ToolchainWithoutOffer) {
    auto m = start();
    EXPECT_TRUE(m->toolchain_ready);
    EXPECT_TRUE(launcher_model_can_advance_toolchain(m.get()));
    launcher_model_start_ensure_toolchain(m.get());
    EXPECT_FALSE(m->job_running);
    EXPECT_EQ(m->setup_step, 1);
}

}  // namespace
