#include "Engine/gfx/LightListCache.h"

namespace LightListCache {

const std::vector<ref_ptr<Light>>& getLights(LitObjectHandle& handle) {
    const int32_t version = LightScene::getCurrentLitVersion();
    if (handle.lit_version_ == version) return handle.lights_;
    handle.lights_.clear();
    if (LightScene* scene = LightScene::getInstance()) scene->getInvolvedLights(handle.bound_, handle.lights_);
    handle.lit_version_ = version;
    return handle.lights_;
}

}  // namespace LightListCache
