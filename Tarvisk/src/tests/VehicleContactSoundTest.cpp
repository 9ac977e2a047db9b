// The car body's sounds on the stand-in: contacts, crash, ground, rolling,
// sparks, plasma shield and scraping, driven by a state record and a contact
// record of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <filesystem>
#include <set>
#include <thread>

#include "ContactSoundFixture.h"
#include "win32/win32_crt.h"
#include "Tarvisk/sound/KestruneVehicleContactSoundBehaviors.h"
#include "Tarvisk/sound/SoundContact.h"
#include "AudioLockCheck.h"

namespace {
using sound::KestruneVehicleOnContactSoundBehavior;
using Key = KestruneVehicleOnContactSoundBehavior;

// The tests read slots by the Key constants through at(), which throws for a missing key, so each
// slot a test asks for has to be named here. The names are events of the body/car group.
const std::map<int, std::string> kContactNames = {{0, "chassis"}, {1, "crash"},     {2, "ground"},
                                                  {3, "roof"},    {4, "other_car"}, {5, "front"},
                                                  {6, "side"},    {7, "rear"},      {8, "unused"}};

// The googletest framework builds a new fixture for each test, so the contact and state records
// start fresh every time. The behaviours are locals of the tests and are released before the
// records they point into.
class VehicleContactSoundTest : public contact_sound_test::ContactSoundFixture {
protected:
    // The controller picks the kind of car: 0 is a human's, 1 an AI's and 2 a network car. The
    // closing false makes a working behaviour; the group test passes true for a prototype, which
    // is not counted as a user of the event group.
    ref_ptr<KestruneVehicleOnContactSoundBehavior> contactSound(int32_t controller) {
        return new KestruneVehicleOnContactSoundBehavior("body/car", kContactNames, controller, false);
    }
    // Returns the event the slot holds now. Tests that expect a second start ask again rather than
    // keep the earlier pointer.
    static FMOD::Event* slotEvent(const KestruneVehicleOnContactSoundBehavior& b, int key) {
        return b.getSlots().at(key).definition_.event_;
    }
    // This is the slot's latch, not its sound: it stays set after the event has ended and clears
    // when the contact ends or, for the crash, when the car is alive again. Use playing() to ask
    // whether anything is heard.
    static bool triggered(const KestruneVehicleOnContactSoundBehavior& b, int key) {
        return b.getSlots().at(key).triggered_;
    }
    // Switches the chassis entry on and leaves it on until contact_.reset(). Calling it again
    // without a reset therefore describes one lasting contact that moves to another region, not a
    // new contact. The material of the entry is not written here.
    void touch(int32_t region, float intensity = 3.0f) {
        SoundContactEntry& e = contact_.entry(SoundContact::CHASSIS);
        e.active = true;
        e.horizontalRegion = region;
        e.intensity = intensity;
    }

    // Each test hangs this record on car_.sound_contact itself. As the state holds only a pointer,
    // later changes through touch() or reset() are seen by the next trigger() without setting it
    // again.
    SoundContact contact_;
    sound::VehicleSoundState car_;
};

TEST_F(VehicleContactSoundTest, AHumanFrontContactPlaysOnceAndItsSideEventWhenItMovesAnAiPlaysTheChassisEvent) {
    car_.sound_contact = &contact_;
    ref_ptr<KestruneVehicleOnContactSoundBehavior> human = contactSound(0);
    touch(SoundContactEntry::VCR_FRONT);
    human->trigger(car_);
    ASSERT_TRUE(playing(slotEvent(*human, Key::FRONT)));
    EXPECT_FLOAT_EQ(value(slotEvent(*human, Key::FRONT), "intensity"), 6.0f) << "twice the contact's intensity";
    // Mixing this long lets the first sound run out. If the event still plays after the next
    // trigger(), it can only have been started a second time.
    mix(700.0);
    human->trigger(car_);
    EXPECT_FALSE(playing(slotEvent(*human, Key::FRONT))) << "one front sound for one lasting contact";
    // No reset() comes in between, so the entry never goes off: the side slot starts because it
    // has a latch of its own, while the front slot stays latched and silent.
    touch(SoundContactEntry::VCR_SIDE);
    human->trigger(car_);
    EXPECT_TRUE(playing(slotEvent(*human, Key::SIDE))) << "the same contact moved to the side";
    EXPECT_FALSE(playing(slotEvent(*human, Key::FRONT)));
    EXPECT_FALSE(triggered(*human, Key::CHASSIS));

    // A new behaviour has unlatched slots of its own, so the contact still standing in the shared
    // record counts as a first contact for it.
    ref_ptr<KestruneVehicleOnContactSoundBehavior> ai = contactSound(1);
    // The contact is not ended between regions, so the chassis latch set by the first one simply
    // lasts. What each further region adds is the check that none of the three regional slots is
    // ever used for an AI car.
    for (int32_t region : {SoundContactEntry::VCR_FRONT, SoundContactEntry::VCR_SIDE, SoundContactEntry::VCR_REAR}) {
        touch(region);
        ai->trigger(car_);
        EXPECT_TRUE(triggered(*ai, Key::CHASSIS)) << region;
        for (int key : {Key::FRONT, Key::SIDE, Key::REAR}) EXPECT_FALSE(triggered(*ai, key)) << region;
    }
    EXPECT_TRUE(playing(slotEvent(*ai, Key::CHASSIS)));
}

// Only the contact sounds started lately are asked and placed each frame: those still sounding follow the car,
// one that has ended is left where it ended, and a later start is placed again.
TEST_F(VehicleContactSoundTest, ContactSoundsFollowTheCarWhileTheySound) {
    car_.sound_contact = &contact_;
    ref_ptr<KestruneVehicleOnContactSoundBehavior> ai = contactSound(1);
    // Reads the position alone; velocity and orientation are passed as null because they are not
    // wanted. A failing call is reported but does not stop the test, and the vector starts at zero
    // so the result is still defined.
    const auto height = [](FMOD::Event* event) {
        FMOD_VECTOR at{};
        EXPECT_EQ(event->get3DAttributes(&at, nullptr, nullptr), FMOD_OK);
        return at.y;
    };
    touch(SoundContactEntry::VCR_FRONT);
    // The car is put at heights 1, 4 and 9 in turn, so the height read back from the event tells
    // which trigger() placed it last.
    car_.actor_position = Point3D(0.0f, 1.0f, 0.0f);
    ai->trigger(car_);
    FMOD::Event* chassis = slotEvent(*ai, Key::CHASSIS);
    ASSERT_TRUE(playing(chassis));
    car_.actor_position = Point3D(0.0f, 4.0f, 0.0f);
    ai->trigger(car_);
    EXPECT_FLOAT_EQ(height(chassis), 4.0f) << "with the car while it sounds";
    mix(700.0);
    ASSERT_FALSE(playing(chassis));
    // The contact is still on here, but its slot is latched, so this frame neither restarts the
    // ended sound nor moves it: the event keeps height 4 although the car is at 9.
    car_.actor_position = Point3D(0.0f, 9.0f, 0.0f);
    ai->trigger(car_);
    EXPECT_FLOAT_EQ(height(chassis), 4.0f) << "left where it ended";
    // The behaviour has to see one frame without contact to re-arm. Without the trigger() between
    // reset() and touch(), the two contacts would look like one and no new sound would start.
    contact_.reset();
    ai->trigger(car_);
    touch(SoundContactEntry::VCR_FRONT);
    ai->trigger(car_);
    ASSERT_TRUE(playing(slotEvent(*ai, Key::CHASSIS)));
    EXPECT_FLOAT_EQ(height(slotEvent(*ai, Key::CHASSIS)), 9.0f) << "a new contact sounds where the car is";
}

// Walks one contact through all regions so that four latches are set together, then checks that a
// single frame without contact clears them all rather than one per call.
TEST_F(VehicleContactSoundTest, AnEndedContactReArmsEveryChassisSlotInOneCall) {
    car_.sound_contact = &contact_;
    ref_ptr<KestruneVehicleOnContactSoundBehavior> human = contactSound(0);
    // A human car with no region falls back to the chassis slot, while the other three regions use
    // their own slots. Latches add up because the contact never ends inside the loop.
    for (int32_t region : {SoundContactEntry::VCR_NONE, SoundContactEntry::VCR_FRONT, SoundContactEntry::VCR_SIDE,
                           SoundContactEntry::VCR_REAR}) {
        touch(region);
        human->trigger(car_);
    }
    for (int key : {Key::CHASSIS, Key::FRONT, Key::SIDE, Key::REAR}) ASSERT_TRUE(triggered(*human, key)) << key;
    contact_.reset();
    human->trigger(car_);
    for (int key : {Key::CHASSIS, Key::UNUSED, Key::FRONT, Key::REAR, Key::SIDE})
        EXPECT_FALSE(triggered(*human, key)) << key;
    // A newly touched asset counts as a contact although the entry is off.
    contact_.assetContacts[7] = 0;
    human->trigger(car_);
    EXPECT_TRUE(triggered(*human, Key::CHASSIS));
}

// The crash is tied to the change from alive to dead, not to being dead. The test goes through
// death, staying dead, respawn and a second death by another kind of killer.
TEST_F(VehicleContactSoundTest, TheCrashPlaysOncePerDeathAndAHumanShootersKillCarriesItsRolloffAndPriority) {
    car_.sound_contact = &contact_;
    ref_ptr<KestruneVehicleOnContactSoundBehavior> b = contactSound(1);
    // The behaviour has never seen this car alive, and its first frame with no health still counts
    // as a death.
    car_.health = 0.0f;
    car_.killed_by_bullet = true;
    car_.killer_is_human_shooter = true;
    b->trigger(car_);
    FMOD::Event* crash = slotEvent(*b, Key::CRASH);
    ASSERT_TRUE(playing(crash));
    EXPECT_TRUE(b->getKilledByHumanShooter());
    EXPECT_FLOAT_EQ(property(crash, FMOD_EVENTPROPERTY_3D_MINDISTANCE), 33.0f);
    // In FMOD a lower number is a more important priority, so 0 is the last to lose its voice,
    // against 128 for the ordinary crash further down.
    EXPECT_EQ(b->getCrashPriority(), 0);
    mix(700.0);
    // The state stays dead with the same killer flags throughout, so only the latch keeps the
    // crash from starting again and only the first frame may report the human shooter.
    for (int i = 0; i < 3; ++i) b->trigger(car_);
    EXPECT_FALSE(b->getKilledByHumanShooter()) << "only in the frame the death is first seen";
    EXPECT_FALSE(playing(slotEvent(*b, Key::CRASH))) << "no second crash while the wreck stays";
    // One living frame between the deaths is what clears the crash latch; two deaths without it
    // would give one crash.
    car_.health = 100.0f;
    b->trigger(car_);
    EXPECT_FALSE(triggered(*b, Key::CRASH)) << "re-armed by the respawn";
    car_.health = 0.0f;
    // Only the kind of shooter changes, and killed_by_bullet stays true. The special rolloff and
    // priority must therefore depend on the shooter being human and must not be left over from the
    // first kill.
    car_.killer_is_human_shooter = false;  // an AI shooter
    b->trigger(car_);
    crash = slotEvent(*b, Key::CRASH);
    EXPECT_TRUE(playing(crash));
    EXPECT_FALSE(b->getKilledByHumanShooter());
    EXPECT_EQ(b->getCrashPriority(), 128) << "the event's own priority";
    EXPECT_NE(property(crash, FMOD_EVENTPROPERTY_3D_MINDISTANCE), 33.0f);
}

// Two things are checked: the air time that opens the ground sound, and the random intensity drawn
// for each landing together with where that draw comes from.
TEST_F(VehicleContactSoundTest, TheGroundSoundsOnlyWithAllWheelsLongInTheAirAtAnIntensityFrom15To30) {
    car_.sound_contact = &contact_;
    ref_ptr<KestruneVehicleOnContactSoundBehavior> b = contactSound(0);
    // The limit itself is excluded: 100 stays silent and 101 plays. Only entry 7 of the air times
    // is changed, so it alone decides here; the rolling tests use entries 0 to 3 for the single
    // wheels.
    for (float air : {0.0f, 50.0f, 100.0f}) {
        car_.air_time[7] = air;
        contact_.entry(SoundContact::GROUND).active = true;
        b->trigger(car_);
        EXPECT_FALSE(triggered(*b, Key::GROUND)) << air;
    }
    car_.air_time[7] = 101.0f;
    std::set<float> seen;
    // The game's generator is left where it was: the draws come from the behaviour's own stream.
    crt_srand(11u);
    // Takes the first number after the seed, then seeds again, so the generator stands just before
    // that number. If anything in the loop drew from it, the comparison at the end would get a
    // later number.
    const int expected = crt_rand();
    crt_srand(11u);
    // Each round is a full landing: contact on starts the sound and draws an intensity, contact
    // off re-arms the slot. Without the second half all rounds but the first would be latched and
    // repeat one value.
    for (int i = 0; i < 200; ++i) {
        contact_.entry(SoundContact::GROUND).active = true;
        b->trigger(car_);
        ASSERT_TRUE(triggered(*b, Key::GROUND));
        const float v = b->getLastGroundIntensity();
        EXPECT_GE(v, 15.0f);
        EXPECT_LT(v, 30.0f);
        EXPECT_FLOAT_EQ(value(slotEvent(*b, Key::GROUND), "intensity"), v);
        seen.insert(v);
        contact_.entry(SoundContact::GROUND).active = false;
        b->trigger(car_);
        ASSERT_FALSE(triggered(*b, Key::GROUND));
    }
    EXPECT_GT(seen.size(), 100u) << "a fresh draw for each landing";
    EXPECT_EQ(crt_rand(), expected);
}

// Two properties are set so that applying just one of them would show. The crash is started
// afterwards on the same behaviour, where the values given for contacts must not reach it.
TEST_F(VehicleContactSoundTest, EveryEventPropertyIsAppliedToTheContactsButNeverToTheCrash) {
    car_.sound_contact = &contact_;
    ref_ptr<KestruneVehicleOnContactSoundBehavior> b = contactSound(1);
    std::map<int, float> properties = {{FMOD_EVENTPROPERTY_3D_MINDISTANCE, 5.0f},
                                       {FMOD_EVENTPROPERTY_3D_MAXDISTANCE, 500.0f}};
    b->setEventProperties(properties);
    touch(SoundContactEntry::VCR_FRONT);
    b->trigger(car_);
    FMOD::Event* chassis = slotEvent(*b, Key::CHASSIS);
    EXPECT_FLOAT_EQ(property(chassis, FMOD_EVENTPROPERTY_3D_MINDISTANCE), 5.0f);
    EXPECT_FLOAT_EQ(property(chassis, FMOD_EVENTPROPERTY_3D_MAXDISTANCE), 500.0f) << "not only the first";
    car_.health = 0.0f;
    b->trigger(car_);
    EXPECT_NE(property(slotEvent(*b, Key::CRASH), FMOD_EVENTPROPERTY_3D_MINDISTANCE), 5.0f);
}

TEST_F(VehicleContactSoundTest, AnAssetContactAlsoPlaysTheImpactOfItsMaterial) {
    car_.sound_contact = &contact_;
    ref_ptr<KestruneVehicleOnContactSoundBehavior> b = contactSound(0);
    ASSERT_TRUE(b->getUseAssetImpact());
    // Contact materials are looked up with a different function from the one the rolling tests
    // use. The contact entry and the impact event table go by this id, and -1 means the name is
    // unknown.
    const int sand = materials_.getContactSoundMaterialIDFromName("sand");
    ASSERT_NE(sand, -1);
    ASSERT_TRUE(b->getAssetImpactEvents().count(sand));
    touch(SoundContactEntry::VCR_FRONT);
    // touch() leaves the material alone, so it is set separately. It selects which impact event
    // plays beside the contact's own sound.
    contact_.entry(SoundContact::CHASSIS).soundMaterialId = sand;
    b->trigger(car_);
    EXPECT_TRUE(playing(b->getAssetImpactEvents().at(sand).event_));
}

TEST_F(VehicleContactSoundTest, RollingMatchesMaterialsByKindAndFollowsTheFastestSpeedSeen) {
    const int sandSound = materials_.getSoundMaterialID("sand");
    ASSERT_GE(sandSound, 0);
    // The sound material sand, and a physic material with the same number.
    ref_ptr<sound::KestruneVehicleOnGroundSoundBehavior> bySound(
        new sound::KestruneVehicleOnGroundSoundBehavior("body/car", "rolling", 1, {{sandSound, true}}, false));
    ref_ptr<sound::KestruneVehicleOnGroundSoundBehavior> byPhysic(
        new sound::KestruneVehicleOnGroundSoundBehavior("body/car", "rolling", 1, {{sandSound, false}}, false));
    sound::VehicleSoundState car;
    // Wheels 0 and 1 get the listed number as sound material but a different number as physic
    // material. The behaviour that lists the number as a physic material can only start if the two
    // kinds are mixed up.
    car.sound_material[0] = car.sound_material[1] = sandSound;
    car.physic_material[0] = car.physic_material[1] = sandSound + 5;
    for (int i = 0; i < 5; ++i) {
        bySound->trigger(car);
        byPhysic->trigger(car);
    }
    EXPECT_FALSE(bySound->getRollingStopped());
    EXPECT_TRUE(byPhysic->getRollingStopped()) << "a physic material never matches a sound material id";
    EXPECT_GT(bySound->getFadeValue(), 0.0f);
    EXPECT_EQ(byPhysic->getFadeValue(), 0.0f);

    // A fresh behaviour is needed because the speed reference never falls; one already driven
    // faster would not show the starting value of 50.
    ref_ptr<sound::KestruneVehicleOnGroundSoundBehavior> slow(
        new sound::KestruneVehicleOnGroundSoundBehavior("body/car", "rolling", 1, {{sandSound, true}}, false));
    car.linear_velocity = Point3D(10.0f, 0.0f, 0.0f);
    // The speed is smoothed over frames, so many equal frames are run until it has settled at 10 /
    // 50 = 0.2.
    for (int i = 0; i < 200; ++i) slow->trigger(car);
    EXPECT_FLOAT_EQ(slow->getSpeedReference(), 50.0f) << "starts at 50 and only grows";
    EXPECT_NEAR(slow->getSmoothedSpeed(), 10.0f / 50.0f, 1e-3f);
    // The drive at 80 raises the reference to 80 and the one at 60 must leave it there, giving 60
    // / 80 = 0.75. A reference that followed the speed down would give 1 instead.
    for (float top : {80.0f, 60.0f}) {
        car.linear_velocity = Point3D(top, 0.0f, 0.0f);
        for (int i = 0; i < 200; ++i) slow->trigger(car);
    }
    EXPECT_FLOAT_EQ(slow->getSpeedReference(), 80.0f);
    EXPECT_NEAR(slow->getSmoothedSpeed(), 60.0f / 80.0f, 1e-3f) << "1 only at the fastest speed seen";
    EXPECT_NEAR(value(slow->getMainDefinition().event_, "speed"), slow->getSmoothedSpeed(), 1e-4f);
    EXPECT_GE(sound::KestruneVehicleOnGroundSoundBehavior::kMinSpeedReference, 40.0f);
}

// The rolling loop's fade level rises 3 a millisecond of frame time: at 33.333 ms frames it reaches full in ten
// frames, its volume the square of the level's share all the way, in the event and in what the mix makes of it;
// off the material it falls the same way and then stops.
TEST_F(VehicleContactSoundTest, TheRollingLoopSwellsWithTheSquareOfItsFadeAndFallsTheSameWay) {
    const int sandSound = materials_.getSoundMaterialID("sand");
    ref_ptr<sound::KestruneVehicleOnGroundSoundBehavior> b(
        new sound::KestruneVehicleOnGroundSoundBehavior("body/car", "rolling", 1, {{sandSound, true}}, false));
    sound::VehicleSoundState car;
    car.sound_material[0] = car.sound_material[1] = sandSound;
    // A frame adds 3 x 33.333 = 100 to the level, so ten frames make the full 1000. The car's own
    // now_ms is never moved in this test; the fade does not run on it.
    const double frameMs = 1000.0 / 30.0;
    tools().setFrameClock(static_cast<float>(frameMs), 1000.0);
    // Plays one frame and returns how loud it was. The order matters: trigger() sets the volume,
    // the clock moves on by a frame in nanoseconds, and the update then mixes the block whose root
    // mean square is taken. An empty block gives 0 instead of a division by zero.
    const auto frame = [&] {
        b->trigger(car);
        now_ += static_cast<LONGLONG>(frameMs * 1e6);
        tools().updateEventSystem();
        const std::vector<float> block = platform::fmod::takeMixedSamples();
        double sum = 0.0;
        for (float x : block) sum += static_cast<double>(x) * x;
        return block.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(block.size()));
    };
    mix(100.0);
    std::vector<double> levels;
    for (int k = 1; k <= 12; ++k) {
        levels.push_back(frame());
        FMOD::Event* main = b->getMainDefinition().event_;
        ASSERT_TRUE(playing(main)) << k;
        float volume = -1.0f;
        main->getVolume(&volume);
        // Frame 3 has a share of 0.3 and so a volume of 0.09. The cap is needed for frames 11 and
        // 12, where the product passes 1.
        const float share = std::min(1.0f, static_cast<float>(k * 3.0 * frameMs / 1000.0));
        EXPECT_NEAR(volume, share * share, 1e-3f) << "frame " << k;
    }
    // The mix follows the volume a frame at a time (each block glides from the last frame's volume to this one's).
    for (size_t k = 1; k < 10; ++k) EXPECT_GT(levels[k], levels[k - 1] * 1.15) << "frame " << k + 1;
    EXPECT_NEAR(levels[11], levels[10], levels[10] * 0.05) << "full from the tenth frame on";
    // Index 6 is the seventh frame, whose volume is 0.7 x 0.7 = 0.49 of full, well below the
    // bound.
    EXPECT_LT(levels[6], levels[11] * 0.7) << "3 dB or more under full at 70 % of the fade";
    // This material is not in the list, so the loop fades out: ten frames take off 100 each and
    // bring the level from 1000 to 0.
    car.sound_material[0] = car.sound_material[1] = sandSound + 7;
    for (int k = 1; k <= 10; ++k) frame();
    EXPECT_TRUE(b->getRollingStopped());
    EXPECT_FLOAT_EQ(b->getFadeValue(), 0.0f);
    // The faded state is checked first; whether the event itself has stopped is asked only after
    // one more frame and some mixing.
    frame();
    mix(100.0);
    EXPECT_FALSE(playing(b->getMainDefinition().event_)) << "stopped once faded out";
}

// The wheels start in the air above a listed material, which must stay silent, and then all touch
// down in the same frame, so one trigger() has to start four events in four different slots.
TEST_F(VehicleContactSoundTest, AFourWheelLandingOnAListedMaterialPlaysFourEnterEvents) {
    const int sandSound = materials_.getSoundMaterialID("sand");
    ref_ptr<sound::KestruneVehicleOnGroundSoundBehavior> b(
        new sound::KestruneVehicleOnGroundSoundBehavior("body/car", "rolling", 0, {{sandSound, true}}, false));
    ASSERT_EQ(b->getEnterEvents().size(), 4u);
    sound::VehicleSoundState car;
    for (int w = 0; w < 4; ++w) {
        car.sound_material[w] = sandSound;
        car.air_time[w] = 500.0f;
    }
    car.linear_velocity = Point3D(50.0f, 0.0f, 0.0f);
    car.max_speed = 100.0f;
    b->trigger(car);
    EXPECT_EQ(b->getEnterStarts(), 0) << "in the air";
    for (int w = 0; w < 4; ++w) car.air_time[w] = 0.0f;
    b->trigger(car);
    EXPECT_EQ(b->getEnterStarts(), 4);
    // The cursor moves one slot per start and wraps at the pool's size: four starts in four slots
    // bring it back to 0.
    EXPECT_EQ(b->getEnterCursor(), 0) << "four consecutive slots, wrapped";
    // A set drops repeated pointers, so a size of four proves that each wheel has an event of its
    // own and none is cut off by the next.
    std::set<FMOD::Event*> slots(b->getEnterEvents().begin(), b->getEnterEvents().end());
    EXPECT_EQ(slots.size(), 4u);
    for (FMOD::Event* e : b->getEnterEvents()) EXPECT_FLOAT_EQ(value(e, "speed"), 1.0f) << "0.5 of the top speed, x2";
    b->trigger(car);
    EXPECT_EQ(b->getEnterStarts(), 4) << "one per touchdown";
}

// Leaving means a change of surface while the wheel stays on the ground. The rear wheels test
// lifting off, the front wheels test rolling off, and the knock hold has to be waited out between
// the changes.
TEST_F(VehicleContactSoundTest, AWheelRollingOffAListedSurfacePlaysALeaveEventAndOneLiftedOffPlaysNone) {
    const int sandSound = materials_.getSoundMaterialID("sand");
    ref_ptr<sound::KestruneVehicleOnGroundSoundBehavior> b(
        new sound::KestruneVehicleOnGroundSoundBehavior("body/car", "rolling", 0, {{sandSound, true}}, false));
    ASSERT_EQ(b->getLeaveEvents().size(), 2u) << "one slot per allowed playback";
    sound::VehicleSoundState car;
    for (int w = 0; w < 4; ++w) car.sound_material[w] = sandSound;
    car.linear_velocity = Point3D(25.0f, 0.0f, 0.0f);
    car.max_speed = 100.0f;
    b->trigger(car);
    b->trigger(car);
    EXPECT_EQ(b->getLeaveStarts(), 0) << "on the surface";
    // The rear wheels come off into the air: no leave sound.
    car.air_time[2] = car.air_time[3] = 500.0f;
    b->trigger(car);
    EXPECT_EQ(b->getLeaveStarts(), 0);
    // The front wheels roll onto another surface, still on the ground, later than their landing's knocks: one
    // each, in consecutive slots.
    car.now_ms += sound::KestruneVehicleOnGroundSoundBehavior::kKnockHoldMs;
    // The landing counted as a knock for these wheels, which is why the clock is moved first; at
    // the same time value the hold would swallow both leave sounds. The new number is simply one
    // that is not listed.
    car.sound_material[0] = car.sound_material[1] = sandSound + 9;
    b->trigger(car);
    EXPECT_EQ(b->getLeaveStarts(), 2);
    EXPECT_EQ(b->getLeaveCursor(), 0) << "two slots used, wrapped";
    for (FMOD::Event* e : b->getLeaveEvents()) {
        EXPECT_TRUE(playing(e));
        EXPECT_FLOAT_EQ(value(e, "speed"), 0.5f) << "a quarter of the top speed, x2";
    }
    b->trigger(car);
    EXPECT_EQ(b->getLeaveStarts(), 2) << "once per leaving";
    // Back on and off again, later than the hold: heard again.
    car.now_ms += sound::KestruneVehicleOnGroundSoundBehavior::kKnockHoldMs;
    // Only wheel 0 goes back, so leaving again adds a single start, from 2 to 3. Entering and
    // leaving share the hold, so the clock is moved before each of the two changes.
    car.sound_material[0] = sandSound;
    b->trigger(car);
    car.now_ms += sound::KestruneVehicleOnGroundSoundBehavior::kKnockHoldMs;
    car.sound_material[0] = sandSound + 9;
    b->trigger(car);
    EXPECT_EQ(b->getLeaveStarts(), 3);
    for (int32_t controller : {1, 2}) {
        ref_ptr<sound::KestruneVehicleOnGroundSoundBehavior> other(new sound::KestruneVehicleOnGroundSoundBehavior(
            "body/car", "rolling", controller, {{sandSound, true}}, false));
        EXPECT_TRUE(other->getLeaveEvents().empty()) << "only a human car has the pools: " << controller;
    }
}

// A wheel on the edge of a listed surface, on it and off it by turns: it knocks on a change 150 ms or more after
// its last knock, not on every change (a rattle at the frame rate where the edge flips each frame).
TEST_F(VehicleContactSoundTest, AWheelFlippingAtASurfacesEdgeKnocksAtMostOnceIn150Ms) {
    const int sandSound = materials_.getSoundMaterialID("sand");
    struct Case {
        int period;  // frames of 33.333 ms between the wheel's changes
        int changes;
        // Counts enter and leave sounds together, without the landing. Four frames are 133 ms,
        // inside the hold, and five are 167 ms. A change each frame thus knocks every 5 frames, 60
        // / 5 = 12; a change every second frame first fits at 6 frames, 60 / 6 = 10; with a change
        // every sixth frame all 10 are heard.
        int knocks;
    };
    // 60 frames: every frame (a knock each fifth), every other (each third change), every sixth (each change).
    const Case cases[] = {{1, 60, 12}, {2, 30, 10}, {6, 10, 10}};
    for (const Case& c : cases) {
        ref_ptr<sound::KestruneVehicleOnGroundSoundBehavior> b(
            new sound::KestruneVehicleOnGroundSoundBehavior("body/car", "rolling", 0, {{sandSound, true}}, false));
        sound::VehicleSoundState car;
        // The other wheels stay on an unlisted surface, so every start counted below belongs to
        // wheel 0.
        for (int w = 1; w < 4; ++w) car.sound_material[w] = sandSound + 9;
        car.sound_material[0] = sandSound;
        car.linear_velocity = Point3D(25.0f, 0.0f, 0.0f);
        car.max_speed = 100.0f;
        car.now_ms = 5000.0;
        // The landing is a knock too and starts the first hold, which is why the loop's frames
        // count from it and one enter start is taken off in the sum.
        b->trigger(car);
        ASSERT_EQ(b->getEnterStarts(), 1) << "the wheel comes down on the surface";
        bool on = true;
        int changes = 0;
        for (int frame = 1; frame <= 60; ++frame) {
            // The time is worked out from the frame number rather than added up, so rounding does
            // not build up over the 60 frames.
            car.now_ms = 5000.0 + frame * 1000.0 / 30.0;
            if (frame % c.period == 0) {
                on = !on;
                car.sound_material[0] = on ? sandSound : sandSound + 9;
                ++changes;
            }
            b->trigger(car);
        }
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(b->getEnterStarts() - 1 + b->getLeaveStarts(), c.knocks) << "a change every " << c.period;
        // The heard changes fall by turns on leaving and entering in each of the three cases, so
        // half of them are leaves: 6 of 12, or 5 of 10.
        EXPECT_GE(b->getLeaveStarts(), c.knocks / 2) << "leaving knocks as entering does: " << c.period;
    }
}

// Every case runs the same course: a baseline frame, a burst of hits inside the window, then a
// frame after the window has passed. The limit is exclusive, as 30 hits stay silent and 31 sound.
TEST_F(VehicleContactSoundTest, SparksStartAbove30HitsIn2SecondsForEveryKindOfCar) {
    struct Case {
        int32_t controller;
        uint32_t hits;
        bool sounding;
        // The expected value of num_impacts is the hits in the window divided by 100, so 31 hits
        // give 0.31.
        float density;
    };
    const Case cases[] = {
        {0, 30, false, 0.0f}, {0, 31, true, 0.31f}, {0, 50, true, 0.5f}, {1, 31, true, 0.31f}, {2, 50, true, 0.5f}};
    for (const Case& c : cases) {
        ref_ptr<sound::KestruneVehicleImpactSparksSoundBehavior> b(
            new sound::KestruneVehicleImpactSparksSoundBehavior("body/car", "sparks", c.controller, false));
        sound::VehicleSoundState car;
        car.now_ms = 10000.0;
        car.bullet_impacts = 7;  // taken before the sound existed: not counted
        // bullet_impacts is a running total, so the first frame only records where it stands. The
        // next frame counts the difference, which is why the 7 earlier hits do not appear in the
        // window.
        b->trigger(car);
        car.now_ms += 500.0;
        car.bullet_impacts += c.hits;
        b->trigger(car);
        EXPECT_EQ(b->getImpactsInWindow(), static_cast<int>(c.hits));
        EXPECT_EQ(b->getDefinition().active_, c.sounding) << c.controller << " " << c.hits;
        EXPECT_EQ(playing(b->getDefinition().event_), c.sounding) << c.controller << " " << c.hits;
        if (c.sounding) {
            // At that rate the mixing covers 0.2 x 3 = 0.6, enough for the largest target of 0.5
            // to be reached before it is read.
            mix(3000.0);  // the parameter seeks its target at 0.2 a second
            EXPECT_NEAR(value(b->getDefinition().event_, "num_impacts"), c.density, 1e-4f);
        }
        // One millisecond more than the 2 second window drops all the hits at once. The behaviour
        // turns inactive in that frame, while its event still has to play to its end in the mixing
        // below.
        car.now_ms += 2001.0;
        b->trigger(car);
        EXPECT_EQ(b->getImpactsInWindow(), 0) << "out of the window";
        EXPECT_FALSE(b->getDefinition().active_);
        EXPECT_EQ(playing(b->getDefinition().event_), c.sounding) << "let out through its cycle, not cut";
        mix(1200.0);
        EXPECT_FALSE(playing(b->getDefinition().event_));
    }
}

// Follows the shield through on, off and on again. The start count shows when the event is
// restarted, and active_ and playing() are checked apart because the sound outlasts the shield.
TEST_F(VehicleContactSoundTest, ThePlasmaShieldRestartsOnItsFirstFrameAndIsLetOutByItsShieldParameter) {
    ref_ptr<sound::KestruneVehiclePlasmaShieldSoundBehavior> b(
        new sound::KestruneVehiclePlasmaShieldSoundBehavior("body/car", {{0, "plasma"}}, 0, false));
    EXPECT_EQ(b->getName(), "DefaultSoundBehavior");
    sound::VehicleSoundState car;
    car.plasma_shield = true;
    for (int i = 0; i < 5; ++i) b->trigger(car);
    EXPECT_EQ(b->getStarts(), 1) << "restarted only on the first frame of the shield";
    EXPECT_TRUE(playing(b->getDefinition().event_));
    // Switching off only releases the event: the behaviour is inactive at once, but the sound goes
    // on until the mixing below has carried it to its end.
    car.plasma_shield = false;
    b->trigger(car);
    EXPECT_FALSE(b->getDefinition().active_);
    EXPECT_TRUE(playing(b->getDefinition().event_)) << "keyed off, not stopped";
    mix(1200.0);
    EXPECT_FALSE(playing(b->getDefinition().event_));
    // The shield was seen off in between, so this is a first frame again and the count goes to 2.
    car.plasma_shield = true;
    b->trigger(car);
    EXPECT_EQ(b->getStarts(), 2);
}

// The scrape's speed comes from how far the car moved between two frames, so the test moves the
// car once and then leaves it still to watch the smoothed speed die away.
TEST_F(VehicleContactSoundTest, AStillScrapeDecaysTwelvePercentAFrameAndTheLaterNameChoosesTheContactKind) {
    const int sandSound = materials_.getSoundMaterialID("sand");
    // The map is walked in order of its ids, so scrape_asset with id 1 is the later entry and
    // decides the kind of contact. With scrape_terrain alone, as below, it is the terrain contact.
    ref_ptr<sound::KestruneVehicleChassisOnGroundSoundBehavior> kinds(
        new sound::KestruneVehicleChassisOnGroundSoundBehavior("body/car", {{0, "scrape_terrain"}, {1, "scrape_asset"}},
                                                               0, {{sandSound, true}}, false));
    EXPECT_EQ(kinds->getContactKind(), SoundContact::WHEELS_ON_ASSET) << "the later entry wins";
    ref_ptr<sound::KestruneVehicleChassisOnGroundSoundBehavior> b(
        new sound::KestruneVehicleChassisOnGroundSoundBehavior("body/car", {{0, "scrape_terrain"}}, 0,
                                                               {{sandSound, true}}, false));
    ASSERT_EQ(b->getContactKind(), SoundContact::WHEELS_ON_TERRAIN);
    SoundContact contact;
    contact.entry(SoundContact::WHEELS_ON_TERRAIN).active = true;
    sound::VehicleSoundState car;
    car.sound_contact = &contact;
    car.terrain_sound_material = sandSound;
    car.actor_position = Point3D(1.0f, 1.0f, 1.0f);
    // The first frame gives the position the next one measures from. The step that follows is 3, 4
    // and 12 along the axes, and the root of 9 + 16 + 144 = 169 is 13.
    b->trigger(car);
    car.actor_position = Point3D(4.0f, 5.0f, 13.0f);  // 13 away
    b->trigger(car);
    ASSERT_TRUE(b->getTouching());
    const float moving = b->getSmoothedSpeed();
    EXPECT_GT(moving, 0.0f);
    // The position no longer changes, so each frame keeps 88 % of the smoothed speed: a value of 1
    // would go to 0.88, 0.774 and 0.681.
    for (int i = 0; i < 3; ++i) {
        const float before = b->getSmoothedSpeed();
        b->trigger(car);
        EXPECT_NEAR(b->getSmoothedSpeed(), before * 0.88f, 1e-5f);
    }
    EXPECT_NEAR(value(b->getDefinitions().at(0).event_, "speed"), b->getSmoothedSpeed(), 1e-4f);
    EXPECT_TRUE(playing(b->getDefinitions().at(0).event_));
    // The contact entry is still active here; only the material has changed to an unlisted one,
    // and that alone ends the touching state.
    car.terrain_sound_material = sandSound + 1;
    b->trigger(car);
    EXPECT_FALSE(b->getTouching()) << "not on a listed material";
}

TEST_F(VehicleContactSoundTest, AScrapesStopCountsItsEntriesAndOnlyAnAiRollingCarriesItsMovement) {
    ref_ptr<sound::KestruneVehicleChassisOnGroundSoundBehavior> scrape(
        new sound::KestruneVehicleChassisOnGroundSoundBehavior("body/car", {{0, "scrape_terrain"}, {5, "scrape_asset"}},
                                                               0, {{0, true}}, false));
    scrape->stopSound(nullptr);
    EXPECT_EQ(scrape->getDefinitions().size(), 3u) << "ids 0 and 1 stopped, an empty 1 added beside 0 and 5";
    EXPECT_TRUE(scrape->getDefinitions().count(1));

    const int sandSound = materials_.getSoundMaterialID("sand");
    for (int32_t controller : {0, 1, 2}) {
        ref_ptr<sound::KestruneVehicleOnGroundSoundBehavior> b(new sound::KestruneVehicleOnGroundSoundBehavior(
            "body/car", "rolling", controller, {{sandSound, true}}, false));
        sound::VehicleSoundState car;
        car.sound_material[0] = car.sound_material[1] = sandSound;
        // Both positions move together by one unit between the two frames, and linear_velocity is
        // not set in this test. A velocity above zero therefore has to come from the change of
        // position, and only controller 1 may show it.
        car.actor_position = car.pose_position = Point3D(1.0f, 0.0f, 0.0f);
        b->trigger(car);
        car.actor_position = car.pose_position = Point3D(2.0f, 0.0f, 0.0f);
        b->trigger(car);
        EXPECT_EQ(b->getLastVelocity().magsquared() > 0.0f, controller == 1) << controller;
    }
}

TEST_F(VehicleContactSoundTest, TheGroupIsFreedByTheLastBehaviourUsingItAndNeverByANetworkCar) {
    {
        ref_ptr<KestruneVehicleOnContactSoundBehavior> a = contactSound(0);
        ref_ptr<KestruneVehicleOnContactSoundBehavior> b = contactSound(1);
        ref_ptr<KestruneVehicleOnContactSoundBehavior> network = contactSound(2);
        // The closing true makes this a prototype. Together with the network car it is left out of
        // the count, so four living behaviours give two users.
        ref_ptr<sound::TriggerSoundBehavior> prototype(
            new KestruneVehicleOnContactSoundBehavior("body/car", kContactNames, 0, true));
        EXPECT_EQ(sound::VehicleSoundResources::groupUsers("body/car"), 2);
        // This drops the only reference, so the destructor runs here and gives up one use of the
        // group. The other car still needs the group, and the count must not reach 0 yet.
        a = nullptr;
        EXPECT_EQ(sound::VehicleSoundResources::groupUsers("body/car"), 1) << "still used by the other car";
        network = nullptr;
        prototype = nullptr;
        EXPECT_EQ(sound::VehicleSoundResources::groupUsers("body/car"), 1);
    }
    EXPECT_EQ(sound::VehicleSoundResources::groupUsers("body/car"), 0);
}

// Each behaviour is built just before its check and handed over in a temporary reference, so no
// other owner in this test keeps it alive when the helper lets it go and watches the destructor.
TEST_F(VehicleContactSoundTest, DestructorsThatStopEventsWaitForTheAudioLock) {
    using Make = std::function<sound::TriggerSoundBehavior*()>;
    const struct {
        const char* name;
        Make make;
    } cases[] = {
        {"scrape",
         [] {
             return new sound::KestruneVehicleChassisOnGroundSoundBehavior("body/car", {{0, "scrape_terrain"}}, 0,
                                                                           {{0, true}}, false);
         }},
        {"sparks", [] { return new sound::KestruneVehicleImpactSparksSoundBehavior("body/car", "sparks", 0, false); }},
        {"contact", [] { return new KestruneVehicleOnContactSoundBehavior("body/car", kContactNames, 1, false); }},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(audio_lock_check::destructionWaitsForTheLock(ref_ptr<sound::TriggerSoundBehavior>(c.make())))
            << c.name;
}
}  // namespace

namespace {
// The game's own body and turret media: every described sound, under the groups each kind of player reads it
// from, is an event of the game's projects.
class GameBodyMediaTest : public vehicle_sound_test::SoundFixture {};

TEST_F(GameBodyMediaTest, EveryDescribedBodyAndTurretSoundIsAnEventOfTheGamesProjects) {
    const std::filesystem::path media = std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media/sound";
    // copy_file does not create folders, so the behavior folder is made first. The copies
    // overwrite any file of the same name already in the test folder.
    std::filesystem::create_directories(folder_ / "media/sound/behavior");
    for (const char* file : {"pc_fsb/zod.soundproject", "pc_fsb/zod.soundbank", "pc_fsb/turret.soundproject",
                             "behavior/default_vehicle_sound.xml", "behavior/turret_sound.xml"})
        std::filesystem::copy_file(media / file, std::filesystem::path(folder_ / "media/sound") / file,
                                   std::filesystem::copy_options::overwrite_existing);
    for (std::string project : {"zod", "turret"}) {
        std::string path = "sound/pc_fsb";
        ASSERT_EQ(tools().loadFMODEventProject(path, project, true), FMOD_OK) << project;
    }
    const struct {
        const char* file;
        const char* set;
        // Marks the set whose sounds of ids 7 and 32 are read from the single_player group. The
        // turret file's HUMAN set does not use that group, so it has false here.
        bool human;
        // The behaviour ids that are checked and that must all be described in the set; other ids
        // in the file are passed over.
        std::set<int> ids;
    } files[] = {{"media:/sound/behavior/default_vehicle_sound.xml", "HUMAN", true, {6, 7, 27, 32, 35}},
                 {"media:/sound/behavior/default_vehicle_sound.xml", "AI", false, {6, 7, 27, 32, 35}},
                 {"media:/sound/behavior/turret_sound.xml", "HUMAN", false, {23, 25, 26, 29}},
                 {"media:/sound/behavior/turret_sound.xml", "AI", false, {23, 25, 26, 29}},
                 {"media:/sound/behavior/turret_sound.xml", "TURRET", false, {23, 25, 26, 29}}};
    for (const auto& f : files) {
        std::string file = f.file;
        std::set<int> seen;
        for (const sound::SoundBehavior& d : xml_.getSoundBehaviorsFromXML(file, f.set, true)) {
            if (!f.ids.count(d.behavior_id)) continue;
            seen.insert(d.behavior_id);
            std::string group = d.event_path;
            if (f.human && (d.behavior_id == 7 || d.behavior_id == 32)) group += "/single_player";
            std::vector<std::string> names;
            for (const auto& [id, name] : d.event_names) names.push_back(name);
            // The human rolling sound needs a further event that the description does not list,
            // made from its name: rolling would ask for rolling_enter. Id 29 likewise needs
            // homing.
            if (d.behavior_id == 7 && f.human) names.push_back(d.name + "_enter");
            if (d.behavior_id == 29) names.push_back("homing");
            FMOD::EventGroup* g = tools().getSingleEventGroup(group, false, "", true);
            // Stops the test on a missing group, since the handle is used for every name that
            // follows. For a name, a negative index means the group has no such event.
            ASSERT_NE(g, nullptr) << f.set << " " << group;
            for (const std::string& name : names)
                EXPECT_GE(tools().getEventIndexByGroupHandle(g, name), 0) << f.set << " " << group << "/" << name;
        }
        // Without this comparison an id missing from the file would pass unnoticed, because the
        // checks above run only for descriptions that were found.
        EXPECT_EQ(seen, f.ids) << f.file << " " << f.set;
    }
    // Impact events carry the names of the materials they belong to, so each name is looked up
    // directly in the impacts group.
    for (const char* material : {"sand", "asphalt", "metal", "wood", "default", "not_defined"}) {
        FMOD::EventGroup* impacts = tools().getSingleEventGroup("zod/impacts", false, "", true);
        ASSERT_NE(impacts, nullptr);
        EXPECT_GE(tools().getEventIndexByGroupHandle(impacts, material), 0) << material;
    }
}
}  // namespace
