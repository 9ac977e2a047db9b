// Two peers over the loopback transport: the hit of a bullet fired on peer A
// and its area damage travel as a hit message and a sphere-damage message and
// are replayed once on peer B's copy of the bullet, leaving the target with
// the health it has on A; messages forged by a third peer for that bullet are
// refused.
#include <gtest/gtest.h>

#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"
#include "Tarvisk/vehicle/weapons/BulletSphereDamageMessage.h"
#include "WeaponFixture.h"

namespace {
using weapon_test::RecordingModel;
using weapon_test::RecordingShooter;
using weapon_test::WeaponFixture;

// What a network turret controller does with a received hit and a received area damage.
class HitReplayer : public UserNetworkListener {
public:
    void onNetworkMessage(NetworkMessage* message) override {
        if (auto* hit = dynamic_cast<BulletHitMessage*>(message)) {
            Bullet* bullet = findBulletById(hit->getRecord().bullet_id);
            if (bullet && bullet->applyRemoteHit(*hit))
                ++replayed;
            else
                ++refused;
        } else if (auto* area = dynamic_cast<BulletSphereDamageMessage*>(message)) {
            std::vector<BulletHitData> entries = area->getEntriesFromSender();
            if (entries.empty()) {
                ++refused;
                return;
            }
            WeaponInstance::applyDamage(entries);
            ++replayed;
        }
    }
    int replayed = 0;
    int refused = 0;
};

// A target whose health each hit and each share of area damage lowers.
class HealthModel : public RecordingModel {
public:
    void OnContact(PhysicContact& contact) override {
        RecordingModel::OnContact(contact);
        if (contact.bullet_hit) health -= contact.bullet_hit->damage;
    }
    float health = 100.0f;
};

TEST_F(WeaponFixture, PeerBReplaysEachHitAndAreaDamageOnceToEqualHealthAndRefusesForgedOnes) {
    LoopbackTransport transport;
    NetworkEntity a(&transport, 1);
    NetworkEntity b(&transport, 2);
    NetworkEntity forger(&transport, 3);
    ASSERT_EQ(NetworkEntity::getInstance(), &a);
    a.setPhysicActorTableActive(true);
    ASSERT_TRUE(b.registerMessageType(new BulletHitMessage(), true));
    ASSERT_TRUE(b.registerMessageType(new BulletSphereDamageMessage(), true));
    HitReplayer replayer;
    b.addUserListener(&replayer);
    HealthModel* crate = body<HealthModel>(physx::PxBoxGeometry(1, 1, 1), Point3D(20, 0, 0));
    PhysicActor* crateActor = crate->getActors().front();
    ASSERT_GE(crateActor->getNetworkIndex(), 0);

    // Peer A fires and hits; its hit and the area damage round it go out to the others.
    // Both peers' guns are of one weapon file: a direct hit of 10 and 10 more to all within 5.
    auto areaGun = [this] {
        ref_ptr<WeaponInstance> gun = weapon("peer gun");
        BulletType& type = gun->getWeaponType()->bullet_;
        type.BulletDamageApplied = 10.0f;
        type.BulletDamageFieldRadius = 5.0f;
        return gun;
    };
    ref_ptr<WeaponInstance> gunA = areaGun();
    RecordingShooter local;
    ref_ptr<Bullet> shot = gunA->emitBulletExternal(Point3D(0, 0, 0), Point3D(1, 0, 0), &local);
    const NetworkObjectID id = a.generateObjectID();
    ASSERT_TRUE(shot->registerId(id));
    for (int i = 0; i < 20 && crate->contacts.size() < 2; ++i) frame(20.0);
    ASSERT_EQ(crate->contacts.size(), 2u) << "the hit and the crate's share of the area damage";
    const float healthOnA = crate->health;
    EXPECT_FLOAT_EQ(healthOnA, 80.0f);

    // Peer B holds its own copy of that bullet under the same id (its registry is its own process's) and its
    // own crate, at full health until the messages arrive.
    ASSERT_EQ(findBulletById(id), nullptr) << "A's bullet retired on its hit";
    ref_ptr<WeaponInstance> gunB = areaGun();
    RecordingShooter remote(true);
    ref_ptr<Bullet> copy = gunB->emitBulletExternal(Point3D(0, 0, 0), Point3D(1, 0, 0), &remote);
    ASSERT_TRUE(copy->registerRemoteId(id, a.getLocalPeer()));
    crate->health = 100.0f;
    b.FrameMove();
    EXPECT_EQ(replayer.replayed, 2);
    EXPECT_EQ(replayer.refused, 0);
    ASSERT_EQ(crate->contacts.size(), 4u);
    EXPECT_FLOAT_EQ(crate->health, healthOnA) << "the crate has the same health on both peers";
    EXPECT_FLOAT_EQ(crate->contacts[2].data.damage, crate->contacts[0].data.damage);
    EXPECT_NEAR((crate->contacts[2].data.position - crate->contacts[0].data.position).mag(), 0.0f, 1e-5f);
    b.FrameMove();
    EXPECT_EQ(replayer.replayed, 2) << "each message is replayed once";

    // A third peer sends a hit and an area damage for A's bullet: both refused, nothing more is dealt.
    BulletHitMessage forgedHit(copy.get(), TimeStamp(), crateActor->getNetworkIndex(), 0, Point3D(19, 0, 0),
                               Point3D(-1, 0, 0), 0.0f);
    BulletHitData share;
    share.actor = crateActor;
    share.bullet = copy.get();
    share.damage = 10.0f;
    share.position = Point3D(19, 0, 0);
    BulletSphereDamageMessage forgedArea({share});
    ASSERT_TRUE(forger.sendMessage(forgedHit, 0, false, 2, 0));
    ASSERT_TRUE(forger.sendMessage(forgedArea, 0, false, 2, 0));
    b.FrameMove();
    EXPECT_EQ(replayer.refused, 2);
    EXPECT_EQ(crate->contacts.size(), 4u);
    EXPECT_FLOAT_EQ(crate->health, healthOnA);
    b.removeUserListener(&replayer);
    gunB->clearBullets();
}

}  // namespace
