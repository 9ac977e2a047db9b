// The yard's terrain decals as pictures, forward and deferred: the ground
// shows its four materials where the material map puts them, the road decal
// differs from the ground beside it and stays drawn over it between two nearby
// views, the skids are darker than the sand they cross in every picture (in the
// deferred pipeline baked into the ground by its texture cache), and each
// scorch fades over the second half of its life. The pixels to look at come from the
// program's log. The program runs once per build of it and its media; its
// log is checked against the golden file by its ctest.
#ifdef TERRAIN_DECAL_YARD_DEMO_PROGRAM

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/CachedProgramRun.h"
#include "YardDemoRun.h"
#include "YardPicture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTerrainDecalYardDemoWidth = 480;
constexpr int kTerrainDecalYardDemoHeight = 270;

struct TerrainDecalYardDemoColour {
    float r = 0, g = 0, b = 0;
    float grey() const { return (r + g + b) / 3.0f; }
    float spread() const { return std::max({r, g, b}) - std::min({r, g, b}); }
};

float terrainDecalYardDemoDistance(const TerrainDecalYardDemoColour& a, const TerrainDecalYardDemoColour& b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

struct TerrainDecalYardDemoPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    // The mean over the 3 x 3 pixels round a point given in pixels.
    TerrainDecalYardDemoColour around(double px, double py) const {
        TerrainDecalYardDemoColour c;
        int n = 0;
        const int cx = static_cast<int>(px), cy = static_cast<int>(py);
        for (int y = cy - 1; y <= cy + 1; ++y) {
            for (int x = cx - 1; x <= cx + 1; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                c.r += at(x, y)[0];
                c.g += at(x, y)[1];
                c.b += at(x, y)[2];
                ++n;
            }
        }
        if (n > 0) c.r /= n, c.g /= n, c.b /= n;
        return c;
    }
    int most(const TerrainDecalYardDemoPicture& o, int x, int y) const {
        int m = 0;
        for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(at(x, y)[c] - o.at(x, y)[c]));
        return m;
    }
};

TerrainDecalYardDemoPicture terrainDecalYardDemoLoad(const fs::path& path) {
    return yard_picture::load<TerrainDecalYardDemoPicture>(path);
}

struct Probe {
    double x, y, bx, by;
};

struct Scorch {
    double x, y, fade;
};

// What the log of one mode says.
struct ModeLog {
    std::map<std::string, std::pair<double, double>> ground;
    std::vector<Probe> road;
    std::map<int, std::vector<Probe>> skids;                // by frame
    std::map<int, std::map<int, Scorch>> scorches;          // by frame, then scorch
    std::map<int, std::map<std::string, unsigned>> queued;  // by frame, then technique
    std::map<int, std::map<std::string, unsigned>> baked;   // the cache's colour jobs: by frame, then technique
};

std::map<std::string, ModeLog> terrainDecalYardDemoParse(const std::string& output) {
    std::map<std::string, ModeLog> modes;
    std::istringstream in(output);
    ModeLog* mode = nullptr;
    int frame = 0;
    for (std::string line; std::getline(in, line);) {
        char word[96];
        double x = 0, y = 0, bx = 0, by = 0, left = 0, fade = 0;
        int k = 0;
        unsigned count = 0;
        if (std::sscanf(line.c_str(), "mode %15s", word) == 1) {
            mode = &modes[word];
            continue;
        }
        if (!mode) continue;
        if (std::sscanf(line.c_str(), " ground %15s at %lf %lf", word, &x, &y) == 3) {
            mode->ground[word] = {x, y};
        } else if (std::sscanf(line.c_str(), " probe road %d at %lf %lf beside %lf %lf", &k, &x, &y, &bx, &by) == 5) {
            mode->road.push_back({x, y, bx, by});
        } else if (std::sscanf(line.c_str(), " frame %d at", &k) == 1) {
            frame = k;
        } else if (std::sscanf(line.c_str(), " probe skid %d at %lf %lf beside %lf %lf", &k, &x, &y, &bx, &by) == 5) {
            mode->skids[frame].push_back({x, y, bx, by});
        } else if (std::sscanf(line.c_str(), " scorch %d at %lf %lf: life left %lf s, fade %lf", &k, &x, &y, &left,
                               &fade) == 5) {
            mode->scorches[frame][k] = {x, y, fade};
        } else if (std::sscanf(line.c_str(), " queued %95s %u", word, &count) == 2) {
            mode->queued[frame][word] = count;
        } else if (std::sscanf(line.c_str(), " baked %95s %u", word, &count) == 2) {
            mode->baked[frame][word] = count;
        }
    }
    return modes;
}

class TerrainDecalYardDemoTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        run_ = yard_demo::run(TERRAIN_DECAL_YARD_DEMO_CACHE, TERRAIN_DECAL_YARD_DEMO_PROGRAM, " --size 480x270");
        logs_ = terrainDecalYardDemoParse(run_.output);
    }
    void SetUp() override {
        ASSERT_EQ(run_.status, 0) << run_.output;
        ASSERT_EQ(logs_.count(GetParam()), 1u) << run_.output;
    }
    const ModeLog& log() const { return logs_.at(GetParam()); }
    TerrainDecalYardDemoPicture picture(const std::string& suffix) const {
        const std::string mode = GetParam();
        TerrainDecalYardDemoPicture p =
            terrainDecalYardDemoLoad(run_.folder / "work" / mode / (mode + "_" + suffix + ".png"));
        EXPECT_EQ(p.width, kTerrainDecalYardDemoWidth) << suffix;
        EXPECT_EQ(p.height, kTerrainDecalYardDemoHeight) << suffix;
        return p;
    }
    bool deferred() const { return std::string(GetParam()) == "deferred"; }

    static CachedProgramRun run_;
    static std::map<std::string, ModeLog> logs_;
};

CachedProgramRun TerrainDecalYardDemoTest::run_;
std::map<std::string, ModeLog> TerrainDecalYardDemoTest::logs_;

TEST_P(TerrainDecalYardDemoTest, TheGroundShowsEachMaterialOfTheMaterialMap) {
    const TerrainDecalYardDemoPicture ground = picture("ground");
    ASSERT_EQ(log().ground.size(), 4u) << run_.output;
    const auto colour = [&](const char* name) {
        const auto at = log().ground.at(name);
        return ground.around(at.first, at.second);
    };
    const TerrainDecalYardDemoColour grass = colour("grass"), sand = colour("sand"), rock = colour("rock"),
                                     road = colour("road");
    EXPECT_GT(grass.g, grass.r + 10) << "grass is green";
    EXPECT_GT(grass.g, grass.b + 10) << "grass is green";
    EXPECT_GT(sand.r, sand.b + 20) << "sand is yellow";
    EXPECT_GT(sand.grey(), road.grey() + 25) << "sand is brighter than the road";
    EXPECT_LT(rock.spread(), grass.spread()) << "rock is greyer than grass";
    EXPECT_LT(road.spread(), sand.spread()) << "the road is greyer than sand";
    EXPECT_GT(terrainDecalYardDemoDistance(rock, road), 10) << "rock and road differ";
}

TEST_P(TerrainDecalYardDemoTest, TheRoadDecalDiffersFromTheGroundBesideIt) {
    const TerrainDecalYardDemoPicture last = picture("180"), ground = picture("ground");
    ASSERT_EQ(log().road.size(), 6u);
    for (const Probe& p : log().road) {
        const TerrainDecalYardDemoColour on = last.around(p.x, p.y), beside = last.around(p.bx, p.by);
        EXPECT_GT(terrainDecalYardDemoDistance(on, beside), 25) << "at " << p.x << ", " << p.y;
        // And the worn road under it no longer shows as it did. Both are lit by the same sun, so the asphalt
        // differs from the dark worn road only by its own colour.
        EXPECT_GT(terrainDecalYardDemoDistance(on, ground.around(p.x, p.y)), 6) << "at " << p.x << ", " << p.y;
        EXPECT_LT(terrainDecalYardDemoDistance(beside, ground.around(p.bx, p.by)), 4)
            << "beside " << p.bx << ", " << p.by;
    }
}

// Where the decal covers the road, a view moved by two centimetres still
// shows the decal: ground that wins the depth test against it would show
// through in speckles that change with the view.
TEST_P(TerrainDecalYardDemoTest, TheRoadStaysDrawnOverTheGroundBetweenNearbyViews) {
    const TerrainDecalYardDemoPicture a = picture("still_a"), b = picture("still_b"), ground = picture("ground");
    const TerrainDecalYardDemoPicture before = picture("150"), after = picture("180");
    std::vector<char> decal(static_cast<size_t>(kTerrainDecalYardDemoWidth) * kTerrainDecalYardDemoHeight, 0);
    for (int y = 0; y < kTerrainDecalYardDemoHeight; ++y)
        for (int x = 0; x < kTerrainDecalYardDemoWidth; ++x)
            decal[static_cast<size_t>(y) * kTerrainDecalYardDemoWidth + x] = a.most(ground, x, y) > 12;
    // Inside only: the decal's edges move under a moving view.
    const auto inside = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (!decal[static_cast<size_t>(y + dy) * kTerrainDecalYardDemoWidth + x + dx]) return false;
        return true;
    };
    int covered = 0, groundShows = 0, changed = 0;
    // The road lies in the picture's lower half, below the sand with the skids and the scorches.
    for (int y = kTerrainDecalYardDemoHeight * 3 / 5; y < kTerrainDecalYardDemoHeight - 1; ++y) {
        for (int x = 1; x < kTerrainDecalYardDemoWidth - 1; ++x) {
            if (!inside(x, y)) continue;
            ++covered;
            if (b.most(ground, x, y) <= 4) ++groundShows;
            if (before.most(after, x, y) > 2) ++changed;
        }
    }
    EXPECT_GT(covered, kTerrainDecalYardDemoWidth * kTerrainDecalYardDemoHeight / 20)
        << "the road covers a good part of the picture";
    EXPECT_LT(groundShows, covered / 200 + 1) << groundShows << " of " << covered << " show the ground";
    EXPECT_EQ(changed, 0) << "the still camera's road changes between two pictures";
}

TEST_P(TerrainDecalYardDemoTest, TheSkidsAreDarkerThanTheSandBesideThem) {
    ASSERT_EQ(log().skids.count(180), 1u);
    const std::vector<Probe>& probes = log().skids.at(180);
    ASSERT_EQ(probes.size(), 6u);
    const TerrainDecalYardDemoPicture last = picture("180"), ground = picture("ground");
    // In the deferred pipeline the trail decal reaches the picture through the ground's texture cache, which bakes
    // the skids into the ground each time they are laid again.
    for (const Probe& p : probes) {
        const TerrainDecalYardDemoColour on = last.around(p.x, p.y), beside = last.around(p.bx, p.by);
        EXPECT_LT(on.grey(), beside.grey() - 20) << "at " << p.x << ", " << p.y;
        EXPECT_LT(on.grey(), ground.around(p.x, p.y).grey() - 20) << "at " << p.x << ", " << p.y;
    }
}

// While the car drives on, the skid rows laid since the last picture show in the next one: the strips are laid
// again over the whole way driven, and in the deferred pipeline the cache bakes their ground again. The probes
// that moved since the last picture lie on those new rows.
TEST_P(TerrainDecalYardDemoTest, EachPictureShowsTheSkidRowsLaidSinceTheLastOne) {
    const TerrainDecalYardDemoPicture ground = picture("ground");
    int checked = 0;
    for (const int frame : {90, 120, 150, 180}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(log().skids.count(frame), 1u);
        ASSERT_EQ(log().skids.count(frame - 30), 1u);
        const std::vector<Probe>& now = log().skids.at(frame);
        const std::vector<Probe>& before = log().skids.at(frame - 30);
        ASSERT_EQ(now.size(), before.size());
        const TerrainDecalYardDemoPicture p = picture(std::to_string(1000 + frame).substr(1));
        for (size_t k = 0; k < now.size(); ++k) {
            if (std::fabs(now[k].x - before[k].x) < 1.0 && std::fabs(now[k].y - before[k].y) < 1.0) continue;
            EXPECT_LT(p.around(now[k].x, now[k].y).grey(), ground.around(now[k].x, now[k].y).grey() - 20)
                << "probe " << k << " at " << now[k].x << ", " << now[k].y;
            ++checked;
        }
    }
    EXPECT_GE(checked, 8) << "the car drives on between the pictures";
}

TEST_P(TerrainDecalYardDemoTest, EachScorchFadesOverTheSecondHalfOfItsLife) {
    const TerrainDecalYardDemoPicture ground = picture("ground");
    // Scorch 0 comes at 0 s and lives 4 s; scorch 1 comes at 1 s.
    for (const int scorch : {0, 1}) {
        SCOPED_TRACE(scorch);
        std::map<int, float> darkness;
        for (const int frame : {30, 60, 90, 120, 150}) {
            const auto& alive = log().scorches.count(frame) ? log().scorches.at(frame) : std::map<int, Scorch>();
            const TerrainDecalYardDemoPicture p = picture(std::to_string(1000 + frame).substr(1));
            if (!alive.count(scorch)) continue;
            const Scorch& s = alive.at(scorch);
            darkness[frame] = ground.around(s.x, s.y).grey() - p.around(s.x, s.y).grey();
        }
        const int full = 30 * scorch + 60, half = full + 30, gone = full + 60;
        ASSERT_TRUE(darkness.count(full) && darkness.count(half) && darkness.count(gone));
        // The deferred ground is the cache's bake of its node, in which the small scorch covers fewer texels.
        EXPECT_GT(darkness[full], deferred() ? 15.0f : 25.0f) << "the scorch darkens the sand";
        const float share = darkness[half] / darkness[full];
        EXPECT_GT(share, 0.3f) << "half way through its fade";
        EXPECT_LT(share, 0.75f) << "half way through its fade";
        EXPECT_LT(darkness[gone], 0.1f * darkness[full]) << "at its end";
        EXPECT_GT(log().scorches.at(full).at(scorch).fade, log().scorches.at(half).at(scorch).fade);
    }
}

TEST_P(TerrainDecalYardDemoTest, TheMainPassHandsEachDecalToItsTechnique) {
    ASSERT_EQ(log().queued.count(180), 1u);
    const auto& queued = log().queued.at(180);
    ASSERT_EQ(log().scorches.at(180).size(), 4u) << "the scorches of 2 s to 5 s live";
    // The road, the start line and the four scorches; the engine runs with both terrain batch settings on.
    const char* normal =
        deferred() ? "TerrainDecalNormalDeferredTechnique(TS_STAGE_9)" : "TerrainDecalDiffuseNormalTechnique";
    const char* trail =
        deferred() ? "TerrainDecalDiffuseNormalTrailEffect:none" : "TerrainDecalDiffuseNormalTrailTechnique";
    ASSERT_EQ(queued.count(normal), 1u) << run_.output;
    ASSERT_EQ(queued.count(trail), 1u) << run_.output;
    if (!deferred()) {
        EXPECT_EQ(queued.at(normal), 6u);
        EXPECT_EQ(queued.at(trail), 2u);
        EXPECT_TRUE(log().baked.empty()) << "the forward ground has no texture cache";
        return;
    }
    // The deferred ground comes from its texture cache: the decals are baked by the cache's colour jobs and not
    // drawn again over it.
    EXPECT_EQ(queued.at(normal), 0u);
    EXPECT_EQ(queued.at(trail), 0u);
    ASSERT_EQ(log().baked.count(180), 1u) << run_.output;
    const auto& baked = log().baked.at(180);
    const char* bakedTrail = "TerrainDecalTrailDeferredTechnique(TS_STAGE_9)";
    ASSERT_EQ(baked.count(normal), 1u) << run_.output;
    ASSERT_EQ(baked.count(bakedTrail), 1u) << run_.output;
    EXPECT_EQ(baked.at(normal), 6u);
    EXPECT_EQ(baked.at(bakedTrail), 2u);
}

INSTANTIATE_TEST_SUITE_P(BothPipelines, TerrainDecalYardDemoTest, ::testing::Values("forward", "deferred"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

#endif  // TERRAIN_DECAL_YARD_DEMO_PROGRAM
