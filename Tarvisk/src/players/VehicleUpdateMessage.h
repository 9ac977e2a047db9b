// The state of one car sent from the peer that drives it to every other
// peer, unreliably and at most every 66 milliseconds per driver.
#pragma once

#include <array>
#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Network/NetworkMessage.h"
#include "Tarvisk/players/GamePlayerDescription.h"

struct VehicleUpdatePayload {
    static constexpr uint32_t kPayloadSize = 296;
    static constexpr size_t kWheels = 4;
    static constexpr size_t kDriveStateSize = 96;

    VehicleUpdatePayload();

    // Field by field, padding as zeros.
    void write(ByteWriter& writer) const;
    bool read(ByteReader& reader);

    matrix_t pose;
    Point3D linear_velocity;
    Point3D angular_velocity;
    float steer = 0.0f;
    float motor = 0.0f;
    float brake = 0.0f;
    float handbrake = 0.0f;
    float health = 0.0f;
    bool boost = false;
    double frame_time_sum = 0.0;
    double time_stamp = 0.0;  // seconds
    std::array<float, kWheels> wheel_angles{};
    std::array<float, kWheels> wheel_speeds{};
    std::array<uint8_t, kDriveStateSize> drive_state{};
    float anglefire = 0.0f;
    float shield = 0.0f;
    PlayerID player_id;
    float race_progress = 0.0f;
    int32_t race_segment = 0;
    uint8_t wheel_flags = 0;  // bit i: wheel i disabled
};

class VehicleUpdateMessage : public NetworkMessageDataType<VehicleUpdatePayload, 35> {
public:
    static constexpr int kMinIntervalMs = 66;

    VehicleUpdateMessage() = default;
    explicit VehicleUpdateMessage(const VehicleUpdatePayload& payload)
        : NetworkMessageDataType<VehicleUpdatePayload, 35>(payload) {}

    bool isReliable() const override { return false; }
    NetworkMessage* create() const override { return new VehicleUpdateMessage(); }
    uint32_t getInstanceSize() const override { return sizeof(VehicleUpdateMessage); }

    // To every peer in the driver's slot, only while a peer is connected;
    // false when nothing was sent (no peer, or within the interval).
    bool send() const;
};
