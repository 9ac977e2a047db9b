// The deferred demonstration's frame at 1280 x 720 on the headless GPU
// device against a program of its own drawing the same G-buffer, lights and
// fog.
#include <benchmark/benchmark.h>

#include "PlainGlDeferredFrame.h"

namespace {

void BM_DeferredFramePlainGl(benchmark::State& state) {
    PlainGlDeferredFrame gl;
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (int i = 0; i < 5; ++i) gl.frame();
    gl.finish();
    for (auto _ : state) gl.frame();
    gl.finish();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeferredFramePlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
