// The car shields: their energy rules, what their model blocks load (and
// refuse), the electric shield's countdown, and what a bullet the electric
// shield sends back does on the network.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DMesh.h"
#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Graphics/gfx/MaterialConfigResourceLoader.h"
#include "Kernel/Intersection.h"
#include "Renderer/MaterialConfig.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Physic/PhysicMaterialManager.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/tests/ReferenceDevice.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/KestruneCar/KestrneCarShield.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"
#include "TestSupport/LogCapture.h"
#include "WeaponFixture.h"

namespace {
using weapon_test::RecordingModel;
using weapon_test::RecordingShooter;
using weapon_test::WeaponFixture;

// Ends in a slash because the fixture appends folder and file names directly. The literal is
// wrapped in std::string so that the + joins strings.
const std::string kCarShieldMedia = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/";

// A shield with no owning car and no model block, so the energy rules can be tested without
// engine, media or device.
ref_ptr<PlasmaCarShield> bareShield() { return ref_ptr<PlasmaCarShield>(new PlasmaCarShield(nullptr, Settings())); }

// One row: what is done to a shield straight after construction, and what it then holds.
struct EnergyCase {
    // Becomes the suffix of the generated test's name, so it has to be unique in the table and
    // made of letters, digits or underscores.
    const char* name;
    // Runs once on a freshly built shield; the columns below describe the state after the last
    // step.
    std::function<void(KestrneCarShield&)> steps;
    float remaining;
    float full;
    // The raw switch. It can be up while is_enabled is false: a shield enabled without energy, or
    // emptied by an overwrite, keeps its flag but does not count as enabled.
    bool enabled_flag;
    bool is_enabled;
    // Remaining over full energy, held within 0 and 1: 12 of 20 gives 0.6, 5 of 4 gives 1, and -2
    // of 10 gives 0.
    float time_left;
};

// Holds no state of its own; each row builds its own shield, so no row depends on the one before
// it.
class ShieldEnergyTest : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(ShieldEnergyTest, EndsWithTheEnergyAndStateOfTheTable) {
    const EnergyCase& c = GetParam();
    // A shield without a model block keeps its (empty) container, so it can be enabled.
    ref_ptr<PlasmaCarShield> shield = bareShield();
    // Fatal on purpose: without a container the shield refuses to be enabled, and most of the rows
    // would then fail for a reason that has nothing to do with energy.
    ASSERT_TRUE(shield->getEffectContainer());
    c.steps(*shield);
    EXPECT_FLOAT_EQ(shield->getRemainingShieldEnergy(), c.remaining);
    EXPECT_FLOAT_EQ(shield->getFullShieldEnergy(), c.full);
    EXPECT_EQ(shield->getEnabledFlag(), c.enabled_flag);
    EXPECT_EQ(shield->isEnabled(), c.is_enabled);
    EXPECT_FLOAT_EQ(shield->getTimeLeftPercentage(), c.time_left);
    // The float comparison above tolerates a few rounding steps, so it would accept a value a hair
    // over 1. This holds the upper bound strictly.
    EXPECT_LE(shield->getTimeLeftPercentage(), 1.0f);
}

// No expected column depends on the pose, so the rows share this one. At namespace scope the
// captureless lambdas below can use it.
const matrix_t kPose;

// A new shield is down and holds 20 of 20. Enabling a hidden shield with 4 or 8 makes that both
// its energy and its fill, while 0.5 gives the full 20 and no amount at all leaves it empty with
// the fill still 20. Setting 75 on a new shield leaves the 20 it had.
INSTANTIATE_TEST_SUITE_P(
    Table, ShieldEnergyTest,
    ::testing::Values(EnergyCase{"HiddenEnabledWithHalfFillsToTwenty",
                                 [](KestrneCarShield& s) { s.enableShield(kPose, 0.5f); }, 20.0f, 20.0f, true, true,
                                 1.0f},
                      EnergyCase{"EnabledWithFiveKeepsTwelve",
                                 [](KestrneCarShield& s) {
                                     // The second enable offers 5 to a shield that still has 12.
                                     // The larger amount wins, so picking up a weaker charge
                                     // cannot drain a shield that is already up.
                                     s.enableShield(kPose, 20.0f);
                                     s.setRemainingShieldEnergy(12.0f);
                                     s.enableShield(kPose, 5.0f);
                                 },
                                 12.0f, 20.0f, true, true, 0.6f},
                      EnergyCase{"EnabledWithFiveRaisesThreeToFiveAndKeepsTheFill",
                                 [](KestrneCarShield& s) {
                                     // The first enable sets the fill to 4. The second lifts the
                                     // energy from 3 to 5 but leaves that fill alone, so energy
                                     // may exceed it; 5/4 = 1.25 is reported as 1.
                                     s.enableShield(kPose, 4.0f);
                                     s.setRemainingShieldEnergy(3.0f);
                                     s.enableShield(kPose, 5.0f);
                                 },
                                 5.0f, 4.0f, true, true, 1.0f},
                      EnergyCase{"OverwriteThirtyOnAHiddenShieldEnablesIt",
                                 [](KestrneCarShield& s) { s.overwriteRemainingShieldEnergy(30.0f); }, 30.0f, 30.0f,
                                 true, true, 1.0f},
                      EnergyCase{"OverwriteThirtyOnAnEnabledShieldRaisesTheFill",
                                 [](KestrneCarShield& s) {
                                     // Unlike adding, overwriting may pass the fill and takes it
                                     // along: from 10 of 10 to 30 of 30.
                                     s.enableShield(kPose, 10.0f);
                                     s.overwriteRemainingShieldEnergy(30.0f);
                                 },
                                 30.0f, 30.0f, true, true, 1.0f},
                      EnergyCase{"OverwriteMinusTwoLeavesMinusTwo",
                                 [](KestrneCarShield& s) {
                                     // An overwrite stores a negative value as it is and leaves
                                     // the flag up; isEnabled() turns false and the fraction stops
                                     // at 0 instead of -0.2.
                                     s.enableShield(kPose, 10.0f);
                                     s.overwriteRemainingShieldEnergy(-2.0f);
                                 },
                                 -2.0f, 10.0f, true, false, 0.0f},
                      EnergyCase{"SetSeventyFiveAfterConstructionLeavesTwenty",
                                 [](KestrneCarShield& s) { s.setRemainingShieldEnergy(75.0f); }, 20.0f, 20.0f, false,
                                 false, 1.0f},
                      EnergyCase{"PoseOnlyEnableWithoutEnergyEnablesWithoutShowing",
                                 [](KestrneCarShield& s) { s.enableShield(kPose); }, 0.0f, 20.0f, true, false, 0.0f},
                      EnergyCase{"DisableWithoutClearingKeepsTheEnergy",
                                 [](KestrneCarShield& s) {
                                     // The fraction depends on energy and fill alone, so a lowered
                                     // shield that kept its 8 of 8 still reports 1.
                                     s.enableShield(kPose, 8.0f);
                                     s.disableShield(false);
                                 },
                                 8.0f, 8.0f, false, false, 1.0f},
                      EnergyCase{"DisableWithClearingEmptiesIt",
                                 [](KestrneCarShield& s) {
                                     // Clearing empties the energy but not the fill, which leaves
                                     // 0 of 8.
                                     s.enableShield(kPose, 8.0f);
                                     s.disableShield(true);
                                 },
                                 0.0f, 8.0f, false, false, 0.0f},
                      EnergyCase{"AddingNeverPassesTheFill",
                                 [](KestrneCarShield& s) {
                                     // 8 + 5 would be 13; the sum is cut back to the fill of 8.
                                     s.enableShield(kPose, 8.0f);
                                     s.addRemainingShieldEnergy(5.0f);
                                 },
                                 8.0f, 8.0f, true, true, 1.0f},
                      EnergyCase{"ANonFiniteEnergyIsRefused",
                                 [](KestrneCarShield& s) {
                                     // Covers the three ways to change the energy. A NaN that got
                                     // in would make every later comparison false, so the old
                                     // value of 8 has to survive each call.
                                     s.enableShield(kPose, 8.0f);
                                     s.setRemainingShieldEnergy(NAN);
                                     s.addRemainingShieldEnergy(INFINITY);
                                     s.overwriteRemainingShieldEnergy(NAN);
                                 },
                                 8.0f, 8.0f, true, true, 1.0f}),
    [](const ::testing::TestParamInfo<EnergyCase>& info) { return std::string(info.param.name); });

TEST(CarShield, APlasmaBlockThatCannotLoadLeavesAShieldThatNeverEnables) {
    // Has to exist before the shield is built, because the message is logged by the constructor.
    LogCapture log;
    Settings vehicle;
    ASSERT_TRUE(
        vehicle.loadFromString("plasma_shield_model\n{\n  lod[0]\n  {\n    model_path=\"models/none.obj\"\n"
                               "  }\n}\n"));
    ref_ptr<PlasmaCarShield> shield(new PlasmaCarShield(nullptr, vehicle));
    // A block that fails to load leaves no container, whereas an absent block leaves an empty one.
    // That difference decides whether the shield can be enabled.
    EXPECT_FALSE(shield->getEffectContainer());
    EXPECT_EQ(shield->getImpacts().size(), PlasmaCarShield::kMaxImpacts) << "the ripples are set up all the same";
    // Both calls would raise a hidden shield that has a container, as the energy table shows; here
    // neither may set the flag.
    shield->enableShield(kPose, 10.0f);
    shield->overwriteRemainingShieldEnergy(10.0f);
    EXPECT_FALSE(shield->getEnabledFlag());
    EXPECT_FALSE(shield->isEnabled());
    EXPECT_TRUE(log.has({"shield mesh cannot be loaded", "models/none.obj"}));
}

// A headless engine with a copy of the game's shield media and the sandbox car's file, the mesh scene (and its
// mesh loader), the asset entity and a cache folder of the test's for cooked collision meshes.
class ShieldMediaTest : public WeaponFixture {
protected:
    // The base comes first because the temporary folder and the engine used below belong to it.
    void SetUp() override {
        WeaponFixture::SetUp();
        namespace fs = std::filesystem;
        for (const char* part :
             {"models/shields", "assets/shields", "vehicle_config/sandbox", "gameplay", "materials"}) {
            // The recursive copy creates the last folder of its target but not the parents, so a
            // nested part such as vehicle_config/sandbox needs its path made first.
            fs::create_directories(folder_.root() / part);
            fs::copy(kCarShieldMedia + part, folder_.root() / part, fs::copy_options::recursive);
        }
        // Meshes, and the hulls cooked from them, need a device for their buffers.
        renderer_ = vehicle_test::startReferenceRenderer();
        // A fatal failure here skips the test body but still runs TearDown, which is why TearDown
        // checks the pointer.
        ASSERT_NE(renderer_, nullptr);
        // The empty .keep files are there so that both folders exist before the path is added to
        // the engine.
        folder_.write("pmedia/physic/.keep", "");
        folder_.write("pmedia/meshes/.keep", "");
        // The game's physic materials, the shields' among them.
        std::ifstream materials(kCarShieldMedia + "materials/physic_materials.xml");
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        const std::string text((std::istreambuf_iterator<char>(materials)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(PhysicEngine::getInstance()->getPhysicMaterialManager()->readMaterialFileData(text));
        engine_->addPMediaPath((folder_.root() / "pmedia").string() + "/");
        scene_ = ref_ptr<M3DScene>(new M3DScene());
        assets_ = ref_ptr<AssetEntity>(new AssetEntity());
        KestruneSettings::initialize("media:/gameplay/gameplay.config", "media:/gameplay/ShieldConfig.config");
    }
    // Undoes SetUp from the end: settings, assets and scene go while the engine still runs, and
    // the renderer stops last because mesh buffers were made on its device.
    void TearDown() override {
        KestruneSettings::destroy();
        assets_ = ref_ptr<AssetEntity>();
        scene_ = ref_ptr<M3DScene>();
        WeaponFixture::TearDown();
        if (renderer_) vehicle_test::stopReferenceRenderer(renderer_);
    }
    // Parses the file anew on each call. The check is not fatal because gtest's fatal assertions
    // cannot be used in a function that returns a value.
    Settings sandbox() {
        Settings s;
        EXPECT_TRUE(s.load("media:/vehicle_config/sandbox/VehicleConfig.vehicle"));
        return s;
    }

    // Not owned through a ref_ptr: set by startReferenceRenderer and given back to
    // stopReferenceRenderer. It stays null if the device could not start.
    RendererXBox* renderer_ = nullptr;
    ref_ptr<M3DScene> scene_;
    ref_ptr<AssetEntity> assets_;
};

TEST_F(ShieldMediaTest, TheSandboxPlasmaShieldLoadsTwoLevelsAndAKinematicShellWheelsIgnore) {
    ref_ptr<PlasmaCarShield> shield(new PlasmaCarShield(nullptr, sandbox()));
    ASSERT_TRUE(shield->getEffectContainer());
    const std::vector<ref_ptr<M3DInstance>>& levels = shield->getEffectContainer()->getInstances();
    ASSERT_EQ(levels.size(), 2u);
    // The far distance of the first level equals the near distance of the second, so the two meet
    // at 40 with neither a gap nor an overlap.
    EXPECT_FLOAT_EQ(levels[0]->getLODDistanceFar(), 40.0f);
    EXPECT_FLOAT_EQ(levels[1]->getLODDistanceNear(), 40.0f);
    EXPECT_FLOAT_EQ(levels[1]->getUniform2Override().z, 0.98f);
    const ref_ptr<CollisionMeshInstance>& shell = shield->getCollisionMeshInstance();
    ASSERT_TRUE(shell);
    // The shell has to report contacts to the shield itself; otherwise bullets would strike it
    // without the shield hearing of them.
    EXPECT_EQ(shell->getCollisionListener(), shield.get());
    EXPECT_TRUE(shell->isKinematic());
    physx::PxRigidActor* actor = shell->getActor(0);
    ASSERT_NE(actor, nullptr);
    physx::PxShape* shape = nullptr;
    // The buffer has room for one shape and the call returns how many it wrote, so 1 means at
    // least one shape, not exactly one.
    ASSERT_EQ(actor->getShapes(&shape, 1), 1u);
    // Wheel queries read the shape's query filter data, so the mark that keeps a car from driving
    // up its own shield has to be there.
    EXPECT_EQ(shape->getQueryFilterData().word3, VehicleManager::UNDRIVABLE_SURFACE);

    // Shown and hidden through the mesh scene.
    matrix_t at;
    at.setTrans(Point3D(3, 1, 2));
    shield->enableShield(at, 10.0f);
    EXPECT_TRUE(shield->isShown());
    shield->updateShield(at);
    EXPECT_FLOAT_EQ(shield->getEffectContainer()->getEffectParams().Get(EffectParams::FLOAT_PARAM_0), 1.0f);
    // Compares addresses: the effect is handed the shield's own ripple data and not a copy, so
    // that data must outlive its use in drawing.
    EXPECT_EQ(shield->getEffectContainer()->getEffectParams().Get(EffectParams::VOID_PARAM_1),
              static_cast<const void*>(shield->getImpactParams()));
    // Running out of energy does not lower the flag by itself, as the table's -2 row shows. The
    // following update has to notice it and hide the shield.
    shield->setRemainingShieldEnergy(0.0f);
    shield->updateShield(at);
    EXPECT_FALSE(shield->getEnabledFlag()) << "the plasma shield goes down once its owner has emptied it";
    EXPECT_FALSE(shield->isShown());
}

TEST_F(ShieldMediaTest, APlasmaHitWhileTheOldestRippleShowsAddsNoRippleButStillMarksTheBullet) {
    ref_ptr<PlasmaCarShield> shield(new PlasmaCarShield(nullptr, sandbox()));
    // The bullet is compared with this material further down, so a shield without one would make
    // that check meaningless.
    ASSERT_TRUE(shield->getPhysicMaterial());
    matrix_t at;
    at.setTrans(Point3D(5, 0, 0));
    shield->enableShield(at, 20.0f);
    shield->updateShield(at);
    ref_ptr<WeaponInstance> gun = weapon("plasma test gun");
    RecordingShooter shooter;
    // One shot more than there are ripples to replace. The loop does not call updateShield, so the
    // ripples do not fade between shots.
    for (int shot = 0; shot < 5; ++shot) {
        ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(0, 0, 0), Point3D(1, 0, 0), &shooter);
        // Steps of 20 ms, at most 20 of them, so a bullet that misses ends the wait after 400 ms
        // and fails the assertion instead of hanging.
        for (int i = 0; i < 20 && !bullet->isHit(); ++i) frame(20.0);
        ASSERT_TRUE(bullet->isHit()) << shot;
        EXPECT_EQ(bullet->getPhysicMaterialId(), static_cast<int32_t>(shield->getPhysicMaterial()->getID())) << shot;
        const std::vector<Point4D>& ripples = shield->getImpacts();
        ASSERT_EQ(ripples.size(), PlasmaCarShield::kMaxImpacts);
        // The first four hits each replace a faded ripple; the fifth finds the oldest still showing.
        const int fresh = std::min(shot + 1, 4);
        int showing = 0;
        // A new ripple starts with w at the full fade time. Exact comparison works because nothing
        // has counted it down since.
        for (const Point4D& r : ripples) showing += r.w == PlasmaCarShield::kImpactFadeMs;
        EXPECT_EQ(showing, fresh) << shot;
        // Ripples are kept relative to the shield, which stands at x = 5, and the newest is at the
        // back. The fifth shot adds none, but it flies the same path as the fourth, so the value
        // still matches.
        EXPECT_NEAR(ripples.back().x, bullet->getHitPosition().x - 5.0f, 1e-4f);
    }
    // The bullets were given a pointer to the local shooter, so they are cleared while it still
    // exists.
    gun->clearBullets();
}

TEST_F(ShieldMediaTest, TheSandboxElectricShieldIsItsAssetHiddenWithTheTierOfItsClass) {
    ref_ptr<ElectricCarShield> shield(new ElectricCarShield(nullptr, sandbox(), 1));
    ASSERT_TRUE(shield->getAssetInstance());
    EXPECT_FALSE(shield->isShown());
    EXPECT_TRUE(shield->getCollisionMeshInstance());
    // Each entry is the share absorbed for one damage class: 0.9 leaves a tenth of the damage for
    // the car, 0.4 leaves six tenths.
    EXPECT_EQ(shield->getDamageClassAbsorbation(), (std::vector<float>{0.9f, 0.65f, 0.4f}));
    EXPECT_EQ(shield->getDamageClassNoRicochet(), 1);
    EXPECT_FLOAT_EQ(shield->getShieldColor().y, 0.85f);
    // Class 7 has no tier in the config. The shield is still built, with an empty absorption list
    // and the constant that stands for no ricochet.
    ref_ptr<ElectricCarShield> beyond(new ElectricCarShield(nullptr, sandbox(), 7));
    EXPECT_TRUE(beyond->getDamageClassAbsorbation().empty()) << "a class without a tier absorbs everything";
    EXPECT_EQ(beyond->getDamageClassNoRicochet(), ElectricCarShield::kNoRicochetClass);
}

// A shield reads as a translucent shell round the car: both shields' models name the "shield" material, whose
// file draws with the shell technique (the scene behind shows through, the rim glows), and the electric shield's
// model is a closed skin, so a ray from any side toward the car meets it (a lattice of bands lets most through).
TEST_F(ShieldMediaTest, BothShieldsDrawAClosedSkinInTheTranslucentShellMaterial) {
    const bool materialFile = std::filesystem::exists(folder_.root() / "materials/shield.mcfg");
    EXPECT_TRUE(materialFile) << "materials/shield.mcfg is missing: the shields fall back to the plain asset effect";
    // A missing file is already reported above; skipping the load lets the checks on the model
    // itself still run.
    if (materialFile) {
        MaterialConfigResourceLoader loader;
        ref_ptr<MaterialConfig> material(
            static_cast<MaterialConfig*>(loader.load(IO_MEDIA_PREFIX + "materials/shield.mcfg", nullptr)));
        ASSERT_TRUE(material);
        EXPECT_EQ(material->getEffectName(), "AssetShieldEffect");
    }
    EXPECT_STREQ(PlasmaCarShield::kDefaultMaterial, "shield");

    ref_ptr<ElectricCarShield> shield(new ElectricCarShield(nullptr, sandbox(), 1));
    ASSERT_TRUE(shield->getAssetInstance());
    const ref_ptr<AssetBase>& base = shield->getAssetInstance()->getAssetBase();
    ASSERT_TRUE(base);
    // The render instance has to go back through the asset that made it. The deleter does this
    // even when a fatal assertion leaves the test early, and since it is declared after the shield
    // it runs while the asset is still alive.
    std::unique_ptr<AssetRenderInstance, std::function<void(AssetRenderInstance*)>> drawn(
        base->createAssetRenderInstance(kPose, 0.0f, true),
        [&base](AssetRenderInstance* made) { base->releaseAssetRenderInstance(made); });
    // Gives null both when nothing was created and when the asset draws something other than a
    // model.
    const auto* models = dynamic_cast<const AssetRenderInstanceM3D*>(drawn.get());
    ASSERT_NE(models, nullptr) << "the electric shield's asset draws no model";
    ASSERT_EQ(models->getLodInstances().size(), 1u);
    const ref_ptr<M3DBase>& model = models->getLodInstances().front()->getBase();
    // With no meshes the material loop below would pass without checking anything.
    ASSERT_TRUE(model && model->getNumMeshes() > 0);
    for (int i = 0; i < model->getNumMeshes(); ++i) EXPECT_EQ(model->getMesh(i)->getDesc().material, "shield") << i;
    // Rays from 8 m away at every 30 degrees round the car and from above and below, aimed at its middle.
    int missed = 0, cast = 0;
    // Five heights times twelve directions make 60 rays. The elevation runs from -1.2 to 1.2
    // radians, about 69 degrees below to 69 above.
    for (int up = -2; up <= 2; ++up) {
        for (int round = 0; round < 12; ++round) {
            // 0.5236 radians is 30 degrees, so twelve steps close the circle. With up = 2, b is
            // 1.2 and the ray starts about 7.8 high and 2.9 out from the axis.
            const float a = 0.5236f * static_cast<float>(round), b = 0.6f * static_cast<float>(up);
            const Point3D from(8.0f * std::cos(b) * std::cos(a), 0.3f + 8.0f * std::sin(b),
                               8.0f * std::cos(b) * std::sin(a));
            Point3D towards = Point3D(0.0f, 0.3f, 0.0f) - from;
            towards.normalize();
            bool hit = false;
            // One mesh in the way is enough, so the search stops at the first hit. The rays are
            // cast at the model directly, so the shield need not be enabled or placed.
            for (int i = 0; i < model->getNumMeshes() && !hit; ++i)
                hit = model->raycastMesh(static_cast<uint32_t>(i), Ray{from, towards});
            ++cast;
            // Misses are counted and judged once after the loops, which gives a single message
            // with the total instead of one failure per ray.
            missed += hit ? 0 : 1;
        }
    }
    EXPECT_EQ(missed, 0) << "of " << cast << " rays toward the car, " << missed << " passed the shield";
}

TEST_F(ShieldMediaTest, ModelPathsThatLeaveTheMediaFolderAreRefusedAndLogged) {
    struct Row {
        const char* block;
        // The setting the refusal must name in the log, so that whoever edits the vehicle file can
        // find the bad entry.
        const char* key;
    };
    // Covers climbing out with "..", an absolute path, and a path that already carries the media:
    // prefix. The last is refused too, because the value has to be relative to the media folder.
    const Row rows[] = {
        {"plasma_shield_model\n{\n  lod[0]\n  {\n    model_path=\"../secret.obj\"\n  }\n}\n", "model_path"},
        {"plasma_shield_model\n{\n  collision_model_path=\"../../etc/shell.obj\"\n}\n", "collision_model_path"},
        {"electric_shield_model\n{\n  ecfg_path=\"/etc/passwd\"\n}\n", "ecfg_path"},
        {"electric_shield_model\n{\n  ecfg_path=\"media:/assets/shields/electric_shield.xml\"\n}\n", "ecfg_path"},
    };
    for (const Row& row : rows) {
        // A new capture for each row, so a message logged for an earlier row cannot satisfy this
        // one.
        LogCapture log;
        Settings vehicle;
        ASSERT_TRUE(vehicle.loadFromString(row.block)) << row.block;
        // Searching from position 0 only makes this a starts-with test. Both branches are
        // converted to the base pointer because the conditional needs one common type.
        ref_ptr<KestrneCarShield> shield = std::string(row.block).rfind("plasma", 0) == 0
                                               ? ref_ptr<KestrneCarShield>(new PlasmaCarShield(nullptr, vehicle))
                                               : ref_ptr<KestrneCarShield>(new ElectricCarShield(nullptr, vehicle, 0));
        EXPECT_FALSE(shield->getCollisionMeshInstance()) << row.block;
        EXPECT_FALSE(shield->getAssetInstance()) << row.block;
        EXPECT_TRUE(log.has({row.key, "not a path under the media folder"})) << row.block;
    }
}

TEST_F(ShieldMediaTest, AnElectricShieldWithTwoUnitsGoesDownAfterTwoSeconds) {
    // Empty settings give a shield without an asset, which shows that the countdown does not
    // depend on a loaded model.
    ref_ptr<ElectricCarShield> shield(new ElectricCarShield(nullptr, Settings(), 0));
    shield->enableShield(kPose, 2.0f);
    int frames = 0;
    // The limit of 100 frames ends the loop if the shield never goes down.
    while (shield->getEnabledFlag() && frames < 100) {
        // updateShield receives a pose but no time, so the engine's clock has to be moved first.
        // Each 100 ms frame costs 0.1 units, and 2.0 / 0.1 gives the 20 frames expected below.
        frame(100.0);
        shield->updateShield(kPose);
        ++frames;
    }
    EXPECT_EQ(frames, 20);
    EXPECT_LE(shield->getRemainingShieldEnergy(), 0.0f);
    // The last step may overshoot zero, but by less than the 0.1 that one frame takes.
    EXPECT_GT(shield->getRemainingShieldEnergy(), -0.1f);
    EXPECT_FALSE(shield->isEnabled());
}

// The peers' side of a hit: counts the hit messages that arrive.
class HitCounter : public UserNetworkListener {
public:
    void onNetworkMessage(NetworkMessage* message) override {
        // Other message types that reach the listener are ignored.
        if (dynamic_cast<BulletHitMessage*>(message)) ++hits;
    }
    int hits = 0;
};

// The sandbox car's electric shield, up at (5, 0, 0).
class ReflectionTest : public ShieldMediaTest {
protected:
    // The shield of a tier file of the test's.
    ref_ptr<ElectricCarShield> shieldWithTier(const std::string& tier) {
        // The settings loaded in SetUp hold the game's own tiers. They have to be dropped and read
        // again after the file is replaced, and before the shield is built.
        KestruneSettings::destroy();
        folder_.write("gameplay/ShieldConfig.config", tier);
        KestruneSettings::initialize("media:/gameplay/gameplay.config", "media:/gameplay/ShieldConfig.config");
        ref_ptr<ElectricCarShield> shield(new ElectricCarShield(nullptr, sandbox(), 0));
        EXPECT_TRUE(shield->getAssetInstance());
        EXPECT_TRUE(shield->getCollisionMeshInstance());
        matrix_t at;
        at.setTrans(Point3D(5, 0, 0));
        shield->enableShield(at, 20.0f);
        shield->updateShield(at);
        return shield;
    }
    // A car of the driver's at (5, 0, 0) with the sandbox's electric shield up; null when the shield cannot load.
    ref_ptr<KestruneCar> carWithRaisedShield(KestruneVehiclePlayer* driver) {
        ref_ptr<KestruneCar> car(new KestruneCar());
        // The driver is attached before the shields load. The tests that use this car detach the
        // driver again at their end.
        car->setGamePlayer(driver);
        car->loadCarShields(sandbox());
        const ref_ptr<ElectricCarShield>& shield = car->getElectricShield();
        // Returning null lets the calling test stop with a fatal assertion, which this function
        // cannot use itself.
        if (!shield || !shield->getCollisionMeshInstance()) return ref_ptr<KestruneCar>();
        matrix_t at;
        at.setTrans(Point3D(5, 0, 0));
        shield->enableShield(at, 20.0f);
        shield->updateShield(at);
        return car;
    }
    // One bullet from the origin along +x, through frames until it hits or turns.
    ref_ptr<Bullet> fire(WeaponInstance& gun, RecordingShooter& shooter) {
        ref_ptr<Bullet> bullet = gun.emitBulletExternal(Point3D(0, 0, 0), Point3D(1, 0, 0), &shooter);
        // Ends on a hit, on a bullet sent back, or after 400 ms, so the caller has to check which
        // of these happened.
        for (int i = 0; i < 20 && !bullet->isHit() && bullet->getDirection().x > 0.0f; ++i) frame(20.0);
        return bullet;
    }
};

TEST_F(ReflectionTest, AReflectedBulletSendsNoHitMessageAndItsNextHitDoes) {
    LoopbackTransport transport;
    NetworkEntity a(&transport, 1);
    NetworkEntity b(&transport, 2);
    a.setPhysicActorTableActive(true);
    // The receiving side has to know the message type before it can pass arriving hits to its
    // listener.
    ASSERT_TRUE(b.registerMessageType(new BulletHitMessage(), true));
    HitCounter counter;
    b.addUserListener(&counter);
    // The bounce starts the bullet a frame time's worth of units back, so the crate stands well behind the gun.
    RecordingModel* crate = body(physx::PxBoxGeometry(1, 1, 1), Point3D(-40, 0, 0));

    ref_ptr<WeaponInstance> gun = weapon("shield gun");
    // Sending a bullet back needs the bullet type's consent as well as the tier's, so this rules
    // out a failure caused by the gun.
    ASSERT_TRUE(gun->getWeaponType()->getBulletType().allows_ricochet_);
    ref_ptr<ElectricCarShield> shield =
        shieldWithTier("ElectricTier[0]\n{\n  DamageClassAbsorbation[0]=0.5\n  DamageClassNoRicochet=2\n}\n");
    ASSERT_EQ(shield->getDamageClassNoRicochet(), 2);
    RecordingShooter shooter;
    ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(0, 0, 0), Point3D(1, 0, 0), &shooter);
    // The bullet gets an id from the sending entity. Without this link to the network, a count of
    // zero after the bounce would prove nothing.
    ASSERT_TRUE(bullet->registerId(a.generateObjectID()));
    for (int i = 0; i < 20 && bullet->getDirection().x > 0.0f; ++i) frame(20.0);
    ASSERT_LT(bullet->getDirection().x, 0.0f) << "the shield sent the bullet back";
    EXPECT_FALSE(bullet->isHit());
    // The receiver handles its messages in FrameMove, so it has to run before the counter is read.
    b.FrameMove();
    EXPECT_EQ(counter.hits, 0) << "a reflected bullet hit nothing the peers must know of";

    // The bullet flies from the shield at x = 5 to the crate's near face at x = -39, a longer way
    // than before, hence up to 40 frames.
    for (int i = 0; i < 40 && crate->contacts.empty(); ++i) frame(20.0);
    ASSERT_EQ(crate->contacts.size(), 1u);
    b.FrameMove();
    EXPECT_EQ(counter.hits, 1) << "its next hit is sent";
    // The counter is destroyed before the entity that points to it, so it is taken off the list
    // first.
    b.removeUserListener(&counter);
    gun->clearBullets();
}

TEST_F(ReflectionTest, WithoutRicochetOrWithoutTheClassEntryTheShieldKeepsTheBullet) {
    struct Row {
        const char* name;
        const char* tier;
        bool allows;
    };
    // Each row withholds one of the two conditions for a bounce and grants the other, so that each
    // is shown to be necessary.
    const Row rows[] = {
        {"the bullet type forbids it", "ElectricTier[0]\n{\n  DamageClassNoRicochet=2\n}\n", false},
        {"no DamageClassNoRicochet", "ElectricTier[0]\n{\n  DamageClassAbsorbation[0]=0.5\n}\n", true},
    };
    for (const Row& row : rows) {
        ref_ptr<ElectricCarShield> shield = shieldWithTier(row.tier);
        ref_ptr<WeaponInstance> gun = weapon(std::string("gun ") + row.name);
        // Changed on the weapon's own bullet type before firing, so the row alone decides whether
        // a ricochet is allowed.
        gun->getWeaponType()->getBulletType().allows_ricochet_ = row.allows;
        RecordingShooter shooter;
        ref_ptr<Bullet> bullet = fire(*gun, shooter);
        EXPECT_TRUE(bullet->isHit()) << row.name;
        // The direction still points along +x, so the bullet was stopped and not turned round.
        EXPECT_GT(bullet->getDirection().x, 0.0f) << row.name;
        gun->clearBullets();
    }
}

// How often the driver heard of a notice, and the values of its last one.
struct Heard {
    int times = 0;
    KestruneVehiclePlayer::Notice last;
};
// Walks the notices in order, so the last match wins. When there is none, times is 0 and the last
// notice keeps its default values.
Heard heard(const KestruneVehiclePlayer& driver, const std::string& name) {
    Heard h;
    for (const KestruneVehiclePlayer::Notice& n : driver.getNotices()) {
        if (n.name != name) continue;
        ++h.times;
        h.last = n;
    }
    return h;
}

TEST(CarShieldDriver, TheDynamicShieldReportsOnceEachWayAndNeverWithoutEnergy) {
    ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(GamePlayerDescription()));
    ref_ptr<KestruneCar> car(new KestruneCar());
    car->setGamePlayer(driver.get());
    car->loadCarShields(Settings());
    const ref_ptr<ElectricCarShield>& shield = car->getElectricShield();
    ASSERT_TRUE(shield);
    // The car's electric shield has no energy right after loading, so asking for it may neither
    // raise it nor send a notice.
    car->enableDynamicShield(1.0f);
    EXPECT_FALSE(shield->isEnabled());
    EXPECT_EQ(heard(*driver, "onShieldStatusChanged").times, 0) << "no energy, no report";

    shield->setRemainingShieldEnergy(10.0f);
    // The request is repeated as it would be on successive frames; just the change from down to up
    // may be reported.
    for (int frame = 0; frame < 3; ++frame) car->enableDynamicShield(1.0f);
    EXPECT_TRUE(shield->isEnabled());
    Heard on = heard(*driver, "onShieldStatusChanged");
    EXPECT_EQ(on.times, 1);
    EXPECT_FLOAT_EQ(on.last.a, 1.0f);
    for (int frame = 0; frame < 3; ++frame) car->enableDynamicShield(0.0f);
    EXPECT_FALSE(shield->isEnabled());
    // Letting go of the dynamic shield lowers it without clearing, so the 10 units remain for the
    // next time.
    EXPECT_FLOAT_EQ(shield->getRemainingShieldEnergy(), 10.0f);
    Heard off = heard(*driver, "onShieldStatusChanged");
    // The count covers the driver's whole list: one notice for going up and one for coming down.
    EXPECT_EQ(off.times, 2);
    EXPECT_FLOAT_EQ(off.last.a, 0.0f);
    car->setGamePlayer(nullptr);
}

TEST_F(ReflectionTest, AnElectricHitOfClassMinusOneIsAbsorbedWholeAndCreditsTheDriver) {
    ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(GamePlayerDescription()));
    ref_ptr<KestruneCar> car = carWithRaisedShield(driver.get());
    ASSERT_TRUE(car);
    const float health = car->getHealth();
    ref_ptr<WeaponInstance> gun = weapon("unclassed gun");
    // The whole test rests on a gun without a damage class, so this is checked before the shot.
    ASSERT_EQ(WeaponType::getWeaponClassFromID(gun->getWeaponType()->getWeaponID()), -1);
    // From beyond the electric shield: the car's plasma shell waits at the origin.
    RecordingShooter shooter;
    ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(20, 0, 0), Point3D(-1, 0, 0), &shooter);
    // The shot flies toward -x here, so a bounce shows as a positive x. That is why fire(), which
    // shoots from the origin along +x, is not used.
    for (int i = 0; i < 20 && bullet->getDirection().x < 0.0f; ++i) frame(20.0);
    EXPECT_GT(bullet->getDirection().x, 0.0f) << "sent back";
    const Heard credit = heard(*driver, "notifyShieldProtected");
    ASSERT_EQ(credit.times, 1);
    EXPECT_FLOAT_EQ(credit.last.a, 0.0f) << "the electric shield's kind";
    EXPECT_FLOAT_EQ(credit.last.b, gun->getWeaponType()->getBulletType().BulletDamageApplied);
    EXPECT_FLOAT_EQ(credit.last.c, 1.0f);
    // A record is queued for the car even though the share let through is zero, so the car still
    // learns of the hit.
    EXPECT_EQ(car->getNumPendingBulletRecords(), 1u) << "the share let through, (1 - 1) x damage, goes to the car";
    EXPECT_FLOAT_EQ(car->getHealth(), health);
    gun->clearBullets();
    car->setGamePlayer(nullptr);
}

TEST_F(ReflectionTest, AReturnedShooterBulletRemembersTheDriverAsItsRicochetPlayer) {
    GamePlayerDescription d;
    d.player_class = GamePlayerDescription::PC_DRIVER;
    // Differs from the shooter's 78, so the comparison below can tell whose id was remembered.
    d.player_id.guid_ = 77;
    ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(d));
    ref_ptr<KestruneCar> car = carWithRaisedShield(driver.get());
    ASSERT_TRUE(car);
    struct Row {
        GamePlayerDescription::PlayerClass shooterClass;
        // True for a shooter and false for a driver: the bullet comes back in both cases, but only
        // the shooter's class makes the player keep who returned it.
        bool remembered;
    };
    for (const Row& row :
         {Row{GamePlayerDescription::PC_SHOOTER, true}, Row{GamePlayerDescription::PC_DRIVER, false}}) {
        GamePlayerDescription s;
        s.player_class = row.shooterClass;
        s.player_id.guid_ = 78;
        ref_ptr<KestruneTurretGamePlayer> shooter(new KestruneTurretGamePlayer(s));
        ref_ptr<WeaponInstance> gun = weapon("ricochet gun " + std::to_string(row.shooterClass));
        ASSERT_TRUE(gun->getWeaponType()->getBulletType().allows_ricochet_);
        ref_ptr<Bullet> bullet = gun->emitBulletExternal(Point3D(20, 0, 0), Point3D(-1, 0, 0), shooter.get());
        for (int i = 0; i < 20 && bullet->getDirection().x < 0.0f; ++i) frame(20.0);
        EXPECT_GT(bullet->getDirection().x, 0.0f) << "sent back";
        EXPECT_EQ(shooter->hasRicochetPlayer(), row.remembered) << row.shooterClass;
        // The stored id has a meaning only when one was set, so it is not read for the other row.
        if (row.remembered) {
            EXPECT_EQ(shooter->getRicochetPlayer(), d.player_id);
        }
        gun->clearBullets();
    }
    // The car was handed a plain pointer to the driver, so the link is cut before the two are
    // released.
    car->setGamePlayer(nullptr);
}

}  // namespace
