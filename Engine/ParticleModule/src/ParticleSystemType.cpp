#include "ParticleModule/src/ParticleSystemType.h"

#include "Core/Kernel/Log.h"
#include "ParticleModule/src/ParticleSystemInstance.h"

namespace {
constexpr const char* kNodeType = "ParticleSystem";
constexpr const char* kNodeName = "ParticleSystemBaseName";
}  // namespace

ParticleSystemType::ParticleSystemType(ParticleEffectType* parentEffect)
    : EntityNodeBase(kNodeType, kNodeName), parent_effect_(parentEffect) {}

bool ParticleSystemType::readBinary(ByteReader& reader) {
    (void)reader;
    LOG_ERROR(Log::LOADING, "particle system records cannot be read by this build yet");
    return false;
}

bool ParticleSystemType::writeBinary(ByteWriter& writer) const {
    (void)writer;
    LOG_ERROR(Log::LOADING, "particle system " + getBaseName() + " cannot be written by this build yet");
    return false;
}

ref_ptr<ParticleSystemType> ParticleSystemType::clone() const {
    ref_ptr<ParticleSystemType> copy(new ParticleSystemType(parent_effect_));
    copy->setBaseName(getBaseName());
    copy->emitter_type_ = emitter_type_;
    copy->sound_mode_ = sound_mode_;
    copy->one_shot_ = one_shot_;
    return copy;
}

ref_ptr<EntityNodeInstance> ParticleSystemType::createInstance(const matrix_t& pose, const ParameterList* parameters,
                                                               EntityNodeInstance* parent) {
    (void)parameters;
    return ref_ptr<EntityNodeInstance>(new ParticleSystemInstance(ref_ptr<ParticleSystemType>(this), parent, pose));
}
