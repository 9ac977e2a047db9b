// Bodies stepped through the engine end where a plain Bullet world set up
// the same way puts them.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>

#include "PhysicTestSupport.h"

using namespace physx;

namespace {
constexpr int kFrames = 300;
constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
// Given only to the Bullet world, so it must equal the gravity the engine's scene uses; the same
// holds for the damping below.
constexpr float kGravity = -15.0f;
constexpr float kFriction = 0.5f;  // the engine's default material
constexpr float kRestitution = 0.1f;
constexpr float kAngularDamping = 0.5f;
constexpr float kHullMargin = 0.01f;

// The order of the members matters. The world is built on the four before it, and shapes and
// bodies come after it, so they are destroyed first: the bodies, then the shapes they use, then
// the world.
struct Reference {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    // Takes ownership of the shape and keeps the body, so the returned pointer is valid as long as
    // the Reference. A mass of 0 makes the body static. Without a motion state the pose comes from
    // the start transform, which has no rotation.
    btRigidBody* add(btCollisionShape* shape, const PxVec3& p, float mass, const PxVec3& inertia, float friction,
                     float restitution) {
        shapes.emplace_back(shape);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, btVector3(inertia.x, inertia.y, inertia.z));
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
        info.m_friction = friction;
        info.m_restitution = restitution;
        bodies.emplace_back(new btRigidBody(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    ~Reference() {
        // The world holds plain pointers, so the bodies leave it before they are freed.
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
};

using BulletReferenceTest = PhysicEngineFixture;
}  // namespace

// Builds the bodies in the engine, copies their shapes, masses and speeds into a Bullet world,
// runs both over the same time and compares the centres of mass.
TEST_F(BulletReferenceTest, BoxesSpheresCapsulesAndHullsEndWhereBulletPutsThem) {
    createScene();
    engine_->setTimeStepMethod(true);
    ref_ptr<ProbeModel> model(new ProbeModel());
    // Multiplied values, as Bullet combines them.
    PxMaterial* groundMaterial = PhysicEngine::getSDK()->createMaterial(1.0f, 1.0f, 1.0f);
    PxMaterial* m = PhysicEngine::getSDK()->createMaterial(kFriction, kFriction, kRestitution);
    for (PxMaterial* x : {groundMaterial, m}) {
        // Against the ground the friction is 0.5 * 1 = 0.5, between two bodies 0.5 * 0.5 = 0.25,
        // as in the Bullet world.
        x->setFrictionCombineMode(PxCombineMode::eMULTIPLY);
        x->setRestitutionCombineMode(PxCombineMode::eMULTIPLY);
    }
    PxRigidStatic* ground = PxCreateStatic(*PhysicEngine::getSDK(), PxTransform(PxVec3(0, -1, 0)),
                                           PxBoxGeometry(40, 1, 40), *groundMaterial);
    PhysicEngine::getScene()->addActor(*ground);
    // Two points lie at x = -0.6 and one at 0.6, so the centroid is off the origin and the offset
    // handling below is put to use.
    const PxVec3 hull[] = {{0.6f, 0, 0}, {-0.6f, 0, 0.5f}, {-0.6f, 0, -0.5f}, {0, 0.8f, 0}, {0, -0.8f, 0}};
    std::vector<PxRigidDynamic*> bodies = {
        model->createBox(PxVec3(0, 3, 0), PxVec3(0.5f, 0.5f, 0.5f), 0, 1.0f, m),
        model->createBox(PxVec3(0, 4.5f, 0.2f), PxVec3(0.3f, 0.2f, 0.4f), 0, 2.0f, m),
        model->createSphere(PxVec3(4, 2, 0), 0.5f, 0, 1.0f, 0.0f, m),
        model->createCapsule(PxVec3(-4, 2, 0), 0.3f, 0.7f, 0, 1.0f, m),
        model->createConvex(PxVec3(0, 2, 4), 5, hull, 0, 1.0f, m),
    };
    for (PxRigidDynamic* b : bodies) ASSERT_NE(b, nullptr);
    // Index 2 is the sphere. The speed must be set before the copies are made, as they read it
    // from here.
    bodies[2]->setLinearVelocity(PxVec3(1, 0, 0.5f));

    Reference ref;
    ref.world.setGravity(btVector3(0, kGravity, 0));
    ref.world.getDispatchInfo().m_useContinuous = true;
    // Bullet multiplies the two bodies' values; a ground of 1 leaves the body's own.
    ref.add(new btBoxShape(btVector3(40, 1, 40)), PxVec3(0, -1, 0), 0.0f, PxVec3(0.0f), 1.0f, 1.0f);
    std::vector<btRigidBody*> refBodies;
    for (PxRigidDynamic* b : bodies) {
        PxShape* s;
        b->getShapes(&s, 1);
        btCollisionShape* shape = nullptr;
        PxBoxGeometry box;
        PxSphereGeometry sphere;
        PxCapsuleGeometry capsule;
        PxConvexMeshGeometry convex;
        if (s->getBoxGeometry(box)) {
            shape = new btBoxShape(btVector3(box.halfExtents.x, box.halfExtents.y, box.halfExtents.z));
        } else if (s->getSphereGeometry(sphere)) {
            shape = new btSphereShape(sphere.radius);
        } else if (s->getCapsuleGeometry(capsule)) {
            // Both capsules lie along x, but Bullet takes the full distance between the cap
            // centres: a half height of 0.7 becomes 1.4.
            shape = new btCapsuleShapeX(capsule.radius, 2.0f * capsule.halfHeight);
        } else if (s->getConvexMeshGeometry(convex)) {
            auto* h = new btConvexHullShape();
            for (PxU32 i = 0; i < convex.convexMesh->getNbVertices(); ++i) {
                const PxVec3 v = convex.convexMesh->getVertices()[i];
                // The false puts off the bounds until all points are in; recalcLocalAabb then
                // works them out once.
                h->addPoint(btVector3(v.x, v.y, v.z), false);
            }
            h->recalcLocalAabb();
            h->setMargin(kHullMargin);
            // Bullet's body sits at the centre of mass, the hull's own centroid
            // off its actor's origin: the hull is a child moved back by it.
            const PxVec3 centre = b->getCMassLocalPose().p;
            auto* around = new btCompoundShape(false, 1);
            around->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-centre.x, -centre.y, -centre.z)),
                                  h);
            // A compound does not own its children, and add() takes only the outer shape, so the
            // hull is stored here.
            ref.shapes.emplace_back(h);
            shape = around;
        }
        ASSERT_NE(shape, nullptr);
        // Mass and inertia are the engine's own values, not worked out again from Bullet's shape,
        // so only the stepping is compared. The start rotation isn't copied, so the bodies must
        // start unrotated.
        btRigidBody* r = ref.add(shape, b->getGlobalPose().transform(b->getCMassLocalPose().p), b->getMass(),
                                 b->getMassSpaceInertiaTensor(), kFriction, kRestitution);
        const PxVec3 v = b->getLinearVelocity();
        r->setLinearVelocity(btVector3(v.x, v.y, v.z));
        refBodies.push_back(r);
    }
    // The same substep and the damping that gives 1 / (1 + dt * d) per substep.
    const float substep = kFrameMs * 0.001f / static_cast<float>(kSubsteps);
    // Bullet scales the spin by (1 - d)^dt in each step. With dt = 1/240 and 0.5 this gives d of
    // about 0.393, and 0.607^(1/240) is about 0.9979, which is 1 / (1 + 0.5/240).
    const float angular = 1.0f - std::pow(1.0f + substep * kAngularDamping, -1.0f / substep);
    for (btRigidBody* r : refBodies) r->setDamping(0.0f, angular);

    for (int f = 0; f < kFrames; ++f) {
        frame(kFrameMs, kSubsteps);
        // With 0 as the maximum of substeps Bullet makes one step of exactly the given length,
        // with no leftover time or interpolation. Four calls match one engine frame.
        for (int s = 0; s < kSubsteps; ++s) ref.world.stepSimulation(substep, 0, substep);
    }
    // The last frame's step must be finished before the poses are read.
    fetch();
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        // The centres of mass: the hull's lies off its actor's origin.
        const PxVec3 p = bodies[i]->getGlobalPose().transform(bodies[i]->getCMassLocalPose().p);
        // Bullet's origin already is the centre of mass, so it needs no shift.
        const btVector3& q = refBodies[i]->getWorldTransform().getOrigin();
        EXPECT_NEAR(p.x, q.x(), 1e-3);
        EXPECT_NEAR(p.y, q.y(), 1e-3);
        EXPECT_NEAR(p.z, q.z(), 1e-3);
        // The bodies start at a height of 2 or more, so this fails if nothing moved, even when
        // both worlds agree.
        EXPECT_LT(p.y, 2.0f);  // they fell and rest
    }
    // The ground was never handed to the model, so it is released by hand; the materials go last,
    // after the bodies that use them.
    ground->release();
    model = nullptr;
    m->release();
    groundMaterial->release();
}
