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
        LOG_WARNING(Log::GFX, "no textures can be made in this build: the default textures are not created");
    }
    return false;
}
