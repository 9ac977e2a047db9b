// The kind-specific data of a gameplay event: race, stunt, exploration or pro.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/FileIO/Settings.h"
#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/ref_ptr.h"

class GameplayEventData : public Referenced {
public:
    enum Kind : int32_t { KIND_RACE = 0, KIND_STUNT = 1, KIND_EXPLORATION = 2, KIND_PRO = 3 };
    static constexpr const char* kDefaultHighscoreOwner = "Kestrune";

    GameplayEventData(std::string typeName, int32_t typeId, int32_t highscore)
        : type_id_(typeId), type_name_(std::move(typeName)), highscore_(highscore) {}

    int32_t getTypeId() const { return type_id_; }
    const std::string& getTypeName() const { return type_name_; }
    const Point3D& getEventPosition() const { return event_position_; }
    void setEventPosition(const Point3D& p) { event_position_ = p; }
    int32_t getHighscore() const { return highscore_; }
    std::string getHighscoreOwner() const { return highscore_owner_; }
    void setHighscore(int32_t score, const std::string& owner) {
        highscore_ = score;
        highscore_owner_ = owner;
    }

    virtual ref_ptr<GameplayEventData> createDefaultCopy() const = 0;
    virtual bool serialize(ByteWriter& writer) const = 0;
    // False, the object untouched, for another record, a damaged or cut one or an unknown version.
    virtual bool deserialize(ByteReader& reader) = 0;
    virtual void setLocalizedText(const Settings&) {}
    virtual void getLocalizedText(Settings&) const {}

private:
    int32_t type_id_;
    std::string type_name_;
    Point3D event_position_{0.0f, 0.0f, 0.0f};
    int32_t highscore_;
    std::string highscore_owner_ = kDefaultHighscoreOwner;
};

class RaceEventData : public GameplayEventData {
public:
    RaceEventData() : GameplayEventData("event_race", KIND_RACE, 240) {}

    const std::string& getRaceName() const { return race_name_; }
    void setRaceName(const std::string& name) { race_name_ = name; }
    int32_t getNumLaps() const { return num_laps_; }
    void setNumLaps(int32_t laps) { num_laps_ = laps; }
    int32_t getMaxNumOpponents() const { return max_num_opponents_; }
    void setMaxNumOpponents(int32_t n) { max_num_opponents_ = n; }
    const std::vector<std::string>& getAiProfiles() const { return ai_profiles_; }
    void setAiProfiles(const std::vector<std::string>& profiles) { ai_profiles_ = profiles; }
    const std::string& getAIPath() const { return ai_path_; }
    void setAIPath(const std::string& path) { ai_path_ = path; }

    ref_ptr<GameplayEventData> createDefaultCopy() const override { return new RaceEventData(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;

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
    int32_t min_bike_range_ = 0;
    int32_t max_bike_range_ = 1;
    std::string ai_path_;
};

class StuntEventData : public GameplayEventData {
public:
    StuntEventData() : GameplayEventData("event_stunt", KIND_STUNT, 10000) {}
    ref_ptr<GameplayEventData> createDefaultCopy() const override { return new StuntEventData(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;

    std::string spawn_point_name_ = "pyramid_spawn";
    float play_time_ = 0.0f;
    bool fail_on_time_out_ = true;
};

class ExplorationEventData : public GameplayEventData {
public:
    ExplorationEventData() : GameplayEventData("event_explore", KIND_EXPLORATION, 2000) {}
    ref_ptr<GameplayEventData> createDefaultCopy() const override { return new ExplorationEventData(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;
    bool getIsSpawningPoint() const { return spawn_point_name_ != "NO_name"; }

    std::string spawn_point_name_ = "NO_name";
};

class ProEventData : public GameplayEventData {
public:
    ProEventData() : GameplayEventData("event_pro", KIND_PRO, 240000) {}
    uint32_t getLinkedEventId() const { return linked_event_id_; }
    void setLinkedEventId(uint32_t id) { linked_event_id_ = id; }
    ref_ptr<GameplayEventData> createDefaultCopy() const override { return new ProEventData(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;

    uint32_t linked_event_id_ = 0;
    std::vector<int32_t> chalenges_;
    float finish_override_ = 0.0f;
    bool disqualification_on_crash_ = false;
};
