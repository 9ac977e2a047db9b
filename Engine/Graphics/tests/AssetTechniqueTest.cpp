// The asset technique base on the GPU device: what the default, low, dummy
// and depth techniques register under which key, what their per-chunk set-up
// uploads (switches, fallbacks, material parameters, local lights), the
// deferred fast path, the compile-error retry, and the depth and atlas
// constants.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "Renderer/EffectTools.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/ShaderAccess.h"
#include "Graphics/OutOfBoundsBounce.h"
#include "Graphics/SpectatorListener.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/LightListCache.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultLowTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetMetalSkinnedAtlasTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetMetalTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetTerrainTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetTreeTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetVehicleTechniques.h"
#include "Graphics/tests/AssetTileRender.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

using namespace asset_tiles;
namespace fs = std::filesystem;

// Two levels above the test source directory, which a build macro supplies, so the result does not
// depend on the working directory. The path keeps its "/../.." unresolved, and callers append to
// it.
std::string repositoryRoot() { return std::string(TARVISK_TEST_SOURCE_DIR) + "/../.."; }

// Handed to the session as a callback, and run for each session that start builds. A row added to
// kRegistrations for another effect needs that effect registered here too, or the lookup by key
// finds nothing.
void registerAssetEffects() {
    gfx::Register(new AssetDefaultEffect());
    gfx::Register(new AssetDefaultLowEffect());
    gfx::Register(new AssetDummyEffect());
}

// The tolerance is absolute and applies to each component by itself. A NaN in either value makes
// the strict comparison false, so it counts as different.
bool near(const Point4D& a, const Point4D& b) {
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f &&
           std::fabs(a.w - b.w) < 1e-5f;
}

// Only the diagonal and the translation are written; the other elements stay as the default
// constructor leaves them. With scale 0.6 and x = -0.9, a point at x = 1 lands at 0.6 - 0.9 =
// -0.3.
matrix_t translation(float x, float y, float z, float scale = 1.0f) {
    matrix_t m;
    m.m[0] = m.m[5] = m.m[10] = scale;
    m.setTrans(Point3D(x, y, z));
    return m;
}

// The forward technique with its chunk set-up opened to the tests.
class ForwardProbe : public AssetDefaultTechnique {
public:
    // Takes the arguments that the registered forward technique's key names, but each probe is a
    // local object the registry does not know. A test therefore has to call Init itself before it
    // reads the shader, the stages or the constants.
    ForwardProbe() : AssetDefaultTechnique(QS_MEDIUM, 10, TS_STAGE_6) {}
    using AssetDefaultTechnique::applyEffectParams;
    // Puts known textures in place of the technique's own fallbacks, so a test can tell by pointer
    // whether a stage shows a map or a fallback. It writes no stage itself: the next
    // applyEffectParams does that.
    void setFallbacks(ref_ptr<Texture> specular, ref_ptr<Texture> normal) {
        fallback_specular_ = specular;
        fallback_normal_ = normal;
    }
};

// A lit object whose light list is already current.
class LitProbe : public LitObject {
public:
    // The version stamp belongs with the lights: it marks the injected list as up to date with the
    // light scene. It is taken once, so the probe has to be built after any change to that scene
    // and used before the next one.
    explicit LitProbe(const std::vector<ref_ptr<Light>>& lights) {
        handle_.lights_ = lights;
        handle_.lit_version_ = LightScene::getCurrentLitVersion();
    }
    LitObjectHandle* getLitObjectHandle() const override { return &handle_; }

private:
    // Mutable because the const accessor hands out a non-const pointer to it.
    mutable LitObjectHandle handle_;
};

// Draws outside the frame happen inside a device scene of their own.
class SceneScope {
public:
    // The renderer is borrowed and has to outlive the scope. In the tests the scope is a local and
    // the session a fixture member reset in TearDown, so the scene ends before the device goes.
    explicit SceneScope(AbstractRenderer* renderer) : renderer_(renderer) { renderer_->beginScene(); }
    ~SceneScope() { renderer_->endScene(false); }
    // A copy would end the same scene a second time, so copying is ruled out.
    SceneScope(const SceneScope&) = delete;
    SceneScope& operator=(const SceneScope&) = delete;

private:
    AbstractRenderer* renderer_;
};

// Holds at most one engine session and puts the process-wide state the tests touch back to its
// defaults. Tests that need the device call start first and skip when it fails; the ones that
// check only constructors, material mapping or the registry do without a session.
class AssetTechniqueTest : public ::testing::Test {
protected:
    // Effect type, animation records, clock and bounce positions are static and outlive the
    // session, so each would leak into the next test. Resetting them here rather than at the end
    // of each test also covers bodies that return early on a failed ASSERT or a skip.
    void TearDown() override {
        session_.reset();
        Effect::setEffectType(Effect::TT_FORWARD);
        SpectatorListener::effect_animation_container_.clear();
        SpectatorListener::setClock(0.0);
        OutOfBoundsBounce::positions_.clear();
    }
    // The new session is fully built before the assignment destroys the old one. Tests that loop
    // over session kinds therefore reset session_ first, so that two engines do not exist at once.
    // On failure session_ is still set, which lets the caller read failure() for its skip message.
    bool start(bool deferred, const std::string& root = repositoryRoot()) {
        session_ = std::make_unique<TileSession>(deferred, folder_.root() / "tiles", registerAssetEffects, root);
        return session_->ok();
    }
    // Usable only after start has succeeded, since it goes through the session's renderer without
    // a check.
    ShaderAccess* access() const { return session_->graphics()->getRenderer()->getShaderAccess(); }

    // Declared before session_, so it is destroyed after it: the session is given a directory
    // inside this folder.
    TempFolder folder_;
    std::unique_ptr<TileSession> session_;
};

// One row ties a registry key to everything that should hold for the technique found under it. The
// quality is the technique's own, which for the low rows lies below the medium quality the effect
// is put back to.
struct RegistrationCase {
    const char* effect;
    // Looked up as literal text, so spacing counts: some keys have a blank after the bracket, and
    // the deferred one has none before its 10. Tidying the spelling in one place breaks the
    // lookup.
    const char* key;
    // A pointer because type_info cannot be copied. The objects that typeid refers to live until
    // the program ends, so the table can hold their addresses.
    const std::type_info* type;
    ETechniqueQualityType quality;
    TechniqueStage stage;
    Effect::TechniqueType pass;
    const char* shader_technique;
    // Says in which kind of session the row is checked in full: true for the deferred engine,
    // false for the forward one.
    bool deferred_session;
};

// AssetDefaultLowTechnique appears twice under different keys, once as the low candidate of the
// default effect and once as the technique of the low effect. The two rows stand for two separate
// objects.
const RegistrationCase kRegistrations[] = {
    {"AssetDefaultEffect", "AssetDefaultTechnique(QS_MEDIUM, 10, TS_STAGE_6)", &typeid(AssetDefaultTechnique),
     QS_MEDIUM, TS_STAGE_6, Effect::TT_FORWARD, "BasicEffect", false},
    {"AssetDefaultEffect", "AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6)", &typeid(AssetDefaultLowTechnique),
     QS_LOW, TS_STAGE_6, Effect::TT_FORWARD, "BasicEffectLow", false},
    {"AssetDefaultEffect", "AssetDepthTechnique(false, false)", &typeid(AssetDepthTechnique), QS_MEDIUM, TS_STAGE_6,
     Effect::TT_SHADOW_DEPTH, "AssetStaticDepth", false},
    {"AssetDefaultLowEffect", "AssetDefaultLowTechnique( TS_STAGE_6)", &typeid(AssetDefaultLowTechnique), QS_LOW,
     TS_STAGE_6, Effect::TT_FORWARD, "BasicEffectLow", false},
    {"AssetDummyEffect", "AssetDummyTechnique( TS_STAGE_6)", &typeid(AssetDummyTechnique), QS_MEDIUM, TS_STAGE_6,
     Effect::TT_FORWARD, "AssetDummyEffect", false},
    {"AssetDefaultEffect", "AssetDefaultDeferredTechnique(QS_MEDIUM,10, TS_STAGE_6)",
     &typeid(AssetDefaultDeferredTechnique), QS_MEDIUM, TS_STAGE_6, Effect::TT_DEFERRED, "AssetBasicDeferredEffect",
     true},
};

// Goes through the whole table twice, first with a forward engine and then with a deferred one.
// Each row gets its full check in the session kind it names.
TEST_F(AssetTechniqueTest, EachKeyNamesItsClassStageTypeAndShaderTechnique) {
    for (bool deferred : {false, true}) {
        if (!start(deferred)) GTEST_SKIP() << "no GPU device: " << session_->failure();
        for (const RegistrationCase& c : kRegistrations) {
            Technique* t = gfx::GetTechnique(c.key);
            // Of the rows that belong to the other session kind, only the deferred one carries a
            // claim: its key must be absent from the forward engine. The five forward and depth
            // rows are passed over in the deferred session, whether or not their keys exist there.
            if (c.deferred_session != deferred) {
                // The G-buffer technique exists only where the engine renders deferred.
                if (c.pass == Effect::TT_DEFERRED) {
                    EXPECT_EQ(t, nullptr) << c.key;
                }
                continue;
            }
            ASSERT_NE(t, nullptr) << c.key;
            // typeid on the dereferenced pointer gives the dynamic type, so a class derived from
            // the expected one fails here, where a dynamic_cast would let it through.
            EXPECT_TRUE(typeid(*t) == *c.type) << c.key << " is " << typeid(*t).name();
            EXPECT_EQ(t->GetQuality(), c.quality) << c.key;
            EXPECT_EQ(t->GetPriority(), 10) << c.key;
            EXPECT_EQ(t->getTechniqueStage(), c.stage) << c.key;
            const auto& candidates = gfx::GetEffect(c.effect)->getCandidates(c.pass);
            EXPECT_NE(std::find(candidates.begin(), candidates.end(), t), candidates.end()) << c.key;
            // A candidate below the effect's quality loads when the quality selects it.
            gfx::GetEffect(c.effect)->SetQuality(c.quality, c.pass);
            EXPECT_EQ(gfx::GetEffect(c.effect)->getSupportedTechnique(c.pass), t) << c.key;
            // The effect object is shared by several rows, so the quality goes back to medium for
            // the next row that asks the same effect.
            gfx::GetEffect(c.effect)->SetQuality(QS_MEDIUM, c.pass);
            auto* shaderTechnique = dynamic_cast<AbstractShaderTechnique*>(t);
            ASSERT_NE(shaderTechnique, nullptr);
            // An ASSERT rather than an EXPECT, because the next line dereferences the shader.
            ASSERT_TRUE(shaderTechnique->getShader()) << c.key << " did not load";
            EXPECT_EQ(shaderTechnique->getShader()->getTechniqueName(), c.shader_technique);
            EXPECT_GT(t->numPasses(), 0u);
        }
        session_.reset();
    }
}

// The registry tells techniques apart by key text, not by class or behaviour. The two low
// techniques have the same class, quality and stage and are still two objects, while a second
// effect that asks with the same keys gets the existing pointers.
TEST_F(AssetTechniqueTest, IdenticalKeysShareOneTechniqueAndDifferentKeysNever) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    Technique* defaultLow = gfx::GetTechnique("AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6)");
    Technique* effectLow = gfx::GetTechnique("AssetDefaultLowTechnique( TS_STAGE_6)");
    ASSERT_NE(defaultLow, nullptr);
    ASSERT_NE(effectLow, nullptr);
    EXPECT_NE(defaultLow, effectLow);
    // A second effect of the class is handed the registered objects.
    ref_ptr<Effect> second(new AssetDefaultEffect());
    second->Init(QS_MEDIUM);
    EXPECT_EQ(second->getSupportedTechnique(Effect::TT_FORWARD),
              gfx::GetTechnique("AssetDefaultTechnique(QS_MEDIUM, 10, TS_STAGE_6)"));
    EXPECT_EQ(second->getSupportedTechnique(Effect::TT_SHADOW_DEPTH),
              gfx::GetTechnique("AssetDepthTechnique(false, false)"));
    // At low quality the effect keeps only its low technique.
    ref_ptr<Effect> low(new AssetDefaultEffect());
    // Init with the low quality leaves out the medium candidates. The forward pass resolves to the
    // low technique; the depth technique is a medium one, so the shadow pass resolves to null and
    // a caller has to expect that.
    low->Init(QS_LOW);
    EXPECT_EQ(low->getSupportedTechnique(Effect::TT_FORWARD), defaultLow);
    EXPECT_EQ(low->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), nullptr);
}

TEST_F(AssetTechniqueTest, LowAndDummyTechniquesKeepTheirFixedQualityAndSubset) {
    // The quality and priority arguments are deliberately ones the class does not keep: QS_MEDIUM
    // and 20 go in, QS_LOW and 10 come out. Only the stage is taken from the caller. This part
    // needs no device.
    AssetDefaultLowTechnique low(QS_MEDIUM, 20, TS_STAGE_7);
    EXPECT_EQ(low.GetQuality(), QS_LOW);
    EXPECT_EQ(low.GetPriority(), 10);
    EXPECT_EQ(low.getTechniqueStage(), TS_STAGE_7);
    AssetDummyTechnique dummy(TS_STAGE_6);
    EXPECT_EQ(dummy.GetQuality(), QS_MEDIUM);
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    // The cast is unchecked. It rests on this key belonging to this class, which the registration
    // table pins down by exact type.
    auto* registered =
        static_cast<AssetDefaultLowTechnique*>(gfx::GetTechnique("AssetDefaultLowTechnique( TS_STAGE_6)"));
    ASSERT_NE(registered, nullptr);
    ASSERT_NE(registered->getDiffuseStage(), nullptr);
    // The low set-up creates no normal or specular stage and no local lights or fade.
    EXPECT_EQ(registered->getNormalStage(), nullptr);
    EXPECT_EQ(registered->getSpecularStage(), nullptr);
    // These accessors return null on the low technique, so code that handles both qualities has to
    // test the pointer before it reads the constant.
    EXPECT_EQ(registered->getNumLocalLights(), nullptr);
    EXPECT_EQ(registered->getFadeAmount(), nullptr);
    EXPECT_EQ(registered->GetComponentMask(), AssetDefaultTechnique::kComponentMask);
}

struct MaterialCase {
    // When false the parameter is left unset and value is ignored, which is how a row asks for the
    // defaults.
    bool set;
    Point3D value;
    Point4D expected;
};

// The triple (x, y, z) is uploaded as (x, max(y, 0.3), 8z, 1). For (0.5, 0.2, 0.75) the gloss
// rises to 0.3 and 0.75 x 8 gives 6. With no triple the constant is (1, 1, 8, 0), so w tells a
// given material from the default.
TEST_F(AssetTechniqueTest, MaterialParamsAreXYEightZOneWithAGlossFloor) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    // Created after start has succeeded and destroyed when the test body returns, before TearDown
    // ends the session, so its shader is released while the engine still exists.
    ForwardProbe probe;
    probe.Init();
    ASSERT_TRUE(probe.getShader());
    const MaterialCase cases[] = {
        {true, Point3D(0.5f, 0.6f, 0.25f), Point4D(0.5f, 0.6f, 2.0f, 1.0f)},
        {true, Point3D(0.5f, 0.2f, 0.75f), Point4D(0.5f, 0.3f, 6.0f, 1.0f)},
        {true, Point3D(0.1f, 0.3f, 1.0f), Point4D(0.1f, 0.3f, 8.0f, 1.0f)},
        {true, Point3D(0.1f, 0.0f, 0.0f), Point4D(0.1f, 0.3f, 0.0f, 1.0f)},
        {false, Point3D(), Point4D(1.0f, 1.0f, 8.0f, 0.0f)},
    };
    for (const MaterialCase& c : cases) {
        // The parameters are new for each row but the probe is reused. The last row thus shows
        // that an unset triple writes the defaults instead of keeping the values of the row
        // before, unlike the fade amount.
        EffectParams params;
        if (c.set) params.Set(EffectParams::POINT3D_PARAM_0, c.value);
        probe.applyEffectParams(params, true, true, true, true);
        ASSERT_NE(probe.getMaterialParams()->get(), nullptr);
        EXPECT_TRUE(near(*probe.getMaterialParams()->get(), c.expected))
            << c.value.x << " " << c.value.y << " " << c.value.z;
    }
}

// Only the first two components of the triple reach the constant: z goes in as 0.9 and comes out
// as 1. The w component is 0 when FLAG_1 is set and 1 otherwise, whether or not a triple is given.
TEST_F(AssetTechniqueTest, ExtMaterialParamsTakeTheLightingTripleAndTheTerrainShadowFlag) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    ForwardProbe probe;
    probe.Init();
    ASSERT_TRUE(probe.getShader());
    struct Case {
        bool set;
        bool noTerrainShadow;
        Point4D expected;
    } cases[] = {
        {true, false, Point4D(0.7f, 0.4f, 1.0f, 1.0f)},
        {true, true, Point4D(0.7f, 0.4f, 1.0f, 0.0f)},
        {false, true, Point4D(1.0f, 1.0f, 1.0f, 0.0f)},
        {false, false, Point4D(1.0f, 1.0f, 1.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        EffectParams params;
        if (c.set) params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.7f, 0.4f, 0.9f));
        params.setFlag(EffectParams::FLAG_1, c.noTerrainShadow);
        probe.applyEffectParams(params, true, true, true, true);
        EXPECT_TRUE(near(*probe.getExtMaterialParams()->get(), c.expected));
    }
}

// Three passes over the same probe: no maps, then maps, then no maps with the switches off. The
// textures are compared by pointer, so each one has to be a separate object; their colours play no
// part in the checks.
TEST_F(AssetTechniqueTest, MapsFallBackToThePlainTexturesAndSwitchesLeaveStagesAlone) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    ForwardProbe probe;
    probe.Init();
    ASSERT_TRUE(probe.getShader());
    ref_ptr<ManagedTexture2> specularFallback = session_->solidTexture(Point3D(1, 1, 1));
    ref_ptr<ManagedTexture2> normalFallback = session_->solidTexture(Point3D(0.5f, 0.5f, 1));
    probe.setFallbacks(specularFallback->getTexture(), normalFallback->getTexture());
    ref_ptr<ManagedTexture2> diffuse = session_->solidTexture(Point3D(1, 0, 0));
    ref_ptr<ManagedTexture2> normal = session_->solidTexture(Point3D(0, 1, 0));
    // Streamed and not in yet: it shows its own fallback, which is not the map.
    ref_ptr<ManagedTexture2> streaming(new ManagedTexture2());
    streaming->setFallbackTexture(session_->solidTexture(Point3D(0, 0, 1))->getTexture());
    // Guards the comparisons that follow: the normal stage has to exist and be one that the loaded
    // shader reads.
    ASSERT_NE(probe.getNormalStage(), nullptr);
    ASSERT_TRUE(probe.getNormalStage()->isUsedByShader());

    EffectParams empty;
    probe.applyEffectParams(empty, true, true, true, true);
    // The diffuse map has no fallback of its own and borrows the plain specular one. Changing the
    // specular fallback therefore also changes how chunks without a diffuse map look.
    EXPECT_EQ(probe.getDiffuseStage()->getTexture().get(), specularFallback->getTexture().get());
    EXPECT_EQ(probe.getNormalStage()->getTexture().get(), normalFallback->getTexture().get());
    EXPECT_EQ(probe.getSpecularStage()->getTexture().get(), specularFallback->getTexture().get());

    // The slots do not follow one another: 0 is the diffuse map, 6 the normal map and 2 the
    // specular map.
    EffectParams maps;
    maps.Set(EffectParams::TEXTURE_PARAM_0, diffuse.get());
    maps.Set(EffectParams::TEXTURE_PARAM_6, normal.get());
    maps.Set(EffectParams::TEXTURE_PARAM_2, streaming.get());
    probe.applyEffectParams(maps, true, true, true, true);
    EXPECT_EQ(probe.getDiffuseStage()->getTexture().get(), diffuse->getTexture().get());
    EXPECT_EQ(probe.getNormalStage()->getTexture().get(), normal->getTexture().get());
    // The specular map is set, yet its own blue placeholder is passed over for the technique's
    // plain texture: a map that has not arrived is treated like one that was not given.
    EXPECT_EQ(probe.getSpecularStage()->getTexture().get(), specularFallback->getTexture().get());

    // With the switches off the stages keep what they had.
    probe.applyEffectParams(empty, false, false, false, false);
    // The same empty parameters put both stages on their fallbacks in the first pass. That the
    // maps are still there shows that the switches decide whether a stage is written, not the
    // parameters.
    EXPECT_EQ(probe.getDiffuseStage()->getTexture().get(), diffuse->getTexture().get());
    EXPECT_EQ(probe.getNormalStage()->getTexture().get(), normal->getTexture().get());
}

// The constant starts at 1 after Init and is written only when FLOAT_PARAM_4 is set. A chunk that
// leaves it out takes over the value of the chunk before it, here 0.25, so a caller that wants 1
// again has to set it.
TEST_F(AssetTechniqueTest, FadeAmountKeepsItsLastValueWhenUnset) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    ForwardProbe probe;
    probe.Init();
    ASSERT_TRUE(probe.getShader());
    EXPECT_FLOAT_EQ(*probe.getFadeAmount()->get(), 1.0f);
    EffectParams faded;
    faded.Set(EffectParams::FLOAT_PARAM_4, 0.25f);
    probe.applyEffectParams(faded, true, true, true, true);
    EXPECT_FLOAT_EQ(*probe.getFadeAmount()->get(), 0.25f);
    probe.applyEffectParams(EffectParams(), true, true, true, true);
    EXPECT_FLOAT_EQ(*probe.getFadeAmount()->get(), 0.25f);
}

// The same probe is filled in a deferred pass, in a forward pass, with the light switch off, and
// with an empty list. The count is the constant to watch, because it tells the shader how many of
// the light slots to use.
TEST_F(AssetTechniqueTest, SevenLightsGiveFourUploadsOnlyInTheForwardColourPass) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    ForwardProbe probe;
    probe.Init();
    ASSERT_TRUE(probe.getShader());
    std::vector<ref_ptr<Light>> lights;
    // Position, distance argument and red all change with i, so a light uploaded into the wrong
    // slot or out of list order shows up in the comparison.
    for (int i = 0; i < 7; ++i) {
        lights.push_back(new PointLight(Point3D(static_cast<float>(i), 1, 2), 3.0f + static_cast<float>(i),
                                        Point3D(0.1f * static_cast<float>(i), 0.5f, 1.0f), false));
    }
    LitProbe lit(lights);
    EffectParams params;
    // The parameter carries an untyped pointer, so the object is converted to LitObject before its
    // type is dropped. Passing the LitProbe address directly would only work if both addresses
    // happened to be equal. The parameters do not own the object, so lit has to outlive the calls.
    params.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(static_cast<LitObject*>(&lit)));

    // The global effect type decides here, not the class of the technique: the forward probe
    // uploads no light during a deferred pass, and count and slots keep their initial zeros.
    Effect::setEffectType(Effect::TT_DEFERRED);
    probe.applyEffectParams(params, true, true, true, true);
    EXPECT_FLOAT_EQ(*probe.getNumLocalLights()->get(), 0.0f);
    EXPECT_TRUE(near(*probe.getLocalLight(0)->get(), Point4D(0, 0, 0, 0)));

    Effect::setEffectType(Effect::TT_FORWARD);
    probe.applyEffectParams(params, true, true, true, true);
    // The shaders hold four lights: the count says how many of them are valid.
    EXPECT_FLOAT_EQ(*probe.getNumLocalLights()->get(), 4.0f);
    for (int i = 0; i < 4; ++i) {
        const Point3D& p = lights[i]->getPosition();
        // Position and range share one constant: xyz is the position and w the light's far
        // distance. Colours have constants of their own.
        EXPECT_TRUE(near(*probe.getLocalLight(i)->get(), Point4D(p.x, p.y, p.z, lights[i]->getFarDistance())));
        const Point3D c = lights[i]->getColorIntensity();
        EXPECT_FLOAT_EQ(probe.getLocalLightColor(i)->get()->x, c.x);
    }
    // Lights switched off: nothing is read from the object.
    LitProbe none({});
    EffectParams unlit;
    unlit.Set(EffectParams::VOID_PARAM_0, static_cast<void*>(static_cast<LitObject*>(&none)));
    probe.applyEffectParams(unlit, true, true, true, false);
    EXPECT_FLOAT_EQ(*probe.getNumLocalLights()->get(), 4.0f);
    // With the switch on, an empty list does write a count of 0. This is what keeps a chunk
    // without lights from being lit by the four lights of the chunk before it.
    probe.applyEffectParams(unlit, true, true, true, true);
    EXPECT_FLOAT_EQ(*probe.getNumLocalLights()->get(), 0.0f);
}

// The commit counter shows which path a chunk took. The first chunk of a batch is uploaded in full
// and raises it by one; a following chunk with the same parameters writes just its model matrix
// and leaves it alone. The second half renders two such chunks to show that the short path still
// places each one correctly.
TEST_F(AssetTechniqueTest, ConsecutiveDeferredChunksOfOneBatchWriteOnlyTheirMatrix) {
    if (!start(true)) GTEST_SKIP() << "no GPU device";
    auto* technique = static_cast<AssetDefaultDeferredTechnique*>(
        gfx::GetTechnique("AssetDefaultDeferredTechnique(QS_MEDIUM,10, TS_STAGE_6)"));
    ASSERT_NE(technique, nullptr);
    ASSERT_TRUE(technique->getShader());
    ref_ptr<ManagedTexture2> diffuse = session_->solidTexture(Point3D(0.2f, 0.8f, 0.4f));
    ref_ptr<ManagedTexture2> other = session_->solidTexture(Point3D(0.9f, 0.1f, 0.1f));
    const matrix_t first = translation(-0.9f, 0, 0, 0.6f);
    const matrix_t second = translation(0.9f, 0, 0, 0.6f);
    // matrix4_array stores an address, so b points at this copy, while second remains an untouched
    // reference to compare with. All three matrices have to stay alive as long as the parameters
    // that point at them.
    matrix_t caller = second;
    EffectParams a, b, c;
    a.Set(EffectParams::TEXTURE_PARAM_0, diffuse.get());
    a.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&first, 1});
    b.Set(EffectParams::TEXTURE_PARAM_0, diffuse.get());
    b.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&caller, 1});
    // Reuses the first matrix, so the texture is the only thing in which c differs from a. The
    // extra commit it causes can therefore come only from the new map.
    c.Set(EffectParams::TEXTURE_PARAM_0, other.get());
    c.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&first, 1});
    const GeoChunk* chunk = session_->chunkOf(Shape::Sphere);

    Effect::setEffectType(Effect::TT_DEFERRED);
    {
        SceneScope scene(session_->graphics()->getRenderer());
        technique->Begin();
        // Read after Begin, so commits made while the technique is set up are not counted.
        const int before = access()->commits_;
        technique->FillBuffer(chunk, a);
        EXPECT_EQ(access()->commits_, before + 1);
        technique->FillBuffer(chunk, b);
        EXPECT_EQ(access()->commits_, before + 1);
        // The commit count alone would also stay put if the second chunk were ignored. The matrix
        // shows that the chunk did reach the shader constant.
        EXPECT_EQ(std::memcmp(technique->getModelMatrix()->get()->m, second.m, sizeof second.m), 0);
        // A new diffuse map opens a new batch.
        technique->FillBuffer(chunk, c);
        EXPECT_EQ(access()->commits_, before + 2);
        technique->End();
    }
    // The caller's matrix is read, never written.
    EXPECT_EQ(std::memcmp(caller.m, second.m, sizeof second.m), 0);

    // Through the frame: both chunks of the batch land where their matrices put them.
    TileRequest request;
    request.technique = technique;
    request.shape = Shape::Sphere;
    request.params.Set(EffectParams::TEXTURE_PARAM_0, diffuse.get());
    // Two instances in one request make the frame draw two consecutive chunks with equal
    // parameters, which is the case the short path serves.
    request.instances = {first, second};
    TileImage image;
    ASSERT_TRUE(session_->render(request, image));
    // The two columns mirror each other about the middle of the tile. For a size of 64, for
    // example, they would be 16 - 2 = 14 and 48 + 1 = 49, which add up to 63, the last column.
    const Point3D left = image.at(TileView::kSize / 4 - 2, TileView::kSize / 2);
    const Point3D right = image.at(3 * TileView::kSize / 4 + 1, TileView::kSize / 2);
    // Green dominates where a sphere of the green map is drawn.
    EXPECT_GT(left.y, left.x + 0.1f);
    EXPECT_GT(right.y, right.x + 0.1f);
}

// Follows the material id from the material through the effect parameters to the shader constant.
// The id also steers the second material component, so the same triple gives different constants
// for the diffuse and the metallic id.
TEST_F(AssetTechniqueTest, DeferredMaterialIdDefaultsToDiffuseAndInvertsTheGloss) {
    if (!start(true)) GTEST_SKIP() << "no GPU device";
    auto* technique = static_cast<AssetDefaultDeferredTechnique*>(
        gfx::GetTechnique("AssetDefaultDeferredTechnique(QS_MEDIUM,10, TS_STAGE_6)"));
    ASSERT_NE(technique, nullptr);
    MaterialConfig plain;
    EffectParams fromPlain;
    // The plain material names no MaterialId, and the mapping fills in the diffuse id itself. The
    // draws further down cover the other way to lack an id: parameters that no material was mapped
    // into.
    technique->MapMaterialToEffectParams(&plain, &fromPlain);
    EXPECT_FLOAT_EQ(fromPlain.Get(EffectParams::FLOAT_PARAM_0), deferredMaterialId("DIFFUSE_MATERIAL"));
    MaterialConfig metallic;
    metallic.setParam("MaterialId", std::string("DIFFUSE_METALLIC_MATERIAL"));
    EffectParams fromMetallic;
    technique->MapMaterialToEffectParams(&metallic, &fromMetallic);
    EXPECT_FLOAT_EQ(fromMetallic.Get(EffectParams::FLOAT_PARAM_0), 1.0f);

    const GeoChunk* chunk = session_->chunkOf(Shape::Box);
    Effect::setEffectType(Effect::TT_DEFERRED);
    SceneScope scene(session_->graphics()->getRenderer());
    technique->Begin();
    // Unset refers to the material id in FLOAT_PARAM_0; the triple itself is given.
    EffectParams unset;
    unset.Set(EffectParams::POINT3D_PARAM_0, Point3D(0.5f, 0.25f, 0.75f));
    technique->FillBuffer(chunk, unset);
    // Unset: the diffuse id, never the unset marker; the diffuse id inverts the second component.
    EXPECT_FLOAT_EQ(*technique->getMaterialId()->get(), deferredMaterialId("DIFFUSE_MATERIAL"));
    // With the diffuse id the second component becomes 1 - 0.25 = 0.75. The third stays at 0.75
    // and is not multiplied by 8 as in the forward technique, so the two constants are not
    // interchangeable.
    EXPECT_TRUE(near(*technique->getMaterialParams()->get(), Point4D(0.5f, 0.75f, 0.75f, 1.0f)));
    // Each draw here comes directly after a Begin. That keeps it from counting as a further chunk
    // of the previous batch, for which only the matrix would be written.
    technique->Begin();
    fromMetallic.Set(EffectParams::POINT3D_PARAM_0, Point3D(0.5f, 0.25f, 0.75f));
    technique->FillBuffer(chunk, fromMetallic);
    EXPECT_FLOAT_EQ(*technique->getMaterialId()->get(), 1.0f);
    EXPECT_TRUE(near(*technique->getMaterialParams()->get(), Point4D(0.5f, 0.25f, 0.75f, 1.0f)));
    technique->Begin();
    technique->FillBuffer(chunk, EffectParams());
    // Without a triple y ends at 0, as a default of 1 does once the diffuse id inverts it (1 - 1).
    // The w component is 0 again to mark that no material was given.
    EXPECT_TRUE(near(*technique->getMaterialParams()->get(), Point4D(1.0f, 0.0f, 1.0f, 0.0f)));
    technique->End();
}

// The mapping reads only the material, so no device is needed. Direct light, rim and ambient
// specular become x, y and z in that order. The shadow switch arrives as the text "true" and sets
// FLAG_1, which the forward set-up turns into w = 0.
TEST_F(AssetTechniqueTest, ForwardMaterialMappingTakesTheLightingTripleAndTerrainShadowFlag) {
    AssetDefaultTechnique technique(QS_MEDIUM, 10, TS_STAGE_6);
    MaterialConfig material;
    material.setParam("direct_light_intensity", 0.75f);
    material.setParam("rim", 0.5f);
    material.setParam("ambient_spec", 0.25f);
    material.setParam("DisableTerrainShadow", std::string("true"));
    EffectParams params;
    technique.MapMaterialToEffectParams(&material, &params);
    const Point3D& triple = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    EXPECT_FLOAT_EQ(triple.x, 0.75f);
    EXPECT_FLOAT_EQ(triple.y, 0.5f);
    EXPECT_FLOAT_EQ(triple.z, 0.25f);
    EXPECT_TRUE(params.readFlag(EffectParams::FLAG_1));
}

// Without POINT3D_PARAM_2 the constant is written as white rather than as the value that marks an
// unset parameter.
TEST_F(AssetTechniqueTest, DummyTintIsWhiteUnlessGiven) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    auto* dummy = static_cast<AssetDummyTechnique*>(gfx::GetTechnique("AssetDummyTechnique( TS_STAGE_6)"));
    ASSERT_NE(dummy, nullptr);
    ASSERT_NE(dummy->getTintColor(), nullptr);
    const GeoChunk* chunk = session_->chunkOf(Shape::Box);
    SceneScope scene(session_->graphics()->getRenderer());
    dummy->Begin();
    dummy->FillBuffer(chunk, EffectParams());
    EXPECT_FLOAT_EQ(dummy->getTintColor()->get()->x, 1.0f);
    EXPECT_FLOAT_EQ(dummy->getTintColor()->get()->z, 1.0f);
    EffectParams tinted;
    tinted.Set(EffectParams::POINT3D_PARAM_2, Point3D(0.25f, 0.5f, 0.75f));
    // No Begin comes between the two draws, so the changed value shows that the tint is written
    // for each chunk and not once per Begin.
    dummy->FillBuffer(chunk, tinted);
    EXPECT_FLOAT_EQ(dummy->getTintColor()->get()->y, 0.5f);
    dummy->End();
}

// An effect file in a media copy of its own, for the compile-error cases.
class BrokenShaderTechnique : public AssetDefaultTechnique {
public:
    BrokenShaderTechnique() : AssetDefaultTechnique(QS_MEDIUM, 10, TS_STAGE_6) {}
    // Stands in for the base set-up instead of extending it, so it does nothing but load shader_.
    // The effect file is read from the session's media root at this point and has to be on disk
    // before the call.
    void Init() override {
        initShader(AbstractRenderer::getCurrentRenderer(), "Broken", "BasicEffect", shader_,
                   asset_shader::emptyVertexDescription());
    }
};

// The GL device compiles a shader at its first draw, so a GLSL fault is no set-up failure: the technique keeps
// its shader and its defines, and the broken pass logs the driver's text at its first draw and draws nothing.
TEST_F(AssetTechniqueTest, AShaderTheDriverRefusesIsLoggedAtItsFirstDrawAndDrawsNothing) {
    // The engine loads its own effects from the same root as the broken file, so the whole shader
    // directory is copied. Working on a copy keeps the broken file out of the repository.
    const fs::path media = folder_.root() / "media";
    // The recursive copy creates the dx9 directory but not the directories above it, so these have
    // to exist first.
    fs::create_directories(media / "Korvane/media/shader");
    fs::copy(fs::path(repositoryRoot()) / "Korvane/media/shader/dx9", media / "Korvane/media/shader/dx9",
             fs::copy_options::recursive);
    const char* const bodies[] = {
        // Broken whatever the defines.
        "technique BasicEffect { pass P0 { vertex { void main() { undefined_call(); } } "
        "fragment { out vec4 c; void main() { c = vec4(1.0); } } } }",
        // Broken only while vertex texture fetch is on, as it is at set-up.
        "technique BasicEffect { pass P0 { vertex { void main() {\n#ifndef DISABLE_VERTEX_TEXTURE_FETCH\n"
        "undefined_call();\n#endif\ngl_Position = vec4(0.0); } } "
        "fragment { out vec4 c; void main() { c = vec4(1.0); } } } }",
    };
    if (!start(false, media.string())) GTEST_SKIP() << "no GPU device";
    for (const char* body : bodies) {
        // The temporary stream is closed at the end of this statement, so the text is complete on
        // disk before Init reads it. Opening the file truncates it, which lets the second body
        // replace the first.
        std::ofstream(media / "Korvane/media/shader/dx9/Broken.hlsl_fx") << body << "\n";
        // A capture per body, so the single message expected for the second body is not added to
        // that of the first.
        LogCapture log;
        BrokenShaderTechnique technique;
        technique.Init();
        EXPECT_TRUE(technique.getShader());
        EXPECT_EQ(log.count("failed to compile"), 0u);
        // The define stays absent even for the body that would compile with it: set-up saw no
        // failure and so did not try again without vertex texture fetch.
        EXPECT_EQ(technique.getDefines().count("DISABLE_VERTEX_TEXTURE_FETCH"), 0u);
        SceneScope scene(session_->graphics()->getRenderer());
        // Drawn twice so that the count of 1 below means once per broken pass, not once per draw.
        for (int draw = 0; draw < 2; ++draw) {
            technique.Begin();
            technique.FillBuffer(session_->chunkOf(Shape::Box), EffectParams());
            technique.End();
        }
        EXPECT_EQ(log.count("an effect pass does not build on this device and draws nothing"), 1u) << body;
        EXPECT_TRUE(log.has({"Broken.hlsl_fx: technique BasicEffect, pass P0: ", "undefined_call"})) << body;
    }
}

// The first constant goes to the bias offset and the second to the w multiplier. Both are picked
// up at Begin, so a shadow job has to set them on the shared tools before it begins the technique.
TEST_F(AssetTechniqueTest, DepthConstantsComeFromTheCurrentJobAtBegin) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    auto* depth = static_cast<AssetDepthTechnique*>(gfx::GetTechnique("AssetDepthTechnique(false, false)"));
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(depth->getDepthBiasOffset(), nullptr);
    EXPECT_NE(depth->getModelMatrixRegisters(), nullptr);
    EXPECT_EQ(depth->GetComponentMask(), static_cast<uint32_t>(VertexElement::COMPONENT_POSITION));
    // The tools object is shared through Effect, so the values found here are put back at the end
    // of the test.
    const float savedA = Effect::Tools()->getDepthPassConstantA();
    const float savedB = Effect::Tools()->getDepthPassConstantB();
    SceneScope scene(session_->graphics()->getRenderer());
    // The second pair is what proves the point: values stored at Init or at the first Begin would
    // still match the first pair, but not this one.
    for (const auto& [a, b] : {std::pair{0.01f, 0.002f}, std::pair{0.0032f, 0.0005f}}) {
        Effect::Tools()->setDepthPassConstantA(a);
        Effect::Tools()->setDepthPassConstantB(b);
        depth->Begin();
        EXPECT_FLOAT_EQ(*depth->getDepthBiasOffset()->get(), a);
        EXPECT_FLOAT_EQ(*depth->getDepthBiasWMult()->get(), b);
        const matrix_t model = translation(0.5f, 0, 0);
        // The parameters point at this copy, so comparing it with model after the draw shows
        // whether the technique wrote through the pointer.
        matrix_t caller = model;
        EffectParams params;
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&caller, 1});
        depth->FillBuffer(session_->chunkOf(Shape::Box), params);
        EXPECT_EQ(std::memcmp(caller.m, model.m, sizeof model.m), 0);
        depth->End();
    }
    Effect::Tools()->setDepthPassConstantA(savedA);
    Effect::Tools()->setDepthPassConstantB(savedB);
}

// Needs an engine for its settings but no device session, so a local engine is enough.
TEST_F(AssetTechniqueTest, RigidDepthIsSupportedOnlyWhileShadowsAreComputed) {
    GraphicsEngine graphics;
    PerformanceSettings* settings = graphics.getPerformanceSettings();
    ASSERT_NE(settings, nullptr);
    AssetDepthTechnique depth(false, false);
    // One technique object gives both answers as the setting flips, so support is worked out at
    // each call and not stored at construction. A caller that keeps the answer has to ask again
    // after the setting changes.
    settings->calculateShadows(false);
    EXPECT_FALSE(depth.IsSupportedByHardware());
    settings->calculateShadows(true);
    EXPECT_TRUE(depth.IsSupportedByHardware());
    // The alpha depth technique is offered by another renderer interface only.
    AssetDepthAlphaTechnique alpha;
    EXPECT_FALSE(alpha.IsSupportedByHardware());
    EXPECT_TRUE(AssetDepthSkinningTechnique().IsSupportedByHardware());
    // The first flag alone decides for AssetDepth, whatever the second says. The second counts
    // only when the first is off, and then picks AssetVclDepth over AssetStaticDepth.
    struct Name {
        bool first, second;
        const char* technique;
    } names[] = {{true, false, "AssetDepth"},
                 {true, true, "AssetDepth"},
                 {false, true, "AssetVclDepth"},
                 {false, false, "AssetStaticDepth"}};
    for (const Name& n : names) EXPECT_EQ(AssetDepthTechnique(n.first, n.second).getShaderTechnique(), n.technique);
}

// An atlas row is a height in the animation texture as a fraction. The idle animation runs on the
// clock, with phase + clock / length; the others take their frame from the packed value, as half a
// texel + frame / length.
TEST_F(AssetTechniqueTest, AtlasRowsFollowThePackedAnimationAndTheClock) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    TextureAnimation idle;
    idle.texture = session_->solidTexture(Point3D(1, 1, 1), 1.0f, 16, 32);
    idle.length = 20.0f;
    TextureAnimation cheer;
    cheer.texture = session_->solidTexture(Point3D(1, 1, 1), 1.0f, 16, 64);
    cheer.length = 25.0f;
    // The animation id is the index into this list, and entry 0 is the idle one. With four records
    // the ids 0 to 3 are known, which makes 9 the unknown id in the cases below.
    SpectatorListener::effect_animation_container_ = {idle, cheer, cheer, cheer};
    struct Case {
        // Worked through: the first row gives 0.25 + 10 / 20 = 0.75; the second 0.5 / 64 + 12.5 /
        // 25 = 0.5078125; the third falls back to idle, drops its packed frame 3 and gives 0.5 + 0
        // / 20 = 0.5.
        float packed, phase;
        double clock;
        float expected;
    } cases[] = {
        // Idle, phase 0.25 at clock 10 over 20 frames.
        {SpectatorListener::createAnimFrameUniform(0, 0.0f), 0.25f, 10.0, 0.75f},
        // Animation 3 at frame 12.5 of 25, its texture 64 high.
        {SpectatorListener::createAnimFrameUniform(3, 12.5f), 0.0f, 0.0, 0.5f / 64.0f + 12.5f / 25.0f},
        // An animation without a record plays the idle one.
        {SpectatorListener::createAnimFrameUniform(9, 3.0f), 0.5f, 0.0, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(AssetDepthSkinningAtlasTechnique::atlasRow(c.packed, c.phase, c.clock), c.expected, 1e-5f);
    }
    // Zero lengths and heights are guarded.
    EXPECT_FLOAT_EQ(AssetDepthSkinningAtlasTechnique::idleRow(0.0f, 0.5f, 3.0), 0.0f);
    // Length and texture height are both divisors in the formula for a packed frame. With the
    // length at 0 and no texture to give a height, the row has to come out as 0 and not as
    // infinity or NaN.
    SpectatorListener::effect_animation_container_[3].length = 0.0f;
    SpectatorListener::effect_animation_container_[3].texture = nullptr;
    const float row =
        AssetDepthSkinningAtlasTechnique::atlasRow(SpectatorListener::createAnimFrameUniform(3, 2.0f), 0, 0);
    EXPECT_TRUE(std::isfinite(row));
    EXPECT_FLOAT_EQ(row, 0.0f);
}

// The idle technique takes its texture at Begin and writes phase and row for each chunk. The
// animation list is therefore filled before Begin, and chunks drawn after it can differ in phase.
TEST_F(AssetTechniqueTest, TheIdleAtlasBindsTheIdleTextureOrNothing) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    AssetDepthSkinningAtlasIdleTechnique idle;
    idle.Init();
    ASSERT_TRUE(idle.getShader());
    ASSERT_NE(idle.getBoneStage(), nullptr);
    ASSERT_NE(idle.getAtlasRegisters(), nullptr);
    SceneScope scene(session_->graphics()->getRenderer());
    // Plants a texture in the stage first. Without it, the empty stage after Begin would not show
    // whether Begin cleared the stage or merely left it alone.
    idle.getBoneStage()->takeTexture(session_->solidTexture(Point3D(1, 0, 0))->getTexture());
    idle.Begin();
    EXPECT_FALSE(idle.getBoneStage()->getTexture());
    idle.End();
    TextureAnimation record;
    record.texture = session_->solidTexture(Point3D(1, 1, 1), 1.0f, 16, 32);
    record.length = 20.0f;
    SpectatorListener::effect_animation_container_ = {record};
    SpectatorListener::setClock(10.0);
    idle.Begin();
    EXPECT_EQ(idle.getBoneStage()->getTexture().get(), record.texture->getTexture().get());
    EffectParams params;
    params.Set(EffectParams::FLOAT_PARAM_3, 0.25f);
    idle.FillBuffer(session_->chunkOf(Shape::Box), params);
    EXPECT_FLOAT_EQ(idle.getAtlasRegisters()->data[0], 0.25f);
    // The first register holds the phase itself, the second the row: 0.25 + 10 / 20 = 0.75.
    EXPECT_FLOAT_EQ(idle.getAtlasRegisters()->data[1], 0.75f);
    // An unset phase is 0, never the unset marker.
    idle.FillBuffer(session_->chunkOf(Shape::Box), EffectParams());
    EXPECT_FLOAT_EQ(idle.getAtlasRegisters()->data[0], 0.0f);
    // With the phase taken as 0 just the clock part is left, 10 / 20 = 0.5.
    EXPECT_FLOAT_EQ(idle.getAtlasRegisters()->data[1], 0.5f);
    idle.End();
}

// Runs without a session, because adding a shared technique needs only the registry. The first
// call builds and registers the object, the second finds it under the same key, and both effects
// end up with the same pointer.
TEST_F(AssetTechniqueTest, SharedClassKeysBuildOneTechniqueAndRefuseUnsupportedOnes) {
    ref_ptr<Effect> first(new AssetDefaultEffect());
    ref_ptr<Effect> second(new AssetDefaultEffect());
    ASSERT_TRUE(asset_shader::addSharedTechnique<AssetDepthSkinningTechnique>(*first, "AssetDepthSkinningTechnique",
                                                                              Effect::TT_SHADOW_DEPTH));
    ASSERT_TRUE(asset_shader::addSharedTechnique<AssetDepthSkinningTechnique>(*second, "AssetDepthSkinningTechnique",
                                                                              Effect::TT_SHADOW_DEPTH));
    Technique* shared = gfx::GetTechnique("AssetDepthSkinningTechnique");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(first->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), shared);
    EXPECT_EQ(second->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), shared);
    EXPECT_EQ(shared->getTechniqueStage(), TS_SKINNED);
    // The alpha depth technique is not offered here: nothing is registered under its key.
    EXPECT_FALSE(asset_shader::addSharedTechnique<AssetDepthAlphaTechnique>(*first, "AssetDepthTechnique",
                                                                            Effect::TT_SHADOW_DEPTH));
    EXPECT_EQ(gfx::GetTechnique("AssetDepthTechnique"), nullptr);
    // No session ends the engine in this test, so the registry is emptied by hand. Otherwise the
    // shared technique would still be found by a later test.
    gfx::Shutdown();
}

// A technique whose support the test switches; it counts the instances alive.
class SwitchedTechnique : public Technique {
public:
    SwitchedTechnique() : Technique(QS_MEDIUM, 10, TS_STAGE_6) { ++alive_; }
    // The count drops on deletion, which lets the test see that a technique which was built but
    // not accepted is really freed.
    ~SwitchedTechnique() override { --alive_; }
    void Init() override {}
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override {}
    // Support needs both switches. supported_ covers the whole class and disabled_ a single
    // object, so the test can make the registered instance unsupported while a newly built one is
    // still supported.
    bool IsSupportedByHardware() override { return supported_ && !disabled_; }
    bool disabled_ = false;
    // Shared by all instances and kept between tests, which is why the test sets it back to true
    // before it ends.
    static inline bool supported_ = true;
    static inline int alive_ = 0;
};

// Walks through four states in order: nothing registered and unsupported, built and registered,
// registered but disabled, and everything unsupported. The instance count after each step shows
// whether a rejected object was kept, so the steps depend on one another and cannot be reordered.
TEST_F(AssetTechniqueTest, TechniquesByNameAreBuiltOnceAndNeverHandedOutUnsupported) {
    // Starts from an empty registry, so the first lookup cannot find an object left under this
    // key.
    gfx::Shutdown();
    const int before = SwitchedTechnique::alive_;
    SwitchedTechnique::supported_ = false;
    // Unsupported and unregistered: nothing is offered or kept.
    EXPECT_EQ(asset_shader::getOrCreateTechnique<SwitchedTechnique>("SwitchedTechnique"), nullptr);
    EXPECT_EQ(gfx::GetTechnique("SwitchedTechnique"), nullptr);
    // Support is a question to an object, so one may be built just to be asked. The unchanged
    // count shows that it does not outlive the call.
    EXPECT_EQ(SwitchedTechnique::alive_, before);
    SwitchedTechnique::supported_ = true;
    Technique* first = asset_shader::getOrCreateTechnique<SwitchedTechnique>("SwitchedTechnique");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gfx::GetTechnique("SwitchedTechnique"), first);
    EXPECT_EQ(first->getRegisteredName(), "SwitchedTechnique");
    EXPECT_EQ(asset_shader::getOrCreateTechnique<SwitchedTechnique>("SwitchedTechnique"), first);
    EXPECT_EQ(SwitchedTechnique::alive_, before + 1);
    // The registered one turned unsupported: never handed out. A new supported one cannot take the key the
    // registry owns the old one under: it is deleted and the refusal logged.
    static_cast<SwitchedTechnique*>(first)->disabled_ = true;
    {
        LogCapture log;
        EXPECT_EQ(asset_shader::getOrCreateTechnique<SwitchedTechnique>("SwitchedTechnique"), nullptr);
        EXPECT_TRUE(log.has({"SwitchedTechnique", "unsupported"}));
    }
    // Being refused does not remove the old technique: the registry still owns it, so pointers
    // handed out earlier stay valid and the key stays taken.
    EXPECT_EQ(gfx::GetTechnique("SwitchedTechnique"), first);
    EXPECT_EQ(SwitchedTechnique::alive_, before + 1);
    // Every instance unsupported: nothing, nothing logged.
    SwitchedTechnique::supported_ = false;
    {
        LogCapture log;
        EXPECT_EQ(asset_shader::getOrCreateTechnique<SwitchedTechnique>("SwitchedTechnique"), nullptr);
        EXPECT_EQ(log.count(), 0u);
    }
    EXPECT_EQ(SwitchedTechnique::alive_, before + 1);
    SwitchedTechnique::supported_ = true;
    // Deletes the registered technique along with the registry, which returns the count to where
    // it began. The pointer first must not be used after this line.
    gfx::Shutdown();
    EXPECT_EQ(SwitchedTechnique::alive_, before);
}

// Skinning outranks clipping: the row with both lands in TS_SKINNED. Without skinning, clipping
// moves the technique from TS_STAGE_6 to TS_STAGE_7. The three classes have to agree on the stage
// for the same switches.
TEST_F(AssetTechniqueTest, MetalSwitchesChooseTheStageAndTheMaterialFlags) {
    struct Case {
        bool clipping;
        AssetMetalSwitches::SkinningKind skinning;
        bool vertexColor;
        TechniqueStage stage;
    } cases[] = {
        {false, AssetMetalSwitches::SK_NONE, false, TS_STAGE_6},
        {true, AssetMetalSwitches::SK_NONE, true, TS_STAGE_7},
        {true, AssetMetalSwitches::SK_TEXTURE, false, TS_SKINNED},
        {false, AssetMetalSwitches::SK_REGISTER, false, TS_SKINNED},
    };
    MaterialConfig material;
    material.setParam("cubemap_amount", 0.6f);
    material.setParam("rim", 0.5f);
    material.setParam("ambient_spec", 0.25f);
    material.setParam("back_light_amount", 0.4f);
    material.setParam("DisableFaceCulling", std::string("true"));
    material.setParam("SecondMaterialId", std::string("DIFFUSE_TERRAIN_MATERIAL"));
    for (const Case& c : cases) {
        AssetMetalTechnique forward(false, false, c.clipping, false, c.skinning, c.vertexColor);
        AssetMetalLowTechnique low(false, false, c.clipping, false, c.skinning, c.vertexColor);
        AssetMetalDeferredTechnique deferred(false, false, c.clipping, false, c.skinning, c.vertexColor);
        EXPECT_EQ(forward.getTechniqueStage(), c.stage);
        EXPECT_EQ(low.getTechniqueStage(), c.stage);
        EXPECT_EQ(deferred.getTechniqueStage(), c.stage);
        EXPECT_EQ(forward.GetQuality(), QS_MEDIUM);
        EXPECT_EQ(low.GetQuality(), QS_LOW);
        EffectParams params;
        forward.MapMaterialToEffectParams(&material, &params);
        // The metal mapping fills x from cubemap_amount, where the default technique takes
        // direct_light_intensity, so the same material gives a different triple for each.
        EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.6f);
        EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).y, 0.5f);
        EXPECT_FLOAT_EQ(params.Get(EffectParams::FLOAT_PARAM_0), 0.4f);
        EXPECT_TRUE(params.readFlag(EffectParams::FLAG_0));
        // The material does not name DisableTerrainShadow, so the flag stays clear although the
        // face culling flag beside it is set.
        EXPECT_FALSE(params.readFlag(EffectParams::FLAG_1));
        EXPECT_EQ(params.readFlag(EffectParams::FLAG_3), c.vertexColor);
        EXPECT_EQ(params.readFlag(EffectParams::FLAG_4), c.skinning != AssetMetalSwitches::SK_NONE);
        EffectParams gbuffer;
        deferred.MapMaterialToEffectParams(&material, &gbuffer);
        // FLOAT_PARAM_0 means something else here: the forward mapping stores the back light
        // amount in it, the deferred one the material id. Parameters mapped by one technique
        // therefore cannot be drawn with the other.
        EXPECT_FLOAT_EQ(gbuffer.Get(EffectParams::FLOAT_PARAM_0), deferredMaterialId("DIFFUSE_MATERIAL"));
        EXPECT_FLOAT_EQ(gbuffer.Get(EffectParams::FLOAT_PARAM_1), deferredMaterialId("DIFFUSE_TERRAIN_MATERIAL"));
    }
}

// Building the object proves little, since the shader is loaded only in Init. A cube map stage
// that the shader reads shows in addition that the environment part of the effect is present in
// the program.
TEST_F(AssetTechniqueTest, MetalTechniquesLoadTheirShadersWithTheEnvironmentStages) {
    for (bool deferred : {false, true}) {
        if (!start(deferred)) GTEST_SKIP() << "no GPU device";
        std::vector<std::unique_ptr<AbstractShaderTechnique>> techniques;
        if (deferred) {
            techniques.emplace_back(
                new AssetMetalDeferredTechnique(false, false, false, false, AssetMetalSwitches::SK_NONE, false));
        } else {
            techniques.emplace_back(
                new AssetMetalTechnique(false, false, false, false, AssetMetalSwitches::SK_NONE, true));
            techniques.emplace_back(
                new AssetMetalLowTechnique(false, true, false, false, AssetMetalSwitches::SK_NONE, false));
        }
        for (auto& t : techniques) {
            t->Init();
            ASSERT_TRUE(t->getShader()) << typeid(*t).name();
            ShaderTextureStage* cube = t->getShader()->getTextureStage("cube_map");
            EXPECT_TRUE(cube->isUsedByShader()) << typeid(*t).name();
        }
        // The techniques go before the session, so their shaders are released while the device
        // that made them still exists.
        techniques.clear();
        session_.reset();
    }
}

// Covers the animated and the idle crowd technique in both kinds of session. The atlas with the
// bone matrices is an ordinary texture stage, so a shader that does not read it would draw without
// its animation.
TEST_F(AssetTechniqueTest, CrowdTechniquesBuildOnTheGpuAndSampleTheirAtlas) {
    for (bool deferred : {false, true}) {
        if (!start(deferred)) GTEST_SKIP() << "no GPU device";
        std::vector<std::unique_ptr<AbstractShaderTechnique>> techniques;
        if (deferred) {
            techniques.emplace_back(new AssetMetalSkinnedAtlasDeferredTechnique());
            techniques.emplace_back(new AssetMetalSkinnedAtlasIdleDeferredTechnique());
        } else {
            techniques.emplace_back(new AssetMetalSkinnedAtlasTechnique());
            techniques.emplace_back(new AssetMetalSkinnedAtlasIdleTechnique());
        }
        for (auto& t : techniques) {
            t->Init();
            ASSERT_TRUE(t->getShader()) << typeid(*t).name();
            EXPECT_TRUE(t->getShader()->getTextureStage("bone_matrices_linear")->isUsedByShader()) << typeid(*t).name();
            // The crowds never bind the metal's environment maps.
            EXPECT_EQ(t->getTechniqueStage(), TS_SKINNED);
        }
        techniques.clear();
        session_.reset();
    }
}

// The asset techniques hold one shader each, while a material technique holds one for each
// variant. The second loop therefore asks for every variant by index and compares its name, which
// also catches two variants loaded in the wrong order.
TEST_F(AssetTechniqueTest, TerrainAssetAndTerrainMaterialVariantsAllBuildOnTheGpu) {
    if (!start(false)) GTEST_SKIP() << "no GPU device";
    std::vector<std::unique_ptr<AssetTerrainTechnique>> assets;
    assets.emplace_back(new AssetTerrainTechnique());
    assets.emplace_back(new AssetTerrainStaticTechnique());
    assets.emplace_back(new AssetTerrainNormalTechnique());
    assets.emplace_back(new AssetTerrainNormalStaticTechnique());
    for (auto& t : assets) {
        t->Init();
        ASSERT_TRUE(t->getShader()) << t->shaderTechnique();
        EXPECT_TRUE(t->getShader()->getTextureStage("normal_texture")->isUsedByShader()) << t->shaderTechnique();
    }
    std::vector<std::unique_ptr<AssetTerrainMaterialTechnique>> materials;
    materials.emplace_back(new AssetTerrainMaterialTechnique());
    materials.emplace_back(new AssetTerrainMaterialStaticTechnique());
    for (auto& t : materials) {
        t->Init();
        for (int v = 0; v < AssetTerrainMaterialTechnique::kVariants; ++v) {
            ASSERT_NE(t->getVariantShader(v), nullptr) << t->variantTechnique(v);
            EXPECT_EQ(t->getVariantShader(v)->getTechniqueName(), t->variantTechnique(v));
        }
    }
}

// The deferred session covers all four pairs of transparent and morph plus the mask technique; the
// forward session covers both values of the flag at both qualities.
TEST_F(AssetTechniqueTest, VehicleTechniquesBuildOnTheGpuWithTheirColourMasks) {
    for (bool deferred : {false, true}) {
        if (!start(deferred)) GTEST_SKIP() << "no GPU device";
        std::vector<std::unique_ptr<AbstractShaderTechnique>> techniques;
        if (deferred) {
            for (bool transparent : {false, true}) {
                for (bool morph : {false, true}) {
                    techniques.emplace_back(
                        new AssetVehicleDeferredTechnique(false, false, false, morph, false, transparent));
                }
            }
            techniques.emplace_back(new AssetVehicleMaskDeferredTechnique(false, false, false, true, false, false));
        } else {
            techniques.emplace_back(new AssetVehicleTechnique(QS_MEDIUM, false, TS_STAGE_9));
            techniques.emplace_back(new AssetVehicleTechnique(QS_MEDIUM, true, TS_POSTFOG));
            techniques.emplace_back(new AssetVehicleLowTechnique(QS_LOW, false, TS_STAGE_9));
            techniques.emplace_back(new AssetVehicleLowTechnique(QS_LOW, true, TS_STAGE_9));
        }
        for (auto& t : techniques) {
            t->Init();
            ASSERT_TRUE(t->getShader()) << typeid(*t).name();
            // The colour mask is a parameter of the whole file, used by the forward and mask techniques.
            const bool masked = !deferred || dynamic_cast<AssetVehicleMaskDeferredTechnique*>(t.get());
            // For the plain deferred techniques nothing is claimed about the mask: they are only
            // required to load.
            if (masked) {
                EXPECT_TRUE(t->getShader()->getTextureStage("color_mask")->isUsedByShader())
                    << t->getShader()->getTechniqueName();
            }
        }
        techniques.clear();
        session_.reset();
    }
}

// Each draw picks its program by its reflection amount and damage: only a body that shows either pays its fetch.
TEST_F(AssetTechniqueTest, VehicleGBufferDrawsLeaveOutTheReflectionAndDamageTheyDoNotShow) {
    if (!start(true)) GTEST_SKIP() << "no GPU device";
    // The first two amounts are inputs and the last two flags the switches expected from them. An
    // amount has to be above 0 to turn its switch on.
    struct Case {
        const char* name;
        bool lighting_set;
        float reflection;
        float damage;  // below 0: not set
        bool reflects;
        bool damaged;
    };
    const Case cases[] = {
        {"clean, nothing reflected", true, 0.0f, 0.0f, false, false},
        {"reflecting", true, 0.4f, 0.0f, true, false},
        {"damaged", true, 0.0f, 0.3f, false, true},
        {"both", true, 1.0f, 1.0f, true, true},
        {"negative amounts are clamped to none", true, -0.5f, -0.2f, false, false},
        {"no damage set", true, 0.0f, -1.0f, false, false},
        // Without a material the shader reflects fully (ext_material_params is 1).
        {"no material lighting", false, 0.0f, 0.0f, true, false},
    };
    std::vector<std::unique_ptr<AssetVehicleDeferredTechnique>> techniques;
    techniques.emplace_back(new AssetVehicleDeferredTechnique(false, false, false, true, false, false));
    techniques.emplace_back(new AssetVehicleDeferredTechnique(false, false, false, false, false, true));
    techniques.emplace_back(new AssetVehicleMaskDeferredTechnique(false, false, false, true, false, false));
    for (auto& t : techniques) {
        t->Init();
        ASSERT_TRUE(t->getShader()) << t->shaderTechnique();
        // The switches are read through these pointers for each case, so the test stops here if
        // either is null.
        ASSERT_TRUE(t->getReflects() && t->getDamaged()) << t->shaderTechnique();
        EXPECT_TRUE(t->getShader()->hasParameter("VehicleReflects")) << t->shaderTechnique();
        EXPECT_TRUE(t->getShader()->hasParameter("VehicleDamaged")) << t->shaderTechnique();
        t->Begin();
        for (const Case& c : cases) {
            EffectParams params;
            // The reflection amount travels as the second component of the lighting triple. The
            // other two are left at 0, so they cannot be what turns the switch on.
            if (c.lighting_set) params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0, c.reflection, 0));
            // Exactly -1 is the mark for leaving the damage unset. Other negative values, such as
            // the -0.2 in the clamping row, are passed on as given.
            if (c.damage == -1.0f) {
                // A draw after a damaged one: the unset damage counts as none, not as the last draw's.
                EffectParams damaged;
                damaged.Set(EffectParams::FLOAT_PARAM_2, 1.0f);
                // The switches are worked out from the parameters alone, so the test gets by
                // without any geometry.
                t->FillBuffer(nullptr, damaged);
                ASSERT_TRUE(*t->getDamaged()->get()) << c.name;
            } else {
                params.Set(EffectParams::FLOAT_PARAM_2, c.damage);
            }
            t->FillBuffer(nullptr, params);
            EXPECT_EQ(*t->getReflects()->get(), c.reflects) << t->shaderTechnique() << ": " << c.name;
            EXPECT_EQ(*t->getDamaged()->get(), c.damaged) << t->shaderTechnique() << ": " << c.name;
        }
        t->End();
    }
}

// Forward, low and depth techniques are all built in the forward session. The slow wind parameter
// is asked of each of them, the depth one included, since a shadow that did not sway would come
// apart from its tree.
TEST_F(AssetTechniqueTest, TreeTechniquesBuildOnTheGpuWithTheirWind) {
    for (bool deferred : {false, true}) {
        if (!start(deferred)) GTEST_SKIP() << "no GPU device";
        std::vector<std::unique_ptr<AbstractShaderTechnique>> techniques;
        if (deferred) {
            techniques.emplace_back(new AssetTreeDeferredTechnique());
        } else {
            techniques.emplace_back(new AssetTreeTechnique(false));
            techniques.emplace_back(new AssetTreeTechnique(true));
            techniques.emplace_back(new AssetTreeLowTechnique(false));
            techniques.emplace_back(new AssetTreeLowTechnique(true));
            techniques.emplace_back(new AssetTreeDepthTechnique());
        }
        for (auto& t : techniques) {
            t->Init();
            ASSERT_TRUE(t->getShader()) << typeid(*t).name();
            // The check is limited to the forward session; the deferred technique is only required
            // to load.
            if (!deferred) {
                EXPECT_TRUE(t->getShader()->hasParameter("WindParamsSlow")) << typeid(*t).name();
            }
        }
        techniques.clear();
        session_.reset();
    }
}

// Uses no fixture, so it sets the static clock itself and puts it back to 0 at the end.
TEST(SpectatorListenerTest, PackedValuesSplitIntoIdAndFrameAndTheClockAdvancesWithFrameTime) {
    const float packed = SpectatorListener::createAnimFrameUniform(3, 12.5f);
    uint32_t bits = 0;
    std::memcpy(&bits, &packed, sizeof bits);
    // The id sits in the top four bits and the frame, in thousandths, in the lower 28: id 3 and
    // 12.5 x 1000 = 12500. The float is only a carrier for these bits, so arithmetic on it would
    // destroy both parts. They are read with memcpy because a plain conversion would convert the
    // value.
    EXPECT_EQ(bits, (3u << 28) | 12500u);
    EXPECT_EQ(SpectatorListener::getAnimID(packed), 3u);
    EXPECT_FLOAT_EQ(SpectatorListener::getAnimFrame(packed), 12.5f);
    // No animation is recorded at this point, and the answer is null rather than a default record,
    // so callers have to check it.
    EXPECT_EQ(SpectatorListener::getIdleAnimation(), nullptr);
    SpectatorListener::setClock(1.0);
    SpectatorListener::update(100.0f);
    // The update adds to the clock and does not replace it: a frame time of 100 adds 100 x
    // 0.03003003 = 3.003003 to the 1.0 set before.
    EXPECT_NEAR(SpectatorListener::getClock(), 1.0 + 3.003003, 1e-9);
    SpectatorListener::setClock(0.0);
}

// Looks up positions with an empty list and then with the four entries that reset creates. The
// list is static and no fixture clears it here, so the test empties it at both ends.
TEST(OutOfBoundsBounceTest, AJobWithoutABouncePositionGetsTheOrigin) {
    OutOfBoundsBounce::positions_.clear();
    // Asked while the list is empty: job 0 is out of range too and gets the origin.
    EXPECT_FLOAT_EQ(OutOfBoundsBounce::positionForJob(0).x, 0.0f);
    OutOfBoundsBounce::reset();
    ASSERT_EQ(OutOfBoundsBounce::positions_.size(), 4u);
    OutOfBoundsBounce::positions_[2] = Point3D(1, 2, 3);
    EXPECT_FLOAT_EQ(OutOfBoundsBounce::positionForJob(2).y, 2.0f);
    // One below the range, the first index past the four entries, and one well beyond. A negative
    // job has to be caught as well as one that is too large.
    for (int job : {-1, 4, 7}) {
        const Point3D p = OutOfBoundsBounce::positionForJob(job);
        EXPECT_FLOAT_EQ(p.x + p.y + p.z, 0.0f) << job;
    }
    OutOfBoundsBounce::positions_.clear();
}

}  // namespace
