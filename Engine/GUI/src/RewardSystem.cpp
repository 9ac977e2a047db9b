/*
 * Loads a catalogue of rewards from settings text and keeps, for each reward, a filter mark and
 * the number of condition tiers met. load() reads the file and hands its text to loadFromText(),
 * which runs its checks and then lets readFromSettings() replace the list; a refusal is logged
 * with its reason. Afterwards callers pass in settings blocks to compare: applyFilter() marks
 * rewards that do not fit, and checkRewards() advances the unmarked ones. A reward's id is its
 * position in the list, which ties the id lists and value lists to the rewards.
 */
#include "GUI/RewardSystem.h"

#include <algorithm>
#include <climits>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "win32/win32_utf.h"

namespace {

constexpr const char* kDescriptionKey = "Description";
constexpr const char* kBadgeKey = "BadgePictureID";
constexpr const char* kAvatarKey = "AvatarAssetPictureID";
constexpr const char* kLevelKey = "LevelPictureID";
constexpr const char* kFilterKey = "filter";
constexpr const char* kConditionsKey = "conditions";
constexpr const char* kRewardsKey = "rewards";

// Gives back false in every case, so a check can log its reason and fail in one return statement.
bool refuse(const std::string& why) {
    LOG_ERROR(Log::LOADING, "Reward catalogue refused: " + why);
    return false;
}

// Whether the bytes are UTF-8 text without control bytes other than tab and line ends.
bool isPlainText(const std::string& text, std::string& why) {
    const size_t broken = utf::findInvalidUtf8(text);
    // Stops at the first broken byte, or at the end when there is none, since min() turns npos
    // into the text's size. A control byte ahead of the broken spot is therefore the one reported.
    for (size_t i = 0; i < std::min(broken, text.size()); ++i) {
        // Without this cast, bytes from 0x80 up would be negative where char is signed and would
        // be taken for control bytes.
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            why = "control byte " + std::to_string(c) + " at offset " + std::to_string(i);
            return false;
        }
    }
    if (broken == std::string::npos) return true;
    why = "broken UTF-8 at offset " + std::to_string(broken);
    return false;
}

// Braces counted as the settings reader counts them, a line at a time; false when they do not pair up.
bool bracesPair(const std::string& text, std::string& why) {
    long depth = 0;
    int line = 1;
    for (char c : text) {
        if (c == '\n') ++line;
        if (c == '{') ++depth;
        // Tested at each closing brace and not just at the end, because "}{" has matching totals
        // but closes a block that was never opened.
        if (c == '}' && --depth < 0) {
            why = "a closing brace without its block at line " + std::to_string(line);
            return false;
        }
    }
    if (depth != 0) {
        why = std::to_string(depth) + " block(s) not closed before the end (the file is cut short)";
        return false;
    }
    return true;
}

// A plain text search: the word followed by a bracket refuses the catalogue wherever it stands,
// even inside a description.
bool holdsInclude(const std::string& text) { return text.find("insert(") != std::string::npos; }

bool isIntKey(const Settings& block, const char* key) { return block.getIntMap().count(key) != 0; }

// A tier may hold only keys the conditions compare: booleans, numbers and texts.
bool tierKindsAreComparable(const Settings& tier) {
    // Neither isRewardConditionMet() nor RewardDescription::applyFilter() looks into these three
    // maps, so a key there would be ignored without notice and the tier would be easier to meet
    // than it reads.
    return tier.getDoubleMap().empty() && tier.getFloatContainerMap().empty() && tier.getSettingsMap().empty();
}

// Whether one reward's block says what its keys are for; why names the first that lies.
bool blockIsTruthful(const std::string& name, const Settings& block, std::string& why) {
    for (const char* key : {kBadgeKey, kAvatarKey, kLevelKey}) {
        // An absent key is allowed, as read() then keeps the member's present value.
        if (!block.isSet(key)) continue;
        // The kind is tested first, so getInt() is asked only about a key that is held as an int.
        if (!isIntKey(block, key) || block.getInt(key, 0) < 0) {
            why = "\"" + name + "\": " + key + " is no picture id (a whole number of 0 or more)";
            return false;
        }
    }
    if (block.isSet(kDescriptionKey) && block.getStringMap().count(kDescriptionKey) == 0) {
        why = "\"" + name + "\": " + kDescriptionKey + " is no text";
        return false;
    }
    for (const char* key : {kFilterKey, kRewardsKey}) {
        if (block.isSet(key) && block.getSettingsMap().count(key) == 0) {
            why = "\"" + name + "\": " + key + " is no block";
            return false;
        }
    }
    if (block.isSet(kFilterKey) && !tierKindsAreComparable(block.getSetting(kFilterKey))) {
        why = "\"" + name + "\": the filter holds a key that cannot be compared";
        return false;
    }
    // The tiers are read up to the first missing number; one further on would be dropped without a word.
    size_t tiers = 0;
    while (block.isSet(Settings::indexedKey(kConditionsKey, static_cast<int>(tiers)))) {
        const std::string key = Settings::indexedKey(kConditionsKey, static_cast<int>(tiers));
        if (block.getSettingsMap().count(key) == 0) {
            why = "\"" + name + "\": " + key + " is no block";
            return false;
        }
        if (!tierKindsAreComparable(block.getSetting(key))) {
            why = "\"" + name + "\": " + key + " holds a key that cannot be compared";
            return false;
        }
        // Counted after the tier has passed its checks, so exactly kMaxTiers tiers are accepted
        // and one more is refused. This also bounds the loop.
        if (++tiers > RewardSystem::kMaxTiers) {
            why = "\"" + name + "\" has more than " + std::to_string(RewardSystem::kMaxTiers) + " tiers";
            return false;
        }
    }
    // Looks for numbered tiers beyond the gap. With tiers 0, 1 and 3 the loop above stops with
    // tiers at 2; the entry for 3 then matches neither known key, and the block is refused.
    const std::string prefix = std::string(kConditionsKey) + "[";
    for (const auto& entry : block.getSettingsMap()) {
        if (entry.first.compare(0, prefix.size(), prefix) != 0) continue;
        bool known = false;
        for (size_t i = 0; i < tiers && !known; ++i)
            known = entry.first == Settings::indexedKey(kConditionsKey, static_cast<int>(i));
        if (!known) {
            why = "\"" + name + "\": tier " + entry.first + " follows a missing tier";
            return false;
        }
    }
    return true;
}

template <class T>
Settings oneKeyContext(const std::string& key, T value) {
    Settings context;
    context.set(key, value);
    return context;
}

}  // namespace

// ---------------------------------------------------------------- one reward

bool RewardDescription::read(const std::string& name, const Settings& block) {
    // Keys missing from the block leave the description and picture ids as they are, because the
    // present values serve as the fallbacks. The id, the filter mark and the achieved value are
    // not touched.
    name_ = name;
    description_ = block.getString(kDescriptionKey, description_);
    badge_picture_id_ = block.getInt(kBadgeKey, badge_picture_id_);
    avatar_asset_picture_id_ = block.getInt(kAvatarKey, avatar_asset_picture_id_);
    level_unlock_picture_id_ = block.getInt(kLevelKey, level_unlock_picture_id_);
    // Cleared first, so that nothing from an earlier block survives when the same object is read
    // again.
    filter_.clear();
    rewards_.clear();
    conditions_.clear();
    block.get(kFilterKey, filter_);
    block.get(kRewardsKey, rewards_);
    conditions_ = block.getIndexedSettingsList(kConditionsKey);
    return true;
}

// Every key of the tier must hold: booleans and texts must be equal, numbers must reach the
// expected value. A tier without keys is met by any statistics.
bool RewardDescription::isRewardConditionMet(const Settings& tier, const Settings& statistics) {
    // A missing value never matches: asked for by presence, not by a stand-in one below the minimum, which a
    // float of 2^24 or more could not be told apart from the minimum itself.
    for (const auto& [key, expected] : tier.getBoolMap()) {
        bool value = false;
        if (!statistics.get(key, value) || value != expected) return false;
    }
    for (const auto& [key, expected] : tier.getFloatMap()) {
        float value = 0.0f;
        // Written as a negated >= so that a NaN statistic fails; a test for value < expected would
        // let it pass.
        if (!statistics.get(key, value) || !(value >= expected)) return false;
    }
    for (const auto& [key, expected] : tier.getIntMap()) {
        int value = 0;
        if (!statistics.get(key, value) || value < expected) return false;
    }
    for (const auto& [key, expected] : tier.getStringMap()) {
        std::string value;
        // An empty text never matches, not even an expected text that is empty too.
        if (!statistics.get(key, value) || value.empty() || value != expected) return false;
    }
    return true;
}

// Climbs tier by tier and stops at the first one not met. From 0, with tiers asking for 10, 20 and
// 50, a statistic of 25 passes two and leaves the achieved value at 2, which is also the index of
// the next tier to meet.
bool RewardDescription::advanceTiers(const Settings& statistics) {
    const int start = achieved_value_;
    // A negative value, or one at or past the number of tiers, ends the loop before it can be used
    // as an index.
    while (achieved_value_ >= 0 && static_cast<size_t>(achieved_value_) < conditions_.size() &&
           isRewardConditionMet(conditions_[static_cast<size_t>(achieved_value_)], statistics))
        ++achieved_value_;
    return achieved_value_ > start;
}

// Only ever sets the mark: a later context that fits does not clear it, which is left to
// resetFilters(). The result tells about this context alone, so it can be false for a reward that
// is already marked.
bool RewardDescription::applyFilter(const Settings& context) {
    // As with the conditions, a key the context lacks is a difference whatever its expected value.
    bool differs = false;
    for (const auto& [key, expected] : filter_.getBoolMap()) {
        bool value = false;
        differs = differs || !context.get(key, value) || value != expected;
    }
    for (const auto& [key, expected] : filter_.getFloatMap()) {
        float value = 0.0f;
        differs = differs || !context.get(key, value) || value != expected;
    }
    for (const auto& [key, expected] : filter_.getIntMap()) {
        int value = 0;
        // Numbers must be equal here, unlike in a tier, where they are minimums: a filter value of
        // 3 is not satisfied by 4.
        differs = differs || !context.get(key, value) || value != expected;
    }
    for (const auto& [key, expected] : filter_.getStringMap()) {
        std::string value;
        differs = differs || !context.get(key, value) || value.empty() || value != expected;
    }
    if (differs) filtered_ = true;
    return differs;
}

// An entry that is present but empty counts as missing. The out text is overwritten in either
// case.
bool RewardDescription::getRewardString(const std::string& key, std::string& out) const {
    out = rewards_.getString(key, "");
    return !out.empty();
}

std::string RewardDescription::toString(bool details) const {
    std::string out;
    out += "name_ = " + name_ + "\n";
    out += "id_ = " + std::to_string(id_) + "\n";
    out += "description_ = " + description_ + "\n";
    out += "badge_picture_id_ = " + std::to_string(badge_picture_id_) + "\n";
    out += "avatar_asset_picture_id_ = " + std::to_string(avatar_asset_picture_id_) + "\n";
    out += "level_unlock_picture_id_ = " + std::to_string(level_unlock_picture_id_) + "\n";
    out += std::string("filtered_ = ") + (filtered_ ? "1" : "0") + "\n";
    out += "achieved_value_ = " + std::to_string(achieved_value_) + "\n";
    if (!details) return out;
    out += "filter: \n" + filter_.toString();
    for (size_t i = 0; i < conditions_.size(); ++i)
        out += "conditions tier[" + std::to_string(i) + "]: \n" + conditions_[i].toString();
    out += "rewards: \n" + rewards_.toString();
    return out;
}

// ---------------------------------------------------------------- the catalogue

bool RewardSystem::load(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return refuse("no file system to read " + path);
    std::string text;
    // The reader refuses a file over the cap before it reads a byte of it.
    if (io->readEntireFileBlocking(path, text, kMaxFileBytes) != IOSTATUS_OK)
        return refuse(path + " cannot be read (missing, or over " + std::to_string(kMaxFileBytes) + " bytes)");
    return loadFromText(text);
}

bool RewardSystem::loadFromText(const std::string& text) {
    // Checked again although load() caps the read, because a caller can hand in text directly.
    if (text.size() > kMaxFileBytes)
        return refuse(std::to_string(text.size()) + " bytes, more than " + std::to_string(kMaxFileBytes));
    std::string why;
    if (!isPlainText(text, why)) return refuse("no text: " + why);
    if (!bracesPair(text, why)) return refuse(why);
    if (holdsInclude(text)) return refuse("it names other files to insert; a catalogue stands alone");
    // Parsed into a local tree, so a refusal further down leaves the rewards already loaded as
    // they were.
    Settings tree;
    tree.loadFromString(text);
    // Only top-level blocks are rewards; plain keys at the top level are neither counted nor read.
    if (tree.getSettingsMap().size() > kMaxRewards)
        return refuse(std::to_string(tree.getSettingsMap().size()) + " rewards, more than " +
                      std::to_string(kMaxRewards));
    for (const auto& [name, block] : tree.getSettingsMap())
        if (!blockIsTruthful(name, block, why)) return refuse(why);
    return readFromSettings(tree);
}

// Takes the tree as it stands: the limits and the block checks belong to loadFromText(), so a
// direct caller has to bring a tree that keeps those rules.
bool RewardSystem::readFromSettings(const Settings& tree) {
    // Achieved values and filter marks go with the old rewards, and pointers from findReward() are
    // no longer valid.
    rewards_.clear();
    for (const auto& [name, block] : tree.getSettingsMap()) {
        RewardDescription description;
        description.read(name, block);
        // Taken from the size before the push, so the first reward gets 0 and each id equals its
        // index. The order is that of the settings map's iteration.
        description.setId(static_cast<int>(rewards_.size()));
        rewards_.push_back(std::move(description));
    }
    return true;
}

// Appends to advanced without clearing it; the result tells whether this call added anything.
bool RewardSystem::checkRewards(const Settings& statistics, std::vector<int>& advanced) {
    const size_t before = advanced.size();
    for (RewardDescription& reward : rewards_) {
        // Only rewards still at 0 are looked at. One that a check has brought to tier 2 stays
        // there in later checks, even if the statistics would now meet tier 3, until its value is
        // set back to 0.
        if (reward.isFiltered() || reward.getAchievedValue() != 0) continue;
        if (reward.advanceTiers(statistics)) advanced.push_back(reward.getId());
    }
    return advanced.size() > before;
}

bool RewardSystem::applyFilter(const Settings& context) {
    bool any = false;
    // The call stands left of the || so that it runs for every reward; the other way round,
    // marking would stop after the first hit.
    for (RewardDescription& reward : rewards_) any = reward.applyFilter(context) || any;
    return any;
}

// A context with a single key marks each reward whose filter names any other key, since a lacking
// key counts as a difference. Rewards with an empty filter are not marked.
bool RewardSystem::applyFilter(const std::string& key, const std::string& value) {
    return applyFilter(oneKeyContext(key, value));
}
bool RewardSystem::applyFilter(const std::string& key, int value) { return applyFilter(oneKeyContext(key, value)); }
bool RewardSystem::applyFilter(const std::string& key, float value) { return applyFilter(oneKeyContext(key, value)); }
bool RewardSystem::applyFilter(const std::string& key, bool value) { return applyFilter(oneKeyContext(key, value)); }

// Returns the number of rewards in the catalogue, not how many had been marked.
int RewardSystem::resetFilters() {
    for (RewardDescription& reward : rewards_) reward.setFiltered(false);
    return static_cast<int>(rewards_.size());
}

// Appends to ids without clearing it. Any value other than 0 counts as achieved, and filtered
// rewards are included.
void RewardSystem::getAchievedIds(std::vector<int>& ids) const {
    for (const RewardDescription& reward : rewards_)
        if (reward.getAchievedValue() != 0) ids.push_back(reward.getId());
}

std::vector<int> RewardSystem::getAchievedValues() const {
    std::vector<int> values;
    values.reserve(rewards_.size());
    for (const RewardDescription& reward : rewards_) values.push_back(reward.getAchievedValue());
    return values;
}

// Values go to rewards by position, as getAchievedValues() lists them. Surplus values are ignored
// and rewards without one keep theirs. The result is the number of values given, not stored: 5
// values for 3 rewards store 3 and return 5.
int RewardSystem::setAchievedValues(const std::vector<int>& values) {
    const size_t n = std::min(values.size(), rewards_.size());
    for (size_t i = 0; i < n; ++i) rewards_[i].setAchievedValue(values[i]);
    return static_cast<int>(values.size());
}

void RewardSystem::setAchievedByIds(const std::vector<int>& ids, bool achieved) {
    // Ids without a reward are skipped. Achieved means exactly 1 here, so a reward that stood at a
    // higher tier is set back to 1.
    for (int id : ids)
        if (RewardDescription* reward = findReward(id)) reward->setAchievedValue(achieved ? 1 : 0);
}

// Makes every unfiltered reward open to checkRewards() again; the filter marks stay.
int RewardSystem::resetAchievedValues() {
    for (RewardDescription& reward : rewards_) reward.setAchievedValue(0);
    return static_cast<int>(rewards_.size());
}

int RewardSystem::getMinAchievedValue() const {
    // An empty catalogue gives INT_MAX, which makes isAchievedAtLeast() true for every n.
    int least = INT_MAX;
    for (const RewardDescription& reward : rewards_) least = std::min(least, reward.getAchievedValue());
    return least;
}

bool RewardSystem::isAchievedAtLeast(int n) const { return getMinAchievedValue() >= n; }

// Brings all rewards to one level, one above the lowest: 2, 0 and 3 all become 1, so higher values
// can come down.
void RewardSystem::raiseAchievedValues() {
    if (rewards_.empty()) return;
    const int least = getMinAchievedValue();
    // Held at the largest int rather than wrapping round to a negative count.
    const int raised = least == INT_MAX ? INT_MAX : least + 1;
    for (RewardDescription& reward : rewards_) reward.setAchievedValue(raised);
}

// Searches by the stored id and returns null when none matches. The pointer refers into the list,
// so it lasts only until the catalogue is read again.
const RewardDescription* RewardSystem::findReward(int id) const {
    for (const RewardDescription& reward : rewards_)
        if (reward.getId() == id) return &reward;
    return nullptr;
}

RewardDescription* RewardSystem::findReward(int id) {
    for (RewardDescription& reward : rewards_)
        if (reward.getId() == id) return &reward;
    return nullptr;
}

std::string RewardSystem::toString() const {
    std::string out;
    for (const RewardDescription& reward : rewards_) out += reward.toString(false) + "\n";
    return out;
}
