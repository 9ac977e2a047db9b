// Pair verdicts are kept per shape pair and filtered again only where a
// shape changed: whatever changes at random, the kept verdicts must equal the
// shader run afresh on every shape pair.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"
#include "SceneData.h"

using namespace physx;
using physx::standin::PairRecord;
using physx::standin::ShapePairState;

namespace {

// A shader over a table of groups (word0) that the test changes, asking for
// touch reports by word1 and for points and modification by word2.
bool gTable[4][4];
int gShaderCalls = 0;
PxFilterFlags tableShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1,
                          PxPairFlags& flags, const void*, PxU32) {
    ++gShaderCalls;
    if (PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1)) {
        flags = PxPairFlag::eTRIGGER_DEFAULT;
        return PxFilterFlag::eDEFAULT;
    }
    if (!gTable[d0.word0 % 4][d1.word0 % 4]) return (d0.word1 & 1) ? PxFilterFlag::eKILL : PxFilterFlag::eSUPPRESS;
    flags = PxPairFlag::eCONTACT_DEFAULT;
    if ((d0.word1 | d1.word1) & 2) flags |= PxPairFlag::eNOTIFY_TOUCH_FOUND;
    if ((d0.word2 | d1.word2) & 1) flags |= PxPairFlag::eNOTIFY_CONTACT_POINTS;
    if ((d0.word2 & d1.word2) & 2) flags |= PxPairFlag::eMODIFY_CONTACTS;
    return PxFilterFlag::eDEFAULT;
}

// Counts the touches found, by the pair's first actor.
struct FoundTouches : PxSimulationEventCallback {
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair* pairs, PxU32 n) override {
        for (PxU32 i = 0; i < n; ++i) found += (pairs[i].events & PxPairFlag::eNOTIFY_TOUCH_FOUND) != 0;
    }
    int found = 0;
};

class FilterCacheTest : public physx_test::SceneFixture {
protected:
    FilterCacheTest() : SceneFixture(-10.0f, 0.5f) {}
    void SetUp() override {
        SceneFixture::SetUp();
        scene_->release();
        PxSceneDesc desc(physics_->getTolerancesScale());
        desc.gravity = PxVec3(0.0f, -10.0f, 0.0f);
        desc.filterShader = tableShader;
        desc.cpuDispatcher = dispatcher_;
        desc.simulationEventCallback = &touches_;
        scene_ = physics_->createScene(desc);
        ASSERT_NE(scene_, nullptr);
        other_ = physics_->createMaterial(0.9f, 0.9f, 0.3f);
        for (auto& row : gTable) {
            for (bool& c : row) c = true;
        }
        gShaderCalls = 0;
    }
    void TearDown() override {
        for (PxRigidActor* a : actors_) {
            scene_->removeActor(*a);
            a->release();
        }
        if (other_) other_->release();
        SceneFixture::TearDown();
    }
    // The kept verdicts of every pair of actors, each against a record the
    // shader fills afresh.
    void expectKeptEqualsFresh(const char* when) {
        standin::SceneData& data = *scene_->data_;
        for (size_t i = 0; i < actors_.size(); ++i) {
            for (size_t j = i + 1; j < actors_.size(); ++j) {
                const PairRecord& kept = data.verdicts(actors_[i], actors_[j]);
                PairRecord fresh;
                fresh.actor0 = kept.actor0;
                fresh.actor1 = kept.actor1;
                data.fillPairRecord(fresh);
                ASSERT_EQ(kept.shapes.size(), fresh.shapes.size()) << when;
                EXPECT_EQ(kept.collides, fresh.collides) << when << " actors " << i << ", " << j;
                EXPECT_EQ(kept.reports_points, fresh.reports_points) << when << " actors " << i << ", " << j;
                EXPECT_EQ(kept.modifies_contacts, fresh.modifies_contacts) << when << " actors " << i << ", " << j;
                EXPECT_EQ(kept.notifies, fresh.notifies) << when << " actors " << i << ", " << j;
                for (size_t k = 0; k < kept.shapes.size(); ++k) {
                    const ShapePairState& a = kept.shapes[k];
                    const ShapePairState& b = fresh.shapes[k];
                    EXPECT_TRUE(a.shape0 == b.shape0 && a.shape1 == b.shape1 && a.suppressed == b.suppressed &&
                                a.trigger == b.trigger && static_cast<PxU32>(a.flags) == static_cast<PxU32>(b.flags) &&
                                a.material0 == b.material0 && a.material1 == b.material1)
                        << when << " actors " << i << ", " << j << " shape pair " << k;
                }
                // The broadphase's question is answered from the index alone, alike.
                bool known = false;
                const bool collides = data.pairs.collidesNow(standin::makeKey(actors_[i], actors_[j]),
                                                             standin::filterGeneration(), known);
                EXPECT_TRUE(known) << when;
                EXPECT_EQ(collides, fresh.collides) << when << " actors " << i << ", " << j;
            }
        }
    }
    std::vector<PxRigidActor*> actors_;
    PxMaterial* other_ = nullptr;
    FoundTouches touches_;
};

TEST_F(FilterCacheTest, KeptVerdictsEqualTheShaderRunAfreshAfterRandomChanges) {
    std::mt19937 rng(3102);
    std::vector<PxShape*> shapes;
    for (int i = 0; i < 10; ++i) {
        const PxVec3 at(static_cast<float>(i % 5) * 0.8f, 0.5f + static_cast<float>(i / 5) * 0.8f, 0.0f);
        PxRigidActor* a = i == 0
                              ? static_cast<PxRigidActor*>(PxCreateStatic(*physics_, PxTransform(at),
                                                                          PxBoxGeometry(0.5f, 0.5f, 0.5f), *material_))
                              : PxCreateDynamic(*physics_, PxTransform(at), PxSphereGeometry(0.5f), *material_, 1.0f);
        // Some actors carry two or three shapes, one of them perhaps a trigger.
        for (int extra = 0; extra < i % 3; ++extra)
            a->createShape(PxBoxGeometry(0.2f, 0.2f, 0.2f), *material_,
                           PxTransform(PxVec3(0.3f * static_cast<float>(extra + 1), 0, 0)));
        if (i % 4 == 3) {
            PxShape* last;
            a->getShapes(&last, 1, a->getNbShapes() - 1);
            last->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);
        }
        std::vector<PxShape*> own(a->getNbShapes());
        a->getShapes(own.data(), static_cast<PxU32>(own.size()));
        for (PxShape* s : own) {
            s->setSimulationFilterData(PxFilterData(rng() % 4, rng() % 4, rng() % 4, 0));
            shapes.push_back(s);
        }
        scene_->addActor(*a);
        actors_.push_back(a);
    }
    expectKeptEqualsFresh("at the start");
    for (int round = 0; round < 60; ++round) {
        const std::string when = "round " + std::to_string(round);
        const int changes = 1 + static_cast<int>(rng() % 3);
        for (int c = 0; c < changes; ++c) {
            switch (rng() % 4) {
            case 0:
                shapes[rng() % shapes.size()]->setSimulationFilterData(
                    PxFilterData(rng() % 4, rng() % 4, rng() % 4, 0));
                break;
            case 1: {
                // The table changes; the actors whose groups it concerns are reset.
                const PxU32 g0 = rng() % 4, g1 = rng() % 4;
                gTable[g0][g1] = gTable[g1][g0] = !gTable[g0][g1];
                for (PxRigidActor* a : actors_) scene_->resetFiltering(*a);
                break;
            }
            case 2: {
                PxMaterial* m = rng() % 2 ? other_ : material_;
                shapes[rng() % shapes.size()]->setMaterials(&m, 1);
                break;
            }
            default: {
                PxRigidActor* a = actors_[rng() % actors_.size()];
                scene_->resetFiltering(*a);
                break;
            }
            }
        }
        // Some rounds step first, so the broadphase and narrowphase ask too.
        if (rng() % 2) {
            scene_->simulate(1.0f / 60.0f);
            scene_->fetchResults(true);
        }
        expectKeptEqualsFresh(when.c_str());
    }
}

// A change to one shape runs the shader again only on that shape's pairs.
TEST_F(FilterCacheTest, AChangeToOneShapeFiltersOnlyItsPairsAgain) {
    for (int i = 0; i < 6; ++i) {
        PxRigidDynamic* b = PxCreateDynamic(*physics_, PxTransform(PxVec3(static_cast<float>(i) * 3.0f, 5, 0)),
                                            PxSphereGeometry(0.5f), *material_, 1.0f);
        scene_->addActor(*b);
        actors_.push_back(b);
    }
    standin::SceneData& data = *scene_->data_;
    auto askAll = [&] {
        for (size_t i = 0; i < actors_.size(); ++i) {
            for (size_t j = i + 1; j < actors_.size(); ++j) data.verdicts(actors_[i], actors_[j]);
        }
    };
    askAll();
    EXPECT_EQ(gShaderCalls, 15);
    askAll();
    EXPECT_EQ(gShaderCalls, 15);
    PxShape* s;
    actors_[2]->getShapes(&s, 1);
    s->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
    askAll();
    EXPECT_EQ(gShaderCalls, 15 + 5);
    scene_->resetFiltering(*actors_[4]);
    scene_->resetFiltering(*actors_[5]);
    askAll();
    // Actor 4's five pairs and actor 5's four others.
    EXPECT_EQ(gShaderCalls, 20 + 9);
}

}  // namespace

// Two boxes that part for a few steps meet again under the verdict kept for
// them, and their touch is found anew; parted for long, the pair is
// forgotten and filtered afresh when they meet again.
TEST_F(FilterCacheTest, APairPartedBrieflyKeepsItsVerdictAndOnePartedLongIsFilteredAgain) {
    PxRigidDynamic* a =
        PxCreateDynamic(*physics_, PxTransform(PxVec3(0, 5, 0)), PxBoxGeometry(0.5f, 0.5f, 0.5f), *material_, 1.0f);
    PxRigidDynamic* b =
        PxCreateDynamic(*physics_, PxTransform(PxVec3(0.99f, 5, 0)), PxBoxGeometry(0.5f, 0.5f, 0.5f), *material_, 1.0f);
    for (PxRigidDynamic* box : {a, b}) {
        PxShape* s;
        box->getShapes(&s, 1);
        s->setSimulationFilterData(PxFilterData(0, 2, 0, 0));  // touches are reported
        scene_->addActor(*box);
        actors_.push_back(box);
    }
    // The second box this far along, both held still in the air.
    auto stepWith = [&](float bx) {
        a->setGlobalPose(PxTransform(PxVec3(0, 5, 0)));
        b->setGlobalPose(PxTransform(PxVec3(bx, 5, 0)));
        for (PxRigidDynamic* box : {a, b}) {
            box->setLinearVelocity(PxVec3(0.0f));
            box->setAngularVelocity(PxVec3(0.0f));
        }
        scene_->simulate(1.0f / 60.0f);
        scene_->fetchResults(true);
    };
    const standin::PairKey key = standin::makeKey(a, b);
    standin::SceneData& data = *scene_->data_;
    stepWith(0.99f);
    ASSERT_NE(data.pairs.find(key), nullptr);
    EXPECT_EQ(touches_.found, 1);
    const int calls = gShaderCalls;

    for (int i = 0; i < 3; ++i) stepWith(20.0f);
    EXPECT_NE(data.pairs.find(key), nullptr);
    stepWith(0.99f);
    EXPECT_EQ(gShaderCalls, calls);
    EXPECT_EQ(touches_.found, 2);

    for (int i = 0; i < 30; ++i) stepWith(20.0f);
    EXPECT_EQ(data.pairs.find(key), nullptr);
    stepWith(0.99f);
    EXPECT_GT(gShaderCalls, calls);
    EXPECT_EQ(touches_.found, 3);
}
