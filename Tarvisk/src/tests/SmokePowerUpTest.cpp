// The smoke power-up: the trigger it finds in a node container of the level's
// event scene, fired by a pick, and the nodes of other types it leaves alone.
#include <gtest/gtest.h>

#include "Asset/AssetInstance.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/NodeContainer.h"
#include "Scene/SourceNodeInfo.h"
#include "Scene/TriggerSphere.h"
#include "Tarvisk/powerups/SmokePowerUp.h"
#include "TestSupport/LogCapture.h"

namespace {

class SmokePowerUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ref_ptr<EventModule>(new EventModule());
        module_->Init("");
    }
    void TearDown() override { module_ = nullptr; }

    // A container in the level scene holding a sphere trigger of the given name.
    NodeContainer* container(const std::string& name, const std::string& trigger) {
        auto* holder = static_cast<NodeContainer*>(module_->createNode(NodeContainer::kTypeName));
        holder->setName(name);
        AbstractEventNode* sphere = module_->createNode(TriggerSphere::kTypeName);
        sphere->setName(trigger);
        // The sphere goes into the container's own scene and not into the level scene, so it can
        // be reached only by looking inside the container.
        holder->getNodeContainer().addNode(sphere, false);
        module_->addNode(holder, EventModule::SCENE_LEVEL);
        return holder;
    }
    static ref_ptr<SmokePowerUp> smoke() {
        // The asset instance has an empty list of assets, which is enough for a power-up that is
        // never drawn. The last argument is the duration.
        return ref_ptr<SmokePowerUp>(
            new SmokePowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, matrix_t(), "smoke")), 5.0f));
    }

    ref_ptr<EventModule> module_;
};

TEST_F(SmokePowerUpTest, APickFiresTheContainersTriggerAndTurretMinusOneHidesNoLabels) {
    NodeContainer* holder = container("SmokeContainer", "SmokeTrigger");
    ref_ptr<SmokePowerUp> p = smoke();
    // The container is already in the level scene, so the trigger is found as soon as the names
    // are set, before a pick.
    p->setSmokeParams("SmokeContainer", "SmokeTrigger", SmokePowerUp::kNoTurret);
    AbstractEventNode* trigger = holder->getNodeContainer().getNodeByName("SmokeTrigger");
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(p->getTriggerNode(), trigger);
    EXPECT_TRUE(holder->isMerged());
    // The trigger is switched off first, so that being active afterwards can come only from the
    // pick. The pick is accepted without a player and hides the power-up.
    trigger->setActive(false, SourceNodeInfo());
    EXPECT_TRUE(p->pick(nullptr));
    EXPECT_TRUE(trigger->isActive());
    EXPECT_FALSE(p->isVisible());
}

TEST_F(SmokePowerUpTest, ANameOfAnotherNodeTypeOrNoNodeFiresNothing) {
    LogCapture log;
    AbstractEventNode* sphere = module_->createNode(TriggerSphere::kTypeName);
    sphere->setName("NotAContainer");
    module_->addNode(sphere, EventModule::SCENE_LEVEL);
    container("SmokeContainer", "SmokeTrigger");
    struct Case {
        const char* container;
        const char* trigger;
    };
    // Three ways to miss: the first name belongs to a sphere and not a container, the second to no
    // node, and the third container exists but holds no trigger of that name.
    const Case cases[] = {{"NotAContainer", "SmokeTrigger"}, {"Missing", "SmokeTrigger"}, {"SmokeContainer", "Nope"}};
    for (const Case& c : cases) {
        ref_ptr<SmokePowerUp> p = smoke();
        p->setSmokeParams(c.container, c.trigger, 4);
        EXPECT_EQ(p->getTriggerNode(), nullptr) << c.container << " " << c.trigger;
        // The sphere starts each case inactive. If a node of the wrong type were taken for the
        // target, the pick would switch it on and the check below would see it.
        sphere->setActive(false, SourceNodeInfo());
        // Each pick tries again and fires nothing; no turret manager, so no labels either.
        EXPECT_TRUE(p->pick(nullptr));
        EXPECT_EQ(p->getTriggerNode(), nullptr);
        EXPECT_FALSE(sphere->isActive());
    }
}

TEST(SmokePowerUpAloneTest, WithoutAnEventModuleThereIsNothingToFire) {
    ref_ptr<SmokePowerUp> p(new SmokePowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, matrix_t(), "s")), 2.0f));
    // With no module to search, the names find nothing, but the turret number is kept as given,
    // even one as large as 99999. The pick still succeeds.
    p->setSmokeParams("SmokeContainer", "SmokeTrigger", 99999);
    EXPECT_EQ(p->getTriggerNode(), nullptr);
    EXPECT_EQ(p->getTurretId(), 99999);
    EXPECT_FLOAT_EQ(p->getDuration(), 2.0f);
    EXPECT_TRUE(p->pick(nullptr));
}

}  // namespace
