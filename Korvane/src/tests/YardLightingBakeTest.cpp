// The yard's baked lighting: baking it again gives the committed lighting
// file byte for byte, and the baked light shades the rock it lies on. Under a
// grey sun and a grey ambient light, every pixel the baked light changes is
// the unbaked pixel scaled by one factor in all three channels (shaded, not
// tinted), never brighter, and the rock's side away from the sun and its foot
// are clearly darker.
#ifdef YARD_LIGHTING_BAKE_PROGRAM

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"
#include "d3dximage/PngPicture.h"

namespace {

struct YardLightingBakePicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool load(const std::string& path) {
        d3dximage::PngPicture png = d3dximage::readPng(path, 3);
        if (png.empty()) return false;
        width = png.width;
        height = png.height;
        rgb = std::move(png.pixels);
        return true;
    }
};

TEST(YardLightingBakeTest, BakingAgainGivesTheCommittedFileAndItsLightShadesTheRock) {
    const std::string committed = readAll(YARD_LIGHTING_FILE);
    ASSERT_FALSE(committed.empty()) << "the committed lighting file is missing: " << YARD_LIGHTING_FILE;
    TempFolder folder("yardlightingbake");
    const std::string baked = folder / "baked.lighting";
    int status = 0;
    const std::string report = runProgram(std::string("\"") + YARD_LIGHTING_BAKE_PROGRAM + "\" \"" + (folder / "work") +
                                              "\" \"" + baked + "\" 2>/dev/null",
                                          status);
    ASSERT_EQ(status, 0) << report;
    EXPECT_NE(report.find(" 2 drawn with a static-lighting effect"), std::string::npos) << report;
    EXPECT_EQ(readAll(baked), committed) << "the bake no longer gives the committed file; bake it again as the "
                                            "read-me says";
    // The file's header names its record; the two rocks follow by their GUIDs.
    EXPECT_EQ(committed.substr(0, 4), std::string("ALF\0", 4));
    EXPECT_NE(committed.find(std::string("rock-1\0", 7)), std::string::npos);
    EXPECT_NE(committed.find(std::string("rock-2\0", 7)), std::string::npos);

    YardLightingBakePicture lit, plain;
    ASSERT_TRUE(lit.load(folder / "work/yard_rock_baked.png"));
    ASSERT_TRUE(plain.load(folder / "work/yard_rock_unbaked.png"));
    ASSERT_EQ(lit.width, plain.width);
    ASSERT_EQ(lit.height, plain.height);
    int changed = 0, darker = 0;
    double worstSpread = 0.0;
    for (size_t p = 0; p < plain.rgb.size(); p += 3) {
        int most = 0;
        for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(lit.rgb[p + c] - plain.rgb[p + c]));
        if (most <= 2) continue;
        ++changed;
        // Bright enough to read a factor from each channel to within a few hundredths.
        if (std::min({plain.rgb[p], plain.rgb[p + 1], plain.rgb[p + 2]}) < 30) continue;
        double low = 10.0, high = 0.0;
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE(lit.rgb[p + c], plain.rgb[p + c] + 1) << "the baked light never brightens";
            const double factor = static_cast<double>(lit.rgb[p + c]) / plain.rgb[p + c];
            low = std::min(low, factor);
            high = std::max(high, factor);
        }
        // One step of rounding in each picture.
        const double allowed = 2.0 / std::min({plain.rgb[p], plain.rgb[p + 1], plain.rgb[p + 2]}) + 0.01;
        EXPECT_LE(high - low, allowed) << "pixel " << p / 3 << " is tinted";
        worstSpread = std::max(worstSpread, high - low);
        if (high < 0.8) ++darker;
    }
    EXPECT_GT(changed, 1500) << "the rock fills a good part of the view and its baked light shows";
    EXPECT_GT(darker, 300) << "the rock's shaded side and foot";
    std::printf("changed pixels %d, darker than 0.8 %d, widest channel spread %.4f\n", changed, darker, worstSpread);
}

}  // namespace

#endif  // YARD_LIGHTING_BAKE_PROGRAM
