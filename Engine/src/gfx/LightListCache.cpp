/*
 * Keeps a lit object's light list in its handle and gathers it again when the light scene's
 * version has moved on.
 */
#include "Engine/gfx/LightListCache.h"

#include "Core/Renderer/Effect.h"
#include "Core/Renderer/EffectTools.h"
#include "Engine/gfx/SceneRenderJob.h"

namespace LightListCache {

const std::vector<ref_ptr<Light>>& getLights(LitObjectHandle& handle) {
    const int32_t version = LightScene::getCurrentLitVersion();
    // The returned reference is to the handle's own list, so a later refresh changes what the
    // caller sees.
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
    // Null means there is no job or handle, unlike an empty list.
    return handle ? &getLights(*handle) : nullptr;
}

}  // namespace LightListCache
