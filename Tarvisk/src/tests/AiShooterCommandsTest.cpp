/*
 * Checks the commands with which an AI shooter picks a target, picks a turret, enters it and
 * fires. The tests call execute by hand and compare the returned state: running, done or failed.
 * Rankings are read from the finished command, while occupancy is read from the turret and the
 * player, which have to agree. The root command needs several calls, since it plans its rankings
 * first and attacks later. Turrets and shootables are registered with shared managers, so the
 * fixture and the tests have to take them out again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KestruneCarTestSupport.h"
#include "Tarvisk/players/AITurretController.h"
#include "Tarvisk/players/ai/CmdAiTurret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {

using kestrune_car_test::CarFixture;

class StillTarget : public Shootable {
public:
    explicit StillTarget(const Point3D& at) : Shootable("still") {
        pose_.setTrans(at);
        // Gives the target its health, since a target at 0 ends the shooting command.
        resetHealth();
    }
    // Accepts the hit without losing health, so the health changes just when a test sets it.
    bool shot(AssetBullet*) override { return true; }
    matrix_t getShootablePose() override { return pose_; }
    Point3D getShootableVelocity() override { return velocity_; }
    matrix_t pose_;
    Point3D velocity_{0.0f, 0.0f, 0.0f};
};

class AiShooterCommands : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        if (!TurretManager::getInstance()) TurretManager::createInstance();
    }
    void TearDown() override {
        // Occupants leave while the players still exist, before the base fixture is torn down. The
        // loop runs over a copy because onTurretLeave changes the turret's own list of occupants.
        for (const ref_ptr<Turret>& t : turrets_)
            for (auto occupant : std::vector(t->getAllOccupyingPlayers())) t->onTurretLeave(occupant.first);
        turrets_.clear();
        TurretManager::removeInstance();
        CarFixture::TearDown();
    }
    ref_ptr<Turret> turretAt(const Point3D& at) {
        ref_ptr<Turret> t(new Turret());
        matrix_t pose;
        pose.setTrans(at);
        t->setPose(pose);
        // The order of registration gives the index that the ranking reports, so tests number
        // turrets by their calls to turretAt.
        TurretManager::getInstance()->registerTurret(t);
        turrets_.push_back(t);
        return t;
    }
    std::vector<ref_ptr<Turret>> turrets_;
};

}  // namespace

TEST_F(AiShooterCommands, TurretsAtTheSameDistanceKeepTheLowerIndexAhead) {
    StillTarget target(Point3D(0, 0, 0));
    turretAt(Point3D(30, 0, 0));   // 0: farthest
    turretAt(Point3D(0, 0, 10));   // 1
    turretAt(Point3D(-10, 0, 0));  // 2: as near as 1
    turretAt(Point3D(0, 0, 5));    // 3: nearest, but taken
    KestruneTurretGamePlayer* other = turretPlayer(9, 2);
    ASSERT_TRUE(turrets_[3]->onTurretEnter(other, TimeStamp()));
    ref_ptr<CmdAiTurret_PrioritizeTurretChoices> rank(
        new CmdAiTurret_PrioritizeTurretChoices(turretPlayer(1, 1), &target));
    EXPECT_EQ(rank->execute(), CMD_DONE);
    // The free turrets lie at 30, 10 and 10, which gives the order 1, 2, 0. Turret 3 at distance 5
    // would lead if it were not taken.
    EXPECT_EQ(rank->getCandidate(0).index, 1);
    EXPECT_EQ(rank->getCandidate(1).index, 2);
    EXPECT_EQ(rank->getCandidate(2).index, 0);
    // Exactly equal distances prove that the index decided between turrets 1 and 2.
    EXPECT_EQ(rank->getCandidate(0).distance, rank->getCandidate(1).distance);
}

TEST_F(AiShooterCommands, TurretsFartherThanTheLimitAreNeverRankedAndTheAttackFails) {
    StillTarget target(Point3D(0, 0, 0));
    turretAt(Point3D(20000, 0, 0));
    KestruneTurretGamePlayer* p = turretPlayer(1, 1);
    ref_ptr<CmdAiTurret_AttackTarget> attack(new CmdAiTurret_AttackTarget(nullptr, p, &target));
    // Called directly, so that the turret chosen for the move can be examined before anything is
    // executed.
    attack->createChildren();
    EXPECT_FALSE(attack->getMoveToTurret()->getTurret());
    EXPECT_EQ(attack->execute(), CMD_FAILED);  // the switch has no turret
}

TEST_F(AiShooterCommands, SwitchingTakesAFreeTurretAndFailsOnAnotherPlayers) {
    ref_ptr<Turret> free = turretAt(Point3D(0, 0, 0));
    ref_ptr<Turret> taken = turretAt(Point3D(5, 0, 0));
    KestruneTurretGamePlayer* p = turretPlayer(1, 1);
    KestruneTurretGamePlayer* other = turretPlayer(2, 2);
    ASSERT_TRUE(taken->onTurretEnter(other, TimeStamp()));
    struct Case {
        ref_ptr<Turret> turret;
        CmdState expected;
    } cases[] = {{ref_ptr<Turret>(), CMD_FAILED}, {taken, CMD_FAILED}, {free, CMD_DONE}, {free, CMD_DONE}};
    // The cases share their turrets, so their order counts: the third call enters the free turret,
    // and the fourth finds the player already in it and still succeeds.
    for (const Case& c : cases) {
        ref_ptr<CmdAiTurret_SwitchTurret> sw(new CmdAiTurret_SwitchTurret(p, c.turret));
        EXPECT_EQ(sw->execute(), c.expected);
    }
    EXPECT_EQ(free->getControllingPlayer(), p);
    EXPECT_EQ(p->getCurrentTurret(), free.get());
    // The refused switch must not have pushed the other player out.
    EXPECT_EQ(taken->getControllingPlayer(), other);
}

TEST_F(AiShooterCommands, ShootingEndsWhenTheTargetDiesOrLeavesTheViewAndFailsWithoutATurret) {
    StillTarget target(Point3D(0, 0, 50));
    KestruneTurretGamePlayer* p = turretPlayer(1, 1);
    ref_ptr<CmdAiTurret_ShootAtTarget> shoot(new CmdAiTurret_ShootAtTarget(p, &target));
    EXPECT_EQ(shoot->execute(), CMD_FAILED);

    ref_ptr<Turret> t = turretAt(Point3D(0, 0, 0));
    ASSERT_TRUE(t->onTurretEnter(p, TimeStamp()));
    shoot = new CmdAiTurret_ShootAtTarget(p, &target);
    EXPECT_EQ(shoot->execute(), CMD_RUNNING);
    // A second call without any change shows that the command goes on until something ends it.
    EXPECT_EQ(shoot->execute(), CMD_RUNNING);
    target.setHealth(0.0f);
    EXPECT_EQ(shoot->execute(), CMD_DONE);

    // Revives the target, so that the view distance alone can end the next command: it stands 50
    // away and the limit becomes 49.
    target.resetHealth();
    TurretAIParams params = t->getTurretAIParams();
    params.view_distance_ = 49.0f;  // the target stands beyond it
    t->setTurretAIParams(params);
    shoot = new CmdAiTurret_ShootAtTarget(p, &target);
    EXPECT_EQ(shoot->execute(), CMD_DONE);
}

TEST_F(AiShooterCommands, AStillTargetIsAimedAtItsPositionRaisedByOne) {
    StillTarget target(Point3D(0, 0, 40));
    target.velocity_ = Point3D(1.5f, 0, 0);  // below 2: no lead
    KestruneTurretGamePlayer* p = turretPlayer(1, 1);
    ref_ptr<Turret> t = turretAt(Point3D(0, 0, 0));
    ref_ptr<CmdAiTurret_ShootAtTarget> shoot(new CmdAiTurret_ShootAtTarget(p, &target));
    // The aiming is driven directly below and execute is never called, so the command has to be
    // started by hand.
    shoot->onStart();
    // The direction is measured from the gun's pivot, not from the turret's origin.
    const Point3D gun = t->getGunPose().getTrans() + t->getGunPivotOffset();
    Point3D direction;
    // The aim is a lightly damped spring: it settles within a minute of frames.
    for (int i = 0; i < 4000; ++i) {
        // Time has to move on before each update, or the spring would have no interval to act
        // over.
        advance(kFrameMs);
        direction = AITurretController::updateAiming(shoot.get(), t, Point3D(0, 0, 40), target.velocity_, 0.0f);
    }
    Point3D expected = Point3D(0, 1, 40) - gun;
    expected.normalize();
    EXPECT_NEAR(direction.x, expected.x, 1e-3f);
    EXPECT_NEAR(direction.y, expected.y, 1e-3f);
    EXPECT_NEAR(direction.z, expected.z, 1e-3f);
    // The target's own y is 0, so a value near 1 is the raise itself; the wider tolerance leaves
    // room for the spring's remaining swing.
    EXPECT_NEAR(shoot->getAimPoint().y, 1.0f, 1e-2f);
}

TEST_F(AiShooterCommands, TargetsAreCarsWithDriversAndNoShootableAtAllFailsTheRoot) {
    KestruneTurretGamePlayer* p = turretPlayer(1, 1);
    // A shooter registers itself as a shootable; with it gone nothing is registered at all.
    weapons_->releaseHomingShootable(p);
    {
        ref_ptr<CmdAiTurret_ChooseTarget> root(new CmdAiTurret_ChooseTarget(p));
        EXPECT_EQ(root->execute(), CMD_RUNNING);  // plans the ranking
        EXPECT_EQ(root->execute(), CMD_FAILED);   // nothing registered
    }
    StillTarget still(Point3D(0, 0, 10));
    weapons_->registerHomingShootable(&still);
    ref_ptr<CmdAiTurret_PrioritizeTargets> ranking(new CmdAiTurret_PrioritizeTargets());
    // The still target is registered but is no car with a driver. The ranking therefore finishes
    // with an empty list instead of failing.
    EXPECT_EQ(ranking->execute(), CMD_DONE);
    EXPECT_TRUE(ranking->getTargets().empty());
    // The root keeps cycling through its preparation without attacking.
    ref_ptr<CmdAiTurret_ChooseTarget> root(new CmdAiTurret_ChooseTarget(p));
    // Unlike the case above, something is registered here, so the root does not fail; it keeps
    // running without a candidate.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(root->execute(), CMD_RUNNING);
    EXPECT_TRUE(root->getCandidates().empty());

    ASSERT_NE(car(), nullptr);
    ranking = new CmdAiTurret_PrioritizeTargets();
    EXPECT_EQ(ranking->execute(), CMD_DONE);
    ASSERT_EQ(ranking->getTargets().size(), 1u);
    // The second value of a ranking entry is the number under which the weapon manager finds the
    // shootable.
    EXPECT_EQ(weapons_->getShootable(ranking->getTargets()[0].second), driver(0)->getCar().get());
    // The target is a local object, so it has to leave the manager before the test returns.
    weapons_->releaseHomingShootable(&still);
}

TEST_F(AiShooterCommands, TheRootAttacksTheTargetFromTheNearestFreeTurret) {
    KestruneCar* target = car();
    ASSERT_NE(target, nullptr);
    const Point3D at = target->getShootablePose().getTrans();
    turretAt(at + Point3D(60, 0, 0));
    ref_ptr<Turret> near = turretAt(at + Point3D(0, 0, 20));
    KestruneTurretGamePlayer* p = turretPlayer(1, 1);
    ref_ptr<CmdAiTurret_ChooseTarget> root(new CmdAiTurret_ChooseTarget(p));
    // Planning and entering take several calls. The loop stops once the player sits in a turret
    // and gives up after six.
    for (int i = 0; i < 6 && p->getCurrentTurret() == nullptr; ++i) EXPECT_EQ(root->execute(), CMD_RUNNING);
    ASSERT_EQ(root->getCandidates().size(), 1u);
    EXPECT_EQ(root->getCandidates()[0]->getTarget(), target);
    // The turrets stand 60 and 20 from the car, and the farther one was registered first, so
    // distance decides here and not the index.
    EXPECT_EQ(p->getCurrentTurret(), near.get());
    EXPECT_EQ(near->getControllingPlayer(), p);
}

TEST_F(AiShooterCommands, TargetsRankByLapsAndTheShareOfTheLapTheLeaderFirst) {
    struct Case {
        int laps;
        float progress;
    } cases[] = {{1, 0.75f}, {2, 0.25f}, {1, 0.5f}};
    for (const Case& c : cases) {
        ASSERT_NE(car(), nullptr);
        // car() has just added a driver, so the last one belongs to the current case.
        driver(drivers_.size() - 1)->setRaceProgress(c.laps, c.progress, 0);
    }
    ref_ptr<CmdAiTurret_PrioritizeTargets> ranking(new CmdAiTurret_PrioritizeTargets());
    ASSERT_EQ(ranking->execute(), CMD_DONE);
    ASSERT_EQ(ranking->getTargets().size(), 3u);
    // Laps plus progress give 1.75, 2.25 and 1.5 for drivers 0, 1 and 2. Highest first, that is 1,
    // 0, 2; progress alone would have put driver 0 in front.
    const size_t order[] = {1, 0, 2};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(weapons_->getShootable(ranking->getTargets()[i].second), driver(order[i])->getCar().get()) << i;
        EXPECT_FLOAT_EQ(ranking->getTargets()[i].first, float(cases[order[i]].laps) + cases[order[i]].progress);
    }
}
