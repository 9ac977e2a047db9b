// The sound event node: its chance to play, how it follows and lets go of an actuator, its record in every
// version, the manager that frame-moves only the sound events near an actuator or the camera, and the
// event process's start a set number of frames after an activation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "Audio/tests/SoundToolsFixture.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/events/JukeboxEvents.h"
#include "EngineCore/events/SoundEvent.h"
#include "EngineCore/events/SoundEventProcess.h"
#include "EngineCore/tests/EventNodeFixture.h"
#include "Scene/AbstractTrigger.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/FrameClock.h"
#include "Scene/TriggerActuator.h"
#include "Scene/TriggerSphere.h"
#include "TestSupport/LogCapture.h"

namespace {

using event_test::StandingActuator;

// Counts what the event asks of its process.
class CountingProcess : public AbstractSoundProcess {
public:
    explicit CountingProcess(SoundEvent* owner) : AbstractSoundProcess(owner) {}
    bool serialize(ByteWriter&) override { return true; }
    bool deserialize(ByteReader&, const int&) override { return true; }
    // Ordinary frames are counted apart from fades, so a test can show that a fading event no
    // longer gets updates.
    void updateEvent(SourceNodeInfo&, float, const std::vector<TriggerActuatorHolder*>&, bool) override { ++updates; }
    void initEvent() override {}
    void deinitEvent() override {}
    void freeEvent() override {}
    void onRenderDebug(AbstractPrimitives*, const RGBA_float&, const RGBA_float&) override {}
    void onStartFrameMove() override { ++starts; }
    void onEndFrameMove() override {}
    void onSelect() override {}
    void onDeselect() override {}
    void fadeOut(float& remaining, float) override { fades.push_back(remaining); }
    void fadeIn(float&, float) override {}
    int starts = 0;
    int updates = 0;
    // The time left, in milliseconds, as it stood at each fadeOut call.
    std::vector<float> fades;
};

class SoundEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is static on SoundEvent, so all events of a test read the same now_, in
        // seconds.
        SoundEvent::setTimeSource([this] { return now_; });
    }
    // Both sources outlive the test unless cleared, and their lambdas refer to this fixture or to
    // locals of the test body.
    void TearDown() override {
        SoundEvent::setTimeSource({});
        SoundEvent::setRandomSource({});
    }

    // Puts a counting process into the event, which takes ownership. The returned pointer is only
    // for looking at the counts and is good as long as the event keeps that process.
    CountingProcess* counting(SoundEvent& event) {
        auto process = std::make_unique<CountingProcess>(&event);
        CountingProcess* raw = process.get();
        event.replaceSoundProcess(std::move(process), SoundEvent::PROCESS_NONE);
        return raw;
    }

    // Copies the written bytes out, so that they outlast the writer.
    static std::vector<uint8_t> bytes(ByteWriter& writer) {
        return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    }

    // Seconds, moved on by hand; frame times are passed separately in milliseconds, so a test that
    // needs both must step both.
    double now_ = 100.0;
    LogCapture log_;
};

TEST_F(SoundEventTest, AChanceBelowOneHundredPlaysForDrawsBelowIt) {
    struct Case {
        float percentage;
        int plays;  // of the draws 0 to 99
    };
    // A draw plays when it is below the percentage: at 50 the draws 0 to 49 play, at 1 only draw
    // 0, at 0 none. From 100 up the event plays without drawing.
    for (const Case& c : {Case{100.0f, 100}, Case{150.0f, 100}, Case{50.0f, 50}, Case{0.0f, 0}, Case{1.0f, 1}}) {
        SoundEvent event;
        CountingProcess* process = counting(event);
        event.setTriggerPercentage(c.percentage);
        int draw = 0, draws = 0;
        // The lambda reads the loop variable by reference, so each activation sees the current
        // round's number.
        SoundEvent::setRandomSource([&] {
            ++draws;
            return draw;
        });
        int stayedActive = 0;
        for (draw = 0; draw < 100; ++draw) {
            event.setActive(true, SourceNodeInfo());
            SourceNodeInfo info;
            event.onStartFrameMove(info, {});
            if (event.isActive()) ++stayedActive;
            // Ends the activations that did play, so that every round begins from an inactive
            // event.
            event.setActive(false, SourceNodeInfo());
        }
        EXPECT_EQ(process->starts, c.plays) << "percentage " << c.percentage;
        EXPECT_EQ(stayedActive, c.plays) << "an activation that does not play ends at once";
        EXPECT_EQ(draws, c.percentage >= 100.0f ? 0 : 100) << "no draw at 100 or more";
    }
}

// A sound event fed by a sphere, tracking an actuator that stands outside it.
struct TrackedScene {
    // The actuator stands 100 from the centre of a sphere of radius 5, so it is outside until a
    // test moves it. The holder is refreshed once its actuator is set, and again by the tests
    // after each change of pose.
    TrackedScene() : actuator(Point3D(100, 0, 0), ACTUATOR_CHANNEL_PLAYER), holder(new TriggerActuatorHolder()) {
        holder->setActuator(&actuator);
        holder->refresh();
        connection = std::make_unique<EventNodeConnection>(&sphere, &event);
        event.connectInput(connection.get());
        holders.push_back(holder.get());
    }
    // Members are destroyed in reverse order, so the connection goes before the event; it must be
    // taken off the event first, or the event would be left with a connection that no longer
    // exists.
    ~TrackedScene() { event.disconnectInput(connection.get()); }
    TriggerSphere sphere{Point3D(0, 0, 0), 5.0f};
    SoundEvent event;
    StandingActuator actuator;
    ref_ptr<TriggerActuatorHolder> holder;
    std::unique_ptr<EventNodeConnection> connection;
    // Plain pointers in the form the frame calls take; the ref_ptr above keeps the holder alive.
    std::vector<TriggerActuatorHolder*> holders;
};

TEST_F(SoundEventTest, ALeftTriggerFadesOverTheFallOffTimeThenEnds) {
    TrackedScene s;
    CountingProcess* process = counting(s.event);
    // The setter takes seconds and the getter gives milliseconds: 2 becomes 2000.
    s.event.setFallOffTIme(2.0f);
    EXPECT_FLOAT_EQ(s.event.getFallOffTimeMS(), 2000.0f);
    s.event.setActive(true, SourceNodeInfo());
    // The start names both the trigger and the holder. From that the event tracks the holder by
    // its index in the list, here 0, and will end once the area is left.
    SourceNodeInfo fired(&s.sphere, s.holder.get(), true, SourceNodeInfo::KIND_TRIGGER);
    s.event.onStartFrameMove(fired, s.holders);
    EXPECT_EQ(s.event.getTrackedActuatorIndex(), 0);
    EXPECT_TRUE(s.event.getExitOnAreaLeft());
    // Later frames name no trigger and no actuator, so the event has to rely on what it took from
    // the start.
    SourceNodeInfo frame(nullptr, nullptr, false, SourceNodeInfo::KIND_UPDATER);
    s.event.onFrameMove(frame, 100.0f, s.holders);
    ASSERT_TRUE(s.event.isFallingOff()) << "the actuator is in no trigger of the event";
    int frames = 0;
    // The limit of 100 frames keeps a fade that never ends from hanging the test.
    while (s.event.isActive() && frames < 100) {
        // Clock and frame time move by the same 0.125 s, a value a float holds exactly, so sixteen
        // steps make 2 s with no rounding.
        now_ += 0.125;
        s.event.onFrameMove(frame, 125.0f, s.holders);
        ++frames;
    }
    EXPECT_FALSE(s.event.isActive());
    // The first step leaves 2000 - 125 = 1875 ms and the fifteenth 125 ms. The sixteenth reaches
    // zero and ends the event without another fade.
    ASSERT_EQ(process->fades.size(), 15u) << "one fade a frame until the 2 s have run";
    EXPECT_FLOAT_EQ(process->fades.front(), 1875.0f);
    EXPECT_FLOAT_EQ(process->fades.back(), 125.0f);
    for (size_t i = 1; i < process->fades.size(); ++i) EXPECT_LT(process->fades[i], process->fades[i - 1]);
    EXPECT_EQ(process->updates, 1) << "a falling-off event only fades";
}

TEST_F(SoundEventTest, AnActuatorInsideItsTriggerKeepsItPlayingAndWithoutFallOffItEndsAtOnce) {
    TrackedScene s;
    counting(s.event);
    s.event.setActive(true, SourceNodeInfo());
    SourceNodeInfo fired(&s.sphere, s.holder.get(), true, SourceNodeInfo::KIND_TRIGGER);
    s.event.onStartFrameMove(fired, s.holders);
    // Distance 1 from the centre is inside the radius of 5. The move comes before the first frame,
    // because the start accepts an actuator outside the sphere and only the frames look at where
    // it is.
    s.actuator.pose_.setTrans(Point3D(1, 0, 0));
    s.holder->refresh();
    SourceNodeInfo frame(nullptr, nullptr, false, SourceNodeInfo::KIND_UPDATER);
    s.event.onFrameMove(frame, 100.0f, s.holders);
    EXPECT_TRUE(s.event.isActive());
    EXPECT_FALSE(s.event.isFallingOff());
    // Distance 50 is outside again, and no fall-off time was set in this test.
    s.actuator.pose_.setTrans(Point3D(50, 0, 0));
    s.holder->refresh();
    s.event.onFrameMove(frame, 100.0f, s.holders);
    EXPECT_FALSE(s.event.isActive()) << "no fall-off time: it stops the frame the actuator left";
}

// A trigger that holds every actuator, under the type name it is given.
class HoldingTrigger : public AbstractTrigger {
public:
    explicit HoldingTrigger(const std::string& typeName) : AbstractTrigger(typeName) {}
    AbstractEventNode* createInstance() override { return new HoldingTrigger(getTypeName()); }
    Point3D getScale() override { return Point3D(1, 1, 1); }
    void setScale(const Point3D&) override {}
    matrix_t getMatrix() override { return matrix_t(); }
    void setMatrix(const matrix_t&) override {}
    void onRenderDebug(AbstractPrimitives*, const RGBA_float&, const RGBA_float&) override {}
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    void getInputNames(std::vector<std::string>&) override {}
    bool onSerializeTrigger(ByteWriter&) override { return true; }
    bool onDeserializeTrigger(ByteReader&) override { return true; }
    int getDefaultFlags() override { return kFlagActiveOnBegin; }
    // Always true, so that nothing but the type name can make the event treat two of these
    // triggers differently.
    bool containsActuator(TriggerActuatorHolder*) override { return true; }
};

TEST_F(SoundEventTest, AContactAssetInputIsNoSourceSoTheEventStopsOrFallsOffInItsFirstFrame) {
    struct Case {
        const char* typeName;
        float fallOffSeconds;
        bool active, fallingOff;
    };
    // The event passes over an input of type ContactAssetNode when it looks for a trigger holding
    // its actuator. It therefore takes the actuator as gone, although the trigger says it holds
    // it: with no fall-off it stops, with 1 s it begins to fade. The TriggerSphere row is the same
    // trigger under another name, and there the event plays on.
    for (const Case& c : {Case{"ContactAssetNode", 0.0f, false, false}, Case{"ContactAssetNode", 1.0f, true, true},
                          Case{"TriggerSphere", 0.0f, true, false}}) {
        HoldingTrigger trigger(c.typeName);
        StandingActuator actuator(Point3D(0, 0, 0), ACTUATOR_CHANNEL_PLAYER);
        ref_ptr<TriggerActuatorHolder> holder(new TriggerActuatorHolder());
        holder->setActuator(&actuator);
        holder->refresh();
        std::vector<TriggerActuatorHolder*> holders{holder.get()};
        SoundEvent event;
        counting(event);
        EventNodeConnection connection(&trigger, &event);
        event.connectInput(&connection);
        event.setFallOffTIme(c.fallOffSeconds);
        event.setActive(true, SourceNodeInfo());
        SourceNodeInfo fired(&trigger, holder.get(), true, SourceNodeInfo::KIND_TRIGGER);
        event.onStartFrameMove(fired, holders);
        // Holds for both type names, so the difference between the rows arises in the frame below
        // and not at the start.
        ASSERT_TRUE(event.getExitOnAreaLeft()) << c.typeName;
        SourceNodeInfo frame(nullptr, nullptr, false, SourceNodeInfo::KIND_UPDATER);
        event.onFrameMove(frame, 16.0f, holders);
        EXPECT_EQ(event.isActive(), c.active) << c.typeName << ", fall-off " << c.fallOffSeconds;
        EXPECT_EQ(event.isFallingOff(), c.fallingOff) << c.typeName << ", fall-off " << c.fallOffSeconds;
        // The connection was declared after the event and is destroyed before it, so it is
        // detached while both still exist.
        event.disconnectInput(&connection);
    }
}

// A record of the current layout under any version number.
std::vector<uint8_t> currentRecord(int32_t version, const std::string& category) {
    ByteWriter writer;
    // Name and version lead the record. Since the version is a parameter, the same layout can be
    // offered under a number that does not belong to it.
    writer.writeBufferValidate(SoundEvent::kRecordName, version);
    writer.writePoint3D(Point3D(1, 2, 3));
    writer.writeFloat(0.5f);
    writer.writeBool(false);
    writer.writeBool(true);
    // Process type 0 brings no process data, so the lifetime follows directly.
    writer.writeInt(0);
    writer.writeFloat(4000.0f);
    writer.writeBool(true);
    writer.writeFloat(25.0f);
    // The fall-off time is stored in milliseconds, unlike the seconds its setter takes.
    writer.writeFloat(1500.0f);
    writer.writeFloat(0.25f);
    writer.writeString(category);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

// Returns whether the event accepted the record, so it serves both the tests that expect a read
// and those that expect a refusal.
bool readRecord(SoundEvent& event, const std::vector<uint8_t>& record) {
    ByteReader reader(record.data(), static_cast<uint32_t>(record.size()), false);
    return event.onDeserializeEvent(reader);
}

TEST_F(SoundEventTest, AHigherVersionReadsAsTheCurrentOne) {
    // The bytes after the version are the same in all three cases; a number above 19 must neither
    // be refused nor shift a field.
    for (int32_t version : {19, 20, 31}) {
        SoundEvent event;
        ASSERT_TRUE(readRecord(event, currentRecord(version, "vehicles"))) << version;
        EXPECT_EQ(event.getPos().z, 3.0f);
        EXPECT_EQ(event.getVolume(), 0.5f);
        EXPECT_FALSE(event.getUseOnlySoundPos());
        EXPECT_EQ(event.getLifetimeMax(), 4000.0f);
        EXPECT_TRUE(event.getMoveAlongSpline());
        EXPECT_EQ(event.getTriggerPercentage(), 25.0f);
        EXPECT_EQ(event.getFallOffTimeMS(), 1500.0f);
        EXPECT_EQ(event.getTriggerDelay(), 0.25f);
        EXPECT_EQ(event.getCustomPropertyCategory(), "vehicles") << version;
    }
}

TEST_F(SoundEventTest, ARecordReadsBackAsItWasWritten) {
    SoundEvent event;
    // Setting the type creates the process, so it has to come before the process is fetched and
    // filled.
    event.setSoundProcessType(SoundEvent::PROCESS_FMOD_EVENT);
    auto* process = dynamic_cast<SoundEventProcess*>(event.getSoundProcess());
    ASSERT_NE(process, nullptr);
    process->setSoundGroup("yard/gate");
    process->setSoundName("start");
    process->setFrameCounter(3);
    event.setPos(Point3D(4, 5, 6));
    event.setTriggerPercentage(75.0f);
    event.setFallOffTIme(1.0f);
    event.setCustomPropertyCategory("gates");
    ByteWriter writer;
    ASSERT_TRUE(event.onSerializeEvent(writer));
    SoundEvent back;
    // The new event has no process of its own yet; reading the record must create one of the
    // stored type.
    ASSERT_TRUE(readRecord(back, bytes(writer)));
    auto* read = dynamic_cast<SoundEventProcess*>(back.getSoundProcess());
    ASSERT_NE(read, nullptr);
    // The process must belong to the event that read it, not to the one that wrote it.
    EXPECT_EQ(read->getOwner(), &back);
    EXPECT_EQ(read->getSoundGroup(), "yard/gate");
    EXPECT_EQ(read->getSoundName(), "start");
    EXPECT_EQ(read->getFrameCounter(), 3);
    EXPECT_EQ(back.getPos().y, 5.0f);
    EXPECT_EQ(back.getTriggerPercentage(), 75.0f);
    EXPECT_EQ(back.getFallOffTimeMS(), 1000.0f);
    EXPECT_EQ(back.getCustomPropertyCategory(), "gates");
}

// The first layout puts three strings ahead of the position and stores no process type, so the
// reader has to decide from the name whether to make a process. It also ends before the lifetime,
// percentage, fall-off, delay and category of the current layout.
std::vector<uint8_t> versionOneRecord(const std::string& group, const std::string& name) {
    ByteWriter writer;
    writer.writeBufferValidate(SoundEvent::kRecordName, 1);
    writer.writeBool(false);
    writer.writeString(group);
    writer.writeString(name);
    // The reader must still step over this third string, or the position after it would be read
    // from the wrong bytes.
    writer.writeString("unused");
    writer.writePoint3D(Point3D(7, 8, 9));
    writer.writeFloat(0.75f);
    writer.writeBool(true);
    writer.writeBool(false);
    writer.writeBool(false);
    writer.writeInt(0);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

TEST_F(SoundEventTest, AVersionOneRecordMakesAnEventProcessOnlyForARealName) {
    SoundEvent none;
    // The name NONE stands for no sound, even with a group beside it.
    ASSERT_TRUE(readRecord(none, versionOneRecord("yard", "NONE")));
    EXPECT_EQ(none.getSoundProcess(), nullptr);
    EXPECT_EQ(none.getPos().x, 7.0f) << "the old position moves the node";
    SoundEvent named;
    ASSERT_TRUE(readRecord(named, versionOneRecord("yard", "gate")));
    EXPECT_EQ(named.getSoundProcessType(), SoundEvent::PROCESS_FMOD_EVENT);
    auto* process = dynamic_cast<SoundEventProcess*>(named.getSoundProcess());
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->getSoundName(), "gate");
    EXPECT_EQ(named.getVolume(), 0.75f);
}

TEST_F(SoundEventTest, DamagedCutAndLyingRecordsAreRefusedAndLeaveTheEventAsItWas) {
    const std::vector<uint8_t> good = currentRecord(19, "vehicles");
    std::vector<std::vector<uint8_t>> bad;
    // Every proper prefix, from no bytes at all to one byte short, so that the record is cut
    // inside and between all its fields.
    for (size_t n = 0; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    {
        std::vector<uint8_t> wrongName = good;
        // One changed bit in the first byte is enough for the record's opening not to match.
        wrongName[0] ^= 0x20;
        bad.push_back(wrongName);
    }
    {
        ByteWriter writer;
        writer.writeBufferValidate(SoundEvent::kRecordName, 19);
        writer.writePoint3D(Point3D(0, 0, 0));
        writer.writeFloat(1.0f);
        writer.writeBool(true);
        writer.writeBool(false);
        writer.writeInt(9);  // no such process
        bad.push_back(bytes(writer));
    }
    {
        ByteWriter writer;
        writer.writeBufferValidate(SoundEvent::kRecordName, 19);
        writer.writePoint3D(Point3D(0, 0, 0));
        writer.writeFloat(std::numeric_limits<float>::quiet_NaN());
        bad.push_back(bytes(writer));
    }
    // One character above the longest string the event accepts.
    bad.push_back(currentRecord(19, std::string(SoundEvent::kMaxStoredString + 1, 'x')));
    // Version 0 lies below the first layout, which is 1.
    bad.push_back(currentRecord(0, "vehicles"));
    for (size_t i = 0; i < bad.size(); ++i) {
        SoundEvent event;
        // Position and volume stand early in the current layout, while many of the cases fail
        // further on. They keep these values only if the reader takes in the whole record before
        // it changes the event.
        event.setVolume(0.3f);
        event.setPos(Point3D(11, 12, 13));
        EXPECT_FALSE(readRecord(event, bad[i])) << "case " << i;
        EXPECT_EQ(event.getVolume(), 0.3f) << "case " << i;
        EXPECT_EQ(event.getPos().x, 11.0f) << "case " << i;
        EXPECT_EQ(event.getCustomPropertyCategory(), "default") << "case " << i;
    }
    // Counting over all cases catches both a silent refusal and one reported twice.
    EXPECT_EQ(log_.count("refused"), bad.size()) << "each refusal logged once";
}

TEST_F(SoundEventTest, TheManagerFrameMovesOnlyTheEventsAnActuatorOrTheCameraStandsOver) {
    SoundEvent near, far;
    near.setPos(Point3D(0, 0, 0));
    far.setPos(Point3D(50, 0, 0));
    // Both are active, so in the first two updates only the place decides which event is moved.
    for (SoundEvent* e : {&near, &far}) e->setActive(true, SourceNodeInfo());
    SoundEventManager manager;
    manager.addSoundEvent(&near);
    manager.addSoundEvent(&far);
    // Both events have their positions and are added before the scene begins, after which the tree
    // has to exist.
    manager.onSceneBegin("level");
    ASSERT_TRUE(manager.hasTree());
    // Over the far event, where the actuator on channel 2 stands as well.
    Point3D camera(50.2f, 0, 0.3f);
    manager.setCameraSource([&](Point3D& at) {
        at = camera;
        return true;
    });

    StandingActuator driver(Point3D(0.3f, 0, -0.2f), ACTUATOR_CHANNEL_PLAYER);
    StandingActuator ignored(Point3D(50, 0, 0), ACTUATOR_CHANNEL_2);
    TriggerActuatorHolder a(&driver), b(&ignored);
    a.refresh();
    b.refresh();
    std::vector<TriggerActuatorHolder*> holders{&a, &b};
    manager.updateManager(100.0f, holders);
    // The current lifetime grows by the frame time only when an event is moved, which makes it the
    // sign of who was: 100 for near, 0 for far.
    EXPECT_EQ(near.getLifetimeCurrent(), 100.0f);
    EXPECT_EQ(far.getLifetimeCurrent(), 0.0f) << "channel 2 does not count, and an actuator keeps the camera out";

    // Leaves out the player's actuator, so none that counts remains and the camera decides.
    std::vector<TriggerActuatorHolder*> onlyIgnored{&b};
    manager.updateManager(100.0f, onlyIgnored);
    EXPECT_EQ(near.getLifetimeCurrent(), 100.0f);
    EXPECT_EQ(far.getLifetimeCurrent(), 100.0f) << "with no actuator that counts, the camera's place";

    far.setActive(false, SourceNodeInfo());
    manager.updateManager(100.0f, onlyIgnored);
    EXPECT_EQ(far.getLifetimeCurrent(), 100.0f) << "an inactive event is not moved";
    manager.hirachicalCullingEnabled(false);
    EXPECT_FALSE(manager.hasTree());
}

class SoundEventProcessTest : public audiotest::SoundToolsTest {
protected:
    // The clock lambdas refer to a local of the test body, which is gone by now, so the source is
    // cleared. This override replaces the base's, which therefore has to be called by hand.
    void TearDown() override {
        SoundEvent::setTimeSource({});
        audiotest::SoundToolsTest::TearDown();
    }
    // The update on which the event started, 0 when it did not within 30.
    int startingUpdate(SoundEvent& event) {
        // Activates the event and runs frames until its process reports a start. The count covers
        // onFrameMove calls only, so the first frame after the start call is 1. The clock is not
        // moved here, which makes any wait seen one of frames and not of time.
        auto* process = dynamic_cast<SoundEventProcess*>(event.getSoundProcess());
        event.setActive(true, SourceNodeInfo());
        SourceNodeInfo info;
        event.onStartFrameMove(info, {});
        for (int call = 1; call <= 30; ++call) {
            SourceNodeInfo frame(nullptr, nullptr, false, SourceNodeInfo::KIND_UPDATER);
            event.onFrameMove(frame, 16.0f, {});
            if (process->getStarted()) return call;
        }
        return 0;
    }
};

TEST_F(SoundEventProcessTest, TheEventStartsTheFrameAfterItsFrameCounterHasRun) {
    // Brings up the sound library; without this call nothing would start.
    start();
    double now = 10.0;
    SoundEvent::setTimeSource([&] { return now; });
    struct Case {
        int32_t counter;
        int update;
    };
    // The start comes on update counter + 2: counter 0 starts on the second update, 3 on the fifth
    // and 10 on the twelfth.
    for (const Case& c : {Case{10, 12}, Case{0, 2}, Case{3, 5}}) {
        SoundEvent event;
        event.setSoundProcessType(SoundEvent::PROCESS_FMOD_EVENT);
        auto* process = dynamic_cast<SoundEventProcess*>(event.getSoundProcess());
        process->setSoundGroup("sfx/hud");
        process->setSoundName("tone");
        process->setFrameCounter(c.counter);
        // Group and name have to be set by now, as the event definition must be found once the
        // scene is prepared.
        event.onScenePrep();
        ASSERT_NE(process->getEventDefinition().event_, nullptr);
        EXPECT_EQ(startingUpdate(event), c.update) << "frame counter " << c.counter;
        // The state is a set of flags, so the playing bit is masked out rather than the whole
        // value compared.
        EXPECT_TRUE(tools().getEventState(process->getEventDefinition().event_) & FMOD_EVENT_STATE_PLAYING);
        SourceNodeInfo info;
        event.onEndFrameMove(info, {});
        EXPECT_FALSE(tools().getEventState(process->getEventDefinition().event_) & FMOD_EVENT_STATE_PLAYING)
            << "the end of the activation stops it";
        event.onSceneEnd();
    }
}

TEST_F(SoundEventProcessTest, ATriggerDelayHoldsTheStartAndLeavesTheStoredFrameCounter) {
    start();
    double now = 10.0;
    SoundEvent::setTimeSource([&] { return now; });
    SoundEvent event;
    event.setSoundProcessType(SoundEvent::PROCESS_FMOD_EVENT);
    auto* process = dynamic_cast<SoundEventProcess*>(event.getSoundProcess());
    process->setSoundGroup("sfx/hud");
    process->setSoundName("tone");
    event.setTriggerDelay(0.5f);
    event.onScenePrep();
    event.setActive(true, SourceNodeInfo());
    SourceNodeInfo info;
    event.onStartFrameMove(info, {});
    // The run has a frame counter of its own beside the stored one, so the delay can clear the
    // run's wait without losing the setting.
    EXPECT_EQ(process->getRunFrameCounter(), 0) << "the delay takes over the run's wait";
    SourceNodeInfo frame(nullptr, nullptr, false, SourceNodeInfo::KIND_UPDATER);
    int updates = 0;
    while (!process->getStarted() && updates < 100) {
        ++updates;
        event.onFrameMove(frame, 125.0f, {});
        // The clock moves after the frame, so the first update sees no time gone and the fifth is
        // the first to see 4 * 0.125 = 0.5 s.
        now += 0.125;
    }
    EXPECT_EQ(updates, 5) << "held for the 0.5 s delay, then started";
    EXPECT_EQ(process->getFrameCounter(), SoundEventProcess::kDefaultFrameCounter) << "the stored wait is kept";
    ByteWriter writer;
    // Written after the delayed run, when the run's counter and the stored one differ, so the
    // record shows which of them is saved.
    ASSERT_TRUE(process->serialize(writer));
    SoundEvent copy;
    // Only the process is serialized here, so the copy needs a process of the same type before it
    // can read.
    copy.setSoundProcessType(SoundEvent::PROCESS_FMOD_EVENT);
    ByteReader reader(writer.getBuffer(), writer.getBufferSize(), false);
    ASSERT_TRUE(copy.getSoundProcess()->deserialize(reader, 17));
    EXPECT_EQ(dynamic_cast<SoundEventProcess*>(copy.getSoundProcess())->getFrameCounter(),
              SoundEventProcess::kDefaultFrameCounter)
        << "and written";
    event.onSceneEnd();
    // The race again, its delay gone: it waits the stored frames as a first run would, not the delayed run's none.
    event.setTriggerDelay(0.0f);
    event.onScenePrep();
    EXPECT_EQ(process->getRunFrameCounter(), SoundEventProcess::kDefaultFrameCounter);
    // The same two updates on top of the counter as in a run that never had a delay.
    EXPECT_EQ(startingUpdate(event), SoundEventProcess::kDefaultFrameCounter + 2);
    event.onSceneEnd();
}

TEST_F(SoundEventProcessTest, WithoutTheSoundLibraryNothingStarts) {
    SoundEvent event;
    event.setSoundProcessType(SoundEvent::PROCESS_FMOD_EVENT);
    auto* process = dynamic_cast<SoundEventProcess*>(event.getSoundProcess());
    // Group and name are filled in as in the other tests, so only the absent library can be what
    // keeps the event from starting.
    process->setSoundGroup("sfx/hud");
    process->setSoundName("tone");
    event.onScenePrep();
    // Scene preparation, activation and all 30 updates must pass without the library; 0 means no
    // update saw a start.
    EXPECT_EQ(startingUpdate(event), 0);
    event.onSceneEnd();
}

}  // namespace

namespace {
// Each committed fuzzing seed reads, and writes a record that reads back to the same bytes.
template <class Node>
void expectSeedRoundTrip(const std::vector<uint8_t>& record, const std::string& name) {
    ByteReader reader(record.data(), static_cast<uint32_t>(record.size()), false);
    Node node;
    // A failed ASSERT leaves only this helper, so the caller goes on with the next seed; the name
    // tells which one failed.
    ASSERT_TRUE(node.onDeserializeEvent(reader)) << name;
    ByteWriter first;
    ASSERT_TRUE(node.onSerializeEvent(first));
    ByteReader again(first.getBuffer(), static_cast<uint32_t>(first.getBufferSize()), false);
    Node back;
    ASSERT_TRUE(back.onDeserializeEvent(again)) << name;
    ByteWriter second;
    ASSERT_TRUE(back.onSerializeEvent(second));
    // Compares the first writing with the second and not with the seed, whose bytes may differ if
    // it holds an older layout. Building the strings with a length keeps zero bytes in the
    // comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.getBuffer()), first.getBufferSize()),
              std::string(reinterpret_cast<const char*>(second.getBuffer()), second.getBufferSize()))
        << name;
}

TEST(SoundNodeSeedsTest, EverySeedOfTheFuzzTargetReadsAndWritesBackTheSame) {
    const std::filesystem::path folder =
        std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/src/fuzz/corpus/sound_event_nodes_fuzzer";
    int seeds = 0;
    // A missing folder throws here. The order of the files is unspecified, so messages identify a
    // seed by file name.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Guards the reads below: both the first byte and the range after it need at least one
        // byte.
        ASSERT_FALSE(bytes.empty());
        // The first byte only selects the node type; the record starts after it.
        const std::vector<uint8_t> record(bytes.begin() + 1, bytes.end());
        const std::string name = entry.path().filename().string();
        // The remainder maps any byte value to one of the three node types: 7 % 3 = 1, for
        // example, reads the rest as a JukeboxTrackEvent.
        switch (bytes[0] % 3) {
        case 0: expectSeedRoundTrip<SoundEvent>(record, name); break;
        case 1: expectSeedRoundTrip<JukeboxTrackEvent>(record, name); break;
        default: expectSeedRoundTrip<JukeboxActionEvent>(record, name); break;
        }
        ++seeds;
    }
    // Without a lower bound, an empty folder would pass with nothing tested.
    EXPECT_GE(seeds, 9);
}
}  // namespace
