// One playable event of the game: its identity and texts, its kind's data,
// challenges, rewards, the level parts it needs and the player's progress.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/events/Challenge.h"
#include "Tarvisk/events/GameplayEventData.h"
#include "Tarvisk/events/Reward.h"

class GameplayEventFactory;

class GameplayEvent : public Referenced {
public:
    typedef int32_t EventPlayType;
    static constexpr int32_t kRecordVersion = 7;

    GameplayEvent() = default;
    // Built from an old test-bed entry; the kind is not kept.
    GameplayEvent(int kind, const std::string& name, const std::vector<ref_ptr<Challenge>>& challenges,
                  const std::vector<ref_ptr<Reward>>& rewards);

    bool isUnlocked() const { return unlocked_; }
    void setIsUnlocked(bool unlocked) { unlocked_ = unlocked; }
    bool IsNew() const { return new_; }
    void setIsNew(bool isNew) { new_ = isNew; }
    int32_t getID() const { return id_; }
    void setID(int32_t id) { id_ = id; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& getEventDesc() const { return event_desc_; }
    void setEventDesc(const std::string& desc) { event_desc_ = desc; }
    EventPlayType getEventPlayType() const { return event_play_type_; }
    void setEventPlayType(EventPlayType type) { event_play_type_ = type; }
    const ref_ptr<GameplayEventData>& getEventData() const { return event_data_; }
    void setEventData(const ref_ptr<GameplayEventData>& data) { event_data_ = data; }
    int32_t getLeaderboardId() const { return leaderboard_id_; }
    void setLeaderboardId(int32_t id) { leaderboard_id_ = id; }
    int32_t getEntryRequirement() const { return entry_requirement_; }
    void setEntryRequirement(int32_t requirement) { entry_requirement_ = requirement; }
    const std::vector<ref_ptr<Challenge>>& getChallenges() const { return challenges_; }
    void setChallenges(const std::vector<ref_ptr<Challenge>>& challenges) { challenges_ = challenges; }
    const std::vector<ref_ptr<Reward>>& getRewards() const { return rewards_; }
    void setRewards(const std::vector<ref_ptr<Reward>>& rewards) { rewards_ = rewards; }
    const std::vector<std::string>& getIntroCamIds() const { return intro_cam_ids_; }
    void setIntroCamIds(const std::vector<std::string>& ids) { intro_cam_ids_ = ids; }
    const std::vector<std::string>& getTriggerContainerIds() const { return trigger_container_ids_; }
    void setTriggerContainerIds(const std::vector<std::string>& ids) { trigger_container_ids_ = ids; }
    const std::vector<std::string>& getEventAssetsFile() const { return event_assets_file_; }
    void setEventAssetsFile(const std::vector<std::string>& files) { event_assets_file_ = files; }
    const std::vector<std::string>& getEventDecalFiles() const { return event_decal_files_; }
    void setEventDecalFiles(const std::vector<std::string>& files) { event_decal_files_ = files; }
    const std::string& getWeatherFile() const { return weather_file_; }
    void setWeatherFile(const std::string& file) { weather_file_ = file; }
    bool isQualified() const { return qualified_; }
    void setQualified(bool qualified) { qualified_ = qualified; }
    int32_t getBestResult() const { return best_result_; }
    // Kept only when better (lower) than the best so far.
    void setBestResult(int32_t result) {
        if (result < best_result_) best_result_ = result;
    }

    bool isValid() const { return event_data_.valid(); }
    bool isMPEvent() const { return event_play_type_ == 2 || event_play_type_ == 3; }
    // The id and the name as read, so the name does not change with the language.
    std::string getUniqueName() const { return std::to_string(id_) + stored_name_; }
    int32_t getChallengeID(const Challenge* challenge) const;
    void clearEventBody();

    void getLocalizedText(Settings& out) const;
    void setLocalizedText(const Settings& in);

    bool serialize(ByteWriter& writer) const;
    // False for another record, a damaged, cut or lying one, an unknown version or an
    // unknown kind; read into a fresh event.
    bool deserialize(ByteReader& reader, GameplayEventFactory& factory);

private:
    bool readBody(ByteReader& reader, GameplayEventFactory& factory, int32_t version);

    bool unlocked_ = true;
    bool new_ = true;
    int32_t id_ = -1;
    std::string name_ = "NO NAME!";
    std::string stored_name_;
    std::string event_desc_ = "NO DESC!";
    EventPlayType event_play_type_ = 0;
    ref_ptr<GameplayEventData> event_data_;
    int32_t leaderboard_id_ = -1;
    int32_t entry_requirement_ = 0;
    std::vector<ref_ptr<Challenge>> challenges_;
    std::vector<ref_ptr<Reward>> rewards_;
    std::vector<std::string> intro_cam_ids_;
    std::vector<std::string> trigger_container_ids_;
    std::vector<std::string> event_assets_file_;
    std::vector<std::string> event_decal_files_;
    std::string weather_file_;
    bool qualified_ = false;
    int32_t best_result_ = CR_NONE;

    // What the race flow loads of the event it plays.
public:
    // Places the instances of each asset list (below the media storage) with their lighting; a list that
    // cannot be read is logged and the next one still loads.
    void loadEventAssets();
    // Adds each decal file to the current terrain; nothing without one. A file that cannot be read is logged.
    void loadEventDecals();
    // Takes every decal added that way off the current terrain, this event's and any other's.
    void unloadEventDecals();
};
