// The decal, shield, power-up, simple-colour, two-sided, metal-decal and
// terrain-material asset techniques: per family the table of effect, key,
// class, stage, type and shader technique; the passes the shield and
// two-sided techniques run per chunk; the power-up's parameters, its null
// chunk and haze phase; the terrain-material technique drawing only while
// the terrain's blending is applied; the tint of the simple colour; and the
// decal techniques without a shader.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "AssetSpecialFixture.h"
#include "TerrainChunkSquare.h"
#include "Renderer/EffectTools.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Renderer/MaterialConfig.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetLodTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetMetalEffects.h"
#include "Graphics/gfx/techniques/assets/AssetMorphTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetReflectionTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetVertexColorTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetShieldPowerupEffects.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetSimpleColorEffects.h"
#include "Graphics/gfx/techniques/assets/AssetTechniqueRecords.h"
#include "Graphics/gfx/techniques/assets/AssetTerrainMaterialDistanceTechnique.h"
#include "Graphics/gfx/techniques/assets/ImpactDecalEffects.h"

namespace {

::testing::AssertionResult same(const Point3D& a, const Point3D& b) {
    // The comparison is exact, with no tolerance, so it suits pixels that must keep their clear
    // colour (0 or 1) and parameters handed through unchanged. Colours that went through shading
    // are compared with EXPECT_NEAR instead. A NaN in either point makes the result a failure,
    // since NaN equals nothing.
    if (a.x == b.x && a.y == b.y && a.z == b.z) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

// One expected registration: an effect, one technique key it must register, and what that
// technique must look like. An effect with several techniques has several rows, and a technique
// offered for two types has one row per type.
struct FamilyRow {
    // Makes a fresh effect for the row. The raw pointer it returns is owned by the caller, which
    // hands it to keep().
    std::function<Effect*()> make;
    const char* effect;
    const char* key;
    // std::type_info cannot be copied, so the row refers to the object typeid yields, which lives
    // as long as the program. A reference member also means rows can be copied into a vector but
    // not assigned to each other, so sorting or erasing rows in place would not compile.
    const std::type_info& type_of;
    // The type the technique must be offered under in the effect's candidate list; it is not read
    // from the technique itself.
    Effect::TechniqueType type;
    TechniqueStage stage;
    // The technique's own quality, not the quality the effect is initialised with: the test passes
    // QS_MEDIUM to Init in each case, and the QS_LOW rows must still be found by their key.
    ETechniqueQualityType quality;
    int priority;
    // Stem of the effect file, without directory or extension.
    const char* file;
    const char* shader_technique;
};

// Turns a class name into a factory, so that the tables can name effects before any exists. The
// lambda captures nothing and returns E*, which std::function converts to Effect*; E therefore
// needs a default constructor and Effect as a base.
template <typename E>
std::function<Effect*()> make() {
    return [] { return new E(); };
}

// Keys are looked up as whole strings, so spaces and the spelling of each argument count. The
// metal clip effect uses the same flags but writes the fifth argument as false instead of SK_NONE,
// which makes it another key; do not unify the two.
const char* const kMetalKey = "AssetMetalTechnique( false, false, true, false, AssetMetalTechnique::SK_NONE, false )";
// The third flag is false here although it is true in the other two metal decal keys. This is the
// same text as the low key of AssetMetalEffect, which is why the decal's low row expects
// TS_STAGE_6 and MetalLowEffect.
const char* const kMetalLowKey =
    "AssetMetalLowTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, false )";
const char* const kMetalDecalKey =
    "AssetMetalDecalDeferredTechnique( false, false, true, false, AssetMetalDeferredTechnique::SK_NONE, false, false )";

// Rows that differ in nothing but TT_FORWARD and TT_DEFERRED state that one technique, under one
// key, serves both colour passes. The two-sided effects have a deferred row alone, and the metal
// decal has a different technique for each purpose.
std::vector<FamilyRow> familyRows() {
    return {
        // Impact decals: one shared technique in both colour passes.
        {make<ImpactDecalEffect>(), "ImpactDecalEffect", "ImpactDecalTechnique", typeid(ImpactDecalTechnique),
         Effect::TT_FORWARD, TS_PREFOG, QS_MEDIUM, 1, "ImpactDecal", "ImpactDecal"},
        {make<ImpactDecalEffect>(), "ImpactDecalEffect", "ImpactDecalTechnique", typeid(ImpactDecalTechnique),
         Effect::TT_DEFERRED, TS_PREFOG, QS_MEDIUM, 1, "ImpactDecal", "ImpactDecal"},
        {make<ImpactDecalTextureEffect>(), "ImpactDecalTextureEffect", "ImpactDecalTextureTechnique",
         typeid(ImpactDecalTextureTechnique), Effect::TT_FORWARD, TS_STAGE_10, QS_MEDIUM, 1, "ImpactDecal",
         "TexturedImpactDecal"},
        {make<ImpactDecalTextureEffect>(), "ImpactDecalTextureEffect", "ImpactDecalTextureTechnique",
         typeid(ImpactDecalTextureTechnique), Effect::TT_DEFERRED, TS_STAGE_10, QS_MEDIUM, 1, "ImpactDecal",
         "TexturedImpactDecal"},
        // Shields and power-ups.
        {make<AssetShieldEffect>(), "AssetShieldEffect", "AssetShieldTechnique()", typeid(AssetShieldBounceTechnique),
         Effect::TT_FORWARD, TS_POSTFOG_PARTICLE_STAGE, QS_MEDIUM, 10, "SpecialAssets", "AssetShieldBounceEffect"},
        {make<AssetShieldEffect>(), "AssetShieldEffect", "AssetShieldTechnique()", typeid(AssetShieldBounceTechnique),
         Effect::TT_DEFERRED, TS_POSTFOG_PARTICLE_STAGE, QS_MEDIUM, 10, "SpecialAssets", "AssetShieldBounceEffect"},
        {make<AssetShieldGlowEffect>(), "AssetShieldGlowEffect", "AssetShieldGlowTechnique",
         typeid(AssetShieldGlowTechnique), Effect::TT_FORWARD, TS_POSTFOG, QS_MEDIUM, 10, "SpecialAssets",
         "AssetShieldGlowEffect"},
        {make<AssetShieldGlowEffect>(), "AssetShieldGlowEffect", "AssetShieldGlowTechnique",
         typeid(AssetShieldGlowTechnique), Effect::TT_DEFERRED, TS_POSTFOG, QS_MEDIUM, 10, "SpecialAssets",
         "AssetShieldGlowEffect"},
        {make<AssetPowerupEffect>(), "AssetPowerupEffect", "AssetPowerupTechnique()", typeid(AssetPowerupTechnique),
         Effect::TT_FORWARD, TS_POSTFOG, QS_MEDIUM, 1, "SpecialAssets", "PowerupEffect"},
        {make<AssetPowerupEffect>(), "AssetPowerupEffect", "AssetPowerupTechnique()", typeid(AssetPowerupTechnique),
         Effect::TT_DEFERRED, TS_POSTFOG, QS_MEDIUM, 1, "SpecialAssets", "PowerupEffect"},
        // Simple colour, two-sided and metal decal.
        {make<AssetSimpleColorEffect>(), "AssetSimpleColorEffect", "AssetSimpleColorTechnique( TS_STAGE_6)",
         typeid(AssetSimpleColorTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_MEDIUM, 10, "Assets",
         "SimpleColorEffect"},
        {make<AssetTwoSidedEffect>(), "AssetTwoSidedEffect", "AssetTwoSidedDeferredTechnique(false)",
         typeid(AssetTwoSidedDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_7, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetTwoSidedDeferredEffect"},
        {make<AssetTwoSidedClipEffect>(), "AssetTwoSidedClipEffect", "AssetTwoSidedDeferredTechnique(true)",
         typeid(AssetTwoSidedDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_7, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetTwoSidedClipDeferredEffect"},
        {make<AssetMetalDecalEffect>(), "AssetMetalDecalEffect", kMetalKey, typeid(AssetMetalTechnique),
         Effect::TT_FORWARD, TS_STAGE_7, QS_MEDIUM, 10, "Assets", "MetalClippingEffect"},
        {make<AssetMetalDecalEffect>(), "AssetMetalDecalEffect", kMetalLowKey, typeid(AssetMetalLowTechnique),
         Effect::TT_FORWARD, TS_STAGE_6, QS_LOW, 10, "AssetsLow", "MetalLowEffect"},
        {make<AssetMetalDecalEffect>(), "AssetMetalDecalEffect", kMetalDecalKey,
         typeid(AssetMetalDecalDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_10, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetMetalDecalDeferredEffect"},
    };
}

// The metal, morph, outline, vertex-colour, snow, solid-colour and reflection families: per effect its forward, low and G-buffer techniques, and the depth and LOD ones offered
// by text and by name.
std::vector<FamilyRow> metalRows() {
    // The key arguments can be read off the rows: the first flag is true for the static effects,
    // the second for LOD, the third for clip, the fourth for morph; the fifth is the skinning
    // kind, the sixth is true for Vcl and the seventh, on deferred keys, for two materials. The
    // forward and low keys have no seventh argument, so AssetMetalTwoMaterialEffect expects the
    // very same forward and low keys as AssetMetalEffect and differs in its deferred one.
    return {
        {make<AssetMetalEffect>(), "AssetMetalEffect",
         "AssetMetalTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_MEDIUM, 10, "Assets", "MetalEffect"},
        {make<AssetMetalEffect>(), "AssetMetalEffect",
         "AssetMetalLowTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalLowTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_LOW, 10, "AssetsLow", "MetalLowEffect"},
        {make<AssetMetalEffect>(), "AssetMetalEffect",
         "AssetMetalDeferredTechnique( false, false, false, false, AssetMetalDeferredTechnique::SK_NONE, false, false "
         ")",
         typeid(AssetMetalDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_6, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetMetalDeferredEffect"},
        {make<AssetMetalClipEffect>(), "AssetMetalClipEffect",
         "AssetMetalTechnique( false, false, true, false, false, false )", typeid(AssetMetalTechnique),
         Effect::TT_FORWARD, TS_STAGE_7, QS_MEDIUM, 10, "Assets", "MetalClippingEffect"},
        {make<AssetMetalClipEffect>(), "AssetMetalClipEffect",
         "AssetMetalLowTechnique( false, false, true, false, false, false )", typeid(AssetMetalLowTechnique),
         Effect::TT_FORWARD, TS_STAGE_7, QS_LOW, 10, "AssetsLow", "MetalClippingLowEffect"},
        {make<AssetMetalClipEffect>(), "AssetMetalClipEffect",
         "AssetMetalDeferredTechnique( false, false, true, false, AssetMetalDeferredTechnique::SK_NONE, false, false )",
         typeid(AssetMetalDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_7, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetMetalClipDeferredEffect"},
        {make<AssetMetalLODEffect>(), "AssetMetalLODEffect",
         "AssetMetalTechnique( false, true, false, false, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_MEDIUM, 10, "Assets", "MetalLODEffect"},
        {make<AssetMetalLODEffect>(), "AssetMetalLODEffect",
         "AssetMetalLowTechnique( false, true, false, false, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalLowTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_LOW, 10, "AssetsLow", "MetalLODLowEffect"},
        {make<AssetMetalLODEffect>(), "AssetMetalLODEffect",
         "AssetMetalDeferredTechnique( false, true, false, false, AssetMetalDeferredTechnique::SK_NONE, false, false )",
         typeid(AssetMetalDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_6, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetLodDeferredEffect"},
        {make<AssetMetalMorphEffect>(), "AssetMetalMorphEffect",
         "AssetMetalTechnique( false, false, false, true, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_MEDIUM, 10, "Assets", "MetalMorphEffect"},
        {make<AssetMetalMorphEffect>(), "AssetMetalMorphEffect",
         "AssetMetalLowTechnique( false, false, false, true, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalLowTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_LOW, 10, "AssetsLow",
         "MetalMorphLowEffect"},
        {make<AssetMetalMorphEffect>(), "AssetMetalMorphEffect",
         "AssetMetalDeferredTechnique( false, false, false, true, AssetMetalDeferredTechnique::SK_NONE, false, false )",
         typeid(AssetMetalDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_6, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetMetalMorphDeferredEffect"},
        {make<AssetMetalSkinningRegEffect>(), "AssetMetalSkinningRegEffect",
         "AssetMetalTechnique( false, false, false, false, AssetMetalTechnique::SK_REGISTER, false )",
         typeid(AssetMetalTechnique), Effect::TT_FORWARD, TS_SKINNED, QS_MEDIUM, 10, "Assets",
         "MetalSkinningRegEffect"},
        {make<AssetMetalSkinningRegEffect>(), "AssetMetalSkinningRegEffect",
         "AssetMetalLowTechnique( false, false, false, false, AssetMetalTechnique::SK_REGISTER, false )",
         typeid(AssetMetalLowTechnique), Effect::TT_FORWARD, TS_SKINNED, QS_LOW, 10, "AssetsLow",
         "MetalSkinningRegLowEffect"},
        {make<AssetMetalSkinningRegEffect>(), "AssetMetalSkinningRegEffect",
         "AssetMetalDeferredTechnique( false, false, false, false, AssetMetalDeferredTechnique::SK_REGISTER, false, "
         "false )",
         typeid(AssetMetalDeferredTechnique), Effect::TT_DEFERRED, TS_SKINNED, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetSkinningRegDeferredEffect"},
        {make<AssetMetalSkinningTexEffect>(), "AssetMetalSkinningTexEffect",
         "AssetMetalTechnique( false, false, false, false, AssetMetalTechnique::SK_TEXTURE, false )",
         typeid(AssetMetalTechnique), Effect::TT_FORWARD, TS_SKINNED, QS_MEDIUM, 10, "Assets",
         "MetalSkinningTexEffect"},
        {make<AssetMetalSkinningTexEffect>(), "AssetMetalSkinningTexEffect",
         "AssetMetalLowTechnique( false, false, false, false, AssetMetalTechnique::SK_TEXTURE, false )",
         typeid(AssetMetalLowTechnique), Effect::TT_FORWARD, TS_SKINNED, QS_LOW, 10, "AssetsLow",
         "MetalSkinningTexLowEffect"},
        {make<AssetMetalSkinningTexEffect>(), "AssetMetalSkinningTexEffect",
         "AssetMetalDeferredTechnique( false, false, false, false, AssetMetalDeferredTechnique::SK_TEXTURE, false, "
         "false )",
         typeid(AssetMetalDeferredTechnique), Effect::TT_DEFERRED, TS_SKINNED, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetSkinningTexDeferredEffect"},
        {make<AssetMetalStaticClipEffect>(), "AssetMetalStaticClipEffect",
         "AssetMetalTechnique( true, false, true, false, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalTechnique), Effect::TT_FORWARD, TS_STAGE_7, QS_MEDIUM, 10, "Assets",
         "MetalStaticLightEffect"},
        {make<AssetMetalStaticClipEffect>(), "AssetMetalStaticClipEffect",
         "AssetMetalLowTechnique( true, false, true, false, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalLowTechnique), Effect::TT_FORWARD, TS_STAGE_7, QS_LOW, 10, "AssetsLow",
         "MetalStaticLightLowEffect"},
        {make<AssetMetalStaticClipEffect>(), "AssetMetalStaticClipEffect",
         "AssetMetalDeferredTechnique( true, false, true, false, AssetMetalDeferredTechnique::SK_NONE, false, false )",
         typeid(AssetMetalDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_7, QS_MEDIUM, 10, "AssetsDeferred",
         "MetalStaticDeferredEffect"},
        {make<AssetMetalStaticEffect>(), "AssetMetalStaticEffect",
         "AssetMetalTechnique( true, false, false, false, false, false )", typeid(AssetMetalTechnique),
         Effect::TT_FORWARD, TS_STAGE_6, QS_MEDIUM, 10, "Assets", "MetalStaticLightEffect"},
        {make<AssetMetalStaticEffect>(), "AssetMetalStaticEffect",
         "AssetMetalLowTechnique( true, false, false, false, false, false )", typeid(AssetMetalLowTechnique),
         Effect::TT_FORWARD, TS_STAGE_6, QS_LOW, 10, "AssetsLow", "MetalStaticLightLowEffect"},
        {make<AssetMetalStaticEffect>(), "AssetMetalStaticEffect",
         "AssetMetalDeferredTechnique( true, false, false, false, AssetMetalDeferredTechnique::SK_NONE, false, false )",
         typeid(AssetMetalDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_6, QS_MEDIUM, 10, "AssetsDeferred",
         "MetalStaticDeferredEffect"},
        {make<AssetMetalStaticLODEffect>(), "AssetMetalStaticLODEffect",
         "AssetMetalTechnique( true, true, false, false, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_MEDIUM, 10, "Assets",
         "MetalStaticLightLODEffect"},
        {make<AssetMetalStaticLODEffect>(), "AssetMetalStaticLODEffect",
         "AssetMetalLowTechnique( true, true, false, false, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalLowTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_LOW, 10, "AssetsLow",
         "MetalStaticLightLODLowEffect"},
        {make<AssetMetalStaticLODEffect>(), "AssetMetalStaticLODEffect",
         "AssetMetalDeferredTechnique( true, true, false, false, AssetMetalDeferredTechnique::SK_NONE, false, false )",
         typeid(AssetMetalDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_6, QS_MEDIUM, 10, "AssetsDeferred",
         "MetalStaticLodDeferredEffect"},
        {make<AssetMetalTwoMaterialEffect>(), "AssetMetalTwoMaterialEffect",
         "AssetMetalTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_MEDIUM, 10, "Assets", "MetalEffect"},
        {make<AssetMetalTwoMaterialEffect>(), "AssetMetalTwoMaterialEffect",
         "AssetMetalLowTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, false )",
         typeid(AssetMetalLowTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_LOW, 10, "AssetsLow", "MetalLowEffect"},
        {make<AssetMetalTwoMaterialEffect>(), "AssetMetalTwoMaterialEffect",
         "AssetMetalDeferredTechnique( false, false, false, false, AssetMetalDeferredTechnique::SK_NONE, false, true )",
         typeid(AssetMetalDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_6, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetMetalTwoMaterialDeferredEffect"},
        {make<AssetMetalVclEffect>(), "AssetMetalVclEffect",
         "AssetMetalTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, true )",
         typeid(AssetMetalTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_MEDIUM, 10, "Assets", "MetalVCLEffect"},
        {make<AssetMetalVclEffect>(), "AssetMetalVclEffect",
         "AssetMetalLowTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, true )",
         typeid(AssetMetalLowTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_LOW, 10, "AssetsLow", "MetalVCLLowEffect"},
        {make<AssetMetalVclEffect>(), "AssetMetalVclEffect",
         "AssetMetalDeferredTechnique( false, false, false, false, AssetMetalDeferredTechnique::SK_NONE, true, false )",
         typeid(AssetMetalDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_6, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetVCLDeferredEffect"},
        {make<AssetMetalEffect>(), "AssetMetalEffect", "AssetDepthTechnique(false, false)", typeid(AssetDepthTechnique),
         Effect::TT_SHADOW_DEPTH, TS_STAGE_6, QS_MEDIUM, 10, "AssetsDepth", "AssetStaticDepth"},
        {make<AssetMetalEffect>(), "AssetMetalEffect", "AssetLodTechnique(true)", typeid(AssetLodTechnique),
         Effect::TT_ENVIRONMENT, TS_STAGE_9, QS_MEDIUM, 10, "Assets", "LODClipEffect"},
        {make<AssetMetalSkinningRegEffect>(), "AssetMetalSkinningRegEffect", "AssetDepthSkinningTechnique",
         typeid(AssetDepthSkinningTechnique), Effect::TT_SHADOW_DEPTH, TS_SKINNED, QS_MEDIUM, 10, "AssetsDepth",
         "AssetSkinningDepth"},
        // Morph and outline, offered by name.
        {make<AssetMorphEffect>(), "AssetMorphEffect", "AssetMorphTechnique", typeid(AssetMorphTechnique),
         Effect::TT_FORWARD, TS_STAGE_9, QS_MEDIUM, 10, "Assets", "VehicleEffect"},
        {make<AssetMorphEffect>(), "AssetMorphEffect", "AssetMorphDepthTechnique", typeid(AssetMorphDepthTechnique),
         Effect::TT_SHADOW_DEPTH, TS_STAGE_6, QS_MEDIUM, 10, "AssetsDepth", "AssetMorphDepth"},
        {make<AssetOutlineEffect>(), "AssetOutlineEffect", "AssetOutlineTechnique", typeid(AssetOutlineTechnique),
         Effect::TT_FORWARD, TS_STAGE_10, QS_MEDIUM, 15, "Assets", "AssetOutlineEffect"},
        {make<AssetOutlineEffect>(), "AssetOutlineEffect", "AssetMorphDepthTechnique", typeid(AssetMorphDepthTechnique),
         Effect::TT_SHADOW_DEPTH, TS_STAGE_6, QS_MEDIUM, 10, "AssetsDepth", "AssetMorphDepth"},
        // Vertex colour, snow and solid colour.
        {make<AssetVertexColorEffect>(), "AssetVertexColorEffect", "AssetVertexColorTechnique(true, TS_STAGE_6)",
         typeid(AssetVertexColorTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_MEDIUM, 10, "Assets",
         "VertexColorShadowEffect"},
        {make<AssetVertexColorEffect>(), "AssetVertexColorEffect", "AssetVertexColorDeferredTechnique(TS_STAGE_6)",
         typeid(AssetVertexColorDeferredTechnique), Effect::TT_DEFERRED, TS_STAGE_6, QS_MEDIUM, 10, "AssetsDeferred",
         "AssetVCLDeferredEffect"},
        {make<AssetVertexColorEmissiveEffect>(), "AssetVertexColorEmissiveEffect",
         "AssetVertexColorTechnique(false, TS_STAGE_6)", typeid(AssetVertexColorTechnique), Effect::TT_FORWARD,
         TS_STAGE_6, QS_MEDIUM, 10, "Assets", "VertexColorEffect"},
        {make<AssetSnowEffect>(), "AssetSnowEffect", "AssetSnowTechnique( TS_STAGE_6)", typeid(AssetSnowTechnique),
         Effect::TT_FORWARD, TS_STAGE_6, QS_MEDIUM, 10, "Assets", "SnowEffect"},
        {make<AssetSolidColorEffect>(), "AssetSolidColorEffect", "AssetSolidColorTechnique( TS_STAGE_6)",
         typeid(AssetSolidColorTechnique), Effect::TT_FORWARD, TS_STAGE_6, QS_MEDIUM, 10, "Assets", "SolidColorEffect"},
        {make<AssetReflectionEffect>(), "AssetReflectionEffect", "AssetReflectionTechnique()",
         typeid(AssetReflectionTechnique), Effect::TT_FORWARD, TS_ASSET_REFLECTION, QS_MEDIUM, 10, "Terrain",
         "AssetReflectionEffect"},
    };
}

// Adds ownership of effects to the asset fixture. The tests work with raw Effect pointers, and
// those stay valid until TearDown.
class AssetSpecialTechniquesTest : public AssetSpecialFixture {
protected:
    void TearDown() override {
        // The effects must go before the base fixture is torn down. Left to the member's
        // destructor they would be destroyed after TearDown, when whatever the base releases is
        // already gone.
        effects_.clear();
        AssetSpecialFixture::TearDown();
    }
    // Takes ownership of a newly made effect and hands the same pointer back for use. Passing a
    // pointer that something else deletes, or the same one twice, would free it twice.
    Effect* keep(Effect* effect) {
        effects_.emplace_back(effect);
        return effect;
    }
    std::vector<std::unique_ptr<Effect>> effects_;
};

// Walks both tables and checks each row in the same way: name and clone, component mask,
// registration under the key, properties of the technique, its place among the candidates, and at
// last the shader it really loads.
TEST_F(AssetSpecialTechniquesTest, EveryFamilyRegistersItsKeysClassesStagesTypesAndShaderTechniques) {
    // The last checks of each row load shaders, which needs a device, so the whole test is skipped
    // without one.
    if (!gl_) GTEST_SKIP() << "no GPU device";
    std::vector<FamilyRow> rows = familyRows();
    // The temporary vector lives until the loop ends, and push_back copies each row, so nothing
    // refers to it afterwards.
    for (FamilyRow& row : metalRows()) rows.push_back(row);
    for (const FamilyRow& row : rows) {
        // All rows share one test body, so effect and key are added to each failure message to
        // tell which row it came from.
        SCOPED_TRACE(std::string(row.effect) + " / " + row.key);
        // The effects of earlier rows stay alive while later ones are checked, so keys used by
        // several rows are looked up with all their earlier users still present.
        Effect* effect = keep(row.make());
        EXPECT_STREQ(effect->GetName(), row.effect);
        // Clone returns an object of its own, deleted at the end of the round. It is checked
        // before Init, so its name cannot depend on initialisation.
        std::unique_ptr<Effect> clone(effect->Clone());
        EXPECT_STREQ(clone->GetName(), row.effect);
        // rfind with position 0 can match at the very start alone, so this is a starts-with test.
        // "ImpactDecalEffect" gives 0 and expects 0x11; "AssetMetalDecalEffect" contains "Decal"
        // but does not start with "ImpactDecal", gives npos and expects the assets' common mask.
        EXPECT_EQ(effect->GetEffectComponentMask(),
                  std::string(row.effect).rfind("ImpactDecal", 0) == 0 ? 0x11u : AssetDefaultEffect::kComponentMask);
        // Init comes before the lookup by key because the effect sets up its techniques there.
        effect->Init(QS_MEDIUM);
        Technique* t = gfx::GetTechnique(row.key);
        // An assertion, not an expectation, as the lines below dereference the pointer. It ends
        // the whole test, so the rows after a missing key are not checked in that run.
        ASSERT_NE(t, nullptr);
        // Compares the exact dynamic class. A dynamic_cast would be too lenient:
        // ImpactDecalTextureTechnique also passes as an ImpactDecalTechnique, so a mix-up of those
        // two would go unnoticed.
        EXPECT_EQ(typeid(*t), row.type_of);
        EXPECT_EQ(t->getTechniqueStage(), row.stage);
        EXPECT_EQ(t->GetQuality(), row.quality);
        EXPECT_EQ(t->GetPriority(), row.priority);
        bool offered = false;
        // Looks for the very object registered under the key, not for an equal one. Its position
        // in the list does not matter, since quality levels and fallbacks may stand beside it.
        for (Technique* candidate : effect->getCandidates(row.type)) offered |= candidate == t;
        EXPECT_TRUE(offered);
        // Several rows lead to the same shared technique, for example the shield's forward and
        // deferred rows. The flag lets the first of them initialise it and keeps the later ones
        // from loading it again; Init is followed by setting the flag by hand.
        if (!t->isInited()) {
            t->Init();
            t->setInited(true);
        }
        // The tables hold shader-based techniques alone, so a failed cast means that the wrong
        // kind of object was registered.
        auto* shaded = dynamic_cast<AbstractShaderTechnique*>(t);
        ASSERT_NE(shaded, nullptr);
        ASSERT_TRUE(shaded->getShader()) << "the shader technique did not load";
        EXPECT_EQ(shaded->getShader()->getTechniqueName(), row.shader_technique);
        // The slash in front keeps "Assets" from matching "SpecialAssets.hlsl_fx", and the
        // extension right after the stem keeps it from matching "AssetsLow.hlsl_fx".
        EXPECT_NE(shaded->getShader()->getEffectFile().find(std::string("/") + row.file + ".hlsl_fx"),
                  std::string::npos)
            << shaded->getShader()->getEffectFile();
    }
}

// Runs on any machine: instead of assuming that shadow depth rendering is possible, it asks the
// technique and demands that the registration agrees with the answer.
TEST_F(AssetSpecialTechniquesTest, TheMetalDecalsShadowTechniqueFollowsTheShadowSetting) {
    Effect* effect = keep(new AssetMetalDecalEffect());
    effect->Init(QS_MEDIUM);
    // Built with the same two arguments as the key below, so its answer speaks for the technique
    // the effect would register.
    AssetDepthTechnique probe(false, false);
    Technique* depth = gfx::GetTechnique("AssetDepthTechnique(false, false)");
    EXPECT_EQ(depth != nullptr, probe.IsSupportedByHardware());
    // Holds in both cases. With support the effect must hand out the registered technique; without
    // it depth is null and the effect must offer null as well.
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), depth);
}

TEST_F(AssetSpecialTechniquesTest, DeferredFamiliesNeedADeferredEngine) {
    // The mode has to be set before Init, where the effects decide which techniques they can
    // offer.
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    Effect* twoSided = keep(new AssetTwoSidedEffect());
    twoSided->Init(QS_MEDIUM);
    EXPECT_EQ(twoSided->getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
    // Being unsupported must also mean being unregistered. The lookup is by key alone, so this
    // holds only while no earlier test leaves that key behind in the same process.
    EXPECT_EQ(gfx::GetTechnique("AssetTwoSidedDeferredTechnique(false)"), nullptr);
    // The shields, power-ups and decals draw in either mode.
    Effect* shield = keep(new AssetShieldEffect());
    // Initialised under the same forward mode, to show that a shared technique is still offered
    // for both types there.
    shield->Init(QS_MEDIUM);
    EXPECT_NE(shield->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    // Pointer equality: one object serves both types, not two alike.
    EXPECT_EQ(shield->getSupportedTechnique(Effect::TT_FORWARD), shield->getSupportedTechnique(Effect::TT_DEFERRED));
}

// The choice by flags can be checked without a device, so the test does not skip; the loading is
// added where a device exists.
TEST_F(AssetSpecialTechniquesTest, TheTerrainMaterialTechniqueChoosesItsShaderByItsFlags) {
    // Clip outranks static light: both rows with clip set expect TerrainAssetStaticClip, whatever
    // the other flag says. Static light makes a difference only when clip is off.
    const struct {
        bool static_light, clip;
        const char* technique;
    } cases[] = {{false, false, "TerrainAssetNormalBasic"},
                 {true, false, "TerrainAssetStaticBasic"},
                 {false, true, "TerrainAssetStaticClip"},
                 {true, true, "TerrainAssetStaticClip"}};
    for (const auto& c : cases) {
        // Static light is the first argument and clip the fourth; the two between them stay false
        // in each case.
        AssetTerrainMaterialDistanceTechnique t(c.static_light, false, false, c.clip);
        EXPECT_STREQ(t.shaderTechnique(), c.technique);
        EXPECT_EQ(t.getTechniqueStage(), TS_STAGE_6);
        // Goes on with the next case instead of skipping, so the name and stage of all four cases
        // and the reflection checks below still run without a device.
        if (!gl_) continue;
        t.Init();
        ASSERT_TRUE(t.getShader()) << c.technique;
        EXPECT_EQ(t.getShader()->getTechniqueName(), c.technique);
    }
    // Fetches the reflection form through the shared registry, creating it if it is not there. The
    // last check confirms that a plain lookup by the same key then finds the same object.
    Technique* shared = asset_shader::getOrCreateTechnique<AssetTerrainMaterialReflectionTechnique>(
        AssetTerrainMaterialReflectionTechnique::kKey);
    ASSERT_NE(shared, nullptr);
    auto* reflection = dynamic_cast<AssetTerrainMaterialReflectionTechnique*>(shared);
    ASSERT_NE(reflection, nullptr);
    // Clipped but not statically lit, which are the flags of the third case above.
    EXPECT_TRUE(reflection->isClipped());
    EXPECT_FALSE(reflection->isStaticLit());
    EXPECT_EQ(gfx::GetTechnique(AssetTerrainMaterialReflectionTechnique::kKey), shared);
}

// A shader whose every pass adds an eighth to the target: the brightness counts the passes drawn. Both the
// near and the far side of a sphere cover its centre, so one pass of a sphere adds a quarter there.
std::string eighthPasses(const char* technique, int passes) {
    // The two matrix names are the ones the techniques fill in. The technique name is a parameter,
    // because a technique under test finds its shader by that name in the file.
    std::string text =
        "float4x4 ModelMatrix;\nfloat4x4 ModelViewProjectionMatrix;\ntechnique " + std::string(technique) + " {\n";
    // Each pass gets a name of its own, P0, P1 and so on. With zero passes the text would be a
    // technique without any.
    for (int i = 0; i < passes; ++i) {
        // These states make the counting work. Without the depth test and culling, the far side of
        // the sphere is drawn as well as the near side; One/One blending adds each layer to what
        // is there. Two passes over both sides add 4 x 0.125 = 0.5 at the centre. With depth,
        // culling or ordinary blending the sum would no longer tell the number of passes.
        text += "pass P" + std::to_string(i) +
                " { ZEnable = false; ZWriteEnable = false; CullMode = None; AlphaBlendEnable = true; SrcBlend = One; "
                "DestBlend = One;\n"
                "vertex { layout(location = ATTR_POSITION) in vec3 aPosition; void main() { gl_Position = "
                "ModelViewProjectionMatrix * (ModelMatrix * vec4(aPosition, 1.0)); } }\n"
                "fragment { out vec4 colour; void main() { colour = vec4(0.125, 0.125, 0.125, 0.125); } } }\n";
    }
    return text + "}\n";
}

// A uniform scale followed by a shift along x. The shift stands in the last group of four values,
// so placed(-5, 2) doubles the size and then moves the result 5 units towards negative x, the
// shift not being scaled.
matrix_t placed(float x, float scale) {
    matrix_t m;
    m.set(scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, x, 0, 0, 1);
    return m;
}

// Uses an additive test shader to show that the passes of the shader are run inside FillBuffer,
// once per chunk, and then that the per-chunk parameters reach the shader variables.
TEST_F(AssetSpecialTechniquesTest, AMultiPassShieldDrawsEachChunkOncePerPass) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // The effect file has to be in place before Init, which loads it.
    useOwnEffectFile("SpecialAssets", eighthPasses("AssetShieldBounceEffect", 2));
    AssetShieldBounceTechnique t;
    t.Init();
    ASSERT_TRUE(t.getShader());
    // Two passes in the shader, but one for the execution. Were both counts 2, each chunk would be
    // drawn four times and the centre would reach 8 x 0.125 = 1.0 instead of 0.5.
    EXPECT_EQ(t.shaderPassCount(), 2);
    // The execution runs Begin, FillBuffer and End once; FillBuffer runs the passes.
    EXPECT_EQ(t.numPasses(), 1u);
    ASSERT_NE(sphere(), nullptr);
    // The parameters refer to this matrix by address. It is a local of the test body, so it stays
    // valid through both executions below.
    const matrix_t model = placed(0, 3);
    EffectParams first;
    first.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
    // Stored as a loss: 0.25 here must arrive as a percentage of 1 - 0.25 = 0.75.
    first.Set(EffectParams::FLOAT_PARAM_0, 0.25f);
    // The values differ from each other, so that the checks further down can tell exactly which
    // impact and which component they see.
    const Point4D impacts[4] = {{1, 2, 3, 1}, {4, 5, 6, 0.5f}, {0, 0, 0, 0}, {7, 8, 9, 1}};
    AssetTechniqueRecords::setImpactPositions(first, impacts);
    // This queues the chunk; nothing is drawn until execute().
    t.addDrawCommand(sphere(), first);
    // Black in all channels, so that the brightness read back comes from the passes alone.
    ref_ptr<AbstractRenderTarget> out = filled("shield", 0, 0, 0, 0);
    execute(t, out);
    // Four layers of an eighth give 0.5. The tolerance leaves room for rounding at each blend: on
    // a target with 8 bits per channel an eighth becomes 32/255, four of them 128/255 = 0.502.
    EXPECT_NEAR(pixel(out, kSize / 2, kSize / 2).x, 0.5f, 1.5f / 255.0f);
    // A pixel near the corner lies outside the sphere and must be exactly the clear colour.
    EXPECT_EQ(pixel(out, 1, 1).x, 0.0f);
    EXPECT_FLOAT_EQ(*t.getPercentage()->get(), 0.75f);
    EXPECT_FLOAT_EQ(t.getColor1()->get()->y, 1.0f);
    // The command gave no colour, so green 1.0 and red 0.08 are values of the technique's own.
    EXPECT_FLOAT_EQ(t.getColor1()->get()->x, 0.08f);
    // A chunk without impacts keeps the last ones, held by the technique itself.
    EffectParams second;
    // Neither a percentage nor impacts are set this time.
    second.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
    t.addDrawCommand(sphere(), second);
    // The target is not cleared in between, so this draw adds to the earlier one; from here on
    // just the variables are checked, not the pixels.
    execute(t, out);
    // With no value given, the percentage is the full 1, not the 0.75 of the previous chunk.
    // Unlike the impacts, it does not carry over.
    EXPECT_FLOAT_EQ(*t.getPercentage()->get(), 1.0f);
    const Point4D_array* held = t.getImpactPositions()->get();
    ASSERT_NE(held, nullptr);
    // Checked before the elements are read, since the lines below index up to 3.
    ASSERT_EQ(held->count_, 4u);
    // Second impact, y, and below it the fourth impact, z: 5 and 9 from the first command's array.
    EXPECT_FLOAT_EQ(held->data_[1].y, 5.0f);
    EXPECT_FLOAT_EQ(held->data_[3].z, 9.0f);
}

TEST_F(AssetSpecialTechniquesTest, AMultiPassTwoSidedSurfaceDrawsEachChunkOncePerPassAtItsOwnPlace) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    useOwnEffectFile("AssetsDeferred", eighthPasses("AssetTwoSidedDeferredEffect", 2));
    // The argument is the clip flag; false selects AssetTwoSidedDeferredEffect, the name given to
    // the shader text above.
    AssetTwoSidedDeferredTechnique t(false);
    t.Init();
    ASSERT_TRUE(t.getShader());
    EXPECT_EQ(t.shaderPassCount(), 2);
    EXPECT_EQ(t.numPasses(), 1u);
    ASSERT_NE(sphere(), nullptr);
    // Two chunks of one vertex buffer and diffuse map: the second is placed by its matrix alone.
    const matrix_t left = placed(-5, 2);
    const matrix_t right = placed(5, 2);
    EffectParams a, b;
    a.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&left, 1});
    b.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&right, 1});
    // Both commands are queued before the single execution, so they are drawn in one batch. A
    // technique that set the matrix once per batch would put both spheres in one place.
    t.addDrawCommand(sphere(), a);
    t.addDrawCommand(sphere(), b);
    ref_ptr<AbstractRenderTarget> out = filled("two_sided", 0, 0, 0, 0);
    execute(t, out);
    // Converts 5 world units to pixels, taking the target's kSize pixels to span 2 x kEyeHeight
    // units. The cast rounds down, which is harmless as the point read lies well inside the
    // sphere.
    const int offset = static_cast<int>(5.0f * kSize / (2.0f * kEyeHeight));
    // Half brightness on each side: two passes over two faces of that sphere and no contribution
    // from the other. Drawn in the same place, the two would add up to 1.0 there and leave the
    // other side black.
    EXPECT_NEAR(pixel(out, kSize / 2 - offset, kSize / 2).x, 0.5f, 1.5f / 255.0f);
    EXPECT_NEAR(pixel(out, kSize / 2 + offset, kSize / 2).x, 0.5f, 1.5f / 255.0f);
    // The origin lies between the spheres. It would light up if a chunk were drawn without its
    // shift.
    EXPECT_EQ(pixel(out, kSize / 2, kSize / 2).x, 0.0f);
}

// Gives the power-up tests one technique each, kept in the fixture so that its variables can be
// read after drawing. It is constructed with the fixture, before SetUp, so each test that draws
// calls Init itself.
class PowerupTest : public AssetSpecialTechniquesTest {
protected:
    // Draws one command with a null chunk into a white target; the technique is left for inspection.
    ref_ptr<AbstractRenderTarget> drawNull(const EffectParams& params) {
        // White makes anything that gets drawn over it visible.
        ref_ptr<AbstractRenderTarget> out = filled("powerup", 1, 1, 1, 1);
        powerup_.addDrawCommand(nullptr, params);
        execute(powerup_, out);
        return out;
    }
    void TearDown() override {
        // Released first, then the effects and the base fixture. As a plain member it would be
        // destroyed after all of TearDown.
        held_.reset();
        AssetSpecialTechniquesTest::TearDown();
    }
    // Goes before the renderer its shader belongs to.
    std::unique_ptr<AssetPowerupTechnique> held_ = std::make_unique<AssetPowerupTechnique>();
    // Bound to the object held above, so it has to be declared after it. It dangles once TearDown
    // has released that object.
    AssetPowerupTechnique& powerup_ = *held_;
};

// Follows each parameter to the shader variable it feeds, with a command that has no geometry. The
// values are applied while the command is executed, so the draw must go through even though it
// leaves no pixel changed.
TEST_F(PowerupTest, ANullChunkSetsTheVariablesAndDrawsNothing) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    powerup_.Init();
    ASSERT_TRUE(powerup_.getShader());
    const matrix_t model = placed(0, 3);
    EffectParams params;
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
    params.Set(EffectParams::POINT3D_PARAM_2, Point3D(1, 0.5f, 0));
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0, 0, 1));
    params.Set(EffectParams::FLOAT_PARAM_3, 2.0f);
    // The region starts at half the width and is half as wide, at full height; x, z and w are
    // checked below.
    AssetTechniqueRecords::setViewportRegion(params, Point4D(0.5f, 0, 0.5f, 1));
    ref_ptr<AbstractRenderTarget> out = drawNull(params);
    // A coarse grid over the whole target: sampling each seventh pixel both ways is enough to find
    // a stray draw without reading back all of them.
    for (int y = 0; y < kSize; y += 7) {
        for (int x = 0; x < kSize; x += 7) EXPECT_TRUE(same(pixel(out, x, y), Point3D(1, 1, 1))) << x << "," << y;
    }
    EXPECT_TRUE(same(*powerup_.getColor1()->get(), Point3D(1, 0.5f, 0)));
    EXPECT_TRUE(same(*powerup_.getColor2()->get(), Point3D(0, 0, 1)));
    // A single number goes in, a vector comes out: the scale fills x, while y and z are 0.
    EXPECT_TRUE(same(*powerup_.getPowerupScale()->get(), Point3D(2, 0, 0)));
    const Point4D region = *powerup_.getViewportRegion()->get();
    EXPECT_EQ(region.x, 0.5f);
    EXPECT_EQ(region.z, 0.5f);
    EXPECT_EQ(region.w, 1.0f);
    EXPECT_EQ(powerup_.getHeatHazeParams()->get()->w, 1.0f);
}

// A parameter that was never set reads as FLT_MAX. The technique has to replace that marker before
// uploading, or the shader would compute with a huge number.
TEST_F(PowerupTest, UnsetParametersUploadTheirDefaultsNeverTheUnsetMarker) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    powerup_.Init();
    ASSERT_TRUE(powerup_.getShader());
    // Empty parameters, without even a matrix; the returned target is not needed here.
    drawNull(EffectParams());
    EXPECT_TRUE(same(*powerup_.getColor1()->get(), Point3D(0, 0, 0)));
    EXPECT_TRUE(same(*powerup_.getColor2()->get(), Point3D(0, 0, 0)));
    EXPECT_TRUE(same(*powerup_.getPowerupScale()->get(), Point3D(0, 0, 0)));
    // No region given: the whole target.
    const Point4D region = *powerup_.getViewportRegion()->get();
    EXPECT_EQ(region.x, 0.0f);
    EXPECT_EQ(region.y, 0.0f);
    EXPECT_EQ(region.z, 1.0f);
    EXPECT_EQ(region.w, 1.0f);
    const Point4D tex = *powerup_.getTexSize()->get();
    // No texture was given, so the size itself is left open; it must just not be the marker.
    EXPECT_NE(tex.x, FLT_MAX);
    EXPECT_NE(tex.y, FLT_MAX);
}

// The power-ups' shared impostor quad as the manager makes it: position, the cell's texture coordinate, the corner
// (-0.5 to 0.5 across, 0 to 1 up) and a normal, 40 bytes a vertex, drawn as a strip.
ref_ptr<VertexBuffer> impostorQuad(AbstractRenderer& renderer) {
    // Columns are position (3), texture coordinate (2), corner (2) and normal (3). In strip order
    // the rows go bottom left, bottom right, top left, top right, which gives the triangles 0-1-2
    // and 1-2-3. The texture's v runs against the height: v is 1 where the corner is 0 up, and 0
    // where it is 1 up.
    static const float kVertices[4][10] = {
        {0, -0.5f, -0.5f, 0, 1, -0.5f, 0, 0, 0, 1},
        {0, -0.5f, 0.5f, 1, 1, 0.5f, 0, 0, 0, 1},
        {0, 0.5f, -0.5f, 0, 0, -0.5f, 1, 0, 0, 1},
        {0, 0.5f, 0.5f, 1, 0, 0.5f, 1, 0, 0, 1},
    };
    // Static because the description is given the elements by address; as locals they would be
    // gone when the function returns, while the buffer lives on.
    static const VertexElement corner("TexCoord", 1, VertexElement::COMPONENT_TEXCOORD1, VertexElement::FORMAT_FLOAT2,
                                      0);
    static const VertexElement normal("Normal", 0, VertexElement::COMPONENT_NORMAL, VertexElement::FORMAT_FLOAT3, 0);
    // Filled once, on the first call, and static for the same reason as its elements. The order of
    // the elements must follow the columns of kVertices, since the bytes are copied in as they
    // are.
    static const VertexDescription description = [] {
        VertexDescription d;
        d.addElement(positionVertexElement());
        d.addElement(vertexAttributeTexCoord0Float2());
        d.addElement(&corner);
        d.addElement(&normal);
        return d;
    }();
    ref_ptr<VertexBuffer> vb(renderer.createVertexBuffer(VertexBuffer::USAGE_STATIC, "impostor quad", true, 2));
    // The description is set before the allocation, which is told a number of vertices but not
    // their size.
    vb->setVertexDescription(&description);
    vb->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLE_STRIP);
    // Four vertices of 40 bytes make 160 bytes, the size of kVertices copied below. EXPECT is used
    // because ASSERT returns without a value and cannot stand in a function that returns one.
    EXPECT_TRUE(vb->Allocate(4));
    void* dest = vb->LockVertices("impostor quad");
    EXPECT_NE(dest, nullptr);
    // EXPECT_NE above does not stop the function, so a null pointer is guarded against here.
    if (dest) std::memcpy(dest, kVertices, sizeof(kVertices));
    vb->UnlockVertices();
    // The vertices are unlocked before the upload, once the copy is complete.
    vb->Upload(false);
    return vb;
}

// An impostor stands upright on its place, as wide and tall as its extent, turned to the camera wherever that is,
// and shows its own cell of the atlas only: here the cell (0.25, 0.25) is red and the rest of the atlas empty.
TEST_F(PowerupTest, AnImpostorShowsItsAtlasCellUprightOnItsPlaceFacingTheCamera) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    powerup_.Init();
    ASSERT_TRUE(powerup_.getShader());
    ref_ptr<AbstractRenderTarget> atlasTarget = filled("powerup atlas", 0, 0, 0, 0);
    // Left, top, width and height as fractions of the atlas: the cell covers a quarter to a half
    // both ways.
    const float cell[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    // The viewport is set before the bind so that the clear that follows fills the cell alone and
    // the rest of the atlas keeps its zeros.
    atlasTarget->setViewport(ViewportDesc{cell[0], cell[1], cell[2], cell[3], 0.0f, 1.0f});
    atlasTarget->bind(false);
    atlasTarget->clear(1.0f, 0.0f, 0.0f, 1.0f);
    atlasTarget->unbind(false);
    ref_ptr<ManagedTexture2> atlas(new ManagedTexture2());
    // The atlas wraps the target's own texture, not a copy, so the red cell painted above is what
    // the impostor samples.
    atlas->setManagedTexture(ref_ptr<Texture>(atlasTarget->getTexture(0).get()));
    ref_ptr<VertexBuffer> quad = impostorQuad(*renderer_);
    const matrix_t pose = placed(0, 1);
    const Point3D white(1, 1, 1);
    // Two cameras a quarter turn apart, both 4 m from the origin and 1 m up. A quad with a fixed
    // orientation would be seen edge-on by one of them; passing both shows that it turns.
    struct Case {
        Point3D eye;
        Point3D forward;  // the camera looks along its opposite
        Point3D sideways;
    } cases[] = {
        {{0, 1, -4}, {0, 0, -1}, {1, 0, 0}},
        {{4, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The matrix is built from its axes: sideways and forward from the case, up along y in
        // both, so the three are perpendicular to each other.
        matrix_t camera;
        camera.setSideways(c.sideways);
        camera.setUpward(Point3D(0, 1, 0));
        camera.setForward(c.forward);
        camera.setTrans(c.eye);
        renderer_->setCameraMatrix(&camera);
        renderer_->setPerspective(90.0f, 1.0f, 1.0f, 20.0f);
        EffectParams params;
        params.Set(EffectParams::TEXTURE_PARAM_0, atlas.get());
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&pose, 1});
        // The cell is passed as an untyped pointer, which is why the const has to be cast away.
        // The array outlives the executions in this loop.
        params.Set(EffectParams::VOID_PARAM_0, const_cast<float*>(cell));
        params.Set(EffectParams::POINT3D_PARAM_2, white);
        params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, white);
        params.Set(EffectParams::FLOAT_PARAM_3, 1.0f);
        // Width and height of the impostor in world units; the pose has scale 1 and adds nothing
        // to them.
        AssetTechniqueRecords::setImpostorExtent(params, 2.0f, 2.0f);
        ref_ptr<AbstractRenderTarget> out = filled("impostor", 1, 1, 1, 1);
        powerup_.addDrawCommandLegacyVBParams(quad.get(), 0, 4, params);
        execute(powerup_, out);
        // 4 m from a 90 degree camera, 8 pixels to the metre: the 2 x 2 m quad spans pixels 24 to 40 both ways,
        // from the ground (the camera's height, 1 m below it) up.
        for (const auto& [x, y] : {std::pair{32, 32}, {27, 37}, {37, 27}, {27, 27}, {37, 37}}) {
            // The centre and four points 3 pixels inside the corners. Together they show that the
            // quad is filled to its corners and not just crossed by a thin or tilted shape.
            const Point3D p = pixel(out, x, y);
            // Red must be high and green low. The second check is the telling one: the white
            // background has full red too, but also full green.
            EXPECT_GT(p.x, 0.8f) << c.eye.x << " " << x << "," << y;
            EXPECT_LT(p.y, 0.3f) << c.eye.x << " " << x << "," << y;
        }
        // Points 4 pixels beyond each edge (20 = 24 - 4, 44 = 40 + 4) and one near the corner must
        // be untouched white, which bounds the size from outside.
        for (const auto& [x, y] : {std::pair{20, 32}, {44, 32}, {32, 20}, {32, 44}, {4, 4}})
            EXPECT_TRUE(same(pixel(out, x, y), white)) << c.eye.x << " " << x << "," << y;
    }
    // The variable keeps the value of the last command; x and w show that offset and size arrive
    // in the order they were given.
    const Point4D given = *powerup_.getAtlasCell()->get();
    EXPECT_EQ(given.x, 0.25f);
    EXPECT_EQ(given.w, 0.25f);
}

// Plain TEST without a fixture: the phase is computed by a static function that needs neither
// device nor technique object.
TEST(PowerupHaze, ThePhaseCreepsUpWrapsAtOneAndIgnoresAZeroFrameTime) {
    // The step is 0.25 x random / frame_time x 0.02. The first row gives 0 + 0.25 / 10 x 0.02 =
    // 0.0005, the second 0.5 + 0.125 / 20 x 0.02 = 0.500125. A random of 0 leaves the phase as it
    // is. A previous phase of 1 or more restarts at 0 and does not keep the excess: 1.5 gives 0,
    // not 0.5.
    const struct {
        float previous, random, frame_time, next;
    } cases[] = {
        {0.0f, 1.0f, 10.0f, 0.25f / 10.0f * 0.02f},
        {0.5f, 0.5f, 20.0f, 0.5f + 0.125f / 20.0f * 0.02f},
        {0.5f, 0.0f, 20.0f, 0.5f},
        {1.0f, 1.0f, 10.0f, 0.0f},
        {1.5f, 0.3f, 10.0f, 0.0f},
        // The first frame or a stopped clock: no step, never an endless one.
        {0.5f, 1.0f, 0.0f, 0.5f},
        {0.5f, 1.0f, -1.0f, 0.5f},
    };
    for (const auto& c : cases) {
        const float next = AssetPowerupTechnique::nextHazePhase(c.previous, c.random, c.frame_time);
        EXPECT_FLOAT_EQ(next, c.next) << c.previous << " " << c.random << " " << c.frame_time;
        // The frame time is a divisor, so a zero that slipped through would give infinity and stay
        // in the phase from then on.
        EXPECT_TRUE(std::isfinite(next));
    }
}

// Adds an environment with plain ambient light and helpers to draw the terrain and an asset on it
// separately, so that a test can choose the order of the two.
class TerrainMaterialTest : public AssetSpecialTechniquesTest {
protected:
    void SetUp() override {
        // The base comes first on the way up and last on the way down, so the environment exists
        // only while the base fixture is set up.
        AssetSpecialTechniquesTest::SetUp();
        environment_ = std::make_unique<Environment>();
        // No diffuse light, so the ambient light alone decides the colour and the result does not
        // depend on the direction a surface faces.
        environment_->SetDiffuseColor(Point3D(0, 0, 0));
        environment_->SetAmbientColor(Point3D(1, 1, 1));
        // Deliberately not white: a technique that multiplied the tint in would come out at a
        // quarter of the expected brightness.
        environment_->setAmbientColorTint(Point3D(0.25f, 0.25f, 0.25f));
    }
    void TearDown() override {
        environment_.reset();
        AssetSpecialTechniquesTest::TearDown();
    }
    // The asset drawn over black with the reflection form of the technique.
    ref_ptr<AbstractRenderTarget> drawAsset(AssetTerrainMaterialDistanceTechnique& t) {
        ref_ptr<AbstractRenderTarget> out = filled("asset", 0, 0, 0, 0);
        // Static, so the address stored in the parameters is valid for any call and after the
        // function has returned.
        static const matrix_t model = placed(0, 3);
        EffectParams params;
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
        t.addDrawCommand(sphere(), params);
        execute(t, out);
        return out;
    }
    // The blending draws a ground chunk: only a drawn chunk applies the material set.
    void blendTerrain(TerrainMaterialBlendingTechnique& blend) {
        ref_ptr<AbstractRenderTarget> out = filled("terrain", 0, 0, 0, 0);
        // Full weight on the first material, none on the other three.
        const uint8_t firstMaterial[4] = {255, 0, 0, 0};
        // Held here until the execution below is over, since the command is given a raw pointer.
        ref_ptr<GeoChunk> chunk = squares_.blendingQuad(*renderer_, firstMaterial);
        blend.addDrawCommand(chunk.get(), EffectParams());
        execute(blend, out);
    }
    std::unique_ptr<Environment> environment_;
    TerrainChunkSquares squares_;
};

// Adds nothing to the base; the test fills in the diffuse texture directly.
class TestTerrainMaterial : public TerrainRenderMaterial {};

// Draws the asset three times, before the terrain, after it, and after the materials were set
// anew, and expects it to appear the second time alone.
TEST_F(TerrainMaterialTest, AssetsDrawOnlyWhileTheTerrainsBlendingIsApplied) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // Three different channel values, so that swapped channels would show in the final comparison.
    ref_ptr<AbstractRenderTarget> ground = filled("ground", 0.5f, 0.25f, 1.0f, 1.0f);
    ref_ptr<TerrainRenderMaterial> material(new TestTerrainMaterial());
    // The target's texture serves as the material's diffuse map, a one-coloured ground.
    material->diffuse_texture_ = ref_ptr<Texture>(ground->getTexture(0).get());
    TerrainMaterialBlendingTechnique blend(QS_MEDIUM, 10, TS_TERRAIN);
    blend.Init();
    ASSERT_TRUE(blend.getShader());
    AssetTerrainMaterialReflectionTechnique asset;
    asset.Init();
    ASSERT_TRUE(asset.getShader());
    ASSERT_NE(sphere(), nullptr);
    // A static function: the materials and the applied flag belong to the class, not to the
    // instance created above, and so carry over between instances and tests.
    TerrainMaterialBlendingTechnique::setCurrentMaterials({material});
    EXPECT_FALSE(TerrainMaterialBlendingTechnique::isBlendingApplied());
    // No blending draw yet: nothing.
    ref_ptr<AbstractRenderTarget> before = drawAsset(asset);
    EXPECT_TRUE(same(pixel(before, kSize / 2, kSize / 2), Point3D(0, 0, 0)));
    // Drawing the ground chunk is what sets the flag.
    blendTerrain(blend);
    EXPECT_TRUE(TerrainMaterialBlendingTechnique::isBlendingApplied());
    ref_ptr<AbstractRenderTarget> during = drawAsset(asset);
    // The terrain material's colour under the plain ambient light (the tint is not applied).
    const Point3D centre = pixel(during, kSize / 2, kSize / 2);
    // Ground colour times ambient 1. With the tint of 0.25 multiplied in, red would be 0.125
    // instead of 0.5.
    EXPECT_NEAR(centre.x, 0.5f, 2.0f / 255.0f);
    EXPECT_NEAR(centre.y, 0.25f, 2.0f / 255.0f);
    EXPECT_NEAR(centre.z, 1.0f, 2.0f / 255.0f);
    EXPECT_TRUE(same(pixel(during, 1, 1), Point3D(0, 0, 0)));
    // The same point seen from the variable: the untinted 1.0 is uploaded, not 0.25.
    EXPECT_EQ(asset.getAmbientColor()->get()->x, 1.0f);
    // A new material set stops the assets until the terrain has drawn with it.
    TerrainMaterialBlendingTechnique::setCurrentMaterials({material});
    EXPECT_FALSE(TerrainMaterialBlendingTechnique::isBlendingApplied());
    ref_ptr<AbstractRenderTarget> after = drawAsset(asset);
    EXPECT_TRUE(same(pixel(after, kSize / 2, kSize / 2), Point3D(0, 0, 0)));
}

// No terrain technique exists here at all. The result rests on the class-wide flag being off when
// the test starts.
TEST_F(TerrainMaterialTest, WithoutTerrainTheAssetsAreNotDrawnAtAll) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    AssetTerrainMaterialReflectionTechnique asset;
    asset.Init();
    ASSERT_TRUE(asset.getShader());
    // Repeated frames show that drawing an asset does not switch the blending on by itself.
    for (int frame = 0; frame < 3; ++frame) {
        ref_ptr<AbstractRenderTarget> out = drawAsset(asset);
        EXPECT_TRUE(same(pixel(out, kSize / 2, kSize / 2), Point3D(0, 0, 0)));
    }
}

// Reuses the ambient-only environment of the terrain tests.
class SimpleColorTest : public TerrainMaterialTest {};

TEST_F(SimpleColorTest, TheTintColoursTheLitAssetAndDefaultsToWhite) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // Overrides the fixture's 0.25, so that the asset's own tint is the one factor left in the
    // result.
    environment_->setAmbientColorTint(Point3D(1, 1, 1));
    AssetSimpleColorTechnique t;
    t.Init();
    ASSERT_TRUE(t.getShader());
    ASSERT_NE(sphere(), nullptr);
    const matrix_t model = placed(0, 3);
    // The case without a tint comes last on purpose: if the previous green were kept in the
    // variable, the result would be green instead of white.
    const struct {
        bool set;
        Point3D tint;
    } cases[] = {{true, Point3D(0.8f, 0.4f, 0.2f)}, {true, Point3D(0, 1, 0)}, {false, Point3D(1, 1, 1)}};
    for (const auto& c : cases) {
        // New parameters for each case, so an unset tint is really unset.
        EffectParams params;
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
        if (c.set) params.Set(EffectParams::POINT3D_PARAM_2, c.tint);
        ref_ptr<AbstractRenderTarget> out = filled("simple", 0, 0, 0, 1);
        t.addDrawCommand(sphere(), params);
        execute(t, out);
        // Lit by the ambient light alone (no sun): exactly the tint.
        const Point3D centre = pixel(out, kSize / 2, kSize / 2);
        // The tolerance covers the rounding of the stored colour: 0.8, 0.4 and 0.2 need not be
        // stored exactly.
        EXPECT_NEAR(centre.x, c.tint.x, 2.0f / 255.0f);
        EXPECT_NEAR(centre.y, c.tint.y, 2.0f / 255.0f);
        EXPECT_NEAR(centre.z, c.tint.z, 2.0f / 255.0f);
        EXPECT_TRUE(same(pixel(out, 1, 1), Point3D(0, 0, 0)));
    }
}

// Checks the mapping alone, without drawing, so it needs no device.
TEST_F(AssetSpecialTechniquesTest, ASimpleColourMaterialMapsItsTerrainShadowSwitch) {
    AssetSimpleColorTechnique t;
    // Both values are tried, so a flag stuck in either position would be found.
    for (bool disable : {true, false}) {
        MaterialConfig material;
        // The switch is given as text, "true" or "false", and has to come out as a flag.
        material.setParam("DisableTerrainShadow", std::string(disable ? "true" : "false"));
        material.setParam("rim", 0.5f);
        EffectParams params;
        t.MapMaterialToEffectParams(&material, &params);
        EXPECT_EQ(params.readFlag(EffectParams::FLAG_1), disable);
        // The rim value lands in the y component of the lighting vector.
        EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).y, 0.5f);
    }
}

TEST_F(AssetSpecialTechniquesTest, DecalTechniquesWithoutAShaderAreInert) {
    // The decal effect file is missing: the techniques load nothing and draw nothing.
    std::filesystem::remove(own_.root() / "shader" / "dx9" / "ImpactDecal.hlsl_fx");
    // Both effects are made after the file has gone and before the first round; the loading is
    // attempted in Init.
    for (Effect* effect : {keep(new ImpactDecalEffect()), keep(new ImpactDecalTextureEffect())}) {
        effect->Init(QS_MEDIUM);
        // The cast fits both effects because the textured technique derives from the plain one.
        auto* t = dynamic_cast<ImpactDecalTechnique*>(effect->getSupportedTechnique(Effect::TT_FORWARD));
        // The technique must still exist and be offered; it is the shader that is absent, not the
        // object.
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->isLoaded());
        EXPECT_FALSE(t->getShader());
        // Without a device the state checks above still cover both effects.
        if (!gl_) continue;
        ref_ptr<AbstractRenderTarget> out = filled("decal", 1, 1, 1, 1);
        const matrix_t model = placed(0, 3);
        EffectParams params;
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
        params.Set(EffectParams::FLOAT_PARAM_2, 1.0f);
        t->addDrawCommand(nullptr, params);
        execute(*t, out);
        // The centre, where a decal would be expected to show, keeps its white.
        EXPECT_TRUE(same(pixel(out, kSize / 2, kSize / 2), Point3D(1, 1, 1)));
        // Nothing may stay queued. A technique that kept commands it cannot draw would collect
        // more with each frame.
        EXPECT_EQ(t->numDrawCommands(), 0u);
    }
}

}  // namespace

// Stands outside the unnamed namespace but can still use the fixture, whose names are visible
// throughout the same source file.
TEST_F(AssetSpecialTechniquesTest, TheOutlineSamplesTheEnvironmentTheTerrainDirtAndTheNoise) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    Effect* effect = keep(new AssetOutlineEffect());
    effect->Init(QS_MEDIUM);
    auto* outline = dynamic_cast<AssetOutlineTechnique*>(effect->getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_NE(outline, nullptr);
    // Initialised directly on the technique, as the shader and its texture stages are read right
    // below.
    outline->Init();
    ASSERT_TRUE(outline->getShader());
    ASSERT_NE(outline->getCubeMapStage(), nullptr);
    ASSERT_NE(outline->getTerrainStage(), nullptr);
    // A stage object may exist without being sampled, so the test also asks whether the loaded
    // shader really uses it.
    EXPECT_TRUE(outline->getCubeMapStage()->isUsedByShader());
    EXPECT_TRUE(outline->getTerrainStage()->isUsedByShader());
    // The noise texture is looked up in the shader by its name there, while the other two stages
    // are reached through the technique.
    EXPECT_TRUE(outline->getShader()->getTextureStage("noise_3d_tex")->isUsedByShader());
}
