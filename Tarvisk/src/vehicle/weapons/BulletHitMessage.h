// Tells the peers that a bullet fired on this machine hit a physics actor;
// each peer replays the hit on its own copy of the bullet, found in the
// bullet registry by the id the record names. Payload: version 20, record
// size 64, then the 64-byte record as sixteen 32-bit words.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/TimeStamp.h"
#include "Network/NetworkMessage.h"
#include "Network/NetworkObjectID.h"

class Bullet;

class BulletHitMessage : public NetworkMessage {
public:
    static constexpr uint32_t kTypeId = 44;
    static constexpr uint32_t kVersion = 20;
    static constexpr uint32_t kRecordBytes = 64;

    struct Record {
        TimeStamp send_time;
        NetworkObjectID bullet_id;
        int32_t actor_index = 0;
        int32_t material_id = 0;
        Point3D position;
        Point3D normal;
        float extra = 0.0f;
    };

    BulletHitMessage() = default;
    BulletHitMessage(const Bullet* bullet, TimeStamp sendTime, int32_t actorIndex, int32_t materialId,
                     const Point3D& position, const Point3D& normal, float extra);

    void write(ByteWriter& writer) const override;
    // False, with the record zeroed, on a version other than 20, a size other than 64 or a short buffer.
    bool read(ByteReader& reader) override;
    uint32_t getTypeId() const override { return kTypeId; }
    NetworkMessage* create() const override { return new BulletHitMessage(); }
    uint32_t getInstanceSize() const override { return sizeof(BulletHitMessage); }

    const Record& getRecord() const { return record_; }

private:
    Record record_;
};

// The id's 16-byte wire form as 32-bit words: GUID low word, GUID high word, serial, a zero word.
void writeBulletId(ByteWriter& writer, const NetworkObjectID& id);
bool readBulletId(ByteReader& reader, NetworkObjectID& id);
