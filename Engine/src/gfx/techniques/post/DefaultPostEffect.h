// Copies the chain's last screen colour over the whole bound target; the
// chain copies its result back into the scene target with it, and the
// graphics engine puts a finished target on the screen.
#pragma once

#include "Engine/gfx/PostEffect.h"

class DefaultPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "DefaultPostEffect";

    DefaultPostEffect();
    Effect* Clone() override { return new DefaultPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
