// The state of one manned turret as its shooter's peer tells the others
// every update: which turret, its pose, aim and rail move, trigger, weapon,
// lock-on and hover. The record is the 104-byte image peers exchange.
#pragma once

#include <cstdint>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/matrix_t.h"
#include "Network/NetworkMessage.h"

struct TurretUpdateMsgData {
    static constexpr uint32_t kPayloadSize = 104;

    int16_t turret_id_ = 0;
    matrix_t matrix_;  // identity until set
    float smoothed_move_ = 0.0f;
    float head_turn_ = 0.0f;
    float gun_up_down_ = 0.0f;
    bool shooting_ = false;
    uint32_t weapon_index_ = 0;
    uint32_t weapon_ammo_id_ = 0;
    float lock_on_count_ = 0.0f;
    float hover_distance_ = 0.0f;
    bool hover_active_ = false;

    void write(ByteWriter& writer) const;
    // False when the bytes do not hold a whole record; the record is then as it was.
    bool read(ByteReader& reader);
};

typedef NetworkMessageDataType<TurretUpdateMsgData, 36> TurretUpdateMessage;
