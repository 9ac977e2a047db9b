// The light effects and techniques without drawing: their names, keys,
// technique types and stages, the technique they share through the
// registry, the render-mode gate, and the values they compute per light.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/EffectRegistry.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/techniques/lights/LightEffects.h"

namespace {

struct EffectCase {
    const char* name;
    Effect* (*make)();
    const char* key;
    TechniqueStage stage;
    // Whether the deferred reflection pass gets a technique, and under which key.
    const char* reflection_key;
};

template <typename T>
Effect* makeEffect() {
    return new T();
}

const EffectCase kEffects[] = {
    {"DefaultLightingEffect", makeEffect<DefaultLightingEffect>, "DefaultLigthingTechnique(this)", TS_DEFERRED_LIGHTS,
     nullptr},
    {"AmbientLightEffect", makeEffect<AmbientLightEffect>, "AmbientLightTechnique(this)", TS_DEFERRED_LIGHTS, nullptr},
    {"LightCullingEffect", makeEffect<LightCullingEffect>, "LightCullingTechnique(this)", TS_DEFERRED_LIGHTS, nullptr},
    {"DirectionalLightingEffect", makeEffect<DirectionalLightingEffect>, "DirectionalLightingTechnique(this)",
     TS_DEFERRED_LIGHTS, "DirectionalLightingTechnique(this)"},
    {"CameraPointLightEffect", makeEffect<CameraPointLightEffect>, "CameraPointLightTechnique(this)",
     TS_DEFERRED_LIGHTS, "CameraPointLightTechnique(this)"},
    {"PointLightEffect", makeEffect<PointLightEffect>, "PointLightTechnique(this, true)", TS_DEFERRED_LIGHTS,
     "PointLightTechnique(this, true)"},
    {"SpotLightEffect", makeEffect<SpotLightEffect>, "SpotLightTechnique(this, false, true)", TS_DEFERRED_LIGHTS,
     "SpotLightTechnique(this, false, false)"},
    {"SpotLightShadowEffect", makeEffect<SpotLightShadowEffect>, "SpotLightTechnique(this, true, true)",
     TS_DEFERRED_LIGHTS, "SpotLightTechnique(this, true, false)"},
    {"SpotLightConeEffect", makeEffect<SpotLightConeEffect>, "SpotLightConeTechnique(this)", TS_SPOT_LIGHT_CONES,
     nullptr},
    {"HemisphereLightEffect", makeEffect<HemisphereLightEffect>, "HemisphereLightTechnique(this)", TS_DEFERRED_LIGHTS,
     nullptr},
    {"AmbientBlobLightEffect", makeEffect<AmbientBlobLightEffect>, "AmbientBlobLightTechnique(this)",
     TS_AMBIENT_BLOB_LIGHTS, nullptr},
    {"AmbientBlobCylinderLightEffect", makeEffect<AmbientBlobCylinderLightEffect>,
     "AmbientBlobCylinderLightTechnique(this)", TS_AMBIENT_BLOB_LIGHTS, nullptr},
    {"CylinderLightEffect", makeEffect<CylinderLightEffect>, "CylinderLightTechnique(this)", TS_DEFERRED_LIGHTS,
     nullptr},
    {"VolumePointLightEffect", makeEffect<VolumePointLightEffect>, "VolumePointLightTechnique(this, true)", TS_POSTFOG,
     "VolumePointLightTechnique(this, true)"},
    {"LightProbeLightEffect", makeEffect<LightProbeLightEffect>, "LightProbeLightTechnique(this, true)",
     TS_DEFERRED_LIGHTS, "LightProbeLightTechnique(this, true)"},
    {"ShadowDebugLightingEffect", makeEffect<ShadowDebugLightingEffect>, "ShadowDebugLightingTechnique(this)",
     TS_DEFERRED_LIGHTS, "ShadowDebugLightingTechnique(this)"},
};

// A graphics engine on the deferred path whose renderer has no device: the
// techniques are supported, but none of their shaders can load.
class LightTechniquesTest : public ::testing::Test {
protected:
    void SetUp() override {
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderMode(RENDER_MODE_DEFERRED);
    }
    void TearDown() override {
        gfx::Shutdown();
        graphics_.reset();
    }

    std::unique_ptr<GraphicsEngine> graphics_;
};

TEST_F(LightTechniquesTest, EachEffectAddsItsTechniquesUnderTheirConstructionText) {
    for (const EffectCase& c : kEffects) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Effect> effect(c.make());
        EXPECT_STREQ(effect->GetName(), c.name);
        std::unique_ptr<Effect> clone(effect->Clone());
        EXPECT_STREQ(clone->GetName(), c.name);
        effect->Init(QS_MEDIUM);
        Technique* scene = effect->getSupportedTechnique(Effect::TT_DEFERRED);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(gfx::GetTechnique(c.key), scene);
        EXPECT_EQ(scene->getTechniqueStage(), c.stage);
        EXPECT_EQ(scene->GetQuality(), QS_MEDIUM);
        EXPECT_EQ(scene->GetPriority(), 10);
        Technique* reflection = effect->getSupportedTechnique(Effect::TT_DEFERRED_REFLECTION);
        if (!c.reflection_key) {
            EXPECT_EQ(reflection, nullptr);
        } else {
            ASSERT_NE(reflection, nullptr);
            EXPECT_EQ(gfx::GetTechnique(c.reflection_key), reflection);
            // One key for both types: the registry kept the first instance.
            EXPECT_EQ(reflection == scene, std::string(c.key) == c.reflection_key);
        }
        EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    }
}

TEST_F(LightTechniquesTest, EffectsOfOneKindShareTheRegisteredTechnique) {
    PointLightEffect first, second;
    first.Init(QS_MEDIUM);
    second.Init(QS_MEDIUM);
    EXPECT_EQ(first.getSupportedTechnique(Effect::TT_DEFERRED), second.getSupportedTechnique(Effect::TT_DEFERRED));
    // The technique keeps the effect that made it.
    auto* t = dynamic_cast<PointLightTechnique*>(second.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getOwner(), &first);
}

TEST_F(LightTechniquesTest, ATechniqueWithoutItsShaderDoesNothing) {
    for (const EffectCase& c : kEffects) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Effect> effect(c.make());
        effect->Init(QS_MEDIUM);
        auto* t = dynamic_cast<DefaultLigthingTechnique*>(effect->getSupportedTechnique(Effect::TT_DEFERRED));
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->getShader());
        EffectParams params;
        params.Set(EffectParams::FLOAT_PARAM_3, 4.0f);
        t->Begin();
        t->FillBuffer(nullptr, params);
        t->End();
    }
}

TEST(LightTechniqueSupport, OnlyTheDeferredPathDrawsLights) {
    PointLightTechnique t(nullptr, true);
    EXPECT_FALSE(t.IsSupportedByHardware());
    {
        GraphicsEngine graphics;
        EXPECT_FALSE(t.IsSupportedByHardware());
        graphics.setRenderMode(RENDER_MODE_DEFERRED);
        EXPECT_TRUE(t.IsSupportedByHardware());
    }
    EXPECT_FALSE(t.IsSupportedByHardware());
}

TEST(LightTechniqueConstants, ShadowMapPixelSizeFollowsTheCascades) {
    const CascadeConstants off = CascadeConstants::compute(false, {}, {}, 1024);
    EXPECT_FLOAT_EQ(off.num_cascades.x, 3.0f);
    EXPECT_FLOAT_EQ(off.num_cascades.y, 0.33333334f);
    EXPECT_NEAR(off.pixel_size.x, 0.00032552f, 1e-8f);
    EXPECT_NEAR(off.pixel_size.y, 0.00097656f, 1e-8f);
    EXPECT_EQ(off.offsets, std::vector<float>(4, 0.0f));
    EXPECT_EQ(off.far_planes, std::vector<float>(4, 0.0f));

    const std::vector<float> offsets = {0.0f, 0.25f, 0.5f, 0.75f}, planes = {10.0f, 40.0f, 160.0f, 640.0f};
    const CascadeConstants four = CascadeConstants::compute(true, offsets, planes, 1024);
    EXPECT_FLOAT_EQ(four.num_cascades.x, 4.0f);
    EXPECT_FLOAT_EQ(four.num_cascades.y, 0.25f);
    EXPECT_NEAR(four.pixel_size.x, 0.00024414f, 1e-8f);
    EXPECT_NEAR(four.pixel_size.y, 0.00097656f, 1e-8f);
    EXPECT_EQ(four.offsets, offsets);
    EXPECT_EQ(four.far_planes, planes);
    // Cascaded shadows without a cascade fall back to the three-cascade values.
    EXPECT_FLOAT_EQ(CascadeConstants::compute(true, {}, {}, 1024).num_cascades.x, 3.0f);
}

TEST(LightTechniqueConstants, DrawParametersAreTruncatedAndUnsetOnesCountZero) {
    EffectParams p;
    p.Set(EffectParams::FLOAT_PARAM_0, 6.9f);
    p.Set(EffectParams::FLOAT_PARAM_1, 1.0f);
    p.Set(EffectParams::FLOAT_PARAM_2, 0.5f);
    p.Set(EffectParams::FLOAT_PARAM_3, 3.99f);
    const LightDrawParams d = LightDrawParams::from(p);
    EXPECT_EQ(d.light_first_, 6);
    EXPECT_TRUE(d.light_shadowed_);
    EXPECT_EQ(d.light_aux_, 0);
    EXPECT_EQ(d.light_count_, 3);
    const LightDrawParams unset = LightDrawParams::from(EffectParams());
    EXPECT_EQ(unset.light_count_, 0);
    EXPECT_FALSE(unset.light_shadowed_);
    p.Set(EffectParams::FLOAT_PARAM_3, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(LightDrawParams::from(p).light_count_, 0);
}

TEST(LightTechniqueConstants, TheSpotPyramidIsAsWideAsItsAngle) {
    EXPECT_NEAR(SpotLightTechnique::pyramidRadius(45.0f, 10.0f), 10.0f, 1e-4f);
    EXPECT_NEAR(SpotLightTechnique::pyramidRadius(30.0f, 6.0f), 6.0f * std::tan(30.0f * 0.017453292f), 1e-5f);
    // Past 90 degrees the tangent turns negative; the radius does not.
    EXPECT_GT(SpotLightTechnique::pyramidRadius(120.0f, 10.0f), 0.0f);
}

TEST(LightTechniqueConstants, VolumesEncloseTheLightsReach) {
    // A point light at (10, 2, -4) of radius 5: the sphere scaled by 5.5 around it.
    const Point4D point[2] = {Point4D(10, 2, -4, 5), Point4D(1, 1, 1, 0)};
    const matrix_t m = LightVolumeTechnique::modelMatrix(LightVolumeFamily::kPoint, point);
    EXPECT_FLOAT_EQ(m(0, 0), 5.5f);
    EXPECT_FLOAT_EQ(m(1, 1), 5.5f);
    EXPECT_FLOAT_EQ(m(2, 2), 5.5f);
    EXPECT_FLOAT_EQ(m(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(m.getTrans().x, 10.0f);
    EXPECT_FLOAT_EQ(m.getTrans().y, 2.0f);
    EXPECT_FLOAT_EQ(m.getTrans().z, -4.0f);

    // A cylinder of radius 2 and length 6 along x: the unit cylinder (radius
    // 0.5, z from 0 to 1) must reach 2 around the axis and 2 beyond each end.
    const Point4D cylinder[5] = {Point4D(0, 0, 0, 2), Point4D(1, 1, 1, 0), Point4D(1, 0, 0, 6), Point4D(0, 0, 0, 1),
                                 Point4D(0, 1, 0, 1)};
    const matrix_t c = LightVolumeTechnique::modelMatrix(LightVolumeFamily::kCylinder, cylinder);
    const Point3D start = c * Point3D(0, 0, 0), end = c * Point3D(0, 0, 1), rim = c * Point3D(0.5f, 0, 0.5f);
    EXPECT_LE(start.x, -2.0f);
    EXPECT_GE(end.x, 8.0f);
    EXPECT_GE(std::fabs(rim.z) + std::fabs(rim.y), 2.0f);
    // Its forward row is the axis.
    EXPECT_GT(c(2, 0), 0.0f);
}

TEST(LightTechniqueConstants, ShadowDebugCascadesGoFromTheLastOrOnlyTheChosenOne) {
    EXPECT_EQ(ShadowDebugLightingTechnique::cascadeOrder(3, -1), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(ShadowDebugLightingTechnique::cascadeOrder(3, 1), (std::vector<int>{1}));
    // A cascade past the list draws nothing.
    EXPECT_TRUE(ShadowDebugLightingTechnique::cascadeOrder(3, 3).empty());
    EXPECT_TRUE(ShadowDebugLightingTechnique::cascadeOrder(0, -1).empty());
}

// The steps a pixel of the lights pays dearest in the software rasteriser: divisions, square roots behind
// length(), texture size queries, choices between vectors. What is the same for every pixel of a draw is
// handed over by its vertex stage, a point's shadow-map position is interpolated, not transformed per pixel,
// and its cascade's scale and offset are weighed together rather than chosen.
struct PixelCostCase {
    const char* macro;
    int divisions;
    int size_queries;
    int lengths;
    // Text the pixel code must not hold (empty: none).
    const char* absent[2];
};

const PixelCostCase kPixelCosts[] = {
    // The reciprocal of the point's w and the half-texel shift of the lights without a vertex stage of theirs.
    {"GBUFFER_READ", 2, 1, 0, {"", ""}},
    {"SUN_SHADOW_FUNCTIONS", 0, 0, 0, {"ShadowMatrix0 * vec4(", "ShadowCascadeScale"}},
    {"SUN_SHADOW_TAPS", 0, 0, 0, {"", ""}},
    // The reciprocal of the radius.
    {"LIGHT_FUNCTIONS", 1, 0, 0, {"", ""}},
    // The reciprocal of the clip w.
    {"VOLUME_INPUTS", 1, 0, 0, {"ViewportRegion", ""}},
    {"SPOT_BODY", 0, 0, 0, {"", ""}},
};

// The body of `name`'s #define in `text`, its continued lines joined; empty when it is not defined.
std::string macroBody(const std::string& text, const std::string& name) {
    std::string head = "#define ";
    head += name;
    head += ' ';
    size_t at = text.find(head);
    if (at == std::string::npos) return {};
    std::string body;
    at += head.size();
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        const bool continued = !line.empty() && line.back() == '\\';
        if (continued) line.pop_back();
        body += line;
        body += ' ';
        at = end + 1;
        if (!continued) break;
    }
    return body;
}

int occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

TEST(LightPixelPrograms, ThePixelsLeaveWhatIsTheSameAcrossADrawToTheVertexStage) {
    std::ifstream in(std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/shader/dx9/DeferredLighting.hlsl_fx");
    ASSERT_TRUE(in.good());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const PixelCostCase& c : kPixelCosts) {
        SCOPED_TRACE(c.macro);
        const std::string body = macroBody(text, c.macro);
        ASSERT_FALSE(body.empty());
        EXPECT_LE(occurrences(body, " / "), c.divisions) << body;
        EXPECT_LE(occurrences(body, "textureSize("), c.size_queries) << body;
        EXPECT_LE(occurrences(body, "length("), c.lengths) << body;
        for (const char* absent : c.absent) {
            if (*absent) {
                EXPECT_EQ(body.find(absent), std::string::npos) << absent << " in " << body;
            }
        }
    }
    // The sun's quad hands over the shadow lookup's parts: at the near point, per unit of depth, the atlas
    // texel and the cascades' scales and offsets with their steps from one cascade to the next.
    const std::string quad = macroBody(text, "SUN_QUAD_VERTEX");
    for (const char* output : {"vShadowNear", "flat out vec4 vShadowAxis", "flat out vec2 vAtlasTexel", "vTexel",
                               "flat out vec4 vCascades"}) {
        EXPECT_NE(quad.find(output), std::string::npos) << output;
    }
}

// The declarations of `body` that start with `qualifier` alone ("out", "in"): interpolated with the perspective
// divide.
std::vector<std::string> perspectiveDeclarations(const std::string& body, const std::string& qualifier) {
    std::vector<std::string> found;
    size_t start = 0;
    while (start < body.size()) {
        const size_t end = std::min(body.find_first_of(";{}", start), body.size());
        const std::string part = body.substr(start, end - start);
        const size_t first = part.find_first_not_of(' ');
        if (first != std::string::npos && part.compare(first, qualifier.size() + 1, qualifier + " ") == 0) {
            found.push_back(part.substr(first));
        }
        start = end + 1;
    }
    return found;
}

// The sun's quad has w 1 at its corners: what it hands over varies linearly on the screen, so none of it is
// interpolated with the divide by w the rasteriser would spend per pixel on each. Its pixels find whether the
// point lies in a cascade with one test, against the farthest split the quad hands over, not one per split.
TEST(LightPixelPrograms, TheSunsQuadHandsOverLinearOutputsAndItsFarthestSplit) {
    std::ifstream in(std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/shader/dx9/DeferredLighting.hlsl_fx");
    ASSERT_TRUE(in.good());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct {
        const char* macro;
        const char* qualifier;
        size_t declarations;
    } kStages[] = {{"SUN_QUAD_VERTEX", "out", 4}, {"SUN_QUAD_INPUTS", "in", 4}};
    for (const auto& stage : kStages) {
        SCOPED_TRACE(stage.macro);
        const std::string body = macroBody(text, stage.macro);
        ASSERT_FALSE(body.empty());
        for (const std::string& d : perspectiveDeclarations(body, stage.qualifier)) ADD_FAILURE() << d;
        std::string linear = "noperspective ";
        linear += stage.qualifier;
        linear += ' ';
        EXPECT_EQ(static_cast<size_t>(occurrences(body, linear)), stage.declarations) << body;
        EXPECT_NE(body.find("vLastSplit"), std::string::npos) << body;
    }
    const std::string shadow = macroBody(text, "SUN_SHADOW_FUNCTIONS");
    ASSERT_FALSE(shadow.empty());
    // The second split weighs the last cascade's step; the third is only in the quad's farthest split.
    EXPECT_EQ(shadow.find("ShadowSplits.z"), std::string::npos) << shadow;
    EXPECT_EQ(occurrences(shadow, "viewDepth < "), 1) << shadow;
    EXPECT_NE(shadow.find("viewDepth < lastSplit"), std::string::npos) << shadow;
}

}  // namespace
