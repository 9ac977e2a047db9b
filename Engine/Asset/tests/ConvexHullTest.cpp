/*
 * Checks the convex hull builder as a whole and its welding, growing and point lookup stages by
 * themselves. A cloud is wrapped by paramsFor, built by buildConvexHull into a ConvexHullResult
 * and examined through helpers that walk its faces and measure signed distances, negative inside.
 * With HULL_TRIANGLES alone the result is the grown triangle hull, whose corners are input points;
 * with the skin flag, or with no flags, it is a box cropped by planes, whose corners are new
 * points and whose faces are polygons. Expected values come from known boxes, from Qhull or from
 * plain scans over the points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Asset/ms3d/ConvexHull.h"
#include "Asset/ms3d/HullCrop.h"
#include "Asset/ms3d/HullGrowth.h"
#include "HullTestSupport.h"

namespace {

using hulltest::Point;

// The weld tolerance is a share of the cloud's extent on each axis, not a distance: on an axis 10
// long it is 0.01.
constexpr float kWeld = 0.001f;

bool samePoint(const Point& a, const Point& b, float tol) {
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol && std::fabs(a[2] - b[2]) <= tol;
}

std::vector<Point> verticesOf(const ConvexHullResult& r) {
    std::vector<Point> v;
    for (uint32_t i = 0; i < r.vertexCount; ++i) {
        v.push_back(hulltest::vertexOf(r, i));
    }
    return v;
}

// Every point of a is in b and the other way round (within tol), and neither has duplicates.
void expectSameSet(const std::vector<Point>& a, const std::vector<Point>& b, float tol) {
    // The size check returns from this helper alone. The calling test goes on after a mismatch, so
    // it must not rely on the sets being equal afterwards.
    ASSERT_EQ(a.size(), b.size());
    for (const Point& p : a) {
        int matches =
            static_cast<int>(std::count_if(b.begin(), b.end(), [&](const Point& q) { return samePoint(p, q, tol); }));
        EXPECT_EQ(matches, 1) << p[0] << " " << p[1] << " " << p[2];
    }
}

std::vector<Point> boxCorners(Point lo, Point hi) {
    std::vector<Point> c;
    // The low three bits of i choose the high end on x, y and z: corner 5 is (hi, lo, hi).
    for (int i = 0; i < 8; ++i) {
        c.push_back({(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
    }
    return c;
}

TEST(ConvexHullTest, NoPointsFailAndLeaveTheResultAlone) {
    hulltest::ScopedHull h;
    h.result.polygons = false;
    // 77 and the cleared flag are markers. A failed build must leave them as they are, so a result
    // object cannot be used to detect failure; the return code must be.
    h.result.vertexCount = 77;
    std::vector<Point> none;
    EXPECT_EQ(buildConvexHull(hulltest::paramsFor(none, HULL_TRIANGLES, kWeld, 0, 0), h.result), kConvexHullFailed);
    EXPECT_FALSE(h.result.polygons);
    EXPECT_EQ(h.result.vertexCount, 77u);
    EXPECT_TRUE(h.result.vertices.empty());
}

// One cloud and the corners expected of the box that replaces it. The name becomes the suffix of
// the test's name.
struct DegenerateCase {
    const char* name;
    std::vector<Point> points;
    std::vector<Point> corners;  // the 8-point box the cloud becomes
};

class DegenerateInputTest : public ::testing::TestWithParam<DegenerateCase> {};

// Clouds with fewer than 3 points or a flat axis become the 8-point box, whose hull is that box.
TEST_P(DegenerateInputTest, BecomesTheEightPointBox) {
    const DegenerateCase& c = GetParam();
    hulltest::ScopedHull h;
    ASSERT_EQ(buildConvexHull(hulltest::paramsFor(c.points, HULL_TRIANGLES, kWeld, 0, 0), h.result), kConvexHullOk);
    EXPECT_FALSE(h.result.polygons);
    // Two triangles for each of the six sides.
    EXPECT_EQ(h.result.faceCount, 12u);
    EXPECT_TRUE(hulltest::facesAreClosed(h.result));
    expectSameSet(verticesOf(h.result), c.corners, 1e-5f);
}

// In the TwoPoints case the extents are 2, 4 and 0 around the centre (1, 2, 0). The full extent is
// taken to each side, giving x from -1 to 3 and y from -2 to 6, and the flat z axis takes 0.05 of
// the shortest extent that counts, 0.1, to each side.
INSTANTIATE_TEST_SUITE_P(
    Clouds, DegenerateInputTest,
    ::testing::Values(
        // No extent at all: 0.01 each way.
        DegenerateCase{"OnePoint", {{1, 2, 3}}, boxCorners({0.99f, 1.99f, 2.99f}, {1.01f, 2.01f, 3.01f})},
        // Two points: extents that count are kept whole around the centre, flat ones take 0.05 of the shortest.
        DegenerateCase{"TwoPoints", {{0, 0, 0}, {2, 4, 0}}, boxCorners({-1, -2, -0.1f}, {3, 6, 0.1f})},
        // A plane perpendicular to z: the thin axis is 0.05 of the shortest extent (y = 2).
        DegenerateCase{"Planar",
                       {{0, 0, 5}, {4, 0, 5}, {4, 2, 5}, {0, 2, 5}, {1, 1, 5}, {3, 1.5f, 5}},
                       boxCorners({-2, -1, 4.9f}, {6, 3, 5.1f})},
        // Welding merges the third point into the first (0.00005 apart in scaled x): two points are left, whose
        // box is grown around its centre in the scaled units and then scaled back.
        DegenerateCase{"WeldedToTwo", {{0, 0, 0}, {2, 4, 8}, {0.0001f, 0, 0}}, boxCorners({-1, -2, -4}, {3, 6, 12})},
        // Identical points span nothing.
        DegenerateCase{"WeldedToOne",
                       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                       boxCorners({-0.01f, -0.01f, -0.01f}, {0.01f, 0.01f, 0.01f})}),
    [](const ::testing::TestParamInfo<DegenerateCase>& info) { return std::string(info.param.name); });

TEST(ConvexHullTest, ThreePointsInGeneralPositionFail) {
    // The points differ on all three axes, so the cloud is not flat along an axis and no box
    // replaces it. Three points still enclose no volume, and both the growing and the cropping
    // path have to fail.
    std::vector<Point> pts{{0, 0, 0}, {1, 0.5f, 0.2f}, {0.3f, 1, 1}};
    for (uint32_t flags : {0u, uint32_t(HULL_TRIANGLES), uint32_t(HULL_SKIN_WIDTH)}) {
        hulltest::ScopedHull h;
        EXPECT_EQ(buildConvexHull(hulltest::paramsFor(pts, flags, kWeld, 0.01f, 0), h.result), kConvexHullFailed);
    }
}

TEST(ConvexHullTest, NonFiniteCoordinatesFail) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        auto pts = hulltest::randomCube(50, 3);
        // One bad coordinate in one point out of fifty is enough to refuse the cloud.
        pts[17][1] = bad;
        hulltest::ScopedHull h;
        EXPECT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_SKIN_WIDTH, kWeld, 0.01f, 0), h.result),
                  kConvexHullFailed);
    }
    auto pts = hulltest::randomCube(50, 3);
    // The points are good here; it is the skin width that is not finite.
    for (float skin : {nan, inf}) {
        hulltest::ScopedHull h;
        EXPECT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_SKIN_WIDTH, kWeld, skin, 0), h.result),
                  kConvexHullFailed);
    }
    // A box too wide for float arithmetic.
    std::vector<Point> wide{{-3e38f, 0, 0}, {3e38f, 1, 0}, {0, 0, 1}, {0, 1, 1}};
    hulltest::ScopedHull h;
    // Each coordinate is finite, but the x extent of 6e38 is above the largest float, about
    // 3.4e38, and becomes infinite.
    EXPECT_EQ(buildConvexHull(hulltest::paramsFor(wide, 0, kWeld, 0, 0), h.result), kConvexHullFailed);
}

TEST(HullWeldTest, CloseNeighboursMergeAtThePointFarthestFromTheCentre) {
    // Box 0..10 on every axis; centre (5, 5, 5). Tolerance 0.01 of each axis is 0.1.
    std::vector<Point> pts{{0, 0, 0}, {10, 10, 10}, {0, 10, 0}, {3, 3, 3}, {2.95f, 2.95f, 2.95f},
                           {7, 7, 7}, {7.2f, 7, 7}};
    std::vector<HullVec> kept;
    HullVec scale;
    // The kept points come back divided by the extent of each axis, and scale holds those extents.
    // Multiplying by scale gives the input units again, as the checks below do.
    ASSERT_TRUE(weldHullPoints(static_cast<uint32_t>(pts.size()), pts[0].data(), sizeof(Point), kept, 0.01f, scale));
    EXPECT_FLOAT_EQ(scale.x, 10.0f);
    // Seven points go in and one pair merges: 3 and 2.95 are 0.005 apart once scaled. The farther
    // point takes over the slot of the point it replaces, so the kept points stay in order of
    // first appearance.
    ASSERT_EQ(kept.size(), 6u);
    // (2.95, ...) is farther from the centre than (3, 3, 3) and takes its place; (7.2, 7, 7) is 0.02 away in
    // scaled x, so it stays.
    EXPECT_NEAR(kept[3].x * scale.x, 2.95f, 1e-5f);
    EXPECT_NEAR(kept[4].x * scale.x, 7.0f, 1e-5f);
    EXPECT_NEAR(kept[5].x * scale.x, 7.2f, 1e-5f);
}

TEST(HullWeldTest, ToleranceIsRelativeToEachAxis) {
    // x spans 100, y and z span 1: the same 0.001 tolerance is 0.1 in x and 0.001 in y.
    std::vector<Point> pts{{0, 0, 0},        {100, 1, 1},       {0, 1, 0}, {50, 0.5f, 0.5f}, {50.05f, 0.5f, 0.5f},
                           {20, 0.5f, 0.5f}, {20, 0.505f, 0.5f}};
    std::vector<HullVec> kept;
    HullVec scale;
    ASSERT_TRUE(weldHullPoints(static_cast<uint32_t>(pts.size()), pts[0].data(), sizeof(Point), kept, 0.001f, scale));
    // The pair at x = 50 and 50.05 is 0.0005 apart in scaled x and merges. The pair at y = 0.5 and
    // 0.505 is 0.005 apart in scaled y and stays, although it is closer in input units.
    EXPECT_EQ(kept.size(), 6u);
}

TEST(HullWeldTest, EveryInputPointIsWithinTheToleranceOfAKeptOne) {
    // Many points in a few tight clusters: the grid search must find the first match like a full scan does.
    auto pts = hulltest::randomCube(3000, 11);
    for (Point& p : pts) {
        for (float& x : p) {
            // Snaps each coordinate to a multiple of 0.25 and adds a tiny part of its old value.
            // 0.6, for example, becomes 0.5 + 0.00006, so the points of a cluster differ by far
            // less than the tolerance.
            x = std::round(x * 4.0f) / 4.0f + x * 0.0001f;
        }
    }
    std::vector<HullVec> kept;
    HullVec scale;
    const float tol = 0.01f;
    ASSERT_TRUE(weldHullPoints(static_cast<uint32_t>(pts.size()), pts[0].data(), sizeof(Point), kept, tol, scale));
    // Reference: the plain scan in input order.
    HullVec lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const Point& p : pts) {
        lo = {std::min(lo.x, p[0]), std::min(lo.y, p[1]), std::min(lo.z, p[2])};
        hi = {std::max(hi.x, p[0]), std::max(hi.y, p[1]), std::max(hi.z, p[2])};
    }
    HullVec s = hi - lo;
    HullVec c = lo + s * 0.5f;
    // The centre is scaled like the points, because the distances compared in the scan are taken
    // in scaled units.
    c = {c.x / s.x, c.y / s.y, c.z / s.z};
    std::vector<HullVec> ref;
    for (const Point& p : pts) {
        HullVec q{p[0] / s.x, p[1] / s.y, p[2] / s.z};
        bool merged = false;
        for (HullVec& k : ref) {
            if (std::fabs(k.x - q.x) < tol && std::fabs(k.y - q.y) < tol && std::fabs(k.z - q.z) < tol) {
                // The farther point replaces the kept one in place, which also moves the spot
                // later points are compared with. The outcome therefore depends on the input
                // order.
                if (dot(q - c, q - c) > dot(k - c, k - c)) {
                    k = q;
                }
                merged = true;
                // A point merges into the first match alone. Going on could let it replace several
                // kept points at once.
                break;
            }
        }
        if (!merged) {
            ref.push_back(q);
        }
    }
    ASSERT_EQ(kept.size(), ref.size());
    EXPECT_LT(kept.size(), pts.size() / 2);  // the clusters did merge
    for (size_t i = 0; i < ref.size(); ++i) {
        // The floats are compared exactly, so the reference must do the same arithmetic as the
        // weld. Multiplying by a reciprocal here in place of the division could already change the
        // last bit.
        EXPECT_EQ(kept[i].x, ref[i].x);
        EXPECT_EQ(kept[i].y, ref[i].y);
        EXPECT_EQ(kept[i].z, ref[i].z);
    }
}

TEST(ConvexHullTest, TrianglePathWindsOutwardAndHoldsEveryPoint) {
    auto pts = hulltest::ellipsoidCloud(60, 400, {3, 1, 2}, {10, -4, 2}, 5);
    hulltest::ScopedHull h;
    ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_TRIANGLES, kWeld, 0, 0), h.result), kConvexHullOk);
    EXPECT_FALSE(h.result.polygons);
    EXPECT_TRUE(h.result.faceSizes.empty());
    EXPECT_EQ(h.result.indexCount, h.result.faceCount * 3);
    EXPECT_TRUE(hulltest::facesAreClosed(h.result));
    // A closed triangulated sphere: F = 2V - 4.
    EXPECT_EQ(h.result.faceCount, 2 * h.result.vertexCount - 4);
    EXPECT_LE(hulltest::worstOutside(h.result, pts), 1e-4f);
    // Vertices are numbered in order of first use.
    uint32_t next = 0;
    // An index may repeat an earlier vertex or introduce the next new one. 0 1 2 0 2 3 passes,
    // while 0 2 fails at the 2 because vertex 1 has not been used yet.
    for (uint32_t i : h.result.indices) {
        EXPECT_LE(i, next);
        next = std::max(next, i + 1);
    }
}

// A cloud with a number of points on the surface of an ellipsoid and more of them inside it. The
// surface points are the ones expected to become hull vertices.
struct QhullCase {
    const char* name;
    int surface;
    int inside;
    Point radii;
    Point centre;
};

class QhullReferenceTest : public ::testing::TestWithParam<QhullCase> {};

// With no vertex limit the grown hull has exactly Qhull's vertices.
TEST_P(QhullReferenceTest, TrianglePathHasQhullsVertices) {
    const QhullCase& c = GetParam();
    auto pts = hulltest::ellipsoidCloud(c.surface, c.inside, c.radii, c.centre, 21);
    std::vector<Point> reference;
    for (int id : hulltest::qhullVertexIds(pts)) {
        reference.push_back(pts[id]);
    }
    // Confirms that Qhull finds all surface points to be vertices and no inner one, so the
    // comparison below is about the cloud that was intended.
    ASSERT_EQ(reference.size(), static_cast<size_t>(c.surface));
    hulltest::ScopedHull h;
    ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_TRIANGLES, kWeld, 0, 0), h.result), kConvexHullOk);
    // The tolerance grows with the size of the coordinates, as float rounding does. For the cloud
    // centred at x = 1000 it is 0.01, while the radii alone would give 0.00002.
    float tol = 1e-5f * std::max({c.radii[0], c.radii[1], c.radii[2], std::fabs(c.centre[0])});
    expectSameSet(verticesOf(h.result), reference, tol);
}

// The cropped hull, with or without skin, holds all of Qhull's hull.
TEST_P(QhullReferenceTest, CroppingPathHoldsQhullsHull) {
    const QhullCase& c = GetParam();
    auto pts = hulltest::ellipsoidCloud(c.surface, c.inside, c.radii, c.centre, 22);
    std::vector<Point> reference;
    for (int id : hulltest::qhullVertexIds(pts)) {
        reference.push_back(pts[id]);
    }
    ASSERT_FALSE(reference.empty());
    // Skin and tolerance are taken relative to the largest radius, so the same bounds hold for the
    // cloud of radius 0.02 and the one of radius 5.
    const float size = std::max({c.radii[0], c.radii[1], c.radii[2]});
    for (float skin : {0.0f, 0.01f * size}) {
        hulltest::ScopedHull h;
        ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_SKIN_WIDTH, kWeld, skin, 0), h.result), kConvexHullOk);
        EXPECT_TRUE(h.result.polygons);
        EXPECT_TRUE(hulltest::facesAreClosed(h.result));
        // With radius 5 and a skin of 0.05 the bound is -0.05 + 0.02: Qhull's vertices lie at
        // least 0.03 inside every facet.
        EXPECT_LE(h.result.faceCount, 6u + kHullMaxCropPlanes);
        // The plane-test tolerance of the crop is 0.001 of its box diagonal.
        EXPECT_LE(hulltest::worstOutside(h.result, reference), -skin + 0.004f * size) << "skin " << skin;
    }
}

INSTANTIATE_TEST_SUITE_P(Clouds, QhullReferenceTest,
                         ::testing::Values(QhullCase{"Sphere", 40, 300, {1, 1, 1}, {0, 0, 0}},
                                           QhullCase{"Ellipsoid", 80, 1000, {5, 1, 2}, {3, 7, -1}},
                                           QhullCase{"FarFromOrigin", 60, 500, {2, 2, 2}, {1000, 0, 0}},
                                           QhullCase{"Small", 30, 200, {0.01f, 0.02f, 0.01f}, {0, 0, 0}}),
                         [](const ::testing::TestParamInfo<QhullCase>& info) { return std::string(info.param.name); });

TEST(ConvexHullTest, VertexLimitBoundsTheGrownHull) {
    auto pts = hulltest::ellipsoidCloud(80, 300, {1, 1, 1}, {0, 0, 0}, 9);
    // The hull starts from four points, so smaller limits cannot be honoured and give the same
    // tetrahedron as a limit of 4. A limit of 0 is different and means no limit, as the last build
    // shows.
    for (uint32_t limit : {1u, 2u, 3u, 4u}) {
        hulltest::ScopedHull h;
        ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_TRIANGLES, kWeld, 0, limit), h.result), kConvexHullOk);
        EXPECT_EQ(h.result.vertexCount, 4u) << limit;  // the starting tetrahedron
        EXPECT_EQ(h.result.faceCount, 4u);
        EXPECT_TRUE(hulltest::facesAreClosed(h.result));
    }
    for (uint32_t limit : {5u, 12u, 40u}) {
        hulltest::ScopedHull h;
        ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_TRIANGLES, kWeld, 0, limit), h.result), kConvexHullOk);
        EXPECT_LE(h.result.vertexCount, limit);
        // A build that stopped early would satisfy the upper bound as well; this lower one shows
        // that the allowed vertices are used.
        EXPECT_GE(h.result.vertexCount, limit - 1);  // each step adds a vertex; folding may drop one
        EXPECT_TRUE(hulltest::facesAreClosed(h.result));
    }
    hulltest::ScopedHull unlimited;
    ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_TRIANGLES, kWeld, 0, 0), unlimited.result), kConvexHullOk);
    EXPECT_EQ(unlimited.result.vertexCount, 80u);
}

TEST(ConvexHullTest, ReverseOrderTurnsEveryFaceInPlace) {
    auto pts = hulltest::ellipsoidCloud(50, 200, {2, 1, 1}, {0, 1, 0}, 4);
    // The three flag sets cover grown triangles, cropped polygons and cropped polygons cut into
    // triangles.
    for (uint32_t base :
         {uint32_t(HULL_TRIANGLES), uint32_t(HULL_SKIN_WIDTH), uint32_t(HULL_SKIN_WIDTH | HULL_TRIANGLES)}) {
        hulltest::ScopedHull plain, reversed;
        ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, base, kWeld, 0.02f, 0), plain.result), kConvexHullOk);
        ASSERT_EQ(
            buildConvexHull(hulltest::paramsFor(pts, base | HULL_REVERSE_ORDER, kWeld, 0.02f, 0), reversed.result),
            kConvexHullOk);
        // Only the index order may change. Vertices are not numbered anew for the reversed faces.
        EXPECT_EQ(plain.result.vertices, reversed.result.vertices);
        EXPECT_EQ(plain.result.faceSizes, reversed.result.faceSizes);
        auto a = hulltest::facesOf(plain.result), b = hulltest::facesOf(reversed.result);
        ASSERT_EQ(a.size(), b.size());
        for (size_t f = 0; f < a.size(); ++f) {
            // The whole index list of a face is turned round, first corner included: 4 7 9 becomes
            // 9 7 4 and not 4 9 7. The order of the faces stays.
            std::reverse(b[f].begin(), b[f].end());
            EXPECT_EQ(a[f], b[f]);
        }
        // Reversed faces look inward: every point is on their positive side.
        EXPECT_GT(hulltest::worstOutside(reversed.result, pts), 0.1f);
    }
}

TEST(ConvexHullTest, TrianglesWithSkinAreFansOfTheCroppedPolygons) {
    auto pts = hulltest::ellipsoidCloud(50, 200, {2, 1, 1}, {0, 1, 0}, 6);
    hulltest::ScopedHull poly, tri;
    ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_SKIN_WIDTH, kWeld, 0.05f, 0), poly.result), kConvexHullOk);
    ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_SKIN_WIDTH | HULL_TRIANGLES, kWeld, 0.05f, 0), tri.result),
              kConvexHullOk);
    EXPECT_FALSE(tri.result.polygons);
    // Cutting polygons into triangles adds no vertices, so both results share one vertex list.
    EXPECT_EQ(poly.result.vertices, tri.result.vertices);
    std::vector<uint32_t> fans;
    for (const auto& f : hulltest::facesOf(poly.result)) {
        // Each polygon is split from its first corner: 4 7 9 2 gives 4 7 9 and 4 9 2, and a
        // polygon of n corners gives n - 2 triangles.
        for (size_t j = 2; j < f.size(); ++j) {
            fans.insert(fans.end(), {f[0], f[j - 1], f[j]});
        }
    }
    EXPECT_EQ(tri.result.indices, fans);
    EXPECT_EQ(tri.result.faceCount * 3, tri.result.indexCount);
}

struct BoxSkinCase {
    uint32_t flags;
    float skin;
};

class AxisBoxTest : public ::testing::TestWithParam<BoxSkinCase> {};

// An axis-aligned box of points gives six facets the skin width outside it.
TEST_P(AxisBoxTest, GivesSixFacetsAtSkinDistance) {
    const BoxSkinCase& c = GetParam();
    // The box has its centre at (1, 2.5, 0.25) and half extents of 2, 0.5 and 0.25. The inner
    // points are spread round that centre by smaller factors, so for coordinates within 1 of zero
    // they stay inside and do not affect the hull.
    const Point lo{-1, 2, 0}, hi{3, 3, 0.5f};
    std::vector<Point> pts = boxCorners(lo, hi);
    auto inner = hulltest::randomCube(100, 8);
    for (const Point& u : inner) {
        pts.push_back({1 + 1.5f * u[0], 2.5f + 0.4f * u[1], 0.25f + 0.2f * u[2]});
    }
    hulltest::ScopedHull h;
    ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, c.flags, kWeld, c.skin, 0), h.result), kConvexHullOk);
    // The distance the facets should really move: the skin when its flag is set, otherwise none.
    const float s = (c.flags & HULL_SKIN_WIDTH) != 0 ? c.skin : 0.0f;
    ASSERT_TRUE(h.result.polygons);
    EXPECT_EQ(h.result.faceCount, 6u);
    // All six facets keep four corners. A stray crop plane that cut off an edge or a corner would
    // show up here as a different count.
    EXPECT_EQ(std::vector<uint8_t>(6, 4), h.result.faceSizes);
    EXPECT_TRUE(hulltest::facesAreClosed(h.result));
    // A skin of 0.1 puts the corners at -1.1 and 3.1 in x, 1.9 and 3.1 in y, and -0.1 and 0.6 in
    // z.
    expectSameSet(verticesOf(h.result),
                  boxCorners({lo[0] - s, lo[1] - s, lo[2] - s}, {hi[0] + s, hi[1] + s, hi[2] + s}), 2e-4f);
    EXPECT_NEAR(hulltest::worstOutside(h.result, pts), -s, 2e-4f);
}

INSTANTIATE_TEST_SUITE_P(Skins, AxisBoxTest,
                         ::testing::Values(BoxSkinCase{HULL_SKIN_WIDTH, 0.01f}, BoxSkinCase{HULL_SKIN_WIDTH, 0.1f},
                                           BoxSkinCase{HULL_SKIN_WIDTH, 0.4f}, BoxSkinCase{HULL_SKIN_WIDTH, 0.0f},
                                           // The skin is ignored without its flag.
                                           BoxSkinCase{0, 0.3f}));

TEST(ConvexHullTest, SkinMovesEveryFacetOutByTheSkinWidth) {
    auto pts = hulltest::ellipsoidCloud(100, 300, {1, 2, 1.5f}, {0, 0, 0}, 13);
    for (float skin : {0.01f, 0.05f, 0.2f}) {
        hulltest::ScopedHull h;
        ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_SKIN_WIDTH, kWeld, skin, 0), h.result), kConvexHullOk);
        // No point comes closer to any facet than the skin width (up to the crop's tolerance), and the hull's
        // own facets touch it: some facet lies the skin width from the nearest point.
        float nearest = 1e30f;
        for (const auto& f : hulltest::facesOf(h.result)) {
            hulltest::FacePlane p = hulltest::planeOf(h.result, f);
            float worst = -1e30f;
            for (const Point& x : pts) {
                // Distances are negative inside, so the largest one belongs to the point closest
                // to this facet.
                worst = std::max(worst, hulltest::distance(p, x));
            }
            // For a skin of 0.05 the closest point must be at least 0.044 inside the facet.
            EXPECT_LE(worst, -skin + 0.006f);
            // Keeps the smallest gap over all facets. The check after the loop needs it near the
            // skin width, which rules out a hull that merely holds the points by being too large.
            nearest = std::min(nearest, -worst);
        }
        EXPECT_NEAR(nearest, skin, 0.006f);
    }
}

// Builds keep their working state to themselves: hulls built on several threads at once match the ones built
// alone.
TEST(ConvexHullTest, HullsBuildOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 4;
    std::vector<std::vector<Point>> clouds;
    // Slot 2i holds the triangle hull of cloud i and slot 2i + 1 its cropped hull. The concurrent
    // results use the same layout, so equal slots can be compared.
    std::vector<ConvexHullResult> alone(kThreads * 2);
    for (int i = 0; i < kThreads; ++i) {
        clouds.push_back(hulltest::ellipsoidCloud(60 + 10 * i, 300, {1.0f + i, 1, 2}, {float(i), 0, 0}, 30 + i));
        ASSERT_EQ(buildConvexHull(hulltest::paramsFor(clouds[i], HULL_TRIANGLES, kWeld, 0, 0), alone[2 * i]),
                  kConvexHullOk);
        ASSERT_EQ(buildConvexHull(hulltest::paramsFor(clouds[i], HULL_SKIN_WIDTH, kWeld, 0.01f, 64), alone[2 * i + 1]),
                  kConvexHullOk);
    }
    std::vector<ConvexHullResult> together(kThreads * 2);
    // The codes start out as failures, so a build that did not run or did not report is noticed.
    std::vector<uint32_t> codes(kThreads * 2, kConvexHullFailed);
    {
        // The block ends the lifetime of the threads. A jthread joins when it is destroyed, so all
        // results are complete before the comparison below reads them.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // The index is captured by value because the loop variable changes while the thread
            // runs. Each thread writes to its own two slots, and the clouds are just read, so no
            // lock is needed.
            threads.emplace_back([&, i] {
                for (int round = 0; round < 3; ++round) {
                    // The results are used again in every round, so the hull of the round before
                    // is released first.
                    releaseConvexHull(together[2 * i]);
                    releaseConvexHull(together[2 * i + 1]);
                    codes[2 * i] =
                        buildConvexHull(hulltest::paramsFor(clouds[i], HULL_TRIANGLES, kWeld, 0, 0), together[2 * i]);
                    codes[2 * i + 1] = buildConvexHull(
                        hulltest::paramsFor(clouds[i], HULL_SKIN_WIDTH, kWeld, 0.01f, 64), together[2 * i + 1]);
                }
            });
        }
    }
    for (size_t k = 0; k < together.size(); ++k) {
        EXPECT_EQ(codes[k], kConvexHullOk);
        // The floats must match exactly: a build gives the same result whether or not others run
        // beside it.
        EXPECT_EQ(together[k].vertices, alone[k].vertices) << k;
        EXPECT_EQ(together[k].indices, alone[k].indices) << k;
        EXPECT_EQ(together[k].faceSizes, alone[k].faceSizes) << k;
        releaseConvexHull(together[k]);
        releaseConvexHull(alone[k]);
    }
}

TEST(ConvexHullTest, ZeroVectorIsReportedOnTheConsole) {
    ::testing::internal::CaptureStdout();
    HullVec n = normalizeHullVec({0, 0, 0});
    // The text is compared to the byte, spelling and line end included, so changing the message
    // means changing this test.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cant normalize ZERO vector\n");
    EXPECT_TRUE(isZero(n));
    // The length is 5, which gives 0.6 and 0.8.
    HullVec u = normalizeHullVec({0, 3, 4});
    EXPECT_FLOAT_EQ(u.y, 0.6f);
    EXPECT_FLOAT_EQ(u.z, 0.8f);
}

TEST(ConvexHullTest, ReleaseEmptiesTheResult) {
    auto pts = hulltest::randomCube(100, 2);
    ConvexHullResult r;
    ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_SKIN_WIDTH, kWeld, 0.01f, 16), r), kConvexHullOk);
    EXPECT_GT(r.vertexCount, 0u);
    // The bound checked for the cropped hull is 256 vertices, not the limit of 16 passed to the
    // build.
    EXPECT_LE(r.vertexCount, 256u);
    EXPECT_EQ(releaseConvexHull(r), kConvexHullOk);
    EXPECT_EQ(r.vertexCount, 0u);
    EXPECT_EQ(r.faceCount, 0u);
    EXPECT_EQ(r.indexCount, 0u);
    EXPECT_TRUE(r.vertices.empty() && r.indices.empty() && r.faceSizes.empty());
}

TEST(ConvexHullTest, StrideSkipsTheRestOfEachVertex) {
    // 44-byte mesh vertices, position first, as the collision cooking hands them over.
    struct MeshVertex {
        float pos[3];
        float rest[8];
    };
    // Twelve bytes of position and 32 of other data. Padding would change the stride this test is
    // meant to use.
    static_assert(sizeof(MeshVertex) == 44);
    auto pts = hulltest::ellipsoidCloud(40, 100, {1, 1, 1}, {0, 0, 0}, 12);
    std::vector<MeshVertex> mesh(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        std::copy(pts[i].begin(), pts[i].end(), mesh[i].pos);
        // The filler is far larger than the coordinates, so a build that read it as a position
        // would give a quite different hull.
        std::fill(std::begin(mesh[i].rest), std::end(mesh[i].rest), 1e6f);
    }
    ConvexHullParams p = hulltest::paramsFor(pts, HULL_TRIANGLES, kWeld, 0, 0);
    hulltest::ScopedHull packed, strided;
    ASSERT_EQ(buildConvexHull(p, packed.result), kConvexHullOk);
    // The same parameters are pointed at the mesh vertices, with the count unchanged. They hold a
    // bare pointer, so the mesh must stay alive and unmoved during the build.
    p.points = mesh[0].pos;
    p.stride = sizeof(MeshVertex);
    ASSERT_EQ(buildConvexHull(p, strided.result), kConvexHullOk);
    EXPECT_EQ(packed.result.vertices, strided.result.vertices);
    EXPECT_EQ(packed.result.indices, strided.result.indices);
}

}  // namespace

namespace {

// The point index answers every query as the plain scans do, ties included, also after growth has left out
// the points inside the hull.
struct IndexCloud {
    // A cloud point becomes offset + coordinate * size on each axis.
    HullVec offset;
    HullVec size;
    // Whether growth is expected to drop at least half of the points from the candidates. The
    // answers must be the same either way.
    bool leavesPointsOut;
};

class HullPointIndexTest : public ::testing::TestWithParam<IndexCloud> {};

TEST_P(HullPointIndexTest, AnswersLikeThePlainScans) {
    const IndexCloud& c0 = GetParam();
    auto cloud = hulltest::randomCube(3000, 17);
    std::vector<HullVec> p;
    for (const Point& c : cloud) {
        p.push_back({c0.offset.x + c[0] * c0.size.x, c0.offset.y + c[1] * c0.size.y, c0.offset.z + c[2] * c0.size.z});
    }
    // Exact duplicates and a grid of equal coordinates make ties.
    for (int i = 0; i < 200; ++i) {
        // Adds a copy of an early point and a point of a 3 by 3 by 3 grid in each round. The grid
        // repeats after 27 rounds, so its points are duplicates too, and the cloud ends with 3400
        // points.
        p.push_back(p[i * 7]);
        p.push_back({c0.offset.x + ((i % 3) - 1.0f) * c0.size.x, c0.offset.y + ((i / 3) % 3 - 1) * c0.size.y,
                     c0.offset.z + (float(i / 9 % 3) - 1.0f) * c0.size.z});
    }
    HullWorkspace ws;
    // Growing the hull also builds the index and marks the points as it goes, so both are taken
    // from the workspace afterwards.
    ASSERT_TRUE(growHull(ws, p, 40));
    const HullPointIndex& index = ws.index;
    ASSERT_FALSE(index.empty());
    if (c0.leavesPointsOut) {
        EXPECT_LT(index.candidateCount(), p.size() / 2);
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // A copy, because the marks are changed below while the workspace keeps its own.
    std::vector<uint8_t> allowed = ws.allowed;
    for (int q = 0; q < 2000; ++q) {
        HullVec d{u(rng), u(rng), u(rng)};
        if (q % 4 == 0) {
            // The components are -1, 0 or 1, which makes ties along the grid likely. Query 40 even
            // gives the zero direction, where all points tie.
            d = {float(q % 3) - 1.0f, float(q / 3 % 3) - 1.0f, float(q / 9 % 3) - 1.0f};  // axes and diagonals
        }
        // The index of the point is compared, not its distance. Among equal points the lookup must
        // therefore settle on the same one as the scan.
        ASSERT_EQ(index.extreme(d, &allowed), extremePointAllowed(p, d, allowed)) << q;
        ASSERT_EQ(index.extreme(d, nullptr), extremePoint(p, d)) << q;
    }
    // Excluding points that are not hull vertices keeps the answers exact.
    for (int k = 0; k < 300; ++k) {
        size_t i = rng() % p.size();
        // Points confirmed as hull vertices are left alone here, since excluding one of those
        // takes the lookup down another path.
        if (allowed[i] != kHullPointConfirmed) {
            allowed[i] = kHullPointExcluded;
        }
    }
    for (int q = 0; q < 500; ++q) {
        HullVec d{u(rng), u(rng), u(rng)};
        ASSERT_EQ(index.extreme(d, &allowed), extremePointAllowed(p, d, allowed)) << q;
    }
    // With a hull vertex excluded the index falls back to scanning everything.
    std::fill(allowed.begin(), allowed.end(), kHullPointExcluded);
    allowed[123] = kHullPointAllowed;
    // A single allowed point is the answer whatever the direction, even if it lies deep inside the
    // hull and is not among the candidates.
    EXPECT_EQ(index.extreme({1, 0, 0}, &allowed), 123);
    allowed[123] = kHullPointExcluded;
    // With no point allowed the answer is -1, so callers have to test for it before using the
    // result as an index.
    EXPECT_EQ(index.extreme({1, 0, 0}, &allowed), -1);
}

INSTANTIATE_TEST_SUITE_P(Clouds, HullPointIndexTest,
                         ::testing::Values(IndexCloud{{0, 0, 0}, {1, 1, 1}, true},
                                           IndexCloud{{-5, 3, 2}, {4, 0.5f, 1}, true},
                                           // Thin and far out: rounding may keep every point a candidate.
                                           IndexCloud{{1000, 0, 0}, {1, 0.001f, 1}, false}));

}  // namespace
