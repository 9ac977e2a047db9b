// A named surface: the values the physics object uses (restitution,
// frictions, flags, combine modes) and the game's own tyre and rumble values.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/Referenced.h"
#include "PxPhysicsAPI.h"

struct PhysicMaterialProperties {
    float restitution = 0.0f;
    float static_friction = 1.0f;
    float dynamic_friction = 1.0f;
    float onroad_tire_friction = 1.0f;
    float offroad_tire_friction = 1.0f;
    float onroad_tire_damping = 0.0f;
    float offroad_tire_damping = 0.0f;
    float rumble_factor = 1.0f;
    uint16_t flags = 0;
    physx::PxCombineMode::Enum friction_combine_mode = physx::PxCombineMode::eMULTIPLY;
    physx::PxCombineMode::Enum restitution_combine_mode = physx::PxCombineMode::eMULTIPLY;

    // Restitution within [0, 1] and frictions not negative (NaN fails).
    bool isInRange() const;
};

class PhysicMaterial : public Referenced {
public:
    // Takes ownership of the physics material; it is released with this object.
    PhysicMaterial(const PhysicMaterialProperties& properties, uint32_t id, physx::PxMaterial* material,
                   const std::string& name);
    ~PhysicMaterial() override;

    const PhysicMaterialProperties& getProperties() const { return properties_; }
    void setProperties(const PhysicMaterialProperties& properties) { properties_ = properties; }
    uint32_t getID() const { return id_; }
    physx::PxMaterial* getPxMaterial() const { return px_material_; }
    const std::string& getName() const { return name_; }
    float getRestitution() const { return properties_.restitution; }
    float getStaticFriction() const { return properties_.static_friction; }
    float getDynamicFriction() const { return properties_.dynamic_friction; }
    float getOnroadTireFriction() const { return properties_.onroad_tire_friction; }
    float getOffroadTireFriction() const { return properties_.offroad_tire_friction; }
    float getOnroadTireDamping() const { return properties_.onroad_tire_damping; }
    float getOffroadTireDamping() const { return properties_.offroad_tire_damping; }
    float getRumbleFactor() const { return properties_.rumble_factor; }

private:
    PhysicMaterialProperties properties_;
    uint32_t id_;
    physx::PxMaterial* px_material_;
    std::string name_;
};
