// The headless gameplay yard: its log matches the golden file, and its
// pictures show what the log says: the door turned to show its narrow side,
// the fence in boards on the ground, the target sunk and risen again, the barrel gone and
// the coin taken and back, the tower fallen and standing again, the crowd beside the ball's path, the water tank,
// all on whole ground under a lit sky. The media generator writes the committed files.
#if defined(GAMEPLAY_YARD_DEMO_PROGRAM) && defined(GAMEPLAY_MEDIA_GENERATOR_PROGRAM)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"
#include "d3dximage/PngPicture.h"

namespace {

// Rows from here down show only the yard's ground and what stands on it (the horizon lies higher).
constexpr int kGroundTop = 60;
// Rows above this show only sky.
constexpr int kSkyBottom = 15;
// The columns the tower stands and falls in.
constexpr int kTowerLeft = 150, kTowerRight = 230;
// Rows from here down lie below the sky's blue (the door stands against the haze of the horizon).
constexpr int kBelowSky = 45;
// Columns left of this hold the door (the water tank, as blue, stands right of them).
constexpr int kDoorRight = 120;
// The columns the water tank stands in.
constexpr int kTankLeft = 130, kTankRight = 170;
// Columns from here right hold the barrel; the crowd, whose shirts share its colours, stands left of them.
constexpr int kBarrelLeft = 150;

// The pixels of each object's own colour, and the near-black ones where the ground is.
struct Colours {
    int door = 0, fence = 0, target = 0, barrel = 0, coin = 0;
    int door_left = -1, door_right = -1;
    int black_ground = 0;
    int tower = 0, tower_top = -1;
    int crowd = 0;
    int tank = 0;
    // Sky pixels that are blue left of the barrel's columns, and those that are not right of them.
    int blue_sky_left = 0, sky_right_not_blue = 0;
    int width = 0, height = 0;
};

Colours countColours(const std::string& path) {
    Colours c;
    const d3dximage::PngPicture png = d3dximage::readPng(path, 3);
    if (png.empty()) return c;
    c.width = png.width;
    c.height = png.height;
    const uint8_t* pixels = png.data();
    for (int i = 0; i < c.width * c.height; ++i) {
        const int r = pixels[3 * i], g = pixels[3 * i + 1], b = pixels[3 * i + 2];
        const int x = i % c.width;
        if (i / c.width >= kBelowSky && x < kDoorRight && b > r + 60 && b > g + 40 && g < r + 60) {
            ++c.door;
            c.door_left = c.door_left < 0 ? x : std::min(c.door_left, x);
            c.door_right = std::max(c.door_right, x);
        }
        if (r > 120 && g > 95 && b + 60 < g && r - g < 60) ++c.fence;
        if (r > g + 90 && r > b + 90) ++c.target;
        if (x >= kBarrelLeft && b > g + 50 && r > g + 40) ++c.barrel;
        if (g > r + 80 && b > r + 80) ++c.coin;
        if (i / c.width >= kGroundTop && std::max({r, g, b}) < 20) ++c.black_ground;
        // The tower's brown bricks, lit or in shade.
        if (x >= kTowerLeft && x < kTowerRight && r > g + 6 && g >= b && r >= 25 && r < 170 && r * 10 < g * 22) {
            ++c.tower;
            if (c.tower_top < 0) c.tower_top = i / c.width;
        }
        if (i / c.width >= kBelowSky && x >= kTankLeft && x < kTankRight && b > g + 25 && g > r + 25) ++c.tank;
        // The spectators' pink shirts.
        if (r > g + 30 && b > g + 5 && r > b) ++c.crowd;
        if (i / c.width < kSkyBottom) {
            const bool blue = b > 200 && b > r + 20;
            if (x < kBarrelLeft && blue) ++c.blue_sky_left;
            if (x >= kBarrelLeft && !blue) ++c.sky_right_not_blue;
        }
    }
    return c;
}

TEST(GameplayYardDemoTest, TheScriptedFramesMatchTheGoldenLogAndThePicturesShowEachChange) {
    const std::string golden = readAll(GAMEPLAY_YARD_DEMO_GOLDEN);
    ASSERT_FALSE(golden.empty()) << "golden file missing: " << GAMEPLAY_YARD_DEMO_GOLDEN;
    TempFolder folder("gameplayyarddemo");
    int status = 0;
    const std::string log = runProgram(
        std::string("\"") + GAMEPLAY_YARD_DEMO_PROGRAM + "\" \"" + (folder / "work") + "\" 2>/dev/null", status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log, golden);

    std::map<int, Colours> frames;
    for (int frame : {20, 180, 360, 560}) {
        frames[frame] = countColours(folder / ("work/gameplay_" + std::to_string(frame) + ".png"));
        EXPECT_EQ(frames[frame].width, 320) << frame;
        EXPECT_EQ(frames[frame].height, 180) << frame;
        // Lit ground and objects are never black: black there is ground left undrawn or drawn over.
        EXPECT_LT(frames[frame].black_ground, 100) << "the ground is whole in frame " << frame;
    }
    const Colours& start = frames[20];
    for (const auto& [frame, colours] : frames) {
        // Right of the barrel the burnt barrel's smoke rises into the sky; left of it nothing stands that high.
        EXPECT_GT(colours.blue_sky_left, kSkyBottom * kBarrelLeft * 9 / 10) << "the sky is blue in frame " << frame;
        EXPECT_GT(colours.crowd, 40) << "the crowd stands beside the ball's path in frame " << frame;
        // Textured, not black: its picture gives the drops their colours.
        EXPECT_GT(colours.tank, 100) << "the water tank stands in its own colours in frame " << frame;
    }
    EXPECT_GT(start.tower, 200) << "the tower stands in the first picture";
    EXPECT_GT(frames[180].tower_top, start.tower_top + 10) << "the tower's blocks lie on the ground";
    EXPECT_LE(std::abs(frames[360].tower_top - start.tower_top), 2) << "the tower stands again";
    EXPECT_LE(std::abs(frames[560].tower_top - start.tower_top), 2) << "the tower still stands";
    for (int count : {start.door, start.fence, start.target, start.barrel, start.coin})
        EXPECT_GT(count, 40) << "every object stands in the first picture";
    EXPECT_LT((frames[180].door_right - frames[180].door_left) * 10, (start.door_right - start.door_left) * 8)
        << "the open door shows its narrow side";
    EXPECT_LT(frames[180].fence * 2, start.fence) << "the boards lie flat where the fence stood";
    EXPECT_LT(frames[180].target * 10, start.target) << "the target has sunk";
    EXPECT_EQ(frames[360].barrel, 0) << "the barrel has exploded";
    EXPECT_LT(frames[360].coin * 10, start.coin) << "the coin was taken";
    EXPECT_GT(frames[560].target * 10, start.target * 8) << "the target has risen";
    EXPECT_GT(frames[560].coin * 10, start.coin * 8) << "the coin is back";
    EXPECT_EQ(frames[560].barrel, 0) << "an exploded barrel stays gone";
    EXPECT_LT(start.sky_right_not_blue, 20) << "no smoke stands in the sky before the barrel burns";
    EXPECT_GT(frames[560].sky_right_not_blue, 200) << "the burnt barrel's smoke rises into the sky";
}

TEST(GameplayYardDemoTest, WithoutItsArgumentItSaysHowToCallIt) {
    int status = 0;
    const std::string out = runProgram(std::string("\"") + GAMEPLAY_YARD_DEMO_PROGRAM + "\" 2>/dev/null", status);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(out.empty());
}

TEST(GameplayMediaTest, TheGeneratorWritesTheCommittedFilesByteForByte) {
    TempFolder folder("gameplaymedia");
    int status = 0;
    runProgram(std::string("\"") + GAMEPLAY_MEDIA_GENERATOR_PROGRAM + "\" \"" + (folder / "out") + "\"", status);
    ASSERT_EQ(status, 0);
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out")) {
        const std::string name = entry.path().filename().string();
        written.insert(name);
        const std::filesystem::path committed = std::filesystem::path(GAMEPLAY_MEDIA_FOLDER) / name;
        ASSERT_TRUE(std::filesystem::exists(committed)) << name << " is not committed";
        EXPECT_TRUE(readAll(entry.path().string()) == readAll(committed.string())) << name << " differs";
    }
    // Twelve drawn models (the tower's an FBX scene, the others 3DS), seven collision models (the door, the target,
    // the coin, the tower and the spectator have none) and nine pictures.
    EXPECT_EQ(written.size(), 28u);
    // Every committed model or picture is one the generator writes; the definitions are written by hand.
    for (const auto& entry : std::filesystem::directory_iterator(GAMEPLAY_MEDIA_FOLDER)) {
        const std::string name = entry.path().filename().string();
        // Definitions are hand-written; particle effects are the particle effect generator's, checked by its own test.
        if (entry.path().extension() == ".xml" || entry.path().extension() == ".pfx") continue;
        EXPECT_EQ(written.count(name), 1u) << name;
    }
}

// Assimp's command-line tool, no part of this code, reads the tower: its four blocks, each a node of its own, and
// the standing and collapse takes.
TEST(GameplayMediaTest, AssimpsOwnToolReadsTheTowersCollapse) {
    int status = 0;
    runProgram("command -v assimp >/dev/null 2>&1", status);
    if (status != 0) GTEST_SKIP() << "assimp's command-line tool (package assimp-utils) is not installed";
    const std::string tower = std::string(GAMEPLAY_MEDIA_FOLDER) + "/tower.fbx";
    const std::string out = runProgram("assimp info '" + tower + "' 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Animations:         2"), std::string::npos) << out;
    EXPECT_NE(out.find("'standing'"), std::string::npos) << out;
    EXPECT_NE(out.find("'collapse'"), std::string::npos) << out;
    for (int block = 0; block < 4; ++block) {
        EXPECT_NE(out.find("block_" + std::to_string(block) + " (mesh"), std::string::npos) << out;
    }
}

// xmllint, no part of this code, reads the hand-written definitions.
TEST(GameplayMediaTest, TheDefinitionsAreWellFormedForAnOutsideReader) {
    int definitions = 0;
    for (const auto& entry : std::filesystem::directory_iterator(GAMEPLAY_MEDIA_FOLDER)) {
        if (entry.path().extension() != ".xml") continue;
        ++definitions;
        int status = 0;
        const std::string out = runProgram("xmllint --noout '" + entry.path().string() + "' 2>&1", status);
        EXPECT_EQ(status, 0) << entry.path() << ": " << out;
    }
    EXPECT_EQ(definitions, 9);
}

}  // namespace

#endif  // GAMEPLAY_YARD_DEMO_PROGRAM && GAMEPLAY_MEDIA_GENERATOR_PROGRAM
