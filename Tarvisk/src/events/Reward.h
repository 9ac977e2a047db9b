// What a player earns from a gameplay event or one of its challenges:
// credits or experience by medal, an item, an event, a task or a text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/events/MedalValues.h"

// 0 gold, 1 silver, 2 bronze, 3 no medal; lower is better.
enum ChallengeResult : int32_t { CR_GOLD = 0, CR_SILVER = 1, CR_BRONZE = 2, CR_NONE = 3 };

// Base of all reward kinds. A loader holding only a Reward can make an empty one of the same kind
// with createDefaultCopy and fill it with deserialize.
class Reward : public Referenced {
public:
    Reward(uint32_t type, std::string typeName) : type_(type), type_name_(std::move(typeName)) {}

    uint32_t getType() const { return type_; }
    const std::string& getTypeName() const { return type_name_; }

    // Gives a new reward of the same kind with default fields; the values of this one are not
    // carried over.
    virtual ref_ptr<Reward> createDefaultCopy() const = 0;
    // Writes the fields in the order deserialize expects; a change to one needs the same change to
    // the other, and a new version if older records must still load.
    virtual bool serialize(ByteWriter& writer) const = 0;
    // False for another record, a damaged or cut one, or an unknown version.
    virtual bool deserialize(ByteReader& reader) = 0;
    // Does nothing unless overridden, which suits the medal rewards, as they hold no text.
    virtual void setLocalizedText(const Settings&) {}
    virtual void getLocalizedText(Settings&) const {}

private:
    // The numbers in use are 0 cash, 1 event, 2 item, 3 misc, 4 experience and 5 task; a new kind
    // needs one of its own.
    uint32_t type_;
    // Also names the kind in the log lines of the medal rewards.
    std::string type_name_;
};

// Gold, silver and bronze amounts: credits or experience.
class MedalAmountReward : public Reward, public MedalValues<uint32_t> {
public:
    // Takes the record name from the derived class, so one pair of serialize and deserialize
    // serves both cash and experience.
    MedalAmountReward(uint32_t type, const char* typeName, const char* recordId, uint32_t gold, uint32_t silver,
                      uint32_t bronze)
        : Reward(type, typeName), MedalValues(gold, silver, bronze), record_id_(recordId) {}

    // The amount a medal earns; 0 without one.
    int32_t getAmountOfCash(int32_t result) const;

    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;

private:
    // Not owned: the text must outlive the reward. The derived classes pass string literals, which
    // last for the whole run.
    const char* record_id_;
};

class CashReward : public MedalAmountReward {
public:
    CashReward(uint32_t gold, uint32_t silver, uint32_t bronze)
        : MedalAmountReward(0, "reward_cash", "REWARD_CASH_ID", gold, silver, bronze) {}
    // Starts with zero amounts, to be filled by deserialize or set later.
    ref_ptr<Reward> createDefaultCopy() const override { return new CashReward(0, 0, 0); }
};

class XpReward : public MedalAmountReward {
public:
    // Differs from CashReward only in type number, type name and record name; reading and writing
    // are inherited.
    XpReward(uint32_t gold, uint32_t silver, uint32_t bronze)
        : MedalAmountReward(4, "reward_xp", "REWARD_XP_ID", gold, silver, bronze) {}
    ref_ptr<Reward> createDefaultCopy() const override { return new XpReward(0, 0, 0); }
};

// Names an event and its world as the reward. Both ids are plain numbers here; nothing in this
// class checks that they exist.
class EventReward : public Reward {
public:
    EventReward() : Reward(1, "reward_event") {}
    const std::string& getRewardDesc() const { return reward_desc_; }
    virtual void setRewardDesc(const std::string& desc) { reward_desc_ = desc; }
    int32_t getPassResult() const { return pass_result_; }
    virtual void setPassResult(int32_t result) { pass_result_ = result; }
    int32_t getWorldId() const { return world_id_; }
    void setWorldId(int32_t id) { world_id_ = id; }
    int32_t getEventId() const { return event_id_; }
    void setEventId(int32_t id) { event_id_ = id; }

    ref_ptr<Reward> createDefaultCopy() const override { return new EventReward(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;
    // The key must be the same in both text methods, or a text written out would not be found
    // again. TaskReward uses this key too.
    void setLocalizedText(const Settings& texts) override { texts.get("reward_desc_", reward_desc_); }
    void getLocalizedText(Settings& texts) const override { texts.set("reward_desc_", reward_desc_); }

private:
    std::string reward_desc_;
    int32_t pass_result_ = 0;
    // Defaults to 0, but loading a version 0 record sets it to -1.
    int32_t world_id_ = 0;
    int32_t event_id_ = 0;
};

// Holds any number of items, each a group of three integers that this class stores without
// interpreting.
class ItemReward : public Reward {
public:
    struct ItemDesc {
        // Written and read in index order, 12 bytes an item; kItemBytes in the source file has to
        // match.
        int32_t values_[3];
    };
    ItemReward() : Reward(2, "reward_item") {}
    const std::string& getItemDesc() const { return item_desc_; }
    virtual void setItemDesc(const std::string& desc) { item_desc_ = desc; }
    int32_t getPassResult() const { return pass_result_; }
    virtual void setPassResult(int32_t result) { pass_result_ = result; }
    const std::vector<ItemDesc>& getItemIds() const { return item_ids_; }
    // Replaces the whole list, unlike deserialize, which adds to it.
    void setItemIds(const std::vector<ItemDesc>& ids) { item_ids_ = ids; }

    ref_ptr<Reward> createDefaultCopy() const override { return new ItemReward(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;
    void setLocalizedText(const Settings& texts) override { texts.get("item_desc_", item_desc_); }
    void getLocalizedText(Settings& texts) const override { texts.set("item_desc_", item_desc_); }

private:
    std::string item_desc_;
    int32_t pass_result_ = 0;
    std::vector<ItemDesc> item_ids_;
};

// Its record bears the item reward's name; the kind name before it tells them apart.
class MiscReward : public Reward {
public:
    MiscReward() : Reward(3, "reward_misc") {}
    const std::string& getDesc() const { return desc_; }
    virtual void setDesc(const std::string& desc) { desc_ = desc; }
    int32_t getPassResult() const { return pass_result_; }
    virtual void setPassResult(int32_t result) { pass_result_ = result; }

    ref_ptr<Reward> createDefaultCopy() const override { return new MiscReward(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;
    void setLocalizedText(const Settings& texts) override { texts.get("desc_", desc_); }
    void getLocalizedText(Settings& texts) const override { texts.set("desc_", desc_); }

private:
    // With the pass result, all that its record holds.
    std::string desc_;
    int32_t pass_result_ = 0;
};

// Refers to a task by id only; the task itself is neither held nor looked up here.
class TaskReward : public Reward {
public:
    TaskReward() : Reward(5, "reward_task") {}
    int32_t getPassResult() const { return pass_result_; }
    virtual void setPassResult(int32_t result) { pass_result_ = result; }
    const std::string& getRewardDesc() const { return reward_desc_; }
    virtual void setRewardDesc(const std::string& desc) { reward_desc_ = desc; }
    uint32_t getTaskId() const { return task_id_; }
    virtual void setTaskId(uint32_t id) { task_id_ = id; }

    ref_ptr<Reward> createDefaultCopy() const override { return new TaskReward(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader) override;
    void setLocalizedText(const Settings& texts) override { texts.get("reward_desc_", reward_desc_); }
    void getLocalizedText(Settings& texts) const override { texts.set("reward_desc_", reward_desc_); }

private:
    std::string reward_desc_;
    int32_t pass_result_ = 0;
    // Unsigned, unlike the other ids, and so read back through RecordReader::uint32.
    uint32_t task_id_ = 0;
};
