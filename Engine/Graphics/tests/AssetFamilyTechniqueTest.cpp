// The custom-colour, static-light, emissive, glass, ice, icon, LOD,
// out-of-bounds and glow asset families on the reference device: what each
// effect registers (key text, class, stage, pass, shader technique), and the
// values each technique hands its shader per frame and per chunk.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Point2D.h"
#include "Kernel/Point4D.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/MaterialConfig.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/ShaderAccess.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/tests/GlTechniqueSupport.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/OutOfBoundsBounce.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/SceneRenderJob.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/StaticLitObject.h"
#include "Graphics/gfx/techniques/assets/AssetBoundGlowTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetCustomColorTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetEmissiveTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"
#include "Graphics/gfx/techniques/assets/AssetGlassTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetIceIconLodTechniques.h"
#include "Graphics/SpectatorListener.h"
#include "Graphics/gfx/techniques/assets/AssetMetalEffects.h"
#include "Graphics/gfx/techniques/assets/AssetMetalSkinnedAtlasTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetMetalTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetMorphTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetReflectionTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetSimpleColorEffects.h"
#include "Graphics/gfx/techniques/assets/AssetTerrainMaterialDistanceTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetTerrainTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetTreeTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetVehicleTechniques.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetVertexColorTechniques.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Width and height of the renderer's surface. The glow test expects this number in Timer.z and the
// see-through glass test in ScreenSize.x, so both follow a change made here.
constexpr int kSize = 32;

// Climbs two folders from the directory that the build passes in as a string macro. SetUp appends
// the media folder to the result, so the path carries no trailing slash.
std::string sourceRoot() { return std::string(TARVISK_TEST_SOURCE_DIR) + "/../.."; }

// Each instantiation has the signature of Row::is, so a table row can carry its class check as a
// plain function pointer. dynamic_cast gives null for a null technique and for an unrelated class,
// and both read as false; a class derived from T passes.
template <typename T>
bool isA(Technique* t) {
    return dynamic_cast<T*>(t) != nullptr;
}

// One registration of an effect: where its key leads and what it loads.
struct Row {
    // Goes to makeFamilyEffect, which matches it letter for letter, and is compared with what the
    // effect's GetName reports.
    const char* effect;
    // The text gfx::GetTechnique is asked for. It looks like a constructor call but serves only as
    // a name; rows keep the spacing each key has, such as the blank after the bracket in
    // "AssetIceTechnique( TS_STAGE_7)".
    const char* key;
    // Filled with an isA instantiation, so that the row also fixes the class behind the key and
    // not just that something is registered there.
    bool (*is)(Technique*);
    // What getTechniqueStage must return. It cannot be read off the key: "AssetIceTechnique(
    // TS_STAGE_7)" is expected at 10 and the emissive reflection key, which names TS_STAGE_7 too,
    // at 11.
    int stage;
    // The candidate list of the effect in which the technique must appear. One key may serve two
    // types: the transparent emissive effect has the same key once as forward and once as
    // deferred.
    Effect::TechniqueType type;
    // The effect file's name without folder and extension; the test adds both ends before it
    // searches the path.
    const char* file;
    // The technique inside the effect file. Several keys may load the same one, as the plain and
    // the idle crowd both load MetalSkinningAtlasEffect.
    const char* technique;
};

// The rows may stand in any order, because the test makes a row's effect before it looks up the
// row's key. One effect takes as many rows as it has techniques to check, and a key shared by
// several effects, such as "AssetDepthTechnique(false, false)", is repeated under each so that
// every effect is shown to offer it. A row checks that a technique is offered, not that it is the
// one selected.
const Row kRows[] = {
    // Custom colour and static light.
    {"AssetCustomColorEffect", "AssetCustomColorTechnique(TS_STAGE_6)", isA<AssetCustomColorTechnique>, 10,
     Effect::TT_FORWARD, "Assets", "CustomColorEffect"},
    {"AssetCustomColorEffect", "AssetCustomColorDeferredTechnique(TS_STAGE_6)", isA<AssetCustomColorDeferredTechnique>,
     10, Effect::TT_DEFERRED, "AssetsDeferred", "CustomColorDeferredEffect"},
    {"AssetDefaultStaticLightEffect", "AssetDefaultStaticLightTechnique", isA<AssetDefaultStaticLightTechnique>, 14,
     Effect::TT_FORWARD, "Assets", "BasicStaticLightEffect"},
    {"AssetDefaultStaticLightEffect", "AssetDepthTechnique(true, false)", isA<AssetDepthTechnique>, 10,
     Effect::TT_SHADOW_DEPTH, "AssetsDepth", "AssetDepth"},
    // Emissive.
    {"AssetEmissiveEffect", "AssetEmissiveTechnique(false, TS_STAGE_5, false, false, false, false)",
     isA<AssetEmissiveTechnique>, 9, Effect::TT_FORWARD, "Assets", "EmissiveEffect"},
    {"AssetEmissiveEffect", "AssetEmissiveDeferredTechnique( TS_STAGE_5, false)", isA<AssetEmissiveDeferredTechnique>,
     9, Effect::TT_DEFERRED, "AssetsDeferred", "EmissiveDeferredEffect"},
    {"AssetEmissiveFullEffect", "AssetEmissiveTechnique(false, TS_STAGE_5, false, false, false, false)",
     isA<AssetEmissiveTechnique>, 9, Effect::TT_FORWARD, "Assets", "EmissiveEffect"},
    {"AssetEmissiveFullEffect", "AssetEmissiveDeferredTechnique( TS_STAGE_5, false)",
     isA<AssetEmissiveDeferredTechnique>, 9, Effect::TT_DEFERRED, "AssetsDeferred", "EmissiveDeferredEffect"},
    {"AssetEmissiveFullEffect", "AssetDepthTechnique(false, false)", isA<AssetDepthTechnique>, 10,
     Effect::TT_SHADOW_DEPTH, "AssetsDepth", "AssetStaticDepth"},
    {"AssetEmissiveCustomColorEffect", "AssetEmissiveTechnique(false, TS_STAGE_6, false, false, false, false)",
     isA<AssetEmissiveTechnique>, 10, Effect::TT_FORWARD, "Assets", "EmissiveEffect"},
    {"AssetEmissiveCustomColorEffect", "AssetEmissiveDeferredTechnique( TS_STAGE_6, true)",
     isA<AssetEmissiveDeferredTechnique>, 10, Effect::TT_DEFERRED, "AssetsDeferred",
     "EmissiveCustomColorDeferredEffect"},
    {"AssetEmissiveReflectionEffect", "AssetEmissiveDeferredReflectionTechnique(TS_STAGE_7)",
     isA<AssetEmissiveDeferredReflectionTechnique>, 11, Effect::TT_DEFERRED_REFLECTION, "AssetsDeferred",
     "EmissiveDeferredReflectionEffect"},
    {"AssetEmissiveTransparentEffect",
     "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, false, false, false, false)",
     isA<AssetEmissiveTechnique>, 27, Effect::TT_FORWARD, "Assets", "EmissiveTransparentEffect"},
    {"AssetEmissiveTransparentEffect",
     "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, false, false, false, false)",
     isA<AssetEmissiveTechnique>, 27, Effect::TT_DEFERRED, "Assets", "EmissiveTransparentEffect"},
    {"AssetEmissiveTransparentMotionEffect",
     "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, false, false, true, false)", isA<AssetEmissiveTechnique>,
     27, Effect::TT_DEFERRED, "Assets", "EmissiveTransparentMotionEffect"},
    {"AssetEmissiveVolumeTransparentEffect",
     "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, true, true, false, false)", isA<AssetEmissiveTechnique>,
     27, Effect::TT_FORWARD, "Assets", "EmissiveTransparentCustomColorVolumeEffect"},
    {"AssetEmissiveCameraAlignedEffect",
     "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, false, false, false, true)", isA<AssetEmissiveTechnique>,
     27, Effect::TT_FORWARD, "Assets", "EmissiveTransparentCameraAlignedEffect"},
    {"AssetEmissiveFluidEffect", "AssetEmissiveFluidTechnique( TS_STAGE_6)", isA<AssetEmissiveFluidTechnique>, 11,
     Effect::TT_FORWARD, "SpecialAssets", "AssetEmissiveFluidEffect"},
    // Glass.
    {"AssetGlassEffect", "AssetGlassTechnique(false, false, false, TS_STAGE_10)", isA<AssetGlassTechnique>, 15,
     Effect::TT_FORWARD, "Assets", "GlassEffect"},
    {"AssetGlassEffect", "AssetGlassDeferredTechnique(true, false, false, TS_PREFOG)", isA<AssetGlassDeferredTechnique>,
     26, Effect::TT_DEFERRED, "AssetsDeferred", "GlassNormalDeferredEffect"},
    {"AssetGlassMorphEffect", "AssetGlassTechnique(false, false, true, TS_STAGE_9)", isA<AssetGlassTechnique>, 14,
     Effect::TT_FORWARD, "Assets", "GlassMorphEffect"},
    {"AssetGlassMorphEffect", "AssetGlassLowTechnique(false, false, true, TS_STAGE_9)", isA<AssetGlassLowTechnique>, 14,
     Effect::TT_FORWARD, "AssetsLow", "GlassMorphLowEffect"},
    {"AssetGlassMorphEffect", "AssetGlassDeferredTechnique(false, false, true, TS_STAGE_9)",
     isA<AssetGlassDeferredTechnique>, 14, Effect::TT_DEFERRED, "AssetsDeferred", "GlassMorphDeferredEffect"},
    {"AssetGlassNormalEffect", "AssetGlassTechnique(true, false, false, TS_STAGE_10)", isA<AssetGlassTechnique>, 15,
     Effect::TT_FORWARD, "Assets", "GlassNormalEffect"},
    {"AssetGlassNormalEffect", "AssetGlassLowTechnique(true, false, false, TS_STAGE_10)", isA<AssetGlassLowTechnique>,
     15, Effect::TT_FORWARD, "AssetsLow", "GlassNormalLowEffect"},
    {"AssetGlassNormalEffect", "AssetGlassDeferredTechnique(true, false, false, TS_PREFOG)",
     isA<AssetGlassDeferredTechnique>, 26, Effect::TT_DEFERRED, "AssetsDeferred", "GlassNormalDeferredEffect"},
    {"AssetGlassNormalMorphEffect", "AssetGlassTechnique(true, false, true, TS_STAGE_10)", isA<AssetGlassTechnique>, 15,
     Effect::TT_FORWARD, "Assets", "GlassNormalMorphEffect"},
    {"AssetGlassNormalMorphEffect", "AssetGlassLowTechnique(true, false, true, TS_STAGE_10)",
     isA<AssetGlassLowTechnique>, 15, Effect::TT_FORWARD, "AssetsLow", "GlassNormalMorphLowEffect"},
    {"AssetGlassNormalMorphEffect", "AssetGlassDeferredTechnique(true, false, true, TS_PREFOG)",
     isA<AssetGlassDeferredTechnique>, 26, Effect::TT_DEFERRED, "AssetsDeferred", "GlassNormalMorphDeferredEffect"},
    {"AssetTransparentEffect", "AssetGlassTechnique(false, true, false, TS_POSTFOG_PARTICLE_STAGE)",
     isA<AssetGlassTechnique>, 29, Effect::TT_FORWARD, "Assets", "GlassTransparentEffect"},
    {"AssetTransparentEffect", "AssetGlassDeferredTechnique(false, true, false, TS_POSTFOG_PARTICLE_STAGE)",
     isA<AssetGlassDeferredTechnique>, 29, Effect::TT_DEFERRED, "AssetsDeferred",
     "GlassNormalParticleBlendDeferredEffect"},
    {"AssetTransparentEffect", "AssetGlassLowTechnique(false, true, false, TS_STAGE_10)", isA<AssetGlassLowTechnique>,
     29, Effect::TT_FORWARD, "AssetsLow", "GlassTransparentLowEffect"},
    // Ice and LOD.
    {"AssetIceEffect", "AssetIceTechnique( TS_STAGE_7)", isA<AssetIceTechnique>, 10, Effect::TT_FORWARD,
     "SpecialAssets", "AssetIceEffect"},
    {"AssetIceEffect", "AssetIceDeferredTechnique( TS_STAGE_7)", isA<AssetIceDeferredTechnique>, 10,
     Effect::TT_DEFERRED, "SpecialAssetsDeferred", "AssetIceEffect"},
    {"AssetIceFullEffect", "AssetDepthTechnique(false, false)", isA<AssetDepthTechnique>, 10, Effect::TT_SHADOW_DEPTH,
     "AssetsDepth", "AssetStaticDepth"},
    {"AssetLodEffect", AssetLodEffect::kForwardKey, isA<AssetLodTechnique>, 14, Effect::TT_FORWARD, "Assets",
     "LODEffect"},
    {"AssetLodEffect", "AssetLodTechnique(true)", isA<AssetLodTechnique>, 14, Effect::TT_ENVIRONMENT, "Assets",
     "LODClipEffect"},
    {"AssetLodEffect", "AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6)", isA<AssetDefaultLowTechnique>, 10,
     Effect::TT_FORWARD, "AssetsLow", "BasicEffectLow"},
    // Out of bounds and glow.
    {"AssetBoundEffect", "AssetBoundTechnique()", isA<AssetBoundTechnique>, 29, Effect::TT_FORWARD, "SpecialAssets",
     "OutOfBoundEffect"},
    {"AssetGlowEffect", "AssetGlowTechnique(TS_REFRACTIVE_PARTICLE_STAGE)", isA<AssetGlowTechnique>, 31,
     Effect::TT_DEFERRED, "SpecialAssets", "AssetGlowEffect"},
    // Terrain assets and terrain materials, offered by class name.
    {"AssetTerrainEffect", "AssetTerrainTechnique", isA<AssetTerrainTechnique>, 10, Effect::TT_FORWARD, "Terrain",
     "TerrainAsset"},
    {"AssetTerrainEffect", "AssetTerrainNormalTechnique", isA<AssetTerrainNormalTechnique>, 10, Effect::TT_FORWARD,
     "Terrain", "AssetTerrainNormal"},
    {"AssetTerrainEffect", "AssetTerrainStaticTechnique", isA<AssetTerrainStaticTechnique>, 10, Effect::TT_FORWARD,
     "Terrain", "StaticTerrainAsset"},
    {"AssetTerrainEffect", "AssetDepthTechnique(false, false)", isA<AssetDepthTechnique>, 10, Effect::TT_SHADOW_DEPTH,
     "AssetsDepth", "AssetStaticDepth"},
    {"AssetTerrainStaticEffect", "AssetTerrainNormalStaticTechnique", isA<AssetTerrainNormalStaticTechnique>, 10,
     Effect::TT_FORWARD, "Terrain", "AssetTerrainNormalStatic"},
    {"AssetTerrainStaticEffect", "AssetTerrainStaticTechnique", isA<AssetTerrainStaticTechnique>, 10,
     Effect::TT_ENVIRONMENT, "Terrain", "StaticTerrainAsset"},
    {"AssetTerrainStaticEffect", "AssetTerrainNormalStaticTechnique", isA<AssetTerrainNormalStaticTechnique>, 10,
     Effect::TT_ENVIRONMENT, "Terrain", "AssetTerrainNormalStatic"},
    {"AssetTerrainStaticEffect", "AssetDepthTechnique(true, false)", isA<AssetDepthTechnique>, 10,
     Effect::TT_SHADOW_DEPTH, "AssetsDepth", "AssetDepth"},
    {"AssetTerrainMaterialStaticEffect", "AssetTerrainMaterialStaticTechnique",
     isA<AssetTerrainMaterialStaticTechnique>, 10, Effect::TT_FORWARD, "TerrainMaterialBlending",
     "TerrainAssetStaticBasic"},
    {"AssetTerrainMaterialStaticEffect", "AssetTerrainMaterialTechnique", isA<AssetTerrainMaterialTechnique>, 10,
     Effect::TT_FORWARD, "TerrainMaterialBlending", "TerrainAssetNormalBasic"},
    {"AssetTerrainMaterialStaticEffect", "AssetTerrainMaterialReflectionTechnique",
     isA<AssetTerrainMaterialReflectionTechnique>, 10, Effect::TT_ENVIRONMENT, "TerrainMaterialBlending",
     "TerrainAssetStaticClip"},
    // Trees.
    {"AssetTreeEffect", "AssetTreeTechnique(false)", isA<AssetTreeTechnique>, 11, Effect::TT_FORWARD, "Assets",
     "TreeEffect"},
    {"AssetTreeEffect", "AssetTreeLowTechnique(false)", isA<AssetTreeLowTechnique>, 11, Effect::TT_FORWARD, "AssetsLow",
     "TreeLowEffect"},
    {"AssetTreeEffect", "AssetTreeDeferredTechnique()", isA<AssetTreeDeferredTechnique>, 11, Effect::TT_DEFERRED,
     "AssetsDeferred", "AssetTreeDeferredEffect"},
    {"AssetTreeEffect", "AssetLodTechnique(true)", isA<AssetLodTechnique>, 14, Effect::TT_ENVIRONMENT, "Assets",
     "LODClipEffect"},
    {"AssetTreeEffect", "AssetTreeDepthTechnique", isA<AssetTreeDepthTechnique>, 11, Effect::TT_SHADOW_DEPTH,
     "AssetsDepth", "AssetTreeDepth"},
    {"AssetTreeFalloffEffect", "AssetTreeTechnique(true)", isA<AssetTreeTechnique>, 11, Effect::TT_FORWARD, "Assets",
     "TreeFalloffEffect"},
    {"AssetTreeFalloffEffect", "AssetTreeLowTechnique(true)", isA<AssetTreeLowTechnique>, 11, Effect::TT_FORWARD,
     "AssetsLow", "TreeFalloffLowEffect"},
    {"AssetTreeFalloffEffect", "AssetTreeDepthTechnique", isA<AssetTreeDepthTechnique>, 11, Effect::TT_SHADOW_DEPTH,
     "AssetsDepth", "AssetTreeDepth"},
    // Vehicles.
    {"AssetVehicleEffect", "AssetVehicleTechnique(QS_MEDIUM,false, TS_STAGE_9)", isA<AssetVehicleTechnique>, 14,
     Effect::TT_FORWARD, "Assets", "VehicleEffect"},
    {"AssetVehicleEffect", "AssetVehicleDeferredTechnique( false, false, false, true,  false, false )",
     isA<AssetVehicleDeferredTechnique>, 13, Effect::TT_DEFERRED, "AssetsDeferred", "AssetVehicleMorphDeferredEffect"},
    {"AssetVehicleEffect", "AssetMorphDepthTechnique", isA<AssetMorphDepthTechnique>, 10, Effect::TT_SHADOW_DEPTH,
     "AssetsDepth", "AssetMorphDepth"},
    {"AssetVehicleMaskEffect", "AssetVehicleTechnique(QS_MEDIUM,false, TS_STAGE_9)", isA<AssetVehicleTechnique>, 14,
     Effect::TT_FORWARD, "Assets", "VehicleEffect"},
    {"AssetVehicleMaskEffect", "AssetVehicleMaskDeferredTechnique( false, false, false, true,  false, false )",
     isA<AssetVehicleMaskDeferredTechnique>, 13, Effect::TT_DEFERRED, "AssetsDeferred",
     "AssetVehicleMaskDeferredEffect"},
    {"AssetVehicleTransparentEffect", "AssetVehicleLowTechnique(QS_LOW, false, TS_STAGE_9)",
     isA<AssetVehicleLowTechnique>, 14, Effect::TT_FORWARD, "AssetsLow", "VehicleLowTransparentEffect"},
    {"AssetVehicleTransparentEffect", "AssetVehicleTechnique(QS_MEDIUM, true, TS_POSTFOG)", isA<AssetVehicleTechnique>,
     27, Effect::TT_FORWARD, "Assets", "VehicleTransparentEffect"},
    {"AssetVehicleTransparentEffect", "AssetVehicleDeferredTechnique( false, false, false, true,  false, true )",
     isA<AssetVehicleDeferredTechnique>, 13, Effect::TT_DEFERRED, "AssetsDeferred",
     "AssetVehicleTransparentMorphDeferredEffect"},
    {"AssetVehicleTransparentEffect", "AssetMorphAlphaDepthTechnique", isA<AssetMorphAlphaDepthTechnique>, 10,
     Effect::TT_SHADOW_DEPTH, "AssetsDepth", "AssetMorphAlphaDepth"},
    // Crowds, offered by class name.
    {"AssetMetalSkinnedAtlasEffect", "AssetMetalSkinnedAtlasTechnique", isA<AssetMetalSkinnedAtlasTechnique>, 12,
     Effect::TT_FORWARD, "Assets", "MetalSkinningAtlasEffect"},
    {"AssetMetalSkinnedAtlasEffect", "AssetMetalSkinnedAtlasDeferredTechnique",
     isA<AssetMetalSkinnedAtlasDeferredTechnique>, 12, Effect::TT_DEFERRED, "AssetsDeferred",
     "AssetSkinningAtlasDeferredEffect"},
    {"AssetMetalSkinnedAtlasEffect", "AssetDepthSkinningAtlasTechnique", isA<AssetDepthSkinningAtlasTechnique>, 12,
     Effect::TT_SHADOW_DEPTH, "AssetsDepth", "AssetSkinningAtlasDepth"},
    {"AssetMetalSkinnedAtlasIdleEffect", "AssetMetalSkinnedAtlasIdleTechnique",
     isA<AssetMetalSkinnedAtlasIdleTechnique>, 12, Effect::TT_FORWARD, "Assets", "MetalSkinningAtlasEffect"},
    {"AssetMetalSkinnedAtlasIdleEffect", "AssetMetalSkinnedAtlasIdleDeferredTechnique",
     isA<AssetMetalSkinnedAtlasIdleDeferredTechnique>, 12, Effect::TT_DEFERRED, "AssetsDeferred",
     "AssetSkinningAtlasDeferredEffect"},
    {"AssetMetalSkinnedAtlasIdleEffect", "AssetDepthSkinningAtlasIdleTechnique",
     isA<AssetDepthSkinningAtlasIdleTechnique>, 12, Effect::TT_SHADOW_DEPTH, "AssetsDepth", "AssetSkinningAtlasDepth"},
};

// Builds an effect from its class name and returns it without calling Init, so the caller chooses
// the quality; null means the name is not in the list. The caller owns the result: effect() hands
// it to the registry, while other tests wrap it in a unique_ptr to have a low and a medium object
// of the same class side by side.
Effect* makeFamilyEffect(const std::string& name) {
// The macro compares the name with the class's own spelling and constructs that very class, so
// text and type cannot drift apart. An effect used by a test or a table row needs a line in this
// list.
#define FAMILY_EFFECT(Name) \
    if (name == #Name) return new Name();
    FAMILY_EFFECT(AssetCustomColorEffect)
    FAMILY_EFFECT(AssetDefaultStaticLightEffect)
    FAMILY_EFFECT(AssetEmissiveEffect)
    FAMILY_EFFECT(AssetEmissiveFullEffect)
    FAMILY_EFFECT(AssetEmissiveCustomColorEffect)
    FAMILY_EFFECT(AssetEmissiveReflectionEffect)
    FAMILY_EFFECT(AssetEmissiveTransparentEffect)
    FAMILY_EFFECT(AssetEmissiveTransparentMotionEffect)
    FAMILY_EFFECT(AssetEmissiveVolumeTransparentEffect)
    FAMILY_EFFECT(AssetEmissiveCameraAlignedEffect)
    FAMILY_EFFECT(AssetEmissiveFluidEffect)
    FAMILY_EFFECT(AssetGlassEffect)
    FAMILY_EFFECT(AssetGlassMorphEffect)
    FAMILY_EFFECT(AssetGlassNormalEffect)
    FAMILY_EFFECT(AssetGlassNormalMorphEffect)
    FAMILY_EFFECT(AssetTransparentEffect)
    FAMILY_EFFECT(AssetIceEffect)
    FAMILY_EFFECT(AssetIceFullEffect)
    FAMILY_EFFECT(AssetIconEffect)
    FAMILY_EFFECT(AssetLodEffect)
    FAMILY_EFFECT(AssetBoundEffect)
    FAMILY_EFFECT(AssetGlowEffect)
    FAMILY_EFFECT(AssetMetalEffect)
    FAMILY_EFFECT(AssetMetalClipEffect)
    FAMILY_EFFECT(AssetMetalLODEffect)
    FAMILY_EFFECT(AssetMetalMorphEffect)
    FAMILY_EFFECT(AssetMetalSkinningRegEffect)
    FAMILY_EFFECT(AssetMetalSkinningTexEffect)
    FAMILY_EFFECT(AssetMetalStaticClipEffect)
    FAMILY_EFFECT(AssetMetalStaticEffect)
    FAMILY_EFFECT(AssetMetalStaticLODEffect)
    FAMILY_EFFECT(AssetMetalTwoMaterialEffect)
    FAMILY_EFFECT(AssetMetalVclEffect)
    FAMILY_EFFECT(AssetMetalSkinnedAtlasEffect)
    FAMILY_EFFECT(AssetTerrainEffect)
    FAMILY_EFFECT(AssetTreeEffect)
    FAMILY_EFFECT(AssetTreeFalloffEffect)
    FAMILY_EFFECT(AssetVehicleEffect)
    FAMILY_EFFECT(AssetVehicleTransparentEffect)
    FAMILY_EFFECT(AssetVehicleMaskEffect)
    FAMILY_EFFECT(AssetTerrainStaticEffect)
    FAMILY_EFFECT(AssetTerrainMaterialStaticEffect)
    FAMILY_EFFECT(AssetMetalSkinnedAtlasIdleEffect)
    FAMILY_EFFECT(AssetMetalDecalEffect)
    FAMILY_EFFECT(AssetMorphEffect)
    FAMILY_EFFECT(AssetOutlineEffect)
    FAMILY_EFFECT(AssetVertexColorEffect)
    FAMILY_EFFECT(AssetVertexColorEmissiveEffect)
    FAMILY_EFFECT(AssetVoidEffect)
    FAMILY_EFFECT(AssetSnowEffect)
    FAMILY_EFFECT(AssetSolidColorEffect)
    FAMILY_EFFECT(AssetReflectionEffect)
#undef FAMILY_EFFECT
    return nullptr;
}

// A lit object with (or without) baked lighting, as a mesh instance is one.
class BakedObject : public StaticLitObject {
public:
    // The tests use the object only as a source of baked light, so there is no handle to give.
    LitObjectHandle* getLitObjectHandle() const override { return nullptr; }
    // Returns whatever the test last put into light_. A null buffer means an object without baked
    // light, and by switching the field between draws a test reaches both branches with the same
    // object and the same parameters.
    ref_ptr<VertexBuffer> getStaticLightingBuffer() const override { return light_; }
    ref_ptr<VertexBuffer> light_;
};

// A chunk that holds its buffers (a chunk itself does not).
struct OwnedChunk {
    // The chunk is given raw pointers to the two buffers, so these references are what keeps them
    // alive. To let the buffers go, every copy of this struct has to drop them, including one
    // stored in the fixture's chunks_.
    ref_ptr<VertexBuffer> vertices;
    ref_ptr<IndexBuffer> indices;
    ref_ptr<GeoChunk> chunk;
};

// Each test gets its own engine and renderer at medium quality. The helpers form one path:
// effect() makes and registers an effect, selected() picks its technique for a type, loaded()
// gives that technique its shader, drawOnce() runs a pass, and value() and stageTexture() read
// back what the pass left in the shader's variables and texture stages. Device calls and draw
// records come from the platform layer instead, through streamCallsOfOneDraw() and draws().
class AssetFamilyTechniqueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The media files are mapped before the renderer starts, so that they can be found from
        // the first load on. The returned interface is kept because shutDown needs it again.
        plain_ = gl_technique_test::mapPlainMedia(sourceRoot() + "/Korvane/media/", folder_.path() + "/");
        // The kind of device is chosen before initialize, which brings the renderer up on it.
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderMode(RENDER_MODE_DEFERRED);
        renderer_ = std::make_unique<RendererXBox>();
        // A fatal failure in SetUp makes the test framework skip the test body but still run
        // TearDown, so no test runs on a renderer that did not start.
        ASSERT_TRUE(renderer_->initialize(kSize, kSize, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                          false, false, false));
        gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
    }
    // Undoes the static state that tests write: wind, terrain size, vehicle clocks, blending
    // materials, crowd animations, bounce positions and the emissive clocks. None of it belongs to
    // the fixture object, so a value left here would reach the next test. A test that writes
    // another static has to add it here or restore it itself, as those do that set cube maps on
    // the effect tools.
    void TearDown() override {
        TreeWind::reset();
        AbstractTerrain::terrain_world_size_ = AbstractTerrain::kDefaultWorldSize;
        AssetVehicleTechnique::clock_.reset();
        AssetVehicleLowTechnique::clock_.reset();
        TerrainMaterialBlendingTechnique::clearCurrentMaterials();
        TerrainMaterialBlendingState::setGradientMapping(false);
        SpectatorListener::effect_animation_container_.clear();
        SpectatorListener::setClock(0.0);
        OutOfBoundsBounce::positions_.clear();
        AssetEmissiveTechnique::motion_accumulator_ = 0.0f;
        AssetEmissiveTechnique::volume_clock_ = 0.0;
        // Chunks and textures hold device resources, so their references are dropped while the
        // renderer still exists; shutDown comes last.
        chunks_.clear();
        textures_.clear();
        gl_technique_test::shutDown(renderer_, graphics_, plain_);
    }

    // Returns the registered effect of the name, or makes, registers and initialises one. The
    // quality counts only for the call that makes the effect: a later call with another quality
    // gets the first object back unchanged. A test that needs the low variant through this helper
    // must therefore ask for it first, and one that needs both levels builds its own objects with
    // makeFamilyEffect.
    Effect* effect(const std::string& name, ETechniqueQualityType quality = QS_MEDIUM) {
        if (Effect* known = gfx::GetEffect(name)) return known;
        Effect* made = makeFamilyEffect(name);
        if (!made) return nullptr;
        gfx::Register(made);
        made->Init(quality);
        return made;
    }
    // Makes the effect at medium quality if it is not registered yet. Null stands both for an
    // unknown effect name and for an effect with no supported technique of the type, which is why
    // callers assert on the result before they use it.
    Technique* selected(const std::string& name, Effect::TechniqueType type) {
        Effect* e = effect(name);
        return e ? e->getSupportedTechnique(type) : nullptr;
    }
    // A technique that has loaded its shader.
    static AbstractShaderTechnique* loaded(Technique* t) {
        // Loads only when there is no shader yet, so repeated calls for the same shared technique
        // keep its shader and the values in it. The result is null for a null technique or one
        // that is not a shader technique. It may be non-null and still have no shader if loading
        // failed, so some tests check getShader() as well.
        auto* shaded = dynamic_cast<AbstractShaderTechnique*>(t);
        if (shaded && !shaded->getShader()) shaded->Init();
        return shaded;
    }
    // Finds a shader variable by name and returns the address of its current value. Null means no
    // shader, no variable of that name, or a variable of another type, since the cast to
    // ShaderVariable<T> then fails; some tests use that null to show that a shader lacks a
    // variable. The pointer leads into the variable, so a value must be copied if it is to be
    // compared with a later one.
    template <typename T>
    static const T* value(Technique* t, const char* name) {
        auto* shaded = dynamic_cast<AbstractShaderTechnique*>(t);
        if (!shaded || !shaded->getShader()) return nullptr;
        auto* v = dynamic_cast<ShaderVariable<T>*>(shaded->getShader()->lookupVariable(name));
        return v ? v->get() : nullptr;
    }
    // Gives the texture bound to a named stage of the technique's shader. Null stands for an empty
    // stage and also for a technique without a shader, so a test that expects null should have
    // drawn or loaded the technique first.
    static Texture* stageTexture(Technique* t, const char* name) {
        auto* shaded = dynamic_cast<AbstractShaderTechnique*>(t);
        return shaded && shaded->getShader() ? shaded->getShader()->getTextureStage(name)->getTexture().get() : nullptr;
    }
    // Lets the chunk's buffers go: the technique's next pass lets its copy of them go too, leaving `before` copies.
    template <class T>
    static void expectCopyGoesWithItsBuffers(T* t, OwnedChunk& owned, size_t before) {
        // The caller's own struct is emptied, not a copy of it. This works only if the struct was
        // not also stored in chunks_, because a second holder would keep the buffers alive and the
        // technique would rightly keep its welded copy.
        owned.vertices = nullptr;
        owned.indices = nullptr;
        owned.chunk = nullptr;
        // An empty pass is enough to make the technique look for copies whose buffers are gone; no
        // chunk has to be drawn for it.
        t->Begin();
        t->End();
        EXPECT_EQ(t->getWeldedChunks().size(), before);
    }
    // One pass over one chunk (or none) with the parameters.
    static void drawOnce(Technique* t, const GeoChunk* chunk, const EffectParams& params) {
        // Runs the whole sequence a technique expects: Begin for the values of the frame,
        // FillBuffer for those of the draw, End to close. With a null chunk only the values are
        // sent, so a test can read them without a scene. Values stay readable after End, but a
        // stage that End clears has to be read by a test that makes the three calls itself.
        t->Begin();
        t->FillBuffer(chunk, params);
        t->End();
    }

    // A grey texture of the size, resident from the start (an animation atlas is one frame a row).
    ManagedTexture2* sizedTexture(unsigned width, unsigned height) {
        // Four bytes per texel, all 128, alpha included. For the 16 x 64 crowd atlas that is 4096
        // bytes with a row pitch of 64. The vector lives only until the function returns, so the
        // texture must have taken its texels by the end of createTexture.
        std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4, 128);
        TextureDesc::Level levels[TextureDesc::kMaxLevels];
        // Only the first entry is filled in, which matches the level count of 1 passed below.
        levels[0].row_pitch = width * 4;
        levels[0].data = texels.data();
        levels[0].size = texels.size();
        ref_ptr<Texture2> t = renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                                       Texture::TARGET_2D, width, height, levels, 1, "atlas", false);
        // The managed texture wraps one that already exists on the device, so nothing has to be
        // streamed in before a technique can bind it.
        ref_ptr<ManagedTexture2> managed(new ManagedTexture2(ref_ptr<Texture>(t.get())));
        // The fixture keeps the reference, so the raw pointer returned stays valid until TearDown
        // clears textures_.
        textures_.push_back(managed);
        return managed.get();
    }
    // A 2 x 2 texture, resident from the start.
    ManagedTexture2* texture(uint8_t grey) {
        // Each texel has the grey in its three colour channels and 255 in alpha. Two texels of
        // four bytes make the row pitch of 8, and two rows the 16 bytes.
        const uint8_t texels[16] = {grey, grey, grey, 255, grey, grey, grey, 255,
                                    grey, grey, grey, 255, grey, grey, grey, 255};
        TextureDesc::Level levels[TextureDesc::kMaxLevels];
        levels[0].row_pitch = 8;
        levels[0].data = texels;
        levels[0].size = sizeof texels;
        ref_ptr<Texture2> t = renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                                       Texture::TARGET_2D, 2, 2, levels, 1, "family test", false);
        ref_ptr<ManagedTexture2> managed(new ManagedTexture2(ref_ptr<Texture>(t.get())));
        textures_.push_back(managed);
        return managed.get();
    }

    // One triangle of the mesh layout.
    const GeoChunk* triangleChunk() {
        // Builds the ordinary test mesh: three vertices, three 16-bit indices and a range covering
        // them. The chunk is stored in chunks_, so its raw pointer is good for the whole test.
        OwnedChunk owned;
        owned.vertices = renderer_->createVertexBuffer(VertexBuffer::USAGE_STATIC, "family chunk", false, 2);
        // The layout goes in before Allocate, which is told only how many vertices there are and
        // so depends on the layout for their size.
        owned.vertices->setVertexDescription(AbstractPrimitives::meshVertexLayout());
        owned.vertices->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
        owned.vertices->Allocate(3);
        // Ten floats a vertex, 120 bytes in all. The first three are the position, at depth 0.5,
        // and the next two the texture coordinate, which here repeats x and y.
        const float triangle[3][10] = {
            {0, 0, 0.5f, 0, 0, 0, 0, 0, 0, -1}, {1, 0, 0.5f, 1, 0, 0, 0, 0, 0, -1}, {0, 1, 0.5f, 0, 1, 0, 0, 0, 0, -1}};
        // A failed lock returns null and the copy is skipped, so the vertices then keep whatever
        // they held.
        if (void* p = owned.vertices->LockVertices("family chunk")) std::memcpy(p, triangle, sizeof triangle);
        owned.vertices->UnlockVertices();
        owned.vertices->Upload(false);
        owned.indices = renderer_->createIndexBuffer(IndexBuffer::USAGE_STATIC, IndexBuffer::INDEX_16, 0, "family");
        owned.indices->Allocate(3);
        const uint16_t order[3] = {0, 1, 2};
        if (void* p = owned.indices->LockIndices()) std::memcpy(p, order, sizeof order);
        owned.indices->UnlockIndices();
        owned.chunk = new GeoChunk();
        // Stream 0 takes the mesh. Stream 1 stays empty here: techniques bind a baked-light buffer
        // there for one draw, and some tests put a morph target there themselves.
        owned.chunk->setVertices(owned.vertices.get(), 0);
        owned.chunk->setIndices(owned.indices.get());
        owned.chunk->setRange(0, 3);
        // The chunk does not keep its buffers alive, so the owning struct is stored until
        // TearDown.
        chunks_.push_back(owned);
        return owned.chunk.get();
    }
    // The vertices of cornerChunk: the first texture coordinate is the corner's tag (by default its number), as a
    // hard edge tells a place's corners apart.
    static std::vector<float> cornerVertices(const std::vector<Point3D>& corners, const std::vector<float>& tags) {
        // Every float starts at 0.25, so two vertices can differ only in position and tag. Tags
        // are read by corner index and run out quietly: with no tags at all, corner i gets i,
        // which makes every corner unique even where places are shared. A test of sharing by the
        // whole vertex therefore passes equal tags, while one of sharing by position leaves them
        // out.
        std::vector<float> vertices(corners.size() * kMeshFloats, 0.25f);
        for (size_t i = 0; i < corners.size(); ++i) {
            float* v = &vertices[i * kMeshFloats];
            v[0] = corners[i].x;
            v[1] = corners[i].y;
            v[2] = corners[i].z;
            v[3] = i < tags.size() ? tags[i] : static_cast<float>(i);
        }
        return vertices;
    }
    // A triangle list of the mesh layout with one vertex per corner, drawn in corner order.
    OwnedChunk cornerChunk(const std::vector<Point3D>& corners, const std::vector<float>& tags = {},
                           VertexBuffer::EUsage usage = VertexBuffer::USAGE_STATIC, bool doubleBuffered = false) {
        // Unlike triangleChunk, this does not store the chunk in the fixture. The caller either
        // pushes it into chunks_ or stays its only owner, which the tests on the lifetime of
        // welded copies rely on.
        OwnedChunk owned;
        const auto count = static_cast<unsigned>(corners.size());
        owned.vertices = renderer_->createVertexBuffer(usage, "corner chunk", doubleBuffered, 2);
        owned.vertices->setVertexDescription(AbstractPrimitives::meshVertexLayout());
        owned.vertices->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
        owned.vertices->Allocate(count);
        const std::vector<float> vertices = cornerVertices(corners, tags);
        if (void* p = owned.vertices->LockVertices("corner chunk")) {
            std::memcpy(p, vertices.data(), vertices.size() * sizeof(float));
        }
        owned.vertices->UnlockVertices();
        owned.vertices->Upload(false);
        owned.indices = renderer_->createIndexBuffer(IndexBuffer::USAGE_STATIC, IndexBuffer::INDEX_16, 0, "corners");
        owned.indices->Allocate(count);
        std::vector<uint16_t> order(count);
        // Index i names vertex i, so before any welding each corner has its own vertex and the
        // vertex count equals the corner count. The indices are 16 bits wide, which limits a list
        // to 65536 corners.
        for (unsigned i = 0; i < count; ++i) order[i] = static_cast<uint16_t>(i);
        if (void* p = owned.indices->LockIndices()) std::memcpy(p, order.data(), order.size() * sizeof(uint16_t));
        owned.indices->UnlockIndices();
        owned.chunk = new GeoChunk();
        owned.chunk->setVertices(owned.vertices.get(), 0);
        owned.chunk->setIndices(owned.indices.get());
        owned.chunk->setRange(0, count);
        return owned;
    }
    // Floats in one vertex of the mesh layout. It has to match meshVertexLayout: the car body test
    // checks that the device saw a stride of ten floats, 40 bytes.
    static constexpr size_t kMeshFloats = 10;
    // Three vertices of four colour bytes.
    ref_ptr<VertexBuffer> lightBuffer(const uint8_t (&bytes)[12]) {
        // The element and the layout are static because the buffer is given the layout's address,
        // and the layout that of the element; both must outlive the buffers made here.
        static const VertexElement colour("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR, 1);
        static const VertexDescription layout = [] {
            VertexDescription d;
            d.addElement(&colour);
            return d;
        }();
        ref_ptr<VertexBuffer> light(
            renderer_->createVertexBuffer(VertexBuffer::USAGE_STATIC, "family light", false, 2));
        light->setVertexDescription(&layout);
        light->Allocate(3);
        // The parameter is a reference to an array of exactly twelve bytes, four for each of the
        // three vertices, so sizeof gives the full size and a shorter array does not compile.
        // Tests that need a morph target use the same buffer, as only the presence of a second
        // stream matters to them.
        if (void* p = light->LockVertices("family light")) std::memcpy(p, bytes, sizeof bytes);
        light->UnlockVertices();
        light->Upload(false);
        return light;
    }
    // Takes the records gathered so far. Tests call it once before a scene, to discard what
    // earlier draws left, and once after it, to get just their own.
    std::vector<platform::d3d9::DrawRecord> draws() { return platform::d3d9::takeDrawRecords(renderer_->getDevice()); }
    // Draws one pass of the chunk in a scene; the stream-source calls it made (draws in drawCalls_).
    int streamCallsOfOneDraw(Technique* t, const GeoChunk* chunk, const EffectParams& params) {
        // Counts are reset before the scene opens, so the number includes any stream call the
        // scene itself makes. Only the difference between two results carries meaning, and callers
        // therefore measure a one-stream draw first and compare with that.
        IDirect3DDevice9* device = renderer_->getDevice();
        platform::d3d9::resetCallCounts(device);
        renderer_->beginScene();
        drawOnce(t, chunk, params);
        renderer_->endScene(false);
        // Kept in a member beside the returned number, so that a test can check that the extra
        // stream calls belong to one draw and not to two.
        drawCalls_ = platform::d3d9::callCount(device, "DrawIndexedPrimitive");
        return platform::d3d9::callCount(device, "SetStreamSource");
    }

    // Members are destroyed in the reverse of this order, so the folder outlives the engine, the
    // renderer and every resource declared after it.
    TempFolder folder_;
    ref_ptr<IODirectInterface> plain_;
    std::unique_ptr<GraphicsEngine> graphics_;
    std::unique_ptr<RendererXBox> renderer_;
    // Owners of the chunks whose raw pointers tests hold; a chunk added here lives until TearDown.
    std::vector<OwnedChunk> chunks_;
    // Draw calls of the last streamCallsOfOneDraw; the next call overwrites it.
    int drawCalls_ = 0;
    // Keeps the textures alive that texture() and sizedTexture() return as raw pointers, for as
    // long as parameter blocks may refer to them.
    std::vector<ref_ptr<ManagedTexture2>> textures_;
};

// Returns a new material that the caller must take ownership of. Keys left out stay unset, and
// many tests are about just that: what a technique maps for a value that the material does not
// give.
MaterialConfig* material(const std::vector<std::pair<const char*, float>>& floats,
                         const std::vector<std::pair<const char*, const char*>>& strings = {}) {
    auto* m = new MaterialConfig();
    for (const auto& [key, value] : floats) m->setParam(key, value);
    for (const auto& [key, value] : strings) m->setParam(key, std::string(value));
    return m;
}

// Compares each component within 1e-5. A NaN on either side fails, since every comparison with it
// is false.
bool near4(const Point4D& a, const Point4D& b) {
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f &&
           std::fabs(a.w - b.w) < 1e-5f;
}

// Reads the plain diffuse id from the shader helpers and not by its name, so the vehicle test can
// compare a mapped id with the value that the helpers themselves supply.
float diffuseMaterialIdForTest() { return asset_shader::diffuseMaterialId(); }

// The assertion leaves only this helper when the pointer is null: the failure is recorded, nothing
// is dereferenced, and the calling test goes on.
void expectTechniquePoint(const Point3D* got, const Point3D& want) {
    ASSERT_NE(got, nullptr);
    EXPECT_FLOAT_EQ(got->x, want.x);
    EXPECT_FLOAT_EQ(got->y, want.y);
    EXPECT_FLOAT_EQ(got->z, want.z);
}

}  // namespace

// ---- registration ----

TEST_F(AssetFamilyTechniqueTest, EachEffectRegistersItsTechniquesUnderTheirKeys) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.effect) + " / " + row.key);
        // The effect is made first because its Init registers the techniques; the lookup by key
        // below would find nothing if no effect had asked for the key yet.
        Effect* e = effect(row.effect);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->GetName(), row.effect);
        // Every effect in the table reports the same component mask, so it needs no column of its
        // own.
        EXPECT_EQ(e->GetEffectComponentMask(), 0xA13u);
        Technique* t = gfx::GetTechnique(row.key);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(row.is(t));
        EXPECT_EQ(t->getTechniqueStage(), row.stage);
        EXPECT_EQ(t->GetPriority(), 10);
        const auto& candidates = e->getCandidates(row.type);
        // Membership in the list is enough here. Which candidate wins depends on quality and
        // order, and other tests check that.
        EXPECT_NE(std::find(candidates.begin(), candidates.end(), t), candidates.end());
        // The technique and file names belong to the shader, so it has to be loaded before they
        // can be read.
        AbstractShaderTechnique* shaded = loaded(t);
        ASSERT_NE(shaded, nullptr);
        ASSERT_TRUE(shaded->getShader());
        EXPECT_EQ(shaded->getShader()->getTechniqueName(), row.technique);
        // The leading slash and the extension pin the whole file name: "/Assets.hlsl_fx" is not
        // found in a path ending in "/SpecialAssets.hlsl_fx" or "/AssetsDeferred.hlsl_fx", which a
        // search for "Assets" alone would accept.
        EXPECT_NE(shaded->getShader()->getEffectFile().find(std::string("/") + row.file + ".hlsl_fx"),
                  std::string::npos);
    }
}

TEST_F(AssetFamilyTechniqueTest, EffectsWithTheSameKeysShareOneTechniqueObject) {
    Effect* ice = effect("AssetIceEffect");
    Effect* full = effect("AssetIceFullEffect");
    // Null is ruled out first, because two effects that both lack a technique would also compare
    // equal.
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED, Effect::TT_SHADOW_DEPTH}) {
        ASSERT_NE(ice->getSupportedTechnique(type), nullptr);
        EXPECT_EQ(ice->getSupportedTechnique(type), full->getSupportedTechnique(type));
    }
    // Transparent glow is drawn by the forward technique in both render modes.
    Effect* transparent = effect("AssetEmissiveTransparentEffect");
    EXPECT_EQ(transparent->getSupportedTechnique(Effect::TT_FORWARD),
              transparent->getSupportedTechnique(Effect::TT_DEFERRED));
    EXPECT_EQ(transparent->getSupportedTechnique(Effect::TT_DEFERRED)->getTechniqueStage(), TS_POSTFOG);
    // The static-light technique is one object for every effect that asks for it.
    Technique* shared = selected("AssetDefaultStaticLightEffect", Effect::TT_FORWARD);
    // This second effect is never registered. It still ends up with the same technique object,
    // which shows that sharing goes by the technique's key and does not depend on the effect being
    // known.
    ref_ptr<Effect> second(new AssetDefaultStaticLightEffect());
    second->Init(QS_MEDIUM);
    EXPECT_EQ(second->getSupportedTechnique(Effect::TT_FORWARD), shared);
    // The LOD effect's forward technique never clips; the reflection pass always does.
    auto* forward = dynamic_cast<AssetLodTechnique*>(selected("AssetLodEffect", Effect::TT_FORWARD));
    // Both techniques are of one class, so the stage and the class cannot tell them apart; the
    // clip switch is what differs.
    auto* reflection = dynamic_cast<AssetLodTechnique*>(selected("AssetLodEffect", Effect::TT_ENVIRONMENT));
    ASSERT_TRUE(forward && reflection);
    EXPECT_FALSE(forward->clips());
    EXPECT_TRUE(reflection->clips());
}

TEST_F(AssetFamilyTechniqueTest, TheIconEffectAndTheLowIceEffectsDrawNothing) {
    Effect* icon = effect("AssetIconEffect");
    // The quality takes effect because these are the first requests for the two names in this
    // test.
    Effect* ice = effect("AssetIceEffect", QS_LOW);
    Effect* lod = effect("AssetLodEffect", QS_LOW);
    // Runs over every technique type, so a type added to the enumeration is covered without a
    // change here.
    for (int type = 0; type < Effect::kNumTechniqueTypes; ++type) {
        EXPECT_EQ(icon->getSupportedTechnique(static_cast<Effect::TechniqueType>(type)), nullptr);
        EXPECT_EQ(ice->getSupportedTechnique(static_cast<Effect::TechniqueType>(type)), nullptr);
    }
    // At low quality only the low technique of the LOD effect remains.
    EXPECT_TRUE(isA<AssetDefaultLowTechnique>(lod->getSupportedTechnique(Effect::TT_FORWARD)));
    EXPECT_EQ(lod->getSupportedTechnique(Effect::TT_ENVIRONMENT), nullptr);
}

// ---- custom colour and static light ----

TEST_F(AssetFamilyTechniqueTest, CustomColourWithoutATintDrawsWhiteAndWithoutCubeMapAmountReflectsNothing) {
    Technique* t = selected("AssetCustomColorEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    // Only "rim" is given. The cube-map amount that is missing maps to 0 in x and the rim of 0.25
    // goes to y, and both then arrive in ext_material_params.
    ref_ptr<MaterialConfig> m(material({{"rim", 0.25f}}));
    EffectParams params;
    t->MapMaterialToEffectParams(m.get(), &params);
    EXPECT_TRUE(params.readFlag(EffectParams::FLAG_3));
    EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.0f);
    // An empty block is drawn first to see the white default. The later draw, with a colour in
    // POINT3D_PARAM_2, shows that the same variable follows the block.
    drawOnce(t, nullptr, EffectParams());
    expectTechniquePoint(value<Point3D>(t, "TintColor"), Point3D(1, 1, 1));
    drawOnce(t, nullptr, params);
    ASSERT_NE((value<Point4D>(t, "ext_material_params")), nullptr);
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 0.0f);
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->y, 0.25f);
    params.Set(EffectParams::POINT3D_PARAM_2, Point3D(0.5f, 0.25f, 1.0f));
    drawOnce(t, nullptr, params);
    expectTechniquePoint(value<Point3D>(t, "TintColor"), Point3D(0.5f, 0.25f, 1.0f));
}

TEST_F(AssetFamilyTechniqueTest, CustomColourGBufferIdsFallBackToPlainDiffuseNeverTheUnsetMarker) {
    Technique* t = selected("AssetCustomColorEffect", Effect::TT_DEFERRED);
    ASSERT_NE(t, nullptr);
    drawOnce(t, nullptr, EffectParams());
    ASSERT_NE(value<float>(t, "MaterialId"), nullptr);
    // The ids are floats looked up by name. A draw that carries none must still send the diffuse
    // id for both, as the G-buffer would otherwise store a marker that stands for no material.
    EXPECT_FLOAT_EQ(*value<float>(t, "MaterialId"), deferredMaterialId("DIFFUSE_MATERIAL"));
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), deferredMaterialId("DIFFUSE_MATERIAL"));
    // The cube-map amount stays out of the deferred path.
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 1.0f);
    ref_ptr<MaterialConfig> m(
        material({{"cubemap_amount", 0.7f}}, {{"SecondMaterialId", "DIFFUSE_METALLIC_MATERIAL"}}));
    EffectParams params;
    t->MapMaterialToEffectParams(m.get(), &params);
    // The amount of 0.7 does reach the parameter block, yet the shader's x stays at 1 after the
    // draw; the technique is what leaves it out, not the mapping.
    EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.7f);
    drawOnce(t, nullptr, params);
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), deferredMaterialId("DIFFUSE_METALLIC_MATERIAL"));
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 1.0f);
}

TEST_F(AssetFamilyTechniqueTest, StaticLightDrawsTheObjectsBakedBufferAsTheSecondStream) {
    Technique* t = selected("AssetDefaultStaticLightEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    const uint8_t baked[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    BakedObject object;
    object.light_ = lightBuffer(baked);
    EffectParams params;
    // The object is turned into a LitObject pointer before it becomes a void pointer. A void
    // pointer can only be cast back to the type it was made from, and with base classes the
    // address of the derived object may differ from that of its base.
    params.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(static_cast<LitObject*>(&object)));
    // Binding a stream and unbinding it after the draw are two stream calls beyond those of one stream.
    const int plain = streamCallsOfOneDraw(t, chunk, EffectParams());
    EXPECT_EQ(streamCallsOfOneDraw(t, chunk, params), plain + 2);
    EXPECT_EQ(drawCalls_, 1);
    // The chunk is shared by every instance of its mesh: the buffer is bound for that draw only.
    EXPECT_EQ(chunk->getVertices(1), nullptr);

    // Without baked lighting the chunk is still drawn, from its first stream.
    object.light_ = nullptr;
    // The object is still passed and only its buffer is gone, so the count falls back exactly to
    // the baseline, and the check below shows that the draw was not skipped.
    EXPECT_EQ(streamCallsOfOneDraw(t, chunk, params), plain);
    EXPECT_EQ(drawCalls_, 1);
}

// ---- emissive ----

TEST_F(AssetFamilyTechniqueTest, TheMotionOffsetWrapsAt1024OnATwoDimensionalTexture) {
    // accumulator is the value going in, offset the value returned, and after what the accumulator
    // holds once the call is over.
    struct Case {
        float accumulator;
        bool twoDimensional;
        float offset;
        float after;
    };
    // On a two-dimensional texture 512 gives 512 / 1024 = 0.5 and leaves the accumulator alone.
    // From 1024 on, the accumulator is set to 0 and not reduced by 1024, so 1500 gives 0 and not
    // 476 / 1024. Without a two-dimensional texture the value passes through undivided and never
    // wraps.
    const Case cases[] = {{512.0f, true, 0.5f, 512.0f},
                          {1023.0f, true, 1023.0f / 1024.0f, 1023.0f},
                          {1024.0f, true, 0.0f, 0.0f},
                          {1500.0f, true, 0.0f, 0.0f},
                          {1500.0f, false, 1500.0f, 1500.0f}};
    for (const Case& c : cases) {
        // motionOffset changes its argument, so each case works on a copy of its own.
        float accumulator = c.accumulator;
        EXPECT_FLOAT_EQ(AssetEmissiveTechnique::motionOffset(accumulator, c.twoDimensional), c.offset);
        EXPECT_FLOAT_EQ(accumulator, c.after);
    }
    // Through a draw: a two-dimensional map on "tex" and an accumulator past the wrap.
    Technique* t = selected("AssetEmissiveTransparentMotionEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    // 2048 is past the wrap, so the draw must send a zero offset and also write 0 back into the
    // static accumulator that all techniques of the class share.
    AssetEmissiveTechnique::motion_accumulator_ = 2048.0f;
    EffectParams params;
    params.Set(EffectParams::TEXTURE_PARAM_0, texture(200));
    drawOnce(t, nullptr, params);
    expectTechniquePoint(value<Point3D>(t, "DirtOffset"), Point3D(0, 0, 0));
    EXPECT_FLOAT_EQ(AssetEmissiveTechnique::motion_accumulator_, 0.0f);
}

TEST_F(AssetFamilyTechniqueTest, EmissiveMaterialColoursAndFluidColoursReachTheParameters) {
    Technique* custom = selected("AssetEmissiveCustomColorEffect", Effect::TT_DEFERRED);
    ASSERT_NE(custom, nullptr);
    // Green is left out on purpose: a missing channel must become 0 while the two that are given
    // pass through unscaled.
    ref_ptr<MaterialConfig> tinted(material({{"CustomColor_r", 0.5f}, {"CustomColor_b", 0.25f}}));
    EffectParams params;
    custom->MapMaterialToEffectParams(tinted.get(), &params);
    const Point3D& tint = params.Get(EffectParams::POINT3D_PARAM_2);
    EXPECT_FLOAT_EQ(tint.x, 0.5f);
    EXPECT_FLOAT_EQ(tint.y, 0.0f);
    EXPECT_FLOAT_EQ(tint.z, 0.25f);

    // Fluid colours are given from 0 to 255 and reach the shader divided by 255.
    Technique* fluid = selected("AssetEmissiveFluidEffect", Effect::TT_FORWARD);
    ASSERT_NE(fluid, nullptr);
    // Dividing by 255 turns 51 into 0.2 and 102 into 0.4, and the channels that are not given
    // become 0. The emissive scale is no colour and arrives as 3.
    ref_ptr<MaterialConfig> flowing(
        material({{"color_1_r", 255.0f}, {"color_1_g", 51.0f}, {"color_2_b", 102.0f}, {"emissive_scale", 3.0f}}));
    EffectParams fluidParams;
    fluid->MapMaterialToEffectParams(flowing.get(), &fluidParams);
    EXPECT_TRUE(fluidParams.readFlag(EffectParams::FLAG_3));
    drawOnce(fluid, nullptr, fluidParams);
    expectTechniquePoint(value<Point3D>(fluid, "EmissiveColor1"), Point3D(1.0f, 0.2f, 0.0f));
    expectTechniquePoint(value<Point3D>(fluid, "EmissiveColor2"), Point3D(0.0f, 0.0f, 0.4f));
    EXPECT_FLOAT_EQ(*value<float>(fluid, "EmissiveScale"), 3.0f);
    // Unset values give black and no glow, never the unset marker.
    drawOnce(fluid, nullptr, EffectParams());
    expectTechniquePoint(value<Point3D>(fluid, "EmissiveColor1"), Point3D(0, 0, 0));
    EXPECT_FLOAT_EQ(*value<float>(fluid, "EmissiveScale"), 0.0f);
}

TEST_F(AssetFamilyTechniqueTest, FluidAndIceTimersCountPassesAndReachTheShaderOnePassLate) {
    for (const char* name : {"AssetEmissiveFluidEffect", "AssetIceEffect"}) {
        SCOPED_TRACE(name);
        Technique* t = selected(name, Effect::TT_FORWARD);
        ASSERT_NE(t, nullptr);
        // The timer already has its starting value once the shader is loaded, before any pass.
        EXPECT_FLOAT_EQ(*value<float>(t, "AnimationTimer"), -512.0f);
        for (int pass = 1; pass <= 3; ++pass) {
            // The value is read between Begin and FillBuffer because End moves the timer on. The
            // passes see -512, then -511.9, then -511.8. Near 512 neighbouring floats lie about
            // 3e-5 apart, so the tolerance is 1e-3 and not an exact match.
            t->Begin();
            // What this pass uploads is the value the previous End left.
            EXPECT_NEAR(*value<float>(t, "AnimationTimer"), -512.0f + 0.1f * (pass - 1), 1e-3f);
            t->FillBuffer(nullptr, EffectParams());
            t->End();
        }
    }
}

TEST_F(AssetFamilyTechniqueTest, EmissiveGBufferIdsFallBackAndTheReflectionMapStaysWithoutOne) {
    Technique* t = selected("AssetEmissiveEffect", Effect::TT_DEFERRED);
    ASSERT_NE(t, nullptr);
    drawOnce(t, nullptr, EffectParams());
    EXPECT_FLOAT_EQ(*value<float>(t, "MaterialId"), deferredMaterialId("DIFFUSE_MATERIAL"));
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), deferredMaterialId("DIFFUSE_MATERIAL"));
    EXPECT_FLOAT_EQ(*value<float>(t, "EmissiveFactor"), 0.0f);

    Technique* reflection = selected("AssetEmissiveReflectionEffect", Effect::TT_DEFERRED_REFLECTION);
    ASSERT_NE(reflection, nullptr);
    // The fixture runs without a render job engine, which is where a reflection map would come
    // from, so the stage must stay empty and the draw must cope with that.
    EXPECT_EQ(asset_family::renderjobEngine(), nullptr);
    drawOnce(reflection, nullptr, EffectParams());
    EXPECT_EQ(stageTexture(reflection, "reflection_map"), nullptr);
    // The fade value comes from the effect tools and not from the draw, so it is compared with the
    // tools' own value, whatever that is.
    EXPECT_FLOAT_EQ(*value<float>(reflection, "CubeMapFadeVal"), Effect::Tools()->getEnvironmentBlend());
}

// ---- glass ----

TEST_F(AssetFamilyTechniqueTest, GlassWithoutDynamicCubeMapAmountMultipliesTheCubeMapByZero) {
    Technique* t = selected("AssetGlassEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    // The material gives an amount for the plain cube map but none for the dynamic one. Mapping
    // turns the missing value into an explicit 0, which is not the same as a draw that was never
    // mapped: that one, below, multiplies by 1.
    ref_ptr<MaterialConfig> m(material({{"cubemap_amount", 0.6f}}));
    EffectParams params;
    t->MapMaterialToEffectParams(m.get(), &params);
    drawOnce(t, nullptr, params);
    EXPECT_FLOAT_EQ(*value<float>(t, "CubeMapMultAmount"), 0.0f);
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 0.0f);
    EXPECT_FLOAT_EQ(*value<float>(t, "FadeAmount"), 1.0f);
    // A draw without any of them: the defaults, never the unset marker.
    drawOnce(t, nullptr, EffectParams());
    EXPECT_FLOAT_EQ(*value<float>(t, "CubeMapMultAmount"), 1.0f);
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 0.0f);
    Technique* deferred = selected("AssetGlassEffect", Effect::TT_DEFERRED);
    drawOnce(deferred, nullptr, EffectParams());
    EXPECT_FLOAT_EQ(value<Point4D>(deferred, "ext_material_params")->x, 0.0f);
    // The deferred glass has a damage value as well, which must be 0 for a draw that brings none.
    EXPECT_FLOAT_EQ(*value<float>(deferred, "DamageAmount"), 0.0f);
}

TEST_F(AssetFamilyTechniqueTest, GlassBlendsFromTheNextCubeMapWhenOneIsBlendingIn) {
    ManagedTexture2* current = texture(10);
    ManagedTexture2* next = texture(20);
    // These references keep the two textures alive while the tools hold them and give the pointers
    // to compare with.
    ref_ptr<Texture> currentMap = current->requestTexture(1.0f), nextMap = next->requestTexture(1.0f);
    EffectTools* tools = Effect::Tools();
    tools->setEnvironmentCubeMap(currentMap);
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED}) {
        SCOPED_TRACE(type);
        Technique* t = selected("AssetGlassNormalEffect", type);
        ASSERT_NE(t, nullptr);
        // With no next map, the second stage gets the current one too, so a blend between the two
        // shows the same picture at any fade value.
        tools->setNextEnvironmentCubeMap(ref_ptr<Texture>());
        t->Begin();
        EXPECT_EQ(stageTexture(t, "cube_map"), currentMap.get());
        EXPECT_EQ(stageTexture(t, "old_cube_map"), currentMap.get());
        t->End();
        tools->setNextEnvironmentCubeMap(nextMap);
        // The blend is set on the tools and read by Begin, so tools have to be ready before the
        // pass starts.
        tools->setEnvironmentBlend(0.25f);
        t->Begin();
        EXPECT_EQ(stageTexture(t, "cube_map"), currentMap.get());
        EXPECT_EQ(stageTexture(t, "old_cube_map"), nextMap.get());
        EXPECT_FLOAT_EQ(*value<float>(t, "CubeMapFadeVal"), 0.25f);
        t->End();
    }
    // The tools are shared by every technique and TearDown does not touch them, so the test takes
    // its maps out again and sets the blend back to 1.
    tools->setNextEnvironmentCubeMap(ref_ptr<Texture>());
    tools->setEnvironmentCubeMap(ref_ptr<Texture>());
    tools->setEnvironmentBlend(1.0f);
}

TEST_F(AssetFamilyTechniqueTest, MorphGlassDrawsTwoStreamsAndPlainGlassOne) {
    const GeoChunk* chunk = triangleChunk();
    const uint8_t target[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ref_ptr<VertexBuffer> morph = lightBuffer(target);
    Technique* plainGlass = selected("AssetGlassEffect", Effect::TT_FORWARD);
    ASSERT_NE(plainGlass, nullptr);
    // One stream: the chunk without its morph target.
    const int oneStream = streamCallsOfOneDraw(plainGlass, chunk, EffectParams());
    // The helper returns the chunk as const, but the object itself was created non-const, so
    // casting that away is allowed.
    const_cast<GeoChunk*>(chunk)->setVertices(morph.get(), 1);
    struct Case {
        const char* effect;
        Effect::TechniqueType type;
        int extraStreamCalls;
    };
    // Morph glass binds the second stream and unbinds it again, two calls more than the baseline.
    // Plain glass draws the same chunk with the target attached and makes no extra call: the
    // technique decides whether the stream is used, not the chunk.
    for (const Case& c :
         {Case{"AssetGlassMorphEffect", Effect::TT_FORWARD, 2}, Case{"AssetGlassMorphEffect", Effect::TT_DEFERRED, 2},
          Case{"AssetGlassEffect", Effect::TT_FORWARD, 0}}) {
        SCOPED_TRACE(std::string(c.effect) + " " + std::to_string(c.type));
        Technique* t = selected(c.effect, c.type);
        ASSERT_NE(t, nullptr);
        EffectParams params;
        params.Set(EffectParams::FLOAT_PARAM_4, 0.75f);
        EXPECT_EQ(streamCallsOfOneDraw(t, chunk, params), oneStream + c.extraStreamCalls);
        EXPECT_EQ(drawCalls_, 1);
        if (c.extraStreamCalls) {
            EXPECT_FLOAT_EQ(*value<float>(t, "MorphValue"), 0.75f);
        }
    }
    // The target belongs to this test alone, so the chunk is given back without it before the
    // reference goes.
    const_cast<GeoChunk*>(chunk)->setVertices(nullptr, 1);
    // The low morph glass takes the value too, or 0 without one.
    auto* low = loaded(gfx::GetTechnique("AssetGlassLowTechnique(false, false, true, TS_STAGE_9)"));
    ASSERT_NE(low, nullptr);
    drawOnce(low, nullptr, EffectParams());
    EXPECT_FLOAT_EQ(*value<float>(low, "MorphValue"), 0.0f);
}

// ---- ice ----

TEST_F(AssetFamilyTechniqueTest, IceWithoutColoursIsBlackAndItsUnsetValuesAreZero) {
    Technique* t = selected("AssetIceEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    ref_ptr<MaterialConfig> none(material({}));
    EffectParams params;
    // A material without any key is mapped first, so the black colours come from the mapping and
    // not from an untouched block.
    t->MapMaterialToEffectParams(none.get(), &params);
    drawOnce(t, nullptr, params);
    expectTechniquePoint(value<Point3D>(t, "Color1"), Point3D(0, 0, 0));
    expectTechniquePoint(value<Point3D>(t, "Color2"), Point3D(0, 0, 0));
    ref_ptr<MaterialConfig> coloured(
        material({{"color_1_r", 51.0f}, {"color_2_g", 255.0f}, {"depth_scale", 2.0f}, {"cube_map_amount", 0.5f}}));
    // The same block is mapped a second time. Each value of the first mapping has to be
    // overwritten for the checks below to hold.
    t->MapMaterialToEffectParams(coloured.get(), &params);
    drawOnce(t, nullptr, params);
    // 51 / 255 is 0.2 and 255 / 255 is 1; the fresnel scale was not given and is 0.
    expectTechniquePoint(value<Point3D>(t, "Color1"), Point3D(0.2f, 0, 0));
    expectTechniquePoint(value<Point3D>(t, "Color2"), Point3D(0, 1, 0));
    EXPECT_FLOAT_EQ(*value<float>(t, "DepthScale"), 2.0f);
    EXPECT_FLOAT_EQ(*value<float>(t, "CubeMapAmount"), 0.5f);
    EXPECT_FLOAT_EQ(*value<float>(t, "FresnelScale"), 0.0f);
    // The first colour's red and green ride in ext_material_params.
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 0.2f);
    drawOnce(t, nullptr, EffectParams());
    EXPECT_FLOAT_EQ(*value<float>(t, "DepthScale"), 0.0f);
    EXPECT_FLOAT_EQ(*value<float>(t, "CubeMapAmount"), 0.0f);
    // Ice has no specular map.
    EXPECT_EQ(dynamic_cast<AssetIceTechnique*>(t)->getSpecularStage(), nullptr);
}

TEST_F(AssetFamilyTechniqueTest, IceGBufferLeavesUnsetMapsEmptyAndKeepsItsResolutionZero) {
    Technique* t = selected("AssetIceEffect", Effect::TT_DEFERRED);
    ASSERT_NE(t, nullptr);
    EffectParams params;
    // The first draw binds a colour mask and the second brings no texture. The second must clear
    // all four stages, or a chunk without maps would be drawn with those of the chunk before it.
    params.Set(EffectParams::TEXTURE_PARAM_4, texture(90));
    drawOnce(t, nullptr, params);
    EXPECT_NE(stageTexture(t, "color_mask"), nullptr);
    drawOnce(t, nullptr, EffectParams());
    for (const char* stage : {"tex", "norm", "spec", "color_mask"}) EXPECT_EQ(stageTexture(t, stage), nullptr) << stage;
    EXPECT_FLOAT_EQ(*value<float>(t, "MaterialId"), deferredMaterialId("DIFFUSE_MATERIAL"));
    EXPECT_FLOAT_EQ(*value<float>(t, "DepthScale"), 0.0f);
    EXPECT_FLOAT_EQ(value<Point4D>(t, "ext_material_params")->x, 1.0f);
    const Point4D* resolution = value<Point4D>(t, "ScreenResolution");
    ASSERT_NE(resolution, nullptr);
    EXPECT_FLOAT_EQ(resolution->x, 0.0f);
    EXPECT_FLOAT_EQ(resolution->y, 0.0f);
    EXPECT_FLOAT_EQ(*value<float>(t, "FresnelScale"), 0.0f);
}

// ---- LOD ----

TEST_F(AssetFamilyTechniqueTest, LodClipValueIsTheMirrorHeightDuringAReflectionElseMinus2000) {
    Technique* clipping = selected("AssetLodEffect", Effect::TT_ENVIRONMENT);
    Technique* plain = selected("AssetLodEffect", Effect::TT_FORWARD);
    ASSERT_TRUE(clipping && plain);
    // Without a render job engine there is no mirror to take a height from, so the clipping and
    // the plain technique both send the constant in Begin.
    for (Technique* t : {clipping, plain}) {
        t->Begin();
        EXPECT_FLOAT_EQ(*value<float>(t, "ClipValue"), RenderjobEngine::kNoClipValue);
        t->End();
    }
    // Checked so that the test keeps its meaning: with an engine present, the value above could
    // come from elsewhere.
    ASSERT_TRUE(graphics_->getRenderjobEngine() == nullptr);
    EXPECT_FLOAT_EQ(RenderjobEngine::kNoClipValue, -2000.0f);
}

// ---- out of bounds and glow ----

TEST_F(AssetFamilyTechniqueTest, TheBoundaryReadsTheBouncePositionOfItsJobAndTheOriginWithoutOne) {
    Technique* t = selected("AssetBoundEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->numPasses(), 1u);
    // These two depth parameters are there as soon as the technique is selected; no pass is
    // needed.
    const Point2D* depth = value<Point2D>(t, "LinearDepthParams");
    ASSERT_NE(depth, nullptr);
    EXPECT_FLOAT_EQ(depth->x, 0.1f);
    EXPECT_FLOAT_EQ(depth->y, 1000.0f);
    struct Case {
        bool list;
        int job;
        Point3D expected;
    };
    // Jobs 0 and 1 have positions of their own and read them back. Job 3 has none set, and 4 and
    // -1 are also expected to give the origin, as does every job when the list is empty.
    const Case cases[] = {{true, 0, {1, 2, 3}}, {true, 1, {4, 5, 6}},  {true, 3, {0, 0, 0}},
                          {true, 4, {0, 0, 0}}, {true, -1, {0, 0, 0}}, {false, 1, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        // Reset gives the list its entries again after a case that cleared it, so writing to the
        // first two is valid.
        OutOfBoundsBounce::reset();
        if (c.list) {
            OutOfBoundsBounce::positions_[0] = Point3D(1, 2, 3);
            OutOfBoundsBounce::positions_[1] = Point3D(4, 5, 6);
        } else {
            OutOfBoundsBounce::positions_.clear();
        }
        // The job index is shared state on the effect tools and is read during the draw; the test
        // sets it back to 0 after the last case.
        Effect::Tools()->setCurrentJobIndex(c.job);
        drawOnce(t, nullptr, EffectParams());
        expectTechniquePoint(value<Point3D>(t, "BouncePosition"), c.expected);
    }
    Effect::Tools()->setCurrentJobIndex(0);
    // No colour with the draw: black.
    expectTechniquePoint(value<Point3D>(t, "Color1"), Point3D(0, 0, 0));
}

TEST_F(AssetFamilyTechniqueTest, AMultiPassGlowDrawsEachChunkOncePerPassInsideItsOwnPass) {
    Technique* t = selected("AssetGlowEffect", Effect::TT_DEFERRED);
    ASSERT_NE(t, nullptr);
    auto* glow = loaded(t);
    ASSERT_EQ(glow->getShader()->getPassCount(), 2);
    // The technique reports one pass to its caller although its shader has two. It runs the
    // shader's passes itself inside FillBuffer, so a caller that looped over both would draw
    // everything twice.
    EXPECT_EQ(t->numPasses(), 1u);
    const GeoChunk* chunk = triangleChunk();
    draws();
    renderer_->beginScene();
    t->Begin();
    // For a shader with several passes, Begin opens none. Each FillBuffer opens and closes them
    // around its own draws, so none is open between two chunks either.
    EXPECT_FALSE(glow->getShader()->isInPass());
    t->FillBuffer(chunk, EffectParams());
    EXPECT_FALSE(glow->getShader()->isInPass());
    t->FillBuffer(chunk, EffectParams());
    t->End();
    renderer_->endScene(false);
    const std::vector<platform::d3d9::DrawRecord> records = draws();
    // Two chunks drawn in two passes each make four records.
    ASSERT_EQ(records.size(), 4u);
    // Both passes add their light over the scene and keep the depth buffer as it is.
    for (const auto& r : records) {
        EXPECT_EQ(r.renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(TRUE));
        EXPECT_EQ(r.renderStates[D3DRS_ZWRITEENABLE], static_cast<DWORD>(FALSE));
    }
    expectTechniquePoint(value<Point3D>(t, "TintColor"), Point3D(1, 1, 1));
}

TEST_F(AssetFamilyTechniqueTest, TheGlowTimerDriftsAPercentTowardARandomPointPerDraw) {
    Technique* t = selected("AssetGlowEffect", Effect::TT_DEFERRED);
    ASSERT_NE(t, nullptr);
    ref_ptr<MaterialConfig> m(material({}));
    EffectParams params;
    t->MapMaterialToEffectParams(m.get(), &params);
    EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.0f);
    t->Begin();
    // A copy, because the pointer from value() would show the new value after the next draw and
    // the comparison would always hold.
    Point4D last = *value<Point4D>(t, "Timer");
    for (int draw = 0; draw < 50; ++draw) {
        t->FillBuffer(nullptr, params);
        const Point4D now = *value<Point4D>(t, "Timer");
        // 0.99 x + 0.01 r with r in [0, 1]: within 1 % of the way to 0 or to 1.
        EXPECT_GE(now.x, 0.99f * last.x - 1e-6f);
        EXPECT_LE(now.x, 0.99f * last.x + 0.01f + 1e-6f);
        EXPECT_GE(now.y, 0.99f * last.y - 1e-6f);
        EXPECT_LE(now.y, 0.99f * last.y + 0.01f + 1e-6f);
        EXPECT_FLOAT_EQ(now.z, static_cast<float>(kSize));
        last = now;
    }
    t->End();
    // The bounds above would also accept a timer that stays at 0, so the sum has to show that it
    // moved.
    EXPECT_GT(last.x + last.y, 0.0f);
}

TEST_F(AssetFamilyTechniqueTest, SeeThroughGlassSamplesTheEffectRenderTargetInBothRenderModes) {
    // A small target of its own size, so that the ScreenSize check below can tell the screen's 32
    // from the target's 8.
    RenderTargetDesc desc("family effect target");
    desc.width = 8;
    desc.height = 8;
    ref_ptr<AbstractRenderTarget> target = renderer_->createRenderTarget();
    ASSERT_TRUE(target->create(desc));
    Effect::Tools()->setEffectRenderTarget(target);
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED}) {
        SCOPED_TRACE(type);
        Technique* t = selected("AssetTransparentEffect", type);
        ASSERT_NE(t, nullptr);
        drawOnce(t, nullptr, EffectParams());
        // The glass reads the target's first colour texture, so it sees what was drawn there
        // before it.
        EXPECT_EQ(stageTexture(t, "particles"), target->getTexture(0).get());
        const Point2D* size = value<Point2D>(t, "ScreenSize");
        ASSERT_NE(size, nullptr);
        EXPECT_FLOAT_EQ(size->x, static_cast<float>(kSize));
    }
    // The tools would otherwise go on holding the target after the test.
    Effect::Tools()->setEffectRenderTarget(ref_ptr<AbstractRenderTarget>());
}

TEST_F(AssetFamilyTechniqueTest, TheVolumeGlowDriftsWithTheSharedClock) {
    Technique* t = selected("AssetEmissiveVolumeTransparentEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    // Half of pi. There a sine is 1 and a cosine 0, which is what x and z are expected to show; y
    // stays at 0.
    constexpr double kQuarterTurn = 1.5707963267948966;
    // The clock is static and shared by the class, so setting it before Begin fixes the offset
    // exactly. TearDown puts it back to 0.
    AssetEmissiveTechnique::volume_clock_ = kQuarterTurn;
    t->Begin();
    const Point3D* offset = value<Point3D>(t, "DirtOffset");
    ASSERT_NE(offset, nullptr);
    EXPECT_NEAR(offset->x, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(offset->y, 0.0f);
    EXPECT_NEAR(offset->z, 0.0f, 1e-6f);
    t->FillBuffer(nullptr, EffectParams());
    t->End();
    // The tinted variant takes its tint from the draw, white without one.
    expectTechniquePoint(value<Point3D>(t, "TintColor"), Point3D(1, 1, 1));
}

// ---- metal ----

TEST_F(AssetFamilyTechniqueTest, EachMetalEffectSelectsByQualityAndLeavesTheMediumTypesEmptyAtLow) {
    // environment tells whether the effect offers a technique for the environment pass at medium
    // quality; three of these effects do.
    struct Case {
        const char* effect;
        bool environment;
    } cases[] = {{"AssetMetalEffect", true},
                 {"AssetMetalClipEffect", false},
                 {"AssetMetalLODEffect", false},
                 {"AssetMetalMorphEffect", false},
                 {"AssetMetalSkinningRegEffect", false},
                 {"AssetMetalSkinningTexEffect", false},
                 {"AssetMetalStaticClipEffect", false},
                 {"AssetMetalStaticEffect", true},
                 {"AssetMetalStaticLODEffect", false},
                 {"AssetMetalTwoMaterialEffect", true},
                 {"AssetMetalVclEffect", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        // Built directly and not registered, so the low object and the medium one exist next to
        // each other and neither is returned in place of the other.
        std::unique_ptr<Effect> low(makeFamilyEffect(c.effect));
        ASSERT_NE(low, nullptr);
        EXPECT_STREQ(low->GetName(), c.effect);
        EXPECT_EQ(low->GetEffectComponentMask(), 0xA13u);
        low->Init(QS_LOW);
        // The cast checks the class as well as the presence: at low quality the forward technique
        // must be the low one and not a medium technique that happened to be offered.
        EXPECT_NE(dynamic_cast<AssetMetalLowTechnique*>(low->getSupportedTechnique(Effect::TT_FORWARD)), nullptr);
        for (Effect::TechniqueType empty : {Effect::TT_DEFERRED, Effect::TT_SHADOW_DEPTH, Effect::TT_ENVIRONMENT}) {
            EXPECT_EQ(low->getSupportedTechnique(empty), nullptr) << empty;
        }
        std::unique_ptr<Effect> medium(makeFamilyEffect(c.effect));
        medium->Init(QS_MEDIUM);
        EXPECT_NE(dynamic_cast<AssetMetalTechnique*>(medium->getSupportedTechnique(Effect::TT_FORWARD)), nullptr);
        EXPECT_NE(dynamic_cast<AssetMetalDeferredTechnique*>(medium->getSupportedTechnique(Effect::TT_DEFERRED)),
                  nullptr);
        // Compares two truth values, so an effect marked false must have no environment technique
        // at all.
        EXPECT_EQ(medium->getSupportedTechnique(Effect::TT_ENVIRONMENT) != nullptr, c.environment);
    }
}

TEST_F(AssetFamilyTechniqueTest, MetalEffectsShareTechniquesByTextOnly) {
    // The forward techniques of the two effects have the same key text and so are one object.
    // Their deferred keys differ, and so do the objects.
    EXPECT_EQ(selected("AssetMetalEffect", Effect::TT_FORWARD),
              selected("AssetMetalTwoMaterialEffect", Effect::TT_FORWARD));
    EXPECT_NE(selected("AssetMetalEffect", Effect::TT_DEFERRED),
              selected("AssetMetalTwoMaterialEffect", Effect::TT_DEFERRED));
    std::unique_ptr<Effect> low(makeFamilyEffect("AssetMetalTwoMaterialEffect"));
    std::unique_ptr<Effect> plainLow(makeFamilyEffect("AssetMetalEffect"));
    low->Init(QS_LOW);
    plainLow->Init(QS_LOW);
    EXPECT_EQ(low->getSupportedTechnique(Effect::TT_FORWARD), plainLow->getSupportedTechnique(Effect::TT_FORWARD));
    // The static clip and the decal texts both clip, yet are two keys and two techniques.
    Technique* staticClip = selected("AssetMetalStaticClipEffect", Effect::TT_FORWARD);
    Technique* decal = selected("AssetMetalDecalEffect", Effect::TT_FORWARD);
    ASSERT_NE(staticClip, nullptr);
    ASSERT_NE(decal, nullptr);
    EXPECT_NE(staticClip, decal);
    // The switches come from the key each was made under. They show why two techniques that both
    // clip must not be merged: one draws with baked light and the other without.
    EXPECT_TRUE(static_cast<AssetMetalTechnique*>(staticClip)->getSwitches().static_light);
    EXPECT_FALSE(static_cast<AssetMetalTechnique*>(decal)->getSwitches().static_light);
    EXPECT_EQ(staticClip->getTechniqueStage(), TS_STAGE_7);
    EXPECT_EQ(selected("AssetMetalSkinningRegEffect", Effect::TT_FORWARD)->getTechniqueStage(), TS_SKINNED);
    EXPECT_EQ(selected("AssetMetalEffect", Effect::TT_FORWARD)->getTechniqueStage(), TS_STAGE_6);
}

TEST_F(AssetFamilyTechniqueTest, RegisterSkinningUploadsAtMost82Bones) {
    // Eighteen more matrices than may be uploaded, each moved by its own index.
    std::vector<matrix_t> bones(100);
    for (size_t i = 0; i < bones.size(); ++i) bones[i].setTrans(Point3D(static_cast<float>(i), 0, 0));
    const GeoChunk* chunk = triangleChunk();
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED}) {
        Technique* t = loaded(selected("AssetMetalSkinningRegEffect", type));
        ASSERT_NE(t, nullptr);
        for (uint32_t count : {100u, 82u, 10u}) {
            SCOPED_TRACE(count);
            EffectParams params;
            params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{bones.data(), count});
            // The parameter holds only the address of the matrices and a count, so the vector has
            // to stay alive and unmoved until the draw is over.
            drawOnce(t, chunk, params);
            const matrix4_array* uploaded = value<matrix4_array>(t, "BoneMatrices");
            ASSERT_NE(uploaded, nullptr);
            // The count is cut to 82, not rejected: 100 becomes 82, while 82 and 10 stay as they
            // are. The pointer is still the caller's own, so the bones are used in place and
            // nothing is copied on the way to the variable.
            EXPECT_EQ(uploaded->count_, std::min(count, 82u));
            EXPECT_EQ(uploaded->matrices_, bones.data());
        }
    }
    // The low technique is another class with its own upload, so the limit is checked there again.
    std::unique_ptr<Effect> low(makeFamilyEffect("AssetMetalSkinningRegEffect"));
    low->Init(QS_LOW);
    Technique* t = loaded(low->getSupportedTechnique(Effect::TT_FORWARD));
    EffectParams params;
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{bones.data(), 100});
    drawOnce(t, chunk, params);
    ASSERT_NE(value<matrix4_array>(t, "BoneMatrices"), nullptr);
    EXPECT_EQ(value<matrix4_array>(t, "BoneMatrices")->count_, 82u);
}

TEST_F(AssetFamilyTechniqueTest, StaticLitMetalWithoutBakedLightDrawsOneStreamAtFactorZero) {
    Technique* t = loaded(selected("AssetMetalStaticEffect", Effect::TT_FORWARD));
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    const uint8_t baked[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    BakedObject object;
    EffectParams params;
    params.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(static_cast<LitObject*>(&object)));
    // A draw without an object gives the baseline. An object whose light is null must match it and
    // send factor 0, so the shader adds no baked light from a stream that is not there.
    const int plain = streamCallsOfOneDraw(t, chunk, EffectParams());
    EXPECT_EQ(streamCallsOfOneDraw(t, chunk, params), plain);
    EXPECT_FLOAT_EQ(*value<float>(t, "StaticLightFactor"), 0.0f);
    object.light_ = lightBuffer(baked);
    // With a buffer the stream is bound and unbound, two more calls, and the factor rises to 1.
    EXPECT_EQ(streamCallsOfOneDraw(t, chunk, params), plain + 2);
    EXPECT_EQ(drawCalls_, 1);
    EXPECT_FLOAT_EQ(*value<float>(t, "StaticLightFactor"), 1.0f);
    EXPECT_EQ(chunk->getVertices(1), nullptr);
    // The low technique draws two streams either way; without baked light the second is left unbound.
    std::unique_ptr<Effect> low(makeFamilyEffect("AssetMetalStaticEffect"));
    low->Init(QS_LOW);
    Technique* lowT = loaded(low->getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_NE(lowT, nullptr);
    // The low shader has no such factor, so there the stream calls are the only sign of the baked
    // light.
    EXPECT_EQ(value<float>(lowT, "StaticLightFactor"), nullptr);
    EXPECT_EQ(streamCallsOfOneDraw(lowT, chunk, params), plain + 2);
    object.light_ = nullptr;
    EXPECT_EQ(streamCallsOfOneDraw(lowT, chunk, params), plain);
    EXPECT_EQ(drawCalls_, 1);
}

TEST_F(AssetFamilyTechniqueTest, TheDeferredDrawCacheSendsOnlyTheModelMatrixOfASecondPlainInstance) {
    Technique* t = loaded(selected("AssetMetalEffect", Effect::TT_DEFERRED));
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    ManagedTexture2* first = texture(100);
    ManagedTexture2* second = texture(200);
    matrix_t a, b;
    b.setTrans(Point3D(1, 2, 3));
    auto params = [](ManagedTexture2* diffuse, const matrix_t& model) {
        EffectParams p;
        p.Set(EffectParams::TEXTURE_PARAM_0, diffuse);
        // The block refers to the caller's matrix by address. The lambda takes it by reference for
        // that reason: a copy made inside would be gone before the draw.
        p.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
        return p;
    };
    IDirect3DDevice9* device = renderer_->getDevice();
    ShaderAccess* access = renderer_->getShaderAccess();
    auto* metal = static_cast<AssetMetalDeferredTechnique*>(t);
    struct Counts {
        int commits, textures, draws;
    };
    // Counts one draw alone: device calls are reset before it and the commit counter is compared
    // with its value before. A commit is the upload of the shader's changed values.
    auto fill = [&](const EffectParams& p) {
        platform::d3d9::resetCallCounts(device);
        const int before = access->commits_;
        t->FillBuffer(chunk, p);
        return Counts{access->commits_ - before, platform::d3d9::callCount(device, "SetTexture"),
                      platform::d3d9::callCount(device, "DrawIndexedPrimitive")};
    };
    renderer_->beginScene();
    t->Begin();
    const Counts full = fill(params(first, a));
    // Same chunk and same texture, another matrix: no commit and no texture call may happen, only
    // the draw.
    const Counts cached = fill(params(first, b));
    // Read at once, because the next draw writes the same variable. It shows that the cached path
    // moved the instance and did not draw it at the first one's place.
    const bool movedToB = std::memcmp(metal->getModelMatrix()->get()->m, b.m, sizeof b.m) == 0;
    // Another texture has to end the cached run. If it did not, the instance would appear in the
    // texture of the one before.
    const Counts changed = fill(params(second, a));
    t->End();
    // A new Begin empties the cache: the same draw is a full update again.
    t->Begin();
    // Draw for draw this repeats the last one, yet it must commit: other techniques may have
    // changed the device between the two passes, so nothing may be carried over.
    const Counts afterBegin = fill(params(second, a));
    t->End();
    renderer_->endScene(false);
    EXPECT_EQ(full.commits, 1);
    EXPECT_EQ(full.draws, 1);
    EXPECT_EQ(cached.commits, 0);
    EXPECT_EQ(cached.textures, 0);
    EXPECT_EQ(cached.draws, 1);
    EXPECT_TRUE(movedToB);
    EXPECT_EQ(changed.commits, 1);
    EXPECT_EQ(afterBegin.commits, 1);
}

TEST_F(AssetFamilyTechniqueTest, StaticLitDeferredInstancesWithBakedLightBothGetFullUpdates) {
    Technique* t = loaded(selected("AssetMetalStaticEffect", Effect::TT_DEFERRED));
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    const uint8_t baked[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    BakedObject object;
    object.light_ = lightBuffer(baked);
    ManagedTexture2* diffuse = texture(100);
    // The fade goes into FLOAT_PARAM_3 and the factor is expected at 1 minus it: 0.25 gives 0.75
    // and 0.5 gives 0.5.
    auto params = [&](float fade) {
        EffectParams p;
        p.Set(EffectParams::TEXTURE_PARAM_0, diffuse);
        p.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(static_cast<LitObject*>(&object)));
        p.Set(EffectParams::FLOAT_PARAM_3, fade);
        return p;
    };
    renderer_->beginScene();
    t->Begin();
    t->FillBuffer(chunk, params(0.25f));
    EXPECT_FLOAT_EQ(*value<float>(t, "StaticLightFactor"), 0.75f);
    // Texture and object are the same as in the draw before. Had it taken the cached path, which
    // sends only the matrix, the factor would still read 0.75.
    t->FillBuffer(chunk, params(0.5f));
    EXPECT_FLOAT_EQ(*value<float>(t, "StaticLightFactor"), 0.5f);
    // Without baked light the factor drops to 0.
    object.light_ = nullptr;
    t->FillBuffer(chunk, params(0.5f));
    EXPECT_FLOAT_EQ(*value<float>(t, "StaticLightFactor"), 0.0f);
    t->End();
    renderer_->endScene(false);
}

TEST_F(AssetFamilyTechniqueTest, TwoMaterialMetalDefaultsItsSecondIdToEmissiveAndMapsMaterialIds) {
    Technique* t = loaded(selected("AssetMetalTwoMaterialEffect", Effect::TT_DEFERRED));
    ASSERT_NE(t, nullptr);
    // Before any draw: the documented default, never the unset marker.
    ASSERT_NE(value<float>(t, "SecondMaterialId"), nullptr);
    // Read straight after loading, so this value was set while the shader was being initialised
    // and owes nothing to a draw.
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), 1.0f);
    drawOnce(t, triangleChunk(), EffectParams());
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), deferredMaterialId("EMISSIVE_MATERIAL"));
    EffectParams set;
    // A second id given by the draw replaces the default, so the default counts only for a block
    // without one.
    set.Set(EffectParams::FLOAT_PARAM_1, deferredMaterialId("DIFFUSE_TERRAIN_MATERIAL"));
    drawOnce(t, triangleChunk(), set);
    EXPECT_FLOAT_EQ(*value<float>(t, "SecondMaterialId"), deferredMaterialId("DIFFUSE_TERRAIN_MATERIAL"));

    MaterialConfig bare;
    bare.setParam("MaterialId", std::string(""));
    EffectParams mapped;
    t->MapMaterialToEffectParams(&bare, &mapped);
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::FLOAT_PARAM_0), deferredMaterialId("DIFFUSE_MATERIAL"));
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::FLOAT_PARAM_1), deferredMaterialId(""));
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.0f);
    EffectParams forward;
    selected("AssetMetalEffect", Effect::TT_FORWARD)->MapMaterialToEffectParams(&bare, &forward);
    EXPECT_FLOAT_EQ(forward.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.0f);
    // The forward technique does not map material ids, so the slot that the deferred one fills
    // reads 0 here.
    EXPECT_FLOAT_EQ(forward.Get(EffectParams::FLOAT_PARAM_0), 0.0f);
}

TEST_F(AssetFamilyTechniqueTest, LodMetalBindsNeitherTheCubeMapNorTheSpecularAndNormalMaps) {
    Technique* t = loaded(selected("AssetMetalLODEffect", Effect::TT_FORWARD));
    ASSERT_NE(t, nullptr);
    auto* metal = static_cast<AssetMetalTechnique*>(t);
    EXPECT_EQ(metal->getCubeMapStage(), nullptr);
    EffectParams params;
    // Both textures are supplied and both stages must stay empty all the same: the LOD variant
    // ignores them and does not merely lack them.
    params.Set(EffectParams::TEXTURE_PARAM_2, texture(50));
    params.Set(EffectParams::TEXTURE_PARAM_6, texture(60));
    drawOnce(t, triangleChunk(), params);
    EXPECT_EQ(metal->getSpecularStage()->getTexture().get(), nullptr);
    EXPECT_EQ(metal->getNormalStage()->getTexture().get(), nullptr);
    Technique* plain = loaded(selected("AssetMetalEffect", Effect::TT_FORWARD));
    // The counterpart: the plain metal technique, of the same class, does have a cube-map stage.
    EXPECT_NE(static_cast<AssetMetalTechnique*>(plain)->getCubeMapStage(), nullptr);
}

// ---- morph and outline ----

TEST_F(AssetFamilyTechniqueTest, MorphAndOutlineShareOneMorphDepthTechnique) {
    Technique* morphDepth = selected("AssetMorphEffect", Effect::TT_SHADOW_DEPTH);
    ASSERT_NE(morphDepth, nullptr);
    EXPECT_NE(dynamic_cast<AssetMorphDepthTechnique*>(morphDepth), nullptr);
    // One key serves both effects, so a morphing body and its outline cast their shadow through
    // the same object.
    EXPECT_EQ(selected("AssetOutlineEffect", Effect::TT_SHADOW_DEPTH), morphDepth);
    EXPECT_EQ(gfx::GetTechnique("AssetMorphDepthTechnique"), morphDepth);
    Technique* morph = selected("AssetMorphEffect", Effect::TT_FORWARD);
    Technique* outline = selected("AssetOutlineEffect", Effect::TT_FORWARD);
    ASSERT_NE(morph, nullptr);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(morph->getTechniqueStage(), TS_STAGE_9);
    EXPECT_EQ(outline->getTechniqueStage(), TS_STAGE_10);
    // Morph and outline differ in stage and here in priority: 15, where the techniques of the
    // registration table have 10.
    EXPECT_EQ(outline->GetPriority(), 15);
    EXPECT_EQ(morphDepth->getTechniqueStage(), TS_STAGE_6);
    // At the low level the medium techniques offered by name stay candidates only.
    std::unique_ptr<Effect> low(makeFamilyEffect("AssetMorphEffect"));
    low->Init(QS_LOW);
    EXPECT_EQ(low->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    EXPECT_EQ(low->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), nullptr);
}

TEST_F(AssetFamilyTechniqueTest, AMorphDrawWithoutWeightsSendsZeroAndDrawsTwoStreams) {
    Technique* t = loaded(selected("AssetMorphEffect", Effect::TT_FORWARD));
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    EffectParams weighted;
    weighted.Set(EffectParams::FLOAT_PARAM_4, 0.75f);
    weighted.Set(EffectParams::FLOAT_PARAM_2, 0.5f);
    // The weighted draw comes first so that the next one, without weights, could be caught using
    // old values. Both variables must go back to 0.
    drawOnce(t, chunk, weighted);
    EXPECT_FLOAT_EQ(*value<float>(t, "MorphValue"), 0.75f);
    EXPECT_FLOAT_EQ(*value<float>(t, "DamageAmount"), 0.5f);
    drawOnce(t, chunk, EffectParams());
    EXPECT_FLOAT_EQ(*value<float>(t, "MorphValue"), 0.0f);
    EXPECT_FLOAT_EQ(*value<float>(t, "DamageAmount"), 0.0f);

    MaterialConfig material;
    material.setParam("dirt_amount", 0.25f);
    material.setParam("back_light_amount", 0.4f);
    EffectParams mapped;
    t->MapMaterialToEffectParams(&material, &mapped);
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.25f);
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).y, 0.0f);
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::FLOAT_PARAM_0), 0.4f);
    // The two techniques read the same material and differ in FLAG_3, which only the outline sets
    // here.
    EXPECT_FALSE(mapped.readFlag(EffectParams::FLAG_3));
    EffectParams outlined;
    selected("AssetOutlineEffect", Effect::TT_FORWARD)->MapMaterialToEffectParams(&material, &outlined);
    EXPECT_TRUE(outlined.readFlag(EffectParams::FLAG_3));
}

TEST_F(AssetFamilyTechniqueTest, AMorphDepthDrawWithoutAMatrixKeepsThePreviousOne) {
    auto* t = static_cast<AssetMorphDepthTechnique*>(loaded(selected("AssetMorphEffect", Effect::TT_SHADOW_DEPTH)));
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    // Only moved, not turned or scaled, so the last row of its product with the view-projection is
    // the view-projection applied to the point (1, 2, 3).
    matrix_t model;
    model.setTrans(Point3D(1, 2, 3));
    EffectParams placed;
    placed.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
    placed.Set(EffectParams::FLOAT_PARAM_4, 0.5f);
    // A view-projection that moves and scales, so that the order of model and view-projection shows.
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ASSERT_NE(renderer, nullptr);
    matrix_t camera;
    camera.setTrans(Point3D(-5, 0, 10));
    renderer->setCameraMatrix(&camera);
    renderer->setPerspective(60.0f, 1.5f, 1.0f, 100.0f);
    drawOnce(t, chunk, placed);
    const matrix_t vp = asset_shader::viewProjection(renderer);
    // The model's origin, (1, 2, 3) in the world, lands where the view-projection puts that point.
    const float world[4] = {1, 2, 3, 1};
    // Vectors are rows here: column c of the result is the sum of world[r] times entry (r, c).
    // With the two matrices multiplied the other way round, the last row would come out
    // differently, because the camera both moves and scales.
    for (int c = 0; c < 4; ++c) {
        float clip = 0.0f;
        for (int r = 0; r < 4; ++r) clip += world[r] * vp(r, c);
        EXPECT_NEAR(t->getMatrix()(3, c), clip, 1e-4f) << "column " << c;
    }
    // A copy, taken before the next draw, so that the comparison afterwards is with the old
    // matrix.
    matrix_t expected = t->getMatrix();
    renderer->resetView();
    EXPECT_FLOAT_EQ(t->getMorph(), 0.5f);
    // This draw brings neither matrix nor weight, and both keep their values: the matrix stays and
    // the weight stays at 0.5. The forward morph technique acts differently and falls back to 0.
    drawOnce(t, chunk, EffectParams());
    EXPECT_EQ(std::memcmp(t->getMatrix().m, expected.m, sizeof expected.m), 0);
    EXPECT_FLOAT_EQ(t->getMorph(), 0.5f);
    EXPECT_EQ(std::memcmp(value<matrix_t>(t, "ModelMatrix")->m, expected.m, sizeof expected.m), 0);
}

// A depth draw reads only positions: corners at one place are shaded once, through a copy drawing the same
// triangles in the same order. A chunk with a morph target, or with no place shared, draws its own buffers.
TEST_F(AssetFamilyTechniqueTest, AMorphDepthDrawShadesEachPlaceOfItsCornersOnce) {
    // Four distinct places. Only d differs in depth as well, so a comparison that looked at x and
    // y alone would not be caught by it, but a copy that lost a depth would be.
    const Point3D a(0, 0, 0.5f), b(1, 0, 0.5f), c(0, 1, 0.5f), d(1, 1, 0.25f);
    // target attaches a second stream, and usage and doubleBuffered set how the vertex buffer was
    // made. shaded is the vertex count the draw must report: the number of distinct places when a
    // copy is used, or the number of corners when the chunk's own buffers are.
    const struct {
        const char* name;
        std::vector<Point3D> corners;
        bool target;
        VertexBuffer::EUsage usage;
        bool doubleBuffered;
        UINT shaded;
    } cases[] = {
        {"a quad of two triangles", {a, b, c, c, b, d}, false, VertexBuffer::USAGE_STATIC, false, 4},
        {"a closed shell of four triangles",
         {a, b, c, a, c, d, a, d, b, b, d, c},
         false,
         VertexBuffer::USAGE_STATIC,
         false,
         4},
        {"a triangle fan drawn twice",
         {a, b, c, a, c, d, a, b, c, a, c, d},
         false,
         VertexBuffer::USAGE_STATIC,
         false,
         4},
        {"a quad of device vertices", {a, b, c, c, b, d}, false, VertexBuffer::USAGE_DEVICE, false, 4},
        {"one triangle", {a, b, c}, false, VertexBuffer::USAGE_STATIC, false, 3},
        {"a quad with a morph target", {a, b, c, c, b, d}, true, VertexBuffer::USAGE_STATIC, false, 6},
        {"a quad refilled as it is drawn", {a, b, c, c, b, d}, false, VertexBuffer::USAGE_DYNAMIC, false, 6},
        {"a double-buffered quad", {a, b, c, c, b, d}, false, VertexBuffer::USAGE_DEVICE, true, 6},
    };
    Technique* t = loaded(selected("AssetMorphEffect", Effect::TT_SHADOW_DEPTH));
    ASSERT_NE(t, nullptr);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // No tags are passed, so the corners at one place differ in their texture coordinate. They
        // must be merged all the same, since a depth draw looks only at the position.
        OwnedChunk owned = cornerChunk(k.corners, {}, k.usage, k.doubleBuffered);
        chunks_.push_back(owned);
        ref_ptr<VertexBuffer> target;
        if (k.target) {
            // Only the vertices of this second chunk are kept; its indices are not needed for a
            // target. The reference has to live until the stream is taken out again at the end of
            // the loop.
            target = cornerChunk(k.corners).vertices;
            owned.chunk->setVertices(target.get(), 1);
        }
        draws();
        renderer_->beginScene();
        drawOnce(t, owned.chunk.get(), EffectParams());
        renderer_->endScene(false);
        const std::vector<platform::d3d9::DrawRecord> records = draws();
        ASSERT_EQ(records.size(), 1u);
        const platform::d3d9::DrawRecord& r = records[0];
        EXPECT_EQ(r.numVertices, k.shaded);
        // Welding changes how many vertices are shaded and never how many triangles are drawn.
        EXPECT_EQ(r.primitiveCount, k.corners.size() / 3);
        // The corners reach the rasteriser at the positions, and in the order, the chunk gives them.
        ASSERT_FALSE(r.vertices.empty());
        ASSERT_FALSE(r.strides.empty());
        const std::vector<BYTE>& fetched = r.vertices[0];
        // The record holds the vertices as the indices fetched them, one per corner in drawing
        // order, so it can be compared with the input whether or not a copy was drawn.
        ASSERT_EQ(fetched.size(), k.corners.size() * r.strides[0]);
        for (size_t i = 0; i < k.corners.size(); ++i) {
            float p[3];
            std::memcpy(p, fetched.data() + i * r.strides[0], sizeof p);
            EXPECT_EQ(std::memcmp(p, &k.corners[i].x, sizeof p), 0) << "corner " << i;
        }
        // target goes out of scope with this turn of the loop, while the chunk lives on in
        // chunks_; it must not keep a pointer to it.
        owned.chunk->setVertices(nullptr, 1);
    }
}

// The copy of a chunk is made at its first draw and kept while the chunk's buffers live; once their owner has let
// them go the next pass lets the copy go too.
TEST_F(AssetFamilyTechniqueTest, AMorphDepthCopyLivesAsLongAsItsChunksBuffers) {
    auto* t = static_cast<AssetMorphDepthTechnique*>(loaded(selected("AssetMorphEffect", Effect::TT_SHADOW_DEPTH)));
    ASSERT_NE(t, nullptr);
    const Point3D a(0, 0, 0.5f), b(1, 0, 0.5f), c(0, 1, 0.5f), d(1, 1, 0.5f);
    // Not stored in chunks_, so that this struct is the only owner and can really let the buffers
    // go.
    OwnedChunk owned = cornerChunk({a, b, c, c, b, d});
    // The technique may already hold copies, so the test counts from what it finds and not from 0.
    const size_t before = t->getWeldedChunks().size();
    renderer_->beginScene();
    drawOnce(t, owned.chunk.get(), EffectParams());
    drawOnce(t, owned.chunk.get(), EffectParams());
    renderer_->endScene(false);
    // Two draws of one chunk add a single copy: the second finds the one that the first made.
    EXPECT_EQ(t->getWeldedChunks().size(), before + 1);
    expectCopyGoesWithItsBuffers(t, owned, before);
}

// The G-buffer reads every value of a vertex: the car bodies' corners equal in all of them are shaded once, through
// a copy drawing the same triangles in the same order; corners told apart by any value keep their own vertices.
TEST_F(AssetFamilyTechniqueTest, ACarBodysGBufferDrawShadesItsEqualCornersOnce) {
    const Point3D a(0, 0, 0.5f), b(1, 0, 0.5f), c(0, 1, 0.5f), d(1, 1, 0.5f);
    const std::vector<Point3D> quad = {a, b, c, c, b, d};
    // Equal tags at one place make equal vertices. In {0, 1, 2, 2, 1, 3} both shared places agree,
    // which leaves 4. With 4 as the fifth tag, the second corner at b differs and there are 5.
    // With all tags different nothing is shared and 6 remain.
    const struct {
        const char* name;
        const char* effect;
        std::vector<float> tags;
        UINT shaded;
    } cases[] = {
        {"a smooth quad", "AssetVehicleEffect", {0, 1, 2, 2, 1, 3}, 4},
        {"a quad with one hard corner", "AssetVehicleEffect", {0, 1, 2, 2, 4, 3}, 5},
        {"a masked smooth quad", "AssetVehicleMaskEffect", {0, 1, 2, 2, 1, 3}, 4},
        {"a quad of hard corners", "AssetVehicleEffect", {0, 1, 2, 3, 4, 5}, 6},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Technique* t = loaded(selected(k.effect, Effect::TT_DEFERRED));
        ASSERT_NE(t, nullptr);
        OwnedChunk owned = cornerChunk(quad, k.tags);
        chunks_.push_back(owned);
        matrix_t model;
        EffectParams params;
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
        draws();
        renderer_->beginScene();
        drawOnce(t, owned.chunk.get(), params);
        renderer_->endScene(false);
        const std::vector<platform::d3d9::DrawRecord> records = draws();
        ASSERT_EQ(records.size(), 1u);
        const platform::d3d9::DrawRecord& r = records[0];
        EXPECT_EQ(r.numVertices, k.shaded);
        EXPECT_EQ(r.primitiveCount, 2u);
        // Every corner reaches the rasteriser with every value, and in the order, the chunk gives it.
        ASSERT_EQ(r.strides.size(), 1u);
        // The stride is checked before the comparison, which reads the record as an unbroken run
        // of ten floats per corner.
        ASSERT_EQ(r.strides[0], kMeshFloats * sizeof(float));
        ASSERT_EQ(r.vertices.size(), 1u);
        ASSERT_EQ(r.vertices[0].size(), quad.size() * r.strides[0]);
        // Built again from the same places and tags, so the whole of each vertex is compared and
        // not the position alone.
        const std::vector<float> source = cornerVertices(quad, k.tags);
        EXPECT_EQ(std::memcmp(r.vertices[0].data(), source.data(), r.vertices[0].size()), 0);
    }
}

// Corners share a vertex only where their keys (the position, or the whole vertex) are equal bit for bit, and only
// the range's indices count.
TEST(AssetWeld, CornersWithEqualKeysShareOneVertexInTheOrderFirstReached) {
    // Four floats without padding, 16 bytes, so a key over the whole vertex compares values only.
    struct Vertex {
        float position[3];
        float other;
    };
    // Vertices 2 and 3 are equal throughout. 4 has the position of 1 but another last float. 6 has
    // the position of 0 except for the sign of a zero, and its last float is the same. 7 is not
    // used by any case.
    const Vertex vertices[] = {
        {{0, 0, 0}, 1}, {{1, 0, 0}, 2}, {{0, 1, 0}, 3},     {{0, 1, 0}, 3},
        {{1, 0, 0}, 5}, {{1, 1, 0}, 6}, {{-0.0f, 0, 0}, 1}, {{2, 2, 2}, 8},
    };
    // The two key lengths: 12 bytes for the position and 16 for everything.
    constexpr int kPosition = 3 * sizeof(float), kWhole = sizeof(Vertex);
    const struct {
        const char* name;
        // first and end bound the range of indices to use, end not included. In the results,
        // sources names the original vertex behind each new one, and welded holds the new indices,
        // which point into sources.
        std::vector<uint32_t> indices;
        unsigned first, end;
        int indexBytes, keyOffset, keyBytes;
        bool made;
        std::vector<uint32_t> welded, sources;
    } cases[] = {
        {"a quad by position", {0, 1, 2, 3, 4, 5}, 0, 6, 2, 0, kPosition, true, {0, 1, 2, 2, 1, 3}, {0, 1, 2, 5}},
        {"a quad by whole vertex", {0, 1, 2, 3, 4, 5}, 0, 6, 2, 0, kWhole, true, {0, 1, 2, 2, 3, 4}, {0, 1, 2, 4, 5}},
        {"by the last float alone", {0, 1, 2, 3, 4, 6}, 0, 6, 2, kPosition, 4, true, {0, 1, 2, 2, 3, 0}, {0, 1, 2, 4}},
        {"32-bit indices", {0, 1, 2, 3, 4, 5}, 0, 6, 4, 0, kPosition, true, {0, 1, 2, 2, 1, 3}, {0, 1, 2, 5}},
        {"the second triangle alone", {0, 1, 2, 3, 4, 5}, 3, 6, 2, 0, kPosition, true, {0, 1, 2}, {3, 4, 5}},
        {"minus zero is not zero", {0, 1, 2, 6, 1, 2}, 0, 6, 2, 0, kPosition, true, {0, 1, 2, 3, 1, 2}, {0, 1, 2, 6}},
        {"an index past the vertices", {0, 1, 8}, 0, 3, 2, 0, kPosition, false, {}, {}},
        {"not whole triangles", {0, 1, 2, 3}, 0, 4, 2, 0, kPosition, false, {}, {}},
        {"an empty range", {0, 1, 2}, 3, 3, 2, 0, kPosition, false, {}, {}},
        {"a key past the vertex", {0, 1, 2}, 0, 3, 2, kPosition, kPosition, false, {}, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The table keeps 32-bit indices; the 16-bit cases read this narrowed copy. Both must live
        // until the call returns, because only a pointer is passed.
        std::vector<uint16_t> shorts(k.indices.begin(), k.indices.end());
        const void* indices = k.indexBytes == 2 ? static_cast<const void*>(shorts.data()) : k.indices.data();
        asset_family::WeldedCorners out;
        // Filled beforehand so that a refused call is seen to empty both lists and not just to
        // return false.
        out.indices = {99};
        out.sources = {99};
        EXPECT_EQ(asset_family::weldCorners(reinterpret_cast<const unsigned char*>(vertices),
                                            static_cast<int>(std::size(vertices)), sizeof(Vertex), k.keyOffset,
                                            k.keyBytes, indices, k.indexBytes, k.first, k.end, out),
                  k.made);
        EXPECT_EQ(out.indices, k.welded);
        EXPECT_EQ(out.sources, k.sources);
    }
}

// Two faces joined by a narrow strip, as a rounded edge joins a car's sides, with every corner its own vertex (its
// tag, after the position, tells it apart): the edges shorter than the length fold the strip into its side, the
// triangles left without area go, and no corner moves by the length or more or loses its tag.
TEST(AssetWeld, EdgesShorterThanTheLengthCollapseAndNoCornerMovesThatFar) {
    // The tag is what tells corners apart after a move, since their positions may then coincide.
    struct Vertex {
        float position[3];
        float tag;
    };
    // Rows of two places at the heights given, a quad between each two rows.
    auto strips = [](const std::vector<float>& rows) {
        // Each pair of neighbouring rows gives two triangles, six corners. Four rows make 18
        // corners, and each corner's tag is its own number.
        std::vector<Vertex> corners;
        for (size_t r = 0; r + 1 < rows.size(); ++r) {
            const float a = rows[r], b = rows[r + 1];
            for (const auto& p : {std::pair{0.0f, a}, {1.0f, a}, {0.0f, b}, {0.0f, b}, {1.0f, a}, {1.0f, b}}) {
                corners.push_back({{p.first, p.second, 0.0f}, static_cast<float>(corners.size())});
            }
        }
        return corners;
    };
    // length is the limit below which an edge collapses, and dropped the number of triangles
    // expected to go. A strip 0.01 wide goes at a length of 0.02 and takes its two triangles with
    // it; one 0.03 wide stays. Of two strips 0.015 wide, folding the first makes the second 0.03
    // wide, so only two triangles go and not four.
    const struct {
        const char* name;
        std::vector<float> rows;
        float length;
        size_t dropped;
    } cases[] = {
        {"a strip narrower than the length", {0, 1, 1.01f, 2.01f}, 0.02f, 2},
        {"a strip wider than the length", {0, 1, 1.03f, 2.03f}, 0.02f, 0},
        {"no length", {0, 1, 1.01f, 2.01f}, 0.0f, 0},
        {"two narrow strips in a row: the second widens", {0, 1, 1.015f, 1.03f, 2.03f}, 0.02f, 2},
        {"faces alone", {0, 1, 2}, 0.5f, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<Vertex> corners = strips(k.rows);
        // Starts from a weld in which nothing is shared, each corner its own source, so the
        // collapse works from places and gets no help from shared indices.
        asset_family::WeldedCorners welded;
        for (uint32_t i = 0; i < corners.size(); ++i) {
            welded.sources.push_back(i);
            welded.indices.push_back(i);
        }
        std::vector<unsigned char> bytes(corners.size() * sizeof(Vertex));
        std::memcpy(bytes.data(), corners.data(), bytes.size());
        // collapseShortEdges changes both lists and the bytes in place, so the state before is
        // kept for the cases that must leave everything alone.
        const asset_family::WeldedCorners before = welded;
        EXPECT_EQ(asset_family::collapseShortEdges(welded, bytes, sizeof(Vertex), 0, k.length), k.dropped);
        // Three indices leave with each dropped triangle: 18 corners less two triangles leave 12.
        ASSERT_EQ(welded.indices.size(), corners.size() - 3 * k.dropped);
        ASSERT_EQ(bytes.size(), welded.sources.size() * sizeof(Vertex));
        if (k.dropped == 0) {
            EXPECT_EQ(welded.indices, before.indices);
            EXPECT_EQ(welded.sources, before.sources);
            EXPECT_EQ(std::memcmp(bytes.data(), corners.data(), bytes.size()), 0);
        }
        // Every vertex left must be used by some index, so vertices that the collapse orphaned
        // have to be removed from the bytes and from the sources.
        std::vector<bool> used(welded.sources.size(), false);
        for (const uint32_t index : welded.indices) {
            ASSERT_LT(index, welded.sources.size());
            used[index] = true;
        }
        for (size_t v = 0; v < welded.sources.size(); ++v) {
            EXPECT_TRUE(used[v]) << "vertex " << v;
            Vertex moved;
            std::memcpy(&moved, bytes.data() + v * sizeof(Vertex), sizeof moved);
            // sources still leads back to the corner a vertex came from, which gives the position
            // it has moved away from and the tag it must still have.
            const Vertex& source = corners[welded.sources[v]];
            EXPECT_EQ(moved.tag, source.tag);
            const Point3D shift(moved.position[0] - source.position[0], moved.position[1] - source.position[1],
                                moved.position[2] - source.position[2]);
            // With a length of 0 nothing may move, but a strict comparison with 0 would fail even
            // for a corner that stayed, so the limit never drops below 1e-6.
            EXPECT_LT(shift.mag(), std::max(k.length, 1e-6f)) << "vertex " << v;
        }
        // Every triangle left has three places.
        for (size_t t = 0; t < welded.indices.size(); t += 3) {
            Point3D p[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned char* at = bytes.data() + welded.indices[t + c] * sizeof(Vertex);
                float xyz[3];
                std::memcpy(xyz, at, sizeof xyz);
                p[c] = Point3D(xyz[0], xyz[1], xyz[2]);
            }
            // The product of the three side lengths is 0 as soon as two corners of the triangle
            // share a place.
            EXPECT_GT((p[1] - p[0]).mag() * (p[2] - p[0]).mag() * (p[2] - p[1]).mag(), 0.0f) << "triangle " << t / 3;
        }
    }
}

// A body may collapse the edges that span kCollapsePixels where its corners come nearest the camera: twice as far
// twice as long, in the model's units (a model scaled up collapses shorter ones), shorter on a taller screen, and
// none where the corners may reach the camera's plane.
TEST(AssetVehicleLod, TheCollapsibleLengthGoesWithDistanceScaleAndScreen) {
    // Points are row vectors: the clip y is the view's y times focus, the clip w the depth.
    auto projection = [](float focus) {
        // A minimal projection: focus scales x and y, and the depth is copied into w. Depth is
        // positive in front of the camera, and everything else is 0, so the expected lengths can
        // be worked out by hand.
        matrix_t vp;
        std::memset(vp.m, 0, sizeof vp.m);
        vp(0, 0) = focus;
        vp(1, 1) = focus;
        vp(2, 2) = 1.0f;
        vp(2, 3) = 1.0f;
        return vp;
    };
    // Taken from the class, so the expected lengths follow if the limit is tuned.
    const float pixels = AssetVehicleDeferredTechnique::kCollapsePixels;
    // The nearest corner lies at depth minus reach times scale, and one pixel there spans that
    // distance over half the height times focus. Ten units away with a reach of 2 leaves 8, over
    // 360. Scaled twice, the reach becomes 4 and leaves 6, and the result is halved again to be in
    // the model's units. At depth 2 nothing is left, so the length is 0.
    const struct {
        const char* name;
        float depth, scale, reach, height, focus, length;
    } cases[] = {
        {"ten units away", 10, 1, 2, 720, 1, pixels * 8 / 360},
        {"twenty units away", 20, 1, 2, 720, 1, pixels * 18 / 360},
        {"scaled twice", 10, 2, 2, 720, 1, pixels * 6 / (360 * 2)},
        {"a screen twice as tall", 10, 1, 2, 1440, 1, pixels * 8 / 720},
        {"a narrower view", 10, 1, 2, 720, 2, pixels * 8 / 720},
        {"its corners at the camera's plane", 2, 1, 2, 720, 1, 0},
        {"behind the camera", -10, 1, 2, 720, 1, 0},
        {"no screen", 10, 1, 2, 0, 1, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        matrix_t model;
        // The model starts as the identity; only its diagonal carries the scale.
        for (int r = 0; r < 3; ++r) model(r, r) = k.scale;
        // The sideways offsets do not enter the expected lengths, since only the depth decides w.
        model.setTrans(Point3D(3, -1, k.depth));
        EXPECT_NEAR(AssetVehicleDeferredTechnique::collapsibleLength(model, projection(k.focus), k.reach, k.height),
                    k.length, 1e-6f);
    }
}

// A far body draws its copy with the narrow strip folded away; a near one draws every triangle.
TEST_F(AssetFamilyTechniqueTest, AFarCarBodyDrawsItsCopyWithTheNarrowStripFolded) {
    // Two unit faces joined by a strip a hundredth wide, around the model's origin; the corners at one place are
    // equal (a smooth body), so the copy shares them.
    const float rows[] = {-1.0f, 0.0f, 0.01f, 1.01f};
    std::vector<Point3D> corners;
    std::vector<float> tags;
    for (int r = 0; r < 3; ++r) {
        const float a = rows[r], b = rows[r + 1];
        for (const auto& p : {std::pair{0.0f, a}, {1.0f, a}, {0.0f, b}, {0.0f, b}, {1.0f, a}, {1.0f, b}}) {
            corners.emplace_back(p.first, p.second, 0.0f);
            // The tag depends only on the place, so corners at one place are equal in every value,
            // and the eight places all get different tags.
            tags.push_back(p.first + 2.0f * p.second);
        }
    }
    // The far body loses the two triangles of the strip and keeps four. The near one stands at
    // 1.6, just beyond its farthest corner, about 1.42 from its origin, so hardly any length may
    // collapse and all six are drawn.
    const struct {
        const char* name;
        float depth;
        UINT primitives;
    } cases[] = {
        {"far", 200.0f, 4},
        {"near", 1.6f, 6},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Technique* t = loaded(selected("AssetVehicleEffect", Effect::TT_DEFERRED));
        ASSERT_NE(t, nullptr);
        OwnedChunk owned = cornerChunk(corners, tags);
        chunks_.push_back(owned);
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        ASSERT_NE(renderer, nullptr);
        // An identity camera stands at the origin, so the model's translation alone sets the
        // distance.
        matrix_t camera;
        renderer->setCameraMatrix(&camera);
        renderer->setPerspective(60.0f, 1.0f, 0.1f, 1000.0f);
        // The camera at the origin looks down -z.
        matrix_t model;
        model.setTrans(Point3D(0, 0, -k.depth));
        EffectParams params;
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
        draws();
        renderer_->beginScene();
        drawOnce(t, owned.chunk.get(), params);
        renderer_->endScene(false);
        const std::vector<platform::d3d9::DrawRecord> records = draws();
        // The view is put back before the first assertion that could leave the test, so a failure
        // does not carry this camera on.
        renderer->resetView();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].primitiveCount, k.primitives);
    }
}

// A body's copy and its collapsed forms are one entry, held while the chunk's buffers live: once their owner has
// let them go, the next pass lets them all go.
TEST_F(AssetFamilyTechniqueTest, ACarBodysCollapsedFormsLiveAsLongAsItsChunksBuffers) {
    // getWeldedChunks belongs to the deferred vehicle class, so the technique is cast to it, and a
    // technique of another class shows up as null.
    auto* t = dynamic_cast<AssetVehicleDeferredTechnique*>(loaded(selected("AssetVehicleEffect", Effect::TT_DEFERRED)));
    ASSERT_NE(t, nullptr);
    // A strip a hundredth wide between two faces, smooth, so that the copy and its forms are all made.
    std::vector<Point3D> corners;
    std::vector<float> tags;
    const float rows[] = {-1.0f, 0.0f, 0.01f, 1.01f};
    for (int r = 0; r < 3; ++r) {
        for (const auto& p : {std::pair{0.0f, rows[r]},
                              {1.0f, rows[r]},
                              {0.0f, rows[r + 1]},
                              {0.0f, rows[r + 1]},
                              {1.0f, rows[r]},
                              {1.0f, rows[r + 1]}}) {
            corners.emplace_back(p.first, p.second, 0.0f);
            tags.push_back(p.first + 2.0f * p.second);
        }
    }
    // Held by this test alone and not by the fixture, as the last step needs the buffers really
    // released.
    OwnedChunk owned = cornerChunk(corners, tags);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ASSERT_NE(renderer, nullptr);
    matrix_t camera;
    renderer->setCameraMatrix(&camera);
    renderer->setPerspective(60.0f, 1.0f, 0.1f, 1000.0f);
    matrix_t model;
    // Far enough away for the strip to fold, so the draw makes the collapsed forms as well as the
    // plain copy.
    model.setTrans(Point3D(0, 0, -200.0f));
    EffectParams params;
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
    const size_t before = t->getWeldedChunks().size();
    renderer_->beginScene();
    drawOnce(t, owned.chunk.get(), params);
    renderer_->endScene(false);
    renderer->resetView();
    // The copy and all its forms count as one entry, so they can only be released together.
    EXPECT_EQ(t->getWeldedChunks().size(), before + 1);
    expectCopyGoesWithItsBuffers(t, owned, before);
}

// The solid parts are closed shells: their faces turned from the light are culled. The transparent ones may be
// open panes and are drawn two-sided.
TEST_F(AssetFamilyTechniqueTest, SolidMorphDepthCullsTheFacesTurnedFromTheLightAndTransparentPartsDrawBoth) {
    const struct {
        const char* effect;
        DWORD cull;
    } cases[] = {
        {"AssetMorphEffect", D3DCULL_CCW},
        {"AssetVehicleEffect", D3DCULL_CCW},
        {"AssetVehicleTransparentEffect", D3DCULL_NONE},
    };
    const GeoChunk* chunk = triangleChunk();
    // A single triangle is enough, because the cull mode is read from the recorded render state
    // and not from what was covered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        Technique* t = loaded(selected(c.effect, Effect::TT_SHADOW_DEPTH));
        ASSERT_NE(t, nullptr);
        draws();
        renderer_->beginScene();
        drawOnce(t, chunk, EffectParams());
        renderer_->endScene(false);
        const std::vector<platform::d3d9::DrawRecord> records = draws();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].renderStates[D3DRS_CULLMODE], c.cull);
        // Whatever its culling, a shadow draw has to write depth.
        EXPECT_EQ(records[0].renderStates[D3DRS_ZWRITEENABLE], static_cast<DWORD>(TRUE));
    }
}

// The car bodies are closed shells: their G-buffer draws cull the faces turned from the camera, the winding turned
// over by a mirrored placement; the transparent parts and a material drawn both-sided keep both faces, and the
// view's own mode is back once the pass has ended.
TEST_F(AssetFamilyTechniqueTest, CarBodiesInTheGBufferCullTheFacesTurnedFromTheCamera) {
    // The view culls clockwise faces. A solid body keeps that mode, a mirrored one needs the
    // opposite because mirroring reverses the winding of every triangle, and two-sided and
    // transparent ones cull nothing, so mirroring makes no difference to them.
    const struct {
        const char* name;
        const char* effect;
        bool two_sided;
        bool mirrored;
        DWORD cull;
    } cases[] = {
        {"body", "AssetVehicleEffect", false, false, D3DCULL_CW},
        {"mirrored body", "AssetVehicleEffect", false, true, D3DCULL_CCW},
        {"two-sided body", "AssetVehicleEffect", true, false, D3DCULL_NONE},
        {"masked body", "AssetVehicleMaskEffect", false, false, D3DCULL_CW},
        {"mirrored masked body", "AssetVehicleMaskEffect", false, true, D3DCULL_CCW},
        {"two-sided masked body", "AssetVehicleMaskEffect", true, false, D3DCULL_NONE},
        {"transparent part", "AssetVehicleTransparentEffect", false, false, D3DCULL_NONE},
        {"mirrored transparent part", "AssetVehicleTransparentEffect", false, true, D3DCULL_NONE},
    };
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ASSERT_NE(renderer, nullptr);
    matrix_t camera;
    camera.setTrans(Point3D(0, 1, -10));
    renderer->setCameraMatrix(&camera);
    renderer->setPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    // Set once for all cases. Each case must leave the mode as it found it, or the next one would
    // start from the wrong one.
    renderer->setCullMode(SceneRenderJob::CULL_CW);
    const GeoChunk* chunk = triangleChunk();
    IDirect3DDevice9* device = renderer_->getDevice();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Technique* t = loaded(selected(c.effect, Effect::TT_DEFERRED));
        ASSERT_NE(t, nullptr);
        MaterialConfig material;
        material.setMaterialName(std::string("car ") + c.name);
        // The switch is a text parameter of the material and reaches the draw through the mapped
        // block; without it the block keeps one-sided drawing.
        if (c.two_sided) material.setParam("DisableFaceCulling", std::string("true"));
        EffectParams params;
        t->MapMaterialToEffectParams(&material, &params);
        matrix_t model;
        model.setTrans(Point3D(1, 0, 2));
        // A negative first diagonal entry flips the x axis. The determinant turns negative, which
        // is the mark of a mirrored placement.
        if (c.mirrored) model.m[0] = -1.0f;
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
        draws();
        renderer_->beginScene();
        drawOnce(t, chunk, params);
        renderer_->endScene(false);
        const std::vector<platform::d3d9::DrawRecord> records = draws();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].renderStates[D3DRS_CULLMODE], c.cull);
        DWORD after = 0;
        // Asks the device for the state in force after the pass, which the draw record cannot
        // tell, as it holds the state at the time of the draw.
        ASSERT_TRUE(SUCCEEDED(platform::d3d9::heldRenderState(device, D3DRS_CULLMODE, &after)));
        EXPECT_EQ(after, static_cast<DWORD>(D3DCULL_CW));
    }
    renderer->resetView();
}

TEST_F(AssetFamilyTechniqueTest, TheOutlineTintsItsBorderAndFadesFullyWithoutFadeValues) {
    auto* t = static_cast<AssetOutlineTechnique*>(loaded(selected("AssetOutlineEffect", Effect::TT_FORWARD)));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    EffectParams faded;
    // A faded draw comes first, so the full fade of the next draw is seen to be restored and not
    // just never changed.
    faded.Set(EffectParams::FLOAT_PARAM_3, 0.25f);
    drawOnce(t, triangleChunk(), faded);
    EXPECT_FLOAT_EQ(*value<float>(t, "FadeAmount"), 0.25f);
    drawOnce(t, triangleChunk(), EffectParams());
    const Point3D tint = *t->getTintColor()->get();
    // 204 / 255 is 0.8 and 166 / 255 about 0.65. The border colour comes from the technique
    // itself; the draw brought none.
    EXPECT_FLOAT_EQ(tint.x, 204.0f / 255.0f);
    EXPECT_FLOAT_EQ(tint.y, 166.0f / 255.0f);
    EXPECT_FLOAT_EQ(tint.z, 0.0f);
    EXPECT_FLOAT_EQ(*t->getBorderThickness()->get(), 0.011f);
    EXPECT_FLOAT_EQ(*value<float>(t, "FadeAmount"), 1.0f);
    // No terrain is current: the dirt colour keeps its value from Init.
    const Point4D dirt = *t->getDirtColor()->get();
    EXPECT_FLOAT_EQ(dirt.x + dirt.y + dirt.z + dirt.w, 0.0f);
    EXPECT_FLOAT_EQ(*value<float>(t, "VibrationAmount"), 0.0f);
    EXPECT_EQ(t->numPasses(), 2u);
}

// ---- vertex colour, void, snow, solid colour ----

TEST_F(AssetFamilyTechniqueTest, VertexColourMaterialsMapTheirBytesAndFlawedValuesFallBackOnceLogged) {
    Technique* t = selected("AssetVertexColorEffect", Effect::TT_FORWARD);
    ASSERT_NE(t, nullptr);
    // set_b says whether the blue channel is given at all, expected is the colour after mapping,
    // and logged whether the material is reported.
    struct Case {
        const char* name;
        float r, g, b;
        bool set_b;
        Point3D expected;
        bool logged;
    } cases[] = {
        {"vc_plain", 255, 128, 0, false, Point3D(1.0f, 0.50196f, 0.0f), true},
        {"vc_full", 255, 128, 64, true, Point3D(1.0f, 0.50196f, 0.25098f), false},
        {"vc_nan", std::nanf(""), 128, 64, true, Point3D(0.0f, 0.50196f, 0.25098f), true},
        {"vc_past", 300, 128, 64, true, Point3D(0.0f, 0.50196f, 0.25098f), true},
        {"vc_negative", -1, 128, 64, true, Point3D(0.0f, 0.50196f, 0.25098f), true},
    };
    // Reports are once per material name and process: each run names its materials afresh.
    static int run = 0;
    const std::string suffix = "_" + std::to_string(run++);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name + suffix;
        MaterialConfig material;
        material.setMaterialName(name);
        material.setParam("color_r", c.r);
        material.setParam("color_g", c.g);
        if (c.set_b) material.setParam("color_b", c.b);
        for (int round = 0; round < 2; ++round) {
            // A fresh capture for each round, so the second round sees only its own messages. The
            // mapped colour must be the same in both; only the report is left out.
            LogCapture log;
            EffectParams params;
            t->MapMaterialToEffectParams(&material, &params);
            const Point3D tint = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
            EXPECT_NEAR(tint.x, c.expected.x, 1e-5f);
            EXPECT_NEAR(tint.y, c.expected.y, 1e-5f);
            EXPECT_NEAR(tint.z, c.expected.z, 1e-5f);
            EXPECT_TRUE(params.readFlag(EffectParams::FLAG_3));
            // Logged the first time only.
            EXPECT_EQ(log.has({name}), c.logged && round == 0);
        }
    }
    // A channel given as text is no colour byte either.
    MaterialConfig text;
    text.setMaterialName("vc_text" + suffix);
    // The value has the right key but is text, so no number can be read from it. Red becomes 0,
    // and the report names both the material and the channel.
    text.setParam("color_r", std::string("red"));
    text.setParam("color_g", 128.0f);
    text.setParam("color_b", 64.0f);
    LogCapture log;
    EffectParams params;
    t->MapMaterialToEffectParams(&text, &params);
    EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.0f);
    EXPECT_TRUE(log.has({"vc_text" + suffix, "color_r"}));
}

TEST_F(AssetFamilyTechniqueTest, TheVertexColourEffectsShareTheirDeferredAndDepthTechniques) {
    auto* shadowed = dynamic_cast<AssetVertexColorTechnique*>(selected("AssetVertexColorEffect", Effect::TT_FORWARD));
    auto* plain =
        dynamic_cast<AssetVertexColorTechnique*>(selected("AssetVertexColorEmissiveEffect", Effect::TT_FORWARD));
    ASSERT_NE(shadowed, nullptr);
    ASSERT_NE(plain, nullptr);
    // Both effects use one class for the forward pass and differ in this switch, which is why they
    // cannot share that technique as they share the others.
    EXPECT_TRUE(shadowed->usesShadow());
    EXPECT_FALSE(plain->usesShadow());
    EXPECT_EQ(selected("AssetVertexColorEffect", Effect::TT_DEFERRED),
              selected("AssetVertexColorEmissiveEffect", Effect::TT_DEFERRED));
    // Whether a depth technique exists at all may depend on the shadow settings, so the test asks
    // for agreement: either it is registered and selected, or neither.
    EXPECT_EQ(gfx::GetTechnique("AssetDepthTechnique(false, true)") != nullptr,
              selected("AssetVertexColorEffect", Effect::TT_SHADOW_DEPTH) != nullptr);
    EXPECT_EQ(selected("AssetVertexColorEffect", Effect::TT_SHADOW_DEPTH),
              selected("AssetVertexColorEmissiveEffect", Effect::TT_SHADOW_DEPTH));
}

TEST_F(AssetFamilyTechniqueTest, DeferredVertexColourTakesDefaultsTheWhiteMaskAndThePassesCubeMap) {
    auto* t = static_cast<AssetVertexColorDeferredTechnique*>(
        loaded(selected("AssetVertexColorEffect", Effect::TT_DEFERRED)));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    // An unmapped draw: the documented defaults, never the unset marker.
    drawOnce(t, triangleChunk(), EffectParams());
    EXPECT_FLOAT_EQ(*t->getMaterialId()->get(), deferredMaterialId("DIFFUSE_MATERIAL"));
    // The second id has its own default of 1, separate from the diffuse id that the first one
    // takes.
    EXPECT_FLOAT_EQ(*t->getSecondMaterialId()->get(), 1.0f);
    EffectParams mapped;
    // Two different ids, so a mix-up of the two parameters would show.
    mapped.Set(EffectParams::FLOAT_PARAM_0, deferredMaterialId("DIFFUSE_METALLIC_MATERIAL"));
    mapped.Set(EffectParams::FLOAT_PARAM_1, deferredMaterialId("DIFFUSE_TERRAIN_MATERIAL"));
    drawOnce(t, triangleChunk(), mapped);
    EXPECT_FLOAT_EQ(*t->getMaterialId()->get(), deferredMaterialId("DIFFUSE_METALLIC_MATERIAL"));
    EXPECT_FLOAT_EQ(*t->getSecondMaterialId()->get(), deferredMaterialId("DIFFUSE_TERRAIN_MATERIAL"));
    // The default colour mask is one white texel, not a normal map.
    ASSERT_NE(t->getColorMaskStage(), nullptr);
    Texture* mask = t->getColorMaskStage()->getTexture().get();
    // The mask is checked only if the shader reads the stage, as nothing need be bound to one it
    // does not use. A width and height of 1 tell the white texel from a normal map.
    if (t->getColorMaskStage()->isUsedByShader()) {
        auto* texels = dynamic_cast<Texture2*>(mask);
        ASSERT_NE(texels, nullptr);
        EXPECT_EQ(texels->getWidth(), 1u);
        EXPECT_EQ(texels->getHeight(), 1u);
    }
    MaterialConfig material;
    EffectParams fromEmpty;
    t->MapMaterialToEffectParams(&material, &fromEmpty);
    // An empty material already maps the first id to 1, so the value comes from the mapping and
    // not from the draw's own fallback.
    EXPECT_FLOAT_EQ(fromEmpty.Get(EffectParams::FLOAT_PARAM_0), 1.0f);
    EXPECT_TRUE(fromEmpty.readFlag(EffectParams::FLAG_3));
}

TEST_F(AssetFamilyTechniqueTest, TheVoidEffectIsInNoPassAndSnowButNotSolidColourCastsShadows) {
    Effect* voided = effect("AssetVoidEffect");
    ASSERT_NE(voided, nullptr);
    for (int type = 0; type < 9; ++type) {
        EXPECT_EQ(voided->getSupportedTechnique(static_cast<Effect::TechniqueType>(type)), nullptr) << type;
        // The effect does not even offer a candidate, so no other quality could bring a technique
        // in.
        EXPECT_TRUE(voided->getCandidates(static_cast<Effect::TechniqueType>(type)).empty()) << type;
    }
    EXPECT_EQ(selected("AssetSolidColorEffect", Effect::TT_SHADOW_DEPTH), nullptr);
    EXPECT_TRUE(effect("AssetSolidColorEffect")->getCandidates(Effect::TT_SHADOW_DEPTH).empty());
    // Snow offers the shadow depth technique (kept when shadows are on), solid colour none at all.
    Effect* snowEffect = effect("AssetSnowEffect");
    ASSERT_NE(snowEffect, nullptr);
    // Whether the technique is registered may depend on the shadow settings, so the test only asks
    // that the two facts agree.
    EXPECT_EQ(snowEffect->getCandidates(Effect::TT_SHADOW_DEPTH).empty(),
              gfx::GetTechnique("AssetDepthTechnique(false, false)") == nullptr);
    Technique* snow = selected("AssetSnowEffect", Effect::TT_FORWARD);
    ASSERT_NE(snow, nullptr);
    EffectParams block;
    // The block is filled with known values first. Snow's mapping must leave them as they are
    // although the material has keys for both, while solid colour overwrites them: y becomes the
    // rim of 0.9 and FLAG_1 is cleared.
    block.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.1f, 0.2f, 0.3f));
    block.setFlag(EffectParams::FLAG_1, true);
    MaterialConfig material;
    material.setParam("DisableTerrainShadow", std::string("false"));
    material.setParam("rim", 0.9f);
    snow->MapMaterialToEffectParams(&material, &block);
    EXPECT_FLOAT_EQ(block.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).y, 0.2f);
    EXPECT_TRUE(block.readFlag(EffectParams::FLAG_1));
    Technique* solid = selected("AssetSolidColorEffect", Effect::TT_FORWARD);
    ASSERT_NE(solid, nullptr);
    solid->MapMaterialToEffectParams(&material, &block);
    EXPECT_FLOAT_EQ(block.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).y, 0.9f);
    EXPECT_FALSE(block.readFlag(EffectParams::FLAG_1));
}

// ---- reflection ----

TEST_F(AssetFamilyTechniqueTest, TheReflectionTakesItsColoursAndDefaultsAndNoNoiseBeforeAMaterial) {
    auto* t = static_cast<AssetReflectionTechnique*>(loaded(selected("AssetReflectionEffect", Effect::TT_FORWARD)));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    EXPECT_EQ(t->getTechniqueStage(), TS_ASSET_REFLECTION);
    // Before any material: the noise stage is cleared in every pass.
    drawOnce(t, triangleChunk(), EffectParams());
    EXPECT_EQ(t->getNoiseStage()->getTexture().get(), nullptr);
    // A draw without a second colour or slope: zero and the flat slope, never the unset marker.
    EXPECT_FLOAT_EQ(*t->getSlope()->get(), 0.0f);
    const Point3D second = *t->getColor2()->get();
    EXPECT_FLOAT_EQ(second.x + second.y + second.z, 0.0f);

    MaterialConfig material;
    material.setMaterialName("reflection_red");
    material.setParam("color_1_r", 255.0f);
    material.setParam("color_2_g", 51.0f);
    material.setParam("slope", 0.3f);
    EffectParams mapped;
    t->MapMaterialToEffectParams(&material, &mapped);
    // The first colour is already in the shader variable right after mapping, before any draw. The
    // second colour and the slope travel in the parameter block and arrive only with the draw
    // below.
    const Point3D first = *t->getColor1()->get();
    EXPECT_FLOAT_EQ(first.x, 1.0f);
    EXPECT_FLOAT_EQ(first.y, 0.0f);
    EXPECT_FLOAT_EQ(first.z, 0.0f);
    // 51 / 255 is 0.2.
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::POINT3D_PARAM_2).y, 0.2f);
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::FLOAT_PARAM_4), 0.3f);
    EXPECT_TRUE(mapped.readFlag(EffectParams::FLAG_3));
    drawOnce(t, triangleChunk(), mapped);
    EXPECT_FLOAT_EQ(*t->getSlope()->get(), 0.3f);
    // Only now has the second colour reached the shader, through the block.
    EXPECT_FLOAT_EQ(t->getColor2()->get()->y, 0.2f);
}

// ---- crowds ----

TEST_F(AssetFamilyTechniqueTest, CrowdEffectsOfferTheirTechniquesByNameAndNothingAtLow) {
    for (const char* name : {"AssetMetalSkinnedAtlasEffect", "AssetMetalSkinnedAtlasIdleEffect"}) {
        SCOPED_TRACE(name);
        // Two unregistered effects of one class are compared, one at each quality.
        std::unique_ptr<Effect> low(makeFamilyEffect(name));
        low->Init(QS_LOW);
        for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED, Effect::TT_SHADOW_DEPTH}) {
            EXPECT_EQ(low->getSupportedTechnique(type), nullptr) << type;
            // Offered by name, they stay candidates of the low effect.
            EXPECT_EQ(low->getCandidates(type).size(), 1u) << type;
        }
        std::unique_ptr<Effect> medium(makeFamilyEffect(name));
        medium->Init(QS_MEDIUM);
        for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED, Effect::TT_SHADOW_DEPTH}) {
            ASSERT_NE(medium->getSupportedTechnique(type), nullptr) << type;
            // The technique that the medium effect selects is the very object that the low effect
            // merely lists. Offering by name leads both to one shared technique, and the quality
            // only decides whether it is selected.
            EXPECT_EQ(medium->getSupportedTechnique(type), low->getCandidates(type).front()) << type;
        }
        EXPECT_EQ(medium->getSupportedTechnique(Effect::TT_ENVIRONMENT), nullptr);
    }
}

TEST_F(AssetFamilyTechniqueTest, ACrowdMemberSamplesItsAnimationRowOrTheClockDrivenIdleRow) {
    // The first entry of the container is the idle animation, id 0, and the next is id 1. Their
    // atlases differ in height, 32 rows and 64, so a row computed with the wrong one would show.
    TextureAnimation idle;
    idle.texture = sizedTexture(16, 32);
    idle.length = 20.0f;
    TextureAnimation cheer;
    cheer.texture = sizedTexture(16, 64);
    cheer.length = 25.0f;
    SpectatorListener::effect_animation_container_ = {idle, cheer};
    SpectatorListener::setClock(10.0);
    const GeoChunk* chunk = triangleChunk();
    // extra is handed through to the shader unchanged. row is the vertical coordinate expected in
    // the registers, and atlas the texture that must be bound for the id.
    struct Case {
        uint32_t id;
        float frame, phase, extra;
        float row;
        ManagedTexture2* atlas;
    } cases[] = {
        // Id 0 runs on the clock: (20 x 0.25 + 10) / 20 = 0.75.
        {0, 0.0f, 0.25f, 3.0f, 0.75f, idle.texture.get()},
        // Any other id: its frame over its length past the half texel of its 64-row atlas.
        {1, 12.5f, 0.25f, 4.0f, 0.5f / 64.0f + 12.5f / 25.0f, cheer.texture.get()},
    };
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED}) {
        Technique* t = loaded(selected("AssetMetalSkinnedAtlasEffect", type));
        ASSERT_NE(t, nullptr);
        auto* shaded = static_cast<AbstractShaderTechnique*>(t);
        ASSERT_TRUE(shaded->getShader());
        // Both classes have this accessor but the call goes through the concrete type, so the cast
        // follows the technique type.
        ShaderConstantBlock* atlas =
            type == Effect::TT_FORWARD ? static_cast<AssetMetalSkinnedAtlasTechnique*>(t)->getAtlasRegisters()
                                       : static_cast<AssetMetalSkinnedAtlasDeferredTechnique*>(t)->getAtlasRegisters();
        ASSERT_NE(atlas, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " id " << c.id);
            EffectParams params;
            // Id and frame share one float parameter, so they are packed by the same function that
            // the game's side uses.
            params.Set(EffectParams::FLOAT_PARAM_2, SpectatorListener::createAnimFrameUniform(c.id, c.frame));
            params.Set(EffectParams::FLOAT_PARAM_3, c.phase);
            params.Set(EffectParams::FLOAT_PARAM_4, c.extra);
            renderer_->beginScene();
            t->Begin();
            t->FillBuffer(chunk, params);
            // Read before End, while the draw's atlas is still bound.
            EXPECT_EQ(stageTexture(t, "bone_matrices_linear"), c.atlas->getTexture().get());
            t->End();
            renderer_->endScene(false);
            // The register block holds phase, row and extra in its first three floats.
            EXPECT_FLOAT_EQ(atlas->data[0], c.phase);
            EXPECT_NEAR(atlas->data[1], c.row, 1e-5f);
            EXPECT_FLOAT_EQ(atlas->data[2], c.extra);
        }
        // The crowd binds none of the metal's environment or morph state.
        EXPECT_EQ(value<float>(t, "MorphValue"), nullptr);
        EXPECT_EQ(value<float>(t, "StaticLightFactor"), nullptr);
    }
}

TEST_F(AssetFamilyTechniqueTest, AnIdleCrowdOfAHundredCommitsOncePerPassAndDrawsEachMember) {
    TextureAnimation idle;
    idle.texture = sizedTexture(16, 32);
    idle.length = 20.0f;
    SpectatorListener::effect_animation_container_ = {idle};
    const GeoChunk* chunk = triangleChunk();
    // Sized once and never grown afterwards, because each draw's block holds the address of one
    // element.
    std::vector<matrix_t> places(100);
    for (size_t i = 0; i < places.size(); ++i) places[i].setTrans(Point3D(static_cast<float>(i), 0, 0));
    IDirect3DDevice9* device = renderer_->getDevice();
    ShaderAccess* access = renderer_->getShaderAccess();
    ManagedTexture2* diffuse = texture(90);
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED}) {
        SCOPED_TRACE(type);
        Technique* t = loaded(selected("AssetMetalSkinnedAtlasIdleEffect", type));
        ASSERT_NE(t, nullptr);
        // The second pass must again commit once: what was uploaded in the first may not be relied
        // on, nor may every member cost a commit.
        for (int pass = 0; pass < 2; ++pass) {
            renderer_->beginScene();
            platform::d3d9::resetCallCounts(device);
            const int before = access->commits_;
            t->Begin();
            // The shared idle-atlas state is switched on by Begin and must be off after End, so
            // that later techniques do not draw as an idle crowd.
            EXPECT_EQ(access->getIdleAtlasState(), 1);
            EXPECT_EQ(stageTexture(t, "bone_matrices_linear"), idle.texture->getTexture().get());
            for (size_t i = 0; i < places.size(); ++i) {
                EffectParams params;
                params.Set(EffectParams::TEXTURE_PARAM_0, diffuse);
                params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&places[i], 1});
                // The phases run from 0 to 0.99, so every member differs in place and in phase.
                // The single commit shows that neither needs one.
                params.Set(EffectParams::FLOAT_PARAM_3, 0.01f * static_cast<float>(i));
                t->FillBuffer(chunk, params);
            }
            t->End();
            // The renderer resets its statistics when the scene ends.
            const int commits = access->commits_ - before;
            renderer_->endScene(false);
            EXPECT_EQ(commits, 1);
            EXPECT_EQ(platform::d3d9::callCount(device, "DrawIndexedPrimitive"), 100);
            EXPECT_EQ(access->getIdleAtlasState(), 0);
        }
    }
}

TEST_F(AssetFamilyTechniqueTest, AnIdleCrowdWithoutAnIdleAtlasDrawsWithTheAtlasStageCleared) {
    const GeoChunk* chunk = triangleChunk();
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED}) {
        SCOPED_TRACE(type);
        Technique* t = loaded(selected("AssetMetalSkinnedAtlasIdleEffect", type));
        ASSERT_NE(t, nullptr);
        for (bool withRecord : {false, true}) {
            // An idle record without a texture clears the stage as an empty container does.
            SpectatorListener::effect_animation_container_.clear();
            if (withRecord) SpectatorListener::effect_animation_container_.push_back(TextureAnimation{nullptr, 20.0f});
            // Puts a texture into the stage first. Without it the stage might be empty anyway, and
            // the check after Begin would prove nothing.
            static_cast<AbstractShaderTechnique*>(t)
                ->getShader()
                ->getTextureStage("bone_matrices_linear")
                ->takeTexture(texture(10)->getTexture());
            IDirect3DDevice9* device = renderer_->getDevice();
            renderer_->beginScene();
            platform::d3d9::resetCallCounts(device);
            t->Begin();
            EXPECT_EQ(stageTexture(t, "bone_matrices_linear"), nullptr);
            t->FillBuffer(chunk, EffectParams());
            t->End();
            renderer_->endScene(false);
            // The missing atlas must not cost the draw: the chunk is still sent once.
            EXPECT_EQ(platform::d3d9::callCount(device, "DrawIndexedPrimitive"), 1);
        }
    }
}

// ---- terrain assets and terrain materials ----

namespace {

// A level terrain as far as the terrain techniques see it: a normal map, and a material file whose mode
// decides which technique draws the terrain-material assets.
class MaterialFileTerrain : public AbstractTerrain {
public:
    // The terrain's material file names its mode on its first line.
    static constexpr const char* kMaterialMode = "material";
    // Any other text, kMaterialMode included, leads setMaterialFile to the material technique.
    static constexpr const char* kStaticMode = "static";

    // Makes itself the current terrain on construction, so a test only has to create one. The base
    // class clears the pointer when the current terrain goes, which lets a test end the terrain's
    // effect by closing a scope.
    explicit MaterialFileTerrain(ref_ptr<Texture> normalMap = {}) : normal_map_(std::move(normalMap)) {
        current_terrain_ = this;
    }
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    bool loadMaterialMap(const std::string&) override { return false; }
    ENTITY_TYPE_OPERATIONS(MaterialFileTerrain)
    void Init(const char*) override {}
    void Render() override {}
    // Installs the forward technique of the mode into the terrain-material asset effect and initialises it again.
    bool setMaterialFile(const std::string& mode) override {
        // Both lookups depend on what is registered already. If the effect or the technique is
        // missing, nothing is changed and false is returned, so a test must first make the effects
        // that register them.
        Effect* effect = gfx::GetEffect("AssetTerrainMaterialStaticEffect");
        const char* key = mode == kStaticMode ? "AssetTerrainStaticTechnique" : "AssetTerrainMaterialStaticTechnique";
        Technique* technique = gfx::GetTechnique(key);
        if (!effect || !technique) return false;
        // The technique is put in place before Init runs, and it is still the supported one
        // afterwards: initialising again loads it and does not choose anew for the forward type.
        effect->overwriteSupportedTechnique(technique, Effect::TT_FORWARD);
        effect->Init(QS_MEDIUM);
        return true;
    }
    // Null unless the test passed a map, which is how a terrain without one is played.
    ref_ptr<Texture> getNormalMap() const override { return normal_map_; }

private:
    ref_ptr<Texture> normal_map_;
};

// The terrain-material technique with the options no registered class sets.
class ModuleMaterialTechnique : public AssetTerrainMaterialTechnique {
public:
    // Never registered, so no key leads to it; the test creates it on the stack and calls Init
    // itself. Its options lead to the TerrainModule variants of the shader.
    ModuleMaterialTechnique() : AssetTerrainMaterialTechnique(true, false, true) {}
};

// A current set of count materials; a set of none holds one empty slot, so that it is current all the same.
std::vector<ref_ptr<TerrainRenderMaterial>> materials(int count) {
    // For 0 the list holds one null reference. An empty list would count as no current set, and
    // then nothing is drawn. For any other count each entry is a new material with its default
    // values.
    std::vector<ref_ptr<TerrainRenderMaterial>> set;
    if (count == 0) set.emplace_back();
    for (int i = 0; i < count; ++i) set.push_back(ref_ptr<TerrainRenderMaterial>(new TerrainRenderMaterial()));
    return set;
}

}  // namespace

TEST_F(AssetFamilyTechniqueTest, TerrainEffectsSelectTheirFirstTechniqueAndKeepTheOthersAsCandidates) {
    struct Case {
        const char* effect;
        const char* selected;
        size_t candidates;
    } cases[] = {{"AssetTerrainEffect", "AssetTerrainTechnique", 3},
                 {"AssetTerrainStaticEffect", "AssetTerrainStaticTechnique", 3},
                 {"AssetTerrainMaterialStaticEffect", "AssetTerrainMaterialStaticTechnique", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        Technique* chosen = selected(c.effect, Effect::TT_FORWARD);
        ASSERT_NE(chosen, nullptr);
        // Compared with the object found under the key, which fixes the exact technique and not
        // only its class.
        EXPECT_EQ(chosen, gfx::GetTechnique(c.selected));
        EXPECT_EQ(effect(c.effect)->getCandidates(Effect::TT_FORWARD).size(), c.candidates);
    }
    Technique* environment = selected("AssetTerrainStaticEffect", Effect::TT_ENVIRONMENT);
    EXPECT_EQ(environment, gfx::GetTechnique("AssetTerrainStaticTechnique"));
    // At low quality the terrain techniques stay candidates only.
    std::unique_ptr<Effect> low(makeFamilyEffect("AssetTerrainEffect"));
    // A separate low object; the registered effect of the same name stays at medium.
    low->Init(QS_LOW);
    EXPECT_EQ(low->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
}

TEST_F(AssetFamilyTechniqueTest, TheTerrainsMaterialFileInstallsTheForwardTechniqueOfItsMode) {
    Effect* e = effect("AssetTerrainMaterialStaticEffect");
    ASSERT_NE(e, nullptr);
    // The static terrain-asset technique is registered by the terrain-asset effect.
    ASSERT_NE(effect("AssetTerrainStaticEffect"), nullptr);
    MaterialFileTerrain terrain(texture(128)->getTexture());
    ASSERT_TRUE(terrain.setMaterialFile(MaterialFileTerrain::kStaticMode));
    EXPECT_EQ(e->getSupportedTechnique(Effect::TT_FORWARD), gfx::GetTechnique("AssetTerrainStaticTechnique"));
    // Installing a technique is not enough: it has to be initialised as well before it can draw,
    // which the repeated Init does.
    EXPECT_TRUE(e->getSupportedTechnique(Effect::TT_FORWARD)->isInited());
    // Switching back must work too, so the earlier choice is replaced and not added to.
    ASSERT_TRUE(terrain.setMaterialFile(MaterialFileTerrain::kMaterialMode));
    EXPECT_EQ(e->getSupportedTechnique(Effect::TT_FORWARD), gfx::GetTechnique("AssetTerrainMaterialStaticTechnique"));
    // The other types keep what the effect chose.
    EXPECT_EQ(e->getSupportedTechnique(Effect::TT_ENVIRONMENT),
              gfx::GetTechnique("AssetTerrainMaterialReflectionTechnique"));
}

TEST_F(AssetFamilyTechniqueTest, TerrainAssetsTakeTheTerrainsNormalMapOrNoneAndTheirOwnNormalTexture) {
    auto* t = static_cast<AssetTerrainTechnique*>(loaded(selected("AssetTerrainEffect", Effect::TT_FORWARD)));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    const GeoChunk* chunk = triangleChunk();
    // The mesh's own normal map, which has a stage apart from the terrain's.
    ManagedTexture2* own = texture(40);
    EffectParams params;
    params.Set(EffectParams::TEXTURE_PARAM_6, own);
    {
        // The terrain lives only inside this block. Its destruction makes it no longer current,
        // and the next draw sees no terrain at all.
        MaterialFileTerrain terrain(texture(200)->getTexture());
        drawOnce(t, chunk, params);
        EXPECT_EQ(stageTexture(t, "normal_texture"), terrain.getNormalMap().get());
        EXPECT_EQ(stageTexture(t, "asset_normal_texture"), own->getTexture().get());
    }
    ASSERT_EQ(AbstractTerrain::current(), nullptr);
    drawOnce(t, chunk, params);
    // The stage held the terrain's map in the draw before, so this shows that it is cleared and
    // not just left unset.
    EXPECT_EQ(stageTexture(t, "normal_texture"), nullptr);
    EXPECT_EQ(stageTexture(t, "asset_normal_texture"), own->getTexture().get());
    // Without a texture of its own the mesh gets the default normal texture (none loads without the media).
    drawOnce(t, chunk, EffectParams());
    // The two pointers are compared without requiring a texture, so the check holds whether or not
    // the default could be loaded.
    EXPECT_EQ(stageTexture(t, "asset_normal_texture"), t->getDefaultAssetNormal().get());
    // Its matrix reaches the terrain shader's asset matrix.
    matrix_t model;
    model.setTrans(Point3D(4, 5, 6));
    // The same parameter slot that other techniques read as the model matrix.
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
    drawOnce(t, chunk, params);
    ASSERT_NE(value<matrix_t>(t, "AssetModelMatrix"), nullptr);
    EXPECT_EQ(std::memcmp(value<matrix_t>(t, "AssetModelMatrix")->m, model.m, sizeof model.m), 0);
}

TEST_F(AssetFamilyTechniqueTest, StaticTerrainAssetsAlwaysDrawTwoStreamsTheSecondUnboundWithoutBakedLight) {
    Technique* plain = loaded(selected("AssetTerrainEffect", Effect::TT_FORWARD));
    Technique* baked = loaded(selected("AssetTerrainStaticEffect", Effect::TT_FORWARD));
    ASSERT_TRUE(plain && baked);
    const GeoChunk* chunk = triangleChunk();
    const uint8_t light[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    BakedObject object;
    EffectParams params;
    params.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(static_cast<LitObject*>(&object)));
    // The plain terrain technique ignores the object and gives the calls of a one-stream draw. It
    // can serve as the baseline because it draws the same chunk.
    const int one = streamCallsOfOneDraw(plain, chunk, params);
    EXPECT_EQ(drawCalls_, 1);
    // Without baked light, binding nothing to the second stream costs no stream call, so the count
    // equals that of one stream.
    EXPECT_EQ(streamCallsOfOneDraw(baked, chunk, params), one);
    EXPECT_EQ(drawCalls_, 1);
    // With light, one call binds the buffer and one unbinds it, and the chunk is left without a
    // second stream.
    object.light_ = lightBuffer(light);
    EXPECT_EQ(streamCallsOfOneDraw(baked, chunk, params), one + 2);
    EXPECT_EQ(drawCalls_, 1);
    EXPECT_EQ(chunk->getVertices(1), nullptr);
}

TEST_F(AssetFamilyTechniqueTest, TerrainMaterialAssetsChooseTheVariantOfTheMaterialCountAndGradient) {
    // The three names are the shader techniques expected for the same set of materials, one for
    // each of the techniques under test.
    struct Case {
        int materials;
        bool gradient;
        const char* plain;
        const char* staticLit;
        const char* module;
    } cases[] = {
        {0, false, "TerrainAssetNormalBasic", "TerrainAssetStaticBasic", "TerrainModuleStaticBasic"},
        {1, false, "TerrainAssetNormalOne", "TerrainAssetStaticOne", "TerrainModuleStaticOne"},
        {2, false, "TerrainAssetNormalTwo", "TerrainAssetStaticTwo", "TerrainModuleStaticTwo"},
        {3, false, "TerrainAssetNormalThree", "TerrainAssetStaticThree", "TerrainModuleStaticThree"},
        {4, false, "TerrainAssetNormalFour", "TerrainAssetStaticFour", "TerrainModuleStaticFour"},
        {0, true, "TerrainAssetGradientStaticBasic", "TerrainAssetGradientStaticBasic",
         "TerrainModuleGradientStaticBasic"},
        {1, true, "TerrainAssetGradientStaticOne", "TerrainAssetGradientStaticOne", "TerrainModuleGradientStaticBasic"},
        {2, true, "TerrainAssetGradientStaticTwo", "TerrainAssetGradientStaticTwo", "TerrainModuleGradientStaticTwo"},
        {3, true, "TerrainAssetGradientStaticThree", "TerrainAssetGradientStaticThree",
         "TerrainModuleGradientStaticThree"},
        {4, true, "TerrainAssetGradientStaticFour", "TerrainAssetGradientStaticFour",
         "TerrainModuleGradientStaticFour"},
        // More than four materials blend the first four.
        {6, true, "TerrainAssetGradientStaticFour", "TerrainAssetGradientStaticFour",
         "TerrainModuleGradientStaticFour"},
    };
    // This is the effect's selected technique, the static-lit one, and it is checked against the
    // staticLit column. The technique without static light is fetched by key next.
    auto* plain = static_cast<AssetTerrainMaterialTechnique*>(
        loaded(selected("AssetTerrainMaterialStaticEffect", Effect::TT_FORWARD)));
    ASSERT_NE(plain, nullptr);
    // Found only because the effect was made above; it is a further candidate of that effect and
    // not the selected one.
    auto* normal = static_cast<AssetTerrainMaterialTechnique*>(gfx::GetTechnique("AssetTerrainMaterialTechnique"));
    ASSERT_NE(normal, nullptr);
    loaded(normal);
    ModuleMaterialTechnique module;
    module.Init();
    struct Probe {
        AssetTerrainMaterialTechnique* technique;
        // A pointer to a member of Case: it tells which of the three name columns belongs to the
        // technique, so one loop can check all of them.
        const char* Case::*name;
    } probes[] = {{normal, &Case::plain}, {plain, &Case::staticLit}, {&module, &Case::module}};
    const GeoChunk* chunk = triangleChunk();
    for (const Case& c : cases) {
        // Materials and gradient switch are shared statics, so they are set once for each case and
        // all three techniques read the same.
        TerrainMaterialBlendingTechnique::setCurrentMaterials(materials(c.materials));
        TerrainMaterialBlendingState::setGradientMapping(c.gradient);
        for (const Probe& p : probes) {
            SCOPED_TRACE(::testing::Message()
                         << c.materials << " materials, gradient " << c.gradient << ", " << c.*p.name);
            ASSERT_TRUE(p.technique->getShader());
            IDirect3DDevice9* device = renderer_->getDevice();
            renderer_->beginScene();
            platform::d3d9::resetCallCounts(device);
            p.technique->Begin();
            // The variant is chosen in Begin, so it can be read only after that call; without a
            // current set there might be none.
            ASSERT_NE(p.technique->getChosenShader(), nullptr);
            EXPECT_EQ(p.technique->getChosenShader()->getTechniqueName(), c.*p.name);
            p.technique->FillBuffer(chunk, EffectParams());
            p.technique->End();
            renderer_->endScene(false);
            EXPECT_EQ(platform::d3d9::callCount(device, "DrawIndexedPrimitive"), 1);
        }
    }
}

TEST_F(AssetFamilyTechniqueTest, TerrainMaterialAssetsDrawNothingWithoutCurrentMaterials) {
    auto* t = static_cast<AssetTerrainMaterialTechnique*>(
        loaded(selected("AssetTerrainMaterialStaticEffect", Effect::TT_FORWARD)));
    ASSERT_NE(t, nullptr);
    const GeoChunk* chunk = triangleChunk();
    IDirect3DDevice9* device = renderer_->getDevice();
    // The order matters: the draw without materials comes first, and the one with two materials
    // then shows that the technique recovers once a set is current.
    for (bool set : {false, true}) {
        SCOPED_TRACE(set);
        if (set) {
            TerrainMaterialBlendingTechnique::setCurrentMaterials(materials(2));
        } else {
            TerrainMaterialBlendingTechnique::clearCurrentMaterials();
        }
        renderer_->beginScene();
        platform::d3d9::resetCallCounts(device);
        drawOnce(t, chunk, EffectParams());
        renderer_->endScene(false);
        // Without a set there must be no draw call at all. FillBuffer is still called, so it has
        // to cope with a Begin that chose nothing.
        EXPECT_EQ(platform::d3d9::callCount(device, "DrawIndexedPrimitive"), set ? 1 : 0);
    }
    // The local light defaults and the own shader's variable set.
    expectTechniquePoint(value<Point3D>(t, "LocalLight1Color"), Point3D(0, 1, 0));
    expectTechniquePoint(value<Point3D>(t, "LocalLight3Color"), Point3D(0, 0, 1));
    ASSERT_NE(value<float>(t, "NumLocalLights"), nullptr);
    EXPECT_FLOAT_EQ(*value<float>(t, "NumLocalLights"), 0.0f);
}

// ---- vehicles ----

TEST_F(AssetFamilyTechniqueTest, VehiclesAtLowQualityDrawOnlyTheTransparentBodyAndShareTheirForwardTechnique) {
    std::unique_ptr<Effect> opaque(makeFamilyEffect("AssetVehicleEffect"));
    opaque->Init(QS_LOW);
    EXPECT_EQ(opaque->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    // Built apart from the registry, because the medium effect of the same name is asked for
    // further down.
    std::unique_ptr<Effect> transparent(makeFamilyEffect("AssetVehicleTransparentEffect"));
    transparent->Init(QS_LOW);
    auto* low = dynamic_cast<AssetVehicleLowTechnique*>(transparent->getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_NE(low, nullptr);
    // Opaque vehicles have no forward technique at low quality, so the low class is expected here
    // in its transparent form.
    EXPECT_TRUE(low->isTransparent());
    EXPECT_EQ(low->GetQuality(), QS_LOW);
    // At medium quality the transparent body is the forward technique, after the fog.
    auto* medium = dynamic_cast<AssetVehicleTechnique*>(selected("AssetVehicleTransparentEffect", Effect::TT_FORWARD));
    ASSERT_NE(medium, nullptr);
    EXPECT_TRUE(medium->isTransparent());
    Technique* vehicle = selected("AssetVehicleEffect", Effect::TT_FORWARD);
    Technique* mask = selected("AssetVehicleMaskEffect", Effect::TT_FORWARD);
    ASSERT_NE(vehicle, nullptr);
    // The mask matters only to the deferred technique. The forward keys are equal, and so both
    // effects share the object.
    EXPECT_EQ(vehicle, mask);
    EXPECT_EQ(selected("AssetVehicleEffect", Effect::TT_SHADOW_DEPTH),
              selected("AssetMorphEffect", Effect::TT_SHADOW_DEPTH));
}

TEST_F(AssetFamilyTechniqueTest, TheVibrationClockWrapsPast150AdvancesOncePerFrameAndFlipsItsSign) {
    // frame is the frame number, frame_ms its length, seconds the clock afterwards, and advanced
    // whether this call moved it.
    struct Step {
        uint32_t frame;
        float frame_ms;
        float seconds;
        bool advanced;
    };
    // From 50 s: a frame of 99 990 ms reaches 149.99, the next passes 150 in that frame, the one after wraps.
    const Step steps[] = {{1, 99990.0f, 149.99f, true}, {2, 20.0f, 150.01f, true},  {2, 20.0f, 150.01f, false},
                          {3, 16.0f, 0.016f, true},     {3, 500.0f, 0.016f, false}, {4, 16.0f, 0.032f, true}};
    asset_vehicle::VibrationClock clock;
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "frame " << s.frame);
        // Set to false for each step, so a call that leaves the flag untouched is not taken for an
        // advance.
        bool advanced = false;
        EXPECT_NEAR(clock.forFrame(s.frame, s.frame_ms, &advanced), s.seconds, 1e-3f);
        EXPECT_EQ(advanced, s.advanced);
    }
    // The sign starts at -1 and turns with every call, so a vehicle shakes from one side to the
    // other.
    const float signs[] = {-1.0f, 1.0f, -1.0f, 1.0f};
    for (float sign : signs) EXPECT_FLOAT_EQ(clock.nextSign(), sign);
    // The first row of the vibration matrix carries the sign.
    EXPECT_FLOAT_EQ(asset_vehicle::vibrationMatrix(100.0f, 0.0f, -1.0f).m[0], -1.0f);
}

TEST_F(AssetFamilyTechniqueTest, AVehicleClassShakesOncePerFrameWhateverThePassesAndItsInstances) {
    auto* first = static_cast<AssetVehicleTechnique*>(loaded(selected("AssetVehicleEffect", Effect::TT_FORWARD)));
    auto* second =
        static_cast<AssetVehicleTechnique*>(loaded(selected("AssetVehicleTransparentEffect", Effect::TT_FORWARD)));
    ASSERT_TRUE(first && second && first != second);
    ASSERT_TRUE(first->getShader() && second->getShader());
    // Without a game engine every Begin is the same frame: the class's first one sets its matrix.
    renderer_->beginScene();
    // Three passes by two techniques of one class, all in the same frame. If each Begin flipped
    // the sign, the second would leave +1 and the matrix would differ from the one kept after the
    // first.
    drawOnce(first, nullptr, EffectParams());
    // A copy of the matrix after the first pass, for comparison with what later passes leave.
    const matrix_t shaken = first->getAnimationMatrix();
    drawOnce(first, nullptr, EffectParams());
    drawOnce(second, nullptr, EffectParams());
    renderer_->endScene(false);
    EXPECT_FLOAT_EQ(first->getAnimationMatrix().m[0], -1.0f);
    EXPECT_EQ(std::memcmp(first->getAnimationMatrix().m, shaken.m, sizeof shaken.m), 0);
    EXPECT_EQ(std::memcmp(second->getAnimationMatrix().m, shaken.m, sizeof shaken.m), 0);
    // No time passes without a game engine, so the clock still shows its starting value.
    EXPECT_FLOAT_EQ(first->getAnimationTime(), asset_vehicle::VibrationClock::kStartSeconds);
    ASSERT_NE(value<matrix_t>(second, "AnimationMatrix"), nullptr);
    // The second technique's shader must have received the shared matrix too, though it did not
    // compute one itself.
    EXPECT_EQ(std::memcmp(value<matrix_t>(second, "AnimationMatrix")->m, shaken.m, sizeof shaken.m), 0);
}

TEST_F(AssetFamilyTechniqueTest, AVehicleDrawWithoutColourBlockOrMaskIsWhiteInEveryTechnique) {
    // Three colours of three floats each. The middle one, (0, 1, 0), is checked as Color1, so a
    // wrong offset or order would show.
    const float block[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const GeoChunk* chunk = triangleChunk();
    ManagedTexture2* mask = texture(60);
    // mask says whether the technique has a colour-mask stage to check; the plain deferred one is
    // not asked for it.
    struct Case {
        const char* effect;
        Effect::TechniqueType type;
        ETechniqueQualityType quality;
        bool mask;
    } cases[] = {{"AssetVehicleEffect", Effect::TT_FORWARD, QS_MEDIUM, true},
                 {"AssetVehicleTransparentEffect", Effect::TT_FORWARD, QS_LOW, true},
                 {"AssetVehicleEffect", Effect::TT_DEFERRED, QS_MEDIUM, false},
                 {"AssetVehicleMaskEffect", Effect::TT_DEFERRED, QS_MEDIUM, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.effect << " type " << c.type << " quality " << c.quality);
        std::unique_ptr<Effect> e(makeFamilyEffect(c.effect));
        e->Init(c.quality);
        Technique* t = loaded(e->getSupportedTechnique(c.type));
        ASSERT_NE(t, nullptr);
        EffectParams painted;
        // The parameter takes a plain void pointer, so the const has to go. Only the address is
        // stored, and the block must outlive the draw.
        painted.Set(EffectParams::VOID_PARAM_1, const_cast<float*>(block));
        painted.Set(EffectParams::TEXTURE_PARAM_4, mask);
        renderer_->beginScene();
        drawOnce(t, chunk, painted);
        expectTechniquePoint(value<Point3D>(t, "Color1"), Point3D(0, 1, 0));
        if (c.mask) {
            EXPECT_EQ(stageTexture(t, "color_mask"), mask->getTexture().get());
        }
        // The same technique draws again with nothing set. Old colours or the old mask must not
        // stay: the three colours turn white and the mask becomes a single texel.
        drawOnce(t, chunk, EffectParams());
        renderer_->endScene(false);
        for (const char* name : {"Color0", "Color1", "Color2"})
            expectTechniquePoint(value<Point3D>(t, name), Point3D(1, 1, 1));
        if (c.mask) {
            Texture* bound = stageTexture(t, "color_mask");
            // An empty stage would not do, since the shader multiplies by what it samples there; a
            // texture has to be bound.
            ASSERT_NE(bound, nullptr);
            auto* white = dynamic_cast<Texture2*>(bound);
            ASSERT_NE(white, nullptr);
            EXPECT_EQ(white->getWidth(), 1u);
            EXPECT_EQ(white->getHeight(), 1u);
        }
    }
}

// A body drawn without a morph target keeps its shape in every vehicle technique, whatever morph value it brings.
TEST_F(AssetFamilyTechniqueTest, EveryVehicleTechniqueMorphsOnlyTowardATargetStream) {
    const GeoChunk* chunk = triangleChunk();
    const uint8_t target[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ref_ptr<VertexBuffer> morph = lightBuffer(target);
    EffectParams params;
    // The weight is the same in every draw, so a different MorphValue can only come from the
    // second stream.
    params.Set(EffectParams::FLOAT_PARAM_4, 0.75f);
    struct Drawn {
        const char* effect;
        Effect::TechniqueType type;
        ETechniqueQualityType quality;
    } techniques[] = {{"AssetVehicleEffect", Effect::TT_FORWARD, QS_MEDIUM},
                      {"AssetVehicleTransparentEffect", Effect::TT_FORWARD, QS_LOW},
                      {"AssetVehicleEffect", Effect::TT_DEFERRED, QS_MEDIUM},
                      {"AssetVehicleMaskEffect", Effect::TT_DEFERRED, QS_MEDIUM}};
    struct Case {
        VertexBuffer* second;
        float expected;
    };
    for (const Drawn& k : techniques) {
        SCOPED_TRACE(::testing::Message() << k.effect << " type " << k.type << " quality " << k.quality);
        std::unique_ptr<Effect> e(makeFamilyEffect(k.effect));
        e->Init(k.quality);
        Technique* t = loaded(e->getSupportedTechnique(k.type));
        ASSERT_NE(t, nullptr);
        // The case with a target comes first. The draw without one must then send 0 and not keep
        // the 0.75 from before.
        for (const Case& c : {Case{morph.get(), 0.75f}, Case{nullptr, 0.0f}}) {
            const_cast<GeoChunk*>(chunk)->setVertices(c.second, 1);
            renderer_->beginScene();
            drawOnce(t, chunk, params);
            renderer_->endScene(false);
            ASSERT_NE(value<float>(t, "MorphValue"), nullptr);
            EXPECT_FLOAT_EQ(*value<float>(t, "MorphValue"), c.expected) << (c.second ? "target" : "none");
        }
    }
    // morph is released at the end of the test, while the chunk stays in the fixture until
    // TearDown.
    const_cast<GeoChunk*>(chunk)->setVertices(nullptr, 1);
}

TEST_F(AssetFamilyTechniqueTest, VehicleDrawValuesTakeTheirDefaultsNeverTheUnsetMarker) {
    const GeoChunk* chunk = triangleChunk();
    Technique* forward = loaded(selected("AssetVehicleEffect", Effect::TT_FORWARD));
    Technique* deferred = loaded(selected("AssetVehicleEffect", Effect::TT_DEFERRED));
    ASSERT_TRUE(forward && deferred);
    renderer_->beginScene();
    drawOnce(forward, chunk, EffectParams());
    drawOnce(deferred, chunk, EffectParams());
    renderer_->endScene(false);
    // Each entry names the technique, the variable, and the value it must hold after a draw with
    // an empty block.
    struct Expect {
        Technique* t;
        const char* name;
        float value;
    } expects[] = {{forward, "MorphValue", 0.0f},        {forward, "VibrationAmount", 0.0f},
                   {forward, "DirtAmount", 0.0f},        {forward, "FadeAmount", 1.0f},
                   {deferred, "SecondMaterialId", 1.0f}, {deferred, "DamageAmount", 0.0f},
                   {deferred, "MorphValue", 0.0f},       {deferred, "RimAmount", 0.0f}};
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(value<float>(e.t, e.name), nullptr);
        EXPECT_FLOAT_EQ(*value<float>(e.t, e.name), e.value);
    }
    // The forward body always reflects: ext_material_params.x is 1.
    ASSERT_NE(value<Point4D>(forward, "ext_material_params"), nullptr);
    EXPECT_FLOAT_EQ(value<Point4D>(forward, "ext_material_params")->x, 1.0f);
    // A mapped material gives the ids; an empty "MaterialId" the plain diffuse one.
    std::unique_ptr<MaterialConfig> m(
        material({{"cubemap_amount", 0.4f}}, {{"SecondMaterialId", "EMISSIVE_MATERIAL"}}));
    EffectParams mapped;
    deferred->MapMaterialToEffectParams(m.get(), &mapped);
    // The cube-map amount arrives in y here. The custom-colour technique puts it in x, so the slot
    // depends on the family.
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).y, 0.4f);
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::FLOAT_PARAM_0), diffuseMaterialIdForTest());
    EXPECT_FLOAT_EQ(mapped.Get(EffectParams::FLOAT_PARAM_1), deferredMaterialId("EMISSIVE_MATERIAL"));
}

TEST_F(AssetFamilyTechniqueTest, VehicleDirtComesFromTheTerrainsSecondMaterialOrIsCleared) {
    auto* t = static_cast<AssetVehicleTechnique*>(loaded(selected("AssetVehicleEffect", Effect::TT_FORWARD)));
    ASSERT_NE(t, nullptr);
    class TwoMaterialTerrain : public MaterialFileTerrain {
    public:
        using MaterialFileTerrain::MaterialFileTerrain;
        ref_ptr<TerrainRenderMaterial> getMaterial(int n) const override {
            // An index outside the list gives a null material, as a terrain with fewer materials
            // would. This is what the second half of the test depends on.
            return n >= 0 && n < static_cast<int>(materials_.size()) ? materials_[static_cast<size_t>(n)]
                                                                     : ref_ptr<TerrainRenderMaterial>();
        }
        std::vector<ref_ptr<TerrainRenderMaterial>> materials_;
    };
    // Constructing it also makes it the current terrain, which the technique asks for its
    // materials.
    TwoMaterialTerrain terrain(texture(128)->getTexture());
    terrain.materials_ = materials(2);
    terrain.materials_[0]->color_mult_1_ = 0.5f;
    // The dirt colour is the second material's colour times the first material's factor of 0.5:
    // (0.8, 0.6, 0.4, 1.0) becomes (0.4, 0.3, 0.2, 0.5).
    terrain.materials_[1]->mult_color_[0] = 0.8f;
    terrain.materials_[1]->mult_color_[1] = 0.6f;
    terrain.materials_[1]->mult_color_[2] = 0.4f;
    terrain.materials_[1]->mult_color_[3] = 1.0f;
    terrain.materials_[1]->diffuse_texture_ = texture(30)->getTexture();
    terrain.materials_[1]->normal_texture_ = texture(31)->getTexture();
    renderer_->beginScene();
    t->Begin();
    // Checked between Begin and End, because End takes the dirt maps out again.
    EXPECT_EQ(stageTexture(t, "dirt_map"), terrain.materials_[1]->diffuse_texture_.get());
    EXPECT_EQ(stageTexture(t, "dirt_normal_map"), terrain.materials_[1]->normal_texture_.get());
    t->End();
    ASSERT_NE(value<Point4D>(t, "DirtColor"), nullptr);
    EXPECT_TRUE(near4(*value<Point4D>(t, "DirtColor"), Point4D(0.4f, 0.3f, 0.2f, 0.5f)));
    // End leaves no dirt map behind; a terrain with one material clears both and keeps the colour.
    EXPECT_EQ(stageTexture(t, "dirt_map"), nullptr);
    // With one material left there is no second to take dirt from. The stages are cleared, but the
    // colour variable is not written and keeps its last value.
    terrain.materials_.resize(1);
    t->Begin();
    EXPECT_EQ(stageTexture(t, "dirt_map"), nullptr);
    EXPECT_EQ(stageTexture(t, "dirt_normal_map"), nullptr);
    t->End();
    renderer_->endScene(false);
    EXPECT_TRUE(near4(*value<Point4D>(t, "DirtColor"), Point4D(0.4f, 0.3f, 0.2f, 0.5f)));
}

// ---- trees ----

TEST_F(AssetFamilyTechniqueTest, ATreesWindPhaseComesFromItsPlaceOverTheTerrainSize) {
    // x is the tree's place, terrain_size the size given to phase(), and phase the expected blend
    // between the two wind sets.
    struct Case {
        float x, terrain_size, phase;
    } cases[] = {
        // |S / 2 + x| = 1000: the even blend.
        {-24.0f, 1000.0f, 0.5f},  // a small terrain counts as 2048
        {-1048.0f, 4096.0f, 0.5f},
        {-3048.0f, 4096.0f, 0.5f},  // |2048 - 3048| = 1000 as well
        // Half a turn further: all of B, a quarter turn back: all of A.
        {-24.0f + 3.14159265f / 2.0f, 2048.0f, 1.0f},
        {-24.0f - 3.14159265f / 2.0f, 2048.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << " size " << c.terrain_size);
        EXPECT_NEAR(TreeWind::phase(c.x, c.terrain_size), c.phase, 1e-4f);
    }
}

TEST_F(AssetFamilyTechniqueTest, TheWindAdvancesOncePerFrameAndTreesBlendItsPairsByTheirPhase) {
    const struct {
        uint32_t frame;
        float ms, seconds;
        bool advanced;
    } steps[] = {{1, 1000.0f, 1.0f, true}, {1, 500.0f, 1.0f, false}, {2, 500.0f, 1.5f, true}};
    for (const auto& s : steps) {
        EXPECT_EQ(TreeWind::advance(s.frame, s.ms), s.advanced);
        EXPECT_FLOAT_EQ(TreeWind::time(), s.seconds);
    }
    // Slow A at 1.5 s: rows (sin u, sin 1.2u, sin 1.4u) for u = 1.5, 2.5, 3.5.
    for (int r = 0; r < 3; ++r) {
        // Row r of slow A uses the angle 1.5 + r, and entry 4r is the row's first column in the
        // flat array.
        const float u = 1.5f + static_cast<float>(r);
        EXPECT_NEAR(TreeWind::matrix(TreeWind::SLOW_A).m[4 * r], std::sin(u), 1e-5f);
        EXPECT_NEAR(TreeWind::matrix(TreeWind::SLOW_A).m[4 * r + 2], std::sin(1.4f * u), 1e-5f);
    }
    // Fast B runs backwards at three times the speed: -3 x 1.5 = -4.5 in the first row, and 0.8 is
    // the factor of the second column.
    EXPECT_NEAR(TreeWind::matrix(TreeWind::FAST_B).m[1], std::sin(0.8f * -4.5f), 1e-5f);
    // A tree at the even blend gets the mean of each pair, in the forward and the depth technique.
    Technique* forward = loaded(selected("AssetTreeEffect", Effect::TT_FORWARD));
    Technique* depth = loaded(selected("AssetTreeEffect", Effect::TT_SHADOW_DEPTH));
    ASSERT_TRUE(forward && depth);
    // Over a small terrain, counted as 2048, x = -24 is the even blend.
    AbstractTerrain::terrain_world_size_ = 1000.0f;
    matrix_t place;
    place.setTrans(Point3D(-24.0f, 0, 0));
    EffectParams params;
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&place, 1});
    const GeoChunk* chunk = triangleChunk();
    for (Technique* t : {forward, depth}) {
        // FillBuffer is called without Begin on purpose, since a pass could advance the wind and
        // the matrices would no longer be those of 1.5 seconds.
        t->FillBuffer(chunk, params);
        const matrix_t* slow = value<matrix_t>(t, "WindParamsSlow");
        const matrix_t* fast = value<matrix_t>(t, "WindParamsFast");
        ASSERT_TRUE(slow && fast);
        // A sample of entries from the first three rows; the mean of both sets is what a phase of
        // 0.5 gives.
        for (int i : {0, 1, 2, 4, 6, 9, 10}) {
            EXPECT_NEAR(slow->m[i],
                        0.5f * (TreeWind::matrix(TreeWind::SLOW_A).m[i] + TreeWind::matrix(TreeWind::SLOW_B).m[i]),
                        1e-4f);
            EXPECT_NEAR(fast->m[i],
                        0.5f * (TreeWind::matrix(TreeWind::FAST_A).m[i] + TreeWind::matrix(TreeWind::FAST_B).m[i]),
                        1e-4f);
        }
    }
}

// Against glm: every entry of a wind matrix is the sine of its angle f (k T + row), the sine glm's rotation about
// z by that angle gives the x axis, and the translation rows stay those of the identity; a tree's matrices are
// glm's blend (1 - phase) A + phase B of each pair.
TEST_F(AssetFamilyTechniqueTest, WindMatricesAgreeWithGlmRotationsAndTheirBlend) {
    // k is the speed and direction of a matrix, and f1 and f2 are the angle factors of its second
    // and third columns; the first column's factor is 1.
    const struct {
        TreeWind::Matrix which;
        float k, f1, f2;
    } rows[] = {{TreeWind::SLOW_A, 1, 1.2f, 1.4f}, {TreeWind::MID_A, 3, 1.2f, 1.4f},
                {TreeWind::FAST_A, 9, 1.2f, 1.4f}, {TreeWind::SLOW_B, -2, 0.8f, 0.6f},
                {TreeWind::MID_B, -5, 0.8f, 0.6f}, {TreeWind::FAST_B, -3, 0.8f, 0.6f}};
    const auto glmOf = [](const matrix_t& m) {
        glm::mat4 out;
        for (int r = 0; r < 4; ++r) {
            // A glm matrix is indexed by column first, so the engine's row r goes into glm's
            // column r. The blend is made entry by entry, and the comparison below reads [i / 4][i
            // % 4], so both sides stay in the same order.
            for (int c = 0; c < 4; ++c) out[r][c] = m.m[4 * r + c];
        }
        return out;
    };
    for (float seconds : {0.0f, 0.37f, 2.5f, 11.25f}) {
        SCOPED_TRACE(seconds);
        // Sets the matrices for a given time directly, apart from any frame counting, so times can
        // be tried in any order.
        TreeWind::rebuild(seconds);
        for (const auto& w : rows) {
            const matrix_t& m = TreeWind::matrix(w.which);
            const float factors[3] = {1.0f, w.f1, w.f2};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    const float angle = factors[c] * (w.k * seconds + static_cast<float>(r));
                    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0, 0, 1));
                    // Turning the x axis about z by the angle gives (cos, sin, 0), so the y
                    // component is the sine that the engine should have stored.
                    const float want = (turn * glm::vec4(1, 0, 0, 0)).y;
                    EXPECT_NEAR(m.m[4 * r + c], want, 1e-5f) << "matrix " << w.which << " row " << r << " col " << c;
                }
                EXPECT_NEAR(m.m[4 * r + 3], 0.0f, 1e-5f);
            }
            // The last row must be 0, 0, 0, 1: the wind matrices carry no translation.
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[12 + c], c == 3 ? 1.0f : 0.0f, 1e-5f);
        }
    }
    Technique* forward = loaded(selected("AssetTreeEffect", Effect::TT_FORWARD));
    ASSERT_NE(forward, nullptr);
    TreeWind::rebuild(3.75f);
    AbstractTerrain::terrain_world_size_ = 4096.0f;
    const GeoChunk* chunk = triangleChunk();
    for (float x : {-300.0f, 17.0f, 950.5f}) {
        SCOPED_TRACE(x);
        // Worked out here from the formula and not taken from TreeWind::phase, so an error in that
        // function cannot hide itself.
        const float phase = (std::sin(std::fabs(4096.0f * 0.5f + x) - 1000.0f) + 1.0f) * 0.5f;
        matrix_t place;
        place.setTrans(Point3D(x, 0, 0));
        EffectParams params;
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&place, 1});
        forward->FillBuffer(chunk, params);
        const struct {
            const char* name;
            TreeWind::Matrix a, b;
        } pairs[] = {{"WindParamsSlow", TreeWind::SLOW_A, TreeWind::SLOW_B},
                     {"WindParamsMid", TreeWind::MID_A, TreeWind::MID_B},
                     {"WindParamsFast", TreeWind::FAST_A, TreeWind::FAST_B}};
        for (const auto& p : pairs) {
            const matrix_t* got = value<matrix_t>(forward, p.name);
            ASSERT_NE(got, nullptr) << p.name;
            // Built with glm's own operators from the engine's two matrices, so this part checks
            // the blend alone; the matrices were checked above.
            const glm::mat4 want = (1.0f - phase) * glmOf(TreeWind::matrix(p.a)) + phase * glmOf(TreeWind::matrix(p.b));
            for (int i = 0; i < 16; ++i) EXPECT_NEAR(got->m[i], want[i / 4][i % 4], 1e-5f) << p.name << " " << i;
        }
    }
}

TEST_F(AssetFamilyTechniqueTest, TreesSwayWithShadowsOffAndAnUnsetFadingDoesNotFade) {
    // Switched off before Init, because the effect picks its depth technique there; with shadows
    // off it must have none.
    graphics_->getPerformanceSettings()->calculateShadows(false);
    std::unique_ptr<Effect> e(makeFamilyEffect("AssetTreeEffect"));
    e->Init(QS_MEDIUM);
    EXPECT_EQ(e->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), nullptr);
    Technique* forward = loaded(e->getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_NE(forward, nullptr);
    // A copy of the matrix before the pass, since the wind is rebuilt in place.
    const matrix_t before = TreeWind::matrix(TreeWind::MID_A);
    forward->Begin();
    forward->End();
    // The forward pass rebuilt the wind for the frame without a depth pass.
    EXPECT_NE(std::memcmp(before.m, TreeWind::matrix(TreeWind::MID_A).m, sizeof before.m), 0);
    graphics_->getPerformanceSettings()->calculateShadows(true);
    EffectParams unset;
    // The block has no fading value, and it must count as 1: read as 0 it would make the tree
    // disappear.
    forward->FillBuffer(triangleChunk(), unset);
    ASSERT_NE(value<float>(forward, "LodFading"), nullptr);
    EXPECT_FLOAT_EQ(*value<float>(forward, "LodFading"), 1.0f);
    EffectParams faded;
    faded.Set(EffectParams::FLOAT_PARAM_4, 0.25f);
    forward->FillBuffer(triangleChunk(), faded);
    EXPECT_FLOAT_EQ(*value<float>(forward, "LodFading"), 0.25f);
    // The two tree effects at low quality take one low technique each.
    std::unique_ptr<Effect> plainLow(makeFamilyEffect("AssetTreeEffect"));
    std::unique_ptr<Effect> falloffLow(makeFamilyEffect("AssetTreeFalloffEffect"));
    plainLow->Init(QS_LOW);
    falloffLow->Init(QS_LOW);
    auto* a = dynamic_cast<AssetTreeLowTechnique*>(plainLow->getSupportedTechnique(Effect::TT_FORWARD));
    auto* b = dynamic_cast<AssetTreeLowTechnique*>(falloffLow->getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_TRUE(a && b);
    // Each key has its own object because the falloff switch is fixed when the technique is made.
    EXPECT_NE(a, b);
    EXPECT_FALSE(a->hasFalloff());
    EXPECT_TRUE(b->hasFalloff());
}
