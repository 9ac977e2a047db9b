/*
 * Owns the event scenes, the node prototypes, the node managers and the actuator slots, and drives
 * them each frame. Nodes are cloned from prototypes by type name, both for callers and when a
 * record is read. Actuators sit in numbered slots that triggers remember, so a slot is refilled
 * and never removed singly, and every change of occupant is reported to the triggers of all
 * scenes. Scenes start after the managers and end before them. FrameMove refreshes the actuators
 * that FrameMoveNoPhysic then uses as they are.
 */
#include "Scene/EventModule.h"

#include <algorithm>
#include <initializer_list>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Scene/AbstractNodeManager.h"
#include "Scene/EventNodeScene.h"
#include "Scene/NodeContainer.h"
#include "Scene/NodeSceneUpdater.h"
#include "Scene/ActuatorEvent.h"
#include "Scene/EventGameplayMessage.h"
#include "Scene/TriggerAABB.h"
#include "Scene/TriggerCounter.h"
#include "Scene/TriggerOrientedPoint.h"
#include "Scene/TriggerPoly.h"
#include "Scene/TriggerRand.h"
#include "Scene/TriggerSphere.h"
#include "Scene/TriggerSpline.h"
#include "Scene/TriggerTimer.h"

EventModule* EventModule::instance_ = nullptr;

namespace {

// Has to pass before a state is cast to size_t, where a negative value would become a huge index.
bool validState(int32_t state) { return state >= 0 && state < EventModule::kSceneCount; }

}  // namespace

EventModule::EventModule() : AbstractEntity(kEntityName) {
    // Set first, because the dummy made at the end registers itself while this constructor is
    // still running.
    instance_ = this;
    for (int32_t i = 0; i < kSceneCount; ++i) scenes_.push_back(new EventNodeScene());
    physic_updater_ = new NodeSceneUpdater("physic_updater_");
    non_physic_updater_ = new NodeSceneUpdater("non_physic_updater_");
    // Registers itself, so it takes slot 0 until the first real actuator arrives.
    dummy_ = new DummyActuator(ACTUATOR_CHANNEL_DUMMY);
}

// The order matters: clearing the slots and the scenes still walks scenes and updaters, so these
// are deleted only afterwards. clearScenes leaves fresh empty scenes behind, which the loop then
// frees.
EventModule::~EventModule() {
    clearAllTriggerActuators();
    clearScenes();
    clearNodeTypes();
    for (EventNodeScene* scene : scenes_) delete scene;
    scenes_.clear();
    // Managers still registered belong to the module and die here; one that was deregistered
    // before stays with its caller.
    for (AbstractNodeManager* manager : managers_) delete manager;
    managers_.clear();
    delete physic_updater_;
    delete non_physic_updater_;
    // The dummy unregisters from nothing: the holders are gone already.
    if (instance_ == this) instance_ = nullptr;
    delete dummy_;
}

void EventModule::Init(const char* argument) {
    (void)argument;
    // The module's own node types; a type registered before keeps its prototype.
    for (AbstractEventNode* prototype : std::initializer_list<AbstractEventNode*>{
             new EventGameplayMessage(), new ActuatorEvent(), new ActuatorAlignmentEvent(), new TriggerAABB(),
             new TriggerOrientedPoint(), new TriggerPoly(), new TriggerSphere(), new TriggerTimer(),
             new TriggerSpline(), new TriggerCounter(), new TriggerRand(), new NodeContainer()}) {
        // A refused prototype has no owner, so it is freed at once. A second Init therefore leaves
        // the table as it is.
        if (!registerNodeType(prototype)) delete prototype;
    }
}

void EventModule::FrameMove(const FrameContext& frame) {
    const float dt = frame.time_step_ms;
    // Comes before any update, since updaters and managers read the actuators through these
    // holders.
    refreshActuatorHolders();
    physic_updater_->updateManager(dt, actuators_);
    // The loop walks the live list, so a manager may not register or deregister managers from its
    // update.
    for (AbstractNodeManager* manager : managers_) {
        if (manager->usePhysicUpdate()) manager->updateManager(dt, actuators_);
    }
}

void EventModule::FrameMoveNoPhysic(const FrameContext& frame) {
    const float dt = frame.time_step_ms;
    non_physic_updater_->updateManager(dt, actuators_);
    for (AbstractNodeManager* manager : managers_) {
        if (!manager->usePhysicUpdate()) manager->updateManager(dt, actuators_);
    }
}

bool EventModule::registerNodeType(AbstractEventNode* prototype) {
    if (!prototype) return false;
    // An existing entry is not replaced. True means the table now owns the prototype; on false it
    // stays with the caller.
    return node_types_.emplace(prototype->getTypeName(), prototype).second;
}

void EventModule::unregisterNodeType(std::string typeName) {
    const auto it = node_types_.find(typeName);
    if (it == node_types_.end()) return;
    delete it->second;
    node_types_.erase(it);
}

AbstractEventNode* EventModule::createNode(const std::string& typeName) {
    const auto it = node_types_.find(typeName);
    // The prototype itself is never handed out; the caller gets a clone, or null for an unknown
    // name.
    return it == node_types_.end() ? nullptr : it->second->clone();
}

void EventModule::clearNodeTypes() {
    for (auto& entry : node_types_) delete entry.second;
    node_types_.clear();
}

bool EventModule::serializeNode(ByteWriter& writer, AbstractEventNode* node) {
    // The name goes first because deserializeNode needs it to choose the prototype that reads the
    // rest.
    writer.writeString(node->getTypeName());
    return node->serialize(writer);
}

AbstractEventNode* EventModule::deserializeNode(ByteReader& reader) {
    std::string typeName;
    if (!reader.readString(typeName)) return nullptr;
    AbstractEventNode* node = createNode(typeName);
    if (!node) {
        LOG_ERROR(Log::LOADING, "event node of the unknown type \"" + typeName + "\" refused");
        return nullptr;
    }
    // The node exists before its record is checked, so a damaged one has to be deleted here. A
    // node that is returned belongs to no scene yet.
    if (!node->deserialize(reader)) {
        LOG_ERROR(Log::LOADING, "event node of type " + typeName + " refused: its record is damaged");
        delete node;
        return nullptr;
    }
    return node;
}

bool EventModule::addNode(AbstractEventNode* node, TriggerSceneState state) {
    if (!validState(state)) return false;
    return scenes_[static_cast<size_t>(state)]->addNode(node, false);
}

EventNodeConnection* EventModule::connect(AbstractEventNode* source, int output, AbstractEventNode* target, int input) {
    // The source's scene makes the connection, so the source has to be added to a scene first.
    if (!source || !target || !source->getScene()) return nullptr;
    return source->getScene()->connect(source, output, target, input);
}

EventNodeScene* EventModule::getScene(TriggerSceneState state) const {
    return validState(state) ? scenes_[static_cast<size_t>(state)] : nullptr;
}

bool EventModule::serializeScene(const std::string& path, TriggerSceneState state) {
    if (!validState(state)) return false;
    ByteWriter writer;
    writer.enableEndianSwap(true);
    scenes_[static_cast<size_t>(state)]->serialize(writer);
    IOEngine* io = IOEngine::getInstance();
    return io && io->writeEntireFileBlocking(path, writer) == IOSTATUS_OK;
}

bool EventModule::deserializeScene(const std::string& path, const std::string& sceneName, TriggerSceneState state,
                                   bool clearFirst) {
    (void)sceneName;
    if (!validState(state)) return false;
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    // The file is read before the scene is touched, so an unreadable path keeps the old nodes even
    // with clearFirst set. Content refused later comes too late for that: the scene has been
    // cleared by then.
    if (!io || io->readEntireFileBlocking(path, bytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "event node scene " + path + " could not be read");
        return false;
    }
    // The reader takes a 32-bit length; a larger size would be cut by the cast below and describe
    // only part of the data.
    if (bytes.size() > UINT32_MAX) return false;
    EventNodeScene* scene = scenes_[static_cast<size_t>(state)];
    if (clearFirst) scene->clear();
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    const bool ok = scene->deserialize(reader);
    if (!ok) LOG_ERROR(Log::LOADING, "event node scene " + path + " refused");
    return ok;
}

void EventModule::prepAllScenes(const std::string& label) {
    // Managers hear of the scene before its nodes do, here and in beginAllScenes; endAllScenes
    // turns the order round.
    for (AbstractNodeManager* manager : managers_) manager->onScenePrep(label);
    for (EventNodeScene* scene : scenes_) scene->prepScene(label);
}

void EventModule::beginAllScenes(const std::string& label) {
    for (AbstractNodeManager* manager : managers_) manager->onSceneBegin(label);
    for (EventNodeScene* scene : scenes_) scene->beginScene(label);
}

void EventModule::endAllScenes(const std::string& label) {
    physic_updater_->clear();
    non_physic_updater_->clear();
    // Scenes end from the last to the first, and one that was never begun or has already ended is
    // passed over.
    for (int32_t i = kSceneCount - 1; i >= 0; --i) {
        EventNodeScene* scene = scenes_[static_cast<size_t>(i)];
        if (scene->getSceneActive()) scene->endScene(label);
    }
    for (AbstractNodeManager* manager : managers_) manager->onSceneEnd(label);
}

void EventModule::clearScenes() {
    // The nodes are deleted next: no updater may list them afterwards, whether or not the scenes were ended first.
    physic_updater_->clear();
    // Both updaters are emptied before any scene ends, so neither keeps a pointer to a node
    // deleted further down.
    non_physic_updater_->clear();
    for (int32_t i = kSceneCount - 1; i >= 0; --i) {
        EventNodeScene* scene = scenes_[static_cast<size_t>(i)];
        if (scene->getSceneActive()) scene->endScene("clearScenes");
    }
    // A container whose own scene was never begun is still merged, and its entrance scene and its own sub-scene
    // would both delete its nodes; it gives them back first. Each give-back can delete nodes of the list (a
    // container with a file drops its nodes), so the search starts again after each one.
    for (EventNodeScene* scene : scenes_) {
        for (bool again = true; again;) {
            again = false;
            for (AbstractEventNode* node : scene->getNodesAll()) {
                auto* container = dynamic_cast<NodeContainer*>(node);
                if (!container || !container->isMerged()) continue;
                container->onSceneEnd();
                // The search goes on only if the container really gave its nodes back. One that is
                // still merged would be found again on each pass and the loop would not end.
                again = !container->isMerged();
                break;
            }
        }
    }
    for (int32_t i = kSceneCount - 1; i >= 0; --i) {
        EventNodeScene* scene = scenes_[static_cast<size_t>(i)];
        scene->clear();
        delete scene;
        // A new scene takes the place at once, so every valid state keeps an entry. Pointers
        // obtained from getScene earlier are dangling after this.
        scenes_[static_cast<size_t>(i)] = new EventNodeScene();
    }
}

bool EventModule::registerNodeManager(AbstractNodeManager* manager) {
    // A manager listed twice would be updated twice a frame and deleted twice by the destructor.
    if (!manager || std::find(managers_.begin(), managers_.end(), manager) != managers_.end()) return false;
    managers_.push_back(manager);
    return true;
}

bool EventModule::deregisterNodeManager(AbstractNodeManager* manager) {
    const auto it = std::find(managers_.begin(), managers_.end(), manager);
    if (it == managers_.end()) return false;
    // Only the entry goes; the manager is not deleted and is the caller's again.
    managers_.erase(it);
    return true;
}

AbstractNodeManager* EventModule::getNodeManager(const std::string& name) const {
    for (AbstractNodeManager* manager : managers_) {
        // With several managers of one type name, the one registered first is found.
        if (manager->getTypeName() == name) return manager;
    }
    return nullptr;
}

// Reuses a slot held by the dummy before adding one. At the start the dummy holds slot 0, so the
// first actuator gets id 0; the second finds no dummy and is appended as id 1.
bool EventModule::registerTriggerActuator(TriggerActuator* actuator) {
    if (!actuator) return false;
    int32_t free = -1;
    for (size_t i = 0; i < holders_.size(); ++i) {
        TriggerActuator* held = holders_[i]->getActuator();
        if (held == actuator) return false;
        // The loop runs to the end, because the actuator may already sit in a later slot. With
        // dummies in slots 1 and 3 it therefore picks 3.
        if (held == dummy_) free = static_cast<int32_t>(i);
    }
    if (free >= 0) {
        holders_[static_cast<size_t>(free)]->setActuator(actuator);
        actuator->setActuatorId(free);
        // The number now means another actuator, so triggers have to drop what they noted under
        // it.
        forgetActuatorSlot(static_cast<uint32_t>(free));
        return true;
    }
    ref_ptr<TriggerActuatorHolder> holder(new TriggerActuatorHolder(actuator));
    holders_.push_back(holder);
    // Both lists share their indices. This one holds plain pointers kept alive by the references
    // in holders_, so the two have to grow and shrink together.
    actuators_.push_back(holder.get());
    actuator->setActuatorId(static_cast<int32_t>(holders_.size() - 1));
    return true;
}

// The slot stays and the dummy fills it, so other ids remain valid: with actuators in 0, 1 and 2,
// removing the one in 1 leaves 2 unchanged, and the next registration takes 1.
bool EventModule::unregisterTriggerActuator(TriggerActuator* actuator) {
    for (size_t i = 0; i < holders_.size(); ++i) {
        if (holders_[i]->getActuator() != actuator) continue;
        actuator->setActuatorId(-1);
        holders_[i]->setActuator(dummy_);
        forgetActuatorSlot(static_cast<uint32_t>(i));
        return true;
    }
    return false;
}

void EventModule::clearAllTriggerActuators() {
    for (size_t i = 0; i < holders_.size(); ++i) {
        if (TriggerActuator* actuator = holders_[i]->getActuator()) actuator->setActuatorId(-1);
        // Triggers forget each slot while the holders still exist.
        forgetActuatorSlot(static_cast<uint32_t>(i));
    }
    // The plain pointers go before the references that keep their targets alive. A holder that a
    // gameplay message still refers to outlives this call.
    actuators_.clear();
    holders_.clear();
}

TriggerActuatorHolder* EventModule::getActuatorHolderFromActuator(TriggerActuator* actuator) const {
    for (const ref_ptr<TriggerActuatorHolder>& holder : holders_) {
        // Compares the current occupant, so an actuator that has been unregistered is no longer
        // found.
        if (holder->getActuator() == actuator) return holder.get();
    }
    return nullptr;
}

void EventModule::refreshActuatorHolders() {
    for (const ref_ptr<TriggerActuatorHolder>& holder : holders_) holder->refresh();
}

void EventModule::forgetActuatorSlot(uint32_t slot) {
    for (EventNodeScene* scene : scenes_) {
        // Visits every node of every scene and lets the cast pick out the triggers. The cost grows
        // with the number of nodes for each slot, which clearAllTriggerActuators pays once per
        // holder.
        for (AbstractEventNode* node : scene->getNodesAll()) {
            if (auto* trigger = dynamic_cast<AbstractTrigger*>(node)) trigger->removeActuator(slot);
        }
    }
}
