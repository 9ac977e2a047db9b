// Drives the local drivers' cars from the keyboard and the pads. Its keys
// and its steering curve come from "gameplay/VehicleConfig.config", read at
// construction and again at the first update. It also runs the view after a
// car is destroyed, sends the cars' state to the peers, opens the drivers'
// communication menu and offers the console command "show rpm".
#pragma once

#include <map>
#include <string>

#include "Input/InputKeyNames.h"
#include "Input/KeyBind.h"
#include "Kernel/ref_ptr.h"
#include "Scene/MessageSubscriber.h"
#include "Tarvisk/players/ControllerConfig.h"
#include "Tarvisk/players/PlayerController.h"

class AbstractController;
class CameraEngine;
class KestruneVehiclePlayer;
class VehiclePhysicModel;

class HumanVehicleController : public PlayerController, public MessageSubscriber {
public:
    static constexpr const char* kConfigFile = "media:/gameplay/VehicleConfig.config";
    static constexpr const char* kRpmCommand = "show rpm";
    static constexpr float kDefaultSteerAxisPow = 2.5f;
    // Below this speed (units per second) braking adds up towards backing up.
    static constexpr float kStandstillSpeed = 2.0f;
    static constexpr float kReverseAfterMs = 500.0f;
    static constexpr float kReverseAtOnceMs = 501.0f;
    static constexpr float kRespawnShieldSeconds = 3.0f;
    // The input subsystem's codes of the two Shift keys.
    static constexpr int kLeftShift = KEY_SHIFT_LEFT;
    static constexpr int kRightShift = KEY_SHIFT_RIGHT;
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
    enum RpmDisplay : int { RPM_OFF = 0, RPM_AND_GEARS = 1, RPM_ENGINE_FUNCTION = 2, RPM_TIRE_FUNCTION = 3 };

    // One frame's wanted inputs of a car.
    struct Inputs {
        float motor = 0.0f;
        float brake = 0.0f;
        float handbrake = 0.0f;
        float steer = 0.0f;
        bool boost = false;
        bool angle_fire = false;
        bool barrel_roll_left = false;
        bool barrel_roll_right = false;
        bool reset = false;
        bool camera_switch = false;
    };

    // What the controller keeps of each driver: one player's held button or
    // braking never acts for another, and a new event starts afresh.
    struct DriverState {
        float reverse_timer = 0.0f;  // milliseconds of braking at a standstill
        float respawn_shield_time = 0.0f;
        bool reset_held = false;
        bool camera_switch_held = false;
        bool barrel_roll_held = false;
    };

    explicit HumanVehicleController(PlayerControllerManager* manager);
    void update(float frameTime) override;
    void onMessage(GSMessage* message) override;
    // Registering starts the driver's state afresh (the event flow registers at the countdown).
    void registerPlayer(ref_ptr<GamePlayer> player) override;
    void unregisterPlayer(ref_ptr<GamePlayer> player) override;
    void clearPlayers() override;

    const ref_ptr<KeyBind>& getBind(Action action) const { return config_.getBind(action); }
    // The key of the dynamic shield (its input service name), named in the driver's hint.
    const std::string& getAngleFireKey() const { return getBind(ANGELFIRE)->getKey(); }
    float getSteerAxisPowParam() const { return steer_axis_pow_param_; }
    int getConfigReads() const { return config_reads_; }
    int getRPMDisplayMode() const { return rpm_display_mode_; }
    bool isCommunicationMenuOpen() const { return communication_menu_open_; }
    // Null for a player this controller does not drive.
    const DriverState* getDriverState(const GamePlayer* player) const;

    // The steering curve: the opposite sign of the stick, the magnitude |steer| ^ exponent.
    static float steeringOutput(float steer, float exponent);
    // The handler of "show rpm": the argument's leading integer, 1 without an argument.
    void consoleEnableRPMDisplay(const char* arguments, const char* unused);
    // The display drawn for the mode, RPM_OFF when none.
    int drawRPMDisplay(VehiclePhysicModel* model);
    // The camera engine whose viewports show the drivers; the game engine's when none is set.
    void setCameraEngine(CameraEngine* cameras) { cameras_ = cameras; }
    CameraEngine* getCameraEngine() const;

protected:
    ~HumanVehicleController() override;

private:
    // "show rpm" in the text console, bound to this controller while it lives.
    void linkConsoleCommand();
    void unlinkConsoleCommand();
    void readVehicleControllerSettings();
    void updateSteering(KestruneVehiclePlayer* player, float frameMs);
    void updateSteeringKeyboard(Inputs& in);
    void applyReverseLogic(KestruneVehiclePlayer* player, DriverState& state, Inputs& in, float frameMs);
    void updateDeathCamera(KestruneVehiclePlayer* player, DriverState& state, Inputs& in, float frameMs);
    void updateTeamCommunication(GSMessage* message);
    static AbstractController* padOf(const GamePlayer* player);

    ControllerConfig config_;
    float vehicle_camera_time_ = 1.0f;
    float look_at_car_time_ = 2.0f;
    bool settings_pending_ = true;
    float steer_axis_pow_param_ = kDefaultSteerAxisPow;
    int config_reads_ = 0;
    int rpm_display_mode_ = RPM_OFF;
    bool communication_menu_open_ = false;
    std::map<const GamePlayer*, DriverState> states_;
    CameraEngine* cameras_ = nullptr;
};
