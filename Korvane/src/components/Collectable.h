// A pick-up placed as an asset (coin, skull, mine, boost...). It has no
// physics actor of its own: whoever sees a player reach it calls pick, which
// plays the pick sound, hides the asset, starts its "pick" effects and, after
// the respawn time, makes it available again.
#pragma once

#include <cstdint>
#include <string>

#include "Asset/AssetComponentListener.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicModel.h"

class AssetInstance;
namespace FMOD {
class Event;
class EventGroup;
}  // namespace FMOD

class Collectable : public PhysicModel {
public:
    static constexpr const char* kModelName = "CollectableTrigger";
    static constexpr float kForceFieldSeconds = 1.0f;

    Collectable(int32_t id, int32_t subId, int32_t kind, ref_ptr<AssetInstance> instance, float respawnTime,
                const ComponentParamList& params);
    ~Collectable() override;

    // Frame time in milliseconds.
    virtual void update(float frameTimeMs);
    // False while collected.
    virtual bool pick();
    virtual void onPick();

    void enable(bool enabled, bool visible);
    // Shows model element `index` of this instance alone; false past the last element.
    bool setUsedMesh(uint32_t index);
    int32_t getUsedMesh() const { return used_mesh_; }

    const ref_ptr<AssetInstance>& getAssetInstance() const { return instance_; }
    int32_t getID() const { return id_; }
    int32_t getSubID() const { return sub_id_; }
    int32_t getSubType() const { return kind_; }
    const std::string& getUserString() const { return user_string_; }
    bool isEnabled() const { return enabled_; }
    Point3D getPos() const;
    void setRespawnTime(float seconds) { respawn_time_ = seconds; }
    float getRespawnTime() const { return respawn_time_; }
    float getRespawnCountdown() const { return respawn_countdown_; }
    float getForceFieldCountdown() const { return force_field_countdown_; }
    bool isHideOnPick() const { return hide_on_pick_; }
    bool isInstantRespawn() const { return instant_respawn_; }
    int32_t getPickEventIndex() const { return pick_event_index_; }
    const Point3D& getTriggerDimensions() const { return trigger_dimensions_; }

    // No trigger actor is made: these keep the interface of a trigger without one.
    Collectable* getCollectible() { return nullptr; }
    physx::PxRigidActor* getTriggerActor() const { return trigger_actor_; }
    matrix_t getTriggerPose() const { return matrix_t(); }
    void createTrigger() {}
    void setCollision(bool on) { (void)on; }
    void stopForceField() {}
    void triggerForceField(const Point3D& at, float radius, float strength) {
        (void)at;
        (void)radius;
        (void)strength;
    }
    void triggerForceField() { force_field_countdown_ = kForceFieldSeconds; }
    void setPose(const matrix_t& pose) { (void)pose; }
    void updateTriggerPose() {}

private:
    void applyUsedMesh();

    physx::PxRigidActor* trigger_actor_ = nullptr;
    ref_ptr<AssetInstance> instance_;
    float force_field_countdown_ = 0.0f;
    int32_t id_;
    int32_t sub_id_;
    int32_t kind_;
    bool started_ = false;
    bool enabled_ = false;
    float respawn_time_;
    float respawn_countdown_ = 0.0f;
    std::string user_string_;
    std::string pick_group_name_;
    std::string pick_event_name_;
    FMOD::EventGroup* pick_group_ = nullptr;
    FMOD::Event* pick_event_ = nullptr;
    int32_t pick_event_index_ = -1;
    bool hide_on_pick_ = true;
    bool instant_respawn_ = false;
    Point3D trigger_dimensions_{4.0f, 4.0f, 4.0f};
    int32_t used_mesh_ = -1;
};
