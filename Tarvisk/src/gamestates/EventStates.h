// The event states of one game scene, made with the scene, in the order the
// game scene state registers them on the scene's stack.
#pragma once

#include <vector>

#include "Kernel/ref_ptr.h"
#include "EngineCore/GameState.h"

class KestruneGameScene;

std::vector<ref_ptr<GameState>> createEventStates(KestruneGameScene* scene);
