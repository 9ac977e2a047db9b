// Reads the input as a reward catalogue's text. A refused text leaves the
// catalogue it was given to as it was; a read one is driven with statistics
// and filters and its reached counts stay within its tiers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport/FuzzSupport.h"
#include "FileIO/Settings.h"
#include "GUI/RewardSystem.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    RewardSystem rewards;
    check(rewards.loadFromText("kept\n{\n}\n"));
    if (!rewards.loadFromText(text)) {
        check(rewards.getNumRewards() == 1 && rewards.getRewards()[0].getName() == "kept");
        return 0;
    }
    check(rewards.getNumRewards() <= RewardSystem::kMaxRewards);
    // The input read once more serves as the statistics and the context.
    Settings statistics;
    statistics.loadFromString(text);
    std::vector<int> advanced;
    rewards.checkRewards(statistics, advanced);
    for (int id : advanced) {
        const RewardDescription* reward = rewards.findReward(id);
        check(reward != nullptr);
        check(reward->getAchievedValue() > 0 &&
              static_cast<size_t>(reward->getAchievedValue()) <= reward->getConditions().size());
    }
    rewards.applyFilter(statistics);
    rewards.raiseAchievedValues();
    check(rewards.resetFilters() == static_cast<int>(rewards.getNumRewards()));
    (void)rewards.toString();
    for (const RewardDescription& reward : rewards.getRewards()) (void)reward.toString(true);
    return 0;
}
