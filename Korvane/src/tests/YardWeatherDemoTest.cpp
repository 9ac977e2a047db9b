// The yard's weathers as pictures: under a clear sky and under the sky box the
// sun shows where the camera projects it, the sky box shows through its light
// fog, the dome is redder after sunset than in the morning, the storm's sky is
// greyer and bluer than the clear one, and the sea lies round the yard's
// island from its coast to the horizon. The program runs once per build of it
// and its media; its log is checked against the golden file by its ctest.
#ifdef YARD_WEATHER_DEMO_PROGRAM

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport/CachedProgramRun.h"
#include "TestSupport/RunProgram.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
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

Picture load(const fs::path& path) {
    Picture picture;
    int channels = 0;
    if (stbi_uc* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3)) {
        picture.rgb.assign(pixels, pixels + static_cast<size_t>(picture.width) * picture.height * 3);
        stbi_image_free(pixels);
    }
    return picture;
}

class YardWeatherDemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path source = fs::path(TARVISK_TEST_SOURCE_DIR) / "../..";
        run_ = runCached(YARD_WEATHER_DEMO_CACHE,
                         {YARD_WEATHER_DEMO_PROGRAM, source / "Korvane/media", source / "Tarvisk/media"},
                         [](const fs::path& folder, std::string& out) {
                             int status = 0;
                             out = runProgram(std::string("\"") + YARD_WEATHER_DEMO_PROGRAM + "\" \"" +
                                                  (folder / "work").string() + "\" 2>/dev/null",
                                              status);
                             return status;
                         });
    }
    static Picture picture(const std::string& name) { return load(run_.folder / "work" / (name + ".png")); }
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
    static CachedProgramRun run_;
};

CachedProgramRun YardWeatherDemoTest::run_;

// The centre of the sun's glare: the pixels within a few levels of the brightest one near where it should be.
bool sunCentre(const Picture& p, double px, double py, double& cx, double& cy) {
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
                const Picture p = picture(name);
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
    // The storm's sheets hide its dim sun. The sky box's sun is the box's own, up at every time of day; its first
    // picture follows the storm's night, before the light adaptation has settled, and shows the lower sky
    // washed out white round the sun.
    for (const auto& [name, at] : pixels) {
        if (name.rfind("weather_storm", 0) == 0 || name == "weather_skybox_0600_sun") continue;
        const Picture p = picture(name);
        double cx = 0, cy = 0;
        ASSERT_TRUE(sunCentre(p, at.first, at.second, cx, cy)) << name;
        EXPECT_LE(std::hypot(cx - at.first, cy - at.second), 2.0)
            << name << ": the glare's centre (" << cx << ", " << cy << ") against (" << at.first << ", " << at.second
            << ")";
        ++checked;
    }
    EXPECT_EQ(checked, 3 + 3) << "the clear sky's three times of day with the sun up and the sky box's last three";
}

// The sky box's fog is light: its density is the share of fog colour at its end distance, so the box's blue sky
// shows over the fog's pale pink (0.8, 0.7, 0.65) at every time of day.
TEST_F(YardWeatherDemoTest, UnderTheSkyBoxItsSkyShowsThroughItsFog) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    for (const char* time : {"0600", "1000", "1500", "1930"}) {
        const Picture p = picture(std::string("weather_skybox_") + time + "_sun");
        ASSERT_EQ(p.height, 360) << time;
        double sky[3];
        p.meanOfRows(0, p.height / 4, sky);
        EXPECT_GT(sky[2], sky[0] + 0.2) << time << ": blue " << sky[2] << " against red " << sky[0];
    }
}

TEST_F(YardWeatherDemoTest, AfterSunsetTheDomeIsRedderThanInTheMorning) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    double morning[3], evening[3];
    const Picture am = picture("weather_clear_1000_sun"), pm = picture("weather_clear_1930_sun");
    am.meanOfRows(0, am.height / 4, morning);
    pm.meanOfRows(0, pm.height / 4, evening);
    EXPECT_GT(evening[0] / evening[2], morning[0] / morning[2] + 0.2)
        << "red to blue " << evening[0] / evening[2] << " at 19:30, " << morning[0] / morning[2] << " at 10:00";
}

TEST_F(YardWeatherDemoTest, TheStormsSkyIsGreyerAndBluerThanTheClearOne) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    for (const char* time : {"1000", "1500"}) {
        double clear[3], storm[3];
        const Picture c = picture(std::string("weather_clear_") + time + "_sun");
        const Picture s = picture(std::string("weather_storm_") + time + "_sun");
        c.meanOfRows(0, c.height / 4, clear);
        s.meanOfRows(0, s.height / 4, storm);
        const auto saturation = [](const double m[3]) {
            const double high = std::max({m[0], m[1], m[2]}), low = std::min({m[0], m[1], m[2]});
            return high > 0 ? (high - low) / high : 0.0;
        };
        EXPECT_LT(saturation(storm), saturation(clear) * 0.6) << time << ": the storm's sky is greyer";
        EXPECT_GT(storm[2], storm[0]) << time << ": and still blue rather than red";
        EXPECT_LT(storm[0] + storm[1] + storm[2], clear[0] + clear[1] + clear[2]) << time << ": and darker";
    }
}

// Looking south from high over the yard the horizon lies at row 28. The land round the height grid falls to the
// sea floor within some 200 units of the grid's edge, so from the horizon down to the coast, below row 150, the
// picture is the sea in front of the camera, water blue rather than the ground's green, in every weather and at
// every time; below the coast the hills of the yard's island.
TEST_F(YardWeatherDemoTest, FromTheHorizonToTheCoastTheSeaShowsInEveryWeather) {
    ASSERT_EQ(run_.status, 0) << run_.output;
    struct Band {
        int top, bottom;
    };
    // The far sea under the horizon, the sea beyond the coast and the near sea just before it.
    const Band bands[] = {{30, 38}, {60, 100}, {100, 145}};
    for (const char* weather : {"weather_clear", "weather_storm", "weather_skybox"}) {
        for (const char* time : {"0600", "1000", "1500", "1930"}) {
            const std::string name = std::string(weather) + "_" + time + "_sea";
            const Picture p = picture(name);
            ASSERT_EQ(p.height, 360) << name;
            for (const Band& band : bands) {
                double sea[3];
                p.meanOfRows(band.top, band.bottom, sea);
                EXPECT_GT(sea[2], sea[1])
                    << name << " rows " << band.top << ": blue " << sea[2] << " against green " << sea[1];
                EXPECT_GT(sea[2], sea[0] + 0.1)
                    << name << " rows " << band.top << ": blue " << sea[2] << " against red " << sea[0];
            }
            double land[3];
            p.meanOfRows(250, 360, land);
            EXPECT_GT(land[1], land[2]) << name << ": the island's hills, green " << land[1] << " against blue "
                                        << land[2];
        }
    }
}

}  // namespace

#endif  // YARD_WEATHER_DEMO_PROGRAM
