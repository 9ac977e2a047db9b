/*
 * Passes failed device checks to one process-wide hook, which starts as the log writer and returns
 * to it when null is set.
 */
#include "Renderer/RenderCheck.h"

#include <atomic>

#include "Kernel/Log.h"

namespace {
void logCheck(const char* text, const char* file, int line, const char* buildStamp) {
    // Failed device calls are always shown, whatever channels are active.
    Log::getInstance().outputLog("RenderCheck", Log::LT_ERROR, file, buildStamp, line, text, 0);
}
// Atomic, so one thread may swap the hook while another reports.
std::atomic<RenderCheckHook> g_hook{logCheck};
}  // namespace

void setRenderCheckHook(RenderCheckHook hook) { g_hook = hook ? hook : logCheck; }

void reportRenderCheck(const char* text, const char* file, int line, const char* buildStamp) {
    g_hook.load()(text, file, line, buildStamp);
}
