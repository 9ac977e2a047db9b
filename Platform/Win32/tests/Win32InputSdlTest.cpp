/*
 * Feeds synthetic SDL events and a virtual joystick into the input translation, then checks the
 * outcome through its own queries and through Win32 calls such as GetAsyncKeyState and
 * GetCursorPos. Tests queue events with push or change the virtual pad, and expectations hold only
 * after pump has drained the queue. The translated state outlives a single test, so the fixture
 * resets it on both sides.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <windows.h>

#include "win32/win32_input_sdl.h"
#include "TestSupport/VirtualPad.h"

namespace {
namespace in = platform::input;

struct RumbleSeen {
    int calls = 0;
    Uint16 low = 0, high = 0;
};

int SDLCALL recordRumble(void* userdata, Uint16 low, Uint16 high) {
    auto* seen = static_cast<RumbleSeen*>(userdata);
    ++seen->calls;
    seen->low = low;
    seen->high = high;
    return 0;
}

class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        in::reset();
        // Must precede SDL_Init, which starts the joystick drivers and reads this hint.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        // Controllers are closed while SDL is still running, since SDL_Quit invalidates their
        // handles.
        in::closeSdlControllers();
        // A test that detaches the pad itself must restore -1 and nullptr, or this would release
        // them twice.
        if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
        if (joystick_) SDL_JoystickClose(joystick_);
        SDL_Quit();
        in::reset();
    }
    // The window's pump: every pending SDL event goes through the translation.
    int pump() {
        // Counts events the translation accepted, not events polled. SDL_PollEvent also updates
        // joysticks, which turns virtual button and axis changes into events.
        int applied = 0;
        SDL_Event e;
        while (SDL_PollEvent(&e)) applied += in::applySdlEvent(e) ? 1 : 0;
        return applied;
    }
    // SDL copies the event into its queue, so passing the address of a parameter is fine.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = scancode;
        e.key.repeat = repeat;
        return e;
    }
    // A virtual game controller with the standard buttons and axes, mapped by SDL itself.
    void attachController() {
        SDL_VirtualJoystickDesc desc = virtualPadDescription();
        // SDL hands this pointer back to recordRumble, so rumble_ has to outlive the attached
        // device.
        desc.userdata = &rumble_;
        desc.Rumble = recordRumble;
        device_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device_, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(device_);
        ASSERT_NE(joystick_, nullptr);
        // Delivers the device-added event, so that pad 0 is connected before the test looks at it.
        pump();
    }
    int device_ = -1;
    SDL_Joystick* joystick_ = nullptr;
    RumbleSeen rumble_;
};

TEST_F(SdlInputTest, KeysByScanCodeWithoutAutoRepeat) {
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A));
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, 1));
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RIGHT));
    // The auto-repeat counts as applied, giving 3, yet leaves only two key records: A and RIGHT.
    EXPECT_EQ(pump(), 3);
    EXPECT_TRUE(in::isScanCodeHeld(0x1E));
    // Extended keys add 0x80 to the base code: right arrow is 0x4D | 0x80 = 0xCD.
    EXPECT_TRUE(in::isScanCodeHeld(0xCD));
    EXPECT_NE(GetAsyncKeyState('A') & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_RIGHT) & 0x8000, 0);
    EXPECT_EQ(in::keyRecordsAfter(0).size(), 2u);  // the repeat is not a press
    push(keyEvent(SDL_KEYUP, SDL_SCANCODE_A));
    pump();
    EXPECT_FALSE(in::isScanCodeHeld(0x1E));
}

TEST(SdlScanCodes, MatchTheirDirectInputKeys) {
    EXPECT_EQ(in::scanCodeOfSdl(SDL_SCANCODE_ESCAPE), 0x01);
    EXPECT_EQ(in::scanCodeOfSdl(SDL_SCANCODE_W), 0x11);
    EXPECT_EQ(in::scanCodeOfSdl(SDL_SCANCODE_KP_ENTER), 0x9C);
    EXPECT_EQ(in::scanCodeOfSdl(SDL_SCANCODE_DELETE), 0xD3);
    EXPECT_EQ(in::scanCodeOfSdl(SDL_SCANCODE_F15), 0x66);
    EXPECT_EQ(in::scanCodeOfSdl(SDL_SCANCODE_MUTE), 0);
}

TEST_F(SdlInputTest, MouseMovementButtonsAndWheel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 30;
    e.motion.y = 40;
    e.motion.xrel = 3;
    e.motion.yrel = -2;
    push(e);
    // SDL_Event is a union, so clearing it keeps motion fields from showing up as button fields.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 31;
    e.button.y = 41;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    push(e);
    EXPECT_EQ(pump(), 3);
    const in::MouseTotals totals = in::mouseTotals();
    EXPECT_EQ(totals.x, 3);
    EXPECT_EQ(totals.y, -2);
    // One wheel step is 120 units, so -1 becomes -120.
    EXPECT_EQ(totals.wheel, -120);
    EXPECT_TRUE(totals.buttons[1]);
    POINT p{};
    GetCursorPos(&p);
    // The cursor follows absolute positions, so the later button event (31, 41) replaces the
    // motion's (30, 40), while the totals add up relative movement.
    EXPECT_EQ(p.x, 31);  // no window: the client area is the screen
    EXPECT_EQ(p.y, 41);
}

TEST_F(SdlInputTest, AGameControllerIsAnXInputPad) {
    attachController();
    ASSERT_TRUE(in::padState(0).connected);
    EXPECT_EQ(in::padOfSdlJoystick(SDL_JoystickInstanceID(joystick_)), 0);
    const uint32_t packet = in::padState(0).packet;
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_RIGHTX, 1000);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pump();
    const in::PadState pad = in::padState(0);
    EXPECT_NE(pad.packet, packet);
    EXPECT_EQ(pad.buttons, 0x1000 | 0x0004 | 0x0010);
    // SDL's Y axis grows downwards and XInput's upwards, so the sign flips; 32768 would not fit in
    // 16 bits, hence 32767.
    EXPECT_EQ(pad.thumbLY, 32767);
    EXPECT_EQ(pad.thumbRX, 1000);
    EXPECT_EQ(pad.rightTrigger, 255);
    EXPECT_EQ(pad.leftTrigger, 0);

    in::recordMotors(0, in::Motors{1000, 2000});
    // No pump comes in between: the motor values reach the callback during recordMotors itself.
    EXPECT_EQ(rumble_.calls, 1);
    EXPECT_EQ(rumble_.low, 1000);
    EXPECT_EQ(rumble_.high, 2000);

    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(device_), 0);
    device_ = -1;
    pump();
    EXPECT_FALSE(in::padState(0).connected);
}

TEST_F(SdlInputTest, WindowFocusEvents) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(e);
    // Read after push but before pump, because the count moves when the event is applied, not when
    // it is queued.
    const uint32_t before = in::focusChanges();
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(in::focusChanges(), before + 1);
}

}  // namespace
