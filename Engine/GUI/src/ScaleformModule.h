// The movie module of the HUD. No movie player exists in this build, so no
// instance is ever created and instance_ stays null; the engine root asks it
// for its frame work and teardown only when an instance exists.
#pragma once

class ScaleformModule {
public:
    static inline ScaleformModule* instance_ = nullptr;

    virtual ~ScaleformModule() = default;
    virtual void FinishUpdate(bool deliverCallbacks) = 0;
    virtual void BeginUpdate() = 0;
    // Viewport 0 to 3.
    virtual void removeMovies(int viewport) = 0;
};
