// One display refresh of the comment view while an audio commentary records (dot blink and
// meter), alone and as the run loop delivers it at 60 Hz, with the heap allocations counted per
// refresh by a counting operator new.
#include "editor/HXE_VideoEditorCommentView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};

// A microphone whose level sweeps 0..1.
class SweepRecorder : public HXE_AudioRecorder {
public:
    bool start() override { return true; }
    void stop() override {}
    void setMeteringEnabled(bool) override {}
    float level() override {
        level_ += 0.013f;
        if (level_ > 1) level_ = 0;
        return level_;
    }

private:
    float level_ = 0;
};

// An audio face recording, its meter sized as the bundle's (10 x 44 points).
std::shared_ptr<HXE_VideoEditorCommentView> recordingFace() {
    auto view = HXE_VideoEditorCommentView::initAudioCommentWithFrame({0, 0, 90, 90}, std::make_shared<SweepRecorder>());
    view->audioMeteringBgView()->setFrame({55, 10, 10, 44});
    view->audioMeteringImageView()->setFrame({0, -44, 10, 44});
    view->setRecording(true);
    return view;
}

void BM_DisplayUpdate(benchmark::State& state) {
    auto view = recordingFace();
    view->displayLink()->invalidate();  // only the direct calls
    const long before = allocations.load();
    for (auto _ : state) {
        view->displayUpdate();
        benchmark::DoNotOptimize(view->audioMeteringView()->frame());
    }
    state.counters["allocs/refresh"] = double(allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_DisplayUpdate);

// The same refresh as the main run loop delivers it: one 1/60 s step of a manual clock.
void BM_RefreshThroughRunLoop(benchmark::State& state) {
    auto clock = std::make_shared<fnd::ManualClock>();
    fnd::RunLoop::main().setClock(clock);
    auto view = recordingFace();
    const long before = allocations.load();
    for (auto _ : state) fnd::RunLoop::main().advance(1.0 / 60);
    state.counters["allocs/refresh"] = double(allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_RefreshThroughRunLoop);

}  // namespace

// GCC pairs the inlined replacement delete with the library's new and warns; these two are a pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
