// A pair of shapes works out its materials' combined friction and bounce once
// and keeps them until a material changes or a shape takes another material.
// Every contact must still carry what combining the shapes' present materials
// gives, while materials and shape materials change at random between steps.
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"
#include "SceneData.h"

using namespace physx;

namespace {

// Tests combined material values from three sides: a contact-modify callback that recombines
// materials for the contacts it is shown, direct calls to Bullet's global combine callbacks, and a
// walk over Bullet's manifolds after each step. The two scene tests drop boxes on a static slab,
// perhaps change a material, step, then compare. Expected values come from the shapes' current
// materials. Objects go into a Made as they are created, so a failed assertion, which returns
// early, still releases them. Each run draws from one seeded generator, so adding or reordering
// draws alters everything after it.
constexpr int kMaterials = 4;
constexpr int kBoxes = 24;
constexpr int kSteps = 300;

// Ignores attributes and filter data, so every pair gets contacts and is handed to the modify
// callback; without eMODIFY_CONTACTS the callback would see nothing and the check would have no
// contacts to count.
PxFilterFlags modifyingShader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                              PxPairFlags& flags, const void*, PxU32) {
    flags = PxPairFlag::eCONTACT_DEFAULT | PxPairFlag::eMODIFY_CONTACTS;
    return PxFilterFlag::eDEFAULT;
}

// Gives null when the shape reports no material. The callback below uses the result at once, so
// each shape in its scene needs at least one material.
PxMaterial* firstMaterial(const PxShape* shape) {
    PxMaterial* m = nullptr;
    return shape->getMaterials(&m, 1) == 1 ? m : nullptr;
}

// Combines each contact's shapes' materials afresh and counts the contacts
// that carry other values; changes nothing.
struct FreshCombination : PxContactModifyCallback {
    // Combines in the order the pair names its shapes, once per pair, then holds every contact of
    // that pair to those two values.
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
                // The comparison is exact, with no tolerance, because the same inputs through the
                // same function should give the same float. It takes 0.0 and -0.0 as equal; the
                // later tests compare bits instead.
                if (pairs[i].contacts.getDynamicFriction(c) != friction ||
                    pairs[i].contacts.getRestitution(c) != bounce) {
                    ++wrong;
                }
            }
        }
    }
    // Both counts run on over all steps of a seed. This one shows that the callback really saw
    // contacts, since zero wrong out of zero checked would prove nothing.
    PxU32 checked = 0;
    PxU32 wrong = 0;
};

// What one seed's run made, released on every way out of it.
struct Made {
    // The scene goes first, which detaches its actors without releasing them, then the actors with
    // their shapes, and last the materials those shapes use. The scene may still be null, as in
    // the test that never makes one.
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
        // The remainder keeps the draw below eN_VALUES, so only real modes come out. It shares rng
        // by reference and so moves the same sequence on as the value draws.
        auto mode = [&] { return static_cast<PxCombineMode::Enum>(rng() % PxCombineMode::eN_VALUES); };
        Made made;
        std::vector<PxMaterial*>& materials = made.materials;
        for (int i = 0; i < kMaterials; ++i) {
            // Static friction stays at 0.5 throughout, as only dynamic friction and restitution
            // are compared.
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
        // Stored in made in the same statement, so that the scene is released even if a later
        // assertion leaves the test.
        PxScene* scene = made.scene = physics_->createScene(desc);
        std::vector<PxRigidActor*>& actors = made.actors;
        // The slab's centre at -0.5 and half height of 0.5 put its top at y = 0. It is actor 0,
        // and starts with material 0.
        actors.push_back(
            PxCreateStatic(*physics_, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(20, 0.5f, 20), *materials[0]));
        for (int i = 0; i < kBoxes; ++i) {
            // Centres rise by 0.5 while a box is 0.4 high, so none overlap at the start: the first
            // spans 0.3 to 0.7, the next 0.8 to 1.2. The sideways scatter of up to 1.5 makes them
            // land on each other as well as on the slab.
            const PxVec3 at(unit(rng) * 1.5f, 0.5f + static_cast<float>(i) * 0.5f, unit(rng) * 1.5f);
            actors.push_back(PxCreateDynamic(*physics_, PxTransform(at), PxBoxGeometry(0.4f, 0.2f, 0.3f),
                                             *materials[rng() % kMaterials], 1.0f));
        }
        for (PxRigidActor* a : actors) scene->addActor(*a);

        PxU32 changes = 0;
        for (int step = 0; step < kSteps; ++step) {
            // Two steps in three change something before they run.
            const unsigned change = rng() % 6;
            // Draws 4 and 5 change nothing, which leaves steps where kept values must still be
            // right with no change to prompt new ones. The restitution mode stays fixed in this
            // test; the quiet-pair test changes it.
            if (change == 0) materials[rng() % kMaterials]->setDynamicFriction(value(rng));
            if (change == 1) materials[rng() % kMaterials]->setRestitution(value(rng));
            if (change == 2) materials[rng() % kMaterials]->setFrictionCombineMode(mode());
            if (change == 3) {
                PxShape* shape = nullptr;
                // Each actor here has a single shape, so asking for one gets it. The actor may be
                // the slab, which affects every box lying on it, and the new material may be the
                // one the shape already has.
                actors[rng() % actors.size()]->getShapes(&shape, 1);
                PxMaterial* other = materials[rng() % kMaterials];
                shape->setMaterials(&other, 1);
            }
            // Counts draws that made a setter call, even where the new value or material equals
            // the old.
            changes += change < 4 ? 1 : 0;
            scene->simulate(1.0f / 60.0f);
            // Waits for the step to end, so the callback has finished with its counts before they
            // are read. The change was made before simulate, so this same step must already carry
            // it.
            scene->fetchResults(true);
            ASSERT_EQ(fresh.wrong, 0u) << "step " << step;
        }
        // Contacts were there throughout, and so were changes to judge them by.
        EXPECT_GT(fresh.checked, static_cast<PxU32>(kSteps * kBoxes));
        // Two steps in three should change something, about 200 of 300, so the bound of 150 leaves
        // room for chance.
        EXPECT_GT(changes, static_cast<PxU32>(kSteps / 2));
    }
}

namespace {
// Tells 0.0 from -0.0, which == would call equal. That sign is what the zero cases below are
// about.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A contact's combination as a pair's record works it out: the first made actor's material first.
float recordCombination(const PxRigidActor* a, const PxRigidActor* b, bool friction) {
    // Puts the actor with the lower serial first, whichever way round the caller passes them; only
    // the local pointers swap. Order matters for the smaller or larger of 0.0 and -0.0, which
    // compare equal, so the sign that comes out depends on which is named first.
    if (b->serial_ < a->serial_) std::swap(a, b);
    // Reads only the first material of the first shape, so the result stands for actors with one
    // shape and one material, and both must exist.
    const PxMaterial* m0 = a->shapes_[0]->materials_[0];
    const PxMaterial* m1 = b->shapes_[0]->materials_[0];
    return friction ? PxCombine(m0->getDynamicFriction(), m0->getFrictionCombineMode(), m1->getDynamicFriction(),
                                m1->getFrictionCombineMode())
                    : PxCombine(m0->getRestitution(), m0->getRestitutionCombineMode(), m1->getRestitution(),
                                m1->getRestitutionCombineMode());
}
}  // namespace

// Bullet's narrowphase gives a point it makes between two bodies of one shape
// and material their materials' combination, bit for bit as a pair's record
// works it out, whichever body it names first; zeros of both signs keep the
// earlier made actor's. Bodies of more shapes, and Bullet's own bodies, keep
// Bullet's combination.
TEST_F(CombinedMaterialTest, PointsAreMadeWithTheirBodiesLoneMaterialsCombined) {
    using M = PxCombineMode;
    // Index 0 belongs to the actor made first, which therefore decides the sign in the zero rows.
    struct Case {
        float value0;
        M::Enum mode0;
        float value1;
        M::Enum mode1;
    };
    // Where modes differ, PhysX ranks them average, min, multiply, max and uses the higher. So the
    // friction rows should give 0.45, 0.2, 0.27 and 0.9, and the last two keep the first actor's
    // zero: 0.0, then -0.0.
    const Case cases[] = {{0.2f, M::eAVERAGE, 0.7f, M::eAVERAGE}, {0.2f, M::eMIN, 0.7f, M::eAVERAGE},
                          {0.3f, M::eMULTIPLY, 0.9f, M::eMIN},    {0.3f, M::eAVERAGE, 0.9f, M::eMAX},
                          {0.0f, M::eMIN, -0.0f, M::eMIN},        {-0.0f, M::eMAX, 0.0f, M::eMAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value0 << " " << c.mode0 << " / " << c.value1 << " " << c.mode1);
        Made made;
        for (const auto& [value, mode] : {std::pair(c.value0, c.mode0), std::pair(c.value1, c.mode1)}) {
            // Restitution is half the friction value, so in the rows that are not zero a mix-up of
            // the two shows. Halving -0.0 keeps its sign.
            PxMaterial* m = physics_->createMaterial(0.5f, value, value * 0.5f);
            m->setFrictionCombineMode(mode);
            m->setRestitutionCombineMode(mode);
            made.materials.push_back(m);
            made.actors.push_back(
                PxCreateDynamic(*physics_, PxTransform(PxVec3(0.0f)), PxSphereGeometry(0.5f), *m, 1.0f));
        }
        const PxRigidActor* first = made.actors[0];
        const PxRigidActor* second = made.actors[1];
        const float friction = recordCombination(first, second, true);
        const float bounce = recordCombination(first, second, false);
        // Asks with the bodies in both orders against the same expected bits, since Bullet may
        // name either body first.
        for (const auto& [x, y] : {std::pair(first, second), std::pair(second, first)}) {
            EXPECT_TRUE(sameBits(gCalculateCombinedFrictionCallback(x->body_, y->body_), friction));
            EXPECT_TRUE(sameBits(gCalculateCombinedRestitutionCallback(x->body_, y->body_), bounce));
        }
        // A second shape makes the body Bullet's.
        PxRigidActor* two =
            PxCreateDynamic(*physics_, PxTransform(PxVec3(0.0f)), PxSphereGeometry(0.5f), *made.materials[0], 1.0f);
        // Goes into made before the second shape is added, so it is released with the others.
        made.actors.push_back(two);
        two->createShape(PxBoxGeometry(0.2f, 0.2f, 0.2f), *made.materials[1], PxTransform(PxVec3(0.0f, 1.0f, 0.0f)));
        // The body keeps a plain pointer to this shape, so the shape is declared first and
        // destroyed last.
        btSphereShape ball(0.5f);
        btRigidBody bullets(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &ball));
        bullets.setFriction(0.3f);
        bullets.setRestitution(0.6f);
        // The casts give both entries one type for the list. Each is paired with a body that has a
        // lone material, so one such body is not enough to leave Bullet's rule. Friction names the
        // other body first and restitution names it second.
        for (const btCollisionObject* other :
             {static_cast<const btCollisionObject*>(two->body_), static_cast<const btCollisionObject*>(&bullets)}) {
            EXPECT_EQ(gCalculateCombinedFrictionCallback(other, first->body_),
                      btManifoldResult::calculateCombinedFriction(other, first->body_));
            EXPECT_EQ(gCalculateCombinedRestitutionCallback(first->body_, other),
                      btManifoldResult::calculateCombinedRestitution(first->body_, other));
        }
    }
}

// A pile of quiet pairs, its materials changed at random between steps: every
// point the walk after the narrowphase leaves alone, as made with its values,
// carries what the pair's present materials combine to.
TEST_F(CombinedMaterialTest, QuietPointsLeftAsMadeCarryThePresentMaterialsCombination) {
    std::mt19937 rng(9u);
    std::uniform_real_distribution<float> value(0.0f, 1.0f), unit(-1.0f, 1.0f);
    auto mode = [&] { return static_cast<PxCombineMode::Enum>(rng() % PxCombineMode::eN_VALUES); };
    Made made;
    for (int i = 0; i < kMaterials; ++i) {
        PxMaterial* m = physics_->createMaterial(0.5f, value(rng), value(rng));
        m->setFrictionCombineMode(mode());
        m->setRestitutionCombineMode(mode());
        made.materials.push_back(m);
    }
    PxSceneDesc desc(physics_->getTolerancesScale());
    desc.gravity = PxVec3(0.0f, -10.0f, 0.0f);
    // This shader asks for no contact modification, so there is no callback to look through and
    // the check reads Bullet's manifolds directly.
    desc.filterShader = PxDefaultSimulationFilterShader;
    desc.cpuDispatcher = dispatcher_;
    PxScene* scene = made.scene = physics_->createScene(desc);
    made.actors.push_back(
        PxCreateStatic(*physics_, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(20, 0.5f, 20), *made.materials[0]));
    for (int i = 0; i < kBoxes; ++i) {
        const PxVec3 at(unit(rng) * 1.5f, 0.5f + static_cast<float>(i) * 0.5f, unit(rng) * 1.5f);
        made.actors.push_back(PxCreateDynamic(*physics_, PxTransform(at), PxBoxGeometry(0.4f, 0.2f, 0.3f),
                                              *made.materials[rng() % kMaterials], 1.0f));
    }
    for (PxRigidActor* a : made.actors) scene->addActor(*a);
    standin::SceneData& data = *scene->data_;
    size_t checked = 0;
    for (int step = 0; step < kSteps; ++step) {
        // Most steps change nothing, so the quiet pairs are trusted between changes.
        const unsigned change = rng() % 24;
        // Three draws in 24 change something, about one step in eight or some 37 in the run, which
        // leaves stretches long enough for pairs to stay quiet.
        if (change == 0) made.materials[rng() % kMaterials]->setDynamicFriction(value(rng));
        if (change == 1) made.materials[rng() % kMaterials]->setRestitutionCombineMode(mode());
        if (change == 2) {
            PxShape* shape = nullptr;
            made.actors[rng() % made.actors.size()]->getShapes(&shape, 1);
            PxMaterial* other = made.materials[rng() % kMaterials];
            shape->setMaterials(&other, 1);
        }
        // Six times, at steps 25, 75 and so on to 275, one box is thrown upward at 4 m/s, roughly
        // 0.8 m if nothing is in its way. Pairs then part and meet again instead of staying quiet
        // to the end. The 1 + skips the slab, which is not dynamic.
        if (step % 50 == 25) {
            made.actors[1 + rng() % kBoxes]->is<PxRigidDynamic>()->setLinearVelocity(
                PxVec3(unit(rng), 4.0f, unit(rng)));
        }
        scene->simulate(1.0f / 60.0f);
        scene->fetchResults(true);
        for (int m = 0; m < data.dispatcher.getNumManifolds(); ++m) {
            const btPersistentManifold* mf = data.dispatcher.getManifoldByIndexInternal(m);
            // Relies on each body's user pointer holding its PxRigidActor; the cast from void*
            // checks nothing.
            const auto* a = static_cast<const PxRigidActor*>(mf->getBody0()->getUserPointer());
            const auto* b = static_cast<const PxRigidActor*>(mf->getBody1()->getUserPointer());
            const float friction = recordCombination(a, b, true);
            const float bounce = recordCombination(a, b, false);
            // A manifold can exist with no points, while bounding boxes overlap but shapes do not
            // touch; it adds nothing to the count.
            for (int i = 0; i < mf->getNumContacts(); ++i) {
                ++checked;
                ASSERT_TRUE(sameBits(mf->getContactPoint(i).m_combinedFriction, friction)) << "step " << step;
                ASSERT_TRUE(sameBits(mf->getContactPoint(i).m_combinedRestitution, bounce)) << "step " << step;
            }
        }
    }
    EXPECT_GT(checked, static_cast<size_t>(kSteps * kBoxes));
    // Most quiet pairs were left as made.
    EXPECT_GT(data.quietManifoldsCombinedAsMade, static_cast<uint64_t>(kSteps * kBoxes / 2));
    // Manifolds left as made are counted among those taken, so the first count can never pass the
    // second.
    EXPECT_LE(data.quietManifoldsCombinedAsMade, data.quietManifoldsTaken);
}
