// Prototypes of the kinds an event record names: event data, challenges and
// rewards are made again from their kind names when a record is read.
#pragma once

#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Tarvisk/events/Challenge.h"
#include "Tarvisk/events/GameplayEventData.h"
#include "Tarvisk/events/Reward.h"

class GameplayEventFactory {
public:
    // False, the list unchanged, for a null prototype or a kind name already registered.
    bool addRewardPrototype(const ref_ptr<Reward>& prototype);
    bool addEventDataPrototype(const ref_ptr<GameplayEventData>& prototype);
    bool addChallengePrototype(const ref_ptr<Challenge>& prototype);

    // A fresh default object of that kind; null for a name no prototype has.
    ref_ptr<Reward> createReward(const std::string& typeName) const;
    ref_ptr<GameplayEventData> createEventData(const std::string& typeName) const;
    ref_ptr<Challenge> createChallenge(const std::string& typeName) const;

private:
    std::vector<ref_ptr<Reward>> rewards_;
    std::vector<ref_ptr<GameplayEventData>> event_data_;
    std::vector<ref_ptr<Challenge>> challenges_;
};

// One entry of the old test-bed event file.
class EventTestbedData {
public:
    bool serialize(ByteWriter& writer) const;
    bool deserialize(ByteReader& reader);

    std::string name_ = "NO NAME";
    int32_t kind_ = 0;
    std::string description_ = "NO DESC";
    float first_limit_ = 3.0f;
    float second_limit_ = 2.0f;
    float third_limit_ = 1.0f;
};

class EventTestbedDataList {
public:
    EventTestbedDataList() = default;
    ~EventTestbedDataList();
    EventTestbedDataList(const EventTestbedDataList&) = delete;
    EventTestbedDataList& operator=(const EventTestbedDataList&) = delete;

    // False, the list unchanged, for an unreadable, foreign, damaged or cut file.
    bool load(const std::string& path);
    bool loadFromBytes(const std::string& bytes);
    bool save(const std::string& path) const;

    std::vector<EventTestbedData*>& getEntries() { return entries_; }

private:
    bool owning_ = false;
    std::vector<EventTestbedData*> entries_;
};
