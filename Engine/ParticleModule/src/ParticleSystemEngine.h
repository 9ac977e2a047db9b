// The particle engine's shared services: the random table read through a
// moving cursor, the private vector seed and the manager of everything that
// advances on its own. The particle thread, the ring and drawing are not part
// of this build yet.
#pragma once

#include <array>
#include <cstdint>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/ref_ptr.h"

class MeshParticleLoader;
class ParticleManager;

class ParticleSystemEngine {
public:
    static constexpr int32_t kRandomTableSize = 2039;

    // Becomes the instance; the manager exists with the engine.
    ParticleSystemEngine();
    ~ParticleSystemEngine();
    ParticleSystemEngine(const ParticleSystemEngine&) = delete;
    ParticleSystemEngine& operator=(const ParticleSystemEngine&) = delete;

    // Fills the random table from the C runtime generator and sets the cursor to 0.
    void Init();
    // Advances every auto-updated effect by dt milliseconds.
    void FrameMoveParticles(float dt);

    ParticleManager* getParticleLoader() const { return manager_.get(); }
    MeshParticleLoader* getMeshParticleLoader() const { return mesh_particle_loader_.get(); }

    // a + (b - a) times the next table value over 32767, truncated; the cursor wraps after the last entry.
    static int32_t getRandomMinMax_(int32_t a, int32_t b);
    static float getRandomMinMax_(float a, float b);
    // Three Park-Miller draws from the vector seed, z first, each scaled into [a, b).
    static Point3D getRandomVec(float a, float b);

    static ParticleSystemEngine* instance_;

private:
    friend class ParticleSystemEngineTestAccess;
    static int32_t nextTableValue();
    static uint32_t nextSeedDraw();

    static std::array<int32_t, kRandomTableSize> random_value_;
    static int32_t random_value_index_;
    // Park-Miller state of getRandomVec, 5 at program start.
    static uint32_t vector_seed_;

    ref_ptr<ParticleManager> manager_;
    ref_ptr<MeshParticleLoader> mesh_particle_loader_;
};
