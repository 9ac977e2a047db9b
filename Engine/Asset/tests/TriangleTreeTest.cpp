/*
 * Checks the triangle tree's shape, its ray casts, its nearest-triangle and leaf lookups, and its
 * walks on very deep trees. Small hand-made trees pin down the exact rules, such as which side
 * wins a tie and what a miss leaves in its output arguments. Larger trees come from seeded random
 * triangles and are held against a brute-force loop and against Bullet. In those sets a triangle's
 * index is also its position in the list, which is how an answer is traced back to its triangle.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "BulletSceneSupport.h"

namespace {

using Tree = M3DBoundNodeTriangleClass;

// The corner order matters: the normal is the cross product of b - a and c - a, so swapping two
// corners turns the front face round.
IndexedTriangle tri(Point3D a, Point3D b, Point3D c, int32_t index) {
    IndexedTriangle t;
    t.p0 = a;
    t.p1 = b;
    t.p2 = c;
    t.index = index;
    return t;
}

// The direction is used as given and not normalized, so ray parameters are multiples of its
// length.
Ray ray(Point3D o, Point3D d) { return Ray{o, d}; }

// Compares exactly, without a tolerance, so it suits values that must be untouched or computed in
// the same way on both sides.
MATCHER_P(IsPoint, expected, "") { return arg.x == expected.x && arg.y == expected.y && arg.z == expected.z; }

// Takes the list by value because addContentContainer wants a list it may change, and this leaves
// the caller's own alone. The root lives on the heap so that its address, which the children keep
// as their parent, stays put when the pointer is returned.
std::unique_ptr<Tree> build(std::vector<IndexedTriangle> tris) {
    auto root = std::make_unique<Tree>(nullptr);
    root->addContentContainer(tris);
    return root;
}

// A soup of random triangles in a 100-unit cube, sides up to 8 units.
std::vector<IndexedTriangle> soup(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f);
    std::uniform_real_distribution<float> off(-4.0f, 4.0f);
    std::vector<IndexedTriangle> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const Point3D c(pos(rng), pos(rng), pos(rng));
        // The index equals the position in the returned list, which the checks rely on when they
        // look up tris[index].
        out.push_back(tri(c + Point3D(off(rng), off(rng), off(rng)), c + Point3D(off(rng), off(rng), off(rng)),
                          c + Point3D(off(rng), off(rng), off(rng)), static_cast<int32_t>(i)));
    }
    return out;
}

std::vector<Ray> randomRays(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-70.0f, 70.0f);
    std::uniform_real_distribution<float> dir(-1.0f, 1.0f);
    std::vector<Ray> out;
    out.reserve(count);
    while (out.size() < count) {
        Point3D d(dir(rng), dir(rng), dir(rng));
        // Drops random parts shorter than 0.01 and draws again. The loop runs on the size of the
        // result, so a dropped draw does not shorten the list.
        if (d.magsquared() < 1e-4f) continue;
        // Aim roughly at the cube so that most rays meet something.
        const Point3D o(pos(rng), pos(rng), pos(rng));
        const Point3D target(pos(rng) * 0.5f, pos(rng) * 0.5f, pos(rng) * 0.5f);
        // The aim at the target dominates and the random part merely bends it. Directions come out
        // with very different lengths, which also tests that distances do not assume unit length.
        out.push_back(ray(o, (target - o) * 0.05f + d * 0.1f));
    }
    return out;
}

// The reference answer for one ray. ties counts further triangles at exactly the closest distance,
// and front tells whether the ray meets the front of some triangle anywhere along it, not just at
// the closest hit.
struct BruteHit {
    bool hit = false;
    float d2 = FLT_MAX;
    int32_t index = -1;
    Point3D point;
    Point3D normal;
    int ties = 0;
    bool front = false;
};

BruteHit treeBruteClosest(const std::vector<IndexedTriangle>& tris, const Ray& r) {
    BruteHit best;
    for (const IndexedTriangle& t : tris) {
        const RayTriangle rt = RayTriangle::fromIndexed(t);
        Point3D p;
        if (!rt.intersectTriangle(r, p)) continue;
        // A front is met when the ray runs against the normal. This is noted for every hit before
        // distances are compared, since a front face behind a nearer back face still counts.
        if (r.direction.dot(rt.normal) < 0.0f) best.front = true;
        const float d2 = p.dist2(r.origin);
        if (d2 == best.d2) ++best.ties;
        if (d2 < best.d2) {
            // A nearer hit starts the tie count again but has to carry the front flag over, or
            // fronts seen earlier would be lost. With a strict comparison the first of several
            // equal triangles is kept.
            best = BruteHit{true, d2, t.index, p, rt.normal, 0, best.front};
        }
    }
    return best;
}

// A miss must leave the output arguments alone, hence the odd starting values. The root counts as
// one level even when empty, so getDepth gives 1, while a failed leaf lookup does not touch its
// depth.
TEST(TriangleTreeTest, EmptyTreeAnswersNothing) {
    Tree root(nullptr);
    std::vector<IndexedTriangle> none;
    root.addContentContainer(none);
    EXPECT_TRUE(root.isEmpty());
    const Ray r = ray(Point3D(0, 0, -5), Point3D(0, 0, 1));
    Point3D hit(7, 7, 7), normal(8, 8, 8);
    int32_t index = 42;
    EXPECT_FALSE(root.raycast(r));
    EXPECT_FALSE(root.raycast(r, hit, normal));
    EXPECT_FALSE(root.raycast(r, hit, normal, index));
    EXPECT_FALSE(root.raycastNoBackFace(r));
    EXPECT_FALSE(root.raycastReverse(r, nullptr));
    EXPECT_THAT(hit, IsPoint(Point3D(7, 7, 7)));
    EXPECT_EQ(index, 42);
    int depth = 0;
    EXPECT_EQ(root.getLeaf(Point3D(0, 0, 0), depth), nullptr);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(root.getDepth(), 1);
    EXPECT_EQ(root.getVolumeSum(), 0.0f);
}

// With one triangle the root itself is the leaf and has no children. The box fits the corners
// exactly, without padding, and the caller's list keeps its element.
TEST(TriangleTreeTest, OneTriangleMakesALeafAndKeepsTheContainer) {
    std::vector<IndexedTriangle> one = {tri(Point3D(0, 0, 0), Point3D(2, 0, 0), Point3D(0, 3, 1), 9)};
    Tree root(nullptr);
    root.addContentContainer(one);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_NE(root.getTriangle(), nullptr);
    EXPECT_EQ(root.getLeft(), nullptr);
    EXPECT_THAT(root.getBound().GetMin(), IsPoint(Point3D(0, 0, 0)));
    EXPECT_THAT(root.getBound().GetMax(), IsPoint(Point3D(2, 3, 1)));
    // The stored normal is the raw cross product: (2, 0, 0) x (0, 3, 1) = (0, -2, 6). Code that
    // needs unit length must normalize it.
    EXPECT_THAT(root.getTriangle()->normal, IsPoint(Point3D(0, -2, 6)));
    std::vector<IndexedTriangle> back;
    root.getContent(back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_THAT(back[0].p1, IsPoint(Point3D(2, 0, 0)));
    EXPECT_EQ(back[0].index, 9);
}

TEST(TriangleTreeTest, TwoTrianglesSplitBySmallerKeyAndTiesKeepInputOrder) {
    // On x the second has the smaller key, so it goes left.
    std::vector<IndexedTriangle> two = {tri(Point3D(10, 0, 0), Point3D(11, 0, 0), Point3D(10, 1, 0), 1),
                                        tri(Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), 2)};
    auto root = build(two);
    ASSERT_NE(root->getLeft(), nullptr);
    EXPECT_EQ(root->getLeft()->getTriangle()->index, 2);
    EXPECT_EQ(root->getRight()->getTriangle()->index, 1);
    // Children hold a pointer back to their parent, which the upward search depends on.
    EXPECT_EQ(root->getLeft()->getParent(), root.get());

    // Equal keys on every axis: the first in input order goes left.
    std::vector<IndexedTriangle> same = {tri(Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), 5),
                                         tri(Point3D(1, 1, 0), Point3D(0, 1, 0), Point3D(1, 0, 0), 6)};
    // The two triangles have different corners but fill the same box, 0 to 1 on x and y.
    auto tied = build(same);
    EXPECT_EQ(tied->getLeft()->getTriangle()->index, 5);
    EXPECT_EQ(tied->getRight()->getTriangle()->index, 6);
}

TEST(TriangleTreeTest, EqualCostsSplitOnX) {
    // Four unit triangles at the corners of a square in the x-y plane, ordered
    // so that only an x split puts indices 0 and 1 together.
    std::vector<IndexedTriangle> four = {
        tri(Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), 0),
        tri(Point3D(0, 10, 0), Point3D(1, 10, 0), Point3D(0, 11, 0), 1),
        tri(Point3D(10, 0, 0), Point3D(11, 0, 0), Point3D(10, 1, 0), 2),
        tri(Point3D(10, 10, 0), Point3D(11, 10, 0), Point3D(10, 11, 0), 3),
    };
    // An x split gives {0, 1} and {2, 3}, a y split {0, 2} and {1, 3}. The square is symmetric, so
    // both cost the same and the left content tells which axis was taken.
    auto root = build(four);
    std::vector<IndexedTriangle> left;
    root->getLeft()->getContent(left);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].index, 0);
    EXPECT_EQ(left[1].index, 1);
}

// One ray against one triangle. The point is compared only when a hit is expected.
struct RayCase {
    const char* name;
    IndexedTriangle triangle;
    Ray ray;
    bool hits;
    Point3D point;
};

TEST(TriangleTreeTest, RayTriangleTable) {
    const IndexedTriangle unit = tri(Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), 0);
    // The directions of length 1000 put the plane at a ray parameter of 0.001 or -0.001, so a
    // small parameter must not be taken for zero. Edges, corners and a start on the triangle
    // itself count as hits. The point (0.6, 0.6) misses because its coordinates add up to 1.2,
    // more than 1.
    const RayCase cases[] = {
        {"straight down the front", unit, ray(Point3D(0.25f, 0.25f, 1), Point3D(0, 0, -1)), true,
         Point3D(0.25f, 0.25f, 0)},
        {"from behind", unit, ray(Point3D(0.25f, 0.25f, -1), Point3D(0, 0, 1)), true, Point3D(0.25f, 0.25f, 0)},
        {"long direction", unit, ray(Point3D(0.25f, 0.25f, 1), Point3D(0, 0, -1000)), true, Point3D(0.25f, 0.25f, 0)},
        {"on an edge", unit, ray(Point3D(0.5f, 0, 1), Point3D(0, 0, -1)), true, Point3D(0.5f, 0, 0)},
        {"on a corner", unit, ray(Point3D(0, 1, 1), Point3D(0, 0, -1)), true, Point3D(0, 1, 0)},
        {"origin inside", unit, ray(Point3D(0.2f, 0.2f, 0), Point3D(0.3f, 0.1f, 1)), true, Point3D(0.2f, 0.2f, 0)},
        {"outside the hypotenuse", unit, ray(Point3D(0.6f, 0.6f, 1), Point3D(0, 0, -1)), false, Point3D()},
        {"behind the origin", unit, ray(Point3D(0.25f, 0.25f, 1), Point3D(0, 0, 1000)), false, Point3D()},
        {"parallel within the threshold", unit, ray(Point3D(-1, 0.25f, 0), Point3D(1, 0, 4e-6f)), false, Point3D()},
        {"degenerate triangle", tri(Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(2, 0, 0), 0),
         ray(Point3D(0.5f, 0, 1), Point3D(0, 0, -1)), false, Point3D()},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RayTriangle rt = RayTriangle::fromIndexed(c.triangle);
        Point3D hit(9, 9, 9);
        EXPECT_EQ(rt.hitsTriangle(c.ray), c.hits);
        // The yes-or-no test and the one that returns a point must agree, and a miss must leave
        // the point at its starting value.
        EXPECT_EQ(rt.intersectTriangle(c.ray, hit), c.hits);
        if (c.hits) {
            EXPECT_NEAR(hit.x, c.point.x, 1e-6f);
            EXPECT_NEAR(hit.y, c.point.y, 1e-6f);
            EXPECT_NEAR(hit.z, c.point.z, 1e-6f);
        } else {
            EXPECT_THAT(hit, IsPoint(Point3D(9, 9, 9)));
        }
    }
}

TEST(TriangleTreeTest, EqualDistancesGoToTheRightSubtree) {
    // Two coincident triangles: the first goes left, the second right.
    std::vector<IndexedTriangle> twins = {tri(Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), 3),
                                          tri(Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), 4)};
    auto root = build(twins);
    ASSERT_EQ(root->getLeft()->getTriangle()->index, 3);
    Point3D hit, normal;
    int32_t index = -1;
    ASSERT_TRUE(root->raycast(ray(Point3D(0.2f, 0.2f, 2), Point3D(0, 0, -1)), hit, normal, index));
    // At equal distance the right subtree wins, so the answer is 4, the later triangle; the
    // nearest-triangle search follows the same rule. The brute-force helper keeps the first
    // instead, which is why indices are compared there only without ties.
    EXPECT_EQ(index, 4);
    int32_t nearest = -1;
    EXPECT_EQ(root->getNearestTriangle(Point3D(5, 5, 5), nearest), root->getNearestTriangle(Point3D(5, 5, 5), nearest));
    EXPECT_EQ(nearest, 4);
}

TEST(TriangleTreeTest, LeafLookupOnBoundaryAndInTheGap) {
    std::vector<IndexedTriangle> two = {tri(Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), 0),
                                        tri(Point3D(10, 0, 0), Point3D(11, 0, 0), Point3D(10, 1, 0), 1)};
    auto root = build(two);
    int depth = 0;
    // (1, 1, 0) is a corner of the left box, and the boundary counts as inside. The depth counts
    // the root as 1, so a child is at 2.
    EXPECT_EQ(root->getLeaf(Point3D(1, 1, 0), depth), root->getLeft());
    EXPECT_EQ(depth, 2);
    depth = 0;
    // x = 5 lies within the root's box but between the two children, so the deepest node
    // containing the point is the root itself. A caller can therefore get back a node that holds
    // no triangle.
    EXPECT_EQ(root->getLeaf(Point3D(5, 0.5f, 0), depth), root.get());
    EXPECT_EQ(depth, 1);
    depth = 7;
    // Outside the root's box there is no node at all, and the depth keeps its old value.
    EXPECT_EQ(root->getLeaf(Point3D(50, 0, 0), depth), nullptr);
    EXPECT_EQ(depth, 7);
}

TEST(TriangleTreeTest, FrontFacesOnly) {
    auto root = build({tri(Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), 0)});
    // The normal is +z; a ray travelling along -z meets the front.
    EXPECT_TRUE(root->raycastNoBackFace(ray(Point3D(0.2f, 0.2f, 1), Point3D(0, 0, -1))));
    EXPECT_FALSE(root->raycastNoBackFace(ray(Point3D(0.2f, 0.2f, -1), Point3D(0, 0, 1))));
    // The plain cast ignores which way the triangle faces, so the ray refused above hits here.
    EXPECT_TRUE(root->raycast(ray(Point3D(0.2f, 0.2f, -1), Point3D(0, 0, 1))));
}

TEST(TriangleTreeTest, EpsilonVolumeAndDepth) {
    auto root = build(soup(64, 3));
    const float before = root->getVolumeSum();
    // 64 triangles halved six times leave one per leaf, which makes 7 levels with the root.
    EXPECT_EQ(root->getDepth(), 7);
    const AABB bound = root->getBound();
    // A negative epsilon is ignored, because it would shrink the boxes below their triangles. A
    // positive one moves each side of the box out by its full amount.
    root->addEpsilon(-1.0f);
    EXPECT_EQ(root->getBound(), bound);
    root->addEpsilon(0.5f);
    EXPECT_NEAR(root->getBound().GetMin().x, bound.GetMin().x - 0.5f, 1e-4f);
    EXPECT_NEAR(root->getBound().GetMax().z, bound.GetMax().z + 0.5f, 1e-4f);
    EXPECT_GT(root->getVolumeSum(), before);
}

// Every ray is put to the tree and to the loop over all triangles, and the three kinds of cast
// must match the reference.
TEST(TriangleTreeTest, AgreesWithBruteForceOnRandomRays) {
    const std::vector<IndexedTriangle> tris = soup(2000, 11);
    auto root = build(tris);
    std::vector<IndexedTriangle> content;
    root->getContent(content);
    ASSERT_EQ(content.size(), tris.size());
    int hits = 0;
    for (const Ray& r : randomRays(10000, 12)) {
        const BruteHit brute = treeBruteClosest(tris, r);
        Point3D hit, normal;
        int32_t index = -1;
        ASSERT_EQ(root->raycast(r), brute.hit);
        ASSERT_EQ(root->raycast(r, hit, normal, index), brute.hit);
        if (!brute.hit) {
            EXPECT_FALSE(root->raycastNoBackFace(r));
            continue;
        }
        ++hits;
        EXPECT_FLOAT_EQ(hit.dist2(r.origin), brute.d2);
        // With a tie the tree and the loop may name different triangles at the same distance, so
        // index, point and normal are compared only when the closest hit is unique.
        if (brute.ties == 0) {
            EXPECT_EQ(index, brute.index);
            EXPECT_THAT(hit, IsPoint(brute.point));
            EXPECT_THAT(normal, IsPoint(brute.normal));
        }
        EXPECT_EQ(root->raycastNoBackFace(r), brute.front);
    }
    // Makes sure that enough rays really hit; the comparison would also hold if all of them
    // missed.
    EXPECT_GT(hits, 1500);
}

// Nearest here means the nearest bounding box, not the nearest triangle surface, and the result is
// a squared distance. A point inside a box is thus at distance 0 from it.
TEST(TriangleTreeTest, NearestTriangleAndLeavesAgreeWithBruteForce) {
    auto root = build(soup(1500, 21));
    // The tree's own corners (the stored edges, added back), to compare boxes exactly.
    std::vector<IndexedTriangle> tris;
    root->getContent(tris);
    std::vector<IndexedTriangle> byIndex(tris.size());
    // getContent lists the triangles in the tree's order, so they are sorted back by index for the
    // lookup below.
    for (const IndexedTriangle& t : tris) byIndex[t.index] = t;
    std::mt19937 rng(22);
    std::uniform_real_distribution<float> pos(-60.0f, 60.0f);
    for (int i = 0; i < 2000; ++i) {
        const Point3D p(pos(rng), pos(rng), pos(rng));
        float best = FLT_MAX;
        for (const IndexedTriangle& t : tris) {
            AABB box;
            box.ExpandBy(t.p0);
            box.ExpandBy(t.p1);
            box.ExpandBy(t.p2);
            best = std::min(best, box.ClosestPointOnAABB(p).dist2(p));
        }
        int32_t index = -1;
        // Exact equality is possible because both sides measure boxes built from the same corners.
        ASSERT_EQ(root->getNearestTriangle(p, index), best);
        AABB chosen;
        chosen.ExpandBy(byIndex[index].p0);
        chosen.ExpandBy(byIndex[index].p1);
        chosen.ExpandBy(byIndex[index].p2);
        // Several boxes may be equally near, for instance when the point lies in two of them. The
        // chosen triangle is therefore checked by its distance and not by its index.
        EXPECT_EQ(chosen.ClosestPointOnAABB(p).dist2(p), best);
        int depth = 0;
        const Tree* leaf = root->getLeaf(p, depth);
        // A node is found exactly when the root's box contains the point, and that node's own box
        // contains it too.
        EXPECT_EQ(leaf != nullptr, root->getBound().Contains(p));
        if (leaf) {
            EXPECT_TRUE(leaf->getBound().Contains(p));
        }
    }
}

// How far inside its triangle a point lies, as the smallest barycentric weight.
float insideMargin(const IndexedTriangle& t, const Point3D& p) {
    // Each weight is the signed area opposite one corner divided by the whole, and the three add
    // up to 1. For corners (0, 0), (1, 0), (0, 1) and the point (0.25, 0.25) they are 0.5, 0.25
    // and 0.25, so the margin is 0.25. It is 0 on an edge and negative outside.
    const Point3D e1 = t.p1 - t.p0, e2 = t.p2 - t.p0, n = e1.cross(e2);
    const float area = n.magsquared();
    // A triangle without area would divide by zero; a margin of 0 counts it as grazed.
    if (area == 0.0f) return 0.0f;
    const float w2 = e1.cross(p - t.p0).dot(n) / area;
    const float b1 = (t.p2 - t.p1).cross(p - t.p1).dot(n) / area;
    const float b2 = (t.p0 - t.p2).cross(p - t.p2).dot(n) / area;
    return std::min(w2, std::min(b1, b2));
}

// Each ray ends up in one of two groups: agreeing, or grazing, where the two sides differ and a
// hit lies almost on an edge. Few may graze, and the last check makes sure no ray fell out of the
// count.
TEST(TriangleTreeTest, AgreesWithBulletOnRandomRays) {
    const std::vector<IndexedTriangle> tris = soup(3000, 31);
    auto root = build(tris);
    BulletScene bullet(tris);
    constexpr float kLength = 4000.0f;
    int agreeing = 0, grazing = 0, hits = 0;
    for (const Ray& r : randomRays(10000, 32)) {
        IndexedClosest ref = bullet.cast(r, kLength);
        Point3D hit, normal;
        int32_t index = -1;
        const bool ours = root->raycast(r, hit, normal, index);
        ASSERT_EQ(root->raycast(r), ours);
        if (ours == ref.hasHit()) {
            if (!ours) {
                ++agreeing;
                continue;
            }
            ++hits;
            const Point3D refPoint(ref.m_hitPointWorld.x(), ref.m_hitPointWorld.y(), ref.m_hitPointWorld.z());
            // Bullet reports a fraction of the segment it was given, which is kLength times the
            // direction, so the direction's own length has to be multiplied in.
            const float refDistance = ref.m_closestHitFraction * kLength * r.direction.mag();
            const float ourDistance = std::sqrt(hit.dist2(r.origin));
            // The tolerance is relative, a thousandth of the distance, but never less than a
            // thousandth of a unit for close hits.
            if (std::fabs(refDistance - ourDistance) <= 1e-3f * std::max(1.0f, ourDistance)) {
                ++agreeing;
                // Normalizes a copy, since the tree returns the raw cross product while the
                // comparison needs unit vectors.
                Point3D n = normal;
                n.normalize();
                const Point3D refNormal(ref.m_hitNormalWorld.x(), ref.m_hitNormalWorld.y(), ref.m_hitNormalWorld.z());
                // Bullet turns the normal against the ray; ours keeps the winding.
                EXPECT_NEAR(std::fabs(n.dot(refNormal)), 1.0f, 1e-3f);
                EXPECT_LT(refPoint.dist2(hit), 1e-4f * std::max(1.0f, ourDistance * ourDistance));
                continue;
            }
        }
        // A disagreement is allowed only where one side grazes an edge.
        float margin = 1.0f;
        // The absolute value lets a point just outside an edge count as grazing as well. When both
        // sides hit, the smaller margin decides.
        if (ours) margin = std::min(margin, std::fabs(insideMargin(tris[index], hit)));
        if (ref.hasHit() && ref.triangle >= 0) {
            const Point3D refPoint(ref.m_hitPointWorld.x(), ref.m_hitPointWorld.y(), ref.m_hitPointWorld.z());
            margin = std::min(margin, std::fabs(insideMargin(tris[ref.triangle], refPoint)));
        }
        EXPECT_LT(margin, 1e-3f) << "ray from " << r.origin.x << " " << r.origin.y << " " << r.origin.z;
        ++grazing;
    }
    EXPECT_GT(hits, 2000);
    EXPECT_LE(grazing, 20);
    EXPECT_EQ(agreeing + grazing, 10000);
}

// The search starts at a leaf and climbs through the parents, so it must find a hit wherever in
// the tree the triangle lies. The second argument names a child to leave out, and null leaves out
// none.
TEST(TriangleTreeTest, UpwardSearchFromALeafAgreesWithAnyHit) {
    const std::vector<IndexedTriangle> tris = soup(1500, 51);
    auto root = build(tris);
    int checked = 0;
    for (const Ray& r : randomRays(3000, 52)) {
        int depth = 0;
        const Tree* leaf = root->getLeaf(r.origin, depth);
        // Rays that start outside the root's box have no node to start from and are skipped; the
        // count at the end checks that enough remained.
        if (!leaf) continue;
        ++checked;
        const bool any = root->raycast(r);
        ASSERT_EQ(leaf->raycastReverse(r, nullptr), any);
        Point3D hit(1e9f, 0, 0), normal;
        ASSERT_EQ(leaf->raycastReverse(r, hit, normal, nullptr), any);
        if (!any) continue;
        // The reported hit lies on a triangle whose normal was reported.
        bool onOne = false;
        for (const IndexedTriangle& t : tris) {
            const RayTriangle rt = RayTriangle::fromIndexed(t);
            Point3D p;
            // The upward search need not return the closest hit, so any triangle is accepted whose
            // hit point and raw normal both match the reported ones.
            if (rt.intersectTriangle(r, p) && p.dist2(hit) < 1e-6f && rt.normal.dist2(normal) < 1e-6f) onOne = true;
        }
        EXPECT_TRUE(onOne);
    }
    EXPECT_GT(checked, 500);
    // Skipping the only subtree that holds the triangle finds nothing.
    std::vector<IndexedTriangle> two = {tri(Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), 0),
                                        tri(Point3D(10, 0, 0), Point3D(11, 0, 0), Point3D(10, 1, 0), 1)};
    auto small = build(two);
    const Ray down = ray(Point3D(0.2f, 0.2f, 1), Point3D(0, 0, -1));
    // The triangle under the ray is in the left child, so the right one finds it only by climbing
    // to the root. Starting at the root with the left child left out searches the right side alone
    // and misses.
    EXPECT_TRUE(small->getRight()->raycastReverse(down, nullptr));
    EXPECT_FALSE(small->raycastReverse(down, small->getLeft()));
}

struct WalkResult {
    int depth = 0;
    bool hit = false;
    size_t content = 0;
};

// Runs on the small stack. The results of the nearest, leaf and volume calls are dropped, since
// here it matters only that the walks finish. The tree is a local variable, so its destructor runs
// on this stack too.
void* walkDeepTree(void* arg) {
    auto* result = static_cast<WalkResult*>(arg);
    Tree root(nullptr);
    // Each triangle farther along x than the last: every insertion descends
    // to the far end, so the tree is as deep as it is long.
    for (int i = 0; i < 3000; ++i) {
        const float x = static_cast<float>(i);
        root.addContent(tri(Point3D(x, 0, 0), Point3D(x + 0.5f, 0, 0), Point3D(x, 1, 0), i));
    }
    result->depth = root.getDepth();
    // Aims at the last triangle, the one at the far end: 0.2 of its 0.5 width and 0.2 of its
    // height add up to 0.6, which is inside.
    result->hit = root.raycast(ray(Point3D(2999.2f, 0.2f, 5), Point3D(0, 0, -1)));
    std::vector<IndexedTriangle> content;
    root.getContent(content);
    result->content = content.size();
    int32_t index = -1;
    root.getNearestTriangle(Point3D(1500, 0, 0), index);
    int depth = 0;
    root.getLeaf(Point3D(2999.1f, 0.1f, 0), depth);
    root.addEpsilon(0.1f);
    root.getVolumeSum();
    return nullptr;
}

TEST(TriangleTreeTest, DeepTreesWalkWithoutRecursion) {
    // A small thread stack: a recursive walk of this tree would overrun it.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KiB over some 2900 levels is about 90 bytes a level, less than recursive calls would
    // normally need.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    WalkResult result;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, walkDeepTree, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // A balanced tree of 3000 triangles would have 13 levels; this bound proves that the tree
    // really degenerated into a chain and that the walks were put to the test.
    EXPECT_GT(result.depth, 2900);
    EXPECT_TRUE(result.hit);
    EXPECT_EQ(result.content, 3000u);
}

// Inserting one by one and building in bulk may give differently shaped trees over the same
// triangles. Both must agree on whether a ray hits and at what distance. The index is not
// compared, as a tie may be settled differently in each shape.
TEST(TriangleTreeTest, InsertedTreeAgreesWithBulkTree) {
    const std::vector<IndexedTriangle> tris = soup(2000, 41);
    Tree inserted(nullptr);
    for (const IndexedTriangle& t : tris) inserted.addContent(t);
    auto bulk = build(tris);
    for (const Ray& r : randomRays(2000, 42)) {
        Point3D h1, n1, h2, n2;
        const bool a = inserted.raycast(r, h1, n1);
        ASSERT_EQ(a, bulk->raycast(r, h2, n2));
        if (a) {
            EXPECT_FLOAT_EQ(h1.dist2(r.origin), h2.dist2(r.origin));
        }
    }
}

}  // namespace
