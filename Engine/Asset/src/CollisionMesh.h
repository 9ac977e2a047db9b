// The physical shape of an asset type: one physics shape per mesh of a model
// file, cooked into convex or triangle meshes. A CollisionMeshBase holds the
// cooked meshes of one model at one scale and is shared; a
// CollisionMeshInstance holds the actors of one placed object, one per mesh.
// Cooked meshes are kept in ".col" files under "pmedia:/physic/" and in a
// process-wide table of bases.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicMaterial.h"
#include "Physic/PhysicModel.h"

class M3DBase;
class CollisionMeshInstance;

struct CollisionMeshEntry {
    std::string name;
    // Owned by the base that holds the entry; null when the file held no cooked data for the mesh.
    physx::PxGeometry* geometry = nullptr;
    matrix_t local_pose;
};

class CollisionMeshBase : public Referenced {
public:
    static constexpr int32_t kFileVersion = 8;

    explicit CollisionMeshBase(std::vector<CollisionMeshEntry> meshes);
    ~CollisionMeshBase() override;
    CollisionMeshBase(const CollisionMeshBase&) = delete;
    CollisionMeshBase& operator=(const CollisionMeshBase&) = delete;

    const std::vector<CollisionMeshEntry>& getMeshes() const { return meshes_; }
    void setMaterial(const ref_ptr<PhysicMaterial>& material) { material_ = material; }
    const ref_ptr<PhysicMaterial>& getMaterial() const { return material_; }
    void setCollisionGroup(int32_t group) { collision_group_ = group; }
    int32_t getCollisionGroup() const { return collision_group_; }
    void setActorGroup(int32_t group) { actor_group_ = group; }
    int32_t getActorGroup() const { return actor_group_; }

    // Null when no actor could be made for the first mesh. The filter, asked
    // while the instance is dynamic, turns it static from the mesh it refuses on.
    ref_ptr<CollisionMeshInstance> createInstance(const matrix_t* pose, bool dynamic, PhysicModelType type,
                                                  const std::function<bool(const char*)>& filter = nullptr);

    // One actor with a shape per mesh of the base, in the scene and owned by
    // the caller; null when none can be made. A dynamic actor takes only the
    // hull meshes.
    physx::PxRigidActor* createCompoundActor(const matrix_t& pose, bool dynamic, float density, float mass);

private:
    std::vector<CollisionMeshEntry> meshes_;
    ref_ptr<PhysicMaterial> material_;
    int32_t collision_group_ = 0;
    int32_t actor_group_ = 0;
    float mass_ = 0.0f;
    float density_ = 1.0f;
};

class CollisionMeshInstance : public PhysicModel {
public:
    CollisionMeshInstance(ref_ptr<CollisionMeshBase> base, PhysicModelType type);
    ~CollisionMeshInstance() override;
    CollisionMeshInstance(const CollisionMeshInstance&) = delete;
    CollisionMeshInstance& operator=(const CollisionMeshInstance&) = delete;

    // Entry i of the actor list always stands for mesh i of the base; it is
    // null where no actor was made (a mesh without cooked data on a static
    // instance gets a bare actor, a non-convex mesh on a dynamic one none).
    bool initializeActors(int32_t actorGroup, int32_t collisionGroup, const ref_ptr<PhysicMaterial>& material,
                          const matrix_t* pose, bool dynamic, float density, float mass,
                          const std::function<bool(const char*)>& filter);
    bool setMeshPose(const matrix_t& pose, unsigned mesh, bool keepAsleep);
    bool getMeshPose(matrix_t& pose, unsigned mesh) const;
    bool getMeshShapePoseLocal(matrix_t& pose, unsigned mesh) const;
    // The number of entries, nulls included, so mesh indices stay those of the base.
    unsigned getNumMeshes() const { return static_cast<unsigned>(actors_.size()); }
    bool isDynamicPhysic() const;
    bool isKinematic() const;
    bool isSleeping() const;
    bool isValidPhysic() const { return !actors_.empty() && actors_.front() != nullptr; }
    void setPose(const matrix_t* pose, bool moveActors, bool keepAsleep);
    void setLinearVelocity(const Point3D& v);
    void setAngularVelocity(const Point3D& v);
    void reset();
    void setKinematic(bool kinematic);
    void disable();
    void enable();
    // Null for an index past the list.
    physx::PxRigidActor* getActor(unsigned index) const;
    const std::vector<physx::PxRigidActor*>& getPxRigidActors() const { return actors_; }
    const ref_ptr<CollisionMeshBase>& getBase() const { return base_; }
    matrix_t getPose() const { return pose_; }
    CollisionListener* getCollisionListener() const { return listener_; }
    void setCollisionListener(CollisionListener* listener) { listener_ = listener; }
    void* getUserData() const { return user_data_; }
    void setUserData(void* data) { user_data_ = data; }

    void OnContact(PhysicContact& contact) override;
    void OnTriggered(PhysicTrigger& trigger) override;

private:
    void moveStaticActor(unsigned mesh, const physx::PxTransform& pose);

    CollisionListener* listener_ = nullptr;
    ref_ptr<CollisionMeshBase> base_;
    std::vector<physx::PxRigidActor*> actors_;
    matrix_t pose_;
    void* user_data_ = nullptr;
};

// The cache file of a model at a scale and mesh kind:
// "pmedia:/physic/<file>_<hash of the media path>_<scale bits>_<c|a>.col".
std::string getCollisionCachePath(const std::string& modelPath, float scale, bool convex);
// Cooks every mesh of the model into the cache file's bytes. False when the
// model cannot be cooked; with cooked set, those bytes are handed back.
bool cookCollisionMeshes(const M3DBase& model, float scale, bool convex, int32_t hullVertexLimit, float skinWidth,
                         ByteWriter& cooked);
// Loads the model through the resource engine, cooks it and writes the cache
// file; returns whether the file was written. The cooked bytes are handed
// back whenever cooking succeeded, also when the write failed.
bool cookCollisionMesh(const std::string& modelPath, float scale, bool convex, int32_t hullVertexLimit, float skinWidth,
                       ByteWriter* cooked = nullptr);
// The base a cache file's bytes hold, or null (logged) for other parameters,
// another version or a damaged file.
ref_ptr<CollisionMeshBase> readCollisionMeshFile(ByteReader& reader, float scale, bool convex, int32_t hullVertexLimit,
                                                 float skinWidth);
ref_ptr<CollisionMeshBase> loadCollisionMeshFile(const std::string& path, float scale, bool convex,
                                                 int32_t hullVertexLimit, float skinWidth);
// Reads the mesh count and the meshes after the header and parameters; a
// mesh whose cooked data the physics refuses is left out and the next one
// is read. Null when no mesh was read or the record is damaged.
ref_ptr<CollisionMeshBase> readCollisionMeshes(ByteReader& reader, bool convex, int32_t version);

void createCollisionMeshCache();
void destroyCollisionMeshCache();
void releaseUnusedCollisionMeshes();
// "DisableFBXImport": existing cache files are used whatever their age.
void setCollisionMeshImportDisabled(bool disabled);
bool isCollisionMeshImportDisabled();
ref_ptr<CollisionMeshBase> getCachedCollisionMeshBase(const std::string& modelPath, float scale, bool convex,
                                                      int32_t hullVertexLimit, float skinWidth, bool keep);
