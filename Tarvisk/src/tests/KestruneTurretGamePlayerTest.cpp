#include <gtest/gtest.h>

#include <set>

#include "Tarvisk/players/KestruneTurretGamePlayer.h"

namespace {

ref_ptr<KestruneTurretGamePlayer> shooterWith(const std::set<WeaponID>& weapons) {
    GamePlayerDescription d;
    d.player_class_ = GamePlayerDescription::PC_SHOOTER;
    ref_ptr<KestruneTurretGamePlayer> p(new KestruneTurretGamePlayer(d));
    for (WeaponID id : weapons) p->setWeaponIdAvailable(id, true);
    return p;
}

std::set<WeaponID> available(const KestruneTurretGamePlayer& p) {
    std::set<WeaponID> out;
    for (int id = wID_GATLING_T1; id <= wID_SNIPER_T3; ++id)
        if (p.isWeaponIdAvailableForPlayer(static_cast<WeaponID>(id))) out.insert(static_cast<WeaponID>(id));
    return out;
}

struct TierRow {
    const char* name;
    std::set<WeaponID> before;
    bool upgraded;
    std::set<WeaponID> afterUpgrade;
    bool downgraded;
    std::set<WeaponID> afterDowngrade;
};

TEST(KestruneTurretGamePlayer, UpgradesAndDowngradesStepThroughTheWeaponTiers) {
    const TierRow rows[] = {
        {"nothing", {}, true, {wID_SNIPER_T1}, false, {}},
        {"gatling only", {wID_GATLING_T2}, true, {wID_GATLING_T2, wID_SNIPER_T1}, false, {wID_GATLING_T2}},
        {"sniper", {wID_SNIPER_T2}, true, {wID_SNIPER_T2, wID_ROCKET_LAUNCHER_T1}, true, {}},
        {"rocket launcher",
         {wID_ROCKET_LAUNCHER_T3, wID_SNIPER_T1},
         false,
         {wID_ROCKET_LAUNCHER_T3, wID_SNIPER_T1},
         true,
         {wID_SNIPER_T1}},
    };
    for (const TierRow& row : rows) {
        ref_ptr<KestruneTurretGamePlayer> up = shooterWith(row.before);
        EXPECT_EQ(up->upgradeTurret(GamePlayerDescription::CT_HUMAN), row.upgraded) << row.name;
        EXPECT_EQ(available(*up), row.afterUpgrade) << row.name;
        ref_ptr<KestruneTurretGamePlayer> down = shooterWith(row.before);
        EXPECT_EQ(down->downgradeTurret(GamePlayerDescription::CT_AI), row.downgraded) << row.name;
        EXPECT_EQ(available(*down), row.afterDowngrade) << row.name;
    }
}

TEST(KestruneTurretGamePlayer, ADowngradeThatTakesTheCurrentWeaponFallsBackToAnotherOne) {
    ref_ptr<KestruneTurretGamePlayer> p = shooterWith({wID_GATLING_T1, wID_ROCKET_LAUNCHER_T1});
    p->setCurrentWeapon(wID_ROCKET_LAUNCHER_T1, 1);
    ASSERT_TRUE(p->downgradeTurret(GamePlayerDescription::CT_HUMAN));
    EXPECT_EQ(p->getCurrentWeaponId(), wID_GATLING_T1);
    EXPECT_EQ(p->getCurrentWeaponAmmoId(), 0u);
    ref_ptr<KestruneTurretGamePlayer> last = shooterWith({wID_SNIPER_T1});
    last->setCurrentWeapon(wID_SNIPER_T1, 0);
    ASSERT_TRUE(last->downgradeTurret(GamePlayerDescription::CT_HUMAN));
    EXPECT_EQ(last->getCurrentWeaponId(), wID_INVALID);
}

TEST(KestruneTurretGamePlayer, WeaponAmmunitionGoesToItsWeaponAndAddsTheWeaponWhenMissing) {
    ref_ptr<KestruneTurretGamePlayer> p = shooterWith({wID_GATLING_T2});
    p->setUpgradeAmmoAmounts(50, 3);
    EXPECT_FALSE(p->addWeaponAmmo(GamePlayerDescription::CT_HUMAN, KestruneTurretGamePlayer::PW_BURST));
    EXPECT_EQ(p->getAvailableAmmoForWeaponId(wID_GATLING_T2, 0), 50u);
    EXPECT_TRUE(p->addWeaponAmmo(GamePlayerDescription::CT_HUMAN, KestruneTurretGamePlayer::PW_ROCKET));
    EXPECT_TRUE(p->isWeaponIdAvailableForPlayer(wID_ROCKET_LAUNCHER_T1));
    EXPECT_EQ(p->getAvailableAmmoForWeaponId(wID_ROCKET_LAUNCHER_T1, 0), 3u);
    EXPECT_FALSE(p->addWeaponAmmo(GamePlayerDescription::CT_HUMAN, KestruneTurretGamePlayer::PW_ROCKET));
    EXPECT_EQ(p->getAvailableAmmoForWeaponId(wID_ROCKET_LAUNCHER_T1, 0), 6u);
    const std::set<WeaponID> before = available(*p);
    EXPECT_FALSE(p->addWeaponAmmo(GamePlayerDescription::CT_HUMAN, -1)) << "an unknown kind adds nothing";
    EXPECT_EQ(available(*p), before);
}

TEST(KestruneTurretGamePlayer, HitsOnShootablesAreKeptAndANullTargetIsIgnored) {
    ref_ptr<KestruneTurretGamePlayer> p = shooterWith({});
    ref_ptr<KestruneTurretGamePlayer> target = shooterWith({});
    p->onHitShootable(nullptr, 5.0f);
    p->onHitShootable(target.get(), 12.5f);
    ASSERT_EQ(p->getShootableHits().size(), 1u);
    EXPECT_EQ(p->getShootableHits()[0].first, target.get());
    EXPECT_FLOAT_EQ(p->getShootableHits()[0].second, 12.5f);
    EXPECT_FALSE(p->hasRicochetPlayer());
    PlayerID driver;
    driver.guid_ = 42;
    p->setRicochetPlayer(driver);
    EXPECT_TRUE(p->hasRicochetPlayer());
    EXPECT_EQ(p->getRicochetPlayer(), driver);
}

}  // namespace
