#include "Tarvisk/players/HumanVehicleController.h"

const ControllerAction HumanVehicleController::kActions[ACTION_COUNT] = {
    {"gas", 0x26},         {"brake", 0x28},           {"steer_left", 0x25},
    {"steer_right", 0x27}, {"handbrake", 0x58},       {"nitro", 0x20},
    {"angelfire", 0x56},   {"barrelroll_left", 0x51}, {"barrelroll_right", 0x45},
    {"reset", 0x08},       {"camera_switch", 0x43},
};

HumanVehicleController::HumanVehicleController(PlayerControllerManager* manager) : PlayerController(manager) {
    readConfig();
}

void HumanVehicleController::readConfig() {
    config_.load(kConfigFile, kActions, ACTION_COUNT);
    steer_axis_pow_param_ = kDefaultSteerAxisPow;
    config_.readTuning("steer_axis_pow_param", steer_axis_pow_param_);
    ++config_reads_;
}

void HumanVehicleController::update(float frameTime) {
    (void)frameTime;
    // Read once more on the first frame: the file may have been replaced
    // between the event's set-up and its start.
    if (config_reads_ == 1) readConfig();
}
