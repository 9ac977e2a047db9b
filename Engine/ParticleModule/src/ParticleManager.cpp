#include "ParticleModule/src/ParticleManager.h"

#include "ParticleModule/src/ParticleEffectInstance.h"
#include "ParticleModule/src/ParticleEffectType.h"

ParticleManager::ParticleManager() = default;
ParticleManager::~ParticleManager() = default;

Resource* ParticleManager::load(const std::string& name, const ResourceLoaderParams* params) {
    (void)params;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.substr(dot + 1) != "pfx") return nullptr;
    // Handed back unreferenced: the resource engine takes the first reference.
    ParticleEffectType* type = new ParticleEffectType();
    if (!type->readFile(name)) {
        delete type;
        return nullptr;
    }
    for (const ref_ptr<ParticleSystemType>& system : type->getParticleSystemTypes()) external_types_.push_back(system);
    type->setValid(true);
    return type;
}

void ParticleManager::registerExternalParticleEffectType(const ref_ptr<ParticleEffectType>& type) {
    for (const ref_ptr<ParticleSystemType>& system : type->getParticleSystemTypes()) external_types_.push_back(system);
}

void ParticleManager::registerParticleEffect(const ref_ptr<ParticleEffectInstance>& effect) {
    if (effect) effects_.push_back(effect);
}

bool ParticleManager::releaseParticleEffect(const ref_ptr<ParticleEffectInstance>& effect) {
    for (auto it = effects_.begin(); it != effects_.end(); ++it) {
        if (*it == effect) {
            effects_.erase(it);
            return true;
        }
    }
    return false;
}

void ParticleManager::releaseAll() { effects_.clear(); }

void ParticleManager::frameMove(float dt) {
    for (auto it = effects_.begin(); it != effects_.end();) {
        // Hold the effect: its own frame may release it from the list.
        ref_ptr<ParticleEffectInstance> effect = *it;
        if (effect->isLifeOver()) {
            it = effects_.erase(it);
            continue;
        }
        ++it;
        if (effect->isHidden())
            effect->noFrameMove();
        else
            effect->frameMove(dt, true, true, true);
    }
}

void ParticleManager::frameMovePhysic(float dt) {
    (void)dt;
    for (auto it = external_types_.begin(); it != external_types_.end();) {
        if ((*it)->referenceCount() > 1)
            ++it;
        else
            it = external_types_.erase(it);
    }
}
