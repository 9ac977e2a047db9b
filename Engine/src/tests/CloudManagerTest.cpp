// The cloud model: puff and sheet movement, their vertices, the weather's
// fades and the manager's per-camera cull, sort and buffer limit.
#include <gtest/gtest.h>

#include <cmath>

#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/Effect.h"
#include "Engine/cameras/PositionCamera.h"
#include "Engine/environment/Cloud.h"
#include "Engine/environment/CloudManager.h"
#include "Engine/environment/CloudRenderer.h"
#include "Engine/environment/Environment.h"

namespace {

// Shared scene for the cloud tests: an environment whose weather factor drives the manager, and a
// camera at the origin looking down negative z. Most tests place clouds at negative z and read the
// manager's draw list or vertex counts after a camera update.
class CloudManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The brightness is a static shared by all clouds, and a weather update writes it. It is
        // therefore reset before and after each test, or the dimming of one test would leak into
        // the next.
        Cloud::brightness_ = 1.0f;
        camera_->LookAt(Point3D(0, 0, 0), Point3D(0, 0, -10));
        // With a 90 degree view from the origin, a point at depth d is in view while its sideways
        // offset is below d. Puffs at z = -1000 and x = 10 are thus well inside it.
        camera_->setFOV(90.0f);
        camera_->CalculateFrustum(1.0f);
        Effect::setEffectType(static_cast<Effect::TechniqueType>(0));
    }
    void TearDown() override { Cloud::brightness_ = 1.0f; }

    // A visible puff of the given fade group, straight ahead of the camera.
    CloudBuffy* addPuff(CloudManager& manager, float x, float z, int group = -1) {
        // The returned pointer does not keep the puff alive. A test that needs the puff after its
        // removal, or after the manager's end, must hold it in a ref_ptr.
        CloudBuffy* puff = new CloudBuffy(3);
        puff->setPosition(Point3D(x, 0.0f, z));
        puff->setCenter(puff->getPosition());
        puff->setFadeGroup(group);
        // Set by hand so that tests which skip the weather update still get the puff drawn. With
        // the default group -1 it also stays visible through a weather update.
        puff->setVisible(true);
        manager.addCloud(puff);
        return puff;
    }
    // The sheets share one place in x and z and differ only in height, the value the manager
    // orders them by.
    CloudLayer* addLayer(CloudManager& manager, float y) {
        CloudLayer* layer = new CloudLayer(4);
        layer->setPosition(Point3D(0.0f, y, -1000.0f));
        layer->setSize(100.0f);
        manager.addLayer(layer);
        return layer;
    }

    // No manager is handed this object, yet its bad weather factor changes their results. As a
    // fixture member it outlives the managers, which are locals of the test bodies.
    Environment environment_;
    ref_ptr<PositionCamera> camera_{new PositionCamera(Point3D(0.0f, 0.0f, 0.0f))};
};

TEST_F(CloudManagerTest, APuffPastTheWrapReappearsBehindAndFadesOutsideIt) {
    struct Case {
        float drift_x, wrapped_x, fade;
    };
    // The wrap subtracts 12000 once x passes 6000: 6001 becomes -5999, still at full fade. Below
    // -6000 the fade falls to zero over 750 units, so -6375 gives (6750 - 6375) / 750 = 0.5.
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

TEST_F(CloudManagerTest, ASheetPastTwentyThousandJumpsBackByFortyThousandAndItsWidth) {
    ref_ptr<CloudLayer> layer(new CloudLayer(4));
    layer->setSize(5000.0f);
    // Exactly 20000 is still inside, as the limit must be passed before the sheet jumps. One unit
    // more moves it by 40000 plus the 10000 width of its bounds: 20001 - 50000 = -29999.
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
    // Opacity rises linearly from 0 at -3.5 to 1 at -3, so -3.25 gives 0.5. The factor is used
    // raw, negative values included. The 0.5 case must stay last, because the brightness check
    // after the loop relies on it: 1 - 0.5 x 0.5 = 0.75.
    const float cases[][2] = {{-3.0f, 1.0f}, {-3.5f, 0.0f}, {-3.25f, 0.5f}, {-4.0f, 0.0f}, {0.5f, 1.0f}};
    for (const auto& c : cases) {
        environment_.setBadWeatherFactor(c[0]);
        manager.updateWeather();
        EXPECT_NEAR(layer->getOpacity(), c[1], 1e-6f) << c[0];
    }
    EXPECT_FLOAT_EQ(Cloud::brightness_, 1.0f - 0.5f * 0.5f);
}

TEST_F(CloudManagerTest, FadeGroupsFollowTheirTrapezoids) {
    CloudManager manager;
    CloudBuffy* even = addPuff(manager, 0, -1000, 0);
    CloudBuffy* cirro = addPuff(manager, 0, -1000, 5);
    CloudBuffy* strato = addPuff(manager, 0, -1000, 4);
    // Each group has its own start on the weather scale and a span of 2.2. It rises over the first
    // fifth, holds 1, and falls over the last fifth. At -1.9 group 0, starting at -2, is at 0.1 /
    // 2.2 = 0.045, giving 5 x 0.045 = 0.23. Group 5, starting at -3, is at 1.1 / 2.2 = 0.5, on the
    // plateau.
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
    // Here -0.89 lies 2.11 past the start at -3, a fraction of 0.959. That is 0.159 into the
    // falling fifth, so the value is 1 - 5 x 0.159, about 0.20.
    EXPECT_NEAR(cirro->getWeatherVisibility(), 1.0f - 5.0f * ((2.11f / 2.2f) - 0.8f), 1e-4f);
}

TEST_F(CloudManagerTest, WithoutCloudsOrSheetsTheWeatherUpdateChangesNothing) {
    CloudManager manager;
    // A value the update would not produce itself: at factor 1 the brightness formula of the sheet
    // test would give 0.5, so an unchanged 0.7 shows that nothing was written.
    Cloud::brightness_ = 0.7f;
    environment_.setBadWeatherFactor(1.0f);
    manager.updateWeather();
    EXPECT_EQ(Cloud::brightness_, 0.7f);
}

TEST_F(CloudManagerTest, LargeAltocumulusIsNeverDrawn) {
    CloudManager manager;
    CloudBuffy* large = addPuff(manager, 0, -1000, 3);
    // The helper makes each puff visible, so this one is hidden again first; the loop then checks
    // that no weather update brings it back.
    large->setVisible(false);
    CloudBuffy* cumulus = addPuff(manager, 0, -1000, 0);
    for (float r : {-1.0f, 0.0f, 0.5f, 1.0f}) {
        environment_.setBadWeatherFactor(r);
        manager.updateWeather();
        manager.updateFromCamera(camera_.get());
        for (const Cloud* c : manager.getDrawList()) EXPECT_NE(c, large) << r;
    }
    // The loop alone would also pass with an empty draw list. At -1 group 0 is on its plateau (1 /
    // 2.2 = 0.45), so the list must hold exactly the other puff.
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
    // Four vertices a puff for the two that survive the cull, with no sheets in front of them.
    EXPECT_EQ(manager.getCloudVertexEnd(), 8);
}

TEST_F(CloudManagerTest, TwentySixSheetsLeaveRoomFor1224Puffs) {
    CloudManager manager;
    for (int k = 0; k < 26; ++k) addLayer(manager, static_cast<float>(k));
    // Every puff lies within 150 units of the axis at a depth of 2000 or more, so the view culls
    // none and only the buffer limits the count. Sheets go first with 26 x 4 = 104 vertices, and
    // 1224 x 4 = 4896 more fill it to 5000.
    for (int k = 0; k < 1500; ++k) addPuff(manager, static_cast<float>(k % 30) * 10.0f - 150.0f, -2000.0f - k);
    manager.updateFromCamera(camera_.get());
    EXPECT_EQ(manager.getLayerVertexCount(), 104);
    EXPECT_EQ((manager.getCloudVertexEnd() - manager.getLayerVertexCount()) / 4, 1224);
    // Highest sheet first.
    EXPECT_FLOAT_EQ(manager.getLayers().front()->getPosition().y, 25.0f);
}

TEST_F(CloudManagerTest, SheetsStopAtTheEndOfTheBufferToo) {
    CloudManager manager;
    // 1300 sheets would need 5200 vertices, more than the buffer holds. The sheets fill it to the
    // end, so the puff gets no room and both ends coincide.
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
    // One advance stands for one frame, however many cameras are updated after it. The second
    // camera update and the refill must not drift the puff again, so it has moved 5 x 0.08 = 0.4.
    manager.advance(1000.0f / 60.0f);
    manager.updateFromCamera(camera_.get());
    manager.updateFromCamera(camera_.get());
    manager.refill();
    EXPECT_NEAR(puff->getDriftPosition().x, 5.0f * 0.08f, 1e-5f);
    // A frame twice as long drifts twice as far: 0.4 + 0.8 = 1.2, three times the first step.
    manager.advance(2000.0f / 60.0f);
    manager.updateFromCamera(camera_.get());
    EXPECT_NEAR(puff->getDriftPosition().x, 3.0f * 5.0f * 0.08f, 1e-5f);
    // Bad weather drives them faster.
    environment_.setBadWeatherFactor(1.0f);
    manager.advance(1000.0f / 60.0f);
    manager.updateFromCamera(camera_.get());
    // At factor 1 the step per unit of velocity is 0.78 instead of 0.08, so the puff goes from 1.2
    // to 1.2 + 3.9 = 5.1. No weather update is needed for this.
    EXPECT_NEAR(puff->getDriftPosition().x, 1.2f + 5.0f * 0.78f, 1e-4f);
}

TEST_F(CloudManagerTest, APuffsQuadFacesTheCameraWithItsAtlasCell) {
    CloudManager manager;
    CloudBuffy* puff = addPuff(manager, 10, -1000);
    puff->setOpacity(0.5f);
    manager.updateFromCamera(camera_.get());
    const std::vector<float>& v = manager.getWrittenVertices();
    const float h = 100.0f;
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    // The cell is a quarter of the atlas wide and high. Its u runs against the corner's x, so the
    // left corners take 1.0 and the right ones 0.75.
    const float uv[4][2] = {{1.0f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.0f}, {1.0f, 0.0f}};
    for (int k = 0; k < 4; ++k) {
        // A vertex is 11 floats. All four repeat the puff's centre at the start, and only the
        // offsets at 3 and 4 spread them into a quad.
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
    manager.updateWeather();
    manager.updateFromCamera(camera_.get());
    ASSERT_EQ(manager.getDrawList().size(), 2u);

    second->setVisible(false);
    manager.updateFromCamera(camera_.get());
    ASSERT_EQ(manager.getDrawList().size(), 1u);
    EXPECT_EQ(manager.getDrawList().front(), first);

    second->setVisible(true);
    // Added with no weather update in between, and farther than the others, so it must come first
    // in the list.
    CloudBuffy* third = addPuff(manager, 0, -3000);
    manager.updateFromCamera(camera_.get());
    ASSERT_EQ(manager.getDrawList().size(), 3u);
    EXPECT_EQ(manager.getDrawList().front(), third);

    // After these removals the two pointers must not be followed, as the test holds no reference
    // of its own; only the remaining puff is compared.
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
        // Declared outside the inner scope so that the puff survives the manager, whose
        // destruction at the end of that scope is the third way of leaving.
        ref_ptr<CloudBuffy> puff;
        {
            CloudManager manager;
            puff = addPuff(manager, 0, -1000);
            puff->setVelocity(Point3D(5.0f, 0.0f, 0.0f));
            // A second visible puff, so the first one leaves an array that still holds another.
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
                manager.advance(1000.0f / 60.0f);
                manager.updateFromCamera(camera_.get());
            }
        }
        const int which = static_cast<int>(leave);
        EXPECT_NEAR(puff->getDriftPosition().x, 0.4f, 1e-5f) << which;
        EXPECT_NEAR(puff->getPosition().x, 0.4f, 1e-5f) << which;
        EXPECT_NEAR(puff->getBounds().GetCenter().z, -1000.0f, 1e-3f) << which;
        EXPECT_FLOAT_EQ(puff->getSize(), 100.0f) << which;
        // A drift of 1 equals one sixtieth of a second in the manager: another 5 x 0.08 = 0.4, for
        // 0.8 in all. The bounds must follow, their edge being 0.8 + 100.
        puff->drift(1.0f);
        puff->move();
        EXPECT_NEAR(puff->getPosition().x, 0.8f, 1e-5f) << which;
        EXPECT_NEAR(puff->getBounds().GetMax().x, 100.8f, 1e-3f) << which;
    }
}

TEST_F(CloudManagerTest, RemovingACloudNotHeldChangesNothing) {
    CloudManager manager;
    CloudBuffy* puff = addPuff(manager, 0, -1000);
    ref_ptr<CloudBuffy> stranger(new CloudBuffy(3));
    // The return value tells a cloud that was held from one that was not, and the held puff must
    // survive both failed calls.
    EXPECT_FALSE(manager.removeCloud(stranger.get()));
    ref_ptr<CloudLayer> sheet(new CloudLayer(4));
    EXPECT_FALSE(manager.removeLayer(sheet.get()));
    EXPECT_EQ(manager.getClouds().size(), 1u);
    EXPECT_TRUE(manager.removeCloud(puff));
    EXPECT_TRUE(manager.getClouds().empty());
}

}  // namespace

namespace {

// The renderers are static pointers tied to the manager's life: set while it exists and null again
// after the inner scope ends. Without an effect they must accept draw calls, an empty range
// included, and do nothing.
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
        CloudManager::buffy_renderer_->render(0, 0);
    }
    EXPECT_EQ(CloudManager::buffy_renderer_, nullptr);
    EXPECT_EQ(CloudManager::layer_renderer_, nullptr);
}

}  // namespace
