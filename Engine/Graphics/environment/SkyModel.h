// The analytic daylight sky: luminance and chromaticity of a view direction
// from the Perez distribution of the turbidity and the sun's angles, turned
// into linear RGB through an exposure; and the small colour conversions the
// sky and weather colours use.
#pragma once

#include <utility>
#include <vector>

class SkyModel {
public:
    // Past 89 degrees the zenith values and the distribution's reference
    // stop following the sun, which keeps them finite at dusk.
    static constexpr float kLimitTheta = 1.553343f;

    float turbidity = 1.0f;
    float turbidity_squared = 1.0f;
    float sun_theta = 0.0f;
    float sun_phi = 0.0f;
    float limited_theta = 0.0f;
    float theta_excess = 0.0f;
    float scale = 1.0f;

    void setTurbidity(float t);
    void setSunAngles(float theta, float phi);

    // View angles in radians; theta must stay below a right angle.
    void getSkyColor(float theta, float phi, float exposure, float rgb[3]) const;
    // The same values before the exposure; x gains 20 % per radian the sun
    // stands below the limit.
    void getSkyChromaticity(float theta, float phi, float& x, float& y, float& luminance) const;

    // (1 + A e^(B / cos theta)) (1 + C e^(D gamma) + E cos^2 gamma).
    static float perez(float theta, float gamma, const float coefficients[5]);
    // (T^2, T, 1) M (theta^3, theta^2, theta, 1) for a 3 x 4 table M.
    static float zenithValue(float t, float theta, const float table[3][4]);

private:
    void skyValues(float theta, float phi, float& x, float& y, float& luminance) const;
};

namespace SkyColor {
// XYZ to linear sRGB, and back.
extern const float kXyzToRgb[9];
extern const float kRgbToXyz[9];
// The matrix `colorMatrix3` applies; it starts as `kXyzToRgb`.
extern float color_matrix[9];

void colorMatrix3(float rgb[3]);
// Hue in degrees; saturation and value 0 to 1.
void hsvToRgb(float hue, float saturation, float value, float rgb[3]);
// Hue -1 for a grey; a black has saturation 0 and hue 0.
void rgbToHsv(const float rgb[3], float& hue, float& saturation, float& value);
// Divides all three by the largest channel when it is above the limit.
void normalizeColorAbove(float limit, float& r, float& g, float& b);
// (1 - t) b + t a.
float blend(float a, float b, float t);
void rgbToXyz(const float rgb[3], float xyz[3]);
void xyzToRgb(const float xyz[3], float rgb[3]);
void xyYToXyz(float x, float y, float luminance, float xyz[3]);
void xyYToRgb(float x, float y, float luminance, float rgb[3]);
}  // namespace SkyColor

// Evenly spaced RGB keys, sampled linearly between neighbours.
class ColorGradient {
public:
    struct Key {
        float r, g, b;
    };
    explicit ColorGradient(std::vector<Key> keys) : keys_(std::move(keys)) {}
    // Fractions outside 0 to 1 take the end keys; no keys give black.
    Key sample(float fraction) const;

private:
    std::vector<Key> keys_;
};
