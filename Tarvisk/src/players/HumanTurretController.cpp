/*
 * Turns the registered shooters' pad, mouse and keyboard input into turret motion, fire, weapon
 * choice and camera zoom, one pass per frame. update() runs the map step first, then either the
 * spectator step or, for an operated turret with the map closed, mouse aim, stick aim, movement,
 * weapons, the turret's own update, the state message and the camera, in that order. Button
 * presses are found by comparing with held_, kept per pad number, and stick smoothing is kept per
 * shooter. The mouse state, rail direction and ammunition variant are single values that the
 * controller's shooters share. Messages take a separate path to the communication menu and do not
 * ask isPaused().
 */
#include "Tarvisk/players/HumanTurretController.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <typeinfo>

#include "Asset/AttachedComponents.h"
#include "Input/AbstractController.h"
#include "Input/InputEngine.h"
#include "Input/InputKeyNames.h"
#include "Input/InputMessages.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Scene/MessageEngine.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/ai/TurretStateMessage.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

// The rows stand in the order of the Action enum, because binds are asked for by that number: the
// third row is UP_MOVE on key w. A new action needs its row at the same position.
const ControllerAction HumanTurretController::kActions[ACTION_COUNT] = {
    {"LeftMove", "key:a"},      {"RightMove", "key:d"},         {"UpMove", "key:w"},         {"TakeOver", "key:t"},
    {"SpaceBind", "key:space"}, {"TurretSelection", "key:tab"}, {"PreviousTurret", "key:q"}, {"NextTurret", "key:e"},
    {"WeaponSwitch1", "key:1"}, {"WeaponSwitch2", "key:2"},     {"WeaponSwitch3", "key:3"},  {"WeaponSwitch4", "key:4"},
};

// With a null manager keyboard control stays off, which also disables mouse aiming and the keys;
// the pads still work.
HumanTurretController::HumanTurretController(PlayerControllerManager* manager)
    : PlayerController(manager), keyboard_control_(manager && manager->getKeyboardControlSupported()) {
    config_.load(kConfigFile, kActions, ACTION_COUNT);
    // The setting names are not uniform: these two have no trailing underscore and the rest do, so
    // a name must be copied exactly as spelt here.
    config_.readTuning("mouse_sensitivity", tuning_.mouse_sensitivity_);
    config_.readTuning("mouse_lag", tuning_.mouse_lag_);
    config_.readTuning("mouse_delta_x_cap_", tuning_.mouse_delta_x_cap_);
    config_.readTuning("mouse_delta_y_cap_", tuning_.mouse_delta_y_cap_);
    config_.readTuning("invert_x_aim_", tuning_.invert_x_aim_);
    config_.readTuning("invert_y_aim_", tuning_.invert_y_aim_);
    config_.readTuning("fov_smoothing_", tuning_.fov_smoothing_);
    if (MessageEngine* messages = host().messages()) messages->addSubscriber(this);
}

// Undoes the constructor's subscription, so the message engine is not left with a pointer to a
// destroyed controller.
HumanTurretController::~HumanTurretController() {
    if (MessageEngine* messages = host().messages()) messages->removeSubscriber(this);
    if (InputEngine* input = host().input()) input->ShowMouseCursor();
}

namespace {
constexpr float kStepsPerMs = 0.033333335f;  // smoothing steps of 30 milliseconds
// One thirty-third: a capped mouse movement equals the cap itself at a 33-millisecond frame and
// half of it at 16.5 milliseconds.
constexpr float kCapPerMs = 0.030303031f;
// Multiplying a field of view in degrees by this gives half the angle in radians, as the tangent
// in the mouse aiming needs: 60 degrees become 30 degrees, or about 0.524.
constexpr float kHalfDegreeInRadians = 0.017453292f * 0.5f;

// The bind's key as the input service's poll left it.
bool bindDown(const ref_ptr<KeyBind>& bind, const InputHost& host) {
    // Asking updates the bind, so this is more than a read. A missing bind counts as not pressed.
    const InputEngine* input = host.input();
    return bind && bind->update(input);
}
bool bindHeld(const ref_ptr<KeyBind>& bind) { return bind && bind->isHeld(); }
int signOf(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }
// The communication menu's entry a stick direction, a stick message or a key picks; -1 for none.
int menuChoice(const std::type_info& message, float lx, float ly, int key) {
    static const struct {
        const std::type_info* message;
        float x, y;  // the stick's direction
        int key;
        int choice;
    } kEntries[] = {{&typeid(MsgXBOXPad_ANY_Left_Stick_Left), -1.0f, 0.0f, 'a', 4},
                    {&typeid(MsgXBOXPad_ANY_Left_Stick_Up), 0.0f, -1.0f, 'w', 1},
                    {&typeid(MsgXBOXPad_ANY_Left_Stick_Right), 1.0f, 0.0f, 'd', 2},
                    {&typeid(MsgXBOXPad_ANY_Left_Stick_Down), 0.0f, 1.0f, 's', 3}};
    // The table order settles ties: a stick at (-0.5, -0.5) matches both left and up and yields 4,
    // because left stands first.
    for (const auto& e : kEntries)
        if (message == *e.message || lx * e.x > 0.0f || ly * e.y > 0.0f || key == e.key) return e.choice;
    return -1;
}
}  // namespace

// The pad number is the index into held_, so the range check keeps a pad numbered 4 or more from
// reaching past the array. Callers must handle the null.
bool* HumanTurretController::heldFlag(int pad, HeldFlag flag) {
    if (pad < 0 || pad >= kPads || flag < 0 || flag >= HELD_COUNT) return nullptr;
    return &held_[pad][flag];
}

void HumanTurretController::registerPlayer(ref_ptr<GamePlayer> player) {
    // Registering again resets the smoothing and the full-deflection time. updateAiming() ignores
    // a shooter without an entry here, so this is what enables stick aiming.
    if (player) stick_aims_[player.get()] = StickAim();
    PlayerController::registerPlayer(player);
}

void HumanTurretController::unregisterPlayer(ref_ptr<GamePlayer> player) {
    // The map is keyed by raw pointer and does not keep the player alive. A stale entry could be
    // taken up by a later player allocated at the same address.
    stick_aims_.erase(player.get());
    PlayerController::unregisterPlayer(player);
}

void HumanTurretController::clearPlayers() {
    stick_aims_.clear();
    PlayerController::clearPlayers();
}

// The pointer is into the map and is valid until the player is unregistered or the players are
// cleared.
const HumanTurretController::StickAim* HumanTurretController::getStickAim(const GamePlayer* player) const {
    auto it = stick_aims_.find(player);
    return it == stick_aims_.end() ? nullptr : &it->second;
}

HumanTurretController::AimRates HumanTurretController::stickAimStep(StickAim& aim, float rx, float ry, float frameMs,
                                                                    bool zoomed) {
    AimRates rates;
    // The exponent makes smoothing independent of the frame rate: a 30-millisecond frame keeps
    // 0.33 of the old value, and two 15-millisecond frames keep 0.574 each, together 0.33 again.
    // The cap on frameMs keeps a long stall from driving k still closer to zero.
    const float k = std::pow(kStickSmoothing, std::min(frameMs, kMaxSmoothingFrameMs) * kStepsPerMs);
    aim.x = (1.0f - k) * rx + k * aim.x;
    aim.y = (1.0f - k) * ry + k * aim.y;
    // The test is for exact zero on the smoothed stick, not the raw one. After a release from 1.0
    // the value falls to 0.33 and then 0.109 at 30-millisecond frames, so the turret eases out
    // instead of stopping dead.
    if (aim.x == 0.0f && aim.y == 0.0f) return rates;
    const float m = std::sqrt(aim.x * aim.x + aim.y * aim.y);
    // Falling below 0.95 even for one frame restarts the delay and the ramp. The length is taken
    // from both axes together, so a diagonal counts as well.
    if (m >= kFullDeflection)
        aim.full_deflection_ms += frameMs;
    else
        aim.full_deflection_ms = 0.0f;
    // Zero up to 200 milliseconds, then linear to 1 at 1700: after 950 milliseconds fully over it
    // is (950 - 200) / 1500 = 0.5.
    const float ramp = aim.full_deflection_ms <= kFullDeflectionDelayMs
                           ? 0.0f
                           : std::min((aim.full_deflection_ms - kFullDeflectionDelayMs) / kRampMs, 1.0f);
    const float exponent = zoomed ? 1.3f : 3.0f;
    const float factor = 0.012f;
    const float limit = zoomed ? 0.004f : 0.02f;
    // Before the ramp, a stick fully right gives 0.012 unzoomed, under the 0.02 limit; zoomed, the
    // 0.004 limit is already reached at about 0.62 of the way. Once the ramp grows, speed far
    // exceeds the limits and the limits decide the rate: at ramp 0.5 the turn is held to 0.02 * 2
    // = 0.04.
    const float speed = factor * std::pow(m, exponent) + ramp;
    const float h = limit * (1.0f + 2.0f * ramp);
    rates.head = std::clamp(speed * aim.x, -h, h);
    // Tilt keeps the fixed limit, so a long push speeds up turning but not tilting.
    rates.tilt = std::clamp(speed * aim.y, -limit, limit);
    rates.moved = true;
    return rates;
}

bool HumanTurretController::mouseAimStep(MouseAim& aim, float cx, float cy, float frameMs, const Tuning& tuning,
                                         float& dx, float& dy) {
    // (0, 0) marks an unset cursor. The first sample is adopted as the starting point, which makes
    // its movement zero rather than a jump across the window.
    if (aim.last_x == 0.0f && aim.last_y == 0.0f) {
        aim.last_x = cx;
        aim.last_y = cy;
    }
    // The movement is weighted by the frame's milliseconds: 0.01 of the window's width in a
    // 16-millisecond frame counts as 0.16. The caps are compared with this weighted value.
    dx = (cx - aim.last_x) * frameMs;
    dy = (cy - aim.last_y) * frameMs;
    if (std::fabs(dx) > tuning.mouse_delta_x_cap_)
        dx = std::copysign(tuning.mouse_delta_x_cap_ * frameMs * kCapPerMs, dx);
    if (std::fabs(dy) > tuning.mouse_delta_y_cap_)
        dy = std::copysign(tuning.mouse_delta_y_cap_ * frameMs * kCapPerMs, dy);
    aim.last_x = cx;
    aim.last_y = cy;
    // A still mouse returns before the smoothing, so there is no easing out as with the stick. The
    // smoothed values stay as they were and are blended into the next movement.
    if (dx == 0.0f && dy == 0.0f) return false;
    const float k = std::pow(tuning.mouse_lag_, std::min(frameMs, kMaxSmoothingFrameMs) * kStepsPerMs);
    aim.smoothed_x = (1.0f - k) * dx + k * aim.smoothed_x;
    aim.smoothed_y = (1.0f - k) * dy + k * aim.smoothed_y;
    // dx and dy now carry the smoothed movement, not the measured one; the caller applies them
    // only on a true result.
    dx = aim.smoothed_x;
    dy = aim.smoothed_y;
    return true;
}

// Closes part of the gap to the target each frame. From 60 towards 40 with smoothing 0.66 and a
// 30-millisecond frame: 0.34 * 40 + 0.66 * 60 = 53.2.
float HumanTurretController::zoomStep(float currentFov, float targetFov, float smoothing, float frameMs) {
    const float k = std::pow(smoothing, std::min(frameMs, kMaxSmoothingFrameMs) * kStepsPerMs);
    const float fov = (1.0f - k) * targetFov + k * currentFov;
    // NaN is handed back on purpose as a result the caller can detect and drop.
    if (std::isnan(fov)) return fov;
    if (fov < 0.0f || fov > 360.0f) return std::clamp(fov, 0.1f, 360.0f);
    return fov;
}

WeaponID HumanTurretController::wheelWeapon(WeaponID current, int wheel, const std::function<bool(WeaponID)>& has) {
    // The threshold is exclusive: a wheel value of exactly 35 or -35 still keeps the weapon.
    if (wheel >= -kWheelStep && wheel <= kWheelStep) return current;
    const bool forward = wheel > kWheelStep;
    WeaponID w = current;
    // One full cycle at most: a shooter with none of the types keeps its weapon.
    for (int i = 0; i < 16; ++i) {
        w = forward ? WeaponType::getNextWeaponType(w) : WeaponType::getPreviousWeaponType(w);
        // Coming back to the start ends the search. The bound of 16 steps covers a start value
        // that the cycle does not return to.
        if (w == wID_INVALID || w == current) return current;
        if (has(w)) return w;
    }
    return current;
}

bool HumanTurretController::isPaused() const {
    // A query that has been set replaces the state stack completely; the two are not combined.
    // Without a query or a state manager the game counts as running.
    if (pause_query_) return pause_query_();
    const GameStateManager* states = host().rootStates();
    return states && states->isStateInStack("PauseState");
}

AbstractController* HumanTurretController::padOf(const GamePlayer* player) const {
    InputEngine* input = host().input();
    if (!input || !player) return nullptr;
    // A negative slot falls back to the first pad, so a player without a slot of its own still
    // gets input. A slot beyond the connected controllers yields null.
    const int slot = std::max(player->getControllerSlot(), 0);
    if (static_cast<size_t>(slot) >= input->getControllerCount()) return nullptr;
    return input->getController(static_cast<unsigned long>(slot));
}

bool* HumanTurretController::heldOf(AbstractController* pad, HeldFlag flag) {
    return pad ? heldFlag(pad->getId(), flag) : nullptr;
}

// Fires on press and on release, so callers test the value again to act on the press. The first
// call after a change consumes it: a second call with the same role and value in the same frame
// returns false.
bool HumanTurretController::changed(AbstractController* pad, HeldFlag flag, bool value) {
    bool* held = heldOf(pad, flag);
    if (!held || *held == value) return false;
    *held = value;
    return true;
}

// The keys are not tied to a pad, so with keyboard control a key answers for whichever shooter is
// being processed.
bool HumanTurretController::keyDown(Action action) const {
    return keyboard_control_ && bindDown(getBind(action), host());
}

float HumanTurretController::turretFov(const Turret* turret) {
    // The turret must not be null; callers check before asking.
    if (ref_ptr<AttachedCamera> attached = turret->getAttachedCamera()) return attached->fov_;
    return turret->getSetupParams().fov_;
}

void HumanTurretController::switchToNextAvailableTurret(KestruneTurretGamePlayer* shooter) {
    // With the map open the step moves within the map instead of changing turrets at once. The
    // spectator step can run with the map open, so it needs this choice.
    if (shooter->isTurretMapActive())
        shooter->switchToNextTurretInMap();
    else
        shooter->switchToNextTurret();
}

void HumanTurretController::switchToPreviousAvailableTurret(KestruneTurretGamePlayer* shooter) {
    if (shooter->isTurretMapActive())
        shooter->switchToPreviouseTurretInMap();
    else
        shooter->switchToPreviousTurret();
}

void HumanTurretController::updateMapControl(AbstractController* pad, KestruneTurretGamePlayer* shooter) {
    const bool confirm = pad->getButtonA() || keyDown(SPACE_BIND);
    const bool previous = pad->getButtonLB() || keyDown(PREVIOUS_TURRET);
    const bool next = pad->getButtonRB() || keyDown(NEXT_TURRET);
    const bool toggle = pad->getLeftStickPress() || keyDown(TURRET_SELECTION);
    // changed() stands first so that the flag follows the button outside racing too. Otherwise a
    // button held as racing begins would count as a fresh press and open the map.
    if (changed(pad, HELD_MAP_TOGGLE, toggle) && toggle &&
        shooter->getPlayingState() == GamePlayerDescription::PS_RACING)
        shooter->toggleTurretMap();
    // With the map closed the confirm, previous and next flags are left untouched, so a turret
    // change is still there for the later steps to see.
    if (!shooter->isTurretMapActive()) return;
    shooter->updateTurretMap();
    // One change is handled per frame. If confirm and next are pressed together, confirm acts and
    // next keeps its old flag, so it can still be noticed in the following frame.
    if (changed(pad, HELD_MAP_CONFIRM, confirm)) {
        if (confirm) shooter->confirmNewTurretInMap();
    } else if (changed(pad, HELD_PREVIOUS_TURRET, previous)) {
        if (previous) shooter->switchToPreviouseTurretInMap();
    } else if (changed(pad, HELD_NEXT_TURRET, next)) {
        if (next) shooter->switchToNextTurretInMap();
    }
    // Marks the cursor as unset while the map is open. Otherwise the first mouse step after
    // closing would measure from the old position and swing the turret.
    mouse_.last_x = 0.0f;
    mouse_.last_y = 0.0f;
}

void HumanTurretController::updateSpectatorControl(AbstractController* pad, KestruneTurretGamePlayer* shooter,
                                                   Turret* turret) {
    if (shooter->getPlayingState() != GamePlayerDescription::PS_RACING) return;
    // The weapon step, which normally lets go of the trigger, does not run for a spectator, so a
    // shot still in progress is ended here. The controlling-player test leaves a turret operated
    // by someone else alone.
    if (turret && turret->getControllingPlayer() == shooter && turret->isShooting()) turret->releaseFireTrigger(false);
    const bool previous = pad->getButtonLB() || keyDown(PREVIOUS_TURRET);
    const bool next = pad->getButtonRB() || keyDown(NEXT_TURRET);
    if (changed(pad, HELD_NEXT_TURRET, next)) {
        if (next) switchToNextAvailableTurret(shooter);
    } else if (changed(pad, HELD_PREVIOUS_TURRET, previous)) {
        if (previous) switchToPreviousAvailableTurret(shooter);
    }
}

void HumanTurretController::updateMouseAiming(AbstractController*, KestruneTurretGamePlayer* shooter, Turret* turret,
                                              float frameMs) {
    if (shooter->getPlayingState() == GamePlayerDescription::PS_RANKED || !keyboard_control_) return;
    InputEngine* input = inputAccess();
    int clientWidth = 0, clientHeight = 0;
    // With another window in front nothing is read, and the cursor is not pulled back to this
    // window's centre.
    if (!input || !input->isWindowInForeground() || !input->windowClientSize(clientWidth, clientHeight)) return;
    // The cursor is in the window's client pixels: measured across the window, 0 to 1.
    const float width = float(std::max(clientWidth, 1));
    const float height = float(std::max(clientHeight, 1));
    int x = 0, y = 0;
    input->NativeMouseInterface_CursorPosition(x, y);
    float dx = 0.0f, dy = 0.0f;
    if (!mouseAimStep(mouse_, float(x) / width, float(y) / height, frameMs, tuning_, dx, dy)) return;
    const HWTurretCamera* camera = shooter->getCamera();
    const float fov = camera ? camera->getFOV() : turretFov(turret);
    // Scales with the visible angle, so aiming is finer when zoomed: at sensitivity 0.1 a
    // 60-degree view gives 0.0577 and a 40-degree view 0.0364.
    const float s = tuning_.mouse_sensitivity_ * std::tan(fov * kHalfDegreeInRadians);
    float v = dy;
    // The turret's and the player's inversion are joined by "or": having both set inverts once,
    // not twice.
    if (turret->getSetupParams().invert_y_axis_ || shooter->getPlayerDesc().y_inverted) v = -v;
    const float tilt = tuning_.invert_y_aim_ ? -(tuning_.mouse_sensitivity_ * v) : v * s;
    const float head = tuning_.invert_x_aim_ ? -(tuning_.mouse_sensitivity_ * dx) : dx * s;
    turret->setGunUpDownValue(turret->getGunUpDownValue() + tilt, false);
    turret->setHeadTurnValue(turret->getHeadTurnValue() - head, false);
    // Back to the window's centre, so the next movement is measured from there: in the client pixels the cursor
    // is read in (a centre in screen pixels would read as a movement by the window's place every frame).
    int cx = 0, cy = 0;
    // If centring fails, the last position remains the cursor just read, so the next movement is
    // still measured from a true position.
    if (!input->centreCursorInWindow(cx, cy)) return;
    mouse_.last_x = float(cx) / width;
    mouse_.last_y = float(cy) / height;
}

void HumanTurretController::updateAiming(KestruneTurretGamePlayer* shooter, AbstractController* pad, Turret* turret,
                                         float frameMs) {
    if (shooter->getPlayingState() == GamePlayerDescription::PS_RANKED || pad->getDPadUp()) return;
    // The entry comes from registerPlayer(); a shooter not found there gets no stick aiming.
    auto it = stick_aims_.find(shooter);
    if (it == stick_aims_.end()) return;
    // Read after the mouse step has written its values, so stick movement adds to mouse movement
    // within the same frame.
    const float h0 = turret->getHeadTurnValue();
    const float g0 = turret->getGunUpDownValue();
    const float rx = pad->getRightStickX(), ry = pad->getRightStickY();
    HWTurretCamera* camera = shooter->getCamera();
    if (camera && (std::fabs(rx) > kIntroZoomStick || std::fabs(ry) > kIntroZoomStick)) camera->StopIntroZoom();
    // Without the shooter's camera the view is the turret's own: not zoomed.
    const bool zoomed = camera && std::fabs(camera->getFOV() - turretFov(turret)) > kZoomedFovDifference;
    const AimRates rates = stickAimStep(it->second, rx, ry, frameMs, zoomed);
    if (!rates.moved) return;
    const TurretSetupParams& params = turret->getSetupParams();
    float tilt = rates.tilt;
    if (params.invert_y_axis_ || shooter->getPlayerDesc().y_inverted) tilt = -tilt;
    // The rate applies to 30 milliseconds, so a 15-millisecond frame applies half of it, times the
    // turret's own velocity. This keeps the turn speed even across frame rates.
    turret->setGunUpDownValue(g0 + frameMs * kStepsPerMs * tilt * params.gun_tilt_velocity_, false);
    turret->setHeadTurnValue(h0 - frameMs * kStepsPerMs * rates.head * params.head_turn_velocity_, false);
}

void HumanTurretController::updateMovement(AbstractController* pad, KestruneTurretGamePlayer* shooter, Turret* turret,
                                           float frameMs) {
    if (pad->getDPadUp()) return;
    const float s = frameMs * 0.001f;
    const float lx = pad->getLeftStickX() * s;
    // Pushing the stick up reads as negative, so the sign is turned to make forward positive.
    float forward = -(pad->getLeftStickY() * s);
    HWTurretCamera* camera = shooter->getCamera();
    if (camera && (std::fabs(lx) > kIntroZoomStick || std::fabs(forward) > kIntroZoomStick)) camera->StopIntroZoom();
    const Point3D p = turret->getPathDirection();
    const matrix_t view = camera ? camera->GetCameraMatrix() : turret->getCameraPose();
    const Point3D w = view.getSideways();
    float amount = std::fabs(lx);
    Point3D direction = lx < 0.0f ? p * -1.0f : p;
    bool apply = true;
    const Action keys[] = {LEFT_MOVE, RIGHT_MOVE, UP_MOVE};
    // The first key down wins, in the order left, right, up, and replaces the stick's amount. Up
    // also moves along the path in the left direction while it sets the forward force.
    for (Action key : keys) {
        if (!keyDown(key)) continue;
        amount = s;
        direction = key == RIGHT_MOVE ? p : p * -1.0f;
        if (key == UP_MOVE) forward = s;
        // A key held from the last poll keeps the rail direction it set.
        if (bindHeld(getBind(key))) apply = false;
        break;
    }
    // Relates the wanted direction to the view. With the view's sideways axis along the path,
    // right gives +1 and left -1; with the view turned round they swap, so the controls stay true
    // to the screen.
    const float sign = w.dot(direction) < 0.0f ? -1.0f : 1.0f;
    // While a key stays held the stored sign is kept. Recomputing it would reverse the turret in
    // mid-travel when the view turns past the perpendicular of the path. The stick is evaluated
    // afresh each frame.
    if (apply) rail_direction_ = sign;
    turret->move(rail_direction_ * amount * kRailStep, false);
    if (turret->getTurretType() == Turret::TT_RAIL) {
        if (const ref_ptr<TurretPlayerHUD>& hud = shooter->getTurretPlayerHud()) {
            const float along = turret->getRailPercentage();
            // Mirrors the shown position when the view faces against the path: a turret at 0.25 is
            // then shown at 0.75.
            hud->setRailTurretPosition(signOf(direction.dot(p)) == signOf(sign) ? along : 1.0f - along);
        }
    }
    turret->setHoverForwardForce(turret->getSetupParams().side_force_ * forward);

    const bool canHover = turret->getTurretType() == Turret::TT_HOVER;
    bool on = canHover && (pad->getLeftStickY() < 0.0f || keyDown(UP_MOVE));
    // Refill runs while hovering too, so the net change is refill minus drain. With refill 10 and
    // drain 30, a 16-millisecond frame costs 0.32.
    float fuel = shooter->getHoverFuel() + shooter->getRefillSpeed() * s - (on ? shooter->getDrainSpeed() * s : 0.0f);
    // Where drain exceeds refill, a stick still pushed at empty gives a negative sum again each
    // frame, so hovering stays off until the input is released and fuel can build up.
    if (fuel < 0.0f) {
        fuel = 0.0f;
        on = false;
    }
    fuel = std::min(fuel, shooter->getMaxHoverFuel());
    shooter->setHoverFuel(fuel);
    turret->setHoverActive(on);
}

void HumanTurretController::updateWeaponControll(AbstractController* pad, KestruneTurretGamePlayer* shooter,
                                                 Turret* turret) {
    if (shooter->getPlayingState() != GamePlayerDescription::PS_RACING) return;
    bool fire = pad->getRightTrigger() > kTriggerThreshold;
    bool takeOver = pad->getButtonA();
    const bool nextWeapon = pad->getButtonY();
    bool previousTurret = pad->getButtonLB();
    bool nextTurret = pad->getButtonRB();
    bool mapToggle = pad->getLeftStickPress();
    // The gatling's burst has its own id for choosing, though it is an ammunition variant.
    // Reporting it as the current weapon lets the keys and the wheel treat it as a separate entry.
    const WeaponID current =
        ammo_variant_ > AMMO_NORMAL ? KestruneTurretGamePlayer::kGatlingSecondAmmo : shooter->getCurrentWeaponId();
    if (keyboard_control_) {
        InputEngine* input = inputAccess();
        fire = fire || (input && input->NativeMouseInterface_LeftButtonPressed());
        previousTurret = previousTurret || keyDown(PREVIOUS_TURRET);
        nextTurret = nextTurret || keyDown(NEXT_TURRET);
        WeaponID w = current;
        if (keyDown(WEAPON_SWITCH_1))
            w = shooter->getAvailableWeaponOfWeaponType(wID_SNIPER_T1);
        else if (keyDown(WEAPON_SWITCH_2))
            w = shooter->getAvailableWeaponOfWeaponType(wID_GATLING_T1);
        else if (keyDown(WEAPON_SWITCH_3))
            w = shooter->getAvailableWeaponOfWeaponType(wID_ROCKET_LAUNCHER_T1);
        else if (keyDown(WEAPON_SWITCH_4))
            w = KestruneTurretGamePlayer::kGatlingSecondAmmo;
        mapToggle = mapToggle || keyDown(TURRET_SELECTION);
        int wheel = 0;
        if (input) input->NativeMouseInterface_RelativeWheelMovement(wheel);
        // Evaluated after the number keys, so a wheel turn that finds another type overrides a key
        // pressed in the same frame.
        if (wheel < -kWheelStep || wheel > kWheelStep) {
            const WeaponID type = wheelWeapon(current, wheel, [shooter](WeaponID t) {
                return shooter->getAvailableWeaponOfWeaponType(t) != wID_INVALID;
            });
            if (type != current) w = shooter->getAvailableWeaponOfWeaponType(type);
        }
        // The ammunition test makes the choice outlast a turret change: if burst is chosen and the
        // new turret holds normal rounds, the switch is made again though the id is unchanged. An
        // invalid id, from a type the shooter lacks, changes nothing.
        const bool due = w != wID_INVALID && (w != current || turret->getCurrentWeaponAmmoID() != ammo_variant_);
        if (due) {
            if (w == KestruneTurretGamePlayer::kGatlingSecondAmmo) {
                // The burst id is only a marker for the choice, so it is exchanged for the
                // shooter's selected gatling before the switch.
                w = WeaponType::getWeaponIDFromUnlockableWeaponType(
                    unsigned(shooter->getSelectedWeaponOfId(wID_GATLING_T1)));
                ammo_variant_ = AMMO_BURST;
            } else {
                ammo_variant_ = AMMO_NORMAL;
            }
            shooter->switchToWeaponId(w, ammo_variant_);
        }
        takeOver = takeOver || keyDown(TAKE_OVER);
    }
    // Take-over goes before confirming in the map when both are possible.
    if (shooter->takeOverEnabled() && takeOver)
        shooter->triggerTakeOver();
    else if (shooter->isTurretMapActive() && takeOver)
        shooter->confirmNewTurretInMap();

    // Pulled every frame while held, let go on the release; a pad without held flags only pulls.
    bool* held = heldOf(pad, HELD_FIRE);
    if (fire)
        turret->pullFireTrigger();
    else if (held && *held)
        turret->releaseFireTrigger(false);
    if (held) *held = fire;
    if (changed(pad, HELD_NEXT_WEAPON, nextWeapon)) {
        if (nextWeapon) {
            shooter->switchToNextAvailableWeapon();
            // Takes over the variant the turret now holds. A stale value would make the ammunition
            // test above succeed next frame and force another switch.
            ammo_variant_ = turret->getCurrentWeaponAmmoID();
        }
    } else if (!shooter->isTurretMapActive() && changed(pad, HELD_PREVIOUS_WEAPON, takeOver)) {
        // The take-over input doubles as the previous-weapon button while the map is closed.
        if (takeOver) {
            shooter->switchToPreviousAvailableWeapon();
            ammo_variant_ = turret->getCurrentWeaponAmmoID();
        }
    }
    if (changed(pad, HELD_NEXT_TURRET, nextTurret)) {
        if (nextTurret) switchToNextAvailableTurret(shooter);
    } else if (changed(pad, HELD_PREVIOUS_TURRET, previousTurret)) {
        if (previousTurret) switchToPreviousAvailableTurret(shooter);
    }
    // The map step earlier in the frame uses the same flag, so a press it has already handled
    // shows no change here and the map is not toggled twice.
    if (changed(pad, HELD_MAP_TOGGLE, mapToggle) && mapToggle) shooter->toggleTurretMap();
}

void HumanTurretController::updateCamera(AbstractController* pad, KestruneTurretGamePlayer* shooter,
                                         HWTurretCamera* camera, Turret* turret, float frameMs) {
    if (pad->getDPadUp()) return;
    const matrix_t pose = turret->getCameraPose();
    float zoom = pad->getLeftTrigger();
    if (keyboard_control_) {
        InputEngine* input = inputAccess();
        if (input && input->NativeMouseInterface_RightButtonPressed()) zoom = 1.0f;
    }
    // Full zoom takes 20 degrees off, from 60 to 40. An attached camera uses a percentage instead:
    // 60 with a scale of 50 goes to 30 at full zoom and 45 at half.
    float target = turret->getSetupParams().fov_ - zoom * kZoomFovRange;
    if (ref_ptr<AttachedCamera> attached = turret->getAttachedCamera())
        target = attached->fov_ - attached->fov_ * attached->zoom_scale_ * 0.01f * zoom;
    const float fov = zoomStep(camera->getFOV(), target, tuning_.fov_smoothing_, frameMs);
    // The next step starts from the camera's stored value, so a NaN written once would persist;
    // skipping it keeps the last usable view.
    if (!std::isnan(fov)) camera->setFOV(fov);
    const Point3D eye = pose.getTrans();
    // The view runs against the pose's sideways axis; the distance merely places the target point
    // on that line.
    camera->LookAt(eye, eye - pose.getSideways() * kCameraLookDistance);
    shooter->setZoomFactor(zoom);
}

void HumanTurretController::update(float frameTime) {
    if (isPaused()) return;
    const float frameMs = frameTime;
    // A copy of the list, so that registering or removing a player during the loop does not
    // disturb it.
    const PlayerList players = getRegisteredPlayers();
    for (const ref_ptr<GamePlayer>& player : players) {
        auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player.get());
        AbstractController* pad = padOf(player.get());
        // A shooter without a pad in its slot is skipped.
        if (!shooter || !pad) continue;
        if (const ref_ptr<KestruneBasicStats>& stats = shooter->getKestruneBasicStats()) stats->takeDebugRequests();
        // The turret is held for the frame: switching may hand the shooter another.
        const ref_ptr<Turret> held(shooter->getCurrentTurret());
        Turret* turret = held.get();
        // Runs before the spectator test and before the null-turret test, so the map also works
        // for a shooter without a turret.
        updateMapControl(pad, shooter);
        if (shooter->getTurretPlayingState() == KestruneTurretGamePlayer::TPS_SPECTATOR) {
            updateSpectatorControl(pad, shooter, turret);
            continue;
        }
        if (!turret || shooter->isTurretMapActive()) continue;
        turret->setTurnTiltSmoothingEnabled(false);
        updateMouseAiming(pad, shooter, turret, frameMs);
        updateAiming(shooter, pad, turret, frameMs);
        updateMovement(pad, shooter, turret, frameMs);
        updateWeaponControll(pad, shooter, turret);
        // The inputs are set first, then the turret advances, then its state is sent and the
        // camera placed, so the peers and the view both get this frame's result.
        turret->update(frameTime);
        sendTurretUpdate(*turret, shooter, 0);
        if (HWTurretCamera* camera = shooter->getCamera()) updateCamera(pad, shooter, camera, turret, frameMs);
    }
}

void HumanTurretController::onMessage(GSMessage* message) { updateTeamCommunication(message); }

void HumanTurretController::updateTeamCommunication(GSMessage* message) {
    if (!message) return;
    InputEngine* input = inputAccess();
    constexpr int kLeftShift = KEY_SHIFT_LEFT, kRightShift = KEY_SHIFT_RIGHT;
    const auto isShift = [](int key) { return key == kLeftShift || key == kRightShift; };
    const std::type_info& type = typeid(*message);
    const auto* down = dynamic_cast<const MsgKeyboardDown*>(message);
    const auto* up = dynamic_cast<const MsgKeyboardUp*>(message);
    // -1 matches none of the menu's key entries, so messages other than a key press choose by
    // stick alone.
    const int key = down ? down->key_code_ : -1;
    const bool shiftHeld = input && (input->isKeyDown(kLeftShift) || input->isKeyDown(kRightShift));
    const bool close = (up && isShift(up->key_code_)) || type == typeid(MsgXBOXPad_ANY_Button_X_up);
    const PlayerList players = getRegisteredPlayers();
    for (const ref_ptr<GamePlayer>& player : players) {
        auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player.get());
        AbstractController* pad = padOf(player.get());
        if (!shooter || !pad) continue;
        // A key press needs shift, held or being the key itself. Other messages open the menu
        // through the X button, which lets a stick message pick an entry while X is held.
        const bool open =
            down ? (shiftHeld || isShift(key)) : (type == typeid(MsgXBOXPad_ANY_Button_X_down) || pad->getButtonX());
        const int choice = open ? menuChoice(type, pad->getLeftStickX(), pad->getLeftStickY(), key) : -1;
        // Closing is tested first, so a release closes the menu even if the same message would
        // also count as open, for example with X still held as shift is let go.
        if (close)
            shooter->showTeamCommunicationHUD(false, -1);
        else if (open)
            shooter->showTeamCommunicationHUD(true, choice);
    }
}
