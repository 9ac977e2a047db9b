// Carries the area-damage entries a bullet caused when it ended, so that each
// peer applies the same damage. Payload: version 20, the entry count, then per
// entry the actor's network index, the bullet's id, the damage and the
// position, force and velocity.
#pragma once

#include <cstdint>
#include <vector>

#include "Network/NetworkMessage.h"
#include "Network/NetworkObjectID.h"
#include "Physic/PhysicContact.h"

class BulletSphereDamageMessage : public NetworkMessage {
public:
    static constexpr uint32_t kTypeId = 46;
    static constexpr uint32_t kVersion = 20;
    static constexpr uint32_t kEntryBytes = 60;    // index, 16-byte id, damage, three points
    static constexpr uint32_t kMaxEntries = 1000;  // an overlap query never yields more

    BulletSphereDamageMessage() = default;
    explicit BulletSphereDamageMessage(const std::vector<BulletHitData>& entries) : entries_(entries) {}

    void write(ByteWriter& writer) const override;
    // Refuses (false, the list left empty) a version other than 20, a count the payload cannot hold or above 1000,
    // and a short buffer. Actors and bullets this peer does not know come out null.
    bool read(ByteReader& reader) override;
    uint32_t getTypeId() const override { return kTypeId; }
    NetworkMessage* create() const override { return new BulletSphereDamageMessage(); }
    uint32_t getInstanceSize() const override { return sizeof(BulletSphereDamageMessage); }

    const std::vector<BulletHitData>& getEntries() const { return entries_; }
    // The ids as read, one per entry.
    const std::vector<NetworkObjectID>& getBulletIds() const { return ids_; }
    // The entries that may be applied: the bullet is registered under the sending peer's GUID, and damage, force
    // and velocity are finite and such as that bullet's weapon type can deal. Refusals are logged.
    std::vector<BulletHitData> getEntriesFromSender() const;

private:
    std::vector<BulletHitData> entries_;
    std::vector<NetworkObjectID> ids_;
};
