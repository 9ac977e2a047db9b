/*
 * Tests the pad device alone, without controller or message engine: which events it makes of
 * XInput states, what its getters answer, when connections are checked and how motors are driven.
 * pollEvent reports at most one difference per pad for each new packet, so tests set a state,
 * drain the events and look at what is left for later packets. Connections must be checked before
 * a pad is polled, which connect() does. Motor speeds come either from a timed request, worked out
 * by motorSpeeds at each update, or directly from setVibration.
 */
#include <xinput.h>

#include <vector>

#include "Input/InputXBox.h"
#include "InputTestSupport.h"

namespace {
namespace in = platform::input;

class PadDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        in::reset();
        device_ = new InputXBox();
    }
    void TearDown() override {
        // Comes before the reset because the destructor still writes to the motors. One test has
        // already deleted the device and left null here, which delete accepts.
        delete device_;
        in::reset();
    }
    void connect(std::initializer_list<int> pads) {
        for (int pad : pads) in::setPadConnected(pad, true);
        // A due check forgets which pads were connected, so it has to precede the calls that enter
        // them. The first two calls on a new device are due whatever the time, which is why 0.0
        // works.
        EXPECT_TRUE(device_->isConnectionCheckDue(0.0));
        for (int pad : pads) EXPECT_TRUE(device_->checkPadConnected(pad));
    }
    std::vector<InputEvent> poll() {
        std::vector<InputEvent> events;
        InputEvent e{};
        while (device_->pollEvent(&e)) events.push_back(e);
        return events;
    }
    InputXBox* device_ = nullptr;
};

TEST_F(PadDeviceTest, OneEventPerPacketButtonsBeforeDPadBeforeAxes) {
    connect({0});
    // Four differences at once: A, B, the D-pad's left and the left stick's X.
    in::setPadState(0, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, 20000, 0, 0, 0);
    std::vector<InputEvent> events = poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, INPUT_EVENT_PAD_BUTTON_DOWN);
    EXPECT_EQ(events[0].pad_button.button, PAD_BUTTON_A);
    EXPECT_TRUE(poll().empty());  // the rest waits for the next packet
    // Each new packet reports the next difference.
    const int expectedTypes[] = {INPUT_EVENT_PAD_BUTTON_DOWN, INPUT_EVENT_PAD_HAT_DOWN, INPUT_EVENT_PAD_AXIS};
    for (int expected : expectedTypes) {
        // The state ends as it was. The trigger's short change only moves the packet number on,
        // without which the device would not look at the pad again.
        const in::PadState p = in::padState(0);
        in::setPadState(0, p.buttons, 0, 1, p.thumbLX, 0, 0, 0);  // any change moves the packet on
        in::setPadState(0, p.buttons, 0, 0, p.thumbLX, 0, 0, 0);
        events = poll();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, expected);
    }
    EXPECT_EQ(events[0].pad_axis.axis, PAD_AXIS_LEFT_X);
    EXPECT_EQ(events[0].pad_axis.value, 20000);
}

struct AxisCase {
    int16_t lx, ly;
    uint8_t lt, rt;
    int axis;
    int16_t value;  // the first axis event, or value 0 with axis -1 for none
};

// WithParamInterface adds just the parameter, because the fixture already derives from Test and
// TestWithParam would bring in a second copy.
class PadAxisTest : public PadDeviceTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(PadAxisTest, DeadZonesAndNegation) {
    connect({1});
    const AxisCase& c = GetParam();
    in::setPadState(1, 0, c.lt, c.rt, c.lx, c.ly, 0, 0);
    const std::vector<InputEvent> events = poll();
    if (c.axis < 0) {
        EXPECT_TRUE(events.empty());
        return;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].pad_axis.pad, 1);
    EXPECT_EQ(events[0].pad_axis.axis, c.axis);
    EXPECT_EQ(events[0].pad_axis.value, c.value);
}

// The two values of a stick, and the two triggers, leave the dead zone together: Y at 4000 lets X
// at 3000 through, and a right trigger of 200 lets the left one's 40 through. Negating -32768
// would give 32768, which int16_t cannot hold, so it is limited to 32767.
INSTANTIATE_TEST_SUITE_P(Cases, PadAxisTest,
                         ::testing::Values(AxisCase{3000, 0, 0, 0, -1, 0},                     // inside the dead zone
                                           AxisCase{3000, 4000, 0, 0, PAD_AXIS_LEFT_X, 3000},  // one value outside
                                           AxisCase{0, -32768, 0, 0, PAD_AXIS_LEFT_Y, 32767},
                                           AxisCase{0, 32767, 0, 0, PAD_AXIS_LEFT_Y, -32767},
                                           AxisCase{0, 0, 40, 200, PAD_AXIS_LEFT_TRIGGER, 40},
                                           AxisCase{0, 0, 40, 40, -1, 0}));

TEST_F(PadDeviceTest, TwoPadsOffCentreRepeatTheirAxesSinceOneLastReportedSetServesBoth) {
    connect({0, 1});
    in::setPadState(0, 0, 0, 0, 10000, 0, 0, 0);
    in::setPadState(1, 0, 0, 0, -20000, 0, 0, 0);
    EXPECT_EQ(poll().size(), 2u);
    // New packets of both pads with their sticks where they were: each differs
    // from the other pad's value, reported last, so each reports again.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Trigger values of 1 to 3 are too small for an event and serve only to make a new packet.
        in::setPadState(0, 0, 0, static_cast<uint8_t>(round + 1), 10000, 0, 0, 0);
        in::setPadState(1, 0, 0, static_cast<uint8_t>(round + 1), -20000, 0, 0, 0);
        const std::vector<InputEvent> events = poll();
        ASSERT_EQ(events.size(), 2u);
        for (int pad = 0; pad < 2; ++pad) {
            EXPECT_EQ(events[pad].pad_axis.type, INPUT_EVENT_PAD_AXIS);
            EXPECT_EQ(events[pad].pad_axis.pad, pad);
            EXPECT_EQ(events[pad].pad_axis.axis, PAD_AXIS_LEFT_X);
            EXPECT_EQ(events[pad].pad_axis.value, pad == 0 ? 10000 : -20000);
        }
    }
    // One pad alone repeats nothing: its value is the one reported last.
    in::setPadState(1, 0, 0, 9, -20000, 0, 0, 0);
    EXPECT_TRUE(poll().empty());
    // The getters read each pad's own state, so the shared set of reported values does not mix
    // them up.
    EXPECT_EQ(device_->getAxis(0, PAD_AXIS_LEFT_X), 10000);
    EXPECT_EQ(device_->getAxis(1, PAD_AXIS_LEFT_X), -20000);
}

TEST_F(PadDeviceTest, AxesAndHatOfTheLastState) {
    EXPECT_EQ(device_->getAxis(2, PAD_AXIS_LEFT_X), 0);
    connect({2});
    in::setPadState(2, XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_LEFT, 40, 40, 100, -32768, 5, 6);
    poll();
    EXPECT_EQ(device_->getAxis(2, PAD_AXIS_LEFT_X), 100);  // no dead zone here
    EXPECT_EQ(device_->getAxis(2, PAD_AXIS_LEFT_Y), 32767);
    EXPECT_EQ(device_->getAxis(2, PAD_AXIS_RIGHT_Y), -6);
    // The trigger at 40 reads 0, although small stick values come through unchanged.
    EXPECT_EQ(device_->getAxis(2, PAD_AXIS_LEFT_TRIGGER), 0);
    // An axis number that does not exist answers 0.
    EXPECT_EQ(device_->getAxis(2, 9), 0);
    EXPECT_EQ(device_->getHat(2, 0), PAD_HAT_UP | PAD_HAT_LEFT);
    // Valid pad indices are 0 to 3; others count as not connected.
    EXPECT_FALSE(device_->isPadConnected(4));
    EXPECT_FALSE(device_->isPadConnected(-1));
}

TEST_F(PadDeviceTest, ConnectionIsCheckedAtTheFirstTwoCallsAndThenEveryFiveSeconds) {
    in::setPadConnected(3, true);
    EXPECT_TRUE(device_->isConnectionCheckDue(10.0));
    EXPECT_TRUE(device_->checkPadConnected(3));
    EXPECT_EQ(device_->getNumConnectedPads(), 1);
    EXPECT_TRUE(device_->isConnectionCheckDue(10.5));
    // The due check has wiped the records, and pad 3 counts as absent until checkPadConnected is
    // called for it again.
    EXPECT_EQ(device_->getNumConnectedPads(), 0);
    EXPECT_FALSE(device_->isPadConnected(3));
    // The interval counts from the last due check: 10.5 + 5 is 15.5, so 15.4 is too early.
    EXPECT_FALSE(device_->isConnectionCheckDue(15.4));
    in::setPadConnected(3, false);
    EXPECT_TRUE(device_->isConnectionCheckDue(15.5));
    EXPECT_FALSE(device_->checkPadConnected(3));
    EXPECT_EQ(device_->getNumConnectedPads(), 0);
}

TEST_F(PadDeviceTest, TimedVibrationRunsForItsDurationThenStops) {
    connect({0});
    VibrationRequest request;
    request.strength = 0.0f;
    // A request without strength is refused instead of starting a silent vibration.
    EXPECT_FALSE(device_->playVibration(0, request, 1.0));
    EXPECT_FALSE(device_->playVibration(-1, VibrationRequest(), 1.0));
    EXPECT_FALSE(device_->playVibration(1, VibrationRequest(), 1.0));  // not connected
    request = VibrationRequest();
    request.waveform = VIBRATION_CONSTANT;
    request.duration = 500;
    request.strength = 0.5f;
    EXPECT_TRUE(device_->playVibration(0, request, 1.0));
    EXPECT_TRUE(device_->isVibrating(0));
    device_->updateVibration(1.2);
    // Half of 65535 is 32767.5, cut to 32767.
    EXPECT_EQ(in::padMotors(0).left, 32767);
    EXPECT_EQ(in::padMotors(0).right, 0);
    // The duration is in milliseconds, so 500 from 1.0 ends at 1.5, and the end itself no longer
    // vibrates.
    device_->updateVibration(1.5);
    EXPECT_FALSE(device_->isVibrating(0));
    EXPECT_EQ(in::padMotors(0).left, 0);
}

struct MotorCase {
    int mode;
    float strength;
    int waveform;
    int period;
    bool fade;
    int elapsed;
    WORD left, right;
};

class MotorSpeedTest : public ::testing::TestWithParam<MotorCase> {};

TEST_P(MotorSpeedTest, WaveformsFadesAndModes) {
    const MotorCase& c = GetParam();
    VibrationRequest r;
    r.motor_mode = c.mode;
    r.strength = c.strength;
    r.waveform = c.waveform;
    r.period = c.period;
    r.fade_out = c.fade;
    // Fixed for all cases, so a fade at 500 elapsed is at its half.
    r.duration = 1000;
    // Starting at 1 shows that a motor expected at 0 was really written.
    WORD left = 1, right = 1;
    ASSERT_TRUE(InputXBox::motorSpeeds(r, c.elapsed, left, right));
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
}

// Mode 0 drives the left motor, 1 the right, 3 both, and 2 splits the speed: 0.25 gives 16383 left
// and the remaining 0.75 gives 49151 right. Other modes drive none. The waveform repeats by
// period, so a square wave at 199 of 100 is at 99, in its second half, and on. A ramp at 25 of 100
// has 0.75 left, 49151.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotorSpeedTest,
    ::testing::Values(MotorCase{0, 1.0f, VIBRATION_SQUARE, 100, false, 49, 0, 0},  // off in the first half
                      MotorCase{0, 1.0f, VIBRATION_SQUARE, 100, false, 50, 65535, 0},
                      MotorCase{0, 1.0f, VIBRATION_SQUARE, 100, false, 199, 65535, 0},
                      MotorCase{0, 1.0f, VIBRATION_SQUARE, 101, false, 100, 65535, 0},       // odd periods stay at 1
                      MotorCase{3, 1.0f, VIBRATION_CONSTANT, 100, true, 500, 32767, 32767},  // half at half time
                      MotorCase{2, 0.25f, VIBRATION_CONSTANT, 100, false, 0, 16383, 49151},
                      MotorCase{1, 1.0f, VIBRATION_HALF_SINE, 100, false, 50, 0, 65535},
                      MotorCase{0, 1.0f, VIBRATION_RAMP_DOWN, 100, false, 25, 49151, 0},
                      MotorCase{0, 1.0f, VIBRATION_RAMP_DOWN_2, 100, false, 25, 49151, 0},
                      MotorCase{0, 2.0f, VIBRATION_CONSTANT, 100, false, 0, 65535, 0},  // limited to full speed
                      MotorCase{7, 1.0f, VIBRATION_CONSTANT, 100, false, 0, 0, 0},
                      // Periods of one millisecond or less are constant instead of dividing by zero.
                      MotorCase{0, 1.0f, VIBRATION_SQUARE, 1, false, 7, 65535, 0},
                      MotorCase{0, 1.0f, VIBRATION_HALF_SINE, 0, false, 7, 65535, 0},
                      MotorCase{0, 1.0f, VIBRATION_RAMP_DOWN, -5, false, 7, 65535, 0}));

// Kept apart from the cases above, which require a true answer.
TEST(MotorSpeedUnknownWaveform, SetsNoMotor) {
    VibrationRequest r;
    r.waveform = 9;
    WORD left = 0, right = 0;
    EXPECT_FALSE(InputXBox::motorSpeeds(r, 10, left, right));
}

TEST_F(PadDeviceTest, DirectMotorSpeedsAnswerTrueWhenTheMotorsTookThem) {
    EXPECT_FALSE(device_->setVibration(0, 0, 0x00020001u));  // not connected
    connect({0});
    EXPECT_TRUE(device_->setVibration(0, 0, 0x00020001u));
    EXPECT_EQ(in::padMotors(0).left, 1);
    EXPECT_EQ(in::padMotors(0).right, 2);
    // The mode numbers of setVibration differ from motor_mode in motorSpeeds, where 1 drives the
    // right motor alone.
    EXPECT_TRUE(device_->setVibration(0, 1, 0x00020005u));  // mode 1: the left speed on both motors
    EXPECT_EQ(in::padMotors(0).right, 5);
    // Two failures are used up by the next two calls, so the third one reaches the motors.
    in::failCalls("XInputSetState", ERROR_DEVICE_NOT_CONNECTED, 2);
    EXPECT_FALSE(device_->setVibration(0, 0, 7u));
    EXPECT_FALSE(device_->stopVibration(0));
    EXPECT_TRUE(device_->stopVibration(0));
    EXPECT_EQ(in::padMotors(0).left, 0);
    // A direct speed lasts until the next update, which stops pads without a timed vibration.
    EXPECT_TRUE(device_->setVibration(0, 0, 9u));
    device_->updateVibration(2.0);
    EXPECT_EQ(in::padMotors(0).left, 0);
}

TEST_F(PadDeviceTest, DestructionStopsConnectedPads) {
    connect({1});
    EXPECT_TRUE(device_->setVibration(1, 0, 0xFFFFFFFFu));
    // Drops the write made by setVibration, leaving only what the destructor does.
    in::clearMotorHistory();
    delete device_;
    // TearDown deletes this pointer again, so it must be null.
    device_ = nullptr;
    const std::vector<in::Motors> history = in::motorHistory(1);
    // The destructor writes twice to the connected pad, and the last write must leave both motors
    // at rest.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].left, 0);
    EXPECT_EQ(history[1].right, 0);
}

TEST_F(PadDeviceTest, InputTypeIsTheSubTypeTest) {
    // Pad 0 is not connected yet, and an absent pad answers false.
    EXPECT_FALSE(device_->usesInputType(0, XINPUT_DEVSUBTYPE_WHEEL));
    in::setPadConnected(0, true);
    EXPECT_TRUE(device_->usesInputType(0, XINPUT_DEVSUBTYPE_WHEEL));
    EXPECT_FALSE(device_->usesInputType(0, XINPUT_DEVSUBTYPE_GAMEPAD));
    in::setPadSubType(0, XINPUT_DEVSUBTYPE_WHEEL);
    EXPECT_FALSE(device_->usesInputType(0, XINPUT_DEVSUBTYPE_WHEEL));
}

}  // namespace
