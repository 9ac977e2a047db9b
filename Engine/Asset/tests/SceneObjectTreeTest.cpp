// The scene-object bounding tree: builds, removals, culling, ray casts and
// box queries against plain loops over the same objects.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>

#include "Asset/ms3d/M3DBoundNode.h"
#include "SceneTestSupport.h"

namespace {

// Checks a bounding tree over scene objects by putting the same question to the tree and to a
// plain loop over its objects. Random scenes use fixed seeds, and several tests build the tree
// both in bulk and by single inserts, since the answers must not depend on its shape. Results are
// mostly compared as sets, because their order does not matter. The object holder keeps the
// references while the tree is given raw pointers, so it is declared before the tree and outlives
// it. One very deep tree is walked on a thread with a small stack.
struct Objects {
    std::vector<ref_ptr<BoxObject>> held;
    std::vector<M3DSceneObject*> raw;
    void add(BoxObject* o) {
        held.emplace_back(o);
        raw.push_back(o);
    }
};

// Every third object is visible from distance 0 on. The far distance is at least 20 beyond the
// near one, so no range is empty: draws of 30 and 40 give a range from 30 to 90.
Objects randomObjects(size_t n, uint32_t seed, float area = 200.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> lod(0.0f, 150.0f);
    Objects out;
    for (size_t i = 0; i < n; ++i) {
        const float nearD = i % 3 == 0 ? 0.0f : lod(rng);
        out.add(new BoxObject(randomBox(rng, area, 10.0f), nearD, nearD + 20.0f + lod(rng)));
    }
    return out;
}

// What the cull must answer for one object, by its own box alone.
bool sceneObjectTreeBruteVisible(const BoxObject& o, const AbstractCamera& cam, float factor) {
    if (o.isInvisible()) return false;
    // A box partly in the frustum counts as visible; only one wholly outside is dropped.
    if (cam.AABBInFrustum(o.getBound()) == AbstractCamera::CULL_OUTSIDE) return false;
    const Point3D p = cam.getPosition();
    // The factor divides squared distances, which are then compared with squared limits. At
    // distance 50 and factor 0.25, 2500 becomes 10000, so the object needs a far limit of at least
    // 100.
    const float near2 = o.getBound().Distance2ToPoint(p) / factor;
    const float far2 = o.getBound().Distance2ToPointMax(p) / factor;
    // The two ranges only have to touch: an object goes when its whole box lies beyond the far
    // limit or its whole box lies closer than the near limit.
    return near2 <= o.far_ * o.far_ && o.near_ * o.near_ <= far2;
}

std::set<M3DSceneObject*> culled(const M3DBoundNode& tree, const AbstractCamera& cam, float factor) {
    M3DBoundNode::CullList out;
    tree.cullFrustum(&cam, factor, out);
    std::set<M3DSceneObject*> s;
    // The set would hide a repeated object, so each insert is checked for being new.
    for (auto& e : out) EXPECT_TRUE(s.insert(e.first).second) << "object reported twice";
    return s;
}

}  // namespace

TEST(SceneObjectTreeTest, EmptyAndSingleBuilds) {
    M3DBoundNode empty;
    empty.addContent(std::vector<M3DSceneObject*>{});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.getBound().IsValid());

    Objects one = randomObjects(1, 3);
    M3DBoundNode leaf;
    leaf.addContent(one.raw);
    EXPECT_EQ(leaf.getObject(), one.raw[0]);
    EXPECT_EQ(leaf.getBound(), one.raw[0]->getBound());
    EXPECT_FLOAT_EQ(leaf.getMaxFar2(), one.held[0]->far_ * one.held[0]->far_);
    // The build must leave the caller's list as it was.
    EXPECT_EQ(one.raw.size(), 1u);
}

TEST(SceneObjectTreeTest, RemovalsCollapseAndEmpty) {
    Objects two;
    two.add(new BoxObject(AABB(Point3D(0, 0, 0), Point3D(1, 1, 1)), 5.0f, 50.0f));
    two.add(new BoxObject(AABB(Point3D(10, 0, 0), Point3D(11, 1, 1)), 2.0f, 90.0f));
    M3DBoundNode root;
    root.addContent(two.raw);
    ASSERT_NE(root.getLeft(), nullptr);
    // With one of two leaves gone, the root itself must become the remaining leaf: no children,
    // and box and distance limits taken from that object alone. The limits are kept squared, so 2
    // and 90 are checked as 4 and 8100.
    root.removeContent(two.raw[0]);
    EXPECT_EQ(root.getObject(), two.raw[1]);
    EXPECT_EQ(root.getLeft(), nullptr);
    EXPECT_EQ(root.getBound(), two.raw[1]->getBound());
    EXPECT_FLOAT_EQ(root.getMaxFar2(), 90.0f * 90.0f);
    EXPECT_FLOAT_EQ(root.getMinNear2(), 4.0f);
    root.removeContent(two.raw[0]);  // not there any more: nothing changes
    EXPECT_EQ(root.getObject(), two.raw[1]);
    root.removeContent(two.raw[1]);
    EXPECT_TRUE(root.isEmpty());
    EXPECT_FALSE(root.getBound().IsValid());
}

TEST(SceneObjectTreeTest, RandomRemovalsKeepBoxesAndQueriesRight) {
    Objects objs = randomObjects(300, 11);
    M3DBoundNode root;
    root.addContent(objs.raw);
    std::mt19937 rng(5);
    std::vector<M3DSceneObject*> remaining = objs.raw;
    std::shuffle(remaining.begin(), remaining.end(), rng);
    // Takes 150 of the 300 objects out in shuffled order. Only the shuffled copy shrinks; the
    // holder still owns the removed objects.
    for (int k = 0; k < 150; ++k) {
        root.removeContent(remaining.back());
        remaining.pop_back();
    }
    AABB everything;
    for (M3DSceneObject* o : remaining) everything.ExpandBy(o->getBound());
    // Exact equality means that boxes must shrink on removal. A stale box that still encloses
    // everything would fail here.
    EXPECT_EQ(root.getBound(), everything);
    std::vector<M3DSceneObject*> found;
    root.getInstancesInBound(everything, found);
    EXPECT_EQ(std::set<M3DSceneObject*>(found.begin(), found.end()),
              std::set<M3DSceneObject*>(remaining.begin(), remaining.end()));
}

TEST(SceneObjectTreeTest, BoxQueriesAgreeWithBruteForce) {
    Objects objs = randomObjects(500, 21);
    M3DBoundNode bulk;
    bulk.addContent(objs.raw);
    M3DBoundNode inserted;
    // Inserting one by one can give a differently shaped tree than the bulk build, yet both must
    // give the same answers.
    for (M3DSceneObject* o : objs.raw) inserted.addContent(o);
    std::mt19937 rng(8);
    for (int q = 0; q < 200; ++q) {
        const AABB query = randomBox(rng, 200.0f, 80.0f);
        std::set<M3DSceneObject*> expected;
        for (M3DSceneObject* o : objs.raw) {
            const AABB& b = o->getBound();
            // Boxes that merely touch count as overlapping, since both comparisons on each axis
            // allow equality.
            bool overlap = true;
            for (int a = 0; a < 3; ++a)
                overlap &= b.GetMin()[a] <= query.GetMax()[a] && query.GetMin()[a] <= b.GetMax()[a];
            if (overlap) expected.insert(o);
        }
        for (const M3DBoundNode* tree : {&bulk, &inserted}) {
            std::vector<M3DSceneObject*> found;
            tree->getInstancesInBound(query, found);
            EXPECT_EQ(std::set<M3DSceneObject*>(found.begin(), found.end()), expected) << "query " << q;
        }
    }
}

TEST(SceneObjectTreeTest, RayCastsAgreeWithBruteForce) {
    Objects objs = randomObjects(400, 31, 60.0f);
    M3DBoundNode root;
    root.addContent(objs.raw);
    std::mt19937 rng(9);
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        const Ray r = randomRay(rng, 80.0f);
        // Holds a squared distance, which orders hits the same way as the distance itself and
        // needs no root.
        float best = FLT_MAX;
        M3DSceneObject* expected = nullptr;
        for (const auto& o : objs.held) {
            Point3D h, n;
            if (o->raycast(r, h, n) && h.dist2(r.origin) < best) {
                best = h.dist2(r.origin);
                expected = o.get();
            }
        }
        Point3D hit, normal;
        M3DSceneObject* got = root.raycast(r, hit, normal);
        // The overload without hit outputs only tells whether anything was hit, and must agree
        // with the full cast.
        EXPECT_EQ(root.raycast(r), expected != nullptr) << "ray " << i;
        ASSERT_EQ(got != nullptr, expected != nullptr) << "ray " << i;
        if (!got) continue;
        ++hits;
        // Equal distances may pick either object; the distance must match.
        EXPECT_FLOAT_EQ(hit.dist2(r.origin), best) << "ray " << i;
    }
    // Guards against a scene so sparse that the two sides would agree almost only on misses.
    EXPECT_GT(hits, 1000);
}

TEST(SceneObjectTreeTest, EqualDistanceHitGoesToTheRightSubtree) {
    Objects objs;
    // Two equal boxes side by side on x, the ray comes down between them onto both.
    objs.add(new BoxObject(AABB(Point3D(-2, 0, 0), Point3D(0, 1, 1))));
    objs.add(new BoxObject(AABB(Point3D(0, 0, 0), Point3D(2, 1, 1))));
    M3DBoundNode root;
    root.addContent(objs.raw);
    // Read from the tree, so the test does not assume which of the two boxes the build puts on the
    // right.
    const M3DSceneObject* rightObject = root.getRight()->getObject();
    Point3D hit, normal;
    // The ray falls from y 5 along x 0, the face both boxes share, and meets both tops at y 1,
    // each at distance 4.
    EXPECT_EQ(root.raycast(Ray{Point3D(0, 5, 0.5f), Point3D(0, -1, 0)}, hit, normal), rightObject);
}

TEST(SceneObjectTreeTest, CullingAgreesWithBruteForce) {
    Objects objs = randomObjects(600, 41);
    for (size_t i = 0; i < objs.held.size(); i += 7) objs.held[i]->invisible_ = true;
    M3DBoundNode bulk;
    bulk.addContent(objs.raw);
    M3DBoundNode inserted;
    for (M3DSceneObject* o : objs.raw) inserted.addContent(o);
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> pos(-150.0f, 150.0f);
    // Below 1 the factor makes objects count as farther away, above 1 as nearer; the cameras take
    // the three values in turn.
    const float factors[] = {1.0f, 0.3f, 2.5f};
    size_t seen = 0;
    for (int c = 0; c < 60; ++c) {
        ref_ptr<AbstractCamera> cam = makeCamera(Point3D(pos(rng), pos(rng) * 0.1f, pos(rng)));
        const float f = factors[c % 3];
        std::set<M3DSceneObject*> expected;
        for (const auto& o : objs.held) {
            if (sceneObjectTreeBruteVisible(*o, *cam, f)) expected.insert(o.get());
        }
        EXPECT_EQ(culled(bulk, *cam, f), expected) << "camera " << c;
        EXPECT_EQ(culled(inserted, *cam, f), expected) << "camera " << c;
        seen += expected.size();
    }
    // Two empty sets would agree as well, so the cameras must have seen a fair number of objects
    // in total.
    EXPECT_GT(seen, 100u);
}

TEST(SceneObjectTreeTest, CameraInsideABox) {
    Objects objs;
    objs.add(new BoxObject(AABB(Point3D(-5, -5, -5), Point3D(5, 5, 5)), 0.0f, 100.0f));
    // The farthest distance counts as 0 here, which is short of this object's near limit of 1, so
    // only the first object is reported.
    objs.add(new BoxObject(AABB(Point3D(-4, -4, -4), Point3D(4, 4, 4)), 1.0f, 100.0f));
    M3DBoundNode root;
    root.addContent(objs.raw);
    ref_ptr<AbstractCamera> cam = makeCamera(Point3D(0, 0, 0));
    M3DBoundNode::CullList out;
    root.cullDistance(cam.get(), 1.0f, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first, objs.raw[0]);
    EXPECT_EQ(out[0].second.first, 0.0f);
    // The far distance is 0 too: the camera is within the box on every axis.
    EXPECT_EQ(out[0].second.second, 0.0f);
}

TEST(SceneObjectTreeTest, AddAllWalkSkipsInvisibleObjects) {
    Objects objs;
    for (int i = 0; i < 8; ++i) {
        // The boxes span x 0 to 22 at about 50 units from the camera, far inside the limit of
        // 1000.
        objs.add(new BoxObject(AABB(Point3D(i * 3.0f, 0, -50), Point3D(i * 3.0f + 1, 1, -49)), 0.0f, 1000.0f));
    }
    objs.held[2]->invisible_ = true;
    objs.held[5]->invisible_ = true;
    M3DBoundNode root;
    root.addContent(objs.raw);
    ref_ptr<AbstractCamera> cam = makeCamera(Point3D(10, 0, 0));
    // Every object lies well within every distance range: whole subtrees are taken.
    M3DBoundNode::CullList out;
    root.cullDistance(cam.get(), 1.0f, out);
    std::set<M3DSceneObject*> got;
    for (auto& e : out) got.insert(e.first);
    EXPECT_EQ(got.size(), 6u);
    EXPECT_FALSE(got.count(objs.raw[2]));
    EXPECT_FALSE(got.count(objs.raw[5]));
    out.clear();
    // Called directly, the walk that takes whole subtrees must also leave out the two invisible
    // objects.
    root.cullAddAll(cam.get(), 1.0f, out);
    EXPECT_EQ(out.size(), 6u);
}

namespace {

// Every default is a value that the test rejects, so a result the thread never filled in cannot
// pass. Note that nearMiss is true when the ray did hit something.
struct DeepWalk {
    int depth = 0;
    bool farHit = false;
    bool nearMiss = true;
    size_t culled = 0;
    size_t foundRemoved = 1;
    size_t foundKept = 0;
};

// Runs on the small stack and only records what it finds; the test checks the values after the
// join. The inner block destroys the tree before the objects it points to, and does so on this
// same stack.
void* walkDeepObjectTree(void* arg) {
    auto* result = static_cast<DeepWalk*>(arg);
    constexpr int kCount = 3000;
    Objects objs;
    for (int i = 0; i < kCount; ++i) {
        objs.add(new BoxObject(AABB(Point3D(i * 2.0f, 0, -10), Point3D(i * 2.0f + 1, 1, -9)), 0.0f, 1e9f));
    }
    {
        // Each object farther along x than the last: the tree is as deep as it is long.
        M3DBoundNode root;
        for (M3DSceneObject* o : objs.raw) root.addContent(o);
        result->depth = root.getDepth();
        Point3D hit, normal;
        // Starts left of the first box and points further left, so nothing may be hit.
        result->nearMiss = root.raycast(Ray{Point3D(-5, 0.5f, -9.5f), Point3D(-1, 0, 0)}, hit, normal) != nullptr;
        // Starts at x 6005 looking back along the row. The last box, from 5998 to 5999, is the
        // nearest and must win over the 2999 behind it.
        result->farHit = root.raycast(Ray{Point3D(kCount * 2.0f + 5, 0.5f, -9.5f), Point3D(-1, 0, 0)}, hit, normal) ==
                         objs.raw.back();
        ref_ptr<AbstractCamera> cam = makeCamera(Point3D(0, 0, 0));
        M3DBoundNode::CullList out;
        root.cullFrustum(cam.get(), 1.0f, out);
        root.cullDistance(cam.get(), 1.0f, out);
        result->culled = out.size();
        // Taken from the middle of the row. Neighbouring boxes are one unit apart, so a query with
        // one object's box does not touch the next.
        root.removeContent(objs.raw[kCount / 2]);
        std::vector<M3DSceneObject*> found;
        root.getInstancesInBound(objs.raw[kCount / 2]->getBound(), found);
        result->foundRemoved = static_cast<size_t>(std::count(found.begin(), found.end(), objs.raw[kCount / 2]));
        found.clear();
        root.getInstancesInBound(objs.raw[kCount / 2 + 1]->getBound(), found);
        result->foundKept = static_cast<size_t>(std::count(found.begin(), found.end(), objs.raw[kCount / 2 + 1]));
    }
    return nullptr;
}

}  // namespace

TEST(SceneObjectTreeTest, DeepInsertedTreesWalkWithoutRecursion) {
    // A small thread stack: a recursive walk of this tree would overrun it.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    DeepWalk result;
    pthread_t thread;
    // Stops the test if no thread was started, as there would be nothing to join.
    ASSERT_EQ(pthread_create(&thread, &attr, walkDeepObjectTree, &result), 0);
    // The thread writes into a local variable of this function, so it must have ended before the
    // result is read or goes out of scope.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Shows that the tree really is close to a chain of 3000; a shallow one would put no strain on
    // the stack.
    EXPECT_GT(result.depth, 2900);
    EXPECT_FALSE(result.nearMiss);
    EXPECT_TRUE(result.farHit);
    EXPECT_GT(result.culled, 0u);
    EXPECT_EQ(result.foundRemoved, 0u);
    EXPECT_EQ(result.foundKept, 1u);
}

TEST(SceneObjectTreeTest, CountingWalksAgreeWithThePlainOnes) {
    // Far distances beyond every box: the counting frustum walk's stricter
    // distance test drops nothing, so both walks must accept the same objects.
    std::mt19937 rng(51);
    Objects objs;
    for (int i = 0; i < 300; ++i) objs.add(new BoxObject(randomBox(rng, 150.0f, 8.0f), 0.0f, 1e6f));
    objs.held[3]->invisible_ = true;
    M3DBoundNode root;
    root.addContent(objs.raw);
    ref_ptr<AbstractCamera> cam = makeCamera(Point3D(0, 0, 100));
    M3DBoundNode::CullList plain;
    root.cullFrustum(cam.get(), 1.0f, plain);
    M3DBoundNode::CountList counted;
    M3DBoundNode::CullStat stat;
    root.cullFrustumStat(cam.get(), 1.0f, counted, stat);
    std::set<M3DSceneObject*> a, b;
    for (auto& e : plain) a.insert(e.first);
    for (auto& e : counted) b.insert(e.first);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.empty());
    // One box is recorded for every frustum test.
    EXPECT_EQ(stat.frustumTests, static_cast<int32_t>(stat.boxes.size()));
    // Each visit belongs to exactly one of the three kinds of walk, so their counts must add up to
    // the total.
    EXPECT_EQ(stat.nodesVisited, stat.frustumVisits + stat.distanceVisits + stat.addAllVisits);
    EXPECT_EQ(stat.objectsAccepted + stat.addAllAccepted, static_cast<int32_t>(counted.size()));
    EXPECT_GT(stat.frustumRejected, 0);
    EXPECT_EQ(stat.frustumTooFar, 0);
    // The counters only ever grow.
    const int32_t visits = stat.nodesVisited;
    // The same walk with the same counters must add the same number of visits again, giving
    // exactly twice the first count.
    root.cullFrustumStat(cam.get(), 1.0f, counted, stat);
    EXPECT_EQ(stat.nodesVisited, 2 * visits);
    M3DBoundNode::CountList all;
    M3DBoundNode::CullStat allStat;
    // The distance passed in is handed on to the entries, and the one invisible object is left
    // out, which leaves 299 of 300.
    root.cullAddAllStat(all, 7.0f, allStat);
    EXPECT_EQ(all.size(), objs.raw.size() - 1);
    EXPECT_EQ(all.front().second, 7.0f);
}
