// The light scene: registration, the static tree and its queries, the camera
// query with its cache, lit-object handles and the static-light file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/gfx/LightListCache.h"
#include "Graphics/gfx/LightProbe.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/SpotLight.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Looks along -z from the origin with a wide lens.
ref_ptr<AbstractCamera> wideCamera(const Point3D& at = Point3D()) {
    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    // The far distance of 5000 lies well beyond the faint light placed 3000 ahead in one of the
    // tests, so that light can't be dropped by the far plane.
    camera->setPerspective(120.0f, 1.0f, 0.5f, 5000.0f);
    matrix_t m;
    m.setTrans(at);
    camera->SetCameraMatrix(m);
    // Comes last, once both the lens and the pose are set, so that the frustum the queries cull
    // against reflects the two of them.
    camera->CalculateFrustumFromProjectionMatrix();
    return camera;
}

ref_ptr<PointLight> pointAt(const Point3D& p, float radius = 1.0f) {
    return ref_ptr<PointLight>(new PointLight(p, radius, Point3D(1, 1, 1), false));
}

// The pointers carry no reference, so the result is valid only as long as the given vector, or
// someone else, keeps the lights alive.
std::vector<Light*> raw(const std::vector<ref_ptr<Light>>& lights) {
    std::vector<Light*> out;
    for (const auto& l : lights) out.push_back(l.get());
    return out;
}

class LightSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lit version and the handle switch are static and outlive scene_, so they are saved
        // here and put back in TearDown; otherwise one test would change what the next one sees.
        // The animation clock isn't covered, and the test that moves it restores it itself.
        saved_version_ = LightScene::lit_version_;
        saved_handles_ = LightScene::enable_light_handles_;
    }
    void TearDown() override {
        LightScene::lit_version_ = saved_version_;
        LightScene::enable_light_handles_ = saved_handles_;
    }
    LightScene scene_;
    int32_t saved_version_ = 0;
    bool saved_handles_ = true;
};

TEST_F(LightSceneTest, DirectionalLightsAreNotRegistered) {
    ref_ptr<DirectionalLight> sun(new DirectionalLight(Point3D(0, -1, 0), Point3D(1, 1, 1)));
    // Added both ways, so neither list may take it; being passed as dynamic doesn't mark the light
    // as dynamic either.
    scene_.addLight(sun, true);
    scene_.addLight(sun, false);
    EXPECT_TRUE(scene_.getStaticLights().empty());
    EXPECT_TRUE(scene_.getDynamicLights().empty());
    EXPECT_FALSE(sun->isDynamic());
    // The fixture's scene has registered itself as the global instance on construction.
    EXPECT_EQ(LightScene::getInstance(), &scene_);
}

TEST_F(LightSceneTest, StaticAdditionsDropTheTreeDynamicOnesKeepIt) {
    scene_.addLight(pointAt(Point3D()), false);
    scene_.buildStaticLightScene();
    // Kept to show later that one rebuild, and nothing else, raises the version.
    const int32_t built = LightScene::getCurrentLitVersion();
    ASSERT_NE(scene_.getStaticTree(), nullptr);
    scene_.addLight(pointAt(Point3D(5, 0, 0)), true);
    EXPECT_NE(scene_.getStaticTree(), nullptr);
    scene_.addLight(pointAt(Point3D(9, 0, 0)), false);
    EXPECT_EQ(scene_.getStaticTree(), nullptr);
    std::vector<ref_ptr<Light>> out;
    // The query finds no tree and builds one first, so callers don't have to call
    // buildStaticLightScene after adding static lights.
    scene_.getInvolvedLights(AABB(Point3D(-100, -100, -100), Point3D(100, 100, 100)), out);
    ASSERT_NE(scene_.getStaticTree(), nullptr);
    // One step for that single rebuild; neither the dynamic nor the static addition raised the
    // version by itself.
    EXPECT_EQ(LightScene::getCurrentLitVersion(), built + 1);
    EXPECT_EQ(out.size(), 3u);
    // Dynamic lights come after the static ones in the answer.
    EXPECT_EQ(out.back().get(), scene_.getDynamicLights().front().get());
}

TEST_F(LightSceneTest, RemovingALightAddedTwiceRemovesBoth) {
    ref_ptr<PointLight> a = pointAt(Point3D());
    ref_ptr<PointLight> b = pointAt(Point3D(3, 0, 0));
    scene_.addLight(a, false);
    scene_.addLight(b, false);
    scene_.addLight(a, false);
    // a stands on both sides of b in the list, so the removal has to go on past the first match
    // and must leave b in place.
    scene_.removeLight(a.get());
    ASSERT_EQ(scene_.getStaticLights().size(), 1u);
    EXPECT_EQ(scene_.getStaticLights()[0].get(), b.get());
    ref_ptr<PointLight> d = pointAt(Point3D());
    scene_.addLight(d, true);
    scene_.addLight(d, true);
    scene_.removeLight(d.get());
    EXPECT_TRUE(scene_.getDynamicLights().empty());
    // A null light is accepted and changes nothing.
    scene_.removeLight(nullptr);

    // A probe keeps no dynamic flag, yet one added as dynamic is removed too.
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(), 1.0f, nullptr));
    // Removal can't go by the light's own flag to choose a list, because the probe would then be
    // looked for among the static lights and stay registered.
    scene_.addLight(probe, true);
    ASSERT_EQ(scene_.getDynamicLights().size(), 1u);
    scene_.removeLight(probe.get());
    EXPECT_TRUE(scene_.getDynamicLights().empty());
}

TEST_F(LightSceneTest, TreeOfOneAndTwoLights) {
    ref_ptr<PointLight> a = pointAt(Point3D(1, 0, 0), 2.0f);
    scene_.addLight(a, false);
    scene_.buildStaticLightScene();
    // With one light the root is itself the leaf, carrying the light, its bound and its reach.
    const LightTreeNode* root = scene_.getStaticTree()->getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->light_.get(), a.get());
    EXPECT_TRUE(root->bound_ == a->getBound());
    EXPECT_FLOAT_EQ(root->far_distance_, 2.0f);

    // Two lights split one per child on every axis at the same cost: x wins,
    // and the smaller x centre goes left (the first listed on a tie).
    ref_ptr<PointLight> b = pointAt(Point3D(-1, 5, 5), 3.0f);
    scene_.addLight(b, false);
    scene_.buildStaticLightScene();
    // The root has to be fetched again, since the earlier pointer belongs to the tree that
    // addLight dropped.
    root = scene_.getStaticTree()->getRoot();
    ASSERT_TRUE(root->left_ && root->right_);
    EXPECT_EQ(root->left_->light_.get(), b.get());
    EXPECT_EQ(root->right_->light_.get(), a.get());
    EXPECT_EQ(root->left_->parent_, root);
    // An inner node takes the larger reach of its children, here 3 out of 2 and 3, so a distance
    // test on the node can't drop a light that would still count.
    EXPECT_FLOAT_EQ(root->far_distance_, 3.0f);
    EXPECT_TRUE(root->bound_.Contains(a->getBound()));
    EXPECT_TRUE(root->bound_.Contains(b->getBound()));

    // Both centres are equal, so only the order of registration can decide which light goes left.
    LightScene tie;
    ref_ptr<PointLight> first = pointAt(Point3D(0, 0, 0));
    ref_ptr<PointLight> second = pointAt(Point3D(0, 0, 0));
    tie.addLight(first, false);
    tie.addLight(second, false);
    tie.buildStaticLightScene();
    EXPECT_EQ(tie.getStaticTree()->getRoot()->left_->light_.get(), first.get());
}

TEST_F(LightSceneTest, BoxQueryMatchesABruteForceOverlapTest) {
    std::vector<ref_ptr<Light>> all;
    for (int i = 0; i < 200; ++i) {
        // Multiplying and taking the remainder scatters the lights the same way on every run: x
        // falls in -50..50, z in -48..48, y in 0..6 and the radius in 1..5.
        const float x = static_cast<float>((i * 37) % 101) - 50.0f;
        const float z = static_cast<float>((i * 53) % 97) - 48.0f;
        all.push_back(pointAt(Point3D(x, static_cast<float>(i % 7), z), 1.0f + static_cast<float>(i % 5)));
        scene_.addLight(all.back(), false);
    }
    // One box in the middle of the lights, one at a corner that reaches past them, and one shrunk
    // to a single point.
    const AABB boxes[] = {AABB(Point3D(-10, -10, -10), Point3D(10, 10, 10)),
                          AABB(Point3D(40, 0, 40), Point3D(60, 2, 60)), AABB(Point3D(0, 0, 0), Point3D(0, 0, 0))};
    for (const AABB& box : boxes) {
        std::vector<ref_ptr<Light>> out;
        scene_.getInvolvedLights(box, out);
        size_t expected = 0;
        for (const auto& l : all) {
            const AABB& b = l->getBound();
            bool overlap = true;
            // Both comparisons include equality, so boxes that merely touch count as overlapping.
            // The tree query has to treat the border the same way for the counts to match.
            for (int k = 0; k < 3; ++k) overlap &= b.GetMin()[k] <= box.GetMax()[k] && box.GetMin()[k] <= b.GetMax()[k];
            if (overlap) {
                ++expected;
                EXPECT_NE(std::find(out.begin(), out.end(), l), out.end());
            }
        }
        // Each expected light was found in out, so an equal size also rules out extra lights and
        // duplicates.
        EXPECT_EQ(out.size(), expected);
    }
}

TEST_F(LightSceneTest, SortedCameraQueryDropsLightsBeyondTheCullingDistance) {
    // The radius of 1000 is larger than any of the distances, so reach can't be what removes the
    // light at 600. The lights are also added out of distance order, to give the sorting something
    // to do.
    ref_ptr<PointLight> near = pointAt(Point3D(0, 0, -100), 1000.0f);
    ref_ptr<PointLight> far = pointAt(Point3D(0, 0, -600), 1000.0f);
    ref_ptr<PointLight> mid = pointAt(Point3D(0, 0, -300), 1000.0f);
    scene_.addLight(near, false);
    scene_.addLight(far, false);
    scene_.addLight(mid, false);
    ref_ptr<AbstractCamera> camera = wideCamera();
    std::vector<ref_ptr<Light>> out;
    scene_.getInvolvedLights(camera.get(), out, true);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].get(), near.get());
    EXPECT_EQ(out[1].get(), mid.get());
    out.clear();
    // The second call, with the same unmoved camera, may be answered from the cache and has to
    // give the same lights in the same order.
    scene_.getInvolvedLights(camera.get(), out, true);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].get(), near.get());
    EXPECT_EQ(out[1].get(), mid.get());

    // out still holds two lights from the call before, so a size of 3 shows that the query
    // replaces the list and doesn't append to it. It also shows that the distance cut belongs to
    // the sorted form alone.
    scene_.getInvolvedLights(camera.get(), out, false);
    EXPECT_EQ(out.size(), 3u);
}

TEST_F(LightSceneTest, SortedAnswerIsTheUnsortedOneByDistanceWithinTheCullingDistance) {
    // A fixed seed makes the sequence repeatable, and unsigned arithmetic wraps by definition.
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so next() gives values from
    // 0 up to but not including 1.
    uint32_t state = 7u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 600; ++i) {
        // Every tenth light is dynamic, 60 out of 600, so the sorted answer has to merge lights
        // from the tree with lights held outside it.
        scene_.addLight(pointAt(Point3D((next() - 0.5f) * 3000.0f, next() * 10.0f, (next() - 0.5f) * 3000.0f),
                                0.5f + next() * 4.0f),
                        i % 10 == 0);
    }
    ref_ptr<AbstractCamera> camera = wideCamera(Point3D(20, 5, 30));
    std::vector<ref_ptr<Light>> sorted, unsorted, sortedAgain;
    scene_.getInvolvedLights(camera.get(), sorted, true);
    // The same view asked unsorted must see every light, not the cut list.
    scene_.getInvolvedLights(camera.get(), unsorted, false);
    // Asked again after the unsorted query, so the full list that query produced must not be
    // returned as the sorted answer.
    scene_.getInvolvedLights(camera.get(), sortedAgain, true);
    const Point3D eye = camera->getPosition();
    std::vector<ref_ptr<Light>> expected;
    for (const auto& l : unsorted) {
        // A light exactly at the culling distance is kept.
        if (eye.dist2(l->getPosition()) <= LightScene::kSquaredLightCullingDistance) expected.push_back(l);
    }
    // The stable sort keeps lights at equal distance in the order of the unsorted answer, and the
    // scene is held to that same order.
    std::stable_sort(expected.begin(), expected.end(), [&eye](const ref_ptr<Light>& a, const ref_ptr<Light>& b) {
        return eye.dist2(a->getPosition()) < eye.dist2(b->getPosition());
    });
    // These two checks make sure the comparison means something: several lights are left to order,
    // and at least one was really cut by distance.
    ASSERT_GT(expected.size(), 5u);
    ASSERT_GT(unsorted.size(), expected.size());
    ASSERT_EQ(sorted.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sorted[i].get(), expected[i].get()) << i;
        EXPECT_EQ(sortedAgain[i].get(), expected[i].get()) << i;
    }
}

TEST_F(LightSceneTest, CameraQueryCullsBySideWallsAndReach) {
    ref_ptr<PointLight> ahead = pointAt(Point3D(0, 0, -50), 5.0f);
    ref_ptr<PointLight> behind = pointAt(Point3D(0, 0, 50), 5.0f);
    // The limit for this light is 550 x 1 = 550 units, far short of 3000. The light with reach 5
    // may be up to 2750 away, so at 50 it stays.
    ref_ptr<PointLight> faint = pointAt(Point3D(0, 0, -3000), 1.0f);  // 550 x its reach is closer
    ref_ptr<PointLight> dynamicBehind = pointAt(Point3D(0, 0, 80), 1.0f);
    ref_ptr<PointLight> dynamicAhead = pointAt(Point3D(0, 0, -80), 1.0f);
    scene_.addLight(ahead, false);
    scene_.addLight(behind, false);
    scene_.addLight(faint, false);
    scene_.addLight(dynamicBehind, true);
    scene_.addLight(dynamicAhead, true);
    std::vector<ref_ptr<Light>> out;
    // The culling applies to dynamic lights as well, although they aren't in the tree: the one
    // behind the camera is dropped and the one ahead follows the static light.
    scene_.getInvolvedLights(wideCamera().get(), out, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].get(), ahead.get());
    EXPECT_EQ(out[1].get(), dynamicAhead.get());
}

TEST_F(LightSceneTest, CacheHoldsUntilAChangeThatMatters) {
    ref_ptr<PointLight> a = pointAt(Point3D(0, 0, -50), 5.0f);
    scene_.addLight(a, false);
    ref_ptr<AbstractCamera> camera = wideCamera();
    std::vector<ref_ptr<Light>> out;
    scene_.getInvolvedLights(camera.get(), out, true);
    ASSERT_EQ(out.size(), 1u);

    // Moving a static light under a still camera keeps the cached answer.
    a->setPosition(Point3D(0, 0, 500));
    // The light now stands behind the camera, but neither the camera nor the set of lights has
    // changed, so the old answer is returned.
    scene_.getInvolvedLights(camera.get(), out, true);
    EXPECT_EQ(out.size(), 1u);
    // Two things are out of date after the move: the cached answer, and the tree, whose nodes hold
    // bounds of their own. Dropping only the cache would search the tree with the light at its old
    // place.
    scene_.forceCulling();
    scene_.invalidateStaticLightScene();
    scene_.getInvolvedLights(camera.get(), out, true);
    EXPECT_TRUE(out.empty());

    // Adding a light zeroes the key.
    scene_.addLight(pointAt(Point3D(0, 0, -20), 5.0f), false);
    // No forceCulling is needed this time. The single result is the new light, as the moved one is
    // still behind the camera.
    scene_.getInvolvedLights(camera.get(), out, true);
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(LightSceneTest, CommittingDynamicLightsInvalidatesTheCameraCache) {
    ref_ptr<SpotLight> spot(new SpotLight(matrix_t(), 10.0f, Point3D(1, 1, 1), 20, 30, false, false, false, 0.5f, 1.0f,
                                          false, "", Light::AXIS_FORWARD));
    // Starts behind the camera, shining away from it.
    spot->setPosition(Point3D(0, 0, 100));
    scene_.addLight(spot, true);
    ref_ptr<AbstractCamera> camera = wideCamera();
    std::vector<ref_ptr<Light>> out;
    scene_.getInvolvedLights(camera.get(), out, true);
    // This first query also fills the cache with an empty answer, which the rest of the test has
    // to get past.
    EXPECT_TRUE(out.empty());
    spot->setPosition(Point3D(0, 0, -60));
    // update commits the new position and drops the cached camera answer. The camera stays where
    // it is, so without this call the next query would still return the empty list.
    scene_.update(16.0f);
    scene_.getInvolvedLights(camera.get(), out, true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].get(), spot.get());
}

TEST_F(LightSceneTest, TiledQueryKeepsTheCameraOrderPerTile) {
    // 40 to the side at a depth of 50 is about 39 degrees off the axis, inside the half angle of
    // 60. With a radius of 2, neither light comes near the plane between the two tiles.
    ref_ptr<PointLight> left = pointAt(Point3D(-40, 0, -50), 2.0f);
    ref_ptr<PointLight> right = pointAt(Point3D(40, 0, -50), 2.0f);
    scene_.addLight(left, false);
    scene_.addLight(right, false);
    std::vector<std::vector<ref_ptr<Light>>> tiles;
    scene_.getInvolvedLightsTiled(wideCamera().get(), tiles, 2, 1, true);
    ASSERT_EQ(tiles.size(), 2u);
    // A light reaching across the border would belong to both tiles and raise this sum, which is
    // why the lights are kept small and far apart.
    size_t total = tiles[0].size() + tiles[1].size();
    EXPECT_EQ(total, 2u);
    EXPECT_NE(tiles[0].size(), 2u);
}

TEST_F(LightSceneTest, LightingSumsBothPopulations) {
    scene_.addLight(pointAt(Point3D(0, 2, 0), 4.0f), false);
    scene_.addLight(pointAt(Point3D(0, -2, 0), 4.0f), true);
    scene_.addLight(pointAt(Point3D(100, 0, 0), 4.0f), false);
    // The static light above is halfway along its radius of 4 and gives 0.5. The dynamic one below
    // is behind the upward-facing surface, and the third is far out of range, so both add nothing.
    const Point3D lit = scene_.getLighting(Point3D(), Point3D(0, 1, 0));
    EXPECT_NEAR(lit.x, 0.5f, 1e-6f);
    // Both near lights lie at a right angle to this normal, so their contribution drops to zero
    // although they are in range.
    const Point3D side = scene_.getLighting(Point3D(), Point3D(1, 0, 0));
    EXPECT_NEAR(side.x, 0.0f, 1e-6f);
}

TEST_F(LightSceneTest, LitObjectHandles) {
    scene_.addLight(pointAt(Point3D(), 1.0f), false);
    // The caller owns the returned handle, hence the unique_ptr. The box starts at 5 on each axis
    // and the light reaches only to 1, so the list starts out empty.
    std::unique_ptr<LitObjectHandle> handle(scene_.createLitObjectHandle(AABB(Point3D(5, 5, 5), Point3D(6, 6, 6))));
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->lights_.empty());
    EXPECT_EQ(handle->lit_version_, 0);
    // The new box begins at x = 0.5, inside the light's reach of 1, and the light list is
    // refreshed along with the bound.
    scene_.updateLitObjectHandleBound(handle.get(), AABB(Point3D(0.5f, 0, 0), Point3D(2, 1, 1)));
    EXPECT_EQ(handle->lights_.size(), 1u);
    // The minimum x of 3 lies above the maximum of 2. Such a box is ignored as a whole: the handle
    // keeps its last good bound and its lights.
    AABB inverted(Point3D(3, 0, 0), Point3D(2, 1, 1));
    scene_.updateLitObjectHandleBound(handle.get(), inverted);
    EXPECT_EQ(handle->lights_.size(), 1u);
    EXPECT_FLOAT_EQ(handle->bound_.GetMin().x, 0.5f);
    // Comparisons with NaN are false, so a check that only looks for a minimum above the maximum
    // would let this box through. It has to be refused too.
    AABB withNaN(Point3D(std::nanf(""), 0, 0), Point3D(2, 1, 1));
    scene_.updateLitObjectHandleBound(handle.get(), withNaN);
    EXPECT_FLOAT_EQ(handle->bound_.GetMin().x, 0.5f);

    // The switch is static and applies to every scene; TearDown turns it back to what it was.
    // While it is off, callers get null and have to cope with it.
    LightScene::enableLightHandles(false);
    EXPECT_EQ(scene_.createLitObjectHandle(AABB()), nullptr);
}

TEST_F(LightSceneTest, LightListCacheRefillsOnlyWhenTheLitVersionMovesOn) {
    scene_.addLight(pointAt(Point3D(), 1.0f), false);
    scene_.buildStaticLightScene();
    LitObjectHandle handle;
    handle.bound_ = AABB(Point3D(0.5f, 0, 0), Point3D(2, 1, 1));
    // One behind the current version marks the list as stale, so the next getLights has to fill
    // it.
    handle.lit_version_ = LightScene::getCurrentLitVersion() - 1;
    EXPECT_EQ(LightListCache::getLights(handle).size(), 1u);
    EXPECT_EQ(handle.lit_version_, LightScene::getCurrentLitVersion());

    // Same version: the list stays as it was, even for a new bound.
    handle.bound_ = AABB(Point3D(50, 50, 50), Point3D(51, 51, 51));
    // The light is nowhere near the new box. Whoever changes bound_ directly therefore has to make
    // the version stale too, or go through updateLitObjectHandleBound.
    EXPECT_EQ(LightListCache::getLights(handle).size(), 1u);

    // Rebuilding raises the version even though no light has changed, and that alone makes the
    // next call use the new bound.
    scene_.buildStaticLightScene();
    EXPECT_TRUE(LightListCache::getLights(handle).empty());
}

TEST_F(LightSceneTest, UpdateAdvancesTheClockByAtMost128Milliseconds) {
    const float before = LightScene::light_anim_time_;
    scene_.update(20.0f);
    EXPECT_FLOAT_EQ(LightScene::getLightAnimTime(), before + 20.0f);
    scene_.update(500.0f);
    // 500 counts as 128, so the clock stands at 20 + 128 = 148 past its start. After a long stall
    // the light animations move on by a small step instead of jumping.
    EXPECT_FLOAT_EQ(LightScene::getLightAnimTime(), before + 148.0f);
    // The clock is static and not among the values TearDown restores.
    LightScene::light_anim_time_ = before;
}

// ---- the static-light file ----

struct Released {
    // The lights come out of the reader without anyone holding a reference. Taking one and giving
    // it back brings the count down to zero, so each light frees itself through its own counting;
    // the vector is deleted afterwards.
    void operator()(std::vector<Light*>* lights) const {
        for (Light* l : *lights) {
            l->ref();
            l->unref();
        }
        delete lights;
    }
};
using LightList = std::unique_ptr<std::vector<Light*>, Released>;

// A file as an older writer made it: header, count, then the records given.
ByteWriter fileOfVersion(int32_t version, int32_t count) {
    ByteWriter w;
    // The type name and version written here are what the reader checks first. The count that
    // follows is taken as given, so a test can make it disagree with the records.
    w.writeBufferValidate(LightScene::kStaticLightsType, version);
    w.writeInt(count);
    return w;
}

// The order of the writes is the file format. Newer versions only add fields at the end of the
// record, so each version check here extends the one before and none may be moved.
void writeSpotFields(ByteWriter& w, int32_t version) {
    w.writeInt(static_cast<int32_t>(Light::LT_SPOT));
    w.writePoint3D(Point3D(1, 0.5f, 0.25f));
    w.writeFloat(20.0f);
    w.writeFloat(30.0f);
    w.writeFloat(45.0f);
    matrix_t pose;
    pose.setTrans(Point3D(1, 2, 3));
    w.writeMatrix(pose);
    if (version >= 2) w.writeBool(true);
    if (version >= 3) w.writeBool(true);
    if (version >= 4) {
        // Stored as false, while the default for older files is true, so a reader that skipped the
        // field would be noticed. The falloff of 0.8 against 0.5 and the intensity of 2.5 against
        // 1 work the same way.
        w.writeBool(false);
        w.writeFloat(0.8f);
    }
    if (version >= 5) w.writeFloat(2.5f);
    if (version >= 6) {
        w.writeBool(false);
        w.writeString("textures/cookie.png");
    }
}

// The reader works on w's own buffer, so w has to outlive the call. Lights placed in out are the
// caller's to release.
bool readAll(const ByteWriter& w, std::vector<Light*>& out) {
    ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    return LightScene::readStaticLights(r, out);
}

TEST(StaticLightFile, EveryVersionReadsWithDefaultsForAbsentFields) {
    for (int32_t version = 1; version <= 6; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        ByteWriter w = fileOfVersion(version, 2);
        writeSpotFields(w, version);
        // A second record follows the spot light on purpose: if the reader took one field too many
        // or too few for this version, it would misread this type word and the values after it.
        w.writeInt(static_cast<int32_t>(Light::LT_POINT));
        w.writePoint3D(Point3D(4, 5, 6));
        w.writePoint3D(Point3D(1, 1, 1));
        w.writeFloat(7.0f);
        if (version >= 3) w.writeBool(true);
        LightList out(new std::vector<Light*>);
        ASSERT_TRUE(readAll(w, *out));
        ASSERT_EQ(out->size(), 2u);
        ASSERT_EQ((*out)[0]->getType(), Light::LT_SPOT);
        const SpotLight* spot = static_cast<const SpotLight*>((*out)[0]);
        EXPECT_FLOAT_EQ(spot->getRange(), 20.0f);
        EXPECT_FLOAT_EQ(spot->getOuterAngle(), 45.0f);
        EXPECT_FLOAT_EQ(spot->getPosition().z, 3.0f);
        // Versions before 2 have no shadow field and read as casting none. The shadow information
        // further down exists in exactly the same versions, since it comes with being a shadow
        // caster.
        EXPECT_EQ(spot->isShadowCaster(), version >= 2);
        EXPECT_EQ(spot->useSpecular(), version >= 3);
        EXPECT_EQ(spot->useConeVisualization(), version < 4);
        EXPECT_FLOAT_EQ(spot->getConeVisualizationFalloff(), version >= 4 ? 0.8f : 0.5f);
        EXPECT_FLOAT_EQ(spot->getConeIntensity(), version >= 5 ? 2.5f : 1.0f);
        EXPECT_EQ(spot->getCookieTexturePath(), version >= 6 ? "textures/cookie.png" : "");
        // The spot record has no field for the axis, so it comes out as forward in every version.
        EXPECT_EQ(spot->getOrientationAxis(), Light::AXIS_FORWARD);
        EXPECT_EQ(spot->getShadowInformation() != nullptr, version >= 2);
        const PointLight* point = static_cast<const PointLight*>((*out)[1]);
        EXPECT_FLOAT_EQ(point->getRadius(), 7.0f);
        EXPECT_EQ(point->useSpecular(), version >= 3);
    }
}

TEST(StaticLightFile, WriterAndReaderRoundTripEveryStoredType) {
    matrix_t pose;
    pose.setTrans(Point3D(3, 2, 1));
    std::vector<ref_ptr<Light>> lights = {
        ref_ptr<Light>(new PointLight(Point3D(1, 2, 3), 4.0f, Point3D(0.1f, 0.2f, 0.3f), true)),
        ref_ptr<Light>(new SpotLight(pose, 12.0f, Point3D(1, 1, 0), 10, 25, true, false, true, 0.3f, 1.5f, false,
                                     "cookies/round.png", Light::AXIS_FORWARD)),
        ref_ptr<Light>(new HemisphereLight(pose, 6.0f, Point3D(0, 1, 0), true, Light::AXIS_SIDEWAYS)),
        ref_ptr<Light>(new AmbientBlobLight(Point3D(-1, -2, -3), 2.0f, Point3D(0.5f, 0.5f, 0.5f))),
        ref_ptr<Light>(new VolumePointLight(Point3D(), 1.0f, Point3D(1, 1, 1), false, 0.5f)),
    };
    ByteWriter w;
    LightScene::writeStaticLights(w, raw(lights));
    LightList out(new std::vector<Light*>);
    ASSERT_TRUE(readAll(w, *out));
    // The volume light has no fields in the file and is skipped after its type.
    ASSERT_EQ(out->size(), 4u);
    // The skipped volume light was the last one written, so the indices of the lights read still
    // match those of the source list.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*out)[i]->getType(), lights[i]->getType());
        EXPECT_TRUE((*out)[i]->getBound() == lights[i]->getBound()) << i;
        EXPECT_TRUE((*out)[i]->getColor().compare(lights[i]->getColor())) << i;
    }
    const SpotLight* spot = static_cast<const SpotLight*>((*out)[1]);
    EXPECT_EQ(spot->getCookieTexturePath(), "cookies/round.png");
    EXPECT_FLOAT_EQ(spot->getInnerAngle(), 10.0f);
    EXPECT_TRUE(spot->isShadowCaster());
    const HemisphereLight* hemi = static_cast<const HemisphereLight*>((*out)[2]);
    // Unlike the spot light's axis, this one is stored in the file: it comes back as sideways and
    // not as the forward default.
    EXPECT_EQ(hemi->getOrientationAxis(), Light::AXIS_SIDEWAYS);
    EXPECT_TRUE(hemi->useSpecular());
}

TEST(StaticLightFile, RefusesNewerVersionsAndBadHeadersLeavingOutAlone) {
    LogCapture log;
    Light* sentinel = new PointLight(Point3D(), 1.0f, Point3D(), false);
    // The test holds its own reference, so the light stays valid to the end for the comparison,
    // and the unref at the bottom frees it.
    sentinel->ref();
    std::vector<Light*> out = {sentinel};
    // No records are announced, so the version number, one above the newest known, is the only
    // possible reason for the refusal.
    ByteWriter newer = fileOfVersion(7, 0);
    EXPECT_FALSE(readAll(newer, out));
    EXPECT_EQ(log.count("newer"), 1u);

    ByteWriter wrongType;
    // The version is a valid one here, which leaves the type name as the cause.
    wrongType.writeBufferValidate("BIN_ENVMAPS", 6);
    wrongType.writeInt(0);
    EXPECT_FALSE(readAll(wrongType, out));
    ByteWriter empty;
    EXPECT_FALSE(readAll(empty, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], sentinel);
    sentinel->unref();
}

TEST(StaticLightFile, EveryTruncationFailsAndLeavesOutAlone) {
    // Several records are needed so that some cuts fall after a complete light. The reader must
    // then let go of the lights it has already built and give the caller none of them.
    ByteWriter w = fileOfVersion(6, 3);
    writeSpotFields(w, 6);
    writeSpotFields(w, 6);
    w.writeInt(static_cast<int32_t>(Light::LT_AMBIENT_BLOB));
    w.writePoint3D(Point3D(1, 1, 1));
    w.writePoint3D(Point3D(1, 1, 1));
    w.writeFloat(1.0f);
    const uint32_t full = static_cast<uint32_t>(w.getBufferSize());
    LogCapture log;
    // Tries each length from nothing to one byte short, so cuts land in the header, in the count,
    // between records and inside every field.
    for (uint32_t size = 0; size < full; ++size) {
        std::vector<Light*> out;
        ByteReader r(w.getBuffer(), size, false);
        EXPECT_FALSE(LightScene::readStaticLights(r, out)) << size;
        EXPECT_TRUE(out.empty()) << size;
    }
    LightList out(new std::vector<Light*>);
    // The same bytes at full length are accepted, so the failures above come from the cut alone.
    ByteReader r(w.getBuffer(), full, false);
    EXPECT_TRUE(LightScene::readStaticLights(r, *out));
    EXPECT_EQ(out->size(), 3u);
}

TEST(StaticLightFile, CountIsBoundedByTheBytesLeft) {
    LogCapture log;
    std::vector<Light*> out;
    // The count promises over two thousand million lights with no bytes behind it, so it has to be
    // refused before any memory is set aside for it.
    ByteWriter huge = fileOfVersion(6, 0x7FFFFFFF);
    EXPECT_FALSE(readAll(huge, out));
    ByteWriter negative = fileOfVersion(6, -1);
    EXPECT_FALSE(readAll(negative, out));
    // Three records of unknown type are a type word each.
    ByteWriter unknown = fileOfVersion(6, 3);
    // Type 9 is unknown, and such a record is skipped after its type word. Three of them take 12
    // bytes, the least that a count of 3 can need, so the file is accepted and yields no lights.
    for (int i = 0; i < 3; ++i) unknown.writeInt(int32_t{9});
    EXPECT_TRUE(readAll(unknown, out));
    EXPECT_TRUE(out.empty());
    ByteWriter tooMany = fileOfVersion(6, 4);
    // A count of 4 needs at least 16 bytes, but the three type words give only 12.
    for (int i = 0; i < 3; ++i) tooMany.writeInt(int32_t{9});
    EXPECT_FALSE(readAll(tooMany, out));
    EXPECT_GE(log.count("light count"), 1u);
}

TEST(StaticLightFile, CookiePathsMustStayInsideTheMediaFolder) {
    LogCapture log;
    // Covers absolute paths, steps to the parent at the start and in the middle, a drive letter, a
    // scheme prefix and backslashes used as separators.
    const char* refused[] = {"/etc/passwd",
                             "../secret.png",
                             "textures/../../x.png",
                             "C:\\x.png",
                             "pmedia:/textures/x.png",
                             "textures\\..\\..\\x.png",
                             ""};
    for (const char* path : refused) {
        EXPECT_FALSE(SpotLight::isPlainMediaRelativePath(path)) << path;
        ref_ptr<SpotLight> spot(new SpotLight(matrix_t(), 5.0f, Point3D(1, 1, 1), 10, 20, false, false, false, 0.5f,
                                              1.0f, false, "", Light::AXIS_FORWARD));
        // A refused path leaves the light without a cookie and only writes to the log, so it goes
        // on working as an untextured light.
        spot->setCookieTexture(std::string(path));
        EXPECT_FALSE(spot->getCookieTexture());
        EXPECT_FALSE(spot->useTexture());
    }
    // One message for each path: the plain check stays silent, and only setCookieTexture logs,
    // once per call.
    EXPECT_EQ(log.count("not a plain name inside the media folder"), std::size(refused));
    // Two dots inside a file name are fine; what counts is a path part that consists of the dots
    // alone.
    EXPECT_TRUE(SpotLight::isPlainMediaRelativePath("textures/cookies/round..png"));
    EXPECT_TRUE(SpotLight::isPlainMediaRelativePath("cookie.png"));
}

class StaticLightFileOnDisk : public ::testing::Test {
protected:
    // The engine is a global instance, so it is created for each test and removed in TearDown,
    // before the temporary folder goes away with the fixture.
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override { IOEngine::deleteInstance(); }
    TempFolder folder_{"tarvisk_lights"};
};

TEST_F(StaticLightFileOnDisk, SaveThenLoad) {
    std::vector<ref_ptr<Light>> lights = {
        ref_ptr<Light>(new AmbientBlobLight(Point3D(1, 2, 3), 2.0f, Point3D(0.5f, 0.5f, 0.5f)))};
    const std::string path = folder_ / "level.lights";
    ASSERT_TRUE(LightScene::saveStaticLights(path, raw(lights)));
    LightList out(new std::vector<Light*>);
    ASSERT_TRUE(LightScene::loadStaticLights(path, *out));
    ASSERT_EQ(out->size(), 1u);
    EXPECT_TRUE((*out)[0]->getPosition().compare(Point3D(1, 2, 3)));

    // Captures the log only from here on, where the failures are intended.
    LogCapture log;
    EXPECT_FALSE(LightScene::loadStaticLights(folder_ / "missing.lights", *out));
    // The light loaded earlier is still in the list, so a failed load leaves the caller's vector
    // as it was.
    EXPECT_EQ(out->size(), 1u);
    // Saving doesn't create missing folders; it reports failure instead.
    EXPECT_FALSE(LightScene::saveStaticLights(folder_ / "no/such/folder/x.lights", raw(lights)));
}

}  // namespace
