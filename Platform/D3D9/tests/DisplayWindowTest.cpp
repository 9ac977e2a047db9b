// A visible window under a private Xvfb server: the GL device presents into
// it, observers see its events, and a close event ends the frame loop.
#include <SDL2/SDL.h>
#include <d3d9.h>
#include <d3d9_gl.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/XvfbServer.h"
#include "win32/window_display.h"
#include "win32/window_events.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Each test gets its own X server and registers the same window class again, with a procedure that
// records messages before handing them to the default handling. Events pushed into or produced by
// SDL come out of PeekMessageA as window messages, and the tests judge the bridge from both ends:
// the SDL window behind an HWND and the messages that HWND receives. The environment has to be set
// before a window is created. The device kind and the live object count outlast a test, so the
// fixture resets the one and compares the other.
extern char** environ;

namespace d3d = platform::d3d9;

namespace {

// One list shared by the whole process, which SetUp empties so that no test starts with an earlier
// one's messages.
std::vector<UINT>& seenMessages() {
    static std::vector<UINT> messages;
    return messages;
}

// DefWindowProcA still has to see every message: its answer to WM_CLOSE is what destroys the
// window in the closing test.
LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seenMessages().push_back(message);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The context must point to an int that lives until the observer is removed; SDL events of other
// types leave it unchanged.
void countEvent(const void* event, void* context) {
    if (static_cast<const SDL_Event*>(event)->type == SDL_WINDOWEVENT) ++*static_cast<int*>(context);
}

class DisplayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the skip and the assertions, because gtest runs TearDown even when SetUp
        // stops early, and the comparison there needs a real baseline.
        baseline_ = d3d::liveObjectCount();
        seenMessages().clear();
        if (!XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb package)";
        std::string why;
        ASSERT_TRUE(server_.start(why)) << why;
        WNDCLASSA wc{};
        wc.lpfnWndProc = recordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kWindowClass;
        ASSERT_NE(RegisterClassA(&wc), 0);
        registered_ = true;
    }
    void TearDown() override {
        if (registered_) UnregisterClassA(kWindowClass, GetModuleHandleA(nullptr));
        // This call names no device, so a kind chosen by one test would otherwise carry over to
        // devices made in later ones.
        d3d::setDeviceKind(d3d::DeviceKind::Reference);
        EXPECT_EQ(d3d::liveObjectCount(), baseline_);
    }

    static constexpr const char* kWindowClass = "DisplayWindowTestClass";
    // As a member it is destroyed only after TearDown.
    XvfbServer server_;
    size_t baseline_ = 0;
    // Set only once RegisterClassA has succeeded, so that a skipped or failed SetUp unregisters
    // nothing.
    bool registered_ = false;
};

TEST_F(DisplayWindowTest, TheGlDevicePresentsIntoTheWindowUntilItIsClosed) {
#if defined(__SANITIZE_ADDRESS__)
    // The X11, D-Bus and GL driver libraries keep allocations for the life of
    // the process; the stand-ins' own objects are counted by the fixture.
    __lsan::ScopedDisabler libraryAllocations;
#endif
    ScopedEnvironmentVariable displayVariable("DISPLAY", server_.display());
    ScopedEnvironmentVariable visible("PLATFORM_WINDOW_VISIBLE", "1");
    HWND window = CreateWindowExA(0, kWindowClass, "Display test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 160, 120,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(platform::sdlWindowOf(window), nullptr) << "a display window stands beside the window";
    int windowEvents = 0;
    // The counter is a local, so the observer is removed before the test returns.
    const int observer = platform::addWindowEventObserver(countEvent, &windowEvents);

    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    d3d::setDeviceKind(d3d::DeviceKind::Gl);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 160;
    pp.BackBufferHeight = 120;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    EXPECT_EQ(d3d::deviceKind(device), d3d::DeviceKind::Gl);
    EXPECT_TRUE(d3d::presentsToWindow(device));

    // Frames until the window asks to close; the close comes as a display
    // event after a few frames, and the loop has a bound of its own.
    int frames = 0;
    bool closed = false;
    for (; frames < 500 && !closed; ++frames) {
        // The colour changes every frame: frame 5 adds 200 to blue, and frame 7 adds 280 (0x118),
        // carrying 1 into green. The highest, 499 * 40 = 19960, still fits in 16 bits, so red and
        // alpha stay as they are.
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | (frames * 40u), 1.f, 0), D3D_OK);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        if (frames == 5) {
            SDL_Event close{};
            close.type = SDL_WINDOWEVENT;
            close.window.event = SDL_WINDOWEVENT_CLOSE;
            // The event names its window by SDL's id, not by HWND, so the id is looked up while
            // the display window still exists.
            close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(platform::sdlWindowOf(window)));
            ASSERT_EQ(SDL_PushEvent(&close), 1);
        }
        MSG msg{};
        // Drains the queue after Present, so the close is handled and the loop ends before another
        // frame would go to a destroyed window.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_CLOSE) closed = true;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    EXPECT_TRUE(closed) << "the close event reached the window as WM_CLOSE";
    // The close is pushed in the pass where frames is 5, and the loop's increment still follows,
    // so 6 is the earliest possible end.
    EXPECT_GE(frames, 6);
    EXPECT_LT(frames, 500);
    // The pushed close is itself an SDL_WINDOWEVENT, so it alone can satisfy this.
    EXPECT_GE(windowEvents, 1) << "the observer saw the window's events";
    EXPECT_FALSE(IsWindow(window)) << "the default procedure destroyed the closed window";
    EXPECT_EQ(platform::sdlWindowOf(window), nullptr);
    platform::removeWindowEventObserver(observer);
    device->Release();
    d3d->Release();
}

TEST_F(DisplayWindowTest, ResizingTheDisplayWindowGivesTheWindowItsNewClientSize) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler libraryAllocations;
#endif
    ScopedEnvironmentVariable displayVariable("DISPLAY", server_.display());
    ScopedEnvironmentVariable visible("PLATFORM_WINDOW_VISIBLE", "1");
    // A popup has no border or caption, so its client area is the whole window and can be compared
    // directly with the SDL size.
    HWND window = CreateWindowExA(0, kWindowClass, "Resize test", WS_POPUP | WS_VISIBLE, 0, 0, 160, 120, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    auto* shown = static_cast<SDL_Window*>(platform::sdlWindowOf(window));
    ASSERT_NE(shown, nullptr);
    SDL_SetWindowSize(shown, 320, 200);
    // The display reports the new size in its own time; the pump turns that into WM_SIZE.
    bool sized = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends as soon as the size arrives; the ten seconds only bound a failing run.
    while (!sized && std::chrono::steady_clock::now() < deadline) {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
            // WM_SIZE packs the client width into the low word and the height into the high one:
            // 320 x 200 arrives as 0x00C80140. Checking the width passes over any message that
            // still carries the old 160.
            if (msg.message == WM_SIZE && LOWORD(msg.lParam) == 320) sized = true;
        }
        if (!sized) std::this_thread::yield();
    }
    EXPECT_TRUE(sized) << "the resize reached the window as WM_SIZE";
    // The height is checked here only, from the window's own state rather than from the message.
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    DestroyWindow(window);
}

TEST_F(DisplayWindowTest, WithoutTheSettingWindowsStayHeadless) {
    // DISPLAY still names a running server, so a missing display window comes from the setting and
    // not from the lack of a display.
    ScopedEnvironmentVariable displayVariable("DISPLAY", server_.display());
    ScopedEnvironmentVariable headless("PLATFORM_WINDOW_VISIBLE", std::nullopt);
    HWND window = CreateWindowExA(0, kWindowClass, "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(platform::sdlWindowOf(window), nullptr);
    DestroyWindow(window);
}

}  // namespace
