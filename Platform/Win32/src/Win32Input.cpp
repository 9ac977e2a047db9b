/*
 * Keeps one in-process picture of the keyboard, mouse, cursor, focus and pads, and answers Win32
 * input calls from it. The push and set functions of platform::input write that picture, and calls
 * such as GetAsyncKeyState, GetKeyboardState and GetCursorPos read it back. Key state is stored by
 * scan code, and virtual keys are worked out from a table at each query. The shared state is
 * reached through state() and used under its lock, while SetFocus and the motor sink are called
 * after that lock is released. Key records carry rising sequence numbers, so a reader can ask for
 * what came after the last one it saw.
 */
#include "win32/win32_input.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "win32/win32_error.h"
#include "win32/win32_time.h"

namespace {
constexpr uintptr_t kUsLayout = 0x04090409u;
constexpr size_t kKeyRecordsKept = 4096;  // a device further behind than this has overflowed anyway

// One table row. Lookups walk a table from the top and stop at the first match, so row order
// decides the answer when a virtual key appears twice.
struct ScanKey {
    uint8_t scan;
    uint8_t vk;
};
// Set-1 scan codes of the US keyboard with their virtual keys; extended keys
// carry bit 7, as DirectInput numbers them.
constexpr ScanKey kScanKeys[] = {
    {0x01, VK_ESCAPE},  {0x02, '1'},         {0x03, '2'},        {0x04, '3'},         {0x05, '4'},
    {0x06, '5'},        {0x07, '6'},         {0x08, '7'},        {0x09, '8'},         {0x0A, '9'},
    {0x0B, '0'},        {0x0C, 0xBD},        {0x0D, 0xBB},       {0x0E, VK_BACK},     {0x0F, VK_TAB},
    {0x10, 'Q'},        {0x11, 'W'},         {0x12, 'E'},        {0x13, 'R'},         {0x14, 'T'},
    {0x15, 'Y'},        {0x16, 'U'},         {0x17, 'I'},        {0x18, 'O'},         {0x19, 'P'},
    {0x1A, 0xDB},       {0x1B, 0xDD},        {0x1C, VK_RETURN},  {0x1D, VK_LCONTROL}, {0x1E, 'A'},
    {0x1F, 'S'},        {0x20, 'D'},         {0x21, 'F'},        {0x22, 'G'},         {0x23, 'H'},
    {0x24, 'J'},        {0x25, 'K'},         {0x26, 'L'},        {0x27, 0xBA},        {0x28, 0xDE},
    {0x29, 0xC0},       {0x2A, VK_LSHIFT},   {0x2B, 0xDC},       {0x2C, 'Z'},         {0x2D, 'X'},
    {0x2E, 'C'},        {0x2F, 'V'},         {0x30, 'B'},        {0x31, 'N'},         {0x32, 'M'},
    {0x33, 0xBC},       {0x34, 0xBE},        {0x35, 0xBF},       {0x36, VK_RSHIFT},   {0x37, VK_MULTIPLY},
    {0x38, VK_LMENU},   {0x39, VK_SPACE},    {0x3A, VK_CAPITAL}, {0x3B, VK_F1},       {0x3C, VK_F1 + 1},
    {0x3D, VK_F1 + 2},  {0x3E, VK_F1 + 3},   {0x3F, VK_F1 + 4},  {0x40, VK_F1 + 5},   {0x41, VK_F1 + 6},
    {0x42, VK_F1 + 7},  {0x43, VK_F1 + 8},   {0x44, VK_F1 + 9},  {0x45, VK_NUMLOCK},  {0x46, VK_SCROLL},
    {0x47, 0x67},       {0x48, 0x68},        {0x49, 0x69},       {0x4A, VK_SUBTRACT}, {0x4B, 0x64},
    {0x4C, 0x65},       {0x4D, 0x66},        {0x4E, VK_ADD},     {0x4F, 0x61},        {0x50, 0x62},
    {0x51, 0x63},       {0x52, 0x60},        {0x53, VK_DECIMAL}, {0x56, 0xE2},        {0x57, VK_F1 + 10},
    {0x58, VK_F1 + 11}, {0x64, VK_F1 + 12},  {0x65, VK_F1 + 13}, {0x66, VK_F1 + 14},  {0x8D, 0x92},
    {0x9C, VK_RETURN},  {0x9D, VK_RCONTROL}, {0xB5, VK_DIVIDE},  {0xB7, VK_SNAPSHOT}, {0xB8, VK_RMENU},
    {0xC5, VK_PAUSE},   {0xC7, VK_HOME},     {0xC8, VK_UP},      {0xC9, VK_PRIOR},    {0xCB, VK_LEFT},
    {0xCD, VK_RIGHT},   {0xCF, VK_END},      {0xD0, VK_DOWN},    {0xD1, VK_NEXT},     {0xD2, VK_INSERT},
    {0xD3, VK_DELETE},  {0xDB, VK_LWIN},     {0xDC, VK_RWIN},    {0xDD, VK_APPS},
};

// The keypad's scan codes mean their navigation keys to MAPVK_VSC_TO_VK, as on
// Windows; the number lock only changes the characters typed.
constexpr ScanKey kKeypadNavigation[] = {
    {0x47, VK_HOME}, {0x48, VK_UP},   {0x49, VK_PRIOR}, {0x4B, VK_LEFT},   {0x4C, VK_CLEAR},  {0x4D, VK_RIGHT},
    {0x4F, VK_END},  {0x50, VK_DOWN}, {0x51, VK_NEXT},  {0x52, VK_INSERT}, {0x53, VK_DELETE},
};

// The state behind both the Win32 calls and platform::input. Hold lock for any access to a field.
// reset() clears most of it, but sequence and focusChanges keep counting and pad packets move on
// by one.
struct InputState {
    std::recursive_mutex lock;
    // Indexed by scan code, not virtual key, so the two Enter keys (0x1C and 0x9C) are held and
    // released independently.
    std::array<bool, 256> held{};
    // Also by scan code. An entry flips on each press from the released state, for all keys;
    // GetKeyboardState reads only the three lock keys from it.
    std::array<bool, 256> toggled{};
    // Oldest first, with rising sequence numbers; pushKey drops from the front once
    // kKeyRecordsKept is exceeded.
    std::vector<platform::input::KeyRecord> records;
    uint32_t sequence = 0;
    platform::input::MouseTotals mouse;
    POINT cursor{0, 0};
    // The cursor counts as shown while this is 0 or more, so the starting value means shown.
    int cursorDisplay = 0;
    uint32_t cursorShownChanges = 0;
    uint32_t focusChanges = 0;
    // The window that had the focus when it was last lost; setFocus(true) gives the focus back to
    // it.
    HWND focusBeforeLoss = nullptr;
    std::array<platform::input::PadState, platform::input::kMaxPads> pads{};
    std::array<platform::input::Motors, platform::input::kMaxPads> motors{};
    std::array<std::vector<platform::input::Motors>, platform::input::kMaxPads> motorHistory;
    platform::input::MotorSink motorSink = nullptr;
    // Call name to the code it should fail with and the number of failures still to hand out. An
    // entry is erased when that number runs out.
    std::map<std::string, std::pair<int64_t, int>> failures;
};

// A function-local static is built on first use, and C++ makes that safe between threads, so
// callers need no set-up step.
InputState& state() {
    static InputState s;
    return s;
}

// Returns 0 for a scan code without a row, for example 0x54.
uint8_t virtualKeyOf(uint8_t scan) {
    for (const ScanKey& k : kScanKeys) {
        if (k.scan == scan) return k.vk;
    }
    return 0;
}

// The first row wins: VK_RETURN gives 0x1C, the main Enter key, and not the keypad's 0x9C. Returns
// 0 when the virtual key has no row.
uint8_t scanOfVirtualKey(UINT vk) {
    for (const ScanKey& k : kScanKeys) {
        if (k.vk == vk) return k.scan;
    }
    return 0;
}

// The generic modifier a left or right one also counts as.
UINT genericModifier(UINT vk) {
    // 0 means the key is not a left or right modifier, which callers test for before using the
    // result.
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return 0;
    }
}

// The caller must hold the state's lock. Mouse buttons come from the mouse totals, the rest from
// the held scan codes. Because it walks physical keys, VK_RETURN is held while either Enter is
// down, and VK_SHIFT while either shift is down, even after the other one is released.
bool virtualKeyHeld(const InputState& s, int vk) {
    if (vk == VK_LBUTTON) return s.mouse.buttons[0];
    if (vk == VK_RBUTTON) return s.mouse.buttons[1];
    if (vk == VK_MBUTTON) return s.mouse.buttons[2];
    for (const ScanKey& k : kScanKeys) {
        if (!s.held[k.scan]) continue;
        if (k.vk == vk || genericModifier(k.vk) == static_cast<UINT>(vk)) return true;
    }
    return false;
}

// The caller must pass '0' to '9', since the value indexes the string unchecked. '2' gives index
// 2, which is '@'.
char shiftedDigit(UINT vk) {
    static const char kShifted[] = ")!@#$%^&*(";
    return kShifted[vk - '0'];
}

// The US layout's punctuation keys: plain and shifted.
bool punctuation(UINT vk, bool shift, char& out) {
    struct Pair {
        UINT vk;
        char plain;
        char shifted;
    };
    // Keyed by virtual key. 0xDC and 0xE2 are two different physical keys that type the same pair
    // of characters.
    static const Pair kPairs[] = {{0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'},  {0xBD, '-', '_'},
                                  {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'},  {0xDB, '[', '{'},
                                  {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}, {0xE2, '\\', '|'}};
    for (const Pair& p : kPairs) {
        if (p.vk == vk) {
            out = shift ? p.shifted : p.plain;
            return true;
        }
    }
    // out is left untouched here, so a caller's initial value survives a miss.
    return false;
}
}  // namespace

// Only the top bit is ever reported. 0x8000 as a SHORT is negative, so callers may test either the
// bit or the sign. A virtual key outside 0 to 255 reads as not held.
SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return virtualKeyHeld(s, virtualKey) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetKeyboardState(PBYTE keyState) {
    if (!keyState) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // One lock spans the whole loop, so the 256 bytes describe a single moment and no key changes
    // halfway through.
    for (int vk = 0; vk < 256; ++vk) keyState[vk] = virtualKeyHeld(s, vk) ? 0x80 : 0;
    const UINT toggles[] = {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};
    for (UINT vk : toggles) {
        // The toggle table is indexed by scan code, hence the conversion. The bit is added to the
        // held bit: Caps Lock switched on and still pressed reads 0x81.
        if (s.toggled[scanOfVirtualKey(vk)]) keyState[vk] |= 0x01;
    }
    return TRUE;
}

// Reports the position last given to setCursorPos. Relative mouse movement does not change it.
BOOL GetCursorPos(LPPOINT point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    *point = s.cursor;
    return TRUE;
}

namespace {
// The screen position of the window's client corner, its frame's thickness from the window's own corner; false
// (with the error set) for a window that is not there or no point to move.
bool clientCorner(HWND window, LPPOINT point, POINT& corner) {
    // A null point is refused here too, so both conversion functions can write through it once
    // this has succeeded.
    RECT windowRect{};
    if (!point || !GetWindowRect(window, &windowRect)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // Adjusting an empty rectangle leaves just the frame's offsets, with left and top zero or
    // negative. Subtracting them moves inward: a window at left 100 with frame.left -8 has its
    // client corner at 108. FALSE means no menu bar is counted.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRect(&frame, static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)), FALSE);
    corner = POINT{windowRect.left - frame.left, windowRect.top - frame.top};
    return true;
}
}  // namespace

// On failure the point keeps its old value, as the corner is worked out before anything is
// written.
BOOL ScreenToClient(HWND window, LPPOINT point) {
    POINT corner{};
    if (!clientCorner(window, point, corner)) return FALSE;
    point->x -= corner.x;
    point->y -= corner.y;
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
    POINT corner{};
    if (!clientCorner(window, point, corner)) return FALSE;
    point->x += corner.x;
    point->y += corner.y;
    return TRUE;
}

// The layout argument is ignored, as the tables describe just one layout. Codes without a mapping
// and unsupported map types give 0.
UINT MapVirtualKeyExW(UINT code, UINT mapType, HKL) {
    switch (mapType) {
    case MAPVK_VK_TO_VSC: return scanOfVirtualKey(code);
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX: {
        // Must come before the narrowing cast below, or 0x147 would be cut to 0x47 and answered as
        // a keypad key.
        if (code > 0xFF) return 0;
        // Searched before the main table, which has the same scan codes as keypad digits: 0x47
        // gives VK_HOME here, while kScanKeys has 0x67 for it.
        for (const ScanKey& k : kKeypadNavigation) {
            if (k.scan == code) return k.vk;
        }
        const UINT vk = virtualKeyOf(static_cast<uint8_t>(code));
        // The plain map type merges left and right, the EX type keeps them apart: 0x2A gives
        // VK_SHIFT for the first and VK_LSHIFT for the second.
        if (mapType == MAPVK_VSC_TO_VK && genericModifier(vk) != 0) return genericModifier(vk);
        return vk;
    }
    case MAPVK_VK_TO_CHAR: {
        // Digits and capital letters have virtual keys equal to their character codes, so the code
        // is its own answer.
        if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return code;
        char c = 0;
        return punctuation(code, false, c) ? static_cast<UINT>(static_cast<unsigned char>(c)) : 0;
    }
    default: return 0;
    }
}

// Returns 1 with one character stored, or 0 with nothing stored. Modifiers come from the caller's
// keyState array, not from the live state: bit 0x80 is held and bit 0x01 is toggled.
int ToAsciiEx(UINT virtualKey, UINT, const BYTE* keyState, LPWORD chars, UINT, HKL) {
    if (!chars || !keyState) return 0;
    const bool shift = (keyState[VK_SHIFT] & 0x80) != 0;
    const bool control = (keyState[VK_CONTROL] & 0x80) != 0;
    const bool alt = (keyState[VK_MENU] & 0x80) != 0;
    const bool caps = (keyState[VK_CAPITAL] & 0x01) != 0;
    const bool numLock = (keyState[VK_NUMLOCK] & 0x01) != 0;
    char c = 0;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Control with a letter gives a control character, so 'C' becomes 3. With Alt held as
        // well, the key falls through and is typed as a letter.
        if (control && !alt) {
            chars[0] = static_cast<WORD>(virtualKey - 'A' + 1);
            return 1;
        }
        // Shift and Caps Lock cancel out: either one alone gives a capital, both or neither give a
        // small letter.
        c = static_cast<char>((shift != caps) ? virtualKey : virtualKey - 'A' + 'a');
    } else if (virtualKey >= '0' && virtualKey <= '9') {
        c = shift ? shiftedDigit(virtualKey) : static_cast<char>(virtualKey);
    } else if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) {
        if (!numLock) return 0;
        c = static_cast<char>('0' + (virtualKey - VK_NUMPAD0));
    } else {
        switch (virtualKey) {
        case VK_SPACE: c = ' '; break;
        case VK_RETURN: c = '\r'; break;
        case VK_BACK: c = '\b'; break;
        case VK_TAB: c = '\t'; break;
        case VK_ESCAPE: c = 27; break;
        case VK_MULTIPLY: c = '*'; break;
        case VK_ADD: c = '+'; break;
        case VK_SUBTRACT: c = '-'; break;
        case VK_DIVIDE: c = '/'; break;
        // Without the number lock c stays 0, and the check after the switch turns that into no
        // character.
        case VK_DECIMAL: c = numLock ? '.' : 0; break;
        default:
            if (!punctuation(virtualKey, shift, c)) return 0;
        }
    }
    if (c == 0) return 0;
    chars[0] = static_cast<WORD>(static_cast<unsigned char>(c));
    return 1;
}

// The thread argument is ignored. Every thread gets the same fixed layout, in step with the US
// tables used above.
HKL GetKeyboardLayout(DWORD) { return reinterpret_cast<HKL>(kUsLayout); }

LONG GetWindowLongW(HWND window, int index) {
    if (index == GWL_HINSTANCE) {
        if (!IsWindow(window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // A 32-bit value, as the call is declared; the module handle is a small token here.
        return static_cast<LONG>(reinterpret_cast<intptr_t>(GetModuleHandleA(nullptr)));
    }
    // Other indexes share the pointer-sized call, and its result is cut to the 32 bits this one
    // returns.
    return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

namespace platform::input {

// Holds the input lock while loadScriptText and setFrameHook take the script's lock. That fixes
// the order as input first, script second; code holding the script's lock must not call into the
// input state, or two threads could deadlock. The key sequence and focus count are left running,
// so numbers saved by readers stay usable.
void reset() {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.held.fill(false);
    s.toggled.fill(false);
    s.records.clear();
    s.mouse = MouseTotals();
    s.cursor = POINT{0, 0};
    s.cursorDisplay = 0;
    s.cursorShownChanges = 0;
    s.focusBeforeLoss = nullptr;
    for (int pad = 0; pad < kMaxPads; ++pad) {
        // The packet keeps counting so that a reader never sees an old number again.
        const uint32_t packet = s.pads[pad].packet + 1;
        s.pads[pad] = PadState();
        s.pads[pad].packet = packet;
        s.motors[pad] = Motors();
        s.motorHistory[pad].clear();
    }
    s.motorSink = nullptr;
    s.failures.clear();
    loadScriptText("", nullptr);
    setFrameHook(nullptr);
}

int cursorDisplayCount() {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.cursorDisplay;
}

uint32_t cursorShownChanges() {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.cursorShownChanges;
}

// Visibility changes only when the count crosses between 0 and -1. From 0, two hides give -1
// (changed) and -2 (not changed), and it then takes two shows to get the cursor back.
int stepCursorDisplayCount(bool show, bool& shownChanged) {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const bool wasShown = s.cursorDisplay >= 0;
    s.cursorDisplay += show ? 1 : -1;
    shownChanged = wasShown != (s.cursorDisplay >= 0);
    if (shownChanged) ++s.cursorShownChanges;
    return s.cursorDisplay;
}

void pushKey(uint8_t scanCode, bool down) {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Only a press from the released state flips the toggle, so repeated downs from a key kept
    // pressed do not switch Caps Lock back and forth. Each repeat is still recorded below.
    if (down && !s.held[scanCode]) s.toggled[scanCode] = !s.toggled[scanCode];
    s.held[scanCode] = down;
    // Incremented before use, so the first record is number 1 and asking for records after 0
    // returns all that are kept.
    s.records.push_back(KeyRecord{scanCode, down, GetTickCount(), ++s.sequence});
    if (s.records.size() > kKeyRecordsKept) s.records.erase(s.records.begin());
}

bool isScanCodeHeld(uint8_t scanCode) {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.held[scanCode];
}

uint32_t keySequence() {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.sequence;
}

// Records are copied and not consumed, so several readers can each follow with their own last
// number. After 10, the result starts at 11, unless older records have already been dropped.
std::vector<KeyRecord> keyRecordsAfter(uint32_t sequence) {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    std::vector<KeyRecord> out;
    for (const KeyRecord& r : s.records) {
        if (r.sequence > sequence) out.push_back(r);
    }
    return out;
}

// Adds to running totals and leaves the cursor position alone. A reader gets the movement by
// comparing two mouseTotals() snapshots.
void pushMouseMove(int dx, int dy) {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.mouse.x += dx;
    s.mouse.y += dy;
}

void pushMouseWheel(int delta) {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.mouse.wheel += delta;
}

void pushMouseButton(int button, bool down) {
    if (button < 0 || button >= kMouseButtons) return;
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.mouse.buttons[button] = down;
}

MouseTotals mouseTotals() {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.mouse;
}

void setCursorPos(int x, int y) {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.cursor = POINT{x, y};
}

void setFocus(bool focused) {
    InputState& s = state();
    HWND target = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        // Counts every call, even one that repeats the present state.
        ++s.focusChanges;
        if (!focused) {
            HWND current = GetFocus();
            // A null focus does not overwrite the remembered window, so two losses in a row still
            // restore the right one.
            if (current) s.focusBeforeLoss = current;
        } else {
            target = s.focusBeforeLoss;
        }
    }
    // Outside the lock: the window procedures run on WM_KILLFOCUS/WM_SETFOCUS.
    if (!focused) {
        SetFocus(nullptr);
    } else if (target && IsWindow(target)) {
        SetFocus(target);
    }
}

uint32_t focusChanges() {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.focusChanges;
}

// Only the flag changes; buttons, sticks and the packet number stay as they were.
void setPadConnected(int pad, bool connected) {
    if (pad < 0 || pad >= kMaxPads) return;
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.pads[pad].connected = connected;
}

void setPadState(int pad, uint16_t buttons, uint8_t leftTrigger, uint8_t rightTrigger, int16_t thumbLX, int16_t thumbLY,
                 int16_t thumbRX, int16_t thumbRY) {
    if (pad < 0 || pad >= kMaxPads) return;
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    PadState& p = s.pads[pad];
    const bool changed = p.buttons != buttons || p.leftTrigger != leftTrigger || p.rightTrigger != rightTrigger ||
                         p.thumbLX != thumbLX || p.thumbLY != thumbLY || p.thumbRX != thumbRX || p.thumbRY != thumbRY;
    // The packet number moves only when a value differs, so a reader seeing the same number knows
    // that buttons, triggers and sticks are unchanged.
    if (!changed) return;
    p.buttons = buttons;
    p.leftTrigger = leftTrigger;
    p.rightTrigger = rightTrigger;
    p.thumbLX = thumbLX;
    p.thumbLY = thumbLY;
    p.thumbRX = thumbRX;
    p.thumbRY = thumbRY;
    ++p.packet;
}

void setPadSubType(int pad, uint8_t subType) {
    if (pad < 0 || pad >= kMaxPads) return;
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.pads[pad].subType = subType;
}

PadState padState(int pad) {
    if (pad < 0 || pad >= kMaxPads) return PadState();
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.pads[pad];
}

// Stores the latest value and appends it to the history, even when it equals the previous one.
void recordMotors(int pad, Motors motors) {
    if (pad < 0 || pad >= kMaxPads) return;
    MotorSink sink = nullptr;
    {
        InputState& s = state();
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        s.motors[pad] = motors;
        s.motorHistory[pad].push_back(motors);
        sink = s.motorSink;
    }
    // The pointer was copied under the lock and is called after it, so a slow sink does not hold
    // up other threads' input. A sink replaced in between may still get this one call.
    if (sink) sink(pad, motors);
}

Motors padMotors(int pad) {
    if (pad < 0 || pad >= kMaxPads) return Motors();
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.motors[pad];
}

std::vector<Motors> motorHistory(int pad) {
    if (pad < 0 || pad >= kMaxPads) return {};
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.motorHistory[pad];
}

// Clears the history only; padMotors still returns the last value set.
void clearMotorHistory() {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (auto& history : s.motorHistory) history.clear();
}

void setMotorSink(MotorSink sink) {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.motorSink = sink;
}

// Replaces any earlier order for the same name and does not add to its count. A times of 0 or less
// cancels it.
void failCalls(const std::string& call, int64_t code, int times) {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (times <= 0) {
        s.failures.erase(call);
        return;
    }
    s.failures[call] = {code, times};
}

// Uses up one ordered failure. After failCalls with code 5 and times 2, two calls return true with
// code 5 and the third returns false, leaving code untouched.
bool takeFailure(const char* call, int64_t& code) {
    InputState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    auto it = s.failures.find(call);
    if (it == s.failures.end()) return false;
    code = it->second.first;
    if (--it->second.second <= 0) s.failures.erase(it);
    return true;
}

// Uses the main table alone, so it differs from MapVirtualKeyExW on the keypad: 0x47 gives 0x67
// here and VK_HOME there.
UINT scanCodeToVirtualKey(uint8_t scanCode) { return virtualKeyOf(scanCode); }

}  // namespace platform::input
