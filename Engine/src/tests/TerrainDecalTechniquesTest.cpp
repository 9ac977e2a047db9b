// The forward terrain decal techniques and their effects: which shared
// technique each effect offers per pass, the per-pass and per-decal values the
// techniques hand their shaders, and, on the GPU device, a decal of each
// blending kind drawn over a ground of one colour.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/Renderer/ManagedTexture2.h"
#include "Engine/AbstractTerrain.h"
#include "Engine/DecalObject.h"
#include "Engine/gfx/Light.h"
#include "Engine/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Engine/gfx/techniques/decals/BasicDecalTechniques.h"
#include "Engine/gfx/techniques/decals/DeferredDecalTechniques.h"
#include "Engine/gfx/techniques/decals/TerrainDecalEffects.h"
#include "Engine/gfx/techniques/decals/WaterDecalTechniques.h"
#include "Engine/gfx/techniques/terrain/TerrainDecalTechnique.h"
#include "Engine/tests/AssetSpecialFixture.h"

namespace {

using P = EffectParams;

// Holds one quad decal and all textures a test makes, so a test can swap colours and draw again
// without rebuilding geometry. The derived fixture runs the same helpers in the deferred pipeline
// by setting deferred_ in its constructor.
class TerrainDecalTechniquesTest : public AssetSpecialFixture {
protected:
    // The base set-up must come first, since it provides graphics_, which may still be null here.
    // GoogleTest constructs the fixture before calling SetUp, so deferred_ already has its final
    // value when it is read.
    void SetUp() override {
        AssetSpecialFixture::SetUp();
        // The forward decal shaders; the deferred pipeline draws decals with techniques of its own.
        if (graphics_ && !deferred_) graphics_->setRenderMode(RENDER_MODE_FORWARD);
    }
    // The decal and the textures are released before the base fixture takes down what they were
    // made with. A test that never asked for a decal leaves decal_ null, and deleting null does
    // nothing.
    void TearDown() override {
        delete decal_;
        decal_ = nullptr;
        textures_.clear();
        AssetSpecialFixture::TearDown();
    }

    // Initialises a technique and reports a missing shader under the name T::kShaderTechnique. It
    // returns a value, so it can only use EXPECT: after a failure the test goes on, which is why
    // the tests assert a variable getter before they dereference it.
    template <typename T>
    T& loaded(T& technique) {
        technique.Init();
        EXPECT_TRUE(technique.getShader()) << T::kShaderTechnique;
        return technique;
    }

    // A 16 x 16 quad decal under the camera, its colour texture of one colour.
    GeoChunk* quadDecal(float r, float g, float b, float a) {
        // The geometry is built on the first call in a test only. Later calls just change the
        // texture in slot 0, so a test draws with a chunk before it asks for the next colour.
        if (!decal_) {
            decal_ = DecalObject::createEmptyDecal();
            DecalDataDescription& d = decal_->getDescription();
            d.type_ = DecalDataDescription::DECAL_QUAD;
            d.alignment_ = 2;
            // The corners go row by row, x before z, at height 0 and centred on the origin. The
            // centre pixel therefore falls inside the decal and pixel (1, 1) outside it.
            d.control_points_ = {{-8, 0, -8, 1}, {8, 0, -8, 1}, {-8, 0, 8, 1}, {8, 0, 8, 1}};
            EXPECT_TRUE(d.bakeGeometry());
            EXPECT_TRUE(decal_->buildBuffers(nullptr, nullptr, false));
        }
        // Each call adds a new texture and the earlier ones stay in textures_ until TearDown. The
        // render target from filled() is a temporary; only its texture is held on to.
        textures_.push_back(ref_ptr<ManagedTexture2>(
            new ManagedTexture2(ref_ptr<Texture>(filled("decal colour", r, g, b, a)->getTexture(0).get()))));
        decal_->setTexture(0, textures_.back());
        return decal_->getChunk().get();
    }

    // The centre and a corner of the ground after the decal is drawn over it with the given fade.
    std::pair<Point3D, Point3D> drawOverGround(AbstractTerrainDecalTechnique& technique, GeoChunk* chunk, float fade,
                                               float ground) {
        // Each draw gets a fresh target, so the colours of an earlier draw cannot mix in.
        ref_ptr<AbstractRenderTarget> out = filled("ground", ground, ground, ground, 1.0f);
        // The fade is set on a copy of the chunk's parameters, so it does not carry over to the
        // next draw of the same chunk.
        EffectParams params = chunk->getEffectParams();
        params.Set(P::FLOAT_PARAM_4, fade);
        technique.addDrawCommand(chunk, params);
        execute(technique, out);
        return {pixel(out, kSize / 2, kSize / 2), pixel(out, 1, 1)};
    }

    // Makes an opaque texture of one colour without putting it on the decal. Callers pass it on as
    // a raw pointer in EffectParams, and textures_ keeps it alive until TearDown.
    ref_ptr<ManagedTexture2> plainTexture(const char* name, float r, float g, float b) {
        textures_.push_back(ref_ptr<ManagedTexture2>(
            new ManagedTexture2(ref_ptr<Texture>(filled(name, r, g, b, 1.0f)->getTexture(0).get()))));
        return textures_.back();
    }

    // Read once, in SetUp; changing it later in a test has no effect on the render mode.
    bool deferred_ = false;
    // Owned by the fixture and null until the first quadDecal call, so a test that sets a further
    // texture on it must call quadDecal first.
    DecalObject* decal_ = nullptr;
    std::vector<ref_ptr<ManagedTexture2>> textures_;
};

// With deferred_ set, SetUp leaves the render mode as AssetSpecialFixture set it up instead of
// switching to forward.
class DeferredDecalTechniquesTest : public TerrainDecalTechniquesTest {
protected:
    DeferredDecalTechniquesTest() { deferred_ = true; }
};

// The null check ends only this helper, not the calling test: a missing variable is reported once
// and the test continues with its next line.
void expectPoint(const Point3D* p, const Point3D& want) {
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->x, want.x, 1e-5f);
    EXPECT_NEAR(p->y, want.y, 1e-5f);
    EXPECT_NEAR(p->z, want.z, 1e-5f);
}

// Each effect's technique per pass: the registry key, or none.
struct EffectRows {
    // Serves both as the trace label and as the name the effect must report itself.
    const char* name;
    // A plain function pointer lets effects of different classes stand in one table; makeEffect
    // supplies one for each class.
    std::unique_ptr<Effect> (*make)();
    // Null in this field or the next means that the effect must offer no technique for that pass.
    // The snow effect, for one, is drawn forward but not into the terrain cache.
    const char* forward;
    const char* cache;
};

// Returns the base type, so that every instance has the signature EffectRows::make expects.
template <typename E>
std::unique_ptr<Effect> makeEffect() {
    return std::make_unique<E>();
}

TEST_F(TerrainDecalTechniquesTest, EachEffectOffersItsSharedTechniquePerPass) {
    // The order of the rows matters: the check after the loop picks the two bump effects by index,
    // 5 and 6.
    const EffectRows rows[] = {
        {"TerrainDecalSnowEffect", makeEffect<TerrainDecalSnowEffect>, "TerrainDecalSnowTechnique", nullptr},
        {"TerrainDecalAdditiveEffect", makeEffect<TerrainDecalAdditiveEffect>, "TerrainDecalAdditiveTechnique",
         "TerrainDecalAdditiveTechnique"},
        {"TerrainDecalSubtractiveEffect", makeEffect<TerrainDecalSubtractiveEffect>, "TerrainDecalSubtractiveTechnique",
         "TerrainDecalSubtractiveTechnique"},
        {"TerrainDecalEmissiveEffect", makeEffect<TerrainDecalEmissiveEffect>, "TerrainDecalEmissiveTechnique",
         "TerrainDecalEmissiveTechnique"},
        {"TerrainDecalIceEffect", makeEffect<TerrainDecalIceEffect>, "TerrainDecalIceTechnique",
         "TerrainDecalIceTechnique"},
        {"TerrainDecalBumpEffect", makeEffect<TerrainDecalBumpEffect>, "TerrainDecalBumpTechnique",
         "TerrainDecalBumpTechnique"},
        {"TerrainDecalBumpMinEffect", makeEffect<TerrainDecalBumpMinEffect>, "TerrainDecalBumpTechnique",
         "TerrainDecalBumpTechnique"},
        {"TerrainDecalNormalTrailEffect", makeEffect<TerrainDecalNormalTrailEffect>, "TerrainDecalNormalTrailTechnique",
         "TerrainDecalNormalTrailTechnique"},
        {"TerrainDecalRoadDebugEffect", makeEffect<TerrainDecalRoadDebugEffect>, nullptr, nullptr},
    };
    // The effects outlive the loop because two of them are compared with each other afterwards.
    std::vector<std::unique_ptr<Effect>> effects;
    for (const EffectRows& row : rows) {
        SCOPED_TRACE(row.name);
        effects.push_back(row.make());
        Effect& effect = *effects.back();
        effect.Init(QS_MEDIUM);
        EXPECT_STREQ(effect.GetName(), row.name);
        EXPECT_EQ(effect.GetEffectComponentMask(), TerrainDecalEffect::kComponents);
        // The deferred entry is null for every row because this fixture runs in forward mode;
        // DeferredDecalTechniquesTest covers the emissive, ice and standard kinds that do offer
        // one.
        const std::pair<Effect::TechniqueType, const char*> passes[] = {
            {Effect::TT_FORWARD, row.forward}, {Effect::TT_TERRAIN_CACHE_0, row.cache}, {Effect::TT_DEFERRED, nullptr}};
        for (const auto& [type, key] : passes) {
            Technique* offered = effect.getSupportedTechnique(type);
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
    // Two different effects with the same registry key must return the very same object, not two
    // equal ones.
    EXPECT_EQ(effects[5]->getSupportedTechnique(Effect::TT_FORWARD),
              effects[6]->getSupportedTechnique(Effect::TT_FORWARD));
    // The standard decal also offers its culling form, for the pass that only asks where decals lie.
    TerrainDecalStandardEffect standard;
    standard.Init(QS_MEDIUM);
    const std::pair<Effect::TechniqueType, const char*> standardPasses[] = {
        {Effect::TT_FORWARD, "TerrainDecalStandardTechnique"},
        {Effect::TT_TERRAIN_CACHE_0, "TerrainDecalStandardTechnique"},
        {Effect::TT_TERRAIN_DECAL, "TerrainDecalCullTechnique"}};
    for (const auto& [type, key] : standardPasses) {
        ASSERT_NE(standard.getSupportedTechnique(type), nullptr) << "type " << type;
        EXPECT_EQ(standard.getSupportedTechnique(type)->getRegisteredName(), key);
    }
    // The same effect offers a technique here once the deferred pipeline is on, so this null
    // depends on the render mode and not on the effect alone.
    EXPECT_EQ(standard.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
}

// No technique is initialised here: stage, priority and hardware support must be right from
// construction, without a shader, so the test also runs without a GPU device.
TEST_F(TerrainDecalTechniquesTest, TheTechniquesHaveTheirStagesAndSharedPriority) {
    TerrainDecalStandardTechnique standard;
    TerrainDecalAdditiveTechnique additive;
    TerrainDecalEmissiveTechnique emissive;
    TerrainDecalIceTechnique ice;
    TerrainDecalCullTechnique cull;
    // The standard and cull forms share stage 7, additive and emissive share 8, and ice comes far
    // later at 27. The numbers are written out so that a change of stage shows up here.
    const std::pair<Technique*, int> stages[] = {
        {&standard, 7}, {&additive, 8}, {&emissive, 8}, {&ice, 27}, {&cull, 7}};
    for (const auto& [technique, stage] : stages) {
        EXPECT_EQ(technique->getTechniqueStage(), stage);
        EXPECT_EQ(technique->GetPriority(), AbstractTerrainDecalTechnique::kPriority);
        EXPECT_TRUE(technique->IsSupportedByHardware());
    }
}

TEST_F(TerrainDecalTechniquesTest, UnsetDecalValuesTakeTheirDefaults) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalBumpTechnique bump;
    TerrainDecalIceTechnique ice;
    TerrainDecalEmissiveTechnique emissive;
    loaded(bump);
    loaded(ice);
    loaded(emissive);
    // The getters give null when the shader has not loaded, so this stops the test before the
    // variables are dereferenced below.
    ASSERT_TRUE(bump.getMaterialParams() && ice.getMaterialParams() && emissive.getEmissiveScale());
    const EffectParams unset;
    // No chunk is passed, so the values checked below can come only from the parameters or from
    // the technique's own defaults.
    bump.FillBuffer(nullptr, unset);
    ice.FillBuffer(nullptr, unset);
    emissive.FillBuffer(nullptr, unset);
    // Bump and ice differ only in the first component, 2 against 1, so a default shared between
    // them would fail one of the two lines.
    expectPoint(bump.getMaterialParams()->get(), Point3D(2.0f, 1.0f, 16.0f));
    expectPoint(ice.getMaterialParams()->get(), Point3D(1.0f, 1.0f, 16.0f));
    // Not the variable's default of white: an unset glow colour is none.
    expectPoint(emissive.getEmissiveColor1()->get(), Point3D(0, 0, 0));
    EXPECT_FLOAT_EQ(*emissive.getEmissiveScale()->get(), 1.0f);
    EXPECT_FLOAT_EQ(*emissive.getAlphaFade()->get(), 1.0f);
    // The timer scale falls back on the fade.
    EffectParams faded;
    // Only the fade and the tangent are set. The emissive timer scale has no value of its own and
    // must therefore end at 0.25, the same as the fade.
    faded.Set(P::FLOAT_PARAM_4, 0.25f);
    faded.Set(P::POINT3D_PARAM_0, Point3D(1, 0, 0));
    TerrainDecalSnowTechnique snow;
    loaded(snow);
    ASSERT_TRUE(snow.getAlphaFade());
    snow.FillBuffer(nullptr, faded);
    EXPECT_FLOAT_EQ(*snow.getAlphaFade()->get(), 0.25f);
    expectPoint(snow.getTangentVec()->get(), Point3D(1, 0, 0));
    emissive.FillBuffer(nullptr, faded);
    EXPECT_FLOAT_EQ(*emissive.getTimerScale()->get(), 0.25f);
    EXPECT_FLOAT_EQ(*emissive.getAlphaFade()->get(), 0.25f);
    // FLOAT_PARAM_2 and FLOAT_PARAM_3 replace the first two components of the bump material,
    // turning (2, 1, 16) into (3, 0.5, 16); the third keeps its default. They are added only now
    // so that the checks above still see them unset.
    faded.Set(P::FLOAT_PARAM_2, 3.0f);
    faded.Set(P::FLOAT_PARAM_3, 0.5f);
    bump.FillBuffer(nullptr, faded);
    expectPoint(bump.getMaterialParams()->get(), Point3D(3.0f, 0.5f, 16.0f));
}

TEST_F(TerrainDecalTechniquesTest, TheCullFadeIsEachDecalsOwn) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalCullTechnique cull;
    loaded(cull);
    ASSERT_TRUE(cull.getAlphaFade());
    EffectParams half;
    // The cull technique reads its fade from FLOAT_PARAM_2, whereas the drawn decals take theirs
    // from FLOAT_PARAM_4.
    half.Set(P::FLOAT_PARAM_2, 0.5f);
    // Filling repeatedly shows that the fade is written afresh each time. If it were multiplied
    // into the previous value, the three decals would get 0.5, 0.25 and 0.125.
    for (int decal = 0; decal < 3; ++decal) {
        cull.FillBuffer(nullptr, half);
        EXPECT_FLOAT_EQ(*cull.getAlphaFade()->get(), 0.5f) << "decal " << decal;
    }
    // A decal without a fade must return to 1 and not inherit the 0.5 of the decal before it.
    cull.FillBuffer(nullptr, EffectParams());
    EXPECT_FLOAT_EQ(*cull.getAlphaFade()->get(), 1.0f);
}

TEST_F(TerrainDecalTechniquesTest, TheTrailsLightComesFromItsFixedElevation) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalNormalTrailTechnique trail;
    loaded(trail);
    ASSERT_TRUE(trail.getDirFromLight());
    // Without an environment the pass keeps the light it has: straight overhead stays overhead.
    trail.getDirFromLight()->set(Point3D(0, 1, 0));
    trail.Begin();
    trail.End();
    expectPoint(trail.getDirFromLight()->get(), Point3D(0, 1, 0));
    // The horizontal part (3, 4) has length 5 and becomes (0.6, 0.8). The height 2 is dropped for
    // the fixed elevation e, and the vector (0.6, e, 0.8) is then divided by its length, sqrt(1 +
    // e * e). A light straight overhead has no horizontal part to scale, hence the separate case
    // above.
    trail.getDirFromLight()->set(Point3D(3, 2, 4));
    trail.Begin();
    trail.End();
    const float e = TerrainDecalNormalTrailTechnique::kLightElevation;
    const float length = std::sqrt(1.0f + e * e);
    expectPoint(trail.getDirFromLight()->get(), Point3D(0.6f / length, e / length, 0.8f / length));
}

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
        // The type is set through a static call and read during the pass, so it has to be in place
        // before Begin.
        Effect::setEffectType(type);
        standard.Begin();
        standard.End();
        EXPECT_EQ(*standard.getDecalProjection()->get(), projected) << "type " << type;
    }
    // The effect type is shared by all techniques, so it is put back to forward rather than left
    // at the last type of the loop.
    Effect::setEffectType(Effect::TT_FORWARD);
    EXPECT_FLOAT_EQ(*standard.getTerrainSize()->get(), AbstractTerrain::terrain_world_size_);
    expectPoint(standard.getTangentVec()->get(), Point3D(0, 1, 0));
}

TEST_F(TerrainDecalTechniquesTest, AtMostFourLocalLightsAreLitAndCounted) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalStandardTechnique standard;
    loaded(standard);
    ASSERT_TRUE(standard.getNumLocalLights());
    std::vector<ref_ptr<Light>> lights;
    // Each light has its own x, second argument and colour, so a slot filled from the wrong light
    // is noticed. Light 3, for example, must give x = 3 and w = 8 in slot 3.
    for (int i = 0; i < 6; ++i) {
        lights.push_back(ref_ptr<Light>(
            new PointLight(Point3D(static_cast<float>(i), 1, 2), 5.0f + i, Point3D(0.1f * i, 0.2f, 0.3f), false)));
    }
    // Six lights are offered for four slots: the first four are taken in order and the count is
    // cut to 4, not reported as 6.
    standard.applyLocalLights(&lights);
    EXPECT_FLOAT_EQ(*standard.getNumLocalLights()->get(), 4.0f);
    for (int i = 0; i < AbstractTerrainDecalTechnique::kLocalLights; ++i) {
        const Point4D* slot = standard.getLocalLight(i)->get();
        EXPECT_FLOAT_EQ(slot->x, static_cast<float>(i));
        EXPECT_FLOAT_EQ(slot->w, 5.0f + i);
        expectPoint(standard.getLocalLightColor(i)->get(), lights[i]->getColorIntensity());
    }
    // Two lights fill two slots; the others keep what they held.
    const std::vector<ref_ptr<Light>> two(lights.begin() + 4, lights.end());
    standard.applyLocalLights(&two);
    EXPECT_FLOAT_EQ(*standard.getNumLocalLights()->get(), 2.0f);
    // The two lights are numbers 4 and 5 of the list, so slots 0 and 1 now hold x = 4 and x = 5,
    // while slot 2 still holds x = 2 from the first call. Only the count tells which slots are
    // current.
    EXPECT_FLOAT_EQ(standard.getLocalLight(0)->get()->x, 4.0f);
    EXPECT_FLOAT_EQ(standard.getLocalLight(1)->get()->x, 5.0f);
    EXPECT_FLOAT_EQ(standard.getLocalLight(2)->get()->x, 2.0f);
    // No cache job is running: no local light.
    standard.Begin();
    standard.End();
    // Begin resets the count to 0 even though the slots were filled just before, so lights of an
    // earlier job do not light this pass.
    EXPECT_FLOAT_EQ(*standard.getNumLocalLights()->get(), 0.0f);
}

TEST_F(TerrainDecalTechniquesTest, AShaderThatDoesNotLoadDrawsNothing) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // The replacement file holds a technique of another name only, so the lookup of the additive
    // one fails. It must be in place before Init reads the effect file.
    useOwnEffectFile("TerrainDecal", "technique Other { pass P0 { vertex { void main() {} } } }\n");
    TerrainDecalAdditiveTechnique additive;
    // Init is called directly because loaded() would report the missing shader as a failure, and
    // here it is the expected result.
    additive.Init();
    EXPECT_FALSE(additive.getShader());
    EXPECT_EQ(additive.getAlphaFade(), nullptr);
    GeoChunk* chunk = quadDecal(1, 0, 0, 1);
    // The draw is still made in full. If the red decal were added, the centre would saturate at 1;
    // staying at 0.2 shows that the draw was skipped without harm to the ground.
    const auto [centre, corner] = drawOverGround(additive, chunk, 1.0f, 0.2f);
    EXPECT_NEAR(centre.x, 0.2f, 2.0f / 255.0f);
    EXPECT_NEAR(corner.x, 0.2f, 2.0f / 255.0f);
}

TEST_F(TerrainDecalTechniquesTest, AdditiveAndSubtractiveDecalsChangeTheGroundByTheirFadedColour) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // The current terrain is a static pointer shared with other tests, so it is cleared for these
    // draws and put back at the end.
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    AbstractTerrain::current_terrain_ = nullptr;
    TerrainDecalAdditiveTechnique additive;
    TerrainDecalSubtractiveTechnique subtractive;
    loaded(additive);
    loaded(subtractive);
    // Ground, fade and colours are chosen so that no result is clamped at 0 or 1, which would hide
    // a wrong blend.
    const float fade = 0.5f;
    const auto [lighter, outside] = drawOverGround(additive, quadDecal(0.6f, 0.2f, 0.0f, 1.0f), fade, 0.2f);
    // Red goes from 0.2 to 0.2 + 0.5 * 0.6 = 0.5 and green to 0.3. The decal has no blue, so blue
    // stays at 0.2.
    EXPECT_NEAR(lighter.x, 0.2f + 0.5f * 0.6f, 3.0f / 255.0f);
    EXPECT_NEAR(lighter.y, 0.2f + 0.5f * 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(lighter.z, 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(outside.x, 0.2f, 2.0f / 255.0f);
    // The second quadDecal call changes the texture of the same decal. With the ground at 0.8, red
    // falls to 0.5 and green to 0.7, while blue stays at 0.8.
    const auto [darker, untouched] = drawOverGround(subtractive, quadDecal(0.6f, 0.2f, 0.0f, 1.0f), fade, 0.8f);
    EXPECT_NEAR(darker.x, 0.8f - 0.5f * 0.6f, 3.0f / 255.0f);
    EXPECT_NEAR(darker.y, 0.8f - 0.5f * 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(darker.z, 0.8f, 3.0f / 255.0f);
    EXPECT_NEAR(untouched.x, 0.8f, 2.0f / 255.0f);
    AbstractTerrain::current_terrain_ = saved;
}

TEST_F(TerrainDecalTechniquesTest, TheStandardDecalIsLitBySunAndAmbientOnAFlatNormal) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    AbstractTerrain::current_terrain_ = nullptr;
    TerrainDecalStandardTechnique standard;
    loaded(standard);
    ASSERT_TRUE(standard.getLightColor());
    // The light is written straight into the shader variables, after Init, so the expected colours
    // need no environment.
    standard.getLightColor()->set(Point3D(0.5f, 0.5f, 0.5f));
    standard.getAmbientLightColor()->set(Point3D(0.25f, 0.25f, 0.25f));
    standard.getDirFromLight()->set(Point3D(0, 1, 0));
    GeoChunk* chunk = quadDecal(0.8f, 0.4f, 0.2f, 1.0f);
    // A normal texture that leaves the ground's normal as it is.
    textures_.push_back(ref_ptr<ManagedTexture2>(
        new ManagedTexture2(ref_ptr<Texture>(filled("flat normal", 0.5f, 0.5f, 1.0f, 1.0f)->getTexture(0).get()))));
    // Slot 1 takes the normal texture. This must follow the quadDecal call, which creates the
    // decal.
    decal_->setTexture(1, textures_.back());
    const auto [lit, outside] = drawOverGround(standard, chunk, 1.0f, 0.0f);
    // Straight down on the flat decal: albedo x (sun + ambient).
    EXPECT_NEAR(lit.x, 0.8f * 0.75f, 4.0f / 255.0f);
    // The light meets the flat surface head on, so the factor is 0.5 * 1 + 0.25 = 0.75, which
    // gives 0.3 for green and 0.15 for blue. The ground is black and the fade 1, so nothing else
    // adds to the result.
    EXPECT_NEAR(lit.y, 0.4f * 0.75f, 4.0f / 255.0f);
    EXPECT_NEAR(lit.z, 0.2f * 0.75f, 4.0f / 255.0f);
    EXPECT_LT(outside.x + outside.y + outside.z, 3.0f / 255.0f);
    AbstractTerrain::current_terrain_ = saved;
}

TEST_F(TerrainDecalTechniquesTest, TheWaterEffectChoosesItsTechniqueByQuality) {
    TerrainDecalWaterEffect low, medium;
    low.Init(QS_LOW);
    medium.Init(QS_MEDIUM);
    ASSERT_NE(low.getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    EXPECT_EQ(low.getSupportedTechnique(Effect::TT_FORWARD)->getRegisteredName(), "TerrainDecalWaterLowTechnique");
    // Low quality has no water for the deferred pass, while medium offers one and the same object
    // for both passes, even in forward mode.
    EXPECT_EQ(low.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
    ASSERT_NE(medium.getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    EXPECT_EQ(medium.getSupportedTechnique(Effect::TT_FORWARD)->getRegisteredName(), "TerrainDecalWaterTechnique");
    EXPECT_EQ(medium.getSupportedTechnique(Effect::TT_DEFERRED), medium.getSupportedTechnique(Effect::TT_FORWARD));
    EXPECT_EQ(medium.getSupportedTechnique(Effect::TT_FORWARD)->getTechniqueStage(), TS_POSTFOG);
    EXPECT_EQ(low.getSupportedTechnique(Effect::TT_FORWARD)->getTechniqueStage(), TS_STAGE_10);
}

TEST_F(TerrainDecalTechniquesTest, TheWaterTimerStepsEachPassAndUnsetValuesAreNone) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // Both water forms must keep the same timer and parameter rules, so they run through the same
    // checks by way of their common base.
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
        EXPECT_FLOAT_EQ(water->getTimer(), TerrainDecalWaterTechniqueBase::kTimerStart);
        water->Begin();
        water->End();
        water->Begin();
        water->End();
        // Each pass moves the timer by 0.1, so two passes take it from -512 to -511.8. The
        // tolerance allows for float rounding at this magnitude. The third depth parameter is the
        // timer divided by 512, about -0.9996.
        EXPECT_NEAR(water->getTimer(), -512.0f + 0.2f, 1e-4f);
        EXPECT_NEAR(water->getDepthParams().z, (-512.0f + 0.2f) / 512.0f, 1e-6f);
        EXPECT_FLOAT_EQ(water->getDepthParams().x, 0.1f);
        EXPECT_FLOAT_EQ(water->getDepthParams().y, 1000.0f);
        EffectParams params;
        // FLOAT_PARAM_2 is the timer scale and the only value set, so the depth scale must also
        // become 0.75. Once FLOAT_PARAM_3 is set below, the depth scale follows that instead.
        params.Set(P::FLOAT_PARAM_2, 0.75f);
        water->FillBuffer(nullptr, params);
        // Not the defaults of the variables: unset colours are none, an unset depth scale is the timer scale.
        expectPoint(water->getWaterColor1()->get(), Point3D(0, 0, 0));
        expectPoint(water->getWaterColor2()->get(), Point3D(0, 0, 0));
        EXPECT_FLOAT_EQ(*water->getWaterDepthScale()->get(), 0.75f);
        EXPECT_FLOAT_EQ(*water->getTimerScale()->get(), 0.75f);
        params.Set(P::FLOAT_PARAM_3, 2.0f);
        params.Set(P::POINT3D_PARAM_2, Point3D(0.1f, 0.2f, 0.3f));
        water->FillBuffer(nullptr, params);
        EXPECT_FLOAT_EQ(*water->getWaterDepthScale()->get(), 2.0f);
        expectPoint(water->getWaterColor2()->get(), Point3D(0.1f, 0.2f, 0.3f));
        // An unset timer scale leaves the water still rather than at the largest float.
        water->FillBuffer(nullptr, EffectParams());
        EXPECT_FLOAT_EQ(*water->getTimerScale()->get(), 0.0f);
        // A second Init starts the timer again, so a reloaded technique does not continue from the
        // old time.
        water->Init();
        EXPECT_FLOAT_EQ(water->getTimer(), TerrainDecalWaterTechniqueBase::kTimerStart);
    }
}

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
    // The ice effect has no deferred technique named after itself; it offers the emissive
    // reflection one.
    EXPECT_EQ(reflection->getRegisteredName(), "TerrainDecalEmissiveReflectionDeferredTechnique");
    EXPECT_EQ(glow->getTechniqueStage(), TS_STAGE_9);
    TerrainDecalStandardEffect standard;
    standard.Init(QS_MEDIUM);
    ASSERT_NE(standard.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
    EXPECT_EQ(standard.getSupportedTechnique(Effect::TT_DEFERRED)->getRegisteredName(),
              "TerrainDecalStandardDeferredTechnique");
    // The mode is switched only after the deferred techniques above have been fetched. From here
    // on the deferred kind counts as unsupported, so getOrCreateTechnique returns null and leaves
    // nothing registered under the key.
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    EXPECT_FALSE(TerrainDecalStandardDeferredTechnique().IsSupportedByHardware());
    EXPECT_EQ(asset_shader::getOrCreateTechnique<TerrainDecalStandardDeferredTechnique>("a deferred decal key"),
              nullptr);
    EXPECT_EQ(gfx::GetTechnique("a deferred decal key"), nullptr);
}

TEST_F(DeferredDecalTechniquesTest, EveryKindLoadsItsShaderTechnique) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalStandardDeferredTechnique standard;
    // These kinds take their stage from the constructor, so one class can serve several stages;
    // the checks below make sure that the argument is kept.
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
    expectPoint(standard.getTangentVec()->get(), Point3D(0, 1, 0));
    EXPECT_FLOAT_EQ(*standard.getAlphaFade()->get(), 1.0f);
    // The cache pass turns the projection on and the deferred pass after it must turn it off
    // again, so the flag is shown to be written on each pass and not only when it is true.
    Effect::setEffectType(Effect::TT_TERRAIN_CACHE_1);
    standard.Begin();
    standard.End();
    EXPECT_TRUE(*standard.getDecalProjection()->get());
    Effect::setEffectType(Effect::TT_DEFERRED);
    standard.Begin();
    standard.End();
    EXPECT_FALSE(*standard.getDecalProjection()->get());
    EXPECT_FLOAT_EQ(standard.getEyePos()->get()->w, 1.0f);
}

// The deferred pipeline's forward passes draw the forward kinds from the deferred decal file.
TEST_F(DeferredDecalTechniquesTest, TheForwardKindsLoadInTheDeferredPipelineToo) {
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
    // The element type is spelled out because the pointers are of different classes and no common
    // type could be deduced from the list.
    for (AbstractTerrainDecalTechnique* t : std::initializer_list<AbstractTerrainDecalTechnique*>{
             &standard, &snow, &additive, &subtractive, &emissive, &bump, &trail, &ice, &cull, &water, &lowWater}) {
        t->Init();
        ASSERT_TRUE(t->getShader());
        // The leading slash makes the whole file name match, so a longer name that merely ends the
        // same way does not pass.
        EXPECT_TRUE(t->getShader()->getEffectFile().ends_with(
            std::string("/") + AbstractTerrainDecalTechnique::kDeferredEffectFile + ".hlsl_fx"))
            << t->getShader()->getEffectFile();
    }
}

TEST_F(DeferredDecalTechniquesTest, UnsetValuesAndTheSpecularStandIn) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    TerrainDecalNormalDeferredTechnique normal(TS_STAGE_9);
    TerrainDecalEmissiveReflectionDeferredTechnique reflection;
    loaded(normal);
    loaded(reflection);
    ASSERT_TRUE(normal.getMaterialParams() && reflection.getMaterialParams());
    EffectParams params;
    const ref_ptr<ManagedTexture2> colour = plainTexture("colour", 0.5f, 0.2f, 0.1f);
    params.Set(P::TEXTURE_PARAM_0, colour.get());
    normal.FillBuffer(nullptr, params);
    reflection.FillBuffer(nullptr, params);
    // Both techniques are filled from the same parameters, which hold only a colour texture. Their
    // defaults differ in the third component, 16 against 1, and the unset colour tone is white,
    // which leaves colours unchanged when multiplied.
    expectPoint(normal.getMaterialParams()->get(), Point3D(1, 1, 16));
    expectPoint(normal.getColorTone0()->get(), Point3D(1, 1, 1));
    expectPoint(reflection.getMaterialParams()->get(), Point3D(1, 1, 1));
    // Without a specular map the colour texture is bound for it too.
    ASSERT_TRUE(normal.getColorStage() && normal.getSpecularStage());
    EXPECT_EQ(normal.getSpecularStage()->getTexture().get(), normal.getColorStage()->getTexture().get());
    // Two empty stages would also compare equal, so this check is needed to show that a texture
    // really is bound.
    EXPECT_NE(normal.getSpecularStage()->getTexture().get(), nullptr);
    const ref_ptr<ManagedTexture2> specular = plainTexture("specular", 1.0f, 1.0f, 1.0f);
    params.Set(P::TEXTURE_PARAM_2, specular.get());
    params.Set(P::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.5f, 0.25f, 1.0f));
    params.Set(P::FLOAT_PARAM_2, 2.0f);
    normal.FillBuffer(nullptr, params);
    EXPECT_NE(normal.getSpecularStage()->getTexture().get(), normal.getColorStage()->getTexture().get());
    expectPoint(normal.getColorTone0()->get(), Point3D(0.5f, 0.25f, 1.0f));
    expectPoint(normal.getMaterialParams()->get(), Point3D(2, 1, 16));
}

}  // namespace
