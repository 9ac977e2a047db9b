// Managed textures under a real memory manager, pumped on the test thread:
// loaded textures are unloaded under memory pressure, lowest priority first,
// and by the unload-all frames, and then come back.
#include <gtest/gtest.h>

#include <vector>

#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/TextureStreamedBuilder.h"
#include "TestTexture.h"

namespace {

constexpr unsigned kTextureBytes = 64;
// More frames than any load or unload here takes; a loop that reaches it has failed.
constexpr int kFrameBound = 200;

class UnloadSizedTexture : public CountedTexture {
public:
    unsigned int getByteSize() const override { return kTextureBytes; }
};

// Has its texture at once: filled on the stream pass, made on the context pass.
class ReadyBuilder : public TextureStreamedBuilder {
public:
    ReadyBuilder() : TextureStreamedBuilder("ready") {}
    bool prepare() override { return true; }
    bool isPrepared() const override { return true; }
    bool fill() override {
        finished_ = true;
        return true;
    }
    bool needFill() override { return true; }
    bool isFinished() const override { return finished_; }
    ref_ptr<Texture> finish() override { return finished_ ? ref_ptr<Texture>(new UnloadSizedTexture()) : nullptr; }
    void release() override {}
    int getMemorySize() const override { return 0; }

private:
    bool finished_ = false;
};

// Gives builders while it has loads left (-1: always), and counts them.
class CountingReLoader : public TextureReLoader {
public:
    CountingReLoader(int loads, int& builds) : loads_(loads), builds_(builds) {}
    TextureStreamedBuilder* createStreamedBuilder(int) override {
        if (loads_ == 0) return nullptr;
        if (loads_ > 0) --loads_;
        ++builds_;
        return new ReadyBuilder();
    }

private:
    int loads_;
    int& builds_;
};

class ManagedTextureUnloadTest : public ::testing::Test {
protected:
    struct Streamed {
        ref_ptr<ManagedTexture2> texture;
        float request = 0.f;
        int builds = 0;
    };

    void SetUp() override {
        previous_os_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&os_);
        ManagedTexture2::releaseDeferredTextures();
        manager_ = new MemoryManager();
    }
    void TearDown() override {
        for (Streamed& s : streamed_) manager_->removeStreamableFromList(ref_ptr<Streamable>(s.texture.get()));
        streamed_.clear();
        delete manager_;
        MemoryManager::used_memory_.store(MemoryManager::kInitialUsedMemory);
        MemoryManageable::unload_under_priority_.store(-1);
        MemoryManageable::lowest_loaded_priority_.store(0x7FFFFFFF);
        ManagedTexture2::releaseDeferredTextures();
        Thread::setThreadOSInterface(previous_os_);
    }

    // A streamed texture that the drawing code asks for with this priority every frame.
    void add(float request, int loads) {
        streamed_.emplace_back();
        Streamed& s = streamed_.back();
        s.texture = new ManagedTexture2();
        s.texture->setReLoader(new CountingReLoader(loads, s.builds));
        s.request = request;
        manager_->addStreamableToList(ref_ptr<Streamable>(s.texture.get()));
    }
    // One frame: the requests, then the manager's passes.
    void frame() {
        for (Streamed& s : streamed_) s.texture->requestTexture(s.request);
        manager_->doEvents();
    }
    bool allLoaded() const {
        for (const Streamed& s : streamed_) {
            if (s.texture->getCurrentState() != Streamable::LS_LOADED) return false;
        }
        return true;
    }
    bool loadAll() {
        for (int i = 0; i < kFrameBound; ++i) {
            if (allLoaded()) return true;
            frame();
        }
        return allLoaded();
    }

    Win32ThreadOS os_;
    ThreadOSInterface* previous_os_ = nullptr;
    MemoryManager* manager_ = nullptr;
    // Stable addresses: the re-loaders count into them.
    std::vector<Streamed> streamed_;
};

}  // namespace

TEST_F(ManagedTextureUnloadTest, OverTheBudgetLoadedTexturesAreUnloadedLowestPriorityFirst) {
    // Requests and the priorities they give; listed out of order, so the queues' order does not decide. Close
    // priorities fall under the rising threshold together, and still go lowest first.
    struct Case {
        const char* name;
        float requests[3];
        int priorities[3];
        size_t order[3];
    } cases[] = {
        {"far apart", {0.5f, 0.1f, 0.9f}, {25, 5, 45}, {1, 0, 2}},
        {"close together", {0.14f, 0.1f, 0.12f}, {7, 5, 6}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Streamed& s : streamed_) manager_->removeStreamableFromList(ref_ptr<Streamable>(s.texture.get()));
        streamed_.clear();
        streamed_.reserve(3);
        MemoryManager::used_memory_.store(MemoryManager::kInitialUsedMemory);
        MemoryManageable::unload_under_priority_.store(-1);
        ManagedTexture2::releaseDeferredTextures();
        // Each loads once: once unloaded it stays so.
        for (float request : c.requests) add(request, 1);
        ASSERT_TRUE(loadAll());
        for (size_t k = 0; k < streamed_.size(); ++k) EXPECT_EQ(streamed_[k].texture->getPriority(), c.priorities[k]);

        // Within the budget everything stays.
        for (int i = 0; i < 20; ++i) frame();
        EXPECT_TRUE(allLoaded());
        EXPECT_EQ(ManagedTexture2::getDeferredReleaseCount(), 0u);

        MemoryManager::used_memory_.store(MemoryManager::kMemoryBudget + 1u);
        std::vector<int> unloadedAt(streamed_.size(), -1);
        for (int i = 0; i < kFrameBound; ++i) {
            frame();
            for (size_t k = 0; k < streamed_.size(); ++k) {
                if (unloadedAt[k] < 0 && streamed_[k].texture->getCurrentState() == Streamable::LS_NOT_LOADED) {
                    unloadedAt[k] = i;
                }
            }
        }
        for (size_t k = 0; k < streamed_.size(); ++k) {
            ASSERT_GE(unloadedAt[k], 0) << "texture " << k << " stayed loaded";
            EXPECT_FALSE(streamed_[k].texture->getTexture().valid()) << k;
            EXPECT_EQ(streamed_[k].builds, 1) << k;
        }
        EXPECT_LT(unloadedAt[c.order[0]], unloadedAt[c.order[1]]);
        EXPECT_LT(unloadedAt[c.order[1]], unloadedAt[c.order[2]]);
        // The unloaded textures wait for the rendering side to release them.
        EXPECT_EQ(ManagedTexture2::getDeferredReleaseCount(), 3u);
    }
}

TEST_F(ManagedTextureUnloadTest, UnloadAllFramesUnloadEveryLoadedTextureWhichThenLoadsAgain) {
    streamed_.reserve(2);
    add(0.3f, -1);
    add(1.0f, -1);
    ASSERT_TRUE(loadAll());
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_TRUE(allLoaded());

    manager_->advanceNFrames(3, true);
    for (const Streamed& s : streamed_) {
        EXPECT_EQ(s.texture->getCurrentState(), Streamable::LS_NOT_LOADED);
        EXPECT_FALSE(s.texture->getTexture().valid());
        EXPECT_EQ(s.builds, 1) << "nothing loads while everything is unloaded";
    }
    EXPECT_EQ(ManagedTexture2::getDeferredReleaseCount(), 2u);
    EXPECT_FALSE(manager_->doUnloadAllMgr());

    ASSERT_TRUE(loadAll());
    for (const Streamed& s : streamed_) {
        EXPECT_EQ(s.builds, 2);
        EXPECT_TRUE(s.texture->getTexture().valid());
    }
}
