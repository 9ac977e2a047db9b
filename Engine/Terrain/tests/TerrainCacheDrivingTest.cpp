// The terrain drives its texture cache: the techniques' requests met at the
// terrain's frame, the frame's one baking job, and the draw parameters of
// each chunk carrying the cached textures of its node or of its nearest
// ready ancestor.
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <memory>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/tests/ReferenceRenderer.h"
#include "Renderer/Technique.h"
#include "Graphics/DecalObject.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Scene/FrameClock.h"
#include "Terrain/ChunkedTerrain.h"
#include "Terrain/TerrainQuadtree.h"
#include "Terrain/TerrainTextureCache.h"
#include "TestSupport/LogCapture.h"
#include "TerrainTestScene.h"

namespace {

using terrain_test::lookingDownFrom;

// A ground rectangle: x and z are its lowest corner, w its extent along x and d its extent along
// z. The helpers below fill it by position, so the order of the fields matters.
struct Rect {
    float x, z, w, d;
};

// Every test gets its own engine, renderer and flat terrain. The pass type, the current terrain,
// the quadtree depth and the level counts are global, so SetUp sets or saves them and TearDown
// puts them back; otherwise one test's cache would change the next test's levels.
class TerrainCacheDrivingTest : public ::testing::Test {
protected:
    void SetUp() override {
        createPlainIOEngine();
        gfx::Shutdown();
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderjobEngine(std::make_unique<RenderjobEngine>(graphics_.get()));
        reference_renderer::select();
        renderer_ = std::make_unique<RendererXBox>();
        ASSERT_TRUE(reference_renderer::start(*renderer_));
        resources_ = std::make_unique<ResourceEngine>();
        ASSERT_TRUE(gfx::Register(new terrain_test::StandInBlendingEffect(
            {Effect::TT_FORWARD, Effect::TT_DEFERRED, Effect::TT_TERRAIN_CACHE_0})));
        gfx::Init();
        // Read before the terrain is made, so that TearDown restores the depth the process had
        // before this test.
        saved_depth_ = terrain_quadtree_depth_;
        // The pass type is global and decides whether an update asks the cache at all, so each
        // test starts in a main pass.
        Effect::setEffectType(Effect::TT_FORWARD);
        AbstractTerrain::current_terrain_ = nullptr;
        terrain_ = new ChunkedTerrain();
        terrain_->Init("");
        // A 1025 grid at spacing 4 covers the whole quadtree.
        const std::vector<float> flat(1025 * 1025, 0.0f);
        // 1025 samples a side make 1024 cells, so at spacing 4 the terrain is 4096 units wide. All
        // heights are zero, which keeps the chunk boxes flat and the view easy to predict.
        ASSERT_TRUE(terrain_->loadTerrainFromData(flat.data(), 1025, 4.0f, false));
        camera_ = lookingDownFrom(Point3D(0.0f, 400.0f, -600.0f));
    }
    void TearDown() override {
        // TearDown also runs when an assertion stopped SetUp early, so the engine may not exist.
        // The queued jobs go first, while the terrain and the renderer they were queued for are
        // still there.
        if (graphics_ && graphics_->getScene3D()) graphics_->getScene3D()->clearRenderJobs();
        terrain_ = nullptr;
        AbstractTerrain::current_terrain_ = nullptr;
        setTerrainQuadtreeDepth(saved_depth_);
        // Making a cache raises these two statics, and they outlive the terrain. Seven levels is
        // the count the request cases expect whenever no cache is held.
        ChunkedTerrain::lodLevelCount = 7;
        ChunkedTerrain::lodNodeCount = ChunkedTerrain::fullQuadtreeNodeCount(7);
        gfx::Shutdown();
        // Released in the reverse of the order SetUp made them: resources, renderer, then the
        // graphics engine.
        resources_.reset();
        renderer_.reset();
        graphics_.reset();
        platform::d3d9::clearDeviceKind();
        IOEngine::deleteInstance();
    }
    // What a batch technique asks for, met at the terrain's next frame.
    void makeCache(unsigned slots) {
        // Three steps are needed: the permission, the request, and a frame that meets it. The
        // queue is emptied at the end, so that a test counting jobs later sees only those of its
        // own frames.
        terrain_->allowTextureCache(true);
        ASSERT_TRUE(terrain_->requestTextureCache(slots, 16, 8, false));
        terrain_->FrameMoveNoPhysic(FrameClock::frame());
        ASSERT_TRUE(terrain_->hasTextureCache());
        graphics_->getScene3D()->clearRenderJobs();
    }
    // The drawn nodes whose chunks were handed to the effect.
    std::vector<uint32_t> visibleNodes() {
        std::vector<uint32_t> out;
        for (uint32_t node : terrain_->getDrawnNodes()) {
            const TerrainChunkMesh* chunk = terrain_->getChunk(node);
            // A drawn node may have no chunk, and one outside the view frustum is left out. What
            // remains can be passed to paramsOf(), which does not check for a missing chunk.
            if (chunk != nullptr && camera_->AABBInFrustum(chunk->box) != AbstractCamera::CULL_OUTSIDE)
                out.push_back(node);
        }
        return out;
    }
    size_t queuedJobs() const { return graphics_->getScene3D()->getQueuedJobCount(Scene3D::RJS_DEFAULT); }
    // Refers to the chunk's live parameters, which UpdateFromCamera() fills again; read them after
    // the update under test.
    const EffectParams& paramsOf(uint32_t node) { return terrain_->getChunk(node)->geometry->getEffectParams(); }
    static Rect textureRect(const EffectParams& p) {
        // The rectangle is packed into a point and a float, so the point's y is the ground z and
        // its z is the width. A point (-128, -256, 256) with a float of 256 reads as x -128, z
        // -256, w 256, d 256.
        const Point3D& v = p.Get(EffectParams::POINT3D_PARAM_0);
        return {v.x, v.y, v.z, p.Get(EffectParams::FLOAT_PARAM_2)};
    }
    static Rect chunkRect(const EffectParams& p) {
        // The chunk's own rectangle is packed in the same way but in other parameters, so both can
        // be compared on one chunk.
        const Point3D& v = p.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
        return {v.x, v.y, v.z, p.Get(EffectParams::FLOAT_PARAM_3)};
    }
    // The slot node that holds a texture.
    const TerrainTextureNode* holderOf(const ManagedTexture2* texture) const {
        // Walks the cache's linked slots and compares texture addresses, not contents. Gives null
        // when no slot owns the texture.
        for (const auto* s = terrain_->getTextureCache()->head(); s != nullptr; s = s->next) {
            if (s->value->color.get() == texture) return s->value;
        }
        return nullptr;
    }

    std::unique_ptr<GraphicsEngine> graphics_;
    std::unique_ptr<RendererXBox> renderer_;
    std::unique_ptr<ResourceEngine> resources_;
    ref_ptr<ChunkedTerrain> terrain_;
    ref_ptr<terrain_test::StillCamera> camera_;
    int saved_depth_ = 0;
};

TEST_F(TerrainCacheDrivingTest, TheTerrainIsTheCurrentTerrainsCacheRequests) {
    // SetUp cleared the current terrain before making this one, so the match shows that the new
    // terrain entered itself.
    EXPECT_EQ(TerrainTextureCacheRequests::ofCurrentTerrain(), terrain_.get());
    EXPECT_FALSE(terrain_->hasTextureCache());
    // The cache object is there from the start; hasCache() tells whether it has been made.
    ASSERT_NE(terrain_->getTextureCache(), nullptr);
    EXPECT_FALSE(terrain_->getTextureCache()->hasCache());
}

TEST_F(TerrainCacheDrivingTest, AMakeRequestIsMetAtTheTerrainsFrameWithTheFirstSizes) {
    terrain_->allowTextureCache(true);
    ASSERT_TRUE(terrain_->requestTextureCache(3, 16, 8, false));
    // The second request is accepted too, yet its 5 slots, size 32 and parent flag are dropped:
    // the frame below makes 3 slots of size 16 without the flag.
    ASSERT_TRUE(terrain_->requestTextureCache(5, 32, 8, true));
    // Nothing is made from the requesting pass.
    EXPECT_FALSE(terrain_->getTextureCache()->hasCache());
    EXPECT_FALSE(terrain_->hasTextureCache());
    terrain_->FrameMoveNoPhysic(FrameClock::frame());
    const TerrainTextureCache* cache = terrain_->getTextureCache();
    EXPECT_EQ(cache->size(), 3u);
    EXPECT_EQ(cache->getColorSize(), 16u);
    EXPECT_FALSE(cache->getUseParent());
    EXPECT_TRUE(terrain_->hasTextureCache());
    EXPECT_FALSE(terrain_->isMakeRequested());
    // The cache's nodes reach deeper than the chunks alone.
    EXPECT_EQ(ChunkedTerrain::lodLevelCount, 11);
    EXPECT_EQ(ChunkedTerrain::lodNodeCount, ChunkedTerrain::fullQuadtreeNodeCount(11));
}

TEST_F(TerrainCacheDrivingTest, RequestsOfNoSlotsOrOversizedTexturesAreRefused) {
    LogCapture log;
    // Each call has one bad value: no slots, a colour size of 70000, then a height size of 0. The
    // refusal comes from the request itself, with no frame run.
    EXPECT_FALSE(terrain_->requestTextureCache(0, 16, 8, false));
    EXPECT_FALSE(terrain_->requestTextureCache(4, 70000, 8, false));
    EXPECT_FALSE(terrain_->requestTextureCache(4, 16, 0, false));
    EXPECT_FALSE(terrain_->isMakeRequested());
    EXPECT_TRUE(log.has({"the terrain texture cache cannot be made"}));
}

// One row: the permission and cache before the frame, the requests made, and whether a cache is
// held afterwards.
struct RequestCase {
    const char* name;
    bool allowed;
    bool held_before;
    bool make;
    bool release;
    bool held_after;
};

// The parameter interface is added beside the fixture rather than through TestWithParam, which
// would bring in a second Test base.
class TerrainCacheRequestTest : public TerrainCacheDrivingTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(TerrainCacheRequestTest, TheFrameMeetsTheRequestsOfTheLastFrame) {
    const RequestCase& c = GetParam();
    if (c.held_before) makeCache(4);
    // Set after makeCache(), which turns the permission on and would overwrite the row's value.
    terrain_->allowTextureCache(c.allowed);
    if (c.make) {
        // The request succeeds even in the row where the cache is not allowed; the permission is
        // weighed only at the frame.
        ASSERT_TRUE(terrain_->requestTextureCache(4, 16, 8, false));
    }
    if (c.release) terrain_->requestTextureCacheRelease();
    terrain_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(terrain_->getTextureCache()->hasCache(), c.held_after);
    EXPECT_EQ(terrain_->hasTextureCache(), c.held_after);
    // The level count follows the cache both ways: in the Release row it goes from 7 to 11 and
    // back to 7.
    EXPECT_EQ(ChunkedTerrain::lodLevelCount, c.held_after ? 11 : 7);
    // Every request is taken, met or not.
    EXPECT_FALSE(terrain_->isMakeRequested());
    EXPECT_FALSE(terrain_->isReleaseRequested());
}

INSTANTIATE_TEST_SUITE_P(Requests, TerrainCacheRequestTest,
                         ::testing::Values(RequestCase{"Make", true, false, true, false, true},
                                           RequestCase{"MakeNotAllowed", false, false, true, false, false},
                                           RequestCase{"ReleaseWinsOverMake", true, false, true, true, false},
                                           RequestCase{"Release", true, true, false, true, false},
                                           RequestCase{"NothingKeepsTheCache", true, true, false, false, true},
                                           RequestCase{"MakeKeepsTheCache", true, true, true, false, true}),
                         [](const ::testing::TestParamInfo<RequestCase>& info) {
                             // The name becomes part of the test's name, so each row needs a
                             // unique one of letters and digits.
                             return std::string(info.param.name);
                         });

TEST_F(TerrainCacheDrivingTest, WithoutACacheTheChunksCarryNoCachedTexture) {
    terrain_->UpdateFromCamera(camera_.get());
    // Stops the test before front() is called on an empty vector.
    ASSERT_FALSE(visibleNodes().empty());
    const uint32_t node = visibleNodes().front();
    const EffectParams& p = paramsOf(node);
    EXPECT_EQ(p.Get(EffectParams::TEXTURE_PARAM_4), nullptr);
    EXPECT_EQ(p.Get(EffectParams::TEXTURE_PARAM_7), nullptr);
    const AABB box = terrain_->getChunk(node)->box;
    // The chunk's own rectangle is filled without a cache as well, from the lowest corner and the
    // extents of its box.
    const Rect r = chunkRect(p);
    EXPECT_FLOAT_EQ(r.x, box.GetMin().x);
    EXPECT_FLOAT_EQ(r.z, box.GetMin().z);
    EXPECT_FLOAT_EQ(r.w, box.GetMax().x - box.GetMin().x);
    EXPECT_FLOAT_EQ(r.d, box.GetMax().z - box.GetMin().z);
    // No cache, no baking.
    terrain_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(queuedJobs(), 0u);
}

TEST_F(TerrainCacheDrivingTest, TheFrameQueuesTheVisibleNodesAndBakesTheLargestFirst) {
    // The slots must hold the node of each chunk in view at once, because the loop below looks
    // every one up.
    makeCache(150);
    terrain_->UpdateFromCamera(camera_.get());
    const std::vector<uint32_t> visible = visibleNodes();
    ASSERT_FALSE(visible.empty());
    TerrainTextureCache* cache = terrain_->getTextureCache();
    // Every chunk in view wants its node, and the nodes on the way to the root.
    EXPECT_GT(cache->numOpenJobs(), static_cast<int>(visible.size()));
    for (uint32_t node : visible) {
        const TerrainTextureNode* held = cache->lookup(static_cast<int32_t>(node));
        ASSERT_NE(held, nullptr) << node;
        EXPECT_TRUE(held->needs_render) << node;
        // Nothing is ready yet: the whole terrain's rectangle and no texture.
        const EffectParams& p = paramsOf(node);
        EXPECT_EQ(p.Get(EffectParams::TEXTURE_PARAM_4), nullptr);
        const Rect r = textureRect(p);
        EXPECT_FLOAT_EQ(r.x, ChunkedTerrain::kWholeTerrainOrigin);
        EXPECT_FLOAT_EQ(r.w, ChunkedTerrain::kWholeTerrainExtent);
    }
    // Open jobs count nodes, not render jobs: the frame queues three render jobs but lowers this
    // count by one.
    const int open = cache->numOpenJobs();
    terrain_->FrameMoveNoPhysic(FrameClock::frame());
    // One node a frame: its colour and height jobs and the colour copy.
    ASSERT_EQ(queuedJobs(), 3u);
    EXPECT_EQ(cache->numOpenJobs(), open - 1);
    auto* job =
        dynamic_cast<CamFromBoundSceneRenderJob*>(graphics_->getScene3D()->getQueuedJobs(Scene3D::RJS_DEFAULT)[0]);
    // The bound is read from the first queued job; the cast gives null if that job is of another
    // type.
    ASSERT_NE(job, nullptr);
    // The baked node is the largest of those wanted: the root, reached from the chunks in view.
    const float baked = job->getBound().GetMax().x - job->getBound().GetMin().x;
    EXPECT_FLOAT_EQ(baked, TERRAIN_WORLD_SIZE);
}

TEST_F(TerrainCacheDrivingTest, AChunkShowsItsNearestReadyAncestorsTexturesOverTheirRectangle) {
    makeCache(150);
    terrain_->UpdateFromCamera(camera_.get());
    terrain_->FrameMoveNoPhysic(FrameClock::frame());
    graphics_->getScene3D()->clearRenderJobs();
    // Parameters are written only by the update, so a second one is needed after the bake. The
    // first made the wishes, and the frame took one of them.
    terrain_->UpdateFromCamera(camera_.get());
    int served = 0;
    for (uint32_t node : visibleNodes()) {
        const EffectParams& p = paramsOf(node);
        const ManagedTexture2* colour = p.Get(EffectParams::TEXTURE_PARAM_4);
        // A chunk with no ready ancestor has no texture to compare. The count makes sure that the
        // loop did not skip them all.
        if (colour == nullptr) continue;
        ++served;
        const TerrainTextureNode* holder = holderOf(colour);
        ASSERT_NE(holder, nullptr);
        // The jobs were cleared without being played, so a node counts as ready once its jobs are
        // queued.
        EXPECT_FALSE(holder->needs_render);
        // The baked ancestor's textures and the rectangle they cover, which holds the chunk.
        EXPECT_EQ(p.Get(EffectParams::TEXTURE_PARAM_5), holder->height.get());
        const Rect r = textureRect(p);
        EXPECT_FLOAT_EQ(r.x, holder->rect.x);
        EXPECT_FLOAT_EQ(r.z, holder->rect.y);
        EXPECT_FLOAT_EQ(r.w, holder->rect.z);
        EXPECT_FLOAT_EQ(r.d, holder->rect.w);
        const Rect chunk = chunkRect(p);
        EXPECT_GE(chunk.x, r.x);
        // The small tolerance takes up rounding in the two sums.
        EXPECT_LE(chunk.x + chunk.w, r.x + r.w + 1e-3f);
        EXPECT_GT(chunk.w, 0.0f);
        EXPECT_LT(chunk.w, r.w);
        EXPECT_EQ(p.Get(EffectParams::VOID_PARAM_0), holder->lit);
        // A texture first handed out this frame blends in.
        EXPECT_FLOAT_EQ(p.Get(EffectParams::FLOAT_PARAM_4), 0.9f);
    }
    EXPECT_GT(served, 0);
}

TEST_F(TerrainCacheDrivingTest, OnlyTheMainPassesAskTheCache) {
    makeCache(150);
    Effect::setEffectType(Effect::TT_SHADOW_DEPTH);
    terrain_->UpdateFromCamera(camera_.get());
    // Put back at once, since the pass type is global. The shadow update has left neither open
    // jobs nor requests.
    Effect::setEffectType(Effect::TT_FORWARD);
    EXPECT_EQ(terrain_->getTextureCache()->numOpenJobs(), 0);
    EXPECT_EQ(terrain_->getTextureCache()->numRequestsThisFrame(), 0);
}

TEST_F(TerrainCacheDrivingTest, ChangedDetailUnderABoxMarksTheBakedNodesThere) {
    makeCache(150);
    terrain_->UpdateFromCamera(camera_.get());
    terrain_->FrameMoveNoPhysic(FrameClock::frame());
    const auto* job =
        dynamic_cast<CamFromBoundSceneRenderJob*>(graphics_->getScene3D()->getQueuedJobs(Scene3D::RJS_DEFAULT)[0]);
    ASSERT_NE(job, nullptr);
    // Copied, because the job is dropped with the queue on the next line.
    const AABB baked = job->getBound();
    graphics_->getScene3D()->clearRenderJobs();
    const TerrainTextureNode* node = nullptr;
    for (const auto* s = terrain_->getTextureCache()->head(); s != nullptr; s = s->next) {
        // One frame has run, so one node has been baked: a slot with a node's key that no longer
        // needs rendering. Negative keys are passed over.
        if (!s->value->needs_render && s->key >= 0) node = s->value;
    }
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->invalid);
    // A box of two units a side around the baked centre is enough; it need not cover the node. No
    // frame runs before the check, so the mark is seen before anything could act on it.
    terrain_->updateTerrainDetailTexture(
        AABB(baked.GetCenter() - Point3D(1, 1, 1), baked.GetCenter() + Point3D(1, 1, 1)));
    EXPECT_TRUE(node->invalid);
}

// With a texture cache the decals are baked into the cached ground by the cache's small jobs, at strength however
// far above their camera stands, and not drawn again over it in the main passes; a height job draws again what its
// colour job drew, and nothing that another pass has let go since.
TEST_F(TerrainCacheDrivingTest, WithACacheTheDecalsAreBakedByItsSmallJobsOnly) {
    makeCache(150);
    DecalObject* decal = DecalObject::createEmptyDecal();
    DecalDataDescription& d = decal->getDescription();
    d.type_ = DecalDataDescription::DECAL_QUAD;
    // Ten units wide and twenty long, centred on (0, 0, -200).
    d.control_points_ = {{-5, 0, -210, 1}, {5, 0, -210, 1}, {-5, 0, -190, 1}, {5, 0, -190, 1}};
    ASSERT_TRUE(d.bakeGeometry());
    ASSERT_TRUE(decal->buildBuffers(nullptr, nullptr, false));
    terrain_->getAlignedDecalScene()->insert(decal);
    // With the decal in view, a result of "not drawn" below comes from the pass or the job's size
    // and not from culling.
    ASSERT_NE(camera_->AABBInFrustum(decal->getBound()), AbstractCamera::CULL_OUTSIDE);
    EffectTools* tools = Effect::Tools();
    ASSERT_NE(tools, nullptr);
    // Both boxes contain the decal and differ in size, 256 units against 512 a side, so only the
    // size can change the result.
    const AABB small(Point3D(-128, -10, -256), Point3D(128, 10, 0));
    const AABB wide(Point3D(-256, -10, -512), Point3D(256, 10, 0));
    // The strength the pass gave the decal, or -1 when it was not drawn.
    const auto drawnIn = [&](Effect::TechniqueType pass, const AABB& job) {
        tools->setJobBounds(job);
        // The mark is set again before each pass; otherwise a strength left by an earlier pass
        // would read as drawn.
        decal->getChunk()->getEffectParams().Set(EffectParams::FLOAT_PARAM_4, -1.0f);
        Effect::setEffectType(pass);
        terrain_->UpdateFromCamera(camera_.get());
        Effect::setEffectType(Effect::TT_FORWARD);
        return decal->getChunk()->getEffectParams().Get(EffectParams::FLOAT_PARAM_4);
    };
    const struct {
        Effect::TechniqueType pass;
        const AABB* job;
        float strength;
    } cases[] = {
        {Effect::TT_FORWARD, &small, -1.0f},        {Effect::TT_DEFERRED, &small, -1.0f},
        {Effect::TT_TERRAIN_CACHE_0, &small, 1.0f}, {Effect::TT_TERRAIN_CACHE_1, &small, 1.0f},
        {Effect::TT_TERRAIN_CACHE_0, &wide, -1.0f}, {Effect::TT_TERRAIN_CACHE_1, &wide, -1.0f},
    };
    // The order of the rows counts: a height job repeats what the colour job before it drew, so
    // each TT_TERRAIN_CACHE_1 row follows the TT_TERRAIN_CACHE_0 row of the same box.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pass) + (c.job == &wide ? " wide" : " small"));
        EXPECT_FLOAT_EQ(drawnIn(c.pass, *c.job), c.strength);
    }
    // A colour job, then the main pass; the decal leaves the scene before the next height job.
    EXPECT_FLOAT_EQ(drawnIn(Effect::TT_TERRAIN_CACHE_0, small), 1.0f);
    EXPECT_FLOAT_EQ(drawnIn(Effect::TT_DEFERRED, small), -1.0f);
    // Taken out before the delete below, so that the scene keeps no pointer to a freed decal. The
    // height pass that follows must not draw it from the earlier colour job either.
    terrain_->getAlignedDecalScene()->remove(decal);
    EXPECT_FLOAT_EQ(drawnIn(Effect::TT_TERRAIN_CACHE_1, small), -1.0f);
    delete decal;
}

}  // namespace
