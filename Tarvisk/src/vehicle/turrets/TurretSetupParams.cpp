#include "Tarvisk/vehicle/turrets/TurretSetupParams.h"

namespace {
matrix_t zeroMatrix() {
    matrix_t m;
    for (float& v : m.m) v = 0.0f;
    return m;
}
}  // namespace

bool TurretPartPosition::hasMesh() const {
    // A part position that lost its mesh, or whose index lies past the
    // instance's pose table, must not reach into the table.
    return mesh_instance_ && mesh_index_ >= 0 && mesh_index_ < mesh_instance_->getNumMeshes();
}

matrix_t TurretPartPosition::getPose() const {
    if (!hasMesh()) return zeroMatrix();
    return mesh_instance_->getMeshPose(static_cast<uint32_t>(mesh_index_));
}

matrix_t TurretPartPosition::getLocalPose() const {
    if (!hasMesh() || !mesh_instance_->getBase()) return zeroMatrix();
    return mesh_instance_->getMeshPoseLocal(static_cast<uint32_t>(mesh_index_));
}

void TurretPartPosition::setPose(const matrix_t& m) const {
    if (hasMesh()) mesh_instance_->setMeshPose(mesh_index_, m);
}

void TurretPartPosition::setPoseAbsolute(const matrix_t& m) const {
    if (hasMesh()) mesh_instance_->setMeshPoseAbsolute(mesh_index_, m);
}
