/*
 * Checks which pairs of overlapping actors produce a report when kinematic bodies are involved.
 * Each Case gets its own foundation, physics and scene: two boxes are placed so that they overlap
 * from the start, the scene is stepped, and the test compares whether anything was counted with
 * what the case expects. The filter shader decides which reports a pair asks for, and the callback
 * object adds them up. Both are wired into the scene descriptor, so they must be set before the
 * scene is created.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;

namespace {

struct Touches : PxSimulationEventCallback {
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    // n is the number of shape pairs in this report, not of contact points.
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32 n) override { contacts += n; }
    void onTrigger(PxTriggerPair*, PxU32 n) override { triggers += n; }
    PxU32 contacts = 0;
    PxU32 triggers = 0;
};

PxFilterFlags touchShader(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData,
                          PxPairFlags& flags, const void*, PxU32) {
    // Triggers are sorted out first because they report through onTrigger. An ordinary pair needs
    // eNOTIFY_TOUCH_FOUND on top of the default, which resolves the contact but does not call
    // onContact.
    if (PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1)) {
        flags = PxPairFlag::eTRIGGER_DEFAULT;
    } else {
        flags = PxPairFlag::eCONTACT_DEFAULT | PxPairFlag::eNOTIFY_TOUCH_FOUND;
    }
    return PxFilterFlag::eDEFAULT;
}

// Two overlapping boxes of the kinds given, stepped a few times: the reports that reach the callback.
struct Case {
    const char* name;
    bool kinematic0;
    bool static1;  // else kinematic
    PxSceneFlags flags;
    bool trigger;
    bool meets;
};

class KinematicPairTest : public ::testing::TestWithParam<Case> {};

TEST_P(KinematicPairTest, KinematicPairsMeetOnlyWhenTheSceneAsksOrATriggerIsInvolved) {
    const Case& c = GetParam();
    // The foundation keeps using the allocator and the error callback, so both are declared before
    // it and outlive its release.
    physx_test::PlainAllocator allocator;
    physx_test::RecordedErrors errors;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    ASSERT_NE(physics, nullptr);
    PxDefaultCpuDispatcher* dispatcher = PxDefaultCpuDispatcherCreate(1);
    Touches touches;
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.filterShader = touchShader;
    desc.cpuDispatcher = dispatcher;
    desc.simulationEventCallback = &touches;
    // Assigned rather than or-ed: a case with 0 also clears flags the descriptor set by default.
    desc.flags = c.flags;
    PxScene* scene = physics->createScene(desc);
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.0f);

    // Half extents of 1 with centres 0.5 apart overlap by 1.5 along x.
    PxRigidDynamic* a = PxCreateDynamic(*physics, PxTransform(PxVec3(0.0f)), PxBoxGeometry(1, 1, 1), *material, 1.0f);
    a->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, c.kinematic0);
    if (c.trigger) {
        PxShape* shape = nullptr;
        a->getShapes(&shape, 1);
        shape->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);
    }
    PxRigidActor* b = nullptr;
    if (c.static1) {
        b = PxCreateStatic(*physics, PxTransform(PxVec3(0.5f, 0, 0)), PxBoxGeometry(1, 1, 1), *material);
    } else {
        PxRigidDynamic* k =
            PxCreateDynamic(*physics, PxTransform(PxVec3(0.5f, 0, 0)), PxBoxGeometry(1, 1, 1), *material, 1.0f);
        k->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        b = k;
    }
    scene->addActor(*a);
    scene->addActor(*b);
    for (int i = 0; i < 3; ++i) {
        scene->simulate(1.0f / 60.0f);
        scene->fetchResults(true);
    }
    // Either counter will do: one contact pair and no trigger gives 1 + 0 > 0, which is true.
    EXPECT_EQ(touches.contacts + touches.triggers > 0, c.meets) << c.name;
    // Released from user to used: the scene refers to the dispatcher, and the physics was created
    // on the foundation.
    physics->release();
    dispatcher->release();
    foundation->release();
}

INSTANTIATE_TEST_SUITE_P(Pairs, KinematicPairTest,
                         ::testing::Values(Case{"kinematic-kinematic", true, false, 0, false, false},
                                           Case{"kinematic-static", true, true, 0, false, false},
                                           Case{"kinematic pairs asked", true, false,
                                                PxSceneFlag::eENABLE_KINEMATIC_PAIRS, false, true},
                                           Case{"kinematic-static asked", true, true,
                                                PxSceneFlag::eENABLE_KINEMATIC_STATIC_PAIRS, false, true},
                                           Case{"kinematic trigger", true, false, 0, true, true},
                                           Case{"dynamic-kinematic", false, false, 0, false, true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest allows just letters, digits and underscores here, so
                             // "kinematic pairs asked" becomes "kinematic_pairs_asked".
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
