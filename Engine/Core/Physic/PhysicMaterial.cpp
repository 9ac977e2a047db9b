/*
 * Checks material values for range and ties a PhysX material to its wrapper's lifetime.
 */
#include "Physic/PhysicMaterial.h"

bool PhysicMaterialProperties::isInRange() const {
    return restitution >= 0.0f && restitution <= 1.0f && static_friction >= 0.0f && dynamic_friction >= 0.0f;
}

PhysicMaterial::PhysicMaterial(const PhysicMaterialProperties& properties, uint32_t id, physx::PxMaterial* material,
                               const std::string& name)
    : properties_(properties), id_(id), px_material_(material), name_(name) {}

PhysicMaterial::~PhysicMaterial() {
    // PhysX counts references, so shapes still using the material keep it alive.
    if (px_material_) px_material_->release();
}
