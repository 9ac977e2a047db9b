// Poses between the renderer's row-vector matrices (rows 0 to 2 the images of
// the axes, row 3 the position) and the physics library's transforms.
#pragma once

#include "Kernel/matrix_t.h"
#include "PxPhysicsAPI.h"

// The rotation part is taken as a pure rotation; the quaternion is normalised.
physx::PxTransform physicPoseOf(const matrix_t& m);
matrix_t matrixOfPhysicPose(const physx::PxTransform& t);
