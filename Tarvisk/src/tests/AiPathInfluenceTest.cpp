/*
 * Checks how an asset on the track opens or closes an AI path. A listener turns component
 * parameters into path switches and hands those near enough to a path over to it; the path then
 * takes the switch's state into account when asked whether it is open. The fixture holds the map,
 * the listener and the instances that carry the components, so a test places switches, calls
 * processPathMap and reads the influence count and index off the path. A switch takes up a change
 * of health in onFrameMove, so the tests call that after creating one and after a hit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetInstance.h"
#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ByteReader.h"
#include "Korvane/components/AssetBullet.h"
#include "Korvane/components/HealthComponentListener.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/players/ai/AiPathInfluenceListener.h"
#include "Tarvisk/players/ai/AiPathMap.h"

namespace {

// A health target without animations, on no instance yet.
HealthComponent* healthOf(float health) { return new HealthComponent(health, 20.0f, nullptr, nullptr, false); }

// Sets the translation elements alone; the rest stays as the constructor of matrix_t leaves it.
matrix_t at(float x, float y, float z) {
    matrix_t pose;
    pose.m[12] = x;
    pose.m[13] = y;
    pose.m[14] = z;
    return pose;
}

void expectAt(const Point3D& p, float x, float y, float z) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

class AiPathInfluenceTest : public ::testing::Test {
protected:
    // The listener drops its references to the switches before the instances that carry them are
    // released.
    void TearDown() override {
        listener_ = nullptr;
        instances_.clear();
    }
    // Paths from their points, in order.
    void makeMap(const std::vector<std::pair<std::string, std::vector<Point3D>>>& paths) {
        for (const auto& [name, points] : paths) {
            map_.getPathManager().createPath(name);
            for (const Point3D& p : points) map_.getPathManager().getPath(name)->addControlPoint(p, 0.0f, "");
        }
        // Builds the AI paths from the manager's paths, so it has to follow the last added point.
        map_.readPathManager();
    }
    // A switch of default parameters on a new instance at the position.
    ref_ptr<AiPathInfluenceAsset> switchAt(const Point3D& p, const ComponentParamList& params = {},
                                           AssetComponent* health = nullptr) {
        ref_ptr<AssetInstance> instance(new AssetInstance(nullptr, at(p.x, p.y, p.z), "g"));
        if (health) instance->addComponent(health);
        ByteReader none;
        EXPECT_TRUE(listener_->onCreateComponent(instance.get(), params, none, 0));
        instances_.push_back(instance);
        // Creation reports just success, so the newest list entry is taken as the result. A
        // component of another type joins no list: the result is then an earlier switch, or null
        // if the list is empty.
        return listener_->getAllPathSwitches().empty() ? nullptr : listener_->getAllPathSwitches().back();
    }

    AiPathMap map_;
    ref_ptr<AiPathInfluenceListener> listener_{new AiPathInfluenceListener()};
    std::vector<ref_ptr<AssetInstance>> instances_;
};

// The default radius is 3, measured in the xz plane to the segment that ends at a node. The switch
// at x 5, z 2.9 is 2.9 from the first segment of path a and about 5.8 from the second, hence count
// 1 and index 1. The paths lie 100 apart, so no switch reaches two of them.
TEST_F(AiPathInfluenceTest, ASwitchRegistersOnlyStrictlyInsideItsRadiusAndHeightDoesNotCount) {
    makeMap({{"a", {Point3D(0, 0, 0), Point3D(10, 0, 0), Point3D(20, 0, 0)}},
             {"b", {Point3D(0, 0, 100), Point3D(10, 0, 100)}},
             {"c", {Point3D(0, 0, 200), Point3D(10, 0, 200)}}});
    switchAt(Point3D(5, 0, 2.9f));
    switchAt(Point3D(5, 0, 103.0f));
    switchAt(Point3D(5, 40, 202.0f));
    listener_->processPathMap(map_);
    EXPECT_EQ(map_.getAiPathFromName("a")->getInfluenceCount(), 1u) << "2.9 beside the segment";
    EXPECT_EQ(map_.getAiPathFromName("a")->getInfluenceIndex(), 1);
    EXPECT_EQ(map_.getAiPathFromName("b")->getInfluenceCount(), 0u) << "3.0 is not inside 3";
    EXPECT_EQ(map_.getAiPathFromName("c")->getInfluenceCount(), 1u) << "40 above, 2 beside";
}

// A node stands for the segment from the point before it to its own, so a path of one point has
// nothing to register on, even at distance 0. The switch at (10, 0, 1) is 1 away from both
// segments of path a, yet it counts once and keeps index 2.
TEST_F(AiPathInfluenceTest, TwoNodesOfAPathRegisterASwitchOnceAtTheHigherIndexAndTheFirstPointNever) {
    makeMap({{"a", {Point3D(0, 0, 0), Point3D(10, 0, 0), Point3D(20, 0, 0)}}, {"alone", {Point3D(0, 0, 50)}}});
    switchAt(Point3D(10, 0, 1));  // beside the end of segment 1 and the start of segment 2
    switchAt(Point3D(0, 0, 50));  // on the only point of its path
    listener_->processPathMap(map_);
    EXPECT_EQ(map_.getAiPathFromName("a")->getInfluenceCount(), 1u);
    EXPECT_EQ(map_.getAiPathFromName("a")->getInfluenceIndex(), 2);
    EXPECT_EQ(map_.getAiPathFromName("alone")->getInfluenceCount(), 0u);
}

TEST_F(AiPathInfluenceTest, TheStateFollowsTheHealthTargetAndAnotherSwitchIsNeverTakenForOne) {
    ref_ptr<AiPathInfluenceAsset> bare = switchAt(Point3D());
    bare->onFrameMove(nullptr);
    EXPECT_EQ(bare->getState(), 0) << "no health component: never active";
    EXPECT_EQ(bare->getHealthTarget(), nullptr);

    // A path switch comes first in the instance's list; its type number is the health's.
    ref_ptr<AssetInstance> instance(new AssetInstance(nullptr, at(0, 0, 0), "g"));
    ByteReader none;
    // Made before the health component is added, so this switch has no target; it is here to stand
    // ahead of the health in the component list.
    listener_->onCreateComponent(instance.get(), {}, none, 0);
    HealthComponent* health = healthOf(30.0f);
    instance->addComponent(health);
    // Both switches report COMPONENT_HEALTH, so a search that trusted the type number would stop
    // at the first switch. This one has to pass over it to reach the health.
    listener_->onCreateComponent(instance.get(), {}, none, 0);
    instances_.push_back(instance);
    ref_ptr<AiPathInfluenceAsset> crate = listener_->getAllPathSwitches().back();
    EXPECT_EQ(crate->getHealthTarget(), health);
    EXPECT_EQ(crate->getState(), 0) << "inactive until its first frame move";
    crate->onFrameMove(instance.get());
    EXPECT_EQ(crate->getState(), 1);
    health->setBulletImpact(nullptr);  // no bullet: the health drops to 0 at once
    crate->onFrameMove(instance.get());
    EXPECT_EQ(crate->getState(), 0);
}

TEST_F(AiPathInfluenceTest, ParametersOffsetsAndListsFollowTheDefinition) {
    ref_ptr<AiPathInfluenceAsset> made =
        switchAt(Point3D(1, 2, 3), {{"relative_offset_", "( 1 , 0 , 2 )"}, {"influence_rad", "4.5"}});
    EXPECT_FLOAT_EQ(made->getInfluenceRadius(), 4.5f);
    // The position plus the offset, on an instance without rotation: (1, 2, 3) + (1, 0, 2).
    expectAt(made->getTestPos(), 2, 2, 5);
    EXPECT_TRUE(made->needFrameMove());
    EXPECT_EQ(made->getComponentType(), AssetComponent::COMPONENT_HEALTH);
    EXPECT_STREQ(listener_->getComponentName(), "AiPathInfluence");

    // Rotated a quarter turn about y: its forward row is +x, its sideways row -z.
    ref_ptr<AssetInstance> turned(new AssetInstance(nullptr, at(10, 0, 0), "t"));
    matrix_t pose = turned->getPose();
    pose.m[0] = 0, pose.m[2] = -1, pose.m[8] = 1, pose.m[10] = 0;
    turned->setPose(pose, 0);
    AiPathInfluenceAsset rotated(turned.get(), AI_PATH_INFLUENCE_PATH_SWITCH, Point3D(1, 0, 2), 3.0f);
    // The offset turns with the instance: 1 along the sideways row gives (0, 0, -1), 2 along the
    // forward row gives (2, 0, 0), and the position adds 10 to x.
    expectAt(rotated.getTestPos(), 12, 0, -1);

    LogCapture log;
    ref_ptr<AiPathInfluenceAsset> other = switchAt(Point3D(), {{"influence_type_", "1"}});
    EXPECT_EQ(listener_->getAllPathSwitches().size(), 1u) << "another type joins no list";
    EXPECT_TRUE(log.has({"type 1"}));
    EXPECT_FALSE(instances_.back()->getAllComponents().empty()) << "but its instance carries it";
    EXPECT_FALSE(static_cast<AiPathInfluenceAsset*>(instances_.back()->getAllComponents()[0].get())->needFrameMove());

    switchAt(Point3D());
    // The first instance carries the switch with radius 4.5. With the one just added the list held
    // two, as the type 1 component never joined it.
    EXPECT_TRUE(listener_->onReleaseComponentsFromInstance(instances_[0].get()));
    EXPECT_EQ(listener_->getAllPathSwitches().size(), 1u) << "the released instance's switch left the list";
    listener_->onReleaseComponentsFromLevel();
    EXPECT_TRUE(listener_->getAllPathSwitches().empty());
    switchAt(Point3D());
    EXPECT_EQ(listener_->getAllPathSwitches().size(), 1u) << "the next level collects again";
}

// The yard's crate stands on its closed shortcut: shot away, the shortcut opens.
TEST_F(AiPathInfluenceTest, TheYardCrateOpensTheShortcutWhenShot) {
    createPlainIOEngine();
    const std::string media = std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/";
    AssetDefinitionFile definition;
    ASSERT_TRUE(definition.readXMLFile(media + "assets/yard/shortcut_crate.xml"));
    ASSERT_TRUE(map_.loadTrackFile(media + "levels/yard/track.pth"));
    // Both files are read by now, and nothing below needs the engine.
    IOEngine::deleteInstance();
    ComponentParamList params;
    ComponentParamList healthParams;
    for (const AssetDefinitionFileTypeElement& type : definition.getTypes()) {
        if (type.getName() == "AiPathInfluence") params = type.getParams();
        if (type.getName() == "HealthComponent") healthParams = type.getParams();
    }
    // With empty lists the components would fall back on defaults and the checks below would no
    // longer test the crate's definition.
    ASSERT_FALSE(params.empty());
    ASSERT_FALSE(healthParams.empty());
    // The health target is made by its own listener, before the switch looks for it.
    ref_ptr<AssetInstance> instance(new AssetInstance(nullptr, at(0, 0, -7), "crate"));
    ByteReader none;
    HealthComponentListener healthListener;
    ASSERT_TRUE(healthListener.onCreateComponent(instance.get(), healthParams, none, 0));
    ASSERT_TRUE(listener_->onCreateComponent(instance.get(), params, none, 0));
    instances_.push_back(instance);
    ref_ptr<AiPathInfluenceAsset> crate = listener_->getAllPathSwitches().back();
    HealthComponent* target = crate->getHealthTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_FLOAT_EQ(target->getHealthComponentCurrentHealth(), 30.0f);
    // A new switch has state 0, which would already invert the closed shortcut to open. This frame
    // move sees 30 health and makes it active, so the path's own closed flag holds.
    crate->onFrameMove(nullptr);
    listener_->processPathMap(map_);
    AiPath* shortcut = map_.getAiPathFromName("shortcut");
    AiPath* loop = map_.getAiPathFromName("loop");
    ASSERT_TRUE(shortcut && loop);
    EXPECT_EQ(shortcut->getInfluenceCount(), 1u);
    EXPECT_EQ(loop->getInfluenceCount(), 0u) << "the loop passes far from the crate";
    EXPECT_FALSE(shortcut->isOpen(0));
    AssetBullet bullet("gatling", 15.0f, nullptr);
    target->setBulletImpact(&bullet);
    crate->onFrameMove(nullptr);
    EXPECT_FALSE(shortcut->isOpen(0)) << "15 of its 30 left";
    target->setBulletImpact(&bullet);  // shot away
    crate->onFrameMove(nullptr);
    // The second hit takes the health from 15 to 0 and the state to 0. That inverts the closed
    // flag for nodes before the influence index, here nodes 0 to 2.
    for (int node = 0; node < 3; ++node) EXPECT_TRUE(shortcut->isOpen(node)) << node;
}

}  // namespace
