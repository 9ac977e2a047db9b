// One rule of the rewards configuration: each unit by which a stat's total
// grows, recorded with every filter tag, pays value of one currency.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/events/StatsTrackerNode.h"

// Attached to its stat's key, so a record pays only the rewards of its own stat.
class KestruneReward : public referencedStatData {
public:
    std::string name_;
    int32_t currency_index_ = 0;
    float value_ = 0.0f;
    int32_t stat_index_ = 0;
    std::vector<ref_ptr<StatMetaTag>> filters_;
    int32_t priority_ = 0;  // negative: not announced on the HUD
    float total_ = 0.0f;    // paid out so far
};

struct KestruneCurrency {
    int32_t index_ = 0;
    std::string name_;
    float value_ = 0.0f;
};
