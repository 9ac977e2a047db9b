/*
 * Checks how PerformanceSettings gets its values from three sources: the constructor, the built-in
 * values of a quality level, and preset files. The fixture maps the media prefix to a temporary
 * folder, so a test that wants a preset saves one there first. init() then overlays that file on
 * what the object holds or, when the file is absent or unreadable, applies the level's built-in
 * values. Whole objects are compared by flattening them into a Values and matching it against one
 * of the constants below.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/Settings.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "TestSupport/TempFolder.h"

namespace {

// The fifteen keyed values and the particle switch, for comparing presets.
struct Values {
    bool normal, lowEnd, bloom;
    int lod;
    bool tex3d, simpleHud;
    float cull;
    bool fog, fullsize;
    int depth;
    bool shadows, batch, foliage, particles;
    float colour;
    bool detail;
    // Floats are compared exactly here, so the save and load test also requires that 0.3 and 0.75
    // come back from the file unchanged.
    bool operator==(const Values&) const = default;
};

// Filled by position: the getters must stay in the order of the fields of Values and of the
// constants below. Two neighbouring bools swapped here would still compile.
Values valuesOf(const PerformanceSettings& p) {
    return Values{p.useNormalMaps(),
                  p.useLowEndAssetShader(),
                  p.useBloomPostEffect(),
                  p.getHighestLodLevel(),
                  p.support3DTextures(),
                  p.keepSimpleLoadingHud(),
                  p.getMaxCullDistanceMultiplier(),
                  p.useFogPostEffect(),
                  p.loadFullsizeTextures(),
                  p.getTerrainQuadTreeDepth(),
                  p.calculateShadows(),
                  p.useTerrainBatchEffect(),
                  p.renderFoliage(),
                  p.renderParticles(),
                  p.getColorMultiplier(),
                  p.useTerrainDetailMaterialMap()};
}

// Differs from kHigh only in the twelfth value, the terrain batch effect. That one difference
// shows whether an object still has its constructor values or was given the built-in high ones.
const Values kConstructor{true, false, true, 0, true, false, 1.0f, true, true, 11, true, false, true, true, 1.0f, true};
const Values kHigh{true, false, true, 0, true, false, 1.0f, true, true, 11, true, true, true, true, 1.0f, true};
const Values kLow{false, true, false, 1, false, true, 0.5f, false, false, 8, false, false, false, false, 1.0f, false};

class PerformanceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to exist before a test saves a preset into it. The mapping below ends in
        // a slash because the rest of the name follows it directly.
        std::filesystem::create_directories(root_ / "media" / "performancesettings");
        ref_ptr<IODirectInterface> plain = createPlainIOEngine();
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, (root_ / "media/").string(), plain, 0));
    }
    void TearDown() override {
        // Done here as well as in the test that injects failures, so that one left early by a
        // failed assertion leaves none behind for the next test.
        platform::clearFileFailures();
        IOEngine::deleteInstance();
    }
    std::string media(const std::string& name) const { return IO_MEDIA_PREFIX + "performancesettings/" + name; }

    // Declared before root_, which is initialised from it; members are constructed in declaration
    // order.
    TempFolder folder_{"tarvisk_presets"};
    const std::filesystem::path root_ = folder_.root();
};

TEST_F(PerformanceSettingsTest, ConstructorValues) {
    PerformanceSettings p;
    EXPECT_EQ(valuesOf(p), kConstructor);
    EXPECT_FALSE(p.isInitialised());
    EXPECT_TRUE(p.getCurrentPreset().empty());
    EXPECT_EQ(p.getGpuID(), 0u);
    EXPECT_EQ(p.getGpuPerformanceIndex(), 0u);
    EXPECT_STREQ(PerformanceSettings::getPresetPath(0), "performancesettings/under_low.scfg");
    EXPECT_STREQ(PerformanceSettings::getPresetPath(3), "performancesettings/high.scfg");
    EXPECT_EQ(PerformanceSettings::getPresetPath(4), nullptr);
}

TEST_F(PerformanceSettingsTest, WithoutFilesEachLevelHasItsBuiltInValues) {
    PerformanceSettings high;
    high.init(RENDER_QUALITY_HIGH);
    EXPECT_EQ(valuesOf(high), kHigh);
    EXPECT_TRUE(high.isInitialised());
    EXPECT_TRUE(high.getCurrentPreset().empty());
    PerformanceSettings medium;
    medium.init(RENDER_QUALITY_MEDIUM);
    EXPECT_EQ(valuesOf(medium), kHigh);
    PerformanceSettings low, under;
    low.init(RENDER_QUALITY_LOW);
    under.init(RENDER_QUALITY_UNDER_LOW);
    EXPECT_EQ(valuesOf(low), kLow);
    // Under-low and low differ only in the cull-distance multiplier.
    Values expected = kLow;
    expected.cull = 0.3f;
    EXPECT_EQ(valuesOf(under), expected);
}

TEST_F(PerformanceSettingsTest, DefaultsOfALevelBeyondTheTableChangeNothing) {
    PerformanceSettings p;
    // Starting from the low values tells "nothing changed" apart from a reset to the constructor's
    // values or a fall back to the high ones.
    p.initDefaultSettings(RENDER_QUALITY_LOW);
    p.initDefaultSettings(static_cast<ERenderQuality>(4));
    EXPECT_EQ(valuesOf(p), kLow);
    p.initDefaultSettings(static_cast<ERenderQuality>(-1));
    EXPECT_EQ(valuesOf(p), kLow);
}

TEST_F(PerformanceSettingsTest, ALevelBeyondThePresetsTakesTheHighest) {
    Settings onlyFoliage;
    onlyFoliage.set("RenderFoliage", false);
    ASSERT_TRUE(onlyFoliage.save(media("high.scfg")));
    PerformanceSettings p;
    // Level 7 is past the last preset, index 3, so it is taken as high. The file's foliage value
    // proves that the preset was really read.
    p.init(static_cast<ERenderQuality>(7));
    EXPECT_EQ(p.getCurrentPreset(), "performancesettings/high.scfg");
    EXPECT_FALSE(p.renderFoliage());
}

TEST_F(PerformanceSettingsTest, APresetFileOverlaysOnlyWhatItNames) {
    Settings onlyFoliage;
    onlyFoliage.set("RenderFoliage", false);
    ASSERT_TRUE(onlyFoliage.save(media("high.scfg")));
    PerformanceSettings p;
    p.init(RENDER_QUALITY_HIGH);
    Values expected = kConstructor;
    expected.foliage = false;
    EXPECT_EQ(valuesOf(p), expected) << "the constructor's values, so terrain batch stays off";
    EXPECT_EQ(p.getCurrentPreset(), "performancesettings/high.scfg");
    // Another level over the same object: its defaults, and the current preset stays.
    p.init(RENDER_QUALITY_LOW);
    EXPECT_EQ(valuesOf(p), kLow);
    EXPECT_EQ(p.getCurrentPreset(), "performancesettings/high.scfg");
}

TEST_F(PerformanceSettingsTest, APresetThatCannotBeReadIsNotCurrent) {
    Settings file;
    file.set("RenderFoliage", false);
    ASSERT_TRUE(file.save(media("medium.scfg")));
    // The file is there, but every read of it fails.
    platform::injectFileFailure(platform::FileOperation::Read, "medium.scfg", ERROR_READ_FAULT, -1);
    PerformanceSettings p;
    p.init(RENDER_QUALITY_MEDIUM);
    EXPECT_TRUE(p.getCurrentPreset().empty());
    // The file would have switched foliage off. Foliage is still on, so nothing of the failed read
    // was applied and the built-in medium values, equal to the high ones, were used.
    EXPECT_EQ(valuesOf(p), kHigh);
    EXPECT_TRUE(p.isInitialised());
    EXPECT_FALSE(p.setGpuSettingsFromFile("performancesettings/medium.scfg"));
    platform::clearFileFailures();
    EXPECT_FALSE(p.setGpuSettingsFromFile("performancesettings/none.scfg"));
}

TEST_F(PerformanceSettingsTest, FifteenValuesSurviveASaveAndALoad) {
    PerformanceSettings p;
    p.initDefaultSettings(RENDER_QUALITY_UNDER_LOW);
    // These three setters move values away from the under-low defaults, so the loaded object
    // cannot match by having the defaults of that level.
    p.setHighestLodLevel(3);
    p.SetColorMultiplier(0.75f);
    p.setRenderParticles(true);
    ASSERT_TRUE(p.saveGpuSettingsToFile(media("custom.scfg")));
    Settings file;
    ASSERT_TRUE(file.load(media("custom.scfg")));
    bool particles = false;
    EXPECT_FALSE(file.get("RenderParticles", particles)) << "the particle switch has no key";
    int depth = 0;
    EXPECT_TRUE(file.get("TerrainQuadTreeDepth", depth));
    EXPECT_EQ(depth, 8);

    PerformanceSettings q;
    ASSERT_TRUE(q.setGpuSettingsFromFile(media("custom.scfg")));
    Values expected = valuesOf(p);
    // The file does not carry the particle switch, so the expected value is taken from q itself
    // and the comparison covers the other fifteen.
    expected.particles = q.renderParticles();
    EXPECT_EQ(valuesOf(q), expected);
    EXPECT_TRUE(q.renderParticles()) << "left at the constructor's value";
    EXPECT_EQ(q.getHighestLodLevel(), 3);
    EXPECT_FLOAT_EQ(q.getColorMultiplier(), 0.75f);
    EXPECT_FLOAT_EQ(q.getMaxCullDistanceMultiplier(), 0.3f);
    // Copies carry every value.
    PerformanceSettings copy = q;
    EXPECT_EQ(valuesOf(copy), valuesOf(q));
}

}  // namespace
