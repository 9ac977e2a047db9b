// The first race's labels over the other cars, against glm: each label the labels HUD logged stands where glm's
// projection puts its car (1.5 above it) with the frame's camera and lens, and in the race's pictures the label's
// plate is drawn there. The race is the cached run the speed dial's test reads (race_pictures_run.sh).
#ifdef TARVISK_GAME_PROGRAM

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

#include "RacePicturesRun.h"
#include "TestSupport/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace race_pictures;

// The label's plate, as fractions of the screen: centred on its place, this wide, this tall, its bottom edge on the
// place; the distance text reaches this far right of the place.
constexpr double kHalfWidth = 0.06, kPlateHeight = 0.05, kTextRight = 0.125;
// The plate's border colour, drawn opaque.
constexpr int kBorder[3] = {0x5A, 0x7A, 0x96};
// Where the race HUD's own panels stand (fractions of the screen: left, top, right, bottom); a label under one is
// hidden by it and not looked for.
constexpr double kPanels[][4] = {{0.0, 0.0, 0.34, 0.23},   {0.77, 0.0, 1.0, 0.11}, {0.68, 0.09, 1.0, 0.59},
                                 {0.28, 0.20, 0.72, 0.32}, {0.0, 0.68, 0.38, 1.0}, {0.38, 0.72, 0.62, 1.0},
                                 {0.86, 0.76, 1.0, 1.0}};

struct Camera {
    int width = 0, height = 0;
    std::array<float, 16> pose{}, projection{};
};

struct Label {
    std::string clip;
    glm::vec3 anchor{};
    double x = 0.0, y = 0.0, alpha = 0.0;
    // Where the layout drew it, pushed apart from the labels of nearer cars.
    double shown_x = 0.0, shown_y = 0.0;
};

struct LabelLog : RaceStart {
    std::map<unsigned, Camera> cameras;
    std::map<unsigned, std::vector<Label>> labels;
};

LabelLog readLabelLog(const fs::path& path) {
    LabelLog log;
    std::ifstream in(path);
    const std::string frameLine = "PlayerLabelsHUD: frame ";
    for (std::string line; std::getline(in, line);) {
        if (log.read(line)) continue;
        unsigned frame = 0;
        const size_t at = line.find(frameLine);
        if (at == std::string::npos) continue;
        std::istringstream words(line.substr(at + frameLine.size()));
        std::string kind;
        if (!(words >> frame >> kind)) continue;
        if (kind == "screen") {
            Camera camera;
            std::string word;
            words >> camera.width >> camera.height >> word;
            for (float& v : camera.pose) words >> v;
            words >> word;
            for (float& v : camera.projection) words >> v;
            if (words && word == "projection") log.cameras[frame] = camera;
        } else if (kind == "label") {
            Label label;
            std::string anchor, at_word, alpha_word;
            words >> label.clip >> anchor >> label.anchor.x >> label.anchor.y >> label.anchor.z >> at_word >> label.x >>
                label.y >> alpha_word >> label.alpha;
            if (!words) continue;
            label.shown_x = label.x;
            label.shown_y = label.y;
            std::string shown_word, at_again;
            if (words >> shown_word >> at_again && shown_word == "shown") words >> label.shown_x >> label.shown_y;
            log.labels[frame].push_back(label);
        }
    }
    return log;
}

// Where glm puts a label's anchor on the screen, in pixels from the top left: the view looks from the pose's place
// along the opposite of its third row with its second row up, and the lens is the perspective whose angle, aspect
// and planes the logged projection holds.
glm::dvec2 glmPlace(const Camera& camera, const glm::vec3& car) {
    const float* p = camera.pose.data();
    const glm::vec3 eye(p[12], p[13], p[14]), back(p[8], p[9], p[10]), up(p[4], p[5], p[6]);
    const glm::mat4 view = glm::lookAtRH(eye, eye - back, up);
    const float* m = camera.projection.data();
    const float fovy = 2.0f * std::atan(1.0f / m[5]), aspect = m[5] / m[0];
    const float zNear = -m[14] / m[10], zFar = m[10] * zNear / (m[10] - 1.0f);
    const glm::mat4 lens = glm::perspectiveRH_ZO(fovy, aspect, zNear, zFar);
    const glm::vec4 viewport(0.0f, 0.0f, static_cast<float>(camera.width), static_cast<float>(camera.height));
    const glm::vec3 at = glm::projectZO(car + glm::vec3(0.0f, 1.5f, 0.0f), view, lens, viewport);
    // glm counts pixels upwards from the bottom, the screen downwards from the top.
    return {at.x, camera.height - at.y};
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool border(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
        for (int c = 0; c < 3; ++c)
            if (std::abs(p[c] - kBorder[c]) > 6) return false;
        return true;
    }
};

// The picture's pixels by ImageMagick, as a binary PPM; empty when it cannot be read.
Picture raceLabelPicturesReadPicture(const fs::path& png, const fs::path& scratch) {
    Picture picture;
    const fs::path ppm = scratch / (png.stem().string() + ".ppm");
    int status = 0;
    runProgram("convert " + quoted(png) + " -depth 8 " + quoted(ppm), status);
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int top = 0;
    if (status != 0 || !(in >> magic >> picture.width >> picture.height >> top) || magic != "P6" || top != 255)
        return Picture();
    in.get();
    picture.rgb.resize(3 * static_cast<size_t>(picture.width) * picture.height);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return in ? picture : Picture();
}

// The row or column near `guess` along which most pixels are the border's colour, and how many are.
std::pair<int, int> strongestLine(int guess, const std::function<int(int)>& count) {
    int best = guess, most = -1;
    for (int at = guess - 3; at <= guess + 3; ++at)
        if (const int n = count(at); n > most) best = at, most = n;
    return {best, most};
}

TEST(RaceLabelPicturesTest, EachLabelStandsWhereGlmProjectsItsCarAndIsDrawnThere) {
    const CachedProgramRun run = play();
    ASSERT_EQ(run.status, 0) << run.output;
    const LabelLog log = readLabelLog(run.folder / "run.log");
    ASSERT_GE(log.loading_frames, 0) << "the race never started";

    // Every logged label of the race placed on the screen, to one pixel. (Far off the screen, where a car is
    // nearly beside the eye, single floats set the place only to a few pixels, and no one sees it.)
    int placed = 0;
    for (const auto& [frame, labels] : log.labels) {
        const auto camera = log.cameras.find(frame);
        ASSERT_NE(camera, log.cameras.end()) << "no camera logged for frame " << frame;
        for (const Label& label : labels) {
            if (label.x < 0.0 || label.y < 0.0 || label.x > camera->second.width || label.y > camera->second.height)
                continue;
            const glm::dvec2 expected = glmPlace(camera->second, label.anchor);
            EXPECT_NEAR(label.x, expected.x, 1.0) << label.clip << " at frame " << frame;
            EXPECT_NEAR(label.y, expected.y, 1.0) << label.clip << " at frame " << frame;
            ++placed;
        }
    }
    EXPECT_GE(placed, 200) << "hardly any label was shown";

    const bool haveConvert = std::system("command -v convert >/dev/null 2>&1") == 0;
    if (!haveConvert) GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    const ScratchFolder cuts("race_labels_");
    const fs::path& scratch = cuts.path();
    int seen = 0;
    std::ostringstream table;
    for (const auto& entry : fs::directory_iterator(run.folder / "frames")) {
        unsigned number = 0;
        const long long frame = frameOf(entry.path(), log.loading_frames, &number);
        if (frame < 0) continue;
        if (frame <= log.playing_frame) continue;
        const auto labels = log.labels.find(static_cast<unsigned>(frame));
        const auto camera = log.cameras.find(static_cast<unsigned>(frame));
        if (labels == log.labels.end() || camera == log.cameras.end()) continue;
        const double w = camera->second.width, h = camera->second.height;
        Picture picture;
        for (const Label& label : labels->second) {
            // Where its car puts it, moved as the layout moved it.
            const glm::dvec2 at =
                glmPlace(camera->second, label.anchor) + glm::dvec2(label.shown_x - label.x, label.shown_y - label.y);
            const double left = at.x - kHalfWidth * w, right = at.x + kHalfWidth * w, top = at.y - kPlateHeight * h;
            // Wholly on the screen, fully opaque and clear of the HUD's panels (the pop-up's room above included).
            if (label.alpha < 1.0 || left < 4 || top < 4 || at.x + kTextRight * w > w - 4 || at.y > h - 4) continue;
            bool covered = false;
            for (const auto& panel : kPanels)
                covered = covered || !(at.x + kTextRight * w < panel[0] * w || panel[2] * w < left ||
                                       at.y < panel[1] * h || panel[3] * h < top - 0.035 * h);
            if (covered) continue;
            if (picture.rgb.empty()) picture = raceLabelPicturesReadPicture(entry.path(), scratch);
            ASSERT_EQ(picture.width, camera->second.width) << entry.path();
            // The plate's bottom border and both side borders; a label another one covers shows too little of them.
            const int x0 = static_cast<int>(left) + 8, x1 = static_cast<int>(right) - 8;
            const int y0 = static_cast<int>(top) + 3, y1 = static_cast<int>(at.y) - 3;
            const auto row = [&](int y) {
                int n = 0;
                for (int x = x0; x < x1; ++x) n += picture.border(x, y);
                return n;
            };
            const auto column = [&](int x) {
                int n = 0;
                for (int y = y0; y < y1; ++y) n += picture.border(x, y);
                return n;
            };
            const auto [bottom, bottomCount] = strongestLine(static_cast<int>(std::lround(at.y)), row);
            const auto [leftAt, leftCount] = strongestLine(static_cast<int>(std::lround(left)), column);
            const auto [rightAt, rightCount] = strongestLine(static_cast<int>(std::lround(right)), column);
            if (bottomCount * 10 < (x1 - x0) * 6 || leftCount * 10 < (y1 - y0) * 6 || rightCount * 10 < (y1 - y0) * 6)
                continue;
            ++seen;
            // A drawn edge is found to a whole pixel and the plate is drawn on whole pixels; on the run's fast turns
            // a plate stands up to 1.7 pixels from its place (runs differ a little): within two pixels.
            const double centre = (leftAt + rightAt + 1) / 2.0, edge = bottom + 1;
            table << "picture " << number << " " << label.clip << ": glm " << at.x << ", " << at.y << ", drawn "
                  << centre << ", " << edge << "\n";
            EXPECT_NEAR(centre, at.x, 2.0) << label.clip << " in picture " << number;
            EXPECT_NEAR(edge, at.y, 2.0) << label.clip << " in picture " << number;
        }
    }
    // Which race frames the pictures catch moves with the loading screen's frames; a run shows six or seven clear.
    EXPECT_GE(seen, 3) << "few labels stood clear in the pictures:\n" << table.str();
}

}  // namespace

#endif
