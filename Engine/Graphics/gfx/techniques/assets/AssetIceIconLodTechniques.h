// Three small families: icy assets (two colours, a depth scale and a cube-map
// amount, animated by a pass counter), the icon effect that draws nothing,
// and level-of-detail assets, whose reflection-pass variant clips everything
// below the height at which the scene is mirrored.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetLodTechnique.h"

// Clone() default-constructs a new effect, so it copies none of this instance's state itself. The
// sibling effects below follow the same pattern, each returning its own type.
class AssetIceEffect : public AssetDefaultEffect {
public:
    Effect* Clone() override { return new AssetIceEffect(); }
    const char* GetName() const override { return "AssetIceEffect"; }
    void DefineTechniques() override;
};

class AssetIceFullEffect : public AssetDefaultEffect {
public:
    Effect* Clone() override { return new AssetIceFullEffect(); }
    const char* GetName() const override { return "AssetIceFullEffect"; }
    void DefineTechniques() override;
};

// Assets that are never drawn (icons are rendered by other means).
class AssetIconEffect : public AssetDefaultEffect {
public:
    Effect* Clone() override { return new AssetIconEffect(); }
    const char* GetName() const override { return "AssetIconEffect"; }
    // The empty body replaces the base's DefineTechniques, so the default asset techniques are not
    // offered through it either.
    void DefineTechniques() override {}
};

// The key text spells the constructor call. The metal effects register the clipping variant as
// "AssetLodTechnique(true)", so the two constructions keep separate keys.
class AssetLodEffect : public AssetDefaultEffect {
public:
    // Names the construction with the clip flag off; no other effect registers it.
    static constexpr const char* kForwardKey = "AssetLodTechnique(false)";

    Effect* Clone() override { return new AssetLodEffect(); }
    const char* GetName() const override { return "AssetLodEffect"; }
    void DefineTechniques() override;
};

// Forward ice. Every shader handle starts out null, so nothing may dereference one before Init has
// run.
class AssetIceTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kEffectFile = "SpecialAssets";
    // AssetIceDeferredTechnique uses the same technique name, so only kEffectFile tells the two
    // shaders apart.
    static constexpr const char* kTechniqueName = "AssetIceEffect";
    // The start lies far below zero: at kTimerStep, ten steps move the timer from -512 to about
    // -511, and about 5120 steps bring it to zero.
    static constexpr float kInitialTimer = -512.0f;
    static constexpr float kTimerStep = 0.1f;

    explicit AssetIceTechnique(TechniqueStage stage);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    float getTimer() const { return timer_; }

private:
    // Belongs to the technique object and not to a draw or material, so everything drawn through
    // one instance sees the same time.
    float timer_ = kInitialTimer;
    ShaderVariable<float>* animation_timer_ = nullptr;
    ShaderVariable<Point3D>* color_1_ = nullptr;
    ShaderVariable<Point3D>* color_2_ = nullptr;
    ShaderVariable<float>* depth_scale_ = nullptr;
    ShaderVariable<float>* fresnel_scale_ = nullptr;
    ShaderVariable<float>* cube_map_amount_ = nullptr;
    ShaderVariable<Point4D>* screen_resolution_ = nullptr;
    ShaderTextureStage* cube_map_stage_ = nullptr;
};

// G-buffer ice. Unlike the forward class it declares no timer and does not override End, so it
// keeps no animation state of its own between passes.
class AssetIceDeferredTechnique : public AssetDefaultDeferredTechnique {
public:
    static constexpr const char* kEffectFile = "SpecialAssetsDeferred";
    static constexpr const char* kTechniqueName = "AssetIceEffect";

    explicit AssetIceDeferredTechnique(TechniqueStage stage);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

private:
    ShaderVariable<Point3D>* color_1_ = nullptr;
    ShaderVariable<Point3D>* color_2_ = nullptr;
    ShaderVariable<float>* depth_scale_ = nullptr;
    ShaderVariable<float>* fresnel_scale_ = nullptr;
    ShaderVariable<float>* cube_map_amount_ = nullptr;
    ShaderVariable<Point4D>* screen_resolution_ = nullptr;
    // The camera position, like the colour mask stage below, has no counterpart among the members
    // AssetIceTechnique declares.
    ShaderVariable<Point3D>* camera_position_ = nullptr;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderTextureStage* color_mask_stage_ = nullptr;
};
