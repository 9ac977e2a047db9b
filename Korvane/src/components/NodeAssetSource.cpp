/*
 * Looks up the asset node manager; a missing module, missing manager or other type gives null.
 */
#include "Korvane/components/NodeAssetSource.h"

#include "Scene/AbstractNodeManager.h"
#include "Scene/EventModule.h"

NodeAssetSource* NodeAssetSource::find() {
    EventModule* module = EventModule::getInstance();
    AbstractNodeManager* manager = module ? module->getNodeManager(kManagerName) : nullptr;
    return dynamic_cast<NodeAssetSource*>(manager);
}
