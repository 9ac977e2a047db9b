// The avatar effects and the effects of the items avatars wear are made as
// themselves by the sets that list them, never as placeholders.
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/gfx/techniques/assets/AvatarAssetEffects.h"
#include "Graphics/gfx/techniques/assets/AvatarDullEffects.h"
#include "Korvane/Korvane.h"
#include "KorvaneFixture.h"

namespace {
using AvatarEffectRegistrationTest = KorvaneEngineTest;

// One effect name with the class it must have and the registration that should provide it. The
// class is held as a pointer because a type_info cannot be copied.
struct AvatarEffectRegistrationCase {
    const char* name;
    const std::type_info* cls;
    std::function<void()> registerSet;
};

TEST_F(AvatarEffectRegistrationTest, EachSetMakesItsAvatarEffectsAsTheirOwnClasses) {
    // The first seven effects come from registerAllEffects, the two metal ones from
    // registerGameForwardEffects.
    const AvatarEffectRegistrationCase cases[] = {
        {"AssetDullAvatarAssetEffect", &typeid(AssetDullAvatarAssetEffect), Korvane::registerAllEffects},
        {"AssetDullAvatarAssetTransparentEffect", &typeid(AssetDullAvatarAssetTransparentEffect),
         Korvane::registerAllEffects},
        {"AvatarHeadDullEffect", &typeid(AvatarHeadDullEffect), Korvane::registerAllEffects},
        {"AvatarBodyDullEffect", &typeid(AvatarBodyDullEffect), Korvane::registerAllEffects},
        {"AvatarShinyBodyDullEffect", &typeid(AvatarShinyBodyDullEffect), Korvane::registerAllEffects},
        {"AvatarBodyTransparentDullEffect", &typeid(AvatarBodyTransparentDullEffect), Korvane::registerAllEffects},
        {"AvatarShinyBodyTransparentDullEffect", &typeid(AvatarShinyBodyTransparentDullEffect),
         Korvane::registerAllEffects},
        {"AssetMetalAvatarAssetEffect", &typeid(AssetMetalAvatarAssetEffect), Korvane::registerGameForwardEffects},
        {"AssetMetalAvatarAssetTransparentEffect", &typeid(AssetMetalAvatarAssetTransparentEffect),
         Korvane::registerGameForwardEffects},
    };
    // Each case runs its own registration and ends with a shutdown, so no case leans on the set
    // registered before it.
    for (const AvatarEffectRegistrationCase& c : cases) {
        c.registerSet();
        Effect* effect = gfx::GetEffect(c.name);
        ASSERT_NE(effect, nullptr) << c.name;
        // typeid on the dereferenced pointer gives the class the object really has. The match must
        // be exact: a dynamic_cast would also let a derived class pass.
        EXPECT_EQ(typeid(*effect), *c.cls) << c.name;
        EXPECT_STREQ(effect->GetName(), c.name);
        // The effect pointer is not used past this point.
        gfx::Shutdown();
    }
}

}  // namespace
