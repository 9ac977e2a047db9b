// The loader of particle effect files for the resource engine, and the
// registry of effects that their owners switched to automatic updates.
#pragma once

#include <list>
#include <string>

#include "Core/FileIO/ResourceLoader.h"
#include "Core/Kernel/ref_ptr.h"

class ParticleEffectInstance;
class ParticleSystemType;
class ParticleEffectType;

class ParticleManager : public ResourceLoader {
public:
    static constexpr int kPriority = 10;

    ParticleManager();
    ~ParticleManager() override;

    int getPriority() const override { return kPriority; }
    // Exactly "pfx" so far: the other particle files are not read by this build.
    bool isExtensionSupported(const std::string& extension) const override { return extension == "pfx"; }
    bool doAddDefaultPath() const override { return false; }
    // A ParticleEffectType for a path whose text after its last "." is "pfx"; null otherwise or when unreadable.
    Resource* load(const std::string& name, const ResourceLoaderParams* params) override;

    void registerExternalParticleEffectType(const ref_ptr<ParticleEffectType>& type);
    const std::list<ref_ptr<ParticleSystemType>>& getExternalParticleSystemTypes() const { return external_types_; }
    // No duplicate check: an effect registered twice is advanced twice a frame and needs two releases.
    void registerParticleEffect(const ref_ptr<ParticleEffectInstance>& effect);
    // Removes the first entry that is that effect; false when there is none.
    bool releaseParticleEffect(const ref_ptr<ParticleEffectInstance>& effect);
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
};
