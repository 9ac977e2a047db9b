// The chunk LOD terrain: the selection and its morph values, the chunk pool
// under one update, the vertices a chunk is filled with, the shared and
// custom index buffers, the streamed fill that keeps parents until all four
// children are ready, cache invalidation and ray queries.
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <cmath>
#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "Kernel/Intersection.h"
#include "Kernel/MemoryManager.h"
#include "Kernel/matrix_t.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/AbstractHeightField.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Terrain/ChunkLODTerrain.h"
#include "TerrainTestScene.h"

namespace {

using Grid = HeightFieldT<float*>;
constexpr uint32_t kSide = 257;
constexpr float kSpacing = 4.0f;  // 1024 units across

float hills(uint32_t x, uint32_t z) {
    return 20.0f + 12.0f * std::sin(0.07f * static_cast<float>(x)) * std::cos(0.05f * static_cast<float>(z));
}

using Camera = terrain_test::StillCamera;

ref_ptr<Camera> lookingFrom(const Point3D& eye, const Point3D& dir) {
    return terrain_test::aimedCamera(eye, dir, 5000.0f);
}

class ChunkLODTerrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
        renderer_ = new RendererXBox();
        // The selection measures nodes against a screen of 1280 x 720.
        ASSERT_TRUE(renderer_->initialize(1280, 720, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                          false, false, false));
        saved_depth_ = terrain_quadtree_depth_;
        setTerrainQuadtreeDepth(7);
        for (uint32_t z = 0; z < kSide; ++z)
            for (uint32_t x = 0; x < kSide; ++x) fine_.setHeightAt(x, z, hills(x, z));
        fine_.setVertexSpacing(kSpacing);
        terrain_ = new ChunkLODTerrain();
        terrain_->setMemoryManager(nullptr);
        terrain_->enableStreaming(false);
        terrain_->setHeightFields(&fine_, nullptr);
    }
    void TearDown() override {
        terrain_ = nullptr;
        setTerrainQuadtreeDepth(saved_depth_);
        delete renderer_;
        platform::d3d9::clearDeviceKind();
    }
    // The vertex of grid (row, column), row and column in -1 .. 65.
    static void vertexAt(const ChunkLODTerrain& terrain, uint32_t node, int row, int column, float& height,
                         float& target, int32_t& number) {
        std::vector<uint8_t> data(ChunkLODTerrain::kVertexCount * ChunkLODTerrain::kVertexBytes);
        AABB box;
        bool full = false;
        terrain.fillChunkVertices(node, data.data(), box, full);
        const size_t n = static_cast<size_t>((row + 1) * ChunkLODTerrain::kGridSide + column + 1);
        std::memcpy(&height, &data[n * 12], 4);
        std::memcpy(&target, &data[n * 12 + 4], 4);
        std::memcpy(&number, &data[n * 12 + 8], 4);
    }

    RendererXBox* renderer_ = nullptr;
    int saved_depth_ = 0;
    Grid fine_{kSide, kSide};
    ref_ptr<ChunkLODTerrain> terrain_;
};

TEST(ChunkMorph, ParentExcessGivesTheMorphValue) {
    const struct {
        float excess, morph;
    } cases[] = {{1.0f, 0.5f}, {0.0f, 1.0f}, {2.0f, 0.0f}, {5.0f, 0.0f}, {0.5f, 0.75f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ChunkLODTerrain::morphValue(c.excess), c.morph) << c.excess;
}

TEST(TerrainVertexLayout, TwelveBytesOfHeightMorphTargetAndNumber) {
    const VertexDescription* layout = terrainVertexDescription(true);
    EXPECT_EQ(layout->getStride(), 12);
    EXPECT_EQ(layout->getComponentMask(), 112);
    ASSERT_EQ(layout->getElements().size(), 3u);
    EXPECT_EQ(layout->getElements()[2]->getFormat(), VertexElement::FORMAT_SHORT2);
    EXPECT_EQ(layout->getElements()[1]->getUsageIndex(), 1);
    EXPECT_EQ(terrainVertexDescription(false), layout);
    EXPECT_EQ(positionVertexDescription()->getStride(), 12);
    EXPECT_EQ(positionVertexDescription()->getComponentMask(), VertexElement::COMPONENT_POSITION);
    EXPECT_EQ(vertexAttributeNormal()->getByteSize(), 12);
}

TEST_F(ChunkLODTerrainTest, TheQuadtreeSpansTheFineField) {
    const AABB root = terrain_->nodeBox(0);
    EXPECT_FLOAT_EQ(root.GetMin().x, -512.0f);
    EXPECT_FLOAT_EQ(root.GetMax().z, 512.0f);
    EXPECT_FLOAT_EQ(terrain_->getThreshold(), 6.5f / kSpacing);
    fine_.setCenter(Point3D(100.0f, 0.0f, -50.0f));
    EXPECT_FLOAT_EQ(terrain_->nodeBox(1).GetMin().x, -412.0f);
    EXPECT_FLOAT_EQ(terrain_->nodeBox(1).GetMax().z, -50.0f);
}

TEST_F(ChunkLODTerrainTest, AFarCameraDrawsTheRootAtHalfMorph) {
    terrain_->update(lookingFrom(Point3D(0, 30000, -30000), Point3D(0, -1, 1)).get(), 1.0f);
    ASSERT_EQ(terrain_->getSelection().size(), 1u);
    EXPECT_EQ(terrain_->getSelection()[0].node, 0u);
    ASSERT_EQ(terrain_->getVisibleChunks().size(), 1u);
    EXPECT_FLOAT_EQ(terrain_->getVisibleChunks()[0]->geometry->getEffectParams().Get(EffectParams::FLOAT_PARAM_4),
                    0.5f);
    // No camera: the last lists stay; an unusable field of view: nothing is drawn.
    terrain_->update(nullptr, 1.0f);
    EXPECT_EQ(terrain_->getVisibleChunks().size(), 1u);
    ref_ptr<Camera> blind = lookingFrom(Point3D(0, 100, 0), Point3D(0, -1, 1));
    blind->setFOV(0.0f);
    terrain_->update(blind.get(), 1.0f);
    EXPECT_TRUE(terrain_->getVisibleChunks().empty());
}

TEST_F(ChunkLODTerrainTest, ChunkVerticesFollowTheFilteredHeightsWithLoweredSkirts) {
    // A level-3 node well inside the field: 128 units, 0.5 map cells a grid step.
    const uint32_t node = firstNodeOfLevel(3) + 3 * 8 + 4;
    const AABB box = terrain_->nodeBox(node);
    float mx0, mz0;
    fine_.worldToMapF(box.GetMin().x, box.GetMin().z, mx0, mz0);
    const float step = 128.0f / kSpacing / 64.0f;
    for (int row : {0, 7, 64}) {
        for (int column : {0, 33, 64}) {
            float h, target;
            int32_t number;
            vertexAt(*terrain_, node, row, column, h, target, number);
            EXPECT_FLOAT_EQ(h, fine_.getHeightPCF(mx0 + column * step, mz0 + row * step)) << row << ", " << column;
            EXPECT_EQ(number, (row + 1) * 67 + column + 1);
        }
    }
    // Skirts: the edge sample, exactly 2 x the map step lower.
    for (const auto& [row, column, edgeRow, edgeColumn] :
         std::vector<std::array<int, 4>>{{-1, 10, 0, 10}, {65, 10, 64, 10}, {20, -1, 20, 0}, {20, 65, 20, 64}}) {
        float skirt, edge, target;
        int32_t number;
        vertexAt(*terrain_, node, row, column, skirt, target, number);
        vertexAt(*terrain_, node, edgeRow, edgeColumn, edge, target, number);
        EXPECT_FLOAT_EQ(edge - skirt, 2.0f * step) << row << ", " << column;
    }
    // Morph targets: (3, 5) takes (2, 4)'s height, (4, 4) its own.
    float h35, t35, h24, t24, h44, t44;
    int32_t number;
    vertexAt(*terrain_, node, 3, 5, h35, t35, number);
    vertexAt(*terrain_, node, 2, 4, h24, t24, number);
    vertexAt(*terrain_, node, 4, 4, h44, t44, number);
    EXPECT_FLOAT_EQ(t35, h24);
    EXPECT_FLOAT_EQ(t44, h44);
    AABB filled;
    bool full = false;
    terrain_->fillChunkVertices(node, nullptr, filled, full);
    EXPECT_TRUE(full);
    EXPECT_FALSE([&] {
        AABB b;
        bool f = true;
        terrain_->fillChunkVertices(1, nullptr, b, f);
        return f;
    }()) << "a level-1 node spans many cells a step";
    EXPECT_NEAR(filled.GetMin().x, box.GetMin().x, 1e-3f);
}

TEST_F(ChunkLODTerrainTest, WithoutACoarseFieldTheBorderIsTheFineFieldClamped) {
    // Node 1 touches the field's corner: its border samples lie within two cells of the edge or beyond.
    float h, target;
    int32_t number;
    vertexAt(*terrain_, 1, 0, 0, h, target, number);
    EXPECT_FLOAT_EQ(h, fine_.getHeightPCF(0.0f, 0.0f));
    // Heights past the band are written as 0; -6000 stays.
    fine_.setHeightAt(128, 128, 6001.0f);
    fine_.setHeightAt(64, 64, -6000.0f);
    const uint32_t root = 0;
    vertexAt(*terrain_, root, 32, 32, h, target, number);
    EXPECT_FLOAT_EQ(h, 0.0f);
    vertexAt(*terrain_, root, 16, 16, h, target, number);
    EXPECT_FLOAT_EQ(h, -6000.0f);
}

TEST_F(ChunkLODTerrainTest, TheSharedIndicesLeaveTheSkirtCornersOut) {
    ref_ptr<IndexBuffer> shared = terrain_->getPatchedIndexBuffer();
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->GetNumIndices(), 26112);
    const auto* indices = static_cast<const uint16_t*>(shared->LockIndices());
    ASSERT_NE(indices, nullptr);
    std::set<uint16_t> used(indices, indices + 26112);
    shared->UnlockIndices();
    for (uint16_t corner : {0, 66, 66 * 67, 66 * 67 + 66}) EXPECT_EQ(used.count(corner), 0u) << corner;
    EXPECT_EQ(used.size(), 67u * 67u - 4u);
    ref_ptr<IndexBuffer> custom =
        renderer_->createIndexBuffer(IndexBuffer::USAGE_DYNAMIC, IndexBuffer::INDEX_16, 0, "custom");
    ASSERT_TRUE(AbstractLODTerrain::buildCustomChunkIndices(custom.get(), 64));
    EXPECT_EQ(custom->GetNumIndices(), 26112);
    const auto* first = static_cast<const uint16_t*>(custom->LockIndices());
    // The first quad (x 0, y 1) is cut from d to d + n + 4.
    EXPECT_EQ(first[0], 67);
    EXPECT_EQ(first[1], 67 + 68);
    custom->UnlockIndices();
    EXPECT_FALSE(AbstractLODTerrain::buildCustomChunkIndices(nullptr, 64));
}

TEST_F(ChunkLODTerrainTest, OneUpdateNeverHandsAChunkToTwoNodes) {
    // Deep leaves, low over the ground, a huge detail scale: more nodes than chunks are wanted.
    setTerrainQuadtreeDepth(10);
    const ref_ptr<Camera> camera = lookingFrom(Point3D(0, 30, -200), Point3D(0, -0.3f, 1));
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "plain");
        terrain_->setProgressiveSelection(progressive);
        terrain_->update(camera.get(), 50.0f);
        // The 301st node is dropped; the progressive walk keeps parents whose children found no chunk.
        if (progressive) {
            EXPECT_LE(terrain_->getSelection().size(), 300u);
        } else {
            EXPECT_EQ(terrain_->getSelection().size(), 300u);
        }
        std::set<uint32_t> selected;
        for (const ChunkSelection& s : terrain_->getSelection()) selected.insert(s.node);
        std::set<const TerrainChunk*> chunks;
        std::set<uint32_t> nodes;
        for (const TerrainChunk* c : terrain_->getVisibleChunks()) {
            chunks.insert(c);
            nodes.insert(c->node);
            EXPECT_EQ(selected.count(c->node), 1u) << c->node;
            EXPECT_EQ(terrain_->lookupChunk(c->node), c) << c->node;
        }
        EXPECT_EQ(chunks.size(), terrain_->getVisibleChunks().size());
        EXPECT_EQ(nodes.size(), chunks.size());
        EXPECT_GT(chunks.size(), 100u);
        // Highest node first.
        for (size_t i = 1; i < terrain_->getVisibleChunks().size(); ++i)
            EXPECT_GT(terrain_->getVisibleChunks()[i - 1]->node, terrain_->getVisibleChunks()[i]->node);
    }
}

TEST_F(ChunkLODTerrainTest, StreamedChildrenReplaceTheirParentOnlyWhenAllFourAreReady) {
    MemoryManager memory;
    terrain_->setMemoryManager(&memory);
    terrain_->enableStreaming(true);
    const ref_ptr<Camera> camera = lookingFrom(Point3D(0, 60, -100), Point3D(0, -0.5f, 1));
    // First update: nothing is filled yet, so only the root is asked for and its children are queued.
    terrain_->update(camera.get(), 1.0f);
    ASSERT_EQ(terrain_->getSelection().size(), 1u);
    EXPECT_EQ(terrain_->getSelection()[0].node, 0u);
    memory.finishAllOneShots();
    size_t previous = 1;
    bool grew = false;
    for (int frame = 0; frame < 12; ++frame) {
        terrain_->update(camera.get(), 1.0f);
        // Every selected node that is not a leaf has a child that is not ready, or the metric keeps it whole.
        for (const ChunkSelection& s : terrain_->getSelection()) {
            if (s.node == 0) continue;
            const TerrainChunk* parent = terrain_->lookupChunk(nodeParent(s.node));
            ASSERT_NE(parent, nullptr);
            EXPECT_TRUE(parent->ready.load()) << s.node;
        }
        grew = grew || terrain_->getSelection().size() > previous;

        previous = terrain_->getSelection().size();
        memory.finishAllOneShots();
    }
    EXPECT_TRUE(grew);
    // Settled: every chunk drawn is ready and carries its filled box.
    terrain_->update(camera.get(), 1.0f);
    EXPECT_EQ(terrain_->getVisibleChunks().size(), terrain_->getSelection().size());
    terrain_ = nullptr;
}

TEST_F(ChunkLODTerrainTest, InvalidatingARectangleDropsTheChunksItTouches) {
    const uint32_t node = firstNodeOfLevel(2) + 5;  // row 1, column 1: x and z from -256 to 0
    ASSERT_NE(terrain_->cacheChunkForNode(node, true), nullptr);
    const AABB box = terrain_->lookupChunk(node)->box;
    // Only touching on x counts as overlap.
    terrain_->invalidateCache(box.GetMax().x + 10.0f, -100.0f, box.GetMax().x + 20.0f, -50.0f);
    EXPECT_NE(terrain_->lookupChunk(node), nullptr);
    terrain_->invalidateCache(box.GetMax().x, -100.0f, box.GetMax().x + 20.0f, -50.0f);
    EXPECT_EQ(terrain_->lookupChunk(node), nullptr);
}

// The terrain entity's operations: a build forgets every chunk made before it, the selection follows the camera,
// a rebuilt region drops its chunks and a cast ray lists the leaves it crosses.
TEST_F(ChunkLODTerrainTest, TheEntityBuildsSelectsRebuildsAndCastsThroughItsOwnOperations) {
    const uint32_t node = firstNodeOfLevel(2) + 5;  // x and z from -256 to 0
    ASSERT_NE(terrain_->cacheChunkForNode(node, true), nullptr);
    Grid panorama{kSide, kSide};
    panorama.setVertexSpacing(kSpacing * 4.0f);
    terrain_->buildFromHeightFields(&fine_, &panorama, nullptr);
    EXPECT_EQ(terrain_->lookupChunk(node), nullptr);
    EXPECT_FLOAT_EQ(terrain_->getThreshold(), 6.5f / kSpacing);

    terrain_->selectLevels(lookingFrom(Point3D(0, 30000, -30000), Point3D(0, -1, 1)).get(), 1.0f);
    ASSERT_EQ(terrain_->getSelection().size(), 1u);
    EXPECT_EQ(terrain_->getSelection()[0].node, 0u);

    ASSERT_NE(terrain_->cacheChunkForNode(node, true), nullptr);
    terrain_->rebuildRegion(-100.0f, -100.0f, -50.0f, -50.0f);
    EXPECT_EQ(terrain_->lookupChunk(node), nullptr);

    std::list<uint32_t> crossed{12345u};
    terrain_->castRay(crossed, Ray{Point3D(10.0f, 200.0f, 10.0f), Point3D(0.0f, -1.0f, 0.0f)});
    ASSERT_FALSE(crossed.empty());
    EXPECT_EQ(crossed, terrain_->intersectRay(Ray{Point3D(10.0f, 200.0f, 10.0f), Point3D(0.0f, -1.0f, 0.0f)}));
    terrain_->buildFromHeightFields(nullptr, nullptr, nullptr);
    terrain_->castRay(crossed, Ray{Point3D(10.0f, 200.0f, 10.0f), Point3D(0.0f, -1.0f, 0.0f)});
    EXPECT_TRUE(crossed.empty());
}

TEST_F(ChunkLODTerrainTest, RaysFindTheLeavesTheyCross) {
    const Ray down{Point3D(10.0f, 200.0f, 10.0f), Point3D(0.0f, -1.0f, 0.0f)};
    const std::list<uint32_t> hits = terrain_->intersectRay(down);
    ASSERT_FALSE(hits.empty());
    for (uint32_t n : hits) {
        EXPECT_TRUE(isLeafNode(n));
        const AABB b = terrain_->nodeBox(n);
        EXPECT_TRUE(b.GetMin().x <= 10.0f && b.GetMax().x >= 10.0f && b.GetMin().z <= 10.0f && b.GetMax().z >= 10.0f);
    }
    // High above the hills and level: no leaf's height range is crossed.
    EXPECT_TRUE(terrain_->intersectRay(Ray{Point3D(-600, 500, 0), Point3D(1, 0, 0)}).empty());
    terrain_->setHeightFields(nullptr, nullptr);
    EXPECT_TRUE(terrain_->intersectRay(down).empty());
}

}  // namespace
