// The terrain quadtree's node numbers, boxes, children and parents, the ray
// test, the slot cache, and the plain selection, which is checked against an
// independent numpy walk of the metric over every node.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Kernel/Intersection.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Terrain/TerrainQuadtree.h"
#include "TestSupport/TempFolder.h"
#include "TerrainTestScene.h"

namespace {

// The quadtree depth is process-wide; each test puts it back.
class TerrainQuadtreeTest : public ::testing::Test {
protected:
    // Depth 10 is what the first leaf check in the next test expects to find, so a test that left
    // another depth behind would break it.
    void TearDown() override { setTerrainQuadtreeDepth(10); }
};

TEST_F(TerrainQuadtreeTest, NodeNumbersLevelsAndLeaves) {
    // Level l starts at (4^l - 1) / 3, the count of all nodes above it, so each entry is four
    // times the one before plus 1. Level 3 starts at (64 - 1) / 3 = 21, and node 20 is the last of
    // level 2. The table must have an entry for every level up to kTerrainMaxLevel.
    const uint32_t firsts[] = {0,     1,     5,      21,      85,      341,      1365,    5461,
                               21845, 87381, 349525, 1398101, 5592405, 22369621, 89478485};
    for (int l = 0; l <= kTerrainMaxLevel; ++l) {
        EXPECT_EQ(firstNodeOfLevel(l), firsts[l]);
        EXPECT_EQ(nodeLevel(firsts[l]), l);
        if (l > 0) {
            EXPECT_EQ(nodeLevel(firsts[l] - 1), l - 1);
        }
    }
    EXPECT_EQ(nodeLevel(200000000u), 14);
    EXPECT_EQ(terrain_first_leaf_, 349525u);
    setTerrainQuadtreeDepth(7);
    // The leaves are the nodes of the level equal to the depth, so depth 7 moves the first leaf to
    // the start of level 7 and node 5460 becomes an inner node.
    EXPECT_EQ(terrain_first_leaf_, 5461u);
    EXPECT_TRUE(isLeafNode(5461));
    EXPECT_FALSE(isLeafNode(5460));
    setTerrainQuadtreeDepth(11);
    EXPECT_EQ(terrain_first_leaf_, 1398101u);
}

// Numbers run row by row across a whole level, so only the root's children are consecutive. Node
// 1, for example, has the children 5, 6, 9 and 10, because a row of level 2 is four nodes long.
// This is why the parent can't be found by a plain division of the node number.
TEST_F(TerrainQuadtreeTest, BoxesChildrenAndParents) {
    const AABB root = nodeBounds(0);
    EXPECT_FLOAT_EQ(root.GetMin().x, -2048.0f);
    EXPECT_FLOAT_EQ(root.GetMax().z, 2048.0f);
    EXPECT_FLOAT_EQ(root.GetMin().y, -100.0f);
    EXPECT_FLOAT_EQ(root.GetMax().y, 1000.0f);
    uint32_t c[4];
    nodeChildren(0, c);
    EXPECT_EQ(std::vector<uint32_t>(c, c + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    for (uint32_t k = 1; k <= 4; ++k) EXPECT_EQ(nodeParent(k), 0u);
    // Node 8 is level 2, column 3, row 0.
    const AABB b = nodeBounds(8);
    EXPECT_FLOAT_EQ(b.GetMin().x, 1024.0f);
    EXPECT_FLOAT_EQ(b.GetMin().z, -2048.0f);
    // nodeSize isn't the width in world units, which is 1024 here. It starts at 16 for the root
    // and halves with each level, so level 2 gives 4.
    EXPECT_FLOAT_EQ(nodeSize(8), 4.0f);
    // Every child lies in its parent and names it as parent, down to level 6.
    for (uint32_t n = 0; n < firstNodeOfLevel(6); ++n) {
        nodeChildren(n, c);
        for (uint32_t child : c) {
            ASSERT_EQ(nodeParent(child), n);
            const AABB cb = nodeBounds(child), pb = nodeBounds(n);
            ASSERT_GE(cb.GetMin().x, pb.GetMin().x);
            ASSERT_LE(cb.GetMax().z, pb.GetMax().z);
            ASSERT_FLOAT_EQ(nodeSize(child), nodeSize(n) * 0.5f);
        }
    }
}

TEST_F(TerrainQuadtreeTest, RaysAgainstBoxes) {
    const AABB box(Point3D(0, 0, 0), Point3D(2, 2, 2));
    struct Case {
        Point3D origin, direction;
        bool hit;
    };
    // The directions aren't unit length, and zero components are allowed. A box behind the origin
    // is a miss, and an origin inside the box is a hit. The ray with slope 0.2 reaches x = 2 at y
    // = -3.6, still below the box; the steep one comes down to y = 2 at x = 1.08 and hits.
    const Case cases[] = {
        {{-5, 1, 1}, {1, 0, 0}, true},      {{-5, 1, 1}, {-1, 0, 0}, false}, {{-5, 5, 1}, {1, 0, 0}, false},
        {{1, 1, 1}, {0, 1, 0}, true},       {{-5, -5, 1}, {1, 1, 0}, true},  {{-5, -5, 1}, {1, 0.2f, 0}, false},
        {{1, 10, 1}, {0.01f, -1, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rayIntersectsAABB(Ray{c.origin, c.direction}, box), c.hit) << c.origin.x << " " << c.direction.x;
    }
}

// Free slots are handed out from the last one added to the first. After that each new key takes
// over the slot that has gone unused for longest, and old reports the key that lost it, or -1 if
// the slot had none.
TEST_F(TerrainQuadtreeTest, SlotCacheHandsOutTheLeastRecentlyUsedSlot) {
    int values[3] = {10, 11, 12};
    ref_ptr<SlotCache<int>> cache(new SlotCache<int>());
    int32_t old = 0;
    EXPECT_EQ(cache->acquireSlot(1, old), nullptr);
    // The cache gets pointers to ints on the stack. They are declared before the cache and so
    // outlive it.
    for (int& v : values) cache->addSlot(&v);
    EXPECT_EQ(cache->acquireSlot(100, old), &values[2]);
    EXPECT_EQ(old, -1);
    EXPECT_EQ(cache->acquireSlot(101, old), &values[1]);
    EXPECT_EQ(cache->acquireSlot(102, old), &values[0]);
    // 100 is now the least recently used, unless touched.
    EXPECT_EQ(cache->lookup(100), &values[2]);
    // The touch makes 100 the most recent key, so 101 becomes the oldest and its slot, values[1],
    // is the next to be taken.
    EXPECT_EQ(cache->findAndTouch(100), &values[2]);
    EXPECT_EQ(cache->acquireSlot(103, old), &values[1]);
    EXPECT_EQ(old, 101);
    EXPECT_EQ(cache->lookup(101), nullptr);
    EXPECT_EQ(cache->head()->key, 103);
    // resetKeys forgets the keys but keeps the slots in the list, which is why head() can still be
    // read. After clear() there are no slots, and acquiring one gives null again.
    cache->resetKeys();
    EXPECT_EQ(cache->lookup(103), nullptr);
    EXPECT_EQ(cache->head()->key, -1);
    cache->clear();
    EXPECT_EQ(cache->size(), 0u);
    EXPECT_EQ(cache->acquireSlot(1, old), nullptr);
}

using Camera = terrain_test::StillCamera;

ref_ptr<Camera> terrainQuadtreeLookingFrom(const Point3D& eye, float yaw, float pitch) {
    // A unit vector: yaw 0 looks along +z, and a positive pitch looks down.
    const Point3D dir(std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    return terrain_test::aimedCamera(eye, dir, 5000.0f);
}

TEST_F(TerrainQuadtreeTest, ScreenFactorAndTheMetric) {
    float f = 0.0f;
    ASSERT_TRUE(chunkScreenFactor(60.0f, 1280, 720, 1.0f, f));
    // Turns the vertical angle of 60 degrees into the horizontal one for a 16:9 picture: tan(30) *
    // 16 / 9 is about 1.026, or about 91.5 degrees across.
    const float h = 2.0f * std::atan(std::tan(30.0f * 3.14159265f / 180.0f) * 1280.0f / 720.0f);
    // The uncapped value is 2048 / (2 * 1.026), about 998, so this case checks the upper limit of
    // 900.
    EXPECT_NEAR(f, std::min(900.0f, 1280.0f * 720.0f / 720.0f * 1.6f / (2.0f * std::tan(h / 2))), 1e-3f);
    for (const float bad : {std::nanf(""), 0.001f, 181.0f}) EXPECT_FALSE(chunkScreenFactor(bad, 1280, 720, 1, f));
    // Inside the box the distance is 0.001.
    EXPECT_FLOAT_EQ(nodeMetric(0, nodeBounds(0), Point3D(0, 10, 0), 100.0f), 16.0f / 0.001f * 100.0f);
    // The eye is 100 above the top of the box at 1000 and over its middle, so the distance is 100
    // and the metric 8 / 100 * 50 = 4.
    EXPECT_FLOAT_EQ(nodeMetric(1, nodeBounds(1), Point3D(-1024, 1100, -1024), 50.0f), 8.0f / 100.0f * 50.0f);
}

// Runs selectChunkNodes for random cameras, writes the same eyes and frustum answers to files,
// lets a Python script choose the nodes on its own, and compares the lists entry by entry. Culling
// is input to both sides, so what the comparison tests is the metric, the walk order and the
// excess passed down.
TEST_F(TerrainQuadtreeTest, SelectionsMatchANumpyWalkOfTheMetric) {
    setTerrainQuadtreeDepth(7);
    // The start of level 8 is also the count of nodes in levels 0 to 7, 21845. The script derives
    // the same count from its depth argument and shapes the culling bytes by it, so both must
    // change together.
    const uint32_t nodes = firstNodeOfLevel(8);
    constexpr int kCameras = 50;
    // With the factor at its cap of 900 a level 7 node scores 112.5 / distance. It drops below
    // 1.625 beyond about 69 units; nearer than that, only the depth limit ends the split.
    constexpr float kThreshold = 6.5f / 4.0f;
    TempFolder folder("tarvisk_chunk_walk");
    std::mt19937 random(201);
    std::uniform_real_distribution<float> across(-2300.0f, 2300.0f), up(2.0f, 600.0f), turn(0.0f, 6.2831853f),
        pitch(0.0f, 1.2f);
    std::vector<float> eyes;
    std::vector<uint8_t> culled;
    std::vector<std::vector<ChunkSelection>> selections;
    float factor = 0.0f;
    ASSERT_TRUE(chunkScreenFactor(60.0f, 1280, 720, 1.0f, factor));
    for (int k = 0; k < kCameras; ++k) {
        const Point3D eye(across(random), up(random), across(random));
        ref_ptr<Camera> camera = terrainQuadtreeLookingFrom(eye, turn(random), pitch(random));
        eyes.insert(eyes.end(), {eye.x, eye.y, eye.z});
        // The camera's own frustum answers are the walk's input.
        for (uint32_t n = 0; n < nodes; ++n) {
            culled.push_back(camera->AABBInFrustum(nodeBounds(n)) == AbstractCamera::CULL_OUTSIDE ? 1 : 0);
        }
        selections.emplace_back();
        selectChunkNodes(0, *camera, factor, kThreshold, 1.0f, selections.back());
    }
    const auto save = [&](const std::string& name, const void* data, size_t bytes) {
        folder.write(name, std::string(static_cast<const char*>(data), bytes));
    };
    save("eyes.raw", eyes.data(), eyes.size() * 4);
    save("culled.raw", culled.data(), culled.size());
    // The script pushes the children in reverse, so its stack gives them back in ascending order,
    // the order the selection must have. A culled node drops its whole subtree, and a list stops
    // growing at 300 entries. It writes doubles: for each camera a count, then a node and its
    // excess for every entry.
    folder.write("walk.py", R"PY(
import sys
import numpy as np
folder, cameras, depth, factor, threshold = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
first = [(4 ** l - 1) // 3 for l in range(depth + 2)]
count = first[depth + 1]
levels = np.zeros(count, dtype=np.int64)
for l in range(depth + 1):
    levels[first[l]:first[l + 1]] = l
local = np.arange(count) - np.array(first)[levels]
side = 2 ** levels
col, row = local % side, local // side
size = 4096.0 / side
lo = np.stack([col * size - 2048.0, np.full(count, -100.0), row * size - 2048.0], axis=1)
hi = np.stack([col * size - 2048.0 + size, np.full(count, 1000.0), row * size - 2048.0 + size], axis=1)
eyes = np.fromfile(folder + "/eyes.raw", dtype="<f4").astype(np.float64).reshape(cameras, 3)
culled = np.fromfile(folder + "/culled.raw", dtype=np.uint8).reshape(cameras, count)
out = []
for k in range(cameras):
    d = np.linalg.norm(np.clip(eyes[k], lo, hi) - eyes[k], axis=1)
    d = np.where(d > 0.001, d, 0.001)
    metric = 16.0 / 2.0 ** levels / d * factor
    chosen = []
    stack = [(0, 1.0)]
    while stack:
        n, excess = stack.pop()
        if culled[k, n]:
            continue
        if metric[n] < threshold or levels[n] == depth:
            if len(chosen) < 300:
                chosen.append((n, excess))
            continue
        l, c, r = levels[n], col[n], row[n]
        base = first[l + 1]
        kids = [base + 2 * r * 2 * side[n] + 2 * c, base + 2 * r * 2 * side[n] + 2 * c + 1,
                base + (2 * r + 1) * 2 * side[n] + 2 * c, base + (2 * r + 1) * 2 * side[n] + 2 * c + 1]
        for child in reversed(kids):
            stack.append((child, metric[n] - threshold))
    out.append(len(chosen))
    for n, e in chosen:
        out.append(n)
        out.append(e)
np.array(out, dtype="<f8").tofile(folder + "/walk.raw")
)PY");
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    char factorText[64], thresholdText[64];
    // Nine significant digits are enough to bring a float back exactly, so the script works with
    // the same factor and threshold.
    std::snprintf(factorText, sizeof factorText, "%.9g", static_cast<double>(factor));
    std::snprintf(thresholdText, sizeof thresholdText, "%.9g", static_cast<double>(kThreshold));
    const std::string command = python + " '" + (folder / "walk.py") + "' '" + folder.path() + "' " +
                                std::to_string(kCameras) + " 7 " + factorText + " " + thresholdText;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string walk = folder.read("walk.raw");
    std::vector<double> values(walk.size() / 8);
    std::memcpy(values.data(), walk.data(), values.size() * 8);
    // Position in the stream of doubles. It moves by one for a camera's count and by two for each
    // entry, so the loop must consume each list in full to find the next camera.
    size_t at = 0;
    int split = 0;
    for (int k = 0; k < kCameras; ++k) {
        ASSERT_LT(at, values.size());
        const size_t n = static_cast<size_t>(values[at++]);
        // Has to stop the test on a mismatch, since the loop below indexes the selection with the
        // script's count.
        ASSERT_EQ(selections[k].size(), n) << "camera " << k;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(selections[k][i].node, static_cast<uint32_t>(values[at])) << "camera " << k << " entry " << i;
            EXPECT_NEAR(selections[k][i].parent_excess, values[at + 1], 1e-3 * std::max(1.0, std::fabs(values[at + 1])))
                << "camera " << k << " entry " << i;
            at += 2;
        }
        if (n > 1) ++split;
    }
    // The cameras see the ground at many sizes, not just the whole root.
    EXPECT_GT(split, kCameras / 2);
}

}  // namespace
