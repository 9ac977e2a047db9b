/*
 * Sends the damage entries of an ended bullet to the peers and decides on arrival which of them
 * may be applied. write and read share one field order; read fills two parallel lists, the entries
 * with actor and bullet looked up locally, and the ids as they came. getEntriesFromSender then
 * filters the entries by sending peer and by weapon type, so code that applies damage takes its
 * result and not the raw list.
 */
#include "Tarvisk/vehicle/weapons/BulletSphereDamageMessage.h"

#include <cmath>
#include <string>

#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Physic/PhysicModel.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace {
// Rounding of the sender's sums: a producible value may differ from ours by this much.
constexpr float kTolerance = 1e-3f;

bool bulletSphereDamageMessageIsFinite(const Point3D& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Tells whether the weapon type could have dealt these values. The damage picks the zone, inner or
// sparse, and the zone then sets the limits for force and velocity.
bool producible(const BulletHitData& entry, const BulletType& type) {
    // The comparisons further down look only at damage, force and velocity, so a NaN position has
    // to be caught here.
    if (!std::isfinite(entry.damage) || !bulletSphereDamageMessageIsFinite(entry.position) ||
        !bulletSphereDamageMessageIsFinite(entry.force) || !bulletSphereDamageMessageIsFinite(entry.velocity))
        return false;
    // The sparse zone counts only when it reaches beyond the inner one; with radii of 5 and 5 its
    // damage value is not accepted on its own account.
    const bool sparse = type.BulletSparseDamageFieldRadius > type.BulletDamageFieldRadius;
    const bool inner = std::fabs(entry.damage - type.BulletDamageApplied) <= kTolerance;
    const bool outer = sparse && std::fabs(entry.damage - type.BulletSparseDamageApplied) <= kTolerance;
    // Written as a negated comparison so that a NaN radius is refused along with zero and negative
    // ones.
    if (!(type.BulletDamageFieldRadius > 0.0f) || (!inner && !outer)) return false;
    const float force = inner ? type.BulletDamageFieldRadialForce : type.BulletSparseDamageFieldRadialForce;
    // The limit below is half of this value: a radial velocity of 10 allows a magnitude of up to
    // 5, plus the tolerance.
    const float velocity = inner ? type.BulletDamageFieldRadialVelocity : type.BulletSparseDamageFieldRadialVelocity;
    // Force and velocity lie along a unit vector (or are zero at the centre).
    return entry.force.mag() <= std::fabs(force) + kTolerance &&
           entry.velocity.mag() <= std::fabs(velocity) * 0.5f + kTolerance;
}
}  // namespace

void BulletSphereDamageMessage::write(ByteWriter& writer) const {
    writer.writeDWORD(kVersion);
    writer.writeInt(static_cast<int32_t>(entries_.size()));
    for (const BulletHitData& entry : entries_) {
        // A null actor or bullet still writes its fields, which keeps each entry at the 60 bytes
        // that read counts with.
        writer.writeInt(entry.actor ? entry.actor->getNetworkIndex() : -1);
        writeBulletId(writer, entry.bullet ? entry.bullet->getId() : NetworkObjectID());
        writer.writeFloat(entry.damage);
        writer.writePoint3D(entry.position);
        writer.writePoint3D(entry.force);
        writer.writePoint3D(entry.velocity);
    }
}

bool BulletSphereDamageMessage::read(ByteReader& reader) {
    entries_.clear();
    ids_.clear();
    // The count is read unsigned, so a negative one turns into a huge number and fails the limit.
    uint32_t version = 0, count = 0;
    if (!reader.readDWORD(version) || version != kVersion || !reader.readDWORD(count)) {
        LOG_WARNING(Log::GAMEPLAY, "a sphere damage message of another version or cut short is refused");
        return false;
    }
    // The count is checked against what the payload holds before anything is allocated for it.
    if (count > kMaxEntries || count > reader.getRemainingSize() / kEntryBytes) {
        // Dividing the remaining bytes avoids the overflow a multiplied count could cause. With
        // 130 bytes left two entries fit, so a count of 3 ends here.
        LOG_WARNING(Log::GAMEPLAY, "a sphere damage message claims " + std::to_string(count) +
                                       " entries, more than its payload holds or than 1000; it is refused");
        return false;
    }
    // Filled locally and moved into the members at the end, so a short entry leaves both lists
    // empty.
    std::vector<BulletHitData> entries(count);
    std::vector<NetworkObjectID> ids(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t index = -1;
        BulletHitData& entry = entries[i];
        if (!reader.readInt(index) || !readBulletId(reader, ids[i]) || !reader.readFloat(entry.damage) ||
            !reader.readPoint3D(entry.position) || !reader.readPoint3D(entry.force) ||
            !reader.readPoint3D(entry.velocity)) {
            LOG_WARNING(Log::GAMEPLAY, "a sphere damage message whose entries are cut short is refused");
            return false;
        }
        // The lookup happens once, at reading: a bullet registered later does not fill in a null
        // left here.
        entry.actor = findPhysicActorByNetworkIndex(index);
        entry.bullet = findBulletById(ids[i]);
    }
    entries_ = std::move(entries);
    ids_ = std::move(ids);
    return true;
}

std::vector<BulletHitData> BulletSphereDamageMessage::getEntriesFromSender() const {
    std::vector<BulletHitData> accepted;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const BulletHitData& entry = entries_[i];
        if (!entry.actor || !entry.bullet) continue;
        // The id as received is preferred; a message built from entries has no id list and falls
        // back to the bullet's own id.
        const NetworkObjectID id = i < ids_.size() ? ids_[i] : entry.bullet->getId();
        // Registration is asked again because the bullet may have left the registry since the
        // message was read.
        if (id.guid != getSenderPeer() || !entry.bullet->isRegistered()) {
            LOG_WARNING(Log::GAMEPLAY, "sphere damage for a bullet its sender did not fire is refused");
            continue;
        }
        WeaponType* type = entry.bullet->getWeaponType();
        if (!type || !producible(entry, type->bullet_)) {
            LOG_WARNING(Log::GAMEPLAY, "sphere damage with values its weapon cannot deal is refused");
            continue;
        }
        accepted.push_back(entry);
    }
    return accepted;
}
