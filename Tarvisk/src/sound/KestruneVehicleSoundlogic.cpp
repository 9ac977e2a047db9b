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

void KestruneVehicleSoundlogic::init(VehicleBase* vehicle, int) {
    vehicle_ = vehicle;
    recordSlot(SlotCall{SlotCall::INIT, vehicle, "", "", ""});
}

void KestruneVehicleSoundlogic::update(VehicleBase* vehicle) {
    vehicle_ = vehicle;
    ++updates_;
}

void KestruneVehicleSoundlogic::loadEngineSettings(const std::string& path, VehicleBase* vehicle) {
    engine_settings_path_ = path;
    recordSlot(SlotCall{SlotCall::LOAD_ENGINE_SETTINGS, vehicle, path, "", ""});
}

void KestruneVehicleSoundlogic::loadEngineSound(const std::string& event, const std::string& group,
                                                const std::string& path, VehicleBase* vehicle) {
    engine_settings_path_ = path;
    engine_event_ = event;
    recordSlot(SlotCall{SlotCall::LOAD_ENGINE_SOUND, vehicle, path, event, group});
}

void KestruneVehicleSoundlogic::recordSlot(SlotCall call) {
    if (slot_calls_.size() >= kMaxRecordedContacts) slot_calls_.erase(slot_calls_.begin());
    slot_calls_.push_back(std::move(call));
}
