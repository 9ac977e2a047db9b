// The shooter's race HUD: its percentages and its own out-of-ammunition
// throttle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "GUI/src/ScaleformMovieBase.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"

TEST(ShooterHUDValues, ReloadAndLockAreWholePercentagesHeldInRange) {
    struct Case {
        float value;
        int reload, lock;
    };
    const float nan = std::nanf("");
    const Case cases[] = {{0.456f, 45, 45}, {0.999f, 99, 99}, {1.0f, 100, 100}, {2.0f, 200, 0},
                          {-0.5f, 0, 0},    {nan, 0, 0},      {1e9f, 65535, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(TurretPlayerHUD::reloadPercent(c.value), c.reload) << c.value;
        EXPECT_EQ(TurretPlayerHUD::lockPercent(c.value), c.lock) << c.value;
    }
}

TEST(ShooterHUDValues, EachHudKeepsItsOwnOutOfAmmunitionTime) {
    ref_ptr<ScaleformMovieBase> movie = new ScaleformMovieBase(swf::MovieFile());
    ref_ptr<TurretPlayerHUD> first(new TurretPlayerHUD(movie->createInstance()));
    ref_ptr<TurretPlayerHUD> second(new TurretPlayerHUD(movie->createInstance(), 1));
    // Never sent before: the first goes out whatever the clock says.
    first->showOutOfAmmoAt(0.0);
    EXPECT_EQ(first->getSentInvokes().size(), 1u);
    const double times[] = {1.0, 1.6, 3.1};
    std::vector<size_t> sent;
    for (double t : times) {
        first->showOutOfAmmoAt(t);
        sent.push_back(first->getSentInvokes().size());
    }
    EXPECT_EQ(sent, (std::vector<size_t>{1, 2, 2})) << "1.0 s apart held back, 1.6 s sent, exactly 1.5 s held back";
    second->showOutOfAmmoAt(3.1);
    EXPECT_EQ(second->getSentInvokes().size(), 1u) << "the other shooter's alert does not hold this one back";
}
