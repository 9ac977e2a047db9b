/*
 * Registers cube assets whose PowerUp type carries collectable options, places them in the default
 * scene and checks what the CollectableManager makes of them. Tests follow a collectable from its
 * kind and numbering through a pick to its return, reading both the enabled state and the asset's
 * visible flag, since options can change one without the other. Time passes just through manual
 * calls to the manager's update, in milliseconds. A countdown also needs a renderable, so tests
 * that expect a return create one before picking.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Asset/AssetRenderInstance.h"
#include "ComponentFixture.h"
#include "Korvane/components/Collectable.h"
#include "Korvane/components/CollectableManager.h"

namespace {

class CollectableTest : public ComponentFixture {
protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        // The component is added if it is missing, so the lookup that follows does not depend on
        // which listeners the base fixture registered.
        assets_->ensureComponent<CollectableManager>();
        manager_ = assets_->getComponent<CollectableManager>();
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        // Instance references are dropped while the engine and its scene still exist, before the
        // base teardown.
        instances_.clear();
        ComponentFixture::TearDown();
    }
    // Returns the newest entry, as placement adds the collectable to the end of the manager's
    // list. The manager holds the reference, and callers get a plain pointer that does not keep
    // the collectable alive.
    Collectable* collectableAt(const std::string& name, const matrix_t& pose) {
        instances_.push_back(place(name, pose));
        EXPECT_NE(instances_.back(), nullptr) << name;
        return manager_->getCollectables().empty() ? nullptr : manager_->getCollectables().back().get();
    }

    CollectableManager* manager_ = nullptr;
    std::vector<ref_ptr<AssetInstance>> instances_;
};

TEST_F(CollectableTest, ActionsNameTheKindsExactly) {
    // Matching is exact, so a lower-case name or a trailing space counts as unknown. Unknown and
    // empty actions give 0, the same value as SKULL, so 0 alone does not tell them apart.
    const std::pair<const char*, int32_t> cases[] = {
        {"SKULL", 0}, {"ORB_COIN", 1},    {"MINE", 2}, {"BOOST", 3},      {"ONFIRE", 4},   {"2x", 5},
        {"3x", 6},    {"TIME_FREEZE", 8}, {"TASK", 9}, {"BLUEPRINT", 10}, {"orb_coin", 0}, {"2X", 0},
        {"", 0},      {"ORB_COIN ", 0}};
    for (const auto& [action, kind] : cases) EXPECT_EQ(CollectableManager::kindFromAction(action), kind) << action;
}

TEST_F(CollectableTest, IdsCountAllCollectablesAndSubIdsCountEachKindAcrossLevels) {
    ref_ptr<AssetBase> coin = registerCube("assets/coin.xml", "PowerUp", {{"action", "ORB_COIN"}});
    registerCube("assets/mine.xml", "PowerUp", {{"action", "MINE"}});
    ASSERT_NE(coin, nullptr);
    std::vector<Collectable*> made;
    for (const char* name : {"assets/coin.xml", "assets/coin.xml", "assets/mine.xml", "assets/coin.xml"})
        made.push_back(collectableAt(name, at(0, 0, 0)));
    const int32_t ids[] = {0, 1, 2, 3};
    // Ids start at 0 over all kinds, sub ids at 1 within a kind. The third item is the first mine
    // and gets id 2 with sub id 1; the coin after it gets id 3 with sub id 3.
    const int32_t subIds[] = {1, 2, 1, 3};
    for (size_t i = 0; i < made.size(); ++i) {
        ASSERT_NE(made[i], nullptr);
        EXPECT_EQ(made[i]->getID(), ids[i]) << i;
        EXPECT_EQ(made[i]->getSubID(), subIds[i]) << i;
    }
    // These are settings of the shared asset base, so they hold for every instance of the coin.
    EXPECT_TRUE(coin->isTrigger());
    EXPECT_FALSE(coin->isPhysicSyncEnabled());
    EXPECT_EQ(manager_->getNumCollectables(CollectableManager::CT_ORB_COIN), 3);
    // The first argument is a position among the coins counted from 0, not an id or sub id:
    // position 2 is the third coin, made[3].
    EXPECT_EQ(manager_->getCollectableOfType(2, CollectableManager::CT_ORB_COIN), made[3]);
    EXPECT_EQ(manager_->getCollectableOfType(3, CollectableManager::CT_ORB_COIN), nullptr);

    // The manager gives up its collectables here, so the pointers in made are not used past this
    // point.
    manager_->onReleaseComponentsFromLevel();
    EXPECT_EQ(manager_->getNumCollectables(), 0);
    Collectable* next = collectableAt("assets/coin.xml", at(0, 0, 0));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getID(), 0);
    EXPECT_EQ(next->getSubID(), 4) << "the counters per kind outlive the level";
}

TEST_F(CollectableTest, APickHidesTheAssetUntilAllOfAKindAreCollected) {
    registerCube("assets/coin.xml", "PowerUp", {{"action", "ORB_COIN"}});
    Collectable* first = collectableAt("assets/coin.xml", at(0, 0, 0));
    Collectable* second = collectableAt("assets/coin.xml", at(4, 0, 0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // With nothing left to collect the answer is true, so a caller that needs at least one must
    // check the count as well.
    EXPECT_TRUE(manager_->isAllCollected(CollectableManager::CT_BOOST)) << "a kind without collectables";
    EXPECT_FALSE(manager_->isAllCollected(CollectableManager::CT_ORB_COIN));
    EXPECT_TRUE(first->pick());
    EXPECT_FALSE(first->isEnabled());
    EXPECT_FALSE(first->getAssetInstance()->readFlag(AssetInstance::AIF_VISIBLE));
    EXPECT_FALSE(first->pick()) << "a collected one cannot be picked";
    EXPECT_EQ(manager_->getNumCollectedCollectables(CollectableManager::CT_ORB_COIN), 1);
    EXPECT_TRUE(second->pick());
    EXPECT_TRUE(manager_->isAllCollected(CollectableManager::CT_ORB_COIN));
}

TEST_F(CollectableTest, PickOptionsKeepTheAssetOrTheCollectableAvailable) {
    // The upper-case value is accepted, so this option ignores letter case, unlike the action
    // names.
    registerCube("assets/boost.xml", "PowerUp", {{"action", "BOOST"}, {"instant_respawn_", "TRUE"}});
    registerCube("assets/task.xml", "PowerUp", {{"action", "TASK"}, {"hide_on_pick_", "false"}});
    Collectable* boost = collectableAt("assets/boost.xml", at(0, 0, 0));
    Collectable* task = collectableAt("assets/task.xml", at(0, 0, 0));
    ASSERT_NE(boost, nullptr);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(boost->pick());
    EXPECT_TRUE(boost->pick()) << "an instant respawn can be picked again at once";
    EXPECT_TRUE(boost->isEnabled());
    // An instant respawn leaves the collectable enabled but its asset hidden; the task below is
    // the reverse, disabled yet still visible.
    EXPECT_FALSE(boost->getAssetInstance()->readFlag(AssetInstance::AIF_VISIBLE));
    EXPECT_TRUE(task->pick());
    EXPECT_FALSE(task->isEnabled());
    EXPECT_TRUE(task->getAssetInstance()->readFlag(AssetInstance::AIF_VISIBLE));
}

TEST_F(CollectableTest, APickedCollectableComesBackOnTheThirdSecondLongUpdate) {
    registerCube("assets/coin.xml", "PowerUp", {{"action", "ORB_COIN"}, {"respawntime", "2.5"}});
    Collectable* coin = collectableAt("assets/coin.xml", at(0, 0, 0));
    ASSERT_NE(coin, nullptr);
    ASSERT_TRUE(coin->getAssetInstance()->createRenderable());
    manager_->update(16.0f);
    ASSERT_TRUE(coin->pick());
    // The respawn time is in seconds and the update in milliseconds: 2.5 falls to 1.5, then 0.5,
    // and passes zero on the third update. The check sits before the update, so it also covers the
    // moment just ahead of the return.
    for (int update = 1; update <= 3; ++update) {
        EXPECT_FALSE(coin->isEnabled()) << "before update " << update;
        manager_->update(1000.0f);
    }
    EXPECT_TRUE(coin->isEnabled());
    EXPECT_TRUE(coin->getAssetInstance()->readFlag(AssetInstance::AIF_VISIBLE));
}

TEST_F(CollectableTest, WithoutARenderableOrARespawnTimeACollectableStaysCollected) {
    // Each asset lacks one condition: the skull has a respawn time but no renderable, the
    // blueprint a renderable but no time. Five seconds of updates would be enough for the skull's
    // one second.
    registerCube("assets/skull.xml", "PowerUp", {{"respawntime", "1"}});
    registerCube("assets/blueprint.xml", "PowerUp", {{"action", "BLUEPRINT"}});
    Collectable* skull = collectableAt("assets/skull.xml", at(0, 0, 0));
    Collectable* blueprint = collectableAt("assets/blueprint.xml", at(0, 0, 0));
    ASSERT_NE(skull, nullptr);
    ASSERT_NE(blueprint, nullptr);
    ASSERT_TRUE(blueprint->getAssetInstance()->createRenderable());
    skull->pick();
    blueprint->pick();
    for (int i = 0; i < 5; ++i) manager_->update(1000.0f);
    EXPECT_FALSE(skull->isEnabled()) << "the countdown waits for the renderable";
    EXPECT_FALSE(blueprint->isEnabled()) << "no respawn time, no respawn";
}

TEST_F(CollectableTest, APickStartsThePickEffectsOnceEach) {
    registerCube("assets/coin.xml", "PowerUp", {{"action", "ORB_COIN"}, {"instant_respawn_", "true"}}, false,
                 {"pick", "idle"});
    Collectable* coin = collectableAt("assets/coin.xml", at(2, 0, 0));
    ASSERT_NE(coin, nullptr);
    // Taken after placement, so effects started by placing the asset are already counted. One more
    // per pick then shows that "pick" starts and "idle" does not.
    const size_t before = autoUpdatedEffects();
    ASSERT_TRUE(coin->pick());
    EXPECT_EQ(autoUpdatedEffects(), before + 1);
    ASSERT_TRUE(coin->pick());
    // Instant respawn allows the second pick. No update runs in between, and the first effect is
    // still registered beside the new one.
    EXPECT_EQ(autoUpdatedEffects(), before + 2);
}

TEST_F(CollectableTest, TheUsedMeshIsChosenForOneInstanceAndTheTypeKeepsItsModels) {
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    d->setFileName("assets/gem.xml");
    // The definition is built by hand because registerCube gives an asset one model. The three
    // share a mesh file and differ in scale, which is how the order is recognised later.
    std::vector<AssetDefinitionFileElementM3D> models(3);
    for (AssetDefinitionFileElementM3D& m : models) m.model_path_ = "assets/cube.obj";
    models[0].scale_ = 1.0f;
    models[1].scale_ = 2.0f;
    models[2].scale_ = 3.0f;
    d->setM3DElements(models);
    AssetDefinitionFileTypeElement type("PowerUp");
    type.getParams() = {{"action", "TASK"}};
    d->setTypes({type});
    ASSERT_TRUE(assets_->getAssetBaseManager()->loadAssetDefinition(d, false));
    Collectable* chosen = collectableAt("assets/gem.xml", at(0, 0, 0));
    Collectable* other = collectableAt("assets/gem.xml", at(5, 0, 0));
    ASSERT_NE(chosen, nullptr);
    ASSERT_NE(other, nullptr);
    // The hidden flags are read from the render instances, so both must exist before a mesh is
    // chosen.
    for (Collectable* c : {chosen, other}) ASSERT_TRUE(c->getAssetInstance()->createRenderable());
    // Valid indices are 0 to 2, so 3 is refused.
    EXPECT_FALSE(chosen->setUsedMesh(3));
    EXPECT_TRUE(chosen->setUsedMesh(2));
    const auto levels = [](Collectable* c) {
        auto* render = static_cast<AssetRenderInstanceM3D*>(c->getAssetInstance()->getRenderInstance());
        std::vector<bool> hidden;
        for (const ref_ptr<M3DInstance>& level : render->getLodInstances()) hidden.push_back(level->isInvisible());
        return hidden;
    };
    // Choosing index 2 hides levels 0 and 1 on this instance alone.
    EXPECT_EQ(levels(chosen), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(levels(other), (std::vector<bool>{false, false, false}));
    const std::vector<AssetDefinitionFileElementM3D>& kept =
        chosen->getAssetInstance()->getAssetBase()->getAssetDefinition()->getM3DElements();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_FLOAT_EQ(kept[0].scale_, 1.0f) << "the shared definition keeps its order";
    chosen->pick();
    // Showing the asset again must not reveal every level, or the two models hidden by the choice
    // would reappear.
    chosen->enable(true, true);
    EXPECT_EQ(levels(chosen), (std::vector<bool>{true, true, false})) << "shown again with its own model";
}

}  // namespace
