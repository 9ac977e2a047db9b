// The sky dome's hemisphere drawn with its vertex colours. The dome follows
// the camera sideways but keeps its height, so it never comes nearer; it is
// drawn at the far plane behind everything else. While the fog post effect is
// on, the dome is drawn into a small sky fog target instead of the scene: the
// fog pass lays that texture where the sky shows and hazes the distance toward
// it, and the sea and the environment maps read it too. With the fog off, in
// the deferred render mode the dome fills the G-buffer as an emissive surface,
// so the lighting pass hands its colour on unlit.
#pragma once

#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"

class SkyDomeTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kRegistryName = "SkyDomeTechnique";
    static constexpr const char* kEffectFile = "SkyDome";
    static constexpr const char* kSkyFogTargetName = "sky_fog_target";
    static constexpr int kSkyFogSize = 128;  // texels a side, whatever the screen
    static constexpr int kPriority = 30;

    SkyDomeTechnique();

    // The shader technique of the effect file for a render mode (0 forward,
    // 1 deferred) and the bloom and fog switches; null for any other render mode.
    static const char* shaderTechniqueFor(int renderMode, bool bloom, bool fog);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    // The camera matrix the dome is drawn with: the same, moved to x = z = 0.
    static matrix_t domeCamera(const matrix_t& camera);

    bool isBegun() const { return begun_; }
    // Whether the pass begun last draws into the sky fog target.
    bool drawsIntoSkyFog() const { return into_sky_fog_; }
    AbstractRenderTarget* getSkyFogTarget() const { return sky_fog_target_.get(); }

private:
    void bindSkyFogTarget();
    void unbindSkyFogTarget();

    bool begun_ = false;
    bool into_sky_fog_ = false;
    matrix_t saved_camera_;
    ref_ptr<AbstractRenderTarget> sky_fog_target_;
    // The target bound when the dome began, held while the dome draws into the sky fog target.
    ref_ptr<AbstractRenderTarget> scene_target_;
    int scene_texture_ = 0;
    bool scene_depth_ = false;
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
