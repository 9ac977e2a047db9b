// The base of every engine object with bodies in the physics scene, and the
// wrapper that ties one physics actor to its model. A physics actor's
// userData names its wrapper and the wrapper names the model, so a shape
// leads to the object that owns it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Physic/PhysicContact.h"
#include "PxPhysicsAPI.h"

enum PhysicModelType : unsigned {
    PHYT_Unknown = 0,
    PHYT_Terrain = 1,
    PHYT_Static = 2,
    PHYT_Dynamic = 3,
    PHYT_Vehicle = 4,
    PHYT_Ragdoll = 5,
    PHYT_Bullet = 6,
    PHYT_Camera = 7,
    PHYT_Custom = 8,
    PHYT_Trigger = 9,
    PHYT_Breakable = 10,
    PHYT_NUM_ENTRIES = 11,
};

// The enumerator's name; "PHYT_Unknown" for 11 and above.
const char* PhysicModelTypeToString(unsigned type);

class PhysicModel;
class Shooter;

class PhysicActor {
public:
    // Enters the installed physic-actor table, when there is one and it takes entries.
    PhysicActor(PhysicModel* model, unsigned group, physx::PxActor* actor);
    // Clears the actor's userData and the wrapper's network entry.
    virtual ~PhysicActor();
    PhysicActor(const PhysicActor&) = delete;
    PhysicActor& operator=(const PhysicActor&) = delete;

    PhysicModel* getModel() const { return model_; }
    physx::PxActor* getActor() const { return actor_; }
    unsigned getGroup() const { return group_; }
    int32_t getNetworkIndex() const { return network_index_; }
    int32_t getNetworkGeneration() const { return network_generation_; }
    PhysicModelType getModelType() const;
    // For an actor that went away with its scene: the wrapper no longer touches it.
    void forgetActor() { actor_ = nullptr; }
    // The entry of the rolling sound this actor plays against an asset, once it has one.
    int32_t getSubSoundID() const { return sub_sound_id_; }
    bool isSubSoundRegistered() const { return sub_sound_registered_; }
    void setSubSound(int32_t id) {
        sub_sound_id_ = id;
        sub_sound_registered_ = true;
    }
    // A bullet that struck the actor, handed on by its model: the shooter of the last one is kept, and the
    // bullet goes to the callback its owner set, which decides what the hit means.
    using HitCallback = std::function<void(PhysicActor& actor, Bullet* bullet)>;
    void setHitCallback(HitCallback callback) { hit_callback_ = std::move(callback); }
    void setHitShooter(Shooter* shooter) { hit_shooter_ = shooter; }
    Shooter* getHitShooter() const { return hit_shooter_; }
    // False when no callback takes the bullet.
    bool onBulletHit(Bullet* bullet);

private:
    PhysicModel* model_;
    physx::PxActor* actor_;
    uint32_t group_;
    int32_t sub_sound_id_ = -1;
    bool sub_sound_registered_ = false;
    int32_t network_index_ = -1;
    int32_t network_generation_ = 0;
    Shooter* hit_shooter_ = nullptr;
    HitCallback hit_callback_;
};

physx::PxRigidActor* getActorFromShape(physx::PxShape* shape);
// The wrapper behind a shape; null for a null shape or an actor without one.
PhysicActor* getPhysicActorFromShape(physx::PxShape* shape);
void setActorShapesActorGroup(physx::PxRigidActor* actor, unsigned actorGroup);
void setActorShapesCollisionGroup(physx::PxRigidActor* actor, unsigned collisionGroup);

class PhysicModel : public Referenced {
    friend class PhysicEngine;

public:
    enum ContactReportMode { CONTACT_REPORT_DEFAULT = 0, CONTACT_REPORT_NONE = 1, CONTACT_REPORT_POINTS = 2 };
    enum TriggerReportMode { TRIGGER_REPORT_DEFAULT = 0, TRIGGER_REPORT_NONE = 1 };
    enum ContactModifyMode { CONTACT_MODIFY_ON = 0, CONTACT_MODIFY_OFF = 1 };

    // The name is copied. The physics engine must exist.
    PhysicModel(PhysicModelType type, const char* name);
    ~PhysicModel() override;

    virtual void Init() {}
    virtual void Destroy() {}
    virtual void OnContact(PhysicContact&) {}
    virtual void OnTrigger(PhysicTrigger&) {}
    virtual void OnTriggered(PhysicTrigger&) {}
    // May run on the step's threads while the step runs.
    virtual bool OnModifyContact(PhysicContactModify&) { return true; }

    PhysicModelType getType() const { return type_; }
    const char* getName() const { return name_.c_str(); }
    void setName(const char* name) { name_ = name ? name : ""; }
    const std::vector<PhysicActor*>& getActors() const { return actors_; }
    const ContactReportMode& getContactReportMode() const { return contact_report_mode_; }
    void setContactReportMode(const ContactReportMode& mode) { contact_report_mode_ = mode; }
    const TriggerReportMode& getTriggerReportMode() const { return trigger_report_mode_; }
    void setTriggerReportMode(const TriggerReportMode& mode) { trigger_report_mode_ = mode; }
    const ContactModifyMode& getContactModifyMode() const { return contact_modify_mode_; }
    void setContactModifyMode(const ContactModifyMode& mode) { contact_modify_mode_ = mode; }

    // Wraps an actor the caller made and placed in the scene; the name is not used.
    void AddActor(physx::PxActor* actor, unsigned actorGroup, const char* name);

protected:
    void ReleaseActor(physx::PxActor* actor, bool releasePhysX);
    void Cleanup() {}
    void Contact(PhysicContact& contact);
    void Trigger(PhysicTrigger& trigger) { OnTrigger(trigger); }
    void Triggered(PhysicTrigger& trigger) { OnTriggered(trigger); }

    // Null (nothing added) when there is no physics object or scene, or when the body is refused.
    physx::PxRigidDynamic* createBox(const physx::PxVec3& position, const physx::PxVec3& halfExtents,
                                     unsigned actorGroup, float density, const physx::PxMaterial* material);
    physx::PxRigidDynamic* createSphere(const physx::PxVec3& position, float radius, unsigned actorGroup, float density,
                                        float mass, const physx::PxMaterial* material);
    physx::PxRigidDynamic* createCapsule(const physx::PxVec3& position, float radius, float halfHeight,
                                         unsigned actorGroup, float density, const physx::PxMaterial* material);
    physx::PxRigidDynamic* createConvex(const physx::PxVec3& position, unsigned pointCount, const physx::PxVec3* points,
                                        unsigned actorGroup, float density, const physx::PxMaterial* material);
    void setupDefaultRigidDynamic(physx::PxRigidDynamic& actor, bool kinematic);

    std::vector<PhysicActor*> actors_;

private:
    physx::PxRigidDynamic* finishBody(physx::PxRigidDynamic* body, unsigned actorGroup);
    physx::PxMaterial* materialOrDefault(const physx::PxMaterial* material) const;
    bool canBuild() const;

    std::string name_;
    PhysicModelType type_;
    ContactReportMode contact_report_mode_ = CONTACT_REPORT_DEFAULT;
    TriggerReportMode trigger_report_mode_ = TRIGGER_REPORT_DEFAULT;
    ContactModifyMode contact_modify_mode_ = CONTACT_MODIFY_OFF;
};
