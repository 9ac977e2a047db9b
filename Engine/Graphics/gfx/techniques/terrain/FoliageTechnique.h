// The ground foliage's techniques. A cell's plants are one vertex range of
// twelve-byte vertices (quantised position with the baked light, then corner
// and atlas coordinates), queued with the atlas as void parameter 1 (a
// Texture) and the vertex counts as float parameters 2 (rendered), 3 (the
// count the fade runs over) and 4 (at least 1 raises the rendered count).
// The colour technique lights the cards with the environment's light and
// fades the last of them out; the shadow technique writes them into the
// shadow depth. Both exist only while the performance preset renders
// foliage.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"

class ShaderTextureStage;
class VertexDescription;

// "Position" as four normalised shorts, "TexCoord" as four normalised bytes.
const VertexDescription& foliageVertexDescription();

class FoliageTechnique : public AbstractShaderTechnique {
public:
    static constexpr TechniqueStage kStage = TS_STAGE_7;
    static constexpr int kPriority = 30;
    // The share of float parameter 3 the fade runs over, and the raise of float parameter 4.
    static constexpr float kFadeShare = 0.2f;
    static constexpr float kRaisedCount = 1.5f;

    FoliageTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override;
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}
    bool drawsQueuedRanges() const override { return shader_ != nullptr; }

    const Point3D& getLightDirection() const { return light_direction_; }
    const Point3D& getTangentLightDirection() const { return tangent_light_direction_; }
    const Point3D& getDiffuseColor() const { return diffuse_color_; }
    const ShaderVariable<float>* getVerticesRenderedVariable() const { return vertices_rendered_; }
    const ShaderVariable<float>* getVerticesToFadeVariable() const { return vertices_to_fade_; }
    // Null in deferred rendering.
    const ShaderVariable<matrix4_array>* getShadowMatricesVariable() const { return shadow_matrices_; }
    ShaderTextureStage* getTextureStage0() const { return texture0_; }

private:
    matrix_t model_view_;
    matrix_t projection_;
    Point3D ambient_color_{0, 0, 0};
    Point3D diffuse_color_{0, 0, 0};
    Point3D horizon_color_{0, 0, 0};
    Point3D light_direction_{0, 0, 0};
    Point3D tangent_light_direction_{0, 0, 0};
    Point3D camera_position_{0, 0, 0};

    ShaderVariable<matrix_t>* model_view_variable_ = nullptr;
    ShaderVariable<matrix_t>* projection_variable_ = nullptr;
    ShaderVariable<Point3D>* ambient_variable_ = nullptr;
    ShaderVariable<Point3D>* horizon_variable_ = nullptr;
    ShaderVariable<Point3D>* diffuse_variable_ = nullptr;
    ShaderVariable<Point3D>* light_variable_ = nullptr;
    ShaderVariable<Point3D>* tangent_light_variable_ = nullptr;
    ShaderVariable<Point3D>* camera_variable_ = nullptr;
    ShaderVariable<matrix4_array>* shadow_matrices_ = nullptr;
    ShaderVariable<float>* vertices_rendered_ = nullptr;
    ShaderVariable<float>* vertices_to_fade_ = nullptr;
    ShaderVariable<float>* terrain_size_ = nullptr;
    ShaderVariable<float>* time_ = nullptr;
    ShaderTextureStage* texture0_ = nullptr;
    ShaderTextureStage* terrain_lighting_ = nullptr;
    ShaderTextureStage* detail_shadow_map_ = nullptr;
};

class FoliageShadowTechnique : public AbstractShaderTechnique {
public:
    FoliageShadowTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override;
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}
    bool drawsQueuedRanges() const override { return shader_ != nullptr; }

private:
    Point3D camera_position_{0, 0, 0};
    ShaderVariable<Point3D>* camera_variable_ = nullptr;
    ShaderTextureStage* texture0_ = nullptr;
};

// "FoliageEffect": the colour technique in the scene and environment-map passes, the shadow technique in the
// shadow depth pass.
class FoliageEffect : public Effect {
public:
    static constexpr const char* kName = "FoliageEffect";

    FoliageEffect();
    Effect* Clone() override { return new FoliageEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
