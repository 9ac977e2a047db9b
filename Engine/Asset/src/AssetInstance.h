// One placed copy of an asset type: its pose and scale, the render instance
// and the collision actors its base grants, and the components listeners
// made for it. It is a cell object: the cell grid makes it load its heavy
// parts when its cell comes near the camera and unload them when it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetComponent.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicContact.h"
#include "Scene/CellObject.h"

class AbstractEventNode;
class AssetRenderInstance;
class AttachedAssets;
class AttachedSound;
struct AttachedAssetInstance;
class AttachedEventNode;
class CollisionMeshInstance;
class M3DInstance;
class Path;

class AssetInstance : public CellObject, public Referenced, public CollisionListener {
public:
    enum AssetInstanceFlags : uint32_t {
        AIF_ANIMATION_ACTIVE = 0x1,
        AIF_VISIBLE = 0x2,
        AIF_COLLISION_ENABLED = 0x4,
        AIF_DYNAMIC_PHYSIC = 0x8,
        AIF_KINEMATIC_PHYSIC = 0x10,
        AIF_DEFAULT_PARTICLES_CREATED = 0x20,
        AIF_NO_FRAME_UPDATE = 0x40,
        AIF_HAS_ANIMATIONS = 0x80,
        AIF_NEEDS_FRAME_UPDATE = 0x200,
        AIF_CULLED = 0x400,
        AIF_DYNAMIC_LIGHTS = 0x800,
        AIF_MOVABLE = 0x1000,
        AIF_BROKEN = 0x2000,
        AIF_RENDER_POSE_COPY = 0x4000,
    };
    // Mode bits of setPose; the rest only reach the components.
    static constexpr int32_t kPoseWakeUp = 0x1;
    static constexpr int32_t kPoseRecomputeMeshes = 0x2;
    static constexpr int32_t kPoseKeepAttached = 0x8;
    static constexpr int32_t kResetPoseMode = 6;
    // The render instance flag that keeps a copy of mesh poses for drawing.
    static constexpr unsigned kRenderPoseCopyFlag = 0x40000;

    AssetInstance(ref_ptr<AssetBase> base, const matrix_t& pose, const std::string& guid);
    AssetInstance(const AssetInstance&) = delete;
    AssetInstance& operator=(const AssetInstance&) = delete;

    static int32_t getNumAssetInstancesAlive() { return num_asset_instances_alive_; }

    // CellObject.
    bool needPerFrameUpdate() override;
    bool updateInCell(const Point2D& cell) override;
    bool updateInCell(const Point3D& point) { return updateInCell(Point2D(point.x, point.z)); }
    AABB getBound() const override;
    void cellEnter(AssetInstanceScene* scene, const Point2D& cell) override;
    void cellLeave(AssetInstanceScene* scene, const Point2D& cell) override;
    const char* getDbgName() override;
    virtual void setPose(const matrix_t& pose, int32_t mode);

    void load();
    void unload();

    void resetPose();
    const matrix_t& getPose() const { return pose_; }
    // Applied to the axis rows of every later pose.
    void setSceneScale(float scale) { scene_scale_ = scale; }
    float getSceneScale() const { return scene_scale_; }

    void raiseFlag(uint32_t flag);
    void clearFlag(uint32_t flag) { flags_ &= ~flag; }
    void setFlag(uint32_t flag, bool on) { on ? raiseFlag(flag) : clearFlag(flag); }
    // True when any of the bits is set.
    bool readFlag(uint32_t flag) const { return (flags_ & flag) != 0; }
    uint32_t getFlags() const { return flags_; }
    bool isDynamicPhysic() const { return readFlag(AIF_DYNAMIC_PHYSIC); }
    bool isKinematicPhysic() const { return readFlag(AIF_KINEMATIC_PHYSIC); }

    // Physics; all of it does nothing without actors.
    bool createPhysic();
    bool releasePhysic();
    void wakeUpPhysic();
    void sleepPhysic();
    // The animation drives the actors: each collision mesh takes its track's frame of the base's first
    // collision mesh animation, placed at the instance pose.
    void syncPhysic();
    // The actors drive the render meshes: every awake dynamic actor's pose goes to its mesh on each level;
    // levels without that mesh turn to their broken form.
    void syncRenderable();
    // Blend value the broken form of a level grows by per second, and where it stops.
    static constexpr float kBrokenBlendPerSecond = 0.1f;
    static constexpr float kMaxBrokenBlend = 0.75f;
    void setCollisionEnabled(bool on);
    const ref_ptr<CollisionMeshInstance>& getCollisionMesh() const { return collision_mesh_; }
    // Outside receivers of the instance's contacts and triggers, each heard once, in the order they were set; a
    // second one joins the first rather than silencing it. Null removes them all.
    void setCollisionListener(CollisionListener* listener);
    void removeCollisionListener(CollisionListener* listener);
    const std::vector<CollisionListener*>& getCollisionListeners() const { return collision_listeners_; }
    static std::string checkPhysicType(PhysicModelType type);
    bool isInPhysicRange(const Point2D&) const { return true; }
    bool isInRenderRange(const Point2D&) const { return true; }

    // Rendering; all of it does nothing without a render instance.
    bool createRenderable();
    bool releaseRenderable();
    AssetRenderInstance* getRenderInstance() const { return render_instance_; }
    // The instance's record of a lighting file, given to each render instance it makes.
    void setStaticLightingRecord(std::vector<uint8_t> record) { static_lighting_record_ = std::move(record); }
    const std::vector<uint8_t>& getStaticLightingRecord() const { return static_lighting_record_; }
    // Makes the render instance first; the first level of detail that has the mesh answers.
    bool getMeshIDAndM3DFromMeshName(const std::string& name, int32_t& meshIndex, M3DInstance*& model);
    void setVisible(bool visible, bool recursive);
    void setEnabled(bool enabled, bool recursive);
    void startAnimation(bool loop, int startFrame, int endFrame, int animationIndex);
    void stopAnimation();
    bool isAnimationActive() const;
    int getNumAnimationTracks() const;
    // The instance is about to be moved by an animation: its physics follow as kinematic, and its static lights
    // become dynamic ones so they move with it.
    void prepareForLocalAnimation();

    void addComponent(AssetComponent* component);
    void removeAllComponents() { components_.clear(); }
    AssetComponentList& getAllComponents() { return components_; }
    void updateComponents();
    void updateComponentPoses(int32_t mode);

    // One light a light element; an element whose type has no light class keeps an empty component, so the
    // components stay in element order. False when the definition has none or the lights exist already.
    bool createLights();
    bool releaseLights();
    // The effects of the types "idle" and "physic_moving".
    bool createDefaultParticles();
    bool releaseDefaultParticles();
    bool createParticles(AssetParticleDef::AttachmentType type);
    bool createParticles(std::vector<AssetParticleDef>& definitions);
    bool releaseParticles(AssetParticleDef::AttachmentType type);
    void resetParticleLoops(AssetParticleDef::AttachmentType type);
    void resetDefaultParticleLoops();

    // Children of the definition's attached assets in the scene, one entry an element: an element that makes no
    // child (no base, too small, made on request) keeps an empty entry, so entries and elements share indices.
    // Nothing deeper than kMaxAttachDepth below the first parent.
    void createAttachedAssets(AssetInstanceScene* scene, int depth);
    // Children first release their own children.
    void releaseAttachedAssets(AssetInstanceScene* scene);
    bool createSingeAttachedAsset(unsigned index);
    bool releaseSingeAttachedAsset(unsigned index);
    void updateAttachedAssetPoses();
    AttachedAssets* getAttachedAssets() const { return attached_assets_.get(); }
    std::vector<AttachedAssetInstance>* getAttachedAssetInstances() const;
    int getAttachDepth() const { return attach_depth_; }
    // The rotation put in front of the pivot pose of attached children.
    static matrix_t attachedAssetAxisMatrix(int32_t axis);
    static constexpr int kMaxAttachDepth = 5;
    // A child smaller than this next to its parent is not made.
    static constexpr float kMinAttachedScale = 0.01f;

    // The instance's own copies of the definition's paths, in world coordinates, following the pose.
    void getAttachedPathes(std::vector<ref_ptr<Path>>& out) const;
    // Rebuilds the copies from the definition's paths placed at the pose.
    void updatePathPosesFromResource(const matrix_t& pose);
    // Writes the copies back into the definition, in its own coordinates.
    void updatePathPosesToResource(const matrix_t& unused);
    // Into the definition the path is taken in the definition's coordinates, else in the world's.
    void addPath(const ref_ptr<Path>& path, bool intoDefinition);

    // Event nodes of the definition's event-node files, in the event module's asset scene.
    void createEventNodes();
    // Takes every node out of the asset scene and deletes it; the (empty) list stays.
    void releaseEventNodes();
    void updateEventNodePoses();
    void triggerNodes();
    // Every node of every record, connected or not.
    void deactivateTriggeredNodes();
    bool nodesActived() const;
    AbstractEventNode* getNodeFromAttachtedEventNodesByName(const std::string& name, bool unused);
    // The first record whose path is exactly the given one.
    ref_ptr<AttachedEventNode> getAttachedEventNodeByPath(const std::string& path) const;
    // Null before the first creation.
    std::vector<ref_ptr<AttachedEventNode>>* getAttachedEventNodes() const { return attached_event_nodes_.get(); }
    // The rotation put in front of the pivot pose of attached event nodes.
    static matrix_t eventNodeAxisMatrix(int32_t axis);

    const ref_ptr<AssetBase>& getAssetBase() const { return asset_base_; }
    std::string getBaseFileName() const;
    const std::string& getGUID() const { return guid_; }
    void setGUID(const std::string& guid) { guid_ = guid; }
    // Copies the definition's sounds into the instance's list: one-shot types go to
    // the base, material sounds the material table knows are dropped, the rest
    // sit at the instance and are registered with the asset instance sound manager.
    void setupSoundElements();
    // Every attached sound ("ASSET_ATTACHED_SOUND") of the list moves to the point.
    void updateSoundPos(const Point3D& point);
    void stopSound(sound::FMOD_EventDefinition& definition);
    void stopAllAttachedSoundElements();
    // A contact's sound of one type: one-shots play from the base's element, touch and rolling sounds ask the
    // sound manager to play, the rest start their event here. True when a sound was asked for or started.
    bool triggerSound(PhysicContact& contact, AssetDefinitionSoundType type, float& force, bool shot,
                      const Point3D& position, bool checkState);
    // The base's element of the type, when the force passes its threshold (breaks always play).
    void triggerSoundOneShot(AssetDefinitionSoundType& type, float& force, bool shot, const Point3D& position,
                             bool stopFirst);
    // Every element of the type ends its cycle or stops, with the rolling entries.
    void stopSoundBySoundTypeEnum(AssetDefinitionSoundType type);
    void updateSound() {}
    // Null without a list.
    std::vector<AssetDefinitionFileElementSounds>* getSoundElements();
    // Under which the list is registered with the sound manager; -1 while not.
    int32_t getSoundRegistration() const;
    int getUniqueSoundID() const { return unique_sound_id_; }
    void setUniqueSoundID(int id) { unique_sound_id_ = id; }
    bool getContactThisFrame() const { return contact_this_frame_; }
    void setContactThisFrame(bool on) { contact_this_frame_ = on; }

    // Contacts of the instance's actors go to the outside listener, then to
    // every component; a contact that passes the break test breaks parts
    // loose (wake-up type 3) or removes them (wake-up type 4).
    void notifyCollide(PhysicContact& contact) override;
    // Shots always pass; other contacts need a first point no deeper than
    // kMaxBreakPenetration with an impulse above kMinBreakImpulse, and at
    // most kMaxBreaksPerFrame pass in one engine frame.
    static bool passesBreakTest(const PhysicContact& contact);
    static bool passesBreakTest(const PhysicContact& contact, uint32_t frame);
    static constexpr uint32_t kBulletHitContact = 0x81;
    static constexpr float kMaxBreakPenetration = 0.1f;
    static constexpr float kMinBreakImpulse = 100.0f;
    static constexpr int kMaxBreaksPerFrame = 2;
    // Scale of the spin a shot gives a part it breaks loose.
    static constexpr float kShotTorqueScale = 20.0f;
    // Gives a loose part what it lacks of the shot's push, per axis, and the spin
    // of a hit off its centre of mass.
    static void pushByShot(physx::PxRigidDynamic& body, const BulletHitData& hit);
    // Hides a mesh on every level by shrinking it to nothing below the world.
    void setMeshVisible(unsigned mesh, bool visible);
    void notifyTrigger(PhysicTrigger& trigger) override;
    void notifyTriggered(PhysicTrigger& trigger) override;

protected:
    ~AssetInstance() override;

private:
    int32_t wakeUpType() const;
    // Touch sounds of kinds 4 (found) and 8 (persists); a start-touch sound plays at most every other frame.
    void playContactSounds(PhysicContact& contact, float speed, bool shot, const Point3D& position);
    bool firstPhysicFileConvex() const;
    // Effects with a pivot mesh follow it from the render instance that has it; made before there was one, they
    // find it when it comes, and they let go of a released one.
    void resolveEffectPivots();
    void forgetEffectPivots();

    static inline int32_t num_asset_instances_alive_ = 0;
    static inline uint32_t break_frame_ = 0;
    static inline int breaks_this_frame_ = 0;
    // The engine frame of the last start-touch sound any instance played.
    static inline uint32_t start_touch_frame_ = 0;
    static inline bool start_touch_played_ = false;

    bool contact_this_frame_ = false;
    int32_t unique_sound_id_ = -1;
    ref_ptr<AssetBase> asset_base_;
    AssetRenderInstance* render_instance_ = nullptr;
    std::vector<uint8_t> static_lighting_record_;
    ref_ptr<CollisionMeshInstance> collision_mesh_;
    std::vector<CollisionListener*> collision_listeners_;
    matrix_t pose_;
    float scene_scale_ = 1.0f;
    uint32_t flags_ = 0;
    AssetComponentList components_;
    std::string guid_;
    std::unique_ptr<std::vector<ref_ptr<AttachedEventNode>>> attached_event_nodes_;
    ref_ptr<AttachedAssets> attached_assets_;
    ref_ptr<AttachedSound> attached_sound_;
    std::unique_ptr<std::vector<ref_ptr<Path>>> paths_;
    int attach_depth_ = 0;

    bool makeAttachedChild(unsigned index, AttachedAssetInstance& entry);
    void updateAttachedAssetPoses(int depth);
};
