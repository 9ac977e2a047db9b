// Display windows through SDL2: created beside the headless window records
// when PLATFORM_WINDOW_VISIBLE asks for them, pumped into window messages.
#include <SDL2/SDL.h>
#include <platform_settings.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "win32/win32_input_sdl.h"
#include "win32/win32_utf.h"
#include "win32/window_display.h"
#include "win32/window_events.h"

namespace {

// Virtual-key codes of the keys the engine reads.
constexpr WPARAM kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12,
                 kVkPause = 0x13, kVkCapital = 0x14, kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22,
                 kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
                 kVkInsert = 0x2D, kVkDelete = 0x2E, kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B,
                 kVkSubtract = 0x6D, kVkDecimal = 0x6E, kVkDivide = 0x6F, kVkF1 = 0x70, kVkOem1 = 0xBA,
                 kVkOemPlus = 0xBB, kVkOemComma = 0xBC, kVkOemMinus = 0xBD, kVkOemPeriod = 0xBE, kVkOem2 = 0xBF,
                 kVkOem3 = 0xC0, kVkOem4 = 0xDB, kVkOem5 = 0xDC, kVkOem6 = 0xDD, kVkOem7 = 0xDE;
constexpr int kWheelDelta = 120;

// The state shared by the functions below, guarded by lock. An SDL window is either in windows,
// while its HWND lives, or in orphans, once the HWND is gone and a hold remains. The mutex is not
// recursive, so code that holds it must not call a function that takes it.
struct DisplayState {
    std::mutex lock;
    bool videoStarted = false;
    bool videoFailed = false;
    // Game controllers start with the display: their events come through its pump.
    bool controllersStarted = false;
    std::map<HWND, SDL_Window*> windows;
    // The reverse of windows, from SDL's window id to the HWND, since SDL events name their window
    // by id. Both maps gain and lose an entry together.
    std::map<Uint32, HWND> byId;
    // The number of holds on a display window; an entry is erased when its count falls to zero, so
    // being present means being held.
    std::map<SDL_Window*, int> holds;
    // Display windows whose window is gone but whose context is not.
    std::map<SDL_Window*, bool> orphans;
    std::map<int, std::pair<platform::WindowEventObserver, void*>> observers;
    // Ids start at 1, which leaves 0 free as the answer for a null observer.
    int nextObserver = 1;
};

// Created on first use and not destroyed, so a call made late during program exit still finds the
// mutex and the maps alive.
DisplayState& display() {
    static DisplayState* state = new DisplayState();
    return *state;
}

// Maps an SDL key to a virtual-key code, or to 0 for a key without one, which postMessages then
// drops. The ranges work because SDL numbers those keys in a row: SDLK_c gives 'A' + 2 = 'C', and
// F5 gives 0x70 + 4 = 0x74.
WPARAM virtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return kVkF1 + (key - SDLK_F1);
    // SDL places keypad 0 after keypad 9, so this range starts at 1 and 0 has a case of its own
    // below. Keypad 5 gives 0x60 + 1 + 4 = 0x65.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return kVkNumpad0 + 1 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_TAB: return kVkTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kVkReturn;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return kVkShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return kVkControl;
    case SDLK_LALT:
    case SDLK_RALT: return kVkMenu;
    case SDLK_PAUSE: return kVkPause;
    case SDLK_CAPSLOCK: return kVkCapital;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_SPACE: return kVkSpace;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_END: return kVkEnd;
    case SDLK_HOME: return kVkHome;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_UP: return kVkUp;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_DOWN: return kVkDown;
    case SDLK_INSERT: return kVkInsert;
    case SDLK_DELETE: return kVkDelete;
    case SDLK_KP_0: return kVkNumpad0;
    case SDLK_KP_MULTIPLY: return kVkMultiply;
    case SDLK_KP_PLUS: return kVkAdd;
    case SDLK_KP_MINUS: return kVkSubtract;
    case SDLK_KP_PERIOD: return kVkDecimal;
    case SDLK_KP_DIVIDE: return kVkDivide;
    case SDLK_SEMICOLON: return kVkOem1;
    case SDLK_EQUALS: return kVkOemPlus;
    case SDLK_COMMA: return kVkOemComma;
    case SDLK_MINUS: return kVkOemMinus;
    case SDLK_PERIOD: return kVkOemPeriod;
    case SDLK_SLASH: return kVkOem2;
    case SDLK_BACKQUOTE: return kVkOem3;
    case SDLK_LEFTBRACKET: return kVkOem4;
    case SDLK_BACKSLASH: return kVkOem5;
    case SDLK_RIGHTBRACKET: return kVkOem6;
    case SDLK_QUOTE: return kVkOem7;
    default: return 0;
    }
}

// Packs y into the high and x into the low 16 bits, two's complement, so positions left of or
// above the window survive: x = -1, y = 5 gives 0x0005FFFF.
LPARAM pointParam(int x, int y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// The key message's lParam: repeat count 1, the scan code, the extended bit,
// the previous state and the transition state.
LPARAM keyParam(const SDL_KeyboardEvent& key, bool down) {
    // The scan code is the low byte of SDL's own numbering, where the A key is 4: its first press
    // gives 0x00040001 and its release 0xC0040001.
    uint32_t value = 1u | (static_cast<uint32_t>(key.keysym.scancode & 0xFF) << 16);
    if (key.keysym.sym == SDLK_RCTRL || key.keysym.sym == SDLK_RALT || key.keysym.sym == SDLK_KP_ENTER) {
        value |= 1u << 24;
    }
    // Bit 30 says that the key was down before this message, which holds for a release and for an
    // auto-repeated press.
    if (!down || key.repeat) value |= 1u << 30;
    if (!down) value |= 1u << 31;
    return static_cast<LPARAM>(value);
}

// Posts the messages one event stands for to its window.
void postMessages(HWND window, const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: PostMessageA(window, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: PostMessageA(window, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The same packing carries a size, width low and height high: 1280 by 720 becomes
            // 0x02D00500.
            PostMessageA(window, WM_SIZE, 0, pointParam(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            PostMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
            PostMessageA(window, WM_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            PostMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
            PostMessageA(window, WM_KILLFOCUS, 0, 0);
            break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const WPARAM key = virtualKey(event.key.keysym.sym);
        if (key == 0) break;
        const bool down = event.type == SDL_KEYDOWN;
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        // With Alt held a key goes out as a system key. The Alt key is tested by its code as well,
        // since the modifier state may no longer show it once it is released.
        const UINT message =
            alt || key == kVkMenu ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        PostMessageA(window, message, key, keyParam(event.key, down));
        // The window's text input carries printable characters only; the control characters a translated press
        // gives (Return, Backspace, Tab, Escape) follow the press here, so that a movie's focused button takes
        // Return as it does without a window.
        if (down && !alt) {
            WPARAM control = 0;
            if (key == kVkReturn) control = 0x0D;
            if (key == kVkBack) control = 0x08;
            if (key == kVkTab) control = 0x09;
            if (key == kVkEscape) control = 0x1B;
            // With Alt held no character follows, as the press went out as a system key.
            if (control) PostMessageA(window, WM_CHAR, control, keyParam(event.key, down));
        }
        break;
    }
    case SDL_TEXTINPUT: {
        // UTF-8 to UTF-16 units, one WM_CHAR each.
        for (const char16_t unit : utf::utf8ToUtf16(event.text.text)) PostMessageA(window, WM_CHAR, unit, 1);
        break;
    }
    case SDL_MOUSEMOTION: PostMessageA(window, WM_MOUSEMOVE, 0, pointParam(event.motion.x, event.motion.y)); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        UINT message = 0;
        // Buttons other than left and right leave message at 0 and post nothing.
        if (event.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        if (event.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        if (message) PostMessageA(window, message, 0, pointParam(event.button.x, event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        // The pointer position is asked for separately, because the wheel fields used here carry
        // only the amount turned.
        SDL_GetMouseState(&x, &y);
        // The signed amount goes through int16_t so that its bits fill the high word: one notch
        // down is -120, 0xFF88, and gives a wParam of 0xFF880000.
        const auto delta = static_cast<uint16_t>(static_cast<int16_t>(event.wheel.y * kWheelDelta));
        PostMessageA(window, WM_MOUSEWHEEL, static_cast<WPARAM>(delta) << 16, pointParam(x, y));
        break;
    }
    default: break;
    }
}

// The id of the window an event belongs to, or 0 for the types not listed. SDL ids start at 1, so
// 0 cannot be confused with a window.
Uint32 eventWindowId(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    default: return 0;
    }
}

}  // namespace

namespace platform {

int addWindowEventObserver(WindowEventObserver observer, void* context) {
    if (!observer) return 0;
    DisplayState& d = display();
    std::lock_guard<std::mutex> guard(d.lock);
    const int id = d.nextObserver++;
    d.observers[id] = {observer, context};
    return id;
}

void removeWindowEventObserver(int id) {
    DisplayState& d = display();
    std::lock_guard<std::mutex> guard(d.lock);
    d.observers.erase(id);
}

void* sdlWindowOf(HWND window) {
    DisplayState& d = display();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.windows.find(window);
    return it == d.windows.end() ? nullptr : it->second;
}

void displayWindowCreated(HWND window, const char* title, int width, int height, bool visible) {
    // The setting is checked before SDL is touched, so a headless run starts no video subsystem.
    if (!settingBool("WINDOW_VISIBLE", false)) return;
    DisplayState& d = display();
    std::lock_guard<std::mutex> guard(d.lock);
    if (!d.videoStarted) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "Win32 stand-in: no display window (%s); the window stays headless\n", SDL_GetError());
            // videoStarted stays false here, so the next window created tries the display again.
            return;
        }
        d.videoStarted = true;
        // Pads already plugged in are announced by the first pump; without
        // controllers the window still works, and the reason is told.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
            d.controllersStarted = true;
        } else {
            std::fprintf(stderr, "Win32 stand-in: no game controllers (%s)\n", SDL_GetError());
        }
    }
    // Sizes of zero or less become 1 and a null title becomes empty. The OpenGL flag has to be
    // given at creation, as a GL context can be made only for a window that has it.
    SDL_Window* shown =
        SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width > 0 ? width : 1,
                         height > 0 ? height : 1,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
    if (!shown) {
        std::fprintf(stderr, "Win32 stand-in: SDL_CreateWindow failed (%s); the window stays headless\n",
                     SDL_GetError());
        return;
    }
    d.windows[window] = shown;
    d.byId[SDL_GetWindowID(shown)] = window;
    SDL_StartTextInput();
}

void setDisplayWindowFullscreen(HWND window, bool fullscreen) {
    DisplayState& d = display();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.windows.find(window);
    if (it == d.windows.end()) return;
    // The desktop variant keeps the monitor's mode; flags of 0 bring the window back. A refusal is
    // reported and otherwise ignored, so the caller is not told.
    if (SDL_SetWindowFullscreen(it->second, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "Win32 stand-in: the window cannot go %s (%s)\n", fullscreen ? "full screen" : "windowed",
                     SDL_GetError());
    }
}

void displayWindowShown(HWND window, bool visible) {
    DisplayState& d = display();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.windows.find(window);
    if (it == d.windows.end()) return;
    visible ? SDL_ShowWindow(it->second) : SDL_HideWindow(it->second);
}

namespace {
// Call it with the lock held, after the maps have been updated. An orphan counts as use, since
// shutting video down would take the window from under its context.
void quitVideoWhenUnused(DisplayState& d) {
    // The last window gives the display up, so a later one may open another.
    if (d.windows.empty() && d.orphans.empty() && d.videoStarted) {
        if (d.controllersStarted) {
            // Controllers are closed while their subsystem still runs.
            platform::input::closeSdlControllers();
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
            d.controllersStarted = false;
        }
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        d.videoStarted = false;
    }
}
}  // namespace

void holdDisplayWindow(void* sdlWindow) {
    DisplayState& d = display();
    std::lock_guard<std::mutex> guard(d.lock);
    if (sdlWindow) ++d.holds[static_cast<SDL_Window*>(sdlWindow)];
}

void releaseDisplayWindow(void* sdlWindow) {
    DisplayState& d = display();
    std::lock_guard<std::mutex> guard(d.lock);
    auto* shown = static_cast<SDL_Window*>(sdlWindow);
    auto it = d.holds.find(shown);
    // A null or unheld pointer has no entry, so an extra release does nothing.
    if (it == d.holds.end()) return;
    if (--it->second > 0) return;
    d.holds.erase(it);
    // A window whose HWND still lives is not an orphan and stays open when its last hold goes;
    // displayWindowDestroyed will close it. An orphan has been waiting for just this release.
    if (d.orphans.erase(shown)) {
        SDL_DestroyWindow(shown);
        quitVideoWhenUnused(d);
    }
}

void displayWindowDestroyed(HWND window) {
    DisplayState& d = display();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.windows.find(window);
    if (it == d.windows.end()) return;
    SDL_Window* shown = it->second;
    // The id has to be read while the SDL window exists. With the entry gone, later events can no
    // longer be mapped to the destroyed HWND.
    d.byId.erase(SDL_GetWindowID(shown));
    d.windows.erase(it);
    // With a hold left the window is hidden and handed to orphans; without one it is destroyed at
    // once. Say one context holds it: the HWND goes, the window hides, and releaseDisplayWindow
    // destroys it when the count goes from 1 to 0.
    if (d.holds.count(shown)) {
        SDL_HideWindow(shown);
        d.orphans[shown] = true;
        return;
    }
    SDL_DestroyWindow(shown);
    quitVideoWhenUnused(d);
}

bool displayTextInput() {
    DisplayState& d = display();
    std::lock_guard<std::mutex> guard(d.lock);
    return !d.windows.empty();
}

void pumpDisplayEvents() {
    DisplayState& d = display();
    {
        std::lock_guard<std::mutex> guard(d.lock);
        // Without windows SDL may not be started at all, so it is not polled.
        if (d.windows.empty()) return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        HWND window = nullptr;
        std::map<int, std::pair<WindowEventObserver, void*>> observers;
        {
            std::lock_guard<std::mutex> guard(d.lock);
            // The observers are copied for each event and called after the lock is released, so
            // one of them may add or remove observers, or ask for a window, without deadlock. A
            // change made meanwhile counts from the next event.
            observers = d.observers;
            const Uint32 id = eventWindowId(event);
            auto it = id ? d.byId.find(id) : d.byId.end();
            if (it != d.byId.end()) {
                window = it->second;
            } else if (!d.byId.empty()) {
                // Events of no particular window (quit) go to the first one.
                window = d.byId.begin()->second;
            }
        }
        for (const auto& [id, observer] : observers) observer.first(&event, observer.second);
        if (window) postMessages(window, event);
    }
}

}  // namespace platform
