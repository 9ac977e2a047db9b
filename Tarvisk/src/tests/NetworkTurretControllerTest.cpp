/*
 * Plays a remote shooter's peer against the NetworkTurretController: turret states, turret
 * switches, disconnects, bullet hits and area damage. Messages are handed to the controller with a
 * chosen sender, so each test can compare the shooter's own peer with another one. Turret states
 * are queued on delivery and reach the turret at the next update(), while switches and hits take
 * effect during delivery. A state counts only if the shooter already controls the turret, so those
 * tests seat him with onTurretEnter first.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "ArmedTurretSupport.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/NetworkTurretController.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"
#include "Tarvisk/vehicle/weapons/BulletSphereDamageMessage.h"
#include "WeaponFixture.h"
#include "TestSupport/LogCapture.h"

namespace {

using weapon_test::WeaponFixture;

constexpr uint64_t kNetworkTurretControllerLocal = 1;
constexpr uint64_t kNetworkTurretControllerOwner = 2;   // the remote shooter's own peer
constexpr uint64_t kNetworkTurretControllerForger = 3;  // another connected peer
constexpr uint64_t kStranger = 9;                       // not in the session

class NetworkTurretControllerTest : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        writeMedia("weapons/gun.settings", turret_test::kGunSettings);
        frame(30.0);
        if (!TurretManager::getInstance()) TurretManager::createInstance();
        local_ = std::make_unique<NetworkEntity>(&transport_, kNetworkTurretControllerLocal);
        owner_ = std::make_unique<NetworkEntity>(&transport_, kNetworkTurretControllerOwner);
        forger_ = std::make_unique<NetworkEntity>(&transport_, kNetworkTurretControllerForger);
        controllers_ = new PlayerControllerManager();
    }
    void TearDown() override {
        // Players leave their turrets while turrets, shooters and controllers all still exist. The
        // occupants are copied into a vector first, because onTurretLeave changes the occupancy
        // that the loop would otherwise be walking.
        for (const ref_ptr<Turret>& t : turrets_)
            for (auto occupant : std::vector(t->getAllOccupyingPlayers())) t->onTurretLeave(occupant.first);
        // The builder lets go in two steps: release() while the turrets are still held,
        // releaseNodes() only after the turrets and their manager are gone.
        builder_.release();
        controllers_ = ref_ptr<PlayerControllerManager>();
        shooters_.clear();
        turrets_.clear();
        TurretManager::removeInstance();
        builder_.releaseNodes();
        forger_.reset();
        owner_.reset();
        local_.reset();
        WeaponFixture::TearDown();
    }
    // Makes a shooter whose id belongs to the owner peer and registers him with the controllers.
    // shooters_ keeps him alive, so the raw pointer is good until TearDown. A second shooter in
    // one test needs another index, or both would have the same player id.
    KestruneTurretGamePlayer* remoteShooter(uint32_t index = 0) {
        GamePlayerDescription d;
        d.controller_type = GamePlayerDescription::CT_NETWORK;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.player_id.guid_ = kNetworkTurretControllerOwner;
        d.player_id.index_ = index;
        ref_ptr<KestruneTurretGamePlayer> p(new KestruneTurretGamePlayer(d));
        shooters_.push_back(p);
        controllers_->createNetworkTurretController(ref_ptr<GamePlayer>(p.get()));
        return p.get();
    }
    // Registers the turret under its id, by which the messages name it. An armed one stands at ten
    // metres times its id along x, so turret 4 is at x = 40 and turret 5 at x = 50.
    ref_ptr<Turret> turret(int16_t id, bool armed) {
        ref_ptr<Turret> t(new Turret());
        t->setTurretID(id);
        if (armed) builder_.arm(t, Point3D(float(id) * 10.0f, 0, 0), 2);
        TurretManager::getInstance()->registerTurret(t);
        turrets_.push_back(t);
        return t;
    }
    ref_ptr<NetworkTurretController> controller() { return controllers_->findNetworkTurretController(false); }
    // Sets the sender by hand and skips the transport. The controller has to exist by now, which
    // is why the tests call remoteShooter() before they deliver anything.
    void deliver(NetworkMessage& message, uint64_t from) {
        message.setSenderPeer(from);
        controller()->onNetworkMessage(&message);
    }
    // A state as the owner's machine would send it. The matrix repeats the place where turret()
    // arms that id, so applying the state does not move the turret, and weapon index 1 shows
    // afterwards whether it was applied.
    TurretUpdateMsgData state(int16_t id, float turn, bool shooting) {
        TurretUpdateMsgData s;
        s.turret_id_ = id;
        s.head_turn_ = turn;
        s.shooting_ = shooting;
        s.weapon_index_ = 1;
        s.matrix_.setTrans(Point3D(float(id) * 10.0f, 0, 0));
        return s;
    }

    LoopbackTransport transport_;
    std::unique_ptr<NetworkEntity> local_, owner_, forger_;
    ref_ptr<PlayerControllerManager> controllers_;
    turret_test::ArmedTurretBuilder builder_;
    std::vector<ref_ptr<KestruneTurretGamePlayer>> shooters_;
    std::vector<ref_ptr<Turret>> turrets_;
};

}  // namespace

// Both states wait in the queue, and one update() applies them oldest first: the head ends at
// -0.3, where the reverse order would leave it at 0.4.
TEST_F(NetworkTurretControllerTest, TwoStatesForATurretInOneFrameAreAppliedInOrder) {
    KestruneTurretGamePlayer* shooter = remoteShooter();
    ref_ptr<Turret> t = turret(4, true);
    ASSERT_TRUE(t->getCurrentWeaponInstance());
    ASSERT_TRUE(t->onTurretEnter(shooter, TimeStamp()));
    TurretUpdateMessage first(state(4, 0.4f, false)), second(state(4, -0.3f, false));
    deliver(first, kNetworkTurretControllerOwner);
    deliver(second, kNetworkTurretControllerOwner);
    EXPECT_EQ(controller()->getPendingTurretStates().size(), 2u);
    controller()->update(16.0f);
    EXPECT_TRUE(controller()->getPendingTurretStates().empty());
    EXPECT_FLOAT_EQ(t->getHeadTurnValue(), -0.3f);
    EXPECT_EQ(t->getCurrentWeaponIndex(), 1u);
}

// The shooter sits in turret 4 only. Each refused state asks for a turn of 0.9, and update() runs
// after it, so a state wrongly queued would turn a head away from 0 and be seen.
TEST_F(NetworkTurretControllerTest, ATurretStateReachesOnlyTheTurretTheSendersShooterControls) {
    KestruneTurretGamePlayer* shooter = remoteShooter();
    ref_ptr<Turret> own = turret(4, true);
    ref_ptr<Turret> other = turret(5, true);
    ASSERT_TRUE(own->onTurretEnter(shooter, TimeStamp()));
    struct Case {
        const char* what;
        int16_t turret;
        uint64_t from;
    } cases[] = {{"a turret the shooter is not in", 5, kNetworkTurretControllerOwner},
                 {"another peer's word for the shooter's turret", 4, kNetworkTurretControllerForger},
                 {"a peer outside the session", 4, kStranger}};
    for (const Case& c : cases) {
        TurretUpdateMessage message(state(c.turret, 0.9f, false));
        deliver(message, c.from);
        controller()->update(16.0f);
        EXPECT_EQ(own->getHeadTurnValue(), 0.0f) << c.what;
        EXPECT_EQ(other->getHeadTurnValue(), 0.0f) << c.what;
    }
    TurretUpdateMsgData spoiled = state(4, 0.9f, false);
    // One value that is not a number spoils the whole state. It is refused on delivery, not at the
    // update: the queue is looked at without an update() in between.
    spoiled.matrix_.m[12] = std::numeric_limits<float>::quiet_NaN();
    TurretUpdateMessage bad(spoiled);
    deliver(bad, kNetworkTurretControllerOwner);
    EXPECT_TRUE(controller()->getPendingTurretStates().empty());
}

TEST_F(NetworkTurretControllerTest, AClearedShootingFlagReleasesAShootingTurretAndLeavesAnIdleOneAlone) {
    KestruneTurretGamePlayer* shooter = remoteShooter();
    // The shooter needs the weapon and ammunition for it, or the later state with the shooting
    // flag set could not make the turret fire.
    shooter->setWeaponIdAvailable(wID_GATLING_T1, true);
    shooter->setAvailableAmmoForWeaponId(wID_GATLING_T1, 0, 100);
    ref_ptr<Turret> t = turret(4, true);
    ASSERT_TRUE(t->onTurretEnter(shooter, TimeStamp()));
    // A cleared flag for a turret that is not firing must change nothing; in particular it must
    // not leave the trigger pulled.
    TurretUpdateMessage idle(state(4, 0.0f, false));
    deliver(idle, kNetworkTurretControllerOwner);
    controller()->update(16.0f);
    EXPECT_FALSE(t->isShooting());
    EXPECT_FALSE(t->isTriggerPulled());
    TurretUpdateMessage fire(state(4, 0.0f, true));
    deliver(fire, kNetworkTurretControllerOwner);
    controller()->update(16.0f);
    EXPECT_TRUE(t->isShooting());
    TurretUpdateMessage stop(state(4, 0.0f, false));
    deliver(stop, kNetworkTurretControllerOwner);
    controller()->update(16.0f);
    EXPECT_FALSE(t->isTriggerPulled());
    EXPECT_FALSE(t->isShooting());
}

// A switch names its player in the record, so the sender has to be that player's own peer. The
// same data is sent first by the forger, which leaves the shooter without a turret, and then by
// the owner, which seats him in turret 4.
TEST_F(NetworkTurretControllerTest, ATurretSwitchNamingAnotherPeersShooterIsIgnored) {
    KestruneTurretGamePlayer* shooter = remoteShooter();
    ref_ptr<Turret> a = turret(4, false);
    ref_ptr<Turret> b = turret(5, false);
    TurretSwitchMsgData data;
    data.player_id = shooter->getPlayerID();
    // The shooter is in no turret yet; the test registers only 4 and 5, so 0 names none.
    data.previous_turret = 0;
    data.new_turret = 4;
    TurretSwitchMessage forged(data);
    deliver(forged, kNetworkTurretControllerForger);
    EXPECT_EQ(shooter->getCurrentTurret(), nullptr);
    TurretSwitchMessage fromOwner(data);
    deliver(fromOwner, kNetworkTurretControllerOwner);
    EXPECT_EQ(a->getControllingPlayer(), shooter);
    data.previous_turret = 4;
    data.new_turret = 5;
    TurretSwitchMessage onward(data);
    deliver(onward, kNetworkTurretControllerOwner);
    EXPECT_EQ(b->getControllingPlayer(), shooter);
    // Moving on must also empty the turret he came from, or he would occupy both.
    EXPECT_FALSE(a->isTurretOccupied());
    data.new_turret = 77;  // no such turret
    TurretSwitchMessage nowhere(data);
    deliver(nowhere, kNetworkTurretControllerOwner);
    // An unknown target must not cost the shooter his seat: he stays in turret 5 instead of
    // leaving it for nothing.
    EXPECT_EQ(b->getControllingPlayer(), shooter);
}

TEST_F(NetworkTurretControllerTest, APeerThatLeavesTakesItsShooterOutOfItsTurretWithANotice) {
    LogCapture log;
    KestruneTurretGamePlayer* shooter = remoteShooter();
    shooter->setPlayerName("Ferro");
    ref_ptr<Turret> t = turret(4, false);
    ASSERT_TRUE(t->onTurretEnter(shooter, TimeStamp()));
    // The other peer goes first: its leaving must neither unseat this shooter nor log a notice.
    controller()->onPlayerDisconnected(kNetworkTurretControllerForger);
    EXPECT_EQ(t->getControllingPlayer(), shooter);
    EXPECT_EQ(log.count("left the game"), 0u);
    controller()->onPlayerDisconnected(kNetworkTurretControllerOwner);
    EXPECT_TRUE(log.has({"NetworkTurretController: the computer of Ferro left the game; the player is offline"}));
    EXPECT_FALSE(t->isTurretOccupied());
    EXPECT_EQ(shooter->getOnlineState(), 4);
    EXPECT_EQ(controller()->getLostPlayerName(), "Ferro");
    EXPECT_EQ(controller()->getLostNoticeTime(), 10.0f);
    // The notice time is in seconds while update() takes milliseconds: 10 s less 2500 ms leaves
    // 7.5 s.
    controller()->update(2500.0f);
    EXPECT_FLOAT_EQ(controller()->getLostNoticeTime(), 7.5f);
}

namespace {

// A peer's hit and area damage reach the struck model through the controller, only for a bullet registered under
// that peer's own GUID, and a hit only once.
TEST_F(NetworkTurretControllerTest, APeersHitAndAreaDamageApplyOnlyForItsOwnBulletAndTheHitOnce) {
    // Called only so that the controller exists; the shooter himself is not used.
    remoteShooter();
    ASSERT_TRUE(controller());
    NetworkEntity* network = NetworkEntity::getInstance();
    ASSERT_NE(network, nullptr);
    network->setPhysicActorTableActive(true);
    weapon_test::RecordingModel* crate = body(physx::PxBoxGeometry(1, 1, 1), Point3D(20, 0, 0));
    PhysicActor* actor = crate->getActors().front();
    // The hit message names the struck actor by its network index, so the actor needs one. It is
    // added by hand only if it did not get one already.
    if (actor->getNetworkIndex() < 0) network->addPhysicActor(actor);
    ASSERT_GE(actor->getNetworkIndex(), 0);
    ref_ptr<WeaponInstance> gun = weapon("peer gun");
    BulletType& type = gun->getWeaponType()->bullet_;
    type.BulletDamageFieldRadius = 5.0f;
    type.BulletDamageApplied = 30.0f;
    type.BulletDamageFieldRadialForce = 4.0f;
    weapon_test::RecordingShooter remote(true);
    // This machine's copy of a bullet fired elsewhere. Registering it under the owner's object id
    // ties it to that peer, and the controller compares later hits and area damage with that.
    ref_ptr<Bullet> copy = gun->emitBulletExternal(Point3D(0, 0, 0), Point3D(1, 0, 0), &remote);
    ASSERT_TRUE(
        copy->registerRemoteId(NetworkObjectID(kNetworkTurretControllerOwner, 4), kNetworkTurretControllerOwner));

    BulletHitData entry;
    entry.actor = actor;
    entry.bullet = copy.get();
    entry.damage = 30.0f;
    entry.force = Point3D(4, 0, 0);
    // One record, 30 damage on the crate, is delivered twice. From the forger it must leave no
    // contact; from the owner it gives the first, with direct_hit 0 to mark it as area damage.
    BulletSphereDamageMessage area({entry});
    deliver(area, kNetworkTurretControllerForger);
    EXPECT_TRUE(crate->contacts.empty()) << "area damage for another peer's bullet";
    deliver(area, kNetworkTurretControllerOwner);
    ASSERT_EQ(crate->contacts.size(), 1u);
    EXPECT_FLOAT_EQ(crate->contacts[0].data.damage, 30.0f);
    EXPECT_EQ(crate->contacts[0].data.direct_hit, 0);

    // The box has half extents of 1 around x = 20, so its near face is at x = 19. The hit lies on
    // that face, with the normal pointing back towards the bullet's start at the origin.
    BulletHitMessage hit(copy.get(), TimeStamp(), actor->getNetworkIndex(), 0, Point3D(19, 0, 0), Point3D(-1, 0, 0),
                         0.0f);
    deliver(hit, kNetworkTurretControllerForger);
    EXPECT_EQ(crate->contacts.size(), 1u) << "a hit forged by another peer";
    // The forged attempt must not use up the bullet's single hit: the owner's message still
    // applies after it and becomes the second contact, now with direct_hit 1.
    deliver(hit, kNetworkTurretControllerOwner);
    ASSERT_EQ(crate->contacts.size(), 2u);
    EXPECT_EQ(crate->contacts[1].data.direct_hit, 1);
    EXPECT_NEAR((crate->contacts[1].data.position - Point3D(19, 0, 0)).mag(), 0.0f, 1e-5f);
    // The owner's hit delivered again must add nothing, so a duplicated message cannot damage the
    // crate twice.
    deliver(hit, kNetworkTurretControllerOwner);
    EXPECT_EQ(crate->contacts.size(), 2u) << "the same hit is replayed once";
    gun->clearBullets();
}

}  // namespace
