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
    int numFloatParams() const { return static_cast<int>(floatParams.size()); }
    int numStringParams() const { return static_cast<int>(stringParams.size()); }
    FloatParams& getFloatParams() { return floatParams; }
    StringParams& getStringParams() { return stringParams; }
    void setFloatParams(const FloatParams& params);
    void setStringParams(const StringParams& params);

    std::string& getEffectName() { return effectName; }
    std::string& getMaterialName() { return materialName; }
    void setEffectName(const std::string& name) { effectName = name; }
    void setMaterialName(const std::string& name) { materialName = name; }

    // The field setters leave the float map alone.
    float getNormalMapScale() const { return normalMapScale; }
    void setNormalMapScale(float v) { normalMapScale = v; }
    float getSpecMapScale() const { return specMapScale; }
    void setSpecMapScale(float v) { specMapScale = v; }
    float getGlossiness() const { return glossiness; }
    void setGlossiness(float v) { glossiness = v; }
    float getDirLightIntensity() const { return dirLightIntensity; }
    void setDirLightIntensity(float v) { dirLightIntensity = v; }
    float getRim() const { return rim; }
    void setRim(float v) { rim = v; }
    float getAmbientSpec() const { return ambientSpec; }
    void setAmbientSpec(float v) { ambientSpec = v; }

    EffectParams getMaterialEffectParams() const { return materialEffectParams; }
    void setMaterialEffectParams(const EffectParams& params) { materialEffectParams = params; }

    // Copies the six fields; from another material also the maps and names.
    void setMaterial(const MaterialConfig* other);
    // Empties the maps and names; the fields and the parameter block stay.
    void clear();
    void print() const {}

private:
    std::string materialName;
    std::string effectName;
    StringParams stringParams;
    FloatParams floatParams;
    float normalMapScale = 0.0f;
    float specMapScale = 0.0f;
    float glossiness = 0.0f;
    float dirLightIntensity = 0.0f;
    float rim = 0.0f;
    float ambientSpec = 0.0f;
    EffectParams materialEffectParams;
};
