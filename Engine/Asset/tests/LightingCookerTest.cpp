// The static-lighting baker itself: its settings, the occlusion and shadow
// trees and their staleness, the progress throttle and the point samples.
#include <gtest/gtest.h>

#include <cmath>

#include "Renderer/MaterialConfig.h"
#include "LightingCookerSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

using LightingCookerTest = LightingCookerFixture;

// Walks one cooker through a series of settings, each step building on the values the step before
// left behind, so the order of the blocks matters.
TEST_F(LightingCookerTest, PresetsAndShadowSettings) {
    cooker_->setQuality(LightingCooker::LQ_LOW);
    EXPECT_FALSE(cooker_->getQuality().asset_shadows);
    EXPECT_FLOAT_EQ(cooker_->getQuality().terrain_step_factor, 0.5f);
    cooker_->setQuality(LightingCooker::LQ_HIGH);
    EXPECT_FALSE(cooker_->getQuality().smooth_shadows);
    EXPECT_FLOAT_EQ(cooker_->getQuality().asset_sample_spacing, 0.5f);
    // An unknown preset keeps the other settings and clears back faces only.
    LightingCooker::QualitySettings before = cooker_->getQuality();
    // Set to true first, since the check that the unknown preset clears it would prove nothing if
    // it were already false.
    before.no_back_faces = true;
    cooker_->setQuality(before);
    cooker_->setQuality(static_cast<LightingCooker::LightingQuality>(7));
    EXPECT_FALSE(cooker_->getQuality().no_back_faces);
    EXPECT_FALSE(cooker_->getQuality().smooth_shadows);
    EXPECT_FLOAT_EQ(cooker_->getQuality().asset_sample_spacing, 0.5f);
    LightingCooker::QualitySettings q;
    q.terrain_step_factor = 0.7f;
    q.asset_shadows = false;
    q.no_back_faces = true;
    cooker_->setQuality(q);
    // The spacings 3 and 4 and the offset 0.25 differ from each other, so values stored in the
    // wrong field would show up below. The light direction goes into class-wide state and is read
    // back through a static getter.
    cooker_->setShadowSettings(Point3D(0, 1, 0), 3.0f, 4.0f, false, 0.25f);
    // The shadow settings leave the step factor, asset shadows and back faces alone.
    EXPECT_FLOAT_EQ(cooker_->getQuality().terrain_step_factor, 0.7f);
    EXPECT_FALSE(cooker_->getQuality().asset_shadows);
    EXPECT_TRUE(cooker_->getQuality().no_back_faces);
    EXPECT_FLOAT_EQ(cooker_->getQuality().terrain_sample_spacing, 3.0f);
    EXPECT_FLOAT_EQ(cooker_->getQuality().asset_sample_spacing, 4.0f);
    EXPECT_FLOAT_EQ(cooker_->getQuality().ray_start_offset, 0.25f);
    EXPECT_FLOAT_EQ(LightingCooker::getPrimaryLightDirection().y, 1.0f);
    // The seven values are all different, so two swapped arguments would fail the checks.
    LightingCooker::setOcclusionSettings(9, 2, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    EXPECT_EQ(LightingCooker::getNumOcclusionSamples(), 9);
    EXPECT_EQ(LightingCooker::getNumDiffuseSamples(), 2);
    EXPECT_FLOAT_EQ(LightingCooker::getRayNormalOffset(), 0.1f);
    EXPECT_FLOAT_EQ(LightingCooker::getRayDirOffset(), 0.2f);
    EXPECT_FLOAT_EQ(LightingCooker::getRayYOffset(), 0.3f);
    EXPECT_FLOAT_EQ(LightingCooker::getRayTangentRand(), 0.4f);
    EXPECT_FLOAT_EQ(LightingCooker::getLightBounceFactor(), 0.5f);
}

TEST_F(LightingCookerTest, OcclusionTreeIsRebuiltOnlyAfterAStaticEdit) {
    place(horizontalSquare(0, 1, 0, 1, true));
    cooker_->buildOcclusionTriangleTree(AABB());
    const M3DBoundNodeTriangleClass* first = cooker_->getOcclusionTriangleTree();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(triangleCount(first), 2u);
    cooker_->buildOcclusionTriangleTree(AABB());
    // The same pointer as before shows that the second build kept the tree.
    EXPECT_EQ(cooker_->getOcclusionTriangleTree(), first);
    // A dynamic object does not make the tree stale, though it is in the next one.
    place(horizontalSquare(5, 1, 0, 1, true), 0, 0, false);
    cooker_->buildOcclusionTriangleTree(AABB());
    EXPECT_EQ(cooker_->getOcclusionTriangleTree(), first);
    place(horizontalSquare(10, 1, 0, 1, true));
    cooker_->buildOcclusionTriangleTree(AABB());
    // All three squares are now in the tree, 2 triangles each. The count is compared and not the
    // pointer, as a new tree could be placed at the old one's address; `first` must not be read
    // from here on.
    EXPECT_EQ(triangleCount(cooker_->getOcclusionTriangleTree()), 6u);
}

TEST_F(LightingCookerTest, RebuildNeedFollowsTheStaticEditCount) {
    // A new cooker has no trees, so it needs a build and has no old trees to fall back on.
    EXPECT_TRUE(cooker_->needOcclusionAndShadowTreeRebuild());
    EXPECT_FALSE(cooker_->overrideOcclusionAndShadowTreeWithOld());
    place(horizontalSquare(0, 1, 0, 1, true), M3DI_STATIC_SHADOW_CASTER);
    cooker_->rebuildOcclusionAndShadowTree();
    EXPECT_FALSE(cooker_->needOcclusionAndShadowTreeRebuild());
    place(horizontalSquare(4, 1, 0, 1, true));
    EXPECT_TRUE(cooker_->needOcclusionAndShadowTreeRebuild());
    // Accepting the old trees clears the need without building anything: the occlusion tree below
    // still holds the first square's 2 triangles, although the scene has two squares.
    EXPECT_TRUE(cooker_->overrideOcclusionAndShadowTreeWithOld());
    EXPECT_FALSE(cooker_->needOcclusionAndShadowTreeRebuild());
    EXPECT_EQ(triangleCount(cooker_->getOcclusionTriangleTree()), 2u);
    cooker_->forceRebuildTrees();
    // The forced build takes in both squares as occluders, 4 triangles, but only the first was
    // placed as a shadow caster, which leaves 2 in the shadow tree.
    EXPECT_EQ(triangleCount(cooker_->getOcclusionTriangleTree()), 4u);
    EXPECT_EQ(triangleCount(cooker_->getShadowTriangleTree()), 2u);
}

TEST_F(LightingCookerTest, FiltersChooseOccludersCastersAndMeshes) {
    place(horizontalSquare(0, 1, 0, 1, true));                             // occluder only
    place(horizontalSquare(4, 1, 0, 1, true), M3DI_NO_OCCLUSION);          // neither
    place(horizontalSquare(8, 1, 0, 1, true), M3DI_STATIC_SHADOW_CASTER);  // both
    // This square has the caster flag and would be in both trees, so its absence from them can
    // only come from the material set below.
    ref_ptr<M3DInstance> voided = place(horizontalSquare(12, 1, 0, 1, true), M3DI_STATIC_SHADOW_CASTER);
    ref_ptr<MaterialConfig> voidMaterial(new MaterialConfig());
    voidMaterial->setMaterialName("void");
    voided->getBase()->getMesh(0)->getGeoChunk()->setMaterial(voidMaterial.get());
    ref_ptr<MaterialConfig> plain(new MaterialConfig());
    // A name that merely begins with "void" must not be filtered out: the whole name has to match.
    plain->setMaterialName("voids");
    ref_ptr<M3DInstance> named = place(horizontalSquare(16, 1, 0, 1, true));
    named->getBase()->getMesh(0)->getGeoChunk()->setMaterial(plain.get());

    cooker_->rebuildOcclusionAndShadowTree();
    // Squares 1, 3 and 5 occlude, giving 6 triangles. Only square 3 casts a shadow, giving 2,
    // because the void material takes square 4 out of both trees.
    EXPECT_EQ(triangleCount(cooker_->getOcclusionTriangleTree()), 6u);
    EXPECT_EQ(triangleCount(cooker_->getShadowTriangleTree()), 2u);
    EXPECT_TRUE(LightingCooker::isOccluderMesh(instances_[0]->getBase()->getMesh(0)));
    EXPECT_FALSE(LightingCooker::isOccluderMesh(voided->getBase()->getMesh(0)));
    EXPECT_TRUE(LightingCooker::isOccluderMesh(named->getBase()->getMesh(0)));
    EXPECT_FALSE(LightingCooker::isOccluderInstance(instances_[1].get(), true));
    EXPECT_TRUE(LightingCooker::isShadowCasterInstance(instances_[2].get(), false));
    // The meshes live on in instances_ until TearDown(), while the materials are held by this
    // test's local references, so the meshes let go of them first.
    voided->getBase()->getMesh(0)->getGeoChunk()->setMaterial(nullptr);
    named->getBase()->getMesh(0)->getGeoChunk()->setMaterial(nullptr);
}

// ---- progress ----

double fake_now = 0.0;
// The clock and the report callback are plain functions and can't capture anything, so they work
// on these namespace variables. A test must set the ones it uses before it starts.
double fakeClock() { return fake_now; }
int progress_calls = 0;
float progress_last = -1.0f;
bool countingReport(const char*, int32_t, int32_t, float fraction) {
    ++progress_calls;
    progress_last = fraction;
    return true;
}

TEST_F(LightingCookerTest, ProgressIsThrottledToAboutOnceASecond) {
    fake_now = 100.0;
    progress_calls = 0;
    LightingCooker::setClock(&fakeClock);
    cooker_->setProgressReport(&countingReport);
    // 1000 reports spread over one second of work.
    for (int i = 0; i < 1000; ++i) {
        // Time and fraction advance together: report 250 comes at 100.25 with fraction 0.25.
        fake_now = 100.0 + i / 1000.0;
        EXPECT_TRUE(cooker_->smartProgressReporter("work", 1, 1, i / 1000.0f));
    }
    // The upper limit is loose on purpose of the check: at most 10 of 1000 reports may pass,
    // without fixing the exact number.
    EXPECT_GE(progress_calls, 1);
    EXPECT_LE(progress_calls, 10);
    // A lower fraction starts a new task and is always passed on.
    const int before = progress_calls;
    // The last fraction was 0.999 and the fake clock stands still, so this report passes because
    // its fraction is lower, not because time has gone by.
    EXPECT_TRUE(cooker_->smartProgressReporter("next", 1, 1, 0.5f));
    EXPECT_EQ(progress_calls, before + 1);
    EXPECT_FLOAT_EQ(progress_last, 0.5f);
}

TEST_F(LightingCookerTest, ProgressWithoutCallbackGoesOn) {
    // The fixture installs no callback, and the reporter must still return true, the value that
    // countingReport() gives for going on.
    EXPECT_TRUE(cooker_->smartProgressReporter("work", 0, 0, 0.0f));
    EXPECT_TRUE(cooker_->smartProgressReporter("work", 0, 0, 0.5f));
}

// ---- samples ----

uint32_t stateAfter(int cells) {
    // Repeats the sampler's sequence: start at 5 and multiply by 16807 twice per cell, letting the
    // unsigned value wrap at 32 bits. One cell gives 5 * 16807 = 84035 and then 1412376245.
    uint32_t s = 5;
    for (int i = 0; i < 2 * cells; ++i) s *= 16807u;
    return s;
}

TEST_F(LightingCookerTest, RayCountsFollowTheFloatGrid) {
    struct Case {
        int samples;
        int rays;
    };
    // The ray count is a square number, but not always that of the rounded root: 50 gives 7 * 7 =
    // 49, while 144 gives 13 * 13 = 169 and not 12 * 12. Zero and negative counts still cast one
    // ray.
    const Case cases[] = {{100, 100}, {50, 49}, {144, 169}, {1, 1}, {3, 1}, {4, 4}, {0, 1}, {-7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        EXPECT_EQ(LightingCooker::countSampleRays(c.samples), c.rays);
        // Each case counts its draws from the starting state. The reset also restores the default
        // settings, so the sample count has to be set after it.
        LightingCookerTestAccess::reset();
        // Sun samples and jitter are off, so the two draws per ray are all that may move the
        // state.
        LightingCooker::setOcclusionSettings(c.samples, 0, 0, 0, 0, 0, 0);
        const Point4D v = LightingCooker::computeVertexLighting(Point3D(0, 0, 0), Point3D(0, 1, 0));
        // Two draws per ray: the rays cast are read off the sampling state.
        EXPECT_EQ(LightingCooker::getSampleState(), stateAfter(c.rays));
        EXPECT_FLOAT_EQ(v.y, 1.0f);
    }
}

TEST_F(LightingCookerTest, OpenSkyBakesFullAmbientAndSun) {
    LightingCookerTestAccess::setPrimaryLightDirection(Point3D(0, 1, 0));
    // The scene is empty, so neither tree has a triangle that could block a ray. The bounce factor
    // must then make no difference, which the loop checks with 0 and 2.
    cooker_->rebuildOcclusionAndShadowTree();
    for (float bounce : {0.0f, 2.0f}) {
        LightingCooker::setOcclusionSettings(100, 1, 0, 0, 0, 0, bounce);
        const Point4D v = LightingCooker::computeVertexLighting(Point3D(0, 0, 0), Point3D(0, 1, 0));
        EXPECT_FLOAT_EQ(v.x, 0.0f);
        EXPECT_FLOAT_EQ(v.y, 1.0f);
        EXPECT_FLOAT_EQ(v.z, 1.0f);
        EXPECT_FLOAT_EQ(v.w, 1.0f);
    }
    // Jittered starts on an open sky see it all too.
    LightingCooker::setOcclusionSettings(100, 1, 0, 0, 0, 0.5f, 2.0f);
    EXPECT_FLOAT_EQ(LightingCooker::computeVertexLighting(Point3D(0, 0, 0), Point3D(0, 1, 0)).y, 1.0f);
    // Facing away from the sun: no sun term whatever the scene.
    EXPECT_FLOAT_EQ(LightingCooker::computeVertexLighting(Point3D(0, 0, 0), Point3D(0, -1, 0)).z, 0.0f);
    LightingCooker::setOcclusionSettings(100, 0, 0, 0, 0, 0, 2.0f);
    // With no sun samples the sun term is 1 even for a normal turned away from the light, where
    // one sample gave 0 just above.
    EXPECT_FLOAT_EQ(LightingCooker::computeVertexLighting(Point3D(0, 0, 0), Point3D(0, -1, 0)).z, 1.0f);
}

TEST_F(LightingCookerTest, SunIsBlockedByACasterOnly) {
    LightingCookerTestAccess::setPrimaryLightDirection(Point3D(0, 1, 0));
    // Both squares occlude, but only this one casts a shadow. The samples directly below them
    // therefore differ in their sun term alone: 0 here, 1 under the square at x = 10.
    place(horizontalSquare(0, 5, 0, 2, true), M3DI_STATIC_SHADOW_CASTER);
    place(horizontalSquare(10, 5, 0, 2, true));
    cooker_->rebuildOcclusionAndShadowTree();
    LightingCooker::setOcclusionSettings(16, 1, 0, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(LightingCooker::computeVertexLighting(Point3D(0, 0, 0), Point3D(0, 1, 0)).z, 0.0f);
    EXPECT_FLOAT_EQ(LightingCooker::computeVertexLighting(Point3D(10, 0, 0), Point3D(0, 1, 0)).z, 1.0f);
    EXPECT_FLOAT_EQ(LightingCooker::getSceneLighting(Point3D(0, 0, 0), Point3D()).z, 0.0f);
}

// A point under a square occluder sees the sky less the square's configuration factor.
TEST_F(LightingCookerTest, AmbientUnderASquareIsOneMinusTheViewFactor) {
    struct Case {
        float height;
        float bounce;
        bool faceUp;
    };
    // Which side of the square faces the point must not matter. Nor must the bounce factor, as no
    // sun samples are taken and the reset left the light direction at zero, so there is no
    // sunlight to bring back.
    const Case cases[] = {{1.0f, 0.0f, true}, {2.0f, 0.0f, false}, {1.0f, 2.0f, false}, {2.0f, 2.0f, true}};
    constexpr float kHalf = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        scene_->clearAllInstances();
        instances_.clear();
        place(horizontalSquare(0, c.height, 0, kHalf, c.faceUp));
        cooker_->forceRebuildTrees();
        // The many samples keep the sampling error within the tolerance of 0.01 below.
        LightingCooker::setOcclusionSettings(40000, 0, 0, 0, 0, 0, c.bounce);
        const float ambient = LightingCooker::computeVertexLighting(Point3D(0, 0, 0), Point3D(0, 1, 0)).y;
        // The point lies under the square's centre, so the square splits into four equal
        // rectangles with a corner straight above it. Height 1 gives f of about 0.554 and an
        // ambient of 0.446; height 2 gives 0.239 and 0.761.
        const double f = 4.0 * cornerViewFactor(kHalf, kHalf, c.height);
        EXPECT_NEAR(ambient, 1.0 - f, 0.01);
    }
}

TEST_F(LightingCookerTest, BounceBringsBackSunFromLitFacesOnly) {
    LightingCookerTestAccess::setPrimaryLightDirection(Point3D(0, 1, 0));
    LightingCooker::setOcclusionSettings(100, 1, 0, 0, 0, 0, 2.0f);
    // A sunlit floor under a point that faces it: every ray brings back twice its light.
    place(horizontalSquare(0, 0, 0, 1000, true));
    cooker_->rebuildOcclusionAndShadowTree();
    const Point4D lit = LightingCooker::computeVertexLighting(Point3D(0, 1, 0), Point3D(0, -1, 0));
    // A full return would be the bounce factor, 2. The limit is a little lower because the floor
    // ends 1000 units away and rays close to the horizon can miss it.
    EXPECT_GT(lit.y, 1.9f);
    // The normal points down and the light direction up, so the point itself gets no sun; its
    // light comes from the bounce.
    EXPECT_FLOAT_EQ(lit.z, 0.0f);
    // The back of the same floor brings back nothing.
    scene_->clearAllInstances();
    instances_.clear();
    place(horizontalSquare(0, 0, 0, 1000, false));
    cooker_->rebuildOcclusionAndShadowTree();
    // The floor still blocks the rays but returns no light, so next to nothing is left. An ambient
    // near 2 would mean that back faces were being lit.
    EXPECT_LT(LightingCooker::computeVertexLighting(Point3D(0, 1, 0), Point3D(0, -1, 0)).y, 0.02f);
}

TEST_F(LightingCookerTest, AMissingTreeMeansNoOccluders) {
    scene_ = nullptr;  // no mesh scene: no tree can be built
    // Capturing starts before the rebuild, so the message is caught whether the build or the
    // sampling logs it.
    LogCapture log;
    cooker_->rebuildOcclusionAndShadowTree();
    ASSERT_EQ(cooker_->getOcclusionTriangleTree(), nullptr);
    LightingCookerTestAccess::setPrimaryLightDirection(Point3D(0, 1, 0));
    const Point4D v = LightingCooker::computeVertexLighting(Point3D(0, 0, 0), Point3D(0, 1, 0));
    // Ambient and sun are both full: without trees a sample counts as unblocked instead of black.
    EXPECT_FLOAT_EQ(v.y, 1.0f);
    EXPECT_FLOAT_EQ(v.z, 1.0f);
    EXPECT_TRUE(log.has({"no occlusion tree"}));
    EXPECT_FLOAT_EQ(LightingCooker::getLocalOcclusionOnPosition(nullptr, Point3D(0, 0, 0)), 1.0f);
}

TEST_F(LightingCookerTest, TheCookerIsCreatedWhenASampleNeedsIt) {
    // From here on cooker_ points to a deleted object, so the test asks getInstance() instead.
    // TearDown() deletes the instance that the sample creates.
    LightingCooker::deleteInstance();
    ASSERT_EQ(LightingCooker::getInstance(), nullptr);
    LightingCooker::getSceneLighting(Point3D(0, 0, 0), Point3D(0, 1, 0));
    EXPECT_NE(LightingCooker::getInstance(), nullptr);
}

TEST_F(LightingCookerTest, LocalOcclusionAgainstItsOwnTreeAtMostOne) {
    std::vector<IndexedTriangle> roof = horizontalSquare(0, 1, 0, 1000, true);
    // This tree stands apart from the cooker's own and is handed straight to the query, so no
    // scene or rebuild is involved.
    M3DBoundNodeTriangleClass tree(nullptr);
    tree.addContentContainer(roof);
    LightingCooker::setOcclusionSettings(400, 0, 0, 0, 0, 0, 0);
    // Half the sphere is under an endless roof.
    EXPECT_NEAR(LightingCooker::getLocalOcclusionOnPosition(&tree, Point3D(0, 0, 0)), 0.5f, 0.02f);
    // An offset of 0.1 is small against the roof's height of 1, so about half the sphere stays
    // covered; the tolerance is slightly wider.
    EXPECT_NEAR(LightingCooker::getLocalOcclusionOnPosition(&tree, Point3D(0, 0, 0), Point3D(0.1f, 0.1f, 0.1f)), 0.5f,
                0.03f);
    M3DBoundNodeTriangleClass empty(nullptr);
    // An empty tree gives exactly 1, the same as a null one.
    EXPECT_FLOAT_EQ(LightingCooker::getLocalOcclusionOnPosition(&empty, Point3D(0, 0, 0)), 1.0f);
}

TEST_F(LightingCookerTest, SamplingStateCarriesOnBetweenBakes) {
    place(horizontalSquare(0, 1, 0, 1, true));
    cooker_->rebuildOcclusionAndShadowTree();
    LightingCooker::setOcclusionSettings(9, 0, 0, 0, 0, 0, 0);
    const float first = LightingCooker::computeVertexLighting(Point3D(0, 0, 0), Point3D(0, 1, 0)).y;
    const uint32_t after = LightingCooker::getSampleState();
    LightingCooker::computeVertexLighting(Point3D(0, 0, 0), Point3D(0, 1, 0));
    // The state is compared and not the ambient value, since two bakes with different draws could
    // still come out equal.
    EXPECT_NE(LightingCooker::getSampleState(), after);
    // A restarted process repeats the first bake.
    LightingCookerTestAccess::reset();
    // The reset brought back the default sample count, so 9 must be set again for the bakes to
    // match. The cooker and its tree were kept, so the same square is still overhead.
    LightingCooker::setOcclusionSettings(9, 0, 0, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(LightingCooker::computeVertexLighting(Point3D(0, 0, 0), Point3D(0, 1, 0)).y, first);
}

}  // namespace
