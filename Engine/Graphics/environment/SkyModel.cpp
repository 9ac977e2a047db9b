/*
 * Computes sky colour for a view direction with the Perez sky formula, using turbidity (haziness)
 * and the sun's angles. skyValues does the main work, giving chromaticity x, y and a luminance;
 * getSkyColor turns these into RGB through an exposure curve, while getSkyChromaticity hands them
 * out directly. setTurbidity and setSunAngles must run first, since they also fill derived
 * members. The rest holds colour conversions and a gradient sampler that need no sky state.
 */
#include "Graphics/environment/SkyModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSkyModelPi = 3.14159265358979f;

// Rows: A to E; each coefficient is slope * T + offset.
const float kLuminanceLine[5][2] = {
    {0.17872f, -1.46303f}, {-0.35540f, 0.42749f}, {-0.02266f, 5.32505f}, {0.12064f, -2.57705f}, {-0.06696f, 0.37027f}};
const float kXLine[5][2] = {{-0.01925f, -0.25922f},
                            {-0.06651f, 0.00081f},
                            {-0.00041f, 0.21247f},
                            {-0.06409f, -0.89887f},
                            {-0.00325f, 0.04517f}};
const float kYLine[5][2] = {{-0.01669f, -0.26078f},
                            {-0.09495f, 0.00921f},
                            {-0.00792f, 0.21023f},
                            {-0.04405f, -1.65369f},
                            {-0.01092f, 0.05291f}};
// Rows go with turbidity squared, turbidity and 1; columns with the sun angle cubed, squared, to
// the first power and 1.
const float kZenithX[3][4] = {{0.00166f, -0.00375f, 0.00209f, 0.0f},
                              {-0.02903f, 0.06377f, -0.03202f, 0.00394f},
                              {0.11693f, -0.21196f, 0.06052f, 0.25886f}};
const float kZenithY[3][4] = {{0.00275f, -0.00610f, 0.00317f, 0.0f},
                              {-0.04214f, 0.08970f, -0.04153f, 0.00516f},
                              {0.15346f, -0.26756f, 0.06670f, 0.26688f}};

// Fits the five Perez coefficients to the turbidity: at 2 the first luminance one is 0.17872 * 2 -
// 1.46303 = -1.10559.
void coefficients(const float line[5][2], float t, float out[5]) {
    for (int i = 0; i < 5; ++i) out[i] = line[i][0] * t + line[i][1];
}

void multiply(const float m[9], const float in[3], float out[3]) {
    // All inputs are read before any output is written, so in and out may be the same array.
    const float a = in[0], b = in[1], c = in[2];
    out[0] = m[0] * a + m[1] * b + m[2] * c;
    out[1] = m[3] * a + m[4] * b + m[5] * c;
    out[2] = m[6] * a + m[7] * b + m[8] * c;
}

}  // namespace

// Set turbidity through here: assigning the member directly would leave its square stale.
void SkyModel::setTurbidity(float t) {
    turbidity = t;
    turbidity_squared = t * t;
}

// Splits theta at kLimitTheta. The zenith terms use the limited part, and the excess, which is 0
// up to the limit, feeds the chromaticity shift.
void SkyModel::setSunAngles(float theta, float phi) {
    sun_theta = theta;
    sun_phi = phi;
    limited_theta = std::min(theta, kLimitTheta);
    theta_excess = theta - limited_theta;
}

// The first factor depends on the view's angle from the zenith, the second on its angle gamma from
// the sun. The result is only relative; skyValues divides it by a reference value.
float SkyModel::perez(float theta, float gamma, const float c[5]) {
    const float cosGamma = std::cos(gamma);
    return (1.0f + c[0] * std::exp(c[1] / std::cos(theta))) *
           (1.0f + c[2] * std::exp(c[3] * gamma) + c[4] * cosGamma * cosGamma);
}

float SkyModel::zenithValue(float t, float theta, const float m[3][4]) {
    const float powers[4] = {theta * theta * theta, theta * theta, theta, 1.0f};
    const float weights[3] = {t * t, t, 1.0f};
    float sum = 0.0f;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) sum += weights[row] * m[row][col] * powers[col];
    }
    return sum;
}

void SkyModel::skyValues(float theta, float phi, float& x, float& y, float& luminance) const {
    const float t = turbidity;
    const float cosGamma =
        std::sin(sun_theta) * std::sin(theta) * std::cos(sun_phi - phi) + std::cos(sun_theta) * std::cos(theta);
    // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN; such values
    // map to 0 and pi.
    const float gamma = cosGamma > 1.0f ? 0.0f : cosGamma < -1.0f ? kSkyModelPi : std::acos(cosGamma);

    float cy[5], cx[5], cyy[5];
    coefficients(kLuminanceLine, t, cy);
    coefficients(kXLine, t, cx);
    coefficients(kYLine, t, cyy);

    // With the sun at the horizon chi is 0 and the tangent term vanishes: turbidity 3 then leaves
    // -0.6465 + 2.4192, about 1.77. Below the horizon chi turns negative, and fabs keeps the
    // luminance from following it.
    const float chi = (4.0f / 9.0f - t / 120.0f) * (kSkyModelPi - 2.0f * sun_theta);
    const float zenithLuminance = std::fabs((4.0453f * t - 4.9710f) * std::tan(chi) - 0.2155f * t + 2.4192f);
    const float zenithX = zenithValue(t, limited_theta, kZenithX);
    const float zenithY = zenithValue(t, limited_theta, kZenithY);

    // Dividing by the value straight up ties the curve to the zenith: for theta 0 and gamma equal
    // to limited_theta the ratio is 1, leaving the zenith luminance itself.
    luminance = zenithLuminance * perez(theta, gamma, cy) / perez(0.0f, limited_theta, cy);
    x = zenithX * perez(theta, gamma, cx) / perez(0.0f, limited_theta, cx);
    y = zenithY * perez(theta, gamma, cyy) / perez(0.0f, limited_theta, cyy);
}

void SkyModel::getSkyColor(float theta, float phi, float exposure, float rgb[3]) const {
    float x, y, luminance;
    skyValues(theta, phi, x, y, luminance);
    // Squeezes luminance into the range from 0 to 1: a luminance equal to the exposure gives about
    // 0.63, and brighter skies approach 1 without a hard cut. The chromaticity is kept, as X and Z
    // are rebuilt from the exposed value.
    const float exposed = 1.0f - std::exp(-luminance / exposure);
    const float xyz[3] = {x / y * exposed, exposed, (1.0f - x - y) / y * exposed};
    multiply(SkyColor::kXyzToRgb, xyz, rgb);
}

void SkyModel::getSkyChromaticity(float theta, float phi, float& x, float& y, float& luminance) const {
    skyValues(theta, phi, x, y, luminance);
    // Raises x once the sun passes the limit: an excess of 0.1 multiplies it by 1.02. getSkyColor
    // does not apply this shift.
    x *= 1.0f + 0.2f * theta_excess;
}

namespace SkyColor {

const float kXyzToRgb[9] = {3.240479f, -1.537150f, -0.498535f, -0.969256f, 1.875991f,
                            0.041556f, 0.055648f,  -0.204043f, 1.057311f};
const float kRgbToXyz[9] = {0.412453f, 0.357580f, 0.180423f, 0.212671f, 0.715160f,
                            0.072169f, 0.019334f, 0.119193f, 0.950227f};
// Starts equal to kXyzToRgb but can be changed at run time. Only colorMatrix3 here reads it, so
// changes do not affect xyzToRgb.
float color_matrix[9] = {3.240479f, -1.537150f, -0.498535f, -0.969256f, 1.875991f,
                         0.041556f, 0.055648f,  -0.204043f, 1.057311f};

void colorMatrix3(float rgb[3]) {
    const float in[3] = {rgb[0], rgb[1], rgb[2]};
    multiply(color_matrix, in, rgb);
}

// Hue is in degrees, from 0 to below 360. Each 60 degree sector keeps one channel at value and one
// at p while the third ramps: hue 210 with full saturation and value is sector 3, f 0.5, giving
// (0, 0.5, 1).
void hsvToRgb(float hue, float saturation, float value, float rgb[3]) {
    // Grey has no hue, so the -1 that rgbToHsv returns for it is never used.
    if (saturation == 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = value;
        return;
    }
    const float h = hue / 60.0f;
    const int sector = static_cast<int>(std::floor(h));
    const float f = h - static_cast<float>(sector);
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    float r, g, b;
    switch (sector) {
    case 0: r = value, g = t, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
    }
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

// The largest channel picks the base sector and the other two give the offset: (1, 0.5, 0) yields
// 0.5 * 60 = 30 degrees. Black returns hue 0, other greys -1.
void rgbToHsv(const float rgb[3], float& hue, float& saturation, float& value) {
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float high = std::max({r, g, b}), low = std::min({r, g, b});
    value = high;
    if (high == 0.0f) {
        saturation = 0.0f;
        hue = 0.0f;
        return;
    }
    const float delta = high - low;
    saturation = delta / high;
    if (saturation == 0.0f) {
        hue = -1.0f;
        return;
    }
    if (r == high) {
        hue = (g - b) / delta;
    } else if (g == high) {
        hue = 2.0f + (b - r) / delta;
    } else {
        hue = 4.0f + (r - g) / delta;
    }
    hue *= 60.0f;
    // Reds leaning towards blue come out negative: (1, 0, 0.5) gives -30, which wraps to 330.
    if (hue < 0.0f) hue += 360.0f;
}

// Limit only decides whether to act. The divisor is the largest channel, so with limit 1 the
// colour (2, 1, 0.5) becomes (1, 0.5, 0.25) and its hue survives.
void normalizeColorAbove(float limit, float& r, float& g, float& b) {
    const float high = std::max({r, g, b});
    if (high <= limit) return;
    r /= high;
    g /= high;
    b /= high;
}

// The weight t belongs to the first argument: blend(10, 20, 0.25) is 17.5, and t = 1 returns a.
float blend(float a, float b, float t) { return (1.0f - t) * b + t * a; }

void rgbToXyz(const float rgb[3], float xyz[3]) { multiply(kRgbToXyz, rgb, xyz); }

void xyzToRgb(const float xyz[3], float rgb[3]) { multiply(kXyzToRgb, xyz, rgb); }

// y must not be 0, as it divides both outer terms. For x 0.25, y 0.5 and luminance 1 the result is
// (0.5, 1, 0.5).
void xyYToXyz(float x, float y, float luminance, float xyz[3]) {
    xyz[0] = x / y * luminance;
    xyz[1] = luminance;
    xyz[2] = (1.0f - x - y) / y * luminance;
}

void xyYToRgb(float x, float y, float luminance, float rgb[3]) {
    float xyz[3];
    xyYToXyz(x, y, luminance, xyz);
    xyzToRgb(xyz, rgb);
}

}  // namespace SkyColor

// Keys are evenly spaced over 0 to 1, and fractions outside that range take the nearest end. With
// five keys, 0.6 lands at 2.4: key 2 moved 0.4 of the way to key 3. No keys gives black.
ColorGradient::Key ColorGradient::sample(float fraction) const {
    if (keys_.empty()) return {0.0f, 0.0f, 0.0f};
    // Written as a negated comparison so that NaN also takes the first key instead of reaching the
    // index conversion.
    if (keys_.size() == 1 || !(fraction > 0.0f)) return keys_.front();
    if (fraction >= 1.0f) return keys_.back();
    const float at = fraction * static_cast<float>(keys_.size() - 1);
    const size_t i = static_cast<size_t>(at);
    const float t = at - static_cast<float>(i);
    const Key& a = keys_[i];
    // The min keeps the second index inside the array should rounding bring the position up to the
    // last key.
    const Key& b = keys_[std::min(i + 1, keys_.size() - 1)];
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
