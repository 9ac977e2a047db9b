/*
 * Answers the three XInput calls from the shared platform::input state. Each call checks its
 * arguments, then asks for an injected failure, then looks whether the pad is connected, and only
 * after that fills the caller's structure or records motor speeds. An early return therefore
 * changes neither.
 */
#include <xinput.h>

#include "win32/win32_input.h"

namespace {
// Writes result only when takeFailure supplies a code for this call name; otherwise it stays as it
// was and the call goes on.
bool injected(const char* call, DWORD& result) {
    int64_t code = 0;
    if (!platform::input::takeFailure(call, code)) return false;
    result = static_cast<DWORD>(code);
    return true;
}

// The index is unsigned, so -1 arrives as 0xFFFFFFFF and fails the same test.
bool validPad(DWORD userIndex) { return userIndex < XUSER_MAX_COUNT; }
}  // namespace

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) {
    if (!validPad(userIndex) || !state) return ERROR_BAD_ARGUMENTS;
    DWORD result = ERROR_SUCCESS;
    if (injected("XInputGetState", result)) return result;
    // All fields come from this one local copy, so the packet number and controls belong together.
    const platform::input::PadState pad = platform::input::padState(static_cast<int>(userIndex));
    if (!pad.connected) return ERROR_DEVICE_NOT_CONNECTED;
    state->dwPacketNumber = pad.packet;
    state->Gamepad.wButtons = pad.buttons;
    state->Gamepad.bLeftTrigger = pad.leftTrigger;
    state->Gamepad.bRightTrigger = pad.rightTrigger;
    state->Gamepad.sThumbLX = pad.thumbLX;
    state->Gamepad.sThumbLY = pad.thumbLY;
    state->Gamepad.sThumbRX = pad.thumbRX;
    state->Gamepad.sThumbRY = pad.thumbRY;
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration) {
    if (!validPad(userIndex) || !vibration) return ERROR_BAD_ARGUMENTS;
    DWORD result = ERROR_SUCCESS;
    if (injected("XInputSetState", result)) return result;
    if (!platform::input::padState(static_cast<int>(userIndex)).connected) return ERROR_DEVICE_NOT_CONNECTED;
    platform::input::recordMotors(static_cast<int>(userIndex),
                                  platform::input::Motors{vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed});
    return ERROR_SUCCESS;
}

DWORD XInputGetCapabilities(DWORD userIndex, DWORD flags, XINPUT_CAPABILITIES* capabilities) {
    // Masking out the one known flag leaves 0 for flags 0 and 1; any other bit remains and is
    // refused.
    if (!validPad(userIndex) || !capabilities || (flags & ~XINPUT_FLAG_GAMEPAD) != 0) return ERROR_BAD_ARGUMENTS;
    DWORD result = ERROR_SUCCESS;
    if (injected("XInputGetCapabilities", result)) return result;
    const platform::input::PadState pad = platform::input::padState(static_cast<int>(userIndex));
    if (!pad.connected) return ERROR_DEVICE_NOT_CONNECTED;
    *capabilities = XINPUT_CAPABILITIES{};
    capabilities->Type = XINPUT_DEVTYPE_GAMEPAD;
    capabilities->SubType = pad.subType;
    capabilities->Flags = XINPUT_CAPS_FFB_SUPPORTED;
    // The fourteen button bits of the header; 0x0400 and 0x0800 name no button and stay clear.
    capabilities->Gamepad.wButtons = 0xF3FF;
    capabilities->Gamepad.bLeftTrigger = 0xFF;
    capabilities->Gamepad.bRightTrigger = 0xFF;
    // Capabilities are bit masks: the ten high bits are set, which reads as -64 in a SHORT.
    capabilities->Gamepad.sThumbLX = static_cast<SHORT>(0xFFC0);
    capabilities->Gamepad.sThumbLY = static_cast<SHORT>(0xFFC0);
    capabilities->Gamepad.sThumbRX = static_cast<SHORT>(0xFFC0);
    capabilities->Gamepad.sThumbRY = static_cast<SHORT>(0xFFC0);
    capabilities->Vibration.wLeftMotorSpeed = 0xFFFF;
    capabilities->Vibration.wRightMotorSpeed = 0xFFFF;
    return ERROR_SUCCESS;
}
