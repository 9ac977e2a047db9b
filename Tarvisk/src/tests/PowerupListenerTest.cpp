// The power-up listener: power-ups made from instances and kept by GUID,
// pickers taking the visible ones they touch, bullets shooting them, and
// their release with the instance or the level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Kernel/ByteReader.h"
#include "Asset/AssetDefinitionFile.h"
#include "Korvane/PowerupManager.h"
#include "Korvane/components/AssetBullet.h"
#include "Tarvisk/powerups/PowerupListener.h"
#include "Tarvisk/powerups/PowerupPicker.h"
#include "FrameOnlyHost.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"

namespace {

// The three null constructor arguments are left as they are because the hit tests depend on where
// the bullet is, not on who fired it or from what.
ref_ptr<Bullet> bulletAt(const Point3D& position) {
    ref_ptr<Bullet> bullet(new Bullet(nullptr, nullptr, nullptr));
    bullet->setPosition(position);
    return bullet;
}

// Stands in for the listener under test with one hook replaced. The override records the power-up
// and doesn't call the base, so parameters from an edited definition are noted but not applied.
// Creation doesn't pass through this hook: the parameter test still sees its tint and scale filled
// in, and the definition test counts a single update after two creations.
struct CountingListener : PowerupListener {
    using PowerupListener::PowerupListener;
    void updatePowerupFromParams(AssetBase*, ref_ptr<PowerUp> powerup, const ComponentParamList&) override {
        updated.push_back(powerup);
    }
    // Holds references, so a recorded power-up stays alive here even after the listener has
    // released it.
    std::vector<ref_ptr<PowerUp>> updated;
};

// A picker with a fixed box. No test hands one to the listener: constructing it is enough for
// update() to find it, so the order of declaration in a test is the order in which pickers get
// their turn. It leaves claimPickup() at its default, which lets the pick go ahead.
struct BoxPicker : PowerupPicker {
    explicit BoxPicker(const Point3D& centre, bool allow = true) : allow_(allow) {
        // A cube two units wide around the centre: {0, 1, 0} gives a box from (-1, 0, -1) to (1,
        // 2, 1), which touches a power-up placed at the origin but not one 30 units away.
        bound.Set(Point3D(centre.x - 1, centre.y - 1, centre.z - 1), Point3D(centre.x + 1, centre.y + 1, centre.z + 1));
    }
    bool allowPicking() override { return allow_; }
    void onPickup(PowerUp* powerup) override { taken.push_back(powerup); }
    matrix_t getPose() override { return matrix_t(); }
    // Returns the member itself, so a test moves the picker by setting bound between two updates.
    const AABB& getBound() override { return bound; }
    GamePlayerDescription::ControllerType getControllerType() override { return GamePlayerDescription::CT_HUMAN; }
    GamePlayerDescription::PlayingState getPlayingState() override { return GamePlayerDescription::PS_RACING; }
    std::string getPickerName() override { return name; }
    bool allow_;
    AABB bound;
    std::vector<PowerUp*> taken;
    // Left empty unless a test sets it; the log then says "a picker" in place of the name.
    std::string name;
};

// Gives each test a fresh manager, listener and asset base, with no engine behind them. Tests fill
// the level through place() and then look at the listener's table by GUID and at its tree by box,
// since both have to agree after every change.
class PowerupListenerTest : public ::testing::Test {
protected:
    // The manager first: the listener joins it instead of asking the engine for one.
    void SetUp() override {
        manager_ = ref_ptr<PowerupManager>(new PowerupManager());
        listener_ = ref_ptr<CountingListener>(new CountingListener());
        // One base serves all instances made by place(), so flags that creation sets on the base
        // can be read back from base_.
        base_ = ref_ptr<AssetBase>(new AssetBase(nullptr));
    }

    // Creates an instance at the position and has the listener turn it into a power-up under the
    // given GUID. Using a GUID a second time is allowed and replaces the earlier power-up.
    ref_ptr<AssetInstance> place(const std::string& guid, const Point3D& position,
                                 const ComponentParamList& params = {}) {
        matrix_t pose;
        pose.setTrans(position);
        ref_ptr<AssetInstance> instance(new AssetInstance(base_, pose, guid));
        ByteReader reader;
        // The reader is empty, so whatever the power-up is filled with comes from params or the
        // defaults. Creation is expected to succeed, which is why the test with power-ups disabled
        // calls onCreateComponent() itself.
        EXPECT_TRUE(listener_->onCreateComponent(instance.get(), params, reader, 0));
        // Most callers ignore the returned reference; this one keeps the instance alive until the
        // fixture ends.
        instances_.push_back(instance);
        return instance;
    }

    // Asks the tree and not the table, so an entry left behind in the tree shows up even when
    // numPowerups() is right.
    std::size_t treeCount(const AABB& box) const {
        std::vector<PowerUp*> found;
        listener_->getTree().query(box, found);
        return found.size();
    }

    static AABB everywhere() {
        AABB box;
        box.Set(Point3D(-1e6f, -1e6f, -1e6f), Point3D(1e6f, 1e6f, 1e6f));
        return box;
    }

    // Members are destroyed in reverse order, so declaring the manager first makes the fixture let
    // go of the listener before the manager it joined.
    ref_ptr<PowerupManager> manager_;
    ref_ptr<CountingListener> listener_;
    ref_ptr<AssetBase> base_;
    std::vector<ref_ptr<AssetInstance>> instances_;
};

TEST_F(PowerupListenerTest, AnInstanceBecomesAPowerupFilledFromItsParameters) {
    EXPECT_STREQ(listener_->getComponentName(), "PowerUp");
    // The colour arrives as text with brackets, commas and spaces, and must come out as 0.5, 0.25,
    // 0. The second instance gets no parameters and shows the defaults: scale 5 and a second tint
    // whose z is 1.
    ref_ptr<AssetInstance> a = place("a", {0, 0, 0}, {{"tint_color", "( 0.5 , 0.25 , 0 )"}, {"PowerupScale", "2"}});
    ref_ptr<AssetInstance> b = place("b", {10, 0, 0});
    ref_ptr<PowerUp> pa = listener_->getPowerupForAssetInstance(a);
    ref_ptr<PowerUp> pb = listener_->getPowerupForAssetGUID("b");
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(pa->getType(), PowerUp::PT_PLAIN);
    EXPECT_FLOAT_EQ(pa->getTintColor().x, 0.5f);
    EXPECT_FLOAT_EQ(pa->getTintColor().y, 0.25f);
    EXPECT_FLOAT_EQ(pa->getScale(), 2.0f);
    EXPECT_FLOAT_EQ(pb->getScale(), 5.0f);
    EXPECT_FLOAT_EQ(pb->getTintColor2().z, 1.0f);
    // Creation changes the shared base as well: it becomes a trigger, without physics sync and
    // without its own rendering.
    EXPECT_TRUE(base_->isTrigger());
    EXPECT_FALSE(base_->isPhysicSyncEnabled());
    EXPECT_TRUE(base_->getRenderingDisabled());
    EXPECT_EQ(treeCount(everywhere()), 2u);
}

TEST_F(PowerupListenerTest, LookupsOfUnknownGuidsAreNullAndChangeNothing) {
    place("a", {0, 0, 0});
    // A failed lookup must not add an entry for the GUID it was asked for, hence the count of 1 at
    // the end.
    EXPECT_FALSE(listener_->getPowerupForAssetGUID("zz"));
    EXPECT_FALSE(listener_->getPowerupForAssetInstance(ref_ptr<AssetInstance>()));
    EXPECT_EQ(listener_->numPowerups(), 1u);
}

TEST_F(PowerupListenerTest, ASecondPowerupOfOneGuidReplacesTheFirstInTableAndTree) {
    place("a", {0, 0, 0});
    // Holding the first power-up keeps its address in use, so the inequality below can't be upset
    // by the second one being allocated in the same place.
    ref_ptr<PowerUp> first = listener_->getPowerupForAssetGUID("a");
    place("a", {50, 0, 0});
    EXPECT_EQ(listener_->numPowerups(), 1u);
    EXPECT_NE(listener_->getPowerupForAssetGUID("a"), first);
    // A count of 2 here would mean the replaced power-up was still in the tree, where pickers and
    // bullets could find it.
    EXPECT_EQ(treeCount(everywhere()), 1u);
}

TEST_F(PowerupListenerTest, WhileDisabledNothingIsCreated) {
    listener_->setPowerUpsEnabled(false);
    ref_ptr<AssetInstance> instance(new AssetInstance(base_, matrix_t(), "a"));
    ByteReader reader;
    EXPECT_FALSE(listener_->onCreateComponent(instance.get(), {}, reader, 0));
    EXPECT_EQ(listener_->numPowerups(), 0u);
    // The refusal comes before the base is touched, so an asset isn't left as a trigger without a
    // power-up.
    EXPECT_FALSE(base_->isTrigger());
}

TEST_F(PowerupListenerTest, BulletsHitVisiblePowerupsCloserThanTwoToTheRaisedCentre) {
    struct Case {
        float dx;
        bool hidden;
        bool hits;
    };
    // The bullet's height stays the same and only dx varies, so 1.9 and 2.0 lie on either side of
    // the limit, and 2.0 itself is a miss. The third bullet is the closest of all, yet misses
    // because the power-up is hidden.
    const Case cases[] = {{1.9f, false, true}, {2.0f, false, false}, {0.0f, true, false}};
    for (const Case& c : cases) {
        place("p", {0, 0, 0});
        ref_ptr<PowerUp> p = listener_->getPowerupForAssetGUID("p");
        // A shot without a bullet hides the power-up just as a hit does.
        if (c.hidden) p->shot(nullptr);
        ref_ptr<Bullet> bullet = bulletAt(Point3D(c.dx, 0.5f, 0.0f));
        // Goes through the manager and not the listener, so it also proves that the listener
        // joined the manager when it was constructed.
        EXPECT_EQ(manager_->detectShotPowerups(bullet.get()), c.hits) << c.dx;
        EXPECT_EQ(p->isVisible(), !c.hidden && !c.hits) << c.dx;
        listener_->onReleaseComponentsFromLevel();
    }
}

TEST_F(PowerupListenerTest, OneBulletCanHitSeveralAndAPlainBulletHitsNone) {
    place("a", {0, 0, 0});
    place("b", {1, 0, 0});
    // The plain bullet is tried while both power-ups are still visible, so its miss can't be put
    // down to them being hidden.
    AssetBullet plain("gatling", 5.0f, nullptr);
    EXPECT_FALSE(listener_->checkForBulletCollision(&plain));
    // Halfway between the two, 0.5 to the side of each, so the check has to go on after its first
    // hit.
    ref_ptr<Bullet> bullet = bulletAt(Point3D(0.5f, 0.5f, 0.0f));
    EXPECT_TRUE(listener_->checkForBulletCollision(bullet.get()));
    EXPECT_FALSE(listener_->getPowerupForAssetGUID("a")->isVisible());
    EXPECT_FALSE(listener_->getPowerupForAssetGUID("b")->isVisible());
}

TEST_F(PowerupListenerTest, OnlyTheFirstPickerTakesAPowerupAndADisallowedOneTakesNothing) {
    place("a", {0, 0, 0});
    place("far", {100, 0, 0});
    // All three boxes are the same, so only turn and permission decide. The barred picker comes
    // first to show that a picker who may not pick doesn't use up the power-up for the next one.
    BoxPicker barred({0, 1, 0}, false);
    BoxPicker first({0, 1, 0});
    BoxPicker second({0, 1, 0});
    listener_->update(16.0f);
    EXPECT_TRUE(barred.taken.empty());
    ASSERT_EQ(first.taken.size(), 1u);
    EXPECT_EQ(first.taken[0], listener_->getPowerupForAssetGUID("a").get());
    EXPECT_TRUE(second.taken.empty());
    EXPECT_FALSE(listener_->getPowerupForAssetGUID("a")->isVisible());
    EXPECT_TRUE(listener_->getPowerupForAssetGUID("far")->isVisible());
    // The next frame counts the respawn down instead of picking again.
    listener_->update(16.0f);
    EXPECT_EQ(first.taken.size(), 1u);
    // Two updates of 16 ms have run but only 16 ms are gone: the update that picks starts the
    // timer at its full value, and the countdown begins with the next one.
    EXPECT_FLOAT_EQ(listener_->getPowerupForAssetGUID("a")->getRespawnTimer(), PowerUp::kDefaultRespawnTime - 16.0f);
}

TEST_F(PowerupListenerTest, ReleaseEmptiesTableAndTree) {
    ref_ptr<AssetInstance> a = place("a", {0, 0, 0});
    place("b", {5, 0, 0});
    place("c", {9, 0, 0});
    EXPECT_TRUE(listener_->onReleaseComponentsFromInstance(a.get()));
    // A second release of the same instance finds nothing and reports false.
    EXPECT_FALSE(listener_->onReleaseComponentsFromInstance(a.get()));
    EXPECT_FALSE(listener_->getPowerupForAssetGUID("a"));
    EXPECT_EQ(treeCount(everywhere()), 2u);
    listener_->onReleaseComponentsFromLevel();
    EXPECT_EQ(listener_->numPowerups(), 0u);
    EXPECT_EQ(treeCount(everywhere()), 0u);
}

TEST_F(PowerupListenerTest, TakingAllOfAKindShootsOnlyThatKind) {
    place("a", {0, 0, 0});
    place("b", {5, 0, 0});
    // Placed power-ups start as PT_PLAIN, so the type is set directly to get a second kind. Asking
    // for PT_HEALTH, which neither has, must leave both visible.
    listener_->getPowerupForAssetGUID("b")->type_ = PowerUp::PT_NITRO;
    listener_->takeAllPowerUpsOfType(PowerUp::PT_HEALTH);
    EXPECT_TRUE(listener_->getPowerupForAssetGUID("a")->isVisible());
    EXPECT_TRUE(listener_->getPowerupForAssetGUID("b")->isVisible());
    listener_->takeAllPowerUpsOfType(PowerUp::PT_NITRO);
    EXPECT_TRUE(listener_->getPowerupForAssetGUID("a")->isVisible());
    EXPECT_FALSE(listener_->getPowerupForAssetGUID("b")->isVisible());
    listener_->takeAllPowerUps();
    EXPECT_FALSE(listener_->getPowerupForAssetGUID("a")->isVisible());
}

TEST_F(PowerupListenerTest, AnEditedDefinitionReachesOnlyItsOwnPowerups) {
    place("a", {0, 0, 0});
    // The second instance hangs on a base of its own, which place() can't give it, so it is
    // created by hand. The change to base_ must then reach "a" and not "z".
    ref_ptr<AssetBase> other(new AssetBase(nullptr));
    ref_ptr<AssetInstance> elsewhere(new AssetInstance(other, matrix_t(), "z"));
    ByteReader reader;
    ASSERT_TRUE(listener_->onCreateComponent(elsewhere.get(), {}, reader, 0));
    listener_->onChangedComponentDefinition(base_.get(), {}, 0);
    ASSERT_EQ(listener_->updated.size(), 1u);
    EXPECT_EQ(listener_->updated[0], listener_->getPowerupForAssetGUID("a"));
    listener_->onReleaseComponentsFromLevel();
}

TEST_F(PowerupListenerTest, TheListenerLeavesTheManagerWithItsEnd) {
    place("a", {0, 0, 0});
    ref_ptr<Bullet> bullet = bulletAt(Point3D(0, 0.5f, 0));
    listener_->onReleaseComponentsFromLevel();
    // Drops the fixture's reference, which ends the listener. The bullet sits where "a" was, and
    // the manager must now answer without it.
    listener_ = ref_ptr<CountingListener>();
    // A dangling listener would be asked here.
    EXPECT_FALSE(manager_->detectShotPowerups(bullet.get()));
}

// A level's release drops the models no power-up holds any more, whatever held them before, and keeps the rest.
TEST_F(PowerupListenerTest, ReleaseDropsTheModelsLeftWithoutUsers) {
    ref_ptr<PowerupRenderModel> lone(new PowerupRenderModel("lone", nullptr, 0, 0, 0.25f, 0.25f));
    ref_ptr<PowerupRenderModel> shared(new PowerupRenderModel("shared", nullptr, 0.25f, 0, 0.25f, 0.25f));
    ref_ptr<PowerupRenderModel> swapped(new PowerupRenderModel("swapped", nullptr, 0.5f, 0, 0.25f, 0.25f));
    // The order of adding is the order in which the survivors are checked below.
    for (const auto& m : {lone, shared, swapped}) manager_->addPowerupRenderModel(m);
    place("a", {0, 0, 0});
    place("b", {5, 0, 0});
    ref_ptr<PowerUp> a = listener_->getPowerupForAssetGUID("a");
    ref_ptr<PowerUp> b = listener_->getPowerupForAssetGUID("b");
    // Held just until setRenderModel(shared) replaces it, so by the time of the release no
    // power-up of this level has this model.
    b->setRenderModel(swapped);
    a->setRenderModel(lone);
    b->setRenderModel(shared);
    // A power-up of another level's table still holds the shared model.
    ref_ptr<PowerUp> elsewhere(new PowerUp(ref_ptr<AssetInstance>(new AssetInstance(base_, matrix_t(), "x")), 0));
    elsewhere->setRenderModel(shared);
    // Clears the test's own references, so they don't keep the two power-ups, and with them their
    // models, in use through the release.
    a = b = ref_ptr<PowerUp>();
    listener_->onReleaseComponentsFromLevel();
    const std::vector<ref_ptr<PowerupRenderModel>>& left = manager_->getAvailablePowerupRenderModels();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], shared);
    EXPECT_EQ(left[1], swapped) << "no power-up of this level held it when it was released";
    // Having no users isn't enough to be dropped: "lone" went because a power-up being released
    // held it last, while this one had already been given up and stays listed.
    EXPECT_EQ(swapped->getUsers(), 0);
}

TEST_F(PowerupListenerTest, AMeshNameFindsTheLastModelOfThatName) {
    ref_ptr<PowerupRenderModel> first(new PowerupRenderModel("crate.obj", nullptr, 0, 0, 0.25f, 0.25f));
    ref_ptr<PowerupRenderModel> other(new PowerupRenderModel("nitro.obj", nullptr, 0.25f, 0, 0.25f, 0.25f));
    ref_ptr<PowerupRenderModel> last(new PowerupRenderModel("crate.obj", nullptr, 0.5f, 0, 0.25f, 0.25f));
    // Both crates are in the list, first and third, and the search has to return the third.
    for (const auto& m : {first, other, last}) manager_->addPowerupRenderModel(m);
    EXPECT_EQ(PowerupListener::findRenderModel("crate.obj"), last);
    EXPECT_FALSE(PowerupListener::findRenderModel("health.obj"));
    EXPECT_FALSE(PowerupListener::findRenderModel(""));
    // Without a resource engine nothing loads.
    EXPECT_FALSE(PowerupListener::makeRenderModel("crate.obj", ResourceLoaderParams()));
    ref_ptr<AssetDefinitionFile> definition(new AssetDefinitionFile());
    // The first element has no path set, so meshNameOf() must not stop there but go on to the
    // element that names a model.
    AssetDefinitionFileElementM3D none, model;
    model.model_path_ = "powerups/nitro.obj";
    definition->setM3DElements({none, model});
    ref_ptr<AssetInstance> instance(new AssetInstance(ref_ptr<AssetBase>(new AssetBase(definition)), matrix_t(), "n"));
    EXPECT_EQ(PowerupListener::meshNameOf(instance.get()), "powerups/nitro.obj");
    EXPECT_EQ(PowerupListener::meshNameOf(nullptr), "");
}

// Far power-ups are drawn first.
TEST_F(PowerupListenerTest, PowerupsAreDrawnFarToNear) {
    EXPECT_TRUE(listener_->sortFarToNear(Point3D(0, 0, 0)).empty());
    place("near", {1, 0, 0});
    place("far", {30, 0, 0});
    // Placed last and along z, so that neither the order of placing nor x alone gives the right
    // result.
    place("middle", {0, 0, -10});
    auto order = [this](const Point3D& eye) {
        std::vector<std::string> guids;
        for (const ref_ptr<PowerUp>& p : listener_->sortFarToNear(eye)) guids.push_back(p->getTargetRef()->getGUID());
        return guids;
    };
    EXPECT_EQ(order(Point3D(0, 0, 0)), (std::vector<std::string>{"far", "middle", "near"}));
    // From here the distances are about 31.6 for "middle", 29 for "near" and 0 for "far". The
    // order changes with the eye, which rules out a fixed order by name that would have passed the
    // check above.
    EXPECT_EQ(order(Point3D(30, 0, 0)), (std::vector<std::string>{"middle", "near", "far"}));
    // Without a renderer nothing is drawn and nothing breaks.
    listener_->renderPowerups(ref_ptr<VertexBuffer>());
}

TEST_F(PowerupListenerTest, EachPickAndReturnIsLoggedWithKindPickerAndPowerup) {
    place("pu-a", {0, 0, 0});
    place("pu-b", {30, 0, 0});
    // Two updates of 16 ms, so the return falls on the second update after the pick: 32, then 16,
    // then 0.
    listener_->getPowerupForAssetGUID("pu-a")->respawnTime_ = 32.0f;
    LogCapture log;
    BoxPicker named({0, 1, 0});
    named.name = "Sable";
    listener_->update(16.0f);
    ASSERT_EQ(named.taken.size(), 1u);
    EXPECT_TRUE(log.has({"power-up plain \"pu-a\" taken by Sable at frame "}));
    EXPECT_EQ(log.count("back at frame"), 0u);
    // Out of the box, so the return is not taken again at once.
    named.bound.Set(Point3D(50, 0, 50), Point3D(52, 2, 52));
    listener_->update(16.0f);
    EXPECT_EQ(log.count("back at frame"), 0u);
    listener_->update(16.0f);
    EXPECT_TRUE(log.has({"power-up plain \"pu-a\" back at frame "}));
    // A picker without a name is logged as one.
    BoxPicker anonymous({30, 1, 0});
    listener_->update(16.0f);
    EXPECT_TRUE(log.has({"power-up plain \"pu-b\" taken by a picker at frame "}));
}

TEST_F(PowerupListenerTest, ThePicksAndReturnsAreLoggedAtTheFrameOfTheListenersHost) {
    FrameContext frame;
    frame.number = 4711;
    frame.time_step_ms = 16.0f;
    const FrameOnlyHost host(frame);
    // Replaces the listener from SetUp() before anything is placed, so all power-ups of this test
    // get the given host.
    listener_ = ref_ptr<CountingListener>(new CountingListener(host));
    place("pu-a", {0, 0, 0});
    listener_->getPowerupForAssetGUID("pu-a")->respawnTime_ = 32.0f;
    EXPECT_EQ(&listener_->getPowerupForAssetGUID("pu-a")->host(), &host) << "the listener hands its host on";
    LogCapture log;
    BoxPicker picker({0, 1, 0});
    picker.name = "Sable";
    listener_->update(16.0f);
    // The number comes from the host and isn't counted by the listener: the return, two updates
    // later, carries 4711 as well.
    EXPECT_TRUE(log.has({"power-up plain \"pu-a\" taken by Sable at frame 4711"}));
    picker.bound.Set(Point3D(50, 0, 50), Point3D(52, 2, 52));
    listener_->update(16.0f);
    listener_->update(16.0f);
    EXPECT_TRUE(log.has({"power-up plain \"pu-a\" back at frame 4711"}));
}

TEST_F(PowerupListenerTest, WithoutAnEngineTheRunningHostLogsFrameZero) {
    // A precondition of the test: with a running engine the frame number would be that engine's
    // and not 0. The listener from SetUp() was given no host, so it uses the running one.
    ASSERT_FALSE(GameHost::running().engineRunning());
    place("pu-a", {0, 0, 0});
    LogCapture log;
    BoxPicker picker({0, 1, 0});
    picker.name = "Sable";
    listener_->update(16.0f);
    EXPECT_TRUE(log.has({"power-up plain \"pu-a\" taken by Sable at frame 0"}));
}

}  // namespace
