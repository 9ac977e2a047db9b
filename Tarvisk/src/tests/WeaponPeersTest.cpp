// Two peers over the loopback transport: the hit of a bullet fired on peer A
// travels as a hit message and is replayed once on peer B's copy of the
// bullet; a message forged by a third peer for that bullet is refused.
#include <gtest/gtest.h>

#include "Core/Network/LoopbackTransport.h"
#include "Core/Network/NetworkEntity.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"
#include "WeaponFixture.h"

namespace {
using weapon_test::RecordingModel;
using weapon_test::RecordingShooter;
using weapon_test::WeaponFixture;

// What a network turret controller does with a received hit.
class HitReplayer : public UserNetworkListener {
public:
    void onNetworkMessage(NetworkMessage* message) override {
        auto* hit = dynamic_cast<BulletHitMessage*>(message);
        if (!hit) return;
        Bullet* bullet = findBulletById(hit->getRecord().bullet_id);
        if (bullet && bullet->applyRemoteHit(*hit))
            ++replayed;
        else
            ++refused;
    }
    int replayed = 0;
    int refused = 0;
};

TEST_F(WeaponFixture, PeerBReplaysEachHitOnceAndRefusesAForgedOne) {
    LoopbackTransport transport;
    NetworkEntity a(&transport, 1);
    NetworkEntity b(&transport, 2);
    NetworkEntity forger(&transport, 3);
    ASSERT_EQ(NetworkEntity::getInstance(), &a);
    a.setPhysicActorTableActive(true);
    ASSERT_TRUE(b.registerMessageType(new BulletHitMessage(), true));
    HitReplayer replayer;
    b.addUserListener(&replayer);
    RecordingModel* crate = body(physx::PxBoxGeometry(1, 1, 1), Point3D(20, 0, 0));
    ASSERT_GE(crate->getActors().front()->getNetworkIndex(), 0);

    // Peer A fires and hits; its hit goes out to the others.
    ref_ptr<WeaponInstance> gunA = weapon("peer gun");
    RecordingShooter local;
    ref_ptr<Bullet> shot = gunA->emitBulletExternal(Point3D(0, 0, 0), Point3D(1, 0, 0), &local);
    const NetworkObjectID id = a.generateObjectID();
    ASSERT_TRUE(shot->registerId(id));
    for (int i = 0; i < 20 && crate->contacts.empty(); ++i) frame(20.0);
    ASSERT_EQ(crate->contacts.size(), 1u);
    const BulletHitData onA = crate->contacts[0].data;

    // Peer B holds its own copy of that bullet under the same id (its registry is its own process's).
    ASSERT_EQ(findBulletById(id), nullptr) << "A's bullet retired on its hit";
    ref_ptr<WeaponInstance> gunB = weapon("peer gun");
    RecordingShooter remote(true);
    ref_ptr<Bullet> copy = gunB->emitBulletExternal(Point3D(0, 0, 0), Point3D(1, 0, 0), &remote);
    ASSERT_TRUE(copy->registerRemoteId(id, a.getLocalPeer()));
    b.FrameMove();
    EXPECT_EQ(replayer.replayed, 1);
    ASSERT_EQ(crate->contacts.size(), 2u);
    EXPECT_FLOAT_EQ(crate->contacts[1].data.damage, onA.damage) << "both peers deal the same damage";
    EXPECT_NEAR((crate->contacts[1].data.position - onA.position).mag(), 0.0f, 1e-5f);

    // A third peer sends a hit for A's bullet: refused, nothing more is dealt.
    BulletHitMessage forged(copy.get(), TimeStamp(), crate->getActors().front()->getNetworkIndex(), 0,
                            Point3D(19, 0, 0), Point3D(-1, 0, 0), 0.0f);
    ASSERT_TRUE(forger.sendMessage(forged, 0, false, 2, 0));
    b.FrameMove();
    EXPECT_EQ(replayer.refused, 1);
    EXPECT_EQ(crate->contacts.size(), 2u);
    b.removeUserListener(&replayer);
    gunB->clearBullets();
}

}  // namespace
