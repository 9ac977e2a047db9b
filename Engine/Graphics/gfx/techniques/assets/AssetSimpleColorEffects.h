// Three small asset families that each change one thing of the asset base:
// one tint colour in place of the maps, double-sided G-buffer surfaces whose
// shader passes run per chunk, and metal decals drawn into the G-buffer after
// the surfaces they lie on.
#pragma once

#include "Kernel/Point3D.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetMetalTechnique.h"

// Draws its chunks in pass 0 of one shader, with a tint taken from each chunk's parameters.
class AssetSimpleColorTechnique : public AssetDefaultTechnique {
public:
    // Fixed text that names TS_STAGE_6, so passing another stage to the constructor does not
    // change it.
    static constexpr const char* kKey = "AssetSimpleColorTechnique( TS_STAGE_6)";
    static constexpr const char* kShaderTechnique = "SimpleColorEffect";

    explicit AssetSimpleColorTechnique(TechniqueStage stage = TS_STAGE_6);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

    // Null until Init has loaded the shader.
    ShaderVariable<Point3D>* getTintColor() const { return tint_color_; }

private:
    ShaderVariable<Point3D>* tint_color_ = nullptr;
};

// Runs the shader's passes itself for each chunk and reports a single pass to its caller. With a
// two-pass shader, three chunks give six begin, draw and end rounds.
class AssetTwoSidedDeferredTechnique : public AssetDefaultDeferredTechnique {
public:
    static constexpr const char* kShaderTechnique = "AssetTwoSidedDeferredEffect";
    static constexpr const char* kClipShaderTechnique = "AssetTwoSidedClipDeferredEffect";

    explicit AssetTwoSidedDeferredTechnique(bool clip);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    // The passes were ended in FillBuffer.
    void End() override {}

    bool isClipped() const { return clip_; }
    // Init reads this once to pick the shader to load, so the choice between clipped and unclipped
    // is settled by then.
    const char* shaderTechnique() const { return clip_ ? kClipShaderTechnique : kShaderTechnique; }
    // Gives 0 while no shader is loaded, which leaves FillBuffer's loop with nothing to run.
    int shaderPassCount() const;

private:
    // Set by the constructor alone; changing it after Init would not swap the loaded shader.
    bool clip_;
};

// Differs from the metal deferred base in its later stage, its shader and the environment cube map
// bound in Init.
class AssetMetalDecalDeferredTechnique : public AssetMetalDeferredTechnique {
public:
    static constexpr const char* kShaderTechnique = "AssetMetalDecalDeferredEffect";

    AssetMetalDecalDeferredTechnique(bool staticLight, bool lod, bool clipping, bool morph, SkinningKind skinning,
                                     bool vertexColor, bool secondMaterial);

    void Init() override;
};

class AssetSimpleColorEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetSimpleColorEffect";
    // The clone is a new effect that takes no techniques or state from this one.
    Effect* Clone() override { return new AssetSimpleColorEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

// Offers the unclipped form of the two-sided technique, for deferred drawing only.
class AssetTwoSidedEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetTwoSidedEffect";
    Effect* Clone() override { return new AssetTwoSidedEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

// Separate from the unclipped effect because clipping is fixed when the technique is constructed,
// not chosen per draw.
class AssetTwoSidedClipEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetTwoSidedClipEffect";
    Effect* Clone() override { return new AssetTwoSidedClipEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

// Besides the deferred decal, it offers forward, shadow depth and environment techniques, so the
// same asset can be drawn in those passes as well.
class AssetMetalDecalEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetMetalDecalEffect";
    Effect* Clone() override { return new AssetMetalDecalEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
