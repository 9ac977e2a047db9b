// What the event states on the game scene's own stack share: the scene they
// run in, the options they were entered with, the subscription to the message
// engine, and the rule that a state asks its stack for one transition per
// frame at most. The first change, push, pop or exit a state asks for latches
// until the state is entered or resumed again, so a choice and a timeout (or
// two inputs) in one frame cannot queue two transitions.
#pragma once

#include <string>

#include "Scene/GSMessage.h"
#include "EngineCore/GameState.h"
#include "Scene/MessageSubscriber.h"
#include "Korvane/GameHost.h"

class GameStateManager;
class KestruneGameScene;

class EventState : public GameState, public MessageSubscriber {
public:
    EventState(const std::string& name, KestruneGameScene* scene);

    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    void onMessage(GSMessage*) override {}

    KestruneGameScene* getGameScene() const { return scene_; }
    const GameStateOptions& getStateOptions() const { return options_; }
    // True once this state asked for a transition since it was last entered or resumed.
    bool isTransitionRequested() const { return transition_requested_; }

protected:
    ~EventState() override;

    // Entry and resume start with these: the options copied (unless they are the state's own) and the latch cleared.
    void takeOptions(const GameStateOptions& options);
    void clearTransitionLatch() { transition_requested_ = false; }
    void subscribe();
    void unsubscribe();

    // Each asks the scene's stack once per entry; later calls are dropped. False when dropped or there is no stack.
    bool changeTo(const std::string& name, const GameStateOptions& options);
    bool push(const std::string& name, const GameStateOptions& options);
    bool popSelf(const GameStateOptions& options);
    bool exitStack(const GameStateOptions& options);

    GameStateManager* stack() const;
    // The engine's parts the scene was handed; those of the engine running for a state made without a scene.
    const GameHost& host() const;

    KestruneGameScene* scene_;
    GameStateOptions options_;

private:
    bool latch();

    bool transition_requested_ = false;
};
