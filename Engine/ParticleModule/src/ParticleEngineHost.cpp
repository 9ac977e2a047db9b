#include "ParticleModule/ParticleEngineHost.h"

#include <string>

#include "Kernel/ref_ptr.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/GraphicsHost.h"
#include "Scene/AbstractEntity.h"
#include "Scene/FrameClock.h"

namespace particle_host {

bool running() { return GraphicsHost::installed() != nullptr; }

CameraEngine* cameras() {
    const GraphicsHost* host = GraphicsHost::installed();
    return host ? host->getCamera() : nullptr;
}

AudioEngine* audio() {
    const GraphicsHost* host = GraphicsHost::installed();
    return host ? host->getAudioEngine() : nullptr;
}

// The engine makes the one environment while it runs; one made by a test without an engine is not the level's.
Environment* environment() { return running() ? Environment::Instance() : nullptr; }

float frameTimeMs(float fallback) { return running() ? FrameClock::frame().time_step_ms : fallback; }

bool grayblockMode() {
    const GraphicsHost* host = GraphicsHost::installed();
    return host && host->getSettings().particle_grayblock_mode_;
}

bool hasScene() {
    const GraphicsHost* host = GraphicsHost::installed();
    return host && host->getGraphicsEngine();
}

bool addEntity(AbstractEntity* entity) {
    ref_ptr<AbstractEntity> held(entity);
    const GraphicsHost* host = GraphicsHost::installed();
    GraphicsEngine* graphics = host ? host->getGraphicsEngine() : nullptr;
    return graphics && graphics->addEntity(held);
}

bool hasEntity(const char* name) {
    GraphicsHost* host = GraphicsHost::installed();
    return host && host->getEntity(name);
}

AbstractEntity* findEntity(const char* name) {
    GraphicsHost* host = GraphicsHost::installed();
    return host ? host->getEntity(name).get() : nullptr;
}

}  // namespace particle_host
