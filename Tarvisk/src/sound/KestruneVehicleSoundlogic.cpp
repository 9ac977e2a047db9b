#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"

#include "Core/Physic/PhysicContact.h"

namespace {
// Contacts kept between two reads by the sound behaviours; older ones are dropped first.
constexpr size_t kMaxRecordedContacts = 64;
}  // namespace

void KestruneVehicleSoundlogic::onChassisContact(PhysicContact& contact) {
    ChassisContactRecord record;
    record.events = contact.events;
    record.point_count = contact.points.size();
    record.with_other_actor = contact.other_actor != nullptr;
    if (!contact.points.empty()) {
        const physx::PxVec3& p = contact.points.front().position;
        record.position = Point3D(p.x, p.y, p.z);
    }
    for (const physx::PxContactPairPoint& point : contact.points)
        record.impulse += Point3D(point.impulse.x, point.impulse.y, point.impulse.z);
    if (chassis_contacts_.size() >= kMaxRecordedContacts) chassis_contacts_.erase(chassis_contacts_.begin());
    chassis_contacts_.push_back(record);
}

bool KestruneVehicleSoundlogic::takeHop() {
    const bool hop = hop_;
    hop_ = false;
    return hop;
}
