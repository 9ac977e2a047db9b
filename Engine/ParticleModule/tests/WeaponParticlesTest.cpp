// The legacy particle systems and the weapon effects on them: the ring and
// the deferred frame, the quads a particle becomes, the bullet sprite's
// fades, the trail's puffs and spin, the muzzle flash's parts and how they
// follow the gun, the holder and the settings keys.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FileIO/Settings.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Environment.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleFlatDrawer.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/WeaponParticleSystem.h"
#include "ParticleModule/WeaponParticleUpdaters.h"
#include "ParticleTestSupport.h"

namespace {

// A particle engine of the test's own; the previous instance comes back at the end.
class WeaponParticlesTest : public ::testing::Test {
protected:
    // The old instance is saved before the new engine is constructed, so TearDown can put it back.
    // Resetting the updaters' statics keeps wind and camera values of an earlier test out of this
    // one.
    void SetUp() override {
        previous_ = ParticleSystemEngine::instance_;
        engine_ = new ParticleSystemEngine();
        engine_->Init();
        AbstractParticleUpdaterOld::initParams();
    }
    // The systems go while the engine that created them still exists, and the saved instance is
    // restored last, after the test's engine has been destroyed.
    void TearDown() override {
        for (CParticleSystemOld* s : systems_) delete s;
        delete engine_;
        ParticleSystemEngine::instance_ = previous_;
    }
    // Makes an updater together with a system to run it and returns only the updater, which is
    // what the tests talk to. The system is remembered for TearDown to delete. The capacity is the
    // limit on live particles: with 2, a third emit returns null.
    template <class Updater>
    Updater* make(int capacity) {
        auto* updater = new Updater();
        systems_.push_back(engine_->createParticleSystem(capacity, 7, updater, 0, 1));
        return updater;
    }
    // The time is in milliseconds, the unit of a particle's age and lifetime.
    void step(int frames, float dt) {
        for (int i = 0; i < frames; ++i) engine_->frameMoveLegacyParticles(dt);
    }
    // The pointers lead to the engine's own particles, so a test can change a particle through
    // them. Collect them again after a step, since a step can end particles and add new ones.
    std::vector<Particle*> particlesOf(const AbstractParticleUpdaterOld* updater) {
        std::vector<Particle*> out;
        engine_->forEachParticleOf(updater, [&](Particle& p) { out.push_back(&p); });
        return out;
    }
    // Kind values belong to one updater class, so the count is limited to the particles of the
    // given updater.
    int countKind(const AbstractParticleUpdaterOld* updater, int kind) {
        int n = 0;
        for (Particle* p : particlesOf(updater)) n += p->kind == kind ? 1 : 0;
        return n;
    }

    ParticleSystemEngine* engine_ = nullptr;
    ParticleSystemEngine* previous_ = nullptr;
    std::vector<CParticleSystemOld*> systems_;
};

// A gun that a test turns or moves by assigning the two fields. The flash parts read it again on
// later steps, so it must stay alive while they do, or be given up through forgetMuzzle.
struct WeaponParticlesMuzzle : WeaponMuzzle {
    Point3D position{0, 0, 0};
    Point3D direction{0, 0, 1};
    Point3D getPosition() const override { return position; }
    Point3D getDirection() const override { return direction; }
};

TEST(ParticleUpdaterBase, LifetimePercentageAndInterpolation) {
    const struct {
        float age, lifetime, expected;
    } cases[] = {{5, 0, 1}, {0, 0, 1}, {-5, 100, 0}, {150, 100, 1}, {25, 100, 0.25f}};
    // A lifetime of 0 counts as fully elapsed, even at age 0, so nothing is divided by zero.
    // Otherwise the result is age over lifetime held between 0 and 1: 25 of 100 gives 0.25, and
    // 150 of 100 gives 1.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(AbstractParticleUpdaterOld::GetLifetimePercentage(c.age, c.lifetime), c.expected)
            << c.age << " of " << c.lifetime;
    }
    // The factor is not clamped: 2 + (4 - 2) × 1.5 = 5, which lies beyond the end value.
    EXPECT_FLOAT_EQ(AbstractParticleUpdaterOld::GetInterpolation(2, 4, 1.5f), 5.0f);
}

// The frame's statics take the level's wind, weakened in fair weather, along the ground only; without an
// engine the wind of the last frame stays.
TEST(ParticleUpdaterBase, TheFramesWindIsTheLevelsAlongTheGround) {
    AbstractParticleUpdaterOld::initParams();
    // Declared outside the host's block so that it outlives the engine, which the last part of the
    // test needs.
    Environment environment;
    Point3D wind;
    {
        TestEngineHost host;
        environment.setUpdateWeather(false);
        // The environment moves its wind on only while a camera looks.
        host.getCamera()->SetViewportCamera(0, new PositionCamera(Point3D(3, 4, 5)));
        environment.Update(false);
        environment.setBadWeatherFactor(0.5f);
        wind = environment.GetWindVector();
        // With no wind at all, the later comparisons with the kept and the cleared wind would
        // prove nothing.
        ASSERT_GT(wind.mag(), 0.0f);
        // The frame time comes in as milliseconds and is stored in seconds, so 20 becomes 0.02.
        // The same call copies the camera's position, whose y is 4.
        AbstractParticleUpdaterOld::updateStaticParams(20.0f);
        EXPECT_FLOAT_EQ(AbstractParticleUpdaterOld::last_frame_time_seconds_, 0.02f);
        EXPECT_FLOAT_EQ(AbstractParticleUpdaterOld::camera_position_.y, 4.0f);
        EXPECT_FLOAT_EQ(AbstractParticleUpdaterOld::wind_vector_.x, std::sin(1.0f) * 0.6f)
            << "a fair day's wind is weaker";
        EXPECT_EQ(AbstractParticleUpdaterOld::wind_vector_.y, 0.0f);
        EXPECT_FLOAT_EQ(AbstractParticleUpdaterOld::wind_vector_.z, std::cos(1.0f) * 0.6f);
    }
    // The host went with its block, so this update runs without an engine and has to leave the
    // wind of the previous call in place.
    AbstractParticleUpdaterOld::updateStaticParams(20.0f);
    EXPECT_FLOAT_EQ(AbstractParticleUpdaterOld::wind_vector_.x, wind.x);
    // With no engine running, an environment still alive is not a level's: the frame takes no wind from it.
    AbstractParticleUpdaterOld::initParams();
    AbstractParticleUpdaterOld::updateStaticParams(20.0f);
    EXPECT_EQ(AbstractParticleUpdaterOld::wind_vector_.x, 0.0f);
    EXPECT_EQ(AbstractParticleUpdaterOld::wind_vector_.z, 0.0f);
    AbstractParticleUpdaterOld::initParams();
}

TEST(ParticleUpdaterBase, WithoutASystemTheShaderIndicesAreNone) {
    BulletParticleUpdater updater;
    // The updater was never given to a system, so there is nothing to set the effect on. The call
    // reports false, and the getters answer 10 and 4 for none.
    EXPECT_FALSE(updater.setShaderEffect(3));
    EXPECT_EQ(updater.getShaderEffect(), 10);
    EXPECT_EQ(updater.getShaderStage(), 4);
    // A camera nearer than the cull start fades nothing in.
    updater.setCullStartDistance(50.0f);
    updater.SetEmitterBound(AABB(Point3D(-1, -1, -1), Point3D(1, 1, 1)));
    updater.calculateCameraDistanceAlphaFade(Point3D(10, 0, 0));
    EXPECT_EQ(updater.getCameraDistanceAlphaFade(), 0.0f);
    // The camera is 5050 away, which is 5000 past the cull start of 50, so the fade is 5000 /
    // 9950, about 0.5025.
    updater.calculateCameraDistanceAlphaFade(Point3D(5050, 0, 0));
    EXPECT_NEAR(updater.getCameraDistanceAlphaFade(), 5000.0f / 9950.0f, 1e-4f);
}

TEST(ParticleQuads, AtlasCellsAndOrientations) {
    BulletParticleUpdater updater;
    Particle p{};
    p.position = Point3D(1, 2, 3);
    p.size = 1.0f;
    p.color[3] = 0.5f;
    ParticleVertex v[4] = {};
    const struct {
        int32_t frame;
        int rows, cols;
        float u, t, du, dt;
    } cells[] = {{70, 8, 8, 0.875f, 0.875f, 0.125f, 0.125f}, {5, 2, 4, 0.25f, 0.5f, 0.25f, 0.5f}};
    // Frame 70 lies beyond the 64 cells of an 8 by 8 atlas and is held to the last cell, column 7
    // and row 7, hence 0.875 twice. Frame 5 in 2 rows of 4 is column 1 of row 1, so it starts at
    // 0.25 and 0.5.
    for (const auto& c : cells) {
        p.frame = c.frame;
        updater.FillVertexBufferForParticle(v, 0, p, c.rows, c.cols, AbstractParticleUpdaterOld::ORIENT_HORIZONTAL);
        EXPECT_FLOAT_EQ(v[0].uv[0], c.u);
        EXPECT_FLOAT_EQ(v[0].uv[1], c.t);
        EXPECT_FLOAT_EQ(v[2].uv[0], c.u + c.du);
        EXPECT_FLOAT_EQ(v[2].uv[1], c.t + c.dt);
        // With size 1 around (1, 2, 3), the second corner is one to the side and one back: x is 1
        // + 1 = 2 and z is 3 - 1 = 2.
        EXPECT_FLOAT_EQ(v[1].position[0], 2.0f);
        EXPECT_FLOAT_EQ(v[1].position[2], 2.0f);
        EXPECT_FLOAT_EQ(v[3].color[3], 0.5f);
    }
    // An orientation outside 0 to 5 writes nothing but is counted.
    AbstractParticleUpdaterOld::dbg_num_fillbuffers_per_frame_ = 0;
    ParticleVertex untouched[4] = {};
    updater.FillVertexBufferForParticle(untouched, 0, p, 8, 8,
                                        static_cast<AbstractParticleUpdaterOld::ParticleOrientation>(6));
    EXPECT_EQ(AbstractParticleUpdaterOld::dbg_num_fillbuffers_per_frame_, 1);
    EXPECT_EQ(untouched[0].position[0], 0.0f);
    // A stretched particle without a direction has all four corners at its position.
    for (const auto o :
         {AbstractParticleUpdaterOld::ORIENT_STRETCHED, AbstractParticleUpdaterOld::ORIENT_STRETCHED_FORWARD,
          AbstractParticleUpdaterOld::ORIENT_STRETCHED_BACKWARD}) {
        // The particle was value-initialised and its direction never set, so it is zero and there
        // is no axis to stretch along.
        updater.FillVertexBufferForParticle(v, 0, p, 8, 8, o);
        for (const ParticleVertex& corner : v) EXPECT_FLOAT_EQ(corner.position[1], 2.0f) << o;
    }
    // A billboard carries its corners as offsets rotated by the particle's rotation.
    p.rotation = 90.0f;
    // Unrotated, the first corner's offset is (1, 0) at size 1; a quarter turn takes it to (0, 1).
    // The position stays the particle's centre, and the offset is applied when the quad is turned
    // to the camera.
    updater.FillVertexBufferForParticle(v, 0, p, 8, 8, AbstractParticleUpdaterOld::ORIENT_BILLBOARD);
    EXPECT_NEAR(v[0].corner[0], 0.0f, 1e-6f);
    EXPECT_NEAR(v[0].corner[1], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(v[0].position[2], 3.0f);
}

TEST_F(WeaponParticlesTest, ABulletSpriteFadesInAndOutOverItsLife) {
    auto* updater = make<BulletParticleUpdater>(10);
    BulletParticleParams params;
    params.alpha = 0.8f;
    params.glow = 2.0f;
    params.red = 0.25f;
    params.position = Point3D(1, 2, 3);
    params.direction = Point3D(0, 0, 1);
    Particle* p = updater->emit(params);
    ASSERT_NE(p, nullptr);
    // The glow is multiplied into the colour on emission: 0.25 × 2 = 0.5. The alpha starts at 0,
    // because the fade-in has yet to raise it.
    EXPECT_FLOAT_EQ(p->color[0], 0.5f);
    EXPECT_EQ(p->color[3], 0.0f);
    EXPECT_FLOAT_EQ(p->size, 2.0f);
    EXPECT_EQ(updater->GetCurrentActive(), 1);
    // -1: the step leaves the alpha as it was (past the fade-in and before the fade-out).
    const struct {
        float lifetime, age, alpha;
    } cases[] = {{1000, 50, 0.4f}, {1000, 500, -1}, {1000, 950, 0.4f}, {1000, 100, -1}, {100, 50, -1}, {100, 95, 0.4f}};
    // Each fade takes a tenth of the lifetime. With a lifetime of 1000 that is 100, so age 50
    // gives half of 0.8, and so does age 950 with 50 left. With a lifetime of 100 the fade-out
    // covers the last 10, so age 95 gives 0.4 again.
    for (const auto& c : cases) {
        p->lifetime = c.lifetime;
        p->age = c.age;
        p->color[3] = -1.0f;
        // Called directly rather than through a step, so the age stays exactly what the case set.
        // The alpha of -1 written before it is a marker that shows whether the call touched the
        // value.
        updater->OnUpdateParticleParameters(p);
        EXPECT_NEAR(p->color[3], c.alpha, 1e-5f) << c.lifetime << " at " << c.age;
    }
    // Nothing moves it; it ends by age.
    p->lifetime = 1000;
    p->age = 0;
    step(1, 999.0f);
    EXPECT_EQ(updater->GetCurrentActive(), 1);
    // The particle goes as soon as its age reaches the lifetime: 999 is still alive, 1000 is not.
    step(1, 1.0f);
    EXPECT_EQ(updater->GetCurrentActive(), 0);
}

TEST_F(WeaponParticlesTest, EmissionStopsAtTheLimit) {
    auto* updater = make<BulletParticleUpdater>(2);
    BulletParticleParams params;
    EXPECT_NE(updater->emit(params), nullptr);
    EXPECT_NE(updater->emit(params), nullptr);
    // A full system refuses the new particle rather than replacing an old one, so callers must
    // expect null.
    EXPECT_EQ(updater->emit(params), nullptr);
    EXPECT_EQ(updater->GetCurrentActive(), 2);
}

TEST_F(WeaponParticlesTest, ATrailHeadShedsOnePuffPerSpacingAndKeepsTheRest) {
    auto* updater = make<BulletTrailUpdater>(100);
    BulletTrailParams params;
    params.size_start_min = params.size_start_max = 2.0f;  // spacing 0.7 × 2 = 1.4
    params.direction = Point3D(1, 0, 0);
    Particle* head = updater->emit(params);
    ASSERT_NE(head, nullptr);
    // Emitting a trail makes more than the returned head: a flame and a glow come with it and take
    // up places in the same capacity.
    EXPECT_EQ(countKind(updater, BulletTrailUpdater::kFlame), 1);
    EXPECT_EQ(countKind(updater, BulletTrailUpdater::kGlow), 1);
    head->position = Point3D(1.0f, 0, 0);  // less than one spacing
    step(1, 10.0f);
    EXPECT_EQ(countKind(updater, BulletTrailUpdater::kPuff), 0);
    head->position = Point3D(3.5f * 1.4f, 0, 0);
    step(1, 10.0f);
    // The distance is measured from the head's start point, which the short first move left at 0.
    // The head is now 4.9 away, which holds three whole spacings of 1.4.
    EXPECT_EQ(countKind(updater, BulletTrailUpdater::kPuff), 3);
    // The start moves on by the spacings used up, to 4.2, and not to the head itself. The
    // remaining 0.7 therefore counts towards the next puff, and the spacing does not depend on the
    // frame rate.
    EXPECT_NEAR(head->start.x, 3.0f * 1.4f, 1e-4f);
    // Without a wave the puffs lie on the path.
    for (Particle* p : particlesOf(updater)) {
        if (p->kind != BulletTrailUpdater::kPuff) continue;
        EXPECT_NEAR(p->position.y, 0.0f, 1e-6f);
        EXPECT_NEAR(p->position.z, 0.0f, 1e-6f);
    }
    // The flame sits the flame distance behind the head, and dies with it.
    for (Particle* p : particlesOf(updater)) {
        if (p->kind == BulletTrailUpdater::kFlame) {
            EXPECT_NEAR(p->position.x, head->position.x - 0.3f, 1e-4f);
        }
    }
    head->age = head->lifetime + 10.0f;
    // The flame and the glow depend on the head, which itself ends only in a step. Two steps leave
    // room for them to go one frame after it.
    step(2, 10.0f);
    EXPECT_EQ(countKind(updater, BulletTrailUpdater::kFlame), 0);
    EXPECT_EQ(countKind(updater, BulletTrailUpdater::kGlow), 0);
}

TEST_F(WeaponParticlesTest, ATrailWithoutSpacingShedsNothing) {
    auto* updater = make<BulletTrailUpdater>(100);
    BulletTrailParams params;
    // The spacing is this factor times the puff size, so it becomes 0. No number of puffs could
    // fill the path at that spacing, and a long move must still shed nothing.
    params.distance_factor = 0.0f;
    Particle* head = updater->emit(params);
    ASSERT_NE(head, nullptr);
    head->position = Point3D(100, 0, 0);
    step(1, 10.0f);
    EXPECT_EQ(countKind(updater, BulletTrailUpdater::kPuff), 0);
}

TEST_F(WeaponParticlesTest, AHeadSpinningPastTwoTurnsGoesOnFromTheRemainder) {
    auto* updater = make<BulletTrailUpdater>(10);
    BulletTrailParams params;
    params.head_rotation = 1000.0f;
    Particle* head = updater->emit(params);
    ASSERT_NE(head, nullptr);
    head->value = 25.0f;
    step(1, 700.0f);  // 25 + 700 = 725 degrees
    // Two full turns are taken off, 725 - 720 = 5. Starting again from 0 would make the spin jump.
    EXPECT_NEAR(head->value, 5.0f, 1e-3f);
    EXPECT_EQ(head->rotation, 5.0f);
}

TEST_F(WeaponParticlesTest, MuzzleFlashPartsAndTheLimit) {
    WeaponParticlesMuzzle muzzle;
    MuzzleFlashParams params;
    params.direction = Point3D(0, 0, 1);
    params.radial_count = 0;
    params.smoke_count = 2;
    auto* updater = make<MuzzleFlashUpdater>(300);
    updater->emit(params, &muzzle);
    EXPECT_EQ(countKind(updater, MuzzleFlashUpdater::kDirectional), 1);
    EXPECT_EQ(countKind(updater, MuzzleFlashUpdater::kSpike), 0);
    EXPECT_EQ(countKind(updater, MuzzleFlashUpdater::kSmoke), 2);

    // With room for only two, the order of emission decides what is lost: the directional part
    // comes first, then one of the four spikes, and nothing is left for the smoke.
    auto* small = make<MuzzleFlashUpdater>(2);
    params.radial_count = 4;
    small->emit(params, &muzzle);
    EXPECT_EQ(countKind(small, MuzzleFlashUpdater::kDirectional), 1);
    EXPECT_EQ(countKind(small, MuzzleFlashUpdater::kSpike), 1);
    EXPECT_EQ(countKind(small, MuzzleFlashUpdater::kSmoke), 0);
}

// The spread of every round draws the engine's vector stream: the weapons' puffs, however many, never move it.
TEST_F(WeaponParticlesTest, TrailPuffsAndFlashSmokeLeaveTheShotsStreamAlone) {
    auto* trail = make<BulletTrailUpdater>(200);
    auto* flash = make<MuzzleFlashUpdater>(200);
    BulletTrailParams params;
    params.direction = Point3D(1, 0, 0);
    // Both spreads must be above 0, or the puffs would need no random numbers and the test would
    // pass without checking anything.
    params.random_pos = 0.5f;
    params.random_vel = 0.5f;
    // The shots' next draw, as it would come without any effect in between.
    const uint32_t seed = ParticleSystemEngineTestAccess::seed();
    const Point3D expected = ParticleSystemEngine::getRandomVec(-1.0f, 1.0f);
    // The draw above moved the stream on, so the seed is put back and the effects start from the
    // same state.
    ParticleSystemEngineTestAccess::seed() = seed;

    Particle* head = trail->emit(params);
    ASSERT_NE(head, nullptr);
    head->position = Point3D(10.0f, 0, 0);
    step(1, 10.0f);
    WeaponParticlesMuzzle muzzle;
    MuzzleFlashParams smoke;
    smoke.smoke_count = 4;
    flash->emit(smoke, &muzzle);
    int jittered = 0;
    // The head travels along x alone, so a y other than 0 can only come from a random offset.
    for (Particle* p : particlesOf(trail)) jittered += p->kind == BulletTrailUpdater::kPuff && p->position.y != 0.0f;
    EXPECT_GT(jittered, 0) << "the puffs drew their random offsets";
    EXPECT_EQ(countKind(flash, MuzzleFlashUpdater::kSmoke), 4);

    // Drawn from the restored seed, this matches the expected vector exactly only if nothing in
    // between used the stream.
    const Point3D shot = ParticleSystemEngine::getRandomVec(-1.0f, 1.0f);
    EXPECT_EQ(shot.x, expected.x);
    EXPECT_EQ(shot.y, expected.y);
    EXPECT_EQ(shot.z, expected.z);
}

TEST_F(WeaponParticlesTest, TheFlashsOwnGeneratorStartsAtFive) {
    MuzzleFlashUpdater updater;
    uint32_t state = 5;
    for (int i = 0; i < 3; ++i) {
        // The state keeps all 32 bits and wraps on overflow; only the returned value is cut to 31
        // bits and scaled to between 0 and 1. The first step gives 5 × 16807 = 84035, and so about
        // 0.0000391.
        state *= 16807u;
        EXPECT_FLOAT_EQ(updater.draw(), static_cast<float>(state & 0x7FFFFFFFu) * 4.656612873e-10f) << i;
    }
}

TEST_F(WeaponParticlesTest, SpikesAndTheFlashFollowTheGunAsItTurns) {
    WeaponParticlesMuzzle muzzle;
    MuzzleFlashParams params;
    params.direction = Point3D(0, 0, 1);
    params.smoke_count = 0;
    auto* updater = make<MuzzleFlashUpdater>(300);
    updater->emit(params, &muzzle);
    ASSERT_EQ(countKind(updater, MuzzleFlashUpdater::kSpike), 4);
    // The gun turns to +x and moves.
    muzzle.direction = Point3D(1, 0, 0);
    muzzle.position = Point3D(0, 5, 0);
    // The muzzle was changed after the flash was emitted, so the parts can only match it if the
    // step reads the gun again.
    step(1, 10.0f);
    for (Particle* p : particlesOf(updater)) {
        const Point3D off = p->position - muzzle.position;
        if (p->kind == MuzzleFlashUpdater::kDirectional) {
            EXPECT_NEAR(off.x, params.directional_length, 1e-4f);
            EXPECT_NEAR(p->color[3], 0.8f, 1e-4f);  // a fifth of its 50 ms gone
        } else {
            // Each spike leans forward along the new direction by the forward bias, 45 degrees here.
            EXPECT_NEAR(p->direction.x, std::sqrt(0.5f), 1e-4f);
            // A spike's centre sits its own size away from the muzzle, measured from where the gun
            // is now.
            EXPECT_NEAR(off.mag(), p->size, 1e-4f);
        }
    }
}

TEST_F(WeaponParticlesTest, TheHolderMakesStepsAndReleasesItsSystem) {
    // The holders are locals, so they are gone before TearDown deletes the engine they took their
    // systems from.
    WeaponParticleSystem bullets, trails, flashes;
    ASSERT_TRUE(bullets.createBulletParticleSystem(9, 1000));
    ASSERT_TRUE(trails.createTrailParticleSystem());
    ASSERT_TRUE(flashes.createMuzzleFlashParticleSystem());
    EXPECT_EQ(bullets.getSystem()->GetMaxParticles(), 1000);
    EXPECT_EQ(bullets.getSystem()->getShaderEffect(), 9);
    EXPECT_EQ(bullets.getSystem()->getShaderStage(), 1);
    EXPECT_EQ(flashes.getSystem()->GetMaxParticles(), 300);
    EXPECT_TRUE(trails.getSystem()->GetDoSortedFrameMove());
    EXPECT_EQ(engine_->getLegacySystems().size(), 3u);
    EXPECT_TRUE(bullets.getSystem()->GetParticleUpdater()->getRenderAlways());
    EXPECT_FALSE(trails.getSystem()->GetParticleUpdater()->getRenderAlways());
    EXPECT_TRUE(trails.getSystem()->GetParticleUpdater()->getUpdateAlways());

    Particle* sprite = bullets.takeUpdaterParticle(BulletParticleParams());
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(trails.takePooledParticle(BulletTrailParams()), nullptr);
    WeaponParticlesMuzzle muzzle;
    flashes.emitMuzzleFlash(MuzzleFlashParams(), &muzzle);
    // Only the bullets ask for a frame. The request is kept as a flag until the engine's next
    // step, which then draws that system and passes over the other two, although they hold
    // particles as well.
    bullets.frameMoveWeaponParticles();
    EXPECT_TRUE(bullets.getSystem()->getDeferredRender());
    step(1, 10.0f);
    EXPECT_TRUE(bullets.getSystem()->getRenderThisFrame());
    EXPECT_FALSE(trails.getSystem()->getRenderThisFrame());
    // Only the stepped system is drawn: its one sprite, in its stage and effect.
    EXPECT_EQ(engine_->getNumRenderedParticles(), 1);
    EXPECT_EQ(engine_->getStageEffectCount(1, 9), 1);

    // A muzzle that is going takes its flash parts with it; the smoke stays.
    const AbstractParticleUpdaterOld* flashUpdater = flashes.getSystem()->GetParticleUpdater();
    EXPECT_EQ(countKind(flashUpdater, MuzzleFlashUpdater::kSpike), 4);
    // Called while the muzzle still exists. The parts tied to it end in the next step, while the
    // smoke does not need the gun.
    flashes.forgetMuzzle(&muzzle);
    step(1, 1.0f);
    EXPECT_EQ(countKind(flashUpdater, MuzzleFlashUpdater::kSpike), 0);
    EXPECT_EQ(countKind(flashUpdater, MuzzleFlashUpdater::kDirectional), 0);
    EXPECT_EQ(countKind(flashUpdater, MuzzleFlashUpdater::kSmoke), 1);
    // Releasing leaves the updater to end its particles first.
    bullets.releaseOldParticleSystem();
    EXPECT_EQ(bullets.getSystem(), nullptr);
    EXPECT_EQ(engine_->getLegacySystems().size(), 2u);
    // The system is gone at once, but its updater waits in the engine until a step has ended the
    // sprite it still had. After that the holder is empty and gives out null.
    EXPECT_EQ(engine_->getNumPendingUpdaters(), 1u);
    step(1, 1.0f);
    EXPECT_EQ(engine_->getNumPendingUpdaters(), 0u);
    EXPECT_EQ(bullets.takeUpdaterParticle(BulletParticleParams()), nullptr);
}

TEST(WeaponParticleHolder, WithoutAnEngineToHoldParticlesNothingIsMade) {
    ParticleSystemEngine* previous = ParticleSystemEngine::instance_;
    // This test has no fixture, so it takes the instance away by hand and must put it back for the
    // tests that follow.
    ParticleSystemEngine::instance_ = nullptr;
    WeaponParticleSystem holder;
    EXPECT_FALSE(holder.createTrailParticleSystem());
    EXPECT_EQ(holder.takePooledParticle(BulletTrailParams()), nullptr);
    ParticleSystemEngine::instance_ = previous;
}

TEST(BulletParticleSettings, EveryKeyReadsBackWhatWasWritten) {
    BulletParticleParams written;
    written.orientation = 3;
    written.length = 5.5f;
    written.width = 0.7f;
    written.red = 0.1f;
    written.green = 0.2f;
    written.blue = 0.3f;
    written.alpha = 0.4f;
    written.image_frame = 12;
    written.enabled = true;
    written.glow = 3.0f;
    written.effect = 7;
    Settings s;
    written.writeSettings(s);
    BulletParticleParams read;
    // The target starts with default values, so what it holds afterwards came through the
    // settings. The three colours and the alpha all differ, so two swapped keys would show.
    read.readSettings(s);
    EXPECT_EQ(read.orientation, 3);
    EXPECT_FLOAT_EQ(read.length, 5.5f);
    EXPECT_FLOAT_EQ(read.width, 0.7f);
    EXPECT_FLOAT_EQ(read.red, 0.1f);
    EXPECT_FLOAT_EQ(read.green, 0.2f);
    EXPECT_FLOAT_EQ(read.blue, 0.3f);
    EXPECT_FLOAT_EQ(read.alpha, 0.4f);
    EXPECT_EQ(read.image_frame, 12);
    EXPECT_TRUE(read.enabled);
    EXPECT_FLOAT_EQ(read.glow, 3.0f);
    EXPECT_EQ(read.effect, 7);
    // Missing keys keep the defaults.
    BulletParticleParams defaults;
    defaults.readSettings(Settings());
    EXPECT_EQ(defaults.orientation, 1);
    EXPECT_FLOAT_EQ(defaults.length, 2.0f);
    EXPECT_FALSE(defaults.enabled);
}

}  // namespace

namespace {
TEST(ParticleFlatDrawing, BillboardsTurnToTheCameraAndOtherQuadsKeepTheirCorners) {
    AbstractParticleUpdaterOld::initParams();
    // The camera's axes are set by hand, since no engine supplies them. Billboards are laid out
    // along these two vectors, so the expected corners follow from them directly.
    AbstractParticleUpdaterOld::camera_side_ = Point3D(1, 0, 0);
    AbstractParticleUpdaterOld::camera_up_ = Point3D(0, 1, 0);
    BulletParticleUpdater updater;
    Particle p{};
    p.position = Point3D(5, 0, 0);
    p.size = 2.0f;
    p.width = 0.5f;
    p.color[0] = 1.0f;
    p.color[3] = 0.25f;
    p.direction = Point3D(0, 0, 1);
    std::vector<ParticleVertex> quads(8);
    updater.FillVertexBufferForParticle(quads.data(), 0, p, 8, 8, AbstractParticleUpdaterOld::ORIENT_BILLBOARD);
    // The second argument counts quads, so index 1 fills vertices 4 to 7 of the eight.
    updater.FillVertexBufferForParticle(quads.data(), 1, p, 8, 8, AbstractParticleUpdaterOld::ORIENT_HORIZONTAL);
    std::vector<ParticleFlatDrawer::ColourVertex> triangles;
    ParticleFlatDrawer::flatTriangles(quads, triangles);
    // Each quad becomes two triangles of three vertices, so 0 to 5 belong to the billboard and 6
    // to 11 to the horizontal square.
    ASSERT_EQ(triangles.size(), 12u);
    // The billboard's first corner: rotation 0 puts it size along the camera's side.
    EXPECT_FLOAT_EQ(triangles[0].x, 7.0f);
    EXPECT_FLOAT_EQ(triangles[0].y, 0.0f);
    EXPECT_FLOAT_EQ(triangles[1].y, 2.0f);  // the second one size up
    EXPECT_FLOAT_EQ(triangles[0].a, 0.25f);
    // The flat square keeps the corners it wrote: (S, 0, S) from the position.
    EXPECT_FLOAT_EQ(triangles[6].x, 7.0f);
    EXPECT_FLOAT_EQ(triangles[6].z, 2.0f);
    // The camera vectors are static and would otherwise carry over into later tests.
    AbstractParticleUpdaterOld::initParams();
}
}  // namespace
