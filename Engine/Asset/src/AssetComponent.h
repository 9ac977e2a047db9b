// Per-instance behaviour attached to an asset instance: the instance calls
// its components on frame moves, pose changes and contacts, in the order
// they were added.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class AssetInstance;
struct PhysicContact;

class AssetComponent : public Referenced {
public:
    // The numbers are stored and compared; no class uses 5, 6 or 9.
    enum ComponentType : int32_t {
        COMPONENT_ATTACHED_PARTICLE_EFFECT = 0,
        COMPONENT_ATTACHED_LOCAL_LIGHT = 1,
        COMPONENT_ATTACHED_SOUND = 2,
        COMPONENT_ATTACHED_EVENT_NODE = 3,
        COMPONENT_ATTACHED_ASSETS = 4,
        COMPONENT_ANIMATION = 7,
        COMPONENT_ATTACHED_CAMERA = 8,
        COMPONENT_HEALTH = 10,  // also the AI path influence
        COMPONENT_WEAPON_CONFIG = 11,
    };

    AssetComponent() = default;
    AssetComponent(const AssetComponent&) : Referenced() {}
    AssetComponent& operator=(const AssetComponent&) { return *this; }
    ~AssetComponent() override = default;

    virtual void onFrameMove(AssetInstance* instance) { (void)instance; }
    virtual void onSetPose(AssetInstance* instance, int32_t poseFlags) {
        (void)instance;
        (void)poseFlags;
    }
    virtual void notifyCollide(PhysicContact& contact) { (void)contact; }
    virtual bool needFrameMove() { return false; }
    virtual bool needNotifyCollide() { return false; }
    virtual ComponentType getComponentType() = 0;
};

typedef std::vector<ref_ptr<AssetComponent>> AssetComponentList;

// Walks one instance's components and yields those of the animation type, one
// at a time, in list order; null once the list is used up.
class AnimationComponentCursor {
public:
    explicit AnimationComponentCursor(const AssetComponentList& components) : components_(&components) {}

    AssetComponent* nextAnimationComponent();
    AssetComponent* current() const { return current_; }
    uint32_t getNextIndex() const { return next_index_; }
    uint32_t getCount() const { return count_; }

private:
    AssetComponent* current_ = nullptr;
    const AssetComponentList* components_;
    uint32_t next_index_ = 0;
    uint32_t count_ = 0;
};
