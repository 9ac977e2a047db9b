// The forward terrain decal techniques and their effects: which shared
// technique each effect offers per pass, the per-pass and per-decal values the
// techniques hand their shaders, and, on the GPU device, a decal of each
// blending kind drawn over a ground of one colour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <typeinfo>
#include <string>
#include <vector>

#include "Renderer/ManagedTexture2.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/DecalObject.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/SceneRenderJob.h"
#include "Graphics/tests/GroundCacheJob.h"
#include "Renderer/EffectTools.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Graphics/gfx/techniques/decals/BasicDecalTechniques.h"
#include "Graphics/gfx/techniques/decals/BeamDecalTechniques.h"
#include "Graphics/gfx/techniques/decals/DiffuseNormalDecalTechniques.h"
#include "Graphics/gfx/techniques/decals/ScreenDecalTechniques.h"
#include "Graphics/gfx/techniques/decals/DeferredDecalTechniques.h"
#include "Graphics/gfx/techniques/decals/TerrainDecalEffects.h"
#include "Graphics/gfx/techniques/decals/WaterDecalTechniques.h"
#include "Graphics/gfx/techniques/terrain/TerrainDecalTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingEffects.h"
#include "Graphics/tests/AssetSpecialFixture.h"
#include "Graphics/tests/TerrainChunkSquare.h"

namespace {

using P = EffectParams;

// Draws terrain decals into small render targets and reads the pixels back, and checks which
// technique each effect hands out and which values it gives its shader. The fixture supplies one
// shared quad decal, one-colour textures and a draw helper. A test loads a technique, gets the
// quad's chunk, sets effect parameters, then queues and executes the draw. The decal and the
// textures live until TearDown, so raw pointers to them stay good for the whole test. The effect
// type, the current terrain and the last screen copy are static state outside the fixture, which
// tests set before the pass that reads them.
class TerrainDecalTechniquesTest : public AssetSpecialFixture {
protected:
    // The base fixture sets up first, because graphics_ is tested right after it. That pointer may
    // be null, and the mode switch is then passed over, so tests without a device still run.
    void SetUp() override {
        AssetSpecialFixture::SetUp();
        // The forward decal shaders; the deferred pipeline draws decals with techniques of its own.
        if (graphics_ && !deferred_) graphics_->setRenderMode(RENDER_MODE_FORWARD);
    }
    // Lets go of the decal and the textures before the base fixture tears down, so that nothing
    // held here outlasts the base fixture's own teardown. Deleting a null decal_ is harmless,
    // which covers tests that never asked for the quad.
    void TearDown() override {
        delete decal_;
        decal_ = nullptr;
        textures_.clear();
        AssetSpecialFixture::TearDown();
    }

    // Initialises a technique and hands the same object back, so the call can be nested as in
    // check(loaded(standard)). A missing shader is only a non-fatal failure here and the test runs
    // on, which is why callers assert that the shader variables exist before they dereference
    // them.
    template <typename T>
    T& loaded(T& technique) {
        technique.Init();
        EXPECT_TRUE(technique.getShader()) << typeid(T).name();
        return technique;
    }

    // A 16 x 16 quad decal under the camera, its colour texture of one colour.
    GeoChunk* quadDecal(float r, float g, float b, float a) {
        // The quad is built once per test. Later calls skip this block and only exchange the
        // colour texture, so they return the same chunk, and a chunk fetched earlier draws with
        // the newest colour.
        if (!decal_) {
            decal_ = DecalObject::createEmptyDecal();
            DecalDataDescription& d = decal_->getDescription();
            d.type_ = DecalDataDescription::DECAL_QUAD;
            d.alignment_ = 2;
            // Four corners at height 0 from -8 to 8 on x and z, which gives the 16 x 16 size. The
            // middle pixel of the target then falls on the decal, while pixel (1, 1) falls outside
            // it.
            d.control_points_ = {{-8, 0, -8, 1}, {8, 0, -8, 1}, {-8, 0, 8, 1}, {8, 0, 8, 1}};
            EXPECT_TRUE(d.bakeGeometry());
            EXPECT_TRUE(decal_->buildBuffers(nullptr, nullptr, false));
        }
        // The managed texture is also put in textures_, so it stays alive until TearDown whatever
        // the decal itself holds on to.
        textures_.push_back(ref_ptr<ManagedTexture2>(
            new ManagedTexture2(ref_ptr<Texture>(filled("decal colour", r, g, b, a)->getTexture(0).get()))));
        decal_->setTexture(0, textures_.back());
        // The pointer is borrowed: decal_ keeps the chunk, and TearDown ends both.
        return decal_->getChunk().get();
    }

    // The centre and a corner of the ground after the decal is drawn over it with the given fade.
    std::pair<Point3D, Point3D> drawOverGround(AbstractTerrainDecalTechnique& technique, GeoChunk* chunk, float fade,
                                               float ground) {
        // Equal red, green and blue make a grey ground, so one number is enough to predict the
        // untouched pixels in all three channels.
        ref_ptr<AbstractRenderTarget> out = filled("ground", ground, ground, ground, 1.0f);
        EffectParams params = chunk->getEffectParams();
        // The fade goes into the local parameter set rather than the chunk's own, so one draw's
        // fade does not reach the next. The parameters are fetched at draw time and so include
        // textures set on the decal after the chunk was obtained.
        params.Set(P::FLOAT_PARAM_4, fade);
        technique.addDrawCommand(chunk, params);
        // addDrawCommand only queues the chunk; the target changes when the technique is executed.
        // A new target is made per call, so two results never mix.
        execute(technique, out);
        // First the pixel under the decal, then one near the corner that the quad does not reach.
        // Callers use the second to see that a draw stays inside its decal.
        return {pixel(out, kSize / 2, kSize / 2), pixel(out, 1, 1)};
    }

    // Makes a one-colour texture that textures_ holds until TearDown, so callers may pass its raw
    // pointer to effect parameters. The alpha is 1 unless given; the material map of the tone
    // drawing test passes 0.
    ref_ptr<ManagedTexture2> plainTexture(const char* name, float r, float g, float b, float a = 1.0f) {
        textures_.push_back(ref_ptr<ManagedTexture2>(
            new ManagedTexture2(ref_ptr<Texture>(filled(name, r, g, b, a)->getTexture(0).get()))));
        return textures_.back();
    }

    // The quad decal of one colour with a normal texture that leaves the ground's normal as it is, lit straight
    // down by a sun of 0.5 and an ambient light of 0.25.
    GeoChunk* litFlatQuad(AbstractTerrainDecalTechnique& technique, float r, float g, float b) {
        // Writes straight through the technique's shader variables, so the technique must have
        // been loaded first. With the light overhead the sun and ambient add up to 0.5 + 0.25 =
        // 0.75, the factor that the lit tests multiply the albedo by.
        technique.getLightColor()->set(Point3D(0.5f, 0.5f, 0.5f));
        technique.getAmbientLightColor()->set(Point3D(0.25f, 0.25f, 0.25f));
        technique.getDirFromLight()->set(Point3D(0, 1, 0));
        GeoChunk* chunk = quadDecal(r, g, b, 1.0f);
        // Set after quadDecal, which creates decal_ on first use. Read as 2c - 1, the texel (0.5,
        // 0.5, 1) is the direction (0, 0, 1), which has no tilt.
        decal_->setTexture(1, plainTexture("flat normal", 0.5f, 0.5f, 1.0f));
        return chunk;
    }

    // Read once, in SetUp. A derived fixture must therefore set it in its constructor, which
    // GoogleTest runs before SetUp.
    bool deferred_ = false;
    // An owning raw pointer: null until quadDecal first builds the decal, deleted and nulled again
    // in TearDown.
    DecalObject* decal_ = nullptr;
    // Keeps the textures made by quadDecal and plainTexture alive for the test. It only grows
    // until TearDown clears it, so replacing a decal's texture does not destroy the earlier one
    // while something may still refer to it.
    std::vector<ref_ptr<ManagedTexture2>> textures_;
};

// The same helpers without the switch to the forward mode, so the render mode stays as the base
// fixture's SetUp left it. One of its tests goes to the forward mode by itself to see the deferred
// kinds refused.
class DeferredDecalTechniquesTest : public TerrainDecalTechniquesTest {
protected:
    // Set here because SetUp would be too late for a derived class: the base's SetUp already acts
    // on the flag.
    DeferredDecalTechniquesTest() { deferred_ = true; }
};

// Compares three components to within 1e-5. The assertion leaves only this helper, which avoids
// reading through a null pointer; the calling test records the failure and goes on.
void terrainDecalTechniquesExpectPoint(const Point3D* p, const Point3D& want) {
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->x, want.x, 1e-5f);
    EXPECT_NEAR(p->y, want.y, 1e-5f);
    EXPECT_NEAR(p->z, want.z, 1e-5f);
}

// Each effect's technique per pass: the registry key, or none.
struct EffectRows {
    // Doubles as the trace label and as the text that the effect's GetName must return.
    const char* name;
    // A plain function pointer, so effects of unrelated types can share one table; a call creates
    // a new effect owned by the caller.
    std::unique_ptr<Effect> (*make)();
    // The key expected for the forward pass, where null means that the effect must offer nothing.
    const char* forward;
    // The key expected for the first terrain cache pass. It is separate from the forward key
    // because they can differ: snow is drawn forward but offers nothing to the cache.
    const char* cache;
};

// Gives each effect type a function of one common signature, whose address fits the tables' make
// field. E needs a default constructor and must derive from Effect.
template <typename E>
std::unique_ptr<Effect> terrainDecalTechniquesMakeEffect() {
    return std::make_unique<E>();
}

// Works on registry keys and pointers alone, so it has no skip for a missing GPU device. For each
// row it makes the effect, initialises it and asks it for a technique in three passes.
TEST_F(TerrainDecalTechniquesTest, EachEffectOffersItsSharedTechniquePerPass) {
    // The order matters: the check after the loop picks rows 5 and 6, the two bump effects, by
    // number. A row put in before them would shift both.
    const EffectRows rows[] = {
        {"TerrainDecalSnowEffect", terrainDecalTechniquesMakeEffect<TerrainDecalSnowEffect>,
         "TerrainDecalSnowTechnique", nullptr},
        {"TerrainDecalAdditiveEffect", terrainDecalTechniquesMakeEffect<TerrainDecalAdditiveEffect>,
         "TerrainDecalAdditiveTechnique", "TerrainDecalAdditiveTechnique"},
        {"TerrainDecalSubtractiveEffect", terrainDecalTechniquesMakeEffect<TerrainDecalSubtractiveEffect>,
         "TerrainDecalSubtractiveTechnique", "TerrainDecalSubtractiveTechnique"},
        {"TerrainDecalEmissiveEffect", terrainDecalTechniquesMakeEffect<TerrainDecalEmissiveEffect>,
         "TerrainDecalEmissiveTechnique", "TerrainDecalEmissiveTechnique"},
        {"TerrainDecalIceEffect", terrainDecalTechniquesMakeEffect<TerrainDecalIceEffect>, "TerrainDecalIceTechnique",
         "TerrainDecalIceTechnique"},
        {"TerrainDecalBumpEffect", terrainDecalTechniquesMakeEffect<TerrainDecalBumpEffect>,
         "TerrainDecalBumpTechnique", "TerrainDecalBumpTechnique"},
        {"TerrainDecalBumpMinEffect", terrainDecalTechniquesMakeEffect<TerrainDecalBumpMinEffect>,
         "TerrainDecalBumpTechnique", "TerrainDecalBumpTechnique"},
        {"TerrainDecalNormalTrailEffect", terrainDecalTechniquesMakeEffect<TerrainDecalNormalTrailEffect>,
         "TerrainDecalNormalTrailTechnique", "TerrainDecalNormalTrailTechnique"},
        {"TerrainDecalRoadDebugEffect", terrainDecalTechniquesMakeEffect<TerrainDecalRoadDebugEffect>, nullptr,
         nullptr},
    };
    // The effects are kept beyond their loop turn because two of them are compared with each other
    // at the end.
    std::vector<std::unique_ptr<Effect>> effects;
    for (const EffectRows& row : rows) {
        SCOPED_TRACE(row.name);
        effects.push_back(row.make());
        Effect& effect = *effects.back();
        effect.Init(QS_MEDIUM);
        EXPECT_STREQ(effect.GetName(), row.name);
        EXPECT_EQ(effect.GetEffectComponentMask(), TerrainDecalEffect::kComponents);
        // The deferred entry is null for all the rows, since this fixture runs in the forward
        // mode, where these effects have no deferred technique to offer.
        const std::pair<Effect::TechniqueType, const char*> passes[] = {
            {Effect::TT_FORWARD, row.forward}, {Effect::TT_TERRAIN_CACHE_0, row.cache}, {Effect::TT_DEFERRED, nullptr}};
        for (const auto& [type, key] : passes) {
            Technique* offered = effect.getSupportedTechnique(type);
            // A null key asserts absence, and the loop then moves on, because the checks below
            // would dereference the null technique.
            if (!key) {
                EXPECT_EQ(offered, nullptr) << "type " << type;
                continue;
            }
            ASSERT_NE(offered, nullptr) << "type " << type;
            EXPECT_EQ(offered->getRegisteredName(), key);
            // One instance a key, whichever effect asked first.
            EXPECT_EQ(offered, gfx::GetTechnique(key));
        }
    }
    // Both bump effects name the same key, so they must return the same object and not two equal
    // ones.
    EXPECT_EQ(effects[5]->getSupportedTechnique(Effect::TT_FORWARD),
              effects[6]->getSupportedTechnique(Effect::TT_FORWARD));
    // The standard decal also offers its culling form, for the pass that only asks where decals lie.
    TerrainDecalStandardEffect standard;
    // Tested apart from the table because it has a third kind of pass, which the rows have no
    // column for.
    standard.Init(QS_MEDIUM);
    const std::pair<Effect::TechniqueType, const char*> standardPasses[] = {
        {Effect::TT_FORWARD, "TerrainDecalStandardTechnique"},
        {Effect::TT_TERRAIN_CACHE_0, "TerrainDecalStandardTechnique"},
        {Effect::TT_TERRAIN_DECAL, "TerrainDecalCullTechnique"}};
    for (const auto& [type, key] : standardPasses) {
        ASSERT_NE(standard.getSupportedTechnique(type), nullptr) << "type " << type;
        EXPECT_EQ(standard.getSupportedTechnique(type)->getRegisteredName(), key);
    }
    // A deferred form of this decal exists, but it is offered only in the deferred pipeline, as
    // the deferred fixture's test shows.
    EXPECT_EQ(standard.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
}

// The techniques are built but never initialised: stage, priority and hardware support have to be
// known without a shader, so the test also runs without a device.
TEST_F(TerrainDecalTechniquesTest, TheTechniquesHaveTheirStagesAndSharedPriority) {
    TerrainDecalStandardTechnique standard;
    TerrainDecalAdditiveTechnique additive;
    TerrainDecalEmissiveTechnique emissive;
    TerrainDecalIceTechnique ice;
    TerrainDecalCullTechnique cull;
    // The stages are written as plain numbers, so renumbering the stage enumeration shows up here
    // as a failure. Ice at 27 stands well behind the others at 7 and 8.
    const std::pair<Technique*, int> stages[] = {
        {&standard, 7}, {&additive, 8}, {&emissive, 8}, {&ice, 27}, {&cull, 7}};
    for (const auto& [technique, stage] : stages) {
        EXPECT_EQ(technique->getTechniqueStage(), stage);
        EXPECT_EQ(technique->GetPriority(), AbstractTerrainDecalTechnique::kPriority);
        EXPECT_TRUE(technique->IsSupportedByHardware());
    }
}

// Fills techniques from an empty parameter set and checks what reaches the shader variables, then
// sets parameters a few at a time to see which value feeds which variable and what falls back on
// what.
TEST_F(TerrainDecalTechniquesTest, UnsetDecalValuesTakeTheirDefaults) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalBumpTechnique bump;
    TerrainDecalIceTechnique ice;
    TerrainDecalEmissiveTechnique emissive;
    loaded(bump);
    loaded(ice);
    loaded(emissive);
    ASSERT_TRUE(bump.getMaterialParams() && ice.getMaterialParams() && emissive.getEmissiveScale());
    // Nothing is set in it, so whatever the variables hold after FillBuffer comes from the
    // techniques' own defaults.
    const EffectParams unset;
    bump.FillBuffer(nullptr, unset);
    ice.FillBuffer(nullptr, unset);
    emissive.FillBuffer(nullptr, unset);
    // The bump decal starts from 2 in x where ice starts from 1; the other two components agree.
    // The two float parameters set at the end replace x and y, while 16 stays.
    terrainDecalTechniquesExpectPoint(bump.getMaterialParams()->get(), Point3D(2.0f, 1.0f, 16.0f));
    terrainDecalTechniquesExpectPoint(ice.getMaterialParams()->get(), Point3D(1.0f, 1.0f, 16.0f));
    // Not the variable's default of white: an unset glow colour is none.
    terrainDecalTechniquesExpectPoint(emissive.getEmissiveColor1()->get(), Point3D(0, 0, 0));
    EXPECT_FLOAT_EQ(*emissive.getEmissiveScale()->get(), 1.0f);
    EXPECT_FLOAT_EQ(*emissive.getAlphaFade()->get(), 1.0f);
    // The timer scale falls back on the fade.
    EffectParams faded;
    // From here only the fade and one direction are set. The emissive timer scale is still unset
    // and must therefore read 0.25, the fade, and not 1.
    faded.Set(P::FLOAT_PARAM_4, 0.25f);
    faded.Set(P::POINT3D_PARAM_0, Point3D(1, 0, 0));
    TerrainDecalSnowTechnique snow;
    loaded(snow);
    ASSERT_TRUE(snow.getAlphaFade());
    snow.FillBuffer(nullptr, faded);
    EXPECT_FLOAT_EQ(*snow.getAlphaFade()->get(), 0.25f);
    // The first point parameter arrives as the decal's tangent.
    terrainDecalTechniquesExpectPoint(snow.getTangentVec()->get(), Point3D(1, 0, 0));
    emissive.FillBuffer(nullptr, faded);
    EXPECT_FLOAT_EQ(*emissive.getTimerScale()->get(), 0.25f);
    EXPECT_FLOAT_EQ(*emissive.getAlphaFade()->get(), 0.25f);
    // These join the fade and direction already in the set. The bump decal takes them as x = 3 and
    // y = 0.5, and its third component remains 16.
    faded.Set(P::FLOAT_PARAM_2, 3.0f);
    faded.Set(P::FLOAT_PARAM_3, 0.5f);
    bump.FillBuffer(nullptr, faded);
    terrainDecalTechniquesExpectPoint(bump.getMaterialParams()->get(), Point3D(3.0f, 0.5f, 16.0f));
}

// The cull technique takes its fade from FLOAT_PARAM_2, where the forward kinds checked above take
// theirs from FLOAT_PARAM_4.
TEST_F(TerrainDecalTechniquesTest, TheCullFadeIsEachDecalsOwn) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalCullTechnique cull;
    loaded(cull);
    ASSERT_TRUE(cull.getAlphaFade());
    EffectParams half;
    half.Set(P::FLOAT_PARAM_2, 0.5f);
    // Repeated with the same input to catch a fade multiplied into the previous one, which would
    // read 0.5, 0.25 and 0.125. The empty set afterwards must return to 1 and not keep the last
    // decal's half.
    for (int decal = 0; decal < 3; ++decal) {
        cull.FillBuffer(nullptr, half);
        EXPECT_FLOAT_EQ(*cull.getAlphaFade()->get(), 0.5f) << "decal " << decal;
    }
    cull.FillBuffer(nullptr, EffectParams());
    EXPECT_FLOAT_EQ(*cull.getAlphaFade()->get(), 1.0f);
}

// Checks that a pass keeps the light's compass direction but replaces its height by a fixed
// elevation, then scales the result to unit length.
TEST_F(TerrainDecalTechniquesTest, TheTrailsLightComesFromItsFixedElevation) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalNormalTrailTechnique trail;
    loaded(trail);
    ASSERT_TRUE(trail.getDirFromLight());
    // Without an environment the pass keeps the light it has: straight overhead stays overhead.
    trail.getDirFromLight()->set(Point3D(0, 1, 0));
    // The light (0, 1, 0) has no horizontal part to take a direction from, so the pass must leave
    // it alone.
    trail.Begin();
    trail.End();
    terrainDecalTechniquesExpectPoint(trail.getDirFromLight()->get(), Point3D(0, 1, 0));
    // The horizontal part (3, 4) has length 5 and becomes (0.6, 0.8). The height of 2 must not
    // show in the result, since the fixed elevation takes its place.
    trail.getDirFromLight()->set(Point3D(3, 2, 4));
    trail.Begin();
    trail.End();
    const float e = TerrainDecalNormalTrailTechnique::kLightElevation;
    // Length of the unit horizontal direction joined with the elevation e: the square root of 1 +
    // e squared. Dividing all three components by it gives a unit vector.
    const float length = std::sqrt(1.0f + e * e);
    terrainDecalTechniquesExpectPoint(trail.getDirFromLight()->get(),
                                      Point3D(0.6f / length, e / length, 0.8f / length));
}

// Runs the same technique through five pass types, so a projection flag left over from the
// previous pass would be noticed as well as a wrong one.
TEST_F(TerrainDecalTechniquesTest, DecalsAreProjectedOnlyInTheCachePassesAndTheCullPass) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalStandardTechnique standard;
    loaded(standard);
    ASSERT_TRUE(standard.getDecalProjection());
    const std::pair<Effect::TechniqueType, bool> types[] = {{Effect::TT_FORWARD, false},
                                                            {Effect::TT_DEFERRED, false},
                                                            {Effect::TT_TERRAIN_CACHE_0, true},
                                                            {Effect::TT_TERRAIN_CACHE_1, true},
                                                            {Effect::TT_TERRAIN_DECAL, true}};
    for (const auto& [type, projected] : types) {
        // The type is static and must be set before Begin, as the projection flag follows the type
        // in force during the pass.
        Effect::setEffectType(type);
        standard.Begin();
        standard.End();
        EXPECT_EQ(*standard.getDecalProjection()->get(), projected) << "type " << type;
    }
    // Put back to the forward type, because the setting belongs to the Effect class and would
    // otherwise stay at the cull pass.
    Effect::setEffectType(Effect::TT_FORWARD);
    EXPECT_FLOAT_EQ(*standard.getTerrainSize()->get(), AbstractTerrain::terrain_world_size_);
    // No decal was filled in, so this is the tangent that the technique holds before a decal
    // provides one.
    terrainDecalTechniquesExpectPoint(standard.getTangentVec()->get(), Point3D(0, 1, 0));
}

// Passes more lights than there are slots, then fewer, and last runs a pass with no cache job.
// Both the count and the slots' contents are checked after the list is applied.
TEST_F(TerrainDecalTechniquesTest, AtMostFourLocalLightsAreLitAndCounted) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalStandardTechnique standard;
    loaded(standard);
    ASSERT_TRUE(standard.getNumLocalLights());
    std::vector<ref_ptr<Light>> lights;
    // Every light gets its own x, radius and red value, all derived from i, so a slot filled from
    // the wrong light is recognised. Light 3, for example, stands at x = 3 with radius 8.
    for (int i = 0; i < 6; ++i) {
        lights.push_back(ref_ptr<Light>(
            new PointLight(Point3D(static_cast<float>(i), 1, 2), 5.0f + i, Point3D(0.1f * i, 0.2f, 0.3f), false)));
    }
    standard.applyLocalLights(&lights);
    EXPECT_FLOAT_EQ(*standard.getNumLocalLights()->get(), 4.0f);
    for (int i = 0; i < AbstractTerrainDecalTechnique::kLocalLights; ++i) {
        // A slot packs the position in x, y and z and the radius in w. The colour travels in a
        // separate variable with the same index.
        const Point4D* slot = standard.getLocalLight(i)->get();
        EXPECT_FLOAT_EQ(slot->x, static_cast<float>(i));
        EXPECT_FLOAT_EQ(slot->w, 5.0f + i);
        terrainDecalTechniquesExpectPoint(standard.getLocalLightColor(i)->get(), lights[i]->getColorIntensity());
    }
    // Two lights fill two slots; the others keep what they held.
    const std::vector<ref_ptr<Light>> two(lights.begin() + 4, lights.end());
    // These are lights 4 and 5. Slots 0 and 1 now read x = 4 and 5, while slot 2 still reads 2
    // from the first call; the count of 2 tells how many slots are current.
    standard.applyLocalLights(&two);
    EXPECT_FLOAT_EQ(*standard.getNumLocalLights()->get(), 2.0f);
    EXPECT_FLOAT_EQ(standard.getLocalLight(0)->get()->x, 4.0f);
    EXPECT_FLOAT_EQ(standard.getLocalLight(1)->get()->x, 5.0f);
    EXPECT_FLOAT_EQ(standard.getLocalLight(2)->get()->x, 2.0f);
    // No cache job is running: no local light.
    standard.Begin();
    standard.End();
    EXPECT_FLOAT_EQ(*standard.getNumLocalLights()->get(), 0.0f);
}

// In the texture cache's colour job the decal takes the node's lights: one just above the decal brightens its
// pixels by its fall-off; one in the node but out of the decal's reach leaves them as the sun and ambient made
// them, as does a frame with no cache job at all.
// The plain decal and the skids' trail decal, each drawn in a cache job under one point light: brighter by the
// light's colour times its fall-off near it, as without it far from it and, outside a cache job (no light counted),
// even while the light's slot still holds it.
TEST_F(TerrainDecalTechniquesTest, TheCacheJobsNearLightBrightensTheDecalAndAFarOrUncountedOneDoesNot) {
    // Compares four drawings of one decal: without a job, near a light, without a job again, and
    // far from a light. The plain colour comes first because the other results are measured
    // against it.
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // The current terrain is a static pointer. It is cleared so that the drawing does not depend
    // on a terrain another test set, and it is put back at the end.
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    AbstractTerrain::current_terrain_ = nullptr;
    gfx::GetNumEffects();
    ASSERT_NE(Effect::Tools(), nullptr);
    ASSERT_NE(LightScene::getInstance(), nullptr);
    // Three different channel values let the added light be checked by channel: near the light red
    // gains twice as much as green.
    const Point3D albedo(0.8f, 0.4f, 0.2f);
    const float lightHeight = 2.0f, radius = 6.0f;
    const Point3D lightColour(0.3f, 0.3f, 0.3f);
    // The node's box holds both lights; the far one is 30 units from the decal's centre.
    const AABB node(Point3D(-32, -5, -32), Point3D(32, 5, 32));
    // Written as a lambda so both techniques go through the same steps. An assertion inside it
    // returns from the lambda only, so the saved terrain is still restored at the end of the test.
    const auto check = [&](AbstractTerrainDecalTechnique& technique) {
        ASSERT_TRUE(technique.getNumLocalLights());
        GeoChunk* chunk = litFlatQuad(technique, albedo.x, albedo.y, albedo.z);
        // Draws the decal in a cache job whose node sees a single light, returns the centre colour
        // and reports through counted how many lights the pass took.
        const auto litBy = [&](const Point3D& at, float& counted) {
            // The graphics engine's light scene, holding this light alone while the job draws.
            LightScene& lights = *LightScene::getInstance();
            // The light scene is shared by the whole program. It is emptied before use, so that
            // this light is the only one, and again before the lambda returns, so that it does not
            // reach the next drawing.
            lights.clearStaticLightScene();
            lights.addLight(ref_ptr<Light>(new PointLight(at, radius, lightColour, false)), false);
            // Done after the light is added, so the built scene contains it by the time the job
            // looks for the lights in its box.
            lights.buildStaticLightScene();
            LitObjectHandle handle;
            // The job takes its lights from this box, not from the decal's own size, which is how
            // a light can be counted and yet not reach the decal.
            handle.bound_ = node;
            GroundCacheJob job(&handle);
            // The tools receive the address of a local object, so the pointer is taken out again
            // below before job goes out of scope.
            Effect::Tools()->setTerrainCacheJob(&job);
            Effect::setEffectType(Effect::TT_TERRAIN_CACHE_0);
            const Point3D centre = drawOverGround(technique, chunk, 1.0f, 0.0f).first;
            // Pass type and job are undone together right after the drawing, so the next plain
            // drawing is an ordinary forward pass with no job.
            Effect::setEffectType(Effect::TT_FORWARD);
            Effect::Tools()->setTerrainCacheJob(nullptr);
            // Read before another pass runs, since the next Begin would write the count anew.
            counted = *technique.getNumLocalLights()->get();
            lights.clearStaticLightScene();
            return centre;
        };
        // Starts from a value that no pass would produce, so a count that was never written cannot
        // look like a correct one.
        float counted = -1.0f;
        const Point3D plain = drawOverGround(technique, chunk, 1.0f, 0.0f).first;
        EXPECT_FLOAT_EQ(*technique.getNumLocalLights()->get(), 0.0f);
        // The light stands 2 above the decal's centre with a radius of 6, well within its reach.
        const Point3D near = litBy(Point3D(0, lightHeight, 0), counted);
        EXPECT_FLOAT_EQ(counted, 1.0f);
        // Straight above the flat decal: the light's colour times its fall-off at that height.
        const float fall = 1.0f - lightHeight / radius;
        // The fall-off is 1 - 2/6, about 0.67. Red gains 0.8 x 0.3 x 0.67 = 0.16 and green half of
        // that, 0.08.
        EXPECT_NEAR(near.x, plain.x + albedo.x * lightColour.x * fall, 4.0f / 255.0f);
        EXPECT_NEAR(near.y, plain.y + albedo.y * lightColour.y * fall, 4.0f / 255.0f);
        // The expected gain in red is 0.16, so this bound of 0.1 makes sure that the light really
        // shows and is not lost in the tolerance.
        EXPECT_GT(near.x, plain.x + 0.1f);
        // Outside a cache job the near light stays in slot 0, but no light is counted.
        const Point3D uncounted = drawOverGround(technique, chunk, 1.0f, 0.0f).first;
        EXPECT_FLOAT_EQ(*technique.getNumLocalLights()->get(), 0.0f);
        // The y of slot 0 is still the light's height of 2, which proves that the count and not an
        // emptied slot kept the light out of this drawing.
        EXPECT_FLOAT_EQ(technique.getLocalLight(0)->get()->y, lightHeight);
        EXPECT_NEAR(uncounted.x, plain.x, 2.0f / 255.0f);
        EXPECT_NEAR(uncounted.y, plain.y, 2.0f / 255.0f);
        // The point (24, 18) is 30 units from the centre horizontally, far beyond the radius of 6,
        // yet inside the node's 32-unit half width. The light is therefore counted but adds
        // nothing.
        const Point3D far = litBy(Point3D(24, lightHeight, 18), counted);
        EXPECT_FLOAT_EQ(counted, 1.0f);
        EXPECT_NEAR(far.x, plain.x, 2.0f / 255.0f);
        EXPECT_NEAR(far.y, plain.y, 2.0f / 255.0f);
    };
    {
        SCOPED_TRACE("standard");
        // Each technique lives in its own block, so that its trace label ends with it and a
        // failure names the right kind.
        TerrainDecalStandardTechnique standard;
        check(loaded(standard));
    }
    {
        SCOPED_TRACE("diffuse-normal trail");
        TerrainDecalDiffuseNormalTrailTechnique trail;
        check(loaded(trail));
    }
    // Puts back the pointer saved at the start, once both techniques are done.
    AbstractTerrain::current_terrain_ = saved;
}

// Gives the technique an effect file that lacks its shader technique and checks that the failed
// load is passed over quietly: no shader, no variables and no change to the target.
TEST_F(TerrainDecalTechniquesTest, AShaderThatDoesNotLoadDrawsNothing) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // Must come before Init, which is where the shader is looked up. The only technique in the
    // replacement file is called Other.
    useOwnEffectFile("TerrainDecal", "technique Other { pass P0 { vertex { void main() {} } } }\n");
    TerrainDecalAdditiveTechnique additive;
    // Calls Init directly, since the loaded helper would report the missing shader as a failure.
    additive.Init();
    EXPECT_FALSE(additive.getShader());
    EXPECT_EQ(additive.getAlphaFade(), nullptr);
    GeoChunk* chunk = quadDecal(1, 0, 0, 1);
    // Queues and executes as usual. Both pixels must keep the ground's 0.2, although the decal is
    // pure red at full strength.
    const auto [centre, corner] = drawOverGround(additive, chunk, 1.0f, 0.2f);
    EXPECT_NEAR(centre.x, 0.2f, 2.0f / 255.0f);
    EXPECT_NEAR(corner.x, 0.2f, 2.0f / 255.0f);
}

// Checks the blend in both directions with the same decal colour. Blue is 0 in that colour, so the
// blue channel shows that a zero component leaves the ground alone.
TEST_F(TerrainDecalTechniquesTest, AdditiveAndSubtractiveDecalsChangeTheGroundByTheirFadedColour) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    AbstractTerrain::current_terrain_ = nullptr;
    TerrainDecalAdditiveTechnique additive;
    TerrainDecalSubtractiveTechnique subtractive;
    loaded(additive);
    loaded(subtractive);
    const float fade = 0.5f;
    // Red becomes 0.2 + 0.5 x 0.6 = 0.5 and green 0.3. The dark ground leaves room to add, so the
    // target's upper limit does not hide an error.
    const auto [lighter, outside] = drawOverGround(additive, quadDecal(0.6f, 0.2f, 0.0f, 1.0f), fade, 0.2f);
    EXPECT_NEAR(lighter.x, 0.2f + 0.5f * 0.6f, 3.0f / 255.0f);
    EXPECT_NEAR(lighter.y, 0.2f + 0.5f * 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(lighter.z, 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(outside.x, 0.2f, 2.0f / 255.0f);
    // The ground is bright this time, so that subtracting stays above zero: red falls to 0.8 - 0.3
    // = 0.5 and green to 0.7.
    const auto [darker, untouched] = drawOverGround(subtractive, quadDecal(0.6f, 0.2f, 0.0f, 1.0f), fade, 0.8f);
    EXPECT_NEAR(darker.x, 0.8f - 0.5f * 0.6f, 3.0f / 255.0f);
    EXPECT_NEAR(darker.y, 0.8f - 0.5f * 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(darker.z, 0.8f, 3.0f / 255.0f);
    EXPECT_NEAR(untouched.x, 0.8f, 2.0f / 255.0f);
    AbstractTerrain::current_terrain_ = saved;
}

// Writes its light values out in full and compares with the product of albedo and light. The
// expected centre is (0.6, 0.3, 0.15), from the albedo times 0.75.
TEST_F(TerrainDecalTechniquesTest, TheStandardDecalIsLitBySunAndAmbientOnAFlatNormal) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    AbstractTerrain::current_terrain_ = nullptr;
    TerrainDecalStandardTechnique standard;
    loaded(standard);
    ASSERT_TRUE(standard.getLightColor());
    standard.getLightColor()->set(Point3D(0.5f, 0.5f, 0.5f));
    standard.getAmbientLightColor()->set(Point3D(0.25f, 0.25f, 0.25f));
    standard.getDirFromLight()->set(Point3D(0, 1, 0));
    GeoChunk* chunk = quadDecal(0.8f, 0.4f, 0.2f, 1.0f);
    // A normal texture that leaves the ground's normal as it is.
    textures_.push_back(ref_ptr<ManagedTexture2>(
        new ManagedTexture2(ref_ptr<Texture>(filled("flat normal", 0.5f, 0.5f, 1.0f, 1.0f)->getTexture(0).get()))));
    // May follow quadDecal, because the chunk's parameters are only fetched when drawOverGround
    // runs.
    decal_->setTexture(1, textures_.back());
    const auto [lit, outside] = drawOverGround(standard, chunk, 1.0f, 0.0f);
    // Straight down on the flat decal: albedo x (sun + ambient).
    EXPECT_NEAR(lit.x, 0.8f * 0.75f, 4.0f / 255.0f);
    EXPECT_NEAR(lit.y, 0.4f * 0.75f, 4.0f / 255.0f);
    EXPECT_NEAR(lit.z, 0.2f * 0.75f, 4.0f / 255.0f);
    // The ground is black here, so the sum of the three channels shows whether light has spilled
    // beyond the decal.
    EXPECT_LT(outside.x + outside.y + outside.z, 3.0f / 255.0f);
    AbstractTerrain::current_terrain_ = saved;
}

// The device keeps no copy of its states for the program, yet the states a kind's pass sets (a reversed blend, a
// minimum blend, no colour writes) end with its pass: a lit decal drawn next shows its texture's lit colour.
TEST_F(TerrainDecalTechniquesTest, ALitDecalAfterAnyOtherKindShowsItsColourNotBlack) {
    // For each earlier kind the test draws that kind first and a lit decal after it, once with the
    // standard technique and once with snow, and checks that the second drawing is not affected.
    if (!gl_) GTEST_SKIP() << "no GPU device";
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    AbstractTerrain::current_terrain_ = nullptr;
    TerrainDecalSubtractiveTechnique subtractive;
    TerrainDecalCullTechnique cull;
    // The flags choose the variant that keeps the lower of two heights, which brings the minimum
    // blend into the comparison.
    TerrainDecalHFTechnique lowest(true, false, true, TS_STAGE_7);
    TerrainDecalAdditiveTechnique additive;
    TerrainDecalStandardTechnique standard;
    TerrainDecalSnowTechnique snow;
    struct Case {
        const char* name;
        // Points at a technique declared above, which therefore has to outlive the table.
        AbstractTerrainDecalTechnique* before;
    } cases[] = {{"subtractive", &subtractive}, {"cull", &cull}, {"height minimum", &lowest}, {"additive", &additive}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loaded(*c.before);
        loaded(standard);
        // The result is dropped: this drawing is made only for the device states that its pass
        // sets.
        drawOverGround(*c.before, quadDecal(0.6f, 0.2f, 0.0f, 1.0f), 1.0f, 0.8f);
        // Expected at the centre is 0.8 x 0.75 = 0.6 in red over a ground of 0.1, so neither a
        // black decal nor one that was not drawn can pass.
        const auto [lit, outside] = drawOverGround(standard, litFlatQuad(standard, 0.8f, 0.4f, 0.2f), 1.0f, 0.1f);
        // Straight down on the flat decal: albedo x (sun + ambient), whatever the kind before it set.
        EXPECT_NEAR(lit.x, 0.8f * 0.75f, 4.0f / 255.0f);
        EXPECT_NEAR(lit.y, 0.4f * 0.75f, 4.0f / 255.0f);
        EXPECT_NEAR(lit.z, 0.2f * 0.75f, 4.0f / 255.0f);
        // A ground that keeps its 0.1 shows that the lit decal wrote nothing outside its own quad.
        EXPECT_NEAR(outside.x, 0.1f, 2.0f / 255.0f) << "the ground beside it is written too";
        // Snow, over a lit ground, is bright after it as well.
        loaded(snow);
        // The earlier kind is drawn once more because the standard decal has run in between and
        // would otherwise be the pass that snow follows.
        drawOverGround(*c.before, quadDecal(0.6f, 0.2f, 0.0f, 1.0f), 1.0f, 0.8f);
        snow.getLightColor()->set(Point3D(0.5f, 0.5f, 0.5f));
        snow.getAmbientLightColor()->set(Point3D(0.25f, 0.25f, 0.25f));
        const auto [white, beside] = drawOverGround(snow, quadDecal(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0.1f);
        // Only a lower bound, in red and blue: the check is that snow stays bright, not which
        // exact colour it takes. The ground of 0.1 alone would fail it.
        EXPECT_GT(white.x, 0.5f);
        EXPECT_GT(white.z, 0.5f);
        EXPECT_NEAR(beside.x, 0.1f, 2.0f / 255.0f);
    }
    AbstractTerrain::current_terrain_ = saved;
}

// Initialises the same effect type at two quality levels and compares what each then offers. It
// looks at keys and stages only and needs no device.
TEST_F(TerrainDecalTechniquesTest, TheWaterEffectChoosesItsTechniqueByQuality) {
    TerrainDecalWaterEffect low, medium;
    low.Init(QS_LOW);
    medium.Init(QS_MEDIUM);
    ASSERT_NE(low.getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    EXPECT_EQ(low.getSupportedTechnique(Effect::TT_FORWARD)->getRegisteredName(), "TerrainDecalWaterLowTechnique");
    // The low form has nothing for the deferred pass, whereas the medium one returns a single
    // technique for both passes.
    EXPECT_EQ(low.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
    ASSERT_NE(medium.getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    EXPECT_EQ(medium.getSupportedTechnique(Effect::TT_FORWARD)->getRegisteredName(), "TerrainDecalWaterTechnique");
    EXPECT_EQ(medium.getSupportedTechnique(Effect::TT_DEFERRED), medium.getSupportedTechnique(Effect::TT_FORWARD));
    EXPECT_EQ(medium.getSupportedTechnique(Effect::TT_FORWARD)->getTechniqueStage(), TS_POSTFOG);
    EXPECT_EQ(low.getSupportedTechnique(Effect::TT_FORWARD)->getTechniqueStage(), TS_STAGE_10);
}

// Runs the full and the low water through the same steps by way of their common base. The timer is
// checked first, then the values of a decal with ever more of them set, and last the reset by
// Init.
TEST_F(TerrainDecalTechniquesTest, TheWaterTimerStepsEachPassAndUnsetValuesAreNone) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "water" : "low water");
        std::unique_ptr<TerrainDecalWaterTechniqueBase> water;
        if (full) {
            water = std::make_unique<TerrainDecalWaterTechnique>();
        } else {
            water = std::make_unique<TerrainDecalWaterLowTechnique>();
        }
        water->Init();
        ASSERT_TRUE(water->getShader());
        ASSERT_TRUE(water->getWaterColor1());
        // Checked before the first pass, because each pass moves the timer on.
        EXPECT_FLOAT_EQ(water->getTimer(), TerrainDecalWaterTechniqueBase::kTimerStart);
        water->Begin();
        water->End();
        water->Begin();
        water->End();
        // Two passes have added 0.1 each to a start of -512, giving -511.8. The timer advances by
        // passes and not by elapsed time, so the value is exact apart from rounding.
        EXPECT_NEAR(water->getTimer(), -512.0f + 0.2f, 1e-4f);
        // The third depth parameter is the timer divided by 512: -511.8 / 512 is about -0.9996, so
        // it starts from -1.
        EXPECT_NEAR(water->getDepthParams().z, (-512.0f + 0.2f) / 512.0f, 1e-6f);
        EXPECT_FLOAT_EQ(water->getDepthParams().x, 0.1f);
        EXPECT_FLOAT_EQ(water->getDepthParams().y, 1000.0f);
        EffectParams params;
        // Only this scale is set at first, which makes both scales read 0.75. The depth scale
        // parts from it once FLOAT_PARAM_3 is given below.
        params.Set(P::FLOAT_PARAM_2, 0.75f);
        water->FillBuffer(nullptr, params);
        // Not the defaults of the variables: unset colours are none, an unset depth scale is the timer scale.
        terrainDecalTechniquesExpectPoint(water->getWaterColor1()->get(), Point3D(0, 0, 0));
        terrainDecalTechniquesExpectPoint(water->getWaterColor2()->get(), Point3D(0, 0, 0));
        EXPECT_FLOAT_EQ(*water->getWaterDepthScale()->get(), 0.75f);
        EXPECT_FLOAT_EQ(*water->getTimerScale()->get(), 0.75f);
        params.Set(P::FLOAT_PARAM_3, 2.0f);
        params.Set(P::POINT3D_PARAM_2, Point3D(0.1f, 0.2f, 0.3f));
        // The set still holds the earlier 0.75, so this fill shows that the depth scale's own
        // value of 2 wins over the fallback.
        water->FillBuffer(nullptr, params);
        EXPECT_FLOAT_EQ(*water->getWaterDepthScale()->get(), 2.0f);
        terrainDecalTechniquesExpectPoint(water->getWaterColor2()->get(), Point3D(0.1f, 0.2f, 0.3f));
        // An unset timer scale leaves the water still rather than at the largest float.
        water->FillBuffer(nullptr, EffectParams());
        EXPECT_FLOAT_EQ(*water->getTimerScale()->get(), 0.0f);
        // A second Init on the same object must start the timer anew, not carry on from where the
        // passes left it.
        water->Init();
        EXPECT_FLOAT_EQ(water->getTimer(), TerrainDecalWaterTechniqueBase::kTimerStart);
    }
}

// Asks three effects for their deferred techniques in the deferred pipeline, then changes the
// render mode and checks that such a technique is neither supported nor created.
TEST_F(DeferredDecalTechniquesTest, TheDeferredKindsAreOfferedOnlyInTheDeferredPipeline) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalEmissiveEffect emissive;
    TerrainDecalIceEffect ice;
    emissive.Init(QS_MEDIUM);
    ice.Init(QS_MEDIUM);
    Technique* glow = emissive.getSupportedTechnique(Effect::TT_DEFERRED);
    Technique* reflection = ice.getSupportedTechnique(Effect::TT_DEFERRED);
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(reflection, nullptr);
    EXPECT_EQ(glow->getRegisteredName(), "TerrainDecalEmissiveDeferredTechnique");
    EXPECT_EQ(reflection->getRegisteredName(), "TerrainDecalEmissiveReflectionDeferredTechnique");
    EXPECT_EQ(glow->getTechniqueStage(), TS_STAGE_9);
    TerrainDecalStandardEffect standard;
    standard.Init(QS_MEDIUM);
    ASSERT_NE(standard.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
    EXPECT_EQ(standard.getSupportedTechnique(Effect::TT_DEFERRED)->getRegisteredName(),
              "TerrainDecalStandardDeferredTechnique");
    // Comes last, as the mode holds for the rest of the test and the checks above need the
    // deferred one.
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    EXPECT_FALSE(TerrainDecalStandardDeferredTechnique().IsSupportedByHardware());
    // Asking for an unsupported technique returns null, and the lookup below shows that nothing
    // was stored under the key either, so a later request does not find a half-made entry.
    EXPECT_EQ(asset_shader::getOrCreateTechnique<TerrainDecalStandardDeferredTechnique>("a deferred decal key"),
              nullptr);
    EXPECT_EQ(gfx::GetTechnique("a deferred decal key"), nullptr);
}

// Loads the deferred kinds directly and not through their effects. Three of them take their stage
// from the constructor, so the test can choose it.
TEST_F(DeferredDecalTechniquesTest, EveryKindLoadsItsShaderTechnique) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalStandardDeferredTechnique standard;
    // The same class serves more than one stage, so the stage is an argument and has to come back
    // unchanged from getTechniqueStage.
    TerrainDecalNormalDeferredTechnique normal(TS_STAGE_4);
    TerrainDecalNormalOnAssetDeferredTechnique onAsset(TS_STAGE_9);
    TerrainDecalTrailDeferredTechnique trail(TS_STAGE_4);
    TerrainDecalEmissiveDeferredTechnique emissive;
    TerrainDecalEmissiveReflectionDeferredTechnique reflection;
    loaded(standard);
    loaded(normal);
    loaded(onAsset);
    loaded(trail);
    loaded(emissive);
    loaded(reflection);
    EXPECT_EQ(normal.getTechniqueStage(), TS_STAGE_4);
    EXPECT_EQ(onAsset.getTechniqueStage(), TS_STAGE_9);
    ASSERT_TRUE(standard.getViewMatrix() && standard.getEyePos());
    terrainDecalTechniquesExpectPoint(standard.getTangentVec()->get(), Point3D(0, 1, 0));
    // No decal has been filled in yet, so this is the strength that the technique starts with.
    EXPECT_FLOAT_EQ(*standard.getAlphaFade()->get(), 1.0f);
    // The projection is switched on by a cache pass and must go off again in the deferred pass
    // after it. Testing in this order catches a flag that is only ever set.
    Effect::setEffectType(Effect::TT_TERRAIN_CACHE_1);
    standard.Begin();
    standard.End();
    EXPECT_TRUE(*standard.getDecalProjection()->get());
    Effect::setEffectType(Effect::TT_DEFERRED);
    standard.Begin();
    standard.End();
    EXPECT_FALSE(*standard.getDecalProjection()->get());
    // The eye is handed over as a point with w = 1, so a matrix applied to it also applies its
    // translation.
    EXPECT_FLOAT_EQ(standard.getEyePos()->get()->w, 1.0f);
}

// The deferred pipeline's forward passes draw the forward kinds from the deferred decal file.
TEST_F(DeferredDecalTechniquesTest, TheForwardKindsLoadInTheDeferredPipelineToo) {
    // Checks only that the shaders load and from which file; nothing is drawn.
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalStandardTechnique standard;
    TerrainDecalSnowTechnique snow;
    TerrainDecalAdditiveTechnique additive;
    TerrainDecalSubtractiveTechnique subtractive;
    TerrainDecalEmissiveTechnique emissive;
    TerrainDecalBumpTechnique bump;
    TerrainDecalNormalTrailTechnique trail;
    TerrainDecalIceTechnique ice;
    TerrainDecalCullTechnique cull;
    TerrainDecalWaterTechnique water;
    TerrainDecalWaterLowTechnique lowWater;
    TerrainDecalDiffuseNormalTerrainToneTechnique tone;
    TerrainDecalDiffuseNormalTrailTechnique diffuseTrail;
    TerrainDecalHFTechnique height(true, false, true, TS_STAGE_4);
    TerrainDecalAddHFVectorTechnique vector;
    TerrainDecalTrailHFTechnique trailHeight;
    TerrainDecalRopeTechnique rope;
    TerrainDecalTrailBeamTexturedTechnique beam;
    TerrainDecalEmissiveFluidTechnique fluid;
    TerrainDecalRefractionTechnique refraction(true);
    // All of these share one base class, water and height kinds included, so a single loop can
    // initialise and check them.
    for (AbstractTerrainDecalTechnique* t : std::initializer_list<AbstractTerrainDecalTechnique*>{
             &standard, &snow,        &additive, &subtractive, &emissive, &bump,         &trail,
             &ice,      &cull,        &water,    &lowWater,    &tone,     &diffuseTrail, &height,
             &vector,   &trailHeight, &rope,     &beam,        &fluid,    &refraction}) {
        t->Init();
        // Fatal, because the next check reads the shader's file name through this pointer.
        ASSERT_TRUE(t->getShader());
        // The slash before the name matters: without it a longer file name that merely ends in the
        // same letters would match too.
        EXPECT_TRUE(t->getShader()->getEffectFile().ends_with(
            std::string("/") + AbstractTerrainDecalTechnique::kDeferredEffectFile + ".hlsl_fx"))
            << t->getShader()->getEffectFile();
    }
}

// A dynamic decal fades over the second half of its life and far decals fade with distance; the deferred kinds
// take each decal's fade as the forward kinds do, and never carry one decal's over to the next.
TEST_F(DeferredDecalTechniquesTest, EachDecalDrawsWithItsOwnFade) {
    // Goes through three deferred kinds, filling each with a faded decal twice and then with an
    // unset one.
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalStandardDeferredTechnique standard;
    TerrainDecalNormalDeferredTechnique normal(TS_STAGE_9);
    TerrainDecalEmissiveReflectionDeferredTechnique reflection;
    AbstractTerrainDecalDeferredTechnique* kinds[] = {&standard, &normal, &reflection};
    for (AbstractTerrainDecalDeferredTechnique* kind : kinds) {
        loaded(*kind);
        ASSERT_NE(kind->getAlphaFade(), nullptr);
        EffectParams faded;
        faded.Set(P::FLOAT_PARAM_4, 0.25f);
        kind->FillBuffer(nullptr, faded);
        EXPECT_FLOAT_EQ(*kind->getAlphaFade()->get(), 0.25f);
        // The same input a second time: a fade multiplied into the stored one would give 0.25 x
        // 0.25 = 0.0625.
        kind->FillBuffer(nullptr, faded);
        EXPECT_FLOAT_EQ(*kind->getAlphaFade()->get(), 0.25f) << "not accumulated";
        // Follows the faded decal on purpose, so that a value left standing at 0.25 would be seen.
        kind->FillBuffer(nullptr, EffectParams());
        EXPECT_FLOAT_EQ(*kind->getAlphaFade()->get(), 1.0f) << "an unset fade draws at full strength";
    }
}

// Looks first at a decal that has only a colour texture, then adds the specular map, a tone and
// one scale to the same parameter set.
TEST_F(DeferredDecalTechniquesTest, UnsetValuesAndTheSpecularStandIn) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalNormalDeferredTechnique normal(TS_STAGE_9);
    TerrainDecalEmissiveReflectionDeferredTechnique reflection;
    loaded(normal);
    loaded(reflection);
    ASSERT_TRUE(normal.getMaterialParams() && reflection.getMaterialParams());
    EffectParams params;
    const ref_ptr<ManagedTexture2> colour = plainTexture("colour", 0.5f, 0.2f, 0.1f);
    // The parameters get a raw pointer; the local reference and textures_ keep the texture alive.
    params.Set(P::TEXTURE_PARAM_0, colour.get());
    normal.FillBuffer(nullptr, params);
    reflection.FillBuffer(nullptr, params);
    // With no scales set, the normal decal ends on 16 and the reflection on 1, so the two kinds do
    // not share one set of defaults.
    terrainDecalTechniquesExpectPoint(normal.getMaterialParams()->get(), Point3D(1, 1, 16));
    terrainDecalTechniquesExpectPoint(normal.getColorTone0()->get(), Point3D(1, 1, 1));
    terrainDecalTechniquesExpectPoint(reflection.getMaterialParams()->get(), Point3D(1, 1, 1));
    // Without a specular map the colour texture is bound for it too.
    ASSERT_TRUE(normal.getColorStage() && normal.getSpecularStage());
    EXPECT_EQ(normal.getSpecularStage()->getTexture().get(), normal.getColorStage()->getTexture().get());
    // Needed beside the equality above, which would also hold if both stages were empty.
    EXPECT_NE(normal.getSpecularStage()->getTexture().get(), nullptr);
    const ref_ptr<ManagedTexture2> specular = plainTexture("specular", 1.0f, 1.0f, 1.0f);
    params.Set(P::TEXTURE_PARAM_2, specular.get());
    params.Set(P::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.5f, 0.25f, 1.0f));
    params.Set(P::FLOAT_PARAM_2, 2.0f);
    normal.FillBuffer(nullptr, params);
    // With a specular map of its own, the stage must stop sharing the colour texture.
    EXPECT_NE(normal.getSpecularStage()->getTexture().get(), normal.getColorStage()->getTexture().get());
    terrainDecalTechniquesExpectPoint(normal.getColorTone0()->get(), Point3D(0.5f, 0.25f, 1.0f));
    // Only the first scale was set. The second keeps its default of 1 and the third stays 16.
    terrainDecalTechniquesExpectPoint(normal.getMaterialParams()->get(), Point3D(2, 1, 16));
}

// A terrain that hands out render materials, a material map and a normal map, as the tone and fluid decals read.
class DecalGroundTerrain : public AbstractTerrain {
public:
    // Supplies the entity boilerplate for this class under its own name, so that it can be created
    // as a concrete terrain.
    ENTITY_TYPE_OPERATIONS(DecalGroundTerrain)
    void Init(const char*) override {}
    // Does nothing: the decals only read from this terrain and the tests never draw it.
    void Render() override {}
    // Loads nothing and reports failure; the tests fill in the materials and maps by hand.
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    // An index below zero or past the end gives an empty reference, so a caller that asks for more
    // materials than exist must check what it gets.
    ref_ptr<TerrainRenderMaterial> getMaterial(int n) const override {
        return n >= 0 && n < static_cast<int>(materials_.size()) ? materials_[n] : ref_ptr<TerrainRenderMaterial>();
    }
    // Returns a borrowed pointer, null while no map is assigned. The tone decal skips its colour
    // update in that case.
    ManagedTexture2* getMaterialMap() const override { return material_map_.get(); }
    ref_ptr<Texture> getNormalMap() const override { return normal_map_; }

    // Appends a material whose index is the number already present, so indices match positions in
    // the list. The colour and mult meet again in the tone decal's slots, which hold their
    // product: 0.1 x 2 = 0.2.
    void addMaterial(float r, float g, float b, float mult, float slope, float slopeScale) {
        ref_ptr<TerrainRenderMaterial> m(new TerrainRenderMaterial({}, static_cast<int>(materials_.size()), slope, 1, 1,
                                                                   1, mult, 1, 1, slopeScale, r, g, b, 1));
        materials_.push_back(m);
    }
    // Public so that tests can shorten the list or recolour a material between two passes.
    std::vector<ref_ptr<TerrainRenderMaterial>> materials_;
    // May be left null or cleared in mid-test, which turns the tone decal's update off.
    ref_ptr<ManagedTexture2> material_map_;
    // Read by the fluid decal, which derives its texture resolution from the map's size.
    ref_ptr<Texture> normal_map_;
};

// Restores the current terrain on every exit path.
struct CurrentTerrain {
    // Saves the present terrain before replacing it. Null is accepted and means drawing without a
    // terrain. The object does not own the terrain, so it is declared after the terrain's
    // reference and is therefore destroyed before it.
    explicit CurrentTerrain(AbstractTerrain* terrain) : saved_(AbstractTerrain::current_terrain_) {
        AbstractTerrain::current_terrain_ = terrain;
    }
    // Runs on a failed assertion or a skip too, since both simply return from the test body.
    ~CurrentTerrain() { AbstractTerrain::current_terrain_ = saved_; }
    // The terrain in force when this object was made; possibly null, and put back as such.
    AbstractTerrain* saved_;
};

// Each new effect's technique per pass (forward, colour cache, height cache, deferred, cull), outside the
// deferred pipeline; null where it offers none.
struct EffectTable {
    // The expected effect name, also used to label failures.
    const char* name;
    // Makes a new effect for the row through the same function template as the shorter table.
    std::unique_ptr<Effect> (*make)();
    // Five registry keys in the order of the types array in the test that reads them: changing one
    // order without the other would compare keys with the wrong pass.
    const char* rows[5];
};

// Works like the shorter table's test, with the height cache and the cull pass added. Only keys
// and pointers are compared, so no device is needed.
TEST_F(TerrainDecalTechniquesTest, EveryDecalEffectOffersItsTableOutsideTheDeferredPipeline) {
    using namespace terrain_decal_keys;
    // Shared by several rows: both vector displacement effects look like the plain diffuse-normal
    // decal and differ from it in the height cache alone.
    const char* dn = "TerrainDecalDiffuseNormalTechnique";
    const char* cull = "TerrainDecalCullTechnique";
    // Row numbers are used after the loop: 4 and 6 are the diffuse-normal and tone effects, 16 and
    // 17 the two refractions. New rows belong at the end, or those numbers must move as well.
    const EffectTable tables[] = {
        {"TerrainDecalStandardEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalStandardEffect>,
         {"TerrainDecalStandardTechnique", "TerrainDecalStandardTechnique", kHFPlain, nullptr, cull}},
        {"TerrainDecalBumpEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalBumpEffect>,
         {"TerrainDecalBumpTechnique", "TerrainDecalBumpTechnique", kHFNormalFirst, nullptr, nullptr}},
        {"TerrainDecalBumpMinEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalBumpMinEffect>,
         {"TerrainDecalBumpTechnique", "TerrainDecalBumpTechnique", kHFMin, nullptr, nullptr}},
        {"TerrainDecalNormalTrailEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalNormalTrailEffect>,
         {"TerrainDecalNormalTrailTechnique", "TerrainDecalNormalTrailTechnique", "TerrainDecalTrailHFTechnique",
          nullptr, nullptr}},
        {"TerrainDecalDiffuseNormalEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalDiffuseNormalEffect>,
         {dn, dn, kHFMask, nullptr, cull}},
        {"TerrainDecalDiffuseNormalOnAssetEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalDiffuseNormalOnAssetEffect>,
         {"TerrainDecalDiffuseNormalOnAssetTechnique", nullptr, nullptr, nullptr, cull}},
        {"TerrainDecalDiffuseNormalTerrainToneEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalDiffuseNormalTerrainToneEffect>,
         {"TerrainDecalDiffuseNormalTerrainToneTechnique", "TerrainDecalDiffuseNormalTerrainToneTechnique", kHFMask,
          nullptr, cull}},
        {"TerrainDecalNormalSubtractiveEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalNormalSubtractiveEffect>,
         {"TerrainDecalNormalSubtractiveTechnique", "TerrainDecalNormalSubtractiveTechnique", nullptr, nullptr,
          nullptr}},
        {"TerrainDecalVectorDisplacementEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalVectorDisplacementEffect>,
         {dn, dn, "TerrainDecalHFVectorTechnique", nullptr, cull}},
        {"TerrainDecalAddVectorDisplacementEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalAddVectorDisplacementEffect>,
         {dn, dn, "TerrainDecalAddHFVectorTechnique", nullptr, cull}},
        {"TerrainDecalDiffuseNormalTrailEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalDiffuseNormalTrailEffect>,
         {"TerrainDecalDiffuseNormalTrailTechnique", "TerrainDecalNormalTrailTechnique", "TerrainDecalTrailHFTechnique",
          nullptr, nullptr}},
        {"TerrainDecalRopeEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalRopeEffect>,
         {"TerrainDecalRopeTechnique", "TerrainDecalRopeTechnique", nullptr, "TerrainDecalRopeTechnique", nullptr}},
        {"TerrainDecalTrailBeamEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalTrailBeamEffect>,
         {"TerrainDecalTrailBeamTechnique", "TerrainDecalTrailBeamTechnique", nullptr, "TerrainDecalTrailBeamTechnique",
          nullptr}},
        {"TerrainDecalTrailBeamTexturedEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalTrailBeamTexturedEffect>,
         {"TerrainDecalTrailBeamTexturedTechnique", "TerrainDecalTrailBeamTexturedTechnique", nullptr,
          "TerrainDecalTrailBeamTexturedTechnique", nullptr}},
        {"TerrainDecalTrailBeamColorVarianceEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalTrailBeamColorVarianceEffect>,
         {"TerrainDecalTrailBeamColorVarianceTechnique", "TerrainDecalTrailBeamColorVarianceTechnique", nullptr,
          "TerrainDecalTrailBeamColorVarianceTechnique", nullptr}},
        {"TerrainDecalEmissiveFluidEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalEmissiveFluidEffect>,
         {"TerrainDecalEmissiveFluidTechnique", nullptr, nullptr, nullptr, nullptr}},
        {"TerrainDecalRefractionEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalRefractionEffect>,
         {kRefraction, nullptr, nullptr, nullptr, nullptr}},
        {"TerrainDecalRefractionDisplacementEffect",
         terrainDecalTechniquesMakeEffect<TerrainDecalRefractionDisplacementEffect>,
         {kRefraction, nullptr, nullptr, nullptr, nullptr}},
    };
    // Gives the columns of the table their meaning, so entry i here has to match rows[i].
    const Effect::TechniqueType types[] = {Effect::TT_FORWARD, Effect::TT_TERRAIN_CACHE_0, Effect::TT_TERRAIN_CACHE_1,
                                           Effect::TT_DEFERRED, Effect::TT_TERRAIN_DECAL};
    std::vector<std::unique_ptr<Effect>> effects;
    for (const EffectTable& table : tables) {
        SCOPED_TRACE(table.name);
        effects.push_back(table.make());
        Effect& effect = *effects.back();
        effect.Init(QS_MEDIUM);
        EXPECT_STREQ(effect.GetName(), table.name);
        EXPECT_EQ(effect.GetEffectComponentMask(), TerrainDecalEffect::kComponents);
        for (int i = 0; i < 5; ++i) {
            Technique* offered = effect.getSupportedTechnique(types[i]);
            // A null entry demands that nothing is offered; the checks below it would dereference
            // the missing technique.
            if (!table.rows[i]) {
                EXPECT_EQ(offered, nullptr) << "type " << types[i];
                continue;
            }
            ASSERT_NE(offered, nullptr) << "type " << types[i];
            EXPECT_EQ(offered->getRegisteredName(), table.rows[i]) << "type " << types[i];
            // The registry must hand out the very object that the effect returned, not a second
            // one with the same name.
            EXPECT_EQ(offered, gfx::GetTechnique(table.rows[i]));
        }
    }
    // One key, one instance: the masked heights of the diffuse-normal and tone decals, both refractions.
    EXPECT_EQ(effects[4]->getSupportedTechnique(Effect::TT_TERRAIN_CACHE_1),
              effects[6]->getSupportedTechnique(Effect::TT_TERRAIN_CACHE_1));
    // Both refraction effects give the same key outside the deferred pipeline, so one object
    // serves them both.
    EXPECT_EQ(effects[16]->getSupportedTechnique(Effect::TT_FORWARD),
              effects[17]->getSupportedTechnique(Effect::TT_FORWARD));
    // None of the effects initialised above may have left a deferred technique in the registry
    // while the forward mode is on.
    EXPECT_EQ(gfx::GetTechnique("TerrainDecalNormalDeferredTechnique(TS_STAGE_4)"), nullptr);
}

// Asks three effects of the normal family for techniques and compares key and stage. The asset
// variant keeps the later stage 9, while the others move to stage 4.
TEST_F(DeferredDecalTechniquesTest, TheNormalFamilysDeferredTechniquesTakeTheEarlyStageWithoutTheBatchTerrain) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // A precondition, not a result: the early stage below is what the effects pick while the batch
    // terrain is off, so with it on the rows would not apply.
    ASSERT_FALSE(terrainBatchPathEnabled());
    TerrainDecalDiffuseNormalEffect normal;
    TerrainDecalDiffuseNormalTrailEffect trail;
    TerrainDecalDiffuseNormalOnAssetEffect onAsset;
    normal.Init(QS_MEDIUM);
    trail.Init(QS_MEDIUM);
    onAsset.Init(QS_MEDIUM);
    // The requests are made while this array is filled, so the effects must have been initialised
    // before it.
    const struct {
        Technique* technique;
        const char* key;
        TechniqueStage stage;
    } rows[] = {
        {normal.getSupportedTechnique(Effect::TT_TERRAIN_CACHE_0), terrain_decal_keys::kNormalDeferredEarly,
         TS_STAGE_4},
        {normal.getSupportedTechnique(Effect::TT_DEFERRED), terrain_decal_keys::kNormalDeferredEarly, TS_STAGE_4},
        {trail.getSupportedTechnique(Effect::TT_TERRAIN_CACHE_0), terrain_decal_keys::kTrailDeferredEarly, TS_STAGE_4},
        {onAsset.getSupportedTechnique(Effect::TT_DEFERRED), terrain_decal_keys::kNormalOnAssetDeferred, TS_STAGE_9},
    };
    for (const auto& row : rows) {
        // The key is added to the message because a null technique could not name itself.
        ASSERT_NE(row.technique, nullptr) << row.key;
        EXPECT_EQ(row.technique->getRegisteredName(), row.key);
        EXPECT_EQ(row.technique->getTechniqueStage(), row.stage) << row.key;
    }
    // The trail has a deferred technique for the colour cache, but for the deferred pass itself it
    // offers none.
    EXPECT_EQ(trail.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
}

// Loads each kind and compares the shader technique it picked, its stage, priority and support.
// Afterwards it checks which optional shader variables the kinds have.
TEST_F(TerrainDecalTechniquesTest, TheNewKindsHaveTheirStagesAndShaderTechniques) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalDiffuseNormalTechnique dn;
    TerrainDecalDiffuseNormalOnAssetTechnique onAsset;
    TerrainDecalNormalSubtractiveTechnique subtractive;
    TerrainDecalDiffuseNormalTrailTechnique trail;
    TerrainDecalDiffuseNormalTerrainToneTechnique tone;
    // Four flag patterns of one class. The rows show that the second flag selects the masked
    // shader and the third the minimum one, while the first flag alone leaves the shader the same.
    TerrainDecalHFTechnique plain(false, false, false, TS_STAGE_4), first(true, false, false, TS_STAGE_4),
        mask(false, true, false, TS_STAGE_4), min(true, false, true, TS_STAGE_4);
    TerrainDecalHFVectorTechnique vector;
    TerrainDecalAddHFVectorTechnique addVector;
    TerrainDecalTrailHFTechnique trailHF;
    TerrainDecalRopeTechnique rope;
    TerrainDecalTrailBeamTechnique beam;
    TerrainDecalTrailBeamColorVarianceTechnique variance;
    TerrainDecalTrailBeamTexturedTechnique textured;
    TerrainDecalEmissiveFluidTechnique fluid;
    // One class with two shader techniques; the flag selects the displacement form.
    TerrainDecalRefractionTechnique refraction(false), displacement(true);
    // Stages are plain numbers here. The height decals built with TS_STAGE_4 are expected at 7.
    const struct {
        AbstractTerrainDecalTechnique* technique;
        const char* shaderTechnique;
        int stage;
    } rows[] = {
        {&dn, "DecalDiffuseNormal", 7},
        {&onAsset, "DecalDiffuseNormalOnAsset", 7},
        {&subtractive, "DecalNormalSubtractive", 7},
        {&trail, "DecalDiffuseNormalTrail", 7},
        {&tone, "DecalDiffuseNormalTerrainColored", 7},
        {&plain, "DecalHF", 7},
        {&first, "DecalHF", 7},
        {&mask, "DecalHFMask", 7},
        {&min, "DecalHFMin", 7},
        {&vector, "DecalHFVector", 7},
        {&addVector, "DecalAddHFVector", 10},
        {&trailHF, "DecalTrailHF", 7},
        {&rope, "DecalRope", 28},
        {&beam, "DecalTrailBeam", 26},
        {&variance, "DecalTrailBeamColorVariance", 28},
        {&textured, "DecalTrailBeamTextured", 27},
        {&fluid, "DecalEmissiveFluid", 27},
        {&refraction, "DecalRefractive", 27},
        {&displacement, "DecalRefractiveDisplacement", 27},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shaderTechnique);
        row.technique->Init();
        // Stops before the name is read through a null shader.
        ASSERT_TRUE(row.technique->getShader());
        EXPECT_EQ(row.technique->getShader()->getTechniqueName(), row.shaderTechnique);
        EXPECT_EQ(row.technique->getTechniqueStage(), row.stage);
        EXPECT_EQ(row.technique->GetPriority(), AbstractTerrainDecalTechnique::kPriority);
        EXPECT_TRUE(row.technique->IsSupportedByHardware());
    }
    // The trail's heights carry no displacement; the refraction only in its displacement form.
    EXPECT_NE(plain.getDisplacementSettings(), nullptr);
    // An accessor returns null where the kind has no such variable, so callers must test it before
    // writing through it.
    EXPECT_EQ(trailHF.getDisplacementSettings(), nullptr);
    EXPECT_EQ(refraction.getDisplacementSettings(), nullptr);
    ASSERT_NE(displacement.getDisplacementSettings(), nullptr);
    // The plain and colour-variance beams read no particles; the rope and the textured beam do.
    EXPECT_EQ(beam.getParticlesStage(), nullptr);
    // Set against the two kinds below, which must have the stage, so an accessor that returned
    // null for every kind would fail as well.
    EXPECT_EQ(variance.getParticlesStage(), nullptr);
    EXPECT_NE(rope.getParticlesStage(), nullptr);
    EXPECT_NE(textured.getParticlesStage(), nullptr);
}

// Fills the decal once with nothing and once with everything, so every checked variable is seen to
// move from its default to the given value.
TEST_F(TerrainDecalTechniquesTest, TheDiffuseNormalDecalTakesItsValuesAndUnsetOnesTheirDefaults) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalDiffuseNormalTechnique dn;
    loaded(dn);
    ASSERT_TRUE(dn.getMaterialParams() && dn.getColorTone0());
    // An unset tone becomes white, which leaves the colour texture as it is when the two are
    // multiplied.
    dn.FillBuffer(nullptr, EffectParams());
    terrainDecalTechniquesExpectPoint(dn.getMaterialParams()->get(), Point3D(1, 1, 16));
    terrainDecalTechniquesExpectPoint(dn.getColorTone0()->get(), Point3D(1, 1, 1));
    EXPECT_FLOAT_EQ(*dn.getAlphaFade()->get(), 1.0f);
    EffectParams params;
    // The values differ from each other and from the defaults, so a parameter that lands in the
    // wrong variable is noticed.
    params.Set(P::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.5f, 0.25f, 0.125f));
    params.Set(P::POINT3D_PARAM_0, Point3D(0, 0, 1));
    params.Set(P::FLOAT_PARAM_2, 3.0f);
    params.Set(P::FLOAT_PARAM_3, 0.5f);
    params.Set(P::FLOAT_PARAM_4, 0.75f);
    dn.FillBuffer(nullptr, params);
    // The two scales fill x and y; the third component has no parameter here and stays 16.
    terrainDecalTechniquesExpectPoint(dn.getMaterialParams()->get(), Point3D(3, 0.5f, 16));
    terrainDecalTechniquesExpectPoint(dn.getColorTone0()->get(), Point3D(0.5f, 0.25f, 0.125f));
    terrainDecalTechniquesExpectPoint(dn.getTangentVec()->get(), Point3D(0, 0, 1));
    EXPECT_FLOAT_EQ(*dn.getAlphaFade()->get(), 0.75f);
    // No render job with a shadow map: the projection is zero, so the shader leaves the decal unshadowed.
    dn.Begin();
    dn.End();
    // All entries of the matrix have to be exactly zero, so the comparison allows no tolerance.
    for (float v : dn.getDetailShadowProjection().m) EXPECT_EQ(v, 0.0f);
}

// Gives the same parameters to two flag variants and to the vector decal and looks at which
// texture ends up in which stage.
TEST_F(TerrainDecalTechniquesTest, HeightDecalsTakeTheirSourcesByFlagAndEachItsOwnFade) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalHFTechnique min(true, false, true, TS_STAGE_4), mask(false, true, false, TS_STAGE_4);
    TerrainDecalHFVectorTechnique vector;
    loaded(min);
    loaded(mask);
    loaded(vector);
    // The two textures differ as objects, which is what the checks compare; their colours are
    // never drawn here.
    const ref_ptr<ManagedTexture2> first = plainTexture("first", 0.2f, 0.2f, 0.2f);
    const ref_ptr<ManagedTexture2> normal = plainTexture("normal", 0.8f, 0.8f, 0.8f);
    EffectParams params;
    params.Set(P::TEXTURE_PARAM_0, first.get());
    params.Set(P::TEXTURE_PARAM_6, normal.get());
    params.Set(P::FLOAT_PARAM_2, 0.5f);
    params.Set(P::POINT3D_PARAM_2, Point3D(0.7f, 0.1f, 2.0f));
    min.FillBuffer(nullptr, params);
    ASSERT_TRUE(min.getNormalStage());
    // The minimum decal's heights come from its first texture.
    EXPECT_EQ(min.getNormalStage()->getTexture().get(), first->requestTexture(0.0f).get());
    terrainDecalTechniquesExpectPoint(min.getDisplacementSettings()->get(), Point3D(0.7f, 0.1f, 2.0f));
    mask.FillBuffer(nullptr, params);
    ASSERT_TRUE(mask.getNormalStage() && mask.getColorStage());
    // The masked form uses both: slot 0 becomes the mask in the colour stage and slot 6 supplies
    // the heights.
    EXPECT_EQ(mask.getColorStage()->getTexture().get(), first->requestTexture(0.0f).get());
    EXPECT_EQ(mask.getNormalStage()->getTexture().get(), normal->requestTexture(0.0f).get());
    // Repeated fills must stay at 0.5. A product carried from decal to decal would halve it each
    // time.
    for (int decal = 0; decal < 3; ++decal) {
        mask.FillBuffer(nullptr, params);
        EXPECT_FLOAT_EQ(*mask.getAlphaFade()->get(), 0.5f) << "decal " << decal;
    }
    mask.FillBuffer(nullptr, EffectParams());
    EXPECT_FLOAT_EQ(*mask.getAlphaFade()->get(), 1.0f);
    // Without its displacement texture the vector decal draws with the stage unbound.
    ASSERT_TRUE(vector.getVectorStage());
    params.Set(P::TEXTURE_PARAM_2, normal.get());
    // Binds a texture first, so that the empty stage below is a real change and not merely its
    // initial state.
    vector.FillBuffer(nullptr, params);
    EXPECT_NE(vector.getVectorStage()->getTexture().get(), nullptr);
    // Setting the parameter to null must clear the stage, or the decal would draw with the texture
    // of the one before it.
    params.Set(P::TEXTURE_PARAM_2, nullptr);
    vector.FillBuffer(nullptr, params);
    EXPECT_EQ(vector.getVectorStage()->getTexture().get(), nullptr);
}

// Runs three passes while the terrain changes in between: eight materials, then two, then no
// material map. The slots' contents after each pass show what was rewritten.
TEST_F(TerrainDecalTechniquesTest, TheToneDecalTakesUpToSixTerrainMaterialColours) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    ref_ptr<DecalGroundTerrain> terrain(new DecalGroundTerrain());
    // Makes this terrain the current one for the test. It is declared after the terrain, so the
    // old pointer is back before the terrain is released.
    const CurrentTerrain current(terrain.get());
    terrain->material_map_ = plainTexture("material map", 1, 0, 0);
    // Two materials more than there are slots. Colours, slopes and slope scales all depend on i,
    // so it can be told which material a value came from.
    for (int i = 0; i < 8; ++i) terrain->addMaterial(0.1f * (i + 1), 0.5f, 1.0f, 2.0f, 0.3f + i, 4.0f + i);
    TerrainDecalDiffuseNormalTerrainToneTechnique tone;
    loaded(tone);
    ASSERT_TRUE(tone.getTerrainMaterialColors() && tone.getMaterialMapStage());
    tone.Begin();
    tone.End();
    for (int i = 0; i < TerrainDecalDiffuseNormalTerrainToneTechnique::kColourSlots; ++i) {
        // A slot holds colour times mult: material 0 gives 0.1 x 2 = 0.2 and material 5 gives 1.2,
        // so values above 1 are kept unclamped. The fourth component is mult itself.
        EXPECT_NEAR(tone.getColourSlot(i).x, 0.2f * (i + 1), 1e-5f) << i;
        EXPECT_FLOAT_EQ(tone.getColourSlot(i).y, 1.0f) << i;
        EXPECT_FLOAT_EQ(tone.getColourSlot(i).w, 2.0f) << i;
    }
    // Slope and slope scale come from the first material alone; the second would give 1.3 and 5.
    EXPECT_FLOAT_EQ(*tone.getTerrainSlope()->get(), 0.3f);
    EXPECT_FLOAT_EQ(*tone.getTerrainSlopeScale()->get(), 4.0f);
    EXPECT_EQ(tone.getTerrainMaterialColors()->get()->count_, 6u);
    EXPECT_NE(tone.getMaterialMapStage()->getTexture().get(), nullptr);
    // Two materials rewrite two slots; the rest keep what they held.
    terrain->materials_.resize(2);
    // Recolours material 0 so that its slot visibly changes, from 0.2 to 1 x 2 = 2, in a pass that
    // sees only two materials.
    terrain->materials_[0]->setMultColor(1, 1, 1);
    tone.Begin();
    tone.End();
    EXPECT_FLOAT_EQ(tone.getColourSlot(0).x, 2.0f);
    // Slot 5 still holds the 1.2 of a material that the terrain no longer has.
    EXPECT_NEAR(tone.getColourSlot(5).x, 1.2f, 1e-5f);
    // Without a material map the tone steps are skipped.
    terrain->material_map_ = nullptr;
    // Black would turn slot 1 to 0 if the pass still copied colours. It has to stay at 0.2 x 2 =
    // 0.4.
    terrain->materials_[1]->setMultColor(0, 0, 0);
    tone.Begin();
    tone.End();
    EXPECT_NEAR(tone.getColourSlot(1).x, 0.4f, 1e-5f);
}

// Checks the time that a beam pass takes over and how a decal's parameters spread over the beam's
// variables.
TEST_F(TerrainDecalTechniquesTest, RopesAndBeamsTakeTheFrameTimeAndTheirBeamValues) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalTrailBeamTechnique beam;
    loaded(beam);
    ASSERT_TRUE(beam.getTimer() && beam.getBeamFading());
    // A marker value: if Begin did not write the timer, 42 would still be there after the pass.
    beam.getTimer()->set(42.0f);
    beam.Begin();
    beam.End();
    const float firstPass = *beam.getTimer()->get();
    beam.Begin();
    beam.End();
    // A second pass in the same frame sees the same time, unlike the water and fluid timers, which
    // step with each pass.
    EXPECT_FLOAT_EQ(*beam.getTimer()->get(), firstPass);
    EXPECT_FLOAT_EQ(firstPass, beam.getTime());
    EXPECT_NE(firstPass, 42.0f);
    EffectParams params;
    // One parameter feeds two variables, the first colour and the tangent, as the checks below
    // show.
    params.Set(P::POINT3D_PARAM_0, Point3D(1, 0.5f, 0));
    params.Set(P::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0, 0.25f, 1));
    params.Set(P::FLOAT_PARAM_2, 0.8f);
    params.Set(P::FLOAT_PARAM_4, 0.6f);
    beam.FillBuffer(nullptr, params);
    terrainDecalTechniquesExpectPoint(beam.getColor0()->get(), Point3D(1, 0.5f, 0));
    terrainDecalTechniquesExpectPoint(beam.getTangentVec()->get(), Point3D(1, 0.5f, 0));
    terrainDecalTechniquesExpectPoint(beam.getColor1()->get(), Point3D(0, 0.25f, 1));
    // The three fading values are FLOAT_PARAM_2, FLOAT_PARAM_3 and FLOAT_PARAM_4. The second is
    // left out here on purpose.
    const Point3D* fading = beam.getBeamFading()->get();
    EXPECT_FLOAT_EQ(fading->x, 0.8f);
    // Unset, the fading's second value reaches the shader as the largest float, which the shader clamps.
    EXPECT_EQ(fading->y, std::numeric_limits<float>::max());
    EXPECT_FLOAT_EQ(fading->z, 0.6f);
    // The fade serves twice, as the third fading value and as the decal's overall strength.
    EXPECT_FLOAT_EQ(*beam.getAlphaFade()->get(), 0.6f);
}

// Uses a terrain with a normal map of known size, runs two passes, then fills decal values with
// and without an emissive scale of their own.
TEST_F(TerrainDecalTechniquesTest, TheFluidStepsItsTimerAndReadsTheTerrainsNormalMapSize) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    ref_ptr<DecalGroundTerrain> terrain(new DecalGroundTerrain());
    const CurrentTerrain current(terrain.get());
    RenderTargetDesc desc("terrain normal map");
    // A wide, flat map: the height of 4 differs so much from the width that confusing the two
    // would show in the resolution.
    desc.width = 512;
    desc.height = 4;
    ref_ptr<AbstractRenderTarget> normalMap = renderer_->createRenderTarget();
    ASSERT_TRUE(normalMap->create(desc));
    // The fixture's list keeps the target, and with it the texture that the terrain refers to, for
    // the rest of the test.
    targets_.push_back(normalMap);
    terrain->normal_map_ = ref_ptr<Texture>(normalMap->getTexture(0).get());
    TerrainDecalEmissiveFluidTechnique fluid;
    loaded(fluid);
    ASSERT_TRUE(fluid.getTerrainTextureResolution());
    fluid.Begin();
    fluid.End();
    fluid.Begin();
    fluid.End();
    // The fluid's timer starts from 0 and gains 0.1 a pass, so it reads 0.2 after two. The water
    // timer has the same step but starts from -512.
    EXPECT_NEAR(fluid.getTimer(), 0.2f, 1e-6f);
    EXPECT_NEAR(fluid.getDepthParams().z, 0.2f / 512.0f, 1e-7f);
    const Point4D* resolution = fluid.getTerrainTextureResolution()->get();
    // For a map 512 wide, x is half the width and y the full width.
    EXPECT_FLOAT_EQ(resolution->x, 256.0f);
    EXPECT_FLOAT_EQ(resolution->y, 512.0f);
    EXPECT_EQ(fluid.getTerrainNormalStage()->getTexture().get(), terrain->normal_map_.get());
    EffectParams params;
    // With only this scale set, the emissive scale falls back on it, so both read 0.4 until
    // FLOAT_PARAM_3 is given.
    params.Set(P::FLOAT_PARAM_2, 0.4f);
    fluid.FillBuffer(nullptr, params);
    EXPECT_FLOAT_EQ(*fluid.getEmissiveScale()->get(), 0.4f);
    EXPECT_FLOAT_EQ(*fluid.getTimerScale()->get(), 0.4f);
    // Unset colours are none, not the variables' white.
    terrainDecalTechniquesExpectPoint(fluid.getEmissiveColor1()->get(), Point3D(0, 0, 0));
    terrainDecalTechniquesExpectPoint(fluid.getEmissiveColor2()->get(), Point3D(0, 0, 0));
    params.Set(P::FLOAT_PARAM_3, 3.0f);
    fluid.FillBuffer(nullptr, params);
    EXPECT_FLOAT_EQ(*fluid.getEmissiveScale()->get(), 3.0f);
}

// Fills the plain and the displacement form with the same parameters, to show that the same point
// parameter means a second colour in one and displacement settings in the other.
TEST_F(TerrainDecalTechniquesTest, TheRefractionSplitsItsSecondColourInItsDisplacementForm) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalRefractionTechnique plain(false), displacement(true);
    loaded(plain);
    loaded(displacement);
    ASSERT_TRUE(plain.getColor2() && displacement.getDisplacementSettings());
    EffectParams params;
    params.Set(P::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.5f, 1.0f, 0.2f));
    params.Set(P::POINT3D_PARAM_2, Point3D(0.3f, 0.4f, 0.9f));
    params.Set(P::FLOAT_PARAM_2, 2.0f);
    plain.FillBuffer(nullptr, params);
    displacement.FillBuffer(nullptr, params);
    terrainDecalTechniquesExpectPoint(plain.getColor2()->get(), Point3D(0.3f, 0.4f, 0.9f));
    terrainDecalTechniquesExpectPoint(displacement.getDisplacementSettings()->get(), Point3D(0.3f, 0.4f, 0.9f));
    // The displacement form has no parameter left for a second colour and takes a tenth of the
    // first: (0.5, 1, 0.2) becomes (0.05, 0.1, 0.02).
    terrainDecalTechniquesExpectPoint(displacement.getColor2()->get(), Point3D(0.05f, 0.1f, 0.02f));
    // The deep scale falls back on the near one.
    EXPECT_FLOAT_EQ(*plain.getDepthScale()->get(), 2.0f);
    EXPECT_FLOAT_EQ(*plain.getDeepDepthScale()->get(), 2.0f);
    // With nothing set, both colours are black and not white, and the depth scale is 1.
    plain.FillBuffer(nullptr, EffectParams());
    terrainDecalTechniquesExpectPoint(plain.getColor1()->get(), Point3D(0, 0, 0));
    terrainDecalTechniquesExpectPoint(plain.getColor2()->get(), Point3D(0, 0, 0));
    EXPECT_FLOAT_EQ(*plain.getDepthScale()->get(), 1.0f);
    plain.Begin();
    plain.End();
    // One pass moves this value from zero to 0.01.
    EXPECT_FLOAT_EQ(plain.getDepthParams().z, 0.01f);
}

// Decals drawn on the GPU device over a ground of one colour; the picture is written when
// TARVISK_DECAL_PICTURE names a file.
TEST_F(TerrainDecalTechniquesTest, DiffuseNormalHeightAndBeamDecalsDrawWhatTheyShould) {
    // Draws three decals one after the other, each into a target of its own with a background that
    // suits the check: black, a stored height, and dark grey.
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const CurrentTerrain current(nullptr);
    TerrainDecalDiffuseNormalTechnique dn;
    TerrainDecalHFTechnique height(false, false, false, TS_STAGE_4);
    TerrainDecalTrailBeamTechnique beam;
    loaded(dn);
    loaded(height);
    loaded(beam);
    ASSERT_TRUE(dn.getLightColor() && height.getDisplacementSettings() && beam.getColor0());
    // The light is set on the diffuse-normal technique only. The height and beam decals reuse this
    // chunk with its textures but need no light.
    GeoChunk* chunk = litFlatQuad(dn, 0.8f, 0.4f, 0.2f);
    // Toned by half in green: albedo x tone x (sun + ambient), no shadow without a render job; the highlight is
    // kept off by a zero specular strength.
    ref_ptr<AbstractRenderTarget> ground = filled("ground", 0, 0, 0, 1);
    // A local set, fetched again from the chunk before each of the three drawings, so the tone and
    // scales of one do not leak into the next.
    EffectParams params = chunk->getEffectParams();
    params.Set(P::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(1.0f, 0.5f, 1.0f));
    params.Set(P::FLOAT_PARAM_3, 0.0f);
    params.Set(P::FLOAT_PARAM_4, 1.0f);
    dn.addDrawCommand(chunk, params);
    execute(dn, ground);
    const Point3D lit = pixel(ground, kSize / 2, kSize / 2);
    EXPECT_NEAR(lit.x, 0.8f * 0.75f, 4.0f / 255.0f);
    // The tone halves green only: 0.4 x 0.5 x 0.75 = 0.15, where it would be 0.3 without the tone.
    // Red stays at 0.6.
    EXPECT_NEAR(lit.y, 0.4f * 0.5f * 0.75f, 4.0f / 255.0f);
    EXPECT_NEAR(lit.z, 0.2f * 0.75f, 4.0f / 255.0f);
    EXPECT_LT(pixel(ground, 1, 1).x, 2.0f / 255.0f);
    // The picture is taken before the other decals are drawn, and reading the pixels does not
    // change the checks.
    writeTerrainPicture("TARVISK_DECAL_PICTURE", kSize, [&](int x, int y) { return pixel(ground, x, y); });
    // A height decal adds its height (the normal texture's red times x plus y) to the cached heights.
    ref_ptr<AbstractRenderTarget> heights = filled("heights", 0.25f, 0.25f, 0.25f, 1);
    params = chunk->getEffectParams();
    // The flat normal texture has 0.5 in red, so the added height is 0.5 x 0.5 + 0.1 = 0.35 and
    // the stored 0.25 becomes 0.6.
    params.Set(P::POINT3D_PARAM_2, Point3D(0.5f, 0.1f, 1.0f));
    // Height decals take their fade from this parameter, as their own test shows; 1 lets the full
    // height through.
    params.Set(P::FLOAT_PARAM_2, 1.0f);
    height.addDrawCommand(chunk, params);
    execute(height, heights);
    EXPECT_NEAR(pixel(heights, kSize / 2, kSize / 2).x, 0.25f + 0.5f * 0.5f + 0.1f, 4.0f / 255.0f);
    EXPECT_NEAR(pixel(heights, 1, 1).x, 0.25f, 2.0f / 255.0f);
    // A beam adds its core colour at full strength.
    ref_ptr<AbstractRenderTarget> dark = filled("dark", 0.1f, 0.1f, 0.1f, 1);
    params = chunk->getEffectParams();
    // Both beam colours are the same, so the result does not depend on how the beam blends from
    // one to the other across its width.
    params.Set(P::POINT3D_PARAM_0, Point3D(0.0f, 0.6f, 0.3f));
    params.Set(P::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.0f, 0.6f, 0.3f));
    params.Set(P::FLOAT_PARAM_2, 1.0f);
    params.Set(P::FLOAT_PARAM_3, 0.0f);
    params.Set(P::FLOAT_PARAM_4, 1.0f);
    beam.addDrawCommand(chunk, params);
    execute(beam, dark);
    const Point3D glow = pixel(dark, kSize / 2, kSize / 2);
    EXPECT_NEAR(glow.x, 0.1f, 3.0f / 255.0f);
    // The beam adds to the ground: 0.1 + 0.6 = 0.7 in green and 0.1 + 0.3 = 0.4 in blue. Red has
    // nothing to add and stays 0.1.
    EXPECT_NEAR(glow.y, 0.7f, 4.0f / 255.0f);
    EXPECT_NEAR(glow.z, 0.4f, 4.0f / 255.0f);
    EXPECT_NEAR(pixel(dark, 1, 1).y, 0.1f, 2.0f / 255.0f);
}

// The refracting decal shows the last screen copy behind it, unbent over a flat normal and untinted where
// nothing lies below it.
TEST_F(TerrainDecalTechniquesTest, TheRefractionShowsTheLastScreenBehindIt) {
    // Puts a one-colour image in place of the last screen copy and draws a white refracting decal
    // on a black ground, so the colour at the centre can only come from that image.
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const CurrentTerrain current(nullptr);
    TerrainDecalRefractionTechnique refraction(false);
    loaded(refraction);
    ASSERT_TRUE(refraction.getColor1());
    // Three different channel values, so swapped channels would be noticed. The local reference
    // keeps the target alive while the static pointer below refers to its texture.
    const ref_ptr<AbstractRenderTarget> screen = filled("last screen", 0.2f, 0.6f, 0.4f, 1);
    // Set before execute, because the pass reads the copy when it draws.
    PostEffectEngine::last_screen_color_ = screen->getTexture(0);
    // A white decal at full alpha, so its own colour texture does not weaken or tint what shows
    // through.
    GeoChunk* chunk = quadDecal(1, 1, 1, 1);
    decal_->setTexture(1, plainTexture("flat normal", 0.5f, 0.5f, 1.0f));
    ref_ptr<AbstractRenderTarget> ground = filled("ground", 0, 0, 0, 1);
    EffectParams params = chunk->getEffectParams();
    params.Set(P::FLOAT_PARAM_4, 1.0f);
    refraction.addDrawCommand(chunk, params);
    execute(refraction, ground);
    const Point3D behind = pixel(ground, kSize / 2, kSize / 2);
    EXPECT_NEAR(behind.x, 0.2f, 4.0f / 255.0f);
    EXPECT_NEAR(behind.y, 0.6f, 4.0f / 255.0f);
    EXPECT_NEAR(behind.z, 0.4f, 4.0f / 255.0f);
    // Green is the strongest channel of the screen image, so it is the one to test for colour
    // beyond the decal's edge.
    EXPECT_LT(pixel(ground, 1, 1).y, 2.0f / 255.0f);
    writeTerrainPicture("TARVISK_REFRACTION_PICTURE", kSize, [&](int x, int y) { return pixel(ground, x, y); });
}

// The tone decal takes the colour of the terrain material its material map selects.
TEST_F(TerrainDecalTechniquesTest, TheToneDecalShowsTheColourOfTheMaterialBeneath) {
    // Draws one lit grey decal on a terrain with a single material and checks that the material's
    // colour is multiplied in.
    if (!gl_) GTEST_SKIP() << "no GPU device";
    ref_ptr<DecalGroundTerrain> terrain(new DecalGroundTerrain());
    // Has to be in force when the technique executes, since the colours are read from the current
    // terrain during the pass.
    const CurrentTerrain current(terrain.get());
    // All of the first material, none of the others.
    terrain->material_map_ = plainTexture("material map", 1, 0, 0, 0);
    // With mult at 1 the slot holds the plain colour (0.5, 1, 0.25), and its three values show up
    // separately in the result.
    terrain->addMaterial(0.5f, 1.0f, 0.25f, 1.0f, 0.3f, 4.0f);
    TerrainDecalDiffuseNormalTerrainToneTechnique tone;
    loaded(tone);
    ASSERT_TRUE(tone.getLightColor() && tone.getTerrainMaterialColors());
    // An equal albedo of 0.8 in all channels, so differences between them come from the terrain's
    // material alone.
    GeoChunk* chunk = litFlatQuad(tone, 0.8f, 0.8f, 0.8f);
    ref_ptr<AbstractRenderTarget> ground = filled("ground", 0, 0, 0, 1);
    EffectParams params = chunk->getEffectParams();
    // Zero specular strength keeps a highlight from being added to the expected product.
    params.Set(P::FLOAT_PARAM_3, 0.0f);
    params.Set(P::FLOAT_PARAM_4, 1.0f);
    tone.addDrawCommand(chunk, params);
    execute(tone, ground);
    // Albedo x the material's colour x (sun + ambient).
    const Point3D toned = pixel(ground, kSize / 2, kSize / 2);
    // Red is 0.8 x 0.5 x 0.75 = 0.3. By the same product green is 0.6 and blue 0.15.
    EXPECT_NEAR(toned.x, 0.8f * 0.5f * 0.75f, 4.0f / 255.0f);
    EXPECT_NEAR(toned.y, 0.8f * 1.0f * 0.75f, 4.0f / 255.0f);
    EXPECT_NEAR(toned.z, 0.8f * 0.25f * 0.75f, 4.0f / 255.0f);
    EXPECT_LT(pixel(ground, 1, 1).y, 2.0f / 255.0f);
}

// The fluid glows in its first colour over the last screen copy, which shows through where it runs thin.
TEST_F(TerrainDecalTechniquesTest, TheFluidGlowsOverTheLastScreen) {
    // Separates the parts by channel: the glow is pure red, the screen copy pure green and the
    // second colour pure blue, so each can be read off by itself.
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const CurrentTerrain current(nullptr);
    TerrainDecalEmissiveFluidTechnique fluid;
    loaded(fluid);
    ASSERT_TRUE(fluid.getEmissiveColor1());
    const ref_ptr<AbstractRenderTarget> screen = filled("last screen", 0, 0.5f, 0, 1);
    PostEffectEngine::last_screen_color_ = screen->getTexture(0);
    GeoChunk* chunk = quadDecal(1, 1, 1, 1);
    // A black second flow switches the second colour off, which is why blue must stay at zero
    // although that colour is full blue.
    const ref_ptr<ManagedTexture2> still = plainTexture("second flow", 0, 0, 0);
    ref_ptr<AbstractRenderTarget> ground = filled("ground", 0, 0, 0, 1);
    EffectParams params = chunk->getEffectParams();
    params.Set(P::TEXTURE_PARAM_2, still.get());
    params.Set(P::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.4f, 0, 0));
    params.Set(P::POINT3D_PARAM_2, Point3D(0, 0, 1));
    // Sets the emissive scale outright, so it does not fall back on another parameter.
    params.Set(P::FLOAT_PARAM_3, 1.0f);
    params.Set(P::FLOAT_PARAM_4, 1.0f);
    fluid.addDrawCommand(chunk, params);
    execute(fluid, ground);
    // Nothing lies below it: the glow (first colour x 1.5 where the first flow is full) takes 0.35 of the pixel.
    const Point3D glow = pixel(ground, kSize / 2, kSize / 2);
    // The glow is 0.4 x 1.5 = 0.6, and 0.35 of it gives 0.21 in red. The remaining 0.65 of the
    // screen's 0.5 gives 0.325 in green.
    EXPECT_NEAR(glow.x, 0.35f * 0.6f, 4.0f / 255.0f);
    EXPECT_NEAR(glow.y, 0.65f * 0.5f, 4.0f / 255.0f);
    EXPECT_NEAR(glow.z, 0.0f, 3.0f / 255.0f);
    EXPECT_LT(pixel(ground, 1, 1).y, 2.0f / 255.0f);
}

}  // namespace
