#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "HullTestSupport.h"
#include "TestSupport/TempFolder.h"

namespace {

using hulltest::Point;

// The test's files live in a fresh folder that goes with the fixture.
class HullObjTest : public ::testing::Test {
protected:
    TempFolder temp_{"hull_obj"};
    const std::filesystem::path folder_ = temp_.root();
};

// Writes the hull as OBJ: "v" lines, then one "f" line per face with 1-based indices in winding order.
void writeObj(const ConvexHullResult& r, const std::filesystem::path& file) {
    std::ofstream out(file);
    out.imbue(std::locale::classic());
    out.precision(9);
    for (uint32_t i = 0; i < r.vertexCount; ++i) {
        Point v = hulltest::vertexOf(r, i);
        out << "v " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
    }
    for (const auto& f : hulltest::facesOf(r)) {
        out << 'f';
        for (uint32_t i : f) {
            out << ' ' << (i + 1);
        }
        out << '\n';
    }
}

struct ObjMesh {
    std::vector<Point> vertices;
    std::vector<std::vector<int>> faces;
};

ObjMesh readObj(const std::filesystem::path& file) {
    ObjMesh m;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        words.imbue(std::locale::classic());
        std::string tag;
        words >> tag;
        if (tag == "v") {
            Point p;
            words >> p[0] >> p[1] >> p[2];
            m.vertices.push_back(p);
        } else if (tag == "f") {
            std::vector<int> f;
            int i;
            while (words >> i) {
                f.push_back(i - 1);
            }
            m.faces.push_back(f);
        }
    }
    return m;
}

// Volume enclosed by outward-wound faces, by the divergence theorem over fans of each face.
double enclosedVolume(const ObjMesh& m) {
    double v = 0.0;
    for (const auto& f : m.faces) {
        const Point& a = m.vertices[f[0]];
        for (size_t j = 2; j < f.size(); ++j) {
            const Point& b = m.vertices[f[j - 1]];
            const Point& c = m.vertices[f[j]];
            v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                  a[2] * (b[0] * c[1] - b[1] * c[0])) /
                 6.0;
        }
    }
    return v;
}

// The hull of a cube with skin 0.01, written as OBJ and read back, encloses the cube grown by the skin.
TEST_F(HullObjTest, CubeHullWithSkinEnclosesTheGrownCube) {
    std::vector<Point> cube;
    for (int i = 0; i < 8; ++i) {
        cube.push_back({(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
    }
    const float skin = 0.01f;
    for (uint32_t flags : {uint32_t(HULL_SKIN_WIDTH), uint32_t(HULL_SKIN_WIDTH | HULL_TRIANGLES)}) {
        hulltest::ScopedHull h;
        ASSERT_EQ(buildConvexHull(hulltest::paramsFor(cube, flags, 0.001f, skin, 0), h.result), kConvexHullOk);
        const auto file = folder_ / "cube_hull.obj";
        writeObj(h.result, file);
        ObjMesh m = readObj(file);
        ASSERT_EQ(m.vertices.size(), 8u);
        EXPECT_EQ(m.faces.size(), (flags & HULL_TRIANGLES) != 0 ? 12u : 6u);
        const double side = 2.0 + 2.0 * skin;
        EXPECT_NEAR(enclosedVolume(m), side * side * side, 1e-3);
    }
}

// Reversed winding encloses the same space turned inside out.
TEST_F(HullObjTest, ReversedHullEnclosesNegativeVolume) {
    auto pts = hulltest::ellipsoidCloud(40, 100, {1, 2, 3}, {0, 0, 0}, 3);
    hulltest::ScopedHull plain, reversed;
    ASSERT_EQ(buildConvexHull(hulltest::paramsFor(pts, HULL_TRIANGLES, 0.001f, 0, 0), plain.result), kConvexHullOk);
    ASSERT_EQ(
        buildConvexHull(hulltest::paramsFor(pts, HULL_TRIANGLES | HULL_REVERSE_ORDER, 0.001f, 0, 0), reversed.result),
        kConvexHullOk);
    writeObj(plain.result, folder_ / "plain.obj");
    writeObj(reversed.result, folder_ / "reversed.obj");
    const double v = enclosedVolume(readObj(folder_ / "plain.obj"));
    // Somewhat less than the ellipsoid's 4/3 pi abc, since the hull is inscribed.
    EXPECT_GT(v, 0.8 * 4.18879 * 6.0);
    EXPECT_LT(v, 4.18879 * 6.0);
    EXPECT_NEAR(enclosedVolume(readObj(folder_ / "reversed.obj")), -v, 1e-4 * v);
}

}  // namespace
