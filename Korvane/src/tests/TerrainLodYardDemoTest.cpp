// The yard's terrain levels of detail as pictures: the ground shows in every
// flight picture through the texture-batch path, the top-down views have
// coarser chunks far from the camera than near it, the low oblique view shows
// no background through the ground below its horizon nor at the seams where
// chunks of two levels meet, and of the five spheres the one over the hole
// falls through while the other four rest on the ground. The pixels to look
// at come from the program's log. The program runs once per build of it and its media; its
// log is checked against the golden file by its ctest.
#ifdef TERRAIN_LOD_YARD_DEMO_PROGRAM

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport/CachedProgramRun.h"
#include "YardDemoRun.h"
#include "YardPicture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTerrainLodYardDemoWidth = 256;
constexpr int kTerrainLodYardDemoHeight = 144;
constexpr const char* kTerrainLodYardDemoSize = "256x144";

using yard_picture::Colour;
using yard_picture::distance;
using yard_picture::load;
using yard_picture::Picture;

// The level colours of the top-down views, levels 0 to 11, as the program paints them.
const int kLevelColours[12][3] = {{40, 40, 40},  {80, 0, 80},  {0, 0, 160},   {0, 90, 200},
                                  {0, 160, 160}, {0, 160, 60}, {120, 200, 0}, {230, 230, 0},
                                  {250, 150, 0}, {240, 60, 0}, {200, 0, 60},  {255, 160, 200}};

int levelOf(const Colour& c) {
    for (int level = 0; level < 12; ++level) {
        if (c.r == kLevelColours[level][0] && c.g == kLevelColours[level][1] && c.b == kLevelColours[level][2])
            return level;
    }
    return -1;
}

struct TerrainLodYardDemoPoint {
    double x = 0, y = 0;
};

struct TopDownView {
    std::string file;
    TerrainLodYardDemoPoint eye;
};

struct Rest {
    double gap = 0, speed = 0;
};

// What the log says.
struct TerrainLodYardDemoDemoLog {
    std::vector<std::string> flight;
    std::vector<TopDownView> topDowns;
    double horizon = -1;
    TerrainLodYardDemoPoint sky;
    std::vector<TerrainLodYardDemoPoint> seams, lit, shaded;
    std::vector<Rest> rests;
    double fellBelow = -1;
};

TerrainLodYardDemoDemoLog terrainLodYardDemoParse(const std::string& output) {
    TerrainLodYardDemoDemoLog log;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        char word[96];
        double x = 0, y = 0, a = 0, b = 0, c = 0;
        int i = 0, j = 0;
        if (std::sscanf(line.c_str(), " picture %95[a-z_0-9].png", word) == 1 && std::string(word) != "oblique" &&
            std::string(word) != "hillside") {
            log.flight.push_back(word);
        } else if (std::sscanf(line.c_str(), " top-down %95s eye at %lf %lf", word, &x, &y) == 3) {
            std::string file = word;
            if (!file.empty() && file.back() == ':') file.pop_back();
            log.topDowns.push_back({file, {x, y}});
        } else if (std::sscanf(line.c_str(), " horizon at most at %lf", &x) == 1) {
            log.horizon = x;
        } else if (std::sscanf(line.c_str(), " sky at %lf %lf", &x, &y) == 2) {
            log.sky = {x, y};
        } else if (std::sscanf(line.c_str(), " seam %d|%d at %lf %lf", &i, &j, &x, &y) == 4) {
            log.seams.push_back({x, y});
        } else if (std::sscanf(line.c_str(), " slope lit at %lf %lf", &x, &y) == 2) {
            log.lit.push_back({x, y});
        } else if (std::sscanf(line.c_str(), " slope shaded at %lf %lf", &x, &y) == 2) {
            log.shaded.push_back({x, y});
        } else if (std::sscanf(line.c_str(),
                               " sphere %d rests at (%lf, %lf, %lf), %lf over the ground, %lf from where "
                               "it fell, speed %lf",
                               &i, &x, &y, &a, &b, &c, &x) == 7) {
            log.rests.push_back({b, x});
        } else if (std::sscanf(line.c_str(), " sphere %d through the hole: at (%lf, %lf, %lf), %lf below", &i, &x, &y,
                               &a, &b) == 5) {
            log.fellBelow = b;
        }
    }
    return log;
}

class TerrainLodYardDemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = yard_demo::run(TERRAIN_LOD_YARD_DEMO_CACHE, TERRAIN_LOD_YARD_DEMO_PROGRAM,
                              std::string(" --size ") + kTerrainLodYardDemoSize);
        log_ = terrainLodYardDemoParse(run_.output);
    }
    void SetUp() override { ASSERT_EQ(run_.status, 0) << run_.output; }
    static Picture picture(const std::string& file, int width, int height) {
        Picture p = load(run_.folder / "work" / file);
        EXPECT_EQ(p.width, width) << file;
        EXPECT_EQ(p.height, height) << file;
        return p;
    }

    static CachedProgramRun run_;
    static TerrainLodYardDemoDemoLog log_;
};

CachedProgramRun TerrainLodYardDemoTest::run_;
TerrainLodYardDemoDemoLog TerrainLodYardDemoTest::log_;

// Drawn through the texture-batch path, the chunks show the cache's bakes: the lower third of every flight
// picture is textured ground, neither the black of an undrawn ground in the lit frame nor the even haze of the
// background.
TEST_F(TerrainLodYardDemoTest, TheGroundShowsInEveryFlightPicture) {
    ASSERT_EQ(log_.flight.size(), 10u) << run_.output;
    for (const std::string& name : log_.flight) {
        SCOPED_TRACE(name);
        const Picture p = picture(name + ".png", kTerrainLodYardDemoWidth, kTerrainLodYardDemoHeight);
        if (p.rgb.empty()) continue;
        int black = 0, total = 0;
        double sum = 0, squares = 0;
        for (int y = kTerrainLodYardDemoHeight * 2 / 3; y < kTerrainLodYardDemoHeight; ++y) {
            for (int x = 0; x < kTerrainLodYardDemoWidth; ++x) {
                const float grey = p.at(x, y).grey();
                black += grey < 12.0f;
                sum += grey;
                squares += grey * grey;
                ++total;
            }
        }
        const double mean = sum / total;
        const double spread = std::sqrt(std::max(0.0, squares / total - mean * mean));
        EXPECT_LT(black, total / 50) << black << " of " << total << " nearly black";
        EXPECT_GT(mean, 30.0);
        EXPECT_GT(spread, 5.0) << "the ground's texture";
    }
}

// The finest chunk within 48 units of the camera is of a level at least three finer (each an eighth of the
// side) than the finest chunk beyond 600 units.
TEST_F(TerrainLodYardDemoTest, FarChunksAreCoarserThanNearOnes) {
    ASSERT_EQ(log_.topDowns.size(), 10u) << run_.output;
    for (const TopDownView& view : log_.topDowns) {
        SCOPED_TRACE(view.file);
        const Picture p = picture(view.file, 512, 512);
        if (p.rgb.empty()) continue;
        int nearest = -1, farthest = -1;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const int level = levelOf(p.at(x, y));
                if (level < 0) continue;
                const double d = std::hypot(x - view.eye.x, y - view.eye.y);
                if (d < 12.0) nearest = std::max(nearest, level);
                if (d > 150.0) farthest = std::max(farthest, level);
            }
        }
        ASSERT_GE(nearest, 0) << "no chunk near the camera";
        ASSERT_GE(farthest, 0) << "no chunk far from the camera";
        EXPECT_GE(nearest, farthest + 3) << "near " << nearest << ", far " << farthest;
    }
}

// A crack between chunks of two sizes would show the sky below the horizon.
TEST_F(TerrainLodYardDemoTest, NoBackgroundShowsThroughTheGroundAcrossLevelSeams) {
    const Picture p = picture("oblique.png", kTerrainLodYardDemoWidth, kTerrainLodYardDemoHeight);
    ASSERT_FALSE(p.rgb.empty());
    ASSERT_GT(log_.horizon, 0.0) << run_.output;
    ASSERT_LT(log_.horizon, kTerrainLodYardDemoHeight * 0.8);
    const Colour sky = p.around(log_.sky.x, log_.sky.y);
    EXPECT_GT(sky.b, sky.r) << "the probe sees the sky";
    int skyLike = 0, total = 0;
    for (int y = static_cast<int>(log_.horizon) + 4; y < kTerrainLodYardDemoHeight; ++y) {
        for (int x = 0; x < kTerrainLodYardDemoWidth; ++x) {
            skyLike += distance(p.at(x, y), sky) < 16.0f;
            ++total;
        }
    }
    ASSERT_GT(total, kTerrainLodYardDemoWidth * 10);
    EXPECT_LE(skyLike, total / 500) << skyLike << " of " << total << " ground pixels look like the sky";
    ASSERT_FALSE(log_.seams.empty()) << "no seam between levels in view";
    for (const TerrainLodYardDemoPoint& s : log_.seams)
        EXPECT_GT(distance(p.around(s.x, s.y), sky), 40.0f) << s.x << ", " << s.y;
}

// The hillside view's probes: one material, lit by the sun or turned from it, all in sight of the eye.
TEST_F(TerrainLodYardDemoTest, SlopesTurnedFromTheSunAreDarker) {
    const Picture p = picture("hillside.png", kTerrainLodYardDemoWidth, kTerrainLodYardDemoHeight);
    ASSERT_FALSE(p.rgb.empty());
    ASSERT_GE(log_.lit.size(), 3u) << run_.output;
    ASSERT_GE(log_.shaded.size(), 3u) << run_.output;
    const auto mean = [&](const std::vector<TerrainLodYardDemoPoint>& points) {
        double sum = 0;
        for (const TerrainLodYardDemoPoint& q : points) sum += p.around(q.x, q.y).grey();
        return sum / static_cast<double>(points.size());
    };
    EXPECT_LT(mean(log_.shaded), mean(log_.lit) - 10.0);
}

TEST_F(TerrainLodYardDemoTest, TheSphereOverTheHoleFallsThroughWhileTheOthersRestOnTheGround) {
    ASSERT_EQ(log_.rests.size(), 4u) << run_.output;
    for (const Rest& rest : log_.rests) {
        EXPECT_LE(std::fabs(rest.gap), 0.01) << "within a centimetre of the ground";
        EXPECT_LT(rest.speed, 0.05) << "at rest";
    }
    EXPECT_GT(log_.fellBelow, 20.0) << run_.output;
}

// The lighting map shades by the sun and its shadow; the material map shows the yard's materials.
TEST_F(TerrainLodYardDemoTest, TheMapsShowTheLightAndTheMaterials) {
    const Picture light = picture("lighting.png", 256, 256);
    const Picture materials = picture("material_ids.png", 256, 256);
    ASSERT_FALSE(light.rgb.empty());
    ASSERT_FALSE(materials.rgb.empty());
    float darkest = 255, brightest = 0;
    std::map<int, int> colours;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            darkest = std::min(darkest, light.at(x, y).r);
            brightest = std::max(brightest, light.at(x, y).r);
            const Colour c = materials.at(x, y);
            ++colours[static_cast<int>(c.r) * 65536 + static_cast<int>(c.g) * 256 + static_cast<int>(c.b)];
        }
    }
    EXPECT_GT(brightest - darkest, 100.0f);
    EXPECT_GE(colours.size(), 3u);
}

}  // namespace

#endif  // TERRAIN_LOD_YARD_DEMO_PROGRAM
