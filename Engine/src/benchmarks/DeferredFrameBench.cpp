// The deferred demonstration's frame at 1280 x 720 on the headless GPU
// device, render thread off and on, against a program of its own drawing the
// same G-buffer, lights and fog. The engine's frame is drawn without the sun
// cascades, which the plain peer does not draw. Both end a frame with the
// flush the headless present makes, so the rates are those of a steady
// stream of frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "Core/Renderer/RenderProfiler.h"
#include "DemoFrame.h"
#include "PlainGlDeferredFrame.h"

namespace {

constexpr int kWarmUpFrames = 5;

// The wall time of each profiler pass the scene opens, on the thread that
// plays the frame (the device work queued in it, not waited for).
class PassClock : public ProfilerPassObserver {
public:
    void passBegun(int pass) override {
        if (pass >= 0 && pass < RenderProfiler::PS_COUNT) start_[pass] = std::chrono::steady_clock::now();
    }
    void passEnded(int pass) override {
        if (pass < 0 || pass >= RenderProfiler::PS_COUNT) return;
        seconds_[pass] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_[pass]).count();
        ++count_[pass];
    }
    void report(benchmark::State& state, int frames) const {
        if (frames <= 0) return;
        for (int pass = 0; pass < RenderProfiler::PS_COUNT; ++pass) {
            if (count_[pass] == 0) continue;
            state.counters[std::string(RenderProfiler::getPassName(pass)) + "_ms"] = seconds_[pass] / frames * 1000.0;
        }
    }

private:
    std::chrono::steady_clock::time_point start_[RenderProfiler::PS_COUNT];
    double seconds_[RenderProfiler::PS_COUNT] = {};
    int count_[RenderProfiler::PS_COUNT] = {};
};

void BM_DeferredFrameEngine(benchmark::State& state) {
    DemoFrame::Options options;
    options.shadows = false;
    options.lights_and_fog = true;
    options.render_thread = state.range(0) != 0;
    DemoFrame frame(options);
    if (!frame.ok()) {
        state.SkipWithError("the demo frame could not start on the GPU device");
        return;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) frame.frame();
    // The pass clock is read on the thread that plays the frame: only without the render thread.
    PassClock clock;
    if (!options.render_thread) frame.graphics()->getScene3D()->setPassObserver(&clock);
    for (auto _ : state) frame.begin();
    frame.finish();
    frame.graphics()->getScene3D()->setPassObserver(nullptr);
    clock.report(state, static_cast<int>(state.iterations()));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeferredFrameEngine)
    ->ArgName("render_thread")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DeferredFramePlainGl(benchmark::State& state) {
    PlainGlDeferredFrame gl;
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) gl.frame();
    gl.finish();
    for (auto _ : state) gl.frame();
    gl.finish();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeferredFramePlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
