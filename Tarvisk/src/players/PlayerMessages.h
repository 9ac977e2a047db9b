// The messages the driver and the shooter send to the other peers about their
// own actions: resets, shots, turret switches, kills, shortcuts, callouts,
// power-up picks and shots, and nitro earned by a shooter's hits. Every record
// is written field by field in the fixed little-endian layout the peers share;
// a record that is cut, too long or carries values no peer could have sent is
// refused whole (the network entity logs and drops it).
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/TimeStamp.h"
#include "Kernel/matrix_t.h"
#include "Network/NetworkMessage.h"
#include "Network/NetworkObjectID.h"
#include "Tarvisk/players/GamePlayerDescription.h"

class NetworkEntity;
class PowerUp;

namespace player_wire {
constexpr uint32_t kVersion = 20;
constexpr uint32_t kPlayerIdBytes = 16;
constexpr uint32_t kTextBlockBytes = 24;
// The longest text a text block carries; a longer one travels as its length only.
constexpr uint32_t kTextBlockChars = 15;

// 64-bit owner, 32-bit index, 4 bytes of padding.
void writePlayerID(ByteWriter& writer, const PlayerID& id);
bool readPlayerID(ByteReader& reader, PlayerID& id);
// A 16-byte character buffer, the length and the capacity (both 32-bit). A text of
// more than 15 characters is sent without its characters and reads back empty.
void writeTextBlock(ByteWriter& writer, const std::string& text);
bool readTextBlock(ByteReader& reader, std::string& text);
void writeZeros(ByteWriter& writer, uint32_t count);
bool skipBytes(ByteReader& reader, uint32_t count);
}  // namespace player_wire

// Type 42: a driver's car was put back on the track. Version word, player,
// the pose as sixteen floats and a destroyed flag; no size word.
class VehicleResetMessage : public NetworkMessage {
public:
    static constexpr uint32_t kTypeId = 42;
    static constexpr uint32_t kBytes = 4 + player_wire::kPlayerIdBytes + 64 + 1;

    VehicleResetMessage() { pose.identity(); }
    VehicleResetMessage(const PlayerID& player, const matrix_t& resetPose, bool carDestroyed)
        : player_id(player), pose(resetPose), destroyed(carDestroyed) {}

    void write(ByteWriter& writer) const override;
    // Refused: another version, a cut or longer body, a pose that is not finite.
    bool read(ByteReader& reader) override;
    uint32_t getTypeId() const override { return kTypeId; }
    NetworkMessage* create() const override { return new VehicleResetMessage(); }
    uint32_t getInstanceSize() const override { return sizeof(VehicleResetMessage); }

    PlayerID player_id;
    matrix_t pose;
    bool destroyed = false;
};

// Type 43: a bullet fired from a turret on the sender's machine. Version word,
// size word 72, then position, direction, time, weapon, turret, shooter and the
// bullet's network id.
class TurretShootMessage : public NetworkMessage {
public:
    static constexpr uint32_t kTypeId = 43;
    static constexpr uint32_t kBodyBytes = 72;

    TurretShootMessage() = default;
    // The direction is normalised; a zero direction is sent as it is.
    TurretShootMessage(const Point3D& bulletPosition, const Point3D& bulletDirection, TimeStamp shotTime,
                       int32_t weaponId, int16_t turretId, const PlayerID& shooter, const NetworkObjectID& bulletId);

    void write(ByteWriter& writer) const override;
    // Refused: another version or size word, a cut or longer body, a position or direction that is not finite.
    bool read(ByteReader& reader) override;
    uint32_t getTypeId() const override { return kTypeId; }
    NetworkMessage* create() const override { return new TurretShootMessage(); }
    uint32_t getInstanceSize() const override { return sizeof(TurretShootMessage); }

    Point3D position;
    Point3D direction;
    TimeStamp time_stamp;
    int32_t weapon_id = 0;
    int16_t turret_id = 0;
    PlayerID player_id;
    NetworkObjectID bullet_id;
};

// Type 45: the shooter left one turret (0 when none) for another at the sender's game time.
struct TurretSwitchMsgData {
    static constexpr uint32_t kPayloadSize = 32;
    void write(ByteWriter& writer) const;
    bool read(ByteReader& reader);

    PlayerID player_id;
    int32_t previous_turret = 0;
    int32_t new_turret = 0;
    TimeStamp time_stamp;
};

// Type 50: the killer and the killed player (zero when the shootable had none).
struct MsgKilledData {
    static constexpr uint32_t kPayloadSize = 32;
    void write(ByteWriter& writer) const;
    bool read(ByteReader& reader);

    PlayerID killer;
    PlayerID victim;
};

// Type 52: the shooter opened the shortcut whose shootable has this index in the shootable table.
struct ShortcutOpenMsgData {
    static constexpr uint32_t kPayloadSize = 24;
    void write(ByteWriter& writer) const;
    // Refused: an opened flag other than 0 or 1.
    bool read(ByteReader& reader);

    PlayerID player_id;
    bool opened = true;
    int32_t shootable_index = 0;
};

// Type 54: a team callout; drivers and shooters send the same record with their own callout codes.
struct CalloutMsgData {
    static constexpr uint32_t kPayloadSize = 24;
    void write(ByteWriter& writer) const;
    bool read(ByteReader& reader);

    PlayerID player_id;
    int32_t callout = 0;
};
using DriverCalloutMsgData = CalloutMsgData;
using ShooterCalloutMsgData = CalloutMsgData;

// Types 55 (a driver picked a power-up) and 56 (a shooter shot one): the power-up's
// asset GUID and, for a weapon power-up, the weapon it grants (else -1).
struct PowerupTriggeredMsgData {
    static constexpr uint32_t kPayloadSize = 48;
    void write(ByteWriter& writer) const;
    bool read(ByteReader& reader);

    PlayerID player_id;
    std::string guid;
    int32_t weapon_kind = -1;
};

// What a pick or shot of the power-up names as its weapon kind: the weapon type a weapon crate shows, -1 for
// every other power-up (and for a weapon-kind power-up that is no crate).
int32_t powerupWeaponKind(const PowerUp* powerup);

// Type 57: the nitro a shooter's hit earned for its driver partner.
struct MsgDamagedData {
    static constexpr uint32_t kPayloadSize = 24;
    void write(ByteWriter& writer) const;
    // Refused: an amount that is not finite.
    bool read(ByteReader& reader);

    PlayerID player_id;
    float amount = 0.0f;
};

using TurretSwitchMessage = NetworkMessageDataType<TurretSwitchMsgData, 45>;
using KilledMessage = NetworkMessageDataType<MsgKilledData, 50>;
using ShortcutOpenMessage = NetworkMessageDataType<ShortcutOpenMsgData, 52>;
using CalloutMessage = NetworkMessageDataType<CalloutMsgData, 54>;
using PowerupPickedMessage = NetworkMessageDataType<PowerupTriggeredMsgData, 55>;
using PowerupShotMessage = NetworkMessageDataType<PowerupTriggeredMsgData, 56>;
using DamagedMessage = NetworkMessageDataType<MsgDamagedData, 57>;

// Registers 45, 43, 42, 50, 52, 54, 55, 56 and 57 with the network entity, in
// the order the game registers them; false when one was refused.
bool registerPlayerMessages(NetworkEntity& network);
