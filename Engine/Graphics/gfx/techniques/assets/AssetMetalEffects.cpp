/*
 * Fills the technique lists of the metal asset effects. Most DefineTechniques methods pass one row
 * of options to offerMetal, which builds the forward, low-quality and G-buffer techniques from it,
 * and then add a depth technique and sometimes one for the environment pass. The crowd effects
 * build nothing here and take all their techniques by name. Registry keys are written out by hand
 * and not derived from the options, so whoever changes an option has to change the matching key as
 * well.
 */
#include "Graphics/gfx/techniques/assets/AssetMetalEffects.h"

#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetLodTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetMetalSkinnedAtlasTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetMetalTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"

namespace {

using Metal = AssetMetalTechnique;
using MetalDeferred = AssetMetalDeferredTechnique;

// The options of one metal effect and the registry texts of its three metal techniques.
struct MetalRow {
    // Rows are brace-initialised by position, so the order of these fields is part of every call
    // below: in {false, true, false, ...} it is lod that is on. Swapping two of the bools would
    // still compile and would silently change the effects.
    bool static_light;
    bool lod;
    bool clip;
    bool morph;
    Metal::SkinningKind skinning;
    bool vertex_colour;
    // Reaches only the G-buffer constructor; the forward and low-quality techniques take no such
    // option.
    bool two_materials;
    const char* forward;
    const char* low;
    const char* deferred;
};

// The normal and low-quality techniques are both added as TT_FORWARD, so the type alone does not
// tell them apart. All three get the same first six options, which keeps the shading variants of
// one effect consistent.
void offerMetal(Effect& effect, const MetalRow& r) {
    effect.AddTechnique(new Metal(r.static_light, r.lod, r.clip, r.morph, r.skinning, r.vertex_colour), r.forward,
                        Effect::TT_FORWARD);
    effect.AddTechnique(new AssetMetalLowTechnique(r.static_light, r.lod, r.clip, r.morph, r.skinning, r.vertex_colour),
                        r.low, Effect::TT_FORWARD);
    effect.AddTechnique(
        new MetalDeferred(r.static_light, r.lod, r.clip, r.morph, r.skinning, r.vertex_colour, r.two_materials),
        r.deferred, Effect::TT_DEFERRED);
}

// Callers set at most one of the two flags, and the three keys cover exactly those cases. For
// example, (false, true) from the vertex colour effect picks "AssetDepthTechnique(false, true)",
// while (true, false) from the static effects picks the first key.
void offerDepth(Effect& effect, bool staticLight, bool vertexColour) {
    const char* key = staticLight
                          ? "AssetDepthTechnique(true, false)"
                          : (vertexColour ? "AssetDepthTechnique(false, true)" : "AssetDepthTechnique(false, false)");
    effect.AddTechnique(new AssetDepthTechnique(staticLight, vertexColour), key, Effect::TT_SHADOW_DEPTH);
}

// The environment pass always gets the clipping variant, under one key whichever effect asks. The
// flag in the constructor call and the one in the key must agree.
void offerLod(Effect& effect) {
    effect.AddTechnique(new AssetLodTechnique(true), "AssetLodTechnique(true)", Effect::TT_ENVIRONMENT);
}

// Offers the shared technique of the name; nothing when there is none.
template <typename T>
void offerByName(Effect& effect, const char* name, Effect::TechniqueType type) {
    // A null result leaves the effect without a technique from this call and does not stop the
    // offers that follow. The name is looked up for the class T, so the two are given separately
    // and need not be spelled alike.
    if (Technique* technique = asset_shader::getOrCreateTechnique<T>(name)) effect.UseTechnique(technique, type);
}

// Shared by the plain and the two-material effect: their rows differ only in two_materials, which
// the forward constructors never see, so both describe the same construction.
constexpr const char* kPlainForward =
    "AssetMetalTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, false )";
constexpr const char* kPlainLow =
    "AssetMetalLowTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, false )";

}  // namespace

// The baseline with every option off; the rows of the other effects are easiest to read as
// differences from this one.
void AssetMetalEffect::DefineTechniques() {
    offerMetal(*this, {false, false, false, false, Metal::SK_NONE, false, false, kPlainForward, kPlainLow,
                       "AssetMetalDeferredTechnique( false, false, false, false, AssetMetalDeferredTechnique::SK_NONE, "
                       "false, false )"});
    offerDepth(*this, false, false);
    offerLod(*this);
}

// Only clip is on. The forward and low keys spell the skinning argument as false where most rows
// write SK_NONE; the constructor still gets SK_NONE, and the key is just text here.
void AssetMetalClipEffect::DefineTechniques() {
    offerMetal(*this, {false, false, true, false, Metal::SK_NONE, false, false,
                       "AssetMetalTechnique( false, false, true, false, false, false )",
                       "AssetMetalLowTechnique( false, false, true, false, false, false )",
                       "AssetMetalDeferredTechnique( false, false, true, false, AssetMetalDeferredTechnique::SK_NONE, "
                       "false, false )"});
    // Clipped assets take the alpha depth class instead of going through offerDepth. The lookup
    // name is "AssetDepthTechnique", which differs from the class name.
    offerByName<AssetDepthAlphaTechnique>(*this, "AssetDepthTechnique", TT_SHADOW_DEPTH);
}

// Turns on the second option, lod. It offers nothing for TT_ENVIRONMENT, unlike the plain effect.
void AssetMetalLODEffect::DefineTechniques() {
    offerMetal(*this, {false, true, false, false, Metal::SK_NONE, false, false,
                       "AssetMetalTechnique( false, true, false, false, AssetMetalTechnique::SK_NONE, false )",
                       "AssetMetalLowTechnique( false, true, false, false, AssetMetalTechnique::SK_NONE, false )",
                       "AssetMetalDeferredTechnique( false, true, false, false, AssetMetalDeferredTechnique::SK_NONE, "
                       "false, false )"});
    offerDepth(*this, false, false);
}

void AssetMetalMorphEffect::DefineTechniques() {
    offerMetal(*this, {false, false, false, true, Metal::SK_NONE, false, false,
                       "AssetMetalTechnique( false, false, false, true, AssetMetalTechnique::SK_NONE, false )",
                       "AssetMetalLowTechnique( false, false, false, true, AssetMetalTechnique::SK_NONE, false )",
                       "AssetMetalDeferredTechnique( false, false, false, true, AssetMetalDeferredTechnique::SK_NONE, "
                       "false, false )"});
    offerDepth(*this, false, false);
}

// Differs from the texture-skinned effect below only in the skinning kind and the keys that spell
// it.
void AssetMetalSkinningRegEffect::DefineTechniques() {
    offerMetal(*this, {false, false, false, false, Metal::SK_REGISTER, false, false,
                       "AssetMetalTechnique( false, false, false, false, AssetMetalTechnique::SK_REGISTER, false )",
                       "AssetMetalLowTechnique( false, false, false, false, AssetMetalTechnique::SK_REGISTER, false )",
                       "AssetMetalDeferredTechnique( false, false, false, false, "
                       "AssetMetalDeferredTechnique::SK_REGISTER, false, false )"});
    // Both skinned effects ask for the same depth class and name, so the shadow pass makes no
    // distinction here between bones held in registers and bones held in a texture.
    offerByName<AssetDepthSkinningTechnique>(*this, "AssetDepthSkinningTechnique", TT_SHADOW_DEPTH);
}

void AssetMetalSkinningTexEffect::DefineTechniques() {
    offerMetal(*this, {false, false, false, false, Metal::SK_TEXTURE, false, false,
                       "AssetMetalTechnique( false, false, false, false, AssetMetalTechnique::SK_TEXTURE, false )",
                       "AssetMetalLowTechnique( false, false, false, false, AssetMetalTechnique::SK_TEXTURE, false )",
                       "AssetMetalDeferredTechnique( false, false, false, false, "
                       "AssetMetalDeferredTechnique::SK_TEXTURE, false, false )"});
    offerByName<AssetDepthSkinningTechnique>(*this, "AssetDepthSkinningTechnique", TT_SHADOW_DEPTH);
}

// Static light and clip together. Its depth technique comes from offerDepth with the static flag,
// not from the alpha class that AssetMetalClipEffect uses.
void AssetMetalStaticClipEffect::DefineTechniques() {
    offerMetal(*this, {true, false, true, false, Metal::SK_NONE, false, false,
                       "AssetMetalTechnique( true, false, true, false, AssetMetalTechnique::SK_NONE, false )",
                       "AssetMetalLowTechnique( true, false, true, false, AssetMetalTechnique::SK_NONE, false )",
                       "AssetMetalDeferredTechnique( true, false, true, false, AssetMetalDeferredTechnique::SK_NONE, "
                       "false, false )"});
    offerDepth(*this, true, false);
}

// The static-lit counterpart of the plain effect: the same set of passes, environment included,
// with static light on in both the metal and the depth techniques.
void AssetMetalStaticEffect::DefineTechniques() {
    offerMetal(*this, {true, false, false, false, Metal::SK_NONE, false, false,
                       "AssetMetalTechnique( true, false, false, false, false, false )",
                       "AssetMetalLowTechnique( true, false, false, false, false, false )",
                       "AssetMetalDeferredTechnique( true, false, false, false, AssetMetalDeferredTechnique::SK_NONE, "
                       "false, false )"});
    offerDepth(*this, true, false);
    offerLod(*this);
}

void AssetMetalStaticLODEffect::DefineTechniques() {
    offerMetal(*this, {true, true, false, false, Metal::SK_NONE, false, false,
                       "AssetMetalTechnique( true, true, false, false, AssetMetalTechnique::SK_NONE, false )",
                       "AssetMetalLowTechnique( true, true, false, false, AssetMetalTechnique::SK_NONE, false )",
                       "AssetMetalDeferredTechnique( true, true, false, false, AssetMetalDeferredTechnique::SK_NONE, "
                       "false, false )"});
    offerDepth(*this, true, false);
}

// Equals the plain effect except in the G-buffer technique, whose last argument is true in the row
// and in the key. Its other passes are built with the same options as the plain effect's.
void AssetMetalTwoMaterialEffect::DefineTechniques() {
    offerMetal(*this, {false, false, false, false, Metal::SK_NONE, false, true, kPlainForward, kPlainLow,
                       "AssetMetalDeferredTechnique( false, false, false, false, AssetMetalDeferredTechnique::SK_NONE, "
                       "false, true )"});
    offerDepth(*this, false, false);
    offerLod(*this);
}

// Vertex colour has to be switched on twice, in the row for the metal techniques and as the second
// flag of offerDepth for the shadow pass.
void AssetMetalVclEffect::DefineTechniques() {
    offerMetal(*this, {false, false, false, false, Metal::SK_NONE, true, false,
                       "AssetMetalTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, true )",
                       "AssetMetalLowTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, true )",
                       "AssetMetalDeferredTechnique( false, false, false, false, AssetMetalDeferredTechnique::SK_NONE, "
                       "true, false )"});
    offerDepth(*this, false, true);
}

// The crowd techniques are offered by name at QS_MEDIUM only: at QS_LOW they stay candidates and the crowds
// draw nothing.
void AssetMetalSkinnedAtlasEffect::DefineTechniques() {
    // Each call stands alone: if one name yields no technique, the effect lacks that type but
    // still gets the other two.
    offerByName<AssetMetalSkinnedAtlasTechnique>(*this, AssetMetalSkinnedAtlasTechnique::kName, TT_FORWARD);
    offerByName<AssetMetalSkinnedAtlasDeferredTechnique>(*this, AssetMetalSkinnedAtlasDeferredTechnique::kName,
                                                         TT_DEFERRED);
    offerByName<AssetDepthSkinningAtlasTechnique>(*this, "AssetDepthSkinningAtlasTechnique", TT_SHADOW_DEPTH);
}

// Mirrors the effect above with the idle classes. All three passes must use idle versions
// together, since these take the shared idle animation and not the one chosen by each spectator.
void AssetMetalSkinnedAtlasIdleEffect::DefineTechniques() {
    offerByName<AssetMetalSkinnedAtlasIdleTechnique>(*this, AssetMetalSkinnedAtlasIdleTechnique::kName, TT_FORWARD);
    offerByName<AssetMetalSkinnedAtlasIdleDeferredTechnique>(*this, AssetMetalSkinnedAtlasIdleDeferredTechnique::kName,
                                                             TT_DEFERRED);
    offerByName<AssetDepthSkinningAtlasIdleTechnique>(*this, "AssetDepthSkinningAtlasIdleTechnique", TT_SHADOW_DEPTH);
}
