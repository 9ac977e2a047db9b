// The headless yard level program: its report matches the golden file, the
// scene comes back whole from both saves, the pictures show the ground,
// the wooden crates and the stone rocks, and the lamps' pools on the ground
// are the point-light formula's.
#ifdef YARD_LEVEL_DEMO_PROGRAM

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport/CachedProgramRun.h"
#include "TestSupport/RunProgram.h"
#include "YardDemoRun.h"
#include "YardPicture.h"
#include "d3dximage/PngPicture.h"

namespace {

namespace fs = std::filesystem;
using Vec = std::array<double, 3>;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// The point written as "(x, y, z)" after the first occurrence of the key in the line.
Vec pointAfter(const std::string& line, const std::string& key) {
    Vec v{0, 0, 0};
    const size_t at = line.find(key);
    if (at != std::string::npos) std::sscanf(line.c_str() + at + key.size(), "(%lf, %lf, %lf)", &v[0], &v[1], &v[2]);
    return v;
}

// The inverse of a 4 x 4 matrix by Gauss-Jordan elimination with partial pivoting; false when singular.
bool invert(const std::array<double, 16>& m, std::array<double, 16>& out) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12) return false;
        for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = a[r][c + 4];
    return true;
}

// A row vector times the matrix, as the engine's matrices are laid out.
std::array<double, 4> times(const std::array<double, 4>& v, const std::array<double, 16>& m) {
    std::array<double, 4> out{0, 0, 0, 0};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c] += v[r] * m[r * 4 + c];
    return out;
}

struct Lamp {
    Vec position, colour;
    double radius = 0;
};

// Something standing on the ground that may hide it: a vertical cylinder.
struct Standing {
    double x, z, radius, height;
};

// Whether the ray from the ground point to the eye passes through the cylinder.
bool hidden(const Vec& ground, const Vec& eye, const Standing& s) {
    const double top = std::min(1.0, s.height / eye[1]);
    for (int i = 0; i <= 64; ++i) {
        const double t = top * i / 64.0;
        const double x = ground[0] + t * (eye[0] - ground[0]), z = ground[2] + t * (eye[2] - ground[2]);
        if (std::hypot(x - s.x, z - s.z) < s.radius) return true;
    }
    return false;
}

// The lit picture of the pools against the dark one and the light the program reports: on every ground pixel
// that nothing stands in front of, the lit colour must be the dark colour times (sun + ambient + the lamps)
// over (sun + ambient), each lamp giving colour x (1 - d / R) x cosine within its radius R.
void checkPools(const std::string& report, const std::string& folder) {
    const std::vector<std::string> lines = linesOf(report);
    Vec eye{0, 0, 0}, sun{0, 0, 0}, sunColour{0, 0, 0}, ambient{0, 0, 0};
    std::array<double, 16> vp{}, inverse{};
    bool viewSeen = false;
    std::vector<Lamp> lamps;
    // What stands on the ground, from the instances the program reports at its last frame: the lamp posts and
    // everything else but the ground itself.
    std::vector<Standing> standing;
    bool lastFrame = false;
    for (const std::string& line : lines) {
        if (line == "frame 300") lastFrame = true;
        if (startsWith(line, "pools: eye ")) {
            lastFrame = false;
            eye = pointAfter(line, "eye ");
        } else if (startsWith(line, "  sun from ")) {
            sun = pointAfter(line, "from ");
            sunColour = pointAfter(line, "colour ");
            ambient = pointAfter(line, "ambient ");
        } else if (startsWith(line, "  view-projection ")) {
            std::istringstream numbers(line.substr(std::string("  view-projection ").size()));
            for (double& v : vp) numbers >> v;
            viewSeen = !numbers.fail();
        } else if (startsWith(line, "  lamp at ")) {
            Lamp lamp;
            lamp.position = pointAfter(line, "at ");
            lamp.colour = pointAfter(line, "colour ");
            std::sscanf(line.c_str() + line.find("radius ") + 7, "%lf", &lamp.radius);
            lamps.push_back(lamp);
        } else if (lastFrame && startsWith(line, "  ") && !startsWith(line, "   ") &&
                   line.find(": render ") != std::string::npos) {
            if (line.find(" assets/yard/ground.xml:") != std::string::npos) continue;
            const Vec at = pointAfter(line, ", at ");
            const bool lampPost = line.find(" assets/yard/lamp_post.xml:") != std::string::npos;
            standing.push_back({at[0], at[2], lampPost ? 0.6 : 1.4, lampPost ? 4.6 : at[1] + 2.0});
        } else if (lastFrame && startsWith(line, "   ") && line.find(": render ") != std::string::npos) {
            // Children placed on their parents (no GUID of their own) stand where their parents are.
            const Vec at = pointAfter(line, ", at ");
            standing.push_back({at[0], at[2], 1.4, at[1] + 2.0});
        }
    }
    ASSERT_GT(eye[1], 0.0) << report;
    ASSERT_TRUE(viewSeen);
    ASSERT_TRUE(invert(vp, inverse));
    const double sunLength = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    ASSERT_GT(sunLength, 0.0);
    // The ground faces straight up.
    const double sunCosine = std::max(0.0, sun[1] / sunLength);
    ASSERT_EQ(lamps.size(), 2u);
    // The lamps are the definition's: a warm point light of radius 6.
    for (const Lamp& lamp : lamps) {
        EXPECT_DOUBLE_EQ(lamp.radius, 6.0);
        EXPECT_NEAR(lamp.colour[0], 1.0, 1e-4);
        EXPECT_NEAR(lamp.colour[1], 0.82, 1e-4);
        EXPECT_NEAR(lamp.colour[2], 0.55, 1e-4);
    }
    ASSERT_GE(standing.size(), 10u);

    const yard_picture::Picture lit = yard_picture::load(folder + "/yard_pools_lit.png");
    const yard_picture::Picture dark = yard_picture::load(folder + "/yard_pools_dark.png");
    ASSERT_EQ(lit.width, 640);
    ASSERT_EQ(dark.width, 640);
    ASSERT_EQ(lit.height, dark.height);
    double error = 0, raised = 0;
    int checked = 0, pooled = 0;
    for (int py = 0; py < lit.height; ++py) {
        for (int px = 0; px < lit.width; ++px) {
            // The pixel centre's ray, from the near to the far plane, meets the ground plane y = 0.
            const double nx = 2.0 * (px + 0.5) / lit.width - 1.0, ny = 1.0 - 2.0 * (py + 0.5) / lit.height;
            std::array<double, 4> a = times({nx, ny, 0.0, 1.0}, inverse), b = times({nx, ny, 1.0, 1.0}, inverse);
            for (int k = 0; k < 3; ++k) a[k] /= a[3], b[k] /= b[3];
            if (!(a[1] > 0.0 && b[1] < 0.0)) continue;
            const double t = a[1] / (a[1] - b[1]);
            const Vec ground{a[0] + t * (b[0] - a[0]), 0.0, a[2] + t * (b[2] - a[2])};
            // The yard's slab is 40 m across.
            if (std::fabs(ground[0]) > 19.0 || std::fabs(ground[2]) > 19.0) continue;
            bool covered = false;
            for (const Standing& s : standing) covered = covered || hidden(ground, eye, s);
            if (covered) continue;
            Vec light{0, 0, 0};
            for (const Lamp& lamp : lamps) {
                const Vec to{lamp.position[0] - ground[0], lamp.position[1], lamp.position[2] - ground[2]};
                const double d = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
                if (d >= lamp.radius) continue;
                const double falloff = (1.0 - d / lamp.radius) * std::max(0.0, to[1] / d);
                for (int k = 0; k < 3; ++k) light[k] += lamp.colour[k] * falloff;
            }
            const yard_picture::Colour on = lit.at(px, py), off = dark.at(px, py);
            const double seen[3] = {on.r, on.g, on.b}, ground_colour[3] = {off.r, off.g, off.b};
            for (int k = 0; k < 3; ++k) {
                const double own = sunColour[k] * sunCosine + ambient[k];
                const double expected = std::min(255.0, ground_colour[k] * (own + light[k]) / own);
                error += std::fabs(seen[k] - expected);
            }
            ++checked;
            if (light[0] > 0.1) {
                raised += on.r - off.r;
                ++pooled;
            }
        }
    }
    ASSERT_GT(checked, 20000) << "ground pixels in the view of the pools";
    ASSERT_GT(pooled, 5000) << "pixels well inside the pools";
    EXPECT_LE(error / (3.0 * checked), 2.0) << "mean error over " << checked << " ground pixels, in 1/255";
    EXPECT_GT(raised / pooled, 10.0) << "the pools are bright enough for the check to mean something";
    std::printf("pools: %d ground pixels, mean error %.3f / 255, %d pool pixels raised %.1f on average\n", checked,
                error / (3.0 * checked), pooled, raised / pooled);
}

struct Counts {
    int wood = 0, grass = 0, stone = 0;
};

Counts yardLevelDemoCountColours(const std::string& path, int& width, int& height) {
    Counts counts;
    const d3dximage::PngPicture png = d3dximage::readPng(path, 3);
    if (png.empty()) return counts;
    width = png.width;
    height = png.height;
    const uint8_t* pixels = png.data();
    for (int i = 0; i < width * height; ++i) {
        const int r = pixels[3 * i], g = pixels[3 * i + 1], b = pixels[3 * i + 2];
        if (r > g + 30 && g > b + 10) ++counts.wood;
        if (g > r + 8 && g > b + 8) ++counts.grass;
        // Grey stone, warmed a little where the lamps' light falls on it.
        if (r > 110 && r >= g && g >= b && r - g < 20 && r - b < 50) ++counts.stone;
    }
    return counts;
}

TEST(YardLevelDemoTest, TheFlightMatchesTheGoldenReportAndThePicturesShowTheYard) {
    const std::string golden = readAll(YARD_LEVEL_DEMO_GOLDEN);
    ASSERT_FALSE(golden.empty()) << "golden file missing: " << YARD_LEVEL_DEMO_GOLDEN;
    // The flight is drawn once per build of the program and its media; a repeated run reads the same files.
    const CachedProgramRun run = yard_demo::run(YARD_LEVEL_DEMO_CACHE, YARD_LEVEL_DEMO_PROGRAM, "");
    const std::string& report = run.output;
    const int status = run.status;
    const std::string work = (run.folder / "work").string();
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(report, golden);
    EXPECT_NE(report.find("saved as an asset list: equal to the source\n"), std::string::npos);
    EXPECT_NE(report.find("read back: 22 instances, as a list equal to the source\n"), std::string::npos);
    EXPECT_NE(report.find("    idle effect on mesh 1 (top), looping, life 10000 ms, fade 0 ms\n"), std::string::npos)
        << "the smoke stack's idle smoke";
    for (const char* frame : {"100", "200", "300"}) {
        int width = 0, height = 0;
        const Counts counts = yardLevelDemoCountColours(work + "/yard_level_" + frame + ".png", width, height);
        EXPECT_EQ(width, 640) << frame;
        EXPECT_EQ(height, 360) << frame;
        EXPECT_GT(counts.grass, width * height / 4) << frame << ": the ground fills much of the view";
        if (std::string(frame) == "100") {
            EXPECT_GT(counts.wood, 1500) << "the lit planks of the crates in the middle of the yard";
            EXPECT_GT(counts.stone, 2000) << "the rocks beside them";
        }
    }
    checkPools(report, work);
}

TEST(YardLevelDemoTest, WithoutItsArgumentItSaysHowToCallIt) {
    int status = 0;
    const std::string out = runProgram(std::string("\"") + YARD_LEVEL_DEMO_PROGRAM + "\" 2>/dev/null", status);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(out.empty());
}

}  // namespace

#endif  // YARD_LEVEL_DEMO_PROGRAM
