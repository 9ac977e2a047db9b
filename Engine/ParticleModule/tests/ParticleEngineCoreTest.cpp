// The particle engine's core: the ring with its compaction and step, the
// grouped far-to-near fill and the draw commands, the culling of updaters and
// the static tree, the random tables and the noise, the fixed curve and the
// particle lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "Kernel/Frustum.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/gfx/techniques/particles/ParticleTechniques.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "Kernel/FixedCurve.h"
#include "ParticleModule/ParticleLookupManager.h"
#include "ParticleModule/StaticUpdaterTree.h"
#include "ParticleTestSupport.h"

namespace {

// An updater that records what the engine does with its particles.
class RecordingUpdater : public AbstractParticleUpdaterOld {
public:
    RecordingUpdater() : AbstractParticleUpdaterOld("RecordingUpdater") {}
    void OnInit() override {}
    void OnInitNewParticle(Particle*) override {}
    // The particle's value serves as its identity here, so a test can tell which record went into
    // which slot.
    void OnFillVertexBufferForParticle(void*, int slot, const Particle& p) override {
        fills.emplace_back(slot, p.value);
    }
    void OnPerFrameUpdate() override {}
    void OnUpdateParticleParameters(Particle*) override { ++updates; }
    void OnParticleLifeEnds(Particle*) override { ++ended; }
    const VertexDescription& GetVertexDescription() const override { return particleVertexDescription(); }
    void EmitParticles(int) override {}

    // Does by hand what an emission does: asks the engine for a record, then counts it in the
    // updater's active total, which the engine lowers again when the particle ends. Returns null
    // if no record was handed out, and then leaves the count alone.
    Particle* take(float lifetime, float value = 0.0f, const Point3D& at = Point3D(0, 0, 0)) {
        Particle* p = ParticleSystemEngine::getFreeParticle(this);
        if (!p) return nullptr;
        ++iCurrentActiveParticles;
        p->lifetime = lifetime;
        p->value = value;
        p->position = at;
        return p;
    }
    int32_t active() const { return iCurrentActiveParticles; }
    void setBound(const AABB& b) { emitter_bound_ = b; }

    // Pairs of slot and particle value, in the order the engine asked for them. They pile up over
    // frames until a test clears them.
    std::vector<std::pair<int, float>> fills;
    int updates = 0;
    int ended = 0;
};

// Keeps the systems in creation order, so a test can match systems_[i] with the i-th updater it
// made.
class ParticleEngineCoreTest : public ParticleFixture {
protected:
    // The systems are deleted before the base fixture takes down what it set up.
    void TearDown() override {
        for (CParticleSystemOld* s : systems_) delete s;
        systems_.clear();
        ParticleFixture::TearDown();
    }
    // Takes the effect first and the stage second, while the engine's group queries take the stage
    // first. The returned pointer is the updater that was handed to the system.
    RecordingUpdater* system(int32_t effect, int32_t stage) {
        auto* u = new RecordingUpdater();
        CParticleSystemOld* s = engine_->createParticleSystem(100, 7, u, effect, stage);
        systems_.push_back(s);
        return u;
    }
    // Asks every system to be stepped and drawn in the next frame, then runs one.
    void frame(float dt) {
        // Both requests are made again before each step. A system that gets no render request is
        // stepped but not drawn, which the wrapped ring test relies on.
        for (CParticleSystemOld* s : systems_) {
            s->deferedFrameMove(true, true);
            s->deferedRender();
        }
        engine_->frameMoveLegacyParticles(dt);
    }
    std::vector<CParticleSystemOld*> systems_;
};

TEST_F(ParticleEngineCoreTest, TheTenThousandthHandOutEndsTheOldest) {
    RecordingUpdater* u = system(0, 0);
    Particle* first = u->take(1e9f, 1.0f);
    // With the first particle this makes kRingSize - 1 live records, the most the ring holds at
    // once, since one entry stays free between its end and its start.
    for (int i = 1; i < ParticleSystemEngine::kRingSize - 1; ++i) u->take(1e9f, 2.0f);
    EXPECT_EQ(engine_->getNumLiveParticles(), ParticleSystemEngine::kRingSize - 1);
    EXPECT_EQ(u->ended, 0);
    // This hand-out takes the last free entry, so the oldest particle has to end to open a new
    // gap. The active count gains one and loses one, and stays at kRingSize - 1.
    Particle* again = u->take(1e9f, 3.0f);
    EXPECT_EQ(u->ended, 1);
    EXPECT_EQ(u->active(), ParticleSystemEngine::kRingSize - 1);
    EXPECT_EQ(engine_->getNumLiveParticles(), ParticleSystemEngine::kRingSize - 1);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->value, 3.0f);
    EXPECT_EQ(first->updater, nullptr);  // the oldest ended; its record is the next one handed out, zero-filled
    // The gap now lies at the first record, so the hand-out after it returns that same address.
    // Pointers to particles are thus reused once their particle has ended.
    EXPECT_EQ(u->take(1e9f, 4.0f), first);
    EXPECT_EQ(first->value, 4.0f);
    // Emissions are counted as a running total that endings do not lower: 1 + (kRingSize - 2) + 1
    // + 1 = kRingSize + 1.
    EXPECT_EQ(engine_->getNumEmittedParticles(), ParticleSystemEngine::kRingSize + 1);
}

TEST_F(ParticleEngineCoreTest, CompactionKeepsTheOrderOfTheLiveRecords) {
    RecordingUpdater* u = system(0, 0);
    std::vector<Particle*> taken;
    for (int i = 0; i < 5; ++i) taken.push_back(u->take(1e9f, static_cast<float>(i)));
    // Records 1 and 3 are free.
    for (int i : {1, 3}) {
        // A null updater is what marks a record as free. Setting it directly makes a hole without
        // running the end-of-life callback.
        taken[static_cast<size_t>(i)]->updater = nullptr;
    }
    engine_->UpdateParticles();
    const int32_t start = engine_->getRingStart();
    // Adding kRingSize before the modulo keeps the length from going negative when the end index
    // has wrapped below the start. Five records less two holes leave 3.
    EXPECT_EQ((engine_->getRingEnd() - start + ParticleSystemEngine::kRingSize) % ParticleSystemEngine::kRingSize, 3);
    EXPECT_EQ(engine_->getNumActiveParticles(), 3);
    // The survivors 0, 2 and 4 sit side by side from the start of the window, in the order they
    // were taken. Later steps depend on this, because ties in distance are settled by position in
    // the window.
    EXPECT_EQ(engine_->getRingEntry(start)->value, 0.0f);
    EXPECT_EQ(engine_->getRingEntry(start + 1)->value, 2.0f);
    EXPECT_EQ(engine_->getRingEntry(start + 2)->value, 4.0f);
}

TEST_F(ParticleEngineCoreTest, AgeAndDeathFollowTheFrameTime) {
    RecordingUpdater* u = system(0, 0);
    Particle* p = u->take(500.0f);
    // The step adds the frame time to the age before it tests it, so 499 becomes 500 and -5
    // becomes -4 in the same frame. A particle lives on while its age is at least 0 and below its
    // lifetime.
    p->age = 499.0f;
    Particle* negative = u->take(500.0f);
    negative->age = -5.0f;
    frame(1.0f);
    EXPECT_EQ(u->ended, 2);  // 500 is not below 500; -4 is below 0
    EXPECT_EQ(u->active(), 0);
    EXPECT_EQ(p->updater, nullptr);
}

TEST_F(ParticleEngineCoreTest, ADeadUpdaterLosesEveryParticleAtTheNextStep) {
    RecordingUpdater* u = system(0, 0);
    // The lifetimes are far longer than the frame, so nothing but the updater's death can end
    // these five. Each still gets its end-of-life callback.
    for (int i = 0; i < 5; ++i) u->take(1e9f);
    u->setDead();
    frame(1.0f);
    EXPECT_EQ(u->ended, 5);
    EXPECT_EQ(engine_->getNumLiveParticles(), 0);
}

TEST_F(ParticleEngineCoreTest, WhilePausedNothingMoves) {
    RecordingUpdater* u = system(0, 0);
    u->take(10.0f);
    engine_->setPaused(true);
    // The frame time of 50 is well past the lifetime of 10, so the particle would end here if the
    // pause did not hold back the step.
    frame(50.0f);
    EXPECT_EQ(u->ended, 0);
    EXPECT_EQ(engine_->getNumEmittedParticles(), 1);
    engine_->setPaused(false);
}

TEST_F(ParticleEngineCoreTest, GroupsAreContiguousByStageThenEffectAndWrittenFarthestFirst) {
    RecordingUpdater* a = system(0, 1);  // effect 0, stage 1
    RecordingUpdater* b = system(5, 0);  // effect 5, stage 0
    // The three lie at x = 1, 2, 3 with values 10, 11, 12, so value 12 is the farthest and must be
    // written first within its group.
    for (int i = 0; i < 3; ++i) a->take(1e9f, static_cast<float>(10 + i), Point3D(static_cast<float>(i + 1), 0, 0));
    for (int i = 0; i < 2; ++i) b->take(1e9f, static_cast<float>(20 + i), Point3D(static_cast<float>(5 + i), 0, 0));
    frame(1.0f);
    // Stage outranks effect in the layout: stage 0 effect 5 takes slots 0 and 1, and stage 1
    // effect 0 follows from slot 2, although its system was created first.
    EXPECT_EQ(engine_->getStageEffectFirstSlot(0, 5), 0);
    EXPECT_EQ(engine_->getStageEffectCount(0, 5), 2);
    EXPECT_EQ(engine_->getStageEffectFirstSlot(1, 0), 2);
    EXPECT_EQ(engine_->getStageEffectCount(1, 0), 3);
    EXPECT_EQ(engine_->getNumRenderedParticles(), 5);
    // Slots count on across the groups, but distance orders particles just within one group. Value
    // 21 at x = 6 goes before value 20 at x = 5.
    const std::vector<std::pair<int, float>> wantB = {{0, 21.0f}, {1, 20.0f}};
    const std::vector<std::pair<int, float>> wantA = {{2, 12.0f}, {3, 11.0f}, {4, 10.0f}};
    EXPECT_EQ(b->fills, wantB);
    EXPECT_EQ(a->fills, wantA);
}

// The fill against a walk written out here: every drawn record of the window far to near (equal distances later
// records first), grouped by stage then effect, over a window that wraps the ring's end, with holes the compaction
// closes, ties of distance, two systems sharing a group and one system not drawn this frame.
TEST_F(ParticleEngineCoreTest, TheFillMatchesAFarToNearWalkOverAWrappedRing) {
    RecordingUpdater* filler = system(3, 3);
    RecordingUpdater* a = system(0, 1);
    RecordingUpdater* b = system(5, 0);
    RecordingUpdater* c = system(5, 0);
    RecordingUpdater* hidden = system(2, 2);
    const CParticleSystemOld* hiddenSystem = systems_.back();
    RecordingUpdater* drawn[] = {a, b, c};
    constexpr int kTaken = 300;
    // Fillers up to 150 records before the ring's end, so the records that matter straddle it.
    for (int i = 0; i < ParticleSystemEngine::kRingSize - kTaken / 2; ++i) filler->take(0.5f);
    for (int k = 0; k < kTaken; ++k) {
        // Every seventh record goes to the hidden system, and the rest are dealt out to a, b and c
        // by k % 3. Records that will be drawn and records that will not are therefore mixed
        // throughout the window.
        RecordingUpdater* u = k % 7 == 0 ? hidden : drawn[k % 3];
        // A fifth end after the first frame; positions repeat, so many distances tie.
        const float lifetime = k % 5 == 0 ? 1.5f : 1e9f;
        // The position repeats every 111 records, as 37 * 3 = 111. Records k and k + 111 are thus
        // equally far away, and just their place in the ring can order them.
        u->take(lifetime, static_cast<float>(k), Point3D(static_cast<float>(k % 37), static_cast<float>(k % 3), 0));
    }
    const auto step = [&]() {
        for (CParticleSystemOld* s : systems_) {
            s->deferedFrameMove(true, true);
            // The hidden system is still moved, so its particles stay live in the window while
            // taking up no slot.
            if (s != hiddenSystem) s->deferedRender();
        }
        engine_->frameMoveLegacyParticles(1.0f);
    };
    step();  // the fillers end
    // Drops what the first step wrote, so that the comparison covers the second step alone.
    for (RecordingUpdater* u : {filler, a, b, c, hidden}) u->fills.clear();
    step();  // the fillers' holes close up and a fifth of the rest end
    // Read after the step, because compaction moves the window and the distances belong to the
    // window as the step left it.
    const int32_t start = engine_->getRingStart();
    const int32_t window =
        (engine_->getRingEnd() - start + ParticleSystemEngine::kRingSize) % ParticleSystemEngine::kRingSize;
    ASSERT_GT(window, 0);

    struct Drawn {
        float distance;
        int32_t offset;
        const Particle* particle;
    };
    std::vector<Drawn> order;
    // Indexed by offset from the start of the window, not by ring index: entry i belongs to the
    // record at start + i.
    const std::vector<float>& distances = engine_->getLastDistances();
    for (int32_t i = 0; i < window; ++i) {
        const Particle* p = engine_->getRingEntry(start + i);
        // Leaves out free records, whose updater is null, along with those of the filler and the
        // hidden system.
        if (p->updater == a || p->updater == b || p->updater == c) {
            order.push_back({distances[static_cast<size_t>(i)], i, p});
        }
    }
    // No two records share an offset, so this order has no ties left and the unstable std::sort
    // gives one definite result.
    std::sort(order.begin(), order.end(), [](const Drawn& x, const Drawn& y) {
        return x.distance != y.distance ? x.distance > y.distance : x.offset > y.offset;
    });
    // Stage 0 effect 5 (b and c) comes before stage 1 effect 0 (a).
    const int bc = static_cast<int>(
        std::count_if(order.begin(), order.end(), [&](const Drawn& d) { return d.particle->updater != a; }));
    // The running slot of each group: b and c count up from 0, and a starts right after them at
    // bc.
    int next[2] = {0, bc};
    std::map<const AbstractParticleUpdaterOld*, std::vector<std::pair<int, float>>> want;
    for (const Drawn& d : order) {
        // Updaters b and c draw from one counter, so their slots interleave by distance while each
        // keeps its own list. Comparing the lists one by one still pins down the merged order.
        want[d.particle->updater].emplace_back(next[d.particle->updater == a ? 1 : 0]++, d.particle->value);
    }

    EXPECT_EQ(engine_->getNumRenderedParticles(), static_cast<int32_t>(order.size()));
    // Guards against a comparison of nearly empty lists. Of the 300 records 60 end and 43 are
    // hidden, 9 of them both, which leaves 300 - 60 - 43 + 9 = 206.
    EXPECT_GT(order.size(), 150u);
    // The second group begins where the first one stops, with no gap between them.
    EXPECT_EQ(engine_->getStageEffectFirstSlot(1, 0), engine_->getStageEffectCount(0, 5));
    EXPECT_EQ(a->fills, want[a]);
    EXPECT_EQ(b->fills, want[b]);
    EXPECT_EQ(c->fills, want[c]);
    EXPECT_TRUE(hidden->fills.empty());
    EXPECT_TRUE(filler->fills.empty());
}

// An updater whose quads are the base's, in one orientation, remembering what it was asked to write where.
class QuadUpdater : public RecordingUpdater {
public:
    explicit QuadUpdater(ParticleOrientation orientation) : orientation_(orientation) {
        setRenderAlways(true);
        setUpdateAlways(true);
    }
    void OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& p) override {
        // Stores a copy of the particle as it was at the fill, so the test can write the same quad
        // again after the frame.
        written.emplace_back(slot, p);
        FillVertexBufferForParticle(buffer, slot, p, 8, 8, orientation_);
    }
    std::vector<std::pair<int, Particle>> written;

private:
    ParticleOrientation orientation_;
};

// The engine's fill takes the grey-block switch and the view camera once for all its quads; each quad must still
// be what a write of its own, asking the host itself, gives.
TEST_F(ParticleEngineCoreTest, TheFillsQuadsAreWhatAWriteOfTheirOwnGivesUnderTheHostsCameraAndGreyBlock) {
    TestEngineHost host;
    host.settings().particle_grayblock_mode_ = true;
    // The camera stands away from the origin and off the axes, so a quad written for a different
    // view point would come out different.
    host.getCamera()->SetViewportCamera(0, new PositionCamera(Point3D(3, 4, -5)));
    const AbstractParticleUpdaterOld::ParticleOrientation orientations[] = {
        AbstractParticleUpdaterOld::ORIENT_BILLBOARD, AbstractParticleUpdaterOld::ORIENT_STRETCHED,
        AbstractParticleUpdaterOld::ORIENT_STRETCHED_FORWARD, AbstractParticleUpdaterOld::ORIENT_STRETCHED_BACKWARD};
    std::vector<QuadUpdater*> updaters;
    for (const auto orientation : orientations) {
        auto* u = new QuadUpdater(orientation);
        // Created directly because system() makes plain recording updaters. Adding it to systems_
        // is what lets frame() step and draw it.
        systems_.push_back(engine_->createParticleSystem(100, 7, u, 0, 0));
        updaters.push_back(u);
    }
    for (int k = 0; k < 12; ++k) {
        // Twelve particles dealt over four updaters give three for each orientation. All share one
        // group, so neighbouring slots can hold different orientations.
        QuadUpdater* u = updaters[static_cast<size_t>(k) % updaters.size()];
        Particle* p = u->take(1e9f, static_cast<float>(k), Point3D(static_cast<float>(k), 1.0f, 2.0f * k));
        p->direction = Point3D(1.0f, static_cast<float>(k % 3), -1.0f);
        p->size = 0.5f + 0.1f * static_cast<float>(k);
        p->width = 0.25f;
        p->rotation = 30.0f * static_cast<float>(k);
        p->frame = k;
        for (float& c : p->color) c = 0.9f;
    }
    frame(1.0f);
    ASSERT_EQ(engine_->getNumRenderedParticles(), 12);
    const ParticleVertex* filled = engine_->getSharedVertices();
    ASSERT_NE(filled, nullptr);
    for (size_t i = 0; i < updaters.size(); ++i) {
        QuadUpdater* u = updaters[i];
        ASSERT_EQ(u->written.size(), 3u);
        for (const auto& [slot, particle] : u->written) {
            ParticleVertex own[4] = {};
            // The same sizes of 8 and 8 as in the fill must be passed here. The slot is 0 because
            // own has room for a single quad.
            u->FillVertexBufferForParticle(own, 0, particle, 8, 8, orientations[i]);
            for (int q = 0; q < 4; ++q) {
                // A slot covers four vertices in the shared buffer: corner 1 of slot 2 is vertex 4
                // * 2 + 1 = 9.
                const ParticleVertex& filledCorner = filled[4 * slot + q];
                // Compares bytes and not values, so there is no rounding tolerance, and even 0.0
                // against -0.0 would count as different.
                EXPECT_EQ(std::memcmp(&filledCorner, &own[q], sizeof(ParticleVertex)), 0)
                    << "orientation " << orientations[i] << ", slot " << slot << ", corner " << q;
                // The particles were given 0.9 in all four channels. The grey block turns the
                // colour to 0.5 and leaves alpha at 0.9.
                EXPECT_EQ(filledCorner.color[0], 0.5f) << "grey block";
                EXPECT_EQ(filledCorner.color[3], 0.9f);
            }
        }
    }
    // The host is local to this test and is gone by the time TearDown runs, so the systems are
    // deleted while it still exists. Clearing the list keeps TearDown from deleting them a second
    // time.
    for (CParticleSystemOld* s : systems_) delete s;
    systems_.clear();
}

TEST_F(ParticleEngineCoreTest, NoLiveRecordLeavesNoGhostGroups) {
    RecordingUpdater* u = system(8, 1);
    u->take(5.0f);
    frame(1.0f);
    EXPECT_EQ(engine_->getStageEffectCount(1, 8), 1);
    // The age reaches 11 against a lifetime of 5. With nothing left to fill, the group's count
    // must still be set back to 0, or the last frame's group would remain.
    frame(10.0f);  // the particle ends
    EXPECT_EQ(engine_->getStageEffectCount(1, 8), 0);
    EXPECT_EQ(engine_->getNumRenderedParticles(), 0);
}

TEST_F(ParticleEngineCoreTest, ASystemOutsideTheEffectsAndStagesIsRefused) {
    struct Case {
        int32_t effect, stage;
    };
    // Each case breaks one limit and keeps the other value valid: effect 10 and stage 4 are
    // already too high, and -1 is too low for both.
    for (const Case c : {Case{10, 0}, Case{-1, 0}, Case{0, 4}, Case{0, -1}}) {
        EXPECT_EQ(engine_->createParticleSystem(10, 7, new RecordingUpdater(), c.effect, c.stage), nullptr)
            << c.effect << " " << c.stage;
    }
    EXPECT_TRUE(engine_->getLegacySystems().empty());
}

TEST_F(ParticleEngineCoreTest, RemovingAndRefilingSystems) {
    RecordingUpdater* u = system(2, 3);
    CParticleSystemOld* s = systems_.back();
    EXPECT_TRUE(engine_->isParticleSystemAdded(s));
    // The arguments are block, stage, effect. Block 1 holds this system at first, and block 0 is
    // the static one.
    EXPECT_EQ(engine_->getParticleSystems(1, 3, 2).size(), 1u);
    // Its updater's flag names the static block, where it is not: nothing changes.
    u->setUseStaticCulling(true);
    engine_->changeParticleSystemCullingType(s, ParticleSystemEngine::CULL_STATIC);
    EXPECT_EQ(engine_->getParticleSystems(0, 3, 2).size(), 0u);
    // The engine uses the updater's flag to find the list that holds the system now. The flag must
    // therefore still describe the old block when the move is asked for.
    u->setUseStaticCulling(false);
    engine_->changeParticleSystemCullingType(s, ParticleSystemEngine::CULL_STATIC);
    EXPECT_EQ(engine_->getParticleSystems(0, 3, 2).size(), 1u);
    EXPECT_EQ(engine_->getParticleSystems(1, 3, 2).size(), 0u);
    // Brings the flag in line with the static block the system now lies in. Without this the next
    // change would search the wrong block and do nothing.
    u->setUseStaticCulling(true);
    engine_->changeParticleSystemShaderEffect(s, 4, 1);
    EXPECT_EQ(engine_->getParticleSystems(0, 1, 4).size(), 1u);
    engine_->removeParticleSystem(s);
    EXPECT_FALSE(engine_->isParticleSystemAdded(s));
    engine_->removeParticleSystem(s);  // in no list: nothing happens
}

// A camera at the origin looking down +z, 100 units deep.
Frustum viewAlongZ(const Point3D& eye = Point3D(0, 0, 0)) {
    Frustum f(eye, Point3D(0, 0, 1), Point3D(1, 0, 0), Point3D(0, 1, 0), 60.0f, 1.0f, 0.1f, 100.0f);
    f.getEye() = eye;
    return f;
}

TEST_F(ParticleEngineCoreTest, CullDistancesAreExclusiveAndAContainingBoundIsSeen) {
    struct Case {
        Point3D centre;
        float cullStart, cull;
        bool visible;
    };
    // An updater is seen when its distance lies strictly between the start and the cull distance
    // and its bound passes the frustum. At distance 50 the limits 0 and 600 pass, while a limit of
    // exactly 50 on either side fails.
    const Case cases[] = {
        {Point3D(0, 0, 50), 0.0f, 600.0f, true},
        {Point3D(0, 0, 50), 0.0f, 50.0f, false},     // exactly the cull distance
        {Point3D(0, 0, 50), 50.0f, 600.0f, false},   // exactly the start distance
        {Point3D(0, 0, -50), 0.0f, 600.0f, false},   // behind the camera
        {Point3D(0, 0, -0.5f), 0.0f, 600.0f, true},  // behind, but its bound holds the eye
    };
    engine_->setFrustums({viewAlongZ()});
    for (const Case& c : cases) {
        // Each case gets its own system in the order of the table, so index i of systems_ is also
        // index i of cases.
        RecordingUpdater* u = system(0, 0);
        u->setBound(AABB(c.centre, 2.0f, 2.0f, 2.0f));
        u->setCullStartDistance(c.cullStart);
        u->setCullDistance(c.cull);
        u->setEmitterInCameraFrustum(false);
    }
    frame(1.0f);
    std::set<AbstractParticleUpdaterOld*> seen(engine_->getVisibleUpdaters().begin(),
                                               engine_->getVisibleUpdaters().end());
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(seen.count(systems_[i]->GetParticleUpdater()) == 1, cases[i].visible) << i;
    }
}

TEST_F(ParticleEngineCoreTest, StaticTreeSplitsEqualCostsOnXAndThreeIntoOneAndTwo) {
    RecordingUpdater a, b, c;
    a.setBound(AABB(Point3D(0, 0, 0), 1, 1, 1));
    b.setBound(AABB(Point3D(4, 4, 4), 1, 1, 1));
    StaticUpdaterTreeNode root;
    root.build({&a, &b});
    ASSERT_FALSE(root.isLeaf());
    // Two updaters make a root with two leaves, the one with the lower x on the left. The leaves
    // hold the very pointers passed in, so the updaters must outlive the tree.
    EXPECT_EQ(root.left_->item_, &a);
    EXPECT_EQ(root.right_->item_, &b);
    // With equal costs on all axes, x decides: swapping the x order swaps the leaves.
    RecordingUpdater d;
    // Only x puts this one before a, as -4 is below 0 while y and z are 4 against 0. Finding it on
    // the left shows that the split was made on x.
    d.setBound(AABB(Point3D(-4, 4, 4), 1, 1, 1));
    StaticUpdaterTreeNode second;
    second.build({&a, &d});
    EXPECT_EQ(second.left_->item_, &d);
    c.setBound(AABB(Point3D(8, 0, 0), 1, 1, 1));
    // Axis 0 is x. Half of three rounds down to 1, so the odd updater goes to the right side.
    const UpdaterSplit s = splitUpdatersAtMedian({&a, &b, &c}, 0);
    EXPECT_EQ(s.left.size(), 1u);
    EXPECT_EQ(s.right.size(), 2u);
    EXPECT_NEAR(approximateSqrt(16.0f), 4.0f, 0.01f);
}

TEST_F(ParticleEngineCoreTest, StaticUpdatersAreFoundThroughTheTree) {
    RecordingUpdater* near = system(0, 0);
    RecordingUpdater* far = system(0, 0);
    near->setBound(AABB(Point3D(0, 0, 20), 2, 2, 2));
    far->setBound(AABB(Point3D(0, 0, 90), 2, 2, 2));
    // At 90 units it is inside the frustum's depth of 100 but beyond its own cull distance of 50.
    // It stays in the tree and must still not be reported.
    far->setCullDistance(50.0f);
    for (CParticleSystemOld* s : systems_) {
        // The flag is false during the move, so the system is found in its present list, and true
        // afterwards to match the static block.
        s->GetParticleUpdater()->setUseStaticCulling(false);
        engine_->changeParticleSystemCullingType(s, ParticleSystemEngine::CULL_STATIC);
        s->GetParticleUpdater()->setUseStaticCulling(true);
        s->GetParticleUpdater()->setEmitterInCameraFrustum(false);
    }
    engine_->setFrustums({viewAlongZ()});
    frame(1.0f);
    EXPECT_EQ(engine_->getStaticUpdaterTree().count_, 2);
    const auto& seen = engine_->getVisibleUpdaters();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), near), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), far), 0);
}

TEST_F(ParticleEngineCoreTest, RandomTableCursorAndRanges) {
    // The cursor is shared static state, so it is set to a known place before reads are counted.
    ParticleSystemEngineTestAccess::cursor() = 0;
    const int32_t first = ParticleSystemEngine::getRandomMinMax_(0, 100);
    EXPECT_EQ(ParticleSystemEngineTestAccess::cursor(), 1);
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 100);
    // One read was made above, so this loop brings the total to kRingTableSize and the cursor back
    // to its start. A call uses up one entry whatever its range.
    for (int i = 1; i < ParticleSystemEngine::kRandomTableSize; ++i) ParticleSystemEngine::getRandomMinMax_(0, 1);
    EXPECT_EQ(ParticleSystemEngineTestAccess::cursor(), 0);  // wrapped after 2039 reads
    EXPECT_EQ(ParticleSystemEngine::getRandomMinMax_(0, 100), first);
    // A range with equal ends gives that value, and both ends of a range can be returned.
    EXPECT_EQ(ParticleSystemEngine::getRandomMinMax_(7, 7), 7);
    float x = 0, y = 0;
    // The angle is in degrees, with x as the cosine and y as the sine.
    ParticleSystemEngine::getTurningValue(90, x, y);
    EXPECT_NEAR(x, 0.0f, 1e-6f);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
}

TEST_F(ParticleEngineCoreTest, DensityWeights) {
    EXPECT_FLOAT_EQ(engine_->getDensityLifetimeFactor(0), 1.0f);
    EXPECT_FLOAT_EQ(engine_->getDensityLifetimeFactor(384), 1.0f);
    // The factor does not grow with the index: 3 gives 0.0078125 and 2 gives twice that, while 0
    // and 384 both give 1.
    EXPECT_FLOAT_EQ(engine_->getDensityLifetimeFactor(3), 2.0f / 256.0f);
    EXPECT_FLOAT_EQ(engine_->getDensityLifetimeFactor(2), 4.0f / 256.0f);
}

TEST_F(ParticleEngineCoreTest, VectorSeedDrawsZThenYThenX) {
    ParticleSystemEngineTestAccess::seed() = 5;
    uint32_t s = 5;
    float want[3];
    // Works through the generator by hand. The state keeps all 32 bits and wraps on overflow, and
    // the mask applies just to the value drawn. From 5 the first state is 84035, about 0.00004 for
    // z, and the second is 1412376245, about 0.6577 for y.
    for (float& w : want) {
        s *= 16807u;
        w = static_cast<float>(s & 0x7FFFFFFFu) * 4.656612873e-10f;
    }
    const Point3D v = ParticleSystemEngine::getRandomVec(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(v.z, want[0]);
    EXPECT_FLOAT_EQ(v.y, want[1]);
    EXPECT_FLOAT_EQ(v.x, want[2]);
}

TEST_F(ParticleEngineCoreTest, NoiseKinds) {
    const Point3D a = ParticleSystemEngine::getCurlNoise(Point3D(1, 2, 3), 1.0f, 2.0f, 0);
    const Point3D b = ParticleSystemEngine::getCurlNoise(Point3D(1, 2, 3), 1.0f, 2.0f, 0);
    for (float c : {a.x, a.y, a.z}) {
        EXPECT_GE(c, -2.0f);
        EXPECT_LT(c, 2.0f);
    }
    // Equal arguments give different vectors for type 0, so that kind draws fresh random numbers
    // and does not depend on the position alone.
    EXPECT_FALSE(a.x == b.x && a.y == b.y && a.z == b.z);
    for (int32_t type : {0, 1, 2}) {
        const Point3D z = ParticleSystemEngine::getCurlNoise(Point3D(1.3f, 2.1f, 3.7f), 4.0f, 0.0f, type);
        // With a strength of 0 each kind must vanish. The sum of squares is zero just when all
        // three parts are, and a part of -0.0 passes too.
        EXPECT_EQ(z.x * z.x + z.y * z.y + z.z * z.z, 0.0f) << type;
    }
    // The noise is zero on the lattice and smooth between.
    EXPECT_EQ(engine_->getNoiseField().vectorNoise(Point3D(3, 4, 5), 1.0f, 1.0f).x, 0.0f);
    const Point3D c = ParticleSystemEngine::getCurlNoise(Point3D(1.3f, 2.1f, 3.7f), 4.0f, 1.0f, 2);
    EXPECT_GT(c.mag(), 0.0f);
}

TEST(FixedCurveTest, Sampling) {
    FixedCurve def;
    EXPECT_FLOAT_EQ(def.getValue(0.3f, 0.0f), 1.0f);
    FixedCurve three;
    three.setNumControlPoints(3);
    EXPECT_FLOAT_EQ(three.getValue(0.7f, 0.0f), 1.0f);
    three.setRange(0.0f, 2.0f);
    // In the range 0 to 2 the value 1 lies halfway up.
    EXPECT_FLOAT_EQ(three.getValue(0.7f, 0.0f), 1.0f);
    FixedCurve one(2.0f, 6.0f);
    one.set({{0, 0.25f}});
    // A single point makes the curve constant. Its value is a fraction of the range: 2 + 0.25 * (6
    // - 2) = 3.
    EXPECT_FLOAT_EQ(one.getValue(0.9f, 0.0f), 3.0f);
    FixedCurve peak(0.0f, 10.0f);
    // Three points are spread evenly at 0, 0.5 and 1. At 0.25 the curve is halfway up to the peak,
    // so it gives 0.5 * 10 = 5. Times outside 0 to 1 take the value of the nearest end.
    peak.set({{0, 0.0f}, {0, 1.0f}, {0, 0.0f}});
    struct Case {
        float t, want;
    };
    for (const Case c : {Case{0.25f, 5.0f}, Case{0.5f, 10.0f}, Case{1.0f, 0.0f}, Case{1.5f, 0.0f}, Case{-1.0f, 0.0f}}) {
        EXPECT_FLOAT_EQ(peak.getValue(c.t, 0.0f), c.want) << c.t;
    }
    peak.setRandom(2.0f);
    // The second argument scales the random amount, which is added to the curve: 10 + 2 * -0.5 =
    // 9.
    EXPECT_FLOAT_EQ(peak.getValue(0.5f, -0.5f), 9.0f);
    FixedCurve clamped;
    // An unknown type falls back to 0, and a value above 1 is cut to 1 when the points are set.
    clamped.set({{7, 1.5f}});
    EXPECT_EQ(clamped.getControlPoints()[0].type, 0);
    EXPECT_EQ(clamped.getControlPoints()[0].value, 1.0f);
}

TEST(FixedCurveTest, RecordAndText) {
    FixedCurve c(0.5f, 3.0f);
    c.setRandom(0.25f);
    c.set({{1, 0.0f}, {2, 0.75f}, {0, 1.0f}});
    for (bool swap : {false, true}) {
        ByteWriter w;
        w.enableEndianSwap(swap);
        c.writeBinary(w);
        // The reader is set up alike for both byte orders, so a swapped record has to be
        // recognised as it is read.
        ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
        FixedCurve back;
        ASSERT_TRUE(back.readBinary(r));
        EXPECT_TRUE(back == c);
        // Three points leave two intervals, so the step is 1 / 2.
        EXPECT_FLOAT_EQ(back.getStep(), 0.5f);
    }
    ByteWriter v2;
    v2.writeBufferValidate("FC", 2);
    v2.writeFloat(0.0f);
    ByteReader r2(v2.getBuffer(), static_cast<uint32_t>(v2.getBufferSize()), false);
    // Starts with a range unlike the default, so the check below shows that a refused record
    // leaves the curve as it was.
    FixedCurve refused(4.0f, 4.0f);
    EXPECT_FALSE(refused.readBinary(r2));
    EXPECT_EQ(refused.getMin(), 4.0f);
    EXPECT_EQ(FixedCurve().toString(), "1 1 0 0 ");
    FixedCurve text(5.0f, 5.0f);
    ASSERT_TRUE(text.fromString("1 1 0 0 "));
    EXPECT_TRUE(text == FixedCurve());
    FixedCurve round;
    ASSERT_TRUE(round.fromString(c.toString()));
    EXPECT_TRUE(round == c);
    // Cut texts and lying counts are refused.
    for (const char* bad : {"1 1 0 3 0 0.5", "1 1", "1 1 0 999999999 0 0", "1 1 0 -2"}) {
        FixedCurve keep;
        EXPECT_FALSE(keep.fromString(bad)) << bad;
        EXPECT_TRUE(keep == FixedCurve()) << bad;
    }
}

TEST(ParticleLookupTest, QueriesAreInclusiveCappedAndInRegistrationOrder) {
    ParticleLookupManager lookup;
    // Starts at 99 to show that a query finding nothing still writes the count as 0 and does not
    // just return null.
    unsigned count = 99;
    EXPECT_EQ(lookup.querySphere(0, Point3D(0, 0, 0), 10.0f, count), nullptr);
    EXPECT_EQ(count, 0u);
    // Sized up front because the lookup keeps pointers to the elements, which would dangle if the
    // vector grew.
    std::vector<Particle> ps(40);
    for (size_t i = 0; i < ps.size(); ++i) {
        ps[i] = Particle{};
        ps[i].position = Point3D(static_cast<float>(i) * 0.1f, 0, 0);
        lookup.add(0, &ps[i]);
    }
    // All 40 lie within 3.9 of the centre, so the cap of 32 alone limits the result, and the first
    // 32 registered are the ones kept.
    Particle** found = lookup.querySphere(0, Point3D(0, 0, 0), 10.0f, count);
    ASSERT_EQ(count, 32u);
    for (unsigned i = 0; i < count; ++i) EXPECT_EQ(found[i], &ps[i]);
    Particle edge{};
    edge.position = Point3D(0, 2, 0);
    ParticleLookupManager one;
    one.add(0, &edge);
    EXPECT_NE(one.querySphere(0, Point3D(0, 0, 0), 2.0f, count), nullptr);
    // The second point is an offset from the first, so the segment runs from x = -5 to x = 5. It
    // passes the particle at a distance of exactly 2, which counts at radius 2 and not at 1.9.
    EXPECT_NE(one.querySegment(0, Point3D(-5, 0, 0), Point3D(10, 0, 0), 2.0f, count), nullptr);
    EXPECT_EQ(one.querySegment(0, Point3D(-5, 0, 0), Point3D(10, 0, 0), 1.9f, count), nullptr);
    // A segment of no length must act as its start point and not divide by its length. From (0, 1,
    // 0) the particle is exactly 1 away.
    EXPECT_NE(one.querySegment(0, Point3D(0, 1, 0), Point3D(0, 0, 0), 1.0f, count), nullptr);  // zero delta
    // Registering a particle twice stores it twice, and a single remove takes out both entries.
    one.add(0, &edge);
    EXPECT_EQ(one.size(0), 2u);
    one.remove(0, &edge);
    EXPECT_EQ(one.size(0), 0u);
    EXPECT_EQ(one.querySphere(3, Point3D(0, 0, 0), 2.0f, count), nullptr);  // no such bucket
}

}  // namespace
