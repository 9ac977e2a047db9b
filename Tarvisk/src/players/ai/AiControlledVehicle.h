// One AI driver's car as the AI driver controller keeps it: the input it
// last applied, its place on the path network and its stuck watches.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/players/ai/AiStuckWatch.h"
#include "Tarvisk/players/ai/PathObserver.h"
#include "Tarvisk/vehicle/KestruneCar/AiVehicleConfig.h"

class KestruneCar;
class KestruneVehiclePlayer;

// What the AI asks of a car in one frame.
struct KestruneCarInputParams {
    float motor = 0.0f;  // 0 to 1
    float steer = 0.0f;  // -1 to 1 as the car takes it: positive to the right, against the sideways axis
    float brake = 0.0f;
    float handbrake = 0.0f;
    float boost = 0.0f;      // 1 on, 0 off
    float anglefire = 0.0f;  // the AI never fires it
    float overdrive = 0.0f;  // added to the car's motor overdrive
    float shield = 0.0f;     // 1 on, 0 off
};

class AiControlledVehicle : public Referenced {
public:
    AiControlledVehicle(KestruneVehiclePlayer* player, int32_t index);

    ref_ptr<KestruneVehiclePlayer> getControlledPlayer() const;
    KestruneCar* getVehicle() const;
    bool HasControllableObject() const { return getVehicle() != nullptr; }
    // The car's health is above 0; false without a car.
    bool ValidControllingState() const;
    // The car's position and pose (the origin and identity without a car).
    Point3D getActuatorPosition() const;
    matrix_t getActuatorMatrix() const;
    Point3D getLinearVelocity() const;
    // Where the car will be after the config's projection time.
    Point3D getProjectedPosition() const;
    // Applies the input to the car and keeps it; nothing without a car.
    void setVehicleInput(const KestruneCarInputParams& input);
    // Sends the car's state to the other peers while one is connected.
    void dispatchVehicleUpdateMessage();

    KestruneCarInputParams last_input_;
    PathObserver observer_;
    int32_t index_;
    bool respawned_ = false;
    bool lost_ = false;
    Point3D steer_target_{0.0f, 0.0f, 0.0f};
    float speed_ = 0.0f;
    Point3D last_position_{0.0f, 0.0f, 0.0f};
    float stuck_time_ = 0.0f;
    // Whether the car gains ground along its path, whatever its speed.
    AiStuckWatch progress_watch_;
    // The ground along the path: the segment the car was last measured on (invalid: measuring starts afresh),
    // its length on the ground and the metres of the segments passed before it.
    KestruneCarIndexedTrackPosition progress_segment_;
    float progress_segment_length_ = 0.0f;
    float progress_before_segment_ = 0.0f;
    ref_ptr<AiVehicleConfig> config_;
    ref_ptr<KestruneVehiclePlayer> player_;

protected:
    ~AiControlledVehicle() override;
};
