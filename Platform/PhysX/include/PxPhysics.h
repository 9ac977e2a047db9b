// Bodies, shapes, materials, convex meshes, cooking and the physics object of
// the stand-in. Every call runs on the caller's thread; a body or shape must
// not be changed while its scene is inside simulate (as with the original API).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "PxFoundation.h"

class btRigidBody;
class btCollisionShape;

namespace physx {

class PxScene;
class PxSceneDesc;
class PxRigidActor;
class PxParticleSystem;
class PxParticleFluid;
struct PxBounds3;
namespace standin {
struct SceneData;
struct ConvexData;
struct TriangleData;
struct HeightFieldData;
}  // namespace standin

struct PxFilterData {
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    PxFilterData() = default;
    PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData& o) const {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

struct PxCombineMode {
    enum Enum { eAVERAGE = 0, eMIN = 1, eMULTIPLY = 2, eMAX = 3, eN_VALUES = 4 };
};
struct PxMaterialFlag {
    enum Enum { eDISABLE_FRICTION = 1, eDISABLE_STRONG_FRICTION = 2 };
};
typedef PxU16 PxMaterialFlags;

// One coefficient reaches the solver per contact: the combined dynamic friction.
class PxMaterial {
public:
    void release();
    void setStaticFriction(float v) { static_friction_ = v; }
    float getStaticFriction() const { return static_friction_; }
    void setDynamicFriction(float v) {
        dynamic_friction_ = v;
        valuesChanged();
    }
    float getDynamicFriction() const { return dynamic_friction_; }
    void setRestitution(float v) {
        restitution_ = v;
        valuesChanged();
    }
    float getRestitution() const { return restitution_; }
    void setFlags(PxMaterialFlags flags) { flags_ = flags; }
    PxMaterialFlags getFlags() const { return flags_; }
    void setFrictionCombineMode(PxCombineMode::Enum m) {
        friction_combine_ = m;
        valuesChanged();
    }
    PxCombineMode::Enum getFrictionCombineMode() const { return friction_combine_; }
    void setRestitutionCombineMode(PxCombineMode::Enum m) {
        restitution_combine_ = m;
        valuesChanged();
    }
    PxCombineMode::Enum getRestitutionCombineMode() const { return restitution_combine_; }

    void* userData = nullptr;

    PxMaterial(float s, float d, float r) : static_friction_(s), dynamic_friction_(d), restitution_(r) {}

    // Counts changes to what contacts combine, in any material: contacts kept
    // from an earlier step carry combined values that such a change outdates.
    static PxU32 combinedValuesRevision() { return combined_revision_.load(std::memory_order_relaxed); }

private:
    static void valuesChanged() { combined_revision_.fetch_add(1, std::memory_order_relaxed); }
    static inline std::atomic<PxU32> combined_revision_{0};

    float static_friction_;
    float dynamic_friction_;
    float restitution_;
    PxMaterialFlags flags_ = 0;
    PxCombineMode::Enum friction_combine_ = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum restitution_combine_ = PxCombineMode::eAVERAGE;
};

// The combined value of two materials' coefficients: the higher mode of the two wins.
float PxCombine(float a, PxCombineMode::Enum modeA, float b, PxCombineMode::Enum modeB);

struct PxGeometryType {
    enum Enum {
        eSPHERE = 0,
        ePLANE = 1,
        eCAPSULE = 2,
        eBOX = 3,
        eCONVEXMESH = 4,
        eTRIANGLEMESH = 5,
        eHEIGHTFIELD = 6,
        eGEOMETRY_COUNT = 7,
        eINVALID = -1
    };
};

class PxGeometry {
public:
    PxGeometryType::Enum getType() const { return type_; }

protected:
    explicit PxGeometry(PxGeometryType::Enum type) : type_(type) {}
    PxGeometryType::Enum type_;
};

class PxBoxGeometry : public PxGeometry {
public:
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX) {}
    explicit PxBoxGeometry(const PxVec3& h) : PxGeometry(PxGeometryType::eBOX), halfExtents(h) {}
    PxBoxGeometry(float hx, float hy, float hz) : PxGeometry(PxGeometryType::eBOX), halfExtents(hx, hy, hz) {}
    bool isValid() const { return halfExtents.x > 0.0f && halfExtents.y > 0.0f && halfExtents.z > 0.0f; }
    PxVec3 halfExtents;
};

class PxSphereGeometry : public PxGeometry {
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE) {}
    explicit PxSphereGeometry(float r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    bool isValid() const { return radius > 0.0f; }
    float radius = 0.0f;
};

// Lies along the local x axis.
class PxCapsuleGeometry : public PxGeometry {
public:
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE) {}
    PxCapsuleGeometry(float r, float hh) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(hh) {}
    bool isValid() const { return radius > 0.0f && halfHeight > 0.0f; }
    float radius = 0.0f;
    float halfHeight = 0.0f;
};

class PxConvexMesh {
public:
    PxU32 getNbVertices() const;
    const PxVec3* getVertices() const;
    PxU32 getNbPolygons() const;
    // Volume and mass centre of the hull at unit density.
    float getVolume() const;
    PxVec3 getCentroid() const;
    void release();

    // Shapes hold a reference; the mesh goes with the last of them.
    standin::ConvexData* data_ = nullptr;
    int refs_ = 1;
};

class PxMeshScale {
public:
    PxMeshScale() = default;
    explicit PxMeshScale(float s) : scale(s) {}
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
    bool isIdentity() const { return scale == PxVec3(1.0f) && rotation.isIdentity(); }
    PxVec3 scale{1.0f};
    PxQuat rotation;
};

// Only the identity scale is simulated; another scale is refused when the shape is made.
class PxConvexMeshGeometry : public PxGeometry {
public:
    PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH) {}
    explicit PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh) {}
    bool isValid() const { return convexMesh != nullptr && scale.isIdentity(); }
    PxMeshScale scale;
    PxConvexMesh* convexMesh = nullptr;
};

struct PxShapeFlag {
    enum Enum { eSIMULATION_SHAPE = 1, eSCENE_QUERY_SHAPE = 2, eTRIGGER_SHAPE = 4, eVISUALIZATION = 8 };
};
typedef PxU8 PxShapeFlags;

// A mesh of triangles for static shapes; cooked from points and 32-bit (or,
// with PxMeshFlag::e16_BIT_INDICES, 16-bit) index triples. Shapes hold a
// reference; the mesh goes with the last of them.
class PxTriangleMesh {
public:
    PxU32 getNbVertices() const;
    const PxVec3* getVertices() const;
    PxU32 getNbTriangles() const;
    // Three 32-bit indices per triangle.
    const void* getTriangles() const;
    void release();

    standin::TriangleData* data_ = nullptr;
    int refs_ = 1;
};

struct PxMeshGeometryFlag {
    enum Enum { eDOUBLE_SIDED = 2 };
};
typedef PxU8 PxMeshGeometryFlags;

// Ray casts hit both faces of a triangle, the normal turned against the ray.
class PxTriangleMeshGeometry : public PxGeometry {
public:
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH) {}
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale(),
                                    PxMeshGeometryFlags flags = 0)
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), meshFlags(flags), triangleMesh(mesh) {}
    bool isValid() const { return triangleMesh != nullptr && scale.isIdentity(); }
    PxMeshScale scale;
    PxMeshGeometryFlags meshFlags = 0;
    PxTriangleMesh* triangleMesh = nullptr;
};

struct PxHeightFieldFormat {
    enum Enum { eS16_TM = 1 };
};
struct PxHeightFieldFlag {
    enum Enum { eNO_BOUNDARY_EDGES = 1 };
};
typedef PxU16 PxHeightFieldFlags;
struct PxHeightFieldMaterial {
    enum Enum { eHOLE = 127 };
};
struct PxHeightFieldTessFlag {
    enum Enum { e0TH_VERTEX_SHARED = 1 };
};

// Seven bits of value and one flag bit.
struct PxBitAndByte {
    PxBitAndByte(PxU8 data = 0) : mData(data) {}
    operator PxU8() const { return static_cast<PxU8>(mData & kValueMask); }
    void operator=(PxU8 v) { mData = static_cast<PxU8>((mData & kBitMask) | (v & kValueMask)); }
    bool isBitSet() const { return (mData & kBitMask) != 0; }
    void setBit() { mData |= kBitMask; }
    void clearBit() { mData &= kValueMask; }
    static constexpr PxU8 kBitMask = 0x80, kValueMask = 0x7F;
    PxU8 mData;
};

// One grid point: its height and the material indices of the two triangles of the cell it starts. The flag bit of
// materialIndex0 (the tess flag) turns the cell's diagonal.
struct PxHeightFieldSample {
    PxI16 height = 0;
    PxBitAndByte materialIndex0;
    PxBitAndByte materialIndex1;
    PxU8 tessFlag() const { return materialIndex0.isBitSet() ? 1 : 0; }
    void setTessFlag() { materialIndex0.setBit(); }
    void clearTessFlag() { materialIndex0.clearBit(); }
};

// A grid of 16-bit heights for static shapes: row r, column c and height h lie at (r × row scale, h × height scale,
// c × column scale) in the shape's frame. Each cell has two triangles with their own material index into the
// shape's materials; 127 makes a hole. Shapes hold a reference; the field goes with the last of them.
class PxHeightField {
public:
    PxU32 getNbRows() const;
    PxU32 getNbColumns() const;
    PxHeightFieldFormat::Enum getFormat() const { return PxHeightFieldFormat::eS16_TM; }
    float getThickness() const;
    // The surface's height, in sample units, at a point in row and column units; 0 outside the grid or over a hole.
    float getHeight(float x, float z) const;
    // Triangle 2 (r × columns + c) and the next are cell (r, c)'s; 0xFFFF for an index outside the grid.
    PxU16 getTriangleMaterialIndex(PxU32 triangleIndex) const;
    // Copies the samples, row after row, into the buffer as far as it holds whole ones; returns the bytes copied.
    PxU32 saveCells(void* destBuffer, PxU32 destBufferSize) const;
    void release();

    standin::HeightFieldData* data_ = nullptr;
    int refs_ = 1;
};

class PxHeightFieldGeometry : public PxGeometry {
public:
    PxHeightFieldGeometry() : PxGeometry(PxGeometryType::eHEIGHTFIELD) {}
    PxHeightFieldGeometry(PxHeightField* field, PxMeshGeometryFlags flags, float heightScale_, float rowScale_,
                          float columnScale_)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD),
          heightField(field),
          heightScale(heightScale_),
          rowScale(rowScale_),
          columnScale(columnScale_),
          heightFieldFlags(flags) {}
    // A field and finite scales above 0.
    bool isValid() const;
    PxHeightField* heightField = nullptr;
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;
    PxMeshGeometryFlags heightFieldFlags = 0;
};

class PxShape {
public:
    PxRigidActor* getActor() const { return actor_; }
    PxGeometryType::Enum getGeometryType() const { return geometry_type_; }
    bool getBoxGeometry(PxBoxGeometry& g) const;
    bool getSphereGeometry(PxSphereGeometry& g) const;
    bool getCapsuleGeometry(PxCapsuleGeometry& g) const;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& g) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& g) const;
    bool getHeightFieldGeometry(PxHeightFieldGeometry& g) const;

    void setLocalPose(const PxTransform& pose);
    PxTransform getLocalPose() const { return local_pose_; }
    // The shape's pairs are filtered again at their next test.
    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getSimulationFilterData() const { return simulation_filter_; }
    // Ray casts see the new data at once.
    void setQueryFilterData(const PxFilterData& data);
    PxFilterData getQueryFilterData() const { return query_filter_; }
    void setMaterials(PxMaterial* const* materials, PxU16 count);
    PxU16 getNbMaterials() const { return static_cast<PxU16>(materials_.size()); }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 size) const;
    // A trigger shape is never a simulation shape: setting one clears the other.
    void setFlag(PxShapeFlag::Enum flag, bool value);
    PxShapeFlags getFlags() const { return flags_; }
    void setContactOffset(float v) { contact_offset_ = v; }
    float getContactOffset() const { return contact_offset_; }
    void setRestOffset(float v) { rest_offset_ = v; }
    float getRestOffset() const { return rest_offset_; }
    void setName(const char* name) { name_ = name; }
    const char* getName() const { return name_; }
    // Shapes are exclusive to their actor and go with it.
    void release();

    void* userData = nullptr;

    // Stand-in internals.
    PxShape(PxRigidActor* actor, const PxGeometry& geometry, PxMaterial* const* materials, PxU16 count,
            const PxTransform& localPose, PxShapeFlags flags);
    ~PxShape();
    btCollisionShape* collision_ = nullptr;
    PxBoxGeometry box_;
    PxSphereGeometry sphere_;
    PxCapsuleGeometry capsule_;
    PxConvexMeshGeometry convex_;
    PxTriangleMeshGeometry triangle_;
    PxHeightFieldGeometry heightfield_;
    std::vector<PxMaterial*> materials_;
    PxRigidActor* actor_;
    PxGeometryType::Enum geometry_type_;
    PxTransform local_pose_;
    PxFilterData simulation_filter_;
    PxFilterData query_filter_;
    PxShapeFlags flags_;
    float contact_offset_ = 0.02f;
    float rest_offset_ = 0.0f;
    const char* name_ = nullptr;
    // The filter generation of the last change to what the pair filter reads
    // of this shape (simulation filter data, materials, a reset of filtering):
    // its pairs filtered before then are filtered again.
    uint64_t filter_changed_at_ = 0;
};

struct PxActorType {
    enum Enum {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1,
        ePARTICLE_SYSTEM = 2,
        ePARTICLE_FLUID = 3,
        eARTICULATION_LINK = 4,
        eCLOTH = 5
    };
};
// The concrete class of an object, as getConcreteType answers it.
struct PxConcreteType {
    enum Enum {
        eUNDEFINED = 0,
        eHEIGHTFIELD = 1,
        eCONVEX_MESH = 2,
        eTRIANGLE_MESH = 3,
        eCLOTH_FABRIC = 4,
        eRIGID_DYNAMIC = 5,
        eRIGID_STATIC = 6,
        eSHAPE = 7,
        eMATERIAL = 8,
        eCONSTRAINT = 9,
        eCLOTH = 10,
        ePARTICLE_SYSTEM = 11,
        ePARTICLE_FLUID = 12,
    };
};
typedef PxU16 PxType;
struct PxActorTypeSelectionFlag {
    enum Enum { eRIGID_STATIC = 1, eRIGID_DYNAMIC = 2, ePARTICLE_SYSTEM = 4, ePARTICLE_FLUID = 8, eCLOTH = 32 };
};
typedef PxU16 PxActorTypeSelectionFlags;
struct PxActorFlag {
    enum Enum { eVISUALIZATION = 1, eDISABLE_GRAVITY = 2, eSEND_SLEEP_NOTIFIES = 4, eDISABLE_SIMULATION = 8 };
};
typedef PxU8 PxActorFlags;
typedef PxU8 PxDominanceGroup;

class PxActor {
public:
    virtual ~PxActor() = default;
    virtual PxActorType::Enum getType() const = 0;
    // The class the actor was made as (PxConcreteType).
    virtual PxType getConcreteType() const { return PxConcreteType::eUNDEFINED; }
    // Removes the actor from its scene first.
    virtual void release() = 0;
    PxScene* getScene() const { return scene_; }
    void setName(const char* name) { name_ = name; }
    const char* getName() const { return name_; }
    virtual void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxActorFlags getActorFlags() const { return actor_flags_; }
    void setDominanceGroup(PxDominanceGroup group) { dominance_group_ = group; }
    PxDominanceGroup getDominanceGroup() const { return dominance_group_; }
    // The box around the actor's shapes, grown about its centre by the factor; empty without shapes.
    PxBounds3 getWorldBounds(float inflation = 1.01f) const;

    template <class T>
    T* is() {
        return dynamic_cast<T*>(this);
    }
    template <class T>
    const T* is() const {
        return dynamic_cast<const T*>(this);
    }

    void* userData = nullptr;

    // Stand-in internals.
    PxScene* scene_ = nullptr;
    const char* name_ = nullptr;
    PxActorFlags actor_flags_ = PxActorFlag::eVISUALIZATION;
    PxDominanceGroup dominance_group_ = 0;
    // The actor's place in the order actors are made: a pair of actors is oriented by it (which one the reports
    // name first), never by the addresses the allocator happened to give them.
    const uint64_t serial_ = nextSerial();

private:
    static uint64_t nextSerial() {
        static std::atomic<uint64_t> made{0};
        return made.fetch_add(1, std::memory_order_relaxed) + 1;
    }
};

class PxRigidActor : public PxActor {
public:
    ~PxRigidActor() override;
    PxTransform getGlobalPose() const;
    void setGlobalPose(const PxTransform& pose, bool autowake = true);
    // Null, with an error reported, for an invalid geometry or no material.
    PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material,
                         const PxTransform& localPose = PxTransform(PxIdentity));
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 count,
                         const PxTransform& localPose = PxTransform(PxIdentity));
    PxU32 getNbShapes() const { return static_cast<PxU32>(shapes_.size()); }
    PxU32 getShapes(PxShape** buffer, PxU32 size, PxU32 start = 0) const;

    // Stand-in internals: every actor is one Bullet body (mass 0 while static). The Bullet body sits at the
    // centre of mass (mass_frame_, in the actor's frame; identity for statics), its shapes offset to match.
    void rebuildCollision();
    // Marks the body when the actor has one shape, with a material: its
    // first, kept as the user pointer of the body's collision shape, which
    // the narrowphase reads for every contact point it makes.
    void noteLoneMaterial();
    void detachShape(PxShape* shape);
    // The Bullet body's transform for an actor pose, and a shape's pose in the Bullet body's frame.
    PxTransform bodyPoseFor(const PxTransform& actorPose) const { return actorPose * mass_frame_; }
    PxTransform shapePoseInBody(const PxTransform& localPose) const { return mass_frame_.getInverse() * localPose; }
    btRigidBody* body_ = nullptr;
    PxTransform mass_frame_;
    btCollisionShape* compound_ = nullptr;
    std::vector<PxShape*> shapes_;
    // The index in shapes_ of each shape Bullet sees, in its child order; a
    // shape that neither simulates nor triggers meets nothing and is left out.
    std::vector<PxU32> bullet_shapes_;
    // The latest filter_changed_at_ of the actor's shapes: pairs of two actors
    // neither of which changed since they were filtered keep their verdicts
    // without a look at each shape.
    uint64_t filter_changed_at_ = 0;

protected:
    explicit PxRigidActor(const PxTransform& pose);
};

class PxRigidStatic : public PxRigidActor {
public:
    PxActorType::Enum getType() const override { return PxActorType::eRIGID_STATIC; }
    PxType getConcreteType() const override { return PxConcreteType::eRIGID_STATIC; }
    void release() override;
    explicit PxRigidStatic(const PxTransform& pose) : PxRigidActor(pose) {}
};

struct PxForceMode {
    enum Enum { eFORCE = 0, eIMPULSE = 1, eVELOCITY_CHANGE = 2, eACCELERATION = 3 };
};
struct PxRigidBodyFlag {
    enum Enum {
        eKINEMATIC = 1,
        eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2,
        eENABLE_CCD = 4,
        eENABLE_CCD_FRICTION = 8
    };
};
typedef PxU8 PxRigidBodyFlags;

class PxRigidBody : public PxRigidActor {
public:
    void setMass(float mass);
    float getMass() const { return mass_; }
    float getInvMass() const { return mass_ > 0.0f ? 1.0f / mass_ : 0.0f; }
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    PxVec3 getMassSpaceInertiaTensor() const { return inertia_; }
    // The centre of mass and the inertia's axes in the actor's frame; the actor's pose stays where it is.
    // A pose that is not finite or whose rotation is not unit is reported and ignored.
    void setCMassLocalPose(const PxTransform& pose);
    PxTransform getCMassLocalPose() const { return mass_frame_; }
    void setLinearVelocity(const PxVec3& v, bool autowake = true);
    PxVec3 getLinearVelocity() const;
    void setAngularVelocity(const PxVec3& v, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void clearForce();
    void clearTorque();
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    PxRigidBodyFlags getRigidBodyFlags() const { return body_flags_; }

protected:
    explicit PxRigidBody(const PxTransform& pose) : PxRigidActor(pose) {}
    float mass_ = 1.0f;
    PxVec3 inertia_{1.0f};
    PxRigidBodyFlags body_flags_ = 0;
};

class PxRigidDynamic : public PxRigidBody {
public:
    PxActorType::Enum getType() const override { return PxActorType::eRIGID_DYNAMIC; }
    PxType getConcreteType() const override { return PxConcreteType::eRIGID_DYNAMIC; }
    void release() override;
    // Only for kinematic bodies. Reached over as many steps as passed since the target before (at most
    // kMaxKinematicSpreadSteps, else in the next step), moving evenly with the velocity that implies: a target set
    // once a frame is reached smoothly over the frame's substeps, so joints to the body hold.
    void setKinematicTarget(const PxTransform& target);
    bool getKinematicTarget(PxTransform& target) const;
    // Damping slows velocities by 1 / (1 + dt * damping) per step.
    void setLinearDamping(float d);
    float getLinearDamping() const { return linear_damping_; }
    void setAngularDamping(float d);
    float getAngularDamping() const { return angular_damping_; }
    void setMaxAngularVelocity(float v) { max_angular_velocity_ = v; }
    float getMaxAngularVelocity() const { return max_angular_velocity_; }
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();
    // Mass-normalised kinetic energy below which the body may sleep.
    void setSleepThreshold(float t);
    float getSleepThreshold() const { return sleep_threshold_; }
    // Recorded; the solver's iteration counts are the scene's.
    void setSolverIterationCounts(PxU32 position, PxU32 velocity = 1) {
        position_iterations_ = position;
        velocity_iterations_ = velocity;
    }
    void getSolverIterationCounts(PxU32& position, PxU32& velocity) const {
        position = position_iterations_;
        velocity = velocity_iterations_;
    }

    explicit PxRigidDynamic(const PxTransform& pose);
    // Stand-in internals.
    void applyDamping(float dt);
    static constexpr PxU32 kMaxKinematicSpreadSteps = 8;
    // Before the step: the body is placed at the end of this step's share of the way to its target, with the
    // velocity of that share; false when it has none.
    bool stepTowardsTarget(float dt);
    bool has_target_ = false;
    PxTransform target_;
    // Steps the current target is reached in, steps taken towards it, steps since a target was last set.
    PxU32 target_steps_ = 1;
    PxU32 target_steps_done_ = 0;
    PxU32 steps_since_target_ = kMaxKinematicSpreadSteps + 1;
    float linear_damping_ = 0.0f;
    float angular_damping_ = 0.05f;
    float max_angular_velocity_ = 7.0f;
    float sleep_threshold_ = 0.005f;
    float damping_dt_ = -1.0f;
    // Its places in its scene's lists of bodies to step towards a target and
    // to damp again (SceneData), or kUnlisted.
    static constexpr size_t kUnlisted = static_cast<size_t>(-1);
    size_t stepping_at_ = kUnlisted;
    size_t undamped_at_ = kUnlisted;
    PxU32 position_iterations_ = 4;
    PxU32 velocity_iterations_ = 1;
};

// Cooking streams.
class PxOutputStream {
public:
    virtual ~PxOutputStream() = default;
    virtual PxU32 write(const void* src, PxU32 count) = 0;
};
class PxInputStream {
public:
    virtual ~PxInputStream() = default;
    virtual PxU32 read(void* dest, PxU32 count) = 0;
};
class PxInputData : public PxInputStream {
public:
    virtual PxU32 getLength() const = 0;
    virtual void seek(PxU32 offset) = 0;
    virtual PxU32 tell() const = 0;
};

template <class T>
struct PxTypedStridedData {
    PxU32 count = 0;
    PxU32 stride = 0;
    const T* data = nullptr;
};
struct PxBoundedData : PxTypedStridedData<void> {};
struct PxStridedData {
    PxU32 stride = 0;
    const void* data = nullptr;
};

// At least 2 × 2 samples in the 16-bit format; a stride of 0 means packed samples.
class PxHeightFieldDesc {
public:
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    PxStridedData samples;
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    PxHeightFieldFlags flags = 0;
    bool isValid() const;
};

struct PxConvexFlag {
    enum Enum { e16_BIT_INDICES = 1, eCOMPUTE_CONVEX = 2, eINFLATE_CONVEX = 4, eCHECK_ZERO_AREA_TRIANGLES = 8 };
};
typedef PxU16 PxConvexFlags;

class PxConvexMeshDesc {
public:
    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxConvexFlags flags = 0;
    PxU16 vertexLimit = 256;
    bool isValid() const;
};

struct PxConvexMeshCookingResult {
    enum Enum { eSUCCESS = 0, eZERO_AREA_TEST_FAILED = 1, eFAILURE = 2 };
};

struct PxCookingParams {
    explicit PxCookingParams(const PxTolerancesScale& sc)
        : skinWidth(0.025f * sc.length), areaTestEpsilon(0.06f * sc.length * sc.length), scale(sc) {}
    float skinWidth;
    float areaTestEpsilon;
    float meshSizePerformanceTradeOff = 0.55f;
    PxTolerancesScale scale;
};

struct PxMeshFlag {
    enum Enum { eFLIPNORMALS = 1, e16_BIT_INDICES = 2 };
};
typedef PxU16 PxMeshFlags;

class PxTriangleMeshDesc {
public:
    PxBoundedData points;
    PxBoundedData triangles;  // index triples
    PxMeshFlags flags = 0;
    bool isValid() const;
};

// Hulls are computed from the points (eCOMPUTE_CONVEX is required); a hull
// with more vertices than vertexLimit, or of fewer than 4 points or no volume,
// is refused and nothing is written.
class PxCooking {
public:
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
                        PxConvexMeshCookingResult::Enum* result = nullptr) const;
    // Triangles of zero area are dropped; a mesh with an index outside the
    // points, a point that is not finite or no triangle left is refused and
    // nothing is written.
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const;
    void release();
    explicit PxCooking(const PxCookingParams& params) : params_(params) {}
    PxCookingParams params_;
};

PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);

class PxVisualDebuggerConnectionManager;
class PxProfileZoneManager;

class PxPhysics {
public:
    void release();
    const PxTolerancesScale& getTolerancesScale() const { return scale_; }
    PxScene* createScene(const PxSceneDesc& desc);
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    // Null for a negative friction or a restitution outside [0, 1].
    PxMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution);
    // Null when the stream does not hold a cooked hull.
    PxConvexMesh* createConvexMesh(PxInputStream& stream);
    // Null when the stream does not hold a cooked triangle mesh; the stream is
    // read as untrusted: counts and indices are checked before use.
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    // Null, reported, for a description that is not valid or a grid above 4096 × 4096.
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc);
    PxParticleSystem* createParticleSystem(PxU32 maxParticles, bool perParticleRestOffset = false);
    PxParticleFluid* createParticleFluid(PxU32 maxParticles, bool perParticleRestOffset = false);
    // The stand-in has no visual debugger: always null, and no socket is opened.
    PxVisualDebuggerConnectionManager* getPvdConnectionManager() { return nullptr; }
    PxU32 getNbMaterials() const;

    explicit PxPhysics(const PxTolerancesScale& scale) : scale_(scale) {}
    PxTolerancesScale scale_;
    // Which optional modules were registered, for the caller's checks.
    bool articulations_ = false, height_fields_ = false, cloth_ = false, particles_ = false;
};

// Null without a foundation, for another version or an invalid scale, or when
// the test switch platform::failNextPhysicsCreation is set.
PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                               bool trackOutstandingAllocations = false, PxProfileZoneManager* zones = nullptr);
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations = false, PxProfileZoneManager* zones = nullptr);
void PxRegisterArticulations(PxPhysics& physics);
void PxRegisterHeightFields(PxPhysics& physics);
void PxRegisterCloth(PxPhysics& physics);
void PxRegisterParticles(PxPhysics& physics);
PxPhysics* PxGetPhysics();

// Extensions.
PxRigidDynamic* PxCreateDynamic(PxPhysics& physics, const PxTransform& pose, const PxGeometry& geometry,
                                PxMaterial& material, float density,
                                const PxTransform& shapeOffset = PxTransform(PxIdentity));
PxRigidStatic* PxCreateStatic(PxPhysics& physics, const PxTransform& pose, const PxGeometry& geometry,
                              PxMaterial& material, const PxTransform& shapeOffset = PxTransform(PxIdentity));
class PxRigidBodyExt {
public:
    // Mass and inertia from the simulation shapes at the density (or for the mass), about the given centre of
    // mass or else the shapes' volume-weighted centre, which becomes the body's centre of mass (its
    // cMassLocalPose); false for a density or mass not above 0 or shapes of no volume.
    static bool updateMassAndInertia(PxRigidBody& body, float density, const PxVec3* massLocalPose = nullptr,
                                     bool includeNonSimShapes = false);
    static bool setMassAndUpdateInertia(PxRigidBody& body, float mass, const PxVec3* massLocalPose = nullptr,
                                        bool includeNonSimShapes = false);
};

}  // namespace physx

namespace platform {
// Test switches: the next n base-physics creations, or the next n convex cookings, fail.
void failNextPhysicsCreation(int count);
void failNextCooking(int count);
}  // namespace platform
