/*
 * One static table pairs each settings key with a pointer to the member it fills, and loading and
 * saving both walk it, so they cover the same keys. `getSkyColor` computes the sky from the
 * current members on each call and caches nothing, so a setter or a load takes effect at the next
 * call.
 */
#include "Graphics/environment/SimpleSkyGradient.h"

#include <cmath>

#include "FileIO/Settings.h"
#include "Graphics/environment/SettingsKeys.h"

namespace {
constexpr float kSimpleSkyGradientHalfPi = 1.5707964f;
constexpr float kSimpleSkyGradientRadiansPerDegree = 0.017453292f;

// The share of a band at elevation e for a band reaching range degrees
// above the horizon; a band of no height is absent.
float bandShare(float rangeDegrees, float power, float elevation) {
    const float range = rangeDegrees * kSimpleSkyGradientRadiansPerDegree;
    // Written as a negation so that a NaN range also ends here, as does zero, which would divide
    // by zero below.
    if (!(range > 0.0f)) return 0.0f;
    // Clamped at zero because `pow` of a negative base with a fractional power is NaN. With range
    // 10 and power 1, elevation 0 degrees gives 1, 5 degrees gives 0.5, and 10 or more gives 0.
    const float below = std::max(range - elevation, 0.0f);
    return std::pow(below / range, power);
}
}  // namespace

// Exactly one of the two member pointers is set in a row: the loops test `number` and otherwise
// use `colour` without a check.
struct SimpleSkyGradient::Field {
    const char* key;
    float SimpleSkyGradient::*number;
    Point3D SimpleSkyGradient::*colour;
};

const SimpleSkyGradient::Field* SimpleSkyGradient::fields(int& count) {
    using G = SimpleSkyGradient;
    // Static, so the returned pointer stays valid after the call. A renamed key is no longer found
    // in files saved under the old one.
    static const Field table[] = {
        {"tw_cie_pow_", &G::cie_pow_, nullptr},
        {"tw_cie_mult_", &G::cie_mult_, nullptr},
        {"tw_dust_col_", nullptr, &G::dust_col_},
        {"tw_dust_col_mult_", &G::dust_col_mult_, nullptr},
        {"tw_dust_col_range_", &G::dust_col_range_, nullptr},
        {"tw_dust_col_pow_", &G::dust_col_pow_, nullptr},
        {"tw_sky_grad_col_", nullptr, &G::sky_grad_col_},
        {"tw_sky_grad_col_mult_", &G::sky_grad_col_mult_, nullptr},
        {"tw_sky_grad_col_range_", &G::sky_grad_col_range_, nullptr},
        {"tw_sky_grad_col_pow_", &G::sky_grad_col_pow_, nullptr},
        {"tw_sky_base_col_", nullptr, &G::sky_base_col_},
        {"tw_sky_base_col_mult_", &G::sky_base_col_mult_, nullptr},
        {"tw_sun_col_", nullptr, &G::sun_col_},
        {"tw_sun_col_mult_", &G::sun_col_mult_, nullptr},
        {"tw_sun_flare_col_", nullptr, &G::sun_flare_col_},
        {"tw_sun_flare_col_mult_", &G::sun_flare_col_mult_, nullptr},
        {"tw_ambient_col_", nullptr, &G::ambient_col_},
        {"tw_ambient_col_mult_", &G::ambient_col_mult_, nullptr},
        {"tw_ambient_col_tint_", nullptr, &G::ambient_col_tint_},
        {"tw_camera_light_col_", nullptr, &G::camera_light_col_},
        {"tw_camera_light_col_mult_", &G::camera_light_col_mult_, nullptr},
        {"tw_diffuse_bright_col_", nullptr, &G::diffuse_bright_col_},
        {"tw_diffuse_bright_col_mult_", &G::diffuse_bright_col_mult_, nullptr},
        {"tw_ambient_col_side_", nullptr, &G::ambient_col_side_},
        {"tw_ambient_col_side_mult_", &G::ambient_col_side_mult_, nullptr},
    };
    count = static_cast<int>(sizeof(table) / sizeof(table[0]));
    return table;
}

// Loads over the present values, not the defaults: a second file keeps what the first set for keys
// it lacks.
void SimpleSkyGradient::loadFromSettings(const Settings& settings) {
    int count = 0;
    const Field* table = fields(count);
    for (int i = 0; i < count; ++i) {
        if (table[i].number) {
            settings_keys::readFloat(settings, table[i].key, this->*table[i].number);
        } else {
            settings_keys::readPoint(settings, table[i].key, this->*table[i].colour);
        }
    }
}

void SimpleSkyGradient::saveToSettings(Settings& settings) const {
    int count = 0;
    const Field* table = fields(count);
    for (int i = 0; i < count; ++i) {
        if (table[i].number) {
            settings.set(table[i].key, this->*table[i].number);
        } else {
            settings.set(table[i].key, this->*table[i].colour);
        }
    }
}

void SimpleSkyGradient::getSkyColor(Point3D& result, const Point3D&, float theta, float) const {
    // Theta counts from the zenith, so 0 becomes a quarter turn and the horizon becomes 0.
    const float elevation = kSimpleSkyGradientHalfPi - theta;
    const Point3D haze = dust_col_ * dust_col_mult_;
    const float hazeShare = bandShare(dust_col_range_, dust_col_pow_, elevation);
    const Point3D gradient = sky_grad_col_ * sky_grad_col_mult_;
    const float gradientShare = bandShare(sky_grad_col_range_, sky_grad_col_pow_, elevation);
    // The gradient is added to the base colour, while the haze below replaces the sum by its
    // share.
    const Point3D sky = gradient * gradientShare + sky_base_col_ * sky_base_col_mult_;
    const Point3D mixed = (haze - sky) * hazeShare + sky;
    // The power comes before the multiplier. With the defaults, red at the horizon is all haze,
    // 1.0 * 1.2 = 1.2; squared that is 1.44, and times 0.35 it gives 0.504.
    result = Point3D(std::pow(mixed.x, cie_pow_), std::pow(mixed.y, cie_pow_), std::pow(mixed.z, cie_pow_)) * cie_mult_;
}
