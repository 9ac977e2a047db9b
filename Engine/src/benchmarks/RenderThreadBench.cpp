// The frame rate with the render thread on and off on the headless GPU
// device at 1280 x 720, with main-thread game work of a third of an
// unthreaded frame. The device work is a post-scene entity clearing the
// bound scene target many times, so it runs wherever the frame is played.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

#include "Core/Kernel/Thread.h"
#include "Core/Kernel/Win32ThreadOS.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Core/Renderer/EffectTools.h"
#include "Engine/ApplicationSettings.h"
#include "Engine/GraphicsEngine.h"
#include "Engine/Scene3D.h"
#include "Engine/cameras/CameraEngine.h"

namespace {
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kClearsPerFrame = 64;
constexpr int kWarmUpFrames = 20;
constexpr int kMeasuredFrames = 100;
constexpr double kGameWorkShare = 1.0 / 3.0;

class ClearingEntity : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(ClearingEntity)
    ClearingEntity() : AbstractEntity("bench_clears", 15) {}
    void Init(const char*) override {}
    void Render() override {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        if (!renderer) return;
        for (int i = 0; i < kClearsPerFrame; ++i) {
            const float shade = static_cast<float>(i) / kClearsPerFrame;
            renderer->clearColorAndDepth(shade, shade, shade, 1.0f, 1.0f);
        }
    }
};

class TestCamera : public AbstractCamera {
public:
    TestCamera() : AbstractCamera("bench_camera") {}
};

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
    Win32ThreadOS threads;
    Thread::setThreadOSInterface(&threads);
    {
        auto gfx = std::make_unique<GraphicsEngine>();
        CameraEngine cameras(GraphicsEngine::kMaxViewports);
        gfx->getScene3D()->setCameraEngine(&cameras);
        ApplicationSettings settings;
        settings.resolution_width_ = kWidth;
        settings.resolution_height_ = kHeight;
        if (!gfx->Initialize(settings)) {
            state.SkipWithError("no device");
            return;
        }
        ref_ptr<TestCamera> camera = new TestCamera();
        camera->setPerspective(60.0f, 16.0f / 9.0f, 1.0f, 1000.0f);
        cameras.GetViewportCamera(0) = ref_ptr<AbstractCamera>(camera.get());
        gfx->addEntity(ref_ptr<AbstractEntity>(new ClearingEntity()));
        // The game work is a third of a frame drawn on the main thread alone.
        // Measured once, so that both runs carry the same game work.
        static const double work = [&]() {
            secondsOf([&]() { gfx->Render(); }, kWarmUpFrames);
            return secondsOf([&]() { gfx->Render(); }, kMeasuredFrames) * kGameWorkShare;
        }();
        gfx->setUseRenderThread(threaded);
        for (auto _ : state) {
            spinFor(work);
            gfx->FinishRender();
            gfx->Render();
        }
        gfx->FinishRender();
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["game_work_ms"] = work * 1000.0;
        if (threaded) state.counters["render_loop_ms"] = gfx->getRenderThreadLoopTime() * 1000.0;
        gfx->shutdownEntities();
        gfx->Shutdown();
    }
    gfx::Shutdown();
    Thread::setThreadOSInterface(nullptr);
}
BENCHMARK(frameRate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}  // namespace
