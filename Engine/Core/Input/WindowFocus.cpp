#include "Input/WindowFocus.h"

namespace {
window_focus::Query g_focus_query = nullptr;
}

void window_focus::install(Query query) { g_focus_query = query; }
bool window_focus::isWindowFocused() { return g_focus_query && g_focus_query(); }
