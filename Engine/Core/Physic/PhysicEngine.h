// The engine's one service over the physics SDK: the physics objects and the
// single scene, the step on the "Physic Thread", the delivery of contacts and
// triggers, the collision, actor and dominance groups with the filter shader,
// the registry of physic models, the material file and closest-hit rays.
//
// Game code changes the scene, models and group tables only between
// FetchResults and the next Simulate, on the main thread.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/ThreadSafePointerQueue.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicContact.h"
#include "Physic/PhysicMaterial.h"
#include "PxPhysicsAPI.h"

class PhysicModel;
class PhysicMaterialManager;
class RaycastManager;
class MyPxSimulationEventCallback;

enum PhysicSceneType { PHYSIC_SCENE_DEFAULT = 0 };

constexpr uint32_t kPhysicGroupCount = 32;                  // ids 0 to 31 fit the tables
constexpr uint32_t kDefaultActorPairFlags = 1025;           // solve and detect contacts
constexpr uint32_t kInvalidActorGroupID = 0xFFFFFFFFu;      // an unknown actor group name
constexpr uint32_t kInvalidCollisionGroupID = 0x10000000u;  // callers' "no collision group"
constexpr float kSubstepSeconds = 1.0f / 240.0f;
constexpr float kMaxSingleStepSeconds = 0.2f;  // longer single steps are cut, for stability

class PhysicEngine {
public:
    PhysicEngine();
    virtual ~PhysicEngine();
    PhysicEngine(const PhysicEngine&) = delete;
    PhysicEngine& operator=(const PhysicEngine&) = delete;

    static PhysicEngine* getInstance() { return instance_; }
    static physx::PxPhysics* getSDK() { return physx_; }
    static physx::PxScene* getScene() { return physx_scene_; }
    static physx::PxCooking* getCooking() { return physx_cooking_; }
    // The visual debugger is asked for only when a developer sets this before the engine is made.
    static void setConnectVisualDebugger(bool connect) { connect_visual_debugger_ = connect; }

    PhysicMaterialManager* getPhysicMaterialManager() const { return material_manager_; }
    RaycastManager* getRaycastManager() const { return raycast_manager_; }
    ref_ptr<PhysicMaterial> getDefaultMaterial() const { return default_material_; }
    bool isHardwarePresent() const { return false; }
    void setEnableGRB(bool) {}
    void setEnableFluids(bool enabled) { fluids_enabled_ = enabled; }
    bool isFluidsEnabled() const { return fluids_enabled_; }
    void setFluidsEnabled(bool enabled) { fluids_enabled_ = enabled; }
    bool areFluidsEnabled() const { return fluids_enabled_; }
    void FrameMove();

    // Scene. Only the first call does anything; false without a physics object.
    bool createScene(const std::string& materialFile, const std::string& collisionFile);
    bool releaseScene();
    bool validateEmptyScene() const;
    void addPxActorToScene(physx::PxActor* actor, PhysicSceneType type);
    void removePxActorFromScene(physx::PxActor* actor, PhysicSceneType type);
    void addOnSceneDeleteCallback(void (*callback)());

    // Models register themselves; the engine does not own them.
    void AddModel(PhysicModel* model);
    void RemoveModel(PhysicModel* model);
    size_t getModelCount() const { return models_.size(); }

    void TogglePhysikVisualisation();
    bool GetPhysikVisualisation() const { return visualisation_; }
    bool isVisualisationOn() const { return visualisation_; }

    // Closest hits on the calling thread; the direction is normalised, a zero one is refused.
    bool rayCastClosestShape(const Point3D& origin, const Point3D& direction, float distance, Point3D& hitPosition,
                             Point3D* hitNormal = nullptr, const uint32_t* filter = nullptr) const;
    bool rayCastClosestShape(const Point3D& origin, const Point3D& direction, float distance, physx::PxRaycastHit& hit,
                             const uint32_t* filter = nullptr) const;

    bool loadMaterialFile(const std::string& fileName, bool binary);
    bool reloadMaterialFile();
    void printMaterials() const {}

    // Step.
    void Simulate(float milliseconds, int substeps);
    bool FetchResults();
    void pauseSimulation(bool pause);
    bool isPaused() const { return paused_; }
    static bool isSimulating() { return is_simulating_; }
    bool getTimeStepMethod() const { return time_step_method_; }
    void setTimeStepMethod(bool substeps) { time_step_method_ = substeps; }
    void setThreadedSimulation(bool substeps) { time_step_method_ = substeps; }
    bool isThreadedSimulation() const { return time_step_method_; }
    float getLastCalculationTime() const { return last_calculation_time_; }
    void addOnSubstepListener(PhysicOnSubstepInterface* listener);
    void removeOnSubstepListener(PhysicOnSubstepInterface* listener);
    // What the frame loop asked for, accepted or not, for statistics.
    uint32_t getRequestedSteps() const { return requested_steps_; }
    // On a single core a step runs on the caller, in Simulate (the default);
    // false keeps it on the physic thread there too.
    void setStepOnCallerOnOneCore(bool value) { step_on_caller_on_one_core_ = value; }
    float getLastStepMilliseconds() const { return last_step_ms_; }
    int getLastSubSteps() const { return last_sub_steps_; }

    // Contacts and triggers (called by the callbacks).
    void OnContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count);
    void OnTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count);
    void OnContactModify(physx::PxContactModifyPair* const pairs, physx::PxU32 count);
    void addGlobalCollisionListener(CollisionListener* listener);
    void removeGlobalCollisionListener(CollisionListener* listener);

    // Collision groups.
    bool createCollisionGroup(const std::string& name);
    uint32_t getCollisionGroupID(const std::string& name) const;
    std::string getCollisionGroupName(uint32_t id) const;
    void enableCollision(const std::string& a, const std::string& b);
    void enableCollision(uint32_t a, uint32_t b);
    void disableCollision(const std::string& a, const std::string& b);
    void disableCollision(uint32_t a, uint32_t b);
    bool getCollisionGroupPairEnabled(const std::string& a, const std::string& b) const;
    bool getCollisionGroupPairEnabled(uint32_t a, uint32_t b) const;
    static bool getCollisionEnabled(uint32_t a, uint32_t b);
    void addCollisionGroupToMask(uint32_t& mask, const std::string& name) const;
    void addCollisionGroupToMask(uint32_t& mask, uint32_t id) const;
    void removeCollisionGroupFromMask(uint32_t& mask, const std::string& name) const;
    void removeCollisionGroupFromMask(uint32_t& mask, uint32_t id) const;
    const std::map<std::string, uint32_t>& getCollisionGroups() const { return collision_groups_; }
    static uint32_t getInvalidCollisionGroupID() { return kInvalidCollisionGroupID; }
    void applyCollisionMask() {}
    void printCollisionGroups() const {}
    std::string getCollisionGroupDebugString() const;

    // Actor groups.
    bool createActorGroup(const std::string& name);
    uint32_t getActorGroupID(const std::string& name) const;
    std::string getActorGroupName(uint32_t id) const;
    void setActorGroupPairFlags(uint32_t a, uint32_t b, uint32_t flags);
    void setActorGroupPairFlags(const std::string& a, const std::string& b, uint32_t flags);
    void addActorGroupPairFlags(uint32_t a, uint32_t b, uint32_t flags);
    void addActorGroupPairFlags(const std::string& a, const std::string& b, uint32_t flags);
    void removeActorGroupPairFlags(uint32_t a, uint32_t b, uint32_t flags);
    void removeActorGroupPairFlags(const std::string& a, const std::string& b, uint32_t flags);
    static uint32_t getActorGroupPairFlag(uint32_t a, uint32_t b);
    static uint32_t getActorGroupPairFlagCombined(uint32_t a, uint32_t b);
    void clearActorGroups() { actor_groups_.clear(); }
    const std::map<std::string, uint32_t>& getActorGroups() const { return actor_groups_; }
    void printActorGroups() const {}

    // Dominance groups.
    bool addNextDominanceGroupLevel(const std::string& name);
    uint32_t getDominanceGroupID(const std::string& name) const;
    std::string getDominanceGroupName(uint32_t id) const;
    void clearDominanceGroups() { dominance_groups_.clear(); }

    bool loadPhysicCollisionParameters(const std::string& path);
    static physx::PxFilterFlags filterShader(physx::PxFilterObjectAttributes attributes0,
                                             physx::PxFilterData filterData0,
                                             physx::PxFilterObjectAttributes attributes1,
                                             physx::PxFilterData filterData1, physx::PxPairFlags& pairFlags,
                                             const void* constantBlock, physx::PxU32 constantBlockSize);

    static bool is_simulating_;

private:
    struct QueuedContact {
        physx::PxContactPair pair;
        uint8_t* stream = nullptr;
    };
    struct QueuedTrigger {
        physx::PxShape* trigger_shape;
        physx::PxShape* other_shape;
        uint32_t status;
    };

    void createSDKObject();
    void simulateThreaded();
    // The caller may run on a single core only, and steps then run on it.
    bool stepsOnCaller();
    // The physic thread's pass: every step asked while it lasts.
    void simulateOnWorker();
    void processContacts();
    void processTriggers();
    std::vector<PhysicOnSubstepInterface*> copyListenersLocked();
    static void resetTables();
    bool refuseWithoutScene(const char* what) const;

    static PhysicEngine* instance_;
    static physx::PxPhysics* physx_;
    static physx::PxScene* physx_scene_;
    static physx::PxCooking* physx_cooking_;
    static physx::PxFoundation* foundation_;
    static physx::PxDefaultCpuDispatcher* cpu_dispatcher_;
    static bool connect_visual_debugger_;
    static bool collision_group_matrix_[kPhysicGroupCount][kPhysicGroupCount];
    static uint32_t actor_pair_flags_[kPhysicGroupCount][kPhysicGroupCount];

    std::map<std::string, uint32_t> actor_groups_;
    std::map<std::string, uint32_t> collision_groups_;
    std::map<std::string, uint32_t> dominance_groups_;
    std::set<void (*)()> scene_delete_callbacks_;
    std::vector<QueuedContact> contacts_;
    std::list<std::pair<PhysicModel*, std::string>> models_;
    std::vector<QueuedTrigger> triggers_;
    std::vector<CollisionListener*> global_collision_listeners_;
    ThreadSafePointerQueue<PhysicOnSubstepInterface*> substep_listeners_;
    bool visualisation_ = false;
    bool paused_ = false;
    bool time_step_method_ = false;
    bool fluids_enabled_ = true;
    float step_time_ = 0.0f;
    float substep_time_ = 0.0f;
    int32_t substep_count_ = 1;
    std::set<physx::PxVisualizationParameter::Enum> visualisation_parameters_;
    MyPxSimulationEventCallback* simulation_event_callback_ = nullptr;
    physx::PxContactModifyCallback* contact_modify_callback_ = nullptr;
    physx::PxCCDContactModifyCallback* ccd_contact_modify_callback_ = nullptr;
    double step_start_time_ = 0.0;
    double step_end_time_ = 0.0;
    float last_calculation_time_ = 0.0f;
    ref_ptr<PhysicMaterial> default_material_;
    PhysicMaterialManager* material_manager_ = nullptr;
    RaycastManager* raycast_manager_ = nullptr;
    std::string material_file_;
    bool material_file_binary_ = false;
    std::vector<physx::PxContactPairPoint> points_buffer_;
    uint32_t requested_steps_ = 0;
    // Whether the outstanding step ran on the caller, in Simulate.
    bool stepped_here_ = false;
    bool step_on_caller_on_one_core_ = true;
    // The cores the caller may run on, as last asked (at requested step
    // cores_asked_at_, 0 before the first look).
    static constexpr uint32_t kStepsBetweenCoreLooks = 32;
    int cores_ = 0;
    uint32_t cores_asked_at_ = 0;
    float last_step_ms_ = 0.0f;
    int last_sub_steps_ = 0;
    mutable bool refusal_logged_ = false;
};
