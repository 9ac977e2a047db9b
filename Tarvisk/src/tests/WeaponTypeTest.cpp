// Weapon identifiers, weapon files and their bullet keys: defaults, lists,
// refused values and a write-read of every key.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "FileIO/ResourceEngine.h"
#include "FileIO/ResourceLoader.h"
#include "FileIO/Settings.h"
#include "TestSupport/LogCapture.h"
#include "WeaponFixture.h"

namespace {
using weapon_test::WeaponFixture;

TEST(WeaponIdTest, TheTablesGroupIdentifiersIntoTypesAndClasses) {
    struct Row {
        int id, cls;
        unsigned ammo, unlockable;
        int next, previous, nextInClass, previousInClass;
    };
    const Row rows[] = {{-1, -1, 11, 40, 0, 0, 0, 0},  {0, 0, 8, 0, 3, 6, 1, 2},       {2, 2, 3, 2, 3, 6, 0, 1},
                        {4, 1, 4, 21, 9, 0, 5, 3},     {5, 2, 5, 22, 9, 0, 3, 4},      {7, 1, 0, 11, 0, 9, 8, 6},
                        {9, -1, 11, 40, 6, 3, -1, -1}, {42, -1, 11, 40, 0, 0, -1, -1}, {-7, -1, 11, 40, 0, 0, -1, -1}};
    for (const Row& r : rows) {
        const WeaponID id = static_cast<WeaponID>(r.id);
        EXPECT_EQ(WeaponType::getWeaponClassFromID(id), r.cls) << r.id;
        EXPECT_EQ(WeaponType::getAmmoIdForWeaponId(id), r.ammo) << r.id;
        EXPECT_EQ(WeaponType::getUnlockableWeaponTypeForWeaponId(id), r.unlockable) << r.id;
        EXPECT_EQ(WeaponType::getNextWeaponType(id), r.next) << r.id;
        EXPECT_EQ(WeaponType::getPreviousWeaponType(id), r.previous) << r.id;
        EXPECT_EQ(WeaponType::getNextWeaponIdInWeaponClass(id), r.nextInClass) << r.id;
        EXPECT_EQ(WeaponType::getPreviousWeaponIdInWeaponClass(id), r.previousInClass) << r.id;
    }
    EXPECT_EQ(WeaponType::getWeaponIdForWeaponTypeAndClass(wID_ROCKET_LAUNCHER_T2, 0), wID_ROCKET_LAUNCHER_T1);
    EXPECT_EQ(WeaponType::getWeaponIdForWeaponTypeAndClass(wID_INVALID, 2), wID_GATLING_T3);
    EXPECT_EQ(WeaponType::getWeaponIdForWeaponTypeAndClass(wID_GATLING_T1, 5), wID_GATLING_T3) << "after 11 steps";
    EXPECT_EQ(WeaponType::getWeaponIDFromUnlockableWeaponType(21), wID_ROCKET_LAUNCHER_T2);
    EXPECT_EQ(WeaponType::getWeaponIDFromUnlockableWeaponType(40), wID_INVALID);
    EXPECT_TRUE(WeaponType::areWeaponIDsFromSameWeaponType(wID_SNIPER_T1, wID_SNIPER_T3));
    EXPECT_FALSE(WeaponType::areWeaponIDsFromSameWeaponType(wID_GATLING_T3, wID_ROCKET_LAUNCHER_T1));
    EXPECT_FALSE(WeaponType::areWeaponIDsFromSameWeaponType(wID_INVALID, static_cast<WeaponID>(9)));
}

TEST_F(WeaponFixture, NamesMapBothWaysAndUnknownIdsAreInvalid) {
    const WeaponType& type = *weapon()->getWeaponType();
    EXPECT_EQ(type.getWeaponIDFromName("wID_SNIPER_T2"), wID_SNIPER_T2);
    EXPECT_EQ(type.getWeaponIDFromName("wID_INVALID"), wID_INVALID);
    EXPECT_EQ(type.getWeaponIDFromName("gatling"), wID_INVALID);
    EXPECT_EQ(type.getWeaponNameFromID(wID_GATLING_T1), "wID_GATLING_T1");
    EXPECT_EQ(type.getWeaponNameFromID(static_cast<WeaponID>(9)), "wID_INVALID");
}

TEST_F(WeaponFixture, AFileOfOnlyANameGivesEveryDefault) {
    writeMedia("weapons/plain.settings", "Name = \"plain\"\n");
    WeaponType* type = manager_->loadWeaponType("media:/weapons/plain.settings");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->name_, "plain");
    EXPECT_EQ(type->weapon_id_, wID_INVALID);
    EXPECT_FLOAT_EQ(type->fire_interval_, 0.1f);
    EXPECT_TRUE(type->is_automatic_);
    EXPECT_EQ(type->airstrike_matrix_depth_, 3);
    EXPECT_DOUBLE_EQ(type->sound_bullet_hit_loop_reset_time_, 100.0);
    EXPECT_EQ(type->sound_group_name_out_of_ammunition_, "NONE") << "an empty group takes the sound path";
    EXPECT_EQ(type->sound_fire_.group_, nullptr);
    const BulletType& bullet = type->bullet_;
    EXPECT_FLOAT_EQ(bullet.BulletVelocity, 100.0f);
    EXPECT_FLOAT_EQ(bullet.BulletLifetime, 10.0f);
    EXPECT_FLOAT_EQ(bullet.BulletDamageApplied, 10.0f);
    EXPECT_FLOAT_EQ(bullet.hom_damp_f_, 3.33f);
    EXPECT_EQ(bullet.BulletModelFilePath, "NONE");
    EXPECT_FALSE(bullet.model_);
    EXPECT_FALSE(bullet.on_die_effect_);
    EXPECT_TRUE(bullet.on_die_config_.empty());
    EXPECT_TRUE(bullet.impact_decal_config_.empty());
    EXPECT_EQ(manager_->loadWeaponType("weapons/plain.settings"), type) << "one type per file, cached";
}

// An empty or garbled weapon file still gives a weapon of every default, named "UNKNOWN WEAPON": the log says so.
TEST_F(WeaponFixture, AnEmptyOrGarbledFileSaysInTheLogThatItIsTheUnknownWeapon) {
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/data/garbage.settings", std::ios::binary);
    ASSERT_TRUE(in);
    writeMedia("weapons/garbage.settings", std::string(std::istreambuf_iterator<char>(in), {}));
    writeMedia("weapons/empty.settings", "");
    for (const char* file : {"weapons/garbage.settings", "weapons/empty.settings"}) {
        LogCapture log;
        WeaponType* type = manager_->loadWeaponType(std::string("media:/") + file);
        ASSERT_NE(type, nullptr) << file;
        EXPECT_EQ(type->name_, "UNKNOWN WEAPON") << file;
        EXPECT_TRUE(log.has({file, "names no weapon", "UNKNOWN WEAPON"})) << file;
    }
}

TEST_F(WeaponFixture, ListsReadUpToTheFirstMissingIndexWithEntryDefaults) {
    writeMedia("weapons/decals.settings",
               "Name = \"decals\"\nBulletParticleEnabled = true\nBulletParticleEffect = 7\n"
               "BulletParticleImageFrame = 3\n"
               "ImpactDecalConfig[0]\n{\nImpactDecalRadius = 0.5\n}\n"
               "ImpactDecalConfig[1]\n{\nImpactDecalPhysicMaterial = \"metal\"\n}\n"
               "ImpactDecalConfig[3]\n{\nImpactDecalRadius = 9\n}\n"
               "BulletOnDieConfig[0]\n{\nBulletOnDieParticleEffect = \"NONE\"\n}\n");
    WeaponType* type = manager_->loadWeaponType("weapons/decals.settings");
    ASSERT_NE(type, nullptr);
    const BulletType& bullet = type->bullet_;
    ASSERT_EQ(bullet.impact_decal_config_.size(), 2u) << "index 3 is never reached";
    EXPECT_FLOAT_EQ(bullet.impact_decal_config_[0].radius_, 0.5f);
    EXPECT_FLOAT_EQ(bullet.impact_decal_config_[1].radius_, 0.1f);
    EXPECT_FLOAT_EQ(bullet.impact_decal_config_[1].lifetime_, 10000.0f);
    EXPECT_EQ(bullet.impact_decal_config_[1].terrain_material_, -1);
    ASSERT_EQ(bullet.on_die_config_.size(), 1u);
    EXPECT_EQ(bullet.on_die_config_[0].terrain_material_, -1);
    EXPECT_FALSE(bullet.on_die_config_[0].effect_type_) << "\"NONE\" loads nothing either way";
    EXPECT_EQ(type->bullet_particle_params_.image_frame, 0) << "effects 7 and 9 use one image";
}

TEST_F(WeaponFixture, RefusedValuesAreLoggedAndKeepTheirDefaults) {
    writeMedia("weapons/bad.settings",
               "Name = \"bad\"\nFireInterval(seconds) = -1\nBulletVelocity = -5\nBulletLifetime = \"long\"\n"
               "BulletDamageFieldRadius = \"wide\"\nAirstrikeMatrixDepth = 17\nAirstrikeMatrixWidth = 4\n"
               "BulletModelFilePath = \"../../etc/passwd\"\nBulletDamageApplied = 30\n");
    LogCapture log;
    WeaponType* type = manager_->loadWeaponType("weapons/bad.settings");
    ASSERT_NE(type, nullptr);
    for (const char* key : {"FireInterval(seconds)", "BulletVelocity", "BulletLifetime", "BulletDamageFieldRadius",
                            "BulletModelFilePath"})
        EXPECT_TRUE(log.has({"bad.settings", key, "the default is kept"})) << key;
    EXPECT_TRUE(log.has({"bad.settings", "air-strike grid"}));
    EXPECT_FLOAT_EQ(type->fire_interval_, 0.1f);
    EXPECT_FLOAT_EQ(type->bullet_.BulletVelocity, 100.0f);
    EXPECT_FLOAT_EQ(type->bullet_.BulletLifetime, 10.0f);
    EXPECT_FLOAT_EQ(type->bullet_.BulletDamageFieldRadius, 0.0f);
    EXPECT_EQ(type->airstrike_matrix_depth_, 3);
    EXPECT_EQ(type->airstrike_matrix_width_, 2);
    EXPECT_EQ(type->bullet_.BulletModelFilePath, "NONE");
    EXPECT_FLOAT_EQ(type->bullet_.BulletDamageApplied, 30.0f) << "the good keys of the file are taken";
    EXPECT_EQ(manager_->loadWeaponType("../outside.settings"), nullptr);

    // Values that are not finite, as a binary settings block may hold them.
    Settings infinite;
    infinite.set("BulletLifetime", std::numeric_limits<float>::quiet_NaN());
    infinite.set("Scattering", std::numeric_limits<float>::infinity());
    type->ReadSettings(infinite);
    EXPECT_TRUE(log.has({"BulletLifetime", "is not a finite number"}));
    EXPECT_TRUE(log.has({"Scattering", "is not a finite number"}));
    EXPECT_FLOAT_EQ(type->bullet_.BulletLifetime, 10.0f);
    EXPECT_FLOAT_EQ(type->scattering_, 0.0f);
}

TEST_F(WeaponFixture, EveryKeyWrittenReadsBackTheSame) {
    ref_ptr<WeaponType> source = weapon("everything")->getWeaponType();
    source->fire_interval_ = 0.25f;
    source->is_instant_hit_ = true;
    source->airstrike_matrix_depth_ = 5;
    source->sound_path_ = "weapons/gatling";
    source->sound_group_name_out_of_ammunition_ = "weapons/ammo";
    source->sound_bullet_hit_loop_reset_time_ = 250.0;
    source->weapon_id_ = wID_SNIPER_T2;
    source->muzzle_flash_params_.smoke_colour2[3] = 0.5f;
    source->bullet_trail_params_.colour3[1] = 0.75f;
    source->bullet_trail_params_.texture_frame = 3;
    source->bullet_particle_params_.width = 0.7f;
    BulletType& bullet = source->bullet_;
    bullet.BulletVelocity = 321.0f;
    bullet.hom_damp_t_ = 0.5f;
    bullet.BulletGuidanceType = 2;
    bullet.BulletUseGravity = true;
    bullet.on_die_config_.resize(2);
    bullet.on_die_config_[1].terrain_material_ = 4;
    bullet.on_die_config_[1].physic_material_ = "metal";
    bullet.impact_decal_config_.resize(1);
    bullet.impact_decal_config_[0].radius_ = 2.5f;
    bullet.impact_decal_config_[0].diffuse_texture_ = "weapons/decal.dds";
    writeMedia("weapons/readme.txt", "weapon files");
    ASSERT_TRUE(manager_->saveWeaponType(source.get(), "media:/weapons/everything.settings"));
    WeaponType* back = manager_->loadWeaponType("weapons/everything.settings");
    ASSERT_NE(back, nullptr);
    Settings a, b;
    source->WriteSettings(a);
    back->WriteSettings(b);
    std::string textA, textB;
    ASSERT_TRUE(a.saveToString(textA, 0));
    ASSERT_TRUE(b.saveToString(textB, 0));
    EXPECT_EQ(textA, textB);
    EXPECT_EQ(back->weapon_id_, wID_SNIPER_T2);
    EXPECT_EQ(back->bullet_.on_die_config_[1].physic_material_, "metal");
    EXPECT_FLOAT_EQ(back->bullet_.impact_decal_config_[0].radius_, 2.5f);
    EXPECT_FALSE(manager_->saveWeaponType(source.get(), "/tmp/outside.settings"));
    EXPECT_FALSE(manager_->saveWeaponType(source.get(), "media:/../outside.settings"));
}

TEST_F(WeaponFixture, ReadingTheSameSettingsTwiceKeepsOneCopyOfEachList) {
    writeMedia("weapons/twice.settings",
               "Name = \"twice\"\nBulletOnDieConfig[0]\n{\nBulletOnDieTerrainMaterial = 2\n}\n");
    WeaponType* type = manager_->loadWeaponType("weapons/twice.settings");
    ASSERT_NE(type, nullptr);
    Settings settings;
    type->WriteSettings(settings);
    type->ReadSettings(settings);
    EXPECT_EQ(type->bullet_.on_die_config_.size(), 1u);
}

}  // namespace

namespace {

// Records every name the resource engine asks it for, and loads nothing.
class RecordingLoader : public ResourceLoader {
public:
    int getPriority() const override { return 1000; }
    bool isExtensionSupported(const std::string&) const override { return true; }
    Resource* load(const std::string& name, const ResourceLoaderParams*) override {
        names.push_back(name);
        return nullptr;
    }
    std::vector<std::string> names;
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(WeaponFixture, AnOnDieEntryNamedNoneTriesBelowTheMediaRootAndThenAsWrittenButNeverOutside) {
    auto* loader = new RecordingLoader();
    ref_ptr<ResourceLoader> held(loader);
    ASSERT_TRUE(engine_->getResourceEngine()->addLoader(loader));
    writeMedia("weapons/none.settings",
               "Name = \"none\"\nBulletOnDieConfig[0]\n{\nBulletOnDieParticleEffect = \"NONE\"\n}\n"
               "BulletOnDieConfig[1]\n{\nBulletOnDieParticleEffect = \"../../outside.pfx\"\n}\n");
    ASSERT_NE(manager_->loadWeaponType("weapons/none.settings"), nullptr);
    int none = 0, outside = 0;
    for (const std::string& name : loader->names) {
        const std::string n = lower(name);
        if (n.find("none") != std::string::npos && n.find("none.settings") == std::string::npos) ++none;
        if (n.find("outside") != std::string::npos) ++outside;
    }
    EXPECT_EQ(none, 2) << "\"media:/NONE\", then \"NONE\"";
    EXPECT_EQ(outside, 0) << "a name leaving the media storage is never loaded";
}

}  // namespace
