// The yard's weathers as pictures: under a clear sky and under the sky box the
// sun shows where the camera projects it, the sky box shows through its light
// fog, the dome is paler in its haze near the horizon than higher up, as its
// gradient gives it, and redder after sunset than in the morning, the storm's sky is
// greyer, bluer and darker than the clear one, and the sea lies round the yard's
// island from its coast to the horizon without a repeating pattern; at no hour
// does a near-black band lie above the horizon. The program runs once per build of it
// and its media; its log is checked against the golden file by its ctest.
#ifdef YARD_WEATHER_DEMO_PROGRAM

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

struct YardWeatherDemoPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    // The mean colour of the rows [top, bottom), each channel 0 to 1.
    void meanOfRows(int top, int bottom, double mean[3]) const {
        mean[0] = mean[1] = mean[2] = 0.0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) mean[c] += at(x, y)[c] / 255.0;
        const double n = static_cast<double>(bottom - top) * width;
        for (int c = 0; c < 3; ++c) mean[c] /= n;
    }
};

YardWeatherDemoPicture yardWeatherDemoLoad(const fs::path& path) {
    return yard_picture::load<YardWeatherDemoPicture>(path);
}

class YardWeatherDemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { run_ = yard_demo::run(YARD_WEATHER_DEMO_CACHE, YARD_WEATHER_DEMO_PROGRAM, ""); }
    static YardWeatherDemoPicture picture(const std::string& name) {
        return yardWeatherDemoLoad(run_.folder / "work" / (name + ".png"));
    }
    // The sea view's pictures the program draws, one for each weather and time.
    static std::vector<std::string> seaPictures() {
        std::vector<std::string> names;
        for (const char* weather : {"weather_clear", "weather_storm", "weather_skybox"})
            for (const char* time : {"0600", "1000", "1500", "1930"})
                names.push_back(std::string(weather) + "_" + time + "_sea");
        return names;
    }
    // The pixels the log says the sun projects to, by picture.
    static std::map<std::string, std::pair<double, double>> sunPixels() {
        std::map<std::string, std::pair<double, double>> out;
        std::istringstream log(run_.output);
        for (std::string line; std::getline(log, line);) {
            char name[64];
            double x = 0, y = 0;
            if (std::sscanf(line.c_str(), " picture %63[a-z_0-9]: the sun at pixel (%lf, %lf)", name, &x, &y) == 3)
                out[name] = {x, y};
        }
        return out;
    }
    // The pixels the log gives for the sky at 2 and 25 degrees above the horizon, by picture.
    static std::map<std::string, std::map<int, std::pair<double, double>>> domePixels() {
        std::map<std::string, std::map<int, std::pair<double, double>>> out;
        std::istringstream log(run_.output);
        for (std::string line; std::getline(log, line);) {
            char name[64];
            double degrees = 0, x = 0, y = 0;
            if (std::sscanf(line.c_str(), " picture %63[a-z_0-9]: %lf deg above the horizon at pixel (%lf, %lf)", name,
                            &degrees, &x, &y) == 4)
                out[name][static_cast<int>(std::lround(degrees))] = {x, y};
        }
        return out;
    }
    static CachedProgramRun run_;
};

CachedProgramRun YardWeatherDemoTest::run_;

// The centre of the sun's glare: the pixels within a few levels of the brightest one near where it should be.
bool sunCentre(const YardWeatherDemoPicture& p, double px, double py, double& cx, double& cy) {
    constexpr int kReach = 40;
    int brightest = 0;
    const int x0 = std::max(0, static_cast<int>(px) - kReach), x1 = std::min(p.width, static_cast<int>(px) + kReach);
    const int y0 = std::max(0, static_cast<int>(py) - kReach), y1 = std::min(p.height, static_cast<int>(py) + kReach);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) brightest = std::max(brightest, p.at(x, y)[0] + p.at(x, y)[1] + p.at(x, y)[2]);
    double sx = 0, sy = 0, n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (p.at(x, y)[0] + p.at(x, y)[1] + p.at(x, y)[2] < brightest - 6) continue;
            sx += x + 0.5;
            sy += y + 0.5;
            ++n;
        }
    }
    if (n == 0) return false;
    cx = sx / n;
    cy = sy / n;
    return true;
}

TEST_F(YardWeatherDemoTest, EveryWeatherAndTimeGivesItsTwoPictures) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    for (const char* weather : {"weather_clear", "weather_storm", "weather_skybox"}) {
        for (const char* time : {"0600", "1000", "1500", "1930"}) {
            for (const char* view : {"sun", "sea"}) {
                const std::string name = std::string(weather) + "_" + time + "_" + view;
                const YardWeatherDemoPicture p = picture(name);
                EXPECT_EQ(p.width, 640) << name;
                EXPECT_EQ(p.height, 360) << name;
            }
        }
    }
}

TEST_F(YardWeatherDemoTest, UnderAClearSkyAndTheSkyBoxTheSunShowsWithinTwoPixelsOfItsProjectedDirection) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    const auto pixels = sunPixels();
    int checked = 0;
    // The storm's sheets hide its dim sun. The sky box's sun is the box's own, up at every time of day.
    for (const auto& [name, at] : pixels) {
        if (name.rfind("weather_storm", 0) == 0) continue;
        const YardWeatherDemoPicture p = picture(name);
        double cx = 0, cy = 0;
        ASSERT_TRUE(sunCentre(p, at.first, at.second, cx, cy)) << name;
        EXPECT_LE(std::hypot(cx - at.first, cy - at.second), 2.0)
            << name << ": the glare's centre (" << cx << ", " << cy << ") against (" << at.first << ", " << at.second
            << ")";
        ++checked;
    }
    EXPECT_EQ(checked, 3 + 4) << "the clear sky's three times of day with the sun up and the sky box's four";
}

// The sky box's fog is light: its density is the share of fog colour at its end distance, so the box's blue sky
// shows over the fog's pale pink (0.8, 0.7, 0.65) at every time of day.
TEST_F(YardWeatherDemoTest, UnderTheSkyBoxItsSkyShowsThroughItsFog) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    for (const char* time : {"0600", "1000", "1500", "1930"}) {
        const YardWeatherDemoPicture p = picture(std::string("weather_skybox_") + time + "_sun");
        ASSERT_EQ(p.height, 360) << time;
        double sky[3];
        p.meanOfRows(0, p.height / 4, sky);
        EXPECT_GT(sky[2], sky[0] + 0.2) << time << ": blue " << sky[2] << " against red " << sky[0];
    }
}

// The clear sky's gradient (weather_clear.cfg: haze (0.9, 0.92, 0.95) over the lowest 5 degrees, gradient
// (0.3, 0.2, 0.05) over 70, base (0.5, 0.68, 0.92), power 2, multiplier 1) at an elevation in degrees.
void clearSkyColour(double elevation, double out[3]) {
    const double haze[3] = {0.9, 0.92, 0.95}, gradient[3] = {0.3, 0.2, 0.05}, base[3] = {0.5, 0.68, 0.92};
    const double f1 = std::max(5.0 - elevation, 0.0) / 5.0, f2 = std::max(70.0 - elevation, 0.0) / 70.0;
    for (int c = 0; c < 3; ++c) {
        const double sky = gradient[c] * f2 + base[c];
        out[c] = std::pow((haze[c] - sky) * f1 + sky, 2.0);
    }
}

// The dome's haze: a few degrees above the horizon the sky is paler (more red and green against its blue) than
// higher up, as the gradient gives it. The exposure scales all three channels alike, so the ratios of the
// picture's channels follow the formula's; the bloom's glow greys them a little.
TEST_F(YardWeatherDemoTest, NearTheHorizonTheDomeIsPalerThanHigherUpAsItsGradientGives) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    const auto pixels = domePixels();
    int checked = 0;
    for (const auto& [name, rows] : pixels) {
        // After sunset (19:30) the night scale trades red for blue: the gradient alone no longer gives the colour.
        if (name.rfind("weather_clear", 0) != 0 || name.find("_1930_") != std::string::npos || !rows.count(2) ||
            !rows.count(25))
            continue;
        const YardWeatherDemoPicture p = picture(name);
        ASSERT_EQ(p.height, 360) << name;
        double ratio[2][2] = {};
        int k = 0;
        for (const int degrees : {2, 25}) {
            const auto [px, py] = rows.at(degrees);
            double mean[3] = {0, 0, 0};
            int n = 0;
            for (int y = static_cast<int>(py) - 2; y <= static_cast<int>(py) + 2; ++y)
                for (int x = static_cast<int>(px) - 20; x <= static_cast<int>(px) + 20; ++x, ++n)
                    for (int c = 0; c < 3; ++c) mean[c] += p.at(x, y)[c];
            double expected[3];
            clearSkyColour(degrees, expected);
            ratio[k][0] = mean[0] / mean[2];
            ratio[k][1] = mean[1] / mean[2];
            EXPECT_NEAR(ratio[k][0], expected[0] / expected[2], 0.1) << name << " at " << degrees << " deg: red/blue";
            EXPECT_NEAR(ratio[k][1], expected[1] / expected[2], 0.1) << name << " at " << degrees << " deg: green/blue";
            ++k;
        }
        EXPECT_GT(ratio[0][0], ratio[1][0] + 0.1) << name << ": the haze is paler than the sky above it";
        ++checked;
    }
    EXPECT_GE(checked, 1) << "a clear-sky picture shows the horizon";
}

// At every hour the sky above the horizon is one sky: no band of rows falls near black against the rest, as it
// did at dusk when the clouds and the sea kept their daylight over a dome the night had darkened.
TEST_F(YardWeatherDemoTest, AtNoHourDoesANearBlackBandLieAboveTheHorizon) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    constexpr double kLeast = 0.4;  // of the brightest row's mean luminance
    int checked = 0, dusk = 0;
    for (const auto& [name, rows] : domePixels()) {
        if (name.rfind("weather_skybox", 0) == 0 || !rows.count(2)) continue;
        const YardWeatherDemoPicture p = picture(name);
        ASSERT_EQ(p.height, 360) << name;
        const int horizon = std::clamp(static_cast<int>(rows.at(2).second), 1, p.height);
        std::vector<double> luminance;
        for (int y = 0; y < horizon; ++y) {
            double mean[3];
            p.meanOfRows(y, y + 1, mean);
            luminance.push_back(0.2126 * mean[0] + 0.7152 * mean[1] + 0.0722 * mean[2]);
        }
        const double brightest = *std::max_element(luminance.begin(), luminance.end());
        ASSERT_GT(brightest, 0.05) << name << ": the sky shows";
        for (int y = 0; y < horizon; ++y)
            EXPECT_GE(luminance[static_cast<size_t>(y)], kLeast * brightest)
                << name << ": row " << y << " of the sky is near black, " << luminance[static_cast<size_t>(y)]
                << " against " << brightest;
        ++checked;
        if (name.find("_1930_") != std::string::npos) ++dusk;
    }
    EXPECT_GE(checked, 4) << "the clear and the stormy sky by day and at dusk";
    EXPECT_EQ(dusk, 2) << "the clear and the stormy sky at dusk";
}

// The ground is lit by the hour as the sky is: from the same view over the yard and the sea, the ground at dusk
// keeps no more of its daylight brightness than the sky over the horizon keeps of its own (with a quarter's
// allowance), where it had stayed lit as by day, brighter than the darkened sky.
TEST_F(YardWeatherDemoTest, AfterSunsetTheGroundDimsWithTheSky) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    const auto luminance = [](const YardWeatherDemoPicture& p, int top, int bottom) {
        double mean[3];
        p.meanOfRows(top, bottom, mean);
        return 0.2126 * mean[0] + 0.7152 * mean[1] + 0.0722 * mean[2];
    };
    // The sea pictures' rows: the sky over the horizon at the top, the island's slopes at the bottom.
    constexpr int kSkyRows = 20, kGroundTop = 250;
    for (const char* weather : {"weather_clear", "weather_storm"}) {
        const YardWeatherDemoPicture day = picture(std::string(weather) + "_1000_sea");
        const YardWeatherDemoPicture dusk = picture(std::string(weather) + "_1930_sea");
        ASSERT_EQ(day.height, 360) << weather;
        ASSERT_EQ(dusk.height, 360) << weather;
        const double skyKept = luminance(dusk, 0, kSkyRows) / luminance(day, 0, kSkyRows);
        const double groundKept = luminance(dusk, kGroundTop, dusk.height) / luminance(day, kGroundTop, day.height);
        EXPECT_LT(skyKept, 0.6) << weather << ": the sky darkens at dusk";
        EXPECT_LE(groundKept, 1.25 * skyKept)
            << weather << ": the ground keeps " << groundKept << " of its daylight, the sky " << skyKept;
    }
}

TEST_F(YardWeatherDemoTest, AfterSunsetTheDomeIsRedderThanInTheMorning) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    double morning[3], evening[3];
    const YardWeatherDemoPicture am = picture("weather_clear_1000_sun"), pm = picture("weather_clear_1930_sun");
    am.meanOfRows(0, am.height / 4, morning);
    pm.meanOfRows(0, pm.height / 4, evening);
    EXPECT_GT(evening[0] / evening[2], morning[0] / morning[2] + 0.2)
        << "red to blue " << evening[0] / evening[2] << " at 19:30, " << morning[0] / morning[2] << " at 10:00";
}

TEST_F(YardWeatherDemoTest, TheStormsSkyIsGreyerAndBluerThanTheClearOne) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    for (const char* time : {"1000", "1500"}) {
        double clear[3], storm[3];
        const YardWeatherDemoPicture c = picture(std::string("weather_clear_") + time + "_sun");
        const YardWeatherDemoPicture s = picture(std::string("weather_storm_") + time + "_sun");
        c.meanOfRows(0, c.height / 4, clear);
        s.meanOfRows(0, s.height / 4, storm);
        const auto saturation = [](const double m[3]) {
            const double high = std::max({m[0], m[1], m[2]}), low = std::min({m[0], m[1], m[2]});
            return high > 0 ? (high - low) / high : 0.0;
        };
        EXPECT_LT(saturation(storm), saturation(clear) * 0.6) << time << ": the storm's sky is greyer";
        EXPECT_GT(storm[2], storm[0]) << time << ": and still blue rather than red";
    }
    // Darker too, in the light the dome is drawn with: the settled light adaptation then evens out the two
    // pictures' brightness, as an eye does.
    const auto meanSky = [](const std::string& weather, const std::string& time) {
        std::istringstream log(run_.output);
        bool inWeather = false, atTime = false;
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("weather ", 0) == 0) inWeather = line.find(weather) != std::string::npos;
            if (line.rfind("  at ", 0) == 0) atTime = inWeather && line == "  at " + time;
            const size_t mean = line.find("mean (");
            if (!atTime || line.find("    sky: ") != 0 || mean == std::string::npos) continue;
            double r = 0, g = 0, b = 0;
            if (std::sscanf(line.c_str() + mean, "mean (%lf, %lf, %lf)", &r, &g, &b) == 3) return r + g + b;
        }
        return -1.0;
    };
    for (const char* time : {"1000", "1500"}) {
        const double clear = meanSky("weather_clear", time), storm = meanSky("weather_storm", time);
        ASSERT_GT(clear, 0.0) << time;
        ASSERT_GT(storm, 0.0) << time;
        EXPECT_LT(storm, clear) << time << ": the storm's mean sky is darker";
    }
}

// Rows [top, bottom) of a picture.
struct YardWeatherDemoBand {
    int top, bottom;
};

// Row y's brightness less its mean along the row, and that row's variance (mean square).
std::vector<double> centredBrightness(const YardWeatherDemoPicture& p, int y, double& variance) {
    std::vector<double> row(static_cast<size_t>(p.width));
    double mean = 0;
    for (int x = 0; x < p.width; ++x) {
        const unsigned char* c = p.at(x, y);
        row[static_cast<size_t>(x)] = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        mean += row[static_cast<size_t>(x)];
    }
    mean /= p.width;
    variance = 0;
    for (double& v : row) {
        v -= mean;
        variance += v * v;
    }
    variance /= p.width;
    return row;
}

// Looking south from high over the yard the horizon lies at row 28. The land round the height grid falls to the
// sea floor within some 200 units of the grid's edge, so from the horizon down to the coast, below row 150, the
// picture is the sea in front of the camera, water blue rather than the ground's green, in every weather and at
// every time; below the coast the hills of the yard's island.
TEST_F(YardWeatherDemoTest, FromTheHorizonToTheCoastTheSeaShowsInEveryWeather) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    // The far sea under the horizon, the sea beyond the coast and the near sea just before it.
    const YardWeatherDemoBand bands[] = {{30, 38}, {60, 100}, {100, 145}};
    for (const std::string& name : seaPictures()) {
        const YardWeatherDemoPicture p = picture(name);
        ASSERT_EQ(p.height, 360) << name;
        for (const YardWeatherDemoBand& band : bands) {
            double sea[3];
            p.meanOfRows(band.top, band.bottom, sea);
            EXPECT_GT(sea[2], sea[1]) << name << " rows " << band.top << ": blue " << sea[2] << " against green "
                                      << sea[1];
            EXPECT_GT(sea[2], sea[0] + 0.1)
                << name << " rows " << band.top << ": blue " << sea[2] << " against red " << sea[0];
        }
        double land[3];
        p.meanOfRows(250, 360, land);
        EXPECT_GT(land[1], land[2]) << name << ": the island's hills, green " << land[1] << " against blue " << land[2];
    }
}

// The sea shows no repeat: along a row of the picture (one distance from the camera, so one scale) its brightness
// is no more alike a fixed number of pixels along than anywhere else. A tiled pattern of waves gives the rows a
// period whose autocorrelation stands out (about 0.2 for a sea of one small tile of six waves); the rows here
// keep every lag's mean correlation under 0.14, in every weather and at every time.
TEST_F(YardWeatherDemoTest, TheSeaRepeatsNoPatternAlongItsRows) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    constexpr int kShortest = 6, kLongest = 240;
    const YardWeatherDemoBand bands[] = {{40, 60}, {60, 100}, {100, 140}};
    for (const std::string& name : seaPictures()) {
        const YardWeatherDemoPicture p = picture(name);
        ASSERT_EQ(p.height, 360) << name;
        for (const YardWeatherDemoBand& band : bands) {
            std::vector<double> correlation(kLongest, 0.0);
            int rows = 0;
            for (int y = band.top; y < band.bottom; ++y) {
                double variance = 0;
                const std::vector<double> row = centredBrightness(p, y, variance);
                if (!(variance > 0.0)) continue;
                ++rows;
                for (int lag = kShortest; lag < kLongest; ++lag) {
                    double sum = 0;
                    for (int x = 0; x + lag < p.width; ++x)
                        sum += row[static_cast<size_t>(x)] * row[static_cast<size_t>(x + lag)];
                    correlation[static_cast<size_t>(lag)] += sum / (p.width - lag) / variance;
                }
            }
            ASSERT_GT(rows, 0) << name << " rows " << band.top << ": the sea shows";
            int worst = kShortest;
            for (int lag = kShortest; lag < kLongest; ++lag)
                if (correlation[static_cast<size_t>(lag)] > correlation[static_cast<size_t>(worst)]) worst = lag;
            EXPECT_LT(correlation[static_cast<size_t>(worst)] / rows, 0.14)
                << name << " rows " << band.top << " to " << band.bottom << " repeat every " << worst << " pixels";
        }
    }
}

// The sea reads as water, not a speckle: along its rows a pixel is like its neighbour, as where each pixel shows the
// waves over its own stretch of sea, averaged. A sea whose pixels each read one texel of many waves gives each its
// own brightness (neighbours' correlation 0.23-0.30 in the far sea, 0.38-0.43 nearer); averaged, 0.44-0.48 and
// 0.57-0.60.
TEST_F(YardWeatherDemoTest, AlongItsRowsASeaPixelIsLikeItsNeighbour) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    struct Least {
        YardWeatherDemoBand band;
        double correlation;
    };
    const Least bands[] = {{{40, 60}, 0.37}, {{60, 100}, 0.5}};
    for (const std::string& name : seaPictures()) {
        const YardWeatherDemoPicture p = picture(name);
        ASSERT_EQ(p.height, 360) << name;
        for (const Least& least : bands) {
            double sum = 0;
            int rows = 0;
            for (int y = least.band.top; y < least.band.bottom; ++y) {
                double variance = 0, neighbours = 0;
                const std::vector<double> row = centredBrightness(p, y, variance);
                for (int x = 0; x + 1 < p.width; ++x)
                    neighbours += row[static_cast<size_t>(x)] * row[static_cast<size_t>(x + 1)];
                if (!(variance > 0.0)) continue;
                sum += neighbours / (p.width - 1) / variance;
                ++rows;
            }
            ASSERT_GT(rows, 0) << name << " rows " << least.band.top << ": the sea shows";
            EXPECT_GE(sum / rows, least.correlation) << name << " rows " << least.band.top << " to "
                                                     << least.band.bottom << ": neighbours alike by " << sum / rows;
        }
    }
}

}  // namespace

#endif  // YARD_WEATHER_DEMO_PROGRAM
