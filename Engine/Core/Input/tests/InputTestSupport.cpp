/*
 * Builds and takes down the window, focus, input state and message engine around each test. Input
 * pushed by key() lands in the platform's queue, while dispatched() empties the message engine
 * into the recorder.
 */
#include "InputTestSupport.h"

namespace inputtest {

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

namespace {
const char* const kClassName = "InputTestWindow";
}

void InputFixture::SetUp() {
    platform::input::reset();
    instance_ = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.hInstance = instance_;
    wc.lpszClassName = kClassName;
    ASSERT_NE(RegisterClassA(&wc), 0);
    // A 640 x 480 client area at 100, 100 on the screen.
    RECT rect{0, 0, 640, 480};
    // For a client area at 0, 0 the frame's left and top come out negative, so adding 100 puts the
    // client corner, not the frame, at 100, 100.
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    window_ = CreateWindowExA(0, kClassName, "input", WS_OVERLAPPEDWINDOW, 100 + rect.left, 100 + rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance_, nullptr);
    ASSERT_NE(window_, nullptr);
    ShowWindow(window_, SW_SHOW);
    SetFocus(window_);
    ASSERT_EQ(GetFocus(), window_);
    messages_ = new MessageEngine();
    messages_->addSubscriber(&recorder_);
}

void InputFixture::TearDown() {
    if (messages_) {
        messages_->removeSubscriber(&recorder_);
        delete messages_;
        messages_ = nullptr;
    }
    recorder_.messages.clear();
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    // Messages left in the thread's queue would otherwise reach the next test.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    // The class can go only after its window is destroyed, and must go for the next SetUp to
    // register it again.
    UnregisterClassA(kClassName, instance_);
    platform::input::reset();
}

std::vector<std::string> InputFixture::dispatched() {
    recorder_.messages.clear();
    messages_->dispatch();
    return recorder_.lines();
}

void InputFixture::key(uint8_t dik, bool down) { platform::input::pushKey(dik, down); }

}  // namespace inputtest
