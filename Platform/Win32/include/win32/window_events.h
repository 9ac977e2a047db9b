// Observers of the display window's events: each is called on the pumping
// thread with a pointer to every SDL_Event, before the event becomes window
// messages. Ids are positive; removing an unknown id changes nothing.
#pragma once

namespace platform {
using WindowEventObserver = void (*)(const void* sdlEvent, void* context);
int addWindowEventObserver(WindowEventObserver observer, void* context);
void removeWindowEventObserver(int id);
}  // namespace platform
