#include "ParticleModule/src/ParticleEngineEntity.h"

#include "Core/Kernel/Log.h"
#include "Engine/GameEngine.h"
#include "ParticleModule/src/ParticleSystemEngine.h"

ParticleEngineEntity::ParticleEngineEntity() : AbstractEntity(kEntityName) {}

ParticleEngineEntity::~ParticleEngineEntity() = default;

void ParticleEngineEntity::Init(const char*) {
    if (ParticleSystemEngine::instance_) return;
    owned_ = std::make_unique<ParticleSystemEngine>();
    owned_->Init();
}

void ParticleEngineEntity::FrameMove() {
    GameEngine* engine = GameEngine::getGameEngine();
    if (ParticleSystemEngine::instance_ && engine) {
        ParticleSystemEngine::instance_->frameMoveLegacyParticles(engine->getCurrentFrameTime());
    }
}

void ParticleEngineEntity::Render() {
    if (ParticleSystemEngine::instance_) ParticleSystemEngine::instance_->renderLegacyParticles();
}

ParticleSystemEngine* ParticleEngineEntity::ensureParticleEngine() {
    if (ParticleSystemEngine::instance_) return ParticleSystemEngine::instance_;
    GameEngine* engine = GameEngine::getGameEngine();
    if (!engine) {
        LOG_ERROR(Log::NO_NAME, "no game engine to hold a particle engine; weapon particles are not made");
        return nullptr;
    }
    if (!engine->addEntityOfType<ParticleEngineEntity>(kEntityName)) {
        LOG_ERROR(Log::NO_NAME, "an entity named \"ParticleSystemEngine\" exists without a particle engine");
        return nullptr;
    }
    return ParticleSystemEngine::instance_;
}
