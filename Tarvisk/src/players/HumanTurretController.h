// Drives the local shooters' turrets from the mouse, the keyboard and the
// pads. Its keys and its aiming values come from
// "gameplay/TurretConfig.config", read at construction.
#pragma once

#include "Core/Input/KeyBind.h"
#include "Core/Kernel/ref_ptr.h"
#include "Tarvisk/players/ControllerConfig.h"
#include "Tarvisk/players/PlayerController.h"

class HumanTurretController : public PlayerController {
public:
    static constexpr const char* kConfigFile = "media:/gameplay/TurretConfig.config";
    enum Action : size_t {
        LEFT_MOVE,
        RIGHT_MOVE,
        UP_MOVE,
        TAKE_OVER,
        SPACE_BIND,
        TURRET_SELECTION,
        PREVIOUS_TURRET,
        NEXT_TURRET,
        WEAPON_SWITCH_1,
        WEAPON_SWITCH_2,
        WEAPON_SWITCH_3,
        WEAPON_SWITCH_4,
        ACTION_COUNT
    };
    static const ControllerAction kActions[ACTION_COUNT];

    // The aiming values and their defaults.
    struct Tuning {
        float mouse_sensitivity_ = 0.1f;
        float mouse_lag_ = 0.66f;  // smoothing base per 30 milliseconds
        float mouse_delta_x_cap_ = 3.0f;
        float mouse_delta_y_cap_ = 3.0f;
        bool invert_x_aim_ = false;
        bool invert_y_aim_ = false;
        float fov_smoothing_ = 0.66f;  // smoothing base per 30 milliseconds
    };

    explicit HumanTurretController(PlayerControllerManager* manager);

    const ref_ptr<KeyBind>& getBind(Action action) const { return config_.getBind(action); }
    const Tuning& getTuning() const { return tuning_; }

protected:
    ~HumanTurretController() override = default;

private:
    ControllerConfig config_;
    Tuning tuning_;
};
