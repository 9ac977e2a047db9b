// The game's catalogue of gameplay events: the loaded event file, the active
// event, lookups by index, id, name, kind and spot, and unlocking by level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/ref_ptr.h"
#include "Scene/MapMarkerEvent.h"
#include "Tarvisk/events/GameplayEvent.h"
#include "Tarvisk/events/GameplayEventFactory.h"

class TarviskEventManager : public MapMarkerManager {
public:
    static constexpr const char* kEventFileId = "T_EVENT_FILE_ID";
    static constexpr int32_t kEventFileVersion = 0;
    static constexpr int kNoBasicType = 5;
    static constexpr int kNoDetailedType = 6;

    TarviskEventManager();
    virtual ~TarviskEventManager();
    TarviskEventManager(const TarviskEventManager&) = default;
    TarviskEventManager& operator=(const TarviskEventManager&) = default;

    void update() {}

    // Appends the file's events. False, logged, for an unreadable, damaged, cut or
    // lying file; then the events before the damage stay and the rest is refused.
    // A file of another type is read as the old test-bed format; one that is
    // neither is refused.
    bool loadTarviskEventFile(const std::string& path);
    bool loadTarviskEventBytes(const std::string& bytes, const std::string& path);
    bool saveTarviskEventFile(const std::string& path) const;
    bool loadOldTestbedData(const std::string& path);
    const std::string& getCurrentEventFilePath() const { return current_event_file_; }
    void setCurrentLevelCamFile(const std::string& file) { current_level_cam_file_ = file; }
    const std::string& getCurrentLevelCamFile() const { return current_level_cam_file_; }

    bool addEvent(GameplayEvent* event);
    const std::vector<ref_ptr<GameplayEvent>>& getAllEvents() const { return events_; }
    void getAllEventsSortedByName(std::vector<ref_ptr<GameplayEvent>>& out) const;
    void getAllEventsOfBaseType(std::vector<ref_ptr<GameplayEvent>>& out, int kind, bool multiplayerOnly) const;
    void getAllEventsOfDetailedType(std::vector<ref_ptr<GameplayEvent>>& out, int detailedType,
                                    bool multiplayerOnly) const;
    ref_ptr<GameplayEvent> getEventFromIndex(const int& index) const;
    ref_ptr<GameplayEvent> getEventFromId(const int& id) const;
    ref_ptr<GameplayEvent> getEventFromLBId(const int& leaderboardId) const;
    GameplayEvent* getEventByUniqueName(const std::string& name) const;
    bool setActiveEventByUniqueName(const std::string& name);
    ref_ptr<GameplayEvent> getActiveEvent(bool resolveLinked) const;
    ref_ptr<GameplayEvent> getLinkedEvent(const ref_ptr<GameplayEvent>& event) const;
    ref_ptr<GameplayEvent> getEventOfSpotAndDetailedType(int spot, int detailedType) const;
    int getSpotID(const ref_ptr<GameplayEvent>& event) const;
    std::string getSpotName(const ref_ptr<GameplayEvent>& event) const;
    int getBasicEventType(const ref_ptr<GameplayEvent>& event) const;
    int getDetailedEventType(const ref_ptr<GameplayEvent>& event) const;
    int getBasicEventTypeOfActiveEvent() const { return getBasicEventType(active_event_); }
    int getDetailedEventTypeOfActiveEvent() const { return getDetailedEventType(active_event_); }
    bool isTimeEvent(const ref_ptr<GameplayEvent>& event) const;
    std::string getEventTypeName(unsigned) const { return "getEventTypeName not implemented"; }

    void unlockEvents(int level, std::vector<ref_ptr<GameplayEvent>>& newlyUnlocked);
    void getUnlockedGeoTaskIDs(std::vector<int>& out) const;
    bool getNextEventForPackage(const ref_ptr<GameplayEvent>& current, ref_ptr<GameplayEvent>& next) const;
    bool needsToBeLoadedForPackage(const ref_ptr<GameplayEvent>& event) const;

    void setLocalizedText(const Settings& texts);
    void getLocalizedText(Settings& texts) const;

    GameplayEventFactory& getEventFactory() { return factory_; }

    static constexpr const char* kRedRingAsset = "SharedWorld/asset_configs/donut_circle_red.ecfg";
    static constexpr const char* kBlueRingAsset = "SharedWorld/asset_configs/donut_circle_blue.ecfg";
    // The first marker, by type and then list order, that links the challenge (by identity); null when none does.
    MapMarkerEvent* getMapMarkerFromChallenge(const ref_ptr<Challenge>& challenge) const;
    // Shows the blue or the red ring assets connected to the challenge's marker; other assets are left alone.
    void setDonutRingAssets(const ref_ptr<Challenge>& challenge, bool blue);
    // The challenge a marker links: its event's challenge at the marker's index; null when either is missing.
    ref_ptr<Challenge> getChallengeOfMarker(const MapMarkerEvent& marker) const;
    // Shows the red rings of every challenge that a registered marker links: as an event begins, none is taken.
    void resetDonutRingAssets();

protected:
    // The catalogue hears of each switch; the goals it visits take no notice of them yet.
    void activeMarkerAdded(MapMarkerEvent* marker) override;
    void activeMarkerRemoved(MapMarkerEvent* marker) override;

private:
    void initTarviskFactory();
    void addTestbedEvents(EventTestbedDataList& list);

    std::string current_event_file_;
    std::string current_level_cam_file_;
    std::vector<ref_ptr<GameplayEvent>> events_;
    ref_ptr<GameplayEvent> active_event_;
    GameplayEventFactory factory_;
};
