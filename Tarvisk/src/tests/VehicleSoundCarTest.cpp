// The car's sound logic on real cars: when it first sounds, respawns, contacts and the AI Doppler switch.
#include <gtest/gtest.h>

#include "Input/InputEngine.h"
#include "EngineCore/TextConsole.h"
#include "Physic/PhysicContact.h"
#include "Physic/PhysicModel.h"
#include "KestruneCarTestSupport.h"
#include "Tarvisk/sound/KestruneVehicleEngineSoundBehavior.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"

namespace {
using kestrune_car_test::CarFixture;

// Runs KestruneVehicleSoundlogic and the engine sound behaviour against cars made by CarFixture. A
// test creates a logic for a controller number, hands it a car, then calls update itself, so it
// decides how many updates the logic has seen before the state is read back. The environment goes
// in through a static setter after the base SetUp and comes out before the base TearDown. The
// Doppler switch and the count of console links are static too, so their tests start from a new
// frame or from a count taken beforehand.
class VehicleSoundCarTest : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        KestruneVehicleSoundlogic::setEnvironment(&environment_);
    }
    void TearDown() override {
        // The setter was given the address of a member, so it is cleared while this fixture still
        // exists.
        KestruneVehicleSoundlogic::setEnvironment(nullptr);
        CarFixture::TearDown();
    }
    KestruneVehicleSoundlogic::Environment environment_;
};

TEST_F(VehicleSoundCarTest, TheFirstSoundingUpdateIsTheTenthAfterInitAndReportsTheEarlierContacts) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    ref_ptr<KestruneVehicleSoundlogic> logic(new KestruneVehicleSoundlogic(0));
    logic->init(c, 0);
    logic->setSideHopStarted(true);
    logic->getSoundContact().entry(SoundContact::GROUND).active = true;
    // Nine updates bring the counter to 9, one short of sounding. The hop flag and the ground
    // contact set by hand above must both survive them.
    for (int i = 0; i < 9; ++i) logic->update(c);
    EXPECT_EQ(logic->getActiveFrames(), 9);
    EXPECT_TRUE(logic->getSideHopStarted()) << "nothing sounds while warming up";
    EXPECT_TRUE(logic->getSoundContact().getEntry(SoundContact::GROUND).active) << "contacts keep collecting";
    EXPECT_EQ(c->getSoundContact(), nullptr) << "not handed over yet";
    logic->update(c);
    EXPECT_EQ(logic->getActiveFrames(), 10);
    EXPECT_FALSE(logic->getSideHopStarted()) << "the tenth update sounds and clears the hop";
    EXPECT_FALSE(logic->getSoundContact().getEntry(SoundContact::GROUND).active);
    EXPECT_EQ(c->getSoundContact(), &logic->getSoundContact());
    // The car now holds the address of a record inside the logic, and the logic is released when
    // this test body ends, before TearDown deals with the car. Clearing the pointer keeps the car
    // from outliving what it points to.
    c->setSoundContact(nullptr);
}

TEST_F(VehicleSoundCarTest, ARespawnStopsEverythingAndSetsTheCounterByController) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    for (int32_t controller : {0, 1, 2}) {
        ref_ptr<KestruneVehicleSoundlogic> logic(new KestruneVehicleSoundlogic(controller));
        logic->init(c, 0);
        // Twenty updates carry the counter well past 8 and 3, so either value read below can only
        // come from the respawn.
        for (int i = 0; i < 20; ++i) logic->update(c);
        // Respawning to the pose the car already has raises the respawn flag without needing
        // another place on the track.
        c->respawnToPose(c->getPose());
        ASSERT_TRUE(c->getRespawn());
        logic->setSideHopStarted(true);
        logic->update(c);
        // Controller 0 is set to 8, so an update that sounds at ten is two updates away.
        // Controllers 1 and 2 go back to 3 and have further to count.
        EXPECT_EQ(logic->getActiveFrames(), controller == 0 ? 8 : 3) << controller;
        EXPECT_TRUE(logic->getSideHopStarted()) << "a hop during the respawn waits for the first sounding update";
        EXPECT_EQ(logic->getPreviousPosition().magsquared(), 0.0f);
        // The three rounds share one car, so a frame runs here before the next logic starts its
        // own warm-up on it.
        frames(1);
    }
}

TEST_F(VehicleSoundCarTest, TheAiDopplerSwitchIsOffWhenAnyAiCarMovesThatFrame) {
    KestruneCar* still = car("vehicle/plain.vehicle", GamePlayerDescription::CT_AI);
    KestruneCar* moving = car("vehicle/plain.vehicle", GamePlayerDescription::CT_AI);
    ASSERT_NE(still, nullptr);
    ASSERT_NE(moving, nullptr);
    ref_ptr<KestruneVehicleSoundlogic> a(new KestruneVehicleSoundlogic(1));
    ref_ptr<KestruneVehicleSoundlogic> b(new KestruneVehicleSoundlogic(1));
    ref_ptr<KestruneVehicleSoundlogic> human(new KestruneVehicleSoundlogic(0));
    moving->setLinearVelocity(Point3D(0.0f, 0.0f, 5.0f));
    frames(1);
    // The two speeds must lie on either side of 0.5, or the expectations below would not tell a
    // still car from a moving one.
    ASSERT_LT(still->getLinearVelocity().mag(), 0.5f);
    ASSERT_GT(moving->getLinearVelocity().mag(), 0.5f);
    // Whichever order the cars update in, the moving one switches the frame's Doppler off.
    b->update(moving);
    // The still car updates after the moving one and must not switch Doppler back on. The human
    // logic then updates in the same frame and must leave the result alone as well.
    a->update(still);
    human->update(still);
    EXPECT_FALSE(KestruneVehicleSoundlogic::getAiDopplerActive());
    // The result belongs to one frame. In the next one only the still car is updated, so nothing
    // switches it off again.
    advance(kFrameMs);
    a->update(still);
    EXPECT_TRUE(KestruneVehicleSoundlogic::getAiDopplerActive()) << "a new frame starts over";
}

TEST_F(VehicleSoundCarTest, TheDebugActionDrawsTheGraphOfTheFirstEngineOfItsKindOnly) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    InputEngine* input = GameEngine::getGameEngine()->getInputEngine();
    ASSERT_NE(input, nullptr);
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> human(
        new sound::KestruneVehicleEngineSoundBehavior("car", "engine", 0, "sound/engine/human.settings", false));
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> ai(
        new sound::KestruneVehicleEngineSoundBehavior("car", "engine", 1, "sound/engine/ai.settings", false));
    // One state is read and reused, so the triggers below differ only in the engine called and in
    // whether an action is waiting.
    const sound::VehicleSoundState state = sound::VehicleSoundState::read(*c);
    input->pushAction("visLoadAndRpm");
    // The AI engine is triggered first on purpose: it uses up the pushed action although the graph
    // asked for is the human one, which is why its chart exists but stays empty.
    ai->trigger(state);
    human->trigger(state);
    EXPECT_TRUE(ai->getShowGraph()) << "the first engine triggered takes the action";
    EXPECT_FALSE(human->getShowGraph());
    EXPECT_EQ(ai->getDebugChart()->getNumEntries(), 0u) << "the human graph of an AI car draws nothing";
    // The first push is already used up, so the human engine needs one of its own.
    input->pushAction("visLoadAndRpm");
    human->trigger(state);
    EXPECT_TRUE(human->getShowGraph());
    ASSERT_NE(human->getDebugChart(), nullptr);
    EXPECT_EQ(human->getDebugChart()->getNumEntries(), 4u) << "rpm, load, internal rpm and gear";
    // No action is pushed before this trigger. The graph stays on, and the count would rise to 8
    // if the curves were added on every trigger.
    human->trigger(state);
    EXPECT_EQ(human->getDebugChart()->getNumEntries(), 4u) << "the curves are added once";
}

TEST_F(VehicleSoundCarTest, StaticAndDynamicAssetsCountAlikeAndAContactWithoutATouchedSideIsSkipped) {
    KestruneCar* c = car();
    ASSERT_NE(c, nullptr);
    const struct {
        PhysicModelType type;  // PHYT_Unknown stands for no touched side at all
        int32_t kind;          // the entry a found touch sets, -1 none
    } cases[] = {{PHYT_Static, SoundContact::CHASSIS},
                 {PHYT_Dynamic, SoundContact::CHASSIS},
                 {PHYT_Terrain, SoundContact::GROUND},
                 {PHYT_Unknown, -1}};
    for (const auto& k : cases) {
        // A new logic for each case keeps an entry set by an earlier contact from passing for this
        // one.
        ref_ptr<KestruneVehicleSoundlogic> logic(new KestruneVehicleSoundlogic(0));
        ref_ptr<PhysicModel> model(new PhysicModel(k.type, "touched"));
        PhysicActor actor(model.get(), 0, nullptr);
        PhysicContact contact;
        // The actor is built in every case but left out for PHYT_Unknown, so that contact arrives
        // with a null other side and must set no entry.
        contact.other_actor = k.type == PHYT_Unknown ? nullptr : &actor;
        contact.events = physx::PxPairFlag::eNOTIFY_TOUCH_FOUND;
        contact.points.resize(1);
        contact.points[0].position = physx::PxVec3(0.0f, 100.0f, 0.0f);
        logic->onChassisContact(c, contact);
        // Checking the three kinds in turn proves that a touch sets its own entry and no other.
        // With kind -1 the comparison is false each time, so all three must be inactive.
        for (int32_t kind : {SoundContact::GROUND, SoundContact::CHASSIS, SoundContact::OTHER_VEHICLE})
            EXPECT_EQ(logic->getSoundContact().getEntry(kind).active, kind == k.kind) << k.type << " " << kind;
        if (k.kind == SoundContact::CHASSIS) {
            EXPECT_NE(logic->getSoundContact().getEntry(k.kind).horizontalRegion, SoundContactEntry::VCR_NONE);
        }
    }
}

TEST_F(VehicleSoundCarTest, TheDebugCommandsAreLinkedOncePerConsole) {
    auto makeEngine = [] {
        return ref_ptr<sound::KestruneVehicleEngineSoundBehavior>(
            new sound::KestruneVehicleEngineSoundBehavior("car", "engine", 1, "sound/engine/ai.settings", false));
    };
    for (int console = 0; console < 2; ++console) {
        ref_ptr<TextConsole> text(new TextConsole());
        ASSERT_EQ(TextConsole::getInstance(), text.get());
        // The link count is static and carries over from one console to the next, so each round
        // measures its own rise. From 3, two engines must give 4, not 5.
        const int before = sound::KestruneVehicleEngineSoundBehavior::getConsoleLinks();
        ref_ptr<sound::KestruneVehicleEngineSoundBehavior> a = makeEngine(), b = makeEngine();
        EXPECT_EQ(sound::KestruneVehicleEngineSoundBehavior::getConsoleLinks(), before + 1)
            << "console " << console << ": two engine sounds link the commands once";
        std::string arguments;
        // Both engines were made with controller 1, yet the human command has to be found as well
        // as the AI one.
        for (const char* command : {"sound: visLoadAndRpm", "sound: visLoadAndRpmAI"}) {
            const ConsoleCommand* linked = text->getCommandByName(command, arguments);
            ASSERT_NE(linked, nullptr) << command;
            EXPECT_EQ(linked->name, command);
        }
    }
}
}  // namespace
