// Writes the ridge circuit's media under "levels/ridge" through the game's
// and the terrain's own writers: the height grid and the panorama grid round
// it, the material map (road, sand shoulders, rock walls, grass), the
// occlusion map, the start-line decal, the AI track (one loop of points ten
// metres apart, slowed in the bends by how sharp they are), the race file
// (a gate every ten metres spanning the floor from wall to wall, two reset
// poses on the road at each, the grid of eight behind the start line), the
// camera flights before and under the countdown, the out-of-bounds planes,
// the asset list (the start lamps, a smoke stack and nine power-ups) and the
// map picture with the road drawn on it. The same bytes come out of every
// run.
// Usage: RidgeCircuitGenerator <media folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CameraFlightFile.h"
#include "DeviceGeneratorMain.h"
#include "MediaImageFile.h"
#include "RaceGrid.h"
#include "FileIO/Settings.h"
#include "Kernel/ByteWriter.h"
#include "Graphics/DecalDataDescription.h"
#include "RidgeCircuitShape.h"
#include "TerrainOcclusion.h"
#include "Scene/Path3DManager.h"
#include "Tarvisk/cameras/CamSplineFollowData.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/events/TarviskRaceTrackReaderWriter.h"
#include "Tarvisk/hud/Minimap.h"
#include "Tarvisk/players/ai/AiNodeData.h"
#include "Terrain/ChunkedTerrain.h"
#include "d3dximage/Image.h"
#include "d3dximage/ImageCodec.h"

namespace {

using ridge_circuit::RoadPoint;
using ridge_circuit::Shape;

constexpr const char* kLevelFolder = "levels/ridge";
constexpr const char* kTerrainFolder = "levels/ridge/terrain";
constexpr const char* kRaceName = "ridge";
// The yard's start-line picture serves every level.
constexpr const char* kStartLineTexture = "levels/yard/terrain/textures/start_line.png";
constexpr float kStartLineDepth = 1.0f;
// A gate (and an AI point) every this many stations; the posts stand a little past the wall's foot, so that a
// car scraping the wall is still between them.
constexpr size_t kGateEvery = 10;
constexpr float kGateHalfWidth = 11.0f;
// Cars are placed this far above the road and drop onto it.
constexpr float kPoseHeight = 0.5f;
constexpr float kResetSideOffset = 2.5f;
// The AI's room either side of its line, and its speed: full on the straights, down to kSlowest in the sharpest
// bends (the radius over the 20 m either side of a point).
constexpr float kInner = 3.0f;
constexpr float kOuter = 5.0f;
constexpr float kSlowest = 0.65f;
constexpr float kTightRadius = 25.0f;
constexpr float kOpenRadius = 90.0f;
// The out-of-bounds planes fence the height grid, well away from the road.
constexpr float kPlaneReach = 240.0f;
constexpr uint32_t kMapSide = 256;
constexpr uint32_t kPanoramaTextureEdge = 128;

void fail(const std::string& what) { std::fprintf(stderr, "RidgeCircuitGenerator: %s\n", what.c_str()); }

bool writeText(const std::string& path, const std::string& text) {
    return media_image::writeFile("RidgeCircuitGenerator", path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool writeBytes(const std::string& path, const ByteWriter& writer) {
    return writeText(path, std::string(reinterpret_cast<const char*>(writer.getBuffer()),
                                       static_cast<size_t>(writer.getBufferSize())));
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

Point3D at(const RoadPoint& p) { return Point3D(p.x, p.y, p.z); }

// The way the road runs at a station: from the station before it to the one after it, on the ground plane.
Point3D forwardAt(const std::vector<RoadPoint>& s, size_t i) {
    const RoadPoint& a = s[(i + s.size() - 1) % s.size()];
    const RoadPoint& b = s[(i + 1) % s.size()];
    Point3D d(b.x - a.x, 0.0f, b.z - a.z);
    d.normalize();
    return d;
}

matrix_t poseAt(const Point3D& position, const Point3D& forward) {
    return race_grid::uprightPose(Point3D(position.x, position.y + kPoseHeight, position.z), forward);
}

// The radius of the circle through the stations 20 m either side of station i (very large on a straight).
float bendRadius(const std::vector<RoadPoint>& s, size_t i) {
    const size_t n = s.size();
    const RoadPoint& a = s[(i + n - 20) % n];
    const RoadPoint& b = s[i];
    const RoadPoint& c = s[(i + 20) % n];
    const float ab = std::hypot(b.x - a.x, b.z - a.z), bc = std::hypot(c.x - b.x, c.z - b.z),
                ca = std::hypot(a.x - c.x, a.z - c.z);
    const float cross = std::fabs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
    return cross > 1e-3f ? ab * bc * ca / (2.0f * cross) : 1e6f;
}

// ---------------------------------------------------------------- terrain

template <typename Height>
std::vector<float> sampleGrid(Height height, uint32_t side, float spacing) {
    std::vector<float> samples(static_cast<size_t>(side) * side);
    const float half = static_cast<float>(side - 1) * 0.5f * spacing;
    for (uint32_t r = 0; r < side; ++r)
        for (uint32_t c = 0; c < side; ++c)
            samples[static_cast<size_t>(r) * side + c] =
                height(static_cast<float>(c) * spacing - half, static_cast<float>(r) * spacing - half);
    return samples;
}

float normalY(float h00, float h10, float h01, float h11, float s) {
    const float gx = ((h10 - h00) + (h11 - h01)) / (2.0f * s), gz = ((h01 - h00) + (h11 - h10)) / (2.0f * s);
    return 1.0f / std::sqrt(1.0f + gx * gx + gz * gz);
}

void fillMaterialMap(const Shape& shape, const std::vector<float>& grid, ChunkedTerrain& terrain) {
    using namespace ridge_circuit;
    const uint32_t cells = kSide - 1;
    std::vector<uint8_t>& map = terrain.materialMapData();
    map.assign(static_cast<size_t>(cells) * cells * ChunkedTerrain::kMaterialBytes, 0);
    // Texel memory holds blue, green, red, alpha: channels 2, 1, 0, 3.
    const int byteOf[4] = {2, 1, 0, 3};
    for (uint32_t j = 0; j < cells; ++j) {
        for (uint32_t i = 0; i < cells; ++i) {
            auto h = [&](uint32_t c, uint32_t r) { return grid[static_cast<size_t>(r) * kSide + c]; };
            const float ny = normalY(h(i, j), h(i + 1, j), h(i, j + 1), h(i + 1, j + 1), kSpacing);
            const float x = (static_cast<float>(i) + 0.5f) * kSpacing - kGridHalf;
            const float z = (static_cast<float>(j) + 0.5f) * kSpacing - kGridHalf;
            map[(static_cast<size_t>(j) * cells + i) * ChunkedTerrain::kMaterialBytes +
                static_cast<size_t>(byteOf[shape.channel(x, z, ny)])] = 255;
        }
    }
}

bool writeStartLine(const Shape& shape, const std::string& path) {
    const RoadPoint start = shape.stationList().front();
    DecalDataDescription line;
    line.type_ = DecalDataDescription::DECAL_QUAD;
    line.alignment_ = 1;
    line.sample_distance_ = 4.0f;
    line.texture_entries_[0] = 0;
    // The start straight runs along +x, so the line lies along z.
    const float a = start.x - 0.5f * kStartLineDepth, b = start.x + 0.5f * kStartLineDepth;
    const float lowZ = start.z - ridge_circuit::kRoadHalfWidth, highZ = start.z + ridge_circuit::kRoadHalfWidth;
    line.control_points_ = {
        {a, start.y, lowZ, 1.0f}, {a, start.y, highZ, 1.0f}, {b, start.y, lowZ, 1.0f}, {b, start.y, highZ, 1.0f}};
    line.width_ = 2.0f * ridge_circuit::kRoadHalfWidth;
    ByteWriter writer;
    writer.writeBufferValidate("BIN_DECALS", DecalDataDescription::kVersion);
    writer.writeInt(uint32_t{1});
    writer.writeString(kStartLineTexture);
    if (!line.createBinaryData(writer)) {
        fail("the start-line decal cannot be written");
        return false;
    }
    return writeBytes(path, writer);
}

bool writeTerrain(const Shape& shape, const std::string& media) {
    using namespace ridge_circuit;
    const std::string folder = media + "/" + kTerrainFolder;
    ref_ptr<ChunkedTerrain> terrain(new ChunkedTerrain());
    const std::vector<float> grid =
        sampleGrid([&shape](float x, float z) { return shape.height(x, z); }, kSide, kSpacing);
    if (!terrain->loadTerrainFromData(grid.data(), kSide, kSpacing, false)) {
        fail("the terrain does not take the grid");
        return false;
    }
    AbstractHeightField* panorama = terrain->getPanoramaHeightField();
    const std::vector<float> wide =
        sampleGrid([&shape](float x, float z) { return shape.panoramaHeight(x, z); }, kPanoramaSide, kPanoramaSpacing);
    for (uint32_t r = 0; r < kPanoramaSide; ++r)
        for (uint32_t c = 0; c < kPanoramaSide; ++c)
            panorama->setHeightAt(c, r, wide[static_cast<size_t>(r) * kPanoramaSide + c]);
    terrain->recreateNormalMap();
    fillMaterialMap(shape, grid, *terrain);
    terrain_occlusion::fill(*terrain, ridge_circuit::kSpacing);
    bool ok = terrain->saveTerrainToFile(folder + "/ridge.raw", folder + "/ridge_panorama.raw") &&
              terrain->saveMaterialMap(folder + "/ridge_materials.raw");
    // The writer only logs a failure: a file that is there afterwards is one it wrote.
    std::error_code error;
    std::filesystem::remove(folder + "/ridge_occlusion.raw", error);
    terrain->saveOcclusionMap(folder + "/ridge_occlusion.raw");
    ok = ok && std::filesystem::exists(folder + "/ridge_occlusion.raw");
    if (!ok) fail("the terrain's files could not be written under " + folder);
    return ok && writeStartLine(shape, folder + "/ridge_decals.bin");
}

// ---------------------------------------------------------------- AI track and race

char* copyOf(const ByteWriter& writer) {
    char* bytes = new char[size_t(writer.getBufferSize())];
    std::memcpy(bytes, writer.getBuffer(), size_t(writer.getBufferSize()));
    return bytes;
}

bool writeTrack(const Shape& shape, const std::string& path) {
    const std::vector<RoadPoint>& s = shape.stationList();
    ref_ptr<Path3DManager> manager(new Path3DManager());
    manager->createPath("loop");
    Path& loop = *manager->getPath("loop");
    AiPathData data;
    data.next_paths_ = {0};
    ByteWriter pathRecord;
    data.serialize(pathRecord);
    loop.setUserDataSize(pathRecord.getBufferSize());
    loop.addUserData(copyOf(pathRecord));
    int index = 0;
    for (size_t i = 0; i < s.size(); i += kGateEvery, ++index) {
        loop.addControlPoint(at(s[i]), float(index), "node" + std::to_string(index));
        AiNodeData node;
        node.inner_distance_ = kInner;
        node.outer_distance_ = kOuter;
        const float open = std::clamp((bendRadius(s, i) - kTightRadius) / (kOpenRadius - kTightRadius), 0.0f, 1.0f);
        node.extra_value_ = kSlowest + (1.0f - kSlowest) * open;
        ByteWriter nodeRecord;
        node.serialize(nodeRecord);
        loop.setPointUserDataSize(nodeRecord.getBufferSize());
        loop.addPointUserData(index, copyOf(nodeRecord));
    }
    if (!manager->writePath3DFile(path)) {
        fail("cannot write " + path);
        return false;
    }
    return true;
}

bool writeRace(const Shape& shape, const std::string& path) {
    const std::vector<RoadPoint>& s = shape.stationList();
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    race->getRaceTrack().setTrackName(kRaceName);
    const Point3D up(0.0f, 1.0f, 0.0f);
    unsigned gate = 0;
    for (size_t i = 0; i < s.size(); i += kGateEvery, ++gate) {
        const Point3D forward = forwardAt(s, i);
        // The posts run across the road so that the gate faces the way the road runs.
        const Point3D across(-forward.z, 0.0f, forward.x);
        const Point3D centre = at(s[i]);
        race->setGate(gate, centre - across * kGateHalfWidth, centre + across * kGateHalfWidth);
        if (gate == 0) continue;
        const Point3D side = up.cross(forward);
        race->setGateResetPoint(gate, 0, poseAt(centre - side * kResetSideOffset, forward));
        race->setGateResetPoint(gate, 1, poseAt(centre + side * kResetSideOffset, forward));
    }
    race->getRaceTrack().getAllRaceGates()[0].is_start_gate_ = true;
    // The grid stands on the straight before the start line, the first row nearest to it.
    const Point3D start = at(s.front());
    const Point3D forward = forwardAt(s, 0);
    race_grid::place(*race, start, forward, poseAt);
    ByteWriter record;
    if (!race->serialize(record)) {
        fail("the race cannot be recorded");
        return false;
    }
    TarviskRaceTrackReaderWriter file;
    file.addRaceForWrite(record, kRaceName);
    if (!file.writeFile(path)) {
        fail("cannot write " + path);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- camera flights

using camera_flight::addNode;

bool writeFlights(const Shape& shape, const std::string& levelPath, const std::string& countdownPath) {
    constexpr float kPi = 3.14159265358979f;
    const Point3D start = at(shape.stationList().front());
    const Point3D middle(0.0f, 4.0f, 22.0f);
    // Before the race: a wide circle over the circuit, zooming in, then a low pass along the grid.
    CamSplineFollowData circle;
    circle.name_ = "ridge_circle";
    circle.order_ = 0;
    circle.hud_movie_ = "movies/level_intro.swf";
    circle.hud_call_ = "showLevelName";
    const int nodes = 8;
    for (int i = 0; i <= nodes; ++i) {
        const float a = -0.5f * kPi + 2.0f * kPi * static_cast<float>(i) / nodes;
        const float fov = 70.0f - 20.0f * static_cast<float>(i) / nodes;
        addNode(circle, Point3D(middle.x + 185.0f * std::cos(a), 75.0f, middle.z + 185.0f * std::sin(a)), middle, 2.0f,
                0.1f * std::sin(a), fov, true);
    }
    CamSplineFollowData pass;
    pass.name_ = "start_pass";
    pass.order_ = 1;
    pass.speed_factor_ = 1.25f;
    const Point3D lift(0.0f, 3.0f, 0.0f);
    addNode(pass, start + Point3D(-20.0f, 0.0f, -5.0f) + lift, start + Point3D(-10.0f, 0.5f, 0.0f), 0.25f, 0.0f, 60.0f,
            false);
    addNode(pass, start + Point3D(0.0f, 0.0f, -5.0f) + lift, start, 0.25f, 0.0f, 60.0f, false);
    addNode(pass, start + Point3D(18.0f, 0.0f, -5.0f) + lift, start + Point3D(10.0f, 0.5f, 0.0f), 0.25f, 0.0f, 60.0f,
            false);
    // Under the countdown: down from behind the grid onto the start line.
    CamSplineFollowData drop;
    drop.name_ = "countdown_drop";
    drop.hud_movie_ = "movies/countdown.swf";
    drop.hud_call_ = "startCountdown";
    addNode(drop, start + Point3D(-28.0f, 18.0f, 0.0f), start, 0.2f, 0.0f, 55.0f, false);
    addNode(drop, start + Point3D(-22.0f, 4.0f, 0.0f), start, 0.2f, 0.0f, 55.0f, false);
    if (!camera_flight::writeAll(levelPath, {circle, pass}) || !camera_flight::writeAll(countdownPath, {drop})) {
        fail("cannot write the camera flights");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- small files

bool writeOutOfBounds(const std::string& path) {
    Settings planes;
    planes.set("PositiveX", kPlaneReach);
    planes.set("NegativeX", -kPlaneReach);
    planes.set("PositiveZ", kPlaneReach);
    planes.set("NegativeZ", -kPlaneReach);
    if (!planes.save(path)) {
        fail("cannot write " + path);
        return false;
    }
    return true;
}

// Two lamp posts on the wall tops either side of the start line.
// The power-ups on the road, in the order a lap meets them: each at a share of the lap's stations, a few metres
// to one side of the middle or on it, so the field drives through most of them. Nitro comes first, on the start
// straight, so the grid's boost is topped up before the first bend.
struct RoadPowerUp {
    const char* kind;  // the definition's file name under assets/powerups and the instance's name
    float lap;         // share of the lap
    float across;      // metres to the left of the road's middle
};
constexpr RoadPowerUp kRoadPowerUps[] = {
    {"nitro", 0.07f, 0.0f},         {"shield", 0.17f, 2.0f},          {"health", 0.28f, -2.0f},
    {"gatling_crate", 0.38f, 0.0f}, {"turret_upgrade", 0.49f, 2.0f},  {"projection", 0.59f, 0.0f},
    {"rocket_crate", 0.69f, -2.0f}, {"turret_downgrade", 0.8f, 2.0f}, {"smoke", 0.9f, 0.0f},
};

// Where the smoke stack stands from the start line: metres along the straight and to its right.
constexpr float kStackAhead = 24.0f;
constexpr float kStackAside = 14.0f;

std::string powerUpInstanceName(const char* kind) {
    std::string name = std::string("powerup-") + kind;
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// The lamps at the start line, the smoke stack and the power-ups, standing on the ground.
bool writeAssetList(const Shape& shape, const std::string& path) {
    const std::vector<RoadPoint>& s = shape.stationList();
    const RoadPoint start = s.front();
    const float side = ridge_circuit::kFloorHalf + 2.5f;
    char line[256];
    std::snprintf(line, sizeof line, "4\n%zu\nassets/yard/lamp_post.xml 0\n2\n", 2 + std::size(kRoadPowerUps));
    std::string text = line;
    for (int k = 0; k < 2; ++k) {
        const float z = start.z + (k == 0 ? -side : side);
        const float y = shape.height(start.x, z);
        std::snprintf(line, sizeof line, "lamp-%s 1 0 0 0 0 1 0 0 0 0 1 0 %.2f %.2f %.2f 1 \n",
                      k == 0 ? "south" : "north", static_cast<double>(start.x), static_cast<double>(y),
                      static_cast<double>(z));
        text += line;
    }
    // The smoke stack beside the start straight, up the bank past the south lamp, its plume in the grid's view.
    {
        const float x = start.x + kStackAhead, z = start.z - kStackAside;
        std::snprintf(line, sizeof line,
                      "assets/yard/smoke_stack.xml 0\n1\nsmoke-stack 1 0 0 0 0 1 0 0 0 0 1 0 %.2f %.2f %.2f 1 \n",
                      static_cast<double>(x), static_cast<double>(shape.height(x, z)), static_cast<double>(z));
        text += line;
    }
    for (const RoadPowerUp& p : kRoadPowerUps) {
        const size_t i = static_cast<size_t>(p.lap * static_cast<float>(s.size())) % s.size();
        const Point3D forward = forwardAt(s, i);
        const Point3D left(-forward.z, 0.0f, forward.x);
        const Point3D place = at(s[i]) + left * p.across;
        const float y = shape.height(place.x, place.z);
        // The instance record "." is an empty one: the ridge has no smoke container for the smoke kind to fire.
        std::snprintf(line, sizeof line,
                      "assets/powerups/%s.xml 1 PowerUp002\n1\n%s 1 0 0 0 0 1 0 0 0 0 1 0 %.2f %.2f %.2f 1 . \n",
                      p.kind, powerUpInstanceName(p.kind).c_str(), static_cast<double>(place.x), static_cast<double>(y),
                      static_cast<double>(place.z));
        text += line;
    }
    return writeText(path, text);
}

// ---------------------------------------------------------------- pictures

bool writePng(const std::string& path, uint32_t width, uint32_t height, d3dximage::ImageFileFormat format,
              const std::vector<uint8_t>& rgba) {
    d3dximage::Image image;
    std::string error;
    if (!image.create(d3dximage::ImageType::Texture, d3dximage::SurfaceFormat::A8R8G8B8, width, height, 1, 1, &error)) {
        fail(error);
        return false;
    }
    uint8_t* texel = image.levelData(0, 0);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        texel[4 * i + 0] = rgba[4 * i + 2];
        texel[4 * i + 1] = rgba[4 * i + 1];
        texel[4 * i + 2] = rgba[4 * i + 0];
        texel[4 * i + 3] = rgba[4 * i + 3];
    }
    std::vector<uint8_t> bytes;
    if (!d3dximage::encodeImageFile(image, format, bytes, &error)) {
        fail(path + ": " + error);
        return false;
    }
    return writeText(path, std::string(bytes.begin(), bytes.end()));
}

// The map picture of the HUD: the area the race map shows (the gates' bounds and the map's margin round them),
// its first row at the smallest z. The road is drawn pale with dark edges, the start line white, the ground
// round it shaded by its height and slope.
bool writeMinimap(const Shape& shape, const std::string& path) {
    const std::vector<RoadPoint>& s = shape.stationList();
    float loX = 1e9f, hiX = -1e9f, loZ = 1e9f, hiZ = -1e9f;
    for (size_t i = 0; i < s.size(); i += kGateEvery) {
        const Point3D forward = forwardAt(s, i);
        const Point3D across(-forward.z, 0.0f, forward.x);
        for (float sign : {-1.0f, 1.0f}) {
            const Point3D post = at(s[i]) + across * (sign * kGateHalfWidth);
            loX = std::min(loX, post.x), hiX = std::max(hiX, post.x);
            loZ = std::min(loZ, post.z), hiZ = std::max(hiZ, post.z);
        }
    }
    loX -= Minimap::kMargin, hiX += Minimap::kMargin, loZ -= Minimap::kMargin, hiZ += Minimap::kMargin;
    const RoadPoint start = s.front();
    std::vector<uint8_t> rgba(static_cast<size_t>(kMapSide) * kMapSide * 4);
    const float stepX = (hiX - loX) / kMapSide, stepZ = (hiZ - loZ) / kMapSide;
    for (uint32_t y = 0; y < kMapSide; ++y) {
        for (uint32_t x = 0; x < kMapSide; ++x) {
            const float wx = loX + (static_cast<float>(x) + 0.5f) * stepX;
            const float wz = loZ + (static_cast<float>(y) + 0.5f) * stepZ;
            float d = 0.0f, road = 0.0f;
            shape.nearest(wx, wz, d, road);
            float r, g, b;
            if (std::fabs(wx - start.x) < 1.5f && std::fabs(wz - start.z) <= ridge_circuit::kRoadHalfWidth) {
                r = g = b = 1.0f;
            } else if (d <= ridge_circuit::kRoadHalfWidth) {
                r = g = 0.78f, b = 0.80f;
            } else if (d <= ridge_circuit::kFloorHalf + 1.5f) {
                r = g = b = 0.12f;
            } else {
                const float h = shape.height(wx, wz);
                const float e = 2.0f;
                const float nx = -(shape.height(wx + e, wz) - shape.height(wx - e, wz)) / (2.0f * e);
                const float nz = -(shape.height(wx, wz + e) - shape.height(wx, wz - e)) / (2.0f * e);
                const float length = std::sqrt(nx * nx + 1.0f + nz * nz);
                const float shade = std::max(0.0f, (-0.5f * nx + 0.7f - 0.5f * nz) / (length * 0.995f));
                const float t = std::clamp(h / 26.0f, 0.0f, 1.0f);
                const float f = 0.45f + 0.55f * shade;
                r = (0.22f + 0.35f * t) * f, g = (0.45f + 0.1f * t) * f, b = (0.16f + 0.2f * t) * f;
            }
            uint8_t* p = &rgba[(static_cast<size_t>(y) * kMapSide + x) * 4];
            p[0] = toByte(r), p[1] = toByte(g), p[2] = toByte(b), p[3] = 255;
        }
    }
    return writePng(path, kMapSide, kMapSide, d3dximage::ImageFileFormat::PNG, rgba);
}

bool generate(const std::string& media) {
    const Shape shape(ridge_circuit::stations());
    const std::string level = media + "/" + kLevelFolder;
    std::error_code error;
    std::filesystem::create_directories(media + "/" + kTerrainFolder, error);
    if (error) {
        fail("cannot create the folders under " + media);
        return false;
    }
    std::printf("ridge circuit: %.1f m, %zu gates\n", static_cast<double>(shape.length()),
                (shape.stationList().size() + kGateEvery - 1) / kGateEvery);
    return writeTrack(shape, level + "/track.pth") && writeRace(shape, level + "/ridge.race") &&
           writeFlights(shape, level + "/level_flights.cam", level + "/countdown_flights.cam") &&
           writeOutOfBounds(level + "/out_of_bounds_config.cfg") &&
           writeAssetList(shape, level + "/ridge_assets.list") && writeMinimap(shape, level + "/ridge_minimap.png") &&
           writeTerrain(shape, media);
}

}  // namespace

int main(int argc, char** argv) {
    // The terrain's normal map wants a device; a headless reference one serves.
    return media_generator::runOnReferenceDevice(argc, argv, 1, "<media folder>", "RidgeCircuitGenerator",
                                                 [](char** arguments) { return generate(arguments[0]); });
}
