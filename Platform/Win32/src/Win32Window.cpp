/*
 * Keeps a model of window classes, windows, focus and per-thread message queues inside the process
 * and answers the window calls from it. The state sits in one WindowSystem behind one mutex, and
 * its condition variable wakes threads blocked in GetMessageA or SendMessageA. Posted messages
 * wait in the owner thread's queue until a pump takes them, while messages sent from another
 * thread run inside the owner's pump. Pumps that remove messages also drive the stepped clock,
 * heap trimming, the close limit and the synthetic fault.
 */
#include <windows.h>
#include <platform_settings.h>

#include "win32/window_display.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of live heap bytes (GCC ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {
// Classic frame metrics at 96 dots per inch.
constexpr int kCaptionHeight = 23;
constexpr int kSizeFrame = 4;
constexpr int kPaddedBorder = 4;
constexpr int kFixedFrame = 3;
constexpr int kBorder = 1;
constexpr int kMenuHeight = 20;
// WM_SIZE's wParam for a window minimised to the task bar: its client size is
// then reported as zero and is not its size once restored.
constexpr WPARAM kSizeMinimized = 1;

struct WindowClassRecord {
    WNDCLASSA wc;
    std::string name;
    // Live windows of this class; UnregisterClassA refuses while it is above zero.
    int windows = 0;
};

// One live window. The client size is not stored: it is worked out from rect and style on each
// request, so a change to either shows up at once.
struct WindowRecord {
    HWND hwnd = nullptr;
    std::string classKey;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    // The outer rectangle, frame and caption included.
    RECT rect{};
    bool visible = false;
    // Set when the window goes from hidden to visible and used up by UpdateWindow.
    bool needsPaint = false;
    // The creating thread. Posted messages go to its queue, and no other thread may destroy the
    // window.
    DWORD thread = 0;
    HWND parent = nullptr;
    std::string title;
    uint64_t order = 0;
};

// Shared by the sending and the receiving thread. The result means something only once done is
// true, and both are written and read under the system lock.
struct SentMessage {
    MSG msg{};
    LRESULT result = 0;
    bool done = false;
};

struct ThreadQueue {
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    // A flag and not a queued message, so that WM_QUIT can be held back until no posted message
    // matches.
    bool quit = false;
    int quitCode = 0;
};

struct RawInputPacket {
    DWORD type;
    std::vector<BYTE> payload;
};

struct WindowSystem {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, WindowClassRecord> classes;
    std::map<intptr_t, WindowRecord> windows;
    // PeekMessageA keeps a reference to its queue while the lock is dropped. That works because a
    // std::map does not move its entries when other threads add theirs.
    std::map<DWORD, ThreadQueue> queues;
    // Only grows: a raw input handle is a position in this list, so removing a packet would make
    // later handles name the wrong one.
    std::vector<RawInputPacket> rawInput;
    // Handles go up by two and are not reused, so a stale handle does not come to name a newer
    // window.
    intptr_t nextWindowId = 0x10010;
    uint64_t creationOrder = 0;
    HWND focus = nullptr;
    HWND foreground = nullptr;
    bool closeLimitRead = false;
    int closeAfterFrames = 0;
    int pumpCount = 0;
    bool closePosted = false;
    // Covers both faultAtFrames and faultAtWindowDestroy, so code that sets it must have given
    // both their values.
    bool faultSettingsRead = false;
    int faultAtFrames = 0;
    int faultPumpCount = 0;
    bool trimSettingRead = false;
    int trimEveryFrames = 0;
    int trimPumpCount = 0;
    std::string heapReportFile;
    bool faultAtWindowDestroy = false;
};

WindowSystem& windowSystem() {
    // Never deleted, so calls made while other statics are torn down at exit still find it.
    static WindowSystem* s = new WindowSystem();
    return *s;
}

// Class names compare without regard to case and belong to an instance: "Main" with instance
// 0x400000 becomes "main@4194304". A null name counts as an empty one.
std::string classKey(LPCSTR name, HINSTANCE instance) {
    std::string key;
    for (const char* c = name; c && *c; ++c) key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    key += '@';
    key += std::to_string(reinterpret_cast<uintptr_t>(instance));
    return key;
}

// Needs the lock held, and the result must not be used after it is dropped, since the window may
// be erased by then. A null handle finds nothing, as ids start at 0x10010.
WindowRecord* findWindow(WindowSystem& s, HWND hwnd) {
    auto it = s.windows.find(reinterpret_cast<intptr_t>(hwnd));
    return it == s.windows.end() ? nullptr : &it->second;
}

// The window a rectangle call names, with somewhere to put the rectangle; null, with the error set, otherwise.
WindowRecord* windowForRect(WindowSystem& s, HWND window, const RECT* rect) {
    WindowRecord* w = findWindow(s, window);
    if (!w || !rect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return w;
}

// Tested from the widest frame to the narrowest, so the first match wins: a sizing frame gives 4 +
// 4 = 8, a plain caption 3. WS_CAPTION is two bits, one of them WS_BORDER, hence the comparison
// with the whole mask; a bare border must not count as a caption.
int frameWidth(DWORD style) {
    if (style & WS_THICKFRAME) return kSizeFrame + kPaddedBorder;
    if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME)) return kFixedFrame;
    if (style & WS_BORDER) return kBorder;
    return 0;
}

int captionHeight(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0; }

// Keeps the window's top-left corner and frame and gives it this client size.
void resizeClient(WindowRecord& w, LONG width, LONG height) {
    // Adjusting an empty rectangle leaves just the margins. With a sizing frame and a caption they
    // are 8 left, 8 right, 31 top and 8 bottom, so a 640 by 480 client needs an outer size of 656
    // by 519.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, w.style, FALSE, w.exStyle);
    w.rect.right = w.rect.left + width + (frame.right - frame.left);
    w.rect.bottom = w.rect.top + height + (frame.bottom - frame.top);
}

// Calls a window procedure without the system lock, since procedures call
// back into the window functions.
LRESULT callProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Copied under the lock and called after it is released. The procedure runs on the calling
    // thread whichever thread owns the window; handing a message to the owner is the work of
    // SendMessageA and the queues.
    WNDPROC proc = nullptr;
    {
        WindowSystem& s = windowSystem();
        std::lock_guard<std::mutex> guard(s.lock);
        if (WindowRecord* w = findWindow(s, hwnd)) {
            proc = w->proc;
            // A size message reports a client size the window already has, so
            // the window takes it before its procedure asks for it.
            if (message == WM_SIZE && wParam != kSizeMinimized) resizeClient(*w, LOWORD(lParam), HIWORD(lParam));
        }
    }
    // A window that is already gone answers 0, so a message left over for it does no harm.
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// A window of -1 selects messages that belong to no window, null selects messages for every
// window, and two zero filters accept every message number.
bool matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (msg.hwnd != nullptr) return false;
    } else if (window != nullptr && msg.hwnd != window) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// Runs the messages other threads sent to this one; the caller holds the lock
// in `guard`, which is dropped around each procedure call.
void runSentMessages(WindowSystem& s, ThreadQueue& queue, std::unique_lock<std::mutex>& guard) {
    // The queue is tested afresh each round, because more messages can arrive while the lock is
    // dropped.
    while (!queue.sent.empty()) {
        std::shared_ptr<SentMessage> sent = queue.sent.front();
        // Taken off before the lock is dropped, so a procedure that pumps messages itself does not
        // run the same one again.
        queue.sent.pop_front();
        guard.unlock();
        LRESULT result = callProcedure(sent->msg.hwnd, sent->msg.message, sent->msg.wParam, sent->msg.lParam);
        guard.lock();
        sent->result = result;
        // Set under the lock and before the wake-up, since the sender's wait tests it there.
        sent->done = true;
        s.changed.notify_all();
    }
}

// Needs the lock held. The queue is made on first use, so a message can be left for a thread that
// has not pumped yet.
void postLocked(WindowSystem& s, DWORD thread, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = GetTickCount();
    s.queues[thread].posted.push_back(msg);
    // Threads share one condition variable, so all are woken; waking just one might pick a thread
    // the message is not for.
    s.changed.notify_all();
}

// The bytes the heap holds for the program (small blocks and mapped ones) at a pump, where the frame's passing
// buffers are gone, as "pump bytes": a soak follows this rather than resident pages, which also move with the
// allocator's reuse of freed space. Under a sanitizer its own allocator serves the program, and its freed blocks
// wait in quarantine while still resident, so its count of live bytes is the one that follows what is held.
// Written aside and renamed, so a reader never sees half a line.
size_t heapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
#endif
}

void reportHeapInUse(const std::string& file, int pump) {
    const size_t inUse = heapBytesInUse();
    const std::string aside = file + ".part";
    if (FILE* out = std::fopen(aside.c_str(), "w")) {
        // One line with the pump number and the byte count, such as "600 52428800".
        std::fprintf(out, "%d %zu\n", pump, inUse);
        // Buffered data may reach the disk only at the close, so a failed close leaves the
        // previous report in place.
        if (std::fclose(out) == 0) std::rename(aside.c_str(), file.c_str());
    }
}

// The stand-in's own close request: at the Nth pump of a thread that owns a
// window, the oldest top-level window of that thread is asked to close. The
// same pumps step the performance counter when a step is set. True when the
// synthetic fault is due at this pump; the caller raises it once the lock is
// dropped.
bool countPump(WindowSystem& s, DWORD thread) {
    if (!s.closeLimitRead) {
        s.closeAfterFrames = platform::settingInt("CLOSE_AFTER_FRAMES", 0);
        s.closeLimitRead = true;
    }
    if (!s.faultSettingsRead) {
        s.faultAtFrames = platform::settingInt("FAULT_AT_FRAMES", 0);
        s.faultAtWindowDestroy = platform::settingInt("FAULT_AT_WINDOW_DESTROY", 0) != 0;
        s.faultSettingsRead = true;
    }
    // Points into s.windows and stays good here because the lock is held throughout. Child windows
    // are passed over.
    const WindowRecord* oldest = nullptr;
    for (const auto& [id, w] : s.windows) {
        if (w.thread == thread && w.parent == nullptr && (!oldest || w.order < oldest->order)) oldest = &w;
    }
    // Leaves before any counter moves, so a thread without a top-level window does not advance the
    // clock or use up the limits.
    if (!oldest) return false;
    // Takes the clock's mutex while the window lock is held. Clock code must not call the window
    // functions under its own mutex, or the two orders could deadlock.
    platform::stepPerformanceCounter();
    // A soak's resident memory then follows what the heap holds: a level's freed memory would otherwise stay
    // resident and serve a leak unseen for thousands of frames.
    if (!s.trimSettingRead) {
        s.trimEveryFrames = platform::settingInt("MALLOC_TRIM_EVERY_FRAMES", 0);
        s.heapReportFile = platform::setting("HEAP_REPORT_FILE");
        s.trimSettingRead = true;
    }
    // With a setting of 600 this trims at pumps 600, 1200 and so on. The count moves only while
    // trimming is on, because the first test cuts off the rest.
    if (s.trimEveryFrames > 0 && ++s.trimPumpCount % s.trimEveryFrames == 0) {
        malloc_trim(0);
        if (!s.heapReportFile.empty()) reportHeapInUse(s.heapReportFile, s.trimPumpCount);
    }
    // A limit of 300 posts WM_CLOSE at the 300th counted pump. closePosted then stops the
    // counting, so a program that ignores the request is not asked at every later pump.
    if (s.closeAfterFrames > 0 && !s.closePosted && ++s.pumpCount >= s.closeAfterFrames) {
        s.closePosted = true;
        postLocked(s, thread, oldest->hwnd, WM_CLOSE, 0, 0);
    }
    // Equality makes the fault due once: the count moves past the limit at the next pump.
    return s.faultAtFrames > 0 && ++s.faultPumpCount == s.faultAtFrames;
}

void raiseSyntheticFault() { RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr); }

HICON stockHandle(uintptr_t id) { return reinterpret_cast<HICON>(id); }
}  // namespace

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName != nullptr) {
        // Only the program's own module can be asked for, by a null name.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (instance == nullptr && name == IDI_APPLICATION) return stockHandle(0x10003);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (instance == nullptr && name == IDC_ARROW) return stockHandle(0x10005);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    // A class without a procedure is refused here, so a window made from a registered class has
    // one to call.
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string key = classKey(windowClass->lpszClassName, windowClass->hInstance);
    if (s.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClassRecord record;
    record.wc = *windowClass;
    record.name = windowClass->lpszClassName;
    // The caller's strings may not outlive this call, so the record keeps its own copy of the name
    // and drops both pointers.
    record.wc.lpszClassName = nullptr;
    record.wc.lpszMenuName = nullptr;
    s.classes[key] = record;
    // The mask keeps the value within 0xC000 to 0xFFFF, so it cannot be mistaken for the zero that
    // means failure. The first class gets 0xC001.
    return static_cast<ATOM>(0xC000 + (s.classes.size() & 0x3FFF));
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.classes.find(classKey(className, instance));
    if (it == s.classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows still refer to the class by its key, and DestroyWindow lowers this count through it.
    if (it->second.windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    s.classes.erase(it);
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU, HINSTANCE instance, LPVOID param) {
    WindowSystem& s = windowSystem();
    HWND hwnd = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        std::string key = classKey(className, instance);
        auto it = s.classes.find(key);
        if (it == s.classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (parent != nullptr && !findWindow(s, parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // A default x decides for y as well, and a default width for the height; the values passed
        // for those are then ignored. A 1920 by 1080 screen gives a 960 by 540 window.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) {
            width = platform::screenWidth() / 2;
            height = platform::screenHeight() / 2;
        }
        WindowRecord w;
        hwnd = reinterpret_cast<HWND>(s.nextWindowId);
        s.nextWindowId += 2;
        w.hwnd = hwnd;
        w.classKey = key;
        w.proc = it->second.wc.lpfnWndProc;
        w.style = style;
        w.exStyle = exStyle;
        // A negative size is taken as zero, so right and bottom do not fall before left and top.
        w.rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
        w.visible = (style & WS_VISIBLE) != 0;
        w.thread = GetCurrentThreadId();
        w.parent = parent;
        w.title = windowName ? windowName : "";
        w.order = ++s.creationOrder;
        // The window must be in the map before WM_NCCREATE goes out, since callProcedure looks it
        // up there and the procedure may ask about it.
        s.windows[reinterpret_cast<intptr_t>(hwnd)] = w;
        // Raised before any procedure runs, so the class cannot be unregistered while its window
        // is being set up.
        it->second.windows += 1;
    }
    if (parent == nullptr) {
        // The display's own frame goes around the display window, so it gets
        // the client area: a frame of the client's size is shown pixel for pixel.
        RECT client{0, 0, 0, 0};
        GetClientRect(hwnd, &client);
        platform::displayWindowCreated(hwnd, windowName, client.right, client.bottom, (style & WS_VISIBLE) != 0);
    }
    // The two messages refuse in different ways, WM_NCCREATE with 0 and WM_CREATE with -1.
    // WM_CREATE is not sent when the first was refused.
    if (callProcedure(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(param)) == 0 ||
        callProcedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        DestroyWindow(hwnd);
        // Set after DestroyWindow, whose procedure calls could otherwise leave another error
        // behind.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return hwnd;
}

BOOL DestroyWindow(HWND window) {
    WindowSystem& s = windowSystem();
    bool fault = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        WindowRecord* w = findWindow(s, window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Destroying is left to the creating thread; others can post or send WM_CLOSE instead.
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!s.faultSettingsRead) {
            s.faultAtFrames = platform::settingInt("FAULT_AT_FRAMES", 0);
            s.faultAtWindowDestroy = platform::settingInt("FAULT_AT_WINDOW_DESTROY", 0) != 0;
            s.faultSettingsRead = true;
        }
        fault = s.faultAtWindowDestroy && w->parent == nullptr;
    }
    // The lock's scope has ended here, so a handler can still use the window functions.
    if (fault) raiseSyntheticFault();
    // Both messages go out while the record still exists, so the procedure can still read the
    // window's size and style.
    callProcedure(window, WM_DESTROY, 0, 0);
    callProcedure(window, WM_NCDESTROY, 0, 0);
    platform::displayWindowDestroyed(window);
    std::lock_guard<std::mutex> guard(s.lock);
    // Looked up again because the procedure ran without the lock and may have destroyed the window
    // itself. Returning then keeps the class count from being lowered twice.
    WindowRecord* w = findWindow(s, window);
    if (!w) return TRUE;
    auto cls = s.classes.find(w->classKey);
    if (cls != s.classes.end()) cls->second.windows -= 1;
    auto queue = s.queues.find(w->thread);
    if (queue != s.queues.end()) {
        auto& posted = queue->second.posted;
        // Messages still waiting for the window go with it, so the pump does not hand out a dead
        // handle.
        posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == window; }),
                     posted.end());
    }
    if (s.focus == window) s.focus = nullptr;
    if (s.foreground == window) s.foreground = nullptr;
    s.windows.erase(reinterpret_cast<intptr_t>(window));
    // Lets a thread blocked in GetMessageA on this window wake and find it gone.
    s.changed.notify_all();
    return TRUE;
}

BOOL IsWindow(HWND window) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    return findWindow(s, window) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    WindowRecord* w = findWindow(s, window);
    return w && w->visible ? TRUE : FALSE;
}

// Returns whether the window was visible before, not whether the call worked; an unknown window
// also gives FALSE, with the error set.
BOOL ShowWindow(HWND window, int command) {
    WindowSystem& s = windowSystem();
    bool wasVisible = false;
    // A minimised window counts as hidden here.
    bool show = command != SW_HIDE && command != SW_MINIMIZE && command != SW_SHOWMINIMIZED;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        WindowRecord* w = findWindow(s, window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasVisible = w->visible;
        w->visible = show;
        if (show && !wasVisible) w->needsPaint = true;
    }
    if (show != wasVisible) platform::displayWindowShown(window, show);
    if (show != wasVisible) callProcedure(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (show) {
        // Done even when the window was already visible. Activation comes first, so a procedure
        // gets WM_ACTIVATE before WM_SETFOCUS.
        SetForegroundWindow(window);
        SetFocus(window);
    } else {
        HWND focus = nullptr;
        {
            // A scope of its own, because SetFocus takes the same lock.
            std::lock_guard<std::mutex> guard(s.lock);
            focus = s.focus;
        }
        if (focus == window) SetFocus(nullptr);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
    WindowSystem& s = windowSystem();
    bool paint = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        WindowRecord* w = findWindow(s, window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        paint = w->needsPaint && w->visible;
        // Cleared before painting, and for a hidden window too; the next ShowWindow that reveals
        // it asks for a new paint.
        w->needsPaint = false;
    }
    if (paint) callProcedure(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// Takes no lock, so GetClientRect and resizeClient can use it with the system lock held. The
// extended style has no influence.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int frame = frameWidth(style);
    rect->left -= frame;
    rect->right += frame;
    // Caption and menu grow the top only: with a sizing frame, a caption and a menu it moves up by
    // 8 + 23 + 20 = 51.
    rect->top -= frame + captionHeight(style) + (menu ? kMenuHeight : 0);
    rect->bottom += frame;
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    WindowRecord* w = windowForRect(s, window, rect);
    if (!w) return FALSE;
    *rect = w->rect;
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    WindowRecord* w = windowForRect(s, window, rect);
    if (!w) return FALSE;
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, w->style, FALSE, w->exStyle);
    // Undoes the frame that resizeClient adds: 656 by 519 outside gives 640 by 480 inside. A
    // window smaller than its frame reports zero and not a negative size.
    const LONG width = (w->rect.right - w->rect.left) - (frame.right - frame.left);
    const LONG height = (w->rect.bottom - w->rect.top) - (frame.bottom - frame.top);
    *rect = RECT{0, 0, std::max<LONG>(0, width), std::max<LONG>(0, height)};
    return TRUE;
}

// Changes the stored rectangle and nothing else: no message is sent, and the stacking argument and
// other flags are not looked at.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    constexpr UINT kNoSize = 0x0001u, kNoMove = 0x0002u;
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    WindowRecord* w = findWindow(s, window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Measured before the corner moves, as right and bottom are rebuilt from it. A window from 100
    // to 400 moved to 50 with kNoSize keeps its width of 300 and ends at 350.
    LONG curWidth = w->rect.right - w->rect.left;
    LONG curHeight = w->rect.bottom - w->rect.top;
    if (!(flags & kNoMove)) {
        w->rect.left = x;
        w->rect.top = y;
    }
    if (!(flags & kNoSize)) {
        curWidth = width;
        curHeight = height;
    }
    w->rect.right = w->rect.left + curWidth;
    w->rect.bottom = w->rect.top + curHeight;
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(window, nullptr, x, y, width, height, 0);
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return platform::screenWidth();
    case SM_CYSCREEN: return platform::screenHeight();
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizeFrame;
    case SM_CXPADDEDBORDER: return kPaddedBorder;
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return kFixedFrame;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    default: return 0;
    }
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    WindowRecord* w = findWindow(s, window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Visibility is kept apart from the style bits and merged in here, so a window shown after its
    // creation reports WS_VISIBLE.
    if (index == GWL_STYLE) return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0u));
    if (index == GWL_EXSTYLE) return static_cast<LONG_PTR>(w->exStyle);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// A null window takes the focus away from whichever window has it. A null result can mean that
// nothing had the focus or that the handle was unknown; only the latter sets the error.
HWND SetFocus(HWND window) {
    WindowSystem& s = windowSystem();
    HWND previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (window != nullptr && !findWindow(s, window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        previous = s.focus;
        // Nothing changes hands, so no messages go out; this also ends the recursion when a
        // procedure sets the focus to the window that has it.
        if (previous == window) return previous;
        // Stored before the messages go out, so a procedure that asks for the focus already sees
        // the new window.
        s.focus = window;
    }
    if (previous) callProcedure(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window) callProcedure(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    // Focus belongs to the input state of the thread that owns the window.
    WindowRecord* w = findWindow(s, s.focus);
    return w && w->thread == GetCurrentThreadId() ? s.focus : nullptr;
}

// The active window is not tracked apart from the focused one.
HWND GetActiveWindow() { return GetFocus(); }

HWND GetForegroundWindow() {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.foreground;
}

BOOL SetForegroundWindow(HWND window) {
    WindowSystem& s = windowSystem();
    HWND previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Fails for null too, as no window has that handle, so the foreground cannot be cleared
        // this way.
        if (!findWindow(s, window)) return FALSE;
        previous = s.foreground;
        s.foreground = window;
    }
    if (previous != window) {
        // The window that loses the foreground hears of it first, and each is told of the other in
        // lParam.
        if (previous) callProcedure(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
        callProcedure(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
    }
    return TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    // Called before the lock is taken, because a window function used from there would lock the
    // same mutex again.
    platform::pumpDisplayEvents();
    WindowSystem& s = windowSystem();
    const DWORD thread = GetCurrentThreadId();
    std::unique_lock<std::mutex> guard(s.lock);
    ThreadQueue& queue = s.queues[thread];
    // Only a peek that removes counts as a pump, so looking ahead without removing does not
    // advance the clock or the limits.
    if ((removeMessage & PM_REMOVE) && countPump(s, thread)) {
        guard.unlock();
        raiseSyntheticFault();
        guard.lock();
    }
    // Messages sent by other threads run before a posted one is looked for, whatever the filters
    // say and even when nothing is to be removed. Their senders are blocked until this happens.
    runSentMessages(s, queue, guard);
    // Oldest first; a message that the filters pass over keeps its place.
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (matches(*it, window, filterMin, filterMax)) {
            if (msg) *msg = *it;
            if (removeMessage & PM_REMOVE) queue.posted.erase(it);
            return TRUE;
        }
    }
    // Reached only when no posted message matches, so work posted before the quit is still handed
    // out. The number filters do not hold it back, but asking for one window does.
    if (queue.quit && window == nullptr) {
        if (msg) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = static_cast<WPARAM>(queue.quitCode);
            msg->time = GetTickCount();
        }
        // Without PM_REMOVE the flag stays, and the next peek reports the quit again.
        if (removeMessage & PM_REMOVE) queue.quit = false;
        return TRUE;
    }
    return FALSE;
}

// Has three results: TRUE for a message, FALSE for WM_QUIT and -1 for a bad window. A loop that
// only tests for non-zero would go on after an error.
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    WindowSystem& s = windowSystem();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (window != nullptr && !findWindow(s, window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
    }
    const DWORD thread = GetCurrentThreadId();
    for (;;) {
        MSG found{};
        if (PeekMessageA(&found, window, filterMin, filterMax, PM_REMOVE)) {
            if (msg) *msg = found;
            return found.message == WM_QUIT ? FALSE : TRUE;
        }
        std::unique_lock<std::mutex> guard(s.lock);
        ThreadQueue& queue = s.queues[thread];
        // Tested again under the lock, because a message may have come in after PeekMessageA
        // released it; sleeping without this look could miss its wake-up.
        if (queue.posted.empty() && queue.sent.empty() && !queue.quit) {
            // Waking proves nothing, as the condition is shared by all threads; the loop simply
            // peeks again.
            s.changed.wait(guard);
        }
        // The window may have been destroyed during the wait, and nothing more would come for it.
        if (window != nullptr && !findWindow(s, window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    // A display window sends its characters itself.
    if (platform::displayTextInput()) return FALSE;
    // Letter and digit key codes equal their ASCII codes, so key 0x41 becomes 'a'; the shift state
    // is not consulted. Other than these, only space, enter, backspace, tab and escape give a
    // character, and the rest leave c at zero.
    const WPARAM key = msg->wParam;
    char c = 0;
    if (key >= 'A' && key <= 'Z')
        c = static_cast<char>('a' + (key - 'A'));
    else if ((key >= '0' && key <= '9') || key == 0x20 || key == 0x0D || key == 0x08 || key == 0x09 || key == 0x1B)
        c = static_cast<char>(key);
    if (c == 0) return FALSE;
    // Posted and not dispatched, so the character comes out of a later pump, behind what is
    // already queued.
    PostMessageA(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(c), msg->lParam);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    // Thread messages have no window and so no procedure; a loop must handle them before it
    // dispatches.
    if (!msg || msg->hwnd == nullptr) return 0;
    return callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    if (window == nullptr) {
        // Without a window the message goes to the calling thread's own queue.
        postLocked(s, GetCurrentThreadId(), nullptr, message, wParam, lParam);
        return TRUE;
    }
    WindowRecord* w = findWindow(s, window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Goes to the queue of the thread that owns the window, not of the caller.
    postLocked(s, w->thread, window, message, wParam, lParam);
    return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    // The thread id is not checked: an unknown one gets a queue, and the call reports success.
    postLocked(s, threadId, nullptr, message, wParam, lParam);
    return TRUE;
}

// Returns the procedure's answer, so it has to wait for it. On the owner's thread the procedure is
// called directly, ahead of posted messages; from another thread the message is queued and the
// caller blocks.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& s = windowSystem();
    std::unique_lock<std::mutex> guard(s.lock);
    WindowRecord* w = findWindow(s, window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w->thread == GetCurrentThreadId()) {
        // callProcedure takes the lock itself, so it must be free by then.
        guard.unlock();
        return callProcedure(window, message, wParam, lParam);
    }
    auto sent = std::make_shared<SentMessage>();
    sent->msg.hwnd = window;
    sent->msg.message = message;
    sent->msg.wParam = wParam;
    sent->msg.lParam = lParam;
    s.queues[w->thread].sent.push_back(sent);
    s.changed.notify_all();
    // The wait gives up the lock, and ends only after the owner thread has pumped and run the
    // message. The shared pointer keeps the result alive for both sides.
    s.changed.wait(guard, [&] { return sent->done; });
    return sent->result;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
    // A procedure that passes WM_CLOSE on loses its window; one that wants to keep it must handle
    // the message itself.
    case WM_CLOSE: DestroyWindow(window); return 0;
    // Anything but zero lets CreateWindowExA go on; the default answer of 0 would make it give up.
    case WM_NCCREATE: return TRUE;
    default: return 0;
    }
}

void PostQuitMessage(int exitCode) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    ThreadQueue& queue = s.queues[GetCurrentThreadId()];
    // A second call before the quit is taken just replaces the exit code.
    queue.quit = true;
    queue.quitCode = exitCode;
    s.changed.notify_all();
}

// Meant to be called twice: with null data it stores the needed size and returns 0, then with a
// buffer it returns the bytes written. A buffer that is too small also gets the needed size, but
// with the failure value and the error set.
UINT GetRawInputData(HRAWINPUT rawInput, UINT command, LPVOID data, UINT* size, UINT headerSize) {
    const UINT failed = static_cast<UINT>(-1);
    if (!size || headerSize != sizeof(RAWINPUTHEADER) || (command != RID_INPUT && command != RID_HEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return failed;
    }
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    const uintptr_t index = reinterpret_cast<uintptr_t>(rawInput);
    // Handles count from 1, so null stays invalid and the last valid one equals the list's size.
    if (index == 0 || index > s.rawInput.size()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failed;
    }
    const RawInputPacket& packet = s.rawInput[index - 1];
    // A header request needs room for the header only, even when the packet has a payload.
    const UINT needed = static_cast<UINT>(sizeof(RAWINPUTHEADER) + (command == RID_INPUT ? packet.payload.size() : 0));
    if (data == nullptr) {
        *size = needed;
        return 0;
    }
    if (*size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return failed;
    }
    RAWINPUTHEADER header{};
    header.dwType = packet.type;
    // Gives the size of the whole packet for a header request too, so the caller can learn how
    // much to ask for.
    header.dwSize = static_cast<DWORD>(sizeof(RAWINPUTHEADER) + packet.payload.size());
    std::memcpy(data, &header, sizeof header);
    if (command == RID_INPUT && !packet.payload.empty()) {
        std::memcpy(static_cast<BYTE*>(data) + sizeof header, packet.payload.data(), packet.payload.size());
    }
    return needed;
}

namespace platform {
// A setting of zero or less becomes 1, so the reported size is always positive.
int screenWidth() { return std::max(1, settingInt("SCREEN_WIDTH", 1920)); }
int screenHeight() { return std::max(1, settingInt("SCREEN_HEIGHT", 1080)); }

HRAWINPUT makeRawInput(DWORD type, const std::vector<BYTE>& payload) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    s.rawInput.push_back(RawInputPacket{type, payload});
    // The size after the push is the new packet's number: the first gets handle 1, which
    // GetRawInputData turns back into index 0.
    return reinterpret_cast<HRAWINPUT>(static_cast<uintptr_t>(s.rawInput.size()));
}

size_t windowCount() {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.windows.size();
}

size_t pendingMessageCount() {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    // Uses find, so asking does not create a queue. Only posted messages of the calling thread
    // count, not sent ones or a pending quit.
    auto it = s.queues.find(GetCurrentThreadId());
    return it == s.queues.end() ? 0 : it->second.posted.size();
}

void setCloseAfterFrames(int frames) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    // Marked as read so that countPump does not replace this value with the setting. The count and
    // closePosted start over, so the limit runs from this call and a new close can be posted.
    s.closeLimitRead = true;
    s.closeAfterFrames = frames;
    s.pumpCount = 0;
    s.closePosted = false;
}

void setFaultAtFrames(int frames) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    // One flag covers both fault settings, so the other one is read before it is set; otherwise
    // FAULT_AT_WINDOW_DESTROY would be skipped for the rest of the run.
    if (!s.faultSettingsRead) s.faultAtWindowDestroy = platform::settingInt("FAULT_AT_WINDOW_DESTROY", 0) != 0;
    s.faultSettingsRead = true;
    s.faultAtFrames = frames;
    s.faultPumpCount = 0;
}

void setFaultAtWindowDestroy(bool on) {
    WindowSystem& s = windowSystem();
    std::lock_guard<std::mutex> guard(s.lock);
    // Reads the frame setting first for the same reason; the pumps counted so far are kept.
    if (!s.faultSettingsRead) s.faultAtFrames = platform::settingInt("FAULT_AT_FRAMES", 0);
    s.faultSettingsRead = true;
    s.faultAtWindowDestroy = on;
}
}  // namespace platform
