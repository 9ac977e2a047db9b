// The scene of the stand-in: its descriptor, pair filtering, contact and
// trigger reports, contact modification, dominance and ray casts.
//
// simulate runs the whole step on the calling thread (the filter shader and
// contact modification run there too; the CPU dispatcher's threads are only
// counted). fetchResults then delivers the step's contact and trigger reports
// on its own calling thread. Ray casts may be made from any thread at any
// time: they read a copy of the bodies' poses that each fetchResults (and
// each pose change between steps) brings up to date.
#pragma once

#include <set>
#include <vector>

#include "PxPhysics.h"

namespace physx {

struct PxPairFlag {
    enum Enum {
        eSOLVE_CONTACT = 1,
        eMODIFY_CONTACTS = 2,
        eNOTIFY_TOUCH_FOUND = 4,
        eNOTIFY_TOUCH_PERSISTS = 8,
        eNOTIFY_TOUCH_LOST = 16,
        eNOTIFY_THRESHOLD_FORCE_FOUND = 64,
        eNOTIFY_THRESHOLD_FORCE_PERSISTS = 128,
        eNOTIFY_THRESHOLD_FORCE_LOST = 256,
        eNOTIFY_CONTACT_POINTS = 512,
        eDETECT_DISCRETE_CONTACT = 1024,
        eDETECT_CCD_CONTACT = 2048,
        eCONTACT_DEFAULT = 1025,
        eTRIGGER_DEFAULT = 20,
    };
};
typedef PxU16 PxPairFlags;

struct PxFilterFlag {
    enum Enum { eKILL = 1, eSUPPRESS = 2, eCALLBACK = 4, eNOTIFY = 12, eDEFAULT = 0 };
};
typedef PxU16 PxFilterFlags;

struct PxFilterObjectType {
    enum Enum { eRIGID_STATIC = 0, eRIGID_DYNAMIC = 1, ePARTICLE_SYSTEM = 2, ePARTICLE_FLUID = 3 };
};
struct PxFilterObjectFlag {
    enum Enum { eKINEMATIC = 16, eTRIGGER = 32 };
};
typedef PxU32 PxFilterObjectAttributes;
inline bool PxFilterObjectIsTrigger(PxFilterObjectAttributes a) { return (a & PxFilterObjectFlag::eTRIGGER) != 0; }
inline bool PxFilterObjectIsKinematic(PxFilterObjectAttributes a) { return (a & PxFilterObjectFlag::eKINEMATIC) != 0; }

// Called once for each new pair of shapes whose bounds meet.
typedef PxFilterFlags (*PxSimulationFilterShader)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                  PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                  PxPairFlags& pairFlags, const void* constantBlock,
                                                  PxU32 constantBlockSize);
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                              PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                              PxPairFlags& pairFlags, const void* constantBlock,
                                              PxU32 constantBlockSize);

struct PxContactPairPoint {
    PxVec3 position;
    float separation;
    // From the second shape towards the first.
    PxVec3 normal;
    PxU32 internalFaceIndex0;
    PxVec3 impulse;
    PxU32 internalFaceIndex1;
};
static_assert(sizeof(PxContactPairPoint) == 48, "a contact point is 48 bytes");

struct PxContactPairFlag {
    enum Enum { eREMOVED_SHAPE_0 = 1, eREMOVED_SHAPE_1 = 2 };
};
struct PxContactPairHeaderFlag {
    enum Enum { eREMOVED_ACTOR_0 = 1, eREMOVED_ACTOR_1 = 2 };
};

// The contact stream is an array of contactCount PxContactPairPoint records,
// requiredBufferSize bytes long, so a copy of it can be extracted later.
struct PxContactPair {
    PxShape* shapes[2] = {nullptr, nullptr};
    const PxU8* contactStream = nullptr;
    PxU32 requiredBufferSize = 0;
    PxU16 contactCount = 0;
    PxU16 contactStreamSize = 0;
    PxU16 flags = 0;
    PxU16 events = 0;
    PxU32 internalData[2] = {0, 0};
    // Copies up to bufferSize points into the buffer and returns how many.
    PxU32 extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const;
};

struct PxContactPairHeader {
    PxRigidActor* actors[2] = {nullptr, nullptr};
    const PxU8* extraDataStream = nullptr;
    PxU16 extraDataStreamSize = 0;
    PxU16 flags = 0;
};

struct PxTriggerPairFlag {
    enum Enum { eDELETED_SHAPE_TRIGGER = 1, eDELETED_SHAPE_OTHER = 2 };
};
struct PxTriggerPair {
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
    PxU8 flags = 0;
};

struct PxConstraintInfo;

class PxSimulationEventCallback {
public:
    virtual ~PxSimulationEventCallback() = default;
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
};

// One contact point as the solver will see it; edits are applied before the solve.
struct PxModifiableContact {
    PxVec3 contact;
    float separation = 0.0f;
    PxVec3 normal;
    float maxImpulse = 3.4e38f;
    float restitution = 0.0f;
    float dynamicFriction = 0.0f;
    float staticFriction = 0.0f;
    bool ignored = false;
};

class PxContactSet {
public:
    PxU32 size() const { return count_; }
    const PxVec3& getPoint(PxU32 i) const { return contacts_[i].contact; }
    void setPoint(PxU32 i, const PxVec3& p) { contacts_[i].contact = p; }
    const PxVec3& getNormal(PxU32 i) const { return contacts_[i].normal; }
    void setNormal(PxU32 i, const PxVec3& n) { contacts_[i].normal = n; }
    float getSeparation(PxU32 i) const { return contacts_[i].separation; }
    void setSeparation(PxU32 i, float s) { contacts_[i].separation = s; }
    // A maximum impulse of 0 removes the point from the solve, as ignore does.
    float getMaxImpulse(PxU32 i) const { return contacts_[i].maxImpulse; }
    void setMaxImpulse(PxU32 i, float s) { contacts_[i].maxImpulse = s; }
    float getRestitution(PxU32 i) const { return contacts_[i].restitution; }
    void setRestitution(PxU32 i, float r) { contacts_[i].restitution = r; }
    float getDynamicFriction(PxU32 i) const { return contacts_[i].dynamicFriction; }
    void setDynamicFriction(PxU32 i, float f) { contacts_[i].dynamicFriction = f; }
    float getStaticFriction(PxU32 i) const { return contacts_[i].staticFriction; }
    void setStaticFriction(PxU32 i, float f) { contacts_[i].staticFriction = f; }
    void ignore(PxU32 i) { contacts_[i].ignored = true; }

    PxModifiableContact* contacts_ = nullptr;
    PxU32 count_ = 0;
};

struct PxContactModifyPair {
    const PxRigidActor* actor[2] = {nullptr, nullptr};
    const PxShape* shape[2] = {nullptr, nullptr};
    PxTransform transform[2];
    PxContactSet contacts;
};

class PxContactModifyCallback {
public:
    virtual ~PxContactModifyCallback() = default;
    virtual void onContactModify(PxContactModifyPair* const pairs, PxU32 count) = 0;
};
class PxCCDContactModifyCallback {
public:
    virtual ~PxCCDContactModifyCallback() = default;
    virtual void onCCDContactModify(PxContactModifyPair* const pairs, PxU32 count) = 0;
};

class PxCpuDispatcher {
public:
    virtual ~PxCpuDispatcher() = default;
    virtual PxU32 getWorkerCount() const = 0;
};
class PxDefaultCpuDispatcher : public PxCpuDispatcher {
public:
    explicit PxDefaultCpuDispatcher(PxU32 workers) : workers_(workers) {}
    PxU32 getWorkerCount() const override { return workers_; }
    void release() { delete this; }

private:
    PxU32 workers_;
};
// The step runs on the thread that calls simulate; the worker count is recorded.
PxDefaultCpuDispatcher* PxDefaultCpuDispatcherCreate(PxU32 numThreads, PxU32* affinityMasks = nullptr);

struct PxSceneFlag {
    enum Enum {
        eENABLE_ACTIVETRANSFORMS = 1,
        eENABLE_CCD = 4,
        eDISABLE_CCD_RESWEEP = 8,
        eENABLE_KINEMATIC_STATIC_PAIRS = 32,
        eENABLE_KINEMATIC_PAIRS = 64
    };
};
typedef PxU32 PxSceneFlags;

class PxSimulationFilterCallback;
class PxBatchQuery;
class PxBatchQueryDesc;

class PxSceneDesc {
public:
    explicit PxSceneDesc(const PxTolerancesScale& scale) : tolerancesScale(scale) {}
    bool isValid() const { return filterShader != nullptr && cpuDispatcher != nullptr && tolerancesScale.isValid(); }

    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxContactModifyCallback* contactModifyCallback = nullptr;
    PxCCDContactModifyCallback* ccdContactModifyCallback = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxSimulationFilterShader filterShader = nullptr;
    PxSimulationFilterCallback* filterCallback = nullptr;
    PxSceneFlags flags = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxTolerancesScale tolerancesScale;
};

struct PxDominanceGroupPair {
    PxDominanceGroupPair(PxU8 a, PxU8 b) : dominance0(a), dominance1(b) {}
    PxU8 dominance0;
    PxU8 dominance1;
};

struct PxVisualizationParameter {
    enum Enum {
        eSCALE = 0,
        eWORLD_AXES = 1,
        eBODY_AXES = 2,
        eCOLLISION_SHAPES = 13,
        ePARTICLE_SYSTEM_POSITION = 23,
        // 1 limits the visualisation to the scene's culling box.
        eCULLING_BOX = 30,
        eNUM_VALUES = 64
    };
};

// An axis-aligned box; empty while minimum exceeds maximum.
struct PxBounds3 {
    PxVec3 minimum;
    PxVec3 maximum;
    PxBounds3() : minimum(1e30f), maximum(-1e30f) {}
    PxBounds3(const PxVec3& lo, const PxVec3& hi) : minimum(lo), maximum(hi) {}
    bool isEmpty() const { return minimum.x > maximum.x || minimum.y > maximum.y || minimum.z > maximum.z; }
};

// One visualisation line; colours are 0xAARRGGBB words.
struct PxDebugLine {
    PxDebugLine() = default;
    PxDebugLine(const PxVec3& p0, const PxVec3& p1, PxU32 c) : pos0(p0), color0(c), pos1(p1), color1(c) {}
    PxVec3 pos0;
    PxU32 color0 = 0;
    PxVec3 pos1;
    PxU32 color1 = 0;
};

// The lines a scene's visualisation produced. The stand-in computes no
// visualisation of its own; tests and tools fill the buffer with addLine.
class PxRenderBuffer {
public:
    PxU32 getNbLines() const { return static_cast<PxU32>(lines_.size()); }
    const PxDebugLine* getLines() const { return lines_.empty() ? nullptr : lines_.data(); }
    void clear() { lines_.clear(); }

    // Stand-in internals.
    void addLine(const PxDebugLine& line) { lines_.push_back(line); }
    void reserveLines(size_t count) { lines_.reserve(count); }

private:
    std::vector<PxDebugLine> lines_;
};

struct PxHitFlag {
    enum Enum {
        ePOSITION = 1,
        eDISTANCE = 2,
        eNORMAL = 4,
        eUV = 8,
        eASSUME_NO_INITIAL_OVERLAP = 16,
        eMESH_MULTIPLE = 32,
        eMESH_ANY = 64,
        eMESH_BOTH_SIDES = 128,
        eDEFAULT = 7
    };
};
typedef PxU16 PxHitFlags;

struct PxQueryFlag {
    enum Enum { eSTATIC = 1, eDYNAMIC = 2, ePREFILTER = 4, ePOSTFILTER = 8, eANY_HIT = 16, eNO_BLOCK = 32 };
};
typedef PxU16 PxQueryFlags;

// A shape is tested when all query words are 0, or when any word shares a
// bit with the shape's query filter data.
struct PxQueryFilterData {
    PxQueryFilterData() = default;
    explicit PxQueryFilterData(PxQueryFlags f) : flags(f) {}
    PxQueryFilterData(const PxFilterData& d, PxQueryFlags f) : data(d), flags(f) {}
    PxFilterData data;
    PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
};
class PxQueryFilterCallback;
struct PxQueryCache;

struct PxRaycastHit {
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu;
    PxHitFlags flags = 0;
    PxVec3 position;
    PxVec3 normal;
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f;
};

struct PxRaycastCallback {
    PxRaycastHit block;
    bool hasBlock = false;
    PxRaycastHit* touches = nullptr;
    PxU32 maxNbTouches = 0;
    PxU32 nbTouches = 0;
    PxRaycastCallback(PxRaycastHit* t = nullptr, PxU32 n = 0) : touches(t), maxNbTouches(n) {}
    virtual ~PxRaycastCallback() = default;
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }
};
struct PxRaycastBuffer : PxRaycastCallback {
    PxRaycastBuffer(PxRaycastHit* t = nullptr, PxU32 n = 0) : PxRaycastCallback(t, n) {}
    PxU32 getNbAnyHits() const { return nbTouches + (hasBlock ? 1u : 0u); }
};

struct PxOverlapHit {
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu;
};

// Touches go into the caller's array; without one (maxNbTouches 0) the first overlap found is the block.
struct PxOverlapCallback {
    PxOverlapHit block;
    bool hasBlock = false;
    PxOverlapHit* touches = nullptr;
    PxU32 maxNbTouches = 0;
    PxU32 nbTouches = 0;
    PxOverlapCallback(PxOverlapHit* t = nullptr, PxU32 n = 0) : touches(t), maxNbTouches(n) {}
    virtual ~PxOverlapCallback() = default;
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }
};
struct PxOverlapBuffer : PxOverlapCallback {
    PxOverlapBuffer(PxOverlapHit* t = nullptr, PxU32 n = 0) : PxOverlapCallback(t, n) {}
    PxU32 getNbTouches() const { return nbTouches; }
    const PxOverlapHit* getTouches() const { return touches; }
    const PxOverlapHit& getTouch(PxU32 i) const { return touches[i]; }
    PxU32 getNbAnyHits() const { return nbTouches + (hasBlock ? 1u : 0u); }
    const PxOverlapHit& getAnyHit(PxU32 i) const { return i < nbTouches ? touches[i] : block; }
};

// The scene's counts after its last step: bodies, the awake ones, and the
// touching shape pairs by their two geometry types (the lower type first).
// Only pairs that ask for touch reports keep a touch state in the stand-in:
// quiet pairs, solved by Bullet alone, are not counted.
struct PxSimulationStatistics {
    PxU32 nbStaticBodies = 0;
    PxU32 nbDynamicBodies = 0;
    PxU32 nbActiveDynamicBodies = 0;
    PxU32 nbDiscreteContactPairs[PxGeometryType::eGEOMETRY_COUNT][PxGeometryType::eGEOMETRY_COUNT] = {};
};

class PxScene {
public:
    ~PxScene();
    void release();
    PxPhysics& getPhysics() { return *physics_; }

    // Between steps only.
    void addActor(PxActor& actor);
    void removeActor(PxActor& actor, bool wakeOnLostTouch = true);
    PxU32 getNbActors(PxActorTypeSelectionFlags types) const;
    // Between steps only. Trigger pairs and pairs the filter suppressed are not contacts.
    void getSimulationStatistics(PxSimulationStatistics& stats) const;
    PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 size, PxU32 start = 0) const;

    void setGravity(const PxVec3& g);
    PxVec3 getGravity() const;
    void setFlag(PxSceneFlag::Enum flag, bool value);
    PxSceneFlags getFlags() const { return flags_; }
    bool setVisualizationParameter(PxVisualizationParameter::Enum p, float value);
    float getVisualizationParameter(PxVisualizationParameter::Enum p) const;
    void setVisualizationCullingBox(const PxBounds3& box) { culling_box_ = box; }
    const PxBounds3& getVisualizationCullingBox() const { return culling_box_; }
    const PxRenderBuffer& getRenderBuffer() { return render_buffer_; }
    void setDominanceGroupPair(PxDominanceGroup group1, PxDominanceGroup group2, const PxDominanceGroupPair& pair);
    PxDominanceGroupPair getDominanceGroupPair(PxDominanceGroup group1, PxDominanceGroup group2) const;
    PxSimulationEventCallback* getSimulationEventCallback() const { return event_callback_; }
    PxCpuDispatcher* getCpuDispatcher() const { return dispatcher_; }
    // The filter shader's answer for a pair is kept until the pair ends; call
    // this when what the shader reads for the actor's pairs has changed.
    void resetFiltering(PxActor& actor);

    // Refused (with an error reported) while a step is outstanding or for a negative time.
    void simulate(float elapsedTime, void* completionTask = nullptr, void* scratchMemBlock = nullptr,
                  PxU32 scratchMemBlockSize = 0, bool controlSimulation = true);
    // False when no step is outstanding; otherwise delivers the step's reports and returns true.
    bool fetchResults(bool block = false, PxU32* errorState = nullptr);
    bool checkResults(bool block = false) const;
    PxU32 getTimestamp() const { return timestamp_; }

    // The direction must have unit length. Hits on a shape's back side or from inside are not reported.
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxRaycastCallback& hitCall,
                 PxHitFlags hitFlags = PxHitFlag::eDEFAULT, const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filterCall = nullptr, const PxQueryCache* cache = nullptr) const;

    // Every scene-query shape that a sphere touches or holds (PxSphereGeometry only: other geometries are refused
    // with an error). Shapes are chosen as for raycast; eANY_HIT stops at the first. Exact for spheres, capsules,
    // boxes and convex meshes; triangle meshes and height fields count as surfaces, plus the space beneath a field.
    // True when any hit was found and all fitted: more touches than the buffer holds keep the first maxNbTouches,
    // report a warning and answer false. Callable from any thread, like raycast.
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                 const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filterCall = nullptr) const;

    // Null, with an error reported, for an invalid descriptor (see PxBatchQuery.h).
    PxBatchQuery* createBatchQuery(const PxBatchQueryDesc& desc);

    // Stand-in internals.
    PxScene(PxPhysics& physics, const PxSceneDesc& desc);
    void bodyMoved(PxRigidActor& actor);
    void shapesChanged(PxRigidActor& actor);
    static bool isKinematicActor(const PxRigidActor& actor);
    standin::SceneData* data_ = nullptr;
    PxPhysics* physics_;
    PxSimulationEventCallback* event_callback_;
    PxContactModifyCallback* modify_callback_;
    PxCCDContactModifyCallback* ccd_modify_callback_;
    PxSimulationFilterShader shader_;
    const void* shader_data_;
    PxU32 shader_data_size_;
    PxCpuDispatcher* dispatcher_;
    PxSceneFlags flags_;
    PxU32 timestamp_ = 0;
    float visualization_[PxVisualizationParameter::eNUM_VALUES] = {};
    PxBounds3 culling_box_;
    // Filled by tests through editRenderBuffer.
    PxRenderBuffer render_buffer_;
    PxRenderBuffer& editRenderBuffer() { return render_buffer_; }
    PxU8 dominance_[32][32][2];
};

class PxVisualDebuggerExt {
public:
    // No visual debugger exists here: always null.
    static void* createConnection(PxVisualDebuggerConnectionManager* manager, const char* host, int port,
                                  unsigned timeoutMs, PxU32 flags);
};

}  // namespace physx
