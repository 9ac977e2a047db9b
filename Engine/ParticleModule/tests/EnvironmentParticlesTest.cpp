// Environment particles: the three records and their versions, the effect's
// activation and fade, the container's intensity rules, the engine's
// per-viewport instances, and the six emitter shapes of the updater.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Graphics/environment/Environment.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/EnvironmentParticleSystemUpdater.h"
#include "ParticleModule/EnvironmentParticles.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleModule/VehicleWheelParticleEffect.h"
#include "ParticleTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

using SystemType = EnvironmentParticleSystemType;
using EffectType = EnvironmentParticleEffectType;
using ContainerType = EnvironmentParticleContainerType;

// A system record written field by field as the format lays it out (independent of the type's own writer).
void writeSystem(ByteWriter& w, int32_t version, int16_t row, int16_t first, int16_t last) {
    // Supplies nothing but the bytes of a default curve. The other values are literals, so a
    // change of the type's defaults cannot silently change them.
    const SystemType d;
    w.writeBufferValidate(SystemType::kRecordName, version);
    w.writeString("rain");
    w.writeString("");
    w.writePoint3D(Point3D(3, 4, 5));
    // Order is the format here: the reader takes the values by position, so swapping two list
    // entries yields a record that still parses but fills the wrong fields. The last integer, 4,
    // comes back as the emitter shape.
    for (float f : {10.0f, 1.0f, 2.0f, 0.5f}) w.writeFloat(f);
    for (int32_t i : {50, 100, 200, 1, 4}) w.writeInt(i);
    // The first two shorts are the columns and rows of the frame grid; the explicit casts give the
    // list one element type, which its deduction needs. Row, first and last are the parameters the
    // version one test varies.
    for (int16_t s : {int16_t(8), int16_t(8), int16_t(1), int16_t(1), row, first, last}) w.writeShort(s);
    w.writeBool(true);
    w.writeBool(false);
    for (int k = 0; k < 12; ++k) d.alpha_curve_.writeBinary(w);
    // Later versions append, so the tests are cumulative: version 1 ends after the curves, version
    // 2 adds the centre and the base velocity, version 3 the shader effect. Version 4 gets the
    // same body as 3 and differs in its header alone.
    if (version >= 2) {
        w.writePoint3D(Point3D(1, 2, 3));
        w.writePoint3D(Point3D(0, -9, 0));
    }
    if (version >= 3) w.writeShort(int16_t(3));
}

// Copies the written bytes out, so the result can be cut, stored in a case table or read after the
// writer is gone.
std::vector<uint8_t> bytesOf(const ByteWriter& w) {
    return std::vector<uint8_t>(w.getBuffer(), w.getBuffer() + w.getBufferSize());
}

template <class T>
bool readInto(T& t, const std::vector<uint8_t>& bytes) {
    // A temporary vector may be passed, because it lives until the full call expression ends and
    // the reader does not outlive this function. The result is the record's own verdict; t may be
    // partly filled when it is false.
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return t.readBinary(r);
}

// The updater, the effect instance and the particle base class keep their camera, viewport and
// frame time in statics, so the fixture sets known values before each test and clears most of them
// afterwards. Tests that need other values overwrite the statics before they birth particles.
class EnvironmentParticles : public ParticleFixture {
protected:
    void SetUp() override {
        ParticleFixture::SetUp();
        // A fixed random start makes the particle positions repeat from run to run, whatever test
        // ran before.
        EnvironmentParticleSystemUpdater::resetRandom();
        // One viewport is needed for shapes 1 to 3, which emit nothing when there are two.
        EnvironmentParticleSystemUpdater::setViewportCountOverride(1);
        EnvironmentCameraFrame frame;
        frame.fov = 60.0f;
        frame.aspect = 1.5f;
        frame.valid = true;
        EnvironmentParticleSystemUpdater::setCameraFrame(frame);
        EnvironmentParticleEffectInstance::cam_pos_ = Point3D();
        // Seconds and milliseconds are separate statics and must describe the same frame: 0.05 s
        // is 50 ms. The helper born() relies on the 0.05.
        AbstractParticleUpdaterOld::last_frame_time_seconds_ = 0.05f;
        AbstractParticleUpdaterOld::last_frame_time_millis_ = 50.0f;
    }
    void TearDown() override {
        // The override of -1 replaces the forced count, so a test that set two viewports does not
        // silence the screen shapes of a later one.
        EnvironmentParticleSystemUpdater::setViewportCountOverride(-1);
        EnvironmentParticleSystemUpdater::setCameraFrame(EnvironmentCameraFrame());
        AbstractParticleUpdaterOld::last_frame_time_seconds_ = 0.0f;
        AbstractParticleUpdaterOld::last_frame_time_millis_ = 0.0f;
        ParticleFixture::TearDown();
    }
    // Builds a system whose particles stay where a test puts them. The centre must be set to zero
    // because its default lies 800 units up, which would move the emitter away from the origin the
    // tests measure from.
    static ref_ptr<SystemType> systemOfShape(int32_t shape, Point3D extent = Point3D(1, 1, 1)) {
        ref_ptr<SystemType> t(new SystemType());
        t->emitter_shape_ = shape;
        t->extent_ = extent;
        t->center_ = Point3D(0, 0, 0);
        t->intensity_decay_ = 0.0f;
        // Bounds what born() can deliver: the largest request below is 400, well under this limit.
        t->max_particles_ = 1000;
        t->noise_strength_curve_ = FixedCurve(0.0f, 0.0f);  // no drift: the tests place the particles
        return t;
    }
    // Births n particles of the type and returns the instance holding them.
    ref_ptr<EnvironmentParticleSystemInstance> born(const ref_ptr<SystemType>& type, int n) {
        // The rate is per second and one frame lasts 0.05 s, so n / 0.05 yields n births in a
        // single frame: for n = 5 the rate is 100, and 100 * 0.05 = 5. This overwrites the rate
        // curve of the type passed in.
        type->emission_rate_curve_ = FixedCurve(static_cast<float>(n) / 0.05f, 0.0f);
        ref_ptr<EnvironmentParticleSystemInstance> s = type->createInstance();
        // The per-frame update runs before the emission, the same order the rate test uses for its
        // frames.
        s->getUpdater()->OnPerFrameUpdate();
        s->getUpdater()->EmitParticles(0);
        return s;
    }
    template <class Fn>
    void eachParticle(const ref_ptr<EnvironmentParticleSystemInstance>& s, Fn fn) {
        // Goes through the engine because the particles are looked up by updater; fn receives them
        // by reference and may move them.
        engine_->forEachParticleOf(s->getUpdater(), fn);
    }
};

// A version 1 record stores a frame row beside the frames. With 8 columns and row 2, frame 3
// becomes 2 * 8 + 3 = 19 and frame 5 becomes 21. The centre, base velocity and shader effect are
// absent from it and must keep the constructor's values.
TEST_F(EnvironmentParticles, AVersionOneSystemFoldsTheFrameRowIntoItsFramesAndKeepsTheLaterFieldsDefault) {
    ByteWriter w;
    w.enableEndianSwap(true);
    writeSystem(w, 1, 2, 3, 5);
    SystemType t;
    ASSERT_TRUE(readInto(t, bytesOf(w)));
    EXPECT_EQ(t.first_frame_, 19);
    EXPECT_EQ(t.last_frame_, 21);
    EXPECT_EQ(t.center_.y, 800.0f);
    EXPECT_TRUE(t.base_velocity_.isZero());
    EXPECT_EQ(t.shader_effect_, 0);
    EXPECT_EQ(t.emitter_shape_, 4);
    EXPECT_EQ(t.name_, "rain");

    ByteWriter w3;
    // This writer leaves byte swapping off while the first one turns it on, and both go through
    // the same readInto, so the test also covers both byte orders.
    writeSystem(w3, 3, 0, 1, 6);
    SystemType t3;
    ASSERT_TRUE(readInto(t3, bytesOf(w3)));
    EXPECT_EQ(t3.shader_effect_, 3);
    EXPECT_EQ(t3.base_velocity_.y, -9.0f);
}

// Every value set here differs from its default, so a field the writer or reader skips shows up.
// Two fields are deliberately outside the format: the velocity scale of 4 must come back as 0 and
// the alpha curve as the default one.
TEST_F(EnvironmentParticles, ARecordWrittenAndReadBackKeepsItsFieldsButNotTheUnstoredOnes) {
    ref_ptr<ContainerType> c(new ContainerType());
    ref_ptr<EffectType> e(new EffectType());
    e->name_ = "storm";
    e->activation_mode_ = EffectType::ACTIVE_OUTSIDE_BOX;
    e->initial_intensity_ = 0.75f;
    ref_ptr<SystemType> s = systemOfShape(4, Point3D(20, 15, 20));
    // Frames 9 and 12 must return unchanged: the row folding of version 1 must not be applied a
    // second time to a current record.
    s->first_frame_ = 9;
    s->last_frame_ = 12;
    s->spawn_effect_velocity_scale_ = 4.0f;
    s->intensity_alpha_curve_ = FixedCurve(0.5f, 0.5f);
    s->shader_effect_ = 2;
    e->addEnvironmentParticleSystemType(s);
    c->addEnvironmentParticleEffectType(e);
    ByteWriter w;
    w.enableEndianSwap(true);
    ASSERT_TRUE(c->writeBinary(w));
    ContainerType read;
    ASSERT_TRUE(readInto(read, bytesOf(w)));
    ASSERT_EQ(read.effect_types_.size(), 1u);
    const EffectType& re = *read.effect_types_[0];
    EXPECT_EQ(re.name_, "storm");
    EXPECT_EQ(re.activation_mode_, 2);
    EXPECT_EQ(re.initial_intensity_, 0.75f);
    ASSERT_EQ(re.system_types_.size(), 1u);
    const SystemType& rs = *re.system_types_[0];
    EXPECT_EQ(rs.first_frame_, 9);
    EXPECT_EQ(rs.last_frame_, 12);
    EXPECT_EQ(rs.extent_.y, 15.0f);
    EXPECT_EQ(rs.shader_effect_, 2);
    EXPECT_EQ(rs.spawn_effect_velocity_scale_, 0.0f);
    EXPECT_TRUE(rs.intensity_alpha_curve_ == SystemType().intensity_alpha_curve_);
}

// A version 1 effect ends after its systems, with no box, mode, decay or intensity behind them.
// Mode 0 makes it active wherever the camera is, yet its intensity of zero still reaches the
// updater.
TEST_F(EnvironmentParticles, AVersionOneEffectIsAlwaysActiveAtIntensityZero) {
    ByteWriter w;
    w.writeBufferValidate(EffectType::kRecordName, 1);
    w.writeBool(false);
    w.writeString("v1");
    w.writeInt(1);
    writeSystem(w, 3, 0, 1, 1);
    ref_ptr<EffectType> e(new EffectType());
    ASSERT_TRUE(readInto(*e, bytesOf(w)));
    EXPECT_EQ(e->activation_mode_, 0);
    EXPECT_EQ(e->intensity_decay_, 0.0f);
    EXPECT_EQ(e->initial_intensity_, 0.0f);
    ref_ptr<EnvironmentParticleEffectInstance> i = e->createInstance();
    // A full second completes the fade, so the zero intensity checked below comes from the
    // effect's own intensity and not from an unfinished fade.
    i->frameMove(1000.0f, true, true, true);
    EXPECT_EQ(i->getFade(), 1.0f);
    EXPECT_EQ(i->getParticleSystems()[0]->getUpdater()->getIntensity(), 0.0f);
}

TEST_F(EnvironmentParticles, AContainerKeepsTheEffectsReadBeforeAnUnknownSystemVersionAndRefusesBadRecords) {
    // Writes a version 2 effect: after the systems come the two box corners, the activation mode
    // and two floats. The system version is the one thing that varies, so both effects below have
    // the same length.
    auto effectWith = [](ByteWriter& w, int32_t systemVersion) {
        w.writeBufferValidate(EffectType::kRecordName, 2);
        w.writeBool(false);
        w.writeString("e");
        w.writeInt(1);
        writeSystem(w, systemVersion, 0, 1, 1);
        w.writePoint3D(Point3D());
        w.writePoint3D(Point3D(10, 10, 10));
        w.writeInt(0);
        w.writeFloat(0.0f);
        w.writeFloat(0.0f);
    };
    ByteWriter w;
    w.writeBufferValidate(ContainerType::kRecordName, 1);
    w.writeInt(2);
    effectWith(w, 3);
    // The failure comes in the second effect. The read as a whole reports false, but the first
    // effect, already complete, stays in the list, so a caller must not take false to mean an
    // empty container.
    effectWith(w, 4);
    ContainerType c;
    EXPECT_FALSE(readInto(c, bytesOf(w)));
    EXPECT_EQ(c.effect_types_.size(), 1u);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    ByteWriter lie;
    lie.writeBufferValidate(ContainerType::kRecordName, 1);
    // Claims a million effects with no bytes behind them; the reader has to refuse this instead of
    // trusting the count.
    lie.writeInt(1000000);
    std::vector<uint8_t> cut = bytesOf(w);
    // Half the bytes end inside the first effect: with a header of H bytes and two effects of E
    // bytes, E + H / 2 remain where the first effect needs H + E. The cut is therefore met before
    // the unknown system version.
    cut.resize(cut.size() / 2);
    ByteWriter other;
    other.writeBufferValidate(ContainerType::kRecordName, 2);
    other.writeInt(0);
    ByteWriter zero;
    zero.writeBufferValidate(ContainerType::kRecordName, 1);
    zero.writeInt(0);
    const Case cases[] = {
        {"a count the file cannot hold", bytesOf(lie)}, {"a cut record", cut}, {"another version", bytesOf(other)}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        LogCapture log;
        ContainerType t;
        EXPECT_FALSE(readInto(t, k.bytes));
    }
    ContainerType empty;
    // A count of zero is valid, unlike a count that is too large, and an instance without effects
    // must survive a frame and report no particles.
    EXPECT_TRUE(readInto(empty, bytesOf(zero)));
    EXPECT_TRUE(empty.effect_types_.empty());
    ref_ptr<EnvironmentParticleContainerInstance> none = ref_ptr<ContainerType>(new ContainerType())->createInstance();
    none->frameMove(50.0f, true, true, true);
    EXPECT_EQ(none->getNumParticles(), 0);
}

// The writer accepts such values, so the check sits in the reader, where a file from elsewhere
// enters. The four names cover a climb to the parent folder, a drive letter, an absolute path and
// a backslash path.
TEST_F(EnvironmentParticles, ASystemNamingAnEffectOutsideTheMediaFolderOrFieldsOutOfRangeIsRefused) {
    for (const char* name : {"../secret.pfx", "c:/x.pfx", "/etc/x.pfx", "\\share\\x.pfx"}) {
        SCOPED_TRACE(name);
        ref_ptr<SystemType> s = systemOfShape(4);
        s->spawn_effect_name_ = name;
        ByteWriter w;
        s->writeBinary(w);
        LogCapture log;
        SystemType read;
        EXPECT_FALSE(readInto(read, bytesOf(w)));
        EXPECT_TRUE(log.has({"outside the media folder"}));
    }
    ref_ptr<SystemType> s = systemOfShape(4);
    // Shader effects 2 and 3 are read back in the tests above, while 12 lies outside the accepted
    // range. The rest of the record is valid, so this value alone causes the refusal.
    s->shader_effect_ = 12;
    ByteWriter w;
    s->writeBinary(w);
    LogCapture log;
    SystemType read;
    EXPECT_FALSE(readInto(read, bytesOf(w)));
    // The counterpart to the refused names: a relative path with a subfolder stays allowed.
    EXPECT_TRUE(isSafeParticleFileName("weather/rain_splash.pfx"));
}

TEST_F(EnvironmentParticles, TheActivationBoxDecidesTheEffectAndItsFadeTakesOneSecond) {
    struct Case {
        int32_t mode;
        Point3D camera;
        bool active;
    };
    // Mode 1 is active inside the box, mode 2 outside it, mode 0 everywhere, and an unknown mode
    // such as 7 nowhere. A camera at exactly the origin is inactive for both 1 and 2, which no box
    // could explain: that position is handled apart from the box test.
    const Case cases[] = {{1, Point3D(0, 0, 0), false}, {1, Point3D(1, 1, 1), true},  {1, Point3D(50, 0, 1), false},
                          {2, Point3D(50, 0, 1), true}, {2, Point3D(1, 1, 1), false}, {2, Point3D(0, 0, 0), false},
                          {0, Point3D(0, 0, 0), true},  {7, Point3D(1, 1, 1), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ref_ptr<EffectType> e(new EffectType());
        e->activation_mode_ = c.mode;
        e->addEnvironmentParticleSystemType(systemOfShape(4));
        ref_ptr<EnvironmentParticleEffectInstance> i = e->createInstance();
        // The camera position is shared by all instances through a static, so it has to be set
        // before frameMove reads it.
        EnvironmentParticleEffectInstance::cam_pos_ = c.camera;
        i->setIntensity(1.0f);
        // The fade grows by elapsed / 1000, so 500 ms give 0.5, and the updater receives intensity
        // times fade: 1 * 0.5 = 0.5.
        i->frameMove(500.0f, true, true, true);
        EXPECT_NEAR(i->getFade(), c.active ? 0.5f : 0.0f, 1e-6f) << "half a second of fade";
        EXPECT_NEAR(i->getParticleSystems()[0]->getUpdater()->getIntensity(), c.active ? 0.5f : 0.0f, 1e-6f);
        // In total 1100 ms have passed, so an active effect would reach 1.1 without the clamp at
        // 1; an inactive one must stay at 0 and not go negative.
        i->frameMove(600.0f, true, true, true);
        EXPECT_EQ(i->getFade(), c.active ? 1.0f : 0.0f);
    }
}

TEST_F(EnvironmentParticles, OnlyEffectThreeAtFullIntensityIsDirtHittingTheCamera) {
    EXPECT_TRUE(EnvironmentParticleContainerInstance::isDirtHit(3, 1.0f));
    EXPECT_FALSE(EnvironmentParticleContainerInstance::isDirtHit(3, 0.99f));
    EXPECT_FALSE(EnvironmentParticleContainerInstance::isDirtHit(2, 1.0f));
    ref_ptr<ContainerType> c(new ContainerType());
    for (int k = 0; k < 3; ++k) c->addEnvironmentParticleEffectType(ref_ptr<EffectType>(new EffectType()));
    ref_ptr<EnvironmentParticleContainerInstance> i = c->createInstance();
    // setIntensity numbers the effects from 1 while getParticleEffect counts from 0, so effect 3
    // is index 2. Mixing the two shifts every effect by one.
    i->setIntensity(3, 0.4f);
    EXPECT_EQ(i->getParticleEffect(2)->getIntensity(), 0.4f);
    // Numbers 0 and 4 lie just outside the valid 1 to 3 and must be ignored without touching
    // memory beyond the list.
    i->setIntensity(0, 0.9f);
    i->setIntensity(4, 0.9f);
    EXPECT_EQ(i->getParticleEffect(3), nullptr);
    // The same effect instance twice runs twice, its type listed once.
    ref_ptr<EnvironmentParticleEffectInstance> e = ref_ptr<EffectType>(new EffectType())->createInstance();
    // Adding to the instance also extends the container type it came from: 3 + 2 = 5 running
    // effects, but 3 + 1 = 4 types, since the second call finds the type already listed.
    EXPECT_TRUE(i->addParticleSystem(e));
    EXPECT_TRUE(i->addParticleSystem(e));
    EXPECT_EQ(i->getParticleEffects().size(), 5u);
    EXPECT_EQ(c->effect_types_.size(), 4u);
}

// Fractions of a particle are carried from frame to frame: 2 per second * 0.05 s = 0.1 per frame,
// so a whole particle is due every ten frames. Without the accumulator, such a low rate would
// never emit.
TEST_F(EnvironmentParticles, ARateOfTwoAtFiftyMillisecondFramesEmitsEveryTenthFrame) {
    ref_ptr<SystemType> t = systemOfShape(4);
    t->emission_rate_curve_ = FixedCurve(2.0f, 1.0f);
    ref_ptr<EnvironmentParticleSystemInstance> s = t->createInstance();
    std::vector<int> births;
    int last = 0;
    for (int frame = 1; frame <= 30; ++frame) {
        s->getUpdater()->OnPerFrameUpdate();
        s->getUpdater()->EmitParticles(0);
        // Records the frames in which the count changed, which checks the timing of the births and
        // not just their total.
        if (s->getNumParticles() != last) births.push_back(frame);
        last = s->getNumParticles();
    }
    EXPECT_EQ(births, (std::vector<int>{10, 20, 30}));
    // At the limit the backlog is dropped, not kept.
    s->setMaxParticles(3);
    // Three particles already exist, so the limit of 3 is reached. Ten more frames would add up to
    // another whole particle if the backlog were kept, and it would burst out once room appeared.
    for (int frame = 0; frame < 10; ++frame) s->getUpdater()->EmitParticles(0);
    EXPECT_EQ(s->getUpdater()->getEmissionAccumulator(), 0.0f);
}

// Shapes 1 to 3 place particles relative to one camera's screen, shapes 4 to 6 in the world. The
// override must be in place before born() runs, because the emission checks it.
TEST_F(EnvironmentParticles, WithTwoViewportsTheScreenShapesStayQuietAndTheWorldShapesEmit) {
    EnvironmentParticleSystemUpdater::setViewportCountOverride(2);
    for (int32_t shape = 1; shape <= 6; ++shape) {
        SCOPED_TRACE(shape);
        ref_ptr<EnvironmentParticleSystemInstance> s = born(systemOfShape(shape), 5);
        EXPECT_EQ(s->getNumParticles(), shape <= 3 ? 0 : 5);
    }
}

TEST_F(EnvironmentParticles, TheScreenFrameNeverBirthsInsideItsInnerRectangleWhoseHalfSizeIsAtMostNineTenths) {
    struct Case {
        Point3D extent;
        float ix, iy;
    };
    // The extent's x and y give the inner rectangle's half size, capped at 0.9: an extent of 2.0
    // would otherwise leave no band on the screen to birth in. The z extent of 2 becomes the
    // depth, stored negative.
    for (const Case& c : {Case{Point3D(0.5f, 0.5f, 2.0f), 0.5f, 0.5f}, Case{Point3D(2.0f, 0.5f, 2.0f), 0.9f, 0.5f}}) {
        ref_ptr<EnvironmentParticleSystemInstance> s = born(systemOfShape(2, c.extent), 400);
        int inside = 0, seen = 0, nearEdge = 0;
        eachParticle(s, [&](Particle& p) {
            ++seen;
            if (-c.ix < p.start.x && p.start.x < c.ix && -c.iy < p.start.y && p.start.y < c.iy) ++inside;
            // Guards against an emitter that avoids the rectangle by crowding at the edge: for the
            // capped case some births must fall between 0.9 and 0.95.
            if (std::fabs(p.start.x) < 0.95f && std::fabs(p.start.x) >= c.ix) ++nearEdge;
            EXPECT_EQ(p.start.z, -2.0f);
        });
        EXPECT_EQ(seen, 400);
        EXPECT_EQ(inside, 0);
        EXPECT_GT(nearEdge, 0) << "the band next to the inner rectangle is used";
    }
}

TEST_F(EnvironmentParticles, TheCameraBoxEndsAParticleThatLeavesItsOneAndAHalfTimesBox) {
    // An extent of 2 gives a containment box reaching 2 * 1.5 = 3 on each side of the camera,
    // which stands at the origin.
    ref_ptr<EnvironmentParticleSystemInstance> s = born(systemOfShape(4, Point3D(2, 2, 2)), 1);
    const AABB& box = s->getUpdater()->getContainmentBox();
    EXPECT_NEAR(box.GetMax().x, 3.0f, 1e-5f);
    EXPECT_NEAR(box.GetMin().y, -3.0f, 1e-5f);
    int seen = 0;
    eachParticle(s, [&](Particle& p) {
        // The position is written directly, then the update is run by hand, so 2.9 and 3.5 fall on
        // either side of the limit of 3. Leaving the box sets the age to the lifetime, which ends
        // the particle.
        p.position = Point3D(2.9f, 0, 0);
        s->getUpdater()->OnUpdateParticleParameters(&p);
        EXPECT_LT(p.age, p.lifetime) << "still inside";
        p.position = Point3D(3.5f, 0, 0);
        s->getUpdater()->OnUpdateParticleParameters(&p);
        EXPECT_EQ(p.age, p.lifetime);
        ++seen;
    });
    EXPECT_EQ(seen, 1);
}

TEST_F(EnvironmentParticles, TheWorldBoxWrapsAcrossXAndZButNotYAndFadesBackInOverOneSecond) {
    // Steps of 100 ms make the one second fade ten updates long. The seconds value stays at 0.05,
    // so born() still yields a single particle.
    AbstractParticleUpdaterOld::last_frame_time_millis_ = 100.0f;
    ref_ptr<SystemType> t = systemOfShape(5, Point3D(5, 5, 5));
    // A lifetime far beyond the 13 updates of this test keeps ageing from ending the particle or
    // affecting its alpha.
    t->min_lifetime_ = t->max_lifetime_ = 100000;
    ref_ptr<EnvironmentParticleSystemInstance> s = born(t, 1);
    int seen = 0;
    eachParticle(s, [&](Particle& p) {
        // Just past the limit of 5, so this box has no margin of one and a half. The particle is
        // set exactly on the opposite face and its fade restarts.
        p.position = Point3D(5.1f, 0, 0);
        s->getUpdater()->OnUpdateParticleParameters(&p);
        EXPECT_EQ(p.position.x, -5.0f);
        std::vector<float> alphas;
        // The first of these updates still shows alpha 0, and each later one adds 100 / 1000 =
        // 0.1. Eleven steps are therefore needed for index 10 to hold the full value.
        for (int step = 0; step < 11; ++step) {
            s->getUpdater()->OnUpdateParticleParameters(&p);
            alphas.push_back(p.color[3]);
        }
        EXPECT_NEAR(alphas[0], 0.0f, 1e-6f) << "reappears invisible";
        EXPECT_NEAR(alphas[5], 0.5f, 1e-5f) << "half faded in after 500 ms";
        EXPECT_NEAR(alphas[10], 1.0f, 1e-6f) << "full after 1000 ms";
        // Leaving through the bottom must not lift the particle back to the top; the height stays
        // as it was set.
        p.position = Point3D(0, -5.5f, 0);
        s->getUpdater()->OnUpdateParticleParameters(&p);
        EXPECT_EQ(p.position.y, -5.5f);
        ++seen;
    });
    EXPECT_EQ(seen, 1);
}

TEST_F(EnvironmentParticles, ScreenBoxParticlesProjectThroughGlmToTheirScreenPointMirroredThroughTheCentre) {
    EnvironmentCameraFrame frame;
    frame.position = Point3D(3, 4, -2);
    // A camera turned about y: sideways, up and the backward axis of its matrix.
    const float a = 0.6f;
    // The three axes are orthonormal and right-handed: side x up = (sin a, 0, cos a), which is the
    // backward axis. The field named forward holds this backward axis, hence the subtraction in
    // the lookAt target below.
    frame.side = Point3D(std::cos(a), 0, -std::sin(a));
    frame.up = Point3D(0, 1, 0);
    frame.forward = Point3D(std::sin(a), 0, std::cos(a));
    frame.fov = 70.0f;
    frame.aspect = 16.0f / 9.0f;
    // Must precede born(), since the world position is computed from the camera frame at birth.
    EnvironmentParticleSystemUpdater::setCameraFrame(frame);
    ref_ptr<EnvironmentParticleSystemInstance> s = born(systemOfShape(1, Point3D(0.8f, 0.7f, 6.0f)), 50);
    const glm::vec3 eye(3, 4, -2);
    const glm::vec3 back(frame.forward.x, frame.forward.y, frame.forward.z);
    const glm::mat4 view = glm::lookAt(eye, eye - back, glm::vec3(0, 1, 0));
    // Field of view and aspect must equal those of the frame. The near and far planes are free
    // choices, as they affect neither clip.x, clip.y nor clip.w, the values compared here.
    const glm::mat4 projection = glm::perspective(glm::radians(70.0f), 16.0f / 9.0f, 0.1f, 100.0f);
    int seen = 0;
    eachParticle(s, [&](Particle& p) {
        const glm::vec4 clip = projection * view * glm::vec4(p.position.x, p.position.y, p.position.z, 1.0f);
        // The depth is negative, so the mapping's height factor is too: the point lands mirrored, and the quad's
        // negative size mirrors it back when drawn.
        EXPECT_NEAR(clip.x / clip.w, -p.start.x, 1e-4f);
        EXPECT_NEAR(clip.y / clip.w, -p.start.y, 1e-4f);
        EXPECT_NEAR(clip.w, 6.0f, 1e-4f) << "six units in front";
        ++seen;
    });
    EXPECT_EQ(seen, 50);
}

// The container type outlives its per-viewport instances: setting zero viewports removes the
// instances, and setting two afterwards rebuilds them without loading the file again. Only an
// explicit clear drops the type.
TEST_F(EnvironmentParticles, TheEngineKeepsTheContainerTypeThroughAFrameWithoutViewports) {
    ResourceEngine resources;
    resources.addLoader(engine_->getParticleLoader());
    ref_ptr<ContainerType> c(new ContainerType());
    ref_ptr<EffectType> e(new EffectType());
    e->addEnvironmentParticleSystemType(systemOfShape(4));
    c->addEnvironmentParticleEffectType(e);
    ASSERT_TRUE(c->writeFile("media:/weather.epc"));
    ASSERT_TRUE(engine_->loadEnvironmentParticleFX("media:/weather.epc", true));
    EXPECT_EQ(engine_->getEnvironmentEffects().size(), 1u);
    EXPECT_FALSE(engine_->loadEnvironmentParticleFX("media:/none.epc", true));
    EXPECT_EQ(engine_->getEnvironmentEffects().size(), 1u) << "a failed load changes nothing";
    EXPECT_TRUE(engine_->initEnvironmentParticleViewports(0));
    EXPECT_TRUE(engine_->getEnvironmentEffects().empty());
    EXPECT_TRUE(engine_->initEnvironmentParticleViewports(2));
    ASSERT_EQ(engine_->getEnvironmentEffects().size(), 2u);
    EXPECT_EQ(engine_->getEnvironmentEffect(0)->getParticleEffects().size(), 1u);
    // A second file without clearing adds its effects to the first instance's type.
    ASSERT_TRUE(engine_->loadEnvironmentParticleFX("media:/weather.epc", false));
    EXPECT_EQ(engine_->getEnvironmentEffect(0)->getParticleEffects().size(), 1u) << "the same shared type";
    engine_->clearEnvironmentParticleFX();
    // With the type cleared there is nothing to build an instance from, so the call reports
    // failure.
    EXPECT_FALSE(engine_->initEnvironmentParticleViewports(1));
}

TEST_F(EnvironmentParticles, RainAndSnowFallAsHardAsTheWeatherIsBad) {
    ResourceEngine resources;
    resources.addLoader(engine_->getParticleLoader());
    ref_ptr<ContainerType> c(new ContainerType());
    for (int k = 0; k < 3; ++k) {
        ref_ptr<EffectType> e(new EffectType());
        e->addEnvironmentParticleSystemType(systemOfShape(4));
        c->addEnvironmentParticleEffectType(e);
    }
    ASSERT_TRUE(c->writeFile("media:/storm.epc"));
    ASSERT_TRUE(engine_->loadEnvironmentParticleFX("media:/storm.epc", true));
    // Saved before the new object is constructed, so the pointer put back at the end is the one
    // from before this test.
    Environment* previous = Environment::pInstance_;
    auto* weather = new Environment();
    Environment::pInstance_ = weather;
    weather->setBadWeatherFactor(0.6f);
    engine_->frameMoveLegacyParticles(50.0f);
    EnvironmentParticleContainerInstance* i = engine_->getEnvironmentEffect(0);
    ASSERT_NE(i, nullptr);
    // Compares with the weather's current factor, not with 0.6, so the test does not depend on how
    // the environment stores or changes it. The later check that the factor is above zero keeps
    // this from passing as 0 == 0.
    EXPECT_NEAR(i->getParticleEffect(0)->getIntensity(), weather->getBadWeatherFactor(), 1e-6f);
    EXPECT_NEAR(i->getParticleEffect(1)->getIntensity(), weather->getBadWeatherFactor(), 1e-6f);
    EXPECT_EQ(i->getParticleEffect(2)->getIntensity(), 0.0f) << "the screen dirt is not weather";
    EXPECT_GT(weather->getBadWeatherFactor(), 0.0f);
    // Restored before the delete so that the global pointer does not refer to a destroyed object.
    Environment::pInstance_ = previous;
    delete weather;
}

TEST_F(EnvironmentParticles, AnInvisibleContainerMovesItsParticlesButEmitsAndDrawsNone) {
    ref_ptr<ContainerType> c(new ContainerType());
    ref_ptr<EffectType> e(new EffectType());
    ref_ptr<SystemType> t = systemOfShape(4);
    e->addEnvironmentParticleSystemType(t);
    c->addEnvironmentParticleEffectType(e);
    ref_ptr<EnvironmentParticleContainerInstance> i = c->createInstance();
    i->setVisible(false);
    // All three flags are true, so the missing rendering and emission checked below result from
    // the invisibility alone. The update stays on, which lets existing particles finish their
    // course.
    i->frameMove(50.0f, true, true, true);
    CParticleSystemOld* system = i->getParticleEffect(0)->getParticleSystems()[0]->getParticleSystem();
    EXPECT_TRUE(system->getDeferredUpdate());
    EXPECT_FALSE(system->getDeferredRender());
    EXPECT_FALSE(i->getParticleEffect(0)->getParticleSystems()[0]->getUpdater()->getEmitEnabled());
}

}  // namespace

namespace {

// Reads in binary mode so that no byte is translated. A missing file is not reported here: it
// yields an empty vector, which then goes to the reader.
std::vector<uint8_t> seed(const std::string& name) {
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string file = text.str();
    return std::vector<uint8_t>(file.begin(), file.end());
}

// Ties the seeds to the formats: if a reader changes so that a seed no longer parses, the fuzzers
// would start from rejected input, and this test shows it.
TEST_F(EnvironmentParticles, TheFuzzersSeedsAreRecordsTheReadersTake) {
    const std::vector<uint8_t> weather = seed("environment_particle_record_fuzzer/yard_weather.epc");
    ContainerType c;
    ASSERT_TRUE(readInto(c, weather));
    EXPECT_EQ(c.effect_types_.size(), 4u) << "rain, snow, screen dirt, dust";
    SystemType s;
    EXPECT_TRUE(readInto(s, seed("environment_system_record_fuzzer/yard_rain_and_after.bin")));
    EXPECT_EQ(s.name_, "rain");
    VehicleWheelParticleType wheel;
    EXPECT_TRUE(readInto(wheel, seed("wheel_particle_record_fuzzer/sandbox_dust.bin")));
    EXPECT_EQ(wheel.name_, "sand_dust");
    ref_ptr<VehicleWheelParticleEffect> effect(new VehicleWheelParticleEffect());
    EXPECT_TRUE(readInto(*effect, seed("wheel_particle_effect_fuzzer/sandbox_wheels.vwp")));
    EXPECT_EQ(effect->getParticleSubSystems().size(), 5u);
}

}  // namespace
