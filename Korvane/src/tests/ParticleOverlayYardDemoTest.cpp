// The yard's particles, car, mips and overlays as pictures: the smoke on the
// ground fades where it meets the ground while the smoke in the air does
// not, the glow lights a halo round itself, the refracting pane shows the
// picture behind it moved, the car is painted orange, the shake moves the
// picture, the crate's ambient-occlusion field darkens the ground at its foot,
// the grass west of the yard carries the level's plants, the far ones thin
// out when the fade is pulled in and all go when its range is cut to nothing,
// the impact shifts the colour channels apart, the rewind lays
// noise over it and the underwater look tints it towards the sea; the mip
// levels drawn on the device are the box-filtered halves of the level above.
// The pixels to look at come from the program's log. The program runs once
// per build of it and its media; its log is checked against the golden file
// by its ctest.
#ifdef PARTICLE_OVERLAY_YARD_DEMO_PROGRAM

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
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

constexpr int kParticleOverlayYardDemoWidth = 480;
constexpr int kParticleOverlayYardDemoHeight = 270;

struct ParticleOverlayYardDemoPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    int at(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
    double grey(int x, int y) const { return (at(x, y, 0) + at(x, y, 1) + at(x, y, 2)) / 3.0; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

ParticleOverlayYardDemoPicture particleOverlayYardDemoLoad(const fs::path& path) {
    return yard_picture::load<ParticleOverlayYardDemoPicture>(path);
}

struct Look {
    double x = 0, y = 0, radius = 0;
};

struct ParticleOverlayYardDemoDemoLog {
    std::map<std::string, Look> looks;
    std::vector<Look> bodies;
    std::vector<int> mipDifferences;
    // The picture's row of the ground straight ahead of the grass view, by range.
    std::map<int, double> grassRows;
};

ParticleOverlayYardDemoDemoLog particleOverlayYardDemoParse(const std::string& output) {
    ParticleOverlayYardDemoDemoLog log;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        char word[64];
        Look look;
        int level = 0, difference = 0;
        unsigned w = 0, h = 0;
        if (std::sscanf(line.c_str(), " look %63s at %lf %lf radius %lf", word, &look.x, &look.y, &look.radius) == 4) {
            log.looks[word] = look;
        } else if (std::sscanf(line.c_str(), " look grass at range %lf: row %lf", &look.x, &look.y) == 2) {
            log.grassRows[static_cast<int>(std::lround(look.x))] = look.y;
        } else if (std::sscanf(line.c_str(), " look body at %lf %lf", &look.x, &look.y) == 2) {
            log.bodies.push_back(look);
        } else if (std::sscanf(line.c_str(), " level %d %ux%u: largest difference from the box-filtered level above %d",
                               &level, &w, &h, &difference) == 4) {
            log.mipDifferences.push_back(difference);
        }
    }
    return log;
}

// The mean of a per-pixel measure over the pixels within r0..r1 of a point whose height relative to the point, in
// radii, lies in [low, high).
template <class Measure>
double ringMean(const ParticleOverlayYardDemoPicture& a, const Look& at, double r0, double r1, double low, double high,
                Measure measure) {
    double sum = 0;
    int n = 0;
    for (int y = static_cast<int>(at.y - r1); y <= static_cast<int>(at.y + r1); ++y) {
        for (int x = static_cast<int>(at.x - r1); x <= static_cast<int>(at.x + r1); ++x) {
            const double d = std::hypot(x - at.x, y - at.y), v = (y - at.y) / r1;
            if (!a.inside(x, y) || d < r0 || d > r1 || v < low || v >= high) continue;
            sum += measure(x, y);
            ++n;
        }
    }
    return n > 0 ? sum / n : 0.0;
}

// How much brighter `a` is than `b` on the ring.
double brighter(const ParticleOverlayYardDemoPicture& a, const ParticleOverlayYardDemoPicture& b, const Look& at,
                double r0, double r1, double low = -2, double high = 2) {
    return ringMean(a, at, r0, r1, low, high, [&](int x, int y) { return a.grey(x, y) - b.grey(x, y); });
}

// The largest change of any one channel from `b` to `a` on the ring: smoke of about the ground's brightness still
// shows in its colour.
double changed(const ParticleOverlayYardDemoPicture& a, const ParticleOverlayYardDemoPicture& b, const Look& at,
               double r0, double r1, double low = -2, double high = 2) {
    return ringMean(a, at, r0, r1, low, high, [&](int x, int y) {
        int most = 0;
        for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a.at(x, y, c) - b.at(x, y, c)));
        return double(most);
    });
}

// The mean difference of channel c of `a` from `b` moved by dx pixels, over the box of half-size `half` round a point.
double movedDifference(const ParticleOverlayYardDemoPicture& a, const ParticleOverlayYardDemoPicture& b, double cx,
                       double cy, int half, int dx, int c) {
    double sum = 0;
    int n = 0;
    for (int y = static_cast<int>(cy) - half; y < static_cast<int>(cy) + half; ++y) {
        for (int x = static_cast<int>(cx) - half; x < static_cast<int>(cx) + half; ++x) {
            if (!a.inside(x, y) || !b.inside(x + dx, y)) continue;
            sum += std::abs(a.at(x, y, c) - b.at(x + dx, y, c));
            ++n;
        }
    }
    return n > 0 ? sum / n : 1e9;
}

// The sideways move of channel c of `a` against `b` that fits best over the middle of the picture.
int bestMove(const ParticleOverlayYardDemoPicture& a, const ParticleOverlayYardDemoPicture& b, int c) {
    int best = 0;
    double least = 1e9;
    for (int dx = -16; dx <= 16; ++dx) {
        const double d = movedDifference(a, b, a.width / 2.0, a.height / 2.0, a.height / 2 - 20, dx, c);
        if (d < least) least = d, best = dx;
    }
    return best;
}

double changedShare(const ParticleOverlayYardDemoPicture& a, const ParticleOverlayYardDemoPicture& b) {
    size_t moved = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            int most = 0;
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a.at(x, y, c) - b.at(x, y, c)));
            if (most > 8) ++moved;
        }
    }
    return static_cast<double>(moved) / (static_cast<double>(a.width) * a.height);
}

double channelMean(const ParticleOverlayYardDemoPicture& p, int c) {
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) sum += p.at(x, y, c);
    return sum / (static_cast<double>(p.width) * p.height);
}

// The mean change of grey from one row to the next: noise in lines raises it.
double rowToRow(const ParticleOverlayYardDemoPicture& p) {
    double sum = 0;
    for (int y = 0; y + 1 < p.height; ++y)
        for (int x = 0; x < p.width; ++x) sum += std::fabs(p.grey(x, y) - p.grey(x, y + 1));
    return sum / (static_cast<double>(p.width) * (p.height - 1));
}

class ParticleOverlayYardDemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = yard_demo::run(PARTICLE_OVERLAY_YARD_DEMO_CACHE, PARTICLE_OVERLAY_YARD_DEMO_PROGRAM, " --size 480x270");
        log_ = particleOverlayYardDemoParse(run_.output);
    }
    void SetUp() override { ASSERT_EQ(run_.status, 0) << run_.output; }
    static ParticleOverlayYardDemoPicture picture(const char* name) {
        ParticleOverlayYardDemoPicture p =
            particleOverlayYardDemoLoad(run_.folder / "work" / (std::string(name) + ".png"));
        EXPECT_EQ(p.width, kParticleOverlayYardDemoWidth) << name;
        EXPECT_EQ(p.height, kParticleOverlayYardDemoHeight) << name;
        return p;
    }
    static const Look& look(const char* name) {
        static const Look none;
        const auto found = log_.looks.find(name);
        EXPECT_NE(found, log_.looks.end()) << name << "\n" << run_.output;
        return found == log_.looks.end() ? none : found->second;
    }

    static CachedProgramRun run_;
    static ParticleOverlayYardDemoDemoLog log_;
};

CachedProgramRun ParticleOverlayYardDemoTest::run_;
ParticleOverlayYardDemoDemoLog ParticleOverlayYardDemoTest::log_;

TEST_F(ParticleOverlayYardDemoTest, SmokeOnTheGroundFadesWhereItMeetsTheGroundAndSmokeInTheAirDoesNot) {
    const ParticleOverlayYardDemoPicture on = picture("particles_on"), off = picture("particles_off");
    ASSERT_FALSE(on.rgb.empty() || off.rgb.empty());
    const Look low = look("smoke_low"), high = look("smoke_high");
    // The bands of each sprite from its middle down to two fifths of its radius below it. The smoke is blended
    // over the picture in its own lit colour, darker, lighter or only of another hue than what is behind: its
    // size is the change.
    const double lowAbove = changed(on, off, low, 0, low.radius * 0.8, -0.6, -0.2);
    const double lowBottom = changed(on, off, low, 0, low.radius * 0.8, 0.0, 0.4);
    const double highBottom = changed(on, off, high, 0, high.radius * 0.8, 0.0, 0.4);
    // The frame's own noise over the ground changes a pixel by under 5.
    EXPECT_GT(lowAbove, 10.0) << "the low puff shows above the ground";
    EXPECT_GT(highBottom, 10.0) << "the high puff shows in all of its lower half";
    EXPECT_LT(lowBottom, highBottom * 0.3) << "where the low puff meets the ground it fades out";
}

TEST_F(ParticleOverlayYardDemoTest, TheGlowLightsAHaloRoundItself) {
    const ParticleOverlayYardDemoPicture on = picture("particles_on"), off = picture("particles_off");
    ASSERT_FALSE(on.rgb.empty() || off.rgb.empty());
    const Look glow = look("glow");
    const double core = brighter(on, off, glow, 0, glow.radius * 0.7);
    const double halo = brighter(on, off, glow, glow.radius * 1.3, glow.radius * 3.0);
    const double far = brighter(on, off, glow, glow.radius * 6.0, glow.radius * 8.0);
    EXPECT_GT(core, 30.0);
    EXPECT_GT(halo, 2.0) << "light beyond the sprite's own disc";
    // Far off only the frame's noise is left, as past the crate's field below.
    EXPECT_LT(std::fabs(far), 1.5) << "and not far from it";
}

TEST_F(ParticleOverlayYardDemoTest, TheRefractingPaneShowsThePictureBehindItMovedAlongX) {
    const ParticleOverlayYardDemoPicture on = picture("particles_on"), off = picture("particles_off");
    ASSERT_FALSE(on.rgb.empty() || off.rgb.empty());
    const Look pane = look("refraction");
    const int half = std::max(3, static_cast<int>(pane.radius * 0.6));
    const double unmoved = movedDifference(on, off, pane.x, pane.y, half, 0, 1);
    const double moved = std::min(movedDifference(on, off, pane.x, pane.y, half, 8, 1),
                                  movedDifference(on, off, pane.x, pane.y, half, -8, 1));
    EXPECT_GT(unmoved, 4.0) << "the lamp post behind it is not where it was";
    EXPECT_LT(moved, unmoved * 0.75) << "it is eight pixels along";
}

TEST_F(ParticleOverlayYardDemoTest, TheCarIsPaintedOrange) {
    const ParticleOverlayYardDemoPicture car = picture("car");
    ASSERT_FALSE(car.rgb.empty());
    ASSERT_EQ(log_.bodies.size(), 3u) << run_.output;
    for (const Look& at : log_.bodies) {
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        ASSERT_TRUE(car.inside(x, y));
        const int r = car.at(x, y, 0), g = car.at(x, y, 1), b = car.at(x, y, 2);
        // The paint halves the wood's green and takes its blue: red leads, green well under it, blue least.
        EXPECT_GT(r, g + 20) << at.x << ", " << at.y;
        EXPECT_LT(g * 10, r * 6) << at.x << ", " << at.y;
        EXPECT_GT(g, b) << at.x << ", " << at.y;
    }
}

// Against the same view without the field: the ground at the crate's foot is darker, but softly (the field keeps
// well over half the light there), and the ground past the field's box and far from it keeps its colour.
TEST_F(ParticleOverlayYardDemoTest, TheCratesFieldDarkensTheGroundAtItsFootAndNothingPastItsBox) {
    const ParticleOverlayYardDemoPicture off = picture("ao_off"), on = picture("ao_on");
    ASSERT_FALSE(off.rgb.empty() || on.rgb.empty());
    for (const char* name : {"footprint_south", "footprint_south_east", "footprint_east"}) {
        const Look& at = look(name);
        ASSERT_TRUE(on.inside(static_cast<int>(at.x), static_cast<int>(at.y))) << name;
        const double darker = brighter(off, on, at, 0, at.radius);
        EXPECT_GT(darker, 0.04 * off.grey(static_cast<int>(at.x), static_cast<int>(at.y))) << name;
        EXPECT_LT(darker, 0.5 * off.grey(static_cast<int>(at.x), static_cast<int>(at.y))) << name << ": too dark";
    }
    for (const char* name : {"past_field", "far_ground"}) {
        const Look& at = look(name);
        ASSERT_TRUE(on.inside(static_cast<int>(at.x), static_cast<int>(at.y))) << name;
        EXPECT_NEAR(brighter(off, on, at, 0, at.radius), 0.0, 1.5) << name;
    }
}

// The view low over the grass with the level's plants and with the fade range cut to nothing: the plants cover a
// part of the picture, in the grass's green; without them nothing of theirs is left.
TEST_F(ParticleOverlayYardDemoTest, TheGrassCarriesItsPlantsAndTheyGoWithTheFadeRangeCut) {
    const ParticleOverlayYardDemoPicture on = picture("foliage_on"), off = picture("foliage_off");
    ASSERT_FALSE(on.rgb.empty() || off.rgb.empty());
    size_t changed = 0, green = 0;
    for (int y = 0; y < on.height; ++y) {
        for (int x = 0; x < on.width; ++x) {
            int most = 0;
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(on.at(x, y, c) - off.at(x, y, c)));
            if (most <= 8) continue;
            ++changed;
            if (on.at(x, y, 1) > on.at(x, y, 0) && on.at(x, y, 1) > on.at(x, y, 2)) ++green;
        }
    }
    const double share = static_cast<double>(changed) / (static_cast<double>(on.width) * on.height);
    EXPECT_GT(share, 0.02) << "the plants cover a part of the view";
    EXPECT_LT(share, 0.5) << "and leave the ground between them";
    EXPECT_GT(static_cast<double>(green), 0.8 * static_cast<double>(changed)) << "in the grass's green";
}

// With the fade pulled in to run over the view, the plants beyond the cell the eye stands in thin out: the picture
// loses plant pixels, all of them farther than 12 units ahead, while the near plants stay as they were.
TEST_F(ParticleOverlayYardDemoTest, ThePulledInFadeThinsOnlyTheFarPlants) {
    const ParticleOverlayYardDemoPicture on = picture("foliage_on"), fade = picture("foliage_near_fade");
    ASSERT_FALSE(on.rgb.empty() || fade.rgb.empty());
    ASSERT_EQ(log_.grassRows.count(12), 1u) << run_.output;
    const int nearRow = static_cast<int>(log_.grassRows.at(12)) + 1;
    size_t far = 0, near = 0;
    for (int y = 0; y < on.height; ++y) {
        for (int x = 0; x < on.width; ++x) {
            int most = 0;
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(on.at(x, y, c) - fade.at(x, y, c)));
            if (most > 8) ++(y < nearRow ? far : near);
        }
    }
    EXPECT_GT(far, 100u) << "far plants gone";
    EXPECT_LE(near, 10u) << "below row " << nearRow << " the near plants stay";
}

TEST_F(ParticleOverlayYardDemoTest, TheShakeMovesThePicture) {
    const ParticleOverlayYardDemoPicture none = picture("overlay_none"), shake = picture("overlay_shake");
    ASSERT_FALSE(none.rgb.empty() || shake.rgb.empty());
    EXPECT_GT(changedShare(shake, none), 0.1);
}

TEST_F(ParticleOverlayYardDemoTest, TheImpactShiftsTheColourChannelsApart) {
    const ParticleOverlayYardDemoPicture none = picture("overlay_none"), impact = picture("overlay_impact");
    ASSERT_FALSE(none.rgb.empty() || impact.rgb.empty());
    const int red = bestMove(impact, none, 0), blue = bestMove(impact, none, 2);
    EXPECT_GE(std::abs(red - blue), 4) << "red moved " << red << ", blue " << blue;
}

TEST_F(ParticleOverlayYardDemoTest, TheRewindLaysNoiseOverThePicture) {
    const ParticleOverlayYardDemoPicture none = picture("overlay_none"), rewind = picture("overlay_rewind");
    ASSERT_FALSE(none.rgb.empty() || rewind.rgb.empty());
    EXPECT_GT(changedShare(rewind, none), 0.5);
    EXPECT_GT(rowToRow(rewind), rowToRow(none) * 2.0) << "lines of noise";
}

TEST_F(ParticleOverlayYardDemoTest, UnderWaterThePictureTurnsDarkerAndBluer) {
    const ParticleOverlayYardDemoPicture none = picture("overlay_none"), water = picture("overlay_underwater");
    ASSERT_FALSE(none.rgb.empty() || water.rgb.empty());
    const double before = channelMean(none, 2) - channelMean(none, 0);
    const double after = channelMean(water, 2) - channelMean(water, 0);
    EXPECT_GT(after, before + 20.0) << "more blue than red";
    EXPECT_LT(channelMean(water, 0) + channelMean(water, 1) + channelMean(water, 2),
              channelMean(none, 0) + channelMean(none, 1) + channelMean(none, 2));
}

TEST_F(ParticleOverlayYardDemoTest, EachMipLevelIsTheBoxFilteredHalfOfTheOneAbove) {
    ASSERT_EQ(log_.mipDifferences.size(), 5u) << run_.output;
    for (size_t i = 0; i < log_.mipDifferences.size(); ++i) EXPECT_LE(log_.mipDifferences[i], 1) << "level " << i + 1;
    const ParticleOverlayYardDemoPicture levels =
        particleOverlayYardDemoLoad(run_.folder / "work" / "mip_levels_1_to_5.png");
    EXPECT_EQ(levels.width, 512 + 256 + 128 + 64 + 32);
    EXPECT_EQ(levels.height, 512);
}

}  // namespace

#endif  // PARTICLE_OVERLAY_YARD_DEMO_PROGRAM
