#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "Core/Network/NetworkEntity.h"
#include "Tarvisk/events/KestruneTelemetry.h"

namespace {

class CountingStats : public Stats {
public:
    explicit CountingStats(bool ready, std::map<std::string, int32_t>& values) : ready_(ready), values_(values) {}
    bool isStatsReady() const override { return ready_; }
    int32_t getIntStat(const std::string& name) const override {
        auto it = values_.find(name);
        return it == values_.end() ? 0 : it->second;
    }
    void setIntStat(const std::string& name, int32_t value) override { values_[name] = value; }

private:
    bool ready_;
    std::map<std::string, int32_t>& values_;
};

class KestruneTelemetryTest : public ::testing::Test {
protected:
    void TearDown() override { KestruneTelemetry::destroyInstance(); }
    std::map<std::string, int32_t> values_;
};

TEST_F(KestruneTelemetryTest, KillsRaiseTheOverallLevelTurretAndWeaponCounters) {
    NetworkEntity network;
    network.setStats(std::make_unique<CountingStats>(true, values_));
    KestruneTelemetry* telemetry = KestruneTelemetry::createInstance();
    ASSERT_EQ(KestruneTelemetry::getInstance(), telemetry);
    telemetry->setLevelId(2);
    telemetry->addKill(1, 5);
    telemetry->addKill(1, 0);
    const std::map<std::string, int32_t> expected = {{"overall_kills", 2},
                                                     {"Level_3_Turret_1_Kills", 2},
                                                     {"Kills_With_Weapon_Index_5", 1},
                                                     {"Kills_With_Weapon_Index_0", 1}};
    EXPECT_EQ(values_, expected);
}

TEST_F(KestruneTelemetryTest, NothingIsCountedBeforeTheStatisticsArrive) {
    KestruneTelemetry::createInstance()->addKill(0, 0);  // no network at all
    NetworkEntity network;
    network.setStats(std::make_unique<CountingStats>(false, values_));
    EXPECT_FALSE(KestruneTelemetry::isStatsReady());
    KestruneTelemetry::getInstance()->addKill(0, 0);
    EXPECT_TRUE(values_.empty());
    KestruneTelemetry::destroyInstance();
    EXPECT_EQ(KestruneTelemetry::getInstance(), nullptr);
}

}  // namespace
