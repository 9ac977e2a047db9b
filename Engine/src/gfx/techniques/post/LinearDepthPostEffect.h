// Turns the chain's scene depth into view-space distance in a float target
// of its own, published as the chain's linear depth for the effects after it.
// It draws beside the chain's pair, so it needs no swap.
#pragma once

#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/AbstractRenderTarget.h"
#include "Engine/gfx/PostEffect.h"

class LinearDepthPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "LinearDepthPostEffect";

    LinearDepthPostEffect();
    ~LinearDepthPostEffect() override;
    Effect* Clone() override { return new LinearDepthPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    void apply() override;
    bool needBufferAccess() const override { return false; }
    // Nothing to convert without a published depth.
    bool hasImpact() const override;

    // The distance target; empty before the first draw.
    ref_ptr<AbstractRenderTarget> getTarget() const { return target_; }

private:
    // The target at back-buffer size, made again when the size changed.
    bool ensureTarget();

    ref_ptr<AbstractRenderTarget> target_;
};
