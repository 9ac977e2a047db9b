/*
 * Checks how queued requests for particle sounds turn into playing FMOD events. Registering a
 * sound takes effect at once, while starts, stops, moves and frees wait in the manager until
 * update() carries them out. The tests therefore push requests, call update() and then look at the
 * event held in the sound's definition. The first fixture owns a manager directly; the second
 * takes one from a complete AudioEngine, for behaviour that depends on the engine's settings and
 * debug drawing.
 */
#include <atomic>
#include <thread>

#include "Audio/AudioEngine.h"
#include "Audio/ParticleInstanceSoundManager.h"
#include "Audio/SoundEventVisManager.h"
#include "RecordingDraw.h"
#include "SoundToolsFixture.h"

namespace {
// The loop keeps a started event playing until something stops it, so a test can ask for its state
// after any number of updates. Two playbacks with stealing let a third start take an instance from
// an earlier sound.
const char* const kParticleProject = R"(<soundproject name="fx">
  <bank name="fx"/>
  <category name="sfx"/>
  <group name="particles">
    <event name="hit" sound="tone" category="sfx" mode="3d" loop="true" min_distance="2" max_distance="40"
           max_playbacks="2" behavior="steal_quietest"/>
  </group>
</soundproject>)";

// The distances repeat those of the project, so a test that reads another value from the event
// knows it came from somewhere else.
sound::ParticleInstanceSoundINFO hit(int32_t playMode = 0) {
    sound::ParticleInstanceSoundINFO info;
    info.definition.group_name_ = "fx/particles";
    info.definition.event_name_ = "hit";
    info.definition.category_ = "BulletImpact";
    info.definition.min_distance_ = 2.0f;
    info.definition.max_distance_ = 40.0f;
    info.play_mode = playMode;
    return info;
}

class ParticleInstanceSoundManagerTest : public audiotest::SoundToolsTest {
protected:
    void SetUp() override {
        SoundToolsTest::SetUp();
        writeProject("level1/audio", "fx", kParticleProject);
        start();
        std::string path = "level1/audio", name = "fx";
        ASSERT_EQ(tools().loadFMODEventProject(path, name, true), FMOD_OK);
        // Frames last 20 ms until a test sets another length; the velocity of a moved sound is
        // worked out from this.
        tools().setFrameClock(20.0f, 0.0);
    }

    // The id must still be registered, because getSound returns null for a freed one. The event
    // itself may be null before the first start, or a stale handle after a steal.
    FMOD::Event* eventOf(int id) { return manager_.getSound(id)->definition.event_; }
    static bool playing(FMOD::Event* event) {
        FMOD_EVENT_STATE state = 0;
        // A null event, or a handle that FMOD refuses, counts as not playing. The state is a set
        // of flags, so the playing bit is masked out instead of compared.
        return event && event->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING);
    }

    sound::ParticleInstanceSoundManager manager_;
};

TEST_F(ParticleInstanceSoundManagerTest, IdsCountUpFromZeroAndAreNotReusedBelowTheLargest) {
    EXPECT_FALSE(manager_.isActive());
    EXPECT_EQ(manager_.addItemToParticleInstanceMap(hit()), 0);
    EXPECT_TRUE(manager_.isActive());
    EXPECT_EQ(manager_.addItemToParticleInstanceMap(hit()), 1);
    EXPECT_EQ(manager_.addItemToParticleInstanceMap(hit()), 2);
    manager_.freeDeferredSoundThreadSafe(1, false);
    EXPECT_EQ(manager_.getSoundCount(), 3u) << "a free waits for the audio update";
    manager_.update();
    EXPECT_EQ(manager_.getSound(1), nullptr);
    // Ids 0 and 2 are left, so the gap at 1 is passed over and the new id is the largest plus one.
    EXPECT_EQ(manager_.addItemToParticleInstanceMap(hit()), 3);
    // This empties the table at once, without an update. Numbering then restarts, so an id kept
    // from before would name a different sound.
    manager_.freeParticleInstanceMap();
    EXPECT_FALSE(manager_.isActive());
    EXPECT_EQ(manager_.addItemToParticleInstanceMap(hit()), 0) << "an empty table starts again at 0";
}

TEST_F(ParticleInstanceSoundManagerTest, ARequestBeforeAnyRegistrationIsLost) {
    // Id 0 is what the registration below receives, so a start that had been queued would reach
    // that sound in the next update.
    manager_.startDefereredSoundThreadSafe(0, Point3D(1, 0, 0), false);
    const int id = manager_.addItemToParticleInstanceMap(hit(sound::ParticleInstanceSoundINFO::NEW_INSTANCE));
    manager_.update();
    EXPECT_EQ(eventOf(id), nullptr) << "the start was dropped, not queued";
    manager_.startDefereredSoundThreadSafe(id, Point3D(1, 0, 0), false);
    manager_.update();
    EXPECT_TRUE(playing(eventOf(id)));
}

TEST_F(ParticleInstanceSoundManagerTest, StartsRunBeforeStopsWhateverThePushOrder) {
    const int id = manager_.addItemToParticleInstanceMap(hit(sound::ParticleInstanceSoundINFO::NEW_INSTANCE));
    manager_.stopDefereredSoundThreadSafe(id, true);
    manager_.startDefereredSoundThreadSafe(id, Point3D(1, 0, 0), false);
    manager_.update();
    // The event exists only if the start ran. It loops, so its silence shows that the stop came
    // after it.
    ASSERT_NE(eventOf(id), nullptr);
    EXPECT_FALSE(playing(eventOf(id))) << "start, then the stop pushed before it";
    manager_.freeDeferredSoundThreadSafe(id, false);
    manager_.startDefereredSoundThreadSafe(id, Point3D(1, 0, 0), false);
    manager_.update();
    EXPECT_EQ(manager_.getSound(id), nullptr) << "the free runs last";
}

TEST_F(ParticleInstanceSoundManagerTest, PositionRequestsGiveTheVelocityOfTheFrame) {
    const int id = manager_.addItemToParticleInstanceMap(hit(sound::ParticleInstanceSoundINFO::NEW_INSTANCE));
    manager_.startDefereredSoundThreadSafe(id, Point3D(1, 0, 0), false);
    manager_.update();
    // Velocity is distance over frame time in units per second: from 1 to 6 in 20 ms is 5 / 0.020
    // = 250. A frame of 0 ms gives 0 instead of a division by zero, yet its position is
    // remembered: the last step is (9 - 8) / 0.010 = 100, not 300 as it would be from 6.
    const struct {
        float x;
        float frame_ms;
        float velocity;
    } steps[] = {{1.0f, 20.0f, 0.0f}, {6.0f, 20.0f, 250.0f}, {8.0f, 0.0f, 0.0f}, {9.0f, 10.0f, 100.0f}};
    for (const auto& s : steps) {
        tools().setFrameClock(s.frame_ms, 0.0);
        manager_.setDeferredSoundPositionThreadSafe(id, Point3D(s.x, 0, 0), false);
        manager_.update();
        FMOD_VECTOR position{}, velocity{};
        ASSERT_EQ(eventOf(id)->get3DAttributes(&position, &velocity), FMOD_OK);
        EXPECT_FLOAT_EQ(position.x, s.x);
        EXPECT_FLOAT_EQ(velocity.x, s.velocity) << "at x " << s.x << " after " << s.frame_ms << " ms";
    }
}

TEST_F(ParticleInstanceSoundManagerTest, AStolenEventIsTakenBackByTheNextPositionRequest) {
    const int a = manager_.addItemToParticleInstanceMap(hit());
    const int b = manager_.addItemToParticleInstanceMap(hit());
    const int c = manager_.addItemToParticleInstanceMap(hit());
    for (int id : {a, b, c}) {
        // Ids 0, 1 and 2 are placed at x = 1, 6 and 11, all inside the maximum distance of 40.
        manager_.startDefereredSoundThreadSafe(id, Point3D(static_cast<float>(id) * 5.0f + 1.0f, 0, 0), false);
    }
    manager_.update();
    EXPECT_TRUE(playing(eventOf(c)));
    int valid = 0;
    for (int id : {a, b, c}) valid += sound::FMODSoundTools::isValidEvent(eventOf(id));
    EXPECT_EQ(valid, 2) << "two instances for three sounds";
    // The last sound is known to play, so the one that lost its instance is a or b; the test
    // accepts either.
    const int lost = sound::FMODSoundTools::isValidEvent(eventOf(a)) ? b : a;
    ASSERT_FALSE(sound::FMODSoundTools::isValidEvent(eventOf(lost)));
    manager_.setDeferredSoundPositionThreadSafe(lost, Point3D(0.5f, 0, 0), false);
    manager_.update();
    EXPECT_TRUE(playing(eventOf(lost))) << "fetched again, placed and started";
}

TEST_F(ParticleInstanceSoundManagerTest, CountersAreMinusOneUntilCountedAndResetEachUpdate) {
    EXPECT_EQ(manager_.getSoundCounter("impact"), -1);
    manager_.increaseSoundCounter("impact");
    manager_.increaseSoundCounter("impact");
    EXPECT_EQ(manager_.getSoundCounter("impact"), 2);
    manager_.update();
    // An update sets the count to 0 but keeps the name, whereas clearing forgets the name and
    // brings back -1.
    EXPECT_EQ(manager_.getSoundCounter("impact"), 0);
    manager_.clearSoundCounter();
    EXPECT_EQ(manager_.getSoundCounter("impact"), -1);
}

TEST_F(ParticleInstanceSoundManagerTest, WithoutTheLibraryEveryUpdateDropsThePendingRequests) {
    const int id = manager_.addItemToParticleInstanceMap(hit(sound::ParticleInstanceSoundINFO::NEW_INSTANCE));
    // Released after the registration, so the table has an entry that the pending free could
    // remove.
    tools().releaseFMODEventSystem();
    manager_.startDefereredSoundThreadSafe(id, Point3D(), false);
    manager_.freeDeferredSoundThreadSafe(id, false);
    manager_.update();
    EXPECT_NE(manager_.getSound(id), nullptr) << "the free was discarded with the start";
}

// A particle thread pushes while the main thread runs the audio update.
TEST_F(ParticleInstanceSoundManagerTest, AProducerThreadPushesWhileTheUpdateDrains) {
    const int id = manager_.addItemToParticleInstanceMap(hit(sound::ParticleInstanceSoundINFO::RESTART));
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < 400; ++i) {
            manager_.increaseSoundCounter("impact");
            // The count is raised before it is tested, so between two updates the first four
            // passes ask for a start and later ones do not, until update() sets the count back to
            // 0.
            if (manager_.getSoundCounter("impact") <= 4) {
                manager_.startDefereredSoundThreadSafe(id, Point3D(static_cast<float>(i % 7), 0, 0), true);
            }
            manager_.setDeferredSoundPositionThreadSafe(id, Point3D(static_cast<float>(i % 5), 0, 1), false);
            if (!manager_.isActive()) break;
        }
        done = true;
    });
    int updates = 0;
    // At least three updates run even if the producer finishes before the first one.
    while (!done || updates < 3) {
        manager_.update();
        ++updates;
    }
    // Joining first means the final update sees every request the producer pushed.
    producer.join();
    manager_.update();
    EXPECT_GE(manager_.getSoundCounter("impact"), 0);
    EXPECT_TRUE(playing(eventOf(id)));
}

class ParticleSoundsInTheModuleTest : public audiotest::SoundToolsTest {
protected:
    void SetUp() override {
        SoundToolsTest::SetUp();
        // The tools instance goes before the engine is made, so that init() does not meet one
        // already set up. The files below must also exist by then.
        sound::FMODSoundTools::deleteInstance();
        writeProject("level1/audio", "fx", kParticleProject);
        folder_.write("media/sound/custom_property_values.settings",
                      "custom_prop[0] = \"HUMAN_SHOOTER_bullet_impact_min_rolloff\"\n"
                      "HUMAN_SHOOTER_bullet_impact_min_rolloff = 6.5\n");
        folder_.write("media/sound/fmod_projects.xml", R"(<SETTING use_sevm="true"/>)");
        engine_ = std::make_unique<AudioEngine>();
        ASSERT_TRUE(engine_->init());
        std::string path = "level1/audio", name = "fx";
        ASSERT_EQ(sound::FMODSoundTools::instance().loadFMODEventProject(path, name, true), FMOD_OK);
        manager_ = engine_->getParticleInstanceSoundManager();
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        // The engine goes before the base fixture takes down what it relies on.
        engine_.reset();
        SoundToolsTest::TearDown();
    }
    float property(FMOD::Event* event, int index) {
        float v = -1.0f;
        // The last argument asks for the value of this instance, not of the event it was made
        // from. If the call fails, -1 remains, which matches no expected distance.
        event->getPropertyByIndex(index, &v, true);
        return v;
    }
    std::unique_ptr<AudioEngine> engine_;
    // Belongs to engine_ and is valid only until TearDown resets it.
    sound::ParticleInstanceSoundManager* manager_ = nullptr;
};

TEST_F(ParticleSoundsInTheModuleTest, ABulletImpactTakesTheShootersMinimumRolloff) {
    sound::ParticleInstanceSoundINFO info = hit(4);
    const int bullet = manager_->addItemToParticleInstanceMap(info);
    manager_->startDefereredSoundThreadSafe(bullet, Point3D(1, 0, 0), true);
    manager_->update();
    FMOD::Event* event = manager_->getSound(bullet)->definition.event_;
    ASSERT_NE(event, nullptr);
    // The registered minimum of 2 gives way to the 6.5 of the settings file, which has no entry
    // for the maximum, so that stays at 40.
    EXPECT_FLOAT_EQ(property(event, FMOD_EVENTPROPERTY_3D_MINDISTANCE), 6.5f);
    EXPECT_FLOAT_EQ(property(event, FMOD_EVENTPROPERTY_3D_MAXDISTANCE), 40.0f);
}

TEST_F(ParticleSoundsInTheModuleTest, TheDebugCircleIsRedForALostEventAndGreenForAPlayingOne) {
    audiotest::RecordingDraw draw;
    engine_->setDebugDraw(&draw);
    const int id = manager_->addItemToParticleInstanceMap(hit(4));
    manager_->soundDebugRender(Point3D(), id);
    EXPECT_TRUE(draw.circles.empty()) << "nothing while the particle option is off";
    engine_->getSoundEventVisManager()->getVisualizationOptions()[sound::SoundEventVisManager::VIS_PARTICLE_EVENT] =
        true;
    manager_->soundDebugRender(Point3D(), id);
    ASSERT_EQ(draw.circles.size(), 1u);
    EXPECT_FLOAT_EQ(draw.circles[0].radius, 10.0f);
    EXPECT_EQ(draw.circles[0].segments, 12);
    EXPECT_EQ(draw.circles[0].colour.g, 0.0f) << "red: no event yet";
    manager_->startDefereredSoundThreadSafe(id, Point3D(1, 0, 0), false);
    manager_->update();
    manager_->soundDebugRender(Point3D(), id);
    ASSERT_EQ(draw.circles.size(), 2u);
    EXPECT_FLOAT_EQ(draw.circles[1].colour.g, 252.0f / 255.0f);
    EXPECT_FLOAT_EQ(draw.circles[1].colour.r, 124.0f / 255.0f);
    // The recorder is a local and the engine lives on until TearDown, so the pointer is withdrawn
    // first.
    engine_->setDebugDraw(nullptr);
}
}  // namespace
