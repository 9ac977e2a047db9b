// The avatar effects and the effects of the items avatars wear: what each
// registers, under which key, as which class, at which stage and for which
// pass, with which shader technique of which shipped effect file; and which
// of their techniques are shared.
#include <functional>
#include <typeinfo>
#include <vector>

#include "AvatarTestSupport.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarAssetDeferredTechniques.h"
#include "Graphics/gfx/techniques/assets/AvatarAssetEffects.h"
#include "Graphics/gfx/techniques/assets/AvatarAssetTechniques.h"
#include "Graphics/gfx/techniques/assets/AvatarDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarDullEffects.h"
#include "Graphics/gfx/techniques/assets/AvatarFamilyTechniques.h"
#include "Graphics/gfx/techniques/assets/AvatarHeadDeferredDullTechnique.h"

namespace {

using avatar_test::AvatarGlFixture;

// Checks a table of effect families against what each effect really registers, then checks sharing
// and selection between chosen effects. Every family is built, initialised at medium quality, and
// its techniques are looked up in gfx by key and compared with the rows, down to the loaded
// shader. Techniques are identified by their key text, so two effects that offer the same key end
// up with the same technique object, which the later tests confirm by comparing pointers. Those
// tests also cover low quality and the forward render mode, where fewer techniques remain.
struct AvatarEffectsRow {
    // The exact text the technique is registered under, constructor arguments and spacing
    // included, because the lookup goes by this string.
    const char* key;
    // Held as a pointer because type_info cannot be copied; the objects typeid refers to live
    // until the program ends.
    const std::type_info* cls;
    ETechniqueQualityType quality;
    TechniqueStage stage;
    // The pass, which also selects the candidate list in which the effect must offer the
    // technique.
    Effect::TechniqueType type;
    // Base name only, without directory or extensions, in the form effectFileOf returns.
    const char* file;
    const char* shaderTechnique;
};

// One effect class with everything it is expected to register. The rows must be complete, since
// the test also compares their number with the number of candidates the effect offers.
struct Family {
    // Returns a newly allocated effect that the caller owns and has to delete.
    std::function<Effect*()> make;
    const char* name;
    std::vector<AvatarEffectsRow> rows;
    // Keys an unsupported technique was offered under: never registered.
    std::vector<const char*> dropped;
};

// Used by both the opaque and the transparent dull effect, which is why they get one common
// technique. The two literals join into a single string, so the blanks at the join and inside the
// brackets are part of the key.
const char* const kDullDeferredKey =
    "AssetDullAvatarAssetDeferredTechnique( false, false, false, false, AssetMetalDeferredTechnique::SK_TEXTURE, "
    "false )";

// Builds the whole table anew on each call. Opaque and transparent variants differ in the (false)
// or (true) of their keys and often in the stage: the clean body's deferred technique is at stage
// 7 when opaque and at stage 10 when transparent. The avatar families have no forward row and each
// name one dropped key, while the asset families drop nothing.
std::vector<Family> families() {
    // The same row goes into both dull families and the metal one, so all three expect a single
    // depth technique under this key.
    const AvatarEffectsRow depthSkinning{"AssetDepthSkinningTechnique",
                                         &typeid(AssetDepthSkinningTechnique),
                                         QS_MEDIUM,
                                         TS_SKINNED,
                                         Effect::TT_SHADOW_DEPTH,
                                         "AssetsDepth",
                                         "AssetSkinningDepth"};
    // Each entry gives the factory, the name, the rows and the dropped keys, in that order. The
    // transparent metal effect has two empty lists: it must offer no technique at all. The dirty
    // variants take their depth and reflection rows from the clean ones, and the transparent dirty
    // bodies list the opaque reflection technique at stage 7 beside their own deferred one at
    // stage 10.
    return {
        {[] { return new AssetDullAvatarAssetEffect(); },
         "AssetDullAvatarAssetEffect",
         {{"AssetDullAvatarAssetTechnique(false)", &typeid(AssetDullAvatarAssetTechnique), QS_MEDIUM, TS_SKINNED,
           Effect::TT_FORWARD, "Assets", "DullSkinningTexEffect"},
          {kDullDeferredKey, &typeid(AssetDullAvatarAssetDeferredTechnique), QS_MEDIUM, TS_POSTFOG, Effect::TT_DEFERRED,
           "AvatarAssetsDeferred", "AssetSkinningTexDullDeferredEffect"},
          depthSkinning,
          {"AssetDullAvatarAssetDeferredReflectionTechnique(false, AssetMetalDeferredTechnique::SK_TEXTURE)",
           &typeid(AssetDullAvatarAssetDeferredReflectionTechnique), QS_MEDIUM, TS_SKINNED,
           Effect::TT_DEFERRED_REFLECTION, "AssetsDeferred", "AssetSkinningTexDullDeferredReflectionEffect"}},
         {}},
        {[] { return new AssetDullAvatarAssetTransparentEffect(); },
         "AssetDullAvatarAssetTransparentEffect",
         {{"AssetDullAvatarAssetTechnique(true)", &typeid(AssetDullAvatarAssetTechnique), QS_MEDIUM,
           TS_POSTFOG_PARTICLE_STAGE, Effect::TT_FORWARD, "Assets", "DullSkinningTexTransparentEffect"},
          {kDullDeferredKey, &typeid(AssetDullAvatarAssetDeferredTechnique), QS_MEDIUM, TS_POSTFOG, Effect::TT_DEFERRED,
           "AvatarAssetsDeferred", "AssetSkinningTexDullDeferredEffect"},
          depthSkinning,
          {"AssetDullAvatarAssetDeferredReflectionTechnique(true, AssetMetalDeferredTechnique::SK_TEXTURE)",
           &typeid(AssetDullAvatarAssetDeferredReflectionTechnique), QS_MEDIUM, TS_SKINNED,
           Effect::TT_DEFERRED_REFLECTION, "AssetsDeferred", "AssetSkinningTexDullDeferredReflectionEffect"}},
         {}},
        {[] { return new AssetMetalAvatarAssetEffect(); },
         "AssetMetalAvatarAssetEffect",
         {{"AssetMetalAvatarAssetTechnique(false)", &typeid(AssetMetalAvatarAssetTechnique), QS_MEDIUM, TS_SKINNED,
           Effect::TT_FORWARD, "Assets", "MetalSkinningTexEffect"},
          {"AssetMetalAvatarAssetLowTechnique(false)", &typeid(AssetMetalAvatarAssetLowTechnique), QS_LOW, TS_SKINNED,
           Effect::TT_FORWARD, "AssetsLow", "MetalSkinningTexLowEffect"},
          {"AssetMetalAvatarAssetDeferredTechnique( false, false, false, false, "
           "AssetMetalDeferredTechnique::SK_TEXTURE, false )",
           &typeid(AssetMetalAvatarAssetDeferredTechnique), QS_MEDIUM, TS_SKINNED, Effect::TT_DEFERRED,
           "AvatarAssetsDeferred", "AssetSkinningTexDeferredEffect"},
          {"AssetMetalAvatarAssetDeferredReflectionTechnique( false, AssetMetalDeferredTechnique::SK_TEXTURE )",
           &typeid(AssetMetalAvatarAssetDeferredReflectionTechnique), QS_MEDIUM, TS_SKINNED,
           Effect::TT_DEFERRED_REFLECTION, "AvatarAssetsDeferred", "AssetSkinningTexDeferredReflectionEffect"},
          depthSkinning},
         {}},
        {[] { return new AssetMetalAvatarAssetTransparentEffect(); }, "AssetMetalAvatarAssetTransparentEffect", {}, {}},
        {[] { return new AvatarBodyDullEffect(); },
         "AvatarBodyDullEffect",
         {{"AvatarBodyDepthTechnique", &typeid(AvatarBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarBodyDepth"}},
         {"AvatarBodyDullTechnique(false)"}},
        {[] { return new AvatarBodyTransparentDullEffect(); },
         "AvatarBodyTransparentDullEffect",
         {{"AvatarBodyDepthTechnique", &typeid(AvatarBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarBodyDepth"}},
         {"AvatarBodyDullTechnique(true)"}},
        {[] { return new AvatarShinyBodyDullEffect(); },
         "AvatarShinyBodyDullEffect",
         {{"AvatarShinyBodyDepthTechnique", &typeid(AvatarShinyBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarShinyBodyDepth"}},
         {"AvatarShinyBodyDullTechnique(false)"}},
        {[] { return new AvatarShinyBodyTransparentDullEffect(); },
         "AvatarShinyBodyTransparentDullEffect",
         {{"AvatarShinyBodyDepthTechnique", &typeid(AvatarShinyBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarShinyBodyDepth"}},
         {"AvatarShinyBodyDullTechnique(true)"}},
        {[] { return new AvatarHeadDullEffect(); },
         "AvatarHeadDullEffect",
         {{"AvatarHeadDeferredDullTechnique", &typeid(AvatarHeadDeferredDullTechnique), QS_MEDIUM, TS_POSTFOG,
           Effect::TT_DEFERRED, "AvatarDeferred", "AvatarDeferredNormalHeadDull"},
          {"AvatarHeadDepthTechnique", &typeid(AvatarHeadDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarHeadDepth"}},
         {"AvatarHeadDullTechnique"}},
        {[] { return new AvatarBodyEffect(); },
         "AvatarBodyEffect",
         {{"AvatarBodyDeferredTechnique(false)", &typeid(AvatarBodyDeferredTechnique), QS_MEDIUM, TS_STAGE_7,
           Effect::TT_DEFERRED, "AvatarDeferred", "AvatarDeferredNormalBody"},
          {"AvatarBodyDepthTechnique", &typeid(AvatarBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarBodyDepth"},
          {"AvatarBodyDeferredReflectionTechnique(false)", &typeid(AvatarBodyDeferredReflectionTechnique), QS_MEDIUM,
           TS_STAGE_7, Effect::TT_DEFERRED_REFLECTION, "AvatarDeferred", "AvatarDeferredNormalBody"}},
         {"AvatarBodyTechnique(false)"}},
        {[] { return new AvatarDirtyBodyEffect(); },
         "AvatarDirtyBodyEffect",
         {{"AvatarDirtyBodyDeferredTechnique(false)", &typeid(AvatarDirtyBodyDeferredTechnique), QS_MEDIUM, TS_STAGE_7,
           Effect::TT_DEFERRED, "AvatarDeferred", "AvatarDeferredDirtyBody"},
          {"AvatarBodyDepthTechnique", &typeid(AvatarBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarBodyDepth"},
          {"AvatarBodyDeferredReflectionTechnique(false)", &typeid(AvatarBodyDeferredReflectionTechnique), QS_MEDIUM,
           TS_STAGE_7, Effect::TT_DEFERRED_REFLECTION, "AvatarDeferred", "AvatarDeferredNormalBody"}},
         {"AvatarDirtyBodyTechnique(false)"}},
        {[] { return new AvatarBodyTransparentEffect(); },
         "AvatarBodyTransparentEffect",
         {{"AvatarBodyDeferredTechnique(true)", &typeid(AvatarBodyDeferredTechnique), QS_MEDIUM, TS_STAGE_10,
           Effect::TT_DEFERRED, "AvatarDeferred", "AvatarDeferredNormalBodyTransparent"},
          {"AvatarBodyDepthTechnique", &typeid(AvatarBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarBodyDepth"},
          {"AvatarBodyDeferredReflectionTechnique(true)", &typeid(AvatarBodyDeferredReflectionTechnique), QS_MEDIUM,
           TS_STAGE_10, Effect::TT_DEFERRED_REFLECTION, "AvatarDeferred", "AvatarDeferredNormalBodyTransparent"}},
         {"AvatarBodyTechnique(true)"}},
        {[] { return new AvatarDirtyBodyTransparentEffect(); },
         "AvatarDirtyBodyTransparentEffect",
         {{"AvatarDirtyBodyDeferredTechnique(true)", &typeid(AvatarDirtyBodyDeferredTechnique), QS_MEDIUM, TS_STAGE_10,
           Effect::TT_DEFERRED, "AvatarDeferred", "AvatarDeferredDirtyBodyTransparent"},
          {"AvatarBodyDepthTechnique", &typeid(AvatarBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarBodyDepth"},
          {"AvatarBodyDeferredReflectionTechnique(false)", &typeid(AvatarBodyDeferredReflectionTechnique), QS_MEDIUM,
           TS_STAGE_7, Effect::TT_DEFERRED_REFLECTION, "AvatarDeferred", "AvatarDeferredNormalBody"}},
         {"AvatarDirtyBodyTechnique(true)"}},
        {[] { return new AvatarShinyBodyEffect(); },
         "AvatarShinyBodyEffect",
         {{"AvatarShinyBodyDeferredTechnique(false)", &typeid(AvatarShinyBodyDeferredTechnique), QS_MEDIUM, TS_STAGE_7,
           Effect::TT_DEFERRED, "AvatarDeferred", "AvatarDeferredNormalShinyBody"},
          {"AvatarShinyBodyDepthTechnique", &typeid(AvatarShinyBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarShinyBodyDepth"},
          {"AvatarShinyBodyDeferredReflectionTechnique(false)", &typeid(AvatarShinyBodyDeferredReflectionTechnique),
           QS_MEDIUM, TS_STAGE_7, Effect::TT_DEFERRED_REFLECTION, "AvatarDeferred", "AvatarDeferredNormalShinyBody"}},
         {"AvatarShinyBodyTechnique(false)"}},
        {[] { return new AvatarDirtyShinyBodyEffect(); },
         "AvatarDirtyShinyBodyEffect",
         {{"AvatarDirtyShinyBodyDeferredTechnique(false)", &typeid(AvatarDirtyShinyBodyDeferredTechnique), QS_MEDIUM,
           TS_STAGE_7, Effect::TT_DEFERRED, "AvatarDeferred", "AvatarDeferredDirtyShinyBody"},
          {"AvatarShinyBodyDepthTechnique", &typeid(AvatarShinyBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarShinyBodyDepth"},
          {"AvatarShinyBodyDeferredReflectionTechnique(false)", &typeid(AvatarShinyBodyDeferredReflectionTechnique),
           QS_MEDIUM, TS_STAGE_7, Effect::TT_DEFERRED_REFLECTION, "AvatarDeferred", "AvatarDeferredNormalShinyBody"}},
         {"AvatarDirtyShinyBodyTechnique(false)"}},
        {[] { return new AvatarShinyBodyTransparentEffect(); },
         "AvatarShinyBodyTransparentEffect",
         {{"AvatarShinyBodyDeferredTechnique(true)", &typeid(AvatarShinyBodyDeferredTechnique), QS_MEDIUM, TS_STAGE_10,
           Effect::TT_DEFERRED, "AvatarDeferred", "AvatarDeferredNormalShinyBodyTransparent"},
          {"AvatarShinyBodyDepthTechnique", &typeid(AvatarShinyBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarShinyBodyDepth"},
          {"AvatarShinyBodyDeferredReflectionTechnique(true)", &typeid(AvatarShinyBodyDeferredReflectionTechnique),
           QS_MEDIUM, TS_STAGE_10, Effect::TT_DEFERRED_REFLECTION, "AvatarDeferred",
           "AvatarDeferredNormalShinyBodyTransparent"}},
         {"AvatarShinyBodyTechnique(true)"}},
        {[] { return new AvatarDirtyShinyBodyTransparentEffect(); },
         "AvatarDirtyShinyBodyTransparentEffect",
         {{"AvatarDirtyShinyBodyDeferredTechnique(true)", &typeid(AvatarDirtyShinyBodyDeferredTechnique), QS_MEDIUM,
           TS_STAGE_10, Effect::TT_DEFERRED, "AvatarDeferred", "AvatarDeferredDirtyShinyBodyTransparent"},
          {"AvatarShinyBodyDepthTechnique", &typeid(AvatarShinyBodyDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarShinyBodyDepth"},
          {"AvatarShinyBodyDeferredReflectionTechnique(false)", &typeid(AvatarShinyBodyDeferredReflectionTechnique),
           QS_MEDIUM, TS_STAGE_7, Effect::TT_DEFERRED_REFLECTION, "AvatarDeferred", "AvatarDeferredNormalShinyBody"}},
         {"AvatarDirtyShinyBodyTechnique(true)"}},
        {[] { return new AvatarHeadEffect(); },
         "AvatarHeadEffect",
         {{"AvatarHeadDeferredTechnique", &typeid(AvatarHeadDeferredTechnique), QS_MEDIUM, TS_STAGE_7,
           Effect::TT_DEFERRED, "AvatarDeferred", "AvatarDeferredNormalHead"},
          {"AvatarHeadDepthTechnique", &typeid(AvatarHeadDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarHeadDepth"},
          {"AvatarHeadDeferredReflectionTechnique", &typeid(AvatarHeadDeferredReflectionTechnique), QS_MEDIUM,
           TS_STAGE_7, Effect::TT_DEFERRED_REFLECTION, "AvatarDeferred", "AvatarReflectionHead"}},
         {"AvatarHeadTechnique"}},
        {[] { return new AvatarDirtyHeadEffect(); },
         "AvatarDirtyHeadEffect",
         {{"AvatarDirtyHeadDeferredTechnique", &typeid(AvatarDirtyHeadDeferredTechnique), QS_MEDIUM, TS_STAGE_7,
           Effect::TT_DEFERRED, "AvatarDeferred", "AvatarDeferredDirtyHead"},
          {"AvatarHeadDepthTechnique", &typeid(AvatarHeadDepthTechnique), QS_MEDIUM, TS_STAGE_6,
           Effect::TT_SHADOW_DEPTH, "Avatar", "AvatarHeadDepth"},
          {"AvatarHeadDeferredReflectionTechnique", &typeid(AvatarHeadDeferredReflectionTechnique), QS_MEDIUM,
           TS_STAGE_7, Effect::TT_DEFERRED_REFLECTION, "AvatarDeferred", "AvatarReflectionHead"}},
         {"AvatarDirtyHeadTechnique"}},
    };
}

// Searches the candidates and not the chosen technique, because a pass can have several
// candidates. The metal effect offers a medium and a low one for the forward pass, and only one of
// them is chosen at a time. The comparison is by address, so an equal technique registered
// elsewhere does not count.
bool offers(const Effect& effect, const Technique* technique, Effect::TechniqueType type) {
    for (const Technique* t : effect.getCandidates(type)) {
        if (t == technique) return true;
    }
    return false;
}

// Reduces the path of the technique's effect file to the bare name used in the rows. A path such
// as ../fx/AssetsLow.a.b becomes AssetsLow.a.b and then AssetsLow.
std::string effectFileOf(const Technique* technique) {
    const auto* shaded = dynamic_cast<const AbstractShaderTechnique*>(technique);
    // A technique that is not shader based, or whose shader is absent, yields an empty string,
    // which matches no row.
    if (!shaded || !shaded->getShader()) return std::string();
    std::string path = shaded->getShader()->getEffectFile();
    // The directory has to go before the dot is searched for; otherwise the leading dots of a
    // relative path would be taken as the start of the extension and leave nothing.
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) path = path.substr(slash + 1);
    // The first dot is used, so several extensions in a row are all removed; a name without a dot
    // is returned whole.
    const size_t dot = path.find('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

// Adds nothing to the shared fixture but gives these tests their own suite name. Each test gets a
// fresh fixture object.
class AvatarEffectsTest : public AvatarGlFixture {};

// Walks through all families in one test, so a failed ASSERT ends the test and leaves the
// remaining families unchecked, while a failed EXPECT goes on to the next check.
TEST_F(AvatarEffectsTest, EveryFamilyRegistersItsTableAndLoadsItsShaders) {
    // Only this test looks at loaded shaders, which need a device; the ones below ask just for the
    // choice of techniques and have no such condition.
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    for (const Family& family : families()) {
        std::unique_ptr<Effect> effect(family.make());
        EXPECT_STREQ(effect->GetName(), family.name);
        // The clone is never initialised, so its name has to be right without any registered
        // technique.
        std::unique_ptr<Effect> clone(effect->Clone());
        EXPECT_STREQ(clone->GetName(), family.name);
        // One mask holds for every family, asset and avatar alike, and it is read before Init, so
        // it must not depend on the techniques.
        EXPECT_EQ(effect->GetEffectComponentMask(), 0xA13u) << family.name;
        effect->Init(QS_MEDIUM);
        // Counts the candidates over all passes. The row checks alone would miss a technique that
        // is offered but not listed; the total exposes it. The metal effect must reach 5, its low
        // technique included even though medium quality is in use.
        size_t offered = 0;
        for (int type = 0; type < Effect::kNumTechniqueTypes; ++type)
            offered += effect->getCandidates(static_cast<Effect::TechniqueType>(type)).size();
        EXPECT_EQ(offered, family.rows.size()) << family.name;
        for (const AvatarEffectsRow& row : family.rows) {
            SCOPED_TRACE(std::string(family.name) + " / " + row.key);
            // The lookup knows nothing of the effect, so finding the key only proves registration;
            // the offers check further down ties the technique to this effect and pass.
            Technique* t = gfx::GetTechnique(row.key);
            ASSERT_NE(t, nullptr);
            // A lower-quality candidate is loaded when the effect's quality is lowered to it.
            if (row.quality < QS_MEDIUM) effect->SetQuality(row.quality, row.type);
            // Compares the exact dynamic class, where a dynamic_cast would also accept a derived
            // one.
            EXPECT_EQ(typeid(*t), *row.cls);
            EXPECT_EQ(t->GetQuality(), row.quality);
            // Not a column of the table because the same priority is expected of every row, the
            // low-quality one included.
            EXPECT_EQ(t->GetPriority(), 10);
            EXPECT_EQ(t->getTechniqueStage(), row.stage);
            EXPECT_TRUE(offers(*effect, t, row.type));
            // Medium rows must be initialised by Init alone. The low row needs the quality change
            // above, and it stands after the medium forward row in the table, so that row has been
            // checked before the forward pass is lowered.
            EXPECT_TRUE(t->isInited());
            EXPECT_EQ(effectFileOf(t), row.file);
            const auto* shaded = dynamic_cast<const AbstractShaderTechnique*>(t);
            // Stops before the shader is dereferenced on the next line.
            ASSERT_TRUE(shaded && shaded->getShader()) << "the shader did not load";
            EXPECT_EQ(shaded->getShader()->getTechniqueName(), row.shaderTechnique);
        }
        // The lookup is not limited to the current effect, so this also fails if an earlier family
        // in the loop left one of these keys registered.
        for (const char* key : family.dropped) EXPECT_EQ(gfx::GetTechnique(key), nullptr) << key;
    }
}

// Sharing follows the key and not the shader. The two reflection techniques name the same shader
// technique in the table, yet their keys differ in (false) and (true), so they are separate
// objects.
TEST_F(AvatarEffectsTest, TheTwoDullEffectsShareTheirGBufferAndDepthTechniques) {
    AssetDullAvatarAssetEffect opaque;
    AssetDullAvatarAssetTransparentEffect transparent;
    opaque.Init(QS_MEDIUM);
    transparent.Init(QS_MEDIUM);
    // Without this check two null pointers would compare equal and pass as a shared technique.
    ASSERT_NE(opaque.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
    EXPECT_EQ(opaque.getSupportedTechnique(Effect::TT_DEFERRED),
              transparent.getSupportedTechnique(Effect::TT_DEFERRED));
    EXPECT_EQ(opaque.getSupportedTechnique(Effect::TT_SHADOW_DEPTH),
              transparent.getSupportedTechnique(Effect::TT_SHADOW_DEPTH));
    // The forward techniques have to differ because the opaque one draws at the skinned stage and
    // the transparent one at the post-fog particle stage.
    EXPECT_NE(opaque.getSupportedTechnique(Effect::TT_FORWARD), transparent.getSupportedTechnique(Effect::TT_FORWARD));
    EXPECT_NE(opaque.getSupportedTechnique(Effect::TT_DEFERRED_REFLECTION),
              transparent.getSupportedTechnique(Effect::TT_DEFERRED_REFLECTION));

    // The dull bodies differ only in the forward key that gets dropped, so their one remaining
    // technique, the depth one, is common to both.
    AvatarBodyDullEffect body;
    AvatarBodyTransparentDullEffect bodyTransparent;
    body.Init(QS_MEDIUM);
    bodyTransparent.Init(QS_MEDIUM);
    ASSERT_NE(body.getSupportedTechnique(Effect::TT_SHADOW_DEPTH), nullptr);
    EXPECT_EQ(body.getSupportedTechnique(Effect::TT_SHADOW_DEPTH),
              bodyTransparent.getSupportedTechnique(Effect::TT_SHADOW_DEPTH));
}

// Both forward candidates are offered in either case; the quality passed to Init decides which one
// is returned. A missing technique fails too, because a dynamic_cast of null gives null.
TEST_F(AvatarEffectsTest, TheMediumForwardTechniqueIsChosenAtMediumAndTheLowOneAtLow) {
    AssetMetalAvatarAssetEffect medium;
    medium.Init(QS_MEDIUM);
    EXPECT_NE(dynamic_cast<AssetMetalAvatarAssetTechnique*>(medium.getSupportedTechnique(Effect::TT_FORWARD)), nullptr);
    // The medium effect is still alive here and is destroyed only at the end of the test, so its
    // destructor runs after this shutdown.
    gfx::Shutdown();
    AssetMetalAvatarAssetEffect low;
    low.Init(QS_LOW);
    EXPECT_NE(dynamic_cast<AssetMetalAvatarAssetLowTechnique*>(low.getSupportedTechnique(Effect::TT_FORWARD)), nullptr);
    // The metal effect has a low variant for the forward pass only. Its deferred technique is of
    // medium quality, and it must not be used as a substitute at low.
    EXPECT_EQ(low.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
}

// The two effects show both outcomes: the metal one has a forward technique to fall back on, while
// the dull head has none and is left with its depth technique alone.
TEST_F(AvatarEffectsTest, InTheForwardRenderModeOnlyForwardAndDepthTechniquesRemain) {
    // Set before the effects are created, so that their Init already runs in this mode.
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    AssetMetalAvatarAssetEffect metal;
    AvatarHeadDullEffect head;
    metal.Init(QS_MEDIUM);
    head.Init(QS_MEDIUM);
    EXPECT_NE(metal.getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    EXPECT_NE(metal.getSupportedTechnique(Effect::TT_SHADOW_DEPTH), nullptr);
    EXPECT_EQ(metal.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
    EXPECT_EQ(metal.getSupportedTechnique(Effect::TT_DEFERRED_REFLECTION), nullptr);
    // Goes through all passes, so a technique turning up in a pass that the table does not mention
    // would be noticed as well.
    for (int type = 0; type < Effect::kNumTechniqueTypes; ++type) {
        const auto t = static_cast<Effect::TechniqueType>(type);
        if (t == Effect::TT_SHADOW_DEPTH) {
            EXPECT_NE(head.getSupportedTechnique(t), nullptr);
        } else {
            EXPECT_EQ(head.getSupportedTechnique(t), nullptr) << type;
        }
    }
}

// Depth takes the same key for the opaque and the transparent body, whereas the deferred keys end
// in (false) and (true) and lead to two techniques.
TEST_F(AvatarEffectsTest, BodyEffectsShareTheirDepthButNotTheirGBufferTechniques) {
    AvatarBodyEffect body;
    AvatarBodyTransparentEffect transparent;
    AvatarDirtyBodyEffect dirty;
    AvatarHeadEffect head;
    AvatarDirtyHeadEffect dirtyHead;
    // The list type is spelled out because the addresses have different pointer types, from which
    // a plain braced list could not deduce a common one.
    for (Effect* e : std::initializer_list<Effect*>{&body, &transparent, &dirty, &head, &dirtyHead}) e->Init(QS_MEDIUM);
    ASSERT_NE(body.getSupportedTechnique(Effect::TT_SHADOW_DEPTH), nullptr);
    EXPECT_EQ(body.getSupportedTechnique(Effect::TT_SHADOW_DEPTH),
              transparent.getSupportedTechnique(Effect::TT_SHADOW_DEPTH));
    EXPECT_NE(body.getSupportedTechnique(Effect::TT_DEFERRED), transparent.getSupportedTechnique(Effect::TT_DEFERRED));
    // The opaque body's technique is at stage 7, so the stage is one reason the two cannot be
    // shared.
    EXPECT_EQ(transparent.getSupportedTechnique(Effect::TT_DEFERRED)->getTechniqueStage(), TS_STAGE_10);
    // The dirty body mirrors with the clean body's reflection technique.
    EXPECT_EQ(dirty.getSupportedTechnique(Effect::TT_DEFERRED_REFLECTION),
              body.getSupportedTechnique(Effect::TT_DEFERRED_REFLECTION));
    // The clean and the dirty head differ only in their deferred technique; reflection and depth
    // come from the same keys.
    EXPECT_EQ(head.getSupportedTechnique(Effect::TT_DEFERRED_REFLECTION),
              dirtyHead.getSupportedTechnique(Effect::TT_DEFERRED_REFLECTION));
    EXPECT_EQ(head.getSupportedTechnique(Effect::TT_SHADOW_DEPTH),
              dirtyHead.getSupportedTechnique(Effect::TT_SHADOW_DEPTH));
}

// Repeats the forward-mode check for a clean body and a dirty head. Both offer deferred and
// reflection techniques in the default table, and none of these may remain.
TEST_F(AvatarEffectsTest, InTheForwardRenderModeTheAvatarFamiliesKeepOnlyTheirDepth) {
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    AvatarBodyEffect body;
    AvatarDirtyHeadEffect head;
    for (Effect* e : std::initializer_list<Effect*>{&body, &head}) {
        e->Init(QS_MEDIUM);
        for (int type = 0; type < Effect::kNumTechniqueTypes; ++type) {
            const auto t = static_cast<Effect::TechniqueType>(type);
            // Compares two truth values, so it demands both directions at once: a technique for
            // the depth pass and null for each other pass.
            EXPECT_EQ(e->getSupportedTechnique(t) != nullptr, t == Effect::TT_SHADOW_DEPTH) << e->GetName() << type;
        }
    }
}

}  // namespace
