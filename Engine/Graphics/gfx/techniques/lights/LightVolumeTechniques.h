// The light families that draw one closed mesh per light around its reach:
// point, ambient blob, hemisphere and volume point lights on the unit
// sphere, cylinder and ambient-blob cylinder lights on the unit cylinder.
// One table row per family says how it differs.
#pragma once

#include "Graphics/gfx/techniques/lights/DefaultLigthingTechnique.h"

struct LightVolumeFamily {
    enum Mesh { SPHERE, CYLINDER };
    // What the family does with "UseSpecular": the flags' specular bit, nothing,
    // or (volume point) 1 inside and 0 outside, set only with the volume states on.
    enum Specular { SPECULAR_FLAG, SPECULAR_NEVER, SPECULAR_INSIDE };

    const char* shader_technique;
    TechniqueStage stage;
    DeferredLightRecords::List list;
    int stride;  // Point4D per light as the engine packs them
    int upload;  // Point4D written as "SingleLightData"
    Mesh mesh;
    bool material;
    Specular specular;
    int inside_cull;
    int outside_cull;
    bool resets_states;  // End restores the renderer's default states
    int up_entry;        // the cylinders' up axis; 0 for the spheres

    static const LightVolumeFamily kPoint, kAmbientBlob, kHemisphere, kVolumePoint, kCylinder, kAmbientBlobCylinder;
};

class LightVolumeTechnique : public DefaultLigthingTechnique {
public:
    LightVolumeTechnique(LightingEffect* owner, const LightVolumeFamily& family);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

    const LightVolumeFamily& getFamily() const { return family_; }
    // The model matrix of one record: 1.1 x radius around the position; the
    // cylinders also 1.1 x length along their forward axis.
    static matrix_t modelMatrix(const LightVolumeFamily& family, const Point4D* record);

protected:
    const LightVolumeFamily& family_;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderVariable<bool>* use_specular_ = nullptr;
    ShaderVariable<float>* use_specular_float_ = nullptr;
    ShaderConstantBlock* single_light_data_ = nullptr;
};

class PointLightTechnique : public LightVolumeTechnique {
public:
    PointLightTechnique(LightingEffect* owner, bool flag)
        : LightVolumeTechnique(owner, LightVolumeFamily::kPoint), flag_(flag) {}

protected:
    bool flag_;
};

class AmbientBlobLightTechnique : public LightVolumeTechnique {
public:
    explicit AmbientBlobLightTechnique(LightingEffect* owner)
        : LightVolumeTechnique(owner, LightVolumeFamily::kAmbientBlob) {}
};

class HemisphereLightTechnique : public LightVolumeTechnique {
public:
    explicit HemisphereLightTechnique(LightingEffect* owner)
        : LightVolumeTechnique(owner, LightVolumeFamily::kHemisphere) {}
};

class VolumePointLightTechnique : public LightVolumeTechnique {
public:
    VolumePointLightTechnique(LightingEffect* owner, bool flag)
        : LightVolumeTechnique(owner, LightVolumeFamily::kVolumePoint), flag_(flag) {}

private:
    bool flag_;
};

class CylinderLightTechnique : public LightVolumeTechnique {
public:
    explicit CylinderLightTechnique(LightingEffect* owner)
        : LightVolumeTechnique(owner, LightVolumeFamily::kCylinder) {}
};

class AmbientBlobCylinderLightTechnique : public LightVolumeTechnique {
public:
    explicit AmbientBlobCylinderLightTechnique(LightingEffect* owner)
        : LightVolumeTechnique(owner, LightVolumeFamily::kAmbientBlobCylinder) {}
};
