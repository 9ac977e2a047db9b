// The hit-direction ring: which sector a hit lands in, the cap, the fading,
// the calls to the player HUD's movie, the fallback icons' places, and the
// settings it mends (no sectors, a threshold that is no positive number).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieCall.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/hud/RadialDamageHUD.h"

namespace {

constexpr double kRadialDamageHUDDegree = 3.14159265358979323846 / 180.0;
const Point3D kFacing(1.0f, 0.0f, 0.0f);

// A direction whose angle lies that many degrees past the facing's, the way the sectors count.
Point3D turned(double degrees) {
    return Point3D(static_cast<float>(std::cos(-degrees * kRadialDamageHUDDegree)), 0.0f,
                   static_cast<float>(std::sin(-degrees * kRadialDamageHUDDegree)));
}

ref_ptr<ScaleformMovieInstance> plainMovie() {
    swf::MovieFile file;
    EXPECT_TRUE(file.parse(std::string{'F', 'W', 'S', 10, 8, 0, 0, 0})) << file.error();
    ref_ptr<ScaleformMovieBase> base = new ScaleformMovieBase(file);
    return base->createInstance();
}

// The movie file that ships as the driver's HUD.
ref_ptr<ScaleformMovieInstance> radialDamageHUDShippedDriverMovie() {
    std::ifstream in(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/hud/hud_driver.swf", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    swf::MovieFile file;
    EXPECT_TRUE(file.parse(bytes)) << file.error();
    ref_ptr<ScaleformMovieBase> definition = new ScaleformMovieBase(file);
    return definition->createInstance();
}

// The sector count the shipped gameplay settings give, 1 when they give none.
int shippedSectorCount() {
    std::ifstream in(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/gameplay/gameplay.config");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("damage_indicator_segments", 0) == 0) return std::stoi(line.substr(line.find('=') + 1));
    }
    return 1;
}

// Where the ring's lines lie and how strongly they show: red lines only.
struct RingCanvas : swf::Canvas {
    void drawText(float, float, float, float, const std::string&, const swf::TextStyle&) override {}
    bool drawImage(const std::string&, float, float, float, float) override { return false; }
    void drawMark(float, float, float, uint32_t) override {}
    void drawRectangle(float, float, float, float, uint32_t) override {}
    void drawLine(float x0, float y0, float x1, float y1, float, uint32_t colour) override {
        if ((colour & 0xFFFFFFu) == 0xE03020u) lines.push_back({(x0 + x1) * 0.5f, (y0 + y1) * 0.5f, colour >> 24});
    }
    struct Line {
        float x, y;
        uint32_t alpha;
    };
    std::vector<Line> lines;
};

std::vector<std::string> displayCalls(const ref_ptr<ScaleformMovieInstance>& movie) {
    std::vector<std::string> calls;
    for (const ScaleformMovieCall& call : movie->getCalls())
        if (call.path == RadialDamageHUD::kDamageDisplay) calls.push_back(call.toText());
    return calls;
}

TEST(RadialDamageHUDTest, EightSectorsOfFortyFiveDegreesTakeTheirHits) {
    ref_ptr<RadialDamageHUD> ring(new RadialDamageHUD(8, 1.0f, 1.0f, ref_ptr<ScaleformMovieInstance>()));
    EXPECT_FLOAT_EQ(ring->getSegmentWidth(), 45.0f);
    const struct {
        Point3D direction;
        unsigned int sector;
    } cases[] = {
        {kFacing, 0},
        {turned(44.9), 0},
        {Point3D(1.0f, 0.0f, -1.0f), 1},  // exactly 45 degrees
        {turned(90.0), 2},
        {turned(180.5), 4},
        {turned(359.0), 7},
        // Just past the facing the other way: a hair under the full turn, which rounds to 360 and folds to 0.
        {Point3D(1.0f, 0.0f, 1e-20f), 0},
        {Point3D(0.0f, 0.0f, 0.0f), 0},
        {Point3D(std::nanf(""), 0.0f, 1.0f), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ring->sectorOf(kFacing, c.direction), c.sector) << c.direction.x << ", " << c.direction.z;
    ref_ptr<RadialDamageHUD> one(new RadialDamageHUD(1, 1.0f, 1.0f, ref_ptr<ScaleformMovieInstance>()));
    for (double degrees : {0.0, 90.0, 200.0, 359.9}) EXPECT_EQ(one->sectorOf(kFacing, turned(degrees)), 0u);
}

TEST(RadialDamageHUDTest, HitsAreCappedAtTheThresholdAndNeverGoBelowZero) {
    ref_ptr<RadialDamageHUD> ring(new RadialDamageHUD(8, 1.0f, 1.0f, ref_ptr<ScaleformMovieInstance>()));
    ring->showHitDirection(kFacing, turned(100.0), 0.6f);
    ring->showHitDirection(kFacing, turned(100.0), 0.6f);
    EXPECT_FLOAT_EQ(ring->getValue(2), 1.0f);
    ring->showHitDirection(kFacing, turned(100.0), -0.4f);
    EXPECT_FLOAT_EQ(ring->getValue(2), 0.6f);
    ring->showHitDirection(kFacing, turned(100.0), -5.0f);
    EXPECT_FLOAT_EQ(ring->getValue(2), 0.0f);
    ring->showHitDirection(kFacing, turned(100.0), std::nanf(""));
    EXPECT_FLOAT_EQ(ring->getValue(2), 0.0f) << "an amount that is no number changes nothing";
}

TEST(RadialDamageHUDTest, SettingsThatWouldBreakTheRingAreMended) {
    const struct {
        unsigned int segments;
        float threshold, rate;
        unsigned int wantSegments;
        float wantThreshold, wantRate;
    } cases[] = {
        {0, 1.0f, 1.0f, 1, 1.0f, 1.0f},  {4, 0.0f, 2.0f, 4, 1.0f, 2.0f},
        {4, -3.0f, 2.0f, 4, 1.0f, 2.0f}, {4, std::nanf(""), std::nanf(""), 4, 1.0f, 1.0f},
        {4, 2.5f, -1.0f, 4, 2.5f, 1.0f},
    };
    for (const auto& c : cases) {
        ref_ptr<RadialDamageHUD> ring(
            new RadialDamageHUD(c.segments, c.threshold, c.rate, ref_ptr<ScaleformMovieInstance>()));
        EXPECT_EQ(ring->getSegmentCount(), c.wantSegments);
        EXPECT_FLOAT_EQ(ring->getSegmentWidth(), 360.0f / static_cast<float>(c.wantSegments));
        EXPECT_FLOAT_EQ(ring->getThreshold(), c.wantThreshold);
        EXPECT_FLOAT_EQ(ring->getReductionRate(), c.wantRate);
        ring->showHitDirection(kFacing, turned(10.0), 100.0f);
        EXPECT_FLOAT_EQ(ring->getValue(0), c.wantThreshold);
    }
}

TEST(RadialDamageHUDTest, EverySectorIsSentEachActiveFrameAndAFullOneFadesInSixtyThreeFrames) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = plainMovie();
    ref_ptr<RadialDamageHUD> ring(new RadialDamageHUD(4, 1.0f, 1.0f, movie));
    ring->showHitDirection(kFacing, kFacing, 1.0f);
    ring->showDamage(16.0f, true);
    const std::vector<std::string> first = displayCalls(movie);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], "root.damage_display(0, 0.984000027179718)");
    EXPECT_EQ(first[1], "root.damage_display(1, 0)");
    EXPECT_EQ(first[3], "root.damage_display(3, 0)");
    int frames = 1;
    while (ring->getValue(0) > 0.0f && frames < 1000) {
        ring->showDamage(16.0f, true);
        ++frames;
    }
    EXPECT_EQ(frames, 63);
    EXPECT_LT(ring->getValue(0), 0.0f) << "the crossing frame sends a small negative intensity once";
    ring->showDamage(16.0f, true);
    EXPECT_EQ(ring->getValue(0), 0.0f);
    EXPECT_EQ(displayCalls(movie).size(), 64u * 4u);

    // Not racing: the values still gather and fade, and nothing is sent; afterwards what is left shows.
    ring->showHitDirection(kFacing, kFacing, 0.5f);
    ring->showDamage(100.0f, false);
    EXPECT_EQ(displayCalls(movie).size(), 64u * 4u) << "the movie was last sent all dark";
    EXPECT_NEAR(ring->getValue(0), 0.4f, 1e-6f);
    movie->setHidden(true);
    ring->showDamage(100.0f, true);
    EXPECT_EQ(displayCalls(movie).size(), 64u * 4u) << "a hidden movie gets nothing";
    movie->setHidden(false);
    ring->showDamage(100.0f, true);
    EXPECT_EQ(displayCalls(movie)[64 * 4], "root.damage_display(0, 0.20000001788139343)");

    // The player stops racing (its car is wrecked) with a sector lit: the movie is sent all dark once, then nothing.
    ring->showHitDirection(kFacing, turned(200.0), 1.0f);
    ring->showDamage(16.0f, true);
    ring->showDamage(16.0f, false);
    ring->showDamage(16.0f, false);
    const std::vector<std::string> calls = displayCalls(movie);
    ASSERT_EQ(calls.size(), 67u * 4u);
    EXPECT_EQ(calls[66 * 4 + 2], "root.damage_display(2, 0)");
    EXPECT_GT(ring->getValue(2), 0.9f) << "the value itself still fades as it would";
}

// The driver's own movie answers the calls by lighting the ring's sector where the fallback icon would stand:
// a hit from 90 degrees round lights the left of the view, and the light fades with the value.
TEST(RadialDamageHUDTest, TheDriverMovieLightsTheSectorOfTheHitWhereTheIconWouldStand) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = radialDamageHUDShippedDriverMovie();
    const int sectors = shippedSectorCount();
    ASSERT_EQ(sectors, 8) << "the movie draws eight sectors";
    for (int i = 0; i < sectors; ++i) EXPECT_TRUE(movie->isElementVisible("damage_ring.sector" + std::to_string(i)));
    ref_ptr<RadialDamageHUD> ring(new RadialDamageHUD(static_cast<unsigned int>(sectors), 1.0f, 1.0f, movie));
    const ViewportDesc full{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

    RingCanvas quiet;
    ring->showDamage(16.0f, true);
    movie->render(&quiet, full, 1280, 720);
    EXPECT_TRUE(quiet.lines.empty()) << "no hit, no light";

    const struct {
        double degrees;
        bool left, right, top, bottom;
    } cases[] = {{90.0, true, false, false, false},
                 {270.0, false, true, false, false},
                 {0.0, false, false, true, false},
                 {180.0, false, false, false, true}};
    for (const auto& c : cases) {
        ref_ptr<RadialDamageHUD> hit(new RadialDamageHUD(static_cast<unsigned int>(sectors), 1.0f, 1.0f, movie));
        hit->showHitDirection(kFacing, turned(c.degrees), 1.0f);
        hit->showDamage(16.0f, true);
        RingCanvas lit;
        movie->render(&lit, full, 1280, 720);
        ASSERT_FALSE(lit.lines.empty()) << c.degrees;
        for (const RingCanvas::Line& line : lit.lines) {
            EXPECT_EQ(line.alpha, 255u) << c.degrees;
            EXPECT_EQ(line.x < 640.0f - 300.0f, c.left) << c.degrees << ": " << line.x;
            EXPECT_EQ(line.x > 640.0f + 300.0f, c.right) << c.degrees << ": " << line.x;
            EXPECT_EQ(line.y < 360.0f - 180.0f, c.top) << c.degrees << ": " << line.y;
            EXPECT_EQ(line.y > 360.0f + 180.0f, c.bottom) << c.degrees << ": " << line.y;
        }
        // Half a second later the sector shows at half strength; once faded, nothing.
        hit->showDamage(500.0f, true);
        RingCanvas half;
        movie->render(&half, full, 1280, 720);
        ASSERT_FALSE(half.lines.empty());
        EXPECT_NEAR(static_cast<double>(half.lines[0].alpha), 127.0, 26.0) << c.degrees;
        hit->showDamage(1000.0f, true);
        hit->showDamage(16.0f, true);
        RingCanvas gone;
        movie->render(&gone, full, 1280, 720);
        EXPECT_TRUE(gone.lines.empty()) << c.degrees;
    }
}

// The icons stand on an ellipse of a third of the screen round its centre: sector 0 on top, unturned, the
// next sectors counter-clockwise.
TEST(RadialDamageHUDTest, TheFallbackIconsStandRoundTheScreensCentreFromTheTop) {
    ref_ptr<RadialDamageHUD> ring(new RadialDamageHUD(8, 1.0f, 1.0f, ref_ptr<ScaleformMovieInstance>()));
    const struct {
        unsigned int sector;
        float x, y, rotation;
    } cases[] = {
        {0, 640.0f, 360.0f - 0.33f * 720.0f, 0.0f},
        {1, 640.0f - 0.33f * 1280.0f * 0.70710678f, 360.0f - 0.33f * 720.0f * 0.70710678f, 0.78539816f},
        {2, 640.0f - 0.33f * 1280.0f, 360.0f, 1.57079633f},
        {4, 640.0f, 360.0f + 0.33f * 720.0f, 3.14159265f},
    };
    for (const auto& c : cases) {
        float x = 0, y = 0, rotation = 0;
        ring->spritePlace(c.sector, 1280.0f, 720.0f, x, y, rotation);
        EXPECT_NEAR(x, c.x, 0.01f) << c.sector;
        EXPECT_NEAR(y, c.y, 0.01f) << c.sector;
        EXPECT_NEAR(rotation, c.rotation, 1e-5f) << c.sector;
    }
}

}  // namespace
