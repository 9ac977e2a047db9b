// Whether the game's window has the keyboard focus, as the input library asks it: keys are read only while it does,
// so nothing typed into another window is taken. The library that owns the window installs the answer; with none
// installed no window has the focus.
#pragma once

namespace window_focus {
using Query = bool (*)();
// Null takes the answer out.
void install(Query query);
bool isWindowFocused();
}  // namespace window_focus
