// The lights touching a lit object, filled from the light scene and kept until
// the static light scene is rebuilt (its lit version moves on).
#pragma once

#include <vector>

#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightScene.h"

// What the void parameter 0 of a lit chunk points at (as this type, so a
// technique can reach the lights without knowing the object's class). The
// handle may be null when light handles are off.
class LitObject {
public:
    virtual LitObjectHandle* getLitObjectHandle() const = 0;

protected:
    ~LitObject() = default;
};

namespace LightListCache {

// The handle's light list, refilled when its version differs from the light
// scene's; empty (and left so) without a light scene.
const std::vector<ref_ptr<Light>>& getLights(LitObjectHandle& handle);

// The lights of the terrain texture-cache job being drawn (its node's handle); null when no such job runs or
// it has no handle.
const std::vector<ref_ptr<Light>>* getTerrainCacheJobLights();

// Sets the first `slots` lights' position and reach and colour into the shader's slots and their count; no lights
// (null) set the count to 0. The count never passes the slots, so the shader reads no slot a light did not fill.
void uploadLocalLights(const std::vector<ref_ptr<Light>>* lights, ShaderVariable<float>* count,
                       ShaderVariable<Point4D>* const* positions, ShaderVariable<Point3D>* const* colours, int slots);

}  // namespace LightListCache
