/*
 * Turns what the local drivers press into car inputs once per frame, and passes the result to the
 * car and to the peers. For each driver update() gathers the pad's values, lets the keyboard add
 * to them, turns braking into reverse where that applies, and lets the death view override the
 * outcome before the car sees it. The order matters because each step edits the same Inputs
 * record. What must last between frames, such as held buttons and timers, lives in one DriverState
 * per registered player. Messages arrive on a separate path and open the communication menu, which
 * suspends steering while it is open.
 */
#include "Tarvisk/players/HumanVehicleController.h"

#include <cmath>
#include <typeinfo>

#include "Audio/AudioEngine.h"
#include "Input/AbstractController.h"
#include "Input/InputEngine.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/TextConsole.h"
#include "Scene/MessageEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/KestruneKillCamera.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/HumanTurretController.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/VehicleUpdateMessage.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

// The barrel rolls sit above the arrow keys, by the right hand that steers: Q and E are the shooter's turret
// switch, and a player who takes both seats of a car plays both sets on one keyboard.
const ControllerAction HumanVehicleController::kActions[ACTION_COUNT] = {
    {"gas", "key:up"},
    {"brake", "key:down"},
    {"steer_left", "key:left"},
    {"steer_right", "key:right"},
    {"handbrake", "key:x"},
    {"nitro", "key:space"},
    {"angelfire", "key:v"},
    {"barrelroll_left", "key:del"},
    {"barrelroll_right", "key:pagedown"},
    {"reset", "key:backspace"},
    {"camera_switch", "key:c"},
};

namespace {
// The angle-fire hint of the player's gameplay flags.
constexpr uint32_t kAngleFireHintFlag = 2;

// The bind's key as the input service's poll left it.
bool keyDown(const ref_ptr<KeyBind>& bind, const InputEngine* input) { return bind && bind->update(input); }
}  // namespace

HumanVehicleController::HumanVehicleController(PlayerControllerManager* manager) : PlayerController(manager) {
    if (const KestruneSettings* settings = KestruneSettings::getInstance()) {
        float value = 0.0f;
        if (settings->getCheats().get("cam_time_stay_in_vehicle_cam", value)) vehicle_camera_time_ = value;
        if (settings->getCheats().get("cam_time_look_at_car", value)) look_at_car_time_ = value;
    }
    readVehicleControllerSettings();
    if (MessageEngine* engine = host().messages()) engine->addSubscriber(this);
    linkConsoleCommand();
}

HumanVehicleController::~HumanVehicleController() {
    if (MessageEngine* engine = host().messages()) engine->removeSubscriber(this);
    unlinkConsoleCommand();
}

// The default exponent goes in first, so a value from an earlier read does not linger once the
// file has been replaced. The constructor's read brings config_reads_ to 1 and the first update()
// brings it to 2.
void HumanVehicleController::readVehicleControllerSettings() {
    config_.load(kConfigFile, kActions, ACTION_COUNT);
    steer_axis_pow_param_ = kDefaultSteerAxisPow;
    config_.readTuning("steer_axis_pow_param", steer_axis_pow_param_);
    ++config_reads_;
}

void HumanVehicleController::registerPlayer(ref_ptr<GamePlayer> player) {
    if (player) states_[player.get()] = DriverState();
    PlayerController::registerPlayer(player);
}

// The keys of states_ are bare addresses that keep no player alive, so the entry goes when the
// player does. Left behind, it could be taken for the state of a later player at the same address.
void HumanVehicleController::unregisterPlayer(ref_ptr<GamePlayer> player) {
    states_.erase(player.get());
    PlayerController::unregisterPlayer(player);
}

void HumanVehicleController::clearPlayers() {
    states_.clear();
    PlayerController::clearPlayers();
}

const HumanVehicleController::DriverState* HumanVehicleController::getDriverState(const GamePlayer* player) const {
    auto it = states_.find(player);
    return it == states_.end() ? nullptr : &it->second;
}

CameraEngine* HumanVehicleController::getCameraEngine() const { return cameras_ ? cameras_ : host().cameras(); }

// The exponent flattens the middle of the stick and keeps its ends: with 2.5, a steer of 0.5 gives
// about -0.18 while 1 gives -1. The sign is split off because std::pow of a negative base with a
// fractional exponent is not a number.
float HumanVehicleController::steeringOutput(float steer, float exponent) {
    const float s = -steer;
    return s > 0.0f ? std::pow(s, exponent) : -std::pow(-s, exponent);
}

int HumanVehicleController::drawRPMDisplay(VehiclePhysicModel* model) {
    if (!model) return RPM_OFF;
    switch (rpm_display_mode_) {
    case RPM_AND_GEARS: model->drawRPMAndGears(); return RPM_AND_GEARS;
    case RPM_ENGINE_FUNCTION: model->drawDebugEngineFunction(); return RPM_ENGINE_FUNCTION;
    case RPM_TIRE_FUNCTION: model->drawDebugTireFunction(); return RPM_TIRE_FUNCTION;
    default: return RPM_OFF;
    }
}

// The pad of the player's slot (a negative slot counts as 0); null when the
// input engine has no controller there.
AbstractController* HumanVehicleController::padOf(const GamePlayer* player) {
    InputEngine* input = inputAccess();
    if (!input || !player) return nullptr;
    const int slot = player->getControllerSlot() < 0 ? 0 : player->getControllerSlot();
    if (static_cast<size_t>(slot) >= input->getControllerCount()) return nullptr;
    return input->getController(static_cast<unsigned long>(slot));
}

void HumanVehicleController::update(float frameTime) {
    // Read once more on the first frame: the file may have been replaced
    // between the event's set-up and its start.
    if (settings_pending_) {
        readVehicleControllerSettings();
        settings_pending_ = false;
    }
    // A copy: a reset may change the registrations.
    const PlayerList players = getRegisteredPlayers();
    for (const ref_ptr<GamePlayer>& player : players) {
        auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player.get());
        if (!driver) continue;
        if (const ref_ptr<KestruneBasicStats>& stats = driver->getKestruneBasicStats()) stats->takeDebugRequests();
        updateSteering(driver, frameTime);
    }
}

// Adds the keys to what the pad has already put into the record, so both devices work at once. A
// pressed gas key replaces a trigger value of 0.4 with 1, and an idle key leaves it alone.
void HumanVehicleController::updateSteeringKeyboard(Inputs& in) {
    // Keys typed into the open console are the console's, not the car's.
    if (const TextConsole* console = TextConsole::getInstance(); console && console->isActive()) return;
    InputEngine* input = inputAccess();
    const bool shift = input && (input->isKeyDown(kLeftShift) || input->isKeyDown(kRightShift));
    if (keyDown(getBind(GAS), input)) in.motor = 1.0f;
    if (keyDown(getBind(BRAKE), input)) in.brake = 1.0f;
    const bool left = keyDown(getBind(STEER_LEFT), input);
    const bool right = keyDown(getBind(STEER_RIGHT), input);
    if (left && !right) in.steer = -1.0f;
    if (right && !left) in.steer = 1.0f;
    const bool handbrake = keyDown(getBind(HANDBRAKE), input);
    in.handbrake = (in.handbrake != 0.0f || handbrake) ? 1.0f : 0.0f;
    // The bind is asked first and the pad's value second. The other way round, || would skip the
    // bind's update() in frames where the pad button is down.
    in.boost = keyDown(getBind(NITRO), input) || in.boost;
    in.reset = keyDown(getBind(RESET), input) || in.reset;
    in.camera_switch = keyDown(getBind(CAMERA_SWITCH), input) || in.camera_switch;
    // Shift belongs to the communication menu.
    const bool angle = keyDown(getBind(ANGELFIRE), input);
    const bool rollLeft = keyDown(getBind(BARRELROLL_LEFT), input);
    const bool rollRight = keyDown(getBind(BARRELROLL_RIGHT), input);
    if (!shift) {
        in.angle_fire = in.angle_fire || angle;
        in.barrel_roll_left = in.barrel_roll_left || rollLeft;
        in.barrel_roll_right = in.barrel_roll_right || rollRight;
    }
}

// Lets one control serve for braking and backing up. reverse_timer collects the braking time at a
// standstill, and once it passes 500 ms the brake turns into negative motor. Releasing the brake
// does not clear the timer; gas at a standstill or a fixed pose does.
void HumanVehicleController::applyReverseLogic(KestruneVehiclePlayer* player, DriverState& state, Inputs& in,
                                               float frameMs) {
    const ref_ptr<KestruneCar>& car = player->getVehicle();
    const Point3D v = car->getLinearVelocity();
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    Point3D d = v;
    if (v.x * v.x + v.y * v.y + v.z * v.z > 0.0f) d = v / speed;
    const matrix_t& pose = car->getActorPose();
    const Point3D forward(pose.m[8], pose.m[9], pose.m[10]);
    // With a unit facing this is the cosine between travel and facing. The test against 0.5 below
    // therefore takes in travel more than 60 degrees off the facing, not only exact reverse. A
    // parked car has a zero direction and gets 0.
    const float dot = d.x * forward.x + d.y * forward.y + d.z * forward.z;
    // A car held at its start place (the countdown) cannot back up: braking there stays braking. Backing up
    // would put the held car into reverse, whose engine spins up against the hold and throws the car
    // backwards when it is let go.
    const VehiclePhysicModel* model = car->getPhysicModel().get();
    if (model && model->isFixedPose()) {
        state.reverse_timer = 0.0f;
    } else {
        if (speed <= kStandstillSpeed && in.motor > 0.0f) state.reverse_timer = 0.0f;
        // Moving against its facing: the driver is already backing up.
        if (dot < 0.5f && speed > kStandstillSpeed) state.reverse_timer = kReverseAtOnceMs;
        // Only whole milliseconds are added. Frames of 16.7 ms add 16 each, so 31 of them give 496
        // and the 32nd, at 512, is the first past the limit.
        if (speed <= kStandstillSpeed && in.brake > 0.0f && in.motor <= 0.0f)
            state.reverse_timer += std::floor(frameMs);
        // Motor and brake both end up negative: a brake of 0.8 becomes motor -0.8 and brake -0.8.
        // Motor is set first because it reads the brake before the sign flips.
        if (state.reverse_timer > kReverseAfterMs && in.motor <= 0.0f && in.brake > 0.0f) {
            in.motor = -in.brake;
            in.brake = -in.brake;
        }
    }
    // A car rolling backwards without input is held.
    if (in.motor == 0.0f && in.brake == 0.0f && dot < 0.0f && state.reverse_timer == 0.0f) in.brake = 1.0f;
}

// Picks the view by how long the car has been dead. With the default times the car camera stays
// until 1, the kill camera looks at the wreck until 2, and after that it turns to the killer's
// turret. A living car takes the first branch too, which is how the view returns after a respawn.
void HumanVehicleController::updateDeathCamera(KestruneVehiclePlayer* player, DriverState& state, Inputs& in,
                                               float frameMs) {
    const ref_ptr<KestruneCar>& car = player->getVehicle();
    CameraEngine* cameras = getCameraEngine();
    GenericCarCamera* carCamera = player->getGenericCarCamera();
    KestruneKillCamera* killCamera = player->getKillCamera();
    const int viewport = player->getViewportSlot() < 0 ? 0 : player->getViewportSlot();
    AbstractCamera* shown = cameras ? cameras->GetViewportCamera(viewport).get() : nullptr;
    const int health = car->getHealthAsPercentage();
    const float dead = player->getTimeDead();
    const bool racing = player->getPlayingState() == GamePlayerDescription::PS_RACING;

    if (health > 0 || dead < vehicle_camera_time_) {
        if (cameras && killCamera && shown == killCamera && carCamera) {
            cameras->SetViewportCamera(viewport, ref_ptr<AbstractCamera>(carCamera));
            if (!racing) {
                player->showHUD(true);
                player->disableKillcamHUD();
            }
        }
        // A press by the driver ends the shield granted after a respawn. The value forced on below
        // cannot cause this in the next frame, since Inputs is built anew each time.
        if (in.angle_fire) {
            state.respawn_shield_time = 0.0f;
            GamePlayerDescription& desc = player->getEditablePlayerDesc();
            // The flag is tested before it is cleared, so the description is saved on the first
            // use and not in each frame with the button down.
            if (desc.gameplay_flag & kAngleFireHintFlag) {
                desc.gameplay_flag &= ~kAngleFireHintFlag;
                KestrunePlayerManager::savePlayerDescription(desc);
            }
        }
        if (state.respawn_shield_time > 0.0f) {
            state.respawn_shield_time -= frameMs * 0.001f;
            in.angle_fire = true;
        }
        // Refilled after the countdown above in each early frame of death, so the full 3 seconds
        // are left when health returns. At 20 ms a frame the forced shield then lasts about 150
        // frames.
        if (health == 0) state.respawn_shield_time = kRespawnShieldSeconds;
        return;
    }
    if (dead < look_at_car_time_) {
        if (cameras && killCamera && carCamera && shown == carCamera) {
            killCamera->setCar(car.get());
            if (killCamera->setMode(KestruneKillCamera::MODE_CAR))
                cameras->SetViewportCamera(viewport, ref_ptr<AbstractCamera>(killCamera));
        }
        return;
    }
    in.motor = 0.0f;
    in.brake = 1.0f;
    Shooter* killer = car->getKiller();
    if (!killer || !cameras || !killCamera) return;
    // The kill view is already up, so the camera switch, the HUD change and the sound setting
    // below are not repeated each frame.
    if (shown != carCamera && killCamera->getMode() == KestruneKillCamera::MODE_TURRET) return;
    auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(killer);
    killCamera->setTurret(shooter ? HumanTurretController::turretOf(shooter->getCurrentTurret()) : nullptr);
    killCamera->setMode(KestruneKillCamera::MODE_TURRET);
    cameras->SetViewportCamera(viewport, ref_ptr<AbstractCamera>(killCamera));
    if (!racing) {
        player->showHUD(false);
        player->showKillcamHUD(killer->getShooterName());
    }
    if (AudioEngine* audio = host().audio(); audio && audio->isValidDevice())
        audio->setDopplerEffectActive(false, false);
}

void HumanVehicleController::updateSteering(KestruneVehiclePlayer* player, float frameMs) {
    const ref_ptr<KestruneCar>& car = player->getVehicle();
    const int32_t playing = player->getPlayingState();
    if (!car || communication_menu_open_ ||
        (playing != GamePlayerDescription::PS_COUNTDOWN && playing != GamePlayerDescription::PS_RACING))
        return;
    AbstractController* pad = padOf(player);
    auto stateIt = states_.find(player);
    // A driver who uses the keyboard alone needs the pad object as well, because the keys are read
    // after this point.
    if (!pad || stateIt == states_.end()) return;
    DriverState& state = stateIt->second;

    Inputs in;
    in.motor = pad->getRightTrigger();
    in.brake = pad->getLeftTrigger();
    in.handbrake = pad->getButtonB() ? 1.0f : 0.0f;
    in.boost = pad->getButtonA();
    in.angle_fire = pad->getButtonX();
    in.barrel_roll_right = pad->getButtonRB();
    in.barrel_roll_left = pad->getButtonLB();
    in.reset = pad->getButtonBack();
    in.camera_switch = pad->getRightStickPress();
    in.steer = pad->getLeftStickX();
    if (in.steer == 0.0f) {
        if (pad->getDPadRight() && !pad->getDPadLeft()) in.steer = 1.0f;
        if (pad->getDPadLeft() && !pad->getDPadRight()) in.steer = -1.0f;
    }
    updateSteeringKeyboard(in);

    GenericCarCamera* carCamera = player->getGenericCarCamera();
    // The held flags make one press of a button that stays down: the action runs when the input is
    // down now and was not in the frame before.
    if (in.camera_switch && !state.camera_switch_held && carCamera) carCamera->switchToNextFixedCamera();
    state.camera_switch_held = in.camera_switch;
    const bool resetNow = in.reset && !state.reset_held;
    state.reset_held = in.reset;
    if (resetNow) player->resetCar();
    if (!player->getVehicle()) return;

    // Reverse comes before the death camera. The other way round, the full brake put on a wreck at
    // a standstill would count as the driver's braking and after 500 ms become motor -1.
    applyReverseLogic(player, state, in, frameMs);
    updateDeathCamera(player, state, in, frameMs);

    car->setMotorInput(in.motor);
    car->setBrakeInput(in.brake);
    car->setHandbrakeInput(in.handbrake);
    car->enableBoost(in.boost ? 1.0f : 0.0f);
    car->enableDynamicShield(in.angle_fire ? 1.0f : 0.0f);
    const float shield = car->getShieldEnabled() ? 1.0f : 0.0f;
    const float steering = steeringOutput(in.steer, steer_axis_pow_param_);
    car->setSteerInput(steering);

    VehicleUpdatePayload payload;
    payload.pose = car->getActorPose();
    payload.linear_velocity = car->getLinearVelocity();
    if (car->getPhysicModel()) payload.angular_velocity = car->getPhysicModel()->getAngularVelocity();
    payload.steer = steering;
    payload.motor = in.motor;
    payload.brake = in.brake;
    payload.handbrake = in.handbrake;
    payload.health = car->getHealth();
    payload.boost = in.boost;
    // The peers place the update on the engine's running clocks, which the frame's length does not carry.
    if (host().engineRunning()) {
        payload.frame_time_sum = host().frameTimeSum() - frameMs;
        payload.time_stamp = host().reliableTimeLastFrame().seconds;
    }
    payload.anglefire = 0.0f;
    payload.shield = shield;
    payload.player_id = player->getPlayerID();
    payload.race_progress = TarviskRaceTrackManager::reportedRaceProgress(*player);

    if (playing == GamePlayerDescription::PS_RACING) {
        const bool roll = in.barrel_roll_left || in.barrel_roll_right;
        // Left wins when both are pressed, as the argument is just the left flag. One latch serves
        // both sides, so pressing right while left is held starts no second roll.
        if (!state.barrel_roll_held && roll) player->doBarrelRoll(in.barrel_roll_left);
        state.barrel_roll_held = roll;
    }
    VehicleUpdateMessage(payload).send();
    if (rpm_display_mode_ != RPM_OFF) drawRPMDisplay(car->getPhysicModel().get());
}

void HumanVehicleController::onMessage(GSMessage* message) { updateTeamCommunication(message); }

void HumanVehicleController::updateTeamCommunication(GSMessage* message) {
    if (!message) return;
    InputEngine* input = inputAccess();
    const PlayerList players = getRegisteredPlayers();
    for (const ref_ptr<GamePlayer>& player : players) {
        auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player.get());
        AbstractController* pad = padOf(player.get());
        if (!driver || !pad) continue;
        const std::type_info& type = typeid(*message);
        const auto* down = dynamic_cast<const MsgKeyboardDown*>(message);
        bool open;
        if (down) {
            open = (input && (input->isKeyDown(kLeftShift) || input->isKeyDown(kRightShift))) ||
                   down->key_code_ == kLeftShift || down->key_code_ == kRightShift;
        } else if (type == typeid(MsgXBOXPad_ANY_Button_Y_down)) {
            open = true;
        } else {
            open = pad->getButtonY();
        }
        // One flag serves the whole controller: while it is set, updateSteering() returns early
        // for each driver, so the stick can pick a choice without turning a car.
        communication_menu_open_ = open;
        const int key = down ? down->key_code_ : -1;
        int choice = -1;
        if (open) {
            const float lx = pad->getLeftStickX(), ly = pad->getLeftStickY();
            // Choices run clockwise from 1 at the top to 4 at the left, and -1 means none. The
            // first match wins and left is tested first, so a stick at x -0.3 and y -0.9 gives 4,
            // not 1.
            if (type == typeid(MsgXBOXPad_ANY_Left_Stick_Left) || lx < 0.0f || key == 'a')
                choice = 4;
            else if (type == typeid(MsgXBOXPad_ANY_Left_Stick_Up) || ly < 0.0f || key == 'w')
                choice = 1;
            else if (type == typeid(MsgXBOXPad_ANY_Left_Stick_Right) || lx > 0.0f || key == 'd')
                choice = 2;
            else if (type == typeid(MsgXBOXPad_ANY_Left_Stick_Down) || ly > 0.0f || key == 's')
                choice = 3;
        }
        const auto* up = dynamic_cast<const MsgKeyboardUp*>(message);
        const bool close = (up && (up->key_code_ == kLeftShift || up->key_code_ == kRightShift)) ||
                           type == typeid(MsgXBOXPad_ANY_Button_Y_up);
        // Closing is tested first, so letting go of Shift hides the menu even while the pad's Y is
        // still down.
        if (close)
            driver->showTeamCommunicationHUD(false, -1);
        else if (open)
            driver->showTeamCommunicationHUD(true, choice);
    }
}
