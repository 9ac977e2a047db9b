// A refractive particle of the tests' and demonstrations' own: over its
// rectangle of the picture it shows what lies the shift further right, as a
// lens would bend it. Stage 31, drawn over the chain's last copy of the
// picture.
#pragma once

#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Shader.h"
#include "Renderer/ViewportDesc.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

namespace refractive_quad {

class RefractiveQuadTechnique : public Technique {
public:
    // The tests' quad: the picture's left half, showing what lies an eighth of the picture further right.
    static constexpr float kLeftHalf[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    static constexpr float kShift = 0.125f;
    RefractiveQuadTechnique() : RefractiveQuadTechnique(kLeftHalf, kShift) {}
    // The rectangle as left, top, right and bottom shares of the picture; the shift as a share of its width.
    RefractiveQuadTechnique(const float (&rectangle)[4], float shift)
        : Technique(QS_MEDIUM, 10, static_cast<TechniqueStage>(31)),
          rectangle_{rectangle[0], rectangle[1], rectangle[2], rectangle[3]},
          shift_(shift) {
        num_passes_ = 1;
    }
    void Init() override {
        shader_ = DefaultPostTechnique::createPostShader(AbstractRenderer::getCurrentRenderer(),
                                                         DefaultPostTechnique::kBlitTechnique);
    }
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {
        AbstractRenderTarget* target = postchain::boundDestination();
        if (!shader_ || !target) return;
        const ViewportDesc saved = target->getViewport();
        const float* r = rectangle_;
        target->setViewport(ViewportDesc{r[0], r[1], r[2] - r[0], r[3] - r[1], 0.0f, 1.0f});
        // The picture read is the part under the particle, moved on by the shift.
        const Point4D chainRegion = PostEffectEngine::sh_view_port_region_;
        PostEffectEngine::sh_view_port_region_ = Point4D(r[0] + shift_, r[1], r[2] - r[0], r[3] - r[1]);
        ShaderTextureStage* stage = shader_->getTextureStage("screentex");
        postchain::drawPass(*shader_, [&] { postchain::assign(stage, PostEffectEngine::last_screen_color_.get()); });
        PostEffectEngine::sh_view_port_region_ = chainRegion;
        target->setViewport(saved);
    }
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

private:
    float rectangle_[4];
    float shift_;
    ref_ptr<Shader> shader_;
};

}  // namespace refractive_quad
