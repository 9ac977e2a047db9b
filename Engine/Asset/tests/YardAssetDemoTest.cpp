// The headless yard program: its report matches the golden file, a second
// run over the same work folder takes every mesh from the caches the first
// one wrote, and the picture shows the ground, the rock, the crate and the
// lamp where the camera's lens puts them.
// The program is built only outside the thread-sanitizer and fuzzing builds.
#ifdef YARD_ASSET_DEMO_PROGRAM

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"
#include "d3dximage/PngPicture.h"

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Pixel {
    int r = 0, g = 0, b = 0;
    int mean() const { return (r + g + b) / 3; }
    int spread() const { return std::max({r, g, b}) - std::min({r, g, b}); }
};

// The "pixel of the <name>: x y" lines of the report.
std::map<std::string, std::pair<int, int>> samplePositions(const std::string& report) {
    std::map<std::string, std::pair<int, int>> out;
    std::istringstream lines(report);
    std::string line;
    const std::string prefix = "pixel of the ";
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        const size_t colon = line.find(':');
        std::istringstream numbers(line.substr(colon + 1));
        int x = -1, y = -1;
        numbers >> x >> y;
        out[line.substr(prefix.size(), colon - prefix.size())] = {x, y};
    }
    return out;
}

class YardAssetDemoTest : public ::testing::Test {
protected:
    std::string run(int& status) {
        return runProgram(std::string("\"") + YARD_ASSET_DEMO_PROGRAM + "\" \"" + (folder_ / "work") + "\" \"" +
                              (folder_ / "yard.png") + "\" 2>/dev/null",
                          status);
    }
    TempFolder folder_{"yardassetdemo"};
};

TEST_F(YardAssetDemoTest, ReportsMatchTheGoldenFileAndTheSecondRunTakesTheCaches) {
    const std::string golden = readAll(YARD_ASSET_DEMO_GOLDEN);
    ASSERT_FALSE(golden.empty()) << "golden file missing: " << YARD_ASSET_DEMO_GOLDEN;
    int status = 0;
    const std::string first = run(status);
    ASSERT_EQ(status, 0) << first;
    EXPECT_EQ(first, golden);
    const std::string second = run(status);
    ASSERT_EQ(status, 0) << second;
    std::string cached = replaceAll(golden, ": imported and cooked,", ": cooked copy loaded from cache,");
    cached = replaceAll(cached, ".col: cooked,", ".col: loaded from cache,");
    ASSERT_NE(cached, golden);
    EXPECT_EQ(second, cached);
}

TEST_F(YardAssetDemoTest, ThePictureShowsEachObjectWhereTheLensPutsIt) {
    int status = 0;
    const std::string report = run(status);
    ASSERT_EQ(status, 0) << report;
    const d3dximage::PngPicture png = d3dximage::readPng(folder_ / "yard.png", 3);
    ASSERT_FALSE(png.empty());
    const int width = png.width, height = png.height;
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 540);
    std::map<std::string, Pixel> seen;
    for (const auto& [name, at] : samplePositions(report)) {
        ASSERT_TRUE(at.first >= 0 && at.first < width && at.second >= 0 && at.second < height) << name;
        const uint8_t* p = png.at(at.first, at.second);
        seen[name] = Pixel{p[0], p[1], p[2]};
    }
    ASSERT_EQ(seen.size(), 4u) << report;
    const Pixel ground = seen["ground"], rock = seen["rock"], lamp = seen["lamp"], crate = seen["crate"];
    // Green paving, lit by the sun.
    EXPECT_GT(ground.g, ground.r + 8);
    EXPECT_GT(ground.g, ground.b + 15);
    EXPECT_GT(ground.mean(), 60);
    // Grey stone, without the ground's green.
    EXPECT_LT(rock.spread(), 40);
    EXPECT_LE(rock.g, rock.r);
    EXPECT_GT(rock.mean(), 60);
    // The lamp's warm glow.
    EXPECT_GT(lamp.r, 140);
    EXPECT_GT(lamp.g, 120);
    EXPECT_GT(lamp.r, lamp.b + 50);
    // Wood, resting on the ground.
    EXPECT_GT(crate.r, crate.g + 30);
    EXPECT_GT(crate.g, crate.b + 30);
}

TEST_F(YardAssetDemoTest, WithoutItsArgumentsItSaysHowToCallIt) {
    int status = 0;
    const std::string out = runProgram(std::string("\"") + YARD_ASSET_DEMO_PROGRAM + "\" 2>/dev/null", status);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(out.empty());
}

}  // namespace

#endif  // YARD_ASSET_DEMO_PROGRAM
