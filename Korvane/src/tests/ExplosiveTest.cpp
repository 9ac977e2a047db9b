/*
 * Places cube assets carrying an Explosive component and follows them through hits, burning,
 * explosion, reset and release. Each test registers an asset with its attributes and effect names,
 * places it through the fixture, and then acts on the Explosive or on the manager that lists it.
 * Health drives the states: a hit that leaves some starts the burn, one that uses it up hides the
 * asset and ends the burn, and a reset restores both health and pose. An explosive without health
 * never takes part.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ComponentDoubles.h"
#include "ComponentFixture.h"
#include "Kernel/ByteReader.h"
#include "Korvane/components/Explosive.h"
#include "Korvane/components/ExplosiveManager.h"
#include "ParticleModule/ParticleEffectInstance.h"

namespace {

class ExplosiveTest : public ComponentFixture {
protected:
    // The base class must be set up first because it provides assets_. A fatal failure here makes
    // gtest skip the test body, so the tests use manager_ without checking it.
    void SetUp() override {
        ComponentFixture::SetUp();
        assets_->ensureComponent<ExplosiveManager>();
        manager_ = assets_->getComponent<ExplosiveManager>();
        ASSERT_NE(manager_, nullptr);
    }
    // The new explosive is taken to be the last in the manager's list, so call this right after
    // registering the asset. The returned pointer is borrowed and must not be used once the
    // manager has released its components.
    Explosive* explosiveAt(const std::string& name, const matrix_t& pose) {
        ref_ptr<AssetInstance> instance = place(name, pose);
        EXPECT_NE(instance, nullptr) << name;
        return manager_->getExplosives().empty() ? nullptr : manager_->getExplosives().back();
    }
    static bool shown(const Explosive& e) { return e.getAssetInstance()->readFlag(AssetInstance::AIF_VISIBLE); }

    ExplosiveManager* manager_ = nullptr;
};

TEST_F(ExplosiveTest, TheFirstHitBurnsAndTheHitThatUsesUpTheHealthExplodes) {
    registerCube("assets/barrel.xml", "Explosive", {{"health", "30"}, {"burn_rate", "2"}}, false, {"burn", "explode"});
    Explosive* barrel = explosiveAt("assets/barrel.xml", at(1, 0, 0));
    ASSERT_NE(barrel, nullptr);
    EXPECT_FLOAT_EQ(barrel->getStartHealth(), 30.0f);
    EXPECT_FLOAT_EQ(barrel->getBurnRate(), 2.0f);
    EXPECT_FALSE(barrel->shot(nullptr)) << "no bullet, no damage";
    AssetBullet bullet("rocket", 20.0f, nullptr);
    // 30 - 20 leaves 10, so the barrel burns and stays visible.
    ASSERT_TRUE(barrel->shot(&bullet));
    EXPECT_TRUE(barrel->isBurning());
    ASSERT_NE(barrel->getBurnEffect(), nullptr);
    EXPECT_TRUE(barrel->getBurnEffect()->isAutoUpdated());
    EXPECT_TRUE(shown(*barrel));
    // The reference is kept because the explosion clears the barrel's own pointer, and the effect
    // must still be there to show that its updates stopped.
    const ref_ptr<ParticleEffectInstance> burn = barrel->getBurnEffect();
    // 10 - 20 gives -10: health is not clamped at zero.
    ASSERT_TRUE(barrel->shot(&bullet));
    EXPECT_FLOAT_EQ(barrel->getHealth(), -10.0f);
    EXPECT_FALSE(shown(*barrel)) << "an exploded asset is hidden";
    EXPECT_EQ(barrel->getBurnEffect(), nullptr);
    EXPECT_FALSE(burn->isAutoUpdated()) << "the burn ends with the explosion";
    EXPECT_FALSE(barrel->shot(&bullet)) << "an exploded one takes no more hits";
}

TEST_F(ExplosiveTest, EveryBurnEffectEndsWithTheExplosion) {
    registerCube("assets/barrel.xml", "Explosive", {{"health", "30"}}, false, {"burn", "burn"});
    Explosive* barrel = explosiveAt("assets/barrel.xml", at(0, 0, 0));
    ASSERT_NE(barrel, nullptr);
    // getBurnEffect returns a single effect, so with two burns the test compares the number of
    // auto-updated effects before and after. No explode effect is listed that could disturb the
    // count.
    const size_t before = autoUpdatedEffects();
    AssetBullet bullet("rocket", 20.0f, nullptr);
    ASSERT_TRUE(barrel->shot(&bullet));
    EXPECT_EQ(autoUpdatedEffects(), before + 2);
    ASSERT_TRUE(barrel->shot(&bullet));
    EXPECT_EQ(autoUpdatedEffects(), before) << "no burn outlives the explosion";
}

TEST_F(ExplosiveTest, WithoutHealthAnExplosiveIgnoresEveryBullet) {
    registerCube("assets/crate.xml", "Explosive", {{"health", "0"}});
    Explosive* crate = explosiveAt("assets/crate.xml", at(0, 0, 0));
    ASSERT_NE(crate, nullptr);
    AssetBullet bullet("gatling", 5.0f, nullptr);
    EXPECT_FALSE(crate->shot(&bullet));
    EXPECT_FALSE(crate->isBurning());
    EXPECT_TRUE(shown(*crate));
}

TEST_F(ExplosiveTest, TheSearchUsesTheFastDistanceEstimate) {
    registerCube("assets/barrel.xml", "Explosive", {{"health", "10"}});
    struct Case {
        Point3D where;
        float radius;
        bool found;
    };
    // The estimate is slightly off in both directions, which decides the border cases: at distance
    // 10 it gives about 9.87 and is found within 10, while at distance 1 it gives about 1.0017 and
    // is missed within 1.
    const Case cases[] = {{Point3D(10, 0, 0), 10.0f, true},
                          {Point3D(0, 1, 0), 1.0f, false},
                          {Point3D(0, 0, 0), 1e-6f, true},
                          {Point3D(0, 0, 20), 19.0f, false}};
    for (const Case& c : cases) {
        // Explosives from earlier rows would otherwise still be listed and could be found as well.
        manager_->onReleaseComponentsFromLevel();
        matrix_t pose;
        pose.setTrans(c.where);
        ASSERT_NE(explosiveAt("assets/barrel.xml", pose), nullptr);
        // The vector starts with one null entry, so the expected sizes of 0 and 1 also show that
        // the search clears its output first.
        std::vector<Explosive*> near{nullptr};
        manager_->getExplosivesWithinDistance(near, Point3D(0, 0, 0), c.radius);
        EXPECT_EQ(near.size(), c.found ? 1u : 0u) << c.where.x << " " << c.where.y << " " << c.where.z;
    }
    // The argument is a squared distance. Zero gives a tiny positive result, below the 1e-6 radius
    // used above.
    EXPECT_NEAR(ExplosiveManager::approximateDistance(100.0f), 9.87f, 0.005f);
    EXPECT_NEAR(ExplosiveManager::approximateDistance(1.0f), 1.0017f, 0.0005f);
    EXPECT_GT(ExplosiveManager::approximateDistance(0.0f), 0.0f);
    EXPECT_LT(ExplosiveManager::approximateDistance(0.0f), 1e-6f);
}

TEST_F(ExplosiveTest, AResetStandsEveryExplosiveUpAndEndsItsBurn) {
    registerCube("assets/barrel.xml", "Explosive", {{"health", "30"}}, false, {"burn"});
    Explosive* burning = explosiveAt("assets/barrel.xml", at(2, 0, 0));
    Explosive* exploded = explosiveAt("assets/barrel.xml", at(5, 0, 0));
    ASSERT_NE(burning, nullptr);
    ASSERT_NE(exploded, nullptr);
    AssetBullet light("gatling", 10.0f, nullptr);
    AssetBullet heavy("rocket", 40.0f, nullptr);
    ASSERT_TRUE(burning->shot(&light));
    const ref_ptr<ParticleEffectInstance> burn = burning->getBurnEffect();
    ASSERT_NE(burn, nullptr);
    // One hit of 40 against 30 explodes it without a burning phase, so the reset is tested from
    // both states.
    ASSERT_TRUE(exploded->shot(&heavy));
    exploded->getAssetInstance()->setPose(at(50, 0, 0), 0);
    std::vector<Explosive*> found;
    // The other barrel is 3 units from this centre, so an empty result shows that the search
    // follows the current pose and not the one at placement.
    manager_->getExplosivesWithinDistance(found, Point3D(5, 0, 0), 0.5f);
    EXPECT_TRUE(found.empty()) << "the exploded one was moved away";

    manager_->resetExplosives();
    for (Explosive* e : {burning, exploded}) {
        EXPECT_FLOAT_EQ(e->getHealth(), 30.0f);
        EXPECT_FALSE(e->isBurning());
        EXPECT_TRUE(shown(*e));
        EXPECT_EQ(e->getBurnEffect(), nullptr);
    }
    EXPECT_FALSE(burn->isAutoUpdated()) << "a reset leaves no burn on an intact asset";
    EXPECT_FLOAT_EQ(exploded->getAssetInstance()->getPose().getTrans().x, 5.0f);
}

TEST_F(ExplosiveTest, KillingAllExplosivesSetsOffThoseNotExplodedYet) {
    registerCube("assets/barrel.xml", "Explosive", {{"health", "30"}});
    // With no health attribute the dud counts as having none, so even a kill of everything leaves
    // it standing.
    registerCube("assets/dud.xml", "Explosive", {});
    Explosive* barrel = explosiveAt("assets/barrel.xml", at(0, 0, 0));
    Explosive* dud = explosiveAt("assets/dud.xml", at(3, 0, 0));
    ASSERT_NE(barrel, nullptr);
    ASSERT_NE(dud, nullptr);
    manager_->killAllExplosives();
    EXPECT_FALSE(shown(*barrel));
    EXPECT_LE(barrel->getHealth(), 0.0f);
    EXPECT_TRUE(shown(*dud)) << "an explosive without health never goes off";
}

TEST_F(ExplosiveTest, AWeaponManagerGivesEachExplosiveItsWeaponFiredOncePerExplosion) {
    RecordingWeaponManager weapons;
    // Set before the asset is registered, because registration is what asks the manager to load
    // the weapon named by explode_weapon.
    manager_->setWeaponManager(&weapons);
    ref_ptr<AssetBase> base = registerCube("assets/mine.xml", "Explosive",
                                           {{"health", "1"}, {"explode_weapon", "mine_blast"}}, false, {"explode"});
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(weapons.loaded, std::vector<std::string>{"mine_blast"});
    EXPECT_FALSE(base->isStaticCulling());
    Explosive* mine = explosiveAt("assets/mine.xml", at(4, 2, 0));
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(weapons.weapons.size(), 1u);
    RecordingWeapon& weapon = *weapons.weapons[0];
    EXPECT_EQ(weapon.shooter_, manager_->getShooter());
    EXPECT_EQ(weapon.cleared_, 0);
    AssetBullet bullet("gatling", 5.0f, nullptr);
    // 1 - 5 is below zero, so a single hit explodes the mine; its weapon fires from the mine's
    // position, pointing up along y.
    ASSERT_TRUE(mine->shot(&bullet));
    EXPECT_EQ(weapon.fired_, 1);
    EXPECT_FLOAT_EQ(weapon.position_.x, 4.0f);
    EXPECT_FLOAT_EQ(weapon.direction_.y, 1.0f);
    manager_->resetExplosives();
    EXPECT_EQ(weapon.shooter_calls_, 2);
    // The recording manager lives on this test's stack, while the explosive manager belongs to the
    // fixture and outlives it. Detaching it and releasing the explosives keeps later teardown from
    // reaching a destroyed object.
    manager_->setWeaponManager(nullptr);
    manager_->onReleaseComponentsFromLevel();
}

TEST_F(ExplosiveTest, ReleasesDropTheInstancesExplosiveAndADisabledManagerMakesNone) {
    registerCube("assets/barrel.xml", "Explosive", {{"health", "30"}});
    ref_ptr<AssetInstance> one = place("assets/barrel.xml", at(0, 0, 0));
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(manager_->getExplosives().size(), 1u);
    EXPECT_TRUE(manager_->onReleaseComponentsFromInstance(one.get()));
    EXPECT_TRUE(manager_->getExplosives().empty());
    // The second release finds nothing for this instance and says so by returning false; the
    // instance itself is still held by the test.
    EXPECT_FALSE(manager_->onReleaseComponentsFromInstance(one.get()));
    manager_->setEnabled(false);
    ByteReader none;
    // The attributes would be enough for a working explosive, so the refusal comes from the
    // disabled state alone.
    EXPECT_FALSE(manager_->onCreateComponent(one.get(), {{"health", "5"}}, none, 0));
    EXPECT_TRUE(manager_->getExplosives().empty());
}

}  // namespace
