#include "Input/KeyBind.h"

#include <windows.h>

#include "Input/WindowFocus.h"

bool KeyBind::update() {
    // The key state is the system's, whichever window has the keyboard: it is
    // read only while ours does, so nothing is captured behind the user's back.
    if (!window_focus::isWindowFocused()) return false;
    previous_down_ = current_down_;
    current_down_ = (GetAsyncKeyState(static_cast<int>(key_)) & 0x8000) != 0;
    return current_down_;
}
