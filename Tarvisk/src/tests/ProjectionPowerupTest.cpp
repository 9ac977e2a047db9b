// The projection power-up: not consumed by a pick, gone only after a shot's
// effects have run, its visibility following its asset instance, and a box
// that grows with its scale.
#include <gtest/gtest.h>

#include "Asset/AssetInstance.h"
#include "Tarvisk/powerups/ProjectionPowerup.h"

namespace {

ref_ptr<ProjectionPowerup> projection(ref_ptr<AssetInstance>& instance) {
    matrix_t pose;
    pose.setTrans(2.0f, 0.0f, 0.0f);
    instance = ref_ptr<AssetInstance>(new AssetInstance({}, pose, "projection"));
    instance->setVisible(true, false);
    return ref_ptr<ProjectionPowerup>(new ProjectionPowerup(instance));
}

TEST(ProjectionPowerupTest, APickCelebratesAndLeavesItThere) {
    ref_ptr<AssetInstance> instance;
    ref_ptr<ProjectionPowerup> p = projection(instance);
    EXPECT_EQ(p->getType(), PowerUp::PT_PROJECTION);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(p->pick(nullptr)) << frame;
        p->update(16.0f);
        EXPECT_TRUE(p->isVisible());
    }
    EXPECT_EQ(p->getRespawnTimer(), 0.0f) << "no respawn count-down";
}

// Without "shot" effects there is nothing to run out, so it stays.
TEST(ProjectionPowerupTest, AShotWithoutShotEffectsLeavesItVisible) {
    ref_ptr<AssetInstance> instance;
    ref_ptr<ProjectionPowerup> p = projection(instance);
    EXPECT_TRUE(p->shot(nullptr));
    p->update(16.0f);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->numShotEffects(), 0u);
}

TEST(ProjectionPowerupTest, ItsVisibilityFollowsItsAssetInstance) {
    ref_ptr<AssetInstance> instance;
    ref_ptr<ProjectionPowerup> p = projection(instance);
    p->setVisible(false);
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(instance->readFlag(AssetInstance::AIF_VISIBLE)) << "hiding disables the instance";
    p->update(16.0f);
    EXPECT_FALSE(p->isVisible());
    // The level's event graph shows the instance again: the power-up follows on its next update, without fade-in.
    instance->setVisible(true, false);
    p->update(16.0f);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->numFadeInEffects(), 0u);
    p->setVisible(true);
    EXPECT_TRUE(instance->readFlag(AssetInstance::AIF_VISIBLE));
}

TEST(ProjectionPowerupTest, ItsBoxGrowsWithItsScale) {
    ref_ptr<AssetInstance> instance;
    ref_ptr<ProjectionPowerup> p = projection(instance);
    p->setScale(4.0f);
    p->update(16.0f);
    const AABB& b = p->getBounds();
    EXPECT_FLOAT_EQ(b.GetMin().x, 1.0f);
    EXPECT_FLOAT_EQ(b.GetMax().x, 3.0f);
    EXPECT_FLOAT_EQ(b.GetMin().y, -0.4f);
    EXPECT_FLOAT_EQ(b.GetMax().y, 3.6f);
    EXPECT_FLOAT_EQ(b.GetMax().z, 1.0f);
}

}  // namespace
