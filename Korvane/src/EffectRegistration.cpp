// The effect sets the program registers before the engine's graphics start:
// the basic, the game's deferred and forward sets, and all effects. Each
// call makes one instance of every effect of its set, in order; the registry
// keeps the first instance of a name and drops later ones.
#include <mutex>
#include <set>
#include <string>

#include "Core/Kernel/Log.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Korvane/Korvane.h"
#include "Engine/gfx/techniques/assets/AOCubeTechnique.h"
#include "Engine/gfx/techniques/assets/AssetBoundGlowTechniques.h"
#include "Engine/gfx/techniques/assets/AssetCustomColorTechniques.h"
#include "Engine/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Engine/gfx/techniques/assets/AssetShieldPowerupEffects.h"
#include "Engine/gfx/techniques/assets/AssetSimpleColorEffects.h"
#include "Engine/gfx/techniques/assets/ImpactDecalEffects.h"
#include "Engine/gfx/techniques/assets/AssetEmissiveTechniques.h"
#include "Engine/gfx/techniques/assets/AssetGlassTechniques.h"
#include "Engine/gfx/techniques/assets/AssetIceIconLodTechniques.h"
#include "Engine/gfx/techniques/assets/AssetMetalEffects.h"
#include "Engine/gfx/techniques/assets/AssetMorphTechniques.h"
#include "Engine/gfx/techniques/assets/AssetReflectionTechniques.h"
#include "Engine/gfx/techniques/assets/AssetTerrainTechniques.h"
#include "Engine/gfx/techniques/assets/AssetTreeTechniques.h"
#include "Engine/gfx/techniques/assets/AssetVehicleTechniques.h"
#include "Engine/gfx/techniques/assets/AssetVertexColorTechniques.h"
#include "Engine/gfx/techniques/assets/AvatarAssetEffects.h"
#include "Engine/gfx/techniques/assets/AvatarDullEffects.h"
#include "Engine/gfx/techniques/assets/AvatarFamilyTechniques.h"
#include "Engine/gfx/techniques/post/BloomPostEffect.h"
#include "Engine/gfx/techniques/post/DefaultPostEffect.h"
#include "Engine/gfx/techniques/post/DepthTilePostEffects.h"
#include "Engine/gfx/techniques/post/DepthOfField.h"
#include "Engine/gfx/techniques/post/MotionBlurPostEffect.h"
#include "Engine/gfx/techniques/post/SMAAPostEffects.h"
#include "Engine/gfx/techniques/post/SSAmbientOcclusionPostEffect.h"
#include "Engine/gfx/techniques/post/SmallPostEffects.h"
#include "Engine/gfx/techniques/post/FadePostEffects.h"
#include "Engine/gfx/techniques/post/CameraShakePostEffects.h"
#include "Engine/gfx/techniques/post/ImpactPostEffects.h"
#include "Engine/gfx/techniques/post/PowerupVideoPostEffects.h"
#include "Engine/gfx/techniques/post/UnderWaterPostEffects.h"
#include "Engine/gfx/techniques/lights/LightEffects.h"
#include "Engine/gfx/techniques/post/FogPostEffect.h"
#include "Engine/gfx/techniques/post/PostFogRenderEffect.h"
#include "Engine/gfx/techniques/post/PostParticleEffects.h"
#include "Engine/gfx/techniques/post/LinearDepthPostEffect.h"
#include "Engine/gfx/techniques/post/TextureCompressionEffect.h"
#include "Engine/gfx/techniques/post/TextureMipMapEffect.h"
#include "Engine/gfx/techniques/environment/CloudTechniques.h"
#include "Engine/gfx/techniques/environment/SkyBoxTechnique.h"
#include "Engine/gfx/techniques/environment/SkyDomeTechnique.h"
#include "Engine/gfx/techniques/environment/SeaWaterTechniques.h"
#include "Engine/gfx/techniques/environment/SunTechnique.h"
#include "Engine/gfx/techniques/particles/ParticleEffects.h"
#include "Engine/gfx/techniques/terrain/FoliageTechnique.h"
#include "Engine/gfx/techniques/terrain/TerrainBatchTechnique.h"
#include "Engine/gfx/techniques/decals/TerrainDecalEffects.h"
#include "Engine/gfx/techniques/decals/WaterDecalTechniques.h"
#include "Engine/gfx/techniques/terrain/TerrainDecalTechnique.h"
#include "Engine/gfx/techniques/terrain/TerrainMaterialBlendingEffects.h"
#include "Engine/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Engine/gfx/techniques/terrain/TerrainMaterialDistanceTechnique.h"
#include "Engine/gfx/techniques/terrain/TerrainShadowBlurTechnique.h"
#include "Korvane/PlaceholderEffect.h"

namespace {
const char* const kBasicSet[] = {
    "DefaultPostEffect",
    "SkyDomeEffect",
    "FogPostEffect",
    "PostParticleEffect",
    "ImpactRgbShiftPostEffect",
    "BloomPostEffect",
    "GrayPostEffect",
    "PostFogRenderEffect",
    "RefractiveParticlePostEffect",
    "DepthOfField",
    "MotionBlurPostEffect",
    "CamShutDownPostEffect",
    "UnderWaterPostEffect",
    "ImpactCamPostEffect",
    "ScaleformBackgroundPostEffect",
    "LinearDepthPostEffect",
    "SMAntiAliasingXbox",
    "ParticleSMAntiAliasing",
    "AssetVoidEffect",
    "AssetIconEffect",
    "CloudLayerEffect",
    "CloudEffect",
    "SunEffect",
    "SkyBoxEffect",
};

const char* const kDeferredSet[] = {
    "TerrainMaterialBlendingTextureBatchEffect",
    "TerrainMaterialBlendingDetailEffect",
    "TerrainMaterialBlendingDetailTextureBatchEffect",
    "TerrainShadowBlur",
    "AssetDefaultEffect",
    "AssetGlassEffect",
    "AssetTransparentEffect",
    "AssetGlassNormalEffect",
    "AssetGlassMorphEffect",
    "AssetGlassNormalMorphEffect",
    "AssetTreeEffect",
    "AssetTreeFalloffEffect",
    "AssetMetalClipEffect",
    "AssetVehicleEffect",
    "AssetVehicleTransparentEffect",
    "AssetVehicleMaskEffect",
    "AssetMetalEffect",
    "AssetMetalLODEffect",
    "AssetMetalStaticEffect",
    "AssetMetalStaticLODEffect",
    "AssetMetalStaticClipEffect",
    "AssetMetalMorphEffect",
    "AssetMetalVclEffect",
    "AssetMetalSkinningRegEffect",
    "AssetMetalSkinningTexEffect",
    "AssetPowerupEffect",
    "AssetShieldEffect",
    "AssetGlowEffect",
    "AssetVertexColorEmissiveEffect",
    "AssetEmissiveEffect",
    "AssetEmissiveTransparentEffect",
    "AssetEmissiveCustomColorEffect",
    "AssetEmissiveVolumeTransparentEffect",
    "AssetEmissiveTransparentMotionEffect",
    "AssetEmissiveCameraAlignedEffect",
    "AssetBoundEffect",
    "AssetShieldGlowEffect",
    "AssetMetalDecalEffect",
    "AssetMetalTwoMaterialEffect",
    "ParticleEmissiveEffect",
    "AssetTwoSidedEffect",
    "AssetTwoSidedClipEffect",
    "TextureMipMapEffect",
    "TerrainDecalRopeEffect",
    "TerrainDecalBumpEffect",
    "TerrainDecalAdditiveEffect",
    "TerrainDecalSubtractiveEffect",
    "TerrainDecalRoadDebugEffect",
    "TerrainDecalStandardEffect",
    "TerrainDecalNormalSubtractiveEffect",
    "TerrainDecalNormalTrailEffect",
    "TerrainDecalDiffuseNormalEffect",
    "TerrainDecalDiffuseNormalTrailEffect",
    "TerrainDecalDiffuseNormalTerrainToneEffect",
    "TerrainDecalVectorDisplacementEffect",
    "TerrainDecalAddVectorDisplacementEffect",
    "TerrainDecalEmissiveEffect",
    "TerrainDecalEmissiveFluidEffect",
    "TerrainDecalRefractionEffect",
    "TerrainDecalRefractionDisplacementEffect",
    "TerrainDecalBumpMinEffect",
    "TerrainDecalTrailBeamEffect",
    "TerrainDecalTrailBeamColorVarianceEffect",
    "TerrainDecalTrailBeamTexturedEffect",
    "ImpactDecalEffect",
    "ImpactDecalTextureEffect",
    "TerrainDecalDiffuseNormalOnAssetEffect",
    "TerrainDecalWaterEffect",
    "TerrainDecalSnowEffect",
    "TerrainDecalIceEffect",
    "SeaWaterLevelEffect",
    "Particle2DEffect",
    "Particle2DIlluminationEffect",
    "Particle2DSharpGlow",
    "ParticleSoftGlowEffect",
    "Particle2DSharpGlowFlareEffect",
    "Particle2DRefractedEffect",
    "Particle2DDiffuseEffect",
    "Particle2DHardEffect",
    "Particle2DFullscreenEffect",
    "Particle2DVolumeEffect",
    "Particle2DFluidDust",
    "ParticleDebris",
    "FoliageEffect",
    "AOCubeEffect",
    "DefaultLightingEffect",
    "DirectionalLightingEffect",
    "PointLightEffect",
    "SpotLightEffect",
    "CameraPointLightEffect",
    "AmbientLightEffect",
    "SpotLightConeEffect",
    "LightCullingEffect",
    "SpotLightShadowEffect",
    "HemisphereLightEffect",
    "AmbientBlobLightEffect",
    "LightConePostEffect",
    "LightPerformancePostEffect",
    "EdgeDetectionPostEffect",
    "ShadowDebugLightingEffect",
    "CylinderLightEffect",
    "AmbientBlobCylinderLightEffect",
    "VolumePointLightEffect",
    "LightProbeLightEffect",
    "AntiAliasingPostEffect",
    "SSAmbientOcclusionPostEffect",
};

const char* const kForwardSet[] = {
    "TerrainMaterialBlendingTextureBatchEffect",
    "TerrainMaterialBlendingDetailEffect",
    "TerrainMaterialBlendingDetailTextureBatchEffect",
    "TerrainShadowBlur",
    "AssetDefaultEffect",
    "AssetGlassEffect",
    "AssetTransparentEffect",
    "AssetGlassNormalEffect",
    "AssetGlassMorphEffect",
    "AssetGlassNormalMorphEffect",
    "AssetTreeEffect",
    "AssetTreeFalloffEffect",
    "AssetMetalClipEffect",
    "AssetVehicleEffect",
    "AssetVehicleTransparentEffect",
    "AssetMetalEffect",
    "AssetMetalLODEffect",
    "AssetMetalStaticEffect",
    "AssetMetalStaticLODEffect",
    "AssetMetalStaticClipEffect",
    "AssetMetalMorphEffect",
    "AssetMetalVclEffect",
    "AssetMetalAvatarAssetEffect",
    "AssetMetalAvatarAssetTransparentEffect",
    "AssetMetalSkinningRegEffect",
    "AssetMetalSkinningTexEffect",
    "AssetMetalDecalEffect",
    "TextureMipMapEffect",
    "TerrainDecalRopeEffect",
    "TerrainDecalBumpEffect",
    "TerrainDecalAdditiveEffect",
    "TerrainDecalSubtractiveEffect",
    "TerrainDecalRoadDebugEffect",
    "TerrainDecalStandardEffect",
    "TerrainDecalNormalSubtractiveEffect",
    "TerrainDecalNormalTrailEffect",
    "TerrainDecalDiffuseNormalEffect",
    "TerrainDecalDiffuseNormalTrailEffect",
    "TerrainDecalDiffuseNormalTerrainToneEffect",
    "TerrainDecalVectorDisplacementEffect",
    "TerrainDecalAddVectorDisplacementEffect",
    "TerrainDecalEmissiveEffect",
    "TerrainDecalEmissiveFluidEffect",
    "TerrainDecalRefractionEffect",
    "TerrainDecalRefractionDisplacementEffect",
    "TerrainDecalBumpMinEffect",
    "TerrainDecalTrailBeamEffect",
    "TerrainDecalTrailBeamColorVarianceEffect",
    "TerrainDecalTrailBeamTexturedEffect",
    "TerrainDecalDiffuseNormalOnAssetEffect",
    "TerrainDecalWaterEffect",
    "TerrainDecalSnowEffect",
    "TerrainDecalIceEffect",
    "SeaWaterLevelEffect",
    "Particle2DEffect",
    "Particle2DIlluminationEffect",
    "Particle2DRefractedEffect",
    "Particle2DDiffuseEffect",
    "Particle2DHardEffect",
    "Particle2DFullscreenEffect",
    "Particle2DVolumeEffect",
    "Particle2DFluidDust",
    "ParticleDebris",
    "Particle2DSharpGlow",
    "ParticleSoftGlowEffect",
    "Particle2DSharpGlowFlareEffect",
    "ParticleEmissiveEffect",
    "FoliageEffect",
};

const char* const kAllFurther[] = {
    "CameraShakePostEffect",
    "VideoPostEffect",
    "LightPerformancePostEffect",
    "LightConePostEffect",
    "GenerateDepthTilePostEffect",
    "CameraFlashPostEffect",
    "DownscaleDepthPostEffect",
    "AssetDefaultEffect",
    "AssetGlassEffect",
    "AssetTransparentEffect",
    "AssetGlassNormalEffect",
    "AssetGlassMorphEffect",
    "AssetGlassNormalMorphEffect",
    "AssetMetalEffect",
    "AssetMetalLODEffect",
    "AssetMetalStaticEffect",
    "AssetMetalStaticLODEffect",
    "AssetMetalClipEffect",
    "AssetMetalStaticClipEffect",
    "AssetMetalMorphEffect",
    "AssetMetalVclEffect",
    "AssetMetalSkinningRegEffect",
    "AssetMetalSkinningTexEffect",
    "AssetMetalSkinnedAtlasEffect",
    "AssetMetalSkinnedAtlasIdleEffect",
    "AssetCustomColorEffect",
    "AssetEmissiveCustomColorEffect",
    "AssetEmissiveFullEffect",
    "AssetDullAvatarAssetEffect",
    "AssetDullAvatarAssetTransparentEffect",
    "AssetGlowEffect",
    "AssetEmissiveReflectionEffect",
    "AssetMorphEffect",
    "AssetLodEffect",
    "AssetDefaultStaticLightEffect",
    "AssetTerrainEffect",
    "AssetTerrainStaticEffect",
    "AssetTerrainMaterialStaticEffect",
    "AssetVehicleEffect",
    "AssetVehicleTransparentEffect",
    "AssetTreeEffect",
    "AssetVertexColorEffect",
    "AssetVertexColorEmissiveEffect",
    "AssetSolidColorEffect",
    "AssetEmissiveFluidEffect",
    "AssetOutlineEffect",
    "AssetIceEffect",
    "AssetIceFullEffect",
    "AssetReflectionEffect",
    "AssetSnowEffect",
    "AssetTreeFalloffEffect",
    "AssetEmissiveEffect",
    "AssetSimpleColorEffect",
    "AssetDummyEffect",
    "AssetBoundEffect",
    "DefaultLightingEffect",
    "DirectionalLightingEffect",
    "PointLightEffect",
    "SpotLightEffect",
    "CameraPointLightEffect",
    "AmbientLightEffect",
    "SpotLightConeEffect",
    "LightCullingEffect",
    "SpotLightShadowEffect",
    "HemisphereLightEffect",
    "AmbientBlobLightEffect",
    "VolumePointLightEffect",
    "LightProbeLightEffect",
    "TerrainMaterialBlendingEffect",
    "TerrainMaterialBlendingTextureBatchEffect",
    "TerrainMaterialDistanceEffect",
    "TerrainBatchEffect",
    "TerrainShadowBlur",
    "Particle2DEffect",
    "Particle2DIlluminationEffect",
    "Particle2DSharpGlow",
    "Particle2DOrthoEffect",
    "Particle2DPostEffect",
    "Particle2DRefractedEffect",
    "Particle2DDiffuseEffect",
    "Particle2DHardEffect",
    "Particle2DFullscreenEffect",
    "Particle2DVolumeEffect",
    "Particle2DFluidDust",
    "ParticleDebris",
    "FoliageEffect",
    "AOCubeEffect",
    "SeaWaterLevelEffect",
    "TextureCompressionEffect",
    "TextureMipMapEffect",
    "AvatarHeadEffect",
    "AvatarBodyEffect",
    "AvatarShinyBodyEffect",
    "AvatarBodyTransparentEffect",
    "AvatarShinyBodyTransparentEffect",
    "AvatarDirtyHeadEffect",
    "AvatarDirtyBodyEffect",
    "AvatarDirtyShinyBodyEffect",
    "AvatarDirtyBodyTransparentEffect",
    "AvatarDirtyShinyBodyTransparentEffect",
    "AvatarHeadDullEffect",
    "AvatarBodyDullEffect",
    "AvatarShinyBodyDullEffect",
    "AvatarBodyTransparentDullEffect",
    "AvatarShinyBodyTransparentDullEffect",
};

// The first effect of the two game sets, before the basic set.
const char* const kTerrainFirst = "TerrainMaterialBlendingEffect";

Effect* makeEffect(const std::string& name) {
#define KORVANE_ASSET_FAMILY(Name) \
    if (name == #Name) return new Name();
    KORVANE_ASSET_FAMILY(AssetCustomColorEffect)
    KORVANE_ASSET_FAMILY(AssetDefaultStaticLightEffect)
    KORVANE_ASSET_FAMILY(AssetEmissiveEffect)
    KORVANE_ASSET_FAMILY(AssetEmissiveFullEffect)
    KORVANE_ASSET_FAMILY(AssetEmissiveCustomColorEffect)
    KORVANE_ASSET_FAMILY(AssetEmissiveReflectionEffect)
    KORVANE_ASSET_FAMILY(AssetEmissiveTransparentEffect)
    KORVANE_ASSET_FAMILY(AssetEmissiveTransparentMotionEffect)
    KORVANE_ASSET_FAMILY(AssetEmissiveVolumeTransparentEffect)
    KORVANE_ASSET_FAMILY(AssetEmissiveCameraAlignedEffect)
    KORVANE_ASSET_FAMILY(AssetEmissiveFluidEffect)
    KORVANE_ASSET_FAMILY(AssetGlassEffect)
    KORVANE_ASSET_FAMILY(AssetGlassMorphEffect)
    KORVANE_ASSET_FAMILY(AssetGlassNormalEffect)
    KORVANE_ASSET_FAMILY(AssetGlassNormalMorphEffect)
    KORVANE_ASSET_FAMILY(AssetTransparentEffect)
    KORVANE_ASSET_FAMILY(AssetIceEffect)
    KORVANE_ASSET_FAMILY(AssetIceFullEffect)
    KORVANE_ASSET_FAMILY(AssetIconEffect)
    KORVANE_ASSET_FAMILY(AssetLodEffect)
    KORVANE_ASSET_FAMILY(AssetBoundEffect)
    KORVANE_ASSET_FAMILY(AssetGlowEffect)
#undef KORVANE_ASSET_FAMILY
#define KORVANE_PARTICLE(Name) \
    if (name == #Name) return new Name();
    KORVANE_PARTICLE(Particle2DEffect)
    KORVANE_PARTICLE(Particle2DDiffuseEffect)
    KORVANE_PARTICLE(Particle2DFluidDust)
    KORVANE_PARTICLE(Particle2DFullscreenEffect)
    KORVANE_PARTICLE(Particle2DHardEffect)
    KORVANE_PARTICLE(Particle2DIlluminationEffect)
    KORVANE_PARTICLE(Particle2DOrthoEffect)
    KORVANE_PARTICLE(Particle2DPostEffect)
    KORVANE_PARTICLE(Particle2DRefractedEffect)
    KORVANE_PARTICLE(Particle2DSharpGlow)
    KORVANE_PARTICLE(Particle2DSharpGlowFlareEffect)
    KORVANE_PARTICLE(Particle2DVolumeEffect)
    KORVANE_PARTICLE(ParticleDebris)
    KORVANE_PARTICLE(ParticleEmissiveEffect)
    KORVANE_PARTICLE(ParticleSoftGlowEffect)
#undef KORVANE_PARTICLE
#define KORVANE_EFFECT(Name) \
    if (name == #Name) return new Name();
    KORVANE_EFFECT(DefaultPostEffect)
    KORVANE_EFFECT(LinearDepthPostEffect)
    KORVANE_EFFECT(FogPostEffect)
    KORVANE_EFFECT(PostFogRenderEffect)
    KORVANE_EFFECT(PostParticleEffect)
    KORVANE_EFFECT(RefractiveParticlePostEffect)
    KORVANE_EFFECT(GrayPostEffect)
    KORVANE_EFFECT(CameraFlashPostEffect)
    KORVANE_EFFECT(CamShutDownPostEffect)
    // The game-event overlays the sets name.
    KORVANE_EFFECT(ImpactCamPostEffect)
    KORVANE_EFFECT(ImpactRgbShiftPostEffect)
    KORVANE_EFFECT(UnderWaterPostEffect)
    KORVANE_EFFECT(CameraShakePostEffect)
    KORVANE_EFFECT(VideoPostEffect)
    KORVANE_EFFECT(BloomPostEffect)
    KORVANE_EFFECT(DepthOfField)
    KORVANE_EFFECT(MotionBlurPostEffect)
    KORVANE_EFFECT(SSAmbientOcclusionPostEffect)
    KORVANE_EFFECT(TextureCompressionEffect)
    KORVANE_EFFECT(TextureMipMapEffect)
    KORVANE_EFFECT(DownscaleDepthPostEffect)
    KORVANE_EFFECT(GenerateDepthTilePostEffect)
    KORVANE_EFFECT(EdgeDetectionPostEffect)
    KORVANE_EFFECT(LightConePostEffect)
    KORVANE_EFFECT(LightPerformancePostEffect)
    KORVANE_EFFECT(DefaultLightingEffect)
    KORVANE_EFFECT(LightCullingEffect)
    KORVANE_EFFECT(DirectionalLightingEffect)
    KORVANE_EFFECT(SpotLightEffect)
    KORVANE_EFFECT(SpotLightShadowEffect)
    KORVANE_EFFECT(PointLightEffect)
    KORVANE_EFFECT(CameraPointLightEffect)
    KORVANE_EFFECT(AmbientLightEffect)
    KORVANE_EFFECT(SpotLightConeEffect)
    KORVANE_EFFECT(HemisphereLightEffect)
    KORVANE_EFFECT(AmbientBlobLightEffect)
    KORVANE_EFFECT(ShadowDebugLightingEffect)
    KORVANE_EFFECT(CylinderLightEffect)
    KORVANE_EFFECT(AmbientBlobCylinderLightEffect)
    KORVANE_EFFECT(VolumePointLightEffect)
    KORVANE_EFFECT(LightProbeLightEffect)
    // The asset effects; each family of asset techniques adds its own rows below these.
    KORVANE_EFFECT(AssetDefaultEffect)
    KORVANE_EFFECT(AssetDummyEffect)
    // The effects of the items avatars wear, and the dull, clean and dirty avatar effects.
    KORVANE_EFFECT(AssetDullAvatarAssetEffect)
    KORVANE_EFFECT(AssetDullAvatarAssetTransparentEffect)
    KORVANE_EFFECT(AssetMetalAvatarAssetEffect)
    KORVANE_EFFECT(AssetMetalAvatarAssetTransparentEffect)
    KORVANE_EFFECT(AvatarHeadDullEffect)
    KORVANE_EFFECT(AvatarBodyDullEffect)
    KORVANE_EFFECT(AvatarShinyBodyDullEffect)
    KORVANE_EFFECT(AvatarBodyTransparentDullEffect)
    KORVANE_EFFECT(AvatarShinyBodyTransparentDullEffect)
    KORVANE_EFFECT(AvatarBodyEffect)
    KORVANE_EFFECT(AvatarBodyTransparentEffect)
    KORVANE_EFFECT(AvatarShinyBodyEffect)
    KORVANE_EFFECT(AvatarShinyBodyTransparentEffect)
    KORVANE_EFFECT(AvatarHeadEffect)
    KORVANE_EFFECT(AvatarDirtyBodyEffect)
    KORVANE_EFFECT(AvatarDirtyBodyTransparentEffect)
    KORVANE_EFFECT(AvatarDirtyShinyBodyEffect)
    KORVANE_EFFECT(AvatarDirtyShinyBodyTransparentEffect)
    KORVANE_EFFECT(AvatarDirtyHeadEffect)
#undef KORVANE_EFFECT
    // Decals, shields, power-ups, simple-colour, two-sided and metal-decal assets.
#define KORVANE_SPECIAL_ASSET_EFFECT(Name) \
    if (name == #Name) return new Name();
    KORVANE_SPECIAL_ASSET_EFFECT(ImpactDecalEffect)
    KORVANE_SPECIAL_ASSET_EFFECT(ImpactDecalTextureEffect)
    KORVANE_SPECIAL_ASSET_EFFECT(AssetShieldEffect)
    KORVANE_SPECIAL_ASSET_EFFECT(AssetShieldGlowEffect)
    KORVANE_SPECIAL_ASSET_EFFECT(AssetPowerupEffect)
    KORVANE_SPECIAL_ASSET_EFFECT(AssetSimpleColorEffect)
    KORVANE_SPECIAL_ASSET_EFFECT(AssetTwoSidedEffect)
    KORVANE_SPECIAL_ASSET_EFFECT(AssetTwoSidedClipEffect)
    KORVANE_SPECIAL_ASSET_EFFECT(AssetMetalDecalEffect)
#undef KORVANE_SPECIAL_ASSET_EFFECT
    // The metal, morph, outline, vertex-colour, void, snow, solid-colour, reflection, terrain, vehicle and tree families.
#define KORVANE_FAMILY_EFFECT(Name) \
    if (name == #Name) return new Name();
    KORVANE_FAMILY_EFFECT(AssetMetalEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalClipEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalLODEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalMorphEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalSkinningRegEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalSkinningTexEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalStaticClipEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalStaticEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalStaticLODEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalTwoMaterialEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalVclEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalSkinnedAtlasEffect)
    KORVANE_FAMILY_EFFECT(AssetMetalSkinnedAtlasIdleEffect)
    KORVANE_FAMILY_EFFECT(AssetMorphEffect)
    KORVANE_FAMILY_EFFECT(AssetOutlineEffect)
    KORVANE_FAMILY_EFFECT(AssetVertexColorEffect)
    KORVANE_FAMILY_EFFECT(AssetVertexColorEmissiveEffect)
    KORVANE_FAMILY_EFFECT(AssetVoidEffect)
    KORVANE_FAMILY_EFFECT(AssetSnowEffect)
    KORVANE_FAMILY_EFFECT(AssetSolidColorEffect)
    KORVANE_FAMILY_EFFECT(AssetReflectionEffect)
    KORVANE_FAMILY_EFFECT(AssetTerrainEffect)
    KORVANE_FAMILY_EFFECT(AssetTerrainStaticEffect)
    KORVANE_FAMILY_EFFECT(AssetTerrainMaterialStaticEffect)
    KORVANE_FAMILY_EFFECT(AssetVehicleEffect)
    KORVANE_FAMILY_EFFECT(AssetVehicleTransparentEffect)
    KORVANE_FAMILY_EFFECT(AssetVehicleMaskEffect)
    KORVANE_FAMILY_EFFECT(AssetTreeEffect)
    KORVANE_FAMILY_EFFECT(AssetTreeFalloffEffect)
#undef KORVANE_FAMILY_EFFECT
    // The terrain's chunks and decals.
    // The morphological anti-aliasing effects.
    if (name == AntiAliasingPostEffect::kName) return new AntiAliasingPostEffect();
    if (name == SMAntiAliasingXbox::kName) return new SMAntiAliasingXbox();
    if (name == ParticleSMAntiAliasing::kName) return new ParticleSMAntiAliasing();
    if (name == TerrainMaterialBlendingEffect::kName) return new TerrainMaterialBlendingEffect();
    if (name == TerrainMaterialBlendingTextureBatchEffect::kName)
        return new TerrainMaterialBlendingTextureBatchEffect();
    if (name == TerrainMaterialBlendingDetailEffect::kName) return new TerrainMaterialBlendingDetailEffect();
    if (name == TerrainMaterialBlendingDetailTextureBatchEffect::kName) {
        return new TerrainMaterialBlendingDetailTextureBatchEffect();
    }
    if (name == TerrainMaterialDistanceEffect::kName) return new TerrainMaterialDistanceEffect();
    if (name == TerrainMaterialDistanceBasicEffect::kName) return new TerrainMaterialDistanceBasicEffect();
    if (name == TerrainDecalStandardEffect::kName) return new TerrainDecalStandardEffect();
#define KORVANE_TERRAIN_DECAL_EFFECT(Name) \
    if (name == Name::kName) return new Name();
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalSnowEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalAdditiveEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalSubtractiveEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalEmissiveEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalIceEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalBumpEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalBumpMinEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalNormalTrailEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalRoadDebugEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalDiffuseNormalEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalDiffuseNormalOnAssetEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalDiffuseNormalTerrainToneEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalNormalSubtractiveEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalVectorDisplacementEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalAddVectorDisplacementEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalDiffuseNormalTrailEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalRopeEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalTrailBeamEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalTrailBeamTexturedEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalTrailBeamColorVarianceEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalEmissiveFluidEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalRefractionEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalRefractionDisplacementEffect)
    KORVANE_TERRAIN_DECAL_EFFECT(TerrainDecalWaterEffect)
#undef KORVANE_TERRAIN_DECAL_EFFECT
    if (name == TerrainBatchEffect::kName) return new TerrainBatchEffect();
    if (name == TerrainShadowBlur::kName) return new TerrainShadowBlur();
    if (name == FoliageEffect::kName) return new FoliageEffect();
    if (name == AOCubeEffect::kName) return new AOCubeEffect();
    if (name == SkyDomeEffect::kName) return new SkyDomeEffect();
    if (name == SkyBoxEffect::kName) return new SkyBoxEffect();
    if (name == CloudEffect::kName) return new CloudEffect();
    if (name == CloudLayerEffect::kName) return new CloudLayerEffect();
    if (name == SunEffect::kName) return new SunEffect();
    if (name == SeaWaterLevelEffect::kName) return new SeaWaterLevelEffect();
    return new PlaceholderEffect(name);
}

template <size_t N>
void registerList(const char* const (&names)[N]) {
    for (const char* name : names) gfx::Register(makeEffect(name));
}

std::mutex& reportedLock() {
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& reported() {
    static std::set<std::string> names;
    return names;
}

// Once per process and name.
bool firstTimeFor(const std::string& name) {
    std::lock_guard<std::mutex> guard(reportedLock());
    return reported().insert(name).second;
}
}  // namespace

void PlaceholderEffect::DefineTechniques() {
    if (firstTimeFor(name_)) {
        LOG_WARNING(Log::GFX, "the effect \"" + name_ + "\" is not part of this build; it offers no technique");
    }
}

bool PlaceholderEffect::isReported(const std::string& name) {
    std::lock_guard<std::mutex> guard(reportedLock());
    return reported().count(name) > 0;
}

void Korvane::registerBasicEffects() { registerList(kBasicSet); }

void Korvane::registerGameDeferredEffects() {
    gfx::Register(makeEffect(kTerrainFirst));
    registerBasicEffects();
    registerList(kDeferredSet);
}

void Korvane::registerGameForwardEffects() {
    gfx::Register(makeEffect(kTerrainFirst));
    registerBasicEffects();
    registerList(kForwardSet);
}

void Korvane::registerAllEffects() {
    registerBasicEffects();
    registerList(kAllFurther);
}
