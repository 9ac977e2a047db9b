/*
 * Drives a controller for pad 1 on top of a real device object and checks the messages it posts,
 * its getters and its vibration calls. Buttons and the D-pad reach the controller as device events
 * within the same frame. Sticks and triggers are read by the controller's update, which runs
 * before the device is polled, so they lag by a frame and post one frame later still. Messages go
 * to whichever of the three channels are enabled, and the fixture opens only the ANY channel.
 */
#include <xinput.h>

#include "Input/InputDirectX9XBox.h"
#include "Input/X360Controller.h"
#include "InputTestSupport.h"

namespace {
using inputtest::InputFixture;
using Strings = std::vector<std::string>;
namespace in = platform::input;

class PadControllerTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        device_ = new InputDirectX9XBox();
        in::setPadConnected(1, true);
        // Has to come before refreshConnection: a due check clears the device's record of
        // connected pads, and the refresh enters pad 1 again.
        ASSERT_TRUE(device_->isConnectionCheckDue(0.0));
        pad_ = new X360Controller(device_, 1);
        pad_->setAnyPadMessagesEnabled(true);
        pad_->refreshConnection();
        ASSERT_TRUE(pad_->isConnected());
    }
    void TearDown() override {
        // The controller was built on the device, so it goes first.
        delete pad_;
        delete device_;
        InputFixture::TearDown();
    }
    // One frame: the controller's update, then the device's events for it.
    Strings frame(double time) {
        // The update sees the state the device took in the previous frame, because the device is
        // polled only in the loop below.
        pad_->update(time, messages_);
        InputEvent e{};
        while (device_->pollEvent(&e)) pad_->onJoystickEvent(&e, messages_);
        return dispatched();
    }
    // A new pad state takes two frames to reach the controller: the device
    // reads it in the first, the controller polls it in the second.
    void settle(double time) {
        // The messages of both frames are thrown away, and both use the same time, so no repeat
        // interval passes between them.
        frame(time);
        frame(time);
    }
    InputDirectX9XBox* device_ = nullptr;
    X360Controller* pad_ = nullptr;
};

TEST(PadDeadZone, RescalesWhatIsLeft) {
    // Magnitudes below 0.2 give 0 and the rest is stretched back to the full range: (0.25 - 0.2) /
    // 0.8 is 0.0625, and (0.6 - 0.2) / 0.8 is 0.5 with the sign kept.
    EXPECT_FLOAT_EQ(X360Controller::applyDeadZone(0.25f), 0.0625f);
    EXPECT_EQ(X360Controller::applyDeadZone(0.19f), 0.0f);
    EXPECT_EQ(X360Controller::applyDeadZone(-0.19f), 0.0f);
    EXPECT_FLOAT_EQ(X360Controller::applyDeadZone(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(X360Controller::applyDeadZone(-0.6f), -0.5f);
}

TEST_F(PadControllerTest, AHeldStickRepeatsFasterFromTheFifthRepeat) {
    in::setPadState(1, 0, 0, 0, -32768, 0, 0, 0);
    settle(0.0);
    // Times are compared with the last message, not the last frame. Up to the fifth message at
    // 2.04 a gap of 0.26 posts and 0.24 (1.26 to 1.5) does not. After it 0.13 posts (2.04 to
    // 2.17), while 0.06 and 0.12 do not.
    const double times[] = {1.0, 1.2, 1.26, 1.5, 1.52, 1.78, 2.04, 2.10, 2.17, 2.30, 2.42};
    const bool posts[] = {true, false, true, false, true, true, true, false, true, true, false};
    for (size_t i = 0; i < sizeof(times) / sizeof(times[0]); ++i) {
        const Strings messages = frame(times[i]);
        EXPECT_EQ(messages, posts[i] ? Strings{"MsgXBOXPad_ANY_Left_Stick_Left pad=1"} : Strings{}) << times[i];
    }
    in::setPadState(1, 0, 0, 0, 0, 0, 0, 0);
    settle(2.5);
    frame(2.52);  // released for a frame: the rate starts again
    in::setPadState(1, 0, 0, 0, -32768, 0, 0, 0);
    settle(2.53);
    EXPECT_EQ(frame(2.55), Strings{"MsgXBOXPad_ANY_Left_Stick_Left pad=1"});
    // 0.15 after the last message would be enough at the fast rate, so silence here proves that
    // the release brought back the slow one.
    EXPECT_EQ(frame(2.7), Strings{});
}

TEST_F(PadControllerTest, DirectionsNeedMoreThanTheThreshold) {
    // 0.9 after the dead zone is 0.92 raw: 30146 of 32768.
    in::setPadState(1, 0, 0, 0, 0, 0, 0, -30146);  // right stick down (the device negates Y)
    settle(0.0);
    // 30146 / 32768 is 0.91998, and (0.91998 - 0.2) / 0.8 is 0.89998, just short of the threshold.
    EXPECT_NEAR(pad_->getRightStickY(), 0.9f, 1e-4f);
    EXPECT_LE(pad_->getRightStickY(), 0.9f);
    EXPECT_EQ(frame(0.1), Strings{});
    // 30200 / 32768 is 0.92163, which the dead zone turns into 0.90204, just over the threshold.
    in::setPadState(1, 0, 0, 0, 0, 0, 0, -30200);
    settle(0.2);
    EXPECT_EQ(frame(0.3), Strings{"MsgXBOXPad_ANY_Right_Stick_Down pad=1"});
}

TEST_F(PadControllerTest, TriggersPressAFrameAfterThePollAndReleaseAtTheThreshold) {
    in::setPadState(1, 0, 255, 0, 0, 0, 0, 0);
    EXPECT_EQ(frame(0.0), Strings{});
    EXPECT_EQ(frame(0.1), Strings{});  // the controller polls it here
    EXPECT_EQ(frame(0.2), Strings{"MsgXBOXPad_ANY_Button_LT_down pad=1"});
    // A held trigger does not repeat, unlike a held stick.
    EXPECT_EQ(frame(0.3), Strings{});
    in::setPadState(1, 0, 229, 0, 0, 0, 0, 0);  // 229 / 255 is below 0.9
    settle(0.4);
    EXPECT_EQ(frame(0.5), Strings{"MsgXBOXPad_ANY_Button_LT_up pad=1"});
    // Triggers pass through no dead zone: the value is the plain fraction, 0.898. One step more,
    // 230 / 255, would be 0.902 and still count as pressed.
    EXPECT_FLOAT_EQ(pad_->getLeftTrigger(), 229.0f / 255.0f);
}

TEST_F(PadControllerTest, ButtonsAndDPadPostOnTheOpenChannels) {
    pad_->setPad1MessagesEnabled(true);
    in::setPadState(1, XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, 0);
    // One frame is enough since a button arrives as an event. With two channels open each gets its
    // own message, the numbered one first.
    EXPECT_EQ(frame(0.0), (Strings{"MsgXBOXPad_1_Button_Start_down", "MsgXBOXPad_ANY_Button_Start_down pad=1"}));
    EXPECT_TRUE(pad_->getButtonStart());
    pad_->setPad1MessagesEnabled(false);
    pad_->setPad2MessagesEnabled(true);
    in::setPadState(1, XINPUT_GAMEPAD_START | XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, 0, 0, 0, 0);
    // Start is still held and posts nothing again; only the new bit does. The channel follows the
    // enabled flags, not the pad's index, as the same pad 1 now posts as 2.
    EXPECT_EQ(frame(0.1), (Strings{"MsgXBOXPad_2_Hat_Left_down", "MsgXBOXPad_ANY_Hat_Left_down pad=1"}));
    in::setPadState(1, XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, 0);
    // The release of left has classes of its own on every channel.
    EXPECT_EQ(frame(0.2), (Strings{"MsgXBOXPad_2_Hat_Left_up", "MsgXBOXPad_ANY_Hat_Left_up pad=1"}));
    EXPECT_FALSE(pad_->getDPadLeft());
}

TEST_F(PadControllerTest, EventsOfOtherPadsAndClosedChannelsChangeNothing) {
    InputEvent e{};
    e.pad_button.type = INPUT_EVENT_PAD_BUTTON_DOWN;
    // The controller was made for pad 1, so this event must leave its state alone.
    e.pad_button.pad = 2;
    e.pad_button.button = PAD_BUTTON_A;
    pad_->onJoystickEvent(&e, messages_);
    EXPECT_FALSE(pad_->getButtonA());
    e.pad_button.pad = 1;
    // An index that belongs to none of the buttons is ignored without a message.
    e.pad_button.button = 10;
    pad_->onJoystickEvent(&e, messages_);
    EXPECT_EQ(dispatched(), Strings{});
    pad_->setAnyPadMessagesEnabled(false);
    e.pad_button.button = PAD_BUTTON_A;
    pad_->onJoystickEvent(&e, messages_);
    // With every channel closed the event does not even change the button's state, so the getters
    // depend on an open channel too.
    EXPECT_FALSE(pad_->getButtonA());
    EXPECT_EQ(dispatched(), Strings{});
}

TEST_F(PadControllerTest, VibrationGoesToItsPadAndAnswersTheDevice) {
    pad_->setVibrationEnabled(false);
    // While vibration is disabled the request is refused and nothing starts.
    EXPECT_FALSE(pad_->playVibration(VibrationRequest(), 1.0));
    EXPECT_FALSE(pad_->isVibrating());
    pad_->setVibrationEnabled(true);
    EXPECT_TRUE(pad_->playVibration(VibrationRequest(), 1.0));
    EXPECT_TRUE(pad_->isVibrating());
    EXPECT_TRUE(pad_->setVibration(3, 0x00400080u));
    // The low word is the left motor's speed and the high word the right one's: 0x00400080 gives
    // 0x80 and 0x40.
    EXPECT_EQ(in::padMotors(1).left, 0x80);
    EXPECT_EQ(in::padMotors(1).right, 0x40);
    EXPECT_TRUE(pad_->stopVibration());
    // Makes the next XInputSetState call fail once, to show that the device's answer is passed on.
    in::failCalls("XInputSetState", ERROR_DEVICE_NOT_CONNECTED, 1);
    EXPECT_FALSE(pad_->stopVibration());
}

// Every happening of a pad, on each channel alone: one message when the state changes, none while it holds.
struct PadChange {
    const char* press;    // the happening posted when the state is taken
    const char* release;  // the happening posted when it is let go; null for a stick direction
    uint16_t buttons;
    uint8_t left_trigger, right_trigger;
    int16_t lx, ly, rx, ry;  // the device negates Y: a positive raw Y is up
};
// Each row moves a single button, trigger or axis away from rest, so exactly one happening may
// result. Sticks and triggers go to their full range to clear the dead zone and the 0.9 threshold.
const PadChange kPadChanges[] = {
    {"Button_A_down", "Button_A_up", XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0},
    {"Button_B_down", "Button_B_up", XINPUT_GAMEPAD_B, 0, 0, 0, 0, 0, 0},
    {"Button_X_down", "Button_X_up", XINPUT_GAMEPAD_X, 0, 0, 0, 0, 0, 0},
    {"Button_Y_down", "Button_Y_up", XINPUT_GAMEPAD_Y, 0, 0, 0, 0, 0, 0},
    {"Button_LB_down", "Button_LB_up", XINPUT_GAMEPAD_LEFT_SHOULDER, 0, 0, 0, 0, 0, 0},
    {"Button_RB_down", "Button_RB_up", XINPUT_GAMEPAD_RIGHT_SHOULDER, 0, 0, 0, 0, 0, 0},
    {"Button_LT_down", "Button_LT_up", 0, 255, 0, 0, 0, 0, 0},
    {"Button_RT_down", "Button_RT_up", 0, 0, 255, 0, 0, 0, 0},
    {"Button_Back_down", "Button_Back_up", XINPUT_GAMEPAD_BACK, 0, 0, 0, 0, 0, 0},
    {"Button_Start_down", "Button_Start_up", XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, 0},
    {"Hat_Up_down", "Hat_Up_up", XINPUT_GAMEPAD_DPAD_UP, 0, 0, 0, 0, 0, 0},
    {"Hat_Down_down", "Hat_Down_up", XINPUT_GAMEPAD_DPAD_DOWN, 0, 0, 0, 0, 0, 0},
    {"Hat_Left_down", "Hat_Left_up", XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, 0, 0, 0, 0},
    {"Hat_Right_down", "Hat_Right_up", XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0, 0, 0, 0, 0},
    {"Left_Stick_Press_down", "Left_Stick_Press_up", XINPUT_GAMEPAD_LEFT_THUMB, 0, 0, 0, 0, 0, 0},
    {"Right_Stick_Press_down", "Right_Stick_Press_up", XINPUT_GAMEPAD_RIGHT_THUMB, 0, 0, 0, 0, 0, 0},
    {"Left_Stick_Up", nullptr, 0, 0, 0, 0, 32767, 0, 0},
    {"Left_Stick_Down", nullptr, 0, 0, 0, 0, -32768, 0, 0},
    {"Left_Stick_Left", nullptr, 0, 0, 0, -32768, 0, 0, 0},
    {"Left_Stick_Right", nullptr, 0, 0, 0, 32767, 0, 0, 0},
    {"Right_Stick_Up", nullptr, 0, 0, 0, 0, 0, 0, 32767},
    {"Right_Stick_Down", nullptr, 0, 0, 0, 0, 0, 0, -32768},
    {"Right_Stick_Left", nullptr, 0, 0, 0, 0, 0, -32768, 0},
    {"Right_Stick_Right", nullptr, 0, 0, 0, 0, 0, 32767, 0},
};

TEST_F(PadControllerTest, EveryHappeningPostsOnceOnEachChannelPerChange) {
    struct Channel {
        const char* prefix;
        const char* suffix;
        bool pad1, pad2, any;
    };
    // One open channel per row: a message leaking onto another channel would add a string and fail
    // the comparison.
    const Channel channels[] = {
        {"MsgXBOXPad_1_", "", true, false, false},
        {"MsgXBOXPad_2_", "", false, true, false},
        {"MsgXBOXPad_ANY_", " pad=1", false, false, true},
    };
    double time = 0.0;
    // Three frames, well inside a held stick's repeat interval: the state reaches the controller in two.
    const auto frames = [&]() {
        // The time is captured by reference and runs on across calls, so it never steps back
        // between two states.
        Strings all;
        for (int i = 0; i < 3; ++i) {
            for (const std::string& m : frame(time)) all.push_back(m);
            time += 0.01;
        }
        return all;
    };
    for (const Channel& ch : channels) {
        pad_->setPad1MessagesEnabled(ch.pad1);
        pad_->setPad2MessagesEnabled(ch.pad2);
        pad_->setAnyPadMessagesEnabled(ch.any);
        for (const PadChange& c : kPadChanges) {
            in::setPadState(1, c.buttons, c.left_trigger, c.right_trigger, c.lx, c.ly, c.rx, c.ry);
            EXPECT_EQ(frames(), Strings{std::string(ch.prefix) + c.press + ch.suffix}) << ch.prefix << c.press;
            // A stick posts in the third frame, and these three end 0.03 later, too early for a
            // repeat.
            EXPECT_EQ(frames(), Strings{}) << ch.prefix << c.press << " held";
            in::setPadState(1, 0, 0, 0, 0, 0, 0, 0);
            // A stick direction has no release happening, so letting it go must post nothing.
            const Strings released = c.release ? Strings{std::string(ch.prefix) + c.release + ch.suffix} : Strings{};
            EXPECT_EQ(frames(), released) << ch.prefix << c.press << " let go";
            EXPECT_EQ(frames(), Strings{}) << ch.prefix << c.press << " at rest";
            time += 1.0;  // past every repeat interval
        }
    }
}

}  // namespace
