// The metal asset techniques: the default asset shading with the
// environment cube map reflected by the material's "cubemap_amount", in a
// forward, a low-quality and a G-buffer variant. The switches choose the
// shader's static-light, LOD, clipping, morph, skinning and vertex-colour
// variants through its defines.
#pragma once

#include "Engine/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Engine/gfx/techniques/assets/AssetDefaultLowTechnique.h"
#include "Engine/gfx/techniques/assets/AssetDefaultTechnique.h"

// The switches shared by the three metal techniques.
struct AssetMetalSwitches {
    enum SkinningKind { SK_NONE = 0, SK_REGISTER = 1, SK_TEXTURE = 2 };

    bool static_light = false;
    bool lod = false;
    bool clipping = false;
    bool morph = false;
    SkinningKind skinning = SK_NONE;
    bool vertex_color = false;

    // 12 when skinned, else 11 with clipping, else 10.
    TechniqueStage stage() const;
    // The shader defines of the switches.
    void addDefines(std::map<std::string, std::string>& defines) const;
    // Material lighting from "cubemap_amount", rim and ambient specular; culling, terrain-shadow,
    // vertex-colour and skinning flags.
    void mapMaterial(MaterialConfig* material, EffectParams* params) const;
};

class AssetMetalTechnique : public AssetDefaultTechnique {
public:
    using SkinningKind = AssetMetalSwitches::SkinningKind;
    static constexpr SkinningKind SK_NONE = AssetMetalSwitches::SK_NONE;
    static constexpr SkinningKind SK_REGISTER = AssetMetalSwitches::SK_REGISTER;
    static constexpr SkinningKind SK_TEXTURE = AssetMetalSwitches::SK_TEXTURE;
    static constexpr const char* kTechniqueName = "MetalEffect";

    AssetMetalTechnique(bool staticLight, bool lod, bool clipping, bool morph, SkinningKind skinning, bool vertexColor,
                        ETechniqueQualityType quality = QS_MEDIUM);
    ~AssetMetalTechnique() override;

    void Init() override;
    void Begin() override;
    // With the morph switch the chunk's second stream is its target, blended in by "MorphValue".
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    const AssetMetalSwitches& getSwitches() const { return switches_; }
    ShaderTextureStage* getCubeMapStage() const { return cube_map_stage_; }

protected:
    // Loads the named technique with the switches' defines and creates the metal members.
    bool initMetalShader(const std::string& technique);

    AssetMetalSwitches switches_;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderVariable<float>* morph_value_ = nullptr;
    ShaderVariable<float>* static_light_factor_ = nullptr;
    ShaderVariable<matrix4_array>* bone_matrices_ = nullptr;
    ShaderTextureStage* bone_stage_ = nullptr;
    // With the clipping switch: the reflection's mirror height, below which nothing is drawn.
    ShaderVariable<float>* clip_value_ = nullptr;
    ref_ptr<Texture> environment_map_;
};

class AssetMetalLowTechnique : public AssetDefaultLowTechnique {
public:
    using SkinningKind = AssetMetalSwitches::SkinningKind;
    static constexpr const char* kTechniqueName = "MetalEffectLow";

    AssetMetalLowTechnique(bool staticLight, bool lod, bool clipping, bool morph, SkinningKind skinning,
                           bool vertexColor);
    ~AssetMetalLowTechnique() override;

    void Init() override;
    void Begin() override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    const AssetMetalSwitches& getSwitches() const { return switches_; }
    ShaderTextureStage* getCubeMapStage() const { return cube_map_stage_; }

protected:
    AssetMetalSwitches switches_;
    ShaderTextureStage* cube_map_stage_ = nullptr;
};

class AssetMetalDeferredTechnique : public AssetDefaultDeferredTechnique {
public:
    using SkinningKind = AssetMetalSwitches::SkinningKind;
    static constexpr SkinningKind SK_NONE = AssetMetalSwitches::SK_NONE;
    static constexpr SkinningKind SK_REGISTER = AssetMetalSwitches::SK_REGISTER;
    static constexpr SkinningKind SK_TEXTURE = AssetMetalSwitches::SK_TEXTURE;
    static constexpr const char* kTechniqueName = "AssetMetalDeferredEffect";

    AssetMetalDeferredTechnique(bool staticLight, bool lod, bool clipping, bool morph, SkinningKind skinning,
                                bool vertexColor, bool secondMaterial = false);
    ~AssetMetalDeferredTechnique() override;

    void Init() override;
    void Begin() override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    const AssetMetalSwitches& getSwitches() const { return switches_; }
    ShaderTextureStage* getCubeMapStage() const { return cube_map_stage_; }
    ShaderTextureStage* getOldCubeMapStage() const { return old_cube_map_stage_; }

protected:
    bool initMetalDeferredShader(const std::string& file, const std::string& technique);
    void applyChunkParams(const EffectParams& params) override;

    AssetMetalSwitches switches_;
    bool second_material_;
    ShaderVariable<matrix4_array>* bone_matrices_ = nullptr;
    ShaderTextureStage* bone_stage_ = nullptr;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderTextureStage* old_cube_map_stage_ = nullptr;
    ShaderVariable<float>* cube_map_fade_ = nullptr;
    ShaderVariable<float>* static_light_factor_ = nullptr;
    ShaderVariable<Point3D>* camera_position_ = nullptr;
    ShaderVariable<float>* second_material_id_ = nullptr;
};
