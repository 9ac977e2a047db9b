// The weapon crate: the type it shows from its weapon name, the pick handing
// the shown type over and drawing the next, shots and remote variants.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "Asset/AssetInstance.h"
#include "Tarvisk/powerups/WeaponPowerUp.h"

namespace {

class WeaponPowerUpTest : public ::testing::Test {
protected:
    void SetUp() override { WeaponPowerUp::resetSharedState(); }
    void TearDown() override { WeaponPowerUp::resetSharedState(); }
    static ref_ptr<WeaponPowerUp> crate(const std::string& weapon) {
        ref_ptr<WeaponPowerUp> c(new WeaponPowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, matrix_t(), "crate"))));
        c->setWeaponType(weapon);
        return c;
    }
};

TEST_F(WeaponPowerUpTest, DrawsFollowTheSharedSeedFromFive) {
    // 5 × 16807 = 84035, far below the half of 2^31 that a rocket launcher needs.
    EXPECT_EQ(WeaponPowerUp::drawWeaponType(), WeaponPowerUp::PU_WEAPON_GATLING);
    uint32_t seed = 84035u;
    int rockets = 0;
    for (int i = 0; i < 200; ++i) {
        seed *= 16807u;
        const double scaled = static_cast<double>(seed & 0x7fffffffu) / 2147483648.0 * 1.99;
        const int32_t expected = scaled >= 1.0 ? 1 : 0;
        ASSERT_EQ(WeaponPowerUp::drawWeaponType(), expected) << i;
        rockets += expected;
    }
    EXPECT_GT(rockets, 50) << "both types come up";
    EXPECT_LT(rockets, 150);
}

TEST_F(WeaponPowerUpTest, OnlyTheExactNamesSetATypeAndEnterTheTable) {
    struct Case {
        const char* name;
        int32_t type;
        size_t entries;
    };
    for (const Case& c : {Case{"gatling", 0, 1}, Case{"rocket_launcher", 1, 1}, Case{"gatling ", 0, 0},
                          Case{"Gatling", 0, 0}, Case{"", 0, 0}}) {
        SCOPED_TRACE(c.name);
        WeaponPowerUp::resetSharedState();
        ref_ptr<WeaponPowerUp> p = crate(c.name);
        EXPECT_EQ(p->getWeaponType(), c.type);
        EXPECT_EQ(p->getWeaponName(), c.name);
        EXPECT_EQ(WeaponPowerUp::weaponTypeEntries(), c.entries);
        EXPECT_EQ(p->getType(), PowerUp::PT_WEAPON);
    }
}

TEST_F(WeaponPowerUpTest, APickHandsOverTheShownTypeAndShowsTheNextDraw) {
    ref_ptr<WeaponPowerUp> p = crate("rocket_launcher");
    ASSERT_TRUE(p->pick(nullptr));
    EXPECT_EQ(p->getPickedWeaponType(), WeaponPowerUp::PU_WEAPON_ROCKET_LAUNCHER);
    EXPECT_EQ(p->getWeaponType(), WeaponPowerUp::PU_WEAPON_GATLING) << "the first draw from seed 5";
    EXPECT_EQ(WeaponPowerUp::weaponTypeEntries(), 2u) << "the drawn type is entered";
    EXPECT_FALSE(p->isVisible());
    EXPECT_GT(p->getRespawnTimer(), 0.0f);
}

TEST_F(WeaponPowerUpTest, AShotDrawsOnlyOnceTheTableHoldsBothTypes) {
    ref_ptr<WeaponPowerUp> rocket = crate("rocket_launcher");
    EXPECT_TRUE(rocket->shot(nullptr));
    EXPECT_FALSE(rocket->isVisible());
    EXPECT_EQ(rocket->getWeaponType(), WeaponPowerUp::PU_WEAPON_ROCKET_LAUNCHER) << "one entry: no draw";
    EXPECT_TRUE(rocket->shot(nullptr)) << "true whatever the hidden crate's own shot says";
    ref_ptr<WeaponPowerUp> gatling = crate("gatling");
    rocket->setVisible(true);
    EXPECT_TRUE(rocket->shot(nullptr));
    EXPECT_EQ(rocket->getWeaponType(), WeaponPowerUp::PU_WEAPON_GATLING) << "drawn from seed 5";
    EXPECT_EQ(WeaponPowerUp::drawWeaponType(), WeaponPowerUp::PU_WEAPON_ROCKET_LAUNCHER)
        << "the shot took the first draw; the second from seed 5 is a rocket launcher";
}

TEST_F(WeaponPowerUpTest, AVariantPastTheTableIsIgnored) {
    ref_ptr<WeaponPowerUp> p = crate("gatling");
    p->setVariant(1);
    EXPECT_EQ(p->getWeaponType(), WeaponPowerUp::PU_WEAPON_GATLING) << "one entry only";
    ref_ptr<WeaponPowerUp> other = crate("rocket_launcher");
    for (const int ignored : {5, 2, -1}) {
        p->setVariant(ignored);
        EXPECT_EQ(p->getWeaponType(), WeaponPowerUp::PU_WEAPON_GATLING) << ignored;
    }
    p->setVariant(1);
    EXPECT_EQ(p->getWeaponType(), WeaponPowerUp::PU_WEAPON_ROCKET_LAUNCHER);
    EXPECT_EQ(other->getWeaponType(), WeaponPowerUp::PU_WEAPON_ROCKET_LAUNCHER);
}

// The standard library's minimal-standard generator from the same seed gives the same first draws: the crates'
// generator wraps at 32 bits where it reduces modulo 2^31 - 1, which first differs once the product passes 2^31.
TEST_F(WeaponPowerUpTest, TheFirstDrawsAreTheMinimalStandardGenerators) {
    std::minstd_rand0 reference(WeaponPowerUp::kFirstSeed);
    for (int i = 0; i < 2; ++i) {
        const uint32_t value = static_cast<uint32_t>(reference());
        const int32_t expected = static_cast<float>(value & 0x7fffffffu) * 4.656613e-10f * 1.99f >= 1.0f ? 1 : 0;
        EXPECT_EQ(WeaponPowerUp::drawWeaponType(), expected) << i;
    }
}

// Each named crate registers its model for its type; a pick shows the model of the drawn type, and a type no
// crate registered keeps the crate's own model.
TEST_F(WeaponPowerUpTest, CratesShareOneModelPerWeaponType) {
    ref_ptr<PowerupRenderModel> gatling(new PowerupRenderModel("gatling", nullptr, 0, 0, 0.25f, 0.25f));
    ref_ptr<PowerupRenderModel> rocket(new PowerupRenderModel("rocket", nullptr, 0.25f, 0, 0.25f, 0.25f));
    ref_ptr<WeaponPowerUp> g(new WeaponPowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, matrix_t(), "g"))));
    g->setRenderModel(gatling);
    g->setWeaponType("gatling");
    EXPECT_EQ(WeaponPowerUp::modelForType(0), gatling);
    EXPECT_FALSE(WeaponPowerUp::modelForType(1));
    // Only one type is registered: the draw of a rocket launcher enters it without a model.
    while (g->getWeaponType() == WeaponPowerUp::PU_WEAPON_GATLING) {
        g->setVisible(true);
        g->pick(nullptr);
    }
    EXPECT_EQ(g->getRenderModel(), gatling);
    ref_ptr<WeaponPowerUp> r(new WeaponPowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, matrix_t(), "r"))));
    r->setRenderModel(rocket);
    r->setWeaponType("rocket_launcher");
    g->setVariant(1);
    EXPECT_EQ(g->getRenderModel(), rocket);
    EXPECT_EQ(gatling->getUsers(), 0) << "the swapped-out model lost the crate";
    EXPECT_EQ(rocket->getUsers(), 2);
    g->setVariant(0);
    EXPECT_EQ(g->getRenderModel(), gatling);
    EXPECT_EQ(rocket->getUsers(), 1);
}

}  // namespace
