// Drives the local shooters' turrets from the mouse, the keyboard and the
// pads: aiming, rail and hover movement, firing, weapon and ammunition
// choice, turret switching directly or through the turret map, take-over and
// the turret camera's zoom. It sends the operated turret's state to the peers
// and opens the shooters' communication menu. Its keys and its aiming values
// come from "gameplay/TurretConfig.config", read at construction.
#pragma once

#include <functional>
#include <map>
#include <type_traits>

#include "Input/KeyBind.h"
#include "Kernel/ref_ptr.h"
#include "Scene/MessageSubscriber.h"
#include "Tarvisk/players/ControllerConfig.h"
#include "Tarvisk/players/PlayerController.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

class AbstractController;
class HWTurretCamera;
class KestruneTurretGamePlayer;
class Turret;

class HumanTurretController : public PlayerController, public MessageSubscriber {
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

    // Held flags of each pad: the previous frame's value of each button role.
    enum HeldFlag : int {
        HELD_FIRE,
        HELD_NEXT_WEAPON,
        HELD_NEXT_TURRET,
        HELD_PREVIOUS_TURRET,
        HELD_PREVIOUS_WEAPON,
        HELD_MAP_CONFIRM,
        HELD_MAP_TOGGLE,
        HELD_COUNT
    };
    static constexpr int kPads = 4;
    // Milliseconds; frames are counted in 30-millisecond steps for the smoothing.
    static constexpr float kMaxSmoothingFrameMs = 320.0f;
    static constexpr float kStickSmoothing = 0.33f;
    static constexpr float kFullDeflection = 0.95f;
    static constexpr float kFullDeflectionDelayMs = 200.0f;
    static constexpr float kRampMs = 1500.0f;
    static constexpr float kZoomedFovDifference = 3.0f;
    static constexpr float kZoomFovRange = 20.0f;
    static constexpr int kWheelStep = 35;
    static constexpr float kTriggerThreshold = 0.05f;
    static constexpr float kIntroZoomStick = 0.01f;
    static constexpr float kRailStep = 10.0f;
    static constexpr float kCameraLookDistance = 3.0f;
    // The ammunition variants this controller chooses: the normal rounds and the gatling's burst.
    enum AmmoVariant : unsigned { AMMO_NORMAL = 0, AMMO_BURST = 1 };

    // The stick aiming of one shooter: the smoothed stick and how long it has been fully over.
    struct StickAim {
        float x = 0.0f;
        float y = 0.0f;
        float full_deflection_ms = 0.0f;
    };
    // The mouse aiming of one shooter: the last cursor (screen units, (0, 0) unset) and the smoothed movement.
    struct MouseAim {
        float last_x = 0.0f;
        float last_y = 0.0f;
        float smoothed_x = 0.0f;
        float smoothed_y = 0.0f;
    };
    // The turn and tilt rates of one frame (per 30 milliseconds), before the turret's velocities.
    struct AimRates {
        float head = 0.0f;
        float tilt = 0.0f;
        bool moved = false;
    };

    // A shooter's turret, whichever handle the shooter keeps it in.
    template <class Handle>
    static Turret* turretOf(const Handle& handle) {
        if constexpr (std::is_pointer_v<Handle>)
            return handle;
        else
            return handle.get();
    }

    explicit HumanTurretController(PlayerControllerManager* manager);
    // The argument goes to the turret's own update; every other duration is the engine's frame time.
    void update(float frameTime) override;
    void onMessage(GSMessage* message) override;
    void registerPlayer(ref_ptr<GamePlayer> player) override;
    void unregisterPlayer(ref_ptr<GamePlayer> player) override;
    void clearPlayers() override;

    const ref_ptr<KeyBind>& getBind(Action action) const { return config_.getBind(action); }
    const Tuning& getTuning() const { return tuning_; }
    // The held flag of a pad, or null for a pad number outside 0 to 3.
    bool* heldFlag(int pad, HeldFlag flag);
    const StickAim* getStickAim(const GamePlayer* player) const;
    // While it answers true (a pause state on the stack) nothing is done; by default the engine's state stack.
    void setPauseQuery(std::function<bool()> query) { pause_query_ = std::move(query); }
    bool isPaused() const;
    bool isKeyboardControlled() const { return keyboard_control_; }
    // +1 or -1 once a movement input came, else 0.
    float getRailDirection() const { return rail_direction_; }
    unsigned getAmmoVariant() const { return ammo_variant_; }
    const MouseAim& getMouseAim() const { return mouse_; }

    // One frame of stick aiming: smoothing over 30-millisecond steps, the speed curve, the ramp after
    // 200 milliseconds fully over (the horizontal limit rising to three times over 1.5 seconds), and the
    // limits, tighter when zoomed.
    static AimRates stickAimStep(StickAim& aim, float rx, float ry, float frameMs, bool zoomed);
    // One frame of mouse movement from the cursor in screen units: capped, then smoothed. False when it did not move.
    static bool mouseAimStep(MouseAim& aim, float cx, float cy, float frameMs, const Tuning& tuning, float& dx,
                             float& dy);
    // The camera's next field of view towards the target; NaN when it is not a number.
    static float zoomStep(float currentFov, float targetFov, float smoothing, float frameMs);
    // The weapon the mouse wheel asks for: below -35 the previous type the shooter has, above 35 the next;
    // the search ends after one cycle of types, keeping the current weapon.
    static WeaponID wheelWeapon(WeaponID current, int wheel, const std::function<bool(WeaponID)>& has);

protected:
    // The system cursor is shown again.
    ~HumanTurretController() override;

private:
    AbstractController* padOf(const GamePlayer* player) const;
    // The held flag of the pad's own number; null for a pad numbered outside 0 to 3.
    bool* heldOf(AbstractController* pad, HeldFlag flag);
    // True on a change of the value against the held flag, which then takes it; never without a flag.
    bool changed(AbstractController* pad, HeldFlag flag, bool value);
    bool keyDown(Action action) const;
    void updateMapControl(AbstractController* pad, KestruneTurretGamePlayer* shooter);
    void updateSpectatorControl(AbstractController* pad, KestruneTurretGamePlayer* shooter, Turret* turret);
    void updateMouseAiming(AbstractController* pad, KestruneTurretGamePlayer* shooter, Turret* turret, float frameMs);
    void updateAiming(KestruneTurretGamePlayer* shooter, AbstractController* pad, Turret* turret, float frameMs);
    void updateMovement(AbstractController* pad, KestruneTurretGamePlayer* shooter, Turret* turret, float frameMs);
    void updateWeaponControll(AbstractController* pad, KestruneTurretGamePlayer* shooter, Turret* turret);
    void updateCamera(AbstractController* pad, KestruneTurretGamePlayer* shooter, HWTurretCamera* camera,
                      Turret* turret, float frameMs);
    void updateTeamCommunication(GSMessage* message);
    static void switchToNextAvailableTurret(KestruneTurretGamePlayer* shooter);
    static void switchToPreviousAvailableTurret(KestruneTurretGamePlayer* shooter);
    // The turret's own field of view: its attached camera's, else its "fov".
    static float turretFov(const Turret* turret);

    ControllerConfig config_;
    Tuning tuning_;
    bool keyboard_control_ = false;
    float rail_direction_ = 0.0f;
    unsigned ammo_variant_ = AMMO_NORMAL;
    MouseAim mouse_;
    bool held_[kPads][HELD_COUNT] = {};
    std::map<const GamePlayer*, StickAim> stick_aims_;
    std::function<bool()> pause_query_;
};
