// Techniques shared through the global registry: one instance per name,
// made on first demand, offered to every effect that asks for the name.
#pragma once

#include <string>

#include "Kernel/Log.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/Technique.h"

// The supported technique registered under the name, else a new T entered
// under it; null when the new one is unsupported too.
template <class T>
T* findOrCreateTechnique(const std::string& name) {
    Technique* registered = gfx::GetTechnique(name);
    if (registered && registered->IsSupportedByHardware()) return dynamic_cast<T*>(registered);
    T* created = new T();
    if (!created->IsSupportedByHardware()) {
        delete created;
        return nullptr;
    }
    if (registered) {
        // The registry keeps the first technique of a name; a second one would belong to no one.
        LOG_ERROR(Log::GFX, "the technique \"" + name + "\" is registered but unsupported; it is not offered");
        delete created;
        return nullptr;
    }
    gfx::RegisterTechnique(created, name);
    return created;
}

// Offers the shared technique of the name to the effect for one technique type.
template <class T>
bool offerTechnique(Effect& effect, const std::string& name, Effect::TechniqueType type) {
    T* technique = findOrCreateTechnique<T>(name);
    if (technique) effect.UseTechnique(technique, type);
    return technique != nullptr;
}
