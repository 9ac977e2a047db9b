// The hunt's listener on its target cars, and what the vehicle sound logic
// keeps of chassis contacts and the hop.
#include <gtest/gtest.h>

#include <vector>

#include "Physic/PhysicContact.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/gamestates/AiHitListener.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"

namespace {

// Makes a pointer to compare, not a car: nothing stands at the address, so it must not be
// dereferenced by code under test.
KestruneCar* carNumber(intptr_t n) { return reinterpret_cast<KestruneCar*>(n); }

TEST(AiHitListener, AHitScoresByTheBestMultikillAndADestructionGoesToTheEvent) {
    std::vector<KestruneCar*> destroyed;
    AiHitListener listener([&](KestruneCar* car) { destroyed.push_back(car); });
    // The calls go through the listener interface, as a car would make them, so the overrides are
    // tested and not just the methods of the concrete class.
    KestruneHitListener& asCar = listener;
    asCar.onHitByBullet(carNumber(8), Point3D(1, 2, 3), 15.0f);
    EXPECT_FLOAT_EQ(listener.getScore(), 10.0f);
    listener.setBestMultikill(2);
    asCar.onHitByBullet(carNumber(8), Point3D(1, 2, 3), 15.0f);
    // The second hit adds 30, which is 10 x (1 + 2) for a best multikill of 2; the first added 10
    // with none set.
    EXPECT_FLOAT_EQ(listener.getScore(), 40.0f);
    asCar.onAssetCollision(carNumber(8), Point3D(), 0.0f);
    EXPECT_FLOAT_EQ(listener.getScore(), 40.0f) << "an asset collision does nothing";
    asCar.onOtherEvent(carNumber(8), 0.0f, 0.0f, 0.0f);
    // This event adds a plain 10, although the best multikill is still 2.
    EXPECT_FLOAT_EQ(listener.getScore(), 50.0f);
    asCar.onDestroyedByBullet(carNumber(16), Point3D());
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0], carNumber(16));
    EXPECT_FLOAT_EQ(listener.getScore(), 50.0f) << "the event scores the kill";
}

TEST(AiHitListener, AHitRecordsTheEnginesTime) {
    GameEngine* engine = GameEngine::createInstance();
    ASSERT_NE(engine, nullptr);
    // The frame time is fixed and the timers are run twice, so the engine's clock is past zero
    // when the hit comes and a recorded time can be told from none.
    engine->setHwFrameTimeOverride(250.0);
    engine->UpdateGameTimers();
    engine->UpdateGameTimers();
    AiHitListener listener;
    listener.onHitByBullet(carNumber(8), Point3D(), 1.0f);
    EXPECT_GT(listener.getLastHitTime(), 0.0);
    EXPECT_DOUBLE_EQ(listener.getLastHitTime(), engine->getCurrentTimeHighPerf());
    EXPECT_DOUBLE_EQ(listener.getLastScoreTime(), listener.getLastHitTime());
    listener.onDestroyedByBullet(carNumber(24), Point3D());
    // The listener was made without a callback, so the destroyed car is stored for later instead
    // of being handed on.
    ASSERT_EQ(listener.getUnforwardedDestructions().size(), 1u) << "kept while no event listens";
    GameEngine::deleteInstance();
}

TEST(KestruneVehicleSoundlogic, TheHopIsTakenOnce) {
    KestruneVehicleSoundlogic logic;
    EXPECT_FALSE(logic.takeHop());
    logic.setHop(true);
    EXPECT_TRUE(logic.getHop());
    // takeHop() returns the flag and clears it, while getHop() above just reads it; that is why
    // the hop was still there to take.
    EXPECT_TRUE(logic.takeHop());
    EXPECT_FALSE(logic.takeHop());
}

}  // namespace
