// Assets tinted per instance, reflecting the environment cube map (the
// deferred variant picks between two material ids by a colour mask), and
// assets with baked per-vertex lighting drawn as a second vertex stream.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Texture.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

class AssetCustomColorEffect : public AssetDefaultEffect {
public:
    Effect* Clone() override { return new AssetCustomColorEffect(); }
    const char* GetName() const override { return "AssetCustomColorEffect"; }
    void DefineTechniques() override;
};

class AssetDefaultStaticLightEffect : public AssetDefaultEffect {
public:
    Effect* Clone() override { return new AssetDefaultStaticLightEffect(); }
    const char* GetName() const override { return "AssetDefaultStaticLightEffect"; }
    void DefineTechniques() override;
};

class AssetCustomColorTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kTechniqueName = "CustomColorEffect";

    explicit AssetCustomColorTechnique(TechniqueStage stage);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

private:
    ref_ptr<Texture> cube_map_;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderVariable<Point3D>* tint_color_ = nullptr;
};

class AssetCustomColorDeferredTechnique : public AssetDefaultDeferredTechnique {
public:
    static constexpr const char* kTechniqueName = "CustomColorDeferredEffect";

    explicit AssetCustomColorDeferredTechnique(TechniqueStage stage);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

private:
    ShaderVariable<Point3D>* tint_color_ = nullptr;
    ShaderTextureStage* color_mask_stage_ = nullptr;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderVariable<float>* second_material_id_ = nullptr;
};

// Draws the baked light buffer of the drawn object as the second stream; an
// object without one is drawn from its first stream alone.
class AssetDefaultStaticLightTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kTechniqueName = "BasicStaticLightEffect";
    static constexpr int kStaticLightStream = 1;

    AssetDefaultStaticLightTechnique();

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
};
