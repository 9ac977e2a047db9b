// The game's power-up listener: the kind chosen from "PowerupType", the
// parameters each power-up is filled from, a later definition edit, and
// bullets of remote shooters that never hit here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Korvane/PowerupManager.h"
#include "Korvane/components/Shooter.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/powerups/CarPowerUps.h"
#include "Tarvisk/powerups/KestrunePowerupListener.h"
#include "Tarvisk/powerups/PowerupPicker.h"
#include "Tarvisk/powerups/ProjectionPowerup.h"
#include "Tarvisk/powerups/SmokePowerUp.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/powerups/WeaponPowerUp.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"

namespace {

// A GamePlayer reduced to its class and controller type, the two values the bullet test varies.
// Its update does nothing, so the player stays exactly as it was built.
struct StandingPlayer : GamePlayer {
    StandingPlayer(GamePlayerDescription::PlayerClass playerClass, GamePlayerDescription::ControllerType controller)
        : GamePlayer(describe(playerClass, controller)) {}
    // Static because it runs in the initializer of the GamePlayer base, before any StandingPlayer
    // member exists. Every other description field keeps its default.
    static GamePlayerDescription describe(GamePlayerDescription::PlayerClass playerClass,
                                          GamePlayerDescription::ControllerType controller) {
        GamePlayerDescription d;
        d.player_class = playerClass;
        d.controller_type = controller;
        return d;
    }
    void update(float) override {}
};

// A shooter whose only meaningful answer is the player it belongs to, which may be null. Bullet
// hits are swallowed, so a test sees the effect on the power-up alone.
struct PlayerShooter : Shooter {
    explicit PlayerShooter(GamePlayer* player) : Shooter("shooter"), player_(player) {}
    void onBulletHit(AssetBullet*, PhysicActor*, Shootable*, const Point3D&, float) override {}
    GamePlayer* getGamePlayer() override { return player_; }
    // Borrowed, not owned: whoever builds the shooter must keep the player alive for as long as
    // the shooter is used.
    GamePlayer* player_;
};

// Each test gets a fresh manager, listener and definition. All placed instances share base_, so
// flags set on that definition and edits made to it concern every power-up of the test.
class KestrunePowerupListenerTest : public ::testing::Test {
protected:
    // The manager first: the listener joins it instead of asking the engine for one.
    void SetUp() override {
        manager_ = ref_ptr<PowerupManager>(new PowerupManager());
        listener_ = ref_ptr<AssetComponentListener>(KestrunePowerupListener::createInstance());
        // Borrowed view of the object listener_ owns, used for the calls that are made on the
        // game's own listener class. A failed cast stops here, because a fatal failure in SetUp
        // keeps the test body from running.
        game_ = dynamic_cast<KestrunePowerupListener*>(listener_.get());
        ASSERT_NE(game_, nullptr);
        base_ = ref_ptr<AssetBase>(new AssetBase(nullptr));
    }

    // The power-up made for a new instance at the origin, null when none was made.
    ref_ptr<PowerUp> place(const std::string& guid, const ComponentParamList& params) {
        // An empty reader with version 0 stands for an instance that brings no saved record, which
        // suffices for tests that look only at the parameters.
        ByteReader reader;
        return placeWith(guid, params, reader, 0);
    }
    ref_ptr<PowerUp> placeWith(const std::string& guid, const ComponentParamList& params, ByteReader& reader,
                               uint32_t version) {
        ref_ptr<AssetInstance> instance(new AssetInstance(base_, matrix_t(), guid));
        // Stored before the listener sees it, so the instance stays alive whatever the listener
        // does and instances_.back() is the latest one even when creation is refused. Tests use
        // that to reach the instance behind the power-up they have just placed.
        instances_.push_back(instance);
        if (!game_->onCreateComponent(instance.get(), params, reader, version)) return ref_ptr<PowerUp>();
        // The power-up is fetched by GUID, not returned by creation, so this also checks that the
        // listener can find what it has made.
        return game_->getPowerupForAssetGUID(guid);
    }

    // Members are destroyed in reverse order: the instances go first, then the definition, then
    // the reference to the listener, and the manager's reference last.
    ref_ptr<PowerupManager> manager_;
    ref_ptr<AssetComponentListener> listener_;
    KestrunePowerupListener* game_ = nullptr;
    ref_ptr<AssetBase> base_;
    std::vector<ref_ptr<AssetInstance>> instances_;
};

// The type arrives as text and is mapped to a kind. Numbers outside the known ones and words such
// as "nitro" still give a usable plain power-up instead of a refusal.
TEST_F(KestrunePowerupListenerTest, ThePowerupTypeChoosesTheKindAndOtherValuesMakeAPlainOne) {
    EXPECT_STREQ(listener_->getComponentName(), "PowerUp");
    EXPECT_EQ(listener_->getVersion(), 2);
    struct Case {
        const char* type;  // null: no "PowerupType" pair
        int kind;
        float amount;  // the duration, for the kinds that take one (the smoke hides labels that long)
        bool impostor;
    };
    // 6 lies inside the range of known numbers yet has no kind of its own, so a plain range check
    // would not be enough. Only 1, 2, 3 and 9 take up the duration, and only 7 sets the impostor
    // flag.
    const Case cases[] = {
        {nullptr, PowerUp::PT_PLAIN, 0.0f, false},
        {"0", PowerUp::PT_PLAIN, 0.0f, false},
        {"1", PowerUp::PT_NITRO, 2.5f, false},
        {"2", PowerUp::PT_SHIELD, 2.5f, false},
        {"3", PowerUp::PT_SMOKE, 2.5f, false},
        {"4", PowerUp::PT_TURRET_UPGRADE, 0.0f, false},
        {"5", PowerUp::PT_TURRET_DOWNGRADE, 0.0f, false},
        {"6", PowerUp::PT_PLAIN, 0.0f, false},
        {"7", PowerUp::PT_PROJECTION, 0.0f, true},
        {"8", PowerUp::PT_WEAPON, 0.0f, false},
        {"9", PowerUp::PT_HEALTH, 2.5f, false},
        {"10", PowerUp::PT_PLAIN, 0.0f, false},
        {"-1", PowerUp::PT_PLAIN, 0.0f, false},
        {"nitro", PowerUp::PT_PLAIN, 0.0f, false},
    };
    for (const Case& c : cases) {
        // Every row is given a duration, so an expected amount of 0 shows that the kind ignores it
        // and not that the parameter was absent.
        ComponentParamList params = {{"duration", "2.5"}};
        if (c.type) params.push_back({"PowerupType", c.type});
        ref_ptr<PowerUp> p = place("p", params);
        const std::string label = c.type ? c.type : "(none)";
        ASSERT_TRUE(p) << label;
        EXPECT_EQ(p->getType(), c.kind) << label;
        EXPECT_FLOAT_EQ(p->getAmount(), c.amount) << label;
        EXPECT_EQ(p->impostor_, c.impostor) << label;
    }
    // All fourteen rows used the GUID "p", yet one power-up remains: a new one under a known GUID
    // takes the place of the old one and does not pile up beside it.
    EXPECT_EQ(game_->numPowerups(), 1u);
    // The duration's own default is what a nitro gives without one.
    EXPECT_FLOAT_EQ(place("q", {{"PowerupType", "1"}})->getAmount(), 5.0f);
}

TEST_F(KestrunePowerupListenerTest, EachPowerupIsFilledFromTheFirstPairOfEachKey) {
    // With no parameters at all, creation uses its own defaults. The respawn time is given in
    // seconds but held in milliseconds, so the default of 3 seconds reads as 3000.
    ref_ptr<PowerUp> plain = place("plain", {});
    ASSERT_TRUE(plain);
    EXPECT_FLOAT_EQ(plain->respawnTime_, 3000.0f);
    EXPECT_FALSE(plain->instantRespawn_);
    EXPECT_FLOAT_EQ(plain->getScale(), 5.0f);
    EXPECT_FLOAT_EQ(plain->getTintColor2().x, 1.0f);
    // These flags belong to the shared definition, not to the instance: placing one power-up turns
    // its asset into a trigger that is neither drawn nor kept in sync with the physics.
    EXPECT_TRUE(base_->isTrigger());
    EXPECT_FALSE(base_->isPhysicSyncEnabled());
    EXPECT_TRUE(base_->getRenderingDisabled());

    ref_ptr<PowerUp> p = place("p", {{"respawnTime", "2.5"},
                                     {"respawnTime", "9"},
                                     {"instantRespawn", "1"},
                                     {"PowerupScale", "1.5"},
                                     {"tint_color", "( 0.5 , 1 , 0 )"},
                                     {"tint_color_2", "(0.5,1,0)"}});
    ASSERT_TRUE(p);
    // The first pair of a repeated key wins: "2.5" is taken and becomes 2.5 * 1000 = 2500 ms,
    // while the later "9" has no effect.
    EXPECT_FLOAT_EQ(p->respawnTime_, 2500.0f);
    EXPECT_TRUE(p->instantRespawn_);
    EXPECT_FLOAT_EQ(p->getScale(), 1.5f);
    EXPECT_FLOAT_EQ(p->getTintColor().x, 0.5f);
    EXPECT_FLOAT_EQ(p->getTintColor().y, 1.0f);
    EXPECT_FLOAT_EQ(p->getTintColor().z, 0.0f);
    // Without blanks the colour is one word and keeps its default.
    EXPECT_FLOAT_EQ(p->getTintColor2().x, 1.0f);
    // Only exactly 1 respawns at once; an instant power-up is back on its next update.
    EXPECT_FALSE(place("two", {{"instantRespawn", "2"}})->instantRespawn_);
    // A shot hides the power-up. The single update of 16 ms is far below the respawn time of 2500
    // ms, so only the instant flag can bring it back here.
    p->shot(nullptr);
    EXPECT_FALSE(p->isVisible());
    p->update(16.0f);
    EXPECT_TRUE(p->isVisible());
}

TEST_F(KestrunePowerupListenerTest, AnEditedDefinitionReappliesItsParametersButKeepsTheKind) {
    // The starting values differ from every default, so the checks after the edit can tell a reset
    // value from one that was merely left as it was.
    ref_ptr<PowerUp> p = place("p", {{"PowerupType", "2"}, {"respawnTime", "1"}, {"PowerupScale", "2"}});
    ASSERT_TRUE(p);
    listener_->onChangedComponentDefinition(base_.get(), {{"PowerupType", "1"}, {"tint_color", "( 0 , 0 , 1 )"}}, 0);
    EXPECT_EQ(p->getType(), PowerUp::PT_SHIELD);
    // An edit replaces the whole parameter set: keys it omits fall back to defaults instead of
    // keeping 1 second and scale 2. The fallback for the respawn time is 15 seconds here, not the
    // 3 seconds used at creation.
    EXPECT_FLOAT_EQ(p->respawnTime_, 15000.0f);
    EXPECT_FLOAT_EQ(p->getScale(), 5.0f);
    EXPECT_FLOAT_EQ(p->getTintColor().z, 1.0f);
    EXPECT_FLOAT_EQ(p->getTintColor().x, 0.0f);
    // Power-ups of another definition are left alone.
    ref_ptr<AssetBase> other(new AssetBase(nullptr));
    listener_->onChangedComponentDefinition(other.get(), {{"respawnTime", "7"}}, 0);
    EXPECT_FLOAT_EQ(p->respawnTime_, 15000.0f);
}

TEST_F(KestrunePowerupListenerTest, OnlyRemoteShootersBulletsMissHere) {
    struct Case {
        GamePlayerDescription::PlayerClass playerClass;
        GamePlayerDescription::ControllerType controller;
        bool withPlayer;
        bool hits;
    };
    // A bullet misses only when both conditions hold: the player is of the shooter class and is
    // controlled over the network. A remote driver still hits, and so does a bullet whose shooter
    // has no player, which means the player must be tested for null first.
    const Case cases[] = {
        {GamePlayerDescription::PC_SHOOTER, GamePlayerDescription::CT_NETWORK, true, false},
        {GamePlayerDescription::PC_SHOOTER, GamePlayerDescription::CT_HUMAN, true, true},
        {GamePlayerDescription::PC_SHOOTER, GamePlayerDescription::CT_AI, true, true},
        {GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_NETWORK, true, true},
        {GamePlayerDescription::PC_NONE, GamePlayerDescription::CT_NETWORK, false, true},
    };
    for (const Case& c : cases) {
        ref_ptr<PowerUp> p = place("p", {});
        ASSERT_TRUE(p);
        // Declared before the shooter and the bullet, so it is destroyed after them and the
        // borrowed pointers stay valid throughout the row.
        ref_ptr<StandingPlayer> player(new StandingPlayer(c.playerClass, c.controller));
        PlayerShooter shooter(c.withPlayer ? player.get() : nullptr);
        ref_ptr<Bullet> bullet(new Bullet(&shooter, nullptr, nullptr));
        // Half a unit above the origin, within reach of the power-up. The rows with a hit prove
        // the position is good, so the miss in the first row comes from who fired and not from
        // distance.
        bullet->setPosition(Point3D(0.0f, 0.5f, 0.0f));
        EXPECT_EQ(manager_->detectShotPowerups(bullet.get()), c.hits) << c.playerClass << " " << c.controller;
        // The result and the visible effect must agree: a hit hides the power-up, a miss leaves it
        // on the road.
        EXPECT_EQ(p->isVisible(), !c.hits);
        listener_->onReleaseComponentsFromLevel();
    }
}

TEST_F(KestrunePowerupListenerTest, WhileDisabledOrWithoutInstanceNothingIsMade) {
    game_->setPowerUpsEnabled(false);
    EXPECT_FALSE(place("p", {{"PowerupType", "1"}}));
    // The switch has to be checked before the definition is touched. Otherwise a refused creation
    // would still have turned the asset into a trigger.
    EXPECT_FALSE(base_->isTrigger());
    game_->setPowerUpsEnabled(true);
    ByteReader reader;
    // Creation is enabled again by now, so the refusal is due to the null instance alone. Neither
    // attempt may leave an entry behind.
    EXPECT_FALSE(game_->onCreateComponent(nullptr, {}, reader, 0));
    EXPECT_EQ(game_->numPowerups(), 0u);
}

}  // namespace

namespace {

// WeaponPowerUp keeps state shared by all crates, which outlives a single listener. It is reset on
// both sides of each test so that no crate test depends on the one before it.
class KestruneWeaponCrateListenerTest : public KestrunePowerupListenerTest {
protected:
    void SetUp() override {
        // Reset before the base SetUp, so the manager and listener are already built on clean
        // shared state.
        WeaponPowerUp::resetSharedState();
        KestrunePowerupListenerTest::SetUp();
    }
    void TearDown() override { WeaponPowerUp::resetSharedState(); }
};

TEST_F(KestruneWeaponCrateListenerTest, AWeaponCrateTakesItsWeaponFromTheUserStringAndTheEditor) {
    // The weapon name travels three ways in this test: in from the user string, replaced by the
    // editor's first string, and out again through the custom parameters and the saved record.
    ref_ptr<PowerUp> p = place("crate", {{"PowerupType", "8"}, {"user_string_", "rocket_launcher"}});
    auto* crate = dynamic_cast<WeaponPowerUp*>(p.get());
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->getWeaponType(), WeaponPowerUp::PU_WEAPON_ROCKET_LAUNCHER);
    EXPECT_EQ(crate->getWeaponName(), "rocket_launcher");
    AssetInstance* instance = instances_.back().get();
    AssetComponentListener::CustomParams params;
    params.first = "gatling";
    game_->onSetCustomParams(instance, params);
    EXPECT_EQ(crate->getWeaponType(), WeaponPowerUp::PU_WEAPON_GATLING);
    AssetComponentListener::CustomParams read;
    // False does not mean that nothing was filled in: the name is still delivered in read.first.
    // Callers must not skip the strings because of this result, which is true for a smoke
    // power-up.
    EXPECT_FALSE(game_->getCustomParams(instance, read));
    EXPECT_EQ(read.first, "gatling");
    ByteWriter record = game_->getComponentInstanceData(instances_.back());
    ByteReader reader(record.getBuffer(), static_cast<uint32_t>(record.getBufferSize()), false);
    std::string name;
    ASSERT_TRUE(reader.readString(name));
    EXPECT_EQ(name, "gatling");
    // Other kinds write no record and ignore the editor's strings.
    ref_ptr<PowerUp> nitro = place("nitro", {{"PowerupType", "1"}});
    EXPECT_EQ(dynamic_cast<WeaponPowerUp*>(nitro.get()), nullptr);
    // place() has pushed the nitro's instance, so instances_.back() no longer means the crate's.
    // The variable instance above still does.
    game_->onSetCustomParams(instances_.back().get(), params);
    EXPECT_EQ(game_->getComponentInstanceData(instances_.back()).getBufferSize(), 0);
}

// getType() could report the right kind on the wrong class. The casts check the object itself,
// since later code reaches kind-specific methods such as getDuration() through them.
TEST_F(KestrunePowerupListenerTest, EachKindIsItsOwnClassWithTheDuration) {
    ref_ptr<PowerUp> nitro = place("n", {{"PowerupType", "1"}, {"duration", "0.3"}});
    ASSERT_NE(dynamic_cast<NitroPowerUp*>(nitro.get()), nullptr);
    EXPECT_FLOAT_EQ(dynamic_cast<NitroPowerUp*>(nitro.get())->getDuration(), 0.3f);
    EXPECT_NE(dynamic_cast<ShieldPowerUp*>(place("s", {{"PowerupType", "2"}}).get()), nullptr);
    EXPECT_NE(dynamic_cast<SmokePowerUp*>(place("k", {{"PowerupType", "3"}}).get()), nullptr);
    EXPECT_NE(dynamic_cast<TurretUpgradePowerUp*>(place("u", {{"PowerupType", "4"}}).get()), nullptr);
    EXPECT_NE(dynamic_cast<TurretDowngradePowerUp*>(place("d", {{"PowerupType", "5"}}).get()), nullptr);
    EXPECT_NE(dynamic_cast<ProjectionPowerup*>(place("p", {{"PowerupType", "7"}}).get()), nullptr);
    EXPECT_NE(dynamic_cast<HealthPowerUp*>(place("h", {{"PowerupType", "9"}}).get()), nullptr);
    EXPECT_EQ(place("x", {{"PowerupType", "6"}})->getType(), PowerUp::PT_PLAIN);
}

TEST_F(KestrunePowerupListenerTest, TheTintIsReadAsSevenItemsWhateverTheSeparatorWords) {
    struct Case {
        const char* text;
        Point3D tint;
    };
    // The text is split at blanks and items 2, 4 and 6 are taken as numbers, whatever stands
    // between them. "( 0.5 1 0 )" has only five items: item 2 gives x = 0.5, the 1 is skipped as a
    // separator, item 4 gives y = 0, and z keeps 1 because item 6 is missing.
    const Case cases[] = {
        {"( 0.5 , 1 , 0 )", {0.5f, 1.0f, 0.0f}},
        {"(0.5,1,0)", {1.0f, 1.0f, 1.0f}},
        {"( 0.5 1 0 )", {0.5f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        ref_ptr<PowerUp> p = place("t", {{"tint_color", c.text}});
        EXPECT_FLOAT_EQ(p->getTintColor().x, c.tint.x) << c.text;
        EXPECT_FLOAT_EQ(p->getTintColor().y, c.tint.y) << c.text;
        EXPECT_FLOAT_EQ(p->getTintColor().z, c.tint.z) << c.text;
    }
}

// Numbers no level means and texts longer than any name keep their defaults, with a log line each.
TEST_F(KestrunePowerupListenerTest, LyingNumbersAndOversizedTextsKeepTheirDefaults) {
    LogCapture log;
    // One byte over the limit, the smallest text that must be refused.
    const std::string huge(KestrunePowerupListener::kMaxTextBytes + 1, 'a');
    // readParams needs neither a listener nor an instance. The respawn default is passed in by the
    // caller, which is how creation and a definition edit can differ in it.
    const KestrunePowerupListener::Params p =
        KestrunePowerupListener::readParams({{"duration", "nan"},
                                             {"respawnTime", "-4"},
                                             {"PowerupScale", "1e30"},
                                             {"user_string_", huge},
                                             {"sound_group_pick_", huge},
                                             {"PowerupType", "99999999999"}},
                                            KestrunePowerupListener::kDefaultRespawnSeconds);
    EXPECT_FLOAT_EQ(p.duration, KestrunePowerupListener::kDefaultDuration);
    EXPECT_FLOAT_EQ(p.respawnSeconds, KestrunePowerupListener::kDefaultRespawnSeconds);
    EXPECT_FLOAT_EQ(p.scale, 5.0f);
    EXPECT_TRUE(p.userString.empty());
    EXPECT_TRUE(p.sounds[0].empty());
    // The number does not fit a 32-bit integer. It must end up as a plain power-up and must not
    // wrap round to some valid kind.
    EXPECT_EQ(KestrunePowerupListener::kindForPowerupType(p.type), PowerUp::PT_PLAIN);
    // A lower bound, so more messages may be added without breaking the test.
    EXPECT_GE(log.count("its default is kept"), 4u);
    // Valid values must pass the same checks unchanged: the given 15 wins over the caller's
    // default of 3, and an explicit 0 for the animation is a value, not an absent key.
    const KestrunePowerupListener::Params fine = KestrunePowerupListener::readParams(
        {{"respawnTime", "15"}, {"AutoStartAnimation", "0"}, {"user_string_", "gatling"}}, 3.0f);
    EXPECT_FLOAT_EQ(fine.respawnSeconds, 15.0f);
    EXPECT_EQ(fine.autoStartAnimation, 0);
    EXPECT_EQ(fine.userString, "gatling");
}

// Builds a smoke record in its stored order: container name, trigger name, then the turret id. A
// null turret leaves the last field out, which gives the version 1 layout.
ByteWriter smokeRecord(const std::string& container, const std::string& trigger, const int32_t* turret) {
    ByteWriter w;
    w.writeString(container);
    w.writeString(trigger);
    if (turret) w.writeInt(*turret);
    return w;
}

TEST_F(KestrunePowerupListenerTest, ASmokeRecordIsReadByItsVersionAndWrittenBack) {
    const int32_t turret = 7;
    ByteWriter two = smokeRecord("SmokeContainer", "SmokeTrigger", &turret);
    ByteReader reader(two.getBuffer(), static_cast<uint32_t>(two.getBufferSize()), false);
    ref_ptr<PowerUp> p = placeWith("smoke", {{"PowerupType", "3"}}, reader, 2);
    auto* smoke = dynamic_cast<SmokePowerUp*>(p.get());
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->getContainerName(), "SmokeContainer");
    EXPECT_EQ(smoke->getTriggerName(), "SmokeTrigger");
    EXPECT_EQ(smoke->getTurretId(), 7);
    // No event module: nothing to fire, no node held.
    EXPECT_EQ(smoke->getTriggerNode(), nullptr);
    ByteWriter back = game_->getComponentInstanceData(instances_.back());
    // Fatal on purpose: the comparison below reads as many bytes from back as two holds, so a
    // shorter record must stop the test first.
    ASSERT_EQ(back.getBufferSize(), two.getBufferSize());
    EXPECT_EQ(std::memcmp(back.getBuffer(), two.getBuffer(), two.getBufferSize()), 0);
    AssetComponentListener::CustomParams custom;
    EXPECT_TRUE(game_->getCustomParams(instances_.back().get(), custom));
    EXPECT_EQ(custom.first, "SmokeContainer");
    EXPECT_EQ(custom.value, 7);
    // Only the trigger name and the turret id change. custom still holds the container name just
    // read, so the editor's set call hands that one back as it was.
    custom.second = "Other";
    custom.value = -1;
    game_->onSetCustomParams(instances_.back().get(), custom);
    EXPECT_EQ(smoke->getTriggerName(), "Other");
    EXPECT_EQ(smoke->getTurretId(), -1);

    // Version 1 holds no turret: the id is -1.
    ByteWriter one = smokeRecord("A", "B", nullptr);
    ByteReader oneReader(one.getBuffer(), static_cast<uint32_t>(one.getBufferSize()), false);
    // The ref_ptr returned by placeWith ends with this statement, so the uses of old below rely on
    // another reference keeping the power-up alive.
    auto* old = dynamic_cast<SmokePowerUp*>(placeWith("old", {{"PowerupType", "3"}}, oneReader, 1).get());
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->getContainerName(), "A");
    EXPECT_EQ(old->getTurretId(), -1);
}

TEST_F(KestrunePowerupListenerTest, DamagedSmokeRecordsAreRefusedAndTheDefaultsKept) {
    LogCapture log;
    const int32_t turret = 3;
    ByteWriter good = smokeRecord("C", "T", &turret);
    // Built with an explicit length, because a record is binary and may contain zero bytes that
    // would end a C string early.
    const std::string bytes(reinterpret_cast<const char*>(good.getBuffer()), good.getBufferSize());
    const std::string huge(KestrunePowerupListener::kMaxTextBytes + 1, 'n');
    ByteWriter oversized = smokeRecord(huge, "T", &turret);
    struct Case {
        const char* label;
        std::string record;
        int32_t version;
    };
    // The cuts are byte counts that fit the one-letter names above; longer names would move the
    // cut at 4 into another field. The last two rows carry an intact record, so only the version
    // can be the reason for refusing them.
    const Case cases[] = {
        {"cut in the first name", bytes.substr(0, 1), 2},
        {"cut before the turret", bytes.substr(0, 4), 2},
        {"cut in the turret", bytes.substr(0, bytes.size() - 1), 2},
        {"oversized name", std::string(reinterpret_cast<const char*>(oversized.getBuffer()), oversized.getBufferSize()),
         2},
        {"future version", bytes, 3},
        {"negative version", bytes, -1},
    };
    for (const Case& c : cases) {
        ByteReader reader(c.record.data(), static_cast<uint32_t>(c.record.size()), false);
        KestrunePowerupListener::SmokeRecord out;
        // A marker for all-or-nothing reading: even when the first name is readable and the fault
        // comes later, nothing may be copied to the caller.
        out.container = "kept";
        EXPECT_FALSE(KestrunePowerupListener::readSmokeRecord(reader, c.version, out)) << c.label;
        EXPECT_EQ(out.container, "kept") << c.label;
        // A new reader is needed because the first attempt may already have moved its position.
        // The cast below turns version -1 into 4294967295, so the listener has to refuse that
        // value too.
        ByteReader again(c.record.data(), static_cast<uint32_t>(c.record.size()), false);
        auto* smoke = dynamic_cast<SmokePowerUp*>(
            placeWith(c.label, {{"PowerupType", "3"}}, again, static_cast<uint32_t>(c.version)).get());
        ASSERT_NE(smoke, nullptr) << c.label;
        // The power-up is still made; a refused record costs it only the names and the turret id,
        // which stay empty and -1.
        EXPECT_TRUE(smoke->getContainerName().empty()) << c.label;
        EXPECT_EQ(smoke->getTurretId(), -1) << c.label;
    }
    EXPECT_GE(log.count("refused"), 6u);
}

// A car in a box at the origin, moved in and out of the power-ups' boxes.
struct PassingPicker : PowerupPicker {
    bool allowPicking() override { return true; }
    void onPickup(PowerUp* powerup) override { taken.push_back(powerup); }
    matrix_t getPose() override { return matrix_t(); }
    const AABB& getBound() override { return bound; }
    GamePlayerDescription::ControllerType getControllerType() override { return GamePlayerDescription::CT_AI; }
    GamePlayerDescription::PlayingState getPlayingState() override { return GamePlayerDescription::PS_RACING; }
    std::string getPickerName() override { return "Quill"; }
    // Moves only the bounds, as the pose stays the identity. at(0) spans x from -1 to 1 and at(50)
    // from 49 to 51, each 2 high and 2 deep.
    void at(float x) { bound.Set(Point3D(x - 1.0f, 0.0f, -1.0f), Point3D(x + 1.0f, 2.0f, 1.0f)); }
    AABB bound;
    std::vector<PowerUp*> taken;
};

// A projection stays on the road after its pick: a car driving through it takes it once (before: on every frame
// it was inside, seven picks in a row at racing speed), and again only after it has left the box and come back.
TEST_F(KestrunePowerupListenerTest, AProjectionIsTakenOnceAsACarPassesThroughIt) {
    ref_ptr<PowerUp> projection = place("p", {{"PowerupType", "7"}, {"PowerupScale", "4"}});
    ASSERT_NE(dynamic_cast<ProjectionPowerup*>(projection.get()), nullptr);
    LogCapture log;
    // The car is never handed to the listener: being constructed is enough for update() to find it
    // and offer it power-ups.
    PassingPicker car;
    car.at(0.0f);
    // Seven updates with the car standing inside the box give a single pick, so the projection
    // must remember that this car was already inside.
    for (int frame = 0; frame < 7; ++frame) game_->update(33.0f);
    ASSERT_EQ(car.taken.size(), 1u);
    EXPECT_TRUE(projection->isVisible());
    EXPECT_EQ(log.count("taken by Quill"), 1u);

    car.at(50.0f);
    // This update must run while the car is outside. Bounds are only looked at during an update,
    // so without it the car would seem never to have left and the second pick would not come.
    game_->update(33.0f);
    car.at(0.0f);
    game_->update(33.0f);
    // The second update inside adds nothing, so the total is 2 and not 3: the once-per-pass rule
    // holds again after the return.
    game_->update(33.0f);
    EXPECT_EQ(car.taken.size(), 2u);
    EXPECT_EQ(log.count("taken by Quill"), 2u);
}

}  // namespace
