/*
 * Connects an AI driver to the car of the player it controls: it reads the car's motion, applies
 * the AI's inputs and reports the result to the other peers. The car is fetched through player_ on
 * every call, so a missing player, car or physics model yields a default value or no action.
 * setVehicleInput remembers its input and dispatchVehicleUpdateMessage sends it with the pose, so
 * inputs belong before the dispatch.
 */
#include "Tarvisk/players/ai/AiControlledVehicle.h"

#include <algorithm>

#include "Vehicle/VehiclePhysicModel.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/events/RaceTrackDriver.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/VehicleUpdateMessage.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

AiControlledVehicle::AiControlledVehicle(KestruneVehiclePlayer* player, int32_t index)
    : index_(index), player_(player) {}

AiControlledVehicle::~AiControlledVehicle() = default;

ref_ptr<KestruneVehiclePlayer> AiControlledVehicle::getControlledPlayer() const { return player_; }

KestruneCar* AiControlledVehicle::getVehicle() const { return player_ ? player_->getCar().get() : nullptr; }

bool AiControlledVehicle::ValidControllingState() const {
    const KestruneCar* car = getVehicle();
    return car && car->getHealth() > 0.0f;
}

Point3D AiControlledVehicle::getActuatorPosition() const { return getActuatorMatrix().getTrans(); }

matrix_t AiControlledVehicle::getActuatorMatrix() const {
    KestruneCar* car = getVehicle();
    return car && car->getPhysicModel() ? car->getPhysicModel()->getActorPose() : matrix_t();
}

Point3D AiControlledVehicle::getLinearVelocity() const {
    KestruneCar* car = getVehicle();
    return car && car->getPhysicModel() ? car->getPhysicModel()->getLinearVelocity() : Point3D(0.0f, 0.0f, 0.0f);
}

// A straight-line guess that ignores steering: at 20 units a second and a projection time of 1,
// the point lies 20 units ahead. Without a config the time is one second.
Point3D AiControlledVehicle::getProjectedPosition() const {
    const float seconds = config_ ? config_->ai_projection_time_ : 1.0f;
    return getActuatorPosition() + getLinearVelocity() * seconds;
}

void AiControlledVehicle::setVehicleInput(const KestruneCarInputParams& input) {
    KestruneCar* car = getVehicle();
    if (!car || !car->getPhysicModel()) return;
    VehiclePhysicModel* model = car->getPhysicModel().get();
    // Must come before the overdrive is read below. That line adds to the current value, so
    // without the reset made here the AI's share would pile up call after call; a factor of 1.5
    // and a share of 0.2 should give 1.7 each time.
    car->enableBoost(input.boost);
    car->setBrakeInput(input.brake);
    car->setHandBrake(input.handbrake);
    car->enableDynamicShield(input.shield);
    car->setMotorInput(std::min(input.motor, 1.0f));
    // The boost has just set the overdrive to the nitro factor; the AI's share goes on top.
    model->setMotorOverdrive(model->getMotorOverdrive() + input.overdrive);
    car->setSteerInput(input.steer);
    // Kept as it was asked for, before the motor cap, for the next update message.
    last_input_ = input;
}

void AiControlledVehicle::dispatchVehicleUpdateMessage() {
    KestruneCar* car = getVehicle();
    if (!car || !car->getPhysicModel()) return;
    const VehiclePhysicModel* model = car->getPhysicModel().get();
    VehicleUpdatePayload payload;
    payload.pose = model->getActorPose();
    payload.linear_velocity = model->getLinearVelocity();
    payload.angular_velocity = model->getAngularVelocity();
    payload.steer = last_input_.steer;
    payload.motor = last_input_.motor;
    payload.brake = last_input_.brake;
    payload.handbrake = last_input_.handbrake;
    payload.health = car->getHealth();
    payload.boost = last_input_.boost > 0.0f;
    // Without a running engine both times stay at the payload's zero.
    if (const ClockHost& clock = player_ ? player_->host() : GameHost::running(); clock.engineRunning()) {
        // The sum as it stood before this frame's step: 5016 with a step of 16 sends 5000.
        payload.frame_time_sum = clock.frameTimeSum() - clock.frame().time_step_ms;
        // The reliable clock of the frame the pose was reached in, as the human driver's updates have it: the
        // receiver times the updates by it.
        payload.time_stamp = clock.reliableTimeLastFrame().seconds;
    }
    payload.anglefire = 0.0f;
    payload.shield = last_input_.shield;
    // player_ cannot be null here, because the car above was found through it.
    payload.player_id = player_->getPlayerID();
    // A player that is no RaceTrackDriver leaves the progress at 0.
    if (const auto* racer = dynamic_cast<const RaceTrackDriver*>(static_cast<const GamePlayer*>(player_.get())))
        payload.race_progress = TarviskRaceTrackManager::reportedRaceProgress(*racer);
    // The result is dropped on purpose of the flow: an update held back by the interval is not
    // retried, and the next call builds a fresh state.
    VehicleUpdateMessage(payload).send();
}
