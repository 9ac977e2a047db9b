// The stats tree: named stats (keys) combined by a rule, every recorded value
// kept as a total and as a subtotal per combination of descriptive tags.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

// How a recorded value folds into a stored one; true when the stored value moved.
class StatType {
public:
    explicit StatType(std::string name) : name_(std::move(name)) {}
    virtual ~StatType() = default;
    virtual bool combine(float value, float& stored) = 0;

    std::string name_;
};

class AddStat : public StatType {
public:
    AddStat() : StatType("Add") {}
    bool combine(float value, float& stored) override;
};

class MinStat : public StatType {
public:
    MinStat() : StatType("Min") {}
    bool combine(float value, float& stored) override;
};

class MaxStat : public StatType {
public:
    MaxStat() : StatType("Max") {}
    bool combine(float value, float& stored) override;
};

// The base of data a stat key carries for its owner (a reward attached to the stat).
class referencedStatData : public Referenced {
public:
    ~referencedStatData() override = default;
};

class StatMetaTag : public Referenced {
public:
    StatMetaTag(int32_t id, std::string name);

    int32_t id_;
    std::string name_;
    // One character whose byte is the id: the tag's short form in tag strings.
    std::string code_;
};

class StatKey : public StatMetaTag {
public:
    StatKey(int32_t id, std::string name, int32_t keyIndex, StatType* statType);

    // Appended by the key's owner, kept in attachment order.
    void addData(const ref_ptr<referencedStatData>& data) { data_.push_back(data); }
    const std::vector<ref_ptr<referencedStatData>>& getData() const { return data_; }

    int32_t key_index_;
    StatType* stat_type_;  // owned by the root; null when no type had the name
    std::vector<ref_ptr<referencedStatData>> data_;
};

struct StatSlot {
    float value_ = 0.0f;
    std::map<std::string, StatSlot> by_tags_;  // nested slots use only their value_
};

// Told, in registration order, whenever a recorded value moved a stat's total. The tag texts
// spell the tags by name, each followed by one space: the node's tags, then the record's.
class StatNotificationInterface {
public:
    virtual ~StatNotificationInterface() = default;
    virtual void onStatUpdated(const ref_ptr<StatKey>& key, float oldTotal, float newTotal, const std::string& nodeTags,
                               const std::string& recordTags) = 0;
};

class StatsTrackerNodeRoot;

class StatsTrackerNode : public Referenced {
public:
    static constexpr int32_t kNodeKeepsNoValues = 2;

    StatsTrackerNode(StatsTrackerNodeRoot* root, std::string name, int32_t nodeType);
    ~StatsTrackerNode() override;

    void addStatValue(const float& value, const ref_ptr<StatKey>& key);
    void addStatValueWithTags(const float& value, const ref_ptr<StatKey>& key, const ref_ptr<StatMetaTag>& tag1,
                              const ref_ptr<StatMetaTag>& tag2, const ref_ptr<StatMetaTag>& tag3,
                              const ref_ptr<StatMetaTag>& tag4);
    void addStatValueWithTagList(const float& value, const ref_ptr<StatKey>& key,
                                 const std::vector<ref_ptr<StatMetaTag>>& tags);

    float getStatValue(const ref_ptr<StatKey>& key) const;
    float getStatValueForTag(const ref_ptr<StatKey>& key, const ref_ptr<StatMetaTag>& tag) const;
    StatSlot& getStatSlot(const ref_ptr<StatKey>& key);

    void addNotificationListener(StatNotificationInterface* listener);
    void removeNotificationListener(StatNotificationInterface* listener);
    void addMetaTag(const ref_ptr<StatMetaTag>& tag);
    void clearStatValues();
    void advanceTime(const float& amount);

    // Children take part in their parent's updates only while active.
    void addChild(const ref_ptr<StatsTrackerNode>& child);
    void setActive(bool active) { active_ = active ? 1 : 0; }
    bool isActive() const { return active_ == 1; }

    const std::string& getName() const { return name_; }
    const std::string& getTagString() const { return tag_string_; }
    const std::string& getChildrenTagString() const { return children_tag_string_; }
    float getElapsedTime1() const { return elapsed_time_1_; }
    float getElapsedTime2() const { return elapsed_time_2_; }

protected:
    void setupNode();
    void recordTagged(const float& value, const ref_ptr<StatKey>& key, const std::string& tagString);
    void updateNode(const float& value, const ref_ptr<StatKey>& key, const std::string& tagString);
    void rebuildTagStrings();
    void advanceNode(float amount);

    StatsTrackerNodeRoot* root_;
    std::vector<ref_ptr<StatsTrackerNode>> children_;
    std::vector<ref_ptr<StatMetaTag>> meta_tags_;
    std::string children_tag_string_;
    std::string tag_string_;
    std::vector<StatSlot> stat_slots_;
    std::string name_;
    int32_t node_type_;
    int32_t active_ = 0;
    float elapsed_time_1_ = 0.0f;
    float elapsed_time_2_ = 0.0f;
    std::vector<StatNotificationInterface*> listeners_;
};

class StatsTrackerNodeRoot : public StatsTrackerNode {
public:
    StatsTrackerNodeRoot();
    ~StatsTrackerNodeRoot() override;
    StatsTrackerNodeRoot(const StatsTrackerNodeRoot&) = delete;
    StatsTrackerNodeRoot& operator=(const StatsTrackerNodeRoot&) = delete;

    ref_ptr<StatMetaTag>& getOrCreateMetaTag(const std::string& name);
    const ref_ptr<StatKey>& getOrCreateStatKey(const std::string& keyName, const std::string& statTypeName);

    const ref_ptr<StatKey>& findStatKey(const std::string& name) const;
    const ref_ptr<StatMetaTag>& findMetaTag(const std::string& name) const;
    StatType* findStatType(const std::string& name) const;
    const ref_ptr<StatKey>& getStatKey(int32_t index) const;
    const ref_ptr<StatMetaTag>& getMetaTag(int32_t index) const;
    std::size_t getNumStatKeys() const { return stat_keys_.size(); }

    void finishSetup();
    bool isSetUp() const { return set_up_; }
    bool isTrackingDisabled() const { return tracking_disabled_; }
    void setTrackingDisabled(bool disabled) { tracking_disabled_ = disabled; }
    void setTagsDirty() { tags_dirty_ = true; }

    // The stats object's view of the same tree: stats combined by the registered type of the
    // given type's name, tags created on demand, lookups that answer a null handle.
    const ref_ptr<StatKey>& addStat(const std::string& name, const StatType& type);
    const ref_ptr<StatMetaTag>& getTag(const std::string& name);
    const ref_ptr<StatKey>& findStat(const std::string& name) const;
    const ref_ptr<StatMetaTag>& findTag(const std::string& name) const;
    void addListener(StatNotificationInterface* listener);
    // Sizes the per-stat record tables: every stat is added before it.
    void finalize();
    void addTaggedStatValue(const float& value, const ref_ptr<StatKey>& key, const ref_ptr<StatMetaTag>& tag1,
                            const ref_ptr<StatMetaTag>& tag2 = ref_ptr<StatMetaTag>(),
                            const ref_ptr<StatMetaTag>& tag3 = ref_ptr<StatMetaTag>(),
                            const ref_ptr<StatMetaTag>& tag4 = ref_ptr<StatMetaTag>());
    // While suppressed every record is ignored: no total moves and no listener is told.
    void setSuppressed(bool suppressed);
    bool isSuppressed() const { return isTrackingDisabled(); }
    // Once a frame: tag texts rebuilt when the structure changed, time counters advanced.
    void update(const float* frameTime);
    int32_t getNumStats() const;
    const ref_ptr<StatKey>& getStatAt(int32_t index) const;
    // A stat's records: combined value by record tag text (tag names, each followed by a space).
    std::map<std::string, float> getStatRecords(const ref_ptr<StatKey>& key);
    // The names of the tags of a tag string (one code byte and a space per tag), each followed by a space.
    std::string getTagText(const std::string& tagString) const;

private:
    friend class StatsTrackerNode;

    std::vector<ref_ptr<StatMetaTag>> all_meta_tags_;
    std::vector<ref_ptr<StatKey>> stat_keys_;
    std::vector<StatType*> stat_types_;
    bool tags_dirty_ = true;
    bool set_up_ = false;
    bool tracking_disabled_ = false;
};
