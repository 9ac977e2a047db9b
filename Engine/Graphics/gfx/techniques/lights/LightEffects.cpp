/*
 * Gives each light effect its techniques by handing new technique objects to AddTechnique with a
 * text key and a technique type. Every effect here registers for the deferred scene, and some also
 * for the deferred reflection. The key spells out the constructor call with its arguments, so a
 * changed argument needs a changed key; otherwise differently built techniques would meet under
 * one text.
 */
#include "Graphics/gfx/techniques/lights/LightEffects.h"

namespace {

constexpr Effect::TechniqueType kScene = Effect::TT_DEFERRED;
constexpr Effect::TechniqueType kReflection = Effect::TT_DEFERRED_REFLECTION;

}  // namespace

// Both technique types under one key: the registry keeps the first and drops the second.
#define TARVISK_ADD_TWICE(Key, Make) \
    AddTechnique(Make, Key, kScene); \
    AddTechnique(Make, Key, kReflection);

// The effects declared through the header's macro derive from this class and override this method
// without calling it, so the plain technique is not added beside their own.
void DefaultLightingEffect::DefineTechniques() {
    AddTechnique(new DefaultLigthingTechnique(this), "DefaultLigthingTechnique(this)", kScene);
}

void AmbientLightEffect::DefineTechniques() {
    AddTechnique(new AmbientLightTechnique(this), "AmbientLightTechnique(this)", kScene);
}

void LightCullingEffect::DefineTechniques() {
    AddTechnique(new LightCullingTechnique(this), "LightCullingTechnique(this)", kScene);
}

void DirectionalLightingEffect::DefineTechniques() {
    // The macro pastes the new expression twice, so each type is handed an object of its own.
    TARVISK_ADD_TWICE("DirectionalLightingTechnique(this)", new DirectionalLightingTechnique(this))
}

void CameraPointLightEffect::DefineTechniques() {
    TARVISK_ADD_TWICE("CameraPointLightTechnique(this)", new CameraPointLightTechnique(this))
}

void PointLightEffect::DefineTechniques() {
    TARVISK_ADD_TWICE("PointLightTechnique(this, true)", new PointLightTechnique(this, true))
}

void SpotLightEffect::DefineTechniques() {
    // The last argument is true for the scene and false for the reflection, so the keys differ and
    // the reflection keeps its own instance.
    AddTechnique(new SpotLightTechnique(this, false, true), "SpotLightTechnique(this, false, true)", kScene);
    AddTechnique(new SpotLightTechnique(this, false, false), "SpotLightTechnique(this, false, false)", kReflection);
}

void SpotLightShadowEffect::DefineTechniques() {
    // The second argument is true here and false in SpotLightEffect, so the two effects share no
    // key.
    AddTechnique(new SpotLightTechnique(this, true, true), "SpotLightTechnique(this, true, true)", kScene);
    AddTechnique(new SpotLightTechnique(this, true, false), "SpotLightTechnique(this, true, false)", kReflection);
}

void SpotLightConeEffect::DefineTechniques() {
    AddTechnique(new SpotLightConeTechnique(this), "SpotLightConeTechnique(this)", kScene);
}

void HemisphereLightEffect::DefineTechniques() {
    AddTechnique(new HemisphereLightTechnique(this), "HemisphereLightTechnique(this)", kScene);
}

void AmbientBlobLightEffect::DefineTechniques() {
    AddTechnique(new AmbientBlobLightTechnique(this), "AmbientBlobLightTechnique(this)", kScene);
}

void AmbientBlobCylinderLightEffect::DefineTechniques() {
    AddTechnique(new AmbientBlobCylinderLightTechnique(this), "AmbientBlobCylinderLightTechnique(this)", kScene);
}

void CylinderLightEffect::DefineTechniques() {
    AddTechnique(new CylinderLightTechnique(this), "CylinderLightTechnique(this)", kScene);
}

void VolumePointLightEffect::DefineTechniques() {
    TARVISK_ADD_TWICE("VolumePointLightTechnique(this, true)", new VolumePointLightTechnique(this, true))
}

void LightProbeLightEffect::DefineTechniques() {
    TARVISK_ADD_TWICE("LightProbeLightTechnique(this, true)", new LightProbeLightTechnique(this, true))
}

void ShadowDebugLightingEffect::DefineTechniques() {
    TARVISK_ADD_TWICE("ShadowDebugLightingTechnique(this)", new ShadowDebugLightingTechnique(this))
}

#undef TARVISK_ADD_TWICE
