/*
 * Reads and writes particle files by extension and keeps three lists of references. System types
 * from loaded files go into external_types_, where frameMovePhysic advances them and lets go of
 * those nobody else holds. Effects and systems registered by their owners are advanced in
 * frameMove until their life is over or they are released. The lists hold references, so an entry
 * lives at least until it is erased.
 */
#include "ParticleModule/ParticleManager.h"

#include "ParticleModule/EnvironmentParticles.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemInstance.h"

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

#include <cfloat>

namespace {
// The type is marked valid only after readFile succeeds; one that cannot be read is deleted here
// and the caller gets null.
template <class T>
Resource* loadEnvironment(const std::string& name) {
    T* type = new T();
    if (!type->readFile(name)) {
        delete type;
        return nullptr;
    }
    type->setValid(true);
    return type;
}

// Text after the last dot, case kept: "fx/a.b.pfx" gives "pfx". A name without a dot, or ending in
// one, gives an empty string, which load and write both refuse.
std::string extensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}
}  // namespace

ParticleManager::ParticleManager() = default;
ParticleManager::~ParticleManager() = default;

// The comparison is exact, so "PFX" is not supported. load has a branch for each of these five and
// must be kept in step.
bool ParticleManager::isExtensionSupported(const std::string& extension) const {
    return extension == "particles" || extension == "pfx" || extension == "efx" || extension == "efxs" ||
           extension == "epc";
}

Resource* ParticleManager::load(const std::string& name, const ResourceLoaderParams* params) {
    (void)params;
    const std::string extension = extensionOf(name);
    // Handed back unreferenced, as below: the resource engine takes the first reference.
    if (extension == "epc") return loadEnvironment<EnvironmentParticleContainerType>(name);
    if (extension == "efx") return loadEnvironment<EnvironmentParticleEffectType>(name);
    if (extension == "efxs") return loadEnvironment<EnvironmentParticleSystemType>(name);
    if (extension == "particles") {
        ParticleSystemType* system = new ParticleSystemType();
        if (!system->readBinaryFile(name)) {
            delete system;
            return nullptr;
        }
        system->setValid(true);
        // The list takes its own reference, so the type outlives this call. If the caller takes
        // none, the next frameMovePhysic finds a count of 1 and drops it.
        external_types_.push_back(ref_ptr<ParticleSystemType>(system));
        return system;
    }
    if (extension != "pfx") return nullptr;
    // Handed back unreferenced: the resource engine takes the first reference.
    ParticleEffectType* type = new ParticleEffectType();
    if (!type->readFile(name)) {
        delete type;
        return nullptr;
    }
    // The systems are shared with the list, and only once the file has been read, so a failed load
    // adds nothing.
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

void ParticleManager::registerParticleSystem(const ref_ptr<ParticleSystemInstance>& system) {
    if (system) systems_.push_back(system);
}

// Null finds nothing, because registerParticleSystem does not store it.
bool ParticleManager::releaseParticleSystemInstance(ParticleSystemInstance* system) {
    for (auto it = systems_.begin(); it != systems_.end(); ++it) {
        if (it->get() == system) {
            systems_.erase(it);
            return true;
        }
    }
    return false;
}

bool ParticleManager::write(Resource* resource, const std::string& path, const ResourceLoaderParams* params) {
    (void)params;
    if (path.compare(0, IO_MEDIA_PREFIX.size(), IO_MEDIA_PREFIX) != 0) {
        LOG_ERROR(Log::LOADING, "particle file " + path + " is not written: only media paths are");
        return false;
    }
    const std::string relative = path.substr(IO_MEDIA_PREFIX.size());
    // The search is for ".." anywhere, so even "a..b.pfx" is refused. Of "media:/fx/a.pfx" the
    // part "fx/a.pfx" goes on to the writers.
    if (relative.empty() || relative[0] == '/' || relative[0] == '\\' || relative.find("..") != std::string::npos ||
        relative.find(':') != std::string::npos) {
        LOG_ERROR(Log::LOADING, "particle file " + path + " is not written: its name leaves the media folder");
        return false;
    }
    const std::string extension = extensionOf(relative);
    if (extension == "particles") {
        // A null resource, or one of another class, gives null from the cast and so false, without
        // a log line.
        auto* system = dynamic_cast<ParticleSystemType*>(resource);
        return system && system->writeBinaryFile(relative);
    }
    if (extension == "pfx") {
        auto* effect = dynamic_cast<ParticleEffectType*>(resource);
        return effect && effect->writeFile(relative);
    }
    return false;
}

void ParticleManager::releaseAll() {
    effects_.clear();
    systems_.clear();
}

void ParticleManager::frameMove(float dt) {
    for (auto it = effects_.begin(); it != effects_.end();) {
        // Hold the effect: its own frame may release it from the list.
        ref_ptr<ParticleEffectInstance> effect = *it;
        if (effect->isLifeOver()) {
            it = effects_.erase(it);
            continue;
        }
        // Stepped past before the effect runs, so an effect that erases its own entry leaves the
        // iterator usable: erasing from a list invalidates only iterators to the erased element.
        ++it;
        if (effect->isHidden())
            effect->noFrameMove();
        else
            effect->frameMove(dt, true, true, true);
    }
    for (auto it = systems_.begin(); it != systems_.end();) {
        ref_ptr<ParticleSystemInstance> system = *it;
        if (system->isLifeOver()) {
            it = systems_.erase(it);
            continue;
        }
        ++it;
        if (!system->isHidden()) system->frameMove(dt, true, true, true, FLT_MAX);
    }
}

void ParticleManager::frameMovePhysic(float dt) {
    for (auto it = external_types_.begin(); it != external_types_.end();) {
        // The list's own reference counts as one, so 2 or more means the type is still held
        // elsewhere.
        if ((*it)->referenceCount() > 1) {
            (*it)->frameMove(dt);
            ++it;
        } else {
            it = external_types_.erase(it);
        }
    }
}
