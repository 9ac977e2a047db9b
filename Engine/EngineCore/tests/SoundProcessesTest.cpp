// The reverb, effect and streamed sound processes: the lowpass fade in and back out, the categories an
// effect is put on, the ambient and zone reverbs an activation switches, and the stored settings.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "Audio/SoundTools.h"
#include "Audio/tests/SoundToolsFixture.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/events/DSPEventProcess.h"
#include "EngineCore/events/ReverbEventProcess.h"
#include "EngineCore/events/SoundEvent.h"
#include "EngineCore/events/StreamedSoundEventProcess.h"
#include "EngineCore/tests/EventNodeFixture.h"
#include "Scene/FrameClock.h"
#include "platform_fmod/Testing.h"

namespace {

using StepClock = event_test::FixedClock;

// Fixture for the tests that need the FMOD tools. It puts two time sources under the test's
// control: FrameClock reads clock_, and SoundEvent reads now_. gtest builds a new fixture for each
// test, so both begin again at their initial values. SetUp does not call start(); each test does
// that itself before it prepares an event.
class SoundProcessesTest : public audiotest::SoundToolsTest {
protected:
    void SetUp() override {
        audiotest::SoundToolsTest::SetUp();
        FrameClock::install(&clock_);
        // The lambda captures this, so it must not stay installed beyond the fixture's life.
        // TearDown replaces it with an empty function.
        SoundEvent::setTimeSource([this] { return now_; });
    }
    void TearDown() override {
        // Both hooks point into this object, so they are taken out before the base fixture shuts
        // down and before clock_ and now_ are destroyed.
        SoundEvent::setTimeSource({});
        FrameClock::install(nullptr);
        audiotest::SoundToolsTest::TearDown();
    }

    // A lowpass event on the effects category, prepared and activated.
    DSPEventProcess* lowpass(SoundEvent& event, float fadeSeconds) {
        // The process type comes first because getSoundProcess() must return the effect process
        // for the cast below. All settings go in before onScenePrep(), which is where the units
        // for the affected categories are created. No frame has run on return, so callers see the
        // cutoff as the activation left it.
        event.setSoundProcessType(SoundEvent::PROCESS_DSP);
        auto* dsp = dynamic_cast<DSPEventProcess*>(event.getSoundProcess());
        dsp->setDSPEffectType(FMOD_DSP_TYPE_LOWPASS);
        sound::DSPEffectLowpass settings;
        settings.cutoff = 1000.0f;
        dsp->setLowpass(settings);
        dsp->setFadeTime(fadeSeconds);
        dsp->setAffectedCategories({"master/sfx"});
        event.onScenePrep();
        event.setActive(true, SourceNodeInfo());
        SourceNodeInfo info;
        event.onStartFrameMove(info, {});
        return dsp;
    }

    // One frame of the updater: the event's frame work, then its lifetime grows.
    void frame(SoundEvent& event) {
        // The frame's work runs before now_ grows, so it sees the time at the start of the frame.
        // step_ms is in milliseconds and now_ in seconds, hence the division by 1000. The fade
        // test gets through 2 s in 20 frames, which makes a step 100 ms.
        SourceNodeInfo info(nullptr, nullptr, false, SourceNodeInfo::KIND_UPDATER);
        const float dt = clock_.step_ms;
        event.processNodeFrameMove(nullptr, info, dt, {});
        now_ += dt / 1000.0;
    }

    // Reads the cutoff back from the FMOD unit itself, to compare with the value the process
    // reports. With several units the last one visited wins, so it is meant for a single category.
    // Without a unit it returns 0, which matches neither the 1000 nor the 22000 the tests expect.
    static float cutoffOf(const DSPEventProcess* dsp) {
        float value = 0.0f;
        for (const auto& [index, unit] : dsp->getDSPEffecMap()) {
            if (unit) unit->getParameter(FMOD_DSP_LOWPASS_CUTOFF, &value, nullptr, 0);
        }
        return value;
    }

    StepClock clock_;
    // In seconds. Starting at 20 and not 0 means that an event taking the absolute time for its
    // lifetime would already be past the 10 s duration used below.
    double now_ = 20.0;
};

// Follows one activation from start to end. The unit exists from onScenePrep() to onSceneEnd(),
// while the activation only switches its bypass. Cutoffs are checked both in the process and in
// the unit, so a value computed but not passed on to FMOD would show.
TEST_F(SoundProcessesTest, ALowpassFadesDownOverItsFadeTime) {
    start();
    SoundEvent event;
    DSPEventProcess* dsp = lowpass(event, 2.0f);
    ASSERT_EQ(dsp->getDSPEffecMap().size(), 1u);
    ASSERT_NE(dsp->getDSPEffecMap().at(0), nullptr) << "one unit in the effects category";
    EXPECT_EQ(dsp->getCurrentCutoff(), 22000.0f) << "open at the activation";
    EXPECT_EQ(cutoffOf(dsp), 22000.0f);
    // Starts as the opposite of the expected value, so a getBypass() that writes nothing fails the
    // check.
    bool bypass = true;
    dsp->getDSPEffecMap().at(0)->getBypass(&bypass);
    EXPECT_FALSE(bypass) << "working while the event is active";
    float previous = 22000.0f;
    for (int i = 0; i < 10; ++i) {
        frame(event);
        // Strictly less, from the first frame on: a fade that waits a frame or moves in jumps
        // would fail here.
        EXPECT_LT(dsp->getCurrentCutoff(), previous);
        previous = dsp->getCurrentCutoff();
    }
    EXPECT_GT(dsp->getCurrentCutoff(), 1000.0f) << "half way through the fade";
    for (int i = 0; i < 10; ++i) frame(event);
    EXPECT_NEAR(dsp->getCurrentCutoff(), 1000.0f, 1.0f) << "down after the 2 s";
    EXPECT_NEAR(cutoffOf(dsp), 1000.0f, 1.0f);
    // One frame beyond the fade time: the cutoff has to stay at its target and not run on below
    // it.
    frame(event);
    EXPECT_NEAR(dsp->getCurrentCutoff(), 1000.0f, 1.0f);

    SourceNodeInfo info;
    event.onEndFrameMove(info, {});
    // The unit is still in the map after the activation ended, so at(0) is valid here. The map is
    // emptied only by onSceneEnd().
    dsp->getDSPEffecMap().at(0)->getBypass(&bypass);
    EXPECT_TRUE(bypass) << "bypassed when the activation ends";
    EXPECT_EQ(dsp->getCurrentCutoff(), 22000.0f) << "and open again for the next";
    event.onSceneEnd();
    EXPECT_TRUE(dsp->getDSPEffecMap().empty());
}

TEST_F(SoundProcessesTest, WithoutAFadeTheCutoffIsThereFromTheStart) {
    start();
    SoundEvent event;
    DSPEventProcess* dsp = lowpass(event, 0.0f);
    // lowpass() ran no frame, so a fade time of 0 has to put the cutoff on its target during the
    // activation itself, not at the first update.
    EXPECT_EQ(dsp->getCurrentCutoff(), 1000.0f);
    EXPECT_EQ(cutoffOf(dsp), 1000.0f);
    event.onSceneEnd();
}

// The fall-off is counted back from the end of the duration: 10 s less 3 s starts the opening at 7
// s. The setters take seconds, while getLifetimeCurrent() is in milliseconds, hence 7000 and 10000
// in the loops.
TEST_F(SoundProcessesTest, ALowpassOpensAgainOverTheFallOffBeforeTheLifetimeEnds) {
    start();
    SoundEvent event;
    event.setDurationSecs(10.0f);
    event.setFallOffTIme(3.0f);
    DSPEventProcess* dsp = lowpass(event, 2.0f);
    while (event.getLifetimeCurrent() < 7000.0f) frame(event);
    EXPECT_NEAR(dsp->getCurrentCutoff(), 1000.0f, 1.0f) << "closed until 7 s";
    // This frame works at the very start of the fall-off, with none of it elapsed, so the cutoff
    // is compared exactly. The frame after it is the first to raise the value.
    frame(event);
    EXPECT_EQ(dsp->getCurrentCutoff(), 1000.0f) << "at 7 s exactly nothing moves yet";
    frame(event);
    EXPECT_GT(dsp->getCurrentCutoff(), 1000.0f) << "rising after 7 s";
    while (event.getLifetimeCurrent() < 10000.0f) frame(event);
    EXPECT_NEAR(dsp->getCurrentCutoff(), 22000.0f, 1.0f) << "open at 10 s";
    EXPECT_NEAR(cutoffOf(dsp), 22000.0f, 1.0f);
    event.onSceneEnd();
}

// The "master/" prefix is dropped on writing and put back on reading, so code that uses the
// process sees full paths and the record holds short ones.
TEST_F(SoundProcessesTest, CategoriesAreStoredBelowMasterAndTheUnitGoesOnTheSubPath) {
    start();
    SoundEvent event;
    event.setSoundProcessType(SoundEvent::PROCESS_DSP);
    auto* dsp = dynamic_cast<DSPEventProcess*>(event.getSoundProcess());
    dsp->setDSPEffectType(FMOD_DSP_TYPE_LOWPASS_SIMPLE);
    dsp->setAffectedCategories({"master/sfx/weapons", "master/music"});
    ByteWriter writer;
    ASSERT_TRUE(event.onSerializeEvent(writer));
    const std::string stored(reinterpret_cast<const char*>(writer.getBuffer()),
                             static_cast<size_t>(writer.getBufferSize()));
    // The length is given because the plain constructor would stop at the zero. 11 characters and
    // the terminator make 12, so this also checks that the name is stored with its end mark and
    // nothing behind "weapons".
    EXPECT_NE(stored.find(std::string("sfx/weapons\0", 12)), std::string::npos);
    EXPECT_EQ(stored.find("master/"), std::string::npos);
    SoundEvent back;
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    ASSERT_TRUE(back.onDeserializeEvent(reader));
    auto* read = dynamic_cast<DSPEventProcess*>(back.getSoundProcess());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getAffectedCategories(), (std::vector<std::string>{"master/sfx/weapons", "master/music"}));
    // No activation is needed: preparing the scene is enough to create one unit for each category.
    back.onScenePrep();
    // Checked before the loop, which would pass without testing anything if the map were empty.
    ASSERT_EQ(read->getDSPEffecMap().size(), 2u);
    for (const auto& [index, unit] : read->getDSPEffecMap()) EXPECT_NE(unit, nullptr) << "category " << index;
    back.onSceneEnd();
}

// The ambient reverb belongs to the whole event system and not to a zone, so the test reads it
// back from there. It is set by onScenePrep(), before any activation, and the end of an activation
// has to reset it or it would go on colouring other sounds.
TEST_F(SoundProcessesTest, AnAmbientReverbIsSwitchedOffAtTheEndOfEveryActivation) {
    start();
    SoundEvent event;
    event.setSoundProcessType(SoundEvent::PROCESS_REVERB);
    auto* reverb = dynamic_cast<ReverbEventProcess*>(event.getSoundProcess());
    reverb->setAmbientPreset("CAVE");
    FMOD::EventSystem* system = tools().getEventSystem();
    event.onScenePrep();
    FMOD_REVERB_PROPERTIES props{};
    system->getReverbAmbientProperties(&props);
    EXPECT_FLOAT_EQ(props.DecayTime, 2.91f) << "the cave's setting";
    EXPECT_EQ(reverb->getReverb(), nullptr) << "no zone in ambient mode";
    SourceNodeInfo info;
    event.onEndFrameMove(info, {});
    system->getReverbAmbientProperties(&props);
    // The lowest Room level in FMOD's range, so the reverb adds nothing audible.
    EXPECT_EQ(props.Room, -10000) << "off again";
    event.onSceneEnd();
}

// The zone takes its position and distances from the event and the process at onScenePrep(), so
// all of them are set before it. It is created inactive, is switched on with the event and off by
// onEndFrameMove(), and is gone after onSceneEnd().
TEST_F(SoundProcessesTest, AZoneReverbIsPlacedAtTheEventAndActiveOnlyWithIt) {
    start();
    SoundEvent event;
    event.setPos(Point3D(5, 0, 7));
    event.setSoundProcessType(SoundEvent::PROCESS_REVERB);
    auto* reverb = dynamic_cast<ReverbEventProcess*>(event.getSoundProcess());
    reverb->set3DPreset("HANGAR");
    reverb->setMinDistance(4.0f);
    reverb->setMaxDistance(40.0f);
    event.onScenePrep();
    FMOD::EventReverb* zone = reverb->getReverb();
    ASSERT_NE(zone, nullptr);
    FMOD_VECTOR at{};
    float lo = 0.0f, hi = 0.0f;
    zone->get3DAttributes(&at, &lo, &hi);
    EXPECT_EQ(at.x, 5.0f);
    EXPECT_EQ(at.z, 7.0f);
    EXPECT_EQ(lo, 4.0f);
    EXPECT_EQ(hi, 40.0f);
    // Starts as true so that the false below has to come from FMOD.
    bool active = true;
    zone->getActive(&active);
    EXPECT_FALSE(active);
    event.setActive(true, SourceNodeInfo());
    frame(event);
    zone->getActive(&active);
    EXPECT_TRUE(active);
    SourceNodeInfo info;
    event.onEndFrameMove(info, {});
    zone->getActive(&active);
    EXPECT_FALSE(active);
    event.onSceneEnd();
    // The process has let go of the zone, so the local pointer must not be used from here on.
    EXPECT_EQ(reverb->getReverb(), nullptr);

    SoundEvent unknown;
    unknown.setSoundProcessType(SoundEvent::PROCESS_REVERB);
    dynamic_cast<ReverbEventProcess*>(unknown.getSoundProcess())->set3DPreset("NOWHERE");
    // An unknown name shows only in the missing zone, so code using getReverb() has to expect null
    // after the preparation too.
    unknown.onScenePrep();
    EXPECT_EQ(dynamic_cast<ReverbEventProcess*>(unknown.getSoundProcess())->getReverb(), nullptr)
        << "a preset not found leaves no zone";
}

// A streamed process's record under an event record of the given version.
bool roundTrip(const StreamedSoundEventProcess& from, StreamedSoundEventProcess& to, int version) {
    // The version goes only to the reader: serialize() takes none and writes the same record each
    // time. Passing an older version therefore tests which values the reader takes for it. The
    // result is false if either the writing or the reading fails.
    ByteWriter writer;
    // serialize() is not const, so the cast is needed to accept a const source.
    if (!const_cast<StreamedSoundEventProcess&>(from).serialize(writer)) return false;
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    return to.deserialize(reader, version);
}

// Takes each kind of process through a whole life, from preparation to scene end, with a witness
// that is told of the FMOD calls. Each call has to come while this thread holds the SoundTools
// lock. start() runs before the witness is set, so its calls are not counted.
TEST_F(SoundProcessesTest, EveryCallOfTheReverbAndEffectProcessesHoldsTheAudioLock) {
    start();
    struct Case {
        const char* what;
        std::function<void(SoundEvent&)> setUp;
    };
    const Case cases[] = {
        {"a zone",
         [](SoundEvent& event) {
             event.setSoundProcessType(SoundEvent::PROCESS_REVERB);
             auto* reverb = dynamic_cast<ReverbEventProcess*>(event.getSoundProcess());
             reverb->set3DPreset("HANGAR");
             event.setMoveAlongSpline(true);
         }},
        {"an ambient reverb",
         [](SoundEvent& event) {
             event.setSoundProcessType(SoundEvent::PROCESS_REVERB);
             dynamic_cast<ReverbEventProcess*>(event.getSoundProcess())->setAmbientPreset("CAVE");
         }},
        {"a lowpass",
         [](SoundEvent& event) {
             event.setSoundProcessType(SoundEvent::PROCESS_DSP);
             auto* dsp = dynamic_cast<DSPEventProcess*>(event.getSoundProcess());
             dsp->setDSPEffectType(FMOD_DSP_TYPE_LOWPASS);
             // Fade and fall-off are 0.5 s each in a lifetime of 1 s. The 12 frames of 100 ms
             // below cover 1.2 s, and so closing, opening and the time past the end.
             dsp->setFadeTime(0.5f);
             dsp->setAffectedCategories({"master/sfx", "master/music"});
             event.setDurationSecs(1.0f);
             event.setFallOffTIme(0.5f);
         }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls, unlocked;
        platform::fmod::setCallWitness([&](const char* call) {
            calls.push_back(call);
            // Depth alone would not do, as another thread could be the holder, so the owner is
            // compared as well.
            if (sound::SoundTools::getLockDepth() == 0 || sound::SoundTools::getLockOwner() != GetCurrentThreadId())
                unlocked.push_back(call);
        });
        {
            // The inner block destroys the event while the witness is still set, so calls made by
            // its destruction are checked too.
            SoundEvent event;
            c.setUp(event);
            event.onScenePrep();
            event.setActive(true, SourceNodeInfo());
            SourceNodeInfo info;
            event.onStartFrameMove(info, {});
            for (int i = 0; i < 12; ++i) frame(event);
            event.onEndFrameMove(info, {});
            event.onSceneEnd();
        }
        // The witness refers to calls and unlocked, which end with this pass of the loop, so it is
        // removed first.
        platform::fmod::setCallWitness({});
        // Guards against an empty pass: if the witness saw no calls, the check for unlocked ones
        // would succeed without proving anything.
        EXPECT_GE(calls.size(), 3u) << c.what;
        EXPECT_TRUE(unlocked.empty()) << c.what << ": " << (unlocked.empty() ? "" : unlocked.front())
                                      << " called without the lock";
    }
}

// Reads one full record twice, at version 19 and at version 9. Values the older version did not
// hold keep their defaults, which the source values differ from, so a field read by mistake would
// show.
TEST(StreamedSoundEventProcessTest, KeepsItsValuesAndReadsOnlyWhatAnOlderVersionHeld) {
    StreamedSoundEventProcess from(nullptr);
    from.flag_a_ = true;
    from.value_a_ = 7;
    from.value_b_ = 8;
    from.value_c_ = 9;
    from.init_flags_ = 2;
    from.format_index_ = 11;
    from.name_ = "rain";
    from.radius_ = 12.5f;
    from.entries_ = {{"a", 1}, {"b", 2}};
    from.text_a_ = "first";
    from.text_b_ = "second";
    from.value_d_ = 44;
    StreamedSoundEventProcess all(nullptr);
    ASSERT_TRUE(roundTrip(from, all, 19));
    EXPECT_TRUE(all.flag_a_);
    EXPECT_EQ(all.value_c_, 9);
    EXPECT_EQ(all.format_index_, 11);
    EXPECT_EQ(all.entries_, from.entries_);
    EXPECT_EQ(all.text_b_, "second");
    EXPECT_EQ(all.value_d_, 44);
    StreamedSoundEventProcess old(nullptr);
    // The read succeeds although the record holds values that version 9 does not take. Those stay
    // as constructed: 0 for value_c_, false for flag_a_ and 30, not 44, for value_d_.
    ASSERT_TRUE(roundTrip(from, old, 9));
    EXPECT_EQ(old.value_b_, 8);
    EXPECT_EQ(old.name_, "rain");
    EXPECT_EQ(old.value_c_, 0) << "not read at version 9";
    EXPECT_FALSE(old.flag_a_);
    EXPECT_EQ(old.value_d_, 30);
    // The index is not simply the bit's position: 8 is bit 3 and gives 3, but 0x80000 is bit 19
    // and gives 11.
    EXPECT_EQ(StreamedSoundEventProcess::formatIndexOf(0x80000), 11);
    EXPECT_EQ(StreamedSoundEventProcess::formatIndexOf(8), 3);
}

TEST(DSPEventProcessTest, ARecordOfTooManyCategoriesOrANonNumberIsRefused) {
    // Builds the record by hand, in the order the reader expects, so that it can hold values the
    // setters might not produce. Names are in their stored form, without "master/".
    auto record = [](uint32_t categories, float fade) {
        ByteWriter writer;
        writer.writeInt(static_cast<int32_t>(FMOD_DSP_TYPE_LOWPASS));
        writer.writeInt(categories);
        // At most three names are written whatever the count says. With 0x7fffffff the record
        // claims over two thousand million names but stays a few bytes long, so the reader has to
        // refuse the count and not reserve room for it.
        for (uint32_t i = 0; i < std::min(categories, 3u); ++i) writer.writeString("sfx");
        writer.writeBool(true);
        writer.writeFloat(fade);
        writer.writeFloat(800.0f);
        writer.writeFloat(2.0f);
        return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    };
    struct Case {
        uint32_t categories;
        float fade;
        bool reads;
    };
    // The first case shows that the layout is right and that three equal names are accepted. The
    // others each change one value: the count, a negative fade and an infinite one.
    for (const Case& c : {Case{3, 500.0f, true}, Case{0x7fffffff, 500.0f, false}, Case{3, -1.0f, false},
                          Case{3, std::numeric_limits<float>::infinity(), false}}) {
        const std::vector<uint8_t> bytes = record(c.categories, c.fade);
        DSPEventProcess dsp(nullptr);
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EXPECT_EQ(dsp.deserialize(reader, 19), c.reads) << c.categories << " " << c.fade;
        // 5000 is the cutoff of a newly made process, so a refused record must not have touched
        // it.
        EXPECT_EQ(dsp.getLowpass().cutoff, c.reads ? 800.0f : 5000.0f);
    }
}

// Copies the bytes, so the result stays valid after the writer is gone, as the record lambda below
// needs.
std::vector<uint8_t> soundProcessesBytesOf(const ByteWriter& writer) {
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

// A template, so one helper serves the reverb, effect and streamed processes. It reads at version
// 19, as the full streamed round trip does.
template <class Process>
bool soundProcessesReadInto(Process& process, const std::vector<uint8_t>& record) {
    ByteReader reader(record.data(), static_cast<uint32_t>(record.size()), false);
    return process.deserialize(reader, 19);
}

// Every shorter piece of a good record.
std::vector<std::vector<uint8_t>> cutsOf(const std::vector<uint8_t>& good) {
    std::vector<std::vector<uint8_t>> cuts;
    // Starts at 0 and stops before the full size: a record of 4 bytes gives cuts of 0, 1, 2 and 3
    // bytes. The empty record is thus among the cases.
    for (size_t n = 0; n < good.size(); ++n) cuts.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    return cuts;
}

// Reading is all or nothing: a refused record leaves the preset and both distances as they were.
// The reader therefore may not store a value before the whole record has been read and checked.
TEST(SoundProcessRecordsTest, CutAndLyingReverbRecordsAreRefusedAndLeaveTheZone) {
    auto record = [](const std::string& preset, float minDistance, float maxDistance) {
        ByteWriter writer;
        writer.writeString("");
        writer.writeString(preset);
        writer.writeFloat(minDistance);
        writer.writeFloat(maxDistance);
        return soundProcessesBytesOf(writer);
    };
    ReverbEventProcess zone(nullptr);
    zone.set3DPreset("CAVE");
    zone.setMinDistance(6.0f);
    zone.setMaxDistance(9.0f);
    ByteWriter writer;
    ASSERT_TRUE(zone.serialize(writer));
    const std::vector<uint8_t> good = soundProcessesBytesOf(writer);
    // Ties the handmade layout to the real one: an empty string, the zone preset, then the two
    // distances. Without it the bad records below could be refused for a wrong layout and not for
    // their values.
    ASSERT_EQ(good, record("CAVE", 6.0f, 9.0f)) << "the record's layout";
    std::vector<std::vector<uint8_t>> bad = cutsOf(good);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A NaN minimum, an infinite maximum, a negative minimum and a minimum above the maximum. NaN
    // needs its own check in the reader, as every ordering comparison with it is false. The first
    // pair names its type so that the others can be plain braces.
    for (const auto& [lo, hi] : {std::pair{nan, 9.0f}, {6.0f, inf}, {-1.0f, 9.0f}, {9.0f, 6.0f}})
        bad.push_back(record("CAVE", lo, hi));
    // One character over the limit, the shortest preset that has to be refused for its length.
    bad.push_back(record(std::string(SoundEvent::kMaxStoredString + 1, 'x'), 6.0f, 9.0f));
    // In a failure message, a case number below good.size() is the record cut to that many bytes;
    // the five after those are the lying records in the order added.
    for (size_t i = 0; i < bad.size(); ++i) {
        ReverbEventProcess target(nullptr);
        // These values differ from those in the records, so even a single field stored before the
        // refusal would show.
        target.set3DPreset("HALL");
        target.setMinDistance(1.0f);
        target.setMaxDistance(2.0f);
        EXPECT_FALSE(soundProcessesReadInto(target, bad[i])) << "case " << i;
        EXPECT_EQ(target.get3DPreset(), "HALL") << "case " << i;
        EXPECT_EQ(target.getMinDistance(), 1.0f) << "case " << i;
        EXPECT_EQ(target.getMaxDistance(), 2.0f) << "case " << i;
    }
    ReverbEventProcess back(nullptr);
    ASSERT_TRUE(soundProcessesReadInto(back, good));
    EXPECT_EQ(back.get3DPreset(), "CAVE");
    EXPECT_EQ(back.getMinDistance(), 6.0f);
    EXPECT_EQ(back.getMaxDistance(), 9.0f);
}

// The same rule for records with lists in them. A cut can fall after the first category or entry
// was read in full, and the target's list must still be empty then.
TEST(SoundProcessRecordsTest, CutEffectAndStreamedRecordsAreRefusedAndLeaveTheProcess) {
    DSPEventProcess effect(nullptr);
    effect.setDSPEffectType(FMOD_DSP_TYPE_LOWPASS);
    sound::DSPEffectLowpass settings;
    settings.cutoff = 800.0f;
    effect.setLowpass(settings);
    effect.setAffectedCategories({"master/sfx", "master/music"});
    ByteWriter effectWriter;
    ASSERT_TRUE(effect.serialize(effectWriter));
    const std::vector<uint8_t> effectRecord = soundProcessesBytesOf(effectWriter);
    for (const std::vector<uint8_t>& cut : cutsOf(effectRecord)) {
        DSPEventProcess target(nullptr);
        EXPECT_FALSE(soundProcessesReadInto(target, cut)) << cut.size() << " of " << effectRecord.size() << " bytes";
        EXPECT_EQ(target.getLowpass().cutoff, sound::DSPEffectLowpass().cutoff);
        EXPECT_TRUE(target.getAffectedCategories().empty());
    }
    DSPEventProcess effectBack(nullptr);
    // The uncut record has to be accepted, which shows that the cuts were refused for their length
    // alone.
    ASSERT_TRUE(soundProcessesReadInto(effectBack, effectRecord));
    EXPECT_EQ(effectBack.getLowpass().cutoff, 800.0f);
    EXPECT_EQ(effectBack.getAffectedCategories(), effect.getAffectedCategories());

    StreamedSoundEventProcess streamed(nullptr);
    streamed.name_ = "rain";
    streamed.entries_ = {{"a", 1}, {"b", 2}};
    streamed.text_b_ = "second";
    ByteWriter streamedWriter;
    ASSERT_TRUE(streamed.serialize(streamedWriter));
    const std::vector<uint8_t> streamedRecord = soundProcessesBytesOf(streamedWriter);
    for (const std::vector<uint8_t>& cut : cutsOf(streamedRecord)) {
        StreamedSoundEventProcess target(nullptr);
        // A name unlike both the default and the stored "rain", so that clearing it shows as well
        // as overwriting it.
        target.name_ = "kept";
        EXPECT_FALSE(soundProcessesReadInto(target, cut)) << cut.size() << " of " << streamedRecord.size() << " bytes";
        EXPECT_EQ(target.name_, "kept");
        EXPECT_TRUE(target.entries_.empty());
    }
    StreamedSoundEventProcess streamedBack(nullptr);
    ASSERT_TRUE(soundProcessesReadInto(streamedBack, streamedRecord));
    EXPECT_EQ(streamedBack.entries_, streamed.entries_);
}

}  // namespace
