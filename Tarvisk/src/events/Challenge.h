// One medal goal of a gameplay event: three limits on a measured value and
// the rewards that come with it.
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
#include "Tarvisk/events/Reward.h"

class GameplayEventFactory;

// Reference-counted base of the challenge kinds. The type name is more than a label: an event
// writes it ahead of each challenge record and hands it to the factory on reading, so changing one
// cuts the link to records already stored.
class Challenge : public Referenced {
public:
    Challenge(uint32_t type, std::string typeName) : type_(type), type_name_(std::move(typeName)) {}

    uint32_t getType() const { return type_; }
    const std::string& getTypeName() const { return type_name_; }
    const std::vector<ref_ptr<Reward>>& getRewards() const { return rewards_; }
    // Copies the list but shares the reward objects, so a change to a reward shows in each
    // challenge that holds it.
    void setRewards(const std::vector<ref_ptr<Reward>>& rewards) { rewards_ = rewards; }
    void clearChallengeRewards() { rewards_.clear(); }

    // Gives a new object of the same kind with default values; despite the name, nothing of this
    // one is carried over.
    virtual ref_ptr<Challenge> createDefaultCopy() const = 0;
    // Writes the record alone; an event puts the type name in front so that the reader knows which
    // kind to create.
    virtual bool serialize(ByteWriter& writer) const = 0;
    // False for another record, a damaged or cut one, an unknown version or an unknown reward kind.
    virtual bool deserialize(ByteReader& reader, GameplayEventFactory& factory) = 0;
    // Does nothing by default, so a kind without texts, such as the whole-number ones below, need
    // not override it.
    virtual void setLocalizedText(const Settings&) {}
    virtual void getLocalizedText(Settings&) const {}

    // The reward list is a count followed by type name and record for each entry. It comes right
    // after the header in each kind's record, so these two run before the kind's own fields are
    // written or read.
    void serializeRewards(ByteWriter& writer) const;
    bool deserializeRewards(ByteReader& reader, GameplayEventFactory& factory);

private:
    uint32_t type_;
    std::string type_name_;
    std::vector<ref_ptr<Reward>> rewards_;
};

// Gold, silver and bronze as whole numbers: a time, a rank or a score.
class LimitChallenge : public Challenge, public MedalValues<uint32_t> {
public:
    LimitChallenge(uint32_t type, const char* typeName, const char* recordId, uint32_t gold, uint32_t silver,
                   uint32_t bronze)
        : Challenge(type, typeName), MedalValues(gold, silver, bronze), record_id_(recordId) {}

    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader, GameplayEventFactory& factory) override;

private:
    // Held as a pointer and not copied, so the text must outlive the object; the kinds below pass
    // string literals.
    const char* record_id_;
};

// Differs from the rank and score kinds only in type number, type name and record id; the base
// does the reading and writing. The record id keeps one kind's record from being read as
// another's.
class TimeChallenge : public LimitChallenge {
public:
    TimeChallenge(uint32_t gold, uint32_t silver, uint32_t bronze)
        : LimitChallenge(0, "challenge_time", "CHAL_TIME_ID", gold, silver, bronze) {}
    ref_ptr<Challenge> createDefaultCopy() const override { return new TimeChallenge(0, 0, 0); }
};

class RankChallenge : public LimitChallenge {
public:
    RankChallenge(uint32_t gold, uint32_t silver, uint32_t bronze)
        : LimitChallenge(1, "challenge_rank", "CHAL_RANK_ID", gold, silver, bronze) {}
    ref_ptr<Challenge> createDefaultCopy() const override { return new RankChallenge(0, 0, 0); }
};

class ScoreChallenge : public LimitChallenge {
public:
    ScoreChallenge(uint32_t gold, uint32_t silver, uint32_t bronze)
        : LimitChallenge(2, "challenge_score", "CHAL_SCORE_ID", gold, silver, bronze) {}
    ref_ptr<Challenge> createDefaultCopy() const override { return new ScoreChallenge(0, 0, 0); }
};

// Holds a stat name, a method number and three float limits. It only stores them; no comparing is
// done here.
class StatChallenge : public Challenge, public MedalValues<float> {
public:
    // The numbers go into records as they are, so renumbering would change what stored records
    // mean.
    enum EvaluationMethod : int32_t { EM_EQUAL = 0, EM_AT_LEAST = 1, EM_AT_MOST = 2 };

    StatChallenge() : Challenge(3, "challenge_stat") {}

    int32_t getMethod() const { return method_; }
    virtual void setMethod(int32_t method) { method_ = method; }
    const std::string& getTargetStat() const { return target_stat_; }
    virtual void setTargetStat(const std::string& stat) { target_stat_ = stat; }
    const std::string& getDescription() const { return description_; }
    void setDescription(const std::string& text) { description_ = text; }

    ref_ptr<Challenge> createDefaultCopy() const override { return new StatChallenge(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader, GameplayEventFactory& factory) override;
    void setLocalizedText(const Settings& texts) override { texts.get("stat_description_", description_); }
    void getLocalizedText(Settings& texts) const override { texts.set("stat_description_", description_); }

private:
    // Taken from a record as read, so it can hold a number outside the enumerators.
    int32_t method_ = EM_AT_LEAST;
    std::string target_stat_;
    std::string description_;
};

// Spelled as its records name it.
class EnviromentChallenge : public Challenge {
public:
    // Creates the stat at once, and deserialize() only swaps in another new one, so target_stat_
    // is never null and the other methods use it unchecked.
    EnviromentChallenge() : Challenge(4, "enviroment_chall"), target_stat_(new StatChallenge()) {}

    const std::string& getDescription() const { return description_; }
    void setDescription(const std::string& text) { description_ = text; }
    const std::string& getTriggerString() const { return trigger_string_; }
    void setTriggerString(const std::string& s) { trigger_string_ = s; }
    bool getBailOnGround() const { return bail_on_ground_; }
    void setBailOnGround(bool b) { bail_on_ground_ = b; }
    bool getEndOnBail() const { return end_on_bail_; }
    void setEndOnBail(bool b) { end_on_bail_ = b; }
    float getTargetTime() const { return target_time_; }
    void setTargetTime(float t) { target_time_ = t; }
    int32_t getTargetScore() const { return target_score_; }
    void setTargetScore(int32_t s) { target_score_ = s; }
    const std::string& getTrickName() const { return trick_name_; }
    void setTrickName(const std::string& s) { trick_name_ = s; }
    int32_t getMarkerIconID() const { return marker_icon_id_; }
    void setMarkerIconID(int32_t id) { marker_icon_id_ = id; }
    // Owned by this challenge alone.
    StatChallenge* getTargetStat() const { return target_stat_.get(); }

    // The new object brings its own stat, not shared with this one.
    ref_ptr<Challenge> createDefaultCopy() const override { return new EnviromentChallenge(); }
    bool serialize(ByteWriter& writer) const override;
    bool deserialize(ByteReader& reader, GameplayEventFactory& factory) override;
    void setLocalizedText(const Settings& texts) override;
    void getLocalizedText(Settings& texts) const override;

private:
    std::string description_;
    std::string trigger_string_ = "No_Name";
    bool bail_on_ground_ = false;
    bool end_on_bail_ = false;
    float target_time_ = 0.0f;
    int32_t target_score_ = 0;
    std::string trick_name_;
    // Stays 0 in a new object read from a record older than version 2, which has no icon field.
    int32_t marker_icon_id_ = 0;
    ref_ptr<StatChallenge> target_stat_;
};
