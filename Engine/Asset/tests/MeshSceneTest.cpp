// The mesh scene: static and dynamic lists, the grid, culling for a camera
// against plain loops, ray casts, light bounds and the scene triangle tree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "Renderer/Effect.h"
#include "Asset/ms3d/M3DScene.h"
#include "Scene/FrameClock.h"
#include "SceneTestSupport.h"

namespace {

// Owns one scene per test. The scene is made after the parent's set-up and dropped before the
// parent's tear-down, so it lives wholly within the time the parent's set-up is in force.
class MeshSceneTest : public TriangleBaseFixture {
protected:
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        scene_ = new M3DScene();
    }
    void TearDown() override {
        scene_ = nullptr;
        // The effect type is static and would carry over into the next test, for instance when a
        // test stops halfway after changing it.
        Effect::setEffectType(Effect::TT_FORWARD);
        TriangleBaseFixture::TearDown();
    }

    // The default band from 0 to 300 keeps an object near the origin within its level-of-detail
    // range, so tests that don't care about distance can leave it out.
    ref_ptr<BoxObject> box(const AABB& b, float lodNear = 0.0f, float lodFar = 300.0f,
                           M3DSceneObjectType type = M3D_SCENE_OBJECT_INSTANCE) {
        return ref_ptr<BoxObject>(new BoxObject(b, lodNear, lodFar, type));
    }
    // Makes a second counted reference from the raw pointer, which works because the count lives
    // in the object and not in the ref_ptr.
    static ref_ptr<M3DSceneObject> obj(const ref_ptr<BoxObject>& b) { return ref_ptr<M3DSceneObject>(b.get()); }

    ref_ptr<M3DScene> scene_;
};

// What the scene must report visible for one object, by its box alone.
bool bruteVisible(const BoxObject& o, const AbstractCamera& cam, float factor, bool isStatic) {
    if (o.isInvisible() || cam.AABBInFrustum(o.getBound()) == AbstractCamera::CULL_OUTSIDE) return false;
    const Point3D p = cam.getPosition();
    if (isStatic) {
        const float near2 = o.getBound().Distance2ToPoint(p) / factor;
        const float far2 = o.getBound().Distance2ToPointMax(p) / factor;
        return near2 <= o.far_ * o.far_ && o.near_ * o.near_ <= far2;
    }
    const float nearD = std::sqrt(o.getBound().ClosestPointOnAABB(p).dist2(p)) / factor;
    const float farD = o.getBound().DistanceToPointMax(p) / factor;
    return o.far_ > nearD && o.near_ <= farD;
}

}  // namespace

TEST_F(MeshSceneTest, OneSceneReachableWhileItLives) {
    EXPECT_EQ(M3DScene::getInstance(), scene_.get());
    EXPECT_STREQ(scene_->GetType(), "M3DScene");
    EXPECT_EQ(scene_->GetRenderStage(), 6);
    EXPECT_FLOAT_EQ(scene_->getCullDistanceMutliplier(), 1.1f);
    // The fixture held the last reference, so a null answer afterwards shows that getInstance does
    // not keep the scene alive.
    scene_ = nullptr;
    EXPECT_EQ(M3DScene::getInstance(), nullptr);
}

TEST_F(MeshSceneTest, StaticRemovalAnswersWhetherSomethingWasRemoved) {
    ref_ptr<BoxObject> a = box(AABB(Point3D(0, 0, 0), Point3D(1, 1, 1)));
    scene_->addInstanceStatic(obj(a));
    // Adding the same object twice gives two entries. One removal takes out both, yet raises the
    // change count by one.
    scene_->addInstanceStatic(obj(a));
    EXPECT_EQ(scene_->getStaticInstances().size(), 2u);
    const int32_t changes = scene_->getNumStaticSceneChanges();
    EXPECT_TRUE(scene_->removeInstanceStatic(obj(a)));
    EXPECT_TRUE(scene_->getStaticInstances().empty());
    EXPECT_EQ(scene_->getNumStaticSceneChanges(), changes + 1);
    EXPECT_FALSE(scene_->removeInstanceStatic(obj(a)));
    // A dynamic object has a cell; it is not in the static list, so nothing is removed.
    ref_ptr<BoxObject> d = box(AABB(Point3D(0, 0, 0), Point3D(1, 1, 1)));
    scene_->addInstanceDynamic(obj(d));
    ASSERT_NE(d->getGridID(), M3DSceneObject::kNoGridCell);
    EXPECT_FALSE(scene_->removeInstanceStatic(obj(d)));
    EXPECT_EQ(scene_->getNumStaticSceneChanges(), changes + 1);
    EXPECT_TRUE(scene_->hasInstance(d.get()));
    EXPECT_TRUE(scene_->removeInstanceDynamic(obj(d)));
    EXPECT_EQ(d->getGridID(), M3DSceneObject::kNoGridCell);
    // The first removal reset the cell id, so the second finds nothing to remove and says so.
    EXPECT_FALSE(scene_->removeInstanceDynamic(obj(d)));
}

TEST_F(MeshSceneTest, ClearingResetsTheCellsOfEveryObject) {
    ref_ptr<BoxObject> d = box(AABB(Point3D(100, 0, 100), Point3D(101, 1, 101)));
    ref_ptr<BoxObject> s = box(AABB(Point3D(0, 0, 0), Point3D(1, 1, 1)));
    scene_->addInstanceDynamic(obj(d));
    scene_->addInstanceStatic(obj(s));
    // Kept in a local because clearing resets the id in the object, and the old cell must be
    // looked at afterwards.
    const int cell = d->getGridID();
    ASSERT_NE(cell, M3DSceneObject::kNoGridCell);
    scene_->clearAllInstances();
    EXPECT_EQ(d->getGridID(), M3DSceneObject::kNoGridCell);
    EXPECT_TRUE(scene_->getGrid().getCell(cell).objects_.empty());
    EXPECT_TRUE(scene_->getDynamicInstances().empty());
    EXPECT_EQ(scene_->getSceneStaticTree(), nullptr);
    // The object can be filed again in the fresh grid.
    scene_->addInstanceDynamic(obj(d));
    EXPECT_EQ(d->getGridID(), cell);
    EXPECT_FALSE(scene_->removeInstanceStatic(obj(d)));
}

// The grid has 32 by 32 cells of 64 units and starts at -1024 on x and z. A cell's number is its x
// index times 32 plus its z index, and indices outside the grid are clamped to 0 or 31. For x =
// -960, (-960 + 1024) / 64 = 1, which gives cell 32. For (5000, -5000) the indices clamp to 31 and
// 0, which gives 992.
TEST_F(MeshSceneTest, GridBordersAndCellBoxes) {
    const M3DSceneGrid& grid = scene_->getGrid();
    EXPECT_FLOAT_EQ(grid.getCellSize(), 64.0f);
    struct Case {
        Point3D centre;
        int cell;
    } cases[] = {
        {{-1024, 0, -1024}, 0},    {{-1023.9f, 0, -960.1f}, 0},           {{-960.0f, 0, -1024}, 32},
        {{0, 0, 0}, 16 * 32 + 16}, {{1023.9f, 0, 1023.9f}, 31 * 32 + 31}, {{5000, 0, -5000}, 31 * 32 + 0},
        {{-1e9f, 0, 2e9f}, 31},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(grid.cellOf(AABB(cases[i].centre, 1, 1, 1)), cases[i].cell) << "case " << i;
    }
    // Far outside the grid: filed at the border and culled all the same.
    ref_ptr<BoxObject> far = box(AABB(Point3D(2000, 0, -40), 2, 2, 2), 0.0f, 5000.0f);
    scene_->addInstanceDynamic(obj(far));
    // x = 2000 clamps to column 31, while z = -40 gives (-40 + 1024) / 64 = 15.375, so row 15. The
    // cell's own box must still contain the object, or culling by cells would lose it.
    EXPECT_EQ(far->getGridID(), 31 * 32 + 15);
    EXPECT_TRUE(grid.getCell(far->getGridID()).bounds_.Contains(far->getBound()));
    ref_ptr<AbstractCamera> cam = makeCamera(Point3D(2000, 0, 0));
    scene_->UpdateFromCamera(cam.get());
    ASSERT_EQ(scene_->getVisible().size(), 1u);
    EXPECT_EQ(scene_->getVisible()[0].first, far.get());

    // A mover that stays in its cell grows the box; leaving shrinks it.
    ref_ptr<BoxObject> a = box(AABB(Point3D(10, 0, 10), 1, 1, 1));
    ref_ptr<BoxObject> b = box(AABB(Point3D(20, 0, 20), 1, 1, 1));
    scene_->addInstanceDynamic(obj(a));
    scene_->addInstanceDynamic(obj(b));
    const int cell = a->getGridID();
    ASSERT_EQ(cell, b->getGridID());
    a->setBox(AABB(Point3D(12, 0, 12), 1, 1, 1));
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(a->getGridID(), cell);
    // The sizes passed to AABB are full edges, so the box around x = 10 began at 9.5. The object
    // now begins at 11.5, but the cell box still covers the old place.
    EXPECT_FLOAT_EQ(grid.getCell(cell).bounds_.GetMin().x, 9.5f);
    a->setBox(AABB(Point3D(100, 0, 12), 1, 1, 1));
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_NE(a->getGridID(), cell);
    // With a gone, the cell box is computed afresh from what is left, which is b alone.
    EXPECT_EQ(grid.getCell(cell).bounds_, b->getBound());
}

TEST_F(MeshSceneTest, EmptyBoundsAndInvisibleDynamicObjects) {
    ref_ptr<BoxObject> d = box(AABB());
    scene_->addInstanceDynamic(obj(d));
    // An empty box has no place of its own, so adding it files the object in the cell of the
    // origin: 16 * 32 + 16 = 528.
    EXPECT_EQ(d->getGridID(), 16 * 32 + 16);
    d->invisible_ = true;
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    // The frame move has taken the invisible object out of its cell, though it stays in the
    // dynamic list.
    EXPECT_EQ(d->getGridID(), M3DSceneObject::kNoGridCell);
    d->invisible_ = false;
    d->setHasMoved(true);
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(d->getGridID(), M3DSceneObject::kNoGridCell);
    // Visible again but still with an empty box, the object is not filed. Its moved flag stays
    // set, and the next frame move with a real box files it and clears the flag.
    EXPECT_TRUE(d->hasMoved());
    d->setBox(AABB(Point3D(-500, 0, 0), 1, 1, 1));
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(d->getGridID(), scene_->getGrid().cellOf(d->getBound()));
    EXPECT_FALSE(d->hasMoved());
    // Three frame moves ran, so a lower count would mean that one passed the object by while it
    // was in no cell.
    EXPECT_GE(d->updates_, 3);
}

TEST_F(MeshSceneTest, CullingAgreesWithBruteForce) {
    scene_->setCullDistanceMutliplier(1.0f);
    // A fixed seed keeps the boxes and cameras the same from run to run, so a failing camera
    // number can be found again.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> lod(0.0f, 100.0f);
    std::vector<ref_ptr<BoxObject>> statics, dynamics;
    for (int i = 0; i < 400; ++i) {
        // Odd indices become static and even ones dynamic, so the near distance of 0 at every
        // fourth index falls on dynamic objects. The bands are 30 to 230 units wide. Every ninth
        // object is invisible, which hits both kinds, as with 9 and 18.
        const float n = i % 4 == 0 ? 0.0f : lod(rng);
        ref_ptr<BoxObject> o = box(randomBox(rng, 400.0f, 8.0f), n, n + 30.0f + 2.0f * lod(rng));
        if (i % 9 == 0) o->invisible_ = true;
        if (i % 2) {
            scene_->addInstanceStatic(obj(o));
            statics.push_back(o);
        } else {
            scene_->addInstanceDynamic(obj(o));
            dynamics.push_back(o);
        }
    }
    // Lets the scene refile the dynamic objects before the first camera looks, which takes the
    // invisible ones out of the grid.
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    std::uniform_real_distribution<float> pos(-300.0f, 300.0f);
    size_t seenStatic = 0, seenDynamic = 0;
    for (int c = 0; c < 40; ++c) {
        ref_ptr<AbstractCamera> cam = makeCamera(Point3D(pos(rng), 0.0f, pos(rng)));
        scene_->UpdateFromCamera(cam.get());
        std::set<M3DSceneObject*> got, expected;
        // The insert reports false for a repeated object, so this also checks that nothing is
        // listed twice.
        for (const auto& e : scene_->getVisible()) EXPECT_TRUE(got.insert(e.first).second);
        for (const auto& o : statics) {
            if (bruteVisible(*o, *cam, 1.0f, true)) expected.insert(o.get()), ++seenStatic;
        }
        for (const auto& o : dynamics) {
            if (bruteVisible(*o, *cam, 1.0f, false)) expected.insert(o.get()), ++seenDynamic;
        }
        EXPECT_EQ(got, expected) << "camera " << c;
    }
    // Without these floors the comparison could pass with both sets empty for all cameras.
    EXPECT_GT(seenStatic, 20u);
    EXPECT_GT(seenDynamic, 20u);
}

// The near distance of a moving object is its exact distance from the camera, so a level-of-detail band that ends
// just beyond it is drawn and one that ends just short of it is not.
TEST_F(MeshSceneTest, MovingObjectsTakeTheirExactNearDistance) {
    scene_->setCullDistanceMutliplier(1.0f);
    ref_ptr<AbstractCamera> cam = makeCamera(Point3D(0, 0, 0));
    const float offsets[] = {3.0f, 7.3f, 12.9f, 23.4f, 47.1f, 88.8f, 131.7f};
    for (float x : offsets) {
        SCOPED_TRACE(x);
        // Starts each distance with empty lists, so the visible list can be expected to hold
        // exactly one object.
        scene_->clearAllInstances();
        // A box in front of the camera whose nearest corner lies at (x, 1, -z) from it.
        const float z = 2.0f * x + 5.0f;
        const AABB bound(Point3D(x, 1.0f, -z - 4.0f), Point3D(x + 2.0f, 3.0f, -z));
        // For x = 3, z is 11 and the distance is sqrt(9 + 1 + 121), about 11.446. The first band
        // ends at about 11.468 and is drawn; the second ends at about 11.423 and is not. Both
        // objects share one box, so the end of the band alone decides.
        const float exact = std::sqrt(x * x + 1.0f + z * z);
        ref_ptr<BoxObject> d = box(bound, 0.0f, exact * 1.002f);
        ref_ptr<BoxObject> cut = box(bound, 0.0f, exact * 0.998f);
        scene_->addInstanceDynamic(obj(d));
        scene_->addInstanceDynamic(obj(cut));
        scene_->UpdateFromCamera(cam.get());
        ASSERT_EQ(scene_->getVisible().size(), 1u);
        EXPECT_EQ(scene_->getVisible()[0].first, d.get());
        // The pair beside the object starts with its near distance. The tolerance is far finer
        // than the 0.2 percent margin of the bands.
        EXPECT_NEAR(scene_->getVisible()[0].second.first, exact, exact * 1e-5f);
    }
}

TEST_F(MeshSceneTest, CountersAndSkippedTechniques) {
    ref_ptr<BoxObject> s = box(AABB(Point3D(0, 0, -20), 2, 2, 2));
    ref_ptr<BoxObject> d = box(AABB(Point3D(3, 0, -20), 2, 2, 2));
    scene_->addInstanceStatic(obj(s));
    scene_->addInstanceDynamic(obj(d));
    ref_ptr<AbstractCamera> cam = makeCamera(Point3D(0, 0, 0));
    scene_->UpdateFromCamera(cam.get());
    EXPECT_EQ(scene_->getVisible().size(), 2u);
    EXPECT_EQ(s->draws_, 1);
    EXPECT_EQ(d->draws_, 1);
    for (Effect::TechniqueType t : {Effect::TT_TERRAIN_CACHE_0, Effect::TT_TERRAIN_CACHE_1, Effect::TT_TERRAIN_DECAL}) {
        Effect::setEffectType(t);
        scene_->clearAllInstances();  // empties the lists; the previous job's counters stay
        scene_->UpdateFromCamera(cam.get());
        EXPECT_EQ(s->draws_, 1);
    }
    Effect::setEffectType(Effect::TT_FORWARD);
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    // The counts become readable at a frame move, which also starts them anew. The first one
    // reports the single draw of each kind; nothing is drawn before the second, so that one
    // reports 0.
    EXPECT_EQ(scene_->getNumRendererdStaticInstances(), 1);
    EXPECT_EQ(scene_->getNumRendererdDynamicInstances(), 1);
    scene_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(scene_->getNumRendererdStaticInstances(), 0);
}

TEST_F(MeshSceneTest, DistanceFactors) {
    // A field of view of 70 with one viewport is the unit case, and halving the angle to 35
    // doubles the factor to 2. More viewports shrink it, and the shadow depth technique multiplies
    // it by a further 0.15, so two viewports give 0.45 * 0.15 = 0.0675.
    const float single = M3DScene::distanceFactor(70.0f, 1, Effect::TT_FORWARD);
    EXPECT_FLOAT_EQ(single, 1.0f);
    EXPECT_FLOAT_EQ(M3DScene::distanceFactor(70.0f, 2, Effect::TT_FORWARD), 0.45f);
    EXPECT_FLOAT_EQ(M3DScene::distanceFactor(70.0f, 3, Effect::TT_FORWARD), 0.4f);
    EXPECT_FLOAT_EQ(M3DScene::distanceFactor(70.0f, 4, Effect::TT_FORWARD), 0.25f);
    EXPECT_FLOAT_EQ(M3DScene::distanceFactor(70.0f, 0, Effect::TT_FORWARD), 70.0f);
    EXPECT_FLOAT_EQ(M3DScene::distanceFactor(70.0f, 2, Effect::TT_SHADOW_DEPTH), 0.45f * 0.15f);
    EXPECT_FLOAT_EQ(M3DScene::distanceFactor(35.0f, 1, Effect::TT_FORWARD), 2.0f);
    // Viewport counts outside 0 to 4 and a zero field of view stay finite.
    EXPECT_FLOAT_EQ(M3DScene::distanceFactor(70.0f, 9, Effect::TT_FORWARD), 0.25f);
    EXPECT_FLOAT_EQ(M3DScene::distanceFactor(70.0f, -3, Effect::TT_FORWARD), 70.0f);
    EXPECT_TRUE(std::isfinite(M3DScene::distanceFactor(0.0f, 1, Effect::TT_FORWARD)));
    EXPECT_TRUE(std::isfinite(M3DScene::distanceFactor(NAN, 1, Effect::TT_FORWARD)));
}

TEST_F(MeshSceneTest, StaticMovesAndTurningDynamic) {
    ref_ptr<BoxObject> a = box(AABB(Point3D(0, 0, -20), 2, 2, 2));
    ref_ptr<BoxObject> b = box(AABB(Point3D(50, 0, -20), 2, 2, 2));
    scene_->addInstanceStatic(obj(a));
    scene_->addInstanceStatic(obj(b));
    // The tree is built before the move, so staticInstanceMoved has to update a tree that already
    // holds the object at its old place.
    scene_->buildStaticSceneStructure();
    a->setBox(AABB(Point3D(-50, 0, -20), 2, 2, 2));
    scene_->staticInstanceMoved(obj(a));
    std::vector<M3DSceneObject*> found;
    scene_->getSceneStaticTree()->getInstancesInBound(a->getBound(), found);
    // Comparing the whole vector checks that a is found at its new place, that it is found once,
    // and that b is not returned.
    EXPECT_EQ(found, std::vector<M3DSceneObject*>{a.get()});
    // The object changes lists: it leaves the static list and the tree, joins the dynamic list and
    // gets a grid cell.
    scene_->staticInstanceToDynamic(obj(a));
    EXPECT_EQ(scene_->getStaticInstances().size(), 1u);
    EXPECT_EQ(scene_->getDynamicInstances().size(), 1u);
    EXPECT_NE(a->getGridID(), M3DSceneObject::kNoGridCell);
    // Emptied so that the check below speaks of the second query alone.
    found.clear();
    scene_->getSceneStaticTree()->getInstancesInBound(a->getBound(), found);
    EXPECT_TRUE(found.empty());
}

TEST_F(MeshSceneTest, RayCastsHitStaticInstancesLikeBruteForce) {
    std::vector<IndexedTriangle> all;
    std::vector<ref_ptr<M3DInstance>> instances;
    for (int i = 0; i < 12; ++i) {
        ref_ptr<M3DBase> base = makeTriangleBase({MeshSpec{soup(40, 100 + i, 6.0f, 2.0f), matrix_t()}});
        ref_ptr<M3DInstance> inst(new M3DInstance(base));
        matrix_t pose;
        // Lays the twelve instances out four by three, 15 units apart: x runs over -22, -7, 8 and
        // 23, z over -15, 0 and 15.
        pose.setTrans(Point3D((i % 4) * 15.0f - 22.0f, 0, (i / 4) * 15.0f - 15.0f));
        inst->setPose(pose);
        // Adds the instance's triangles to the list that the plain search runs over. The pose has
        // to be set before this, or the list would not match where the scene sees the instance.
        inst->getTriangles(all, nullptr);
        scene_->addInstanceStatic(inst);
        instances.push_back(inst);
    }
    // A dynamic object is never hit.
    ref_ptr<BoxObject> blocker = box(AABB(Point3D(-100, -100, -100), Point3D(100, 100, 100)));
    scene_->addInstanceDynamic(obj(blocker));
    std::mt19937 rng(23);
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        const Ray r = randomRay(rng, 40.0f);
        const BruteRayHit expected = bruteClosest(all, r);
        EXPECT_EQ(scene_->rayCastScene(r), expected.hit) << "ray " << i;
        Point3D hit, normal;
        ref_ptr<M3DInstance> got = scene_->rayCastScene(r, hit, normal);
        ASSERT_EQ(got.get() != nullptr, expected.hit) << "ray " << i;
        // On a miss there is no hit point or normal to compare.
        if (!got) continue;
        ++hits;
        // Distances along the ray are compared rather than the triangles themselves, so two
        // triangles at nearly the same distance can't fail the test.
        EXPECT_NEAR(std::sqrt(hit.dist2(r.origin)), std::sqrt(expected.d2), 1e-2f) << "ray " << i;
        // The absolute value accepts a normal that points to either side of the triangle.
        EXPECT_NEAR(std::fabs(normal.dot(expected.normal)), 1.0f, 1e-2f) << "ray " << i;
    }
    // Makes sure that enough rays hit something for the comparisons above to count.
    EXPECT_GT(hits, 300);
}

TEST_F(MeshSceneTest, RayCastOnAnEffectContainerAnswersNoInstance) {
    ref_ptr<BoxObject> c = box(AABB(Point3D(-1, -1, -1), Point3D(1, 1, 1)), 0, 300, M3D_SCENE_OBJECT_EFFECT_CONTAINER);
    scene_->addInstanceStatic(obj(c));
    Point3D hit, normal;
    const Ray r{Point3D(-5, 0, 0), Point3D(1, 0, 0)};
    // A null instance does not mean a miss. The ray starts at x = -5 and meets the box at x = -1,
    // and the hit point is filled in, but an effect container is no M3DInstance that could be
    // returned. The yes-or-no form reports the hit.
    EXPECT_EQ(scene_->rayCastScene(r, hit, normal).get(), nullptr);
    EXPECT_TRUE(scene_->rayCastScene(r));
    EXPECT_FLOAT_EQ(hit.x, -1.0f);
}

TEST_F(MeshSceneTest, LightBounds) {
    EXPECT_FALSE(scene_->pointInLightBound(Point3D(0, 0, 0)));
    std::mt19937 rng(3);
    std::vector<AABB> bounds;
    for (int i = 0; i < 40; ++i) {
        bounds.push_back(randomBox(rng, 100.0f, 20.0f));
        scene_->addStaticLightBound(bounds.back());
    }
    // Lies far from the other boxes, so it needs no entry in bounds: the random points below stay
    // within 110 of the origin on x and z.
    const AABB face(Point3D(500, 0, 0), Point3D(510, 10, 10));
    scene_->addStaticLightBound(face);
    // The point sits on the box's largest x and z, so the border counts as inside.
    EXPECT_TRUE(scene_->pointInLightBound(Point3D(510, 5, 10)));
    std::uniform_real_distribution<float> pos(-110.0f, 110.0f);
    for (int q = 0; q < 2000; ++q) {
        const Point3D p(pos(rng), pos(rng) * 0.1f, pos(rng));
        bool expected = false;
        for (const AABB& b : bounds) expected |= b.Contains(p);
        EXPECT_EQ(scene_->pointInLightBound(p), expected) << "point " << q;
    }
    // The bound is found by its value; no handle is kept from adding it.
    scene_->removeStaticLightBound(face);
    EXPECT_FALSE(scene_->pointInLightBound(Point3D(510, 5, 10)));
}

TEST_F(MeshSceneTest, SceneTriangleTreeGathersByRegionAndFilters) {
    ref_ptr<M3DBase> base = makeTriangleBase({MeshSpec{soup(20, 7, 2.0f, 1.0f), matrix_t()}});
    std::vector<ref_ptr<M3DInstance>> insts;
    // Four instances of 20 triangles stand at x = 0, 100, 200 and 300. The even ones are static
    // and the odd ones dynamic, and the last is ruled out by its near distance of 10.
    for (int i = 0; i < 4; ++i) {
        ref_ptr<M3DInstance> inst(new M3DInstance(base));
        matrix_t pose;
        pose.setTrans(Point3D(i * 100.0f, 0, 0));
        inst->setPose(pose);
        if (i == 3) inst->setLODDistances(10.0f, 300.0f);  // not the nearest level: left out
        insts.push_back(inst);
        if (i % 2) {
            scene_->addInstanceDynamic(inst);
        } else {
            scene_->addInstanceStatic(inst);
        }
    }
    // The caller owns the tree that comes back, so it is deleted here. A null tree counts as no
    // triangles.
    auto count = [](M3DBoundNodeTriangleClass* tree) {
        std::vector<IndexedTriangle> out;
        if (tree) tree->getContent(out);
        delete tree;
        return out.size();
    };
    // An empty box sets no limit on the region, so three instances give 60. The box from -10 to
    // 110 reaches those at 0 and 100 and gives 40.
    EXPECT_EQ(count(scene_->buildSceneTriangleTree(AABB(), nullptr, nullptr)), 60u);
    EXPECT_EQ(
        count(scene_->buildSceneTriangleTree(AABB(Point3D(-10, -10, -10), Point3D(110, 10, 10)), nullptr, nullptr)),
        40u);
    M3DScene::InstanceFilter onlyStatic = [](const M3DInstance*, bool isStatic) { return isStatic; };
    // The static instances that count are those at 0 and 200, so 40 again. A mesh filter that
    // refuses all meshes leaves 0.
    EXPECT_EQ(count(scene_->buildSceneTriangleTree(AABB(), &onlyStatic, nullptr)), 40u);
    M3DScene::MeshFilter none = [](const M3DMesh*) { return false; };
    EXPECT_EQ(count(scene_->buildSceneTriangleTree(AABB(), nullptr, &none)), 0u);
}

TEST_F(MeshSceneTest, PerformanceStatsOfTheLastJob) {
    ref_ptr<M3DBase> base = makeTriangleBase(
        {MeshSpec{soup(20, 7, 2.0f, 1.0f), matrix_t()}, MeshSpec{soup(10, 8, 2.0f, 1.0f), matrix_t()}});
    for (int i = 0; i < 3; ++i) {
        ref_ptr<M3DInstance> inst(new M3DInstance(base));
        matrix_t pose;
        pose.setTrans(Point3D(i * 5.0f, 0, -30));
        inst->setPose(pose);
        scene_->addInstanceStatic(inst);
    }
    ref_ptr<AbstractCamera> cam = makeCamera(Point3D(0, 0, 0));
    scene_->UpdateFromCamera(cam.get());
    ASSERT_EQ(scene_->getVisible().size(), 3u);
    // Starting at -1 makes an output that was never written fail its check.
    int instances = -1, meshes = -1, bases = -1, last = -1, triangles = -1, bytes = -1;
    scene_->calculatePerformanceStats(instances, meshes, bases, last, triangles, bytes);
    EXPECT_EQ(instances, 3);
    // Meshes and triangles count once per visible instance: 3 * 2 = 6 meshes and 3 * (20 + 10) =
    // 90 triangles. The shared base and its bytes count once, however many instances use it.
    EXPECT_EQ(meshes, 6);
    EXPECT_EQ(bases, 1);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(triangles, 90);
    EXPECT_EQ(bytes, static_cast<int>(base->getByteSize()));
}
