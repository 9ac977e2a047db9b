// Drives the local drivers' cars from the keyboard and the pads. Its keys
// and its steering curve come from "gameplay/VehicleConfig.config", read at
// construction and again at the first update.
#pragma once

#include "Core/Input/KeyBind.h"
#include "Core/Kernel/ref_ptr.h"
#include "Tarvisk/players/ControllerConfig.h"
#include "Tarvisk/players/PlayerController.h"

class HumanVehicleController : public PlayerController {
public:
    static constexpr const char* kConfigFile = "media:/gameplay/VehicleConfig.config";
    static constexpr float kDefaultSteerAxisPow = 2.5f;
    enum Action : size_t {
        GAS,
        BRAKE,
        STEER_LEFT,
        STEER_RIGHT,
        HANDBRAKE,
        NITRO,
        ANGELFIRE,
        BARRELROLL_LEFT,
        BARRELROLL_RIGHT,
        RESET,
        CAMERA_SWITCH,
        ACTION_COUNT
    };
    static const ControllerAction kActions[ACTION_COUNT];

    explicit HumanVehicleController(PlayerControllerManager* manager);
    void update(float frameTime) override;

    const ref_ptr<KeyBind>& getBind(Action action) const { return config_.getBind(action); }
    // The key of the dynamic shield, named in the driver's hint.
    uint8_t getAngleFireKey() const { return getBind(ANGELFIRE)->getKey(); }
    float getSteerAxisPowParam() const { return steer_axis_pow_param_; }
    int getConfigReads() const { return config_reads_; }

protected:
    ~HumanVehicleController() override = default;

private:
    void readConfig();

    ControllerConfig config_;
    float steer_axis_pow_param_ = kDefaultSteerAxisPow;
    int config_reads_ = 0;
};
