// The sounds of asset instances: the definition's elements sorted into the
// instance's list and the base's one-shots, attached sounds that follow every
// pose, and the list's registration with the audio engine's sound manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Audio/AssetInstanceSoundManager.h"
#include "Audio/AudioEngine.h"
#include "Audio/SoundMaterialManager.h"
#include "Audio/tests/SoundToolsFixture.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "Scene/FrameClock.h"
#include "TestGraphicsHost.h"
#include "TestSupport/TempFolder.h"

namespace {

matrix_t at(float x, float y, float z) {
    matrix_t m;
    m.setTrans(x, y, z);
    return m;
}

// Only the name of the type goes in; sound_type_ is left for the asset code to fill from it, which
// the sorting test checks. A threshold left at 0 asks for the type's default. The fixed group
// suits tests that start no event; those that do put a group of the loaded project in its place.
AssetDefinitionFileElementSounds sound(const std::string& type, const std::string& event, float threshold = 0.0f) {
    AssetDefinitionFileElementSounds e;
    e.type_name_ = type;
    e.group_ = "sfx/props";
    e.event_name_ = event;
    e.force_threshold_ = threshold;
    return e;
}

// The definition is filled by hand, so no asset file has to exist. Each call makes a new base, and
// the one-shot sounds live on the base, so two instances share them only when both are built from
// the same returned pointer.
ref_ptr<AssetBase> baseWithSounds(const std::vector<AssetDefinitionFileElementSounds>& sounds) {
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    d->setFileName("assets/crate.xml");
    d->setSoundsElements(sounds);
    return ref_ptr<AssetBase>(new AssetBase(d));
}

// The order matters, because tests reach the instance's list by index. With ON_START_TOUCH and
// ON_BREAK_EVENT moved to the base, the other four keep their order: 0 is the attached sound, 1
// ON_TOUCH, 2 SUB_SOUND_ELEMENT and 3 SOUND_MATERIAL_ID. Moving a row here means correcting those
// indices.
const std::vector<AssetDefinitionFileElementSounds> kCrateSounds = {
    sound("ASSET_ATTACHED_SOUND", "hum"),
    sound("ON_START_TOUCH", "bump"),
    sound("ON_TOUCH", "scrape"),
    sound("ON_BREAK_EVENT", "crack", 9.0f),
    sound("SUB_SOUND_ELEMENT", "roll", 1.5f),
    sound("SOUND_MATERIAL_ID", "wood"),
};

// Runs without an audio engine, which shows that sorting and default thresholds do not depend on
// one. Six elements go in; four come back in the instance's list and two through the base's
// getSoundElement.
TEST(AssetInstanceSoundTest, DefinitionSoundsAreSortedBetweenInstanceAndBase) {
    ref_ptr<AssetBase> base = baseWithSounds(kCrateSounds);
    ref_ptr<AssetInstance> instance(new AssetInstance(base, at(1, 2, 3), "g"));
    std::vector<AssetDefinitionFileElementSounds>* list = instance->getSoundElements();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 4u) << "the two one-shot types live on the base";
    // The expected types follow definition order with the one-shots left out, so this also checks
    // that the sorting does not reorder the rest.
    const AssetDefinitionSoundType expected[] = {ASSET_ATTACHED_SOUND, ON_TOUCH, SUB_SOUND_ELEMENT, SOUND_MATERIAL_ID};
    for (size_t i = 0; i < list->size(); ++i) {
        EXPECT_EQ((*list)[i].sound_type_, expected[i]) << i;
        // The elements carry no position of their own; x = 1 and z = 3 come from the pose given to
        // the constructor.
        EXPECT_EQ((*list)[i].position_.x, 1.0f) << i;
        EXPECT_EQ((*list)[i].position_.z, 3.0f) << i;
    }
    EXPECT_EQ((*list)[1].force_threshold_, sound::AssetInstanceSoundManager::getDeltaForceThreshold(ON_TOUCH))
        << "a zero threshold takes the type's default";
    EXPECT_EQ((*list)[2].force_threshold_, 1.5f) << "an author's threshold stays";
    EXPECT_EQ((*list)[3].force_threshold_, 0.0f) << "material sounds have no default";
    ASSERT_NE(base->getSoundElement(ON_START_TOUCH), nullptr);
    EXPECT_EQ(base->getSoundElement(ON_START_TOUCH)->event_name_, "bump");
    EXPECT_EQ(base->getSoundElement(ON_START_TOUCH)->force_threshold_,
              sound::AssetInstanceSoundManager::getDeltaForceThreshold(ON_START_TOUCH));
    ASSERT_NE(base->getSoundElement(ON_BREAK_EVENT), nullptr);
    EXPECT_EQ(base->getSoundElement(ON_BREAK_EVENT)->force_threshold_, 9.0f);
    // A type kept in the instance's list must not turn up on the base as well, so the base answers
    // null for it.
    EXPECT_EQ(base->getSoundElement(ON_TOUCH), nullptr);
    EXPECT_EQ(instance->getSoundRegistration(), -1) << "no audio engine, no registration";
    EXPECT_EQ(instance->getUniqueSoundID(), -1);

    // The constructor has already filled the list, so this is a second load. Were the old list not
    // replaced, the size would grow from 4 to 8.
    instance->load();
    EXPECT_EQ(instance->getSoundElements()->size(), 4u) << "loading again rebuilds the list, not adds to it";
}

// An empty set of sounds and a missing base both give a null list rather than an empty one, so
// code that walks the list has to test the pointer first.
TEST(AssetInstanceSoundTest, ADefinitionWithoutSoundsMakesNoList) {
    ref_ptr<AssetInstance> instance(new AssetInstance(baseWithSounds({}), at(0, 0, 0), "g"));
    EXPECT_EQ(instance->getSoundElements(), nullptr);
    ref_ptr<AssetInstance> baseless(new AssetInstance(nullptr, at(0, 0, 0), "g"));
    EXPECT_EQ(baseless->getSoundElements(), nullptr);
}

// The threshold is 2 and the comparison is strict: 0.5 and 2.0 do not ask to play, 3.0 does. The
// contact, its point and its force are recorded in all three cases; only active_ and the remaining
// time depend on the threshold.
TEST(AssetInstanceSoundTest, ATouchIsNotedAndAsksToPlayOnlyAboveItsThreshold) {
    struct Case {
        float force;
        bool plays;
    };
    for (const Case& c : {Case{0.5f, false}, Case{2.0f, false}, Case{3.0f, true}}) {
        // A new instance for each case keeps the active flag and timer of one force from showing
        // up in the next.
        ref_ptr<AssetInstance> instance(
            new AssetInstance(baseWithSounds({sound("ON_TOUCH", "scrape", 2.0f)}), at(0, 0, 0), "g"));
        PhysicContact contact;
        float force = c.force;
        EXPECT_FALSE(instance->triggerSound(contact, ON_TOUCH, force, false, Point3D(4, 5, 6), false))
            << "the manager plays touch sounds; nothing starts here";
        const AssetDefinitionFileElementSounds& touch = instance->getSoundElements()->front();
        EXPECT_TRUE(touch.contact_received_) << c.force;
        EXPECT_EQ(touch.contact_point_.y, 5.0f) << c.force;
        EXPECT_EQ(touch.intensity_, c.force);
        EXPECT_EQ(touch.event_definition_.active_, c.plays) << c.force;
        // The countdown is filled from the element's stop timer only when the touch asks to play;
        // a weaker touch leaves it at zero.
        EXPECT_EQ(touch.remaining_time_, c.plays ? touch.stop_timer_ : 0.0f) << c.force;
    }
}

// The answer of triggerSound does not say whether something was heard. With no sound library a
// start touch still answers true and a break false, though the force of 50 is far above the
// break's threshold of 9.
TEST(AssetInstanceSoundTest, StartTouchesAnswerTrueAndBreaksFalseWithoutASoundLibrary) {
    ref_ptr<AssetInstance> instance(new AssetInstance(baseWithSounds(kCrateSounds), at(0, 0, 0), "g"));
    PhysicContact contact;
    float force = 50.0f;
    EXPECT_TRUE(instance->triggerSound(contact, ON_START_TOUCH, force, false, Point3D(), false));
    EXPECT_FALSE(instance->triggerSound(contact, ON_BREAK_EVENT, force, false, Point3D(), false));
    EXPECT_FALSE(instance->triggerSound(contact, ON_END_TOUCH, force, false, Point3D(), false))
        << "a type the instance has no element of plays nothing";
    // Nothing is checked afterwards: the call only has to return normally for a type that has no
    // element in the list.
    instance->stopSoundBySoundTypeEnum(ON_END_TOUCH);
}

// Modes 0, the wake-up bit and the keep-attached bit: the attached sound moves every time.
class AttachedSoundPoseTest : public ::testing::TestWithParam<int32_t> {};

// The instance starts at (1, 2, 3) and moves to (-5, 6, 7). Entry 0, the attached sound, must take
// all three new coordinates in each mode, while entry 1, the touch sound, keeps its old x of 1.
TEST_P(AttachedSoundPoseTest, AttachedSoundsFollowEveryPose) {
    ref_ptr<AssetInstance> instance(new AssetInstance(baseWithSounds(kCrateSounds), at(1, 2, 3), "g"));
    instance->setPose(at(-5, 6, 7), GetParam());
    const std::vector<AssetDefinitionFileElementSounds>& list = *instance->getSoundElements();
    EXPECT_EQ(list[0].position_.x, -5.0f);
    EXPECT_EQ(list[0].position_.y, 6.0f);
    EXPECT_EQ(list[0].position_.z, 7.0f);
    EXPECT_EQ(list[1].position_.x, 1.0f) << "touch sounds play where the contact is, not where the instance goes";
}

INSTANTIATE_TEST_SUITE_P(Modes, AttachedSoundPoseTest,
                         ::testing::Values(0, AssetInstance::kPoseWakeUp, AssetInstance::kPoseKeepAttached));

// The audio engine started as the engine starts it and offered by the engine's host, physics for the touching
// bodies, and a frame clock the test moves on.
class AssetInstanceSoundEngineTest : public audiotest::SoundToolsTest {
protected:
    // Hands out the same frame until the test changes its number, so rules counted in frames can
    // be tested exactly, whatever the real time between two calls.
    class SteppedClock final : public FrameClock {
    public:
        FrameContext frame;
        FrameContext currentFrame() const override { return frame; }
    };
    // The length of one frame at 60 frames a second, about 16.7 ms.
    static constexpr float kFrameMs = 1000.0f / 60.0f;

    // The order counts: the base fixture comes first, then its sound tools are removed so that the
    // audio engine can make its own, and the engine is offered through the host only after init.
    // Instances made later in a test find it there and register their lists.
    void SetUp() override {
        SoundToolsTest::SetUp();
        // The audio engine makes the sound tools itself.
        sound::FMODSoundTools::deleteInstance();
        audio_ = std::make_unique<AudioEngine>();
        audio_->init();
        host_.audio = audio_.get();
        physics_ = std::make_unique<PhysicEngine>();
        // The clock in use is remembered before it is replaced; after the install it could no
        // longer be asked for.
        previousClock_ = FrameClock::installed();
        FrameClock::install(&clock_);
    }
    // The old clock goes back first, because clock_ is a member of the fixture and must not stay
    // installed once the fixture is gone. The host's pointer is cleared before the engine is
    // destroyed, so it never points to a dead one, and the base fixture is taken down last.
    void TearDown() override {
        FrameClock::install(previousClock_);
        physics_.reset();
        host_.audio = nullptr;
        audio_.reset();
        SoundToolsTest::TearDown();
    }
    // One frame of the engine as the sounds see it: the frame counted, the audio engine moved on.
    void frameMove() {
        // The number goes up before the audio engine moves on, so whatever it does in this step
        // already sees the new frame.
        ++clock_.frame.number;
        audio_->FrameMove(nullptr, kFrameMs);
    }

    TestGraphicsHost host_;
    SteppedClock clock_;
    FrameClock* previousClock_ = nullptr;
    std::unique_ptr<AudioEngine> audio_;
    std::unique_ptr<PhysicEngine> physics_;
};

// Follows one registration from construction through reload to destruction. The instance owns the
// entry: its constructor adds the list and its destruction takes it out, without any call from the
// test.
TEST_F(AssetInstanceSoundEngineTest, TheListIsRegisteredWhileTheInstanceLives) {
    AudioEngine* audio = audio_.get();
    // A machine without a usable sound device skips the test instead of failing it.
    if (!audio->isValidDevice()) GTEST_SKIP() << "the sound library did not start";
    sound::AssetInstanceSoundManager* manager = audio->getAssetInstanceSoundManager();
    ASSERT_NE(manager, nullptr);
    // Later counts are compared with this one, so the test does not depend on the manager starting
    // out empty.
    const size_t before = manager->getRegisteredListCount();
    ref_ptr<AssetInstance> first(new AssetInstance(baseWithSounds(kCrateSounds), at(0, 0, 0), "a"));
    ref_ptr<AssetInstance> second(new AssetInstance(baseWithSounds(kCrateSounds), at(0, 0, 0), "b"));
    EXPECT_GE(first->getSoundRegistration(), 0);
    EXPECT_NE(first->getSoundRegistration(), second->getSoundRegistration());
    EXPECT_GE(first->getUniqueSoundID(), 0);
    EXPECT_NE(first->getUniqueSoundID(), second->getUniqueSoundID());
    EXPECT_EQ(manager->getRegisteredListCount(), before + 2);
    // Copied now, because the index is needed after the instance that holds it is gone.
    const int32_t index = first->getSoundRegistration();
    first->load();
    EXPECT_EQ(first->getSoundRegistration(), index) << "a reload hands the new list over under the same index";
    EXPECT_EQ(manager->getRegisteredListCount(), before + 2);
    // One update with both lists registered, the first of them just replaced by the reload, makes
    // the manager walk the lists it holds now.
    manager->update(25.0f);
    // Dropping the last reference destroys the instance. Exactly one list goes with it and the
    // second instance's stays, so the count falls from before + 2 to before + 1.
    first = nullptr;
    EXPECT_EQ(manager->getRegisteredListCount(), before + 1);
    EXPECT_FALSE(manager->removeAssetInstanceSoundElementsByIndex(index)) << "the instance removed its list";
    second = nullptr;
    EXPECT_EQ(manager->getRegisteredListCount(), before);
}

// The definition's sound material element names the base's sound and contact sound materials in the table; a name
// the table does not hold gives none.
TEST_F(AssetInstanceSoundEngineTest, TheSoundMaterialElementNamesTheBasesMaterials) {
    AudioEngine* audio = audio_.get();
    if (!audio->isValidDevice()) GTEST_SKIP() << "the sound library did not start";
    sound::SoundMaterialManager* materials = audio->getSoundMaterialManager();
    ASSERT_NE(materials, nullptr);
    // The file has to be on disk before initSoundMaterials is called. Ids follow the order of the
    // rows, so "metal" gets 0 and "stone" 1.
    folder_.write("media/sound/material_sound_ids.xml",
                  "<SOUND_MATERIAL name=\"metal\"/>\n<SOUND_MATERIAL name=\"stone\"/>\n");
    materials->initSoundMaterials();
    // The known material has an id other than 0 and -1, so the first row below cannot pass on a
    // zeroed or unset value.
    ASSERT_EQ(materials->getSoundMaterialID("stone"), 1);
    struct Row {
        const char* name;
        bool known;
    } rows[] = {{"stone", true}, {"no_such_material", false}};
    for (const Row& row : rows) {
        // A material element has no event to play; the two material names are what it carries, so
        // the event name stays empty.
        AssetDefinitionFileElementSounds element = sound("SOUND_MATERIAL_ID", "");
        element.sound_material_name_ = row.name;
        element.contact_sound_material_name_ = row.name;
        ref_ptr<AssetBase> base = baseWithSounds({element});
        ref_ptr<AssetInstance> instance(new AssetInstance(base, at(0, 0, 0), "floor"));
        EXPECT_EQ(base->getSoundMaterialID(), row.known ? materials->getSoundMaterialID(row.name) : -1) << row.name;
        // The contact id is compared with the manager's own answer for the name, in both rows,
        // rather than with a fixed number.
        EXPECT_EQ(base->getContactSoundMaterialID(), materials->getContactSoundMaterialIDFromName(row.name))
            << row.name;
    }
}

// The pause between start-touch sounds is counted in frames and shared by all instances. Say the
// first sound plays in frame N: touches in N and N + 1 play nothing, and one in N + 2 plays again.
TEST_F(AssetInstanceSoundEngineTest, OneStartTouchSoundPlaysInAFewFramesWhoeverTouches) {
    AudioEngine* audio = audio_.get();
    if (!audio->isValidDevice() || !PhysicEngine::getSDK())
        GTEST_SKIP() << "the sound library or physics did not start";
    platform::fmod::SoundBankBuilder bank;
    bank.add("tone", platform::fmod::encodeWav(audiotest::sine(440.0f, 1.0f, 48000), 1, 48000, true));
    std::filesystem::create_directories(folder_ / "media/level1/audio");
    // The bank and the project file are both written before the project is loaded by path and name
    // below.
    ASSERT_TRUE(bank.write(folder_ / "media/level1/audio/sfx.soundbank"));
    folder_.write("media/level1/audio/sfx.soundproject", audiotest::kSfxProject);
    std::string path = "level1/audio", name = "sfx";
    ASSERT_EQ(sound::FMODSoundTools::instance().loadFMODEventProject(path, name, true), FMOD_OK);

    AssetDefinitionFileElementSounds bump = sound("ON_START_TOUCH", "tone", 1.0f);
    bump.group_ = "sfx/hud";
    // Both instances use this one base, so they share a single start-touch element, and its event
    // pointer shows a start by either of them.
    ref_ptr<AssetBase> base = baseWithSounds({bump});
    ref_ptr<AssetInstance> first(new AssetInstance(base, at(0, 0, 0), "a"));
    ref_ptr<AssetInstance> second(new AssetInstance(base, at(5, 0, 0), "b"));
    // A falling body gives the touch its force.
    physx::PxRigidDynamic* body =
        PhysicEngine::getSDK()->createRigidDynamic(physx::PxTransform(physx::PxVec3(0, 1, 0)));
    ASSERT_NE(body, nullptr);
    // The force of a touch reported through notifyCollide is worked out from the touching body,
    // not passed in. Falling at a speed of 6 brings it above the element's threshold of 1.
    body->setLinearVelocity(physx::PxVec3(0, -6, 0));
    PhysicActor toucher(nullptr, 0, body);
    PhysicContact touch;
    touch.events = 4;
    touch.other_actor = &toucher;
    sound::FMOD_EventDefinition& played = base->getSoundElement(ON_START_TOUCH)->event_definition_;
    // Four frames pass before the first touch, so the pause cannot hold it back.
    for (int i = 0; i < 4; ++i) frameMove();
    first->notifyCollide(touch);
    FMOD::Event* event = played.event_;
    ASSERT_NE(event, nullptr) << "a touch a few frames after the last start-touch sound plays";
    // The event is stopped and its pointer cleared by hand, so that a pointer found there later
    // can only come from a new start.
    event->stop(true);
    played.event_ = nullptr;
    second->notifyCollide(touch);
    EXPECT_EQ(played.event_, nullptr) << "a second touch in the same frame plays nothing, from any instance";
    frameMove();
    second->notifyCollide(touch);
    EXPECT_EQ(played.event_, nullptr) << "nor in the next frame";
    frameMove();
    second->notifyCollide(touch);
    EXPECT_NE(played.event_, nullptr) << "two frames on it plays again";
    // The wrapper is a local that outlives the body, so it has to let go of the body before that
    // is released.
    toucher.forgetActor();
    body->release();
}

// Entries are told apart by the contact's own_actor. The first contact of an actor adds an entry
// and stores its index in the actor as the sub sound id; later ones find the entry again.
TEST_F(AssetInstanceSoundEngineTest, EachTouchingActorGetsItsOwnRollingEntry) {
    AudioEngine* audio = audio_.get();
    if (!audio->isValidDevice()) GTEST_SKIP() << "the sound library did not start";
    // One entry per touching body is kept only while "use_every_actor" is on; it is off by default.
    struct EveryActor {
        // The tuning is shared by the whole program. The destructor turns it off again even when a
        // failed ASSERT leaves the test early, so other tests keep the default.
        EveryActor() { sound::AssetInstanceSoundManager::tuning().use_every_actor = 1; }
        ~EveryActor() { sound::AssetInstanceSoundManager::tuning().use_every_actor = 0; }
    } everyActor;
    ref_ptr<AssetInstance> instance(new AssetInstance(baseWithSounds(kCrateSounds), at(0, 0, 0), "a"));
    // The actors have no physics body; only their identity matters here, since the forces are
    // passed in directly.
    PhysicActor first(nullptr, 0, nullptr), second(nullptr, 0, nullptr);
    PhysicContact byFirst, bySecond;
    byFirst.own_actor = &first;
    bySecond.own_actor = &second;
    float soft = 1.0f, hard = 4.0f;
    instance->triggerSound(byFirst, SUB_SOUND_ELEMENT, soft, false, Point3D(1, 0, 0), false);
    instance->triggerSound(bySecond, SUB_SOUND_ELEMENT, hard, false, Point3D(2, 0, 0), false);
    // Index 2 is the rolling sound once the one-shots are sorted out; the check on the next line
    // guards against a changed table. The reference stays good because nothing here reloads the
    // instance and rebuilds its list.
    AssetDefinitionFileElementSounds& roll = (*instance->getSoundElements())[2];
    ASSERT_EQ(roll.sound_type_, SUB_SOUND_ELEMENT);
    ASSERT_EQ(roll.sub_elements_.size(), 2u);
    EXPECT_EQ(first.getSubSoundID(), 0);
    EXPECT_EQ(second.getSubSoundID(), 1);
    EXPECT_FALSE(roll.sub_elements_[0].event_definition_.active_) << "below the threshold of 1.5";
    EXPECT_TRUE(roll.sub_elements_[0].contact_received_);
    EXPECT_TRUE(roll.sub_elements_[1].event_definition_.active_);
    // An entry counts down from the stop timer of the element it belongs to.
    EXPECT_EQ(roll.sub_elements_[1].remaining_time_, roll.stop_timer_);

    // The same actor again moves its entry's contact rather than adding one.
    instance->triggerSound(byFirst, SUB_SOUND_ELEMENT, hard, false, Point3D(9, 0, 0), false);
    ASSERT_EQ(roll.sub_elements_.size(), 2u);
    // The new contact at x = 9 is only noted. The entry's position stays at 1, where it was
    // created, because no manager update runs in this test.
    EXPECT_EQ(roll.sub_elements_[0].contact_point_.x, 9.0f);
    EXPECT_EQ(roll.sub_elements_[0].position_.x, 1.0f) << "the manager moves the sound";
    EXPECT_TRUE(roll.sub_elements_[0].event_definition_.active_);

    // Stopping by type clears the active flag of each actor's entry, not only that of the element
    // itself.
    instance->stopSoundBySoundTypeEnum(SUB_SOUND_ELEMENT);
    EXPECT_FALSE(roll.sub_elements_[0].event_definition_.active_);
    EXPECT_FALSE(roll.sub_elements_[1].event_definition_.active_);
}

// Contact sounds that start their events here, over the sound library's stand-in and a small project.
class AssetContactSoundTest : public audiotest::SoundToolsTest {
protected:
    // Null and handles the library no longer knows count as not playing, and both are ruled out
    // before the state is read. The state is a set of bits, so the playing bit is tested on its
    // own instead of comparing the whole value.
    static bool playing(FMOD::Event* event) {
        FMOD_EVENT_STATE state = 0;
        return event && sound::FMODSoundTools::isValidEvent(event) && event->getState(&state) == FMOD_OK &&
               (state & FMOD_EVENT_STATE_PLAYING) != 0;
    }
    // Replaces the fixed group that sound() fills in, so that the element can name an event that
    // really exists in the small project.
    static AssetDefinitionFileElementSounds toneOf(const std::string& type, const std::string& group,
                                                   const std::string& event, float threshold) {
        AssetDefinitionFileElementSounds e = sound(type, event, threshold);
        e.group_ = group;
        return e;
    }
};

// With a threshold of 10, a start touch of force 5 is silent and one of 50 plays, yet both answer
// true. The break has a threshold of 1000 and plays at force 5, yet answers false, so only the
// event's state shows what happened.
TEST_F(AssetContactSoundTest, OneShotsPlayAboveTheirThresholdAndBreaksAlways) {
    start();
    ref_ptr<AssetBase> base = baseWithSounds({toneOf("ON_START_TOUCH", "sfx/hud", "tone", 10.0f),
                                              toneOf("ON_BREAK_EVENT", "sfx/weapons/guns", "shot", 1000.0f)});
    ref_ptr<AssetInstance> instance(new AssetInstance(base, at(0, 0, 0), "g"));
    PhysicContact contact;
    float soft = 5.0f, hard = 50.0f;
    sound::FMOD_EventDefinition& bump = base->getSoundElement(ON_START_TOUCH)->event_definition_;
    EXPECT_TRUE(instance->triggerSound(contact, ON_START_TOUCH, soft, false, Point3D(1, 2, 3), false));
    EXPECT_FALSE(playing(bump.event_)) << "below the threshold";
    EXPECT_TRUE(instance->triggerSound(contact, ON_START_TOUCH, hard, false, Point3D(1, 2, 3), false));
    ASSERT_TRUE(playing(bump.event_));
    FMOD_VECTOR where{};
    bump.event_->get3DAttributes(&where, nullptr);
    EXPECT_EQ(where.y, 2.0f) << "the sound plays where the contact is";

    sound::FMOD_EventDefinition& crack = base->getSoundElement(ON_BREAK_EVENT)->event_definition_;
    EXPECT_FALSE(instance->triggerSound(contact, ON_BREAK_EVENT, soft, true, Point3D(), false));
    EXPECT_TRUE(playing(crack.event_)) << "a break plays whatever its force";
}

// Unlike ON_TOUCH, which waits for the manager, an ON_END_TOUCH element starts its event inside
// triggerSound, and the answer tells whether it was started. The last argument asks to leave an
// event that already sounds alone.
TEST_F(AssetContactSoundTest, OtherTypesStartTheirEventAndACheckedStartLeavesAPlayingOneAlone) {
    start();
    ref_ptr<AssetInstance> instance(
        new AssetInstance(baseWithSounds({toneOf("ON_END_TOUCH", "sfx/hud", "tone", 0.0f)}), at(0, 0, 0), "g"));
    PhysicContact contact;
    float force = 1.0f;
    EXPECT_TRUE(instance->triggerSound(contact, ON_END_TOUCH, force, false, Point3D(4, 0, 0), false));
    AssetDefinitionFileElementSounds& element = instance->getSoundElements()->front();
    ASSERT_TRUE(playing(element.event_definition_.event_));
    EXPECT_EQ(element.position_.x, 4.0f);
    // Lets the library run on for a moment, so that the started event is under way when the
    // checked start looks at it.
    mix(20.0);
    EXPECT_FALSE(instance->triggerSound(contact, ON_END_TOUCH, force, false, Point3D(4, 0, 0), true))
        << "the event already sounds";
    // The same call without the check is accepted although the event still sounds.
    EXPECT_TRUE(instance->triggerSound(contact, ON_END_TOUCH, force, false, Point3D(4, 0, 0), false));
    instance->stopSoundBySoundTypeEnum(ON_END_TOUCH);
    // The stop is judged only after more sound has been mixed, which gives the library time to
    // carry it out.
    mix(20.0);
    EXPECT_FALSE(playing(element.event_definition_.event_));
    ref_ptr<AssetInstance> lost(
        new AssetInstance(baseWithSounds({toneOf("ON_END_TOUCH", "sfx/none", "tone", 0.0f)}), at(0, 0, 0), "g"));
    EXPECT_FALSE(lost->triggerSound(contact, ON_END_TOUCH, force, false, Point3D(), false))
        << "a group that is not there plays nothing";
}
}  // namespace
