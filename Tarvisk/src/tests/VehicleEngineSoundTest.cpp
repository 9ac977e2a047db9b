// The engine sound: its settings file, its model and its behaviour on the stand-in.
#include <gtest/gtest.h>

#include <filesystem>

#include "FileIO/Settings.h"
#include "Tarvisk/sound/EngineSoundModel.h"
#include "Tarvisk/sound/EngineSoundSettings.h"
#include "Tarvisk/sound/KestruneVehicleEngineSoundBehavior.h"
#include "VehicleSoundFixture.h"

namespace {
using sound::EngineSoundInputs;
using sound::EngineSoundModel;
using sound::EngineSoundSettings;
using sound::EngineSoundSettingsFile;

// A failed parse is reported with the parser's reason but does not end the test. Whatever the
// settings then hold is still returned, so later expectations may fail as a consequence.
Settings parsed(const std::string& text) {
    Settings s;
    std::string why;
    EXPECT_TRUE(EngineSoundSettingsFile::parse(text, s, why)) << why;
    return s;
}

// Runs the parsed text through read as a car of the given controller: 0 is the human car, 1 the AI
// car and 2 the network car. The group and event are preset as a description would give them, so a
// test can tell a name the file replaced from one it left alone. The picker ignores the count it
// is handed and returns pickIndex, which makes the choice among listed AI events repeatable.
EngineSoundSettings readAs(const std::string& text, int controller, size_t pickIndex = 0) {
    EngineSoundSettings v;
    v.group_path = "desc/group";
    v.event_name = "desc_event";
    EngineSoundSettingsFile::read(parsed(text), true, controller, v, [pickIndex](size_t) { return pickIndex; });
    return v;
}

TEST(EngineSoundModel, TheFirstTriggerScalesTheEngineSpeedIntoTheRpmRange) {
    EngineSoundSettings s;
    s.rpm_max = 8000.0f;
    EngineSoundInputs in;
    in.engine_max = 600.0f;
    in.engine_speed = 300.0f;
    EngineSoundModel m;
    // Half the engine maximum aims at half the range: 300 / 600 × 8000 = 4000. One step covers
    // only the default rpm_smooth share of the way from a new model's zero, so the result is 228
    // and not 4000.
    EXPECT_NEAR(m.step(in, s).rpm, 228.0f, 1e-3f);  // 4000 × 0.057
}

TEST(EngineSoundModel, ABoostWithGasHighInTheRangeSmoothsSlowlyTowardTheTop) {
    EngineSoundSettings s;
    s.rpm_max = 8000.0f;
    EngineSoundModel m;
    // The rpm has to be placed before the step, because the slow smoothing depends on where the
    // rpm already stands: 5000 of 8000 here.
    m.setRpm(5000.0f);
    EngineSoundInputs in;
    in.nitro = 1.0f;
    in.motor_input = 1.0f;
    in.engine_speed = 100.0f;
    m.step(in, s);
    EXPECT_NEAR(m.getRpmSmoothing(), 0.0019f, 1e-6f);
    // An engine speed of only 100 does not pull the target down: with boost and gas the model aims
    // at the top of the range.
    EXPECT_FLOAT_EQ(m.getTargetRpm(), 8000.0f);
    EXPECT_TRUE(m.getBoostActive());
}

TEST(EngineSoundModel, TheLoadTargetFollowsAirGasAndBoostInBothLoadModels) {
    struct Case {
        const char* name;
        int load_type;
        float nitro, rear_ground, motor_load;
        int gear;
        float target;
    };
    // Gas is full in each row. The motor load of 0.5 in the model 2 rows equals neither expected
    // target, so a target copied straight from it would be noticed. The last row differs from the
    // one before in its gear, its boost and its rear wheels, and must give the same 1.0 as the
    // first row.
    const Case cases[] = {
        {"rear wheels in the air, gas, no boost (model 1)", 0, 0.0f, 0.0f, 0.0f, 3, 1.0f},
        {"boost with gas, model 1", 0, 1.0f, 1.0f, 0.0f, 3, 0.7f},
        {"boost with gas, model 2", 1, 1.0f, 1.0f, 0.5f, 3, 0.7f},
        {"model 2 in neutral runs model 1 (rear in the air)", 1, 0.0f, 0.0f, 0.5f, 1, 1.0f},
    };
    // Settings, inputs and model are built anew for each row, since a model keeps its rpm and load
    // between steps and would carry them into the next case.
    for (const Case& c : cases) {
        EngineSoundSettings s;
        s.rpm_max = 8000.0f;
        s.load_type = c.load_type;
        EngineSoundInputs in;
        in.nitro = c.nitro;
        in.motor_input = 1.0f;
        in.motor_load = c.motor_load;
        in.rear_ground_time = c.rear_ground;
        in.gear = c.gear;
        EngineSoundModel m;
        m.step(in, s);
        EXPECT_FLOAT_EQ(m.getLoadTarget(), c.target) << c.name;
        // Only the target is compared exactly. The load itself is held to its range of 0 to 1.
        EXPECT_GE(m.getLoad(), 0.0f) << c.name;
        EXPECT_LE(m.getLoad(), 1.0f) << c.name;
    }
}

TEST(EngineSoundModel, ThePitchBandStartsAThousandBelowTheTop) {
    EngineSoundSettings s;
    s.rpm_max = 8000.0f;
    s.rpm_smooth = 0.0f;  // the rpm stays where it is put
    EngineSoundInputs in;
    EngineSoundModel m;
    m.setRpm(7000.0f);
    sound::EngineSoundOutputs at = m.step(in, s);
    EXPECT_FLOAT_EQ(at.pitch, 1.0f);
    EXPECT_FLOAT_EQ(at.seek_speed, 0.07f);
    // The same model is used again straight after being in the band, so a drop of one rpm must be
    // enough to leave it; the threshold has no slack on the way down.
    m.setRpm(6999.0f);
    sound::EngineSoundOutputs below = m.step(in, s);
    EXPECT_FLOAT_EQ(below.pitch, 0.0f);
    EXPECT_FLOAT_EQ(below.seek_speed, 0.8f);
}

TEST(EngineSoundModel, AZeroEngineMaximumOrReferenceRateGivesFiniteValues) {
    EngineSoundSettings s;
    EngineSoundInputs in;
    // The engine maximum divides the engine speed, and 300 / 0 in floating point would be
    // infinite. The model must yield an rpm of 0 instead, and isfinite would also catch a NaN in
    // the load.
    in.engine_max = 0.0f;
    in.average_fps = 0.0f;
    in.engine_speed = 300.0f;
    EngineSoundModel m;
    const sound::EngineSoundOutputs out = m.step(in, s);
    EXPECT_TRUE(std::isfinite(out.rpm));
    EXPECT_TRUE(std::isfinite(out.load));
    EXPECT_FLOAT_EQ(out.rpm, 0.0f);
}

TEST(EngineSoundSettingsFile, AVersionOneFileWithOnlyItsMaximumKeepsTheOtherDefaults) {
    // A text with no version key is read as version 1, where the maximum is the top-level key
    // max_rpm. Version 2 keeps it as rpm_max inside the RPMSettings block.
    const EngineSoundSettings v = readAs("max_rpm=9000.0\n", 0);
    EXPECT_FLOAT_EQ(v.rpm_max, 9000.0f);
    EXPECT_FLOAT_EQ(v.rpm_smooth, 0.057f);
    EXPECT_FLOAT_EQ(v.load_v1_scale, 7.9f);
    EXPECT_EQ(v.load_type, 1);
    // Version 1 leaves the gear-shift names empty, whereas version 2 fills in a default group and
    // event when the keys are absent.
    EXPECT_TRUE(v.gear_shift_group.empty());
    EXPECT_TRUE(v.gear_shift_event.empty());
}

TEST(EngineSoundSettingsFile, VersionTwoWithoutGearShiftKeysTakesTheDefaultShift) {
    const EngineSoundSettings v =
        readAs("version=2\nRPMSettings\n{\nrpm_max=7000.0\n}\nevent_name=\"ignored\"\ngroup_name=\"g/human\"\n", 0);
    EXPECT_FLOAT_EQ(v.rpm_max, 7000.0f);
    EXPECT_EQ(v.gear_shift_group, "kestrune_vehicle/vehicle/default/gear_shift");
    EXPECT_EQ(v.gear_shift_event, "gear_shift_1");
    EXPECT_EQ(v.event_name, "desc_event") << "a human car's version-2 file does not name its event";
    // The group name is taken from the file even though the event name beside it is not.
    EXPECT_EQ(v.group_path, "g/human");
}

TEST(EngineSoundSettingsFile, AnAiCarPicksOneOfItsListedEventsAndANetworkCarItsOwnGroup) {
    const std::string text =
        "version=2\nevent_name=\"plain\"\nevent_name_ai[0]=\"ai_a\"\nevent_name_ai[1]=\"ai_b\"\n"
        "group_name_ai=\"g/ai\"\ngroup_name_net=\"g/net\"\n";
    // The indexed keys form one list, and the picker's index chooses from it: 0 gives ai_a and 1
    // gives ai_b. The plain event_name loses to the list.
    EXPECT_EQ(readAs(text, 1, 0).event_name, "ai_a");
    EXPECT_EQ(readAs(text, 1, 1).event_name, "ai_b");
    EXPECT_EQ(readAs(text, 1).group_path, "g/ai");
    EXPECT_EQ(readAs(text, 2).group_path, "g/net");
    // Without a list the AI car falls back to event_name, where a human car would keep the
    // description's event.
    EXPECT_EQ(readAs("version=2\nevent_name=\"plain\"\n", 1).event_name, "plain");
}

TEST(EngineSoundSettingsFile, AnotherVersionKeepsEveryDefault) {
    EngineSoundSettings v;
    // read is called directly because readAs drops the outcome. The text carries a version 1 key
    // with the value 1.0, so treating version 3 as version 1 would show up as a changed maximum.
    const auto outcome =
        EngineSoundSettingsFile::read(parsed("version=3\nmax_rpm=1.0\n"), true, 0, v, [](size_t) { return 0u; });
    EXPECT_EQ(outcome, EngineSoundSettingsFile::Outcome::OtherVersion);
    EXPECT_FLOAT_EQ(v.rpm_max, 20000.0f);
}

TEST(EngineSoundSettingsFile, DamagedCutDeepOrHugeTextIsRefused) {
    std::string deep;
    // Each turn adds a block name and an opening brace, and the next loop closes as many as were
    // opened. The braces balance, so the depth of 33 is the only thing left to refuse.
    for (int i = 0; i < 33; ++i) deep += "b" + std::to_string(i) + "\n{\n";
    for (int i = 0; i < 33; ++i) deep += "}\n";
    std::string ok32;
    // Depth 32 is the deepest text accepted, so the limit is tested from both sides.
    for (int i = 0; i < 32; ++i) ok32 += "b" + std::to_string(i) + "\n{\n";
    for (int i = 0; i < 32; ++i) ok32 += "}\n";
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // The large text is a single byte over the limit, 1048577 characters. The NUL case passes its
    // length of 15 explicitly (10 characters, the NUL and 4 more), because a string built from the
    // literal alone would end at the NUL and become a valid text.
    const Case cases[] = {
        {"plain", "version=2\nRPMSettings\n{\nrpm_max=1.0\n}\n", true},
        {"cut inside a block", "version=2\nRPMSettings\n{\nrpm_max=1.0\n", false},
        {"a stray close", "version=2\n}\n", false},
        {"deeper than 32", deep, false},
        {"32 deep", ok32, true},
        {"over 1 MiB", std::string((1u << 20) + 1, '#'), false},
        {"a NUL byte", std::string("version=2\n\0x=1\n", 15), false},
    };
    for (const Case& c : cases) {
        Settings s;
        std::string why;
        EXPECT_EQ(EngineSoundSettingsFile::parse(c.text, s, why), c.accepted) << c.name << ": " << why;
        // A refusal must also say why; an empty reason would leave the caller nothing to report.
        if (!c.accepted) {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
}

class EngineSoundBehaviorTest : public vehicle_sound_test::SoundFixture {
protected:
    // The raw pointer goes straight into the returned ref_ptr, so the behaviour lives as long as
    // the test holds a reference. The last argument, false, makes an instance and not a prototype,
    // which means the settings file is dealt with during construction.
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> engine(int controller, const std::string& file) {
        return new sound::KestruneVehicleEngineSoundBehavior("veh/car", "engine_loop", controller, file, false);
    }
};

TEST_F(EngineSoundBehaviorTest, AHumanCarWithoutAFileWritesTheVersionTwoDefaultsAndAnAiCarNone) {
    // No trigger follows: building the human car's behaviour is enough to write the file.
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> human = engine(0, "sound/engine/missing_human.settings");
    EXPECT_EQ(human->getSettingsPath(), "media:/sound/engine/missing_human.settings");
    // The media: prefix of the settings path corresponds to the media directory inside the test's
    // folder, which is where the file has to appear on disk.
    const std::filesystem::path written = folder_ / "media/sound/engine/missing_human.settings";
    ASSERT_TRUE(std::filesystem::exists(written));
    Settings s;
    ASSERT_TRUE(s.load(human->getSettingsPath()));
    EXPECT_EQ(s.getInt("version", 0), 2);
    for (const char* block : {"RPMSettings", "LoadV1Settings", "LoadV2Settings", "StartSequSettings"})
        EXPECT_TRUE(s.isSet(block)) << block;
    // The written defaults name a shared AI group for AI and network cars, not the veh/car group
    // this behaviour was built with. The event list, by contrast, holds the car's own event.
    EXPECT_EQ(s.getString("group_name_ai", ""), "engines/engine_ai");
    EXPECT_EQ(s.getString("group_name_net", ""), "engines/engine_ai");
    EXPECT_EQ(s.getStringArray("event_name_ai"), std::vector<std::string>{"engine_loop"});
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> ai = engine(1, "sound/engine/missing_ai.settings");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "media/sound/engine/missing_ai.settings"));
    EXPECT_TRUE(ai->getEngineDefinition().event_) << "the description's event is resolved all the same";
}

TEST_F(EngineSoundBehaviorTest, AnAiCarKeepsItsListedEventNamesAndAHumanCarsVersionTwoFileKeepsTheDescriptions) {
    const char* text =
        "version=2\nevent_name=\"engine_other\"\nevent_name_ai[0]=\"engine_a\"\n"
        "event_name_ai[1]=\"engine_b\"\n";
    folder_.write("media/sound/engine/listed.settings", text);
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> ai = engine(1, "sound/engine/listed.settings");
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma between the two names would otherwise split the macro's arguments.
    EXPECT_EQ(ai->getAiEventNames(), (std::vector<std::string>{"engine_a", "engine_b"}));
    // The constructor takes no picker, so the test cannot fix which entry is chosen and accepts
    // either. The plain engine_other would fail.
    EXPECT_TRUE(ai->getEventName() == "engine_a" || ai->getEventName() == "engine_b") << ai->getEventName();
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> human = engine(0, "sound/engine/listed.settings");
    EXPECT_EQ(human->getEventName(), "engine_loop") << "a human car's version 2 file names no event of its own";
    EXPECT_TRUE(human->getAiEventNames().empty());
    // A human car gets a list here although the previous one had none, because its file was
    // missing and the defaults just written are what it ends up with.
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> missing = engine(0, "sound/engine/missing_list.settings");
    EXPECT_EQ(missing->getAiEventNames(), std::vector<std::string>{"engine_loop"})
        << "the defaults written for a missing file list the car's own event";
}

TEST_F(EngineSoundBehaviorTest, AFileOfAnotherVersionStillSoundsOnTheDescriptionsEvent) {
    folder_.write("media/sound/engine/v9.settings", "version=9\n");
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> e = engine(1, "sound/engine/v9.settings");
    // Nothing is triggered: the outcome, the event and the default maximum are settled by
    // construction.
    EXPECT_EQ(e->getOutcome(), sound::EngineSoundSettingsFile::Outcome::OtherVersion);
    EXPECT_TRUE(e->getEngineDefinition().event_);
    EXPECT_FLOAT_EQ(e->getSettings().rpm_max, 20000.0f);
}

TEST_F(EngineSoundBehaviorTest, TheEngineSetsItsParametersAndAShiftWhileBrakingSoundsAtRelease) {
    folder_.write("media/sound/engine/car.settings",
                  "version=2\ngear_shift_group_name=\"veh/gear_shift\"\ngear_shift_event_name=\"gear_shift_1\"\n");
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> e = engine(0, "sound/engine/car.settings");
    // Checked first, since the shift counts below would mean nothing without a resolved gear-shift
    // group.
    ASSERT_TRUE(e->getGearShiftDefinition().group_);
    sound::VehicleSoundState car;
    car.engine_max = 600.0f;
    car.engine_speed = 300.0f;
    car.gear = 2;
    e->trigger(car);
    FMOD::Event* event = e->getEngineDefinition().event_;
    ASSERT_TRUE(playing(event));
    // The range of 8000 gives 300 / 600 × 8000 × 0.057 = 228. The default maximum of 20000 would
    // have given 570.
    EXPECT_NEAR(vehicle_sound_test::SoundFixture::value(event, "rpm"), 228.0f, 1e-3f)
        << "the event's own range (8000) replaces the file's maximum";
    EXPECT_EQ(e->getGearShiftsPlayed(), 0) << "the first gear is where the shift sound starts";
    // The gear changes while the brake is on and stays at 3 afterwards, so the later sound can
    // only come from a shift that was held back, not from a new change of gear.
    car.gear = 3;
    car.brake = 1.0f;
    e->trigger(car);
    EXPECT_EQ(e->getGearShiftsPlayed(), 0) << "no shift sound while braking";
    car.brake = 0.0f;
    e->trigger(car);
    EXPECT_EQ(e->getGearShiftsPlayed(), 1) << "the shift sounds once the brake is released";
    // Same gear, brake still released: a shift that has sounded must not be counted again.
    e->trigger(car);
    EXPECT_EQ(e->getGearShiftsPlayed(), 1);
    car.health = 0.0f;
    e->trigger(car);
    // The audio is run on a little before asking whether the event still plays.
    mix(100.0);
    EXPECT_FALSE(playing(e->getEngineDefinition().event_)) << "a wrecked car's engine stops";
}

TEST_F(EngineSoundBehaviorTest, ThePitchParameterSeeksAtTheModelsSpeed) {
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> e = engine(0, "");
    sound::VehicleSoundState car;
    car.engine_max = 600.0f;
    car.gear = 2;
    FMOD::EventParameter* pitch = nullptr;
    // The speeds go below, into and back out of the pitch band. With a range of 8000, engine speed
    // 100 aims at about 1333 rpm and 600 aims at 8000, on either side of the 7000 threshold.
    for (float speed : {100.0f, 600.0f, 100.0f}) {
        car.engine_speed = speed;
        // One trigger moves the rpm only part of the way. At a smoothing of 0.057, 200 of them
        // leave less than a hundred-thousandth of the distance, so the rpm has settled before the
        // check.
        for (int frame = 0; frame < 200; ++frame) e->trigger(car);
        FMOD::Event* event = e->getEngineDefinition().event_;
        ASSERT_TRUE(event && event->getParameter("pitch", &pitch) == FMOD_OK && pitch);
        // Starts at a value that is neither expected speed, so a call that fills in nothing fails
        // the comparison.
        float seek = -1.0f;
        pitch->getSeekSpeed(&seek);
        EXPECT_EQ(seek, e->getLastOutputs().seek_speed) << "engine speed " << speed;
        EXPECT_EQ(seek, e->getLastOutputs().pitch > 0.5f ? 0.07f : 0.8f) << "engine speed " << speed;
    }
}

TEST_F(EngineSoundBehaviorTest, HumanAndAiEnginesArePlacedWithTheirCarsVelocity) {
    // Placed with the car's velocity, as the listener is with its camera's: a camera chasing the car hears no
    // Doppler shift of its engine.
    for (int controller : {0, 1}) {
        // A file of each car's own: the human car writes the defaults it lacks, which name other groups.
        ref_ptr<sound::KestruneVehicleEngineSoundBehavior> e =
            engine(controller, "sound/engine/moving_" + std::to_string(controller) + ".settings");
        sound::VehicleSoundState car;
        car.engine_max = 600.0f;
        car.engine_speed = 300.0f;
        car.actor_position = Point3D(10.0f, 0.0f, 5.0f);
        e->trigger(car);
        FMOD::Event* event = e->getEngineDefinition().event_;
        ASSERT_TRUE(event) << controller;
        FMOD_VECTOR position{}, velocity{};
        ASSERT_EQ(event->get3DAttributes(&position, &velocity), FMOD_OK);
        EXPECT_FLOAT_EQ(velocity.x, 0.0f) << controller << ": nothing to go by at the first trigger";
        // One unit along x between two triggers is the movement the velocity is derived from.
        car.actor_position = Point3D(11.0f, 0.0f, 5.0f);
        e->trigger(car);
        ASSERT_EQ(event->get3DAttributes(&position, &velocity), FMOD_OK);
        EXPECT_FLOAT_EQ(position.x, 11.0f) << controller;
        // The expected value comes from the same calculation the audio tools offer, new position
        // first and old one second, so the test does not fix the factor between distance and
        // velocity.
        const Point3D expected = tools().calculateVelocity(Point3D(11.0f, 0.0f, 5.0f), Point3D(10.0f, 0.0f, 5.0f));
        // Guards the next comparison: if the expected velocity were zero, an engine placed with no
        // velocity would pass too.
        EXPECT_NE(expected.x, 0.0f);
        EXPECT_FLOAT_EQ(velocity.x, expected.x) << controller;
        EXPECT_FLOAT_EQ(velocity.z, 0.0f) << controller;
    }
}

TEST_F(EngineSoundBehaviorTest, StopRestartsTheModelAtAHundred) {
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> e = engine(1, "sound/engine/none.settings");
    e->stopSound(nullptr);
    // A new model starts at an rpm of 0, so 100 shows that the stop put the value there. The stop
    // is given a null argument and must still reset the model.
    EXPECT_FLOAT_EQ(e->getModel().getRpm(), 100.0f);
    EXPECT_FLOAT_EQ(e->getModel().getLoad(), 0.5f);
}

TEST_F(EngineSoundBehaviorTest, APrototypeReadsNoFile) {
    sound::KestruneVehicleEngineSoundBehavior prototype("veh/car", "engine_loop", 0, "sound/engine/proto.settings",
                                                        true);
    // A human instance would have written its missing file by now, so the file's absence shows
    // that the prototype flag skips that step.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "media/sound/engine/proto.settings"));
    EXPECT_FALSE(prototype.getEngineDefinition().event_);
    EXPECT_EQ(prototype.getDebugChart(), nullptr) << "nor does it make a debug graph";
    // Cloning a prototype yields a working instance, with the file and the debug chart the
    // prototype went without.
    ref_ptr<sound::TriggerSoundBehavior> copy = prototype.clone();
    EXPECT_TRUE(std::filesystem::exists(folder_ / "media/sound/engine/proto.settings")) << "its clone does";
    const auto* instance = dynamic_cast<sound::KestruneVehicleEngineSoundBehavior*>(copy.get());
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->getDebugChart(), nullptr) << "an instance owns its graph";
    EXPECT_EQ(instance->getDebugChart()->getNumEntries(), 0u) << "its curves are added when it is first drawn";
}

TEST_F(EngineSoundBehaviorTest, TheDebugTextNamesTheGearTheEngineAndItsFiles) {
    // From gear 2 upwards the text is one lower than the number, so 2 reads as 1st and 6 as 5th.
    // Gear 7 and -1 lie just outside the named gears on either side and give the fallback text.
    const struct {
        int32_t gear;
        const char* text;
    } gears[] = {{0, "rev"}, {1, "---"}, {2, "1st"}, {4, "3rd"}, {6, "5th"}, {7, "not"}, {-1, "not"}};
    for (const auto& g : gears) EXPECT_EQ(sound::KestruneVehicleEngineSoundBehavior::gearText(g.gear), g.text);
    ref_ptr<sound::KestruneVehicleEngineSoundBehavior> e = engine(1, "sound/engine/debug.settings");
    sound::VehicleSoundState car;
    car.engine_max = 600.0f;
    // Chosen so that rounding up (301) and rounding to nearest (300) differ. The text labelled RPM
    // shows this engine speed, not the model's rpm.
    car.engine_speed = 300.2f;
    car.gear = 3;
    e->trigger(car);
    const std::vector<std::string> lines = e->debugText(car, nullptr);
    // The count is asserted before indexing, as a shorter list would be read past its end. Four of
    // the six lines are compared.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Used Sound Setup: CT_AI settings_path: ");
    EXPECT_EQ(lines[1], "veh/car engine_loop - GEAR: 2nd RPM: 301 gear_shift: INVALID")
        << "the speed rounded up; an AI car has no gear-shift event";
    EXPECT_EQ(lines[2], "audio_part: not set");
    EXPECT_EQ(lines[4], "engine_settings_file: media:/sound/engine/debug.settings");
}
}  // namespace
