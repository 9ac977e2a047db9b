// The terrain of a reflecting level: chunks of the compact chunk vertex drawn
// over the level's colour with the current reflection map mirrored in, lit by
// the sun through the terrain's shadow.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"

class ShaderTextureStage;

class TerrainReflectionTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kRegistryKey = "TerrainReflectionTechnique";
    static constexpr const char* kEffectFile = "Terrain";
    static constexpr const char* kProgram = "TerrainReflection";
    static constexpr const char* kTargetName = "reflection_target_2";

    TerrainReflectionTechnique();
    ~TerrainReflectionTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    // The configuration's "color_1_r", "color_1_g", "color_1_b" (0 to 255) as
    // the colour, also handed to the draw as its point parameter 1.
    void MapMaterialToEffectParams(MaterialConfig* config, EffectParams* params) override;

    const Point3D& getColour() const { return colour_; }
    const ref_ptr<AbstractRenderTarget>& getTarget() const { return target_; }
    ShaderTextureStage* getReflectionStage() const { return reflection_stage_; }
    const Point4D* getBatchNodePose() const { return batch_node_pose_ ? batch_node_pose_->get() : nullptr; }

private:
    void releaseHandles();

    Point3D colour_{0, 0, 0};
    bool begun_ = false;
    ref_ptr<AbstractRenderTarget> target_;
    ShaderTextureStage* basic_normal_stage_ = nullptr;
    ShaderTextureStage* shadow_stage_ = nullptr;
    ShaderTextureStage* reflection_stage_ = nullptr;
    ShaderTextureStage* base_stage_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
    ShaderVariable<Point3D>* dir_from_light_ = nullptr;
    ShaderVariable<Point4D>* eye_pos_ = nullptr;
    ShaderVariable<Point3D>* light_color_ = nullptr;
    ShaderVariable<Point3D>* ambient_color_ = nullptr;
    ShaderVariable<float>* terrain_size_ = nullptr;
    ShaderVariable<matrix_t>* shadow_matrix_ = nullptr;
    ShaderVariable<matrix_t>* reflection_matrix_ = nullptr;
    ShaderVariable<matrix_t>* inverse_matrix_ = nullptr;
    ShaderVariable<Point4D>* batch_node_pose_ = nullptr;
    ShaderVariable<Point3D>* colour_variable_ = nullptr;
};

// "TerrainReflectionEffect": the reflection technique for the forward pass,
// the shared depth technique for the depth passes. Registered only by a
// caller that wants it.
class TerrainReflectionEffect : public Effect {
public:
    static constexpr const char* kName = "TerrainReflectionEffect";
    TerrainReflectionEffect();
    Effect* Clone() override { return new TerrainReflectionEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
