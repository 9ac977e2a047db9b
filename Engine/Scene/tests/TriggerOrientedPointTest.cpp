// The oriented point trigger and the trigger base it completes: the module
// registers the type, its record round-trips, a refused record is refused,
// firing sends 1.0 on every output, and the inside list and flag accessors.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/TriggerOrientedPoint.h"
#include "EventNodeProbes.h"

namespace {

// Gives each test a fresh module. Nodes are made by type name, so ProbeEvent has to be registered
// here before the firing test can create one; the trigger type is already known to the module.
class TriggerOrientedPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ref_ptr<EventModule>(new EventModule());
        module_->Init("");
        module_->registerNodeType(new ProbeEvent());
    }
    void TearDown() override { module_ = nullptr; }
    ref_ptr<EventModule> module_;
};

TEST_F(TriggerOrientedPointTest, TheModuleRegistersTheTypeAndItsRecordRoundTrips) {
    AbstractEventNode* made = module_->createNode("TriggerOrientedPoint");
    ASSERT_NE(made, nullptr);
    auto* point = dynamic_cast<TriggerOrientedPoint*>(made);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getBaseNodeType(), AbstractEventNode::NODE_TRIGGER);
    EXPECT_EQ(point->getTriggerFlags(), 0) << "a new point takes its type's default flags";
    EXPECT_FALSE(point->isActive());
    std::vector<std::string> inputs, outputs;
    point->getInputNames(inputs);
    point->getOutputNames(outputs);
    EXPECT_EQ(inputs, std::vector<std::string>{"ToggleActive"});
    EXPECT_EQ(outputs, std::vector<std::string>{"Trigger"});

    matrix_t pose;
    pose.identity();
    // A 3-4-5 triangle: seen from the origin the trigger is 5 units away, which the distance check
    // below uses.
    pose.setTrans(3.0f, 4.0f, 0.0f);
    point->setMatrix(pose);
    point->setName("gun trigger");
    // The extra bit 32 shows that the whole flag word is stored, not just the flag for the initial
    // state.
    point->setAllTriggerFlag(AbstractTrigger::kFlagActiveOnBegin | 32);
    point->setAllActuatorFlag(5);
    ByteWriter writer;
    ASSERT_TRUE(EventModule::serializeNode(writer, point));
    // The reader works on exactly the bytes written above, so writing and reading have to agree on
    // every field.
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    AbstractEventNode* read = module_->deserializeNode(reader);
    ASSERT_NE(read, nullptr);
    auto* copy = dynamic_cast<TriggerOrientedPoint*>(read);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), "gun trigger");
    EXPECT_EQ(copy->getTriggerFlags(), AbstractTrigger::kFlagActiveOnBegin | 32);
    EXPECT_EQ(copy->getActuatorFlags(), 5);
    EXPECT_TRUE(copy->getInitialActive());
    EXPECT_EQ(copy->getPosition().x, 3.0f);
    // The tolerance of 0.1 is two percent of the distance.
    EXPECT_NEAR(copy->getDistanceFromTrigger(Point3D(0, 0, 0), nullptr), 5.0f, 0.1f) << "the fast distance";
    // A null actuator is a valid question and counts as not contained.
    EXPECT_FALSE(copy->containsActuator(nullptr));
    // Neither node was added to a scene, so the test deletes both itself.
    delete read;
    delete made;
}

TEST_F(TriggerOrientedPointTest, ARecordOfAnotherVersionIsRefused) {
    for (int32_t version : {0, 2}) {
        ByteWriter writer;
        // The record name is the right one, so only the version can be the reason for the refusal.
        writer.writeBufferValidate(TriggerOrientedPoint::kPointRecordName, version);
        ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
        TriggerOrientedPoint point;
        EXPECT_FALSE(point.onDeserializeTrigger(reader)) << version;
    }
}

TEST_F(TriggerOrientedPointTest, FiringSendsOneSignalOnEveryOutput) {
    EventNodeScene& scene = *module_->getScene(EventModule::SCENE_LEVEL);
    auto* point = static_cast<TriggerOrientedPoint*>(module_->createNode("TriggerOrientedPoint"));
    module_->addNode(point, EventModule::SCENE_LEVEL);
    std::vector<ProbeEvent*> targets;
    for (int i = 0; i < 2; ++i) {
        auto* e = static_cast<ProbeEvent*>(module_->createNode("ProbeEvent"));
        module_->addNode(e, EventModule::SCENE_LEVEL);
        // Both targets hang on output 0 of the trigger, so one firing has to reach every
        // connection of that output and not stop at the first.
        ASSERT_NE(scene.connect(point, 0, e, 0), nullptr);
        targets.push_back(e);
    }
    // Every node is prepared after all connections are made and before the trigger fires.
    for (AbstractEventNode* n : scene.getNodesAll()) n->scenePrep();
    // Fires without an actuator: null is accepted, and the signal does not depend on who set it
    // off.
    point->triggerConnections(nullptr);
    for (ProbeEvent* e : targets) EXPECT_TRUE(e->isActive());
    SourceNodeInfo info;
    // The value can also be read from the output directly, and is the same 1.0.
    EXPECT_EQ(point->getOutput(info, 0), 1.0f);
}

TEST(AbstractTriggerTest, TheInsideListKeepsEntryOrderWithoutDuplicatesAndFlagsSetAndClear) {
    TriggerOrientedPoint point;
    EXPECT_TRUE(point.addActuator(4));
    EXPECT_TRUE(point.addActuator(1));
    EXPECT_FALSE(point.addActuator(4)) << "listed already";
    EXPECT_TRUE(point.addActuator(7));
    EXPECT_TRUE(point.removeActuator(1));
    EXPECT_FALSE(point.removeActuator(1));
    // Entries were 4, 1, 7; the refused second 4 did not move the first one, and removing 1 keeps
    // the others in order.
    EXPECT_EQ(point.getInsideActuators(), (std::vector<uint32_t>{4, 7}));

    // Starting from 0 makes the sum below independent of the default flags.
    point.setAllTriggerFlag(0);
    point.raiseTriggerFlag(4 | 16);
    EXPECT_TRUE(point.readTriggerFlag(16));
    point.clearTriggerFlag(4);
    point.setTriggerFlag(8, true);
    point.setTriggerFlag(16, false);
    // 4 | 16 gives 20, clearing 4 leaves 16, setting 8 gives 24, and switching 16 off leaves 8.
    EXPECT_EQ(point.getTriggerFlags(), 8);
    point.setActuatorFlag(8, true);
    // Clearing a bit that may not be set is harmless: the result is 8 whether or not a new trigger
    // starts with bit 1.
    point.clearActuatorFlag(1);
    EXPECT_EQ(point.getActuatorFlags(), 8);
    EXPECT_FALSE(point.readActuatorFlag(1));
}

}  // namespace
