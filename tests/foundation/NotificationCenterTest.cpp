/*
 * Exercises NotificationCenter through registration, posting, removal and reset. Handlers append
 * to a log or raise a counter, and post() has run them by the time it returns, so a test can check
 * the outcome on the next line without waiting. The tests build a center of their own except the
 * last, which works on the shared default center and resets it before and after use.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fnd;

namespace {

struct Observer {
    explicit Observer(std::vector<std::string>* log, std::string name = "o") : log(log), name(std::move(name)) {}
    // With the default name, a post of "X" is logged as "o:X". The log belongs to the test and has
    // to outlive the observer.
    void handle(const Notification& n) { log->push_back(name + ":" + n.name); }
    std::vector<std::string>* log;
    std::string name;
};

TEST(NotificationCenterTest, SenderFilterMatchesByIdentityNotValue) {
    NotificationCenter center;
    std::vector<std::string> log;
    auto filtered = std::make_shared<Observer>(&log, "filtered");
    auto any = std::make_shared<Observer>(&log, "any");
    auto senderA = std::make_shared<int>(7);
    auto senderB = std::make_shared<int>(7);  // equal value, different object
    // The filter is the address of senderA's int, so senderB does not match although it also holds
    // 7.
    center.addObserver(filtered, &Observer::handle, "Upload", senderA.get());
    center.addObserver(any, &Observer::handle, "Upload");

    center.post("Upload", senderB);
    center.post("Upload", senderA);
    center.post("Upload");
    center.post("Other", senderA);
    // The post from senderB reaches only "any". The one from senderA reaches both, in the order
    // they registered. A post without a sender fails the filter, and "Other" matches neither name.
    const std::vector<std::string> expected = {"any:Upload", "filtered:Upload", "any:Upload",
                                               "any:Upload"};
    EXPECT_EQ(log, expected);
}

TEST(NotificationCenterTest, ObjectAndUserInfoReachTheHandler) {
    NotificationCenter center;
    auto owner = std::make_shared<int>(0);
    auto sender = std::make_shared<std::string>("info");
    bool called = false;
    center.addObserver(owner, "State", [&](const Notification& n) {
        called = true;
        EXPECT_EQ(*n.objectAs<std::string>(), "info");
        // A failed ASSERT returns from the lambda only, which is enough to keep the next line from
        // dereferencing null.
        ASSERT_NE(n.info<long long>("loadBytes"), nullptr);
        EXPECT_EQ(*n.info<long long>("loadBytes"), 5'000'000'000LL);
        EXPECT_EQ(n.info<int>("loadBytes"), nullptr);  // wrong type gives none
        EXPECT_EQ(n.info<int>("missing"), nullptr);
    });
    // The value is above the 32-bit range, so a payload narrowed on the way would show up in the
    // handler.
    center.post("State", sender, {{"loadBytes", 5'000'000'000LL}});
    EXPECT_TRUE(called);
}

TEST(NotificationCenterTest, RegisteredTwiceIsCalledTwiceAndRemovedEverywhere) {
    NotificationCenter center;
    std::vector<std::string> log;
    auto observer = std::make_shared<Observer>(&log);
    center.addObserver(observer, &Observer::handle, "A");
    center.addObserver(observer, &Observer::handle, "A");
    center.addObserver(observer, &Observer::handle, "B");
    center.post("A");
    EXPECT_EQ(log.size(), 2u);

    // Removal by name takes both "A" registrations at once and leaves "B", so the next two posts
    // add one entry: 2 becomes 3.
    center.removeObserver(observer.get(), "A");
    center.post("A");
    center.post("B");
    EXPECT_EQ(log.size(), 3u);

    center.removeObserver(observer.get());
    center.post("B");
    EXPECT_EQ(log.size(), 3u);
}

TEST(NotificationCenterTest, GoneObserversAreNotCalled) {
    NotificationCenter center;
    int calls = 0;
    auto observer = std::make_shared<int>(1);
    center.addObserver(std::weak_ptr<void>(observer), "N", [&](const Notification&) { ++calls; });
    center.post("N");
    // The center was given only a weak_ptr, so this destroys the int and ends the registration.
    observer.reset();  // never removed itself
    center.post("N");
    center.post("N");
    EXPECT_EQ(calls, 1);

    std::weak_ptr<void> neverAlive;
    center.addObserver(neverAlive, "N", [&](const Notification&) { ++calls; });
    center.post("N");
    EXPECT_EQ(calls, 1);
}

struct SelfRemoving {
    SelfRemoving(NotificationCenter& c, int* calls) : center(c), calls(calls) {}
    // The center is told by address, and it must outlive this object. The call may arrive while
    // that same center is in the middle of a post.
    ~SelfRemoving() { center.removeObserver(this); }
    void handle(const Notification&) { ++*calls; }
    NotificationCenter& center;
    int* calls;
};

TEST(NotificationCenterTest, HandlersMayChangeRegistrationsDuringAPost) {
    NotificationCenter center;
    int laterCalls = 0, selfCalls = 0, addedCalls = 0;
    auto killer = std::make_shared<int>(0);
    auto later = std::make_shared<SelfRemoving>(center, &laterCalls);
    auto self = std::make_shared<int>(0);
    auto added = std::make_shared<int>(0);

    // The first handler destroys an observer that comes after it (its destructor removes it).
    center.addObserver(std::weak_ptr<void>(killer), "N", [&](const Notification&) { later.reset(); });
    center.addObserver(later, &SelfRemoving::handle, "N");
    // This one removes itself and adds a new observer: the new one waits for the next post.
    center.addObserver(std::weak_ptr<void>(self), "N", [&](const Notification&) {
        ++selfCalls;
        // The running closure loses its own registration here, yet the next line still reads its
        // captures, so it has to stay alive until it returns.
        center.removeObserver(self.get());
        center.addObserver(std::weak_ptr<void>(added), "N", [&](const Notification&) { ++addedCalls; });
    });

    center.post("N");
    EXPECT_EQ(laterCalls, 0);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(addedCalls, 0);
    // The first handler runs again, but later is already null and the reset does nothing. The
    // observer added during the first post now gets its first call.
    center.post("N");
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(addedCalls, 1);
}

TEST(NotificationCenterTest, EmptyNameObservesEveryNameAndResetDropsAll) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Other code in the process may have used the shared center, so the test starts by clearing
    // it.
    center.reset();
    std::vector<std::string> log;
    auto observer = std::make_shared<Observer>(&log);
    center.addObserver(observer, &Observer::handle, "");
    center.post("X");
    center.post("Y");
    // The observer is still alive after this, so the missing "o:Z" shows that its registration is
    // gone.
    center.reset();
    center.post("Z");
    const std::vector<std::string> expected = {"o:X", "o:Y"};
    EXPECT_EQ(log, expected);
}

}  // namespace
