// The one-request slot between the observe server and the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "session/observe_server.h"

using namespace std::chrono_literals;
using tarnwick::ObserverRequest;
using tarnwick::ObserverSlot;

namespace {

// Waits until the slot holds a request; a second post is then refused at
// once.
bool wait_queued(ObserverSlot& slot) {
    for (int i = 0; i < 2500 && !slot.queued(); ++i) std::this_thread::sleep_for(2ms);
    if (!slot.queued()) return false;
    std::string error;
    return !slot.post(true, "second", error) && error == "another request pending";
}

}  // namespace

TEST(ObserverSlot, OneRequestAtATime) {
    ObserverSlot slot;
    auto first = std::async(std::launch::async, [&] {
        std::string error;
        const bool ok = slot.post(true, "a.state", error);
        return std::make_pair(ok, error);
    });
    ASSERT_TRUE(wait_queued(slot));
    std::string seen;
    slot.service([&](ObserverRequest& r) {
        seen = r.path;
        r.ok = false;
        r.error = "snapshot: disk full";
    });
    const auto [ok, error] = first.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "snapshot: disk full");
    EXPECT_EQ(seen, "a.state");

    // The slot is free again; servicing an empty slot performs nothing.
    int performed = 0;
    slot.service([&](ObserverRequest&) { ++performed; });
    EXPECT_EQ(performed, 0);
}

TEST(ObserverSlot, ShuttingDownWakesAWaitingRequest) {
    ObserverSlot slot;
    auto waiting = std::async(std::launch::async, [&] {
        std::string error;
        const bool ok = slot.post(false, "b.state", error);
        return std::make_pair(ok, error);
    });
    ASSERT_TRUE(wait_queued(slot));
    slot.shut_down();
    const auto [ok, error] = waiting.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "shutting down");
    std::string later;
    EXPECT_FALSE(slot.post(true, "c.state", later));
    EXPECT_EQ(later, "shutting down");
}

// Work held by the server thread runs while the main thread waits inside
// service(); a state request made from that work is performed by the waiting
// main thread.
TEST(ObserverSlot, HoldRunsBetweenTwoPiecesOfGuestProgress) {
    ObserverSlot slot;
    std::atomic<bool> main_in_service{false};
    std::atomic<bool> stop{false};
    std::thread main_thread([&] {
        while (!stop) {
            main_in_service = true;
            slot.service([](ObserverRequest& r) { r.ok = r.path == "held.state"; });
            main_in_service = false;
            std::this_thread::sleep_for(1ms);
        }
    });
    bool saw_main_waiting = false, posted_ok = false;
    const bool held = slot.hold([&] {
        saw_main_waiting = main_in_service;
        std::string error;
        posted_ok = slot.post(true, "held.state", error);
    });
    stop = true;
    main_thread.join();
    EXPECT_TRUE(held);
    EXPECT_TRUE(saw_main_waiting);
    EXPECT_TRUE(posted_ok);

    slot.shut_down();
    bool ran = false;
    EXPECT_FALSE(slot.hold([&] { ran = true; }));
    EXPECT_FALSE(ran);
}
