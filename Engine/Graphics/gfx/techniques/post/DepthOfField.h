// Blur by distance from the camera, per viewport, in two quality levels: the
// medium technique mixes the picture with a blurred half-size copy in one
// depth-aware pass; the high one writes a blur amount from depth into the
// alpha of a full-size copy and filters with a Poisson disc. The tables are
// written by game code between frames and read while rendering.
#pragma once

#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/Shader.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

class DepthOfField : public PostEffect {
public:
    static constexpr const char* kName = "DepthOfField";
    static constexpr const char* kTechniqueName = "DepthOfFieldTechnique";
    static constexpr const char* kHighQualityTechniqueName = "DepthOfFieldHighQualityTechnique";
    // Strengths at or below this leave the viewport alone.
    static constexpr float kWorkingStrength = 0.05f;

    DepthOfField();
    Effect* Clone() override { return new DepthOfField(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    // Resets both tables to their start values.
    static void resetViewports();
    // Sets a viewport's strength; false (nothing changed) outside the tables.
    static bool setViewportStrength(int viewport, float strength);

    static float viewport_strength_[kPostViewports];
    // Focus parameters handed on as "DOFParams": sharp up to x + y, fully
    // blurred z further; w is overwritten with the strength by every Begin.
    static Point4D viewport_params_[kPostViewports];
};

class DepthOfFieldTechnique : public DefaultPostTechnique {
public:
    DepthOfFieldTechnique();
    ~DepthOfFieldTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    int getHalfWidth() const { return half_width_; }
    int getHalfHeight() const { return half_height_; }
    ShaderVariable<Point4D>* getTextureRes() const { return texture_res_var_; }
    ShaderVariable<Point4D>* getDofParams() const { return dof_params_var_; }

protected:
    void loadShader() override;

private:
    bool loaded() const { return blur_h_shader_ && blur_v_shader_ && downscale_shader_ && dof_shader_; }

    ref_ptr<AbstractRenderTarget> blur_target_;
    ShaderVariable<Point4D>* texture_res_var_ = nullptr;
    ShaderVariable<Point4D>* dof_params_var_ = nullptr;
    ShaderTextureStage* depth_tex_ = nullptr;
    ShaderTextureStage* blurred_tex_ = nullptr;
    ref_ptr<Shader> blur_h_shader_, blur_v_shader_, downscale_shader_, dof_shader_;
    int half_width_ = 0;
    int half_height_ = 0;
    matrix_t inv_proj_matrix_;
};

class DepthOfFieldHighQualityTechnique : public DefaultPostTechnique {
public:
    DepthOfFieldHighQualityTechnique();
    ~DepthOfFieldHighQualityTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    ShaderVariable<Point4D>* getPixelSize(bool high) const { return high ? pixel_size_high_var_ : pixel_size_var_; }
    ShaderVariable<Point4D>* getLinearDepthParams() const { return linear_depth_params_var_; }

protected:
    void loadShader() override;

private:
    ref_ptr<AbstractRenderTarget> blur_target_;
    ref_ptr<AbstractRenderTarget> alpha_depth_target_;
    ShaderVariable<Point4D>* texture_res_var_ = nullptr;
    ShaderVariable<float>* radius_scale_var_ = nullptr;
    ShaderVariable<float>* min_coc_var_ = nullptr;
    ShaderVariable<float>* max_coc_var_ = nullptr;
    // "pixelsize_low" here, "pixelsize_high" beside it: both get the one value.
    ShaderVariable<Point4D>* pixel_size_var_ = nullptr;
    ShaderVariable<Point4D>* pixel_size_high_var_ = nullptr;
    ShaderVariable<Point4D>* dof_params_var_ = nullptr;
    ShaderVariable<Point4D>* linear_depth_params_var_ = nullptr;
    ShaderTextureStage* depth_tex_ = nullptr;
    ShaderTextureStage* blurred_tex_ = nullptr;
    ref_ptr<Shader> blur_h_shader_, blur_v_shader_, downscale_shader_, depth_to_alpha_shader_, poisson_shader_;
    int half_width_ = 0;
    int half_height_ = 0;
    matrix_t inv_proj_matrix_;
};
