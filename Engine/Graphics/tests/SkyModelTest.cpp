/*
 * Compares SkyModel with a long double evaluation of the same formulas, then checks a very low sun
 * and the colour helpers. ReferenceSky turns a view direction into chromaticity and luminance with
 * values(), and color() carries that result on to RGB. The first test sweeps turbidity, sun and
 * view angles through both and compares them. The later tests use hand-worked numbers instead, so
 * they do not depend on ReferenceSky.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Graphics/environment/SkyModel.h"

namespace {

using LD = long double;
constexpr LD kPi = 3.141592653589793238462643383279502884L;

// The model written out again in long double from its published terms.
struct ReferenceSky {
    // Filled by position in the sweep test: turbidity, raw sun angle from the zenith, that angle
    // capped at kLimitTheta, sun azimuth. Swapping the two middle fields would still compile.
    LD t, ts, tl, ps;
    // Divides by cos(theta), so a view must stay short of the horizon at pi/2; the sweep stops at
    // 1.5.
    static LD perez(LD theta, LD gamma, const LD c[5]) {
        return (1 + c[0] * std::exp(c[1] / std::cos(theta))) *
               (1 + c[2] * std::exp(c[3] * gamma) + c[4] * std::cos(gamma) * std::cos(gamma));
    }
    // Computes w * m * p: rows go with t squared, t and 1, columns with falling powers of th. For
    // my with t = 3 and th = 0 only the last column counts: 3 * 0.00516 + 0.26688 = 0.28236.
    static LD zenith(LD t, LD th, const LD m[3][4]) {
        const LD w[3] = {t * t, t, 1}, p[4] = {th * th * th, th * th, th, 1};
        LD s = 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) s += w[r] * m[r][c] * p[c];
        return s;
    }
    void values(LD theta, LD phi, LD& x, LD& y, LD& lum) const {
        const LD cg = std::sin(ts) * std::sin(theta) * std::cos(ps - phi) + std::cos(ts) * std::cos(theta);
        // Rounding can carry the cosine just past 1 or -1, where acos would give NaN.
        const LD g = cg > 1 ? 0 : cg < -1 ? kPi : std::acos(cg);
        const LD cy[5] = {0.17872L * t - 1.46303L, -0.35540L * t + 0.42749L, -0.02266L * t + 5.32505L,
                          0.12064L * t - 2.57705L, -0.06696L * t + 0.37027L};
        const LD cx[5] = {-0.01925L * t - 0.25922L, -0.06651L * t + 0.00081L, -0.00041L * t + 0.21247L,
                          -0.06409L * t - 0.89887L, -0.00325L * t + 0.04517L};
        const LD cyy[5] = {-0.01669L * t - 0.26078L, -0.09495L * t + 0.00921L, -0.00792L * t + 0.21023L,
                           -0.04405L * t - 1.65369L, -0.01092L * t + 0.05291L};
        const LD mx[3][4] = {{0.00166L, -0.00375L, 0.00209L, 0},
                             {-0.02903L, 0.06377L, -0.03202L, 0.00394L},
                             {0.11693L, -0.21196L, 0.06052L, 0.25886L}};
        const LD my[3][4] = {{0.00275L, -0.00610L, 0.00317L, 0},
                             {-0.04214L, 0.08970L, -0.04153L, 0.00516L},
                             {0.15346L, -0.26756L, 0.06670L, 0.26688L}};
        // Takes the raw sun angle, so chi turns negative once the sun passes pi/2. For t = 10 and
        // ts = 1.6, chi is about -0.021 and the sum on the next line about -0.48; fabs makes the
        // zenith luminance 0.48.
        const LD chi = (4.0L / 9.0L - t / 120.0L) * (kPi - 2 * ts);
        const LD yz = std::fabs((4.0453L * t - 4.9710L) * std::tan(chi) - 0.2155L * t + 2.4192L);
        // The numerator measures g from the raw sun, while the denominator is the straight-up view
        // with the capped sun angle. The two cancel at the zenith only while the cap is not in
        // effect.
        lum = yz * perez(theta, g, cy) / perez(0, tl, cy);
        x = zenith(t, tl, mx) * perez(theta, g, cx) / perez(0, tl, cx);
        y = zenith(t, tl, my) * perez(theta, g, cyy) / perez(0, tl, cyy);
    }
    void color(LD theta, LD phi, LD exposure, LD rgb[3]) const {
        LD x, y, lum;
        values(theta, phi, x, y, lum);
        // Compresses luminance into 0 to 1, and the result then serves as Y in the conversion to
        // RGB.
        const LD e = 1 - std::exp(-lum / exposure);
        const LD X = x / y * e, Z = (1 - x - y) / y * e;
        rgb[0] = 3.240479L * X - 1.537150L * e - 0.498535L * Z;
        rgb[1] = -0.969256L * X + 1.875991L * e + 0.041556L * Z;
        rgb[2] = 0.055648L * X - 0.204043L * e + 1.057311L * Z;
    }
};

}  // namespace

TEST(SkyModelTest, ColoursAndChromaticitiesFollowTheModelAcrossSunsAndViews) {
    int compared = 0;
    for (float t : {2.0f, 3.5f, 6.0f, 10.0f}) {
        for (float sunTheta : {0.2f, 0.9f, 1.4f, 1.6f}) {
            SkyModel sky;
            sky.setTurbidity(t);
            sky.setSunAngles(sunTheta, 2.0f);
            EXPECT_EQ(sky.turbidity_squared, t * t);
            EXPECT_EQ(sky.limited_theta, std::fmin(sunTheta, SkyModel::kLimitTheta));
            const ReferenceSky ref{t, sunTheta, std::fmin(sunTheta, SkyModel::kLimitTheta), 2.0f};
            for (float theta : {0.0f, 0.5f, 1.2f, 1.5f}) {
                for (float phi : {0.0f, 1.0f, 2.0f, 3.0f}) {
                    SCOPED_TRACE(testing::Message()
                                 << "T " << t << " sun " << sunTheta << " view " << theta << ", " << phi);
                    float rgb[3];
                    sky.getSkyColor(theta, phi, 25.0f, rgb);
                    LD expected[3];
                    ref.color(theta, phi, 25.0L, expected);
                    for (int c = 0; c < 3; ++c) {
                        // The tolerance is absolute up to a magnitude of 1 and relative above it.
                        EXPECT_NEAR(rgb[c], double(expected[c]), 1e-5 * std::fmax(1.0, std::fabs(double(expected[c]))));
                    }
                    float x, y, lum;
                    sky.getSkyChromaticity(theta, phi, x, y, lum);
                    LD rx, ry, rl;
                    ref.values(theta, phi, rx, ry, rl);
                    // Zero until the sun passes the limit. At 1.6 against 89 degrees (1.5533) it
                    // is about 0.047, which scales x by 1.009. Only x gets this factor: y, the
                    // luminance and the RGB compared above are expected without it.
                    const LD excess = LD(sunTheta) - LD(std::fmin(sunTheta, SkyModel::kLimitTheta));
                    EXPECT_NEAR(x, double(rx * (1 + 0.2L * excess)), 1e-5);
                    EXPECT_NEAR(y, double(ry), 1e-5);
                    EXPECT_NEAR(lum, double(rl), 1e-5 * std::fmax(1.0, double(rl)));
                    ++compared;
                }
            }
        }
    }
    // Four values in each of four loops, 4 * 4 * 4 * 4, so an emptied list cannot pass unnoticed.
    EXPECT_EQ(compared, 256);
}

TEST(SkyModelTest, BelowTheLimitOnlyTheSunsOwnAnglesMove) {
    SkyModel limited, below;
    limited.setTurbidity(3.0f);
    below.setTurbidity(3.0f);
    limited.setSunAngles(SkyModel::kLimitTheta, 0.0f);
    below.setSunAngles(1.6f, 0.0f);
    EXPECT_FLOAT_EQ(below.theta_excess, 1.6f - SkyModel::kLimitTheta);
    // Seen straight up the angle to the sun is the sun's own zenith angle, so
    // the distribution sees the raw angle while the zenith values keep 89 degrees.
    float x1, y1, l1, x2, y2, l2;
    limited.getSkyChromaticity(0.0f, 0.0f, x1, y1, l1);
    below.getSkyChromaticity(0.0f, 0.0f, x2, y2, l2);
    EXPECT_NE(y1, y2);
    EXPECT_NE(l1, l2);
    const float tableY[3][4] = {{0.00275f, -0.00610f, 0.00317f, 0.0f},
                                {-0.04214f, 0.08970f, -0.04153f, 0.00516f},
                                {0.15346f, -0.26756f, 0.06670f, 0.26688f}};
    // With the sun exactly at the limit, the straight-up view has equal numerator and denominator,
    // so y must be the bare zenith polynomial.
    const float zenithY = SkyModel::zenithValue(3.0f, SkyModel::kLimitTheta, tableY);
    EXPECT_NEAR(y1, zenithY, 1e-6);
}

TEST(SkyModelTest, ColourConversionsRoundTripAndKeepTheirEdgeCases) {
    const struct {
        float h, s, v;
        float r, g, b;
    } hsv[] = {
        {0, 1, 1, 1, 0, 0},        {120, 1, 1, 0, 1, 0}, {240, 1, 0.5f, 0, 0, 0.5f},
        {60, 0.5f, 1, 1, 1, 0.5f}, {300, 1, 1, 1, 0, 1}, {30, 0, 0.25f, 0.25f, 0.25f, 0.25f},
        {420, 1, 1, 1, 0, 1},  // sector 7 is taken as sector 5 with its fraction, 0
    };
    for (const auto& c : hsv) {
        SCOPED_TRACE(c.h);
        float rgb[3];
        SkyColor::hsvToRgb(c.h, c.s, c.v, rgb);
        EXPECT_NEAR(rgb[0], c.r, 1e-6);
        EXPECT_NEAR(rgb[1], c.g, 1e-6);
        EXPECT_NEAR(rgb[2], c.b, 1e-6);
    }
    float hue, s, v;
    const float grey[3] = {0.3f, 0.3f, 0.3f};
    SkyColor::rgbToHsv(grey, hue, s, v);
    // Grey has no hue and reports -1, but black reports 0, so a hue of -1 does not cover every
    // colourless input.
    EXPECT_EQ(hue, -1.0f);
    EXPECT_EQ(s, 0.0f);
    const float black[3] = {0, 0, 0};
    SkyColor::rgbToHsv(black, hue, s, v);
    EXPECT_EQ(hue, 0.0f);
    EXPECT_EQ(s, 0.0f);
    const float orange[3] = {1.0f, 0.5f, 0.0f};
    SkyColor::rgbToHsv(orange, hue, s, v);
    // Red is largest and green lies halfway up: 60 * (0.5 - 0) / (1 - 0) = 30.
    EXPECT_NEAR(hue, 30.0f, 1e-4);
    float back[3];
    SkyColor::hsvToRgb(hue, s, v, back);
    EXPECT_NEAR(back[1], 0.5f, 1e-6);

    const float rgb[3] = {0.2f, 0.6f, 0.9f};
    float xyz[3], again[3];
    SkyColor::rgbToXyz(rgb, xyz);
    SkyColor::xyzToRgb(xyz, again);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(again[i], rgb[i], 1e-5);
    // D65 white: x 0.3127, y 0.3290 at luminance 1 is RGB (1, 1, 1).
    float white[3];
    SkyColor::xyYToRgb(0.3127f, 0.3290f, 1.0f, white);
    for (float c : white) EXPECT_NEAR(c, 1.0f, 2e-3);
    float matrixWhite[3] = {xyz[0], xyz[1], xyz[2]};
    // Converts in place, and must agree with xyzToRgb on the same XYZ input.
    SkyColor::colorMatrix3(matrixWhite);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(matrixWhite[i], rgb[i], 1e-5);

    float r = 2.0f, g = 1.0f, b = 0.5f;
    // The largest channel, 2, exceeds 1.5, so all are divided by it: 1, 0.5, 0.25. The second call
    // finds a largest channel of 1 and changes nothing.
    SkyColor::normalizeColorAbove(1.5f, r, g, b);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(b, 0.25f);
    SkyColor::normalizeColorAbove(1.5f, r, g, b);
    EXPECT_FLOAT_EQ(g, 0.5f);
    // The weight belongs to the first argument: 0.25 * 10 + 0.75 * 20 = 17.5.
    EXPECT_FLOAT_EQ(SkyColor::blend(10.0f, 20.0f, 0.25f), 17.5f);

    // Three colours sit at 0, 0.5 and 1, so 0.25 is halfway between the first two. Positions
    // outside 0 to 1 take the end colours, and an empty gradient gives 0.
    const ColorGradient gradient({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    EXPECT_FLOAT_EQ(gradient.sample(0.25f).r, 0.5f);
    EXPECT_FLOAT_EQ(gradient.sample(0.75f).g, 0.5f);
    EXPECT_FLOAT_EQ(gradient.sample(1.5f).g, 1.0f);
    EXPECT_FLOAT_EQ(gradient.sample(-1.0f).r, 0.0f);
    EXPECT_FLOAT_EQ(ColorGradient({}).sample(0.5f).b, 0.0f);
}
