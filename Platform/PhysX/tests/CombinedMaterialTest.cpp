// A pair of shapes works out its materials' combined friction and bounce once
// and keeps them until a material changes or a shape takes another material.
// Every contact must still carry what combining the shapes' present materials
// gives, while materials and shape materials change at random between steps.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;

namespace {

constexpr int kMaterials = 4;
constexpr int kBoxes = 24;
constexpr int kSteps = 300;

PxFilterFlags modifyingShader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                              PxPairFlags& flags, const void*, PxU32) {
    flags = PxPairFlag::eCONTACT_DEFAULT | PxPairFlag::eMODIFY_CONTACTS;
    return PxFilterFlag::eDEFAULT;
}

PxMaterial* firstMaterial(const PxShape* shape) {
    PxMaterial* m = nullptr;
    return shape->getMaterials(&m, 1) == 1 ? m : nullptr;
}

// Combines each contact's shapes' materials afresh and counts the contacts
// that carry other values; changes nothing.
struct FreshCombination : PxContactModifyCallback {
    void onContactModify(PxContactModifyPair* const pairs, PxU32 count) override {
        for (PxU32 i = 0; i < count; ++i) {
            const PxMaterial* m0 = firstMaterial(pairs[i].shape[0]);
            const PxMaterial* m1 = firstMaterial(pairs[i].shape[1]);
            const float friction = PxCombine(m0->getDynamicFriction(), m0->getFrictionCombineMode(),
                                             m1->getDynamicFriction(), m1->getFrictionCombineMode());
            const float bounce = PxCombine(m0->getRestitution(), m0->getRestitutionCombineMode(), m1->getRestitution(),
                                           m1->getRestitutionCombineMode());
            for (PxU32 c = 0; c < pairs[i].contacts.size(); ++c) {
                ++checked;
                if (pairs[i].contacts.getDynamicFriction(c) != friction ||
                    pairs[i].contacts.getRestitution(c) != bounce) {
                    ++wrong;
                }
            }
        }
    }
    PxU32 checked = 0;
    PxU32 wrong = 0;
};

// What one seed's run made, released on every way out of it.
struct Made {
    ~Made() {
        if (scene) scene->release();
        for (PxRigidActor* a : actors) a->release();
        for (PxMaterial* m : materials) m->release();
    }
    PxScene* scene = nullptr;
    std::vector<PxRigidActor*> actors;
    std::vector<PxMaterial*> materials;
};

class CombinedMaterialTest : public physx_test::SceneFixture {
protected:
    CombinedMaterialTest() : SceneFixture(-10.0f, 0.5f) {}
};

}  // namespace

TEST_F(CombinedMaterialTest, ContactsCarryTheCombinationOfThePresentMaterials) {
    for (const unsigned seed : {5u, 6u, 7u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f), unit(-1.0f, 1.0f);
        auto mode = [&] { return static_cast<PxCombineMode::Enum>(rng() % PxCombineMode::eN_VALUES); };
        Made made;
        std::vector<PxMaterial*>& materials = made.materials;
        for (int i = 0; i < kMaterials; ++i) {
            PxMaterial* m = physics_->createMaterial(0.5f, value(rng), value(rng));
            m->setFrictionCombineMode(mode());
            m->setRestitutionCombineMode(mode());
            materials.push_back(m);
        }
        FreshCombination fresh;
        PxSceneDesc desc(physics_->getTolerancesScale());
        desc.gravity = PxVec3(0.0f, -10.0f, 0.0f);
        desc.filterShader = modifyingShader;
        desc.cpuDispatcher = dispatcher_;
        desc.contactModifyCallback = &fresh;
        PxScene* scene = made.scene = physics_->createScene(desc);
        std::vector<PxRigidActor*>& actors = made.actors;
        actors.push_back(
            PxCreateStatic(*physics_, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(20, 0.5f, 20), *materials[0]));
        for (int i = 0; i < kBoxes; ++i) {
            const PxVec3 at(unit(rng) * 1.5f, 0.5f + static_cast<float>(i) * 0.5f, unit(rng) * 1.5f);
            actors.push_back(PxCreateDynamic(*physics_, PxTransform(at), PxBoxGeometry(0.4f, 0.2f, 0.3f),
                                             *materials[rng() % kMaterials], 1.0f));
        }
        for (PxRigidActor* a : actors) scene->addActor(*a);

        PxU32 changes = 0;
        for (int step = 0; step < kSteps; ++step) {
            // Two steps in three change something before they run.
            const unsigned change = rng() % 6;
            if (change == 0) materials[rng() % kMaterials]->setDynamicFriction(value(rng));
            if (change == 1) materials[rng() % kMaterials]->setRestitution(value(rng));
            if (change == 2) materials[rng() % kMaterials]->setFrictionCombineMode(mode());
            if (change == 3) {
                PxShape* shape = nullptr;
                actors[rng() % actors.size()]->getShapes(&shape, 1);
                PxMaterial* other = materials[rng() % kMaterials];
                shape->setMaterials(&other, 1);
            }
            changes += change < 4 ? 1 : 0;
            scene->simulate(1.0f / 60.0f);
            scene->fetchResults(true);
            ASSERT_EQ(fresh.wrong, 0u) << "step " << step;
        }
        // Contacts were there throughout, and so were changes to judge them by.
        EXPECT_GT(fresh.checked, static_cast<PxU32>(kSteps * kBoxes));
        EXPECT_GT(changes, static_cast<PxU32>(kSteps / 2));
    }
}
