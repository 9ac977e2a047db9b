/*
 * Keeps a material's parameters in two maps by key and mirrors six well-known float keys into
 * plain fields. The mirroring runs one way and happens only in the float setParam: replacing or
 * clearing the maps leaves the fields as they were, so code that changes a map directly must set
 * the field too.
 */
#include "Renderer/MaterialConfig.h"

MaterialConfig::MaterialConfig() {
    shareable_ = true;
    valid_ = false;
}

void MaterialConfig::setParam(const std::string& key, float value) {
    floatParams[key] = value;
    if (key == "normal_map_scale")
        normalMapScale = value;
    else if (key == "specmap_scale")
        specMapScale = value;
    else if (key == "glossiness")
        glossiness = value;
    else if (key == "direct_light_intensity")
        dirLightIntensity = value;
    else if (key == "rim")
        rim = value;
    else if (key == "ambient_spec")
        ambientSpec = value;
}

void MaterialConfig::setParam(const std::string& key, const std::string& value) { stringParams[key] = value; }

// An absent key and a stored 0 give the same answer. The lookup uses find so that reading never
// adds an entry.
void MaterialConfig::getParam(const std::string& key, float& out) const {
    auto it = floatParams.find(key);
    out = it == floatParams.end() ? 0.0f : it->second;
}

void MaterialConfig::getParam(const std::string& key, std::string& out) const {
    auto it = stringParams.find(key);
    out = it == stringParams.end() ? std::string() : it->second;
}

bool MaterialConfig::getBoolStringParam(const std::string& key) const {
    auto it = stringParams.find(key);
    return it != stringParams.end() && it->second == "true";
}

void MaterialConfig::setFloatParams(const FloatParams& params) {
    if (&params != &floatParams) floatParams = params;
}

void MaterialConfig::setStringParams(const StringParams& params) {
    if (&params != &stringParams) stringParams = params;
}

// A null source changes nothing. The source's materialEffectParams is not taken over, so this
// material keeps the block it had.
void MaterialConfig::setMaterial(const MaterialConfig* other) {
    if (!other) return;
    normalMapScale = other->normalMapScale;
    specMapScale = other->specMapScale;
    glossiness = other->glossiness;
    dirLightIntensity = other->dirLightIntensity;
    rim = other->rim;
    ambientSpec = other->ambientSpec;
    shareable_ = true;
    // With itself as the source, the call only marks the material shareable.
    if (other == this) return;
    floatParams = other->floatParams;
    stringParams = other->stringParams;
    effectName = other->effectName;
    materialName = other->materialName;
}

void MaterialConfig::clear() {
    floatParams.clear();
    stringParams.clear();
    materialName.clear();
    effectName.clear();
}
