// One breakable part of a vehicle's body shell: a door, a bumper, a lamp or a
// wheel. A piece draws one of three representations (attached, damaged,
// detached), carries lights on meshes of its attached representation, plays
// event sounds, and has a body of its own, optionally jointed to the shell's
// base body. While attached or damaged the body is kinematic and follows the
// vehicle; on detaching it turns dynamic and flies off with the vehicle's
// velocity. The piece listens to its own collision mesh: every contact goes
// on to the compound's listener, and hard contacts of a detached piece queue
// contact sounds that the compound plays.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicContact.h"

class CollisionMeshInstance;
class Light;
class M3DInstance;
class M3DInstanceEffectContainer;
class M3DMesh;
class ManagedTexture2;
class ParticleEffectInstance;

struct DestructiblePieceLightDesc {
    std::string type;
    // Absent colour, range and angle keys give a dim white point of 1 m and a 30 to 45 degree cone.
    float color_r = 1.0f;
    float color_g = 1.0f;
    float color_b = 1.0f;
    float range = 1.0f;
    float inner_angle = 30.0f;
    float outer_angle = 45.0f;
    float cone_intensity = 1.0f;
    std::string mesh_id;
    bool use_cone = true;
};

struct DestructiblePieceParticleDesc {
    std::string particle_file_path;
    std::string mesh_id;
};

// Limits are in half-turns: a value v is v times pi radians. Absent numbers
// leave a joint that never breaks, swings a quarter turn either way and has no drive.
struct DestructiblePieceJointDesc {
    std::string hook;
    std::string joint;
    float breakforce = 0.0f;
    float lowerlimit = -0.5f;
    float upperlimit = 0.5f;
    float spring = 0.0f;
    float damping = 0.0f;
};

struct DestructiblePieceDesc {
    std::string attached_render_rep;
    std::string damaged_render_rep;
    std::string detached_render_rep;
    std::string col_filename;
    std::string dynmaterial;
    std::string colgroup;
    std::string name;
    // Absent from the settings: 1.
    float scale = 1.0f;
    int32_t mass = 1;
    Point3D position;
    std::string attached_particles;
    std::string damaged_particles;
    std::string detached_particles;
    std::vector<DestructiblePieceLightDesc> lights;
    std::vector<DestructiblePieceParticleDesc> mesh_particles;
    std::vector<DestructiblePieceJointDesc> joints;
    std::string fmod_event_group;
    std::string fmod_event_name_damaged;
    std::string fmod_event_name_detached;
    std::string fmod_event_name_contact;
    std::string fmod_event_group_contact;
    std::string fmod_custom_prop_category;
    float damage_per_asset = 0.0f;
    float initial_health = 0.0f;
    bool destruction_allowed_ = true;
    bool instant_kill_allowed = false;
    bool detaching_allowed = true;
    int32_t wheel_id = -1;
    float damaged_state_threshold_ = 0.6f;
    float detached_state_threshold_ = 0.1f;
};

class DestructibleCompoundCollisionListener {
public:
    virtual void notifyDestructibleCollide(PhysicContact& contact) = 0;

protected:
    ~DestructibleCompoundCollisionListener() = default;
};

class DestructiblePiece : public CollisionListener {
public:
    enum DestructibleState : int32_t {
        DESTRUCTIBLE_ATTACHED = 0,
        DESTRUCTIBLE_DAMAGED = 1,
        DESTRUCTIBLE_DETACHED = 2,
    };
    enum SoundKind : int32_t { SOUND_DAMAGED = 1, SOUND_DETACHED = 2, SOUND_CONTACT = 3 };

    struct ContactSoundRequest {
        Point3D position;
        float intensity = 0.0f;
        bool skip_if_playing = false;
    };

    // What the piece made of the physics, for the owner's checks and logs.
    struct JointRecord {
        physx::PxJoint* joint = nullptr;
        std::string type;
    };

    explicit DestructiblePiece(const DestructiblePieceDesc& desc);
    ~DestructiblePiece() override;
    DestructiblePiece(const DestructiblePiece&) = delete;
    DestructiblePiece& operator=(const DestructiblePiece&) = delete;

    void notifyCollide(PhysicContact& contact) override;
    void notifyTrigger(PhysicTrigger&) override {}

    void loadAudio(const DestructiblePieceDesc& desc);
    void setCollisionMesh(ref_ptr<CollisionMeshInstance> instance);
    // The effects of the three states, each at the body's pose (the identity without a body); files that do
    // not load, or lie outside the media folder, are skipped with a log line.
    void createParticleEffects(const DestructiblePieceDesc& desc);
    // Creates the joints to the base body; joints made before are released first.
    void createJoints(const DestructiblePieceDesc& desc);
    void setBaseActor(physx::PxRigidDynamic* base) { base_actor_ = base; }
    void setCollisionListener(DestructibleCompoundCollisionListener* listener) { collision_listener_ = listener; }
    void setPositionOffset(const Point3D& offset) { position_offset_ = offset; }
    void setState(DestructibleState state) { state_ = state; }
    void setDamageDirection(const Point3D& direction) { damage_direction_ = direction; }

    void update(const matrix_t& pose, Point3D velocity);
    bool updateDamageStatus();
    void triggerSound(int kind, const Point3D& position, bool skipIfPlaying);
    void queueContactSound(int kind, const Point3D& position, bool skipIfPlaying);

    const Point3D& getPosition();
    const Point3D& getBoundsMax();

    float getHealth() const { return health_; }
    void setHealth(float health) { health_ = health; }
    DestructibleState getState() const { return state_; }
    bool isWheel() const { return desc_.wheel_id >= 0; }
    int32_t getWheelID() const { return desc_.wheel_id; }
    const std::string& getName() const { return name_; }
    bool hasJoint() const { return has_joint_; }
    const std::vector<JointRecord>& getJoints() const { return joints_; }
    physx::PxRigidDynamic* getActor() const { return actor_; }
    const ref_ptr<CollisionMeshInstance>& getCollisionMesh() const { return collision_mesh_; }
    ref_ptr<M3DInstance> getAttachedInstance() const;
    ref_ptr<M3DInstance> getDamagedInstance() const;
    ref_ptr<M3DInstance> getDetachedInstance() const;
    const ref_ptr<M3DInstanceEffectContainer>& getRenderContainer() const { return render_container_; }
    const DestructiblePieceDesc& getDesc() const { return desc_; }
    const Point3D& getDamageDirection() const { return damage_direction_; }
    float getContactIntensity() const { return contact_intensity_; }
    std::map<int32_t, sound::FMOD_EventDefinition>& getSounds() { return sounds_; }
    std::map<std::string, ContactSoundRequest>& getContactSoundRequests() { return contact_sound_requests_; }
    // The contact sound's group path, "/" and event name; empty without a contact sound.
    std::string getContactKey() const;
    const std::multimap<int32_t, ref_ptr<Light>>& getLights() const { return lights_; }
    // The effect of a state; empty when its file was not named or did not load.
    const ref_ptr<ParticleEffectInstance>& getStateEffect(DestructibleState state) const;
    const std::vector<std::pair<int32_t, ref_ptr<ParticleEffectInstance>>>& getMeshParticles() const {
        return mesh_particles_;
    }

    // Dresses a piece cut from the car's body as the body is dressed: when one of its meshes wears the body
    // mesh's material and brings no picture of its own, the body's pictures (livery, specular, mask and normal
    // maps) are laid over all its draws, and the piece holds them. True once settled, dressed or not (a wheel or a
    // lamp keeps its own look); false while its meshes have not loaded, so the owner asks again.
    bool takeBodyPictures(const M3DMesh& body);
    // The body's pictures the piece holds; none when it keeps its own look or has not been dressed yet.
    const std::vector<ref_ptr<ManagedTexture2>>& getBodyPictures() const { return body_pictures_; }

    // The mesh file of a state as the loader reads it: unprefixed paths under
    // "media:/"; empty (logged) for a path that is not under the media folder.
    static std::string renderRepPath(const std::string& path);

private:
    ref_ptr<M3DInstance> loadRenderRep(float scale, const std::string& path);
    void createLights(const DestructiblePieceDesc& desc);
    void createMeshParticles(const DestructiblePieceDesc& desc);
    // A new effect of the file at the pose; empty (logged) when it cannot be loaded.
    ref_ptr<ParticleEffectInstance> loadEffect(const std::string& path, const matrix_t& pose) const;
    void updateEffects(float dt, bool detachedMoving);
    void updateMeshParticles(float dt);
    void updateLights();
    void updateSoundPositions(const Point3D& translation);
    void releaseJoints();
    bool meshPose(int mesh, matrix_t& pose) const;

    bool has_joint_ = false;
    Point3D position_offset_;
    ref_ptr<M3DInstanceEffectContainer> render_container_;
    DestructibleState state_ = DESTRUCTIBLE_ATTACHED;
    DestructibleState previous_state_ = DESTRUCTIBLE_ATTACHED;
    std::map<int32_t, sound::FMOD_EventDefinition> sounds_;
    bool damaged_sound_played_ = false;
    bool detached_sound_played_ = false;
    physx::PxRigidDynamic* base_actor_ = nullptr;
    physx::PxRigidDynamic* actor_ = nullptr;
    DestructiblePieceDesc desc_;
    std::string name_;
    float health_ = 0.0f;
    ref_ptr<M3DInstance> attached_instance_;
    ref_ptr<M3DInstance> damaged_instance_;
    ref_ptr<M3DInstance> detached_instance_;
    ref_ptr<ParticleEffectInstance> attached_effect_;
    ref_ptr<ParticleEffectInstance> damaged_effect_;
    ref_ptr<ParticleEffectInstance> detached_effect_;
    std::multimap<int32_t, ref_ptr<Light>> lights_;
    std::vector<std::pair<int32_t, ref_ptr<ParticleEffectInstance>>> mesh_particles_;
    ref_ptr<CollisionMeshInstance> collision_mesh_;
    DestructibleCompoundCollisionListener* collision_listener_ = nullptr;
    Point3D cached_position_;
    Point3D bounds_max_;
    Point3D damage_direction_{0.0f, 1.0f, 0.0f};
    float contact_intensity_ = 0.0f;
    std::map<std::string, ContactSoundRequest> contact_sound_requests_;
    // The joints are the piece's: released before its body goes.
    std::vector<JointRecord> joints_;
    bool in_scene_ = false;
    bool body_pictures_settled_ = false;
    std::vector<ref_ptr<ManagedTexture2>> body_pictures_;
};
