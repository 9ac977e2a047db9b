// Impact decals and particle effects: the decal cap and the fade-out of the
// oldest, ageing with the scaled and the plain frame time, the fade of a
// decal's last fifth, following a moving model, the projector's field of
// view, and which effect draws what.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/gfx/techniques/assets/AssetTechniqueRecords.h"
#include "Graphics/gfx/techniques/assets/ImpactDecalEffects.h"
#include "Korvane/ImpactEffectManager.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"

namespace {

constexpr float kLifetime = 10000.0f;

void expectAt(const Point3D& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-5f);
    EXPECT_NEAR(p.y, y, 1e-5f);
    EXPECT_NEAR(p.z, z, 1e-5f);
}

// A shot flying along +z that struck at the position.
ImpactEffectDesc shotAt(const Point3D& position, float size = 0.1f, float lifetime = kLifetime) {
    ImpactEffectDesc d;
    d.position = position;
    d.normal = Point3D(0, 0, -1);
    d.size = size;
    d.lifetime = lifetime;
    d.source_position = position - Point3D(0, 0, 20);
    return d;
}

ref_ptr<ImpactEffect> decal(float agedMs = 0.0f, const ref_ptr<ManagedTexture2>& texture = {}) {
    ref_ptr<ImpactEffect> d(new ImpactDecal(shotAt(Point3D(0, 0, 0)), texture, {}));
    d->update(agedMs);
    return d;
}

int fadedCount(const ImpactEffectManager& m) {
    int n = 0;
    for (const auto& d : m.getDecals()) n += d->getRemainingLifetime() <= 0.2f * kLifetime ? 1 : 0;
    return n;
}

class ImpactEffectManagerTest : public ::testing::Test {
protected:
    void SetUp() override { gfx::Shutdown(); }
    void TearDown() override {
        manager_ = ref_ptr<ImpactEffectManager>();
        gfx::Shutdown();
    }
    ref_ptr<ImpactEffectManager> manager_{new ImpactEffectManager()};
};

TEST_F(ImpactEffectManagerTest, IsTheLevelsDecalManagerEntity) {
    EXPECT_EQ(ImpactEffectManager::getInstance(), manager_.get());
    EXPECT_STREQ(manager_->GetType(), "ImpactDecalManager");
    EXPECT_EQ(manager_->GetRenderStage(), 7);
    ref_ptr<AbstractEntity> clone(manager_->Clone());
    EXPECT_TRUE(clone->compareType(typeid(ImpactEffectManager)));
    EXPECT_EQ(ImpactEffectManager::getInstance(), clone.get());  // the most recent one
    clone = ref_ptr<AbstractEntity>();
    EXPECT_EQ(ImpactEffectManager::getInstance(), nullptr);
}

TEST_F(ImpactEffectManagerTest, TheNinetiethFadesTheFifteenOldestAndTheHundredFirstIsDropped) {
    // Decal i has aged i × 10 ms: the later placed, the older.
    std::vector<ImpactEffect*> placed;
    for (int i = 0; i < 89; ++i) {
        ref_ptr<ImpactEffect> d = decal(10.0f * i);
        placed.push_back(d.get());
        manager_->placeImpactEffect(d);
    }
    EXPECT_EQ(fadedCount(*manager_), 0);
    ref_ptr<ImpactEffect> ninetieth = decal(890.0f);
    placed.push_back(ninetieth.get());
    manager_->placeImpactEffect(ninetieth);
    EXPECT_EQ(manager_->numDecals(), 90u);
    EXPECT_EQ(fadedCount(*manager_), 15);
    for (int i = 75; i < 90; ++i) EXPECT_LE(placed[i]->getRemainingLifetime(), 0.2f * kLifetime) << i;
    // Sorted oldest first.
    EXPECT_EQ(manager_->getDecals().front().get(), placed[89]);

    for (int i = 90; i < 100; ++i) manager_->placeImpactEffect(decal(0.0f));
    EXPECT_EQ(manager_->numDecals(), 100u);
    EXPECT_EQ(fadedCount(*manager_), 25);
    ref_ptr<ImpactEffect> extra = decal(0.0f);
    manager_->placeImpactEffect(extra);
    EXPECT_EQ(manager_->numDecals(), 100u);
    for (const auto& d : manager_->getDecals()) EXPECT_NE(d.get(), extra.get());
}

TEST_F(ImpactEffectManagerTest, EqualAgesKeepTheirOrderInTheFadeOut) {
    std::vector<ImpactEffect*> placed;
    for (int i = 0; i < 90; ++i) {
        ref_ptr<ImpactEffect> d = decal(0.0f);
        placed.push_back(d.get());
        manager_->placeImpactEffect(d);
    }
    int i = 0;
    for (const auto& d : manager_->getDecals()) {
        EXPECT_EQ(d.get(), placed[i]) << i;
        EXPECT_EQ(d->getRemainingLifetime() <= 0.2f * kLifetime, i < 15) << i;
        ++i;
    }
}

TEST_F(ImpactEffectManagerTest, AFadedDecalInItsLastFifthKeepsItsTime) {
    ref_ptr<ImpactEffect> d = decal(9000.0f);
    d->fadeOut();
    EXPECT_FLOAT_EQ(d->getRemainingLifetime(), 1000.0f);
    ref_ptr<ImpactEffect> young = decal(1000.0f);
    young->fadeOut();
    EXPECT_FLOAT_EQ(young->getRemainingLifetime(), 2000.0f);
}

TEST_F(ImpactEffectManagerTest, AlphaIsOneUntilFourFifthsThenFallsLinearly) {
    const struct {
        float agedMs, alpha;
    } cases[] = {{0, 1}, {7900, 1}, {8000, 1}, {9000, 0.5f}, {9500, 0.25f}, {10000, 0}};
    for (const auto& c : cases) {
        ref_ptr<ImpactEffect> d = decal(c.agedMs);
        EXPECT_NEAR(static_cast<ImpactDecal*>(d.get())->alpha(), c.alpha, 1e-4f) << c.agedMs;
        EXPECT_NEAR(static_cast<ImpactDecal*>(d.get())->drawParams().Get(EffectParams::FLOAT_PARAM_2), c.alpha, 1e-4f);
    }
}

TEST_F(ImpactEffectManagerTest, DecalsAgeByTheScaledTimeAndParticleEffectsByThePlainOne) {
    manager_->placeImpactEffect(decal(0.0f));
    ref_ptr<ParticleEffectType> type(new ParticleEffectType());
    ref_ptr<ParticleEffectInstance> instance(new ParticleEffectInstance(type, nullptr, matrix_t()));
    // A lifetime of 0: the particle effect lives as long as its instance does.
    manager_->placeImpactEffect(
        ref_ptr<ImpactEffect>(new ImpactParticleEffect(shotAt(Point3D(1, 2, 3), 0.0f, 0.0f), instance)));
    ASSERT_EQ(manager_->numParticleEffects(), 1u);
    // Slow motion at a quarter: 4000 ms of frames age the decal by 1000.
    for (int i = 0; i < 40; ++i) manager_->advance(25.0f, 100.0f);
    EXPECT_FLOAT_EQ(manager_->getDecals().front()->getRemainingLifetime(), kLifetime - 1000.0f);
    EXPECT_EQ(manager_->numParticleEffects(), 1u);
    EXPECT_EQ(instance->getGlobalPose().getTrans().y, 2.0f);
    instance->setLifeTimeOver();
    manager_->advance(25.0f, 100.0f);
    EXPECT_EQ(manager_->numParticleEffects(), 0u);
    // A decal goes at the first step after its time is up.
    manager_->advance(kLifetime, 0.0f);
    EXPECT_EQ(manager_->numDecals(), 1u);
    manager_->advance(1.0f, 0.0f);
    EXPECT_EQ(manager_->numDecals(), 0u);
}

TEST_F(ImpactEffectManagerTest, AParticleEffectWithoutAnInstanceIsNotKept) {
    manager_->placeImpactEffect(ref_ptr<ImpactEffect>(new ImpactParticleEffect(shotAt(Point3D(0, 0, 0)), {})));
    manager_->advance(1.0f, 1.0f);
    EXPECT_EQ(manager_->numParticleEffects(), 0u);
}

TEST_F(ImpactEffectManagerTest, ADecalOnAMovingModelStaysOnTheSameSpotOfIt) {
    ref_ptr<M3DInstance> car(new M3DInstance(ref_ptr<M3DBase>(new M3DBase())));
    matrix_t pose;
    pose.setTrans(Point3D(10, 0, 0));
    car->setPose(pose);
    ImpactEffectDesc d = shotAt(Point3D(11, 1, 0));
    d.owner = car;
    ref_ptr<ImpactEffect> onCar(new ImpactDecal(d, {}, {}));
    ref_ptr<ImpactEffect> onGround(new ImpactDecal(shotAt(Point3D(11, 1, 0)), {}, {}));
    expectAt(onCar->getPosition(), 1, 1, 0);  // kept in the car's space
    manager_->placeImpactEffect(onCar);
    manager_->placeImpactEffect(onGround);
    // The car turns a quarter about y and moves on.
    matrix_t moved;
    moved.setSideways(Point3D(0, 0, -1));
    moved.setForward(Point3D(1, 0, 0));
    moved.setTrans(Point3D(20, 0, 5));
    car->setPose(moved);
    manager_->advance(10.0f, 10.0f);
    expectAt(onCar->getPlacement().getTrans(), 20, 1, 4);
    expectAt(onGround->getPlacement().getTrans(), 11, 1, 0);
    EXPECT_FLOAT_EQ(onGround->getRemainingLifetime(), kLifetime - 10.0f);
    // The placement scales the unit decal to twice the size.
    EXPECT_NEAR(onCar->getPlacement().m[0], 0.2f, 1e-6f);
}

// The projector stands one unit behind the spot looking along the shot: a decal of size 0.1 sees 18 degrees, so
// a point tan(9°) to the side of the spot lies on the texture's edge. Shots along z and along x (where the
// projector's usual upward axis vanishes) alike.
TEST_F(ImpactEffectManagerTest, ASmallDecalsProjectorSeesEighteenDegrees) {
    const struct {
        Point3D side, forward;
    } shots[] = {{Point3D(1, 0, 0), Point3D(0, 0, 1)},
                 {Point3D(0, 0, -1), Point3D(1, 0, 0)},
                 {Point3D(0, 0, 1), Point3D(-1, 0, 0)}};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.forward.x);
        ImpactEffectDesc d = shotAt(Point3D(3, 4, 5), 0.1f);
        d.impact_orientation.setSideways(shot.side);
        d.impact_orientation.setForward(shot.forward);
        ref_ptr<ImpactDecal> made(new ImpactDecal(d, {}, {}));
        made->updateProjection();
        const matrix_t& t = made->getTextureMatrix();
        const auto uv = [&](const Point3D& p) {
            const Point4D q = t.transform4D(p);
            return std::pair<float, float>(q.x / q.w, q.y / q.w);
        };
        const auto centre = uv(Point3D(3, 4, 5));
        EXPECT_NEAR(centre.first, 0.5f, 1e-5f);
        EXPECT_NEAR(centre.second, 0.5f, 1e-5f);
        const float edge = std::tan(9.0f * 3.14159265f / 180.0f);
        const Point3D side = made->getSideAxis();
        EXPECT_NEAR(side.dot(side), 1.0f, 1e-5f);
        EXPECT_NEAR(side.dot(shot.forward), 0.0f, 1e-6f);  // across the shot
        const auto right = uv(Point3D(3, 4, 5) + side * edge);
        EXPECT_NEAR(std::fabs(right.first - 0.5f), 0.5f, 1e-4f);
        EXPECT_NEAR(right.second, 0.5f, 1e-5f);
        const auto half = uv(Point3D(3, 4, 5) + side * (0.5f * edge));
        EXPECT_NEAR(std::fabs(half.first - 0.5f), 0.25f, 1e-4f);
    }
}

TEST_F(ImpactEffectManagerTest, EachDecalGoesToTheEffectOfItsKind) {
    for (Effect* e :
         {static_cast<Effect*>(new ImpactDecalEffect()), static_cast<Effect*>(new ImpactDecalTextureEffect())}) {
        ASSERT_TRUE(gfx::Register(e));
        e->Init(QS_MEDIUM);
    }
    manager_->Init("");
    ASSERT_NE(manager_->getDecalEffect(), nullptr);
    ASSERT_NE(manager_->getTexturedDecalEffect(), nullptr);
    ref_ptr<ManagedTexture2> colour(new ManagedTexture2());
    manager_->placeImpactEffect(decal());
    ref_ptr<ImpactEffect> textured(new ImpactDecal(shotAt(Point3D(0, 0, 0)), colour, {}));
    manager_->placeImpactEffect(textured);
    const EffectParams p = static_cast<ImpactDecal*>(textured.get())->drawParams();
    EXPECT_EQ(p.Get(EffectParams::TEXTURE_PARAM_0), colour.get());
    EXPECT_EQ(p.Get(EffectParams::TEXTURE_PARAM_6), nullptr);
    EXPECT_NE(AssetTechniqueRecords::decalProjection(p), nullptr);
    EXPECT_FLOAT_EQ(p.Get(EffectParams::FLOAT_PARAM_3), 0.2f);
    manager_->Render();
    EXPECT_EQ(manager_->getDecalEffect()->getNumDrawCommands(), 1u);
    EXPECT_EQ(manager_->getTexturedDecalEffect()->getNumDrawCommands(), 1u);
    gfx::ClearDrawCommands();
}

}  // namespace

namespace {
// A decal of size 1 or more would ask for a field of view of 180 degrees or wider, which turns the projection
// over: the projector stays just below it and its matrix stays finite.
TEST(ImpactDecalProjection, LargeDecalsKeepAFiniteProjection) {
    for (const float size : {0.99f, 1.0f, 1.5f}) {
        ref_ptr<ImpactDecal> d(new ImpactDecal(shotAt(Point3D(0, 0, 0), size), {}, {}));
        d->updateProjection();
        bool finite = true, nonZero = false;
        for (float v : d->getTextureMatrix().m) {
            finite = finite && std::isfinite(v);
            nonZero = nonZero || v != 0.0f;
        }
        EXPECT_TRUE(finite) << size;
        EXPECT_TRUE(nonZero) << size;
        const Point4D q = d->getTextureMatrix().transform4D(Point3D(0, 0, 0));
        EXPECT_NEAR(q.x / q.w, 0.5f, 1e-4f) << size;
    }
}
}  // namespace
