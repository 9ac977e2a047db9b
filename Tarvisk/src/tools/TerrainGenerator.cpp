// Writes the yard's terrain through the terrain's own writers: the height
// grid and the panorama grid around it (falling to the sea floor), the
// material map (grass, sand, rock, road), the occlusion map of the terrain's
// horizon scan, the start-line decal, the ground textures, the terrain
// material file with the sea's water and the terrain's material
// configuration, and the ground foliage (grass thinning away from the yard)
// with its plant atlas. The road follows the loop of the yard's track.
// Usage: TerrainGenerator <track.pth> <media folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DeviceGeneratorMain.h"
#include "MediaImageFile.h"
#include "TerrainOcclusion.h"
#include "Kernel/ByteWriter.h"
#include "Graphics/DecalDataDescription.h"
#include "Scene/Path3DManager.h"
#include "Forest/GroundFoliage/GroundFoliage.h"
#include "Terrain/ChunkedTerrain.h"
#include "Terrain/TerrainMapFiles.h"
#include "Terrain/TerrainShadowMapGenerator.h"
#include "YardTerrainShape.h"
#include "d3dximage/Image.h"
#include "d3dximage/ImageCodec.h"

namespace {

using yard_terrain::Shape;

constexpr const char* kTerrainFolder = "levels/yard/terrain";
constexpr const char* kTextureFolder = "levels/yard/terrain/textures";
constexpr uint32_t kTextureEdge = 64;
// The start line crosses the road where the loop's first straight begins.
constexpr float kStartLineX = 0.0f;
constexpr float kStartLineZ = -15.0f;
constexpr float kStartLineDepth = 1.0f;
// Foliage: cells of 64 units over the height grid; grass within this reach
// of the yard's centre, thinning with distance.
constexpr int32_t kFoliageCells = 16;
constexpr int32_t kFoliageWorld = 1024;
constexpr float kFoliageReach = 240.0f;
constexpr float kFoliageStep = 2.0f;
constexpr uint32_t kPanoramaTextureEdge = 128;
constexpr uint32_t kAtlasWidth = 128;
constexpr uint32_t kAtlasHeight = 64;

void fail(const std::string& what) { std::fprintf(stderr, "TerrainGenerator: %s\n", what.c_str()); }

bool writeText(const std::string& path, const std::string& text) {
    return media_image::writeFile("TerrainGenerator", path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool readLoop(const std::string& track, std::vector<yard_terrain::GroundPoint>& loop) {
    ref_ptr<Path3DManager> paths(new Path3DManager());
    if (!paths->loadPath3DFile(track)) {
        fail("cannot read the track " + track);
        return false;
    }
    const ref_ptr<Path> path = paths->getPath("loop");
    if (!path || path->getNumControlPoints() < 2) {
        fail("the track " + track + " has no loop of two points or more");
        return false;
    }
    for (int k = 0; k < path->getNumControlPoints(); ++k)
        loop.push_back({path->getControlPoint(k).x, path->getControlPoint(k).z});
    return true;
}

// Small integer hash noise in 0..1, the same on every run.
float grain(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

// Value noise over a lattice of cells x cells across the texture, interpolated smoothly between its points and
// wrapping, so the texture tiles without a seam and, magnified on a cliff, shows soft patches rather than squares.
float smoothGrain(uint32_t x, uint32_t y, uint32_t cells, uint32_t seed) {
    const float cell = static_cast<float>(kTextureEdge) / static_cast<float>(cells);
    const float fx = (static_cast<float>(x) + 0.5f) / cell - 0.5f, fy = (static_cast<float>(y) + 0.5f) / cell - 0.5f;
    const float ox = std::floor(fx), oy = std::floor(fy);
    const auto wrap = [cells](float v) {
        return static_cast<uint32_t>((static_cast<int32_t>(v) % static_cast<int32_t>(cells) + cells) % cells);
    };
    const uint32_t x0 = wrap(ox), x1 = wrap(ox + 1.0f), y0 = wrap(oy), y1 = wrap(oy + 1.0f);
    const auto ease = [](float t) { return t * t * (3.0f - 2.0f * t); };
    const float tx = ease(fx - ox), ty = ease(fy - oy);
    const float top = grain(x0, y0, seed) + (grain(x1, y0, seed) - grain(x0, y0, seed)) * tx;
    const float bottom = grain(x0, y1, seed) + (grain(x1, y1, seed) - grain(x0, y1, seed)) * tx;
    return top + (bottom - top) * ty;
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

struct Colour {
    float r, g, b;
};
// Wet sand under the sea.
constexpr Colour kSeaFloorColour = {0.42f, 0.40f, 0.30f};
// The sea's two materials, coloured as the yard's sea file colours its water.
constexpr Colour kShallowWaterColour = {0.44f, 0.78f, 0.85f};
constexpr Colour kDeepWaterColour = {0.19f, 0.51f, 0.75f};

// A textured ground colour: grain at two scales over the base colour.
bool writeTexture(const std::string& path, Colour base, float variation, bool stripes) {
    d3dximage::Image image;
    std::string error;
    if (!image.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, kTextureEdge, kTextureEdge, 1,
                      1, &error)) {
        fail(error);
        return false;
    }
    uint8_t* texel = image.levelData(0, 0);
    for (uint32_t y = 0; y < kTextureEdge; ++y) {
        for (uint32_t x = 0; x < kTextureEdge; ++x) {
            float f = 1.0f + variation * (grain(x, y, 1) - 0.5f) + variation * (smoothGrain(x, y, 8, 2) - 0.5f);
            // The start line: a chequer of black and white squares.
            if (stripes) f = ((x / 16 + y / 16) % 2 == 0) ? 1.0f : 0.08f;
            texel[0] = toByte(base.b * f);
            texel[1] = toByte(base.g * f);
            texel[2] = toByte(base.r * f);
            texel[3] = 255;
            texel += 4;
        }
    }
    std::vector<uint8_t> bytes;
    if (!d3dximage::encodeImageFile(image, d3dximage::ImageFileFormat::PNG, bytes, &error)) {
        fail(path + ": " + error);
        return false;
    }
    return writeText(path, std::string(bytes.begin(), bytes.end()));
}

// Two plant kinds side by side, on a transparent ground: a grass tuft of
// thin blades on the left, a flowering bush on the right.
bool writeAtlas(const std::string& path) {
    d3dximage::Image image;
    std::string error;
    if (!image.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, kAtlasWidth, kAtlasHeight, 1,
                      1, &error)) {
        fail(error);
        return false;
    }
    uint8_t* texels = image.levelData(0, 0);
    const uint32_t half = kAtlasWidth / 2;
    for (uint32_t y = 0; y < kAtlasHeight; ++y) {
        // Rows run from the top; t is the height above the plant's foot, 0..1.
        const float t = 1.0f - static_cast<float>(y) / static_cast<float>(kAtlasHeight - 1);
        for (uint32_t x = 0; x < kAtlasWidth; ++x) {
            uint8_t* texel = texels + (static_cast<size_t>(y) * kAtlasWidth + x) * 4;
            const float u = static_cast<float>(x % half) / static_cast<float>(half - 1) * 2.0f - 1.0f;
            bool inside = false;
            Colour c{0.0f, 0.0f, 0.0f};
            if (x < half) {
                // Blades lean out from the middle and taper to their tips.
                for (int blade = -3; blade <= 3 && !inside; ++blade) {
                    const float lean = static_cast<float>(blade) * 0.22f;
                    const float centre = lean * t + 0.03f * static_cast<float>(blade);
                    const float width = 0.07f * (1.0f - t) + 0.01f;
                    const float tip = 0.95f - 0.1f * std::fabs(static_cast<float>(blade));
                    inside = t < tip && std::fabs(u - centre) < width;
                }
                c = {0.25f + 0.3f * t, 0.45f + 0.35f * t, 0.12f};
            } else {
                const float r = std::sqrt(u * u + (t - 0.45f) * (t - 0.45f) * 2.2f);
                inside = r < 0.8f && t > 0.02f;
                const bool flower = grain(x / 4, y / 4, 7) > 0.8f;
                c = flower ? Colour{0.92f, 0.82f, 0.25f} : Colour{0.20f, 0.40f + 0.2f * t, 0.15f};
            }
            texel[0] = toByte(c.b);
            texel[1] = toByte(c.g);
            texel[2] = toByte(c.r);
            texel[3] = inside ? 255 : 0;
        }
    }
    std::vector<uint8_t> bytes;
    if (!d3dximage::encodeImageFile(image, d3dximage::ImageFileFormat::PNG, bytes, &error)) {
        fail(path + ": " + error);
        return false;
    }
    return writeText(path, std::string(bytes.begin(), bytes.end()));
}

// The colour of the panorama land, rows along z: grass on the gentle ground,
// rock on the steep, sand and road where the shape has them and along the
// beach, the sea floor below the water, shaded by slope.
bool writePanoramaTexture(const Shape& shape, const std::string& path) {
    d3dximage::Image image;
    std::string error;
    if (!image.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, kPanoramaTextureEdge,
                      kPanoramaTextureEdge, 1, 1, &error)) {
        fail(error);
        return false;
    }
    const float extent = static_cast<float>(yard_terrain::kPanoramaSide - 1) * yard_terrain::kPanoramaSpacing;
    const float step = extent / static_cast<float>(kPanoramaTextureEdge);
    const Colour colours[4] = {
        {0.30f, 0.52f, 0.20f}, {0.76f, 0.68f, 0.50f}, {0.50f, 0.48f, 0.45f}, {0.24f, 0.24f, 0.26f}};
    uint8_t* texel = image.levelData(0, 0);
    for (uint32_t y = 0; y < kPanoramaTextureEdge; ++y) {
        for (uint32_t x = 0; x < kPanoramaTextureEdge; ++x) {
            const float wx = static_cast<float>(x) * step - 0.5f * extent;
            const float wz = static_cast<float>(y) * step - 0.5f * extent;
            const float normalY = shape.panoramaCellNormalY(wx, wz, step);
            const float cx = wx + 0.5f * step, cz = wz + 0.5f * step;
            const float ground = shape.panoramaHeight(cx, cz);
            const Colour c = ground < yard_terrain::kSeaLevel ? kSeaFloorColour
                             : ground < yard_terrain::kSeaLevel + yard_terrain::kBeachRise
                                 ? colours[yard_terrain::kSand]
                                 : colours[shape.channel(cx, cz, normalY)];
            const float light = 0.55f + 0.45f * normalY;
            texel[0] = toByte(c.b * light);
            texel[1] = toByte(c.g * light);
            texel[2] = toByte(c.r * light);
            texel[3] = 255;
            texel += 4;
        }
    }
    std::vector<uint8_t> bytes;
    if (!d3dximage::encodeImageFile(image, d3dximage::ImageFileFormat::TGA, bytes, &error)) {
        fail(path + ": " + error);
        return false;
    }
    return writeText(path, std::string(bytes.begin(), bytes.end()));
}

bool writeTextures(const std::string& folder) {
    return writeTexture(folder + "/road.png", {0.24f, 0.24f, 0.26f}, 0.25f, false) &&
           writeTexture(folder + "/sand.png", {0.76f, 0.68f, 0.50f}, 0.20f, false) &&
           writeTexture(folder + "/grass.png", {0.30f, 0.52f, 0.20f}, 0.35f, false) &&
           writeTexture(folder + "/rock.png", {0.50f, 0.48f, 0.45f}, 0.45f, false) &&
           writeTexture(folder + "/gravel.png", {0.56f, 0.53f, 0.47f}, 0.55f, false) &&
           writeTexture(folder + "/ZazidWater.png", kShallowWaterColour, 0.10f, false) &&
           writeTexture(folder + "/ZazidWaterDeep.png", kDeepWaterColour, 0.10f, false) &&
           writeTexture(folder + "/start_line.png", {0.95f, 0.95f, 0.95f}, 0.0f, true);
}

std::string materialEntry(int id, const char* name, const char* physics, const char* sound, Colour colour) {
    char line[160];
    std::snprintf(line, sizeof line, "    <COLOR1 r=\"%.2f\" g=\"%.2f\" b=\"%.2f\" />\n", static_cast<double>(colour.r),
                  static_cast<double>(colour.g), static_cast<double>(colour.b));
    const std::string n(name);
    return "  <TERRAIN_MATERIAL name=\"" + n + "\" id=\"" + std::to_string(id) + "\">\n" + "    <BASEMAP file=\"" +
           kTextureFolder + "/" + n + ".png\" />\n" + line + "    <PHYSIC_MAT_NAME name=\"" + physics + "\" />\n" +
           "    <SOUND_MAT_NAME name=\"" + sound + "\" />\n" + "  </TERRAIN_MATERIAL>\n";
}

// The terrain material file and the terrain's configuration: grass and rock
// by slope, then the four material-map channels in order, the road last so
// it rules where it lies. Gravel is a fifth material for decals to name; the
// sea's shallow and deep water, under the names the sea looks up, are the
// ground below its level. The sound names are those of the sound material
// list; the water sounds as the sand of the sea floor.
bool writeMaterialFiles(const std::string& folder) {
    const std::string tml = "<TERRAIN_MATERIALS>\n  <HIGHEST_ID value=\"7\" />\n" +
                            materialEntry(1, "grass", "default", "grass", {0.30f, 0.52f, 0.20f}) +
                            materialEntry(2, "sand", "gravel", "sand", {0.76f, 0.68f, 0.50f}) +
                            materialEntry(3, "rock", "default", "metal", {0.50f, 0.48f, 0.45f}) +
                            materialEntry(4, "road", "asphalt", "asphalt", {0.24f, 0.24f, 0.26f}) +
                            materialEntry(5, "gravel", "gravel", "sand", {0.56f, 0.53f, 0.47f}) +
                            materialEntry(6, "ZazidWater", "default", "sand", kShallowWaterColour) +
                            materialEntry(7, "ZazidWaterDeep", "default", "sand", kDeepWaterColour) +
                            "</TERRAIN_MATERIALS>\n";
    std::string mcfg = "<MATERIAL>\n  <EFFECT name=\"TerrainMaterialBlendingEffect\" />\n";
    const char* const slots[][2] = {{"basic_material_0", "grass"}, {"basic_material_1", "rock"},
                                    {"map_material_0", "grass"},   {"map_material_1", "sand"},
                                    {"map_material_2", "rock"},    {"map_material_3", "road"}};
    for (const auto& slot : slots) mcfg += std::string("  <PARAM ") + slot[0] + "=\"" + slot[1] + "\" />\n";
    mcfg += "  <PARAM basic_slope_0=\"0.9\" />\n  <PARAM basic_slope_scale_0=\"1.0\" />\n";
    for (const char* prefix : {"basic_", "map_"}) {
        for (int k = 0; k < (prefix[0] == 'b' ? 2 : 4); ++k) {
            const std::string index = std::to_string(k);
            mcfg += std::string("  <PARAM ") + prefix + "colmult_1_" + index + "=\"1.0\" />\n";
            for (const char* c : {"r", "g", "b"})
                mcfg += std::string("  <PARAM ") + prefix + "mult_col_" + index + "_" + c + "=\"1.0\" />\n";
        }
    }
    mcfg += "  <PARAM use_detail_material_map=\"false\" />\n</MATERIAL>\n";
    // What the terrain takes when a level is unloaded: the blending effect with no materials to draw.
    const std::string empty =
        "<MATERIAL>\n  <EFFECT name=\"TerrainMaterialBlendingEffect\" />\n"
        "  <PARAM use_detail_material_map=\"false\" />\n</MATERIAL>\n";
    return writeText(folder + "/DTML.tml", tml) && writeText(folder + "/yard_terrain.mcfg", mcfg) &&
           writeText(folder + "/empty_terrain.mcfg", empty);
}

// The heights at every vertex of a square grid centred on the origin.
template <typename Height>
std::vector<float> sampleGrid(Height height, uint32_t side, float spacing) {
    std::vector<float> samples(static_cast<size_t>(side) * side);
    const float half = static_cast<float>(side - 1) * 0.5f * spacing;
    for (uint32_t r = 0; r < side; ++r) {
        for (uint32_t c = 0; c < side; ++c) {
            samples[static_cast<size_t>(r) * side + c] =
                height(static_cast<float>(c) * spacing - half, static_cast<float>(r) * spacing - half);
        }
    }
    return samples;
}

void fillMaterialMap(const Shape& shape, ChunkedTerrain& terrain) {
    const uint32_t cells = yard_terrain::kSide - 1;
    const float half = static_cast<float>(cells) * 0.5f * yard_terrain::kSpacing;
    std::vector<uint8_t>& map = terrain.materialMapData();
    map.assign(static_cast<size_t>(cells) * cells * ChunkedTerrain::kMaterialBytes, 0);
    // Texel memory holds blue, green, red, alpha: channels 2, 1, 0, 3.
    const int byteOf[4] = {2, 1, 0, 3};
    for (uint32_t j = 0; j < cells; ++j) {
        for (uint32_t i = 0; i < cells; ++i) {
            const float x = static_cast<float>(i) * yard_terrain::kSpacing - half;
            const float z = static_cast<float>(j) * yard_terrain::kSpacing - half;
            const float centreX = x + 0.5f * yard_terrain::kSpacing, centreZ = z + 0.5f * yard_terrain::kSpacing;
            const int channel = shape.channel(centreX, centreZ, shape.cellNormalY(x, z, yard_terrain::kSpacing));
            map[(static_cast<size_t>(j) * cells + i) * ChunkedTerrain::kMaterialBytes +
                static_cast<size_t>(byteOf[channel])] = 255;
        }
    }
}

// Grass on the grass cells, denser near the yard, lit from the terrain's
// occlusion and shadow. The placement is a fixed hash, the same every run.
bool writeFoliage(const Shape& shape, const std::string& path) {
    ref_ptr<GroundFoliage> foliage(new GroundFoliage());
    foliage->addFoliageType({1.6f, 1.0f, 0.0f, 0.0f, 0.5f, 1.0f});
    foliage->addFoliageType({2.2f, 1.6f, 0.5f, 0.0f, 0.5f, 1.0f});
    if (!foliage->buildStructur(kFoliageCells, kFoliageWorld)) return false;
    AbstractTerrain* terrain = AbstractTerrain::current();
    const Point4D light(1.0f, 1.0f, 0.0f, 0.0f);
    uint32_t index = 0;
    for (float z = -kFoliageReach; z <= kFoliageReach; z += kFoliageStep) {
        for (float x = -kFoliageReach; x <= kFoliageReach; x += kFoliageStep) {
            const uint32_t gx = static_cast<uint32_t>(x + kFoliageReach), gz = static_cast<uint32_t>(z + kFoliageReach);
            const float px = x + kFoliageStep * (grain(gx, gz, 11) - 0.5f);
            const float pz = z + kFoliageStep * (grain(gx, gz, 12) - 0.5f);
            const float distance = std::sqrt(px * px + pz * pz);
            const float keep = 0.6f * std::exp(-distance / 100.0f);
            if (grain(gx, gz, 13) >= keep) continue;
            const float cellX = std::floor(px / yard_terrain::kSpacing) * yard_terrain::kSpacing;
            const float cellZ = std::floor(pz / yard_terrain::kSpacing) * yard_terrain::kSpacing;
            const float normalY = shape.cellNormalY(cellX, cellZ, yard_terrain::kSpacing);
            if (shape.channel(cellX + 0.5f * yard_terrain::kSpacing, cellZ + 0.5f * yard_terrain::kSpacing, normalY) !=
                yard_terrain::kGrass) {
                continue;
            }
            float y = 0.0f;
            if (terrain == nullptr || !terrain->getHeight(px, pz, y)) continue;
            const int32_t kind = grain(gx, gz, 14) < 0.85f ? 0 : 1;
            const float scale = 0.7f + 0.6f * grain(gx, gz, 15);
            foliage->getCellFromPos(Point3D(px, y, pz))
                ->instances_.emplace_back(kind, Point3D(px, y, pz), light, scale, (index++ & 1u) == 0);
        }
    }
    foliage->buildBuffer(true);
    foliage->buildLightingOnBuffer();
    if (foliage->getNumPlants() == 0) {
        fail("no plant was placed");
        return false;
    }
    return foliage->saveFoliageToFile(path);
}

bool writeStartLine(const std::string& path) {
    DecalDataDescription line;
    line.type_ = DecalDataDescription::DECAL_QUAD;
    line.alignment_ = 1;
    line.sample_distance_ = 4.0f;
    line.texture_entries_[0] = 0;
    const float a = kStartLineX - 0.5f * kStartLineDepth, b = kStartLineX + 0.5f * kStartLineDepth;
    const float lowZ = kStartLineZ - yard_terrain::kRoadHalfWidth, highZ = kStartLineZ + yard_terrain::kRoadHalfWidth;
    line.control_points_ = {
        {a, 0.0f, lowZ, 1.0f}, {a, 0.0f, highZ, 1.0f}, {b, 0.0f, lowZ, 1.0f}, {b, 0.0f, highZ, 1.0f}};
    line.width_ = 2.0f * yard_terrain::kRoadHalfWidth;
    ByteWriter writer;
    writer.writeBufferValidate("BIN_DECALS", DecalDataDescription::kVersion);
    writer.writeInt(uint32_t{1});
    writer.writeString(std::string(kTextureFolder) + "/start_line.png");
    if (!line.createBinaryData(writer)) {
        fail("the start-line decal cannot be written");
        return false;
    }
    return writeText(path, std::string(reinterpret_cast<const char*>(writer.getBuffer()),
                                       static_cast<size_t>(writer.getBufferSize())));
}

// The sun shadow of two hours, run-length coded beside the heights: a low
// morning sun from the east and a low evening sun from the west.
bool writeShadowMaps(AbstractHeightField& field, const std::string& base) {
    const struct {
        float time;
        Point3D sun;
    } hours[] = {{9.0f, Point3D(-0.8f, -0.45f, 0.2f)}, {17.5f, Point3D(0.75f, -0.35f, -0.3f)}};
    const int texels = static_cast<int>(field.getWidth()) - 1;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(createShadowMapFilename(base, 0.0f)).parent_path(),
                                        error);
    for (const auto& hour : hours) {
        Point3D sun = hour.sun;
        sun.normalize();
        std::vector<uint8_t> map(static_cast<size_t>(texels) * texels * 4, 255);
        if (!TerrainShadowMapGenerator::computeShadowMap(field, createShadowMapFilename(base, hour.time), sun,
                                                         map.data(), texels * 4, AABB())) {
            fail("the yard's shadow map for " + std::to_string(hour.time) + " could not be cast");
            return false;
        }
    }
    return true;
}

bool generate(const std::string& track, const std::string& media) {
    std::vector<yard_terrain::GroundPoint> loop;
    if (!readLoop(track, loop)) return false;
    const Shape shape(loop);
    const std::string folder = media + "/" + kTerrainFolder;
    std::error_code error;
    std::filesystem::create_directories(media + "/" + kTextureFolder, error);
    std::filesystem::create_directories(media + "/materials", error);
    if (error) {
        fail("cannot create the folders under " + media);
        return false;
    }
    ref_ptr<ChunkedTerrain> terrain(new ChunkedTerrain());
    const std::vector<float> grid = sampleGrid([&shape](float x, float z) { return shape.height(x, z); },
                                               yard_terrain::kSide, yard_terrain::kSpacing);
    if (!terrain->loadTerrainFromData(grid.data(), yard_terrain::kSide, yard_terrain::kSpacing, false)) {
        fail("the terrain does not take the grid");
        return false;
    }
    AbstractHeightField* panorama = terrain->getPanoramaHeightField();
    const std::vector<float> wide = sampleGrid([&shape](float x, float z) { return shape.panoramaHeight(x, z); },
                                               yard_terrain::kPanoramaSide, yard_terrain::kPanoramaSpacing);
    for (uint32_t r = 0; r < yard_terrain::kPanoramaSide; ++r) {
        for (uint32_t c = 0; c < yard_terrain::kPanoramaSide; ++c)
            panorama->setHeightAt(c, r, wide[static_cast<size_t>(r) * yard_terrain::kPanoramaSide + c]);
    }
    // Normals and sun shadow for the foliage's lighting; the occlusion follows.
    terrain->recreateNormalMap();
    fillMaterialMap(shape, *terrain);
    terrain_occlusion::fill(*terrain, yard_terrain::kSpacing);
    bool ok = terrain->saveTerrainToFile(folder + "/yard.raw", folder + "/yard_panorama.raw") &&
              terrain->saveMaterialMap(folder + "/yard_materials.raw");
    // The writer only logs a failure: a file that is there afterwards is one it wrote.
    std::filesystem::remove(folder + "/yard_occlusion.raw", error);
    terrain->saveOcclusionMap(folder + "/yard_occlusion.raw");
    ok = ok && std::filesystem::exists(folder + "/yard_occlusion.raw");
    if (!ok) fail("the terrain's files could not be written under " + folder);
    ok = ok && writeShadowMaps(*terrain->getHeightField(), folder + "/yard");
    std::filesystem::create_directories(media + "/Plants", error);
    std::filesystem::create_directories(media + "/terrain", error);
    return ok && writePanoramaTexture(shape, folder + "/yard_panorama.raw.tga") &&
           writeStartLine(folder + "/yard_decals.bin") && writeTextures(media + "/" + kTextureFolder) &&
           // The fine grain the cached far terrain is broken up with: grey about one half.
           writeTexture(media + "/terrain/fine_grain.png", {0.5f, 0.5f, 0.5f}, 0.6f, false) &&
           writeMaterialFiles(media + "/materials") && writeFoliage(shape, folder + "/yard_foliage.bin") &&
           writeAtlas(media + "/Plants/plant_atlas.png");
}

}  // namespace

int main(int argc, char** argv) {
    // The plants' vertex buffers come from a headless reference device.
    return media_generator::runOnReferenceDevice(argc, argv, 2, "<track.pth> <media folder>", "TerrainGenerator",
                                                 [](char** arguments) { return generate(arguments[0], arguments[1]); });
}
