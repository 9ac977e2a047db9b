#include "GUI/GuiHost.h"

#include <atomic>

namespace {
std::atomic<GuiHost*> g_host{nullptr};
}

GuiHost* GuiHost::installed() { return g_host.load(); }

void GuiHost::install(GuiHost* host) { g_host.store(host); }
