// Objects that must stand in front of the fog: the fogged picture is copied
// into the next target, then every draw command queued for the post-fog
// stages 27 to 29 is drawn over it, with the sea water's occlusion query.
// The chain skips the effect while nothing is queued there and no sea shows. After the fog drew the picture
// into the back buffer it draws there over it, with the scene's depth, and copies nothing.
#pragma once

#include "Renderer/ViewportDesc.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

class PostFogRenderEffect : public PostEffect {
public:
    static constexpr const char* kName = "PostFogRenderEffect";
    static constexpr const char* kTechniqueName = "PostFogRenderTechnique";
    static constexpr int kFirstStage = 27;
    static constexpr int kLastStage = 29;

    PostFogRenderEffect();
    Effect* Clone() override { return new PostFogRenderEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool bindDepthBuffer() const override { return true; }
    // Over the fogged picture in the back buffer it draws what stands in front of the fog, without the copy.
    bool mayDrawOverScreen() const override { return true; }
    bool hasImpact() const override;
};

class PostFogRenderTechnique : public DefaultPostTechnique {
public:
    PostFogRenderTechnique();
    void Init() override { loadShader(); }
    void Begin() override {}
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    const ViewportDesc& getSavedViewport() const { return saved_viewport_; }

    // Waits until the particle thread has queued its draw commands; the
    // particle engine, which lives above this library, installs it.
    static inline void (*particle_thread_finish_)() = nullptr;

protected:
    void loadShader() override;

private:
    ViewportDesc saved_viewport_{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
};
