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

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void pump() {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void pushKey(SDL_Window* window, Uint32 type, SDL_Scancode scancode) {
    SDL_Event key{};
    key.type = type;
    key.key.windowID = SDL_GetWindowID(window);
    key.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    key.key.keysym.scancode = scancode;
    key.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    ASSERT_EQ(SDL_PushEvent(&key), 1);
}

TEST(DisplayWindowInput, KeysInTheWindowReachTheKeyboardAtTheNextPoll) {
    if (!XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb package)";
#if defined(__SANITIZE_ADDRESS__)
    // X11 and SDL keep allocations for the life of the process.
    __lsan::ScopedDisabler libraryAllocations;
#endif
    XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    ScopedEnvironmentVariable display("DISPLAY", server.display());
    ScopedEnvironmentVariable visible("PLATFORM_WINDOW_VISIBLE", "1");
    platform::input::reset();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.hInstance = instance;
    wc.lpszClassName = "DisplayWindowInputClass";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND window = CreateWindowExA(0, "DisplayWindowInputClass", "input", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 160,
                                  120, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    auto* sdlWindow = static_cast<SDL_Window*>(platform::sdlWindowOf(window));
    ASSERT_NE(sdlWindow, nullptr);

    IDirectInput8W* input = nullptr;
    ASSERT_EQ(DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8W, reinterpret_cast<void**>(&input),
                                 nullptr),
              DI_OK);
    IDirectInputDevice8W* keyboard = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    keyboard->SetDataFormat(&c_dfDIKeyboard);
    keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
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
        const std::string command = "DISPLAY=" + server.display() +
                                    " xdotool search --sync --name '^input$' windowfocus --sync key b >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        bool seen = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        DIDEVICEOBJECTDATA records[8];
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            pump();
            DWORD count = 8;
            if (keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0) == DI_OK) {
                for (DWORD i = 0; i < count; ++i)
                    seen = seen || (records[i].dwOfs == DIK_B && (records[i].dwData & 0x80));
            }
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(seen) << "the typed key reached the keyboard's buffer";
    }

    keyboard->Release();
    input->Release();
    DestroyWindow(window);
    UnregisterClassA("DisplayWindowInputClass", instance);
    platform::input::reset();
}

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
TEST(DisplayWindowInput, ControlKeysInTheWindowGiveTheirCharacters) {
    if (!XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb package)";
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler libraryAllocations;
#endif
    XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    ScopedEnvironmentVariable display("DISPLAY", server.display());
    ScopedEnvironmentVariable visible("PLATFORM_WINDOW_VISIBLE", "1");
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = typingProc;
    wc.hInstance = instance;
    wc.lpszClassName = "DisplayWindowTypingClass";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND window = CreateWindowExA(0, "DisplayWindowTypingClass", "typing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 160,
                                  120, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    auto* sdlWindow = static_cast<SDL_Window*>(platform::sdlWindowOf(window));
    ASSERT_NE(sdlWindow, nullptr);
    pump();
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
        pushKey(sdlWindow, SDL_KEYDOWN, c.key);
        pushKey(sdlWindow, SDL_KEYUP, c.key);
        pump();
        EXPECT_EQ(typed(), c.characters) << SDL_GetScancodeName(c.key);
    }
    DestroyWindow(window);
    UnregisterClassA("DisplayWindowTypingClass", instance);
    typed().clear();
    platform::input::reset();
}

}  // namespace
