/*
 * Wraps the Win32 calls behind one window, with g_current linking the static window procedure to
 * the object that owns the state. registerClass comes first because create uses the class name and
 * module handle it sets up, and show needs the handle create stores. After that, pump dispatches
 * messages into windowProc, which turns WM_CLOSE into close() and passes other messages through
 * onMessage to the default procedure. Once close has run, pump returns at once.
 */
#include "RendererDX9/Win32XBoxWindow.h"

#include <atomic>
#include <vector>

#include "Renderer/RenderCheck.h"

const char* const kMainWindowClassName = "D3DWndClassName";
const char* const kMainWindowTitle = "Brennic Darure";

namespace {
Win32XBoxWindow* g_current = nullptr;
// Atomic, so the handler can be installed on one thread while another runs the window procedure.
std::atomic<Win32XBoxWindow::CharacterHandler> g_characterHandler{nullptr};
constexpr DWORD kFullscreenStyle = 8u;
}  // namespace

void Win32XBoxWindow::setCharacterHandler(CharacterHandler handler) { g_characterHandler = handler; }

Win32XBoxWindow* Win32XBoxWindow::current() { return g_current; }

Win32XBoxWindow::Win32XBoxWindow() { g_current = this; }

Win32XBoxWindow::~Win32XBoxWindow() {
    // A newer window may have taken over g_current, and destroying the older one must not clear
    // it.
    if (g_current == this) g_current = nullptr;
}

HRESULT Win32XBoxWindow::registerClass() {
    mhInst = GetModuleHandleA(nullptr);
    SAFE_RETURN(CHECK_BOOL(mhInst));
    mWc.style = CS_HREDRAW | CS_VREDRAW;
    mWc.lpfnWndProc = windowProc;
    mWc.cbClsExtra = 0;
    mWc.cbWndExtra = 0;
    mWc.hInstance = mhInst;
    mWc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    mWc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    mWc.hbrBackground = nullptr;
    mWc.lpszMenuName = nullptr;
    mWc.lpszClassName = kMainWindowClassName;
    SAFE_RETURN(CHECK_BOOL(RegisterClassA(&mWc)));
    return S_OK;
}

HRESULT Win32XBoxWindow::create(int width, int height, int, int, bool fullscreen, bool borderless) {
    RECT rect{0, 0, width, height};
    DWORD style = WS_OVERLAPPEDWINDOW;
    if (fullscreen) {
        style = kFullscreenStyle;
    } else if (borderless) {
        style = WS_POPUP;
    }
    // The requested size is that of the client area. This call grows rect by the frame, which can
    // make left and top negative, so the outer size is taken as a difference.
    AdjustWindowRect(&rect, style, FALSE);
    const int windowWidth = rect.right - rect.left;
    const int windowHeight = rect.bottom - rect.top;
    // With a screen 1920 wide and a window 816 wide, x is 960 - 408 = 552.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - windowWidth / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - windowHeight / 2;
    mhMainWnd = CreateWindowExA(0, kMainWindowClassName, kMainWindowTitle, style, x, y, windowWidth, windowHeight,
                                nullptr, nullptr, mhInst, nullptr);
    if (fullscreen) {
        SAFE_RETURN(NOT_NULL(mhMainWnd));
    }
    return S_OK;
}

HRESULT Win32XBoxWindow::show() {
    SAFE_RETURN(NOT_NULL(mhMainWnd));
    // ShowWindow returns the previous visibility, so 0 is the expected result for a window that
    // was hidden.
    SAFE_RETURN(CHECK_BOOL(ShowWindow(mhMainWnd, SW_SHOW) == 0));
    SAFE_RETURN(CHECK_BOOL(UpdateWindow(mhMainWnd)));
    return S_OK;
}

void Win32XBoxWindow::pump(bool remove) {
    if (closed_ || !mhMainWnd) return;
    if (remove) {
        if (PeekMessageA(&msg_, mhMainWnd, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg_);
            DispatchMessageA(&msg_);
        }
    } else {
        PeekMessageA(&msg_, mhMainWnd, 0, 0, PM_NOREMOVE);
    }
}

HRESULT Win32XBoxWindow::close() {
    // Set before DestroyWindow, which sends messages to windowProc before it returns.
    closed_ = true;
    HWND window = mhMainWnd;
    SAFE_RETURN(CHECK_BOOL(DestroyWindow(mhMainWnd)));
    if (mhMainWnd == window) mhMainWnd = nullptr;
    // Windows refuses to unregister a class that still has a window, so this follows the
    // destruction.
    SAFE_RETURN(CHECK_BOOL(UnregisterClassA(mWc.lpszClassName, mhInst)));
    return S_OK;
}

LRESULT CALLBACK Win32XBoxWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        if (g_current) g_current->close();
        // Returning here keeps DefWindowProcA from destroying the window a second time.
        return 0;
    }
    if (g_current) g_current->onMessage(message, wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void Win32XBoxWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CHAR:
        // Loaded once, so the null test and the call see the same pointer.
        if (CharacterHandler handler = g_characterHandler.load()) {
            handler(static_cast<char>(wParam & 0xFF), lParam);
        }
        break;
    case WM_INPUT: {
        UINT size = 0;
        HRAWINPUT packet = reinterpret_cast<HRAWINPUT>(lParam);
        // With a null buffer this call just reports the packet's size.
        GetRawInputData(packet, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER));
        std::vector<BYTE> buffer(size);
        if (GetRawInputData(packet, RID_INPUT, buffer.data(), &size, sizeof(RAWINPUTHEADER)) != size) {
            OutputDebugStringA("GetRawInputData does not return correct size !\n");
        }
        break;
    }
    default: break;
    }
}
