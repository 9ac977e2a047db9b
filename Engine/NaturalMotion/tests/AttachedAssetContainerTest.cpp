// The child assets an avatar's settings attach.
#include <gtest/gtest.h>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AttachedEventNode.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "NaturalMotion/AttachedAssetContainer.h"
#include "Scene/tests/EventNodeProbes.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Puts a private IO engine over a temporary folder in place of the global one, so asset paths
// resolve to files the test wrote itself.
class AttachedAssetContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The smallest definition a child can be loaded from: an entity with nothing in it.
        folder_.write("media/avatars/hat.xml", "<Entity></Entity>");
        plain_ = new DefaultIOInterface(&io_, 3);
        io_.setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, '\\'));
        // Media paths lead into the temporary folder, so avatars/hat.xml is the file written
        // above, while avatars/missing.xml finds nothing.
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
        previous_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
        // Created after the IO engine is in place. The containers are never handed this entity,
        // yet their children turn up in its default scene, so it has to exist before a test loads
        // anything.
        entity_ = new AssetEntity();
    }
    void TearDown() override {
        // The entity is let go while the test's IO engine is still the installed one; only then
        // does the previous engine return.
        entity_ = nullptr;
        IOEngine::instance_ = previous_;
    }

    // Declared first and therefore destroyed last, so the folder outlives the IO engine that maps
    // into it.
    TempFolder folder_{"attachedassets"};
    IOEngine io_;
    ref_ptr<IODirectInterface> plain_;
    IOEngine* previous_ = nullptr;
    ref_ptr<AssetEntity> entity_;
};

// One good entry and two bad ones: a bad entry makes the load return false but neither stops it
// nor drops the record. Record i therefore still belongs to setting i, and code that walks the
// records must expect a null instance_.
TEST_F(AttachedAssetContainerTest, EveryEntryGivesARecordAndGoodOnesAChild) {
    Settings hat;
    hat.set("ecfg_path", "media:/avatars/hat.xml");
    hat.set("attachment_name", "hat");
    hat.set("attached_mesh", "head");
    hat.set("offset_x", 0.5f);
    hat.set("offset_y", 1.25f);
    hat.set("offset_z", -2.0f);
    // This path climbs out of the media folder; the next one stays inside but names no file. The
    // two fail for different reasons and end in the same null child.
    Settings outside;
    outside.set("ecfg_path", "../outside.xml");
    Settings missing;
    missing.set("ecfg_path", "avatars/missing.xml");
    Settings settings;
    settings.setIndexedSetting("AttachedAsset", 0, hat);
    settings.setIndexedSetting("AttachedAsset", 1, outside);
    settings.setIndexedSetting("AttachedAsset", 2, missing);
    AttachedAssetContainer container;
    LogCapture log;
    EXPECT_FALSE(container.loadECFGfromSettings(settings)) << "two entries have no child";
    const std::vector<AttachedAsset>& assets = container.getAttachedAssets();
    ASSERT_EQ(assets.size(), 3u);
    ASSERT_NE(assets[0].instance_, nullptr);
    // The setting was written with its media prefix; the instance reports the path without it, and
    // that short form is also the one the scene is searched by below.
    EXPECT_EQ(assets[0].instance_->getBaseFileName(), "avatars/hat.xml");
    EXPECT_EQ(assets[0].attachment_name_, "hat");
    EXPECT_EQ(assets[0].attached_mesh_, "head");
    EXPECT_FLOAT_EQ(assets[0].offset_x_, 0.5f);
    EXPECT_FLOAT_EQ(assets[0].offset_y_, 1.25f);
    EXPECT_FLOAT_EQ(assets[0].offset_z_, -2.0f);
    // Loading stores the mesh name "head" but looks no mesh up, so the index is still -1.
    EXPECT_EQ(assets[0].mesh_index_, -1);
    EXPECT_EQ(assets[1].instance_, nullptr);
    EXPECT_EQ(assets[2].instance_, nullptr);
    EXPECT_TRUE(log.has({"../outside.xml", "media storage"}));
    std::vector<ref_ptr<AssetInstance>> placed;
    entity_->getDefaultInstanceScene()->getAssetListPerType(placed, "avatars/hat.xml");
    EXPECT_EQ(placed.size(), 1u) << "the child lives in the default scene";
}

// Checks the arithmetic of the offset: it is turned by the parent's rotation before the parent's
// position is added, not added along the world's axes.
TEST_F(AttachedAssetContainerTest, ChildrenFollowTheParentModelByTheirOffsetAndANullParentMovesNone) {
    Settings hat;
    hat.set("ecfg_path", "avatars/hat.xml");
    // A name no mesh has, so the update has to fall back to the parent's own pose.
    hat.set("attached_mesh", "no_such_mesh");
    hat.set("offset_x", 1.0f);
    hat.set("offset_z", -2.0f);
    Settings settings;
    settings.setIndexedSetting("AttachedAsset", 0, hat);
    AttachedAssetContainer container;
    ASSERT_TRUE(container.loadECFGfromSettings(settings));
    const ref_ptr<AssetInstance>& child = container.getAttachedAssets()[0].instance_;
    ASSERT_NE(child, nullptr);
    const Point3D before = child->getPose().getTrans();
    container.onUpdate(nullptr);
    EXPECT_FLOAT_EQ(child->getPose().getTrans().x, before.x);

    // A parent without the mesh carries the child on its own pose, here turned a quarter about y.
    ref_ptr<M3DInstance> parent(new M3DInstance(ref_ptr<M3DBase>(new M3DBase())));
    // Sideways becomes -z and forward becomes +x. The offset (1, 0, -2) then turns into 1 * (0, 0,
    // -1) + -2 * (1, 0, 0) = (-2, 0, -1), and with the position (10, 2, 3) the child lands at (8,
    // 2, 2).
    matrix_t pose;
    pose.setSideways(Point3D(0.0f, 0.0f, -1.0f));
    pose.setForward(Point3D(1.0f, 0.0f, 0.0f));
    pose.setTrans(Point3D(10.0f, 2.0f, 3.0f));
    parent->setPose(pose);
    container.onUpdate(parent);
    const Point3D at = child->getPose().getTrans();
    EXPECT_NEAR(at.x, 10.0f - 2.0f, 1e-5f);
    EXPECT_NEAR(at.y, 2.0f, 1e-5f);
    EXPECT_NEAR(at.z, 3.0f - 1.0f, 1e-5f);
    // The failed mesh lookup leaves the index at -1 and the child is placed all the same.
    EXPECT_EQ(container.getAttachedAssets()[0].mesh_index_, -1);
    // The empty definition has no mesh model to list.
    EXPECT_TRUE(container.getAllM3DInstances().empty());
}

// Three nodes are put on the child: "pull" leads to "shot", and "alone" has no connection.
// Triggering must start the first and leave the last untouched.
TEST_F(AttachedAssetContainerTest, TriggeringStartsEachChildsNodesThatLeadSomewhereAndNothingLeadsTo) {
    // The gun's own node file is not there, so its node list starts empty and the test fills it.
    folder_.write("media/avatars/gun.xml",
                  "<Entity><EVENT_NODES><NODE spawn_type=\"on_trigger\" path=\"avatars/absent.node\" "
                  "/></EVENT_NODES></Entity>");
    ref_ptr<EventModule> module(new EventModule());
    module->registerNodeType(new ProbeEvent());
    module->registerNodeType(new ProbeTrigger());
    Settings gun;
    gun.set("ecfg_path", "avatars/gun.xml");
    Settings settings;
    settings.setIndexedSetting("AttachedAsset", 0, gun);
    AttachedAssetContainer container;
    ASSERT_TRUE(container.loadECFGfromSettings(settings));
    const ref_ptr<AssetInstance>& child = container.getAttachedAssets()[0].instance_;
    // Makes the child's list of event nodes; the test adds its own record to that list further
    // down, so this call has to come first.
    child->createEventNodes();
    ASSERT_NE(child->getAttachedEventNodes(), nullptr);
    EventNodeScene& scene = *module->getScene(EventModule::SCENE_LEVEL);
    // Creates a node of a registered type, names it and adds it to the level scene, the same scene
    // the connection is made in.
    auto make = [&](const char* type, const char* name) {
        AbstractEventNode* node = module->createNode(type);
        node->setName(name);
        module->addNode(node, EventModule::SCENE_LEVEL);
        return node;
    };
    AbstractEventNode* pull = make("ProbeTrigger", "pull");
    AbstractEventNode* shot = make("ProbeEvent", "shot");
    AbstractEventNode* alone = make("ProbeEvent", "alone");
    ASSERT_NE(scene.connect(pull, 0, shot, 0), nullptr);
    ref_ptr<AttachedEventNode> record(new AttachedEventNode(0, AttachedEventNode::SPAWN_ON_TRIGGER,
                                                            "avatars/absent.node", AttachedEventNode::KIND_NODE_FILE));
    // The record carries all three nodes, so it is the connections, not membership, that decide
    // which of them start.
    for (AbstractEventNode* node : {pull, shot, alone}) record->addNode(node, AttachedEventNode::Pivot());
    child->getAttachedEventNodes()->push_back(record);
    // Guards the check below: if the node were active already, triggering would prove nothing.
    ASSERT_FALSE(pull->isActive());
    container.triggerNodes();
    EXPECT_TRUE(pull->isActive()) << "the node that leads to the shot";
    EXPECT_FALSE(alone->isActive()) << "a node connected to nothing waits for its own start";
    // Takes the record off the child again before the module and its scene go away at the end of
    // the test.
    child->getAttachedEventNodes()->clear();
}

}  // namespace
