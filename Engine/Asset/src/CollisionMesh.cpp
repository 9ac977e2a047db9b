/*
 * Cooks a model's meshes into PhysX collision data, stores that data in cache files, and builds
 * physics actors from it. getCachedCollisionMeshBase is the main path: it looks in the in-memory
 * map, then in the cache file, and cooks from the model when the file is older or does not load.
 * The result is a CollisionMeshBase, which owns the geometry and is shared by reference count.
 * createInstance then makes a CollisionMeshInstance holding one actor slot per mesh, and that
 * instance moves, wakes, enables and releases its actors. The writer and the reader of the cache
 * format must be changed together.
 */
#include "Asset/CollisionMesh.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "Physic/PhysicPose.h"
#include "Asset/ms3d/ConvexHull.h"
#include "Asset/ms3d/M3DBase.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Physic/MemoryStreams.h"
#include "Physic/PhysicEngine.h"

using namespace physx;

namespace {
// A mesh, cache or baked record addressed by a 32-bit byte reader; larger than this is no file of ours.
constexpr uint64_t kMaxMeshFileBytes = uint64_t{256} << 20;
const char* const kHeader = "COL";
const char* const kCacheFolder = "physic/";
constexpr uint32_t kPathHashSeed = 0x436F6C4Du;
constexpr uint32_t kReadModelFile = 0x400;  // the model file itself, not the mesh cache
constexpr float kHullNormalEpsilon = 0.001f;
constexpr uint32_t kMinMeshBytes = 1 + 64 + 4;  // empty name, matrix, byte count
constexpr int32_t kFirstVersionWithMatrix = 7;

bool import_disabled = false;

// Identifies one base in memory. The skin width is kept as its bit pattern, so the ordering stays
// strict for every float value, NaN included.
struct CacheKey {
    std::string path;
    int32_t limit;
    uint32_t skin_bits;
    bool operator<(const CacheKey& o) const {
        return std::tie(path, limit, skin_bits) < std::tie(o.path, o.limit, o.skin_bits);
    }
};
// Null until createCollisionMeshCache runs and again after destroyCollisionMeshCache. The
// functions that use it check for null, so loading also works without a cache.
std::map<CacheKey, ref_ptr<CollisionMeshBase>>* cache = nullptr;
// Fills pose_ when the caller gives no pose; it is distinct from the identity a default matrix_t
// holds.
matrix_t zeroMatrix() {
    matrix_t m;
    for (float& f : m.m) f = 0.0f;
    return m;
}

PxMaterial* pxMaterial(const ref_ptr<PhysicMaterial>& material) {
    return material ? material->getPxMaterial() : nullptr;
}

// Releases the PhysX mesh and deletes the geometry through its concrete type. Shapes made from the
// mesh hold their own PhysX reference, so actors that still use it are not affected.
void releaseGeometry(PxGeometry* g) {
    if (!g) return;
    if (g->getType() == PxGeometryType::eCONVEXMESH) {
        auto* c = static_cast<PxConvexMeshGeometry*>(g);
        if (c->convexMesh) c->convexMesh->release();
        delete c;
    } else if (g->getType() == PxGeometryType::eTRIANGLEMESH) {
        auto* t = static_cast<PxTriangleMeshGeometry*>(g);
        if (t->triangleMesh) t->triangleMesh->release();
        delete t;
    }
}

PxRigidDynamic* asDynamic(PxRigidActor* a) {
    return a && a->getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<PxRigidDynamic*>(a) : nullptr;
}

bool isKinematicBody(PxRigidDynamic* d) { return (d->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0; }

// Makes spellings of one path equal: "Media\A.M3D" and "media/a.m3d" give the same key, and so the
// same hash.
std::string lowerMediaKey(const std::string& path) {
    std::string key = path;
    for (char& c : key) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '\\') c = '/';
    }
    return key;
}

// One mesh's cooked bytes, or none when it cannot be cooked (the mesh is then stored without data).
bool cookConvex(PxCooking& cooking, const std::vector<Vertex>& vertices, int32_t limit, float skinWidth,
                MemoryOutputStream& out, bool& hullFailed) {
    // Tells the caller which failure occurred: true means our own hull builder failed, which ends
    // the whole cook; false with a false return means PhysX refused the points, and the mesh is
    // stored with no data.
    hullFailed = false;
    PxConvexMeshDesc desc;
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    // Our own hull is built only for a skin width or when the limit really cuts points. A limit of
    // 32 with 100 vertices builds one, with 20 vertices it does not. A negative limit becomes a
    // huge size_t and so counts as no limit.
    const bool buildHull = skinWidth != 0.0f || (limit != 0 && static_cast<size_t>(limit) < vertices.size());
    ConvexHullResult hull;
    if (buildHull) {
        ConvexHullParams params;
        params.pointCount = static_cast<uint32_t>(vertices.size());
        params.points = &vertices[0].position.x;
        params.stride = sizeof(Vertex);
        params.weldTolerance = kHullNormalEpsilon;
        // A skin width can bring a negative limit this far, so it is raised to 0 before the
        // unsigned cast.
        params.vertexLimit = static_cast<uint32_t>(std::max(limit, 0));
        params.flags = HULL_TRIANGLES;
        if (skinWidth != 0.0f) {
            params.flags |= HULL_SKIN_WIDTH;
            params.skinWidth = skinWidth;
        }
        if (buildConvexHull(params, hull) != kConvexHullOk) {
            hullFailed = true;
            return false;
        }
        // These points are tightly packed floats, unlike the Vertex array below, hence the
        // different stride. The hull result must outlive the cooking call, because desc only
        // points into it.
        desc.points.count = hull.vertexCount;
        desc.points.stride = 3 * sizeof(float);
        desc.points.data = hull.vertices.data();
    } else {
        desc.points.count = static_cast<PxU32>(vertices.size());
        desc.points.stride = sizeof(Vertex);
        // PhysX reads three floats at the start of each Vertex, so position must remain its first
        // member.
        desc.points.data = vertices.data();
        desc.flags |= PxConvexFlag::eINFLATE_CONVEX;
    }
    if (cooking.cookConvexMesh(desc, out)) return true;
    // Once more from the mesh's own points, without inflating.
    MemoryOutputStream retry;
    desc.points.count = static_cast<PxU32>(vertices.size());
    desc.points.stride = sizeof(Vertex);
    desc.points.data = vertices.data();
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    if (!cooking.cookConvexMesh(desc, retry)) return false;
    // The retry cooks into a stream of its own and is copied over only once it has succeeded.
    out.write(retry.getData(), retry.getSize());
    return true;
}
}  // namespace

// Takes over the geometry pointers in the entries. Without a physics engine material_ stays null,
// and making actors then fails until a material is set.
CollisionMeshBase::CollisionMeshBase(std::vector<CollisionMeshEntry> meshes) : meshes_(std::move(meshes)) {
    if (PhysicEngine* engine = PhysicEngine::getInstance()) material_ = engine->getDefaultMaterial();
}

CollisionMeshBase::~CollisionMeshBase() {
    for (CollisionMeshEntry& e : meshes_) releaseGeometry(e.geometry);
}

ref_ptr<CollisionMeshInstance> CollisionMeshBase::createInstance(const matrix_t* pose, bool dynamic,
                                                                 PhysicModelType type,
                                                                 const std::function<bool(const char*)>& filter) {
    // The instance holds a reference to this base, so the geometry outlives every instance made
    // from it. When the actors cannot be made, the instance is dropped with its last reference.
    ref_ptr<CollisionMeshInstance> instance(new CollisionMeshInstance(this, type));
    if (!instance->initializeActors(actor_group_, collision_group_, material_, pose, dynamic, density_, mass_, filter))
        return nullptr;
    return instance;
}

// Puts all meshes into one actor as separate shapes, where an instance makes one actor per mesh.
// The base does not keep the pointer, so the caller must look after the actor.
physx::PxRigidActor* CollisionMeshBase::createCompoundActor(const matrix_t& pose, bool dynamic, float density,
                                                            float mass) {
    PxPhysics* sdk = PhysicEngine::getSDK();
    PxScene* scene = PhysicEngine::getScene();
    PxMaterial* px = pxMaterial(material_);
    if (!sdk || !scene || !px) return nullptr;
    const PxTransform transform = physicPoseOf(pose);
    PxRigidActor* actor = dynamic ? static_cast<PxRigidActor*>(sdk->createRigidDynamic(transform))
                                  : static_cast<PxRigidActor*>(sdk->createRigidStatic(transform));
    if (!actor) return nullptr;
    for (const CollisionMeshEntry& e : meshes_) {
        // PhysX does not simulate triangle meshes on moving, non-kinematic bodies, so a dynamic
        // compound takes the convex meshes alone.
        if (!e.geometry || (dynamic && e.geometry->getType() != PxGeometryType::eCONVEXMESH)) continue;
        actor->createShape(*e.geometry, *px);
    }
    if (PxRigidDynamic* body = asDynamic(actor)) {
        // Mass is computed from the shapes, so this follows their creation. Density wins over
        // mass; with neither above 0 the body keeps the PhysX defaults.
        if (density > 0.0f)
            PxRigidBodyExt::updateMassAndInertia(*body, density);
        else if (mass > 0.0f)
            PxRigidBodyExt::setMassAndUpdateInertia(*body, mass);
    }
    // The groups are set on the shapes already attached, so these calls must come after the
    // createShape loop.
    setActorShapesActorGroup(actor, static_cast<unsigned>(actor_group_));
    setActorShapesCollisionGroup(actor, static_cast<unsigned>(collision_group_));
    scene->addActor(*actor);
    return actor;
}

CollisionMeshInstance::CollisionMeshInstance(ref_ptr<CollisionMeshBase> base, PhysicModelType type)
    : PhysicModel(type, "CollisionMeshInstance"), base_(std::move(base)) {}

CollisionMeshInstance::~CollisionMeshInstance() {
    for (PxRigidActor* a : actors_)
        if (a) ReleaseActor(a, true);
    actors_.clear();
}

bool CollisionMeshInstance::initializeActors(int32_t actorGroup, int32_t collisionGroup,
                                             const ref_ptr<PhysicMaterial>& material, const matrix_t* pose,
                                             bool dynamic, float density, float mass,
                                             const std::function<bool(const char*)>& filter) {
    PxPhysics* sdk = PhysicEngine::getSDK();
    PxScene* scene = PhysicEngine::getScene();
    PxMaterial* px = pxMaterial(material);
    if (!sdk || !scene || !px || !base_) return false;
    // Without a pose the actors start at the identity, while pose_ is later set to all zeros.
    const PxTransform transform = pose ? physicPoseOf(*pose) : PxTransform(PxIdentity);
    // Each pass adds exactly one entry to actors_, null where no actor could be made. Index i
    // therefore means the same mesh in actors_ and in the base, which getActor and the callers'
    // mesh indices depend on.
    for (const CollisionMeshEntry& entry : base_->getMeshes()) {
        // A mesh without cooked data still gets a static actor, so that it has a pose and a name.
        // It has no shape and is not added to the scene.
        if (!entry.geometry) {
            PxRigidStatic* bare = sdk->createRigidStatic(transform);
            if (bare) AddActor(bare, static_cast<unsigned>(actorGroup), entry.name.c_str());
            actors_.push_back(bare);
            continue;
        }
        if (dynamic && filter) dynamic = filter(entry.name.c_str());
        if (dynamic) {
            // A moving body needs a volume: a triangle mesh keeps its place in the list empty.
            if (entry.geometry->getType() != PxGeometryType::eCONVEXMESH) {
                actors_.push_back(nullptr);
                continue;
            }
            PxRigidDynamic* body = sdk->createRigidDynamic(transform);
            if (!body || !body->createShape(*entry.geometry, *px)) {
                // The body is not yet in a scene or in actors_, so it has to be released here or
                // it would leak.
                if (body) body->release();
                actors_.push_back(nullptr);
                continue;
            }
            scene->addActor(*body);
            if (density > 0.0f)
                PxRigidBodyExt::updateMassAndInertia(*body, density);
            else if (mass > 0.0f)
                PxRigidBodyExt::setMassAndUpdateInertia(*body, mass);
            // PhysX allows putToSleep only for a body already in a scene, so this follows
            // addActor. The body starts at rest and stays there until something wakes it.
            body->putToSleep();
            AddActor(body, static_cast<unsigned>(actorGroup), entry.name.c_str());
            setActorShapesCollisionGroup(body, static_cast<unsigned>(collisionGroup));
            actors_.push_back(body);
        } else {
            PxRigidStatic* still = sdk->createRigidStatic(transform);
            if (!still || !still->createShape(*entry.geometry, *px)) {
                if (still) still->release();
                actors_.push_back(nullptr);
                continue;
            }
            scene->addActor(*still);
            AddActor(still, static_cast<unsigned>(actorGroup), entry.name.c_str());
            setActorShapesCollisionGroup(still, static_cast<unsigned>(collisionGroup));
            actors_.push_back(still);
        }
    }
    pose_ = pose ? *pose : zeroMatrix();
    return isValidPhysic();
}

physx::PxRigidActor* CollisionMeshInstance::getActor(unsigned index) const {
    return index < actors_.size() ? actors_[index] : nullptr;
}

// Does nothing for an empty slot or a dynamic actor; the check is made here so that callers need
// not know the actor's type.
void CollisionMeshInstance::moveStaticActor(unsigned mesh, const PxTransform& pose) {
    PxRigidActor* a = getActor(mesh);
    if (a && a->getType() == PxActorType::eRIGID_STATIC) a->setGlobalPose(pose, true);
}

// Returns false when the mesh has no actor. keepAsleep matters for dynamic bodies alone: it moves
// them without waking them.
bool CollisionMeshInstance::setMeshPose(const matrix_t& pose, unsigned mesh, bool keepAsleep) {
    PxRigidActor* a = getActor(mesh);
    if (!a) return false;
    const PxTransform t = physicPoseOf(pose);
    if (PxRigidDynamic* d = asDynamic(a))
        d->setGlobalPose(t, !keepAsleep);
    else
        moveStaticActor(mesh, t);
    return true;
}

bool CollisionMeshInstance::getMeshPose(matrix_t& pose, unsigned mesh) const {
    PxRigidActor* a = getActor(mesh);
    if (!a) return false;
    pose = matrixOfPhysicPose(a->getGlobalPose());
    return true;
}

bool CollisionMeshInstance::getMeshShapePoseLocal(matrix_t& pose, unsigned mesh) const {
    PxRigidActor* a = getActor(mesh);
    // Reads the first shape only, which is enough because an instance's actors are made with one
    // shape at most.
    PxShape* shape = nullptr;
    if (!a || a->getShapes(&shape, 1) == 0 || !shape) return false;
    pose = matrixOfPhysicPose(shape->getLocalPose());
    return true;
}

// Judged by the first slot alone; an instance whose first slot is empty or static counts as not
// dynamic.
bool CollisionMeshInstance::isDynamicPhysic() const { return !actors_.empty() && asDynamic(actors_.front()); }

// True unless some dynamic body is not kinematic, so an instance of static actors alone also gives
// true.
bool CollisionMeshInstance::isKinematic() const {
    for (PxRigidActor* a : actors_)
        if (PxRigidDynamic* d = asDynamic(a); d && !isKinematicBody(d)) return false;
    return true;
}

// Bodies outside a scene are passed over, because PhysX can report sleep only for a body in one.
// After disable() the instance therefore counts as asleep.
bool CollisionMeshInstance::isSleeping() const {
    for (PxRigidActor* a : actors_)
        if (PxRigidDynamic* d = asDynamic(a); d && d->getScene() && !d->isSleeping()) return false;
    return true;
}

// Does one of two things: without moveActors it records the pose and leaves the actors alone; with
// it, every actor goes to that pose and pose_ is not touched.
void CollisionMeshInstance::setPose(const matrix_t* pose, bool moveActors, bool keepAsleep) {
    if (!moveActors) {
        pose_ = pose ? *pose : zeroMatrix();
        return;
    }
    const matrix_t target = pose ? *pose : zeroMatrix();
    for (unsigned i = 0; i < getNumMeshes(); ++i) setMeshPose(target, i, keepAsleep);
}

// Kinematic bodies are skipped, here and for the angular velocity, because PhysX drives them by
// target poses and rejects a set velocity.
void CollisionMeshInstance::setLinearVelocity(const Point3D& v) {
    for (PxRigidActor* a : actors_)
        if (PxRigidDynamic* d = asDynamic(a); d && !isKinematicBody(d)) d->setLinearVelocity(PxVec3(v.x, v.y, v.z));
}

void CollisionMeshInstance::setAngularVelocity(const Point3D& v) {
    for (PxRigidActor* a : actors_)
        if (PxRigidDynamic* d = asDynamic(a); d && !isKinematicBody(d)) d->setAngularVelocity(PxVec3(v.x, v.y, v.z));
}

// Moves every actor to the identity without waking dynamic bodies. Velocities and pose_ are left
// as they are.
void CollisionMeshInstance::reset() {
    for (PxRigidActor* a : actors_) {
        if (!a) continue;
        if (PxRigidDynamic* d = asDynamic(a))
            d->setGlobalPose(PxTransform(PxIdentity), false);
        else
            a->setGlobalPose(PxTransform(PxIdentity), true);
    }
}

void CollisionMeshInstance::setKinematic(bool kinematic) {
    for (PxRigidActor* a : actors_) {
        PxRigidDynamic* d = asDynamic(a);
        if (!d) continue;
        // Turning the flag off again does not restore an earlier dominance group; the body stays
        // in group 0.
        d->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
        if (kinematic) d->setDominanceGroup(0);
    }
}

// Takes the actors out of the scene but keeps them, so that enable() can put them back. The true
// argument wakes bodies that were touching them, which would otherwise go on sleeping against
// nothing.
void CollisionMeshInstance::disable() {
    PxScene* scene = PhysicEngine::getScene();
    for (PxRigidActor* a : actors_)
        if (a && a->getScene() && scene) scene->removeActor(*a, true);
}

void CollisionMeshInstance::enable() {
    PxScene* scene = PhysicEngine::getScene();
    // The shape count keeps out the bare actors made for meshes without data, which were never in
    // the scene. The scene check makes a second call harmless.
    for (PxRigidActor* a : actors_)
        if (a && !a->getScene() && scene && a->getNbShapes() > 0) scene->addActor(*a);
}

void CollisionMeshInstance::OnContact(PhysicContact& contact) {
    if (listener_) listener_->notifyCollide(contact);
}

void CollisionMeshInstance::OnTriggered(PhysicTrigger& trigger) {
    if (listener_) listener_->notifyTriggered(trigger);
}

// Builds the cache file name from the model's file name, a hash of its whole path, the scale's
// bits and the kind. A convex mesh at scale 1.0 ends in "_1065353216_c.col", since 1.0f has the
// bits 0x3F800000. Hull limit and skin width are not part of the name; the file header holds them.
std::string getCollisionCachePath(const std::string& modelPath, float scale, bool convex) {
    const size_t cut = modelPath.find_last_of("/\\");
    const std::string file = cut == std::string::npos ? modelPath : modelPath.substr(cut + 1);
    // Two models of one file name in different folders get different cache files.
    const std::string key = lowerMediaKey(modelPath);
    const uint32_t hash =
        oneAtATimeHash(reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint32_t>(key.size()), kPathHashSeed);
    char tail[64];
    std::snprintf(tail, sizeof tail, "_%08x_%d_%s.col", hash, std::bit_cast<int32_t>(scale), convex ? "c" : "a");
    return IO_PMEDIA_PREFIX + kCacheFolder + file + tail;
}

bool cookCollisionMeshes(const M3DBase& model, float scale, bool convex, int32_t hullVertexLimit, float skinWidth,
                         ByteWriter& cooked) {
    PxCooking* cooking = PhysicEngine::getCooking();
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (!cooking || !(scale > 0.0f)) return false;
    ByteWriter w;
    // readCollisionMeshFile and readCollisionMeshes read these fields back in this order; a change
    // to the layout needs a new kFileVersion so that older files are rejected and cooked again.
    w.writeBufferValidate(kHeader, CollisionMeshBase::kFileVersion);
    w.writeFloat(scale);
    w.writeBool(convex);
    w.writeInt(hullVertexLimit);
    w.writeFloat(skinWidth);
    w.writeInt(static_cast<int32_t>(model.getNumMeshes()));
    for (int i = 0; i < model.getNumMeshes(); ++i) {
        const M3DMesh* mesh = model.getMesh(i);
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        model.getVertices(i, mesh->getLocalPose(), vertices, indices);
        MemoryOutputStream out;
        if (convex) {
            bool hullFailed = false;
            // Only a failed hull stops the cook. An empty mesh, or one PhysX refuses, leaves out
            // empty; it is written with size 0, read back without geometry, and given a bare
            // static actor.
            if (!vertices.empty() && !cookConvex(*cooking, vertices, hullVertexLimit, skinWidth, out, hullFailed) &&
                hullFailed) {
                LOG_ERROR(Log::LOADING, "collision mesh " + mesh->getName() + ": its hull cannot be built");
                return false;
            }
        } else {
            PxTriangleMeshDesc desc;
            desc.points.count = static_cast<PxU32>(vertices.size());
            desc.points.stride = sizeof(Vertex);
            desc.points.data = vertices.data();
            // Three indices make a triangle, so 36 indices give 12. The stride covers three 32-bit
            // ints.
            desc.triangles.count = static_cast<PxU32>(indices.size() / 3);
            desc.triangles.stride = 3 * sizeof(int);
            desc.triangles.data = indices.data();
            if (!cooking->cookTriangleMesh(desc, out)) {
                LOG_ERROR(Log::LOADING, "collision mesh " + mesh->getName() + ": its triangles cannot be cooked (" +
                                            std::to_string(vertices.size()) + " points)");
                return false;
            }
        }
        // The vertices were fetched with the mesh's local pose, and its inverse is stored beside
        // them; the reader returns it as the entry's local_pose.
        matrix_t inverse;
        MatrixInverse(inverse, mesh->getLocalPose());
        w.writeString(mesh->getName());
        w.writeMatrix(inverse);
        w.writeInt(static_cast<int32_t>(out.getSize()));
        if (out.getSize()) w.write8(out.getData(), out.getSize());
    }
    // Assigned only at the end, so a failed cook leaves the caller's buffer as it was.
    cooked = w;
    return true;
}

bool cookCollisionMesh(const std::string& modelPath, float scale, bool convex, int32_t hullVertexLimit, float skinWidth,
                       ByteWriter* cooked) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    IOEngine* io = IOEngine::getInstance();
    if (!resources || !io || !(scale > 0.0f) || !PhysicEngine::getCooking()) return false;
    ResourceLoaderParams params;
    params.floatParams_["scale"] = scale;
    params.flags_ = kReadModelFile;
    ref_ptr<M3DBase> model = resources->loadAs<M3DBase>(modelPath, false, &params);
    if (!model) {
        LOG_ERROR(Log::LOADING, "collision mesh of " + modelPath + " not cooked: the model does not load");
        return false;
    }
    ByteWriter bytes;
    if (!cookCollisionMeshes(*model, scale, convex, hullVertexLimit, skinWidth, bytes)) return false;
    // Handed over before the file is written, so a caller has usable bytes even when this function
    // returns false for a failed write.
    if (cooked) *cooked = bytes;
    const std::string path = getCollisionCachePath(modelPath, scale, convex);
    io->createFoldersFor(path);
    if (io->writeEntireFileBlocking(path, bytes) != IOSTATUS_OK) {
        LOG_WARNING(Log::LOADING, "collision mesh cache " + path + " cannot be written");
        return false;
    }
    return true;
}

ref_ptr<CollisionMeshBase> readCollisionMeshes(ByteReader& reader, bool convex, int32_t version) {
    PxPhysics* sdk = PhysicEngine::getSDK();
    int32_t count = 0;
    // The count is checked against the bytes left before anything is read. At 69 bytes a mesh, a
    // count of 10 needs at least 690; the 64-bit product cannot overflow for a huge count.
    if (!sdk || !reader.readInt(count) || count < 0 ||
        static_cast<uint64_t>(count) * kMinMeshBytes > reader.getRemainingSize())
        return nullptr;
    std::vector<CollisionMeshEntry> entries;
    for (int32_t i = 0; i < count; ++i) {
        CollisionMeshEntry entry;
        int32_t size = 0;
        const uint32_t left = reader.getRemainingSize();
        // The name must have its terminating zero within the remaining bytes before readString may
        // run. The size is tested for a negative value first, since the cast would turn that into
        // a large number.
        if (left == 0 || !std::memchr(reader.getCurrentPtr(), 0, left) || !reader.readString(entry.name) ||
            (version >= kFirstVersionWithMatrix && !reader.readMatrix(entry.local_pose)) || !reader.readInt(size) ||
            size < 0 || static_cast<uint32_t>(size) > reader.getRemainingSize()) {
            // No CollisionMeshBase owns the geometry yet, so the entries read so far must be
            // released by hand.
            for (CollisionMeshEntry& e : entries) releaseGeometry(e.geometry);
            return nullptr;
        }
        // A mesh stored without data keeps its place and name, but its matrix is replaced by the
        // default one.
        if (size == 0) {
            entry.local_pose = matrix_t();
            entries.push_back(entry);
            continue;
        }
        MemoryInputData input(reader.getCurrentPtr(), static_cast<uint32_t>(size));
        if (convex) {
            if (PxConvexMesh* mesh = sdk->createConvexMesh(input)) entry.geometry = new PxConvexMeshGeometry(mesh);
        } else if (PxTriangleMesh* mesh = sdk->createTriangleMesh(input)) {
            entry.geometry = new PxTriangleMeshGeometry(mesh);
        }
        // Moves on by the stored size, not by what PhysX consumed, so the next record is found
        // even after refused data.
        reader.setIter(reader.getIter() + static_cast<uint32_t>(size));
        if (!entry.geometry) {
            LOG_WARNING(Log::LOADING, "collision mesh " + entry.name + ": its cooked data is refused; it is left out");
            continue;
        }
        entries.push_back(entry);
    }
    if (entries.empty()) return nullptr;
    return new CollisionMeshBase(std::move(entries));
}

ref_ptr<CollisionMeshBase> readCollisionMeshFile(ByteReader& reader, float scale, bool convex, int32_t hullVertexLimit,
                                                 float skinWidth) {
    int32_t version = 0;
    float storedScale = 0.0f, storedSkin = 0.0f;
    bool storedConvex = false;
    int32_t storedLimit = 0;
    if (reader.validateBufferAnyVersion(kHeader, version) != HEADER_VALID || !reader.readFloat(storedScale) ||
        !reader.readBool(storedConvex) || !reader.readInt(storedLimit) || !reader.readFloat(storedSkin))
        return nullptr;
    // Files for different limits or skin widths share one name, so the header decides whether this
    // one fits. With a file cooked for limit 32 and a request for 64, null is returned and the
    // caller cooks again, overwriting it. Floats are compared exactly because they were stored bit
    // for bit.
    if (version != CollisionMeshBase::kFileVersion || storedScale != scale || storedConvex != convex ||
        storedLimit != hullVertexLimit || storedSkin != skinWidth)
        return nullptr;
    return readCollisionMeshes(reader, convex, version);
}

ref_ptr<CollisionMeshBase> loadCollisionMeshFile(const std::string& path, float scale, bool convex,
                                                 int32_t hullVertexLimit, float skinWidth) {
    IOEngine* io = IOEngine::getInstance();
    ByteReader reader;
    // A missing file, an unreadable one and one over the size limit all give null, which the cache
    // lookup takes as a reason to cook.
    if (!io || io->readEntireFileBlocking(path, reader, kMaxMeshFileBytes) != IOSTATUS_OK) return nullptr;
    return readCollisionMeshFile(reader, scale, convex, hullVertexLimit, skinWidth);
}

void createCollisionMeshCache() {
    if (!cache) cache = new std::map<CacheKey, ref_ptr<CollisionMeshBase>>();
}

void releaseUnusedCollisionMeshes() {
    if (!cache) return;
    for (auto it = cache->begin(); it != cache->end();) {
        // A count of 1 means the map holds the last reference. erase returns the next iterator, so
        // the loop must not advance again in that case.
        if (it->second->referenceCount() <= 1)
            it = cache->erase(it);
        else
            ++it;
    }
}

// Bases still in use elsewhere lose only the map's reference and live on until their last user
// lets go.
void destroyCollisionMeshCache() {
    releaseUnusedCollisionMeshes();
    delete cache;
    cache = nullptr;
}

void setCollisionMeshImportDisabled(bool disabled) { import_disabled = disabled; }
bool isCollisionMeshImportDisabled() { return import_disabled; }

// Returns null when the model can be neither loaded from the cache nor cooked. keep decides only
// whether a newly made base is stored in the map; one found there is returned either way.
ref_ptr<CollisionMeshBase> getCachedCollisionMeshBase(const std::string& modelPath, float scale, bool convex,
                                                      int32_t hullVertexLimit, float skinWidth, bool keep) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return nullptr;
    const std::string path = getCollisionCachePath(modelPath, scale, convex);
    // The key holds the hull parameters too: another limit is another base.
    const CacheKey key{path, hullVertexLimit, std::bit_cast<uint32_t>(skinWidth)};
    if (cache) {
        auto it = cache->find(key);
        if (it != cache->end()) return it->second;
    }
    ref_ptr<CollisionMeshBase> base;
    ByteWriter cooked;
    bool cookedNow = false;
    const uint64_t modelTime = io->getLastFileWriteTime(modelPath);
    const uint64_t cacheTime = io->getLastFileWriteTime(path);
    // Cooks when the model file is newer than the cache file. Disabling the import skips this
    // comparison, so an existing cache file is used whatever its age.
    if (!import_disabled && modelTime > cacheTime) {
        cookCollisionMesh(modelPath, scale, convex, hullVertexLimit, skinWidth, &cooked);
        // The buffer is tested in place of the return value, because a failed file write also
        // returns false although the cooked bytes are good.
        if (cooked.getBufferSize() == 0) return nullptr;
        cookedNow = true;
    }
    if (!cookedNow) {
        base = loadCollisionMeshFile(path, scale, convex, hullVertexLimit, skinWidth);
        if (base) LOG_INFO(Log::LOADING, "collision mesh cache " + path + " loaded");
    }
    // Reached when the cache file is missing, damaged or made with other parameters. cookedNow
    // keeps a model from being cooked twice in one call.
    if (!base && !cookedNow) {
        cookCollisionMesh(modelPath, scale, convex, hullVertexLimit, skinWidth, &cooked);
        if (cooked.getBufferSize() == 0) return nullptr;
        cookedNow = true;
    }
    if (!base && cookedNow) {
        // Read from the bytes just cooked, so a cache file that could not be written costs nothing here.
        ByteReader reader(cooked.getBuffer(), static_cast<uint32_t>(cooked.getBufferSize()), false);
        base = readCollisionMeshFile(reader, scale, convex, hullVertexLimit, skinWidth);
        if (base) LOG_INFO(Log::LOADING, "collision mesh cache " + path + " cooked from " + modelPath);
    }
    if (!base) return nullptr;
    // The map's reference keeps the base alive after its last instance goes, until
    // releaseUnusedCollisionMeshes or destroyCollisionMeshCache runs.
    if (keep && cache) (*cache)[key] = base;
    return base;
}
