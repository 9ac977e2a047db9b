/*
 * Turns DirectInput 8 keyboard and mouse state into InputEvents, handed out one per pollEvent
 * call. Opening creates and configures the devices but acquires neither; the readers acquire a
 * device when a read fails, so first use and recovery after a loss take the same path. The mouse
 * runs through a resumable sequence of steps and the keyboard through a batch of records, so both
 * keep their place in members between calls. Polling also refreshes the mouse state and key table
 * from which the direct queries answer.
 */
#include "Input/DirectInputSource.h"

#include <atomic>
#include <cstring>
#include <string>

#include "Kernel/Log.h"

namespace {
// Atomic, so it can be replaced while another thread reports. Null means that failures are only
// logged.
std::atomic<DirectInputFailureHandler> g_failureHandler{nullptr};
constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x8000FFFFu);  // E_UNEXPECTED

// The dik value indexes the 256 entries of keyCodes_. The code has to stay below kKeyCodes (512),
// because readKeyboard uses it as an index into keyTable_.
struct KeyCode {
    uint8_t dik;
    int code;
};
// DirectInput keys and the engine's key codes (Core/Input/InputKeyNames.h).
constexpr KeyCode kKeyCodeTable[] = {
    {DIK_ESCAPE, 27},
    {DIK_1, 49},
    {DIK_2, 50},
    {DIK_3, 51},
    {DIK_4, 52},
    {DIK_5, 53},
    {DIK_6, 54},
    {DIK_7, 55},
    {DIK_8, 56},
    {DIK_9, 57},
    {DIK_0, 48},
    {DIK_MINUS, 45},
    {DIK_EQUALS, 61},
    {DIK_BACK, 8},
    {DIK_TAB, 9},
    {DIK_RETURN, 13},
    {DIK_SPACE, 32},
    {DIK_PAUSE, 19},
    {DIK_DELETE, 127},
    {DIK_A, 'a'},
    {DIK_B, 'b'},
    {DIK_C, 'c'},
    {DIK_D, 'd'},
    {DIK_E, 'e'},
    {DIK_F, 'f'},
    {DIK_G, 'g'},
    {DIK_H, 'h'},
    {DIK_I, 'i'},
    {DIK_J, 'j'},
    {DIK_K, 'k'},
    {DIK_L, 'l'},
    {DIK_M, 'm'},
    {DIK_N, 'n'},
    {DIK_O, 'o'},
    {DIK_P, 'p'},
    {DIK_Q, 'q'},
    {DIK_R, 'r'},
    {DIK_S, 's'},
    {DIK_T, 't'},
    {DIK_U, 'u'},
    {DIK_V, 'v'},
    {DIK_W, 'w'},
    {DIK_X, 'x'},
    {DIK_Y, 'y'},
    {DIK_Z, 'z'},
    {DIK_LBRACKET, 91},
    {DIK_RBRACKET, 93},
    {DIK_SEMICOLON, 59},
    {DIK_APOSTROPHE, 39},
    {DIK_GRAVE, 96},
    {DIK_BACKSLASH, 92},
    {DIK_OEM_102, 92},
    {DIK_COMMA, 44},
    {DIK_PERIOD, 46},
    {DIK_SLASH, 47},
    {DIK_NUMPAD0, 256},
    {DIK_NUMPAD1, 257},
    {DIK_NUMPAD2, 258},
    {DIK_NUMPAD3, 259},
    {DIK_NUMPAD4, 260},
    {DIK_NUMPAD5, 261},
    {DIK_NUMPAD6, 262},
    {DIK_NUMPAD7, 263},
    {DIK_NUMPAD8, 264},
    {DIK_NUMPAD9, 265},
    {DIK_DECIMAL, 266},
    {DIK_DIVIDE, 267},
    {DIK_MULTIPLY, 268},
    {DIK_SUBTRACT, 269},
    {DIK_ADD, 270},
    {DIK_NUMPADENTER, 271},
    {DIK_NUMPADEQUALS, 272},
    {DIK_UP, 273},
    {DIK_DOWN, 274},
    {DIK_RIGHT, 275},
    {DIK_LEFT, 276},
    {DIK_INSERT, 277},
    {DIK_HOME, 278},
    {DIK_END, 279},
    {DIK_PRIOR, 280},
    {DIK_NEXT, 281},
    {DIK_F1, 282},
    {DIK_F2, 283},
    {DIK_F3, 284},
    {DIK_F4, 285},
    {DIK_F5, 286},
    {DIK_F6, 287},
    {DIK_F7, 288},
    {DIK_F8, 289},
    {DIK_F9, 290},
    {DIK_F10, 291},
    {DIK_F11, 292},
    {DIK_F12, 293},
    {DIK_F13, 294},
    {DIK_F14, 295},
    {DIK_F15, 296},
    {DIK_NUMLOCK, 300},
    {DIK_CAPITAL, 301},
    {DIK_SCROLL, 302},
    {DIK_RSHIFT, 303},
    {DIK_LSHIFT, 304},
    {DIK_RCONTROL, 305},
    {DIK_LCONTROL, 306},
    {DIK_RMENU, 307},
    {DIK_LMENU, 308},
    {DIK_RWIN, 309},
    {DIK_LWIN, 310},
    {DIK_SYSRQ, 317},
    {DIK_APPS, 319},
};

// Mouse buttons: the engine's button number, the DirectInput button byte and the latch bit.
struct MouseButton {
    uint8_t number;
    int byteIndex;
    uint32_t latch;
};
// The row order is the order of events within one read: left, middle, right. DirectInput keeps the
// right button in byte 1 and the middle one in byte 2, hence the crossed indices.
constexpr MouseButton kMouseButtons[] = {{1, 0, 1u}, {2, 2, 2u}, {3, 1, 4u}};

// Cuts after the later of the two separators, so "a\b/c.cpp" gives "c.cpp"; a path without one
// comes back whole. The result points into the argument and lives as long as it does.
const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* cut = slash > backslash ? slash : backslash;
    return cut ? cut + 1 : path;
}

void report(const char* file, int line, HRESULT hr, const char* text) {
    // The report must not disturb what a caller reads of the last error.
    const DWORD lastError = GetLastError();
    const int savedErrno = errno;
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
    LOG_ERROR(Log::NO_NAME, std::string(baseName(file)) + "(" + std::to_string(line) + ") " + __DATE__ " " __TIME__ +
                                " : " + code + " " + text);
    // Loaded once, so the null test and the call use the same handler even if it is replaced in
    // between.
    if (DirectInputFailureHandler handler = g_failureHandler.load()) handler(baseName(file), line, hr, text);
    SetLastError(lastError);
    errno = savedErrno;
}

// As a macro it makes __LINE__ name the failing call. The call is evaluated once, and execution
// goes on after a failure.
#define DI_CHECK(call, text)                                      \
    do {                                                          \
        const HRESULT hr_ = (call);                               \
        if (FAILED(hr_)) report(__FILE__, __LINE__, hr_, (text)); \
    } while (0)

// Takes the pointer by reference and clears it, so releasing twice does nothing the second time.
template <typename T>
void releaseInterface(T*& object) {
    if (object) object->Release();
    object = nullptr;
}
}  // namespace

void setDirectInputFailureHandler(DirectInputFailureHandler handler) { g_failureHandler = handler; }

DirectInputSource::DirectInputSource() = default;

DirectInputSource::~DirectInputSource() {
    releaseInterface(input_);
    releaseInterface(keyboard_);
    releaseInterface(mouse_);
}

int DirectInputSource::mappedKeyCount() { return static_cast<int>(sizeof(kKeyCodeTable) / sizeof(kKeyCodeTable[0])); }

// Clearing first gives keys outside the table code 0, which readKeyboard leaves out of the key
// table. DIK_A leads to 97, DIK_NUMPAD0 to 256.
void DirectInputSource::fillKeyCodes() {
    std::memset(keyCodes_, 0, sizeof(keyCodes_));
    for (const KeyCode& k : kKeyCodeTable) keyCodes_[k.dik] = k.code;
}

void DirectInputSource::open(HINSTANCE instance, HWND window) {
    window_ = window;
    std::memset(&mouseState_, 0, sizeof(mouseState_));
    DI_CHECK(DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8W, reinterpret_cast<void**>(&input_),
                                nullptr),
             "HR: DirectInput8Create(hInst, DIRECTINPUT_VERSION, IID_IDirectInput8, (void**)&mDInput, 0)");
    if (input_) {
        DI_CHECK(input_->CreateDevice(GUID_SysKeyboard, &keyboard_, nullptr),
                 "HR: mDInput->CreateDevice(GUID_SysKeyboard, &mKeyboard, 0)");
    }
    if (keyboard_) {
        DI_CHECK(keyboard_->SetDataFormat(&c_dfDIKeyboard), "HR: mKeyboard->SetDataFormat(&c_dfDIKeyboard)");
        DI_CHECK(keyboard_->SetCooperativeLevel(window, kCooperativeFlags),
                 "HR: mKeyboard->SetCooperativeLevel(hWnd, CoopFlags)");
        // Buffered reads need a buffer size, which is 0 by default and can only be set while the
        // device is not acquired. The count matches the length of records_.
        DIPROPDWORD buffer{};
        buffer.diph.dwSize = sizeof(DIPROPDWORD);
        buffer.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        buffer.diph.dwObj = 0;
        buffer.diph.dwHow = DIPH_DEVICE;
        buffer.dwData = kKeyboardBufferRecords;
        keyboard_->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
    }
    if (input_) {
        DI_CHECK(input_->CreateDevice(GUID_SysMouse, &mouse_, nullptr),
                 "HR: mDInput->CreateDevice(GUID_SysMouse, &mMouse, 0)");
    }
    if (mouse_) {
        DI_CHECK(mouse_->SetDataFormat(&c_dfDIMouse2), "HR: mMouse->SetDataFormat(&c_dfDIMouse2)");
        DI_CHECK(mouse_->SetCooperativeLevel(window, kCooperativeFlags),
                 "HR: mMouse->SetCooperativeLevel(hWnd, CoopFlags)");
    }
    fillKeyCodes();
    mouseStep_ = 0;
    previousX_ = previousY_ = 0;
    insideX_ = insideY_ = 0;
}

// The keyboard gets its turn only when a mouse round has ended, so the mouse is read afresh before
// each further keyboard record.
bool DirectInputSource::pollEvent(InputEvent* event) {
    if (mouseEvent(event)) return true;
    return keyboardEvent(event);
}

// One device read is spread over seven steps: 0 is movement, 1 to 3 are presses, 4 to 6 releases.
// The step advances before it is tried, so a call that returns an event resumes at the next one. A
// read with movement and a new left press gives the move, then the press, then false, which resets
// the step.
bool DirectInputSource::mouseEvent(InputEvent* event) {
    if (!mouse_) return false;
    // Read at step 0 only: a new read midway would put the remaining steps on a different
    // snapshot.
    if (mouseStep_ == 0) {
        if (FAILED(mouse_->GetDeviceState(sizeof(DIMOUSESTATE2), &mouseState_))) {
            // No movement and no button: latched buttons are reported released
            // now, even while the device cannot be had back.
            std::memset(&mouseState_, 0, sizeof(mouseState_));
            if (FAILED(mouse_->Acquire()) && buttonLatch_ == 0) return false;
        }
    }
    InputEvent built = lastMouse_;
    while (mouseStep_ <= 6) {
        const int step = mouseStep_++;
        bool produced = false;
        if (step == 0) {
            if (mouseState_.lX != 0 || mouseState_.lY != 0) {
                int x = 0, y = 0;
                cursorPosition(x, y);
                built.motion.type = INPUT_EVENT_MOUSE_MOVE;
                built.motion.buttons = static_cast<uint8_t>(buttonMask());
                built.motion.x = static_cast<uint16_t>(x);
                built.motion.y = static_cast<uint16_t>(y);
                // Keeps the low 16 bits as a signed value: -3 is 0xFFFFFFFD, masked to 0xFFFD and
                // read back as -3.
                built.motion.rel_x = static_cast<int16_t>(mouseState_.lX & 0xFFFF);
                built.motion.rel_y = static_cast<int16_t>(mouseState_.lY & 0xFFFF);
                produced = true;
            }
        } else {
            const bool press = step <= 3;
            // Steps 1 and 4 share the left button, 2 and 5 the middle one, 3 and 6 the right one.
            const MouseButton& b = kMouseButtons[(step - 1) % 3];
            const bool down = (mouseState_.rgbButtons[b.byteIndex] & 0x80) != 0;
            const bool latched = (buttonLatch_ & b.latch) != 0;
            // The latch records what has been announced, so only a change gives an event: a button
            // held over many reads is pressed once, and a release follows only a reported press.
            if (press ? (down && !latched) : (!down && latched)) {
                buttonLatch_ = press ? (buttonLatch_ | b.latch) : (buttonLatch_ & ~b.latch);
                int x = 0, y = 0;
                cursorPosition(x, y);
                built.button.type = press ? INPUT_EVENT_MOUSE_DOWN : INPUT_EVENT_MOUSE_UP;
                built.button.button = b.number;
                built.button.x = static_cast<uint16_t>(x);
                built.button.y = static_cast<uint16_t>(y);
                produced = true;
            }
        }
        if (produced) {
            lastMouse_ = built;
            *event = built;
            return true;
        }
    }
    mouseStep_ = 0;
    return false;
}

bool DirectInputSource::readKeyboard() {
    // The capacity goes in and the number of records read comes out, so it has to be set again
    // before each read.
    recordCount_ = kKeyboardBufferRecords;
    const HRESULT hr = keyboard_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records_, &recordCount_, 0);
    if (SUCCEEDED(keyboard_->GetDeviceState(sizeof(keyboardState_), keyboardState_))) {
        std::memset(keyTable_, 0, sizeof(keyTable_));
        for (int dik = 0; dik < 256; ++dik) {
            // Two keys share a code (both backslashes): either one holds it.
            if (keyCodes_[dik] != 0 && keyboardState_[dik] != 0) keyTable_[keyCodes_[dik]] = true;
        }
    }
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
        // With a count of zero, keyboardEvent cannot walk records left from an earlier batch.
        recordCount_ = 0;
        keyboard_->Acquire();
        // The releases of keys held when the keyboard went will never come:
        // they are made here, so that nothing stays held.
        for (int code = 0; code < kKeyCodes; ++code) {
            if (keyTable_[code]) pendingReleases_.push_back(code);
            keyTable_[code] = false;
        }
        return false;
    }
    // An overflow still delivers valid records, so the batch is used although some changes were
    // lost; the snapshot above keeps the key table right regardless.
    if (hr != DI_OK && hr != DI_BUFFEROVERFLOW) {
        recordCount_ = 0;
        return false;
    }
    return true;
}

bool DirectInputSource::keyboardEvent(InputEvent* event) {
    if (!keyboard_) return false;
    // A new batch is read only when the last one has been handed out. Three records give three
    // events, then false with cursor_ back at 0, and the next call reads again.
    if (pendingReleases_.empty() && cursor_ == 0) readKeyboard();
    if (!pendingReleases_.empty()) {
        *event = InputEvent{};
        event->key.type = INPUT_EVENT_KEY_UP;
        event->key.key.key_code = pendingReleases_.front();
        event->key.key.character = 0;
        pendingReleases_.pop_front();
        return true;
    }
    if (cursor_ >= recordCount_) {
        cursor_ = 0;
        return false;
    }
    const DIDEVICEOBJECTDATA& record = records_[cursor_++];
    // In the standard keyboard format a record's offset is the DIK code itself.
    const uint8_t dik = static_cast<uint8_t>(record.dwOfs & 0xFF);
    HKL layout = GetKeyboardLayout(0);
    BYTE state[256] = {};
    GetKeyboardState(state);
    WORD chars[2] = {0, 0};
    const UINT vk = MapVirtualKeyExW(dik, MAPVK_VSC_TO_VK, layout);
    const int produced = ToAsciiEx(vk, dik, state, chars, 0, layout);
    *event = InputEvent{};
    event->key.type = record.dwData != 0 ? INPUT_EVENT_KEY_DOWN : INPUT_EVENT_KEY_UP;
    event->key.key.key_code = keyCodes_[dik];
    // Zero means no translation and a negative result a dead key; both leave the character at 0.
    event->key.key.character = produced > 0 ? widenCharacter(chars[0]) : 0;
    return true;
}

// Answers in client coordinates and keeps the last inside position while the cursor is elsewhere.
// The tests are strict, so in an 800 by 600 client area only x from 1 to 799 with y from 1 to 599
// updates it.
void DirectInputSource::cursorPosition(int& x, int& y) {
    if (!window_) {
        report(__FILE__, __LINE__, kUnexpected, "HR: GetPos(&pos)");
        x = insideX_;
        y = insideY_;
        return;
    }
    POINT pos{0, 0};
    RECT client{0, 0, 0, 0};
    GetCursorPos(&pos);
    ScreenToClient(window_, &pos);
    GetClientRect(window_, &client);
    if (pos.x > 0 && pos.x < client.right && pos.y > 0 && pos.y < client.bottom) {
        insideX_ = pos.x;
        insideY_ = pos.y;
    }
    x = insideX_;
    y = insideY_;
}

// Built from the last device read, not from the latch. Left and right held together give 1 + 4 =
// 5.
int DirectInputSource::buttonMask() const {
    int mask = 0;
    if (mouseState_.rgbButtons[0] & 0x80) mask |= 1;
    if (mouseState_.rgbButtons[2] & 0x80) mask |= 2;
    if (mouseState_.rgbButtons[1] & 0x80) mask |= 4;
    return mask;
}

int DirectInputSource::getRelativeMouseState(int* dx, int* dy, int* wheel) {
    // One output is enough to move the base of both axes, so asking for the wheel alone restarts
    // the movement count too. With three null pointers the base stays.
    if (dx || dy || wheel) {
        int x = 0, y = 0;
        cursorPosition(x, y);
        if (dx) *dx = x - previousX_;
        if (dy) *dy = y - previousY_;
        if (wheel) *wheel = mouseState_.lZ;
        previousX_ = x;
        previousY_ = y;
    }
    return buttonMask();
}

int DirectInputSource::getMouseState(int* x, int* y) {
    int cx = 0, cy = 0;
    cursorPosition(cx, cy);
    if (x) *x = cx;
    if (y) *y = cy;
    return buttonMask();
}

// Codes outside the table answer false, so the caller need not check the range.
bool DirectInputSource::isKeyDown(int keyCode) const {
    return keyCode >= 0 && keyCode < kKeyCodes && keyTable_[keyCode];
}
