// The terrain texture cache: slots, requests, the per-frame render choice,
// invalidation, and the jobs with their camera fitted to a node's box.
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <d3dx9.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/ResourceEngine.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/Texture2XBox.h"
#include "RendererDX9/tests/ReferenceRenderer.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Terrain/ChunkLODTerrain.h"
#include "Terrain/TerrainTextureCache.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// A level-3 node whose chain to the root is 84, 20, 4, 0.
constexpr uint32_t kDeepNode = 84;
// The two sizes differ, so a test that compares a target's width with one of them would notice
// colour and height being swapped.
constexpr unsigned kColor = 16;
constexpr unsigned kHeight = 8;

// Packs the ground rectangle of a node the way the cache reports it: x and y are the world x and z
// of the low corner, z and w the extents along x and z. Height is left out.
Point4D rectOfNode(uint32_t n) {
    const AABB b = nodeBounds(n);
    return Point4D(b.GetMin().x, b.GetMin().z, b.GetMax().x - b.GetMin().x, b.GetMax().z - b.GetMin().z);
}

// Non-fatal checks, so one mismatch still shows the other three components.
void expectRect(const Point4D& got, const Point4D& want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.z, want.z);
    EXPECT_FLOAT_EQ(got.w, want.w);
}

// The first texel of a lockable texture, 0 when it cannot be read.
uint32_t firstTexel(const ref_ptr<ManagedTexture2>& managed) {
    // The cast yields null for a managed texture whose content is not a Texture2, which ends in
    // the same 0 as a null handle or a failed lock.
    auto* texture = managed ? dynamic_cast<Texture2*>(managed->getTexture().get()) : nullptr;
    if (texture == nullptr || !texture->lock(0, false)) return 0;
    uint32_t value = 0;
    // Copies the bytes instead of casting the pointer, so neither alignment nor aliasing matters.
    // The lock has to be undone before returning.
    std::memcpy(&value, texture->getLockedData(0).data, sizeof(value));
    texture->unlock(0);
    return value;
}

// Gathers every output of one cache lookup. The defaults matter on a miss: tests check that color
// and height are still null when ok is false.
struct Lookup {
    ref_ptr<ManagedTexture2> color, color2, third, height, parentHeight;
    Point4D rect, parentRect;
    LitObjectHandle* lit = nullptr;
    int usedFrames = 0;
    bool ok = false;
};

class TerrainTextureCacheTest : public ::testing::Test {
protected:
    // SetUp asks this before it makes the renderer, so a derived fixture changes the device by
    // overriding it and need not repeat the setup.
    virtual platform::d3d9::DeviceKind device() const { return platform::d3d9::DeviceKind::Reference; }
    // The order counts: the device kind and the adapter configuration are global and must be set
    // before the renderer is constructed. If the start fails, the assertion returns early with
    // cache_ still null; the test body is then skipped, but TearDown still runs.
    void SetUp() override {
        // The graphics engine makes a renderer of its own: the started one is made after it to be current.
        graphics_ = std::make_unique<GraphicsEngine>();
        // The cache's render jobs are queued through the graphics engine's scene, which the
        // helpers below also read and clear.
        graphics_->setRenderjobEngine(std::make_unique<RenderjobEngine>(graphics_.get()));
        platform::d3d9::setDeviceKind(device());
        platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
        renderer_ = std::make_unique<RendererXBox>();
        ASSERT_TRUE(reference_renderer::start(*renderer_));
        resources_ = std::make_unique<ResourceEngine>();
        cache_ = new TerrainTextureCache();
    }
    // Lets go of the cache and the queued jobs while the renderer is still there, then the
    // resources, the renderer and last the graphics engine. The null check is needed because one
    // test destroys graphics_ itself. Clearing the device kind keeps the choice from leaking into
    // the next test.
    void TearDown() override {
        cache_ = nullptr;
        if (graphics_ && graphics_->getScene3D()) graphics_->getScene3D()->clearRenderJobs();
        resources_.reset();
        renderer_.reset();
        graphics_.reset();
        gfx::Shutdown();
        platform::d3d9::clearDeviceKind();
    }

    // Goes through the chunk entry point with a temporary chunk that has only its node number set.
    // A miss here also requests the ancestors of the node.
    Lookup chunkLookup(uint32_t node) {
        TerrainChunk chunk;
        chunk.node = node;
        Lookup r;
        r.ok = cache_->getTexturesForChunk(&chunk, r.color, r.color2, r.third, r.height, r.rect, r.parentHeight,
                                           r.parentRect, &r.lit, r.usedFrames);
        return r;
    }
    // The same lookup by bare node number, for checking what would be handed out without building
    // a chunk.
    Lookup nodeLookup(uint32_t node) {
        Lookup r;
        r.ok = cache_->getTexturesForNode(node, r.color, r.color2, r.third, r.height, r.rect, r.parentHeight,
                                          r.parentRect, &r.lit, r.usedFrames);
        return r;
    }
    size_t queuedJobs() const { return graphics_->getScene3D()->getQueuedJobCount(Scene3D::RJS_DEFAULT); }
    // One frame: the render choice, then the frame's jobs dropped unplayed.
    int endFrame() {
        // The argument is the number of nodes that may render in this frame, so the result is 0 or
        // 1. The call also advances the cache's frame counter, which ageing, request limits and
        // slot protection depend on.
        const int rendered = cache_->createRenderJobs(1);
        // Jobs left here would add to the next frame's count and refer to render targets longer
        // than the test expects.
        graphics_->getScene3D()->clearRenderJobs();
        return rendered;
    }
    // Renders a node on its own, without its ancestors.
    void renderAlone(uint32_t node) {
        // Pre-caching queues this one node, so the frame's single render must be it. The assertion
        // only leaves this helper, not the calling test, which goes on after a failure.
        cache_->preCacheNode(node);
        ASSERT_EQ(endFrame(), 1);
    }

    // TearDown resets these by hand because the implicit destruction, in reverse order of
    // declaration, would take the graphics engine before the renderer.
    std::unique_ptr<RendererXBox> renderer_;
    std::unique_ptr<ResourceEngine> resources_;
    std::unique_ptr<GraphicsEngine> graphics_;
    ref_ptr<TerrainTextureCache> cache_;
};

// The colour target has a single texture shared by all slots, whose content is copied out after
// each render, while the height target has one texture for each of the 6 slots and is drawn into
// directly.
TEST_F(TerrainTextureCacheTest, MakesSlotsTargetsAndDebugTextures) {
    EXPECT_FALSE(cache_->hasCache());
    LogCapture log;
    ASSERT_TRUE(cache_->createCache(6, kColor, kHeight, false)) << ::testing::PrintToString(log.texts());
    EXPECT_TRUE(cache_->hasCache());
    EXPECT_EQ(cache_->size(), 6u);
    ASSERT_TRUE(cache_->getColorRenderTarget());
    ASSERT_TRUE(cache_->getHeightRenderTarget());
    const RenderTargetDesc& color = cache_->getColorRenderTarget()->getDesc();
    const RenderTargetDesc& height = cache_->getHeightRenderTarget()->getDesc();
    EXPECT_EQ(std::string(color.name), "TerrainTextureCache");
    EXPECT_EQ(std::string(height.name), "TerrainTextureCache HF");
    EXPECT_EQ(color.num_textures, 1);
    EXPECT_EQ(height.num_textures, 6);
    EXPECT_EQ(color.width, kColor);
    EXPECT_EQ(height.width, kHeight);
    // The texels read as alpha, red, green, blue from the top byte down: opaque red and opaque
    // blue.
    EXPECT_EQ(firstTexel(cache_->getRedDebugTexture()), 0xFFFF0000u);
    EXPECT_EQ(firstTexel(cache_->getBlueDebugTexture()), 0xFF0000FFu);
    // Each slot's height texture is its own texture of the height target.
    int index = 0;
    for (const auto* s = cache_->head(); s != nullptr; s = s->next, ++index) {
        // A key of -1 marks a slot that holds no node. A fresh list runs from slot 0 at the head
        // to the last slot at the tail.
        EXPECT_EQ(s->key, -1);
        EXPECT_EQ(s->value->slot, index);
        EXPECT_EQ(s->value->height->getTexture().get(), cache_->getHeightRenderTarget()->getTexture(index).get());
        ASSERT_TRUE(s->value->color);
        EXPECT_NE(s->value->lit, nullptr);
    }
    EXPECT_EQ(index, 6);
}

TEST_F(TerrainTextureCacheTest, TheDeferredModeKeepsASecondColourLayer) {
    // The mode has to be set before createCache, because the number of colour textures and the
    // second layer of each slot are settled there.
    graphics_->setRenderMode(RENDER_MODE_DEFERRED);
    ASSERT_TRUE(cache_->createCache(2, kColor, kHeight, false));
    EXPECT_TRUE(cache_->isDeferred());
    const RenderTargetDesc& color = cache_->getColorRenderTarget()->getDesc();
    EXPECT_EQ(color.num_textures, 3);
    EXPECT_EQ(color.reserved3, 1);
    EXPECT_EQ(cache_->getHeightRenderTarget()->getDesc().reserved3, 0);
    // The tail is the least recently used slot, so it is the one the node pre-cached below will
    // take. The pointer is fetched first and compared with the job's destination later.
    const TerrainTextureNode* node = cache_->tail()->value;
    ASSERT_TRUE(node->color2);
    EXPECT_NE(node->color2.get(), node->color.get());
    cache_->preCacheNode(kDeepNode);
    ASSERT_EQ(cache_->createRenderJobs(1), 1);
    // Both layers are copied out of the colour target.
    const std::vector<SceneRenderJob*>& jobs = graphics_->getScene3D()->getQueuedJobs(Scene3D::RJS_DEFAULT);
    // Four jobs for one node: colour, height, the copy of layer 0 and the copy of layer 1. The
    // last one reads texture 1 of the colour target.
    ASSERT_EQ(jobs.size(), 4u);
    auto* second = dynamic_cast<TextureMipMapUpdateRenderJob*>(jobs[3]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->source_texture_.get(), cache_->getColorRenderTarget()->getTexture(1).get());
    EXPECT_EQ(second->destination_texture_.get(), node->color2->getTexture().get());
}

// A pool of 4 just fits the chain 84, 20, 4, 0, so one missed lookup fills it and leaves 4 open
// jobs for the release to discard.
TEST_F(TerrainTextureCacheTest, RefusesAnEmptyPoolAndHasNoSlotsAfterRelease) {
    EXPECT_FALSE(cache_->createCache(0, kColor, kHeight, false));
    EXPECT_FALSE(cache_->hasCache());
    ASSERT_TRUE(cache_->createCache(4, kColor, kHeight, false));
    EXPECT_FALSE(chunkLookup(kDeepNode).ok);
    EXPECT_EQ(cache_->numOpenJobs(), 4);
    // A budget of 0 renders nothing but still counts a frame, so the counter being 0 after the
    // release shows a reset and not merely an unused value.
    cache_->createRenderJobs(0);
    cache_->releaseCache();
    EXPECT_FALSE(cache_->hasCache());
    EXPECT_EQ(cache_->getCurrentFrame(), 0u);
    EXPECT_FALSE(cache_->getColorRenderTarget());
    ASSERT_TRUE(cache_->createCache(4, kColor, kHeight, false));
    // The new pool must not inherit the requests of the old one, whose slots are gone.
    EXPECT_EQ(cache_->numOpenJobs(), 0);
    EXPECT_EQ(cache_->createRenderJobs(1), 0);
}

TEST_F(TerrainTextureCacheTest, FirstLookupRequestsTheNodeAndEveryAncestor) {
    ASSERT_TRUE(cache_->createCache(8, kColor, kHeight, false));
    const Lookup r = chunkLookup(kDeepNode);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.color);
    EXPECT_FALSE(r.height);
    EXPECT_EQ(cache_->numOpenJobs(), 4);
    // Each node of the chain has its own slot, is marked as needing a render and waits in the
    // queue. Its rectangle is filled in at request time, before anything is drawn.
    for (uint32_t n : {84u, 20u, 4u, 0u}) {
        const TerrainTextureNode* node = cache_->lookup(static_cast<int32_t>(n));
        ASSERT_NE(node, nullptr) << n;
        EXPECT_TRUE(node->needs_render);
        EXPECT_TRUE(cache_->isQueued(node));
        expectRect(node->rect, rectOfNode(n));
    }
}

TEST_F(TerrainTextureCacheTest, RendersCoarseNodesFirstAndHandsOutTheNearestReadyAncestor) {
    ASSERT_TRUE(cache_->createCache(8, kColor, kHeight, false));
    // The order expected from the queue, largest node first. After the first frame the root
    // already covers the deep node, and each later frame replaces it with a closer ancestor.
    const uint32_t chain[] = {0, 4, 20, 84};
    EXPECT_FALSE(chunkLookup(kDeepNode).ok);
    for (int frame = 0; frame < 4; ++frame) {
        // The largest waiting node renders: two jobs and the colour copy.
        EXPECT_EQ(cache_->createRenderJobs(1), 1);
        EXPECT_EQ(queuedJobs(), 3u);
        const TerrainTextureNode* done = cache_->lookup(static_cast<int32_t>(chain[frame]));
        ASSERT_NE(done, nullptr);
        EXPECT_FALSE(done->needs_render);
        graphics_->getScene3D()->clearRenderJobs();
        // This lookup does two jobs: it checks what is handed out now, and it asks again for the
        // nodes still waiting, which would otherwise be dropped from the queue at the end of the
        // next frame.
        const Lookup r = chunkLookup(kDeepNode);
        EXPECT_TRUE(r.ok);
        expectRect(r.rect, rectOfNode(chain[frame]));
        EXPECT_EQ(r.color.get(), done->color.get());
        EXPECT_EQ(r.height.get(), done->height.get());
        EXPECT_EQ(r.lit, done->lit);
    }
    EXPECT_EQ(cache_->numOpenJobs(), 0);
    // The parent is ready: its height texture and rectangle come along.
    const Lookup own = chunkLookup(kDeepNode);
    EXPECT_EQ(own.parentHeight.get(), cache_->lookup(20)->height.get());
    expectRect(own.parentRect, rectOfNode(20));
}

// Only node 84 has been rendered, so its parent 20 has no height texture to offer. The outputs
// then repeat the node's own texture and rectangle, and a caller blending towards the parent gets
// a valid pair.
TEST_F(TerrainTextureCacheTest, WithoutAReadyParentTheParentOutputsAreTheNodesOwn) {
    ASSERT_TRUE(cache_->createCache(4, kColor, kHeight, false));
    renderAlone(kDeepNode);
    const Lookup r = chunkLookup(kDeepNode);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.parentHeight.get(), r.height.get());
    expectRect(r.parentRect, rectOfNode(kDeepNode));
}

TEST_F(TerrainTextureCacheTest, UseParentServesTheParentNode) {
    // The last argument turns on serving the parent: a request for 84 is answered with (84 - 1) /
    // 4 = 20, and 84 itself never takes a slot.
    ASSERT_TRUE(cache_->createCache(4, kColor, kHeight, true));
    renderAlone(20);
    const Lookup r = chunkLookup(kDeepNode);
    ASSERT_TRUE(r.ok);
    expectRect(r.rect, rectOfNode(20));
    EXPECT_EQ(cache_->lookup(static_cast<int32_t>(kDeepNode)), nullptr);
}

TEST_F(TerrainTextureCacheTest, AQueuedNodeNotAskedForAWholeFrameIsDropped) {
    ASSERT_TRUE(cache_->createCache(8, kColor, kHeight, false));
    EXPECT_FALSE(chunkLookup(kDeepNode).ok);
    // Renders the root, the largest of the four. Nodes 4, 20 and 84 stay queued because they were
    // asked for in this same frame.
    EXPECT_EQ(endFrame(), 1);
    // Nobody asks in this frame: the rest leave the queue unrendered.
    EXPECT_EQ(endFrame(), 0);
    EXPECT_EQ(cache_->numOpenJobs(), 0);
    // Leaving the queue does not free the slot: node 4 keeps its key and its needs_render mark, so
    // a later request can queue it again in place.
    const TerrainTextureNode* stale = cache_->lookup(4);
    ASSERT_NE(stale, nullptr);
    EXPECT_TRUE(stale->needs_render);
    // Asked again, it rejoins and renders.
    EXPECT_TRUE(chunkLookup(kDeepNode).ok);
    EXPECT_EQ(cache_->numOpenJobs(), 3);
    EXPECT_EQ(endFrame(), 1);
    EXPECT_FALSE(cache_->lookup(4)->needs_render);
}

TEST_F(TerrainTextureCacheTest, ANodeThatCouldNotBeQueuedStaysWanted) {
    ASSERT_TRUE(cache_->createCache(2, kColor, kHeight, false));
    cache_->preCacheNode(kDeepNode);
    // Without the graphics engine there is no scene to take the jobs, which forces the failure.
    // The node was queued before, so the cache does try to render it.
    graphics_.reset();
    LogCapture log;
    EXPECT_EQ(cache_->createRenderJobs(1), 0);
    EXPECT_TRUE(log.has({"cannot be queued"}));
    // The frame counter advances even when queuing fails, so ageing goes on as usual.
    EXPECT_EQ(cache_->getCurrentFrame(), 1u);
    const TerrainTextureNode* node = cache_->lookup(static_cast<int32_t>(kDeepNode));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->needs_render);
    // It is not handed out as if rendered.
    EXPECT_FALSE(nodeLookup(kDeepNode).ok);
}

TEST_F(TerrainTextureCacheTest, CountsRequestsAndUniqueHandOuts) {
    ASSERT_TRUE(cache_->createCache(8, kColor, kHeight, false));
    // Both renders end their own frame, so the per-frame counters start from 0 at the lookups
    // below.
    renderAlone(kDeepNode);
    renderAlone(5);
    const Lookup first = chunkLookup(kDeepNode);
    const Lookup second = chunkLookup(kDeepNode);
    // Node 21 is missing and falls back to the ready node 5: not a unique request.
    EXPECT_TRUE(chunkLookup(21).ok);
    // Three lookups were made: 84 twice and 21 once. Only the first of the two for 84 counts as
    // unique, since the second hands out the same node again.
    EXPECT_EQ(cache_->numRequestsThisFrame(), 3);
    EXPECT_EQ(cache_->numUniqueRequestsThisFrame(), 1);
    // usedFrames counts frames and not lookups: it stays 1 for the second hand-out in the same
    // frame and becomes 2 only after the frame has ended.
    EXPECT_EQ(first.usedFrames, 1);
    EXPECT_EQ(second.usedFrames, 1);
    endFrame();
    EXPECT_EQ(cache_->numRequestsThisFrame(), 0);
    EXPECT_EQ(chunkLookup(kDeepNode).usedFrames, 2);
}

TEST_F(TerrainTextureCacheTest, RecyclesTheLeastRecentlyHandedOutSlot) {
    ASSERT_TRUE(cache_->createCache(3, kColor, kHeight, false));
    // The three siblings fill the pool in the order 84, 83, 82. Going by render order alone, 84
    // would be the oldest; the hand-outs below change that.
    for (uint32_t n : {84u, 83u, 82u}) renderAlone(n);
    endFrame();
    EXPECT_TRUE(chunkLookup(84).ok);
    EXPECT_TRUE(chunkLookup(82).ok);
    // Ends the frame first, because slots handed out in the current frame may not be taken.
    endFrame();
    // 83 was handed out least recently: a new node takes its slot.
    cache_->preCacheNode(81);
    EXPECT_EQ(cache_->lookup(83), nullptr);
    EXPECT_NE(cache_->lookup(84), nullptr);
    EXPECT_NE(cache_->lookup(82), nullptr);
    EXPECT_NE(cache_->lookup(81), nullptr);
}

// A slot given out in this frame may still be used by the chunk that got it, so overwriting it
// would show that chunk the wrong ground. A pool of one slot forces the conflict.
TEST_F(TerrainTextureCacheTest, ASlotHandedOutThisFrameIsNotRecycled) {
    ASSERT_TRUE(cache_->createCache(1, kColor, kHeight, false));
    renderAlone(kDeepNode);
    const Lookup held = chunkLookup(kDeepNode);
    ASSERT_TRUE(held.ok);
    // Another chunk in the same frame finds no slot it may take.
    EXPECT_FALSE(chunkLookup(5).ok);
    ASSERT_NE(cache_->lookup(static_cast<int32_t>(kDeepNode)), nullptr);
    EXPECT_FALSE(cache_->lookup(static_cast<int32_t>(kDeepNode))->needs_render);
    // In the next frame it may.
    endFrame();
    // Still false, as nothing new has been rendered, but this time the request does take the only
    // slot and 84 disappears from the cache.
    EXPECT_FALSE(chunkLookup(5).ok);
    EXPECT_EQ(cache_->lookup(static_cast<int32_t>(kDeepNode)), nullptr);
}

TEST_F(TerrainTextureCacheTest, LookupsStopRequestingAtTheFrameLimit) {
    ASSERT_TRUE(cache_->createCache(2, kColor, kHeight, false));
    // Each lookup of a missing node takes a new slot; past the limit none is taken.
    for (uint32_t i = 0; i < TerrainTextureCache::kMaxNewSlotRequestsPerFrame; ++i) {
        chunkLookup(1);
        // Forgetting the key makes node 1 missing again, so the next round counts as a new
        // request. That way the limit is reached with only two slots.
        cache_->dropKey(1);
    }
    EXPECT_FALSE(chunkLookup(1).ok);
    // The lookup fails in any case, since nothing is rendered; that node 1 has no slot is what
    // shows the limit at work. The count starts again after endFrame.
    EXPECT_EQ(cache_->lookup(1), nullptr);
    endFrame();
    EXPECT_FALSE(chunkLookup(1).ok);
    EXPECT_NE(cache_->lookup(1), nullptr);
}

TEST_F(TerrainTextureCacheTest, TheDebugOverlayOutlinesEverySlotByItsLastUse) {
    ASSERT_TRUE(cache_->createCache(2, kColor, kHeight, false));
    renderAlone(kDeepNode);
    ASSERT_TRUE(chunkLookup(kDeepNode).ok);
    AbstractPrimitives* primitives = renderer_->getPrimitivesRenderer();
    ASSERT_NE(primitives, nullptr);
    // The batch may already hold lines, so the checks count from its size before the call. Two
    // slots with four edges each add 8.
    const size_t before = primitives->recordingBatch().lines2D_.size();
    const Point4D r = rectOfNode(kDeepNode);
    // The viewer's position takes the rectangle's y as its z, since the rectangle stores ground
    // coordinates. That puts the viewer exactly on the node's low corner.
    cache_->renderDebugStructur(Point3D(r.x, 0.0f, r.y));
    const auto& lines = primitives->recordingBatch().lines2D_;
    ASSERT_EQ(lines.size(), before + 8);
    // The node sits at the viewer: its outline runs from 360 to 360 + 512 / 1024 * 360 pixels, drawn green.
    const float w = static_cast<float>(renderer_->getScreenWidth());
    const float h = static_cast<float>(renderer_->getScreenHeight());
    const AbstractPrimitives::LineInfo2D& first = lines[before];
    // Pixels are turned into clip space, with y flipped because pixel rows run downwards. On a
    // screen 1280 wide, for example, 360 becomes 360 / 1280 * 2 - 1 = -0.4375.
    EXPECT_NEAR(first.from.x, 360.0f / w * 2.0f - 1.0f, 1e-4f);
    EXPECT_NEAR(first.from.y, 1.0f - 360.0f / h * 2.0f, 1e-4f);
    EXPECT_NEAR(first.to.x, 540.0f / w * 2.0f - 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(first.colour.r, 0.0f);
    EXPECT_FLOAT_EQ(first.colour.g, 1.0f);
    // The empty slot was last used 1 frame ago.
    const AbstractPrimitives::LineInfo2D& other = lines[before + 4];
    // A slot used in this frame is drawn with red 0 and green 1; one frame of age shifts a
    // hundredth from green to red.
    EXPECT_NEAR(other.colour.r, 0.01f, 1e-5f);
    EXPECT_NEAR(other.colour.g, 0.99f, 1e-5f);
}

// One box to invalidate, given by its corners, and whether node 84 has to be marked by it. The
// name becomes part of the test's name.
struct InvalidationCase {
    const char* name;
    Point3D min, max;
    bool marks;
};

class TerrainTextureCacheInvalidationTest : public TerrainTextureCacheTest,
                                            public ::testing::WithParamInterface<InvalidationCase> {};

TEST_P(TerrainTextureCacheInvalidationTest, MarksNodesTheBoxOverlapsOrTouches) {
    ASSERT_TRUE(cache_->createCache(2, kColor, kHeight, false));
    renderAlone(kDeepNode);
    const InvalidationCase& c = GetParam();
    cache_->invaldiateBound(AABB(c.min, c.max));
    const TerrainTextureNode* node = cache_->lookup(static_cast<int32_t>(kDeepNode));
    EXPECT_EQ(node->invalid != 0, c.marks);
    // Re-rendered only in a frame that handed it out with nothing queued.
    EXPECT_EQ(endFrame(), 0);
    // The old content is still handed out while the node is invalid, so there is no gap on screen
    // before the new render.
    EXPECT_TRUE(chunkLookup(kDeepNode).ok);
    // The 0 of the unmarked case also shows that looking up a ready node queues none of its
    // ancestors.
    EXPECT_EQ(endFrame(), c.marks ? 1 : 0);
    EXPECT_FALSE(node->invalid);
}

// The cases are placed relative to the real bounds of node 84, so they need no fixed coordinates.
const AABB kDeepBox = nodeBounds(kDeepNode);

// The touching box begins exactly at the node's greatest x and shares only that plane with it; the
// one apart begins one unit further. The names must be unique and made of letters, digits or
// underscores, as they are used as test name suffixes.
INSTANTIATE_TEST_SUITE_P(
    Boxes, TerrainTextureCacheInvalidationTest,
    ::testing::Values(InvalidationCase{"inside", kDeepBox.GetCenter() - Point3D(1, 1, 1),
                                       kDeepBox.GetCenter() + Point3D(1, 1, 1), true},
                      InvalidationCase{"touching", Point3D(kDeepBox.GetMax().x, 0, kDeepBox.GetMin().z),
                                       Point3D(kDeepBox.GetMax().x + 10, 1, kDeepBox.GetMin().z + 10), true},
                      InvalidationCase{"apart", Point3D(kDeepBox.GetMax().x + 1, 0, kDeepBox.GetMin().z),
                                       Point3D(kDeepBox.GetMax().x + 10, 1, kDeepBox.GetMin().z + 10), false}),
    [](const ::testing::TestParamInfo<InvalidationCase>& info) { return std::string(info.param.name); });

TEST_F(TerrainTextureCacheTest, InvalidatesByPointWithInclusiveBounds) {
    ASSERT_TRUE(cache_->createCache(2, kColor, kHeight, false));
    renderAlone(kDeepNode);
    const TerrainTextureNode* node = cache_->lookup(static_cast<int32_t>(kDeepNode));
    // The point outside comes first because a mark stays until the node is rendered again; in the
    // other order this check could not fail for the right reason.
    cache_->invaldiateBound(kDeepBox.GetMax() + Point3D(0.5f, 0, 0));
    EXPECT_FALSE(node->invalid);
    cache_->invaldiateBound(kDeepBox.GetMax());
    EXPECT_TRUE(node->invalid);
}

TEST_F(TerrainTextureCacheTest, QueuesColourAndHeightJobsIntoTheSlotsTargets) {
    ASSERT_TRUE(cache_->createCache(8, kColor, kHeight, false));
    // The last slot made is the least recently used: the first node takes it.
    cache_->preCacheNode(kDeepNode);
    const TerrainTextureNode* node = cache_->lookup(static_cast<int32_t>(kDeepNode));
    ASSERT_EQ(node->slot, 7);
    // Called directly with null for the four trailing arguments, it queues only the colour and the
    // height job, without the copy that createRenderJobs adds.
    ASSERT_TRUE(cache_->createRenderJobForBound(node->box, node->slot, node->lit, nullptr, nullptr, nullptr, nullptr));
    const std::vector<SceneRenderJob*>& jobs = graphics_->getScene3D()->getQueuedJobs(Scene3D::RJS_DEFAULT);
    ASSERT_EQ(jobs.size(), 2u);
    auto* color = dynamic_cast<CamFromBoundSceneRenderJob*>(jobs[0]);
    auto* height = dynamic_cast<CamFromBoundSceneRenderJob*>(jobs[1]);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(color->kind_, SceneRenderJob::KIND_TERRAIN_COLOR_CACHE);
    EXPECT_EQ(color->target_.get(), cache_->getColorRenderTarget().get());
    // Every node is drawn into texture 0 of the shared colour target, whereas the height job's
    // index is the slot number, here 7.
    EXPECT_EQ(color->color_index_, 0);
    EXPECT_FLOAT_EQ(color->getTexelOffset(), 0.0f);
    EXPECT_FLOAT_EQ(color->clear_color_[3], 1.0f);
    EXPECT_FLOAT_EQ(color->clear_color_[1], 0.0f);
    EXPECT_FALSE(color->resolve_);
    EXPECT_FALSE(color->z_prepass_);
    EXPECT_EQ(color->camera_.get(), cache_->getColorCamera().get());
    EXPECT_EQ(height->kind_, SceneRenderJob::KIND_TERRAIN_HEIGHT_CACHE);
    EXPECT_EQ(height->target_.get(), cache_->getHeightRenderTarget().get());
    EXPECT_EQ(height->color_index_, 7);
    // Half a texel as a fraction of the texture: 0.5 / 8 = 0.0625. Only the height job shifts its
    // camera by it.
    EXPECT_FLOAT_EQ(height->getTexelOffset(), 0.5f / kHeight);
    EXPECT_FLOAT_EQ(height->clear_color_[1], 1.0f);
    EXPECT_TRUE(height->resolve_);
    EXPECT_FALSE(height->z_prepass_);
    EXPECT_EQ(height->camera_.get(), cache_->getHeightCamera().get());
    EXPECT_EQ(height->getLitHandle(), node->lit);
    EXPECT_EQ(cache_->getColorCamera()->getFOV(), BatchCamera::kFieldOfView);
}

// Effects find the current terrain job through a raw pointer in the effect tools. Executing the
// job sets it, and the job's destructor has to clear it, or it would dangle.
TEST_F(TerrainTextureCacheTest, AJobPublishesItselfOnlyWhilePlaying) {
    EffectTools* tools = Effect::Tools();
    // The tools may not exist until the effects are first used, so the pointer is fetched again
    // after this call.
    if (tools == nullptr) gfx::GetNumEffects();
    tools = Effect::Tools();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->getTerrainCacheJob(), nullptr);
    LitObjectHandle lit;
    auto* job = new CamFromBoundSceneRenderJob(nodeBounds(kDeepNode), 0.0f, &lit);
    job->execute(renderer_.get());
    EXPECT_EQ(tools->getTerrainCacheJob(), job);
    delete job;
    EXPECT_EQ(tools->getTerrainCacheJob(), nullptr);
}

// A texel offset as a fraction of the texture, with the camera position and the width of the
// orthographic volume that must follow from it.
struct CameraCase {
    float texelOffset;
    Point3D eye;
    float extent;
};

class BatchCameraFitTest : public TerrainTextureCacheTest, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(BatchCameraFitTest, LooksDownOnTheBoxAndCoversIt) {
    const CameraCase& c = GetParam();
    const AABB box(Point3D(0, -100, 0), Point3D(256, 1000, 256));
    auto* job = new CamFromBoundSceneRenderJob(box, c.texelOffset, nullptr);
    // The job shares the cache's height camera, which exists even though createCache was not
    // called. The camera and its matrix have to be set before prepare, which moves the camera.
    job->camera_ = ref_ptr<AbstractCamera>(cache_->getHeightCamera().get());
    job->camera_matrix_ = job->camera_->GetCameraMatrix();
    job->prepare(renderer_.get());
    const Point3D eye = job->camera_->getPosition();
    EXPECT_NEAR(eye.x, c.eye.x, 1e-3f);
    EXPECT_NEAR(eye.y, c.eye.y, 1e-3f);
    EXPECT_NEAR(eye.z, c.eye.z, 1e-3f);
    // The orthographic volume is extent by extent world units.
    EXPECT_NEAR(job->projection_(0, 0), 2.0f / c.extent, 1e-6f);
    EXPECT_NEAR(job->projection_(1, 1), 2.0f / c.extent, 1e-6f);
    // Depth runs from 0 to 1, hence 1 and not 2 over the range. The value is small, so the
    // tolerance is tighter than above.
    EXPECT_NEAR(job->projection_(2, 2), 1.0f / (CamFromBoundSceneRenderJob::kFar - CamFromBoundSceneRenderJob::kNear),
                1e-9f);
    // Without a renderer the same projection is built here.
    matrix_t view, projection;
    CamFromBoundSceneRenderJob::cameraFromBound(box, c.texelOffset, nullptr, view, projection);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], job->projection_[i], 1e-6f) << i;
    // The camera's frustum holds every ground point of the box.
    ASSERT_TRUE(job->camera_->hasValidFrustum());
    // The samples stay one unit inside the box because, without an offset, its edges fall exactly
    // on 0 and 1 and would fail the strict comparisons.
    for (float x : {1.0f, 128.0f, 255.0f})
        for (float z : {1.0f, 128.0f, 255.0f}) {
            const Point3D s = job->camera_->projectToScreen(Point3D(x, 0.0f, z));
            EXPECT_GT(s.x, 0.0f);
            EXPECT_LT(s.x, 1.0f);
            EXPECT_GT(s.y, 0.0f);
            EXPECT_LT(s.y, 1.0f);
        }
    delete job;
}

// An offset of 0.5 / 128 on a box 256 wide moves the centre by 256 * 0.5 / 128 = 1, from 128 to
// 129, and widens the volume by twice that, to 258. It then covers 0 to 258 and still holds the
// box. The height of the eye does not depend on the offset.
INSTANTIATE_TEST_SUITE_P(Offsets, BatchCameraFitTest,
                         ::testing::Values(CameraCase{0.0f, Point3D(128, 1450, 128), 256.0f},
                                           CameraCase{0.5f / 128.0f, Point3D(129, 1450, 129), 258.0f}));

}  // namespace

namespace {

// The jobs played on the GL device: the height job fills its own slot's
// texture of the height target, the colour job the colour target, which the
// copy carries into the node's colour texture.
class TerrainTextureCacheDrawTest : public TerrainTextureCacheTest {
protected:
    platform::d3d9::DeviceKind device() const override { return platform::d3d9::DeviceKind::Gl; }
    void SetUp() override {
        TerrainTextureCacheTest::SetUp();
        // Asks the device that was really made, since a machine without GL may not provide one;
        // the test then skips. The renderer is checked because a failed assertion in the base
        // SetUp returns only from that function.
        gl_ = renderer_ && platform::d3d9::deviceKind(renderer_->getDevice()) == platform::d3d9::DeviceKind::Gl;
    }
    static DWORD texel(const ref_ptr<ManagedTexture2>& managed) { return texel(managed->getTexture().get()); }
    // Reads the texel at (1, 1) of the top level. The surface is released after reading, and 0
    // stands for a texture of another type or one without a surface.
    static DWORD texel(Texture* held) {
        auto* texture = dynamic_cast<Texture2XBox*>(held);
        if (texture == nullptr) return 0;
        IDirect3DSurface9* surface = texture->getSurfaceLevel(0);
        const DWORD value = surface ? platform::d3d9::surfacePixel(surface, 1, 1) : 0;
        if (surface) surface->Release();
        return value;
    }
    bool gl_ = false;
};

TEST_F(TerrainTextureCacheDrawTest, JobsFillTheSlotsOwnTextures) {
    if (!gl_) GTEST_SKIP() << "no GL device";
    ASSERT_TRUE(cache_->createCache(2, kColor, kHeight, false));
    // Of the two slots, the tail is drawn into and the other serves as a control: its texel is
    // read before and after, so a job that writes to the wrong slot is noticed.
    const TerrainTextureNode* slot1 = cache_->tail()->value;
    const TerrainTextureNode* slot0 = cache_->head()->value;
    ASSERT_EQ(slot1->slot, 1);
    const DWORD untouched = texel(slot0->height);
    cache_->preCacheNode(kDeepNode);
    ASSERT_EQ(cache_->createRenderJobs(1), 1);
    ASSERT_EQ(queuedJobs(), 3u);
    // The copy from the colour target into the node's own colour texture follows the two jobs.
    auto* copy =
        dynamic_cast<TextureMipMapUpdateRenderJob*>(graphics_->getScene3D()->getQueuedJobs(Scene3D::RJS_DEFAULT)[2]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->source_texture_.get(), cache_->getColorRenderTarget()->getTexture(0).get());
    EXPECT_EQ(copy->destination_texture_.get(), slot1->color->getTexture().get());
    // Plays the jobs in queue order, which the copy relies on, and empties the queue.
    graphics_->getScene3D()->executeRenderJobs();
    EXPECT_EQ(queuedJobs(), 0u);
    // Cleared to opaque green in slot 1 only.
    EXPECT_EQ(texel(slot1->height), 0xFF00FF00u);
    EXPECT_EQ(texel(slot0->height), untouched);
    // The colour job cleared its target to opaque black.
    EXPECT_EQ(texel(cache_->getColorRenderTarget()->getTexture(0).get()), 0xFF000000u);
    EXPECT_EQ(Effect::Tools()->getTerrainCacheJob(), nullptr);

    TempFolder folder;
    const std::string png = folder.path() + "/height.png";
    auto* height = dynamic_cast<Texture2XBox*>(slot1->height->getTexture().get());
    ASSERT_NE(height, nullptr);
    // Saving passes the texture through D3DX, so this also checks that the rendered texture can be
    // read back whole.
    ASSERT_EQ(D3DXSaveTextureToFile(png.c_str(), D3DXIFF_PNG, height->getD3DTexture(), nullptr), D3D_OK);
    EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace
