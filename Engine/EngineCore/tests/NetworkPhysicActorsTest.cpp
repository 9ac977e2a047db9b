/*
 * Checks how physics actors get their numbers: the installed table passes a new actor to the
 * current network session, and the actor's destruction clears its slot there. Actors without a
 * session, or with the session's table off, stay at -1.
 */
#include <gtest/gtest.h>

#include <memory>

#include "EngineCore/NetworkPhysicActors.h"
#include "Network/NetworkEntity.h"
#include "Physic/PhysicModel.h"

namespace {
// The session's table installed for the test's life, as the engine installs it.
class NetworkPhysicActorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is a process-wide setting, so the earlier one is restored afterwards.
        previous_ = PhysicActorTable::installed();
        PhysicActorTable::install(&NetworkPhysicActors::shared());
    }
    void TearDown() override { PhysicActorTable::install(previous_); }
    static std::unique_ptr<PhysicActor> makeActor() { return std::make_unique<PhysicActor>(nullptr, 0u, nullptr); }

private:
    PhysicActorTable* previous_ = nullptr;
};
}  // namespace

TEST_F(NetworkPhysicActorsTest, ActorsEnterTheActiveSessionTableAndLeaveItWhenFreed) {
    NetworkEntity network;
    network.setPhysicActorTableActive(true);
    std::unique_ptr<PhysicActor> first = makeActor();
    std::unique_ptr<PhysicActor> second = makeActor();
    ASSERT_EQ(first->getNetworkIndex(), 0);
    ASSERT_EQ(second->getNetworkIndex(), 1);
    EXPECT_EQ(network.getPhysicActor(0, first->getNetworkGeneration()), first.get());
    // A number with the wrong generation finds nothing, even while the actor is alive.
    EXPECT_EQ(network.getPhysicActor(0, first->getNetworkGeneration() + 1), nullptr);
    EXPECT_EQ(network.getPhysicActor(1), second.get());
    first.reset();
    EXPECT_EQ(network.getPhysicActor(0), nullptr);
    EXPECT_EQ(network.getPhysicActor(1), second.get());
    // Freeing an actor empties its slot but does not lower the count.
    EXPECT_EQ(network.getPhysicActorCount(), 2u);
}

TEST_F(NetworkPhysicActorsTest, NoNumberWithoutASessionOrWhileItsTableIsOff) {
    // The first actor has no session at all; the next has one whose table was not activated.
    EXPECT_EQ(makeActor()->getNetworkIndex(), -1);
    NetworkEntity network;
    EXPECT_EQ(makeActor()->getNetworkIndex(), -1);
    EXPECT_EQ(network.getPhysicActorCount(), 0u);
}
