// The turret seat's sound logic and its hover, rail, weapon-switch and
// missile-lock sounds on the stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <functional>
#include <future>
#include <thread>

#include "ContactSoundFixture.h"
#include "Audio/SoundFX.h"
#include "Tarvisk/sound/KestruneTurretSoundBehaviors.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/sound/KestruneTurretSoundlogic.h"
#include "Tarvisk/sound/KestruneVehicleContactSoundBehaviors.h"
#include "AudioLockCheck.h"

namespace {
// The sets differ on purpose: HUMAN lists hover and rail, AI lists hover alone. Tests further down
// count on this, expecting two effects for a human shooter and one for the computer's, and they
// look for rail in the human logic. The project name "body" is also what the logic must report as
// loaded.
const char* const kTurretBehaviors = R"(<FMOD_PROJECT_AND_PATH project_name="body" pc_project_path="sound/pc_fsb"/>
<FMOD_PRELOADING_GROUP group_name="body/turret" use_events="false"/>
<FMOD_PRELOADING_GROUP group_name="body/splitscreen_turret" use_events="false"/>
<HUMAN>
  <SOUNDEVENT name="hover"><SOUNDBEHAVIOR name="hover" id="25"/><EVENTPATH name="body/turret"/></SOUNDEVENT>
  <SOUNDEVENT name="rail"><SOUNDBEHAVIOR name="rail" id="24"/><EVENTPATH name="body/turret"/></SOUNDEVENT>
</HUMAN>
<AI>
  <SOUNDEVENT name="hover"><SOUNDBEHAVIOR name="hover" id="25"/><EVENTPATH name="body/turret"/></SOUNDEVENT>
</AI>
)";

// Counts its triggers and stops, so a test sees what the logic asked of its effects.
class CountingBehavior : public sound::TriggerSoundBehavior {
public:
    // Both counters belong to the test and are held as plain pointers, so they must outlive the
    // behaviour and each clone of it.
    explicit CountingBehavior(int* triggers, int* stops)
        : TriggerSoundBehavior("CountingBehavior"), triggers_(triggers), stops_(stops) {}
    // A clone gets the same two pointers, so the counts add up in one place whichever copy the
    // logic drives.
    ref_ptr<TriggerSoundBehavior> clone() override { return new CountingBehavior(triggers_, stops_); }
    // Counts the call itself. The event is ignored, so a stop with no event behind it counts too.
    void stopSound(FMOD::Event*) override { ++*stops_; }
    // A null object is not counted. The object is never dereferenced, which is why a test may pass
    // the address of a plain int as its turret.
    void triggerSound(void* object, FMOD::Event*) override {
        if (object) ++*triggers_;
    }

private:
    int* triggers_;
    int* stops_;
};

// Puts the turret's behaviour file into the media folder before each test body, so that a logic
// initialised there finds it. Tests that need other contents write over the same path before they
// make their logic.
class TurretSeatSoundTest : public contact_sound_test::ContactSoundFixture {
protected:
    void SetUp() override {
        ContactSoundFixture::SetUp();
        folder_.write("media/sound/behavior/turret_sound.xml", kTurretBehaviors);
    }
    // Goes from the effect to its FMOD implementation and on to the behaviour, casting at each
    // step. Null therefore has several meanings: no such effect, an empty one, another
    // implementation, or a behaviour of another type. A caller who cares which must check for the
    // effect first.
    template <typename T>
    static T* behaviourOf(const SoundLogic& logic, const std::string& name) {
        const auto it = logic.getSoundEffects().find(name);
        if (it == logic.getSoundEffects().end() || !it->second) return nullptr;
        auto* impl = dynamic_cast<sound::FMODSoundFXImpl*>(it->second->getImpl());
        return impl ? dynamic_cast<T*>(impl->getBehaviour()) : nullptr;
    }
};

TEST(TurretSoundlogic, TheControllerTypeChoosesTheSetAndThePropertyCategory) {
    const struct {
        int32_t controller;
        const char* set;
        const char* category;
    } cases[] = {{0, "HUMAN", "Turret"}, {1, "AI", "AITurret"}, {2, "AI", "AITurret"}, {3, "TURRET", "AITurret"}};
    // Types 1 and 2 share the AI set. Type 3 has a set of its own but keeps the AI property
    // category, so set and category cannot be derived from each other. The last two checks hold
    // straight after construction, before any init.
    for (const auto& c : cases) {
        ref_ptr<KestruneTurretSoundlogic> logic(new KestruneTurretSoundlogic(c.controller));
        EXPECT_EQ(logic->getSetName(), c.set) << c.controller;
        EXPECT_EQ(logic->getPropertyCategory(), c.category) << c.controller;
        EXPECT_TRUE(logic->getActive());
        EXPECT_EQ(logic->getActiveFrames(), 0);
    }
}

TEST_F(TurretSeatSoundTest, NothingSoundsBeforeTheTenthUpdateAndAnInactiveLogicStopsEveryFrame) {
    int triggers = 0, stops = 0;
    // Registered before init, under the path and name the behaviour file gives for hover, so that
    // the logic's hover effect ends up with the counting behaviour. The trigger counts below
    // depend on this order.
    tools().getTriggerSoundBehaviorFactory().buildSoundEventPath("body/turret", "hover", "",
                                                                 new CountingBehavior(&triggers, &stops), 0);
    ref_ptr<KestruneTurretSoundlogic> logic(new KestruneTurretSoundlogic(0));
    logic->init(nullptr, 0);
    ASSERT_EQ(logic->getLoadedProjects(), std::vector<std::string>{"body"});
    ASSERT_TRUE(logic->getSoundEffects().count("hover"));
    // Only its being there matters to the counting behaviour and to the default one of the other effect.
    int turret = 0;
    // The null update must leave the frame count alone, otherwise the count of ten below would be
    // off by one.
    logic->update(nullptr);
    EXPECT_EQ(logic->getActiveFrames(), 0) << "a null turret changes nothing";
    // Nine updates with a turret bring the logic to one short of its threshold. The single update
    // after them is the tenth and gives the first trigger.
    for (int i = 0; i < 9; ++i) logic->update(&turret);
    EXPECT_EQ(triggers, 0);
    logic->update(&turret);
    EXPECT_EQ(triggers, 1) << "the tenth update is the first that triggers";
    logic->setActive(false);
    // Taken after setActive, so that a stop made by the switch itself would not enter the
    // difference. Three inactive updates must then add exactly three.
    const int stopsBefore = stops;
    for (int i = 0; i < 3; ++i) logic->update(&turret);
    EXPECT_EQ(stops - stopsBefore, 3) << "stopped on every inactive update";
    // Inactive updates also put the frame count back to zero, and the trigger count stays where
    // the tenth update left it.
    EXPECT_EQ(logic->getActiveFrames(), 0);
    EXPECT_EQ(triggers, 1);
}

TEST_F(TurretSeatSoundTest, Id24GetsAnEffectWithoutATurretBehaviourAndEachShooterKindGetsItsOwnClones) {
    ref_ptr<KestruneTurretSoundlogic> human(new KestruneTurretSoundlogic(0));
    ref_ptr<KestruneTurretSoundlogic> ai(new KestruneTurretSoundlogic(1));
    human->init(nullptr, 0);
    ai->init(nullptr, 0);
    // behaviourOf also answers null for an effect that does not exist. This check makes the next
    // expectation mean that rail is there but carries no turret behaviour.
    ASSERT_TRUE(human->getSoundEffects().count("rail"));
    EXPECT_EQ(behaviourOf<sound::KestruneTurretSoundBehavior>(*human, "rail"), nullptr);
    auto* humanHover = behaviourOf<sound::KestruneTurretHoverSoundBehavior>(*human, "hover");
    auto* aiHover = behaviourOf<sound::KestruneTurretHoverSoundBehavior>(*ai, "hover");
    ASSERT_NE(humanHover, nullptr);
    ASSERT_NE(aiHover, nullptr);
    // The effect must hold a clone and not the shared prototype. The controller types 0 and 1 then
    // show that the two logics did not draw on one common prototype, although path and event name
    // are the same for both.
    EXPECT_FALSE(humanHover->isPrototype());
    EXPECT_EQ(humanHover->getControllerType(), 0);
    EXPECT_EQ(aiHover->getControllerType(), 1) << "cloned from the prototype of its own kind";
}

// Walks one behaviour object through turret type, height and controller in turn. Each trigger
// starts from the state the last one left, so the order of the steps matters.
TEST_F(TurretSeatSoundTest, HoverKeysOffAtATenthStartsAboveAndIsFlatForItsHumanShooter) {
    ref_ptr<sound::KestruneTurretHoverSoundBehavior> b(
        new sound::KestruneTurretHoverSoundBehavior("body/turret", "hover", 0, false));
    sound::TurretSoundState turret;
    turret.turret_type = 1;
    // Far above the starting height, so the silence can come from the turret type alone.
    turret.hover_distance = 5.0f;
    b->trigger(turret);
    EXPECT_FALSE(playing(b->getDefinition().event_)) << "a rail turret does not hover";
    turret.turret_type = 2;
    turret.controller_type = 0;
    // Just above the limit, with the limit itself following below: 0.11 starts the loop and 0.1
    // ends it, so the comparison is strict.
    turret.hover_distance = 0.11f;
    b->trigger(turret);
    ASSERT_TRUE(playing(b->getDefinition().event_));
    EXPECT_EQ(b->getEventMode(), 8) << "2-D for the human in it";
    turret.hover_distance = 0.1f;
    b->trigger(turret);
    EXPECT_TRUE(playing(b->getDefinition().event_)) << "keyed off through its cycle, not cut";
    // Mixing on lets the keyed-off event run out. Only after that may it report that it no longer
    // plays.
    mix(1200.0);
    EXPECT_FALSE(playing(b->getDefinition().event_));
    // The same behaviour object is reused with another controller type, so the mode has to be
    // worked out again at the trigger and cannot be fixed at the first start.
    turret.controller_type = 3;
    turret.asset_position = Point3D(3.0f, 4.0f, 5.0f);
    turret.hover_distance = 1.0f;
    b->trigger(turret);
    EXPECT_EQ(b->getEventMode(), 16) << "nobody in it: 3-D at the turret";
    FMOD_VECTOR at{};
    b->getDefinition().event_->get3DAttributes(&at, nullptr, nullptr);
    EXPECT_FLOAT_EQ(at.z, 5.0f);
}

// For a human the loop depends on two things, the push and a change of way_passed since the last
// trigger. For the computer's shooter the push is enough. The steps below change one of the two at
// a time.
TEST_F(TurretSeatSoundTest, TheRailLoopNeedsProgressForAHumanShooterAndOnlyThePushForOthers) {
    ref_ptr<sound::KestruneTurretMoveOnRailSoundBehavior> human(
        new sound::KestruneTurretMoveOnRailSoundBehavior("body/turret", "rail", 0, false));
    sound::TurretSoundState turret;
    turret.side_move_speed = -0.5f;
    turret.way_passed = 1.0f;
    // Progress is measured against the previous trigger, so this first one, with way_passed at 1,
    // already counts as moving. The push is negative, and its size is what reaches the speed
    // parameter.
    human->trigger(turret);
    ASSERT_TRUE(human->getIsMoving());
    EXPECT_FLOAT_EQ(value(human->getDefinition().event_, "speed"), 0.5f) << "the push's size";
    human->trigger(turret);  // pushing at the rail's end: no progress
    EXPECT_FALSE(human->getIsMoving());
    EXPECT_TRUE(playing(human->getDefinition().event_)) << "let out through its cycle";
    // Going from 1 to 2 is progress again under the same push, so the loop comes back after it was
    // let out.
    turret.way_passed = 2.0f;
    human->trigger(turret);
    ASSERT_TRUE(human->getIsMoving());
    // There is progress here, from 2 to 3, but the push of 0.05 is too small to count. Unlike the
    // stand-still at the rail's end, this cuts the event at once instead of letting it run out.
    turret.side_move_speed = 0.05f;
    turret.way_passed = 3.0f;
    human->trigger(turret);
    EXPECT_FALSE(human->getIsMoving());
    EXPECT_FALSE(playing(human->getDefinition().event_)) << "stopped while still moving";

    ref_ptr<sound::KestruneTurretMoveOnRailSoundBehavior> ai(
        new sound::KestruneTurretMoveOnRailSoundBehavior("body/turret", "rail", 1, false));
    // way_passed stays at 3 for all three triggers. A human shooter's loop would be let out on the
    // second one, this one keeps sounding.
    turret.side_move_speed = 0.5f;
    for (int i = 0; i < 3; ++i) ai->trigger(turret);  // at the rail's end
    EXPECT_TRUE(ai->getIsMoving());
    EXPECT_TRUE(playing(ai->getDefinition().event_));
    EXPECT_FLOAT_EQ(value(ai->getDefinition().event_, "speed"), 0.5f);
    // A null event is accepted, as the behaviour stops the event in its own definition. It must
    // also clear the moving flag, or the next trigger would take the loop for running and start
    // nothing.
    ai->stopSound(nullptr);
    EXPECT_FALSE(ai->getIsMoving());
    ai->trigger(turret);
    EXPECT_TRUE(playing(ai->getDefinition().event_)) << "restarted after a stop";
}

// Six still AI turrets over a loop of four instances: a turret that neither moves nor sounds takes none, so none
// steals another's frame after frame; the one that moves gets its loop and the holders keep theirs.
TEST_F(TurretSeatSoundTest, StillTurretsTakeNoRailInstanceAndStealNoneFromEachOther) {
    std::vector<ref_ptr<sound::KestruneTurretMoveOnRailSoundBehavior>> rails;
    // Two more behaviours than the event has instances, so at least two of them cannot hold one of
    // their own at the same time.
    for (int i = 0; i < 6; ++i)
        rails.push_back(new sound::KestruneTurretMoveOnRailSoundBehavior("body/turret", "rail", 1, false));
    sound::TurretSoundState still;
    // Takes a snapshot of the event pointer each behaviour holds. Fetching a new instance or
    // losing one to another turret would change a pointer, so comparing two snapshots finds both.
    const auto held = [&] {
        std::vector<FMOD::Event*> events;
        for (const auto& rail : rails) events.push_back(rail->getDefinition().event_);
        return events;
    };
    const std::vector<FMOD::Event*> before = held();
    // Five frames of six turrets are thirty triggers. If a still turret fetched an instance on
    // each of them, the four would change hands many times over.
    for (int frame = 0; frame < 5; ++frame)
        for (const auto& rail : rails) rail->trigger(still);
    EXPECT_EQ(held(), before) << "no instance fetched or stolen while the turrets stand";
    for (const auto& rail : rails) EXPECT_FALSE(playing(rail->getDefinition().event_));
    sound::TurretSoundState sliding;
    sliding.side_move_speed = 0.5f;
    rails[5]->trigger(sliding);
    EXPECT_TRUE(rails[5]->getIsMoving());
    EXPECT_TRUE(playing(rails[5]->getDefinition().event_));
    // The other five are triggered without the sliding one in between, so a steal from it would
    // not be repaired before the check.
    for (int frame = 0; frame < 3; ++frame)
        for (size_t i = 0; i < 5; ++i) rails[i]->trigger(still);
    EXPECT_TRUE(playing(rails[5]->getDefinition().event_)) << "the sliding turret keeps its loop";
    // A push of zero ends the loop at once and does not wait for the event to run out.
    sliding.side_move_speed = 0.0f;
    rails[5]->trigger(sliding);
    EXPECT_FALSE(rails[5]->getIsMoving());
    EXPECT_FALSE(playing(rails[5]->getDefinition().event_)) << "stopped when it stands";
}

// A definition holding a live instance of its own event needs no look-up by path; an instance of another event
// or path, an info-only handle or one whose project went does not count.
TEST_F(TurretSeatSoundTest, OnlyALiveInstanceOfItsOwnEventSparesTheGroupLookUp) {
    sound::FMOD_EventDefinition d;
    tools().getFMODEventDefinition(d, "body/turret", "rail", true, "test", "default", 0);
    ASSERT_NE(d.event_, nullptr);
    EXPECT_TRUE(sound::holdsInstance(d, "body/turret", "rail"));
    EXPECT_FALSE(sound::holdsInstance(d, "body/turret", "hover")) << "another event";
    EXPECT_FALSE(sound::holdsInstance(d, "body/car", "rail")) << "another path";
    // A copy, so that the good definition stays intact for the later checks. The handle is put in
    // place of the instance and names the same event, so path and name match and only the kind of
    // handle differs.
    sound::FMOD_EventDefinition info = d;
    ASSERT_EQ(d.group_->getEventByIndex(d.event_index_, FMOD_EVENT_INFOONLY, &info.event_), FMOD_OK);
    EXPECT_FALSE(sound::holdsInstance(info, "body/turret", "rail")) << "an info-only handle";
    // Group and index stay valid here. The missing event alone must be enough for a no.
    sound::FMOD_EventDefinition none = d;
    none.event_ = nullptr;
    EXPECT_FALSE(sound::holdsInstance(none, "body/turret", "rail"));
    std::string project = "body";
    // After the release d still holds its old pointer, so a null check could not tell. The handle
    // itself has to be found dead.
    tools().releaseFMODEventProject(project);
    EXPECT_FALSE(sound::holdsInstance(d, "body/turret", "rail")) << "its project released";
}

TEST_F(TurretSeatSoundTest, AWeaponSwitchStopsTheOthersAndStartsItsOwnTheFirstTriggerSyncs) {
    // The map goes from weapon identifier to event name, with one definition for each weapon. The
    // test reads these definitions by identifier.
    ref_ptr<sound::KestruneTurretWeaponTransformSoundBehavior> b(new sound::KestruneTurretWeaponTransformSoundBehavior(
        "body/turret", {{0, "switch_0"}, {1, "switch_1"}, {2, "switch_2"}}, 1, false));
    EXPECT_EQ(b->getLastWeaponId(), -1) << "no weapon seen yet";
    sound::TurretSoundState turret;
    turret.weapon_id = 1;
    turret.gun_position = Point3D(1.0f, 2.0f, 3.0f);
    b->trigger(turret);
    // Reads the definition anew on each call, because a trigger may put another instance in it. An
    // identifier that is not in the map makes at() throw.
    auto event = [&](int id) { return b->getDefinitions().at(id).event_; };
    EXPECT_TRUE(playing(event(1))) << "the first trigger brings the sound in line with the weapon";
    // Lets the first switch sound run out. Otherwise the next check could not tell a sound still
    // ringing from one wrongly started again.
    mix(700.0);
    b->trigger(turret);
    EXPECT_FALSE(playing(event(1))) << "no switch, no start";
    // Both other sounds must be silent after the switch, not just that of the weapon before.
    turret.weapon_id = 2;
    b->trigger(turret);
    EXPECT_FALSE(playing(event(0)));
    EXPECT_FALSE(playing(event(1)));
    EXPECT_TRUE(playing(event(2)));
    // What sounds is at the gun from its first frame on, and follows it; a silent switch sound is not placed.
    const auto height = [&](int id) {
        // Reads the y coordinate alone. The gun's y is moved from 2 to 5 below, so a changed
        // height shows that the position was passed on.
        FMOD_VECTOR at{};
        EXPECT_EQ(event(id)->get3DAttributes(&at, nullptr, nullptr), FMOD_OK);
        return at.y;
    };
    EXPECT_FLOAT_EQ(height(2), 2.0f) << "at the gun";
    turret.gun_position = Point3D(1.0f, 5.0f, 3.0f);
    b->trigger(turret);
    EXPECT_FLOAT_EQ(height(2), 5.0f) << "with the gun";
    // No further trigger follows the one that starts this sound, so a position set one frame late
    // would be caught.
    turret.weapon_id = 0;
    b->trigger(turret);
    EXPECT_FLOAT_EQ(height(0), 5.0f) << "at the gun in the frame it starts";
    EXPECT_EQ(b->getLastWeaponId(), 0);
}

TEST_F(TurretSeatSoundTest, LockValuesStartSilenceAndRestartTheHomingTone) {
    ref_ptr<sound::KestruneTurretMissileLockSoundBehavior> b(
        new sound::KestruneTurretMissileLockSoundBehavior("body/turret", "lock", 0, false));
    sound::TurretSoundState turret;
    // With both flags set, fire_homing alone decides what sounds in the steps below.
    turret.has_weapon = true;
    turret.homing_weapon = true;
    const struct {
        float lock;
        bool homing;
        int starts;
    } steps[] = {{0.2f, true, 1}, {0.5f, true, 1}, {0.5f, false, 1}, {0.8f, true, 2}};
    // Follows the table: 0.2 starts the tone, 0.5 is a new value and lets it go on, 0.5 again is
    // unchanged and silences it, and 0.8 starts it a second time. The count would stay at 1 if the
    // tone had merely been muted.
    for (const auto& s : steps) {
        turret.fire_homing = s.lock;
        b->trigger(turret);
        EXPECT_EQ(b->getHomingDefinition().active_, s.homing) << s.lock;
        EXPECT_EQ(playing(b->getHomingDefinition().event_), s.homing) << s.lock;
        EXPECT_EQ(b->getHomingStarts(), s.starts) << s.lock;
    }
    EXPECT_EQ(b->getLockStarts(), 0);
    // Three equal values in a row would silence the homing tone, but at 1.0 the lock sound takes
    // over and goes on. It must not be started anew by each trigger.
    turret.fire_homing = 1.0f;
    for (int i = 0; i < 3; ++i) b->trigger(turret);
    EXPECT_EQ(b->getLockStarts(), 1) << "once while the lock holds";
    EXPECT_TRUE(playing(b->getLockDefinition().event_));
    EXPECT_FALSE(b->getHomingDefinition().active_);
    // fire_homing is still 1.0, so the silence comes from the weapon's kind and not from a lost
    // lock.
    turret.homing_weapon = false;
    b->trigger(turret);
    EXPECT_FALSE(playing(b->getLockDefinition().event_)) << "a weapon that is not homing silences both";
    EXPECT_FALSE(b->getHomingDefinition().active_);
}

TEST_F(TurretSeatSoundTest, TurretDestructorsWaitForTheAudioLockAndTheLastUserFreesTheGroup) {
    using Make = std::function<sound::TriggerSoundBehavior*()>;
    // The cases hold makers, not objects, since each check destroys the behaviour it is given and
    // needs a fresh one.
    const struct {
        const char* name;
        Make make;
    } cases[] = {
        {"hover", [] { return new sound::KestruneTurretHoverSoundBehavior("body/turret", "hover", 0, false); }},
        {"rail", [] { return new sound::KestruneTurretMoveOnRailSoundBehavior("body/turret", "rail", 0, false); }},
        {"lock", [] { return new sound::KestruneTurretMissileLockSoundBehavior("body/turret", "lock", 0, false); }},
    };
    // The temporary holds the sole reference made here, so the check can bring about the
    // destruction by letting go of it.
    for (const auto& c : cases)
        EXPECT_TRUE(audio_lock_check::destructionWaitsForTheLock(ref_ptr<sound::TriggerSoundBehavior>(c.make())))
            << c.name;
    ref_ptr<sound::TriggerSoundBehavior> a(
        new sound::KestruneTurretHoverSoundBehavior("body/turret", "hover", 0, false));
    ref_ptr<sound::TriggerSoundBehavior> b(
        new sound::KestruneTurretMoveOnRailSoundBehavior("body/turret", "rail", 1, false));
    // Controller type 2 is not counted as a user of the group: three behaviours are alive here and
    // the count is 2. It also falls to 0 below while this one still lives.
    ref_ptr<sound::TriggerSoundBehavior> network(
        new sound::KestruneTurretHoverSoundBehavior("body/turret", "hover", 2, false));
    EXPECT_EQ(sound::VehicleSoundResources::groupUsers("body/turret"), 2);
    a = nullptr;
    EXPECT_EQ(sound::VehicleSoundResources::groupUsers("body/turret"), 1);
    b = nullptr;
    EXPECT_EQ(sound::VehicleSoundResources::groupUsers("body/turret"), 0);
}
}  // namespace

namespace {
// The fuzz target's seeds and a file over 1 MiB, read as the logics read them: damaged files give nothing,
// elements without the attributes they need are skipped, a bad number reads as no behaviour of ours.
TEST_F(TurretSeatSoundTest, DamagedBehaviourFilesAreRefusedElementByElement) {
    const std::filesystem::path seeds =
        std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/src/fuzz/corpus/sound_behavior_xml_fuzzer";
    // Holds how many usable descriptions each seed gave, summed over the three sets. A figure
    // expected below is thus a total for the whole file.
    std::map<std::string, size_t> described;
    for (const auto& seed : std::filesystem::directory_iterator(seeds)) {
        // Opened as binary, so that damaged bytes reach the reader unchanged on each platform.
        std::ifstream in(seed.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        folder_.write("media/sound/behavior/seed.xml", text);
        size_t count = 0;
        for (const char* set : {"HUMAN", "AI", "TURRET"}) {
            std::string file = "sound/behavior/seed.xml";
            for (const sound::SoundBehavior& d : xml_.getSoundBehaviorsFromXML(file, set, true)) {
                ASSERT_FALSE(d.name.empty()) << seed.path();
                if (seed.path().filename() == "bad_numbers.xml" && d.name == "switch_0") {
                    EXPECT_EQ(d.event_names.at(0), "switch_0") << "an id that is no number takes no place";
                    EXPECT_EQ(d.event_names.size(), 2u) << "the too large id still reads, clamped";
                }
                // Each description that reads goes on into makePrototype, whatever its id. Null is
                // a valid answer for an id that is not one of the turret's, but a prototype that
                // is made must also clone.
                ref_ptr<sound::TriggerSoundBehavior> prototype = KestruneTurretSoundlogic::makePrototype(d, 1);
                if (prototype) {
                    EXPECT_NE(prototype->clone(), nullptr);
                }
                ++count;
            }
        }
        described[seed.path().filename().string()] = count;
    }
    // A name that was not among the seeds would read as 0 from the map. The expectations above
    // zero therefore also prove that those files were found.
    EXPECT_EQ(described["cut.xml"], 0u) << "a cut file is not half used";
    EXPECT_EQ(described["missing_attributes.xml"], 2u) << "the nameless description is skipped";
    EXPECT_EQ(described["bad_numbers.xml"], 2u);
    EXPECT_EQ(described["turret_sound.xml"], 12u);
    EXPECT_GT(described["default_vehicle_sound.xml"], 10u);
    std::string huge = "<TURRET>";
    // Stops at the first size above the limit. The text is closed properly afterwards, so it is
    // well formed and its size is the one reason to refuse it.
    while (huge.size() <= sound::SoundXMLResourceManager::kMaxDocumentBytes)
        huge += "<SOUNDEVENT name=\"hover_loop\"><SOUNDBEHAVIOR name=\"h\" id=\"25\"/></SOUNDEVENT>";
    huge += "</TURRET>";
    folder_.write("media/sound/behavior/turret_sound.xml", huge);
    // Type 3 reads the TURRET set, which is the one the big file fills. With another type the
    // effects would be empty for a different reason.
    ref_ptr<KestruneTurretSoundlogic> logic(new KestruneTurretSoundlogic(3));
    logic->init(nullptr, 0);
    EXPECT_TRUE(logic->getSoundEffects().empty()) << "over 1 MiB: refused whole";
    // Twelve updates go past the tenth, where triggering begins, so the path with no effects is
    // really run. The string's address merely serves as a turret that is not null.
    for (int i = 0; i < 12; ++i) logic->update(&huge);  // and its updates do nothing
}
}  // namespace

namespace {
// The shooter player makes its seat's logic for its own controller type, again on every reInitSound.
TEST_F(TurretSeatSoundTest, TheShooterMakesItsSeatLogicOfItsOwnKindAndRenewsIt) {
    for (auto controller : {GamePlayerDescription::CT_HUMAN, GamePlayerDescription::CT_AI}) {
        GamePlayerDescription d;
        d.controller_type = controller;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        ref_ptr<KestruneTurretGamePlayer> shooter(new KestruneTurretGamePlayer(d));
        // A plain pointer into what the shooter holds, valid until reInitSound replaces the logic.
        // After that the old address is compared and not followed.
        auto* logic = dynamic_cast<KestruneTurretSoundlogic*>(shooter->getTurretSoundLogic().get());
        ASSERT_NE(logic, nullptr);
        EXPECT_EQ(logic->getControllerType(), static_cast<int32_t>(controller));
        // The figures come from the behaviour file written in SetUp. The test makes no init call,
        // so the constructor must have read it.
        EXPECT_EQ(logic->getSoundEffects().size(), controller == GamePlayerDescription::CT_HUMAN ? 2u : 1u)
            << "its set of the turret file, read at construction";
        const SoundLogic* before = logic;
        shooter->reInitSound();
        EXPECT_NE(shooter->getTurretSoundLogic().get(), before);
        EXPECT_NE(shooter->getTurretSoundLogic(), nullptr);
        // Releasing the resources has to drop the logic as well, so a caller must expect null from
        // the getter afterwards.
        shooter->onReleaseAllResources();
        EXPECT_EQ(shooter->getTurretSoundLogic(), nullptr);
    }
}

// The car's logic builds the body behaviours by their ids from its behaviour file.
TEST_F(TurretSeatSoundTest, TheCarLogicBuildsTheBodyBehavioursByTheirIds) {
    // Only the AI set is written, as the logic below is made for controller type 1. "rolling" and
    // "unused" share id 7 and differ in their material, which is what the last expectation turns
    // on.
    folder_.write("media/sound/behavior/default_vehicle_sound.xml", R"(<AI>
  <SOUNDEVENT name="chassis"><SOUNDBEHAVIOR name="c" id="6"/><EVENTPATH name="body/car"/>
    <EVENTNAMES name="crash" id="1"/><EVENTNAMES name="front" id="5"/></SOUNDEVENT>
  <SOUNDEVENT name="rolling"><SOUNDBEHAVIOR name="r" id="7"/><EVENTPATH name="body/car"/>
    <PHYSICMATERIAL name="sand"/></SOUNDEVENT>
  <SOUNDEVENT name="sparks"><SOUNDBEHAVIOR name="s" id="27"/><EVENTPATH name="body/car"/></SOUNDEVENT>
  <SOUNDEVENT name="scrape_terrain"><SOUNDBEHAVIOR name="g" id="32"/><EVENTPATH name="body/car"/>
    <PHYSICMATERIAL name="sand"/></SOUNDEVENT>
  <SOUNDEVENT name="plasma"><SOUNDBEHAVIOR name="p" id="35"/><EVENTPATH name="body/car"/></SOUNDEVENT>
  <SOUNDEVENT name="unused"><SOUNDBEHAVIOR name="u" id="7"/><EVENTPATH name="body/car"/>
    <PHYSICMATERIAL name="no_such_material"/></SOUNDEVENT>
</AI>)");
    folder_.write("media/sound/vehicle_settings/vsound.settings", "material_sound=false\n");
    ref_ptr<KestruneVehicleSoundlogic> logic(new KestruneVehicleSoundlogic(1));
    logic->init(nullptr, 0);
    // Returns the behaviour by its base type and leaves the cast to the caller, so that one
    // look-up serves the different classes below.
    const auto behaviour = [&](const std::string& name) -> sound::TriggerSoundBehavior* {
        const auto it = logic->getSoundEffects().find(name);
        if (it == logic->getSoundEffects().end() || !it->second) return nullptr;
        auto* impl = dynamic_cast<sound::FMODSoundFXImpl*>(it->second->getImpl());
        return impl ? impl->getBehaviour() : nullptr;
    };
    EXPECT_NE(dynamic_cast<sound::KestruneVehicleOnContactSoundBehavior*>(behaviour("chassis")), nullptr);
    EXPECT_NE(dynamic_cast<sound::KestruneVehicleOnGroundSoundBehavior*>(behaviour("rolling")), nullptr);
    EXPECT_NE(dynamic_cast<sound::KestruneVehicleImpactSparksSoundBehavior*>(behaviour("sparks")), nullptr);
    EXPECT_NE(dynamic_cast<sound::KestruneVehicleChassisOnGroundSoundBehavior*>(behaviour("scrape_terrain")), nullptr);
    EXPECT_NE(dynamic_cast<sound::KestruneVehiclePlasmaShieldSoundBehavior*>(behaviour("plasma")), nullptr);
    // A cast of null gives null, so this holds whether the effect is missing or has some other
    // behaviour.
    EXPECT_EQ(dynamic_cast<sound::KestruneVehicleOnGroundSoundBehavior*>(behaviour("unused")), nullptr)
        << "no listed material it knows: no rolling behaviour";
}
}  // namespace
