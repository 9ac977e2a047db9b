// The particle engine as the factory's entity type "ParticleSystemEngine", and its making on demand. Kept apart
// from the engine's own code: a program gets the registration, and with it a particle engine at the game engine's
// start, only where it asks for the engine to be made (or links the library whole).
#include "Kernel/Log.h"
#include "Kernel/ref_ptr.h"
#include "ParticleModule/ParticleEngineHost.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Scene/EntityFactory.h"

// The game engine makes the particle engine by this name at start-up.
ENTITY_FACTORY_REGISTER(ParticleSystemEngine)

ParticleSystemEngine* ParticleSystemEngine::ensureParticleEngine() {
    if (instance_) return instance_;
    if (!particle_host::running()) {
        LOG_ERROR(Log::NO_NAME, "no game engine to hold a particle engine; weapon particles are not made");
        return nullptr;
    }
    if (particle_host::hasEntity(kEntityName)) {
        LOG_ERROR(Log::NO_NAME, "an entity named \"ParticleSystemEngine\" exists without a particle engine");
        return nullptr;
    }
    // The scene holds the engine from here; a scene that refuses it leaves none.
    ref_ptr<ParticleSystemEngine> engine(new ParticleSystemEngine());
    engine->Init("");
    particle_host::addEntity(engine.get());
    return instance_;
}
