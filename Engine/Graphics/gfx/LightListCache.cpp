/*
 * Gives a lit object its lights from a list kept in its handle, and passes such a list on to
 * shader variables. The light scene is queried only when the handle's version differs from the
 * current one; the terrain job's lights take the same path through the job's handle. The returned
 * lists belong to the handle, so they last no longer than it does.
 */
#include "Graphics/gfx/LightListCache.h"

#include <algorithm>

#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Graphics/gfx/SceneRenderJob.h"

namespace LightListCache {

const std::vector<ref_ptr<Light>>& getLights(LitObjectHandle& handle) {
    const int32_t version = LightScene::getCurrentLitVersion();
    if (handle.lit_version_ == version) return handle.lights_;
    handle.lights_.clear();
    if (LightScene* scene = LightScene::getInstance()) scene->getInvolvedLights(handle.bound_, handle.lights_);
    handle.lit_version_ = version;
    return handle.lights_;
}

const std::vector<ref_ptr<Light>>* getTerrainCacheJobLights() {
    const EffectTools* tools = Effect::Tools();
    const SceneRenderJob* job = tools ? tools->getTerrainCacheJob() : nullptr;
    LitObjectHandle* handle = job ? job->getLitObjectHandle() : nullptr;
    return handle ? &getLights(*handle) : nullptr;
}

void uploadLocalLights(const std::vector<ref_ptr<Light>>* lights, ShaderVariable<float>* count,
                       ShaderVariable<Point4D>* const* positions, ShaderVariable<Point3D>* const* colours, int slots) {
    if (!count) return;
    if (!lights) {
        count->set(0.0f);
        return;
    }
    // With 4 slots, 6 lights fill 4; 2 lights give a count of 2 and leave the other slots at their
    // old values.
    const int used = std::min<int>(slots, static_cast<int>(lights->size()));
    for (int i = 0; i < used; ++i) {
        const Light* light = (*lights)[i].get();
        if (!light) continue;
        const Point3D& p = light->getPosition();
        positions[i]->set(Point4D(p.x, p.y, p.z, light->getFarDistance()));
        colours[i]->set(light->getColorIntensity());
    }
    count->set(static_cast<float>(used));
}

}  // namespace LightListCache
