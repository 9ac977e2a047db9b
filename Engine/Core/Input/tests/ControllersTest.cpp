/*
 * Polls an input engine against simulated pads and keys and checks what its controllers report and
 * which pad messages they post. A test sets the device state, calls frame() to poll it, then reads
 * the controllers' getters, actions() or dispatched(). Reading dispatched() also empties it, so
 * some calls only discard what earlier steps posted. Engine time moves through frame() or a direct
 * change to time_, which reaches the pad connection check without waiting. Controllers 0 to 3 are
 * pads and 4 is the keyboard.
 */
#include <dinput.h>
#include <xinput.h>

#include <typeinfo>

#include "Input/AbstractController.h"
#include "Input/KeyboardController.h"
#include "Input/X360Controller.h"
#include "InputEngineSupport.h"

namespace {
using inputtest::EngineFixture;
using Strings = std::vector<std::string>;
namespace in = platform::input;

class ControllersTest : public EngineFixture {};

TEST_F(ControllersTest, TheEngineMakesFourPadsAKeyboardAndAFallback) {
    ASSERT_EQ(engine_->getControllerCount(), 5u);
    for (unsigned long i = 0; i < 4; ++i) {
        EXPECT_EQ(engine_->getController(i)->getType(), AbstractController::KIND_PAD);
        EXPECT_EQ(engine_->getController(i)->getId(), static_cast<int>(i));
    }
    EXPECT_EQ(engine_->getController(4)->getType(), AbstractController::KIND_KEYBOARD);
    EXPECT_EQ(engine_->getController(4)->getId(), 4);
    for (unsigned long i = 0; i < 5; ++i) EXPECT_TRUE(engine_->getController(i)->isAnyPadMessagesEnabled());
    // Outside the list: the fallback controller, never memory past the end.
    EXPECT_EQ(engine_->getController(5), engine_->getGameController());
    EXPECT_EQ(engine_->getController(99)->getType(), AbstractController::KIND_NONE);
    EXPECT_EQ(engine_->GetNumControllers(), 0);
    EXPECT_FALSE(engine_->isOneInputDeviceConnected());
}

TEST_F(ControllersTest, ChoosingTheGameControllerSwitchesChannels) {
    EXPECT_EQ(engine_->getGameControllerId(), -1);
    EXPECT_EQ(engine_->getGameController()->getType(), AbstractController::KIND_NONE);
    // 7 is outside the list, yet it is kept as the id; the controller handed out is the fallback,
    // and no listed one gets channel 1.
    engine_->setGameControllerId(7);
    EXPECT_EQ(engine_->getGameControllerId(), 7);
    EXPECT_EQ(engine_->getGameController()->getType(), AbstractController::KIND_NONE);
    for (unsigned long i = 0; i < 5; ++i) EXPECT_FALSE(engine_->getController(i)->isPad1MessagesEnabled());
    engine_->setGameControllerId(2);
    EXPECT_TRUE(engine_->getController(2)->isPad1MessagesEnabled());
    // Taking the game role moves a controller off the ANY channel, while controllers without a
    // role stay on it.
    EXPECT_FALSE(engine_->getController(2)->isAnyPadMessagesEnabled());
    EXPECT_TRUE(engine_->getController(1)->isAnyPadMessagesEnabled());
    engine_->setDebugControllerId(2);  // both game and debug controller: channels 1 and 2
    EXPECT_TRUE(engine_->getController(2)->isPad2MessagesEnabled());
    engine_->setGameControllerId(0);
    EXPECT_FALSE(engine_->getController(2)->isPad1MessagesEnabled());
    EXPECT_TRUE(engine_->getController(2)->isAnyPadMessagesEnabled());
    EXPECT_EQ(engine_->getGameController(), engine_->getController(0));
}

// With no game controller set, the keyboard at 4 is picked. Once pad 1 is connected and 4 is the
// game controller, 4 is passed over, 1 is the last connected one left, and the keyboard loses
// channel 2.
TEST_F(ControllersTest, AutoDebugControllerIsTheLastConnectedOneButTheGameController) {
    // The first polls checked connections: only the keyboard counts as connected.
    engine_->autoSetDebugController();
    EXPECT_EQ(engine_->getDebugControllerId(), 4);
    EXPECT_TRUE(engine_->getController(4)->isPad2MessagesEnabled());
    in::setPadConnected(1, true);
    EXPECT_TRUE(engine_->getController(1)->refreshConnection());
    engine_->setGameControllerId(4);
    engine_->autoSetDebugController();
    EXPECT_EQ(engine_->getDebugControllerId(), 1);
    EXPECT_FALSE(engine_->getController(4)->isPad2MessagesEnabled());
    EXPECT_EQ(engine_->getDebugController(), engine_->getController(1));
}

TEST_F(ControllersTest, PadButtonsMakeShortcutActionsOnlyForTheGameController) {
    in::setPadConnected(0, true);
    time_ += 6.0;  // the next connection check finds the pad
    frame();
    ASSERT_TRUE(engine_->getController(0)->isConnected());
    EXPECT_EQ(engine_->GetNumControllers(), 1);
    dispatched();
    in::setPadState(0, XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0);
    frame();
    EXPECT_TRUE(actions().empty());
    EXPECT_EQ(dispatched(), Strings{"MsgXBOXPad_ANY_Button_A_down pad=0"});
    // A is let go before the role changes, so that the state set below is a new press.
    in::setPadState(0, 0, 0, 0, 0, 0, 0, 0);
    frame();
    engine_->setGameControllerId(0);
    dispatched();
    in::setPadState(0, XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0);
    frame();
    EXPECT_EQ(actions(), Strings{"App.Accept"});
    EXPECT_EQ(dispatched(), Strings{"MsgXBOXPad_1_Button_A_down"});
}

// The second controller's buttons are debug inputs of game code: they must read released unless that pad holds
// them, and once it is pulled out.
TEST_F(ControllersTest, TheSecondPadReadsReleasedUnlessItHoldsItsButtons) {
    const auto released = [](AbstractController* c) {
        return !c->getButtonA() && !c->getButtonB() && !c->getButtonX() && !c->getButtonY() && !c->getButtonLB();
    };
    const WORD all =
        XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_X | XINPUT_GAMEPAD_Y | XINPUT_GAMEPAD_LEFT_SHOULDER;
    in::setPadConnected(0, true);
    time_ += 6.0;
    frame();
    in::setPadState(0, all, 0, 0, 0, 0, 0, 0);
    frame();
    // If the first pad did not register its buttons, the check on the second pad would pass
    // without proving anything.
    ASSERT_FALSE(released(engine_->getController(0)));
    EXPECT_TRUE(released(engine_->getController(1))) << "the first pad's buttons are not the second's";

    in::setPadConnected(1, true);
    time_ += 6.0;
    frame();
    in::setPadState(1, all, 0, 0, 0, 0, 0, 0);
    frame();
    EXPECT_FALSE(released(engine_->getController(1)));
    in::setPadConnected(1, false);
    time_ += 6.0;
    frame();
    // The first frame runs the overdue connection check; the second adds a full update after it
    // before the flags are read.
    frame();
    EXPECT_FALSE(engine_->getController(1)->isConnected());
    EXPECT_TRUE(released(engine_->getController(1))) << "a pad pulled out holds nothing";
}

// Opposite keys held together do not cancel out: W with S reads -1, as S alone still does at the
// end, and left with right reads 1.
TEST_F(ControllersTest, KeyboardControllerSticksAndTriggerRamps) {
    KeyboardController* keyboard = static_cast<KeyboardController*>(engine_->getController(4));
    key(DIK_W, true);
    key(DIK_S, true);
    key(DIK_LEFT, true);
    key(DIK_RIGHT, true);
    frame();  // the keys reach the key table in this poll, the sticks at the next update
    frame();
    EXPECT_EQ(keyboard->getLeftStickY(), -1.0f);
    EXPECT_EQ(keyboard->getRightStickX(), 1.0f);
    EXPECT_FLOAT_EQ(keyboard->getRightTrigger(), 1.0f / 150.0f);
    EXPECT_FLOAT_EQ(keyboard->getLeftTrigger(), 1.0f / 150.0f);
    // The ramp counts updates, not seconds, so a constant time of 0.0 still advances it. The
    // second frame made one step of 1/150 and these make 149 more; the float sum of 150 steps ends
    // just below 1, and the next update brings it to exactly 1.
    for (int i = 0; i < 149; ++i) keyboard->update(0.0, nullptr);
    EXPECT_LT(keyboard->getRightTrigger(), 1.0f);
    EXPECT_GT(keyboard->getRightTrigger(), 0.99999f);
    keyboard->update(0.0, nullptr);
    EXPECT_EQ(keyboard->getRightTrigger(), 1.0f);
    // The right trigger follows W and drops to 0 at once instead of ramping down. Two frames are
    // needed again, as the first only brings the release into the key table.
    key(DIK_W, false);
    frame();
    frame();
    EXPECT_EQ(keyboard->getRightTrigger(), 0.0f);
    EXPECT_EQ(keyboard->getLeftStickY(), -1.0f);
}

// One key and the pad messages expected for its press and release, without the keyboard message
// that ends each batch. An empty list means no pad message.
struct KeyCase {
    uint8_t dik;
    Strings press;
    Strings release;
};

class KeyboardPadMessagesTest : public EngineFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyboardPadMessagesTest, KeysPostPadMessagesBeforeTheirKeyboardMessage) {
    engine_->setGameControllerId(4);
    key(GetParam().dik, true);
    frame();
    Strings press = dispatched();
    ASSERT_FALSE(press.empty());
    EXPECT_EQ(press.back().rfind("MsgKeyboardDown", 0), 0u);
    press.pop_back();
    EXPECT_EQ(press, GetParam().press);
    key(GetParam().dik, false);
    frame();
    Strings release = dispatched();
    ASSERT_FALSE(release.empty());
    release.pop_back();
    EXPECT_EQ(release, GetParam().release);
}

// The two arrow cases post a direction on the press and nothing on the release, unlike the button
// keys. Right control posts no pad message, although it does change a button flag in the test
// below.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardPadMessagesTest,
    ::testing::Values(KeyCase{DIK_SPACE, {"MsgXBOXPad_1_Button_A_down"}, {"MsgXBOXPad_1_Button_A_up"}},
                      KeyCase{DIK_RETURN, {"MsgXBOXPad_1_Button_X_down"}, {"MsgXBOXPad_1_Button_X_up"}},
                      KeyCase{DIK_BACK, {"MsgXBOXPad_1_Button_B_down"}, {"MsgXBOXPad_1_Button_B_up"}},
                      KeyCase{DIK_U, {"MsgXBOXPad_1_Button_LT_down"}, {"MsgXBOXPad_1_Button_LT_up"}},
                      KeyCase{DIK_I, {"MsgXBOXPad_1_Button_RT_down"}, {"MsgXBOXPad_1_Button_RT_up"}},
                      KeyCase{DIK_ESCAPE, {"MsgXBOXPad_1_Button_Back_down"}, {"MsgXBOXPad_1_Button_Back_up"}},
                      KeyCase{DIK_F1, {"MsgXBOXPad_1_Button_Start_down"}, {"MsgXBOXPad_1_Button_Start_up"}},
                      KeyCase{DIK_UP, {"MsgXBOXPad_1_Left_Stick_Up"}, {}},
                      KeyCase{DIK_LEFT, {"MsgXBOXPad_1_Left_Stick_Left"}, {}}, KeyCase{DIK_RCONTROL, {}, {}},
                      KeyCase{DIK_Q, {}, {}}));

// One frame is enough here because the flags change with the key events, while the sticks wait for
// the next update. Return and right control share the X flag, which keeps no count of the keys
// holding it.
TEST_F(ControllersTest, KeyboardButtonFlags) {
    AbstractController* keyboard = engine_->getController(4);
    key(DIK_RETURN, true);
    key(DIK_RCONTROL, true);
    key(DIK_ESCAPE, true);
    frame();
    EXPECT_TRUE(keyboard->getButtonX());
    EXPECT_TRUE(keyboard->getButtonBack());
    key(DIK_RCONTROL, false);
    key(DIK_ESCAPE, false);
    frame();
    EXPECT_FALSE(keyboard->getButtonX());  // cleared although return is still held
    EXPECT_FALSE(keyboard->getButtonBack());
    EXPECT_TRUE(keyboard->setVibration(0, 0));
    EXPECT_TRUE(keyboard->stopVibration());
}

// The base class is built directly, without fixture or window, and takes null events and a null
// message engine. Vibration is enabled by default although the vibration calls here answer false,
// so that flag alone does not mean a controller can vibrate.
TEST(PlainController, DoesNothingAndAnswersItsDefaults) {
    AbstractController plain;
    EXPECT_EQ(plain.getType(), AbstractController::KIND_NONE);
    EXPECT_TRUE(plain.update(1.0, nullptr));
    EXPECT_TRUE(plain.onInputEvent(nullptr));
    EXPECT_FALSE(plain.refreshConnection());
    EXPECT_FALSE(plain.isConnected());
    EXPECT_FALSE(plain.playVibration(VibrationRequest(), 1.0));
    EXPECT_FALSE(plain.setVibration(0, 1u));
    EXPECT_FALSE(plain.stopVibration());
    EXPECT_FALSE(plain.isVibrating());
    EXPECT_TRUE(plain.isVibrationEnabled());
}

}  // namespace
