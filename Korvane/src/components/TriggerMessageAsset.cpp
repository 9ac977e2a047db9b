/*
 * Turns asset components into objects that post a text message when a physics trigger reports. The
 * manager builds one object per create call, ties it to its asset instance and keeps it in a list
 * until the instance or the level is released. The two group ids and the flag that guards them
 * belong to the whole file, not to one manager: the first constructor that finds a physics engine
 * fills them, and the scene-deletion callback clears them.
 */
#include "Korvane/components/TriggerMessageAsset.h"

#include <algorithm>

#include "Asset/AssetInstance.h"
#include "Physic/PhysicEngine.h"
#include "Scene/MessageEngine.h"

namespace {

bool groups_looked_up = false;
uint32_t collision_group = 0;
uint32_t actor_group = 0;

}  // namespace

TriggerMessageAsset::TriggerMessageAsset(const matrix_t& pose, const std::string& message, const std::string& type,
                                         float size)
    : PhysicModel(PHYT_Trigger, kModelName), message_(message) {
    (void)pose;
    (void)type;
    (void)size;
}

TriggerMessageAsset::~TriggerMessageAsset() {
    if (actor_) ReleaseActor(actor_, true);
    actor_ = nullptr;
    message_.clear();
    instance_ = nullptr;
}

void TriggerMessageAsset::OnTrigger(PhysicTrigger& trigger) {
    (void)trigger;
    if (MessageEngine* messages = msgAccess()) messages->sendMessage(new TriggerMessage(message_), true);
}

void TriggerMessageAsset::setTriggerActorPose(const matrix_t& pose) {
    // No actor is made for a trigger asset yet: the pose waits for the physics side to give it one.
    (void)pose;
}

TriggerMessageAssetManager::TriggerMessageAssetManager() {
    if (groups_looked_up) return;
    PhysicEngine* physics = PhysicEngine::getInstance();
    // The flag stays false on this return, so a manager constructed later, once the engine exists,
    // still does the lookup.
    if (!physics) return;
    collision_group = physics->getCollisionGroupID(kCollisionGroup);
    actor_group = physics->getActorGroupID(kActorGroup);
    groups_looked_up = true;
    physics->addOnSceneDeleteCallback(&TriggerMessageAssetManager::onPhysicSceneDeleted);
}

TriggerMessageAssetManager::~TriggerMessageAssetManager() { assets_.clear(); }

// The ids come from the physics engine's scene, so they are forgotten with it. Until another
// manager is constructed the getters return 0 and groupsLookedUp() is false.
void TriggerMessageAssetManager::onPhysicSceneDeleted() {
    groups_looked_up = false;
    collision_group = 0;
    actor_group = 0;
}

uint32_t TriggerMessageAssetManager::getCachedCollisionGroup() { return collision_group; }
uint32_t TriggerMessageAssetManager::getCachedActorGroup() { return actor_group; }
bool TriggerMessageAssetManager::groupsLookedUp() { return groups_looked_up; }

bool TriggerMessageAssetManager::onCreateComponent(AssetInstance* instance, const ComponentParamList& params,
                                                   ByteReader& reader, uint32_t version) {
    (void)reader;
    (void)version;
    std::string message = "Unknown Message";
    std::string type = "Unknown Type";
    float size = 1.0f;
    // Texts are taken whole: the shared reader stops a string at its first space, and a message has several.
    for (const auto& [key, value] : params) {
        // Comparing with the default makes the first entry win: with message=A followed by
        // message=B, A is kept.
        if (key == "message" && message == "Unknown Message") message = value;
        if (key == "type" && type == "Unknown Type") type = value;
    }
    getParamValueFromKey(params, "size", size);
    matrix_t pose;
    if (instance) pose = instance->getPose();
    ref_ptr<TriggerMessageAsset> asset(new TriggerMessageAsset(pose, message, type, size));
    asset->setInstance(ref_ptr<AssetInstance>(instance));
    assets_.push_back(asset);
    return true;
}

bool TriggerMessageAssetManager::onReleaseComponentsFromInstance(AssetInstance* instance) {
    // Matches by pointer and erases a single entry, so an instance with two trigger components
    // needs two calls.
    const auto it = std::find_if(assets_.begin(), assets_.end(), [instance](const ref_ptr<TriggerMessageAsset>& a) {
        return a->getInstance() == instance;
    });
    if (it == assets_.end()) return false;
    assets_.erase(it);
    return true;
}

void TriggerMessageAssetManager::updateActorPoses() {
    for (const ref_ptr<TriggerMessageAsset>& asset : assets_) {
        if (AssetInstance* instance = asset->getInstance()) asset->setTriggerActorPose(instance->getPose());
    }
}
