// One material as read from a material file: its name, the effect that draws
// it, float and string parameters by key, six frequently used floats as
// fields, and the parameter block its effect derived from it.
#pragma once

#include <map>
#include <string>

#include "FileIO/Resource.h"
#include "Renderer/EffectParams.h"

class MaterialConfig : public Resource {
public:
    using FloatParams = std::map<std::string, float>;
    using StringParams = std::map<std::string, std::string>;

    MaterialConfig();
    ~MaterialConfig() override = default;

    unsigned int getByteSize() const override { return 0; }

    // A named key also sets its field.
    void setParam(const std::string& key, float value);
    void setParam(const std::string& key, const std::string& value);
    // 0 or the empty string when the key is absent.
    void getParam(const std::string& key, float& out) const;
    void getParam(const std::string& key, std::string& out) const;
    // True exactly for the text "true".
    bool getBoolStringParam(const std::string& key) const;
    int numFloatParams() const { return static_cast<int>(floatParams_.size()); }
    int numStringParams() const { return static_cast<int>(stringParams_.size()); }
    FloatParams& getFloatParams() { return floatParams_; }
    StringParams& getStringParams() { return stringParams_; }
    void setFloatParams(const FloatParams& params);
    void setStringParams(const StringParams& params);

    std::string& getEffectName() { return effectName_; }
    std::string& getMaterialName() { return materialName_; }
    void setEffectName(const std::string& name) { effectName_ = name; }
    void setMaterialName(const std::string& name) { materialName_ = name; }

    // The field setters leave the float map alone.
    float getNormalMapScale() const { return normalMapScale_; }
    void setNormalMapScale(float v) { normalMapScale_ = v; }
    float getSpecMapScale() const { return specMapScale_; }
    void setSpecMapScale(float v) { specMapScale_ = v; }
    float getGlossiness() const { return glossiness_; }
    void setGlossiness(float v) { glossiness_ = v; }
    float getDirLightIntensity() const { return dirLightIntensity_; }
    void setDirLightIntensity(float v) { dirLightIntensity_ = v; }
    float getRim() const { return rim_; }
    void setRim(float v) { rim_ = v; }
    float getAmbientSpec() const { return ambientSpec_; }
    void setAmbientSpec(float v) { ambientSpec_ = v; }

    EffectParams getMaterialEffectParams() const { return materialEffectParams_; }
    void setMaterialEffectParams(const EffectParams& params) { materialEffectParams_ = params; }

    // Copies the six fields; from another material also the maps and names.
    void setMaterial(const MaterialConfig* other);
    // Empties the maps and names; the fields and the parameter block stay.
    void clear();
    void print() const {}

private:
    std::string materialName_;
    std::string effectName_;
    StringParams stringParams_;
    FloatParams floatParams_;
    float normalMapScale_ = 0.0f;
    float specMapScale_ = 0.0f;
    float glossiness_ = 0.0f;
    float dirLightIntensity_ = 0.0f;
    float rim_ = 0.0f;
    float ambientSpec_ = 0.0f;
    EffectParams materialEffectParams_;
};
