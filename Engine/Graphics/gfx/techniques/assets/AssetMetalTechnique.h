// The metal asset techniques: the default asset shading with the
// environment cube map reflected by the material's "cubemap_amount", in a
// forward, a low-quality and a G-buffer variant. The switches choose one
// shader technique each (static light, LOD, clipping, morph, skinning,
// vertex colour, two materials) and what each draw binds and how many
// vertex streams it draws.
#pragma once

#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultLowTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

// The switches shared by the three metal techniques.
struct AssetMetalSwitches {
    enum SkinningKind { SK_NONE = 0, SK_REGISTER = 1, SK_TEXTURE = 2 };

    bool static_light = false;
    bool lod = false;
    bool clipping = false;
    bool morph = false;
    SkinningKind skinning = SK_NONE;
    bool vertex_color = false;

    // Register skinning uploads at most this many bone matrices.
    static constexpr uint32_t kMaxRegisterBones = 82;

    // 12 when skinned, else 11 with clipping, else 10.
    TechniqueStage stage() const;
    // The shader technique of the first switch that holds, in the order static light with LOD, static light,
    // LOD, clipping, morph, texture skinning, register skinning, vertex colour.
    const char* forwardTechnique() const;
    const char* lowTechnique() const;
    // As above, with the two-material variant last.
    const char* deferredTechnique(bool secondMaterial) const;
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
    AssetMetalTechnique(bool staticLight, bool lod, bool clipping, bool morph, SkinningKind skinning, bool vertexColor,
                        ETechniqueQualityType quality = QS_MEDIUM);
    ~AssetMetalTechnique() override;

    void Init() override;
    void Begin() override;
    // With the morph switch the chunk's second stream is its target, blended in by "MorphValue"; with the
    // static-light switch the drawing instance's baked lighting becomes the second stream.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    const AssetMetalSwitches& getSwitches() const { return switches_; }
    ShaderTextureStage* getCubeMapStage() const { return cube_map_stage_; }
    ShaderVariable<float>* getMorphValue() const { return morph_value_; }
    ShaderVariable<float>* getStaticLightFactor() const { return static_light_factor_; }
    ShaderVariable<matrix4_array>* getBoneMatrices() const { return bone_matrices_; }
    ShaderTextureStage* getBoneStage() const { return bone_stage_; }

protected:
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

    AssetMetalLowTechnique(bool staticLight, bool lod, bool clipping, bool morph, SkinningKind skinning,
                           bool vertexColor);
    ~AssetMetalLowTechnique() override;

    void Init() override;
    void Begin() override;
    // Diffuse only; with the static-light switch always two streams, the second the instance's baked
    // lighting or unbound.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    const AssetMetalSwitches& getSwitches() const { return switches_; }
    ShaderTextureStage* getCubeMapStage() const { return cube_map_stage_; }
    ShaderVariable<float>* getMorphValue() const { return morph_value_; }
    ShaderVariable<matrix4_array>* getBoneMatrices() const { return bone_matrices_; }

protected:
    AssetMetalSwitches switches_;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderVariable<float>* morph_value_ = nullptr;
    ShaderVariable<matrix4_array>* bone_matrices_ = nullptr;
    ShaderTextureStage* bone_stage_ = nullptr;
    ref_ptr<Texture> environment_map_;
};

class AssetMetalDeferredTechnique : public AssetDefaultDeferredTechnique {
public:
    using SkinningKind = AssetMetalSwitches::SkinningKind;
    static constexpr SkinningKind SK_NONE = AssetMetalSwitches::SK_NONE;
    static constexpr SkinningKind SK_REGISTER = AssetMetalSwitches::SK_REGISTER;
    static constexpr SkinningKind SK_TEXTURE = AssetMetalSwitches::SK_TEXTURE;
    AssetMetalDeferredTechnique(bool staticLight, bool lod, bool clipping, bool morph, SkinningKind skinning,
                                bool vertexColor, bool secondMaterial = false);
    ~AssetMetalDeferredTechnique() override;

    void Init() override;
    void Begin() override;
    // Draws of the vertex buffer and diffuse texture of the last full update send only their model matrix,
    // unless static light, morph or skinning can make the material state differ.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    const AssetMetalSwitches& getSwitches() const { return switches_; }
    bool hasSecondMaterial() const { return second_material_; }
    ShaderTextureStage* getCubeMapStage() const { return cube_map_stage_; }
    ShaderTextureStage* getOldCubeMapStage() const { return old_cube_map_stage_; }
    ShaderVariable<float>* getStaticLightFactor() const { return static_light_factor_; }
    ShaderVariable<float>* getSecondMaterialId() const { return second_material_id_; }
    ShaderVariable<float>* getMorphValue() const { return morph_value_; }
    ShaderVariable<matrix4_array>* getBoneMatrices() const { return bone_matrices_; }

protected:
    bool initMetalDeferredShader(const std::string& file, const std::string& technique);
    // Whether the draw needs the full material set-up; records a new vertex buffer and diffuse texture.
    bool needsFullUpdate(const GeoChunk* chunk, const EffectParams& params);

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
    ShaderVariable<float>* morph_value_ = nullptr;
    ref_ptr<Texture> white_mask_;
};
