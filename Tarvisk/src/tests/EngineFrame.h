// The frame the running engine hands its states, for tests that step a state stack by hand.
#pragma once

#include "EngineCore/GameEngine.h"
#include "Scene/FrameContext.h"

// An empty frame when no engine runs.
inline FrameContext engineFrame() {
    const GameEngine* engine = GameEngine::getGameEngine();
    return engine ? engine->currentFrame() : FrameContext{};
}
