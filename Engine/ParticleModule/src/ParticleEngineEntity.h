// The particle engine as an engine entity, registered under the name
// "ParticleSystemEngine": each frame it runs the legacy particle frame and
// hands the particles to their effects. It owns the particle engine it made
// when none existed.
#pragma once

#include <memory>

#include "Engine/AbstractEntity.h"

class ParticleSystemEngine;

class ParticleEngineEntity : public AbstractEntity {
public:
    static constexpr const char* kEntityName = "ParticleSystemEngine";

    ParticleEngineEntity();
    ENTITY_TYPE_OPERATIONS(ParticleEngineEntity)

    // Makes and initialises a particle engine when there is none.
    void Init(const char* argument) override;
    void FrameMove() override;
    void Render() override;

    // The particle engine, made and registered with the game engine under kEntityName when missing; null when no
    // game engine exists to hold it.
    static ParticleSystemEngine* ensureParticleEngine();

protected:
    ~ParticleEngineEntity() override;

private:
    std::unique_ptr<ParticleSystemEngine> owned_;
};
