// Writes the ridge circuit's event scene, which the first race plays: one
// node container (merged by the event intro, the level file names it) whose
// sub-scene holds a sphere past the start line with particles, a message and
// a lap counter; the counter, once every car has begun its last lap, opens a
// gate further down the straight whose first car sets off a camera flight
// round it; a box over the northern crest setting the spawn pose; a spline
// tube through the east bend with a message; a polygon over the S to the
// north; a timer and a random trigger stepping a drone
// round a loop above the start straight; and two map markers with their red
// and blue rings beside it. Everything is placed from the circuit's own
// shape, so the scene follows the road.
//
// usage: RidgeEventSceneGenerator <media folder>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Kernel/ByteWriter.h"
#include "Engine/events/CamEvent.h"
#include "Korvane/components/ContactAssetNode.h"
#include "Korvane/gameplay/ParticleEvent.h"
#include "Korvane/gameplay/WaypointEvent.h"
#include "RidgeCircuitShape.h"
#include "Scene/src/ActuatorEvent.h"
#include "Scene/src/EventGameplayMessage.h"
#include "Scene/src/EventNodeConnection.h"
#include "Scene/src/EventNodeScene.h"
#include "Scene/src/MapMarkerEvent.h"
#include "Scene/src/NodeContainer.h"
#include "Scene/src/TriggerAABB.h"
#include "Scene/src/TriggerCounter.h"
#include "Scene/src/TriggerPoly.h"
#include "Scene/src/TriggerRand.h"
#include "Scene/src/TriggerSphere.h"
#include "Scene/src/TriggerSpline.h"
#include "Scene/src/TriggerTimer.h"
#include "Tarvisk/events/TarviskEventManager.h"

namespace {

constexpr const char* kSceneFile = "levels/ridge/ridge_events.tscene";
constexpr const char* kDroneAsset = "SharedWorld/asset_configs/Vehicle_Helicopter_01_small.ecfg";
constexpr const char* kFinishParticles = "BoostCameraFx.pfx";
// The ridge race's id in the event catalogue and the challenge its markers stand for.
constexpr int32_t kRidgeRaceId = 1;
// The race has four cars over two laps, all starting behind the line: the line sees four entries at the start and
// four more as the first laps end, so the eighth entry is the last car beginning its last lap. The counter counts
// the signals of one frame once, and two cars of the grid's front row cross together: seven counts.
constexpr int32_t kLastLapEntry = 7;

using ridge_circuit::RoadPoint;

Point3D at(const RoadPoint& p, float up) { return Point3D(p.x, p.y + up, p.z); }

template <class Node>
Node* add(EventNodeScene& scene, Node* node, const std::string& name) {
    node->setName(name);
    scene.addNode(node, false);
    return node;
}

void link(EventNodeScene& scene, AbstractEventNode* from, AbstractEventNode* to, int input = 0) {
    if (!scene.connect(from, 0, to, input))
        std::fprintf(stderr, "no connection %s -> %s\n", from->getName().c_str(), to->getName().c_str());
}

template <class Trigger>
Trigger* activeFromBegin(Trigger* trigger, int flags) {
    trigger->setAllTriggerFlag(AbstractTrigger::kFlagActiveOnBegin | flags);
    trigger->setInitialActive(true);
    return trigger;
}

// The box over the road about a station: the floor's width each side, from below the road to well above a car.
AABB roadBox(const RoadPoint& p, float halfLength) {
    const float half = std::max(halfLength, ridge_circuit::kFloorHalf);
    return AABB(Point3D(p.x - half, p.y - 1.0f, p.z - half), Point3D(p.x + half, p.y + 6.0f, p.z + half));
}

void buildScene(EventNodeScene& s, const std::vector<RoadPoint>& road) {
    const size_t n = road.size();
    const auto station = [&](size_t i) -> const RoadPoint& { return road[i % n]; };

    // Past the start line on the south straight, clear of the grid behind it: particles, a message, a lap count.
    auto* finish = activeFromBegin(add(s, new TriggerSphere(at(station(8), 1.0f), 8.0f), "finish_line"),
                                   AbstractTrigger::kFlagOnEnter);
    auto* sparks = add(s, new ParticleEvent(), "finish_sparks");
    sparks->setParticleFile(kFinishParticles);
    sparks->setPosition(at(station(8), 0.5f));
    sparks->setLifetimeMax(1500.0f);
    auto* crossed = add(s, new EventGameplayMessage("finish line"), "finish_message");
    crossed->setPosition(at(station(8), 1.0f));
    auto* laps = add(s, new TriggerCounter(), "lap_counter");
    laps->setPosition(at(station(8), 2.0f));
    laps->setConnectionTriggerCounts({kLastLapEntry});
    // The counter's signal names no car: it opens a gate down the straight, and the car that enters it next (the
    // one that has just begun its last lap) is the one the flight looks at.
    auto* gate = add(s, new TriggerSphere(at(station(40), 1.0f), 8.0f), "last_lap_gate");
    gate->setAllTriggerFlag(AbstractTrigger::kFlagOnEnter);
    gate->setInitialActive(false);
    auto* flight = add(s, new CamEvent(), "last_lap_flight");
    flight->setPosition(at(station(70), ridge_circuit::kWall + 2.5f));
    flight->setLifetimeMax(4000.0f);
    // Ahead of the car over the inside shoulder, above the walls' height, sweeping on down the straight with it:
    // inside the cutting, so no wall stands between the camera and the car.
    const float shoulder = ridge_circuit::kRoadHalfWidth + 1.0f;
    flight->getCamPath().addPoint(at(station(70), ridge_circuit::kWall + 2.5f) + Point3D(0, 0, shoulder), 0.0f);
    flight->getCamPath().addPoint(at(station(95), ridge_circuit::kWall + 3.0f) + Point3D(0, 0, shoulder), 0.5f);
    flight->getCamPath().addPoint(at(station(125), ridge_circuit::kWall + 2.0f) + Point3D(0, 0, -shoulder), 1.0f);
    link(s, finish, sparks);
    link(s, finish, crossed);
    link(s, finish, laps);
    link(s, laps, gate);
    link(s, gate, flight);

    // The northern crest: crossing it makes its pose the car's spawn pose.
    size_t crest = 0;
    for (size_t i = 0; i < n; ++i)
        if (road[i].y > road[crest].y) crest = i;
    auto* top = activeFromBegin(add(s, new TriggerAABB(roadBox(station(crest), 5.0f)), "crest_box"),
                                AbstractTrigger::kFlagOnEnter);
    auto* spawn = add(s, new ActuatorEvent(), "crest_spawn_pose");
    matrix_t pose;
    pose.setTrans(at(station(crest), 0.5f));
    spawn->setMatrix(pose);
    spawn->setActuatorSpawnPosition(true);
    link(s, top, spawn);

    // The east bend, from the end of the straight's sweep to its apex: a tube along it announces the bend. No
    // alignment corridor goes with it here: a corridor steers every car it holds, and the race's cars keep the
    // lines their drivers choose.
    std::vector<size_t> bendStations;
    for (size_t i = 0; i < n; ++i) {
        if (road[i].x > 120.0f && road[i].z > -60.0f && road[i].z < 10.0f && bendStations.size() < 64 &&
            (bendStations.empty() || i - bendStations.back() >= 12))
            bendStations.push_back(i);
    }
    auto* bend = activeFromBegin(add(s, new TriggerSpline(), "bend_tube"), AbstractTrigger::kFlagOnEnter);
    std::vector<TriggerSpline::TriggerSplinePoint> tube(bendStations.size());
    for (size_t k = 0; k < bendStations.size(); ++k) {
        tube[k].position_ = at(station(bendStations[k]), 0.0f);
        tube[k].radius_ = ridge_circuit::kFloorHalf;
    }
    bend->setPoints(tube);
    auto* bendMessage = add(s, new EventGameplayMessage("east bend"), "bend_message");
    bendMessage->setPosition(tube.empty() ? Point3D(0, 0, 0) : tube.front().position_ + Point3D(0, 2, 0));
    link(s, bend, bendMessage);

    // The S to the north: entering and leaving it are announced.
    auto* esses = activeFromBegin(
        add(s, new TriggerPoly({Point3D(20, 0, 40), Point3D(60, 0, 40), Point3D(60, 0, 100), Point3D(20, 0, 100)}),
            "north_esses"),
        AbstractTrigger::kFlagOnEnter | AbstractTrigger::kFlagOnLeave);
    esses->setUseHeight(false);
    auto* essesMessage = add(s, new EventGameplayMessage("north esses"), "north_esses_message");
    essesMessage->setPosition(Point3D(40, 6, 70));
    link(s, esses, essesMessage);

    // The drone: a timer ticks a random chooser, which steps the drone one waypoint round its loop at a time.
    const Point3D droneCentre = at(station(30), 14.0f) + Point3D(0, 0, 18);
    auto* tick = activeFromBegin(add(s, new TriggerTimer(droneCentre + Point3D(0, -4, 0), 1000.0f), "drone_timer"), 0);
    tick->setTimerDuration(0.0f);
    auto* chance = add(s, new TriggerRand(), "drone_chance");
    chance->setPosition(droneCentre + Point3D(0, -2, 0));
    chance->setRandTrigger(true);
    // Without a start-over the chooser would be spent after its first firing.
    chance->setResetCounters(true);
    auto* drone = add(s, new WaypointEvent(), "drone");
    std::vector<WaypointEvent::WaypointData> loop(8);
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * 0.7853982f;
        loop[static_cast<size_t>(i)].position_ = droneCentre + Point3D(22.0f * std::cos(a), 0.0f, 12.0f * std::sin(a));
        loop[static_cast<size_t>(i)].speed_ = 6.0f;
    }
    drone->setWaypoints(loop);
    drone->setLoopedWaypoints(true);
    drone->setStepWaypoints(true);
    drone->setAssetTypeName("drone");
    drone->setAssetDefinitionPath(kDroneAsset);
    link(s, tick, chance);
    link(s, chance, drone);

    // Two markers of the ridge race's first challenge on the inside of the straight, each showing a ring.
    const RoadPoint& ringStation = station(55);
    const Point3D ringAt = at(ringStation, 0.0f) + Point3D(0, 0, ridge_circuit::kRoadHalfWidth - 1.5f);
    const struct {
        const char* name;
        MapMarkerTypes type;
        const char* ring;
    } markers[] = {{"marker_red", MAP_MARKER_1, TarviskEventManager::kRedRingAsset},
                   {"marker_blue", MAP_MARKER_2, TarviskEventManager::kBlueRingAsset}};
    for (const auto& m : markers) {
        auto* marker = add(s, new MapMarkerEvent(), m.name);
        marker->setMarkerType(m.type);
        marker->setMarkerLabel(std::string(m.name) + " ring");
        marker->setLinkedEventId(kRidgeRaceId);
        marker->setLinkedEventChallengeId(0);
        marker->setPosition(ringAt + Point3D(0, 2, 0));
        auto* ring = add(s, new ContactAssetNode(), std::string(m.name) + "_ring");
        ring->setAssetPath(m.ring);
        ring->setPosition(ringAt);
        // A marker declares no output port, yet the catalogue finds its rings along its outgoing connections: the
        // connection is listed by the nodes' ids, as a scene file lists it.
        auto* toRing = new EventNodeConnection();
        toRing->setSourceID(marker->getID());
        toRing->setTargetID(ring->getID());
        s.addConnection(toRing, true);
    }
}

bool write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <media folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path media = argv[1];
    auto* container = new NodeContainer();
    container->setName("RidgeEvents");
    container->setSceneName("RidgeEvents");
    buildScene(container->getNodeContainer(), ridge_circuit::stations());
    EventNodeScene level;
    level.setSceneName("ridge_events");
    level.addNode(container, false);
    ByteWriter writer;
    writer.enableEndianSwap(true);
    level.serialize(writer);
    const std::string scene(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
    return write(media / kSceneFile, scene) ? 0 : 1;
}
