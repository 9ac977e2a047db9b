// The event graph's node records through the fuzz target's round trip,
// seeded by the script that writes them from the layouts alone, and the
// event catalogue's side of map markers: the marker of a challenge.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../fuzz/EventNodeRoundTrip.h"
#include "Engine/events/CamEvent.h"
#include "Korvane/gameplay/ParticleEvent.h"
#include "Korvane/gameplay/WaypointEvent.h"
#include "Scene/src/ActuatorEvent.h"
#include "Scene/src/EventGameplayMessage.h"
#include "Scene/src/MapMarkerEvent.h"
#include "Scene/src/TriggerAABB.h"
#include "Scene/src/TriggerCounter.h"
#include "Scene/src/TriggerOrientedPoint.h"
#include "Scene/src/TriggerPoly.h"
#include "Scene/src/TriggerRand.h"
#include "Scene/src/TriggerSphere.h"
#include "Scene/src/TriggerSpline.h"
#include "Scene/src/TriggerTimer.h"
#include "Tarvisk/events/TarviskEventManager.h"

namespace {

template <class Node>
bool reads(const std::string& bytes) {
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    Node node;
    if (!fuzz_support::readOwnRecord(node, reader)) return false;
    fuzz_support::roundTripOwnRecord<Node>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return reader.getRemainingSize() == 0;
}

bool readsAsItsType(uint8_t type, const std::string& record) {
    switch (type) {
    case 0: return reads<TriggerAABB>(record);
    case 1: return reads<TriggerSphere>(record);
    case 2: return reads<TriggerPoly>(record);
    case 3: return reads<TriggerSpline>(record);
    case 4: return reads<TriggerCounter>(record);
    case 5: return reads<TriggerRand>(record);
    case 6: return reads<TriggerTimer>(record);
    case 7: return reads<TriggerOrientedPoint>(record);
    case 8: return reads<ActuatorEvent>(record);
    case 9: return reads<ActuatorAlignmentEvent>(record);
    case 10: return reads<EventGameplayMessage>(record);
    case 11: return reads<MapMarkerEvent>(record);
    case 12: return reads<CamEvent>(record);
    case 13: return reads<ParticleEvent>(record);
    default: return reads<WaypointEvent>(record);
    }
}

TEST(EventGraphNodeSeedsTest, EverySeedReadsWholeAsItsTypeAndRoundTrips) {
    const std::filesystem::path corpus =
        std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / "fuzz" / "corpus" / "event_graph_nodes_fuzzer";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string seed = bytes.str();
        ASSERT_FALSE(seed.empty());
        EXPECT_TRUE(readsAsItsType(static_cast<uint8_t>(seed[0]), seed.substr(1))) << entry.path().filename();
        ++seen;
    }
    EXPECT_EQ(seen, 15) << "one seed per node type";
}

TEST(EventMapMarkerTest, TheMarkerOfAChallengeIsTheFirstThatLinksItByIdentity) {
    TarviskEventManager manager;
    ref_ptr<Challenge> first(new TimeChallenge(60, 70, 80));
    ref_ptr<Challenge> second(new TimeChallenge(60, 70, 80));
    auto* event = new GameplayEvent(0, "yard race", {first, second}, {});
    event->setID(7);
    ASSERT_TRUE(manager.addEvent(event));
    MapMarkerEvent wrongIndex(&manager), laterType(&manager), earlierType(&manager);
    wrongIndex.setMarkerType(MAP_MARKER_0);
    wrongIndex.setLinkedEventId(7);
    wrongIndex.setLinkedEventChallengeId(1);
    laterType.setMarkerType(MAP_MARKER_3);
    laterType.setLinkedEventId(7);
    laterType.setLinkedEventChallengeId(0);
    earlierType.setMarkerType(MAP_MARKER_1);
    earlierType.setLinkedEventId(7);
    earlierType.setLinkedEventChallengeId(0);
    for (MapMarkerEvent* m : {&laterType, &wrongIndex, &earlierType}) m->onScenePrep();
    EXPECT_EQ(manager.getMapMarkerFromChallenge(first), &earlierType) << "the earlier marker type wins";
    EXPECT_EQ(manager.getMapMarkerFromChallenge(second), &wrongIndex);
    ref_ptr<Challenge> stranger(new TimeChallenge(60, 70, 80));
    EXPECT_EQ(manager.getMapMarkerFromChallenge(stranger), nullptr);
    manager.setDonutRingAssets(stranger, true);  // no marker: nothing happens
    for (MapMarkerEvent* m : {&laterType, &wrongIndex, &earlierType}) m->onSceneEnd();
}

}  // namespace
