/*
 * Tests serial queues, Thread objects and Once with real threads. Promises and shared futures act
 * as gates that hold a worker at a known point while the test thread drops references or changes
 * state, so the checks do not depend on timing. Many blocks capture test locals by reference,
 * which requires the test to wait, join or destroy the queue before those locals go.
 */
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Once.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace fnd;

namespace {

TEST(DispatchQueueTest, SerialQueueRunsBlocksInOrderOnOneWorker) {
    auto queue = DispatchQueue::create("CommentQueue");
    EXPECT_EQ(queue->label(), "CommentQueue");
    EXPECT_FALSE(queue->isMain());
    // Neither vector has a lock: only the worker writes to them, and the test reads them only
    // after waitUntilIdle() has returned.
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 200; ++i) {
        queue->async([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    queue->waitUntilIdle();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    for (auto id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());

    // Idle, then busy again: the same worker takes the new blocks.
    queue->async([&] { threads.push_back(std::this_thread::get_id()); });
    queue->waitUntilIdle();
    EXPECT_EQ(threads.back(), threads.front());
}

TEST(DispatchQueueTest, UnusedQueueAndIdleWaitCostNothing) {
    auto queue = DispatchQueue::create("unused");
    queue->waitUntilIdle();  // no worker yet: returns at once
    queue.reset();
}

TEST(DispatchQueueTest, DestroyingAQueueRunsWhatWasSubmittedFirst) {
    std::atomic<int> ran{0};
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    auto queue = DispatchQueue::create("drain");
    // Holds the worker so that the 50 increments line up behind this block. The gate opens just
    // before the queue is dropped, when blocks may still be waiting.
    queue->async([opened] { opened.wait(); });
    for (int i = 0; i < 50; ++i) queue->async([&] { ++ran; });
    gate.set_value();
    queue.reset();  // joins the worker after the 50 blocks
    EXPECT_EQ(ran.load(), 50);
}

TEST(DispatchQueueTest, BlockHoldingTheLastReferenceToItsQueue) {
    std::promise<void> dropped;
    auto droppedFuture = dropped.get_future().share();
    // Shared, so that the worker may still be inside set_value() when the test ends.
    auto later = std::make_shared<std::promise<void>>();
    auto laterRan = later->get_future();
    std::weak_ptr<DispatchQueue> weak;
    {
        auto queue = DispatchQueue::create("self");
        weak = queue;
        // The block owns a reference to its own queue and waits until the scope has dropped the
        // other one. The last reference therefore goes on the worker, when this block is
        // destroyed, and the queue's destructor cannot join the thread it is running on.
        queue->async([queue, droppedFuture] { droppedFuture.wait(); });
        queue->async([later] { later->set_value(); });
    }
    dropped.set_value();
    laterRan.wait();  // the worker outlived its queue and still ran the rest
    EXPECT_TRUE(weak.expired());
}

TEST(DispatchQueueTest, WorkerResultsComeBackThroughTheMainQueue) {
    RunLoop& loop = RunLoop::main();
    // Makes the test thread the main thread, so the block sent to the main queue has to run here.
    loop.bindToCurrentThread();
    loop.useManualClock();
    auto queue = DispatchQueue::create("work");
    int result = 0;
    queue->async([&result] {
        int computed = 6 * 7;
        DispatchQueue::main().async([&result, computed] {
            EXPECT_TRUE(RunLoop::main().isMainThread());
            result = computed;
        });
    });
    // Turns the loop until the worker's block has arrived, with a limit so a lost block fails the
    // test instead of hanging it. Since result is written and read on this thread, it needs no
    // atomic.
    EXPECT_TRUE(loop.runUntil([&] { return result == 42; }, 30));
    // The worker may still be returning from its block when the result is already here.
    queue->waitUntilIdle();
}

struct Target {
    explicit Target(std::atomic<int>* live) : live(live) { ++*live; }
    ~Target() { --*live; }
    std::atomic<int>* live;
};

TEST(ThreadTest, KeepsItsBodyAndTargetUntilTheBodyReturns) {
    std::atomic<int> live{0};
    std::promise<void> release;
    auto released = release.get_future().share();
    std::weak_ptr<Thread> weakThread;
    // The closure is the sole owner of the Target, so the live count tells when the Thread lets go
    // of its body.
    auto thread = Thread::create([target = std::make_shared<Target>(&live), released](Thread& t) {
        released.wait();
        EXPECT_TRUE(t.isExecuting());
        EXPECT_FALSE(t.isFinished());
    });
    weakThread = thread;
    EXPECT_FALSE(thread->isExecuting());
    thread->start();
    // True as soon as start() returns, whether or not the body has begun.
    EXPECT_TRUE(thread->isExecuting());
    auto keep = thread;
    thread.reset();
    EXPECT_EQ(live.load(), 1);
    release.set_value();
    keep->join();
    EXPECT_EQ(live.load(), 0);  // what the body captured is gone once join returns
    EXPECT_FALSE(keep->isExecuting());
    EXPECT_TRUE(keep->isFinished());
    keep->start();  // a finished thread does not run again
    EXPECT_TRUE(keep->isFinished());
}

TEST(ThreadTest, OwnerMayLetGoWhileTheBodyRuns) {
    std::promise<void> release;
    auto released = release.get_future().share();
    auto sawCancel = std::make_shared<std::promise<bool>>();
    auto result = sawCancel->get_future();
    std::weak_ptr<Thread> weak;
    {
        auto thread = Thread::create([released, sawCancel](Thread& t) {
            released.wait();
            // The gate opens only after cancel(), so the body reads true. The promise is shared
            // because this thread may still be inside set_value() when the test ends.
            sawCancel->set_value(t.isCancelled());  // the Thread is still alive here
        });
        weak = thread;
        thread->start();
        thread->cancel();
    }
    release.set_value();
    EXPECT_TRUE(result.get());
}

TEST(ThreadTest, CooperativeCancel) {
    std::atomic<int> loops{0};
    auto thread = Thread::create([&](Thread& t) {
        while (!t.isCancelled()) {
            ++loops;
            std::this_thread::yield();
        }
    });
    thread->start();
    while (loops.load() == 0) std::this_thread::yield();
    // At least one pass has been counted by now, so the cancel meets a running body. It only
    // raises the flag: the body ends because it polls isCancelled().
    thread->cancel();
    thread->join();
    EXPECT_TRUE(thread->isCancelled());
    EXPECT_TRUE(thread->isFinished());
}

TEST(OnceTest, RacingFirstCallsRunTheBodyOnce) {
    Once once;
    std::atomic<int> calls{0};
    // Keeps the eight threads spinning until all have been created, so that their first calls to
    // run() are likely to overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            once.run([&] { ++calls; });
        });
    }
    go.store(true);
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
