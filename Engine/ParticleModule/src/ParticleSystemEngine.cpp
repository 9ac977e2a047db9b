#include "ParticleModule/src/ParticleSystemEngine.h"

#include "Core/FileIO/ResourceEngine.h"
#include "ParticleModule/src/MeshParticleEffect.h"
#include "ParticleModule/src/ParticleManager.h"
#include "win32/win32_crt.h"

namespace {

// The float nearest to 1/32767: table values are C runtime results of 0 to 32767.
constexpr float kRandomScale = 3.0518509e-05f;
constexpr uint32_t kParkMillerMultiplier = 16807;
constexpr uint32_t kLow31Bits = 0x7FFFFFFFu;
constexpr float kTwoPowMinus31 = 4.656612873e-10f;

}  // namespace

ParticleSystemEngine* ParticleSystemEngine::instance_ = nullptr;
std::array<int32_t, ParticleSystemEngine::kRandomTableSize> ParticleSystemEngine::random_value_{};
int32_t ParticleSystemEngine::random_value_index_ = 0;
uint32_t ParticleSystemEngine::vector_seed_ = 5;

uint32_t ParticleSystemEngine::nextSeedDraw() {
    vector_seed_ *= kParkMillerMultiplier;
    return vector_seed_ & kLow31Bits;
}

ParticleSystemEngine::ParticleSystemEngine()
    : manager_(new ParticleManager()), mesh_particle_loader_(new MeshParticleLoader()) {
    instance_ = this;
    // Effect files are read through the resource engine from now on.
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        resources->addLoader(manager_.get());
        resources->addLoader(mesh_particle_loader_.get());
    }
}

ParticleSystemEngine::~ParticleSystemEngine() {
    manager_->releaseAll();
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        resources->removeLoader(mesh_particle_loader_.get());
        resources->removeLoader(manager_.get());
    }
    if (instance_ == this) instance_ = nullptr;
}

void ParticleSystemEngine::Init() {
    for (int32_t& value : random_value_) value = crt_rand();
    random_value_index_ = 0;
}

void ParticleSystemEngine::FrameMoveParticles(float dt) { manager_->frameMove(dt); }

int32_t ParticleSystemEngine::nextTableValue() {
    const int32_t value = random_value_[static_cast<size_t>(random_value_index_)];
    random_value_index_ = random_value_index_ + 1 >= kRandomTableSize ? 0 : random_value_index_ + 1;
    return value;
}

int32_t ParticleSystemEngine::getRandomMinMax_(int32_t a, int32_t b) {
    const float v = static_cast<float>(nextTableValue());
    return a + static_cast<int32_t>(static_cast<float>(b - a) * (v * kRandomScale));
}

float ParticleSystemEngine::getRandomMinMax_(float a, float b) {
    const float v = static_cast<float>(nextTableValue());
    return (b - a) * (v * kRandomScale) + a;
}

Point3D ParticleSystemEngine::getRandomVec(float a, float b) {
    const float z = static_cast<float>(nextSeedDraw()) * kTwoPowMinus31 * (b - a) + a;
    const float y = static_cast<float>(nextSeedDraw()) * kTwoPowMinus31 * (b - a) + a;
    const float x = static_cast<float>(nextSeedDraw()) * kTwoPowMinus31 * (b - a) + a;
    vector_seed_ &= kLow31Bits;
    return Point3D(x, y, z);
}
