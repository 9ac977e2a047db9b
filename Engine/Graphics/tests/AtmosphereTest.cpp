// The atmosphere's sun colour and night values for the sun overhead, at 60
// degrees, on the horizon and below it, and the environment that drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/Atmosphere.h"

namespace {

// Feeds sun zenith angles in radians to an Atmosphere and compares the colour and night values it
// reports with expected ones. The usual path is to set the turbidity, call update, then read the
// getters, since nothing is computed before update. Expected values come from two sides: a short
// table of rows, and the formulas worked again in long double over a grid of angles. The last two
// tests run the same getters through Environment, which is itself an Atmosphere and supplies the
// zenith from its own sun angles.
struct SunCase {
    const char* name;
    float zenith;
    float turbidity;
    float red, green, blue;
    // Absolute tolerance for the three channels; zero selects five percent of each expected value
    // instead.
    float tolerance;
    float nightScale, nightFactor;
};

const float kHalfPi = 1.5707964f;

// The last row is 0.1 radians below the horizon: the scale is 1 / (75 * 0.1 + 1) = 1 / 8.5 and the
// factor is 5 * 0.1 = 0.5.
const SunCase kCases[] = {
    {"overhead", 0.0f, 3.2f, 0.7958f, 0.7427f, 0.6381f, 2e-4f, 1.0f, 0.0f},
    {"overhead in clear air", 0.0f, 2.0f, 0.8766f, 0.8331f, 0.7380f, 2e-4f, 1.0f, 0.0f},
    {"sixty degrees", 60.0f * 3.14159265f / 180.0f, 3.2f, 0.6342f, 0.5527f, 0.4083f, 2e-4f, 1.0f, 0.0f},
    {"on the horizon", kHalfPi, 3.2f, 2.4e-4f, 1.9e-5f, 7.4e-8f, 0.0f, 1.0f, 0.0f},
    {"below the horizon", kHalfPi + 0.1f, 3.2f, 2.4e-4f / 8.5f, 1.9e-5f / 8.5f, 7.4e-8f / 8.5f, 0.0f, 1.0f / 8.5f,
     0.5f},
};

TEST(Atmosphere, FiveSunPositions) {
    for (const SunCase& k : kCases) {
        SCOPED_TRACE(k.name);
        Atmosphere a;
        const uint32_t index = Atmosphere::kTurbidityParameter;
        a.setParameter(index, k.turbidity);
        a.update(k.zenith);
        const float* c = a.getSunColour();
        // The deep colours are checked to their two given digits.
        const float tr = k.tolerance > 0.0f ? k.tolerance : k.red * 0.05f;
        const float tg = k.tolerance > 0.0f ? k.tolerance : k.green * 0.05f;
        // Blue on the horizon is 7.4e-8, so a fixed 2e-4 would accept plain black; five percent
        // allows only 3.7e-9.
        const float tb = k.tolerance > 0.0f ? k.tolerance : k.blue * 0.05f;
        EXPECT_NEAR(c[0], k.red, tr);
        EXPECT_NEAR(c[1], k.green, tg);
        EXPECT_NEAR(c[2], k.blue, tb);
        EXPECT_NEAR(a.getNightScale(), k.nightScale, 1e-5f);
        EXPECT_NEAR(a.getNightFactor(), k.nightFactor, 1e-5f);
    }
}

// The sun colour after the air's extinction written again in long double: air mass, aerosol and Rayleigh
// extinction at the three wavelengths, darkened by the night scale once the sun is below the horizon.
TEST(Atmosphere, TheSunColourFollowsTheExtinctionFormulasInLongDouble) {
    const long double pi = 3.14159265358979323846L;
    const long double wavelengths[3] = {0.65L, 0.57L, 0.475L};
    for (const float turbidity : {1.5f, 2.0f, 3.2f, 5.0f, 8.0f}) {
        // The steps run to 1.85 radians; step 31 (1.55) is the last above the horizon and step 32
        // (1.6) the first below it.
        for (int step = 0; step <= 37; ++step) {
            const float zenith = 0.05f * static_cast<float>(step);
            SCOPED_TRACE(testing::Message() << "turbidity " << turbidity << ", zenith " << zenith);
            Atmosphere a;
            a.setParameter(Atmosphere::kTurbidityParameter, turbidity);
            a.update(zenith);
            const long double below = std::max(0.0L, static_cast<long double>(zenith) - kHalfPi);
            const long double nightScale = 1.0L / (75.0L * below + 1.0L);
            // The angle is held at the horizon. Without that, 1.85 radians (106 degrees) would
            // make the base of the power below negative and the result not a number.
            const long double lying = zenith - below;
            // Air mass is about 1 overhead and about 36.5 on the horizon.
            const long double airMass =
                1.0L / (std::cos(lying) + 0.15L * std::pow(93.885L - lying * 180.0L / pi, -1.253L));
            const long double beta = 0.0460836582205L * turbidity - 0.04586025928522L;
            for (int i = 0; i < 3; ++i) {
                const long double l = wavelengths[i];
                const long double through = std::exp(-airMass * beta * std::pow(l, -1.3L)) *
                                            std::exp(-0.008735L * airMass * std::pow(l, -4.08L));
                EXPECT_NEAR(a.getSunColour()[i], static_cast<double>(through * nightScale), 1e-5) << i;
            }
            EXPECT_NEAR(a.getNightScale(), static_cast<double>(nightScale), 1e-6);
            // The factor is not capped at 1: at 1.85 radians it is about 1.4.
            EXPECT_NEAR(a.getNightFactor(), static_cast<double>(5.0L * below), 1e-6);
        }
    }
}

TEST(Atmosphere, BelowTheHorizonIsTheHorizonColourTimesTheNightScale) {
    Atmosphere horizon, below;
    horizon.update(kHalfPi);
    below.update(kHalfPi + 0.1f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(below.getSunColour()[i], horizon.getSunColour()[i] * below.getNightScale(),
                    horizon.getSunColour()[i] * 1e-4f);
    }
}

// No update runs here, so these are the constructor's values. Index 6 must read back as 0, not as
// the 9 just offered.
TEST(Atmosphere, StartsBlackAtFullDayAndRefusesUnknownParameters) {
    Atmosphere a;
    EXPECT_FLOAT_EQ(a.getSunColour()[0], 0.0f);
    EXPECT_FLOAT_EQ(a.getNightScale(), 1.0f);
    EXPECT_FLOAT_EQ(a.getNightFactor(), 0.0f);
    EXPECT_FLOAT_EQ(a.getParameter(4), 3.2f);
    const uint32_t bad = 6;
    a.setParameter(bad, 9.0f);
    EXPECT_FLOAT_EQ(a.getParameter(6), 0.0f);
}

TEST(Atmosphere, NotANumberGivesBlackSunlightButKeepsTheNightValues) {
    Atmosphere a;
    // A valid update comes first so that the black found later is the result of the second update
    // and not the starting state.
    a.update(0.0f);
    const uint32_t index = 4;
    a.setParameter(index, std::nanf(""));
    a.update(kHalfPi + 0.2f);
    EXPECT_FLOAT_EQ(a.getSunColour()[0], 0.0f);
    EXPECT_FLOAT_EQ(a.getSunColour()[2], 0.0f);
    EXPECT_NEAR(a.getNightFactor(), 1.0f, 1e-5f);
}

TEST(Environment, IsItsAtmosphereAndReadsItsOwnSunAngles) {
    Environment env;
    EXPECT_EQ(Environment::Instance(), &env);
    EXPECT_EQ(env.getAtmosphere(), static_cast<Atmosphere*>(&env));
    env.SetSunAngles(0.0f, 1.0f);
    // Starting from -1 shows that the getter really writes both values.
    float zenith = -1.0f, azimuth = -1.0f;
    env.GetSunAngles(zenith, azimuth);
    EXPECT_FLOAT_EQ(zenith, 0.0f);
    EXPECT_FLOAT_EQ(azimuth, 1.0f);
    env.update();
    // This is the overhead row of the table, reached with the default turbidity of 3.2.
    EXPECT_NEAR(env.getSunColour()[0], 0.7958f, 2e-4f);
}

// The colour stays black because no sun position is applied, and a night scale of 1 leaves the
// three colours passed in unchanged.
TEST(Environment, WithoutAViewportCameraTheAtmosphereKeepsItsValues) {
    Environment env;
    env.SetTurbidity(2.5f);
    env.UpdateLightCondition();
    EXPECT_FLOAT_EQ(env.getParameter(4), 2.5f);
    EXPECT_FLOAT_EQ(env.getNightScale(), 1.0f);
    EXPECT_FLOAT_EQ(env.getSunColour()[1], 0.0f);
    float r = 1.0f, g = 2.0f, b = 3.0f;
    env.ApplyNightScale(r, g, b);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 2.0f);
    EXPECT_FLOAT_EQ(b, 3.0f);
}

}  // namespace
