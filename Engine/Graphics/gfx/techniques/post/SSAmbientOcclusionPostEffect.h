// Screen-space ambient occlusion: an occlusion pass from the chain's linear
// depth into a screen-sized target, then a pass that blurs the occlusion and
// darkens the picture with it into the target the chain bound. Switched by
// the application setting "UseScreenSpaceAmbientOcclusion".
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/Shader.h"
#include "Renderer/ShaderAccess.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

class SSAmbientOcclusionPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "SSAmbientOcclusionPostEffect";
    static constexpr const char* kTechniqueName = "SSAmbientOcclusionPostTechnique";

    SSAmbientOcclusionPostEffect();
    Effect* Clone() override { return new SSAmbientOcclusionPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;
};

class SSAmbientOcclusionPostTechnique : public DefaultPostTechnique {
public:
    static constexpr int kNoiseSize = 4;
    static constexpr uint32_t kNoiseSeed = 5;

    SSAmbientOcclusionPostTechnique();
    ~SSAmbientOcclusionPostTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    // The generator's next value in [0, 1): state times 16807, its low 31 bits over 2^31.
    static float nextNoise(uint32_t& state);
    // The 4 x 4 random unit directions, three bytes each, row by row.
    static std::array<uint8_t, kNoiseSize * kNoiseSize * 3> noiseTexels(uint32_t& state);
    // The eight corner directions, growing by 2.4 / n + 1 per entry; the rest zero.
    static std::vector<Point4D> buildKernel(unsigned count, float startScale);

    AbstractRenderTarget* getOcclusionTarget() const { return occlusion_target_.get(); }
    Texture2* getNoiseTexture() const { return noise_texture_.get(); }
    const std::vector<Point4D>& getKernel() const { return kernel_; }
    ShaderVariable<Point4D>* getTexelSize() const { return texel_size_var_; }
    ShaderVariable<matrix_t>* getProjection() const { return proj_var_; }
    ShaderVariable<Point4D>* getLinearDepthParams() const { return linear_depth_params_; }

protected:
    void loadShader() override;

private:
    ref_ptr<Shader> blur_shader_;
    ref_ptr<Shader> copy_shader_;
    ShaderTextureStage* depth_tex_ = nullptr;
    ShaderTextureStage* normal_tex_ = nullptr;
    ShaderTextureStage* noise_tex_ = nullptr;
    ShaderVariable<Point4D_array>* sample_kernel_var_ = nullptr;
    ShaderVariable<matrix_t>* inv_proj_var_ = nullptr;
    ShaderVariable<matrix_t>* inv_view_proj_var_ = nullptr;
    ShaderVariable<Point4D>* noise_scale_var_ = nullptr;
    ShaderVariable<float>* kernel_size_var_ = nullptr;
    ShaderVariable<float>* kernel_radius_var_ = nullptr;
    ShaderVariable<matrix_t>* proj_var_ = nullptr;
    // (near, far, 1, 0): the effect file shares one four-float "LinearDepthParams".
    ShaderVariable<Point4D>* linear_depth_params_ = nullptr;
    ShaderVariable<matrix_t>* view_var_ = nullptr;
    ShaderVariable<Point4D>* texel_size_var_ = nullptr;
    ref_ptr<AbstractRenderTarget> occlusion_target_;
    ShaderVariable<Point3D>* camera_position_var_ = nullptr;
    ref_ptr<Texture2> noise_texture_;
    std::vector<Point4D> kernel_;
    unsigned kernel_count_ = 16;
    float kernel_radius_ = 0.5f;
    // Off, the occlusion pass is replaced by a white clear.
    bool occlusion_enabled_ = true;
    float kernel_start_scale_ = 0.004f;
};
