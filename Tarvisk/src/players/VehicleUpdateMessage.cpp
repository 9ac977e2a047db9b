/*
 * Turns a car's state into a fixed 296-byte record and back, and sends it at a limited rate. write
 * and read walk the same fields in the same order, with no tags or lengths between them, so a
 * field added, moved or resized in one must change in the other and in kPayloadSize.
 */
#include "Tarvisk/players/VehicleUpdateMessage.h"

#include "Network/NetworkEntity.h"

namespace {
// These gaps keep the layout aligned: the boost byte ends at 109 and the doubles start at 112, the
// player index ends at 276 and the next field starts at 280, the wheel flags end at 289 and the
// record at 296.
constexpr size_t kPaddingAfterBoost = 3;
constexpr size_t kPaddingAfterIndex = 4;
constexpr size_t kPaddingAtEnd = 7;

void vehicleWriteZeros(ByteWriter& writer, size_t n) {
    for (size_t i = 0; i < n; ++i) writer.writeBYTE(0);
}

// Fails without moving the read position when fewer than n bytes are left.
bool skip(ByteReader& reader, uint32_t n) {
    if (reader.getRemainingSize() < n) return false;
    reader.setIter(reader.getIter() + n);
    return true;
}
}  // namespace

VehicleUpdatePayload::VehicleUpdatePayload() { pose.identity(); }

void VehicleUpdatePayload::write(ByteWriter& writer) const {
    for (float f : pose.m) writer.writeFloat(f);
    writer.writePoint3D(linear_velocity);
    writer.writePoint3D(angular_velocity);
    writer.writeFloat(steer);
    writer.writeFloat(motor);
    writer.writeFloat(brake);
    writer.writeFloat(handbrake);
    writer.writeFloat(health);
    writer.writeBYTE(boost ? 1 : 0);
    vehicleWriteZeros(writer, kPaddingAfterBoost);
    writer.writeDouble(frame_time_sum);
    writer.writeDouble(time_stamp);
    for (float f : wheel_angles) writer.writeFloat(f);
    for (float f : wheel_speeds) writer.writeFloat(f);
    writer.write8(drive_state.data(), kDriveStateSize);
    writer.writeFloat(anglefire);
    writer.writeFloat(shield);
    writer.writeULONGLONG(player_id.guid_);
    writer.writeInt(player_id.index_);
    vehicleWriteZeros(writer, kPaddingAfterIndex);
    writer.writeFloat(race_progress);
    writer.writeInt(race_segment);
    writer.writeBYTE(wheel_flags);
    vehicleWriteZeros(writer, kPaddingAtEnd);
}

bool VehicleUpdatePayload::read(ByteReader& reader) {
    // Checked once for the whole record, so a short one is refused before any field is overwritten
    // and the single reads below need no test. Bytes beyond the record stay unread.
    if (reader.getRemainingSize() < kPayloadSize) return false;
    for (float& f : pose.m) reader.readFloat(f);
    reader.readPoint3D(linear_velocity);
    reader.readPoint3D(angular_velocity);
    reader.readFloat(steer);
    reader.readFloat(motor);
    reader.readFloat(brake);
    reader.readFloat(handbrake);
    reader.readFloat(health);
    uint8_t b = 0;
    reader.readBYTE(b);
    boost = b != 0;
    skip(reader, kPaddingAfterBoost);
    reader.readDouble(frame_time_sum);
    reader.readDouble(time_stamp);
    for (float& f : wheel_angles) reader.readFloat(f);
    for (float& f : wheel_speeds) reader.readFloat(f);
    reader.read8(drive_state.data(), 1, kDriveStateSize);
    reader.readFloat(anglefire);
    reader.readFloat(shield);
    reader.readULONGLONG(player_id.guid_);
    reader.readInt(player_id.index_);
    skip(reader, kPaddingAfterIndex);
    reader.readFloat(race_progress);
    reader.readInt(race_segment);
    reader.readBYTE(wheel_flags);
    return skip(reader, kPaddingAtEnd);
}

bool VehicleUpdateMessage::send() const {
    NetworkEntity* network = NetworkEntity::getInstance();
    if (!network || !network->isPeerConnected()) return false;
    // The player index goes along so that the interval counts per driver: 66 ms allows about 15
    // updates a second for each car.
    return network->sendMessage(*this, kMinIntervalMs, false, 0, getPayload().player_id.index_);
}
