// The terrain blending forms and effects: which technique each effect offers
// per pass by render mode and quality, the program chains each form loads
// (and where a chain stops), the program chosen by the map-material count,
// and on the GPU device the low form showing the terrain's colour texture.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/EffectRegistry.h"
#include "Graphics/gfx/SceneRenderJob.h"
#include "Graphics/tests/GroundCacheJob.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Renderer/Shader.h"
#include "Renderer/EffectTools.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainBatchTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingDetailTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingEffects.h"
#include "Graphics/tests/AssetSpecialFixture.h"
#include "Graphics/tests/TerrainChunkSquare.h"
#include "TestSupport/LogCapture.h"

namespace {

using Chain = TerrainMaterialBlendingTechnique;

// Full weight on layer 0 and none on the others. A ground drawn with it shows the first material
// unmixed, so drawCentre uses it as the default and the expected colours can be that material's
// own numbers.
constexpr uint8_t kFirstOnly[4] = {255, 0, 0, 0};

// Adds nothing to its base. material() makes one of these for each colour and sets its diffuse
// texture alone, so the other members keep what the base gives them.
class TerrainBlendingVariantsBlendMaterial : public TerrainRenderMaterial {};

// Shared ground for the tests below: it makes one-colour materials and textures, draws a ground
// quad with them and reads the middle pixel back. The map-material count and the current materials
// are static on the technique class, so a test whose result depends on them sets them itself
// before it draws or calls Begin.
class TerrainBlendingVariantsTest : public AssetSpecialFixture {
protected:
    ref_ptr<GeoChunk> ground(const uint8_t weights[4]) { return squares_.blendingQuad(*renderer_, weights); }
    // Alpha is fixed at 1, unlike the transparent black targets the tests draw into.
    ref_ptr<AbstractRenderTarget> solidTarget(const char* name, float r, float g, float b) {
        return filled(name, r, g, b, 1.0f);
    }
    // The forward technique over one red material, under a quarter of sun from above and a quarter of ambient.
    void lightRedGround(TerrainMaterialBlendingTechnique& technique) {
        // The returned count is not used. The assertion after it needs Effect::Tools() to be
        // there, and the light tests later hand their cache job to that same object.
        gfx::GetNumEffects();
        // A failed ASSERT in a helper leaves the helper alone, not the test that called it.
        // Callers therefore wrap this function in ASSERT_NO_FATAL_FAILURE, so that they don't go
        // on to draw with a technique that has no program.
        ASSERT_NE(Effect::Tools(), nullptr);
        graphics_->setRenderMode(RENDER_MODE_FORWARD);
        technique.Init();
        ASSERT_TRUE(technique.getShader());
        // A set of one material makes the map-material count 1, which is why the light tests
        // expect the programs named "OneMaterial" and "OneMaterialSunOnly".
        TerrainMaterialBlendingTechnique::setCurrentMaterials({material(0.8f, 0.4f, 0.2f)});
        // The fixture holds the environment because the tests draw after this helper has returned;
        // a local one would be gone by then.
        lit_environment_ = std::make_unique<Environment>();
        Environment& environment = *lit_environment_;
        environment.SetSunLightDirectionDynamic(Point3D(0, -1, 0));
        // Sun and ambient add up to 0.5 on flat ground, so red 0.8 comes out as 0.4. That leaves
        // room below 1 for a local light's 0.16 to show without being clipped.
        environment.SetDiffuseColor(Point3D(0.25f, 0.25f, 0.25f));
        environment.SetAmbientColor(Point3D(0.25f, 0.25f, 0.25f));
    }
    // The render target goes out of scope when this returns, but its texture lives on through the
    // reference the material holds.
    ref_ptr<TerrainRenderMaterial> material(float r, float g, float b) {
        ref_ptr<AbstractRenderTarget> colour = solidTarget("material", r, g, b);
        ref_ptr<TerrainRenderMaterial> m(new TerrainBlendingVariantsBlendMaterial());
        m->diffuse_texture_ = ref_ptr<Texture>(colour->getTexture(0).get());
        return m;
    }
    // The pointer returned stays owned by managed_, so it is good until TearDown. Later calls may
    // move the vector's references about but not the textures they refer to, so several pointers
    // can be set in one EffectParams.
    ManagedTexture2* managed(float r, float g, float b) {
        ref_ptr<AbstractRenderTarget> colour = solidTarget("managed", r, g, b);
        managed_.emplace_back(new ManagedTexture2(ref_ptr<Texture>(colour->getTexture(0).get())));
        return managed_.back().get();
    }
    // The centre pixel of the ground drawn with the given parameters; the picture goes to
    // TERRAIN_BLENDING_DUMP when it is set.
    Point3D drawCentre(Technique& technique, const EffectParams& params, const uint8_t weights[4] = kFirstOnly) {
        // The draw command is given a raw pointer to the chunk, so this reference has to last
        // until execute has run.
        ref_ptr<GeoChunk> chunk = ground(weights);
        // The target starts as transparent black. Where nothing is drawn a pixel reads 0, which
        // lets a test tell a ground that was left out from one that was drawn.
        ref_ptr<AbstractRenderTarget> out = filled("terrain", 0, 0, 0, 0);
        technique.addDrawCommand(chunk.get(), params);
        execute(technique, out);
        writeTerrainPicture("TERRAIN_BLENDING_DUMP", kSize, [&](int x, int y) { return pixel(out, x, y); });
        return pixel(out, kSize / 2, kSize / 2);
    }
    void TearDown() override {
        // The environment and the textures go before the base fixture is torn down. Left to the
        // destructor they would be released after it, since gtest destroys the fixture object once
        // TearDown is done.
        lit_environment_.reset();
        managed_.clear();
        AssetSpecialFixture::TearDown();
    }
    TerrainChunkSquares squares_;
    // Keeps the textures handed out by managed() alive while parameters point at them.
    std::vector<ref_ptr<ManagedTexture2>> managed_;
    std::unique_ptr<Environment> lit_environment_;
    // A slot whose program was not loaded gives an empty string instead of a call through a null
    // pointer, so a test can compare a missing program with "" just as it compares a loaded one
    // with its name.
    static std::string programName(const Chain& technique, Chain::Slot slot) {
        const ref_ptr<Shader>& program = technique.getProgram(slot);
        return program ? program->getTechniqueName() : std::string();
    }
};

// One row of the table: the effect's class, the render mode and quality it is initialised under,
// and what its passes must then offer. The label becomes the end of the test's name.
struct TerrainBlendingVariantsEffectCase {
    const char* label;
    bool detail;
    ERenderMode mode;
    ETechniqueQualityType quality;
    bool expect_low;       // the colour pass draws with the low form
    bool expect_deferred;  // the geometry pass has a technique
};

class TerrainBlendingEffectTest : public TerrainBlendingVariantsTest,
                                  public ::testing::WithParamInterface<TerrainBlendingVariantsEffectCase> {};

TEST_P(TerrainBlendingEffectTest, EachPassHasTheTechniqueOfItsTable) {
    const TerrainBlendingVariantsEffectCase& c = GetParam();
    // The mode has to stand before the effect is initialised and asked for its techniques, because
    // the answer depends on it: PlainForward and PlainDeferred differ in nothing but the mode, yet
    // one has a geometry technique and the other has none.
    graphics_->setRenderMode(c.mode);
    // The casts give both arms of the conditional the one type Effect*. The reference takes
    // ownership of whichever effect was made.
    ref_ptr<Effect> effect(c.detail ? static_cast<Effect*>(new TerrainMaterialBlendingDetailEffect())
                                    : static_cast<Effect*>(new TerrainMaterialBlendingEffect()));
    effect->Init(c.quality);
    EXPECT_EQ(effect->GetEffectComponentMask(), static_cast<uint32_t>(VertexElement::COMPONENT_POSITION));
    Technique* colour = effect->getSupportedTechnique(Effect::TT_FORWARD);
    ASSERT_NE(colour, nullptr);
    // Comparing the result of the cast with the flag checks both directions: a low form where a
    // full one is due fails just as the reverse does.
    EXPECT_EQ(dynamic_cast<TerrainMaterialBlendingLowTechnique*>(colour) != nullptr, c.expect_low);
    if (!c.expect_low) {
        // For the plain effect this must come out false, so a detail form offered by mistake is
        // caught too, although it would draw a ground as well.
        EXPECT_EQ(dynamic_cast<TerrainMaterialBlendingDetailTechnique*>(colour) != nullptr, c.detail);
    }
    Technique* deferred = effect->getSupportedTechnique(Effect::TT_DEFERRED);
    EXPECT_EQ(deferred != nullptr, c.expect_deferred);
    if (deferred) {
        // The detail deferred form derives from the plain deferred one, so this cast succeeds for
        // both. The next check is the one that tells them apart.
        EXPECT_NE(dynamic_cast<TerrainMaterialBlendingDeferredTechnique*>(deferred), nullptr);
        EXPECT_EQ(dynamic_cast<TerrainMaterialBlendingDetailDeferredTechnique*>(deferred) != nullptr, c.detail);
    }
    // The batch setting is off: the lit batch form is not offered for the environment maps.
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_ENVIRONMENT), nullptr);
    // The depth technique is taken from the registry by its key, so the comparisons below are of
    // pointers: the effect has to hand out the shared instance, not an equal one of its own.
    Technique* depth = gfx::GetTechnique(DepthOnly_Technique::kRegistryKey);
    ASSERT_NE(depth, nullptr);
    // The shared medium-quality techniques are candidates only: a low-quality effect selects none.
    Technique* expected_depth = c.quality == QS_LOW ? nullptr : depth;
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), expected_depth);
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_DEPTH), expected_depth);
    ref_ptr<Effect> clone(effect->Clone());
    EXPECT_STREQ(clone->GetName(), effect->GetName());
}

// PlainLow runs in deferred mode on purpose: low quality outweighs the mode, so its colour pass
// takes the low form and its geometry pass has nothing. gtest accepts letters, digits and
// underscores in the labels and needs each to be different.
INSTANTIATE_TEST_SUITE_P(
    Modes, TerrainBlendingEffectTest,
    ::testing::Values(
        TerrainBlendingVariantsEffectCase{"PlainForward", false, RENDER_MODE_FORWARD, QS_MEDIUM, false, false},
        TerrainBlendingVariantsEffectCase{"PlainDeferred", false, RENDER_MODE_DEFERRED, QS_MEDIUM, false, true},
        TerrainBlendingVariantsEffectCase{"PlainLow", false, RENDER_MODE_DEFERRED, QS_LOW, true, false},
        // The detail deferred form is offered under either renderer.
        TerrainBlendingVariantsEffectCase{"DetailForward", true, RENDER_MODE_FORWARD, QS_MEDIUM, false, true},
        TerrainBlendingVariantsEffectCase{"DetailDeferred", true, RENDER_MODE_DEFERRED, QS_MEDIUM, false, true}),
    [](const ::testing::TestParamInfo<TerrainBlendingVariantsEffectCase>& info) { return info.param.label; });

TEST_F(TerrainBlendingVariantsTest, WithTheBatchSettingTheEnvironmentPassSharesTheLitBatchTechnique) {
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    // The setting goes on before either effect is initialised. With it off the environment pass
    // has no technique, as the table test above expects.
    graphics_->getPerformanceSettings()->setUseTerrainBatchEffect(true);
    TerrainMaterialBlendingEffect blending;
    TerrainMaterialBlendingDetailEffect detail;
    blending.Init(QS_MEDIUM);
    detail.Init(QS_MEDIUM);
    // The cast gives null both for no technique and for one of another type, so the assertion
    // after it covers the two cases at once.
    auto* lit = dynamic_cast<TerrainBatchTechnique*>(blending.getSupportedTechnique(Effect::TT_ENVIRONMENT));
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(lit->isLit());
    // One instance a key: the second effect's own is dropped for the registered one.
    EXPECT_EQ(detail.getSupportedTechnique(Effect::TT_ENVIRONMENT), lit);
    // Both effects and the registry must agree on one pointer. A second instance under the same
    // key would make the technique an effect draws with differ from the one found by the key.
    EXPECT_EQ(gfx::GetTechnique(TerrainBatchTechnique::kLitKey), lit);
    EXPECT_NE(dynamic_cast<TerrainMaterialBlendingTechnique*>(blending.getSupportedTechnique(Effect::TT_FORWARD)),
              nullptr);
    // The batch setting adds the environment form but leaves the geometry pass alone: under the
    // forward mode the plain effect still offers nothing for it.
    EXPECT_EQ(blending.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
}

TEST_F(TerrainBlendingVariantsTest, TheTextureBatchEffectWithoutTheBatchPathUsesThePlainTable) {
    // The performance setting is not enough by itself. The batch path also needs the application's
    // setting, so the effect has to fall back although this one is on.
    graphics_->getPerformanceSettings()->setUseTerrainBatchEffect(true);
    // No game engine: the application setting counts as off.
    ASSERT_FALSE(terrainBatchPathEnabled());
    TerrainMaterialBlendingTextureBatchEffect effect;
    effect.Init(QS_MEDIUM);
    EXPECT_NE(dynamic_cast<TerrainMaterialBlendingTechnique*>(effect.getSupportedTechnique(Effect::TT_FORWARD)),
              nullptr);
    // In the plain table the two cache jobs have no technique. The detail texture batch effect in
    // the next test fills both.
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_TERRAIN_CACHE_0), nullptr);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_TERRAIN_CACHE_1), nullptr);
}

TEST_F(TerrainBlendingVariantsTest, TheDetailTextureBatchEffectTakesTheColourJobFormOfTheDetailSetting) {
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    // The setting is read rather than set, so the test holds for either value: it checks that the
    // colour job's form agrees with whatever the settings say.
    const bool detail = graphics_->getPerformanceSettings()->useTerrainDetailMaterialMap();
    TerrainMaterialBlendingDetailTextureBatchEffect effect;
    effect.Init(QS_MEDIUM);
    Technique* job = effect.getSupportedTechnique(Effect::TT_TERRAIN_CACHE_0);
    ASSERT_NE(job, nullptr);
    // The detail form is also a TerrainMaterialBlendingTechnique, so the check that follows passes
    // in both cases; this one decides which of the two was chosen.
    EXPECT_EQ(dynamic_cast<TerrainMaterialBlendingDetailTechnique*>(job) != nullptr, detail);
    EXPECT_NE(dynamic_cast<TerrainMaterialBlendingTechnique*>(job), nullptr);
    EXPECT_NE(
        dynamic_cast<TerrainMaterialBlendingHFTechnique*>(effect.getSupportedTechnique(Effect::TT_TERRAIN_CACHE_1)),
        nullptr);
    // The batch forms need the performance setting, which is off here.
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_FORWARD), nullptr);
}

TEST_F(TerrainBlendingVariantsTest, TheDeferredFormsReportSupportOnlyUnderTheDeferredRenderer) {
    TerrainMaterialBlendingDeferredTechnique deferred;
    TerrainMaterialBlendingDetailDeferredTechnique detail;
    TerrainMaterialBlendingDetailTechnique forward;
    // The quality comes from the form's own default constructor: the detail form is medium, the
    // low form low.
    EXPECT_EQ(forward.GetQuality(), QS_MEDIUM);
    EXPECT_EQ(TerrainMaterialBlendingLowTechnique().GetQuality(), QS_LOW);
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    EXPECT_FALSE(deferred.IsSupportedByHardware());
    // The detail form answers yes under the forward mode already, which agrees with the
    // DetailForward row of the effect table, where the geometry pass has a technique. The plain
    // deferred form changes its answer with the mode.
    EXPECT_TRUE(detail.IsSupportedByHardware());
    graphics_->setRenderMode(RENDER_MODE_DEFERRED);
    EXPECT_TRUE(deferred.IsSupportedByHardware());
}

// A deferred form and the names of those programs that tell the forms apart. The colour job
// differs from the plain form in its gradient program alone; the detail form differs in all three.
struct ChainCase {
    const char* label;
    int form;  // 0 deferred, 1 deferred colour job, 2 detail deferred
    const char* gradient_one;
    const char* mask;
    const char* debug_texture;
};

class TerrainBlendingChainTest : public TerrainBlendingVariantsTest, public ::testing::WithParamInterface<ChainCase> {
protected:
    // Both other forms convert to a pointer to the plain deferred form, so one test body can drive
    // all three. A number other than 1 or 2 gives the plain form.
    std::unique_ptr<TerrainMaterialBlendingDeferredTechnique> make(int form) {
        if (form == 1) return std::make_unique<TerrainMaterialBlendingDeferredBatchTechnique>();
        if (form == 2) return std::make_unique<TerrainMaterialBlendingDetailDeferredTechnique>();
        return std::make_unique<TerrainMaterialBlendingDeferredTechnique>();
    }
};

TEST_P(TerrainBlendingChainTest, EachDeferredFormLoadsItsPrograms) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const ChainCase& c = GetParam();
    std::unique_ptr<TerrainMaterialBlendingDeferredTechnique> technique = make(c.form);
    technique->Init();
    ASSERT_TRUE(technique->getShader());
    // getShader() answers with the basic program, which the chain loads after the numbered ones. A
    // form that has it has therefore got through the chain at least that far, which makes the
    // assertion above more than a check of one file.
    EXPECT_EQ(technique->getShader()->getTechniqueName(), "BasicDeferredMaterial");
    EXPECT_EQ(programName(*technique, Chain::SLOT_GRADIENT_ONE), c.gradient_one);
    EXPECT_EQ(programName(*technique, Chain::SLOT_MASK), c.mask);
    EXPECT_EQ(programName(*technique, Chain::SLOT_DEBUG_TEXTURE), c.debug_texture);
    EXPECT_EQ(programName(*technique, Chain::SLOT_FOUR),
              c.form == 2 ? "FourDeferredDetailMaterial" : "FourDeferredMaterial");
    ASSERT_NE(technique->getMaterialId(), nullptr);
    EXPECT_FLOAT_EQ(*technique->getMaterialId(), 0.2f);
    // Two map materials, no view and no gradients: the two-material program.
    TerrainMaterialBlendingTechnique::num_map_materials_ = 2;
    // Begin chooses the program from the count, the gradients and the debug views as they stand at
    // that moment. A change made afterwards needs a new Begin, so each choice here is closed with
    // End before the next switch is set.
    technique->Begin();
    EXPECT_EQ(technique->getActiveProgram(), technique->getProgram(Chain::SLOT_TWO).get());
    technique->End();
    // The count is still 2, so turning gradients on moves the choice from the two-material program
    // to its gradient counterpart.
    technique->setGradientUsage(true);
    technique->Begin();
    EXPECT_EQ(technique->getActiveProgram(), technique->getProgram(Chain::SLOT_GRADIENT_TWO).get());
    technique->End();
    // Gradients stay on here, so this also shows that the debug texture view comes before them.
    technique->useTextureDebugShader(true);
    technique->Begin();
    EXPECT_EQ(technique->getActiveProgram(), technique->getProgram(Chain::SLOT_DEBUG_TEXTURE).get());
    technique->End();
}

// The first two rows differ in the gradient name only, so a colour job that loaded the plain
// form's chain would fail on that one comparison.
INSTANTIATE_TEST_SUITE_P(Forms, TerrainBlendingChainTest,
                         ::testing::Values(ChainCase{"Deferred", 0, "GradientMultiMaterialDeferredOne",
                                                     "ShowDeferredMaterialMaskLayer", "ShowDebugTex"},
                                           ChainCase{"DeferredColourJob", 1, "GradientMultiMaterialDeferredBatchOne",
                                                     "ShowDeferredMaterialMaskLayer", "ShowDebugTex"},
                                           ChainCase{"DetailDeferred", 2, "GradientMultiMaterialDetailDeferredOne",
                                                     "ShowDeferredDetailMaterialMaskLayer",
                                                     "DeferredDetailMapTileDebug"}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.label; });

TEST_F(TerrainBlendingVariantsTest, AProgramMissingFromTheFileEndsTheChainThere) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // A file whose four-material program is missing: nothing after it loads, the form has no program.
    std::ifstream in(root_ + "/Korvane/media/shader/dx9/TerrainMaterialBlendingDeferred.hlsl_fx");
    // The extra parentheses round the first iterator keep the line from being read as the
    // declaration of a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The space at the end of the name belongs to the search: without it a longer technique name
    // that begins the same way could match first.
    const size_t at = text.find("technique FourDeferredMaterial ");
    // A file that could not be opened leaves the text empty, so the search fails and the test
    // stops here instead of going on with an empty effect.
    ASSERT_NE(at, std::string::npos);
    // Renaming the technique leaves its body and the rest of the file as they were, so the effect
    // still has all its other programs and one lookup by name fails.
    text.replace(at, std::strlen("technique FourDeferredMaterial "), "technique FourDeferredMaterialGone ");
    // The altered text has to be in place before Init, which is when the programs are loaded.
    useOwnEffectFile("TerrainMaterialBlendingDeferred", text);
    TerrainMaterialBlendingDeferredTechnique technique;
    technique.Init();
    EXPECT_FALSE(technique.getShader());
    // Three comes before four in the chain and so is loaded; four and basic stay empty.
    // getShader() is empty although other programs exist, because the program it answers with lies
    // beyond the gap.
    EXPECT_EQ(programName(technique, Chain::SLOT_THREE), "ThreeDeferredMaterial");
    EXPECT_EQ(programName(technique, Chain::SLOT_FOUR), "");
    EXPECT_EQ(programName(technique, Chain::SLOT_BASIC), "");
    // Without its program the form draws nothing and ends nothing.
    technique.Begin();
    // Begin has to cope with a form that has no program: it leaves none active, and the End after
    // it must find nothing to close.
    EXPECT_EQ(technique.getActiveProgram(), nullptr);
    technique.End();
}

TEST_F(TerrainBlendingVariantsTest, TheHeightJobChoosesItsProgramByTheMapMaterialCount) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    TerrainMaterialBlendingHFTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    EXPECT_EQ(technique.getShader()->getTechniqueName(), "HFMultiMaterial");
    // Indexed by the count. Zero to three have programs of their own, while four uses the program
    // that getShader() answers with.
    const char* const expected[5] = {"HFMultiMaterialZero", "HFMultiMaterialOne", "HFMultiMaterialTwo",
                                     "HFMultiMaterialThree", "HFMultiMaterial"};
    for (unsigned count = 0; count <= 4; ++count) {
        TerrainMaterialBlendingTechnique::num_map_materials_ = count;
        technique.Begin();
        ASSERT_NE(technique.getActiveProgram(), nullptr);
        // The count is streamed into the message because a failure would otherwise not say which
        // turn of the loop it came from.
        EXPECT_EQ(technique.getActiveProgram()->getTechniqueName(), expected[count]) << count;
        technique.End();
    }
    graphics_->setRenderMode(RENDER_MODE_DEFERRED);
    // A second technique is made instead of using the first again, because the programs were
    // picked by the render mode when Init loaded them.
    TerrainMaterialBlendingHFTechnique deferred;
    deferred.Init();
    ASSERT_TRUE(deferred.getShader());
    EXPECT_EQ(deferred.getShader()->getTechniqueName(), "HFMultiMaterialDeferred");
    // In this form the basic slot holds the program for no materials, while getShader() is the
    // full one. In the deferred chain above it is the basic program that getShader() answers with,
    // so the two must not be taken for the same thing.
    EXPECT_EQ(programName(deferred, Chain::SLOT_BASIC), "HFMultiMaterialDeferredZero");
}

TEST_F(TerrainBlendingVariantsTest, TheLowFormShowsTheTerrainColourTextureAndPlacesTheChunk) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    TerrainMaterialBlendingLowTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    // The terrain's size is static and shared with whatever runs next, so the old value is kept
    // and put back on the last line.
    const float saved_size = AbstractTerrain::terrain_world_size_;
    AbstractTerrain::terrain_world_size_ = 64.0f;
    EffectParams params;
    params.Set(EffectParams::TEXTURE_PARAM_4, managed(0.3f, 0.6f, 0.2f));
    params.Set(EffectParams::FLOAT_PARAM_5, 1.0f);
    // With FLOAT_PARAM_3 this places the chunk: it starts at -20 in x and z and is 40 wide and 40
    // deep, which is the 40 x 40 ground centred on the origin.
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(-20.0f, -20.0f, 40.0f));
    params.Set(EffectParams::FLOAT_PARAM_3, 40.0f);
    // Cleared first, so that finding it true afterwards proves that this draw set it and not an
    // earlier test.
    TerrainMaterialBlendingTechnique::terrain_drawn_ = false;
    const Point3D centre = drawCentre(technique, params);
    // No light enters into it: the colour is the texture's own. The tolerance is three steps of an
    // 8-bit channel, about 0.012.
    EXPECT_NEAR(centre.x, 0.3f, 3.0f / 255.0f);
    EXPECT_NEAR(centre.y, 0.6f, 3.0f / 255.0f);
    EXPECT_NEAR(centre.z, 0.2f, 3.0f / 255.0f);
    EXPECT_TRUE(TerrainMaterialBlendingTechnique::terrain_drawn_);
    const Point4D* pose = technique.getBatchNodePose();
    ASSERT_NE(pose, nullptr);
    // The place given in the parameters has reached the technique: the pose's last component is
    // the extent of 40 set above.
    EXPECT_FLOAT_EQ(pose->w, 40.0f);
    AbstractTerrain::terrain_world_size_ = saved_size;
}

TEST_F(TerrainBlendingVariantsTest, TheDeferredFormWritesTheBlendedMaterialsAsAlbedo) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    lookDownAsTheGame();
    TerrainMaterialBlendingDeferredTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    TerrainMaterialBlendingTechnique::setCurrentMaterials({material(0.8f, 0.4f, 0.2f), material(0.2f, 0.4f, 0.8f)});
    EffectParams params;
    const uint8_t second[4] = {0, 255, 0, 0}, half[4] = {128, 127, 0, 0};
    // Two draws of the same set with opposite weights: each has to show its own material and
    // nothing of the other.
    const Point3D a = drawCentre(technique, params), b = drawCentre(technique, params, second);
    const Point3D mix = drawCentre(technique, params, half);
    // The parameters carry no record of the layers the chunk weighs, so the program follows the
    // set's count of two.
    EXPECT_EQ(technique.getActiveProgram(), technique.getProgram(Chain::SLOT_TWO).get());
    // Albedo is the material's colour before any light, so 0.8 comes back as 0.8 although no
    // environment was set up.
    EXPECT_NEAR(a.x, 0.8f, 3.0f / 255.0f);
    EXPECT_NEAR(a.z, 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(b.x, 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(b.z, 0.8f, 3.0f / 255.0f);
    // 128 / 255 of 0.8 plus 127 / 255 of 0.2 is 0.501, well inside the tolerance round 0.5.
    EXPECT_NEAR(mix.x, 0.5f, 3.0f / 255.0f);
    EXPECT_TRUE(TerrainMaterialBlendingTechnique::terrain_drawn_);
}

// The ground is seen from above only: the deferred pass culls the faces turned away from the camera, so a hill's
// far side starts no fragment before the depth test could turn it away.
TEST_F(TerrainBlendingVariantsTest, TheDeferredFormDrawsTheGroundsTopAndNotItsUnderside) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainMaterialBlendingDeferredTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    TerrainMaterialBlendingTechnique::setCurrentMaterials({material(0.8f, 0.4f, 0.2f)});
    lookDownAsTheGame();
    uint8_t corners[4][4];
    // All four corners get the same weights, so the quad is of one colour and the two sides differ
    // in nothing but the way they face.
    for (auto& corner : corners) std::memcpy(corner, kFirstOnly, 4);
    for (const bool underside : {false, true}) {
        // Names the side in the message of any failure inside this turn of the loop.
        SCOPED_TRACE(underside ? "underside" : "top");
        ref_ptr<GeoChunk> chunk = squares_.blendingQuad(*renderer_, corners, underside);
        ref_ptr<AbstractRenderTarget> out = filled("terrain", 0, 0, 0, 0);
        technique.addDrawCommand(chunk.get(), EffectParams());
        execute(technique, out);
        const Point3D centre = pixel(out, kSize / 2, kSize / 2);
        // A culled quad leaves the cleared target as it was, so the underside is expected to read
        // 0. The top is drawn first and shows that the same set-up does draw.
        EXPECT_NEAR(centre.x, underside ? 0.0f : 0.8f, 3.0f / 255.0f);
        EXPECT_NEAR(centre.z, underside ? 0.0f : 0.2f, 3.0f / 255.0f);
    }
}

// One combination of the two optional maps and the red it must give. The material's red is 0.8: it
// stays so without detail and is halved to 0.4 with it.
struct DetailCase {
    const char* label;
    bool index_map;   // texture parameter 0 set (all red: detail everywhere)
    bool detail_map;  // texture parameter 2 set (grey 0.25: half the colour)
    float expected_red;
};

class TerrainBlendingDetailDrawTest : public TerrainBlendingVariantsTest,
                                      public ::testing::WithParamInterface<DetailCase> {};

TEST_P(TerrainBlendingDetailDrawTest, TheDetailLayerDarkensWhereTheIndexMapAsks) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const DetailCase& c = GetParam();
    lookDownAsTheGame();
    TerrainMaterialBlendingDetailDeferredTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    // Both texture stages must exist before the maps are tried; without them a picture with no
    // detail could be right for the wrong reason.
    ASSERT_NE(technique.getDetailMapStage(), nullptr);
    ASSERT_NE(technique.getDetailIndexStage(), nullptr);
    TerrainMaterialBlendingTechnique::setCurrentMaterials({material(0.8f, 0.4f, 0.2f)});
    EffectParams params;
    // Given in every case, so the cases differ in the other two maps and nothing else.
    params.Set(EffectParams::TEXTURE_PARAM_1, managed(0.0f, 0.0f, 0.0f));
    if (c.index_map) params.Set(EffectParams::TEXTURE_PARAM_0, managed(1.0f, 0.0f, 0.0f));
    if (c.detail_map) params.Set(EffectParams::TEXTURE_PARAM_2, managed(0.25f, 0.25f, 0.25f));
    const Point3D centre = drawCentre(technique, params);
    EXPECT_NEAR(centre.x, c.expected_red, 3.0f / 255.0f);
    // The program is the same in all four cases: leaving a map out changes what the one-material
    // detail program shows, not which program is chosen.
    EXPECT_EQ(technique.getActiveProgram(), technique.getProgram(Chain::SLOT_ONE).get());
    EXPECT_EQ(technique.getActiveProgram()->getTechniqueName(), "OneDeferredDetailMaterial");
}

// Detail shows only where both maps are given.
INSTANTIATE_TEST_SUITE_P(Maps, TerrainBlendingDetailDrawTest,
                         ::testing::Values(DetailCase{"MaterialMapOnly", false, false, 0.8f},
                                           DetailCase{"DetailWithoutIndex", false, true, 0.8f},
                                           DetailCase{"IndexAndDetail", true, true, 0.4f},
                                           DetailCase{"IndexWithoutDetail", true, false, 0.8f}),
                         [](const ::testing::TestParamInfo<DetailCase>& info) { return info.param.label; });

TEST_F(TerrainBlendingVariantsTest, TheDepthTechniqueDrawsTheCompactChunkAndTheBlendingVertexAtTheirPlaces) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    // Takes the technique registered under the key if there is one and makes it otherwise, so
    // other users of the key may share this instance.
    Technique* depth = asset_shader::findOrCreateTechnique<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey);
    ASSERT_NE(depth, nullptr);
    depth->Init();
    EffectParams params;
    // The compact chunk is placed by these parameters: it starts at -4 in x and z and is 8 wide
    // and deep, which puts its middle over the origin and under the centre pixel.
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(-4.0f, -4.0f, 8.0f));
    params.Set(EffectParams::FLOAT_PARAM_3, 8.0f);
    // Draws one chunk into a cleared target and reads the red channel, where the depth is written.
    // A result of 0 means that nothing covered the centre.
    const auto depthAtCentre = [&](const ref_ptr<GeoChunk>& chunk) {
        ref_ptr<AbstractRenderTarget> out = filled("depth", 0, 0, 0, 0);
        depth->addDrawCommand(chunk.get(), params);
        execute(*depth, out);
        return pixel(out, kSize / 2, kSize / 2).x;
    };
    const float compact = depthAtCentre(squares_.make(*renderer_, 0.0f, 0.0f));
    // Checked first, since two draws that both missed the centre would give 0 and 0 and pass the
    // comparison below.
    EXPECT_GT(compact, 0.0f);
    // The terrain entity's chunks (the sun's cascades draw them) carry their world position: the quad at height
    // 0 over the origin lies where the compact chunk does. Read as the compact vertex it would give garbage.
    const float blending = depthAtCentre(ground(kFirstOnly));
    // The two quads differ in size, 8 against 40, but both lie at height 0 under the centre pixel,
    // so the depth there has to be the same.
    EXPECT_NEAR(blending, compact, 1e-5f);
    // Points at the technique's own flag, which now stands as the last draw left it: true, because
    // that chunk was of the blending vertex.
    const bool* worldVertex = static_cast<DepthOnly_Technique*>(depth)->getWorldVertex();
    ASSERT_NE(worldVertex, nullptr);
    EXPECT_TRUE(*worldVertex);
}

// The sun's depth jobs draw the ground coarser than the view: there, and only there, every drawn texel of either
// chunk vertex stands back from the ground's own depth, so the view's finer ground is not shadowed by itself.
TEST_F(TerrainBlendingVariantsTest, TheDepthTechniqueBiasesTheGroundInTheSunsDepthOnly) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    gfx::GetNumEffects();
    ASSERT_NE(Effect::Tools(), nullptr);
    Technique* depth = asset_shader::findOrCreateTechnique<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey);
    ASSERT_NE(depth, nullptr);
    depth->Init();
    EffectParams params;
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(-4.0f, -4.0f, 8.0f));
    params.Set(EffectParams::FLOAT_PARAM_3, 8.0f);
    // The pass type is global: it goes back however the test ends.
    struct TypeRestore {
        // Saved when the object is made and put back by its destructor, which also runs when an
        // ASSERT leaves the test early.
        Effect::TechniqueType saved = Effect::getEffectType();
        ~TypeRestore() { Effect::setEffectType(saved); }
    } restore;
    // The pass type is set before the command is queued and run, because the technique decides by
    // it whether to bias the ground. The result is the whole picture row by row, so the texel at
    // x, y has the index y * kSize + x.
    const auto depths = [&](const ref_ptr<GeoChunk>& chunk, Effect::TechniqueType type) {
        Effect::setEffectType(type);
        ref_ptr<AbstractRenderTarget> out = filled("depth", 0, 0, 0, 0);
        depth->addDrawCommand(chunk.get(), params);
        execute(*depth, out);
        std::vector<float> all;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) all.push_back(pixel(out, x, y).x);
        return all;
    };
    // One chunk of each vertex form. The first is also what the plain depth of both is measured
    // against at the end.
    const ref_ptr<GeoChunk> chunks[] = {squares_.make(*renderer_, 0.0f, 0.0f), ground(kFirstOnly)};
    for (const ref_ptr<GeoChunk>& chunk : chunks) {
        const std::vector<float> plain = depths(chunk, Effect::TT_DEPTH);
        // The pointer is taken once and read twice: it refers to the live flag, false after the
        // plain draw and true after the sun's.
        const bool* biased = static_cast<DepthOnly_Technique*>(depth)->getBiased();
        ASSERT_NE(biased, nullptr);
        EXPECT_FALSE(*biased);
        const std::vector<float> sun = depths(chunk, Effect::TT_SHADOW_DEPTH);
        EXPECT_TRUE(*biased);
        int drawn = 0, behind = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            // A depth of 0 is the cleared target, where the chunk drew nothing. Such texels have
            // no ground to stand back from and are not counted.
            if (plain[i] <= 0.0f) continue;
            ++drawn;
            // Well behind its own depth, not merely by rounding.
            if (sun[i] > plain[i] + 1e-4f) ++behind;
        }
        // Without this a chunk that drew nothing would pass the next check with 0 equal to 0.
        EXPECT_GT(drawn, kSize * kSize / 10) << "the ground covers a good part of the picture";
        EXPECT_EQ(behind, drawn) << "every texel of the ground stands back in the sun's depth";
        // The plain depth pass is the view's own: it meets the compact chunk's unbiased depth.
        const size_t centre = static_cast<size_t>(kSize / 2 * kSize + kSize / 2);
        // For the compact chunk this repeats its own draw; for the blending chunk it compares the
        // two vertex forms. The centre's index follows the row order above: with a side of 64 it
        // would be 32 * 64 + 32 = 2080.
        EXPECT_NEAR(plain[centre], depths(chunks[0], Effect::TT_DEPTH)[centre], 1e-5f);
    }
}

// ---- the forward chain ----

struct ForwardChainCase {
    // The plain and the detail form differ, of the programs checked here, in the two named by the
    // row; the basic and debug programs have the same names in both.
    const char* label;
    bool detail;
    const char* two;
    const char* gradient_two;
};

class TerrainBlendingForwardChainTest : public TerrainBlendingVariantsTest,
                                        public ::testing::WithParamInterface<ForwardChainCase> {};

// Both forward forms load their chain and choose among it by the map-material count, the gradients and the views.
TEST_P(TerrainBlendingForwardChainTest, TheChainIsChosenByCountGradientsAndView) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const ForwardChainCase& c = GetParam();
    // The detail form's pointer converts to the base's, so both arms give one type and the test
    // body serves either form.
    std::unique_ptr<TerrainMaterialBlendingTechnique> technique =
        c.detail ? std::make_unique<TerrainMaterialBlendingDetailTechnique>()
                 : std::make_unique<TerrainMaterialBlendingTechnique>(QS_MEDIUM);
    technique->Init();
    ASSERT_TRUE(technique->getShader());
    EXPECT_EQ(technique->getShader()->getTechniqueName(), "BasicMaterial");
    EXPECT_EQ(programName(*technique, Chain::SLOT_BASIC), "BasicMaterial");
    EXPECT_EQ(programName(*technique, Chain::SLOT_TWO), c.two);
    EXPECT_EQ(programName(*technique, Chain::SLOT_GRADIENT_TWO), c.gradient_two);
    EXPECT_EQ(programName(*technique, Chain::SLOT_OCCLUSION_COLOUR), "ShowOcclusionMapColor");
    EXPECT_EQ(programName(*technique, Chain::SLOT_TEST), "TestSpecularMapShader");
    // Opens and closes one pass and gives the name of the program it chose, or an empty string for
    // none. The name is copied while the pass is open, so End cannot change the answer.
    const auto active = [&]() {
        technique->Begin();
        const std::string name = technique->getActiveProgram() ? technique->getActiveProgram()->getTechniqueName() : "";
        technique->End();
        return name;
    };
    TerrainMaterialBlendingTechnique::num_map_materials_ = 0;
    EXPECT_EQ(active(), "BasicMaterial");
    TerrainMaterialBlendingTechnique::num_map_materials_ = 2;
    EXPECT_EQ(active(), c.two);
    // None of the switches from here on is turned off again, so each step also proves an order:
    // gradients outweigh the plain count, the mask view the gradients, the occlusion view the
    // mask, and the texture view all of them.
    technique->setGradientUsage(true);
    EXPECT_EQ(active(), c.gradient_two);
    technique->useMaterialMaskDebugShader(true, 1, true);
    EXPECT_EQ(active(), "ShowMaterialMaskLayerColor");
    technique->useOcclusionMapDebugShader(true, true);
    EXPECT_EQ(active(), "ShowOcclusionMap");
    technique->useTextureDebugShader(true);
    EXPECT_EQ(active(), "ShowDebugTex");
}

INSTANTIATE_TEST_SUITE_P(Forms, TerrainBlendingForwardChainTest,
                         ::testing::Values(ForwardChainCase{"Plain", false, "TwoMaterial", "GradientMultiMaterialTwo"},
                                           ForwardChainCase{"Detail", true, "TwoDetailMaterial",
                                                            "GradientDetailMultiMaterialTwo"}),
                         [](const ::testing::TestParamInfo<ForwardChainCase>& info) { return info.param.label; });

// A terrain whose material manager knows "grass", "rock" and "sand"; rock's normal and height maps are scaled
// next to nothing.
class ConfiguredTerrain : public AbstractTerrain {
public:
    // The base's pointer is set in the body, when manager_ has been constructed. It refers to a
    // member of this same object, so the terrain has to outlive whoever uses the manager through
    // it.
    ConfiguredTerrain() : AbstractTerrain("configured_terrain") {
        terrain_material_manager_ = &manager_;
        for (const char* name : {"grass", "rock", "sand"}) {
            ref_ptr<TerrainMaterialConfig> config(new TerrainMaterialConfig(name));
            // Rock alone gets values of its own. Its glossiness of 12 and offset of 0.25 are
            // looked for in the test's second slot, while its tiny scales must come out raised to
            // the minimum.
            if (std::string(name) == "rock") {
                config->setMaterialData("", "", "", Point3D(1, 1, 1), Point3D(1, 1, 1), Point3D(1, 1, 1), 12.0f,
                                        0.0001f, 0.7f, -1.0f, 0.25f, 0.0f, "", "", "");
            }
            manager_.addTerrainMaterialConfig(config);
        }
    }
    // Members are destroyed before the base class, so the base's pointer is cleared while manager_
    // still exists. Otherwise the base's destructor would run with a pointer to a destroyed
    // object.
    ~ConfiguredTerrain() override { terrain_material_manager_ = nullptr; }
    ENTITY_TYPE_OPERATIONS(ConfiguredTerrain)
    void Init(const char*) override {}
    // The overrides do nothing and exist to make the class concrete: the test needs the terrain
    // for its material manager and neither loads nor draws it.
    void Render() override {}
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    TerrainMaterialManager manager_;
};

template <typename T>
const T* terrainBlendingVariantsValueOf(const Shader& shader, const char* name) {
    // Null both for a name the shader lacks and for a variable of another type, so callers assert
    // on it before reading. The pointer leads to the variable's live value: a test may take it
    // once and read it again after a later draw.
    const auto* variable = dynamic_cast<const ShaderVariable<T>*>(shader.lookupVariable(name));
    return variable ? variable->get() : nullptr;
}

// A configuration of six map materials whose second is unknown: three known ones fill slots 0 and 1 with the
// ids 0 and 2 (the fourth name is unknown too), scales under 0.001 go up to it, and the gradient's uv scale is one
// over the height span.
TEST_F(TerrainBlendingVariantsTest, AConfigurationFillsTheMaterialArraysAndTheGradient) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    ref_ptr<ConfiguredTerrain> terrain(new ConfiguredTerrain());
    // The material names in the configuration are looked up through the current terrain's manager,
    // so this has to be in place before the configuration is mapped.
    AbstractTerrain::current_terrain_ = terrain.get();
    TerrainMaterialBlendingTechnique technique(QS_MEDIUM);
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    MaterialConfig config;
    // Six are announced but four are named, and two of those names are unknown to the manager. The
    // count that results is of the materials found, 2, not of those announced.
    config.setParam("num_map_materials", 6.0f);
    config.setParam("map_material_0", std::string("grass"));
    config.setParam("map_material_1", std::string("nowhere"));
    config.setParam("map_material_2", std::string("rock"));
    config.setParam("map_material_3", std::string("gone"));
    // The parameters are numbered as in the configuration, not by slot: those ending in 2 belong
    // to rock, which moves up into slot 1 because number 1 was not found.
    config.setParam("map_diffuse_uv_scale_2", 40.0f);
    config.setParam("map_mult_col_2_r", 0.5f);
    // Multiplies the red of 0.5 set before it: 0.5 * 2.0 gives the 1.0 expected in the slot's
    // colour.
    config.setParam("map_colmult_1_2", 2.0f);
    config.setParam("basic_material_0", std::string("sand"));
    config.setParam("basic_slope_0", 0.3f);
    config.setParam("use_gradients", std::string("true"));
    config.setParam("gradient_start_height", 10.0f);
    // With the start height of 10 this makes a span of 110 - 10 = 100, so the gradient's scale is
    // 1 / 100 = 0.01.
    config.setParam("gradient_uv_scale", 110.0f);
    config.setParam("gradient_mult_val", 0.5f);
    EffectParams params;
    technique.MapMaterialToEffectParams(&config, &params);
    EXPECT_EQ(TerrainMaterialBlendingTechnique::num_map_materials_, 2u);
    const Point4D ids = TerrainMaterialBlendingTechnique::materialMapIds();
    EXPECT_EQ(ids.x, 0.0f);
    // The id is rock's number in the configuration, 2. It is neither its slot, 1, nor its place in
    // the terrain's list, where it comes second.
    EXPECT_EQ(ids.y, 2.0f);
    EXPECT_EQ(ids.z, 0.0f);
    // A reference to the technique's own arrays, not a copy, which the comparison of addresses
    // further down relies on.
    const auto& map = technique.getMapMaterialData();
    EXPECT_FLOAT_EQ(map.diffuse_scales[1], 40.0f);
    EXPECT_FLOAT_EQ(map.colours[1].x, 1.0f);
    EXPECT_FLOAT_EQ(map.normal_map_scales[1], TerrainMaterialBlendingTechnique::kMinMapScale);
    EXPECT_FLOAT_EQ(map.height_map_scales[1], TerrainMaterialBlendingTechnique::kMinMapScale);
    EXPECT_FLOAT_EQ(map.height_map_offsets[1], 0.25f);
    EXPECT_FLOAT_EQ(map.glossiness[1], 12.0f);
    // The empty slots keep their defaults.
    EXPECT_FLOAT_EQ(map.diffuse_scales[2], 100.0f);
    EXPECT_FLOAT_EQ(map.glossiness[3], 8.0f);
    EXPECT_FLOAT_EQ(technique.getBasicMaterialData().slopes[0], 0.3f);
    EXPECT_TRUE(TerrainMaterialBlendingTechnique::use_gradients_);
    EXPECT_FLOAT_EQ(technique.getGradientScale(), 0.01f);
    EXPECT_FLOAT_EQ(technique.getGradientStartHeight(), 10.0f);
    // The pass writes them, and the two-material gradient program draws.
    technique.Begin();
    EXPECT_EQ(technique.getActiveProgram(), technique.getProgram(Chain::SLOT_GRADIENT_TWO).get());
    technique.End();
    // Read after the pass, because it is Begin that writes the values into the shader's variables.
    const float* uvScale = terrainBlendingVariantsValueOf<float>(*technique.getShader(), "GradientUVScale");
    ASSERT_NE(uvScale, nullptr);
    EXPECT_FLOAT_EQ(*uvScale, 0.01f);
    const float_array* scales =
        terrainBlendingVariantsValueOf<float_array>(*technique.getShader(), "MapDiffuseTexScales");
    ASSERT_NE(scales, nullptr);
    // All four slots are handed to the shader although two are filled, which is why the empty ones
    // need sensible defaults.
    ASSERT_EQ(scales->count_, 4u);
    // Compares addresses, not contents: the variable refers to the technique's array itself, so
    // that array has to stay in place for as long as the shader may read it.
    EXPECT_EQ(scales->data_, map.diffuse_scales);
    // Equal heights would divide by zero: the tint stays flat instead.
    config.setParam("gradient_uv_scale", 10.0f);
    technique.MapMaterialToEffectParams(&config, &params);
    EXPECT_FLOAT_EQ(technique.getGradientScale(), 0.0f);
    // A gradient texture outside the media roots is not loaded.
    LogCapture log;
    config.setParam("gradient_texture", std::string("../../etc/passwd"));
    technique.MapMaterialToEffectParams(&config, &params);
    EXPECT_TRUE(log.has({"../../etc/passwd", "not a media texture name"}));
    EXPECT_FALSE(technique.getGradientTexture());
    // Put back while the local terrain still exists, so the static pointer does not outlast it.
    AbstractTerrain::current_terrain_ = saved;
}

// In a cache job of six lights the first four fill the slots and "NumLocalLights" counts those four; a light
// just above the ground brightens it, and outside a cache job nothing does.
TEST_F(TerrainBlendingVariantsTest, TheCacheJobsLightsLightTheGroundFourAtMost) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainMaterialBlendingTechnique technique(QS_MEDIUM);
    ASSERT_NO_FATAL_FAILURE(lightRedGround(technique));
    EffectParams params;
    // Drawn outside a cache job to get the ground without local lights: 0.8 times sun and ambient,
    // 0.5 together, is 0.4. The later picture is measured against it.
    const Point3D plain = drawCentre(technique, params);
    EXPECT_NEAR(plain.x, 0.8f * 0.5f, 4.0f / 255.0f);
    const float* count = terrainBlendingVariantsValueOf<float>(*technique.getShader(), "NumLocalLights");
    ASSERT_NE(count, nullptr);
    EXPECT_FLOAT_EQ(*count, 0.0f);
    LitObjectHandle handle;
    // Six lights over the ground: the first straight above its centre, the others far off.
    for (int i = 0; i < 6; ++i) {
        // The far lights stand at 110, 120 and so on up to 150, well out of their reach of 6 from
        // the centre. They take up slots without adding to the pixel that is read.
        const Point3D at = i == 0 ? Point3D(0, 2, 0) : Point3D(100.0f + 10.0f * i, 2, 0);
        handle.lights_.push_back(ref_ptr<Light>(new PointLight(at, 6.0f, Point3D(0.3f, 0.3f, 0.3f), false)));
    }
    // The list is current for the light scene's version, so it is taken as it stands.
    handle.lit_version_ = LightScene::getCurrentLitVersion();
    // The job points at the handle and the tools at the job, both without owning. The two locals
    // therefore have to outlast the draw, and the tools are cleared right after it.
    GroundCacheJob job(&handle);
    Effect::Tools()->setTerrainCacheJob(&job);
    Effect::setEffectType(Effect::TT_TERRAIN_CACHE_0);
    const Point3D lit = drawCentre(technique, params);
    Effect::setEffectType(Effect::TT_FORWARD);
    Effect::Tools()->setTerrainCacheJob(nullptr);
    // The parameters here give no rectangle, so the far lights are not left out and four of the
    // six are counted. With a rectangle, as in the next test, lights that far away drop out.
    EXPECT_FLOAT_EQ(*count, 4.0f);
    const Point4D* fourth = terrainBlendingVariantsValueOf<Point4D>(*technique.getShader(), "LocalLight3");
    ASSERT_NE(fourth, nullptr);
    // The light with index 3 stands at 100 + 10 * 3 = 130, so the slots are filled in the list's
    // order. The w component carries the reach.
    EXPECT_FLOAT_EQ(fourth->x, 130.0f);
    EXPECT_FLOAT_EQ(fourth->w, 6.0f);
    // The light's colour times its fall-off two units below it, on the red material.
    EXPECT_NEAR(lit.x, plain.x + 0.8f * 0.3f * (1.0f - 2.0f / 6.0f), 4.0f / 255.0f);
    EXPECT_GT(lit.x, plain.x + 0.1f);
}

// A chunk takes of the cache job's first four lights only those whose reach meets its rectangle in x and z; a
// chunk none reaches is drawn by its count's program without the local lights, as the same picture.
TEST_F(TerrainBlendingVariantsTest, AChunkIsLitByTheLightsThatReachItsRectangleOnly) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainMaterialBlendingTechnique technique(QS_MEDIUM);
    ASSERT_NO_FATAL_FAILURE(lightRedGround(technique));
    // The ground's own rectangle: x and z from -20, 40 wide and deep.
    EffectParams params;
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(-20.0f, -20.0f, 40.0f));
    params.Set(EffectParams::FLOAT_PARAM_3, 40.0f);
    // The unlit ground with the same rectangle, to compare every case with.
    const Point3D plain = drawCentre(technique, params);
    const auto light = [](float x) {
        return ref_ptr<Light>(new PointLight(Point3D(x, 2, 0), 6.0f, Point3D(0.3f, 0.3f, 0.3f), false));
    };
    // One list of lights, the number that must be left for the chunk, the x of the light that must
    // then fill slot 0, and the program to expect.
    struct Case {
        const char* name;
        std::vector<float> xs;  // the lights' x, two units above the ground, reach 6
        float count;
        float first_x;
        const char* program;
    };
    // The ground ends at x = 20. A light at 25 is 5 beyond it and reaches 6, so it counts; one at
    // 160 does not. In that second case the light at 25 comes second in the list but must fill
    // slot 0, so the kept lights close up.
    const Case cases[] = {
        {"above the centre, then far off", {0.0f, 110.0f, 120.0f, 130.0f, 140.0f}, 1.0f, 0.0f, "OneMaterial"},
        {"beyond the edge, within reach of it", {160.0f, 25.0f}, 1.0f, 25.0f, "OneMaterial"},
        {"all far off", {110.0f, 120.0f, 130.0f}, 0.0f, 0.0f, "OneMaterialSunOnly"},
        // Only the first four are the programs' lights: the fifth, above the centre, is not one of them.
        {"the fifth above the centre", {110.0f, 120.0f, 130.0f, 140.0f, 0.0f}, 0.0f, 0.0f, "OneMaterialSunOnly"},
    };
    for (const Case& c : cases) {
        LitObjectHandle handle;
        for (float x : c.xs) handle.lights_.push_back(light(x));
        // Marks the list as current for the light scene, so the lights put in by hand are used as
        // they stand.
        handle.lit_version_ = LightScene::getCurrentLitVersion();
        GroundCacheJob job(&handle);
        // Setting the job is enough for its lights to be used: the pass type is not changed here,
        // unlike in the test before.
        Effect::Tools()->setTerrainCacheJob(&job);
        const Point3D lit = drawCentre(technique, params);
        // Cleared before the assertions, one of which could leave the test while the tools still
        // pointed at this turn's job.
        Effect::Tools()->setTerrainCacheJob(nullptr);
        const float* count = terrainBlendingVariantsValueOf<float>(*technique.getShader(), "NumLocalLights");
        ASSERT_NE(count, nullptr);
        EXPECT_FLOAT_EQ(*count, c.count) << c.name;
        ASSERT_TRUE(technique.getActiveProgram()) << c.name;
        EXPECT_EQ(technique.getActiveProgram()->getTechniqueName(), c.program) << c.name;
        // With no light left the first slot has nothing to say about this chunk, so it is not
        // read.
        if (c.count > 0.0f) {
            const Point4D* first = terrainBlendingVariantsValueOf<Point4D>(*technique.getShader(), "LocalLight0");
            ASSERT_NE(first, nullptr);
            EXPECT_FLOAT_EQ(first->x, c.first_x) << c.name;
        }
        // Only a light straight above the centre brightens the centre pixel.
        const bool above = c.count > 0.0f && c.first_x == 0.0f;
        // The light at 25 lights the chunk's edge but is far more than 6 from the centre, so the
        // middle pixel must stay as it was. Light above the centre adds 0.16.
        EXPECT_NEAR(lit.x, above ? plain.x + 0.8f * 0.3f * (1.0f - 2.0f / 6.0f) : plain.x, 4.0f / 255.0f) << c.name;
    }
}

// The mip levels halve a texel's cover until it is at most 1.5 pixels; a slot without a texture keeps its level.
TEST_F(TerrainBlendingVariantsTest, MipLevelsFollowTheTextureScaleAndTheView) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // The using declaration makes the method callable from the test through a class derived for
    // this purpose.
    struct Probe : TerrainMaterialBlendingTechnique {
        Probe() : TerrainMaterialBlendingTechnique(QS_MEDIUM) {}
        using TerrainMaterialBlendingTechnique::caclulateMipLOD;
    } probe;
    probe.Init();
    ASSERT_TRUE(probe.getShader());
    // 64 texels wide at scale 100: 100 x 64 / 2048 = 3.125 at a view of 512, two halvings to 0.78.
    probe.setCurrentMaterials({}, {material(0.5f, 0.5f, 0.5f)}, 0.0f);
    // The first halving gives 1.5625, still above 1.5, so a second is needed. The level of 2 thus
    // also pins the limit: at 1.6 it would have stopped after one.
    probe.caclulateMipLOD(512.0f);
    EXPECT_FLOAT_EQ(probe.getMapMaterialData().diffuse_mips[0], 2.0f);
    // The second slot has no texture, so its level stays at 0 while the first changes.
    EXPECT_FLOAT_EQ(probe.getMapMaterialData().diffuse_mips[1], 0.0f);
    // A quarter of the view gives a quarter of the cover, 3.125 / 4 = 0.78, which needs no
    // halving. The level has to go back from 2 to 0, so each call works it out anew instead of
    // adding to the last.
    probe.caclulateMipLOD(128.0f);
    EXPECT_FLOAT_EQ(probe.getMapMaterialData().diffuse_mips[0], 0.0f);
}

}  // namespace
