// The event graph's node records through the fuzz target's round trip,
// seeded by the script that writes them from the layouts alone, and the
// event catalogue's side of map markers: the marker of a challenge, the
// challenge of a marker and the challenges a taken-challenge message names.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <string>

#include "../fuzz/EventNodeRoundTrip.h"
#include "EngineCore/events/CamEvent.h"
#include "Korvane/gameplay/ParticleEvent.h"
#include "Korvane/gameplay/WaypointEvent.h"
#include "Scene/ActuatorEvent.h"
#include "Scene/EventGameplayMessage.h"
#include "Scene/EventNodeScene.h"
#include "Scene/MapMarkerEvent.h"
#include "Scene/MessageEngine.h"
#include "Scene/TriggerAABB.h"
#include "Scene/TriggerCounter.h"
#include "Scene/TriggerOrientedPoint.h"
#include "Scene/TriggerPoly.h"
#include "Scene/TriggerRand.h"
#include "Scene/TriggerSphere.h"
#include "Scene/TriggerSpline.h"
#include "Scene/TriggerTimer.h"
#include "Tarvisk/events/ChallengeRingSwitch.h"
#include "Tarvisk/events/TarviskEventManager.h"

namespace {

// True only when the record is accepted and its bytes are used up to the last one, so a layout
// that is too short or too long for the type fails. The round trip starts again from the same
// bytes and does not use this reader, whose remaining size still describes the first read.
template <class Node>
bool reads(const std::string& bytes) {
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    Node node;
    if (!fuzz_support::readOwnRecord(node, reader)) return false;
    fuzz_support::roundTripOwnRecord<Node>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return reader.getRemainingSize() == 0;
}

// Maps the leading byte of a seed to the node class that must read the rest. The numbers 0 to 13
// are tied to the corpus and cannot be reordered here alone. 14 and anything above it falls to the
// default and is read as a WaypointEvent.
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

// A seed is one type byte followed by the record: a file starting with byte 4 has the remainder
// read as a TriggerCounter. Failures name the file, and the loop carries on to the next one.
TEST(EventGraphNodeSeedsTest, EverySeedReadsWholeAsItsTypeAndRoundTrips) {
    const std::filesystem::path corpus =
        std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / "fuzz" / "corpus" / "event_graph_nodes_fuzzer";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string seed = bytes.str();
        // An empty file has to stop the test here, because seed[0] would hold no type and
        // substr(1) would throw.
        ASSERT_FALSE(seed.empty());
        EXPECT_TRUE(readsAsItsType(static_cast<uint8_t>(seed[0]), seed.substr(1))) << entry.path().filename();
        ++seen;
    }
    // Without this count an empty corpus folder would pass. Fifteen stands for the cases 0 to 13
    // and the default, so a new node type needs a new seed and a new number here.
    EXPECT_EQ(seen, 15) << "one seed per node type";
}

// An event manager holding event 7, of two time challenges.
struct TwoChallengeEvent {
    // The outcome is stored in added_ because gtest's ASSERT macros cannot be used in a
    // constructor; the tests assert it themselves. The body may use first_ and second_ although
    // they are declared below it, as members are initialised before the body runs.
    explicit TwoChallengeEvent(const std::string& name) {
        auto* event = new GameplayEvent(0, name, {first_, second_}, {});
        // Comes before addEvent(), so the event already carries the id by which the markers refer
        // to it.
        event->setID(7);
        added_ = manager_.addEvent(event);
    }
    TarviskEventManager manager_;
    // Both challenges get the same three times on purpose: a lookup that compared values instead
    // of identity would confuse them.
    ref_ptr<Challenge> first_{new TimeChallenge(60, 70, 80)};
    ref_ptr<Challenge> second_{new TimeChallenge(60, 70, 80)};
    bool added_ = false;
};

TEST(EventMapMarkerTest, TheMarkerOfAChallengeIsTheFirstThatLinksItByIdentity) {
    TwoChallengeEvent yard("yard race");
    ASSERT_TRUE(yard.added_);
    TarviskEventManager& manager = yard.manager_;
    const ref_ptr<Challenge>& first = yard.first_;
    const ref_ptr<Challenge>& second = yard.second_;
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
    // The later type is prepared first, so the result below shows that the marker type decides and
    // not the order of preparation.
    for (MapMarkerEvent* m : {&laterType, &wrongIndex, &earlierType}) m->onScenePrep();
    EXPECT_EQ(manager.getMapMarkerFromChallenge(first), &earlierType) << "the earlier marker type wins";
    EXPECT_EQ(manager.getMapMarkerFromChallenge(second), &wrongIndex);
    // Equal in value to both challenges of the event but a different object, so no marker may be
    // found for it.
    ref_ptr<Challenge> stranger(new TimeChallenge(60, 70, 80));
    EXPECT_EQ(manager.getMapMarkerFromChallenge(stranger), nullptr);
    manager.setDonutRingAssets(stranger, true);  // no marker: nothing happens
    // The markers live on the stack, and the manager, declared before them, outlives them. They
    // are taken out of the scene while they still exist.
    for (MapMarkerEvent* m : {&laterType, &wrongIndex, &earlierType}) m->onSceneEnd();
}

TEST(EventMapMarkerTest, AMarkersChallengeIsItsEventsChallengeAtItsIndex) {
    TwoChallengeEvent ridge("ridge rings");
    ASSERT_TRUE(ridge.added_);
    TarviskEventManager& manager = ridge.manager_;
    const ref_ptr<Challenge>& first = ridge.first_;
    const ref_ptr<Challenge>& second = ridge.second_;
    // Event 7 has two challenges, so index 2 is one past the end and -1 lies before the start.
    // Event 8 was never added, and -1 is no event's id. Each of these four must give null instead
    // of reading out of range.
    const struct {
        int32_t event, challenge;
        Challenge* expected;
    } cases[] = {{7, 0, first.get()}, {7, 1, second.get()}, {7, 2, nullptr},
                 {7, -1, nullptr},    {8, 0, nullptr},      {-1, 0, nullptr}};
    for (const auto& c : cases) {
        // No manager and no scene preparation are needed here: this direction of the lookup works
        // from the two link values of the marker alone.
        MapMarkerEvent marker;
        marker.setLinkedEventId(c.event);
        marker.setLinkedEventChallengeId(c.challenge);
        EXPECT_EQ(manager.getChallengeOfMarker(marker).get(), c.expected) << c.event << " " << c.challenge;
    }
}

TEST(ChallengeRingSwitchTest, ATakenMessageNamesTheChallengesOfTheMarkersItsTriggerLeadsTo) {
    TwoChallengeEvent ridge("ridge rings");
    ASSERT_TRUE(ridge.added_);
    TarviskEventManager& manager = ridge.manager_;
    const ref_ptr<Challenge>& first = ridge.first_;
    const ref_ptr<Challenge>& second = ridge.second_;
    MessageEngine messages;
    // Keeps pointers to the manager and the message engine, which are both declared earlier and so
    // outlive it.
    ChallengeRingSwitch rings(&manager, &messages);
    {
        EventNodeScene scene;
        auto* gate = new TriggerSphere(Point3D(0, 0, 0), 5.0f);
        auto* secondMarker = new MapMarkerEvent(&manager);
        secondMarker->setLinkedEventId(7);
        secondMarker->setLinkedEventChallengeId(1);
        auto* firstMarker = new MapMarkerEvent(&manager);
        firstMarker->setLinkedEventId(7);
        firstMarker->setLinkedEventChallengeId(0);
        // Left without a linked event. It is connected to the gate like the others, so the walk
        // has to pass over it without naming a challenge.
        auto* unlinked = new MapMarkerEvent(&manager);
        auto* secondAgain = new MapMarkerEvent(&manager);
        secondAgain->setLinkedEventId(7);
        secondAgain->setLinkedEventChallengeId(1);
        auto* note = new EventGameplayMessage(ChallengeRingSwitch::kChallengeTakenMessage);
        for (AbstractEventNode* node :
             std::initializer_list<AbstractEventNode*>{gate, secondMarker, firstMarker, unlinked, secondAgain, note})
            scene.addNode(node, false);
        // The gate is connected to the second challenge's marker before the first's, which makes
        // the expected order differ from the order of the challenges in their event. The note is
        // no marker and must be skipped, and secondAgain leads to a challenge already named.
        for (AbstractEventNode* target :
             std::initializer_list<AbstractEventNode*>{secondMarker, note, unlinked, firstMarker, secondAgain})
            ASSERT_TRUE(scene.connect(gate, 0, target, 0));
        GamePlayMessage taken(ChallengeRingSwitch::kChallengeTakenMessage);
        taken.trigger_ = gate;
        const std::vector<ref_ptr<Challenge>> named = rings.challengesTakenBy(taken);
        ASSERT_EQ(named.size(), 2u) << "each challenge once, in connection order";
        EXPECT_EQ(named[0].get(), second.get());
        EXPECT_EQ(named[1].get(), first.get());
        GamePlayMessage other("finish line");
        other.trigger_ = gate;
        EXPECT_TRUE(rings.challengesTakenBy(other).empty()) << "another text takes nothing";
        // trigger_ stays unset here, so there is no node whose connections could be followed, and
        // the matching text alone must not be enough.
        GamePlayMessage unsent(ChallengeRingSwitch::kChallengeTakenMessage);
        EXPECT_TRUE(rings.challengesTakenBy(unsent).empty()) << "nor does a message no trigger sent";
        // Delivered through the engine the message reaches the switch, which shows the (here missing) rings.
        auto* sent = new GamePlayMessage(ChallengeRingSwitch::kChallengeTakenMessage);
        sent->trigger_ = gate;
        messages.sendMessage(sent, true);
    }
    // A switch can be built without a message engine, and asking it about a message without a
    // trigger gives an empty list.
    ChallengeRingSwitch orphan(&manager, nullptr);
    GamePlayMessage taken(ChallengeRingSwitch::kChallengeTakenMessage);
    EXPECT_TRUE(orphan.challengesTakenBy(taken).empty());
}

}  // namespace
