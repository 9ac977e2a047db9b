// Managed textures without a renderer: what a dropped texture does, the
// permanent switch, the size cap, the counters and the graphics engine's list.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/TextureManager.h"
#include "TestTexture.h"

namespace {

// Reports a fixed byte size, so sums can be checked.
class SizedTexture : public CountedTexture {
public:
    explicit SizedTexture(unsigned bytes) : bytes_(bytes) {}
    unsigned int getByteSize() const override { return bytes_; }

private:
    unsigned bytes_;
};

class ManagedTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AbstractRenderer::getCurrentRenderer(), nullptr);
        ManagedTexture2::releaseDeferredTextures();
        ManagedTexture2::resetUsedTextureStatistics();
        live_ = ManagedTexture2::getLiveCount();
    }
    void TearDown() override {
        ManagedTexture2::releaseDeferredTextures();
        ManagedTexture2::resetUsedTextureStatistics();
    }
    int live_ = 0;
};

}  // namespace

TEST_F(ManagedTextureTest, WithoutARendererTheLastReferenceDeletesAtOnce) {
    ref_ptr<Texture> inside(new CountedTexture(7));
    ref_ptr<ManagedTexture2> m(new ManagedTexture2(inside));
    EXPECT_EQ(ManagedTexture2::getLiveCount(), live_ + 1);
    EXPECT_EQ(inside->referenceCount(), 2);
    m = nullptr;
    EXPECT_EQ(ManagedTexture2::getLiveCount(), live_);
    // The destructor gave back its texture.
    EXPECT_EQ(inside->referenceCount(), 1);
}

TEST_F(ManagedTextureTest, PermanentTexturesKeepTheirPriorityAndStayRequested) {
    ref_ptr<ManagedTexture2> m(new ManagedTexture2());
    EXPECT_FALSE(m->isPermanent());
    m->setPermanent(true, 100);
    EXPECT_TRUE(m->isPermanent());
    EXPECT_EQ(m->getPriority(), 100);
    m->requestTexture(1.0f);
    m->idleWork();
    EXPECT_EQ(m->getPriority(), 100);
    EXPECT_EQ(m->getWantedState(), Streamable::LS_LOADED);
    // Switching on again changes nothing; switching off leaves the value until requests lower it.
    m->setPermanent(true, 7);
    EXPECT_EQ(m->getPriority(), 100);
    m->setPermanent(false, 7);
    EXPECT_FALSE(m->isPermanent());
    EXPECT_EQ(m->getPriority(), 100);
}

TEST_F(ManagedTextureTest, ATextureMadeWithItsTextureIsLoadedAndClearable) {
    ref_ptr<Texture> inside(new SizedTexture(64));
    ref_ptr<ManagedTexture2> m(new ManagedTexture2(inside));
    EXPECT_EQ(m->getCurrentState(), Streamable::LS_LOADED);
    EXPECT_EQ(m->getCurrentMemorySize(), 64);
    EXPECT_EQ(m->getSizeLimit(), 4096);
    EXPECT_STREQ(m->getInfoName(), "::ManagedTexture2 ");
    // Nothing to stream: without a re-loader it cannot be unloaded.
    EXPECT_FALSE(m->unload());
    ref_ptr<Texture> other(new SizedTexture(16));
    m->setManagedTexture(other);
    EXPECT_EQ(m->getTexture().get(), other.get());
    EXPECT_STREQ(m->getInfoName(), "::setManagedTexture '' ");
    m->clearTexture();
    EXPECT_FALSE(m->getTexture().valid());
    EXPECT_EQ(m->getCurrentMemorySize(), 0);
    EXPECT_EQ(other->referenceCount(), 1);
}

// A model reader hands its finished texture to an empty managed texture: it is then loaded, and a blocking load
// (which a reader of the texels asks for first) keeps it instead of dropping it as an unloaded one.
TEST_F(ManagedTextureTest, ATextureHandedToAnEmptyOneIsLoadedAndABlockingLoadKeepsIt) {
    ref_ptr<Texture> inside(new SizedTexture(64));
    ref_ptr<ManagedTexture2> m(new ManagedTexture2());
    EXPECT_EQ(m->getCurrentState(), Streamable::LS_NOT_LOADED);
    m->setManagedTexture(inside);
    EXPECT_EQ(m->getCurrentState(), Streamable::LS_LOADED);
    m->loadBlocking();
    EXPECT_EQ(m->getTexture().get(), inside.get());
    EXPECT_EQ(m->getCurrentMemorySize(), 64);
    // Handed nothing, it is empty and not loaded again.
    m->setManagedTexture(ref_ptr<Texture>());
    EXPECT_EQ(m->getCurrentState(), Streamable::LS_NOT_LOADED);
    EXPECT_FALSE(m->getTexture().valid());
}

TEST_F(ManagedTextureTest, TheManagerCountsItsLoadedTexturesAndReleasesThemAtTheEnd) {
    ref_ptr<Texture> a(new SizedTexture(100));
    ref_ptr<Texture> b(new SizedTexture(28));
    ref_ptr<ManagedTexture2> loaded1(new ManagedTexture2(a));
    ref_ptr<ManagedTexture2> loaded2(new ManagedTexture2(b));
    ref_ptr<ManagedTexture2> empty(new ManagedTexture2());
    {
        TextureManager manager;
        manager.updateStatistics();
        EXPECT_EQ(manager.getLoadedCount(), 0);
        manager.push(loaded1);
        manager.push(empty);
        manager.push(loaded2);
        manager.updateStatistics();
        EXPECT_EQ(manager.getLoadedCount(), 2);
        EXPECT_EQ(manager.getLoadedMemory(), 128u);
        EXPECT_EQ(loaded1->referenceCount(), 2);
        // The sums start again each time.
        ref_ptr<ManagedTexture2> popped = manager.pop();
        manager.updateStatistics();
        EXPECT_EQ(manager.getLoadedCount(), 1);
        EXPECT_EQ(manager.getLoadedMemory(), 28u);
    }
    EXPECT_EQ(loaded1->referenceCount(), 1);
    EXPECT_EQ(loaded2->referenceCount(), 1);
    EXPECT_EQ(empty->referenceCount(), 1);
}

namespace {

// Records the size limit each streamed load is started with, and gives no builder.
class LimitRecordingReLoader : public TextureReLoader {
public:
    explicit LimitRecordingReLoader(std::vector<int>& limits) : limits_(limits) {}
    TextureStreamedBuilder* createStreamedBuilder(int detail) override {
        limits_.push_back(detail);
        return nullptr;
    }

private:
    std::vector<int>& limits_;
};

}  // namespace

TEST_F(ManagedTextureTest, TheSizeCapIsWhatTheNextStreamedLoadIsBuiltFor) {
    struct Case {
        uint32_t cap;
        int limit;
    } cases[] = {
        {256, 256},
        {0, ManagedTexture2::kDefaultSizeLimit},
        {0xFFFFFFFFu, INT32_MAX},
        {4096, 4096},
    };
    for (const Case& c : cases) {
        std::vector<int> limits;
        ref_ptr<ManagedTexture2> texture(new ManagedTexture2());
        EXPECT_EQ(texture->getSizeLimit(), ManagedTexture2::kDefaultSizeLimit);
        texture->setReLoader(new LimitRecordingReLoader(limits));
        texture->setSizeCap(c.cap);
        EXPECT_EQ(texture->getSizeLimit(), c.limit) << c.cap;
        texture->startLoad();
        ASSERT_EQ(limits.size(), 1u) << c.cap;
        EXPECT_EQ(limits[0], c.limit) << c.cap;
        EXPECT_TRUE(texture->hasFailed()) << "no builder: the load fails";
    }
}
