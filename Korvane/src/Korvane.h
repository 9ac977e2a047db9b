// The engine extension layer's static functions: effect registration and the
// engine's default textures. No shader effects or textures exist in this
// build; each call says so once and registers nothing.
#pragma once

class Korvane {
public:
    // False: no effect could be registered.
    static bool registerGameDeferredEffects();
    static bool createDefaultTextures();
};
