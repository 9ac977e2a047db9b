/*
 * Keeps the catalogue of gameplay events in one ordered list, filled from event files, converted
 * test-bed data or single additions, and answers queries on it. A pro event borrows from another
 * event through a linked id, so classification, spot names and package decisions resolve that link
 * against the same list. Spots, exploration task ids and package order are derived from list
 * positions, so reordering the list changes them. Map markers are tied to events by event id and
 * challenge index, and that path is also walked backwards to switch a challenge's ring assets. The
 * event factory must be filled before event records are read, which the constructor does.
 */
#include "Tarvisk/events/TarviskEventManager.h"

#include <algorithm>

#include "FileIO/IOEngine.h"
#include "Asset/AssetInstance.h"
#include "Kernel/Log.h"
#include "Korvane/components/ContactAssetNode.h"
#include "Scene/EventNodeConnection.h"
#include "Tarvisk/events/GameplayRecord.h"
#include "Tarvisk/events/RecordReader.h"

namespace {

// Results of getDetailedEventType, also taken by the lookups that filter on a detailed type. They
// are a separate numbering from the KIND_ values of the event data, so the two must not be mixed.
constexpr int kDetailedRace = 0;
constexpr int kDetailedProTimeRace = 2;
constexpr int kDetailedProScoreRace = 1;
constexpr int kDetailedProScoreRacePlayType1 = 3;
constexpr int kDetailedExploration = 4;
constexpr int kDetailedProExploration = 5;
constexpr uint32_t kEventRecordBytes = 17;  // an event record's header alone
constexpr int kTestbedStuntKind = 3;

// Folds a null event and an event without data into -1, so callers can compare or switch on the
// result with no null checks of their own.
int dataKind(const ref_ptr<GameplayEvent>& event) {
    return event && event->getEventData() ? event->getEventData()->getTypeId() : -1;
}

// The type id is checked before the static_cast, which does no checking itself. The pointer is
// borrowed from the event, so the event must outlive its use.
const ProEventData* proData(const ref_ptr<GameplayEvent>& event) {
    return dataKind(event) == GameplayEventData::KIND_PRO
               ? static_cast<const ProEventData*>(event->getEventData().get())
               : nullptr;
}

// Shared by setLocalizedText and getLocalizedText so that both address the same block. The key
// comes from the event id, not its list position, so texts still match after events are reordered.
std::string textKey(const ref_ptr<GameplayEvent>& event) { return Settings::indexedKey("event", event->getID()); }

// With own entries a, b and linked entries holding only b, a sets the flag and b clears it, giving
// false; own entries b, a give true. An empty own list gives false.
bool lastEntryMissing(const std::vector<std::string>& own, const std::vector<std::string>& linked) {
    // Only the last entry decides: the earlier ones are looked up all the same.
    bool missing = false;
    for (const std::string& entry : own) missing = std::find(linked.begin(), linked.end(), entry) == linked.end();
    return missing;
}

}  // namespace

TarviskEventManager::TarviskEventManager() { initTarviskFactory(); }

TarviskEventManager::~TarviskEventManager() = default;

// Assigning a fresh factory first drops earlier registrations, so a repeated call does not pile up
// prototypes. A new kind of event data, challenge or reward has to be registered here for loading
// to be offered it.
void TarviskEventManager::initTarviskFactory() {
    factory_ = GameplayEventFactory();
    factory_.addEventDataPrototype(new RaceEventData());
    factory_.addEventDataPrototype(new StuntEventData());
    factory_.addEventDataPrototype(new ExplorationEventData());
    factory_.addEventDataPrototype(new ProEventData());
    factory_.addChallengePrototype(new RankChallenge(0, 0, 0));
    factory_.addChallengePrototype(new ScoreChallenge(0, 0, 0));
    factory_.addChallengePrototype(new TimeChallenge(0, 0, 0));
    factory_.addChallengePrototype(new StatChallenge());
    factory_.addChallengePrototype(new EnviromentChallenge());
    factory_.addRewardPrototype(new CashReward(0, 0, 0));
    factory_.addRewardPrototype(new ItemReward());
    factory_.addRewardPrototype(new EventReward());
    factory_.addRewardPrototype(new MiscReward());
    factory_.addRewardPrototype(new XpReward(0, 0, 0));
    factory_.addRewardPrototype(new TaskReward());
}

// The path is remembered before the read, so it names the last file attempted even when the load
// fails.
bool TarviskEventManager::loadTarviskEventFile(const std::string& path) {
    current_event_file_ = path;
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (!io || io->readEntireFileBlocking(path, bytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "event file " + path + " cannot be read");
        return false;
    }
    return loadTarviskEventBytes(bytes, path);
}

// Appends to the catalogue and does not clear it first, so loading two files joins their events.
// When a record is damaged the result is false, yet the events read before it stay: damage in the
// third record leaves the first two in place.
bool TarviskEventManager::loadTarviskEventBytes(const std::string& bytes, const std::string& path) {
    current_event_file_ = path;
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    const HeaderValidateResult header = reader.validateBuffer(kEventFileId, kEventFileVersion);
    if (header == HEADER_WRONG_TYPE) {
        // Another type is the old test-bed format; bytes that are neither are refused, not taken as empty.
        EventTestbedDataList list;
        if (!list.loadFromBytes(bytes)) {
            LOG_ERROR(Log::LOADING, "event file " + path + " refused: it is neither an event file nor a test-bed file");
            return false;
        }
        addTestbedEvents(list);
        return true;
    }
    if (header == HEADER_WRONG_PLATFORM) {
        LOG_ERROR(Log::LOADING, "event file " + path + " refused: its byte order word is damaged");
        return false;
    }
    // Another version is read as version 0, the only one there is.
    RecordReader in(reader);
    // The header size serves as the smallest size a record can have, so the count can be weighed
    // against the bytes available before the loop relies on it.
    const int32_t count = in.count("event count", gameplay_record::kMaxListEntries, kEventRecordBytes);
    if (!in.ok()) {
        LOG_ERROR(Log::LOADING, "event file " + path + " refused: " + in.error());
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        ref_ptr<GameplayEvent> event = new GameplayEvent();
        // Records carry no length: past a damaged one nothing can be found.
        if (!event->deserialize(reader, factory_)) {
            LOG_ERROR(Log::LOADING, "event file " + path + ": event " + std::to_string(i) + " of " +
                                        std::to_string(count) + " is damaged; it and the rest are refused");
            return false;
        }
        events_.push_back(event);
    }
    if (reader.getRemainingSize() != 0)
        LOG_WARNING(Log::LOADING, "event file " + path + ": " + std::to_string(reader.getRemainingSize()) +
                                      " bytes after the last event ignored");
    return true;
}

// Writes header, count and then the events in list order, the same sequence loadTarviskEventBytes
// reads. Any change to the layout has to be made on both sides.
bool TarviskEventManager::saveTarviskEventFile(const std::string& path) const {
    ByteWriter writer;
    gameplay_record::begin(writer, kEventFileId, kEventFileVersion);
    writer.writeInt(static_cast<uint32_t>(events_.size()));
    for (const ref_ptr<GameplayEvent>& event : events_) event->serialize(writer);
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->writeEntireFileBlocking(path, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "event file " + path + " cannot be written");
        return false;
    }
    return true;
}

bool TarviskEventManager::loadOldTestbedData(const std::string& path) {
    // No path counts as nothing to import, not as a failure.
    if (path.empty()) return true;
    EventTestbedDataList list;
    // Whether or not the old file could be read, the catalogue stands.
    if (list.load(path)) addTestbedEvents(list);
    return true;
}

void TarviskEventManager::addTestbedEvents(EventTestbedDataList& list) {
    for (const EventTestbedData* entry : list.getEntries()) {
        // Created inside the loop, so each converted event gets its own reward object and changing
        // one does not affect another.
        std::vector<ref_ptr<Reward>> rewards{new CashReward(3000, 1000, 500)};
        const auto gold = static_cast<uint32_t>(entry->first_limit_);
        const auto silver = static_cast<uint32_t>(entry->second_limit_);
        const auto bronze = static_cast<uint32_t>(entry->third_limit_);
        std::vector<ref_ptr<Challenge>> challenges;
        // Kinds 0 and 1 are judged by time, the rest by score. The three limits go in gold,
        // silver, bronze order either way.
        if (entry->kind_ == 0 || entry->kind_ == 1)
            challenges.push_back(new TimeChallenge(gold, silver, bronze));
        else
            challenges.push_back(new ScoreChallenge(gold, silver, bronze));
        const bool stunt = entry->kind_ == kTestbedStuntKind;
        ref_ptr<GameplayEvent> event = new GameplayEvent(stunt ? 1 : 0, entry->name_, challenges, rewards);
        if (stunt)
            event->setEventData(new StuntEventData());
        else
            event->setEventData(new RaceEventData());
        event->setEventDesc(entry->description_);
        event->setLeaderboardId(1);
        event->setQualified(true);
        // The local handle keeps the event alive during the call, and addEvent then stores a
        // handle of its own.
        addEvent(event.get());
    }
}

// Duplicates are recognised by object identity alone. Two different objects with equal ids or
// names are both accepted, and the id lookups then answer with the earlier one.
bool TarviskEventManager::addEvent(GameplayEvent* event) {
    if (!event) return false;
    for (const ref_ptr<GameplayEvent>& e : events_)
        if (e.get() == event) return false;
    events_.push_back(event);
    return true;
}

// Sorts a copy of the handles because the catalogue order itself carries meaning for spots and
// packages. The stable sort keeps events of equal name in catalogue order.
void TarviskEventManager::getAllEventsSortedByName(std::vector<ref_ptr<GameplayEvent>>& out) const {
    out = events_;
    std::stable_sort(out.begin(), out.end(), [](const ref_ptr<GameplayEvent>& a, const ref_ptr<GameplayEvent>& b) {
        return a->getName() < b->getName();
    });
}

// Filters on the event's own data kind without following links, so asking for races leaves out pro
// events that are linked to a race.
void TarviskEventManager::getAllEventsOfBaseType(std::vector<ref_ptr<GameplayEvent>>& out, int kind,
                                                 bool multiplayerOnly) const {
    out.clear();
    for (const ref_ptr<GameplayEvent>& event : events_)
        if (dataKind(event) == kind && (!multiplayerOnly || event->isMPEvent())) out.push_back(event);
}

void TarviskEventManager::getAllEventsOfDetailedType(std::vector<ref_ptr<GameplayEvent>>& out, int detailedType,
                                                     bool multiplayerOnly) const {
    out.clear();
    for (const ref_ptr<GameplayEvent>& event : events_)
        if (getDetailedEventType(event) == detailedType && (!multiplayerOnly || event->isMPEvent()))
            out.push_back(event);
}

ref_ptr<GameplayEvent> TarviskEventManager::getEventFromIndex(const int& index) const {
    return index >= 0 && static_cast<std::size_t>(index) < events_.size() ? events_[index] : nullptr;
}

ref_ptr<GameplayEvent> TarviskEventManager::getEventFromId(const int& id) const {
    for (const ref_ptr<GameplayEvent>& event : events_)
        if (event->getID() == id) return event;
    return nullptr;
}

ref_ptr<GameplayEvent> TarviskEventManager::getEventFromLBId(const int& leaderboardId) const {
    for (const ref_ptr<GameplayEvent>& event : events_)
        if (event->getLeaderboardId() == leaderboardId) return event;
    return nullptr;
}

// Returns a borrowed pointer that adds no reference; a caller that keeps it beyond the catalogue's
// hold on the event needs its own handle.
GameplayEvent* TarviskEventManager::getEventByUniqueName(const std::string& name) const {
    for (const ref_ptr<GameplayEvent>& event : events_)
        if (event->getUniqueName() == name) return event.get();
    return nullptr;
}

// When nothing matches, the previously active event is left in place and false is returned.
bool TarviskEventManager::setActiveEventByUniqueName(const std::string& name) {
    bool found = false;
    for (const ref_ptr<GameplayEvent>& event : events_) {
        if (event->getUniqueName() != name) continue;
        active_event_ = event;  // the last match stays active
        found = true;
    }
    return found;
}

// With resolveLinked set, a pro event is replaced by the event it links to; if that event is not
// in the catalogue, the pro event itself is returned. The result is null while no event is active.
ref_ptr<GameplayEvent> TarviskEventManager::getActiveEvent(bool resolveLinked) const {
    if (resolveLinked && proData(active_event_)) {
        ref_ptr<GameplayEvent> linked = getLinkedEvent(active_event_);
        if (linked) return linked;
    }
    return active_event_;
}

ref_ptr<GameplayEvent> TarviskEventManager::getLinkedEvent(const ref_ptr<GameplayEvent>& event) const {
    const ProEventData* pro = proData(event);
    if (!pro) return nullptr;
    // Both ids are widened to 64 bits before comparing, so a negative id cannot equal a large
    // unsigned one through conversion.
    for (const ref_ptr<GameplayEvent>& e : events_)
        if (static_cast<int64_t>(e->getID()) == static_cast<int64_t>(pro->getLinkedEventId())) return e;
    return nullptr;
}

// The inverse of getSpotID: spots count from 0 among events of the same detailed type. In a
// catalogue of race, exploration, race, spot 1 of the race type is the third event. A negative or
// too large spot gives null.
ref_ptr<GameplayEvent> TarviskEventManager::getEventOfSpotAndDetailedType(int spot, int detailedType) const {
    int seen = 0;
    for (const ref_ptr<GameplayEvent>& event : events_) {
        if (getDetailedEventType(event) != detailedType) continue;
        if (seen++ == spot) return event;
    }
    return nullptr;
}

// Counts the events of the same detailed type that stand before this one. An event that is not in
// the catalogue never stops the loop and gets the total for its type, one past the last valid
// spot.
int TarviskEventManager::getSpotID(const ref_ptr<GameplayEvent>& event) const {
    const int type = getDetailedEventType(event);
    int spot = 0;
    for (const ref_ptr<GameplayEvent>& e : events_) {
        if (e == event) break;
        if (getDetailedEventType(e) == type) ++spot;
    }
    return spot;
}

std::string TarviskEventManager::getSpotName(const ref_ptr<GameplayEvent>& event) const {
    if (!event) return std::string();
    ref_ptr<GameplayEvent> linked = getLinkedEvent(event);
    return linked ? linked->getName() : event->getName();
}

// A pro event reports the kind of the event it links to. Just one link is followed, so a pro event
// linked to another pro event still reports the pro kind.
int TarviskEventManager::getBasicEventType(const ref_ptr<GameplayEvent>& event) const {
    if (!event || !event->getEventData()) return kNoBasicType;
    if (!proData(event)) return dataKind(event);
    ref_ptr<GameplayEvent> linked = getLinkedEvent(event);
    return linked && linked->getEventData() ? dataKind(linked) : kNoBasicType;
}

// A pro event is classified by its linked event's kind together with its own first challenge;
// later challenges have no influence. Linked to a race with a first challenge of type 2, it yields
// 3 if its play type is 1, otherwise 1. Stunt events, and pro events linked to them, have no
// detailed type.
int TarviskEventManager::getDetailedEventType(const ref_ptr<GameplayEvent>& event) const {
    switch (dataKind(event)) {
    case GameplayEventData::KIND_RACE: return kDetailedRace;
    case GameplayEventData::KIND_EXPLORATION: return kDetailedExploration;
    case GameplayEventData::KIND_PRO: break;
    default: return kNoDetailedType;
    }
    ref_ptr<GameplayEvent> linked = getLinkedEvent(event);
    if (!linked || event->getChallenges().empty()) return kNoDetailedType;
    const uint32_t challenge = event->getChallenges().front()->getType();
    constexpr uint32_t kTime = 0, kScore = 2;
    switch (dataKind(linked)) {
    case GameplayEventData::KIND_RACE:
        if (challenge == kTime) return kDetailedProTimeRace;
        if (challenge == kScore)
            return event->getEventPlayType() == 1 ? kDetailedProScoreRacePlayType1 : kDetailedProScoreRace;
        return kNoDetailedType;
    case GameplayEventData::KIND_EXPLORATION: return challenge == kScore ? kDetailedProExploration : kNoDetailedType;
    default: return kNoDetailedType;
    }
}

bool TarviskEventManager::isTimeEvent(const ref_ptr<GameplayEvent>& event) const {
    const int type = getDetailedEventType(event);
    return type == kDetailedRace || type == kDetailedProTimeRace;
}

// At level 5 a requirement of 5 unlocks and 6 stays locked. A requirement of 0 or less is skipped,
// so such events are not unlocked or reported here. Results are appended, leaving earlier entries
// of the list in place.
void TarviskEventManager::unlockEvents(int level, std::vector<ref_ptr<GameplayEvent>>& newlyUnlocked) {
    for (const ref_ptr<GameplayEvent>& event : events_) {
        const int32_t requirement = event->getEntryRequirement();
        if (event->isUnlocked() || requirement <= 0 || requirement > level) continue;
        event->setIsUnlocked(true);
        newlyUnlocked.push_back(event);
    }
}

void TarviskEventManager::getUnlockedGeoTaskIDs(std::vector<int>& out) const {
    int i = 0;
    for (const ref_ptr<GameplayEvent>& event : events_) {
        if (getDetailedEventType(event) != kDetailedExploration) continue;
        if (event->isUnlocked())
            for (int task = 0; task < 3; ++task) out.push_back(3 * i + task);
        // Locked exploration events advance the counter too, so task ids do not shift as events
        // unlock: if only the second one is unlocked, the ids are 3, 4 and 5.
        ++i;
    }
}

bool TarviskEventManager::getNextEventForPackage(const ref_ptr<GameplayEvent>& current,
                                                 ref_ptr<GameplayEvent>& next) const {
    // A null current event starts the walk, and the first event is handed out without asking
    // needsToBeLoadedForPackage.
    if (!current) {
        if (events_.empty()) return false;
        next = events_.front();
        return true;
    }
    // The current event is matched by name, so a separate object with the same name also works.
    // The scan resumes behind the match, and next stays untouched when false is returned.
    auto it = std::find_if(events_.begin(), events_.end(),
                           [&](const ref_ptr<GameplayEvent>& e) { return e->getName() == current->getName(); });
    if (it == events_.end()) return false;
    for (++it; it != events_.end(); ++it) {
        if (needsToBeLoadedForPackage(*it)) {
            next = *it;
            return true;
        }
    }
    return false;
}

// Decides whether an event brings content of its own. Of the exploration events only the first
// counts, while races and stunts always do. A pro event counts only if its weather, decals or
// assets differ from those of its linked event, and not at all without one.
bool TarviskEventManager::needsToBeLoadedForPackage(const ref_ptr<GameplayEvent>& event) const {
    switch (dataKind(event)) {
    case GameplayEventData::KIND_EXPLORATION: return getSpotID(event) == 0;
    case GameplayEventData::KIND_PRO: {
        ref_ptr<GameplayEvent> linked = getLinkedEvent(event);
        if (!linked) return false;
        // An empty weather file means the pro event names none of its own, so it is not treated as
        // a difference.
        if (!event->getWeatherFile().empty() && event->getWeatherFile() != linked->getWeatherFile()) return true;
        if (lastEntryMissing(event->getEventDecalFiles(), linked->getEventDecalFiles())) return true;
        if (event->getEventAssetsFile().empty()) return false;
        return lastEntryMissing(event->getEventAssetsFile(), linked->getEventAssetsFile());
    }
    case GameplayEventData::KIND_RACE:
    case GameplayEventData::KIND_STUNT: return true;
    default: return false;
    }
}

void TarviskEventManager::setLocalizedText(const Settings& texts) {
    Settings block;
    for (const ref_ptr<GameplayEvent>& event : events_)
        if (texts.get(textKey(event), block)) event->setLocalizedText(block);
}

void TarviskEventManager::getLocalizedText(Settings& texts) const {
    for (const ref_ptr<GameplayEvent>& event : events_) {
        // A fresh block per event keeps texts of one event from carrying over into the next one's
        // entry.
        Settings block;
        event->getLocalizedText(block);
        texts.set(textKey(event), block, false);
    }
}

// Walks the marker lists and resolves each marker to its challenge, as markers hold only ids.
// Challenges are compared by identity, and the first marker that fits wins.
MapMarkerEvent* TarviskEventManager::getMapMarkerFromChallenge(const ref_ptr<Challenge>& challenge) const {
    if (!challenge) return nullptr;
    for (const MapMarkerManager::MarkerList& list : getAllMarkers()) {
        for (MapMarkerEvent* marker : list) {
            if (getChallengeOfMarker(*marker).get() == challenge.get()) return marker;
        }
    }
    return nullptr;
}

// A negative event id marks a marker without a link. An unknown event or an index outside its
// challenge list gives a null handle, so callers test the handle and not the ids.
ref_ptr<Challenge> TarviskEventManager::getChallengeOfMarker(const MapMarkerEvent& marker) const {
    if (marker.getLinkedEventId() < 0) return ref_ptr<Challenge>();
    const ref_ptr<GameplayEvent> event = getEventFromId(marker.getLinkedEventId());
    if (!event) return ref_ptr<Challenge>();
    const int32_t index = marker.getLinkedEventChallengeId();
    const std::vector<ref_ptr<Challenge>>& challenges = event->getChallenges();
    if (index < 0 || static_cast<size_t>(index) >= challenges.size()) return ref_ptr<Challenge>();
    return challenges[static_cast<size_t>(index)];
}

// Passing false enables the red ring and disables the blue one for challenges reachable from a
// marker.
void TarviskEventManager::resetDonutRingAssets() {
    for (const MapMarkerManager::MarkerList& list : getAllMarkers()) {
        for (MapMarkerEvent* marker : list) {
            if (const ref_ptr<Challenge> challenge = getChallengeOfMarker(*marker))
                setDonutRingAssets(challenge, false);
        }
    }
}

// The rings are found through the marker's outgoing connections to contact nodes and told apart by
// asset file name. Exactly one colour is enabled per call, so both have to be set; assets with
// other names are left alone.
void TarviskEventManager::setDonutRingAssets(const ref_ptr<Challenge>& challenge, bool blue) {
    MapMarkerEvent* marker = getMapMarkerFromChallenge(challenge);
    if (!marker) return;
    for (EventNodeConnection* connection : marker->getOutputConnections()) {
        AbstractEventNode* target = connection ? connection->getTargetNode() : nullptr;
        // The type name is compared first, so a node reporting a different name is skipped even if
        // the cast would succeed.
        if (!target || target->getTypeName() != ContactAssetNode::kTypeName) continue;
        auto* contact = dynamic_cast<ContactAssetNode*>(target);
        AssetInstance* asset = contact ? contact->getAssetInstance().get() : nullptr;
        if (!asset) continue;
        const std::string file = asset->getBaseFileName();
        if (file == kRedRingAsset) asset->setEnabled(!blue, true);
        if (file == kBlueRingAsset) asset->setEnabled(blue, true);
    }
}

void TarviskEventManager::activeMarkerAdded(MapMarkerEvent* marker) {
    // The marker's event is looked up as a goal would see it; no goal of the game acts on it yet.
    if (marker && marker->getLinkedEventId() >= 0) (void)getEventFromId(marker->getLinkedEventId());
}

void TarviskEventManager::activeMarkerRemoved(MapMarkerEvent* marker) { activeMarkerAdded(marker); }
