// The camera event: it takes the viewport for its duration, looks at the
// actuator that set it off, drives the field of view from its curve, and
// gives back the camera it found, nested events in order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Graphics/cameras/CamBlind.h"
#include "Graphics/cameras/CameraEngine.h"
#include "EngineCore/events/CamEvent.h"
#include "EngineCore/tests/EventNodeFixture.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/FrameClock.h"
#include "Scene/TriggerActuator.h"

namespace {

using event_test::FixedClock;
using event_test::StandingActuator;

// Two viewports exist, and SetUp gives a camera to number 0 alone; number 1 stays empty for the
// test that needs an empty slot. The event finds its camera by registered name: one that was given
// no name flies "CamBlind", which is flight_.
class CamEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameClock::install(&clock_);
        cameras_ = std::make_unique<CameraEngine>(2);
        CamEvent::setCameraEngine(cameras_.get());
        chase_ = ref_ptr<AbstractCamera>(new CamBlind());
        chase_->setFOV(70.0f);
        cameras_->SetViewportCamera(0, chase_);
        flight_ = ref_ptr<AbstractCamera>(new CamBlind());
        cameras_->RegisterCam(flight_, "CamBlind");
        other_ = ref_ptr<AbstractCamera>(new CamBlind());
        cameras_->RegisterCam(other_, "CamOther");
        module_ = ref_ptr<EventModule>(new EventModule());
        module_->Init("");
    }
    void TearDown() override {
        // The events go before the camera engine they use, and the static pointer is cleared
        // before the engine it points to is destroyed.
        module_ = nullptr;
        CamEvent::setCameraEngine(nullptr);
        cameras_.reset();
        FrameClock::install(nullptr);
    }
    CamEvent* add(CamEvent* event) {
        module_->getScene(EventModule::SCENE_LEVEL)->addNode(event, false);
        return event;
    }
    void begin() {
        module_->prepAllScenes("Gameplay");
        module_->beginAllScenes("Gameplay");
    }
    // One frame is both halves of the module's update, in this order.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            module_->FrameMove(FrameClock::frame());
            module_->FrameMoveNoPhysic(FrameClock::frame());
        }
    }
    // The number of 100 ms frames for which the event holds the viewport.
    int framesHeld(CamEvent* event, int limit) {
        // The running state is tested before the frame is played, so the frame in which the event
        // ends is counted too. The limit stops the loop if the event does not end.
        int held = 0;
        for (int i = 0; i < limit && event->isRunning(); ++i, ++held) frames(1);
        return held;
    }

    FixedClock clock_;
    std::unique_ptr<CameraEngine> cameras_;
    ref_ptr<AbstractCamera> chase_, flight_, other_;
    ref_ptr<EventModule> module_;
};

TEST_F(CamEventTest, AStoredDurationOfZeroLastsFourSecondsAndTheChaseViewComesBack) {
    CamEvent made;
    // Zero is written to the record as it stands; it is the reading side that turns it into 4000
    // ms.
    made.setLifetimeMax(0.0f);
    ByteWriter writer;
    ASSERT_TRUE(made.onSerializeEvent(writer));
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    CamEvent* event = add(new CamEvent());
    ASSERT_TRUE(event->onDeserializeEvent(reader));
    EXPECT_EQ(event->getLifetimeMax(), 4000.0f);
    StandingActuator car(Point3D(0, 0, 30));
    begin();
    // Entry 0 is expected to be the car, so car has to exist by now; the focus id is compared with
    // it below.
    SourceNodeInfo fired(nullptr, module_->getAllRegisteredActuators()[0], true, SourceNodeInfo::KIND_TRIGGER);
    event->setInput(fired, 0, 1.0f, true);
    frames(1);
    ASSERT_TRUE(event->isRunning());
    EXPECT_EQ(cameras_->GetViewportCamera(0), flight_);
    EXPECT_EQ(event->getActuatorFocus(), car.getActuatorId());
    // The curve's value is scaled by 100 to degrees, so this is a curve value of 0.5.
    EXPECT_NEAR(flight_->getFOV(), 50.0f, 1e-3f) << "the default curve holds 50 degrees";
    const Point3D look = flight_->getForward();
    EXPECT_GT(std::fabs(look.z), 0.99f) << "looking from the node along the line to the car";
    const int held = framesHeld(event, 100);
    // Frames at 100, 200 ... 4000 ms still hold the camera (the one at exactly 4000 included); the next update
    // ends the event: 41 updates after the first.
    EXPECT_EQ(held, 41);
    EXPECT_EQ(cameras_->GetViewportCamera(0), chase_);
    EXPECT_EQ(chase_->getFOV(), 70.0f);
}

TEST_F(CamEventTest, ACurveValueThatIsNotANumberKeepsTheFieldOfView) {
    CamEvent* event = add(new CamEvent());
    // Set behind the curve's own clamping, as a record read from a file may hold it.
    event->getFovCurve().getControlPoints()[0].value = std::numeric_limits<float>::quiet_NaN();
    // 33 differs from the 50 degrees of the default curve, so a write by the event would show.
    flight_->setFOV(33.0f);
    begin();
    SourceNodeInfo direct;
    event->setInput(direct, 0, 1.0f, true);
    frames(2);
    ASSERT_TRUE(event->isRunning());
    EXPECT_EQ(flight_->getFOV(), 33.0f);
    // 5.0 times 100 gives 500 degrees. The same running event takes it up, so the bad value before
    // did not stop the curve for good.
    event->getFovCurve().getControlPoints()[0].value = 5.0f;
    frames(1);
    EXPECT_EQ(flight_->getFOV(), 360.0f) << "500 degrees clamp to 360";
}

TEST_F(CamEventTest, NestedEventsGiveBackTheirCamerasInOrderWhicheverEndsFirst) {
    for (bool innerEndsFirst : {true, false}) {
        cameras_->SetViewportCamera(0, chase_);
        CamEvent* outer = add(new CamEvent());
        CamEvent* inner = add(new CamEvent());
        inner->setCameraName("CamOther");
        // With 100 ms frames, an event of 300 ms takes its camera in one frame, holds it at 100,
        // 200 and 300 ms, and ends in the fourth frame after the first. If the outer one ends
        // first, it must not put chase_ over the inner one's camera, and the inner one must later
        // give back chase_ and not the camera of an event that is over.
        outer->setLifetimeMax(innerEndsFirst ? 1000.0f : 300.0f);
        inner->setLifetimeMax(innerEndsFirst ? 300.0f : 1000.0f);
        begin();
        SourceNodeInfo direct;
        outer->setInput(direct, 0, 1.0f, true);
        frames(1);
        inner->setInput(direct, 0, 1.0f, true);
        frames(1);
        EXPECT_EQ(cameras_->GetViewportCamera(0), other_);
        // The inner event started in frame 2, so frame 6 is the first in which its 300 ms are
        // over.
        frames(4);
        EXPECT_EQ(cameras_->GetViewportCamera(0), innerEndsFirst ? flight_ : other_) << innerEndsFirst;
        frames(10);
        EXPECT_FALSE(outer->isRunning());
        EXPECT_FALSE(inner->isRunning());
        EXPECT_EQ(cameras_->GetViewportCamera(0), chase_) << "the camera before both comes back";
        // The first pair is cleared out so that the second pass runs with its own two events.
        module_->endAllScenes("Gameplay");
        module_->clearScenes();
    }
}

TEST_F(CamEventTest, AViewportWithoutACameraGetsNothingLeftBehind) {
    CamEvent* event = add(new CamEvent());
    event->setViewportIndex(1);
    event->setLifetimeMax(200.0f);
    ASSERT_FALSE(cameras_->GetViewportCamera(1));
    begin();
    SourceNodeInfo direct;
    event->setInput(direct, 0, 1.0f, true);
    frames(1);
    EXPECT_EQ(cameras_->GetViewportCamera(1), flight_);
    frames(5);
    EXPECT_FALSE(event->isRunning());
    EXPECT_FALSE(cameras_->GetViewportCamera(1)) << "the slot is empty again";
}

TEST_F(CamEventTest, DamagedRecordsAreRefusedAndLeaveTheEvent) {
    CamEvent made;
    // Two path points make the record carry point data, so the cuts below also fall inside the
    // path.
    made.getCamPath().addPoint(Point3D(0, 0, 0), 0.0f);
    made.getCamPath().addPoint(Point3D(0, 0, 10), 1.0f);
    ByteWriter writer;
    made.onSerializeEvent(writer);
    const std::string whole(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
    // Cuts at each length from an empty record to one byte short must be refused, and the event
    // keeps its default 5000 ms, not the 4000 a stored zero would give.
    for (size_t n = 0; n < whole.size(); ++n) {
        ByteReader reader(whole.data(), static_cast<uint32_t>(n), false);
        CamEvent event;
        EXPECT_FALSE(event.onDeserializeEvent(reader)) << "cut to " << n;
        EXPECT_EQ(event.getLifetimeMax(), 5000.0f);
    }
    std::string nan = whole;
    const float bad = std::numeric_limits<float>::quiet_NaN();
    // The length of 3 takes the closing zero byte into the search, which makes a chance match
    // earlier in the record less likely than two letters would.
    const size_t curve = nan.find(std::string("FC", 3));
    ASSERT_NE(curve, std::string::npos);
    std::memcpy(&nan[curve - 4], &bad, 4);  // the duration, just before the curve
    ByteReader reader(nan.data(), static_cast<uint32_t>(nan.size()), false);
    CamEvent event;
    EXPECT_FALSE(event.onDeserializeEvent(reader));
}

}  // namespace
