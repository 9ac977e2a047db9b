#include "Graphics/gfx/LightingEffect.h"

void DeferredGBuffer::release() {
    gbuffer_texture_0 = nullptr;
    gbuffer_texture_1 = nullptr;
    gbuffer_texture_2 = nullptr;
    gbuffer_depth_texture = nullptr;
}

bool LightingEffect::beginLighting() {
    Technique* technique = current();
    if (!technique || !technique->IsSupportedByHardware()) return false;
    technique->Begin();
    return true;
}

void LightingEffect::renderLighting() {
    if (Technique* technique = current()) technique->FillBuffer(nullptr, light_effect_params_);
}

void LightingEffect::endLighting() {
    Technique* technique = current();
    if (technique && technique->IsSupportedByHardware()) technique->End();
}

void LightingEffect::setLightData(LightData data, int32_t value) {
    light_data_ = data;
    light_data_value_ = value;
}

void LightingEffect::setLightParams(int32_t first, int32_t second, int32_t third) {
    light_params_[0] = first;
    light_params_[1] = second;
    light_params_[2] = third;
}

LightingEffect::LightData LightingEffect::getLightData(int32_t& value) const {
    value = light_data_value_;
    return light_data_;
}

void LightingEffect::getLightParams(int32_t& first, int32_t& second, int32_t& third) const {
    first = light_params_[0];
    second = light_params_[1];
    third = light_params_[2];
}
