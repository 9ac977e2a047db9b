// The cloud model: puff and sheet movement, their vertices, the weather's
// fades and the manager's per-camera cull, sort and buffer limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Renderer/Effect.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Cloud.h"
#include "Graphics/environment/CloudManager.h"
#include "Graphics/environment/CloudRenderer.h"
#include "Graphics/environment/Environment.h"

namespace {

// The camera sits at the origin looking down -z with a 90 degree view, so negative z is in front
// and positive z behind. Cloud::brightness_ is static and is reset on both sides of each test,
// since a weather update may change it.
class CloudManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cloud::brightness_ = 1.0f;
        camera_->LookAt(Point3D(0, 0, 0), Point3D(0, 0, -10));
        camera_->setFOV(90.0f);
        camera_->CalculateFrustum(1.0f);
        Effect::setEffectType(static_cast<Effect::TechniqueType>(0));
    }
    void TearDown() override { Cloud::brightness_ = 1.0f; }

    // A visible puff of the given fade group, straight ahead of the camera.
    CloudBuffy* addPuff(CloudManager& manager, float x, float z, int group = -1) {
        // The returned raw pointer holds no reference, so a test that needs the puff after its
        // removal or after the manager's end must keep a ref_ptr. The default group -1 is outside
        // the groups 0 to 5 used by the weather tests.
        CloudBuffy* puff = new CloudBuffy(3);
        puff->setPosition(Point3D(x, 0.0f, z));
        puff->setCenter(puff->getPosition());
        puff->setFadeGroup(group);
        puff->setVisible(true);
        manager.addCloud(puff);
        return puff;
    }
    CloudLayer* addLayer(CloudManager& manager, float y) {
        // Sheets differ in height alone, which leaves y as the one thing that can decide their
        // order.
        CloudLayer* layer = new CloudLayer(4);
        layer->setPosition(Point3D(0.0f, y, -1000.0f));
        layer->setSize(100.0f);
        manager.addLayer(layer);
        return layer;
    }

    Environment environment_;
    ref_ptr<PositionCamera> camera_{new PositionCamera(Point3D(0.0f, 0.0f, 0.0f))};
};

// The wrap subtracts 12000: 6001 becomes -5999, back inside the range and at full fade. On the
// negative side nothing wraps; the fade falls from 1 at -6000 to 0 at -6750, so -6375 gives 1 -
// 375 / 750 = 0.5.
TEST_F(CloudManagerTest, APuffPastTheWrapReappearsBehindAndFadesOutsideIt) {
    struct Case {
        float drift_x, wrapped_x, fade;
    };
    const Case cases[] = {
        {6001.0f, -5999.0f, 1.0f}, {-6375.0f, -6375.0f, 0.5f}, {-6750.0f, -6750.0f, 0.0f}, {5000.0f, 5000.0f, 1.0f}};
    for (const Case& c : cases) {
        ref_ptr<CloudBuffy> puff(new CloudBuffy(3));
        puff->setDriftPosition(Point3D(c.drift_x, 0.0f, 0.0f));
        puff->move();
        EXPECT_FLOAT_EQ(puff->getDriftPosition().x, c.wrapped_x) << c.drift_x;
        EXPECT_NEAR(puff->getDistanceFade(), c.fade, 1e-6f) << c.drift_x;
    }
}

// The limit itself does not trigger the jump: a minimum of 20000 stays. At 20001 the shift is
// 40000 plus the width of 10000, so the minimum becomes 20001 - 50000 = -29999, and the maximum
// moves by the same amount.
TEST_F(CloudManagerTest, ASheetPastTwentyThousandJumpsBackByFortyThousandAndItsWidth) {
    ref_ptr<CloudLayer> layer(new CloudLayer(4));
    layer->setSize(5000.0f);
    layer->setBounds(AABB(Point3D(20000.0f, -100.0f, 0.0f), Point3D(30000.0f, 100.0f, 10.0f)));
    layer->move();
    EXPECT_FLOAT_EQ(layer->getBounds().GetMin().x, 20000.0f);
    layer->setBounds(AABB(Point3D(20001.0f, -100.0f, 0.0f), Point3D(30001.0f, 100.0f, 10.0f)));
    layer->move();
    EXPECT_FLOAT_EQ(layer->getBounds().GetMin().x, -29999.0f);
    EXPECT_FLOAT_EQ(layer->getBounds().GetMax().x, -19999.0f);
}

TEST_F(CloudManagerTest, SheetOpacityFollowsTheRawBadWeather) {
    CloudManager manager;
    CloudLayer* layer = addLayer(manager, 0.0f);
    // Opacity rises linearly from 0 at -3.5 to 1 at -3 and is clamped on both sides: -3.25 gives
    // 0.25 / 0.5 = 0.5, while -4 stays at 0 and 0.5 at 1.
    const float cases[][2] = {{-3.0f, 1.0f}, {-3.5f, 0.0f}, {-3.25f, 0.5f}, {-4.0f, 0.0f}, {0.5f, 1.0f}};
    for (const auto& c : cases) {
        environment_.setBadWeatherFactor(c[0]);
        manager.updateWeather();
        EXPECT_NEAR(layer->getOpacity(), c[1], 1e-6f) << c[0];
    }
    // This reads the brightness left by the last case, factor 0.5, so reordering the cases changes
    // the expected value.
    EXPECT_FLOAT_EQ(Cloud::brightness_, 1.0f - 0.5f * 0.5f);
}

TEST_F(CloudManagerTest, FadeGroupsFollowTheirTrapezoids) {
    CloudManager manager;
    CloudBuffy* even = addPuff(manager, 0, -1000, 0);
    CloudBuffy* cirro = addPuff(manager, 0, -1000, 5);
    CloudBuffy* strato = addPuff(manager, 0, -1000, 4);
    environment_.setBadWeatherFactor(-1.9f);
    manager.updateWeather();
    EXPECT_NEAR(even->getWeatherVisibility(), 5.0f * (0.1f / 2.2f), 1e-5f);
    EXPECT_TRUE(even->isVisible());
    EXPECT_NEAR(cirro->getWeatherVisibility(), 1.0f, 1e-6f);
    EXPECT_TRUE(cirro->isVisible());
    EXPECT_FALSE(strato->isVisible());
    EXPECT_EQ(strato->getWeatherVisibility(), 0.0f);
    // Leaving the middle of the range, the value falls toward its end.
    environment_.setBadWeatherFactor(-0.89f);
    manager.updateWeather();
    // For group 5, -0.89 lies 2.11 above the start at -3, so t is about 0.959 and the visibility
    // about 0.205.
    EXPECT_NEAR(cirro->getWeatherVisibility(), 1.0f - 5.0f * ((2.11f / 2.2f) - 0.8f), 1e-4f);
}

// The factor of 1 would darken a manager that holds clouds; an empty one must leave the shared
// brightness as it found it.
TEST_F(CloudManagerTest, WithoutCloudsOrSheetsTheWeatherUpdateChangesNothing) {
    CloudManager manager;
    Cloud::brightness_ = 0.7f;
    environment_.setBadWeatherFactor(1.0f);
    manager.updateWeather();
    EXPECT_EQ(Cloud::brightness_, 0.7f);
}

TEST_F(CloudManagerTest, LargeAltocumulusIsNeverDrawn) {
    CloudManager manager;
    CloudBuffy* large = addPuff(manager, 0, -1000, 3);
    // addPuff makes the puff visible, so it is hidden here; the weather updates below must not
    // show it again.
    large->setVisible(false);
    CloudBuffy* cumulus = addPuff(manager, 0, -1000, 0);
    for (float r : {-1.0f, 0.0f, 0.5f, 1.0f}) {
        environment_.setBadWeatherFactor(r);
        manager.updateWeather();
        manager.updateFromCamera(camera_.get());
        for (const Cloud* c : manager.getDrawList()) EXPECT_NE(c, large) << r;
    }
    // At -1 group 0 is on its plateau, t = 1 / 2.2, so the cumulus must be drawn. This keeps the
    // loop above from passing merely because nothing was drawn at all.
    environment_.setBadWeatherFactor(-1.0f);
    manager.updateWeather();
    manager.updateFromCamera(camera_.get());
    ASSERT_EQ(manager.getDrawList().size(), 1u);
    EXPECT_EQ(manager.getDrawList().front(), cumulus);
}

TEST_F(CloudManagerTest, PuffsAreSortedFarthestFirstAndCulledOutsideTheView) {
    CloudManager manager;
    CloudBuffy* near_puff = addPuff(manager, 0, -500);
    CloudBuffy* far_puff = addPuff(manager, 0, -3000);
    addPuff(manager, 0, 3000);  // behind the camera
    manager.updateFromCamera(camera_.get());
    ASSERT_EQ(manager.getDrawList().size(), 2u);
    EXPECT_EQ(manager.getDrawList().front(), far_puff);
    EXPECT_EQ(manager.getDrawList().back(), near_puff);
    // Two quads of four vertices. The culled puff takes no room in the buffer.
    EXPECT_EQ(manager.getCloudVertexEnd(), 8);
}

TEST_F(CloudManagerTest, TwentySixSheetsLeaveRoomFor1224Puffs) {
    CloudManager manager;
    for (int k = 0; k < 26; ++k) addLayer(manager, static_cast<float>(k));
    // x runs from -150 to 140 and z from -2000 to -3499, so the puffs lie within the view and the
    // buffer, not the cull, sets the limit.
    for (int k = 0; k < 1500; ++k) addPuff(manager, static_cast<float>(k % 30) * 10.0f - 150.0f, -2000.0f - k);
    manager.updateFromCamera(camera_.get());
    EXPECT_EQ(manager.getLayerVertexCount(), 104);
    // The sheets come first and take 26 * 4 = 104 vertices; 1224 puffs take 4896 more, which makes
    // 5000. The other 276 puffs are left out.
    EXPECT_EQ((manager.getCloudVertexEnd() - manager.getLayerVertexCount()) / 4, 1224);
    // Highest sheet first.
    EXPECT_FLOAT_EQ(manager.getLayers().front()->getPosition().y, 25.0f);
}

TEST_F(CloudManagerTest, SheetsStopAtTheEndOfTheBufferToo) {
    CloudManager manager;
    // 1300 sheets would need 5200 vertices, more than the buffer holds, so the sheets fill it and
    // the puff behind them gets none: both ends are equal.
    for (int k = 0; k < 1300; ++k) addLayer(manager, 0.0f);
    addPuff(manager, 0, -1000);
    manager.updateFromCamera(camera_.get());
    EXPECT_EQ(manager.getLayerVertexCount(), CloudManager::kMaxVertices);
    EXPECT_EQ(manager.getCloudVertexEnd(), CloudManager::kMaxVertices);
}

TEST_F(CloudManagerTest, CloudsDriftOnceAFrameByFrameTime) {
    CloudManager manager;
    CloudBuffy* puff = addPuff(manager, 0, -1000);
    puff->setVelocity(Point3D(5.0f, 0.0f, 0.0f));
    // One sixtieth of a second counts as one step, and the puff drifts 5 * 0.08 = 0.4. The second
    // camera update and the refill must not apply the same step again.
    manager.advance(1000.0f / 60.0f);
    manager.updateFromCamera(camera_.get());
    manager.updateFromCamera(camera_.get());
    manager.refill();
    EXPECT_NEAR(puff->getDriftPosition().x, 5.0f * 0.08f, 1e-5f);
    // The argument is elapsed time, not a clock reading: two more steps add 0.8 and bring the
    // total to 1.2.
    manager.advance(2000.0f / 60.0f);
    manager.updateFromCamera(camera_.get());
    EXPECT_NEAR(puff->getDriftPosition().x, 3.0f * 5.0f * 0.08f, 1e-5f);
    // Bad weather drives them faster.
    environment_.setBadWeatherFactor(1.0f);
    manager.advance(1000.0f / 60.0f);
    manager.updateFromCamera(camera_.get());
    // At factor 1 the step scale is 0.78 instead of 0.08, so a single step adds 3.9 to the 1.2
    // already covered.
    EXPECT_NEAR(puff->getDriftPosition().x, 1.2f + 5.0f * 0.78f, 1e-4f);
}

TEST_F(CloudManagerTest, APuffsQuadFacesTheCameraWithItsAtlasCell) {
    CloudManager manager;
    CloudBuffy* puff = addPuff(manager, 10, -1000);
    puff->setOpacity(0.5f);
    manager.updateFromCamera(camera_.get());
    const std::vector<float>& v = manager.getWrittenVertices();
    const float h = 100.0f;
    // Offsets from the puff's centre, in the order the vertices are written. The centre itself is
    // repeated in all four vertices, and the half-width of 100 is the puff's default size.
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    // Tile 3 is the fourth cell of the top row, cells being 0.25 wide: u runs from 0.75 to 1 and v
    // from 0 to 0.25. The u axis is mirrored, so the left corners get 1.
    const float uv[4][2] = {{1.0f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.0f}, {1.0f, 0.0f}};
    for (int k = 0; k < 4; ++k) {
        // A vertex takes 11 floats: the centre at 0 to 2, the corner offset at 3 and 4, the
        // texture coordinates at 5 and 6.
        const float* q = v.data() + k * 11;
        EXPECT_FLOAT_EQ(q[0], 10.0f);
        EXPECT_FLOAT_EQ(q[2], -1000.0f);
        EXPECT_FLOAT_EQ(q[3], corners[k][0]);
        EXPECT_FLOAT_EQ(q[4], corners[k][1]);
        EXPECT_FLOAT_EQ(q[5], uv[k][0]);
        EXPECT_FLOAT_EQ(q[6], uv[k][1]);
        EXPECT_FLOAT_EQ(q[8], 0.5f);
        EXPECT_FLOAT_EQ(q[10], 0.5f);
    }
}

// The camera update walks the visible clouds the weather update listed; a cloud shown, hidden, added or
// taken away after it is still seen at the next camera update.
TEST_F(CloudManagerTest, TheCameraUpdateFollowsVisibilityChangesSinceTheWeatherUpdate) {
    CloudManager manager;
    CloudBuffy* first = addPuff(manager, 0, -1000);
    CloudBuffy* second = addPuff(manager, 0, -2000);
    // This is the one weather update in the test, so each later change has to be noticed by the
    // camera update itself.
    manager.updateWeather();
    manager.updateFromCamera(camera_.get());
    ASSERT_EQ(manager.getDrawList().size(), 2u);

    second->setVisible(false);
    manager.updateFromCamera(camera_.get());
    ASSERT_EQ(manager.getDrawList().size(), 1u);
    EXPECT_EQ(manager.getDrawList().front(), first);

    // A puff shown again and a puff never seen by a weather update must both enter the list; the
    // new one is farthest and so comes first.
    second->setVisible(true);
    CloudBuffy* third = addPuff(manager, 0, -3000);
    manager.updateFromCamera(camera_.get());
    ASSERT_EQ(manager.getDrawList().size(), 3u);
    EXPECT_EQ(manager.getDrawList().front(), third);

    // The pointers third and first are not followed after this, as the manager may have held the
    // last references.
    EXPECT_TRUE(manager.removeCloud(third));
    EXPECT_TRUE(manager.removeCloud(first));
    manager.updateFromCamera(camera_.get());
    ASSERT_EQ(manager.getDrawList().size(), 1u);
    EXPECT_EQ(manager.getDrawList().front(), second);
    EXPECT_EQ(manager.getCloudVertexEnd(), 4);
}

// While visible, a puff's moving state lies in the manager's array; it takes it back, as moved, when it
// is hidden, taken out or outlives the manager, and goes on moving on its own.
TEST_F(CloudManagerTest, APuffKeepsItsMovedStateWhenItLeavesTheManagersArray) {
    enum class Leave { Hidden, Removed, ManagerGone };
    for (Leave leave : {Leave::Hidden, Leave::Removed, Leave::ManagerGone}) {
        // Declared outside the inner block so that this reference keeps the puff alive when the
        // manager is destroyed at the block's end.
        ref_ptr<CloudBuffy> puff;
        {
            CloudManager manager;
            puff = addPuff(manager, 0, -1000);
            puff->setVelocity(Point3D(5.0f, 0.0f, 0.0f));
            // A second puff keeps the manager's array in use after the first has left, and
            // accounts for the single draw expected once the first is hidden.
            addPuff(manager, 0, -2000);
            manager.advance(1000.0f / 60.0f);
            manager.updateFromCamera(camera_.get());
            ASSERT_NEAR(puff->getDriftPosition().x, 0.4f, 1e-5f);
            if (leave == Leave::Hidden) {
                puff->setVisible(false);
                manager.updateFromCamera(camera_.get());
                EXPECT_EQ(manager.getDrawList().size(), 1u);
                // A hidden puff neither drifts nor moves.
                manager.advance(1000.0f / 60.0f);
                manager.updateFromCamera(camera_.get());
            } else if (leave == Leave::Removed) {
                EXPECT_TRUE(manager.removeCloud(puff.get()));
                // Time passes for the manager, but the removed puff must stay at 0.4.
                manager.advance(1000.0f / 60.0f);
                manager.updateFromCamera(camera_.get());
            }
        }
        const int which = static_cast<int>(leave);
        // In the ManagerGone case neither branch ran, so the state was handed back by the
        // manager's destruction alone. The expected values are the same for all three ways of
        // leaving.
        EXPECT_NEAR(puff->getDriftPosition().x, 0.4f, 1e-5f) << which;
        EXPECT_NEAR(puff->getPosition().x, 0.4f, 1e-5f) << which;
        EXPECT_NEAR(puff->getBounds().GetCenter().z, -1000.0f, 1e-3f) << which;
        EXPECT_FLOAT_EQ(puff->getSize(), 100.0f) << which;
        // A step of 1 equals one sixtieth of a second in the manager: another 0.4 on top of the
        // 0.4 kept. A restored position without its velocity would stop short of 0.8.
        puff->drift(1.0f);
        puff->move();
        EXPECT_NEAR(puff->getPosition().x, 0.8f, 1e-5f) << which;
        // The box reaches one size beyond the position, 0.8 + 100, so it must have followed the
        // move.
        EXPECT_NEAR(puff->getBounds().GetMax().x, 100.8f, 1e-3f) << which;
    }
}

// The camera update moves many puffs at once where they lie; each must come out exactly as its own
// move leaves a twin: wrapped, faded, swollen, lit and bounded alike, and culled by the same box.
TEST_F(CloudManagerTest, TheCameraUpdateMovesEveryPuffExactlyAsItsOwnMove) {
    environment_.setBadWeatherFactor(0.37f);
    // The twins are moved with this direction and the same factor 0.37; a different value in
    // either place would make the shades differ for reasons other than the move.
    const Point3D light = environment_.GetSunLightDirectionDynamic();
    CloudManager manager;
    std::vector<ref_ptr<CloudBuffy>> twins;
    // Eleven is not a multiple of 2, 4 or 8, so a loop that works in such groups also has to
    // handle a remainder.
    for (int k = 0; k < 11; ++k) {
        const float f = static_cast<float>(k);
        CloudBuffy* puff = new CloudBuffy(10 + k % 6);
        puff->setPosition(Point3D(-900.0f + 170.0f * f, 40.0f * f - 200.0f, -700.0f - 310.0f * f));
        puff->setCenter(Point3D(-850.0f + 150.0f * f, 10.0f, -650.0f - 300.0f * f));
        puff->setSize(60.0f + 13.0f * f);
        puff->setScale(1.0f + 0.1f * f);
        // Some past the wrap, some fading outside it (both out of view), the rest where they were made.
        const float drift_x = k % 3 == 0 ? 6000.5f + 40.0f * f : (k % 3 == 1 ? -6100.0f - 60.0f * f : 0.0f);
        if (drift_x != 0.0f) puff->setDriftPosition(Point3D(drift_x, 10.0f * f, -1000.0f - 10.0f * f));
        puff->setVisible(true);
        manager.addCloud(puff);

        // The twin never joins a manager. Its state is copied before the camera update, since that
        // call moves the puff. Its tile differs on purpose of the comparison: moving must not
        // depend on it.
        ref_ptr<CloudBuffy> twin(new CloudBuffy(3));
        twin->setPosition(puff->getPosition());
        twin->setCenter(Point3D(-850.0f + 150.0f * f, 10.0f, -650.0f - 300.0f * f));
        twin->setSize(puff->getSize());
        twin->setScale(puff->getScale());
        twin->setDriftPosition(puff->getDriftPosition());
        twins.push_back(twin);
    }
    manager.updateFromCamera(camera_.get());
    size_t drawn = 0, lit = 0;
    for (size_t k = 0; k < twins.size(); ++k) {
        CloudBuffy& twin = *twins[k];
        // No time was advanced, so the twin needs just this move and no drift to catch up with its
        // puff.
        twin.moveIn(light, 0.37f);
        const Cloud& puff = *manager.getClouds()[k];
        // Exact equality, not a tolerance: a change in rounding or in the order of operations
        // between the two code paths fails here.
        EXPECT_EQ(puff.getPosition().x, twin.getPosition().x) << k;
        EXPECT_EQ(puff.getPosition().y, twin.getPosition().y) << k;
        EXPECT_EQ(puff.getPosition().z, twin.getPosition().z) << k;
        EXPECT_TRUE(puff.getBounds() == twin.getBounds()) << k;
        EXPECT_EQ(puff.getShade(), twin.getShade()) << k;
        EXPECT_EQ(puff.getDistanceFade(), twin.getDistanceFade()) << k;
        EXPECT_EQ(puff.getSize(), twin.getSize()) << k;
        EXPECT_EQ(puff.getScale(), twin.getScale()) << k;
        const bool seen = camera_->AABBInFrustum(twin.getBounds()) != AbstractCamera::CULL_OUTSIDE;
        const auto& list = manager.getDrawList();
        // getClouds keeps the order of adding, so k pairs puff and twin, but the draw list is
        // sorted by distance and has to be searched by address.
        EXPECT_EQ(std::find(list.begin(), list.end(), &puff) != list.end(), seen) << k;
        drawn += seen ? 1 : 0;
        lit += twin.getShade() > 0.875f ? 1 : 0;
    }
    // Some puffs face the sun, some are drawn and some are not.
    EXPECT_GT(lit, 0u);
    // With the membership checks above, equal sizes also rule out duplicate entries. The remaining
    // checks make sure that the lit, drawn and culled cases all occurred.
    EXPECT_EQ(manager.getDrawList().size(), drawn);
    EXPECT_GT(drawn, 0u);
    EXPECT_LT(drawn, twins.size());
}

TEST_F(CloudManagerTest, RemovingACloudNotHeldChangesNothing) {
    CloudManager manager;
    CloudBuffy* puff = addPuff(manager, 0, -1000);
    // Built just like the held puff, so a match has to go by identity and not by content.
    ref_ptr<CloudBuffy> stranger(new CloudBuffy(3));
    EXPECT_FALSE(manager.removeCloud(stranger.get()));
    ref_ptr<CloudLayer> sheet(new CloudLayer(4));
    EXPECT_FALSE(manager.removeLayer(sheet.get()));
    EXPECT_EQ(manager.getClouds().size(), 1u);
    EXPECT_TRUE(manager.removeCloud(puff));
    EXPECT_TRUE(manager.getClouds().empty());
}

}  // namespace

namespace {

// The two renderers are static pointers tied to a manager's lifetime: set while one exists and
// null again after it is destroyed. The inner block ends that lifetime before the last two checks.
TEST(CloudRendererTest, TheManagerOwnsTwoSilentRenderersWhileNoCloudEffectIsRegistered) {
    {
        CloudManager manager;
        ASSERT_NE(CloudManager::buffy_renderer_, nullptr);
        ASSERT_NE(CloudManager::layer_renderer_, nullptr);
        EXPECT_EQ(CloudManager::buffy_renderer_->getEffect(), nullptr);
        EXPECT_EQ(CloudManager::layer_renderer_->getEffect(), nullptr);
        EXPECT_FALSE(CloudManager::buffy_renderer_->getParams().IsSet(EffectParams::TEXTURE_PARAM_0));
        // Nothing to draw with: the ranges are skipped.
        manager.render();
        // An empty range given directly to a renderer without an effect must also return without
        // drawing.
        CloudManager::buffy_renderer_->render(0, 0);
    }
    EXPECT_EQ(CloudManager::buffy_renderer_, nullptr);
    EXPECT_EQ(CloudManager::layer_renderer_, nullptr);
}

}  // namespace
