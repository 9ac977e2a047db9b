// The hunt's listener on its target cars, and what the vehicle sound logic
// keeps of chassis contacts and the hop.
#include <gtest/gtest.h>

#include <vector>

#include "Core/Physic/PhysicContact.h"
#include "Engine/GameEngine.h"
#include "Tarvisk/gamestates/AiHitListener.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"

namespace {

KestruneCar* carNumber(intptr_t n) { return reinterpret_cast<KestruneCar*>(n); }

TEST(AiHitListener, AHitScoresByTheBestMultikillAndADestructionGoesToTheEvent) {
    std::vector<KestruneCar*> destroyed;
    AiHitListener listener([&](KestruneCar* car) { destroyed.push_back(car); });
    KestruneHitListener& asCar = listener;
    asCar.onHitByBullet(carNumber(8), Point3D(1, 2, 3), 15.0f);
    EXPECT_FLOAT_EQ(listener.getScore(), 10.0f);
    listener.setBestMultikill(2);
    asCar.onHitByBullet(carNumber(8), Point3D(1, 2, 3), 15.0f);
    EXPECT_FLOAT_EQ(listener.getScore(), 40.0f);
    asCar.onAssetCollision(carNumber(8), Point3D(), 0.0f);
    EXPECT_FLOAT_EQ(listener.getScore(), 40.0f) << "an asset collision does nothing";
    asCar.onOtherEvent(carNumber(8), 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(listener.getScore(), 50.0f);
    asCar.onDestroyedByBullet(carNumber(16), Point3D());
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0], carNumber(16));
    EXPECT_FLOAT_EQ(listener.getScore(), 50.0f) << "the event scores the kill";
}

TEST(AiHitListener, AHitRecordsTheEnginesTime) {
    GameEngine* engine = GameEngine::createInstance();
    ASSERT_NE(engine, nullptr);
    engine->setHwFrameTimeOverride(250.0);
    engine->UpdateGameTimers();
    engine->UpdateGameTimers();
    AiHitListener listener;
    listener.onHitByBullet(carNumber(8), Point3D(), 1.0f);
    EXPECT_GT(listener.getLastHitTime(), 0.0);
    EXPECT_DOUBLE_EQ(listener.getLastHitTime(), engine->getCurrentTimeHighPerf());
    EXPECT_DOUBLE_EQ(listener.getLastScoreTime(), listener.getLastHitTime());
    listener.onDestroyedByBullet(carNumber(24), Point3D());
    ASSERT_EQ(listener.getUnforwardedDestructions().size(), 1u) << "kept while no event listens";
    GameEngine::deleteInstance();
}

TEST(KestruneVehicleSoundlogic, AChassisContactIsKeptWithItsFirstPointAndSummedImpulse) {
    ref_ptr<KestruneVehicleSoundlogic> logic(new KestruneVehicleSoundlogic());
    PhysicContact contact;
    contact.events = 0x82;
    physx::PxContactPairPoint a{}, b{};
    a.position = physx::PxVec3(1, 2, 3);
    a.impulse = physx::PxVec3(0, 10, 0);
    b.position = physx::PxVec3(4, 5, 6);
    b.impulse = physx::PxVec3(5, -2, 0);
    contact.points = {a, b};
    logic->onChassisContact(contact);
    ASSERT_EQ(logic->getChassisContacts().size(), 1u);
    const KestruneVehicleSoundlogic::ChassisContactRecord& r = logic->getChassisContacts()[0];
    EXPECT_EQ(r.events, 0x82u);
    EXPECT_EQ(r.point_count, 2u);
    EXPECT_FLOAT_EQ(r.position.z, 3.0f);
    EXPECT_FLOAT_EQ(r.impulse.x, 5.0f);
    EXPECT_FLOAT_EQ(r.impulse.y, 8.0f);
    EXPECT_FALSE(r.with_other_actor);
    for (int i = 0; i < 100; ++i) logic->onChassisContact(contact);
    EXPECT_LE(logic->getChassisContacts().size(), 64u) << "unread contacts do not pile up";
}

TEST(KestruneVehicleSoundlogic, TheHopIsTakenOnce) {
    KestruneVehicleSoundlogic logic;
    EXPECT_FALSE(logic.takeHop());
    logic.setHop(true);
    EXPECT_TRUE(logic.getHop());
    EXPECT_TRUE(logic.takeHop());
    EXPECT_FALSE(logic.takeHop());
}

}  // namespace
