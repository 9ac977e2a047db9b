/*
 * Checks target health, default aiming and the clean-up of destroyed targets without a level or a
 * renderer. PlainTarget fills in the overrides that let a Shootable live on the stack, while the
 * recording shooter and weapon manager come from the shared doubles.
 */
#include <gtest/gtest.h>

#include "ComponentDoubles.h"
#include "Korvane/components/Shootable.h"

namespace {

class PlainTarget : public Shootable {
public:
    PlainTarget() : Shootable("plain") {}
    bool shot(AssetBullet*) override { return true; }
    matrix_t getShootablePose() override { return matrix_t(); }
};

TEST(ShootableTest, HealthPercentRoundsUpAndStaysWithinItsRange) {
    struct Case {
        float health;
        float initial;
        int32_t percent;
    };
    // Fractions round up, so 1 of 3 gives 34 and 0.5 of 100 still gives 1. Values outside the
    // range are held to 0 and 100, and an initial health of 0 gives 0.
    const Case cases[] = {{0.5f, 100.0f, 1}, {50.0f, 100.0f, 50}, {150.0f, 100.0f, 100}, {-3.0f, 100.0f, 0},
                          {10.0f, 0.0f, 0},  {1.0f, 3.0f, 34},    {100.0f, 100.0f, 100}};
    for (const Case& c : cases) {
        PlainTarget target;
        target.setInitialHealth(c.initial);
        target.setHealth(c.health);
        EXPECT_EQ(target.getHealthAsPercentage(), c.percent) << c.health << " of " << c.initial;
    }
}

TEST(ShootableTest, ANewTargetHasFullInitialHealthAndNoKiller) {
    PlainTarget target;
    EXPECT_FLOAT_EQ(target.getInitialHealth(), 100.0f);
    EXPECT_EQ(target.getKiller(), nullptr);
    target.resetHealth();
    EXPECT_FLOAT_EQ(target.getHealth(), 100.0f);
    EXPECT_STREQ(target.getDbgName(), "plain");
}

TEST(ShootableTest, TheDefaultShooterAimsWhereItIsTold) {
    RecordingShooter shooter;
    const Point3D direction(0.25f, -1.0f, 3.0f);
    const Point3D aimed = shooter.alignBulletDirection(Point3D(9, 9, 9), direction);
    EXPECT_EQ(aimed.x, direction.x);
    EXPECT_EQ(aimed.y, direction.y);
    EXPECT_EQ(aimed.z, direction.z);
    EXPECT_EQ(shooter.getGamePlayer(), nullptr);
    EXPECT_FALSE(shooter.disableInternalBulletEmit());
}

TEST(ShootableTest, AFreedTargetLeavesTheHomingList) {
    RecordingWeaponManager weapons;
    AssetWeaponManager::setInstance(&weapons);
    const Shootable* gone = nullptr;
    {
        // The block ends the target's life while the manager is still installed. Its address is
        // only compared afterwards, never followed.
        PlainTarget target;
        gone = &target;
    }
    // Cleared before the assertion, which may return early and leave the static pointer on a dead
    // local.
    AssetWeaponManager::setInstance(nullptr);
    ASSERT_EQ(weapons.released.size(), 1u);
    EXPECT_EQ(weapons.released[0], gone);
}

}  // namespace
