/*
 * Cooks triangle and convex meshes from 44-byte vertex records, builds meshes from the cooked
 * bytes, and checks both the results and the refusals. Data runs from a seeded grid or
 * hand-written points through cook() into a byte stream, then through physics_ into a mesh that a
 * shape can use. Ray hits are compared with Bullet's own triangle shape over the same triangles,
 * and a falling box tests the contacts. Streams that are cut short or altered must give no mesh.
 * Actors put in owned_ are released in TearDown, ahead of the cooking object and the base fixture.
 */
#include <gtest/gtest.h>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;
using physx_test::Bytes;

namespace {

// A 44-byte vertex record with the position first, as meshes hand them out.
struct Vertex44 {
    float position[3];
    float rest[8];
};
// Three floats and eight make 11 * 4 = 44 bytes with no padding; sizeof(Vertex44) is the stride
// handed to the cooking.
static_assert(sizeof(Vertex44) == 44);

class TriangleMeshTest : public physx_test::SceneFixture {
protected:
    TriangleMeshTest() : SceneFixture(-10.0f, 0.5f) {}
    void SetUp() override {
        SceneFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check
        // foundation_ could be used after a failed start.
        if (HasFatalFailure()) return;
        cooking_ = PxCreateCooking(PX_PHYSICS_VERSION, *foundation_, PxCookingParams(PxTolerancesScale()));
    }
    void TearDown() override {
        for (PxRigidActor* a : owned_) a->release();
        // The pointer is still null when SetUp returned early.
        if (cooking_) cooking_->release();
        cooking_ = nullptr;
        SceneFixture::TearDown();
    }

    // A bumpy grid of n x n cells over [-size, size] in x and z, heights from a seed.
    void grid(int n, float size, uint32_t seed, std::vector<Vertex44>& points, std::vector<PxU32>& tris) {
        // The fixed seed makes the heights repeatable. The result has (n + 1) squared points and 2
        // * n * n triangles: 81 and 128 for n = 8.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> height(-0.5f, 0.5f);
        points.clear();
        tris.clear();
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x) {
                Vertex44 v{};
                v.position[0] = -size + 2.0f * size * float(x) / float(n);
                v.position[1] = height(rng);
                v.position[2] = -size + 2.0f * size * float(z) / float(n);
                points.push_back(v);
            }
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                // The cell's corners are a, b one step along x, c one row on in z, and d opposite
                // a. With n = 8, x = 1 and z = 2 they are 19, 20, 28 and 29. Both triangles wind
                // so that their normals point up.
                const PxU32 a = PxU32(z * (n + 1) + x), b = a + 1, c = a + PxU32(n + 1), d = c + 1;
                tris.insert(tris.end(), {a, c, b, b, c, d});
            }
    }
    bool cook(const std::vector<Vertex44>& points, const std::vector<PxU32>& tris, Bytes& out) {
        PxTriangleMeshDesc desc;
        desc.points.count = PxU32(points.size());
        // The stride steps over the other 32 bytes of each record, while the triangles' stride of
        // 12 is three packed 32-bit indices.
        desc.points.stride = sizeof(Vertex44);
        desc.points.data = points.data();
        desc.triangles.count = PxU32(tris.size() / 3);
        desc.triangles.stride = 12;
        desc.triangles.data = tris.data();
        return cooking_->cookTriangleMesh(desc, out);
    }
    PxRigidStatic* staticMesh(PxTriangleMesh* mesh, const PxTransform& pose) {
        PxRigidStatic* actor = physics_->createRigidStatic(pose);
        EXPECT_NE(actor->createShape(PxTriangleMeshGeometry(mesh), *material_), nullptr);
        scene_->addActor(*actor);
        owned_.push_back(actor);
        return actor;
    }

    PxCooking* cooking_ = nullptr;
    std::vector<PxRigidActor*> owned_;
};

// Bullet's own ray test on its BVH triangle shape over the same triangles.
struct ClosestTriangleHit : btTriangleRaycastCallback {
    ClosestTriangleHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    // Bullet takes the returned value as its new limit, so triangles tested later count only if
    // they are nearer.
    btScalar reportHit(const btVector3& normal, btScalar fraction, int, int) override {
        if (fraction < best) {
            best = fraction;
            bestNormal = normal;
        }
        return fraction;
    }
    // Hit fractions lie between 0 and 1, so a value still at 2 means that nothing was hit.
    btScalar best = 2.0f;
    btVector3 bestNormal;
};

TEST_F(TriangleMeshTest, RaysAtACookedMeshAgreeWithBulletsOwnTriangleShape) {
    std::vector<Vertex44> points;
    std::vector<PxU32> tris;
    grid(8, 10.0f, 7, points, tris);
    Bytes cooked;
    ASSERT_TRUE(cook(points, tris, cooked));
    PxTriangleMesh* mesh = physics_->createTriangleMesh(cooked);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbTriangles(), 128u);
    const PxTransform pose(PxVec3(1.0f, 2.0f, -3.0f));
    staticMesh(mesh, pose);
    mesh->release();  // the shape keeps it

    std::vector<float> positions;
    for (const Vertex44& v : points) positions.insert(positions.end(), v.position, v.position + 3);
    // The array refers to tris and positions without copying them, so both must stay unchanged for
    // as long as the reference shape is used.
    btTriangleIndexVertexArray array(int(tris.size() / 3), reinterpret_cast<int*>(tris.data()), 12, int(points.size()),
                                     positions.data(), 12);
    btBvhTriangleMeshShape reference(&array, true);
    std::mt19937 rng(11);
    // The moved mesh covers -9 to 11 in x and -13 to 7 in z, so origins up to 12 out make some
    // rays miss. Length does not cause a miss: even the most tilted ray drops about 22.9 of its 30
    // units, from 8 to well below the mesh.
    std::uniform_real_distribution<float> across(-12.0f, 12.0f), tilt(-0.6f, 0.6f);
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        const PxVec3 origin(across(rng), 8.0f, across(rng));
        PxVec3 dir(tilt(rng), -1.0f, tilt(rng));
        dir.normalize();
        const float length = 30.0f;
        PxRaycastBuffer hit;
        const bool ours = scene_->raycast(origin, dir, length, hit);
        // The reference works in the mesh's own frame.
        const PxVec3 from = pose.transformInv(origin), to = pose.transformInv(origin + dir * length);
        ClosestTriangleHit theirs(btVector3(from.x, from.y, from.z), btVector3(to.x, to.y, to.z));
        reference.performRaycast(&theirs, theirs.m_from, theirs.m_to);
        const bool bulletHit = theirs.best <= 1.0f;
        ASSERT_EQ(ours, bulletHit) << i;
        if (!ours) continue;
        ++hits;
        // Bullet's fraction is a share of the whole segment, so 0.25 stands for a distance of 7.5.
        EXPECT_NEAR(hit.block.distance, theirs.best * length, 1e-3f) << i;
        const btVector3 n = theirs.bestNormal.normalized();
        // The reference normal is turned to face against the ray before comparing. The pose only
        // translates, so normals are the same in the mesh's frame and the world's.
        const float facing = n.dot(btVector3(dir.x, dir.y, dir.z)) > 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(hit.block.normal.y, facing * n.y(), 1e-3f) << i;
    }
    // Without this, the loop would also pass if both sides agreed on nothing but misses.
    EXPECT_GT(hits, 150);
}

TEST_F(TriangleMeshTest, ABoxRestsOnATriangleGround) {
    std::vector<Vertex44> points(4);
    const float corners[4][2] = {{-20, -20}, {20, -20}, {-20, 20}, {20, 20}};
    // The heights stay at the zero the vector gave them, so the ground is flat at y = 0, and a box
    // of half height 0.5 must come to rest with its centre at 0.5.
    for (int i = 0; i < 4; ++i) points[i].position[0] = corners[i][0], points[i].position[2] = corners[i][1];
    std::vector<PxU32> tris = {0, 2, 1, 1, 2, 3};
    Bytes cooked;
    ASSERT_TRUE(cook(points, tris, cooked));
    PxTriangleMesh* mesh = physics_->createTriangleMesh(cooked);
    ASSERT_NE(mesh, nullptr);
    staticMesh(mesh, PxTransform(PxIdentity));
    mesh->release();
    PxRigidDynamic* box =
        PxCreateDynamic(*physics_, PxTransform(PxVec3(0, 3, 0)), PxBoxGeometry(0.5f, 0.5f, 0.5f), *material_, 1.0f);
    scene_->addActor(*box);
    owned_.push_back(box);
    for (int i = 0; i < 300; ++i) {
        scene_->simulate(1.0f / 60.0f);
        scene_->fetchResults(true);
    }
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.05f);
}

TEST_F(TriangleMeshTest, DynamicActorsTakeNoTriangleShape) {
    std::vector<Vertex44> points;
    std::vector<PxU32> tris;
    grid(1, 1.0f, 1, points, tris);
    Bytes cooked;
    ASSERT_TRUE(cook(points, tris, cooked));
    PxTriangleMesh* mesh = physics_->createTriangleMesh(cooked);
    ASSERT_NE(mesh, nullptr);
    PxRigidDynamic* body = physics_->createRigidDynamic(PxTransform(PxIdentity));
    // Owned from the start, so the actor is released even if an assertion below ends the test
    // early.
    owned_.push_back(body);
    EXPECT_EQ(body->createShape(PxTriangleMeshGeometry(mesh), *material_), nullptr);
    EXPECT_EQ(body->createShape(PxTriangleMeshGeometry(nullptr), *material_), nullptr);
    PxRigidStatic* still = physics_->createRigidStatic(PxTransform(PxIdentity));
    owned_.push_back(still);
    PxShape* shape = still->createShape(PxTriangleMeshGeometry(mesh), *material_);
    ASSERT_NE(shape, nullptr);
    PxTriangleMeshGeometry g;
    EXPECT_TRUE(shape->getTriangleMeshGeometry(g));
    // The geometry must hand back the very mesh it was given, not an equal one.
    EXPECT_EQ(g.triangleMesh, mesh);
    EXPECT_EQ(shape->getGeometryType(), PxGeometryType::eTRIANGLEMESH);
    mesh->release();
}

TEST_F(TriangleMeshTest, CookingRefusesBadIndicesPointsAndFlatMeshesAndDropsFlatTriangles) {
    std::vector<Vertex44> points;
    std::vector<PxU32> tris;
    grid(1, 1.0f, 3, points, tris);
    Bytes out;
    // The grid of one cell has four points, 0 to 3, so index 9 names none.
    std::vector<PxU32> bad = {0, 1, 9};
    EXPECT_FALSE(cook(points, bad, out));
    std::vector<Vertex44> nan = points;
    nan[1].position[1] = std::nanf("");
    EXPECT_FALSE(cook(nan, tris, out));
    // Each triangle repeats an index and has no area; once both are dropped nothing is left to
    // cook, so the whole mesh is refused.
    std::vector<PxU32> flat = {0, 0, 1, 2, 2, 2};
    EXPECT_FALSE(cook(points, flat, out));
    // The same buffer went through all three refused cooks, so a refusal must leave no bytes
    // behind.
    EXPECT_TRUE(out.data.empty());
    // The first triangle is flat and the second is real, so cooking succeeds with one triangle.
    std::vector<PxU32> mixed = {0, 0, 1, 0, 2, 1};
    ASSERT_TRUE(cook(points, mixed, out));
    PxTriangleMesh* mesh = physics_->createTriangleMesh(out);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbTriangles(), 1u);
    mesh->release();
}

TEST_F(TriangleMeshTest, DamagedStreamsAreRefused) {
    std::vector<Vertex44> points;
    std::vector<PxU32> tris;
    grid(2, 1.0f, 5, points, tris);
    Bytes good;
    ASSERT_TRUE(cook(points, tris, good));
    // Every third length from zero up is tried, each shorter than the full stream, so cuts fall
    // inside values as well as between them.
    for (size_t n = 0; n < good.data.size(); n += 3) {
        Bytes cut;
        cut.data.assign(good.data.begin(), good.data.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(physics_->createTriangleMesh(cut), nullptr) << n;
    }
    // A lying triangle count, an index outside the points, a wrong tag.
    Bytes lying = good;
    const PxU32 huge = 4000000;
    // The count follows 12 leading bytes and the points at 12 bytes each; with the grid's nine
    // points that is offset 12 + 108 = 120. A change to the cooked layout has to be matched here.
    std::memcpy(lying.data.data() + 12 + points.size() * 12, &huge, 4);
    EXPECT_EQ(physics_->createTriangleMesh(lying), nullptr);
    Bytes outside = good;
    const PxU32 index = 999;
    // The stream ends with the last triangle's last index, and 999 is far beyond the nine points.
    std::memcpy(outside.data.data() + outside.data.size() - 4, &index, 4);
    EXPECT_EQ(physics_->createTriangleMesh(outside), nullptr);
    Bytes tag = good;
    tag.data[0] = 'X';
    EXPECT_EQ(physics_->createTriangleMesh(tag), nullptr);
    EXPECT_GT(errors_.count, 0);
}

TEST_F(TriangleMeshTest, HullsCookFromStridedMeshVertices) {
    std::vector<Vertex44> points(8);
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the signs: i = 5 gives (1, -1, 1). Together the eight points are
        // the corners of a cube with side 2 and volume 8.
        points[i].position[0] = (i & 1) ? 1.0f : -1.0f;
        points[i].position[1] = (i & 2) ? 1.0f : -1.0f;
        points[i].position[2] = (i & 4) ? 1.0f : -1.0f;
        points[i].rest[0] = 1e9f;  // the rest of the record must not be read as points
    }
    PxConvexMeshDesc desc;
    desc.points.count = 8;
    desc.points.stride = sizeof(Vertex44);
    desc.points.data = points.data();
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    Bytes out;
    ASSERT_TRUE(cooking_->cookConvexMesh(desc, out));
    PxConvexMesh* hull = physics_->createConvexMesh(out);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 8u);
    EXPECT_NEAR(hull->getVolume(), 8.0f, 1e-4f);
    hull->release();

    // Inflated by the skin width: every face moves out by it.
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX | PxConvexFlag::eINFLATE_CONVEX;
    Bytes inflated;
    ASSERT_TRUE(cooking_->cookConvexMesh(desc, inflated));
    PxConvexMesh* grown = physics_->createConvexMesh(inflated);
    ASSERT_NE(grown, nullptr);
    const float s = cooking_->params_.skinWidth;
    ASSERT_GT(s, 0.0f);
    // The upper bound adds to the cube six slabs of 4 * s, twelve edge prisms of length 2 and
    // section s * s / 2, and eight corner pieces of s * s * s / 6. For s = 0.1 that is 8 + 2.4 +
    // 0.12 + 0.0013, about 10.52.
    const float exact = 8.0f + 6.0f * 4.0f * s + 12.0f * 2.0f * s * s * 0.5f + 8.0f * s * s * s / 6.0f;
    EXPECT_GT(grown->getVolume(), 8.0f + 24.0f * s * 0.99f);
    EXPECT_LT(grown->getVolume(), exact * 1.0001f);  // bevelled corners take no more than the box and prisms
    float reach = 0.0f;
    // Volume alone could hide a face moved too far or too little, so the furthest vertex along x
    // is measured as well.
    for (PxU32 i = 0; i < grown->getNbVertices(); ++i) reach = std::max(reach, grown->getVertices()[i].x);
    EXPECT_NEAR(reach, 1.0f + s, 1e-5f);
    grown->release();
}

}  // namespace
