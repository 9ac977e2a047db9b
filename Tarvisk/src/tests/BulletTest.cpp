// Bullets in flight: straight flight over uneven frames, hits on every shape
// kind at the point and normal the ray formulas give, guidance, the registry.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <deque>
#include <memory>

#include "Network/NetworkEntity.h"
#include "Physic/RigidBodyParticleSystem.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialConfig.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Korvane/ImpactEffectManager.h"
#include "ParticleModule/Particle.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/ParticleSystemInstance.h"
#include "ParticleModule/ParticleSystemType.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"
#include "WeaponFixture.h"

namespace {
using weapon_test::RecordingModel;
using weapon_test::RecordingShooter;
using weapon_test::Target;
using weapon_test::WeaponFixture;

// Bullet's own collision world holding one shape, for its closest-hit ray test.
struct RawBulletWorld {
    // The order of these members matters: the dispatcher takes the configuration's address, and
    // the world takes the addresses of the three before it. They are destroyed in reverse, so the
    // world goes before the parts it uses.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::unique_ptr<btCollisionShape> shape;
    btCollisionObject object;

    // Takes ownership of the shape. The collision object and the world only point to it, so the
    // shape has to live as long as they do.
    RawBulletWorld(btCollisionShape* s, const Point3D& at) : shape(s) {
        object.setCollisionShape(shape.get());
        object.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
        world.addCollisionObject(&object);
    }
    // The object is declared after the world and so destroyed before it. Without this call the
    // world would still list a dead object while it is being torn down.
    ~RawBulletWorld() { world.removeCollisionObject(&object); }
    // Returns false on a miss and then leaves point and normal as they were.
    bool ray(const Point3D& from, const Point3D& to, Point3D& point, Point3D& normal) {
        const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
        btCollisionWorld::ClosestRayResultCallback result(a, b);
        world.rayTest(a, b, result);
        if (!result.hasHit()) return false;
        point = Point3D(result.m_hitPointWorld.x(), result.m_hitPointWorld.y(), result.m_hitPointWorld.z());
        normal = Point3D(result.m_hitNormalWorld.x(), result.m_hitNormalWorld.y(), result.m_hitNormalWorld.z());
        return true;
    }
};

// Ground of material 4 (physics material 9) west of x = 0 and of no material east of it.
class HalfMaterialTerrain : public AbstractTerrain {
public:
    ENTITY_TYPE_OPERATIONS(HalfMaterialTerrain)
    void Init(const char*) override {}
    void Render() override {}
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    ref_ptr<TerrainRenderMaterial> getRenderMaterialAt(const Point3D& p) override {
        // The point x = 0 itself counts as bare ground. The empty reference stands for ground
        // without a material.
        if (p.x >= 0.0f) return {};
        ref_ptr<TerrainMaterialConfig> config(new TerrainMaterialConfig(4, "gravel"));
        config->setPhysicMaterialId(9);
        return ref_ptr<TerrainRenderMaterial>(new TerrainRenderMaterial(config));
    }
};

class TerrainModel : public RecordingModel {
public:
    TerrainModel() : RecordingModel(PHYT_Terrain) {}
};

// The divisor is at least 1, so close to the origin this becomes an absolute error. With a limit
// of 1e-5, a point 50 units out may be off by 5e-4, and one at 0.5 by 1e-5.
float relativeError(const Point3D& a, const Point3D& b) { return (a - b).mag() / std::max(b.mag(), 1.0f); }

// A particle engine of its own with a system of rigid-body particles (material 7) and a plain system; the particles
// are placed and registered for lookup by hand. The previous engine comes back at the end.
class LookupParticles {
public:
    // previous_ is declared before engine_ and therefore initialised first, so it reads the old
    // instance before the new engine is constructed.
    LookupParticles() : previous_(ParticleSystemEngine::instance_), engine_(new ParticleSystemEngine()) {
        engine_->Init();
        // The type settings come before initPhysics(), and the rigid-body system is only fetched
        // after it. Four actors are enough, as each test case adds one rigid particle.
        rigid_type_->PXTType = 3;
        rigid_type_->PXTMaxActors = 4;
        rigid_type_->initPhysics();
        rigid_type_->getRigidBodies()->setMaterialID(7);
        rigid_ = std::make_unique<ParticleSystemUpdater>(rigid_type_);
        plain_ = std::make_unique<ParticleSystemUpdater>(plain_type_);
    }
    ~LookupParticles() {
        // The lookup holds raw pointers, so the particles leave it while both they and the engine
        // still exist. The updaters go next, then the engine, and last the global pointer returns
        // to the previous engine.
        for (Particle& p : particles_) engine_->getLookupManager()->remove(0, &p);
        rigid_.reset();
        plain_.reset();
        delete engine_;
        ParticleSystemEngine::instance_ = previous_;
    }
    // A registered particle at a point; a rigid one gets its body at once.
    Particle& add(const Point3D& at, bool rigid) {
        Particle& p = particles_.emplace_back();
        p.position = at;
        p.updater = rigid ? static_cast<AbstractParticleUpdaterOld*>(rigid_.get()) : plain_.get();
        if (rigid) {
            // For a rigid particle, kind holds the slot of its body. The test passes it to
            // getSlotActor() to find the actor that a hit should name.
            p.kind = bodies()->addParticle(at, Point3D(), 1000.0f);
            bodies()->update(0.0f);
        }
        // Registered last, when position, updater and body slot are already filled in.
        engine_->getLookupManager()->add(0, &p);
        return p;
    }
    RigidBodyParticleSystem* bodies() const { return rigid_type_->getRigidBodies(); }

private:
    ParticleSystemEngine* previous_;
    ParticleSystemEngine* engine_;
    ref_ptr<ParticleSystemType> rigid_type_{new ParticleSystemType()};
    ref_ptr<ParticleSystemType> plain_type_{new ParticleSystemType()};
    std::unique_ptr<ParticleSystemUpdater> rigid_, plain_;
    // Both the lookup and the reference returned by add() would break if a container moved its
    // elements as it grew.
    std::deque<Particle> particles_;  // the lookup holds pointers: a deque keeps them in place
};

TEST_F(WeaponFixture, ABulletFliesStraightWithoutGravityOverUnevenFrames) {
    ref_ptr<WeaponInstance> gun = weapon();
    BulletType& type = gun->getWeaponType()->bullet_;
    type.BulletVelocity = 80.0f;
    type.BulletUseGravity = true;  // only carried
    const Point3D p0(1, 20, -3);
    Point3D v(0.3f, 0.1f, -0.9f);
    v.normalize();
    ref_ptr<Bullet> bullet = gun->emitBulletExternal(p0, v, nullptr);
    const double frames[] = {16.0, 33.0, 7.5, 50.0, 120.0, 1.0, 64.0};
    double t = 0.0;
    for (double ms : frames) {
        frame(ms);
        // Time is summed from what the engine reports for each frame, not from the requested
        // milliseconds, so the expected path follows the clock the bullet flies by. At 80 units
        // per second, half a second puts it 40 units from p0.
        t += engine_->getCurrentFrameTime() * 0.001;
        const Point3D expected = p0 + v * static_cast<float>(80.0 * t);
        EXPECT_LT(relativeError(bullet->getPosition(), expected), 1e-5f) << t;
    }
}

TEST_F(WeaponFixture, ABulletHitsEachShapeWhereTheRayFormulasSay) {
    struct Case {
        const char* name;
        int kind;  // 0 box, 1 sphere, 2 capsule (along x)
        Point3D centre;
        Point3D start;
        Point3D direction;
    };
    // The starts lie off the centre lines, so a hit point computed from the centre alone would be
    // wrong. For the capsule, x = -25.4 is well inside the straight part, which runs 3 units
    // either way from -25, so the ray meets the side and not a cap.
    const Case cases[] = {
        {"box face", 0, Point3D(30, 5, 0), Point3D(0.5f, 5.5f, 0.25f), Point3D(1, 0, 0)},
        {"sphere", 1, Point3D(0, 5, 40), Point3D(0.5f, 5.7f, 0), Point3D(0, 0, 1)},
        {"capsule side", 2, Point3D(-25, 5, 0), Point3D(-25.4f, 20, 0.3f), Point3D(0, -1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<WeaponInstance> gun = weapon(c.name);
        gun->getWeaponType()->bullet_.BulletVelocity = 200.0f;
        RecordingModel* target = nullptr;
        Point3D point, normal;
        Point3D d = c.direction;
        d.normalize();
        if (c.kind == 0) {
            target = body(physx::PxBoxGeometry(2, 2, 2), c.centre);
            // Slab test: the entry face is x = centre.x - 2.
            const float t = (c.centre.x - 2.0f - c.start.x) / d.x;
            // The box spans 28 to 32 in x, so t is 27.5 and the point is (28, 5.5, 0.25).
            point = c.start + d * t;
            normal = Point3D(-1, 0, 0);
        } else if (c.kind == 1) {
            target = body(physx::PxSphereGeometry(1.5f), c.centre);
            // |s + t d - c|^2 = r^2, the smaller root.
            const Point3D m = c.start - c.centre;
            const float b = m.dot(d), q = m.dot(m) - 1.5f * 1.5f;
            // Here b is -40 and q is 1598.49, which leaves 1.51 under the root and t at about
            // 38.77. The larger root would be the point where the ray leaves the sphere.
            const float t = -b - std::sqrt(b * b - q);
            point = c.start + d * t;
            normal = (point - c.centre) / 1.5f;
        } else {
            target = body(physx::PxCapsuleGeometry(1.0f, 3.0f), c.centre);
            // The cylinder about x: (y - cy)^2 + (z - cz)^2 = r^2 along a vertical ray.
            const float dz = c.start.z - c.centre.z;
            // With dz = 0.3 the height is 5 + sqrt(0.91), about 5.954, so the bullet falls about
            // 14.05 units from y = 20.
            const float y = c.centre.y + std::sqrt(1.0f - dz * dz);
            point = Point3D(c.start.x, y, c.start.z);
            normal = Point3D(0, y - c.centre.y, dz);
        }
        ref_ptr<Bullet> bullet = gun->emitBulletExternal(c.start, d, nullptr);
        const float distance = (point - c.start).mag();
        int framesToHit = 0;
        // The cap of 100 frames ends the loop when a bullet misses, and the assertion after it
        // then reports the miss.
        for (int i = 0; i < 100 && !bullet->isHit(); ++i, ++framesToHit) frame(20.0);
        ASSERT_TRUE(bullet->isHit());
        // The first frame whose 4-unit segment reaches the surface.
        EXPECT_EQ(framesToHit, static_cast<int>(std::floor(distance / 4.0f)) + 1);
        EXPECT_LT((bullet->getHitPosition() - point).mag(), 1e-4f * std::max(distance, 1.0f));
        EXPECT_LT((bullet->getHitNormal() - normal).mag(), 1e-4f);
        // Raw Bullet's ray test over the same shape agrees, to the precision of its iterative convex cast (about a
        // hundredth); the formulas above are the exact reference.
        btCollisionShape* shape = nullptr;
        if (c.kind == 0) shape = new btBoxShape(btVector3(2, 2, 2));
        if (c.kind == 1) shape = new btSphereShape(1.5f);
        // The two libraries measure capsules differently: PhysX takes half the length of the
        // straight part, Bullet the full length, so 3 above and 6 here describe the same shape.
        // Both put the axis along x.
        if (c.kind == 2) shape = new btCapsuleShapeX(1.0f, 6.0f);
        shape->setMargin(0.0f);
        RawBulletWorld raw(shape, c.centre);
        Point3D rawPoint, rawNormal;
        // The ray is 100 units long, more than the distance in any of the three cases.
        ASSERT_TRUE(raw.ray(c.start, c.start + d * 100.0f, rawPoint, rawNormal));
        EXPECT_LT((bullet->getHitPosition() - rawPoint).mag(), 1e-2f * std::max(distance, 1.0f));
        EXPECT_LT((bullet->getHitNormal() - rawNormal).mag(), 5e-2f);
        ASSERT_EQ(target->contacts.size(), 1u);
        EXPECT_EQ(target->contacts[0].events, 0x81u);
        EXPECT_EQ(target->contacts[0].data.direct_hit, 1);
    }
}

TEST_F(WeaponFixture, ABulletThatDoesNotMoveCastsNoRayAndCannotHit) {
    ref_ptr<WeaponInstance> gun = weapon();
    gun->getWeaponType()->bullet_.BulletVelocity = 0.0f;
    // The bullet starts at the centre of this box, so an overlap test would report a hit. Only a
    // ray along the path travelled, which has no length here, explains the expected miss.
    RecordingModel* box = body(physx::PxBoxGeometry(1, 1, 1), Point3D(0, 0, 0));
    ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(0, 0, 0), Point3D(1, 0, 0), nullptr);
    frame(16.0);
    // A frame of no duration must not produce a hit either.
    frame(0.0);
    EXPECT_FALSE(bullet->isHit());
    EXPECT_TRUE(box->contacts.empty());
}

TEST_F(WeaponFixture, GuidanceTwoWithoutATargetFliesStraightAndLeavesItsSpringAlone) {
    ref_ptr<WeaponInstance> gun = weapon();
    BulletType& type = gun->getWeaponType()->bullet_;
    type.BulletGuidanceType = 2;
    ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(0, 10, 0), Point3D(1, 0, 0), nullptr);
    // The factor is at full strength, so the missing target, id -1, is the only thing that keeps
    // the bullet straight.
    bullet->setHomingFactor(1.0f);
    ASSERT_EQ(bullet->getHomingTargetId(), -1);
    for (int i = 0; i < 5; ++i) frame(20.0);
    EXPECT_FLOAT_EQ(bullet->getDirection().x, 1.0f);
    EXPECT_FLOAT_EQ(bullet->getNoisePosition().magsquared(), 0.0f);
    EXPECT_FLOAT_EQ(bullet->getHomingFactor(), 1.0f);
}

TEST_F(WeaponFixture, AHomingFactorOfZeroNeverTurnsAndOneAboveOneTurnsAsFastAsOne) {
    struct Case {
        float factor;
    };
    const Case cases[] = {{0.0f}, {2.0f}, {1.0f}};
    // The start values differ from each other and are negative, so the comparisons at the end fail
    // if one of the two cases does not store its turn.
    float turnAtOne = -1.0f, turnAtTwo = -2.0f;
    for (const Case& c : cases) {
        ref_ptr<WeaponInstance> gun = weapon();
        BulletType& type = gun->getWeaponType()->bullet_;
        type.BulletGuidanceType = 2;
        // Noise would disturb the flight direction, and the turns of separate bullets could no
        // longer be compared for equality.
        type.use_homing_noise_ = false;
        Target target(Point3D(0, 10, 100));
        const int id = manager_->registerHomingShootable(&target);
        gun->setOrientation(Point3D(0, 10, 0), Point3D(1, 0, 0));
        // The target lies along z while the gun points along x, 90 degrees apart. An angle of 180
        // keeps that target eligible.
        gun->getWeaponType()->bullet_.BulletHomingAngleFar = 180.0f;
        // The gun has to pick its target before it fires, because the bullet is expected to carry
        // the target's id from the moment it is emitted.
        gun->updateHomingFactor(1.0f);
        ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(0, 10, 0), Point3D(1, 0, 0), nullptr);
        ASSERT_EQ(bullet->getHomingTargetId(), id);
        // Replaces the factor the bullet was fired with, so the cases differ in this value alone.
        bullet->setHomingFactor(c.factor);
        frame(20.0);
        frame(20.0);
        const float turn = (bullet->getDirection() - Point3D(1, 0, 0)).mag();
        if (c.factor == 0.0f) {
            EXPECT_FLOAT_EQ(turn, 0.0f);
        }
        if (c.factor == 1.0f) turnAtOne = turn;
        if (c.factor == 2.0f) turnAtTwo = turn;
        EXPECT_TRUE(target.getIsHomedShotThisFrame() || c.factor == 0.0f);
        // The manager was given the address of a local object, so it must let go before the loop
        // body ends.
        manager_->releaseHomingShootable(&target);
    }
    EXPECT_GT(turnAtOne, 0.0f);
    EXPECT_FLOAT_EQ(turnAtOne, turnAtTwo);
}

TEST_F(WeaponFixture, AVerticalDirectionTakesItsRowsFromTheXAxis) {
    ref_ptr<WeaponInstance> gun = weapon();
    ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(0, 0, 0), Point3D(0, 1, 0), nullptr);
    // The first two directions are parallel to the y axis, where a cross product with that axis is
    // zero and gives no sideways row. The second also has length 3, so the check on f shows that
    // setDirection() normalises. The third is an ordinary slanted direction.
    for (const Point3D& d : {Point3D(0, 1, 0), Point3D(0, -3, 0), Point3D(0.3f, 0.2f, -0.5f)}) {
        bullet->setDirection(d);
        const matrix_t& pose = bullet->getPose();
        const Point3D f = pose.getForwardFast(), u = pose.getUpwardFast(), s = pose.getSidewaysFast();
        EXPECT_NEAR(f.mag(), 1.0f, 1e-6f);
        EXPECT_NEAR(u.mag(), 1.0f, 1e-6f);
        EXPECT_NEAR(s.mag(), 1.0f, 1e-6f);
        EXPECT_NEAR(f.dot(u), 0.0f, 1e-6f);
        EXPECT_NEAR(f.dot(s), 0.0f, 1e-6f);
        EXPECT_NEAR(u.dot(s), 0.0f, 1e-6f);
    }
}

TEST_F(WeaponFixture, TheRegistryKeepsTheFirstBulletOfAKeyAndOrdersByBothFields) {
    ref_ptr<WeaponInstance> gun = weapon();
    ref_ptr<Bullet> a = gun->emitBulletExternal(Point3D(), Point3D(1, 0, 0), nullptr);
    ref_ptr<Bullet> b = gun->emitBulletExternal(Point3D(), Point3D(1, 0, 0), nullptr);
    ref_ptr<Bullet> c = gun->emitBulletExternal(Point3D(), Point3D(1, 0, 0), nullptr);
    // The first field needs more than 32 bits: cut down to 32 it would be 0. The lookup and the
    // comparison below would notice such a loss.
    EXPECT_TRUE(a->registerId(NetworkObjectID(0x100000000ull, 1)));
    EXPECT_FALSE(b->registerId(NetworkObjectID(0x100000000ull, 1))) << "a held key refuses";
    EXPECT_FALSE(b->isRegistered());
    EXPECT_FALSE(a->registerId(NetworkObjectID(5, 5))) << "a registered bullet keeps its id";
    // b was refused above and can still register under another key, so a refusal does not use up
    // the bullet.
    EXPECT_TRUE(b->registerId(NetworkObjectID(1, 0xFFFFFFFFu)));
    EXPECT_FALSE(c->registerRemoteId(NetworkObjectID(9, 2), 8)) << "the GUID is not the sender's";
    EXPECT_TRUE(c->registerRemoteId(NetworkObjectID(9, 2), 9));
    EXPECT_EQ(findBulletById(NetworkObjectID(0x100000000ull, 1)), a.get());
    EXPECT_EQ(findBulletById(NetworkObjectID(1, 0xFFFFFFFFu)), b.get());
    // Shares its first field with b's id but not the second, so a lookup that compared only one
    // field would wrongly find b.
    EXPECT_EQ(findBulletById(NetworkObjectID(1, 0)), nullptr);
    // The first field decides before the second: 1 is less than 0x100000000, although 0xFFFFFFFF
    // is greater than 0.
    EXPECT_TRUE(NetworkObjectID(1, 0xFFFFFFFFu) < NetworkObjectID(0x100000000ull, 0));
    gun->clearBullets();
}

TEST_F(WeaponFixture, ABulletOnTheTerrainTakesTheGroundsMaterialsAndTheirLastMatchingDecal) {
    // The terrain builds material configurations with id 4 during this test, so the static highest
    // id is saved here and put back at the end.
    const int32_t highestId = TerrainMaterialConfig::highest_id_;
    NetworkEntity network;
    network.setPhysicActorTableActive(true);
    ref_ptr<ImpactEffectManager> impacts(new ImpactEffectManager());
    HalfMaterialTerrain terrain;
    AbstractTerrain::current_terrain_ = &terrain;
    // The box reaches 1 unit up from its centre at y = -1, so the ground surface is at y = 0,
    // where the hits are expected.
    TerrainModel* ground = body<TerrainModel>(physx::PxBoxGeometry(50, 1, 50), Point3D(0, -1, 0), false);
    PhysicActor* actor = ground->getActors().front();
    // The actor may already have an index from the active table. It is added only if it has none,
    // so it is not entered twice.
    if (actor->getNetworkIndex() < 0) network.addPhysicActor(actor);

    ref_ptr<WeaponInstance> gun = weapon();
    BulletType& type = gun->getWeaponType()->bullet_;
    type.BulletVelocity = 100.0f;
    // On gravel the first entry matches by physics material 9 and the second by terrain material
    // 4, while the third, for material 5, matches neither ground. Reading the last match gives
    // radius 0.7 and lifetime 500. The bare ground gets 0.1 and 10000, which none of the entries
    // contain.
    type.impact_decal_config_.resize(3);
    type.impact_decal_config_[0].physic_material_id_ = 9;
    type.impact_decal_config_[0].radius_ = 0.3f;
    type.impact_decal_config_[1].terrain_material_ = 4;
    type.impact_decal_config_[1].radius_ = 0.7f;
    type.impact_decal_config_[1].lifetime_ = 500.0f;
    type.impact_decal_config_[2].terrain_material_ = 5;
    type.impact_decal_config_[2].radius_ = 2.0f;
    struct Case {
        const char* name;
        float x;
        int32_t terrain_material, physic_material;
        float radius, lifetime;
    };
    // Both entries match the gravel; the later one is drawn. Where the ground has no material, no entry
    // matches and the shape's own material is not taken for the ground's.
    const Case cases[] = {{"gravel", -10.0f, 4, 9, 0.7f, 500.0f}, {"bare", 10.0f, -1, -1, 0.1f, 10000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t decals = impacts->numDecals();
        ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(c.x, 6, 0), Point3D(0, -1, 0), nullptr);
        // The bullet covers 2 units per frame from a height of 6, so 20 frames are far more than
        // it needs.
        for (int i = 0; i < 20 && !bullet->isHit(); ++i) frame(20.0);
        ASSERT_TRUE(bullet->isHit());
        EXPECT_NEAR(bullet->getHitPosition().y, 0.0f, 1e-4f);
        EXPECT_EQ(bullet->getTerrainMaterialId(), c.terrain_material);
        EXPECT_EQ(bullet->getPhysicMaterialId(), c.physic_material);
        ASSERT_EQ(impacts->numDecals(), decals + 1);
        const ImpactEffect& decal = *impacts->getDecals().back();
        EXPECT_FLOAT_EQ(decal.getSize(), c.radius);
        EXPECT_FLOAT_EQ(decal.getMaxLifetime(), c.lifetime);
    }
    gun->clearBullets();
    // The terrain is a local object, so the global pointer is cleared before it goes away.
    AbstractTerrain::current_terrain_ = nullptr;
    TerrainMaterialConfig::highest_id_ = highestId;
}

TEST_F(WeaponFixture, APeerHitReplaysOnceOnlyForTheSendersOwnBullet) {
    NetworkEntity network;
    network.setPhysicActorTableActive(true);
    RecordingModel* box = body(physx::PxBoxGeometry(1, 1, 1), Point3D(5, 0, 0));
    PhysicActor* actor = box->getActors().front();
    int32_t index = actor->getNetworkIndex();
    if (index < 0) index = network.addPhysicActor(actor);
    ref_ptr<WeaponInstance> gun = weapon();
    RecordingShooter remote(true);
    ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(), Point3D(1, 0, 0), &remote);
    // The id's first field has to equal the sending peer, 42, or the registration is refused. The
    // hit messages below are measured against the same peer.
    ASSERT_TRUE(bullet->registerRemoteId(NetworkObjectID(42, 3), 42));
    // Correct in all but the sender, so peer 41 is the only ground for refusing it.
    BulletHitMessage forged(bullet.get(), TimeStamp(), index, 0, Point3D(4, 0, 0), Point3D(-1, 0, 0), 0.0f);
    forged.setSenderPeer(41);
    EXPECT_FALSE(bullet->applyRemoteHit(forged));
    EXPECT_TRUE(box->contacts.empty());
    // Comes from the right peer, but its hit position is not a number. Neither refused message
    // marks the bullet as hit, since the real one is still accepted afterwards.
    BulletHitMessage broken(bullet.get(), TimeStamp(), index, 0, Point3D(NAN, 0, 0), Point3D(-1, 0, 0), 0.0f);
    broken.setSenderPeer(42);
    EXPECT_FALSE(bullet->applyRemoteHit(broken));
    BulletHitMessage real(bullet.get(), TimeStamp(), index, 0, Point3D(4, 0, 0), Point3D(-1, 0, 0), 0.0f);
    real.setSenderPeer(42);
    EXPECT_TRUE(bullet->applyRemoteHit(real));
    // The repeated message also returns true but adds no second contact. The return value alone
    // therefore does not tell whether the hit was applied just now.
    EXPECT_TRUE(bullet->applyRemoteHit(real));
    EXPECT_EQ(box->contacts.size(), 1u) << "a bullet is hit once";
    EXPECT_EQ(bullet->getHitPosition().x, 4.0f);
    gun->clearBullets();
}

TEST_F(WeaponFixture, AHomingBulletStrikesTheFirstPhysicsParticleWithinReachOfItsPathAhead) {
    // The bullet flies along +x at y = 10 and 100 units/s: each 20 ms frame it looks 2 units ahead of where it is.
    struct Case {
        const char* name;
        float homing;
        float offset;     // of the rigid particle from the flight line, at x = 3 (inside the first look-ahead)
        bool plainFirst;  // a particle without a body registered first, on the line
        bool hit;
    };
    // The reach is 1 unit and includes its limit: an offset of 1.0 hits and 1.0625 misses. Both
    // numbers are exact in binary, so rounding of the literals does not blur the limit. In the
    // fourth case the rigid particle is within reach too, but the search stops at the bodiless one
    // found first.
    const Case cases[] = {
        {"within reach", 1.0f, 0.5f, false, true},  {"exactly at the reach", 1.0f, 1.0f, false, true},
        {"passes by", 1.0f, 1.0625f, false, false}, {"the first found has no body", 1.0f, 0.5f, true, false},
        {"not homing", 0.0f, 0.5f, false, false},
    };
    NetworkEntity network;
    network.setPhysicActorTableActive(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so no particle from an earlier case is left in the lookup.
        LookupParticles particles;
        if (c.plainFirst) particles.add(Point3D(3, 10, 0), false);
        const Particle& target = particles.add(Point3D(3, 10 + c.offset, 0), true);
        PhysicActor* body = particles.bodies()->getSlotActor(static_cast<uint32_t>(target.kind));
        ASSERT_NE(body, nullptr);
        int32_t index = body->getNetworkIndex();
        if (index < 0) index = network.addPhysicActor(body);

        ref_ptr<WeaponInstance> gun = weapon(c.name);
        BulletType& type = gun->getWeaponType()->bullet_;
        type.BulletVelocity = 100.0f;
        // With guidance type 0 and no target, only the homing factor set below separates the cases
        // that strike particles from the one that does not.
        type.BulletGuidanceType = 0;
        ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(0, 10, 0), Point3D(1, 0, 0), nullptr);
        bullet->setHomingFactor(c.homing);
        frame(20.0);
        // The bullet stops where it stands after one frame, at about x = 2, and not at the
        // particle at x = 3. From there it looks ahead to x = 4, which takes the particle in.
        const Point3D afterOne(static_cast<float>(100.0 * engine_->getCurrentFrameTime() * 0.001), 10, 0);
        // Further frames carry the bullet past the particle.
        for (int i = 0; i < 4 && !bullet->isHit(); ++i) frame(20.0);
        ASSERT_EQ(bullet->isHit(), c.hit);
        if (c.hit) {
            EXPECT_LT(relativeError(bullet->getHitPosition(), afterOne), 1e-5f);
            // The normal points straight back along the flight, with no part towards the particle,
            // although that sits above the line.
            EXPECT_FLOAT_EQ(bullet->getHitNormal().x, -1.0f);
            EXPECT_FLOAT_EQ(bullet->getHitNormal().y, 0.0f);
            EXPECT_EQ(bullet->getPhysicMaterialId(), 7);
            EXPECT_EQ(bullet->getHitActorIndex(), index);
        } else {
            EXPECT_GT(bullet->getPosition().x, 5.0f) << "the bullet flew on past the particle";
        }
        // The table entry goes before the particle system, which is destroyed with its bodies at
        // the end of this loop pass.
        network.clearPhysicActor(index);
        gun->clearBullets();
    }
}

}  // namespace
