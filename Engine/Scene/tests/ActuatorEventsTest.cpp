// The nodes that act on actuators and the small message, marker and state
// factory types: the push and its flag rewrite, the alignment corridor's
// worked example and limits, gameplay messages, marker toggles and the
// state factory's registry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Scene/ActuatorEvent.h"
#include "Scene/EventGameplayMessage.h"
#include "Scene/EventStateFactory.h"
#include "Scene/MapMarkerEvent.h"
#include "Scene/MessageEngine.h"
#include "Scene/TriggerAABB.h"
#include "EventTestRig.h"

namespace {

class ActuatorEventTest : public EventRig {};

// The event sits at x 10. A car at the origin is pushed along +x by 100 and up by 50; a car at the
// event's own position has no direction to be pushed in and gets only the upward part. With both
// forces 0 there is neither a push nor a change of flags.
TEST_F(ActuatorEventTest, ThePushPointsAtTheEventAndRewritesTheFiringTriggersFlags) {
    const struct {
        Point3D car;
        float directional, up;
        Point3D force;
        bool pushed;
    } cases[] = {{Point3D(0, 0, 0), 100, 50, Point3D(100, 50, 0), true},
                 {Point3D(10, 0, 0), 100, 50, Point3D(0, 50, 0), true},
                 {Point3D(0, 0, 0), 0, 0, Point3D(0, 0, 0), false}};
    for (const auto& c : cases) {
        // Each case builds its own scene by calling SetUp and TearDown itself. The test framework
        // also calls both around the whole test, so the rig has to bear a second call of either.
        SetUp();
        TriggerAABB* trigger = add(new TriggerAABB(AABB(Point3D(-20, -20, -20), Point3D(20, 20, 20))));
        trigger->setAllTriggerFlag(AbstractTrigger::kFlagEveryFrameInside);
        trigger->setInitialActive(true);
        auto* push = add(new ActuatorEvent());
        push->setPosition(Point3D(10, 0, 0));
        push->setForceDirectional(c.directional);
        push->setForceUp(c.up);
        level().connect(trigger, 0, push, 0);
        PlacedActuator* car = actuator(c.car);
        begin();
        frame(4);
        if (c.pushed) {
            // 8 became 4: flag 8 recorded no entry, so one more firing as the entry, then none while inside.
            ASSERT_EQ(car->forces_.size(), 2u);
            EXPECT_NEAR(car->forces_[0].x, c.force.x, 1e-3f);
            EXPECT_NEAR(car->forces_[0].y, c.force.y, 1e-3f);
            EXPECT_NEAR(car->forces_[0].z, c.force.z, 1e-3f);
            EXPECT_EQ(trigger->getTriggerFlags(), AbstractTrigger::kFlagOnEnter);
        } else {
            EXPECT_TRUE(car->forces_.empty());
            EXPECT_EQ(trigger->getTriggerFlags(), AbstractTrigger::kFlagEveryFrameInside) << "no push, no rewrite";
        }
        // The rewrite touches the running flags only. The stored ones keep their value, and after
        // the scenes end and begin again the running flags must match them once more.
        EXPECT_EQ(trigger->getStoredTriggerFlags(), AbstractTrigger::kFlagEveryFrameInside);
        module_->endAllScenes("Gameplay");
        begin();
        EXPECT_EQ(trigger->getTriggerFlags(), AbstractTrigger::kFlagEveryFrameInside) << "a restart is like the first";
        TearDown();
    }
}

TEST_F(ActuatorEventTest, SpawnPoseAndMoveToPoseAndNoActuatorNoEffect) {
    class Ground : public EventGroundQuery {
    public:
        // Reports the same height everywhere, so the expected y of the placed car, 8, follows from
        // this 7 alone.
        bool getGroundHeight(float, float, float& y) override {
            y = 7.0f;
            return true;
        }
    } ground;
    module_->setGroundQuery(&ground);
    auto* push = add(new ActuatorEvent());
    push->setPosition(Point3D(3, 0, 4));
    push->setActuatorSpawnPosition(true);
    push->setMoveActuatorToThisPose(true);
    PlacedActuator* car = actuator(Point3D(0, 0, 0));
    begin();
    SourceNodeInfo none;
    // The event is called directly with a hand-built source, so the only difference between the
    // two calls is whether the source carries a holder.
    push->onStartFrameMove(none, module_->getAllRegisteredActuators());
    EXPECT_TRUE(car->placed_.empty()) << "without a holder nothing happens";
    SourceNodeInfo fired(nullptr, module_->getAllRegisteredActuators()[0], true, SourceNodeInfo::KIND_TRIGGER);
    push->onStartFrameMove(fired, module_->getAllRegisteredActuators());
    EXPECT_EQ(car->getFixedSpawnPose().getTrans().x, 3.0f);
    ASSERT_EQ(car->placed_.size(), 1u);
    EXPECT_EQ(car->placed_[0].getTrans().y, 8.0f) << "one above the ground";
    // The ground query is a local of this test, so the module must let go of it before it is
    // destroyed.
    module_->setGroundQuery(nullptr);
}

// Two points along +z and a car 5 to the side, driving slightly outwards.
class AlignmentTest : public EventRig {
protected:
    // The velocity (1, 0, 10) leans about 5.7 degrees away from the path. The car is set up before
    // the holder is refreshed and fetched. Later tests change position_ and linear_velocity_ on
    // the holder, which is what alignActuator works from. corridor_ is called directly and belongs
    // to no scene.
    void SetUp() override {
        EventRig::SetUp();
        std::vector<ActuatorAlignmentEvent::AlignmentPoint> points(2);
        points[0].position_ = Point3D(0, 0, 0);
        points[1].position_ = Point3D(0, 0, 100);
        corridor_.setAlignmentPoints(points);
        car_ = actuator(Point3D(5, 0, 50));
        car_->velocity_ = Point3D(1, 0, 10);
        car_->pose_.setForward(Point3D(0, 0, 1));
        module_->refreshActuatorHolders();
        holder_ = module_->getAllRegisteredActuators()[0];
    }
    ActuatorAlignmentEvent corridor_;
    PlacedActuator* car_ = nullptr;
    TriggerActuatorHolder* holder_ = nullptr;
};

// The velocity starts atan(0.1), about 0.0997 radians, off the path on the +x side, hence the
// negative theta. One call of 33 ms takes back only 0.00135 of it, leaving about 0.0983. The
// angles are measured from +z towards +x, so a positive difference means a turn back to the path.
TEST_F(AlignmentTest, TheWorkedExampleTurnsTheVelocityByAFewThousandthsOfARadian) {
    const ActuatorAlignmentEvent::AlignResult r = corridor_.alignActuator(holder_, 33.0f);
    ASSERT_TRUE(r.aligned);
    EXPECT_NEAR(r.theta, -0.0997f, 2e-4f);
    const float before = std::atan2(1.0f, 10.0f);
    const float after = std::atan2(r.velocity.x, r.velocity.z);
    EXPECT_NEAR(before - after, 0.00135f, 5e-5f);
    ASSERT_EQ(car_->velocities_.size(), 1u);
    EXPECT_NEAR(r.velocity.mag(), car_->velocity_.mag(), 1e-4f) << "a turn, no push";
}

TEST_F(AlignmentTest, AnglesAtTheLimitAndDistancesOutsideAreNotAligned) {
    const float pi = 3.14159265f;
    // The points keep their default angle limits here; the cases bracket 35 degrees by a tenth on
    // either side.
    const struct {
        float degrees;
        bool aligned;
    } angles[] = {{35.1f, false}, {34.9f, true}, {-34.9f, true}, {-35.1f, false}};
    for (const auto& a : angles) {
        // The velocity turned d degrees from +z towards -x deviates by +d from the path.
        const float r = a.degrees * pi / 180.0f;
        holder_->linear_velocity_ = Point3D(-std::sin(r) * 10.0f, 0, std::cos(r) * 10.0f);
        EXPECT_EQ(corridor_.alignActuator(holder_, 33.0f).aligned, a.aligned) << a.degrees;
    }
    // Exactly at the limit: the limit set to the deviation of a 35-degree velocity as the corridor computes it,
    // so the test does not hang on the last bit of acos; a tenth of a degree more of limit aligns it.
    const float r = 35.0f * pi / 180.0f;
    holder_->linear_velocity_ = Point3D(-std::sin(r) * 10.0f, 0, std::cos(r) * 10.0f);
    // The factor 0.63661975 is 2 / pi, so multiplied by 90 it converts radians to degrees: about
    // 0.6109 becomes 35.
    const float deviation =
        ActuatorAlignmentEvent::calculateSimpleVelocityRotation(holder_->linear_velocity_, Point3D(1, 0, 0)) *
        0.63661975f * 90.0f;
    EXPECT_NEAR(deviation, 35.0f, 1e-3f);
    std::vector<ActuatorAlignmentEvent::AlignmentPoint> limited = corridor_.getAlignmentPoints();
    for (float limit : {deviation, deviation + 0.1f}) {
        for (auto& p : limited) p.positive_angle_limit_ = limit;
        corridor_.setAlignmentPoints(limited);
        // In the first round limit is a copy of deviation, so comparing the floats exactly is
        // sound. A deviation equal to the limit must be refused.
        EXPECT_EQ(corridor_.alignActuator(holder_, 33.0f).aligned, limit != deviation) << limit;
    }
    // The limit and the mild 5.7 degree velocity are put back, so that the next refusal can come
    // from the distance alone.
    for (auto& p : limited) p.positive_angle_limit_ = 35.0f;
    corridor_.setAlignmentPoints(limited);
    holder_->linear_velocity_ = Point3D(1, 0, 10);
    holder_->position_ = Point3D(12, 0, 50);
    EXPECT_FALSE(corridor_.alignActuator(holder_, 33.0f).aligned) << "12 from the path, half width 10";
    std::vector<ActuatorAlignmentEvent::AlignmentPoint> points = corridor_.getAlignmentPoints();
    // A height replaces the sideways limit by a vertical one: the car now stands 40 to the side,
    // much farther than the 12 just refused, and is aligned because of its y of 3.
    for (auto& p : points) p.height_ = 5.0f;
    corridor_.setAlignmentPoints(points);
    holder_->position_ = Point3D(40, 3, 50);
    EXPECT_TRUE(corridor_.alignActuator(holder_, 33.0f).aligned) << "a band: any distance, 3 above";
    points.resize(1);
    corridor_.setAlignmentPoints(points);
    EXPECT_FALSE(corridor_.alignActuator(holder_, 33.0f).aligned) << "one point does nothing";
}

// The car is off the ground and the points ask for air alignment while their height is left at the
// default. Each component is checked for being finite, because the comparison of y alone would
// miss a bad x or z.
TEST_F(AlignmentTest, AirborneCorrectionWithoutHeightStaysFinite) {
    std::vector<ActuatorAlignmentEvent::AlignmentPoint> points = corridor_.getAlignmentPoints();
    for (auto& p : points) p.air_alignment_ = true;
    corridor_.setAlignmentPoints(points);
    car_->on_ground_ = false;
    const ActuatorAlignmentEvent::AlignResult r = corridor_.alignActuator(holder_, 33.0f);
    ASSERT_TRUE(r.aligned);
    EXPECT_TRUE(std::isfinite(r.velocity.x) && std::isfinite(r.velocity.y) && std::isfinite(r.velocity.z));
    EXPECT_EQ(r.velocity.y, 0.0f) << "no band height: the correction is skipped";
}

// This corridor is added to the scene, unlike corridor_, and nothing is connected to it. It must
// therefore be active by itself, and the two recorded velocities come from it alone, one for each
// frame.
TEST_F(AlignmentTest, TheCorridorRunsFromScenePrepWithoutInputsAndDrawsNoTextWithoutDebug) {
    auto* corridor = add(new ActuatorAlignmentEvent());
    corridor->setAlignmentPoints(corridor_.getAlignmentPoints());
    begin();
    frame(2);
    EXPECT_TRUE(corridor->isActive());
    EXPECT_EQ(corridor->getLifetimeMax(), -1.0f);
    EXPECT_EQ(car_->velocities_.size(), 2u) << "aligned in each frame";
    EXPECT_EQ(module_->getDebugPrimitives(), nullptr);
}

// Keeps three parallel lists: the same index in each describes one message. Messages of other
// types fail the cast and are ignored. The holder is kept as a bare pointer, good for comparing
// identity but not for keeping it alive.
class MessageCatcher : public MessageSubscriber {
public:
    void onMessage(GSMessage* message) override {
        if (auto* m = dynamic_cast<GamePlayMessage*>(message)) {
            texts_.push_back(m->message_);
            triggers_.push_back(m->trigger_);
            holders_.push_back(m->actuator_holder_.get());
        }
    }
    std::vector<std::string> texts_;
    std::vector<AbstractTrigger*> triggers_;
    std::vector<TriggerActuatorHolder*> holders_;
};

TEST_F(ActuatorEventTest, AGameplayMessageCarriesItsTriggerAndHolder) {
    MessageEngine messages;
    MessageCatcher catcher;
    messages.addSubscriber(&catcher);
    TriggerAABB* trigger = add(new TriggerAABB(AABB(Point3D(-5, -5, -5), Point3D(5, 5, 5))));
    trigger->setAllTriggerFlag(AbstractTrigger::kFlagOnEnter);
    trigger->setInitialActive(true);
    auto* once = add(new EventGameplayMessage("finish"));
    auto* every = add(new EventGameplayMessage("lap"));
    every->setLifetimeMax(100.0f);
    level().connect(trigger, 0, once, 0);
    level().connect(trigger, 0, every, 0);
    actuator(Point3D(0, 0, 0));
    begin();
    // Eight frames are more than either event needs, so both counts show that the sending stopped
    // by itself. Frames at 0, 33, 66 and 99 ms fit into the 100 ms of the second event, which
    // makes four.
    frame(8);
    size_t finish = 0, lap = 0;
    for (size_t i = 0; i < catcher.texts_.size(); ++i) {
        (catcher.texts_[i] == "finish" ? finish : lap)++;
        EXPECT_EQ(catcher.triggers_[i], trigger);
        EXPECT_EQ(catcher.holders_[i], module_->getAllRegisteredActuators()[0]);
    }
    EXPECT_EQ(finish, 1u);
    EXPECT_EQ(lap, 4u) << "one per frame for 100 ms of 33 ms frames";
    // The catcher is declared after the engine and so destroyed before it; it must be unsubscribed
    // first.
    messages.removeSubscriber(&catcher);
}

// Writes down the manager's two notifications in the order they come, so a test can compare the
// whole sequence and not just a count.
class CountingManager : public MapMarkerManager {
public:
    std::vector<std::string> heard_;

protected:
    void activeMarkerAdded(MapMarkerEvent*) override { heard_.push_back("added"); }
    void activeMarkerRemoved(MapMarkerEvent*) override { heard_.push_back("removed"); }
};

// Two markers share a list to show that registration keeps their order. Only the first is ever
// triggered, so every notification heard belongs to it.
TEST_F(ActuatorEventTest, AMarkerTriggeredThreeTimesIsAddedRemovedAdded) {
    CountingManager manager;
    auto* marker = add(new MapMarkerEvent(&manager));
    ASSERT_TRUE(marker->setMarkerType(MAP_MARKER_2));
    auto* second = add(new MapMarkerEvent(&manager));
    second->setMarkerType(MAP_MARKER_2);
    begin();
    ASSERT_EQ(manager.getAllMarkers(MAP_MARKER_2), (MapMarkerManager::MarkerList{marker, second}));
    EXPECT_FALSE(marker->setMarkerType(MAP_MARKER_1)) << "a registered marker keeps its list";
    SourceNodeInfo signal;
    for (int i = 0; i < 3; ++i) {
        marker->setInput(signal, 0, 1.0f, true);
        // A frame runs after each signal, so the three signals are handled one by one.
        frame(1);
    }
    EXPECT_EQ(manager.heard_, (std::vector<std::string>{"added", "removed", "added"}));
    module_->endAllScenes("Gameplay");
    // Three toggles leave the marker active, so ending the scenes adds a fourth entry.
    EXPECT_EQ(manager.heard_.size(), 4u) << "ending while active sends one removed";
    EXPECT_TRUE(manager.getAllMarkers(MAP_MARKER_2).empty());
    EXPECT_FALSE(marker->setMarkerType(static_cast<MapMarkerTypes>(4))) << "no list for a fifth type";
    manager.clearAllMarkers(nullptr);
    for (const auto& list : manager.getAllMarkers()) EXPECT_TRUE(list.empty());
    // The markers go before their manager does.
    module_->clearScenes();
}

struct NamedState {
    std::string made_by;
};

// Stamps its own name on each state, so a test can tell which creator made it, and counts its
// destruction through a pointer. The counter must outlive the factory that holds the creator.
class TestCreator : public EventStateCreator<NamedState> {
public:
    TestCreator(const std::string& name, int32_t value, int* destroyed)
        : EventStateCreator<NamedState>(name), value_(value), destroyed_(destroyed) {}
    ~TestCreator() override { ++*destroyed_; }
    bool appliesTo(int32_t value) const override { return value == value_; }
    NamedState createState() override { return NamedState{getName()}; }

private:
    int32_t value_;
    int* destroyed_;
};

// Two creators share a name in different kinds, so a lookup by name shows the order in which kinds
// are searched. The inner block ends the factory's life while the counter can still be read.
TEST(EventStateFactoryTest, CreatorsAreKeptPerKindInOrderAndOwned) {
    int destroyed = 0;
    {
        EventStateFactory<NamedState> factory;
        auto* a = new TestCreator("same", 1, &destroyed);
        auto* b = new TestCreator("same", 1, &destroyed);
        auto* c = new TestCreator("other", 2, &destroyed);
        EXPECT_TRUE(factory.addCreator(3, a));
        EXPECT_FALSE(factory.addCreator(3, a)) << "twice in one kind";
        EXPECT_TRUE(factory.addCreator(1, b));
        EXPECT_TRUE(factory.addCreator(1, c));
        // The refused calls offer creators the factory already holds. The final count of 3, one
        // for each creator, shows that offering a and c twice does not destroy them twice.
        EXPECT_FALSE(factory.addCreator(5, c)) << "kind 5 is none";
        EXPECT_EQ(factory.getCreatorByName("same"), b) << "kind 1 comes before kind 3";
        // One state is present beforehand to show that creation appends. Kinds 5 and 0 add
        // nothing. Kind 1 adds one state, since b applies to value 1 and c only to 2, and kind 3
        // adds one from a, giving three.
        std::vector<NamedState> states{NamedState{"kept"}};
        factory.createEventStates(states, 5, 1);
        factory.createEventStates(states, 0, 1);
        EXPECT_EQ(states.size(), 1u);
        factory.createEventStates(states, 1, 1);
        factory.createEventStates(states, 3, 1);
        ASSERT_EQ(states.size(), 3u);
        EXPECT_EQ(states[1].made_by, "same");
        // Removal needs the right kind as well as the creator; a failed one destroys nothing.
        EXPECT_FALSE(factory.removeCreator(3, c)) << "c is of kind 1";
        EXPECT_EQ(destroyed, 0);
        // A successful removal destroys the creator at once, so c must not be used from here on.
        // The remaining a and b go with the factory.
        EXPECT_TRUE(factory.removeCreator(1, c));
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 3) << "the factory destroys what it holds";
}

}  // namespace
