// The stand-in scene's private state over a Bullet world.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Geometry.h"
#include "PxParticles.h"
#include "PxScene.h"

namespace physx {
namespace standin {

// The filter shader's verdict and the touch state of one pair of shapes.
struct ShapePairState {
    PxShape* shape0 = nullptr;
    PxShape* shape1 = nullptr;
    PxPairFlags flags = 0;
    bool suppressed = false;
    bool trigger = false;
    bool touching = false;
    bool touchedNow = false;
    std::vector<PxContactPairPoint> points;
};

// All shape pairs of one pair of actors, in actor0's shape order by actor1's.
struct PairRecord {
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    std::vector<ShapePairState> shapes;
    bool seen = false;
    // The filter generation the shape verdicts were made in (filterGeneration).
    uint64_t filtered_in = 0;
    ShapePairState& at(size_t i0, size_t i1) { return shapes[i0 * actor1->shapes_.size() + i1]; }
};

struct PairKey {
    const void* a;
    const void* b;
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const {
        return std::hash<const void*>()(k.a) * 31u ^ std::hash<const void*>()(k.b);
    }
};
inline PairKey makeKey(const void* x, const void* y) { return x < y ? PairKey{x, y} : PairKey{y, x}; }

// What a ray cast sees of one shape: a copy made between steps.
struct QueryProxy {
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    ShapeGeometry geometry;
    PxTransform pose;
    PxFilterData filter;
    bool isStatic = false;
    btDbvtNode* leaf = nullptr;
    // The body's transform when this copy was made: an actor whose body
    // still stands there needs no new copy after a step.
    btTransform body;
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
    void fillPairRecord(PairRecord& record);
    void collectReports();
    void dropActorPairs(PxRigidActor* actor, bool wakeOthers);
    void syncQueryProxies(PxRigidActor& actor);
    void removeQueryProxies(PxRigidActor& actor);
    void syncAllQueryProxies();
    void applyDampingFor(float dt);

    PxScene& scene;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    StandInWorld* world = nullptr;
    btOverlapFilterCallback* filter = nullptr;
    std::vector<PxActor*> actors;
    std::vector<PxParticleBase*> particles;
    std::unordered_map<PairKey, PairRecord, PairKeyHash> pairs;
    bool outstanding = false;
    float stepTime = 0.0f;

    // Reports of the last step, delivered by fetchResults.
    std::deque<std::vector<PxContactPairPoint>> streams;
    std::vector<PendingContactReport> contactReports;
    std::vector<PxTriggerPair> triggerReports;

    // The ray-cast copy: its own tree over shape copies, under its own lock.
    mutable std::mutex queryMutex;
    btDbvt queryTree;
    std::unordered_map<const PxShape*, QueryProxy*> proxies;
    mutable btAlignedObjectArray<const btDbvtNode*> rayStack;
};

// Counts changes to what filter shaders read (simulation filter data, reset
// filtering); a pair filtered in an older generation is filtered again.
uint64_t filterGeneration();
void filteringChanged();

// Stand-in internals shared by the source files.
btCollisionShape* makeCollisionShape(const PxShape& shape);
void reportError(PxErrorCode::Enum code, const char* message);
void registerActor(PxActor* actor);
void unregisterActor(PxActor* actor);
void registerMesh(PxConvexMesh* mesh);
bool unregisterMesh(PxConvexMesh* mesh);
void registerScene(PxScene* scene);
void unregisterScene(PxScene* scene);

}  // namespace standin
}  // namespace physx
