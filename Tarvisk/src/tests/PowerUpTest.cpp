// The power-up base: its pick box, picks and shots hiding it, the respawn
// count-down, and the pickers' registration with the power-up manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Asset/AssetInstance.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "Korvane/PowerupManager.h"
#include "Korvane/components/AssetBullet.h"
#include "Korvane/components/Shooter.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/powerups/PowerupPicker.h"
#include "Renderer/VertexBuffer.h"
#include "Korvane/PowerupRenderModel.h"

namespace {

// The instance gets no asset, only a pose. The position goes into it before the power-up is built,
// because several tests read the box without an update first.
ref_ptr<PowerUp> powerupAt(const Point3D& position, int type = PowerUp::PT_PLAIN) {
    matrix_t pose;
    pose.setTrans(position);
    return ref_ptr<PowerUp>(new PowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, pose, "pu")), type));
}

// Keeps the arguments of each report in call order, so a test can check both how often the shooter
// was told and what it was told. The pointers are kept for comparison only.
struct RecordingShooter : Shooter {
    RecordingShooter() : Shooter("shooter") {}
    void onBulletHit(AssetBullet* bullet, PhysicActor* actor, Shootable* target, const Point3D& position,
                     float damage) override {
        hits.push_back({bullet, actor, target, position, damage});
    }
    struct Hit {
        AssetBullet* bullet;
        PhysicActor* actor;
        Shootable* target;
        Point3D position;
        float damage;
    };
    std::vector<Hit> hits;
};

TEST(PowerUpTest, TheBoxStandsOnThePositionWhateverTheScale) {
    struct Case {
        Point3D position;
        Point3D min, max;
    };
    // The box is 1.15 wide and deep and 2.3 high, with a tenth of its height below the position:
    // 2.3 * 0.1 = 0.23 under it and 2.07 above. At (10, 5, -3) the lower corner is therefore 10 -
    // 0.575 = 9.425, 5 - 0.23 = 4.77 and -3 - 0.575 = -3.575.
    const Case cases[] = {
        {{0, 0, 0}, {-0.575f, -0.23f, -0.575f}, {0.575f, 2.07f, 0.575f}},
        {{10, 5, -3}, {9.425f, 4.77f, -3.575f}, {10.575f, 7.07f, -2.425f}},
    };
    for (const Case& c : cases) {
        ref_ptr<PowerUp> p = powerupAt(c.position);
        // A box that followed the scale would reach 2.3 to each side instead of 0.575.
        p->setScale(4.0f);
        const AABB& b = p->getBounds();
        EXPECT_NEAR(b.GetMin().x, c.min.x, 1e-5f);
        EXPECT_NEAR(b.GetMin().y, c.min.y, 1e-5f);
        EXPECT_NEAR(b.GetMin().z, c.min.z, 1e-5f);
        EXPECT_NEAR(b.GetMax().x, c.max.x, 1e-5f);
        EXPECT_NEAR(b.GetMax().y, c.max.y, 1e-5f);
        EXPECT_NEAR(b.GetMax().z, c.max.z, 1e-5f);
    }
}

TEST(PowerUpTest, TheRadiusIsTheRoughHalfDiagonal) {
    ref_ptr<PowerUp> p = powerupAt({0, 0, 0});
    // The squares add up to 2.645 + 5.29 = 7.935, whose root is about 2.817, and half of that is
    // 1.408. The radius of 1.388 is about 1.5 percent short of it, so the last check fails if an
    // exact root takes the rough one's place.
    const float exact = std::sqrt(1.15f * 1.15f * 2.0f + 2.3f * 2.3f) * 0.5f;
    EXPECT_NEAR(exact, 1.408f, 1e-3f);
    EXPECT_NEAR(p->getRadius(), 1.388f, 1e-3f);
    EXPECT_LT(p->getRadius(), exact * 0.99f);
}

// The one-step root through the float's bits matches the engine's own rough root bit for bit.
TEST(PowerUpTest, TheRoughRootIsTheEnginesOne) {
    // 1.9837 is about 7.935 / 4, the square of the pick box's half diagonal. The first check
    // allows no difference from the engine's root, while the second allows two percent against the
    // true one.
    for (float x : {0.25f, 1.0f, 1.9837f, 2.0f, 17.5f, 12345.0f}) {
        EXPECT_EQ(PowerUp::roughSqrt(x), fastSqrt(x)) << x;
        EXPECT_NEAR(PowerUp::roughSqrt(x), std::sqrt(x), std::sqrt(x) * 0.02f) << x;
    }
}

// The model's user count follows the power-ups that hold it, so a level's release can tell an unused one.
TEST(PowerUpTest, ARenderModelCountsThePowerupsHoldingIt) {
    ref_ptr<PowerupRenderModel> first(new PowerupRenderModel("a", nullptr, 0, 0, 0.25f, 0.25f));
    ref_ptr<PowerupRenderModel> second(new PowerupRenderModel("b", nullptr, 0.25f, 0, 0.25f, 0.25f));
    {
        // The power-ups live in this inner block only, while the models outlive it, so the counts
        // can be read again after their holders are gone.
        ref_ptr<PowerUp> p = powerupAt({0, 0, 0});
        ref_ptr<PowerUp> q = powerupAt({1, 0, 0});
        p->setRenderModel(first);
        // Setting the model it already holds must not count again: with the other power-up the
        // count is 2, not 3.
        p->setRenderModel(first);
        q->setRenderModel(first);
        EXPECT_EQ(first->getUsers(), 2);
        p->setRenderModel(second);
        EXPECT_EQ(first->getUsers(), 1) << "the replaced model loses its user";
        EXPECT_EQ(second->getUsers(), 1);
        EXPECT_EQ(p->getRenderModel(), second);
        // The box stays where the power-up stands.
        EXPECT_NEAR(p->getBounds().GetMin().x, -0.575f, 1e-5f);
    }
    EXPECT_EQ(first->getUsers(), 0);
    EXPECT_EQ(second->getUsers(), 0);
}

// An impostor whose model has no cell in the atlas is drawn as itself rather than from outside the texture.
TEST(PowerUpTest, OnlyAnImpostorWithACellInsideTheAtlasDrawsFromIt) {
    struct Case {
        bool impostor;
        int cell;
        bool atlas;
    };
    // Cell 15 is the last one drawn from the atlas and 16 the first that is not. The last case has
    // a usable cell but no impostor flag, so both conditions are needed.
    const Case cases[] = {{true, 0, true}, {true, 15, true}, {true, 16, false}, {false, 3, false}};
    for (const Case& c : cases) {
        const PowerupRenderModel::AtlasRect r = PowerupRenderModel::atlasCell(c.cell);
        ref_ptr<PowerupRenderModel> model(new PowerupRenderModel("m", nullptr, r.u, r.v, r.width, r.height));
        ref_ptr<PowerUp> p = powerupAt({0, 0, 0});
        p->impostor_ = c.impostor;
        // No model is set yet, so even a flagged impostor has no cell to draw from.
        EXPECT_FALSE(p->drawsAsImpostor());
        p->setRenderModel(model);
        EXPECT_EQ(p->drawsAsImpostor(), c.atlas) << c.cell;
        // Without an effect or a quad nothing is queued, whichever path.
        p->render(ref_ptr<VertexBuffer>());
    }
}

TEST(PowerUpTest, ContainsIncludesTheBoundsOnly) {
    ref_ptr<PowerUp> p = powerupAt({0, 0, 0});
    const Point3D mn = p->getBounds().GetMin();
    const Point3D mx = p->getBounds().GetMax();
    // The nearest floats outside the box, one step under the lower y and one step over the upper
    // x. They must miss while the two corners themselves count as inside, so a tolerance or a
    // strict comparison would fail here.
    const float below = std::nextafter(mn.y, -1.0f);
    const float beyond = std::nextafter(mx.x, 1.0f);
    const struct {
        Point3D point;
        bool inside;
    } cases[] = {{{0, 1, 0}, true},     {mn, true}, {mx, true}, {{beyond, 1, 0}, false}, {{0, below, 0}, false},
                 {{0, 1, -0.6f}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(p->contains(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST(PowerUpTest, APickHidesItUntilTheRespawnTimeHasRunOut) {
    ref_ptr<PowerUp> p = powerupAt({1, 0, 1}, PowerUp::PT_NITRO);
    p->setAmount(30.0f);
    EXPECT_EQ(p->getType(), PowerUp::PT_NITRO);
    EXPECT_EQ(p->getAmount(), 30.0f);
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(p->pick(nullptr));
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(p->getRespawnTimer(), 15000.0f);
    int updates = 0;
    // Each update takes 16 ms off 15000, and 15000 / 16 = 937.5, so the 938th brings it back. By
    // then 15008 ms have passed, yet the timer reads 0 rather than -8. The bound of 2000 ends the
    // loop if the power-up never returns.
    while (!p->isVisible() && updates < 2000) {
        p->update(16.0f);
        ++updates;
    }
    EXPECT_EQ(updates, 938);
    EXPECT_EQ(p->getRespawnTimer(), 0.0f);
}

// The pick reports that nothing was there to take, so the picker applies nothing a second time.
TEST(PowerUpTest, PickingAHiddenOneChangesNothingAndReportsIt) {
    ref_ptr<PowerUp> p = powerupAt({0, 0, 0});
    ASSERT_TRUE(p->pick(nullptr));
    p->update(100.0f);
    // The refused pick must not restart the count-down either: the timer stays at 15000 - 100 =
    // 14900.
    EXPECT_FALSE(p->pick(nullptr));
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(p->getRespawnTimer(), 14900.0f);
}

TEST(PowerUpTest, InstantRespawnBringsItBackOnTheNextUpdate) {
    ref_ptr<PowerUp> p = powerupAt({0, 0, 0});
    p->instantRespawn_ = true;
    ASSERT_TRUE(p->pick(nullptr));
    // Even with instant respawn the pick hides it first. The return is the work of the update, so
    // code that runs between the two sees it hidden.
    EXPECT_FALSE(p->isVisible());
    p->update(1.0f);
    EXPECT_TRUE(p->isVisible());
}

TEST(PowerUpTest, OnlyTheFirstShotCountsAndTheShooterIsTold) {
    ref_ptr<PowerUp> p = powerupAt({2, 0, 3});
    RecordingShooter shooter;
    AssetBullet bullet("gatling", 5.0f, &shooter);
    EXPECT_TRUE(p->shot(&bullet));
    EXPECT_FALSE(p->isVisible());
    // The power-up is hidden by now, so the same bullet gets false and the shooter is not told
    // again.
    EXPECT_FALSE(p->shot(&bullet));
    ASSERT_EQ(shooter.hits.size(), 1u);
    EXPECT_EQ(shooter.hits[0].bullet, &bullet);
    EXPECT_EQ(shooter.hits[0].actor, nullptr);
    EXPECT_EQ(shooter.hits[0].target, static_cast<Shootable*>(p.get()));
    EXPECT_EQ(shooter.hits[0].position.x, 2.0f);
    EXPECT_EQ(shooter.hits[0].position.z, 3.0f);
    // The damage reported is 0, not the 5 the bullet was made with. The actor is null as well, so
    // a shooter must cope with a hit that names none.
    EXPECT_EQ(shooter.hits[0].damage, 0.0f);
    EXPECT_EQ(p->getRespawnTimer(), 15000.0f);
}

TEST(PowerUpTest, ABulletWithoutShooterStillHidesIt) {
    ref_ptr<PowerUp> p = powerupAt({0, 0, 0});
    AssetBullet bullet("gatling", 5.0f, nullptr);
    EXPECT_TRUE(p->shot(&bullet));
    EXPECT_FALSE(p->isVisible());
    ref_ptr<PowerUp> q = powerupAt({0, 0, 0});
    // A null bullet is accepted too and hides the power-up like any other shot.
    EXPECT_TRUE(q->shot(nullptr));
    EXPECT_FALSE(q->isVisible());
}

TEST(PowerUpTest, TheBoxFollowsTheInstanceOnUpdate) {
    ref_ptr<PowerUp> p = powerupAt({0, 0, 0});
    matrix_t moved;
    moved.setTrans(5.0f, 0.0f, 0.0f);
    p->getTargetRef()->setPose(moved, 0);
    // Moving the instance alone leaves the box where it was. Only the update fetches the new
    // place, 5 - 0.575 = 4.425, so until then picks are tested against the old one.
    EXPECT_EQ(p->getBounds().GetMin().x, -0.575f);
    p->update(16.0f);
    EXPECT_NEAR(p->getBounds().GetMin().x, 4.425f, 1e-5f);
    EXPECT_EQ(p->getShootablePose().getTrans().x, 5.0f);
}

TEST(PowerUpTest, WithoutAnInstanceThePoseIsZero) {
    ref_ptr<PowerUp> p(new PowerUp(ref_ptr<AssetInstance>(), PowerUp::PT_HEALTH));
    const matrix_t pose = p->getShootablePose();
    // All sixteen elements are zero, the diagonal included, so this is not an identity matrix. The
    // box is still built, around the origin.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pose.m[i], 0.0f);
    EXPECT_NEAR(p->getBounds().GetMax().y, 2.07f, 1e-5f);
    EXPECT_EQ(std::string(p->getDbgName()), "PowerUp");
}

// Nothing here registers the picker: the base class does that as it is constructed and undoes it
// as it is destroyed. At both moments the overrides below are out of reach, because the derived
// part does not exist yet or any more.
struct TestPicker : PowerupPicker {
    bool allowPicking() override { return true; }
    void onPickup(PowerUp*) override {}
    matrix_t getPose() override { return matrix_t(); }
    const AABB& getBound() override { return bound; }
    GamePlayerDescription::ControllerType getControllerType() override { return GamePlayerDescription::CT_HUMAN; }
    GamePlayerDescription::PlayingState getPlayingState() override { return GamePlayerDescription::PS_RACING; }
    AABB bound;
};

struct DroppingListener : PowerupShotListener {
    explicit DroppingListener(std::vector<PowerupPicker*>& d) : dropped(d) {}
    bool checkForBulletCollision(AssetBullet*) override { return false; }
    void removePicker(PowerupPicker* picker) override {
        // The picker is still listed while the listener lets go of it.
        registered_then = PowerupManager::getInstance()->getPowerupPickers().size();
        dropped.push_back(picker);
    }
    std::vector<PowerupPicker*>& dropped;
    std::size_t registered_then = 0;
};

TEST(PowerupPickerTest, APickerIsRegisteredForItsWholeLife) {
    // Constructing a manager makes it the one that getInstance returns. It has to exist before the
    // pickers, which look for it when they are built.
    ref_ptr<PowerupManager> manager(new PowerupManager());
    std::vector<PowerupPicker*> dropped;
    DroppingListener listener(dropped);
    manager->addShotListener(&listener);
    {
        TestPicker a;
        TestPicker b;
        ASSERT_EQ(manager->getPowerupPickers().size(), 2u);
        EXPECT_EQ(manager->getPowerupPickers()[0], &a);
        manager->addPowerupPicker(&a);  // already listed
        EXPECT_EQ(manager->getPowerupPickers().size(), 2u);
    }
    EXPECT_TRUE(manager->getPowerupPickers().empty());
    ASSERT_EQ(dropped.size(), 2u);
    // Locals go in reverse order, so the second picker leaves first, with two listed, and then the
    // first, with one listed. A listener told after the delisting would have seen 0 here.
    EXPECT_EQ(listener.registered_then, 1u);
}

TEST(PowerupPickerTest, WithoutManagerOrEngineNothingIsTouched) {
    // Both are process-wide, so this holds only if the tests before have let go of their manager
    // and engine. The picker below must come and go without creating either.
    ASSERT_EQ(PowerupManager::getInstance(), nullptr);
    ASSERT_EQ(GameEngine::getGameEngine(), nullptr);
    Log::getInstance().setOutputTargets(0);
    {
        TestPicker picker;
        EXPECT_EQ(PowerupManager::getInstance(), nullptr);
    }
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    EXPECT_EQ(PowerupManager::getInstance(), nullptr);
}

// The first picker has the manager made; it joins the engine under its name and goes with the engine.
TEST(PowerupPickerTest, TheManagerAPickerHasMadeJoinsTheEngine) {
    ASSERT_EQ(PowerupManager::getInstance(), nullptr);
    Log::getInstance().setOutputTargets(0);
    // The engine has to be there before the first picker, since without one no manager is made, as
    // the test above shows.
    GameEngine* engine = GameEngine::createInstance();
    ASSERT_NE(engine, nullptr);
    {
        TestPicker picker;
        PowerupManager* manager = PowerupManager::getInstance();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(engine->getEntity("PowerupManager").get(), manager);
        ASSERT_EQ(manager->getPowerupPickers().size(), 1u);
        EXPECT_EQ(manager->getPowerupPickers()[0], &picker);
    }
    // The manager outlives its last picker, because the engine holds it. Deleting the engine is
    // what ends it, and that comes after the picker's block, so the picker can still sign off.
    EXPECT_TRUE(PowerupManager::getInstance()->getPowerupPickers().empty());
    GameEngine::deleteInstance();
    EXPECT_EQ(PowerupManager::getInstance(), nullptr);
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
}

}  // namespace
