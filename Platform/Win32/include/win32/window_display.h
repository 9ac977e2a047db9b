// Windows shown on a display. With PLATFORM_WINDOW_VISIBLE=1 every top-level
// window gets an SDL2 window of its client area's size and its title, SDL's
// game controllers start with the display, and the message pump turns the
// window's events into the messages a window procedure handles.
// Without the setting, or where no display can be opened, windows stay
// headless.
#pragma once

#include "win32/win32_types.h"

namespace platform {
// The SDL_Window behind a window, or null for a headless one.
void* sdlWindowOf(HWND window);
// A GL context drawing into a display window holds it: a destroyed window's
// display window lives on, hidden, until its last hold is released.
void holdDisplayWindow(void* sdlWindow);
void releaseDisplayWindow(void* sdlWindow);
// A full-screen device covers the display with its window (at the desktop's mode, the frame scaled to it); a
// windowed one gives the window its size back. Nothing happens for a headless window.
void setDisplayWindowFullscreen(HWND window, bool fullscreen);

// Called by the window functions of this library.
void displayWindowCreated(HWND window, const char* title, int width, int height, bool visible);
void displayWindowShown(HWND window, bool visible);
void displayWindowDestroyed(HWND window);
// Turns waiting display events into posted messages; the calling thread
// must be the one that created the display windows.
void pumpDisplayEvents();
// Whether characters come from the display's text input rather than from
// TranslateMessage.
bool displayTextInput();
}  // namespace platform
