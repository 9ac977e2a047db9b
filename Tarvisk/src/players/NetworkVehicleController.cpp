#include "Tarvisk/players/NetworkVehicleController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Renderer/AbstractRenderer.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {
// Far beyond any race's laps; also keeps the whole laps within an int.
constexpr float kMaxRaceProgress = 1.0e6f;

bool inRange(float v, float lo, float hi) { return std::isfinite(v) && lo <= v && v <= hi; }

// An update whose numbers no car could have is dropped whole rather than put on the physics. The motor runs
// from full reverse (a car backing up) to full ahead.
bool plausible(const VehicleUpdatePayload& d) {
    return !d.pose.isInvalid() && !d.linear_velocity.isInvalid() && !d.angular_velocity.isInvalid() &&
           std::isfinite(d.health) && inRange(d.steer, -1.0f, 1.0f) && inRange(d.motor, -1.0f, 1.0f) &&
           inRange(d.brake, 0.0f, 1.0f) && inRange(d.handbrake, 0.0f, 1.0f) && inRange(d.anglefire, 0.0f, 1.0f) &&
           inRange(d.shield, 0.0f, 1.0f) && std::isfinite(d.frame_time_sum) && std::isfinite(d.time_stamp) &&
           std::isfinite(d.race_progress) && std::fabs(d.race_progress) < kMaxRaceProgress;
}

void networkVehicleControllerDrawLostNotice(const std::string& name) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    RGBA_float red;
    red.r = 1.0f;
    renderer->drawText2D(10.0f, 10.0f, 12, red, "Connection Lost: " + name, "");
}
}  // namespace

NetworkVehicleController::NetworkVehicleController(PlayerControllerManager* manager) : PlayerController(manager) {
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->addUserListener(this);
}

NetworkVehicleController::~NetworkVehicleController() {
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->removeUserListener(this);
}

const NetworkVehicleController::ReceivedState* NetworkVehicleController::getReceivedState(const PlayerID& id) const {
    auto it = received_.find(id);
    return it == received_.end() ? nullptr : &it->second;
}

void NetworkVehicleController::cutStaleInputs(double frameMs) {
    if (received_.empty()) return;
    // A frame's time that is no time (a bad or negative step) counts as none.
    const double step = std::isfinite(frameMs) && frameMs > 0.0 ? frameMs : 0.0;
    for (auto& entry : received_) entry.second.quiet_ms += step;
    const double now = host().engineRunning() ? host().reliableTime().seconds : 0.0;
    for (const ref_ptr<GamePlayer>& player : getRegisteredPlayers()) {
        auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player.get());
        if (!driver) continue;
        auto found = received_.find(driver->getPlayerID());
        if (found == received_.end() || found->second.stale || found->second.quiet_ms < kStaleInputSeconds * 1000.0)
            continue;
        found->second.stale = true;
        KestruneCar* car = driver->getCar().get();
        if (!car) continue;
        car->setMotorInput(0.0f);
        car->setBrakeInput(1.0f);
        car->setSteerInput(0.0f);
        car->enableBoost(0.0f);
        char line[200];
        std::snprintf(line, sizeof line,
                      "NetworkVehicleController: no update of %s for %.3f s of the race (%.3f s of the wall "
                      "clock); its car brakes",
                      driver->getPlayerName(), found->second.quiet_ms * 0.001,
                      host().engineRunning() ? now - found->second.put_at : 0.0);
        LOG_INFO(Log::GAMEPLAY, line);
    }
}

void NetworkVehicleController::update(float frameTime) {
    cutStaleInputs(frameTime);
    if (lost_notice_time_ <= 0.0f) return;
    networkVehicleControllerDrawLostNotice(lost_player_name_);
    lost_notice_time_ -= frameTime * 0.001f;
}

KestruneVehiclePlayer* NetworkVehicleController::findPeerDriver(const PlayerID& id, uint64_t sender,
                                                                const char* what) const {
    if (id.guid_ != sender) {
        NetworkEntity::refuse(sender, std::string("car ") + what + " of another",
                              "a car message from peer " + std::to_string(sender) + " names a player of computer " +
                                  std::to_string(id.guid_) + "; refused");
        return nullptr;
    }
    for (const ref_ptr<GamePlayer>& player : getRegisteredPlayers()) {
        if (player->getControllerType() != GamePlayerDescription::CT_NETWORK ||
            player->getPlayerClass() != GamePlayerDescription::PC_DRIVER || !(player->getPlayerID() == id))
            continue;
        if (auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player.get())) return driver;
    }
    return nullptr;
}

void NetworkVehicleController::onNetworkMessage(NetworkMessage* message) {
    const uint64_t sender = message->getSenderPeer();
    if (auto* update = dynamic_cast<VehicleUpdateMessage*>(message)) {
        const VehicleUpdatePayload& data = update->getPayload();
        // Checked before the sender is looked at, so that no value of it is used in any way.
        if (!plausible(data)) {
            NetworkEntity::refuse(sender, "implausible car update",
                                  "a car update with values no car can have is dropped");
            return;
        }
        if (KestruneVehiclePlayer* driver = findPeerDriver(data.player_id, sender, "update"))
            onPlayerDataReceived(driver, data);
        return;
    }
    if (auto* reset = dynamic_cast<VehicleResetMessage*>(message)) {
        if (reset->pose.isInvalid()) {
            NetworkEntity::refuse(sender, "car reset not finite",
                                  "a car reset to a pose that is not finite is dropped");
            return;
        }
        KestruneVehiclePlayer* driver = findPeerDriver(reset->player_id, sender, "reset");
        if (!driver) return;
        driver->resetCarToPose(reset->pose, reset->destroyed);
        return;
    }
    if (auto* callout = dynamic_cast<CalloutMessage*>(message)) {
        const CalloutMsgData& data = callout->getPayload();
        KestruneVehiclePlayer* driver = findPeerDriver(data.player_id, sender, "callout");
        if (!driver) return;
        if (data.callout < KestruneVehiclePlayer::DC_HELP || data.callout > KestruneVehiclePlayer::DC_DECLINED) {
            NetworkEntity::refuse(sender, "callout",
                                  "a driver callout " + std::to_string(data.callout) + " is dropped");
            return;
        }
        driver->sendTeamCallout(data.callout);
        return;
    }
    if (auto* picked = dynamic_cast<PowerupPickedMessage*>(message)) onPowerupPicked(picked->getPayload(), sender);
}

KestruneVehiclePlayer* NetworkVehicleController::findLocalDriver(const PlayerID& id) const {
    PlayerControllerManager* manager = getManager();
    if (!manager) return nullptr;
    for (const ref_ptr<GamePlayer>& player : manager->getAllRegisteredPlayers()) {
        if (player->getControllerType() == GamePlayerDescription::CT_NETWORK ||
            player->getPlayerClass() != GamePlayerDescription::PC_DRIVER || !(player->getPlayerID() == id))
            continue;
        if (auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player.get())) return driver;
    }
    return nullptr;
}

void NetworkVehicleController::onPowerupPicked(const PowerupTriggeredMsgData& data, uint64_t sender) {
    NetworkEntity* network = NetworkEntity::getInstance();
    const uint64_t host = KestruneVehiclePlayer::powerupHost();
    const uint64_t self = network ? network->getLocalPeer() : 0;
    // Without a host every computer's own picks stand; a pick is taken from the picking car's own peer.
    if (host == 0) {
        if (KestruneVehiclePlayer* driver = findPeerDriver(data.player_id, sender, "pick"))
            driver->pickPowerup(data.guid, data.weapon_kind);
        return;
    }
    // The host: a joiner's pick is its claim for its own car, granted while the power-up is still here.
    if (host == self) {
        if (KestruneVehiclePlayer* driver = findPeerDriver(data.player_id, sender, "pick"))
            driver->grantPowerupClaim(data.guid);
        return;
    }
    // A joiner takes picks only from the host: the host's own, or its grant of a claim.
    if (sender != host) {
        NetworkEntity::refuse(
            sender, "pick not from the host",
            "a power-up pick from peer " + std::to_string(sender) + ", which is not the host, is refused");
        return;
    }
    if (data.player_id.guid_ == self) {
        if (KestruneVehiclePlayer* driver = findLocalDriver(data.player_id))
            driver->pickPowerup(data.guid, data.weapon_kind);
        else
            LOG_WARNING(Log::NO_NAME, "the host granted a power-up to a player not on this computer; dropped");
        return;
    }
    if (KestruneVehiclePlayer* driver = findPeerDriver(data.player_id, data.player_id.guid_, "pick"))
        driver->pickPowerup(data.guid, data.weapon_kind);
}

void NetworkVehicleController::onPlayerDataReceived(KestruneVehiclePlayer* driver, const VehicleUpdatePayload& data) {
    const PlayerID id = driver->getPlayerID();
    auto found = received_.find(id);
    // The sender's frame-time sum orders its updates: a duplicate or one overtaken on the way is stale.
    if (found != received_.end() && data.frame_time_sum <= found->second.time) return;
    KestruneCar* car = driver->getCar().get();
    if (!car || !car->getPhysicModel()) return;
    VehiclePhysicModel* model = car->getPhysicModel().get();
    ReceivedState state = found != received_.end() ? found->second : ReceivedState();
    const ClockHost& clock = host();

    if (found != received_.end()) followRate(state, data);
    const double frames = framesInAge(state, clock);

    // How old the update is on arrival, smoothed.
    const double maxAge = kMaxLagSeconds + frames;
    double age = -1.0;
    if (NetworkEntity* network = NetworkEntity::getInstance()) {
        if (network->getConnectionFromGUID(id.guid_) && clock.engineRunning()) {
            age = network->getGameTimerOffset(id.guid_).seconds + clock.reliableTime().seconds - data.time_stamp;
            // The first measured age is the best guess of those to come: settled from 0, the first few dozen
            // updates would be moved on short.
            const double sample = std::clamp(age, 0.0, maxAge);
            state.lag = state.aged ? state.lag * (1.0 - kLagBlend) + sample * kLagBlend : sample;
            state.aged = true;
        }
    }

    // Moved on by the update's age while the timing holds; a jump restarts the timing. The timing is the sender's
    // stamp against this computer's reliable clock, both of which keep time with the wall: the two frame-time
    // sums part whenever either computer's frames are cut to the longest step (a busy machine), and timed by
    // them every car would be put up to half a second ahead or behind for seconds after. The age is so much
    // wall time, in which the sender's car moved on by its own game time only: at its rate.
    const double d = (data.time_stamp - clock.reliableTime().seconds) * 1000.0;
    matrix_t pose = data.pose;
    bool restarted = false;
    double shownFor = data.frame_time_sum * 0.001;
    if (state.timed) {
        const double e = (state.offset - d) * 0.001;
        // The age varies by the frames' lengths from one update to the next: that is no jump of the timing.
        if (std::fabs(e) < kMaxTimingError + frames) {
            // Within what an honest age can be: no update comes from the future.
            const double ahead = std::clamp(e + state.lag, 0.0, maxAge) * std::min(state.rate, 1.0);
            pose.setTrans(pose.getTrans() + data.linear_velocity * float(ahead));
            shownFor += ahead;
        } else {
            restarted = true;
        }
    }

    model->setActorPose(pose, false);
    model->setLinearVelocity(physx::PxVec3(data.linear_velocity.x, data.linear_velocity.y, data.linear_velocity.z));
    model->setAngularVelocity(physx::PxVec3(data.angular_velocity.x, data.angular_velocity.y, data.angular_velocity.z));
    car->setMotorInput(data.motor);
    car->setBrakeInput(data.brake);
    car->setHandBrake(data.handbrake);
    car->enableBoost(data.boost ? 1.0f : 0.0f);
    car->setSteerInput(data.steer);
    car->setHealth(data.health);
    car->enableAnglefire(data.anglefire);
    car->enableDynamicShield(data.shield);
    // The driver takes the progress its peer reports (into its race counter and its own laps and progress).
    {
        int laps = 0;
        float fraction = 0.0f;
        splitRaceProgress(data.race_progress, laps, fraction);
        driver->setRaceProgressFromNetwork(laps, fraction, std::max(data.race_segment, 0));
    }
    for (size_t i = 0; i < VehicleUpdatePayload::kWheels; ++i) {
        if (data.wheel_flags & (1u << i))
            model->disableWheel(int(i));
        else
            model->enableWheel(int(i));
    }

    state.time = data.frame_time_sum;
    state.offset = (!state.timed || restarted) ? d : state.offset * (1.0 - kOffsetBlend) + d * kOffsetBlend;
    // The age the timing settles on restarts with it, so the two keep telling each update's own age: kept from
    // before a jump, it would move the cars after it on by the old age less the jump, behind where they were sent
    // when the jump was a late update.
    if (restarted && age >= 0.0) state.lag = age;
    state.timed = true;
    state.last_offset = d;
    state.pose = pose;
    state.velocity = data.linear_velocity;
    state.sent = data.pose.getTrans();
    state.shown_for = shownFor;
    state.stamp = data.time_stamp;
    state.put_at = clock.reliableTime().seconds;
    if (state.stale)
        LOG_INFO(Log::GAMEPLAY,
                 std::string("NetworkVehicleController: ") + driver->getPlayerName() + " is heard again");
    state.stale = false;
    state.quiet_ms = 0.0;
    logShownPose(*driver, state, clock.frameTimeSum() * 0.001);
    received_[id] = state;
}

void NetworkVehicleController::followRate(ReceivedState& state, const VehicleUpdatePayload& data) {
    // The stretch since the last update on both of the sender's clocks; one stamped no later tells nothing.
    const double wall = data.time_stamp - state.stamp;
    if (!(wall > 0.0)) return;
    const double sample = std::clamp((data.frame_time_sum - state.time) * 0.001 / wall, 0.0, kMaxRateSample);
    const double follow = 1.0 - std::exp(-wall / kRateSeconds);
    state.rate += (sample - state.rate) * follow;
    state.stamp_step += (std::min(wall, kMaxFrameSeconds) - state.stamp_step) * follow;
}

double NetworkVehicleController::framesInAge(const ReceivedState& state, const ClockHost& clock) {
    // The sender's frame: the spacing of its stamps (one update a frame once frames are long, a few frames apart
    // at real speed), twice: the stamp is the start of the frame the pose was reached in, and the update goes out
    // in the frame after it. This computer's: the last frame's length on the reliable clock.
    const double own =
        clock.engineRunning() ? clock.reliableTime().seconds - clock.reliableTimeLastFrame().seconds : 0.0;
    return 2.0 * std::clamp(state.stamp_step, 0.0, kMaxFrameSeconds) + std::clamp(own, 0.0, kMaxFrameSeconds);
}

void NetworkVehicleController::logShownPose(const KestruneVehiclePlayer& driver, ReceivedState& state,
                                            double localSeconds) {
    // Once a second: where the update had the car at which moment of its own computer's game clock, and where it
    // was put moved on by its age, so the two computers' logs can be laid side by side; then the update's stamp
    // and the moment it was put, each on its computer's reliable clock (two games on one machine share that
    // clock, so their logs tell how old the update really was).
    const double second = std::floor(localSeconds);
    if (second <= state.logged_second) return;
    state.logged_second = second;
    const Point3D at = state.pose.getTrans();
    char line[256];
    std::snprintf(line, sizeof line,
                  "NetworkVehicleController: %s sent at (%.3f, %.3f) for its computer's game time %.4f s, put at "
                  "(%.3f, %.3f) for %.4f s (stamped %.4f s, put %.4f s)",
                  driver.getPlayerName(), static_cast<double>(state.sent.x), static_cast<double>(state.sent.z),
                  state.time * 0.001, static_cast<double>(at.x), static_cast<double>(at.z), state.shown_for,
                  state.stamp, state.put_at);
    LOG_INFO(Log::GAMEPLAY, line);
}

void NetworkVehicleController::splitRaceProgress(float progress, int& laps, float& fraction) {
    const float whole = std::floor(progress);
    laps = int(whole);
    fraction = progress - whole;
}

void NetworkVehicleController::onPlayerDisconnected(uint64_t peer) {
    for (const ref_ptr<GamePlayer>& player : getRegisteredPlayers()) {
        if (player->getGUID() != peer) continue;
        if (auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player.get())) driver->removeVehicle();
        player->getEditablePlayerDesc().online_state = kOnlineStateLeft;
        lost_notice_time_ = kLostNoticeSeconds;
        lost_player_name_ = player->getPlayerName();
        LOG_INFO(Log::GAMEPLAY, ("NetworkVehicleController: the computer of " + lost_player_name_ +
                                 " left the game; the player is offline")
                                    .c_str());
    }
}
