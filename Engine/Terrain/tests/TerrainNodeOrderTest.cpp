// The nearest-first order of quadtree nodes for the ray test.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Kernel/AABB.h"
#include "Terrain/TerrainNodeOrder.h"
#include "Terrain/TerrainQuadtree.h"

namespace {

class TerrainNodeOrderTest : public ::testing::Test {
protected:
    void TearDown() override { setNodeDistanceReference(Point3D(0.0f, 0.0f, 0.0f)); }
};

Point3D centreOf(uint32_t node) {
    const AABB box = nodeBounds(node);
    return (box.GetMin() + box.GetMax()) * 0.5f;
}

TEST_F(TerrainNodeOrderTest, NodesSortNearestFirstFromTheReferencePoint) {
    // The four level-1 nodes and the sixteen of level 2, from a point inside
    // each level-2 node in turn.
    std::vector<uint32_t> nodes;
    for (uint32_t n = 1; n <= 20; ++n) nodes.push_back(n);
    for (uint32_t inside = 5; inside <= 20; ++inside) {
        SCOPED_TRACE(inside);
        const Point3D origin = centreOf(inside) + Point3D(1.0f, 500.0f, -1.0f);
        setNodeDistanceReference(origin);
        EXPECT_EQ(getNodeDistanceReference().y, origin.y);
        std::vector<uint32_t> sorted = nodes;
        std::stable_sort(sorted.begin(), sorted.end(), compareNodeDistance);
        // The node around the point comes first among its level.
        const auto firstOfLevel2 = std::find_if(sorted.begin(), sorted.end(), [](uint32_t n) { return n >= 5; });
        EXPECT_EQ(*firstOfLevel2, inside);
        for (size_t k = 1; k < sorted.size(); ++k) {
            ASSERT_LE(centreOf(sorted[k - 1]).dist2(origin), centreOf(sorted[k]).dist2(origin));
        }
        EXPECT_FALSE(compareNodeDistance(inside, inside));
    }
}

}  // namespace
