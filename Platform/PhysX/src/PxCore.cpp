/*
 * Presents Bullet bodies and collision shapes through the PhysX interface, and owns the lifetime
 * of the foundation, the physics object and what they create. A Bullet body sits at the centre of
 * mass, so poses pass through mass_frame_ on the way in and out. Adding, moving or reflagging a
 * shape leads to rebuildCollision, which picks the body's Bullet shape and tells the scene.
 * Scenes, actors, materials and convex meshes enter a registry, and PxPhysics::release frees what
 * is left there, users before the things they use.
 */
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under the address sanitizer, free pool slots are marked unreadable; otherwise these only
// evaluate their arguments.
#define STANDIN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define STANDIN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define STANDIN_POISON(p, n) ((void)(p), (void)(n))
#define STANDIN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include "Geometry.h"
#include "Joints.h"
#include "PxParticles.h"
#include "PxPhysicsAPI.h"
#include "SceneData.h"

namespace {
// How many coming creations are to be refused. They are atomic because a creation on any thread
// may use one up.
std::atomic<int> g_failPhysics{0};
std::atomic<int> g_failCooking{0};
// At most one foundation and one physics object exist at a time; a second creation is refused
// until the first is released.
physx::PxFoundation* g_foundation = nullptr;
physx::PxPhysics* g_physics = nullptr;
std::atomic<int> g_materials{0};
constexpr float kCorePi = 3.14159265358979f;
constexpr float kHullMargin = 0.01f;  // hulls are rounded by this much in contacts

btVector3 bt(const physx::PxVec3& v) { return btVector3(v.x, v.y, v.z); }
btTransform bt(const physx::PxTransform& t) {
    return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), btVector3(t.p.x, t.p.y, t.p.z));
}
}  // namespace

namespace physx {
namespace standin {
// What the physics object made and still owns; its release frees what is left.
struct Registry {
    // Taken for one insert, erase or copy at a time and never held while an object is released:
    // releasing comes back to leave(), and a std::mutex cannot be locked twice by one thread.
    std::mutex mutex;
    std::set<PxScene*> scenes;
    std::set<PxActor*> actors;
    std::set<PxMaterial*> materials;
    std::set<PxConvexMesh*> meshes;
};
Registry& registry() {
    static Registry r;
    return r;
}
template <class T>
void enter(std::set<T*>& set, T* object) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    set.insert(object);
}
template <class T>
bool leave(std::set<T*>& set, T* object) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    // Tells whether the object was still listed. Of several callers for one object only one gets
    // true, which is what lets that one free it.
    return set.erase(object) != 0;
}

// Objects of one size side by side in blocks, for what each step walks
// over: bodies and their shapes made one after another then lie next to one
// another rather than among the copies and records made with each, as they
// would straight from the heap.
template <size_t Size>
class SlotPool {
public:
    template <class T, class... Args>
    T* make(Args&&... args) {
        // Each pool has one slot size, so a type that is too big or too strictly aligned must fail
        // at compile time rather than overrun its neighbour.
        static_assert(sizeof(T) <= Size && alignof(T) <= alignof(Slot), "the object does not fit the pool's slots");
        void* slot = nullptr;
        {
            // Only the free list needs the lock; the constructor below runs outside it.
            std::lock_guard<std::mutex> lock(mutex_);
            if (free_.empty()) grow();
            slot = free_.back();
            free_.pop_back();
        }
        // Must come before the constructor writes to the slot.
        STANDIN_UNPOISON(slot, sizeof(Slot));
        return new (slot) T(std::forward<Args>(args)...);
    }
    template <class T>
    void release(T* object) {
        if (!object) return;
        object->~T();
        // A released object is poisoned, so a use after release is caught as from the heap.
        STANDIN_POISON(object, sizeof(Slot));
        // The slot joins the free list last, after destruction and poisoning, because from here on
        // another thread may take it. The latest slot released is the first one reused.
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(reinterpret_cast<Slot*>(object));
    }

private:
    // Bullet's vectors and transforms need 16-byte alignment.
    struct alignas(16) Slot {
        unsigned char bytes[Size];
    };
    static constexpr size_t kBlockSlots = 64;
    // Called with mutex_ held. Growing blocks_ moves only the owning pointers, not the slots, so
    // the addresses in free_ and in live objects stay valid.
    void grow() {
        blocks_.emplace_back(new Slot[kBlockSlots]);
        Slot* block = blocks_.back().get();
        STANDIN_POISON(block, sizeof(Slot) * kBlockSlots);
        // Taken from the back: the block's first slot goes first.
        for (size_t i = kBlockSlots; i-- > 0;) free_.push_back(&block[i]);
    }
    std::mutex mutex_;
    std::vector<Slot*> free_;
    std::vector<std::unique_ptr<Slot[]>> blocks_;
};
// Never destroyed: an actor released while statics are torn down still gives its body and shapes back.
SlotPool<sizeof(btRigidBody)>& bodyPool() {
    static auto* pool = new SlotPool<sizeof(btRigidBody)>;
    return *pool;
}
// The largest of the three primitives sets the slot size, so boxes, spheres and capsules share one
// pool.
constexpr size_t kPrimitiveShapeSize = std::max({sizeof(btBoxShape), sizeof(btSphereShape), sizeof(btCapsuleShapeX)});
SlotPool<kPrimitiveShapeSize>& primitiveShapePool() {
    static auto* pool = new SlotPool<kPrimitiveShapeSize>;
    return *pool;
}

void registerActor(PxActor* a) { enter(registry().actors, a); }
void unregisterActor(PxActor* a) { leave(registry().actors, a); }
void registerMesh(PxConvexMesh* m) { enter(registry().meshes, m); }
bool unregisterMesh(PxConvexMesh* m) { return leave(registry().meshes, m); }
void registerScene(PxScene* s) { enter(registry().scenes, s); }
void unregisterScene(PxScene* s) { leave(registry().scenes, s); }
}  // namespace standin
}  // namespace physx

namespace platform {
void failNextPhysicsCreation(int count) { g_failPhysics = count; }
void failNextCooking(int count) { g_failCooking = count; }
// Uses up one requested failure. A lost exchange reloads n and tries again, so with a count of 2
// exactly two calls return true, however many threads ask.
bool takeCookingFailure() {
    int n = g_failCooking.load();
    while (n > 0) {
        if (g_failCooking.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}
}  // namespace platform

namespace physx {

namespace standin {
// The file and line passed on are those of this function, so the message itself has to name the
// call that failed.
void reportError(PxErrorCode::Enum code, const char* message) { PxReportError(code, message, __FILE__, __LINE__); }

// Builds the Bullet shape for the geometry the PxShape already holds. The result goes back through
// releaseCollisionShape, never a plain delete, because primitives live in a pool. An unknown kind
// gives null.
btCollisionShape* makeCollisionShape(const PxShape& shape) {
    switch (shape.geometry_type_) {
    case PxGeometryType::eBOX: return primitiveShapePool().make<btBoxShape>(bt(shape.box_.halfExtents));
    case PxGeometryType::eSPHERE: return primitiveShapePool().make<btSphereShape>(shape.sphere_.radius);
    case PxGeometryType::eCAPSULE:
        // Bullet takes the full length of the cylinder part: a halfHeight of 0.5 becomes 1. The
        // capsule lies along x, as in PhysX.
        return primitiveShapePool().make<btCapsuleShapeX>(shape.capsule_.radius, 2.0f * shape.capsule_.halfHeight);
    case PxGeometryType::eCONVEXMESH: {
        const ConvexData* c = shape.convex_.convexMesh->data_;
        auto* hull = new btConvexHullShape();
        // False puts off the bounding box, which is worked out once after the last point instead
        // of after each.
        for (const PxVec3& v : c->vertices) hull->addPoint(bt(v), false);
        hull->recalcLocalAabb();
        hull->setMargin(kHullMargin);
        return hull;
    }
    case PxGeometryType::eTRIANGLEMESH:
        // The Bullet shape only refers to the mesh's triangles and does not own them, so the mesh
        // has to outlive it; the reference PxShape takes ensures that.
        return new btBvhTriangleMeshShape(shape.triangle_.triangleMesh->data_->bullet, true);
    case PxGeometryType::eHEIGHTFIELD: return makeHeightFieldShape(shape.heightfield_);
    default: return nullptr;
    }
}
// The cases must match makeCollisionShape: what came from the pool goes back to it, cast to the
// type it was made as, and the rest came from the heap.
void releaseCollisionShape(const PxShape& shape, btCollisionShape* collision) {
    switch (shape.geometry_type_) {
    case PxGeometryType::eBOX: primitiveShapePool().release(static_cast<btBoxShape*>(collision)); break;
    case PxGeometryType::eSPHERE: primitiveShapePool().release(static_cast<btSphereShape*>(collision)); break;
    case PxGeometryType::eCAPSULE: primitiveShapePool().release(static_cast<btCapsuleShapeX*>(collision)); break;
    default: delete collision; break;
    }
}
}  // namespace standin

// Foundation.
void PxReportError(PxErrorCode::Enum code, const char* message, const char* file, int line) {
    // Without a foundation there is no callback, and the message is dropped.
    if (g_foundation) g_foundation->getErrorCallback().reportError(code, message, file, line);
}
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errors) {
    if (version != PX_PHYSICS_VERSION) {
        // Goes straight to the caller's callback, because PxReportError would need a foundation.
        errors.reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateFoundation: wrong version", __FILE__, __LINE__);
        return nullptr;
    }
    if (g_foundation) {
        errors.reportError(PxErrorCode::eINVALID_OPERATION, "PxCreateFoundation: a foundation exists", __FILE__,
                           __LINE__);
        return nullptr;
    }
    g_foundation = new PxFoundation(allocator, errors);
    return g_foundation;
}
PxFoundation* PxGetFoundation() { return g_foundation; }
void PxFoundation::release() {
    if (g_foundation == this) g_foundation = nullptr;
    delete this;
}

// Physics.
PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool,
                               PxProfileZoneManager*) {
    (void)foundation;
    int n = g_failPhysics.load();
    // The test switch comes first, so a requested failure is used up even by a call with a wrong
    // version.
    while (n > 0) {
        if (g_failPhysics.compare_exchange_weak(n, n - 1)) {
            standin::reportError(PxErrorCode::eINTERNAL_ERROR, "PxCreateBasePhysics: refused by the test switch");
            return nullptr;
        }
    }
    if (version != PX_PHYSICS_VERSION || !scale.isValid()) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateBasePhysics: wrong version or scale");
        return nullptr;
    }
    if (g_physics) {
        standin::reportError(PxErrorCode::eINVALID_OPERATION, "PxCreateBasePhysics: a physics object exists");
        return nullptr;
    }
    g_physics = new PxPhysics(scale);
    return g_physics;
}
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool track,
                           PxProfileZoneManager* zones) {
    PxPhysics* p = PxCreateBasePhysics(version, foundation, scale, track, zones);
    // The full creation is the base one plus every optional feature; after PxCreateBasePhysics
    // alone, the caller registers the features it wants.
    if (p) {
        PxRegisterArticulations(*p);
        PxRegisterHeightFields(*p);
        PxRegisterCloth(*p);
        PxRegisterParticles(*p);
    }
    return p;
}
void PxRegisterArticulations(PxPhysics& p) { p.articulations_ = true; }
void PxRegisterHeightFields(PxPhysics& p) { p.height_fields_ = true; }
void PxRegisterCloth(PxPhysics& p) { p.cloth_ = true; }
void PxRegisterParticles(PxPhysics& p) { p.particles_ = true; }
PxPhysics* PxGetPhysics() { return g_physics; }
void PxPhysics::release() {
    using standin::registry;
    // Returns a copy made under the lock. Each release below erases from the real set, which would
    // invalidate an iterator walking it.
    auto take = [](auto& set) {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto copy = set;
        return copy;
    };
    // Joints go first because they refer to actors, and scenes next so that actors no longer
    // belong to one. Materials and meshes come last, since shapes use them.
    standin::releaseAllJoints();
    for (PxScene* s : take(registry().scenes)) s->release();
    for (PxActor* a : take(registry().actors)) {
        // The copy may list an actor that has gone since it was taken, so the live set is asked
        // again before the pointer is used.
        if (registry().actors.count(a)) a->release();
    }
    for (PxMaterial* m : take(registry().materials)) m->release();
    for (PxConvexMesh* m : take(registry().meshes)) {
        // Frees the mesh whatever its reference count says. Shapes call release() on their mesh
        // when destroyed, so the actors have to be gone by now.
        if (standin::unregisterMesh(m)) {
            delete m->data_;
            delete m;
        }
    }
    if (g_physics == this) g_physics = nullptr;
    delete this;
}
PxU32 PxPhysics::getNbMaterials() const { return static_cast<PxU32>(g_materials.load()); }

PxScene* PxPhysics::createScene(const PxSceneDesc& desc) {
    // Registered by the scene itself.
    if (!desc.isValid()) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createScene: invalid descriptor");
        return nullptr;
    }
    return new PxScene(*this, desc);
}
PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose) { return new PxRigidStatic(pose); }
PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose) { return new PxRigidDynamic(pose); }
PxMaterial* PxPhysics::createMaterial(float s, float d, float r) {
    // The first two values have no upper limit, while the third must lie between 0 and 1. The
    // negated comparisons refuse NaN too.
    if (!(s >= 0.0f) || !(d >= 0.0f) || !(r >= 0.0f && r <= 1.0f)) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createMaterial: value out of range");
        return nullptr;
    }
    ++g_materials;
    auto* m = new PxMaterial(s, d, r);
    standin::enter(standin::registry().materials, m);
    return m;
}
void PxMaterial::release() {
    // A material the physics object's release already freed is not freed again.
    if (!standin::leave(standin::registry().materials, this)) return;
    --g_materials;
    delete this;
}

float PxCombine(float a, PxCombineMode::Enum modeA, float b, PxCombineMode::Enum modeB) {
    // The mode with the higher enum value wins, so swapping the two sides changes nothing. For 0.5
    // and 0.8, eAVERAGE gives 0.65, eMIN 0.5, eMULTIPLY 0.4 and the remaining mode 0.8.
    switch (std::max(modeA, modeB)) {
    case PxCombineMode::eAVERAGE: return 0.5f * (a + b);
    case PxCombineMode::eMIN: return std::min(a, b);
    case PxCombineMode::eMULTIPLY: return a * b;
    default: return std::max(a, b);
    }
}

// Shapes.
PxShape::PxShape(PxRigidActor* actor, const PxGeometry& geometry, PxMaterial* const* materials, PxU16 count,
                 const PxTransform& localPose, PxShapeFlags flags)
    : materials_(materials, materials + count),
      actor_(actor),
      geometry_type_(geometry.getType()),
      local_pose_(localPose),
      flags_(flags) {
    // Copies the geometry into the member for its kind. Mesh and field kinds also take a
    // reference, which the destructor gives back.
    switch (geometry_type_) {
    case PxGeometryType::eBOX: box_ = static_cast<const PxBoxGeometry&>(geometry); break;
    case PxGeometryType::eSPHERE: sphere_ = static_cast<const PxSphereGeometry&>(geometry); break;
    case PxGeometryType::eCAPSULE: capsule_ = static_cast<const PxCapsuleGeometry&>(geometry); break;
    case PxGeometryType::eCONVEXMESH:
        convex_ = static_cast<const PxConvexMeshGeometry&>(geometry);
        ++convex_.convexMesh->refs_;
        break;
    case PxGeometryType::eTRIANGLEMESH:
        triangle_ = static_cast<const PxTriangleMeshGeometry&>(geometry);
        ++triangle_.triangleMesh->refs_;
        break;
    case PxGeometryType::eHEIGHTFIELD:
        heightfield_ = static_cast<const PxHeightFieldGeometry&>(geometry);
        ++heightfield_.heightField->refs_;
        break;
    default: break;
    }
    // Has to come after the switch, because makeCollisionShape reads the geometry members filled
    // there.
    collision_ = standin::makeCollisionShape(*this);
}
// The Bullet shape goes before the references: it may still point into a mesh's data, which the
// last release frees.
PxShape::~PxShape() {
    standin::releaseCollisionShape(*this, collision_);
    if (convex_.convexMesh) convex_.convexMesh->release();
    if (triangle_.triangleMesh) triangle_.triangleMesh->release();
    if (heightfield_.heightField) heightfield_.heightField->release();
}
// Like the getters below, it leaves the output untouched and returns false when the shape is of
// another kind.
bool PxShape::getBoxGeometry(PxBoxGeometry& g) const {
    if (geometry_type_ != PxGeometryType::eBOX) return false;
    g = box_;
    return true;
}
bool PxShape::getSphereGeometry(PxSphereGeometry& g) const {
    if (geometry_type_ != PxGeometryType::eSPHERE) return false;
    g = sphere_;
    return true;
}
bool PxShape::getCapsuleGeometry(PxCapsuleGeometry& g) const {
    if (geometry_type_ != PxGeometryType::eCAPSULE) return false;
    g = capsule_;
    return true;
}
bool PxShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& g) const {
    if (geometry_type_ != PxGeometryType::eTRIANGLEMESH) return false;
    g = triangle_;
    return true;
}
bool PxShape::getHeightFieldGeometry(PxHeightFieldGeometry& g) const {
    if (geometry_type_ != PxGeometryType::eHEIGHTFIELD) return false;
    g = heightfield_;
    return true;
}
bool PxShape::getConvexMeshGeometry(PxConvexMeshGeometry& g) const {
    if (geometry_type_ != PxGeometryType::eCONVEXMESH) return false;
    g = convex_;
    return true;
}
void PxShape::setLocalPose(const PxTransform& pose) {
    local_pose_ = pose;
    // The pose decides whether the body can use the shape directly or needs a compound around it,
    // so the collision is rebuilt.
    if (actor_) actor_->rebuildCollision();
}
void PxShape::setSimulationFilterData(const PxFilterData& data) {
    simulation_filter_ = data;
    standin::filteringChanged(*this);
}
void PxShape::setQueryFilterData(const PxFilterData& data) {
    query_filter_ = data;
    if (actor_ && actor_->scene_) actor_->scene_->bodyMoved(*actor_);
}
void PxShape::setMaterials(PxMaterial* const* materials, PxU16 count) {
    // An empty list is ignored rather than stored, so the shape keeps the materials it had.
    if (count == 0 || materials == nullptr) return;
    materials_.assign(materials, materials + count);
    if (actor_) actor_->noteLoneMaterial();
    // Pairs keep the materials they were filtered with.
    standin::filteringChanged(*this);
}
PxU32 PxShape::getMaterials(PxMaterial** buffer, PxU32 size) const {
    // Copies at most size entries and returns how many were written, so a return equal to size may
    // mean there are more.
    const PxU32 n = std::min<PxU32>(size, static_cast<PxU32>(materials_.size()));
    for (PxU32 i = 0; i < n; ++i) buffer[i] = materials_[i];
    return n;
}
void PxShape::setFlag(PxShapeFlag::Enum flag, bool value) {
    if (value) {
        flags_ |= flag;
        // Trigger and simulation exclude each other: switching one on clears the other, while
        // switching one off does not bring the other back.
        if (flag == PxShapeFlag::eTRIGGER_SHAPE) flags_ &= ~PxShapeFlag::eSIMULATION_SHAPE;
        if (flag == PxShapeFlag::eSIMULATION_SHAPE) flags_ &= ~PxShapeFlag::eTRIGGER_SHAPE;
    } else {
        flags_ &= ~flag;
    }
    if (actor_) actor_->rebuildCollision();
}
void PxShape::release() {
    // The actor must let go first: detachShape gives its body a collision shape without this one
    // before the destructor frees it.
    if (actor_) actor_->detachShape(this);
    delete this;
}

// Actors.
void PxActor::setActorFlag(PxActorFlag::Enum flag, bool value) {
    if (value) {
        actor_flags_ |= flag;
    } else {
        actor_flags_ &= ~flag;
    }
}

PxRigidActor::PxRigidActor(const PxTransform& pose) {
    // Zero mass and no collision shape yet. A static actor stays massless, PxRigidDynamic's
    // constructor sets a mass, and rebuildCollision supplies the shape.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
    info.m_startWorldTransform = bt(pose);
    body_ = standin::bodyPool().make<btRigidBody>(info);
    // Leads from a Bullet body back to its actor.
    body_->setUserPointer(this);
    standin::registerActor(this);
}
// Joints let go while the body still exists, then the shapes go. Bullet's compound does not own
// its children, so each is freed by its PxShape and the compound itself afterwards. The body goes
// last, since the steps before may still refer to it.
PxRigidActor::~PxRigidActor() {
    standin::unregisterActor(this);
    standin::jointsActorDestroyed(this);
    for (PxShape* s : shapes_) {
        s->actor_ = nullptr;
        delete s;
    }
    delete static_cast<btCompoundShape*>(compound_);
    standin::bodyPool().release(body_);
}
// The body's pose is the actor's pose times mass_frame_, so the inverse leads back. With the
// centre of mass 1 above the actor's origin, no rotation and the body at height 5, the actor is at
// 4.
PxTransform PxRigidActor::getGlobalPose() const {
    const btTransform& t = body_->getWorldTransform();
    const btQuaternion q = t.getRotation();
    return PxTransform(PxVec3(t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()),
                       PxQuat(q.x(), q.y(), q.z(), q.w())) *
           mass_frame_.getInverse();
}
void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake) {
    const btTransform body = bt(bodyPoseFor(pose));
    body_->setWorldTransform(body);
    // Bullet measures kinematic motion from this transform. Left behind, it would turn the jump
    // into a velocity.
    body_->setInterpolationWorldTransform(body);
    // The world inertia follows the orientation; without this a push before the next step would turn the body by
    // the inertia of its old pose.
    if (getType() == PxActorType::eRIGID_DYNAMIC) body_->updateInertiaTensor();
    if (autowake && getType() == PxActorType::eRIGID_DYNAMIC) body_->activate(true);
    if (scene_) scene_->bodyMoved(*this);
}
PxShape* PxRigidActor::createShape(const PxGeometry& geometry, const PxMaterial& material,
                                   const PxTransform& localPose) {
    PxMaterial* m = const_cast<PxMaterial*>(&material);
    // Passes a list of one; the shape copies the pointer, so the local variable may go.
    return createShape(geometry, &m, 1, localPose);
}
PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 count,
                                   const PxTransform& localPose) {
    bool valid = false;
    switch (geometry.getType()) {
    case PxGeometryType::eBOX: valid = static_cast<const PxBoxGeometry&>(geometry).isValid(); break;
    case PxGeometryType::eSPHERE: valid = static_cast<const PxSphereGeometry&>(geometry).isValid(); break;
    case PxGeometryType::eCAPSULE: valid = static_cast<const PxCapsuleGeometry&>(geometry).isValid(); break;
    case PxGeometryType::eCONVEXMESH: valid = static_cast<const PxConvexMeshGeometry&>(geometry).isValid(); break;
    // Triangle meshes have no volume to move: static actors only.
    case PxGeometryType::eTRIANGLEMESH:
        valid =
            static_cast<const PxTriangleMeshGeometry&>(geometry).isValid() && getType() == PxActorType::eRIGID_STATIC;
        break;
    case PxGeometryType::eHEIGHTFIELD:
        valid =
            static_cast<const PxHeightFieldGeometry&>(geometry).isValid() && getType() == PxActorType::eRIGID_STATIC;
        break;
    default: break;
    }
    // A refused shape returns null and leaves the actor as it was.
    if (!valid || count == 0 || materials == nullptr || materials[0] == nullptr) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER,
                             "PxRigidActor::createShape: invalid geometry or material");
        return nullptr;
    }
    auto* shape =
        new PxShape(this, geometry, materials, count, localPose,
                    PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION);
    shapes_.push_back(shape);
    rebuildCollision();
    return shape;
}
// Pages through the shapes: it returns the number written, which is 0 once start is past the end.
PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 size, PxU32 start) const {
    PxU32 n = 0;
    for (PxU32 i = start; i < shapes_.size() && n < size; ++i) buffer[n++] = shapes_[i];
    return n;
}
void PxRigidActor::detachShape(PxShape* shape) {
    // The order of the others is kept but their indices move down, so bullet_shapes_ is out of
    // date until the rebuild below.
    shapes_.erase(std::remove(shapes_.begin(), shapes_.end(), shape), shapes_.end());
    shape->actor_ = nullptr;
    rebuildCollision();
}
void PxRigidActor::rebuildCollision() {
    // Bullet sees the shapes that simulate or trigger (all of them when none
    // does, so the body keeps its extent). A single one at the actor's origin
    // is used as it is; anything else becomes a compound whose children keep
    // the shapes' order.
    btCollisionShape* use = nullptr;
    // Kept until the end, because the body and the scene still use it until both have changed to
    // the new shape.
    auto* oldCompound = static_cast<btCompoundShape*>(compound_);
    compound_ = nullptr;
    // Maps a compound child's index to an index in shapes_. If shapes 0 and 2 of three simulate,
    // it holds 0 and 2, so child 1 is shape 2.
    bullet_shapes_.clear();
    for (PxU32 i = 0; i < shapes_.size(); ++i) {
        if (shapes_[i]->flags_ & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE))
            bullet_shapes_.push_back(i);
    }
    if (bullet_shapes_.empty()) {
        for (PxU32 i = 0; i < shapes_.size(); ++i) bullet_shapes_.push_back(i);
    }
    // A moved centre of mass rules out direct use: even a shape at the actor's origin is then
    // offset from the body's.
    const bool centred = mass_frame_.q.isIdentity() && mass_frame_.p == PxVec3(0.0f);
    const PxShape* only = bullet_shapes_.size() == 1 ? shapes_[bullet_shapes_[0]] : nullptr;
    if (only && centred && only->local_pose_.q.isIdentity() && only->local_pose_.p == PxVec3(0.0f)) {
        use = only->collision_;
    } else if (!bullet_shapes_.empty()) {
        // False leaves out Bullet's per-compound tree; the number only reserves room for the
        // children.
        auto* compound = new btCompoundShape(false, static_cast<int>(bullet_shapes_.size()));
        for (PxU32 i : bullet_shapes_) {
            compound->addChildShape(bt(shapePoseInBody(shapes_[i]->local_pose_)), shapes_[i]->collision_);
        }
        compound_ = compound;
        use = compound;
    }
    // True when no shape simulates, so an actor with only query shapes also stops pushing others.
    // Clearing the flag otherwise restores the response once a shape simulates again.
    const bool allTriggers = !shapes_.empty() && std::all_of(shapes_.begin(), shapes_.end(), [](const PxShape* s) {
        return (s->flags_ & PxShapeFlag::eSIMULATION_SHAPE) == 0;
    });
    int flags = body_->getCollisionFlags();
    flags = allTriggers ? (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE)
                        : (flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
    body_->setCollisionFlags(flags);
    body_->setCollisionShape(use);
    // Needs the new collision shape in place, because it writes to whichever shape the body has
    // now.
    noteLoneMaterial();
    // The body goes out of the world and back, so its broadphase entry fits the new shape.
    if (scene_) scene_->shapesChanged(*this);
    // Nothing refers to the old compound any more. Its children belong to the PxShapes and stay.
    delete oldCompound;
}
// Puts the material of an actor's single shape directly on its Bullet shape and marks the body.
// The pointer is not cleared when the actor gains a second shape, so only the mark on the body
// tells whether it holds.
void PxRigidActor::noteLoneMaterial() {
    btCollisionShape* collision = body_->getCollisionShape();
    const bool lone = collision && shapes_.size() == 1 && !shapes_[0]->materials_.empty();
    if (lone) collision->setUserPointer(shapes_[0]->materials_[0]);
    body_->setUserIndex3(lone ? standin::kCombinesFromLoneMaterial : -1);
}
void PxRigidStatic::release() {
    if (scene_) scene_->removeActor(*this, true);
    // A scene that refused the removal (a step is outstanding) still holds the actor: it stays whole, so the step
    // never meets freed memory, and may be released after the fetch.
    if (scene_) return;
    delete this;
}

// The base constructor built the body without mass, so mass and inertia are applied here.
PxRigidDynamic::PxRigidDynamic(const PxTransform& pose) : PxRigidBody(pose) {
    body_->setMassProps(mass_, bt(inertia_));
    body_->updateInertiaTensor();
    // Linear and angular speed limits for falling asleep, until setSleepThreshold replaces both.
    body_->setSleepingThresholds(0.8f, 1.0f);
}
void PxRigidDynamic::release() {
    if (scene_) scene_->removeActor(*this, true);
    // A scene that refused the removal (a step is outstanding) still holds the actor: it stays whole, so the step
    // never meets freed memory, and may be released after the fetch.
    if (scene_) return;
    delete this;
}

void PxRigidBody::setMass(float mass) {
    // Stored for a kinematic body too, whose Bullet mass must stay zero; setRigidBodyFlag applies
    // it when the body is let go.
    mass_ = mass;
    if ((body_flags_ & PxRigidBodyFlag::eKINEMATIC) == 0) {
        body_->setMassProps(mass, bt(inertia_));
        // setMassProps changes only the inertia in the body's own axes; the world tensor used for
        // pushes is derived from it here.
        body_->updateInertiaTensor();
    }
}
void PxRigidBody::setCMassLocalPose(const PxTransform& pose) {
    const float rotationLength =
        std::sqrt(pose.q.x * pose.q.x + pose.q.y * pose.q.y + pose.q.z * pose.q.z + pose.q.w * pose.q.w);
    // A rotation off unit length by more than 0.001 is refused before anything changes.
    if (!pose.p.isFinite() || !std::isfinite(rotationLength) || std::fabs(rotationLength - 1.0f) > 1e-3f) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER,
                             "PxRigidBody::setCMassLocalPose: the pose must be finite with a unit rotation");
        return;
    }
    // The actor stays put: its Bullet body moves to the new centre, its velocity to the new centre's velocity.
    const PxTransform actorPose = getGlobalPose();
    const btVector3 oldCentre = body_->getCenterOfMassPosition();
    mass_frame_ = pose;
    const btTransform body = bt(bodyPoseFor(actorPose));
    body_->setWorldTransform(body);
    body_->setInterpolationWorldTransform(body);
    // Adds the spin's share at the new centre. Turning at 2 about z, a centre moved by 1 along x
    // gains 2 along y, so the points of the body keep their motion.
    body_->setLinearVelocity(body_->getVelocityInLocalPoint(body.getOrigin() - oldCentre));
    body_->updateInertiaTensor();
    // The children's poses are relative to the body's origin, which has just moved.
    rebuildCollision();
}
void PxRigidBody::setMassSpaceInertiaTensor(const PxVec3& inertia) {
    inertia_ = inertia;
    // Goes through setMass so that a kinematic body only stores the value.
    setMass(mass_);
}
void PxRigidBody::setLinearVelocity(const PxVec3& v, bool autowake) {
    body_->setLinearVelocity(bt(v));
    if (autowake) body_->activate(true);
}
PxVec3 PxRigidBody::getLinearVelocity() const {
    const btVector3& v = body_->getLinearVelocity();
    return PxVec3(v.x(), v.y(), v.z());
}
void PxRigidBody::setAngularVelocity(const PxVec3& v, bool autowake) {
    body_->setAngularVelocity(bt(v));
    if (autowake) body_->activate(true);
}
PxVec3 PxRigidBody::getAngularVelocity() const {
    const btVector3& v = body_->getAngularVelocity();
    return PxVec3(v.x(), v.y(), v.z());
}
// Forces gather in Bullet until the step, while an impulse or velocity change alters the velocity
// at once. eACCELERATION is multiplied by the mass: 3 on a mass of 2 is a force of 6. Kinematic
// bodies ignore all of these and are not woken.
void PxRigidBody::addForce(const PxVec3& f, PxForceMode::Enum mode, bool autowake) {
    if (body_flags_ & PxRigidBodyFlag::eKINEMATIC) return;
    switch (mode) {
    case PxForceMode::eFORCE: body_->applyCentralForce(bt(f)); break;
    case PxForceMode::eIMPULSE: body_->applyCentralImpulse(bt(f)); break;
    case PxForceMode::eVELOCITY_CHANGE: body_->setLinearVelocity(body_->getLinearVelocity() + bt(f)); break;
    case PxForceMode::eACCELERATION: body_->applyCentralForce(bt(f * mass_)); break;
    }
    if (autowake) body_->activate(true);
}
void PxRigidBody::addTorque(const PxVec3& t, PxForceMode::Enum mode, bool autowake) {
    if (body_flags_ & PxRigidBodyFlag::eKINEMATIC) return;
    switch (mode) {
    case PxForceMode::eFORCE: body_->applyTorque(bt(t)); break;
    case PxForceMode::eIMPULSE: body_->applyTorqueImpulse(bt(t)); break;
    case PxForceMode::eVELOCITY_CHANGE: body_->setAngularVelocity(body_->getAngularVelocity() + bt(t)); break;
    case PxForceMode::eACCELERATION:
        body_->applyTorque(bt(PxVec3(t.x * inertia_.x, t.y * inertia_.y, t.z * inertia_.z)));
        break;
    }
    if (autowake) body_->activate(true);
}
void PxRigidBody::clearForce() { body_->clearForces(); }
void PxRigidBody::clearTorque() { body_->clearForces(); }
void PxRigidBody::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) {
    const PxRigidBodyFlags before = body_flags_;
    if (value) {
        body_flags_ |= flag;
    } else {
        body_flags_ &= ~flag;
    }
    // Acts only when the bit really changes, so setting the flag twice does not repeat the switch
    // or disturb the scene.
    if (flag == PxRigidBodyFlag::eKINEMATIC && ((before ^ body_flags_) & flag)) {
        // Read before setMassProps, which marks a massless body static in Bullet. Writing flags
        // built from this copy afterwards takes that mark off again.
        int cf = body_->getCollisionFlags();
        if (value) {
            body_->setMassProps(0.0f, btVector3(0, 0, 0));
            body_->setCollisionFlags((cf & ~btCollisionObject::CF_STATIC_OBJECT) |
                                     btCollisionObject::CF_KINEMATIC_OBJECT);
            // The velocity stays until the next step measures the kinematic motion.
            body_->setActivationState(DISABLE_DEACTIVATION);
        } else {
            // A body let go stays where it is, with the velocity it had; a target set before is dropped.
            if (auto* dynamic = dynamic_cast<PxRigidDynamic*>(this)) dynamic->has_target_ = false;
            body_->setCollisionFlags(cf &
                                     ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
            // The stored mass returns here, including changes setMass recorded while the body was
            // kinematic.
            body_->setMassProps(mass_, bt(inertia_));
            // Has to be forced: Bullet's setActivationState does not leave DISABLE_DEACTIVATION,
            // which the kinematic branch set.
            body_->forceActivationState(ACTIVE_TAG);
        }
        body_->updateInertiaTensor();
        // The scene has to take in the body's new kind, just as it does a new shape.
        if (scene_) scene_->shapesChanged(*this);
    }
    if (flag == PxRigidBodyFlag::eENABLE_CCD) {
        // Finds the smallest side of any shape's box, in that shape's own frame. The sizes are
        // taken when the flag is set; shapes added later do not change them until it is set again.
        float minExtent = 3.4e38f;
        for (PxShape* s : shapes_) {
            btVector3 lo, hi;
            s->collision_->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 size = hi - lo;
            minExtent = std::min({minExtent, size.x(), size.y(), size.z()});
        }
        if (!value || shapes_.empty()) {
            // A threshold of zero switches Bullet's continuous detection off for the body.
            body_->setCcdMotionThreshold(0.0f);
        } else {
            // Sweeping starts once a step moves the body by half its thinnest side, with a sphere
            // that fits inside it: a side of 0.2 gives a threshold of 0.1 and a radius of 0.08.
            body_->setCcdMotionThreshold(0.5f * minExtent);
            body_->setCcdSweptSphereRadius(0.4f * minExtent);
        }
    }
}
void PxRigidDynamic::setKinematicTarget(const PxTransform& target) {
    if ((body_flags_ & PxRigidBodyFlag::eKINEMATIC) == 0) {
        standin::reportError(PxErrorCode::eINVALID_OPERATION, "setKinematicTarget: the body is not kinematic");
        return;
    }
    // A second target before any step keeps the span the first one found.
    if (steps_since_target_ > 0) {
        // Expects the next target after as many steps as the last one took, and spreads the motion
        // over them: a target set every third step is reached in three. After a gap longer than
        // the limit, the body gets there in one.
        target_steps_ = steps_since_target_ <= kMaxKinematicSpreadSteps ? steps_since_target_ : 1;
    }
    steps_since_target_ = 0;
    target_steps_done_ = 0;
    target_ = target;
    has_target_ = true;
    if (scene_) scene_->data_->listStepping(*this);
}
// Moves the body one share towards its target and returns whether it moved. The step counter rises
// even without a target, because setKinematicTarget reads the gap from it.
bool PxRigidDynamic::stepTowardsTarget(float dt) {
    // Stops one past the limit, which is enough to tell that the gap was too long and keeps the
    // counter from overflowing.
    if (steps_since_target_ <= kMaxKinematicSpreadSteps) ++steps_since_target_;
    if (!has_target_ || !(dt > 0.0f)) return false;
    // Never less than 1, so the division below is defined. Over three steps the shares of the
    // remaining way are 1/3, 1/2 and 1, which makes equal moves.
    const PxU32 left = target_steps_ > target_steps_done_ ? target_steps_ - target_steps_done_ : 1;
    const PxTransform goal = bodyPoseFor(target_);
    const btTransform now = body_->getWorldTransform();
    const btVector3 to(goal.p.x, goal.p.y, goal.p.z);
    const btQuaternion turn(goal.q.x, goal.q.y, goal.q.z, goal.q.w);
    // An even share of what is left: the last step lands exactly on the target.
    const btScalar share = btScalar(1) / static_cast<btScalar>(left);
    const btTransform next = left == 1
                                 ? btTransform(turn, to)
                                 : btTransform(now.getRotation().slerp(turn, share), now.getOrigin().lerp(to, share));
    // Bullet takes a kinematic body's velocity from where it was to where it is: the body is at the share's end
    // while contacts are found and solved, and the bodies it pushes or carries meet it there, moving with it.
    body_->setInterpolationWorldTransform(now);
    body_->setWorldTransform(next);
    ++target_steps_done_;
    // The target is dropped once reached, and getKinematicTarget returns false from then on.
    if (target_steps_done_ >= target_steps_) has_target_ = false;
    return true;
}
bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const {
    if (!has_target_) return false;
    target = target_;
    return true;
}
void PxRigidDynamic::setLinearDamping(float d) {
    linear_damping_ = std::max(d, 0.0f);
    // No real step has this length, so the next applyDamping computes the coefficients anew.
    damping_dt_ = -1.0f;
    if (scene_) scene_->data_->listUndamped(*this);
}
void PxRigidDynamic::setAngularDamping(float d) {
    angular_damping_ = std::max(d, 0.0f);
    damping_dt_ = -1.0f;
    if (scene_) scene_->data_->listUndamped(*this);
}
void PxRigidDynamic::applyDamping(float dt) {
    // Bullet scales by (1 - c)^dt; this c gives 1 / (1 + dt * damping) for the step.
    if (dt == damping_dt_ || dt <= 0.0f) return;
    damping_dt_ = dt;
    // With damping 0.5 and a step of 0.1, the coefficient is 1 - 1.05^-10, about 0.386. Bullet
    // then scales the velocity by 0.614^0.1, about 0.952, which is 1 / 1.05.
    const float lin = 1.0f - std::pow(1.0f + dt * linear_damping_, -1.0f / dt);
    const float ang = 1.0f - std::pow(1.0f + dt * angular_damping_, -1.0f / dt);
    body_->setDamping(lin, ang);
}
bool PxRigidDynamic::isSleeping() const {
    // A body that Bullet only wants to put to sleep counts as asleep already.
    return body_->getActivationState() == ISLAND_SLEEPING || body_->getActivationState() == WANTS_DEACTIVATION;
}
void PxRigidDynamic::wakeUp() { body_->activate(true); }
void PxRigidDynamic::putToSleep() {
    if (body_flags_ & PxRigidBodyFlag::eKINEMATIC) return;
    // Velocities and gathered forces are cleared first, so the body does not carry on with them
    // when it wakes.
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
    body_->clearForces();
    body_->forceActivationState(ISLAND_SLEEPING);
}
void PxRigidDynamic::setSleepThreshold(float t) {
    sleep_threshold_ = std::max(t, 0.0f);
    // The threshold is kinetic energy per unit mass, v * v / 2, and Bullet wants speeds: 0.005
    // becomes 0.1. The same number limits the angular speed.
    const float v = std::sqrt(2.0f * sleep_threshold_);
    body_->setSleepingThresholds(v, v);
}

// Extensions.
namespace {
// Returns the volume, and in unitInertia the inertia divided by it, about the shape's own centre.
// Callers multiply by volume and density.
float shapeVolume(const PxShape& s, PxVec3& unitInertia) {
    switch (s.geometry_type_) {
    case PxGeometryType::eBOX: {
        const PxVec3 h = s.box_.halfExtents;
        const float v = 8.0f * h.x * h.y * h.z;
        // With half sizes the usual 1/12 of the full sides becomes 1/3: a cube with half sides of
        // 1 gives 2/3 on each axis.
        unitInertia = PxVec3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) * (1.0f / 3.0f);
        return v;
    }
    case PxGeometryType::eSPHERE: {
        const float r = s.sphere_.radius;
        unitInertia = PxVec3(0.4f * r * r);
        return 4.0f / 3.0f * kCorePi * r * r * r;
    }
    case PxGeometryType::eCAPSULE: {
        const float r = s.capsule_.radius, h = s.capsule_.halfHeight;
        // The cylinder is 2h long; the two half spheres at its ends add up to one sphere.
        const float vc = kCorePi * r * r * 2.0f * h;
        const float vs = 4.0f / 3.0f * kCorePi * r * r * r;
        const float v = vc + vs;
        // Axis x: cylinder plus sphere; across: cylinder plus hemispheres moved out.
        const float ix = (vc * 0.5f * r * r + vs * 0.4f * r * r) / v;
        // A half sphere's centre lies 3r/8 beyond the cylinder's end. Moving its inertia out there
        // gives 0.4 r r + h h + 0.75 h r, which falls back to the plain sphere's when h is 0.
        const float iy = (vc * (r * r / 4.0f + h * h / 3.0f) + vs * (0.4f * r * r + h * h + 0.75f * h * r)) / v;
        unitInertia = PxVec3(ix, iy, iy);
        return v;
    }
    case PxGeometryType::eCONVEXMESH: {
        const standin::ConvexData* c = s.convex_.convexMesh->data_;
        // The cooked inertia is for the whole hull at unit density, so it is divided by the volume
        // to match the primitives.
        unitInertia = c->volume > 0.0f ? c->inertiaDiagonal * (1.0f / c->volume) : PxVec3(0.0f);
        return c->volume;
    }
    // Triangle meshes and height fields add no mass.
    default: unitInertia = PxVec3(0.0f); return 0.0f;
    }
}
// Where a shape's volume is centred in its own frame: a hull at its centroid, the primitives at their origin.
PxVec3 shapeCentroid(const PxShape& s) {
    if (s.geometry_type_ == PxGeometryType::eCONVEXMESH) return s.convex_.convexMesh->data_->centroid;
    return PxVec3(0.0f);
}
// Mass properties at unit density summed over the simulation shapes: the volume, the centre of mass in the
// actor's frame (the given one, else the shapes' volume-weighted centre) and the diagonal of the inertia
// about it in the actor's axes.
float unitMassProperties(const PxRigidBody& body, const PxVec3* given, PxVec3& centre, PxVec3& inertia,
                         bool includeNonSim) {
    struct Part {
        float volume;
        PxVec3 centre, inertia;
    };
    // The parts are kept because the common centre is known only after the first pass, and the
    // inertia has to be taken about it.
    std::vector<Part> parts;
    float volume = 0.0f;
    PxVec3 weighted(0.0f);
    for (const PxShape* s : body.shapes_) {
        if (!includeNonSim && (s->flags_ & PxShapeFlag::eSIMULATION_SHAPE) == 0) continue;
        Part part;
        part.volume = shapeVolume(*s, part.inertia);
        part.centre = s->local_pose_.transform(shapeCentroid(*s));
        parts.push_back(part);
        volume += part.volume;
        weighted += part.centre * part.volume;
    }
    inertia = PxVec3(0.0f);
    // Without a given centre and without volume it stays at the actor's origin; callers see the
    // zero volume and change nothing.
    centre = given ? *given : (volume > 0.0f ? weighted * (1.0f / volume) : PxVec3(0.0f));
    for (const Part& part : parts) {
        const PxVec3 d = part.centre - centre;
        // The parallel axis rule adds the squared distance from each axis. Two unit cubes centred
        // at x = -1 and x = 1 each give 1/6 about x but 1/6 + 1 about y and z, so the sums are 1/3
        // and 7/3.
        inertia +=
            (part.inertia + PxVec3(d.y * d.y + d.z * d.z, d.x * d.x + d.z * d.z, d.x * d.x + d.y * d.y)) * part.volume;
    }
    return volume;
}
}  // namespace

// The body's centre of mass moves to the shapes' centre (or the given one), its inertia taken about it.
bool PxRigidBodyExt::updateMassAndInertia(PxRigidBody& body, float density, const PxVec3* massLocalPose,
                                          bool includeNonSim) {
    // This check and the volume check both come before the first setter, so a false return leaves
    // the body unchanged.
    if (!(density > 0.0f)) return false;
    PxVec3 centre, inertia;
    const float volume = unitMassProperties(body, massLocalPose, centre, inertia, includeNonSim);
    if (!(volume > 0.0f)) return false;
    body.setCMassLocalPose(PxTransform(centre));
    body.setMassSpaceInertiaTensor(inertia * density);
    // Inertia and mass both scale with density: a volume of 0.5 at density 1000 weighs 500. This
    // last call hands Bullet both values together, since setMass reapplies the stored inertia.
    body.setMass(volume * density);
    return true;
}
bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, float mass, const PxVec3* massLocalPose,
                                             bool includeNonSim) {
    if (!(mass > 0.0f)) return false;
    PxVec3 centre, inertia;
    const float volume = unitMassProperties(body, massLocalPose, centre, inertia, includeNonSim);
    if (!(volume > 0.0f)) return false;
    body.setCMassLocalPose(PxTransform(centre));
    // mass / volume is the density that gives the wanted mass, so the inertia fits it.
    body.setMassSpaceInertiaTensor(inertia * (mass / volume));
    body.setMass(mass);
    return true;
}
PxRigidDynamic* PxCreateDynamic(PxPhysics& physics, const PxTransform& pose, const PxGeometry& geometry,
                                PxMaterial& material, float density, const PxTransform& shapeOffset) {
    if (!(density > 0.0f)) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateDynamic: density must be positive");
        return nullptr;
    }
    PxRigidDynamic* body = physics.createRigidDynamic(pose);
    // Fails for geometry that a dynamic actor may not have, or that has no volume to take a mass
    // from.
    if (!body->createShape(geometry, material, shapeOffset) || !PxRigidBodyExt::updateMassAndInertia(*body, density)) {
        // Deleted directly, as the actor has not joined a scene; its destructor takes it out of
        // the registry along with any shape it got.
        delete body;
        return nullptr;
    }
    return body;
}
PxRigidStatic* PxCreateStatic(PxPhysics& physics, const PxTransform& pose, const PxGeometry& geometry,
                              PxMaterial& material, const PxTransform& shapeOffset) {
    PxRigidStatic* body = physics.createRigidStatic(pose);
    if (!body->createShape(geometry, material, shapeOffset)) {
        delete body;
        return nullptr;
    }
    return body;
}

PxDefaultCpuDispatcher* PxDefaultCpuDispatcherCreate(PxU32 numThreads, PxU32*) {
    return new PxDefaultCpuDispatcher(numThreads);
}
void* PxVisualDebuggerExt::createConnection(PxVisualDebuggerConnectionManager*, const char*, int, unsigned, PxU32) {
    // No connection is ever made, so callers have to expect null.
    return nullptr;
}

}  // namespace physx
