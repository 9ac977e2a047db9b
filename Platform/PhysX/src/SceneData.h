// The stand-in scene's private state over a Bullet world.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Geometry.h"
#include "PxParticles.h"
#include "PxScene.h"

namespace physx {
namespace standin {

// The user index 3 of a body whose actor has one shape with a material
// (PxRigidActor::noteLoneMaterial): a contact point Bullet makes between two such
// bodies takes their materials' combined friction and restitution as it is
// made, so a quiet pair's points need no values written after the
// narrowphase. Every other pair takes Bullet's own, and is written over.
constexpr int kCombinesFromLoneMaterial = 0x4C6F6E65;
// Puts the combining in place of Bullet's, once for the process; bodies
// without the mark are left to what was there before.
void combineFromLoneMaterials();
// A marked body's material; null for any other.
inline const PxMaterial* loneMaterial(const btCollisionObject* body) {
    return body->getUserIndex3() == kCombinesFromLoneMaterial
               ? static_cast<const PxMaterial*>(body->getCollisionShape()->getUserPointer())
               : nullptr;
}

// The filter shader's verdict and the touch state of one pair of shapes.
// What the passes after each narrowphase read comes first, so that with its
// record's head it fills one cache line.
struct ShapePairState {
    PxPairFlags flags = 0;
    bool combinedKnown = false;
    bool suppressed = false;
    bool trigger = false;
    bool touching = false;
    bool touchedNow = false;
    // The two materials' values as a contact combines them, worked out at the
    // first contact and kept until a material changes (at the revision
    // combinedAt) or the pair is filtered again.
    float combinedFriction = 0.0f;
    float combinedRestitution = 0.0f;
    PxU32 combinedAt = 0;
    // The shapes' first materials when the pair was filtered (a shape given
    // new materials has its pairs filtered again).
    const PxMaterial* material0 = nullptr;
    const PxMaterial* material1 = nullptr;
    PxShape* shape0 = nullptr;
    PxShape* shape1 = nullptr;
    std::vector<PxContactPairPoint> points;
};

// The shape states of one pair of actors. Most pairs are of two single
// shapes: their one state lies in the record itself, so the walks over the
// records after each narrowphase follow no further pointer for it.
class ShapeStates {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    ShapePairState* data() { return size_ <= 1 ? &one_ : many_.data(); }
    const ShapePairState* data() const { return size_ <= 1 ? &one_ : many_.data(); }
    ShapePairState& operator[](size_t i) { return data()[i]; }
    const ShapePairState& operator[](size_t i) const { return data()[i]; }
    ShapePairState* begin() { return data(); }
    ShapePairState* end() { return data() + size_; }
    const ShapePairState* begin() const { return data(); }
    const ShapePairState* end() const { return data() + size_; }
    // The states are copied from `value`, reusing the storage of their points.
    void assign(size_t n, const ShapePairState& value) {
        if (n <= 1) {
            one_ = value;
            many_.clear();
        } else {
            many_.assign(n, value);
        }
        size_ = static_cast<uint32_t>(n);
    }
    void clear() {
        many_.clear();
        size_ = 0;
    }

private:
    uint32_t size_ = 0;
    ShapePairState one_;
    std::vector<ShapePairState> many_;
};

// All shape pairs of one pair of actors, in actor0's shape order by actor1's.
// A record starts a cache line, and what each step reads of it and of a
// single shape state fills that line.
struct alignas(64) PairRecord {
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    // The filter generation the shape verdicts hold for (filterGeneration).
    uint64_t filtered_in = 0;
    // The narrowphase (SceneData::narrowphases, its low 32 bits) before or in
    // which the verdicts were made; a record that seems made now when it was
    // not only has its contacts judged again.
    uint32_t filled_at = 0;
    // Report passes in a row that found the pair neither seen nor touching.
    uint8_t idle = 0;
    bool seen : 1 = false;
    // Some shape pair is not suppressed: the broadphase keeps the pair.
    bool collides : 1 = false;
    // Some shape pair asks for contact points.
    bool reports_points : 1 = false;
    // Some shape pair asks for its contacts to be modified.
    bool modifies_contacts : 1 = false;
    // Some shape pair is a trigger's or asks for touch events: the report pass
    // has more to do for the record than to carry its touch marks over.
    bool notifies : 1 = false;
    ShapeStates shapes;
    // Where the record stands in its table's list.
    size_t listed_at = 0;
    ShapePairState& at(size_t i0, size_t i1) { return shapes[i0 * actor1->shapes_.size() + i1]; }
    // The state of the shape pair a contact point belongs to, by its child
    // indices on Bullet's two bodies; a pair of single shapes needs no look at its actors.
    ShapePairState& ofPoint(PxRigidActor* bodyA, int indexA, int indexB, bool swapped);
};

struct PairKey {
    const void* a;
    const void* b;
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
};
// The earlier made actor first, so that a pair's orientation is the same in every build and run.
inline PairKey makeKey(const PxActor* x, const PxActor* y) {
    return x->serial_ < y->serial_ ? PairKey{x, y} : PairKey{y, x};
}

// Pair records by their two actors. The records sit in a list that a step
// walks in order, and an open-addressed index of pointers finds them by key
// with one short probe. A record keeps its address until it is erased;
// erased records are kept for reuse, with the storage of their shape states.
class PairTable {
public:
    PairRecord* find(const PairKey& key) const;
    // The broadphase's question, answered from the index alone: true when the
    // pair is held and its verdict, made in `generation`, lets it collide.
    // `known` tells whether a verdict of that generation was found at all.
    bool collidesNow(const PairKey& key, uint64_t generation, bool& known) const;
    // Copies a record's verdict into its index slot, after the record was filtered.
    void noteVerdict(const PairRecord& record);
    // The record of the key; a new one has its actors set and no shape states.
    PairRecord& insert(const PairKey& key, bool& created);
    // The last record takes the erased one's place in the list.
    // Erased records are never freed before the table, so a pointer to one
    // can still be asked about; an erased record names no actors until it is
    // made again.
    void erase(PairRecord& record);
    // The record is in the table (not erased since it was found).
    bool holds(const PairRecord* record) const {
        return record->listed_at < records_.size() && records_[record->listed_at].get() == record;
    }
    size_t size() const { return records_.size(); }
    PairRecord& operator[](size_t i) { return *records_[i]; }

private:
    // The slot keeps a copy of its record's verdict, so the broadphase's
    // question, asked for every overlap of every step, reads one slot and not
    // the record behind it.
    struct Slot {
        PairKey key{nullptr, nullptr};
        PairRecord* record = nullptr;
        uint64_t filtered_in = 0;
        bool collides = false;
    };
    size_t home(const PairKey& key) const;
    void place(PairRecord* record);
    void grow();

    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<PairRecord>> records_;
    std::vector<std::unique_ptr<PairRecord>> spare_;
};

// What a ray cast sees of one shape: a copy made between steps.
struct QueryProxy {
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    ShapeGeometry geometry;
    PxTransform pose;
    // The shape's local pose when the copy was made.
    PxTransform local;
    PxFilterData filter;
    bool isStatic = false;
    btDbvtNode* leaf = nullptr;
};

// The ray-cast copies of one actor's shapes, in its shape order.
struct ActorCopies {
    std::vector<QueryProxy*> shapes;
    // Where the actor stands in the scene's list of copies.
    size_t listed_at = 0;
};

// One actor in the list walked after each step: what that walk reads, side by side.
struct ListedCopies {
    const PxRigidActor* actor = nullptr;
    const btCollisionObject* body = nullptr;
    ActorCopies* copies = nullptr;
    // The body moved at a fetch and its copies are to follow it before the
    // next query: its place in SceneData::pendingCopies. Kept here, beside
    // what the fetch reads, so the fetch need not reach the copies themselves.
    static constexpr size_t kNotQueued = static_cast<size_t>(-1);
    size_t queued_at = kNotQueued;
    bool isStatic = false;
    // The body's transform when the copies were made, or at the last fetch
    // that found it moved: the copies are placed by it (with the actor's centre
    // of mass as it was then), and a body still standing there needs nothing.
    btTransform last;
    // The copies were made afresh since the fetch last followed the body: a
    // note of it from a step may be older than where it was put since, so
    // that fetch reads the body itself.
    bool remadeSinceFetch = false;
    PxTransform massFrame;
};

// Bullet's pair cache, asked by the broadphase about every overlap of every
// step. A pair it holds already stays whatever the filter answers, so the
// filter is asked only about pairs it does not hold yet.
class HeldPairsCache : public btHashedOverlappingPairCache {
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override {
        if (btBroadphasePair* held = btHashedOverlappingPairCache::findPair(proxy0, proxy1)) return held;
        return btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
    }
};

// Bullet's dispatcher, noting how its manifold list changes: a manifold is
// made at its end, and a release moves the last manifold into the place of
// the one released. Replayed on a copy of the list, the notes bring each of
// its places to the manifold there now, or leave it empty where that one is new.
class NotingDispatcher : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    struct Change {
        int place;
        // Where the manifold now at the place came from; kMade for a new one.
        int from;
    };
    static constexpr int kMade = -1;
    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override {
        btPersistentManifold* m = btCollisionDispatcher::getNewManifold(b0, b1);
        changes.push_back(Change{m->m_index1a, kMade});
        return m;
    }
    void releaseManifold(btPersistentManifold* m) override {
        changes.push_back(Change{m->m_index1a, getNumManifolds() - 1});
        btCollisionDispatcher::releaseManifold(m);
    }
    // The changes in the order they were made, until taken.
    std::vector<Change> changes;
};

struct PendingContactReport {
    PxContactPairHeader header;
    std::vector<PxContactPair> pairs;
};

class StandInWorld;

struct SceneData {
    explicit SceneData(PxScene& owner);
    ~SceneData();

    // Called by the world after contacts were found and before they are solved.
    void afterNarrowphase();
    PairRecord* findOrCreatePair(PxRigidActor* a, PxRigidActor* b);
    // Runs the filter shader on every shape pair of the record.
    void fillPairRecord(PairRecord& record);
    // Brings the record's verdicts up to the present filter generation,
    // running the shader only on shape pairs with a shape changed since they
    // were filtered.
    void refilter(PairRecord& record);
    // The record of the two actors, with verdicts of the present generation.
    PairRecord& verdicts(PxRigidActor* a, PxRigidActor* b);
    void collectReports();
    // The touch events and points of the record's shape pairs since the last
    // report pass, as reports; true when some shape pair touched now or before.
    bool reportTouches(PairRecord& record);
    void dropActorPairs(PxRigidActor* actor, bool wakeOthers);
    void syncQueryProxies(PxRigidActor& actor);
    void removeQueryProxies(PxRigidActor& actor);
    // After a step: new poses for the copies of every body the step moved
    // (movedBodies), and nothing else.
    void syncAllQueryProxies();
    // How many shape copies differ from copies made afresh of every actor in
    // the scene (pose bit for bit, geometry kind, filter, tree box around the
    // shape), after placing those pending; tests compare the step's
    // bookkeeping with a full sync so.
    size_t copiesUnlikeAFullSync();
    // Before a step of dt: kinematic bodies take their share of the way to
    // their targets, and every dynamic body's damping is set for dt.
    void prepareBodiesFor(float dt);
    // The dynamic bodies a step must take towards a kinematic target or count
    // the steps since one for (PxRigidDynamic::stepTowardsTarget), and those
    // whose damping is to be set again: the steps pass over these alone.
    // Every other dynamic body's damping was set for the step time dampedFor.
    std::vector<PxRigidDynamic*> stepping;
    std::vector<PxRigidDynamic*> undamped;
    float dampedFor = -1.0f;
    void listStepping(PxRigidDynamic& body);
    void listUndamped(PxRigidDynamic& body);
    // Takes a body leaving the scene out of both lists.
    void unlist(PxRigidDynamic& body);

    PxScene& scene;
    btDefaultCollisionConfiguration configuration;
    NotingDispatcher dispatcher;
    HeldPairsCache pairCache;
    btDbvtBroadphase broadphase{&pairCache};
    btSequentialImpulseConstraintSolver solver;
    StandInWorld* world = nullptr;
    btOverlapFilterCallback* filter = nullptr;
    std::vector<PxActor*> actors;
    std::vector<PxParticleBase*> particles;
    PairTable pairs;
    bool outstanding = false;
    float stepTime = 0.0f;
    // The reports of the last narrowphase were collected, and with them the
    // pairs' touch marks and points cleared.
    bool collected = true;
    // Each manifold's pair record, found after the narrowphase for the report
    // pass; kept to the next step, place by place as the dispatcher's list
    // (its moves followed), where a manifold found at its place whose record
    // is still held needs no lookup.
    struct ManifoldPair {
        const btPersistentManifold* manifold = nullptr;
        const btCollisionObject* body0 = nullptr;
        const btCollisionObject* body1 = nullptr;
        // The actors of the two bodies, and whether the record reports points:
        // a manifold found where it was needs neither its bodies nor its record read for them.
        PxRigidActor* actor0 = nullptr;
        PxRigidActor* actor1 = nullptr;
        PairRecord* record = nullptr;
        // The pair's combined friction and restitution, when it is quiet:
        // two single shapes, detected and solved, that report, notify and
        // modify nothing. While nothing its verdict or values rest on changes,
        // a quiet manifold found where it was only has its points given them.
        float friction = 0.0f;
        float restitution = 0.0f;
        bool reportsPoints = false;
        bool quiet = false;
        bool combined = false;
        // The narrowphase gives the points of a quiet pair these values
        // itself: both bodies combine from their lone materials, the ones
        // the pair's verdict was made with.
        bool combinedAsMade = false;
    };
    std::vector<ManifoldPair> manifoldPairs;
    // The places the walk judges in full, kept between walks to spare allocating it.
    std::vector<int> manifoldsToJudge;
    // Some record of the last narrowphase's manifolds reports contact points.
    bool manifoldsReportPoints = false;
    // Some dominance group pair has unequal factors.
    bool unequalDominance = false;
    // Narrowphases passed, and the material revision at the last one.
    uint64_t narrowphases = 0;
    PxU32 materialsAtLastNarrowphase = 0;
    // The contacts of two sleeping bodies, which Bullet neither refreshes nor
    // solves, keep the judgement of the step that found them; tests switch it
    // off to compare with judging every contact at every step.
    bool keepRestingContacts = true;
    // A pair of two single shapes that is detected and solved takes all its
    // points at once rather than judging each; tests switch it off to compare.
    bool takeSolvedPairsWhole = true;
    // Quiet manifolds found where they were are taken from the last step's
    // list, without their records; tests switch it off to compare.
    bool trustQuietPairs = true;
    // The filter generation the last narrowphase's list was made under (with
    // materialsAtLastNarrowphase): a quiet manifold is trusted only while
    // neither changed. A body whose memory went to another actor since had
    // its manifolds released, and the dispatcher's notes empty their places.
    uint64_t generationAtLastNarrowphase = 0;
    // Manifolds the walks took as quiet, so tests can tell the path was taken,
    // and those of them whose points the narrowphase had given their values.
    uint64_t quietManifoldsTaken = 0;
    uint64_t quietManifoldsCombinedAsMade = 0;
    // Manifolds whose place in the list followed them as the dispatcher moved
    // them. With checkManifoldPlaces, each walk first counts the places that
    // name a manifold other than the one there now, or other bodies.
    uint64_t manifoldsCarried = 0;
    bool checkManifoldPlaces = false;
    uint64_t manifoldPlacesUnlike = 0;

    // Reports of the last step, delivered by fetchResults.
    std::deque<std::vector<PxContactPairPoint>> streams;
    std::vector<PendingContactReport> contactReports;
    std::vector<PxTriggerPair> triggerReports;

    // The ray-cast copy: its own tree over shape copies, under its own lock.
    mutable std::mutex queryMutex;
    btDbvt queryTree;
    // Leaves put in, moved or taken out since the tree was last built whole.
    size_t queryTreeChanges = 0;
    // Before a query, under queryMutex: the copies of bodies moved at the last
    // fetches are placed where the fetch found them, and an incrementally grown
    // tree is rebuilt top-down once enough of it changed, as leaf-by-leaf
    // insertion leaves it unbalanced.
    void prepareQueryTree();
    // The actors whose bodies a fetch found moved, their copies not yet
    // placed: a fetch costs a transform copy per moved body, and a step
    // fetched with no query after it (a substep) places nothing.
    std::vector<ActorCopies*> pendingCopies;
    // Takes the entry out of pendingCopies, if it is there.
    void unqueue(ActorCopies& entry);
    std::unordered_map<const PxRigidActor*, ActorCopies> copies;
    // The same copies, side by side; a body's user index 2 is its place here.
    std::vector<ListedCopies> copyList;
    // The bodies the steps since the last fetch may have moved: those Bullet
    // integrated (awake at the step's end) and kinematic bodies stepped
    // towards a target. Filled while stepping, read at the fetch. Each is
    // noted with where it then stood and its place in copyList, copied while
    // the stepping thread has the body at hand: the fetch reads the notes
    // side by side and not the bodies, which the next step writes again.
    struct MovedBody {
        btTransform transform;
        const btCollisionObject* body = nullptr;
        int listedAt = -1;
    };
    std::vector<MovedBody> movedBodies;
    // The fetch's list of copies remade since the last, kept to spare allocating it.
    std::vector<ListedCopies*> remade;
    void noteMoved(const btCollisionObject* body) {
        movedBodies.push_back(MovedBody{body->getWorldTransform(), body, body->getUserIndex2()});
    }
    mutable btAlignedObjectArray<const btDbvtNode*> rayStack;
};

// Walks the leaves of a query tree whose boxes the segment from `origin`
// along the unit `dir` for `length` passes through, handing each to
// `collide.Process`. After each leaf, `collide.reach()` bounds the rest of the
// walk: boxes entered beyond it are skipped, and a negative reach ends it.
// Most boxes a short segment misses lie wholly beside it: a box-against-box
// test throws those out before the slab test.
template <class Collide>
void walkRayTree(const btDbvt& tree, const PxVec3& origin, const PxVec3& dir, float length,
                 btAlignedObjectArray<const btDbvtNode*>& stack, Collide& collide) {
    if (!tree.m_root) return;
    const PxVec3 end = origin + dir * length;
    // A little slack, so rounding in `end` cannot throw out a box the slab test keeps.
    const float slack =
        1e-5f * (std::max({std::fabs(origin.x), std::fabs(origin.y), std::fabs(origin.z)}) + length) + 1e-6f;
    const float lo[3] = {std::min(origin.x, end.x) - slack, std::min(origin.y, end.y) - slack,
                         std::min(origin.z, end.z) - slack};
    const float hi[3] = {std::max(origin.x, end.x) + slack, std::max(origin.y, end.y) + slack,
                         std::max(origin.z, end.z) + slack};
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {dir.x, dir.y, dir.z};
    float inv[3];
    for (int a = 0; a < 3; ++a) inv[a] = d[a] == 0.0f ? BT_LARGE_FLOAT : 1.0f / d[a];
    float reach = length;
    stack.resize(0);
    stack.push_back(tree.m_root);
    while (stack.size() > 0) {
        const btDbvtNode* node = stack[stack.size() - 1];
        stack.pop_back();
        const btVector3& mn = node->volume.Mins();
        const btVector3& mx = node->volume.Maxs();
        if (mn.x() > hi[0] || mx.x() < lo[0] || mn.y() > hi[1] || mx.y() < lo[1] || mn.z() > hi[2] || mx.z() < lo[2])
            continue;
        float enter = 0.0f, leave = reach;
        bool through = true;
        for (int a = 0; a < 3 && through; ++a) {
            float t0 = (mn[a] - o[a]) * inv[a], t1 = (mx[a] - o[a]) * inv[a];
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            through = enter <= leave;
        }
        if (!through) continue;
        if (node->isinternal()) {
            stack.push_back(node->childs[0]);
            stack.push_back(node->childs[1]);
            continue;
        }
        collide.Process(node);
        reach = std::min(reach, collide.reach());
        if (reach < 0.0f) return;
    }
}

// Counts changes to what filter shaders read (simulation filter data,
// materials, reset filtering). A pair filtered in the present generation
// stands; one filtered earlier is filtered again only for the shape pairs
// with a shape changed since.
uint64_t filterGeneration();
void filteringChanged(PxShape& shape);

// Stand-in internals shared by the source files.
btCollisionShape* makeCollisionShape(const PxShape& shape);
// Gives back a shape makeCollisionShape made for the shape.
void releaseCollisionShape(const PxShape& shape, btCollisionShape* collision);
void reportError(PxErrorCode::Enum code, const char* message);
void registerActor(PxActor* actor);
void unregisterActor(PxActor* actor);
void registerMesh(PxConvexMesh* mesh);
bool unregisterMesh(PxConvexMesh* mesh);
void registerScene(PxScene* scene);
void unregisterScene(PxScene* scene);

}  // namespace standin
}  // namespace physx
