// The frame rate with the render thread on and off on the headless GPU
// device: the deferred demonstration's whole frame at 1280 x 720 (sun
// cascades, two point lights, fog), with main-thread game work of a third of
// an unthreaded frame before each frame.
//
// The render thread can only win back device work that runs on the thread
// that makes the calls. Mesa's software rasteriser runs its own worker threads
// unless LP_NUM_THREADS=0, in which case it draws on the calling thread as a
// CPU-bound driver does; run the benchmark both ways to see both cases.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "DemoFrame.h"

namespace {
constexpr int kRenderThreadWarmUpFrames = 5;
constexpr int kMeasuredFrames = 20;
constexpr double kGameWorkShare = 1.0 / 3.0;

void spinFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
    }
}

double secondsOf(const std::function<void()>& step, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

void frameRate(benchmark::State& state) {
    const bool threaded = state.range(0) != 0;
    DemoFrame::Options options;
    options.shadows = true;
    options.lights_and_fog = true;
    options.render_thread = false;
    DemoFrame frame(options);
    if (!frame.ok()) {
        state.SkipWithError("the demo frame could not start on the GPU device");
        return;
    }
    // The game work is a third of a frame drawn on the main thread alone.
    // Measured once, so that both runs carry the same game work.
    static const double work = [&]() {
        secondsOf([&]() { frame.frame(); }, kRenderThreadWarmUpFrames);
        return secondsOf([&]() { frame.frame(); }, kMeasuredFrames) * kGameWorkShare;
    }();
    frame.graphics()->setUseRenderThread(threaded);
    for (int i = 0; i < kRenderThreadWarmUpFrames; ++i) frame.frame();
    for (auto _ : state) {
        spinFor(work);
        // With the render thread the previous frame is drawn while the game works; Render waits for it.
        frame.begin();
        if (!threaded) frame.finish();
    }
    frame.finish();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["game_work_ms"] = work * 1000.0;
    if (threaded) state.counters["render_loop_ms"] = frame.graphics()->getRenderThreadLoopTime() * 1000.0;
    frame.graphics()->setUseRenderThread(false);
}
BENCHMARK(frameRate)->ArgName("render_thread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
