// The kind-specific data of a gameplay event: race, stunt, exploration or pro.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

// Holds what the four kinds share: the type's id and name, the position, and the highscore with
// its owner. The kinds add their own fields and record format. The position goes into their
// records; highscore and owner do not, so deserialize leaves both as they are.
class GameplayEventData : public Referenced {
public:
    // Each constructor below passes its kind as the type id, so getTypeId tells the concrete
    // class: 3 means ProEventData.
    enum Kind : int32_t { KIND_RACE = 0, KIND_STUNT = 1, KIND_EXPLORATION = 2, KIND_PRO = 3 };
    static constexpr const char* kDefaultHighscoreOwner = "Kestrune";

    // The type name is the key by which the factory finds a prototype, so two kinds must not share
    // one: the second would be refused.
    GameplayEventData(std::string typeName, int32_t typeId, int32_t highscore)
        : type_id_(typeId), type_name_(std::move(typeName)), highscore_(highscore) {}

    int32_t getTypeId() const { return type_id_; }
    const std::string& getTypeName() const { return type_name_; }
    const Point3D& getEventPosition() const { return event_position_; }
    void setEventPosition(const Point3D& p) { event_position_ = p; }
    int32_t getHighscore() const { return highscore_; }
    std::string getHighscoreOwner() const { return highscore_owner_; }
    // Replaces score and owner together without comparing, so a lower score also overwrites a
    // higher one; the caller decides whether it counts.
    void setHighscore(int32_t score, const std::string& owner) {
        highscore_ = score;
        highscore_owner_ = owner;
    }

    // Makes a new object of the same class with that class's default values; nothing set on this
    // one is carried over. The factory relies on it to build from prototypes.
    virtual ref_ptr<GameplayEventData> createDefaultCopy() const = 0;
    virtual bool serialize(ByteWriter& writer) const = 0;
    // False, the object untouched, for another record, a damaged or cut one or an unknown version.
    virtual bool deserialize(ByteReader& reader) = 0;
    // Both text hooks do nothing unless a kind overrides them, and none of the four below does.
    virtual void setLocalizedText(const Settings&) {}
    virtual void getLocalizedText(Settings&) const {}

private:
    int32_t type_id_;
    std::string type_name_;
    Point3D event_position_{0.0f, 0.0f, 0.0f};
    int32_t highscore_;
    std::string highscore_owner_ = kDefaultHighscoreOwner;
};

// The setters store what they are given without a range check, so sensible lap counts, ranges and
// times are up to the caller.
class RaceEventData : public GameplayEventData {
public:
    RaceEventData() : GameplayEventData("event_race", KIND_RACE, 240) {}

    const std::string& getRaceName() const { return race_name_; }
    void setRaceName(const std::string& name) { race_name_ = name; }
    // The getters that return references give the field itself: a reference held by a caller shows
    // later changes and must not outlive the event.
    const bool& getHasQualification() const { return has_qualification_; }
    void setHasQualification(bool has) { has_qualification_ = has; }
    const float& getQualificationTime() const { return qualification_time_; }
    void setQualificationTime(float time) { qualification_time_ = time; }
    const bool& getDisqualificationOnTrackLeft() const { return disqualification_on_track_left_; }
    void setDisqualificationOnTrackLeft(bool out) { disqualification_on_track_left_ = out; }
    const int32_t& getNumLaps() const { return num_laps_; }
    void setNumLaps(int32_t laps) { num_laps_ = laps; }
    const int32_t& getMaxNumOpponents() const { return max_num_opponents_; }
    void setMaxNumOpponents(int32_t n) { max_num_opponents_ = n; }
    const float& getLeadPaceTime() const { return lead_pace_time_; }
    void setLeadPaceTime(float time) { lead_pace_time_ = time; }
    const int32_t& getAiPathChannel() const { return ai_path_channel_; }
    void setAiPathChannel(int32_t channel) { ai_path_channel_ = channel; }
    const std::string& getEventBanding() const { return event_banding_; }
    void setEventBanding(const std::string& banding) { event_banding_ = banding; }
    // The profiles as stored (from a record or the setter).
    const std::vector<std::string>& getAiProfiles() const { return ai_profiles_; }
    // The field refilled and returned: with the fixed set the seven names Bike1, Bike2, Bike4, Bike7, Bike8,
    // Bike10 and Bike11, else Bike0 to Bike11; whatever it held is replaced.
    const std::vector<std::string>& getAiProfiles(bool fixedSet);
    // A list set here is lost when getAiProfiles is called with an argument; the call without one
    // only reads it.
    void setAiProfiles(const std::vector<std::string>& profiles) { ai_profiles_ = profiles; }
    const int32_t& getMinBikeRange() const { return min_bike_range_; }
    void setMinBikeRange(int32_t range) { min_bike_range_ = range; }
    const int32_t& getMaxBikeRange() const { return max_bike_range_; }
    void setMaxBikeRange(int32_t range) { max_bike_range_ = range; }
    const std::string& getAIPath() const { return ai_path_; }
    void setAIPath(const std::string& path) { ai_path_ = path; }
    // 0 to 5 by the minimum bike range: below 9000, 16000, 25000, 39000, 53000, and above.
    int32_t getRecommendedBikeClass() const;

    ref_ptr<GameplayEventData> createDefaultCopy() const override { return new RaceEventData(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;

    // These defaults also stand in for the fields an older record lacks when it is read into a new
    // object.
    std::string race_name_ = "No Name";
    bool has_qualification_ = false;
    float qualification_time_ = 120000.0f;
    bool disqualification_on_track_left_ = false;
    int32_t num_laps_ = 1;
    int32_t max_num_opponents_ = 0;
    float lead_pace_time_ = 0.0f;
    int32_t ai_path_channel_ = 0;
    std::string event_banding_;
    std::vector<std::string> ai_profiles_;
    // With the default of 0 the recommended class is 0.
    int32_t min_bike_range_ = 0;
    int32_t max_bike_range_ = 1;
    std::string ai_path_;
};

class StuntEventData : public GameplayEventData {
public:
    StuntEventData() : GameplayEventData("event_stunt", KIND_STUNT, 10000) {}
    const std::string& getSpawnPointName() const { return spawn_point_name_; }
    void setSpawnPointName(const std::string& name) { spawn_point_name_ = name; }
    const float& getPlaytime() const { return play_time_; }
    void setPlayTime(float time) { play_time_ = time; }
    const bool& getFailOnTimeOut() const { return fail_on_time_out_; }
    void setFailOnTimeOut(bool fail) { fail_on_time_out_ = fail; }
    ref_ptr<GameplayEventData> createDefaultCopy() const override { return new StuntEventData(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;

    std::string spawn_point_name_ = "pyramid_spawn";
    float play_time_ = 0.0f;
    // On by default, so a record below version 3, which has no such flag, leaves it on in a new
    // object.
    bool fail_on_time_out_ = true;
};

// An event with just a spawn point besides the shared data. The name doubles as a marker: NO_name
// means it has none.
class ExplorationEventData : public GameplayEventData {
public:
    ExplorationEventData() : GameplayEventData("event_explore", KIND_EXPLORATION, 2000) {}
    const std::string& getSpawnPointName() const { return spawn_point_name_; }
    void setSpawnPointName(const std::string& name) { spawn_point_name_ = name; }
    ref_ptr<GameplayEventData> createDefaultCopy() const override { return new ExplorationEventData(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;
    // An exact comparison: any other text counts as a spawning point, the same word in other case
    // included.
    bool getIsSpawningPoint() const { return spawn_point_name_ != "NO_name"; }

    // Must stay equal to the text getIsSpawningPoint tests, or a new event would report a spawning
    // point it was not given.
    std::string spawn_point_name_ = "NO_name";
};

class ProEventData : public GameplayEventData {
public:
    ProEventData() : GameplayEventData("event_pro", KIND_PRO, 240000) {}
    const uint32_t& getLinkedEventId() const { return linked_event_id_; }
    void setLinkedEventId(uint32_t id) { linked_event_id_ = id; }
    const std::vector<int32_t>& getChalenges() const { return chalenges_; }
    void setChalenges(const std::vector<int32_t>& challenges) { chalenges_ = challenges; }
    const float& getFinishOverride() const { return finish_override_; }
    void setFinishOverride(float value) { finish_override_ = value; }
    const bool& getDisqualificationOnCrash() const { return disqualification_on_crash_; }
    void setDisqualificationOnCrash(bool out) { disqualification_on_crash_ = out; }
    ref_ptr<GameplayEventData> createDefaultCopy() const override { return new ProEventData(); }
    bool serialize(ByteWriter& writer) const override;
    // A record's challenges replace the list's: read twice into one object, a record gives the same list.
    bool deserialize(ByteReader& reader) override;

    uint32_t linked_event_id_ = 0;
    // Order and duplicates are kept, in the setter and in the record alike.
    std::vector<int32_t> chalenges_;
    float finish_override_ = 0.0f;
    // Off by default, and absent from a version 0 record, which leaves it as it was.
    bool disqualification_on_crash_ = false;
};
