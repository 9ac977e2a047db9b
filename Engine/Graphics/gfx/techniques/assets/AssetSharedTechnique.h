// Registration of techniques shared under a plain class-name key: the first
// effect that asks builds the technique with its fixed constructor values and
// registers it; every later one is handed the registered object. No quality
// check is made.
#pragma once

#include <string>

#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Kernel/Log.h"
#include "Renderer/Technique.h"

namespace asset_shader {

// The technique registered under key when it is supported. Otherwise a new T
// (built with its fixed constructor values): deleted, and nothing returned,
// when it is unsupported too; registered under key and returned when the key
// is free. A key held by an unsupported technique of its own keeps it: the
// registry owns one technique a key, so the new one is deleted and the
// refusal logged rather than handing out a technique no one owns.
template <typename T>
Technique* getOrCreateTechnique(const std::string& key) {
    Technique* registered = gfx::GetTechnique(key);
    if (registered && registered->IsSupportedByHardware()) return registered;
    Technique* technique = new T();
    if (!technique->IsSupportedByHardware()) {
        delete technique;
        return nullptr;
    }
    if (registered) {
        delete technique;
        LOG_ERROR(Log::GFX, "the technique key \"" + key + "\" is held by an unsupported technique; none is offered");
        return nullptr;
    }
    gfx::RegisterTechnique(technique, key);
    return technique;
}

// Offers the shared technique of key to the effect for the type; false when there is none.
template <typename T>
bool addSharedTechnique(Effect& effect, const std::string& key, Effect::TechniqueType type) {
    return effect.template useTechniqueByKey<T>(key, type);
}

// The shared lookup under the name the terrain and decal effects use.
template <typename T>
Technique* findOrCreateTechnique(const std::string& key) {
    return getOrCreateTechnique<T>(key);
}

}  // namespace asset_shader

template <class T>
bool Effect::useTechniqueByKey(const std::string& key, TechniqueType type) {
    Technique* technique = asset_shader::findOrCreateTechnique<T>(key);
    if (!technique) return false;
    UseTechnique(technique, type);
    return true;
}
