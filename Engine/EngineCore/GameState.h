// A named state of the program's flow (start screen, menus, racing, pause ...)
// with the hooks the game-state stack calls on its transitions.
#pragma once

#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Scene/FrameContext.h"
#include "GameStateOptions.h"

class GameStateManager;

class GameState : public Referenced {
public:
    explicit GameState(const std::string& name);

    const std::string& getName() const { return name_; }
    // False when this state or any substate (recursively) forbids pausing.
    bool allowPause() const;
    void blockControllerMessages(bool block, bool recursive);
    bool isControllerBlocked() const { return controller_block_; }
    void setActiveNotOnTop(bool active) { active_not_on_top_ = active; }
    bool isActiveNotOnTop() const { return active_not_on_top_; }
    void setPauseAllowed(bool allowed) { pause_allowed_ = allowed; }

    virtual bool renderable() = 0;
    virtual bool forcedPaused() = 0;
    virtual bool hasPendingProcesses() { return false; }
    virtual bool applyTestCase(const std::string& testCase) {
        (void)testCase;
        return false;
    }
    virtual void onInit() {}
    // The name given to the four transition hooks is always that of the
    // other state involved (empty when there is none).
    virtual void onEnter(const std::string& name, const GameStateOptions& options) = 0;
    // Runs once a frame while the state is on top (or active beneath it), with the frame the root made.
    virtual void onUpdate(const FrameContext& frame) = 0;
    virtual void onLeave(const std::string& name, const GameStateOptions& options) = 0;
    virtual void onOverride(const std::string& name, const GameStateOptions& options) = 0;
    virtual void onResume(const std::string& name, const GameStateOptions& options) = 0;

protected:
    ~GameState() override;
    virtual void getOptions(GameStateOptions& options) { (void)options; }
    void deleteAllSubstates();
    void getSubstateOptions(GameStateOptions& options);

    // Nested states, owned by this one; subclasses fill the list.
    std::vector<GameState*> substates_;

private:
    friend class GameStateManager;
    void enter(const std::string& name, const GameStateOptions& options);
    void leave(const std::string& name, const GameStateOptions& options);
    void override(const std::string& name, const GameStateOptions& options);
    void resume(const std::string& name, const GameStateOptions& options);
    void update(const FrameContext& frame);

    std::string name_;
    bool active_not_on_top_ = false;
    bool pause_allowed_ = true;
    bool controller_block_ = false;
};
