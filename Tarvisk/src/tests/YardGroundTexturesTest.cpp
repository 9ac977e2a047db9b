// The yard's ground textures as they look magnified on a cliff or a bank: their large patches of light and dark
// blend into one another, so no grid of squares shows. Averaged over a band of eight rows (or columns), where the
// texel grain cancels, the brightness steps across every eighth column no more than between any two neighbours;
// a texture of eight-texel blocks steps there nearly three times as much. The wrap counts as one of those steps,
// so the textures also tile without a seam.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "d3dximage/PngPicture.h"

namespace {

struct Grey {
    int edge = 0;
    std::vector<double> value;
    double at(int x, int y) const { return value[static_cast<size_t>(y) * edge + x]; }
};

Grey yardGroundTexturesLoad(const std::string& relative) {
    Grey g;
    const std::filesystem::path path = std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media" / relative;
    const d3dximage::PngPicture png = d3dximage::readPng(path, 3);
    if (const uint8_t* pixels = png.empty() ? nullptr : png.data()) {
        const int w = png.width, h = png.height;
        if (w == h) {
            g.edge = w;
            for (int i = 0; i < w * h; ++i)
                g.value.push_back(0.2126 * pixels[i * 3] + 0.7152 * pixels[i * 3 + 1] + 0.0722 * pixels[i * 3 + 2]);
        }
    }
    return g;
}

// The mean step of the band averages across every eighth column over the mean step between the others; with
// `across` the texture is read transposed, so the rows are checked.
double blockEdgeRatio(const Grey& g, bool across) {
    constexpr int kBand = 8;
    double border = 0, inside = 0;
    int borders = 0, insides = 0;
    for (int band = 0; band + kBand <= g.edge; band += kBand) {
        std::vector<double> mean(static_cast<size_t>(g.edge), 0.0);
        for (int i = 0; i < g.edge; ++i)
            for (int j = band; j < band + kBand; ++j) mean[static_cast<size_t>(i)] += across ? g.at(j, i) : g.at(i, j);
        for (int i = 0; i < g.edge; ++i) {
            const double step = std::fabs(mean[static_cast<size_t>((i + 1) % g.edge)] - mean[static_cast<size_t>(i)]);
            if (i % kBand == kBand - 1) {
                border += step;
                ++borders;
            } else {
                inside += step;
                ++insides;
            }
        }
    }
    return insides && inside > 0 ? (border / borders) / (inside / insides) : 0.0;
}

TEST(YardGroundTextures, LargePatchesBlendWithoutAGridOfSquares) {
    for (const char* name : {"rock", "grass", "sand", "gravel", "road"}) {
        const Grey g = yardGroundTexturesLoad(std::string("levels/yard/terrain/textures/") + name + ".png");
        ASSERT_GE(g.edge, 16) << name << " reads as a square picture";
        for (const bool across : {false, true}) {
            const double ratio = blockEdgeRatio(g, across);
            EXPECT_GT(ratio, 0.0) << name << ": the texture varies";
            EXPECT_LT(ratio, 1.5) << name << (across ? " rows" : " columns") << ": every eighth step is " << ratio
                                  << " times the others, a grid of squares";
        }
    }
    // The grain the terrain's cliffs are drawn with, likewise.
    const Grey grain = yardGroundTexturesLoad("terrain/fine_grain.png");
    ASSERT_GE(grain.edge, 16);
    EXPECT_LT(blockEdgeRatio(grain, false), 1.5);
    EXPECT_LT(blockEdgeRatio(grain, true), 1.5);
}

}  // namespace
