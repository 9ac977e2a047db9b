// Writes the yard's event scene and the ring assets its map markers show:
// one node container whose sub-scene holds a sphere on the finish line with
// particles and a message, a box over the jump setting the spawn pose, a
// spline tube through the north-east bend with an alignment corridor, a
// polygon over the turret yard, a lap counter into a camera flight on the
// last lap, a timer and a random trigger stepping a drone round the yard,
// and two map markers with their red and blue rings, each ring a model
// drawn with a picture of its colour.
//
// usage: YardEventSceneGenerator <media folder>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Asset/tools/GeneratedMesh.h"
#include "Asset/tools/Max3DSChunk.h"
#include "EngineCore/events/CamEvent.h"
#include "EventSceneBuilding.h"
#include "Korvane/gameplay/ParticleEvent.h"
#include "Scene/ActuatorEvent.h"
#include "Scene/EventGameplayMessage.h"
#include "Scene/EventNodeScene.h"
#include "Scene/TriggerAABB.h"
#include "Scene/TriggerCounter.h"
#include "Scene/TriggerPoly.h"
#include "Scene/TriggerRand.h"
#include "Scene/TriggerSphere.h"
#include "Scene/TriggerSpline.h"
#include "Scene/TriggerTimer.h"
#include "Tarvisk/events/TarviskEventManager.h"

namespace {

constexpr const char* kSceneFile = "levels/yard/yard_events.tscene";
// Each ring is drawn in its colour by a model and picture of its own.
constexpr const char* kRingFolder = "SharedWorld/asset_configs/";
constexpr const char* kRingMaterial = "yard";
constexpr int kRingPictureSide = 8;
// The yard race's id in the event catalogue and the challenge its markers stand for.
constexpr int32_t kYardRaceId = 1;

using event_scene::activeFromBegin;
using event_scene::add;
using event_scene::link;

void buildScene(EventNodeScene& s) {
    // The finish line at the south straight: particles, a message, and a lap count.
    auto* finish = activeFromBegin(add(s, new TriggerSphere(Point3D(0, 0, -15), 4.0f), "finish_line"),
                                   AbstractTrigger::kFlagOnEnter);
    auto* sparks = add(s, new ParticleEvent(), "finish_sparks");
    sparks->setParticleFile("finish_sparks.pfx");
    sparks->setPosition(Point3D(0, 0.5f, -15));
    sparks->setLifetimeMax(1500.0f);
    auto* crossed = add(s, new EventGameplayMessage("finish line"), "finish_message");
    crossed->setPosition(Point3D(0, 1, -15));
    auto* laps = add(s, new TriggerCounter(), "lap_counter");
    laps->setPosition(Point3D(0, 2, -15));
    laps->setConnectionTriggerCounts({2});
    auto* flight = add(s, new CamEvent(), "last_lap_flight");
    flight->setPosition(Point3D(0, 6, -24));
    flight->setLifetimeMax(4000.0f);
    flight->getCamPath().addPoint(Point3D(0, 6, -24), 0.0f);
    flight->getCamPath().addPoint(Point3D(10, 8, -20), 0.5f);
    flight->getCamPath().addPoint(Point3D(18, 6, -8), 1.0f);
    link(s, finish, sparks);
    link(s, finish, crossed);
    link(s, finish, laps);
    link(s, laps, flight);

    // The jump on the east straight: crossing it makes its pose the car's spawn pose.
    auto* jump = activeFromBegin(add(s, new TriggerAABB(AABB(Point3D(12, -1, -4), Point3D(18, 5, 4))), "jump_box"),
                                 AbstractTrigger::kFlagOnEnter);
    auto* spawn = add(s, new ActuatorEvent(), "jump_spawn_pose");
    matrix_t pose;
    pose.setTrans(Point3D(15, 0.5f, 0));
    spawn->setMatrix(pose);
    spawn->setActuatorSpawnPosition(true);
    link(s, jump, spawn);

    // The north-east bend: a tube along it switches on an alignment corridor through it.
    auto* bend = activeFromBegin(add(s, new TriggerSpline(), "bend_tube"), AbstractTrigger::kFlagOnEnter);
    std::vector<TriggerSpline::TriggerSplinePoint> tube(4);
    const Point3D tubePoints[4] = {Point3D(15, 0, 5), Point3D(14, 0, 11), Point3D(11, 0, 14), Point3D(5, 0, 15)};
    for (int i = 0; i < 4; ++i) {
        tube[static_cast<size_t>(i)].position_ = tubePoints[i];
        tube[static_cast<size_t>(i)].radius_ = 4.0f;
    }
    bend->setPoints(tube);
    auto* corridor = add(s, new ActuatorAlignmentEvent(), "bend_alignment");
    std::vector<ActuatorAlignmentEvent::AlignmentPoint> path(4);
    for (int i = 0; i < 4; ++i) {
        path[static_cast<size_t>(i)].position_ = tubePoints[i];
        path[static_cast<size_t>(i)].half_width_ = 4.0f;
        path[static_cast<size_t>(i)].strength_ = 0.01f;
    }
    corridor->setAlignmentPoints(path);
    link(s, bend, corridor);

    // The turret yard in the middle: entering and leaving are announced.
    auto* yard = activeFromBegin(
        add(s, new TriggerPoly({Point3D(-8, 0, -8), Point3D(8, 0, -8), Point3D(8, 0, 8), Point3D(-8, 0, 8)}),
            "turret_yard"),
        AbstractTrigger::kFlagOnEnter | AbstractTrigger::kFlagOnLeave);
    yard->setUseHeight(false);
    auto* yardMessage = add(s, new EventGameplayMessage("turret yard"), "turret_yard_message");
    yardMessage->setPosition(Point3D(0, 1, 0));
    link(s, yard, yardMessage);

    // The drone: a timer ticks a random chooser, which steps the drone one waypoint round the yard at a time.
    auto* tick = activeFromBegin(add(s, new TriggerTimer(Point3D(-20, 2, -20), 1000.0f), "drone_timer"), 0);
    tick->setTimerDuration(0.0f);
    auto* chance = add(s, new TriggerRand(), "drone_chance");
    chance->setPosition(Point3D(-20, 4, -20));
    chance->setRandTrigger(true);
    auto* drone = event_scene::addDrone(s, Point3D(0.0f, 9.0f, 0.0f), 20.0f, 20.0f);
    link(s, tick, chance);
    link(s, chance, drone);

    // Two markers of the yard race's first challenge, each showing a ring at its place.
    const struct {
        const char* name;
        MapMarkerTypes type;
        Point3D at;
        const char* ring;
    } markers[] = {{"marker_red", MAP_MARKER_1, Point3D(-15, 1, 0), TarviskEventManager::kRedRingAsset},
                   {"marker_blue", MAP_MARKER_2, Point3D(-15, 1, 0), TarviskEventManager::kBlueRingAsset}};
    for (const auto& m : markers) {
        event_scene::addMarkerWithRing(s, m.name, m.type, kYardRaceId, 0, m.at, m.ring);
    }
}

// A ring of 24 by 8 quads about the vertical axis, 3 across and half a unit thick.
ms3d_writer::TriangleMesh ringMesh() {
    ms3d_writer::TriangleMesh ring;
    const int around = 24, tube = 8;
    for (int i = 0; i < around; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / around;
        for (int j = 0; j < tube; ++j) {
            const float b = 6.2831853f * static_cast<float>(j) / tube;
            const float r = 1.5f + 0.25f * std::cos(b);
            ring.positions.push_back({r * std::cos(a), 0.25f * std::sin(b) + 1.5f, r * std::sin(a)});
        }
    }
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < tube; ++j) {
            const auto a = static_cast<uint32_t>(i * tube + j),
                       b = static_cast<uint32_t>(((i + 1) % around) * tube + j);
            const auto c = static_cast<uint32_t>(((i + 1) % around) * tube + (j + 1) % tube);
            const auto d = static_cast<uint32_t>(i * tube + (j + 1) % tube);
            ring.triangles.push_back({a, b, c});
            ring.triangles.push_back({a, c, d});
        }
    }
    return ring;
}

// The ring as a drawn model whose one material shows the picture beside it: the picture gives the ring its colour.
// Every triangle keeps corners of its own, so the faces stay flat.
std::vector<uint8_t> ringModel(const std::string& name, const std::string& picture) {
    using namespace ms3d_writer;
    const TriangleMesh shape = ringMesh();
    std::vector<Vec3> corners;
    for (const auto& t : shape.triangles)
        for (uint32_t corner : t) corners.push_back(shape.positions[corner]);
    Chunk vertices(0x4110);
    vertices.put(static_cast<uint16_t>(corners.size()));
    for (const Vec3& p : corners) vertices.point(p);
    Chunk mapping(0x4140);
    mapping.put(static_cast<uint16_t>(corners.size()));
    for (const Vec3& p : corners) mapping.put(0.5f + p.x / 3.5f).put(0.5f + p.z / 3.5f);
    const auto faceCount = static_cast<uint16_t>(shape.triangles.size());
    Chunk faces(0x4120);
    faces.put(faceCount);
    for (uint16_t f = 0; f < faceCount; ++f)
        faces.put(static_cast<uint16_t>(3 * f))
            .put(static_cast<uint16_t>(3 * f + 1))
            .put(static_cast<uint16_t>(3 * f + 2))
            .put(uint16_t{7});
    faces.add(allFacesMaterialChunk(kRingMaterial, faceCount));
    Chunk trimesh(0x4100);
    trimesh.add(vertices).add(mapping).add(faces);
    Chunk object(0x4000);
    object.text(name).add(trimesh);
    Chunk editor(0x3D3D);
    editor.add(materialChunk(kRingMaterial, picture)).add(object);
    Chunk keyframer = keyframerChunk(kRingMaterial, 100);
    keyframer.add(keyframerNode(0, name, {{0.0f, 0.0f, 0.0f}}));
    return fileBytes(editor, keyframer);
}

// A picture of one colour.
std::vector<uint8_t> plainPicture(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < kRingPictureSide * kRingPictureSide; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
    return rgba;
}

std::string ringDefinition(const char* colour, const char* message) {
    return std::string("<Entity>\n  <OPTION name=\"NAME\" value=\"") + colour +
           " challenge ring\" />\n<MODEL>\n  <LOD near=\"0\" far=\"300\"  lod_type=\"0\"  >\n    <MODEL number=\"1\" "
           "path=\"" +
           kRingFolder + "donut_circle_" + colour + ".3ds" +
           "\" />\n    <SCALE value=\"1\" />\n    <DEFAULT_EFFECT name=\"yard\"/>\n  </LOD>\n"
           "</MODEL>\n  <TYPE name=\"TriggerMessageAsset\" >\n  <OPTION name=\"message\" value=\"" +
           message +
           "\" />\n  <OPTION name=\"type\" value=\"ring\" />\n  <OPTION name=\"size\" value=\"3\" />\n  </TYPE>\n"
           "</Entity>\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<std::filesystem::path> folder = event_scene::mediaFolderArgument(argc, argv);
    if (!folder) return 2;
    const std::filesystem::path& media = *folder;
    const std::string scene =
        event_scene::containerScene("yard_events", "YardEvents", [](EventNodeScene& s) { buildScene(s); });
    bool ok = event_scene::writeFile(media / kSceneFile, scene);
    const struct {
        const char* colour;
        uint8_t r, g, b;
    } rings[] = {{"red", 220, 40, 40}, {"blue", 40, 90, 230}};
    for (const auto& ring : rings) {
        const std::string name = std::string("donut_circle_") + ring.colour;
        const std::filesystem::path folder = media / kRingFolder;
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> model = ringModel(name, name + ".png");
        ok = ms3d_writer::writeBytes(folder / (name + ".3ds"), model.data(), model.size()) && ok;
        ok = ms3d_writer::writePng(folder / (name + ".png"), plainPicture(ring.r, ring.g, ring.b), kRingPictureSide) &&
             ok;
    }
    ok = event_scene::writeFile(media / TarviskEventManager::kRedRingAsset, ringDefinition("red", "red ring")) && ok;
    ok = event_scene::writeFile(media / TarviskEventManager::kBlueRingAsset,
                                ringDefinition("blue", "blue ring taken")) &&
         ok;
    return ok ? 0 : 1;
}
