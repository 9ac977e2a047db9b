// The game's one top-level window: registers its class, creates and shows the
// window the device draws into, pumps one message per frame, forwards typed
// characters to the input side and records the user's request to close.
#pragma once

#include <windows.h>

class Win32XBoxWindow {
public:
    // Receives WM_CHAR: the character and the message's lParam. The input
    // engine installs it; until then characters are dropped.
    typedef void (*CharacterHandler)(char character, LPARAM lParam);
    static void setCharacterHandler(CharacterHandler handler);
    static Win32XBoxWindow* current();

    Win32XBoxWindow();
    virtual ~Win32XBoxWindow();
    Win32XBoxWindow(const Win32XBoxWindow&) = delete;
    Win32XBoxWindow& operator=(const Win32XBoxWindow&) = delete;

    HRESULT registerClass();
    // x and y are not used: the window is centred on the primary screen.
    HRESULT create(int width, int height, int x, int y, bool fullscreen, bool borderless);
    HRESULT show();
    HWND getWindowHandle() const { return mhMainWnd; }
    // Handles at most one pending message of this window.
    void pump(bool remove);
    HRESULT close();
    bool isClosed() const { return closed_; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void onMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE mhInst = nullptr;
    HWND mhMainWnd = nullptr;
    bool closed_ = false;
    MSG msg_{};
    WNDCLASSA mWc{};
};

// The class name and the title of the main window.
extern const char* const kMainWindowClassName;
extern const char* const kMainWindowTitle;
