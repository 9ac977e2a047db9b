// A refractive particle of the tests' own: over the left half of the picture it shows what lies an eighth of the
// picture further right, as a lens would bend it. Stage 31, drawn over the chain's last copy of the picture.
#pragma once

#include "Renderer/EffectTools.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

namespace post_particle_test {

class RefractiveQuadTechnique : public Technique {
public:
    static constexpr float kShift = 0.125f;
    RefractiveQuadTechnique() : Technique(QS_MEDIUM, 10, static_cast<TechniqueStage>(31)) { num_passes_ = 1; }
    void Init() override {
        shader_ = DefaultPostTechnique::createPostShader(AbstractRenderer::getCurrentRenderer(),
                                                         DefaultPostTechnique::kBlitTechnique);
    }
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {
        AbstractRenderTarget* target = postchain::boundDestination();
        if (!shader_ || !target) return;
        const ViewportDesc saved = target->getViewport();
        target->setViewport(ViewportDesc{0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
        // The picture read is the half under the particle, moved on by the shift.
        const Point4D chainRegion = PostEffectEngine::sh_view_port_region_;
        PostEffectEngine::sh_view_port_region_ = Point4D(kShift, 0.0f, 0.5f, 1.0f);
        ShaderTextureStage* stage = shader_->getTextureStage("screentex");
        postchain::drawPass(*shader_, [&] { postchain::assign(stage, PostEffectEngine::last_screen_color_.get()); });
        PostEffectEngine::sh_view_port_region_ = chainRegion;
        target->setViewport(saved);
    }
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

private:
    ref_ptr<Shader> shader_;
};

}  // namespace post_particle_test
