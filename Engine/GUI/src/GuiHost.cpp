#include "GUI/GuiHost.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<GuiHost*> g_host{nullptr};
}

GuiHost* GuiHost::installed() { return g_host.load(); }

void GuiHost::install(GuiHost* host) { g_host.store(host); }

double GuiHost::clockNow() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
