// Cost of one engine frame with many components: the per-hook overhead of the
// walk (virtual call, activity check, exception guard).
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"

namespace {

class Ticker : public eng::Component {
public:
    float acc = 0;  // keeps the hooks from being optimised away
    void onFrame() override { acc += 1.0f; }
    void onPhysicsStep() override { acc += 0.5f; }
};

// One frame of 0.02 s with the default 0.02 s physics step: every component
// gets one physics-step hook and one frame hook (2 hook calls each).
void BM_FrameOf1000Components(benchmark::State& state) {
    eng::Engine engine;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) engine.createObject("o").addComponent<Ticker>();
    engine.runFrame(0.02f);  // start everything
    for (auto _ : state) engine.runFrame(0.02f);
    state.counters["hook_calls_per_frame"] = 2.0 * n;
    state.counters["ns_per_hook"] =
        benchmark::Counter(2.0 * n * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameOf1000Components)->Arg(1000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
