#include "Korvane/components/NodeAssetSource.h"

#include "Scene/src/AbstractNodeManager.h"
#include "Scene/src/EventModule.h"

NodeAssetSource* NodeAssetSource::find() {
    EventModule* module = EventModule::getInstance();
    AbstractNodeManager* manager = module ? module->getNodeManager(kManagerName) : nullptr;
    return dynamic_cast<NodeAssetSource*>(manager);
}
