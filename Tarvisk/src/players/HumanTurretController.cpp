#include "Tarvisk/players/HumanTurretController.h"

const ControllerAction HumanTurretController::kActions[ACTION_COUNT] = {
    {"LeftMove", 0x41},      {"RightMove", 0x44},       {"UpMove", 0x57},         {"TakeOver", 0x54},
    {"SpaceBind", 0x20},     {"TurretSelection", 0x09}, {"PreviousTurret", 0x51}, {"NextTurret", 0x45},
    {"WeaponSwitch1", 0x31}, {"WeaponSwitch2", 0x32},   {"WeaponSwitch3", 0x33},  {"WeaponSwitch4", 0x34},
};

HumanTurretController::HumanTurretController(PlayerControllerManager* manager) : PlayerController(manager) {
    config_.load(kConfigFile, kActions, ACTION_COUNT);
    config_.readTuning("mouse_sensitivity", tuning_.mouse_sensitivity_);
    config_.readTuning("mouse_lag", tuning_.mouse_lag_);
    config_.readTuning("mouse_delta_x_cap_", tuning_.mouse_delta_x_cap_);
    config_.readTuning("mouse_delta_y_cap_", tuning_.mouse_delta_y_cap_);
    config_.readTuning("invert_x_aim_", tuning_.invert_x_aim_);
    config_.readTuning("invert_y_aim_", tuning_.invert_y_aim_);
    config_.readTuning("fov_smoothing_", tuning_.fov_smoothing_);
}
