// The race's sound node log: each sound and music node's start and stop logged once, nodes inside a level's
// containers seen too, and each recording's start, stop (handed to its manager for the dump) and written file.
#include <gtest/gtest.h>

#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/events/ActuatorRecording.h"
#include "EngineCore/events/JukeboxEvents.h"
#include "EngineCore/events/SoundEvent.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/FrameClock.h"
#include "Scene/NodeContainer.h"
#include "Scene/TriggerActuator.h"
#include "Scene/TriggerSphere.h"
#include "Tarvisk/events/SoundNodeLog.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Every frame lasts 100 ms whatever the real time, so the length of a recording depends only on
// the number of frames a test runs.
class StepClock : public FrameClock {
public:
    FrameContext currentFrame() const override {
        FrameContext f;
        f.time_step_ms = 100.0f;
        return f;
    }
};

// A car standing still that writes its pose as its samples.
class StillCar : public TriggerActuator {
public:
    StillCar() : TriggerActuator(ACTUATOR_CHANNEL_PLAYER) {}
    AABB getActuatorBounds() override { return AABB(Point3D(0, 0, 0), 2.0f, 1.0f, 4.0f); }
    // The car stays at the origin, inside the gates of radius 5 placed there. The setters and
    // forces do nothing, so no frame can move it away.
    Point3D getActuatorPosition() override { return Point3D(0, 0, 0); }
    void setActuatorMatrix(const matrix_t&) override {}
    void setActuatorForce(Point3D) override {}
    Point3D getActuatorLinVel() override { return Point3D(0, 0, 0); }
    void setActuatorLinVel(const Point3D&) override {}
    const matrix_t& getActuatorMatrix() override { return pose_; }
    void applyForceToActuator(const Point3D&) override {}
    void applyTorqueToActuator(const Point3D&) override {}
    bool isActuatorOnGround() override { return true; }
    // The same pose is written at every call, and true reports that a sample was written.
    bool grabActuatorSample(ByteWriter& writer, const float&, Settings&) override {
        actuator_sample::write(writer, pose_, Point3D(0, 0, 0));
        return true;
    }

private:
    matrix_t pose_;
};

class SoundNodeLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is installed before the module is made, so frames taken from here on have the
        // fixed step.
        FrameClock::install(&clock_);
        module_ = new EventModule();
        module_->Init("");
        // No audio here: the music player is asked of this source, which has none.
        jukebox_events::setPlayerSource([] { return static_cast<sound::JukeboxPlayer*>(nullptr); });
    }
    void TearDown() override {
        // The scenes end while the module, the music source and the clock are still there. The
        // clock is a member of this fixture, so it has to be uninstalled before the fixture goes.
        module_->endAllScenes("test");
        module_ = nullptr;
        jukebox_events::setPlayerSource({});
        FrameClock::install(nullptr);
    }

    // The node comes back with its own type, so a test can go on using what the base node does not
    // offer.
    template <class Node>
    Node* add(Node* node, const std::string& name) {
        node->setName(name);
        module_->addNode(node, EventModule::SCENE_LEVEL);
        return node;
    }

    // Registered with the module, the log is driven by the module's frames; the tests do not call
    // it themselves. A failed registration is reported but does not stop the test.
    SoundNodeLog* logger() {
        auto* made = new SoundNodeLog();
        EXPECT_TRUE(module_->registerNodeManager(made));
        return made;
    }

    EventNodeScene& level() { return *module_->getScene(EventModule::SCENE_LEVEL); }

    StepClock clock_;
    ref_ptr<EventModule> module_;
    LogCapture log_;
};

TEST_F(SoundNodeLogTest, EachStartAndStopOfASoundNodeIsLoggedOnceAndContainersAreLookedInto) {
    // A scene of its own, outside the module: its nodes start and stop as they are told.
    EventNodeScene scene;
    auto* chime = new SoundEvent();
    chime->setName("gate_chime");
    scene.addNode(chime, false);
    auto* container = new NodeContainer();
    container->setName("Sounds");
    scene.addNode(container, false);
    auto* inner = new SoundEvent();
    inner->setName("cave_reverb");
    // The inner sound is put into the container's scene, so it is seen only if the log looks
    // inside containers.
    container->getNodeContainer().addNode(inner, false);
    SoundNodeLog sounds;
    struct Step {
        bool chime, inner;
        const char* line;  // the one line this step logs; null: none
    };
    // The log must compare each state with the one it saw before. A node inactive at the first
    // look gives no line, an unchanged state gives none, and in the fifth step the chime stops
    // while the inner sound plays on without a second line.
    const Step steps[] = {{false, false, nullptr},
                          {true, false, "gate_chime starts"},
                          {true, false, nullptr},
                          {true, true, "cave_reverb starts"},
                          {false, true, "gate_chime stops"},
                          {false, false, "cave_reverb stops"},
                          {false, false, nullptr}};
    for (const Step& step : steps) {
        // The prefix is counted before and after, so any extra line of the log fails the step, not
        // only a repeat of the expected one.
        const size_t before = log_.count(SoundNodeLog::kLogPrefix);
        chime->setActive(step.chime, SourceNodeInfo());
        inner->setActive(step.inner, SourceNodeInfo());
        sounds.observe(scene);
        const size_t logged = log_.count(SoundNodeLog::kLogPrefix) - before;
        if (!step.line) {
            EXPECT_EQ(logged, 0u);
            continue;
        }
        EXPECT_EQ(logged, 1u) << step.line;
        EXPECT_TRUE(log_.has({SoundNodeLog::kLogPrefix, "frame ", " s: ", step.line})) << step.line;
    }
    EXPECT_EQ(log_.count("gate_chime starts"), 1u);
}

TEST_F(SoundNodeLogTest, ARecordingsStartStopAndWrittenFileAreLoggedForThePlayersCar) {
    auto* gate = add(new TriggerSphere(Point3D(0, 0, 0), 5.0f), "gate");
    auto* lap = add(new RecActuatorNode(), "FirstLap");
    module_->connect(gate, 0, lap, 0);
    StillCar car;
    TempFolder folder("sound_node_log");
    // The recordings are written through the file engine, so this test makes one and maps dump:/
    // to a temporary folder, where the file can be looked for directly.
    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
    IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("dump:/", folder.path() + "/", plain, 0));
    SoundNodeLog* sounds = logger();
    // The path and the player's actuator are set before the scenes are prepared and begun. The
    // recorder's manager has taken over the path by then, and the line naming the player's car is
    // already logged.
    sounds->setDumpPath("dump:/");
    sounds->setPlayerActuatorId(car.getActuatorId());
    module_->prepAllScenes("test");
    module_->beginAllScenes("test");
    EXPECT_TRUE(log_.has({"the player's car is actuator " + std::to_string(car.getActuatorId())}));
    ASSERT_NE(lap->getManager(), nullptr);
    EXPECT_EQ(lap->getManager()->getDumpPath(), "dump:/") << "the recordings go where the log was told";
    // A recording is named by its node's name, the node's id and the actuator's id, joined by
    // underscores. The same text names the file, with .recData added.
    const std::string id = "FirstLap_" + std::to_string(lap->getID()) + "_" + std::to_string(car.getActuatorId());
    // The recorder's input is set directly with the car as the source, so the test does not depend
    // on the gate noticing the car.
    auto fire = [&] {
        SourceNodeInfo info(nullptr, module_->getActuatorHolderFromActuator(&car), true, SourceNodeInfo::KIND_TRIGGER);
        lap->setInput(info, 0, 1.0f, true);
    };
    fire();
    // The comma keeps both halves of a frame in the loop body, the one with physics first. Four
    // frames of 100 ms give the recording time to take samples.
    for (int i = 0; i < 4; ++i)
        module_->FrameMove(FrameClock::frame()), module_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_TRUE(log_.has({"recording " + id + " (the player's car) starts"}));
    // The same input that started the recording stops it when it is set again for the same car.
    fire();
    module_->FrameMove(FrameClock::frame());
    module_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_TRUE(log_.has({"recording " + id + " (the player's car) stops with ", " samples over "}));
    // One frame after the stop the line is logged but the file is not there yet. The two further
    // frames below let the manager write it.
    EXPECT_FALSE(folder.exists(id + ".recData")) << "written at the manager's next step";
    for (int i = 0; i < 2; ++i)
        module_->FrameMove(FrameClock::frame()), module_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_TRUE(folder.exists(id + ".recData"));
    EXPECT_TRUE(log_.has({"recording " + id + " (the player's car) dumped to dump:/" + id + ".recData"}));
    // Several frames ran after the stop, and the written file is still reported once.
    EXPECT_EQ(log_.count(" dumped to "), 1u);
    IOEngine::deleteInstance();
}

TEST_F(SoundNodeLogTest, ARecordingWhoseFileIsNotWrittenIsAnErrorNotADump) {
    auto* gate = add(new TriggerSphere(Point3D(0, 0, 0), 5.0f), "gate");
    auto* lap = add(new RecActuatorNode(), "FirstLap");
    module_->connect(gate, 0, lap, 0);
    StillCar car;
    // No file system: nothing can be written.
    SoundNodeLog* sounds = logger();
    // No engine is made and nothing maps this path, so the write at the manager's step has to
    // fail.
    sounds->setDumpPath("nowhere:/");
    module_->prepAllScenes("test");
    module_->beginAllScenes("test");
    auto fire = [&] {
        SourceNodeInfo info(nullptr, module_->getActuatorHolderFromActuator(&car), true, SourceNodeInfo::KIND_TRIGGER);
        lap->setInput(info, 0, 1.0f, true);
    };
    fire();
    for (int i = 0; i < 3; ++i)
        module_->FrameMove(FrameClock::frame()), module_->FrameMoveNoPhysic(FrameClock::frame());
    fire();
    // These frames cover both the stop and the later attempt to write, which follow each other and
    // do not fall into one frame.
    for (int i = 0; i < 3; ++i)
        module_->FrameMove(FrameClock::frame()), module_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_TRUE(log_.has({" stops with "}));
    // The stop is logged as usual, but a failed write must give the error line with the path in
    // place of the line for a dump.
    EXPECT_EQ(log_.count(" dumped to "), 0u);
    EXPECT_TRUE(log_.has({"was not written to nowhere:/"}));
}

}  // namespace
