// The techniques that draw the particle engine's camera-facing sprites. A
// particle batch is a vertex range queued with its parameters; the technique
// only binds the batch's texture (void parameter 1, a Texture) and commits,
// and the queue draws the range. Blend, depth and cull states belong to the
// effect files. A technique whose shader did not load draws nothing.
#pragma once

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/EffectParams.h"

class ShaderTextureStage;
class VertexDescription;

// Position (3 floats), corner and atlas coordinates (4 floats), colour (4 floats): 44 bytes a vertex, as the
// particle updaters write them.
const VertexDescription& particleVertexDescription();

// Position (3 floats), normal (3 floats), atlas coordinates (2 floats): the vertices of mesh particles.
const VertexDescription& particleMeshVertexDescription();

// A light direction in the frame of a model-view matrix: the direction as a row vector times the 3 x 3 part of
// the inverted matrix, normalised; `previous` when that has no length.
Point3D lightInModelViewFrame(const matrix_t& modelView, const Point3D& direction, const Point3D& previous);

// What every particle technique shares: the matrices and lighting values the shader reads, set in Begin, and the
// "Texture0" stage of the batch's texture.
class ParticleShaderTechnique : public AbstractShaderTechnique {
public:
    static constexpr int kPriority = 30;

    bool IsSupportedByHardware() override { return true; }
    void End() override;
    // Without a shader the queued ranges must not reach the device.
    bool drawsQueuedRanges() const override { return shader_ != nullptr; }

    const matrix_t& getModelViewMatrix() const { return model_view_; }
    const matrix_t& getProjectionMatrix() const { return projection_; }
    const Point3D& getAmbientColor() const { return ambient_color_; }
    const Point3D& getDiffuseColor() const { return diffuse_color_; }
    const Point3D& getDiffuseDirection() const { return diffuse_direction_; }
    const Point3D& getCameraPosition() const { return camera_position_; }
    // Null before a successful Init.
    ShaderTextureStage* getTextureStage0() const { return texture0_; }
    const ShaderVariable<Point2D>* getRenderTargetSizeVariable() const { return render_target_size_; }
    const ShaderVariable<Point3D>* getLinearDepthParamsVariable() const { return linear_depth_params_; }

protected:
    ParticleShaderTechnique(int priority, TechniqueStage stage);

    // Loads the shader with the particle vertex description, or the given one (none for null); on failure no
    // variable or stage is left.
    bool loadShader(const char* file, const char* technique, bool postConstants);
    bool loadShader(const char* file, const char* technique, bool postConstants, const VertexDescription* description);
    void bindMatrices(bool modelView);
    void bindLighting(bool ambientAndDiffuseOnly);
    void createLocalLights();
    // Step by step as every Begin does them.
    void copyMatrices();
    void setLighting(bool ambientAndDiffuseOnly);
    void setRenderTargetSizeAndDepth();
    void clearTextureAndCommit();
    // The batch's texture to "Texture0", or the stage cleared for a batch without one.
    void bindBatchTexture(const EffectParams& params);

    matrix_t model_view_;
    matrix_t projection_;
    Point3D ambient_color_{0, 0, 0};
    Point3D diffuse_color_{0, 0, 0};
    Point3D diffuse_direction_{0, 0, 0};
    Point3D camera_position_{0, 0, 0};

    ShaderVariable<matrix_t>* model_view_variable_ = nullptr;
    ShaderVariable<matrix_t>* projection_variable_ = nullptr;
    ShaderVariable<Point3D>* ambient_variable_ = nullptr;
    ShaderVariable<Point3D>* diffuse_variable_ = nullptr;
    ShaderVariable<Point3D>* direction_variable_ = nullptr;
    ShaderVariable<Point3D>* camera_variable_ = nullptr;
    ShaderVariable<Point2D>* render_target_size_ = nullptr;
    ShaderVariable<Point3D>* linear_depth_params_ = nullptr;
    ShaderVariable<float>* num_local_lights_ = nullptr;
    ShaderTextureStage* texture0_ = nullptr;
    ShaderTextureStage* depth_ = nullptr;

private:
    void forgetVariables();
};

// The soft particle and the base of the emissive, diffuse, hard, volume, fluid-dust and debris techniques.
class Particle2DTechnique : public ParticleShaderTechnique {
public:
    explicit Particle2DTechnique(TechniqueStage stage = TS_PARTICLES);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

protected:
    // The shader technique of "Particle2D" (or another file) and whether it has the local lights.
    void initWith(const char* file, const char* technique, bool localLights);
};

class Particle2DSoftGlowTechnique : public Particle2DTechnique {
public:
    explicit Particle2DSoftGlowTechnique(TechniqueStage stage) : Particle2DTechnique(stage) {}
    void Init() override { initWith("Particle2D", "ParticleSoftEmissive", true); }
};

class Particle2DDiffuseTechnique : public Particle2DTechnique {
public:
    void Init() override { initWith("Particle2D", "ParticleSoftDiffuse", false); }
};

class Particle2DHardTechnique : public Particle2DTechnique {
public:
    void Init() override { initWith("Particle2D", "ParticleHard", false); }
};

class Particle2DVolumeTechnique : public Particle2DTechnique {
public:
    void Init() override { initWith("Particle2D", "ParticleSoftVolume", false); }
};

// Dust of the fluid emitters, drawn before the ordinary particles, in the job's shadow.
class Particle2DFluidDustTechnique : public Particle2DTechnique {
public:
    static constexpr TechniqueStage kStage = static_cast<TechniqueStage>(24);

    void Init() override;
    void Begin() override;

protected:
    void initShadowed(TechniqueStage stage, const char* file, const char* technique);

    ShaderVariable<matrix4_array>* shadow_matrices_ = nullptr;
    ShaderTextureStage* shadow_map_ = nullptr;
};

// Debris of the fluid emitters, drawn with the opaque geometry.
class ParticleDebrisTechnique : public Particle2DFluidDustTechnique {
public:
    static constexpr TechniqueStage kStage = TS_STAGE_6;

    void Init() override;
    void Begin() override;
};

class Particle2DFullscreenTechnique : public ParticleShaderTechnique {
public:
    Particle2DFullscreenTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
};

class Particle2DIlluminationTechnique : public ParticleShaderTechnique {
public:
    Particle2DIlluminationTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    const ShaderVariable<Point3D>* getCameraForwardVariable() const { return camera_forward_; }

private:
    ShaderVariable<Point3D>* camera_forward_ = nullptr;
    ShaderTextureStage* sun_mask_ = nullptr;
};

class Particle2DRefractedTechnique : public ParticleShaderTechnique {
public:
    Particle2DRefractedTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

private:
    ShaderTextureStage* screen_ = nullptr;
};

class Particle2DSharpGlowTechnique : public ParticleShaderTechnique {
public:
    explicit Particle2DSharpGlowTechnique(TechniqueStage stage = TS_POSTFOG_PARTICLE_STAGE);
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
};

class Particle2DPostTechnique : public ParticleShaderTechnique {
public:
    Particle2DPostTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
};

// Screen-space particles under an orthographic projection of the screen's pixels.
class Particle2DOrthoTechnique : public ParticleShaderTechnique {
public:
    Particle2DOrthoTechnique();
    void Init() override;
    void ReInit() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
};

// Sprites turned round their own axis, lit in the model-view's frame by the sun.
class Particle2DTurnRoundTechnique : public ParticleShaderTechnique {
public:
    Particle2DTurnRoundTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    const Point3D& getTangentLightDirection() const { return tangent_light_direction_; }

private:
    Point3D tangent_light_direction_{0, 0, 0};
    ShaderVariable<Point3D>* tangent_light_variable_ = nullptr;
};

// Shaded three-dimensional particles: flat, with the terrain's shadow, with a normal map, as spheres, or as
// spheres in shadow. Only the plain form runs on this hardware.
class Particle3DShadedTechnique : public ParticleShaderTechnique {
public:
    Particle3DShadedTechnique(bool shadow, bool normalMap, bool sphere);
    void Init() override;
    void ReInit() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    bool IsSupportedByHardware() override { return !shadow_ && !normal_map_ && !sphere_; }

    static int priorityFor(bool shadow, bool normalMap, bool sphere);
    ShaderTextureStage* getShadowMapStage() const { return shadow_map_; }
    ShaderTextureStage* getNormalMapStage() const { return normal_map_stage_; }

private:
    bool shadow_;
    bool normal_map_;
    bool sphere_;
    ShaderTextureStage* shadow_map_ = nullptr;
    ShaderTextureStage* normal_map_stage_ = nullptr;
};
