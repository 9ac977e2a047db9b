// Two reductions of the scene depth: the farthest depth of each texel of the
// target the chain has bound, and a small tile image of the nearest and
// farthest depth per tile, reached through four halving targets of its own.
#pragma once

#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

class DownscaleDepthPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "DownscaleDepthPostEffect";
    static constexpr const char* kTechniqueName = "DownscaleDepthPostTechnique";

    DownscaleDepthPostEffect();
    Effect* Clone() override { return new DownscaleDepthPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

// Draws the scene depth into whatever target is bound at colour slot 0.
class DownscaleDepthPostTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "DownScaleMaxDepth4x4";

    DownscaleDepthPostTechnique();

    // The shader only: the pass reads no "screentex".
    void Init() override { loadShader(); }
    void Begin() override;
    // Nothing without a shader or without a target bound at colour slot 0.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }

    ShaderTextureStage* getDepthStage() const { return depth_tex_; }
    ShaderVariable<Point4D>* getTexelSizeVariable() const { return texel_size_var_; }

protected:
    void loadShader() override;

private:
    ShaderTextureStage* depth_tex_ = nullptr;
    ShaderVariable<Point4D>* texel_size_var_ = nullptr;
};

class GenerateDepthTilePostEffect : public PostEffect {
public:
    static constexpr const char* kName = "GenerateDepthTilePostEffect";
    static constexpr const char* kTechniqueName = "GenerateDepthTileTechnique";

    GenerateDepthTilePostEffect();
    Effect* Clone() override { return new GenerateDepthTilePostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class GenerateDepthTileTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "DownScaleMinMaxDepth4x4";
    static constexpr const char* kDualShaderTechnique = "DownScaleMinMaxDepth4x4Dual";
    static constexpr int kReduceTargets = 4;
    static constexpr const char* kTileTargetName = "downscale_target_desc";
    static constexpr int kTileWidth = 37;
    static constexpr int kTileHeight = 21;
    // Each half the one before, rounded up, from a first size that does not
    // follow the screen.
    static constexpr const char* kReduceTargetNames[kReduceTargets] = {
        "downscale_depth_tmp0_target", "downscale_depth_tmp1_target", "downscale_depth_tmp2_target",
        "downscale_depth_tmp3_target"};
    static constexpr int kReduceWidths[kReduceTargets] = {592, 296, 148, 74};
    static constexpr int kReduceHeights[kReduceTargets] = {333, 167, 84, 42};

    GenerateDepthTileTechnique();
    ~GenerateDepthTileTechnique() override;

    void Init() override;
    void Begin() override {}
    // The five passes; nothing without both shaders or without all five targets.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    // Only the deferred path keeps the scene depth this reads.
    bool IsSupportedByHardware() override;

    const ref_ptr<AbstractRenderTarget>& getTileTarget() const { return tile_target_; }
    const ref_ptr<AbstractRenderTarget>& getReduceTarget(int i) const { return reduce_targets_[i]; }
    const ref_ptr<Shader>& getDualShader() const { return dual_shader_; }
    // What the last pass drawn was given.
    const Point4D& getTexelSize() const { return texel_size_; }

protected:
    void loadShader() override;

private:
    // One reduction into the target, read from the source.
    void drawPass(AbstractRenderTarget& target, Texture2* source, Shader& shader);

    ref_ptr<AbstractRenderTarget> tile_target_;
    ref_ptr<AbstractRenderTarget> reduce_targets_[kReduceTargets];
    ref_ptr<Shader> dual_shader_;
    Point4D texel_size_;
    ShaderTextureStage* depth_tex_ = nullptr;
    // "CustomTextureRes" and "ViewportRegion" of each shader, set before every commit.
    ShaderVariable<Point4D>* texel_size_vars_[2] = {};
    ShaderVariable<Point4D>* region_vars_[2] = {};
};
