// Owns the AI controllers and the AI-controlled objects, links them through
// the controllers' observers, updates both once a frame and offers engine
// messages first to the AI path map, then to the controllers in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Scene/MessageSubscriber.h"

class AiController;
class AiObjectInterface;
class AiPathMap;
class GamePlayer;

class AiControllerManager : public MessageSubscriber {
public:
    AiControllerManager();
    // Loads the file into the AI settings unless the name is empty.
    explicit AiControllerManager(const std::string& settingsFile);
    virtual ~AiControllerManager();
    AiControllerManager(const AiControllerManager&) = delete;
    AiControllerManager& operator=(const AiControllerManager&) = delete;

    void onMessage(GSMessage* message) override;

    // Takes ownership; null is refused.
    void addController(AiController* controller);
    void addObject(AiObjectInterface* object);
    // Deletes the controllers, then the objects.
    void clearAll();
    void update();

    AiObjectInterface* getObjInterface(const GamePlayer* player) const;
    // Takes the player's object off every controller and deletes it.
    void unregisterObj(const GamePlayer* player);
    // Takes the player's object off every controller and keeps it.
    void unregisterAllControllersObserver(const GamePlayer* player);

    AiPathMap* getAiPathMap() const { return path_map_.get(); }
    // Takes ownership; the map held before is deleted.
    void setAiPathMap(AiPathMap* map);
    const std::vector<AiController*>& getAllControllers() const { return controllers_; }
    const std::vector<AiObjectInterface*>& getAllObjects() const { return objects_; }
    Settings& getSettings() { return settings_; }

private:
    void subscribe();

    std::vector<AiController*> controllers_;
    std::vector<AiObjectInterface*> objects_;
    std::unique_ptr<AiPathMap> path_map_;
    Settings settings_;
};
