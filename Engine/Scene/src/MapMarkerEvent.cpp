/*
 * Lists map markers per type and switches them on and off by signal. A marker enters the full list
 * at scene preparation, each later signal moves it into or out of the active list, and scene end
 * or destruction takes it out of both. The manager holds plain pointers and deletes no marker. The
 * marker's type picks the list, so it must not change while the marker is listed.
 */
#include "Scene/MapMarkerEvent.h"

#include <algorithm>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/NodeSceneUpdater.h"

namespace {

// The type indexes the arrays of lists, and an enum variable can hold a number outside 0 to 3.
bool validType(int32_t type) { return type >= 0 && type < kMapMarkerTypeCount; }

// One erase is enough, because the add methods refuse a marker already listed. The others keep
// their order.
bool eraseFirst(std::vector<MapMarkerEvent*>& list, MapMarkerEvent* marker) {
    const auto it = std::find(list.begin(), list.end(), marker);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// Static, because the getters return a reference that must outlive the call.
const MapMarkerManager::MarkerList& noMarkers() {
    static const MapMarkerManager::MarkerList none;
    return none;
}

}  // namespace

bool MapMarkerManager::addMarker(MapMarkerEvent* marker) {
    if (!marker || !validType(marker->getMarkerType())) return false;
    MarkerList& list = all_[static_cast<size_t>(marker->getMarkerType())];
    if (std::find(list.begin(), list.end(), marker) != list.end()) return false;
    list.push_back(marker);
    return true;
}

bool MapMarkerManager::removeMarker(MapMarkerEvent* marker) {
    if (!marker || !validType(marker->getMarkerType())) return false;
    return eraseFirst(all_[static_cast<size_t>(marker->getMarkerType())], marker);
}

bool MapMarkerManager::addActiveMarker(MapMarkerEvent* marker, bool notify) {
    if (!marker || !validType(marker->getMarkerType())) return false;
    MarkerList& list = active_[static_cast<size_t>(marker->getMarkerType())];
    if (std::find(list.begin(), list.end(), marker) != list.end()) return false;
    list.push_back(marker);
    // The hook runs once the list has changed, so it finds the marker listed here and gone in
    // removeActiveMarker.
    if (notify) activeMarkerAdded(marker);
    return true;
}

bool MapMarkerManager::removeActiveMarker(MapMarkerEvent* marker, bool notify) {
    if (!marker || !validType(marker->getMarkerType())) return false;
    if (!eraseFirst(active_[static_cast<size_t>(marker->getMarkerType())], marker)) return false;
    if (notify) activeMarkerRemoved(marker);
    return true;
}

const MapMarkerManager::MarkerList& MapMarkerManager::getAllMarkers(MapMarkerTypes type) const {
    return validType(type) ? all_[static_cast<size_t>(type)] : noMarkers();
}

const MapMarkerManager::MarkerList& MapMarkerManager::getActiveMarkers(MapMarkerTypes type) const {
    return validType(type) ? active_[static_cast<size_t>(type)] : noMarkers();
}

// Empties the lists without calling activeMarkerRemoved for the markers that were active.
void MapMarkerManager::clearAllMarkers(MapMarkerEvent* unused) {
    (void)unused;
    for (MarkerList& list : active_) list.clear();
    for (MarkerList& list : all_) list.clear();
}

MapMarkerEvent& MapMarkerEvent::operator=(const MapMarkerEvent& other) {
    if (this == &other) return *this;
    AbstractEventNode::operator=(other);
    manager_ = other.manager_;
    type_ = other.type_;
    label_ = other.label_;
    linked_event_ = other.linked_event_;
    linked_challenge_ = other.linked_challenge_;
    registered_ = other.registered_;
    return *this;
}

// Uses the manager, so the manager must outlive its markers. A marker that was still active is
// reported as removed.
MapMarkerEvent::~MapMarkerEvent() {
    if (!manager_) return;
    manager_->removeMarker(this);
    manager_->removeActiveMarker(this, true);
}

bool MapMarkerEvent::setMarkerType(MapMarkerTypes type) {
    // A registered marker stays in the lists of its type: changing it then would strand it there.
    if (!validType(type) || registered_) return false;
    type_ = type;
    return true;
}

void MapMarkerEvent::onScenePrep() {
    if (manager_ && !registered_) registered_ = manager_->addMarker(this);
}

// The manager's active list holds the on or off state, not the node's own flag, which is dropped
// at once. The first signal adds the marker; on the second the add returns false because it is
// listed, and so it is removed.
void MapMarkerEvent::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)info;
    (void)actuators;
    setActiveFlag(false);
    if (!manager_ || !registered_) return;
    if (!manager_->addActiveMarker(this, true)) manager_->removeActiveMarker(this, true);
}

void MapMarkerEvent::onSceneEnd() {
    // The flag is set only through a manager and copied only along with one, so manager_ needs no
    // null test below.
    if (!registered_) return;
    manager_->removeActiveMarker(this, true);
    registered_ = false;
    manager_->removeMarker(this);
}

bool MapMarkerEvent::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kMarkerRecordName, kMarkerRecordVersion);
    writer.writeString(label_);
    writer.writeInt(static_cast<int32_t>(type_));
    writer.writeInt(linked_event_);
    writer.writeInt(linked_challenge_);
    return true;
}

bool MapMarkerEvent::onDeserializeEvent(ByteReader& reader) {
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kMarkerRecordName, version))
        return event_records::refuse(kTypeName, "not a map marker record");
    std::string label;
    int32_t type = 0;
    int32_t event = linked_event_;
    int32_t challenge = linked_challenge_;
    if (!event_records::readBoundedString(reader, kMaxLabelBytes, label))
        return event_records::refuse(kTypeName, "its label is cut or too long");
    if (!reader.readInt(type)) return event_records::refuse(kTypeName, "cut short");
    if (!validType(type)) return event_records::refuse(kTypeName, "a marker type outside 0 to 3");
    // Version 1 ends after the type, and the links then keep their present values. Nothing is
    // assigned until the whole record has passed.
    if (version != 1 && (!reader.readInt(event) || !reader.readInt(challenge)))
        return event_records::refuse(kTypeName, "cut short");
    if (registered_ && type != type_) return event_records::refuse(kTypeName, "a registered marker changes type");
    label_ = label;
    type_ = static_cast<MapMarkerTypes>(type);
    linked_event_ = event;
    linked_challenge_ = challenge;
    return true;
}
