/*
 * Computes how much red, green and blue sunlight survives the path through the air, then dims it
 * once the sun is below the horizon. update() takes the zenith angle from the environment and
 * hands it to the overload that does the work. A changed parameter shows in the colour only after
 * the next update, and of the six only the turbidity is read here.
 */
#include "Graphics/gfx/Atmosphere.h"

#include <cmath>

#include "Kernel/Log.h"
#include "Graphics/environment/Environment.h"

namespace {

constexpr float kAtmosphereHalfPi = 1.5707964f;
// How quickly the light fades as the sun sinks below the horizon.
constexpr float kNightFactorPerRadian = 5.0f;
// Together with the factor above, 0.1 radians below the horizon gives a night factor of 0.5 and a
// scale of 1 / 8.5, about 0.12.
constexpr float kNightScaleSlope = 15.0f;
constexpr double kInversePi = 0.31830987732601135;
// Kasten's relative optical air mass.
constexpr double kAirMassScale = 0.15;
// Lies above 90, so the base of the power stays positive down to the horizon, where the air mass
// reaches about 36.5 against 1 overhead.
constexpr double kAirMassOffsetDegrees = 93.885;
constexpr double kAirMassExponent = -1.253;
// The Angstrom turbidity coefficient as a line in the turbidity.
constexpr double kBetaSlope = 0.0460836582205;
constexpr double kBetaOffset = 0.04586025928522;
constexpr double kAerosolExponent = -1.3;
constexpr double kRayleighScale = 0.008735;
constexpr double kRayleighExponent = -4.08;
// Red, green and blue, in micrometres.
constexpr double kWavelengths[3] = {0.65, 0.57, 0.475};

}  // namespace

Atmosphere::Atmosphere() { parameters_[kTurbidityParameter] = kDefaultTurbidity; }

void Atmosphere::setParameter(const uint32_t& index, float value) {
    if (index >= kNumParameters) {
        LOG_ERROR(Log::NO_NAME, "atmosphere parameter " + std::to_string(index) + " does not exist");
        return;
    }
    parameters_[index] = value;
}

void Atmosphere::update() {
    Environment* environment = Environment::pInstance_;
    // Without an environment the results of the last update stay.
    if (!environment) return;
    float zenith = 0.0f, azimuth = 0.0f;
    environment->GetSunAngles(zenith, azimuth);
    update(zenith);
}

void Atmosphere::update(float zenith) {
    const double turbidity = parameters_[kTurbidityParameter];
    const double theta = zenith;
    float below = zenith - kAtmosphereHalfPi;
    // The negated test also turns NaN into 0.
    if (!(below > 0.0f)) below = 0.0f;
    night_factor_ = kNightFactorPerRadian * below;
    night_scale_ = 1.0f / (kNightScaleSlope * night_factor_ + 1.0f);

    // Holds the angle at the horizon for a sunken sun, as the air mass formula does not reach
    // below it; the night scale does the dimming from there.
    const double clamped = theta - below;
    const double degrees = clamped * kInversePi * 180.0;
    const double airMass =
        1.0 / (std::cos(clamped) + kAirMassScale * std::pow(kAirMassOffsetDegrees - degrees, kAirMassExponent));
    const double beta = kBetaSlope * turbidity - kBetaOffset;
    double t[3];
    for (int c = 0; c < 3; ++c) {
        const double lambda = kWavelengths[c];
        // Haze and Rayleigh losses multiply. Short waves lose more: at the horizon the Rayleigh
        // part leaves about 0.16 of red but 0.001 of blue, which reddens a low sun.
        t[c] = std::exp(-airMass * beta * std::pow(lambda, kAerosolExponent)) *
               std::exp(-kRayleighScale * airMass * std::pow(lambda, kRayleighExponent));
    }
    // A NaN angle or turbidity ends as black instead of reaching the colour; the night values are
    // already written by then.
    if (std::isnan(t[0]) || std::isnan(t[1]) || std::isnan(t[2])) {
        sun_colour_[0] = sun_colour_[1] = sun_colour_[2] = 0.0f;
        return;
    }
    for (int c = 0; c < 3; ++c) sun_colour_[c] = static_cast<float>(t[c]) * night_scale_;
}
