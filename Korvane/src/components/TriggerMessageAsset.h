// Trigger messages: a text attached to an asset that the engine's message
// system carries at once whenever the asset's trigger actor reports a
// trigger, and the component listener that makes those trigger assets from
// asset definitions and releases them with their instances.
#pragma once

#include <string>
#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicModel.h"
#include "Scene/GSMessage.h"

class AssetInstance;

class TriggerMessage : public GSMessage {
public:
    explicit TriggerMessage(const std::string& message) : message_(message) {}
    std::string message_;
};

class TriggerMessageAsset : public PhysicModel {
public:
    static constexpr const char* kModelName = "UserTrigger";

    // Only the message is kept: the actor's shape is the physics side's business.
    TriggerMessageAsset(const matrix_t& pose, const std::string& message, const std::string& type, float size);
    ~TriggerMessageAsset() override;

    // Every report sends the text again, delivered before this returns.
    void OnTrigger(PhysicTrigger& trigger) override;
    // Places the trigger actor, when there is one, at the pose and wakes it.
    void setTriggerActorPose(const matrix_t& pose);

    const std::string& getMessage() const { return message_; }
    AssetInstance* getInstance() const { return instance_.get(); }
    void setInstance(const ref_ptr<AssetInstance>& instance) { instance_ = instance; }
    physx::PxActor* getActor() const { return actor_; }

private:
    ref_ptr<AssetInstance> instance_;
    physx::PxActor* actor_ = nullptr;
    std::string message_;
};

class TriggerMessageAssetManager : public AssetComponentListener {
public:
    static constexpr const char* kComponentName = "TriggerMessageAsset";
    static constexpr const char* kCollisionGroup = "CollisionGroup_TriggerActor";
    static constexpr const char* kActorGroup = "ActorGroup_TriggerActor";

    TriggerMessageAssetManager();
    ~TriggerMessageAssetManager() override;

    const char* getComponentName() const override { return kComponentName; }
    // Missing parameters take their defaults; never fails.
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    // Removes the first trigger asset of the instance; false when it has none.
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    // A level going away takes all of them.
    void onReleaseComponentsFromLevel() override { assets_.clear(); }
    void update(float frameTimeMs) override { (void)frameTimeMs; }
    void updateActorPoses();

    const std::vector<ref_ptr<TriggerMessageAsset>>& getTriggerAssets() const { return assets_; }
    static uint32_t getCachedCollisionGroup();
    static uint32_t getCachedActorGroup();
    static bool groupsLookedUp();

private:
    static void onPhysicSceneDeleted();

    std::vector<ref_ptr<TriggerMessageAsset>> assets_;
};
