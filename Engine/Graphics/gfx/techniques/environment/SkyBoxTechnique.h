// The sky box's cube drawn with its cube texture, gamma and brightness,
// around the camera: the camera is moved to the origin for the draw, so the
// box never comes nearer, and the box lies on the far plane behind
// everything else. In the deferred render mode it fills the G-buffer as an
// emissive surface.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Renderer/Shader.h"

class SkyBoxTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kRegistryName = "SkyBoxTechnique";
    static constexpr const char* kEffectFile = "SkyBox";
    static constexpr int kPriority = 30;

    SkyBoxTechnique();

    // The shader technique of the effect file for a render mode (0 forward,
    // 1 deferred); null for any other render mode.
    static const char* shaderTechniqueFor(int renderMode);
    // The camera matrix the box is drawn with: the same, moved to the origin.
    static matrix_t boxCamera(const matrix_t& camera);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    bool isBegun() const { return begun_; }
    ShaderTextureStage* getCubeMapStage() const { return cube_map_; }

private:
    bool begun_ = false;
    matrix_t saved_camera_;
    ShaderVariable<Point3D>* camera_position_ = nullptr;
    ShaderVariable<float>* sky_gamma_ = nullptr;
    ShaderVariable<Point3D>* brightness_ = nullptr;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderTextureStage* cube_map_ = nullptr;
};

// "SkyBoxEffect": the sky box technique for the scene, environment and deferred passes.
class SkyBoxEffect : public Effect {
public:
    static constexpr const char* kName = "SkyBoxEffect";

    SkyBoxEffect();
    Effect* Clone() override { return new SkyBoxEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
