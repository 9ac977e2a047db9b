// A drawing thread asks for a managed texture while another thread replaces
// its fallback: every answer is a reference of the caller's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Renderer/ManagedTexture2.h"
#include "TestTexture.h"

TEST(ManagedTextureThreads, RequestedTexturesStayValidWhileAnotherThreadReplacesThem) {
    ref_ptr<Texture> a(new CountedTexture(1));
    ref_ptr<Texture> b(new CountedTexture(2));
    ref_ptr<ManagedTexture2> managed(new ManagedTexture2());
    managed->setFallbackTexture(a);
    std::atomic<bool> stop{false};
    std::atomic<bool> reading{false};
    std::thread writer([&] {
        // Starts once the reader does, so the two overlap; bounded in case the reader never comes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!reading.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        for (int i = 0; i < 2000; ++i) managed->setFallbackTexture((i % 3 == 0) ? ref_ptr<Texture>() : (i % 2 ? a : b));
        stop.store(true);
    });
    int answers = 0;
    do {
        reading.store(true);
        ref_ptr<Texture> shown = managed->requestTexture(1.0f);
        // Held by the caller: another thread's replacement cannot empty it.
        if (shown) {
            const uintptr_t id = shown->getID();
            EXPECT_TRUE(id == 1 || id == 2);
            EXPECT_GE(shown->referenceCount(), 2);
        }
        ++answers;
    } while (!stop.load());
    writer.join();
    EXPECT_GT(answers, 0);
    managed->setFallbackTexture(a);
    EXPECT_EQ(managed->requestTexture(1.0f).get(), a.get());
}

// A drawing thread requests while the idle thread updates and unloads: the
// priority stays within the streamed range and every answer is held.
TEST(ManagedTextureThreads, RequestsAndIdleUpdatesRunTogether) {
    ref_ptr<Texture> a(new CountedTexture(1));
    ref_ptr<ManagedTexture2> managed(new ManagedTexture2(a));
    std::atomic<bool> stop{false};
    std::atomic<bool> reading{false};
    std::thread idle([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!reading.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        for (int i = 0; i < 2000; ++i) {
            managed->idleWork();
            if (i % 7 == 0) managed->setManagedTexture(a);
            const int priority = managed->getPriority();
            EXPECT_GE(priority, 0);
            EXPECT_LT(priority, ManagedTexture2::kStreamedPriorityEnd);
        }
        stop.store(true);
    });
    const float priorities[] = {0.01f, 0.06f, 0.5f, 1.0f, 3.0f};
    int answers = 0;
    do {
        reading.store(true);
        ref_ptr<Texture> shown = managed->requestTexture(priorities[answers % 5]);
        if (shown) {
            EXPECT_EQ(shown->getID(), 1u);
        }
        ++answers;
    } while (!stop.load());
    idle.join();
    EXPECT_GT(answers, 0);
    ManagedTexture2::releaseDeferredTextures();
}
