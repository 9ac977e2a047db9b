// The base of the forward avatar techniques. Avatars are drawn deferred only:
// no forward avatar technique is supported, so an avatar effect never keeps
// one and its forward colour pass draws nothing.
#pragma once

#include "Renderer/AbstractShaderTechnique.h"

class AvatarTechnique : public AbstractShaderTechnique {
public:
    explicit AvatarTechnique(TechniqueStage stage = TS_STAGE_7);

    // Never loaded (never supported); says so when asked.
    void Init() override;
    bool IsSupportedByHardware() override { return false; }
};
