/*
 * Registers the effect sets one at a time or on top of each other and looks effects up by name to
 * see which sets contain them and which class stands behind each name. The registry is global
 * state: sets add up until gfx::Shutdown empties it, so a test that compares sets shuts down
 * between them. A dynamic_cast to the concrete class, or a failed one to PlaceholderEffect, shows
 * that a real effect was built. Tests that need techniques register first, then call gfx::Init,
 * then look the techniques up.
 */
#include <gtest/gtest.h>

#include <string>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/gfx/techniques/decals/TerrainDecalEffects.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostEffect.h"
#include "Graphics/gfx/techniques/post/DepthOfField.h"
#include "Graphics/gfx/techniques/post/MotionBlurPostEffect.h"
#include "Graphics/gfx/techniques/lights/LightEffects.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"
#include "Graphics/gfx/techniques/post/TextureCompressionEffect.h"
#include "Graphics/gfx/techniques/post/TextureMipMapEffect.h"
#include "Graphics/gfx/techniques/post/DepthTilePostEffects.h"
#include "Graphics/gfx/techniques/post/SmallPostEffects.h"
#include "Korvane/Korvane.h"
#include "Graphics/gfx/techniques/particles/ParticleEffects.h"
#include "Graphics/gfx/techniques/terrain/TerrainBatchTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialDistanceTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingEffects.h"
#include "Graphics/gfx/techniques/terrain/TerrainShadowBlurTechnique.h"
#include "GUI/ScaleformBackgroundPostEffect.h"
#include "Korvane/PlaceholderEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "KorvaneFixture.h"

namespace {
using EffectRegistrationTest = KorvaneEngineTest;

// A few names of each set, each looked up under the name it answers.
const char* const kSampleNames[] = {
    "DefaultPostEffect",   "SkyBoxEffect", "TerrainMaterialBlendingEffect", "AssetDefaultEffect",
    "Particle2DFluidDust", "DepthOfField", "SSAmbientOcclusionPostEffect",  "AssetBoundEffect"};
}  // namespace

// The totals pin the exact content of each set, so adding or removing an effect in a registration
// function means changing the numbers here.
TEST_F(EffectRegistrationTest, SetSizesAndOverlaps) {
    Korvane::registerBasicEffects();
    EXPECT_EQ(gfx::GetNumEffects(), 24u);
    // The registry still holds the basic 24, so this counts what the second call adds: 105, for
    // 129 together.
    Korvane::registerAllEffects();
    EXPECT_EQ(gfx::GetNumEffects(), 24u + 105u);
    // Without this the next set would be counted on top of the 129 already present.
    gfx::Shutdown();

    Korvane::registerGameForwardEffects();
    EXPECT_EQ(gfx::GetNumEffects(), 93u);
    EXPECT_EQ(gfx::GetEffect("AssetBoundEffect"), nullptr);
    gfx::Shutdown();

    Korvane::registerGameDeferredEffects();
    EXPECT_EQ(gfx::GetNumEffects(), 131u);
    EXPECT_NE(gfx::GetEffect("AssetBoundEffect"), nullptr);
    gfx::Shutdown();
    // Registered alone, the whole set also reaches 129. The basic 24 are therefore part of it, and
    // registering them beforehand added no duplicates.
    Korvane::registerAllEffects();
    EXPECT_EQ(gfx::GetNumEffects(), 129u);
    EXPECT_NE(gfx::GetEffect("AssetBoundEffect"), nullptr);
    EXPECT_NE(gfx::GetEffect("AvatarShinyBodyTransparentDullEffect"), nullptr);
}

// Callers may keep raw Effect pointers, so registering a set again must neither replace an
// instance nor raise the count. Comparing addresses shows this, where comparing names would not.
TEST_F(EffectRegistrationTest, ASecondRegistrationKeepsTheFirstInstances) {
    Korvane::registerGameDeferredEffects();
    Effect* first = gfx::GetEffect("AssetDefaultEffect");
    Effect* particle = gfx::GetEffect("ParticleDebris");
    ASSERT_NE(first, nullptr);
    Korvane::registerGameDeferredEffects();
    EXPECT_EQ(gfx::GetNumEffects(), 131u);
    EXPECT_EQ(gfx::GetEffect("AssetDefaultEffect"), first);
    EXPECT_EQ(gfx::GetEffect("ParticleDebris"), particle);
}

TEST_F(EffectRegistrationTest, EveryEffectAnswersItsNameParticlesAreTheirOwnClasses) {
    Korvane::registerAllEffects();
    // The two sets are merged because the sample names are looked up in their union; names that
    // both sets hold keep the instance made by the first call.
    Korvane::registerGameDeferredEffects();
    for (const char* name : kSampleNames) {
        Effect* effect = gfx::GetEffect(name);
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_STREQ(effect->GetName(), name);
        // Clone hands over a new object, which the ref_ptr releases at the end of the pass. The
        // copy must answer the same name, or it could not stand in for the registered effect.
        ref_ptr<Effect> clone(effect->Clone());
        EXPECT_STREQ(clone->GetName(), name);
    }
    Effect* dust = gfx::GetEffect("Particle2DFluidDust");
    EXPECT_NE(dynamic_cast<Particle2DFluidDust*>(dust), nullptr);
    EXPECT_EQ(dust->GetEffectComponentMask(), 1u);
    // This cast has to fail: a placeholder could answer the right name as well, so the name alone
    // does not prove that the particle class was built.
    EXPECT_EQ(dynamic_cast<PlaceholderEffect*>(dust), nullptr);
    EXPECT_NE(dynamic_cast<ScaleformBackgroundPostEffect*>(gfx::GetEffect("ScaleformBackgroundPostEffect")), nullptr);
}

// Each row is a registration function, a name and whether that set holds the name. The rows that
// expect absence matter as much as the others, since they catch an effect slipping into a set
// where it does not belong.
TEST_F(EffectRegistrationTest, TheDefaultAssetEffectsAreBuiltForRealInEverySetThatNamesThem) {
    struct Case {
        void (*registerSet)();
        const char* name;
        bool registered;
    } cases[] = {
        {Korvane::registerGameDeferredEffects, "AssetDefaultEffect", true},
        {Korvane::registerGameForwardEffects, "AssetDefaultEffect", true},
        {Korvane::registerAllEffects, "AssetDefaultEffect", true},
        {Korvane::registerAllEffects, "AssetDummyEffect", true},
        {Korvane::registerGameDeferredEffects, "AssetDummyEffect", false},
        // The low effect is reached through the default effect's low technique only.
        {Korvane::registerAllEffects, "AssetDefaultLowEffect", false},
    };
    for (const Case& c : cases) {
        // Each row starts from an empty registry; otherwise AssetDummyEffect from the whole set
        // would still be found in the deferred row that expects it to be missing.
        gfx::Shutdown();
        c.registerSet();
        Effect* effect = gfx::GetEffect(c.name);
        // An absent effect has nothing more to check, and going on would dereference null.
        if (!c.registered) {
            EXPECT_EQ(effect, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(effect, nullptr) << c.name;
        EXPECT_EQ(dynamic_cast<PlaceholderEffect*>(effect), nullptr) << c.name;
        // AssetDummyEffect passes this cast too: both names are served by AssetDefaultEffect or a
        // class derived from it, and GetName tells them apart.
        EXPECT_NE(dynamic_cast<AssetDefaultEffect*>(effect), nullptr) << c.name;
        EXPECT_STREQ(effect->GetName(), c.name);
        EXPECT_EQ(effect->GetEffectComponentMask(), AssetDefaultEffect::kComponentMask);
    }
}

TEST_F(EffectRegistrationTest, TheHudBackgroundEffectSharesOneTechniqueAndAppliesOnlyWithBackgroundMovies) {
    // The target checks below read the screen size from the current renderer, so the engine has to
    // be running before the effects are initialised.
    startEngine();
    Korvane::registerBasicEffects();
    gfx::Init();
    auto* background = dynamic_cast<ScaleformBackgroundPostEffect*>(gfx::GetEffect("ScaleformBackgroundPostEffect"));
    ASSERT_NE(background, nullptr);
    auto* technique = dynamic_cast<ScaleformBackgroundPostTechnique*>(
        gfx::GetTechnique(ScaleformBackgroundPostEffect::kTechniqueName));
    ASSERT_NE(technique, nullptr);
    // The effect and the registry must hand out the same object, because the background target
    // belongs to the technique. Two techniques would mean two targets.
    EXPECT_EQ(background->getSupportedTechnique(Effect::TT_FORWARD), technique);
    // A second instance, as the other registration makes, is offered the same technique.
    ref_ptr<Effect> second(background->Clone());
    // The clone defines its techniques after the first one is already registered, so it has to
    // find that one by name instead of creating another.
    second->DefineTechniques();
    EXPECT_EQ(second->getSupportedTechnique(Effect::TT_FORWARD), technique);
    // The message would be logged if a placeholder had been asked to stand in for this effect, so
    // a count of zero backs up the cast above.
    EXPECT_EQ(logged("\"ScaleformBackgroundPostEffect\" is not part of this build"), 0u);

    // Its own target at the back buffer's size; a later resize waits for the next initialisation.
    technique->Init();
    EXPECT_TRUE(technique->isLoaded()) << "its pass from its own effect file";
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(technique->getBackgroundTarget());
    // This reference points into the target's own description and stays usable only while the
    // technique keeps that target.
    const RenderTargetDesc& desc = technique->getBackgroundTarget()->getDesc();
    EXPECT_STREQ(desc.name, "scaleform_bg_target");
    EXPECT_EQ(desc.width, static_cast<uint32_t>(renderer->getScreenWidth()));
    EXPECT_EQ(desc.height, static_cast<uint32_t>(renderer->getScreenHeight()));
    // Either colour format is accepted, so the test does not depend on which of the two the
    // technique ended up with.
    EXPECT_TRUE(desc.color_format == Texture::FORMAT_RGB10A2 || desc.color_format == Texture::FORMAT_RGBA8)
        << desc.color_format;
    EXPECT_TRUE(desc.has_depth);
    EXPECT_TRUE(technique->getBackgroundTarget()->isCreated());

    // Nothing to draw behind the scene without a movie service, or with one whose background list is empty.
    EXPECT_FALSE(background->hasImpact());
}

TEST_F(EffectRegistrationTest, TheDeferredSetRegistersTheLightEffects) {
    startEngine();
    Korvane::registerGameDeferredEffects();
    for (const char* name :
         {"PointLightEffect", "SpotLightEffect", "DirectionalLightingEffect", "LightProbeLightEffect"}) {
        // The loop only rules out placeholders; the exact class is checked for the point light
        // after it.
        Effect* effect = gfx::GetEffect(name);
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_EQ(dynamic_cast<PlaceholderEffect*>(effect), nullptr) << name;
    }
    EXPECT_NE(dynamic_cast<PointLightEffect*>(gfx::GetEffect("PointLightEffect")), nullptr);
}

// Both sets are registered together, so this shows that the effects exist in their union, not
// which set supplies them. The engine is deliberately not started, which leaves Init without a
// renderer.
TEST_F(EffectRegistrationTest, TheTextureJobEffectsAreRealWithAForwardTechnique) {
    Korvane::registerGameDeferredEffects();
    Korvane::registerAllEffects();
    Effect* mips = gfx::GetEffect("TextureMipMapEffect");
    Effect* compression = gfx::GetEffect("TextureCompressionEffect");
    ASSERT_NE(dynamic_cast<TextureMipMapEffect*>(mips), nullptr);
    ASSERT_NE(dynamic_cast<TextureCompressionEffect*>(compression), nullptr);
    // Without a renderer their passes do not load, but the techniques stay offered.
    mips->Init(QS_MEDIUM);
    compression->Init(QS_MEDIUM);
    EXPECT_TRUE(mips->IsValid(Effect::TT_FORWARD));
    EXPECT_TRUE(compression->IsValid(Effect::TT_FORWARD));
}

TEST_F(EffectRegistrationTest, TheEdgeLightConeAndLightPerformanceEffectsAreRealInTheDeferredSet) {
    Korvane::registerGameDeferredEffects();
    EXPECT_NE(dynamic_cast<EdgeDetectionPostEffect*>(gfx::GetEffect(EdgeDetectionPostEffect::kName)), nullptr);
    EXPECT_NE(dynamic_cast<LightConePostEffect*>(gfx::GetEffect(LightConePostEffect::kName)), nullptr);
    EXPECT_NE(dynamic_cast<LightPerformancePostEffect*>(gfx::GetEffect(LightPerformancePostEffect::kName)), nullptr);
    // No set makes the low quality's single pass or the software anti-aliasing.
    Korvane::registerAllEffects();
    EXPECT_EQ(gfx::GetEffect(AllInOnePostEffect::kName), nullptr);
    EXPECT_EQ(gfx::GetEffect(SoftwareAntiAliasing::kName), nullptr);
}

TEST_F(EffectRegistrationTest, TheDepthReductionsAreRealInTheWholeSetOnly) {
    Korvane::registerAllEffects();
    EXPECT_NE(dynamic_cast<DownscaleDepthPostEffect*>(gfx::GetEffect(DownscaleDepthPostEffect::kName)), nullptr);
    EXPECT_NE(dynamic_cast<GenerateDepthTilePostEffect*>(gfx::GetEffect(GenerateDepthTilePostEffect::kName)), nullptr);
    // The registry must be emptied here, or the lookups after it would find the effects left over
    // from the whole set and the absence checks would fail.
    gfx::Shutdown();
    Korvane::registerGameDeferredEffects();
    EXPECT_EQ(gfx::GetEffect(DownscaleDepthPostEffect::kName), nullptr);
    EXPECT_EQ(gfx::GetEffect(GenerateDepthTilePostEffect::kName), nullptr);
}

TEST_F(EffectRegistrationTest, TheTerrainDistanceEffectIsBuiltForRealInTheWholeSetOnly) {
    startEngine();
    Korvane::registerAllEffects();
    // The cast is made on the looked-up pointer directly: dynamic_cast of null gives null, so a
    // missing effect and one of the wrong class both fail the same expectation.
    Effect* distance = gfx::GetEffect(TerrainMaterialDistanceEffect::kName);
    EXPECT_NE(dynamic_cast<TerrainMaterialDistanceEffect*>(distance), nullptr);
    EXPECT_NE(dynamic_cast<TerrainBatchEffect*>(gfx::GetEffect(TerrainBatchEffect::kName)), nullptr);
    // The basic one takes part only when a caller registers it.
    EXPECT_EQ(gfx::GetEffect(TerrainMaterialDistanceBasicEffect::kName), nullptr);
    EXPECT_NE(dynamic_cast<TerrainShadowBlur*>(gfx::GetEffect(TerrainShadowBlur::kName)), nullptr);
    // Both game sets go through the same checks, each from an empty registry, so a leftover from
    // one cannot satisfy or break the checks of the other.
    for (void (*registerSet)() : {Korvane::registerGameDeferredEffects, Korvane::registerGameForwardEffects}) {
        gfx::Shutdown();
        registerSet();
        EXPECT_EQ(gfx::GetEffect(TerrainMaterialDistanceEffect::kName), nullptr);
        // The shadow blur serves every set.
        EXPECT_NE(dynamic_cast<TerrainShadowBlur*>(gfx::GetEffect(TerrainShadowBlur::kName)), nullptr);
    }
}

// The two plain blending effects are expected in all three sets, while the detail pair is expected
// in the game sets and not in the whole set, so the whole set is not a superset of the others.
TEST_F(EffectRegistrationTest, TheTerrainBlendingEffectsAreRealInTheirSets) {
    struct Case {
        void (*registerSet)();
        bool detail;  // the two detail effects take part
    } cases[] = {{Korvane::registerAllEffects, false},
                 {Korvane::registerGameDeferredEffects, true},
                 {Korvane::registerGameForwardEffects, true}};
    for (const Case& c : cases) {
        gfx::Shutdown();
        c.registerSet();
        EXPECT_NE(dynamic_cast<TerrainMaterialBlendingEffect*>(gfx::GetEffect(TerrainMaterialBlendingEffect::kName)),
                  nullptr);
        EXPECT_NE(dynamic_cast<TerrainMaterialBlendingTextureBatchEffect*>(
                      gfx::GetEffect(TerrainMaterialBlendingTextureBatchEffect::kName)),
                  nullptr);
        Effect* detail = gfx::GetEffect(TerrainMaterialBlendingDetailEffect::kName);
        Effect* detail_batch = gfx::GetEffect(TerrainMaterialBlendingDetailTextureBatchEffect::kName);
        // Comparing the cast's result with the flag covers both directions in one line. Where the
        // flag is false, a missing effect and one of another class both pass.
        EXPECT_EQ(dynamic_cast<TerrainMaterialBlendingDetailEffect*>(detail) != nullptr, c.detail);
        EXPECT_EQ(dynamic_cast<TerrainMaterialBlendingDetailTextureBatchEffect*>(detail_batch) != nullptr, c.detail);
    }
}

// A name added to this list must be registered by the forward and the deferred set alike, since
// every entry is checked against both.
TEST_F(EffectRegistrationTest, TheForwardTerrainDecalEffectsAreBuiltForRealInBothGameSets) {
    const char* const names[] = {"TerrainDecalSnowEffect",
                                 "TerrainDecalIceEffect",
                                 "TerrainDecalAdditiveEffect",
                                 "TerrainDecalSubtractiveEffect",
                                 "TerrainDecalEmissiveEffect",
                                 "TerrainDecalBumpEffect",
                                 "TerrainDecalBumpMinEffect",
                                 "TerrainDecalNormalTrailEffect",
                                 "TerrainDecalRoadDebugEffect",
                                 "TerrainDecalStandardEffect",
                                 "TerrainDecalDiffuseNormalEffect",
                                 "TerrainDecalDiffuseNormalOnAssetEffect",
                                 "TerrainDecalDiffuseNormalTerrainToneEffect",
                                 "TerrainDecalNormalSubtractiveEffect",
                                 "TerrainDecalVectorDisplacementEffect",
                                 "TerrainDecalAddVectorDisplacementEffect",
                                 "TerrainDecalDiffuseNormalTrailEffect",
                                 "TerrainDecalRopeEffect",
                                 "TerrainDecalTrailBeamEffect",
                                 "TerrainDecalTrailBeamTexturedEffect",
                                 "TerrainDecalTrailBeamColorVarianceEffect",
                                 "TerrainDecalEmissiveFluidEffect",
                                 "TerrainDecalRefractionEffect",
                                 "TerrainDecalRefractionDisplacementEffect",
                                 "TerrainDecalWaterEffect"};
    for (void (*registerSet)() : {Korvane::registerGameForwardEffects, Korvane::registerGameDeferredEffects}) {
        gfx::Shutdown();
        registerSet();
        for (const char* name : names) {
            Effect* effect = gfx::GetEffect(name);
            ASSERT_NE(effect, nullptr) << name;
            EXPECT_EQ(dynamic_cast<PlaceholderEffect*>(effect), nullptr) << name;
            // The cast goes to the common base, so it accepts any decal effect. The name check
            // after it is what catches two decals registered under each other's names.
            EXPECT_NE(dynamic_cast<TerrainDecalEffect*>(effect), nullptr) << name;
            EXPECT_STREQ(effect->GetName(), name);
        }
    }
}

TEST_F(EffectRegistrationTest, BothSetsThatNameTheParticlePostEffectsBuildThemForReal) {
    // The basic set names them, so the game's two sets (which register it first) have them too.
    for (void (*registerSet)() : {Korvane::registerBasicEffects, Korvane::registerAllEffects,
                                  Korvane::registerGameDeferredEffects, Korvane::registerGameForwardEffects}) {
        gfx::Shutdown();
        registerSet();
        // Lookup goes through the class's own key, while the literal strings below pin the name
        // itself, so changing the constant alone does not go unnoticed.
        Effect* particles = gfx::GetEffect(PostParticleEffect::kName);
        Effect* refractive = gfx::GetEffect(RefractiveParticlePostEffect::kName);
        ASSERT_NE(particles, nullptr);
        ASSERT_NE(refractive, nullptr);
        EXPECT_NE(dynamic_cast<PostParticleEffect*>(particles), nullptr);
        EXPECT_NE(dynamic_cast<RefractiveParticlePostEffect*>(refractive), nullptr);
        EXPECT_STREQ(particles->GetName(), "PostParticleEffect");
        EXPECT_STREQ(refractive->GetName(), "RefractiveParticlePostEffect");
    }
    // The loop leaves the forward set registered without an engine. The second half starts again
    // from an empty registry so that the deferred set is initialised with the engine running.
    gfx::Shutdown();
    startEngine();
    Korvane::registerGameDeferredEffects();
    gfx::Init();
    // Each offers its technique for the forward pass, under its registry name.
    EXPECT_NE(dynamic_cast<PostParticleTechnique*>(gfx::GetTechnique(PostParticleEffect::kTechniqueName)), nullptr);
    EXPECT_NE(
        dynamic_cast<RefractiveParticlePostTechnique*>(gfx::GetTechnique(RefractiveParticlePostEffect::kTechniqueName)),
        nullptr);
    EXPECT_TRUE(gfx::GetEffect(PostParticleEffect::kName)->IsValid(Effect::TT_FORWARD));
    EXPECT_TRUE(gfx::GetEffect(RefractiveParticlePostEffect::kName)->IsValid(Effect::TT_FORWARD));
}
