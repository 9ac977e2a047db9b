// The asset contact sheet: it runs headless to one image and a tile list, and
// its default forward and G-buffer tiles match renders computed here from the
// light formulas, its depth tiles z / w of the projection.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/tests/AssetTileRender.h"
#include "TestSupport/TempFolder.h"

#ifdef ASSET_CONTACT_SHEET_PROGRAM
namespace {

using namespace asset_tiles;

constexpr float kMaxMeanError = 2.0f / 255.0f;
// The albedo the sheet gives every draw.
const Point3D kAlbedo(0.8f, 0.55f, 0.3f);

int run(const std::string& command, std::string& out) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[1024];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Entry {
    int column, row;
    std::string effect;
    int pass, quality, stage;
    std::string shape, key;
    float depth_a, depth_b;
};

std::vector<Entry> readList(const std::string& path) {
    std::vector<Entry> out;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t')) f.push_back(field);
        if (f.size() != 10) continue;
        std::istringstream a(f[8]), b(f[9]);
        a.imbue(std::locale::classic());
        b.imbue(std::locale::classic());
        float depthA = 0, depthB = 0;
        a >> depthA;
        b >> depthB;
        out.push_back({std::stoi(f[0]), std::stoi(f[1]), f[2], std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), f[6],
                       f[7], depthA, depthB});
    }
    return out;
}

struct Sheet {
    int w = 0, h = 0;
    unsigned char* pixels = nullptr;
    ~Sheet() {
        if (pixels) stbi_image_free(pixels);
    }
    Point3D at(const Entry& e, int x, int y) const {
        const int px = e.column * TileView::kSize + x, py = e.row * TileView::kSize + y;
        const unsigned char* p = pixels + 4 * (static_cast<size_t>(py) * w + px);
        return Point3D(p[0], p[1], p[2]) / 255.0f;
    }
};

struct Camera {
    TileView view;
    Point3D forward, side, up;
    float tanHalf;
    Camera() {
        forward = view.look_at - view.eye;
        forward.normalize();
        side = Point3D(0, 1, 0).cross(forward * -1.0f);
        side.normalize();
        up = (forward * -1.0f).cross(side);
        tanHalf = std::tan(TileView::kFieldOfView * 0.5f * 3.14159265f / 180.0f);
    }
    Point3D ray(int x, int y) const {
        const float nx = (x + 0.5f) / TileView::kSize * 2.0f - 1.0f;
        const float ny = 1.0f - (y + 0.5f) / TileView::kSize * 2.0f;
        Point3D d = forward + side * (nx * tanHalf) + up * (ny * tanHalf);
        d.normalize();
        return d;
    }
};

// The nearest hit on the tile's shape, away from its silhouette; false for a miss.
bool hit(const std::string& shape, const Point3D& eye, const Point3D& dir, Point3D& point, Point3D& normal) {
    if (shape == "sphere") {
        const float b = eye.dot(dir), c = eye.dot(eye) - 1.0f, disc = b * b - c;
        if (disc < 0.02f) return false;
        point = eye + dir * (-b - std::sqrt(disc));
        normal = point;
        return true;
    }
    // The box of half size 0.75: the slab test, keeping hits off the edges.
    const float half = 0.75f, margin = 0.02f;
    const float o[3] = {eye.x, eye.y, eye.z}, d[3] = {dir.x, dir.y, dir.z};
    float near = -1e30f, far = 1e30f;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-9f) {
            if (std::fabs(o[i]) > half) return false;
            continue;
        }
        float t0 = (-half - o[i]) / d[i], t1 = (half - o[i]) / d[i];
        const float s = t0 < t1 ? -1.0f : 1.0f;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > near) {
            near = t0;
            axis = i;
            sign = s;
        }
        far = std::fmin(far, t1);
    }
    if (near > far || axis < 0) return false;
    point = eye + dir * near;
    const float p[3] = {point.x, point.y, point.z};
    for (int i = 0; i < 3; ++i) {
        if (i != axis && std::fabs(p[i]) > half - margin) return false;
    }
    normal = Point3D(axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0);
    return true;
}

// The mean error of a tile against a colour computed per traced pixel (hit point and normal), over the pixels whose
// four neighbours hit the shape too; the count of those pixels goes to pixels.
template <typename Want>
float meanTileError(const Sheet& sheet, const Entry& e, Want want, int& pixels) {
    const Camera camera;
    float sum = 0.0f;
    pixels = 0;
    for (int y = 0; y < TileView::kSize; ++y) {
        for (int x = 0; x < TileView::kSize; ++x) {
            Point3D p, normal, q, m;
            if (!hit(e.shape, camera.view.eye, camera.ray(x, y), p, normal)) continue;
            bool inner = true;
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                inner = inner && hit(e.shape, camera.view.eye, camera.ray(x + dx, y + dy), q, m);
            }
            if (!inner) continue;
            const Point3D got = sheet.at(e, x, y), w = want(p, normal);
            sum += (std::fabs(got.x - w.x) + std::fabs(got.y - w.y) + std::fabs(got.z - w.z)) / 3.0f;
            ++pixels;
        }
    }
    return pixels > 0 ? sum / static_cast<float>(pixels) : 1.0f;
}

// The forward sun and ambient light on a surface colour, clamped as the frame buffer does.
Point3D forwardLit(const Point3D& surface, const Point3D& normal) {
    const TileLighting light;
    Point3D toSun = light.sun_travel;
    toSun.normalize();
    const float cosine = std::fmax(0.0f, -normal.dot(toSun));
    return Point3D(std::fmin(surface.x * (light.sun_colour.x * cosine + light.ambient.x), 1.0f),
                   std::fmin(surface.y * (light.sun_colour.y * cosine + light.ambient.y), 1.0f),
                   std::fmin(surface.z * (light.sun_colour.z * cosine + light.ambient.z), 1.0f));
}

class AssetContactSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        output_ = folder_.root() / "sheet.png";
        std::string log;
        status_ = run(std::string("\"") + ASSET_CONTACT_SHEET_PROGRAM + "\" \"" + output_.string() + "\"", log);
        log_ = log;
    }
    fs::path output_;
    int status_ = -1;
    std::string log_;
    TempFolder folder_;
};

TEST_F(AssetContactSheetTest, DefaultTilesMatchTheLightFormulasAndDepthTilesTheProjection) {
    ASSERT_EQ(status_, 0) << log_;
    const std::vector<Entry> entries = readList((folder_.root() / "sheet.txt").string());
    Sheet sheet;
    int channels = 0;
    sheet.pixels = stbi_load(output_.c_str(), &sheet.w, &sheet.h, &channels, 4);
    ASSERT_NE(sheet.pixels, nullptr);
    // Every tile of the list lies inside the image, and the default effect keeps its five techniques.
    std::map<std::string, int> defaultTiles;
    for (const Entry& e : entries) {
        EXPECT_LE((e.column + 1) * TileView::kSize, sheet.w);
        EXPECT_LE((e.row + 1) * TileView::kSize, sheet.h);
        if (e.effect == "AssetDefaultEffect") ++defaultTiles[e.key];
    }
    EXPECT_EQ(defaultTiles["AssetDefaultTechnique(QS_MEDIUM, 10, TS_STAGE_6)"], 2);
    EXPECT_EQ(defaultTiles["AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6)"], 2);
    EXPECT_EQ(defaultTiles["AssetDefaultDeferredTechnique(QS_MEDIUM,10, TS_STAGE_6)"], 2);
    EXPECT_EQ(defaultTiles["AssetDepthTechnique(false, false)"], 2);

    const Camera camera;
    const TileLighting light;
    Point3D toSun = light.sun_travel;
    toSun.normalize();
    toSun = toSun * -1.0f;
    const float n = TileView::kNear, f = TileView::kFar;
    int checked = 0;
    for (const Entry& e : entries) {
        if (e.effect != "AssetDefaultEffect") continue;
        const bool forward = e.key == "AssetDefaultTechnique(QS_MEDIUM, 10, TS_STAGE_6)";
        const bool deferred = e.key == "AssetDefaultDeferredTechnique(QS_MEDIUM,10, TS_STAGE_6)";
        const bool depth = e.key == "AssetDepthTechnique(false, false)";
        if (!forward && !deferred && !depth) continue;
        // The deferred pass adds the ambient light only to frames without a sun.
        const Point3D ambient = deferred ? Point3D(0, 0, 0) : light.ambient;
        float sum = 0.0f;
        int pixels = 0;
        for (int y = 0; y < TileView::kSize; ++y) {
            for (int x = 0; x < TileView::kSize; ++x) {
                Point3D p, normal, q, m;
                if (!hit(e.shape, camera.view.eye, camera.ray(x, y), p, normal)) continue;
                // Pixels next to the outline are left out: there the raster and the traced shape part ways.
                bool inner = true;
                for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                    inner = inner && hit(e.shape, camera.view.eye, camera.ray(x + dx, y + dy), q, m);
                }
                if (!inner) continue;
                const Point3D got = sheet.at(e, x, y);
                if (depth) {
                    // The bias is that of the depth constants the frame left, listed with the tile.
                    const float w = (p - camera.view.eye).dot(camera.forward);
                    const float z = f / (f - n) - n * f / ((f - n) * w) + e.depth_a + e.depth_b * w;
                    sum += std::fabs(got.x - z);
                } else {
                    const float cosine = std::fmax(0.0f, normal.dot(toSun));
                    const Point3D want(std::fmin(kAlbedo.x * (light.sun_colour.x * cosine + ambient.x), 1.0f),
                                       std::fmin(kAlbedo.y * (light.sun_colour.y * cosine + ambient.y), 1.0f),
                                       std::fmin(kAlbedo.z * (light.sun_colour.z * cosine + ambient.z), 1.0f));
                    sum += (std::fabs(got.x - want.x) + std::fabs(got.y - want.y) + std::fabs(got.z - want.z)) / 3.0f;
                }
                ++pixels;
            }
        }
        ASSERT_GT(pixels, TileView::kSize * TileView::kSize / 10) << e.key << " " << e.shape;
        EXPECT_LE(sum / pixels, kMaxMeanError) << e.key << " " << e.shape;
        ++checked;
    }
    EXPECT_EQ(checked, 6);
}

// The tile list names, in order, the effect, pass, quality, stage, shape and key of each tile, as the golden
// list does; every tile of the families drawn on the GPU for the first time shows something of its shape.
TEST_F(AssetContactSheetTest, TheTileListMatchesItsGoldenListAndNewFamiliesDrawTheirShapes) {
    ASSERT_EQ(status_, 0) << log_;
    const std::vector<Entry> entries = readList((folder_.root() / "sheet.txt").string());
    std::ifstream golden(std::string(TARVISK_TEST_SOURCE_DIR) + "/tools/AssetContactSheet.golden");
    ASSERT_TRUE(golden.is_open());
    std::vector<std::string> expected;
    for (std::string line; std::getline(golden, line);) expected.push_back(line);
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        std::ostringstream line;
        line.imbue(std::locale::classic());
        line << e.effect << '\t' << e.pass << '\t' << e.quality << '\t' << e.stage << '\t' << e.shape << '\t' << e.key;
        EXPECT_EQ(line.str(), expected[i]) << "tile " << i;
    }
    Sheet sheet;
    int channels = 0;
    sheet.pixels = stbi_load(output_.c_str(), &sheet.w, &sheet.h, &channels, 4);
    ASSERT_NE(sheet.pixels, nullptr);
    // Forward colour passes of the crowd, terrain-asset, tree and vehicle families: the centre texel differs
    // from the corner (the background).
    const char* const drawn[] = {
        "AssetMetalSkinnedAtlasEffect", "AssetTerrainEffect", "AssetTerrainStaticEffect", "AssetTreeEffect",
        "AssetTreeFalloffEffect",       "AssetVehicleEffect", "AssetVehicleMaskEffect"};
    int checked = 0;
    for (const Entry& e : entries) {
        if (e.pass != 0 || std::find(std::begin(drawn), std::end(drawn), e.effect) == std::end(drawn)) continue;
        SCOPED_TRACE(e.effect + " " + e.shape + " quality " + std::to_string(e.quality));
        const Point3D centre = sheet.at(e, TileView::kSize / 2, TileView::kSize / 2);
        const Point3D corner = sheet.at(e, 1, 1);
        EXPECT_GT(std::fabs(centre.x - corner.x) + std::fabs(centre.y - corner.y) + std::fabs(centre.z - corner.z),
                  0.05f);
        ++checked;
    }
    EXPECT_GE(checked, 14);
}

// Snow whitens what faces up: the box's top and the sphere's upper cap take the snow colour, the box's sides keep
// the albedo, both lit as the default technique lights them, and the top differs plainly from the sides.
TEST_F(AssetContactSheetTest, SnowLiesOnUpwardFaces) {
    ASSERT_EQ(status_, 0) << log_;
    const std::vector<Entry> entries = readList((folder_.root() / "sheet.txt").string());
    Sheet sheet;
    int channels = 0;
    sheet.pixels = stbi_load(output_.c_str(), &sheet.w, &sheet.h, &channels, 4);
    ASSERT_NE(sheet.pixels, nullptr);
    const Point3D snowColour(0.95f, 0.97f, 1.0f);
    const auto snowed = [&](const Point3D&, const Point3D& normal) {
        // The snow share rises smoothly from a normal's y of 0.35 to 0.75.
        const float t = std::clamp((normal.y - 0.35f) / 0.4f, 0.0f, 1.0f), share = t * t * (3.0f - 2.0f * t);
        return forwardLit(kAlbedo + (snowColour - kAlbedo) * share, normal);
    };
    int checked = 0;
    for (const Entry& e : entries) {
        if (e.effect != "AssetSnowEffect" || e.pass != 0) continue;
        SCOPED_TRACE(e.key + " " + e.shape);
        int pixels = 0;
        EXPECT_LE(meanTileError(sheet, e, snowed, pixels), kMaxMeanError);
        EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 10);
        if (e.shape == "box") {
            // Without snow the top would be the albedo: the tile is far from that there.
            int top = 0;
            const float plain = meanTileError(
                sheet, e,
                [&](const Point3D& p, const Point3D& n) { return n.y > 0.5f ? forwardLit(kAlbedo, n) : snowed(p, n); },
                top);
            EXPECT_GT(plain, 0.02f);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}

// The outline's border pass covers the shape, grown by its thickness, in the tint (204, 166, 0) whatever the light.
TEST_F(AssetContactSheetTest, TheOutlineBorderShowsItsTint) {
    ASSERT_EQ(status_, 0) << log_;
    const std::vector<Entry> entries = readList((folder_.root() / "sheet.txt").string());
    Sheet sheet;
    int channels = 0;
    sheet.pixels = stbi_load(output_.c_str(), &sheet.w, &sheet.h, &channels, 4);
    ASSERT_NE(sheet.pixels, nullptr);
    const Point3D tint = Point3D(204.0f, 166.0f, 0.0f) / 255.0f;
    int checked = 0;
    for (const Entry& e : entries) {
        if (e.effect != "AssetOutlineEffect" || e.pass != 0) continue;
        SCOPED_TRACE(e.key + " " + e.shape);
        int pixels = 0;
        EXPECT_LE(meanTileError(
                      sheet, e, [&](const Point3D&, const Point3D&) { return tint; }, pixels),
                  kMaxMeanError);
        EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 10);
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}

// The vertex-colour box carries a colour per face in its vertices (the sheet's table, by outward axis): its
// forward tiles show each visible face in that colour, untinted, lit as the default technique lights.
TEST_F(AssetContactSheetTest, VertexColouredBoxesShowTheirFaceColoursLit) {
    ASSERT_EQ(status_, 0) << log_;
    const std::vector<Entry> entries = readList((folder_.root() / "sheet.txt").string());
    Sheet sheet;
    int channels = 0;
    sheet.pixels = stbi_load(output_.c_str(), &sheet.w, &sheet.h, &channels, 4);
    ASSERT_NE(sheet.pixels, nullptr);
    const auto faceColour = [](const Point3D& n) {
        static const Point3D colours[6] = {{230, 40, 40},  {40, 230, 40},  {40, 90, 230},
                                           {230, 230, 40}, {230, 130, 40}, {40, 230, 230}};
        const int face = n.x > 0.5f ? 0 : n.x < -0.5f ? 1 : n.y > 0.5f ? 2 : n.y < -0.5f ? 3 : n.z > 0.5f ? 4 : 5;
        return colours[face] / 255.0f;
    };
    const auto lit = [&](const Point3D&, const Point3D& n) { return forwardLit(faceColour(n), n); };
    int checked = 0;
    for (const Entry& e : entries) {
        if (e.effect != "AssetVertexColorEffect" || e.pass != 0 || e.shape != "box") continue;
        SCOPED_TRACE(e.key);
        int pixels = 0;
        EXPECT_LE(meanTileError(sheet, e, lit, pixels), kMaxMeanError);
        EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 10);
        // Read with red and blue swapped, the colours would be far off.
        const auto swapped = [&](const Point3D& p, const Point3D& n) {
            const Point3D c = lit(p, n);
            return Point3D(c.z, c.y, c.x);
        };
        EXPECT_GT(meanTileError(sheet, e, swapped, pixels), 0.05f);
        ++checked;
    }
    EXPECT_EQ(checked, 1);
}

}  // namespace
#endif
