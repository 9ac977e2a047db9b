// What the programs that write a level's event scene share: adding named
// nodes, connecting them, triggers active from the scene's begin, a map
// marker with the ring it shows, and writing one node container (which the
// event intro merges) as the level's scene file.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Kernel/ByteWriter.h"
#include "Korvane/components/ContactAssetNode.h"
#include "Korvane/gameplay/WaypointEvent.h"
#include "Scene/AbstractTrigger.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventNodeScene.h"
#include "Scene/MapMarkerEvent.h"
#include "Scene/NodeContainer.h"

namespace event_scene {

template <class Node>
Node* add(EventNodeScene& scene, Node* node, const std::string& name) {
    node->setName(name);
    scene.addNode(node, false);
    return node;
}

inline void link(EventNodeScene& scene, AbstractEventNode* from, AbstractEventNode* to, int input = 0) {
    if (!scene.connect(from, 0, to, input))
        std::fprintf(stderr, "no connection %s -> %s\n", from->getName().c_str(), to->getName().c_str());
}

// The scenes' drone: the small helicopter flying, step by step and round again, eight waypoints on an ellipse of
// the radii given about a centre, at 6 units a second.
inline WaypointEvent* addDrone(EventNodeScene& s, const Point3D& centre, float radiusX, float radiusZ) {
    auto* drone = add(s, new WaypointEvent(), "drone");
    std::vector<WaypointEvent::WaypointData> loop(8);
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * 0.7853982f;
        loop[static_cast<size_t>(i)].position_ = centre + Point3D(radiusX * std::cos(a), 0.0f, radiusZ * std::sin(a));
        loop[static_cast<size_t>(i)].speed_ = 6.0f;
    }
    drone->setWaypoints(loop);
    drone->setLoopedWaypoints(true);
    drone->setStepWaypoints(true);
    drone->setAssetTypeName("drone");
    drone->setAssetDefinitionPath("SharedWorld/asset_configs/Vehicle_Helicopter_01_small.ecfg");
    return drone;
}

// The generators' one argument, the media folder; none, with the usage on stderr, when it is missing.
inline std::optional<std::filesystem::path> mediaFolderArgument(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <media folder>\n", argv[0]);
        return std::nullopt;
    }
    return std::filesystem::path(argv[1]);
}

template <class Trigger>
Trigger* activeFromBegin(Trigger* trigger, int flags) {
    trigger->setAllTriggerFlag(AbstractTrigger::kFlagActiveOnBegin | flags);
    trigger->setInitialActive(true);
    return trigger;
}

struct MarkedRing {
    MapMarkerEvent* marker;
    ContactAssetNode* ring;
};

// A marker of a gameplay event's challenge, labelled after its name, two units above the ring asset it shows.
inline MarkedRing addMarkerWithRing(EventNodeScene& s, const std::string& name, MapMarkerTypes type, int32_t eventId,
                                    int32_t challenge, const Point3D& ringAt, const char* ringAsset) {
    auto* marker = add(s, new MapMarkerEvent(), name);
    marker->setMarkerType(type);
    marker->setMarkerLabel(name + " ring");
    marker->setLinkedEventId(eventId);
    marker->setLinkedEventChallengeId(challenge);
    marker->setPosition(ringAt + Point3D(0, 2, 0));
    auto* ring = add(s, new ContactAssetNode(), name + "_ring");
    ring->setAssetPath(ringAsset);
    ring->setPosition(ringAt);
    // A marker declares no output port, yet the catalogue finds its rings along its outgoing connections: the
    // connection is listed by the nodes' ids, as a scene file lists it.
    auto* toRing = new EventNodeConnection();
    toRing->setSourceID(marker->getID());
    toRing->setTargetID(ring->getID());
    s.addConnection(toRing, true);
    return {marker, ring};
}

inline bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The level's scene of one node container named `container`, whose sub-scene `build` fills, as the file's bytes.
inline std::string containerScene(const std::string& sceneName, const std::string& container,
                                  const std::function<void(EventNodeScene&)>& build) {
    auto* node = new NodeContainer();
    node->setName(container);
    node->setSceneName(container);
    build(node->getNodeContainer());
    EventNodeScene level;
    level.setSceneName(sceneName);
    level.addNode(node, false);
    ByteWriter writer;
    writer.enableEndianSwap(true);
    level.serialize(writer);
    return std::string(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
}

}  // namespace event_scene
