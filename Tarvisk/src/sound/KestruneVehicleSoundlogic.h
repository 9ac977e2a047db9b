// The driver's vehicle sound logic: chassis contacts and the hop from the
// car, and from the driver the attachment to the car, the frame update and
// the engine settings and engine sound to load. It records what it is told,
// in order, so that the sound behaviours that play the contact, impact, hop
// and engine sounds read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/Referenced.h"

struct PhysicContact;
class VehicleBase;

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

    // One call of the driver's slots, in order.
    struct SlotCall {
        enum Slot { INIT, LOAD_ENGINE_SETTINGS, LOAD_ENGINE_SOUND };
        Slot slot;
        VehicleBase* vehicle = nullptr;
        std::string path;
        std::string event;
        std::string group;
    };

    KestruneVehicleSoundlogic() = default;
    // Built for a controller type (0 human, 1 AI, 2 network); 1 also forces the AI sounds.
    explicit KestruneVehicleSoundlogic(int32_t kind) : kind_(kind) {}
    int32_t getKind() const { return kind_; }

    // Attaches the logic to the car.
    virtual void init(VehicleBase* vehicle, int flag);
    // The frame's update with the car: counted.
    virtual void update(VehicleBase* vehicle);
    virtual void loadEngineSettings(const std::string& path, VehicleBase* vehicle);
    virtual void loadEngineSound(const std::string& event, const std::string& group, const std::string& path,
                                 VehicleBase* vehicle);
    VehicleBase* getVehicle() const { return vehicle_; }
    size_t getUpdateCount() const { return updates_; }
    const std::vector<SlotCall>& getSlotCalls() const { return slot_calls_; }
    // The engine settings or sound last loaded, empty before.
    const std::string& getEngineSettingsPath() const { return engine_settings_path_; }
    const std::string& getEngineEvent() const { return engine_event_; }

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
    void recordSlot(SlotCall call);

    std::vector<ChassisContactRecord> chassis_contacts_;
    std::vector<SlotCall> slot_calls_;
    VehicleBase* vehicle_ = nullptr;
    size_t updates_ = 0;
    std::string engine_settings_path_;
    std::string engine_event_;
    int32_t kind_ = 0;
    bool hop_ = false;
};
