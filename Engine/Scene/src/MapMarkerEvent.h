// Map markers: event nodes that put a marker of one of four types on the
// level map while their scene runs, toggled active and inactive by each
// signal, and the manager that lists them per type and hears of each switch.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Scene/AbstractEvent.h"

enum MapMarkerTypes : int32_t { MAP_MARKER_0 = 0, MAP_MARKER_1 = 1, MAP_MARKER_2 = 2, MAP_MARKER_3 = 3 };
constexpr int32_t kMapMarkerTypeCount = 4;

class MapMarkerEvent;

class MapMarkerManager {
public:
    typedef std::vector<MapMarkerEvent*> MarkerList;

    MapMarkerManager() = default;
    MapMarkerManager(const MapMarkerManager& other) = default;
    MapMarkerManager& operator=(const MapMarkerManager& other) = default;
    virtual ~MapMarkerManager() = default;

    bool addMarker(MapMarkerEvent* marker);
    bool removeMarker(MapMarkerEvent* marker);
    bool addActiveMarker(MapMarkerEvent* marker, bool notify);
    bool removeActiveMarker(MapMarkerEvent* marker, bool notify);
    const MarkerList& getAllMarkers(MapMarkerTypes type) const;
    const std::array<MarkerList, kMapMarkerTypeCount>& getAllMarkers() const { return all_; }
    const MarkerList& getActiveMarkers(MapMarkerTypes type) const;
    void clearAllMarkers(MapMarkerEvent* unused);

protected:
    friend class MapMarkerEvent;
    virtual void activeMarkerAdded(MapMarkerEvent* marker) { (void)marker; }
    virtual void activeMarkerRemoved(MapMarkerEvent* marker) { (void)marker; }

private:
    std::array<MarkerList, kMapMarkerTypeCount> active_;
    std::array<MarkerList, kMapMarkerTypeCount> all_;
};

class MapMarkerEvent : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "MapMarkerEvent";
    static constexpr const char* kMarkerRecordName = "EVT_MAP_MARKER_ID";
    static constexpr int32_t kMarkerRecordVersion = 2;
    static constexpr uint32_t kMaxLabelBytes = 1024;

    MapMarkerEvent() : MapMarkerEvent(nullptr) {}
    explicit MapMarkerEvent(MapMarkerManager* manager) : AbstractEvent(kTypeName), manager_(manager) {}
    MapMarkerEvent(const MapMarkerEvent&) = delete;
    MapMarkerEvent& operator=(const MapMarkerEvent& other);
    ~MapMarkerEvent() override;

    AbstractEventNode* createInstance() override { return new MapMarkerEvent(manager_); }
    void onReset() override {}
    // Each signal toggles the marker between active and inactive.
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    bool isRemovedOnZeroLifetime() override { return false; }
    void onScenePrep() override;
    void onSceneEnd() override;
    bool onSerializeEvent(ByteWriter& writer) override;
    // Version 1 (label, type) and 2 and later (also the links); another identifier or byte order, a cut or overlong
    // label, or a type outside 0 to 3 are refused: a marker has a list only for the four types.
    bool onDeserializeEvent(ByteReader& reader) override;

    MapMarkerManager* getManager() const { return manager_; }
    MapMarkerTypes getMarkerType() const { return type_; }
    // A type outside 0 to 3 is refused (the marker keeps its type); false then. Not while registered.
    bool setMarkerType(MapMarkerTypes type);
    const std::string& getMarkerLabel() const { return label_; }
    void setMarkerLabel(const std::string& label) { label_ = label; }
    int32_t getLinkedEventId() const { return linked_event_; }
    void setLinkedEventId(int32_t id) { linked_event_ = id; }
    int32_t getLinkedEventChallengeId() const { return linked_challenge_; }
    void setLinkedEventChallengeId(int32_t id) { linked_challenge_ = id; }
    bool isRegistered() const { return registered_; }

private:
    MapMarkerManager* manager_;
    MapMarkerTypes type_ = MAP_MARKER_0;
    std::string label_;
    int32_t linked_event_ = -1;
    int32_t linked_challenge_ = -1;
    bool registered_ = false;
};
