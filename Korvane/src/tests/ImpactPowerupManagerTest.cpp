// The power-up submissions: the parameters each power-up draws with and the
// viewport region it carries; and the special asset effects' registration.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/techniques/assets/AssetTechniqueRecords.h"
#include "Graphics/gfx/techniques/assets/ImpactDecalEffects.h"
#include "Graphics/gfx/techniques/assets/AssetShieldPowerupEffects.h"
#include "Graphics/gfx/techniques/assets/AssetSimpleColorEffects.h"
#include "Korvane/Korvane.h"
#include "Korvane/PowerupManager.h"

namespace {

// Gives each test its own PowerupManager, made by the member initializer and therefore before
// SetUp shuts the effect registry down. Tests that draw must register the effect themselves, and
// tests that need no current manager release this one first.
class ImpactPowerupManagerTest : public ::testing::Test {
protected:
    void SetUp() override { gfx::Shutdown(); }
    void TearDown() override {
        // The manager goes before the registry, since after Init it refers to an effect found
        // there.
        powerups_ = ref_ptr<PowerupManager>();
        gfx::Shutdown();
        // The effect type is static state, so it is put back to forward for the tests that follow.
        Effect::setEffectType(Effect::TT_FORWARD);
    }
    // Must run before the manager's Init, which looks for the effect. A failing ASSERT_TRUE leaves
    // only this helper, not the calling test; the test's own check of getEffect then stops it.
    void registerEffects() {
        Effect* e = new AssetPowerupEffect();
        ASSERT_TRUE(gfx::Register(e));
        e->Init(QS_MEDIUM);
    }
    ref_ptr<PowerupManager> powerups_{new PowerupManager()};
};

// The scene refuses an unnamed entity, and level unloading finds the manager by its name.
TEST_F(ImpactPowerupManagerTest, TheManagerJoinsTheSceneUnderItsNameInItsRenderStage) {
    GraphicsEngine graphics;
    ASSERT_TRUE(graphics.addEntity(powerups_));
    // The test sets no name, so the lookup relies on the one the manager brings along.
    EXPECT_EQ(graphics.getEntity("PowerupManager").get(), powerups_.get());
    EXPECT_EQ(powerups_->GetRenderStage(), 6);
    EXPECT_TRUE(graphics.removeEntity("PowerupManager"));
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
    // Only one power-up was added, so id + 1 belongs to none and the call reports false.
    EXPECT_FALSE(powerups_->setPose(id + 1, matrix_t()));
    // The parameters are built apart from the manager's list: the first colour goes to
    // POINT3D_PARAM_2, the second to POINT3D_PARAM_MATERIAL_LIGHTING and the scale to
    // FLOAT_PARAM_3. The region is read back through AssetTechniqueRecords.
    EffectParams params = PowerupManager::powerupParams(p, Point4D(0.5f, 0, 0.5f, 1));
    EXPECT_EQ(params.Get(EffectParams::POINT3D_PARAM_2).x, 1.0f);
    EXPECT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).z, 1.0f);
    EXPECT_EQ(params.Get(EffectParams::FLOAT_PARAM_3), 2.5f);
    const Point4D* region = AssetTechniqueRecords::viewportRegion(params);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->x, 0.5f);
    EXPECT_EQ(region->z, 0.5f);
    powerups_->Render();
    // One power-up in the list gives one draw command.
    EXPECT_EQ(powerups_->getEffect()->getNumDrawCommands(), 1u);
    EXPECT_TRUE(powerups_->removePowerup(id));
    // The id is spent after the first removal, so a second one finds nothing.
    EXPECT_FALSE(powerups_->removePowerup(id));
}

// Gives a fixed answer and writes its id into a vector shared with other listeners, which makes
// the order of calls between them visible. The vector is held by reference and must outlive the
// listener.
struct RecordingShotListener : PowerupShotListener {
    RecordingShotListener(std::vector<int>& calls, int id, bool hits) : calls_(calls), id_(id), hits_(hits) {}
    bool checkForBulletCollision(AssetBullet* bullet) override {
        calls_.push_back(id_);
        last_ = bullet;
        return hits_;
    }
    std::vector<int>& calls_;
    int id_;
    bool hits_;
    AssetBullet* last_ = nullptr;
};

TEST_F(ImpactPowerupManagerTest, ShotPowerupsAreAskedInOrderAndAnyHitCounts) {
    EXPECT_EQ(PowerupManager::getInstance(), powerups_.get());
    int token = 0;
    AssetBullet* bullet = reinterpret_cast<AssetBullet*>(&token);  // only handed on
    // With no listeners there is nobody to report a hit, so the answer is false.
    EXPECT_FALSE(powerups_->detectShotPowerups(bullet));
    std::vector<int> calls;
    RecordingShotListener first(calls, 1, true), second(calls, 2, false);
    powerups_->addShotListener(&first);
    powerups_->addShotListener(&second);
    // Adding the same listener twice is kept as two entries, so it is asked twice.
    powerups_->addShotListener(&first);
    EXPECT_TRUE(powerups_->detectShotPowerups(bullet));
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));  // a hit does not stop the others
    EXPECT_EQ(second.last_, bullet);
    // One removal takes out both entries of the listener; only the second listener is asked
    // afterwards.
    powerups_->removeShotListener(&first);
    calls.clear();
    EXPECT_FALSE(powerups_->detectShotPowerups(bullet));
    EXPECT_EQ(calls, (std::vector<int>{2}));
    // The second listener is still registered here, and releasing the manager is enough to clear
    // the current instance.
    powerups_ = ref_ptr<PowerupManager>();
    EXPECT_EQ(PowerupManager::getInstance(), nullptr);
}

// When the last listener leaves there is no current manager; the next listener or picker makes a new one, which
// takes the engine's place of the old.
TEST_F(ImpactPowerupManagerTest, TheLastListenerLeavingEndsTheCurrentManagerAndTheNextUserMakesANewOne) {
    powerups_ = ref_ptr<PowerupManager>();  // the fixture's, not the engine's
    ASSERT_EQ(PowerupManager::getInstance(), nullptr);
    ASSERT_NE(GameEngine::createInstance(), nullptr);
    // Held by reference count through the whole test, so the old manager stays alive after it is
    // replaced. The later check that the new one has another address is meaningful only because
    // the old address cannot be used again.
    const ref_ptr<PowerupManager> first(PowerupManager::getOrCreateInstance("PowerupListener::PowerupListener"));
    ASSERT_TRUE(first);
    EXPECT_EQ(GameEngine::getGameEngine()->getEntity(PowerupManager::kName).get(), first.get());
    std::vector<int> calls;
    RecordingShotListener a(calls, 1, false), b(calls, 2, false);
    first->addShotListener(&a);
    first->addShotListener(&b);
    first->addShotListener(&a);
    // Removes both entries of a, which leaves b as the only listener.
    first->removeShotListener(&a);
    EXPECT_EQ(PowerupManager::getInstance(), first.get()) << "a listener is left";
    first->removeShotListener(&b);
    EXPECT_EQ(PowerupManager::getInstance(), nullptr);
    first->removeShotListener(&b);
    EXPECT_EQ(PowerupManager::getInstance(), nullptr) << "removed twice: not found the second time";
    // A plain pointer is enough, because the engine lists the new manager as an entity. It must
    // not be used after deleteInstance.
    PowerupManager* second = PowerupManager::getOrCreateInstance("PowerupPicker::PowerupPicker");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.get());
    EXPECT_EQ(PowerupManager::getInstance(), second);
    EXPECT_EQ(GameEngine::getGameEngine()->getEntity(PowerupManager::kName).get(), second);
    // While a manager is current it is returned again, even for a different caller string.
    EXPECT_EQ(PowerupManager::getOrCreateInstance("PowerupListener::PowerupListener"), second);
    GameEngine::deleteInstance();
    // The first manager still exists at this point, but it does not become current again.
    EXPECT_EQ(PowerupManager::getInstance(), nullptr);
}

struct PickerDroppingListener : PowerupShotListener {
    explicit PickerDroppingListener(const PowerupManager& m) : manager(m) {}
    bool checkForBulletCollision(AssetBullet*) override { return false; }
    void removePicker(PowerupPicker* picker) override {
        dropped.push_back(picker);
        // Reads the list from inside the callback, which shows whether the picker is still listed
        // at that moment.
        listed_while_dropping = manager.getPowerupPickers().size();
    }
    const PowerupManager& manager;
    std::vector<PowerupPicker*> dropped;
    std::size_t listed_while_dropping = 0;
};

TEST_F(ImpactPowerupManagerTest, PickersAreListedOnceAndListenersLetGoBeforeTheyLeave) {
    // Two separate ints give two distinct addresses to stand for pickers.
    int tokens[2] = {0, 0};
    // Only the addresses are kept: the manager never calls a picker.
    PowerupPicker* a = reinterpret_cast<PowerupPicker*>(&tokens[0]);
    PowerupPicker* b = reinterpret_cast<PowerupPicker*>(&tokens[1]);
    PickerDroppingListener listener(*powerups_);
    powerups_->addShotListener(&listener);
    powerups_->addPowerupPicker(a);
    powerups_->addPowerupPicker(b);
    powerups_->addPowerupPicker(a);
    powerups_->addPowerupPicker(nullptr);
    // Four additions leave two entries: the repeated a and the null are ignored, and the order of
    // adding is kept.
    EXPECT_EQ(powerups_->getPowerupPickers(), (std::vector<PowerupPicker*>{a, b}));
    powerups_->removePowerupPicker(a);
    EXPECT_EQ(listener.dropped, std::vector<PowerupPicker*>{a});
    // Still 2 during the callback, so the listener is told first and the picker is erased
    // afterwards.
    EXPECT_EQ(listener.listed_while_dropping, 2u);
    EXPECT_EQ(powerups_->getPowerupPickers(), std::vector<PowerupPicker*>{b});
    powerups_->removePowerupPicker(nullptr);
    // Removing null tells no listener, so the count stays at 1.
    EXPECT_EQ(listener.dropped.size(), 1u);
}

}  // namespace

namespace {

// Empties the registry around each test, so that a name found in it was registered by that test.
class SpecialAssetRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { gfx::Shutdown(); }
    void TearDown() override { gfx::Shutdown(); }
};

// An unknown name and an effect of another type both give false, since dynamic_cast returns null
// for a null pointer as well as for a type that does not match.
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
    // Emptied between the sets, because AssetMetalDecalEffect is in both the deferred and the
    // forward one and would otherwise be found as a leftover.
    gfx::Shutdown();
    Korvane::registerGameForwardEffects();
    EXPECT_TRUE(registeredAs<AssetMetalDecalEffect>("AssetMetalDecalEffect"));
    gfx::Shutdown();
    Korvane::registerAllEffects();
    EXPECT_TRUE(registeredAs<AssetSimpleColorEffect>("AssetSimpleColorEffect"));
}

}  // namespace
