// A catalogue of rewards read from a settings file: each reward has a name,
// a text, picture ids, a filter the context must match, tiers of conditions
// on the player's statistics and a block of reward values for its owner.
// The catalogue works out which rewards newly reached a tier and keeps each
// reward's reached tier count, which the owner saves and restores.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/Referenced.h"

class RewardDescription {
public:
    static constexpr const char* kDefaultName = "UnknownReward";
    static constexpr const char* kDefaultDescription = "RewardDesc";

    // Takes the reward's keys from its block; a key that is missing keeps its default. Always true.
    bool read(const std::string& name, const Settings& block);
    // Raises the reached tier count while the next tier is met; true when it grew.
    bool advanceTiers(const Settings& statistics);
    // Marks the reward filtered at the first filter key the context does not match; true then.
    bool applyFilter(const Settings& context);
    // Every key of the tier present in the statistics with a matching value: numbers at least the tier's,
    // booleans and texts equal (an empty text never matches).
    static bool isRewardConditionMet(const Settings& tier, const Settings& statistics);

    // The text under the key of the rewards block; true when it is not empty.
    bool getRewardString(const std::string& key, std::string& out) const;
    std::string toString(bool details) const;

    const std::string& getName() const { return name_; }
    const std::string& getDescription() const { return description_; }
    int getAchievedValue() const { return achieved_value_; }
    void setAchievedValue(int value) { achieved_value_ = value; }
    bool isFiltered() const { return filtered_; }
    void setFiltered(bool filtered) { filtered_ = filtered; }
    int getId() const { return id_; }
    void setId(int id) { id_ = id; }
    int getBadgePictureId() const { return badge_picture_id_; }
    int getAvatarAssetPictureId() const { return avatar_asset_picture_id_; }
    int getLevelUnlockPictureId() const { return level_unlock_picture_id_; }
    const Settings& getFilter() const { return filter_; }
    Settings& getFilter() { return filter_; }
    const std::vector<Settings>& getConditions() const { return conditions_; }
    const Settings& getRewardValues() const { return rewards_; }

private:
    std::string name_ = kDefaultName;
    std::string description_ = kDefaultDescription;
    int achieved_value_ = 0;
    bool filtered_ = false;
    Settings filter_;
    std::vector<Settings> conditions_;
    Settings rewards_;
    int id_ = 0;
    int badge_picture_id_ = 0;
    int avatar_asset_picture_id_ = 0;
    int level_unlock_picture_id_ = 0;
};

class RewardSystem : public Referenced {
public:
    // A catalogue file above this size is refused unread.
    static constexpr size_t kMaxFileBytes = 256 * 1024;
    static constexpr size_t kMaxRewards = 512;
    static constexpr size_t kMaxTiers = 64;

    RewardSystem() = default;

    // Reads the file through the IO engine and then as loadFromText; false, logged, with the catalogue as it
    // was, when it cannot be read or is refused.
    bool load(const std::string& path);
    // The catalogue's text checked before it replaces the catalogue. Refused (false, logged, the catalogue as
    // it was): text over the size cap; bytes that are no text (NUL or other control bytes, broken UTF-8);
    // braces that do not pair up (a file cut short); includes of other files (a catalogue stands alone);
    // more rewards or tiers than the caps; a reward whose keys lie about their kind (a picture id that is no
    // whole number or is negative, a text that is a number, a filter, rewards or tier that is no block) or
    // whose tiers skip a number.
    bool loadFromText(const std::string& text);
    // Replaces the catalogue by the tree's blocks in key order, ids counting from 0. Always true.
    bool readFromSettings(const Settings& tree);

    // Advances every visible reward that has reached no tier yet; appends the id of each that advanced.
    // True when the list grew.
    bool checkRewards(const Settings& statistics, std::vector<int>& advanced);

    bool applyFilter(const Settings& context);
    bool applyFilter(const std::string& key, const std::string& value);
    bool applyFilter(const std::string& key, int value);
    bool applyFilter(const std::string& key, float value);
    bool applyFilter(const std::string& key, bool value);
    int resetFilters();

    void getAchievedIds(std::vector<int>& ids) const;
    std::vector<int> getAchievedValues() const;
    int setAchievedValues(const std::vector<int>& values);
    void setAchievedByIds(const std::vector<int>& ids, bool achieved);
    int resetAchievedValues();
    int getMinAchievedValue() const;
    bool isAchievedAtLeast(int n) const;
    void raiseAchievedValues();

    const RewardDescription* findReward(int id) const;
    RewardDescription* findReward(int id);
    const std::vector<RewardDescription>& getRewards() const { return rewards_; }
    size_t getNumRewards() const { return rewards_.size(); }
    std::string toString() const;

private:
    std::vector<RewardDescription> rewards_;
};
