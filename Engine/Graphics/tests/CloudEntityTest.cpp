// The cloud entity: its generator, the disc test, the generated field and
// how it drives its manager.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <win32/win32_render_rand.h>

#include "Kernel/ref_ptr.h"
#include "Graphics/environment/Cloud.h"
#include "Graphics/environment/CloudEntity.h"
#include "Graphics/environment/CloudManager.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/EnvironmentSettings.h"
#include "Scene/FrameClock.h"

namespace {

// The generator state, puff counter, dirty_ flag and Cloud::brightness_ are static, so a value
// left by one test would reach the next. SetUp and TearDown reset them around each test, and the
// exact random values and counts below hold from these starting points alone.
class CloudEntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        CloudEntity::setGeneratorState(5);
        CloudEntity::setPuffCounter(0);
        CloudEntity::dirty_ = 1;
        crt_render_srand(1);
    }
    void TearDown() override {
        CloudEntity::setGeneratorState(5);
        CloudEntity::setPuffCounter(0);
        CloudEntity::dirty_ = 1;
        // SetUp does not set the brightness, so a test that applies bad weather relies on this
        // line to undo it.
        Cloud::brightness_ = 1.0f;
    }

    // A group without clouds gets no key, so comparing whole maps also catches an unexpected
    // group.
    static std::map<int, int> countByGroup(const CloudManager& manager) {
        std::map<int, int> counts;
        for (const Cloud* c : manager.getClouds()) ++counts[c->getFadeGroup()];
        return counts;
    }

    // Declared before entity_, so the environment is constructed first and destroyed last. Both
    // exist before SetUp runs, so the seeds set there come after the entity's constructor.
    Environment environment_;
    ref_ptr<CloudEntity> entity_{new CloudEntity()};
};

TEST_F(CloudEntityTest, ANewEntityIsCurrentWithAZeroedDensityTable) {
    EXPECT_EQ(CloudEntity::current(), entity_.get());
    EXPECT_STREQ(entity_->GetType(), "CloudEntity");
    EXPECT_EQ(entity_->getName(), "CloudEntity");
    EXPECT_EQ(entity_->GetRenderStage(), 7);
    for (int k = 0; k < CloudEntity::kDensityValues; ++k) ASSERT_EQ(entity_->getDensityTable()[k], 0.0f) << k;
    // Without Init no altocumulus grid is generated.
    entity_->generateClouds(1300.0f);
    EXPECT_EQ(countByGroup(*entity_->getManager()).count(2), 0u);
    // Init fills the table from the runtime's rand. Seeding with 1 before Init and again after it
    // makes the next draw equal the one behind entry 0, which is that draw divided by 32767.
    crt_render_srand(1);
    entity_->Init("");
    crt_render_srand(1);
    const float first = static_cast<float>(crt_render_rand()) / 32767.0f;
    EXPECT_FLOAT_EQ(entity_->getDensityTable()[0], first);
}

// From state 5: 5 * 16807 = 84035, then 84035 * 16807 = 1412376245, which still fits. The third
// product, 23737807549715, exceeds 32 bits and leaves 3818272019 modulo 2^32.
TEST_F(CloudEntityTest, TheGeneratorMultipliesBy16807WrappingAt32Bits) {
    EXPECT_EQ(CloudEntity::nextRandom(), 84035u);
    EXPECT_EQ(CloudEntity::nextRandom(), 1412376245u);
    EXPECT_EQ(CloudEntity::nextRandom(), 3818272019u);
}

TEST_F(CloudEntityTest, TheDiscDistanceIsSlightlyShortOfTheTrueLength) {
    const float cases[][2] = {{3, 4}, {160, 0}, {-320, 160}, {1000, 1000}, {0.5f, 0.25f}};
    for (const auto& c : cases) {
        const float truth = std::hypot(c[0], c[1]);
        // The rough reciprocal underestimates, by under 2%, so borderline points fall inside.
        const float d = CloudEntity::discDistance(c[0], c[1]);
        EXPECT_LE(d, truth) << c[0] << "," << c[1];
        EXPECT_GE(d, 0.98f * truth) << c[0] << "," << c[1];
    }
}

TEST_F(CloudEntityTest, TheFieldAtHeight1300HasItsFadeGroups) {
    entity_->Init("");
    entity_->generateClouds(1300.0f);
    const CloudManager* manager = entity_->getManager();
    ASSERT_NE(manager, nullptr);
    // Golden counts of the generator from state 5 and the runtime's rand from seed 1.
    // The cirrostratus discs (radius size - 640) are too small for any puff.
    const std::map<int, int> golden = {{0, 25}, {1, 25}, {2, 908}, {3, 260}, {4, 5}};
    EXPECT_EQ(countByGroup(*manager), golden);
    EXPECT_EQ(manager->getLayers().size(), 26u);
    EXPECT_EQ(manager->getSizeThreshold(), 480.0f);
    EXPECT_EQ(entity_->getBaseHeight(), 1300.0f);
    for (const Cloud* c : manager->getClouds()) {
        ASSERT_EQ(c->getSecondParameter(), 0.0f);
        if (c->getFadeGroup() == 3) {
            EXPECT_FLOAT_EQ(c->getOpacity(), 0.7f);
        }
    }
}

TEST_F(CloudEntityTest, TheSameHeightKeepsTheFieldAndTheSequenceContinues) {
    entity_->Init("");
    entity_->setCloudBaseHeight(1300.0f);
    // The pointer is later compared but not followed once the height changes; the count and
    // position are copied out now because the field is about to be replaced.
    const CloudManager* first = entity_->getManager();
    const size_t count = first->getClouds().size();
    const Point3D p = first->getClouds()[10]->getPosition();
    entity_->setCloudBaseHeight(1300.0f);
    EXPECT_EQ(entity_->getManager(), first);
    entity_->setCloudBaseHeight(1500.0f);
    entity_->setCloudBaseHeight(1300.0f);
    const CloudManager* third = entity_->getManager();
    // One difference, in count or in position, is enough. The size check comes first, so cloud 10
    // is read only when the count matches the first field.
    EXPECT_FALSE(third->getClouds().size() == count && third->getClouds()[10]->getPosition().compare(p));
}

TEST_F(CloudEntityTest, ClustersBelowTheirBaseRadiusHaveNoBasePuffs) {
    // Generating a field first gives the entity the manager that the two cluster calls add to.
    entity_->generateClouds(1300.0f);
    const size_t before = entity_->getManager()->getClouds().size();
    entity_->generateCumulusCloud(Point3D(0, 0, 0), 100.0f);
    size_t base = 0;
    // New puffs are appended, so starting at the old size leaves the field's own puffs out of the
    // count.
    for (size_t k = before; k < entity_->getManager()->getClouds().size(); ++k)
        if (entity_->getManager()->getClouds()[k]->getTile() == 3) ++base;
    EXPECT_EQ(base, 0u);
    EXPECT_GT(entity_->getManager()->getClouds().size(), before);
    const size_t tops = entity_->getManager()->getClouds().size();
    entity_->generateCumulusCloud(Point3D(0, 0, 0), -1.0f);
    EXPECT_EQ(entity_->getManager()->getClouds().size(), tops);
}

TEST_F(CloudEntityTest, TheFrameMoveAppliesTheWeatherOnceAfterAChange) {
    entity_->generateClouds(1300.0f);
    environment_.setBadWeatherFactor(0.5f);
    entity_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(CloudEntity::dirty_, 0);
    EXPECT_FLOAT_EQ(Cloud::brightness_, 0.75f);
    // Setting the factor does not raise dirty_ again, so the second frame move keeps the 0.75 that
    // came from 1 - 0.5 * 0.5.
    environment_.setBadWeatherFactor(1.0f);
    entity_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_FLOAT_EQ(Cloud::brightness_, 0.75f);
}

TEST_F(CloudEntityTest, TheEnvironmentsWeatherSetsTheCloudHeight) {
    EnvironmentSettings settings;
    settings.CloudHeight = 1800.0f;
    // The entity is not handed to the environment here; the height has to reach it from the
    // settings call alone.
    environment_.setEnvironmentSettings(settings);
    EXPECT_EQ(entity_->getBaseHeight(), 1800.0f);
    ASSERT_NE(entity_->getManager(), nullptr);
}

}  // namespace
