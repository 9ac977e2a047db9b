/*
 * Forwards a state's transition requests to the scene's stack, each through the same latch, which
 * closes on the first accepted request and opens again in takeOptions or clearTransitionLatch. The
 * stack is looked up through the scene on each call, so a state without a scene has its requests
 * refused.
 */
#include "Tarvisk/gamestates/EventState.h"

#include "EngineCore/GameStateManager.h"
#include "Scene/MessageEngine.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"

EventState::EventState(const std::string& name, KestruneGameScene* scene) : GameState(name), scene_(scene) {}

// A state destroyed without onLeave would otherwise stay listed with the message engine.
EventState::~EventState() { unsubscribe(); }

void EventState::takeOptions(const GameStateOptions& options) {
    if (&options != &options_) options_ = options;
    transition_requested_ = false;
}

void EventState::subscribe() {
    if (MessageEngine* messages = msgAccess()) messages->addSubscriber(this);
}

void EventState::unsubscribe() {
    if (MessageEngine* messages = msgAccess()) messages->removeSubscriber(this);
}

GameStateManager* EventState::stack() const { return scene_ ? scene_->getGameStateManager() : nullptr; }

bool EventState::latch() {
    // The stack is tested before the latch closes, so a request that finds no stack does not use
    // up the one transition.
    if (transition_requested_ || !stack()) return false;
    transition_requested_ = true;
    return true;
}

bool EventState::changeTo(const std::string& name, const GameStateOptions& options) {
    if (!latch()) return false;
    stack()->changeState(name, options);
    return true;
}

bool EventState::push(const std::string& name, const GameStateOptions& options) {
    if (!latch()) return false;
    stack()->pushState(name, options);
    return true;
}

bool EventState::popSelf(const GameStateOptions& options) {
    if (!latch()) return false;
    stack()->popState(1, options);
    return true;
}

bool EventState::exitStack(const GameStateOptions& options) {
    if (!latch()) return false;
    stack()->doExit(options);
    return true;
}

const GameHost& EventState::host() const { return scene_ ? scene_->host() : GameHost::running(); }
