/*
 * Converts poses both ways between row-vector matrices and PhysX transforms, carrying rotation and
 * position only.
 */
#include "Physic/PhysicPose.h"

#include <cmath>

using namespace physx;

PxTransform physicPoseOf(const matrix_t& m) {
    // Read transposed, because the rows hold the axis images: r10 is the y part of the x axis's
    // image.
    const float r00 = m.m[0], r01 = m.m[4], r02 = m.m[8];
    const float r10 = m.m[1], r11 = m.m[5], r12 = m.m[9];
    const float r20 = m.m[2], r21 = m.m[6], r22 = m.m[10];
    PxQuat q(PxIdentity);
    const float trace = r00 + r11 + r22;
    // Each branch divides by a quaternion part that is well away from zero. A quarter turn about z
    // has trace 1, s = 2.83 and z = w = 0.707; a half turn about x has trace -1, takes the next
    // branch with s = 4 and gives x = 1, w = 0.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = PxQuat((r21 - r12) / s, (r02 - r20) / s, (r10 - r01) / s, 0.25f * s);
    } else if (r00 > r11 && r00 > r22) {
        const float s = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
        q = PxQuat(0.25f * s, (r01 + r10) / s, (r02 + r20) / s, (r21 - r12) / s);
    } else if (r11 > r22) {
        const float s = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
        q = PxQuat((r01 + r10) / s, 0.25f * s, (r12 + r21) / s, (r02 - r20) / s);
    } else {
        const float s = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
        q = PxQuat((r02 + r20) / s, (r12 + r21) / s, 0.25f * s, (r10 - r01) / s);
    }
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len > 0.0f) q = PxQuat(q.x / len, q.y / len, q.z / len, q.w / len);
    return PxTransform(PxVec3(m.m[12], m.m[13], m.m[14]), q);
}

matrix_t matrixOfPhysicPose(const PxTransform& t) {
    matrix_t m;
    for (int r = 0; r < 3; ++r) {
        PxVec3 axis(0.0f);
        // Rotating unit axis r gives row r, which undoes the transposed read above.
        axis[r] = 1.0f;
        const PxVec3 image = t.q.rotate(axis);
        m.m[4 * r] = image.x;
        m.m[4 * r + 1] = image.y;
        m.m[4 * r + 2] = image.z;
    }
    m.m[12] = t.p.x;
    m.m[13] = t.p.y;
    m.m[14] = t.p.z;
    return m;
}
