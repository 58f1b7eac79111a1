// Run-loop stepping and string-table parsing, the two foundation paths every screen exercises.
#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringTable.h"
#include "platform/foundation/Timer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// One second of a screen: a 60 Hz display link and `timers` repeating timers at 10 Hz.
void BM_RunLoopAdvanceOneSecond(benchmark::State& state) {
    fnd::RunLoop& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    // Simulated time lets advance(1.0) run a whole second's callbacks without sleeping, so the
    // figure is the loop's own cost.
    loop.useManualClock();
    long calls = 0;
    auto link = fnd::DisplayLink::create([&](fnd::DisplayLink&) { ++calls; });
    link->addToRunLoop();
    std::vector<std::shared_ptr<fnd::Timer>> timers;
    for (int i = 0; i < state.range(0); ++i)
        timers.push_back(fnd::Timer::scheduledTimer(0.1, true, [&](fnd::Timer&) { ++calls; }));
    for (auto _ : state) loop.advance(1.0);
    benchmark::DoNotOptimize(calls);
    // One iteration counts 60 link calls plus 10 per timer: with 100 timers that is 60 + 1000 =
    // 1060 items.
    state.SetItemsProcessed(state.iterations() * (60 + 10 * state.range(0)));
    // The callbacks hold calls by reference and the main loop outlives this function, so all are
    // invalidated before returning.
    for (auto& t : timers) t->invalidate();
    link->invalidate();
}
BENCHMARK(BM_RunLoopAdvanceOneSecond)->Arg(0)->Arg(10)->Arg(100);

void BM_StringTableParse(benchmark::State& state) {
    // Entry 7 reads "KEY_7" = "Value \"7\" \U4E2D\n"; so each value makes the parser undo quote,
    // Unicode and newline escapes.
    std::string table = "/* generated */\n";
    for (int i = 0; i < state.range(0); ++i)
        table += "\"KEY_" + std::to_string(i) + "\" = \"Value \\\"" + std::to_string(i) +
                 "\\\" \\U4E2D\\n\";\n";
    for (auto _ : state) benchmark::DoNotOptimize(fnd::StringTable::parse(table));
    state.SetBytesProcessed(state.iterations() * std::int64_t(table.size()));
}
BENCHMARK(BM_StringTableParse)->Arg(100)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
