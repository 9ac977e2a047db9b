// The light effects the deferred lighting engine draws with, one per kind
// of light. Each adds its technique under the literal text of the
// technique's construction, so every effect asking for that text shares the
// one registered technique; most add a second instance for the deferred
// reflection pass, which the registry replaces by the first.
#pragma once

#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/techniques/lights/DefaultLigthingTechnique.h"
#include "Graphics/gfx/techniques/lights/FullScreenLightTechniques.h"
#include "Graphics/gfx/techniques/lights/LightProbeLightTechnique.h"
#include "Graphics/gfx/techniques/lights/LightVolumeTechniques.h"
#include "Graphics/gfx/techniques/lights/ShadowDebugLightingTechnique.h"
#include "Graphics/gfx/techniques/lights/SpotLightTechniques.h"

// The ambient light and light culling derive from LightingEffect itself.
class AmbientLightEffect : public LightingEffect {
public:
    AmbientLightEffect() : LightingEffect(kLightComponentMask) {}
    Effect* Clone() override { return new AmbientLightEffect(); }
    const char* GetName() const override { return "AmbientLightEffect"; }
    void DefineTechniques() override;
};

class LightCullingEffect : public LightingEffect {
public:
    LightCullingEffect() : LightingEffect(kLightComponentMask) {}
    Effect* Clone() override { return new LightCullingEffect(); }
    const char* GetName() const override { return "LightCullingEffect"; }
    void DefineTechniques() override;
};

#define TARVISK_LIGHT_EFFECT(ClassName)                             \
    class ClassName : public DefaultLightingEffect {                \
    public:                                                         \
        Effect* Clone() override { return new ClassName(); }        \
        const char* GetName() const override { return #ClassName; } \
        void DefineTechniques() override;                           \
    };

TARVISK_LIGHT_EFFECT(DirectionalLightingEffect)
TARVISK_LIGHT_EFFECT(CameraPointLightEffect)
TARVISK_LIGHT_EFFECT(PointLightEffect)
TARVISK_LIGHT_EFFECT(SpotLightEffect)
TARVISK_LIGHT_EFFECT(SpotLightShadowEffect)
TARVISK_LIGHT_EFFECT(SpotLightConeEffect)
TARVISK_LIGHT_EFFECT(HemisphereLightEffect)
TARVISK_LIGHT_EFFECT(AmbientBlobLightEffect)
TARVISK_LIGHT_EFFECT(AmbientBlobCylinderLightEffect)
TARVISK_LIGHT_EFFECT(CylinderLightEffect)
TARVISK_LIGHT_EFFECT(VolumePointLightEffect)
TARVISK_LIGHT_EFFECT(LightProbeLightEffect)
TARVISK_LIGHT_EFFECT(ShadowDebugLightingEffect)

#undef TARVISK_LIGHT_EFFECT
