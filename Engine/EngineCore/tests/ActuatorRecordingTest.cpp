// Actuator recording: the recording node's toggle and record-all modes, its stop input, the shared manager, the
// recorder's object id and dump file, its record, and a recording played back into an actuator.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/events/ActuatorRecording.h"
#include "EngineCore/tests/EventNodeFixture.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/FrameClock.h"
#include "Scene/TriggerSphere.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// An actuator that writes its pose and velocity as its samples and takes them back on playback.
class MovingActuator : public event_test::StandingActuator {
public:
    // Each instance starts at the origin, so a test that cares about the pose moves it with
    // moveTo.
    explicit MovingActuator(ActuatorChannelFlags channel = ACTUATOR_CHANNEL_PLAYER)
        : StandingActuator(Point3D(0, 0, 0), channel) {}
    Point3D getActuatorLinVel() override { return velocity; }
    // Reports a sample on each call, so the number of buffers in a recorder shows how often it
    // asked for one.
    bool grabActuatorSample(ByteWriter& writer, const float&, Settings&) override {
        actuator_sample::write(writer, pose_, velocity);
        return true;
    }
    // Blends straight into pose_ and velocity, the two values the next grabbed sample would write.
    // The push is counted before the blend, so a refused sample counts too.
    bool pushActuatorSample(ByteReader* readers, const int& count, const float& t, const float&, Settings&) override {
        ++pushes;
        return actuator_sample::blend(readers, count, t, pose_, velocity);
    }
    void moveTo(const Point3D& at) { pose_.setTrans(at); }
    Point3D velocity{0, 0, 0};
    int pushes = 0;
};

// Each test gets its own clock, module, actuators and log. The usual order is recNode,
// actuatorWithId, begin, then fire followed by steps, since a signal has no effect on the entries
// until a step has run.
class ActuatorRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock goes in before the module is created and is taken out after the module is
        // released, so the module has a clock for its whole life.
        FrameClock::install(&clock_);
        module_ = new EventModule();
        module_->Init("");
    }
    // Takes things down against the order of use: the scenes end while the actuators they may
    // refer to still exist, then the actuators go, then the module reference, and the clock last
    // because it points into this fixture.
    void TearDown() override {
        module_->endAllScenes("test");
        actuators_.clear();
        module_ = nullptr;
        FrameClock::install(nullptr);
    }

    // Registered actuators until the last one holds the slot id.
    MovingActuator* actuatorWithId(int32_t id, ActuatorChannelFlags channel = ACTUATOR_CHANNEL_PLAYER) {
        // Ids are expected to rise by one from 0, so asking for 12 in a fresh module creates
        // thirteen actuators. The channel applies just to those created by this call: after
        // actuatorWithId(2), a call for 3 on channel 4 adds one actuator and leaves the first
        // three as players. If the id has already been passed, the newest actuator is returned,
        // which is why a test may check its id.
        while (actuators_.empty() || actuators_.back()->getActuatorId() < id)
            actuators_.push_back(std::make_unique<MovingActuator>(channel));
        return actuators_.back().get();
    }

    // A recording node of that name with the id, fed by a sphere and, when asked, by a node named "stop".
    RecActuatorNode* recNode(const std::string& name, int32_t id, bool withStop = false) {
        EventNodeScene* scene = module_->getScene(EventModule::SCENE_LEVEL);
        auto* gate = new TriggerSphere(Point3D(0, 0, 0), 5.0f);
        gate->setName("gate");
        module_->addNode(gate, EventModule::SCENE_LEVEL);
        AbstractEventNode* stop = nullptr;
        if (withStop) {
            // Far from the origin where the actuators start, so a radius of 1 does not reach them.
            stop = new TriggerSphere(Point3D(50, 0, 0), 1.0f);
            stop->setName(RecActuatorNode::kStopNodeName);
            module_->addNode(stop, EventModule::SCENE_LEVEL);
        }
        // Pads the scene until the next node added receives the wanted id. With the gate at 0 and
        // id 3, fillers take 1 and 2 and the recording node gets 3. An id already passed adds no
        // filler, and the node then simply takes the next number.
        while (!scene->getNodesAll().empty() && scene->getNodesAll().back()->getID() + 1 < id) {
            auto* filler = new TriggerSphere(Point3D(-50, 0, 0), 1.0f);
            module_->addNode(filler, EventModule::SCENE_LEVEL);
        }
        auto* node = new RecActuatorNode();
        node->setName(name);
        module_->addNode(node, EventModule::SCENE_LEVEL);
        module_->connect(gate, 0, node, 0);
        // The stop node feeds the same input 0 as the gate, so the recording node has to tell them
        // apart by the source and not by the input index.
        if (stop) module_->connect(stop, 0, node, 0);
        return node;
    }

    // Null when the module has no manager under that name or it is of another type. The tests that
    // use the result add a recording node first.
    RecActuatorNodeManager* manager() const {
        return dynamic_cast<RecActuatorNodeManager*>(module_->getNodeManager(RecActuatorNodeManager::kTypeName));
    }

    void begin() {
        module_->prepAllScenes("test");
        module_->beginAllScenes("test");
    }

    // A trigger's signal for the actuator; the node starts at the next step.
    static void fire(RecActuatorNode* node, TriggerActuator* actuator) {
        // The source node in the signal is null and just the holder names the actuator, so this
        // cannot be mistaken for a signal from the stop node.
        TriggerActuatorHolder* holder = EventModule::getInstance()->getActuatorHolderFromActuator(actuator);
        SourceNodeInfo info(nullptr, holder, true, SourceNodeInfo::KIND_TRIGGER);
        node->setInput(info, 0, 1.0f, true);
    }

    // The module's event frames: queued starts, node updates, then the managers (the recordings sampled).
    void steps(int count) {
        for (int i = 0; i < count; ++i) module_->FrameMove(FrameClock::frame());
    }

    // Declared first and so destroyed last, after the module and actuators that run on it.
    event_test::FixedClock clock_{100.0f};
    ref_ptr<EventModule> module_;
    std::vector<std::unique_ptr<MovingActuator>> actuators_;
    LogCapture log_;
};

TEST_F(ActuatorRecordingTest, TheObjectIdJoinsNameNodeAndActuatorAndTheDumpIsNamedByIt) {
    RecActuatorNode* node = recNode("Rec", 3);
    ASSERT_EQ(node->getID(), 3);
    MovingActuator* car = actuatorWithId(12);
    ASSERT_EQ(car->getActuatorId(), 12);
    begin();
    fire(node, car);
    steps(1);
    ASSERT_EQ(node->getEntries().size(), 1u);
    // Used again after the second signal below: that signal is for the same actuator, so it stops
    // this entry and adds no other.
    const RecActuatorNode::Entry& entry = node->getEntries()[0];
    EXPECT_EQ(entry.object_id, "Rec_3_12");
    EXPECT_EQ(entry.recorder->getObjId(), "Rec_3_12");
    EXPECT_EQ(entry.recorder->getInterfaceId(), ActuatorRecorder::kInterfaceId);
    EXPECT_EQ(entry.recorder->getObjectDesc().getInt("ID", -1), 12);
    EXPECT_EQ(entry.recorder->getObjectDesc().getString("Name", ""), "Rec_3_12");
    bool marked = false;
    EXPECT_TRUE(entry.recorder->getObjectDesc().get("Rec", marked) && marked);
    EXPECT_FALSE(node->isActive()) << "a toggle ends the node at once";

    // Three more frames of samples before the second signal toggles the recording off.
    steps(3);
    fire(node, car);
    steps(1);
    EXPECT_EQ(entry.recorder->getCurrentStatus(), objectRecordingBase::REC_IDLE);
    // Counted now because the dump empties the buffers, and compared with what the file gives back
    // at the end.
    const size_t samples = entry.recorder->getBuffers().size();
    ASSERT_GE(samples, 3u);

    TempFolder folder("actuator_recording");
    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
    // Sends the "dump:/" prefix to the temporary folder. The mapping and the dump path must both
    // be in place before the status changes, as the next step writes the file.
    IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("dump:/", folder.path() + "/", plain, 0));
    manager()->setDumpPath("dump:/");
    entry.recorder->setCurrentStatus(objectRecordingBase::REC_DUMP);
    steps(1);
    // Removes the global engine again so that the mapping does not reach into later tests. The
    // file is already written and is read directly from the folder.
    IOEngine::deleteInstance();
    ASSERT_TRUE(folder.exists("Rec_3_12.recData"));
    EXPECT_TRUE(entry.recorder->getBuffers().empty()) << "a dump clears the samples";

    // A separate manager that knows just the recorder's interface: the id and the samples it
    // returns can come from nowhere but the file's bytes.
    ObjectDataRecorderMngr reader;
    reader.registerInterface(ref_ptr<objectRecordingBase>(new ActuatorRecorder()));
    objectRecordingBase* back = reader.createObserverFromBuffer(folder.read("Rec_3_12.recData"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getObjId(), "Rec_3_12");
    EXPECT_EQ(back->getBuffers().size(), samples);
}

// Three signals for one actuator go through the entry's whole life: the first starts it, the
// second stops it, the third finds it idle and changes nothing.
TEST_F(ActuatorRecordingTest, ToggleStartsStopsWithALastSampleThenLeavesTheEntryIdle) {
    RecActuatorNode* node = recNode("Lap", 1);
    MovingActuator* car = actuatorWithId(0);
    begin();
    fire(node, car);
    steps(1);
    ASSERT_EQ(node->getEntries().size(), 1u);
    objectRecordingBase* recorder = node->getEntries()[0].recorder.get();
    EXPECT_EQ(recorder->getCurrentStatus(), objectRecordingBase::REC_RECORDING);
    // One step is enough for a start and a sample, because the managers run after the queued
    // starts within the same frame.
    ASSERT_EQ(recorder->getBuffers().size(), 1u) << "the first sample";
    EXPECT_FLOAT_EQ(recorder->getBuffers()[0].first, 0.0f) << "stamped 0";
    fire(node, car);
    steps(1);
    EXPECT_EQ(recorder->getCurrentStatus(), objectRecordingBase::REC_IDLE);
    EXPECT_EQ(recorder->getBuffers().size(), 2u) << "stopping takes a last sample";
    fire(node, car);
    steps(1);
    EXPECT_EQ(node->getEntries().size(), 1u);
    EXPECT_EQ(recorder->getCurrentStatus(), objectRecordingBase::REC_IDLE) << "an idle entry is not started again";
    EXPECT_EQ(recorder->getBuffers().size(), 2u);
    EXPECT_TRUE(node->isIdle());
}

// Sends three signals that must leave no trace: an actuator on channel 4, the module's dummy, and
// a signal with no holder at all. Neither an entry nor a recorder registered with the manager may
// result.
TEST_F(ActuatorRecordingTest, DummiesChannelFourAndUnknownActuatorsAreNeverRecorded) {
    RecActuatorNode* node = recNode("Rec", 1);
    MovingActuator* fourth = actuatorWithId(0, ACTUATOR_CHANNEL_4);
    begin();
    fire(node, fourth);
    steps(1);
    fire(node, module_->getDummyActuator());
    steps(1);
    SourceNodeInfo none(nullptr, nullptr, true, SourceNodeInfo::KIND_TRIGGER);
    node->setInput(none, 0, 1.0f, true);
    steps(1);
    EXPECT_TRUE(node->getEntries().empty());
    EXPECT_EQ(manager()->getNumRegisteredObjInterfaces(), 0u);
}

TEST_F(ActuatorRecordingTest, RecordAllRecordsEveryActuatorOnceForTheDuration) {
    RecActuatorNode* node = recNode("All", 1);
    node->setRecordAllMode(1.0f);
    node->setLifetimeMax(1000.0f);
    actuatorWithId(2);
    actuatorWithId(3, ACTUATOR_CHANNEL_4);
    begin();
    // Activated directly with an empty source: in record-all mode the actuators come from the
    // module's list, so no triggering actuator is needed.
    node->setActive(true, SourceNodeInfo());
    steps(1);
    ASSERT_EQ(node->getEntries().size(), 3u) << "the three players, not the fourth channel";
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(node->getEntries()[i].actuator_id, static_cast<int32_t>(i));
    EXPECT_TRUE(node->isActive());
    SourceNodeInfo again;
    // Calls the start handler by hand while the node is still active, the case where each actuator
    // already has an entry.
    node->onStartFrameMove(again, module_->getAllRegisteredActuators());
    EXPECT_EQ(node->getEntries().size(), 3u) << "a second activation starts nothing new";
    steps(5);
    EXPECT_TRUE(node->isActive());
    EXPECT_FALSE(node->isIdle());
    // Six steps have run so far and the node was still active; these ten carry it past the end of
    // the duration.
    steps(10);
    EXPECT_FALSE(node->isActive()) << "the duration has run out";
    EXPECT_TRUE(node->isIdle());
    for (const auto& entry : node->getEntries()) EXPECT_GE(entry.recorder->getBuffers().size(), 10u);
}

TEST_F(ActuatorRecordingTest, TheStopNodeEndsTheNodeAndTwoNodesShareOneManager) {
    // The ids leave room for the helper nodes: gate 0, stop 1 and "First" 2, then gate 3, fillers
    // 4 and 5 and "Second" 6.
    RecActuatorNode* first = recNode("First", 2, true);
    RecActuatorNode* second = recNode("Second", 6);
    MovingActuator* car = actuatorWithId(0);
    begin();
    ASSERT_NE(first->getManager(), nullptr);
    EXPECT_EQ(first->getManager(), second->getManager());
    EXPECT_GE(first->getStopNodeId(), 0);
    EXPECT_EQ(second->getStopNodeId(), -1);
    fire(first, car);
    fire(second, car);
    steps(1);
    ASSERT_EQ(first->getEntries().size(), 1u);
    ASSERT_EQ(second->getEntries().size(), 1u);
    // Both nodes record the same actuator, so the name and node id have to keep the ids apart, as
    // in First_2_0 and Second_6_0. A shared id would clash in the one manager.
    EXPECT_NE(first->getEntries()[0].object_id, second->getEntries()[0].object_id);
    EXPECT_EQ(manager()->getNumRegisteredObjInterfaces(), 2u);

    // A toggle ends its node at once and would leave nothing for the stop signal to end;
    // record-all keeps the node active until then.
    first->setRecordAllMode(1.0f);
    first->setActive(true, SourceNodeInfo());
    steps(1);
    ASSERT_TRUE(first->isActive());
    AbstractEventNode* stop = nullptr;
    for (AbstractEventNode* n : module_->getScene(EventModule::SCENE_LEVEL)->getNodesAll())
        if (n->getID() == first->getStopNodeId()) stop = n;
    ASSERT_NE(stop, nullptr);
    SourceNodeInfo fromStop(stop, nullptr, true, SourceNodeInfo::KIND_TRIGGER);
    first->setInput(fromStop, 0, 1.0f, true);
    // Checked before any step: unlike a start, the stop signal is not queued.
    EXPECT_FALSE(first->isActive());
    steps(1);
    EXPECT_TRUE(first->isIdle()) << "the end of a record-all node stops its recordings";
    // The other node's recording runs on, although it shares the manager and the actuator.
    EXPECT_FALSE(second->isIdle());
}

TEST_F(ActuatorRecordingTest, APlaybackPutsTheActuatorWhereItWasRecorded) {
    RecActuatorNode* node = recNode("Rec", 1);
    MovingActuator* car = actuatorWithId(0);
    // Frames of a thirtieth of a second make the motion consistent with its velocity: 0.25 units a
    // frame times 30 is the 7.5 set below.
    clock_.step_ms = 1000.0f / 30.0f;
    begin();
    car->velocity = Point3D(7.5f, 0, 0);
    fire(node, car);
    for (int frame = 0; frame < 30; ++frame) {
        // Moved before the step so that the frame's sample sees the new place. The start is still
        // queued at frame 0, so the first sample is taken at x = 0 and the last move ends at 7.25.
        car->moveTo(Point3D(0.25f * static_cast<float>(frame), 0, 0));
        steps(1);
    }
    fire(node, car);
    steps(1);
    objectRecordingBase* recorder = node->getEntries()[0].recorder.get();
    // A copy, so the comparison below does not depend on what playback does to the recorder's own
    // buffers.
    const auto samples = recorder->getBuffers();
    ASSERT_GE(samples.size(), 8u);
    // Pose and velocity are put far from the recorded values, so a match later can have come from
    // playback alone.
    car->moveTo(Point3D(100, 100, 100));
    car->velocity = Point3D(0, 0, 0);
    node->playAll();
    size_t matched = 0;
    // The limit of 100 frames makes a playback that does not end fail the status check after the
    // loop instead of hanging the test.
    for (int frame = 0; frame < 100 && recorder->getCurrentStatus() == objectRecordingBase::REC_PLAYING; ++frame) {
        // Read before the step, because the step plays the pose for this time and then moves the
        // clock of the playback on.
        const float at = recorder->getElapsedTime();
        steps(1);
        // The last sample ends the playback: it is never handed over.
        for (size_t k = 0; k + 1 < samples.size(); ++k) {
            const auto& sample = samples[k];
            // Poses are compared just where the playback time falls on a recorded stamp; between
            // stamps the actuator holds a blend that no sample contains.
            if (std::fabs(at - sample.first) > 1e-4f) continue;
            ByteReader reader(sample.second.data(), static_cast<uint32_t>(sample.second.size()), false);
            matrix_t recorded;
            Point3D velocity;
            ASSERT_TRUE(actuator_sample::read(reader, recorded, velocity));
            EXPECT_LT((car->getActuatorPosition() - recorded.getTrans()).mag(), 0.01f) << "at " << at;
            ++matched;
        }
    }
    EXPECT_EQ(recorder->getCurrentStatus(), objectRecordingBase::REC_IDLE) << "playback ends by itself";
    EXPECT_EQ(matched, samples.size() - 1) << "every stamp but the last falls on a frame";
    EXPECT_GT(car->pushes, 0);
    EXPECT_NEAR(car->velocity.x, 7.5f, 1e-4f);
}

TEST(ActuatorSampleTest, ABlendTurnsTheRowsAlongTheArcAndKeepsThemSquare) {
    matrix_t a, b;
    // A quarter turn: forward goes from +z to +x and sideways from +x to -z, so both rows stay
    // perpendicular and keep the same handedness.
    b.setSideways(Point3D(0, 0, -1));
    b.setForward(Point3D(1, 0, 0));
    b.setTrans(Point3D(2, 0, 0));
    ByteWriter wa, wb;
    actuator_sample::write(wa, a, Point3D(0, 0, 1));
    actuator_sample::write(wb, b, Point3D(1, 0, 0));
    ASSERT_EQ(wa.getBufferSize(), actuator_sample::kBytes);
    ByteReader readers[2] = {ByteReader(wa.getBuffer(), wa.getBufferSize(), false),
                             ByteReader(wb.getBuffer(), wb.getBufferSize(), false)};
    matrix_t half;
    Point3D velocity;
    ASSERT_TRUE(actuator_sample::blend(readers, 2, 0.5f, half, velocity));
    // Halfway through 90 degrees is 45, whose sine and cosine are both sqrt(0.5), about 0.707.
    // Averaging the rows component by component would give 0.5 and a row shorter than 1.
    const float r = std::sqrt(0.5f);
    EXPECT_NEAR(half.getForwardFast().x, r, 1e-5f);
    EXPECT_NEAR(half.getForwardFast().z, r, 1e-5f);
    EXPECT_NEAR(half.getSidewaysFast().dot(half.getForwardFast()), 0.0f, 1e-5f);
    EXPECT_NEAR(half.getSidewaysFast().x, r, 1e-5f) << "the sideways row keeps its hand";
    // Position and velocity are blended in a straight line, not along the arc: x is midway between
    // 0 and 2, and the velocity's x midway between 0 and 1.
    EXPECT_NEAR(half.getTrans().x, 1.0f, 1e-6f);
    EXPECT_NEAR(velocity.x, 0.5f, 1e-6f);

    struct Cut {
        uint32_t keep;
    };
    for (const Cut c : {Cut{0}, Cut{4}, Cut{59}}) {
        ByteReader cut(wa.getBuffer(), c.keep, false);
        matrix_t untouched;
        // A marker position: it must survive a read that fails, so a short sample leaves the
        // output matrix as it was.
        untouched.setTrans(Point3D(9, 9, 9));
        EXPECT_FALSE(actuator_sample::read(cut, untouched, velocity)) << c.keep << " bytes";
        EXPECT_FLOAT_EQ(untouched.getTrans().x, 9.0f);
    }
    ByteWriter bad;
    // Full length but with a velocity that is not a number, so the refusal rests on the value and
    // not on the size.
    actuator_sample::write(bad, a, Point3D(std::nanf(""), 0, 0));
    ByteReader badReader(bad.getBuffer(), bad.getBufferSize(), false);
    EXPECT_FALSE(actuator_sample::read(badReader, half, velocity));
}

TEST(RecActuatorNodeRecordTest, TheDurationComesBackAndDamagedRecordsAreRefused) {
    LogCapture log;
    RecActuatorNode node;
    node.setLifetimeMax(2500.0f);
    ByteWriter writer;
    writer.enableEndianSwap(true);
    ASSERT_TRUE(node.onSerializeEvent(writer));
    const std::vector<uint8_t> good(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    {
        RecActuatorNode back;
        ByteReader reader(good.data(), static_cast<uint32_t>(good.size()), false);
        ASSERT_TRUE(back.onDeserializeEvent(reader));
        EXPECT_FLOAT_EQ(back.getLifetimeMax(), 2500.0f);
    }
    // Version 0 carries no duration: it reads successfully and leaves the node's own value alone.
    ByteWriter zero;
    zero.writeBufferValidate(RecActuatorNode::kRecordName, 0);
    ByteWriter two;
    two.writeBufferValidate(RecActuatorNode::kRecordName, 2);
    two.writeFloat(1.0f);
    ByteWriter other;
    // Has the version and payload of a good record under a different name, so the name alone
    // decides.
    other.writeBufferValidate("EVT_SOUND_ID", 1);
    other.writeFloat(1.0f);
    ByteWriter notANumber;
    notANumber.writeBufferValidate(RecActuatorNode::kRecordName, 1);
    notANumber.writeFloat(std::nanf(""));
    // Copies the bytes out, so each case owns its data for as long as its reader uses it.
    auto bytesOf = [](const ByteWriter& w) {
        return std::vector<uint8_t>(w.getBuffer(), w.getBuffer() + w.getBufferSize());
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool reads;
    };
    // One byte short, which cuts into the duration at the end of the record.
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    for (const Case& c : {Case{"version 0", bytesOf(zero), true}, Case{"version 2", bytesOf(two), false},
                          Case{"another record", bytesOf(other), false}, Case{"cut", cut, false},
                          Case{"not a number", bytesOf(notANumber), false}}) {
        RecActuatorNode back;
        // Set beforehand because no case may change it: refused records must leave the node
        // untouched, and the accepted version 0 has no value to put there.
        back.setLifetimeMax(77.0f);
        ByteReader reader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false);
        EXPECT_EQ(back.onDeserializeEvent(reader), c.reads) << c.what;
        EXPECT_FLOAT_EQ(back.getLifetimeMax(), 77.0f) << c.what;
    }
}

}  // namespace
