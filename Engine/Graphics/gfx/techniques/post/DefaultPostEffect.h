// Copies the chain's last screen colour over the whole bound target; the
// chain copies its result back into the scene target with it, and the
// graphics engine puts a finished target on the screen.
#pragma once

#include "Graphics/gfx/PostEffect.h"

class DefaultPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "DefaultPostEffect";
    // The registry key of the one copy technique both technique types share.
    static constexpr const char* kTechniqueKey = "DefaultPostTechnique(QS_ALL,10)";

    DefaultPostEffect();
    Effect* Clone() override { return new DefaultPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
