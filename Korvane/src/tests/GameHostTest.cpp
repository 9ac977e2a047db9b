/*
 * Checks that a host is a thin view of the game engine: with an engine it hands out that engine's
 * own parts and values, without one it answers with null, zero or neutral values. Two helper
 * functions spell out these two states. The tests apply them to GameHost::running(), which follows
 * whichever engine currently runs, and to an EngineGameHost bound to a given pointer. Changes made
 * through a host are read back from the engine, so both kinds must share its state.
 */
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/GameEngine.h"
#include "Korvane/GameHost.h"
#include "KorvaneFixture.h"
#include "Korvane/OutOfBoundsPlane.h"
#include "Scene/MessageEngine.h"

namespace {

class GameHostTest : public KorvaneEngineTest {};

// Every part of a host answers none while it has no engine to answer from.
void expectNone(const GameHost& host) {
    EXPECT_FALSE(host.engineRunning());
    EXPECT_EQ(host.audio(), nullptr);
    EXPECT_EQ(host.input(), nullptr);
    EXPECT_EQ(host.cameras(), nullptr);
    EXPECT_EQ(host.graphics(), nullptr);
    EXPECT_EQ(host.ui(), nullptr);
    EXPECT_EQ(host.physics(), nullptr);
    EXPECT_EQ(host.resources(), nullptr);
    EXPECT_EQ(host.messages(), nullptr);
    EXPECT_EQ(host.cellStreamer(), nullptr);
    EXPECT_EQ(host.rootStates(), nullptr);
    EXPECT_EQ(host.settings(), nullptr);
    EXPECT_FALSE(host.entity("AssetEntity"));
    // One, not zero, is the neutral factor: a time multiplied by it stays as it is.
    EXPECT_FLOAT_EQ(host.gameTimeMult(), 1.0f);
    EXPECT_EQ(host.frame().number, 0u);
    EXPECT_EQ(host.frame().clock, 0.0);
    EXPECT_EQ(host.frameTimeSum(), 0.0);
    EXPECT_EQ(host.reliableTime().seconds, 0.0);
    EXPECT_EQ(host.hwFrameTimeMs(), 0.0);
    // Asked to act, it does nothing rather than fail.
    host.setGameTimeMult(0.5f);
    host.disableRendering(true);
    host.enableRendering();
    host.quit();
}

// Every part answers what the engine itself holds.
void expectParts(const GameHost& host, GameEngine& engine) {
    EXPECT_TRUE(host.engineRunning());
    EXPECT_EQ(host.audio(), engine.getAudioEngine());
    EXPECT_EQ(host.input(), engine.getInputEngine());
    EXPECT_EQ(host.cameras(), engine.getCamera());
    EXPECT_EQ(host.graphics(), engine.getGraphicsEngine());
    EXPECT_EQ(host.ui(), engine.getUI());
    EXPECT_EQ(host.physics(), engine.getPhysicEngine());
    EXPECT_EQ(host.resources(), engine.getResourceEngine());
    EXPECT_EQ(host.messages(), engine.getMessageEngine());
    EXPECT_EQ(host.cellStreamer(), engine.getCellObjectStreamer());
    EXPECT_EQ(host.rootStates(), engine.getStateManager());
    EXPECT_EQ(host.settings(), &engine.getSettings());
    EXPECT_EQ(host.frame().number, engine.getCurrentFrame());
    // Exact equality needs both sides to give the time of the current frame; a clock read anew at
    // each call would already have moved on.
    EXPECT_EQ(host.frame().clock, engine.getCurrentTimeHighPerf());
    EXPECT_EQ(host.frame().time_step_ms, engine.getCurrentFrameTime());
    EXPECT_EQ(host.frameTimeSum(), engine.getCurrentFrameTimeSum());
    EXPECT_EQ(host.reliableTime().seconds, engine.getCurrentTimeReliable().seconds);
    EXPECT_EQ(host.reliableTimeLastFrame().seconds, engine.getCurrentTimeReliableLastFrame().seconds);
    EXPECT_EQ(host.timeWithoutPause(), engine.getCurrentTimeWithoutPause());
    EXPECT_EQ(host.hwFrameTimeMs(), engine.getHwFrameTime());
}

TEST_F(GameHostTest, WithoutAnEngineEveryPartIsNone) {
    // An engine left running would make running() answer from it, so its absence is made sure of
    // first.
    ASSERT_EQ(GameEngine::getGameEngine(), nullptr);
    expectNone(GameHost::running());
    expectNone(EngineGameHost(nullptr));
}

TEST_F(GameHostTest, TheRunningHostAndOneBoundToTheEngineAnswerFromIt) {
    GameEngine* engine = startEngine();
    // Null on both sides would satisfy expectParts too, so the message engine is known to exist
    // before the comparison.
    ASSERT_NE(engine->getMessageEngine(), nullptr);
    // A few steps move the frame counter off its start, where a host that answered zero would look
    // right.
    for (int i = 0; i < 3; ++i) engine->doGameLoopStep();
    expectParts(GameHost::running(), *engine);
    const EngineGameHost bound(engine);
    expectParts(bound, *engine);

    bound.setGameTimeMult(0.25f);
    EXPECT_FLOAT_EQ(engine->getGameTimeMult(), 0.25f);
    EXPECT_FLOAT_EQ(GameHost::running().gameTimeMult(), 0.25f);
    bound.setGameTimeMult(1.0f);
    // The argument is no on-off switch: rendering counts as disabled with false as well.
    bound.disableRendering(false);
    EXPECT_TRUE(engine->isRenderingDisabled());
    bound.enableRendering();
    EXPECT_FALSE(engine->isRenderingDisabled());
}

TEST_F(GameHostTest, NamedEntitiesAreAddedOnceAndFound) {
    GameEngine* engine = startEngine();
    const EngineGameHost host(engine);
    EXPECT_FALSE(host.entity("OutOfBoundsPlane"));
    host.addEntityIfMissing<OutOfBoundsPlane>("OutOfBoundsPlane");
    // The held reference keeps the first plane alive, so an equal pointer later means the same
    // object and not a new one at a reused address.
    const ref_ptr<AbstractEntity> first = host.entity("OutOfBoundsPlane");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, engine->getEntity("OutOfBoundsPlane"));
    EXPECT_TRUE(host.entityAs<OutOfBoundsPlane>("OutOfBoundsPlane"));
    host.addEntityIfMissing<OutOfBoundsPlane>("OutOfBoundsPlane");
    EXPECT_EQ(host.entity("OutOfBoundsPlane"), first) << "an entity of that name is kept";
    engine->removeEntity("OutOfBoundsPlane");
}

TEST_F(GameHostTest, TheRunningHostFollowsTheEngineThatRuns) {
    startEngine();
    EXPECT_TRUE(GameHost::running().engineRunning());
    GameEngine::deleteInstance();
    // The host has to look the engine up again; a pointer kept from the call above would lead to a
    // deleted one.
    expectNone(GameHost::running());
}

}  // namespace
