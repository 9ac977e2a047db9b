#include "win32/win32_input_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "win32/win32_input.h"
#include "win32/window_display.h"

namespace {
struct ScanPair {
    SDL_Scancode sdl;
    uint8_t dik;
};
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},      {SDL_SCANCODE_1, 0x02},           {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},           {SDL_SCANCODE_4, 0x05},           {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},           {SDL_SCANCODE_7, 0x08},           {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},           {SDL_SCANCODE_0, 0x0B},           {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},      {SDL_SCANCODE_BACKSPACE, 0x0E},   {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},           {SDL_SCANCODE_W, 0x11},           {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},           {SDL_SCANCODE_T, 0x14},           {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},           {SDL_SCANCODE_I, 0x17},           {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},           {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},      {SDL_SCANCODE_LCTRL, 0x1D},       {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},           {SDL_SCANCODE_D, 0x20},           {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},           {SDL_SCANCODE_H, 0x23},           {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},           {SDL_SCANCODE_L, 0x26},           {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},  {SDL_SCANCODE_GRAVE, 0x29},       {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},   {SDL_SCANCODE_Z, 0x2C},           {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},           {SDL_SCANCODE_V, 0x2F},           {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},           {SDL_SCANCODE_M, 0x32},           {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},      {SDL_SCANCODE_SLASH, 0x35},       {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},        {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},    {SDL_SCANCODE_F1, 0x3B},          {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},          {SDL_SCANCODE_F4, 0x3E},          {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},          {SDL_SCANCODE_F7, 0x41},          {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},          {SDL_SCANCODE_F10, 0x44},         {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},  {SDL_SCANCODE_KP_7, 0x47},        {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},        {SDL_SCANCODE_KP_MINUS, 0x4A},    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},        {SDL_SCANCODE_KP_6, 0x4D},        {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},        {SDL_SCANCODE_KP_2, 0x50},        {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},        {SDL_SCANCODE_KP_PERIOD, 0x53},   {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},         {SDL_SCANCODE_F12, 0x58},         {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},         {SDL_SCANCODE_F15, 0x66},         {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_KP_ENTER, 0x9C},    {SDL_SCANCODE_RCTRL, 0x9D},       {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},        {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},        {SDL_SCANCODE_UP, 0xC8},          {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},        {SDL_SCANCODE_RIGHT, 0xCD},       {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},        {SDL_SCANCODE_PAGEDOWN, 0xD1},    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},      {SDL_SCANCODE_LGUI, 0xDB},        {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

// SDL's mouse buttons in DirectInput's order: left, right, middle, then the extra ones.
int mouseButtonOf(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

constexpr int kWheelStep = 120;               // one notch, as Windows counts it
constexpr Uint32 kRumbleMilliseconds = 5000;  // XInput motors run until told otherwise; renewed by every command

struct Controllers {
    std::mutex lock;
    std::array<SDL_GameController*, platform::input::kMaxPads> pads{};
};

Controllers& controllers() {
    static Controllers c;
    return c;
}

void rumble(int pad, platform::input::Motors motors) {
    Controllers& c = controllers();
    std::lock_guard<std::mutex> guard(c.lock);
    if (pad >= 0 && pad < platform::input::kMaxPads && c.pads[pad]) {
        SDL_GameControllerRumble(c.pads[pad], motors.left, motors.right, kRumbleMilliseconds);
    }
}

int16_t negatedAxis(Sint16 value) { return value == -32768 ? int16_t(32767) : static_cast<int16_t>(-value); }

uint8_t triggerOf(Sint16 value) {
    return value <= 0 ? 0 : static_cast<uint8_t>((static_cast<int>(value) * 255) / 32767);
}

// The pad's whole state from SDL's picture of the controller.
void refreshPad(int pad, SDL_GameController* controller) {
    struct Button {
        SDL_GameControllerButton sdl;
        uint16_t mask;
    };
    static const Button kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},
        {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_A, 0x1000},
        {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},
        {SDL_CONTROLLER_BUTTON_Y, 0x8000},
    };
    uint16_t buttons = 0;
    for (const Button& b : kButtons) {
        if (SDL_GameControllerGetButton(controller, b.sdl)) buttons |= b.mask;
    }
    // SDL's stick Y grows downwards, XInput's upwards.
    platform::input::setPadState(pad, buttons,
                                 triggerOf(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT)),
                                 triggerOf(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)),
                                 SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX),
                                 negatedAxis(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY)),
                                 SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX),
                                 negatedAxis(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY)));
}

void addController(int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    Controllers& c = controllers();
    int pad = -1;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        for (int i = 0; i < platform::input::kMaxPads; ++i) {
            if (c.pads[i] == controller) return;  // already ours (SDL reports a device once more on start)
        }
        for (int i = 0; i < platform::input::kMaxPads && pad < 0; ++i) {
            if (!c.pads[i]) pad = i;
        }
        if (pad < 0) {
            SDL_GameControllerClose(controller);  // a fifth controller has no pad
            return;
        }
        c.pads[pad] = controller;
    }
    {
        // Again with every controller: a reset of the input state drops the sink.
        platform::input::setMotorSink(rumble);
    }
    platform::input::setPadConnected(pad, true);
    refreshPad(pad, controller);
}

SDL_GameController* controllerOfInstance(SDL_JoystickID id, int& pad) {
    Controllers& c = controllers();
    std::lock_guard<std::mutex> guard(c.lock);
    for (int i = 0; i < platform::input::kMaxPads; ++i) {
        if (c.pads[i] && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c.pads[i])) == id) {
            pad = i;
            return c.pads[i];
        }
    }
    pad = -1;
    return nullptr;
}

void removeController(SDL_JoystickID id) {
    int pad = -1;
    SDL_GameController* controller = controllerOfInstance(id, pad);
    if (!controller) return;
    {
        Controllers& c = controllers();
        std::lock_guard<std::mutex> guard(c.lock);
        c.pads[pad] = nullptr;
    }
    SDL_GameControllerClose(controller);
    platform::input::setPadConnected(pad, false);
}

// The cursor in screen coordinates of a point in the focused window's client area.
void setCursorFromWindow(int x, int y) {
    HWND window = GetFocus();
    if (!window) window = GetForegroundWindow();
    RECT rect{0, 0, 0, 0};
    RECT frame{0, 0, 0, 0};
    if (window && GetWindowRect(window, &rect)) {
        AdjustWindowRect(&frame, static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)), FALSE);
    }
    platform::input::setCursorPos(rect.left - frame.left + x, rect.top - frame.top + y);
}

// SDL keeps the pointer's motion inside the window: the last point before the pointer leaves lies on the client
// area's border, where it would read as inside. The pointer is past that border, so the cursor goes one pixel
// beyond the nearest edge (or the nearest two, at a corner); a point already outside, as a held button's motion
// brings, stays.
void setCursorBeyondWindow() {
    HWND window = GetFocus();
    if (!window) window = GetForegroundWindow();
    RECT client{0, 0, 0, 0};
    if (!window || !GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return;
    POINT p{0, 0};
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    if (p.x < 0 || p.x >= client.right || p.y < 0 || p.y >= client.bottom) return;
    const LONG toLeft = p.x, toRight = client.right - 1 - p.x, toTop = p.y, toBottom = client.bottom - 1 - p.y;
    const LONG nearest = std::min({toLeft, toRight, toTop, toBottom});
    if (toLeft == nearest) {
        p.x = -1;
    } else if (toRight == nearest) {
        p.x = client.right;
    }
    if (toTop == nearest) {
        p.y = -1;
    } else if (toBottom == nearest) {
        p.y = client.bottom;
    }
    ClientToScreen(window, &p);
    platform::input::setCursorPos(p.x, p.y);
}
}  // namespace

BOOL SetCursorPos(int x, int y) {
    HWND window = GetActiveWindow();
    if (auto* display = static_cast<SDL_Window*>(window ? platform::sdlWindowOf(window) : nullptr)) {
        POINT client{x, y};
        if (ScreenToClient(window, &client)) {
            SDL_WarpMouseInWindow(display, client.x, client.y);
            platform::input::setCursorPos(x, y);
            return TRUE;
        }
    }
    POINT from{0, 0};
    GetCursorPos(&from);
    platform::input::setCursorPos(x, y);
    platform::input::pushMouseMove(x - from.x, y - from.y);
    return TRUE;
}

int ShowCursor(BOOL show) {
    bool shownChanged = false;
    const int count = platform::input::stepCursorDisplayCount(show != FALSE, shownChanged);
    if (shownChanged && SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count;
}

namespace platform::input {

uint8_t scanCodeOfSdl(int sdlScancode) {
    for (const ScanPair& p : kScanPairs) {
        if (p.sdl == sdlScancode) return p.dik;
    }
    return 0;
}

int padOfSdlJoystick(int32_t instanceId) {
    int pad = -1;
    controllerOfInstance(instanceId, pad);
    return pad;
}

void closeSdlControllers() {
    std::array<SDL_GameController*, kMaxPads> open{};
    {
        Controllers& c = controllers();
        std::lock_guard<std::mutex> guard(c.lock);
        open = c.pads;
        c.pads.fill(nullptr);
    }
    for (int pad = 0; pad < kMaxPads; ++pad) {
        if (!open[pad]) continue;
        SDL_GameControllerClose(open[pad]);
        setPadConnected(pad, false);
    }
}

bool applySdlEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // DirectInput's buffer has no auto-repeat: a held key is one press.
        if (event.key.repeat) return true;
        const uint8_t scan = scanCodeOfSdl(event.key.keysym.scancode);
        if (scan) pushKey(scan, event.type == SDL_KEYDOWN);
        return true;
    }
    case SDL_MOUSEMOTION:
        setCursorFromWindow(event.motion.x, event.motion.y);
        pushMouseMove(event.motion.xrel, event.motion.yrel);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        setCursorFromWindow(event.button.x, event.button.y);
        const int button = mouseButtonOf(event.button.button);
        if (button >= 0) pushMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN);
        return true;
    }
    case SDL_MOUSEWHEEL: pushMouseWheel(event.wheel.y * kWheelStep); return true;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            setFocus(false);
            return true;
        }
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            setFocus(true);
            return true;
        }
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
            setCursorBeyondWindow();
            return true;
        }
        return false;
    case SDL_CONTROLLERDEVICEADDED: addController(event.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED: removeController(event.cdevice.which); return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION: {
        const SDL_JoystickID id = event.type == SDL_CONTROLLERAXISMOTION ? event.caxis.which : event.cbutton.which;
        int pad = -1;
        if (SDL_GameController* controller = controllerOfInstance(id, pad)) refreshPad(pad, controller);
        return true;
    }
    default: return false;
    }
}

}  // namespace platform::input
