// The event nodes that need assets or particles, and trigger messages: the
// waypoint mover's loop, step mode and asset, the particle event's effects,
// and the trigger assets of asset definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Physic/PhysicContact.h"
#include "Korvane/components/NodeAssetSource.h"
#include "Korvane/components/TriggerMessageAsset.h"
#include "Korvane/gameplay/ParticleEvent.h"
#include "Korvane/gameplay/WaypointEvent.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "Scene/AbstractNodeManager.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/MessageEngine.h"
#include "Scene/NodeSceneUpdater.h"
#include "SceneNodeAssets.h"

namespace {

// Runs event nodes in a module of their own, with a node manager that works on the asset scene of
// the component fixture. Tests add and set up their nodes first, then call begin(), then frames().
class GameplayNodesTest : public ComponentFixture {
protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        module_ = ref_ptr<EventModule>(new EventModule());
        module_->Init("");
        ASSERT_TRUE(module_->registerNodeManager(new SceneNodeAssets(assets_->getDefaultInstanceScene())));
        registerCube("assets/drone.xml", "", {});
    }
    void TearDown() override {
        // The module's node manager was given a scene that belongs to assets_, so the module is
        // let go before the base class takes its parts down.
        module_ = nullptr;
        ComponentFixture::TearDown();
    }
    size_t assetsInScene() const {
        std::vector<ref_ptr<AssetInstance>> all;
        assets_->getDefaultInstanceScene()->getAllAssets(all);
        return all.size();
    }
    // Builds a right-angled path: from the default position to (10, 0, 0) and on to (10, 0, 10),
    // at 5 units a second. The returned pointer is for use while module_ holds the node.
    // Everything is set before the node is added, and the scene begin then makes the asset from
    // the path given here.
    WaypointEvent* loop(bool looped) {
        auto* event = new WaypointEvent();
        std::vector<WaypointEvent::WaypointData> points(3);
        points[1].position_ = Point3D(10, 0, 0);
        points[2].position_ = Point3D(10, 0, 10);
        for (auto& p : points) p.speed_ = 5.0f;
        event->setWaypoints(points);
        event->setLoopedWaypoints(looped);
        event->setAssetTypeName("drone");
        event->setAssetDefinitionPath("assets/drone.xml");
        module_->addNode(event, EventModule::SCENE_LEVEL);
        return event;
    }
    void begin() {
        module_->prepAllScenes("Gameplay");
        module_->beginAllScenes("Gameplay");
    }
    // Steps n frames of dt milliseconds, running the physic updater before the other one in each,
    // over the same registered nodes.
    void frames(int n, float dt) {
        for (int i = 0; i < n; ++i) {
            module_->getPhysicUpdater()->updateManager(dt, module_->getAllRegisteredActuators());
            module_->getNonPhysicUpdater()->updateManager(dt, module_->getAllRegisteredActuators());
        }
    }
    ref_ptr<EventModule> module_;
};

TEST_F(GameplayNodesTest, ALoopedPathOfThreeWaypointsHasThreeSegmentsAndKeepsMoving) {
    WaypointEvent* drone = loop(true);
    // Counted before the scene begins, so the test depends on the difference of one and not on
    // what the scene already held.
    const size_t before = assetsInScene();
    begin();
    ASSERT_EQ(drone->getObjects().size(), 1u);
    EXPECT_EQ(assetsInScene(), before + 1);
    const std::vector<WaypointEvent::WaypointData>& points = drone->getWaypoints();
    // The straight distances are 10, 10 and about 14.1, the last one back to the start; 9 leaves
    // slack for how a length is measured. An unlooped path would have 0 in the third place.
    for (const auto& p : points) EXPECT_GT(p.segment_length_, 9.0f) << "the third leads back to the first";
    EXPECT_NEAR(drone->getTotalPathLength(),
                points[0].segment_length_ + points[1].segment_length_ + points[2].segment_length_, 1e-3f);
    EXPECT_TRUE(drone->isActive()) << "no inputs: it starts at scene begin";
    // Two laps at 5 units a second in 100 ms frames: it never finishes and stays on the curve.
    const int laps = static_cast<int>(std::ceil(2.0f * drone->getTotalPathLength() / 0.5f));
    for (int i = 0; i < laps; ++i) {
        frames(1, 100.0f);
        const Point3D at = drone->getObjects()[0]->asset_->getPose().getTrans();
        ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.z));
        // The waypoints' x runs from 0 to 10; the 3 units on either side allow a curve to swing
        // out at the corners.
        ASSERT_GE(at.x, -3.0f);
        ASSERT_LE(at.x, 13.0f);
    }
    EXPECT_TRUE(drone->isActive());
    EXPECT_GE(drone->getCurrentWaypoint(), 0);
    module_->endAllScenes("Gameplay");
    EXPECT_EQ(assetsInScene(), before) << "the asset goes from the scene that made it";
    EXPECT_TRUE(drone->getObjects().empty());
}

TEST_F(GameplayNodesTest, AnUnloopedPathEndsAndHidesItsAsset) {
    WaypointEvent* drone = loop(false);
    begin();
    EXPECT_EQ(drone->getWaypoints()[2].segment_length_, 0.0f) << "two segments; the last point leads nowhere";
    // 200 frames are enough for 100 units, while the two segments measure about 20, so the end is
    // surely passed.
    frames(200, 100.0f);
    EXPECT_FALSE(drone->isActive());
    EXPECT_EQ(drone->getObjects()[0]->path_distance_, 0.0f) << "dropped: back to the start";
}

TEST_F(GameplayNodesTest, StepModeAdvancesOneWaypointPerSignal) {
    WaypointEvent* drone = loop(false);
    drone->setStepWaypoints(true);
    // The connection alone matters: a node with an input isn't started by the scene begin. The
    // signals are then given by hand through setInput.
    auto* feeder = new WaypointEvent();  // any node will do as the source of an input connection
    module_->addNode(feeder, EventModule::SCENE_LEVEL);
    module_->connect(feeder, 0, drone, 0);
    begin();
    EXPECT_FALSE(drone->isActive()) << "with an input it waits for a signal";
    SourceNodeInfo signal;
    drone->setInput(signal, 0, 1.0f, true);
    EXPECT_EQ(drone->getStepCounter(), 1);
    // 100 frames would carry it 50 units, far past a segment of about 10, so it is the step limit
    // that holds it and not a lack of time.
    frames(100, 100.0f);
    EXPECT_EQ(drone->getCurrentWaypoint(), 0) << "waits at the end of the first segment";
    drone->setInput(signal, 0, 1.0f, true);
    EXPECT_EQ(drone->getStepCounter(), 2);
    frames(100, 100.0f);
    EXPECT_EQ(drone->getCurrentWaypoint(), 1);
    const float distance = drone->getObjects()[0]->path_distance_;
    frames(10, 100.0f);
    EXPECT_EQ(drone->getObjects()[0]->path_distance_, distance) << "no further without a signal";
}

TEST_F(GameplayNodesTest, SegmentsOfNoLengthAreNeverDividedBy) {
    // Used without a module, so initWapoints is called by hand to measure the segments. The first
    // two points share the default position, which makes segment 0 zero long; dividing by that
    // length would give an infinity or NaN, and isfinite would catch it.
    WaypointEvent drone;
    std::vector<WaypointEvent::WaypointData> points(3);
    points[2].position_ = Point3D(5, 0, 0);
    drone.setWaypoints(points);
    drone.setLoopedWaypoints(false);
    ASSERT_TRUE(drone.initWapoints());
    EXPECT_EQ(drone.getWaypoints()[0].segment_length_, 0.0f);
    EXPECT_TRUE(std::isfinite(drone.getTotalPathLength()));
    float fraction = -1.0f;
    const int32_t index = drone.getIndexAndPercFromTime(1.0f, fraction);
    EXPECT_EQ(index, 1) << "the segment of no length is never chosen";
    EXPECT_TRUE(std::isfinite(fraction));
}

TEST_F(GameplayNodesTest, WaypointRecordsRoundTripAndRefuseDamage) {
    WaypointEvent* drone = loop(true);
    ByteWriter writer;
    ASSERT_TRUE(drone->onSerializeEvent(writer));
    const std::string whole(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
    ByteReader reader(whole.data(), static_cast<uint32_t>(whole.size()), false);
    WaypointEvent copy;
    ASSERT_TRUE(copy.onDeserializeEvent(reader));
    EXPECT_EQ(copy.getWaypoints().size(), 3u);
    EXPECT_EQ(copy.getAssetDefinitionPath(), "assets/drone.xml");
    // Compared exactly, since a length measured anew could differ in its last bits.
    EXPECT_EQ(copy.getTotalPathLength(), drone->getTotalPathLength()) << "stored lengths are used as they are";
    // Every proper prefix, from no bytes to one byte short, has to be refused. Each try gets a new
    // node, so nothing read from an earlier cut can help a later one.
    for (size_t n = 0; n < whole.size(); ++n) {
        ByteReader cut(whole.data(), static_cast<uint32_t>(n), false);
        WaypointEvent refused;
        EXPECT_FALSE(refused.onDeserializeEvent(cut)) << "cut to " << n;
    }
}

TEST_F(GameplayNodesTest, AParticleEventEndsItsFirstEffectWhenStartedAgainAndStopsAfterItsLifetime) {
    writeMedia("particle_config/.keep", "");
    ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
    effect->setLife(500);
    ASSERT_TRUE(effect->writeFile(IO_MEDIA_PREFIX + "particle_config/finish.pfx"));
    auto* fx = new ParticleEvent();
    fx->setParticleFile("finish.pfx");
    fx->setPosition(Point3D(1, 2, 3));
    module_->addNode(fx, EventModule::SCENE_LEVEL);
    begin();
    ASSERT_TRUE(fx->hasEffectType());
    SourceNodeInfo signal;
    fx->setInput(signal, 0, 1.0f, true);
    frames(1, 100.0f);
    // Holding a reference keeps the first effect alive after the event lets it go. Otherwise the
    // second one could be created at the same address and the pointer comparison would mean
    // nothing.
    ref_ptr<ParticleEffectInstance> first(fx->getEffectInstance());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isAutoUpdated());
    EXPECT_EQ(first->getGlobalPose().getTrans().y, 2.0f);
    fx->setActive(false, SourceNodeInfo());
    frames(1, 100.0f);
    fx->setInput(signal, 0, 1.0f, true);
    frames(1, 100.0f);
    EXPECT_NE(fx->getEffectInstance(), first.get()) << "a new effect";
    EXPECT_FALSE(first->getLoop()) << "the first one dies out";
    EXPECT_EQ(fx->getEffectsStarted(), 2);
    // With the frame run after the restart these make 50 * 100 = 5000 ms, exactly the lifetime,
    // which still counts as active. The time runs from the second start, and the effect's own life
    // of 500 doesn't shorten it.
    frames(49, 100.0f);
    EXPECT_TRUE(fx->isActive()) << "5000 ms of lifetime are not over yet";
    frames(3, 100.0f);
    EXPECT_FALSE(fx->isActive()) << "the first frame past 5000 ms ends it";
    // The type loaded before must be gone as well, or the event would go on with the old effect
    // under a new name.
    fx->setParticleFile("../../outside.pfx");
    EXPECT_FALSE(fx->hasEffectType()) << "a name that leaves the particle folder loads nothing";
}

// Records the texts of trigger messages in order of arrival and passes over other kinds. The text
// is copied, so the message need not outlive the call.
class TriggerMessageCatcher : public MessageSubscriber {
public:
    void onMessage(GSMessage* message) override {
        if (auto* m = dynamic_cast<TriggerMessage*>(message)) texts_.push_back(m->message_);
    }
    std::vector<std::string> texts_;
};

TEST_F(GameplayNodesTest, TriggerAssetsTakeTheirTextsAndLeaveTheirInstancesInOrder) {
    TriggerMessageAssetManager manager;
    EXPECT_TRUE(TriggerMessageAssetManager::groupsLookedUp());
    ref_ptr<AssetInstance> a = place("assets/drone.xml", Point3D(0, 0, 0));
    ref_ptr<AssetInstance> b = place("assets/drone.xml", Point3D(5, 0, 0));
    ASSERT_TRUE(a && b);
    ByteReader unused;
    ASSERT_TRUE(manager.onCreateComponent(a.get(), {}, unused, 0));
    ASSERT_TRUE(manager.onCreateComponent(a.get(), {{"message", "lap"}}, unused, 0));
    ASSERT_TRUE(manager.onCreateComponent(b.get(), {{"message", "turret yard"}}, unused, 0));
    // Kept in order of creation: a's without a text, a's "lap", then b's. An instance may have
    // several, and one without a "message" attribute gets the placeholder text.
    ASSERT_EQ(manager.getTriggerAssets().size(), 3u);
    EXPECT_EQ(manager.getTriggerAssets()[0]->getMessage(), "Unknown Message");
    TriggerMessageCatcher catcher;
    MessageEngine* messages = msgAccess();
    ASSERT_NE(messages, nullptr);
    // The engine is given a pointer to a local object, so it has to be removed before the test
    // ends. Until then only EXPECT is used, which carries on after a failure and so reaches the
    // removal.
    messages->addSubscriber(&catcher);
    PhysicTrigger report;
    manager.getTriggerAssets()[2]->OnTrigger(report);
    manager.getTriggerAssets()[2]->OnTrigger(report);
    EXPECT_EQ(catcher.texts_, (std::vector<std::string>{"turret yard", "turret yard"}))
        << "each before the call returns";
    messages->removeSubscriber(&catcher);
    // Each call releases one component of the instance, the oldest first: the list goes from 3 to
    // 2 to 1. The third call finds none of a's left and returns false, while b's stays.
    EXPECT_TRUE(manager.onReleaseComponentsFromInstance(a.get()));
    ASSERT_EQ(manager.getTriggerAssets().size(), 2u);
    EXPECT_EQ(manager.getTriggerAssets()[0]->getMessage(), "lap") << "only the first of a's went";
    EXPECT_TRUE(manager.onReleaseComponentsFromInstance(a.get()));
    EXPECT_FALSE(manager.onReleaseComponentsFromInstance(a.get()));
    EXPECT_EQ(manager.getTriggerAssets().size(), 1u);
}

}  // namespace
