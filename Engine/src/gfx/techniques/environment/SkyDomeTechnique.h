// The sky dome's hemisphere drawn with its vertex colours. The dome follows
// the camera sideways but keeps its height, so it never comes nearer; it is
// drawn at the far plane behind everything else. In the deferred render mode
// it fills the G-buffer as an emissive surface, so the lighting pass hands its
// colour on unlit.
#pragma once

#include "Core/Kernel/matrix_t.h"
#include "Core/Renderer/AbstractShaderTechnique.h"
#include "Core/Renderer/Effect.h"

class SkyDomeTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kRegistryName = "SkyDomeTechnique";
    static constexpr const char* kEffectFile = "SkyDome";
    static constexpr int kPriority = 30;

    SkyDomeTechnique();

    // The shader technique of the effect file for a render mode (0 forward,
    // 1 deferred) and the bloom switch; null for any other render mode.
    static const char* shaderTechniqueFor(int renderMode, bool bloom);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    // The camera matrix the dome is drawn with: the same, moved to x = z = 0.
    static matrix_t domeCamera(const matrix_t& camera);

    bool isBegun() const { return begun_; }

private:
    bool begun_ = false;
    matrix_t saved_camera_;
};

// "SkyDomeEffect": the sky dome technique for the scene, environment and deferred passes.
class SkyDomeEffect : public Effect {
public:
    static constexpr const char* kName = "SkyDomeEffect";

    SkyDomeEffect();
    Effect* Clone() override { return new SkyDomeEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
