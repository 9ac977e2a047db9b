// Particle effects: their run timing, the controls they forward to their
// systems, the PARTICLEEFFECT record, the manager's automatic updates and the
// particle engine's random sources.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ParticleModule/ParticleFileNames.h"
#include "ParticleModule/ParticleFlatDrawer.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleTestSupport.h"
#include "Scene/FrameClock.h"
#include "TestSupport/LogCapture.h"
#include "win32/win32_crt.h"

namespace {

// The frame length used throughout, a tenth of a 1000 ms life, so the expected states can be
// counted in whole frames.
constexpr float kStepMsecs = 100.0f;

// Gives the tests a suite of their own on the shared fixture, whose effectType takes life, fade,
// start delay, loop and then one emitter type for each system.
class ParticleEffectTest : public ParticleFixture {};

// The 2nd to 17th frame of 100 ms of an effect of life 1000, fade 500 and delay 200.
TEST_F(ParticleEffectTest, OneRunWaitsForItsDelayEmitsForItsLifeThenFadesAndIsOver) {
    ref_ptr<ParticleEffectInstance> effect = instanceOf(effectType(1000, 500, 200, false));
    const ref_ptr<ParticleSystemInstance>& system = effect->getParticleSystems().at(0);
    // The run counts down from delay plus life plus fade: 200 + 1000 + 500 = 1700. The phase
    // follows from what remains: above 1500 it waits, from 1500 to 500 it emits, below 500 it
    // fades.
    EXPECT_FLOAT_EQ(effect->getRemaining(), 1700.0f);
    // The first frame leaves 1600, still above 1500, so the effect is waiting.
    effect->frameMove(kStepMsecs, true, true, true);
    EXPECT_EQ(system->getFrameCount(), 0u) << "the start delay steps no system";
    uint32_t emitting = 0;
    for (int frame = 2; frame <= 12; ++frame) {
        effect->frameMove(kStepMsecs, true, true, true);
        if (system->isEmitting()) ++emitting;
        EXPECT_FALSE(effect->isLifeOver()) << "frame " << frame;
    }
    // Frames at 200 to 1200 ms: remaining 1500 down to 500, all within the life.
    EXPECT_EQ(emitting, 11u);
    // The thirteenth frame leaves 400, below the fade of 500. Emission stops, and with no live
    // particles to wait for the effect counts as over at once, not only at 0.
    effect->frameMove(kStepMsecs, true, true, true);
    EXPECT_FALSE(system->isEmitting());
    EXPECT_TRUE(effect->isLifeOver()) << "no particle lives on in this build";
    const uint32_t frames = system->getFrameCount();
    effect->frameMove(kStepMsecs, true, true, true);
    // Being over does not stop the stepping; whoever holds the effect decides when to drop it.
    EXPECT_EQ(system->getFrameCount(), frames + 1) << "an ended effect's systems are still stepped";
    EXPECT_FALSE(system->isEmitting());
}

TEST_F(ParticleEffectTest, LoopRestartsEverySystemWithoutTheStartDelay) {
    ref_ptr<ParticleEffectType> type = effectType(300, 100, 200, true);
    // With a sound for each loop, a restart has to clear the playing flag so that the sound can
    // start again. The flag is set by hand below to make that visible.
    type->getParticleSystemTypes()[0]->setSoundMode(ParticleSystemType::SOUND_PER_LOOP);
    ref_ptr<ParticleEffectInstance> effect = instanceOf(type);
    const ref_ptr<ParticleSystemInstance>& system = effect->getParticleSystems().at(0);
    system->setSoundPlaying(true);
    // 200 ms delay, then 400 ms of run: the sixth frame reaches 0 and restarts.
    for (int frame = 0; frame < 5; ++frame) effect->frameMove(kStepMsecs, true, true, true);
    EXPECT_EQ(system->getLoopResetCount(), 0u);
    effect->frameMove(kStepMsecs, true, true, true);
    EXPECT_EQ(system->getLoopResetCount(), 1u);
    EXPECT_FALSE(system->isSoundPlaying());
    // The new run lasts life plus fade, 300 + 100 = 400; the delay of 200 is left out.
    EXPECT_FLOAT_EQ(effect->getRemaining(), 400.0f);
    EXPECT_TRUE(system->isEmitting());
    const uint32_t frames = system->getFrameCount();
    effect->frameMove(kStepMsecs, true, true, true);
    EXPECT_EQ(system->getFrameCount(), frames + 1) << "no second start delay";
    EXPECT_FALSE(effect->isLifeOver());
    // The fade of a loop (remaining below 100) emits nothing, then the next run starts.
    effect->frameMove(150.0f, true, true, true);
    EXPECT_TRUE(system->isEmitting());
    effect->frameMove(kStepMsecs, true, true, true);
    EXPECT_FALSE(system->isEmitting());
    EXPECT_FALSE(effect->isLifeOver());
    // The last 50 ms bring the run to 0, which starts the third run.
    effect->frameMove(50.0f, true, true, true);
    EXPECT_EQ(system->getLoopResetCount(), 2u);
    EXPECT_TRUE(system->isEmitting());
}

TEST_F(ParticleEffectTest, RandomExtensionsStayWithinTheirBounds) {
    ref_ptr<ParticleEffectType> type = effectType(1000, 200, 50, false);
    type->setRandomLife(300);
    type->setRandomFade(40);
    bool longer = false;
    for (int run = 0; run < 50; ++run) {
        // Each instance draws its own extensions when it is made, so one type gives runs of
        // different lengths.
        ref_ptr<ParticleEffectInstance> effect = instanceOf(type);
        EXPECT_GE(effect->getLife(), 1000);
        EXPECT_LE(effect->getLife(), 1300);
        EXPECT_GE(effect->getFade(), 200);
        EXPECT_LE(effect->getFade(), 240);
        // The countdown has to be built from the drawn times, not from the type's: a life of 1120
        // and a fade of 210 give 50 + 1120 + 210 = 1380.
        EXPECT_FLOAT_EQ(effect->getRemaining(), static_cast<float>(50 + effect->getLife() + effect->getFade()));
        longer = longer || effect->getLife() > 1000;
    }
    // Without this the bounds above would also hold if no extension were ever added. One longer
    // life in 50 runs is enough.
    EXPECT_TRUE(longer);
}

TEST_F(ParticleEffectTest, HiddenSystemsOnlyLoseTheirLight) {
    ref_ptr<ParticleEffectInstance> effect = instanceOf(effectType(1000, 0, 0, false, {0, 0}));
    // Takes effect at once, before any frame is moved.
    effect->setHide(true);
    for (const ref_ptr<ParticleSystemInstance>& system : effect->getParticleSystems()) {
        EXPECT_TRUE(system->isHidden());
        EXPECT_FALSE(system->isLightOn());
    }
    effect->frameMove(kStepMsecs, true, true, true);
    // A hidden effect passes no step on to its systems, so their frame count stays at 0.
    EXPECT_EQ(effect->getParticleSystems()[0]->getFrameCount(), 0u);
    effect->setHide(false);
    // Showing the effect again brings the light back without a frame in between.
    EXPECT_TRUE(effect->getParticleSystems()[1]->isLightOn());
    effect->frameMove(kStepMsecs, true, true, true);
    EXPECT_EQ(effect->getParticleSystems()[1]->getFrameCount(), 1u);
    // The call for a frame in which the effect is not moved also puts the lights out, although the
    // effect is not hidden.
    effect->noFrameMove();
    EXPECT_FALSE(effect->getParticleSystems()[1]->isLightOn());
}

TEST_F(ParticleEffectTest, IntensityIsClampedForEverySystem) {
    const struct {
        // One value lies above the range, one below it, one inside and one on its upper end; the
        // result stays between 0 and 1.
        float given;
        float expected;
    } cases[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}};
    ref_ptr<ParticleEffectInstance> effect = instanceOf(effectType(1000, 0, 0, false, {0, 3}));
    for (const auto& c : cases) {
        effect->setIntensityFactor(c.given);
        for (const ref_ptr<ParticleSystemInstance>& system : effect->getParticleSystems())
            EXPECT_FLOAT_EQ(system->getIntensityFactor(), c.expected) << c.given;
    }
}

TEST_F(ParticleEffectTest, ControlsReachEverySystemAndBadVelocitiesAreIgnored) {
    ref_ptr<ParticleEffectInstance> effect = instanceOf(effectType(1000, 0, 0, false, {0, 1}));
    effect->setEmitterVelocity(Point3D(1.0f, 2.0f, 3.0f));
    // One component that is not finite refuses the whole vector. The infinite one below has a y of
    // 0, so the y of 2 read back shows that its finite parts were not taken either.
    effect->setEmitterVelocity(Point3D(4.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f));
    effect->setEmitterVelocity(Point3D(std::numeric_limits<float>::infinity(), 0.0f, 0.0f));
    effect->setEmitterImpactData(Point3D(0.0f, -5.0f, 0.0f), Point3D(0.0f, 1.0f, 0.0f));
    effect->setAlphaFactor(0.5f);
    effect->setBrightnessFactor(Point3D(0.4f, 0.5f, 0.6f));
    effect->setHumanControlled(true, false);
    for (const ref_ptr<ParticleSystemInstance>& system : effect->getParticleSystems()) {
        EXPECT_FLOAT_EQ(system->getEmitterVelocity().y, 2.0f);
        EXPECT_FLOAT_EQ(system->getImpactVelocity().y, -5.0f);
        EXPECT_FLOAT_EQ(system->getImpactNormal().y, 1.0f);
        EXPECT_FLOAT_EQ(system->getAlphaFactor(), 0.5f);
        EXPECT_TRUE(system->isHumanControlled());
        EXPECT_FALSE(system->isLocalHuman());
    }
    // Brightness is read by the index of a system. There are two here, so index 1 is the last, and
    // index 2 yields zeros instead of reading past the end.
    EXPECT_FLOAT_EQ(effect->getBrightnessFactor(1).z, 0.6f);
    const Point3D past = effect->getBrightnessFactor(2);
    EXPECT_EQ(past.x, 0.0f);
    EXPECT_EQ(past.y, 0.0f);
    EXPECT_EQ(past.z, 0.0f);
}

TEST_F(ParticleEffectTest, WorldFixedSystemsKeepTheirPoseWhenTheEffectMoves) {
    matrix_t start;
    start.setTrans(1.0f, 2.0f, 3.0f);
    // Both systems start from the effect's pose; the world-fixed one takes it at creation and then
    // keeps it.
    ref_ptr<ParticleEffectInstance> effect =
        instanceOf(effectType(1000, 0, 0, false, {0, ParticleSystemType::EMITTER_WORLD_FIXED}), start);
    EXPECT_FLOAT_EQ(effect->getParticleSystems()[1]->getGlobalPose().getTrans().z, 3.0f);
    matrix_t moved;
    moved.setTrans(10.0f, 0.0f, -4.0f);
    effect->setGlobalPose(moved);
    // Only the first system follows the effect to x = 10; the world-fixed one stays at x = 1.
    EXPECT_FLOAT_EQ(effect->getParticleSystems()[0]->getGlobalPose().getTrans().x, 10.0f);
    EXPECT_FLOAT_EQ(effect->getParticleSystems()[1]->getGlobalPose().getTrans().x, 1.0f);
}

TEST_F(ParticleEffectTest, SystemsAddedAndRemovedFollowTheType) {
    ref_ptr<ParticleEffectType> type = effectType(1000, 0, 0, false, {0});
    ref_ptr<ParticleEffectInstance> effect = instanceOf(type);
    ref_ptr<ParticleSystemType> extra(new ParticleSystemType());
    // Made with the identity pose, so the y of 7 read after the adding can only come from the
    // effect.
    ref_ptr<ParticleSystemInstance> added(new ParticleSystemInstance(extra, nullptr, matrix_t()));
    matrix_t pose;
    pose.setTrans(0.0f, 7.0f, 0.0f);
    // Moved before the system is added: the added system must take the effect's current pose, not
    // wait for the next move.
    effect->setGlobalPose(pose);
    EXPECT_TRUE(effect->addParticleSystem(added));
    EXPECT_FLOAT_EQ(added->getGlobalPose().getTrans().y, 7.0f);
    // Adding an instance also lists its type with the effect's type, and removing it takes the
    // type out again. The type object is shared, so other holders of it see the change.
    EXPECT_EQ(type->getParticleSystemTypes().size(), 2u);
    EXPECT_FALSE(type->addParticleSystemType(extra)) << "the same object is listed once";
    EXPECT_TRUE(effect->removeParticleSystem(added));
    // The second removal finds nothing and reports false.
    EXPECT_FALSE(effect->removeParticleSystem(added));
    EXPECT_EQ(type->getParticleSystemTypes().size(), 1u);
    {
        LogCapture log;
        // Adding by file name fails when the file cannot be loaded, and the list of systems stays
        // as it was.
        EXPECT_FALSE(effect->addParticleSystem(std::string("fx/missing.particles")));
    }
    EXPECT_EQ(effect->getParticleSystems().size(), 1u);
    type->getNameList().push_back("spark");
    // Clearing with true empties the lists of the type as well as of the effect, but moves the
    // system into the kept list; clearing with false drops the kept ones too.
    effect->clear(true);
    EXPECT_TRUE(type->getParticleSystemTypes().empty());
    EXPECT_TRUE(type->getNameList().empty());
    EXPECT_TRUE(effect->getParticleSystems().empty());
    EXPECT_EQ(effect->getKeptParticleSystems().size(), 1u);
    effect->clear(false);
    EXPECT_TRUE(effect->getKeptParticleSystems().empty());
}

TEST_F(ParticleEffectTest, CloneCopiesTimingNamesAndSystems) {
    ref_ptr<ParticleEffectType> type = effectType(1200, 300, 40, true, {ParticleSystemType::EMITTER_WORLD_FIXED});
    type->setRandomLife(7);
    type->getNameList().push_back("smoke");
    type->getParticleSystemTypes()[0]->setOneShot(true);
    ref_ptr<ParticleEffectType> copy = type->clone();
    EXPECT_EQ(copy->getLife(), 1200);
    EXPECT_EQ(copy->getFadeTime(), 300);
    EXPECT_EQ(copy->getStartDelay(), 40);
    EXPECT_TRUE(copy->getLoop());
    EXPECT_EQ(copy->getRandomLife(), 7);
    ASSERT_EQ(copy->getNameList().size(), 1u);
    ASSERT_EQ(copy->getParticleSystemTypes().size(), 1u);
    // The copy is deep: it has system types of its own, so a change to one effect type does not
    // reach the other.
    EXPECT_NE(copy->getParticleSystemTypes()[0], type->getParticleSystemTypes()[0]);
    EXPECT_EQ(copy->getParticleSystemTypes()[0]->getEmitterType(), ParticleSystemType::EMITTER_WORLD_FIXED);
    EXPECT_TRUE(copy->getParticleSystemTypes()[0]->isOneShot());
}

// Records written by hand: header, loop, life, fade, [delay], count, [random life, random fade].
std::string effectRecord(int32_t version, bool bigEndian, uint32_t systemCount = 0, bool cut = false) {
    // Builds the bytes by hand instead of with the type's own writer, so the reader is checked
    // against the layout itself and older versions can be made.
    ByteWriter w;
    // Set before the first write, so that the header and every number after it share one byte
    // order.
    w.enableEndianSwap(bigEndian);
    w.writeBufferValidate(ParticleEffectType::kRecordName, version);
    w.writeBool(true);
    w.writeInt(int32_t{1500});
    w.writeInt(int32_t{250});
    // The start delay entered the layout with version 2, and the random times further down with
    // version 3. An older record has no gap for them.
    if (version >= 2) w.writeInt(int32_t{120});
    w.writeInt(systemCount);
    // Whatever the count says, one system record is written, and it breaks off after a single
    // number. That serves both the unreadable system and the count that promises far more than
    // follows.
    if (systemCount > 0) {
        ByteWriter system;
        system.enableEndianSwap(bigEndian);
        system.writeBufferValidate("PARTICLESYSTEM", 40);
        system.writeInt(int32_t{0});
        w.write8(system.getBuffer(), static_cast<uint32_t>(system.getBufferSize()));
    }
    if (version >= 3) {
        w.writeInt(int32_t{30});
        // Left out for the cut record, which then ends after the random life.
        if (!cut) w.writeInt(int32_t{20});
    }
    // Built with an explicit length, because the record holds zero bytes that would end a plain C
    // string.
    return std::string(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
}

TEST_F(ParticleEffectTest, RecordVersionsOneToThreeReadInEitherByteOrder) {
    const struct {
        int32_t version;
        bool bigEndian;
        // Fields that a version lacks must read as 0: the delay is 0 for version 1, and the random
        // fade is 0 below version 3.
        int32_t delay;
        int32_t randomFade;
    } cases[] = {{1, false, 0, 0}, {1, true, 0, 0}, {2, true, 120, 0}, {3, false, 120, 20}, {3, true, 120, 20}};
    for (const auto& c : cases) {
        const std::string bytes = effectRecord(c.version, c.bigEndian);
        // The reader starts without byte swapping in both cases, so a big-endian record has to be
        // recognised from its own header.
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        ParticleEffectType type;
        ASSERT_TRUE(type.readBinary(reader)) << c.version;
        EXPECT_TRUE(type.getLoop());
        EXPECT_EQ(type.getLife(), 1500);
        EXPECT_EQ(type.getFadeTime(), 250);
        EXPECT_EQ(type.getStartDelay(), c.delay) << c.version;
        EXPECT_EQ(type.getRandomFade(), c.randomFade) << c.version;
    }
}

TEST_F(ParticleEffectTest, BadRecordsAreRefusedWithALoggedError) {
    // Changes the third letter of the identifier and leaves the length and all that follows
    // intact.
    std::string wrongName = effectRecord(3, true);
    wrongName[2] = 'X';
    const std::string whole = effectRecord(3, true);
    const struct {
        const char* what;
        // Ten bytes end inside the 14-letter identifier. Taking off the last 12 bytes removes the
        // count and both random times, four bytes each, so the record stops right after the delay.
        std::string bytes;
    } cases[] = {
        {"version 4", effectRecord(4, true)},
        {"version 0", effectRecord(0, false)},
        {"wrong identifier", wrongName},
        {"cut in the header", whole.substr(0, 10)},
        {"cut before the count", whole.substr(0, whole.size() - 12)},
        {"cut in the random times", effectRecord(3, true, 0, true)},
        {"a lying system count", effectRecord(3, true, 1000000)},
        {"a system record this build cannot read", effectRecord(3, true, 1)},
    };
    for (const auto& c : cases) {
        LogCapture log;
        ByteReader reader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false);
        ParticleEffectType type;
        EXPECT_FALSE(type.readBinary(reader)) << c.what;
        // A refused record must leave no systems in the type, also when the failure comes while
        // the systems are being read.
        EXPECT_TRUE(type.getParticleSystemTypes().empty()) << c.what;
        EXPECT_FALSE(log.texts().empty()) << c.what;
    }
}

TEST_F(ParticleEffectTest, FilesRoundTripBigEndianAndNameTheirType) {
    ref_ptr<ParticleEffectType> type = effectType(900, 90, 9, true, {});
    type->setRandomLife(11);
    type->setRandomFade(12);
    // Writing a placeholder creates the folder, which has to exist before the effect is written
    // into it.
    folder_.write("media/fx/.keep", "");
    ASSERT_TRUE(type->writeFile("media:/fx/smoke.big.pfx"));
    const std::string bytes = folder_.read("media/fx/smoke.big.pfx");
    // Asserted so that the substr calls below stay inside the string.
    ASSERT_GT(bytes.size(), 20u);
    // The byte-order word follows the identifier and its NUL: four bytes of 1 when swapped.
    EXPECT_EQ(bytes.substr(0, 15), std::string("PARTICLEEFFECT\0", 15));
    // The identifier has 14 letters and a NUL, so the byte-order word takes bytes 15 to 18.
    EXPECT_EQ(bytes.substr(15, 4), std::string(4, '\1'));
    ParticleEffectType read;
    ASSERT_TRUE(read.readFile("media:/fx/smoke.big.pfx"));
    // The name ends at the first dot of the file name, so both extensions of smoke.big.pfx are
    // gone.
    EXPECT_EQ(read.getBaseName(), "smoke");
    EXPECT_EQ(read.getTypeName(), "ParticleEffect");
    EXPECT_EQ(read.getFilePath(), "media:/fx/smoke.big.pfx");
    EXPECT_EQ(read.getLife(), 900);
    EXPECT_EQ(read.getFadeTime(), 90);
    EXPECT_EQ(read.getStartDelay(), 9);
    EXPECT_EQ(read.getRandomLife(), 11);
    EXPECT_EQ(read.getRandomFade(), 12);
    EXPECT_TRUE(read.getLoop());
    // Takes up the message about the missing file, which is expected here.
    LogCapture log;
    ParticleEffectType missing;
    EXPECT_FALSE(missing.readFile("media:/fx/none.pfx"));
    // Its systems travel with it.
    ASSERT_TRUE(effectType(1, 1, 1, false, {2, 7})->writeFile("media:/fx/withsystem.pfx"));
    ParticleEffectType two;
    ASSERT_TRUE(two.readFile("media:/fx/withsystem.pfx"));
    ASSERT_EQ(two.getParticleSystemTypes().size(), 2u);
    // The systems come back in the order they were written, each with its emitter type.
    EXPECT_EQ(two.getParticleSystemTypes()[1]->getEmitterType(), 7);
}

TEST_F(ParticleEffectTest, ManagerLoadsOnlyEffectFilesByTheirLastExtension) {
    ParticleManager* manager = engine_->getParticleLoader();
    EXPECT_TRUE(manager->isExtensionSupported("pfx"));
    // The comparison is case-sensitive.
    EXPECT_FALSE(manager->isExtensionSupported("PFX"));
    EXPECT_FALSE(manager->isExtensionSupported("particle"));
    folder_.write("media/fx/.keep", "");
    ASSERT_TRUE(effectType(500, 0, 0, false, {})->writeFile(folder_ / "media/fx/a.particles.pfx"));
    // load returns a plain pointer, null on failure; the ref_ptr takes hold of it so that the
    // resource is released at the end of the test.
    ref_ptr<Resource> loaded(manager->load(folder_ / "media/fx/a.particles.pfx", nullptr));
    ASSERT_NE(dynamic_cast<ParticleEffectType*>(loaded.get()), nullptr);
    EXPECT_TRUE(loaded->isValid());
    LogCapture log;
    // Only what follows the last dot counts, so a name ending in .particles is turned down
    // although it contains .pfx.
    EXPECT_EQ(manager->load(folder_ / "media/fx/a.pfx.particles", nullptr), nullptr);
    EXPECT_EQ(manager->load(folder_ / "media/fx/none.pfx", nullptr), nullptr);
}

TEST_F(ParticleEffectTest, AutoUpdatedEffectsAdvanceUntilTheirLifeIsOver) {
    ParticleManager* manager = engine_->getParticleLoader();
    ref_ptr<ParticleEffectInstance> effect = instanceOf(effectType(200, 0, 0, false));
    const ref_ptr<ParticleSystemInstance>& system = effect->getParticleSystems()[0];
    effect->setAutoUpdate(true);
    EXPECT_TRUE(effect->isAutoUpdated());
    // setAutoUpdate has already registered the effect. The list keeps duplicates, so this adds a
    // second entry and each engine frame moves the effect twice.
    manager->registerParticleEffect(effect);
    engine_->FrameMoveParticles(kStepMsecs);
    EXPECT_EQ(system->getFrameCount(), 2u) << "registered twice, advanced twice";
    effect->setHide(true);
    // Hidden, the effect is passed over but keeps both of its entries.
    engine_->FrameMoveParticles(kStepMsecs);
    EXPECT_EQ(system->getFrameCount(), 2u) << "a hidden effect is not advanced";
    effect->setHide(false);
    // Removes one entry for each call, so the other one still moves the effect.
    EXPECT_TRUE(manager->releaseParticleEffect(effect));
    EXPECT_EQ(manager->getRegisteredEffectCount(), 1u);
    // The two moves of the first frame used up the life of 200, which left 0 and still counted as
    // alive. This single move goes below 0 and ends it.
    engine_->FrameMoveParticles(kStepMsecs);
    EXPECT_TRUE(effect->isLifeOver());
    engine_->FrameMoveParticles(kStepMsecs);
    EXPECT_EQ(manager->getRegisteredEffectCount(), 0u) << "an effect whose life is over is dropped";
    // The manager has already dropped the effect, so there is nothing to release and the call
    // reports it.
    EXPECT_FALSE(manager->releaseParticleEffect(effect));
}

// The game's frames reach the registered effects through the engine's entity hooks, so an effect left to run by
// itself ends and leaves the list instead of staying there until the engine goes.
TEST_F(ParticleEffectTest, TheEntitysFrameAdvancesAndDropsTheRegisteredEffects) {
    // Supplies the frame clock with steps of 100 ms, so FrameClock::frame() has a frame to give.
    TestEngineHost host(kStepMsecs);
    // Called through the base class, as a scene would, so that the virtual hook is what gets
    // checked.
    AbstractEntity* entity = engine_;
    ParticleManager* manager = engine_->getParticleLoader();
    ref_ptr<ParticleEffectInstance> effect = instanceOf(effectType(200, 0, 0, false));
    const ref_ptr<ParticleSystemInstance>& system = effect->getParticleSystems()[0];
    effect->setAutoUpdate(true);  // registers it with the manager
    ASSERT_EQ(manager->getRegisteredEffectCount(), 1u);
    entity->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(system->getFrameCount(), 1u);
    // The limit of ten frames turns an effect that is never dropped into a failed check instead of
    // an endless loop.
    for (int frame = 0; frame < 10 && manager->getRegisteredEffectCount() > 0; ++frame)
        entity->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_TRUE(effect->isLifeOver());
    EXPECT_EQ(manager->getRegisteredEffectCount(), 0u);
}

// An entity that only holds a name.
class NamedEntity : public AbstractEntity {
public:
    // Lets a test occupy a name in the scene with something that is neither a particle engine nor
    // a flat drawer.
    explicit NamedEntity(const std::string& name) : AbstractEntity(name) {}
    NamedEntity() = default;
    ENTITY_TYPE_OPERATIONS(NamedEntity)
    void Init(const char*) override {}
    void Render() override {}
};

// Code that needs the particle engine has it made as the running engine's scene entity, with its flat drawer
// beside it; without a running engine, or with the name taken by another entity, there is none.
TEST(ParticleEngineMaking, TheEngineIsMadeInTheRunningEnginesSceneOnce) {
    ParticleSystemEngine* previous = ParticleSystemEngine::instance_;
    // Cleared so that ensureParticleEngine cannot simply return an engine left by another test.
    // The old pointer is put back at the end.
    ParticleSystemEngine::instance_ = nullptr;
    {
        LogCapture log;
        EXPECT_EQ(ParticleSystemEngine::ensureParticleEngine(), nullptr);
        EXPECT_TRUE(log.has({"no game engine to hold a particle engine"}));
    }
    {
        // Declared before the host, so it is destroyed after the host that holds a plain pointer
        // to it.
        GraphicsEngine graphics;
        TestEngineHost host;
        host.setGraphicsEngine(&graphics);
        ParticleSystemEngine* made = ParticleSystemEngine::ensureParticleEngine();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(ParticleSystemEngine::ensureParticleEngine(), made) << "one engine, made once";
        const AbstractEntity* entity = graphics.getEntity(ParticleSystemEngine::kEntityName).get();
        EXPECT_NE(dynamic_cast<const ParticleSystemEngine*>(entity), nullptr);
        EXPECT_EQ(graphics.getEntityCount(), 2u) << "the engine and its flat drawer";
        // Holding a reference keeps the drawer alive while the engine is removed, so the later
        // pointer comparison cannot match a new object at a reused address.
        ref_ptr<AbstractEntity> drawer = graphics.getEntity(ParticleFlatDrawer::kEntityName);
        EXPECT_EQ(drawer.get(), made->getFlatDrawer());
        EXPECT_TRUE(graphics.removeEntity(ParticleSystemEngine::kEntityName));
        // made is left dangling by the removal and must not be used until it is assigned again.
        EXPECT_EQ(ParticleSystemEngine::instance_, nullptr) << "the engine goes with its entity";
        // An engine made again takes over the drawer the scene still holds, so the flat quads are drawn once.
        made = ParticleSystemEngine::ensureParticleEngine();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getFlatDrawer(), drawer.get());
        // Still two entities: the new engine did not add a second drawer.
        EXPECT_EQ(graphics.getEntityCount(), 2u);
        EXPECT_TRUE(graphics.removeEntity(ParticleSystemEngine::kEntityName));
        // A plain entity now holds the engine's name, so the lookup by name succeeds but the type
        // does not match.
        ASSERT_TRUE(graphics.addEntity(ref_ptr<AbstractEntity>(new NamedEntity(ParticleSystemEngine::kEntityName))));
        LogCapture log;
        EXPECT_EQ(ParticleSystemEngine::ensureParticleEngine(), nullptr);
        EXPECT_TRUE(log.has({"exists without a particle engine"}));
        // The refused attempt added nothing; the scene holds the plain entity and the drawer from
        // before.
        EXPECT_EQ(graphics.getEntityCount(), 2u);
        EXPECT_TRUE(graphics.removeEntity(ParticleSystemEngine::kEntityName));
        EXPECT_TRUE(graphics.removeEntity(ParticleFlatDrawer::kEntityName));
    }
    ParticleSystemEngine::instance_ = previous;
}

// Another entity under the flat drawer's name is left as it is: the engine is made, and says its flat quads are
// not drawn.
TEST(ParticleEngineMaking, AnotherEntityUnderTheFlatDrawersNameIsLoggedAndLeftAlone) {
    ParticleSystemEngine* previous = ParticleSystemEngine::instance_;
    ParticleSystemEngine::instance_ = nullptr;
    {
        GraphicsEngine graphics;
        TestEngineHost host;
        host.setGraphicsEngine(&graphics);
        // Takes the drawer's name before the engine is made. The test keeps its own reference for
        // the comparison afterwards.
        ref_ptr<AbstractEntity> other(new NamedEntity(ParticleFlatDrawer::kEntityName));
        ASSERT_TRUE(graphics.addEntity(other));
        LogCapture log;
        ParticleSystemEngine* made = ParticleSystemEngine::ensureParticleEngine();
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(log.has({"is not the particle engine's flat drawer"}));
        EXPECT_EQ(graphics.getEntity(ParticleFlatDrawer::kEntityName).get(), other.get());
        EXPECT_NE(made->getFlatDrawer(), other.get());
        // The engine and the plain entity. The engine's own drawer could not be added, so it is
        // not a third.
        EXPECT_EQ(graphics.getEntityCount(), 2u);
        EXPECT_TRUE(graphics.removeEntity(ParticleSystemEngine::kEntityName));
        EXPECT_TRUE(graphics.removeEntity(ParticleFlatDrawer::kEntityName));
    }
    ParticleSystemEngine::instance_ = previous;
}

TEST_F(ParticleEffectTest, SwitchingAutoUpdateOffRunsOneLastFrameWithoutEmission) {
    ref_ptr<ParticleEffectInstance> effect = instanceOf(effectType(1000, 0, 0, false));
    const ref_ptr<ParticleSystemInstance>& system = effect->getParticleSystems()[0];
    effect->setAutoUpdate(true);
    // Ends the automatic updates: the effect leaves the manager and its systems are stepped once
    // more with emission off. The ref_ptr still holds the effect, so it can be used below.
    effect->release();
    EXPECT_FALSE(effect->isAutoUpdated());
    EXPECT_EQ(system->getFrameCount(), 1u);
    EXPECT_FALSE(system->isEmitting());
    EXPECT_EQ(engine_->getParticleLoader()->getRegisteredEffectCount(), 0u);
    effect->setLifeTimeOver();
    EXPECT_TRUE(effect->isLifeOver());
    // A reset brings an ended effect back to life and restarts each of its systems, which is
    // counted as a loop reset.
    effect->resetLoop();
    EXPECT_FALSE(effect->isLifeOver());
    EXPECT_EQ(system->getLoopResetCount(), 1u);
    effect->resetTrails();
    EXPECT_TRUE(system->wasTrailCleared());
}

// The table holds 2039 successive draws of the C runtime's generator on the calling thread, so it follows the
// caller's seed (after srand(12345) too), and is read through a cursor that wraps.
TEST_F(ParticleEffectTest, RandomTableTakesTheCallersRuntimeDrawsAndIsReadThroughAWrappingCursor) {
    // Scales a draw of 0 to 32767 to the range 0 to 1: 32767 times this factor is 1.
    const float k = 3.0518509e-05f;
    for (const unsigned seed : {1u, 12345u}) {
        crt_srand(seed);
        std::vector<int32_t> draws(static_cast<size_t>(ParticleSystemEngine::kRandomTableSize));
        for (int32_t& draw : draws) draw = crt_rand();
        // The draw that follows the table's last one. It shows below that Init takes exactly 2039
        // draws, neither more nor fewer.
        const int32_t after = crt_rand();
        // Seeded again so that Init sees the same sequence that was just recorded.
        crt_srand(seed);
        engine_->Init();
        EXPECT_EQ(crt_rand(), after) << "the table took the caller's next 2039 draws, seed " << seed;
        EXPECT_EQ(ParticleSystemEngineTestAccess::cursor(), 0);
        // The integer form truncates. After seed 1 the first draw is 41, which gives 100 * 41 * k,
        // about 0.125, and so 0.
        EXPECT_EQ(ParticleSystemEngine::getRandomMinMax_(0, 100),
                  static_cast<int32_t>(100.0f * (static_cast<float>(draws[0]) * k)))
            << seed;
        EXPECT_FLOAT_EQ(ParticleSystemEngine::getRandomMinMax_(2.0f, 4.0f),
                        2.0f * (static_cast<float>(draws[1]) * k) + 2.0f);
        // Entries 0 and 1 are already used. The loop reads entries 2 to 2037 and leaves the cursor
        // on the last one, 2038.
        for (int32_t i = 2; i < ParticleSystemEngine::kRandomTableSize - 1; ++i)
            ParticleSystemEngine::getRandomMinMax_(0, 1);
        // Multiplies in the same order as the expectation for the first draw, so rounding before
        // the truncation comes out alike.
        const auto whole = [k](int32_t v) { return static_cast<int32_t>(32767.0f * (static_cast<float>(v) * k)); };
        EXPECT_EQ(ParticleSystemEngine::getRandomMinMax_(0, 32767), whole(draws.back())) << seed;
        EXPECT_EQ(ParticleSystemEngineTestAccess::cursor(), 0) << "wrapped after 2039 reads";
        // The cursor has wrapped, so the first entry is read again.
        EXPECT_EQ(ParticleSystemEngine::getRandomMinMax_(0, 32767), whole(draws[0]));
    }
    // The C runtime's sequence from seed 1 starts with 41.
    crt_srand(1);
    EXPECT_EQ(crt_rand(), 41);
    // With equal bounds the span is 0, so the result is the bound whatever the table holds.
    EXPECT_EQ(ParticleSystemEngine::getRandomMinMax_(9, 9), 9);
}

TEST_F(ParticleEffectTest, RandomVectorsAreParkMillerDrawsZFirst) {
    // The accessor returns a reference, so the test can place the generator in a known state.
    ParticleSystemEngineTestAccess::seed() = 5;
    const Point3D v = ParticleSystemEngine::getRandomVec(0.0f, 1.0f);
    // The state is multiplied and kept to 32 bits at each step; the sign bit is dropped only when
    // a value is taken. From seed 5 the z state is 84035 and the y state is 1412376245, giving
    // about 0.00004 and 0.6577.
    const uint64_t z = (5ull * 16807ull) % (1ull << 32);
    const uint64_t y = (z * 16807ull) % (1ull << 32);
    const uint64_t x = (y * 16807ull) % (1ull << 32);
    // The masked state has 31 bits, so dividing by 2 to the power of 31 gives a value from 0 up to
    // but not including 1.
    const double scale = 1.0 / 2147483648.0;
    EXPECT_NEAR(v.z, static_cast<double>(z & 0x7FFFFFFF) * scale, 1e-6);
    EXPECT_NEAR(v.y, static_cast<double>(y & 0x7FFFFFFF) * scale, 1e-6);
    EXPECT_NEAR(v.x, static_cast<double>(x & 0x7FFFFFFF) * scale, 1e-6);
    // Goes on from the state the first vector left, with bounds on both sides of zero.
    const Point3D w = ParticleSystemEngine::getRandomVec(-3.0f, 3.0f);
    for (float c : {w.x, w.y, w.z}) {
        EXPECT_GE(c, -3.0f);
        EXPECT_LT(c, 3.0f);
    }
}

TEST(ParticleFileNamesTest, BaseNamesDropFoldersAndTheLastExtension) {
    const struct {
        const char* path;
        const char* base;
        // Differs from the base name when the file name has several dots: spray.big.pfx has the
        // base spray.big, as only the last extension goes, but the node name spray. A dot in a
        // folder, as in fx.d/noext, counts for neither, and a path ending in a slash gives two
        // empty names.
        const char* node;
    } cases[] = {
        {"media:/fx/smoke.pfx", "smoke", "smoke"},
        {"fx\\wheel\\spray.big.pfx", "spray.big", "spray"},
        {"plain", "plain", "plain"},
        {"fx/", "", ""},
        {"fx.d/noext", "noext", "noext"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getFileBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(getParticleNodeName(c.path), c.node) << c.path;
    }
}

}  // namespace
