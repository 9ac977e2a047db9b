// The trigger family over a running module: channels and masks, the enter,
// inside, leave and outside flags, re-activation, actuator slots changing
// hands, and each volume's own test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Scene/EventNodeConnection.h"
#include "Scene/TriggerAABB.h"
#include "Scene/TriggerCounter.h"
#include "Scene/TriggerOrientedPoint.h"
#include "Scene/TriggerPoly.h"
#include "Scene/TriggerRand.h"
#include "Scene/TriggerSphere.h"
#include "Scene/TriggerSpline.h"
#include "Scene/TriggerTimer.h"
#include "EventTestRig.h"

namespace {

// Fixture for the trigger tests. The rig beneath it supplies the module, the scene begin, the
// frames and the helpers that add nodes, listeners and actuators. A test sets its trigger up
// first, then calls begin(), then runs frames and reads what the listener counted, since signals
// arrive only while frames run.
class VolumeTriggerTest : public EventRig {
protected:
    // A box trigger of 10 x 10 x 10 about the origin, active from scene begin, with the given flags.
    TriggerAABB* box(int flags) {
        TriggerAABB* t = add(new TriggerAABB(AABB(Point3D(-5, -5, -5), Point3D(5, 5, 5))));
        t->setAllTriggerFlag(flags);
        t->setInitialActive(true);
        return t;
    }
};

// The expected flags are plain numbers rather than the named constants, so a changed constant
// fails here as well as a changed default.
TEST_F(VolumeTriggerTest, TheModuleRegistersTheEightTriggerTypesWithTheirDefaultFlags) {
    const struct {
        const char* name;
        int flags;
    } types[] = {{"TriggerAABB", 3},  {"TriggerOrientedPoint", 0}, {"TriggerPoly", 9},    {"TriggerSphere", 9},
                 {"TriggerTimer", 1}, {"TriggerSpline", 9},        {"TriggerCounter", 1}, {"TriggerRand", 1}};
    for (const auto& type : types) {
        AbstractEventNode* registered = module_->createNode(type.name);
        ASSERT_NE(registered, nullptr) << type.name;
        AbstractEventNode* node = registered->createInstance();
        // createNode and createInstance each hand over an object that the caller deletes. The
        // registered one goes first, so the instance has to answer the checks that follow without
        // it.
        delete registered;
        ASSERT_NE(node, nullptr) << type.name;
        auto* trigger = dynamic_cast<AbstractTrigger*>(node);
        ASSERT_NE(trigger, nullptr) << type.name;
        EXPECT_EQ(trigger->getTriggerFlags(), type.flags) << type.name << ": a new trigger starts from its defaults";
        EXPECT_EQ(trigger->getDefaultFlags(), type.flags) << type.name;
        EXPECT_EQ(trigger->getActuatorFlags(), 1) << type.name;
        delete node;
    }
    // The loop asked a counter made by createInstance and got flags 1. Here the node from
    // createNode is asked directly and answers kFlagOnEnter, so the two ways of making a counter
    // do not start with the same flags.
    AbstractEventNode* counter = module_->createNode("TriggerCounter");
    EXPECT_EQ(static_cast<AbstractTrigger*>(counter)->getTriggerFlags(), AbstractTrigger::kFlagOnEnter)
        << "a counter read from a record, the prototype's copy included, waits with flags 4";
    delete counter;
    auto* rand = static_cast<TriggerRand*>(module_->createNode("TriggerRand"));
    EXPECT_FALSE(rand->getRandTrigger()) << "a new random trigger fires every time";
    EXPECT_TRUE(rand->getRepeatConnections());
    delete rand;
}

// Two separate things keep the dummy from firing a trigger: its channel, which the default mask
// leaves out, and its far position. The test removes the first to show that the second is enough.
// The radius 1e38 is close to the largest finite float, so no ordinary volume could reach further.
TEST_F(VolumeTriggerTest, TheDummyOnChannel8NeverFiresTheDefaultMask) {
    TriggerSphere* sphere = add(new TriggerSphere(Point3D(0, 0, 0), 1e38f));
    sphere->setAllTriggerFlag(AbstractTrigger::kFlagEveryFrameInside);
    sphere->setInitialActive(true);
    CountingEvent* heard = listenTo(sphere);
    // With no real actuator registered the module still holds one slot, and the dummy fills it.
    ASSERT_EQ(module_->getAllRegisteredActuators().size(), 1u);
    EXPECT_EQ(module_->getAllRegisteredActuators()[0]->getActuator(), module_->getDummyActuator());
    begin();
    frame(3);
    EXPECT_EQ(heard->signals(), 0u) << "mask 1 skips channel 8";
    // With the mask opened to the dummy's own channel, only the containment test is left to refuse
    // it.
    sphere->setAllActuatorFlag(ACTUATOR_CHANNEL_DUMMY);
    frame(1);
    EXPECT_EQ(heard->signals(), 0u) << "the dummy is as far as a float goes: outside any finite volume";
}

// Each row drives the same path: inside, out to x = 50 (the box ends at 5), then back. Enter with
// leave gives 1, then 2, then 3 signals. In the third row three frames inside give 3, the two
// frames outside add nothing although the leave flag is set, and two more inside make 5: leaving
// is not reported when kFlagEveryFrameInside stands in place of kFlagOnEnter.
TEST_F(VolumeTriggerTest, FlagsChooseEnterInsideAndLeaveCases) {
    const struct {
        int flags;
        // Signals after: 3 frames inside, 2 outside, 2 inside again.
        size_t inside, left, back;
    } cases[] = {
        {AbstractTrigger::kFlagOnEnter, 1, 1, 2},
        {AbstractTrigger::kFlagOnEnter | AbstractTrigger::kFlagOnLeave, 1, 2, 3},
        {AbstractTrigger::kFlagEveryFrameInside | AbstractTrigger::kFlagOnLeave, 3, 3, 5},
        {AbstractTrigger::kFlagEveryFrameOutside, 0, 2, 2},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh rig. The framework has already run SetUp before the body and runs
        // TearDown again after it, so the rig must bear two set-ups in a row at the start and two
        // tear-downs in a row at the end.
        SetUp();
        TriggerAABB* trigger = box(c.flags);
        CountingEvent* heard = listenTo(trigger);
        PlacedActuator* car = actuator(Point3D(0, 0, 0));
        begin();
        frame(3);
        EXPECT_EQ(heard->signals(), c.inside) << "flags " << c.flags;
        car->place(Point3D(50, 0, 0));
        frame(2);
        EXPECT_EQ(heard->signals(), c.left) << "flags " << c.flags;
        car->place(Point3D(0, 0, 0));
        frame(2);
        EXPECT_EQ(heard->signals(), c.back) << "flags " << c.flags;
        // Enter, inside, leave and outside signals all carry the value 1 and the holder of the
        // car, so a target cannot tell the cases apart by value.
        for (float v : heard->values_) EXPECT_EQ(v, 1.0f);
        for (TriggerActuatorHolder* h : heard->holders_) EXPECT_EQ(h->getActuator(), car);
        TearDown();
    }
}

TEST_F(VolumeTriggerTest, ReactivationEmptiesTheInsideList) {
    TriggerAABB* trigger = box(AbstractTrigger::kFlagOnEnter);
    CountingEvent* heard = listenTo(trigger);
    actuator(Point3D(0, 0, 0));
    begin();
    frame(2);
    ASSERT_EQ(heard->signals(), 1u);
    ASSERT_EQ(trigger->getInsideActuators().size(), 1u);
    // Switching off does not have to empty the list at once; the check comes after the next frame,
    // when the updater drops the trigger.
    trigger->setActive(false, SourceNodeInfo());
    frame(1);
    EXPECT_TRUE(trigger->getInsideActuators().empty()) << "the updater's drop empties the list";
    SourceNodeInfo signal;
    // A signal of value 1 on input 0 makes the trigger active again. The car has not moved, but
    // the list is empty, so the next frame counts it as entering and the total goes from 1 to 2.
    trigger->setInput(signal, 0, 1.0f, true);
    frame(1);
    EXPECT_EQ(heard->signals(), 2u) << "a car that stayed inside enters again";
}

// Inside lists hold slot numbers, not actuators. An entry left behind when a slot changes hands
// would be read as the newcomer's, and a car that was never inside would then report a leave.
TEST_F(VolumeTriggerTest, ASlotChangingHandsLeavesEveryInsideList) {
    TriggerAABB* trigger = box(AbstractTrigger::kFlagOnEnter | AbstractTrigger::kFlagOnLeave);
    CountingEvent* heard = listenTo(trigger);
    actuators_.push_back(std::make_unique<PlacedActuator>(Point3D(0, 0, 0)));
    begin();
    frame(1);
    ASSERT_EQ(heard->signals(), 1u);
    ASSERT_EQ(trigger->getInsideActuators(), std::vector<uint32_t>{0});
    actuators_.clear();  // the car goes; its slot goes back to the dummy
    // No frame has run since the car was destroyed, so the entry must go as part of the
    // unregistering and not at the next update.
    EXPECT_TRUE(trigger->getInsideActuators().empty());
    frame(2);
    EXPECT_EQ(heard->signals(), 1u) << "the dummy in the slot reports no leave";
    PlacedActuator* next = actuator(Point3D(50, 0, 0));
    EXPECT_EQ(next->getActuatorId(), 0) << "the newcomer takes the freed slot";
    frame(2);
    EXPECT_EQ(heard->signals(), 1u) << "a newcomer outside inherits no entry, so it reports no leave";
}

// An actuator's id is the index of its slot, and -1 means it is not registered. Unregistering
// frees a slot for reuse without moving the others, so the remaining ids stay valid.
TEST_F(VolumeTriggerTest, RegistrationReusesTheLastFreeSlotAndClearingGivesIdsMinusOne) {
    PlacedActuator* a = actuator(Point3D(0, 0, 0));
    PlacedActuator* b = actuator(Point3D(0, 0, 0));
    PlacedActuator* c = actuator(Point3D(0, 0, 0));
    EXPECT_EQ(a->getActuatorId(), 0) << "the first real actuator takes the dummy's slot";
    EXPECT_EQ(b->getActuatorId(), 1);
    EXPECT_EQ(c->getActuatorId(), 2);
    EXPECT_FALSE(module_->registerTriggerActuator(b)) << "twice is refused";
    a->unregisterActuator();
    b->unregisterActuator();
    EXPECT_EQ(a->getActuatorId(), -1);
    // Slots 0 and 1 are free and slot 2 is still c's, so d could take either; it gets 1, the later
    // one.
    PlacedActuator* d = actuator(Point3D(0, 0, 0));
    EXPECT_EQ(d->getActuatorId(), 1) << "of two free slots the later is taken";
    // Clearing goes further than unregistering: the slots themselves are gone, with no dummy left
    // in them, and the actuators that were still registered are told so through their ids.
    module_->clearAllTriggerActuators();
    EXPECT_EQ(c->getActuatorId(), -1);
    EXPECT_EQ(d->getActuatorId(), -1);
    EXPECT_TRUE(module_->getAllRegisteredActuators().empty());
    a->registerActuator();
    EXPECT_EQ(a->getActuatorId(), 0) << "after clearing, a fresh holder at index 0";
    EXPECT_EQ(module_->getActuatorHolderFromActuator(a), module_->getAllRegisteredActuators()[0]);
}

// A trigger keeps two sets of flags: the stored ones, which are saved, and the running ones, which
// rewriteRunFlag changes. The rewrites swap one bit for another, so the running set goes from 1 |
// 8 | 32 to 1 | 4 | 16 while the stored set stays put.
TEST_F(VolumeTriggerTest, RunTimeFlagRewritesAreUndoneAtSceneBegin) {
    TriggerAABB* trigger = box(AbstractTrigger::kFlagActiveOnBegin | AbstractTrigger::kFlagEveryFrameInside |
                               AbstractTrigger::kFlagEveryFrameOutside);
    trigger->rewriteRunFlag(AbstractTrigger::kFlagEveryFrameInside, AbstractTrigger::kFlagOnEnter);
    trigger->rewriteRunFlag(AbstractTrigger::kFlagEveryFrameOutside, AbstractTrigger::kFlagOnLeave);
    EXPECT_EQ(trigger->getTriggerFlags(), 1 | 4 | 16);
    EXPECT_EQ(trigger->getStoredTriggerFlags(), 1 | 8 | 32);
    // The copy must be made before begin(), while the two sets still differ; afterwards both would
    // read the same and the check would not show which one was saved.
    AbstractEventNode* copy = roundTrip(*module_, trigger);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<AbstractTrigger*>(copy)->getTriggerFlags(), 1 | 8 | 32)
        << "the record keeps the stored flags";
    delete copy;
    begin();
    EXPECT_EQ(trigger->getTriggerFlags(), 1 | 8 | 32) << "a new run starts from the stored flags";
}

TEST_F(VolumeTriggerTest, ACarStraddlingABoxFaceIsOutside) {
    TriggerAABB trigger(AABB(Point3D(-5, -5, -5), Point3D(5, 5, 5)));
    TriggerActuatorHolder holder(nullptr);
    const struct {
        Point3D at;
        bool inside;
    } cases[] = {{Point3D(0, 0, 0), true},     {Point3D(4.5f, 0, 0), false}, {Point3D(4.0f, 0, 0), true},
                 {Point3D(0, 0, 3.5f), false}, {Point3D(0, 4.5f, 0), true},  {Point3D(0, 4.6f, 0), false}};
    for (const auto& c : cases) {
        holder.bounds_ = AABB(c.at, 2.0f, 1.0f, 4.0f);
        EXPECT_EQ(trigger.containsActuator(&holder), c.inside) << c.at.x << " " << c.at.y << " " << c.at.z;
    }
    // A null holder is answered with false.
    EXPECT_FALSE(trigger.containsActuator(nullptr));
}

// The corners are given the wrong way round on all three axes. Only the loaded copy is checked:
// its minimum must be (-1, -2, -3) and its maximum (5, 6, 7).
TEST_F(VolumeTriggerTest, SwappedBoxCornersLoadAsTheOrderedBox) {
    TriggerAABB trigger(AABB(Point3D(5, 6, 7), Point3D(-1, -2, -3)));
    AbstractEventNode* copy = roundTrip(*module_, &trigger);
    ASSERT_NE(copy, nullptr);
    const AABB& box = static_cast<TriggerAABB*>(copy)->getBox();
    EXPECT_EQ(box.GetMin().x, -1.0f);
    EXPECT_EQ(box.GetMin().z, -3.0f);
    EXPECT_EQ(box.GetMax().y, 6.0f);
    delete copy;
}

// The translation of a box's matrix is the box's centre: 1 for the box from 0 to 2, and 11 for the
// one from 10 to 12.
TEST_F(VolumeTriggerTest, BoxPolyAndSplineMatricesAreValuesOfTheirOwn) {
    TriggerAABB a(AABB(Point3D(0, 0, 0), Point3D(2, 2, 2)));
    TriggerAABB b(AABB(Point3D(10, 10, 10), Point3D(12, 12, 12)));
    const matrix_t first = a.getMatrix();
    const matrix_t second = b.getMatrix();
    EXPECT_EQ(first.getTrans().x, 1.0f) << "asking another box does not move the first's answer";
    EXPECT_EQ(second.getTrans().x, 11.0f);
    TriggerPoly poly({Point3D(0, 0, 0), Point3D(4, 0, 0), Point3D(4, 0, 4)});
    matrix_t moved;
    moved.setTrans(Point3D(10, 0, 10));
    // Read before setMatrix, which moves it. The first corner starts at x = 0, that is -centre.x
    // from the centre, so once the centre is at 10 the corner belongs at 10 - centre.x, however
    // the centre is worked out.
    const Point3D centre = poly.getMatrix().getTrans();
    poly.setMatrix(moved);
    EXPECT_EQ(poly.getPoints()[0].x, 10.0f - centre.x);
    EXPECT_EQ(poly.getMatrix().getTrans().x, 10.0f);
}

TEST_F(VolumeTriggerTest, SphereScaleAndTheRadiusEdge) {
    // A scale is a diameter. The radius is half of the component that differs from the other two,
    // not of the largest: (4, 2, 2) gives 2, but (2, 4, 4) gives 1. When all three agree it is
    // half of that value.
    const struct {
        Point3D scale;
        float radius;
    } cases[] = {
        {Point3D(4, 2, 2), 2.0f}, {Point3D(2, 4, 4), 1.0f}, {Point3D(2, 2, 6), 3.0f}, {Point3D(2, 2, 2), 1.0f}};
    for (const auto& c : cases) {
        TriggerSphere sphere(Point3D(0, 0, 0), 1.0f);
        sphere.setScale(c.scale);
        EXPECT_EQ(sphere.getRadius(), c.radius) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
    TriggerSphere sphere(Point3D(1, 1, 1), 3.0f);
    TriggerActuatorHolder holder(nullptr);
    // The centre is at z = 1, so this position is 2.99 away from it, just within the radius of 3;
    // the next one is 3.1 away.
    holder.position_ = Point3D(1, 1, 3.99f);
    EXPECT_TRUE(sphere.containsActuator(&holder));
    holder.position_ = Point3D(1, 1, 4.1f);
    EXPECT_FALSE(sphere.containsActuator(&holder));
}

TEST_F(VolumeTriggerTest, PolygonHeightAndVertexRays) {
    TriggerPoly poly({Point3D(0, 0, 0), Point3D(10, 3, 0), Point3D(10, 7, 10), Point3D(0, 1, 10)});
    poly.setUseHeight(true);
    // The corners lie at heights 0, 3, 7 and 1, so the volume runs from 0 to 5 and the corner at 7
    // sticks out of it. A point at exactly 5 is still inside. Once height is switched off, y is
    // ignored altogether.
    EXPECT_EQ(poly.getBroadBounds().GetMax().y, 5.0f) << "five above the lowest point, whatever the others";
    EXPECT_TRUE(poly.crossingsTest(Point3D(5, 5.0f, 5)));
    EXPECT_FALSE(poly.crossingsTest(Point3D(5, 5.01f, 5)));
    EXPECT_FALSE(poly.crossingsTest(Point3D(5, -0.01f, 5)));
    poly.setUseHeight(false);
    EXPECT_TRUE(poly.crossingsTest(Point3D(5, 100.0f, 5)));

    // A diamond: the ray from (-1, 0, 5) passes through vertex (0, 5) where the outline goes from below to
    // above, and through (10, 5) likewise: two crossings in all, so outside; from (5, 0, 5) one crossing.
    TriggerPoly diamond({Point3D(5, 0, 0), Point3D(10, 0, 5), Point3D(5, 0, 10), Point3D(0, 0, 5)});
    EXPECT_TRUE(diamond.crossingsTest(Point3D(5, 0, 5)));
    EXPECT_FALSE(diamond.crossingsTest(Point3D(-1, 0, 5)));
    // A spike: both edges at vertex (4, 5) lie below the ray, so it counts twice (or not at all).
    TriggerPoly spike({Point3D(0, 0, 0), Point3D(10, 0, 0), Point3D(4, 0, 5)});
    EXPECT_FALSE(spike.crossingsTest(Point3D(-1, 0, 5)));
    // At z = 2 the spike's sides are at x = 1.6 and x = 7.6, so a ray from x = 4 crosses just one
    // of them.
    EXPECT_TRUE(spike.crossingsTest(Point3D(4, 0, 2)));

    // A polygon without points contains nothing, and its bounds are zeros rather than the extreme
    // start values of a search for the smallest and largest.
    TriggerPoly empty;
    EXPECT_FALSE(empty.crossingsTest(Point3D(0, 0, 0)));
    EXPECT_EQ(empty.getBroadBounds().GetMax().y, 0.0f);
    EXPECT_EQ(empty.getBroadBounds().GetMin().x, 0.0f);
}

// The centre line runs along z from 0 to 150 with radius 5 all the way. Position z = 170 is 20
// past the last point and therefore outside.
TEST_F(VolumeTriggerTest, SplineTubeWithAndWithoutHeight) {
    TriggerSpline spline;
    // Evenly spaced, so the middle segment's curve is the straight line and its parameter the distance.
    std::vector<TriggerSpline::TriggerSplinePoint> points(4);
    for (size_t i = 0; i < points.size(); ++i) points[i].position_ = Point3D(0, 0, 50.0f * static_cast<float>(i));
    for (auto& p : points) p.radius_ = 5.0f;
    spline.setPoints(points);
    TriggerActuatorHolder holder(nullptr);
    const struct {
        Point3D at;
        bool inside;
    } flat[] = {{Point3D(0, 0, 25), true},
                {Point3D(4.9f, 0, 75), true},
                {Point3D(5.1f, 0, 75), false},
                {Point3D(0, -3, 10), true},
                {Point3D(0, 0, 170), false}};
    for (const auto& c : flat) {
        holder.position_ = c.at;
        EXPECT_EQ(spline.containsActuator(&holder), c.inside) << c.at.x << " " << c.at.y << " " << c.at.z;
    }
    // With height 0 a position 3 below the line was inside. With a height the tube reaches upwards
    // only: 0.5 below is out, while 3 above, under the height of 4, is in.
    for (auto& p : points) p.height_ = 4.0f;
    spline.setPoints(points);
    holder.position_ = Point3D(0, -0.5f, 10);
    EXPECT_FALSE(spline.containsActuator(&holder)) << "below the centre line of a tube with height";
    holder.position_ = Point3D(0, 3.0f, 10);
    EXPECT_TRUE(spline.containsActuator(&holder));
    Point3D closest;
    EXPECT_NEAR(spline.getDistanceFromTrigger(Point3D(3, 0, 50), &closest), 3.0f, 0.05f);
    EXPECT_NEAR(closest.z, 50.0f, 0.01f);
    // A spline without points is at the largest finite float from everywhere, so it never wins a
    // search for the nearest. The second argument may be null when the closest point is not
    // wanted.
    TriggerSpline none;
    EXPECT_EQ(none.getDistanceFromTrigger(Point3D(0, 0, 0), nullptr), 3.4028235e38f);
}

// The entry at index i of the trigger counts belongs to the connection made at that place, so
// listenTo must connect outs[0] before the loop adds the others. Signals 1, 2 and 3 each reach one
// output; the count then starts over, and the fourth fires outs[0] again.
TEST_F(VolumeTriggerTest, CounterWithResetThreeFiresItsOutputsInTurn) {
    TriggerCounter* counter = add(new TriggerCounter());
    counter->setResetCount(3);
    counter->setConnectionTriggerCounts({1, 2, 3});
    CountingEvent* outs[3] = {listenTo(counter), nullptr, nullptr};
    for (int i = 1; i < 3; ++i) {
        outs[i] = add(new CountingEvent());
        level().connect(counter, 0, outs[i], 0);
    }
    begin();
    SourceNodeInfo signal;
    const size_t expected[4][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 1, 1}};
    for (int round = 0; round < 4; ++round) {
        counter->setInput(signal, 0, 1.0f, true);
        counter->setInput(signal, 0, 1.0f, true);  // a second signal in the same frame counts once
        frame(2);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(outs[i]->signals(), expected[round][i]) << "round " << round << " out " << i;
    }
}

// Which output fires is random, but after three signals each must have fired once. The fourth
// signal tells the two settings apart: with the reset the list starts over and the total is 4,
// without it nothing is left to fire and it stays 3. Only the total is compared then, since the
// fourth output can be any of them.
TEST_F(VolumeTriggerTest, RandomWithoutRepeatsFiresEachOutputOnce) {
    for (bool resetCounters : {false, true}) {
        SetUp();
        TriggerRand* rand = add(new TriggerRand());
        rand->setRandConnection(true);
        rand->setRepeatConnections(false);
        rand->setResetCounters(resetCounters);
        std::vector<CountingEvent*> outs;
        for (int i = 0; i < 3; ++i) {
            outs.push_back(add(new CountingEvent()));
            level().connect(rand, 0, outs.back(), 0);
        }
        begin();
        SourceNodeInfo signal;
        for (int i = 0; i < 3; ++i) {
            rand->setInput(signal, 0, 1.0f, true);
            frame(2);
        }
        for (CountingEvent* out : outs) EXPECT_EQ(out->signals(), 1u) << "reset " << resetCounters;
        rand->setInput(signal, 0, 1.0f, true);
        frame(2);
        size_t total = 0;
        for (CountingEvent* out : outs) total += out->signals();
        EXPECT_EQ(total, resetCounters ? 4u : 3u) << "a fourth fires only when the list starts over";
        TearDown();
    }
}

// The firings fall at 1000, 2000 and 3000; the next would come at 4000, after the duration of
// 3500. The run of 200 frames of 25 lasts 5000, long enough to show that the timer stops by
// itself.
TEST_F(VolumeTriggerTest, TimerOfStep1000AndDuration3500FiresThreeTimes) {
    TriggerTimer* timer = add(new TriggerTimer(Point3D(0, 0, 0), 1000.0f));
    timer->setTimerDuration(3500.0f);
    CountingEvent* heard = listenTo(timer);
    actuator(Point3D(0, 0, 0));
    // The second actuator stands away from the timer's position and is signalled all the same: a
    // timer has no volume, so each firing reaches both holders, 3 x 2 = 6.
    actuator(Point3D(9, 9, 9));
    begin();
    SourceNodeInfo signal;
    timer->setInput(signal, 0, 1.0f, true);
    frame(200, 25.0f);  // 5 s
    EXPECT_EQ(heard->signals(), 6u) << "three firings, one signal per registered holder";
    EXPECT_FALSE(timer->isActive());
    EXPECT_LT(timer->getRemaining(), 0.0f);
}

}  // namespace

namespace {

// The module's firing listener hears every firing, before the targets do, with the holder it fires for and, for
// a logic trigger firing one output, that output's connection.
TEST_F(VolumeTriggerTest, TheFiringListenerHearsEachFiringBeforeItsTargets) {
    TriggerAABB* trigger = box(AbstractTrigger::kFlagOnEnter | AbstractTrigger::kFlagOnLeave);
    CountingEvent* heard = listenTo(trigger);
    TriggerCounter* counter = add(new TriggerCounter());
    // The second output fires when the count reaches 2. The first waits for 0, which the two
    // signals sent here never reach, so the counter adds a single firing to the volume's two.
    counter->setConnectionTriggerCounts({0, 2});
    CountingEvent* first = listenTo(counter);
    CountingEvent* second = add(new CountingEvent());
    EventNodeConnection* toSecond = level().connect(counter, 0, second, 0);
    ASSERT_NE(toSecond, nullptr);
    (void)first;
    struct Heard {
        AbstractEventNode* trigger;
        TriggerActuatorHolder* holder;
        EventNodeConnection* only;
        size_t targetSignalsBefore;
    };
    std::vector<Heard> firings;
    EventModule::getInstance()->setFiringListener(
        [&](AbstractEventNode* t, TriggerActuatorHolder* h, EventNodeConnection* only) {
            // The target's count is taken while the listener runs. It reads 0 at the enter and 1
            // at the leave, which shows that the target had not yet been signalled for the firing
            // being reported.
            firings.push_back({t, h, only, heard->signals()});
        });
    PlacedActuator* car = actuator(Point3D(0, 0, 0));
    begin();
    frame(1);
    car->place(Point3D(50, 0, 0));
    frame(1);
    SourceNodeInfo signal;
    counter->setInput(signal, 0, 1.0f, true);
    frame(1);
    // The second signal needs a frame of its own, because signals to a counter within one frame
    // count once.
    counter->setInput(signal, 0, 1.0f, true);
    frame(1);
    // The listener refers to locals of this test, so it must be removed before any of the
    // following assertions can end the test early and leave the module calling into them.
    EventModule::getInstance()->setFiringListener(nullptr);
    ASSERT_EQ(firings.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(firings[i].trigger, trigger);
        ASSERT_NE(firings[i].holder, nullptr);
        EXPECT_EQ(firings[i].holder->getActuator(), car);
        EXPECT_EQ(firings[i].only, nullptr) << "a volume fires all its outputs";
        EXPECT_EQ(firings[i].targetSignalsBefore, i) << "heard before the target acted";
    }
    EXPECT_EQ(firings[2].trigger, counter);
    EXPECT_EQ(firings[2].holder, nullptr) << "a counter's signal names no car";
    EXPECT_EQ(firings[2].only, toSecond) << "only the output whose count was reached";
    EXPECT_EQ(second->signals(), 1u);
}

}  // namespace
