#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Asset/ms3d/HullCrop.h"

namespace {

constexpr float kTol = 0.001f;

HullPlane planeThrough(HullVec n, HullVec p) {
    n = normalizeHullVec(n);
    return {n, -dot(n, p)};
}

TEST(HullCropTest, BoxPolyhedronIsSoundAndClosed) {
    auto box = boxPolyhedron({-1, -2, -3}, {1, 2, 3});
    ASSERT_EQ(box->vertices.size(), 8u);
    ASSERT_EQ(box->edges.size(), 24u);
    ASSERT_EQ(box->facets.size(), 6u);
    EXPECT_TRUE(polyhedronIsSound(*box, kTol));
    for (size_t i = 0; i < box->edges.size(); ++i) {
        const PolyHalfEdge& e = box->edges[i];
        const PolyHalfEdge& t = box->edges[e.twin];
        EXPECT_EQ(t.twin, static_cast<int16_t>(i));
        EXPECT_NE(t.facet, e.facet);
    }
}

TEST(HullCropTest, CornerCutAddsATriangleFacet) {
    auto box = boxPolyhedron({0, 0, 0}, {1, 1, 1});
    // Cuts off the corner (1, 1, 1).
    auto cut = slicePolyhedron(*box, planeThrough({1, 1, 1}, {1, 1, 0.5f}), kTol);
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(polyhedronIsSound(*cut, kTol));
    EXPECT_EQ(cut->vertices.size(), 10u);
    EXPECT_EQ(cut->facets.size(), 7u);
    EXPECT_EQ(cut->edges.size(), 30u);
    int capEdges = 0;
    for (const PolyHalfEdge& e : cut->edges) {
        capEdges += e.facet == 6 ? 1 : 0;
        EXPECT_EQ(cut->edges[e.twin].twin, &e - cut->edges.data());
    }
    EXPECT_EQ(capEdges, 3);
}

TEST(HullCropTest, SliceThroughVerticesAndEdges) {
    auto box = boxPolyhedron({0, 0, 0}, {1, 1, 1});
    struct Case {
        HullPlane plane;
        size_t vertices;
        size_t facets;
    };
    const Case cases[] = {
        // Through four vertices: the diagonal wedge; half the box stays.
        {planeThrough({1, 1, 0}, {1, 0, 0}), 6, 5},
        // Through one edge of the cube and the middle of the opposite faces.
        {planeThrough({1, 0, 0}, {0.5f, 0, 0}), 8, 6},
        // Touching a face from outside: nothing is cut off, nothing gets a cap.
        {planeThrough({0, 0, 1}, {0, 0, 1}), 8, 6},
    };
    for (const Case& c : cases) {
        auto cut = slicePolyhedron(*box, c.plane, kTol);
        ASSERT_NE(cut, nullptr);
        EXPECT_TRUE(polyhedronIsSound(*cut, kTol));
        EXPECT_EQ(cut->vertices.size(), c.vertices);
        EXPECT_EQ(cut->facets.size(), c.facets);
    }
}

TEST(HullCropTest, UnknownTwinIsUnsound) {
    auto box = boxPolyhedron({0, 0, 0}, {1, 1, 1});
    box->edges[5].twin = -1;
    EXPECT_FALSE(polyhedronIsSound(*box, kTol));
    EXPECT_EQ(slicePolyhedron(*box, planeThrough({1, 1, 1}, {1, 1, 0.5f}), kTol), nullptr);
}

TEST(HullCropTest, ParallelPlanesHaveNoCommonPoint) {
    HullVec x;
    EXPECT_FALSE(intersectThreePlanes({{1, 0, 0}, 1}, {{1, 0, 0}, -1}, {{0, 1, 0}, 0}, x));
    ASSERT_TRUE(intersectThreePlanes({{1, 0, 0}, -1}, {{0, 1, 0}, -2}, {{0, 0, 1}, 3}, x));
    EXPECT_FLOAT_EQ(x.x, 1);
    EXPECT_FLOAT_EQ(x.y, 2);
    EXPECT_FLOAT_EQ(x.z, -3);
}

TEST(HullCropTest, PlaneOfAFacetIsNeverPickedAgain) {
    auto box = boxPolyhedron({0, 0, 0}, {2, 2, 2});
    HullPlane q = planeThrough({1, 1, 1}, {2, 2, 1});
    std::vector<HullPlane> planes{q};
    EXPECT_EQ(pickCropPlane(planes, *box, 0.01f, kTol), 0);
    auto cut = slicePolyhedron(*box, q, kTol);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(pickCropPlane(planes, *cut, 0.01f, kTol), -1);
    // A plane nearly parallel to the new facet that would cut into it is not chosen either.
    HullPlane tilted = planeThrough({1, 1, 1.05f}, {2, 2, 1.01f});
    planes.push_back(tilted);
    EXPECT_EQ(pickCropPlane(planes, *cut, 0.01f, kTol), -1);
}

TEST(HullCropTest, PlaneThatBarelyProtrudesIsNotPicked) {
    auto box = boxPolyhedron({0, 0, 0}, {1, 1, 1});
    // Cuts 0.005 off a spread of about 1.0: below the 0.01 threshold.
    std::vector<HullPlane> planes{planeThrough({1, 0, 0}, {0.995f, 0, 0})};
    EXPECT_EQ(pickCropPlane(planes, *box, 0.01f, kTol), -1);
    planes.push_back(planeThrough({1, 0, 0}, {0.9f, 0, 0}));
    EXPECT_EQ(pickCropPlane(planes, *box, 0.01f, kTol), 1);
}

// Slicing a box by ever more tangent planes of a ball grows the polyhedron until a slice no longer fits the
// tables: every result up to then is sound and within the tables, and the slice that would overflow fails.
TEST(HullCropTest, SlicesThatWouldOverflowTheTablesFailCleanly) {
    std::unique_ptr<ConvexPolyhedron> c = boxPolyhedron({-1, -1, -1}, {1, 1, 1});
    const int kDirections = 400;
    const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0));
    bool sawLargeTwin = false;
    bool failed = false;
    size_t halfEdgesAtFailure = 0, facetsAtFailure = 0, verticesAtFailure = 0;
    for (int i = 0; i < kDirections; ++i) {
        double y = 1.0 - 2.0 * (i + 0.5) / kDirections;
        double r = std::sqrt(1.0 - y * y);
        HullVec n{static_cast<float>(r * std::cos(golden * i)), static_cast<float>(y),
                  static_cast<float>(r * std::sin(golden * i))};
        auto next = slicePolyhedron(*c, {n, -0.95f}, kTol);
        if (next == nullptr) {
            failed = true;
            halfEdgesAtFailure = c->edges.size();
            facetsAtFailure = c->facets.size();
            verticesAtFailure = c->vertices.size();
            break;
        }
        ASSERT_LE(next->vertices.size(), kSliceMaxVertices);
        ASSERT_LE(next->edges.size(), kSliceMaxHalfEdges);
        ASSERT_LE(next->facets.size(), kSliceMaxFacets);
        // Twin indices of 255 and beyond are ordinary ones once there are that many half-edges.
        for (const PolyHalfEdge& e : next->edges) {
            sawLargeTwin = sawLargeTwin || e.twin == 255;
        }
        ASSERT_TRUE(polyhedronIsSound(*next, kTol)) << "after " << i << " cuts with " << next->edges.size();
        c = std::move(next);
    }
    ASSERT_TRUE(failed);
    EXPECT_TRUE(sawLargeTwin);
    // The failure came from a table limit, not from broken topology: the last polyhedron was near one.
    EXPECT_TRUE(halfEdgesAtFailure + 12 > kSliceMaxHalfEdges || facetsAtFailure + 1 >= kSliceMaxFacets ||
                verticesAtFailure + 8 > kSliceMaxVertices)
        << halfEdgesAtFailure << " " << facetsAtFailure << " " << verticesAtFailure;
}

}  // namespace
