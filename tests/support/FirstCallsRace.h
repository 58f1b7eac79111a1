#pragma once
#include <latch>
#include <thread>
#include <vector>

namespace testhost {

// Eight threads make the first calls of T::defaultContext() at once; true when every one of
// them, and a call after, got the same instance. Meant for a fresh process (a death test), so
// that these really are the first calls.
template <class T>
bool firstCallsShareOneInstance() {
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<T*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = T::defaultContext().get();
        });
    for (auto& t : threads) t.join();
    bool same = seen[0] != nullptr && seen[0] == T::defaultContext().get();
    for (auto* p : seen) same = same && p == seen[0];
    return same;
}

}  // namespace testhost
