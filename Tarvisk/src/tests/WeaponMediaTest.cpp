// The committed weapon media: every weapon file loads without a logged error
// into the weapon it describes, and the event node file holds its three nodes.
#include <fmod_event.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Audio/AudioEngine.h"
#include "Audio/SoundTools.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Scene/EventModule.h"
#include "EngineCore/GameEngine.h"
#include "Scene/EventNodeScene.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "WeaponFixture.h"

namespace {
using weapon_test::WeaponFixture;

// The source folder is set at compile time, so the media are found whatever directory the tests
// are started from.
const std::filesystem::path kCommitted = std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media/weapons";
const std::filesystem::path kCommittedParticles =
    std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media/particle_config";
const std::filesystem::path kShippedSound = std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media/sound";

TEST_F(WeaponFixture, EveryCommittedWeaponFileLoadsAsTheWeaponItNames) {
    std::filesystem::create_directories(folder_.root() / "weapons");
    // The manager finds weapon files by paths relative to the media folder that SetUp registered,
    // so the committed files are copied there under the same relative name.
    for (const auto& file : std::filesystem::directory_iterator(kCommitted))
        std::filesystem::copy_file(file.path(), folder_.root() / "weapons" / file.path().filename());
    struct Case {
        const char* file;
        const char* name;
        WeaponID id;
        float damage;
    };
    // Healing is expressed as negative damage, and that file carries no valid weapon id.
    const Case cases[] = {{"gatling", "gatling", wID_GATLING_T1, 6.0f},
                          {"homing_rocket", "homing rocket", wID_ROCKET_LAUNCHER_T1, 35.0f},
                          {"sniper", "sniper", wID_SNIPER_T1, 40.0f},
                          {"airstrike", "air strike", wID_ROCKET_LAUNCHER_T3, 20.0f},
                          {"healing", "healing", wID_INVALID, -8.0f}};
    // The capture starts before the first load, so that a complaint about any of the five files is
    // seen by the check after the loop.
    LogCapture log;
    for (const Case& c : cases) {
        WeaponType* type = manager_->loadWeaponType(std::string("weapons/") + c.file + ".settings");
        ASSERT_NE(type, nullptr) << c.file;
        EXPECT_EQ(type->name_, c.name);
        EXPECT_EQ(type->weapon_id_, c.id);
        EXPECT_FLOAT_EQ(type->bullet_.BulletDamageApplied, c.damage);
    }
    EXPECT_FALSE(log.has({"weapon file"})) << "no key of the committed files is refused";
    const WeaponType* rocket = manager_->loadWeaponType("weapons/homing_rocket.settings");
    EXPECT_EQ(rocket->bullet_.BulletGuidanceType, 2);
    // The outer radius has to be the larger one, or there would be no ring left in which the
    // weaker outer damage applies.
    EXPECT_GT(rocket->bullet_.BulletSparseDamageFieldRadius, rocket->bullet_.BulletDamageFieldRadius);
    EXPECT_TRUE(manager_->loadWeaponType("weapons/airstrike.settings")->airstrike_enable_);
    EXPECT_TRUE(manager_->loadWeaponType("weapons/healing.settings")->bullet_.IsIncreasingHealth);
}

// A gatling round and a rocket each end in the impact dust their files name: the effect is loaded with the type and
// started, on its own, where the round strikes a wall.
TEST_F(WeaponFixture, TheGatlingsAndTheRocketsRoundsEndInTheImpactDust) {
    // Copying a directory also creates the target, so no folder has to be made first, unlike for
    // the single effect file below.
    std::filesystem::copy(kCommitted, folder_.root() / "weapons");
    std::filesystem::create_directories(folder_.root() / "particle_config");
    std::filesystem::copy_file(kCommittedParticles / "impact_dust.pfx",
                               folder_.root() / "particle_config" / "impact_dust.pfx");
    // The particle engine has to be up before the first weapon is created, since the type loads
    // its impact effect at that point.
    ParticleSystemEngine* particles = ParticleSystemEngine::ensureParticleEngine();
    ASSERT_NE(particles, nullptr);
    // The wall is half a unit thick to each side of x = 20, which puts its face at 19.5. It
    // reaches 5 units up, down and sideways, so a scattered round still strikes it.
    body(physx::PxBoxGeometry(0.5f, 5.0f, 5.0f), Point3D(20.0f, 10.0f, 0.0f), false);
    for (const char* file : {"weapons/gatling.settings", "weapons/homing_rocket.settings"}) {
        SCOPED_TRACE(file);
        ref_ptr<WeaponInstance> gun = manager_->createWeapon(file);
        ASSERT_TRUE(gun);
        const BulletType& bullet = gun->getWeaponType()->bullet_;
        EXPECT_EQ(bullet.BulletOnDieParticleEffect, "particle_config/impact_dust.pfx");
        ASSERT_TRUE(bullet.on_die_effect_);
        EXPECT_EQ(bullet.on_die_effect_->getParticleSystemTypes().size(), 1u);
        // The loader's count is taken anew for each weapon, because the dust of the first round
        // may still be registered when the second is fired.
        const size_t before = particles->getParticleLoader()->getRegisteredEffectCount();
        gun->setOrientation(Point3D(0.0f, 10.0f, 0.0f), Point3D(1.0f, 0.0f, 0.0f));
        ASSERT_TRUE(gun->firePullTrigger());
        // The trigger is let go before any frame runs, so the weapon fires one round only. A
        // second round would add its own dust and break the count of one new effect.
        gun->fireReleaseTrigger();
        for (int i = 0; i < 100 && !gun->getBullets().empty(); ++i) frame(16.0);
        ASSERT_TRUE(gun->getBullets().empty()) << "the round strikes the wall";
        const auto& effects = particles->getParticleLoader()->getRegisteredEffects();
        ASSERT_EQ(effects.size(), before + 1);
        // New effects are added at the end of the list, so the last one is the dust of this round.
        // The type check below confirms it.
        const ref_ptr<ParticleEffectInstance>& dust = effects.back();
        EXPECT_EQ(dust->getType().get(), bullet.on_die_effect_.get());
        EXPECT_NEAR(dust->getGlobalPose().getTrans().x, 19.5f, 0.6f) << "at the wall's face";
        // The gatling scatters its rounds a little.
        EXPECT_NEAR(dust->getGlobalPose().getTrans().y, 10.0f, 0.5f);
        EXPECT_FALSE(dust->getLoop());
    }
}

// The committed weapon files and the game's sound project in the test's media, the sound engine up.
void withShippedSound(const std::filesystem::path& media, GameEngine* engine) {
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore wrap
    // the call in ASSERT_NO_FATAL_FAILURE, or they would go on without sound.
    ASSERT_TRUE(std::filesystem::exists(kShippedSound / "pc_fsb/zod.soundbank"))
        << "the sound bank is made by the SoundMedia target";
    std::filesystem::copy(kCommitted, media / "weapons");
    // The sound project has subfolders such as the one with the bank, so it is copied recursively;
    // the weapon files lie flat.
    std::filesystem::copy(kShippedSound, media / "sound", std::filesystem::copy_options::recursive);
    ASSERT_NE(engine->getAudioEngine(), nullptr);
    ASSERT_TRUE(engine->getAudioEngine()->init());
}

// With the game's sound project loaded, every sound event a weapon file names
// resolves to an event of its group: no weapon is silent.
TEST_F(WeaponFixture, EverySoundEventOfTheCommittedWeaponFilesResolves) {
    ASSERT_NO_FATAL_FAILURE(withShippedSound(folder_.root(), engine_));
    sound::SoundTools& tools = sound::SoundTools::instance();
    // The tools are one shared instance, so names left by earlier use are dropped first. Otherwise
    // the final check could fail for something this test did not load.
    tools.getTempVector().clear();
    int resolved = 0;
    for (const char* file : {"gatling", "homing_rocket", "sniper", "airstrike"}) {
        WeaponType* type = manager_->loadWeaponType(std::string("weapons/") + file + ".settings");
        ASSERT_NE(type, nullptr) << file;
        // The pairs hold references into the type, so nothing is copied and the table is valid
        // only as long as the type is.
        const std::pair<const std::string&, const sound::FMOD_EventDefinition&> events[] = {
            {type->sound_bullet_fire_, type->sound_fire_},
            {type->sound_bullet_fire_ai_, type->sound_fire_ai_},
            {type->sound_bullet_hit_, type->sound_hit_},
            {type->sound_bullet_hit_loop_, type->sound_hit_loop_},
            {type->sound_bullet_hit_loop_ai_, type->sound_hit_loop_ai_},
            {type->sound_bullet_fly_, type->sound_fly_},
            {type->sound_weapon_reload_, type->sound_reload_},
            {type->sound_weapon_reload_ai_, type->sound_reload_ai_},
        };
        for (const auto& [name, definition] : events) {
            // An empty name or NONE means that the weapon has no such sound, which is no error.
            // Since a name lost from a file would be skipped here as well, the total after the
            // loop is checked too.
            if (name.empty() || name == "NONE") continue;
            EXPECT_NE(definition.group_, nullptr) << file << ": " << type->sound_path_;
            EXPECT_NE(definition.event_, nullptr) << file << ": " << type->sound_path_ << "/" << name;
            resolved += definition.event_ != nullptr;
        }
    }
    // gatling fire and hit, rocket fire, explosion and fly, sniper fire and hit, air strike explosion.
    EXPECT_EQ(resolved, 8);
    EXPECT_TRUE(tools.getTempVector().empty()) << "no sound group or event was missing";
}

// FMOD calls back a plain function, which cannot capture a local of the test, so the count is
// global and the test resets it before use.
int g_fly_starts = 0;
FMOD_RESULT F_CALLBACK countStarts(FMOD::Event*, FMOD_EVENT_CALLBACKTYPE type, void*, void*, void*) {
    // The callback is called for other kinds of event as well; only a start is counted.
    if (type == FMOD_EVENT_CALLBACKTYPE_EVENTSTARTED) ++g_fly_starts;
    return FMOD_OK;
}

bool playing(FMOD::Event* event) {
    FMOD_EVENT_STATE state = 0;
    // The state is a set of flags that can be combined, so the playing bit is masked out and not
    // compared as a whole. A null event, or one whose state cannot be read, counts as not playing.
    return event && event->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING) != 0;
}

// The rocket's fly loop plays on from frame to frame; it is started again only once it has stopped.
TEST_F(WeaponFixture, ARocketsFlyLoopIsStartedAgainOnlyOnceItHasStopped) {
    ASSERT_NO_FATAL_FAILURE(withShippedSound(folder_.root(), engine_));
    ref_ptr<WeaponInstance> rocket = manager_->createWeapon("weapons/homing_rocket.settings");
    ASSERT_TRUE(rocket);
    rocket->setOrientation(Point3D(0, 50, 0), Point3D(1, 0, 0));
    ASSERT_TRUE(rocket->firePullTrigger());
    ASSERT_EQ(rocket->getBullets().size(), 1u);
    // The reference keeps the bullet alive for the checks, whatever the weapon does with its own
    // list.
    const ref_ptr<Bullet> bullet = rocket->getBullets()[0];
    bullet->updateFlySound();
    FMOD::Event* fly = bullet->getFlyEvent();
    ASSERT_TRUE(playing(fly));
    g_fly_starts = 0;
    // The callback is set only after the loop is known to play, so its first start is not counted
    // and every count from here on is a restart.
    ASSERT_EQ(fly->setCallback(countStarts, nullptr), FMOD_OK);
    // No frames run between these calls; the sound update is driven by hand, so neither flight nor
    // lifetime can end the bullet meanwhile.
    for (int i = 0; i < 5; ++i) bullet->updateFlySound();
    EXPECT_EQ(g_fly_starts, 0) << "a playing loop is left playing";
    EXPECT_TRUE(playing(bullet->getFlyEvent()));
    bullet->stopFlySound();
    ASSERT_FALSE(playing(bullet->getFlyEvent()));
    bullet->updateFlySound();
    // The event is asked for again and not taken from the earlier pointer, so the check holds even
    // if the bullet has switched to another event.
    EXPECT_TRUE(playing(bullet->getFlyEvent())) << "a stopped loop starts again";
    // The bullets are cleared and the weapon is given back while the engine is still there;
    // TearDown deletes it.
    rocket->clearBullets();
    manager_->releaseWeapon(rocket);
}

TEST_F(WeaponFixture, TheEventNodeFileHoldsThreeWeaponNodes) {
    std::ifstream in(kCommitted / "weapon_nodes.evn", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also yields no bytes, so this check covers a missing file as
    // well as an empty one.
    ASSERT_FALSE(bytes.empty());
    // The scene makes nodes by their type name from the registered prototypes.
    ref_ptr<EventModule> module(new EventModule());
    auto* prototype = new FxEvent();
    // The module takes over the prototype only when it accepts it. If it refuses, the prototype
    // still belongs to the test and has to be deleted here.
    if (!module->registerNodeType(prototype)) delete prototype;
    EventNodeScene scene;
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    ASSERT_TRUE(scene.deserialize(reader));
    ASSERT_EQ(scene.getNodesAll().size(), 3u);
    const char* weapons[] = {"weapons/gatling.settings", "weapons/homing_rocket.settings", "weapons/sniper.settings"};
    for (size_t i = 0; i < 3; ++i) {
        // The cast gives null for a node of another type, so this also proves that the scene made
        // the weapon node from its stored type name. The files are compared by index, so the order
        // of the nodes counts.
        auto* node = dynamic_cast<FxEvent*>(scene.getNodesAll()[i]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getWeaponFile(), weapons[i]);
    }
}

}  // namespace
