/*
 * Holds the controllers and objects in two owning lists and drives them in the order they were
 * added. A message goes to the path map first and then down the controller list until one claims
 * it. Observers tie the two lists together, so whatever deletes an object must first take it off
 * the controllers.
 */
#include "Tarvisk/players/ai/AiControllerManager.h"

#include <algorithm>

#include "Kernel/Log.h"
#include "Scene/MessageEngine.h"
#include "Tarvisk/players/ai/AiController.h"
#include "Tarvisk/players/ai/AiObjectInterface.h"
#include "Tarvisk/players/ai/AiPathMap.h"

AiControllerManager::AiControllerManager() { subscribe(); }

AiControllerManager::AiControllerManager(const std::string& settingsFile) {
    subscribe();
    if (!settingsFile.empty() && !settings_.load(settingsFile)) {
        LOG_ERROR(Log::NO_NAME, "AI settings \"" + settingsFile + "\" do not load; the AI keeps its defaults");
    }
}

// Shared by both constructors. Without a message engine the manager still works but receives no
// messages.
void AiControllerManager::subscribe() {
    if (MessageEngine* engine = msgAccess()) engine->addSubscriber(this);
    path_map_ = std::make_unique<AiPathMap>();
}

AiControllerManager::~AiControllerManager() {
    // Unsubscribing comes first, because clearAll deletes the controllers that onMessage calls.
    if (MessageEngine* engine = msgAccess()) engine->removeSubscriber(this);
    clearAll();
}

void AiControllerManager::onMessage(GSMessage* message) {
    if (path_map_ && path_map_->handleMessage(message)) return;
    // The index and the size are read afresh on each pass, so a handler may append a controller
    // even if the vector reallocates.
    for (size_t i = 0; i < controllers_.size(); ++i)
        if (controllers_[i] && controllers_[i]->handleMessage(message)) return;
}

void AiControllerManager::addController(AiController* controller) {
    if (controller) controllers_.push_back(controller);
}

void AiControllerManager::addObject(AiObjectInterface* object) {
    if (object) objects_.push_back(object);
}

void AiControllerManager::clearAll() {
    // Controllers go first: they take their observers off the objects.
    for (AiController* controller : controllers_) delete controller;
    controllers_.clear();
    for (AiObjectInterface* object : objects_) delete object;
    objects_.clear();
}

void AiControllerManager::update() {
    // Controllers run before objects, so an object's update already sees what the controllers did
    // in the same frame.
    for (size_t i = 0; i < controllers_.size(); ++i)
        if (controllers_[i]) controllers_[i]->update();
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i]) objects_[i]->update();
}

AiObjectInterface* AiControllerManager::getObjInterface(const GamePlayer* player) const {
    for (AiObjectInterface* object : objects_)
        if (object && object->getPlayer() == player) return object;
    return nullptr;
}

void AiControllerManager::unregisterAllControllersObserver(const GamePlayer* player) {
    AiObjectInterface* object = getObjInterface(player);
    if (!object) return;
    for (AiController* controller : controllers_)
        if (controller) controller->unregisterObject(object);
}

void AiControllerManager::unregisterObj(const GamePlayer* player) {
    AiObjectInterface* object = getObjInterface(player);
    if (!object) return;
    // The controllers' observers point at the object, so they must go before it is deleted.
    unregisterAllControllersObserver(player);
    // The object was found in this same list, so the search has a match to erase.
    objects_.erase(std::find(objects_.begin(), objects_.end(), object));
    delete object;
}

// Null is accepted and leaves the manager without a map; messages then go straight to the
// controllers.
void AiControllerManager::setAiPathMap(AiPathMap* map) { path_map_.reset(map); }
