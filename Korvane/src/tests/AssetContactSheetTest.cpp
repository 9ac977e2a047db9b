// The asset contact sheet: it runs headless to one image and a tile list, and
// its default forward and G-buffer tiles match renders computed here from the
// light formulas, its depth tiles z / w of the projection.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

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

}  // namespace
#endif
