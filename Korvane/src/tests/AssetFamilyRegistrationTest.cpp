// The effect sets build the custom-colour, static-light, emissive, glass,
// ice, icon, LOD, out-of-bounds and glow effects as their own classes, each
// in the sets that name it.
#include <gtest/gtest.h>

#include <string>

#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/gfx/techniques/assets/AssetBoundGlowTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetCustomColorTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetEmissiveTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetGlassTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetIceIconLodTechniques.h"
#include "Korvane/Korvane.h"
#include "Korvane/PlaceholderEffect.h"
#include "Graphics/gfx/techniques/assets/AssetMetalEffects.h"
#include "Graphics/gfx/techniques/assets/AssetTerrainTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetTreeTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetVehicleTechniques.h"
#include "Graphics/gfx/techniques/assets/AvatarFamilyTechniques.h"
#include "KorvaneFixture.h"

namespace {

using AssetFamilyRegistrationTest = KorvaneEngineTest;

template <typename T>
bool isA(Effect* e) {
    return dynamic_cast<T*>(e) != nullptr;
}

struct Case {
    void (*registerSet)();
    const char* set;
    const char* name;
    bool (*is)(Effect*);
};

const Case kCases[] = {
    {Korvane::registerAllEffects, "all", "AssetCustomColorEffect", isA<AssetCustomColorEffect>},
    {Korvane::registerAllEffects, "all", "AssetDefaultStaticLightEffect", isA<AssetDefaultStaticLightEffect>},
    {Korvane::registerAllEffects, "all", "AssetEmissiveEffect", isA<AssetEmissiveEffect>},
    {Korvane::registerAllEffects, "all", "AssetEmissiveFullEffect", isA<AssetEmissiveFullEffect>},
    {Korvane::registerAllEffects, "all", "AssetEmissiveCustomColorEffect", isA<AssetEmissiveCustomColorEffect>},
    {Korvane::registerAllEffects, "all", "AssetEmissiveReflectionEffect", isA<AssetEmissiveReflectionEffect>},
    {Korvane::registerAllEffects, "all", "AssetEmissiveFluidEffect", isA<AssetEmissiveFluidEffect>},
    {Korvane::registerAllEffects, "all", "AssetGlassEffect", isA<AssetGlassEffect>},
    {Korvane::registerAllEffects, "all", "AssetGlassMorphEffect", isA<AssetGlassMorphEffect>},
    {Korvane::registerAllEffects, "all", "AssetGlassNormalEffect", isA<AssetGlassNormalEffect>},
    {Korvane::registerAllEffects, "all", "AssetGlassNormalMorphEffect", isA<AssetGlassNormalMorphEffect>},
    {Korvane::registerAllEffects, "all", "AssetTransparentEffect", isA<AssetTransparentEffect>},
    {Korvane::registerAllEffects, "all", "AssetIceEffect", isA<AssetIceEffect>},
    {Korvane::registerAllEffects, "all", "AssetIceFullEffect", isA<AssetIceFullEffect>},
    {Korvane::registerAllEffects, "all", "AssetIconEffect", isA<AssetIconEffect>},
    {Korvane::registerAllEffects, "all", "AssetLodEffect", isA<AssetLodEffect>},
    {Korvane::registerAllEffects, "all", "AssetBoundEffect", isA<AssetBoundEffect>},
    {Korvane::registerAllEffects, "all", "AssetGlowEffect", isA<AssetGlowEffect>},
    {Korvane::registerBasicEffects, "basic", "AssetIconEffect", isA<AssetIconEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetEmissiveEffect", isA<AssetEmissiveEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetEmissiveCameraAlignedEffect",
     isA<AssetEmissiveCameraAlignedEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetEmissiveCustomColorEffect",
     isA<AssetEmissiveCustomColorEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetEmissiveTransparentEffect",
     isA<AssetEmissiveTransparentEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetEmissiveTransparentMotionEffect",
     isA<AssetEmissiveTransparentMotionEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetEmissiveVolumeTransparentEffect",
     isA<AssetEmissiveVolumeTransparentEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetGlassEffect", isA<AssetGlassEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetGlassMorphEffect", isA<AssetGlassMorphEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetGlassNormalEffect", isA<AssetGlassNormalEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetGlassNormalMorphEffect", isA<AssetGlassNormalMorphEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetTransparentEffect", isA<AssetTransparentEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetBoundEffect", isA<AssetBoundEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetGlowEffect", isA<AssetGlowEffect>},
    {Korvane::registerGameForwardEffects, "forward", "AssetGlassEffect", isA<AssetGlassEffect>},
    {Korvane::registerGameForwardEffects, "forward", "AssetTransparentEffect", isA<AssetTransparentEffect>},
    {Korvane::registerAllEffects, "all", "AssetMetalSkinnedAtlasEffect", isA<AssetMetalSkinnedAtlasEffect>},
    {Korvane::registerAllEffects, "all", "AssetMetalSkinnedAtlasIdleEffect", isA<AssetMetalSkinnedAtlasIdleEffect>},
    {Korvane::registerAllEffects, "all", "AssetTerrainEffect", isA<AssetTerrainEffect>},
    {Korvane::registerAllEffects, "all", "AssetTerrainStaticEffect", isA<AssetTerrainStaticEffect>},
    {Korvane::registerAllEffects, "all", "AssetTerrainMaterialStaticEffect", isA<AssetTerrainMaterialStaticEffect>},
    {Korvane::registerAllEffects, "all", "AssetVehicleEffect", isA<AssetVehicleEffect>},
    {Korvane::registerAllEffects, "all", "AssetVehicleTransparentEffect", isA<AssetVehicleTransparentEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetVehicleEffect", isA<AssetVehicleEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetVehicleMaskEffect", isA<AssetVehicleMaskEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetVehicleTransparentEffect",
     isA<AssetVehicleTransparentEffect>},
    {Korvane::registerGameForwardEffects, "forward", "AssetVehicleEffect", isA<AssetVehicleEffect>},
    {Korvane::registerGameForwardEffects, "forward", "AssetVehicleTransparentEffect",
     isA<AssetVehicleTransparentEffect>},
    {Korvane::registerAllEffects, "all", "AssetTreeEffect", isA<AssetTreeEffect>},
    {Korvane::registerAllEffects, "all", "AssetTreeFalloffEffect", isA<AssetTreeFalloffEffect>},
    {Korvane::registerGameDeferredEffects, "deferred", "AssetTreeEffect", isA<AssetTreeEffect>},
    {Korvane::registerGameForwardEffects, "forward", "AssetTreeFalloffEffect", isA<AssetTreeFalloffEffect>},
    {Korvane::registerAllEffects, "all", "AvatarBodyEffect", isA<AvatarBodyEffect>},
    {Korvane::registerAllEffects, "all", "AvatarBodyTransparentEffect", isA<AvatarBodyTransparentEffect>},
    {Korvane::registerAllEffects, "all", "AvatarShinyBodyEffect", isA<AvatarShinyBodyEffect>},
    {Korvane::registerAllEffects, "all", "AvatarShinyBodyTransparentEffect", isA<AvatarShinyBodyTransparentEffect>},
    {Korvane::registerAllEffects, "all", "AvatarHeadEffect", isA<AvatarHeadEffect>},
    {Korvane::registerAllEffects, "all", "AvatarDirtyBodyEffect", isA<AvatarDirtyBodyEffect>},
    {Korvane::registerAllEffects, "all", "AvatarDirtyBodyTransparentEffect", isA<AvatarDirtyBodyTransparentEffect>},
    {Korvane::registerAllEffects, "all", "AvatarDirtyShinyBodyEffect", isA<AvatarDirtyShinyBodyEffect>},
    {Korvane::registerAllEffects, "all", "AvatarDirtyShinyBodyTransparentEffect",
     isA<AvatarDirtyShinyBodyTransparentEffect>},
    {Korvane::registerAllEffects, "all", "AvatarDirtyHeadEffect", isA<AvatarDirtyHeadEffect>},
};

}  // namespace

TEST_F(AssetFamilyRegistrationTest, EachSetBuildsTheFamilyEffectsItNamesAsTheirOwnClasses) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.set) + " / " + c.name);
        gfx::Shutdown();
        c.registerSet();
        Effect* effect = gfx::GetEffect(c.name);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(dynamic_cast<PlaceholderEffect*>(effect), nullptr);
        EXPECT_TRUE(c.is(effect));
        EXPECT_STREQ(effect->GetName(), c.name);
        ref_ptr<Effect> clone(effect->Clone());
        EXPECT_TRUE(c.is(clone.get()));
        EXPECT_EQ(effect->GetEffectComponentMask(), 0xA13u);
    }
}

TEST_F(AssetFamilyRegistrationTest, TheForwardSetLeavesOutTheDeferredOnlyFamilyEffects) {
    Korvane::registerGameForwardEffects();
    for (const char* name : {"AssetBoundEffect", "AssetGlowEffect", "AssetEmissiveEffect", "AssetIceEffect"}) {
        EXPECT_EQ(gfx::GetEffect(name), nullptr) << name;
    }
}
