// Managed textures streamed on the device: request priorities and frame
// stamps, the description builder's stages as the memory manager runs them,
// unloading through the deferred-release list, blocking loads and deletion
// through the renderer's release queue.
#include <cstring>
#include <string>
#include <vector>

#include "RendererFixture.h"

#include "FileIO/TextureReLoader.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture2.h"
#include "Renderer/TextureCube.h"
#include "Renderer/TextureStreamedBuilder.h"

namespace {

constexpr unsigned kEdge = 256;
constexpr int kLevelsOfEdge = 9;  // 256 down to 1
// Three more than the chain of a 256 texture has; levels past the ninth are described as 1 by 1
// again.
constexpr int kAskedLevels = 12;

// A description of a square RGBA texture whose level n is filled with n + 1.
struct LevelData {
    explicit LevelData(unsigned edge, int levels) {
        desc.name = "streamed";
        desc.format = Texture::FORMAT_RGBA8;
        desc.width = edge;
        desc.height = edge;
        desc.num_levels = levels;
        for (int n = 0; n < levels; ++n) {
            // An edge of 4 with 3 levels gives edges 4, 2 and 1, so 64, 16 and 4 bytes with row
            // pitches of 16, 8 and 4.
            const unsigned e = std::max(edge >> n, 1u);
            bytes.emplace_back(static_cast<size_t>(e) * e * 4, static_cast<unsigned char>(n + 1));
        }
        for (int n = 0; n < levels; ++n) {
            desc.levels[n].data = bytes[n].data();
            desc.levels[n].size = static_cast<int32_t>(bytes[n].size());
            desc.levels[n].row_pitch = static_cast<int32_t>(std::max(edge >> n, 1u) * 4);
        }
    }
    // The level pointers lead into bytes, so a copy of this struct would still point at the
    // buffers of the original, and a copied description is readable only while the original lives.
    TextureDesc desc;
    std::vector<std::vector<unsigned char>> bytes;
};

// The description builder with every stage written to a log.
class LoggingTDBuilder : public Texture2StreamedBuilderTD {
public:
    // The log is kept by reference and must outlive the builder; each override writes its name
    // before calling the real stage, so a stage that fails is logged too.
    LoggingTDBuilder(const TextureDesc& desc, std::vector<std::string>& log)
        : Texture2StreamedBuilderTD(desc), log_(log) {}
    bool prepare() override {
        log_.push_back("prepare");
        return Texture2StreamedBuilderTD::prepare();
    }
    bool fill() override {
        log_.push_back("fill");
        return Texture2StreamedBuilderTD::fill();
    }
    ref_ptr<Texture> finish() override {
        log_.push_back("finish");
        return Texture2StreamedBuilderTD::finish();
    }
    void release() override {
        log_.push_back("release");
        Texture2StreamedBuilderTD::release();
    }

private:
    std::vector<std::string>& log_;
};

// Hands out a new logging builder for each call and records the size limit it was asked for, so a
// test can see both how often a load began and with which limit.
class TDReLoader : public TextureReLoader {
public:
    TDReLoader(const TextureDesc& desc, std::vector<std::string>& log) : desc_(desc), log_(log) {}
    TextureStreamedBuilder* createStreamedBuilder(int limit) override {
        log_.push_back("builder " + std::to_string(limit));
        return new LoggingTDBuilder(desc_, log_);
    }

private:
    TextureDesc desc_;
    std::vector<std::string>& log_;
};

// Runs a managed texture's hooks in the order the memory manager's queues
// hand it on (IO, then stream when it needs a fill, then context; idle once
// it is where it wants to be), one pass at a time on this thread.
class ManagerDouble {
public:
    explicit ManagerDouble(std::vector<std::string>& log) : log_(log) {}
    void pass(ManagedTexture2& t) {
        // Equal states mean there is nothing to load or unload. Idle work may still change the
        // wanted state, and the next pass then takes the other path.
        if (t.getCurrentState() == t.getWantedState()) {
            log_.push_back("idle");
            t.idleWork();
            return;
        }
        log_.push_back("io");
        // A texture that wants to be unloaded skips startLoad and goes on to its context work.
        if (t.getWantedState() == Streamable::LS_LOADED) t.startLoad();
        // Asked after startLoad and before contextWork: a builder that the context step prepares
        // in this pass is filled in the next one at the earliest.
        if (t.needStreamThreadUpdate()) {
            log_.push_back("stream");
            t.streamWork();
        }
        log_.push_back("context");
        t.contextWork();
    }

private:
    std::vector<std::string>& log_;
};

// Gives an empty vector for a null texture or a refused lock, so a comparison with four bytes
// fails instead of crashing. The bytes are copied out before the unlock, after which the locked
// pointer must not be used.
std::vector<unsigned char> firstTexel(Texture2* t, int level) {
    if (!t || !t->lock(level, false)) return {};
    const Texture2Data d = t->getLockedData(level);
    std::vector<unsigned char> out(d.data, d.data + 4);
    t->unlock(level);
    return out;
}

class ManagedTextureStreamingTest : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        ASSERT_TRUE(start());
        // The deferred list and the usage statistics are static, so leftovers of an earlier test
        // would show up in the counts of this one.
        ManagedTexture2::releaseDeferredTextures();
        ManagedTexture2::resetUsedTextureStatistics();
        // The live count is shared by the whole process too; tests compare against this starting
        // value, not against 0.
        live_ = ManagedTexture2::getLiveCount();
    }
    void TearDown() override {
        // Waiting textures are let go before the base fixture is torn down.
        ManagedTexture2::releaseDeferredTextures();
        ManagedTexture2::resetUsedTextureStatistics();
        RendererFixture::TearDown();
    }
    // An empty frame, used to move the frame number on.
    void frame() {
        renderer_->beginScene();
        renderer_->endScene(false);
    }

    // The bytes of a DDS cube file of that edge and level count (0: full chain).
    std::vector<unsigned char> cubeFile(UINT edge, UINT levels) {
        IDirect3DCubeTexture9* source = nullptr;
        // D3DUSAGE_DYNAMIC makes a texture in the default pool lockable, so its contents can be
        // read back for saving.
        if (device()->CreateCubeTexture(edge, levels, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &source,
                                        nullptr) != D3D_OK) {
            return {};
        }
        ID3DXBuffer* file = nullptr;
        std::vector<unsigned char> bytes;
        if (D3DXSaveTextureToFileInMemory(&file, D3DXIFF_DDS, source, nullptr) == D3D_OK) {
            const auto* at = static_cast<const unsigned char*>(file->GetBufferPointer());
            // Copied out first, because the buffer's memory goes with its Release.
            bytes.assign(at, at + file->GetBufferSize());
            file->Release();
        }
        source->Release();
        return bytes;
    }

    int live_ = 0;
};

}  // namespace

TEST_F(ManagedTextureStreamingTest, RequestsAboveTheThresholdStampTheFrameAndScaleThePriority) {
    // Moves the frame number off 0, so that a stamp of the current frame differs from the 0 of a
    // texture never stamped.
    frame();
    struct Case {
        float priority;
        bool stamped;
        int streamed;
    };
    // The expected priorities fit fifty times the request with a cap of 49: 0.06 gives 3, 0.5
    // gives 25, and both 1.0 and 7.0 give 49. A request of exactly 0.05 is still below the
    // threshold and leaves no stamp.
    const Case cases[] = {{0.05f, false, 0}, {0.06f, true, 3}, {0.5f, true, 25}, {1.0f, true, 49}, {7.0f, true, 49}};
    for (const Case& c : cases) {
        ref_ptr<ManagedTexture2> m(new ManagedTexture2());
        m->requestTexture(c.priority);
        EXPECT_EQ(m->getLastRequestFrame(), c.stamped ? AbstractRenderer::getFrameNumber() : 0u) << c.priority;
        EXPECT_EQ(m->getPriority(), c.streamed) << c.priority;
    }
    // The highest request of an idle period decides; the idle update starts the next period from 0.
    ref_ptr<ManagedTexture2> m(new ManagedTexture2());
    m->requestTexture(0.8f);
    m->requestTexture(0.2f);
    // The later, lower request does not pull the value down: 0.8 gives 40, where 0.2 alone would
    // give 10.
    EXPECT_EQ(m->getPriority(), 40);
    // The first idle update closes the period that held the 0.8 request, so 40 stays in force; the
    // second closes a period without requests and brings the priority to 0.
    m->idleWork();
    EXPECT_EQ(m->getPriority(), 40);
    m->idleWork();
    EXPECT_EQ(m->getPriority(), 0);
    m->requestTexture(0.2f);
    EXPECT_EQ(m->getPriority(), 10);
}

TEST_F(ManagedTextureStreamingTest, ADescriptionOfTwelveLevelsBuildsTheNineTheTextureHas) {
    LevelData data(kEdge, kAskedLevels);
    std::vector<std::string> log;
    ref_ptr<ManagedTexture2> m(new ManagedTexture2());
    m->setReLoader(new TDReLoader(data.desc, log));
    ManagerDouble manager(log);
    for (int i = 0; i < 4; ++i) manager.pass(*m);
    // Pass one is idle and makes the texture want to be loaded. Pass two creates the builder in
    // the IO step and prepares it in the context step. Pass three fills on the stream step, then
    // finishes and releases in the context step. Pass four finds the states equal and is idle
    // again.
    const std::vector<std::string> expected = {"idle",   "io",   "builder 4096", "context", "prepare", "io",
                                               "stream", "fill", "context",      "finish",  "release", "idle"};
    EXPECT_EQ(log, expected);
    ASSERT_EQ(m->getCurrentState(), Streamable::LS_LOADED);
    EXPECT_FALSE(m->hasFailed());
    auto* built = dynamic_cast<Texture2*>(m->getTexture().get());
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->getWidth(), kEdge);
    ASSERT_EQ(built->getNumMipLevels(), kLevelsOfEdge);
    for (int level = 0; level < kLevelsOfEdge; ++level) {
        // Each lock taken for the fill must have been given back by the time the texture is
        // finished.
        EXPECT_FALSE(built->isLocked(level)) << level;
        const auto n = static_cast<unsigned char>(level + 1);
        EXPECT_EQ(firstTexel(built, level), (std::vector<unsigned char>{n, n, n, n})) << level;
    }
    EXPECT_EQ(m->requestTexture(1.0f).get(), built);
    EXPECT_GT(m->getCurrentMemorySize(), 0);
}

TEST_F(ManagedTextureStreamingTest, TheDescriptionBuilderCountsItsLevelsAndTheirBytes) {
    LevelData data(4, 3);
    // A level without texels in the middle of the chain: it must still be counted, and must not
    // shift the data of level 2.
    data.desc.levels[1].data = nullptr;
    data.desc.levels[1].size = 0;
    Texture2StreamedBuilderTD b(data.desc);
    // The caller's texels may go: the builder holds its own.
    for (auto& level : data.bytes) std::fill(level.begin(), level.end(), 0);
    // 24 bytes fixed, 8 for each level, and the texels: 64 for the 4 by 4 level, none for the
    // emptied one and 4 for the last, 116 in all.
    EXPECT_EQ(b.getMemorySize(), 24 + (8 + 64) + 8 + (8 + 4));
    EXPECT_FALSE(b.isPrepared());
    EXPECT_FALSE(b.finish().valid()) << "nothing is built before the fill";
    ASSERT_TRUE(b.prepare());
    EXPECT_TRUE(b.isPrepared());
    EXPECT_EQ(b.getLevelCount(), 3);
    EXPECT_TRUE(b.needFill());
    EXPECT_TRUE(b.fill());
    EXPECT_TRUE(b.isFinished());
    ref_ptr<Texture> t = b.finish();
    ASSERT_TRUE(t.valid());
    auto* t2 = dynamic_cast<Texture2*>(t.get());
    // Values 1 and 3 can only come from the builder's own copy, as the source was zeroed above.
    // Level 1 was given no texels, so nothing is expected of it.
    EXPECT_EQ(firstTexel(t2, 0), (std::vector<unsigned char>{1, 1, 1, 1}));
    EXPECT_EQ(firstTexel(t2, 2), (std::vector<unsigned char>{3, 3, 3, 3}));
    b.release();
    // Release drops the 68 texel bytes but keeps the three level entries, which leaves 48.
    EXPECT_EQ(b.getMemorySize(), 24 + 3 * 8);
    EXPECT_FALSE(b.isPrepared());
    // The builder has let go of its reference, so the caller's is the only one left.
    EXPECT_EQ(t->referenceCount(), 1);
}

TEST_F(ManagedTextureStreamingTest, ADescriptionTheDeviceRefusesFailsAndKeepsTheFallback) {
    LevelData data(1, 1);
    // Only the width is raised; the one level keeps its 4 bytes, since the texture is meant to be
    // refused and not filled.
    data.desc.width = 9000;  // beyond the device's largest texture
    std::vector<std::string> log;
    ref_ptr<ManagedTexture2> m(new ManagedTexture2());
    m->setReLoader(new TDReLoader(data.desc, log));
    ref_ptr<Texture2> fallback = renderer_->createTexture(Texture::FORMAT_RGBA8, Texture::DATA_TYPE_DEFAULT,
                                                          Texture::TARGET_2D, 2, 2, nullptr, 1, "fallback", false);
    // A second ref_ptr made from the raw pointer is fine because the count lives in the texture
    // itself.
    m->setFallbackTexture(ref_ptr<Texture>(fallback.get()));
    ManagerDouble manager(log);
    for (int i = 0; i < 4; ++i) manager.pass(*m);
    EXPECT_TRUE(m->hasFailed());
    // A failed texture must not ask for another load, or the remaining passes would start the same
    // doomed build again.
    EXPECT_EQ(m->getWantedState(), Streamable::LS_NOT_LOADED);
    EXPECT_EQ(m->getCurrentState(), Streamable::LS_NOT_LOADED);
    EXPECT_EQ(m->requestTexture(1.0f).get(), fallback.get());
}

TEST_F(ManagedTextureStreamingTest, BlockingLoadsBuildAtOnceOnTheCallingThread) {
    LevelData data(16, 5);
    std::vector<std::string> log;
    ref_ptr<ManagedTexture2> m(new ManagedTexture2());
    m->setReLoader(new TDReLoader(data.desc, log));
    // No manager passes here: this one call has to run the builder through all its stages before
    // it returns.
    m->loadBlocking();
    ASSERT_EQ(m->getCurrentState(), Streamable::LS_LOADED);
    EXPECT_EQ(m->getWantedState(), Streamable::LS_LOADED);
    auto* built = dynamic_cast<Texture2*>(m->getTexture().get());
    ASSERT_NE(built, nullptr);
    // Edge 16 halves to 8, 4, 2 and 1, so level 4 is a single texel filled with 5.
    EXPECT_EQ(firstTexel(built, 4), (std::vector<unsigned char>{5, 5, 5, 5}));
    // A loaded texture is left alone.
    const size_t steps = log.size();
    m->loadBlocking();
    // A second build would have added entries to the log, so an unchanged length shows that no
    // stage ran.
    EXPECT_EQ(log.size(), steps);
}

TEST_F(ManagedTextureStreamingTest, AnUnloadedTextureWaitsOnTheDeferredListUntilTheFrameReleasesIt) {
    LevelData data(8, 1);
    std::vector<std::string> log;
    ref_ptr<ManagedTexture2> m(new ManagedTexture2());
    m->setReLoader(new TDReLoader(data.desc, log));
    m->loadBlocking();
    // This extra reference keeps the texture alive, so its count can still be read after the
    // managed texture has given it up.
    ref_ptr<Texture> held = m->getTexture();
    ASSERT_TRUE(held.valid());
    // Unloading changes the state only; the texture is not moved to the deferred list until the
    // idle work below.
    EXPECT_TRUE(m->unload());
    EXPECT_EQ(m->getCurrentState(), Streamable::LS_NOT_LOADED);
    EXPECT_EQ(ManagedTexture2::getDeferredReleaseCount(), 0u);
    m->idleWork();
    EXPECT_FALSE(m->getTexture().valid());
    EXPECT_EQ(ManagedTexture2::getDeferredReleaseCount(), 1u);
    // One reference is held here and one by the deferred list; releasing the list leaves just the
    // first.
    EXPECT_EQ(held->referenceCount(), 2);
    ManagedTexture2::releaseDeferredTextures();
    EXPECT_EQ(ManagedTexture2::getDeferredReleaseCount(), 0u);
    EXPECT_EQ(held->referenceCount(), 1);
    // It asks to be loaded again.
    EXPECT_EQ(m->getWantedState(), Streamable::LS_LOADED);
}

TEST_F(ManagedTextureStreamingTest, IdleUpdatesCountTheTexturesOfTheLastTwoFrames) {
    LevelData data(8, 1);
    std::vector<std::string> log;
    ref_ptr<ManagedTexture2> used(new ManagedTexture2());
    used->setReLoader(new TDReLoader(data.desc, log));
    used->loadBlocking();
    // Never requested, so its stamp stays 0; the two frames that follow move the current number
    // away from it, and it must not be counted as recently used.
    ref_ptr<ManagedTexture2> old(new ManagedTexture2());
    frame();
    frame();
    ManagedTexture2::resetUsedTextureStatistics();
    used->requestTexture(1.0f);
    frame();
    // The request is one frame old at this point and still counts. After the next frame it is two
    // frames old and no longer does.
    used->idleWork();
    old->idleWork();
    EXPECT_EQ(ManagedTexture2::getUsedTextureCount(), 1);
    EXPECT_EQ(ManagedTexture2::getUsedTextureMemory(), static_cast<unsigned>(used->getCurrentMemorySize()));
    EXPECT_GT(ManagedTexture2::getUsedTextureMemory(), 0u);
    frame();
    // The count only grows between resets, so without this one the 1 from above would still be
    // there.
    ManagedTexture2::resetUsedTextureStatistics();
    used->idleWork();
    EXPECT_EQ(ManagedTexture2::getUsedTextureCount(), 0);
}

TEST_F(ManagedTextureStreamingTest, TheLastReferenceGoesThroughTheRenderersReleaseQueue) {
    ref_ptr<Texture2> inside = renderer_->createTexture(Texture::FORMAT_RGBA8, Texture::DATA_TYPE_DEFAULT,
                                                        Texture::TARGET_2D, 4, 4, nullptr, 1, "inside", false);
    ref_ptr<ManagedTexture2> m(new ManagedTexture2(ref_ptr<Texture>(inside.get())));
    EXPECT_EQ(ManagedTexture2::getLiveCount(), live_ + 1);
    // Dropping the last reference queues the object and does not delete it, which is why it still
    // holds its own reference to the inner texture and the count there stays at 2.
    m = nullptr;
    // Still there until the rendering side deletes it.
    EXPECT_EQ(ManagedTexture2::getLiveCount(), live_ + 1);
    EXPECT_EQ(inside->referenceCount(), 2);
    // Runs the queued deletion, which also gives back the reference to the inner texture.
    renderer_->processDeferredDeletes();
    EXPECT_EQ(ManagedTexture2::getLiveCount(), live_);
    EXPECT_EQ(inside->referenceCount(), 1);
}

TEST_F(ManagedTextureStreamingTest, RawCubeBuildersDropTheTopLevelsBeyondTheirMaximum) {
    struct Case {
        UINT edge, levels;
        int maxEdge;
        bool built;
        unsigned builtEdge;
        int builtLevels;
    };
    // A 64 cube has 7 levels. With a maximum of 16 the levels 64 and 32 are dropped, which leaves
    // 16, 8, 4, 2 and 1. With only the 64 level in the file nothing fits, and no texture is made.
    const Case cases[] = {
        {64, 0, 0, true, 64, 7},   // no maximum: the file's whole chain
        {64, 0, 64, true, 64, 7},  // already within it
        {64, 0, 16, true, 16, 5},
        {64, 1, 16, false, 0, 0},  // no level small enough
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> bytes = cubeFile(c.edge, c.levels);
        ASSERT_FALSE(bytes.empty());
        // The builder is handed an array of its own through setData; the test does not free it
        // afterwards.
        auto* copy = new uint8_t[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        TextureCubeStreamedBuilderRawDDS b("cube.dds");
        b.setData(copy, static_cast<uint32_t>(bytes.size()), c.maxEdge, c.maxEdge);
        // The fill succeeds even when no level is small enough; that case shows only in finish,
        // which then returns an empty reference.
        ASSERT_TRUE(b.fill());
        ref_ptr<Texture> made = b.finish();
        ASSERT_EQ(made.valid(), c.built) << c.edge << " within " << c.maxEdge;
        if (!made) continue;
        auto* cube = dynamic_cast<TextureCube*>(made.get());
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(cube->getWidth(), c.builtEdge) << c.maxEdge;
        EXPECT_EQ(cube->getNumMipLevels(), c.builtLevels) << c.maxEdge;
        b.release();
    }
}
