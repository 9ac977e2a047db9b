// The headless yard level program: its report matches the golden file, the
// scene comes back whole from both saves, and the pictures show the ground,
// the wooden crates and the stone rocks.
#ifdef YARD_LEVEL_DEMO_PROGRAM

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <string>

#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"

namespace {

struct Counts {
    int wood = 0, grass = 0, stone = 0;
};

Counts countColours(const std::string& path, int& width, int& height) {
    Counts counts;
    int channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (!pixels) return counts;
    for (int i = 0; i < width * height; ++i) {
        const int r = pixels[3 * i], g = pixels[3 * i + 1], b = pixels[3 * i + 2];
        if (r > g + 30 && g > b + 10) ++counts.wood;
        if (g > r + 8 && g > b + 8) ++counts.grass;
        // Grey stone, warmed a little where the lamps' light falls on it.
        if (r > 110 && r >= g && g >= b && r - g < 20 && r - b < 50) ++counts.stone;
    }
    stbi_image_free(pixels);
    return counts;
}

TEST(YardLevelDemoTest, TheFlightMatchesTheGoldenReportAndThePicturesShowTheYard) {
    const std::string golden = readAll(YARD_LEVEL_DEMO_GOLDEN);
    ASSERT_FALSE(golden.empty()) << "golden file missing: " << YARD_LEVEL_DEMO_GOLDEN;
    TempFolder folder("yardleveldemo");
    int status = 0;
    const std::string report = runProgram(
        std::string("\"") + YARD_LEVEL_DEMO_PROGRAM + "\" \"" + (folder / "work") + "\" 2>/dev/null", status);
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(report, golden);
    EXPECT_NE(report.find("saved as an asset list: equal to the source\n"), std::string::npos);
    EXPECT_NE(report.find("read back: 13 instances, as a list equal to the source\n"), std::string::npos);
    EXPECT_NE(report.find("    idle effect on mesh 1 (top), looping, life 4000 ms, fade 1000 ms\n"), std::string::npos)
        << "the smoke stack's idle smoke";
    for (const char* frame : {"100", "200", "300"}) {
        int width = 0, height = 0;
        const Counts counts = countColours(folder / ("work/yard_level_" + std::string(frame) + ".png"), width, height);
        EXPECT_EQ(width, 640) << frame;
        EXPECT_EQ(height, 360) << frame;
        EXPECT_GT(counts.grass, width * height / 4) << frame << ": the ground fills much of the view";
        if (std::string(frame) == "100") {
            EXPECT_GT(counts.wood, 1500) << "the lit planks of the crates in the middle of the yard";
            EXPECT_GT(counts.stone, 2000) << "the rocks beside them";
        }
    }
}

TEST(YardLevelDemoTest, WithoutItsArgumentItSaysHowToCallIt) {
    int status = 0;
    const std::string out = runProgram(std::string("\"") + YARD_LEVEL_DEMO_PROGRAM + "\" 2>/dev/null", status);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(out.empty());
}

}  // namespace

#endif  // YARD_LEVEL_DEMO_PROGRAM
