// The turret weapon: its placeholder form, the magazine its first weapon
// configuration gives, how it finds its prewind, shooting and reload
// animations, and how pulls and releases drive them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetInstance.h"
#include "Kernel/ByteWriter.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "Tarvisk/vehicle/turrets/TurretWeapon.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "WeaponFixture.h"

namespace {

using Anim = AnimationComponentInstance;

// A turret asset, a head and a gun whose components a test adds before it makes the weapon.
class TurretWeaponTest : public ::testing::Test {
protected:
    // The log is shared by the whole process, so it is silenced here for each test and gets its
    // console and file targets back in TearDown, or later suites would run mute.
    void SetUp() override { Log::getInstance().setOutputTargets(0); }
    void TearDown() override {
        // The listener exists only in tests that called addConfig, hence the null check.
        if (listener_) listener_->onReleaseComponentsFromLevel();
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    }

    // The gun keeps the animation, so the raw pointer stays usable after the local reference ends.
    // Call this before make(), because the weapon looks its animations up while it is constructed.
    // The order of calls matters as well: it decides which animation is the fallback for shooting
    // and which of two equal names wins.
    Anim* addAnim(const std::string& identifier, Anim::PlayMethod method = Anim::PLAY_ONCE) {
        ref_ptr<Anim> anim(new Anim(gun_.get(), {}));
        anim->getAnimDesc().identifier_ = identifier;
        anim->getAnimDesc().play_method_ = method;
        gun_->addComponent(anim.get());
        return anim.get();
    }
    // The listener is made on first use and then kept, so that several configurations of one gun
    // gather in it in the order of the calls, the newest at the back. Like the animations,
    // configurations have to be added before make().
    WeaponConfigComponent* addConfig(const ComponentParamList& params) {
        if (!listener_) listener_ = WeaponConfigComponentListener::createInstance();
        ByteReader none;
        EXPECT_TRUE(listener_->onCreateComponent(gun_.get(), params, none, 0));
        return listener_->getComponents().back().get();
    }
    ref_ptr<TurretWeapon> make() { return ref_ptr<TurretWeapon>(new TurretWeapon(turret_, head_, gun_)); }

    // The three instances have no asset base behind them, so the gun brings no event node scenes
    // and weapons made here end up with a single ammunition type without a node. Only the gun is
    // given components.
    ref_ptr<AssetInstance> turret_{new AssetInstance(nullptr, matrix_t(), "turret")};
    ref_ptr<AssetInstance> head_{new AssetInstance(nullptr, matrix_t(), "head")};
    ref_ptr<AssetInstance> gun_{new AssetInstance(nullptr, matrix_t(), "gun")};
    ref_ptr<WeaponConfigComponentListener> listener_;
};

// A default constructed weapon and one that lacks its head or its gun must end in the same state,
// so that callers can ask any of them without checking for null first. The list is never empty:
// index 0 exists even here.
TEST_F(TurretWeaponTest, APlaceholderOrAMissingAssetGivesOneEmptyAmmunitionType) {
    const ref_ptr<AssetInstance> none;
    for (const ref_ptr<TurretWeapon>& weapon :
         {ref_ptr<TurretWeapon>(new TurretWeapon()), ref_ptr<TurretWeapon>(new TurretWeapon(turret_, none, gun_)),
          ref_ptr<TurretWeapon>(new TurretWeapon(turret_, head_, none))}) {
        ASSERT_EQ(weapon->ammo_types_.size(), 1u);
        EXPECT_FALSE(weapon->ammo_types_[0].event_node_);
        EXPECT_TRUE(weapon->getWeaponInstances().empty());
        EXPECT_FALSE(weapon->getFirstWeaponInstance());
        EXPECT_EQ(weapon->weapon_type_, nullptr);
        EXPECT_EQ(weapon->shoot_anim_, nullptr);
        EXPECT_FALSE(weapon->head_position_.valid_);
        // A magazine size of -1 stands for no limit, which is why the next check finds bullets
        // although there is no weapon at all.
        EXPECT_EQ(weapon->getCurrentWeaponMagazineSize(), -1);
        EXPECT_TRUE(weapon->hasBulletsInMagazine());
        // With one type the index after 0 wraps round to 0 again.
        EXPECT_EQ(weapon->getNextAmmoType(), 0);
    }
}

TEST_F(TurretWeaponTest, WithoutAConfigurationTheGunHasOneFallbackTypeAndAnUnlimitedMagazine) {
    addAnim("shooting");
    Anim* reload = addAnim("reload");
    ref_ptr<TurretWeapon> weapon = make();
    ASSERT_EQ(weapon->ammo_types_.size(), 1u);
    EXPECT_FALSE(weapon->ammo_node_);
    EXPECT_EQ(weapon->getCurrentWeaponMagazineSize(), -1);
    // The count is far above any real magazine, yet with a size of -1 it is not compared with a
    // limit.
    weapon->current_magazine_shots_fired_ = 1000;
    EXPECT_TRUE(weapon->hasBulletsInMagazine());
    // Every release that ended a burst reloads; one that did not, does not.
    weapon->onReleaseTrigger(false, false);
    EXPECT_EQ(reload->getCurrentAnimState(), Anim::ANIM_IDLE);
    weapon->onReleaseTrigger(true, true);
    EXPECT_EQ(reload->getCurrentAnimState(), Anim::ANIM_PLAYING);
    EXPECT_TRUE(weapon->isReloading());
    // An unlimited magazine has its counter reset by the reload too, here from 1000 to 0.
    EXPECT_EQ(weapon->current_magazine_shots_fired_, 0);
}

TEST_F(TurretWeaponTest, AMagazineOfThreeEmptiesAfterThreeShotsAndTheNextReleaseReloads) {
    addAnim("shooting");
    // The reload is added as a loop on purpose, to show that the constructor rewrites the play
    // method. A loop has no last frame, so a reload left looping would never come to its end.
    Anim* reload = addAnim("reload", Anim::PLAY_LOOP);
    addConfig({{"shots_before_reload_", "3"}});
    ref_ptr<TurretWeapon> weapon = make();
    EXPECT_EQ(reload->getAnimDesc().play_method_, Anim::PLAY_ONCE) << "a looping reload plays once";
    EXPECT_EQ(reload->getAnimDesc().ending_method_, Anim::kEndHold);
    EXPECT_EQ(weapon->getCurrentWeaponMagazineSize(), 3);
    for (int shot = 0; shot < 3; ++shot) {
        EXPECT_TRUE(weapon->hasBulletsInMagazine()) << shot;
        weapon->onPullTrigger(shot > 0);
        // Pulling the trigger does not count a shot, so the test counts for itself, as the
        // weapon's user has to. The counter reads 0, 1 and 2 at the three checks above, all below
        // 3, and the magazine is empty once it reaches 3.
        ++weapon->current_magazine_shots_fired_;
    }
    EXPECT_FALSE(weapon->hasBulletsInMagazine());
    weapon->onReleaseTrigger(true, true);
    EXPECT_TRUE(weapon->isReloading());
    EXPECT_EQ(weapon->current_magazine_shots_fired_, 0);
    // The counter goes back to 0 when the reload starts, not when it ends. During a reload the
    // magazine therefore already reports bullets, and code that wants to know whether the gun is
    // ready must ask isReloading() as well.
    EXPECT_TRUE(weapon->hasBulletsInMagazine());
    // Activation always empties the counter.
    weapon->current_magazine_shots_fired_ = 2;
    weapon->onWeaponActivate(0);
    EXPECT_EQ(weapon->current_magazine_shots_fired_, 0);
}

TEST_F(TurretWeaponTest, ADueReloadWithoutAReloadAnimationStillEmptiesTheCounter) {
    addConfig({{"shots_before_reload_", "2"}});
    ref_ptr<TurretWeapon> weapon = make();
    weapon->current_magazine_shots_fired_ = 2;
    ASSERT_FALSE(weapon->hasBulletsInMagazine());
    weapon->onReleaseTrigger(true, true);
    EXPECT_EQ(weapon->current_magazine_shots_fired_, 0) << "the weapon would otherwise stay empty";
    EXPECT_TRUE(weapon->hasBulletsInMagazine());
    EXPECT_FALSE(weapon->isReloading());
}

TEST_F(TurretWeaponTest, AnimationsAreFoundByTheirWholeCaseSensitiveIdentifier) {
    Anim* wrongCase = addAnim("Prewind");
    Anim* reload = addAnim("reload");
    // This name only begins with the wanted word, and it is added last, so neither the name search
    // nor the fallback to the first animation may pick it.
    Anim* longer = addAnim("shooting2");
    ref_ptr<TurretWeapon> weapon = make();
    EXPECT_EQ(weapon->prewind_anim_, nullptr) << "\"Prewind\" is not \"prewind\"";
    EXPECT_EQ(weapon->reload_anim_, reload);
    EXPECT_EQ(weapon->shoot_anim_, wrongCase) << "without \"shooting\" the first animation shoots";
    // The ending method is set on the animation taken for shooting even when it was found by the
    // fallback.
    EXPECT_EQ(wrongCase->getAnimDesc().ending_method_, Anim::kEndHold);
    EXPECT_EQ(longer->getAnimDesc().ending_method_, 1) << "untouched";
}

// The two rules run in opposite directions: the fallback for shooting takes the first animation of
// the gun, whatever its name, while a search by name keeps the last match. The one reload
// animation so fills two roles here.
TEST_F(TurretWeaponTest, WithoutAShootingIdentifierEvenTheReloadAnimationShootsAndTheLastOfANameWins) {
    Anim* reload = addAnim("reload");
    Anim* prewind1 = addAnim("prewind");
    Anim* prewind2 = addAnim("prewind");
    ref_ptr<TurretWeapon> weapon = make();
    EXPECT_EQ(weapon->shoot_anim_, reload);
    EXPECT_EQ(weapon->reload_anim_, reload);
    EXPECT_EQ(weapon->prewind_anim_, prewind2);
    EXPECT_NE(weapon->prewind_anim_, prewind1);
    // Being the shooting animation too, the reload a release starts is stopped by the same release.
    weapon->onReleaseTrigger(true, false);
    // This state also fixes the order inside the release: the reload starts first and the shooting
    // animation is stopped after it. The other way round the shared animation would be left
    // playing.
    EXPECT_EQ(reload->getCurrentAnimState(), Anim::ANIM_STOPPING);
}

// Pull after pull with a prewind animation: what each step leaves in the
// prewind and shooting animations. Between rows the test may let the prewind
// finish, as its last frame would.
TEST_F(TurretWeaponTest, ThePrewindHoldsBackTheShootingAnimationUntilItFinishes) {
    Anim* prewind = addAnim("prewind", Anim::PLAY_LOOP);
    Anim* shoot = addAnim("shooting", Anim::PLAY_LOOP);
    ref_ptr<TurretWeapon> weapon = make();
    EXPECT_EQ(prewind->getAnimDesc().play_method_, Anim::PLAY_ONCE);
    EXPECT_EQ(shoot->getAnimDesc().play_method_, Anim::PLAY_LOOP) << "the shooting animation keeps its method";
    // Pull is the first pull of a burst and passes false, PullAgain is a trigger still held and
    // passes true. Only the first restarts the prewind.
    enum Step { Pull, PullAgain, FinishPrewind, Release };
    // The rows are one continuous run on the same weapon, not separate cases. Each starts from the
    // states the row before left, so a row inserted or moved changes what the later ones must
    // expect.
    const struct {
        Step step;
        Anim::AnimState prewind;
        Anim::AnimState shoot;
    } rows[] = {
        {Pull, Anim::ANIM_PLAYING, Anim::ANIM_IDLE},        // the first pull only winds up
        {PullAgain, Anim::ANIM_PLAYING, Anim::ANIM_IDLE},   // still winding: nothing fires
        {FinishPrewind, Anim::ANIM_HELD, Anim::ANIM_IDLE},  // the prewind reaches its end
        {PullAgain, Anim::ANIM_HELD, Anim::ANIM_PLAYING},   // now the weapon shoots
        {Release, Anim::ANIM_HELD, Anim::ANIM_STOPPING},    // the release stops the shooting
        {Pull, Anim::ANIM_PLAYING, Anim::ANIM_STOPPING},    // a new burst winds up again
        {Release, Anim::ANIM_STOPPING, Anim::ANIM_STOPPING},
    };
    int row = 0;
    for (const auto& r : rows) {
        switch (r.step) {
        case Pull: weapon->onPullTrigger(false); break;
        case PullAgain: weapon->onPullTrigger(true); break;
        // No frames are run in this test, so the prewind cannot reach its end by itself and its
        // final state is set by hand. For the same reason a stopping animation stays in that state
        // in the later rows.
        case FinishPrewind: prewind->setCurrentAnimState(Anim::ANIM_HELD, false); break;
        case Release: weapon->onReleaseTrigger(true, false); break;
        }
        EXPECT_EQ(prewind->getCurrentAnimState(), r.prewind) << "row " << row;
        EXPECT_EQ(shoot->getCurrentAnimState(), r.shoot) << "row " << row;
        ++row;
    }
}

// The magazine is unlimited here, so a release that ends a burst would normally start the reload.
// The prewind that is still playing is what holds it back, since no shot has been fired yet.
TEST_F(TurretWeaponTest, AReleaseDuringThePrewindStopsItAndStartsNoReload) {
    Anim* prewind = addAnim("prewind");
    Anim* reload = addAnim("reload");
    addAnim("shooting");
    ref_ptr<TurretWeapon> weapon = make();
    weapon->onPullTrigger(false);
    ASSERT_EQ(prewind->getCurrentAnimState(), Anim::ANIM_PLAYING);
    weapon->onReleaseTrigger(true, false);
    EXPECT_EQ(prewind->getCurrentAnimState(), Anim::ANIM_STOPPING);
    EXPECT_EQ(reload->getCurrentAnimState(), Anim::ANIM_IDLE);
}

// The turret has to wait only while both conditions hold: the shooting animation is playing and it
// plays once. Before the first pull it is idle, so there is nothing to wait for.
TEST_F(TurretWeaponTest, AOncePlayedShootingAnimationMakesTheTurretWait) {
    Anim* shoot = addAnim("shooting", Anim::PLAY_ONCE);
    ref_ptr<TurretWeapon> weapon = make();
    EXPECT_FALSE(weapon->waiteOnPlayAnim());
    weapon->onPullTrigger(false);
    EXPECT_TRUE(weapon->waiteOnPlayAnim());
    // The play method is read at every call and not remembered from the constructor, so a change
    // made while the animation plays takes effect at once.
    shoot->getAnimDesc().play_method_ = Anim::PLAY_LOOP;
    EXPECT_FALSE(weapon->waiteOnPlayAnim()) << "a looping one plays until the release";
}

TEST_F(TurretWeaponTest, ActivationSwitchesTheLaserSightsAndACopySharesEverything) {
    WeaponConfigComponent* first = addConfig({{"shots_before_reload_", "5"}});
    WeaponConfigComponent* second = addConfig({{"shots_before_reload_", "9"}});
    ref_ptr<TurretWeapon> weapon = make();
    ASSERT_EQ(weapon->weapon_configs_.size(), 2u);
    EXPECT_EQ(weapon->weapon_configs_[0].get(), first);
    EXPECT_EQ(weapon->weapon_configs_[1].get(), second);
    // The magazines are neither added up nor replaced by the later one: with 5 and 9 configured
    // the answer is 5.
    EXPECT_EQ(weapon->getCurrentWeaponMagazineSize(), 5) << "the first configuration's magazine";
    // This weapon has one type, so 0 is the only valid index and 7 must be ignored rather than
    // stored.
    weapon->onWeaponActivate(7);
    EXPECT_EQ(weapon->current_ammo_type_, 0u) << "an index past the types keeps the current one";
    // The copy refers to the same configurations and the same gun instead of cloning them, so a
    // change to one of those objects is seen through both weapons.
    ref_ptr<TurretWeapon> copy(new TurretWeapon(*weapon));
    EXPECT_EQ(copy->weapon_configs_[0], weapon->weapon_configs_[0]);
    EXPECT_EQ(copy->gun_asset_, gun_);
    EXPECT_EQ(copy->getCurrentWeaponMagazineSize(), 5);
}

}  // namespace

namespace {

// A gun whose definition attaches event node scenes of weapon nodes, on a
// weapon manager that loads the committed gatling and homing rocket files.
class TurretWeaponAmmoTest : public weapon_test::WeaponFixture {
protected:
    // The order matters: the weapon files and the node type have to be there before the scenes,
    // and the scenes before createEventNodes() loads them from the media folder.
    void SetUp() override {
        WeaponFixture::SetUp();
        for (const char* name : {"gatling", "homing_rocket"}) {
            std::ifstream in(kWeapons / (std::string(name) + ".settings"), std::ios::binary);
            writeMedia(std::string("weapons/") + name + ".settings",
                       std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        }
        module_ = new EventModule();
        auto* prototype = new FxEvent();
        // A prototype the module accepts belongs to the module, a refused one still belongs to the
        // test and is deleted here.
        if (!module_->registerNodeType(prototype)) delete prototype;
        // The scenes hold two, two and one weapons, five in all, so that the tests can tell them
        // apart by their counts.
        writeScene("nodes/gatling_pair.tscene", {"weapons/gatling.settings", "weapons/gatling.settings"});
        writeScene("nodes/rockets.tscene", {"weapons/homing_rocket.settings", "weapons/homing_rocket.settings"});
        writeScene("nodes/single.tscene", {"weapons/gatling.settings"});
        ref_ptr<AssetDefinitionFile> definition(new AssetDefinitionFile());
        definition->setFileName("assets/turrets/gun.xml");
        std::vector<AssetDefinitionFileElementEventNodes> elements;
        for (const char* path : {"nodes/gatling_pair.tscene", "nodes/rockets.tscene", "nodes/single.tscene"}) {
            AssetDefinitionFileElementEventNodes e;
            e.path_ = path;
            // With this spawn type the nodes stay idle after they are created, until the weapon
            // activates their type.
            e.spawn_type_ = "on_trigger";
            elements.push_back(e);
        }
        definition->setEventNodeElements(elements);
        gun_ = new AssetInstance(ref_ptr<AssetBase>(new AssetBase(definition)), matrix_t(), "gun");
        gun_->createEventNodes();
        // A fatal failure here makes the test framework skip the test body but still run TearDown,
        // which is why that checks the gun for null.
        ASSERT_NE(gun_->getAttachedEventNodes(), nullptr);
        ASSERT_EQ(gun_->getAttachedEventNodes()->size(), 3u);
    }
    void TearDown() override {
        // Things go in the reverse order of their making: components, event nodes, the gun, the
        // module, and last the base fixture that SetUp started first.
        listener_->onReleaseComponentsFromLevel();
        if (gun_) gun_->releaseEventNodes();
        gun_ = nullptr;
        module_ = nullptr;
        WeaponFixture::TearDown();
    }
    // The scene takes over each node it is given, so nothing is deleted here. The nodes are left
    // without connections, which makes every one of them start when its type is activated. A
    // failed ASSERT leaves only this helper, and SetUp carries on after the call.
    void writeScene(const std::string& path, const std::vector<std::string>& weapons) {
        EventNodeScene scene;
        for (const std::string& weapon : weapons) {
            auto* node = new FxEvent();
            node->setWeaponFile(weapon);
            ASSERT_TRUE(scene.addNode(node, true));
        }
        ByteWriter writer;
        ASSERT_TRUE(scene.serialize(writer));
        // The length is passed along because the serialized bytes may contain zeros, at which a
        // plain C string would end.
        writeMedia(path, std::string(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize()));
    }
    void addConfig(const ComponentParamList& params) {
        ByteReader none;
        ASSERT_TRUE(listener_->onCreateComponent(gun_.get(), params, none, 0));
    }
    ref_ptr<TurretWeapon> make() { return ref_ptr<TurretWeapon>(new TurretWeapon(turret_, head_, gun_)); }

    const std::filesystem::path kWeapons = std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media/weapons";
    ref_ptr<EventModule> module_;
    ref_ptr<AssetInstance> turret_{new AssetInstance(nullptr, matrix_t(), "turret")};
    ref_ptr<AssetInstance> head_{new AssetInstance(nullptr, matrix_t(), "head")};
    // Unlike the other two, the gun waits for SetUp, since it needs a definition whose scenes are
    // already written.
    ref_ptr<AssetInstance> gun_;
    ref_ptr<WeaponConfigComponentListener> listener_ = WeaponConfigComponentListener::createInstance();
};

// Four paths are configured and one names no scene of the gun, so three types remain. The missing
// path leaves no gap: the rockets, third in the configured order, become type 1.
TEST_F(TurretWeaponAmmoTest, TypesFollowConfigurationThenPathOrderAndMissingPathsAddNone) {
    addConfig({{"AttachedEventNode_ammo_types_0", "nodes/gatling_pair.tscene"},
               {"AttachedEventNode_ammo_types_1", "nodes/missing.tscene"}});
    // The numbers in the keys start again at 0 in each configuration and give only the order
    // within it.
    addConfig({{"AttachedEventNode_ammo_types_0", "nodes/rockets.tscene"},
               {"AttachedEventNode_ammo_types_1", "nodes/single.tscene"}});
    ref_ptr<TurretWeapon> weapon = make();
    ASSERT_EQ(weapon->ammo_types_.size(), 3u);
    const struct {
        const char* path;
        size_t instances;
        WeaponID id;
    } expected[] = {{"nodes/gatling_pair.tscene", 2, wID_GATLING_T1},
                    {"nodes/rockets.tscene", 2, wID_ROCKET_LAUNCHER_T1},
                    {"nodes/single.tscene", 1, wID_GATLING_T1}};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(weapon->ammo_types_[i].event_node_->getPath(), expected[i].path);
        EXPECT_EQ(weapon->ammo_types_[i].weapon_instances_.size(), expected[i].instances);
        // Activation must also stop the type it leaves: at i = 1, type 0 has been active since the
        // previous turn and has to be idle again in the check below.
        weapon->onWeaponActivate(i);
        EXPECT_EQ(weapon->current_ammo_type_, i);
        EXPECT_EQ(weapon->ammo_node_, weapon->ammo_types_[i].event_node_);
        ASSERT_NE(weapon->weapon_type_, nullptr);
        EXPECT_EQ(weapon->weapon_type_->weapon_id_, expected[i].id);
        EXPECT_EQ(weapon->getFirstWeaponInstance(), weapon->ammo_types_[i].weapon_instances_[0]);
        // Activation starts the unconnected nodes of the chosen type only.
        for (unsigned j = 0; j < 3; ++j)
            EXPECT_EQ(weapon->ammo_types_[j].event_node_->anyNodeActive(), i == j) << i << " " << j;
    }
    // The loop ended on type 2 of three, so the next index would be 3 and wraps to 0.
    EXPECT_EQ(weapon->getNextAmmoType(), 0) << "past the last type comes the first";
    weapon->current_ammo_type_ = 9;
    // An index past the end is clamped here, while onWeaponActivate() ignores one. The addresses
    // are compared because the call must return the stored list itself and not a copy.
    EXPECT_EQ(&weapon->getWeaponInstances(), &weapon->ammo_types_[2].weapon_instances_) << "clamped to the last";
}

TEST_F(TurretWeaponAmmoTest, WithoutAMatchingPathTheFallbackHoldsEveryWeaponOfTheGun) {
    addConfig({{"AttachedEventNode_ammo_types_0", "nodes/none.tscene"}});
    ref_ptr<TurretWeapon> weapon = make();
    ASSERT_EQ(weapon->ammo_types_.size(), 1u);
    EXPECT_FALSE(weapon->ammo_types_[0].event_node_);
    // All three scenes contribute: 2 + 2 + 1 = 5, although the fallback type has no event node of
    // its own.
    EXPECT_EQ(weapon->ammo_types_[0].weapon_instances_.size(), 5u);
    // A null asset is allowed and gives an empty list.
    EXPECT_EQ(weaponInstancesInEventNodesOfAsset(nullptr).size(), 0u);
}

TEST_F(TurretWeaponAmmoTest, ADueReloadResetsTheHomingOfTheFirstInstanceOnly) {
    addConfig({{"AttachedEventNode_ammo_types_0", "nodes/rockets.tscene"}, {"shots_before_reload_", "2"}});
    ref_ptr<TurretWeapon> weapon = make();
    weapon->onWeaponActivate(0);
    ASSERT_EQ(weapon->weapon_type_->bullet_.BulletGuidanceType, 2);
    std::vector<ref_ptr<WeaponInstance>>& rockets = weapon->getWeaponInstances();
    ASSERT_EQ(rockets.size(), 2u);
    // Both rockets get the same lock value, so that a reset of just one of them shows.
    for (const ref_ptr<WeaponInstance>& rocket : rockets) rocket->setLockOnCount(0.5f);
    weapon->current_magazine_shots_fired_ = 1;
    weapon->onReleaseTrigger(true, false);
    EXPECT_FLOAT_EQ(rockets[0]->getLockOnCount(), 0.5f) << "no reload due yet";
    // Two shots of two make the reload due. This gun has no reload animation, so the homing reset
    // does not depend on one.
    weapon->current_magazine_shots_fired_ = 2;
    weapon->onReleaseTrigger(true, true);
    EXPECT_FLOAT_EQ(rockets[0]->getLockOnCount(), 0.0f);
    EXPECT_FLOAT_EQ(rockets[1]->getLockOnCount(), 0.5f);
}

}  // namespace
