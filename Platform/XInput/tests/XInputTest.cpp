/*
 * Drives the XInput calls against simulated pads: each test sets a pad up through platform::input,
 * calls the XInput function and compares its return code and the data it filled in. The pads'
 * state is shared by all tests in the process, so the fixture resets it on both sides of each one.
 */
#include <gtest/gtest.h>

#include <xinput.h>

namespace {
namespace in = platform::input;

class XInputTest : public ::testing::Test {
protected:
    void SetUp() override { in::reset(); }
    void TearDown() override { in::reset(); }
};

TEST_F(XInputTest, AbsentPadsAreNotConnected) {
    XINPUT_STATE state{};
    // A marker value: it must still be there after the failed call, which shows that the state is
    // left unwritten.
    state.dwPacketNumber = 77;
    EXPECT_EQ(XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(state.dwPacketNumber, 77u);
    XINPUT_VIBRATION vibration{1, 2};
    EXPECT_EQ(XInputSetState(0, &vibration), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(in::motorHistory(0).empty());
    // Pads are numbered 0 to 3, so index 4 is a bad argument and not an absent pad.
    EXPECT_EQ(XInputGetState(4, &state), ERROR_BAD_ARGUMENTS);
}

TEST_F(XInputTest, ThePacketMovesOnOnlyWithAChange) {
    in::setPadConnected(2, true);
    XINPUT_STATE first{}, second{};
    ASSERT_EQ(XInputGetState(2, &first), ERROR_SUCCESS);
    in::setPadState(2, XINPUT_GAMEPAD_Y, 10, 20, -1, 2, -3, 4);
    ASSERT_EQ(XInputGetState(2, &second), ERROR_SUCCESS);
    EXPECT_NE(second.dwPacketNumber, first.dwPacketNumber);
    EXPECT_EQ(second.Gamepad.wButtons, XINPUT_GAMEPAD_Y);
    EXPECT_EQ(second.Gamepad.bRightTrigger, 20);
    EXPECT_EQ(second.Gamepad.sThumbRX, -3);
    // The same values again: the packet number must stay, since callers compare it to skip
    // unchanged input.
    in::setPadState(2, XINPUT_GAMEPAD_Y, 10, 20, -1, 2, -3, 4);
    ASSERT_EQ(XInputGetState(2, &first), ERROR_SUCCESS);
    EXPECT_EQ(first.dwPacketNumber, second.dwPacketNumber);
}

TEST_F(XInputTest, MotorCommandsAreRecordedAndFailuresInjected) {
    in::setPadConnected(1, true);
    XINPUT_VIBRATION vibration{100, 200};
    EXPECT_EQ(XInputSetState(1, &vibration), ERROR_SUCCESS);
    EXPECT_EQ(in::padMotors(1).right, 200);
    in::failCalls("XInputSetState", ERROR_DEVICE_NOT_CONNECTED, 1);
    vibration = {0, 0};
    EXPECT_EQ(XInputSetState(1, &vibration), ERROR_DEVICE_NOT_CONNECTED);
    // The refused command of zeros leaves the motors at 200 and adds nothing to the history.
    EXPECT_EQ(in::padMotors(1).right, 200);
    EXPECT_EQ(in::motorHistory(1).size(), 1u);
}

TEST_F(XInputTest, CapabilitiesOfAGamepad) {
    XINPUT_CAPABILITIES caps{};
    EXPECT_EQ(XInputGetCapabilities(3, XINPUT_FLAG_GAMEPAD, &caps), ERROR_DEVICE_NOT_CONNECTED);
    in::setPadConnected(3, true);
    in::setPadSubType(3, XINPUT_DEVSUBTYPE_WHEEL);
    ASSERT_EQ(XInputGetCapabilities(3, XINPUT_FLAG_GAMEPAD, &caps), ERROR_SUCCESS);
    EXPECT_EQ(caps.Type, XINPUT_DEVTYPE_GAMEPAD);
    EXPECT_EQ(caps.SubType, XINPUT_DEVSUBTYPE_WHEEL);
    EXPECT_EQ(XInputGetCapabilities(3, 2, &caps), ERROR_BAD_ARGUMENTS);
}

}  // namespace
