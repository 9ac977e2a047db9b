// A sphere overlap among 1,000 bodies: the stand-in's scene query against
// Bullet's own contactTest of a sphere object in a collision world holding the
// same shapes at the same poses.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "PxPhysicsAPI.h"

namespace {
using namespace physx;

// Times one sphere overlap per iteration against a fixed set of boxes and spheres, once through
// the scene's overlap call and once through Bullet's contactTest. Each benchmark builds its world
// and its query list before the timed loop, from generators with constant seeds, so both meet the
// same bodies and the same centres in the same order. The loops wrap round the query list and sum
// the bodies touched. The touches_per_query counter then shows whether the two sides find about as
// many bodies, without which their times could not be compared.
constexpr int kBodies = 1000;
constexpr float kWorldHalfSize = 50.0f;
constexpr float kQueryRadius = 6.0f;
constexpr int kQueries = 256;

class QuietErrors : public PxErrorCallback {
public:
    void reportError(PxErrorCode::Enum, const char*, const char*, int) override {}
};
class PlainAllocator : public PxAllocatorCallback {
public:
    void* allocate(size_t size, const char*, const char*, int) override { return ::operator new(size); }
    void deallocate(void* p) override { ::operator delete(p); }
};

// For a box, size is the half extent along all three axes; for a sphere it is the radius.
struct Body {
    bool box;
    float size;
    PxTransform pose;
    bool dynamic;
};

// Called once for each world, so the constant seed is what makes the two worlds match. The order
// of the draws inside a constructor's parentheses is left to the compiler: another compiler may
// lay the bodies out differently, but both worlds of one build still agree.
std::vector<Body> makeBodies() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-kWorldHalfSize, kWorldHalfSize), size(0.3f, 1.5f), unit(-1.0f, 1.0f);
    std::vector<Body> bodies;
    for (int i = 0; i < kBodies; ++i) {
        PxVec3 axis(unit(rng), unit(rng), unit(rng));
        // normalize returns the former length, so zero means that the axis is still zero and would
        // not give a unit quaternion.
        if (axis.normalize() == 0.0f) axis = PxVec3(0, 1, 0);
        // Shape and mobility cycle apart: among bodies 0 to 5, the even ones are boxes, while 0 (a
        // box) and 3 (a sphere) are dynamic.
        bodies.push_back({i % 2 == 0, size(rng),
                          PxTransform(PxVec3(pos(rng), pos(rng), pos(rng)), PxQuat(unit(rng), axis)), i % 3 == 0});
    }
    return bodies;
}

std::vector<PxVec3> makeQueries() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-kWorldHalfSize, kWorldHalfSize);
    std::vector<PxVec3> q;
    for (int i = 0; i < kQueries; ++i) q.emplace_back(pos(rng), pos(rng), pos(rng));
    return q;
}

struct StandInScene {
    StandInScene() {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        dispatcher = PxDefaultCpuDispatcherCreate(1);
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.filterShader = PxDefaultSimulationFilterShader;
        desc.cpuDispatcher = dispatcher;
        scene = physics->createScene(desc);
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
        for (const Body& b : makeBodies()) {
            const PxBoxGeometry box(b.size, b.size, b.size);
            const PxSphereGeometry sphere(b.size);
            // The cast gives both branches the base type as an lvalue, so g refers to box or
            // sphere itself and no sliced copy is made.
            const PxGeometry& g = b.box ? static_cast<const PxGeometry&>(box) : sphere;
            PxRigidActor* a = b.dynamic
                                  ? static_cast<PxRigidActor*>(PxCreateDynamic(*physics, b.pose, g, *material, 1.0f))
                                  : static_cast<PxRigidActor*>(PxCreateStatic(*physics, b.pose, g, *material));
            scene->addActor(*a);
            actors.push_back(a);
        }
    }
    ~StandInScene() {
        // Teardown runs against the order of creation: actors leave before their scene, and the
        // foundation goes last because the physics object was made from it.
        for (PxRigidActor* a : actors) a->release();
        scene->release();
        material->release();
        dispatcher->release();
        physics->release();
        foundation->release();
    }
    // The foundation keeps the addresses of these two callbacks, so they must stay in place until
    // it is released; the destructor's body runs before members are destroyed, which ensures that.
    PlainAllocator allocator;
    QuietErrors errors;
    PxFoundation* foundation;
    PxPhysics* physics;
    PxDefaultCpuDispatcher* dispatcher;
    PxScene* scene;
    PxMaterial* material;
    std::vector<PxRigidActor*> actors;
};

struct BulletWorld {
    BulletWorld() : dispatcher(&configuration), world(&dispatcher, &broadphase, &configuration) {
        for (const Body& b : makeBodies()) {
            std::unique_ptr<btCollisionShape> shape;
            if (b.box) {
                shape = std::make_unique<btBoxShape>(btVector3(b.size, b.size, b.size));
            } else {
                shape = std::make_unique<btSphereShape>(b.size);
            }
            shape->setMargin(0.0f);
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(shape.get());
            object->setWorldTransform(btTransform(btQuaternion(b.pose.q.x, b.pose.q.y, b.pose.q.z, b.pose.q.w),
                                                  btVector3(b.pose.p.x, b.pose.p.y, b.pose.p.z)));
            world.addCollisionObject(object.get());
            shapes.push_back(std::move(shape));
            objects.push_back(std::move(object));
        }
        world.updateAabbs();
        probe.setCollisionShape(&probeShape);
    }
    ~BulletWorld() {
        // The object list is declared after the world and so is destroyed before it; without this
        // loop the world's own destructor would walk pointers to freed objects.
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    btSphereShape probeShape{kQueryRadius};
    // Never added to the world, so it cannot turn up as one of the bodies; each query only moves
    // it and passes it to contactTest.
    btCollisionObject probe;
};

struct Touched : btCollisionWorld::ContactResultCallback {
    // A set, since one pair of shapes can report several contact points but must count once. Both
    // sides of the pair go in, which spares finding out which one is the probe.
    std::set<const btCollisionObject*> objects;
    // Bullet also reports points a little apart (within its contact threshold): only touching ones count.
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        if (point.getDistance() > 0.0f) return 0;
        objects.insert(a->getCollisionObject());
        objects.insert(b->getCollisionObject());
        return 0;
    }
};

void StandInSphereOverlap(benchmark::State& state) {
    StandInScene s;
    const std::vector<PxVec3> queries = makeQueries();
    // One slot for each body, so even a sphere touching them all fits; allocated once, outside the
    // timed loop.
    std::vector<PxOverlapHit> hits(1000);
    size_t touches = 0, i = 0;
    for (auto _ : state) {
        PxOverlapBuffer buffer(hits.data(), 1000);
        s.scene->overlap(PxSphereGeometry(kQueryRadius), PxTransform(queries[i++ % queries.size()]), buffer);
        touches += buffer.getNbTouches();
        benchmark::DoNotOptimize(buffer.nbTouches);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["touches_per_query"] = static_cast<double>(touches) / static_cast<double>(state.iterations());
}
BENCHMARK(StandInSphereOverlap);

void BulletSphereContactTest(benchmark::State& state) {
    BulletWorld w;
    const std::vector<PxVec3> queries = makeQueries();
    size_t touches = 0, i = 0;
    for (auto _ : state) {
        const PxVec3& c = queries[i++ % queries.size()];
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(c.x, c.y, c.z));
        w.probe.setWorldTransform(t);
        Touched touched;
        w.world.contactTest(&w.probe, touched);
        // The probe is in the set beside the bodies it touches: four entries mean three touches.
        // The empty case is split off because size() is unsigned, and 0 - 1 would wrap to a huge
        // count.
        touches += touched.objects.empty() ? 0 : touched.objects.size() - 1;
        benchmark::DoNotOptimize(touched.objects.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["touches_per_query"] = static_cast<double>(touches) / static_cast<double>(state.iterations());
}
BENCHMARK(BulletSphereContactTest);
}  // namespace
