#include "Tarvisk/players/HumanTurretController.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Core/Input/AbstractController.h"
#include "Core/Input/InputEngine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameStateManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"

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

HumanTurretController::~HumanTurretController() {
    if (InputEngine* input = GameEngine::getGameEngine() ? inputAccess() : nullptr) input->ShowMouseCursor();
}

namespace {
constexpr float kStepsPerMs = 0.033333335f;  // smoothing steps of 30 milliseconds
constexpr float kCapPerMs = 0.030303031f;

}  // namespace

bool* HumanTurretController::heldFlag(int pad, HeldFlag flag) {
    if (pad < 0 || pad >= kPads || flag < 0 || flag >= HELD_COUNT) return nullptr;
    return &held_[pad][flag];
}

void HumanTurretController::registerPlayer(ref_ptr<GamePlayer> player) {
    if (player) stick_aims_[player.get()] = StickAim();
    PlayerController::registerPlayer(player);
}

void HumanTurretController::unregisterPlayer(ref_ptr<GamePlayer> player) {
    stick_aims_.erase(player.get());
    PlayerController::unregisterPlayer(player);
}

void HumanTurretController::clearPlayers() {
    stick_aims_.clear();
    PlayerController::clearPlayers();
}

const HumanTurretController::StickAim* HumanTurretController::getStickAim(const GamePlayer* player) const {
    auto it = stick_aims_.find(player);
    return it == stick_aims_.end() ? nullptr : &it->second;
}

HumanTurretController::AimRates HumanTurretController::stickAimStep(StickAim& aim, float rx, float ry, float frameMs,
                                                                    bool zoomed) {
    AimRates rates;
    const float k = std::pow(kStickSmoothing, std::min(frameMs, kMaxSmoothingFrameMs) * kStepsPerMs);
    aim.x = (1.0f - k) * rx + k * aim.x;
    aim.y = (1.0f - k) * ry + k * aim.y;
    if (aim.x == 0.0f && aim.y == 0.0f) return rates;
    const float m = std::sqrt(aim.x * aim.x + aim.y * aim.y);
    if (m >= kFullDeflection)
        aim.full_deflection_ms += frameMs;
    else
        aim.full_deflection_ms = 0.0f;
    const float ramp = aim.full_deflection_ms <= kFullDeflectionDelayMs
                           ? 0.0f
                           : std::min((aim.full_deflection_ms - kFullDeflectionDelayMs) / kRampMs, 1.0f);
    const float exponent = zoomed ? 1.3f : 3.0f;
    const float factor = 0.012f;
    const float limit = zoomed ? 0.004f : 0.02f;
    const float speed = factor * std::pow(m, exponent) + ramp;
    const float h = limit * (1.0f + 2.0f * ramp);
    rates.head = std::clamp(speed * aim.x, -h, h);
    rates.tilt = std::clamp(speed * aim.y, -limit, limit);
    rates.moved = true;
    return rates;
}

bool HumanTurretController::mouseAimStep(MouseAim& aim, float cx, float cy, float frameMs, const Tuning& tuning,
                                         float& dx, float& dy) {
    if (aim.last_x == 0.0f && aim.last_y == 0.0f) {
        aim.last_x = cx;
        aim.last_y = cy;
    }
    dx = (cx - aim.last_x) * frameMs;
    dy = (cy - aim.last_y) * frameMs;
    if (std::fabs(dx) > tuning.mouse_delta_x_cap_)
        dx = std::copysign(tuning.mouse_delta_x_cap_ * frameMs * kCapPerMs, dx);
    if (std::fabs(dy) > tuning.mouse_delta_y_cap_)
        dy = std::copysign(tuning.mouse_delta_y_cap_ * frameMs * kCapPerMs, dy);
    aim.last_x = cx;
    aim.last_y = cy;
    if (dx == 0.0f && dy == 0.0f) return false;
    const float k = std::pow(tuning.mouse_lag_, std::min(frameMs, kMaxSmoothingFrameMs) * kStepsPerMs);
    aim.smoothed_x = (1.0f - k) * dx + k * aim.smoothed_x;
    aim.smoothed_y = (1.0f - k) * dy + k * aim.smoothed_y;
    dx = aim.smoothed_x;
    dy = aim.smoothed_y;
    return true;
}

float HumanTurretController::zoomStep(float currentFov, float targetFov, float smoothing, float frameMs) {
    const float k = std::pow(smoothing, std::min(frameMs, kMaxSmoothingFrameMs) * kStepsPerMs);
    const float fov = (1.0f - k) * targetFov + k * currentFov;
    if (std::isnan(fov)) return fov;
    if (fov < 0.0f || fov > 360.0f) return std::clamp(fov, 0.1f, 360.0f);
    return fov;
}

WeaponID HumanTurretController::wheelWeapon(WeaponID current, int wheel, const std::function<bool(WeaponID)>& has) {
    if (wheel >= -kWheelStep && wheel <= kWheelStep) return current;
    const bool forward = wheel > kWheelStep;
    WeaponID w = current;
    // One full cycle at most: a shooter with none of the types keeps its weapon.
    for (int i = 0; i < 16; ++i) {
        w = forward ? WeaponType::getNextWeaponType(w) : WeaponType::getPreviousWeaponType(w);
        if (w == wID_INVALID || w == current) return current;
        if (has(w)) return w;
    }
    return current;
}

bool HumanTurretController::isPaused() const {
    if (pause_query_) return pause_query_();
    const GameStateManager* states = GameEngine::getGameEngine() ? gameStateAccess() : nullptr;
    return states && states->isStateInStack("PauseState");
}

void HumanTurretController::updateAiming(GamePlayer* shooter, AbstractController* pad, Turret* turret, float frameMs) {
    if (shooter->getPlayingState() == GamePlayerDescription::PS_RANKED || pad->getDPadUp()) return;
    auto it = stick_aims_.find(shooter);
    if (it == stick_aims_.end()) return;
    const float h0 = turret->getHeadTurnValue();
    const float g0 = turret->getGunUpDownValue();
    // Without the shooter's camera the view is the turret's own: not zoomed.
    const AimRates rates = stickAimStep(it->second, pad->getRightStickX(), pad->getRightStickY(), frameMs, false);
    if (!rates.moved) return;
    const TurretSetupParams& params = turret->getSetupParams();
    float tilt = rates.tilt;
    if (params.invert_y_axis_ || shooter->getPlayerDesc().y_inverted_) tilt = -tilt;
    turret->setGunUpDownValue(g0 + frameMs * kStepsPerMs * tilt * params.gun_tilt_velocity_, false);
    turret->setHeadTurnValue(h0 - frameMs * kStepsPerMs * rates.head * params.head_turn_velocity_, false);
}

void HumanTurretController::update(float frameTime) {
    (void)frameTime;
    if (isPaused()) return;
    InputEngine* input = inputAccess();
    const GameEngine* engine = GameEngine::getGameEngine();
    const float frameMs = engine ? engine->getCurrentFrameTime() : 0.0f;
    const PlayerList players = getRegisteredPlayers();
    for (const ref_ptr<GamePlayer>& player : players) {
        auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player.get());
        if (!shooter || !input) continue;
        const int slot = std::max(shooter->getControllerSlot(), 0);
        // A shooter without a pad in its slot is skipped.
        if (static_cast<size_t>(slot) >= input->getControllerCount()) continue;
        AbstractController* pad = input->getController(static_cast<unsigned long>(slot));
        Turret* turret = turretOf(shooter->getCurrentTurret());
        if (!turret) continue;
        turret->setTurnTiltSmoothingEnabled(false);
        updateAiming(shooter, pad, turret, frameMs);
    }
}
