#include "ParticleModule/ParticleEngineHost.h"

#include <string>

#include "Kernel/ref_ptr.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Scene/AbstractEntity.h"

// The particles ask what the graphics library's own adapter answers of the running engine.
namespace particle_host {

bool running() { return graphics_host::running(); }

CameraEngine* cameras() { return graphics_host::cameras(); }

AudioEngine* audio() { return graphics_host::audio(); }

// The engine makes the one environment while it runs; one made by a test without an engine is not the level's.
Environment* environment() { return running() ? Environment::Instance() : nullptr; }

bool grayblockMode() {
    const ApplicationSettings* settings = graphics_host::settings();
    return settings && settings->particle_grayblock_mode_;
}

bool hasScene() { return graphics_host::graphics() != nullptr; }

bool addEntity(AbstractEntity* entity) {
    ref_ptr<AbstractEntity> held(entity);
    GraphicsEngine* graphics = graphics_host::graphics();
    return graphics && graphics->addEntity(held);
}

bool hasEntity(const char* name) { return static_cast<bool>(graphics_host::entity(name)); }

AbstractEntity* findEntity(const char* name) { return graphics_host::entity(name).get(); }

bool viewsHeld() {
    const GraphicsEngine* graphics = graphics_host::graphics();
    return graphics != nullptr && graphics->viewsHeld();
}

}  // namespace particle_host
