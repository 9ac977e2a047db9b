// The render-context lock carries the GL device's context to its holder.
#include <d3d9_gl.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "RendererFixture.h"

namespace {

// Waits for a step with a bound, so a broken lock fails the test instead of hanging it.
bool waitForStep(const std::atomic<int>& step, int wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (step.load() != wanted) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

using GlContextTest = RendererFixture;

TEST_F(GlContextTest, TheLockHolderIsTheOnlyThreadThatMayCallGl) {
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
    const bool started = start();
    platform::d3d9::clearDeviceKind();
    ASSERT_TRUE(started);
    ASSERT_EQ(platform::d3d9::deviceKind(device()), platform::d3d9::DeviceKind::Gl) << platform::d3d9::glStartFailure();

    {
        RenderContextLock lock(renderer_, "main");
        EXPECT_TRUE(platform::d3d9::holdsDeviceContext(device()));
    }
    EXPECT_FALSE(platform::d3d9::holdsDeviceContext(device())) << "given up with the last release";

    std::atomic<bool> heldThere{false}, heldHereMeanwhile{true};
    std::atomic<int> step{0};
    std::thread loader([&] {
        RenderContextLock lock(renderer_, "loader");
        heldThere = platform::d3d9::holdsDeviceContext(device());
        step = 1;
        // Hold the lock until the main thread has looked.
        waitForStep(step, 2);
    });
    EXPECT_TRUE(waitForStep(step, 1));
    heldHereMeanwhile = platform::d3d9::holdsDeviceContext(device());
    step = 2;
    loader.join();
    EXPECT_TRUE(heldThere);
    EXPECT_FALSE(heldHereMeanwhile);

    // Back on this thread, a frame draws as before.
    renderer_->beginScene();
    EXPECT_TRUE(platform::d3d9::holdsDeviceContext(device()));
    renderer_->endScene(true);
    EXPECT_FALSE(platform::d3d9::holdsDeviceContext(device()));
}

}  // namespace
