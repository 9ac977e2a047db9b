// The window's SDL events as input: keys by scan code (to DirectInput key codes
// and, through them, virtual keys), the mouse, the window focus, and SDL game
// controllers as XInput pads (SDL's own controller mapping, the first free pad
// for each controller added; motor commands rumble the controller).
// Called on the thread that pumps the window.
#pragma once

#include <cstdint>

union SDL_Event;

namespace platform::input {
// Applies one event; false when it is none of the input events.
bool applySdlEvent(const SDL_Event& event);
// The DirectInput key code of an SDL scan code, 0 for keys without one.
uint8_t scanCodeOfSdl(int sdlScancode);
// Closes every controller opened for a pad and disconnects its pad.
void closeSdlControllers();
// The pad an SDL joystick instance drives, -1 for none.
int padOfSdlJoystick(int32_t instanceId);
}  // namespace platform::input
