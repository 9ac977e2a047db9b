// The particle effects of power-ups: those that follow the picker, the
// shield's looping ones that last its duration, and their release when the
// picker goes. The effects are the asset's own, read from effect files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Asset/AssetBase.h"
#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetInstance.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/ResourceEngine.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Tarvisk/powerups/CarPowerUps.h"
#include "Tarvisk/powerups/PowerupPicker.h"
#include "TestSupport/TempFolder.h"

namespace {

// The pose is a plain member, so a test can move the picker between a pick and the next update.
struct PosedPicker : PowerupPicker {
    bool allowPicking() override { return true; }
    void onPickup(PowerUp*) override {}
    matrix_t getPose() override { return pose; }
    const AABB& getBound() override { return bound; }
    GamePlayerDescription::ControllerType getControllerType() override { return GamePlayerDescription::CT_AI; }
    GamePlayerDescription::PlayingState getPlayingState() override { return GamePlayerDescription::PS_RACING; }
    matrix_t pose;
    AABB bound;
};

class PowerupEffectsTest : public ::testing::Test {
protected:
    // The order matters: the file system and its mapping come first, then the resource and
    // particle engines, then the effect files, and last the asset that refers to them. TearDown
    // goes the other way round.
    void SetUp() override {
        IOEngine::createInstance();
        plain_ = new DefaultIOInterface(nullptr, 3);
        folder_.write("fx/.keep", "");
        // Paths that begin with the media prefix lead into the temporary folder, so the test works
        // on its own effect files.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_.root().string() + "/", plain_, '\\'));
        resources_ = std::make_unique<ResourceEngine>();
        // Remembered before the test's own engine is built, so that TearDown can put the earlier
        // pointer back.
        previous_ = ParticleSystemEngine::instance_;
        particles_ = std::make_unique<ParticleSystemEngine>();
        for (const char* name : {"picker", "pick", "powerup_base", "respawn"}) {
            ref_ptr<ParticleEffectType> type(new ParticleEffectType());
            type->setLife(1000);
            ASSERT_TRUE(type->writeFile(IO_MEDIA_PREFIX + "fx/" + name + ".pfx")) << name;
        }
        ref_ptr<AssetDefinitionFile> definition(new AssetDefinitionFile());
        definition->setFileName("powerups/shield.xml");
        std::vector<AssetDefinitionFileElementParticlesSystem> effects;
        for (const char* name : {"picker", "pick", "powerup_base", "respawn"}) {
            AssetDefinitionFileElementParticlesSystem e;
            e.name_ = name;
            e.path_ = std::string("fx/") + name + ".pfx";
            effects.push_back(e);
        }
        definition->setParticleSystemElements(effects);
        base_ = ref_ptr<AssetBase>(new AssetBase(definition));
    }
    void TearDown() override {
        // The asset goes before the engines its effects depend on, and the instance pointer is
        // restored only after the test's particle engine is destroyed, so nothing its destructor
        // does to that pointer remains.
        base_ = nullptr;
        particles_.reset();
        ParticleSystemEngine::instance_ = previous_;
        resources_.reset();
        IOEngine::deleteInstance();
    }
    // Each call builds a new instance on the shared asset, so power-ups made here have the same
    // four effects but separate poses.
    template <typename Kind>
    ref_ptr<Kind> make(float duration) {
        return ref_ptr<Kind>(new Kind(ref_ptr<AssetInstance>(new AssetInstance(base_, matrix_t(), "pu")), duration));
    }

    TempFolder folder_;
    ref_ptr<IODirectInterface> plain_;
    std::unique_ptr<ResourceEngine> resources_;
    ParticleSystemEngine* previous_ = nullptr;
    std::unique_ptr<ParticleSystemEngine> particles_;
    ref_ptr<AssetBase> base_;
};

TEST_F(PowerupEffectsTest, ThePickersEffectsFollowItUntilItGoes) {
    ASSERT_EQ(base_->getParticleDefinitions().size(), 4u);
    ref_ptr<NitroPowerUp> p = make<NitroPowerUp>(0.5f);
    ASSERT_TRUE(p->getBaseEffect());
    EXPECT_TRUE(p->getBaseEffect()->getLoop());
    PosedPicker picker;
    picker.pose.setTrans(4.0f, 0.0f, 2.0f);
    ASSERT_TRUE(p->pick(&picker));
    // The asset defines four effects, but just one of them is counted as the picker's.
    ASSERT_EQ(p->numPickerEffects(), 1u);
    picker.pose.setTrans(9.0f, 0.0f, 2.0f);
    p->update(16.0f);
    ASSERT_EQ(p->numPickerEffects(), 1u);
    PosedPicker other;
    p->removePicker(&other);
    EXPECT_EQ(p->numPickerEffects(), 1u) << "another picker's removal keeps them";
    p->removePicker(&picker);
    EXPECT_EQ(p->numPickerEffects(), 0u);
    // A hidden power-up's pick gives no new effects.
    EXPECT_FALSE(p->pick(&picker));
    EXPECT_EQ(p->numPickerEffects(), 0u);
}

TEST_F(PowerupEffectsTest, AShieldOfDurationZeroLoopsItsEffectsForOneFrameOnly) {
    ref_ptr<ShieldPowerUp> shield = make<ShieldPowerUp>(0.0f);
    PosedPicker picker;
    ASSERT_TRUE(shield->pick(&picker));
    // No time is left from the start, yet the pick still gives the effect. The end is only noticed
    // in an update, so the effect lives until the first one.
    EXPECT_EQ(shield->getShieldTimeLeft(), 0.0f);
    ASSERT_EQ(shield->numPickerEffects(), 1u);
    shield->update(16.0f);
    EXPECT_EQ(shield->numPickerEffects(), 0u);
}

TEST_F(PowerupEffectsTest, AShieldsEffectsLoopWhileItsTimeLasts) {
    ref_ptr<ShieldPowerUp> shield = make<ShieldPowerUp>(3.0f);
    PosedPicker picker;
    ASSERT_TRUE(shield->pick(&picker));
    EXPECT_EQ(shield->getShieldTimeLeft(), 3.0f);
    // The shield counts down the frames it is handed, engine or none.
    for (int i = 0; i < 10; ++i) shield->update(16.0f);
    // The duration is in seconds while update takes milliseconds: ten frames of 16 ms are 0.16 s.
    // Mixing the two units would end the shield in the first frame.
    EXPECT_NEAR(shield->getShieldTimeLeft(), 3.0f - 0.16f, 1e-4f);
    EXPECT_EQ(shield->numPickerEffects(), 1u);
    shield->removePicker(&picker);
    EXPECT_EQ(shield->numPickerEffects(), 0u);
}

TEST_F(PowerupEffectsTest, AShieldsEffectsEndOnceTheFramesHandedToItOutlastItsTime) {
    ref_ptr<ShieldPowerUp> shield = make<ShieldPowerUp>(0.1f);
    PosedPicker picker;
    ASSERT_TRUE(shield->pick(&picker));
    shield->update(60.0f);
    EXPECT_EQ(shield->numPickerEffects(), 1u) << "60 of its 100 ms gone";
    // Together 120 ms have been handed over, more than the 0.1 s given above, so this update drops
    // the effect without any call to removePicker.
    shield->update(60.0f);
    EXPECT_EQ(shield->numPickerEffects(), 0u);
}

TEST_F(PowerupEffectsTest, TheRespawnEffectsStartOnlyWhenAHiddenPowerUpComesBack) {
    ref_ptr<NitroPowerUp> p = make<NitroPowerUp>(1.0f);
    // Set before the pick, which starts the count-down from it. Two updates of 16 ms use up the 32
    // exactly, so the second one must already bring the power-up back at a timer of zero.
    p->respawnTime_ = 32.0f;
    ParticleManager* loader = particles_->getParticleLoader();
    ASSERT_NE(loader, nullptr);
    // Showing a power-up that is there already starts nothing.
    const size_t before = loader->getRegisteredEffectCount();
    p->setVisible(true);
    EXPECT_EQ(loader->getRegisteredEffectCount(), before);
    PosedPicker picker;
    ASSERT_TRUE(p->pick(&picker));
    const size_t picked = loader->getRegisteredEffectCount();
    EXPECT_GT(picked, before) << "the pick's own effects";
    p->update(16.0f);
    EXPECT_FALSE(p->isVisible());
    // While it is still hidden, an update must not start the respawn effect early, so the count
    // stays as the pick left it.
    EXPECT_EQ(loader->getRegisteredEffectCount(), picked);
    p->update(16.0f);
    ASSERT_TRUE(p->isVisible());
    EXPECT_EQ(loader->getRegisteredEffectCount(), picked + 1) << "one respawn effect where the power-up stands";
}

}  // namespace
