// Level-of-detail groups: level choice, fades, substitutes for levels whose
// base is missing, instance collection and the empty group.
#include <gtest/gtest.h>

#include "Asset/ms3d/M3DInstanceLoded.h"
#include "Asset/ms3d/M3DScene.h"
#include "Renderer/Effect.h"
#include "Scene/FrameClock.h"
#include "SceneTestSupport.h"

namespace {

// Builds groups from hand-made levels and puts the selection mode into a known state. That mode
// and the effect type are both static, so they outlive a single test. A test whose result depends
// on plain or fading selection therefore calls selectionPass first.
class LodInstanceTest : public TriangleBaseFixture {
protected:
    // The effect type goes back to forward here as well as in selectionPass, because a failed
    // assertion there returns before its own reset and would leave the shadow type set for later
    // tests.
    void TearDown() override {
        Effect::setEffectType(Effect::TT_FORWARD);
        TriangleBaseFixture::TearDown();
    }

    // With loaded false the level gets a bare M3DBase without geometry, which is how the tests
    // model a level whose base is missing.
    ref_ptr<M3DInstance> level(float nearD, float farD, bool loaded = true) {
        ref_ptr<M3DBase> base =
            loaded ? makeTriangleBase({MeshSpec{soup(4, 1, 2.0f, 1.0f), matrix_t()}}) : ref_ptr<M3DBase>(new M3DBase());
        ref_ptr<M3DInstance> inst(new M3DInstance(base));
        inst->setLODDistances(nearD, farD);
        return inst;
    }

    // A single-view forward job turns the fading selection on; a shadow job turns it off.
    void selectionPass(bool fading) {
        ref_ptr<M3DScene> scene(new M3DScene());
        // The type has to be set before UpdateFromCamera, since the mode is worked out during that
        // call. Setting it afterwards would leave the mode of the previous job in force.
        Effect::setEffectType(fading ? Effect::TT_FORWARD : Effect::TT_SHADOW_DEPTH);
        ref_ptr<AbstractCamera> cam = makeCamera(Point3D(0, 0, 0));
        scene->UpdateFromCamera(cam.get());
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(M3DScene::lodSelectionPass(), fading);
        Effect::setEffectType(Effect::TT_FORWARD);
    }

    // Reads the culled flag, which update sets and a draw clears. The answer therefore covers the
    // draws since the last update.
    static bool drawn(const ref_ptr<M3DInstance>& l) { return !l->wasCulled(); }
};

}  // namespace

TEST_F(LodInstanceTest, PlainSelectionDrawsTheEligibleLevel) {
    selectionPass(false);
    ref_ptr<M3DInstanceLoded> group(new M3DInstanceLoded());
    // The two ranges meet at 100, and levels are added finest first, so index 0 is the finest.
    ref_ptr<M3DInstance> fine = level(0, 100), coarse = level(100, 300);
    group->addLodInstance(fine);
    group->addLodInstance(coarse);
    EXPECT_EQ(group->getLevels()[0], fine);
    EXPECT_FLOAT_EQ(group->getLODDistanceNear(), 0.0f);
    EXPECT_FLOAT_EQ(group->getLODDistanceFar(), 300.0f);
    group->update(0.0, "test");
    EXPECT_TRUE(group->wasCulled());
    // The span 150 to 160 lies inside the coarse range 100 to 300 and beyond the fine range 0 to
    // 100, so one level qualifies.
    group->createRenderCommands(150, 160);
    EXPECT_FALSE(group->wasCulled());
    EXPECT_FALSE(drawn(fine));
    EXPECT_TRUE(drawn(coarse));
    EXPECT_FLOAT_EQ(coarse->getMorph(), 1.0f);
    // Going on to the finer level finds it out of range.
    coarse->raiseFlag(M3DI_LOD_ALSO_FINER);
    group->update(0.0, "test");
    group->createRenderCommands(150, 160);
    EXPECT_FALSE(drawn(fine));
    EXPECT_TRUE(drawn(coarse));
    group->update(0.0, "test");
    // The span 50 to 120 overlaps both ranges. With the flag raised on the coarse level, the
    // selection draws it and goes on to the fine one.
    group->createRenderCommands(50, 120);
    EXPECT_TRUE(drawn(fine));
    EXPECT_TRUE(drawn(coarse));
}

// The level asked for has no geometry, so a neighbour has to stand in: the coarser level 2 is
// preferred, then the finer level 0, and with nothing loaded no level is drawn (-1).
TEST_F(LodInstanceTest, SubstitutesForAMissingBase) {
    selectionPass(false);
    struct Case {
        bool loaded[3];
        int chosen;  // the level asked for is 1
        int expected;
    } cases[] = {
        {{true, false, true}, 1, 2},
        {{true, false, false}, 1, 0},
        {{false, false, false}, 1, -1},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        ref_ptr<M3DInstanceLoded> group(new M3DInstanceLoded());
        std::vector<ref_ptr<M3DInstance>> levels;
        const float ranges[3][2] = {{0, 50}, {50, 100}, {100, 300}};
        for (int i = 0; i < 3; ++i) {
            levels.push_back(level(0, 0, cases[c].loaded[i]));
            group->addLodInstance(levels.back());
        }
        // Levels join with a 0 to 0 range and get their real one only now, so the draw must read
        // the current distances of each level. The span 70 to 80 then falls in 50 to 100, which is
        // level 1.
        for (int i = 0; i < 3; ++i) levels[i]->setLODDistances(ranges[i][0], ranges[i][1]);
        group->update(0.0, "test");
        group->createRenderCommands(70, 80);
        for (int i = 0; i < 3; ++i) {
            // An unloaded level clears its culled flag only when it was itself asked.
            const bool asked = i == cases[c].expected || (i == cases[c].chosen && !cases[c].loaded[i]);
            EXPECT_EQ(drawn(levels[i]), asked && (i == cases[c].expected)) << "case " << c << " level " << i;
        }
        // The group itself counts as drawn even in the last case, where none of its levels is.
        EXPECT_FALSE(group->wasCulled()) << "case " << c;
    }
}

TEST_F(LodInstanceTest, FarLevelFadesInOverElevenSelections) {
    selectionPass(true);
    ref_ptr<M3DInstanceLoded> group(new M3DInstanceLoded());
    ref_ptr<M3DInstance> fine = level(0, 0), coarse = level(0, 0);
    group->addLodInstance(fine);
    group->addLodInstance(coarse);
    fine->setLODDistances(0, 250);
    coarse->setLODDistances(250, 300);
    // The finer level is shown long enough for the counter to reach 10.
    for (int i = 0; i < 12; ++i) group->createRenderCommands(100, 110);
    // Each createRenderCommands call is one selection, with no update needed between them. All
    // twelve spans lie inside the fine range 0 to 250.
    EXPECT_GE(group->getFadeCounter(), 10);
    EXPECT_FLOAT_EQ(fine->getMorph(), 1.0f);
    for (int i = 0; i <= 10; ++i) {
        // The span 280 to 290 is in the coarse range only. Its morph starts at 0 on the first
        // selection and grows by 0.1, reaching 1.0 on the eleventh (i = 10).
        group->createRenderCommands(280, 290);
        EXPECT_NEAR(coarse->getMorph(), i * 0.1f, 1e-6f) << "selection " << i;
    }
    // One more selection shows that the morph stops at 1 and does not run on to 1.1.
    group->createRenderCommands(280, 290);
    EXPECT_NEAR(coarse->getMorph(), 1.0f, 1e-6f);
}

TEST_F(LodInstanceTest, FadingWalkThatRunsPastTheFirstLevelRestarts) {
    selectionPass(true);
    ref_ptr<M3DInstanceLoded> group(new M3DInstanceLoded());
    ref_ptr<M3DInstance> only = level(0, 100);
    // The flag asks for a finer level, but this is the finest one, so the walk runs off the end.
    // Each of the four selections then starts afresh, with counter and morph still 0.
    only->raiseFlag(M3DI_LOD_ALSO_FINER);
    group->addLodInstance(only);
    for (int i = 0; i < 4; ++i) {
        group->createRenderCommands(10, 20);
        EXPECT_EQ(only->getMorph(), 0.0f);
        EXPECT_EQ(group->getFadeCounter(), 0);
    }
    // A zero far distance makes no NaN in the restart test.
    ref_ptr<M3DInstanceLoded> two(new M3DInstanceLoded());
    ref_ptr<M3DInstance> a = level(0, 0), b = level(0, 0);
    two->addLodInstance(a);
    two->addLodInstance(b);
    // Near, far and both level ranges are all zero, so a plain division by the far distance would
    // be 0 / 0.
    for (int i = 0; i < 3; ++i) two->createRenderCommands(0, 0);
    EXPECT_TRUE(std::isfinite(b->getMorph()));
}

TEST_F(LodInstanceTest, CollectsEligibleLevelsCoarsestFirst) {
    ref_ptr<M3DInstanceLoded> group(new M3DInstanceLoded());
    std::vector<ref_ptr<M3DInstance>> levels;
    for (int i = 0; i < 3; ++i) {
        levels.push_back(level(0, 0));
        group->addLodInstance(levels.back());
    }
    levels[0]->setLODDistances(0, 100);
    levels[1]->setLODDistances(100, 200);
    levels[2]->setLODDistances(200, 1000);
    M3DInstance* out[8];
    int count = -1;
    // The span from -1 to FLT_MAX covers all three ranges. Output runs from the last level added
    // to the first, the reverse of getLevels.
    group->getM3DInstances(out, 8, count, -1.0f, FLT_MAX);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(out[0], levels[2].get());
    EXPECT_EQ(out[2], levels[0].get());
    group->getM3DInstances(out, 8, count, 150, 160);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(out[0], levels[1].get());
    // Three levels qualify, but the array size passed in caps the count at 2.
    group->getM3DInstances(out, 2, count, -1.0f, FLT_MAX);
    EXPECT_EQ(count, 2);
}

TEST_F(LodInstanceTest, InvisibilityAndEmptyGroups) {
    ref_ptr<M3DInstanceLoded> group(new M3DInstanceLoded());
    ref_ptr<M3DInstance> a = level(0, 100), b = level(100, 200);
    group->addLodInstance(a);
    group->addLodInstance(b);
    a->setInvisible(true);
    // The group works out its own invisibility from its levels during update: one visible level
    // keeps it visible, and only when both are hidden does it turn invisible.
    group->update(0.0, "test");
    EXPECT_FALSE(group->isInvisible());
    b->setInvisible(true);
    group->update(0.0, "test");
    EXPECT_TRUE(group->isInvisible());
    // Setting it on the group passes down to the levels, so the one hidden by hand shows again.
    group->setInvisible(false);
    EXPECT_FALSE(a->isInvisible());

    ref_ptr<M3DInstanceLoded> empty(new M3DInstanceLoded());
    EXPECT_FALSE(empty->getBound().IsValid());
    EXPECT_EQ(empty->getLODDistanceFar(), 0.0f);
    EXPECT_STREQ(empty->getName(), "");
    Point3D h, n;
    EXPECT_FALSE(empty->raycast(Ray{Point3D(0, 0, 0), Point3D(1, 0, 0)}, h, n));
    // Both draw calls must cope with having no level to choose, and the group still loses its
    // culled flag.
    empty->createRenderCommands(0, 10);
    empty->createFadingRenderCommands(0, 10);
    EXPECT_TRUE(empty->wasCulled() == false);
    // An empty group counts as invisible: it leaves its cell at the first upkeep.
    ref_ptr<M3DScene> scene(new M3DScene());
    scene->addInstanceDynamic(ref_ptr<M3DSceneObject>(empty.get()));
    scene->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(empty->getGridID(), M3DSceneObject::kNoGridCell);
}
