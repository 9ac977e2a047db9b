// Particle system types and their records and texts, and running system
// instances: emission by rate, capacity, trail and bolt, impacts, colour keys,
// texture cells, sound modes, the light of kind 19 and sub-effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "Audio/ParticleInstanceSoundManager.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Physic/FluidParticleSystem.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "Physic/RigidBodyParticleSystem.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialConfig.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightScene.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleModule/ParticleSystemInstance.h"
#include "ParticleTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

// A record of an old version with the fields the tests look at; the rest default.
std::string oldRecord(int32_t version, int16_t row, int16_t start, int32_t stage = 1, char physics = 0) {
    // Fields are written strictly in record order, since the format is positional: one value too
    // many or too few shifts the meaning of what follows. This writer leaves endian swapping off,
    // while recordOf turns it on, so readRecord gets records in both byte orders.
    ByteWriter w;
    w.writeBufferValidate("PARTICLESYSTEM", version);
    w.writeString("old");
    w.writeString("");
    w.writePoint3D(Point3D(1, 2, 3));
    w.writePoint3D(Point3D(10, 10, 10));
    for (int i = 0; i < 12; ++i) w.writeFloat(1.0f);
    for (int i = 0; i < 4; ++i) w.writeFloat(1.0f);
    for (int i = 0; i < 3; ++i) w.writeFloat(0.0f);
    // The version checks mirror the layout changes. A version-5 record gains one float here and a
    // fifth flag below, and version 6 adds a second float. Callers pass 5, 6, 13 and 14 only, so
    // the other versions are not exercised through this helper.
    if (version >= 5) w.writeFloat(1.6f);
    if (version >= 6) w.writeFloat(500.0f);
    for (int32_t v : {50, 1000, 1000, 300, 0, 0, 0}) w.writeInt(v);
    // The sixth and seventh shorts are the caller's row and start. With the leading 8 as the width
    // of a row, row 2 and start 3 name cell 2 * 8 + 3 = 19 once the reader combines them.
    for (int16_t v : {int16_t(8), int16_t(8), int16_t(0), int16_t(0), int16_t(1), row, start, int16_t(5)}) {
        w.writeShort(v);
    }
    for (int i = 0; i < (version >= 5 ? 5 : 4); ++i) w.writeBool(false);
    // Ten default curves take the place of the loose size and speed floats that a version-1 record
    // carries, so this helper cannot be used for version 1.
    for (int c = 0; c < 10; ++c) FixedCurve().writeBinary(w);
    if (version >= 7) w.writeShort(int16_t(0));
    if (version >= 13) {
        // Not used by the tests beyond the physics kind and the stage: a version-13 or 14 tail.
        w.writeString("");
        w.writeString("");
        w.writeShort(int16_t(0));
        w.writeFloat(0);
        w.writeBool(false);
        w.writeBool(false);
        w.writeShort(int16_t(0));
        w.writeString("");
        w.writeShort(int16_t(0));
        w.writeInt(0);
        w.writeFloat(5);
        w.writeBool(false);
        w.writeBool(false);
        w.writeFloat(1);
        w.writeBool(false);
        // This byte comes back as PXTType; the physics test passes 3 to ask for rigid bodies.
        w.writeChar(physics);
        w.writeInt(100);
        for (int i = 0; i < 5; ++i) w.writeFloat(0.1f);
        // The stage exists only from version 14 on. For version 13 the argument is dropped without
        // notice, so a test of the stage has to ask for 14.
        if (version >= 14) w.writeInt(stage);
    }
    // The length is passed explicitly because the record holds NUL bytes, at which a plain
    // C-string constructor would stop.
    return std::string(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
}

// Returns the reader's verdict instead of asserting it, so the same helper serves tests that
// expect a record to be accepted and tests that expect it to be refused.
bool readRecord(ParticleSystemType& type, const std::string& bytes) {
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return type.readBinary(r, nullptr);
}

std::string recordOf(const ParticleSystemType& type) {
    ByteWriter w;
    // Swapping has to be on before the first field is written. It gives the big-endian layout that
    // the refusal test relies on when it patches the version and the map count byte by byte.
    w.enableEndianSwap(true);
    type.writeBinary(w);
    return std::string(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
}

// Builds the version-1 layout by hand, because it has single numbers where later versions have
// curves. The reader must turn the sizes at birth and death into a straight ramp and the one speed
// into a constant curve, so that the rest of the engine deals with curves only.
TEST(ParticleSystemRecordTest, VersionOneSizesBecomeACurve) {
    ByteWriter w;
    w.writeBufferValidate("PARTICLESYSTEM", 1);
    w.writeString("v1");
    w.writeString("");
    for (int i = 0; i < 12; ++i) w.writeFloat(1.0f);
    for (int i = 0; i < 3; ++i) w.writeFloat(1.0f);
    w.writeFloat(1.0f);  // size at birth
    w.writeFloat(3.0f);  // size at death
    w.writeFloat(7.0f);  // speed
    for (int i = 0; i < 3 + 3 + 3 + 3; ++i) w.writeFloat(0.0f);
    w.writeFloat(0.5f);  // width at birth
    w.writeFloat(0.5f);
    for (int i = 0; i < 5; ++i) w.writeFloat(0.0f);
    // The first integer is the particle count, checked at the end as 20. Reaching it with the
    // right value also shows that the reader consumed the right number of floats before it.
    for (int32_t v : {20, 100, 200, 50, 0, 0}) w.writeInt(v);
    for (int i = 0; i < 8; ++i) w.writeShort(int16_t(1));
    for (int i = 0; i < 3; ++i) w.writeBool(true);
    ParticleSystemType type;
    ASSERT_TRUE(readRecord(type, std::string(reinterpret_cast<const char*>(w.getBuffer()), w.getBufferSize())));
    const FixedCurve& size = type.curve(ParticleSystemType::SizeCurve);
    EXPECT_FLOAT_EQ(size.getValue(0.0f, 0.0f), 1.0f);
    // Halfway through the life the ramp from 1 to 3 gives 1 + 0.5 * (3 - 1) = 2. The midpoint
    // tells a linear ramp from a curve that merely jumps between its ends.
    EXPECT_FLOAT_EQ(size.getValue(0.5f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(size.getValue(1.0f, 0.0f), 3.0f);
    // Two different times are sampled because a single one could not tell a constant 7 from a ramp
    // that happens to pass through it.
    EXPECT_FLOAT_EQ(type.curve(ParticleSystemType::DirectionSpeedCurve).getValue(0.3f, 0.0f), 7.0f);
    EXPECT_FLOAT_EQ(type.curve(ParticleSystemType::DirectionSpeedCurve).getValue(0.9f, 0.0f), 7.0f);
    EXPECT_EQ(type.NumParticles, 20);
}

TEST(ParticleSystemRecordTest, TextureRowsCombineFromVersionSix) {
    struct Case {
        int32_t version, start;
    };
    // Both records hold row 2 and start 3. Version 6 combines them to 2 * 8 + 3 = 19, while
    // version 5 takes the start as it is and ignores the row, so its cell stays 3.
    for (const Case c : {Case{6, 19}, Case{5, 3}}) {
        ParticleSystemType type;
        ASSERT_TRUE(readRecord(type, oldRecord(c.version, 2, 3))) << c.version;
        EXPECT_EQ(type.TextureAnimationColStart, c.start) << c.version;
    }
}

// Changes a spread of fields of different kinds (numbers, strings, a map, curves), writes the
// type, reads it into a fresh one and writes that again. Comparing the two byte strings covers the
// fields that the separate checks do not name.
TEST(ParticleSystemRecordTest, RoundTripKeepsEveryField) {
    ParticleSystemType a;
    a.Name = "smoke";
    a.NumParticles = 321;
    a.EmitterType_ = ParticleSystemType::ET_CONE;
    a.EmitterDimensions = Point3D(1, 2, 3);
    a.TextureStage = 2;
    a.ShaderEffect = 8;
    a.TextureAnimationColStart = 11;
    a.TextureAnimationColEnd = 14;
    a.SoundGroup = "g";
    a.SoundEvent = "e";
    a.SoundParameterMap = {{"a", 1}, {"b", 2}};
    a.ImpactRestitutionMax = 0.5f;
    a.CollisionParticles = 1.0f;
    a.SoundProject = "proj";
    a.PXTMaterial = "rubber";
    a.curve(ParticleSystemType::AlphaCurve).set({{0, 0.0f}, {0, 1.0f}, {0, 0.2f}});
    a.curve(ParticleSystemType::DistanceAlphaCurve).setRange(3.0f, 4.0f);
    const std::string bytes = recordOf(a);
    ParticleSystemType b;
    ASSERT_TRUE(readRecord(b, bytes));
    EXPECT_EQ(recordOf(b), bytes);
    EXPECT_EQ(b.getBaseName(), "smoke");
    // The flag was not recomputed on a after its restitution was set, so b can only have it
    // because reading derives it from the impact fields.
    EXPECT_TRUE(b.isImpactEnabled());
    EXPECT_EQ(b.SoundParameterMap.size(), 2u);
    EXPECT_TRUE(b.curve(ParticleSystemType::AlphaCurve) == a.curve(ParticleSystemType::AlphaCurve));
}

// Damages one good record in several ways and expects the reader to refuse each variant, log
// something and leave the target as it was. The last point means the reader may not store fields
// as it goes: a record cut near its end has long since delivered its name.
TEST(ParticleSystemRecordTest, BadRecordsAreRefusedAndChangeNothing) {
    ParticleSystemType good;
    const std::string bytes = recordOf(good);
    std::string versionPatched = bytes;
    // The version follows the identifier with its NUL and the byte-order word (big-endian here).
    auto setVersion = [&](int32_t v) {
        std::string s = bytes;
        // The identifier is 14 letters plus a NUL, 15 bytes, and the byte-order word takes 4 more,
        // so the version occupies bytes 19 to 22, highest byte first. For version 35 the first
        // three become 0 and the last 0x23.
        for (int i = 0; i < 4; ++i) s[15 + 4 + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
        return s;
    };
    // The writer puts out an invalid stage or effect unchecked, so a bad record can be made simply
    // by setting the field. The range check is thus the reader's duty.
    ParticleSystemType stage7;
    stage7.TextureStage = 7;
    ParticleSystemType effect12;
    effect12.ShaderEffect = 12;
    ParticleSystemType lyingMap;
    lyingMap.SoundParameterMap = {{"k", 1}};
    std::string mapLie = recordOf(lyingMap);
    // The map's count sits right after the sound-parameter string and short; find it by its value 1 before "k".
    const size_t at = mapLie.find(std::string("\0\0\0\1k\0", 6));
    // Without this check a changed layout would make the search fail, and the write below would
    // land outside the string.
    ASSERT_NE(at, std::string::npos);
    // Changing the top byte of the big-endian count turns 1 into 0x7F000001, over two thousand
    // million entries, with a single entry behind it. The reader must notice that the data cannot
    // hold them and not loop or allocate by the count.
    mapLie[at] = '\x7F';
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Versions are tried below, inside and above the numbers a reader might expect. The effect
    // header is given with its length of 23, 15 for the identifier and 4 each for the byte order
    // and version, as it contains NULs.
    const Case cases[] = {
        {"version 0", setVersion(0)},
        {"version 32", setVersion(32)},
        {"version 35", setVersion(35)},
        {"cut short", bytes.substr(0, bytes.size() - 3)},
        {"cut in the curves", bytes.substr(0, 200)},
        {"not a system", std::string("PARTICLEEFFECT\0\1\1\1\1\0\0\0\3", 23)},
        {"stage 7", recordOf(stage7)},
        {"effect 12", recordOf(effect12)},
        {"a lying map count", mapLie},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        // A new capture for every case keeps a message from an earlier refusal from satisfying the
        // count below.
        LogCapture log;
        ParticleSystemType type;
        // The name serves as a marker. The records made from default types carry the default name,
        // so a reader that stored fields before finding the fault would replace "kept".
        type.Name = "kept";
        EXPECT_FALSE(readRecord(type, c.bytes)) << c.what;
        EXPECT_EQ(type.Name, "kept") << c.what;
        EXPECT_GE(log.count(), 1u) << c.what;
    }
}

// Covers the text form in three parts: a round trip, the translation of the old fluid switch, and
// a refusal. As with the binary record, a refused set of settings must leave the type at its
// former values.
TEST(ParticleSystemTextTest, SettingsRoundTripAndTheOldFluidKeys) {
    ParticleSystemType a;
    a.Name = "text";
    a.LifeMin = 200;
    a.EmitterType_ = 13;
    a.ImpactVeloScaleMin = 1.0f;
    a.PXTType = 3;
    a.TextureStage = 3;
    Settings s;
    a.WriteSettings(s);
    ParticleSystemType b;
    ASSERT_TRUE(b.ReadSettings(s));
    EXPECT_EQ(b.Name, "text");
    EXPECT_EQ(b.LifeMin, 200);
    EXPECT_EQ(b.EmitterType_, 13);
    EXPECT_EQ(b.PXTType, 3);
    EXPECT_EQ(b.TextureStage, 3);
    // Set through the velocity scale here, not the restitution as in the binary test, so either
    // field is enough to switch impacts on. ReadSettings has to recompute the flag itself.
    EXPECT_TRUE(b.isImpactEnabled());
    Settings fluid;
    // The old switch wins over the newer key beside it: the kind becomes 1 although PXTType says
    // 3, and the damping given with it is replaced by 0.
    fluid.set("UsePhysXFluids", 1);
    fluid.set("PXTType", 3);
    fluid.set("PXTDamping", 0.7f);
    ParticleSystemType c;
    ASSERT_TRUE(c.ReadSettings(fluid));
    EXPECT_EQ(c.PXTType, 1);
    EXPECT_EQ(c.PXTDamping, 0.0f);
    Settings badStage;
    badStage.set("TextureStage", 9);
    // The name is valid by itself and is there to reveal a partial read: it must not reach the
    // type when the stage next to it is refused.
    badStage.set("Name", "changed");
    LogCapture log;
    ParticleSystemType d;
    EXPECT_FALSE(d.ReadSettings(badStage));
    EXPECT_EQ(d.Name, "NewParticleSystem");
    EXPECT_EQ(d.TextureStage, 1);
}

// Shared setup for tests that run a system. A test takes the type from quiet(), changes the fields
// it is about, wraps it with make() and drives it with step(). The instance keeps using the same
// type object, so some tests edit the type between steps and see the change at the next one.
class ParticleSystemInstanceTest : public ParticleFixture {
protected:
    ref_ptr<ParticleSystemType> quiet() {
        ref_ptr<ParticleSystemType> t(new ParticleSystemType());
        // Still particles that live long: only emission is looked at.
        for (int32_t c :
             {ParticleSystemType::DirectionSpeedCurve, ParticleSystemType::UpSpeedCurve, ParticleSystemType::WindCurve,
              ParticleSystemType::NoiseAmplitudeCurve, ParticleSystemType::VortexCurve}) {
            // With these five at 0 nothing moves a particle except its spawn velocity, so
            // positions can be worked out by hand. A test that needs motion sets the curve it
            // wants again afterwards.
            t->curve(c).setRange(0.0f, 0.0f);
        }
        // Times are in milliseconds. 100 seconds is far longer than any test here runs, so a count
        // changes by births alone unless the test shortens the life.
        t->LifeMin = t->LifeMax = 100000;
        return t;
    }
    ref_ptr<ParticleSystemInstance> make(const ref_ptr<ParticleSystemType>& t, const matrix_t& pose = matrix_t()) {
        return ref_ptr<ParticleSystemInstance>(new ParticleSystemInstance(t, nullptr, pose));
    }
    // One frame in two halves: the instance emits, then the engine moves and ages the particles.
    // In this order a newborn is already moved by the step that made it, which is why tests expect
    // 0.2 after the first 100 ms at speed 2.
    void step(const ref_ptr<ParticleSystemInstance>& s, float dt) {
        s->frameMove(dt, true, true, true);
        engine_->frameMoveLegacyParticles(dt);
    }
};

// Ten per second over 100 ms owe exactly one particle a step. At half intensity each step owes
// 0.5, and the fraction is carried over: 0.5, 1.0, 1.5, 2.0 give the counts 0, 1, 1, 2. Dropping
// the fraction would leave the second system empty for good.
TEST_F(ParticleSystemInstanceTest, RateAndIntensity) {
    ref_ptr<ParticleSystemType> t = quiet();
    t->curve(ParticleSystemType::RateCurve).setRange(10.0f, 10.0f);
    ref_ptr<ParticleSystemInstance> s = make(t);
    for (int i = 1; i <= 4; ++i) {
        step(s, 100.0f);
        EXPECT_EQ(s->getActiveParticleCount(), i);
    }
    ref_ptr<ParticleSystemInstance> half = make(t);
    half->setIntensityFactor(0.5f);
    const int expected[] = {0, 1, 1, 2};
    for (int want : expected) {
        step(half, 100.0f);
        EXPECT_EQ(half->getActiveParticleCount(), want);
    }
}

// The engine's vector stream also sets the spread of shots: emitters and their random noise never draw it.
TEST_F(ParticleSystemInstanceTest, EmissionAndRandomNoiseLeaveTheEnginesVectorStreamAlone) {
    for (const int32_t shape : {ParticleSystemType::ET_POINT, ParticleSystemType::ET_SPHERE}) {
        SCOPED_TRACE(shape);
        ref_ptr<ParticleSystemType> t = quiet();
        t->EmitterType_ = static_cast<ParticleSystemType::EmitterType>(shape);
        t->EmitterDimensions = Point3D(2, 2, 2);
        // Random noise needs both an amplitude and a scale to do anything, so both curves are
        // raised from what quiet() and the defaults give. Otherwise the test could pass without
        // noise being drawn.
        t->NoiseType = ParticleSystemEngine::NOISE_RANDOM;
        t->curve(ParticleSystemType::NoiseAmplitudeCurve).setRange(1.0f, 1.0f);
        t->curve(ParticleSystemType::NoiseScaleCurve).setRange(1.0f, 1.0f);
        t->curve(ParticleSystemType::RateCurve).setRange(50.0f, 50.0f);
        ref_ptr<ParticleSystemInstance> s = make(t);
        // Set after the instance is made, so only the emission and movement of the three steps
        // below are measured.
        ParticleSystemEngineTestAccess::seed() = 5u;
        for (int i = 0; i < 3; ++i) step(s, 100.0f);
        ASSERT_GT(s->getActiveParticleCount(), 0) << "particles were born and moved";
        EXPECT_EQ(ParticleSystemEngineTestAccess::seed(), 5u);
    }
}

// From version 14 on a record sets up its physics. Rigid-body particles ride their bodies, which the physics step
// makes and releases; a fluid that cannot be made leaves its particles to the curves and keeps its kind.
TEST_F(ParticleSystemInstanceTest, PhysicsParticlesRideTheBodiesThePhysicsStepMakesAndReleases) {
    // Declared before the types and instances, and so destroyed after them: their bodies need the
    // physics engine for as long as they exist.
    PhysicEngine physics;
    ASSERT_TRUE(physics.createScene("", ""));
    ParticleSystemType v13, v14;
    // The two records differ in version and in the stage field that comes with it. The kind is 3
    // in both, so the presence of rigid bodies in one and not the other is due to the version
    // alone.
    ASSERT_TRUE(readRecord(v13, oldRecord(13, 0, 2, 1, 3)));
    EXPECT_EQ(v13.PXTType, 3);
    EXPECT_FALSE(v13.getRigidBodies()) << "version 13 stores the physics fields only";
    ASSERT_TRUE(readRecord(v14, oldRecord(14, 0, 2, 1, 3)));
    EXPECT_TRUE(v14.getRigidBodies());
    EXPECT_EQ(v14.clone()->getRigidBodies(), v14.getRigidBodies()) << "clones share the bodies";

    // Switching fluids off forces the failure. The running kind then falls back to 0, but PXTType
    // keeps the 2, so that saving the type does not lose what was asked for.
    physics.setFluidsEnabled(false);
    ParticleSystemType fluid;
    fluid.PXTType = 2;
    fluid.initPhysics();
    EXPECT_FALSE(fluid.getFluid());
    EXPECT_EQ(fluid.getPhysicsKind(), 0);
    EXPECT_EQ(fluid.PXTType, 2) << "written back, the type still asks for a fluid";

    ref_ptr<ParticleSystemType> t = quiet();
    t->PXTType = 3;
    t->PXTParticleSize = 0.2f;
    t->initPhysics();
    RigidBodyParticleSystem* bodies = t->getRigidBodies();
    ASSERT_NE(bodies, nullptr);
    engine_->getParticleLoader()->registerExternalParticleSystemType(t);  // as a loaded file's types are
    t->curve(ParticleSystemType::RateCurve).setRange(10.0f, 10.0f);
    t->curve(ParticleSystemType::UpSpeedCurve).setRange(2.0f, 2.0f);
    // Ten per second for an emitting period of 100 ms without a loop gives exactly one particle,
    // which makes its slot unambiguous. Its life of 350 ms ends during the fourth step.
    t->LifeMin = t->LifeMax = 350;
    t->InstanceLife = 100;
    t->Loop = false;
    ref_ptr<ParticleSystemInstance> s = make(t);
    step(s, 100.0f);
    ASSERT_EQ(s->getActiveParticleCount(), 1);
    // Starting at -1 lets the check below catch both a callback that did not run and a particle
    // that got no slot.
    int32_t slot = -1;
    Point3D velocity;
    engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) {
        // For a rigid-body particle this field holds the index of its body's slot, the only link
        // between the two.
        slot = p.kind;
        velocity = p.velocity;
    });
    ASSERT_GE(slot, 0);
    EXPECT_FLOAT_EQ(velocity.y, 2.0f) << "the curves give the body its start";
    EXPECT_EQ(bodies->getSlotActor(static_cast<uint32_t>(slot)), nullptr) << "the body waits for the physics step";
    // The body is created here and not at birth, so a slot may be taken while its actor is still
    // null. Code that looks up the actor has to allow for that.
    engine_->FrameMovePhysic(100.0f);
    PhysicActor* body = bodies->getSlotActor(static_cast<uint32_t>(slot));
    ASSERT_NE(body, nullptr);
    // Puts the body where the upward curve could not have carried the particle, so finding the
    // particle there proves that it follows its body and not the curves.
    static_cast<physx::PxRigidDynamic*>(body->getActor())->setGlobalPose(physx::PxTransform(physx::PxVec3(4, 5, 6)));
    // A step of no duration hands the new pose on without letting the body travel, so the exact
    // coordinates can be compared. The particle itself picks the pose up in the following step().
    engine_->FrameMovePhysic(0.0f);
    step(s, 100.0f);
    Point3D at;
    engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) { at = p.position; });
    EXPECT_FLOAT_EQ(at.x, 4.0f);
    EXPECT_FLOAT_EQ(at.y, 5.0f);
    EXPECT_FLOAT_EQ(at.z, 6.0f);
    // Two steps have passed already, so these bring the age past the 350 ms. The particle is gone
    // at once, but its body stays until the next physics step, which is why that is called before
    // the slot is checked.
    for (int i = 0; i < 3; ++i) step(s, 100.0f);
    EXPECT_EQ(s->getActiveParticleCount(), 0);
    engine_->FrameMovePhysic(0.0f);
    EXPECT_EQ(bodies->getSlotActor(static_cast<uint32_t>(slot)), nullptr) << "the ended particle's body is gone";
}

// A system with a lookup value above 0 lists each particle for shots to find from its birth to its end; others never.
TEST_F(ParticleSystemInstanceTest, ParticlesAreListedForLookupFromBirthToEndOnlyWhenTheSystemAsks) {
    // Both rounds run the same system and differ only in the lookup value. The list belongs to the
    // engine and is shared by the rounds, so the check that it is empty at the start also proves
    // the first round left nothing behind.
    for (const float lookup : {1.0f, 0.0f}) {
        SCOPED_TRACE(lookup);
        ref_ptr<ParticleSystemType> t = quiet();
        t->CollisionParticles = lookup;
        t->LifeMin = t->LifeMax = 350;
        t->curve(ParticleSystemType::RateCurve).setRange(10.0f, 10.0f);
        t->InstanceLife = 100;
        t->Loop = false;
        ParticleLookupManager* listed = engine_->getLookupManager();
        ASSERT_EQ(listed->size(0), 0u);
        ref_ptr<ParticleSystemInstance> s = make(t);
        step(s, 100.0f);
        ASSERT_EQ(s->getActiveParticleCount(), 1);
        Particle* born = nullptr;
        engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) { born = &p; });
        unsigned count = 0;
        // The segment starts one unit before the particle and is two long, so it passes through
        // the particle at its middle. The result is compared by address, because the list must
        // hold the particle itself and not merely something at its place.
        Particle** found = listed->querySegment(0, born->position - Point3D(1, 0, 0), Point3D(2, 0, 0), 0.1f, count);
        if (lookup > 0.0f) {
            ASSERT_EQ(count, 1u);
            EXPECT_EQ(found[0], born);
        } else {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(listed->size(0), 0u);
        }
        // With the first step this makes 500 ms, past the life of 350. The pointer taken above
        // must not be used after this.
        for (int i = 0; i < 4; ++i) step(s, 100.0f);
        EXPECT_EQ(s->getActiveParticleCount(), 0);
        EXPECT_EQ(listed->size(0), 0u) << "an ended particle leaves the list";
    }
}

// The step owes 10 particles with room for 5. The other 5 are dropped and the accumulator goes to
// 0. If they were kept, the debt would grow while the system is full and burst out as soon as a
// particle died.
TEST_F(ParticleSystemInstanceTest, CapacityStopsEmissionAndClearsTheBacklog) {
    ref_ptr<ParticleSystemType> t = quiet();
    t->NumParticles = 5;
    t->curve(ParticleSystemType::RateCurve).setRange(100.0f, 100.0f);
    ref_ptr<ParticleSystemInstance> s = make(t);
    step(s, 100.0f);
    EXPECT_EQ(s->getActiveParticleCount(), 5);
    EXPECT_EQ(s->getUpdater()->getAccumulator(), 0.0f);
    step(s, 100.0f);
    EXPECT_EQ(s->getActiveParticleCount(), 5);
}

TEST_F(ParticleSystemInstanceTest, ATrailJumpOfThreeAndAHalfPlacesThree) {
    ref_ptr<ParticleSystemType> t = quiet();
    t->EmitterType_ = ParticleSystemType::ET_TRAIL;
    t->EmitterDimensions = Point3D(1, 0, 0);
    ref_ptr<ParticleSystemInstance> s = make(t);
    s->setPosition(Point3D(10, 0, 0));
    step(s, 16.0f);  // the first point is the emitter itself
    // The first step already places a particle at the emitter, so the jump is judged by the
    // difference. With a spacing of 1, a move from 10 to 13.5 has room for three whole intervals.
    const int before = s->getActiveParticleCount();
    s->setPosition(Point3D(13.5f, 0, 0));
    step(s, 16.0f);
    EXPECT_EQ(s->getActiveParticleCount() - before, 3);
    EXPECT_FLOAT_EQ(s->getUpdater()->getLastTrailPoint().x, 15.5f);
}

TEST_F(ParticleSystemInstanceTest, AnImpactReflectsWithItsRestitution) {
    ref_ptr<ParticleSystemType> t = quiet();
    t->ImpactVeloScaleMin = t->ImpactVeloScaleMax = 1.0f;
    t->ImpactRestitutionMin = t->ImpactRestitutionMax = 0.5f;
    // The flag for impacts is stored, not worked out on use, so fields set by hand take effect
    // only after this call.
    t->recomputeImpactEnabled();
    ref_ptr<ParticleSystemInstance> s = make(t);
    s->setImpactData(Point3D(0, -10, 0), Point3D(0, 1, 0));
    s->setEmitterVelocity(Point3D(1, 0, 0));
    // Were the NaN stored, it would pass into the velocity of the particles and from there into
    // their positions; the earlier value of 1 has to stay.
    s->setEmitterVelocity(Point3D(NAN, 0, 0));  // ignored
    ASSERT_EQ(s->triggerBurst(1), 1);
    std::vector<Particle*> ps;
    engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) { ps.push_back(&p); });
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_NEAR(ps[0]->velocity.x, 1.0f, 1e-5f);
    // The incoming (0, -10, 0) mirrored at the upward normal is (0, 10, 0), and restitution 0.5
    // makes that 5. The emitter's own velocity is added after that, which gives (1, 5, 0). No step
    // is run, so this is the velocity at birth.
    EXPECT_NEAR(ps[0]->velocity.y, 5.0f, 1e-5f);
    EXPECT_NEAR(ps[0]->velocity.z, 0.0f, 1e-5f);
}

// A terrain whose ground everywhere is the one material the test gives.
class OneMaterialTerrain : public AbstractTerrain {
public:
    // The current terrain is a single shared pointer that the constructor claims and the
    // destructor clears. Two of these must not overlap: the one that dies first would clear the
    // pointer while the other is still in use.
    OneMaterialTerrain() { current_terrain_ = this; }
    ~OneMaterialTerrain() override { current_terrain_ = nullptr; }
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    ENTITY_TYPE_OPERATIONS(OneMaterialTerrain)
    void Init(const char*) override {}
    void Render() override {}
    ref_ptr<TerrainRenderMaterial> getRenderMaterialAt(const Point3D&) override { return material_; }
    // Reports the same height for any place and returns true, so callers take the ground as
    // present. Tests write height_ directly.
    bool getHeight(float, float, float& height) const override {
        height = height_;
        return true;
    }
    ref_ptr<TerrainRenderMaterial> material_;
    float height_ = 0.0f;
};

// With TerrainColor a new particle is the ground's particle colour, tinted as the material is drawn, times colour
// key 1; its colour then stays and only its alpha follows the curve.
TEST_F(ParticleSystemInstanceTest, TerrainColouredParticlesTakeTheGroundUnderTheEmitter) {
    // The material cache outlives a test, so it is emptied before and after to keep materials from
    // crossing between tests.
    TerrainMaterialManager::clearMaterialCache();
    ref_ptr<OneMaterialTerrain> terrain(new OneMaterialTerrain());
    ref_ptr<TerrainMaterialConfig> config(new TerrainMaterialConfig(3, "gravel"));
    config->setParticelColor(Point3D(0.5f, 0.4f, 0.2f));
    terrain->material_ = new TerrainRenderMaterial(config);
    // The ground colour is worked out per channel: (0.5, 0.4, 0.2) times (1, 0.5, 1) times 2 gives
    // (1, 0.4, 0.4). Colour key 1, (1, 0.5, 1), then makes the particle (1, 0.2, 0.4).
    terrain->material_->setMultColor(1.0f, 0.5f, 1.0f);
    terrain->material_->setColorMult1(2.0f);
    ref_ptr<ParticleSystemType> t = quiet();
    t->TerrainColor = true;
    t->Color1[0] = 1.0f, t->Color1[1] = 0.5f, t->Color1[2] = 1.0f;
    t->curve(ParticleSystemType::RateCurve).setRange(10.0f, 10.0f);
    ref_ptr<ParticleSystemInstance> s = make(t);
    step(s, 100.0f);
    // The second step makes one particle older than the other. Both must show the same colour, so
    // a blend towards the later colour keys would be noticed.
    step(s, 100.0f);
    const Point3D ground = s->getUpdater()->getTerrainColour();
    EXPECT_FLOAT_EQ(ground.x, 1.0f);
    EXPECT_FLOAT_EQ(ground.y, 0.4f);
    EXPECT_FLOAT_EQ(ground.z, 0.4f);
    int seen = 0;
    engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) {
        EXPECT_FLOAT_EQ(p.color[0], 1.0f);
        EXPECT_FLOAT_EQ(p.color[1], 0.2f);
        EXPECT_FLOAT_EQ(p.color[2], 0.4f);
        ++seen;
    });
    EXPECT_EQ(seen, 2);
    // The instance goes before the terrain it samples, and the cache is cleared last, when the
    // terrain has let go of its material.
    s = nullptr;
    terrain = nullptr;
    TerrainMaterialManager::clearMaterialCache();
}

// Each particle of a line sequence of capacity 4 starts one quarter further along the line, and after the end
// the sequence starts again. Every particle lives through one more step, so one is born each step.
TEST_F(ParticleSystemInstanceTest, ALineSequenceOfFourWalksTheLineInQuartersThenStartsAgain) {
    ref_ptr<ParticleSystemType> t = quiet();
    t->EmitterType_ = ParticleSystemType::ET_LINE_SEQUENCE;
    t->EmitterDimensions = Point3D(4, 0, 0);
    t->NumParticles = 4;
    // With steps of 100 ms a life of 150 spans one further step, so no more than two particles
    // exist at a time. That stays below the capacity of 4, which would otherwise hold back
    // emission and upset the sequence.
    t->LifeMin = t->LifeMax = 150;
    t->curve(ParticleSystemType::RateCurve).setRange(10.0f, 10.0f);
    ref_ptr<ParticleSystemInstance> s = make(t);
    // The line is 4 long and the capacity 4, so the particles are 1 apart. The far end counts as a
    // place too: five positions, 0 to 4, come before the return to 0.
    for (const float want : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 0.0f, 1.0f}) {
        step(s, 100.0f);
        float newest = -1.0f, youngest = 1e9f;
        engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) {
            // The older particle is still alive when the new one appears, so the newest is picked
            // by its age and not by the order in which the engine visits them.
            if (p.age < youngest) youngest = p.age, newest = p.position.x;
        });
        EXPECT_FLOAT_EQ(newest, want);
    }
}

// With the moving curves at 0 a world-space particle flies straight at its spawn velocity; one that would sink
// into the ground rides 0.6 of its size above it.
TEST_F(ParticleSystemInstanceTest, StillCurvesFlyStraightAndTheGroundHoldsParticlesUp) {
    struct Case {
        bool above;
        float velocity_y;
    };
    for (const Case c : {Case{false, 0.0f}, Case{false, -1.0f}, Case{true, -1.0f}}) {
        SCOPED_TRACE(c.above);
        // Made anew inside the loop so that the former terrain is destroyed before the next one
        // claims the shared pointer.
        ref_ptr<OneMaterialTerrain> terrain(new OneMaterialTerrain());
        terrain->height_ = -0.5f;
        ref_ptr<ParticleSystemType> t = quiet();
        t->AlwaysAboveTerrain = c.above;
        t->curve(ParticleSystemType::SizeCurve).setRange(2.0f, 2.0f);
        t->curve(ParticleSystemType::RateCurve).setRange(10.0f, 10.0f);
        // Emission ends after the first 100 ms, so a single particle is left and the position read
        // in the loop belongs to it throughout.
        t->InstanceLife = 100;
        t->Loop = false;
        ref_ptr<ParticleSystemInstance> s = make(t);
        s->setEmitterVelocity(Point3D(2.0f, c.velocity_y, 0.0f));
        for (int i = 1; i <= 4; ++i) {
            step(s, 100.0f);
            Point3D at;
            engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) { at = p.position; });
            EXPECT_NEAR(at.x, 0.2f * static_cast<float>(i), 1e-5f) << i;
            const float free = c.velocity_y * 0.1f * static_cast<float>(i);
            // Free flight at -1 reaches -0.4 after four steps. With the ground at -0.5 and size 2,
            // the lowest allowed height is -0.5 + 0.6 * 2 = 0.7, so the held particle sits at 0.7
            // from the first step on, while x goes on undisturbed.
            EXPECT_NEAR(at.y, c.above ? std::max(free, -0.5f + 1.2f) : free, 1e-5f) << i;
            EXPECT_EQ(at.z, 0.0f) << i;
        }
    }
}

TEST_F(ParticleSystemInstanceTest, ColourKeysAndTheGuardedSecondBlend) {
    ref_ptr<ParticleSystemType> t = quiet();
    t->Color2Time = 300;
    // The colour depends only on the age and the life passed in, so the updater is asked directly
    // and no instance or particle is needed.
    ParticleSystemUpdater u(t);
    // The colour is sampled at the key and just before it: the two blends must meet there, or
    // particles would visibly jump in colour at 300 ms.
    const Point3D atKey = u.getColor(300.0f, 1000.0f);
    const Point3D justBefore = u.getColor(299.999f, 1000.0f);
    EXPECT_NEAR(atKey.x, justBefore.x, 1e-3f);
    EXPECT_NEAR(atKey.y, justBefore.y, 1e-3f);
    // A life that ends at the second key would divide by zero: it keeps key 2.
    for (float life : {300.0f, 200.0f}) {
        const Point3D c = u.getColor(350.0f, life);
        EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z)) << life;
        EXPECT_FLOAT_EQ(c.y, 1.0f) << life;
    }
}

TEST_F(ParticleSystemInstanceTest, CellsRunFromStartOverTheLife) {
    ref_ptr<ParticleSystemType> t = quiet();
    t->TextureAnimationColStart = 2;
    t->TextureAnimationColEnd = 5;
    t->TextureAnimationType = 1;
    t->LifeMin = t->LifeMax = 1000;
    ref_ptr<ParticleSystemInstance> s = make(t);
    ASSERT_EQ(s->triggerBurst(1), 1);
    std::vector<int32_t> cells;
    // Ages from 100 to 900 ms are sampled. The three cells share 1000 ms, about 333 each: at 100
    // ms 2 + 3 * 0.1 gives cell 2, at 900 ms 2 + 3 * 0.9 gives cell 4. The end column 5 is
    // exclusive and is not shown.
    for (int i = 0; i < 9; ++i) {
        s->frameMove(100.0f, false, true, true);
        engine_->frameMoveLegacyParticles(100.0f);
        engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) {
            if (cells.empty() || cells.back() != p.frame) cells.push_back(p.frame);
        });
    }
    EXPECT_EQ(cells, (std::vector<int32_t>{2, 3, 4}));
}

TEST_F(ParticleSystemInstanceTest, BoltsBelowOneSegmentEmitNothingAndEndTheFrame) {
    ref_ptr<ParticleSystemType> t = quiet();
    t->EmitterType_ = ParticleSystemType::ET_LIGHTNING;
    // The second dimension is the number of segments in a bolt. At 0.5 a bolt would add no
    // particle, so a loop that emits bolts until the debt is paid would not finish; the frame has
    // to end with nothing emitted.
    t->EmitterDimensions = Point3D(4, 0.5f, 0.1f);
    t->curve(ParticleSystemType::RateCurve).setRange(100.0f, 100.0f);
    ref_ptr<ParticleSystemInstance> s = make(t);
    step(s, 100.0f);
    EXPECT_EQ(s->getActiveParticleCount(), 0);
    t->EmitterDimensions = Point3D(4, 4, 0.0f);
    t->EmitterType_ = ParticleSystemType::ET_LIGHTNING_TARGET;
    // Only whole bolts are emitted, so 2 of the 10 stay without particles. The 10 owed by the
    // frame before have not been carried over, or there would be more than two bolts.
    step(s, 100.0f);  // 10 owed: two bolts of four
    EXPECT_EQ(s->getActiveParticleCount(), 8);
}

// Stretched quads run along the particle's axis; one that stands still keeps the axis it was born with.
TEST_F(ParticleSystemInstanceTest, AStillStretchedParticleKeepsItsAxisAndAMovingOneTakesItsFlight) {
    struct Case {
        float upSpeed;
        Point3D axis;
    };
    for (const Case& c : {Case{0.0f, Point3D(0, 1, 0)}, Case{-2.0f, Point3D(0, -1, 0)}}) {
        SCOPED_TRACE(c.upSpeed);
        ref_ptr<ParticleSystemType> t = quiet();
        t->EmitterType_ = ParticleSystemType::ET_LIGHTNING_TARGET;
        t->EmitterDimensions = Point3D(4, 4, 0.0f);  // one bolt of four segments up the emitter's axis
        t->Orientation = AbstractParticleUpdaterOld::ORIENT_STRETCHED;
        // Forty per second over 100 ms is four, exactly one bolt of four segments.
        t->curve(ParticleSystemType::RateCurve).setRange(40.0f, 40.0f);
        t->curve(ParticleSystemType::UpSpeedCurve).setRange(c.upSpeed, c.upSpeed);
        ref_ptr<ParticleSystemInstance> s = make(t);
        step(s, 100.0f);
        // With the rate at 0 the second step only moves the four particles, so the loop below does
        // not meet newborns that have yet to take their axis from their flight.
        t->curve(ParticleSystemType::RateCurve).setRange(0.0f, 0.0f);
        step(s, 100.0f);
        ASSERT_EQ(s->getActiveParticleCount(), 4);
        engine_->forEachParticleOf(s->getUpdater(), [&](const Particle& p) {
            EXPECT_NEAR(p.direction.x, c.axis.x, 1e-5f);
            EXPECT_NEAR(p.direction.y, c.axis.y, 1e-5f);
            EXPECT_NEAR(p.direction.z, c.axis.z, 1e-5f);
        });
    }
}

// A system's sound is registered with the particle sound manager at the emitter, in the type's mode, and freed
// there once the system's updater goes; a type without an event registers nothing.
TEST_F(ParticleSystemInstanceTest, TheSoundIsRegisteredWithTheManagerAndFreedWithTheUpdater) {
    sound::ParticleInstanceSoundManager manager;
    // A group alone does not make a sound. The id stays at -1 and the manager is not touched.
    ref_ptr<ParticleSystemType> noEvent = quiet();
    noEvent->SoundGroup = "g";
    ref_ptr<ParticleSystemInstance> silent = make(noEvent);
    silent->getUpdater()->registerSound(&manager);
    EXPECT_EQ(silent->getUpdater()->getSoundId(), -1);
    EXPECT_EQ(manager.getSoundCount(), 0u);

    ref_ptr<ParticleSystemType> t = quiet();
    t->SoundGroup = "g";
    t->SoundEvent = "e";
    t->SoundMode_ = ParticleSystemType::SOUND_PER_LOOP;
    // The type is filled by hand, so the sound definition that is otherwise built while reading a
    // record has to be built here; the manager's entry is later checked for its event name.
    t->initSoundV10();  // as the record's reader does
    matrix_t pose;
    pose.identity();
    pose.setTrans(Point3D(3, 4, 5));
    ref_ptr<ParticleSystemInstance> s = make(t, pose);
    s->getUpdater()->registerSound(&manager);
    const int id = s->getUpdater()->getSoundId();
    ASSERT_GE(id, 0);
    ASSERT_EQ(manager.getSoundCount(), 1u);
    const sound::ParticleInstanceSoundINFO* info = manager.getSound(id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->play_mode, ParticleSystemType::SOUND_PER_LOOP);
    EXPECT_EQ(info->position.x, 3.0f);
    EXPECT_EQ(info->definition.event_name_, "e");
    manager.update();  // active from its first sound on
    s->frameMove(16.0f, true, true, true);
    EXPECT_EQ(s->getUpdater()->getSoundStarts(), 1);
    // Releasing the instance does not end its updater, which the engine still holds. The next
    // engine step drops it because it has no particles, and the manager's deferred work then has
    // to run before the count falls to 0.
    s = nullptr;
    engine_->frameMoveLegacyParticles(16.0f);  // the updater without particles goes
    manager.executeDeferredSounds();
    EXPECT_EQ(manager.getSoundCount(), 0u);
}

TEST_F(ParticleSystemInstanceTest, SoundModes) {
    ref_ptr<ParticleSystemType> once = quiet();
    once->SoundGroup = "g";
    once->SoundEvent = "e";
    once->SoundMode_ = ParticleSystemType::SOUND_PER_LOOP;
    ref_ptr<ParticleSystemInstance> a = make(once);
    a->frameMove(16.0f, true, true, true);
    a->frameMove(16.0f, true, true, true);
    EXPECT_EQ(a->getUpdater()->getSoundStarts(), 1);
    EXPECT_EQ(a->getUpdater()->getSoundMoves(), 0);  // never moved
    // A sound per loop starts once and is not repeated in the second frame. A new loop, with the
    // playing flag cleared, allows one more start, so the count goes from 1 to 2.
    a->resetLoop();
    a->setSoundPlaying(false);
    a->frameMove(16.0f, true, true, true);
    EXPECT_EQ(a->getUpdater()->getSoundStarts(), 2);

    ref_ptr<ParticleSystemType> whileEmitting = quiet();
    whileEmitting->SoundGroup = "g";
    whileEmitting->SoundEvent = "e";
    whileEmitting->SoundMode_ = ParticleSystemType::SOUND_FOLLOW_WHILE_EMITTING;
    // The frames add up to 50, 90 and 130 ms against an emitting period of 100. The sound
    // therefore plays through the first two and is stopped exactly once, in the third.
    whileEmitting->InstanceLife = 100;
    whileEmitting->LoopDelay = 1000;
    whileEmitting->Loop = false;
    ref_ptr<ParticleSystemInstance> b = make(whileEmitting);
    b->frameMove(50.0f, true, true, true);
    EXPECT_TRUE(b->isSoundPlaying());
    b->frameMove(40.0f, true, true, true);
    EXPECT_EQ(b->getUpdater()->getSoundStops(), 0);
    b->frameMove(40.0f, true, true, true);  // leaves its emitting period
    EXPECT_EQ(b->getUpdater()->getSoundStops(), 1);
    EXPECT_FALSE(b->isSoundPlaying());

    ref_ptr<ParticleSystemType> noEvent = quiet();
    noEvent->SoundGroup = "g";
    noEvent->SoundMode_ = ParticleSystemType::SOUND_FOLLOW;
    ref_ptr<ParticleSystemInstance> c = make(noEvent);
    c->frameMove(16.0f, true, true, true);
    EXPECT_EQ(c->getUpdater()->getSoundStarts(), 0);
}

TEST_F(ParticleSystemInstanceTest, AMovingSoundHoldsFiveHundredMillisecondsAfterItStops) {
    ref_ptr<ParticleSystemType> t = quiet();
    t->SoundGroup = "g";
    t->SoundEvent = "e";
    t->SoundMode_ = ParticleSystemType::SOUND_FOLLOW;
    t->SoundOnlyWhenMoving = true;
    t->SoundHoldTime = 500.0f;
    t->SoundMoveThreshold = 0.5f;
    ref_ptr<ParticleSystemInstance> s = make(t);
    // Moves a unit each frame against a threshold of 0.5, so the hold time is filled up again
    // every time and the sound is running when the emitter comes to rest.
    for (int i = 0; i < 5; ++i) {
        s->setPosition(Point3D(1.0f + static_cast<float>(i), 1, 1));
        s->frameMove(100.0f, true, true, true);
    }
    EXPECT_TRUE(s->isSoundPlaying());
    int framesPlaying = 0;
    for (int i = 0; i < 10; ++i) {
        s->frameMove(100.0f, true, true, true);
        if (s->isSoundPlaying()) ++framesPlaying;
    }
    // The hold starts at 500 ms with the last move and runs out four frames of 100 ms later.
    EXPECT_EQ(framesPlaying, 3);
    EXPECT_FALSE(s->isSoundPlaying());
}

TEST_F(ParticleSystemInstanceTest, KindNineteenDrivesADynamicLight) {
    // Declared first so that it outlives the instances whose lights belong to it.
    LightScene scene;
    ref_ptr<ParticleSystemType> t = quiet();
    t->EmitterType_ = ParticleSystemType::ET_LIGHT;
    t->curve(ParticleSystemType::RateCurve).setRange(7.0f, 7.0f);
    ref_ptr<ParticleSystemInstance> s = make(t);
    s->frameMove(16.0f, true, true, true);
    ASSERT_TRUE(s->getLight());
    EXPECT_TRUE(s->getLight()->isDynamic());
    EXPECT_EQ(s->getActiveParticleCount(), 0);
    ref_ptr<ParticleSystemType> none = quiet();
    none->EmitterType_ = ParticleSystemType::ET_LIGHT;
    // A light type the system does not know yields no light at all, so callers of getLight() must
    // expect a null result.
    none->LightType = 5;
    ref_ptr<ParticleSystemInstance> n = make(none);
    n->frameMove(16.0f, true, true, true);
    EXPECT_FALSE(n->getLight());
    s = ref_ptr<ParticleSystemInstance>();
}

TEST_F(ParticleSystemInstanceTest, SubEffectsThatNameEachOtherAreStopped) {
    // a.pfx's system spawns b.pfx, whose system spawns a.pfx.
    auto writeEffect = [&](const std::string& name, const std::string& sub) {
        ref_ptr<ParticleEffectType> e(new ParticleEffectType());
        ref_ptr<ParticleSystemType> s(new ParticleSystemType(e.get()));
        // Only the path is stored, so a can be written before the b it refers to exists. The link
        // is followed when the file is read.
        s->SubEffectName = sub;
        e->addParticleSystemType(s);
        return e->writeFile("media:/" + name + ".pfx");
    };
    ASSERT_TRUE(writeEffect("a", "media:/b.pfx"));
    ASSERT_TRUE(writeEffect("b", "media:/a.pfx"));
    ASSERT_TRUE(writeEffect("self", "media:/self.pfx"));
    ResourceEngine resources;
    // Sub-effects are found by path through the resource engine, which needs the particle loader
    // to handle them.
    resources.addLoader(engine_->getParticleLoader());
    LogCapture log;
    ParticleEffectType a;
    // The outer effect is read directly and not through the resource engine, so readFile itself
    // has to mark its path as being loaded. Otherwise b would load a second copy of a. The cycle
    // is cut at that one link; a and b stay usable.
    ASSERT_TRUE(a.readFile("media:/a.pfx"));
    // a loads b, whose sub-effect would be a again: that one is left out, logged.
    const ref_ptr<ParticleEffectType>& b = a.getParticleSystemTypes()[0]->getSubEffect();
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->getParticleSystemTypes()[0]->getSubEffect());
    EXPECT_TRUE(log.has({"sub-effect media:/a.pfx", "being loaded already"}));
    ParticleEffectType self;
    ASSERT_TRUE(self.readFile("media:/self.pfx"));
    EXPECT_FALSE(self.getParticleSystemTypes()[0]->getSubEffect());
}

}  // namespace

namespace {

class ParticleManagerWriteTest : public ParticleFixture {};

// Each reader takes a file up to 16 MiB; the same file padded one byte past that is refused with a logged error.
TEST_F(ParticleManagerWriteTest, FilesPastSixteenMebibytesAreRefusedAndLogged) {
    ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
    effect->addParticleSystemType(ref_ptr<ParticleSystemType>(new ParticleSystemType()));
    ASSERT_TRUE(effect->writeFile("media:/effect.pfx"));
    ASSERT_TRUE(ParticleSystemType().writeBinaryFile("media:/system.particles"));
    ASSERT_TRUE(ParticleSystemType().writeSettingsFile("media:/system.cfg"));
    struct Case {
        const char* file;
        std::function<bool(const std::string&)> read;
    };
    // Every call reads into a fresh temporary, so nothing from the successful read can influence
    // the refused one.
    const Case cases[] = {
        {"effect.pfx", [](const std::string& path) { return ParticleEffectType().readFile(path); }},
        {"system.particles", [](const std::string& path) { return ParticleSystemType().readBinaryFile(path); }},
        {"system.cfg", [](const std::string& path) { return ParticleSystemType().readSettingsFile(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string("media:/") + c.file;
        ASSERT_TRUE(c.read(path)) << "the file as written is read";
        std::string bytes;
        ASSERT_EQ(io_.readEntireFileBlocking(path, bytes), IOSTATUS_OK);
        // The padding suits the format, blank lines for text and NULs for binary, so that the size
        // is what causes the refusal and not a syntax error in the added bytes.
        const char pad = std::string(c.file).find(".cfg") != std::string::npos ? '\n' : '\0';
        // One byte over the limit, which checks the boundary itself: a comparison that is off by
        // one would still accept this file.
        bytes.resize(ParticleSystemType::kMaxFileBytes + 1u, pad);
        folder_.write(std::string("media/") + c.file, bytes);
        LogCapture log;
        EXPECT_FALSE(c.read(path));
        EXPECT_TRUE(log.has({"16 MiB"}));
    }
}

TEST_F(ParticleManagerWriteTest, WritesOnlyBelowTheMediaPrefix) {
    // The writer is handed the path without its prefix; relative paths land in the media folder here.
    io_.setFallbackMapping(IOInterfaceMappingDesc("", folder_ / "media/", plain_, '\\'));
    ParticleManager* manager = engine_->getParticleLoader();
    EXPECT_TRUE(manager->isExtensionSupported("pfx"));
    EXPECT_TRUE(manager->isExtensionSupported("particles"));
    // Extensions are compared with regard to case and as a whole: neither capitals nor a missing
    // last letter is accepted.
    EXPECT_FALSE(manager->isExtensionSupported("PFX"));
    EXPECT_FALSE(manager->isExtensionSupported("particle"));
    ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
    ref_ptr<ParticleSystemType> system(new ParticleSystemType());
    ASSERT_TRUE(manager->write(effect.get(), "media:/written.pfx", nullptr));
    EXPECT_TRUE(folder_.exists("media/written.pfx"));
    ASSERT_TRUE(manager->write(system.get(), "media:/alone.particles", nullptr));
    // The loader returns a general resource pointer. The cast is valid because the .particles
    // extension stands for a single system, where .pfx stands for an effect.
    ref_ptr<ParticleSystemType> back(
        static_cast<ParticleSystemType*>(manager->load("media:/alone.particles", nullptr)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Name, "NewParticleSystem");
    LogCapture log;
    // The cases are a misspelt prefix, no prefix, a second slash that makes the remainder
    // absolute, a step up at the start, steps up that leave the folder only after going down once,
    // and a drive letter. Looking only at the beginning of the path would miss the fifth.
    for (const char* bad : {"maxia:/written.pfx", "written.pfx", "media://etc/x.pfx", "media:/../x.pfx",
                            "media:/a/../../x.pfx", "media:/c:x.pfx"}) {
        EXPECT_FALSE(manager->write(effect.get(), bad, nullptr)) << bad;
    }
    EXPECT_FALSE(manager->write(system.get(), "media:/wrong.pfx", nullptr));  // a system is no effect
    // An unknown extension is refused in both directions. Loading gives null and logs the path, so
    // the caller has to test the result.
    EXPECT_FALSE(manager->write(effect.get(), "media:/x.efx", nullptr));
    EXPECT_EQ(manager->load("media:/x.efx", nullptr), nullptr);
    EXPECT_TRUE(log.has({"x.efx"}));
}

}  // namespace
