// The deferred demonstration's frame at 1280 x 720 on the headless GPU
// device, render thread off and on, against a program of its own drawing the
// same G-buffer, lights and fog. The engine's frame is drawn without the sun
// cascades, which the plain peer does not draw. Both end a frame with the
// flush the headless present makes, so the rates are those of a steady
// stream of frames. Neither is timed unless both draw the same picture:
// the frames must agree within 2/255 on 99 % of pixels. The engine's frame
// also reports the device's draws per frame ("draws"). With
// TARVISK_BENCH_FRAMES_DIR set, both frames are written there as PNGs.
#include <benchmark/benchmark.h>

#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Renderer/RenderProfiler.h"
#include "RendererDX9/RendererXBox.h"
#include "DeferredFramePair.h"

namespace {

constexpr int kWarmUpFrames = 5;

void deferredFrameWriteFrame(const char* folder, const char* name, const std::vector<std::uint8_t>& rgba) {
    if (!folder || !*folder || rgba.empty()) return;
    const std::string path = std::string(folder) + "/" + name;
    if (!stbi_write_png(path.c_str(), deferred_demo::kWidth, deferred_demo::kHeight, 4, rgba.data(),
                        deferred_demo::kWidth * 4)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
}

// Both frames drawn once and compared; an empty text when they agree, else why not.
const std::string& frameDisagreement() {
    static const std::string answer = [] {
        const DeferredFramePair pair = DeferredFramePair::draw(kWarmUpFrames);
        const char* folder = std::getenv("TARVISK_BENCH_FRAMES_DIR");
        deferredFrameWriteFrame(folder, "deferred_engine.png", pair.engine);
        deferredFrameWriteFrame(folder, "deferred_plain_gl.png", pair.peer);
        std::fprintf(stderr, "deferred frame against its plain GL peer: %s\n", pair.describe().c_str());
        if (pair.agree()) return std::string();
        return "the plain GL peer draws another picture: " + pair.describe();
    }();
    return answer;
}

// The engine profiler's GPU time of each pass, in milliseconds, over frames
// it measures; the profiler measures only while it is shown, so this is
// read after the timed frames.
void reportProfiledPasses(DemoFrame& frame, benchmark::State& state) {
    RenderProfiler* profiler = frame.graphics()->getRenderProfiler();
    if (!profiler) return;
    profiler->setVisible(true);
    for (unsigned i = 0; i < 2 * RenderProfiler::kMeasureEvery + 1; ++i) frame.frame();
    profiler->setVisible(false);
    constexpr double kMillisecondsPerSecond = 1000.0;
    for (int pass = 0; pass < RenderProfiler::PS_COUNT; ++pass) {
        const double seconds = profiler->getPassDuration(pass);
        if (seconds > 0.0) {
            state.counters[std::string("gpu_") + RenderProfiler::getPassName(pass) + "_ms"] =
                seconds * kMillisecondsPerSecond;
        }
    }
}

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

// The draws the current renderer's device has made so far; 0 without one.
UINT deviceDraws() {
    auto* renderer = dynamic_cast<RendererXBox*>(AbstractRenderer::getCurrentRenderer());
    return renderer && renderer->getDevice() ? platform::d3d9::drawCount(renderer->getDevice()) : 0;
}

// A frame drawn until its programs are built; false, with the benchmark's error set, when it could not start.
bool warmUp(DemoFrame& frame, benchmark::State& state) {
    if (!frame.ok()) {
        state.SkipWithError(DeferredFramePair::kNoDevice);
        return false;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) frame.frame();
    return true;
}
bool warmUp(PlainGlDeferredFrame& gl, benchmark::State& state) {
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return false;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) gl.frame();
    gl.finish();
    return true;
}

void BM_DeferredFrameEngine(benchmark::State& state) {
    if (!frameDisagreement().empty()) {
        state.SkipWithError(frameDisagreement().c_str());
        return;
    }
    const DemoFrame::Options options = DeferredFramePair::engineOptions(state.range(0) != 0);
    DemoFrame frame(options);
    if (!warmUp(frame, state)) return;
    // The pass clock is read on the thread that plays the frame: only without the render thread.
    PassClock clock;
    if (!options.render_thread) frame.graphics()->getScene3D()->setPassObserver(&clock);
    const UINT drawsBefore = deviceDraws();
    for (auto _ : state) frame.begin();
    frame.finish();
    if (state.iterations() > 0)
        state.counters["draws"] =
            static_cast<double>(deviceDraws() - drawsBefore) / static_cast<double>(state.iterations());
    frame.graphics()->getScene3D()->setPassObserver(nullptr);
    clock.report(state, static_cast<int>(state.iterations()));
    if (!options.render_thread) reportProfiledPasses(frame, state);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeferredFrameEngine)
    ->ArgName("render_thread")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DeferredFramePlainGl(benchmark::State& state) {
    if (!frameDisagreement().empty()) {
        state.SkipWithError(frameDisagreement().c_str());
        return;
    }
    PlainGlDeferredFrame gl;
    if (!warmUp(gl, state)) return;
    for (auto _ : state) gl.frame();
    gl.finish();
    const PlainGlDeferredFrame::StageTimes stages = gl.timedFrame();
    state.counters["gpu_gbuffer_ms"] = stages.gbuffer_ms;
    state.counters["gpu_lights_ms"] = stages.lights_ms;
    state.counters["gpu_post_ms"] = stages.post_ms;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeferredFramePlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's frame (render thread off) and the peer's drawn in turns of a
// few frames each, so that whatever else the machine runs weighs on both
// alike: on a shared machine the two benchmarks above, run seconds apart, can
// differ by more than the engine's own cost. Each turn ends when its GPU work
// is done. The time is the engine's frame; "peer_ms" is the peer's and
// "ratio" the engine's time over the peer's.
void BM_DeferredFrameInTurns(benchmark::State& state) {
    if (!frameDisagreement().empty()) {
        state.SkipWithError(frameDisagreement().c_str());
        return;
    }
    constexpr int kTurns = 20, kFramesPerTurn = 5;
    for (auto _ : state) {
        DemoFrame frame(DeferredFramePair::engineOptions(false));
        if (!warmUp(frame, state)) return;
        glFinish();
        PlainGlDeferredFrame gl;
        if (!warmUp(gl, state)) return;
        double engineSeconds = 0.0, peerSeconds = 0.0;
        for (int turn = 0; turn < kTurns; ++turn) {
            // The device makes its own context current again at its first call.
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kFramesPerTurn; ++i) frame.frame();
            glFinish();
            const auto middle = std::chrono::steady_clock::now();
            gl.makeCurrent();
            for (int i = 0; i < kFramesPerTurn; ++i) gl.frame();
            gl.finish();
            const auto end = std::chrono::steady_clock::now();
            engineSeconds += std::chrono::duration<double>(middle - start).count();
            peerSeconds += std::chrono::duration<double>(end - middle).count();
        }
        constexpr double kFrames = kTurns * kFramesPerTurn;
        state.SetIterationTime(engineSeconds / kFrames);
        state.counters["peer_ms"] = peerSeconds * 1e3 / kFrames;
        state.counters["ratio"] = engineSeconds / peerSeconds;
    }
}
BENCHMARK(BM_DeferredFrameInTurns)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
