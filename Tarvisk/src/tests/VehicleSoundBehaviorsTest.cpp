// The car's own sound behaviours on the stand-in, driven by a state record.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "Tarvisk/sound/KestruneVehicleEngineSoundBehavior.h"
#include "Tarvisk/sound/KestruneVehicleSoundBehaviors.h"
#include "Tarvisk/sound/SoundLogic.h"
#include "VehicleSoundFixture.h"
#include "AudioLockCheck.h"

namespace {
using vehicle_sound_test::SoundFixture;

// Adds nothing to the shared fixture except a suite name. Each test fills a state record and
// triggers a behaviour with it, one call per simulated update. Two things are checked separately:
// active_ is the behaviour's own view of whether its sound is on, while playing asks the event,
// which can go on sounding through its release after active_ has dropped.
class VehicleSoundBehaviorsTest : public SoundFixture {};

TEST_F(VehicleSoundBehaviorsTest, TheBoostRestartsOnceFollowsTheSpeedAndIsLetOutOnce) {
    ref_ptr<sound::KestruneVehicleBoostSoundBehavior> boost(
        new sound::KestruneVehicleBoostSoundBehavior("veh/car", "boost", 0, false));
    sound::VehicleSoundState car;
    car.nitro = 1.0f;
    FMOD::Event* first = nullptr;
    for (float speed : {50.0f, 80.0f, 120.0f}) {
        car.speed_kmh = speed;
        boost->trigger(car);
        FMOD::Event* event = boost->getDefinition().event_;
        // The first instance is remembered so that later triggers can be compared by pointer; a
        // restart on a different instance would show as a different event.
        if (!first) first = event;
        EXPECT_EQ(event, first) << "one instance through the boost";
        EXPECT_FLOAT_EQ(value(event, "speed"), speed);
        EXPECT_TRUE(boost->getDefinition().active_);
        EXPECT_TRUE(playing(event));
    }
    car.nitro = 0.0f;
    boost->trigger(car);
    EXPECT_FALSE(boost->getDefinition().active_);
    EXPECT_TRUE(playing(first)) << "let out through its release, not cut";
    // Further triggers without boost find the sound already let out and must leave it inactive.
    boost->trigger(car);
    boost->trigger(car);
    EXPECT_FALSE(boost->getDefinition().active_);
    // The boost comes back together with the sound switch going off, so the switch alone must keep
    // it from starting.
    car.sound_enabled = false;
    car.nitro = 1.0f;
    boost->trigger(car);
    EXPECT_FALSE(boost->getDefinition().active_) << "a car whose sound is off is ignored";
}

TEST_F(VehicleSoundBehaviorsTest, OneHopSoundPerHop) {
    ref_ptr<sound::KestruneVehicleBarrelRollSoundBehavior> roll(
        new sound::KestruneVehicleBarrelRollSoundBehavior("veh/car", {{0, "hop"}, {1, "ram"}}, 0, false));
    EXPECT_EQ(roll->getName(), "DefaultSoundBehavior");
    sound::VehicleSoundState car;
    car.has_player = true;
    car.has_sound_logic = true;
    // The hop type selects the entry: type 1 plays ram, and definition 0 with hop must stay
    // inactive.
    car.side_hop_type = 1;
    car.side_hop_started = true;
    roll->trigger(car);
    EXPECT_TRUE(roll->getDefinition(1).active_);
    EXPECT_TRUE(playing(roll->getDefinition(1).event_)) << "the second event of the description";
    EXPECT_FALSE(roll->getDefinition(0).active_);
    roll->trigger(car);
    EXPECT_TRUE(roll->getDefinition(1).active_) << "a flag still set does not restart it";
    // Dropping the flag is what ends the hop sound and makes room for a next one.
    car.side_hop_started = false;
    roll->trigger(car);
    EXPECT_FALSE(roll->getDefinition(1).active_);
    // The start flag is raised again but the sound logic is gone, so that condition is tested by
    // itself.
    car.has_sound_logic = false;
    car.side_hop_started = true;
    roll->trigger(car);
    EXPECT_FALSE(roll->getDefinition(1).active_) << "no logic, no hop sound";
}

TEST_F(VehicleSoundBehaviorsTest, TheDampersPlayOnBothAxlesAndAreLetOutOtherwise) {
    // The list names material 7 as excluded, which matters for the rows further down.
    ref_ptr<sound::KestruneVehicleDamperSoundBehavior> damper(
        new sound::KestruneVehicleDamperSoundBehavior("veh/car", "damper", 0, {{7, false}}, false));
    sound::VehicleSoundState car;
    car.speed_normed = 0.5f;
    damper->trigger(car);
    FMOD::Event* event = damper->getDefinition().event_;
    ASSERT_TRUE(playing(event));
    EXPECT_FLOAT_EQ(value(event, "speed"), 0.5f);
    struct Case {
        const char* name;
        float axles;
        int32_t front_left, front_right;
        bool keyed_off;
    };
    // An excluded material silences the damper only when both front wheels are on it: 7 and 7 lets
    // it out, 7 and 3 keeps it playing. The first row has no material at fault and is let out by
    // the axle value alone.
    const Case cases[] = {
        {"one axle in the air", 0.0f, -1, -1, true},
        {"both front wheels on an excluded material", 1.0f, 7, 7, true},
        {"one front wheel on it", 1.0f, 7, 3, false},
    };
    for (const Case& c : cases) {
        ref_ptr<sound::KestruneVehicleDamperSoundBehavior> d(
            new sound::KestruneVehicleDamperSoundBehavior("veh/car", "damper", 0, {{7, false}}, false));
        sound::VehicleSoundState s;
        // A trigger with the default state starts the sound first, so that the second one has
        // something to let out.
        d->trigger(s);
        s.ground_time[7] = c.axles;
        s.physic_material[0] = c.front_left;
        s.physic_material[1] = c.front_right;
        d->trigger(s);
        // A sound that has been let out still plays for the length of its release. Without running
        // the audio on, the rows expected to end would be found playing.
        mix(1200.0);
        EXPECT_EQ(!playing(d->getDefinition().event_), c.keyed_off) << c.name;
    }
}

TEST_F(VehicleSoundBehaviorsTest, TheShieldAndTheHealingLoopWhileTheirStateHolds) {
    ref_ptr<sound::KestruneVehicleElectricShieldSoundBehavior> shield(
        new sound::KestruneVehicleElectricShieldSoundBehavior("veh/car", {{0, "shield"}}, 0, false));
    ref_ptr<sound::KestruneVehicleHealingSoundBehavior> healing(
        new sound::KestruneVehicleHealingSoundBehavior("veh/car", {{0, "healing"}}, 0, false));
    EXPECT_EQ(shield->getName(), "DefaultSoundBehavior");
    sound::VehicleSoundState car;
    car.electric_shield = true;
    // Healing needs both a restore value and health below full. The restore value stays at 1 for
    // the rest of the test, so it is the health of 100 that ends the loop.
    car.health_restore = 1.0f;
    car.health = 50.0f;
    shield->trigger(car);
    healing->trigger(car);
    EXPECT_TRUE(shield->getDefinition().active_);
    EXPECT_TRUE(playing(shield->getDefinition().event_));
    EXPECT_TRUE(healing->getDefinition().active_);
    car.electric_shield = false;
    car.health = 100.0f;  // full: nothing to heal
    shield->trigger(car);
    healing->trigger(car);
    EXPECT_FALSE(shield->getDefinition().active_);
    EXPECT_FALSE(healing->getDefinition().active_);
    // The release has to run out first; active_ is already false while the events may still be
    // heard.
    mix(1200.0);
    EXPECT_FALSE(playing(shield->getDefinition().event_)) << "let out at the end of its loop";
    EXPECT_FALSE(playing(healing->getDefinition().event_));
}

TEST_F(VehicleSoundBehaviorsTest, AJumpLandsWithItsHeightAsIntensityOnceAndNotAtTheStart) {
    // The group path ends in a slash here, unlike in the other tests, and the event must still be
    // found.
    ref_ptr<sound::KestruneVehicleLandOnGroundSoundBehavior> land(
        new sound::KestruneVehicleLandOnGroundSoundBehavior("veh/car/", "landing", 1, false));
    sound::VehicleSoundState car;
    land->trigger(car);
    EXPECT_FALSE(playing(land->getDefinition().event_)) << "standing at the first trigger is no landing";
    car.wheels_in_air = 4;
    // The car rises to 4 and is already falling at 2.5 in the last step, so the kept height must
    // be the highest one seen and not the latest.
    for (float y : {1.0f, 4.0f, 2.5f}) {
        car.actor_position = Point3D(0.0f, y, 0.0f);
        land->trigger(car);
    }
    EXPECT_FLOAT_EQ(land->getMaxHeight(), 4.0f);
    car.wheels_in_air = 2;
    land->trigger(car);
    EXPECT_FALSE(playing(land->getDefinition().event_)) << "two wheels down is not yet the landing";
    // The landing counts only once no wheel is in the air. The peak of 4 then gives an intensity
    // of 0.5.
    car.wheels_in_air = 0;
    land->trigger(car);
    FMOD::Event* event = land->getDefinition().event_;
    ASSERT_TRUE(playing(event));
    EXPECT_FLOAT_EQ(value(event, "intensity"), 0.5f);
    // The height is cleared on landing, or the next small jump would sound as hard as this one.
    EXPECT_FLOAT_EQ(land->getMaxHeight(), 0.0f);
    // Lets the first landing sound finish, so that anything heard after the next trigger would be
    // a second one.
    mix(800.0);
    land->trigger(car);
    EXPECT_FALSE(playing(land->getDefinition().event_)) << "one sound per landing";
}

TEST_F(VehicleSoundBehaviorsTest, AMissileLockWithoutAShotPlaysHomingAndAShotTheLockTone) {
    ref_ptr<sound::KestruneVehicleMissileLockSoundBehavior> lock(
        new sound::KestruneVehicleMissileLockSoundBehavior("veh/car", "lock", 0, false));
    sound::VehicleSoundState car;
    car.locked_by_missile = true;
    lock->trigger(car);
    EXPECT_TRUE(playing(lock->getHomingDefinition().event_));
    EXPECT_FALSE(lock->getLockDefinition().active_);
    // The lock flag stays set, so it is the shot alone that switches from the homing sound to the
    // lock tone. The two are not to be active together.
    car.homed_shot = true;
    lock->trigger(car);
    mix(50.0);
    EXPECT_FALSE(lock->getHomingDefinition().active_);
    EXPECT_TRUE(playing(lock->getLockDefinition().event_));
    // Both flags are cleared, and then neither sound may remain, including the homing one that was
    // switched off earlier.
    car.locked_by_missile = false;
    car.homed_shot = false;
    lock->trigger(car);
    mix(50.0);
    EXPECT_FALSE(playing(lock->getLockDefinition().event_));
    EXPECT_FALSE(playing(lock->getHomingDefinition().event_));
}

// Four behaviours share one group, but only the human and the AI instance count as users. The
// count must reach zero exactly when the second of them goes, although the network car and the
// prototype still exist.
TEST_F(VehicleSoundBehaviorsTest, GroupsAreFreedWithTheirLastUserOnly) {
    ref_ptr<sound::KestruneVehicleBoostSoundBehavior> a(
        new sound::KestruneVehicleBoostSoundBehavior("veh/car", "boost", 0, false));
    ref_ptr<sound::KestruneVehicleBoostSoundBehavior> b(
        new sound::KestruneVehicleBoostSoundBehavior("veh/car", "boost", 1, false));
    ref_ptr<sound::KestruneVehicleBoostSoundBehavior> network(
        new sound::KestruneVehicleBoostSoundBehavior("veh/car", "boost", 2, false));
    sound::KestruneVehicleBoostSoundBehavior prototype("veh/car", "boost", 0, true);
    EXPECT_EQ(sound::VehicleSoundResources::groupUsers("veh/car"), 2) << "prototypes and network cars do not count";
    // Releasing the last reference destroys the first behaviour and drops its use of the group.
    // The group must stay loaded for the other car, which the trigger below proves by sounding.
    a = nullptr;
    EXPECT_EQ(sound::VehicleSoundResources::groupUsers("veh/car"), 1);
    sound::VehicleSoundState car;
    car.nitro = 1.0f;
    b->trigger(car);
    EXPECT_TRUE(playing(b->getDefinition().event_)) << "the other car's boost still sounds";
    b = nullptr;
    EXPECT_EQ(sound::VehicleSoundResources::groupUsers("veh/car"), 0);
}

// Each row holds a function that makes the behaviour, not the behaviour itself, so that it is
// created just before its own check. The engine row uses an AI car, which writes no settings file
// when its own is missing.
TEST_F(VehicleSoundBehaviorsTest, DestructorsThatStopEventsWaitForTheAudioLock) {
    using Make = std::function<sound::TriggerSoundBehavior*()>;
    const struct {
        const char* name;
        Make make;
    } cases[] = {
        {"boost", [] { return new sound::KestruneVehicleBoostSoundBehavior("veh/car", "boost", 0, false); }},
        {"damper", [] { return new sound::KestruneVehicleDamperSoundBehavior("veh/car", "damper", 0, {}, false); }},
        {"shield",
         [] {
             return new sound::KestruneVehicleElectricShieldSoundBehavior("veh/car", {{0, "shield"}}, 0, false);
         }},
        {"landing", [] { return new sound::KestruneVehicleLandOnGroundSoundBehavior("veh/car", "landing", 0, false); }},
        {"lock", [] { return new sound::KestruneVehicleMissileLockSoundBehavior("veh/car", "lock", 0, false); }},
        {"engine",
         [] {
             return new sound::KestruneVehicleEngineSoundBehavior("veh/car", "engine_loop", 1,
                                                                  "sound/engine/l.settings", false);
         }},
    };
    // The new behaviour is passed on as a temporary, so no reference is kept here that would delay
    // its destruction beyond the helper's control.
    for (const auto& c : cases)
        EXPECT_TRUE(audio_lock_check::destructionWaitsForTheLock(ref_ptr<sound::TriggerSoundBehavior>(c.make())))
            << c.name;
}

// Runs without the sound fixture, so nothing has set up audio for it: cloning and a trigger with
// null arguments have to work on their own.
TEST(DefaultSoundBehavior, StartsOnlyWithARider) {
    sound::DefaultSoundBehavior prototype("g", "e", 0, true);
    EXPECT_EQ(prototype.getName(), "DefaultSoundBehavior");
    ref_ptr<sound::TriggerSoundBehavior> copy = prototype.clone();
    // The copy must be an instance even though its source is a prototype.
    EXPECT_FALSE(static_cast<sound::DefaultSoundBehavior*>(copy.get())->isPrototype());
    copy->triggerSound(nullptr, nullptr);  // neither a rider nor an event: nothing to start, no crash
}
}  // namespace
