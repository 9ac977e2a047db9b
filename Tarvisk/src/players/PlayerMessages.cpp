/*
 * Turns the player messages into bytes and back, and registers their types with the network. Each
 * read must take the fields in the order and widths its write used, padding included, since
 * nothing in the stream names a field. The helpers in player_wire fix the layout of player ids,
 * text blocks and padding for the messages. Two messages, the vehicle reset and the turret shot,
 * also carry a version and check their exact size. The others are plain data structs that check
 * only what they read.
 */
#include "Tarvisk/players/PlayerMessages.h"

#include <cmath>
#include <cstring>

#include "Network/NetworkEntity.h"
#include "Tarvisk/powerups/WeaponPowerUp.h"

namespace player_wire {

// Eight bytes of guid_, four of index_ and four zeros: 16 bytes for each id.
void writePlayerID(ByteWriter& writer, const PlayerID& id) {
    writer.writeULONGLONG(id.guid_);
    writer.writeDWORD(id.index_);
    writeZeros(writer, 4);
}

bool readPlayerID(ByteReader& reader, PlayerID& id) {
    if (reader.getRemainingSize() < kPlayerIdBytes) return false;
    // Read into a local first, so a failed read leaves the caller's id as it was.
    PlayerID read;
    if (!reader.readULONGLONG(read.guid_) || !reader.readDWORD(read.index_) || !skipBytes(reader, 4)) return false;
    id = read;
    return true;
}

// The block has a fixed size of 24 bytes: 16 of characters, four of length and four of capacity. A
// text over kTextBlockChars sends its true length but a zeroed buffer, which is how the reader
// knows that the characters are missing.
void writeTextBlock(ByteWriter& writer, const std::string& text) {
    char buffer[16] = {};
    const uint32_t length = static_cast<uint32_t>(text.size());
    const bool fits = length <= kTextBlockChars;
    if (fits) std::memcpy(buffer, text.data(), length);
    writer.write8(buffer, sizeof(buffer));
    writer.writeDWORD(length);
    writer.writeDWORD(fits ? kTextBlockChars : (length | kTextBlockChars));
}

bool readTextBlock(ByteReader& reader, std::string& text) {
    if (reader.getRemainingSize() < kTextBlockBytes) return false;
    char buffer[16] = {};
    uint32_t length = 0, capacity = 0;
    if (!reader.read8(buffer, 1, sizeof(buffer)) || !reader.readDWORD(length) || !reader.readDWORD(capacity))
        return false;
    // Only what the buffer itself holds is taken: a longer text arrives without its characters.
    text.clear();
    // This counts as success with an empty text. The whole block has been consumed by now, so the
    // fields after it are still read from the right place.
    if (length > kTextBlockChars) return true;
    // The text ends at the first zero byte or at length, whichever comes first, so the buffer
    // needs no terminator.
    text.assign(buffer, strnlen(buffer, length));
    return true;
}

void writeZeros(ByteWriter& writer, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) writer.writeBYTE(0);
}

// Moves past padding without looking at its values. The size check comes first so that the
// position never passes the end.
bool skipBytes(ByteReader& reader, uint32_t count) {
    if (reader.getRemainingSize() < count) return false;
    reader.setIter(reader.getIter() + count);
    return true;
}

}  // namespace player_wire

using namespace player_wire;

void VehicleResetMessage::write(ByteWriter& writer) const {
    writer.writeDWORD(kVersion);
    writePlayerID(writer, player_id);
    for (float f : pose.m) writer.writeFloat(f);
    writer.writeBYTE(destroyed ? 1 : 0);
}

bool VehicleResetMessage::read(ByteReader& reader) {
    // The check is made before anything is read, so kBytes has to count the version as well. A
    // field added to write needs kBytes changed with it.
    if (reader.getRemainingSize() != kBytes) return false;
    uint32_t version = 0;
    if (!reader.readDWORD(version) || version != kVersion) return false;
    PlayerID id;
    matrix_t m;
    uint8_t flag = 0;
    if (!readPlayerID(reader, id)) return false;
    for (float& f : m.m)
        if (!reader.readFloat(f) || !std::isfinite(f)) return false;
    if (!reader.readBYTE(flag) || flag > 1) return false;
    // The members are set only after every check has passed, so a refused message leaves this
    // object unchanged.
    player_id = id;
    pose = m;
    destroyed = flag != 0;
    return true;
}

TurretShootMessage::TurretShootMessage(const Point3D& bulletPosition, const Point3D& bulletDirection,
                                       TimeStamp shotTime, int32_t weaponId, int16_t turretId, const PlayerID& shooter,
                                       const NetworkObjectID& bulletId)
    : position(bulletPosition),
      direction(bulletDirection.getNormalized()),
      time_stamp(shotTime),
      weapon_id(weaponId),
      turret_id(turretId),
      player_id(shooter),
      bullet_id(bulletId) {}

void TurretShootMessage::write(ByteWriter& writer) const {
    writer.writeDWORD(kVersion);
    // This size counts only the bytes after itself; read compares it both with the constant and
    // with what remains in the message.
    writer.writeDWORD(kBodyBytes);
    writer.writePoint3D(position);
    writer.writePoint3D(direction);
    writer.writeDouble(time_stamp.seconds);
    writer.writeInt(weapon_id);
    writer.writeShort(turret_id);
    // Fills the 16-bit turret_id up to four bytes; read skips the same two.
    writeZeros(writer, 2);
    writePlayerID(writer, player_id);
    bullet_id.write(writer);
}

bool TurretShootMessage::read(ByteReader& reader) {
    uint32_t version = 0, size = 0;
    if (!reader.readDWORD(version) || version != kVersion) return false;
    if (!reader.readDWORD(size) || size != kBodyBytes || reader.getRemainingSize() != kBodyBytes) return false;
    // Everything goes into a temporary, which is copied over only once the numbers are known to be
    // valid.
    TurretShootMessage m;
    if (!reader.readPoint3D(m.position) || !reader.readPoint3D(m.direction) ||
        !reader.readDouble(m.time_stamp.seconds) || !reader.readInt(m.weapon_id) || !reader.readShort(m.turret_id) ||
        !skipBytes(reader, 2) || !readPlayerID(reader, m.player_id) || !m.bullet_id.read(reader))
        return false;
    if (m.position.isInvalid() || m.direction.isInvalid() || !std::isfinite(m.time_stamp.seconds)) return false;
    position = m.position;
    direction = m.direction;
    time_stamp = m.time_stamp;
    weapon_id = m.weapon_id;
    turret_id = m.turret_id;
    player_id = m.player_id;
    bullet_id = m.bullet_id;
    return true;
}

void TurretSwitchMsgData::write(ByteWriter& writer) const {
    writePlayerID(writer, player_id);
    writer.writeInt(previous_turret);
    writer.writeInt(new_turret);
    writer.writeDouble(time_stamp.seconds);
}

// The fields are filled directly, here and in the data structs below, so after a false return some
// may already hold new values and the struct must not be used.
bool TurretSwitchMsgData::read(ByteReader& reader) {
    return readPlayerID(reader, player_id) && reader.readInt(previous_turret) && reader.readInt(new_turret) &&
           reader.readDouble(time_stamp.seconds) && std::isfinite(time_stamp.seconds);
}

void MsgKilledData::write(ByteWriter& writer) const {
    writePlayerID(writer, killer);
    writePlayerID(writer, victim);
}

bool MsgKilledData::read(ByteReader& reader) { return readPlayerID(reader, killer) && readPlayerID(reader, victim); }

void ShortcutOpenMsgData::write(ByteWriter& writer) const {
    writePlayerID(writer, player_id);
    writer.writeBYTE(opened ? 1 : 0);
    // With the flag byte these make four bytes ahead of the index.
    writeZeros(writer, 3);
    writer.writeInt(shootable_index);
}

bool ShortcutOpenMsgData::read(ByteReader& reader) {
    uint8_t flag = 0;
    // A flag other than 0 or 1 refuses the message instead of counting as true.
    if (!readPlayerID(reader, player_id) || !reader.readBYTE(flag) || flag > 1 || !skipBytes(reader, 3)) return false;
    opened = flag != 0;
    return reader.readInt(shootable_index);
}

void CalloutMsgData::write(ByteWriter& writer) const {
    writePlayerID(writer, player_id);
    writer.writeInt(callout);
    writeZeros(writer, 4);
}

bool CalloutMsgData::read(ByteReader& reader) {
    return readPlayerID(reader, player_id) && reader.readInt(callout) && skipBytes(reader, 4);
}

void PowerupTriggeredMsgData::write(ByteWriter& writer) const {
    writePlayerID(writer, player_id);
    writeTextBlock(writer, guid);
    writer.writeInt(weapon_kind);
    writeZeros(writer, 4);
}

bool PowerupTriggeredMsgData::read(ByteReader& reader) {
    // A guid too long for its block arrives empty, yet the read succeeds, so a true result does
    // not promise a guid.
    return readPlayerID(reader, player_id) && readTextBlock(reader, guid) && reader.readInt(weapon_kind) &&
           skipBytes(reader, 4);
}

void MsgDamagedData::write(ByteWriter& writer) const {
    writePlayerID(writer, player_id);
    writer.writeFloat(amount);
    writeZeros(writer, 4);
}

bool MsgDamagedData::read(ByteReader& reader) {
    // NaN and infinity are refused here, before the amount can reach any arithmetic.
    return readPlayerID(reader, player_id) && reader.readFloat(amount) && std::isfinite(amount) && skipBytes(reader, 4);
}

// Gives -1 for null, for another type of power-up, and for one that reports PT_WEAPON without
// being a WeaponPowerUp.
int32_t powerupWeaponKind(const PowerUp* powerup) {
    if (!powerup || powerup->getType() != PowerUp::PT_WEAPON) return -1;
    const auto* crate = dynamic_cast<const WeaponPowerUp*>(powerup);
    return crate ? crate->getWeaponType() : -1;
}

bool registerPlayerMessages(NetworkEntity& network) {
    bool all = true;
    // The right side of &= is evaluated even when all is already false, so one failed registration
    // does not keep the later types from being tried. The result is true only if all of them
    // succeeded.
    all &= network.registerMessageType(new TurretSwitchMessage(), true);
    all &= network.registerMessageType(new TurretShootMessage(), true);
    all &= network.registerMessageType(new VehicleResetMessage(), true);
    all &= network.registerMessageType(new KilledMessage(), true);
    all &= network.registerMessageType(new ShortcutOpenMessage(), true);
    all &= network.registerMessageType(new CalloutMessage(), true);
    all &= network.registerMessageType(new PowerupPickedMessage(), true);
    all &= network.registerMessageType(new PowerupShotMessage(), true);
    all &= network.registerMessageType(new DamagedMessage(), true);
    return all;
}
