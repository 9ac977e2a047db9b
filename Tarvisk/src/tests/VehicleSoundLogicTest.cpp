// The sound logic base and the car's sound logic: its files, behaviours, counter, contacts and engine sound.
#include <gtest/gtest.h>

#include "Audio/SoundFX.h"
#include "Tarvisk/sound/KestruneVehicleEngineSoundBehavior.h"
#include "Tarvisk/sound/KestruneVehicleSoundBehaviors.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "VehicleSoundFixture.h"

namespace {
// Checks how the car's sound logic turns files into behaviours, and its contact rules, without
// building a car. The fixture adds a second project, two behaviour files and a settings file to
// the sound world it inherits; init reads these, so a test that wants other settings rewrites the
// file first. This text gives HUMAN and AI sections the same "boost" event, which lets the tests
// tell the two prototypes apart. Prototypes and project counts are shared between logics, and the
// base TearDown clears them. The plain TEST cases need none of those files.
const char* const kBehaviors = R"(<FMOD_PROJECT_AND_PATH project_name="veh2" pc_project_path="sound/pc_fsb"/>
<HUMAN>
  <SOUNDEVENT name="boost"><SOUNDBEHAVIOR name="boost" id="2"/><EVENTPATH name="veh/car"/></SOUNDEVENT>
  <SOUNDEVENT name="landing"><SOUNDBEHAVIOR name="land" id="5"/><EVENTPATH name="veh/car/"/></SOUNDEVENT>
  <SOUNDEVENT name="damper"><SOUNDBEHAVIOR name="damper" id="28"/><EVENTPATH name="veh/car"/>
    <PHYSICMATERIAL name="unknown_to_all"/></SOUNDEVENT>
  <SOUNDEVENT name="lock"><SOUNDBEHAVIOR name="lock" id="30"/><EVENTPATH name="veh/car"/></SOUNDEVENT>
  <SOUNDEVENT name="hop"><SOUNDBEHAVIOR name="roll" id="33"/><EVENTPATH name="veh/car"/>
    <EVENTNAMES name="ram" id="1"/></SOUNDEVENT>
  <SOUNDEVENT name="shield"><SOUNDBEHAVIOR name="shield" id="34"/><EVENTPATH name="veh/car"/></SOUNDEVENT>
  <SOUNDEVENT name="healing"><SOUNDBEHAVIOR name="heal" id="36"/><EVENTPATH name="veh/car"/></SOUNDEVENT>
  <ENGINE enabled="true"/>
</HUMAN>
<AI>
  <SOUNDEVENT name="boost"><SOUNDBEHAVIOR name="boost" id="2"/><EVENTPATH name="veh/car"/></SOUNDEVENT>
  <ENGINE enabled="true"/>
</AI>
)";

// This project borrows the bank of "veh" but is loaded by the logics and not by the fixture, so
// its user count shows exactly their loads.
const char* const kProject2 = R"(<soundproject name="veh2"><bank name="veh"/><category name="sfx"/>
  <group name="more"><event name="tone" sound="tone" category="sfx"/></group></soundproject>)";

class VehicleSoundLogicTest : public vehicle_sound_test::SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        folder_.write("media/sound/pc_fsb/veh2.soundproject", kProject2);
        folder_.write("media/sound/behavior/default_vehicle_sound.xml", kBehaviors);
        folder_.write("media/sound/behavior/material.xml", "<HUMAN/><AI/>");
        // Material sounds are off by default here, so most tests see a single behaviour file. The
        // test of the two switches overwrites this setting.
        folder_.write("media/sound/vehicle_settings/vsound.settings", "material_sound=false\n");
        xml_.setMaterialSoundXMLFilename("media:/sound/behavior/material.xml");
        environment_.xml = &xml_;
        KestruneVehicleSoundlogic::setEnvironment(&environment_);
    }
    void TearDown() override {
        // The environment points at xml_ and is withdrawn before the base deletes the sound tools.
        KestruneVehicleSoundlogic::setEnvironment(nullptr);
        SoundFixture::TearDown();
    }
    // Goes from the effect's name to its FMOD implementation and on to the behaviour, cast to T. A
    // null result can mean no effect, no behaviour or one of another type, so a test that cares
    // which must also look at the effects map.
    template <typename T>
    static T* behaviourOf(const KestruneVehicleSoundlogic& logic, const std::string& name) {
        const auto it = logic.getSoundEffects().find(name);
        if (it == logic.getSoundEffects().end() || !it->second) return nullptr;
        auto* impl = dynamic_cast<sound::FMODSoundFXImpl*>(it->second->getImpl());
        return impl ? dynamic_cast<T*>(impl->getBehaviour()) : nullptr;
    }

    KestruneVehicleSoundlogic::Environment environment_;
    int rider_ = 0;  // a stand-in car for the calls that only test it for null
};

TEST(SoundLogic, TheCounterStopsAt200HoldsWhileInactiveAndRestartsOnSetActive) {
    ref_ptr<SoundLogic> logic(new SoundLogic());
    // The 250 updates overshoot on purpose: a counter without a ceiling would read 250.
    for (int i = 0; i < 250; ++i) logic->update(nullptr);
    EXPECT_EQ(logic->getActiveFrames(), 200);
    logic->setActive(true);
    EXPECT_EQ(logic->getActiveFrames(), 0) << "setActive on an active logic still resets";
    logic->update(nullptr);
    // The update above took the counter to 1. Reading 0 at the end therefore shows two things:
    // switching off resets it too, and the five updates that follow do not count.
    logic->setActive(false);
    for (int i = 0; i < 5; ++i) logic->update(nullptr);
    EXPECT_EQ(logic->getActiveFrames(), 0);
}

TEST_F(VehicleSoundLogicTest, EachDescriptionGetsItsBehaviourKeyedByTheCarsController) {
    ref_ptr<KestruneVehicleSoundlogic> human(new KestruneVehicleSoundlogic(0));
    ref_ptr<KestruneVehicleSoundlogic> ai(new KestruneVehicleSoundlogic(1));
    human->init(nullptr, 0);
    ai->init(nullptr, 0);
    ASSERT_EQ(human->getSoundXmlFiles(), std::vector<std::string>{"media:/sound/behavior/default_vehicle_sound.xml"})
        << "\"material_sound\" false reads only the car's file";
    // Effects are looked up by the SOUNDEVENT name, not by the SOUNDBEHAVIOR name, which is "land"
    // here and "roll" for the hop. This event's path also ends in a slash, unlike the others, and
    // must still work.
    EXPECT_NE(behaviourOf<sound::KestruneVehicleLandOnGroundSoundBehavior>(*human, "landing"), nullptr);
    EXPECT_NE(behaviourOf<sound::KestruneVehicleMissileLockSoundBehavior>(*human, "lock"), nullptr);
    EXPECT_NE(behaviourOf<sound::KestruneVehicleBarrelRollSoundBehavior>(*human, "hop"), nullptr);
    EXPECT_NE(behaviourOf<sound::KestruneVehicleElectricShieldSoundBehavior>(*human, "shield"), nullptr);
    EXPECT_NE(behaviourOf<sound::KestruneVehicleHealingSoundBehavior>(*human, "healing"), nullptr);
    EXPECT_EQ(behaviourOf<sound::KestruneVehicleDamperSoundBehavior>(*human, "damper"), nullptr)
        << "materials known to no manager leave the damper without a behaviour";
    EXPECT_EQ(human->getSoundEffects().count("damper"), 1u) << "its effect is still loaded";
    // Both sections define "boost" with id 2. If prototypes were keyed by id alone, the two logics
    // would end up with the same one.
    auto* humanBoost = behaviourOf<sound::KestruneVehicleBoostSoundBehavior>(*human, "boost");
    auto* aiBoost = behaviourOf<sound::KestruneVehicleBoostSoundBehavior>(*ai, "boost");
    ASSERT_NE(humanBoost, nullptr);
    ASSERT_NE(aiBoost, nullptr);
    EXPECT_EQ(humanBoost->getControllerType(), 0);
    EXPECT_EQ(aiBoost->getControllerType(), 1) << "the AI car gets the AI prototype, not the human one";
}

TEST_F(VehicleSoundLogicTest, TheTwoSwitchesChooseWhichFilesAreRead) {
    const std::string car = "media:/sound/behavior/default_vehicle_sound.xml";
    const std::string material = "media:/sound/behavior/material.xml";
    // A switch that is absent, or whose value cannot be read, counts as on: the empty file and the
    // broken line both give the two files. When both are read, the car's file comes first.
    const struct {
        const char* settings;
        std::vector<std::string> files;
    } cases[] = {
        {"vehicle_sound=false\n", {material}},
        {"material_sound=false\n", {car}},
        {"vehicle_sound=false\nmaterial_sound=false\n", {}},
        {"", {car, material}},
        {"vehicle_sound=(((\n", {car, material}},
    };
    for (const auto& c : cases) {
        // The settings are rewritten before each new logic, so this also shows that init reads the
        // file again instead of keeping an earlier answer.
        folder_.write("media/sound/vehicle_settings/vsound.settings", c.settings);
        ref_ptr<KestruneVehicleSoundlogic> logic(new KestruneVehicleSoundlogic(0));
        logic->init(nullptr, 0);
        EXPECT_EQ(logic->getSoundXmlFiles(), c.files) << c.settings;
        // There is one list of behaviours per file read, even for the material file, whose
        // sections are empty.
        EXPECT_EQ(logic->getSoundBehaviors().size(), c.files.size()) << c.settings;
    }
}

TEST_F(VehicleSoundLogicTest, ProjectsAreCountedPerLoadAndFreedWithTheLastUser) {
    ref_ptr<KestruneVehicleSoundlogic> human(new KestruneVehicleSoundlogic(0));
    ref_ptr<KestruneVehicleSoundlogic> ai(new KestruneVehicleSoundlogic(1));
    human->init(nullptr, 0);
    ai->init(nullptr, 0);
    EXPECT_EQ(sound::VehicleSoundResources::projectUsers("veh2"), 2);
    // Dropping the last reference destroys the logic, and that gives back its one load of the
    // project.
    human = nullptr;
    EXPECT_EQ(sound::VehicleSoundResources::projectUsers("veh2"), 1);
    EXPECT_NE(tools().getSingleEventGroup("veh2/more", false, "test"), nullptr) << "the AI car still uses it";
    // The count stays at 1 because init first returns the loads of the previous init. Without that
    // it would be 2, and releasing the AI logic below would leave the project loaded.
    ai->init(nullptr, 0);
    EXPECT_EQ(sound::VehicleSoundResources::projectUsers("veh2"), 1) << "a new init gives its old loads back";
    ai = nullptr;
    EXPECT_EQ(sound::VehicleSoundResources::projectUsers("veh2"), 0);
    EXPECT_EQ(tools().getSingleEventGroup("veh2/more", false, "test"), nullptr);
    // The fixture loaded "veh" directly through the tools, so this call must refuse to count it. A
    // car that did count it could unload it under everyone else on its last release.
    EXPECT_FALSE(sound::VehicleSoundResources::loadProject("sound/pc_fsb", "veh"))
        << "a project the game loaded itself is not counted, so no car releases it";
}

TEST_F(VehicleSoundLogicTest, TheEngineSoundIsInstalledOnceAndTheThresholdIsPerLogic) {
    // Only this file sets the threshold. The second one leaves the key out, so its logic must keep
    // 0.6 even though the other has just changed to 0.3.
    folder_.write("media/sound/engine/a.settings",
                  "version=2\nevent_name=\"engine_loop\"\ngroup_name=\"veh/car\"\n"
                  "vehicle_impact_threshold_front_rear_side=0.3\n");
    folder_.write("media/sound/engine/b.settings", "version=2\nevent_name=\"engine_loop\"\ngroup_name=\"veh/car\"\n");
    ref_ptr<KestruneVehicleSoundlogic> a(new KestruneVehicleSoundlogic(0));
    ref_ptr<KestruneVehicleSoundlogic> b(new KestruneVehicleSoundlogic(0));
    a->init(nullptr, 0);
    b->init(nullptr, 0);
    EXPECT_FLOAT_EQ(a->getFrontRearSideThreshold(), 0.6f);
    a->loadEngineSound("sound/engine/a.settings", &rider_);
    b->loadEngineSound("sound/engine/b.settings", &rider_);
    EXPECT_FLOAT_EQ(a->getFrontRearSideThreshold(), 0.3f);
    EXPECT_FLOAT_EQ(b->getFrontRearSideThreshold(), 0.6f) << "a file without the key changes nothing";
    EXPECT_EQ(a->getEngineEventName(), "engine_loop");
    EXPECT_NE(behaviourOf<sound::KestruneVehicleEngineSoundBehavior>(*a, "engine_loop"), nullptr);
    // The size is taken after the first install, so the second call with the same file must leave
    // it as it is.
    const size_t lists = a->getSoundBehaviors().back().size();
    a->loadEngineSound("sound/engine/a.settings", &rider_);
    EXPECT_EQ(a->getSoundBehaviors().back().size(), lists) << "the same engine twice installs nothing more";
    // This logic gets a valid file but a null car, so the empty event name can only be due to the
    // car.
    ref_ptr<KestruneVehicleSoundlogic> none(new KestruneVehicleSoundlogic(0));
    none->loadEngineSound("sound/engine/a.settings", nullptr);
    EXPECT_TRUE(none->getEngineEventName().empty()) << "no car, no engine";
}

TEST(KestruneVehicleSoundlogic, AContactAlongTheThresholdIsARearContact) {
    KestruneVehicleSoundlogic logic;
    matrix_t pose;  // forward along z
    struct Case {
        Point3D at;
        int32_t region;
    };
    // The region follows from the cosine between the forward axis and the direction to the point,
    // against a threshold of 0.6. Straight ahead gives 1 and is front, square to the side gives 0
    // and is side, and behind gives -1 and is rear. The point (4, 0, 3) has length 5 and cosine
    // 3/5, exactly the threshold: not above it, so not front, and not inside it, so not side,
    // which leaves rear.
    for (const Case& c :
         {Case{Point3D(0, 0, 5), SoundContactEntry::VCR_FRONT}, Case{Point3D(4, 0, 0), SoundContactEntry::VCR_SIDE},
          Case{Point3D(4, 0, 3), SoundContactEntry::VCR_REAR},  // c = 0.6 = t
          Case{Point3D(0, 0, -5), SoundContactEntry::VCR_REAR}})
        EXPECT_EQ(logic.classifyHorizontalRegion(pose, c.at), c.region) << c.at.x << " " << c.at.z;
}

TEST(KestruneVehicleSoundlogic, TwoAiCarsMuteOneAnotherAndAHumanCarKeepsItsSound) {
    struct Case {
        const char* name;
        int32_t self, other;
        bool self_muted, other_muted;
    };
    const Case cases[] = {
        {"AI hits AI", 1, 1, false, true},
        {"human hits AI", 0, 1, false, true},
        {"AI hits human", 1, 0, true, false},
        {"human hits human", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        // The muted flag stays on a logic once set, so each case starts with a new pair.
        KestruneVehicleSoundlogic self(c.self), other(c.other);
        self.arbitrateVehicleContact(c.other, &other);
        EXPECT_EQ(self.getOtherVehicleContactMuted(), c.self_muted) << c.name;
        EXPECT_EQ(other.getOtherVehicleContactMuted(), c.other_muted) << c.name;
    }
    KestruneVehicleSoundlogic a(1), b(1);
    a.arbitrateVehicleContact(1, &b);
    // The roles are swapped now, and by the "AI hits AI" row alone this call would mute a. Because
    // b is already muted it must change nothing, otherwise both cars would fall silent for one
    // touch.
    b.arbitrateVehicleContact(1, &a);  // the second car's handling of the same touch
    EXPECT_FALSE(a.getOtherVehicleContactMuted()) << "the first one handled keeps its sound";
    EXPECT_TRUE(b.getOtherVehicleContactMuted());
}

TEST(SoundContact, ResetKeepsTheKindsAndALookupCreatesNothing) {
    KestruneVehicleSoundlogic logic;
    SoundContact& c = logic.getSoundContact();
    EXPECT_EQ(c.entries.size(), 3u) << "kinds 1, 2 and 3 exist from the start";
    c.entry(SoundContact::GROUND).active = true;
    c.entry(SoundContact::GROUND).intensity = 3.0f;
    // The asset counts are filled as well, because reset treats them differently: it empties this
    // map but keeps the entries, only putting their values back.
    c.assetContacts[4] = 2;
    c.reset();
    EXPECT_FALSE(c.getEntry(SoundContact::GROUND).active);
    EXPECT_FLOAT_EQ(c.getEntry(SoundContact::GROUND).intensity, 0.0f);
    EXPECT_TRUE(c.assetContacts.empty());
    // This kind is not among the three created at the start. The lookup must answer with default
    // values, material -1 among them, and the next check shows that asking did not insert an
    // entry.
    EXPECT_EQ(c.getEntry(SoundContact::WHEELS_ON_ASSET).soundMaterialId, -1);
    EXPECT_EQ(c.entries.count(SoundContact::WHEELS_ON_ASSET), 0u);
}
}  // namespace
