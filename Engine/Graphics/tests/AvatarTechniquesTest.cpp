// What the avatar techniques hand their shaders: the terrain's dirt, the
// metallic material id, the pulsing glow, the ground and its mirror matrix,
// the avatar's colours and face tones, the depth bias; that nothing unset
// reaches a shader as the unset marker; and that the per-draw records a
// recorded frame plays back are the draw's own copies.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "AvatarTestSupport.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/techniques/assets/AvatarAssetDeferredTechniques.h"
#include "Graphics/gfx/techniques/assets/AvatarAssetEffects.h"
#include "Graphics/gfx/techniques/assets/AvatarAssetTechniques.h"
#include "Graphics/gfx/techniques/assets/AvatarDeferredReflectionTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarDrawRecords.h"
#include "Graphics/gfx/techniques/assets/AvatarDullEffects.h"
#include "Graphics/gfx/techniques/assets/AvatarFamilyTechniques.h"
#include "Graphics/gfx/techniques/assets/AvatarGlowPulse.h"
#include "Graphics/gfx/techniques/assets/AvatarHeadDeferredDullTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarTechniqueSupport.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"

namespace {

using avatar_test::AvatarGlFixture;
using avatar_test::valueOf;

// The tolerance is absolute, so it suits the small values used here, which stay within about ten
// of zero in most comparisons.
constexpr float kTolerance = 1e-5f;

// Nine tones counting up from base.
AvatarToneSet tones(float base);

// Each component is checked on its own, so a failure names the axis that is off. The checks do not
// stop the test, and a failure is reported inside this helper, which is why looping callers open a
// SCOPED_TRACE to tell which case was running.
void expectNear(const Point3D& a, const Point3D& b) {
    EXPECT_NEAR(a.x, b.x, kTolerance);
    EXPECT_NEAR(a.y, b.y, kTolerance);
    EXPECT_NEAR(a.z, b.z, kTolerance);
}

void expectNear(const Point4D& a, const Point4D& b) {
    EXPECT_NEAR(a.x, b.x, kTolerance);
    EXPECT_NEAR(a.y, b.y, kTolerance);
    EXPECT_NEAR(a.z, b.z, kTolerance);
    EXPECT_NEAR(a.w, b.w, kTolerance);
}

// A terrain reduced to a list of materials. A test fills materials_ directly and puts the object's
// address in AbstractTerrain::current_terrain_, where the techniques look for their dirt. The
// loading methods report failure and rendering does nothing, so the list is the object's whole
// behaviour.
class FakeTerrain : public AbstractTerrain {
public:
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    bool loadMaterialMap(const std::string&) override { return false; }
    bool setMaterialFile(const std::string&) override { return false; }
    ENTITY_TYPE_OPERATIONS(FakeTerrain)
    void Init(const char*) override {}
    void Render() override {}
    // An index outside the list, negative ones included, gives a null reference instead of reading
    // past the end. The tests use this: a terrain with one material answers null for index 1,
    // which is how "no second material" is presented to a technique.
    ref_ptr<TerrainRenderMaterial> getMaterial(int n) const override {
        return n >= 0 && n < static_cast<int>(materials_.size()) ? materials_[n] : ref_ptr<TerrainRenderMaterial>();
    }
    std::vector<ref_ptr<TerrainRenderMaterial>> materials_;
};

// A terrain material with a factor, a multiplier and two maps.
ref_ptr<TerrainRenderMaterial> avatarTechniquesMaterial(float factor, Point4D multiplier, ref_ptr<Texture> diffuse,
                                                        ref_ptr<Texture> normal) {
    struct Made : TerrainRenderMaterial {};
    ref_ptr<TerrainRenderMaterial> m(new Made());
    // The factor and the multiplier are stored apart because the dirt colour mixes two materials:
    // it takes the factor of the first and the multiplier of the second. A test therefore gives
    // both materials both values, and a mix-up shows in the product.
    m->color_mult_1_ = factor;
    for (int i = 0; i < 4; ++i) m->mult_color_[i] = multiplier[i];
    m->diffuse_texture_ = diffuse;
    m->normal_texture_ = normal;
    return m;
}

// Fixture for the tests that need loaded techniques. It owns the effects and render targets a test
// makes, and it resets the glow phases, which are static members or reached through static
// accessors and so outlive the technique that moved them. Without the resets the result of a glow
// test would depend on which tests ran before it.
class AvatarTechniquesTest : public AvatarGlFixture {
protected:
    void SetUp() override {
        AvatarGlFixture::SetUp();
        // A glow test that expects the factor to equal the amount needs a phase of 0, where the
        // sine term vanishes, so the pulses are cleared on the way in as well as in TearDown.
        AssetMetalAvatarAssetDeferredTechnique::pulse().reset();
        AssetMetalAvatarAssetDeferredReflectionTechnique::pulse().reset();
    }
    void TearDown() override {
        AvatarDirtyBodyDeferredTechnique::swing_.reset();
        AvatarDirtyShinyBodyDeferredTechnique::swing_.reset();
        AvatarDirtyHeadDeferredTechnique::swing_.reset();
        AssetMetalAvatarAssetDeferredTechnique::pulse().reset();
        AssetMetalAvatarAssetDeferredReflectionTechnique::pulse().reset();
        // Effects go first, since they own the techniques that may still refer to textures, then
        // the targets behind those textures. Both must be gone before the base fixture's TearDown
        // runs, because they were made with the renderer that the base provides.
        effects_.clear();
        targets_.clear();
        AvatarGlFixture::TearDown();
    }

    // The technique an effect of type E keeps for a pass, loaded (at low quality when asked).
    template <typename E>
    Technique* techniqueOf(Effect::TechniqueType type, ETechniqueQualityType quality = QS_MEDIUM) {
        // The effect is kept in effects_, so the raw technique pointer handed back stays valid
        // until TearDown. Each call builds a new effect, so two calls for the same type and pass
        // give independent techniques with their own state.
        effects_.push_back(std::make_unique<E>());
        effects_.back()->Init(QS_MEDIUM);
        // Quality is changed after Init and for the requested pass alone. At medium, the effect is
        // left exactly as Init made it.
        if (quality != QS_MEDIUM) effects_.back()->SetQuality(quality, type);
        return effects_.back()->getSupportedTechnique(type);
    }

    // Makes a 4 by 4 render target and hands out its first texture. The pixels are never looked
    // at: the tests compare texture pointers to see which map is bound. The target is stored in
    // targets_ so that it lives until TearDown.
    ref_ptr<Texture> smallTexture(const char* name) {
        RenderTargetDesc desc(name);
        desc.width = 4;
        desc.height = 4;
        ref_ptr<AbstractRenderTarget> t = renderer_->createRenderTarget();
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(t->create(desc));
        targets_.push_back(t);
        return ref_ptr<Texture>(t->getTexture(0).get());
    }

    std::vector<std::unique_ptr<Effect>> effects_;
    std::vector<ref_ptr<AbstractRenderTarget>> targets_;
};

// --- dirt ---

struct ForwardCase {
    const char* name;
    std::function<Technique*(AvatarTechniquesTest&)> get;
    bool tinted;
};

// The cast is unchecked, so T must be the technique's real type. A reference to the technique's
// own binding is returned, which lets a caller keep its address and watch the binding change from
// draw to draw.
template <typename T>
const AvatarDirtBinding& dirtOf(Technique* t) {
    return static_cast<T*>(t)->getDirt();
}

// Takes each technique through three terrains in a fixed order: none, one with two materials, one
// with a single material. The order matters because the dirt colour is kept between draws: black
// is expected first since nothing has set it yet, and the last step expects the colour left by the
// second.
TEST_F(AvatarTechniquesTest, ForwardItemsTakeTheirDirtFromTheTerrainsSecondMaterial) {
    // Without a GL device the test is skipped, not failed, so the suite can still run on a machine
    // that cannot create one. The same guard opens the other tests that draw.
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    Technique* dull = techniqueOf<AssetDullAvatarAssetEffect>(Effect::TT_FORWARD);
    Technique* metal = techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_FORWARD);
    Technique* low = techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_FORWARD, QS_LOW);
    ASSERT_TRUE(dull && metal && low);
    ASSERT_NE(dull, metal);
    ASSERT_NE(metal, low);
    const struct {
        Technique* t;
        const AvatarDirtBinding* dirt;
    } cases[] = {{dull, &dirtOf<AssetDullAvatarAssetTechnique>(dull)},
                 {metal, &dirtOf<AssetMetalAvatarAssetTechnique>(metal)},
                 {low, &dirtOf<AssetMetalAvatarAssetLowTechnique>(low)}};

    ref_ptr<Texture> diffuse = smallTexture("dirt diffuse");
    ref_ptr<Texture> normal = smallTexture("dirt normal");
    FakeTerrain terrain;
    // The colour expected below is the first material's factor times the second's multiplier: 0.5
    // * (1, 0.8, 0.6, 1) = (0.5, 0.4, 0.3, 0.5). The 9s and the 7 are decoys: a technique that
    // took the multiplier from the first material, or the factor from the second, would give a
    // clearly different colour.
    terrain.materials_ = {avatarTechniquesMaterial(0.5f, Point4D(9, 9, 9, 9), {}, {}),
                          avatarTechniquesMaterial(7.0f, Point4D(1.0f, 0.8f, 0.6f, 1.0f), diffuse, normal)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t->getRegisteredName());
        ASSERT_TRUE(c.dirt->colour_ && c.dirt->map_ && c.dirt->normal_map_);
        // Without a terrain the dirt keeps its values.
        AbstractTerrain::current_terrain_ = nullptr;
        renderer_->beginScene();
        c.t->Begin();
        expectNear(*c.dirt->colour_->get(), Point4D(0, 0, 0, 0));
        EXPECT_EQ(c.dirt->map_->getTexture().get(), nullptr);
        c.t->End();

        // The terrain has to be in place before Begin, since Begin is where the technique reads
        // the materials and binds the maps. No chunk is drawn here, so what the checks see comes
        // from Begin alone.
        AbstractTerrain::current_terrain_ = &terrain;
        c.t->Begin();
        expectNear(*c.dirt->colour_->get(), Point4D(0.5f, 0.4f, 0.3f, 0.5f));
        EXPECT_EQ(c.dirt->map_->getTexture().get(), diffuse.get());
        EXPECT_EQ(c.dirt->normal_map_->getTexture().get(), normal.get());
        c.t->End();
        // End lets go of the terrain's maps; the colour stays.
        EXPECT_EQ(c.dirt->map_->getTexture().get(), nullptr);
        EXPECT_EQ(c.dirt->normal_map_->getTexture().get(), nullptr);

        // A terrain with a single material leaves the last dirt colour.
        FakeTerrain bare;
        // The 0.25 factor is there to be noticed: if the colour were recomputed from the one
        // material present, it would no longer be (0.5, 0.4, 0.3, 0.5).
        bare.materials_ = {avatarTechniquesMaterial(0.25f, Point4D(1, 1, 1, 1), {}, {})};
        AbstractTerrain::current_terrain_ = &bare;
        c.t->Begin();
        expectNear(*c.dirt->colour_->get(), Point4D(0.5f, 0.4f, 0.3f, 0.5f));
        EXPECT_EQ(c.dirt->map_->getTexture().get(), nullptr);
        c.t->End();
        renderer_->endScene(false);
    }
}

// Covers the values that come with each draw, not from the terrain. The same technique is drawn
// twice, first with dirt set and then with nothing, so the second draw shows whether a value leaks
// from one draw into the next.
TEST_F(AvatarTechniquesTest, ForwardItemsTakeAmountAndOffsetPerDrawAndFullDirectLight) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    Technique* dull = techniqueOf<AssetDullAvatarAssetEffect>(Effect::TT_FORWARD);
    Technique* metal = techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_FORWARD);
    Technique* low = techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_FORWARD, QS_LOW);
    ASSERT_TRUE(dull && metal && low);
    for (Technique* t : {dull, metal, low}) {
        SCOPED_TRACE(t->getRegisteredName());
        const auto* shaded = static_cast<AbstractShaderTechnique*>(t);
        EffectParams set;
        set.Set(EffectParams::FLOAT_PARAM_2, 0.75f);
        set.Set(EffectParams::POINT3D_PARAM_2, Point3D(1, 2, 3));
        set.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.3f, 0.6f, 0.9f));
        drawWith(t, nullptr, {set});
        EXPECT_FLOAT_EQ(*valueOf<float>(shaded, "DirtAmount"), 0.75f);
        expectNear(*valueOf<Point3D>(shaded, "DirtOffset"), Point3D(1, 2, 3));
        // x becomes 1; the material's rim stays; z and w are the base's.
        expectNear(*valueOf<Point4D>(shaded, "ext_material_params"), Point4D(1.0f, 0.6f, 1.0f, 1.0f));

        // An empty parameter set must bring amount and offset back to zero. If the technique
        // skipped unset values, the 0.75 and (1, 2, 3) of the previous draw would still be in the
        // shader and a clean item would look dirty.
        drawWith(t, nullptr, {EffectParams()});
        EXPECT_FLOAT_EQ(*valueOf<float>(shaded, "DirtAmount"), 0.0f);
        expectNear(*valueOf<Point3D>(shaded, "DirtOffset"), Point3D(0, 0, 0));
    }
    expectNear(*valueOf<Point3D>(static_cast<AbstractShaderTechnique*>(dull), "TintColor"), Point3D(1, 1, 1));
}

// --- material id, glow ---

TEST_F(AvatarTechniquesTest, EveryItemGBufferChunkWritesTheMetallicId) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    Technique* techniques[] = {techniqueOf<AssetDullAvatarAssetEffect>(Effect::TT_DEFERRED),
                               techniqueOf<AssetDullAvatarAssetEffect>(Effect::TT_DEFERRED_REFLECTION),
                               techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_DEFERRED),
                               techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_DEFERRED_REFLECTION)};
    // The draw carries a 0.2 that differs from the expected id of 1, so a technique that filled
    // MaterialId from the draw's own values would be caught.
    EffectParams diffuse;
    diffuse.Set(EffectParams::FLOAT_PARAM_0, 0.2f);
    for (Technique* t : techniques) {
        ASSERT_NE(t, nullptr);
        SCOPED_TRACE(t->getRegisteredName());
        drawWith(t, nullptr, {diffuse});
        EXPECT_FLOAT_EQ(*valueOf<float>(static_cast<AbstractShaderTechnique*>(t), "MaterialId"), 1.0f);
    }
}

// Checks the range of the glow and then the amounts that must not swing. An amount of 2 may move
// between 2 * 0.8 = 1.6 and 2 * 1.2 = 2.4.
TEST(AvatarGlowPulse, AnAmountSwingsByAFifthAndNoAmountLeavesThePhase) {
    AvatarGlowPulse pulse;
    const float kFrame = 16.0f;
    // Both start outside the range of 1.6 to 2.4, so the first glow replaces each of them.
    float lowest = 10.0f, highest = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const float glow = pulse.apply(2.0f, kFrame);
        lowest = std::min(lowest, glow);
        highest = std::max(highest, glow);
    }
    EXPECT_GE(lowest, 1.6f - kTolerance);
    EXPECT_LE(highest, 2.4f + kTolerance);
    // These two demand that the swing really comes close to both ends. With the outer bounds
    // alone, a pulse that returned a constant 2 would pass.
    EXPECT_LT(lowest, 1.65f);
    EXPECT_GT(highest, 2.35f);

    const float phase = pulse.getPhase();
    // Zero and negative amounts come back unchanged and the phase stays put, so drawing an item
    // without glow does not disturb the rhythm of the ones that have it.
    const struct { float amount, glow; } still[] = {{0.0f, 0.0f}, {-0.5f, -0.5f}};
    for (const auto& c : still) {
        EXPECT_FLOAT_EQ(pulse.apply(c.amount, kFrame), c.glow);
        EXPECT_FLOAT_EQ(pulse.getPhase(), phase);
    }
}

TEST(AvatarGlowPulse, ThePhaseTurnsAtTenAndAgainAtMinusTen) {
    AvatarGlowPulse pulse;
    const float kFrame = 128.0f;  // the longest frame: 0.1 of phase per chunk
    int steps = 0;
    // The cap on steps turns a pulse that never changes direction into a failed check instead of
    // an endless loop. At 0.1 per step the climb from 0 to 10 needs about 100 steps, far below the
    // cap. The counter carries on into the descent, which covers about 20 of phase, or some 200
    // more steps.
    while (!pulse.isDecreasing() && steps < 1000) {
        pulse.apply(1.0f, kFrame);
        ++steps;
    }
    ASSERT_TRUE(pulse.isDecreasing());
    EXPECT_GE(pulse.getPhase(), AvatarGlowPulse::kPhaseLimit);
    // The phase is not clamped at the limit: it turns on the step that reaches or passes it. One
    // step is 0.1, so the highest value may lie slightly above 10, and 0.2 leaves room for that
    // and for rounding.
    EXPECT_LT(pulse.getPhase(), AvatarGlowPulse::kPhaseLimit + 0.2f);
    const float top = pulse.getPhase();
    // The direction flips at the end of the step that reached the limit, so the next step is the
    // first to go down.
    pulse.apply(1.0f, kFrame);
    EXPECT_LT(pulse.getPhase(), top);
    while (pulse.isDecreasing() && steps < 3000) {
        pulse.apply(1.0f, kFrame);
        ++steps;
    }
    EXPECT_FALSE(pulse.isDecreasing());
    EXPECT_LE(pulse.getPhase(), -AvatarGlowPulse::kPhaseLimit);
}

TEST_F(AvatarTechniquesTest, MetalItemsGlowWithThePulseAndUnsetFadeInIsBlack) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    auto* deferred =
        static_cast<AbstractShaderTechnique*>(techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_DEFERRED));
    auto* reflection =
        static_cast<AbstractShaderTechnique*>(techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_DEFERRED_REFLECTION));
    ASSERT_TRUE(deferred && reflection);
    EffectParams glowing;
    glowing.Set(EffectParams::FLOAT_PARAM_2, 2.0f);
    // No game engine: the frame time is 0, so the phase stays at 0 and the factor is the amount.
    drawWith(deferred, nullptr, {glowing});
    drawWith(reflection, nullptr, {glowing});
    EXPECT_FLOAT_EQ(*valueOf<float>(deferred, "GlowFactor"), 2.0f);
    EXPECT_FLOAT_EQ(*valueOf<float>(reflection, "GlowFactor"), 2.0f);
    expectNear(*valueOf<Point3D>(deferred, "GlowFadeInFactor"), Point3D(0, 0, 0));

    // A copy of the earlier parameters, so the amount of 2 stays set and the fade is the one thing
    // added.
    EffectParams fading = glowing;
    fading.Set(EffectParams::POINT3D_PARAM_2, Point3D(0.5f, 0.25f, 1.0f));
    // Two chunks in one pass, the first with nothing set. What is read back is what the last chunk
    // left, so this shows that the fade is written per chunk and that a chunk without one does not
    // fix the value for those after it.
    drawWith(deferred, nullptr, {EffectParams(), fading});
    expectNear(*valueOf<Point3D>(deferred, "GlowFadeInFactor"), Point3D(0.5f, 0.25f, 1.0f));
    drawWith(deferred, nullptr, {EffectParams()});
    EXPECT_FLOAT_EQ(*valueOf<float>(deferred, "GlowFactor"), 0.0f);
    // The opaque item never takes the sky.
    expectNear(*valueOf<Point3D>(deferred, "SkyTopColor"), Point3D(0, 0, 0));
}

// --- ground and mirror ---

Point3D mapped(const matrix_t& m, const Point3D& p) { return m * p; }

TEST(AvatarPlanarReflection, MirrorsInThePlaneOfThePose) {
    // The up vector is the plane's normal and the position a point on it, so only the part of the
    // position along the normal counts. In the first case the plane is y = 2: the point at height
    // 3 is 1 above it and lands 1 below, at 1, while the 5 and 7 change nothing. In the second,
    // height 0 under a plane at 4 goes to 8. The third mirrors sideways in x = 3, taking 5 to 1.
    // In the last, the normal itself, seen from a plane through the origin, turns into its
    // negative.
    const struct {
        Point3D up, position, point, image;
    } cases[] = {
        {Point3D(0, 1, 0), Point3D(5, 2, 7), Point3D(0, 3, 0), Point3D(0, 1, 0)},
        {Point3D(0, 1, 0), Point3D(0, 4, 0), Point3D(1, 0, -2), Point3D(1, 8, -2)},
        {Point3D(1, 0, 0), Point3D(3, 0, 0), Point3D(5, 1, 1), Point3D(1, 1, 1)},
        {Point3D(0.6f, 0.8f, 0), Point3D(0, 0, 0), Point3D(0.6f, 0.8f, 0), Point3D(-0.6f, -0.8f, 0)},
    };
    for (const auto& c : cases) {
        matrix_t pose;
        pose.setUpward(c.up);
        pose.setTrans(c.position);
        const matrix_t mirror = buildPlaneReflectionMatrix(pose);
        expectNear(mapped(mirror, c.point), c.image);
        // Mirroring twice gives the point back; the plane's own points stay.
        expectNear(mapped(mirror, mapped(mirror, c.point)), c.point);
        expectNear(mapped(mirror, c.position), c.position);
        // Two entries of the last column, which must stay as in a plain affine matrix so that w is
        // untouched. The offset is in the last row, as the level case below shows with m(3, 1).
        EXPECT_FLOAT_EQ(mirror(0, 3), 0.0f);
        EXPECT_FLOAT_EQ(mirror(3, 3), 1.0f);
    }
    // Level ground at height h: y negated, then lifted by 2h.
    matrix_t level;
    // No upward is set here, so the pose keeps its default y up. With h = 1.5 the lift is 2 * 1.5
    // = 3, so a point at height 0 maps to 3 and one at 1.5 maps to itself.
    level.setTrans(0, 1.5f, 0);
    const matrix_t m = buildPlaneReflectionMatrix(level);
    EXPECT_FLOAT_EQ(m(1, 1), -1.0f);
    EXPECT_FLOAT_EQ(m(3, 1), 3.0f);
    EXPECT_FLOAT_EQ(m(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(m(2, 2), 1.0f);
}

// Against glm: the image of x is (I - 2nn^T) x + 2 (p . n) n for the plane through p with unit normal n.
TEST(AvatarPlanarReflection, AgreesWithTheHouseholderReflectionOfGlm) {
    // The normals need not have unit length here because the loop normalizes them. One points
    // almost straight down: the normal enters the reflection twice, so its sign cancels and the
    // mirror must be the same as for a ground facing up.
    const glm::vec3 normals[] = {glm::vec3(0, 1, 0), glm::vec3(0.3f, 0.9f, -0.2f), glm::vec3(-1, 0.5f, 2),
                                 glm::vec3(0.01f, -1, 0.02f)};
    const glm::vec3 positions[] = {glm::vec3(0, 0, 0), glm::vec3(4, -2, 9), glm::vec3(-3.5f, 1.25f, 0.5f)};
    const glm::vec3 points[] = {glm::vec3(1, 2, 3), glm::vec3(-7, 0.5f, 4), glm::vec3(0, -10, 0.25f)};
    for (glm::vec3 n : normals) {
        n = glm::normalize(n);
        const glm::mat3 householder = glm::mat3(1.0f) - 2.0f * glm::outerProduct(n, n);
        for (const glm::vec3& p : positions) {
            matrix_t pose;
            pose.setUpward(Point3D(n.x, n.y, n.z));
            pose.setTrans(Point3D(p.x, p.y, p.z));
            const matrix_t mirror = buildPlaneReflectionMatrix(pose);
            for (int i = 0; i < 3; ++i) {
                // glm indexes by column first, so householder[j][i] is row i, column j. The matrix
                // is symmetric, which means a transposed 3 by 3 part would pass this check. The
                // offset is not covered here but by the mapped points below.
                for (int j = 0; j < 3; ++j) EXPECT_NEAR(mirror(i, j), householder[j][i], 1e-5f);
            }
            for (const glm::vec3& x : points) {
                // With n = (0, 1, 0), p = (4, -2, 9) and x = (1, 2, 3), the first term is (1, -2,
                // 3) and the second adds 2 * -2 = -4 along y, giving (1, -6, 3): 4 above the plane
                // at y = -2 becomes 4 below it.
                const glm::vec3 expected = householder * x + 2.0f * glm::dot(p, n) * n;
                const Point3D image = mirror * Point3D(x.x, x.y, x.z);
                EXPECT_NEAR(image.x, expected.x, 1e-5f);
                EXPECT_NEAR(image.y, expected.y, 1e-5f);
                EXPECT_NEAR(image.z, expected.z, 1e-5f);
            }
        }
    }
}

TEST_F(AvatarTechniquesTest, ReflectionItemsTakeTheGroundAndItsMirrorFromTheDraw) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    Technique* techniques[] = {techniqueOf<AssetDullAvatarAssetEffect>(Effect::TT_DEFERRED_REFLECTION),
                               techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_DEFERRED_REFLECTION)};
    matrix_t ground;
    // A level ground at height 2. TrackHeight is then the y of this position, and the mirror takes
    // a point at height 3 to height 1.
    ground.setTrans(5, 2, 7);
    EffectParams params;
    avatar_records::setGroundPose(params, ground);
    for (Technique* t : techniques) {
        ASSERT_NE(t, nullptr);
        SCOPED_TRACE(t->getRegisteredName());
        auto* shaded = static_cast<AbstractShaderTechnique*>(t);
        drawWith(t, nullptr, {params});
        EXPECT_FLOAT_EQ(*valueOf<float>(shaded, "TrackHeight"), 2.0f);
        expectNear(*valueOf<Point3D>(shaded, "TrackPosition"), Point3D(5, 2, 7));
        expectNear(*valueOf<Point3D>(shaded, "TrackNormal"), Point3D(0, 1, 0));
        expectNear(mapped(*valueOf<matrix_t>(shaded, "ReflectionMatrix"), Point3D(0, 3, 0)), Point3D(0, 1, 0));
        // A draw without a ground keeps the last one.
        drawWith(t, nullptr, {EffectParams()});
        EXPECT_FLOAT_EQ(*valueOf<float>(shaded, "TrackHeight"), 2.0f);
    }
    // The dull reflection neither binds an environment nor sets a camera.
    auto* dull = static_cast<AbstractShaderTechnique*>(techniques[0]);
    EXPECT_EQ(dull->getShader()->lookupVariable("CameraPosition"), nullptr);
    EXPECT_EQ(dull->getShader()->findTextureStage("cube_map"), -1);
}

// A recorded command may be played long after the caller has returned, so it must not point at the
// caller's pose. The draw is recorded with a pose at 3.5, the pose is then changed to -100 and
// freed, and playback has to show 3.5. A command that kept a pointer would show -100 or read freed
// memory.
TEST_F(AvatarTechniquesTest, ARecordedDrawKeepsItsGroundWhenTheCallersPoseIsGone) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    auto* t =
        static_cast<AbstractShaderTechnique*>(techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_DEFERRED_REFLECTION));
    ASSERT_NE(t, nullptr);
    // Declared outside the inner block so that it outlives both the pose and the parameter set,
    // which end with that block.
    DrawCommandChunk recorded;
    {
        auto pose = std::make_unique<matrix_t>();
        pose->setTrans(0, 3.5f, 0);
        EffectParams params;
        avatar_records::setGroundPose(params, *pose);
        t->addDrawCommand(nullptr, params);
        // addDrawCommand only queues the draw in the technique; this call brings the queued
        // commands into the local chunk, which is then executed by hand inside a scene.
        t->pullDrawCommands(recorded);
        // The caller's pose is overwritten and freed before the frame is played.
        pose->setTrans(0, -100.0f, 0);
    }
    renderer_->beginScene();
    recorded.execute();
    renderer_->endScene(false);
    EXPECT_FLOAT_EQ(*valueOf<float>(t, "TrackHeight"), 3.5f);
}

TEST_F(AvatarTechniquesTest, TheAvatarReflectionBaseTakesTheGroundFromTheRecord) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    // The head shader stands in for a family's: the base binds its variables whatever the technique.
    struct Reflection : AvatarDeferredReflectionTechnique {
        void Init() override { initAvatarShader(AvatarHeadDeferredDullTechnique::kShaderTechnique); }
        void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override {
            // The material values must be set before the chunk is drawn, because the draw uses
            // whatever the shader holds at that moment.
            setMaterialParameters(chunk, params);
            drawChunk(chunk);
        }
    } technique;
    // No effect owns this technique, so the test has to load it itself before the shader can be
    // used.
    technique.Init();
    ASSERT_NE(technique.getShader(), nullptr);
    matrix_t ground;
    ground.setTrans(5, 2, 7);
    EffectParams params;
    avatar_records::setGroundPose(params, ground);
    drawWith(&technique, nullptr, {params});
    EXPECT_FLOAT_EQ(*valueOf<float>(&technique, "TrackHeight"), 2.0f);
    expectNear(mapped(*valueOf<matrix_t>(&technique, "ReflectionMatrix"), Point3D(0, 3, 0)), Point3D(0, 1, 0));
    // Unset colours are white, unset fade is 1; a family that fixes no mesh type draws a plain body.
    expectNear(*valueOf<Point3D>(&technique, "material_params"), Point3D(1, 1, 1));
    EXPECT_FLOAT_EQ(*valueOf<float>(&technique, "AlphaFade"), 1.0f);
    EXPECT_EQ(*valueOf<int>(&technique, "MeshType"), AvatarDeferredTechnique::kMeshBody);
}

// A technique that remembers where its shader's variables are must look them up again after a
// reload. The check draws after ReInit and reads the values from the current shader: had the
// technique kept its old bindings, the colours would have gone to the shader held in before and
// not turned up here.
TEST_F(AvatarTechniquesTest, AReloadedHeadBindsTheNewShader) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    auto* head = static_cast<AbstractShaderTechnique*>(techniqueOf<AvatarHeadDullEffect>(Effect::TT_DEFERRED));
    ASSERT_NE(head, nullptr);
    // Held, so the new shader cannot be made at the old one's address.
    const ref_ptr<Shader> before = head->getShader();
    head->ReInit();
    ASSERT_NE(head->getShader(), nullptr);
    EXPECT_NE(head->getShader().get(), before.get());
    AvatarMaterialBlock block;
    // The block counts its custom colours from 0 and the shader from 1, so index 1 is
    // CustomColor2.
    block.custom_colour_[1] = Point4D(0.5f, 0.25f, 0.125f, 1.0f);
    EffectParams params;
    params.Set(EffectParams::VOID_PARAM_1, &block);
    avatar_records::setFaceTones(params, tones(3.0f));
    drawWith(head, nullptr, {params});
    expectNear(*valueOf<Point4D>(head, "CustomColor2"), block.custom_colour_[1]);
    expectNear(*valueOf<Point4D>(head, "SkinTone"), tones(3.0f).tones_[0]);
}

// Draws a transparent and an opaque item under the same sky and sun. The sky and the bright sun
// colour must reach the transparent one, while the opaque one leaves both at zero.
TEST_F(AvatarTechniquesTest, ATransparentMetalItemTakesTheSkyAndTheBrightSun) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    // It has to exist before the draws: the techniques are not handed this object, yet the
    // transparent one is expected to show its sky and sun.
    Environment environment;
    environment.SetDiffuseColor(Point3D(0.5f, 0.4f, 0.3f));
    // A plain sky: the base colour straight up, the haze colour at the horizon.
    SimpleSkyGradient& sky = environment.getSkyGradient();
    // Power and multiplier of 1 and a gradient of 0 leave the plain products to check: straight up
    // 2 * (0.1, 0.2, 0.4) = (0.2, 0.4, 0.8), at the horizon 0.5 * (0.5, 0.5, 0.25) = (0.25, 0.25,
    // 0.125).
    sky.setCiePow(1.0f);
    sky.setCieMult(1.0f);
    sky.setSkyGradColMult(0.0f);
    sky.setSkyBaseCol(Point3D(0.1f, 0.2f, 0.4f));
    sky.setSkyBaseColMult(2.0f);
    sky.setDustCol(Point3D(0.5f, 0.5f, 0.25f));
    sky.setDustColMult(0.5f);
    // Built directly because techniqueOf can choose a pass and a quality but not transparency. The
    // flag also decides the stage: transparent items are drawn in the post-fog particle stage,
    // opaque ones with the skinned geometry.
    AssetMetalAvatarAssetDeferredTechnique transparent(true, AssetMetalSwitches::SK_TEXTURE);
    AssetMetalAvatarAssetDeferredTechnique opaque(false, AssetMetalSwitches::SK_TEXTURE);
    EXPECT_EQ(transparent.getTechniqueStage(), TS_POSTFOG_PARTICLE_STAGE);
    EXPECT_EQ(opaque.getTechniqueStage(), TS_SKINNED);
    EXPECT_EQ(transparent.getShaderTechnique(), "AssetSkinningTexTransparentDeferredEffect");
    transparent.Init();
    opaque.Init();
    ASSERT_TRUE(transparent.getShader() && opaque.getShader());
    drawWith(&transparent, nullptr, {EffectParams()});
    drawWith(&opaque, nullptr, {EffectParams()});
    expectNear(*valueOf<Point3D>(&transparent, "DiffuseBrightColor"), environment.GetDiffuseBrightColor());
    expectNear(*valueOf<Point3D>(&transparent, "SkyTopColor"), Point3D(0.2f, 0.4f, 0.8f));
    expectNear(*valueOf<Point3D>(&transparent, "SkyHorizonColor"), Point3D(0.25f, 0.25f, 0.125f));
    // The opaque item was drawn while the environment held real colours, so zeros here mean that
    // it did not take them, not that there was nothing to take.
    expectNear(*valueOf<Point3D>(&opaque, "SkyTopColor"), Point3D(0, 0, 0));
    expectNear(*valueOf<Point3D>(&opaque, "DiffuseBrightColor"), Point3D(0, 0, 0));
}

// --- face tones ---

AvatarToneSet tones(float base) {
    AvatarToneSet t;
    // Each tone differs from its neighbours, and x differs from y, so a wrong index or swapped
    // components cannot pass unnoticed. For tones(10), index 2 is (12, 12.25, 0.5, 1).
    for (int i = 0; i < AvatarToneSet::NUM_TONES; ++i) t.tones_[i] = Point4D(base + i, base + i + 0.25f, 0.5f, 1.0f);
    return t;
}

// Checks that the block's colours and the tone set each arrive under the right shader name, then
// what a later draw keeps when it brings less.
TEST_F(AvatarTechniquesTest, TheDullHeadTakesTheAvatarsColoursAndFaceTones) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    auto* head = static_cast<AbstractShaderTechnique*>(techniqueOf<AvatarHeadDullEffect>(Effect::TT_DEFERRED));
    ASSERT_NE(head, nullptr);
    AvatarMaterialBlock block;
    block.transparency_ = Point4D(0.1f, 0, 0, 0);
    block.reflectivity_ = Point4D(0.2f, 0, 0, 0);
    for (int i = 0; i < 3; ++i) block.custom_colour_[i] = Point4D(0.3f + i, 0, 0, 1);
    EffectParams params;
    params.Set(EffectParams::VOID_PARAM_1, &block);
    avatar_records::setFaceTones(params, tones(10.0f));
    drawWith(head, nullptr, {params});

    // Position in this list is the index into tones_, so the order of the names is itself what is
    // being tested.
    const char* const declared[] = {"SkinTone",      "Hair",       "MouthTone",        "IrisTone",        "EyeBrowTone",
                                    "EyeShadowTone", "FacialHair", "SkinFeature1Tone", "SkinFeature2Tone"};
    // The block's order: skin, hair, mouth, iris, eyebrow, eye shadow, facial hair, features.
    for (int i = 0; i < AvatarToneSet::NUM_TONES; ++i) {
        SCOPED_TRACE(declared[i]);
        expectNear(*valueOf<Point4D>(head, declared[i]), tones(10.0f).tones_[i]);
    }
    // The loop above builds both sides from tones(), so this one is written out in numbers: base
    // 10 plus index 2.
    expectNear(*valueOf<Point4D>(head, "MouthTone"), Point4D(12.0f, 12.25f, 0.5f, 1.0f));
    expectNear(*valueOf<Point4D>(head, "Transparency"), block.transparency_);
    expectNear(*valueOf<Point4D>(head, "Reflectivity"), block.reflectivity_);
    expectNear(*valueOf<Point4D>(head, "CustomColor3"), block.custom_colour_[2]);
    EXPECT_EQ(*valueOf<int>(head, "MeshType"), AvatarDeferredTechnique::kMeshHead);
    expectNear(*valueOf<Point3D>(head, "TintColor"), Point3D(1, 1, 1));

    // A head without tones keeps the last ones; a chunk without a record keeps every colour.
    AvatarMaterialBlock other;
    other.custom_colour_[0] = Point4D(9, 9, 9, 9);
    EffectParams noTones;
    noTones.Set(EffectParams::VOID_PARAM_1, &other);
    // The first chunk has a block but no tones, the second has neither. The skin tone must survive
    // both chunks and the 9s must survive the second, so this head leaves the shader alone for
    // what a draw does not bring. The families tested further down behave differently and return
    // to defaults.
    drawWith(head, nullptr, {noTones, EffectParams()});
    expectNear(*valueOf<Point4D>(head, "SkinTone"), tones(10.0f).tones_[0]);
    expectNear(*valueOf<Point4D>(head, "CustomColor1"), Point4D(9, 9, 9, 9));
}

TEST_F(AvatarTechniquesTest, ARecordedHeadDrawKeepsItsTonesWhenTheToneSetIsGone) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    auto* head = static_cast<AbstractShaderTechnique*>(techniqueOf<AvatarHeadDullEffect>(Effect::TT_DEFERRED));
    ASSERT_NE(head, nullptr);
    // The block stays alive until after playback; the tone set it points to is what disappears.
    AvatarMaterialBlock block;
    DrawCommandChunk recorded;
    {
        auto set = std::make_unique<AvatarToneSet>(tones(20.0f));
        // The block refers to the set by a bare pointer and does not own it, which is why the draw
        // needs a copy of the tones. setFaceTones below puts them into the parameters before the
        // draw is recorded.
        block.tone_set_ = set.get();
        EffectParams params;
        params.Set(EffectParams::VOID_PARAM_1, &block);
        avatar_records::setFaceTones(params, *block.tone_set_);
        head->addDrawCommand(nullptr, params);
        head->pullDrawCommands(recorded);
        *set = tones(-1.0f);
        // With the pointer cleared as well, playback cannot reach any tones through the block. The
        // values seen afterwards can only be those recorded with the draw.
        block.tone_set_ = nullptr;
    }
    renderer_->beginScene();
    recorded.execute();
    renderer_->endScene(false);
    expectNear(*valueOf<Point4D>(head, "SkinTone"), tones(20.0f).tones_[0]);
    // The first and the last tone are both checked, so a copy that stopped short of index 8 would
    // be noticed.
    expectNear(*valueOf<Point4D>(head, "SkinFeature2Tone"), tones(20.0f).tones_[8]);
}

// --- unset parameters ---

bool holdsUnsetMarker(const AbstractShaderTechnique* t, const std::string& name) {
    // valueOf gives null when the shader has no such variable of the asked type, so the types are
    // tried in turn until one fits. A name the shader lacks, or one of another type, counts as not
    // holding the marker. That lets one list of names serve techniques whose shaders declare
    // different variables.
    if (const float* f = valueOf<float>(t, name)) return avatar_test::isUnsetMarker(*f);
    if (const Point3D* p = valueOf<Point3D>(t, name)) {
        return avatar_test::isUnsetMarker(p->x) || avatar_test::isUnsetMarker(p->y) || avatar_test::isUnsetMarker(p->z);
    }
    if (const Point4D* p = valueOf<Point4D>(t, name)) {
        return avatar_test::isUnsetMarker(p->x) || avatar_test::isUnsetMarker(p->y) ||
               avatar_test::isUnsetMarker(p->z) || avatar_test::isUnsetMarker(p->w);
    }
    return false;
}

// A parameter that was never set holds a marker value, and a technique that forwarded it would
// give the shader a nonsense number. Each technique is drawn once with an empty set, and the named
// variables are then searched for the marker.
TEST_F(AvatarTechniquesTest, ADrawWithNothingSetNeverUploadsTheUnsetMarker) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    Technique* techniques[] = {
        techniqueOf<AssetDullAvatarAssetEffect>(Effect::TT_FORWARD),
        techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_FORWARD),
        techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_FORWARD, QS_LOW),
        techniqueOf<AssetDullAvatarAssetEffect>(Effect::TT_DEFERRED),
        techniqueOf<AssetDullAvatarAssetEffect>(Effect::TT_DEFERRED_REFLECTION),
        techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_DEFERRED),
        techniqueOf<AssetMetalAvatarAssetEffect>(Effect::TT_DEFERRED_REFLECTION),
        techniqueOf<AvatarHeadDullEffect>(Effect::TT_DEFERRED),
    };
    const char* const names[] = {
        "material_params", "ext_material_params", "MaterialId",       "DirtAmount",   "DirtColor",     "DirtOffset",
        "TintColor",       "GlowFactor",          "GlowFadeInFactor", "TrackHeight",  "TrackPosition", "TrackNormal",
        "AlphaFade",       "SnowAmount",          "FadeAmount",       "CustomColor1", "Transparency",  "SkinTone"};
    for (Technique* t : techniques) {
        ASSERT_NE(t, nullptr);
        SCOPED_TRACE(t->getRegisteredName());
        drawWith(t, nullptr, {EffectParams()});
        auto* shaded = static_cast<AbstractShaderTechnique*>(t);
        for (const char* name : names) EXPECT_FALSE(holdsUnsetMarker(shaded, name)) << name;
    }
    // Index 3 is the dull item's deferred technique, so this line depends on the order of the list
    // above. Names missing from a shader pass the loop silently; this confirms that at least one
    // of them is really there and holds a proper value.
    EXPECT_FLOAT_EQ(*valueOf<float>(static_cast<AbstractShaderTechnique*>(techniques[3]), "MaterialId"), 1.0f);
}

// --- depth ---

TEST_F(AvatarTechniquesTest, AvatarDepthUsesTheFixedBiasOutsideTheForwardMode) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    auto* depth = static_cast<AbstractShaderTechnique*>(techniqueOf<AvatarBodyDullEffect>(Effect::TT_SHADOW_DEPTH));
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(Effect::Tools(), nullptr);
    // Set before the first draw on purpose: outside the forward mode the technique has to ignore
    // these and use its fixed values. They also differ from each other, so swapping offset and
    // multiplier would show in the second half.
    Effect::Tools()->setDepthPassConstantA(0.01f);
    Effect::Tools()->setDepthPassConstantB(0.02f);
    drawWith(depth, nullptr, {EffectParams()});
    EXPECT_FLOAT_EQ(*valueOf<float>(depth, "DepthBiasOffset"), AvatarDepthTechnique::kFixedDepthBiasOffset);
    EXPECT_FLOAT_EQ(*valueOf<float>(depth, "DepthBiasWMult"), AvatarDepthTechnique::kFixedDepthBiasWMult);
    graphics_->setRenderMode(RENDER_MODE_FORWARD);
    drawWith(depth, nullptr, {EffectParams()});
    EXPECT_FLOAT_EQ(*valueOf<float>(depth, "DepthBiasOffset"), 0.01f);
    EXPECT_FLOAT_EQ(*valueOf<float>(depth, "DepthBiasWMult"), 0.02f);
}

}  // namespace

// --- body, shiny body and head families ---

namespace {

// Each technique is drawn twice, once with colours and tones and once with nothing. Unlike the
// dull head above, these return to defaults in the second draw: white custom colours, no
// transparency, zero tones and a fade of 1. One avatar's colours therefore cannot carry over to
// the next.
TEST_F(AvatarTechniquesTest, EachFamilyTellsTheShaderItsMeshTypeAndAHeadWithoutTonesPaintsNone) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    // The mesh types are written as plain numbers, 0 for a body, 1 for a shiny body and 2 for a
    // head, so a change to the values the shader receives fails here. The head flag limits the
    // tone checks to the techniques that take face tones.
    struct Case {
        Technique* technique;
        int mesh_type;
        bool head;
    } cases[] = {
        {techniqueOf<AvatarBodyEffect>(Effect::TT_DEFERRED), 0, false},
        {techniqueOf<AvatarBodyEffect>(Effect::TT_DEFERRED_REFLECTION), 0, false},
        {techniqueOf<AvatarShinyBodyTransparentEffect>(Effect::TT_DEFERRED), 1, false},
        {techniqueOf<AvatarDirtyShinyBodyEffect>(Effect::TT_DEFERRED), 1, false},
        {techniqueOf<AvatarHeadEffect>(Effect::TT_DEFERRED), 2, true},
        {techniqueOf<AvatarHeadEffect>(Effect::TT_DEFERRED_REFLECTION), 2, true},
        {techniqueOf<AvatarDirtyHeadEffect>(Effect::TT_DEFERRED), 2, true},
    };
    for (const Case& c : cases) {
        auto* t = static_cast<AbstractShaderTechnique*>(c.technique);
        ASSERT_NE(t, nullptr);
        SCOPED_TRACE(t->getShader() ? t->getShader()->getTechniqueName() : std::string("no shader"));
        AvatarMaterialBlock block;
        block.custom_colour_[1] = Point4D(0.25f, 0.5f, 0.75f, 1.0f);
        block.transparency_ = Point4D(0.4f, 0, 0, 0);
        EffectParams painted;
        painted.Set(EffectParams::VOID_PARAM_1, &block);
        avatar_records::setFaceTones(painted, tones(3.0f));
        drawWith(t, nullptr, {painted});
        // Checked before it is read through, since valueOf returns null for a shader without the
        // variable.
        ASSERT_NE(valueOf<int>(t, "MeshType"), nullptr);
        EXPECT_EQ(*valueOf<int>(t, "MeshType"), c.mesh_type);
        expectNear(*valueOf<Point4D>(t, "CustomColor2"), block.custom_colour_[1]);
        if (c.head) expectNear(*valueOf<Point4D>(t, "Hair"), tones(3.0f).tones_[1]);
        // The next draw brings neither block nor tones: defaults, never the previous draw's values.
        drawWith(t, nullptr, {EffectParams()});
        expectNear(*valueOf<Point4D>(t, "CustomColor2"), Point4D(1, 1, 1, 1));
        expectNear(*valueOf<Point4D>(t, "Transparency"), Point4D(0, 0, 0, 0));
        if (c.head) expectNear(*valueOf<Point4D>(t, "Hair"), Point4D(0, 0, 0, 0));
        EXPECT_FLOAT_EQ(*valueOf<float>(t, "AlphaFade"), 1.0f);
    }
}

// Each pass of the loop uses a new frame number, since the phase moves at most once per frame. The
// 1000 frames cover about 78 of phase. The turns come after roughly 10, 30, 50 and 70 of travel,
// so the three that are checked fit in with room to spare.
TEST(AvatarGlowSwing, ThePhaseRisesToTenFallsToMinusTenAndRisesAgain) {
    AvatarGlowSwing swing;
    const float frame = 100.0f;  // 0.078125 of phase per draw
    std::vector<float> turns;
    bool falling = false;
    float low = 10.0f, high = 0.0f;
    for (uint32_t i = 0; i < 1000; ++i) {
        const float glow = swing.glow(1.0f, i, frame);
        low = std::min(low, glow);
        high = std::max(high, glow);
        // A change of direction is noticed on the draw that reached the limit, so the stored phase
        // is the outermost value, at or just past 10 or -10.
        if (swing.fallingBack() != falling) {
            falling = swing.fallingBack();
            turns.push_back(swing.phase());
        }
    }
    ASSERT_GE(turns.size(), 3u);
    EXPECT_GE(turns[0], AvatarGlowSwing::kTurn);
    EXPECT_LE(turns[1], -AvatarGlowSwing::kTurn);
    EXPECT_GE(turns[2], AvatarGlowSwing::kTurn);
    EXPECT_GE(low, 0.8f - 1e-5f);
    EXPECT_LE(high, 1.2f + 1e-5f);
    // No amount and a negative one pass through and leave the phase.
    const float phase = swing.phase();
    // The frame numbers 2000 and 2001 have not been used before. The phase must therefore stay
    // because of the amount, not because the frame had already had its step.
    EXPECT_FLOAT_EQ(swing.glow(0.0f, 2000, frame), 0.0f);
    EXPECT_FLOAT_EQ(swing.glow(-0.5f, 2001, frame), -0.5f);
    EXPECT_FLOAT_EQ(swing.phase(), phase);
}

// However many dirty avatars (and passes) a frame draws, the phase moves once in it, on the first draw with dirt;
// every draw of the frame then glows alike.
TEST(AvatarGlowSwing, ThePhaseMovesOncePerFrameWhateverTheDraws) {
    const float frameMs = 100.0f;
    // The rows run in order against one swing, so each depends on those before it. The first has
    // no dirt and must leave frame 7 open, or the second could not move the phase. With 100 ms
    // frames the phase is 0.078125 throughout frame 7 and 0.15625 in frame 8.
    const struct {
        uint32_t frame;
        float amount;
        float phase;  // after the draw
    } draws[] = {
        {7, 0.0f, 0.0f},                                     // no dirt: the frame is not taken
        {7, 1.0f, frameMs * AvatarGlowSwing::kRate},         // the first dirty draw moves it
        {7, 1.0f, frameMs * AvatarGlowSwing::kRate},         // a second avatar of the frame
        {7, 0.5f, frameMs * AvatarGlowSwing::kRate},         // the reflection pass of the frame
        {8, 1.0f, 2.0f * frameMs * AvatarGlowSwing::kRate},  // the next frame
        {8, 1.0f, 2.0f * frameMs * AvatarGlowSwing::kRate},
    };
    AvatarGlowSwing swing;
    for (const auto& d : draws) {
        SCOPED_TRACE(testing::Message() << "frame " << d.frame << " amount " << d.amount);
        const float glow = swing.glow(d.amount, d.frame, frameMs);
        EXPECT_NEAR(swing.phase(), d.phase, 1e-6f);
        // The glow follows from the phase after the draw's own step. In frame 7 an amount of 1
        // gives 0.2 * sin(0.234375) + 1, about 1.046, and an amount of 0.5 gives half of that,
        // about 0.523.
        EXPECT_NEAR(glow, (0.2f * std::sin(3.0f * d.phase) + 1.0f) * d.amount, 1e-5f);
    }
}

// Draws a dirty body first on a terrain with dirt and then without any terrain. The second draw
// must show no trace of the first.
TEST_F(AvatarTechniquesTest, DirtyAvatarsTakeTheTerrainsDirtOrNoneAndGlowWithTheirAmount) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    auto* t = static_cast<AbstractShaderTechnique*>(techniqueOf<AvatarDirtyBodyEffect>(Effect::TT_DEFERRED));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    ref_ptr<Texture> dirtMap = smallTexture("avatar dirt");
    {
        FakeTerrain terrain;
        AbstractTerrain::current_terrain_ = &terrain;
        // The dirt colour again joins two materials: the first one's 0.5 times the second one's
        // (0.8, 0.6, 0.4, 1) gives (0.4, 0.3, 0.2, 0.5).
        terrain.materials_ = {avatarTechniquesMaterial(0.5f, Point4D(1, 1, 1, 1), nullptr, nullptr),
                              avatarTechniquesMaterial(1.0f, Point4D(0.8f, 0.6f, 0.4f, 1.0f), dirtMap, nullptr)};
        renderer_->beginScene();
        // The steps are called one by one, not through drawWith, because the dirt map is bound
        // only between Begin and End and has to be looked at in that window.
        t->Begin();
        EXPECT_EQ(t->getShader()->getTextureStage("dirt_map")->getTexture().get(), dirtMap.get());
        EffectParams dirty;
        // One amount feeds two shader values, the dirt amount and the glow factor. In the same way
        // the point set next serves as both the dirt offset and the glow's fade-in, so neither can
        // be changed for one purpose alone.
        dirty.Set(EffectParams::FLOAT_PARAM_2, 0.5f);
        dirty.Set(EffectParams::POINT3D_PARAM_2, Point3D(1, 2, 3));
        t->FillBuffer(nullptr, dirty);
        t->End();
        renderer_->endScene(false);
        EXPECT_EQ(t->getShader()->getTextureStage("dirt_map")->getTexture().get(), nullptr);
        expectNear(*valueOf<Point4D>(t, "AvatarDirtColor"), Point4D(0.4f, 0.3f, 0.2f, 0.5f));
        EXPECT_FLOAT_EQ(*valueOf<float>(t, "AvatarDirtAmount"), 0.5f);
        expectNear(*valueOf<Point3D>(t, "AvatarDirtOffset"), Point3D(1, 2, 3));
        expectNear(*valueOf<Point3D>(t, "GlowFadeInFactor"), Point3D(1, 2, 3));
        // The exact glow depends on the phase, so a range is checked: 0.5 * 0.8 = 0.4 to 0.5 * 1.2
        // = 0.6.
        EXPECT_GE(*valueOf<float>(t, "GlowFactor"), 0.4f - 1e-5f);
        EXPECT_LE(*valueOf<float>(t, "GlowFactor"), 0.6f + 1e-5f);
        // The terrain is a local of this block, so the pointer to it is cleared before it goes out
        // of scope. The draw that follows also needs to find no terrain.
        AbstractTerrain::current_terrain_ = nullptr;
    }
    // Without a terrain: no dirt colour; an unset amount neither dirties nor glows.
    drawWith(t, nullptr, {EffectParams()});
    // The colour drops to zero here, whereas the forward items keep their last dirt colour when
    // the terrain is gone.
    expectNear(*valueOf<Point4D>(t, "AvatarDirtColor"), Point4D(0, 0, 0, 0));
    EXPECT_FLOAT_EQ(*valueOf<float>(t, "AvatarDirtAmount"), 0.0f);
    EXPECT_FLOAT_EQ(*valueOf<float>(t, "GlowFactor"), 0.0f);
}

// Follows a joint buffer along its path: applyTo puts it into a draw's parameters, and
// installJointStream takes it out again and attaches it to the chunk. Nothing is drawn, so the
// test asks for a started device and not for GL as such.
TEST_F(AvatarTechniquesTest, TheJointBufferBecomesEveryChunksSecondStreamAndItsTextureParameterSeven) {
    if (!started_) GTEST_SKIP() << "no device";
    ref_ptr<VertexBuffer> joints(renderer_->createVertexBuffer(VertexBuffer::USAGE_STATIC, "joints", false, 2));
    ref_ptr<ManagedTexture2> bones(new ManagedTexture2(smallTexture("bones")));
    AvatarJointBufferM3D buffer(joints, 24, bones.get());
    EffectParams params;
    buffer.applyTo(params);
    EXPECT_EQ(params.Get(EffectParams::TEXTURE_PARAM_7), bones.get());
    EXPECT_EQ(buffer.getCount(), 24u);
    ref_ptr<GeoChunk> chunk(new GeoChunk());
    // Streams are counted from 0, so the second stream is index 1. The pointer comparison shows
    // that the chunk got this very vertex buffer.
    avatar_support::installJointStream(chunk.get(), params);
    EXPECT_EQ(chunk->getVertices(1), joints.get());
    // A slot of model matrices is never taken for a joint buffer.
    matrix_t model;
    EffectParams matrices;
    // An array of one ordinary matrix, with no joint buffer applied. Taking it for one would
    // attach garbage as vertex data, so stream 1 of the fresh chunk must stay empty.
    matrices.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
    ref_ptr<GeoChunk> other(new GeoChunk());
    avatar_support::installJointStream(other.get(), matrices);
    EXPECT_EQ(other->getVertices(1), nullptr);
}

}  // namespace
