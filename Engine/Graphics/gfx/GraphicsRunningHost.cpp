/*
 * Forwards calls to whichever host is installed, so callers need no host check of their own. Each
 * forwarding function reads the installed pointer once, then tests and uses that same copy, so an
 * install or removal in between cannot make it null halfway. The copy does not own the host, which
 * must outlive the call.
 */
#include "Graphics/gfx/GraphicsRunningHost.h"

#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/gfx/GraphicsHost.h"

namespace graphics_host {

// True does not promise any sub-engine: graphics() and its siblings can still return null.
bool running() { return GraphicsHost::installed() != nullptr; }

GraphicsEngine* graphics() {
    const GraphicsHost* host = GraphicsHost::installed();
    // Null means either no host or a host without this sub-engine.
    return host ? host->getGraphicsEngine() : nullptr;
}

CameraEngine* cameras() {
    const GraphicsHost* host = GraphicsHost::installed();
    return host ? host->getCamera() : nullptr;
}

AudioEngine* audio() {
    const GraphicsHost* host = GraphicsHost::installed();
    return host ? host->getAudioEngine() : nullptr;
}

InputEngine* input() {
    const GraphicsHost* host = GraphicsHost::installed();
    return host ? host->getInputEngine() : nullptr;
}

PhysicEngine* physics() {
    const GraphicsHost* host = GraphicsHost::installed();
    return host ? host->getPhysicEngine() : nullptr;
}

ResourceEngine* resources() {
    const GraphicsHost* host = GraphicsHost::installed();
    return host ? host->getResourceEngine() : nullptr;
}

PerformanceSettings* performance() {
    const GraphicsHost* host = GraphicsHost::installed();
    return host ? host->getPerformanceSettings() : nullptr;
}

const ApplicationSettings* settings() {
    const GraphicsHost* host = GraphicsHost::installed();
    // Points at the host's own settings, not a copy, so don't keep it beyond the host; null only
    // without a host.
    return host ? &host->getSettings() : nullptr;
}

ref_ptr<AbstractEntity> entity(const std::string& name) {
    GraphicsHost* host = GraphicsHost::installed();
    return host ? host->getEntity(name) : ref_ptr<AbstractEntity>();
}

bool addEntityByName(const std::string& name) {
    GraphicsHost* host = GraphicsHost::installed();
    // False covers both no host and a false answer from the host.
    return host && host->addEntityByName(name);
}

bool removeEntity(const std::string& name) {
    GraphicsHost* host = GraphicsHost::installed();
    return host && host->removeEntity(name);
}

bool currentStateRenderable() {
    const GraphicsHost* host = GraphicsHost::installed();
    return host && host->currentStateRenderable();
}

void toggleUIOnOff() {
    if (GraphicsHost* host = GraphicsHost::installed()) host->toggleUIOnOff();
}

void quit() {
    if (GraphicsHost* host = GraphicsHost::installed()) host->Quit();
}

void renderProfilerTweaker() {
    if (GraphicsHost* host = GraphicsHost::installed()) host->renderProfilerTweaker();
}

}  // namespace graphics_host
