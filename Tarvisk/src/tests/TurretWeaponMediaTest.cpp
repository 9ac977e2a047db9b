// The committed turret media: the three turret definitions pair heads and
// guns that exist, every mesh a definition hangs a part or a laser on is a
// mesh of its model, the guns carry their magazine, laser and animations,
// their weapon node scenes hold two weapon nodes of a committed weapon file,
// and the rail's path file holds its spline.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/Path3DManager.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "WeaponFixture.h"

namespace {
namespace fs = std::filesystem;
using weapon_test::WeaponFixture;

const fs::path kSource(TARVISK_SOURCE_DIR);
const fs::path kTurrets = kSource / "Tarvisk/media/assets/turrets";

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The mesh names of a committed model: the groups of a Milkshape file, the objects of a 3DS file.
std::vector<std::string> meshesOf(const std::string& model) {
    const std::string bytes = bytesOf(kSource / "Tarvisk/media" / model);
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
        fs::copy(kSource / "Tarvisk/media/weapons", folder_.root() / "weapons");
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
                {"turret_gun_rocket", 3, {"prewind", "shooting", "reload"}}};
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
        EXPECT_TRUE(fs::exists(kSource / "Tarvisk/media" / param(*config, "laser_texture_")));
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
                                                       {"rocket_pair.tscene", "weapons/homing_rocket.settings"}};
    for (const auto& [file, weapon] : scenes) {
        const std::string bytes = bytesOf(kTurrets / file);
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

// With the game's sound projects loaded, every sound the turrets ask for resolves, and the hover loop has the
// parameters the turret drives and ends it by.
TEST_F(TurretWeaponMediaTest, EveryTurretSoundResolvesInTheTurretProject) {
    const fs::path shipped = kSource / "Tarvisk/media/sound";
    ASSERT_TRUE(fs::exists(shipped / "pc_fsb/zod.soundbank")) << "the sound bank is made by the SoundMedia target";
    fs::copy(shipped, folder_.root() / "sound", fs::copy_options::recursive);
    ASSERT_NE(engine_->getAudioEngine(), nullptr);
    ASSERT_TRUE(engine_->getAudioEngine()->init());
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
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
