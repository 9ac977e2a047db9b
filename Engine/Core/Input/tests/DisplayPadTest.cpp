// Game pads on the shown window's input path: the window layer starts SDL's
// game controllers with the display, so a pad plugged in or out while the game
// runs is seen by the input engine within its connection check.
#include <SDL.h>

#include <optional>

#include "Input/AbstractController.h"
#include "InputEngineSupport.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/XvfbServer.h"
#include "TestSupport/VirtualPad.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
using inputtest::EngineFixture;
using Strings = std::vector<std::string>;

// How long the input engine may take to notice a pad: its connection check.
constexpr double kNoticeSeconds = 5.0;

class DisplayPadTest : public EngineFixture {
protected:
    void SetUp() override {
        if (!XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb package)";
        std::string why;
        ASSERT_TRUE(server_.start(why)) << why;
#if defined(__SANITIZE_ADDRESS__)
        // X11, D-Bus and SDL keep allocations for the life of the process,
        // from the window's start on.
        __lsan_disable();
        leaks_off_ = true;
#endif
        display_.emplace("DISPLAY", server_.display());
        visible_.emplace("PLATFORM_WINDOW_VISIBLE", "1");
        // Only the test's own pad: no hidden-device drivers.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        EngineFixture::SetUp();
    }
    void TearDown() override {
        detach();
        EngineFixture::TearDown();
        visible_.reset();
        display_.reset();
#if defined(__SANITIZE_ADDRESS__)
        if (leaks_off_) __lsan_enable();
#endif
    }
    // Plugs in a virtual controller that SDL maps as a game controller itself.
    void attach() {
        ASSERT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), static_cast<Uint32>(SDL_INIT_GAMECONTROLLER))
            << "the shown window started the game controllers";
        SDL_VirtualJoystickDesc desc = virtualPadDescription();
        device_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device_, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(device_);
        ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    }
    void detach() {
        if (joystick_) SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
        device_ = -1;
    }
    // One frame as the game runs it: the window's pump, then the input poll.
    Strings step() {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        frame();
        return dispatched();
    }
    // Frames until the engine counts the pads, at most the check's period;
    // answers the seconds of game time it took, or -1.
    double framesUntilCount(int count) {
        const double start = time_;
        while (time_ - start <= kNoticeSeconds + 1.0 / 30.0) {
            step();
            if (engine_->GetNumControllers() == count) return time_ - start;
        }
        return -1.0;
    }

    XvfbServer server_;
    std::optional<ScopedEnvironmentVariable> display_, visible_;
    int device_ = -1;
    SDL_Joystick* joystick_ = nullptr;
    bool leaks_off_ = false;
};

TEST_F(DisplayPadTest, APadPluggedInAndOutWhileTheGameRunsIsNoticedWithinTheConnectionCheck) {
    // A few frames of the game without a pad.
    for (int i = 0; i < 30; ++i) step();
    ASSERT_EQ(engine_->GetNumControllers(), 0);
    EXPECT_FALSE(engine_->getController(0)->isConnected());

    attach();
    const double plugged = framesUntilCount(1);
    EXPECT_GE(plugged, 0.0) << "the pad was not noticed within " << kNoticeSeconds << " s";
    EXPECT_LE(plugged, kNoticeSeconds + 1.0 / 30.0);
    ASSERT_TRUE(engine_->getController(0)->isConnected());
    dispatched();

    // Its buttons travel the same path.
    SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_A, 1);
    EXPECT_EQ(step(), Strings{"MsgXBOXPad_ANY_Button_A_down pad=0"});

    detach();
    const double unplugged = framesUntilCount(0);
    EXPECT_GE(unplugged, 0.0) << "the removal was not noticed within " << kNoticeSeconds << " s";
    EXPECT_FALSE(engine_->getController(0)->isConnected());
}

TEST_F(DisplayPadTest, APadPluggedInBeforeTheWindowIsPumpedIsNoticedToo) {
    attach();
    const double plugged = framesUntilCount(1);
    EXPECT_GE(plugged, 0.0);
    EXPECT_LE(plugged, kNoticeSeconds + 1.0 / 30.0);
}

}  // namespace
