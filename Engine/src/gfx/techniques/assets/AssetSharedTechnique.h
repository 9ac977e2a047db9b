// Registration of techniques shared under a plain class-name key: the first
// effect that asks builds the technique with its fixed constructor values and
// registers it; every later one is handed the registered object. No quality
// check is made.
#pragma once

#include <string>

#include "Core/Renderer/Effect.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Core/Renderer/Technique.h"

namespace asset_shader {

// The technique registered under key when it is supported; otherwise a new T,
// registered under key, or nothing (the new one deleted) when T is unsupported.
template <typename T>
Technique* findOrCreateTechnique(const std::string& key) {
    if (Technique* registered = gfx::GetTechnique(key)) {
        return registered->IsSupportedByHardware() ? registered : nullptr;
    }
    Technique* technique = new T();
    if (!technique->IsSupportedByHardware()) {
        delete technique;
        return nullptr;
    }
    gfx::RegisterTechnique(technique, key);
    return technique;
}

// Offers the shared technique of key to the effect for the type; false when there is none.
template <typename T>
bool addSharedTechnique(Effect& effect, const std::string& key, Effect::TechniqueType type) {
    Technique* technique = findOrCreateTechnique<T>(key);
    if (!technique) return false;
    effect.UseTechnique(technique, type);
    return true;
}

}  // namespace asset_shader
