/*
 * Holds the one installed host in an atomic pointer and never deletes it.
 */
#include "Graphics/gfx/GraphicsHost.h"

#include <atomic>

namespace {
std::atomic<GraphicsHost*> g_host{nullptr};
}

GraphicsHost* GraphicsHost::installed() { return g_host.load(); }

void GraphicsHost::install(GraphicsHost* host) { g_host.store(host); }
