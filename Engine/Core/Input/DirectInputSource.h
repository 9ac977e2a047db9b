// Keyboard and mouse through DirectInput 8: the mouse as a sequence of
// movement and button events read immediately, the keyboard buffered (up to
// ten records per read) with a whole-keyboard snapshot, both turned into input
// events with the engine's key codes.
#pragma once

#include <dinput.h>

#include <deque>

#include "Input/InputEvent.h"

// Called with every failed DirectInput call after it is logged; none by default.
using DirectInputFailureHandler = void (*)(const char* file, int line, HRESULT result, const char* text);
void setDirectInputFailureHandler(DirectInputFailureHandler handler);

class DirectInputSource {
public:
    static constexpr DWORD kKeyboardBufferRecords = 10;
    static constexpr int kKeyCodes = 512;
    static constexpr DWORD kCooperativeFlags = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;

    DirectInputSource();
    ~DirectInputSource();
    DirectInputSource(const DirectInputSource&) = delete;
    DirectInputSource& operator=(const DirectInputSource&) = delete;

    // Opens DirectInput on the window; each failing step is reported and the
    // rest still run. A device that could not be made yields nothing later.
    void open(HINSTANCE instance, HWND window);
    bool pollEvent(InputEvent* event);
    int getRelativeMouseState(int* dx, int* dy, int* wheel);
    int getMouseState(int* x, int* y);
    bool isKeyDown(int keyCode) const;

    // The engine key code of a DirectInput key (0 for keys without one).
    int keyCodeOf(uint8_t dik) const { return keyCodes_[dik]; }
    static int mappedKeyCount();
    // A layout character as the key record carries it: the byte sign-extended.
    static uint16_t widenCharacter(WORD character) {
        return static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(character & 0xFF)));
    }

    bool hasKeyboard() const { return keyboard_ != nullptr; }
    bool hasMouse() const { return mouse_ != nullptr; }

    // Plain accessors of the last mouse state.
    float mouseX() const { return static_cast<float>(mouseState_.lX); }
    float mouseY() const { return static_cast<float>(mouseState_.lY); }
    float mouseWheel() const { return static_cast<float>(mouseState_.lZ); }
    bool mouseButton(int index) const { return index >= 0 && index < 8 && (mouseState_.rgbButtons[index] & 0x80); }

private:
    bool mouseEvent(InputEvent* event);
    bool keyboardEvent(InputEvent* event);
    bool readKeyboard();
    void cursorPosition(int& x, int& y);
    int buttonMask() const;
    void fillKeyCodes();

    IDirectInput8W* input_ = nullptr;
    IDirectInputDevice8W* keyboard_ = nullptr;
    IDirectInputDevice8W* mouse_ = nullptr;
    HWND window_ = nullptr;
    int mouseStep_ = 0;
    int previousX_ = 0, previousY_ = 0;
    int insideX_ = 0, insideY_ = 0;
    bool keyTable_[kKeyCodes] = {};
    DIMOUSESTATE2 mouseState_{};
    InputEvent lastMouse_{};
    uint32_t buttonLatch_ = 0;
    int keyCodes_[256] = {};
    DIDEVICEOBJECTDATA records_[kKeyboardBufferRecords] = {};
    DWORD cursor_ = 0;
    DWORD recordCount_ = 0;
    BYTE keyboardState_[256] = {};
    std::deque<int> pendingReleases_;
};
