#include "Renderer/MaterialConfig.h"

MaterialConfig::MaterialConfig() {
    shareable_ = true;
    valid_ = false;
}

void MaterialConfig::setParam(const std::string& key, float value) {
    floatParams_[key] = value;
    if (key == "normal_map_scale")
        normalMapScale_ = value;
    else if (key == "specmap_scale")
        specMapScale_ = value;
    else if (key == "glossiness")
        glossiness_ = value;
    else if (key == "direct_light_intensity")
        dirLightIntensity_ = value;
    else if (key == "rim")
        rim_ = value;
    else if (key == "ambient_spec")
        ambientSpec_ = value;
}

void MaterialConfig::setParam(const std::string& key, const std::string& value) { stringParams_[key] = value; }

void MaterialConfig::getParam(const std::string& key, float& out) const {
    auto it = floatParams_.find(key);
    out = it == floatParams_.end() ? 0.0f : it->second;
}

void MaterialConfig::getParam(const std::string& key, std::string& out) const {
    auto it = stringParams_.find(key);
    out = it == stringParams_.end() ? std::string() : it->second;
}

bool MaterialConfig::getBoolStringParam(const std::string& key) const {
    auto it = stringParams_.find(key);
    return it != stringParams_.end() && it->second == "true";
}

void MaterialConfig::setFloatParams(const FloatParams& params) {
    if (&params != &floatParams_) floatParams_ = params;
}

void MaterialConfig::setStringParams(const StringParams& params) {
    if (&params != &stringParams_) stringParams_ = params;
}

void MaterialConfig::setMaterial(const MaterialConfig* other) {
    if (!other) return;
    normalMapScale_ = other->normalMapScale_;
    specMapScale_ = other->specMapScale_;
    glossiness_ = other->glossiness_;
    dirLightIntensity_ = other->dirLightIntensity_;
    rim_ = other->rim_;
    ambientSpec_ = other->ambientSpec_;
    shareable_ = true;
    if (other == this) return;
    floatParams_ = other->floatParams_;
    stringParams_ = other->stringParams_;
    effectName_ = other->effectName_;
    materialName_ = other->materialName_;
}

void MaterialConfig::clear() {
    floatParams_.clear();
    stringParams_.clear();
    materialName_.clear();
    effectName_.clear();
}
