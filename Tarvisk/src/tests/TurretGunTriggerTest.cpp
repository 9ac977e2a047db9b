// The committed gun scenes through the turret: a trigger fires both weapon
// nodes of a pair when the turret's trigger is pulled, and the release, by the
// player or by the turret itself, switches them off again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetInstance.h"
#include "Asset/AttachedEventNode.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/EventModule.h"
#include "Scene/FrameClock.h"
#include "Scene/TriggerOrientedPoint.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretWeapon.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "WeaponFixture.h"

namespace {
namespace fs = std::filesystem;

const fs::path kSource(TARVISK_SOURCE_DIR);

class TurretGunTriggerTest : public weapon_test::WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        fs::create_directories(folder_.root() / "assets");
        fs::copy(kSource / "Tarvisk/media/assets/turrets", folder_.root() / "assets/turrets",
                 fs::copy_options::recursive);
        fs::copy(kSource / "Tarvisk/media/weapons", folder_.root() / "weapons");
        module_ = new EventModule();
        // The module's own types (the gun's trigger among them), then the weapon node.
        module_->Init("");
        auto* prototype = new FxEvent();
        if (!module_->registerNodeType(prototype)) delete prototype;
    }
    void TearDown() override {
        for (const ref_ptr<Turret>& t : turrets_) t->setAssetInstance(ref_ptr<AssetInstance>());
        turrets_.clear();
        listener_->onReleaseComponentsFromLevel();
        if (gun_) gun_->releaseEventNodes();
        gun_ = nullptr;
        module_ = nullptr;
        WeaponFixture::TearDown();
    }
    // A committed gun with its weapon configuration and its weapon node scene.
    void loadGun(const std::string& name) {
        ref_ptr<AssetDefinitionFile> definition(new AssetDefinitionFile());
        ASSERT_TRUE(definition->readXMLFile(IO_MEDIA_PREFIX + "assets/turrets/" + name + ".xml"));
        gun_ = new AssetInstance(ref_ptr<AssetBase>(new AssetBase(definition)), matrix_t(), name);
        gun_->createEventNodes();
        ASSERT_NE(gun_->getAttachedEventNodes(), nullptr);
        ASSERT_EQ(gun_->getAttachedEventNodes()->size(), 1u);
        for (const AssetDefinitionFileTypeElement& type : definition->getTypes()) {
            if (type.getName() != "WeaponConfigComponent") continue;
            ByteReader none;
            ASSERT_TRUE(listener_->onCreateComponent(gun_.get(), type.getParams(), none, 0));
        }
    }
    std::vector<AbstractEventNode*> nodesOfType(const std::string& typeName) {
        std::vector<AbstractEventNode*> found;
        for (AbstractEventNode* node : gun_->getAttachedEventNodes()->front()->getNodes())
            if (node->getTypeName() == typeName) found.push_back(node);
        return found;
    }
    int activeWeaponNodes() {
        int active = 0;
        for (AbstractEventNode* node : nodesOfType("FxEvent")) active += node->isActive() ? 1 : 0;
        return active;
    }
    // A turret whose only weapon pair is the gun itself, as head and as gun, named as a turret names it.
    ref_ptr<Turret> turretOnGun(const std::string& name) {
        ref_ptr<Turret> t(new Turret());
        turrets_.push_back(t);
        t->setAssetInstance(gun_);
        t->setWeaponECFGs({{name, name}});
        t->update(30.0f);
        return t;
    }

    ref_ptr<EventModule> module_;
    ref_ptr<AssetInstance> gun_;
    ref_ptr<WeaponConfigComponentListener> listener_ = WeaponConfigComponentListener::createInstance();
    std::vector<ref_ptr<Turret>> turrets_;
};

TEST_F(TurretGunTriggerTest, EachGunSceneIsOneTriggerConnectedToBothWeaponNodes) {
    for (const char* gun : {"turret_gun_gatling", "turret_gun_rocket"}) {
        loadGun(gun);
        const std::vector<AbstractEventNode*> triggers = nodesOfType(TriggerOrientedPoint::kTypeName);
        ASSERT_EQ(triggers.size(), 1u) << gun;
        EXPECT_EQ(triggers[0]->getOutputConnections().size(), 2u) << gun;
        EXPECT_TRUE(triggers[0]->getInputConnections().empty()) << gun;
        EXPECT_FALSE(triggers[0]->isActive()) << gun << ": the trigger waits for a pull";
        const std::vector<AbstractEventNode*> weapons = nodesOfType("FxEvent");
        ASSERT_EQ(weapons.size(), 2u) << gun;
        for (AbstractEventNode* weapon : weapons) EXPECT_EQ(weapon->getInputConnections().size(), 1u) << gun;
        listener_->onReleaseComponentsFromLevel();
        gun_->releaseEventNodes();
    }
}

TEST_F(TurretGunTriggerTest, APullFiresBothWeaponNodesAndTheReleaseStopsThem) {
    loadGun("turret_gun_gatling");
    ref_ptr<TurretWeapon> weapon(new TurretWeapon(gun_, gun_, gun_));
    weapon->onWeaponActivate(0);
    EXPECT_EQ(activeWeaponNodes(), 0) << "taking up the weapon fires nothing";
    ASSERT_EQ(weapon->getWeaponInstances().size(), 2u);

    weapon->onPullTrigger(false);
    EXPECT_EQ(activeWeaponNodes(), 2);
    weapon->onPullTrigger(true);
    EXPECT_EQ(activeWeaponNodes(), 2) << "a held trigger keeps firing";
    weapon->onReleaseTrigger(true, false);
    EXPECT_EQ(activeWeaponNodes(), 0);
    EXPECT_FALSE(nodesOfType(TriggerOrientedPoint::kTypeName)[0]->isActive());

    weapon->onPullTrigger(false);
    EXPECT_EQ(activeWeaponNodes(), 2) << "the next pull fires again";
    weapon->onReleaseTrigger(true, true);
    EXPECT_EQ(activeWeaponNodes(), 0);
}

// The gatling's weapon nodes fire for real while the trigger is held; once
// the gun overheats the turret lets go by itself and the nodes stop.
TEST_F(TurretGunTriggerTest, AnOverheatedGatlingIsReleasedByTheTurretAndItsWeaponNodesStop) {
    loadGun("turret_gun_gatling");
    ref_ptr<Turret> t = turretOnGun("turret_gun_gatling");
    ASSERT_EQ(t->getWeapons().size(), 1u);
    const ref_ptr<WeaponInstance> first = t->getCurrentWeapon()->getFirstWeaponInstance();
    ASSERT_TRUE(first);
    int frames = 0;
    for (; frames < 2000 && !first->getOverheatBlocked(); ++frames) {
        // A pull during the cooldown leaves the nodes as they are (they may have run out their time).
        const bool ready = t->getFireCooldown() <= 0.0f;
        t->pullFireTrigger();
        ASSERT_TRUE(t->isShooting()) << frames;
        if (ready) {
            ASSERT_EQ(activeWeaponNodes(), 2) << frames;
        }
        frame(30.0);
        module_->FrameMove(FrameClock::frame());
        t->update(30.0f);
    }
    ASSERT_TRUE(first->getOverheatBlocked()) << "the held trigger fired the gatling until it overheated";
    EXPECT_GT(frames, 10);
    EXPECT_FALSE(t->isShooting());
    EXPECT_EQ(activeWeaponNodes(), 0) << "the turret's own release stopped the weapon nodes";
    t->pullFireTrigger();
    EXPECT_EQ(activeWeaponNodes(), 0) << "an overheated gun is not fired";
}

// The rocket pods fire only once their first weapon has held a target for
// its lock-on time. The player counts each shot the turret makes; after the
// magazine's three the turret lets go by itself, the weapon nodes stop, the
// counter empties (the pods have no reload animation here) and the lock
// starts again.
TEST_F(TurretGunTriggerTest, LockedRocketsFireTheirMagazineAndTheTurretThenLetsGo) {
    loadGun("turret_gun_rocket");
    ref_ptr<Turret> t = turretOnGun("turret_gun_rocket");
    ASSERT_EQ(t->getWeapons().size(), 1u);
    ASSERT_EQ(t->getCurrentWeapon()->getCurrentWeaponMagazineSize(), 3);
    const ref_ptr<WeaponInstance> first = t->getCurrentWeapon()->getFirstWeaponInstance();
    ASSERT_TRUE(first);
    const float lockSeconds = first->getWeaponType()->bullet_.BulletHomingLockOnSeconds;
    ASSERT_GT(lockSeconds, 0.0f);
    Point3D aim = first->getDirection();
    aim.normalize();
    weapon_test::Target target(first->getPosition() + aim * 30.0f);
    manager_->registerHomingShootable(&target);

    int frames = 0, shots = 0, firstShot = -1;
    bool releasedByItself = false;
    for (; frames < 600 && !releasedByItself; ++frames) {
        t->pullFireTrigger();
        frame(30.0);
        const float before = first->getFireCooldown();
        module_->FrameMove(FrameClock::frame());
        if (first->getFireCooldown() > before) {
            // The player's count of the turret's successful shots.
            ++shots;
            t->setCurrentMagazineShotsFired(t->getCurrentMagazineShotsFired() + 1);
            if (firstShot < 0) firstShot = frames;
            EXPECT_EQ(activeWeaponNodes(), 2) << "both pods fire, shot " << shots;
        }
        t->update(30.0f);
        releasedByItself = shots == 3 && !t->isShooting();
    }
    manager_->releaseHomingShootable(&target);
    EXPECT_EQ(shots, 3);
    ASSERT_TRUE(releasedByItself) << "the emptied magazine let the trigger go";
    // The lock takes its time before the first shot.
    EXPECT_GE(firstShot * 30.0f, lockSeconds * 1000.0f - 30.0f);
    EXPECT_EQ(activeWeaponNodes(), 0);
    EXPECT_EQ(t->getCurrentMagazineShotsFired(), 0) << "without a reload animation the magazine refills at once";
    EXPECT_LT(t->getFireHoming(), 1.0f) << "the lock starts again";
    t->pullFireTrigger();
    EXPECT_FALSE(t->isShooting()) << "nothing fires before the next lock";
}

}  // namespace
