// A texture-cache job of the ground for the terrain technique tests: it hands
// out its node's lit handle while it draws, as the terrain's cache does.
#pragma once

#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/SceneRenderJob.h"

class GroundCacheJob : public SceneRenderJob {
public:
    explicit GroundCacheJob(LitObjectHandle* handle) : handle_(handle) {}
    LitObjectHandle* getLitObjectHandle() const override { return handle_; }

private:
    LitObjectHandle* handle_;
};
