/*
 * Tests the Win32 window, message, clock, fault and raw input calls together with the platform
 * controls that steer them. The fixture registers a class whose procedure records each message in
 * the running test's vector and hands it on to DefWindowProcA. Tests create windows through make,
 * move messages with peek and dispatch, and ask saw what arrived. The platform settings do not
 * belong to the fixture, so a test that changes one sets it back before it ends.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <win32/win32_faults.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {
struct Win32WindowSeen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
};
// A window procedure is a plain function and cannot reach the fixture, so SetUp leaves it this
// pointer. It is set only on the test's thread: a procedure run on another thread finds null and
// records nothing.
thread_local std::vector<Win32WindowSeen>* t_seen = nullptr;

// Records before the default handling, so messages that DefWindowProcA sends in turn, such as
// WM_DESTROY after WM_CLOSE, come later in the list than their cause.
LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (t_seen) t_seen->push_back(Win32WindowSeen{hwnd, message, wParam});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        t_seen = &seen_;
        instance_ = GetModuleHandleA(nullptr);
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = recordingProc;
        wc.hInstance = instance_;
        wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "TestWindowClass";
        ASSERT_NE(RegisterClassA(&wc), 0);
        // No close countdown may be running, or a peek could return a WM_CLOSE the test did not
        // post.
        platform::setCloseAfterFrames(0);
    }
    void TearDown() override {
        MSG msg;
        // Takes out what is left, a WM_QUIT included, without dispatching it, so the next test
        // starts with an empty queue.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        // Tests may have destroyed their windows already, and make also stores a null handle when
        // creation fails; IsWindow passes over both.
        for (HWND w : created_) {
            if (IsWindow(w)) DestroyWindow(w);
        }
        // Has to follow the loop above, because a class with living windows cannot be
        // unregistered.
        EXPECT_TRUE(UnregisterClassA("TestWindowClass", instance_));
        // Cleared after the windows are gone, since DestroyWindow still runs recordingProc. The
        // vector dies with the fixture, so the pointer must not outlive it.
        t_seen = nullptr;
    }
    // Width and height are those of the outer rectangle, frame included. The handle is kept for
    // TearDown, so tests need not destroy the window.
    HWND make(DWORD style, int width = 640, int height = 480) {
        HWND w = CreateWindowExA(0, "TestWindowClass", "title", style, 0, 0, width, height, nullptr, nullptr, instance_,
                                 nullptr);
        created_.push_back(w);
        return w;
    }
    bool saw(UINT message) const {
        for (const Win32WindowSeen& s : seen_) {
            if (s.message == message) return true;
        }
        return false;
    }

    HINSTANCE instance_ = nullptr;
    std::vector<Win32WindowSeen> seen_;
    std::vector<HWND> created_;
};
}  // namespace

// Goes both ways: the adjusted rectangle must match the table, and a window of that outer size
// must have a client area of 1280 by 720 again. For WS_OVERLAPPEDWINDOW the outer size is 1288 + 8
// = 1296 by 728 + 31 = 759.
TEST_F(Win32WindowTest, AdjustedRectangleKeepsTheClientArea) {
    struct Case {
        DWORD style;
        RECT expected;
    } cases[] = {
        {WS_OVERLAPPEDWINDOW, {-8, -31, 1288, 728}},
        {WS_POPUP, {0, 0, 1280, 720}},
        {8u, {0, 0, 1280, 720}},
        {WS_CAPTION | WS_SYSMENU, {-3, -26, 1283, 723}},
        {WS_POPUP | WS_BORDER, {-1, -1, 1281, 721}},
    };
    for (const Case& c : cases) {
        RECT r{0, 0, 1280, 720};
        ASSERT_TRUE(AdjustWindowRect(&r, c.style, FALSE));
        EXPECT_EQ(r.left, c.expected.left) << c.style;
        EXPECT_EQ(r.top, c.expected.top) << c.style;
        EXPECT_EQ(r.right, c.expected.right) << c.style;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.style;
        HWND w = make(c.style, r.right - r.left, r.bottom - r.top);
        ASSERT_NE(w, nullptr);
        RECT client;
        ASSERT_TRUE(GetClientRect(w, &client));
        EXPECT_EQ(client.right, 1280);
        EXPECT_EQ(client.bottom, 720);
    }
    RECT menu{0, 0, 100, 100};
    AdjustWindowRect(&menu, WS_OVERLAPPEDWINDOW, TRUE);
    // The menu adds 20 above the 31 that the same style takes without one.
    EXPECT_EQ(menu.top, -51);
}

// What the procedure of the window under test found GetClientRect to say
// while it handled WM_SIZE.
thread_local RECT t_clientDuringSize{-1, -1, -1, -1};
// Reads the size before DefWindowProcA runs, which shows that the new size is in place when the
// procedure gets WM_SIZE and is not set by the default handling.
LRESULT CALLBACK sizeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) GetClientRect(hwnd, &t_clientDuringSize);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(Win32WindowTest, SizeMessageGivesTheWindowItsClientSize) {
    struct Case {
        DWORD style;
        WPARAM kind;
        int width, height;
        LONG expectedWidth, expectedHeight;
    } cases[] = {
        // Restored and maximised windows take the size; a minimised one keeps its own.
        {WS_OVERLAPPEDWINDOW, 0, 1024, 600, 1024, 600},
        {WS_POPUP, 0, 333, 77, 333, 77},
        {WS_CAPTION | WS_SYSMENU, 2, 1920, 1080, 1920, 1080},
        {WS_OVERLAPPEDWINDOW, 1, 0, 0, 640, 480},
    };
    WNDCLASSA wc{};
    wc.lpfnWndProc = sizeProc;
    wc.hInstance = instance_;
    wc.lpszClassName = "SizeTestClass";
    // A run that stopped half-way may have left the class behind.
    UnregisterClassA("SizeTestClass", instance_);
    ASSERT_NE(RegisterClassA(&wc), 0);
    for (const Case& c : cases) {
        // Each window starts with a client area of 640 by 480. The minimised row expects just that
        // back, although its message carries 0 by 0.
        RECT outer{0, 0, 640, 480};
        AdjustWindowRect(&outer, c.style, FALSE);
        HWND w = CreateWindowExA(0, "SizeTestClass", "", c.style, 10, 20, outer.right - outer.left,
                                 outer.bottom - outer.top, nullptr, nullptr, instance_, nullptr);
        created_.push_back(w);
        ASSERT_NE(w, nullptr);
        RECT before{};
        ASSERT_TRUE(GetWindowRect(w, &before));
        // Wipes what creation or the previous row left, so only the dispatch below can supply the
        // expected values.
        t_clientDuringSize = RECT{-1, -1, -1, -1};
        // WM_SIZE carries the width in the low word and the height in the high word: 1024 by 600
        // is 0x02580400.
        const LPARAM size =
            static_cast<LPARAM>((static_cast<uint32_t>(c.height) << 16) | static_cast<uint32_t>(c.width));
        ASSERT_TRUE(PostMessageA(w, WM_SIZE, c.kind, size));
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
        DispatchMessageA(&msg);
        RECT client{};
        ASSERT_TRUE(GetClientRect(w, &client));
        EXPECT_EQ(client.right, c.expectedWidth) << c.style << " " << c.kind;
        EXPECT_EQ(client.bottom, c.expectedHeight) << c.style << " " << c.kind;
        EXPECT_EQ(t_clientDuringSize.right, c.expectedWidth);
        EXPECT_EQ(t_clientDuringSize.bottom, c.expectedHeight);
        // The window keeps its place on the screen.
        RECT after{};
        ASSERT_TRUE(GetWindowRect(w, &after));
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        // The class can be unregistered below only when none of its windows is left. TearDown
        // skips the stale handle.
        DestroyWindow(w);
    }
    EXPECT_TRUE(UnregisterClassA("SizeTestClass", instance_));
}

TEST_F(Win32WindowTest, CreationRunsTheProcedureAndChecksTheClass) {
    HWND w = make(WS_OVERLAPPEDWINDOW);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(saw(WM_NCCREATE));
    EXPECT_TRUE(saw(WM_CREATE));
    // The style lacks WS_VISIBLE, so a new window is hidden until ShowWindow.
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, instance_, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

    WNDCLASSA again{};
    again.lpfnWndProc = recordingProc;
    again.hInstance = instance_;
    // Class names are compared without regard to case, so this one collides with the fixture's
    // class.
    again.lpszClassName = "testwindowclass";
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // Fails because w is still alive; the class stays registered for TearDown to remove.
    EXPECT_FALSE(UnregisterClassA("TestWindowClass", instance_));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
}

TEST_F(Win32WindowTest, ShowReportsPreviousVisibilityAndTakesFocus) {
    HWND w = make(WS_OVERLAPPEDWINDOW);
    // ShowWindow returns whether the window was visible before, not whether the call worked: FALSE
    // here, nonzero for the second SW_SHOW.
    EXPECT_EQ(ShowWindow(w, SW_SHOW), FALSE);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(GetFocus(), w);
    EXPECT_TRUE(saw(WM_SETFOCUS));
    EXPECT_TRUE(saw(WM_ACTIVATE));
    EXPECT_TRUE(UpdateWindow(w));
    EXPECT_TRUE(saw(WM_PAINT));
    EXPECT_NE(ShowWindow(w, SW_SHOW), FALSE);

    // Starts as w, so null can only have come from the other thread. Focus belongs to a thread,
    // and that one has none.
    HWND focusSeenByOtherThread = w;
    std::thread([&] { focusSeenByOtherThread = GetFocus(); }).join();
    EXPECT_EQ(focusSeenByOtherThread, nullptr);

    ShowWindow(w, SW_HIDE);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(saw(WM_KILLFOCUS));
    EXPECT_FALSE(UpdateWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(12345))));
}

TEST_F(Win32WindowTest, OneMessagePerPeekInPostingOrder) {
    HWND w = make(WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(PostMessageA(w, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageA(w, WM_USER + 2, 2, 0));
    EXPECT_EQ(platform::pendingMessageCount(), 2u);

    MSG msg;
    // PM_NOREMOVE copies the message and leaves it queued, so the count stays at 2 and the next
    // peek returns the same one.
    ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_EQ(platform::pendingMessageCount(), 2u);

    // Drops the messages of creation, so the size of 1 below counts the dispatched message alone.
    seen_.clear();
    ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    DispatchMessageA(&msg);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].message, WM_USER + 1);
    // The two equal bounds form a filter that lets just this message number through.
    ASSERT_TRUE(PeekMessageA(&msg, w, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_FALSE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
}

TEST_F(Win32WindowTest, CloseDestroysThroughTheDefaultProcedure) {
    HWND w = make(WS_OVERLAPPEDWINDOW);
    PostMessageA(w, WM_CLOSE, 0, 0);
    // Queued behind WM_CLOSE, so it is still waiting when the dispatch destroys the window.
    PostMessageA(w, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    DispatchMessageA(&msg);
    EXPECT_TRUE(saw(WM_DESTROY));
    EXPECT_FALSE(IsWindow(w));
    // Messages still queued for a destroyed window are dropped with it.
    EXPECT_EQ(platform::pendingMessageCount(), 0u);
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Win32WindowTest, TranslateTurnsKeysIntoCharacters) {
    HWND w = make(WS_OVERLAPPEDWINDOW);
    PostMessageA(w, WM_KEYDOWN, 'Q', 0x10);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_TRUE(TranslateMessage(&msg));
    ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_CHAR);
    // The key message holds the virtual key 'Q'; with no Shift down, the character is the small
    // letter.
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('q'));
    EXPECT_EQ(msg.lParam, 0x10);
    // msg now holds WM_CHAR, which is not a key message, so there is nothing to translate.
    EXPECT_FALSE(TranslateMessage(&msg));
}

TEST_F(Win32WindowTest, PostFromAnotherThreadReachesTheOwner) {
    HWND w = make(WS_OVERLAPPEDWINDOW);
    // The join ensures that the message is queued before GetMessageA, which would otherwise wait
    // for it.
    std::thread([&] { PostMessageA(w, WM_USER + 7, 0, 0); }).join();
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, w, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 7);
}

// SendMessageA returns only after the procedure has run on the owner's thread, and the owner runs
// it inside GetMessageA. Joining the sender before that call would leave both threads waiting for
// each other.
TEST_F(Win32WindowTest, SendFromAnotherThreadRunsOnTheOwner) {
    HWND w = make(WS_OVERLAPPEDWINDOW);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        SendMessageA(w, WM_USER + 3, 0, 0);
        done = true;
        PostMessageA(w, WM_USER + 4, 0, 0);
    });
    MSG msg;
    // The owner's wait for a posted message also runs the sent one.
    ASSERT_EQ(GetMessageA(&msg, w, 0, 0), TRUE);
    sender.join();
    EXPECT_TRUE(done);
    // The sender sets done before it posts this message. WM_USER + 3 went straight to the
    // procedure and is never returned here; that saw finds it proves the thread, as t_seen is null
    // on the sender.
    EXPECT_EQ(msg.message, WM_USER + 4);
    EXPECT_TRUE(saw(WM_USER + 3));
}

TEST_F(Win32WindowTest, QuitOnlyForUnfilteredPeeks) {
    HWND w = make(WS_OVERLAPPEDWINDOW);
    PostQuitMessage(3);
    MSG msg;
    // WM_QUIT belongs to no window, so a peek filtered by w does not see it. GetMessageA without a
    // filter takes it and returns FALSE, with the exit code in wParam.
    EXPECT_FALSE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Win32WindowTest, CloseAfterFramesPostsCloseAtTheNthPump) {
    HWND first = make(WS_OVERLAPPEDWINDOW);
    // A second window, so that the check of msg.hwnd shows which of the two gets the close.
    make(WS_OVERLAPPEDWINDOW);
    platform::setCloseAfterFrames(3);
    MSG msg;
    // Only peeks with PM_REMOVE count as pumps. These three calls make pumps 1 and 2, and the next
    // one is the third, which already returns the WM_CLOSE it caused.
    EXPECT_FALSE(PeekMessageA(&msg, first, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, first, 0, 0, PM_NOREMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, first, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, first, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_CLOSE);
    EXPECT_EQ(msg.hwnd, first);
    // Only once.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    platform::setCloseAfterFrames(0);
}

TEST_F(Win32WindowTest, MoveWindowPlacesTheOuterRectangle) {
    HWND w = make(WS_OVERLAPPEDWINDOW);
    // The rectangle is the outer one, and a negative top is kept as given, not moved onto the
    // screen.
    ASSERT_TRUE(MoveWindow(w, 40, -12, 300, 200, FALSE));
    RECT r{};
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, -12);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_FALSE(MoveWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(0x7abc)), 0, 0, 1, 1, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Win32WindowTest, SteppedCounterAdvancesOncePerPump) {
    HWND w = make(WS_OVERLAPPEDWINDOW);
    // The step is in microseconds, while the counter moves 1000 units for each: two removing peeks
    // give 2 * 33333000 = 66666000, and the PM_NOREMOVE between them adds nothing.
    platform::setPerformanceCounterStep(33333);
    LARGE_INTEGER a{}, b{}, c{};
    QueryPerformanceCounter(&a);
    Sleep(2);
    QueryPerformanceCounter(&b);
    EXPECT_EQ(b.QuadPart, a.QuadPart) << "the clock stands between pumps";
    MSG msg;
    PeekMessageA(&msg, w, 0, 0, PM_REMOVE);
    PeekMessageA(&msg, w, 0, 0, PM_NOREMOVE);
    PeekMessageA(&msg, w, 0, 0, PM_REMOVE);
    QueryPerformanceCounter(&c);
    EXPECT_EQ(c.QuadPart - a.QuadPart, 2 * 33333000LL);
    platform::setPerformanceCounterStep(0);
    platform::setPerformanceCounterStep(10000);
    const ULONGLONG tickBefore = GetTickCount64();
    Sleep(20);
    EXPECT_EQ(GetTickCount64(), tickBefore) << "the tick count stands with the stepped counter";
    // Three pumps of 10000 microseconds are 30 milliseconds on the tick count.
    for (int i = 0; i < 3; ++i) PeekMessageA(&msg, w, 0, 0, PM_REMOVE);
    EXPECT_EQ(GetTickCount64() - tickBefore, 30u) << "and moves on with it, in milliseconds";
    platform::setPerformanceCounterStep(0);
    QueryPerformanceCounter(&a);
    Sleep(2);
    QueryPerformanceCounter(&b);
    EXPECT_GT(b.QuadPart, a.QuadPart) << "the real clock again";
}

// Stores the fault code through the caller's pointer and accepts the fault, upon which runGuarded
// gives up its body and returns false.
int handleEveryFault(DWORD code, EXCEPTION_POINTERS*, void* seen) {
    *static_cast<DWORD*>(seen) = code;
    return EXCEPTION_EXECUTE_HANDLER;
}

TEST_F(Win32WindowTest, SyntheticFaultsReachTheInnermostGuard) {
    HWND w = make(WS_OVERLAPPEDWINDOW);
    platform::setFaultAtFrames(2);
    DWORD seen = 0;
    int pumps = 0;
    MSG msg;
    const bool completed = platform::runGuarded(
        [&] {
            // The counter goes up only after a peek returns, so a fault in the second peek leaves
            // it at 1.
            for (; pumps < 5; ++pumps) PeekMessageA(&msg, w, 0, 0, PM_REMOVE);
        },
        handleEveryFault, &seen);
    EXPECT_FALSE(completed);
    EXPECT_EQ(seen, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(pumps, 1) << "the second pump faulted";
    // The pump lock was released: pumping goes on, and the fault came once.
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    platform::setFaultAtFrames(0);

    platform::setFaultAtWindowDestroy(true);
    seen = 0;
    EXPECT_FALSE(platform::runGuarded([&] { DestroyWindow(w); }, handleEveryFault, &seen));
    EXPECT_EQ(seen, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_TRUE(IsWindow(w)) << "the fault came before the window went";
    platform::setFaultAtWindowDestroy(false);
    // With the fault switched off the same call works, so the failed attempt left the window
    // whole.
    EXPECT_TRUE(DestroyWindow(w));

    timeBeginPeriod(3);
    platform::setFaultAtTimerPeriodEnd(true);
    seen = 0;
    EXPECT_FALSE(platform::runGuarded([&] { timeEndPeriod(3); }, handleEveryFault, &seen));
    EXPECT_EQ(seen, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(platform::currentTimerPeriod(), 3u) << "the fault came before the resolution went back";
    platform::setFaultAtTimerPeriodEnd(false);
    // Must name the same period as timeBeginPeriod; it also takes back the request that the
    // faulting call left standing.
    EXPECT_EQ(timeEndPeriod(3), TIMERR_NOERROR);
}

TEST_F(Win32WindowTest, RawInputReadsSizeThenData) {
    HRAWINPUT packet = platform::makeRawInput(RIM_TYPEMOUSE, {1, 2, 3, 4, 5});
    UINT size = 0;
    // A null buffer asks for the size: the call returns 0 and writes header plus payload to size.
    // With a buffer it returns the number of bytes copied.
    ASSERT_EQ(GetRawInputData(packet, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    EXPECT_EQ(size, sizeof(RAWINPUTHEADER) + 5);
    std::vector<BYTE> buffer(size);
    UINT small = 4;
    // Four bytes cannot hold the packet, and the error is the largest UINT, not 0.
    EXPECT_EQ(GetRawInputData(packet, RID_INPUT, buffer.data(), &small, sizeof(RAWINPUTHEADER)), static_cast<UINT>(-1));
    ASSERT_EQ(GetRawInputData(packet, RID_INPUT, buffer.data(), &size, sizeof(RAWINPUTHEADER)), size);
    RAWINPUTHEADER header;
    std::memcpy(&header, buffer.data(), sizeof header);
    EXPECT_EQ(header.dwType, RIM_TYPEMOUSE);
    // The payload follows the header directly, so the last byte of the buffer is the last of the
    // five.
    EXPECT_EQ(buffer.back(), 5);
    // The header size is checked even when only the size is asked for.
    EXPECT_EQ(GetRawInputData(packet, RID_INPUT, nullptr, &size, 4), static_cast<UINT>(-1));
}
