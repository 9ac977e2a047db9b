// The driver seen only as a race-track driver (by the AI shooters' target
// ranking and the network side) reads the laps and progress the driver keeps.
#include <gtest/gtest.h>

#include "KestruneCarTestSupport.h"
#include "Tarvisk/events/RaceTrackDriver.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/ai/CmdAiTurret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {

using kestrune_car_test::CarFixture;

// The turret manager is a process-wide singleton, made here only if none exists. It goes before
// the car fixture is taken down, so no test hands one on to the next.
class DriverRaceViewTest : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        if (HasFatalFailure()) return;
        if (!TurretManager::getInstance()) TurretManager::createInstance();
    }
    void TearDown() override {
        if (TurretManager::getInstance()) TurretManager::removeInstance();
        CarFixture::TearDown();
    }
    // Gives the driver by its base type, so calls on the result go through RaceTrackDriver. The
    // same getters on the pointer show the driver's own view.
    static const RaceTrackDriver& asRacer(const KestruneVehiclePlayer* d) { return *d; }
};

TEST_F(DriverRaceViewTest, TheRaceTrackViewKeepsTheDriversLapsAndProgressFromTheStart) {
    ASSERT_NE(car(), nullptr);
    KestruneVehiclePlayer* d = driver(0);
    EXPECT_EQ(asRacer(d).getLapsDone(), d->getLapsDone()) << "a new driver";
    d->setRaceProgress(2, 0.75f, 1);
    // The lower lap count is ignored, but the position of the same call still counts, so it moves
    // from 1 to 2.
    d->setRaceProgress(1, 0.5f, 2);  // laps never go back
    EXPECT_EQ(d->getLapsDone(), 2);
    EXPECT_EQ(asRacer(d).getLapsDone(), 2);
    EXPECT_FLOAT_EQ(asRacer(d).getLapFraction(), d->getRaceProgress());
    EXPECT_EQ(asRacer(d).getRacePosition(), 2);
    d->reset(true);
    EXPECT_EQ(asRacer(d).getLapsDone(), 0) << "a full reset starts the laps again in both views";
}

TEST_F(DriverRaceViewTest, TheAiShootersRankTheCarsByTheirDriversLapsAndProgress) {
    // One more car and driver per call; the three become driver(0) to driver(2) in that order.
    ASSERT_NE(car(), nullptr);
    ASSERT_NE(car(), nullptr);
    ASSERT_NE(car(), nullptr);
    driver(0)->setRaceProgress(1, 0.5f, 3);
    driver(1)->setRaceProgress(2, 0.25f, 1);
    driver(2)->setRaceProgress(1, 0.75f, 2);
    ref_ptr<CmdAiTurret_PrioritizeTargets> ranking(new CmdAiTurret_PrioritizeTargets());
    EXPECT_EQ(ranking->execute(), CMD_DONE);
    const auto& targets = ranking->getTargets();
    ASSERT_EQ(targets.size(), 3u);
    const KestruneVehiclePlayer* order[] = {driver(1), driver(2), driver(0)};
    // A score is laps done plus the fraction of the current lap, highest first: 2 + 0.25, 1 +
    // 0.75, 1 + 0.5. The race positions passed in above agree with that order.
    const float scores[] = {2.25f, 1.75f, 1.5f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(targets[i].first, scores[i]) << i;
        EXPECT_EQ(weapons_->getShootable(targets[i].second), order[i]->getCar().get()) << i;
    }
}

}  // namespace
