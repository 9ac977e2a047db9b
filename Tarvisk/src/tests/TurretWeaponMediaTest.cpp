// The committed turret media: the three turret definitions (and the sniper's
// head) pair heads and guns that exist, every mesh a definition hangs a part or a laser on is a
// mesh of its model, the guns carry their magazine, laser and animations,
// their weapon node scenes hold two weapon nodes of a committed weapon file
// that fire from the mouths of the drawn barrels, and the rail's path file
// holds its spline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetInstance.h"
#include "Asset/ms3d/Max3DSFile.h"
#include "Asset/ms3d/Milkshape3DFile.h"
#include "Audio/AudioEngine.h"
#include "Audio/SoundTools.h"
#include "FileIO/IOEngine.h"
#include "Kernel/AABB.h"
#include "Kernel/ByteReader.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/Path3DManager.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"
#include "WeaponFixture.h"

namespace {
namespace fs = std::filesystem;
using weapon_test::WeaponFixture;

const fs::path kTurretWeaponMediaSource(TARVISK_SOURCE_DIR);
const fs::path kTurrets = kTurretWeaponMediaSource / "Tarvisk/media/assets/turrets";

std::string turretWeaponMediaBytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The mesh names of a committed model: the groups of a Milkshape file, the objects of a 3DS file.
std::vector<std::string> meshesOf(const std::string& model) {
    const std::string bytes = turretWeaponMediaBytesOf(kTurretWeaponMediaSource / "Tarvisk/media" / model);
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    std::vector<std::string> names;
    if (fs::path(model).extension() == ".3ds") {
        Max3DSFile file;
        EXPECT_TRUE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0, model)) << model;
        for (const Max3DSObject& o : file.objects()) names.push_back(o.name);
        return names;
    }
    Milkshape3DFile file;
    EXPECT_TRUE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0, model)) << model;
    for (const Milkshape3DFile::Group& g : file.groups()) names.emplace_back(g.name);
    return names;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string param(const AssetDefinitionFileTypeElement& type, const std::string& key) {
    for (const auto& [k, v] : type.getParams())
        if (k == key) return v;
    return {};
}

class TurretWeaponMediaTest : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        fs::create_directories(folder_.root() / "assets");
        fs::copy(kTurrets, folder_.root() / "assets/turrets", fs::copy_options::recursive);
        fs::copy(kTurretWeaponMediaSource / "Tarvisk/media/weapons", folder_.root() / "weapons");
    }
    ref_ptr<AssetDefinitionFile> definition(const std::string& base) {
        ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
        EXPECT_TRUE(d->readXMLFile(IO_MEDIA_PREFIX + "assets/turrets/" + base + ".xml")) << base;
        return d;
    }
    const AssetDefinitionFileTypeElement* type(const AssetDefinitionFile& d, const std::string& name) {
        for (const AssetDefinitionFileTypeElement& t : d.getTypes())
            if (t.getName() == name) return &t;
        return nullptr;
    }
};

TEST_F(TurretWeaponMediaTest, EachTurretPairsHeadsAndGunsThatHangOnMeshesOfTheirModels) {
    LogCapture log;
    for (const char* kind : {"static", "rail", "hover"}) {
        ref_ptr<AssetDefinitionFile> turret = definition(std::string(kind) + "_turret");
        const AssetDefinitionFileTypeElement* params = type(*turret, "Turret");
        ASSERT_NE(params, nullptr) << kind;
        EXPECT_EQ(param(*params, "turret_type"), kind);
        const std::vector<std::string> base = meshesOf(turret->getM3DElements().at(0).model_path_);
        ASSERT_EQ(turret->getAttachedAssets().size(), 2u);
        for (int n = 1; n <= 2; ++n) {
            const std::string head = param(*params, "head_" + std::to_string(n));
            const std::string gun = param(*params, "gun_" + std::to_string(n));
            const AssetDefinitionFileElementAttachedAsset& attached = turret->getAttachedAssets()[n - 1];
            EXPECT_EQ(attached.path_, "assets/turrets/" + head + ".xml");
            EXPECT_TRUE(has(base, attached.pivot_mesh_)) << attached.pivot_mesh_;
            ref_ptr<AssetDefinitionFile> headDefinition = definition(head);
            ASSERT_EQ(headDefinition->getAttachedAssets().size(), 1u);
            const AssetDefinitionFileElementAttachedAsset& gunEntry = headDefinition->getAttachedAssets()[0];
            EXPECT_EQ(gunEntry.path_, "assets/turrets/" + gun + ".xml");
            EXPECT_TRUE(has(meshesOf(headDefinition->getM3DElements().at(0).model_path_), gunEntry.pivot_mesh_));
        }
    }
    // The sniper's head, which no yard turret mounts yet, hangs its gun on a mesh of its model too.
    ref_ptr<AssetDefinitionFile> sniper = definition("turret_head_sniper");
    ASSERT_EQ(sniper->getAttachedAssets().size(), 1u);
    EXPECT_EQ(sniper->getAttachedAssets()[0].path_, "assets/turrets/turret_gun_sniper.xml");
    EXPECT_TRUE(has(meshesOf(sniper->getM3DElements().at(0).model_path_), sniper->getAttachedAssets()[0].pivot_mesh_));
    ref_ptr<AssetDefinitionFile> rail = definition("rail_turret");
    EXPECT_EQ(param(*type(*rail, "Turret"), "spline_name"), "rail_1");
    EXPECT_FALSE(log.has({"asset definition"}));
}

TEST_F(TurretWeaponMediaTest, TheGunsCarryTheirMagazineLaserViewAndAnimations) {
    const struct {
        const char* gun;
        int32_t magazine;
        std::vector<std::string> animations;
    } guns[] = {{"turret_gun_gatling", -1, {"prewind", "shooting"}},
                {"turret_gun_rocket", 3, {"prewind", "shooting", "reload"}},
                {"turret_gun_sniper", 5, {"shooting", "reload"}}};
    ref_ptr<WeaponConfigComponentListener> listener = WeaponConfigComponentListener::createInstance();
    // The particle engine brings the loader of the laser's end effect.
    auto particles = std::make_unique<ParticleSystemEngine>();
    particles->Init();
    for (const auto& g : guns) {
        ref_ptr<AssetDefinitionFile> gun = definition(g.gun);
        const AssetDefinitionFileTypeElement* config = type(*gun, "WeaponConfigComponent");
        ASSERT_NE(config, nullptr) << g.gun;
        EXPECT_TRUE(has(meshesOf(gun->getM3DElements().at(0).model_path_), param(*config, "laser_attach_mesh_name_")));
        // The shooter's view hangs on a mesh of the gun, so that it follows the gun's tilt.
        const AssetDefinitionFileTypeElement* view = type(*gun, "AttachedCamera");
        ASSERT_NE(view, nullptr) << g.gun;
        EXPECT_TRUE(has(meshesOf(gun->getM3DElements().at(0).model_path_), param(*view, "attach_mesh_name_")));
        EXPECT_TRUE(fs::exists(kTurretWeaponMediaSource / "Tarvisk/media" / param(*config, "laser_texture_")));
        ref_ptr<AssetInstance> instance(new AssetInstance(nullptr, matrix_t(), g.gun));
        ByteReader none;
        LogCapture log;
        ASSERT_TRUE(listener->onCreateComponent(instance.get(), config->getParams(), none, 0));
        // The instance has no model here, so only the missing attach mesh may be told.
        EXPECT_FALSE(log.has({"laser_scale_"})) << g.gun;
        EXPECT_FALSE(log.has({"leaves the media storage"})) << g.gun;
        const WeaponConfigComponent& made = *listener->getComponents().back();
        EXPECT_EQ(made.getNumberOfShotsBeforeReload(), g.magazine);
        EXPECT_TRUE(made.hasLaser());
        EXPECT_TRUE(made.getEndParticle()) << "without its end effect the sight could never be shown";
        ASSERT_EQ(made.getAttachedEventNodeAmmoTypes().size(), 1u);
        // The ammunition path is the path of the gun's event node element.
        ASSERT_EQ(gun->getEventNodeElements().size(), 1u);
        EXPECT_EQ(made.getAttachedEventNodeAmmoTypes()[0], gun->getEventNodeElements()[0].path_);
        std::vector<std::string> identifiers;
        for (const AssetDefinitionFileTypeElement& t : gun->getTypes())
            if (t.getName() == "AssetAnimController") identifiers.push_back(param(t, "identifier_"));
        EXPECT_EQ(identifiers, g.animations) << g.gun;
    }
    listener->onReleaseComponentsFromLevel();
    particles.reset();
}

TEST_F(TurretWeaponMediaTest, TheWeaponNodeScenesHoldATriggerAndTwoNodesOfACommittedWeapon) {
    ref_ptr<EventModule> module(new EventModule());
    module->Init("");
    auto* prototype = new FxEvent();
    if (!module->registerNodeType(prototype)) delete prototype;
    const std::map<std::string, std::string> scenes = {{"gatling_pair.tscene", "weapons/gatling.settings"},
                                                       {"rocket_pair.tscene", "weapons/homing_rocket.settings"},
                                                       {"sniper_pair.tscene", "weapons/sniper.settings"}};
    for (const auto& [file, weapon] : scenes) {
        const std::string bytes = turretWeaponMediaBytesOf(kTurrets / file);
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EventNodeScene scene;
        ASSERT_TRUE(scene.deserialize(reader)) << file;
        ASSERT_EQ(scene.getNodesAll().size(), 3u) << file;
        int weapons = 0;
        for (AbstractEventNode* node : scene.getNodesAll()) {
            if (node->getTypeName() == "TriggerOrientedPoint") {
                EXPECT_EQ(node->getOutputConnections().size(), 2u) << file;
                continue;
            }
            auto* fx = dynamic_cast<FxEvent*>(node);
            ASSERT_NE(fx, nullptr) << file;
            EXPECT_EQ(fx->getWeaponFile(), weapon);
            ++weapons;
        }
        EXPECT_EQ(weapons, 2) << file;
        EXPECT_NE(manager_->loadWeaponType(weapon), nullptr) << weapon;
    }
}

// Each gun fires from the mouths of its barrels: every weapon node of its scene stands where the gun holds a mesh
// of the node's name (as the asset poses a scene's nodes), and that is the centre of a barrel's mouth as drawn,
// within 5 cm, aiming along the barrels within a degree. The weapon there flashes and starts its trail at the
// muzzle, and its bullet a bullet's length and the 2 m gap further along the barrel, off its line by no more
// than the weapon's scattering allows.
TEST_F(TurretWeaponMediaTest, EachGunFiresFromTheMouthsOfItsBarrels) {
    constexpr float kMuzzleTolerance = 0.05f;  // metres between the weapon's place and the drawn mouth
    constexpr float kBarrelCatch = 0.075f;     // a barrel's mouth: its rim lies this close to its centre, others not
    ref_ptr<EventModule> module(new EventModule());
    module->Init("");
    auto* prototype = new FxEvent();
    if (!module->registerNodeType(prototype)) delete prototype;
    const struct {
        const char* gun;
        const char* body;
    } guns[] = {{"turret_gun_gatling", "barrels"}, {"turret_gun_rocket", "pods"}, {"turret_gun_sniper", "barrel"}};
    for (const auto& g : guns) {
        SCOPED_TRACE(g.gun);
        ref_ptr<AssetDefinitionFile> definition = this->definition(g.gun);
        ASSERT_EQ(definition->getEventNodeElements().size(), 1u);
        const AssetDefinitionFileElementEventNodes& element = definition->getEventNodeElements()[0];
        const std::string model = definition->getM3DElements().at(0).model_path_;
        const std::string bytes = turretWeaponMediaBytesOf(kTurretWeaponMediaSource / "Tarvisk/media" / model);
        Max3DSFile file;
        ASSERT_TRUE(file.parse(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                               1.0f, 0, model));
        const auto meshIndex = [&file](const std::string& name) {
            for (int i = 0; i < file.getNumMeshes(); ++i)
                if (file.getMeshDesc(i).name == name) return i;
            return -1;
        };
        // The drawn barrels in the gun's frame, and along which of its axes they run: their longest extent.
        const int body = meshIndex(g.body);
        ASSERT_GE(body, 0);
        const matrix_t bodyPose = file.getMeshDesc(body).pose;
        std::vector<Point3D> drawn;
        for (const Point3D& v : file.objects()[static_cast<size_t>(body)].vertices)
            drawn.push_back(bodyPose * Point3D(v.y, v.z, v.x));
        AABB bounds;
        for (const Point3D& v : drawn) bounds.ExpandBy(v);
        const Point3D size = bounds.GetMax() - bounds.GetMin();
        const int along = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);

        const std::string sceneBytes =
            turretWeaponMediaBytesOf(kTurretWeaponMediaSource / "Tarvisk/media" / element.path_);
        ByteReader reader(sceneBytes.data(), static_cast<uint32_t>(sceneBytes.size()), false);
        EventNodeScene scene;
        ASSERT_TRUE(scene.deserialize(reader));
        // Prepared as the gun's asset prepares them: each weapon node takes its weapon from the manager.
        for (AbstractEventNode* node : scene.getNodesAll()) node->scenePrep();
        int weapons = 0;
        for (AbstractEventNode* node : scene.getNodesAll()) {
            auto* fx = dynamic_cast<FxEvent*>(node);
            if (!fx) continue;
            SCOPED_TRACE(node->getName());
            ++weapons;
            const int muzzle = meshIndex(node->getName());
            ASSERT_GE(muzzle, 0) << "without a mesh of its name the node stands at the gun's pivot";
            matrix_t pose;
            MatrixMultiply(pose, file.getMeshDesc(muzzle).pose,
                           AssetInstance::eventNodeAxisMatrix(element.orientation_axis_));
            fx->setMatrix(pose);
            const ref_ptr<WeaponInstance> gun = fx->getWeaponInstance();
            ASSERT_TRUE(gun);
            const Point3D at = gun->getPosition(), aim = gun->getDirection().getNormalized();
            // Along the barrels, out of their front.
            EXPECT_GT(aim[along], std::cos(1.0f * 3.14159265f / 180.0f));
            EXPECT_NEAR(at[along], bounds.GetMax()[along], kMuzzleTolerance);
            // The mouth: the drawn points of the front end that lie about the weapon's place.
            Point3D centre(0, 0, 0);
            int rim = 0;
            for (const Point3D& v : drawn) {
                if (v[along] < bounds.GetMax()[along] - 0.001f || (v - at).mag() > kBarrelCatch) continue;
                centre = centre + v;
                ++rim;
            }
            ASSERT_GE(rim, 6) << "no barrel's mouth about the weapon";
            centre = centre * (1.0f / static_cast<float>(rim));
            EXPECT_LT((centre - at).mag(), kMuzzleTolerance) << "the mouth's centre is off the weapon";
            // A shot: its bullet starts down the barrel from the muzzle.
            EXPECT_TRUE(gun->firePullTrigger());
            ASSERT_FALSE(gun->getBullets().empty());
            const Point3D start = gun->getBullets().back()->getPosition();
            const WeaponType& type = *manager_->loadWeaponType(fx->getWeaponFile());
            const float gap = type.bullet_.BulletSizeZ + 2.0f;
            const float spread = gap * type.scattering_ * std::sqrt(3.0f) + 0.001f;
            const Point3D ahead = start - at;
            const float down = ahead.dot(aim);
            EXPECT_NEAR(down, gap, spread);
            EXPECT_LT((ahead - aim * down).mag(), spread);
            gun->fireReleaseTrigger();
            gun->clearBullets();
        }
        EXPECT_EQ(weapons, 2);
    }
}

// With the game's sound projects loaded, every sound the turrets ask for resolves, and the hover loop has the
// parameters the turret drives and ends it by.
TEST_F(TurretWeaponMediaTest, EveryTurretSoundResolvesInTheTurretProject) {
    const fs::path shipped = kTurretWeaponMediaSource / "Tarvisk/media/sound";
    ASSERT_TRUE(fs::exists(shipped / "pc_fsb/zod.soundbank")) << "the sound bank is made by the SoundMedia target";
    fs::copy(shipped, folder_.root() / "sound", fs::copy_options::recursive);
    ASSERT_NE(engine_->getAudioEngine(), nullptr);
    ASSERT_TRUE(engine_->getAudioEngine()->init());
    sound::SoundTools& tools = sound::SoundTools::instance();
    tools.getTempVector().clear();
    const struct {
        const char* group;
        const char* event;
    } sounds[] = {{"turret/turret", "hover"},
                  {"turret/turret", "hover_start"},
                  {"turret/turret", "turret_replaced"},
                  {"turret/turret/start_up", "startup_rail_turret"},
                  {"turret/turret/start_up", "start_up_static_turret"},
                  {"turret/turret/start_up", "startup_hover_turret"},
                  {"turret/turret", "imp_bullet"},
                  {"turret/turret", "imp_bullet_ai"}};
    for (const auto& s : sounds) {
        sound::FMOD_EventDefinition definition;
        tools.getFMODEventDefinition(definition, s.group, s.event, true, "test", "default", 0);
        EXPECT_NE(definition.event_, nullptr) << s.group << "/" << s.event;
        if (std::string(s.event) == "hover") {
            for (const char* parameter : {"rpm", "load", "cycle"})
                EXPECT_EQ(definition.parameter_indices_.count(parameter), 1u) << parameter;
        }
    }
    EXPECT_TRUE(tools.getTempVector().empty()) << "no sound group or event was missing";
}

TEST_F(TurretWeaponMediaTest, TheRailFileHoldsItsSpline) {
    ref_ptr<Path3DManager> paths(new Path3DManager());
    ASSERT_TRUE(paths->loadPath3DFile(IO_MEDIA_PREFIX + "assets/turrets/rail_turret.pth"));
    EXPECT_EQ(paths->getPathNames(), std::vector<std::string>{"rail_1"});
    const ref_ptr<Path> rail = paths->getPath("rail_1");
    ASSERT_EQ(rail->getNumControlPoints(), 9);
    EXPECT_FLOAT_EQ(rail->getControlPoint(8).z, 40.0f);
    EXPECT_EQ(rail->getStringId(0), "way_0");
}

}  // namespace
