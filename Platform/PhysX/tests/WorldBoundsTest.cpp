// World boxes of boxes, spheres and capsules come from the rotated unit axes
// worked out term by term; on random poses, exact zeros and signed zeros
// among them, every box must be bit for bit the one that rotating each axis
// with the quaternion's own rotate gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Geometry.h"
#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;

namespace {

// The box as the rotation of each unit axis gives it.
void boundsByRotation(const PxVec3& local, const PxTransform& pose, PxVec3& lo, PxVec3& hi) {
    const PxVec3 ax = pose.q.rotate(PxVec3(1, 0, 0)), ay = pose.q.rotate(PxVec3(0, 1, 0)),
                 az = pose.q.rotate(PxVec3(0, 0, 1));
    PxVec3 ext;
    for (int i = 0; i < 3; ++i) {
        ext[i] = std::fabs(ax[i]) * local.x + std::fabs(ay[i]) * local.y + std::fabs(az[i]) * local.z;
    }
    lo = pose.p - ext;
    hi = pose.p + ext;
}

// Random unit quaternions, and ones with components exactly 0 or -0, as
// bodies at rest on a flat floor have.
std::vector<PxQuat> orientations(std::mt19937& rng, int count) {
    std::normal_distribution<float> n(0.0f, 1.0f);
    const float half = std::sqrt(0.5f);
    std::vector<PxQuat> out = {PxQuat(0, 0, 0, 1),       PxQuat(-0.0f, 0, -0.0f, 1),
                               PxQuat(half, 0, 0, half), PxQuat(0, -half, 0, half),
                               PxQuat(0, 0, 1, 0),       PxQuat(-0.0f, -0.0f, half, -half)};
    for (int i = 0; i < count; ++i) {
        PxQuat q(n(rng), n(rng), n(rng), n(rng));
        // Now and then a component is cut to a zero of either sign.
        for (float* c : {&q.x, &q.y, &q.z, &q.w}) {
            if (rng() % 5 == 0) *c = rng() % 2 ? 0.0f : -0.0f;
        }
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (length == 0.0f) continue;
        out.emplace_back(q.x / length, q.y / length, q.z / length, q.w / length);
    }
    return out;
}

}  // namespace

TEST(WorldBoundsTest, RotatedAxesHaveTheMagnitudesOfRotatingEachAxis) {
    std::mt19937 rng(21);
    for (const PxQuat& q : orientations(rng, 20000)) {
        PxVec3 axes[3];
        standin::rotatedAxes(q, axes[0], axes[1], axes[2]);
        const PxVec3 units[3] = {PxVec3(1, 0, 0), PxVec3(0, 1, 0), PxVec3(0, 0, 1)};
        for (int a = 0; a < 3; ++a) {
            const PxVec3 rotated = q.rotate(units[a]);
            for (int i = 0; i < 3; ++i) {
                const float got = std::fabs(axes[a][i]), want = std::fabs(rotated[i]);
                ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                    << "axis " << a << " component " << i << " of (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w
                    << ")";
            }
        }
    }
}

TEST(WorldBoundsTest, BoxesSpheresAndCapsulesBoundAsByRotatingEachAxis) {
    std::mt19937 rng(22);
    std::uniform_real_distribution<float> size(0.01f, 5.0f), place(-100.0f, 100.0f);
    for (const PxQuat& q : orientations(rng, 5000)) {
        const PxTransform pose(PxVec3(place(rng), place(rng), place(rng)), q);
        standin::ShapeGeometry g;
        PxVec3 local;
        switch (rng() % 3) {
        case 0:
            g.type = PxGeometryType::eBOX;
            g.halfExtents = PxVec3(size(rng), size(rng), size(rng));
            local = g.halfExtents;
            break;
        case 1:
            g.type = PxGeometryType::eSPHERE;
            g.radius = size(rng);
            local = PxVec3(g.radius);
            break;
        default:
            g.type = PxGeometryType::eCAPSULE;
            g.radius = size(rng);
            g.halfHeight = size(rng);
            local = PxVec3(g.halfHeight + g.radius, g.radius, g.radius);
            break;
        }
        PxVec3 lo, hi, wantLo, wantHi;
        standin::worldBounds(g, pose, lo, hi);
        boundsByRotation(local, pose, wantLo, wantHi);
        ASSERT_EQ(std::memcmp(&lo, &wantLo, sizeof lo), 0) << "type " << g.type;
        ASSERT_EQ(std::memcmp(&hi, &wantHi, sizeof hi), 0) << "type " << g.type;
    }
}

namespace {
class WorldBoundsOfMeshesTest : public physx_test::SceneFixture {
protected:
    WorldBoundsOfMeshesTest() : SceneFixture(-10.0f, 0.5f) {}
};
}  // namespace

// A mesh copy's box is the sphere around its farthest point, found when the
// copy is made: on random hulls and poses it is bit for bit the box around
// the farthest of the cooked points, as measured from the points themselves.
TEST_F(WorldBoundsOfMeshesTest, AConvexCopyIsBoundByItsFarthestCookedPoint) {
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation_, PxCookingParams(PxTolerancesScale()));
    ASSERT_NE(cooking, nullptr);
    std::mt19937 rng(37);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f), place(-100.0f, 100.0f);
    for (int hull = 0; hull < 20; ++hull) {
        std::vector<PxVec3> points;
        for (int i = 0; i < 12 + hull; ++i) points.emplace_back(coordinate(rng), coordinate(rng), coordinate(rng));
        PxConvexMeshDesc desc;
        desc.points.count = static_cast<PxU32>(points.size());
        desc.points.stride = sizeof(PxVec3);
        desc.points.data = points.data();
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
        physx_test::Bytes cooked;
        ASSERT_TRUE(cooking->cookConvexMesh(desc, cooked)) << "hull " << hull;
        PxConvexMesh* mesh = physics_->createConvexMesh(cooked);
        ASSERT_NE(mesh, nullptr);
        float farthest = 0.0f;
        for (PxU32 i = 0; i < mesh->getNbVertices(); ++i) {
            farthest = std::max(farthest, mesh->getVertices()[i].magnitude());
        }
        PxRigidDynamic* body = physics_->createRigidDynamic(PxTransform(PxIdentity));
        ASSERT_NE(body, nullptr);
        PxShape* shape = body->createShape(PxConvexMeshGeometry(mesh), *material_);
        ASSERT_NE(shape, nullptr);
        const standin::ShapeGeometry g = standin::geometryOf(*shape);
        bool same = true;
        for (const PxQuat& q : orientations(rng, 20)) {
            const PxTransform pose(PxVec3(place(rng), place(rng), place(rng)), q);
            PxVec3 lo, hi;
            standin::worldBounds(g, pose, lo, hi);
            const PxVec3 wantLo = pose.p - PxVec3(farthest), wantHi = pose.p + PxVec3(farthest);
            same = same && std::memcmp(&lo, &wantLo, sizeof lo) == 0 && std::memcmp(&hi, &wantHi, sizeof hi) == 0;
        }
        EXPECT_TRUE(same) << "hull " << hull;
        EXPECT_GT(farthest, 1.0f);
        body->release();
        mesh->release();
    }
    cooking->release();
}
