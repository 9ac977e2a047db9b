/*
 * Numbers the terrain's quadtree nodes level by level and row by row, and selects the nodes a
 * camera needs. A node's level, box, parent and children are computed from its number, so no tree
 * is stored. chunkScreenFactor condenses the view into one factor, nodeMetric weighs a node with
 * it, and selectChunkNodes descends until a node is coarse enough or a leaf. The leaf level is
 * shared state, set through setTerrainQuadtreeDepth.
 */
#include "Terrain/TerrainQuadtree.h"

#include <algorithm>
#include <cmath>

#include "Kernel/Intersection.h"
#include "Graphics/cameras/AbstractCamera.h"

namespace {

// Entry L is (4^L - 1) / 3, the number of nodes on all coarser levels: 0, 1, 1 + 4 = 5, 5 + 16 =
// 21.
constexpr uint32_t kFirstNodes[kTerrainMaxLevel + 1] = {0,     1,     5,      21,      85,      341,      1365,    5461,
                                                        21845, 87381, 349525, 1398101, 5592405, 22369621, 89478485};
constexpr float kRootSize = 16.0f;
constexpr float kMinDistance = 0.001f;
constexpr float kMaxScreenFactor = 900.0f;
constexpr float kScreenArea = 1.0f / 720.0f;
constexpr float kScreenScale = 1.6f;
constexpr float kMinFov = 0.01f;
constexpr float kMaxFov = 180.0f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Node 10 is on level 2, which starts at 5 and is 4 nodes wide: local 5 gives column 1, row 1.
void columnRow(uint32_t n, int& level, uint32_t& column, uint32_t& row) {
    level = nodeLevel(n);
    const uint32_t local = n - kFirstNodes[level];
    const uint32_t side = 1u << level;
    column = local % side;
    row = local / side;
}

}  // namespace

uint32_t firstNodeOfLevel(int level) { return kFirstNodes[std::clamp(level, 0, kTerrainMaxLevel)]; }

int nodeLevel(uint32_t n) {
    int level = 0;
    for (int l = 1; l <= kTerrainMaxLevel && kFirstNodes[l] <= n; ++l) level = l;
    return level;
}

void setTerrainQuadtreeDepth(int depth) {
    terrain_quadtree_depth_ = std::clamp(depth, 0, kTerrainMaxLevel);
    terrain_first_leaf_ = kFirstNodes[terrain_quadtree_depth_];
}

bool isLeafNode(uint32_t n) { return n >= terrain_first_leaf_; }

AABB nodeBounds(uint32_t n) {
    int level;
    uint32_t column, row;
    columnRow(n, level, column, row);
    const float s = TERRAIN_WORLD_SIZE / static_cast<float>(1u << level);
    const float half = TERRAIN_WORLD_SIZE * 0.5f;
    const float x = static_cast<float>(column) * s - half, z = static_cast<float>(row) * s - half;
    return AABB(Point3D(x, kTerrainNodeMinY, z), Point3D(x + s, kTerrainNodeMaxY, z + s));
}

// Node 10 has the children 39, 40, 47 and 48, and nodeParent leads from each back to 10. The node
// must lie above kTerrainMaxLevel, because firstNodeOfLevel clamps the next level.
void nodeChildren(uint32_t n, uint32_t children[4]) {
    int level;
    uint32_t column, row;
    columnRow(n, level, column, row);
    const uint32_t next = firstNodeOfLevel(level + 1), side = 2u << level;
    children[0] = next + 2 * row * side + 2 * column;
    children[1] = children[0] + 1;
    children[2] = next + (2 * row + 1) * side + 2 * column;
    children[3] = children[2] + 1;
}

uint32_t nodeParent(uint32_t n) {
    int level;
    uint32_t column, row;
    columnRow(n, level, column, row);
    if (level == 0) return 0;
    return kFirstNodes[level - 1] + (row / 2) * (1u << (level - 1)) + column / 2;
}

float nodeSize(uint32_t n) { return kRootSize / static_cast<float>(1u << nodeLevel(n)); }

// Leaves factor untouched when it returns false; a field of view that is not a number fails the
// range test too. For 90 degrees, 1280 x 720 and lodScale 1 the result is 1280 * 1.6 / (2 *
// 1.778), about 576.
bool chunkScreenFactor(float fovDeg, int width, int height, float lodScale, float& factor) {
    if (!(fovDeg >= kMinFov && fovDeg <= kMaxFov) || width <= 0 || height <= 0) return false;
    const float h =
        2.0f * std::atan(std::tan(fovDeg * kDegrees * 0.5f) * static_cast<float>(width) / static_cast<float>(height));
    if (!(h > 0.0f)) return false;
    factor = std::min(kMaxScreenFactor, static_cast<float>(width) * static_cast<float>(height) * kScreenArea *
                                            kScreenScale * lodScale / (2.0f * std::tan(h * 0.5f)));
    return true;
}

float nodeMetric(uint32_t n, const AABB& box, const Point3D& eye, float screenFactor) {
    Point3D q;
    // The nearest point of the box is the eye itself when the eye is inside; the minimum distance
    // then prevents a division by zero.
    for (int a = 0; a < 3; ++a) q[a] = std::clamp(eye[a], box.GetMin()[a], box.GetMax()[a]);
    float d = std::sqrt(q.dist2(eye));
    if (!(d > kMinDistance)) d = kMinDistance;
    return nodeSize(n) / d * screenFactor;
}

void selectChunkNodes(uint32_t node, const AbstractCamera& camera, float screenFactor, float threshold,
                      float parentExcess, std::vector<ChunkSelection>& out) {
    const AABB box = nodeBounds(node);
    if (camera.AABBInFrustum(box) == AbstractCamera::CULL_OUTSIDE) return;
    const float metric = nodeMetric(node, box, camera.getPosition(), screenFactor);
    // A metric equal to the threshold still splits. Nodes beyond kMaxSelectedNodes are dropped.
    if (metric < threshold || isLeafNode(node)) {
        if (out.size() < kMaxSelectedNodes) out.push_back({node, parentExcess});
        return;
    }
    uint32_t children[4];
    nodeChildren(node, children);
    // Children receive how far this node exceeded the threshold: metric 2.5 against threshold 1
    // passes on 1.5.
    for (uint32_t child : children) selectChunkNodes(child, camera, screenFactor, threshold, metric - threshold, out);
}
