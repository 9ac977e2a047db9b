/*
 * Checks a trigger node that pushes or places the actuator that set it off and then deactivates
 * itself, and checks the binary record the node is saved in. The fixture puts the node, a
 * recording actuator and its holder at fixed points, and trigger() sends the start event that
 * carries the holder. The recorded calls then show what the node did. The record tests need no
 * scene: they write a node, read it back, copy it, and feed damaged versions of the bytes to a
 * fresh node. Ground height comes from the global terrain pointer, which the fixture clears after
 * each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Graphics/AbstractTerrain.h"
#include "Scene/NodeSceneUpdater.h"
#include "Scene/EventNodeScene.h"
#include "Scene/TriggerActuator.h"
#include "Tarvisk/gamestates/BikeEventNode.h"
#include "TestSupport/LogCapture.h"

namespace {

// Records what the node does to it.
class RecordingActuator : public TriggerActuator {
public:
    // One entry per call, so the tests can check how often the node acted as well as with which
    // values.
    std::vector<matrix_t> placed;
    std::vector<Point3D> pushed;

    AABB getActuatorBounds() override { return AABB(); }
    Point3D getActuatorPosition() override { return Point3D(); }
    void setActuatorMatrix(const matrix_t& matrix) override { placed.push_back(matrix); }
    void setActuatorForce(Point3D force) override { pushed.push_back(force); }
    Point3D getActuatorLinVel() override { return Point3D(); }
    void setActuatorLinVel(const Point3D&) override {}
    const matrix_t& getActuatorMatrix() override { return pose_; }
    void applyForceToActuator(const Point3D&) override {}
    void applyTorqueToActuator(const Point3D&) override {}
    bool isActuatorOnGround() override { return true; }

private:
    matrix_t pose_;
};

// Ground at height 7 everywhere.
class FlatTerrain : public AbstractTerrain {
public:
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    ENTITY_TYPE_OPERATIONS(FlatTerrain)
    void Init(const char*) override {}
    void Render() override {}
    // Reports success for any point, so a node that asks for the ground gets 7 wherever its pose
    // lies.
    bool getHeight(float, float, float& height) const override {
        height = 7.0f;
        return true;
    }
};

class BikeEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        matrix_t pose;
        pose.setTrans(10.0f, 3.0f, 0.0f);
        node_.setMatrix(pose);
        node_.setScene(&scene_);
        node_.setInitialActive(true);
        // The node switches itself off when triggered, so a test that triggers it twice has to
        // repeat this call in between.
        node_.setActive(true, SourceNodeInfo());
        holder_ = new TriggerActuatorHolder(&actuator_);
        holder_->position_ = Point3D(4.0f, 3.0f, 8.0f);  // 6 short on x, 8 past on z: distance 10
    }
    // The placement test points this global at a terrain on its own stack, and the pointer must
    // not outlast that object.
    void TearDown() override { AbstractTerrain::current_terrain_ = nullptr; }

    // Sends the start event as a trigger would, with the holder as its source. The holder is how
    // the node reaches the actuator.
    void trigger() {
        SourceNodeInfo info(nullptr, holder_.get(), true, SourceNodeInfo::KIND_TRIGGER);
        node_.onStartFrameMove(info, {});
    }

    EventNodeScene scene_;
    BikeEvent node_;
    RecordingActuator actuator_;
    ref_ptr<TriggerActuatorHolder> holder_;
};

TEST_F(BikeEventTest, PushesTowardsTheNodeAndUpOnceAndSwitchesItselfOff) {
    node_.setForceDirectional(5.0f);
    node_.setForceUp(2.0f);
    trigger();
    ASSERT_EQ(actuator_.pushed.size(), 1u);
    // From (4, 8) to (10, 0) in x and z is (6, -8), length 10, so the unit direction is (0.6,
    // -0.8). Times the force 5 that gives (3, -4), and the upward 2 is added separately on y.
    EXPECT_NEAR(actuator_.pushed[0].x, 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(actuator_.pushed[0].y, 2.0f);
    EXPECT_NEAR(actuator_.pushed[0].z, -4.0f, 1e-5f);
    EXPECT_TRUE(actuator_.placed.empty());
    EXPECT_FALSE(node_.isActive());
}

TEST_F(BikeEventTest, WithoutForcesOrPlacementTheActuatorIsLeftAloneButTheNodeStillStops) {
    trigger();
    EXPECT_TRUE(actuator_.pushed.empty());
    EXPECT_TRUE(actuator_.placed.empty());
    EXPECT_FALSE(node_.isActive());
}

TEST_F(BikeEventTest, WithoutAHolderOrASceneNothingHappens) {
    node_.setForceUp(1.0f);
    SourceNodeInfo none;
    node_.onStartFrameMove(none, {});
    // An event without a holder is ignored completely, so the node stays active. With a holder but
    // no scene, as below, it does switch off yet pushes nothing.
    EXPECT_TRUE(node_.isActive());
    node_.setScene(nullptr);
    trigger();
    EXPECT_FALSE(node_.isActive());
    EXPECT_TRUE(actuator_.pushed.empty());
}

TEST_F(BikeEventTest, PlacesTheActuatorOneAboveTheGroundOrAtThePosesOwnHeight) {
    node_.setMoveActuatorToThisPose(true);
    // No terrain is set for this first trigger, so the actuator goes to the pose's own height of
    // 3. The second finds ground at 7 and places it at 8, keeping the pose's x of 10.
    trigger();
    FlatTerrain terrain;
    AbstractTerrain::current_terrain_ = &terrain;
    node_.setActive(true, SourceNodeInfo());
    trigger();
    ASSERT_EQ(actuator_.placed.size(), 2u);
    EXPECT_FLOAT_EQ(actuator_.placed[0].getTrans().y, 3.0f);
    EXPECT_FLOAT_EQ(actuator_.placed[1].getTrans().y, 7.0f + 1.0f);
    EXPECT_FLOAT_EQ(actuator_.placed[1].getTrans().x, 10.0f);
}

TEST(BikeEventRecordTest, RoundTripsAndRefusesOtherVersionsAndCutRecords) {
    BikeEvent node;
    matrix_t pose;
    pose.setTrans(1.0f, 2.0f, 3.0f);
    node.setMatrix(pose);
    node.setForceDirectional(12.5f);
    node.setForceUp(-4.0f);
    node.setMoveActuatorToThisPose(true);
    node.setDoBail(true);
    ByteWriter writer;
    ASSERT_TRUE(node.onSerializeEvent(writer));
    const std::vector<uint8_t> whole(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    // Beyond the identifier's characters the record has 83 bytes: 1 + 4 + 4 + 64 + 4 + 4 + 1 + 1.
    // A change to the record's layout has to be matched here and in versionAt below.
    ASSERT_EQ(whole.size(), std::strlen(BikeEvent::kRecordIdentifier) + 1 + 4 + 4 + 64 + 4 + 4 + 1 + 1);

    BikeEvent read;
    ByteReader reader(whole.data(), uint32_t(whole.size()), false);
    ASSERT_TRUE(read.onDeserializeEvent(reader));
    EXPECT_FLOAT_EQ(read.getForceDirectional(), 12.5f);
    EXPECT_FLOAT_EQ(read.getForceUp(), -4.0f);
    EXPECT_TRUE(read.getMoveActuatorToThisPose());
    EXPECT_TRUE(read.getDoBail());
    EXPECT_FLOAT_EQ(read.getMatrix().getTrans().z, 3.0f);

    BikeEvent copy;
    copy = read;
    EXPECT_FLOAT_EQ(copy.getForceDirectional(), 12.5f);
    EXPECT_TRUE(copy.getDoBail());
    EXPECT_FLOAT_EQ(copy.getMatrix().getTrans().y, 2.0f);

    std::vector<std::vector<uint8_t>> bad;
    const size_t versionAt = std::strlen(BikeEvent::kRecordIdentifier) + 1 + 4;
    std::vector<uint8_t> version2 = whole;
    version2[versionAt] = 2;
    bad.push_back(version2);
    std::vector<uint8_t> renamed = whole;
    renamed[4] = 'X';
    bad.push_back(renamed);
    // Adds each proper prefix of the record, from no bytes up to one byte short of the whole. The
    // two altered records stay at indexes 0 and 1, which the message check below depends on.
    for (size_t cut = 0; cut < whole.size(); ++cut) bad.emplace_back(whole.begin(), whole.begin() + long(cut));
    const size_t headerEnd = versionAt + 4;
    LogCapture log;
    for (size_t i = 0; i < bad.size(); ++i) {
        const std::vector<uint8_t>& bytes = bad[i];
        const size_t before = log.count();
        BikeEvent kept;
        // The value 9 differs from the -4 in the record, and the record's bail flag is true while
        // a new node's is false. A reader that stored fields before it had accepted the whole
        // record would show up in either check.
        kept.setForceUp(9.0f);
        ByteReader badReader(bytes.data(), uint32_t(bytes.size()), false);
        EXPECT_FALSE(kept.onDeserializeEvent(badReader)) << bytes.size() << " bytes";
        EXPECT_FLOAT_EQ(kept.getForceUp(), 9.0f);
        EXPECT_FALSE(kept.getDoBail());
        // Each refusal says why, once.
        const std::vector<std::string> texts = log.texts();
        ASSERT_EQ(texts.size(), before + 1) << bytes.size() << " bytes";
        const std::string& said = texts.back();
        EXPECT_EQ(said.rfind("Bike event: ", 0), 0u) << said;
        // The altered records must be refused by name or version. A cut behind the version field
        // must be reported as cut short, while for shorter cuts only the common prefix of the
        // message is checked.
        if (i < 2) {
            EXPECT_NE(said.find("record of version 1"), std::string::npos) << said;
        } else if (bytes.size() >= headerEnd) {
            EXPECT_NE(said.find("cut short"), std::string::npos) << said;
        }
    }
}

TEST(BikeEventRecordTest, DescribesItselfAsATriggeredNodeWithoutOutputs) {
    BikeEvent node;
    // The list starts with an entry to show that getOutputNames() empties what it is given instead
    // of appending to it.
    std::vector<std::string> names{"x"};
    node.getOutputNames(names);
    EXPECT_TRUE(names.empty());
    node.getInputNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"Trigger"});
    AbstractEventNode* made = node.createInstance();
    EXPECT_EQ(made->getTypeName(), "BikeEvent");
    delete made;
}

}  // namespace
