#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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

class ControllerConfigTest : public ::testing::Test {
protected:
    void SetUp() override { mapMedia(folder_ / "media/"); }
    void TearDown() override {
        manager_ = nullptr;
        IOEngine::deleteInstance();
    }
    void mapMedia(const std::string& root) {
        IOEngine::deleteInstance();
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("media:/", root, plain, '/'));
    }
    void vehicleFile(const std::string& bindings, const std::string& top = "") {
        folder_.write("media/gameplay/VehicleConfig.config", top + "KeyBindings\n{\n" + bindings + "}\n");
    }

    TempFolder folder_;
    LogCapture log_;
    ref_ptr<PlayerControllerManager> manager_{new PlayerControllerManager()};
};

// The files we ship hold every action at its default key, so each controller's
// table and its file agree.
TEST_F(ControllerConfigTest, TheShippedFilesBindEveryActionAtItsDefault) {
    mapMedia(std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/");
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
        for (size_t i = 0; i < file.count; ++i)
            EXPECT_EQ(config.getBind(i)->getKey(), file.actions[i].default_key) << file.actions[i].name;
    }
    ref_ptr<HumanTurretController> turret = manager_->findHumanTurretController(true);
    const HumanTurretController::Tuning defaults;
    EXPECT_FLOAT_EQ(turret->getTuning().mouse_sensitivity_, defaults.mouse_sensitivity_);
    EXPECT_FLOAT_EQ(turret->getTuning().mouse_lag_, defaults.mouse_lag_);
    EXPECT_FLOAT_EQ(turret->getTuning().fov_smoothing_, defaults.fov_smoothing_);
    EXPECT_FLOAT_EQ(manager_->findHumanVehicleController(true)->getSteerAxisPowParam(), 2.5f);
    EXPECT_EQ(log_.count("controller configuration") + log_.count("key binding"), 0u);
}

TEST_F(ControllerConfigTest, AMissingFileOrGroupLeavesEveryDefault) {
    ref_ptr<HumanVehicleController> missing = manager_->findHumanVehicleController(true);
    EXPECT_EQ(missing->getBind(HumanVehicleController::GAS)->getKey(), 0x26);
    EXPECT_EQ(missing->getBind(HumanVehicleController::CAMERA_SWITCH)->getKey(), 0x43);
    EXPECT_TRUE(log_.has({"VehicleConfig.config", "does not load"}));

    folder_.write("media/gameplay/VehicleConfig.config", "steer_axis_pow_param=1.5\ngas=87\n");
    ControllerConfig config;
    EXPECT_FALSE(config.load(HumanVehicleController::kConfigFile, HumanVehicleController::kActions,
                             HumanVehicleController::ACTION_COUNT));
    EXPECT_EQ(config.getBind(HumanVehicleController::GAS)->getKey(), 0x26) << "a top-level entry binds nothing";
    EXPECT_TRUE(log_.has({"no group \"KeyBindings\""}));
    float pow = 2.5f;
    config.readTuning("steer_axis_pow_param", pow);
    EXPECT_FLOAT_EQ(pow, 1.5f) << "tuning values are read without the group";
}

TEST_F(ControllerConfigTest, TextsAndIntegersBindTheirKeysAndTheTextIsReadLast) {
    vehicleFile(
        "  gas=\"W\"\n  reset=82\n  nitro=288\n  brake=65\n  brake=\"S\"\n  handbrake=\"\"\n  steer_left=\"a\"\n"
        "  steer_right=82\n",
        "steer_axis_pow_param=3.5\n");
    ref_ptr<HumanVehicleController> c = manager_->findHumanVehicleController(true);
    struct Case {
        HumanVehicleController::Action action;
        int key;
    };
    const Case cases[] = {
        {HumanVehicleController::GAS, 'W'},         {HumanVehicleController::RESET, 'R'},
        {HumanVehicleController::NITRO, 0x20},      {HumanVehicleController::BRAKE, 'S'},  // 288 is no key code
        {HumanVehicleController::HANDBRAKE, 0x58},   // an empty text keeps the default
        {HumanVehicleController::STEER_LEFT, 'a'},   // a lower-case letter's code is another key
        {HumanVehicleController::STEER_RIGHT, 'R'},  // two actions on one key
        {HumanVehicleController::ANGELFIRE, 0x56},
    };
    for (const Case& k : cases) EXPECT_EQ(c->getBind(k.action)->getKey(), k.key) << k.action;
    EXPECT_EQ(c->getAngleFireKey(), 0x56);
    EXPECT_NE(c->getBind(HumanVehicleController::GAS)->getKey(), 0x26) << "the up arrow no longer drives";
    EXPECT_FLOAT_EQ(c->getSteerAxisPowParam(), 3.5f);
    EXPECT_TRUE(log_.has({"handbrake"}));
}

// Key codes outside 0-255 are refused, logged, and the action keeps its default key, rather than wrapping onto
// another key (256 onto 0, -1 onto 255); the codes at both ends of the range bind.
TEST_F(ControllerConfigTest, KeyCodesOutsideTheByteRangeKeepTheDefault) {
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/data/key_codes_out_of_range.config");
    ASSERT_TRUE(in);
    folder_.write("media/gameplay/VehicleConfig.config", std::string(std::istreambuf_iterator<char>(in), {}));
    ref_ptr<HumanVehicleController> c = manager_->findHumanVehicleController(true);
    const struct {
        HumanVehicleController::Action action;
        int key;
        const char* refused;
    } cases[] = {
        {HumanVehicleController::GAS, 0x26, "256"},    {HumanVehicleController::BRAKE, 0x28, "-1"},
        {HumanVehicleController::NITRO, 0x20, "288"},  {HumanVehicleController::STEER_LEFT, 65, nullptr},
        {HumanVehicleController::RESET, 255, nullptr}, {HumanVehicleController::HANDBRAKE, 0, nullptr},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c->getBind(k.action)->getKey(), k.key) << k.action;
        if (k.refused) {
            EXPECT_TRUE(log_.has({"key code " + std::string(k.refused), "outside 0-255", "default stays"}))
                << k.refused;
        }
    }
}

TEST_F(ControllerConfigTest, OtherNamesAreReadWithoutEffectAndTuningValuesNeedTheirType) {
    folder_.write("media/gameplay/SpectatorConfig.config", "KeyBindings\n{\n  dance=68\n  next_player=\"N\"\n}\n");
    folder_.write("media/gameplay/TurretConfig.config",
                  "mouse_sensitivity=0.25\ninvert_y_aim_=true\nmouse_lag=\"fast\"\nKeyBindings\n{\n  TakeOver=89\n}\n");
    ref_ptr<HumanSpectatorController> spectator = manager_->findHumanSpectatorController(true);
    EXPECT_EQ(spectator->getBind(HumanSpectatorController::NEXT_PLAYER)->getKey(), 'N');
    EXPECT_EQ(spectator->getBind(HumanSpectatorController::PREVIOUS_PLAYER)->getKey(), 0x51);
    EXPECT_EQ(spectator->getBind(HumanSpectatorController::TOGGLE_FREECAM)->getKey(), 0x52);
    ref_ptr<HumanTurretController> turret = manager_->findHumanTurretController(true);
    EXPECT_EQ(turret->getBind(HumanTurretController::TAKE_OVER)->getKey(), 'Y');
    EXPECT_EQ(turret->getBind(HumanTurretController::WEAPON_SWITCH_4)->getKey(), '4');
    EXPECT_FLOAT_EQ(turret->getTuning().mouse_sensitivity_, 0.25f);
    EXPECT_TRUE(turret->getTuning().invert_y_aim_);
    EXPECT_FALSE(turret->getTuning().invert_x_aim_);
    EXPECT_FLOAT_EQ(turret->getTuning().mouse_lag_, 0.66f);
    EXPECT_EQ(log_.count("controller configuration") + log_.count("key binding"), 0u);
}

TEST_F(ControllerConfigTest, TheDriverReadsAtConstructionAndAgainAtItsFirstUpdateOnly) {
    vehicleFile("  gas=71\n");
    ref_ptr<HumanVehicleController> c = manager_->findHumanVehicleController(true);
    ref_ptr<KeyBind> first = c->getBind(HumanVehicleController::GAS);
    EXPECT_EQ(first->getKey(), 71);
    vehicleFile("  gas=72\n");
    manager_->update(16.0f);
    EXPECT_EQ(c->getBind(HumanVehicleController::GAS)->getKey(), 72);
    EXPECT_EQ(c->getConfigReads(), 2);
    vehicleFile("  gas=73\n");
    manager_->update(16.0f);
    EXPECT_EQ(c->getBind(HumanVehicleController::GAS)->getKey(), 72);
    EXPECT_EQ(first->getKey(), 71) << "a handle taken earlier keeps its binding";
}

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
    EXPECT_EQ(manager_->findHumanVehicleController(false)->getConfigReads(), 2);
    manager_->unregisterVehiclePlayer(player);
    EXPECT_EQ(manager_->findHumanVehicleController(false).get(), nullptr);
    vehicleFile("  gas=74\n");
    manager_->createHumanVehicleController(player);
    ref_ptr<HumanVehicleController> again = manager_->findHumanVehicleController(false);
    ASSERT_NE(again.get(), nullptr);
    EXPECT_EQ(again->getConfigReads(), 1);
    EXPECT_EQ(again->getBind(HumanVehicleController::GAS)->getKey(), 74);
}

}  // namespace
