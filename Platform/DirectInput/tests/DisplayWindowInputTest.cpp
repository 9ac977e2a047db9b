// Keys pressed in the visible window, under a private X server, reach the
// keyboard device at the first poll after the window's pump delivers them.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <dinput.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/XvfbServer.h"
#include "win32/win32_input.h"
#include "win32/window_display.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

LRESULT CALLBACK displayPlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Handles everything queued for this thread's windows and returns when the queue is empty, without
// waiting for more.
void pump() {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Queues a key event as if SDL had seen it in the given window; the key symbol is looked up from
// the scancode. A failed ASSERT here leaves only this helper, so the calling test goes on.
void pushKey(SDL_Window* window, Uint32 type, SDL_Scancode scancode) {
    SDL_Event key{};
    key.type = type;
    key.key.windowID = SDL_GetWindowID(window);
    key.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    key.key.keysym.scancode = scancode;
    key.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    ASSERT_EQ(SDL_PushEvent(&key), 1);
}

// A private X server with visible windows on, and the one window a test opens there, closed on every exit path.
class DisplayWindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp, but TearDown still runs, which is why it copes with having
        // no window and no class.
        if (!XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb package)";
        std::string why;
        ASSERT_TRUE(server_.start(why)) << why;
        // The display name is known only once the server has started, and both variables must be
        // in place before a test opens its window.
        display_.emplace("DISPLAY", server_.display());
        visible_.emplace("PLATFORM_WINDOW_VISIBLE", "1");
        platform::input::reset();
    }
    void TearDown() override {
        // The window goes first, since a class can't be unregistered while a window of it exists.
        // Both happen while the server member is still alive.
        if (window_) DestroyWindow(window_);
        if (class_name_) UnregisterClassA(class_name_, instance_);
        platform::input::reset();
    }
    // A visible 160x120 window of its own class, or null (with a failed expectation).
    SDL_Window* openWindow(const char* className, WNDPROC proc, const char* title) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = instance_;
        wc.lpszClassName = className;
        // EXPECT is used in this method because ASSERT returns no value and so can't be used where
        // a pointer is returned.
        EXPECT_NE(RegisterClassA(&wc), 0);
        class_name_ = className;
        window_ = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 160, 120, nullptr,
                                  nullptr, instance_, nullptr);
        EXPECT_NE(window_, nullptr);
        auto* sdlWindow = window_ ? static_cast<SDL_Window*>(platform::sdlWindowOf(window_)) : nullptr;
        EXPECT_NE(sdlWindow, nullptr);
        return sdlWindow;
    }

#if defined(__SANITIZE_ADDRESS__)
    // X11 and SDL keep allocations for the life of the process.
    __lsan::ScopedDisabler library_allocations_;
#endif
    // Members are destroyed in reverse order, so the two environment variables go before the
    // server they refer to.
    XvfbServer server_;
    std::optional<ScopedEnvironmentVariable> display_;
    std::optional<ScopedEnvironmentVariable> visible_;
    HINSTANCE instance_ = GetModuleHandleA(nullptr);
    HWND window_ = nullptr;
    // Set by openWindow and kept as a bare pointer, so the name must outlive the test; string
    // literals do.
    const char* class_name_ = nullptr;
};

TEST_F(DisplayWindowInput, KeysInTheWindowReachTheKeyboardAtTheNextPoll) {
    SDL_Window* sdlWindow = openWindow("DisplayWindowInputClass", displayPlainProc, "input");
    ASSERT_NE(sdlWindow, nullptr);

    IDirectInput8W* input = nullptr;
    ASSERT_EQ(DirectInput8Create(instance_, DIRECTINPUT_VERSION, IID_IDirectInput8W, reinterpret_cast<void**>(&input),
                                 nullptr),
              DI_OK);
    IDirectInputDevice8W* keyboard = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    keyboard->SetDataFormat(&c_dfDIKeyboard);
    // Background access keeps the keyboard acquired whichever window has the focus, so the pushed
    // keys don't depend on the focus.
    keyboard->SetCooperativeLevel(window_, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    DIPROPDWORD size{};
    size.diph.dwSize = sizeof(DIPROPDWORD);
    size.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    size.diph.dwHow = DIPH_DEVICE;
    size.dwData = 16;
    keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph);
    keyboard->Acquire();

    BYTE keys[256] = {};
    pushKey(sdlWindow, SDL_KEYDOWN, SDL_SCANCODE_A);
    pump();
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_NE(keys[DIK_A] & 0x80, 0) << "the press arrived with the pump that delivered it";
    pushKey(sdlWindow, SDL_KEYUP, SDL_SCANCODE_A);
    pump();
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_A] & 0x80, 0);

    // A key typed by the X test tool, not by the test, arrives the same way.
    if (access("/usr/bin/xdotool", X_OK) == 0) {
        // The pattern matches the title "input" given to openWindow exactly. Each --sync makes the
        // tool wait, first for the window and then for its focus, before it types b.
        const std::string command = "DISPLAY=" + server_.display() +
                                    " xdotool search --sync --name '^input$' windowfocus --sync key b >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        bool seen = false;
        // The key comes from another process through the X server, so it may arrive after the
        // command returns. The loop pumps and reads every 5 ms for up to 10 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        DIDEVICEOBJECTDATA records[8];
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            pump();
            // Set again on each pass, because the call replaces the capacity with the number of
            // records read.
            DWORD count = 8;
            if (keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0) == DI_OK) {
                // The buffer can still hold the earlier press and release of A, since reading the
                // state doesn't remove records, so the whole batch is searched for B.
                for (DWORD i = 0; i < count; ++i)
                    seen = seen || (records[i].dwOfs == DIK_B && (records[i].dwData & 0x80));
            }
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(seen) << "the typed key reached the keyboard's buffer";
    }

    keyboard->Release();
    input->Release();
}

// Shared by the window procedure and the test, as a window procedure has no access to the fixture.
std::vector<WPARAM>& typed() {
    static std::vector<WPARAM> characters;
    return characters;
}

LRESULT CALLBACK typingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) typed().push_back(wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The window's text input has no control characters: a press of Return, Backspace, Tab or Escape gives its
// character as a translated press would, and a letter's character comes from the text input alone.
TEST_F(DisplayWindowInput, ControlKeysInTheWindowGiveTheirCharacters) {
    SDL_Window* sdlWindow = openWindow("DisplayWindowTypingClass", typingProc, "typing");
    ASSERT_NE(sdlWindow, nullptr);
    // Clears out the messages from opening the window before the first case.
    pump();
    // Each key is paired with the exact list of characters expected. The A case pushes only key
    // events and no SDL text input, so its list is empty; a character made from the key itself
    // would show up here.
    const struct {
        SDL_Scancode key;
        std::vector<WPARAM> characters;
    } cases[] = {{SDL_SCANCODE_RETURN, {0x0D}},
                 {SDL_SCANCODE_BACKSPACE, {0x08}},
                 {SDL_SCANCODE_TAB, {0x09}},
                 {SDL_SCANCODE_ESCAPE, {0x1B}},
                 {SDL_SCANCODE_A, {}}};
    for (const auto& c : cases) {
        typed().clear();
        // Press and release are both queued before the pump, so a character produced by the
        // release as well would make the list too long.
        pushKey(sdlWindow, SDL_KEYDOWN, c.key);
        pushKey(sdlWindow, SDL_KEYUP, c.key);
        pump();
        EXPECT_EQ(typed(), c.characters) << SDL_GetScancodeName(c.key);
    }
    // The list outlives the test, so it is left empty.
    typed().clear();
}

}  // namespace
