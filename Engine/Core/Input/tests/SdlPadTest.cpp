/*
 * Drives a virtual SDL controller and checks the messages and actions the engine makes of it. Each
 * change takes the same path: a virtual button or axis is set, pump() hands the SDL events to the
 * input layer, frame() lets the engine poll, and dispatched() collects the messages. The tests
 * compare whole lists, so SetUp has to end with pad 0 connected and no messages left over.
 */
#include <SDL.h>

#include "Input/AbstractController.h"
#include "InputEngineSupport.h"
#include "win32/win32_input_sdl.h"
#include "TestSupport/VirtualPad.h"

namespace {
using inputtest::EngineFixture;
using Strings = std::vector<std::string>;
namespace in = platform::input;

// An SDL virtual game controller, mapped by SDL itself, drives the engine's pad 0.
class SdlPadTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Set before SDL_Init, because SDL reads this hint when its joystick subsystem starts.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc = virtualPadDescription();
        device_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device_, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(device_);
        ASSERT_NE(joystick_, nullptr);
        pump();
        ASSERT_TRUE(in::padState(0).connected);
        time_ += 6.0;  // the next connection check finds the pad
        frame();
        ASSERT_TRUE(engine_->getController(0)->isConnected());
        // Takes out what connecting the pad sent, so that the first step() of a test returns only
        // its own messages.
        dispatched();
    }
    // Undoes SetUp from the inside out, with SDL itself last. The two guards matter because gtest
    // runs TearDown even after a failed assertion in SetUp.
    void TearDown() override {
        in::closeSdlControllers();
        if (joystick_) SDL_JoystickClose(joystick_);
        if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
        SDL_Quit();
        EngineFixture::TearDown();
    }
    void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) in::applySdlEvent(e);
    }
    // The window pumps, then the engine polls: a change reaches that poll.
    Strings step() {
        pump();
        frame();
        return dispatched();
    }
    // Sticks and triggers reach the pad messages through the controller's own
    // poll of the pad: at most three polls after the change.
    Strings withinThreeSteps() {
        for (int i = 0; i < 3; ++i) {
            const Strings messages = step();
            if (!messages.empty()) return messages;
        }
        return {};
    }
    int device_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

TEST_F(SdlPadTest, ButtonsDPadSticksAndTriggersReachThePadMessages) {
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_B, 1);
    EXPECT_EQ(step(), Strings{"MsgXBOXPad_ANY_Button_B_down pad=0"});
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    EXPECT_EQ(step(), Strings{"MsgXBOXPad_ANY_Hat_Up_down pad=0"});
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_DPAD_UP, 0);
    EXPECT_EQ(step(), Strings{"MsgXBOXPad_ANY_Hat_Up_up pad=0"});
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EXPECT_EQ(withinThreeSteps(), Strings{"MsgXBOXPad_ANY_Left_Stick_Right pad=0"});
    // Full deflection is 32767 / 32768, about 0.99997. Taking off 0.2 and scaling by 1.25, which
    // is 1 / (1 - 0.2), gives about 0.99996.
    EXPECT_FLOAT_EQ(engine_->getController(0)->getLeftStickX(), (32767.0f / 32768.0f - 0.2f) * 1.25f);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, 0);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_EQ(withinThreeSteps(), Strings{"MsgXBOXPad_ANY_Button_LT_down pad=0"});
    // Once pad 0 is the game controller its messages take the Pad_1 form without a pad index, and
    // its buttons also yield actions.
    engine_->setGameControllerId(0);
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_START, 1);
    EXPECT_EQ(step(), Strings{"MsgXBOXPad_1_Button_Start_down"});
    EXPECT_EQ(engine_->getActions(), (std::list<std::string>{"App.Exit"}));  // key:jbutton8
}

}  // namespace
