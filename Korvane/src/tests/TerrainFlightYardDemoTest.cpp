// The yard's terrain flight as pictures and as what its log says: from high
// up the hills show lit and grassy, low over the road the dark road runs
// between the gate posts with the bright sand beside it, the grass is drawn
// whole near the eye and thins away from it, a ray from the eye meets the
// ground where the ground's height is, the camera passes both gates low over
// the road, and the box dropped on a hill comes to rest on the ground. The
// program runs once per build of it and its media; its log is checked against
// the golden file by its ctest.
#ifdef TERRAIN_FLIGHT_YARD_DEMO_PROGRAM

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

constexpr int kTerrainFlightYardDemoWidth = 256;
constexpr int kTerrainFlightYardDemoHeight = 144;
constexpr const char* kTerrainFlightYardDemoSize = "256x144";

using yard_picture::Colour;
using yard_picture::distance;
using yard_picture::load;
using yard_picture::Picture;

struct TerrainFlightYardDemoPoint {
    double x = 0, y = 0, z = 0;
};

// A gate as one picture shows it.
struct GateView {
    int frame = 0, gate = 0;
    TerrainFlightYardDemoPoint road, first, second;
    double away = 0;
};

// The foliage vertices of one distance band in one report.
struct TerrainFlightYardDemoBand {
    int frame = 0, band = 0, cells = 0;
    long drawn = 0, vertices = 0;
};

struct RayHit {
    int frame = 0;
    TerrainFlightYardDemoPoint eye, direction, hit;
    double distance = 0, ground = 0;
};

// What the log says.
struct FlightLog {
    std::vector<std::string> pictures;
    std::vector<GateView> gates;
    std::vector<TerrainFlightYardDemoBand> bands;
    std::vector<RayHit> rays;
    std::vector<std::pair<int, double>> throughGates;
    bool rested = false;
    double lowestCorner = 1e9, upY = 0, speed = 1e9;
};

FlightLog terrainFlightYardDemoParse(const std::string& output) {
    FlightLog log;
    std::istringstream in(output);
    int frame = 0, band = 0;
    TerrainFlightYardDemoPoint eye;
    for (std::string line; std::getline(in, line);) {
        char word[96];
        GateView g;
        TerrainFlightYardDemoBand b;
        RayHit r;
        double low = 0, high = 0, above = 0;
        int i = 0;
        if (std::sscanf(line.c_str(), "frame %d at %lf s: eye (%lf, %lf, %lf)", &frame, &low, &eye.x, &eye.y, &eye.z) ==
            5) {
            band = 0;
        } else if (std::sscanf(line.c_str(), "frame %d: through gate %d, %lf over the ground", &i, &g.gate, &above) ==
                   3) {
            log.throughGates.emplace_back(g.gate, above);
        } else if (std::sscanf(line.c_str(), " picture %95[a-z_0-9].png", word) == 1) {
            log.pictures.push_back(word);
        } else if (std::sscanf(line.c_str(),
                               " gate %d on the picture: road at %lf %lf, posts' feet at %lf %lf and %lf %lf, %lf away",
                               &g.gate, &g.road.x, &g.road.y, &g.first.x, &g.first.y, &g.second.x, &g.second.y,
                               &g.away) == 8) {
            g.frame = frame;
            log.gates.push_back(g);
        } else if (std::sscanf(line.c_str(), " foliage %lf to %lf: %d cells, %ld of %ld vertices drawn", &low, &high,
                               &b.cells, &b.drawn, &b.vertices) == 5) {
            b.frame = frame;
            b.band = band++;
            log.bands.push_back(b);
        } else if (std::sscanf(line.c_str(),
                               " ray from the eye toward (%lf, %lf, %lf): hits (%lf, %lf, %lf) after %lf, the ground "
                               "there %lf",
                               &r.direction.x, &r.direction.y, &r.direction.z, &r.hit.x, &r.hit.y, &r.hit.z,
                               &r.distance, &r.ground) == 8) {
            r.frame = frame;
            r.eye = eye;
            log.rays.push_back(r);
        } else if (std::sscanf(line.c_str(),
                               "box rests at (%lf, %lf, %lf), lowest corner %lf over the ground, up (%lf, %lf, %lf), "
                               "speed %lf",
                               &low, &high, &above, &log.lowestCorner, &eye.x, &log.upY, &eye.z, &log.speed) == 8) {
            log.rested = true;
        }
    }
    return log;
}

class TerrainFlightYardDemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = yard_demo::run(TERRAIN_FLIGHT_YARD_DEMO_CACHE, TERRAIN_FLIGHT_YARD_DEMO_PROGRAM,
                              std::string(" --size ") + kTerrainFlightYardDemoSize);
        log_ = terrainFlightYardDemoParse(run_.output);
    }
    void SetUp() override { ASSERT_EQ(run_.status, 0) << run_.output; }
    static Picture picture(const std::string& name) {
        Picture p = load(run_.folder / "work" / (name + ".png"));
        EXPECT_EQ(p.width, kTerrainFlightYardDemoWidth) << name;
        EXPECT_EQ(p.height, kTerrainFlightYardDemoHeight) << name;
        return p;
    }

    static CachedProgramRun run_;
    static FlightLog log_;
};

CachedProgramRun TerrainFlightYardDemoTest::run_;
FlightLog TerrainFlightYardDemoTest::log_;

// From hundreds of units up, the lower two thirds of the first picture are lit, textured ground, most of it grass.
TEST_F(TerrainFlightYardDemoTest, FromHighUpTheHillsShowLitAndGrassy) {
    ASSERT_EQ(log_.pictures.size(), 10u) << run_.output;
    const Picture p = picture(log_.pictures.front());
    ASSERT_FALSE(p.rgb.empty());
    int grass = 0, total = 0;
    double sum = 0, squares = 0;
    for (int y = kTerrainFlightYardDemoHeight / 3; y < kTerrainFlightYardDemoHeight; ++y) {
        for (int x = 0; x < kTerrainFlightYardDemoWidth; ++x) {
            const Colour c = p.at(x, y);
            grass += c.g > c.r + 20.0f && c.g > c.b + 20.0f;
            sum += c.grey();
            squares += c.grey() * c.grey();
            ++total;
        }
    }
    const double mean = sum / total;
    EXPECT_GT(mean, 60.0) << "lit ground";
    EXPECT_GT(std::sqrt(std::max(0.0, squares / total - mean * mean)), 5.0) << "the ground's texture";
    EXPECT_GT(grass, total * 2 / 5) << grass << " of " << total << " grass-green";
}

// Close to the gates the road between the posts is dark, the sand just outside either post bright. Only the
// nearest gate of a picture counts: the posts of a gate behind it stand beside the nearer gate's own.
TEST_F(TerrainFlightYardDemoTest, TheDarkRoadRunsBetweenTheGatePosts) {
    std::map<int, GateView> nearest;
    for (const GateView& g : log_.gates) {
        auto found = nearest.find(g.frame);
        if (g.away < 60.0 && (found == nearest.end() || g.away < found->second.away)) nearest[g.frame] = g;
    }
    std::vector<GateView> near;
    for (const auto& [frame, g] : nearest) near.push_back(g);
    ASSERT_FALSE(near.empty()) << run_.output;
    for (const GateView& g : near) {
        SCOPED_TRACE("frame " + std::to_string(g.frame) + ", gate " + std::to_string(g.gate));
        const Picture p = picture("flight_" + std::to_string(1000 + g.frame).substr(1));
        if (p.rgb.empty()) continue;
        // The posts stand about the road's middle, one either side of it.
        EXPECT_LT(g.first.x, g.road.x);
        EXPECT_GT(g.second.x, g.road.x);
        const float road = p.around(g.road.x, g.road.y).grey();
        for (const TerrainFlightYardDemoPoint& post : {g.first, g.second}) {
            const double ox = post.x + (post.x - g.road.x) * 0.3, oy = post.y + (post.y - g.road.y) * 0.3;
            const float beside = p.around(ox, oy).grey();
            EXPECT_LT(road, beside - 60.0f)
                << "road " << road << ", beside the post at " << ox << " " << oy << ": " << beside;
        }
    }
}

// Within the fade's start every visible cell is drawn whole; farther out less and less of each is drawn.
TEST_F(TerrainFlightYardDemoTest, TheGrassThinsAwayFromTheEye) {
    ASSERT_EQ(log_.bands.size(), 30u) << run_.output;
    int compared = 0;
    for (size_t k = 0; k + 2 < log_.bands.size(); k += 3) {
        const TerrainFlightYardDemoBand& nearBand = log_.bands[k];
        const TerrainFlightYardDemoBand& middle = log_.bands[k + 1];
        const TerrainFlightYardDemoBand& far = log_.bands[k + 2];
        SCOPED_TRACE("frame " + std::to_string(nearBand.frame));
        if (nearBand.vertices > 0) {
            EXPECT_EQ(nearBand.drawn, nearBand.vertices) << "near cells drawn whole";
        }
        if (nearBand.vertices == 0 || middle.vertices == 0 || far.vertices == 0) continue;
        const double n = static_cast<double>(nearBand.drawn) / nearBand.vertices;
        const double m = static_cast<double>(middle.drawn) / middle.vertices;
        const double f = static_cast<double>(far.drawn) / far.vertices;
        EXPECT_GT(n, m);
        EXPECT_GT(m, f);
        EXPECT_LT(f, 0.5);
        EXPECT_GT(far.drawn, 0) << "the far grass thins, it does not vanish at once";
        ++compared;
    }
    EXPECT_GE(compared, 3) << "reports with grass in all three bands";
}

// The ray from the eye along the view meets the terrain's triangles where the ground's height is, on the ray.
TEST_F(TerrainFlightYardDemoTest, TheRayFromTheEyeMeetsTheGround) {
    ASSERT_EQ(log_.rays.size(), 10u) << run_.output;
    for (const RayHit& r : log_.rays) {
        SCOPED_TRACE("frame " + std::to_string(r.frame));
        EXPECT_NEAR(r.hit.y, r.ground, 2e-3);
        EXPECT_GT(r.distance, 0.0);
        for (int a = 0; a < 3; ++a) {
            const double eye = a == 0 ? r.eye.x : a == 1 ? r.eye.y : r.eye.z;
            const double d = a == 0 ? r.direction.x : a == 1 ? r.direction.y : r.direction.z;
            const double hit = a == 0 ? r.hit.x : a == 1 ? r.hit.y : r.hit.z;
            // The direction is logged to four decimals, which over the distance makes up most of the slack.
            EXPECT_NEAR(eye + d * r.distance, hit, 1e-4 * r.distance + 0.005) << "axis " << a;
        }
    }
}

TEST_F(TerrainFlightYardDemoTest, TheCameraPassesBothGatesLowOverTheRoad) {
    ASSERT_EQ(log_.throughGates.size(), 2u) << run_.output;
    EXPECT_NE(log_.throughGates[0].first, log_.throughGates[1].first);
    for (const auto& [gate, above] : log_.throughGates) EXPECT_NEAR(above, 2.5, 0.01) << "gate " << gate;
}

TEST_F(TerrainFlightYardDemoTest, TheBoxComesToRestOnTheHill) {
    ASSERT_TRUE(log_.rested) << run_.output;
    EXPECT_LE(std::fabs(log_.lowestCorner), 0.01) << "within a centimetre of the ground";
    EXPECT_GT(log_.upY, 0.99) << "standing on a face";
    EXPECT_LT(log_.speed, 0.05) << "at rest";
}

}  // namespace

#endif  // TERRAIN_FLIGHT_YARD_DEMO_PROGRAM
