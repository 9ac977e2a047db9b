// The effect sets the program registers before the engine's graphics start:
// the basic, the game's deferred and forward sets, and all effects. One table
// says which sets each effect belongs to; each call makes one instance of
// every effect of its set, in the table's order, and the registry keeps the
// first instance of a name and drops later ones.
#include <mutex>
#include <set>
#include <string>

#include "Kernel/Log.h"
#include "Renderer/EffectRegistry.h"
#include "Korvane/Korvane.h"
#include "Graphics/gfx/techniques/assets/AOCubeTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetBoundGlowTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetCustomColorTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetShieldPowerupEffects.h"
#include "Graphics/gfx/techniques/assets/AssetSimpleColorEffects.h"
#include "Graphics/gfx/techniques/assets/ImpactDecalEffects.h"
#include "Graphics/gfx/techniques/assets/AssetEmissiveTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetGlassTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetIceIconLodTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetMetalEffects.h"
#include "Graphics/gfx/techniques/assets/AssetMorphTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetReflectionTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetTerrainTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetTreeTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetVehicleTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetVertexColorTechniques.h"
#include "Graphics/gfx/techniques/assets/AvatarAssetEffects.h"
#include "Graphics/gfx/techniques/assets/AvatarDullEffects.h"
#include "Graphics/gfx/techniques/assets/AvatarFamilyTechniques.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostEffect.h"
#include "Graphics/gfx/techniques/post/DepthTilePostEffects.h"
#include "Graphics/gfx/techniques/post/DepthOfField.h"
#include "Graphics/gfx/techniques/post/MotionBlurPostEffect.h"
#include "Graphics/gfx/techniques/post/SMAAPostEffects.h"
#include "Graphics/gfx/techniques/post/SSAmbientOcclusionPostEffect.h"
#include "Graphics/gfx/techniques/post/SmallPostEffects.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"
#include "Graphics/gfx/techniques/post/CameraShakePostEffects.h"
#include "Graphics/gfx/techniques/post/ImpactPostEffects.h"
#include "Graphics/gfx/techniques/post/PowerupVideoPostEffects.h"
#include "Graphics/gfx/techniques/post/UnderWaterPostEffects.h"
#include "Graphics/gfx/techniques/lights/LightEffects.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/PostFogRenderEffect.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"
#include "Graphics/gfx/techniques/post/LinearDepthPostEffect.h"
#include "GUI/ScaleformBackgroundPostEffect.h"
#include "Graphics/gfx/techniques/post/TextureCompressionEffect.h"
#include "Graphics/gfx/techniques/post/TextureMipMapEffect.h"
#include "Graphics/gfx/techniques/environment/CloudTechniques.h"
#include "Graphics/gfx/techniques/environment/SkyBoxTechnique.h"
#include "Graphics/gfx/techniques/environment/SkyDomeTechnique.h"
#include "Graphics/gfx/techniques/environment/SeaWaterTechniques.h"
#include "Graphics/gfx/techniques/environment/SunTechnique.h"
#include "Graphics/gfx/techniques/particles/ParticleEffects.h"
#include "Graphics/gfx/techniques/terrain/FoliageTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainBatchTechnique.h"
#include "Graphics/gfx/techniques/decals/TerrainDecalEffects.h"
#include "Graphics/gfx/techniques/decals/WaterDecalTechniques.h"
#include "Graphics/gfx/techniques/terrain/TerrainDecalTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingEffects.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialDistanceTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainShadowBlurTechnique.h"
#include "Korvane/PlaceholderEffect.h"

namespace {

// The sets an effect belongs to. The game's two sets begin with the kGameFirst effects, then the basic set, then
// their own; the whole set is the basic set and the kWhole effects.
enum EffectSet : unsigned {
    // Each set is one bit, so a row can be in several: kDeferred | kForward | kWhole is 2 + 4 + 8
    // = 14. The enum is unscoped over unsigned, so the OR is a plain unsigned that fits
    // EffectRow::sets without a cast. A kBasic row must carry no other bit, because the three
    // larger registration calls make a separate pass for the basic set and a second matching pass
    // would build the effect twice. The table keeps to this.
    kBasic = 1u << 0,
    // Tested only in the last pass of registerGameDeferredEffects. A row with this bit alone, such
    // as AssetPowerupEffect, is in neither the forward set nor the whole set.
    kDeferred = 1u << 1,
    // Two rows carry this bit alone: AssetMetalAvatarAssetEffect and
    // AssetMetalAvatarAssetTransparentEffect. No row from AOCubeEffect to the end of the table has
    // it, so the forward set takes none of the lighting effects listed there.
    kForward = 1u << 2,
    // Not implied by the game's bits: TerrainDecalRopeEffect has both kDeferred and kForward but
    // not this one, so registerAllEffects does not make it. A new effect meant for all the sets
    // needs all three bits.
    kWhole = 1u << 3,
    // Being first in the table is not enough to come before the basic set, since the game's own
    // rows are taken in a later pass; this bit gives the row a pass of its own. One row has it,
    // TerrainMaterialBlendingEffect, at 16 + 8 = 24. Its 8 also puts it in the whole set, where it
    // follows the basic effects.
    kGameFirst = 1u << 4,
};

// One entry of the table, holding only what is needed to build an effect later. No effect object
// exists until registerSet calls make, so setting up the table runs no effect constructor.
struct EffectRow {
    // Points to the string literal the macro forms from the class name. A literal lives as long as
    // the program, so the row holds no copy and frees nothing.
    const char* name;
    // Returns a new object on each call. It is handed the row's name, but the makers from madeAs
    // ignore it, so changing the name in a row does not change which class is built.
    Effect* (*make)(const char* name);
    // An OR of EffectSet bits. A row with 0 here would compile and never be registered, because no
    // mask can overlap it.
    unsigned sets;
};

// A row whose effect is an instance of T, named as the class.
template <class T>
constexpr EffectRow madeAs(const char* name, unsigned sets) {
    // The lambda captures nothing, and that is what lets it convert to the plain function pointer
    // in the row; capturing the outer name would no longer compile. Each T gets its own lambda, so
    // the class is fixed at compile time. T must be constructible without arguments and its
    // pointer must convert to Effect*, or the row that names it fails to build.
    return {name, [](const char*) -> Effect* { return new T(); }, sets};
}

// Uses the one argument both as the type and, through #, as text, so the name and the class of a
// row cannot drift apart. KORVANE_EFFECT(SunEffect, kBasic) becomes madeAs<SunEffect>("SunEffect",
// kBasic).
#define KORVANE_EFFECT(Class, sets) madeAs<Class>(#Class, sets)

// In the order each set registers them; the deferred set keeps the order the game has always registered it in,
// which is the order its techniques take in their stages when the registry is already initialised.
const EffectRow kEffects[] = {
    // Before the basic set in the game's two sets.
    KORVANE_EFFECT(TerrainMaterialBlendingEffect, kGameFirst | kWhole),
    // The basic set: post effects, the sky and the sun.
    KORVANE_EFFECT(DefaultPostEffect, kBasic),
    KORVANE_EFFECT(SkyDomeEffect, kBasic),
    KORVANE_EFFECT(FogPostEffect, kBasic),
    KORVANE_EFFECT(PostParticleEffect, kBasic),
    KORVANE_EFFECT(ImpactRgbShiftPostEffect, kBasic),
    KORVANE_EFFECT(BloomPostEffect, kBasic),
    KORVANE_EFFECT(GrayPostEffect, kBasic),
    KORVANE_EFFECT(PostFogRenderEffect, kBasic),
    KORVANE_EFFECT(RefractiveParticlePostEffect, kBasic),
    KORVANE_EFFECT(DepthOfField, kBasic),
    KORVANE_EFFECT(MotionBlurPostEffect, kBasic),
    KORVANE_EFFECT(CamShutDownPostEffect, kBasic),
    KORVANE_EFFECT(UnderWaterPostEffect, kBasic),
    KORVANE_EFFECT(ImpactCamPostEffect, kBasic),
    KORVANE_EFFECT(ScaleformBackgroundPostEffect, kBasic),
    KORVANE_EFFECT(LinearDepthPostEffect, kBasic),
    KORVANE_EFFECT(SMAntiAliasingXbox, kBasic),
    KORVANE_EFFECT(ParticleSMAntiAliasing, kBasic),
    KORVANE_EFFECT(AssetVoidEffect, kBasic),
    KORVANE_EFFECT(AssetIconEffect, kBasic),
    KORVANE_EFFECT(CloudLayerEffect, kBasic),
    KORVANE_EFFECT(CloudEffect, kBasic),
    KORVANE_EFFECT(SunEffect, kBasic),
    KORVANE_EFFECT(SkyBoxEffect, kBasic),
    // Post effects and the depth reductions of the whole set.
    KORVANE_EFFECT(CameraShakePostEffect, kWhole),
    KORVANE_EFFECT(VideoPostEffect, kWhole),
    KORVANE_EFFECT(CameraFlashPostEffect, kWhole),
    KORVANE_EFFECT(GenerateDepthTilePostEffect, kWhole),
    KORVANE_EFFECT(DownscaleDepthPostEffect, kWhole),
    // The terrain's chunks.
    KORVANE_EFFECT(TerrainMaterialBlendingTextureBatchEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(TerrainMaterialDistanceEffect, kWhole),
    KORVANE_EFFECT(TerrainBatchEffect, kWhole),
    KORVANE_EFFECT(TerrainMaterialBlendingDetailEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainMaterialBlendingDetailTextureBatchEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainShadowBlur, kDeferred | kForward | kWhole),
    // The asset effects.
    KORVANE_EFFECT(AssetDefaultEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetGlassEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetTransparentEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetGlassNormalEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetGlassMorphEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetGlassNormalMorphEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetTreeEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetTreeFalloffEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetMetalClipEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetVehicleEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetVehicleTransparentEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetVehicleMaskEffect, kDeferred),
    KORVANE_EFFECT(AssetMetalEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetMetalLODEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetMetalStaticEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetMetalStaticLODEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetMetalStaticClipEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetMetalMorphEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetMetalVclEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetMetalAvatarAssetEffect, kForward),
    KORVANE_EFFECT(AssetMetalAvatarAssetTransparentEffect, kForward),
    KORVANE_EFFECT(AssetMetalSkinningRegEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetMetalSkinningTexEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(AssetMetalSkinnedAtlasEffect, kWhole),
    KORVANE_EFFECT(AssetMetalSkinnedAtlasIdleEffect, kWhole),
    KORVANE_EFFECT(AssetCustomColorEffect, kWhole),
    KORVANE_EFFECT(AssetPowerupEffect, kDeferred),
    KORVANE_EFFECT(AssetShieldEffect, kDeferred),
    KORVANE_EFFECT(AssetGlowEffect, kDeferred | kWhole),
    KORVANE_EFFECT(AssetEmissiveReflectionEffect, kWhole),
    KORVANE_EFFECT(AssetMorphEffect, kWhole),
    KORVANE_EFFECT(AssetLodEffect, kWhole),
    KORVANE_EFFECT(AssetDefaultStaticLightEffect, kWhole),
    KORVANE_EFFECT(AssetTerrainEffect, kWhole),
    KORVANE_EFFECT(AssetTerrainStaticEffect, kWhole),
    KORVANE_EFFECT(AssetTerrainMaterialStaticEffect, kWhole),
    KORVANE_EFFECT(AssetVertexColorEffect, kWhole),
    KORVANE_EFFECT(AssetVertexColorEmissiveEffect, kDeferred | kWhole),
    KORVANE_EFFECT(AssetSolidColorEffect, kWhole),
    KORVANE_EFFECT(AssetEmissiveFluidEffect, kWhole),
    KORVANE_EFFECT(AssetOutlineEffect, kWhole),
    KORVANE_EFFECT(AssetIceEffect, kWhole),
    KORVANE_EFFECT(AssetIceFullEffect, kWhole),
    KORVANE_EFFECT(AssetReflectionEffect, kWhole),
    KORVANE_EFFECT(AssetSnowEffect, kWhole),
    KORVANE_EFFECT(AssetEmissiveEffect, kDeferred | kWhole),
    KORVANE_EFFECT(AssetSimpleColorEffect, kWhole),
    KORVANE_EFFECT(AssetDummyEffect, kWhole),
    KORVANE_EFFECT(AssetEmissiveTransparentEffect, kDeferred),
    KORVANE_EFFECT(AssetEmissiveCustomColorEffect, kDeferred | kWhole),
    KORVANE_EFFECT(AssetEmissiveFullEffect, kWhole),
    KORVANE_EFFECT(AssetDullAvatarAssetEffect, kWhole),
    KORVANE_EFFECT(AssetDullAvatarAssetTransparentEffect, kWhole),
    KORVANE_EFFECT(AssetEmissiveVolumeTransparentEffect, kDeferred),
    KORVANE_EFFECT(AssetEmissiveTransparentMotionEffect, kDeferred),
    KORVANE_EFFECT(AssetEmissiveCameraAlignedEffect, kDeferred),
    KORVANE_EFFECT(AssetBoundEffect, kDeferred | kWhole),
    KORVANE_EFFECT(AssetShieldGlowEffect, kDeferred),
    KORVANE_EFFECT(AssetMetalDecalEffect, kDeferred | kForward),
    KORVANE_EFFECT(AssetMetalTwoMaterialEffect, kDeferred),
    KORVANE_EFFECT(ParticleEmissiveEffect, kDeferred | kForward),
    KORVANE_EFFECT(AssetTwoSidedEffect, kDeferred),
    KORVANE_EFFECT(AssetTwoSidedClipEffect, kDeferred),
    // The clean, dirty and dull avatar effects.
    KORVANE_EFFECT(AvatarHeadEffect, kWhole),
    KORVANE_EFFECT(AvatarBodyEffect, kWhole),
    KORVANE_EFFECT(AvatarShinyBodyEffect, kWhole),
    KORVANE_EFFECT(AvatarBodyTransparentEffect, kWhole),
    KORVANE_EFFECT(AvatarShinyBodyTransparentEffect, kWhole),
    KORVANE_EFFECT(AvatarDirtyHeadEffect, kWhole),
    KORVANE_EFFECT(AvatarDirtyBodyEffect, kWhole),
    KORVANE_EFFECT(AvatarDirtyShinyBodyEffect, kWhole),
    KORVANE_EFFECT(AvatarDirtyBodyTransparentEffect, kWhole),
    KORVANE_EFFECT(AvatarDirtyShinyBodyTransparentEffect, kWhole),
    KORVANE_EFFECT(AvatarHeadDullEffect, kWhole),
    KORVANE_EFFECT(AvatarBodyDullEffect, kWhole),
    KORVANE_EFFECT(AvatarShinyBodyDullEffect, kWhole),
    KORVANE_EFFECT(AvatarBodyTransparentDullEffect, kWhole),
    KORVANE_EFFECT(AvatarShinyBodyTransparentDullEffect, kWhole),
    // The texture jobs.
    KORVANE_EFFECT(TextureMipMapEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(TextureCompressionEffect, kWhole),
    // Decals on the terrain, the assets and the water.
    KORVANE_EFFECT(TerrainDecalRopeEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalBumpEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalAdditiveEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalSubtractiveEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalRoadDebugEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalStandardEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalNormalSubtractiveEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalNormalTrailEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalDiffuseNormalEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalDiffuseNormalTrailEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalDiffuseNormalTerrainToneEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalVectorDisplacementEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalAddVectorDisplacementEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalEmissiveEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalEmissiveFluidEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalRefractionEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalRefractionDisplacementEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalBumpMinEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalTrailBeamEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalTrailBeamColorVarianceEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalTrailBeamTexturedEffect, kDeferred | kForward),
    KORVANE_EFFECT(ImpactDecalEffect, kDeferred),
    KORVANE_EFFECT(ImpactDecalTextureEffect, kDeferred),
    KORVANE_EFFECT(TerrainDecalDiffuseNormalOnAssetEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalWaterEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalSnowEffect, kDeferred | kForward),
    KORVANE_EFFECT(TerrainDecalIceEffect, kDeferred | kForward),
    // The sea.
    KORVANE_EFFECT(SeaWaterLevelEffect, kDeferred | kForward | kWhole),
    // Particles and foliage.
    KORVANE_EFFECT(Particle2DEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(Particle2DIlluminationEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(Particle2DSharpGlow, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(Particle2DOrthoEffect, kWhole),
    KORVANE_EFFECT(Particle2DPostEffect, kWhole),
    KORVANE_EFFECT(ParticleSoftGlowEffect, kDeferred | kForward),
    KORVANE_EFFECT(Particle2DSharpGlowFlareEffect, kDeferred | kForward),
    KORVANE_EFFECT(Particle2DRefractedEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(Particle2DDiffuseEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(Particle2DHardEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(Particle2DFullscreenEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(Particle2DVolumeEffect, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(Particle2DFluidDust, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(ParticleDebris, kDeferred | kForward | kWhole),
    KORVANE_EFFECT(FoliageEffect, kDeferred | kForward | kWhole),
    // The ambient-occlusion field, the lights and the deferred post effects.
    KORVANE_EFFECT(AOCubeEffect, kDeferred | kWhole),
    KORVANE_EFFECT(DefaultLightingEffect, kDeferred | kWhole),
    KORVANE_EFFECT(DirectionalLightingEffect, kDeferred | kWhole),
    KORVANE_EFFECT(PointLightEffect, kDeferred | kWhole),
    KORVANE_EFFECT(SpotLightEffect, kDeferred | kWhole),
    KORVANE_EFFECT(CameraPointLightEffect, kDeferred | kWhole),
    KORVANE_EFFECT(AmbientLightEffect, kDeferred | kWhole),
    KORVANE_EFFECT(SpotLightConeEffect, kDeferred | kWhole),
    KORVANE_EFFECT(LightCullingEffect, kDeferred | kWhole),
    KORVANE_EFFECT(SpotLightShadowEffect, kDeferred | kWhole),
    KORVANE_EFFECT(HemisphereLightEffect, kDeferred | kWhole),
    KORVANE_EFFECT(AmbientBlobLightEffect, kDeferred | kWhole),
    KORVANE_EFFECT(LightConePostEffect, kDeferred | kWhole),
    KORVANE_EFFECT(LightPerformancePostEffect, kDeferred | kWhole),
    KORVANE_EFFECT(EdgeDetectionPostEffect, kDeferred),
    KORVANE_EFFECT(ShadowDebugLightingEffect, kDeferred),
    KORVANE_EFFECT(CylinderLightEffect, kDeferred),
    KORVANE_EFFECT(AmbientBlobCylinderLightEffect, kDeferred),
    KORVANE_EFFECT(VolumePointLightEffect, kDeferred | kWhole),
    KORVANE_EFFECT(LightProbeLightEffect, kDeferred | kWhole),
    KORVANE_EFFECT(AntiAliasingPostEffect, kDeferred),
    KORVANE_EFFECT(SSAmbientOcclusionPostEffect, kDeferred),
};

#undef KORVANE_EFFECT

// Scans the whole table and makes each effect whose bits overlap the mask. The callers pass one
// bit at a time because the number of passes decides the order: kBasic | kWhole in a single pass
// would take TerrainMaterialBlendingEffect, the first row, before the basic effects, while the two
// passes of registerAllEffects take it after them.
void registerSet(unsigned set) {
    for (const EffectRow& row : kEffects) {
        // With kForward (4), AssetGlassEffect has 14, and 14 & 4 is 4, so it is made;
        // AssetGlowEffect has 2 + 8 = 10, and 10 & 4 is 0, so it is skipped. The new pointer goes
        // straight to the registry and is not kept here. Nothing remembers earlier calls, so
        // repeating a set builds all of its effects again.
        if (row.sets & set) gfx::Register(row.make(row.name));
    }
}

// Guards the set returned by reported(). As a function-local static it is built on first use, so
// it is ready even if an effect defines its techniques while other globals are still being
// initialised.
std::mutex& reportedLock() {
    static std::mutex mutex;
    return mutex;
}

// The names already warned about. The reference is handed out without a lock, so a caller must
// hold reportedLock() for as long as it uses it. Both callers take the lock first, which also
// means the mutex is constructed before the set and destroyed after it at exit. Names are added
// but not removed, so the set grows by one entry per distinct name.
std::set<std::string>& reported() {
    static std::set<std::string> names;
    return names;
}

// Once per process and name.
bool firstTimeFor(const std::string& name) {
    // Makes the lookup and the insertion one step: of two threads that come with the same name,
    // exactly one gets true.
    std::lock_guard<std::mutex> guard(reportedLock());
    // insert reports in second whether the name was new. The first call with a name gives true and
    // later ones give false, with the set unchanged. The guard is released on return, so the
    // caller does its logging outside the lock.
    return reported().insert(name).second;
}
}  // namespace

// Adds no technique and only leaves a trace in the log. Several placeholders may share a name, or
// one may be asked again, and the log still gets a single line for it.
void PlaceholderEffect::DefineTechniques() {
    // The name is recorded before the warning is written, so another thread can see isReported
    // return true a moment before the line is in the log.
    if (firstTimeFor(name_)) {
        LOG_WARNING(Log::GFX, "the effect \"" + name_ + "\" is not part of this build; it offers no technique");
    }
}

// Only looks the name up and does not record it, so asking first does not suppress a later
// warning. It is false for a placeholder whose DefineTechniques has not run yet. The match is
// exact, including upper and lower case.
bool PlaceholderEffect::isReported(const std::string& name) {
    std::lock_guard<std::mutex> guard(reportedLock());
    return reported().count(name) > 0;
}

// Besides being a set of its own, this is a step in the three calls below, so a row added with
// kBasic reaches all four public calls without further bits.
void Korvane::registerBasicEffects() { registerSet(kBasic); }

// Three passes with the masks 16, 1 and 2. No row matches more than one of them, so each effect of
// the set is built once per call. Calling registerBasicEffects separately as well would build the
// basic effects a second time.
void Korvane::registerGameDeferredEffects() {
    // Has to stay ahead of the basic pass: moved below it, TerrainMaterialBlendingEffect would be
    // registered after the post effects and the sky.
    registerSet(kGameFirst);
    registerBasicEffects();
    registerSet(kDeferred);
}

// Differs from the deferred call in the last pass alone. The rows marked kDeferred | kForward,
// such as FoliageEffect, are built by both, so a program that makes both calls creates them twice,
// along with the basic effects.
void Korvane::registerGameForwardEffects() {
    registerSet(kGameFirst);
    registerBasicEffects();
    // Comes last so that the effects of the forward set follow the basic ones, in the order the
    // table lists them.
    registerSet(kForward);
}

// The whole set is what the table marks, not every row: AssetShieldEffect, marked kDeferred alone,
// is not built here. There is no kGameFirst pass either, as the one row with that bit also carries
// kWhole; adding such a pass would build it twice.
void Korvane::registerAllEffects() {
    registerBasicEffects();
    // TerrainMaterialBlendingEffect is the first one made in this pass, being the first row of the
    // table, so here it comes right after SkyBoxEffect, the last of the basic rows.
    registerSet(kWhole);
}
