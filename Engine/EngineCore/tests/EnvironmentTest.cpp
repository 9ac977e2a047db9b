/*
 * Checks the sky and weather: the gradient's colours, the settings record, and the environment
 * inside a running engine. A weather file is read into a settings block, the block into a record
 * and a gradient, and these into the environment, which derives sun, light and sky entity from
 * them; saving goes the other way. The first groups need no engine, while the fixture starts one
 * on a temporary folder. Several weather values are globals that outlive a test, so the fixture
 * saves and restores them. Much of the update waits for a viewport camera, and the tests choose
 * when to provide one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Renderer/AbstractRenderer.h"
#include "Scene/EntityFactory.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/CloudEntity.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/environment/SkyBox.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Angles are measured from straight up, so this is the horizon and a larger sun angle means that
// the sun is down.
constexpr float kHalfPi = 1.5707964f;

// Also used for directions and positions. A tolerance of 0 asks for equal values.
void expectColour(const Point3D& actual, const Point3D& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---- the sky gradient ---------------------------------------------------------

TEST(SimpleSkyGradientTest, StraightUpIsTheBaseColourAndTheHorizonTheHaze) {
    SimpleSkyGradient sky;
    Point3D colour;
    sky.getSkyColor(colour, Point3D(0, -1, 0), 0.0f, 0.0f);
    // The colour is squared and multiplied by 0.35: the base colour (0.1, 0.2, 0.3) gives 0.35 *
    // 0.01 = 0.0035, 0.35 * 0.04 = 0.014 and 0.35 * 0.09 = 0.0315.
    expectColour(colour, Point3D(0.0035f, 0.014f, 0.0315f));
    sky.getSkyColor(colour, Point3D(0, -1, 0), kHalfPi, 2.0f);
    // At the horizon the haze covers the gradient completely: the dust colour (1, 0.9, 0.8) times
    // 1.2, then squared and scaled as above.
    expectColour(colour, Point3D(0.35f * 1.2f * 1.2f, 0.35f * 1.08f * 1.08f, 0.35f * 0.96f * 0.96f), 1e-5f);
}

TEST(SimpleSkyGradientTest, MidSkyFollowsTheBandsAndABandOfNoHeightIsAbsent) {
    SimpleSkyGradient sky;
    sky.setSkyGradColPow(2.0f);
    // 5 degrees above the horizon: the haze at half, the gradient at 65/70 squared.
    const long double e = 5.0L * 0.017453292L;
    const long double f1 = (10.0L * 0.017453292L - e) / (10.0L * 0.017453292L);
    const long double f2 = std::pow((70.0L * 0.017453292L - e) / (70.0L * 0.017453292L), 2.0L);
    const long double hazeMul = 1.2L, dust[3] = {1.0L, 0.9L, 0.8L}, grad[3] = {0.8L, 0.9L, 1.0L};
    const long double base[3] = {0.1L, 0.2L, 0.3L};
    Point3D colour;
    sky.getSkyColor(colour, Point3D(), static_cast<float>(1.5707964L - e), 0.0f);
    for (int i = 0; i < 3; ++i) {
        const long double c = grad[i] * f2 + base[i];
        const long double s = (dust[i] * hazeMul - c) * f1 + c;
        EXPECT_NEAR(colour[i], static_cast<float>(0.35L * s * s), 1e-5f) << i;
    }
    // The band's height is a divisor, so zero and negative heights must drop the band. With both
    // gone, the horizon shows the plain base colour.
    sky.setDustColRange(0.0f);
    sky.setSkyGradColRange(-4.0f);
    sky.getSkyColor(colour, Point3D(), kHalfPi, 0.0f);
    expectColour(colour, Point3D(0.0035f, 0.014f, 0.0315f));
}

TEST(SimpleSkyGradientTest, SavedBlockReadsBackAndAnEmptyOrBadBlockKeepsTheMembers) {
    SimpleSkyGradient sky;
    sky.setSunCol(Point3D(0.25f, 0.5f, 0.75f));
    sky.setAmbientColSideMult(0.125f);
    Settings block;
    sky.saveToSettings(block);
    // Plain numbers and colours are kept in two different maps of the block, so both sizes are
    // added.
    EXPECT_EQ(block.getFloatMap().size() + block.getFloatContainerMap().size(), 25u);
    SimpleSkyGradient other;
    other.loadFromSettings(block);
    expectColour(other.getSunCol(), Point3D(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(other.getAmbientColSideMult(), 0.125f);

    // Missing keys leave the members as they are and do not bring back the defaults.
    other.loadFromSettings(Settings());
    expectColour(other.getSunCol(), Point3D(0.25f, 0.5f, 0.75f));

    LogCapture log;
    Settings bad;
    ASSERT_TRUE(
        bad.loadFromString("tw_cie_pow_ = nan.0\ntw_cie_mult_ = \"0.5\"\ntw_sun_col_ = (1.0, inf.0, 1.0)\n"
                           "tw_dust_col_mult_ = 2.5\n"));
    // The refusal is made key by key: the valid last line still takes effect. The sun colour is
    // refused as a whole because of its one infinite component, so the two good ones are not taken
    // over either.
    other.loadFromSettings(bad);
    EXPECT_EQ(other.getCiePow(), 2.0f);
    EXPECT_EQ(other.getCieMult(), 0.35f);
    expectColour(other.getSunCol(), Point3D(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(other.getDustColMult(), 2.5f);
    for (const char* key : {"tw_cie_pow_", "tw_cie_mult_", "tw_sun_col_"}) {
        // A bad value may be reported in either of two wordings, but the message has to name the
        // key.
        EXPECT_TRUE(log.has({"\"" + std::string(key) + "\"", "refused"}) ||
                    log.has({"'" + std::string(key) + "'", "not a finite number"}))
            << key;
    }
}

// ---- the settings record ------------------------------------------------------

TEST(EnvironmentSettingsTest, BadValuesAreRefusedKeyByKey) {
    struct Case {
        const char* line;
        const char* key;
    };
    const Case cases[] = {
        {"SkyGamma = nan.0", "SkyGamma"},
        {"SkyLum = 1e99.0", "SkyLum"},
        {"SkyTurbidity = \"2.0\"", "SkyTurbidity"},
        {"Time = -inf.0", "Time"},
        {"SkyRenderMode = 7", "SkyRenderMode"},
        {"SkyRenderMode = nan.0", "SkyRenderMode"},
        {"RenderSun = 1", "RenderSun"},
        {"OvlSun = true", "OvlSun"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        Settings file;
        // The good line after the bad one proves that reading goes on past a refusal.
        ASSERT_TRUE(file.loadFromString(std::string(c.line) + "\nCloudHeight = 900.0\n"));
        EnvironmentSettings record;
        // The overlay is a global and not a member of the record. It is set to 3 so that the 1
        // expected after the loop shows a reset.
        environment_values::sun_overlay = 3.0f;
        record.loadFromSettings(file);
        const EnvironmentSettings defaults;
        EXPECT_EQ(record.SkyGamma, defaults.SkyGamma);
        EXPECT_EQ(record.SkyLum, defaults.SkyLum);
        EXPECT_EQ(record.SkyTurbidity, defaults.SkyTurbidity);
        EXPECT_EQ(record.Time, defaults.Time);
        // 1 is the default and means the dome; 0 means the box. Neither 7 nor a value that is not
        // a number may get through.
        EXPECT_EQ(record.SkyRenderMode, 1);
        EXPECT_TRUE(record.RenderSun);
        EXPECT_EQ(record.CloudHeight, 900.0f);
        EXPECT_TRUE(log.has({"\"" + std::string(c.key) + "\"", "refused"}) ||
                    log.has({"'" + std::string(c.key) + "'", "not a finite number"}));
    }
    EXPECT_EQ(environment_values::sun_overlay, 1.0f) << "a new record resets the sun overlay";
}

TEST(EnvironmentSettingsTest, TheRecordWritesEveryKeyAndReadsItBack) {
    EnvironmentSettings record;
    record.SkyRenderMode = 0;
    record.FreshSnowAmount = 0.75f;
    record.ParticleAmbientColorB = 0.5f;
    record.DeferredCameraLight = true;
    Settings file;
    record.saveToSettings(file);
    // -1 is not a mode, so the 0 expected below must have come from the file.
    int mode = -1;
    EXPECT_TRUE(file.getIntMap().count("SkyRenderMode"));
    EXPECT_TRUE(file.get("SkyRenderMode", mode));
    EXPECT_EQ(mode, 0);
    // This key belongs to the global sun overlay, and it is written along with the record's
    // members.
    EXPECT_TRUE(file.isSet("OvlSun"));
    EnvironmentSettings back;
    back.loadFromSettings(file);
    EXPECT_EQ(back.SkyRenderMode, 0);
    EXPECT_EQ(back.FreshSnowAmount, 0.75f);
    EXPECT_EQ(back.ParticleAmbientColorB, 0.5f);
    EXPECT_TRUE(back.DeferredCameraLight);
}

// ---- the environment in an engine ---------------------------------------------

class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the engine starts, because start-up and the weather files of the tests may
        // change these globals.
        saved_[0] = environment_values::latitude;
        saved_[1] = environment_values::longitude;
        saved_[2] = environment_values::time_zone;
        engine_ = GameEngine::createInstance();
        ApplicationSettings settings;
        settings.media_path_ = folder_ / "media/";
        settings.userdata_path_ = folder_ / "userdata/";
        settings.pmedia_path_ = folder_ / "pmedia/";
        settings.resolution_width_ = 64;
        settings.resolution_height_ = 64;
        engine_->Initialize(settings);
        // The start-up sets the log channels of its own.
        Log::getInstance().activateRuntimeOutput(static_cast<int>(Log::ALL));
        env_ = engine_->getEnvironment();
        // With the weather's own updating off, the hour stays where a test puts it; the expected
        // values hold for exact hours.
        env_->setUpdateWeather(false);
    }
    void TearDown() override {
        // The engine goes first, so nothing it does at its end can overwrite the globals restored
        // after it. The temporary folder is a member and outlives the engine.
        GameEngine::deleteInstance();
        environment_values::latitude = saved_[0];
        environment_values::longitude = saved_[1];
        environment_values::time_zone = saved_[2];
        environment_values::last_shadow_map_name.clear();
    }
    // Not part of SetUp, since several tests look at an update without a camera first.
    void giveCamera() { engine_->getCamera()->SetViewportCamera(0, new PositionCamera(Point3D(0, 2, 0))); }
    // The weather of a file with the given lines.
    EnvironmentSettings load(const std::string& lines) {
        folder_.write("media/weather.cfg", lines);
        // Reading through the "media:" name takes the same route as a level's file, including the
        // path check and the size limit.
        return env_->loadWeatherFile("media:/weather.cfg");
    }

    TempFolder folder_{"tarvisk_environment"};
    LogCapture log_;
    GameEngine* engine_ = nullptr;
    Environment* env_ = nullptr;
    float saved_[3] = {};
};

TEST_F(EnvironmentTest, TheClockSplitsTheTimeOfDay) {
    // 0.99 of an hour is 59.4 minutes; the fraction is cut, not rounded up to the next hour.
    env_->getWeatherRythm().setSimulatedTimeOfDay(13.99f);
    giveCamera();
    env_->Update(false);
    int h = 0, m = 0;
    env_->GetTime(h, m);
    EXPECT_EQ(h, 13);
    EXPECT_EQ(m, 59);
    int digits[4] = {};
    env_->GetTime(digits[0], digits[1], digits[2], digits[3]);
    EXPECT_EQ(std::vector<int>(digits, digits + 4), (std::vector<int>{1, 3, 5, 9}));
}

TEST_F(EnvironmentTest, ALightScaleTargetLastsOneUpdateAndBlendsByTheHour) {
    env_->getWeatherRythm().setSimulatedTimeOfDay(12.0f);
    // Set before there is a camera: the update that does nothing must also keep this target for
    // the first one that works.
    env_->SetLightScale(2.0f);
    env_->Update(false);
    EXPECT_EQ(env_->GetLightScale(), 1.0f) << "without a camera the update does nothing";
    giveCamera();
    env_->Update(false);
    // The weight of the target is one divided by the hour, here 1/12: 1 * 11/12 + 2 * 1/12 =
    // 13/12.
    EXPECT_NEAR(env_->GetLightScale(), 11.0f / 12.0f + 2.0f / 12.0f, 1e-6f);
    env_->Update(false);
    // The target has fallen back to 1 by itself, so the scale starts its way back: 143/144 +
    // 12/144 = 155/144, about 1.076.
    EXPECT_NEAR(env_->GetLightScale(), (13.0f / 12.0f) * 11.0f / 12.0f + 1.0f / 12.0f, 1e-6f);

    // Before one o'clock the weight would pass 1: it is held at 1.
    env_->getWeatherRythm().setSimulatedTimeOfDay(0.25f);
    // At 0.25 hours one divided by the hour would be 4, and the scale would overshoot to 9. Held
    // at 1, the weight makes the scale equal to the target.
    env_->SetLightScale(3.0f);
    env_->Update(false);
    EXPECT_FLOAT_EQ(env_->GetLightScale(), 3.0f);
    // A target that is not a number counts as the neutral 1, and the full weight at this hour
    // takes the scale straight there. The saturation set directly is replaced by 1 as well.
    env_->SetLightScale(std::nanf(""));
    env_->SetLightSaturateAbs(std::nanf(""));
    env_->Update(false);
    EXPECT_FLOAT_EQ(env_->GetLightScale(), 1.0f);
    EXPECT_FLOAT_EQ(env_->GetLightSaturate(), 1.0f);
}

TEST_F(EnvironmentTest, AtMidnightTheUpdateLeavesTheLightAlone) {
    // The weight divides by the hour, which is 0 here. The light scale is kept, and the main light
    // does not take over the static direction set below.
    env_->getWeatherRythm().setSimulatedTimeOfDay(0.0f);
    env_->SetLightScaleAbs(0.5f);
    env_->SetSunLightDirectionStatic(Point3D(1, 0, 0));
    giveCamera();
    env_->Update(false);
    EXPECT_EQ(env_->GetLightScale(), 0.5f);
    expectColour(env_->GetMainLightDirection(), Point3D(0, -1, 0));
}

TEST_F(EnvironmentTest, WindGrowsWithBadWeatherAndTheRawFactorIsKept) {
    giveCamera();
    env_->Update(false);
    // The wind blows along a fixed angle of one radian, and its length grows from 0.2 in fair
    // weather to 1 in the worst.
    expectColour(env_->GetWindVector(), Point3D(0.2f * std::sin(1.0f), 0, 0.2f * std::cos(1.0f)));
    env_->setBadWeatherFactor(1.7f);
    // The value as given is kept beside the one held between 0 and 1 that the formulas use. The
    // wind follows the setter at once, without another update.
    EXPECT_EQ(env_->GetBadWeatherFactorUnscale(), 1.7f);
    EXPECT_EQ(env_->GetBadWeatherFactor(), 1.0f);
    expectColour(env_->GetWindVector(), Point3D(std::sin(1.0f), 0, std::cos(1.0f)));
    env_->setBadWeatherFactor(std::nanf(""));
    EXPECT_EQ(env_->GetBadWeatherFactor(), 0.0f);
}

TEST_F(EnvironmentTest, NightAndStormFollowTheirFormulas) {
    env_->setBadWeatherFactor(0.5f);
    env_->update(kHalfPi + 0.2f);
    const long double f = env_->getNightScale(), n = env_->getNightFactor();
    // Makes sure that the night really acts at this angle; with a factor of 1 the terms checked
    // below would change nothing.
    ASSERT_LT(f, 0.999L);
    long double r = 0.2L, g = 0.4L, b = 0.9L;
    const long double a = (r + g + b) / 3.0L, w = 0.5L;
    // The storm comes before the night. The mean of 0.2, 0.4 and 0.9 is 0.5, and half the bad
    // weather moves each channel halfway to a tinted mean: red becomes 0.2 + (0.4796 - 0.2) * 0.5
    // = 0.3398. The next three lines pull it a further 0.6 * 0.5 = 0.3 of the way to a fixed grey,
    // which gives about 0.406.
    r += (0.9592L * a - r) * w;
    g += (a - g) * w;
    b += (1.0791L * a - b) * w;
    r += (0.56L - r) * 0.6L * w;
    g += (0.5838L - g) * 0.6L * w;
    b += (0.63L - b) * 0.6L * w;
    // At f = 1 red and blue stay as they are; as f falls to 0, red goes to 0.7 of blue and blue
    // goes to red. Green is left out of this exchange. The divisions below then darken the three
    // channels by different amounts.
    const long double r1 = 0.7L * b + (r - 0.7L * b) * f, b1 = r + (b - r) * f;
    float rr = 0.2f, gg = 0.4f, bb = 0.9f;
    env_->ApplyNightScale(rr, gg, bb);
    EXPECT_NEAR(rr, static_cast<float>(r1 / (15.0L * n + 1.0L)), 1e-5f);
    EXPECT_NEAR(gg, static_cast<float>(g / (19.0L * n + 1.0L)), 1e-5f);
    EXPECT_NEAR(bb, static_cast<float>(b1 / (13.0L * n + 1.0L)), 1e-5f);
}

// What the sky lights dims as the dome does: by the share of the horizon's brightness the night darkening leaves.
TEST_F(EnvironmentTest, TheSkysNightShareIsWholeByDayAndFollowsTheDomesDarkeningAfterSunset) {
    struct Case {
        float below;  // radians the sun stands below the horizon; negative above it
        float badWeather;
    };
    const Case cases[] = {{-0.4f, 0.0f}, {-0.05f, 0.9f}, {0.05f, 0.0f}, {0.14f, 0.0f}, {0.14f, 0.9f}, {0.5f, 0.3f}};
    // The three weights add up to 1, so a grey keeps its own value.
    const auto luminance = [](float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; };
    for (const Case& c : cases) {
        env_->setBadWeatherFactor(c.badWeather);
        env_->update(kHalfPi + c.below);
        // Read before the sun is moved to the horizon further down, which changes the share.
        const float share = env_->GetSkyNightShare();
        if (c.below <= 0.0f) {
            EXPECT_EQ(share, 1.0f) << c.below << " " << c.badWeather << ": nothing is taken while the sun is up";
            continue;
        }
        // The dome's own horizon colour, with and without the night, gives the same ratio.
        float r = 0, g = 0, b = 0;
        env_->GetSkyColorNoNightScale(Environment::kLowestLightTheta, 0.0f, r, g, b);
        float nr = r, ng = g, nb = b;
        env_->ApplyNightScale(nr, ng, nb);
        // With the sun exactly at the horizon the same call applies the storm without the night.
        // Dividing by that result cancels the storm and leaves what the night alone takes away.
        env_->update(kHalfPi);
        float dr = r, dg = g, db = b;
        env_->ApplyNightScale(dr, dg, db);
        EXPECT_NEAR(share, luminance(nr, ng, nb) / luminance(dr, dg, db), 1e-4f) << c.below << " " << c.badWeather;
        EXPECT_LT(share, 0.5f) << c.below;
        EXPECT_GT(share, 0.0f) << c.below;
    }
    // Deeper into the night less is left.
    env_->setBadWeatherFactor(0.0f);
    env_->update(kHalfPi + 0.1f);
    const float dusk = env_->GetSkyNightShare();
    env_->update(kHalfPi + 0.4f);
    EXPECT_LT(env_->GetSkyNightShare(), dusk);
    // A black gradient has nothing to lose: what it lights keeps its own brightness.
    SimpleSkyGradient& gradient = env_->getSkyGradient();
    gradient.setDustCol(Point3D(0, 0, 0));
    gradient.setSkyGradCol(Point3D(0, 0, 0));
    gradient.setSkyBaseCol(Point3D(0, 0, 0));
    // The horizon's brightness is 0 now and cannot serve as a divisor, so the share is given as 1
    // though the sun is down.
    EXPECT_EQ(env_->GetSkyNightShare(), 1.0f);
}

TEST_F(EnvironmentTest, ASunBelowTheHorizonLightsFromOneDegreeAbove) {
    EnvironmentSettings night;
    // The hour is taken from the rhythm's clock: applying a record directly does not move the
    // clock to the record's own time, whereas loading a weather file does.
    env_->getWeatherRythm().setSimulatedTimeOfDay(23.5f);
    env_->setEnvironmentSettings(night);
    float theta = 0, phi = 0;
    env_->GetSunAngles(theta, phi);
    ASSERT_GT(theta, kHalfPi);
    EXPECT_LT(env_->GetSunPositionDynamic().y, 0.0f);
    // The direction is the way the light travels, so a negative y shines downwards. The sun's
    // position keeps its true place below the horizon, and the light alone is held up.
    EXPECT_NEAR(env_->GetSunLightDirectionDynamic().y, -std::cos(Environment::kLowestLightTheta), 1e-5f);
    expectColour(env_->GetSunLightDirectionStatic(), env_->GetSunLightDirectionDynamic());
}

TEST_F(EnvironmentTest, AHalfHourZoneIsCutToTheWholeHour) {
    EnvironmentSettings half, whole;
    // The default record serves as the whole hour to compare with. Both suns are worked out for
    // the same time of day, so a half hour that got through would move one of them.
    half.Timezone = -4.5f;
    env_->getWeatherRythm().setSimulatedTimeOfDay(10.0f);
    env_->setEnvironmentSettings(half);
    const Point3D halfSun = env_->GetSunPositionDynamic();
    env_->setEnvironmentSettings(whole);
    expectColour(env_->GetSunPositionDynamic(), halfSun);
}

TEST_F(EnvironmentTest, TheLightConditionTakesTheGradientsLightsAndSkyColours) {
    env_->getSkyGradient().setSunColMult(2.0f);
    env_->UpdateLightCondition();
    const SimpleSkyGradient& g = env_->getSkyGradient();
    // No night is in play here, so the light is the plain product of colour and multiplier; the 2
    // makes a forgotten multiplier show.
    expectColour(env_->GetDiffuseColor(), g.getSunCol() * 2.0f);
    expectColour(env_->GetAmbientColor(), g.getAmbientCol() * g.getAmbientColMult());
    expectColour(env_->GetSunFlareColor(), g.getSunFlareCol() * g.getSunFlareColMult());
    expectColour(env_->GetZenithColor(), Point3D(0.0035f, 0.014f, 0.0315f));
    EXPECT_FALSE(env_->areColorsDirty());
    // Setting the colour alone has no effect; the particles follow the sun until the switch below
    // is turned on. The ambient override was not set and shows its white default.
    env_->setOverwriteParticleDiffuseColor(Point3D(0.1f, 0.2f, 0.3f));
    expectColour(env_->getParticleDiffuseColor(), env_->GetDiffuseColor(), 0.0f);
    env_->setOverwriteParticleColors(true);
    expectColour(env_->getParticleDiffuseColor(), Point3D(0.1f, 0.2f, 0.3f), 0.0f);
    expectColour(env_->getParticleAmbientColor(), Point3D(1, 1, 1), 0.0f);
}

// The ground's sun and ambient follow the hour as the dome does: the gradient's own by day, dimmed by the sky's
// night share after sunset, darker the later it is; under a sky box its own sun keeps the gradient's lights.
TEST_F(EnvironmentTest, TheSunAndAmbientOnTheGroundDimWithTheSkyAfterSunset) {
    const SimpleSkyGradient& g = env_->getSkyGradient();
    const Point3D sun = g.getSunCol() * g.getSunColMult(), ambient = g.getAmbientCol() * g.getAmbientColMult();
    const float hours[] = {10.0f, 15.0f, 19.5f, 21.0f, 23.5f};
    // Above the highest possible share of 1, so the first comparison cannot fail for want of an
    // earlier hour.
    float previous = 2.0f;
    giveCamera();  // the night's darkening follows the sun only with a camera to update for
    for (const float hour : hours) {
        env_->getWeatherRythm().setSimulatedTimeOfDay(hour);
        // Applying a record works out the sun for the hour just set. The light condition has to
        // come after it, since it reads the night share that belongs to that sun.
        env_->setEnvironmentSettings(EnvironmentSettings());
        env_->UpdateLightCondition();
        const float share = env_->GetSkyNightShare();
        expectColour(env_->GetDiffuseColor(), sun * share, 1e-5f);
        expectColour(env_->GetAmbientColor(), ambient * share, 1e-5f);
        float theta = 0, phi = 0;
        env_->GetSunAngles(theta, phi);
        if (theta < kHalfPi) {
            EXPECT_EQ(share, 1.0f) << hour << ": the day's light while the sun is up";
        } else {
            EXPECT_LT(share, 0.5f) << hour << ": the ground dims with the night";
            EXPECT_LE(share, previous) << hour << ": later is darker";
        }
        previous = share;
    }
    EXPECT_LT(previous, 0.5f) << "the last hour is in the night";
    // The clock still stands at 23.5, so the undimmed light below can come only from the change of
    // sky.
    env_->SetSkyRenderMode(Environment::SKY_BOX);
    env_->UpdateLightingMaps();
    expectColour(env_->GetDiffuseColor(), sun, 1e-5f);
    expectColour(env_->GetAmbientColor(), ambient, 1e-5f);
}

TEST_F(EnvironmentTest, AWeatherLoadedBeforeTheCameraLightsTheFirstFrameThatHasOne) {
    // As a level loads its weather: the file, then the lighting maps asked for, before any camera.
    load(
        "Time = 10.0\nSkyGradient\n{\ntw_sun_col_ = (1.0, 0.8, 0.6)\ntw_sun_col_mult_ = 0.5\n"
        "tw_ambient_col_ = (0.2, 0.4, 0.8)\ntw_ambient_col_mult_ = 0.5\n}\n");
    // With shadow maps and the continuous colour update off, the lights can change through the
    // pending request alone.
    env_->setGenerateShadowMaps(false);
    env_->setContinuousColorUpdate(false);
    // Asks for the lighting maps while there is no camera. The lights stay black, but the request
    // has to be remembered.
    env_->Update(true);
    expectColour(env_->GetDiffuseColor(), Point3D(0, 0, 0), 0.0f);
    giveCamera();
    engine_->FrameMove();
    // At 10 o'clock the night takes nothing, so this is colour times multiplier: (1.0, 0.8, 0.6) *
    // 0.5.
    expectColour(env_->GetDiffuseColor(), Point3D(0.5f, 0.4f, 0.3f));
    expectColour(env_->GetAmbientColor(), Point3D(0.1f, 0.2f, 0.4f));
    EXPECT_FALSE(env_->isMoved()) << "the lighting maps were worked out";
    // Once done, a later frame does not work them out again.
    env_->getSkyGradient().setSunColMult(2.0f);
    // Worked out again, the diffuse colour would now be (2.0, 1.6, 1.2).
    engine_->FrameMove();
    expectColour(env_->GetDiffuseColor(), Point3D(0.5f, 0.4f, 0.3f));
}

// ---- weather files ----------------------------------------------------------------

TEST_F(EnvironmentTest, TheCubeMapKeyIsDefaultedEmptiedInvalidOrRefused) {
    struct Case {
        const char* line;
        const char* path;
    };
    // A missing key gives the default path, while an empty text is a choice of its own and stays
    // empty. The paths that leave the media folder come after a valid one of another name, so
    // getting the default shows that the path of the previous file does not linger.
    const Case cases[] = {
        {"", "terrain/cubemap.dds"},
        {"cube_map_path = \"\"", ""},
        {"cube_map_path = \"Invalid\"", "Invalid"},
        {"cube_map_path = \"levels/yard/sky.dds\"", "levels/yard/sky.dds"},
        {"cube_map_path = \"../../etc/passwd\"", "terrain/cubemap.dds"},
        {"cube_map_path = \"/etc/passwd\"", "terrain/cubemap.dds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        load(std::string("Time = 9.0\n") + c.line + "\n");
        EXPECT_EQ(env_->getCubeMapPath(), c.path);
    }
    EXPECT_TRUE(log_.has({"\"cube_map_path\"", "leaves the media folder"}));
}

TEST_F(EnvironmentTest, BoundsOutOfOrderOpenTheWholeDayAndTheFilesTimeStands) {
    const EnvironmentSettings record = load("Sunrise = 20.0\nSunset = 7.0\nTime = 9.5\nBadWeatherFactor = 1.5\n");
    EXPECT_EQ(record.Time, 9.5f);
    // Sunrise at 20 lies after sunset at 7, so neither bound is used and the day runs from 0 to
    // 24. The file's 9.5 is then within the bounds and is kept as it is.
    EXPECT_EQ(env_->getWeatherRythm().getEarliestTime(), 0.0f);
    EXPECT_EQ(env_->getWeatherRythm().getLatestTime(), 24.0f);
    EXPECT_EQ(env_->GetTime(), 9.5f);
    EXPECT_EQ(env_->GetBadWeatherFactor(), 1.0f);
    EXPECT_EQ(env_->GetBadWeatherFactorUnscale(), 1.5f);
    EXPECT_EQ(env_->getLastLoadedWeatherSettingsPath(), "media:/weather.cfg");
}

TEST_F(EnvironmentTest, AnUnreadableOrHugeFileGivesTheDefaultsAndMovesOnlyTheTime) {
    // Bounds and hour are set apart from the defaults, to show what a failed load touches.
    // Afterwards the clock stands at 14, the lower of these bounds, so they were still in force
    // while the hour moved.
    env_->getWeatherRythm().setTimeBounds(14.0f, 18.0f);
    env_->getWeatherRythm().setSimulatedTimeOfDay(17.0f);
    const EnvironmentSettings missing = env_->loadWeatherFile("media:/none.cfg");
    EXPECT_EQ(missing.CloudHeight, EnvironmentSettings().CloudHeight);
    EXPECT_EQ(env_->getWeatherRythm().getSimulatedTimeOfDay(), 14.0f);
    EXPECT_TRUE(env_->getLastLoadedWeatherSettingsPath().empty());

    // The first line is valid and the rest are comments, so the size of one mebibyte is the sole
    // reason for the refusal.
    std::string huge = "Time = 9.0\n";
    while (huge.size() < 1024 * 1024) huge += "# filler filler filler filler filler filler filler filler\n";
    load(huge);
    EXPECT_TRUE(env_->getLastLoadedWeatherSettingsPath().empty());
    EXPECT_TRUE(log_.has({"weather.cfg", "refused"}));
}

TEST_F(EnvironmentTest, ACutFileAppliesTheKeysBeforeTheCut) {
    load("CloudHeight = 700.0\nSkyTurbidity = 3.0\nTimezone = -");
    EXPECT_EQ(env_->GetCloudHeight(), 700.0f);
    EXPECT_EQ(env_->GetTurbidity(), 3.0f);
    // The last line breaks off after the minus sign. It yields no value, so the zone is the
    // default one, while the two complete lines above it count.
    EXPECT_EQ(environment_values::time_zone, EnvironmentSettings().Timezone);
}

TEST_F(EnvironmentTest, SavingWritesTheCurrentValuesThroughTheMapping) {
    load(
        "Time = 10.0\nFreshSnowAmount = 0.6\nSkyRenderMode = 1\nBadWeatherFactor = 2.0\n"
        "SkyGradient\n{\ntw_cie_mult_ = 0.5\n}\n");
    ASSERT_TRUE(env_->saveWeatherFile("media:/saved.cfg"));
    Settings saved;
    ASSERT_TRUE(saved.loadFromString(folder_.read("media/saved.cfg")));
    EXPECT_EQ(saved.getFloat("FreshSnowAmount", 0.0f), 0.6f);
    // The file held 2.0; what is saved is the value in use, held to 1. So loading and saving does
    // not give back an identical file.
    EXPECT_EQ(saved.getFloat("BadWeatherFactor", 0.0f), 1.0f);
    EXPECT_EQ(saved.getFloat("Time", 0.0f), 10.0f);
    EXPECT_TRUE(saved.getIntMap().count("SkyRenderMode"));
    // This key is left out while the flag is off, instead of being written as false.
    EXPECT_FALSE(saved.isSet("rebuild_foliage_lighting"));
    EXPECT_EQ(saved.getString("cube_map_path", ""), "terrain/cubemap.dds");
    EXPECT_EQ(saved.getSetting("SkyGradient").getFloat("tw_cie_mult_", 0.0f), 0.5f);
    // The two names are the weather file written by load and the saved one.
    EXPECT_EQ(folder_.names("media").size(), 2u) << "no temporary file is left";

    // A name that leaves its folder is not written anywhere.
    EXPECT_FALSE(env_->saveWeatherFile("media:/../escaped.cfg"));
    EXPECT_FALSE(folder_.exists("escaped.cfg"));
    EXPECT_EQ(folder_.names("media").size(), 2u);
}

TEST_F(EnvironmentTest, TheFoliageLightingFlagIsKeptAndWrittenOnlyWhenSet) {
    load("rebuild_foliage_lighting = true\n");
    EXPECT_TRUE(env_->getRebuildFoliageLighting());
    ASSERT_TRUE(env_->saveWeatherFile("media:/saved.cfg"));
    Settings saved;
    ASSERT_TRUE(saved.loadFromString(folder_.read("media/saved.cfg")));
    EXPECT_TRUE(saved.getBool("rebuild_foliage_lighting", false));
}

}  // namespace

namespace {

// The weather fuzzer's seeds are the yard's own weather and sea files, and
// they read without a refusal.
TEST(WeatherSeeds, TheSeedsAreTheYardsFilesAndReadCleanly) {
    // The two folders are found from the source folder given at build time, so the test needs no
    // engine and no media path.
    const std::string corpus = std::string(TARVISK_TEST_SOURCE_DIR) + "/../Graphics/fuzz/corpus/weather_files_fuzzer/";
    const std::string yard = std::string(TARVISK_TEST_SOURCE_DIR) + "/../../Tarvisk/media/levels/yard/";
    for (const char* name : {"weather_clear.cfg", "weather_storm.cfg", "weather_skybox.cfg", "sea.cfg"}) {
        SCOPED_TRACE(name);
        const auto read = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        const std::string seed = read(corpus + name);
        // A file that cannot be opened reads as empty, and two missing files would compare equal
        // below.
        ASSERT_FALSE(seed.empty());
        EXPECT_EQ(seed, read(yard + name));
        LogCapture log;
        Settings file;
        ASSERT_TRUE(file.loadFromString(seed));
        EnvironmentSettings record;
        record.loadFromSettings(file);
        SimpleSkyGradient gradient;
        Settings block;
        // The block is optional: a file without a gradient is still a good seed.
        if (file.get("SkyGradient", block)) gradient.loadFromSettings(block);
        EXPECT_FALSE(log.has({"refused"}));
    }
}

}  // namespace

namespace {

TEST_F(EnvironmentTest, TheSkyModeMakesItsEntityAndRemovesTheOther) {
    env_->SetSkyRenderMode(Environment::SKY_DOME);
    ASSERT_TRUE(engine_->getEntity("SkyDome"));
    // Holding this reference keeps the first dome alive after its removal, so the dome made later
    // cannot get the same address and the last comparison means something.
    ref_ptr<AbstractEntity> dome = engine_->getEntity("SkyDome");
    env_->SetSkyRenderMode(Environment::SKY_DOME);
    EXPECT_EQ(engine_->getEntity("SkyDome").get(), dome.get()) << "an existing dome stays";
    env_->SetSkyRenderMode(Environment::SKY_BOX);
    EXPECT_FALSE(engine_->getEntity("SkyDome"));
    EXPECT_EQ(env_->GetSkyRenderMode(), Environment::SKY_BOX);
    env_->SetSkyRenderMode(Environment::SKY_DOME);
    EXPECT_TRUE(engine_->getEntity("SkyDome"));
    EXPECT_NE(engine_->getEntity("SkyDome").get(), dome.get());
}

}  // namespace

namespace {

TEST_F(EnvironmentTest, ASkyBoxFileMakesTheBoxBeforeItsBlockAndItsSunLights) {
    // The box has to be made when the mode is read, before its block is applied; otherwise 0.4
    // would have nowhere to go.
    load("SkyRenderMode = 0\nSkyBox\n{\nsun_theta_ = 0.5\nfog_density_ = 0.4\n}\n");
    ref_ptr<Sky::SkyBox> box = engine_->getEntityAs<Sky::SkyBox>("SkyBox");
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->getFogDensity(), 0.4f);
    EXPECT_FALSE(engine_->getEntity("SkyDome"));
    giveCamera();
    box->UpdateFromCamera(nullptr);
    // The environment copies the sun's direction from the box in its update, so the box is updated
    // first.
    env_->Update(false);
    EXPECT_TRUE(env_->GetSunLightDirectionDynamic().compare(box->getSunDirection()));
    EXPECT_TRUE(env_->GetSunLightDirectionStatic().compare(box->getSunDirection()));
    ASSERT_TRUE(env_->saveWeatherFile("media:/saved.cfg"));
    Settings saved;
    ASSERT_TRUE(saved.loadFromString(folder_.read("media/saved.cfg")));
    EXPECT_FLOAT_EQ(saved.getSetting("SkyBox").getFloat("fog_density_", 0.0f), 0.4f);

    // In dome mode the block is not read.
    load("SkyRenderMode = 1\nSkyBox\n{\nfog_density_ = 0.9\n}\n");
    // Changing back to the dome also takes away the box that the first file made.
    EXPECT_FALSE(engine_->getEntity("SkyBox"));
}

TEST_F(EnvironmentTest, UnderASkyBoxTheClockLeavesTheBoxsSunLighting) {
    load("SkyRenderMode = 0\nTime = 10.0\nSkyBox\n{\nsun_theta_ = 1.25\nsun_phi_ = 4.6486\n}\n");
    ref_ptr<Sky::SkyBox> box = engine_->getEntityAs<Sky::SkyBox>("SkyBox");
    ASSERT_TRUE(box);
    // The box's sun stands from the load, before any frame.
    const Point3D expected(std::cos(4.6486f) * std::sin(1.25f), std::cos(1.25f), std::sin(4.6486f) * std::sin(1.25f));
    EXPECT_NEAR(box->getSunDirection().x, -expected.x, 1e-5f);
    EXPECT_NEAR(box->getSunDirection().y, -expected.y, 1e-5f);
    EXPECT_NEAR(box->getSunDirection().z, -expected.z, 1e-5f);
    giveCamera();
    for (const float hours : {10.0f, 15.0f, 19.5f}) {
        // By the clock alone the sun would stand somewhere else at each of these hours; angles,
        // position and both light directions must stay with the box.
        env_->getWeatherRythm().setSimulatedTimeOfDay(hours);
        env_->Update(true);
        EXPECT_TRUE(env_->GetSunLightDirectionDynamic().compare(box->getSunDirection())) << hours;
        EXPECT_TRUE(env_->GetSunLightDirectionStatic().compare(box->getSunDirection())) << hours;
        Point3D to = env_->GetSunPositionDynamic();
        // The position's distance is of no interest here, so it is brought to length 1 before the
        // directions are compared.
        to.normalize();
        EXPECT_NEAR(to.dot(expected), 1.0f, 1e-5f) << hours;
        float theta = 0.0f, phi = 0.0f;
        env_->GetSunAngles(theta, phi);
        EXPECT_EQ(theta, 1.25f) << hours;
        EXPECT_EQ(phi, 4.6486f) << hours;
    }
}

TEST_F(EnvironmentTest, TheWeathersCloudsQueueAShadowJobLookingDownThatWithoutATargetDoesNothing) {
    load("SkyRenderMode = 1\n");
    ref_ptr<CloudEntity> clouds = engine_->getEntityAs<CloudEntity>("CloudEntity");
    ASSERT_TRUE(clouds);
    Scene3D* scene = engine_->getGraphicsEngine()->getScene3D();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ASSERT_TRUE(scene && renderer && renderer->getProjectionMatrix() && renderer->getCameraMatrix());
    // A copy, because the pointer leads to the matrix that the job's setup changes for a while.
    const matrix_t projection = *renderer->getProjectionMatrix();
    // Counted beforehand, since the engine may have queued jobs of its own; the new job is then
    // the last one in the list.
    const size_t queued = scene->getQueuedJobCount(Scene3D::RJS_DEFAULT);

    clouds->InitializeCloudEntityhadowRenderJob();
    ASSERT_EQ(scene->getQueuedJobCount(Scene3D::RJS_DEFAULT), queued + 1);
    SceneRenderJob* job = scene->getQueuedJobs(Scene3D::RJS_DEFAULT).back();
    EXPECT_EQ(job->kind_, SceneRenderJob::KIND_CUSTOM);
    EXPECT_FALSE(job->target_);
    EXPECT_FALSE(clouds->GetCloudEntityhadows());
    // From 6500 above the origin, straight down, over 8192 each way, from 1 to 10000 deep.
    EXPECT_TRUE(job->camera_matrix_.getTrans().compare(Point3D(0.0f, 6500.0f, 0.0f)));
    // The forward axis of this matrix points against the view, so up here means that the camera
    // looks down.
    EXPECT_TRUE(job->camera_matrix_.getForward().compare(Point3D(0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(job->camera_matrix_.getUpward().compare(Point3D(-1.0f, 0.0f, 0.0f)));
    // 8192 is half the width: a point 8192 from the axis lands at 1, the edge of the picture.
    EXPECT_NEAR(job->projection_(0, 0), 1.0f / 8192.0f, 1e-9f);
    EXPECT_NEAR(job->projection_(1, 1), 1.0f / 8192.0f, 1e-9f);
    // The depth z becomes z * (2, 2) + (3, 2): the near plane at 1 must give 0 and the far plane
    // at 10000 must give 1.
    EXPECT_NEAR(1.0f * job->projection_(2, 2) + job->projection_(3, 2), 0.0f, 1e-6f);
    EXPECT_NEAR(10000.0f * job->projection_(2, 2) + job->projection_(3, 2), 1.0f, 1e-5f);
    // The renderer's own projection is given back.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ((*renderer->getProjectionMatrix())(r, c), projection(r, c));

    // Without a target the job leaves the renderer as it was.
    const matrix_t camera = *renderer->getCameraMatrix();
    // The job is run by hand to show that its missing target ends it before it touches camera or
    // projection.
    job->execute(renderer);
    EXPECT_TRUE(renderer->getCameraMatrix()->getTrans().compare(camera.getTrans()));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ((*renderer->getProjectionMatrix())(r, c), projection(r, c));
}

TEST_F(EnvironmentTest, TheSkySeaAndCloudEntitiesAreMadeByTheirTypeNames) {
    for (const char* type : {"SkyBox", "SkyDome", "CloudEntity", "SeaWaterLevel"}) {
        SCOPED_TRACE(type);
        // The entities are asked for by type name and not through their classes, the way they are
        // made from data; the second argument becomes the entity's name.
        ref_ptr<AbstractEntity> entity(EntityFactory::getInstance()->createEntity(type, type, ""));
        ASSERT_TRUE(entity);
        EXPECT_STREQ(entity->GetType(), type);
        EXPECT_EQ(entity->getName(), type);
    }
}

TEST_F(EnvironmentTest, UnderTheSkyBoxModeWithoutABoxTheFramesKeepTheLastSun) {
    // Choosing the mode makes a box. Taking that box away by hand leaves the mode without the
    // entity it reads its sun from.
    env_->SetSkyRenderMode(Environment::SKY_BOX);
    ASSERT_TRUE(engine_->removeEntity("SkyBox"));
    ASSERT_FALSE(Sky::SkyBox::current());
    // This vector has length 1 (0.36 + 0.64), so bringing it to unit length could hardly move it.
    // The comparison below allows no difference at all, and the two hours would give different
    // suns if the clock were used.
    const Point3D sun(0.0f, -0.6f, 0.8f);
    env_->SetSunLightDirectionDynamic(sun);
    env_->SetSunLightDirectionStatic(sun);
    giveCamera();
    for (const float hours : {9.0f, 16.0f}) {
        env_->getWeatherRythm().setSimulatedTimeOfDay(hours);
        env_->Update(true);
        expectColour(env_->GetSunLightDirectionDynamic(), sun, 0.0f);
        expectColour(env_->GetSunLightDirectionStatic(), sun, 0.0f);
    }
}

}  // namespace

// A level's weather (here a stormy red sky at dusk far south) is undone by the level's end: the sky's colours,
// the dome's, the light, the clock's bounds and the globals the techniques read are those of before; a weather
// that swapped the dome for a box gets the dome back.
TEST_F(EnvironmentTest, TheEndOfALevelsWeatherPutsBackTheSkyOfBefore) {
    // A dome is needed whose colours can be compared; the update after it fills them in before
    // they are copied.
    engine_->addEntityIfMissing<Sky::SkyDome>("SkyDome");
    giveCamera();
    env_->Update(true);
    ASSERT_NE(Sky::SkyDome::current(), nullptr);
    const std::vector<Point3D> domeBefore = Sky::SkyDome::current()->getColours();
    const RGB_float skyBefore = env_->GetSkyColor(1.2f, 0.5f);
    const float latitudeBefore = environment_values::latitude;
    const float earliestBefore = env_->getWeatherRythm().getEarliestTime();

    // The snapshot must be taken before the level's weather is loaded, since it holds what the end
    // brings back.
    env_->beginLevelWeather();
    EXPECT_TRUE(env_->holdsLevelSnapshot());
    load(
        "Sunrise = 6.0\nSunset = 9.0\nTime = 8.9\nAnchorage_Latitude = -70.0\nBadWeatherFactor = 0.9\n"
        "cube_map_path = \"Invalid\"\nSkyGradient\n{\n    tw_sky_base_col_ = (0.9, 0.1, 0.1)\n}\n");
    env_->Update(true);
    // Shows that the level did change the sky and the dome; without that, the comparisons after
    // the end would pass even if nothing had been restored.
    ASSERT_NE(env_->GetSkyColor(1.2f, 0.5f).r, skyBefore.r) << "the level's weather changes the sky";
    ASSERT_NE(Sky::SkyDome::current(), nullptr);
    ASSERT_NE(Sky::SkyDome::current()->getColours()[0].x, domeBefore[0].x) << "and the dome's colours";
    // A second level load before any unload keeps the first snapshot.
    env_->beginLevelWeather();

    // Gives back the first snapshot. Had the second begin taken a new one, the level's red sky
    // would come back here. The snapshot is used up by this call.
    env_->endLevelWeather();
    EXPECT_FALSE(env_->holdsLevelSnapshot());
    // The dome shows the sky of before at once, with no update of the lighting (the front end asks for none).
    const std::vector<Point3D>& domeAfter = Sky::SkyDome::current()->getColours();
    ASSERT_EQ(domeAfter.size(), domeBefore.size());
    for (size_t i = 0; i < domeAfter.size(); ++i) {
        EXPECT_NEAR(domeAfter[i].x, domeBefore[i].x, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(domeAfter[i].y, domeBefore[i].y, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(domeAfter[i].z, domeBefore[i].z, 1e-5f) << "vertex " << i;
    }
    // A full update works the sky out anew from the restored settings, so colours copied back over
    // wrong settings would be found out here.
    env_->Update(true);
    const RGB_float skyAfter = env_->GetSkyColor(1.2f, 0.5f);
    EXPECT_FLOAT_EQ(skyAfter.r, skyBefore.r);
    EXPECT_FLOAT_EQ(skyAfter.g, skyBefore.g);
    EXPECT_FLOAT_EQ(skyAfter.b, skyBefore.b);
    EXPECT_EQ(environment_values::latitude, latitudeBefore);
    EXPECT_EQ(env_->getBadWeatherFactor(), 0.0f);
    EXPECT_EQ(env_->getWeatherRythm().getEarliestTime(), earliestBefore);

    // A box sky's level gives the dome back at its end.
    const Environment::ESkyRenderMode modeBefore = env_->GetSkyRenderMode();
    // A fresh snapshot is needed, as the one before was given up at the first end.
    env_->beginLevelWeather();
    load("SkyRenderMode = 0\n");
    ASSERT_EQ(env_->GetSkyRenderMode(), Environment::SKY_BOX);
    env_->endLevelWeather();
    EXPECT_EQ(env_->GetSkyRenderMode(), modeBefore);
    EXPECT_TRUE(engine_->getEntity("SkyDome"));

    // Without a kept snapshot the end changes nothing.
    load("BadWeatherFactor = 0.5\n");
    env_->endLevelWeather();
    // The loaded 0.5 stays: with no snapshot held, the weather just loaded is not touched.
    EXPECT_EQ(env_->getBadWeatherFactor(), 0.5f);
}
