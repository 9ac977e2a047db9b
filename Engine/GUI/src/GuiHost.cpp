/*
 * Answers the user interface's questions through one process-wide host pointer. Each gui_host
 * function loads the pointer once and uses that copy, so a change between the test and the call
 * cannot turn it null.
 */
#include "GUI/GuiHost.h"

#include <atomic>
#include <chrono>

namespace {
// Not owned: install swaps the pointer and deletes nothing.
std::atomic<GuiHost*> g_host{nullptr};
}

GuiHost* GuiHost::installed() { return g_host.load(); }

void GuiHost::install(GuiHost* host) { g_host.store(host); }

namespace {
// The epoch is arbitrary, so only differences between two readings mean anything.
double processClockNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

double GuiHost::clockNow() const { return processClockNow(); }

namespace gui_host {

MessageEngine* messages() {
    const GuiHost* host = GuiHost::installed();
    return host ? host->getMessageEngine() : nullptr;
}

InputEngine* input() {
    const GuiHost* host = GuiHost::installed();
    return host ? host->getInputEngine() : nullptr;
}

float movieFrameTimeMs() {
    const GuiHost* host = GuiHost::installed();
    return host ? host->movieFrameTimeMs() : 0.0f;
}

bool isFullscreen() {
    const GuiHost* host = GuiHost::installed();
    return host && host->isFullscreen();
}

double clockNow() {
    const GuiHost* host = GuiHost::installed();
    return host ? host->clockNow() : processClockNow();
}

float performanceMeasure(const std::string& phase) {
    const GuiHost* host = GuiHost::installed();
    return host ? host->performanceMeasure(phase) : 0.0f;
}

}  // namespace gui_host
