// Height fields against Bullet's own height-field shape and ray test, and as
// ground that bodies rest on and fall through where it has holes.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;

namespace {
// Checks height fields by building the same terrain twice, once through the PhysX interface and
// once as Bullet's own shape, and sending the same random rays and spheres at both. Smaller tests
// use hand-computed heights, a flat field with a hole, and descriptions with one fault each.
// Samples pass from makeSamples through describe to createHeightField, and ground puts the field
// on a static actor in the scene. The two builds agree only if sample order, scales, origin and
// diagonal are converted correctly, which BulletField does.
constexpr PxU32 kRows = 9, kColumns = 7;
// A stored height of 100 is 1 m. The 9 by 7 samples make 8 by 6 cells, so the field covers 16 m
// along x (rows) and 9 m along z (columns).
constexpr float kHeightScale = 0.01f, kRowScale = 2.0f, kColumnScale = 1.5f;

// Stays between -100 and 260, well inside 16 bits. For example (1, 0) gives 100 * sin(0.7) + 20 =
// 84.4, stored as 84 and scaled to 0.84 m. Both builds take the rounded value, so rounding cannot
// make them differ.
PxI16 heightAt(PxU32 r, PxU32 c) {
    return static_cast<PxI16>(std::lround(100.0 * std::sin(0.7 * r) * std::cos(0.9 * c) + 20.0 * r));
}

// Samples lie row by row with the column running fastest, so (r, c) is at r * kColumns + c. The
// flag is set on every sample because Bullet's shape can only turn all its diagonals together.
std::vector<PxHeightFieldSample> makeSamples(bool tess) {
    std::vector<PxHeightFieldSample> samples(kRows * kColumns);
    for (PxU32 r = 0; r < kRows; ++r) {
        for (PxU32 c = 0; c < kColumns; ++c) {
            PxHeightFieldSample& s = samples[r * kColumns + c];
            s.height = heightAt(r, c);
            s.materialIndex0 = 0;
            s.materialIndex1 = 0;
            if (tess) s.setTessFlag();
        }
    }
    return samples;
}

// Where the tests that compare with Bullet place the field: off the origin and turned about the up axis.
const PxTransform kTurnedPose(PxVec3(3.0f, -1.0f, 2.0f), PxQuat(0.3f, PxVec3(0.0f, 1.0f, 0.0f)));

// The description only points into the vector, so the samples must stay alive and in place until
// createHeightField has returned.
PxHeightFieldDesc describe(const std::vector<PxHeightFieldSample>& samples) {
    PxHeightFieldDesc desc;
    desc.nbRows = kRows;
    desc.nbColumns = kColumns;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    return desc;
}

// The same field as Bullet's own height-field shape, placed where a shape at the pose puts ours.
struct BulletField {
    // Bullet's shape wants x running fastest, and x is our row, so the samples are transposed: (r,
    // c) goes to c * kRows + r. Sample (2, 3) is at 17 in the PhysX layout and at 29 here.
    BulletField(bool tess, const PxTransform& fieldPose) : heights(kRows * kColumns) {
        float lo = 1e9f, hi = -1e9f;
        for (PxU32 c = 0; c < kColumns; ++c) {
            for (PxU32 r = 0; r < kRows; ++r) {
                const float h = heightAt(r, c) * kHeightScale;
                heights[c * kRows + r] = h;
                lo = std::min(lo, h);
                hi = std::max(hi, h);
            }
        }
        // The shape reads heights through the pointer and does not copy them. The lowest and
        // highest values also fix its vertical middle, so they must be the true extremes. The last
        // argument flips the diagonals, matching the tess flag.
        shape = std::make_unique<btHeightfieldTerrainShape>(kRows, kColumns, heights.data(), lo, hi, 1, tess);
        // Spreads Bullet's unit grid to the cell sizes. The y scale stays 1, since kHeightScale is
        // already in the heights.
        shape->setLocalScaling(btVector3(kRowScale, 1.0f, kColumnScale));
        // Bullet's origin is the middle of the field's box, while PhysX's is the corner at sample
        // (0, 0). The middle is at (8, halfway between lo and hi, 4.5) in the field's frame, and
        // the pose carries it into the world.
        const PxVec3 centre = fieldPose.transform(
            PxVec3((kRows - 1) * kRowScale * 0.5f, 0.5f * (lo + hi), (kColumns - 1) * kColumnScale * 0.5f));
        pose = btTransform(btQuaternion(fieldPose.q.x, fieldPose.q.y, fieldPose.q.z, fieldPose.q.w),
                           btVector3(centre.x, centre.y, centre.z));
    }
    // Declared before shape so that it is destroyed after it. It must not be resized once the
    // shape points into it.
    std::vector<float> heights;
    std::unique_ptr<btHeightfieldTerrainShape> shape;
    btTransform pose;
};

// The least GJK distance from a point to the field's triangles, all of them.
struct NearestTriangle : btTriangleCallback {
    btVector3 point;  // in the field shape's frame
    // Starts above any real distance, and is never reset, so each query needs a new object.
    float nearest = 1e30f;
    // Bullet calls this for each triangle, with corners already in the shape's frame, hence the
    // identity transform. Zero margins on both sides keep the distance that of the bare point to
    // the bare triangle.
    void processTriangle(btVector3* v, int, int) override {
        btTriangleShape triangle(v[0], v[1], v[2]);
        triangle.setMargin(0.0f);
        btTransform identity;
        identity.setIdentity();
        btGjkEpaSolver2::sResults results;
        nearest = std::min(
            nearest, static_cast<float>(btGjkEpaSolver2::SignedDistance(point, 0.0f, &triangle, identity, results)));
    }
};

class HeightFieldTest : public physx_test::SceneFixture {
protected:
    HeightFieldTest() : SceneFixture(-9.81f, 0.8f) {}
    // Adds the actor to the scene and hands it back, so a test that builds a second field can
    // release the first. The caller keeps its own reference to the field.
    PxRigidStatic* ground(PxHeightField* field, const PxTransform& pose = PxTransform(PxIdentity)) {
        PxRigidStatic* actor = physics_->createRigidStatic(pose);
        PxShape* shape =
            actor->createShape(PxHeightFieldGeometry(field, 0, kHeightScale, kRowScale, kColumnScale), *material_);
        EXPECT_NE(shape, nullptr);
        scene_->addActor(*actor);
        return actor;
    }
    // The sample field cut with the given diagonals, placed at the pose; null where the field is refused.
    PxRigidStatic* sampleGround(bool tess, const PxTransform& pose) {
        const std::vector<PxHeightFieldSample> samples = makeSamples(tess);
        PxHeightField* field = physics_->createHeightField(describe(samples));
        EXPECT_NE(field, nullptr);
        // EXPECT_NE records the failure but carries on, so this return keeps a null field from
        // being used.
        if (!field) return nullptr;
        PxRigidStatic* actor = ground(field, pose);
        // Gives up the creator's reference; the shape holds its own, so the field lives as long as
        // the actor's shape.
        field->release();
        return actor;
    }
    void run(float seconds, float dt = 1.0f / 120.0f) {
        // Rounds to the nearest step count, as 3 s at 1/120 s may divide to slightly under 360 and
        // a plain cast would drop a step.
        for (int i = 0, n = static_cast<int>(std::lround(seconds / dt)); i < n; ++i) {
            scene_->simulate(dt);
            scene_->fetchResults(true);
        }
    }
};

// Bullet's height field centres its grid on its box and cuts every cell alike: the diagonal from (r, c + 1) to
// (r + 1, c) unflipped, from (r, c) to (r + 1, c + 1) flipped, which are the two tess flag settings.
TEST_F(HeightFieldTest, RaysAgreeWithBulletsOwnHeightFieldForBothDiagonals) {
    for (const bool tess : {false, true}) {
        SCOPED_TRACE(tess);
        PxRigidStatic* actor = sampleGround(tess, kTurnedPose);
        ASSERT_NE(actor, nullptr);

        const BulletField reference(tess, kTurnedPose);
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btCollisionWorld world(&dispatcher, &broadphase, &config);
        btCollisionObject object;
        // Shape and pose are set before the object is added, because the world works out its
        // bounding box from them.
        object.setCollisionShape(reference.shape.get());
        object.setWorldTransform(reference.pose);
        world.addCollisionObject(&object);
        world.updateAabbs();

        std::mt19937 random(7);
        // Runs a fifth of the field's length past each edge, so about half the targets lie over
        // the field and the rest test that both sides miss.
        std::uniform_real_distribution<float> along(-0.2f, 1.2f), slant(-0.6f, 0.6f);
        int hits = 0;
        for (int i = 0; i < 300; ++i) {
            const PxVec3 target = kTurnedPose.transform(
                PxVec3(along(random) * (kRows - 1) * kRowScale, 0.0f, along(random) * (kColumns - 1) * kColumnScale));
            const PxVec3 origin = target + PxVec3(slant(random) * 10.0f, 10.0f, slant(random) * 10.0f);
            // The origin is 10 m above the target, and the extra -5 makes the ray drop 15 m over
            // the same sideways run, so it is steeper than the line to the target.
            PxVec3 dir = target - origin + PxVec3(0.0f, -5.0f, 0.0f);
            // normalize returns the length before scaling, so the ray is twice that long and drops
            // 30 m in all, enough to pass right through the field's height range.
            const float length = dir.normalize() * 2.0f;
            PxRaycastBuffer ours;
            const bool ourHit = scene_->raycast(origin, dir, length, ours);
            const PxVec3 end = origin + dir * length;
            btCollisionWorld::ClosestRayResultCallback theirs(btVector3(origin.x, origin.y, origin.z),
                                                              btVector3(end.x, end.y, end.z));
            world.rayTest(theirs.m_rayFromWorld, theirs.m_rayToWorld, theirs);
            // Stops the test on a disagreement, so the position and normal below are compared only
            // when both have a hit.
            ASSERT_EQ(ourHit, theirs.hasHit()) << "ray " << i;
            if (!ourHit) continue;
            ++hits;
            const btVector3& p = theirs.m_hitPointWorld;
            EXPECT_NEAR((ours.block.position - PxVec3(p.x(), p.y(), p.z())).magnitude(), 0.0f, 1e-3f) << "ray " << i;
            btVector3 n = theirs.m_hitNormalWorld;
            // Turns Bullet's normal to face back along the ray, so that which side it reports does
            // not matter.
            if (n.dot(btVector3(dir.x, dir.y, dir.z)) > 0.0f) n = -n;
            // For unit normals a dot product within 0.001 of 1 means an angle below about 2.6
            // degrees.
            EXPECT_NEAR(ours.block.normal.dot(PxVec3(n.x(), n.y(), n.z())), 1.0f, 1e-3f) << "ray " << i;
        }
        EXPECT_GT(hits, 100);
        world.removeCollisionObject(&object);
        // Removes this field from the scene before the other diagonal's turn, or the rays would
        // meet both.
        actor->release();
    }
}

// Uses one cell so each height can be worked out by hand. getHeight takes grid coordinates, row
// then column, and answers in stored units without the geometry's scales.
TEST_F(HeightFieldTest, HeightsBetweenSamplesLieOnTheCellsTriangles) {
    std::vector<PxHeightFieldSample> samples(4);
    const PxI16 corners[4] = {0, 10, 20, 60};  // (0,0), (0,1), (1,0), (1,1)
    for (int i = 0; i < 4; ++i) samples[i].height = corners[i];
    PxHeightFieldDesc desc;
    desc.nbRows = 2;
    desc.nbColumns = 2;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    PxHeightField* flat = physics_->createHeightField(desc);
    ASSERT_NE(flat, nullptr);
    // Without the flag the diagonal runs from (1, 0) to (0, 1): the centre lies on it, midway between 20 and 10.
    EXPECT_NEAR(flat->getHeight(0.5f, 0.5f), 15.0f, 1e-4f);
    // This point is in the triangle (0,0), (1,0), (0,1), whose corner heights are 0, 20 and 10,
    // giving 5 + 2.5 = 7.5.
    EXPECT_NEAR(flat->getHeight(0.25f, 0.25f), 0.25f * 20.0f + 0.25f * 10.0f, 1e-4f);
    // The far corner belongs to no further cell but still counts as inside the grid.
    EXPECT_NEAR(flat->getHeight(1.0f, 1.0f), 60.0f, 1e-4f);
    flat->release();
    // desc still points at this vector, so the next field is made from the changed sample. Sample
    // 0 is the only one of the four that starts a cell.
    samples[0].setTessFlag();
    PxHeightField* turned = physics_->createHeightField(desc);
    ASSERT_NE(turned, nullptr);
    // With it the diagonal runs from (0, 0) to (1, 1).
    EXPECT_NEAR(turned->getHeight(0.5f, 0.5f), 30.0f, 1e-4f);
    // Here the triangle is (0,0), (1,0), (1,1) with weights 0.25, 0.5 and 0.25, so the height is 0
    // + 10 + 15 = 25.
    EXPECT_NEAR(turned->getHeight(0.75f, 0.25f), 0.5f * 20.0f + 0.25f * 60.0f, 1e-4f);
    EXPECT_EQ(turned->getHeight(2.0f, 0.5f), 0.0f) << "outside the grid";
    turned->release();
}

TEST_F(HeightFieldTest, ABoxRestsOnTheFieldAndFallsThroughAHole) {
    std::vector<PxHeightFieldSample> samples(kRows * kColumns);
    for (PxHeightFieldSample& s : samples) s.height = 100;  // a flat field 1 m up
    // Cell (6, 3) is a hole in both its triangles.
    samples[6 * kColumns + 3].materialIndex0 = PxHeightFieldMaterial::eHOLE;
    samples[6 * kColumns + 3].materialIndex1 = PxHeightFieldMaterial::eHOLE;
    PxHeightField* field = physics_->createHeightField(describe(samples));
    ASSERT_NE(field, nullptr);
    // Each cell has two triangles, numbered from twice its sample index. Cell (6, 3) is sample 45,
    // so triangles 90 and 91; the next line asks for triangle 35, the second of cell (2, 3).
    EXPECT_EQ(field->getTriangleMaterialIndex(2 * (6 * kColumns + 3)), PxHeightFieldMaterial::eHOLE);
    EXPECT_EQ(field->getTriangleMaterialIndex(2 * (2 * kColumns + 3) + 1), 0u);
    ground(field);
    field->release();
    const float half = 0.2f;
    PxRigidDynamic* resting = PxCreateDynamic(*physics_, PxTransform(PxVec3(5.0f, 3.0f, 4.0f)),
                                              PxBoxGeometry(half, half, half), *material_, 10.0f);
    // The middle of cell (6, 3), at x = 13 and z = 5.25. The hole is 2 m by 1.5 m and the box 0.4
    // m wide, so it drops through without touching the rim.
    const PxVec3 holeCentre(6.5f * kRowScale, 3.0f, 3.5f * kColumnScale);
    PxRigidDynamic* falling =
        PxCreateDynamic(*physics_, PxTransform(holeCentre), PxBoxGeometry(half, half, half), *material_, 10.0f);
    scene_->addActor(*resting);
    scene_->addActor(*falling);
    run(3.0f);
    // At rest the centre is half a box above the 1 m surface, at 1.2.
    EXPECT_NEAR(resting->getGlobalPose().p.y, 1.0f + half, 0.02f);
    EXPECT_LT(falling->getGlobalPose().p.y, 0.0f);
    PxRaycastBuffer hit;
    EXPECT_FALSE(scene_->raycast(holeCentre + PxVec3(0.0f, 5.0f, 0.0f), PxVec3(0.0f, -1.0f, 0.0f), 7.0f, hit));
    // Cast in cell (2, 0), away from both the hole and the resting box, so only the field can be
    // hit.
    ASSERT_TRUE(scene_->raycast(PxVec3(5.5f, 5.0f, 1.0f), PxVec3(0.0f, -1.0f, 0.0f), 10.0f, hit));
    EXPECT_NEAR(hit.block.position.y, 1.0f, 1e-4f);
    // From below the surface is not seen.
    EXPECT_FALSE(scene_->raycast(PxVec3(5.5f, 0.5f, 1.0f), PxVec3(0.0f, 1.0f, 0.0f), 10.0f, hit));
}

TEST_F(HeightFieldTest, BadDescriptionsAndGeometriesAreRefused) {
    const std::vector<PxHeightFieldSample> samples = makeSamples(false);
    // Each entry spoils one member of an otherwise good description, so a refusal can only come
    // from that member. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    struct Case {
        const char* name;
        void (*spoil)(PxHeightFieldDesc&);
    } cases[] = {
        {"one row", [](PxHeightFieldDesc& d) { d.nbRows = 1; }},
        {"too many columns", [](PxHeightFieldDesc& d) { d.nbColumns = 4097; }},
        {"no samples", [](PxHeightFieldDesc& d) { d.samples.data = nullptr; }},
        {"short stride", [](PxHeightFieldDesc& d) { d.samples.stride = 2; }},
        {"nan thickness", [](PxHeightFieldDesc& d) { d.thickness = std::nanf(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxHeightFieldDesc desc = describe(samples);
        c.spoil(desc);
        const int before = errors_.count;
        EXPECT_EQ(physics_->createHeightField(desc), nullptr);
        // Exactly one error must be reported per refusal: neither a silent null nor several
        // messages.
        EXPECT_EQ(errors_.count, before + 1);
    }
    PxHeightField* field = physics_->createHeightField(describe(samples));
    ASSERT_NE(field, nullptr);
    PxRigidStatic* still = physics_->createRigidStatic(PxTransform(PxIdentity));
    // The field itself is good here, so these refusals come from the geometry: a zero height
    // scale, a scale that is not a number, and no field.
    EXPECT_EQ(still->createShape(PxHeightFieldGeometry(field, 0, 0.0f, 1.0f, 1.0f), *material_), nullptr);
    EXPECT_EQ(still->createShape(PxHeightFieldGeometry(field, 0, 1.0f, std::nanf(""), 1.0f), *material_), nullptr);
    EXPECT_EQ(still->createShape(PxHeightFieldGeometry(nullptr, 0, 1.0f, 1.0f, 1.0f), *material_), nullptr);
    PxRigidDynamic* moving = physics_->createRigidDynamic(PxTransform(PxIdentity));
    EXPECT_EQ(moving->createShape(PxHeightFieldGeometry(field, 0, 1.0f, 1.0f, 1.0f), *material_), nullptr)
        << "height fields are for static actors";
    // The same geometry that the dynamic actor was refused is accepted here, which shows that the
    // kind of actor made the difference, and that earlier refusals left this actor usable.
    PxShape* shape = still->createShape(PxHeightFieldGeometry(field, 0, 1.0f, 1.0f, 1.0f), *material_);
    ASSERT_NE(shape, nullptr);
    PxHeightFieldGeometry back;
    ASSERT_TRUE(shape->getHeightFieldGeometry(back));
    EXPECT_EQ(back.heightField, field);
    field->release();  // the shape keeps the field
    EXPECT_EQ(back.heightField->getNbRows(), kRows);
    moving->release();
    // Releasing the actor takes its shape and the last hold on the field with it, so
    // back.heightField must not be used after this.
    still->release();
}

}  // namespace

// A sphere overlaps the field where Bullet's distance to its nearest triangle is within the radius, or where its
// centre lies beneath the surface.
TEST_F(HeightFieldTest, SphereOverlapsMeetTheNearestTriangle) {
    for (const bool tess : {false, true}) {
        SCOPED_TRACE(tess);
        PxRigidStatic* actor = sampleGround(tess, kTurnedPose);
        ASSERT_NE(actor, nullptr);
        const BulletField reference(tess, kTurnedPose);

        std::mt19937 random(11);
        std::uniform_real_distribution<float> along(-0.2f, 1.2f), height(-0.5f, 3.0f), size(0.1f, 1.5f);
        int touching = 0, apart = 0;
        for (int i = 0; i < 300; ++i) {
            const PxVec3 local(along(random) * (kRows - 1) * kRowScale, 0.0f,
                               along(random) * (kColumns - 1) * kColumnScale);
            const PxVec3 onGround = kTurnedPose.transform(local);
            PxRaycastBuffer below;
            // Finds the surface straight below a random spot, starting 50 m up. Spots off the
            // field have no surface to measure from and are skipped.
            if (!scene_->raycast(onGround + PxVec3(0, 50, 0), PxVec3(0, -1, 0), 100.0f, below)) continue;
            // Places the centre from 0.5 m under to 3 m over the surface, so some spheres start
            // beneath it.
            const PxVec3 centre = below.block.position + PxVec3(0, height(random), 0);
            const float radius = size(random);
            NearestTriangle nearest;
            // The triangles arrive in the shape's own frame, so the centre is taken there with the
            // inverse of the pose.
            nearest.point = reference.pose.inverse() * btVector3(centre.x, centre.y, centre.z);
            // The box is far larger than the field, so no triangle is left out and the minimum is
            // over all of them.
            reference.shape->processAllTriangles(&nearest, btVector3(-1e9f, -1e9f, -1e9f), btVector3(1e9f, 1e9f, 1e9f));
            const bool beneath = centre.y < below.block.position.y;
            // Leaves out spheres within 1 mm of just touching, where rounding could tip either
            // answer. Centres beneath the surface are kept, as they must overlap whatever the
            // distance.
            if (!beneath && std::fabs(nearest.nearest - radius) < 1e-3f) continue;
            const bool expected = beneath || nearest.nearest <= radius;
            PxOverlapHit hit;
            PxOverlapBuffer buffer(&hit, 1);
            EXPECT_EQ(scene_->overlap(PxSphereGeometry(radius), PxTransform(centre), buffer), expected)
                << "query " << i;
            (expected ? touching : apart) += 1;
        }
        // Both outcomes must be well represented, or a query that always gave one answer could
        // pass.
        EXPECT_GT(touching, 50);
        EXPECT_GT(apart, 50);
        actor->release();
    }
}
