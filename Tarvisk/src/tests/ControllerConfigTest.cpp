/*
 * Drives the key binding and tuning code of the human vehicle, turret and spectator controllers
 * with config files placed in a temporary media folder or with the shipped ones. A test writes its
 * file, then has the manager make a controller or loads a ControllerConfig itself, and compares
 * the resulting keys with each action's default. Captured log lines show which entries were
 * refused. The file has to be in place before the controller is made, since construction already
 * reads it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"
#include "Tarvisk/players/HumanSpectatorController.h"
#include "Tarvisk/players/HumanTurretController.h"
#include "Tarvisk/players/HumanVehicleController.h"
#include "Tarvisk/players/PlayerControllerManager.h"

namespace {

// Each test gets a fixture of its own, with an empty media folder, a fresh log and a manager that
// holds no controller yet. A test that writes no file therefore runs the missing-file case.
class ControllerConfigTest : public ::testing::Test {
protected:
    void SetUp() override { mapMedia(folder_ / "media/"); }
    // The manager and its controllers go first, while the IO engine they read through still
    // exists.
    void TearDown() override {
        manager_ = nullptr;
        IOEngine::deleteInstance();
    }
    // Throws the engine away and makes a new one, so that a second call replaces the earlier
    // "media:/" mapping instead of adding one beside it. That lets a test move from the temporary
    // folder, mapped in SetUp, to the shipped files.
    void mapMedia(const std::string& root) {
        IOEngine::deleteInstance();
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("media:/", root, plain, '/'));
    }
    // Text in top lands before the group, at the file's top level, where tuning values belong.
    // Each line in bindings must end with a newline, because the closing brace is appended
    // directly after it.
    void vehicleFile(const std::string& bindings, const std::string& top = "") {
        folder_.write("media/gameplay/VehicleConfig.config", top + "KeyBindings\n{\n" + bindings + "}\n");
    }

    TempFolder folder_;
    LogCapture log_;
    // Built together with the fixture, before SetUp has mapped the media folder. That works
    // because the files are read when a controller is made, not when the manager is.
    ref_ptr<PlayerControllerManager> manager_{new PlayerControllerManager()};
};

// The files we ship hold every action at its default key, so each controller's
// table and its file agree.
TEST_F(ControllerConfigTest, TheShippedFilesBindEveryActionAtItsDefault) {
    mapMedia(std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/");
    // One object takes all three files in turn. The size check below would fail if a load kept the
    // bindings of the file before it.
    ControllerConfig config;
    struct File {
        const char* name;
        const ControllerAction* actions;
        size_t count;
    };
    const File files[] = {
        {HumanVehicleController::kConfigFile, HumanVehicleController::kActions, HumanVehicleController::ACTION_COUNT},
        {HumanTurretController::kConfigFile, HumanTurretController::kActions, HumanTurretController::ACTION_COUNT},
        {HumanSpectatorController::kConfigFile, HumanSpectatorController::kActions,
         HumanSpectatorController::ACTION_COUNT},
    };
    for (const File& file : files) {
        ASSERT_TRUE(config.load(file.name, file.actions, file.count)) << file.name;
        EXPECT_EQ(config.getKeyBindings().size(), file.count) << file.name << ": the file binds no other name";
        // An action's position in its table is also its index for getBind, so the tables must stay
        // in the order of their Action enums.
        for (size_t i = 0; i < file.count; ++i)
            EXPECT_EQ(config.getBind(i)->getKey(), file.actions[i].default_key) << file.actions[i].name;
        // Shipped files name their keys; the older codes are only read for files written before.
        Settings shipped;
        // Read once more as plain settings, because the loaded config no longer tells whether a
        // key came from a name or from a code. Codes are integers, so an empty integer map proves
        // that the group holds none.
        ASSERT_TRUE(shipped.load(file.name));
        Settings group;
        ASSERT_TRUE(shipped.get(ControllerConfig::kKeyBindingsGroup, group));
        EXPECT_TRUE(group.getIntMap().empty()) << file.name;
    }
    // Passing true makes the controller if there is none; false only looks for an existing one.
    ref_ptr<HumanTurretController> turret = manager_->findHumanTurretController(true);
    const HumanTurretController::Tuning defaults;
    EXPECT_FLOAT_EQ(turret->getTuning().mouse_sensitivity_, defaults.mouse_sensitivity_);
    EXPECT_FLOAT_EQ(turret->getTuning().mouse_lag_, defaults.mouse_lag_);
    EXPECT_FLOAT_EQ(turret->getTuning().fov_smoothing_, defaults.fov_smoothing_);
    EXPECT_FLOAT_EQ(manager_->findHumanVehicleController(true)->getSteerAxisPowParam(), 2.5f);
    EXPECT_EQ(log_.count("controller configuration") + log_.count("key binding"), 0u);
}

// Covers two failures in turn: no file at all, then a file whose entries stand outside the group.
// The second makes load return false, yet the defaults are bound and the tuning values can still
// be read.
TEST_F(ControllerConfigTest, AMissingFileOrGroupLeavesEveryDefault) {
    ref_ptr<HumanVehicleController> missing = manager_->findHumanVehicleController(true);
    EXPECT_EQ(missing->getBind(HumanVehicleController::GAS)->getKey(), "key:up");
    EXPECT_EQ(missing->getBind(HumanVehicleController::CAMERA_SWITCH)->getKey(), "key:c");
    EXPECT_TRUE(log_.has({"VehicleConfig.config", "does not load"}));

    // 87 is the virtual-key code of W, so GAS would turn into "key:w" if entries outside the group
    // were bound.
    folder_.write("media/gameplay/VehicleConfig.config", "steer_axis_pow_param=1.5\ngas=87\n");
    ControllerConfig config;
    EXPECT_FALSE(config.load(HumanVehicleController::kConfigFile, HumanVehicleController::kActions,
                             HumanVehicleController::ACTION_COUNT));
    EXPECT_EQ(config.getBind(HumanVehicleController::GAS)->getKey(), "key:up") << "a top-level entry binds nothing";
    EXPECT_TRUE(log_.has({"no group \"KeyBindings\""}));
    // Starts at a value other than the file's, so 1.5 can only have come from the file.
    float pow = 2.5f;
    config.readTuning("steer_axis_pow_param", pow);
    EXPECT_FLOAT_EQ(pow, 1.5f) << "tuning values are read without the group";
}

// Key names, and the older files' virtual-key codes and single characters, so that a file written for the
// older form still plays as it did.
TEST_F(ControllerConfigTest, KeyNamesAndOlderCodesBindTheirKeysAndTheTextIsReadLast) {
    // brake appears twice, as the integer 65, which is A, and as the text "S". Ending at "key:s"
    // shows that the text wins whichever type comes first in the file. A single character counts
    // as its byte: "S" is 83, the code of the S key, while "a" is 97, the code of numpad 1.
    vehicleFile(
        "  gas=\"key:w\"\n  reset=82\n  nitro=288\n  brake=65\n  brake=\"S\"\n  handbrake=\"\"\n  steer_left=\"a\"\n"
        "  steer_right=82\n  camera_switch=\"mouse:button_right\"\n  barrelroll_left=\"key:delete\"\n",
        "steer_axis_pow_param=3.5\n");
    ref_ptr<HumanVehicleController> c = manager_->findHumanVehicleController(true);
    struct Case {
        HumanVehicleController::Action action;
        const char* key;
    };
    const Case cases[] = {
        {HumanVehicleController::GAS, "key:w"},
        {HumanVehicleController::RESET, "key:r"},         // a virtual-key code
        {HumanVehicleController::NITRO, "key:space"},     // 288 is no key code: the default
        {HumanVehicleController::BRAKE, "key:s"},         // the text wins over the integer
        {HumanVehicleController::HANDBRAKE, "key:x"},     // an empty text keeps the default
        {HumanVehicleController::STEER_LEFT, "key:kp1"},  // a lower-case letter's byte is another key
        {HumanVehicleController::STEER_RIGHT, "key:r"},   // two actions on one key
        {HumanVehicleController::CAMERA_SWITCH, "mouse:button_right"},
        {HumanVehicleController::BARRELROLL_LEFT, "key:del"},  // no such name: the default
        {HumanVehicleController::ANGELFIRE, "key:v"},
    };
    for (const Case& k : cases) EXPECT_EQ(c->getBind(k.action)->getKey(), k.key) << k.action;
    EXPECT_EQ(c->getAngleFireKey(), "key:v");
    EXPECT_FLOAT_EQ(c->getSteerAxisPowParam(), 3.5f);
    EXPECT_TRUE(log_.has({"handbrake"}));
    EXPECT_TRUE(log_.has({"barrelroll_left", "key:delete"}));
}

// Codes that no key answers are refused, logged, and the action keeps its default key.
TEST_F(ControllerConfigTest, KeyCodesNoKeyAnswersKeepTheDefault) {
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/data/key_codes_out_of_range.config");
    // Without this stop an unreadable data file would give an empty config, and the key checks
    // below expect defaults, so they could pass without testing a code.
    ASSERT_TRUE(in);
    folder_.write("media/gameplay/VehicleConfig.config", std::string(std::istreambuf_iterator<char>(in), {}));
    ref_ptr<HumanVehicleController> c = manager_->findHumanVehicleController(true);
    // A null in refused means that no refusal is looked for in the log for that action.
    const struct {
        HumanVehicleController::Action action;
        const char* key;
        const char* refused;
    } cases[] = {
        {HumanVehicleController::GAS, "key:up", "256"},          {HumanVehicleController::BRAKE, "key:down", "-1"},
        {HumanVehicleController::NITRO, "key:space", "288"},     {HumanVehicleController::STEER_LEFT, "key:a", nullptr},
        {HumanVehicleController::RESET, "key:backspace", "255"}, {HumanVehicleController::HANDBRAKE, "key:x", "0"},
        {HumanVehicleController::CAMERA_SWITCH, "key:c", "7"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c->getBind(k.action)->getKey(), k.key) << k.action;
        if (k.refused) {
            // The words before the number and the comma after it pin the whole code, so 7 is not
            // found in a line about 70.
            EXPECT_TRUE(log_.has({"key code " + std::string(k.refused) + ",", "no key answers", "default stays"}))
                << k.refused;
        }
    }
}

// One player may take both seats of a car: the driver's and the shooter's default keys then share one keyboard,
// so no key may both roll the car and switch the turret.
TEST_F(ControllerConfigTest, TheDriversAndTheShootersDefaultKeysDoNotCollide) {
    std::set<std::string> driver;
    for (const ControllerAction& a : HumanVehicleController::kActions) driver.insert(a.default_key);
    std::set<std::string> shared;
    for (const ControllerAction& a : HumanTurretController::kActions)
        if (driver.count(a.default_key)) shared.insert(a.default_key);
    // Space is nitro and the turret map's confirm, which acts only while the shooter has the map open.
    EXPECT_EQ(shared, std::set<std::string>{"key:space"});
    // Names the four keys outright, so that moving one to another free key is noticed too, which
    // the set comparison above would let through.
    const struct {
        const ControllerAction* action;
        const char* key;
    } rolls[] = {{&HumanVehicleController::kActions[HumanVehicleController::BARRELROLL_LEFT], "key:del"},
                 {&HumanVehicleController::kActions[HumanVehicleController::BARRELROLL_RIGHT], "key:pagedown"},
                 {&HumanTurretController::kActions[HumanTurretController::PREVIOUS_TURRET], "key:q"},
                 {&HumanTurretController::kActions[HumanTurretController::NEXT_TURRET], "key:e"}};
    for (const auto& r : rolls) EXPECT_STREQ(r.action->default_key, r.key) << r.action->name;
    // Within each set every action has a key of its own.
    const struct {
        const ControllerAction* actions;
        size_t count;
    } sets[] = {{HumanVehicleController::kActions, HumanVehicleController::ACTION_COUNT},
                {HumanTurretController::kActions, HumanTurretController::ACTION_COUNT},
                {HumanSpectatorController::kActions, HumanSpectatorController::ACTION_COUNT}};
    for (const auto& s : sets) {
        std::set<std::string> keys;
        // insert reports false when the key is already in the set, so a failure names the later of
        // the two actions that share it.
        for (size_t i = 0; i < s.count; ++i)
            EXPECT_TRUE(keys.insert(s.actions[i].default_key).second) << s.actions[i].name;
    }
}

// Three kinds of odd entry: a name that is no action (dance), a text where a number is needed
// (mouse_lag), and a binding spelled TakeOver that still reaches TAKE_OVER. 89 is the code of Y.
// The wrongly typed mouse_lag leaves the field at 0.66, and actions absent from the file keep
// their defaults.
TEST_F(ControllerConfigTest, OtherNamesAreReadWithoutEffectAndTuningValuesNeedTheirType) {
    folder_.write("media/gameplay/SpectatorConfig.config", "KeyBindings\n{\n  dance=68\n  next_player=\"N\"\n}\n");
    folder_.write("media/gameplay/TurretConfig.config",
                  "mouse_sensitivity=0.25\ninvert_y_aim_=true\nmouse_lag=\"fast\"\nKeyBindings\n{\n  TakeOver=89\n}\n");
    ref_ptr<HumanSpectatorController> spectator = manager_->findHumanSpectatorController(true);
    EXPECT_EQ(spectator->getBind(HumanSpectatorController::NEXT_PLAYER)->getKey(), "key:n");
    EXPECT_EQ(spectator->getBind(HumanSpectatorController::PREVIOUS_PLAYER)->getKey(), "key:q");
    EXPECT_EQ(spectator->getBind(HumanSpectatorController::TOGGLE_FREECAM)->getKey(), "key:r");
    ref_ptr<HumanTurretController> turret = manager_->findHumanTurretController(true);
    EXPECT_EQ(turret->getBind(HumanTurretController::TAKE_OVER)->getKey(), "key:y");
    EXPECT_EQ(turret->getBind(HumanTurretController::WEAPON_SWITCH_4)->getKey(), "key:4");
    EXPECT_FLOAT_EQ(turret->getTuning().mouse_sensitivity_, 0.25f);
    EXPECT_TRUE(turret->getTuning().invert_y_aim_);
    EXPECT_FALSE(turret->getTuning().invert_x_aim_);
    EXPECT_FLOAT_EQ(turret->getTuning().mouse_lag_, 0.66f);
    EXPECT_EQ(log_.count("controller configuration") + log_.count("key binding"), 0u);
}

// The file changes three times: g is read at construction, h at the first update, and i is never
// picked up. The read count of 2 confirms that the second update did not open the file.
TEST_F(ControllerConfigTest, TheDriverReadsAtConstructionAndAgainAtItsFirstUpdateOnly) {
    vehicleFile("  gas=71\n");
    ref_ptr<HumanVehicleController> c = manager_->findHumanVehicleController(true);
    // Held across the second read, which must put a new KeyBind in place rather than change this
    // one; otherwise the last check would see "key:h".
    ref_ptr<KeyBind> first = c->getBind(HumanVehicleController::GAS);
    EXPECT_EQ(first->getKey(), "key:g");
    vehicleFile("  gas=\"key:h\"\n");
    manager_->update(16.0f);
    EXPECT_EQ(c->getBind(HumanVehicleController::GAS)->getKey(), "key:h");
    EXPECT_EQ(c->getConfigReads(), 2);
    vehicleFile("  gas=\"key:i\"\n");
    manager_->update(16.0f);
    EXPECT_EQ(c->getBind(HumanVehicleController::GAS)->getKey(), "key:h");
    EXPECT_EQ(first->getKey(), "key:g") << "a handle taken earlier keeps its binding";
}

// The least a player needs to be registered with the manager: a default description and an update
// that does nothing.
class NamedPlayer : public GamePlayer {
public:
    NamedPlayer() : GamePlayer(GamePlayerDescription()) {}
    void update(float) override {}
};

// A controller made again after its last player left starts afresh and reads its file again.
TEST_F(ControllerConfigTest, ANewControllerAfterTheLastUnregisterReadsItsFileAgain) {
    ref_ptr<GamePlayer> player(new NamedPlayer());
    vehicleFile("  gas=71\n");
    manager_->createHumanVehicleController(player);
    manager_->update(16.0f);
    // Looked up with false, since true would make a controller and hide whether unregistering the
    // last player had dropped the old one.
    EXPECT_EQ(manager_->findHumanVehicleController(false)->getConfigReads(), 2);
    manager_->unregisterVehiclePlayer(player);
    EXPECT_EQ(manager_->findHumanVehicleController(false).get(), nullptr);
    vehicleFile("  gas=\"key:j\"\n");
    manager_->createHumanVehicleController(player);
    ref_ptr<HumanVehicleController> again = manager_->findHumanVehicleController(false);
    ASSERT_NE(again.get(), nullptr);
    // The count starts over with the new object; no update has run yet, so only the read at
    // construction is counted.
    EXPECT_EQ(again->getConfigReads(), 1);
    EXPECT_EQ(again->getBind(HumanVehicleController::GAS)->getKey(), "key:j");
}

}  // namespace
