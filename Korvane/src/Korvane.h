// The engine extension layer's static functions: effect registration and the
// engine's default textures. No shader effects exist in this build yet, so
// registration says so once and registers nothing.
#pragma once

class Korvane {
public:
    // False: no effect could be registered.
    static bool registerGameDeferredEffects();
    // Installs a 32 x 32 texture of one colour as the shared render state's
    // default texture; false, logged, when there is no effect state or
    // resource engine yet, or the texture cannot be made.
    static bool createDefaultTextures();
};
