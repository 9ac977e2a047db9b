// The asset contact sheet: it runs headless to one image and a tile list, and
// its default forward and G-buffer tiles match renders computed here from the
// light formulas, its depth tiles z / w of the projection. The bent box and
// the morph sphere match the same shapes posed here with glm and drawn by the
// default technique; the metal mirrors the sheet's six-colour cube, the
// vehicle paint its three zones, and the void effect leaves its tile empty.
// The terrain tiles show their ground square and the decal tiles their decal
// on it.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/tests/AssetTileRender.h"
#include "Korvane/tools/AssetContactSheetInputs.h"
#include "TestSupport/CachedProgramRun.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/RunProgram.h"
#include "d3dximage/PngPicture.h"

#ifdef ASSET_CONTACT_SHEET_PROGRAM
namespace {

using namespace asset_tiles;

constexpr float kMaxMeanError = 2.0f / 255.0f;
// The albedo the sheet gives every draw.
const Point3D kAlbedo(0.8f, 0.55f, 0.3f);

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
    d3dximage::PngPicture png;
    // RGBA rows; null when the sheet could not be read.
    const unsigned char* pixels = nullptr;
    Sheet() = default;
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;
    void load(const std::filesystem::path& path) {
        png = d3dximage::readPng(path, 4);
        w = png.width;
        h = png.height;
        pixels = png.empty() ? nullptr : png.data();
    }
    Point3D at(const Entry& e, int x, int y) const {
        const int px = e.column * TileView::kSize + x, py = e.row * TileView::kSize + y;
        const unsigned char* p = pixels + 4 * (static_cast<size_t>(py) * w + px);
        return Point3D(p[0], p[1], p[2]) / 255.0f;
    }
    // The entry's tile as an image of its own.
    TileImage tile(const Entry& e) const {
        TileImage out;
        out.width = out.height = TileView::kSize;
        out.rgba.resize(static_cast<size_t>(TileView::kSize) * TileView::kSize * 4);
        for (int y = 0; y < TileView::kSize; ++y) {
            const unsigned char* from =
                pixels + 4 * (static_cast<size_t>(e.row * TileView::kSize + y) * w + e.column * TileView::kSize);
            std::copy(from, from + 4 * TileView::kSize, &out.rgba[4 * static_cast<size_t>(y) * TileView::kSize]);
        }
        return out;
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

// Whether the pixel's ray hits the shape (at p, with its normal) and so do its four neighbours': pixels next to
// the outline are left out, as there the raster and the traced shape part ways.
bool innerHit(const std::string& shape, const Camera& camera, int x, int y, Point3D& p, Point3D& normal) {
    if (!hit(shape, camera.view.eye, camera.ray(x, y), p, normal)) return false;
    Point3D q, m;
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        if (!hit(shape, camera.view.eye, camera.ray(x + dx, y + dy), q, m)) return false;
    }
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
            Point3D p, normal;
            if (!innerHit(e.shape, camera, x, y, p, normal)) continue;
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

// A surface shaded by the sheet's baked light: the sun's cosine scaled by the baked sun visibility and the
// ambient light by the baked occlusion.
std::function<Point3D(const Point3D&, const Point3D&)> bakedLit(const Point3D& surface) {
    return [surface](const Point3D&, const Point3D& normal) {
        const TileLighting light;
        Point3D toSun = light.sun_travel;
        toSun.normalize();
        const float sun = std::fmax(0.0f, -normal.dot(toSun)) * sheet_inputs::kBakedSunVisibility;
        const float ambient = sheet_inputs::kBakedOcclusion;
        return Point3D(std::fmin(surface.x * (light.sun_colour.x * sun + light.ambient.x * ambient), 1.0f),
                       std::fmin(surface.y * (light.sun_colour.y * sun + light.ambient.y * ambient), 1.0f),
                       std::fmin(surface.z * (light.sun_colour.z * sun + light.ambient.z * ambient), 1.0f));
    };
}

// The sheet is drawn once for the build: the first test process to ask draws it into the build tree's cache, and
// every test reads that image and list until the program or its media change.
class AssetContactSheetTest : public ::testing::Test {
protected:
    // The sheet drawn with the extra arguments, once per build of the program and its media, in its own cache.
    static CachedProgramRun drawSheet(const fs::path& cache, const std::string& extra) {
        const fs::path source = fs::path(TARVISK_TEST_SOURCE_DIR) / "../..";
        const std::vector<fs::path> inputs = {ASSET_CONTACT_SHEET_PROGRAM, source / "Korvane/media",
                                              source / "Tarvisk/media"};
        return runCached(cache, inputs, [&](const fs::path& folder, std::string& out) {
            return runProgramWithErrors(std::string("\"") + ASSET_CONTACT_SHEET_PROGRAM + "\" \"" +
                                            (folder / "sheet.png").string() + "\" \"" +
                                            (work_->root() / "sheet_work").string() + "\"" + extra,
                                        out);
        });
    }
    static void SetUpTestSuite() {
        work_ = new TempFolder("contact_sheet");
        const CachedProgramRun sheet = drawSheet(ASSET_CONTACT_SHEET_CACHE, "");
        status_ = sheet.status;
        log_ = sheet.output;
        sheet_ = new Sheet();
        if (sheet.folder.empty()) return;
        entries_ = readList((sheet.folder / "sheet.txt").string());
        sheet_->load(sheet.folder / "sheet.png");
    }
    static void TearDownTestSuite() {
        entries_.clear();
        delete sheet_;
        sheet_ = nullptr;
        delete work_;
        work_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(status_, 0) << log_;
        ASSERT_NE(sheet_->pixels, nullptr);
    }
    // The entry of the effect's tile in the pass, quality and shape; null when the list has none.
    static const Entry* find(const std::string& effect, int pass, int quality, const std::string& shape) {
        for (const Entry& e : entries_) {
            if (e.effect == effect && e.pass == pass && e.quality == quality && e.shape == shape) return &e;
        }
        return nullptr;
    }
    static TempFolder* work_;
    static int status_;
    static std::string log_;
    static std::vector<Entry> entries_;
    static Sheet* sheet_;
};

TempFolder* AssetContactSheetTest::work_ = nullptr;
int AssetContactSheetTest::status_ = -1;
std::string AssetContactSheetTest::log_;
std::vector<Entry> AssetContactSheetTest::entries_;
Sheet* AssetContactSheetTest::sheet_ = nullptr;

TEST_F(AssetContactSheetTest, DefaultTilesMatchTheLightFormulasAndDepthTilesTheProjection) {
    const std::vector<Entry>& entries = entries_;
    const Sheet& sheet = *sheet_;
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
                Point3D p, normal;
                if (!innerHit(e.shape, camera, x, y, p, normal)) continue;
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
    const std::vector<Entry>& entries = entries_;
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
    const Sheet& sheet = *sheet_;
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

// The terrain effects draw their ground square in every pass they keep a technique for, and the decal effects their
// decal on that ground: each such tile shows the ground against the background. The forward blending tile shows
// the first material on the left and the second on the right; the decal kinds that shade their colour texture show
// the decal's red over the green ground.
TEST_F(AssetContactSheetTest, TerrainTilesShowTheGroundAndDecalTilesTheirDecalOnIt) {
    const Sheet& sheet = *sheet_;
    const auto differs = [](const Point3D& a, const Point3D& b) {
        return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
    };
    // Tile pixels: the background above the ground, the ground in front of the decal, the decal's centre.
    constexpr int kCentre = TileView::kSize / 2, kSky = 8, kGround = 55, kDecal = 31;
    int grounds = 0, decals = 0;
    for (const Entry& e : entries_) {
        if (e.shape != "ground" && e.shape != "decal") continue;
        SCOPED_TRACE(e.effect + " pass " + std::to_string(e.pass) + " " + e.key);
        EXPECT_GT(differs(sheet.at(e, kCentre, kGround), sheet.at(e, kCentre, kSky)), 0.1f);
        ++(e.shape == "ground" ? grounds : decals);
    }
    // The four blending effects, the batch and the distance effects, in their colour, depth and map passes.
    EXPECT_GE(grounds, 30);
    EXPECT_GE(decals, 60);
    const Entry* blend = find("TerrainMaterialBlendingEffect", 0, 1, "ground");
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->key, "TerrainMaterialBlendingTechnique(QS_MEDIUM)");
    const Point3D left = sheet.at(*blend, 20, kGround), right = sheet.at(*blend, TileView::kSize - 20, kGround);
    // Material 0 is green, material 1 blue-grey.
    EXPECT_GT(left.y - left.z, right.y - right.z + 0.05f);
    const Entry* heights = find("TerrainMaterialBlendingDetailTextureBatchEffect", 5, 1, "ground");
    ASSERT_NE(heights, nullptr);
    // The height job writes the ground's height in every channel.
    EXPECT_NEAR(sheet.at(*heights, kCentre, kGround).x, sheet_inputs::kGroundHeight, 2.0f / 255.0f);
    const std::pair<const char*, int> shaded[] = {{"TerrainDecalBumpEffect", 0},
                                                  {"TerrainDecalDiffuseNormalEffect", 0},
                                                  {"TerrainDecalAddVectorDisplacementEffect", 0},
                                                  {"TerrainDecalStandardEffect", 0},
                                                  {"TerrainDecalNormalTrailEffect", 0},
                                                  {"TerrainDecalRopeEffect", 0},
                                                  {"TerrainDecalStandardEffect", 1}};
    for (const auto& [effect, pass] : shaded) {
        const Entry* e = find(effect, pass, 1, "decal");
        ASSERT_NE(e, nullptr) << effect;
        const Point3D decal = sheet.at(*e, kCentre, kDecal), ground = sheet.at(*e, kCentre, kGround);
        EXPECT_GT(differs(decal, ground), 0.1f) << effect;
        // Red leads, where the ground is green.
        EXPECT_GT(decal.x, decal.y + 0.05f) << effect;
        EXPECT_GT(decal.x, decal.z + 0.1f) << effect;
    }
    // The culling pass writes no colour: its tile shows the ground where the decal lies, and the tiles drawn after
    // it show theirs again.
    const Entry* cull = find("TerrainDecalStandardEffect", 6, 1, "decal");
    ASSERT_NE(cull, nullptr);
    EXPECT_EQ(cull->key, "TerrainDecalCullTechnique");
    const Point3D hidden = sheet.at(*cull, kCentre, kDecal);
    EXPECT_GT(hidden.y, hidden.x + 0.05f) << "green ground, not the red decal";
}

// Snow whitens what faces up: the box's top and the sphere's upper cap take the snow colour, the box's sides keep
// the albedo, both lit as the default technique lights them, and the top differs plainly from the sides.
TEST_F(AssetContactSheetTest, SnowLiesOnUpwardFaces) {
    const std::vector<Entry>& entries = entries_;
    const Sheet& sheet = *sheet_;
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
    const std::vector<Entry>& entries = entries_;
    const Sheet& sheet = *sheet_;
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
    const std::vector<Entry>& entries = entries_;
    const Sheet& sheet = *sheet_;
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

// The default technique's tile of the vertices, drawn here in a forward frame as the sheet draws its tiles.
bool defaultTile(const fs::path& work, const std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices,
                 TileImage& out) {
    TileSession session(
        false, work, [] { gfx::Register(new AssetDefaultEffect()); }, std::string(TARVISK_TEST_SOURCE_DIR) + "/../..");
    if (!session.ok()) return false;
    const Mesh mesh = makeChunk(session.renderer(), vertices, indices, "sheet reference");
    TileRequest request;
    request.technique = techniqueOf(gfx::GetEffect("AssetDefaultEffect"), Effect::TT_FORWARD, QS_MEDIUM);
    request.chunk = mesh.chunk.get();
    request.params.Set(EffectParams::TEXTURE_PARAM_0, session.solidTexture(kAlbedo).get());
    return mesh && request.technique && session.render(request, out);
}

// A pixel shows a shape when a channel differs from the background by more than this.
constexpr float kCoverageThreshold = 8.0f / 255.0f;

bool covered(const Point3D& pixel, const Point3D& background) {
    return std::fmax(std::fabs(pixel.x - background.x),
                     std::fmax(std::fabs(pixel.y - background.y), std::fabs(pixel.z - background.z))) >
           kCoverageThreshold;
}

// The mean error of the sheet's tile against a reference tile, over the pixels either shows its shape on.
float meanErrorAgainst(const Sheet& sheet, const Entry& e, const TileImage& reference, int& pixels) {
    const Point3D background = reference.at(0, 0);
    float sum = 0.0f;
    pixels = 0;
    for (int y = 0; y < TileView::kSize; ++y) {
        for (int x = 0; x < TileView::kSize; ++x) {
            const Point3D got = sheet.at(e, x, y), want = reference.at(x, y);
            if (!covered(got, background) && !covered(want, background)) continue;
            sum += (std::fabs(got.x - want.x) + std::fabs(got.y - want.y) + std::fabs(got.z - want.z)) / 3.0f;
            ++pixels;
        }
    }
    return pixels > 0 ? sum / static_cast<float>(pixels) : 1.0f;
}

// The share of the tile's pixels where the sheet's tile and the reference disagree on showing a shape, each against
// its own background (a G-buffer tile's differs from a forward one's); the count of the reference's shape pixels
// goes to shown.
float coverageMismatch(const Sheet& sheet, const Entry& e, const TileImage& reference, int& shown) {
    const Point3D background = reference.at(0, 0), sheetBackground = sheet.at(e, 0, 0);
    int mismatched = 0;
    shown = 0;
    for (int y = 0; y < TileView::kSize; ++y) {
        for (int x = 0; x < TileView::kSize; ++x) {
            const bool want = covered(reference.at(x, y), background);
            shown += want ? 1 : 0;
            mismatched += want != covered(sheet.at(e, x, y), sheetBackground) ? 1 : 0;
        }
    }
    return static_cast<float>(mismatched) / static_cast<float>(TileView::kSize * TileView::kSize);
}

glm::vec3 toGlm(float x, float y, float z) { return glm::vec3(x, y, z); }

// The bones' pose of the box, computed with glm: the upper vertices turn about z, positions and normals alike.
std::vector<MeshVertex> bentBox(std::vector<uint16_t>& indices) {
    std::vector<MeshVertex> box;
    boxGeometry(0.75f, box, indices);
    const glm::mat4 bones[sheet_inputs::kBones] = {
        glm::mat4(1.0f),
        glm::rotate(glm::mat4(1.0f), glm::radians(sheet_inputs::kBendDegrees), glm::vec3(0.0f, 0.0f, 1.0f))};
    for (MeshVertex& v : box) {
        const glm::mat4& bone = bones[sheet_inputs::boneOf(v)];
        const glm::vec3 p = glm::vec3(bone * glm::vec4(toGlm(v.x, v.y, v.z), 1.0f));
        const glm::vec3 n = glm::mat3(bone) * toGlm(v.nx, v.ny, v.nz);
        v.x = p.x, v.y = p.y, v.z = p.z;
        v.nx = n.x, v.ny = n.y, v.nz = n.z;
    }
    return box;
}

// The morph sphere at the sheet's morph value, blended with glm.
std::vector<MeshVertex> morphedSphere(std::vector<uint16_t>& indices) {
    std::vector<MeshVertex> sphere;
    sphereGeometry(1.0f, kSphereDetail, sphere, indices);
    const glm::vec3 scale =
        toGlm(sheet_inputs::kMorphScale[0], sheet_inputs::kMorphScale[1], sheet_inputs::kMorphScale[2]);
    for (MeshVertex& v : sphere) {
        const glm::vec3 p = toGlm(v.x, v.y, v.z), n = toGlm(v.nx, v.ny, v.nz);
        const glm::vec3 target = p * scale, targetNormal = glm::normalize(n / scale);
        const glm::vec3 mp = glm::mix(p, target, sheet_inputs::kMorphValue);
        const glm::vec3 mn = glm::mix(n, targetNormal, sheet_inputs::kMorphValue);
        v.x = mp.x, v.y = mp.y, v.z = mp.z;
        v.nx = mn.x, v.ny = mn.y, v.nz = mn.z;
    }
    return sphere;
}

// The register-skinned metal bends its box as glm bends it: the tile matches the bent box drawn by the default
// technique, and is far from the box before the bones moved it. The bone texture bends the box to the same shape.
TEST_F(AssetContactSheetTest, TheSkinnedBoxBendsAsTheSameBonesBendItWithGlm) {
    const Entry* registers = find("AssetMetalSkinningRegEffect", 0, QS_MEDIUM, "box");
    const Entry* texture = find("AssetMetalSkinningTexEffect", 0, QS_MEDIUM, "box");
    const Entry* plain = find("AssetDefaultEffect", 0, QS_MEDIUM, "box");
    ASSERT_TRUE(registers && texture && plain);
    std::vector<uint16_t> indices;
    const std::vector<MeshVertex> bent = bentBox(indices);
    TileImage reference;
    ASSERT_TRUE(defaultTile(work_->root() / "bent", bent, indices, reference));
    int pixels = 0;
    EXPECT_LE(meanErrorAgainst(*sheet_, *registers, reference, pixels), kMaxMeanError);
    EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 10);
    const TileImage unbent = sheet_->tile(*plain);
    EXPECT_GT(meanErrorAgainst(*sheet_, *registers, unbent, pixels), 0.05f);
    // Both skinnings bend the box alike at both qualities and in the G-buffer.
    int bent_tiles = 0;
    for (const char* effect : {"AssetMetalSkinningRegEffect", "AssetMetalSkinningTexEffect"}) {
        for (const auto& [pass, quality] : {std::pair{0, QS_MEDIUM}, std::pair{0, QS_LOW}, std::pair{1, QS_MEDIUM}}) {
            const Entry* e = find(effect, pass, quality, "box");
            ASSERT_TRUE(e) << effect << " pass " << pass << " quality " << quality;
            SCOPED_TRACE(e->key);
            int shown = 0;
            EXPECT_LT(coverageMismatch(*sheet_, *e, reference, shown), 0.03f);
            EXPECT_GT(shown, TileView::kSize * TileView::kSize / 10);
            EXPECT_GT(coverageMismatch(*sheet_, *e, unbent, shown), 0.03f);
            ++bent_tiles;
        }
    }
    EXPECT_EQ(bent_tiles, 6);
}

// A crowd member plays the frame it is given: its box stands where that frame of the numbered atlas moves it (the
// box moved so, drawn by the default technique), in the forward and the G-buffer pass, and not where frame 0 would.
TEST_F(AssetContactSheetTest, TheCrowdShowsTheFrameNumberItPlays) {
    const auto movedBox = [](int frame, std::vector<uint16_t>& indices) {
        std::vector<MeshVertex> box;
        boxGeometry(0.75f, box, indices);
        for (MeshVertex& v : box) v.x += sheet_inputs::frameShift(frame);
        return box;
    };
    std::vector<uint16_t> indices;
    TileImage shown, first;
    ASSERT_TRUE(
        defaultTile(work_->root() / "frame_shown", movedBox(sheet_inputs::kShownFrame, indices), indices, shown));
    ASSERT_TRUE(defaultTile(work_->root() / "frame_0", movedBox(0, indices), indices, first));
    for (int pass : {0, 1}) {
        const Entry* e = find("AssetMetalSkinnedAtlasEffect", pass, QS_MEDIUM, "box");
        ASSERT_NE(e, nullptr) << "pass " << pass;
        SCOPED_TRACE(e->key);
        int pixels = 0;
        EXPECT_LT(coverageMismatch(*sheet_, *e, shown, pixels), 0.03f);
        EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 10);
        EXPECT_GT(coverageMismatch(*sheet_, *e, first, pixels), 0.1f);
    }
}

// The morph metal draws the sphere blended toward its target as glm blends it; the morph family's tile covers
// the same blended shape.
TEST_F(AssetContactSheetTest, TheMorphSphereTakesItsTargetAsGlmBlendsIt) {
    const Entry* metal = find("AssetMetalMorphEffect", 0, QS_MEDIUM, "sphere");
    const Entry* morph = find("AssetMorphEffect", 0, QS_MEDIUM, "sphere");
    ASSERT_TRUE(metal && morph);
    std::vector<uint16_t> indices;
    const std::vector<MeshVertex> blended = morphedSphere(indices);
    TileImage reference;
    ASSERT_TRUE(defaultTile(work_->root() / "morph", blended, indices, reference));
    int pixels = 0;
    EXPECT_LE(meanErrorAgainst(*sheet_, *metal, reference, pixels), kMaxMeanError);
    EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 10);
    // Coverage of the morph family's tile and of the low metal morph against the blended shape's. (A G-buffer
    // sphere's side away from the sun is as black as its background, so its outline cannot be read there.)
    const Entry* low = find("AssetMetalMorphEffect", 0, QS_LOW, "sphere");
    ASSERT_TRUE(low);
    for (const Entry* e : {morph, low}) {
        SCOPED_TRACE(e->key);
        int shown = 0;
        EXPECT_LT(coverageMismatch(*sheet_, *e, reference, shown), 0.03f);
        EXPECT_GT(shown, TileView::kSize * TileView::kSize / 10);
    }
}

// The face of the six-colour cube that a direction reads, or -1 near an edge where two faces blend.
int cubeFace(const Point3D& d) {
    const float a[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    const int major = a[0] >= a[1] && a[0] >= a[2] ? 0 : (a[1] >= a[2] ? 1 : 2);
    for (int i = 0; i < 3; ++i) {
        if (i != major && a[i] > 0.8f * a[major]) return -1;
    }
    const float v[3] = {d.x, d.y, d.z};
    return 2 * major + (v[major] < 0.0f ? 1 : 0);
}

// The plain metal mirrors the cube's face colours by its "cubemap_amount": the forward tiles lit by the sun and the
// ambient light, the G-buffer tiles by the deferred sun alone.
TEST_F(AssetContactSheetTest, TheMetalMirrorsTheCubesColoursByItsAmount) {
    const Camera camera;
    const TileLighting light;
    Point3D toSun = light.sun_travel;
    toSun.normalize();
    toSun = toSun * -1.0f;
    const auto mirrored = [&](int pass, float amount, const Point3D& p, const Point3D& n, bool& edge) {
        Point3D view = p - camera.view.eye;
        view.normalize();
        const Point3D reflected = view - n * (2.0f * view.dot(n));
        const int face = cubeFace(reflected);
        edge = face < 0;
        const uint8_t* c = sheet_inputs::kCubeFaceColours[face < 0 ? 0 : face];
        const Point3D cube = Point3D(c[0], c[1], c[2]) / 255.0f;
        const Point3D surface = kAlbedo + (cube - kAlbedo) * amount;
        if (pass == Effect::TT_FORWARD) return forwardLit(surface, n);
        // The G-buffer tile is lit by the deferred sun alone.
        const float cosine = std::fmax(0.0f, n.dot(toSun));
        return Point3D(std::fmin(surface.x * light.sun_colour.x * cosine, 1.0f),
                       std::fmin(surface.y * light.sun_colour.y * cosine, 1.0f),
                       std::fmin(surface.z * light.sun_colour.z * cosine, 1.0f));
    };
    int checked = 0;
    for (const auto& [pass, shape] :
         {std::pair{0, "box"}, std::pair{0, "sphere"}, std::pair{1, "box"}, std::pair{1, "sphere"}}) {
        const Entry* e = find("AssetMetalEffect", pass, QS_MEDIUM, shape);
        ASSERT_TRUE(e) << shape;
        SCOPED_TRACE(std::string(shape) + " pass " + std::to_string(pass));
        for (float amount : {sheet_inputs::kMetalCubeMapAmount, 0.0f}) {
            float sum = 0.0f;
            int pixels = 0;
            for (int y = 0; y < TileView::kSize; ++y) {
                for (int x = 0; x < TileView::kSize; ++x) {
                    Point3D p, n, q, m;
                    if (!hit(e->shape, camera.view.eye, camera.ray(x, y), p, n)) continue;
                    bool inner = true;
                    for (const auto& [dx, dy] :
                         {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                        inner = inner && hit(e->shape, camera.view.eye, camera.ray(x + dx, y + dy), q, m);
                    }
                    bool edge = false;
                    const Point3D want = mirrored(pass, amount, p, n, edge);
                    if (!inner || edge) continue;
                    const Point3D got = sheet_->at(*e, x, y);
                    sum += (std::fabs(got.x - want.x) + std::fabs(got.y - want.y) + std::fabs(got.z - want.z)) / 3.0f;
                    ++pixels;
                }
            }
            ASSERT_GT(pixels, TileView::kSize * TileView::kSize / 20);
            // The sheet's amount matches; none (the lit albedo alone) is far off.
            if (amount > 0.0f) {
                EXPECT_LE(sum / pixels, kMaxMeanError);
            } else {
                EXPECT_GT(sum / pixels, 0.05f);
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

// Each third of a face's u range takes its zone's colour of the block over the albedo, lit by the light formula: the
// forward paint by the sun and the ambient light, the G-buffer paint of the mask technique by the deferred sun alone.
TEST_F(AssetContactSheetTest, TheVehiclePaintShowsThreeZonesLitByTheLightFormula) {
    const TileLighting light;
    const struct {
        const char* effect;
        int pass;
        bool ambient;
    } paints[] = {{"AssetVehicleEffect", 0, true}, {"AssetVehicleMaskEffect", 1, false}};
    for (const auto& paint : paints) {
        const Entry* e = find(paint.effect, paint.pass, QS_MEDIUM, "box");
        ASSERT_TRUE(e) << paint.effect;
        SCOPED_TRACE(e->key);
        const Camera camera;
        const float* albedo = sheet_inputs::kPaintAlbedo;
        const float* block = sheet_inputs::kPaintBlock;
        Point3D toSun = light.sun_travel;
        toSun.normalize();
        toSun = toSun * -1.0f;
        const Point3D ambient = paint.ambient ? light.ambient : Point3D(0, 0, 0);
        std::vector<int> zonePixels(sheet_inputs::kPaintZones, 0);
        float sum = 0.0f;
        int pixels = 0;
        for (int y = 0; y < TileView::kSize; ++y) {
            for (int x = 0; x < TileView::kSize; ++x) {
                Point3D p, n;
                if (!hit("box", camera.view.eye, camera.ray(x, y), p, n)) continue;
                // The box's u runs along x on the top and bottom faces, along y on the others.
                const float across = std::fabs(n.y) > 0.5f ? p.x : p.y;
                const float u = (across / 0.75f + 1.0f) * 0.5f;
                const float scaled = u * sheet_inputs::kPaintZones;
                const int zone = std::clamp(static_cast<int>(scaled), 0, sheet_inputs::kPaintZones - 1);
                // Next to a zone border the mask's filter blends two zones.
                const float border = std::fabs(scaled - std::round(scaled));
                if (border < 0.2f) continue;
                const Point3D surface(albedo[0] * block[3 * zone], albedo[1] * block[3 * zone + 1],
                                      albedo[2] * block[3 * zone + 2]);
                const float cosine = std::fmax(0.0f, n.dot(toSun));
                const Point3D want(std::fmin(surface.x * (light.sun_colour.x * cosine + ambient.x), 1.0f),
                                   std::fmin(surface.y * (light.sun_colour.y * cosine + ambient.y), 1.0f),
                                   std::fmin(surface.z * (light.sun_colour.z * cosine + ambient.z), 1.0f));
                const Point3D got = sheet_->at(*e, x, y);
                sum += (std::fabs(got.x - want.x) + std::fabs(got.y - want.y) + std::fabs(got.z - want.z)) / 3.0f;
                ++pixels;
                ++zonePixels[zone];
            }
        }
        ASSERT_GT(pixels, 0);
        EXPECT_LE(sum / pixels, kMaxMeanError);
        for (int zone = 0; zone < sheet_inputs::kPaintZones; ++zone) {
            EXPECT_GT(zonePixels[zone], TileView::kSize * TileView::kSize / 40) << "zone " << zone;
        }
    }
}

// The static-lit metal box is shaded by its baked light: the sun's cosine times the baked sun visibility, and
// the ambient light times the baked occlusion, over the albedo. The baked bytes are no colour of their own.
TEST_F(AssetContactSheetTest, TheStaticLitMetalBoxIsShadedByItsBakedLight) {
    const Entry* e = find("AssetMetalStaticEffect", 0, QS_MEDIUM, "box");
    ASSERT_TRUE(e);
    int pixels = 0;
    EXPECT_LE(meanTileError(*sheet_, *e, bakedLit(kAlbedo), pixels), kMaxMeanError);
    EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 10);
    // Lit by the sun and the ambient light alone, the faces would be far off.
    EXPECT_GT(meanTileError(
                  *sheet_, *e, [](const Point3D&, const Point3D& n) { return forwardLit(kAlbedo, n); }, pixels),
              0.05f);
}

// A head carries its tone set: its G-buffer tiles show the skin tone over the albedo, lit by the deferred sun
// alone, as the default G-buffer tiles are lit.
TEST_F(AssetContactSheetTest, TheAvatarHeadShowsItsSkinTone) {
    const TileLighting light;
    const float* t = sheet_inputs::kSkinTone;
    const Point3D skin(t[0], t[1], t[2]);
    const auto sunLit = [&](const Point3D& surface, const Point3D& n) {
        Point3D toSun = light.sun_travel;
        toSun.normalize();
        const float cosine = std::fmax(0.0f, -n.dot(toSun));
        return Point3D(std::fmin(surface.x * light.sun_colour.x * cosine, 1.0f),
                       std::fmin(surface.y * light.sun_colour.y * cosine, 1.0f),
                       std::fmin(surface.z * light.sun_colour.z * cosine, 1.0f));
    };
    for (const char* shape : {"box", "sphere"}) {
        const Entry* e = find("AvatarHeadEffect", 1, QS_MEDIUM, shape);
        ASSERT_TRUE(e) << shape;
        SCOPED_TRACE(shape);
        int pixels = 0;
        EXPECT_LE(meanTileError(
                      *sheet_, *e, [&](const Point3D&, const Point3D& n) { return sunLit(skin, n); }, pixels),
                  kMaxMeanError);
        EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 10);
        // The albedo without its tone is far off.
        EXPECT_GT(meanTileError(
                      *sheet_, *e, [&](const Point3D&, const Point3D& n) { return sunLit(kAlbedo, n); }, pixels),
                  0.05f);
    }
}

// The void and icon effects offer no technique: the one tile of each, drawn in the deferred frame after all
// others, is the background, which the deferred default box's corner shows too.
TEST_F(AssetContactSheetTest, EffectsThatDrawNothingHaveEmptyTiles) {
    const Entry* plain = find("AssetDefaultEffect", 1, QS_MEDIUM, "box");
    ASSERT_TRUE(plain);
    const Point3D background = sheet_->at(*plain, 0, 0);
    const auto shown = [&](const Entry& e) {
        int n = 0;
        for (int y = 0; y < TileView::kSize; ++y) {
            for (int x = 0; x < TileView::kSize; ++x) n += covered(sheet_->at(e, x, y), background) ? 1 : 0;
        }
        return n;
    };
    for (const char* name : {"AssetVoidEffect", "AssetIconEffect"}) {
        const Entry* e = find(name, 0, QS_MEDIUM, "box");
        ASSERT_TRUE(e) << name;
        EXPECT_EQ(e->key, "none") << name;
        EXPECT_EQ(shown(*e), 0) << name;
    }
    // The default box on the same background does show itself.
    EXPECT_GT(shown(*plain), TileView::kSize * TileView::kSize / 10);
}

// The terrain-material box blends the sheet terrain's two materials by its height (material 1 takes a share of
// each unit above the ground), each material's texture tinted by its multiplier times its own scalar, and is
// shaded by its baked light.
TEST_F(AssetContactSheetTest, TheTerrainMaterialBoxShowsTheTerrainsTwoMaterialsBlendedByHeight) {
    const Entry* e = find("AssetTerrainMaterialStaticEffect", 0, QS_MEDIUM, "box");
    ASSERT_TRUE(e);
    const auto materialColour = [](int n) {
        const float* t = sheet_inputs::kTerrainTextures[n];
        const float* m = sheet_inputs::kTerrainMultipliers[n];
        const float k = sheet_inputs::kTerrainScalars[n];
        return Point3D(t[0] * m[0] * k, t[1] * m[1] * k, t[2] * m[2] * k);
    };
    const auto blended = [&](const Point3D& p, const Point3D& n) {
        const float h = std::clamp(p.y * sheet_inputs::kTerrainHeightShare, 0.0f, 1.0f);
        return bakedLit(materialColour(0) * (1.0f - h) + materialColour(1) * h)(p, n);
    };
    int pixels = 0;
    EXPECT_LE(meanTileError(*sheet_, *e, blended, pixels), kMaxMeanError);
    EXPECT_GT(pixels, TileView::kSize * TileView::kSize / 10);
    // Material 1 alone, or no material at all (white), is far off.
    for (const Point3D& wrong : {materialColour(1), Point3D(1, 1, 1)}) {
        EXPECT_GT(meanTileError(
                      *sheet_, *e, [&](const Point3D& p, const Point3D& n) { return bakedLit(wrong)(p, n); }, pixels),
                  0.05f);
    }
}

// Calls visit(point, normal, pixel) for each traced pixel of the tile whose four neighbours hit the shape too.
template <typename Visit>
void forInnerPixels(const Sheet& sheet, const Entry& e, Visit visit) {
    const Camera camera;
    for (int y = 0; y < TileView::kSize; ++y) {
        for (int x = 0; x < TileView::kSize; ++x) {
            Point3D p, n, q, m;
            if (!hit(e.shape, camera.view.eye, camera.ray(x, y), p, n)) continue;
            bool inner = true;
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                inner = inner && hit(e.shape, camera.view.eye, camera.ray(x + dx, y + dy), q, m);
            }
            if (inner) visit(p, n, sheet.at(e, x, y));
        }
    }
}

// A dirty avatar's G-buffer tile: every pixel lies between its clean colour and the terrain's dirt (material 1's
// multiplier times material 0's scalar, over material 1's texture), as far toward the dirt as the noise volume says,
// lit by the sun and glowing in the glow colour at the full dirt amount. The dirt shows plainly, and the other
// terrain material would not fit as the dirt.
TEST_F(AssetContactSheetTest, TheDirtyAvatarsTakeTheirDirtFromTheTerrain) {
    const TileLighting light;
    Point3D toSun = light.sun_travel;
    toSun.normalize();
    toSun = toSun * -1.0f;
    const float* t1 = sheet_inputs::kTerrainTextures[1];
    const float* m1 = sheet_inputs::kTerrainMultipliers[1];
    const float k0 = sheet_inputs::kTerrainScalars[0];
    const Point3D dirt(m1[0] * k0 * t1[0], m1[1] * k0 * t1[1], m1[2] * k0 * t1[2]);
    const float* t0 = sheet_inputs::kTerrainTextures[0];
    const Point3D otherMaterial(t0[0], t0[1], t0[2]);
    const float* g = sheet_inputs::kGlowColour;
    const float* skin = sheet_inputs::kSkinTone;
    const struct {
        const char* effect;
        Point3D clean;
    } avatars[] = {{"AvatarDirtyBodyEffect", kAlbedo},
                   {"AvatarDirtyShinyBodyEffect", kAlbedo},
                   {"AvatarDirtyHeadEffect", Point3D(skin[0], skin[1], skin[2])}};
    for (const auto& avatar : avatars) {
        for (const char* shape : {"box", "sphere"}) {
            const Entry* e = find(avatar.effect, 1, QS_MEDIUM, shape);
            ASSERT_TRUE(e) << avatar.effect << " " << shape;
            SCOPED_TRACE(e->key + " " + shape);
            // The distance of the pixel from the lit segment clean to dirt, and how far along it the pixel stands.
            const auto fit = [&](const Point3D& soil, float& error, float& share) {
                float sum = 0.0f, along = 0.0f;
                int pixels = 0;
                forInnerPixels(*sheet_, *e, [&](const Point3D&, const Point3D& n, const Point3D& got) {
                    const float cosine = std::fmax(0.0f, n.dot(toSun));
                    const Point3D lit(light.sun_colour.x * cosine + g[0], light.sun_colour.y * cosine + g[1],
                                      light.sun_colour.z * cosine + g[2]);
                    const Point3D a(avatar.clean.x * lit.x, avatar.clean.y * lit.y, avatar.clean.z * lit.z);
                    const Point3D b(soil.x * lit.x, soil.y * lit.y, soil.z * lit.z);
                    const Point3D ab = b - a;
                    const float t = std::clamp((got - a).dot(ab) / std::fmax(ab.dot(ab), 1e-9f), 0.0f, 1.0f);
                    const Point3D want = a + ab * t;
                    sum += (std::fabs(got.x - want.x) + std::fabs(got.y - want.y) + std::fabs(got.z - want.z)) / 3.0f;
                    along += t;
                    ++pixels;
                });
                ASSERT_GT(pixels, TileView::kSize * TileView::kSize / 10);
                error = sum / static_cast<float>(pixels);
                share = along / static_cast<float>(pixels);
            };
            float error = 1.0f, share = 0.0f;
            fit(dirt, error, share);
            EXPECT_LE(error, kMaxMeanError);
            EXPECT_GT(share, 0.2f);
            float otherError = 0.0f, otherShare = 0.0f;
            fit(otherMaterial, otherError, otherShare);
            EXPECT_GT(otherError, 3.0f * kMaxMeanError);
        }
    }
}

// The clocked families: vehicle vibration, tree wind, the dirty avatars' glow and the crowd (whose members without
// an animation of their own play the idle one by the crowd clock).
bool clocked(const std::string& effect) {
    for (const char* prefix : {"AssetVehicle", "AssetTree", "AvatarDirty", "AssetMetalSkinnedAtlas"}) {
        if (effect.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// The largest difference of a channel between the same tile of two sheets, 0 to 255.
int largestDifference(const Sheet& a, const Sheet& b, const Entry& e) {
    int largest = 0;
    for (int y = 0; y < TileView::kSize; ++y) {
        for (int x = 0; x < TileView::kSize; ++x) {
            const Point3D p = a.at(e, x, y), q = b.at(e, x, y);
            for (float d : {p.x - q.x, p.y - q.y, p.z - q.z}) {
                largest = std::max(largest, static_cast<int>(std::lround(std::fabs(d) * 255.0f)));
            }
        }
    }
    return largest;
}

// A sheet drawn as if a frame of its clocks had passed before it lists the same tiles; only the clocked families'
// tiles change, and each of those families moves: the shaken vehicle sphere, the swaying tree, the glowing dirty
// avatar and the idle crowd at its later frame.
TEST_F(AssetContactSheetTest, ALaterSheetDiffersOnlyInItsClockedTiles) {
    // Channel steps (of 255) past which a clocked tile counts as moved; the glow's swing is the smallest move.
    constexpr int kMovedDifference = 4;
    std::ostringstream extra;
    extra.imbue(std::locale::classic());
    extra << " " << sheet_inputs::kAdvanceClocksOption << " " << sheet_inputs::kLaterClockMs;
    const CachedProgramRun later = drawSheet(std::string(ASSET_CONTACT_SHEET_CACHE) + "_later", extra.str());
    ASSERT_EQ(later.status, 0) << later.output;
    const std::vector<Entry> laterEntries = readList((later.folder / "sheet.txt").string());
    Sheet laterSheet;
    laterSheet.load(later.folder / "sheet.png");
    ASSERT_NE(laterSheet.pixels, nullptr);
    ASSERT_EQ(laterEntries.size(), entries_.size());
    ASSERT_EQ(laterSheet.w, sheet_->w);
    ASSERT_EQ(laterSheet.h, sheet_->h);
    std::set<std::string> moved;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        SCOPED_TRACE(e.effect + " " + e.key + " " + e.shape);
        ASSERT_EQ(laterEntries[i].effect, e.effect);
        ASSERT_EQ(laterEntries[i].key, e.key);
        const int difference = largestDifference(*sheet_, laterSheet, e);
        if (!clocked(e.effect)) {
            EXPECT_LE(difference, 1);
        } else if (difference > kMovedDifference) {
            moved.insert(e.effect + "/" + std::to_string(e.pass) + "/" + e.shape);
        }
    }
    for (const char* tile : {"AssetVehicleEffect/0/sphere", "AssetTreeEffect/0/sphere",
                             "AvatarDirtyBodyEffect/1/sphere", "AssetMetalSkinnedAtlasIdleEffect/0/box"}) {
        EXPECT_TRUE(moved.count(tile)) << tile << " did not move";
    }
}

}  // namespace
#endif
