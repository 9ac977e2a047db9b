// Weapon impact decals. A decal is drawn as a sphere volume placed by its
// model matrix; the shader rebuilds the scene position under every covered
// pixel from the depth texture and marks only the surface inside the sphere.
// The untextured decal darkens the lit colour after the lighting; the
// textured one projects a colour and a normal texture into the G-buffer.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"

class ShaderTextureStage;

class ImpactDecalTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "ImpactDecal";
    static constexpr const char* kKey = "ImpactDecalTechnique";
    static constexpr int kPriority = 1;
    // Defaults of unset decal parameters.
    static constexpr float kDefaultRadius = 1.0f;
    static constexpr float kDefaultFade = 0.0f;

    ImpactDecalTechnique() : ImpactDecalTechnique(TS_PREFOG, "ImpactDecal") {}

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }

    // False when the decal shader did not load: the technique then draws nothing.
    bool isLoaded() const { return loaded_; }
    ShaderVariable<float>* getRadius() const { return radius_; }
    ShaderVariable<float>* getAlphaFade() const { return alpha_fade_; }
    ShaderVariable<Point3D>* getLocalPosition() const { return local_position_; }
    ShaderVariable<matrix_t>* getModelMatrix() const { return model_matrix_; }
    ShaderTextureStage* getDepthStage() const { return depth_stage_; }

protected:
    ImpactDecalTechnique(TechniqueStage stage, const char* shaderTechnique);
    // The textured decal's extra variables, once the shader is loaded.
    virtual void initExtraVariables() {}
    virtual void bindDepth();
    virtual void applyExtraParams(const EffectParams& params) { (void)params; }
    void drawSphere();

    const char* shader_technique_;
    bool loaded_ = false;
    bool begun_ = false;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderVariable<float>* radius_ = nullptr;
    ShaderVariable<float>* alpha_fade_ = nullptr;
    ShaderVariable<Point4D>* viewport_region_ = nullptr;
    ShaderVariable<matrix_t>* inv_view_proj_ = nullptr;
    ShaderVariable<Point3D>* local_position_ = nullptr;
    ShaderVariable<Point4D>* screen_resolution_ = nullptr;
    ShaderTextureStage* depth_stage_ = nullptr;
};

class ImpactDecalTextureTechnique : public ImpactDecalTechnique {
public:
    static constexpr const char* kKey = "ImpactDecalTextureTechnique";

    ImpactDecalTextureTechnique() : ImpactDecalTechnique(TS_STAGE_10, "TexturedImpactDecal") {}

    ShaderVariable<matrix_t>* getTextureProjection() const { return texture_projection_; }
    ShaderVariable<Point3D>* getSideVector() const { return side_vector_; }
    ShaderTextureStage* getNormalStage() const { return normal_stage_; }
    ShaderTextureStage* getColorStage() const { return color_stage_; }

protected:
    void initExtraVariables() override;
    void bindDepth() override;
    void applyExtraParams(const EffectParams& params) override;

private:
    ShaderTextureStage* screen_normal_stage_ = nullptr;
    ShaderTextureStage* color_stage_ = nullptr;
    ShaderTextureStage* normal_stage_ = nullptr;
    ShaderVariable<matrix_t>* texture_projection_ = nullptr;
    ShaderVariable<Point3D>* side_vector_ = nullptr;
    ShaderVariable<Point3D>* impact_normal_ = nullptr;
};

class ImpactDecalEffect : public Effect {
public:
    static constexpr const char* kName = "ImpactDecalEffect";

    ImpactDecalEffect();
    Effect* Clone() override { return new ImpactDecalEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class ImpactDecalTextureEffect : public Effect {
public:
    static constexpr const char* kName = "ImpactDecalTextureEffect";

    ImpactDecalTextureEffect();
    Effect* Clone() override { return new ImpactDecalTextureEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
