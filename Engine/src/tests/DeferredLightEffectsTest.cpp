// The light effects: their names, techniques and stages, the batches they
// cut a camera's block into, the cone pairing, and their shader techniques
// in the shipped effect file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "Core/Renderer/EffectRegistry.h"
#include "Engine/gfx/SpotLight.h"
#include "Engine/gfx/techniques/post/DeferredLightEffects.h"
#include "TestSupport/LogCapture.h"

namespace {

// Exercises the deferred light effects without a renderer, so that names, technique lookup and
// batch arithmetic can be checked on the CPU. The effect tests walk through fresh instances from
// allEffects(), call Init on each and then ask for its deferred technique, whose shader name is
// also looked up in the effect file's text. The batch tests call the static planBatches and
// pairCones on plain record lists, where starts count records or cones and counts are in lights.
// The last test uses an effect on which Init was never called.
std::vector<std::unique_ptr<DeferredLightEffect>> allEffects() {
    std::vector<std::unique_ptr<DeferredLightEffect>> e;
    e.emplace_back(new DirectionalLightingEffect);
    e.emplace_back(new SpotLightEffect);
    e.emplace_back(new SpotLightShadowEffect);
    e.emplace_back(new PointLightEffect);
    e.emplace_back(new CameraPointLightEffect);
    e.emplace_back(new AmbientLightEffect);
    e.emplace_back(new SpotLightConeEffect);
    e.emplace_back(new HemisphereLightEffect);
    e.emplace_back(new AmbientBlobLightEffect);
    e.emplace_back(new ShadowDebugLightingEffect);
    e.emplace_back(new CylinderLightEffect);
    e.emplace_back(new AmbientBlobCylinderLightEffect);
    e.emplace_back(new VolumePointLightEffect);
    e.emplace_back(new LightProbeLightEffect);
    return e;
}

// The order must follow allEffects(), because the name test pairs the two by index.
const char* const kRegistryNames[] = {
    "DirectionalLightingEffect", "SpotLightEffect",           "SpotLightShadowEffect", "PointLightEffect",
    "CameraPointLightEffect",    "AmbientLightEffect",        "SpotLightConeEffect",   "HemisphereLightEffect",
    "AmbientBlobLightEffect",    "ShadowDebugLightingEffect", "CylinderLightEffect",   "AmbientBlobCylinderLightEffect",
    "VolumePointLightEffect",    "LightProbeLightEffect"};

class DeferredLightEffectsTest : public ::testing::Test {
protected:
    // The effect type is static and would carry over into the next test, so it is put back here.
    // The effects made in a test body are already destroyed when this runs.
    void TearDown() override {
        gfx::Shutdown();
        Effect::setEffectType(Effect::TT_FORWARD);
    }
};

TEST_F(DeferredLightEffectsTest, EveryEffectHasItsNameAndADeferredTechniqueAtTheLightStage) {
    auto effects = allEffects();
    // The loop indexes the names by effect, so a missing entry in either list has to stop the test
    // first.
    ASSERT_EQ(effects.size(), std::size(kRegistryNames));
    LogCapture log;
    for (size_t i = 0; i < effects.size(); ++i) {
        DeferredLightEffect& effect = *effects[i];
        EXPECT_STREQ(effect.GetName(), kRegistryNames[i]);
        std::unique_ptr<Effect> clone(effect.Clone());
        EXPECT_STREQ(clone->GetName(), kRegistryNames[i]);
        effect.Init(QS_MEDIUM);
        Technique* t = effect.getSupportedTechnique(Effect::TT_DEFERRED);
        ASSERT_NE(t, nullptr) << kRegistryNames[i];
        EXPECT_EQ(t->getTechniqueStage(), TS_DEFERRED_LIGHTS);
        EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_FORWARD), nullptr);
        // Without a renderer the shader cannot load: the technique is inert and says so.
        EXPECT_FALSE(t->IsSupportedByHardware());
        // These effects have no forward technique, so the type is switched to deferred; the
        // refusal then comes from the shader that did not load.
        Effect::setEffectType(Effect::TT_DEFERRED);
        EXPECT_FALSE(effect.beginLight());
        Effect::setEffectType(Effect::TT_FORWARD);
    }
    // One message per effect is expected. The clones add none, as Init is not called on them.
    EXPECT_EQ(log.count("could not be loaded"), effects.size());
}

TEST_F(DeferredLightEffectsTest, EveryShaderTechniqueIsInTheShippedEffectFile) {
    std::ifstream file(std::filesystem::path(TARVISK_TEST_SOURCE_DIR) /
                       "../../Korvane/media/shader/dx9/DeferredLights.hlsl_fx");
    ASSERT_TRUE(file) << "the light effect file is missing";
    std::stringstream text;
    text << file.rdbuf();
    for (auto& effect : allEffects()) {
        effect->Init(QS_MEDIUM);
        // The cast is not checked at run time, so each effect listed in allEffects() must use a
        // DeferredLightTechnique for its deferred path.
        const auto* t = static_cast<DeferredLightTechnique*>(effect->getSupportedTechnique(Effect::TT_DEFERRED));
        ASSERT_NE(t, nullptr);
        // The space and brace after the name stop a technique from matching a longer one that
        // begins the same way. They also tie the test to the file's layout: the brace must follow
        // the name on the same line after one space.
        EXPECT_NE(text.str().find("technique " + t->getShaderTechnique() + " {"), std::string::npos)
            << t->getShaderTechnique();
    }
}

TEST(DeferredLightBatches, WholeLightsPerBatchWithinTheList) {
    std::vector<Point4D> list(2 * 250);
    for (size_t i = 0; i < list.size(); ++i) list[i].x = static_cast<float>(i);
    std::vector<LightBatch> batches;
    // The start of 100 counts records while the 200 counts lights of two records each. The first
    // batch takes 105 lights, or 210 records, so the second starts at 100 + 210 = 310 and its 95
    // lights end exactly at record 500.
    ASSERT_TRUE(DeferredLightTechnique::planBatches(list.data(), 500, 100.0f, 200.0f, 2, batches));
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].records, list.data() + 100);
    EXPECT_EQ(batches[0].lights, 105u);
    EXPECT_EQ(batches[1].records, list.data() + 310);
    EXPECT_EQ(batches[1].lights, 95u);

    // With nine records a light, 23 lights fill 207 records and a 24th would need 216, more than
    // the 210 of the batch above. The 50 lights are therefore cut into 23, 23 and 4.
    ASSERT_TRUE(DeferredLightTechnique::planBatches(list.data(), 500, 0.0f, 50.0f, 9, batches));
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].lights, 23u);
    EXPECT_EQ(batches[2].lights, 4u);

    // A null list is fine when no lights are asked for, and the three batches of the previous call
    // must be gone.
    ASSERT_TRUE(DeferredLightTechnique::planBatches(nullptr, 0, 0.0f, 0.0f, 2, batches));
    EXPECT_TRUE(batches.empty());
}

TEST(DeferredLightBatches, BlocksOutsideTheListOrNotWholeAreRefused) {
    std::vector<Point4D> list(20);
    // The vector starts with one entry so that the first refusal has something to clear.
    std::vector<LightBatch> batches(1);
    // Eleven lights need 22 of the 20 records, and a light at record 19 would end at 21. The huge,
    // infinite and NaN values have no integer equivalent, and converting them is undefined in C++,
    // so they must be refused while still floats.
    const struct {
        float start, count;
    } refused[] = {{0.0f, 11.0f}, {19.0f, 1.0f},         {-2.0f, 1.0f}, {0.5f, 1.0f},
                   {0.0f, 1.5f},  {std::nanf(""), 1.0f}, {0.0f, 1e30f}, {0.0f, std::numeric_limits<float>::infinity()}};
    for (const auto& k : refused) {
        EXPECT_FALSE(DeferredLightTechnique::planBatches(list.data(), 20, k.start, k.count, 2, batches))
            << k.start << " " << k.count;
        EXPECT_TRUE(batches.empty());
    }
    // Records 18 and 19 are the last two, so a block ending exactly at the end of the list is
    // still accepted.
    EXPECT_TRUE(DeferredLightTechnique::planBatches(list.data(), 20, 18.0f, 1.0f, 2, batches));
}

TEST(DeferredLightBatches, ConesPairWithTheirSpotsSixRecords) {
    DeferredLightRecords records;
    std::vector<ref_ptr<Light>> lights;
    for (int i = 0; i < 3; ++i) {
        // Range and cone intensity both grow with the index, so each value read back below tells
        // which spot it came from.
        lights.push_back(ref_ptr<Light>(new SpotLight(matrix_t(), 10.0f + static_cast<float>(i), Point3D(1, 1, 1), 10,
                                                      20, false, false, true, 0.5f, 1.0f + static_cast<float>(i), false,
                                                      "", Light::AXIS_FORWARD)));
    }
    records.appendCamera(Point3D(0, 0, -100), 0.5f, lights);
    std::vector<Point4D> pairs;
    // Start 1 is the second cone and start 6 the second spot, as each spot has six records. Every
    // pair is one cone record followed by its spot's six, so two lights give 14 records and the
    // second pair begins at index 7.
    ASSERT_TRUE(DeferredLightTechnique::pairCones(records, false, 1.0f, 6.0f, 2.0f, pairs));
    ASSERT_EQ(pairs.size(), 14u);
    EXPECT_FLOAT_EQ(pairs[0].x, 2.0f);   // cone intensity of the second spot
    EXPECT_FLOAT_EQ(pairs[1].w, 11.0f);  // its range
    EXPECT_FLOAT_EQ(pairs[7].x, 3.0f);
    EXPECT_FLOAT_EQ(pairs[8].w, 12.0f);
    // Two cones from index 2 would need a fourth cone, and only three were appended.
    EXPECT_FALSE(DeferredLightTechnique::pairCones(records, false, 2.0f, 6.0f, 2.0f, pairs));
    // A count of zero is accepted and must leave no pairs from the earlier calls.
    EXPECT_TRUE(DeferredLightTechnique::pairCones(records, true, 0.0f, 0.0f, 0.0f, pairs));
    EXPECT_TRUE(pairs.empty());
}

TEST(LightingEffect, AuxiliaryValuesAndTheCurrentLight) {
    PointLightEffect effect;
    effect.setAuxiliaryBlock(1, 2, 3);
    uint32_t third = 0;
    // The first two values come back as the pair and the third through the reference.
    const auto pair = effect.getAuxiliaryBlock(third);
    EXPECT_EQ(pair.first, 1u);
    EXPECT_EQ(pair.second, 2u);
    EXPECT_EQ(third, 3u);
    ref_ptr<PointLight> light(new PointLight(Point3D(), 1.0f, Point3D(1, 1, 1), false));
    effect.setLight(light.get());
    EXPECT_EQ(effect.getLight(), light.get());
    // No technique yet: nothing begins and nothing is drawn.
    EXPECT_FALSE(effect.beginLight());
    // Both calls must return quietly even though beginLight refused and there is no technique to
    // use.
    effect.fillLight();
    effect.endLight();
}

}  // namespace
