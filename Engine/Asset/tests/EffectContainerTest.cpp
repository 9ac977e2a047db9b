// Instance effect containers: their instances are drawn with the container's
// effect and parameter block, and keep their own settings afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Renderer/Effect.h"
#include "Renderer/Technique.h"
#include "SceneTestSupport.h"

namespace {

// Checks a container that draws a list of instances with one shared effect and one parameter
// block. The draw tests fill a container, call createRenderCommands to queue draws and then
// executeDrawCommands on the effect, which passes them to technique_. There each draw is kept with
// its EffectParams in `second`, so the tests can count draws and read the values each one carried.
// Instances are added by reference and the tests keep their own references, so changes made
// through either side can be checked on the other. Hiding, posing or adding a box directly may
// leave the container's own bound and visibility as they were until update() runs.
class EffectContainerTest : public TriangleBaseFixture {
protected:
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        effect_ = new NamedEffect("PlainEffect");
        // The effect gets the address of technique_, so every draw it executes ends up in
        // technique_.draws instead of a real renderer.
        effect_->overwriteSupportedTechnique(&technique_, Effect::TT_FORWARD);
    }
    void TearDown() override {
        effect_ = nullptr;
        TriangleBaseFixture::TearDown();
    }

    // A container of `count` instances of one single-mesh base, drawn with the recording effect.
    ref_ptr<M3DInstanceEffectContainer> filled(int count, std::vector<ref_ptr<M3DInstance>>* out = nullptr) {
        // The base is built on first use and kept, so repeated calls within one test share the
        // same mesh. It has a single mesh, which lets tests treat one draw as one visible
        // instance.
        if (!base_) base_ = makeTriangleBase({MeshSpec{soup(4, 7, 1.0f, 0.5f), matrix_t()}});
        ref_ptr<M3DInstanceEffectContainer> container(new M3DInstanceEffectContainer());
        for (int i = 0; i < count; ++i) {
            ref_ptr<M3DInstance> inst(new M3DInstance(base_));
            container->addInstance(inst);
            // Instances are appended in the order they were added, and `out` is not cleared first,
            // so index i in `out` matches getInstance(i) only when the caller passes an empty
            // vector.
            if (out) out->push_back(inst);
        }
        container->setEffect(effect_.get());
        return container;
    }

    size_t drawsOf(M3DInstanceEffectContainer& container, float distance) {
        // Old records are dropped first, so the returned size counts this call alone. Tests that
        // call this repeatedly also depend on executeDrawCommands leaving nothing queued for the
        // next call.
        technique_.draws.clear();
        container.createRenderCommands(distance, distance);
        effect_->executeDrawCommands();
        return technique_.draws.size();
    }

    // Declared before effect_, so it is destroyed after it. The effect holds a pointer to this
    // object, and reversing the two members would leave that pointer dangling while the effect is
    // released.
    RecordingTechnique technique_{"RecordingTechnique"};
    ref_ptr<Effect> effect_;
    ref_ptr<M3DBase> base_;
};

// Both corners are compared with a small tolerance, where the == of AABB used in other tests
// compares whole boxes.
bool sameBox(const AABB& a, const Point3D& mn, const Point3D& mx) {
    return a.GetMin().compare(mn, 1e-6f) && a.GetMax().compare(mx, 1e-6f);
}

}  // namespace

// Walks one container through bounds, drawing, listing and removal, with the middle of three
// instances hidden, so each step must tell hidden from shown.
TEST_F(EffectContainerTest, DrawsEveryInstanceWithItsEffectAndBlock) {
    ref_ptr<M3DBase> base =
        makeTriangleBase({MeshSpec{soup(5, 1, 2.0f, 1.0f), matrix_t()}, MeshSpec{soup(5, 2, 2.0f, 1.0f), matrix_t()}});
    ref_ptr<M3DInstanceEffectContainer> container(new M3DInstanceEffectContainer());
    EXPECT_EQ(container->getType(), M3D_SCENE_OBJECT_EFFECT_CONTAINER);
    EXPECT_TRUE(container->callUpdate());
    EXPECT_EQ(container->getGridID(), M3DSceneObject::kNoGridCell);
    std::vector<ref_ptr<M3DInstance>> insts;
    for (int i = 0; i < 3; ++i) {
        insts.emplace_back(new M3DInstance(base));
        matrix_t pose;
        // The instances stand at x = 0, 10 and 20.
        pose.setTrans(Point3D(i * 10.0f, 0, 0));
        insts.back()->setPose(pose);
        container->addInstance(insts.back());
    }
    insts[1]->setInvisible(true);
    AABB expected;
    // All three instances go into the expected box, the hidden one too. The middle box lies
    // between the outer two, so hiding it does not change the union, and no update is needed
    // before the comparison.
    for (const auto& i : insts) expected.ExpandBy(i->getBound());
    EXPECT_EQ(container->getBound(), expected);
    container->getEffectParams().Set(EffectParams::FLOAT_PARAM_0, 42.0f);
    container->setEffect(effect_.get());
    container->createRenderCommands(5.0f, 50.0f);
    effect_->executeDrawCommands();
    // Two meshes each of the two visible instances.
    ASSERT_EQ(technique_.draws.size(), 4u);
    for (size_t d = 0; d < technique_.draws.size(); ++d) {
        const EffectParams& p = technique_.draws[d].second;
        EXPECT_EQ(p.Get(EffectParams::FLOAT_PARAM_0), 42.0f) << d;
        // The block stores the owner as an untyped pointer, so it must be cast back to LitObject
        // first. Only from there can dynamic_cast find the M3DInstance, adjusting the address if
        // the LitObject part does not sit at its start.
        const auto* owner = dynamic_cast<M3DInstance*>(static_cast<LitObject*>(p.Get(EffectParams::VOID_PARAM_0)));
        ASSERT_NE(owner, nullptr) << d;
        EXPECT_NE(owner, insts[1].get());
        // FLOAT_PARAM_2 was not set by this test, so the draw carries the container's default of
        // 0.
        EXPECT_EQ(p.Get(EffectParams::FLOAT_PARAM_2), 0.0f) << d;
    }
    for (const auto& i : insts) {
        // The effect and block are lent to the instances for drawing only. Both pointers must be
        // null again afterwards, or an instance drawn on its own later would still use the
        // container's settings.
        EXPECT_EQ(i->getEffectOverride(), nullptr);
        EXPECT_EQ(i->getParamsOverlay(), nullptr);
    }
    // The array has room for four, more than there are instances, so the count of 2 comes from
    // skipping the hidden one and not from running out of space.
    M3DInstance* out[4];
    int count = 0;
    container->getM3DInstances(out, 4, count, 5, 100);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(out[0], insts[0].get());
    EXPECT_EQ(out[1], insts[2].get());
    EXPECT_TRUE(container->removeInstance(insts[0].get()));
    // Removing an instance that is no longer listed reports false and changes nothing. The two
    // left are the hidden one and the last one, since hiding does not take an instance off the
    // list.
    EXPECT_FALSE(container->removeInstance(insts[0].get()));
    EXPECT_EQ(container->getInstances().size(), 2u);
}

// Compares the container's raycast with a brute-force search over the triangles of all its
// instances.
TEST_F(EffectContainerTest, ClosestHitOverItsInstances) {
    ref_ptr<M3DBase> base = makeTriangleBase({MeshSpec{soup(60, 3, 4.0f, 2.0f), matrix_t()}});
    ref_ptr<M3DInstanceEffectContainer> container(new M3DInstanceEffectContainer());
    std::vector<IndexedTriangle> all;
    for (int i = 0; i < 3; ++i) {
        ref_ptr<M3DInstance> inst(new M3DInstance(base));
        matrix_t pose;
        pose.setTrans(Point3D(i * 6.0f, 0, 0));
        inst->setPose(pose);
        // Triangles are collected after the pose is set, so they are in the same place the
        // container will test. Each call adds to `all`, which ends up holding the triangles of all
        // three instances.
        inst->getTriangles(all, nullptr);
        container->addInstance(inst);
    }
    // A fixed seed gives the same rays on every run, so a failing index r can be reproduced.
    std::mt19937 rng(2);
    int hits = 0;
    for (int r = 0; r < 2000; ++r) {
        const Ray ray = randomRay(rng, 15.0f);
        const BruteRayHit expected = bruteClosest(all, ray);
        Point3D hit, normal;
        ASSERT_EQ(container->raycast(ray, hit, normal), expected.hit) << r;
        // The overload without outputs must agree with the full one on whether anything was hit.
        EXPECT_EQ(container->raycast(ray), expected.hit) << r;
        if (!expected.hit) continue;
        ++hits;
        // expected.d2 is a squared distance, so both sides are rooted and the tolerance of 0.01
        // applies to the distance along the ray.
        EXPECT_NEAR(std::sqrt(hit.dist2(ray.origin)), std::sqrt(expected.d2), 1e-2f) << r;
    }
    // Rays that miss skip the distance check, so this makes sure that enough of the 2000 rays
    // reached it.
    EXPECT_GT(hits, 100);
}

TEST_F(EffectContainerTest, CustomColoursReachEveryDrawAsNineFloats) {
    ref_ptr<M3DBase> base = makeTriangleBase({MeshSpec{soup(5, 1, 2.0f, 1.0f), matrix_t()}});
    ref_ptr<M3DInstanceEffectContainer> container(new M3DInstanceEffectContainer());
    container->addInstance(ref_ptr<M3DInstance>(new M3DInstance(base)));
    container->setEffect(effect_.get());
    // Colours are given on a 0 to 255 scale and divided by 255: 51 becomes 0.2, 102 becomes 0.4
    // and 25.5 becomes 0.1.
    container->setColorSettings(Point3D(255.0f, 51.0f, 0.0f), Point3D(0.0f, 102.0f, 0.0f), Point3D(0.0f, 0.0f, 25.5f));
    container->createRenderCommands(5.0f, 50.0f);
    effect_->executeDrawCommands();
    ASSERT_EQ(technique_.draws.size(), 1u);
    const auto* block = static_cast<const float*>(technique_.draws[0].second.Get(EffectParams::VOID_PARAM_1));
    ASSERT_NE(block, nullptr);
    // The block holds the three colours one after another, three floats each, so colour k starts
    // at index 3 * k. The 0.4 at index 4 is the green of colour 1.
    const float expected[9] = {1.0f, 0.2f, 0.0f, 0.0f, 0.4f, 0.0f, 0.0f, 0.0f, 0.1f};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(block[i], expected[i], 1e-6f) << i;
    EXPECT_TRUE(container->getCustomColor(0).compare(Point3D(1.0f, 0.2f, 0.0f), 1e-6f));
}

TEST_F(EffectContainerTest, ANewContainerCoversNoDistanceAndHoldsItsDefaults) {
    ref_ptr<M3DInstanceEffectContainer> container(new M3DInstanceEffectContainer());
    // Near starts at the largest float and far at 0, an inverted range that contains no distance.
    // The first added instance can then set both ends by plain minimum and maximum.
    EXPECT_EQ(container->getLODDistanceNear(), std::numeric_limits<float>::max());
    EXPECT_EQ(container->getLODDistanceFar(), 0.0f);
    EXPECT_FALSE(container->getBound().IsValid());
    EXPECT_FALSE(container->isInvisible());
    EXPECT_STREQ(container->getName(), "M3DInstanceEffectContainer");
    EXPECT_EQ(container->getEffectParams().Get(EffectParams::FLOAT_PARAM_2), 0.0f);
    EXPECT_EQ(container->getEffectParams().Get(EffectParams::FLOAT_PARAM_3), 1.0f);
    // The defaults are already on the 0 to 1 scale that getCustomColor returns.
    EXPECT_TRUE(container->getCustomColor(0).compare(Point3D(0.8f, 0.2f, 0.8f), 1e-6f));
    EXPECT_TRUE(container->getCustomColor(1).compare(Point3D(1.0f, 1.0f, 0.0f), 1e-6f));
    EXPECT_TRUE(container->getCustomColor(2).compare(Point3D(0.0f, 0.0f, 1.0f), 1e-6f));
    // Updated with nothing in it, it draws and lists nothing.
    container->update(0.0, "test");
    // The same container was visible before the update. With no shown instance to find, update()
    // marks it hidden.
    EXPECT_TRUE(container->isInvisible());
    M3DInstance* out[2];
    // Starts at 5 so that a result of 0 proves the call wrote the count, even with nothing to
    // list.
    int count = 5;
    container->getM3DInstances(out, 2, count, 1.0f, 1.0f);
    EXPECT_EQ(count, 0);
}

TEST_F(EffectContainerTest, AddingInstancesWidensTheDistanceRangeAndClearingKeepsIt) {
    std::vector<ref_ptr<M3DInstance>> insts;
    // Starts empty, so the range comes only from the three instances added below.
    ref_ptr<M3DInstanceEffectContainer> container = filled(0);
    const float ranges[][2] = {{10.0f, 40.0f}, {2.0f, 20.0f}, {30.0f, 90.0f}};
    for (const auto& r : ranges) {
        ref_ptr<M3DInstance> inst(new M3DInstance(makeTriangleBase({MeshSpec{soup(2, 3, 1.0f, 0.5f), matrix_t()}})));
        // The distances are set before the instance is added, because adding is what widens the
        // container's range here; no update follows.
        inst->setLODDistances(r[0], r[1]);
        container->addInstance(inst);
    }
    // The range is the union of all three: the smallest near, min(10, 2, 30) = 2, and the largest
    // far, max(40, 20, 90) = 90.
    EXPECT_EQ(container->getLODDistanceNear(), 2.0f);
    EXPECT_EQ(container->getLODDistanceFar(), 90.0f);
    const AABB bound = container->getBound();
    container->clearInstances();
    EXPECT_TRUE(container->getInstances().empty());
    // Clearing empties the list but does not shrink the range or the bound back to their starting
    // values.
    EXPECT_EQ(container->getLODDistanceNear(), 2.0f);
    EXPECT_EQ(container->getLODDistanceFar(), 90.0f);
    EXPECT_EQ(container->getBound(), bound);
}

TEST_F(EffectContainerTest, ColoursGivenOnTheByteScaleAreKeptFromZeroToOne) {
    struct Case {
        Point3D given, kept;
    };
    // The last case shows that the scale is not guessed from the size of a component: 1 becomes
    // 1/255, about 0.003922, and is not taken as full strength.
    const Case cases[] = {{Point3D(255, 128, 0), Point3D(1.0f, 0.50196f, 0.0f)},
                          {Point3D(0, 255, 51), Point3D(0.0f, 1.0f, 0.2f)},
                          {Point3D(1, 64, 192), Point3D(0.003922f, 0.25098f, 0.75294f)}};
    ref_ptr<M3DInstanceEffectContainer> container = filled(1);
    for (const Case& c : cases) {
        // Each slot gets a different fraction of the colour, so slots that were swapped or all
        // filled from the first would show. One container is reused, so each call must also
        // replace the colours of the previous case.
        container->setColorSettings(c.given, c.given * 0.5f, c.given * 0.25f);
        EXPECT_TRUE(container->getCustomColor(0).compare(c.kept, 1e-5f)) << c.given.x;
        EXPECT_TRUE(container->getCustomColor(1).compare(c.kept * 0.5f, 1e-5f)) << c.given.x;
        EXPECT_TRUE(container->getCustomColor(2).compare(c.kept * 0.25f, 1e-5f)) << c.given.x;
    }
}

// FLOAT_PARAM_2 and FLOAT_PARAM_3 of the container become uniform 0 and uniform 1 of each drawn
// instance. A value left at INVALID_FLOAT falls back to 0 for the first and 1 for the second, each
// independently of the other.
TEST_F(EffectContainerTest, EachDrawnInstanceTakesTheContainersTwoValuesOrTheirDefaults) {
    const float unset = EffectParams::INVALID_FLOAT;
    struct Case {
        float value2, value3, uniform0, uniform1;
    };
    const Case cases[] = {
        {unset, unset, 0.0f, 1.0f}, {0.75f, unset, 0.75f, 1.0f}, {unset, 0.25f, 0.0f, 0.25f}, {0.5f, 2.0f, 0.5f, 2.0f}};
    for (const Case& c : cases) {
        std::vector<ref_ptr<M3DInstance>> insts;
        ref_ptr<M3DInstanceEffectContainer> container = filled(2, &insts);
        for (const auto& i : insts) {
            // 9 matches no expected result, so a uniform that drawing failed to write would be
            // noticed.
            i->setUniform0f(9.0f);
            i->setUniform1f(9.0f);
        }
        container->getEffectParams().Set(EffectParams::FLOAT_PARAM_2, c.value2);
        container->getEffectParams().Set(EffectParams::FLOAT_PARAM_3, c.value3);
        ASSERT_EQ(drawsOf(*container, 5.0f), 2u) << c.value2 << " " << c.value3;
        for (const auto& i : insts) {
            // Unlike the effect override and the overlay, these two values are still on the
            // instances after the draw.
            EXPECT_EQ(i->getUniform0f(), c.uniform0);
            EXPECT_EQ(i->getUniform1f(), c.uniform1);
        }
        for (const auto& draw : technique_.draws) EXPECT_EQ(draw.second.Get(EffectParams::FLOAT_PARAM_3), c.uniform1);
    }
}

TEST_F(EffectContainerTest, AHiddenContainerHidesItsInstancesAndDrawsAndListsNothing) {
    std::vector<ref_ptr<M3DInstance>> insts;
    ref_ptr<M3DInstanceEffectContainer> container = filled(3, &insts);
    // Hiding the container is passed on to its instances at once, without an update.
    container->setInvisible(true);
    EXPECT_TRUE(container->isInvisible());
    for (const auto& i : insts) EXPECT_TRUE(i->isInvisible());
    EXPECT_EQ(drawsOf(*container, 5.0f), 0u);
    M3DInstance* out[3];
    int count = 0;
    container->getM3DInstances(out, 3, count, 5.0f, 5.0f);
    EXPECT_EQ(count, 0);
    container->setInvisible(false);
    // Showing the container again also shows all its instances, so all three draw.
    EXPECT_EQ(drawsOf(*container, 5.0f), 3u);
    // Hidden one by one, the container finds itself hidden at the next update, and shown again with one of them.
    for (const auto& i : insts) i->setInvisible(true);
    container->update(0.0, "test");
    // Hiding the instances directly does not tell the container, so its own flag is worked out
    // from them in update().
    EXPECT_TRUE(container->isInvisible());
    insts[2]->setInvisible(false);
    container->update(0.0, "test");
    EXPECT_FALSE(container->isInvisible());
    // After the update the bound covers shown instances only, here just the last one.
    EXPECT_EQ(container->getBound(), insts[2]->getBound());
}

TEST_F(EffectContainerTest, AnAddedBoundCountsFromTheNextUpdate) {
    std::vector<ref_ptr<M3DInstance>> insts;
    ref_ptr<M3DInstanceEffectContainer> container = filled(1, &insts);
    const AABB before = container->getBound();
    // The three upper coordinates differ, so a mix-up of axes would show in the comparison.
    const AABB extra(Point3D(50, 50, 50), Point3D(60, 61, 62));
    container->addBound(extra);
    EXPECT_EQ(container->getBound(), before);
    container->update(0.0, "test");
    const Point3D mn = insts[0]->getBound().GetMin();
    // The result takes its lower corner from the instance near the origin and its upper corner
    // from the added box, so both must have been merged.
    EXPECT_TRUE(sameBox(container->getBound(), mn, Point3D(60, 61, 62)));
    // The added box stays the start of every later update.
    container->update(0.0, "test");
    EXPECT_TRUE(sameBox(container->getBound(), mn, Point3D(60, 61, 62)));
}

TEST_F(EffectContainerTest, PosingMarksTheContainerMovedAndOverridesReachEveryInstance) {
    std::vector<ref_ptr<M3DInstance>> insts;
    ref_ptr<M3DInstanceEffectContainer> container = filled(2, &insts);
    // Cleared first, so that the flag read below can only have been raised by setPose.
    container->setHasMoved(false);
    matrix_t pose;
    pose.setTrans(Point3D(3, 4, 5));
    container->setPose(pose);
    EXPECT_TRUE(container->hasMoved());
    // The pose is handed to every instance as it is, so all of them end up at (3, 4, 5).
    for (const auto& i : insts) EXPECT_TRUE(i->getPose().getTrans().compare(Point3D(3, 4, 5), 1e-6f));
    NamedEffect other("OtherEffect");
    container->setEffectOverride(&other);
    for (const auto& i : insts) EXPECT_EQ(i->getEffectOverride(), &other);
    // `other` is a local that is destroyed before the container and the instances, so the override
    // is cleared while it still exists.
    container->setEffectOverride(nullptr);
    container->raiseFlag(M3DI_HIGHLIGHT_1);
    for (const auto& i : insts) EXPECT_TRUE(i->readFlag(M3DI_HIGHLIGHT_1));
}

TEST_F(EffectContainerTest, AnIndexOutsideTheListGivesAnEmptyReference) {
    std::vector<ref_ptr<M3DInstance>> insts;
    ref_ptr<M3DInstanceEffectContainer> container = filled(2, &insts);
    // With two instances the valid indices are 0 and 1, so this tries one below the range, the
    // first one past it and one far beyond.
    for (int index : {-1, 2, 1000}) EXPECT_FALSE(container->getInstance(index)) << index;
    EXPECT_EQ(container->getInstance(1).get(), insts[1].get());
    // The empty answer is a value: changing it leaves the next answer empty.
    ref_ptr<M3DInstance> answer = container->getInstance(5);
    answer = insts[0];
    EXPECT_FALSE(container->getInstance(5));
}

TEST_F(EffectContainerTest, ACopySharesTheInstancesAndTheColours) {
    std::vector<ref_ptr<M3DInstance>> insts;
    ref_ptr<M3DInstanceEffectContainer> source = filled(2, &insts);
    source->setColorSettings(Point3D(255, 128, 0), Point3D(0, 0, 0), Point3D(0, 0, 255));
    // The box is added without an update, so it is not yet part of the source's bound. The copy
    // has to take it over separately for the last check to hold.
    source->addBound(AABB(Point3D(-9, -9, -9), Point3D(-8, -8, -8)));
    ref_ptr<M3DInstanceEffectContainer> copy(new M3DInstanceEffectContainer(*source));
    ASSERT_EQ(copy->getInstances().size(), 2u);
    EXPECT_EQ(copy->getInstance(0).get(), insts[0].get());
    EXPECT_EQ(copy->getBound(), source->getBound());
    EXPECT_EQ(copy->getLODDistanceNear(), source->getLODDistanceNear());
    EXPECT_EQ(copy->getLODDistanceFar(), source->getLODDistanceFar());
    EXPECT_EQ(copy->getType(), M3D_SCENE_OBJECT_EFFECT_CONTAINER);
    const auto* block = static_cast<const float*>(copy->getEffectParams().Get(EffectParams::VOID_PARAM_1));
    // The source is released before the block is read. The copy's colour pointer must therefore
    // lead to memory that does not go away with the source.
    source = nullptr;
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 3; ++i) {
        const Point3D& c = copy->getCustomColor(i);
        EXPECT_TRUE(Point3D(block[3 * i], block[3 * i + 1], block[3 * i + 2]).compare(c, 1e-6f)) << i;
    }
    // Index 1 is the green of colour 0, given as 128, so about 0.502. This ties the block to the
    // source's colours and not merely to the copy's own getter.
    EXPECT_NEAR(block[1], 128.0f / 255.0f, 1e-6f);
    copy->update(0.0, "test");
    // The lower x of -9 can only come from the added box, which the copy now merges in its own
    // update.
    EXPECT_EQ(copy->getBound().GetMin().x, -9.0f);
}

// Bounds, hiding and distance culling of many small containers against a plain walk over their instances.
TEST_F(EffectContainerTest, ManyContainersAgreeWithABruteForceWalkOverTheirInstances) {
    constexpr int kContainers = 250;
    constexpr int kPerContainer = 4;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> place(-200.0f, 200.0f);
    std::uniform_real_distribution<float> dist(0.0f, 120.0f);
    // At 0.3 each, all four instances are hidden with a chance of about 0.008, so roughly two of
    // the 250 containers can be expected to be fully hidden.
    std::bernoulli_distribution hidden(0.3);
    size_t expectedDraws = 0, draws = 0;
    for (int c = 0; c < kContainers; ++c) {
        std::vector<ref_ptr<M3DInstance>> insts;
        ref_ptr<M3DInstanceEffectContainer> container = filled(kPerContainer, &insts);
        for (const auto& i : insts) {
            matrix_t pose;
            pose.setTrans(Point3D(place(rng), place(rng), place(rng)));
            i->setPose(pose);
            const float a = dist(rng), b = dist(rng);
            // The two random values are ordered so that near is never greater than far.
            i->setLODDistances(std::min(a, b), std::max(a, b));
            i->setInvisible(hidden(rng));
        }
        // Poses, distances and hiding all changed after the instances were added, so the container
        // must update before its bound and visibility can be compared.
        container->update(0.0, "test");
        Point3D mn(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max());
        // The box starts inside out, from the largest float down to its negative, so the first
        // shown instance replaces both corners.
        Point3D mx = mn * -1.0f;
        bool anyShown = false;
        for (const auto& i : insts) {
            if (i->isInvisible()) continue;
            anyShown = true;
            const AABB& b = i->getBound();
            mn = Point3D(std::min(mn.x, b.GetMin().x), std::min(mn.y, b.GetMin().y), std::min(mn.z, b.GetMin().z));
            mx = Point3D(std::max(mx.x, b.GetMax().x), std::max(mx.y, b.GetMax().y), std::max(mx.z, b.GetMax().z));
        }
        ASSERT_EQ(container->isInvisible(), !anyShown) << c;
        // With nothing shown, mn and mx are still inside out and give no box to compare.
        if (anyShown) {
            EXPECT_TRUE(sameBox(container->getBound(), mn, mx)) << c;
        }
        const float at = dist(rng);
        std::vector<M3DInstance*> expected;
        for (const auto& i : insts) {
            // Both ends of the range count as inside.
            if (!i->isInvisible() && at >= i->getLODDistanceNear() && at <= i->getLODDistanceFar()) {
                expected.push_back(i.get());
            }
        }
        M3DInstance* out[kPerContainer];
        int count = -1;
        // The capacity cycles through 1, 2, 3 and 4, so the listing is tried both with too little
        // room and with enough.
        const int capacity = 1 + c % kPerContainer;
        container->getM3DInstances(out, capacity, count, at, at);
        const size_t listed = std::min(expected.size(), static_cast<size_t>(capacity));
        ASSERT_EQ(static_cast<size_t>(count), listed) << c;
        // When the array is too small, the first matches in the order of adding are kept.
        for (size_t k = 0; k < listed; ++k) EXPECT_EQ(out[k], expected[k]) << c;
        // Counts every match, not just those that fitted in the array, since drawing has no such
        // limit. One mesh per instance makes matches and draws equal in number.
        expectedDraws += expected.size();
        draws += drawsOf(*container, at);
    }
    EXPECT_EQ(draws, expectedDraws);
    // Guards against a run in which hiding and distances leave almost nothing to draw and the
    // totals agree trivially.
    EXPECT_GT(expectedDraws, 100u);
}

// A draw recorded before its container is repainted or released still reads the colours it was recorded with.
TEST_F(EffectContainerTest, ARecordedDrawKeepsItsColoursAfterTheContainerIsRepaintedOrGone) {
    std::vector<ref_ptr<M3DInstance>> insts;  // the meshes outlive the container, as the scene's do
    ref_ptr<M3DInstanceEffectContainer> container = filled(1, &insts);
    container->setColorSettings(Point3D(255, 128, 0), Point3D(0, 255, 0), Point3D(0, 0, 255));
    container->createRenderCommands(5.0f, 5.0f);
    // The repaint happens between two recordings and before either is executed. If both draws
    // pointed at one live block, the first would also read black.
    container->setColorSettings(Point3D(0, 0, 0), Point3D(0, 0, 0), Point3D(0, 0, 0));
    container->createRenderCommands(5.0f, 5.0f);
    // Drops the test's reference to the container while both draws are still queued, so the
    // colours must be kept alive by something other than the container.
    container = nullptr;
    effect_->executeDrawCommands();
    ASSERT_EQ(technique_.draws.size(), 2u);
    const auto* first = static_cast<const float*>(technique_.draws[0].second.Get(EffectParams::VOID_PARAM_1));
    const auto* second = static_cast<const float*>(technique_.draws[1].second.Get(EffectParams::VOID_PARAM_1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // These are the first set of colours divided by 255. The second draw must read nine zeros from
    // its own copy.
    const float painted[9] = {1.0f, 128.0f / 255.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(first[i], painted[i], 1e-6f) << i;
        EXPECT_EQ(second[i], 0.0f) << i;
    }
}
