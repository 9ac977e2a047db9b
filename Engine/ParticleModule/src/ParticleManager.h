// The loader of particle effect files for the resource engine, and the
// registry of effects that their owners switched to automatic updates.
#pragma once

#include <list>
#include <string>

#include "FileIO/ResourceLoader.h"
#include "Kernel/ref_ptr.h"

class ParticleEffectInstance;
class ParticleSystemInstance;
class ParticleSystemType;
class ParticleEffectType;

class ParticleManager : public ResourceLoader {
public:
    static constexpr int kPriority = 10;

    ParticleManager();
    ~ParticleManager() override;

    int getPriority() const override { return kPriority; }
    // "particles", "pfx", and the environment files "efx", "efxs" and "epc".
    bool isExtensionSupported(const std::string& extension) const override;
    bool doAddDefaultPath() const override { return false; }
    // A ParticleEffectType for "pfx", a ParticleSystemType for "particles" (its systems join the external types);
    // null otherwise or when unreadable.
    Resource* load(const std::string& name, const ResourceLoaderParams* params) override;
    // The path must start with "media:/", which is stripped; names with "..", ":" or a leading "/" after it are
    // refused (logged), as are other extensions and resources of another class.
    bool write(Resource* resource, const std::string& path, const ResourceLoaderParams* params) override;

    void registerExternalParticleEffectType(const ref_ptr<ParticleEffectType>& type);
    const std::list<ref_ptr<ParticleSystemType>>& getExternalParticleSystemTypes() const { return external_types_; }
    // No duplicate check: an effect registered twice is advanced twice a frame and needs two releases.
    void registerParticleEffect(const ref_ptr<ParticleEffectInstance>& effect);
    // Removes the first entry that is that effect; false when there is none.
    bool releaseParticleEffect(const ref_ptr<ParticleEffectInstance>& effect);
    // The same for system instances.
    void registerParticleSystem(const ref_ptr<ParticleSystemInstance>& system);
    bool releaseParticleSystemInstance(ParticleSystemInstance* system);
    size_t getRegisteredSystemCount() const { return systems_.size(); }
    void registerExternalParticleSystemType(const ref_ptr<ParticleSystemType>& type) {
        external_types_.push_back(type);
    }
    void releaseAll();
    size_t getRegisteredEffectCount() const { return effects_.size(); }
    const std::list<ref_ptr<ParticleEffectInstance>>& getRegisteredEffects() const { return effects_; }

    // Drops effects whose life is over, lets hidden ones skip the frame and advances the others.
    void frameMove(float dt);
    // Drops the external types that nobody else holds any more.
    void frameMovePhysic(float dt);

private:
    std::list<ref_ptr<ParticleSystemType>> external_types_;
    std::list<ref_ptr<ParticleEffectInstance>> effects_;
    std::list<ref_ptr<ParticleSystemInstance>> systems_;
};
