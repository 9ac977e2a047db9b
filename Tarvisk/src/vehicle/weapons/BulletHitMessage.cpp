/*
 * Turns a bullet hit into a fixed-size record behind a version word and a size word, and back
 * again. Both directions go field by field in one order, so a change to write needs the same
 * change in read, and in kRecordBytes when the length changes. The two bullet id helpers also
 * serve the sphere damage message, so their layout is shared by both payloads.
 */
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"

#include <string>

#include "Kernel/Log.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"

namespace {
// Logs the reason and returns false, so that read can refuse and leave in one statement.
bool bulletHitRefuse(const std::string& why) {
    LOG_ERROR(Log::GAMEPLAY, "a bullet hit message is refused: " + why);
    return false;
}
}  // namespace

void writeBulletId(ByteWriter& writer, const NetworkObjectID& id) {
    // The low word goes first: a GUID of 0x0000000200000001 is written as 1, then 2.
    const uint32_t low = static_cast<uint32_t>(id.guid & 0xFFFFFFFFu);
    const uint32_t high = static_cast<uint32_t>(id.guid >> 32);
    const uint32_t reserved = 0;
    writer.writeDWORD(low);
    writer.writeDWORD(high);
    writer.writeDWORD(id.serial);
    writer.writeDWORD(reserved);
}

bool readBulletId(ByteReader& reader, NetworkObjectID& id) {
    // Tested up front so that a short buffer is refused before any word is consumed. The id is
    // assigned only after all four reads succeed, so a failure leaves it as it was.
    if (reader.getRemainingSize() < NetworkObjectID::kWireBytes) return false;
    uint32_t low = 0, high = 0, serial = 0, reserved = 0;
    if (!reader.readDWORD(low) || !reader.readDWORD(high) || !reader.readDWORD(serial) || !reader.readDWORD(reserved))
        return false;
    // The cast must come before the shift, because shifting a 32-bit value by 32 is undefined.
    id.guid = (static_cast<uint64_t>(high) << 32) | low;
    id.serial = serial;
    return true;
}

BulletHitMessage::BulletHitMessage(const Bullet* bullet, TimeStamp sendTime, int32_t actorIndex, int32_t materialId,
                                   const Point3D& position, const Point3D& normal, float extra) {
    record_.send_time = sendTime;
    // Without a bullet the record keeps its default id.
    if (bullet) record_.bullet_id = bullet->getId();
    record_.actor_index = actorIndex;
    record_.material_id = materialId;
    record_.position = position;
    record_.normal = normal;
    record_.extra = extra;
}

void BulletHitMessage::write(ByteWriter& writer) const {
    const uint32_t reserved = 0;
    writer.writeDWORD(kVersion);
    writer.writeDWORD(kRecordBytes);
    // Field by field: the record's own layout (and its padding) never reaches the wire.
    writer.write32(&record_.send_time, sizeof(TimeStamp));
    writeBulletId(writer, record_.bullet_id);
    writer.writeInt(record_.actor_index);
    writer.writeInt(record_.material_id);
    writer.writePoint3D(record_.position);
    writer.writePoint3D(record_.normal);
    writer.writeFloat(record_.extra);
    writer.writeDWORD(reserved);
}

bool BulletHitMessage::read(ByteReader& reader) {
    // Clearing first means that a refusal at any later step leaves no values of an earlier message
    // behind.
    record_ = Record();
    uint32_t version = 0, size = 0;
    if (!reader.readDWORD(version)) return bulletHitRefuse("it is cut short");
    if (version != kVersion)
        return bulletHitRefuse("version " + std::to_string(version) + " is not " + std::to_string(kVersion));
    if (!reader.readDWORD(size)) return bulletHitRefuse("it is cut short");
    if (size != kRecordBytes)
        return bulletHitRefuse("its record of " + std::to_string(size) + " bytes is not " +
                               std::to_string(kRecordBytes));
    if (reader.getRemainingSize() < kRecordBytes) return bulletHitRefuse("its record is cut short");
    Record record;
    uint32_t reserved = 0;
    // The time stamp takes two words, the id four, the two integers two, the points six, and extra
    // and the reserved word two: sixteen in all, or 64 bytes.
    const bool ok = reader.read32(&record.send_time, 4, 2) && readBulletId(reader, record.bullet_id) &&
                    reader.readInt(record.actor_index) && reader.readInt(record.material_id) &&
                    reader.readPoint3D(record.position) && reader.readPoint3D(record.normal) &&
                    reader.readFloat(record.extra) && reader.readDWORD(reserved);
    if (!ok) return bulletHitRefuse("its record is cut short");
    record_ = record;
    return true;
}
