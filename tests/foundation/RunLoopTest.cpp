/*
 * Drives the main run loop through timers, display links, posted blocks, observers and
 * cross-thread posts. Nearly all tests use a manual clock, so loop time moves only when a test
 * calls advance(), and due work runs in order on the calling thread with the clock set to its due
 * time. Callbacks write to counters or event lists in the test body, which are compared once
 * advance() returns. Ownership is checked through weak pointers: a timer or link holds its target
 * until it is invalidated, and a one-shot timer until it has fired. The last test runs on the real
 * clock.
 */
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace fnd;

namespace {

// The loop is one shared object, so each test binds it to its own thread and installs a fresh
// manual clock that starts at 0.
class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.bindToCurrentThread();
        clock = &loop.useManualClock();
    }
    // Installing a clock drops what is pending, so callbacks that captured a finished test's
    // locals by reference cannot run in the next one.
    void TearDown() override { loop.useManualClock(); }

    // "name@ms" at the clock's reading when the event happens.
    void note(const std::string& name) {
        // Rounding to whole milliseconds keeps the names readable: a tick at 1/60 s is 16.67 ms
        // and is noted as 17.
        events.push_back(name + "@" + std::to_string(std::lround(loop.now() * 1000)));
    }

    RunLoop& loop = RunLoop::main();
    ManualClock* clock = nullptr;
    std::vector<std::string> events;
};

// The count lives outside the object, so a test can still read it after the target has been
// destroyed.
struct Target {
    explicit Target(int* calls) : calls(calls) {}
    void onTimer(Timer&) { ++*calls; }
    void onTick(DisplayLink&) { ++*calls; }
    int* calls;
};

TEST_F(RunLoopTest, TimersTicksAndMainQueueBlocksRunInTimeOrderEachAtItsOwnTime) {
    DispatchQueue::main().async([&] { note("post"); });
    auto once = Timer::scheduledTimer(0.025, false, [&](Timer&) {
        note("once");
        // Queued while the clock stands at 25 ms, so it has to run at 25 ms too, before the tick
        // at 33.
        DispatchQueue::main().async([&] { note("fromOnce"); });
    });
    auto repeating = Timer::scheduledTimer(0.04, true, [&](Timer&) { note("repeat"); });
    int ticks = 0;
    auto link = DisplayLink::create([&](DisplayLink& l) {
        ++ticks;
        // Inside the callback the clock shows the tick's own time, not the end of the advance.
        EXPECT_DOUBLE_EQ(l.timestamp(), loop.now());
        // Posted before the tick is noted, yet it runs only after this callback returns, so
        // "tick@33" comes before "fromTick@33".
        if (ticks == 2) loop.post([&] { note("fromTick"); });
        note("tick");
    });
    link->addToRunLoop();

    loop.advance(0.1);

    // Ticks fall every 16.67 ms and the repeating timer at 40 and 80. The tick due exactly at the
    // end, 100 ms, is included.
    const std::vector<std::string> expected = {
        "post@0",   "tick@17",   "once@25",  "fromOnce@25", "tick@33", "fromTick@33",
        "repeat@40", "tick@50",  "tick@67",  "repeat@80",   "tick@83", "tick@100"};
    EXPECT_EQ(events, expected);
    EXPECT_DOUBLE_EQ(loop.now(), 0.1);
    EXPECT_FALSE(once->isValid());
    EXPECT_TRUE(repeating->isValid());
    repeating->invalidate();
    link->invalidate();
}

TEST_F(RunLoopTest, FrameSizedStepsDoNotLoseTicks) {
    int ticks = 0;
    auto link = DisplayLink::create([&](DisplayLink&) { ++ticks; });
    link->addToRunLoop();
    // Adding 1/60 six hundred times gathers rounding error; a tick due at the very end of a step
    // must still count in that step.
    for (int i = 0; i < 600; ++i) loop.advance(1.0 / 60);
    EXPECT_EQ(ticks, 600);
    link->setPreferredFramesPerSecond(30);
    loop.advance(1.0);
    EXPECT_EQ(ticks, 630);
    link->setPaused(true);
    loop.advance(1.0);
    EXPECT_EQ(ticks, 630);
    link->setPaused(false);
    loop.advance(0.1);
    // At 30 per second, 0.1 s gives 3 ticks, and the paused second is not made up for.
    EXPECT_EQ(ticks, 633);
    link->invalidate();
}

TEST_F(RunLoopTest, TimerInvalidatedInsideItsOwnCallbackStopsAndReleasesItsTarget) {
    int calls = 0;
    auto target = std::make_shared<Target>(&calls);
    std::weak_ptr<Target> weakTarget = target;
    std::weak_ptr<Timer> weakTimer;
    int fired = 0;
    {
        // The closure owns the target. It still uses it after invalidate(), so the closure has to
        // live until the callback returns.
        auto timer = Timer::scheduledTimer(1.0, true, [target, &fired](Timer& t) {
            if (++fired == 3) t.invalidate();
            EXPECT_EQ(t.isValid(), fired < 3);
            target->onTimer(t);
        });
        weakTimer = timer;
    }
    target.reset();
    // Ten seconds would allow ten firings; the timer ends itself at the third.
    loop.advance(10);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(weakTarget.expired());
    EXPECT_TRUE(weakTimer.expired());
}

TEST_F(RunLoopTest, TimersAndLinksHoldTheirTargetUntilInvalidated) {
    int calls = 0;
    auto target = std::make_shared<Target>(&calls);
    std::weak_ptr<Target> weak = target;
    auto timer = Timer::scheduledTimer(0.5, target, &Target::onTimer, true);
    auto link = DisplayLink::displayLinkWithTarget(target, &Target::onTick);
    link->addToRunLoop();
    target.reset();

    loop.advance(1.0);
    // The timer fires at 0.5 and 1.0, and the link ticks 60 times in the second.
    EXPECT_EQ(calls, 2 + 60);
    EXPECT_FALSE(weak.expired());
    timer->invalidate();
    // The link still holds the target after the timer has let go.
    EXPECT_FALSE(weak.expired());
    link->invalidate();
    EXPECT_TRUE(weak.expired());
    loop.advance(1.0);
    EXPECT_EQ(calls, 62);

    // A one-shot timer lets go of its target once it has fired.
    target = std::make_shared<Target>(&calls);
    weak = target;
    // The returned timer is not kept: the loop alone keeps a scheduled timer alive until it fires.
    Timer::scheduledTimer(0.2, target, &Target::onTimer, false);
    target.reset();
    EXPECT_FALSE(weak.expired());
    loop.advance(0.2);
    EXPECT_EQ(calls, 63);
    EXPECT_TRUE(weak.expired());
}

TEST_F(RunLoopTest, FireAndInvalidateOutsideTheSchedule) {
    int calls = 0;
    auto timer = Timer::scheduledTimer(5, false, [&](Timer&) { ++calls; });
    // Firing a one-shot timer by hand uses it up, so its due time at 5 s passes without a call.
    timer->fire();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(timer->isValid());
    loop.advance(10);
    EXPECT_EQ(calls, 1);

    auto repeating = Timer::scheduledTimer(1, true, [&](Timer&) { ++calls; });
    repeating->fire();  // does not move the schedule
    loop.advance(2);
    // One call from the one-shot timer, one from fire(), and two from the schedule at 1 and 2 s.
    EXPECT_EQ(calls, 4);
    repeating->invalidate();
    // A second invalidate() does nothing, and neither does fire() on an invalid timer.
    repeating->invalidate();
    repeating->fire();
    EXPECT_EQ(calls, 4);
}

TEST_F(RunLoopTest, CancelledAndDroppedItemsNeverRun) {
    int ran = 0;
    auto a = loop.schedule(1, [&] { ++ran; });
    // The id is worked out from the first one, so this relies on schedule() handing out
    // consecutive ids: a, a + 1, a + 2.
    loop.schedule(1, [&] { loop.cancel(a + 2); ++ran; });  // cancels the third, due at the same time
    loop.schedule(1, [&] { ADD_FAILURE() << "cancelled item ran"; });
    loop.cancel(a);
    loop.advance(1);
    EXPECT_EQ(ran, 1);

    // Switching clocks between tests drops what was pending, timers included.
    int calls = 0;
    auto target = std::make_shared<Target>(&calls);
    std::weak_ptr<Target> weak = target;
    Timer::scheduledTimer(1, target, &Target::onTimer, true);
    loop.post([&] { ++calls; });
    target.reset();
    loop.useManualClock();
    EXPECT_TRUE(weak.expired());
    loop.advance(5);
    EXPECT_EQ(calls, 0);
}

TEST_F(RunLoopTest, ObserversRunAfterEachBatch) {
    std::vector<std::string> seen;
    auto id = loop.addObserver([&] { seen.push_back("observe@" + std::to_string(std::lround(loop.now() * 1000))); });
    loop.schedule(0.5, [&] { seen.push_back("item"); });
    loop.advance(1);
    loop.removeObserver(id);
    loop.advance(1);
    // advance() starts with a batch at the current time even when nothing is due, hence observe@0.
    // The last batch is at the end of the advance, and the second advance adds nothing because the
    // observer is gone.
    const std::vector<std::string> expected = {"observe@0", "item", "observe@500", "observe@1000"};
    EXPECT_EQ(seen, expected);
}

TEST_F(RunLoopTest, WorkQueuedForNowRunsWithinOneRunPending) {
    int depth = 0;
    std::function<void()> chain = [&] {
        if (++depth < 5) loop.post(chain);
    };
    loop.post(chain);
    // Each run posts the next one until depth is 5. runPending() goes on with work queued
    // meanwhile and returns the number of items it ran.
    EXPECT_EQ(loop.runPending(), 5);
    EXPECT_EQ(depth, 5);
}

TEST_F(RunLoopTest, PostsFromWorkerThreadsArriveOnTheMainThread) {
    const auto mainId = std::this_thread::get_id();
    std::vector<int> order;  // touched on the main thread only
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            DispatchQueue::main().async([&, i] {
                EXPECT_EQ(std::this_thread::get_id(), mainId);
                EXPECT_TRUE(loop.isMainThread());
                order.push_back(i);
            });
        }
    });
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 100; }, 30));
    worker.join();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(order[i], i);

    // A plain bool is enough, because the posted block sets it on this thread, inside
    // waitForPosts().
    bool arrived = false;
    std::thread late([&] { loop.post([&] { arrived = true; }); });
    while (!arrived) ASSERT_TRUE(loop.waitForPosts(30));
    late.join();
    // With nothing posted, a zero time-out returns false at once.
    EXPECT_FALSE(loop.waitForPosts(0));
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.01));

    // A condition another thread makes true without posting is seen long before the time-out
    // (a wait that only woke for posts slept to its end).
    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(loop.runUntil([&] { return flag.load(); }, 60));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    setter.join();
}

TEST_F(RunLoopTest, RealClockRunSleepsUntilStopped) {
    loop.useRealClock();
    int fired = 0;
    std::thread stopper;
    RunLoop* l = &loop;
    auto timer = Timer::scheduledTimer(0.001, true, [&](Timer& t) {
        if (++fired == 3) {
            t.invalidate();
            // The stop comes from another thread while run() may be asleep, so it has to wake the
            // loop; the invalidated timer no longer would.
            stopper = std::thread([l] { l->stop(); });
        }
    });
    loop.run();
    stopper.join();
    EXPECT_EQ(fired, 3);
    loop.useManualClock();
}

}  // namespace
