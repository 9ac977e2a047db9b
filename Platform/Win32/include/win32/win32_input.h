// Keyboard, mouse and pad input. One input state serves the keyboard queries
// here, the DirectInput stand-in and the XInput stand-in alike. It is fed by
// tests (platform::input below), by a scripted input file (PLATFORM_INPUT_SCRIPT)
// and, in a window, by the window's SDL events. Keys are held by scan code (the
// DirectInput key codes); virtual keys and characters follow a US layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32_types.h"
#include "win32_window.h"

struct HKL__;
typedef HKL__* HKL;
typedef BYTE* PBYTE;
typedef WORD* LPWORD;
typedef POINT* LPPOINT;

// Virtual keys the stand-in knows by name; the others are the usual Windows values.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

#define MAPVK_VK_TO_VSC 0u
#define MAPVK_VSC_TO_VK 1u
#define MAPVK_VK_TO_CHAR 2u
#define MAPVK_VSC_TO_VK_EX 3u

#define GWL_HINSTANCE (-6)

// Top bit set while the key is held, whichever window has the focus (as on
// Windows: the caller decides whether to look). 0 for codes outside 0..255.
SHORT GetAsyncKeyState(int virtualKey);
// 256 bytes, top bit per held virtual key; bit 0 of VK_CAPITAL, VK_NUMLOCK and
// VK_SCROLL is their toggle.
BOOL GetKeyboardState(PBYTE keyState);
// The cursor in screen coordinates.
BOOL GetCursorPos(LPPOINT point);
// Screen to client coordinates of a window: its client area's top-left is the
// window rectangle's corner plus the frame of its style. FALSE for a bad window.
BOOL ScreenToClient(HWND window, LPPOINT point);
// Client to screen coordinates of a window, the inverse of ScreenToClient.
// FALSE for a bad window.
BOOL ClientToScreen(HWND window, LPPOINT point);
// Moves the cursor to a point in screen coordinates. Headless the jump is
// read once as relative mouse movement, as Windows reports a warp; over a
// display window of the active window SDL warps the pointer and reports the
// jump itself.
BOOL SetCursorPos(int x, int y);
// The cursor's display counter: TRUE raises it, FALSE lowers it, and the new count is returned. The cursor
// shows while the count is 0 or more (it starts at 0). Whenever that changes, SDL's cursor is shown or hidden
// if SDL's video runs; headless only the counter moves. Any thread; never fails.
int ShowCursor(BOOL show);
// Scan codes are set-1 make codes; a code with bit 7 set stands for the E0
// extended key of the same low bits (the DirectInput numbering).
UINT MapVirtualKeyExW(UINT code, UINT mapType, HKL layout);
// The US layout: 1 and the character in chars[0], or 0 when the key makes none.
// Shift and caps lock choose upper case, control with a letter its control code.
int ToAsciiEx(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWORD chars, UINT flags, HKL layout);
// Always the US layout (0x04090409).
HKL GetKeyboardLayout(DWORD threadId);
// GWL_HINSTANCE answers the process's module handle for a live window; other
// indices as GetWindowLongPtrA.
LONG GetWindowLongW(HWND window, int index);

namespace platform::input {

constexpr int kMaxPads = 4;
constexpr int kMouseButtons = 8;

struct KeyRecord {
    uint8_t scanCode;
    bool down;
    DWORD time;
    uint32_t sequence;
};

// A pad as XInput reports it; the packet number moves on with every change.
struct PadState {
    bool connected = false;
    uint32_t packet = 0;
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;
    uint8_t subType = 1;
};

struct Motors {
    uint16_t left = 0;
    uint16_t right = 0;
};

// Everything back to the start: no key, button or pad, cursor at 0,0, no
// failures, no script, vibration history empty. For tests.
void reset();

// Keyboard. A press of a key already held repeats as Windows auto-repeat does.
void pushKey(uint8_t scanCode, bool down);
bool isScanCodeHeld(uint8_t scanCode);
// Key events since the start, numbered from 1; devices read from their mark on.
uint32_t keySequence();
std::vector<KeyRecord> keyRecordsAfter(uint32_t sequence);

// Mouse: movement counts up for as long as the process runs (devices take
// differences); buttons 0 left, 1 right, 2 middle, as DirectInput numbers them.
void pushMouseMove(int dx, int dy);
void pushMouseWheel(int delta);
void pushMouseButton(int button, bool down);
struct MouseTotals {
    int64_t x = 0;
    int64_t y = 0;
    int64_t wheel = 0;
    bool buttons[kMouseButtons] = {};
};
MouseTotals mouseTotals();
void setCursorPos(int x, int y);
// The cursor's display counter and how often the shown state changed; reset() puts both back to 0.
int cursorDisplayCount();
uint32_t cursorShownChanges();
// ShowCursor's step: moves the counter and answers the new count, with whether shown changed.
int stepCursorDisplayCount(bool show, bool& shownChanged);

// Focus: false takes the keyboard focus from whichever window of the calling
// thread has it; true gives it back to that window. Foreground devices notice.
void setFocus(bool focused);
uint32_t focusChanges();

// Pads 0..3. Setting a state that differs from the current one moves the packet on.
void setPadConnected(int pad, bool connected);
void setPadState(int pad, uint16_t buttons, uint8_t leftTrigger, uint8_t rightTrigger, int16_t thumbLX, int16_t thumbLY,
                 int16_t thumbRX, int16_t thumbRY);
void setPadSubType(int pad, uint8_t subType);
PadState padState(int pad);
// Motor speeds sent to a pad; every command is kept in order.
void recordMotors(int pad, Motors motors);
Motors padMotors(int pad);
std::vector<Motors> motorHistory(int pad);
void clearMotorHistory();
// Where motor commands go besides the record (the SDL rumble); null for none.
using MotorSink = void (*)(int pad, Motors motors);
void setMotorSink(MotorSink sink);

// Failing calls: the next `times` calls named `call` ("DirectInput8Create",
// "CreateDevice", "Acquire", "GetDeviceData", "GetDeviceState", "SetDataFormat",
// "SetCooperativeLevel", "XInputGetState", "XInputSetState", "XInputGetCapabilities")
// answer `code` instead of doing their work.
void failCalls(const std::string& call, int64_t code, int times);
bool takeFailure(const char* call, int64_t& code);

// Scripted input: nextFrame applies the next frame of the file named by
// PLATFORM_INPUT_SCRIPT (read at the first call), or of a script loaded here.
// Frames count from 0; the first nextFrame applies frame 0.
bool loadScript(const std::string& path);
bool loadScriptText(const std::string& text, std::string* error);
void nextFrame();
int scriptFrame();
// Called at the end of every nextFrame with the number of the frame just applied, after that frame's scripted
// events: a program that plays a pad itself sets its state there, as a script line of that frame would. Null
// for none; reset() clears it.
using FrameHook = void (*)(int frame);
void setFrameHook(FrameHook hook);

// The virtual key of a scan code on the US layout (0 for none), left and right
// modifiers told apart.
UINT scanCodeToVirtualKey(uint8_t scanCode);

}  // namespace platform::input
