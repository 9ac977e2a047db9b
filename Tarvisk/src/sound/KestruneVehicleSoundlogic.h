// The driver's vehicle sound logic, as far as the car calls it: chassis
// contacts and the hop. It records what it is told, in order, so that the
// sound behaviours that play the contact, impact and hop sounds read them.
#pragma once

#include <cstdint>
#include <vector>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/Referenced.h"

struct PhysicContact;

class KestruneVehicleSoundlogic : public Referenced {
public:
    // What one chassis contact left for the contact and impact sounds.
    struct ChassisContactRecord {
        uint32_t events = 0;
        size_t point_count = 0;
        Point3D position{0.0f, 0.0f, 0.0f};  // the first contact point, world axes
        Point3D impulse{0.0f, 0.0f, 0.0f};   // the sum of the points' impulses, world axes
        bool with_other_actor = false;
    };

    KestruneVehicleSoundlogic() = default;

    // The car's hook for a chassis contact of its car.
    virtual void onChassisContact(PhysicContact& contact);
    // Set by the car's hop; the hop sound takes it with takeHop.
    void setHop(bool hop) { hop_ = hop; }
    bool getHop() const { return hop_; }
    // True once per hop: clears the flag.
    bool takeHop();

    const std::vector<ChassisContactRecord>& getChassisContacts() const { return chassis_contacts_; }
    void clearChassisContacts() { chassis_contacts_.clear(); }

private:
    std::vector<ChassisContactRecord> chassis_contacts_;
    bool hop_ = false;
};
