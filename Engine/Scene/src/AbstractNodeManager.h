// The base of the node managers that the event module drives every frame and
// at the preparation, beginning and end of each node scene.
#pragma once

#include <string>
#include <vector>

class TriggerActuatorHolder;

class AbstractNodeManager {
public:
    explicit AbstractNodeManager(const std::string& typeName) : type_name_(typeName) {}
    virtual ~AbstractNodeManager() = default;

    virtual void updateManager(const float& frameTime, const std::vector<TriggerActuatorHolder*>& holders) = 0;
    virtual void onScenePrep(const std::string& sceneName) { (void)sceneName; }
    virtual void onSceneBegin(const std::string& sceneName) { (void)sceneName; }
    virtual void onSceneEnd(const std::string& sceneName) { (void)sceneName; }
    // True: updated from the event module's FrameMove, else from FrameMoveNoPhysic.
    virtual bool usePhysicUpdate() { return true; }

    const std::string& getTypeName() const { return type_name_; }

private:
    std::string type_name_;
};
