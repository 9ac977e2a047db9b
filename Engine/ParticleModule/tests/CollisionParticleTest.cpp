// Collision particles: the material-pair table read from its settings file and
// written back, the files and names it refuses, and the effects that contacts
// start, from contacts made by hand and from the physics engine's own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Physic/PhysicModel.h"
#include "ParticleModule/CollisionParticleManager.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

using namespace physx;

namespace {

// Ids follow the file's order: default 0, metal 1, rock 2, dirt 3, ice 4, wood 5.
constexpr const char* kMaterials = R"(<MATERIALS version="1">
  <MATERIAL name="default" static_friction="0.5" dynamic_friction="0.5" restitution="0.1"/>
  <MATERIAL name="metal" static_friction="0.3" dynamic_friction="0.2" restitution="0.2"/>
  <MATERIAL name="rock" static_friction="0.8" dynamic_friction="0.7" restitution="0.1"/>
  <MATERIAL name="dirt" static_friction="0.6" dynamic_friction="0.5" restitution="0.0"/>
  <MATERIAL name="ice" static_friction="0.05" dynamic_friction="0.05" restitution="0.1"/>
  <MATERIAL name="wood" static_friction="0.5" dynamic_friction="0.4" restitution="0.3"/>
</MATERIALS>)";

// Ids below come from the order in kMaterials. Pair 0 is (2, 5) and keeps three of its five
// entries: Config[3] names an effect that SetUp does not write and Config[4] leads out of the
// media folder. Pair 2 has an unknown name, which becomes id 0, and no entries. Pairs 3 and 4 name
// wood and metal in opposite orders, (5, 1) then (1, 5), to show which of them a lookup finds.
// Tests count on these positions, so new pairs belong at the end.
constexpr const char* kConfig = R"(CollisionParticleEffect[0]
{
  PhysXMaterial0 = "rock"
  PhysXMaterial1 = "wood"
  Config[0]
  {
    ParticleEffectPath = "fx/sparks.pfx"
    Event = "ON_START_TOUCH"
    ImpulseMin = 10.0
    ImpulseMax = 10.0
  }
  Config[1]
  {
    ParticleEffectPath = "fx/dust.pfx"
    Event = "ON_TOUCH"
    ImpulseMin = 0.0
    ImpulseMax = 100.0
  }
  Config[2]
  {
    ParticleEffectPath = "fx/dust.pfx"
    Event = "ON_STRAT_TOUCH"
    ImpulseMin = 1.0
    ImpulseMax = 2.0
  }
  Config[3]
  {
    ParticleEffectPath = "fx/missing.pfx"
    Event = "ON_START_TOUCH"
  }
  Config[4]
  {
    ParticleEffectPath = "../outside.pfx"
    Event = "ON_START_TOUCH"
  }
}
CollisionParticleEffect[1]
{
  PhysXMaterial0 = "metal"
  PhysXMaterial1 = "metal"
  Config[0]
  {
    ParticleEffectPath = "fx/sparks.pfx"
    Event = "ON_END_TOUCH"
    ImpulseMin = 5.0
    ImpulseMax = 50.0
  }
}
CollisionParticleEffect[2]
{
  PhysXMaterial0 = "ice"
  PhysXMaterial1 = "no such material"
}
CollisionParticleEffect[3]
{
  PhysXMaterial0 = "wood"
  PhysXMaterial1 = "metal"
  Config[0]
  {
    ParticleEffectPath = "fx/sparks.pfx"
    Event = "ON_START_TOUCH"
    ImpulseMin = 0.0
    ImpulseMax = 1.0
  }
}
CollisionParticleEffect[4]
{
  PhysXMaterial0 = "metal"
  PhysXMaterial1 = "wood"
  Config[0]
  {
    ParticleEffectPath = "fx/dust.pfx"
    Event = "ON_START_TOUCH"
    ImpulseMin = 0.0
    ImpulseMax = 1000000.0
  }
}
)";

// Compares exactly, without a tolerance. That works for the small whole numbers used here, which a
// float holds without rounding; a NaN component makes the result false.
bool same(const Point3D& a, const Point3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A model whose bodies tests can make.
class BodyModel : public PhysicModel {
public:
    BodyModel(const char* name, PhysicModelType type) : PhysicModel(type, name) {}
    using PhysicModel::createBox;
    using PhysicModel::ReleaseActor;
};

// A physics scene over the materials above, a particle engine with its effect loader, and the media folder.
class CollisionParticleTest : public ::testing::Test {
protected:
    // The steps build on each other: the effects are written through the media prefix, so the
    // mapping and IOEngine::instance_ must be in place by then, and createScene needs
    // materials.xml on disk. Each global that is replaced is saved first for TearDown.
    void SetUp() override {
        previous_os_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&os_);
        folder_.write("media/materials.xml", kMaterials);
        folder_.write("media/particle_config/collision_config.cfg", kConfig);
        // An empty file brings the fx folder into being, so that the effects saved below have a
        // place to go.
        folder_.write("media/fx/.keep", "");
        plain_ = new DefaultIOInterface(&io_, 3);
        io_.setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, '\\'));
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
        previous_io_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
        resources_ = std::make_unique<ResourceEngine>();
        // Read before the new engine is made, because SetUp does not assign this instance itself
        // and TearDown must put the old one back.
        previous_engine_ = ParticleSystemEngine::instance_;
        engine_ = new ParticleSystemEngine();
        engine_->Init();
        // Just these two get a file. kConfig also names fx/missing.pfx, which must stay unwritten
        // for the load test to see it fail.
        for (const char* name : {"sparks", "dust"}) {
            ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
            effect->setLife(500);
            // A fatal failure here leaves SetUp and skips the test body, but TearDown still runs.
            // physics_ is then null, which delete accepts.
            ASSERT_TRUE(effect->writeFile(IO_MEDIA_PREFIX + "fx/" + name + ".pfx"));
        }
        // A readable effect beside the media, which the table must not reach.
        ASSERT_TRUE(ParticleEffectType().writeFile(folder_ / "outside.pfx"));
        physics_ = new PhysicEngine();
        ASSERT_TRUE(physics_->createScene("materials.xml", ""));
    }
    void TearDown() override {
        // Bodies are released while the SDK that made them still exists. The two engines go next,
        // then the resources, and the I/O and thread interfaces are restored last, once the
        // objects built on top of them are gone.
        for (PxRigidActor* actor : actors_) actor->release();
        delete engine_;
        ParticleSystemEngine::instance_ = previous_engine_;
        delete physics_;
        resources_.reset();
        IOEngine::instance_ = previous_io_;
        Thread::setThreadOSInterface(previous_os_);
    }

    CollisionParticleManager& manager() { return *engine_->getCollisionParticleManager(); }
    // Looked up on each call, so it follows physics_ when a test replaces the physics engine.
    PhysicMaterialManager& materials() { return *physics_->getPhysicMaterialManager(); }
    // Reads the file when the manager has no table yet; with a table it only takes the materials
    // again. Tests with configs of their own still call this first, because it gives the table its
    // size and the manager its material handles.
    bool load() {
        return engine_->loadCollisionParticleConfig(IO_MEDIA_PREFIX + "particle_config/collision_config.cfg");
    }
    // This is how tests see what notifyCollide started. Effects stay listed from one contact to
    // the next, so tests with several contacts call releaseAll between them.
    const std::list<ref_ptr<ParticleEffectInstance>>& played() const {
        return engine_->getParticleLoader()->getRegisteredEffects();
    }
    // A body off the scene whose one shape is of the material; dynamic bodies move at the velocity.
    PxShape* shapeOf(PxMaterial* material, bool dynamic, const PxVec3& velocity = PxVec3(0.0f)) {
        PxRigidActor* actor = nullptr;
        if (dynamic) {
            // PxBoxGeometry takes half extents, so this is a cube of side 1, and density 1 gives
            // it a mass of 1.
            PxRigidDynamic* body = PxCreateDynamic(*PhysicEngine::getSDK(), PxTransform(PxVec3(0.0f)),
                                                   PxBoxGeometry(PxVec3(0.5f)), *material, 1.0f);
            // The body is in no scene, so no simulation step or gravity changes this velocity
            // before the manager reads it.
            body->setLinearVelocity(velocity);
            actor = body;
        } else {
            // A static body has no velocity and the argument is ignored. The impact test relies on
            // this when it passes (0, 2, 0) for ground that does not move.
            actor = PxCreateStatic(*PhysicEngine::getSDK(), PxTransform(PxVec3(0.0f)), PxBoxGeometry(PxVec3(0.5f)),
                                   *material);
        }
        // The fixture owns the body from here. Its shape lives as long as it does, so the returned
        // pointer holds until TearDown.
        actors_.push_back(actor);
        PxShape* shape = nullptr;
        actor->getShapes(&shape, 1);
        return shape;
    }
    PxShape* shapeOf(const std::string& material, bool dynamic = false, const PxVec3& velocity = PxVec3(0.0f)) {
        return shapeOf(materials().getPhysXMaterial(material), dynamic, velocity);
    }
    // A contact between two shapes with one point.
    static PhysicContact contact(PxShape* a, PxShape* b, uint32_t events, const PxVec3& impulse,
                                 const PxVec3& position = PxVec3(1.0f, 2.0f, 3.0f),
                                 const PxVec3& normal = PxVec3(0.0f, 1.0f, 0.0f)) {
        PhysicContact c;
        c.pair.shapes[0] = a;
        c.pair.shapes[1] = b;
        // The tests pass PhysX pair flag bits: 4 is eNOTIFY_TOUCH_FOUND, 8 is
        // eNOTIFY_TOUCH_PERSISTS, and 12 is both.
        c.events = events;
        // The braces zero the fields that are not set below, such as the separation.
        PxContactPairPoint point{};
        point.position = position;
        point.normal = normal;
        point.impulse = impulse;
        c.points.push_back(point);
        return c;
    }
    // An effect type with one system, so that the impact data it is given can be seen.
    static ref_ptr<ParticleEffectType> effectWithSystem() {
        ref_ptr<ParticleEffectType> type(new ParticleEffectType());
        // Looping is on so that the impact test can show that a contact turns it off for the
        // instance it plays.
        type->setLoop(true);
        type->addParticleSystemType(ref_ptr<ParticleSystemType>(new ParticleSystemType(type.get())));
        return type;
    }

    // Members are destroyed in reverse order, so the folder is declared first to outlast
    // everything that may still use its files.
    TempFolder folder_{"collisionparticles"};
    Win32ThreadOS os_;
    ThreadOSInterface* previous_os_ = nullptr;
    IOEngine io_;
    ref_ptr<IODirectInterface> plain_;
    IOEngine* previous_io_ = nullptr;
    std::unique_ptr<ResourceEngine> resources_;
    // A plain pointer, as is physics_, so that TearDown decides when each engine goes relative to
    // the globals it restores.
    ParticleSystemEngine* engine_ = nullptr;
    ParticleSystemEngine* previous_engine_ = nullptr;
    PhysicEngine* physics_ = nullptr;
    // Holds only the bodies from shapeOf. The test with running physics gives its bodies to models
    // instead.
    std::vector<PxRigidActor*> actors_;
};

TEST_F(CollisionParticleTest, ThePairTableIsReadFromTheSettingsFile) {
    LogCapture log;
    ASSERT_TRUE(load());
    EXPECT_TRUE(manager().hasTable());
    EXPECT_EQ(manager().getMaterialCount(), 6);
    EXPECT_EQ(manager().getKnownMaterialHandleCount(), 6u);
    const std::vector<CollisionParticleConfig*>& configs = manager().getCollisionConfigs();
    // All five pairs are listed, including the one with an unknown material and the one whose
    // cells pair 4 takes over.
    ASSERT_EQ(configs.size(), 5u);

    const CollisionParticleConfig& rockWood = *configs[0];
    EXPECT_EQ(rockWood.material0, 2u);
    EXPECT_EQ(rockWood.material1, 5u);
    ASSERT_EQ(rockWood.entries.size(), 3u) << "the missing and the escaping effect are left out";
    EXPECT_EQ(rockWood.entries[0].event, CollisionParticleManager::ON_START_TOUCH);
    EXPECT_FLOAT_EQ(rockWood.entries[0].impulse_min, 10.0f);
    // Equal bounds are a valid range that a single impulse, exactly 10, can match.
    EXPECT_FLOAT_EQ(rockWood.entries[0].impulse_max, 10.0f);
    EXPECT_EQ(rockWood.entries[0].effect->getFilePath(), IO_MEDIA_PREFIX + "fx/sparks.pfx");
    EXPECT_EQ(rockWood.entries[1].event, CollisionParticleManager::ON_TOUCH);
    EXPECT_EQ(rockWood.entries[2].event, 0) << "a misspelt event names none";
    EXPECT_EQ(rockWood.entries[1].effect, rockWood.entries[2].effect) << "effects are shared resources";
    EXPECT_TRUE(log.has({"fx/missing.pfx", "cannot be loaded"}));
    EXPECT_TRUE(log.has({"../outside.pfx", "below the media"}));

    // Both orders find a pair; a later pair of the same materials takes the cells, the earlier stays listed.
    EXPECT_EQ(manager().getConfig(2, 5), configs[0]);
    EXPECT_EQ(manager().getConfig(5, 2), configs[0]);
    EXPECT_EQ(manager().getConfig(1, 1), configs[1]);
    // Ice is 4 and the unknown name became 0. The pair has no entries, yet it still takes its
    // cells.
    EXPECT_EQ(manager().getConfig(4, 0), configs[2]) << "an unknown material name is the first material";
    // Pair 3 was read as (5, 1) and pair 4 as (1, 5). Each fills both orders, so the later one is
    // found either way round.
    EXPECT_EQ(manager().getConfig(5, 1), configs[4]);
    EXPECT_EQ(manager().getConfig(1, 5), configs[4]);
    EXPECT_EQ(manager().getConfig(2, 3), nullptr);
    // Ids run from 0 to 5, so 6 is the first one past the table and gives null.
    EXPECT_EQ(manager().getConfig(6, 0), nullptr);
}

TEST_F(CollisionParticleTest, LaterLoadsOnlyTakeTheMaterialsAgain) {
    ASSERT_TRUE(load());
    const size_t configs = manager().getCollisionConfigs().size();
    // Gravel gets id 6, one past a table made for six materials.
    materials().createMaterial(PhysicMaterialProperties(), "gravel");
    EXPECT_TRUE(engine_->loadCollisionParticleConfig(IO_MEDIA_PREFIX + "no/such/file.cfg"))
        << "the file is not read again";
    EXPECT_EQ(manager().getCollisionConfigs().size(), configs);
    // The handle is now known although the table has no cell for it, which is the state that the
    // contact below depends on.
    EXPECT_EQ(manager().getKnownMaterialHandleCount(), 7u);
    EXPECT_EQ(manager().getMaterialCount(), 6) << "the table keeps its size";

    // A material of an id past the table plays nothing.
    PhysicContact c = contact(shapeOf("gravel"), shapeOf("rock"), 4, PxVec3(0.0f, 10.0f, 0.0f));
    manager().notifyCollide(c);
    EXPECT_TRUE(played().empty());
}

TEST_F(CollisionParticleTest, WithoutTheFileOrPhysicMaterialsNothingLoads) {
    LogCapture log;
    // A failed read must leave no table behind, since with one the next load would skip the file.
    EXPECT_FALSE(engine_->loadCollisionParticleConfig(IO_MEDIA_PREFIX + "particle_config/none.cfg"));
    EXPECT_FALSE(manager().hasTable());
    EXPECT_TRUE(log.has({"cannot be read"}));

    // No shapes have been made in this test, so actors_ holds nothing from the SDK that goes away
    // here.
    delete physics_;
    physics_ = new PhysicEngine();
    ASSERT_TRUE(physics_->createScene("", ""));
    // The settings file is readable this time, so the failure comes from the lack of materials
    // alone.
    EXPECT_FALSE(load());
    EXPECT_FALSE(manager().hasTable());
    EXPECT_TRUE(log.has({"no materials"}));
}

TEST_F(CollisionParticleTest, SavedTablesReadBackTheSame) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(engine_->saveCollisionParticleConfig(IO_MEDIA_PREFIX + "saved.cfg"));
    Settings saved;
    ASSERT_TRUE(saved.load(IO_MEDIA_PREFIX + "saved.cfg"));
    const std::vector<Settings> pairs = saved.getIndexedSettingsList("CollisionParticleEffect");
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0].getString("PhysXMaterial0", ""), "rock");
    // The pair was read with an unknown name, but only its id 0 was kept, so saving writes that
    // material's name.
    EXPECT_EQ(pairs[2].getString("PhysXMaterial1", ""), "default");
    const std::vector<Settings> effects = pairs[0].getIndexedSettingsList("Config");
    // Entries dropped at load are not written back: five in kConfig, three here.
    ASSERT_EQ(effects.size(), 3u);
    // The "?" default tells a missing Event key from one that is present but empty.
    EXPECT_EQ(effects[0].getString("Event", "?"), "ON_START_TOUCH");
    EXPECT_EQ(effects[1].getString("Event", "?"), "ON_TOUCH");
    EXPECT_EQ(effects[2].getString("Event", "?"), "") << "a misspelt event is written empty";
    // The path is written relative to the media folder, without the prefix that getFilePath
    // returns.
    EXPECT_EQ(effects[0].getString("ParticleEffectPath", ""), "fx/sparks.pfx");
    EXPECT_FLOAT_EQ(effects[1].getFloat("ImpulseMax", 0.0f), 100.0f);
    EXPECT_EQ(pairs[1].getIndexedSettingsList("Config")[0].getString("Event", ""), "ON_END_TOUCH");

    // A second manager reads the written file into the same table.
    ref_ptr<CollisionParticleManager> again(new CollisionParticleManager());
    ASSERT_TRUE(again->loadCollisionParticleConfig(IO_MEDIA_PREFIX + "saved.cfg"));
    ASSERT_EQ(again->getCollisionConfigs().size(), manager().getCollisionConfigs().size());
    // Compared index by index, since order matters: of two pairs with the same materials, the
    // later one takes the cells.
    for (size_t i = 0; i < again->getCollisionConfigs().size(); ++i) {
        const CollisionParticleConfig& a = *again->getCollisionConfigs()[i];
        const CollisionParticleConfig& b = *manager().getCollisionConfigs()[i];
        EXPECT_EQ(a.material0, b.material0) << i;
        EXPECT_EQ(a.material1, b.material1) << i;
        ASSERT_EQ(a.entries.size(), b.entries.size()) << i;
        for (size_t j = 0; j < a.entries.size(); ++j) {
            EXPECT_EQ(a.entries[j].event, b.entries[j].event);
            // Exact equality, so a bound must survive being written as text and read back without
            // any change.
            EXPECT_EQ(a.entries[j].impulse_min, b.entries[j].impulse_min);
            EXPECT_EQ(a.entries[j].impulse_max, b.entries[j].impulse_max);
            // Same pointer, not just same content: both managers get the effect for a path from
            // the shared resources.
            EXPECT_EQ(a.entries[j].effect, b.entries[j].effect);
        }
    }

    LogCapture log;
    EXPECT_FALSE(engine_->saveCollisionParticleConfig(IO_MEDIA_PREFIX + "no/folder/saved.cfg"));
}

TEST_F(CollisionParticleTest, ContactsPlayTheEntriesTheyMatch) {
    ASSERT_TRUE(load());
    // Three separate types, so that the type of a played effect tells which entry started it.
    const ref_ptr<ParticleEffectType> exact = effectWithSystem(), wide = effectWithSystem(), touch = effectWithSystem();
    // The pair is handed to the manager and not deleted here, so it must not be used after the
    // release below.
    auto* pair = new CollisionParticleConfig{
        2, 5, {{4, 10.0f, 10.0f, exact}, {4, 0.0f, 100.0f, wide}, {8, 0.0f, 100.0f, touch}}};
    manager().setCollisionConfigs({pair});
    EXPECT_EQ(manager().getConfig(1, 1), nullptr) << "the loaded configs are gone";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Made after the load, so the manager does not know its handle. This differs from gravel in
    // the earlier test, which is known but lies past the table.
    PxMaterial* lateMaterial =
        materials().createMaterial(PhysicMaterialProperties(), "made after the load")->getPxMaterial();
    // At 10 both start entries match, 10 to 10 and 0 to 100; at 9.99 only the wide one does; 100.5
    // is above both. Event 8 plays nothing even though the touch entry names it and its range
    // includes 10, and 12 plays nothing although it contains bit 4.
    const struct {
        const char* what;
        PxShape* a;
        PxShape* b;
        uint32_t events;
        float impulse;
        PxVec3 position;
        bool points;
        // Listed in the order of the pair's entries, which is the order the effects must start in.
        std::vector<const ParticleEffectType*> effects;
    } cases[] = {
        {"rock on wood at 10",
         shapeOf("rock"),
         shapeOf("wood"),
         4,
         10.0f,
         PxVec3(1.0f),
         true,
         {exact.get(), wide.get()}},
        {"wood on rock at 10",
         shapeOf("wood"),
         shapeOf("rock"),
         4,
         10.0f,
         PxVec3(1.0f),
         true,
         {exact.get(), wide.get()}},
        {"at 9.99", shapeOf("rock"), shapeOf("wood"), 4, 9.99f, PxVec3(1.0f), true, {wide.get()}},
        {"above every range", shapeOf("rock"), shapeOf("wood"), 4, 100.5f, PxVec3(1.0f), true, {}},
        {"while touching", shapeOf("rock"), shapeOf("wood"), 8, 10.0f, PxVec3(1.0f), true, {}},
        {"found and touching", shapeOf("rock"), shapeOf("wood"), 12, 10.0f, PxVec3(1.0f), true, {}},
        {"no contact point", shapeOf("rock"), shapeOf("wood"), 4, 10.0f, PxVec3(1.0f), false, {}},
        {"a point nowhere", shapeOf("rock"), shapeOf("wood"), 4, 10.0f, PxVec3(nan, 0.0f, 0.0f), true, {}},
        {"a pair without effects", shapeOf("rock"), shapeOf("dirt"), 4, 10.0f, PxVec3(1.0f), true, {}},
        {"a material made later", shapeOf(lateMaterial, false), shapeOf("wood"), 4, 10.0f, PxVec3(1.0f), true, {}},
        {"no shape", nullptr, shapeOf("wood"), 4, 10.0f, PxVec3(1.0f), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine_->getParticleLoader()->releaseAll();
        // The impulse points along z while the contact's normal is y, so the ranges are checked
        // against the strength of the impulse and not its part along the normal.
        PhysicContact made = contact(c.a, c.b, c.events, PxVec3(0.0f, 0.0f, c.impulse), c.position);
        if (!c.points) made.points.clear();
        manager().notifyCollide(made);
        std::vector<const ParticleEffectType*> effects;
        for (const ref_ptr<ParticleEffectInstance>& effect : played()) effects.push_back(effect->getType().get());
        EXPECT_EQ(effects, c.effects);
    }

    manager().release();
    EXPECT_FALSE(manager().hasTable());
    EXPECT_TRUE(manager().getCollisionConfigs().empty());
    // Empties the list first, so that the check below speaks only of the contact made after the
    // release. That contact has an impulse of 10, which matched two entries before.
    engine_->getParticleLoader()->releaseAll();
    PhysicContact again = contact(shapeOf("rock"), shapeOf("wood"), 4, PxVec3(0.0f, 10.0f, 0.0f));
    manager().notifyCollide(again);
    EXPECT_TRUE(played().empty()) << "nothing plays after a release";
}

TEST_F(CollisionParticleTest, APlayedEffectRunsOnceAtThePointWithTheImpactOfTheMovingBodies) {
    ASSERT_TRUE(load());
    const ref_ptr<ParticleEffectType> sparks = effectWithSystem();
    manager().setCollisionConfigs({new CollisionParticleConfig{2, 5, {{4, 0.0f, 100.0f, sparks}}}});
    const struct {
        bool groundMoves;
        // A moving body adds twice its velocity: the car's 10 along z gives 20, and the ground's 2
        // along y gives 4 when it moves. They are added, not subtracted, as both parts come out
        // positive. The contact's impulse (3, 4, 0) is no part of the result.
        PxVec3 impact;
    } cases[] = {{false, PxVec3(0.0f, 0.0f, 20.0f)}, {true, PxVec3(0.0f, 4.0f, 20.0f)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groundMoves ? "both move" : "static ground");
        engine_->getParticleLoader()->releaseAll();
        PxShape* ground = shapeOf("rock", c.groundMoves, PxVec3(0.0f, 2.0f, 0.0f));
        PxShape* car = shapeOf("wood", true, PxVec3(0.0f, 0.0f, 10.0f));
        PhysicContact made = contact(ground, car, 4, PxVec3(3.0f, 4.0f, 0.0f), PxVec3(7.0f, 8.0f, 9.0f));
        manager().notifyCollide(made);
        // Fatal, because front() on an empty list would be undefined.
        ASSERT_EQ(played().size(), 1u);
        const ParticleEffectInstance& effect = *played().front();
        EXPECT_TRUE(effect.isAutoUpdated());
        EXPECT_FALSE(effect.getLoop()) << "a looping effect plays once";
        EXPECT_TRUE(same(effect.getGlobalPose().getTrans(), Point3D(7.0f, 8.0f, 9.0f)));
        // The effect is not turned towards the contact's normal, which is y here; the normal
        // reaches the particle systems separately, as checked below.
        EXPECT_TRUE(same(effect.getGlobalPose().getForward(), Point3D(0.0f, 0.0f, 1.0f)));
        ASSERT_EQ(effect.getParticleSystems().size(), 1u);
        EXPECT_TRUE(
            same(effect.getParticleSystems()[0]->getImpactVelocity(), Point3D(c.impact.x, c.impact.y, c.impact.z)));
        EXPECT_TRUE(same(effect.getParticleSystems()[0]->getImpactNormal(), Point3D(0.0f, 1.0f, 0.0f)));
    }
}

TEST_F(CollisionParticleTest, ContactsOfTheRunningPhysicsPlayEffects) {
    ASSERT_TRUE(physics_->createActorGroup("ground"));
    ASSERT_TRUE(physics_->createActorGroup("box"));
    // Both flags matter: one reports the start of a touch, the other delivers the contact points,
    // and a contact without points plays nothing.
    physics_->addActorGroupPairFlags("ground", "box",
                                     PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_CONTACT_POINTS);
    // The models are locals, so they are gone before TearDown deletes the physics engine.
    ref_ptr<BodyModel> groundModel(new BodyModel("ground", PHYT_Terrain));
    ref_ptr<BodyModel> boxModel(new BodyModel("box", PHYT_Dynamic));
    boxModel->setContactReportMode(PhysicModel::CONTACT_REPORT_POINTS);
    // Half height 1 around y = -1 puts the top face at y = 0, the height that the effect is
    // checked against.
    PxRigidStatic* ground =
        PxCreateStatic(*PhysicEngine::getSDK(), PxTransform(PxVec3(0.0f, -1.0f, 0.0f)),
                       PxBoxGeometry(PxVec3(20.0f, 1.0f, 20.0f)), *materials().getPhysXMaterial("rock"));
    PhysicEngine::getScene()->addActor(*ground);
    groundModel->AddActor(ground, physics_->getActorGroupID("ground"), "ground");
    ASSERT_TRUE(load());
    // The upper bound is far above any impulse this landing can have, so the test does not depend
    // on the solver's exact value.
    manager().setCollisionConfigs({new CollisionParticleConfig{2, 5, {{4, 0.0f, 1.0e9f, effectWithSystem()}}}});

    // The centre is at 1.5 and the half height is 0.5, so the box falls a distance of 1. With
    // gravity near 9.81 that takes about 0.45 s, or 27 steps, within the loop's 40.
    PxRigidDynamic* box = boxModel->createBox(PxVec3(0.0f, 1.5f, 0.0f), PxVec3(0.5f), physics_->getActorGroupID("box"),
                                              1.0f, materials().getPhysXMaterial("wood"));
    ASSERT_NE(box, nullptr);
    for (int i = 0; i < 40 && played().empty(); ++i) {
        // A step's results must be fetched before the next one starts. Each pass therefore
        // finishes the previous step first and leaves a new one running.
        if (PhysicEngine::isSimulating()) physics_->FetchResults();
        physics_->FrameMove();
        physics_->Simulate(1000.0f / 60.0f, 4);
    }
    // The loop ends with a step still under way. It must be finished before the box is released,
    // because a scene may not be changed while it simulates.
    if (PhysicEngine::isSimulating()) physics_->FetchResults();
    ASSERT_EQ(played().size(), 1u) << "the box's landing plays the pair's effect";
    EXPECT_NEAR(played().front()->getGlobalPose().getTrans().y, 0.0f, 0.1f) << "at the ground";
    boxModel->ReleaseActor(box, true);
}

}  // namespace
