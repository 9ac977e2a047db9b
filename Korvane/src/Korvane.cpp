#include "Korvane.h"

#include "Core/Kernel/Log.h"

bool Korvane::registerGameDeferredEffects() {
    static bool warned = false;
    if (!warned) {
        warned = true;
        LOG_WARNING(Log::GFX, "no shader effects exist in this build: the deferred effect set is not registered");
    }
    return false;
}

bool Korvane::createDefaultTextures() {
    static bool warned = false;
    if (!warned) {
        warned = true;
        // Textures can be made, but the shared effect state that would take
        // the default one does not exist yet, so making it would only drop it.
        LOG_WARNING(Log::GFX,
                    "no shared effect state exists in this build to take the default texture; it is not created");
    }
    return false;
}
