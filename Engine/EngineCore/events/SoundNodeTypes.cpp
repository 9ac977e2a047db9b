/*
 * Creates the sound node prototypes and the sound event manager and hands them to a module.
 */
#include "EngineCore/events/SoundNodeTypes.h"

#include <initializer_list>

#include "EngineCore/events/JukeboxEvents.h"
#include "EngineCore/events/SoundEvent.h"
#include "Scene/EventModule.h"

namespace sound_nodes {

void registerWith(EventModule& module) {
    for (AbstractEventNode* prototype : std::initializer_list<AbstractEventNode*>{
             new SoundEvent(), new JukeboxTrackEvent(), new JukeboxActionEvent()}) {
        // A refused object is still owned here and must be deleted; an accepted one is left to the
        // module.
        if (!module.registerNodeType(prototype)) delete prototype;
    }
    if (!module.getNodeManager(SoundEventManager::kTypeName)) {
        auto* manager = new SoundEventManager();
        if (!module.registerNodeManager(manager)) delete manager;
    }
}

}  // namespace sound_nodes
