// The impact decal and power-up submissions: the decal list's ageing and
// fade, the parameters each decal and power-up draws with, which effect
// receives the command, and that what the commands carry is their own copy.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "Core/Renderer/Effect.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Core/Renderer/EffectTools.h"
#include "Engine/gfx/techniques/assets/AssetTechniqueRecords.h"
#include "Engine/gfx/techniques/assets/ImpactDecalEffects.h"
#include "Engine/gfx/techniques/assets/AssetShieldPowerupEffects.h"
#include "Engine/gfx/techniques/assets/AssetSimpleColorEffects.h"
#include "Korvane/Korvane.h"
#include "Korvane/ImpactEffectManager.h"
#include "Korvane/PowerupManager.h"

namespace {

class ImpactPowerupManagerTest : public ::testing::Test {
protected:
    void SetUp() override { gfx::Shutdown(); }
    void TearDown() override {
        decals_ = ref_ptr<ImpactEffectManager>();
        powerups_ = ref_ptr<PowerupManager>();
        gfx::Shutdown();
        Effect::setEffectType(Effect::TT_FORWARD);
    }
    void registerEffects() {
        for (Effect* e :
             {static_cast<Effect*>(new ImpactDecalEffect()), static_cast<Effect*>(new ImpactDecalTextureEffect()),
              static_cast<Effect*>(new AssetPowerupEffect())}) {
            ASSERT_TRUE(gfx::Register(e));
            e->Init(QS_MEDIUM);
        }
    }
    ref_ptr<ImpactEffectManager> decals_{new ImpactEffectManager()};
    ref_ptr<PowerupManager> powerups_{new PowerupManager()};
};

TEST_F(ImpactPowerupManagerTest, FadeIsOneUntilFourFifthsThenFallsToZero) {
    const struct {
        float age, lifetime, fade;
    } cases[] = {{0.0f, 10.0f, 1.0f},  {7.9f, 10.0f, 1.0f},  {8.0f, 10.0f, 1.0f},  {9.0f, 10.0f, 0.5f},
                 {9.5f, 10.0f, 0.25f}, {10.0f, 10.0f, 0.0f}, {12.0f, 10.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(ImpactEffectManager::fadeFor(c.age, c.lifetime), c.fade, 1e-5f) << c.age << " of " << c.lifetime;
    }
}

TEST_F(ImpactPowerupManagerTest, DecalsNeedARadiusALifetimeAndANormal) {
    EXPECT_FALSE(decals_->addDecal(Point3D(0, 0, 0), Point3D(0, 1, 0), Point3D(1, 0, 0), 0.0f, 1.0f));
    EXPECT_FALSE(decals_->addDecal(Point3D(0, 0, 0), Point3D(0, 1, 0), Point3D(1, 0, 0), 1.0f, -1.0f));
    EXPECT_FALSE(decals_->addDecal(Point3D(0, 0, 0), Point3D(0, 0, 0), Point3D(1, 0, 0), 1.0f, 1.0f));
    EXPECT_FALSE(decals_->addDecal(Point3D(0, 0, 0), Point3D(0, 1, 0), Point3D(1, 0, 0), std::nanf(""), 1.0f));
    EXPECT_EQ(decals_->numDecals(), 0u);
    // A side vector along the normal is replaced by one across it.
    ASSERT_TRUE(decals_->addDecal(Point3D(1, 2, 3), Point3D(0, 2, 0), Point3D(0, 5, 0), 0.5f, 2.0f));
    const ImpactEffectManager::Decal& d = decals_->getDecals().front();
    EXPECT_NEAR(d.normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(d.side.dot(d.normal), 0.0f, 1e-6f);
    EXPECT_NEAR(d.side.dot(d.side), 1.0f, 1e-5f);
}

TEST_F(ImpactPowerupManagerTest, DecalsAgeWithTheFrameTimeAndExpire) {
    ASSERT_TRUE(decals_->addDecal(Point3D(0, 0, 0), Point3D(0, 1, 0), Point3D(1, 0, 0), 1.0f, 1.0f));
    ASSERT_TRUE(decals_->addDecal(Point3D(0, 0, 0), Point3D(0, 1, 0), Point3D(1, 0, 0), 1.0f, 3.0f));
    decals_->advance(900.0f);
    ASSERT_EQ(decals_->numDecals(), 2u);
    EXPECT_NEAR(ImpactEffectManager::decalParams(decals_->getDecals().front()).Get(EffectParams::FLOAT_PARAM_2), 0.5f,
                1e-4f);
    decals_->advance(200.0f);
    ASSERT_EQ(decals_->numDecals(), 1u);
    EXPECT_FLOAT_EQ(decals_->getDecals().front().lifetime, 3.0f);
}

TEST_F(ImpactPowerupManagerTest, DecalParametersPlaceTheSphereAndProjectTheTexture) {
    ManagedTexture2* const colour = reinterpret_cast<ManagedTexture2*>(uintptr_t{0x1000});
    ASSERT_TRUE(decals_->addDecal(Point3D(4, 5, 6), Point3D(0, 1, 0), Point3D(1, 0, 0), 0.5f, 10.0f, colour));
    const ImpactEffectManager::Decal& d = decals_->getDecals().front();
    const EffectParams p = ImpactEffectManager::decalParams(d);
    const matrix4_array& m = p.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    ASSERT_EQ(m.count_, 1u);
    // The unit sphere scaled to twice the radius around the impact.
    const Point4D rim = m.matrices_[0] * Point4D(1, 0, 0, 1);
    EXPECT_FLOAT_EQ(rim.x, 5.0f);
    EXPECT_FLOAT_EQ(rim.y, 5.0f);
    EXPECT_FLOAT_EQ(p.Get(EffectParams::FLOAT_PARAM_3), 1.0f);
    EXPECT_FLOAT_EQ(p.Get(EffectParams::FLOAT_PARAM_2), 1.0f);
    EXPECT_EQ(p.Get(EffectParams::POINT3D_PARAM_0).x, 4.0f);
    EXPECT_EQ(p.Get(EffectParams::TEXTURE_PARAM_0), colour);
    EXPECT_EQ(p.Get(EffectParams::TEXTURE_PARAM_6), nullptr);
    EXPECT_FLOAT_EQ(p.Get(EffectParams::POINT3D_PARAM_2).y, 1.0f);
    const matrix_t* projection = AssetTechniqueRecords::decalProjection(p);
    ASSERT_NE(projection, nullptr);
    // The impact maps to the texture's centre, a point one reach along the side to its right edge.
    const Point4D centre = *projection * Point4D(4, 5, 6, 1);
    const Point4D right = *projection * Point4D(4.5f, 5, 6, 1);
    EXPECT_NEAR(centre.x, 0.5f, 1e-6f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-6f);
    EXPECT_NEAR(right.x, 0.75f, 1e-6f);
    // An untextured decal carries no projection.
    ASSERT_TRUE(decals_->addDecal(Point3D(0, 0, 0), Point3D(0, 1, 0), Point3D(1, 0, 0), 1.0f, 1.0f));
    EXPECT_EQ(AssetTechniqueRecords::decalProjection(ImpactEffectManager::decalParams(decals_->getDecals().back())),
              nullptr);
}

TEST_F(ImpactPowerupManagerTest, TheProjectionTravelsAsTheCommandsOwnCopy) {
    ManagedTexture2* const normal = reinterpret_cast<ManagedTexture2*>(uintptr_t{0x2000});
    ASSERT_TRUE(decals_->addDecal(Point3D(1, 1, 1), Point3D(0, 1, 0), Point3D(1, 0, 0), 1.0f, 1.0f, nullptr, normal));
    EffectParams copy = ImpactEffectManager::decalParams(decals_->getDecals().front());
    const matrix_t before = *AssetTechniqueRecords::decalProjection(copy);
    // The decal is gone (its storage freed) before the command would be played.
    decals_->clear();
    const matrix_t* after = AssetTechniqueRecords::decalProjection(copy);
    ASSERT_NE(after, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after->m[i], before.m[i]);
}

TEST_F(ImpactPowerupManagerTest, EachDecalGoesToTheEffectOfItsKind) {
    registerEffects();
    decals_->Init("");
    ASSERT_NE(decals_->getDecalEffect(), nullptr);
    ASSERT_NE(decals_->getTexturedDecalEffect(), nullptr);
    ManagedTexture2* const colour = reinterpret_cast<ManagedTexture2*>(uintptr_t{0x1000});
    ASSERT_TRUE(decals_->addDecal(Point3D(0, 0, 0), Point3D(0, 1, 0), Point3D(1, 0, 0), 1.0f, 1.0f));
    ASSERT_TRUE(decals_->addDecal(Point3D(0, 0, 0), Point3D(0, 1, 0), Point3D(1, 0, 0), 1.0f, 1.0f, colour));
    ASSERT_TRUE(decals_->addDecal(Point3D(0, 0, 0), Point3D(0, 1, 0), Point3D(1, 0, 0), 1.0f, 1.0f, colour));
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED}) {
        Effect::setEffectType(type);
        decals_->Render();
        EXPECT_EQ(decals_->getDecalEffect()->getNumDrawCommands(), 1u);
        EXPECT_EQ(decals_->getTexturedDecalEffect()->getNumDrawCommands(), 2u);
        gfx::ClearDrawCommands();
    }
}

TEST_F(ImpactPowerupManagerTest, PowerupsDrawWithTheirParametersAndTheViewportRegion) {
    registerEffects();
    powerups_->Init("");
    ASSERT_NE(powerups_->getEffect(), nullptr);
    PowerupManager::Powerup p;
    p.colour1 = Point3D(1, 0, 0);
    p.colour2 = Point3D(0, 0, 1);
    p.scale = 2.5f;
    const uint32_t id = powerups_->addPowerup(p);
    EXPECT_TRUE(powerups_->setPose(id, matrix_t()));
    EXPECT_FALSE(powerups_->setPose(id + 1, matrix_t()));
    EffectParams params = PowerupManager::powerupParams(p, Point4D(0.5f, 0, 0.5f, 1));
    EXPECT_EQ(params.Get(EffectParams::POINT3D_PARAM_2).x, 1.0f);
    EXPECT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).z, 1.0f);
    EXPECT_EQ(params.Get(EffectParams::FLOAT_PARAM_3), 2.5f);
    const Point4D* region = AssetTechniqueRecords::viewportRegion(params);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->x, 0.5f);
    EXPECT_EQ(region->z, 0.5f);
    powerups_->Render();
    EXPECT_EQ(powerups_->getEffect()->getNumDrawCommands(), 1u);
    EXPECT_TRUE(powerups_->removePowerup(id));
    EXPECT_FALSE(powerups_->removePowerup(id));
}

}  // namespace

namespace {

class SpecialAssetRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { gfx::Shutdown(); }
    void TearDown() override { gfx::Shutdown(); }
};

template <typename T>
bool registeredAs(const char* name) {
    return dynamic_cast<T*>(gfx::GetEffect(name)) != nullptr;
}

TEST_F(SpecialAssetRegistrationTest, TheSetsRegisterTheRealEffectsByName) {
    Korvane::registerGameDeferredEffects();
    EXPECT_TRUE(registeredAs<ImpactDecalEffect>("ImpactDecalEffect"));
    EXPECT_TRUE(registeredAs<ImpactDecalTextureEffect>("ImpactDecalTextureEffect"));
    EXPECT_TRUE(registeredAs<AssetShieldEffect>("AssetShieldEffect"));
    EXPECT_TRUE(registeredAs<AssetShieldGlowEffect>("AssetShieldGlowEffect"));
    EXPECT_TRUE(registeredAs<AssetPowerupEffect>("AssetPowerupEffect"));
    EXPECT_TRUE(registeredAs<AssetTwoSidedEffect>("AssetTwoSidedEffect"));
    EXPECT_TRUE(registeredAs<AssetTwoSidedClipEffect>("AssetTwoSidedClipEffect"));
    EXPECT_TRUE(registeredAs<AssetMetalDecalEffect>("AssetMetalDecalEffect"));
    gfx::Shutdown();
    Korvane::registerGameForwardEffects();
    EXPECT_TRUE(registeredAs<AssetMetalDecalEffect>("AssetMetalDecalEffect"));
    gfx::Shutdown();
    Korvane::registerAllEffects();
    EXPECT_TRUE(registeredAs<AssetSimpleColorEffect>("AssetSimpleColorEffect"));
}

}  // namespace
