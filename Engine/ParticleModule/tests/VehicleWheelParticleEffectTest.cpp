// The wheel particle updater and the effect that holds a car's sub-systems:
// when wheels emit, by rate and by distance, contact points, the attached
// sound, and the effect's file, sort and forwarding.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/ParticleInstanceSoundManager.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Physic/PhysicContact.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialConfig.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Graphics/environment/Environment.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/VehicleWheelParticleEffect.h"
#include "ParticleTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

using Type = VehicleWheelParticleType;

// A flat terrain whose render material is the one the test gives.
class FlatTerrain : public AbstractTerrain {
public:
    // Constructing this object installs it as the current terrain and destroying it clears the
    // pointer, so two instances must not be alive together: the second would take over, and
    // whichever went first would leave no terrain at all.
    FlatTerrain() { current_terrain_ = this; }
    ~FlatTerrain() override { current_terrain_ = nullptr; }
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    ENTITY_TYPE_OPERATIONS(FlatTerrain)
    void Init(const char*) override {}
    void Render() override {}
    // The position is ignored, so moving a wheel in a test cannot change the material under it.
    ref_ptr<TerrainRenderMaterial> getRenderMaterialAt(const Point3D&) override { return material_; }
    ref_ptr<TerrainRenderMaterial> material_;
};

// The id is what a type's material_ids_ is compared with: the fixture's sand has id 4, so a list
// of {4} accepts it and a list of {9} does not.
ref_ptr<TerrainRenderMaterial> materialOf(int32_t id) {
    return ref_ptr<TerrainRenderMaterial>(
        new TerrainRenderMaterial(ref_ptr<TerrainMaterialConfig>(new TerrainMaterialConfig(id, "m"))));
}

// A car standing on the terrain with four driven wheels touching it.
WheelParticleVehicleState carOnGround(TerrainRenderMaterial* material) {
    WheelParticleVehicleState v;
    v.motor_input = 1.0f;
    v.model_velocity = Point3D(0, 0, 20);
    v.linear_velocity = v.model_velocity;
    v.wheels.resize(4);
    for (size_t i = 0; i < 4; ++i) {
        WheelParticleWheelState& w = v.wheels[i];
        w.driven = true;
        w.has_contact = true;
        // Kind 1 is terrain, the one kind in these tests whose material is checked against the
        // type's list; the material test overwrites it with 0 for a model, 2 for sea water and 3
        // for other ground.
        w.touched_kind = 1;
        w.material = material;
        // The car drives along +z, so the first two wheels are the front ones and odd indices lie
        // at +x: wheel 0 is at (-1, 0.5, 1.5) and wheel 3 at (1, 0.5, -1.5).
        w.emitter_pose.setTrans(Point3D(i % 2 ? 1.0f : -1.0f, 0.5f, i < 2 ? 1.5f : -1.5f));
        w.pose = w.emitter_pose;
    }
    return v;
}

class WheelParticles : public ParticleFixture {
protected:
    void SetUp() override {
        ParticleFixture::SetUp();
        // The random state is reached without an instance and so outlives a test; resetting it
        // here keeps one test's draws from shifting those of the next.
        VehicleWheelParticleUpdater::resetRandom();
        terrain_.material_ = sand_;
        // The tests call EmitParticles with 0, so the length of the step comes from this static.
        // It must stay equal to the 0.05 that rateType divides by, or the expected particle counts
        // no longer hold.
        AbstractParticleUpdaterOld::last_frame_time_seconds_ = 0.05f;
    }
    void TearDown() override {
        // The step length is static and would otherwise leak into tests that run after this
        // fixture.
        AbstractParticleUpdaterOld::last_frame_time_seconds_ = 0.0f;
        ParticleFixture::TearDown();
    }
    // A sub-system of the type, made by the engine, with the car handed over.
    VehicleWheelParticles* subSystem(VehicleWheelParticleEffect& effect, const Type& type) {
        // The effect enters the new sub-system in its own list and the tests never delete it. The
        // type is assigned by value before initialize, so later changes to the caller's type do
        // not reach the sub-system.
        VehicleWheelParticles* s = effect.createParticleSubSystem();
        s->getType() = type;
        s->initialize();
        s->setMaxParticles(type.max_particles_);
        return s;
    }
    // A negative count writes the true number of records. Another value makes the header disagree
    // with the records that follow, which is how the refusal cases are built.
    static std::vector<uint8_t> effectFile(const std::vector<Type>& types, int32_t count = -1) {
        ByteWriter w;
        w.enableEndianSwap(true);
        w.writeBufferValidate(VehicleWheelParticleEffect::kFileId, 1);
        w.writeInt(count < 0 ? static_cast<int32_t>(types.size()) : count);
        for (const Type& t : types) t.writeBinary(w);
        // The bytes are copied out because the writer and its buffer end with this function.
        return std::vector<uint8_t>(w.getBuffer(), w.getBuffer() + w.getBufferSize());
    }
    static bool readEffect(VehicleWheelParticleEffect& e, const std::vector<uint8_t>& bytes) {
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        return e.readBinary(r);
    }

    FlatTerrain terrain_;
    ref_ptr<TerrainRenderMaterial> sand_ = materialOf(4);
};

// Rate 2.5 particles in one step: rate_over_speed_ is particles per second, the step 50 ms.
Type rateType(float perStep) {
    Type t;
    // Equal lower and upper bounds make the curve constant, so the car's speed has no influence.
    // For 2.5 particles a step the rate is 2.5 / 0.05 = 50 per second.
    t.rate_over_speed_.setRange(perStep / 0.05f, perStep / 0.05f);
    // The car has four wheels in contact; limiting the type to one lets the tests count the
    // particles of wheel 0 alone.
    t.max_wheels_ = 1;
    t.motor_input_min_ = 0.0f;
    return t;
}

TEST_F(WheelParticles, InRateModeAWheelSpawnsTheWholeParticlesItIsOwedAndCarriesTheFraction) {
    VehicleWheelParticleEffect effect;
    VehicleWheelParticles* s = subSystem(effect, rateType(2.5f));
    const WheelParticleVehicleState car = carOnGround(sand_.get());
    // The updater keeps the pointer and reads the car through it on each step, so the car must
    // stay alive while the updater is used, and edits made to it afterwards take effect without
    // another call.
    s->getUpdater()->setVehicle(&car);
    s->getUpdater()->EmitParticles(0);
    EXPECT_EQ(s->getUpdater()->getParticleCount(), 2);
    // There is one carry for each of the car's four wheels, although max_wheels_ lets only the
    // first one emit.
    ASSERT_EQ(s->getUpdater()->getWheelEmitCounts().size(), 4u);
    // 2.5 particles were owed, two were spawned and the remaining 0.5 waits for the next step.
    // Without the carry, a rate below one particle a step would never spawn anything.
    EXPECT_NEAR(s->getUpdater()->getWheelEmitCounts()[0], 0.5f, 1e-5f);
    s->getUpdater()->EmitParticles(0);
    EXPECT_EQ(s->getUpdater()->getParticleCount(), 5) << "0.5 + 2.5 owed: three more";

    // A full sub-system drops what is owed.
    s->setMaxParticles(5);
    // Two and a half more are owed but the limit of five is already reached. The carry goes to
    // zero instead of growing, so no burst follows once room becomes free.
    s->getUpdater()->EmitParticles(0);
    EXPECT_EQ(s->getUpdater()->getWheelEmitCounts()[0], 0.0f);
}

TEST_F(WheelParticles, TheActiveStateDecidesWithTheNitroWhetherTheWheelsEmit) {
    struct Case {
        int32_t state;
        float nitro;
        bool emits;
    };
    // State 0 emits only without nitro, state 1 only with it and state 2 in both cases. States 3
    // and 4 do not emit from rolling wheels here, and state 6 emits without nitro.
    const Case cases[] = {{0, 0.0f, true}, {0, 0.5f, false}, {1, 0.0f, false}, {1, 0.5f, true},
                          {2, 0.5f, true}, {3, 0.0f, false}, {4, 0.0f, false}, {6, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        VehicleWheelParticleEffect effect;
        // Three whole particles are owed in a single step, so a count of zero can only mean that
        // the state refused, not that a fraction is still being saved up.
        Type t = rateType(3.0f);
        t.active_state_ = c.state;
        VehicleWheelParticles* s = subSystem(effect, t);
        WheelParticleVehicleState car = carOnGround(sand_.get());
        car.nitro_factor = c.nitro;
        s->getUpdater()->setVehicle(&car);
        s->getUpdater()->EmitParticles(0);
        EXPECT_EQ(s->getUpdater()->getParticleCount() > 0, c.emits);
    }
}

TEST_F(WheelParticles, WheelsEmitOnlyOnTheirMaterialsOrOnSeaWaterWhenAllowedOrOnAnyGroundInStateSix) {
    struct Case {
        const char* what;
        std::vector<int32_t> ids;
        uint32_t touched;
        bool seaWater;
        int32_t state;
        bool emits;
    };
    // An empty list accepts any terrain material, but not a model. Sea water depends on its own
    // flag and not on the list: it emits with {9} although the wheel's material is 4. State 6
    // passes over the list as well, as kind 3 with {9} shows.
    const Case cases[] = {
        {"any material", {}, 1, false, 2, true},      {"sand listed", {4}, 1, false, 2, true},
        {"sand not listed", {9}, 1, false, 2, false}, {"sea water refused", {}, 2, false, 2, false},
        {"sea water allowed", {9}, 2, true, 2, true}, {"any ground", {9}, 3, false, 6, true},
        {"a model, no list", {}, 0, false, 2, false}, {"a model, a list", {4}, 0, false, 2, false},
        {"nitro on a model", {}, 0, false, 1, false}, {"nitro on terrain", {}, 1, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VehicleWheelParticleEffect effect;
        Type t = rateType(3.0f);
        t.material_ids_ = c.ids;
        t.emit_on_sea_water_ = c.seaWater;
        t.active_state_ = c.state;
        VehicleWheelParticles* s = subSystem(effect, t);
        WheelParticleVehicleState car = carOnGround(sand_.get());
        // Only wheel 0 changes; the other three still stand on sand. The refused cases therefore
        // also show that max_wheels_ limits which wheels are looked at: wheel 1 does not step in
        // when wheel 0 may not emit.
        car.wheels[0].touched_kind = c.touched;
        car.nitro_factor = 1.0f;  // states 2 and 6 do not look at it; state 1 needs it
        s->getUpdater()->setVehicle(&car);
        s->getUpdater()->EmitParticles(0);
        EXPECT_EQ(s->getUpdater()->getParticleCount() > 0, c.emits);
    }
}

TEST_F(WheelParticles, InDistanceModeAWheelThatMovedFiveUnitsAtSpacingTwoSpawnsTwoAndMovesItsPointTwoAhead) {
    VehicleWheelParticleEffect effect;
    Type t = rateType(1.0f);
    // A spacing above zero switches the wheel from rate to distance. The rate of one particle a
    // step is still set, yet the first step below spawns none.
    t.trail_spacing_ = 2.0f;
    VehicleWheelParticles* s = subSystem(effect, t);
    WheelParticleVehicleState car = carOnGround(sand_.get());
    // Wheel 0 starts at z = 1.5; the later expectations are measured from this copy because the
    // pose itself is moved.
    const Point3D start = car.wheels[0].emitter_pose.getTrans();
    s->getUpdater()->setVehicle(&car);
    s->getUpdater()->EmitParticles(0);
    EXPECT_EQ(s->getUpdater()->getParticleCount(), 0) << "the first step only sets the trail's point";
    // The wheel is now 5 units past the trail's point, and 5 / 2 gives two whole spacings, hence
    // two particles. The car is edited in place and the updater sees it through the pointer it
    // holds.
    car.wheels[0].emitter_pose.setTrans(start + Point3D(0, 0, 5));
    s->getUpdater()->EmitParticles(0);
    EXPECT_EQ(s->getUpdater()->getParticleCount(), 2);
    const Point3D last = s->getUpdater()->getLastEmitPositions()[0];
    // The point ends one spacing further on, at z = 1.5 + 2 = 3.5, and not at the wheel, which is
    // at 6.5.
    EXPECT_NEAR(last.z, start.z + 2.0f, 1e-5f);

    // Airborne past the tolerance: the point only follows the wheel.
    car.wheels[0].air_seconds = 1.0f;
    car.wheels[0].emitter_pose.setTrans(start + Point3D(0, 0, 20));
    s->getUpdater()->EmitParticles(0);
    EXPECT_EQ(s->getUpdater()->getParticleCount(), 2);
    EXPECT_NEAR(s->getUpdater()->getLastEmitPositions()[0].z, start.z + 20.0f, 1e-5f);
}

TEST_F(WheelParticles, ContactPointsWaitInTheirOwnBufferUntilTheNextFrameAndSkipTheGivenCount) {
    VehicleWheelParticleEffect effect;
    Type t = rateType(1.0f);
    // A contact is delivered with a state, and only sub-systems whose active_state_ is that same
    // state store its points. The second sub-system below has the other contact state and must
    // stay empty.
    t.active_state_ = Type::VWU_ACTIVE_CHASSIS_CONTACT;
    // Skipping two points before each one examined means a stride of three: of the five indices 0
    // to 4 only index 2 is reached, since the next would be 5.
    t.contact_skip_ = 2;
    t.contact_impulse_min_ = 5.0f;
    t.filter_contacts_by_material_ = true;
    VehicleWheelParticles* s = subSystem(effect, t);
    Type other = rateType(1.0f);
    other.active_state_ = Type::VWU_ACTIVE_CONTACT;
    VehicleWheelParticles* contactOnly = subSystem(effect, other);

    PhysicContact contact;
    for (int i = 0; i < 5; ++i) {
        physx::PxContactPairPoint p{};
        // The x coordinate carries the index, so the stored point tells which one was picked.
        p.position = physx::PxVec3(static_cast<float>(i), 0.0f, 0.0f);
        p.normal = physx::PxVec3(0.0f, 1.0f, 0.0f);
        // An impulse of 10 along the normal is above the minimum of 5, so the skip count alone
        // decides which of these points is stored.
        p.impulse = physx::PxVec3(0.0f, 10.0f, 0.0f);
        contact.points.push_back(p);
    }
    contact.points[1].impulse = physx::PxVec3(0.0f, 1.0f, 0.0f);  // skipped anyway
    effect.setContactData(contact, Type::VWU_ACTIVE_CHASSIS_CONTACT);
    VehicleWheelParticleUpdater* u = s->getUpdater();
    ASSERT_EQ(u->getPendingContactPoints().size(), 1u);
    EXPECT_EQ(u->getPendingContactPoints()[0].position.x, 2.0f) << "with skip 2 only the third point is examined";
    EXPECT_NEAR(u->getPendingContactPoints()[0].contact.y, 10.0f, 1e-5f);
    EXPECT_TRUE(u->getContactPoints().empty()) << "the particle thread's list is not touched by the callback";
    EXPECT_TRUE(contactOnly->getUpdater()->getPendingContactPoints().empty()) << "state 5 is not state 4";

    const WheelParticleVehicleState car = carOnGround(sand_.get());
    // The frame move hands the pending points over to the list that EmitParticles reads and leaves
    // the pending buffer empty. Without this call the emit below would find nothing to spawn from.
    effect.frameMove(&car, true, true, 0.0f);
    EXPECT_TRUE(u->getPendingContactPoints().empty());
    ASSERT_EQ(u->getContactPoints().size(), 1u);
    // One point gives one particle, and the list is emptied on the way, so a contact cannot spawn
    // again on the next step.
    u->EmitParticles(0);
    EXPECT_EQ(u->getParticleCount(), 1);
    EXPECT_TRUE(u->getContactPoints().empty());

    // Points below the impulse threshold are never stored; nothing is stored without a terrain.
    contact.points.assign(3, contact.points[1]);
    effect.setContactData(contact, Type::VWU_ACTIVE_CHASSIS_CONTACT);
    EXPECT_TRUE(u->getPendingContactPoints().empty());
}

TEST_F(WheelParticles, TheAttachedSoundStopsItsDelayAfterTheLastSpawnOrAtOnceOnATrailReset) {
    // Declared before the effect and therefore destroyed after it, so the pointer given to the
    // updater stays valid for the updater's whole life.
    sound::ParticleInstanceSoundManager manager;
    VehicleWheelParticleEffect effect;
    Type t = rateType(1.0f);
    t.attached_sound_ = true;
    t.sound_stop_delay_ = 500;
    VehicleWheelParticles* s = subSystem(effect, t);
    VehicleWheelParticleUpdater* u = s->getUpdater();
    u->setSoundManager(&manager, 0);
    const WheelParticleVehicleState car = carOnGround(sand_.get());
    u->setVehicle(&car);
    // The spawn is what starts the sound; the stop delay counts from the last one.
    u->EmitParticles(0);
    ASSERT_TRUE(u->getIsAttachedSoundPlaying());
    // Each call adds its 100 ms to the silence since the last spawn. Four calls make 400, still
    // under the delay of 500; the fifth reaches 500 exactly, and that is already enough to stop.
    for (int i = 0; i < 4; ++i) u->stopAttachedSound(false, 100.0f);
    EXPECT_TRUE(u->getIsAttachedSoundPlaying()) << "400 of 500 ms";
    u->stopAttachedSound(false, 100.0f);
    EXPECT_FALSE(u->getIsAttachedSoundPlaying());

    // A new spawn starts the sound again, so the check after the reset cannot pass merely because
    // the sound was still stopped from before.
    u->EmitParticles(0);
    ASSERT_TRUE(u->getIsAttachedSoundPlaying());
    u->resetTrail();
    EXPECT_FALSE(u->getIsAttachedSoundPlaying());
}

TEST_F(WheelParticles, ParticlesTakeTheirLifeFromTheCurvesAndStayAboveTheClearance) {
    VehicleWheelParticleEffect effect;
    Type t = rateType(1.0f);
    t.size_over_life_ = FixedCurve(0.0f, 2.0f);
    // The keys 0 and 1 are scaled into the range 0 to 2, so the size factor climbs from 0 at birth
    // to 2 at the end of life and is 1 halfway.
    t.size_over_life_.set({{0, 0.0f}, {0, 1.0f}});
    // Equal bounds take the randomness out of the lifetime, so an age of 500 is exactly half of
    // it.
    t.lifetime_min_ = t.lifetime_max_ = 1000;
    t.ground_clearance_ = 0.5f;
    VehicleWheelParticles* s = subSystem(effect, t);
    const WheelParticleVehicleState car = carOnGround(sand_.get());
    s->getUpdater()->setVehicle(&car);
    s->getUpdater()->EmitParticles(0);
    // The checks sit in a callback that would silently never run if no particle existed; the
    // counter makes that case fail.
    int seen = 0;
    engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) {
        p.age = 500.0f;
        // The particle is pushed below the ground on purpose: the update has to lift it to at
        // least clearance times size, 0.5 * p.size.
        p.position.y = -3.0f;
        // Called directly instead of through an engine frame, so the age set above is the one the
        // curves are read at.
        s->getUpdater()->OnUpdateParticleParameters(&p);
        EXPECT_NEAR(p.size, 1.0f * p.start.y, 1e-5f) << "halfway along a 0-to-2 curve";
        EXPECT_GE(p.position.y, 0.5f * p.size - 1e-5f) << "the flat terrain's height 0 plus clearance times size";
        ++seen;
    });
    EXPECT_EQ(seen, 1);
}

TEST_F(WheelParticles, AnEffectFileLoadsItsSubSystemsAndRefusesABadOneWhole) {
    Type dust = rateType(1.0f);
    dust.name_ = "dust";
    dust.shader_effect_ = 2;
    dust.max_particles_ = 40;
    Type sparks = dust;
    sparks.name_ = "sparks";
    {
        VehicleWheelParticleEffect effect;
        ASSERT_TRUE(readEffect(effect, effectFile({dust, sparks})));
        ASSERT_EQ(effect.getParticleSubSystems().size(), 2u);
        EXPECT_EQ(effect.getParticleSubSystemType(1)->name_, "sparks");
        EXPECT_EQ(effect.getParticleSubSystem(0)->getMaxParticles(), 40);
        ASSERT_NE(effect.getParticleSubSystem(0)->getParticleSystem(), nullptr);
        EXPECT_EQ(effect.getParticleSubSystem(0)->getParticleSystem()->getShaderEffect(), 2);
        // Two sub-systems have the indices 0 and 1; an index past the end gives null and not an
        // error.
        EXPECT_EQ(effect.getParticleSubSystem(2), nullptr);
        // Written and read back: the same records.
        ByteWriter w;
        w.enableEndianSwap(true);
        effect.writeBinary(w);
        VehicleWheelParticleEffect again;
        ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
        ASSERT_TRUE(again.readBinary(r));
        EXPECT_TRUE(*again.getParticleSubSystemType(0) == *effect.getParticleSubSystemType(0));
    }
    {
        VehicleWheelParticleEffect effect;
        // A file with a count of zero is valid and loads as an effect without sub-systems.
        EXPECT_TRUE(readEffect(effect, effectFile({})));
        EXPECT_TRUE(effect.getParticleSubSystems().empty());
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> badSecond = effectFile({dust, sparks});
    // Header, count and the same first record have the same length in both files, so the size of
    // this one is the offset at which the second record begins in the other.
    const std::vector<uint8_t> one = effectFile({dust});
    // The second record's name starts right after the first record.
    badSecond[one.size()] = 'X';
    std::vector<uint8_t> cut = effectFile({dust, sparks});
    // Ten bytes are fewer than the last record holds, so the first record stays whole and only the
    // second ends early.
    cut.resize(cut.size() - 10);
    // In the first three cases the first record is readable by itself, yet nothing of it may
    // remain: a file loads completely or not at all.
    const Case cases[] = {
        {"a bad second record", badSecond},
        {"a cut record", cut},
        {"a count of more records than there are", effectFile({dust}, 2)},
        {"a count past any car", effectFile({dust}, 100000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        VehicleWheelParticleEffect effect;
        EXPECT_FALSE(readEffect(effect, c.bytes));
        EXPECT_TRUE(effect.getParticleSubSystems().empty());
        EXPECT_TRUE(log.has({"refused"}));
    }
}

TEST_F(WheelParticles, AnUnreadableFileOrAnotherRecordLeavesTheListAsItWas) {
    VehicleWheelParticleEffect effect;
    // One sub-system is put in beforehand, so a reader that cleared the list before checking the
    // header would be noticed.
    effect.createParticleSubSystem();
    LogCapture log;
    EXPECT_FALSE(effect.readBinaryFile("media:/vehicle_config/none.vwp"));
    ByteWriter other;
    // This is the header of a single particle record, not of an effect. The name does not match,
    // so the read must stop before it touches the list.
    other.writeBufferValidate(Type::kRecordName, 24);
    ByteReader r(other.getBuffer(), static_cast<uint32_t>(other.getBufferSize()), false);
    EXPECT_FALSE(effect.readBinary(r));
    EXPECT_EQ(effect.getParticleSubSystems().size(), 1u);
    // One byte over the 16 MiB limit. The log is searched for the limit because zeros would fail
    // the header check too, and only the message tells that the size was the cause.
    folder_.write("media/wheels.vwp", std::string(16u * 1024u * 1024u + 1u, '\0'));
    EXPECT_FALSE(effect.readBinaryFile("media:/wheels.vwp"));
    EXPECT_TRUE(log.has({"16 MiB"}));
}

TEST_F(WheelParticles, SortingMovesTheNamedSubSystemsToTheFrontInTheOrderNamed) {
    struct Case {
        std::vector<std::string> have, names, want;
    };
    // Each name found takes the next place from the front. With B, C, A and the names A, B, A goes
    // to place 0 and B to place 1, which leaves C last. An unknown name such as Z uses up no
    // place.
    const Case cases[] = {
        {{"B", "C", "A"}, {"A", "B"}, {"A", "B", "C"}},
        {{"B", "C", "A"}, {"Z"}, {"B", "C", "A"}},
        {{"B", "C", "A"}, {}, {"B", "C", "A"}},
        {{"A", "B"}, {"B", "A", "A", "B"}, {"B", "A"}},  // once every place is taken, later names move nothing
    };
    for (const Case& c : cases) {
        VehicleWheelParticleEffect effect;
        // The sub-systems are not initialized, because sorting looks at nothing but the names.
        for (const std::string& n : c.have) effect.createParticleSubSystem()->getType().name_ = n;
        effect.sort(c.names);
        std::vector<std::string> got;
        for (VehicleWheelParticles* s : effect.getParticleSubSystems()) got.push_back(s->getType().name_);
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(WheelParticles, AFrameWithoutAVehicleDoesNothingAndAFrameWithOneAsksForTheDeferredMoveAndDrawing) {
    VehicleWheelParticleEffect effect;
    VehicleWheelParticles* s = subSystem(effect, rateType(1.0f));
    // Without a vehicle the call returns before it hands over a car or sets the deferred flags, so
    // the sub-system is not queued for the engine's frame.
    effect.frameMove(nullptr, true, true, 0.0f);
    EXPECT_EQ(s->getUpdater()->getVehicle(), nullptr);
    EXPECT_FALSE(s->getParticleSystem()->getDeferredUpdate());
    const WheelParticleVehicleState car = carOnGround(sand_.get());
    effect.frameMove(&car, true, true, 0.0f);
    // The direct setVehicle calls in other tests bind the updater to the caller's car. Here it
    // points into the effect, so the caller's state need not outlive the call.
    EXPECT_EQ(s->getUpdater()->getVehicle(), &effect.getVehicleState()) << "the updaters read the effect's copy";
    EXPECT_TRUE(s->getUpdater()->GetEmitterBound().Contains(car.position() + Point3D(40, 20, 40)))
        << "the box the engine culls by lies about the car, half the bound size each way";
    EXPECT_FALSE(s->getUpdater()->GetEmitterBound().Contains(car.position() + Point3D(60, 0, 0)));
    EXPECT_TRUE(s->getParticleSystem()->getDeferredUpdate());
    EXPECT_TRUE(s->getParticleSystem()->getDeferredRender());
    // The engine's own frame moves and draws what the wheels threw.
    engine_->frameMoveLegacyParticles(50.0f);
    EXPECT_GT(effect.getParticleCount(), 0);
}

TEST_F(WheelParticles, TheColourIsShadedByTheSkyAndASkyWithoutLightLeavesItUnchanged) {
    // The environment is a global pointer, so the old value is kept and put back at the end. The
    // checks in between are EXPECT ones, which do not leave the function early, so the restore is
    // reached even after a failure.
    Environment* previous = Environment::pInstance_;
    auto* sky = new Environment();
    Environment::pInstance_ = sky;
    struct Case {
        Point3D diffuse, ambient;
        float light, want;
    };
    // colour 0.5 times (diffuse times light + ambient) over (diffuse + ambient).
    const Case cases[] = {{Point3D(1, 1, 1), Point3D(0, 0, 0), 0.5f, 0.25f},
                          {Point3D(1, 1, 1), Point3D(1, 1, 1), 0.0f, 0.25f},
                          {Point3D(0, 0, 0), Point3D(0, 0, 0), 0.5f, 0.5f}};
    for (const Case& c : cases) {
        sky->SetDiffuseColor(c.diffuse);
        sky->SetAmbientColor(c.ambient);
        VehicleWheelParticleEffect effect;
        Type t = rateType(1.0f);
        t.use_light_factor_ = true;
        VehicleWheelParticles* s = subSystem(effect, t);
        WheelParticleVehicleState car = carOnGround(sand_.get());
        car.wheels[0].light_factor = c.light;
        s->getUpdater()->setVehicle(&car);
        s->getUpdater()->EmitParticles(0);
        int seen = 0;
        engine_->forEachParticleOf(s->getUpdater(), [&](Particle& p) {
            EXPECT_NEAR(p.color[0], c.want, 1e-6f);
            // Zero divided by zero would give a NaN; this looks at a second channel for it.
            EXPECT_TRUE(std::isfinite(p.color[1]));
            ++seen;
        });
        EXPECT_EQ(seen, 1);
    }
    // The pointer is put back before the object is deleted, so it never refers to freed memory.
    Environment::pInstance_ = previous;
    delete sky;
}

TEST_F(WheelParticles, AnEmptySpeedRangeGivesSpeedFactorOneAtOrAboveItAndZeroBelow) {
    for (float speed : {5.0f, 10.0f, 20.0f}) {
        VehicleWheelParticleEffect effect;
        Type t = rateType(0.0f);
        // With equal bounds the usual (speed - min) / (max - min) would divide by zero; the factor
        // becomes a plain threshold at 10 instead.
        t.speed_min_ = t.speed_max_ = 10.0f;
        // Factor 1 gives 60 particles a second, which is 60 * 0.05 = 3 in one step. This replaces
        // the constant curve that rateType made.
        t.rate_over_speed_ = FixedCurve(0.0f, 60.0f);  // 3 particles a step at factor 1, none at 0
        t.rate_over_speed_.set({{0, 0.0f}, {0, 1.0f}});
        VehicleWheelParticles* s = subSystem(effect, t);
        WheelParticleVehicleState car = carOnGround(sand_.get());
        // Only model_velocity is changed; linear_velocity stays at 20. That speed 5 spawns nothing
        // shows that the factor is taken from model_velocity.
        car.model_velocity = Point3D(0, 0, speed);
        s->getUpdater()->setVehicle(&car);
        s->getUpdater()->EmitParticles(0);
        EXPECT_EQ(s->getUpdater()->getParticleCount(), speed >= 10.0f ? 3 : 0) << speed;
    }
}

}  // namespace
