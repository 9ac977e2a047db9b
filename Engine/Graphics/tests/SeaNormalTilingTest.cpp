// The sea's normal map as the water shader lays it: two samples of the committed map, one at the tile of the sea's
// uv scale turned a little (so its tiles do not line up along the world's axes), one turned the other way and
// scaled so the two never repeat together. A stretch of sea shifted by any whole number of
// either sample's tiles must not look like the stretch it left: the waves' slopes there correlate weakly with the
// first: at most the share of the sample that repeats (half of the slopes) stays alike, never the whole sea, as
// when the two samples repeat together. The map itself tiles without a seam.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "d3dximage/PngPicture.h"

namespace {

// The yard's sea: uv = xz / (4 x "uv_scale"), "uv_scale" 16 in levels/yard/sea.cfg.
constexpr double kTileMetres = 64.0;
// The first sample of the water shader: uv turned by -0.37 radians; the second: turned by 0.61, scaled by 0.3819.
constexpr double kFirstTurn = -0.37;
constexpr double kTurn = 0.61;
constexpr double kSecondScale = 0.3819;

struct NormalMap {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    // The slope along x and along z (red and green about their middle), filtered linearly with wrapping as the
    // sampler does.
    void slope(double u, double v, double& sx, double& sz) const {
        const double x = u * width - 0.5, y = v * height - 0.5;
        const double fx = std::floor(x), fy = std::floor(y);
        const double tx = x - fx, ty = y - fy;
        sx = sz = 0.0;
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                const int px = ((static_cast<int>(fx) + i) % width + width) % width;
                const int py = ((static_cast<int>(fy) + j) % height + height) % height;
                const double w = (i ? tx : 1.0 - tx) * (j ? ty : 1.0 - ty);
                const unsigned char* t = &rgb[(static_cast<size_t>(py) * width + px) * 3];
                sx += w * (t[0] / 255.0 - 0.5);
                sz += w * (t[1] / 255.0 - 0.5);
            }
        }
    }

    // The summed slopes of both samples at a point of the sea, in metres.
    void seaSlope(double x, double z, double& sx, double& sz) const {
        const double u = x / kTileMetres, v = z / kTileMetres;
        // GLSL's mat2(c, s, -s, c) * uv: its columns are (c, s) and (-s, c).
        const double fc = std::cos(kFirstTurn), fs = std::sin(kFirstTurn);
        const double c = std::cos(kTurn), s = std::sin(kTurn);
        const double tu = (c * u - s * v) * kSecondScale, tv = (s * u + c * v) * kSecondScale;
        double ax = 0, az = 0, bx = 0, bz = 0;
        slope(fc * u - fs * v, fs * u + fc * v, ax, az);
        slope(tu, tv, bx, bz);
        sx = ax + bx;
        sz = az + bz;
    }
};

NormalMap loadMap() {
    NormalMap map;
    const std::filesystem::path path =
        std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media/terrain/water/water_normal.png";
    d3dximage::PngPicture png = d3dximage::readPng(path, 3);
    map.width = png.width;
    map.height = png.height;
    map.rgb = std::move(png.pixels);
    return map;
}

// The correlation of the sea's slopes over a 48 m square with those of the square shifted by (dx, dz).
double shiftedCorrelation(const NormalMap& map, double dx, double dz) {
    constexpr int kSamples = 96;
    constexpr double kStep = 0.5;
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int n = 0;
    for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i) {
            const double x = 13.0 + i * kStep, z = -7.0 + j * kStep;
            double ax = 0, az = 0, bx = 0, bz = 0;
            map.seaSlope(x, z, ax, az);
            map.seaSlope(x + dx, z + dz, bx, bz);
            for (const auto& [a, b] : {std::pair{ax, bx}, std::pair{az, bz}}) {
                sa += a;
                sb += b;
                saa += a * a;
                sbb += b * b;
                sab += a * b;
                ++n;
            }
        }
    }
    const double cov = sab / n - (sa / n) * (sb / n);
    const double va = saa / n - (sa / n) * (sa / n), vb = sbb / n - (sb / n) * (sb / n);
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 1.0;
}

TEST(SeaNormalTiling, TheMapTilesWithoutASeamAndCarriesWavesEveryWay) {
    const NormalMap map = loadMap();
    ASSERT_GT(map.width, 0) << "the sea's normal map reads";
    EXPECT_GE(map.width, 256) << "a larger map than one swell's tile";
    EXPECT_EQ(map.width, map.height);
    // Across the wrap the slope changes on average as much as between neighbours inside the map.
    double inside = 0, across = 0;
    for (int y = 0; y < map.height; ++y) {
        const auto red = [&](int x) {
            return static_cast<double>(map.rgb[(static_cast<size_t>(y) * map.width + x) * 3]);
        };
        inside += std::fabs(red(1) - red(0)) + std::fabs(red(map.width - 1) - red(map.width - 2));
        across += 2.0 * std::fabs(red(0) - red(map.width - 1));
    }
    EXPECT_LT(across, inside * 1.25) << "the left and right edges meet";
    // Both slopes vary: waves run along x and along z.
    double vx = 0, vz = 0, mx = 0, mz = 0;
    const size_t texels = static_cast<size_t>(map.width) * map.height;
    for (size_t i = 0; i < texels; ++i) {
        mx += map.rgb[i * 3];
        mz += map.rgb[i * 3 + 1];
    }
    mx /= texels;
    mz /= texels;
    for (size_t i = 0; i < texels; ++i) {
        vx += (map.rgb[i * 3] - mx) * (map.rgb[i * 3] - mx);
        vz += (map.rgb[i * 3 + 1] - mz) * (map.rgb[i * 3 + 1] - mz);
    }
    EXPECT_GT(vx / texels, 100.0);
    EXPECT_GT(vz / texels, 100.0);
    EXPECT_LT(std::max(vx, vz) / std::min(vx, vz), 2.0) << "no one direction of wave rules the map";
}

TEST(SeaNormalTiling, NoWholeTileShiftOfEitherSampleRepeatsTheSea) {
    const NormalMap map = loadMap();
    ASSERT_GT(map.width, 0);
    // The same stretch correlates with itself, and a short shift within a wave still does.
    EXPECT_NEAR(shiftedCorrelation(map, 0.0, 0.0), 1.0, 1e-9);
    EXPECT_GT(shiftedCorrelation(map, 0.1, 0.0), 0.8);
    const double second = kTileMetres / kSecondScale;
    const double fc = std::cos(kFirstTurn), fs = std::sin(kFirstTurn);
    const double c = std::cos(kTurn), s = std::sin(kTurn);
    struct Shift {
        double dx, dz;
    };
    std::vector<Shift> shifts;
    // Out to twelve tiles, where two samples at a ratio near ten to seventeen would repeat together: along the
    // world's axes and their diagonal, and whole tiles of the first sample along its own turned axes.
    for (int k = 1; k <= 12; ++k) {
        const double d = kTileMetres * k;
        shifts.push_back({d, 0.0});
        shifts.push_back({0.0, d});
        shifts.push_back({d, d});
        shifts.push_back({d * fc, -d * fs});
        shifts.push_back({d * fs, d * fc});
    }
    // A whole tile of the second sample, along its own turned axes.
    for (int k = 1; k <= 4; ++k) {
        shifts.push_back({second * k * c, -second * k * s});
        shifts.push_back({second * k * s, second * k * c});
    }
    for (const Shift& shift : shifts) {
        EXPECT_LT(std::fabs(shiftedCorrelation(map, shift.dx, shift.dz)), 0.75)
            << "the sea shifted by (" << shift.dx << ", " << shift.dz << ") m looks like it did";
    }
}

}  // namespace
