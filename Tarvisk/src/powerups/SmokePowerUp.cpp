/*
 * Finds a trigger in two steps, first the named container in the event module's scene and then the
 * trigger in the container's own scene, and keeps the pointer for later picks. A pick retries the
 * lookup while the pointer is null, fires the trigger, and then passes the duration to the
 * turret's occupants. A missing link ends the pick early, after the base class's part has run.
 */
#include "Tarvisk/powerups/SmokePowerUp.h"

#include "Asset/AssetInstance.h"
#include <limits>

#include "Kernel/Log.h"
#include "Scene/AbstractTrigger.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/NodeContainer.h"
#include "Scene/SourceNodeInfo.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

SmokePowerUp::SmokePowerUp(ref_ptr<AssetInstance> instance, float duration) : PowerUp(std::move(instance), PT_SMOKE) {
    amount_ = duration;
}

void SmokePowerUp::setSmokeParams(std::string container, std::string trigger, int32_t turretId) {
    containerName_ = std::move(container);
    triggerName_ = std::move(trigger);
    turretId_ = turretId;
    EventModule* events = EventModule::getInstance();
    EventNodeScene* scene = events ? events->getScene(static_cast<EventModule::TriggerSceneState>(0)) : nullptr;
    AbstractEventNode* node = scene ? scene->getNodeByName(containerName_) : nullptr;
    if (!node) {
        triggerNode_ = nullptr;
        return;
    }
    if (node->getTypeName() != NodeContainer::kTypeName) return;
    auto* holder = dynamic_cast<NodeContainer*>(node);
    if (!holder) return;
    // The container's nodes are loaded before the search by name, and only when they are not
    // merged yet.
    if (!holder->isMerged()) holder->loadAndAddScene(false);
    EventNodeScene& own = holder->getNodeContainer();
    AbstractEventNode* found = own.getNodeByName(triggerName_);
    own.prepScene(kSceneLabel);
    own.beginScene(kSceneLabel);
    if (found && found->getBaseNodeType() == AbstractEventNode::NODE_TRIGGER) triggerNode_ = found;
}

void SmokePowerUp::onPicked(PowerupPicker* picker) {
    PowerUp::onPicked(picker);
    // The parameters are taken by value, so the members are copied before they are assigned again.
    if (!triggerNode_) setSmokeParams(containerName_, triggerName_, turretId_);
    // A null node also casts to null, so without a trigger the labels are left alone too.
    auto* trigger = dynamic_cast<AbstractTrigger*>(triggerNode_);
    if (!trigger) return;
    trigger->triggerConnections(nullptr);
    trigger->setActive(true, SourceNodeInfo());
    if (turretId_ < 0) return;
    // Turret ids are 16 bits wide; a larger stored id names no turret rather than a wrapped one.
    if (turretId_ > std::numeric_limits<int16_t>::max()) {
        LOG_WARNING(Log::GAMEPLAY, "the smoke power-up names turret " + std::to_string(turretId_) +
                                       ", past the largest turret id; no labels are hidden");
        return;
    }
    TurretManager* turrets = TurretManager::getInstance();
    // The range check above keeps this cast exact: 65537 would otherwise become 1.
    ref_ptr<Turret> turret = turrets ? turrets->getTurretFromTurretID(static_cast<int16_t>(turretId_)) : nullptr;
    if (!turret) return;
    for (const auto& occupant : turret->getAllOccupyingPlayers())
        if (occupant.first) occupant.first->setPlayerLabelsInvisible(amount_);
}
